#include "core/SvrTrig.h"

#include "core/Clock.h"
#include "support/FakeTillServer.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {
class TriggerTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        Glob().SessionCO = QStringLiteral("01");
        Glob().SessionBranch = QStringLiteral("001");
        Glob().SessionTillNo = QStringLiteral("03");
        Glob().SessionUserCode = QStringLiteral("CASHIER1");
        Glob().MachineName = QStringLiteral("TILL03PC");
        Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(14, 5, 9)));
    }
    // Queues one request of the type and commits it.
    void queue(const QString& txTp)
    {
        svt_Clear();
        TriggerRequest().TxTp = txTp;
        SqlBatch b;
        ASSERT_TRUE(svt_Build(b));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
};
} // namespace

TEST_F(TriggerTest, ClearBlanksEveryFieldButTheSessionTill)
{
    TriggerRequest().Account = QStringLiteral("X");
    TriggerRequest().ErrorMessage = QStringLiteral("old");
    TriggerRequest().SQL = SqlStatement(QStringLiteral("SELECT 1"));
    svt_Clear();
    const TTriggerRequest& r = TriggerRequest();
    EXPECT_EQ(r.TillNo, QStringLiteral("03"));
    for (const QString* f : {&r.CO, &r.Branch, &r.TxTp, &r.StockCode, &r.LinkCode, &r.Description1, &r.PriceCode,
                             &r.Account, &r.SubAccount, &r.DocNo, &r.Text1, &r.Text2, &r.Text3, &r.ErrorMessage})
        EXPECT_TRUE(f->isEmpty());
    EXPECT_TRUE(r.SQL.sql().isEmpty());
}

TEST_F(TriggerTest, RowCarriesEveryFieldVerbatimWithSessionDefaultsAndEmptyProcessColumns)
{
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.CO = QStringLiteral("  ");
    r.TxTp = QStringLiteral("DEBPMT");
    r.StockCode = QStringLiteral("2024/06/01");
    r.LinkCode = QStringLiteral("17");
    r.Description1 = QStringLiteral("Debtor Payment : O'Brien's Hardware");
    r.PriceCode = QStringLiteral("P1");
    r.Account = QStringLiteral("OBR001");
    r.SubAccount = QStringLiteral("SUB");
    r.DocNo = QStringLiteral("031523");
    r.Text1 = QStringLiteral("t1");
    r.Text2 = QStringLiteral("'); DELETE FROM SVRTrig; --");
    r.Text3 = QStringLiteral("Total: 12.50");
    SqlBatch b;
    ASSERT_TRUE(svt_Build(b));
    ASSERT_EQ(b.size(), 1);
    // The text the log shows doubles the quote; the value itself is bound.
    EXPECT_TRUE(b.displayText().contains(QStringLiteral("'Debtor Payment : O''Brien''s Hardware'")));
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();

    TillQuery q(QStringLiteral("SELECT * FROM SVRTrig"), {});
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    const QList<std::pair<const char*, const char*>> expected = {
        {"Status", "0"},
        {"CO", "01"},
        {"Branch", "001"},
        {"TxTp", "DEBPMT"},
        {"StockCode", "2024/06/01"},
        {"LinkCode", "17"},
        {"Description1", "Debtor Payment : O'Brien's Hardware"},
        {"PriceCode", "P1"},
        {"Account", "OBR001"},
        {"SubAccount", "SUB"},
        {"DocNo", "031523"},
        {"TillNo", "03"},
        {"Text1", "t1"},
        {"Text2", "'); DELETE FROM SVRTrig; --"},
        {"Text3", "Total: 12.50"},
        {"CreateDate", "2024/06/01"},
        {"CreateTime", "14:05:09"},
        {"CreateUser", "CASHIER1"},
        {"CreateMacID", "TILL03PC"}};
    for (const auto& [col, value] : expected)
        EXPECT_EQ(q.str(QLatin1String(col)).toStdString(), value) << col;
    for (const char* col : {"ProcessDate", "ProcessTime", "ProcessUser", "ProcessMacID", "ReturnMsg"}) {
        EXPECT_FALSE(q.isNull(QLatin1String(col))) << col << " is NULL";
        EXPECT_EQ(q.str(QLatin1String(col)), QString()) << col;
    }
}

TEST_F(TriggerTest, EmptyFieldsAreWrittenAsEmptyTextNotNull)
{
    queue(QStringLiteral("WQSEND"));
    TillQuery q(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE StockCode IS NULL OR LinkCode IS NULL OR "
                               "Description1 IS NULL OR Text3 IS NULL OR ReturnMsg IS NULL"),
                {});
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST_F(TriggerTest, BlankTypeIsRefusedAndNothingIsQueued)
{
    svt_Clear();
    TriggerRequest().TxTp = QStringLiteral("   ");
    TriggerRequest().SQL = SqlStatement(QStringLiteral("kept"));
    SqlBatch b;
    EXPECT_FALSE(svt_Build(b));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(TriggerRequest().ErrorMessage, QStringLiteral("Transaction Type is Blank"));
    EXPECT_EQ(TriggerRequest().SQL.sql(), QStringLiteral("kept"));
}

TEST_F(TriggerTest, TriggerCommitsOrRollsBackWithTheCallersUnitOfWork)
{
    SqlBatch work;
    work.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("03")));
    svt_Clear();
    TriggerRequest().TxTp = QStringLiteral("POSPUP");
    ASSERT_TRUE(svt_Build(work));
    work.add(SqlStatement(QStringLiteral("INSERT INTO NoSuchTable (X) VALUES (1)")));
    EXPECT_FALSE(db().til_ExecSQL(work, false));
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);

    SqlBatch good;
    good.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("03")));
    ASSERT_TRUE(svt_Build(good));
    ASSERT_TRUE(db().til_ExecSQL(good, false));
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 1);
}

struct PendingCase {
    const char* name;
    QStringList statuses; // the server's answers to three queued requests, "" left waiting
    bool pending;
};

class PendingByStatus : public TriggerTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingByStatus, OnlyAWaitingRowOfTheTypeCounts)
{
    FakeTillServer server;
    ASSERT_TRUE(server.isConnected());
    queue(QStringLiteral("DEBBAL")); // another type, always left waiting
    const QStringList& statuses = GetParam().statuses;
    for (const QString& st : statuses) {
        queue(QStringLiteral("STKBAL"));
        if (!st.isEmpty()) {
            ASSERT_EQ(server.answer(QStringLiteral("STKBAL"), st, QStringLiteral("done")), 1);
        }
    }
    bool pending = true;
    ASSERT_TRUE(svt_IsPending(QStringLiteral("STKBAL"), pending)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(pending, GetParam().pending);
}

INSTANTIATE_TEST_SUITE_P(Statuses, PendingByStatus,
                         ::testing::Values(PendingCase{"none", {}, false}, PendingCase{"waiting", {""}, true},
                                           PendingCase{"done", {"9"}, false},
                                           PendingCase{"failed", {"2", "5", "8"}, false},
                                           PendingCase{"stopped", {"X"}, false},
                                           PendingCase{"doneThenWaiting", {"9", ""}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerTest, PendingCheckReportsAReadFailure)
{
    db().CloseDB_TIL();
    bool pending = true;
    EXPECT_FALSE(svt_IsPending(QStringLiteral("STKBAL"), pending));
    EXPECT_FALSE(pending);
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysSvrTrig.svt_IsPending] SQL Error reading object \"SvrTrig\". Reason: ")))
        << Glob().LastErrorText.toStdString();
}

TEST_F(TriggerTest, FakeServerAnswersWaitingRowsWhileTheEventLoopRuns)
{
    FakeTillServer server;
    server.reply(QStringLiteral("STKBAL"), QStringLiteral("9"), QStringLiteral("Balances loaded"));
    queue(QStringLiteral("STKBAL"));
    server.startServing(10);
    bool pending = true;
    for (int i = 0; i < 200 && pending; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(svt_IsPending(QStringLiteral("STKBAL"), pending));
    }
    EXPECT_FALSE(pending);
    EXPECT_EQ(column(QStringLiteral("SELECT ReturnMsg FROM SVRTrig")), QStringList{QStringLiteral("Balances loaded")});
}
