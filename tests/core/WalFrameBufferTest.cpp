// The till's SQLite connections gather a transaction's WAL frames and write them at the commit's
// sync: one write a commit, and nothing another connection is told of is missing from the file.
#include "core/DataUTIL.h"
#include "core/UnsyncedCommits.h"
#include "support/FailingDiskVfs.h"
#include "support/TillTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

using namespace till;
using namespace till::test;

namespace {

class WalFrames : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        if (testOnPostgres())
            GTEST_SKIP() << "the WAL is SQLite's";
        ASSERT_TRUE(disk.registered());
        // An empty WAL, so its size tells the frames a commit wrote.
        column(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        ASSERT_EQ(QFileInfo(walFile()).size(), 0);
    }
    QString databaseFile() const { return Glob().AppPath + Glob().TillDb.Database; }
    QString walFile() const { return databaseFile() + QStringLiteral("-wal"); }
    // Rows of one kind, as another process reading the file sees them.
    std::string seenByAnotherConnection(const QString& sql)
    {
        sqlite3* other = nullptr;
        QString out;
        if (sqlite3_open_v2(databaseFile().toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(other, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            else
                out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(other));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(other);
        return out.toStdString();
    }
    static SqlBatch requests(const QString& kind, int count)
    {
        SqlBatch batch;
        for (int i = 0; i < count; ++i)
            batch.add(QStringLiteral("INSERT INTO SVRTrig (Status, CO, Branch, TxTp, DocNo, Description1) VALUES (?, ?, ?, ?, ?, ?)"),
                      {QStringLiteral("0"), QStringLiteral("01"), QStringLiteral("001"), kind, QString::number(i),
                       QStringLiteral("request %1 of the frames test").arg(i)});
        return batch;
    }
    // Made before the fixture connects, so the connection's files are counted beneath the till's VFS.
    FailingDiskVfs disk;
};

TEST_F(WalFrames, ACommitOfManyPagesIsOneWriteAndIsInTheFileWhenItReturns)
{
    // A fresh WAL's header is written and synced on its own first.
    SqlBatch first = requests(QStringLiteral("WALHDR"), 1);
    ASSERT_TRUE(db().til_ExecSQL(first, false)) << Glob().LastErrorText.toStdString();
    const qint64 walBefore = QFileInfo(walFile()).size();
    SqlBatch batch = requests(QStringLiteral("WALONE"), 300);
    const int before = disk.walWrites();
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(disk.walWrites() - before, 1);
    constexpr qint64 kFrame = 24 + 4096;
    EXPECT_GE((QFileInfo(walFile()).size() - walBefore) / kFrame, 8) << "the batch was meant to touch many pages";
    // Another connection is told of the commit by the WAL's index: its frames are in the file.
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALONE'")), "300");
}

TEST_F(WalFrames, ATransactionLargerThanWhatIsGatheredAndReadBackBeforeItsCommitIsWhole)
{
    // A small page cache spills pages to the WAL within the transaction; the update reads them back.
    column(QStringLiteral("PRAGMA cache_size = 20"));
    SqlBatch batch = requests(QStringLiteral("WALBIG"), 12000);
    batch.add(QStringLiteral("UPDATE SVRTrig SET Text1 = Description1 WHERE TxTp = ?"), {QStringLiteral("WALBIG")});
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_GT(QFileInfo(walFile()).size(), qint64(1) << 20);
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALBIG' AND Text1 = Description1")),
              "12000");
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("PRAGMA integrity_check")), "ok");
    // And after the checkpoint moves the frames into the database file.
    column(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALBIG'")), "12000");
}

TEST_F(WalFrames, ACommitWithoutItsSyncIsInTheFileWhenItReturnsAndTheWaitingOnGathersAgain)
{
    {
        // The commit a durable one follows: SQLite does not sync its WAL for it.
        TUnsyncedCommits unsynced(db());
        SqlBatch batch = requests(QStringLiteral("WALLAZY"), 300);
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
        EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALLAZY'")),
                  "300");
        EXPECT_EQ(seenByAnotherConnection(QStringLiteral("PRAGMA integrity_check")), "ok");
    }
    SqlBatch batch = requests(QStringLiteral("WALSURE"), 300);
    const int before = disk.walWrites();
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(disk.walWrites() - before, 1);
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALSURE'")), "300");
}

TEST_F(WalFrames, AFailedWriteAtTheCommitStoresNothingAndTheNextCommitStoresWhole)
{
    disk.failNext(FailingDiskVfs::Fault::WalWrite);
    SqlBatch failing = requests(QStringLiteral("WALBAD"), 50);
    EXPECT_FALSE(db().til_ExecSQL(failing, false));
    EXPECT_EQ(disk.failures(), 1);
    SqlBatch next = requests(QStringLiteral("WALOK"), 50);
    EXPECT_TRUE(db().til_ExecSQL(next, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALBAD'")), "0");
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALOK'")), "50");
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("PRAGMA integrity_check")), "ok");
}

TEST_F(WalFrames, AFileWhosePathHoldsWhatAUriMeansOpensAsItself)
{
    // The file is opened as a URI: a space, "#", "?" and "%" in its path are the path's own.
    const QString folder = Glob().AppPath + QStringLiteral("odd #1? 100% name/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("till copy.db");
    column(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    ASSERT_TRUE(QFile::copy(databaseFile(), file));
    TillDbSettings settings = Glob().TillDb;
    settings.Database = file;
    TtData copy(QStringLiteral("odd path"));
    ASSERT_TRUE(copy.connectWith(settings, false)) << Glob().LastErrorText.toStdString();
    SqlBatch batch = requests(QStringLiteral("WALODD"), 20);
    ASSERT_TRUE(copy.til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal")));
    copy.CloseDB_TIL();
    EXPECT_EQ(seenByAnotherConnection(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALODD'")), "0")
        << "the till's own file is untouched";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'WALODD'", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 20);
    sqlite3_finalize(stmt);
    sqlite3_close(other);
}

} // namespace
