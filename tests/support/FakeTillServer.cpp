/*
 * Plays the server's half of a conversation held through database tables: it stamps a heartbeat in
 * SysControl and moves SVRTrig rows from status "0" to a result. A test can call the single steps
 * itself, or register replies, staged rows and figures and let tick() work them. tick() beats
 * first, then answers figure requests if asked to, then staged rows, then plain replies; each step
 * looks for rows still at "0", so an earlier step takes a row away from the later ones. Writes go
 * through run(), which leaves the till's last error text as it was. The timer needs a running
 * event loop, so timed serving goes on only while the test's thread turns one.
 */
#include "support/FakeTillServer.h"

#include "core/Clock.h"
#include "core/SysFuncGlobal.h"

namespace till::test {

namespace {
// Stamped into the Process* columns of worked SVRTrig rows and the DTO* columns of the figures
// written for them.
const QString kServerUser = QStringLiteral("WQS");
const QString kServerMac = QStringLiteral("TILLSERVER");
} // namespace

// Serving does not begin here: the timer is only connected, and startServing() starts it. Whether
// the database was reached is told by isConnected().
FakeTillServer::FakeTillServer(const QString& connectionName) : m_data(std::make_unique<TtData>(connectionName))
{
    // The till's last error is the till's: the server's work must not overwrite it.
    const QString kept = Glob().LastErrorText;
    m_data->connectWith(Glob().TillDb, false);
    Glob().LastErrorText = kept;
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

FakeTillServer::~FakeTillServer() { m_timer.stop(); }

bool FakeTillServer::isConnected() const { return m_data->isConnected(); }

QString FakeTillServer::pc(const QString& pcName) const { return pcName.isEmpty() ? Glob().MachineName : pcName; }

// Glob() is shared with the till under test, so its error text is put back whatever the batch did.
// A failed write therefore shows in the return value alone.
bool FakeTillServer::run(SqlBatch& batch)
{
    const QString kept = Glob().LastErrorText;
    const bool ok = m_data->til_ExecSQL(batch, false);
    Glob().LastErrorText = kept;
    return ok;
}

// An UPDATE that matches no row changes nothing and still succeeds, so the callers that update
// SysControl make sure of the row first. A new row starts with both flags at "N"; an existing one
// is left alone.
bool FakeTillServer::ensureControlRow(const QString& pcName)
{
    TillQuery q(QStringLiteral("SELECT RecID FROM SysControl WHERE PCName = ?"), {pcName}, *m_data);
    if (!q.open())
        return false;
    if (q.next())
        return true;
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("SysControl"))
              .set(QStringLiteral("PCName"), pcName)
              .set(QStringLiteral("ParamUpdate"), QStringLiteral("N"))
              .set(QStringLiteral("PromoUpdate"), QStringLiteral("N")));
    return run(b);
}

// Date and time go into two text columns with leading zeros, so five past nine is written as
// "09:05:00".
bool FakeTillServer::beatAt(const QDateTime& at, const QString& pcName)
{
    const QString name = pc(pcName);
    if (!ensureControlRow(name))
        return false;
    SqlBatch b;
    b.add(QStringLiteral("UPDATE SysControl SET ServerDate = ?, ServerTime = ? WHERE PCName = ?"),
          {at.toString(QStringLiteral("yyyy/MM/dd")), at.toString(QStringLiteral("HH:mm:ss")), name});
    return run(b);
}

// Counts back from Clock::now(): an age of 90 at 12:00:00 writes 11:58:30. A negative age puts the
// beat in the future.
bool FakeTillServer::beat(int ageSeconds, const QString& pcName)
{
    return beatAt(Clock::now().addSecs(-ageSeconds), pcName);
}

// The flag is stored as given, without a check. The heartbeat columns of the row stay as they are.
bool FakeTillServer::setParamUpdate(const QString& flag, const QString& pcName)
{
    const QString name = pc(pcName);
    if (!ensureControlRow(name))
        return false;
    SqlBatch b;
    b.add(QStringLiteral("UPDATE SysControl SET ParamUpdate = ? WHERE PCName = ?"), {flag, name});
    return run(b);
}

bool FakeTillServer::setPromoUpdate(const QString& flag, const QString& pcName)
{
    const QString name = pc(pcName);
    if (!ensureControlRow(name))
        return false;
    SqlBatch b;
    b.add(QStringLiteral("UPDATE SysControl SET PromoUpdate = ? WHERE PCName = ?"), {flag, name});
    return run(b);
}

// Each row is set in a batch of its own. When one fails the answer is -1, though rows set before
// it keep their new status.
int FakeTillServer::answer(const QString& txTp, const QString& status, const QString& returnMsg)
{
    // The placeholder for the type exists only when a type is given, so its value is bound under
    // the same condition and after the status.
    SqlStatement select(QStringLiteral("SELECT RecID FROM SVRTrig WHERE Status = ?") +
                        (txTp.isEmpty() ? QString() : QStringLiteral(" AND TxTp = ?")));
    select.bind(QStringLiteral("0"));
    if (!txTp.isEmpty())
        select.bind(txTp);
    TillQuery q(select, *m_data);
    if (!q.open())
        return -1;
    // The ids are read to the end before the first update, because the updates change the very
    // status the query selects on.
    QList<qint64> ids;
    while (q.next())
        ids << q.toInt64(QStringLiteral("RecID"));
    for (qint64 id : ids)
        if (!setStatus(id, status, returnMsg))
            return -1;
    return int(ids.size());
}

// Goes by RecID alone, so it also changes a row that was already worked. A null message becomes an
// empty string, to store empty text and not NULL.
bool FakeTillServer::setStatus(qint64 recId, const QString& status, const QString& returnMsg)
{
    const QDateTime now = Clock::now();
    SqlBatch b;
    b.add(SqlUpdate(QStringLiteral("SVRTrig"))
              .set(QStringLiteral("Status"), status)
              .set(QStringLiteral("ProcessDate"), now.toString(QStringLiteral("yyyy/MM/dd")))
              .set(QStringLiteral("ProcessTime"), now.toString(QStringLiteral("HH:mm:ss")))
              .set(QStringLiteral("ProcessUser"), kServerUser)
              .set(QStringLiteral("ProcessMacID"), kServerMac)
              .set(QStringLiteral("ReturnMsg"), returnMsg.isNull() ? QStringLiteral("") : returnMsg)
              .where(QStringLiteral("RecID = ?"), {recId}));
    return run(b);
}

// One reply is kept for each type: a second call for the same type replaces the first. It stays in
// force for later requests too.
void FakeTillServer::reply(const QString& txTp, const QString& status, const QString& returnMsg)
{
    m_replies.insert(txTp.toUpper(), {status, returnMsg});
}

// Unlike a reply, a staged entry is used once. Two entries for the same type and document serve
// two requests, in the order they were staged.
void FakeTillServer::stage(const QString& txTp, const QString& docNo, const SqlBatch& rows, const QString& status,
                           const QString& returnMsg)
{
    m_staged.push_back({txTp.toUpper(), docNo, status, returnMsg, rows, false});
}

// The company and branch are taken from the session now, not when the request is served, so the
// session must be set up before this call.
void FakeTillServer::stageDocument(const QString& requestTxTp, const QString& docTxTp, const QString& docNo,
                                   const QString& status, const QVariantMap& header, const QList<QVariantMap>& lines)
{
    const SysGlobals& g = Glob();
    SqlBatch rows;
    // Has to stand before the insert: with status "2" the new header carries the same type and
    // number as the request row, and a later delete would remove it as well.
    rows.add(QStringLiteral("DELETE FROM ImportHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
             {g.SessionCO, g.SessionBranch, requestTxTp, docNo});
    SqlInsert h(QStringLiteral("ImportHeader"));
    // A document that was not found keeps the request's type; otherwise the header gets the
    // document's own type, which its lines share.
    h.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TxTp"), status == QLatin1String("2") ? requestTxTp : docTxTp)
        .set(QStringLiteral("DocNo"), docNo)
        .set(QStringLiteral("Status"), status);
    for (auto it = header.cbegin(); it != header.cend(); ++it)
        h.set(it.key(), it.value());
    rows.add(h);
    if (status != QLatin1String("2"))
        for (const QVariantMap& line : lines) {
            SqlInsert d(QStringLiteral("ImportDetails"));
            d.set(QStringLiteral("CO"), g.SessionCO)
                .set(QStringLiteral("Branch"), g.SessionBranch)
                .set(QStringLiteral("TxTp"), docTxTp)
                .set(QStringLiteral("DocNo"), docNo);
            for (auto it = line.cbegin(); it != line.cend(); ++it)
                d.set(it.key(), it.value());
            rows.add(d);
        }
    // The given status belongs to the ImportHeader row. The SVRTrig row is marked with stage()'s
    // default "9", even when the document's status is "2".
    stage(requestTxTp, docNo, rows);
}

// The first round runs at once, so a heartbeat is attempted before the first interval is over. A
// further call restarts the timer with the new interval.
void FakeTillServer::startServing(int intervalMs)
{
    tick();
    m_timer.start(intervalMs);
}

// Replies, staged entries and figures are kept, so startServing() can take up again where it
// stopped.
void FakeTillServer::stopServing() { m_timer.stop(); }

// Works requests in RecID order, one batch each. The count includes those marked "2"; after a
// database failure the answer is -1 and requests worked before it stay worked.
int FakeTillServer::answerRequests()
{
    TillQuery q(QStringLiteral("SELECT RecID, CO, Branch, TxTp, Account, StockCode FROM SVRTrig WHERE Status = ? "
                               "AND TxTp IN (?, ?, ?) ORDER BY RecID"),
                {QStringLiteral("0"), QStringLiteral("DEBBAL"), QStringLiteral("DEBCRL"), QStringLiteral("STKBAL")},
                *m_data);
    if (!q.open())
        return -1;
    // A copy of what the answers need, so that the query has been read to its end before the
    // writing begins.
    struct Request {
        qint64 recId;
        QString co, branch, txTp, account, stockCode;
    };
    QList<Request> requests;
    while (q.next())
        requests << Request{q.toInt64(QStringLiteral("RecID")), q.str(QStringLiteral("CO")),
                            q.str(QStringLiteral("Branch")),    q.str(QStringLiteral("TxTp")),
                            q.str(QStringLiteral("Account")),   q.str(QStringLiteral("StockCode"))};
    int worked = 0;
    for (const Request& r : requests) {
        const QDateTime now = Clock::now();
        const QString date = now.toString(QStringLiteral("yyyy/MM/dd"));
        const QString time = now.toString(QStringLiteral("HH:mm:ss"));
        // Each request starts as a success without a message; only missing figures turn it to "2".
        // The figures and the mark share this batch.
        SqlBatch b;
        QString status = QStringLiteral("9");
        QString message;
        if (r.txTp == QLatin1String("DEBBAL")) {
            if (!m_balances.contains(r.account)) {
                status = QStringLiteral("2");
                message = QStringLiteral("Debtor balance NOT FOUND");
            } else {
                const Balance& v = m_balances[r.account];
                // Delete and insert together replace the account's row for this AP value; rows of
                // other AP values stay.
                b.add(QStringLiteral("DELETE FROM DEBBalance WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ?"),
                      {r.co, r.branch, r.account, v.AP});
                b.add(SqlInsert(QStringLiteral("DEBBalance"))
                          .set(QStringLiteral("CO"), r.co)
                          .set(QStringLiteral("Branch"), r.branch)
                          .set(QStringLiteral("Account"), r.account)
                          .set(QStringLiteral("AP"), v.AP)
                          .set(QStringLiteral("DCurr"), v.DCurr)
                          .set(QStringLiteral("D030"), v.D030)
                          .set(QStringLiteral("D060"), v.D060)
                          .set(QStringLiteral("D090"), v.D090)
                          .set(QStringLiteral("D120"), v.D120)
                          .set(QStringLiteral("D150"), v.D150)
                          .set(QStringLiteral("D180"), v.D180)
                          .set(QStringLiteral("DOver"), v.DOver)
                          .set(QStringLiteral("DTODate"), date)
                          .set(QStringLiteral("DTOTime"), time)
                          .set(QStringLiteral("DTOUser"), kServerUser)
                          .set(QStringLiteral("DTOMacID"), kServerMac));
            }
        } else if (r.txTp == QLatin1String("DEBCRL")) {
            // Without a limit for the account the batch holds just the mark, so the request still
            // ends at "9" and DEBMaster is not touched.
            if (m_limits.contains(r.account)) {
                const CreditLimit& l = m_limits[r.account];
                b.add(SqlUpdate(QStringLiteral("DEBMaster"))
                          .set(QStringLiteral("CreditLimit"), l.CreditLimit)
                          .set(QStringLiteral("TempCRLimit"), l.TempCRLimit)
                          .set(QStringLiteral("TempCRLimitDate"), l.TempCRLimitDate)
                          .where(QStringLiteral("CO = ? AND Branch = ? AND Account = ?"), {r.co, r.branch, r.account}));
            }
        } else if (!m_onhand.contains(r.stockCode)) {
            // Only STKBAL can get here, as the query lets in three types and the other two are
            // handled above.
            status = QStringLiteral("2");
            message = QStringLiteral("Stock code NOT FOUND");
        } else {
            const Onhand& o = m_onhand[r.stockCode];
            // WH is not part of the condition, so the item's rows under every WH value go and the
            // single new row remains.
            b.add(QStringLiteral("DELETE FROM STKTempBal WHERE CO = ? AND Branch = ? AND StockCode = ?"),
                  {r.co, r.branch, r.stockCode});
            b.add(SqlInsert(QStringLiteral("STKTempBal"))
                      .set(QStringLiteral("CO"), r.co)
                      .set(QStringLiteral("Branch"), r.branch)
                      .set(QStringLiteral("StockCode"), r.stockCode)
                      .set(QStringLiteral("WH"), o.wh)
                      .set(QStringLiteral("Onhand"), o.onhand)
                      .set(QStringLiteral("DTODate"), date)
                      .set(QStringLiteral("DTOTime"), time)
                      .set(QStringLiteral("DTOUser"), kServerUser)
                      .set(QStringLiteral("DTOMacID"), kServerMac));
        }
        // Added last, in the same batch as the figures: a till that waits for the status to change
        // should find them in place when it does.
        b.add(SqlUpdate(QStringLiteral("SVRTrig"))
                  .set(QStringLiteral("Status"), status)
                  .set(QStringLiteral("ProcessDate"), date)
                  .set(QStringLiteral("ProcessTime"), time)
                  .set(QStringLiteral("ProcessUser"), kServerUser)
                  .set(QStringLiteral("ProcessMacID"), kServerMac)
                  .set(QStringLiteral("ReturnMsg"), message.isNull() ? QStringLiteral("") : message)
                  .where(QStringLiteral("RecID = ?"), {r.recId}));
        if (!run(b))
            return -1;
        ++worked;
    }
    return worked;
}

// One round of serving, run by the timer, serveOnce() and startServing().
void FakeTillServer::tick()
{
    beat();
    if (m_serveRequests) {
        const int n = answerRequests();
        // A failure is -1 and must not be added, or it would lower the number served.
        if (n > 0)
            m_served += n;
    }
    for (Staged& st : m_staged) {
        if (st.done)
            continue;
        TillQuery q(QStringLiteral("SELECT RecID FROM SVRTrig WHERE Status = ? AND TxTp = ? AND DocNo = ?"),
                    {QStringLiteral("0"), st.txTp, st.docNo}, *m_data);
        // No waiting row yet, or a query that failed: the entry stays open and is tried again in
        // the next round.
        if (!q.open() || !q.next())
            continue;
        const QDateTime now = Clock::now();
        // Works on a copy, so that st.rows stays without the mark. If the batch fails, the next
        // round builds it afresh with a new time and the RecID found then.
        SqlBatch b = st.rows;
        b.add(SqlUpdate(QStringLiteral("SVRTrig"))
                  .set(QStringLiteral("Status"), st.status)
                  .set(QStringLiteral("ProcessDate"), now.toString(QStringLiteral("yyyy/MM/dd")))
                  .set(QStringLiteral("ProcessTime"), now.toString(QStringLiteral("HH:mm:ss")))
                  .set(QStringLiteral("ProcessUser"), kServerUser)
                  .set(QStringLiteral("ProcessMacID"), kServerMac)
                  .set(QStringLiteral("ReturnMsg"), st.message.isNull() ? QStringLiteral("") : st.message)
                  .where(QStringLiteral("RecID = ?"), {q.toInt64(QStringLiteral("RecID"))}));
        // Only a batch that succeeded closes the entry, so its rows are not written again for a
        // later request.
        if (run(b)) {
            st.done = true;
            ++m_served;
        }
    }
    // Coming after the staged entries, a general reply for a type leaves alone the documents just
    // served from the stage. A blank type makes answer() take waiting rows of every type, and as
    // the lowest key of the map it goes before the other replies.
    for (auto it = m_replies.cbegin(); it != m_replies.cend(); ++it) {
        const int n = answer(it.key(), it->status, it->message);
        if (n > 0)
            m_served += n;
    }
}

} // namespace till::test
