#pragma once
#include "core/SqlBatch.h"
#include "wallets/wallet/SysCelbuxAPI.h"

#include <QList>
#include <QSqlRecord>
#include <QString>


namespace till {

struct TInFlightRequest;

// What the Celbux screens read from the parameters when they open.
struct TCelbuxSettings {
    QString URLEndpoint, NameSpace, BearerToken; // SYS 170, 218, 171
    QString StoreID, MEID, VoucherType; // SYS 173, 174, 219
    QString Prefix; // SYS 176
    int TimeOutMs = kWalletDefaultTimeOutSeconds * 1000; // SYS 172 seconds
    QString CCYCode, CCYName, CCYSymbol, CCYRateDate;
    int CCYNumCode = 0;
    double CCYRate = 1;
    QString ShownCurrency; // CO 32, or the locale's symbol

    static TCelbuxSettings read();
    // A new client's address, token, store, merchant, currency, voucher type, time-out and
    // the cashier's name as its metadata.
    void fill(TSysCelbuxAPI& client) const;
};

// The in-flight records of wallet requests.
inline const QString kWalletInFlightKind = QStringLiteral("WALLET");
inline const QString kCelbuxIssuer = QStringLiteral("Celbux");
// A move the service accepted, marked with the service's TID before its -1 confirmation
// leaves: the service may have taken it. A row left so is looked up at the service.
inline const QString kInFlightConfirming = QStringLiteral("K");
// The deposit: a customer who paid at the till. Its confirmed record is never reversed by
// another screen: the deposit screen records it.
inline const QString kDepositTxTp = QStringLiteral("POSWLD");

// Cents half to even; 0 for an amount out of range.
qint32 scb_Cents(double amount);
// Why the amount cannot be sent (not a number, negative, beyond what the till keeps or beyond
// the service's 32-bit cents); empty when it can.
QString scb_CheckAmount(double amount);
inline const QString kWalletAmountName = QStringLiteral("The wallet amount");
inline const QString kWalletAmountTooLarge =
    QStringLiteral("The wallet amount exceeds the largest amount Celbux takes, 21474836.47.");
// The input of the cash-office screens checked before anything is sent or written: the amount
// (not zero, one the service takes), the voucher number or user name, and the user's default
// cash account on file. False with the reason, the field to fix and, for the first two, the
// status-bar error text.
// Starts the open document's header as both Celbux cash-office documents do: the type and its
// description, the working number, the session's till, date, time, rep, period, cash-up and
// warehouse, then the default cash account's debtor fields (the caller's own fields follow).
// False with the reason when the description or the debtor cannot be read.
bool scb_StartCashOfficeHeader(const QString& txTp, const QString& tempDocNo, QString& reason);

enum class TCelbuxInput { None, Amount, Voucher };
bool scb_CheckCashOfficeInput(double amount, const QString& typed, TCelbuxInput& field, QString& statusError,
                              QString& reason);
// The voucher number as sent: `prefix` + "-" in front unless it holds that already.
QString scb_PrefixedVoucher(const QString& number, const QString& prefix);

// Texts the cashier sees.
inline const QString kPaySuccessful = QStringLiteral("PAYMENT TRANSACTION SUCCESSFUL");
inline const QString kRefundSuccessful = QStringLiteral("Celbux wallet refund transaction successfully completed.");
inline const QString kEnterVoucherNumber = QStringLiteral("Please enter the Voucher Number");
inline const QString kEnterTransactionId = QStringLiteral("Please enter the Transaction #Id");
inline const QString kNotRecordedReversed = QStringLiteral(
    "The wallet transaction was accepted by Celbux but could not be recorded at the till, so it was reversed at "
    "Celbux. Nothing was paid.\r%1");
inline const QString kNotRecordedNotReversed = QStringLiteral(
    "The wallet transaction was accepted by Celbux but could not be recorded at the till, and Celbux did not confirm "
    "its reversal. It will be reversed when a Celbux screen next opens.\r%1");
inline const QString kNotSentNoRecord =
    QStringLiteral("The wallet request was not sent: the till could not record it first.\r%1");
inline const QString kLeftOpenReleased =
    QStringLiteral("A Celbux request of %1 left open (reference %2) was released at Celbux: nothing was taken.");
inline const QString kLeftOpenNotTaken = QStringLiteral(
    "Celbux has no completed transaction for a request of %1 left open (reference %2): nothing was taken.");
inline const QString kConfirmNotTaken =
    QStringLiteral("\rCelbux did not take the transaction (it was released there): nothing was taken.");
inline const QString kConfirmOutcomeUnknown = QStringLiteral(
    "\rWhether Celbux took the transaction is NOT known. The till asks Celbux when a Celbux screen next opens and "
    "settles it then: do not hand over or take money for it now.");
inline const QString kMarkNotStored = QStringLiteral(
    "The wallet transaction was accepted by Celbux, but the till could not record it before confirming it, so it was "
    "not confirmed.\r%1");
inline const QString kLeftOpenReversed = QStringLiteral(
    "A Celbux transaction of %1 that was confirmed but never recorded (reference %2) was reversed at Celbux.");
inline const QString kUnstoredPaymentReversed = QStringLiteral(
    "The Celbux wallet payment of %1 (reference %2) of a sale that was not stored was reversed at Celbux: the "
    "customer's wallet has it back.");
inline const QString kUnstoredRefundReversed = QStringLiteral(
    "The Celbux wallet refund of %1 (reference %2) of a return that was not stored was reversed at Celbux: the "
    "customer's wallet does not keep it.");
inline const QString kUnstoredNotReversed = QStringLiteral(
    "The Celbux wallet transaction of %1 (reference %2) of a sale that was not stored could not be reversed at Celbux "
    "yet; the till tries again when a Celbux screen next opens.\r%3");
inline const QString kLeftOpenUnsettled = QStringLiteral(
    "A Celbux request of %1 left open (reference %2) could not be settled with Celbux yet; the till will try again "
    "when a Celbux screen next opens.\r%3");

// One PAY NOW or REFUND NOW: the service's two phases, the in-flight record around them, the
// "WL" row of the open document and, on a refusal, the declined slip and the log file. It
// tells the cashier what went wrong itself; the screen only shows the outcome.
class TCelbuxCycle {
public:
    explicit TCelbuxCycle(const TCelbuxSettings& settings) : m_settings(settings) {}

    // The voucher number typed: trimmed and prefixed. True when paid and recorded.
    bool ProcessPayment(double amount, const QString& typedVoucher);
    // Refund type "T" (the text is a transaction id) or any other (a voucher number, prefixed);
    // the text is sent as typed. True when refunded and recorded.
    bool ProcessRefund(double amount, const QString& refundType, const QString& text);

    // Settles the till's wallet requests left open by an earlier screen: one never accepted is
    // released; one whose confirmation may have left is looked up at Celbux and settled as
    // Celbux says: released, cleared when Celbux took nothing, reversed when it was confirmed
    // (a confirmed deposit is marked for the deposit screen to record). Each is told.
    // A payment or refund of a sale that is not stored (its record approved with its "WL" row)
    // is reversed there too, except the open document's own.
    static void SettleLeftBehind(const TCelbuxSettings& settings);
    // The approved payments and refunds of a document about to be emptied: each reversed at
    // Celbux and told; one Celbux does not confirm stays for the next Celbux screen.
    static void SettleApproved();

    // What the last cycle sent and got (tests and the slip read them).
    QString VoucherNo, Reference, TransactionId, Response, StatusText, ErrorText;

private:
    void fill(TSysCelbuxAPI& client) const;
    bool record(const QString& tranType, double amount, const QString& reference, const QString& errorCode,
                const QString& program, const QString& routine);
    // The accepted move's confirmation (scb_ConfirmMove); not confirmed, the cashier is told
    // under `errorCode` and the log kept. True when confirmed.
    bool confirm(TSysCelbuxAPI& c, double amount, const QString& sentReference, const QString& errorCode,
                 const QString& program, const QString& routine, const char* logKind);
    // Writes the "WL" row and closes the in-flight record in one unit of work; a failure
    // reverses the move at the service. True when recorded.
    bool writeRow(double amount, const QString& inFlightReference, const QString& errorCode, const QString& program,
                  const QString& routine);
    void printDeclinedSlip(double amount) const;
    static void settleApproved(const TCelbuxSettings& settings, const TInFlightRequest& r);

    TCelbuxSettings m_settings;
};

// What Celbux says of a move: still open (accepted, never confirmed), confirmed, or nothing
// taken (refused, released, reversed, or unknown to it); Unknown when it could not be asked or
// its answer names another move.
enum class TCelbuxFate { Unknown, Open, Confirmed, NotTaken };
// Looks the move up at Celbux (cbViewPayment by its TID, when known, and its request's
// reference); `transactionId` is filled from the answer when empty. The reason when Unknown.
TCelbuxFate scb_LookUpMove(const TCelbuxSettings& settings, const QString& reference, QString& transactionId,
                           double amount, QString& reason);
// Releases a move never confirmed (cbConfirm 0, its reference as "OldReference"). True when
// Celbux accepted the release.
bool scb_ReleaseMove(const TCelbuxSettings& settings, const QString& reference, const QString& transactionId,
                     QString& reason);

// The confirmation of a move Celbux accepted on `client`: the confirming mark with its TID (and
// `withMark`'s statements, whose rows come back in `drawn`) commits, then the -1 leaves. A
// confirmation without a good answer is looked up at once: confirmed goes on as confirmed, open
// is released. Yes: confirmed. NotTaken: nothing was taken and the record is gone. Unknown: the
// record stays for the next Celbux screen. The reason for the cashier when not Yes.
enum class TCelbuxConfirmed { Yes, NotTaken, Unknown };
TCelbuxConfirmed scb_ConfirmMove(const TCelbuxSettings& settings, TSysCelbuxAPI& client, const QString& sent,
                                 const QString& transactionId, double amount, const SqlBatch* withMark,
                                 QList<QSqlRecord>* drawn, QString& reason);

// One money move of the cash office at the service: the in-flight record committed first,
// the request, then its confirmation as scb_ConfirmMove. A refusal is released (0, the sent
// reference as "OldReference") and its log kept as `logKind` + reference + ".log".
// `request` gives the record's TxTp, TranType and TempDocNo.
struct TCelbuxMove {
    QString VoucherNo, RequestDate; // sent
    double Amount = 0;
    QString Sent; // the in-flight record's reference
    QString Reference, TransactionId, Response; // the reply's (Reference is Sent until then)
};
// `withMark` commits with the confirming mark, its rows back in `drawn`. `markConfirmed`: the
// record is marked "C" once confirmed, for a caller that may record the move later (the next
// screen then records it without asking Celbux).
bool scb_MoveFunds(const TCelbuxSettings& settings, bool (TSysCelbuxAPI::*operation)(), const char* logKind,
                   const TInFlightRequest& request, TCelbuxMove& move, QString& reason,
                   const SqlBatch* withMark = nullptr, QList<QSqlRecord>* drawn = nullptr, bool markConfirmed = false);

// Reverses a confirmed transaction at the service (cbReverse, then its confirmation); the
// in-flight row goes when the service confirmed the reversal. False with the reason.
bool scb_ReverseTransaction(const TCelbuxSettings& settings, const QString& reference, const QString& transactionId,
                            QString& reason);

} // namespace till
