#include "brvWQS/TillServerStandIn.h"
#include "core/Clock.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {
class StandIn : public TillDbTest {
protected:
    void queue(const QString& txTp)
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("SVRTrig")).set(QStringLiteral("Status"), QStringLiteral("0")).set(QStringLiteral("TxTp"), txTp));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
};
} // namespace

TEST_F(StandIn, HeartbeatRowIsWrittenOnceThenRefreshed)
{
    auto own = secondConnection(QStringLiteral("wqs"));
    standin::TillServerStandIn server(*own, QStringLiteral("TILL01"));
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)));
    ASSERT_TRUE(server.writeHeartbeat()) << server.lastError().toStdString();
    Clock::advance(5000);
    ASSERT_TRUE(server.writeHeartbeat()) << server.lastError().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT ServerDate || ' ' || ServerTime FROM SysControl WHERE PCName = ?"), {QStringLiteral("TILL01")}),
              QStringList{QStringLiteral("2026/12/15 09:00:05")});
}

TEST_F(StandIn, WorksWaitingRequestsAndStopsOnShutdown)
{
    auto own = secondConnection(QStringLiteral("wqs"));
    standin::TillServerStandIn server(*own, QStringLiteral("TILL01"));
    queue(QStringLiteral("POSTOP"));
    EXPECT_TRUE(server.workQueue());
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig")), QStringList{QStringLiteral("9")});
    EXPECT_EQ(column(QStringLiteral("SELECT ReturnMsg FROM SVRTrig")), QStringList{standin::kStandInNote});
    queue(QStringLiteral("WQSEND"));
    EXPECT_FALSE(server.workQueue());
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig WHERE TxTp = ?"), {QStringLiteral("WQSEND")}),
              QStringList{QStringLiteral("9")});
}
