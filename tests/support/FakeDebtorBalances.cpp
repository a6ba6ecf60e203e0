/*
 * Plays the server's side of balance requests in the fake server's database. answerWaiting reads
 * the DEBBAL requests with status 0 in RecID order, and for each has writeRow insert a balance row
 * before its status is set to 9. The first failure ends the run with -1, and the requests after it
 * are not answered.
 */
#include "support/FakeDebtorBalances.h"

#include "core/Clock.h"
#include "core/SysFuncGlobal.h"

namespace till::test {

namespace {
// The order must match the indexes of Buckets, as writeRow pairs the two by position: DCurr takes
// buckets[0], DOver buckets[7].
const char* const kBuckets[] = {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"};
}

bool FakeDebtorBalances::writeRow(const QString& account, const Buckets& buckets, const QString& date, const QString& time)
{
    SqlInsert row(QStringLiteral("DEBBalance"));
    row.set(QStringLiteral("CO"), Glob().SessionCO)
        .set(QStringLiteral("Branch"), branch.isEmpty() ? Glob().DebtorBranch : branch)
        .set(QStringLiteral("Account"), account)
        .set(QStringLiteral("AP"), period ? period : Glob().SessionPeriod)
        .set(QStringLiteral("DTODate"), date)
        .set(QStringLiteral("DTOTime"), time)
        .set(QStringLiteral("DTOUser"), QStringLiteral("WQS"))
        .set(QStringLiteral("DTOMacID"), QStringLiteral("BRANCHSRV"));
    for (int i = 0; i < 8; ++i)
        row.set(QString::fromLatin1(kBuckets[i]), buckets[size_t(i)]);
    SqlBatch b;
    b.add(row);
    return m_server.data().til_ExecSQL(b, false);
}

int FakeDebtorBalances::answerWaiting()
{
    TillQuery q(QStringLiteral("SELECT RecID, Account FROM SVRTrig WHERE Status = ? AND TxTp = ? ORDER BY RecID"),
                {QStringLiteral("0"), QStringLiteral("DEBBAL")}, m_server.data());
    if (!q.open())
        return -1;
    // All requests are gathered before the first is answered, because answering changes the Status
    // the query selects by, on the same connection.
    QList<std::pair<qint64, QString>> waiting;
    while (q.next())
        waiting.push_back({q.toInt64(QStringLiteral("RecID")), q.str(QStringLiteral("Account")).trimmed()});
    const QDateTime now = Clock::now();
    const QString date = now.toString(QStringLiteral("yyyy/MM/dd")), time = now.toString(QStringLiteral("hh:mm:ss"));
    for (const auto& [recId, account] : waiting) {
        // An account without set figures still gets a row, with 0 in all eight buckets.
        if (!writeRow(account, m_figures.value(account, Buckets{}), date, time))
            return -1;
        if (!m_server.setStatus(recId, QStringLiteral("9"), QStringLiteral("Balance written")))
            return -1;
    }
    return int(waiting.size());
}

} // namespace till::test
