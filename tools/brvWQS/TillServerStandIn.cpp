/*
 * Answers the till's waiting requests out of the till's own database and tells whether a till is
 * still there to serve. A round runs from workQueue, which reads the waiting SVRTrig rows, through
 * answer, which picks a handler by request type, to one batch per request that carries the
 * handler's writes and the trigger's new status. Handlers return false just for a failed read,
 * which leaves the request waiting; a record that isn't found is an answer too, with a failed
 * status and a message. m_error is shared by writeHeartbeat and workQueue, and workQueue clears it
 * on entry, so a heartbeat error must be read before the queue is worked. TillWatch stands apart
 * from the database and relies on process ids and the lock file.
 */
#include "brvWQS/TillServerStandIn.h"

#include "core/Clock.h"
#include "core/schema/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>

#include <cerrno>
#include <csignal>
#include <signal.h>
#include <sys/types.h>

namespace till::standin {

namespace {
// Either status takes a trigger out of the queue, since workQueue selects status "0" alone.
// answerImport also uses kDone to spare staged headers that already carry it.
const QString kDone = QStringLiteral("9");
const QString kFailed = QStringLiteral("2");

// Year first and zero-padded, so text order is also date order; answerBalance relies on this form
// when it looks for the period around today.
QString today() { return Clock::now().toString(QStringLiteral("yyyy/MM/dd")); }
QString nowTime() { return Clock::now().toString(QStringLiteral("HH:mm:ss")); }

// The document types an import request asks for, as the till stores them.
QStringList importedTypes(const QString& requestTxTp)
{
    if (requestTxTp == QLatin1String("IMPQOT"))
        return {QStringLiteral("DEBQOT")};
    if (requestTxTp == QLatin1String("IMPORD"))
        return {QStringLiteral("DEBSOR")};
    if (requestTxTp == QLatin1String("IMPJOB"))
        return {QStringLiteral("WKSJOB")};
    // Two stored types answer one request type, so answerImport must take the real type from the
    // row it finds and not from the request.
    if (requestTxTp == QLatin1String("IMPINV"))
        return {QStringLiteral("POSCSH"), QStringLiteral("POSASL")};
    // An empty list also tells answer() that the request is no import at all.
    return {};
}

// Columns the staging table shares with the table a document is copied from (RecID aside).
QStringList sharedColumns(const QString& target, const QString& source)
{
    // A table the schema doesn't know gives an empty list, not an error.
    const TableDef* t = sfg_FindTable(target);
    const TableDef* s = sfg_FindTable(source);
    QStringList out;
    if (!t || !s)
        return out;
    for (const ColumnDef& c : t->columns) {
        const QString name = QString::fromLatin1(c.name);
        for (const ColumnDef& d : s->columns)
            if (name.compare(QString::fromLatin1(d.name), Qt::CaseInsensitive) == 0) {
                // The target's spelling and order are kept, and the break lists a column once at
                // most.
                out << name;
                break;
            }
    }
    return out;
}

// INSERT INTO target (...) SELECT ... FROM source WHERE <where>, with the named columns taking
// bound values instead of the source's. Table and column names come from the schema only.
SqlStatement copyRows(const QString& target, const QString& source,
                      const QList<std::pair<QString, QVariant>>& overrides, const QString& where,
                      const QVariantList& whereValues)
{
    const QStringList columns = sharedColumns(target, source);
    QStringList picks;
    QVariantList values;
    // Values are gathered in column order, not in the order of the overrides, because the marks
    // are bound by position. If the target has Status before Branch, Status is bound first even
    // when the caller named Branch first.
    for (const QString& c : columns) {
        bool replaced = false;
        for (const auto& [name, value] : overrides)
            if (c.compare(name, Qt::CaseInsensitive) == 0) {
                picks << QStringLiteral("?");
                values << value;
                replaced = true;
                break;
            }
        if (!replaced)
            picks << c;
    }
    SqlStatement s(
        QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5")
            .arg(target, columns.join(QStringLiteral(", ")), picks.join(QStringLiteral(", ")), source, where));
    // The marks in the SELECT list stand before those in the WHERE, so the override values must be
    // bound first.
    for (const QVariant& v : values)
        s.bind(v);
    for (const QVariant& v : whereValues)
        s.bind(v);
    return s;
}
} // namespace

bool processRunning(qint64 pid)
{
    // kill() takes 0 and negative ids as process groups, so they must not reach it. This is also
    // how TillWatch skips the named till when its id is 0.
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and just tests the id. EPERM means that the process exists but
    // belongs to another user, so it counts as running.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // "pid (name) S ...": the state follows the last ')'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process answered the test above, so without a readable stat file it is taken as running.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The name may hold spaces and brackets itself: in "412 (a) b) Z 1" the first ')' would point
    // at "b", while the last one plus two gives the state Z, a process that has ended but is not
    // reaped. A line too short to hold a state counts as running.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

qint64 lockHolder(const QString& lockPath)
{
    QLockFile lock(lockPath);
    qint64 pid = 0;
    QString host, app;
    // No lock file, or one that can't be read, means that nobody holds it.
    if (!lock.getLockInfo(&pid, &host, &app))
        return 0;
    // A lock file can outlive its process, so the id in it is checked as well. This process's own
    // id never counts as a holder.
    return pid != QCoreApplication::applicationPid() && processRunning(pid) ? pid : 0;
}

bool TillWatch::tillRunning()
{
    // While the named process lives, the lock file isn't looked at.
    if (processRunning(m_pid))
        return true;
    // The named till has gone (and a new one with a recycled id is not it); from now on the
    // till is whoever holds the lock, asked afresh each time.
    m_pid = 0;
    return lockHolder(m_lockPath) > 0;
}

bool TillServerStandIn::readFailed(const TillQuery& q)
{
    // The false it returns lets a handler record the error and leave in one statement; answer()
    // passes it up and workQueue then skips the request.
    m_error = q.error();
    return false;
}

bool TillServerStandIn::writeHeartbeat()
{
    // With several rows for one machine name, the lowest RecID is the one kept fresh, the same one
    // each round.
    TillQuery q(QStringLiteral("SELECT RecID FROM SysControl WHERE PCName = ? ORDER BY RecID LIMIT 1"), {m_pcName},
                m_data);
    if (!q.open()) {
        m_error = q.error();
        return false;
    }
    SqlBatch batch;
    // The first heartbeat of a machine inserts its row; later ones touch the date and time alone,
    // so the other columns keep what they hold.
    if (q.next())
        batch.add(QStringLiteral("UPDATE SysControl SET ServerDate = ?, ServerTime = ? WHERE RecID = ?"),
                  {today(), nowTime(), q.value(0)});
    else
        batch.add(SqlInsert(QStringLiteral("SysControl"))
                      .set(QStringLiteral("PCName"), m_pcName)
                      .set(QStringLiteral("ServerDate"), today())
                      .set(QStringLiteral("ServerTime"), nowTime())
                      .set(QStringLiteral("ParamUpdate"), QStringLiteral("N"))
                      .set(QStringLiteral("PromoUpdate"), QStringLiteral("N")));
    if (!m_data.til_ExecSQL(batch, false)) {
        m_error = Glob().LastErrorText;
        return false;
    }
    return true;
}

bool TillServerStandIn::workQueue()
{
    // Errors belong to one round. Whatever writeHeartbeat left here is gone after this line.
    m_error.clear();
    TillQuery q(
        QStringLiteral(
            "SELECT RecID, CO, Branch, TxTp, StockCode, Account, DocNo FROM SVRTrig WHERE Status = ? ORDER BY RecID"),
        {QStringLiteral("0")}, m_data);
    // A queue that can't be read is no order to stop: the caller goes on and tries again next
    // round.
    if (!q.open()) {
        m_error = q.error();
        return true;
    }
    // The whole queue is read before the first answer is written, so requests that arrive
    // meanwhile wait for the next round.
    std::vector<Request> requests;
    while (q.next())
        requests.push_back({q.value(QStringLiteral("RecID")), q.str(QStringLiteral("CO")).trimmed(),
                            q.str(QStringLiteral("Branch")).trimmed(),
                            q.str(QStringLiteral("TxTp")).trimmed().toUpper(),
                            q.str(QStringLiteral("StockCode")).trimmed(), q.str(QStringLiteral("Account")).trimmed(),
                            q.str(QStringLiteral("DocNo")).trimmed()});
    bool keepRunning = true;
    for (const Request& r : requests) {
        // The stop takes effect after the loop: this request is still marked done through
        // answer()'s default, and requests queued behind it are still worked.
        if (r.txTp == QLatin1String("WQSEND"))
            keepRunning = false;
        // A batch for each request keeps a failed one from holding back the others.
        SqlBatch batch;
        Answer a;
        if (!answer(r, batch, a))
            continue; // a read failed: the request waits for the next round
        // The answer rows and the trigger's mark commit together, so the till never sees a
        // request done without its answer. A row the till already took back is left alone.
        batch.add(QStringLiteral("UPDATE SVRTrig SET Status = ?, ProcessDate = ?, ProcessTime = ?, ProcessUser = ?, "
                                 "ProcessMacID = ?, ReturnMsg = ? WHERE RecID = ? AND Status = ?"),
                  {a.status, today(), nowTime(), kStandInUser, m_pcName, a.message, r.recId, QStringLiteral("0")});
        // After a failed write the trigger should still be at "0" and is picked up again. Just the
        // last error of a round is kept.
        if (!m_data.til_ExecSQL(batch, false))
            m_error = Glob().LastErrorText;
    }
    return keepRunning;
}

bool TillServerStandIn::answer(const Request& r, SqlBatch& batch, Answer& out)
{
    if (r.txTp == QLatin1String("DEBBAL"))
        return answerBalance(r, batch, out);
    if (r.txTp == QLatin1String("DEBCRL"))
        return answerCreditLimit(r, out);
    if (r.txTp == QLatin1String("STKBAL"))
        return answerStockBalance(r, batch, out);
    if (r.txTp == QLatin1String("POSIPS"))
        return answerParkFetch(r, out);
    // The same table decides here and in answerImport, so a new import type needs an entry in
    // importedTypes and nothing here.
    if (!importedTypes(r.txTp).isEmpty())
        return answerImport(r, batch, out);
    // Unknown types, and WQSEND too, are marked done so that the till doesn't wait for them.
    out = {kDone, kStandInNote};
    return true;
}

bool TillServerStandIn::answerBalance(const Request& r, SqlBatch& batch, Answer& out)
{
    TillQuery debtor(QStringLiteral("SELECT RecID FROM DEBMaster WHERE CO = ? AND Account = ? LIMIT 1"),
                     {r.co, r.account}, m_data);
    if (!debtor.open())
        return readFailed(debtor);
    // Returning true with kFailed closes the request; false would leave it to be asked again every
    // round.
    if (!debtor.next()) {
        out = {kFailed, QStringLiteral("Debtor account NOT FOUND on this till: ") + r.account};
        return true;
    }
    // The till asks for the period it trades in: the one that holds today.
    TillQuery period(
        QStringLiteral("SELECT AP FROM SysAP WHERE CO = ? AND FromDate <= ? AND ToDate >= ? ORDER BY AP LIMIT 1"),
        {r.co, today(), today()}, m_data);
    if (!period.open())
        return readFailed(period);
    // The balance rows are kept by period, so without one there is nothing to look up.
    if (!period.next()) {
        out = {kFailed, QStringLiteral("No accounting period holds ") + today()};
        return true;
    }
    const int ap = period.toInt(QStringLiteral("AP"));
    // Same order as the figures list: the insert below pairs buckets and figures by index.
    static const char* const buckets[] = {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"};
    const QString select =
        QStringLiteral("SELECT RecID, DCurr, D030, D060, D090, D120, D150, D180, DOver FROM DEBBalance ");
    // The figures this till holds: the account's row under the requesting branch, else under
    // the debtor's own branch.
    TillQuery own(select + QStringLiteral("WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ? ORDER BY RecID DESC"),
                  {r.co, r.branch, r.account, ap}, m_data);
    if (!own.open())
        return readFailed(own);
    // Rows are counted to the end, but the figures come from the first one read, which is the
    // highest RecID.
    int ownRows = 0;
    QVariantList figures;
    while (own.next()) {
        if (ownRows++ == 0)
            for (const char* b : buckets)
                figures << own.toDbl(QString::fromLatin1(b));
    }
    // This query names no branch: it takes the account's newest row for the period, whichever
    // branch that row is under.
    if (ownRows == 0) {
        TillQuery other(select + QStringLiteral("WHERE CO = ? AND Account = ? AND AP = ? ORDER BY RecID DESC LIMIT 1"),
                        {r.co, r.account, ap}, m_data);
        if (!other.open())
            return readFailed(other);
        if (other.next())
            for (const char* b : buckets)
                figures << other.toDbl(QString::fromLatin1(b));
    }
    // Empty figures mean that no row was found at all, which differs from a row whose figures are
    // zero; the return message tells the two apart.
    const bool held = !figures.isEmpty();
    // The till deletes the row it shows. Two rows of the same figures stand under the
    // requesting branch after an answer, so the one it deletes never takes the figures with it.
    batch.add(QStringLiteral("UPDATE DEBBalance SET DTODate = ?, DTOTime = ?, DTOUser = ?, DTOMacID = ? "
                             "WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ?"),
              {today(), nowTime(), kStandInUser, m_pcName, r.co, r.branch, r.account, ap});
    // One row under the branch gets a second beside it. With two or more the update above is
    // enough, so repeated requests don't pile up rows.
    if (ownRows < 2) {
        SqlInsert row(QStringLiteral("DEBBalance"));
        row.set(QStringLiteral("CO"), r.co)
            .set(QStringLiteral("Branch"), r.branch)
            .set(QStringLiteral("Account"), r.account)
            .set(QStringLiteral("AP"), ap);
        // The bound must match the number of buckets. With nothing held each bucket is stored as
        // 0.0, and figures isn't indexed.
        for (int i = 0; i < 8; ++i)
            row.set(QString::fromLatin1(buckets[i]), held ? figures.at(i) : QVariant(0.0));
        row.set(QStringLiteral("DTODate"), today())
            .set(QStringLiteral("DTOTime"), nowTime())
            .set(QStringLiteral("DTOUser"), kStandInUser)
            .set(QStringLiteral("DTOMacID"), m_pcName);
        batch.add(row);
    }
    out = {kDone, held ? QStringLiteral("Balance from the figures this till holds (no branch server)")
                       : QStringLiteral("No balance held on this till: answered as nil (no branch server)")};
    return true;
}

bool TillServerStandIn::answerCreditLimit(const Request& r, Answer& out)
{
    // The till reads the limit from its own debtor row; there is nothing fresher to give it.
    TillQuery q(QStringLiteral("SELECT RecID FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ? LIMIT 1"),
                {r.co, r.branch, r.account}, m_data);
    // The branch is part of this lookup, unlike the one in answerBalance, so a debtor kept under
    // another branch is answered as not found.
    if (!q.open())
        return readFailed(q);
    out = q.next() ? Answer{kDone, QStringLiteral("Credit limit as held on this till (no branch server)")}
                   : Answer{kFailed, QStringLiteral("Debtor account NOT FOUND on this till: ") + r.account};
    return true;
}

bool TillServerStandIn::answerStockBalance(const Request& r, SqlBatch& batch, Answer& out)
{
    TillQuery held(QStringLiteral("SELECT RecID FROM STKTempBal WHERE CO = ? AND Branch = ? AND StockCode = ? LIMIT 1"),
                   {r.co, r.branch, r.stockCode}, m_data);
    if (!held.open())
        return readFailed(held);
    // Just the stamp columns change here; the stock figures stay as they are.
    if (held.next()) {
        batch.add(QStringLiteral("UPDATE STKTempBal SET DTODate = ?, DTOTime = ?, DTOUser = ?, DTOMacID = ? "
                                 "WHERE CO = ? AND Branch = ? AND StockCode = ?"),
                  {today(), nowTime(), kStandInUser, m_pcName, r.co, r.branch, r.stockCode});
        out = {kDone, QStringLiteral("Stock balance from the figures this till holds (no branch server)")};
        return true;
    }
    TillQuery item(
        QStringLiteral("SELECT DispatchWH FROM STKMaster WHERE CO = ? AND StockCode = ? ORDER BY RecID LIMIT 1"),
        {r.co, r.stockCode}, m_data);
    if (!item.open())
        return readFailed(item);
    // An item is looked up only when no balance row exists, so a stock code with a held balance is
    // answered even if STKMaster lacks it.
    if (!item.next()) {
        out = {kFailed, QStringLiteral("Stock code NOT FOUND on this till: ") + r.stockCode};
        return true;
    }
    // The nil row gives the till something to read, under the item's own DispatchWH. The next
    // request for the same item finds this row and only restamps it.
    batch.add(SqlInsert(QStringLiteral("STKTempBal"))
                  .set(QStringLiteral("CO"), r.co)
                  .set(QStringLiteral("Branch"), r.branch)
                  .set(QStringLiteral("StockCode"), r.stockCode)
                  .set(QStringLiteral("WH"), item.str(QStringLiteral("DispatchWH")))
                  .set(QStringLiteral("Onhand"), 0.0)
                  .set(QStringLiteral("DTODate"), today())
                  .set(QStringLiteral("DTOTime"), nowTime())
                  .set(QStringLiteral("DTOUser"), kStandInUser)
                  .set(QStringLiteral("DTOMacID"), m_pcName));
    out = {kDone, QStringLiteral("No stock figure held on this till: answered as nil (no branch server)")};
    return true;
}

bool TillServerStandIn::answerParkFetch(const Request& r, Answer& out)
{
    // A park held by another till lives in that till's database, which the stand-in never sees.
    TillQuery q(QStringLiteral("SELECT RecID FROM POSParkHeader WHERE CO = ? AND Branch = ? AND DocNo = ? LIMIT 1"),
                {r.co, r.branch, r.docNo}, m_data);
    if (!q.open())
        return readFailed(q);
    // Nothing is written for a park; the trigger's status and message are the whole answer.
    out = q.next() ? Answer{kDone, QStringLiteral("Park Sale held on this till: ") + r.docNo}
                   : Answer{kFailed, QStringLiteral("Park Sale NOT FOUND: ") + r.docNo};
    return true;
}

bool TillServerStandIn::answerImport(const Request& r, SqlBatch& batch, Answer& out)
{
    const QStringList types = importedTypes(r.txTp);
    // One mark for each type: two types give "?, ?", one gives "?".
    const QString marks = QStringList(types.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    // Stored documents first, then orders and quotations.
    const std::pair<QString, QString> sources[] = {{QStringLiteral("DOCHeader"), QStringLiteral("DOCDetails")},
                                                   {QStringLiteral("ORDHeader"), QStringLiteral("ORDDetails")}};
    // The first table with a match wins. The batch is untouched until then, so a miss in both
    // leaves it empty for the failure update below.
    for (const auto& [header, details] : sources) {
        SqlStatement find(
            QStringLiteral(
                "SELECT RecID, Branch, TxTp FROM %1 WHERE CO = ? AND TxTp IN (%2) AND DocNo = ? ORDER BY RecID LIMIT 1")
                .arg(header, marks));
        // Bound in the order of the marks: company, then the types, then the document number.
        find.bind(r.co);
        for (const QString& t : types)
            find.bind(t);
        find.bind(r.docNo);
        TillQuery q(find, m_data);
        if (!q.open())
            return readFailed(q);
        if (!q.next())
            continue;
        // The type and branch as stored. The lookup doesn't filter on branch, so the document may
        // come from a branch other than the requesting one.
        const QString txTp = q.str(QStringLiteral("TxTp"));
        const QString fromBranch = q.str(QStringLiteral("Branch"));
        // The request row gives way to the staged document, and an earlier staging of the same
        // document goes, so its lines are never staged twice.
        batch.add(QStringLiteral("DELETE FROM ImportHeader WHERE CO = ? AND Branch = ? AND DocNo = ? AND "
                                 "((TxTp = ? AND Status = ?) OR (TxTp = ? AND Status <> ?))"),
                  {r.co, r.branch, r.docNo, r.txTp, QStringLiteral("0"), txTp, kDone});
        // This must come before the copy below, or it would delete the new lines.
        batch.add(QStringLiteral("DELETE FROM ImportDetails WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
                  {r.co, r.branch, txTp, r.docNo});
        // The copy is filed under the requesting branch, with its status set here and not taken
        // from the source row.
        batch.add(copyRows(QStringLiteral("ImportHeader"), header,
                           {{QStringLiteral("Branch"), r.branch}, {QStringLiteral("Status"), QStringLiteral("5")}},
                           QStringLiteral("RecID = ?"), {q.value(QStringLiteral("RecID"))}));
        // The lines are read under the branch they are stored in and written under the requesting
        // one. The ORDER BY rides along in the where text, so the lines go in by RecID.
        batch.add(copyRows(QStringLiteral("ImportDetails"), details, {{QStringLiteral("Branch"), r.branch}},
                           QStringLiteral("CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? ORDER BY RecID"),
                           {r.co, fromBranch, txTp, r.docNo}));
        out = {kDone, QStringLiteral("Document staged from this till's own documents: ") + txTp +
                          QStringLiteral(" - ") + r.docNo};
        return true;
    }
    // Reached when neither table holds the document: the waiting header row is marked failed in
    // the same batch as its trigger.
    batch.add(
        QStringLiteral(
            "UPDATE ImportHeader SET Status = ? WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? AND Status = ?"),
        {kFailed, r.co, r.branch, r.txTp, r.docNo, QStringLiteral("0")});
    out = {kFailed, QStringLiteral("Document NOT FOUND on this till: ") + r.txTp + QStringLiteral(" - ") + r.docNo};
    return true;
}

} // namespace till::standin
