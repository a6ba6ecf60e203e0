#pragma once
#include "core/SqlBatch.h"

#include <QList>
#include <QString>

namespace till {

class TVasSwitchClient;
struct TVasRequest;
struct TVasExchange;

// The request ledger of value-added-service sales: one row of SysInFlightRequests (kind "VAS")
// for every request that sells, committed before the request leaves. The switch has neither a
// status enquiry nor a reversal, so a row stays until the sale holding it is stored, or until
// a supervisor settled it with the provider. A row names the request (client, event, the
// line and its reference, amount, working number, till, time), never a PIN, token, session
// or credential.

inline const QString kVasLedgerKind = QStringLiteral("VAS");
// Recorded; the request is about to leave or has left without an answer yet.
inline const QString kVasLedgerSent = QStringLiteral("S");
// The switch confirmed it; TransactionID holds its references.
inline const QString kVasLedgerConfirmed = QStringLiteral("C");
// The switch refused it; the line was deleted with the mark.
inline const QString kVasLedgerRefused = QStringLiteral("X");
// The request left and no answer came (time-out, hang-up, unreadable reply): it is never sent
// again, and only the provider can say what became of it.
inline const QString kVasLedgerUnknown = QStringLiteral("U");
// The sale's tender, recorded when the tender was taken and before its first request: nothing
// was sent to the switch for it yet. The sale's first request row takes its place.
inline const QString kVasLedgerTendered = QStringLiteral("T");

// One request of a sale as the caller describes it.
struct TVasLedgerEntry {
    QString Client; // the client unit: "savc", "sadt", "sacc", "sael", "sbill"
    QString Event; // "GetVoucher", "DoBundleTopup", "SoldVoucher", a bill confirmation ...
    QString LineReference; // the reference the request carries to the switch
    qint64 LineRecID = 0; // the working line it sells (0 before the line is written)
    double Amount = 0;
    QString TxTp = QStringLiteral("POSCSH");
    QString TempDocNo; // the sale's working number
    QString Key; // the row's own reference, given by svl_Record
    // What is sold to whom, as the supervisor reads it: product, provider, the customer's
    // number, meter or account. Never a PIN, token or session.
    QString Sold;
};

// A row as the unsettled list shows it.
struct TVasLedgerRow {
    qint64 RecID = 0;
    QString Key, Client, Event, LineReference, TxTp, TempDocNo, Status, ReqDate, ReqTime, Message, References,
        TenderText, Sold;
    qint64 LineRecID = 0;
    double Amount = 0;
};

// Commits the row (status "S") in a unit of work of its own and gives the entry its Key.
// False with LastErrorText: the request must then not be sent.
bool svl_Record(TVasLedgerEntry& entry);

// The request never left the till (the link could not be opened, the write did not start):
// the row goes. False with LastErrorText (the row then stays, as sent).
bool svl_Forget(const TVasLedgerEntry& entry);
// A sold request whose sale ends before the tender (a cancelled tender after the tokens were
// bought, for a sale the switch is never told of): the row goes as unsold.
bool svl_ClearUnsold(const TVasLedgerEntry& entry);

// The mark of a confirmed request, with the switch's references, in the caller's unit of work.
void svl_AddConfirmed(SqlBatch& batch, const TVasLedgerEntry& entry, const QString& references);
// The line's answer (`lineUpdate`) and the mark in one unit of work; when that does not
// commit, the mark alone. True when the line's answer committed.
bool svl_Confirm(const TVasLedgerEntry& entry, const SqlBatch& lineUpdate, const QString& references);
// The line's delete (`lineDelete`) and the refusal's mark in one unit of work. False with
// LastErrorText when it did not commit (the row then stays as sent).
bool svl_Refuse(const TVasLedgerEntry& entry, const SqlBatch& lineDelete, const QString& reason);
// The request left and no answer came.
bool svl_MarkUnknown(const TVasLedgerEntry& entry, const QString& reason);

// A request made before its sale had a working line (the electricity tokens, bought before
// the tender) joins the sale: its rows then go, or stay, with the sale's.
bool svl_Attach(TVasLedgerEntry& entry, const QString& tempDocNo, qint64 lineRecId);

// The removal of the sale's rows in the unit of work that stores it.
void svl_AddCompletionRemoval(SqlBatch& batch, const QString& tempDocNo);

// The sale's tender was taken (and again when it is abandoned): its rows keep what was
// tendered, so a till ended before the sale was stored still says what the customer paid. A
// sale without a row gets one of its own (event "Tender", status "T"); the sale's first
// request row takes it over. False with LastErrorText.
bool svl_NoteTender(const QString& tempDocNo, const QString& txTp, double amount, const QString& tenderText);
inline bool svl_Abandon(const QString& tempDocNo, const QString& txTp, double amount, const QString& tenderText)
{
    return svl_NoteTender(tempDocNo, txTp, amount, tenderText);
}

// Whether one of these working numbers holds a request without an answer (or one never
// marked after it was sent).
bool svl_HoldsUnknown(const QStringList& tempDocNos, bool& holds);

// The till's rows, oldest first. False with LastErrorText.
bool svl_ReadRows(QList<TVasLedgerRow>& rows);
bool svl_ReadRows(const QString& tempDocNo, QList<TVasLedgerRow>& rows);

// How a supervisor settled a row with the provider and the customer.
enum class TVasSettlement {
    Refunded, // what was tendered went back to the customer
    HandedOver, // the customer was given what the switch sold (its slip, PIN or token)
    SoldAfter, // the provider says it was sold and the customer keeps it: the money stays
};
// The settlement as the audit and the list name it.
QString svl_SettlementText(TVasSettlement how);

// A supervisor settled the row with the provider: the audit row (what was sold, the tender,
// the switch's references and how it was settled) and the row's removal commit together (the
// removal requires the row as it was read). False with LastErrorText.
bool svl_Settle(const TVasLedgerRow& row, TVasSettlement how, const QString& supervisor);
// The same after a supervisor's authorisation (ssv_Authorise, any supervisor, the code and
// password asked every time); refused without one (kVasSettleRefused in LastErrorText).
bool svl_SettleAuthorised(const TVasLedgerRow& row, TVasSettlement how);
inline const QString kVasSettleRefused =
    QStringLiteral("A supervisor must authorise the settlement: nothing was settled.");
// The authorisation's message.
inline const QString kVasSettleAsk = QStringLiteral("Settle value-added-service sale %1 (%2, %3): %4");

// How a selling exchange went.
enum class TVasLedgerOutcome {
    NotRecorded, // the row could not be committed: nothing was sent
    NotSent, // the request never left; the row went
    Answered, // a reply came: the caller confirms or refuses it
    Unknown, // sent and unanswered: the row stays, marked
};

// A selling request through the ledger: the row, then the client's Exchange, then the row
// settled for what happened. NotRecorded leaves the client's StatusText and LastErrorText saying
// why nothing was sent.
TVasLedgerOutcome svl_Exchange(TVasSwitchClient& client, TVasLedgerEntry& entry, const TVasRequest& request,
                               TVasExchange& step);

inline const QString kVasNotRecorded =
    QStringLiteral("The request was not sent: it could not be recorded in the till database.\r");

} // namespace till
