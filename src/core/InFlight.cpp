/*
 * Keeps a table row for each outside money request whose outcome is open, so that a till that
 * stops midway can still find it. The functions that take a SqlBatch only queue a statement, which
 * takes effect when the caller commits; the others run a batch of their own or read. A row is
 * written as sent or recorded, may be marked approved together with its payment, and goes when the
 * document is stored or the row is cleared. Each statement is limited to the session's CO, branch
 * and till number, so one till never touches another's rows. The settlers, held in memory by kind,
 * are run by sfg_SettleInFlight for rows left behind.
 */
#include "core/InFlight.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QMap>
#include <QStringList>

namespace till {

namespace {
const QString kTable = QStringLiteral("SysInFlightRequests");
// The values must be bound in just this order. Status is no part of the condition, so an update
// through it changes the row whatever state it is in.
const QString kOwnRow = QStringLiteral("CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND Reference = ?");
const QString kDeleteSQL = QStringLiteral(
    "DELETE FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND Reference = ?");
// There is no filter on Status, so rows kept for support come back too and the caller has to tell
// them apart. The columns must match the names that readRows asks for.
const QString kReadSQL = QStringLiteral(
    "SELECT RecID, Kind, Issuer, Reference, TxTp, TempDocNo, TranType, Amount, CashBack, Status, ReqDate, ReqTime, "
    "Message, TransactionID, MemberCard FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = "
    "? "
    "ORDER BY RecID");
const QString kApprovedSQL = QStringLiteral("UPDATE SysInFlightRequests SET Status = ? WHERE CO = ? AND Branch = ? AND "
                                            "TillNo = ? AND Kind = ? AND Reference = ?");
// Both the status and the document must match: if document 17 has one row "A" and one row "S",
// storing it removes the first and leaves the second, whose outcome is still open.
const QString kClearApprovedSQL = QStringLiteral(
    "DELETE FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Status = ? AND TempDocNo = ?");
// DISTINCT works on the pair, so a kind with rows in two states comes back twice, as CARD/A and
// CARD/S.
const QString kSettledKindsSQL = QStringLiteral("SELECT DISTINCT Kind, Status FROM SysInFlightRequests WHERE CO = ? "
                                                "AND Branch = ? AND TillNo = ? AND Status IN (?, ?, ?)");
const QString kApprovedOfDocumentSQL = QStringLiteral(
    "SELECT RecID, Kind, Issuer, Reference, TxTp, TempDocNo, TranType, Amount, CashBack, Status, ReqDate, ReqTime, "
    "Message, TransactionID, MemberCard FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND "
    "Status = ? AND TempDocNo = ? ORDER BY RecID");
// Status is left as it is: a detached "A" row no longer matches its document's clearing, yet
// sfg_SettleInFlight still finds it.
const QString kDetachSQL = QStringLiteral("UPDATE SysInFlightRequests SET TempDocNo = ? WHERE CO = ? AND Branch = ? "
                                          "AND TillNo = ? AND Kind = ? AND Reference = ?");
const QString kCardKind = QStringLiteral("CARD");
struct Settler {
    std::function<void()> settle;
    // When false, approved rows alone cause the settler to run.
    bool sentRowsToo = false;
};
QMap<QString, Settler>& settlers()
{
    // Built on the first call, so a settler can be installed during static initialisation without
    // depending on the order in which source files are initialised.
    static QMap<QString, Settler> s;
    return s;
}
const QString kReadFailed = QStringLiteral("SQL Error reading object \"SysInFlightRequests\". Reason: %1");

// Serves both readers. False means the table could not be read, while true with an empty list
// means there are no such rows; a caller must not take the first for the second.
bool readRows(const QString& sql, const QList<QVariant>& values, QList<TInFlightRequest>& rows)
{
    // Emptied before the query, so a failed read never leaves the rows of an earlier one in the
    // caller's list.
    rows.clear();
    SqlStatement read(sql);
    // Bound by position: the list must follow the order of the placeholders in the statement.
    for (const QVariant& v : values)
        read.bind(v);
    TillQuery q(read);
    if (!q.open()) {
        Glob().LastErrorText = kReadFailed.arg(q.error());
        return false;
    }
    while (q.next()) {
        TInFlightRequest r;
        r.RecID = q.toInt64(QStringLiteral("RecID"));
        r.Kind = q.str(QStringLiteral("Kind"));
        r.Issuer = q.str(QStringLiteral("Issuer"));
        r.Reference = q.str(QStringLiteral("Reference"));
        r.TxTp = q.str(QStringLiteral("TxTp"));
        r.TempDocNo = q.str(QStringLiteral("TempDocNo"));
        r.TranType = q.str(QStringLiteral("TranType"));
        r.Amount = q.toDbl(QStringLiteral("Amount"));
        r.CashBack = q.toDbl(QStringLiteral("CashBack"));
        r.Status = q.str(QStringLiteral("Status"));
        r.ReqDate = q.str(QStringLiteral("ReqDate"));
        r.ReqTime = q.str(QStringLiteral("ReqTime"));
        r.Message = q.str(QStringLiteral("Message"));
        r.TransactionID = q.str(QStringLiteral("TransactionID"));
        r.MemberCard = q.str(QStringLiteral("MemberCard"));
        rows << r;
    }
    return true;
}
} // namespace

// Queues the row through sfg_AddInFlightRecord, then stores it with a mark made of its kind,
// reference and status. An empty Status stands for "S" both here and there; the two defaults must
// stay the same, or the mark would name a status the row does not have.
bool sfg_RecordInFlight(const TInFlightRequest& r)
{
    SqlBatch batch;
    sfg_AddInFlightRecord(batch, r);
    // A record whose commit landed and still reported a failure is on record: the request
    // may leave, and a refused one leaves no row that names a request never sent.
    const TStoreMark mark = sfg_InFlightStatusMark(r.Kind, r.Reference, r.Status.isEmpty() ? kInFlightSent : r.Status);
    return sfg_StoreMarked(batch, mark, false) == TStoreOutcome::Stored;
}

// RecID, ReqDate and ReqTime of the request are not used: the date and time come from the till's
// clock at the moment of queuing.
void sfg_AddInFlightRecord(SqlBatch& batch, const TInFlightRequest& r)
{
    const SysGlobals& g = Glob();
    // Read once for both columns, so a request made at midnight cannot get the date of one day
    // with the time of another.
    const QDateTime now = Clock::now();
    SqlInsert insert(kTable);
    insert.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TillNo"), g.SessionTillNo)
        .set(QStringLiteral("Kind"), r.Kind)
        .set(QStringLiteral("Issuer"), r.Issuer)
        .set(QStringLiteral("Reference"), r.Reference)
        .set(QStringLiteral("TxTp"), r.TxTp)
        .set(QStringLiteral("TempDocNo"), r.TempDocNo)
        .set(QStringLiteral("TranType"), r.TranType)
        .set(QStringLiteral("Amount"), r.Amount)
        .set(QStringLiteral("CashBack"), r.CashBack)
        .set(QStringLiteral("Status"), r.Status.isEmpty() ? kInFlightSent : r.Status)
        .set(QStringLiteral("ReqDate"), sfg_DateText(now.date()))
        .set(QStringLiteral("ReqTime"), sfg_TimeText(now.time()))
        .set(QStringLiteral("Message"), r.Message)
        .set(QStringLiteral("TransactionID"), r.TransactionID)
        .set(QStringLiteral("MemberCard"), r.MemberCard);
    sfg_StampInsert(insert);
    batch.add(insert);
}

void sfg_ClearInFlight(SqlBatch& batch, const QString& kind, const QString& reference)
{
    const SysGlobals& g = Glob();
    batch.add(kDeleteSQL, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kind, reference});
}

// Must share a batch with the payment row: an approved row without its payment, or the reverse,
// would misstate what the document holds.
void sfg_MarkInFlightApproved(SqlBatch& batch, const QString& kind, const QString& reference)
{
    const SysGlobals& g = Glob();
    batch.add(kApprovedSQL, {kInFlightApproved, g.SessionCO, g.SessionBranch, g.SessionTillNo, kind, reference});
}

void sfg_ClearApprovedInFlight(SqlBatch& batch, const QString& tempDocNo)
{
    const SysGlobals& g = Glob();
    batch.add(kClearApprovedSQL, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kInFlightApproved, tempDocNo});
}

// A second settler for the same kind replaces the first, and an empty function removes it.
void sfg_SetInFlightSettler(const QString& kind, std::function<void()> s, bool sentRowsToo)
{
    if (s)
        settlers().insert(kind, Settler{std::move(s), sentRowsToo});
    else
        settlers().remove(kind);
}

void sfg_SetInFlightSettler(std::function<void()> s) { sfg_SetInFlightSettler(kCardKind, std::move(s)); }

bool sfg_HasInFlightSettler(const QString& kind) { return settlers().contains(kind); }

// Works in two passes: it first collects the kinds that have rows to settle, then runs each kind's
// settler once, however many rows there are. The settler is not handed the rows.
void sfg_SettleInFlight()
{
    if (settlers().isEmpty())
        return;
    const SysGlobals& g = Glob();
    TillQuery q(kSettledKindsSQL,
                {g.SessionCO, g.SessionBranch, g.SessionTillNo, kInFlightApproved, kInFlightSent, kInFlightRecorded});
    // An unreadable table leaves the rows for each kind's next screen.
    if (!q.open())
        return;
    // Collected before any settler runs, so rows that a settler changes cannot alter which kinds
    // are settled.
    QStringList kinds;
    while (q.next()) {
        const QString kind = q.value(0).toString();
        const auto it = settlers().constFind(kind);
        if (it == settlers().constEnd() || kinds.contains(kind))
            continue;
        // With CARD/S and CARD/A and no `sentRowsToo`, the first pair is passed over and the
        // second adds the kind; with the flag set, either pair is enough.
        if (q.value(1).toString() == kInFlightApproved || it->sentRowsToo)
            kinds << kind;
    }
    // A kind whose settler was removed by an earlier one yields an empty Settler here and is
    // skipped.
    for (const QString& kind : std::as_const(kinds))
        // Copied: a settler may install or remove settlers.
        if (const Settler s = settlers().value(kind); s.settle)
            s.settle();
}

bool sfg_ClearInFlight(const QString& kind, const QString& reference)
{
    SqlBatch batch;
    sfg_ClearInFlight(batch, kind, reference);
    return tData().til_ExecSQL(batch, false);
}

bool sfg_MarkInFlight(const QString& kind, const QString& reference, const QString& status, const QString& message)
{
    const SysGlobals& g = Glob();
    SqlUpdate update(kTable);
    // The reason replaces the earlier one and is cut to its first 250 characters.
    update.set(QStringLiteral("Status"), status).set(QStringLiteral("Message"), message.left(250));
    sfg_StampUpdate(update);
    update.where(kOwnRow, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kind, reference});
    SqlBatch batch;
    batch.add(update);
    return tData().til_ExecSQL(batch, false);
}

// Writes the identifier along with the status, so an empty `transactionId` wipes one stored
// before; Message keeps its text.
void sfg_MarkInFlightTransaction(SqlBatch& batch, const QString& kind, const QString& reference, const QString& status,
                                 const QString& transactionId)
{
    const SysGlobals& g = Glob();
    SqlUpdate update(kTable);
    update.set(QStringLiteral("Status"), status).set(QStringLiteral("TransactionID"), transactionId.left(45));
    sfg_StampUpdate(update);
    update.where(kOwnRow, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kind, reference});
    batch.add(update);
}

// Goes through the batch form, so both write the same columns.
bool sfg_MarkInFlightTransaction(const QString& kind, const QString& reference, const QString& status,
                                 const QString& transactionId)
{
    SqlBatch batch;
    sfg_MarkInFlightTransaction(batch, kind, reference, status, transactionId);
    return tData().til_ExecSQL(batch, false);
}

bool sfg_ReadInFlight(const QString& kind, QList<TInFlightRequest>& rows)
{
    const SysGlobals& g = Glob();
    return readRows(kReadSQL, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kind}, rows);
}

bool sfg_ReadApprovedInFlight(const QString& tempDocNo, QList<TInFlightRequest>& rows)
{
    const SysGlobals& g = Glob();
    return readRows(kApprovedOfDocumentSQL,
                    {g.SessionCO, g.SessionBranch, g.SessionTillNo, kInFlightApproved, tempDocNo}, rows);
}

// Belongs in the batch that takes the payment row out of the document; otherwise storing the
// document could still clear the row.
void sfg_DetachInFlight(SqlBatch& batch, const QString& kind, const QString& reference)
{
    const SysGlobals& g = Glob();
    // Empty, not null: no working document has that number.
    batch.add(kDetachSQL, {QString(QLatin1String("")), g.SessionCO, g.SessionBranch, g.SessionTillNo, kind, reference});
}

} // namespace till
