// Reads held together on SQLite share one read transaction, never for long and never across a
// write: the file is read as it was a moment ago at most.
#include "core/DataUTIL.h"
#include "core/StatementTap.h"
#include "core/UnsyncedCommits.h"
#include "support/FailingDiskVfs.h"
#include "support/TillTestEnv.h"

#include <QScopeGuard>
#include <QThread>

#include <sqlite3.h>

using namespace till;
using namespace till::test;

namespace {

class ReadsTogether : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        if (testOnPostgres())
            GTEST_SKIP() << "a PostgreSQL read takes no lock of the till's own";
        ASSERT_TRUE(disk.registered());
        other = secondConnection();
        ASSERT_TRUE(other);
    }
    void TearDown() override
    {
        other.reset();
        TillDbTest::TearDown();
    }
    static void add(TtData& data, const QString& kind)
    {
        SqlBatch batch;
        batch.add(QStringLiteral("INSERT INTO SVRTrig (Status, CO, Branch, TxTp, DocNo) VALUES (?, ?, ?, ?, ?)"),
                  {QStringLiteral("0"), QStringLiteral("01"), QStringLiteral("001"), kind, QStringLiteral("1")});
        ASSERT_TRUE(data.til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }
    int requests(const QString& kind)
    {
        const QStringList n = column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {kind});
        return n.isEmpty() ? -1 : n.first().toInt();
    }
    // Whether another process could empty the WAL now: not while a read transaction stands.
    bool walCanBeEmptied()
    {
        sqlite3* bare = nullptr;
        int busy = -1;
        const QByteArray file = (Glob().AppPath + Glob().TillDb.Database).toUtf8();
        if (sqlite3_open_v2(file.constData(), &bare, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(bare, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                busy = sqlite3_column_int(stmt, 0);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(bare);
        return busy == 0;
    }
    FailingDiskVfs disk; // made before the fixture connects: it counts the connection's locks
    std::unique_ptr<TtData> other;
};

TEST_F(ReadsTogether, TakeTheReadLockOnceWhereEachReadAloneTakesItOwn)
{
    int before = disk.sharedLocks();
    for (int i = 0; i < 5; ++i)
        requests(QStringLiteral("NONE"));
    EXPECT_GE(disk.sharedLocks() - before, 5);
    add(*other, QStringLiteral("SEED")); // frames in the WAL for the reads to hold
    {
        const TReadsTogether reads(db());
        before = disk.sharedLocks();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(requests(QStringLiteral("NONE")), 0);
        // The first read alone, the other four in one transaction.
        EXPECT_EQ(disk.sharedLocks() - before, 2);
        EXPECT_FALSE(walCanBeEmptied()) << "the reads hold one transaction";
    }
    EXPECT_TRUE(walCanBeEmptied()) << "the last holder ends it";
}

TEST_F(ReadsTogether, SpendNoBeginAndEndOnALoneRead)
{
    QStringList ran;
    sfg_SetStatementTap(db(), [&ran](const SqlStatement& s) { ran << s.sql(); });
    const auto untap = qScopeGuard([this] { sfg_SetStatementTap(db(), {}); });
    {
        const TReadsTogether reads(db());
        EXPECT_EQ(requests(QStringLiteral("NONE")), 0);
        // After a unit of work the stretch starts again: one read, alone.
        add(db(), QStringLiteral("MINE"));
        ran.clear();
        EXPECT_EQ(requests(QStringLiteral("MINE")), 1);
        EXPECT_EQ(ran.size(), 1) << ran.join(QLatin1String("; ")).toStdString();
        // A second read shares one transaction with the reads after it.
        EXPECT_EQ(requests(QStringLiteral("MINE")), 1);
        EXPECT_EQ(requests(QStringLiteral("MINE")), 1);
    }
    EXPECT_EQ(ran.count(QStringLiteral("BEGIN")), 1) << ran.join(QLatin1String("; ")).toStdString();
    EXPECT_EQ(ran.count(QStringLiteral("END")), 1);
    EXPECT_EQ(ran.size(), 5);
}

TEST_F(ReadsTogether, SeeTheConnectionsOwnWritesAndAnotherTillsAfterAWriteOrAMoment)
{
    const TReadsTogether reads(db());
    EXPECT_EQ(requests(QStringLiteral("MINE")), 0);
    add(*other, QStringLiteral("THEIRS"));
    // A unit of work of this connection ends the shared reads: it sees both.
    add(db(), QStringLiteral("MINE"));
    EXPECT_EQ(requests(QStringLiteral("MINE")), 1);
    EXPECT_EQ(requests(QStringLiteral("THEIRS")), 1);
    // Another till's write is seen once the shared transaction is a moment old (a dialog).
    add(*other, QStringLiteral("THEIRS"));
    QThread::msleep(60);
    EXPECT_EQ(requests(QStringLiteral("THEIRS")), 2);
}

TEST_F(ReadsTogether, LetAStatementThatIsNoReadRunOutsideThem)
{
    const TReadsTogether reads(db());
    EXPECT_EQ(requests(QStringLiteral("NONE")), 0);
    // SQLite refuses a change of the sync level inside a transaction.
    {
        TUnsyncedCommits unsynced(db());
        add(db(), QStringLiteral("LAZY"));
    }
    EXPECT_EQ(column(QStringLiteral("PRAGMA synchronous")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(requests(QStringLiteral("LAZY")), 1);
    // A write outside a unit of work is not held back by the shared reads either.
    QString error;
    ASSERT_TRUE(db().runStatement(
        SqlStatement(QStringLiteral("DELETE FROM SVRTrig WHERE TxTp = ?"), {QStringLiteral("LAZY")}), nullptr, error))
        << error.toStdString();
    EXPECT_TRUE(walCanBeEmptied());
    EXPECT_EQ(requests(QStringLiteral("LAZY")), 0);
}

} // namespace
