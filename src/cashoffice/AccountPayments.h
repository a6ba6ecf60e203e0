#pragma once
#include <QList>
#include <QString>

namespace till {

// Debtor account payments taken at the till: the day's list, the balance request to the till
// server and its answer, and the payment stored from the open document.

inline const QString kPaymentTxTp = QStringLiteral("DEBPMT");
inline const QString kReversalTxTp = QStringLiteral("DEBPMR");
inline const QString kBalanceTxTp = QStringLiteral("DEBBAL");
inline const QString kPaymentDetails = QStringLiteral("ACCOUNT PAYMENT");
inline const QString kInvalidDebtor = QStringLiteral("Invalid Debtor Account Number Entered");
inline const QString kSelectDebtor = QStringLiteral("PLEASE SELECT A DEBTORS ACCOUNT");
inline const QString kSelectedNotFound = QStringLiteral("Selected Account NOT FOUND");
inline const QString kEnterAmount = QStringLiteral("Please enter a Payment Amount");
inline const QString kNoFinalNumber = QStringLiteral("SYSTEM ERROR : Generating Final Document No Error");
inline const QString kPaymentNotStored = QStringLiteral(
    "The payment could NOT be stored - nothing of it was saved.\rPress Process Payment to try again.\r\r");
inline const QString kReceiptNotPrinted = QStringLiteral("The payment was saved, but its receipt did not print:\r");

// One payment of the list.
struct TAccountPaymentRow {
    QString Status, TxTp, Account, Name, DocNo, Reference;
    double TotalIncl = 0, Cash = 0, CreditCards = 0, Vouchers = 0, Wallets = 0;
};

// The "DEBPMT" documents of the debtor branch dated `date` ("yyyy/mm/dd"), newest first, of
// every till. False with the database's reason.
bool sap_ReadPayments(const QString& date, QList<TAccountPaymentRow>& rows, QString& error);

// Empties the working tables and the open document's header, line and payment state.
void sap_ClearOpenDocument();
// A fresh open document for a payment: type, till, today's dates and the type's description.
void sap_PrepareNewPayment();

// ---- the account's balance ----

// A "DEBBAL" request: the account and when it was queued. An answer is a row stamped at or
// after that moment.
struct TBalanceRequest {
    QString Account;
    QString Date, Time; // "yyyy/mm/dd", "hh:mm:ss"
    bool queued() const { return !Account.isEmpty(); }
};

enum class BalanceTrigger { Queued, NotBuilt, NotWritten };
// Queues the request (under the debtor branch) alone in its own unit of work. NotBuilt: `reason` is the request's
// error; NotWritten: `reason` is the database's.
BalanceTrigger sap_RequestBalance(const QString& account, TBalanceRequest& request, QString& reason);

// A DEBBalance row.
struct TDebtorBalance {
    qint64 RecID = 0;
    double DCurr = 0, D030 = 0, D060 = 0, D090 = 0, D120 = 0, D150 = 0, D180 = 0, DOver = 0;
    QString DTODate, DTOTime;
    double total() const;
};

enum class BalanceRead { Found, Missing, Failed };
// The answer to the request: the account's row of the debtor branch and the session's period,
// stamped at or after the request (the newest of them). Missing until the till server wrote it.
BalanceRead sap_ReadBalance(const TBalanceRequest& request, TDebtorBalance& balance, QString& error);
// The account's newest row of the debtor branch, whenever it was written (the ageing view).
BalanceRead sap_ReadAgeing(const QString& account, TDebtorBalance& balance, QString& error);

// ---- the payment ----

// The open document's header values of a payment, with `amount` as its totals.
void sap_FillPaymentHeader(const QString& reference, double amount);
// The amount as every total of the header.
void sap_SetPaymentAmount(double amount);
// The sum of the ten tenders the tender screen left in the header.
double sap_TenderedTotal();

inline const QString kPaymentAmountName = QStringLiteral("The payment amount");
inline const QString kPaymentTenderedName = QStringLiteral("The tendered total");
// The refusal of the open payment's amount or tenders (not a number, negative, above
// kMaxCashOfficeAmount), or empty.
QString sap_CheckPaymentAmounts();

enum class PaymentStore {
    Stored,
    NoFinalNumber,
    TriggerNotBuilt,
    NotStored,
    // The commit left its outcome unknown: kept (UnsettledCommit) for the next sale or start
    // to look up; the payment is not taken or processed again meanwhile.
    OutcomeUnknown,
};
inline const QString kUnsettledAccountPayment = QStringLiteral("ACCOUNTPAYMENT");
inline const QString kPaymentOutcomeUnknown = QStringLiteral(
    "The payment was sent to the till's database as receipt %1, but whether it was stored is not known. Keep the "
    "customer's money and do not process the payment again: the next sale or start of the till looks it up and "
    "says.\r");
inline const QString kPaymentKeptStored = QStringLiteral("The account payment with receipt %1 is stored.");
inline const QString kPaymentKeptNotStored = QStringLiteral(
    "The account payment with receipt %1 was NOT stored: process it again, or hand the customer's money back.");
inline const QString kPaymentKeptUnknown =
    QStringLiteral("Whether the account payment with receipt %1 was stored is still not known.");
void sap_InstallUnsettledPayment();
// Stores the payment whose working header and payments are in the working tables: draws the
// final number (a commit of its own), then one unit of work holds the stored header and
// payments, the ten tenders added to this till's totals, the "DEBPMT" request and the
// emptying of the working tables. On Stored `docNo` holds the number and the open document
// carries it. Otherwise nothing of the payment is stored, the working rows stay as they were
// and `reason` says why (the executor's dialog is not shown); amounts out of range are
// refused before the number is drawn.
PaymentStore sap_StorePayment(QString& docNo, QString& reason);

// Prints the receipt of a stored payment or reversal through the dispatcher; false with the
// reason (nothing stored is touched).
bool sap_PrintReceipt(const QString& txTp, const QString& docNo, bool reprint, QString& reason);

} // namespace till
