#pragma once
#include "core/InFlight.h"
#include "core/SqlBatch.h"

#include <QString>

#include <functional>

namespace till {

inline const QString kTopUpTxTp = QStringLiteral("POSWLD");
inline const QString kTopUpUnit = QStringLiteral("WQM093T");
inline const QString kTopUpNoInternet =
    QStringLiteral("No Internet Connection Detected! Cannot Proceed With Wallet Top-Up!");
inline const QString kTopUpAmountZero = QStringLiteral("Top-Up Amount must be greater than ZERO");
inline const QString kTopUpNoLoadFunds = QStringLiteral("This Zuridude Cardholder Does Not Have Load Funds Enabled!");
inline const QString kTopUpNotSuccess =
    QStringLiteral("Zuridude platform did not return a SUCCESS status after processing.");
inline const QString kTopUpNotRecorded = QStringLiteral("Failed to update local database records.");
inline const QString kTopUpLoadedNotRecorded =
    kTopUpNotRecorded + QStringLiteral("\rThe funds ARE loaded onto the card. Press LOAD FUNDS to record the top-up: "
                                       "the card is not loaded again.\r%1");
inline const QString kTopUpOutcomeUnknown = QStringLiteral(
    "The Zuridude load of %1 for this payment got no readable answer: whether it was loaded is not known, so it is "
    "not sent again. It is on record for support (document %2).");
inline const QString kTopUpPaidNotLoaded = QStringLiteral(
    "The customer has paid %1, but the card was NOT loaded.\rPress LOAD FUNDS to try again, or hand the payment back "
    "before leaving.");
inline const QString kTopUpHandBackQuestion = QStringLiteral(
    "The customer paid %1 for a top-up that is not on the card.\rHas the payment been handed back (a card payment "
    "refunded at the terminal)?");
inline const QString kTopUpLoadedLeave = QStringLiteral(
    "The card was loaded but the top-up is not recorded yet. Press LOAD FUNDS to record it before leaving.");
inline const QString kTopUpCompleted = QStringLiteral("Zuridude Wallet Top-Up Successfully Completed!");

// "****" for fewer than five characters, else the text with its first four replaced by "****".
QString slt_MaskCardNo(const QString& text);
// The "Card number" line of the card's slip message ("key:value" lines split at "#br"), or
// empty when it has none.
QString slt_SlipCardNo(const QString& slipMessage);

// The loyalty card's settings from its check.
struct TTopUpCard {
    QString CardNo, CardholderName, AllowLoadFunds, PartnerNumber, POSSlipMessage;
};

// One loyalty wallet top-up without widgets: the card check, the payment through the tender,
// the load through the payload screen and the "POSWLD" document. The stored header and
// payments, the till totals, the trigger, the vouchers spent, the closing of the load's
// in-flight record and the emptying of the working rows commit in one unit of work with the
// load's confirmation; the slip prints after it. A paid document stays while the screen is
// open: a load refused is sent again on the next LoadFunds without a second tender, a load
// confirmed and not recorded is recorded without loading again, a load of unknown outcome is
// never sent again.
class TLoyaltyTopUp {
public:
    // What the payload screen answered.
    struct PayloadAnswer {
        QString StatusCode, ErrorMsg;
        bool OutcomeWritten = false;
    };
    // The caller's screens: the tender (true when paid) and the payload screen of kind "LF",
    // given the rows to commit with a confirmed load and the key it keeps them under.
    std::function<bool()> captureTender;
    std::function<PayloadAnswer(const std::function<bool(SqlBatch&)>& withOutcome, const QString& confirmedKey)>
        processPayload;

    // The name of the till's open session; false with the reason.
    bool LoadCashier(QString& reason);
    // The card at the platform; false with the reason. True only for a card with load funds.
    bool AuthenticateCard(const QString& cardNo, QString& reason);

    enum class Outcome {
        Done, // loaded and recorded: the slip printed, the open document cleared
        Invalid, // the amount is not above 0 (statusText says so); nothing written
        Stopped, // the tender was left unpaid; nothing to say
        Failed, // `reason` says why; a paid document stays for the next LoadFunds
    };
    Outcome LoadFunds(double amount, QString& reason);

    // A payment taken for a top-up not yet recorded.
    bool paid() const { return m_paid; }
    // Where a paid top-up stands: not paid, paid with no load on record (LoadFunds sends
    // one), loaded and not recorded (LoadFunds records it), a load of unknown outcome (never
    // sent again).
    enum class LoadState { NotPaid, Pending, LoadedNotRecorded, Unknown };
    LoadState loadState();
    // The cashier handed the payment back: the working rows are emptied and the run log names
    // the tenders and amounts. False with the reason (nothing emptied).
    bool HandBack(QString& reason);

    TTopUpCard Card;
    QString sCashierName, sInfinityCardNo, sLogFile, sStatusCode;
    QString statusText; // the status-bar message of an Invalid outcome
    QString DocNo; // the number of the last document recorded
    double Amount = 0;

private:
    void log(const QString& text);
    // The load of this payment on record (SysInFlightRequests), if any; false when unreadable.
    bool loadOnRecord(TInFlightRequest& load, bool& found, QString& reason);
    bool InitializeTransaction(double amount, QString& reason);
    bool DrawNumber(QString& docNo, QString& reason);
    bool FillLoyaltyState(const QString& docNo, QString& reason);
    // The whole record of the paid document under `docNo`, appended to `batch`.
    bool UpdateData(const QString& docNo, SqlBatch& batch, QString& reason);
    bool recordConfirmed(const QString& reference, const QString& docNo, QString& reason);
    void finish(const QString& docNo);
    void PrintSlip(const QString& docNo);

    bool m_paid = false;
    QString m_tempDocNo;
};

} // namespace till
