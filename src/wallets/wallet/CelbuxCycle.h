#pragma once
#include "wallets/wallet/SysCelbuxAPI.h"

#include <QString>

#include <functional>

namespace till {

struct TInFlightRequest;

// What the Celbux screens read from the parameters when they open.
struct TCelbuxSettings {
    QString URLEndpoint, NameSpace, BearerToken; // SYS 170, 218, 171
    QString StoreID, MEID, VoucherType;          // SYS 173, 174, 219
    QString Prefix;                              // SYS 176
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
inline const QString kNotSentNoRecord = QStringLiteral(
    "The wallet request was not sent: the till could not record it first.\r%1");
inline const QString kLeftOpenReleased = QStringLiteral(
    "A Celbux request of %1 left open (reference %2) was released at Celbux: nothing was taken.");
inline const QString kLeftOpenReversed = QStringLiteral(
    "A Celbux transaction of %1 that was confirmed but never recorded (reference %2) was reversed at Celbux.");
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

    // Settles the till's wallet requests left open by an earlier screen: a request never
    // confirmed is released, one confirmed without its record is reversed (a deposit's is
    // left for the deposit screen). Each is told.
    static void SettleLeftBehind(const TCelbuxSettings& settings);

    // What the last cycle sent and got (tests and the slip read them).
    QString VoucherNo, Reference, TransactionId, Response, StatusText, ErrorText;

private:
    void fill(TSysCelbuxAPI& client) const;
    bool record(const QString& tranType, double amount, const QString& reference, const QString& errorCode,
                const QString& program, const QString& routine);
    // Writes the "WL" row and closes the in-flight record in one unit of work; a failure
    // reverses the move at the service. True when recorded.
    bool writeRow(double amount, const QString& inFlightReference, const QString& errorCode, const QString& program,
                  const QString& routine);
    void printDeclinedSlip(double amount) const;

    TCelbuxSettings m_settings;
};

// One money move of the cash office at the service: the in-flight record committed first,
// the request, then its confirmation (-1) and the record marked "C" with the service's id. A
// refusal is released (0, the sent reference as "OldReference") and its log kept as
// `logKind` + reference + ".log"; a move the service did not confirm stays on record for the
// next Celbux screen to release. `request` gives the record's TxTp, TranType and TempDocNo.
struct TCelbuxMove {
    QString VoucherNo, RequestDate; // sent
    double Amount = 0;
    QString Sent;                               // the in-flight record's reference
    QString Reference, TransactionId, Response; // the reply's (Reference is Sent until then)
};
// `markConfirmed`, when given, marks the confirmed record itself (with what must commit with
// the mark); otherwise the mark commits alone.
bool scb_MoveFunds(const TCelbuxSettings& settings, bool (TSysCelbuxAPI::*operation)(), const char* logKind,
                   const TInFlightRequest& request, TCelbuxMove& move, QString& reason,
                   const std::function<void(const TCelbuxMove&)>& markConfirmed = {});

// Reverses a confirmed transaction at the service (cbReverse, then its confirmation); the
// in-flight row goes when the service confirmed the reversal. False with the reason.
bool scb_ReverseTransaction(const TCelbuxSettings& settings, const QString& reference, const QString& transactionId,
                            QString& reason);

} // namespace till
