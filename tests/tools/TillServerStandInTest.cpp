/*
 * Runs TillServerStandIn against a test database in two ways. The in-process tests write a trigger
 * row to SVRTrig, let the server work its queue on a second connection, and then read back the
 * status and the tables a till polls, in that order. They share a fixed clock, so stamps can be
 * compared as exact text. The process tests start the real program, which finds the test through a
 * configuration file in the program folder, and watch how its life follows that of a till process.
 */
#include "cashoffice/AccountPayments.h"
#include "brvWQS/TillServerStandIn.h"
#include "core/Clock.h"
#include "core/Lookups.h"
#include "core/SvrTrig.h"
#include "core/SysConfig.h"
#include "core/TillStartup.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "support/TillTestEnv.h"
#include "support/EventWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <functional>

using namespace till;
using namespace till::test;

namespace {
const QString kCO = QStringLiteral("01");
const QString kBranch = QStringLiteral("001");

// Fixture for the in-process tests: a session on till 01 in branch 001, period 12, with the one
// debtor ACME and no balance, stock or document rows. A test adds what its own case needs.
class StandIn : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // The fixed time lies inside the period 12 row inserted below. Expected stamps are worked
        // out from it: 09:00:00 plus advance(5000) must read back as 09:00:05.
        Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)));
        Glob().SessionCO = kCO;
        Glob().SessionBranch = kBranch;
        // Session and debtor branch are equal by default; the test with debtors in branch 900
        // changes this value itself.
        Glob().DebtorBranch = kBranch;
        Glob().SessionTillNo = QStringLiteral("01");
        Glob().SessionPeriod = 12;
        Glob().SessionUserCode = QStringLiteral("CASH1");
        Glob().MachineName = QStringLiteral("TILL01");
        exec(SqlInsert(QStringLiteral("SysAP"))
                 .set(QStringLiteral("CO"), kCO)
                 .set(QStringLiteral("AP"), 12)
                 .set(QStringLiteral("FromDate"), QStringLiteral("2026/12/01"))
                 .set(QStringLiteral("ToDate"), QStringLiteral("2026/12/31")));
        // ACME is the one account on file, so a request for NOSUCH takes the not-found path. There
        // is deliberately no DEBBalance row here; balanceRow() adds one where a test wants
        // figures.
        exec(SqlInsert(QStringLiteral("DEBMaster"))
                 .set(QStringLiteral("CO"), kCO)
                 .set(QStringLiteral("Branch"), kBranch)
                 .set(QStringLiteral("Account"), QStringLiteral("ACME"))
                 .set(QStringLiteral("Name"), QStringLiteral("Acme Builders"))
                 .set(QStringLiteral("CreditLimit"), 5000.0));
    }
    void TearDown() override
    {
        // Without this the fixed December time would carry over into the next test run by the same
        // process.
        Clock::setFixed({});
        TillDbTest::TearDown();
    }

    // A failed ASSERT in this void helper leaves the helper, not the test that called it. The test
    // runs on after a failed insert, so read the first reported failure first. The same holds for
    // request() and work().
    void exec(const SqlStatement& s)
    {
        SqlBatch b;
        b.add(s);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // A request written the way the till writes it: svt_Clear, the fields, svt_Build.
    void request(const QString& txTp, const QString& account = {}, const QString& stockCode = {},
                 const QString& docNo = {})
    {
        // TriggerRequest() is shared between calls, so it is cleared before the fields are filled.
        // One test may write several requests in a row, each with different fields.
        svt_Clear();
        TriggerRequest().TxTp = txTp;
        TriggerRequest().Account = account;
        TriggerRequest().StockCode = stockCode;
        TriggerRequest().DocNo = docNo;
        SqlBatch b;
        // svt_Build only fills the batch; the row exists once til_ExecSQL has run. The two steps
        // report through different texts, so each assertion prints its own.
        ASSERT_TRUE(svt_Build(b)) << TriggerRequest().ErrorMessage.toStdString();
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Runs the queue once with a fresh server on its own connection, so what the test sees
    // afterwards has gone through the database. All requests written beforehand are handled in
    // this one call. A request answered with status 2 still has to leave lastError() empty: "not
    // found" is an answer, not a failure.
    void work()
    {
        // Declared before the server, which is built on it, so that it is destroyed after the
        // server.
        auto own = secondConnection(QStringLiteral("wqs"));
        standin::TillServerStandIn server(*own, QStringLiteral("TILL01"));
        server.workQueue();
        ASSERT_TRUE(server.lastError().isEmpty()) << server.lastError().toStdString();
    }
    // Returns one column of the newest request of a type, because the highest RecID sorts first.
    // After park requests for P0007 and then P0099 it shows the one for P0099. With no such
    // request the result is an empty string.
    QString trigger(const QString& txTp, const char* column = "Status")
    {
        // The parameter hides the member function of the same name, hence this->. The column name
        // is put into the text because SQL cannot bind a name; the type is bound as a value.
        const QStringList v = this->column(
            QStringLiteral("SELECT %1 FROM SVRTrig WHERE TxTp = ? ORDER BY RecID DESC").arg(QLatin1String(column)),
            {txTp});
        return v.isEmpty() ? QString() : v.first();
    }
    // Fills three of the eight amounts that pollBalance() adds up and sets no date or time, so a
    // stamp found later comes from the server's answer. Period 12 must stay equal to SessionPeriod
    // or the poll will not find the row.
    void balanceRow(const QString& branch, double current, double days30, double days120)
    {
        exec(SqlInsert(QStringLiteral("DEBBalance"))
                 .set(QStringLiteral("CO"), kCO)
                 .set(QStringLiteral("Branch"), branch)
                 .set(QStringLiteral("Account"), QStringLiteral("ACME"))
                 .set(QStringLiteral("AP"), 12)
                 .set(QStringLiteral("DCurr"), current)
                 .set(QStringLiteral("D030"), days30)
                 .set(QStringLiteral("D120"), days120));
    }
    // The account start's balance poll: the row for the account and period, shown and deleted.
    bool pollBalance(double& total, QString& asAt)
    {
        // Looks under the session's branch, not under DebtorBranch. When no row matches, the
        // function returns false and leaves total and asAt as the caller set them.
        TillQuery q(QStringLiteral("SELECT * FROM DEBBalance WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ?"),
                    {kCO, kBranch, QStringLiteral("ACME"), Glob().SessionPeriod});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        if (!q.next())
            return false;
        total = 0;
        // The amounts not set by balanceRow() must count as nil: 100 + 50 + 25 over all eight
        // columns has to give 175.
        for (const char* c : {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"})
            total += q.toDbl(QString::fromLatin1(c));
        asAt = q.str(QStringLiteral("DTODate")) + QStringLiteral("  [") + q.str(QStringLiteral("DTOTime")) +
               QLatin1Char(']');
        SqlBatch b;
        // Deletes by RecID, so just the row that was read goes. Rows held under another branch
        // stay, which the branch 900 test depends on.
        b.add(QStringLiteral("DELETE FROM DEBBalance WHERE RecID = ?"), {q.value(QStringLiteral("RecID"))});
        EXPECT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
        return true;
    }
};
} // namespace

TEST_F(StandIn, HeartbeatRowIsWrittenOnceThenRefreshed)
{
    auto own = secondConnection(QStringLiteral("wqs"));
    standin::TillServerStandIn server(*own, QStringLiteral("TILL01"));
    ASSERT_TRUE(server.writeHeartbeat()) << server.lastError().toStdString();
    Clock::advance(5000);
    ASSERT_TRUE(server.writeHeartbeat()) << server.lastError().toStdString();
    // Comparing with a one-element list checks two things at once: the second heartbeat added no
    // row, and the existing row moved from 09:00:00 to 09:00:05.
    EXPECT_EQ(column(QStringLiteral("SELECT ServerDate || ' ' || ServerTime FROM SysControl WHERE PCName = ?"),
                     {QStringLiteral("TILL01")}),
              QStringList{QStringLiteral("2026/12/15 09:00:05")});
}

TEST_F(StandIn, OtherRequestsAreMarkedDoneAndShutdownStopsIt)
{
    auto own = secondConnection(QStringLiteral("wqs"));
    standin::TillServerStandIn server(*own, QStringLiteral("TILL01"));
    request(QStringLiteral("POSTOP"));
    // The return value says whether to go on serving: true after an ordinary request, false after
    // WQSEND. Both requests are marked 9 all the same, so the status alone does not show a
    // shutdown.
    EXPECT_TRUE(server.workQueue());
    EXPECT_EQ(trigger(QStringLiteral("POSTOP")), QStringLiteral("9"));
    EXPECT_EQ(trigger(QStringLiteral("POSTOP"), "ReturnMsg"), standin::kStandInNote);
    EXPECT_EQ(trigger(QStringLiteral("POSTOP"), "ProcessUser"), standin::kStandInUser);
    request(QStringLiteral("WQSEND"));
    EXPECT_FALSE(server.workQueue());
    EXPECT_EQ(trigger(QStringLiteral("WQSEND")), QStringLiteral("9"));
}

// ---- debtor balance and credit limit ----

TEST_F(StandIn, BalanceAnswerCarriesTheAccountsFiguresAndSurvivesThePollsDelete)
{
    balanceRow(kBranch, 100.0, 50.0, 25.0);
    // The poll deletes its row in the first round, so the second round shows that the figures can
    // still be answered after that. Moving the clock one minute each time makes the stamps
    // 09:01:00 and 09:02:00; an old answer could not pass for a new one.
    for (int round = 0; round < 2; ++round) {
        Clock::advance(60000);
        request(QStringLiteral("DEBBAL"), QStringLiteral("ACME"));
        double total = 0;
        QString asAt;
        work();
        EXPECT_EQ(trigger(QStringLiteral("DEBBAL")), QStringLiteral("9"));
        ASSERT_TRUE(pollBalance(total, asAt)) << "round " << round;
        EXPECT_DOUBLE_EQ(total, 175.0);
        EXPECT_EQ(asAt, QStringLiteral("2026/12/15  [09:0%1:00]").arg(round + 1));
        // The till's own read of the account still finds the figures after the poll's delete.
        ASSERT_TRUE(su_ReadDebBal(QStringLiteral("ACME"))) << Glob().LastErrorText.toStdString();
        EXPECT_DOUBLE_EQ(CurrentDocument().Header.Balance, 175.0);
    }
    // Two answers and two deletes leave a single row, so repeated requests do not pile up rows.
    EXPECT_EQ(count(QStringLiteral("DEBBalance")), 1);
}

TEST_F(StandIn, BalanceOfAnAccountWithNoFiguresIsNilAndAnUnknownAccountIsNotFound)
{
    request(QStringLiteral("DEBBAL"), QStringLiteral("ACME"));
    work();
    // Starts at -1 so that the expected 0 must come from a row the poll really read. ACME has no
    // figures, so that row can only be one the server wrote.
    double total = -1;
    QString asAt;
    ASSERT_TRUE(pollBalance(total, asAt));
    EXPECT_DOUBLE_EQ(total, 0.0);

    request(QStringLiteral("DEBBAL"), QStringLiteral("NOSUCH"));
    work();
    EXPECT_EQ(trigger(QStringLiteral("DEBBAL")), QStringLiteral("2"));
    EXPECT_TRUE(trigger(QStringLiteral("DEBBAL"), "ReturnMsg").contains(QStringLiteral("NOT FOUND")));
    // The poll above has already deleted ACME's nil row. A count of 0 therefore shows that the
    // unknown account was given no row.
    EXPECT_EQ(count(QStringLiteral("DEBBalance")), 0);
}

TEST_F(StandIn, BalanceHeldUnderTheDebtorBranchIsCopiedToTheRequestingBranch)
{
    // The figures sit under branch 900 while the session and ACME's master row are in 001, so the
    // poll succeeds only if the server brings them over.
    balanceRow(QStringLiteral("900"), 40.0, 0.0, 0.0);
    request(QStringLiteral("DEBBAL"), QStringLiteral("ACME"));
    work();
    double total = 0;
    QString asAt;
    ASSERT_TRUE(pollBalance(total, asAt));
    EXPECT_DOUBLE_EQ(total, 40.0);
    // The poll removed the answer in 001. The 900 row being left shows that the figures were
    // copied, not moved.
    EXPECT_EQ(column(QStringLiteral("SELECT Branch FROM DEBBalance")), QStringList{QStringLiteral("900")});
}

TEST_F(StandIn, BalanceIsAnsweredUnderTheDebtorBranchWhereThePaymentScreenPollsIt)
{
    // A till trading in branch 001 whose debtors belong to branch 900.
    exec(SqlStatement(QStringLiteral("UPDATE DEBMaster SET Branch = ? WHERE Account = ?"),
                      {QStringLiteral("900"), QStringLiteral("ACME")}));
    Glob().DebtorBranch = QStringLiteral("900");
    balanceRow(QStringLiteral("900"), 70.0, 5.0, 0.0);
    Clock::advance(60000);
    TBalanceRequest asked;
    QString reason;
    // This request goes through the payment screen's own function instead of request(). It fills
    // asked, which both reads below use to tell an answer to this request from an older row.
    ASSERT_EQ(sap_RequestBalance(QStringLiteral("ACME"), asked, reason), BalanceTrigger::Queued)
        << reason.toStdString();
    TDebtorBalance balance;
    QString error;
    // The old row is no answer to this request.
    EXPECT_EQ(sap_ReadBalance(asked, balance, error), BalanceRead::Missing);
    work();
    EXPECT_EQ(trigger(QStringLiteral("DEBBAL")), QStringLiteral("9"));
    ASSERT_EQ(sap_ReadBalance(asked, balance, error), BalanceRead::Found) << error.toStdString();
    EXPECT_DOUBLE_EQ(balance.total(), 75.0);
    // The answer belongs under 900 here, where the total is 70 + 5 = 75. A row under the trading
    // branch 001 would mean it was written to the wrong place.
    EXPECT_TRUE(column(QStringLiteral("SELECT RecID FROM DEBBalance WHERE Branch = ?"), {kBranch}).isEmpty());
}

TEST_F(StandIn, CreditLimitRequestIsAnsweredFromTheDebtorRow)
{
    request(QStringLiteral("DEBCRL"), QStringLiteral("ACME"));
    // Both requests wait in the queue before the single work() call. Reading the statuses in RecID
    // order pairs them with the requests: 9 for ACME, 2 for NOSUCH.
    request(QStringLiteral("DEBCRL"), QStringLiteral("NOSUCH"));
    work();
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("9"), QStringLiteral("2")}));
    // The credit-limit poll's read.
    EXPECT_EQ(column(QStringLiteral("SELECT CreditLimit FROM DEBMaster WHERE CO = ? AND Branch = ? AND Account = ?"),
                     {kCO, kBranch, QStringLiteral("ACME")})
                  .size(),
              1);
}

// ---- stock balance ----

TEST_F(StandIn, StockBalanceIsRestampedOrAnsweredAsNil)
{
    // Three cases are set up: GLUE has a stock row and an old balance, NAILS has a stock row but
    // no balance, and NOSUCH has neither. They are expected to give status 9, 9 and 2.
    exec(SqlInsert(QStringLiteral("STKMaster"))
             .set(QStringLiteral("CO"), kCO)
             .set(QStringLiteral("Branch"), kBranch)
             .set(QStringLiteral("StockCode"), QStringLiteral("NAILS"))
             .set(QStringLiteral("DispatchWH"), QStringLiteral("W1")));
    exec(SqlInsert(QStringLiteral("STKMaster"))
             .set(QStringLiteral("CO"), kCO)
             .set(QStringLiteral("Branch"), kBranch)
             .set(QStringLiteral("StockCode"), QStringLiteral("GLUE")));
    exec(SqlInsert(QStringLiteral("STKTempBal"))
             .set(QStringLiteral("CO"), kCO)
             .set(QStringLiteral("Branch"), kBranch)
             .set(QStringLiteral("StockCode"), QStringLiteral("GLUE"))
             .set(QStringLiteral("WH"), QStringLiteral("01"))
             .set(QStringLiteral("Onhand"), 12.0)
             .set(QStringLiteral("DTODate"), QStringLiteral("2026/11/01"))
             .set(QStringLiteral("DTOTime"), QStringLiteral("08:00:00")));
    request(QStringLiteral("STKBAL"), {}, QStringLiteral("GLUE"));
    request(QStringLiteral("STKBAL"), {}, QStringLiteral("NAILS"));
    request(QStringLiteral("STKBAL"), {}, QStringLiteral("NOSUCH"));
    work();
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("2")}));
    // Read back as the price check does.
    ASSERT_TRUE(sld_Get_STKBalance(QStringLiteral("GLUE"))) << Glob().LastErrorText.toStdString();
    // The result arrives in shared DocBuf slots, so GLUE must be checked before the next call
    // reads NAILS into the same places. The quantity 12 is kept while the November stamp gives way
    // to the fixed clock's time.
    EXPECT_DOUBLE_EQ(Glob().DocBufDbl[0], 12.0);
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("as at 2026/12/15 09:00:00"));
    ASSERT_TRUE(sld_Get_STKBalance(QStringLiteral("NAILS")));
    EXPECT_DOUBLE_EQ(Glob().DocBufDbl[0], 0.0);
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("as at 2026/12/15 09:00:00"));
    // GLUE's row was updated in place, NAILS gained a nil row and NOSUCH gained none, which makes
    // two.
    EXPECT_EQ(count(QStringLiteral("STKTempBal")), 2);
}

// ---- park fetch and document import ----

TEST_F(StandIn, ParkFetchAnswersFoundOrNotFound)
{
    exec(SqlInsert(QStringLiteral("POSParkHeader"))
             .set(QStringLiteral("CO"), kCO)
             .set(QStringLiteral("Branch"), kBranch)
             .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
             .set(QStringLiteral("DocNo"), QStringLiteral("P0007"))
             .set(QStringLiteral("Status"), QStringLiteral("A")));
    request(QStringLiteral("POSIPS"), {}, {}, QStringLiteral("P0007"));
    request(QStringLiteral("POSIPS"), {}, {}, QStringLiteral("P0099"));
    work();
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("9"), QStringLiteral("2")}));
    // trigger() returns the newest request, so this is the message for P0099, the second of the
    // two.
    EXPECT_EQ(trigger(QStringLiteral("POSIPS"), "ReturnMsg"), QStringLiteral("Park Sale NOT FOUND: P0099"));
}

namespace {
// Adds the import tables to the base fixture. Documents are stored under branch 900 while requests
// come from 001, so a passing test also shows that the staged copy carries the requesting branch.
class StandInImport : public StandIn {
protected:
    // The import screen's request: a waiting staging row and its trigger, in one batch.
    void importRequest(const QString& txTp, const QString& docNo)
    {
        // The waiting row carries the request's own type, such as IMPQOT, with status 0. After a
        // successful import it is listed under the document's type, DEBQOT.
        exec(SqlInsert(QStringLiteral("ImportHeader"))
                 .set(QStringLiteral("CO"), kCO)
                 .set(QStringLiteral("Branch"), kBranch)
                 .set(QStringLiteral("TxTp"), txTp)
                 .set(QStringLiteral("DocNo"), docNo)
                 .set(QStringLiteral("Status"), QStringLiteral("0")));
        request(txTp, {}, {}, docNo);
    }
    // The caller names the header and line tables because quotes and invoices are kept in
    // different pairs. Lines are numbered 10, 20, 30 with stock codes ITEM1, ITEM2, ITEM3, so
    // ordering by LineNo gives a known sequence.
    void storedDocument(const QString& table, const QString& lines, const QString& txTp, const QString& docNo,
                        int lineCount)
    {
        exec(SqlInsert(table)
                 .set(QStringLiteral("CO"), kCO)
                 .set(QStringLiteral("Branch"), QStringLiteral("900"))
                 .set(QStringLiteral("TxTp"), txTp)
                 .set(QStringLiteral("DocNo"), docNo)
                 .set(QStringLiteral("Account"), QStringLiteral("ACME"))
                 .set(QStringLiteral("Name"), QStringLiteral("Acme Builders"))
                 .set(QStringLiteral("TotalIncl"), 230.0)
                 .set(QStringLiteral("Status"), QStringLiteral("C")));
        for (int i = 1; i <= lineCount; ++i)
            exec(SqlInsert(lines)
                     .set(QStringLiteral("CO"), kCO)
                     .set(QStringLiteral("Branch"), QStringLiteral("900"))
                     .set(QStringLiteral("TxTp"), txTp)
                     .set(QStringLiteral("DocNo"), docNo)
                     .set(QStringLiteral("LineNo"), i * 10)
                     .set(QStringLiteral("StockCode"), QStringLiteral("ITEM%1").arg(i))
                     .set(QStringLiteral("Quantity"), 1.0 * i));
    }
    // The import screen's list.
    QStringList listed()
    {
        // Gives one text per row, such as DEBQOT/Q100/5, leaving out rows with status 9. In these
        // tests 5 marks a document ready to import and 2 one that was not found.
        return column(QStringLiteral("SELECT TxTp || '/' || DocNo || '/' || Status FROM ImportHeader WHERE CO = ? AND "
                                     "Branch = ? AND Status <> ? "
                                     "ORDER BY TxTp, DocNo"),
                      {kCO, kBranch, QStringLiteral("9")});
    }
};
} // namespace

TEST_F(StandInImport, LocalDocumentIsStagedReadyWithItsLines)
{
    storedDocument(QStringLiteral("ORDHeader"), QStringLiteral("ORDDetails"), QStringLiteral("DEBQOT"),
                   QStringLiteral("Q100"), 2);
    storedDocument(QStringLiteral("DOCHeader"), QStringLiteral("DOCDetails"), QStringLiteral("POSASL"),
                   QStringLiteral("INV5"), 3);
    importRequest(QStringLiteral("IMPQOT"), QStringLiteral("Q100"));
    importRequest(QStringLiteral("IMPINV"), QStringLiteral("INV5"));
    work();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("DEBQOT/Q100/5"), QStringLiteral("POSASL/INV5/5")}));
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM ImportHeader WHERE DocNo = ?"), {QStringLiteral("Q100")}),
              QStringList{QStringLiteral("Acme Builders")});
    // The importer reads the lines by the session's branch.
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM ImportDetails WHERE CO = ? AND Branch = ? AND TxTp = ? AND "
                                    "DocNo = ? ORDER BY LineNo"),
                     {kCO, kBranch, QStringLiteral("DEBQOT"), QStringLiteral("Q100")}),
              (QStringList{QStringLiteral("ITEM1"), QStringLiteral("ITEM2")}));
    // Two quote lines and three invoice lines. The same count is expected after the repeated
    // request below, where a second copy of the quote would make it 7.
    EXPECT_EQ(count(QStringLiteral("ImportDetails")), 5);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("9"), QStringLiteral("9")}));

    // Asked again, the document is staged once, not twice.
    importRequest(QStringLiteral("IMPQOT"), QStringLiteral("Q100"));
    work();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("DEBQOT/Q100/5"), QStringLiteral("POSASL/INV5/5")}));
    EXPECT_EQ(count(QStringLiteral("ImportDetails")), 5);
}

TEST_F(StandInImport, MissingDocumentIsMarkedNotFound)
{
    // A stored quote is not an order.
    storedDocument(QStringLiteral("ORDHeader"), QStringLiteral("ORDDetails"), QStringLiteral("DEBQOT"),
                   QStringLiteral("Q100"), 1);
    importRequest(QStringLiteral("IMPORD"), QStringLiteral("Q100"));
    work();
    // With nothing found the row keeps the request's type, IMPORD, and the trigger gets the same
    // status 2. Matching on the number alone would have staged the quote Q100.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("IMPORD/Q100/2")});
    EXPECT_EQ(trigger(QStringLiteral("IMPORD")), QStringLiteral("2"));
    EXPECT_EQ(count(QStringLiteral("ImportDetails")), 0);
}

// ---- the stand-in's life beside its till ----

namespace {
// Runs the real program as a child process. Test and child meet in the database and the program
// folder, so the configuration must be written before startStandIn() is called.
class StandInProcess : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // Copies the test's own database settings, so that the child opens the same database and
        // its heartbeat row becomes visible to serving(). The connection keys are added only when
        // a server name is set.
        const TillDbSettings& s = Glob().TillDb;
        QString text = QStringLiteral("[Database]\nEngine=%1\nDatabase=%2\n").arg(s.Engine, s.Database);
        if (!s.Server.isEmpty())
            text += QStringLiteral("Server=%1\nPort=%2\nUserName=%3\nSchema=%4\n")
                        .arg(s.Server, s.Port, s.UserName, s.Schema);
        text += QStringLiteral("\n[Till]\nCompany=01\nBranch=001\nTillNo=01\nLayoutMode=K\nServerCheckSeconds=10\n"
                               "PoleDisplay=N\nMonitorProgram=N\n\n[Fingerprint]\nActive=N\n");
        QFile file(programFolder() + QStringLiteral("TillConfig.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write(text.toUtf8());
        file.close();
        QDir().mkpath(programFolder() + QStringLiteral("Temp"));
    }
    void TearDown() override
    {
        // Children are ended before the base class clears up, so that none is still using the
        // database or the folder by then.
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        m_processes.clear();
        TillDbTest::TearDown();
    }
    // A process standing in for the till: it only has to live until it is killed.
    QProcess& startTill()
    {
        auto& p = add();
        // The 120 seconds are only an upper bound; tests or TearDown() kill the process long
        // before. The test needs a sleep command on the path.
        p.start(QStringLiteral("sleep"), {QStringLiteral("120")});
        EXPECT_TRUE(p.waitForStarted());
        return p;
    }
    // A tillPid of 0 leaves out --till-pid, which is how a test starts the program with no till to
    // follow.
    QProcess& startStandIn(qint64 tillPid)
    {
        auto& p = add();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRV_TILL_HOME"), programFolder());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args;
        if (tillPid > 0)
            args << QStringLiteral("--till-pid") << QString::number(tillPid);
        const QString program = qEnvironmentVariable("BRVWQS_PROGRAM");
        // EXPECT is used because a fatal ASSERT needs a function returning void, and this one
        // returns a reference.
        EXPECT_FALSE(program.isEmpty()) << "BRVWQS_PROGRAM names the program under test";
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        return p;
    }
    // The stand-in serves once its heartbeat row is there.
    bool serving()
    {
        // Any SysControl row satisfies this, so it can prove only the first start in a test. Once
        // a row exists it says nothing about a second process.
        return waitFor([&] { return count(QStringLiteral("SysControl")) > 0; }, kEventWaitMs);
    }
    static bool waitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested before the time, so it is checked at least once even with a
        // limit of 0.
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(50);
        }
        return true;
    }
    // The state is checked first because waitForFinished() returns false for a process that has
    // already ended. When false is expected, the call lasts the full time given.
    static bool ends(QProcess& p, int ms) { return p.state() == QProcess::NotRunning || p.waitForFinished(ms); }

private:
    QProcess& add()
    {
        // The vector holds pointers, so growing it does not move the processes. The reference from
        // startTill() stays valid when startStandIn() adds another entry.
        m_processes.push_back(std::make_unique<QProcess>());
        return *m_processes.back();
    }
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
} // namespace

TEST_F(StandInProcess, KilledTillTakesItsStandInWithIt)
{
    QProcess& till = startTill();
    QProcess& server = startStandIn(till.processId());
    ASSERT_TRUE(serving());
    // This must come before the kill: it shows that the later exit is caused by the till's end and
    // not by the program leaving anyway.
    EXPECT_FALSE(ends(server, 1500)) << "the stand-in left while its till ran";
    till.kill(); // SIGKILL: no shutdown request is ever written
    // Besides waiting, this collects the killed child. On Unix its process id goes on existing
    // until the parent has done so.
    ASSERT_TRUE(till.waitForFinished(3000));
    EXPECT_TRUE(ends(server, 5000)) << "the stand-in outlived its till";
    EXPECT_EQ(server.exitCode(), 0);
}

TEST_F(StandInProcess, SecondStartLeavesOneStandIn)
{
    QProcess& till = startTill();
    QProcess& first = startStandIn(till.processId());
    ASSERT_TRUE(serving());
    QProcess& second = startStandIn(till.processId());
    EXPECT_TRUE(ends(second, 9000)) << "a second stand-in stayed beside the first";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The till itself starts none while one serves its folder.
    sfg_SetProgramFolder(programFolder());
    // Returns true although nothing new is started, since a running server is what the till wants.
    // The log line below is what tells this case from a real start.
    EXPECT_TRUE(sst_StartTillServer());
    ASSERT_FALSE(Glob().AppLogLines.isEmpty());
    EXPECT_TRUE(Glob().AppLogLines.last().startsWith(QStringLiteral("brvWQS already serves")))
        << Glob().AppLogLines.last().toStdString();
}

TEST_F(StandInProcess, TillStartedAgainIsServedByTheStandInAlreadyRunning)
{
    QProcess& oldTill = startTill();
    QProcess& server = startStandIn(oldTill.processId());
    ASSERT_TRUE(serving());
    // The new till holds the program folder's single-instance lock, as the till does at start.
    sfg_SetProgramFolder(programFolder());
    auto lock = std::make_unique<QLockFile>(sst_InstanceLockPath());
    // The lock is taken before the old till is killed, so at no moment is the folder without a
    // till. tryLock(0) does not wait.
    ASSERT_TRUE(lock->tryLock(0));
    oldTill.kill();
    ASSERT_TRUE(oldTill.waitForFinished(3000));
    EXPECT_FALSE(ends(server, 3000)) << "the stand-in left although a till holds the folder";
    // Destroying the QLockFile releases the lock; now neither the old process nor a lock holder is
    // left, and the server must go.
    lock.reset(); // that till ends too
    EXPECT_TRUE(ends(server, 5000));
}

TEST_F(StandInProcess, StandInWithoutATillLeavesAtOnce)
{
    QProcess& server = startStandIn(0);
    EXPECT_TRUE(ends(server, 8000));
    // No heartbeat row means the program left before it began to serve, not after a round of work.
    EXPECT_EQ(count(QStringLiteral("SysControl")), 0);
}
