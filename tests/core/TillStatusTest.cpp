/*
 * Runs the till's su_ functions for till and cash-up status, totals, pick-up counts, the monitor
 * row and the server check against a test database, then reads back the rows and session values
 * they leave. The fixture fills the shared Glob() session and fixes the clock, because these
 * functions take the till, branch, machine and time from there and not from arguments. A test puts
 * its rows in with addTill, queue or FakeTillServer, calls one function and looks at the result
 * through column, count or TillQuery. Where a function has an out parameter, the returned bool
 * tells whether the database work succeeded and the parameter holds the answer, so the two are
 * checked apart.
 */
#include "core/TillStatus.h"

#include "core/Clock.h"
#include "core/StatementTap.h"
#include "core/SvrTrig.h"
#include "support/FakeTillServer.h"
#include "support/TillTestEnv.h"

#include <QScopeGuard>

using namespace till;
using namespace till::test;

namespace {
// The moment the tests run at. Opening days are counted back from it, and the audit test expects
// exactly these values as "2024/06/01" and "14:00:00".
const QDateTime kNow(QDate(2024, 6, 1), QTime(14, 0, 0));

// Holds a session for till 03 of branch 001 and the helpers that write and read its rows. Glob()
// is shared state, so a test that needs another value sets it after SetUp has run.
class TillStatusTest : public TillDbTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first so that nothing it puts in the session can replace the values
        // given here.
        TillDbTest::SetUp();
        Glob().SessionCO = QStringLiteral("01");
        Glob().SessionBranch = QStringLiteral("001");
        Glob().SessionTillNo = QStringLiteral("03");
        Glob().SessionUserCode = QStringLiteral("CASHIER1");
        Glob().MachineName = QStringLiteral("TILL03PC");
        Clock::setFixed(kNow);
    }
    // Inserts one POSTillMaster row of company 01. The amounts carry more than two decimals so
    // that rounding shows: 100.004999 becomes 100.00, 10.126 becomes 10.13 and 2.0049 becomes
    // 2.00. VoidCount starts at 4, so one added void reads 5. A failed ASSERT here leaves this
    // helper but not the calling test, which goes on without the row.
    void addTill(const QString& till, const QString& status, const QString& dateOpen, int cashupNo = 7,
                 const QString& branch = QStringLiteral("001"))
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("POSTillMaster"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), branch)
                  .set(QStringLiteral("TillNo"), till)
                  .set(QStringLiteral("Status"), status)
                  .set(QStringLiteral("DateOpen"), dateOpen)
                  .set(QStringLiteral("CashupNo"), cashupNo)
                  .set(QStringLiteral("Cash"), 100.004999)
                  .set(QStringLiteral("Wallets"), 10.126)
                  .set(QStringLiteral("Tender4Count"), 2.0049)
                  .set(QStringLiteral("VoidCount"), 4));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Queues one request through svt_Build, the same statements the till uses. The request is
    // filled in a shared object, so svt_Clear has to come before the fields are set or values of
    // the previous call could go along. With no branch given, the request counts for the session's
    // branch, as the test of the waiting counts shows.
    void queue(const QString& txTp, const QString& branch = QString())
    {
        svt_Clear();
        TriggerRequest().TxTp = txTp;
        TriggerRequest().Branch = branch;
        SqlBatch b;
        ASSERT_TRUE(svt_Build(b));
        ASSERT_TRUE(db().til_ExecSQL(b, false));
    }
    // The name is pasted into the SQL text, so it must be a column of POSTillMaster written in the
    // test itself. When there is no such row the result is an empty string and not a failure.
    QString till03(const QString& col)
    {
        const QStringList v = column(QStringLiteral("SELECT ") + col +
                                     QStringLiteral(" FROM POSTillMaster WHERE Branch = '001' AND TillNo = '03'"));
        return v.value(0);
    }
};

// One row of the status table. openedDaysAgo is taken off the fixed date, so 1 stores DateOpen as
// 2024/05/31.
struct StatusCase {
    const char* name;
    const char* status;
    int openedDaysAgo;
    const char* expected;
};
class TillStatusRead : public TillStatusTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(TillStatusRead, StatusAndOpeningDayDecideTheStartUpRoad)
{
    // The date is stored as text in yyyy/MM/dd, the same form the other tests write by hand.
    addTill(QStringLiteral("03"), QLatin1String(GetParam().status),
            kNow.date().addDays(-GetParam().openedDaysAgo).toString(QStringLiteral("yyyy/MM/dd")));
    addTill(QStringLiteral("04"), QStringLiteral("C"), QString()); // another till of the branch
    QString result;
    ASSERT_TRUE(su_Check_Till_Status(result)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(result.toStdString(), GetParam().expected);
}

// The opening day matters for an open till: "O" from today gives OK and "O" from yesterday gives
// NOT CLOSED. A locked till, "X", gives OK even when it was opened three days ago.
INSTANTIATE_TEST_SUITE_P(Statuses, TillStatusRead,
                         ::testing::Values(StatusCase{"openToday", "O", 0, "OK"},
                                           StatusCase{"openSinceYesterday", "O", 1, "NOT CLOSED"},
                                           StatusCase{"closed", "C", 0, "CLOSED"}, StatusCase{"locked", "X", 3, "OK"}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_F(TillStatusTest, MissingTillRowIsAnError)
{
    // The till number is right but the branch is 002, so the row must not be taken for the
    // session's till.
    addTill(QStringLiteral("03"), QStringLiteral("O"), QStringLiteral("2024/06/01"), 7, QStringLiteral("002"));
    QString result;
    // A missing row is an answer and not a failed read: the function returns true, and the error
    // shows in the result and in LastErrorText.
    ASSERT_TRUE(su_Check_Till_Status(result));
    EXPECT_EQ(result, QStringLiteral("ERROR"));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("No TILL Record Found: 03"));
}

TEST_F(TillStatusTest, StatusReadFailureNamesTheTable)
{
    // Closing the connection makes the next read fail. Only the start of the error text is
    // compared, since what follows "Reason: " comes from the database layer.
    db().CloseDB_TIL();
    QString result;
    EXPECT_FALSE(su_Check_Till_Status(result));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysTillUtils.su_Check_Till_Status] SQL Error reading object \"POSTillMaster\". Reason: ")));
}

TEST_F(TillStatusTest, SetStatusChangesOnlyThatTillAndTheSessionCopy)
{
    addTill(QStringLiteral("03"), QStringLiteral("O"), QStringLiteral("2024/06/01"));
    // A second open till of the same branch, which shows whether the update is limited by till
    // number.
    addTill(QStringLiteral("04"), QStringLiteral("O"), QStringLiteral("2024/06/01"));
    ASSERT_TRUE(su_Set_TillStatus(QStringLiteral("03"), QStringLiteral("X")));
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("X"));
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSTillMaster ORDER BY TillNo")),
              (QStringList{QStringLiteral("X"), QStringLiteral("O")}));

    // With the connection closed the write of "O" fails, and the session must still say "X". The
    // session copy may therefore change only after the row has been written, or the two would
    // disagree.
    db().CloseDB_TIL();
    EXPECT_FALSE(su_Set_TillStatus(QStringLiteral("03"), QStringLiteral("O")));
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("X"));
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr); // the executor's dialog
}

TEST_F(TillStatusTest, CashupStatusIsOpenOnlyForTheOpenCashup)
{
    addTill(QStringLiteral("03"), QStringLiteral("O"), QStringLiteral("2024/06/01"), 7);
    QString result;
    ASSERT_TRUE(su_Check_Cashup_Status(7, result));
    EXPECT_EQ(result, QStringLiteral("O"));
    // The row holds cash-up 7, so number 6 reads as closed although the till itself is open.
    ASSERT_TRUE(su_Check_Cashup_Status(6, result));
    EXPECT_EQ(result, QStringLiteral("C"));
    // An empty till number stands for the session's till: after this call cash-up 7 of till 03
    // reads as closed, though its number still matches.
    ASSERT_TRUE(su_Set_TillStatus(QString(), QStringLiteral("C")));
    ASSERT_TRUE(su_Check_Cashup_Status(7, result));
    EXPECT_EQ(result, QStringLiteral("C"));
}

TEST_F(TillStatusTest, AuditRowIsStampedWithTheSessionAndMachine)
{
    // The call hands over the till, function code, details and key; company, branch, user, machine
    // and time have to come from the session and the clock. The apostrophe in the key would end a
    // quoted SQL literal, so reading back K'123 unchanged shows that the value is stored whole.
    ASSERT_TRUE(su_Write_TillAudit(QStringLiteral("03"), QStringLiteral("X"), QStringLiteral("Lock the Till"),
                                   QStringLiteral("K'123")));
    TillQuery q(QStringLiteral("SELECT * FROM POSTillAudit"), {});
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("CO")), QStringLiteral("01"));
    EXPECT_EQ(q.str(QStringLiteral("Branch")), QStringLiteral("001"));
    EXPECT_EQ(q.str(QStringLiteral("TillNo")), QStringLiteral("03"));
    EXPECT_EQ(q.str(QStringLiteral("FunctionCode")), QStringLiteral("X"));
    EXPECT_EQ(q.str(QStringLiteral("Details")), QStringLiteral("Lock the Till"));
    EXPECT_EQ(q.str(QStringLiteral("UnLockKey")), QStringLiteral("K'123"));
    EXPECT_EQ(q.str(QStringLiteral("DTODate")), QStringLiteral("2024/06/01"));
    EXPECT_EQ(q.str(QStringLiteral("DTOTime")), QStringLiteral("14:00:00"));
    EXPECT_EQ(q.str(QStringLiteral("DTOUser")), QStringLiteral("CASHIER1"));
    EXPECT_EQ(q.str(QStringLiteral("DTOMacID")), QStringLiteral("TILL03PC"));
}

TEST_F(TillStatusTest, RoundingAndVoidCountTouchOnlyTheSessionTill)
{
    addTill(QStringLiteral("03"), QStringLiteral("O"), QStringLiteral("2024/06/01"));
    addTill(QStringLiteral("04"), QStringLiteral("O"), QStringLiteral("2024/06/01"));
    // Neither call names a till, so the row they change is found through the session.
    ASSERT_TRUE(su_Round_TillTotals()) << Glob().LastErrorText.toStdString();
    ASSERT_TRUE(su_Add_VoidCount());
    EXPECT_DOUBLE_EQ(till03(QStringLiteral("Cash")).toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(till03(QStringLiteral("Wallets")).toDouble(), 10.13);
    EXPECT_DOUBLE_EQ(till03(QStringLiteral("Tender4Count")).toDouble(), 2.0);
    EXPECT_EQ(till03(QStringLiteral("VoidCount")), QStringLiteral("5"));
    EXPECT_EQ(column(QStringLiteral("SELECT VoidCount FROM POSTillMaster WHERE TillNo = '04'")),
              QStringList{QStringLiteral("4")});
    // The other till must keep its unrounded 100.004999. The tolerance of 1e-9 allows for the trip
    // through text and is far smaller than the 0.004999 that rounding would remove.
    EXPECT_NEAR(column(QStringLiteral("SELECT Cash FROM POSTillMaster WHERE TillNo = '04'")).value(0).toDouble(),
                100.004999, 1e-9);
}

TEST_F(TillStatusTest, ClearingPickUpCountsKeepsFinishedCountsAndOtherTills)
{
    // Adds one count row. The date 99999999, repeated as the time, marks a count that is not
    // finished; a real date gets a real time. CoinCode is built from till and cash-up, such as
    // R03-7, so the rows left over can be told apart.
    auto add = [&](const QString& till, int cashup, const QString& date) {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("POSTillPickUpCount"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("TillNo"), till)
                  .set(QStringLiteral("CashupNo"), cashup)
                  .set(QStringLiteral("PickUpDate"), date)
                  .set(QStringLiteral("PickUpTime"),
                       date == QLatin1String("99999999") ? date : QStringLiteral("10:00:00"))
                  .set(QStringLiteral("CoinCode"), QStringLiteral("R%1-%2").arg(till).arg(cashup)));
        ASSERT_TRUE(db().til_ExecSQL(b, false));
    };
    add(QStringLiteral("03"), 6, QStringLiteral("99999999"));
    add(QStringLiteral("03"), 7, QStringLiteral("99999999"));
    add(QStringLiteral("03"), 7, QStringLiteral("2024/06/01"));
    add(QStringLiteral("04"), 7, QStringLiteral("99999999"));

    // Of the four rows only till 03's unfinished count of cash-up 7 goes. Its finished count of
    // the same cash-up, its unfinished count of cash-up 6 and till 04's row stay, which makes 3.
    ASSERT_TRUE(su_Clear_PickUpCount(7));
    EXPECT_EQ(count(QStringLiteral("POSTillPickUpCount")), 3);
    // With 0 the cash-up number no longer limits the delete, so the unfinished row of cash-up 6
    // goes too. The finished count and till 04's row are still kept.
    ASSERT_TRUE(su_Clear_PickUpCount(0));
    EXPECT_EQ(column(QStringLiteral("SELECT CoinCode || ' ' || PickUpDate FROM POSTillPickUpCount ORDER BY RecID")),
              (QStringList{QStringLiteral("R03-7 2024/06/01"), QStringLiteral("R04-7 99999999")}));
}

TEST_F(TillStatusTest, MonitorRowIsInsertedOnceThenUpdated)
{
    // The first call finds the table without a row and has to insert it; the two that follow must
    // update that row. The checks below look for one row holding the third call's values, with the
    // card flag back at "N" after the "Y" in between.
    ASSERT_TRUE(su_Write_Monitor2(QStringLiteral("SALE"), QStringLiteral("N"),
                                  {QStringLiteral("POSCSH"), QStringLiteral("-9999990"), 0, 0}))
        << Glob().LastErrorText.toStdString();
    ASSERT_TRUE(su_Write_Monitor2(QStringLiteral("CARD"), QStringLiteral("Y"),
                                  {QStringLiteral("POSCSH"), QStringLiteral("-9999990"), 150.5, 0}));
    ASSERT_TRUE(su_Write_Monitor2(QStringLiteral("CHANGE"), QStringLiteral("N"),
                                  {QStringLiteral("POSASL"), QStringLiteral("-9999989"), 200, 49.5}));
    EXPECT_EQ(count(QStringLiteral("SYSMonitor2")), 1);
    TillQuery q(QStringLiteral("SELECT * FROM SYSMonitor2"), {});
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("RecKey")), QStringLiteral("MONITOR2"));
    EXPECT_EQ(q.str(QStringLiteral("Process")), QStringLiteral("CHANGE"));
    EXPECT_EQ(q.str(QStringLiteral("TxTp")), QStringLiteral("POSASL"));
    EXPECT_EQ(q.str(QStringLiteral("DocNo")), QStringLiteral("-9999989"));
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Tendered")), 200.0);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Change")), 49.5);
    EXPECT_EQ(q.str(QStringLiteral("CardProcess")), QStringLiteral("N"));
}

TEST_F(TillStatusTest, AMonitorRowLeftAloneIsCommittedOnlyWhenTheRowSaysOtherwise)
{
    const TMonitorDocument sale{QStringLiteral("POSCSH"), QStringLiteral("1151"), 0, 0};
    int commits = 0;
    // Counts the statements whose whole text is COMMIT; the comparison gives 0 or 1, which is
    // added to the counter.
    sfg_SetStatementTap(tData(), [&commits](const SqlStatement& s) { commits += s.sql() == QLatin1String("COMMIT"); });
    // The tap refers to the local counter, so it has to be removed before that goes out of scope.
    // The guard is declared after the counter and therefore runs first, also when an ASSERT leaves
    // the test early.
    const auto untap = qScopeGuard([] { sfg_SetStatementTap(tData(), {}); });
    // Added to a batch, the row is not read first: the batch writes it whatever it held.
    SqlBatch monitor;
    su_Write_Monitor2(monitor, QStringLiteral("SALE"), QStringLiteral("N"), sale);
    ASSERT_EQ(monitor.size(), 1);
    ASSERT_TRUE(su_Write_Monitor2Alone(monitor));
    // The batch comes back empty, which lets the following steps fill the same object again
    // without writing the earlier row twice.
    EXPECT_TRUE(monitor.isEmpty());
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(su_Monitor2Holds(QStringLiteral("SALE"), QStringLiteral("N"), sale));
    // The same row again commits nothing; any other value of it does.
    su_Write_Monitor2(monitor, QStringLiteral("SALE"), QStringLiteral("N"), sale);
    ASSERT_TRUE(su_Write_Monitor2Alone(monitor));
    EXPECT_EQ(commits, 1);
    const TMonitorDocument change{QStringLiteral("POSCSH"), QStringLiteral("1151"), 255, 50.21};
    su_Write_Monitor2(monitor, QStringLiteral("CHANGE"), QStringLiteral("N"), change);
    ASSERT_TRUE(su_Write_Monitor2Alone(monitor));
    EXPECT_EQ(commits, 2);
    EXPECT_TRUE(su_Monitor2Holds(QStringLiteral("CHANGE"), QStringLiteral("N"), change));
    // Everything but the card flag equals the stored row, so this shows that the flag takes part
    // in the comparison.
    EXPECT_FALSE(su_Monitor2Holds(QStringLiteral("CHANGE"), QStringLiteral("Y"), change));
    EXPECT_EQ(count(QStringLiteral("SYSMonitor2")), 1);
}

namespace {
// now is the till's clock and beat the time the server last signed in; alive is the expected
// verdict at an interval of 10 seconds.
struct HeartbeatCase {
    const char* name;
    QDateTime now;
    QDateTime beat;
    bool alive;
};
class Heartbeat : public TillStatusTest, public ::testing::WithParamInterface<HeartbeatCase> {};

TEST_P(Heartbeat, AgeAgainstTheCheckIntervalDecides)
{
    // Replaces the time fixed in SetUp, since the midnight case needs its own.
    Clock::setFixed(GetParam().now);
    Glob().ServerCheckSeconds = QStringLiteral("10");
    FakeTillServer server;
    ASSERT_TRUE(server.beatAt(GetParam().beat));
    ASSERT_TRUE(server.beatAt(GetParam().now, QStringLiteral("OTHERPC"))); // another till's fresh beat
    // Starts as the opposite of what is expected, so a function that never writes its result
    // cannot pass.
    bool alive = !GetParam().alive;
    ASSERT_TRUE(su_Check_Server(alive)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(alive, GetParam().alive);
    // The same beat is also judged without the database. Both ways have to agree, so a change to
    // the rule in one place shows up here.
    EXPECT_EQ(alive, su_HeartbeatAlive(GetParam().beat.toString(QStringLiteral("yyyy/MM/dd")),
                                       GetParam().beat.toString(QStringLiteral("HH:mm:ss")), GetParam().now, 10));
}

// One second past midnight. Two seconds earlier is 23:59:59 of the day before, and that beat
// counts as dead although it is younger than the interval: an earlier date is enough.
const QDateTime kMidnight(QDate(2024, 6, 2), QTime(0, 0, 1));
// Ten seconds is still alive and eleven is not. For a beat dated tomorrow only the time of day
// counts: 13:59:55 against 14:00:00 is 5 seconds old and alive, while 13:59:00 is 60 seconds old
// and dead.
INSTANTIATE_TEST_SUITE_P(
    Ages, Heartbeat,
    ::testing::Values(HeartbeatCase{"fresh", kNow, kNow, true},
                      HeartbeatCase{"tenSecondsOld", kNow, kNow.addSecs(-10), true},
                      HeartbeatCase{"elevenSecondsOld", kNow, kNow.addSecs(-11), false},
                      HeartbeatCase{"yesterdayJustBeforeMidnight", kMidnight, kMidnight.addSecs(-2), false},
                      HeartbeatCase{"tomorrowCountsAsToday", kNow, kNow.addDays(1).addSecs(-5), true},
                      HeartbeatCase{"tomorrowButStale", kNow, kNow.addDays(1).addSecs(-60), false}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_F(TillStatusTest, NoHeartbeatRowMeansDown)
{
    FakeTillServer server;
    // Another machine's fresh beat must not stand in for the row this till lacks. The check itself
    // still succeeds and only the verdict is false.
    ASSERT_TRUE(server.beatAt(kNow, QStringLiteral("OTHERPC")));
    bool alive = true;
    ASSERT_TRUE(su_Check_Server(alive));
    EXPECT_FALSE(alive);
}

TEST_F(TillStatusTest, CheckIntervalComesFromTheConfiguration)
{
    FakeTillServer server;
    // The beat is 25 seconds old and is not renewed, so only the interval decides: alive within 30
    // seconds, dead within the fallback.
    ASSERT_TRUE(server.beat(25));
    Glob().ServerCheckSeconds = QStringLiteral("30");
    bool alive = false;
    ASSERT_TRUE(su_Check_Server(alive));
    EXPECT_TRUE(alive);
    Glob().ServerCheckSeconds = QStringLiteral("nonsense"); // falls back to 10 seconds
    ASSERT_TRUE(su_Check_Server(alive));
    EXPECT_FALSE(alive);
}

TEST_F(TillStatusTest, WaitingAndFailedRequestsAreCountedOnlyWhileTheServerIsAlive)
{
    FakeTillServer server;
    // Each request is answered before the next is queued, so answer must report exactly one
    // changed row. The requests meant to stay waiting are queued after this loop, as it would
    // otherwise answer them too.
    for (const char* st : {"2", "5", "8", "9", "X"}) {
        queue(QStringLiteral("POSCSH"));
        ASSERT_EQ(server.answer(QStringLiteral("POSCSH"), QLatin1String(st)), 1);
    }
    for (int i = 0; i < 4; ++i)
        queue(QStringLiteral("POSCSH"));
    queue(QStringLiteral("POSCSH"), QStringLiteral("002")); // another branch's request
    ASSERT_TRUE(server.beat(3));

    bool alive = false;
    ASSERT_TRUE(su_Check_Server(alive));
    ASSERT_TRUE(alive);
    // DocBufInt[0] holds the four waiting requests of this branch. DocBufInt[1] holds the failed
    // ones, 2, 5 and 8; status 9 is done and X is stopped, so neither counts.
    EXPECT_EQ(Glob().DocBufInt[0], 4);
    EXPECT_EQ(Glob().DocBufInt[1], 3);

    // The requests are still in the table, but with a beat 60 seconds old both counters must go
    // back to 0 and not keep the figures of the last check.
    ASSERT_TRUE(server.beat(60));
    ASSERT_TRUE(su_Check_Server(alive));
    EXPECT_FALSE(alive);
    EXPECT_EQ(Glob().DocBufInt[0], 0);
    EXPECT_EQ(Glob().DocBufInt[1], 0);
}

TEST_F(TillStatusTest, ServerCheckReportsAReadFailure)
{
    db().CloseDB_TIL();
    // Starts as true to show that a failed read also sets the verdict to false.
    bool alive = true;
    EXPECT_FALSE(su_Check_Server(alive));
    EXPECT_FALSE(alive);
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysTillUtils.su_Check_Server] SQL Error reading object \"SysControl\". Reason: ")));
}

TEST_F(TillStatusTest, PromotionFlagIsTakenFromThisTillsRowAndResetOnce)
{
    FakeTillServer server;
    // Another till's row comes first and is flagged too; it stays that till's.
    ASSERT_TRUE(server.setPromoUpdate(QStringLiteral("Y"), QStringLiteral("OTHERPC")));
    ASSERT_TRUE(server.setPromoUpdate(QStringLiteral("N")));
    bool flagged = true;
    ASSERT_TRUE(su_Check_PromoUpdate(flagged)) << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(flagged);

    ASSERT_TRUE(server.setPromoUpdate(QStringLiteral("Y")));
    // Reading the flag also takes it: the first check finds "Y" and sets the row to "N", so the
    // next one finds nothing to do.
    ASSERT_TRUE(su_Check_PromoUpdate(flagged));
    EXPECT_TRUE(flagged);
    ASSERT_TRUE(su_Check_PromoUpdate(flagged));
    EXPECT_FALSE(flagged);
    EXPECT_EQ(column(QStringLiteral("SELECT PCName || '=' || PromoUpdate FROM SysControl ORDER BY RecID")),
              (QStringList{QStringLiteral("OTHERPC=Y"), QStringLiteral("TILL03PC=N")}));
}

TEST_F(TillStatusTest, PromotionFlagOfATillWithoutARowIsNeverSet)
{
    FakeTillServer server;
    ASSERT_TRUE(server.setPromoUpdate(QStringLiteral("Y"), QStringLiteral("OTHERPC")));
    // Starts as true, so the check has to write false even when it finds no row for this machine.
    bool flagged = true;
    ASSERT_TRUE(su_Check_PromoUpdate(flagged));
    EXPECT_FALSE(flagged);
}

TEST_F(TillStatusTest, ParameterUpdateFlagRebuildsTheSessionOnEveryCheck)
{
    loadDemoData();
    Glob().SessionUserCode = QStringLiteral("CASHIER1");
    SqlBatch b;
    // Added after the demo data is loaded, so the parameter is in the table but not yet in the
    // session's list. It can get there only when the session is built again.
    b.add(SqlInsert(QStringLiteral("SysParameter"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("ParamNo"), 93)
              .set(QStringLiteral("ParamValue"), QStringLiteral("Y")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    auto hasNewParameter = [] {
        for (const TParameter& p : Glob().TillParamList)
            if (p.ParamCode == QLatin1String("CO") && p.ParamNo == 93 && p.ParamValue == QLatin1String("Y"))
                return true;
        return false;
    };
    FakeTillServer server;
    ASSERT_TRUE(server.beat());
    bool alive = false;
    // A live server alone does not rebuild the session; the flag has to be set.
    ASSERT_TRUE(su_Check_Server(alive));
    EXPECT_FALSE(hasNewParameter());

    ASSERT_TRUE(server.setParamUpdate(QStringLiteral("Y")));
    ASSERT_TRUE(su_Check_Server(alive));
    EXPECT_TRUE(alive);
    EXPECT_EQ(Glob().LoginUserCode, QStringLiteral("CASHIER1"));
    EXPECT_TRUE(hasNewParameter());
    // Emptying the list makes a second rebuild visible, as the parameter could otherwise be left
    // from the first.
    Glob().TillParamList.clear();
    ASSERT_TRUE(su_Check_Server(alive)); // the flag is the server's to clear
    EXPECT_TRUE(hasNewParameter());
}
