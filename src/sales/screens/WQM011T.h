// The park import screen: an open park of the branch brought into the sale.
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Import a Park Sale": the open parks of the branch, newest first, and the fetch of a park
// by its scanned number through the till-server program.
class TfrmWQM011T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM011T(QWidget* parent = nullptr);

    // "START" while open; "OK" with the park chosen or fetched; "CANCEL"; "ERROR" after a
    // failed fetch poll (the next poll replaces it).
    QString xReturn;
    QString xTxTp, xDocNo, xAccount;

    QTableWidget* grdParks = nullptr;
    QLineEdit* edScan = nullptr;
    QLabel* lblScan = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReprint = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnKeyboard = nullptr;
    QWidget* pnlDownload = nullptr;
    QLabel* lblDownload = nullptr;
    QLabel* lblWait = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;
    ui::TillTimer* Timer_Download = nullptr;

    static constexpr int kPolls = 10;
    static constexpr int kPollMs = 1000;
    int pollsLeft() const { return sWaitTimer; }

    void reject() override { Cancel(); }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool BuildGrid();
    void ImportSale();
    void ScanEntered();
    void RequestDownload();
    bool SendDownloadTrigger();
    void Timer_DownloadTimer();
    void Reprint();
    void Cancel();
    void Keyboard();

    QString sDocNo;
    int sWaitTimer = kPolls;
};

} // namespace till
