#pragma once
#include "core/StoreOutcome.h"
#include "core/CashGuardLink.h"
#include "tender/TenderDispatch.h"
#include "tender/TenderRecycler.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace till {

// The screens and windows the withdrawal opens; the withdrawal screen supplies them.
struct TWithdrawalScreens {
    // The settlement-currency picker: the code in and out; answers its xReturn.
    std::function<QString(QString& xCCYCode)> pickCurrency;
    // The offline capture with the amount as its card amount.
    std::function<TCardPaymentAnswer(double xCreditCards)> offlineCapture;
    // The wait window while the recycler works.
    std::function<void(const QString& text)> showWaitWindow;
    std::function<void()> closeWaitWindow;
};

enum class TWithdrawalResult { None, OK, Cancel, Abort };

// "PIN ENTRY DEVICE CASH WITHDRAWAL" without widgets: the guards on show, the amount check,
// the card transaction through the client of the till's card issuer, the withdrawal document
// with its till totals and request for the branch server in one unit of work, the slip and
// the pay-out by hand, by the cash-handling unit or by the cash-recycling device. Everything
// is recorded before any cash leaves the till. TfrmWQM061T draws its state.
class TCashWithdrawal : public CashGuardEventSink {
public:
    TCashWithdrawal();
    ~TCashWithdrawal() override;

    QString xReturn;

    // What the screen shows.
    QString amountPrefix;
    QString transactionLine = QStringLiteral("(TransactionID0000)");
    bool transactionVisible = false;
    QString messageLine = QStringLiteral("Click \"ACCEPT\" to proceed");
    QString messageColour; // "", "blue", "green", "red"
    QString descriptionLine = QStringLiteral("Authorize Withdrawal Amount");
    bool controlsEnabled = true; // amount field, ACCEPT, CANCEL, keyboard, F10, Esc
    bool acceptVisible = true;
    bool activateVisible = false; // ACTIVATE DEVICE
    bool activateEnabled = false; // F5
    bool denominationsVisible = false;
    bool inventoryTimerOn = false; // the recycler's opening, 100 ms after show
    bool focusAmount = false; // the amount field is to take the focus
    TRecyclerLevels levels;
    TWithdrawalResult result = TWithdrawalResult::None; // set: the screen closes

    std::function<void()> onChange;
    std::function<void(const QString& kind, const QString& text)> status;
    std::function<void()> clearStatus;
    TWithdrawalScreens screens;

    // Opening; false when the screen closes at once (result tells how).
    bool FormShow();
    // ACCEPT (F10, Enter) with the amount field's value. Inert while one runs.
    void Accept(double amount);
    // CANCEL (Esc): cancel; inert while ACCEPT runs.
    void Cancel();
    // ACTIVATE DEVICE (F5) after the cash-handling unit lost its connection.
    void ActivateDevice();
    // The recycler's opening, run once.
    void InventoryTimer();
    // The close: false keeps the screen open.
    bool FormClose();
    bool CanClose() const { return sCanClose; }

    // The withdrawal document's number from the drawn number: BRANCH 62 not "N" puts the
    // till number before it; BRANCH 70 "T" appends the till, "Y" the year, "P" its last two
    // digits (70 "N", any case, appends nothing).
    static QString FormatDocNo(const QString& number, const QString& tillNo, const QString& branch62,
                               const QString& branch70, int year);
    // USER 84 as a number; 0, blank or not a number gives 5000.
    static double WithdrawalLimit(const QString& user84);

    // State the tests look at.
    double CCYRate() const { return sCCYRate; }
    QString CCYCode() const { return sCCYCode; }
    int ResponseTimeOut() const { return sReponseTimeOut; }
    bool UseManualPED() const { return sUseManualPED; }
    double CGAvailable() const { return sCGAvailable; }
    int CGRestAmount() const { return sCGRestAmount; }
    QString LastLogFile() const { return m_lastLogFile; }

    // CashGuardEventSink
    void OnCGStatusEvent(int, qint16, qint16) override {}
    void OnCGErrorEvent(int errorCode, const QString& errorText, const QString& extInfo) override;
    void OnCGLevelWarningEvent(int, int, int, const QString&, const QString&, const QString&, const QString&) override
    {}
    void OnCGCashLevelEvent(int, int, const QString&) override {}
    void OnCGCashSessionEvent(int, int, const QString&) override {}

private:
    bool SelectSettlementCurrency();
    bool ValidateWithdrawalAmount(double amount);
    bool InitializeTransaction(double amount);
    bool ProcessTJReq(double amount);
    bool ProcessNedbankReq(double amount);
    bool ProcessFNBTransactReq(double amount);
    bool ProcessESocketPOSReq(double amount);
    bool ProcessOfflinePED(double amount);
    TStoreOutcome UpdateData();
    void UpdateTillMasterTotals(SqlBatch& batch);
    void PayOut(double amount);
    bool PayOutWithdrawal(double amount);
    bool InventoryOperationCompletedEvent();
    bool CGPayout(double amount, double& paid);
    void WriteCashGuardLog(double amount);
    void SetControlsEnabled(bool flag);
    void NotRecorded();
    void OutcomeUnknown(const QString& docNo);
    void SaveLog(const QString& prefix, const QStringList& lines);
    void refuse(const QString& text);
    void changed();
    bool startAtPinPad(const QString& issuer, const QString& reference, const QString& tranType, double amount,
                       double cashBack);
    void showResult(const CashGuardAnswer& a, const QString& operation);

    bool sCanClose = true;
    bool sFalied = false;
    bool sUseManualPED = false;
    QString sCCYCode;
    int sCCYNumCode = 0;
    double sCCYRate = 1;
    QString sCCYRateDate;
    int sReponseTimeOut = 90000;
    int sCGRestAmount = 0;
    double sCGAvailable = 0;
    QString sCGErrorText;
    bool m_cgHooked = false;
    bool m_running = false;
    QString m_lastLogFile;

    // The approved card transaction: its in-flight reference and how to undo it when the
    // withdrawal cannot be recorded (none for a switch without reversal).
    QString m_inFlightRef;
    std::function<bool(QString& reason)> m_undo;
    QString m_undoUnavailable;
};

inline const QString kWithdrawalUnit = QStringLiteral("WQM061T");
// The kind of a withdrawal whose record was left with an unknown outcome (UnsettledCommit).
inline const QString kUnsettledCardWithdrawal = QStringLiteral("CARDWITHDRAWAL");
inline const QString kCardWithdrawalOutcomeUnknown = QStringLiteral(
    "The withdrawal was approved, but the till cannot tell yet whether document %1 was recorded.\rPAY OUT NO CASH "
    "YET: the next withdrawal, sale or start of the till looks it up and says whether to pay it out.\r");
inline const QString kCardWithdrawalKeptStored =
    QStringLiteral("The card cash withdrawal %1 of %2 is recorded. Pay out the cash now.");
inline const QString kCardWithdrawalKeptNotStored = QStringLiteral(
    "The card cash withdrawal %1 was approved but not recorded. PAY OUT NO CASH. Its card transaction is kept on "
    "record: check the card terminal and contact support.");
inline const QString kCardWithdrawalKeptUnknown = QStringLiteral(
    "Whether the card cash withdrawal %1 was recorded is still not known. PAY OUT NO CASH YET; it is looked up again "
    "at the next withdrawal, sale or start of the till.");
// Looks a kept withdrawal up and says what to do.
void tender_InstallUnsettledWithdrawal();
inline const QString kWithdrawalAmountName = QStringLiteral("Withdrawal amount");
inline const QString kWithdrawalCaption = QStringLiteral("PIN ENTRY DEVICE CASH WITHDRAWAL");

} // namespace till
