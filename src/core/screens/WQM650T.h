// The supervisor key re-print screen: the supervisors with a key and one key's slip.
#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Reprint Supervisor Keys ": the supervisors who have a key, and the key slip of one of them.
// The key itself is never shown; it is checked before it is printed.
class TfrmWQM650T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM650T(QWidget* parent = nullptr);

    QTableWidget* grdUsers = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnPrintKey = nullptr;
    ui::TillStatusBar* statusBar() const { return m_status; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool BuildGrid();
    void PrintKey();

    ui::TillStatusBar* m_status = nullptr;
};

} // namespace till
