// "Offline Till : Aeon Switch – Prepaid Electricity": prepaid electricity through the switch.
#pragma once
#include "vas/prepaid/flow/VasLedger.h"
#include "vas/prepaid/flow/VasSaleFlow.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSqlRecord;

namespace till {

class TSysAeonElectricity;
class TTouchKeyboard;
namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// The tokens are bought before the tender and the switch is told of the sale after it, in
// the flow's line walk. A meter confirmation locks the amount; a tender that does not go
// through ends the attempt (its tokens cleared as unsold), and the next needs a new meter
// confirmation.
class TfrmWQM075T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM075T(QWidget* parent = nullptr);
    ~TfrmWQM075T() override;

    QString xReturn;
    // The client the screen uses (the program's by default) and the tender; tests replace them.
    TSysAeonElectricity* Client;
    std::function<QString()> RunTender;

    QLabel* lblLog = nullptr;
    QComboBox* cmbEventType = nullptr;
    QLineEdit* edMeterNo = nullptr;
    QLineEdit* edAmount = nullptr;
    QPushButton* btnProceed = nullptr;
    QGroupBox* pnlPayment = nullptr;
    QLineEdit* edUtility = nullptr;
    QLineEdit* edCustomerName = nullptr;
    QLineEdit* edCustomerAddress = nullptr;
    QPushButton* btnConfirm = nullptr;
    QPushButton* btnClose = nullptr;
    QAction* acConfirm = nullptr;
    TTouchKeyboard* TKMain = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    QLabel* imgServerGreen = nullptr;
    QLabel* imgServerRed = nullptr;
    ui::TillTimer* timerCheckServer = nullptr;

    QString sStockCode;
    QString sSessionID;
    double sTotalIncl = 0;
    TVasSaleFlow& flow() { return *m_flow; }

    void FormShow();
    void btnProceedClick();
    void btnConfirmClick();
    void btnCloseClick();
    void timerCheckServerTimer();
    void reject() override;

    // The event type sent to the switch: the chosen item's text before "-", blanks removed.
    QString EventType() const;
    bool ReceiptPrinted() const { return m_receiptPrinted; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool getVoucher();
    bool Call_Requests(TVasSaleFlow& flow, const QSqlRecord& line);
    void fillHeader();
    QString tender();
    void reEnable();
    void backToEntry();
    void printReceipt();
    void finish();
    double amountValue() const;
    void error(const QString& code, const QString& message, const QString& routine);

    std::unique_ptr<TVasSaleFlow> m_flow;
    TVasLedgerEntry m_tokens; // the voucher request of this attempt on the ledger
    bool m_tokensHeld = false;
    bool m_confirmed = false; // a meter confirmation stands
    bool m_receiptPrinted = false;
    bool m_shown = false;
    bool m_closing = false;
};

// Opens the screen for one sale (the Blue Label menu's F5); its xReturn.
QString svas_ShowElectricityScreen(QWidget* parent = nullptr);

// The electricity sale flow's policy: version D with this screen's error numbers.
TVasSalePolicy svas_ElectricityPolicy();

inline const QString kElectricityCaption = QStringLiteral("Offline Till : Aeon Switch \u2013 Prepaid Electricity");

} // namespace till
