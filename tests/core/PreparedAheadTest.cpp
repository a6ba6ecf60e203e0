// What one session kept prepared is prepared by the next while its log-in window waits: only
// reads and row writes of the till's own file, on the connection they were meant for.
#include "core/DataUTIL.h"
#include "core/PreparedAhead.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/CashupRunningTotals.h"
#include "support/TillTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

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

// The stored documents' triggers are fired once while the log-in waits, so the first sale does
// not pay their compiling and planning: nothing of it is kept, and no till waits for it.
TEST_F(PreparedAhead, TheDocumentTriggersFireWhileTheLogInWaitsAndLeaveNothing)
{
    if (!testOnPostgres()) {
        EXPECT_FALSE(sfg_FireDocumentTriggersOnce(db())); // SQLite compiles its triggers with each statement
        return;
    }
    // A stored sale of this till, with its running totals.
    SqlBatch sale;
    sale.add(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, CashUpNumber, "
                            "TotalIncl, Cash) VALUES ('01', '001', '001', '01', 'POSCSH', '011001', 3, 25.5, 25.5)"),
             {});
    sale.add(QStringLiteral("INSERT INTO DOCDetails (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, LineNo, "
                            "LineTotalIncl) VALUES ('01', '001', '001', '01', 'POSCSH', '011001', 10, 25.5)"),
             {});
    ASSERT_TRUE(db().til_ExecSQL(sale, false)) << Glob().LastErrorText.toStdString();
    const QString everything = QStringLiteral(
        "SELECT (SELECT string_agg(CO || '/' || Branch || '/' || DocNo, ',') FROM DOCHeader) || ';' || "
        "(SELECT string_agg(DocNo || '/' || LineNo, ',') FROM DOCDetails) || ';' || "
        "(SELECT string_agg(concat_ws('/', CO, SourceBranch, TillNo, CashUpNumber, TxTp, Docs, TotalIncl, Cash, Ops, "
        "SumAbs), ',') FROM POSCashupTotals)");
    const QString headerIds =
        QStringLiteral("SELECT last_value FROM pg_sequences WHERE sequencename = "
                       "(SELECT split_part(pg_get_serial_sequence('docheader', 'recid'), '.', 2))");
    const QStringList before = column(everything);
    const QStringList idsBefore = column(headerIds);

    auto next = secondConnection();
    writeFile(R"(["SELECT StockCode FROM STKAltBarCodes WHERE Barcode = ?"])");
    sfg_PrepareAheadWhileWaiting(*next);
    turnEventLoop();
    ASSERT_FALSE(sfg_StillPreparingAhead());
    // Fired: the header's insert spent one internal RecID, which a rollback does not give back.
    EXPECT_EQ(column(headerIds).value(0).toLongLong(), idsBefore.value(0).toLongLong() + 1);
    // Nothing is left open on that connection: its next unit of work commits only its own row.
    SqlBatch after;
    after.add(QStringLiteral("INSERT INTO SVRTrig (Status, CO, Branch, TxTp, DocNo) VALUES ('0', '01', '001', 'T', "
                             "'1')"),
              {});
    ASSERT_TRUE(next->til_ExecSQL(after, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(everything), before);

    // Two tills firing at once do not meet on one key: neither waits for the other.
    QSqlDatabase first = db().database();
    ASSERT_TRUE(first.transaction());
    for (const QString& sql : sfg_CashupTriggersFirstFiring()) {
        QSqlQuery q(first);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    {
        QSqlQuery limit(next->database());
        ASSERT_TRUE(limit.exec(QStringLiteral("SET lock_timeout = '5s'")));
    }
    EXPECT_TRUE(sfg_FireDocumentTriggersOnce(*next));
    first.rollback();
    EXPECT_EQ(column(everything), before);
}

} // namespace
