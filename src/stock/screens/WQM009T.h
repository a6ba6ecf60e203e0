// The variant promotion viewer: the session's variant tiers and their values.
#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "View Variant Promotion Grid": the session's variant promotion tiers with their working
// values, so a supervisor can see why a line got its price. Read-only.
class TfrmWQM009T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM009T(QWidget* parent = nullptr);

    QTableWidget* grdVP = nullptr;
    QPushButton* btnClose = nullptr;
    ui::TillStatusBar* statusBar() const { return m_status; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillGrid();
    ui::TillStatusBar* m_status = nullptr;
};

} // namespace till
