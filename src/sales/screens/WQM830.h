// The parked sales viewers, keyboard and touch: every park of the branch, read-only.
#pragma once
#include <QDialog>
#include <QString>

class QPushButton;
class QTableWidget;

namespace till {

namespace ui {
class TillStatusBar;
}

// "View Park Sales": every park of the branch with its status, newest first; read only.

// The status text of a park in both viewers: "OPEN", "Imported" or the stored code.
QString spv_ParkStatusText(const QString& status);
// The touch viewer's text of a transaction type; empty for a type it does not name.
QString spv_ParkTypeText(const QString& txTp);
// Opens the keyboard or the touch viewer for the session's layout.
void spv_ViewParkSales();

class TfrmWQM830K : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM830K(QWidget* parent = nullptr);
    QTableWidget* grdParks = nullptr;
    QPushButton* btnExit = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool BuildGrid();
};

class TfrmWQM830T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM830T(QWidget* parent = nullptr);
    QTableWidget* grdSales = nullptr;
    QPushButton* btnScrollDown = nullptr;
    QPushButton* btnScrollUp = nullptr;
    QPushButton* btnTop = nullptr;
    QPushButton* btnBottom = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // False with the reason in `error`.
    bool BuildGrid(QString& error);
    void moveTo(int row, bool toTop);
};

} // namespace till
