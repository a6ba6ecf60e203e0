// A till killed at random moments while it completes sales: after every kill the database is
// sound and every sale is stored whole or not at all, each number once.
#include "SaleTestEnv.h"
#include "support/BesideTest.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

using namespace till;
using namespace till::test;

namespace {

class KilledMidCompletion : public SaleTest {
protected:
    QStringList childArguments(quint32 seed, int count) const
    {
        const TillDbSettings& s = Glob().TillDb;
        const bool pg = testOnPostgres();
        return {pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                pg ? s.Database : Glob().AppPath + s.Database,
                pg ? s.Server : QStringLiteral("-"),
                pg ? s.Port : QStringLiteral("-"),
                pg ? s.UserName : QStringLiteral("-"),
                programFolder() + QStringLiteral("SQL"),
                QString::number(seed),
                QString::number(count)};
    }

    // Everything a completed sale stores, checked over the whole database.
    void expectEverySaleWholeOrAbsent(const QString& when)
    {
        SCOPED_TRACE(when.toStdString());
        if (!testOnPostgres()) {
            EXPECT_EQ(column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        }
        EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader GROUP BY DocNo HAVING COUNT(*) > 1")),
                  QStringList());
        // Every header with all its lines, its payments and its one request.
        EXPECT_EQ(column(QStringLiteral(
                      "SELECT h.DocNo FROM DOCHeader h WHERE h.DetailLines <> (SELECT COUNT(*) FROM DOCDetails d "
                      "WHERE d.DocNo = h.DocNo) OR h.DetailLines = 0 "
                      "OR (SELECT COUNT(*) FROM DOCPayments p WHERE p.DocNo = h.DocNo) <> 2 "
                      "OR ABS(h.TotalIncl - (SELECT SUM(p.Amount) FROM DOCPayments p WHERE p.DocNo = h.DocNo)) > 0.001 "
                      "OR (SELECT COUNT(*) FROM SVRTrig t WHERE t.DocNo = h.DocNo AND t.TxTp = 'POSCSH') <> 1")),
                  QStringList());
        // Nothing stored without its header.
        EXPECT_EQ(column(QStringLiteral(
                      "SELECT DocNo FROM DOCDetails WHERE DocNo NOT IN (SELECT DocNo FROM DOCHeader) "
                      "UNION SELECT DocNo FROM DOCPayments WHERE DocNo NOT IN (SELECT DocNo FROM DOCHeader) "
                      "UNION SELECT DocNo FROM SVRTrig WHERE DocNo NOT IN (SELECT DocNo FROM DOCHeader)")),
                  QStringList());
        // The till's totals are exactly the stored sales' tenders.
        const QSqlRecord till = row(QStringLiteral("SELECT Cash, CreditCards FROM POSTillMaster"));
        const QSqlRecord sums =
            row(QStringLiteral("SELECT COALESCE(SUM(Cash), 0) AS Cash, COALESCE(SUM(CreditCards), 0) AS Cards "
                               "FROM DOCHeader"));
        EXPECT_EQ(qRound64(dbl(till, "Cash") * 100), qRound64(dbl(sums, "Cash") * 100));
        EXPECT_EQ(qRound64(dbl(till, "CreditCards") * 100), qRound64(dbl(sums, "Cards") * 100));
    }
};

// The lines the till printed until it began its `n`-th completion (0 for the first); the
// working number of that sale is left in `working`.
bool readUntilCompleting(QProcess& child, int n, QString& working, int& done)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("done "))
                ++done;
            if (line.startsWith("completing ") && n-- == 0) {
                working = QString::fromLatin1(line.mid(11));
                return true;
            }
        }
        if (!child.waitForReadyRead(1000) && child.state() != QProcess::Running)
            return false;
    }
    return false;
}

TEST_F(KilledMidCompletion, EverySaleIsStoredWholeOrNotAtAll)
{
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const quint32 firstSeed = random.generate();
    SCOPED_TRACE("first seed " + std::to_string(firstSeed));
    int completed = 0;
    int interrupted = 0;
    const int kills = 30;
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        child.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_COMPLETION_LOOP)),
                    childArguments(firstSeed + quint32(i), 0));
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
        ASSERT_TRUE(child.readLine().startsWith("ready")) << child.readAllStandardError().toStdString();
        // Kill within a completion: a few milliseconds after one begins, so the kill lands
        // while it reads, builds, executes, commits, or just after.
        const int storedBefore = count(QStringLiteral("DOCHeader"));
        QString working;
        int done = 0;
        ASSERT_TRUE(readUntilCompleting(child, int(random.bounded(3)), working, done))
            << child.readAllStandardError().toStdString();
        const int storedAtStart = storedBefore + done;
        QThread::usleep(random.bounded(15000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the till stopped by itself: " << child.readAllStandardError().toStdString();
        done += int(child.readAll().count("done "));
        completed += done;
        expectEverySaleWholeOrAbsent(QStringLiteral("after kill %1").arg(i + 1));

        const QList<QSqlRecord> header =
            rows(QStringLiteral("SELECT DetailLines FROM TempHeader WHERE DocNo = ?"), {working});
        if (header.isEmpty()) {
            // It committed; a fast loop may have completed more sales before the kill landed,
            // and only the last of them may have gone unreported.
            const int stored = count(QStringLiteral("DOCHeader"));
            EXPECT_GE(stored, std::max(storedAtStart + 1, storedBefore + done));
            EXPECT_LE(stored, storedBefore + done + 1);
        } else {
            // It did not: nothing of it is stored and its working document is whole.
            ++interrupted;
            EXPECT_EQ(count(QStringLiteral("DOCHeader")), storedAtStart);
            EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE DocNo = ?"), {working}),
                      num(header.first(), "DetailLines"));
            EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE DocNo = ?"), {working}), 2);
        }
        if (HasFailure())
            return;
    }
    // A till started after the kills carries on selling.
    QProcess child;
    child.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_COMPLETION_LOOP)),
                childArguments(firstSeed + quint32(kills), 3));
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    completed += int(child.readAllStandardOutput().count("done "));
    expectEverySaleWholeOrAbsent(QStringLiteral("after the last run"));
    // A sale killed after its commit but before it said so is stored without being counted.
    EXPECT_GE(count(QStringLiteral("DOCHeader")), completed);
    EXPECT_LE(count(QStringLiteral("DOCHeader")), completed + kills - interrupted);
    std::printf("kills: %d, completions interrupted before their commit: %d, sales stored: %d\n", kills, interrupted,
                count(QStringLiteral("DOCHeader")));
    // Some kills must have caught a completion before its commit, or the test proved nothing.
    EXPECT_GT(interrupted, 0);
}

} // namespace
