// What one session kept prepared is prepared by the next while its log-in window waits: only
// reads and row writes of the till's own file, on the connection they were meant for.
#include "core/DataUTIL.h"
#include "core/PreparedAhead.h"
#include "core/SysFuncGlobal.h"
#include "support/TillTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace till;
using namespace till::test;

namespace {

const QString kRead = QStringLiteral("SELECT StockCode FROM STKAltBarCodes WHERE Barcode = ?");

class PreparedAhead : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        QFile::remove(sfg_KeptStatementsFile());
    }
    void read(TtData& data)
    {
        TillQuery q(kRead, {QStringLiteral("111")}, data);
        ASSERT_TRUE(q.open()) << q.error().toStdString();
    }
    static void turnEventLoop()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300)
            QCoreApplication::processEvents();
    }
    static void writeFile(const QByteArray& json)
    {
        QDir().mkpath(Glob().SqlPath);
        QFile f(sfg_KeptStatementsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
};

TEST_F(PreparedAhead, TheNextSessionPreparesWhatThisOneKept)
{
    read(db());
    sfg_RememberKeptStatements(db());
    auto next = secondConnection();
    if (!testOnPostgres()) {
        // SQLite prepares in microseconds: nothing is written down there.
        EXPECT_FALSE(QFile::exists(sfg_KeptStatementsFile()));
        return;
    }
    ASSERT_TRUE(sfg_ReadKeptStatements().contains(kRead));
    EXPECT_FALSE(next->keptStatementTexts().contains(kRead));
    sfg_PrepareAheadWhileWaiting(*next);
    turnEventLoop();
    EXPECT_TRUE(next->keptStatementTexts().contains(kRead));
    EXPECT_FALSE(sfg_StillPreparingAhead());
    // The server planned it then, before its first run.
    {
        TillQuery plans(QStringLiteral("SELECT generic_plans FROM pg_prepared_statements WHERE statement LIKE ?"),
                        {QStringLiteral("%FROM STKAltBarCodes WHERE Barcode = $1")}, *next);
        ASSERT_TRUE(plans.open()) << plans.error().toStdString();
        ASSERT_TRUE(plans.next());
        EXPECT_EQ(plans.value(0).toInt(), 1);
    }
    // The statement runs on what was prepared ahead.
    const int kept = next->preparedCount();
    read(*next);
    EXPECT_EQ(next->preparedCount(), kept);
}

TEST_F(PreparedAhead, OnlyReadsAndRowWritesOfOneStatementAreTakenFromTheFile)
{
    writeFile(R"(["SELECT 1 FROM SysTxTp WHERE TxTp = ?", "DROP TABLE SysTxTp", "SELECT 1; DELETE FROM SysTxTp",
                 "UPDATE SysTxTp SET TxTpDesc = ? WHERE TxTp = ?", 7, "VACUUM"])");
    EXPECT_EQ(sfg_ReadKeptStatements(),
              (QStringList{QStringLiteral("SELECT 1 FROM SysTxTp WHERE TxTp = ?"),
                           QStringLiteral("UPDATE SysTxTp SET TxTpDesc = ? WHERE TxTp = ?")}));
    writeFile("not json");
    EXPECT_TRUE(sfg_ReadKeptStatements().isEmpty());
}

TEST_F(PreparedAhead, WhatWasMeantForAnEarlierConnectionIsNotPreparedOnANewOne)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "prepared ahead on PostgreSQL only";
    writeFile(R"(["SELECT StockCode FROM STKAltBarCodes WHERE Barcode = ?"])");
    auto next = secondConnection();
    sfg_PrepareAheadWhileWaiting(*next);
    // A connection made again before the event loop turns holds none of what was meant for the old one.
    next->CloseDB_TIL();
    next = secondConnection(QStringLiteral("third"));
    turnEventLoop();
    EXPECT_FALSE(next->keptStatementTexts().contains(kRead));
    QString error;
    EXPECT_TRUE(next->prepareAhead(kRead, error)) << error.toStdString();
}

} // namespace
