/*
 * Keeps the till's control rows in step with the session and reads them back. Each statement is
 * bound to the session's company and branch, the machine name or the fixed monitor key. Writers
 * come in two forms: one queues its statement in the caller's batch, the other builds a batch and
 * commits it at once. Readers separate a failed read, answered false with the reason in
 * LastErrorText, from a finding such as a missing row, answered true through the output argument.
 * The shared state is Glob(): session keys go in, while error text, till status and the request
 * counts come out.
 */
#include "core/TillStatus.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/DocNumbers.h"
#include "core/SessionLoad.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QSqlRecord>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysTillUtils");

QString today() { return sfg_DateString(); }

// Builds the shared error wording, such as [SysTillUtils.su_Check_Server] SQL Error reading object
// "SvrTrig". All four values go through one arg() call, so a percent sign followed by a digit
// inside the database's reason is not taken for a placeholder.
QString readError(const QString& routine, const QString& object, const QString& reason)
{
    return QStringLiteral("[%1.%2] SQL Error reading object \"%3\". Reason: %4").arg(kUnit, routine, object, reason);
}

bool runOne(SqlStatement statement, bool showErr)
{
    SqlBatch batch;
    batch.add(std::move(statement));
    return tData().til_ExecSQL(batch, showErr);
}

// Returns a reference, either to the caller's string or to the session's, so the result must not
// outlive the argument passed in.
const QString& tillOr(const QString& tillNo) { return tillNo.isEmpty() ? Glob().SessionTillNo : tillNo; }

// A null text would be written as NULL; the till's rows hold empty text instead.
QVariant text(const QString& v) { return v.isNull() ? QVariant(QStringLiteral("")) : QVariant(v); }

// The condition is pasted into the SQL as it stands, so callers pass fixed text and hand the
// values over in statusValues. Those are bound after company and branch and must follow the order
// of the question marks in the condition. On a failed read `out` stays untouched.
bool countRequests(const QString& condition, std::initializer_list<QVariant> statusValues, int& out)
{
    SqlStatement s(QStringLiteral("SELECT COUNT(*) AS Recs FROM SVRTrig WHERE CO = ? AND Branch = ? AND ") + condition);
    s.bind(Glob().SessionCO).bind(Glob().SessionBranch);
    for (const QVariant& v : statusValues)
        s.bind(v);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText = readError(QStringLiteral("su_Check_Server"), QStringLiteral("SvrTrig"), q.error());
        return false;
    }
    out = q.next() ? q.toInt(QStringLiteral("Recs")) : 0;
    return true;
}
} // namespace

// Only queues the update. SessionTillStatus is not changed here, so a caller using its own batch
// has to see to it after the commit.
void su_Set_TillStatus(SqlBatch& batch, const QString& tillNo, const QString& status)
{
    const SysGlobals& g = Glob();
    batch.add(
        SqlStatement(QStringLiteral("UPDATE POSTillMaster SET Status = ? WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                     {status, g.SessionCO, g.SessionBranch, tillOr(tillNo)}));
}

bool su_Set_TillStatus(const QString& tillNo, const QString& status)
{
    SqlBatch batch;
    su_Set_TillStatus(batch, tillNo, status);
    const SysGlobals& g = Glob();
    // A status written by a commit that reported a failure is the till's status all the same.
    const TStoreMark mark = TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ? AND Status = ?"),
        {g.SessionCO, g.SessionBranch, tillOr(tillNo), status}));
    // The mark query looks for the row with exactly this till and status, which lets the store
    // settle a commit whose outcome is in doubt. The session's status moves only on Stored, so it
    // does not run ahead of the table.
    const bool ok = sfg_StoreMarked(batch, mark, true) == TStoreOutcome::Stored;
    if (ok)
        Glob().SessionTillStatus = status;
    return ok;
}

void su_Write_TillAudit(SqlBatch& batch, const QString& tillNo, const QString& functionCode, const QString& details,
                        const QString& unlockKey)
{
    // Function code, details and unlock key pass through text(), so a caller may hand over null
    // strings and the row still gets empty text.
    const SysGlobals& g = Glob();
    SqlInsert ins(QStringLiteral("POSTillAudit"));
    ins.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TillNo"), tillOr(tillNo))
        .set(QStringLiteral("FunctionCode"), text(functionCode))
        .set(QStringLiteral("Details"), text(details))
        .setSecret(QStringLiteral("UnlockKey"), text(unlockKey));
    // Stamped before it is queued, so the row that goes into the batch already carries the stamp.
    sfg_StampInsert(ins);
    batch.add(ins);
}

bool su_Write_TillAudit(const QString& tillNo, const QString& functionCode, const QString& details,
                        const QString& unlockKey)
{
    SqlBatch batch;
    su_Write_TillAudit(batch, tillNo, functionCode, details, unlockKey);
    return tData().til_ExecSQL(batch, true);
}

// Repeated additions leave binary fractions in the totals: 0.30000000000000004 becomes 0.30. One
// UPDATE covers all the columns, so they are rounded together or not at all. The column names are
// joined into the SQL, which is why they come from a fixed list and never from input.
void su_Round_TillTotals(SqlBatch& batch)
{
    static const char* const columns[] = {
        "Cash",         "Cheques",       "CreditCards",      "Vouchers",      "Transfers",
        "Wallets",      "TenderAmount1", "TenderAmount2",    "TenderAmount3", "TenderAmount4",
        "CashCount",    "ChequesCount",  "CreditCardsCount", "VouchersCount", "TransfersCount",
        "WalletsCount", "Tender1Count",  "Tender2Count",     "Tender3Count",  "Tender4Count"};
    QStringList sets;
    for (const char* c : columns) {
        const QString col = QString::fromLatin1(c);
        // PostgreSQL rounds to places only as numeric.
        sets << QStringLiteral("%1 = ROUND(CAST(%1 AS NUMERIC), 2)").arg(col);
    }
    const SysGlobals& g = Glob();
    batch.add(SqlStatement(QStringLiteral("UPDATE POSTillMaster SET ") + sets.join(QStringLiteral(", ")) +
                               QStringLiteral(" WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                           {g.SessionCO, g.SessionBranch, g.SessionTillNo}));
}

bool su_Round_TillTotals()
{
    SqlBatch batch;
    su_Round_TillTotals(batch);
    return tData().til_ExecSQL(batch, false);
}

bool su_Clear_PickUpCount(int cashupNo)
{
    const SysGlobals& g = Glob();
    // A cash-up number of 0 leaves out both the condition and its bound value. The two tests on
    // cashupNo must stay alike, and the bind must stay between the till and the date, or the
    // values shift to the wrong placeholders.
    SqlStatement s(QStringLiteral("DELETE FROM POSTillPickUpCount WHERE CO = ? AND Branch = ? AND TillNo = ?") +
                   (cashupNo != 0 ? QStringLiteral(" AND CashupNo = ?") : QString()) +
                   QStringLiteral(" AND PickUpDate = ? AND PickUpTime = ?"));
    s.bind(g.SessionCO).bind(g.SessionBranch).bind(g.SessionTillNo);
    if (cashupNo != 0)
        s.bind(cashupNo);
    // Rows still being counted carry this filler in both date and time; finished pick-ups hold
    // other values and are kept.
    s.bind(QStringLiteral("99999999")).bind(QStringLiteral("99999999"));
    return runOne(s, true);
}

void su_Add_VoidCount(SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    // The addition is done by the database on the stored value, so nothing is read first and two
    // voids written close together both count.
    batch.add(SqlStatement(QStringLiteral("UPDATE POSTillMaster SET VoidCount = VoidCount + 1 "
                                          "WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                           {g.SessionCO, g.SessionBranch, g.SessionTillNo}));
}

bool su_Add_VoidCount()
{
    SqlBatch batch;
    su_Add_VoidCount(batch);
    return tData().til_ExecSQL(batch, true);
}

namespace {
// Every scanned line reports the same state again: a row that already says it is left
// alone, which saves a durable commit per line.
bool monitorHolds(const QString& process, const QString& cardFlag, const TMonitorDocument& doc)
{
    // Tendered and Change are tested for NULL first, because a NULL converts to 0 and would pass
    // for a real amount of 0. A missing row or a failed read also answers false, which leads the
    // caller to write the row.
    TillQuery held(
        QStringLiteral("SELECT Process, TxTp, DocNo, Tendered, Change, CardProcess FROM SYSMonitor2 WHERE RecKey = ?"),
        {kMonitorRecKey});
    return held.open() && held.next() && !held.value(0).isNull() && held.str(0) == process && held.str(1) == doc.TxTp &&
           held.str(2) == doc.DocNo && !held.value(3).isNull() && held.value(3).toDouble() == doc.Tendered &&
           !held.value(4).isNull() && held.value(4).toDouble() == doc.Change && held.str(5) == cardFlag;
}

// Kept apart from the conflict clause so that the same column list serves both a VALUES row and a
// SELECT that takes DocNo from the counter.
const QString kMonitorInsert =
    QStringLiteral("INSERT INTO SYSMonitor2 (RecKey, Process, TxTp, DocNo, Tendered, Change, CardProcess) ");
// Every write uses the same RecKey, so the table holds one monitor row and a later write replaces
// all its other columns.
const QString kMonitorConflict =
    QStringLiteral("ON CONFLICT (RecKey) DO UPDATE SET Process = excluded.Process, "
                   "TxTp = excluded.TxTp, DocNo = excluded.DocNo, Tendered = excluded.Tendered, "
                   "Change = excluded.Change, CardProcess = excluded.CardProcess");

// The order of the seven values is relied on by su_Write_Monitor2Alone, which reads them back by
// position; change both together.
SqlStatement monitorUpsert(const QString& process, const QString& cardFlag, const TMonitorDocument& doc)
{
    return SqlStatement(
        kMonitorInsert + QStringLiteral("VALUES (?, ?, ?, ?, ?, ?, ?) ") + kMonitorConflict,
        {kMonitorRecKey, text(process), text(doc.TxTp), text(doc.DocNo), doc.Tendered, doc.Change, text(cardFlag)});
}
} // namespace

bool su_Write_Monitor2(const QString& process, const QString& cardFlag, const TMonitorDocument& doc)
{
    if (monitorHolds(process, cardFlag, doc))
        return true;
    return runOne(monitorUpsert(process, cardFlag, doc), true);
}

void su_Write_Monitor2(SqlBatch& batch, const QString& process, const QString& cardFlag, const TMonitorDocument& doc)
{
    batch.add(monitorUpsert(process, cardFlag, doc));
}

bool su_Monitor2Holds(const QString& process, const QString& cardFlag, const TMonitorDocument& doc)
{
    return monitorHolds(process, cardFlag, doc);
}

// Only the last queued row matters, since each one overwrites the one before. If SALE and then
// TENDER are queued and the table already shows that same TENDER, nothing is written.
bool su_Write_Monitor2Alone(SqlBatch& monitor)
{
    if (monitor.isEmpty())
        return true;
    // The row's values in the order monitorUpsert binds them.
    const QVector<SqlParam>& v = monitor.statements().constLast().params();
    // Positions 1 and 6 are process and card flag, 2 to 5 the document's fields; position 0 is the
    // key. A statement with another number of values is not compared and simply gets committed.
    const bool holds = v.size() == 7 && monitorHolds(v[1].value.toString(), v[6].value.toString(),
                                                     {v[2].value.toString(), v[3].value.toString(),
                                                      v[4].value.toDouble(), v[5].value.toDouble()});
    const bool written = holds || tData().til_ExecSQL(monitor, true);
    // Emptied after a failed commit too, so the caller must act on the answer; a second call with
    // the same batch finds nothing to do and answers true.
    monitor.clear();
    return written;
}

// The draw has to be queued ahead of the insert, or the row would show the previous number.
bool su_Write_Monitor2WithNewNumber(const QString& process, const QString& cardFlag, const TMonitorDocument& doc,
                                    const QString& modCode, const QString& key, QString& number)
{
    number = QStringLiteral("0");
    const SysGlobals& g = Glob();
    SqlBatch batch;
    // Queued first, in the same batch, so a failure of the monitor row also undoes the draw.
    sld_AddIntegerNumberDraw(modCode, key, batch);
    // The row reads the number the draw above left in the counter, in the same unit of work.
    batch.add(SqlStatement(kMonitorInsert +
                               QStringLiteral("SELECT ?, ?, ?, CAST(Number AS TEXT), ?, ?, ? FROM SYSNumbers "
                                              "WHERE CO = ? AND Branch = ? AND ModCode = ? AND TxTp = ? ") +
                               kMonitorConflict,
                           {kMonitorRecKey, text(process), text(doc.TxTp), doc.Tendered, doc.Change, text(cardFlag),
                            g.SessionCO, g.SessionBranch, modCode, key})
                  .requireRows(1));
    QList<QSqlRecord> rows;
    if (!tData().til_ExecSQL(batch, false, &rows))
        return false;
    if (rows.size() != 1) {
        Glob().LastErrorText = QStringLiteral("the counter returned no number");
        return false;
    }
    number = QString::number(rows.first().value(0).toLongLong());
    // Reached only after the commit, so a draw that was rolled back does not mark the counter as
    // existing.
    sld_NoteCounterExists(modCode, key);
    return true;
}

// A till without a row gives "ERROR" but still answers true, because the read itself worked;
// callers must look at both. An open till whose DateOpen is yesterday gives "NOT CLOSED". Statuses
// other than "O" and "C", such as the locked "X", give "OK" whatever the date.
bool su_Check_Till_Status(QString& result)
{
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT Status, DateOpen FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                {g.SessionCO, g.SessionBranch, g.SessionTillNo});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("su_Check_Till_Status"), QStringLiteral("POSTillMaster"), q.error());
        return false;
    }
    if (!q.next()) {
        result = QStringLiteral("ERROR");
        Glob().LastErrorText = QStringLiteral("No TILL Record Found: ") + g.SessionTillNo;
        return true;
    }
    const QString status = q.str(QStringLiteral("Status"));
    if (status == QLatin1String("O"))
        result = q.str(QStringLiteral("DateOpen")) == today() ? QStringLiteral("OK") : QStringLiteral("NOT CLOSED");
    else if (status == QLatin1String("C"))
        result = QStringLiteral("CLOSED");
    else
        result = QStringLiteral("OK");
    return true;
}

bool su_Check_Cashup_Status(int cashupNo, QString& result)
{
    const SysGlobals& g = Glob();
    // Set before the read, so "C" also stands when no row matches the cash-up or the read fails;
    // only the return value tells a failure apart.
    result = QStringLiteral("C");
    TillQuery q(
        QStringLiteral("SELECT Status FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, cashupNo});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(QStringLiteral("su_Check_Cashup_Status"), QStringLiteral("POSTillMaster"), q.error());
        return false;
    }
    if (q.next() && q.str(QStringLiteral("Status")) == QLatin1String("O"))
        result = QStringLiteral("O");
    return true;
}

bool su_HeartbeatAlive(const QString& serverDate, const QString& serverTime, const QDateTime& now, int intervalSeconds)
{
    // Dates are compared as text, which works because year, month and day come in that order with
    // fixed widths. An empty date sorts first and counts as down. Just after midnight, a heartbeat
    // from 23:59:58 is down until the server writes again.
    if (serverDate < sfg_DateText(now.date()))
        return false;
    // Whole seconds since midnight on both sides. With an interval of 10, a heartbeat at 10:00:00
    // checked at 10:00:08 gives 8 and is alive; at 10:00:11 it gives 11 and is down. A heartbeat
    // ahead of this clock gives a negative figure and counts as alive.
    const int elapsed = now.time().msecsSinceStartOfDay() / 1000 - sfg_TimeToSeconds(serverTime);
    return elapsed <= intervalSeconds;
}

// Text such as " 15 " gives 15, while "", "abc", "0" and "-5" all fall back to 10.
int su_ServerCheckSeconds()
{
    bool ok = false;
    const int seconds = Glob().ServerCheckSeconds.trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : 10;
}

bool su_Check_Server(bool& alive)
{
    SysGlobals& g = Glob();
    alive = false;
    // Cleared before anything can return, so counts from an earlier check do not linger when the
    // server is down or a read fails.
    sfg_ClearDocBuffers();

    TillQuery q(
        QStringLiteral(
            "SELECT ServerDate, ServerTime, ParamUpdate FROM SysControl WHERE PCName = ? ORDER BY RecID LIMIT 1"),
        {g.MachineName});
    if (!q.open()) {
        g.LastErrorText = readError(QStringLiteral("su_Check_Server"), QStringLiteral("SysControl"), q.error());
        return false;
    }
    // No row for this machine means no server has reported: a valid answer, with alive left false.
    if (!q.next())
        return true;
    const QString serverDate = q.str(QStringLiteral("ServerDate"));
    const QString serverTime = q.str(QStringLiteral("ServerTime"));
    // The heartbeat's date and time are already copied out, and the interval is read only after
    // the reload, so a changed interval applies to this very check.
    if (q.str(QStringLiteral("ParamUpdate")) == QLatin1String("Y")) {
        // New parameters arrived; the server clears the flag, so this repeats until it does.
        g.LoginUserCode = g.SessionUserCode;
        sli_LoadSession();
    }
    if (!su_HeartbeatAlive(serverDate, serverTime, Clock::now(), su_ServerCheckSeconds()))
        return true;
    // Set before the counts are read, so a false answer with alive true means the heartbeat was
    // good but the requests could not be counted.
    alive = true;

    int waiting = 0;
    int failed = 0;
    // Requests with status "0" are waiting, those strictly between "0" and "9" have failed, and
    // "9" is in neither count. Statuses "0", "0", "5" and "9" give 2 waiting and 1 failed. The
    // buffers are filled only once both reads succeed.
    if (!countRequests(QStringLiteral("Status = ?"), {QStringLiteral("0")}, waiting) ||
        !countRequests(QStringLiteral("Status > ? AND Status < ?"), {QStringLiteral("0"), QStringLiteral("9")}, failed))
        return false;
    g.DocBufInt[0] = waiting;
    g.DocBufInt[1] = failed;
    return true;
}

bool su_Check_PromoUpdate(bool& flagged)
{
    SysGlobals& g = Glob();
    flagged = false;
    // This machine's own row: another till's flag is that till's to take.
    TillQuery q(QStringLiteral("SELECT RecID, PromoUpdate FROM SysControl WHERE PCName = ? ORDER BY RecID LIMIT 1"),
                {g.MachineName});
    if (!q.open()) {
        g.LastErrorText = readError(QStringLiteral("su_Check_PromoUpdate"), QStringLiteral("SYSControl"), q.error());
        return false;
    }
    // Anything other than "N" counts as flagged, an empty value included.
    if (!q.next() || q.str(QStringLiteral("PromoUpdate")) == QLatin1String("N"))
        return true;
    const qint64 recId = q.toInt64(QStringLiteral("RecID"));
    // The reset comes before the flag is reported. If it fails, the caller is told false with
    // flagged unset, and the row keeps its flag for the next check.
    if (!runOne(SqlStatement(QStringLiteral("UPDATE SysControl SET PromoUpdate = ? WHERE RecID = ?"),
                             {QStringLiteral("N"), recId}),
                false)) {
        const QString reason = QStringLiteral("[%1.su_Check_PromoUpdate] Failed to update \"SYSControl\". Reason: %2")
                                   .arg(kUnit, g.LastErrorText);
        g.LastErrorText = readError(QStringLiteral("su_Check_PromoUpdate"), QStringLiteral("SYSControl"), reason);
        return false;
    }
    flagged = true;
    return true;
}

} // namespace till
