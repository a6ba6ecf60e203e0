// The combo promotion viewer: the session's combos and the last attempt's lines.
#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Combo Promotion Grids": the session's combos, their components and the sale lines of the
// last combo attempt, as they stand. Read-only; shown once and freed.
class TfrmWQM008T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM008T(QWidget* parent = nullptr);

    QTableWidget* grdHeader = nullptr;
    QTableWidget* grdDetl = nullptr;
    QTableWidget* grdAlloc = nullptr;
    QPushButton* btnClose = nullptr;
    ui::TillStatusBar* statusBar() const { return m_status; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillGrids();
    ui::TillStatusBar* m_status = nullptr;
};

} // namespace till
