/*
 * Closes a cash-up through sco_CloseCashup and checks that the final pickup, its coin counts, the
 * till history, the outgoing triggers and the till row change together or not at all. The fixture
 * prepares cash-up 7 with counted coins and a fixed clock, and the helpers compare the database
 * with that state. Later tests close from a second connection, change the till row behind the
 * session's back, or make the commit report a failure. In that last group a lookup decides whether
 * the close was stored before anything is repeated.
 */
#include "cashoffice/CashupClose.h"
#include "cashoffice/CoinageCounts.h"
#include "cashoffice/TillClose.h"
#include "CashupTestEnv.h"
#include "support/RefusedWrites.h"
#include "core/DataUTIL.h"
#include "core/UnsettledCommit.h"

using namespace till;
using namespace till::test;

namespace {
class CashupClose : public CashupTest {
protected:
    void SetUp() override
    {
        CashupTest::SetUp();
        if (HasFatalFailure())
            return;
        // These figures come back in the checks: the 100 of earlier pickups has to survive a
        // refused close and is added to the final pickup in the history.
        exec(QStringLiteral("UPDATE POSTillMaster SET Pickups = ?, Cash = ?, CreditCards = ?"), {100.0, 1020.0, 200.0});
        coins();
        // Counted on the coinage screen, not yet stored with a pickup.
        QList<TCoinRow> rows;
        QString error;
        ASSERT_TRUE(scc_ReadDenominations(rows, error)) << error.toStdString();
        // 4 x 0.50 is 2 and 4 x 100 is 400, together 402, which is the default cash amount in
        // request().
        rows[0].count = 4; // 4 x 0.50
        rows[3].count = 4; // 4 x 100
        scc_Recalc(rows);
        // The in-progress marker fills both date and time until the pickup has a real moment. The
        // close later moves these rows to the stored pickup's date and time.
        ASSERT_TRUE(scc_SaveCounts(kCashup, kPickupInProgress, kPickupInProgress, rows, true));
        // The clock stands still so the pickup's key is known exactly: 2026/05/14 and 18:05:30
        // appear in the pickup, its counts, the trigger and the history.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(18, 5, 30)));
    }
    // The defaults agree with the counted coins: 402 cash and 200 cards, a total of 602. Passing 0
    // for both asks for a close without a final pickup.
    TFinalPickupRequest request(double cash = 402, double cards = 200)
    {
        TFinalPickupRequest r;
        r.cashupNo = kCashup;
        r.amounts[tdCash] = cash;
        r.amounts[tdCreditCards] = cards;
        r.coinageCaptured = true;
        r.cofTillNo = QStringLiteral("99");
        r.closeFloat = 500;
        return r;
    }
    int pickups() { return count(QStringLiteral("POSTillPickUps")); }
    // Counts stored rows, not coins: SetUp saves four denomination rows, although only two were
    // given a count.
    int inProgressCounts()
    {
        return rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUpCount WHERE PickUpDate = ? AND PickUpTime = ?"),
                    {kPickupInProgress, kPickupInProgress});
    }
    // Expects the state SetUp left behind: four in-progress rows, status O, cash-up 7 and pickups
    // of 100. It is valid only while no close of this cash-up has been stored.
    void expectNothingStored()
    {
        EXPECT_EQ(pickups(), 0);
        EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 0);
        EXPECT_EQ(inProgressCounts(), 4);
        EXPECT_TRUE(triggers(QStringLiteral("POSPUP")).isEmpty());
        EXPECT_TRUE(triggers(QStringLiteral("POSTLC")).isEmpty());
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
        EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("7"));
        EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 100);
        EXPECT_EQ(till(QStringLiteral("LastCashUpTime")), QString());
    }
};

TEST_F(CashupClose, TheFinalPickupAndTheCloseCommitTogether)
{
    TFinalPickupResult result;
    ASSERT_TRUE(sco_CloseCashup(request(), result)) << result.reason.toStdString();
    EXPECT_TRUE(result.pickupStored);
    EXPECT_EQ(result.pickUpDate, QStringLiteral("2026/05/14"));
    EXPECT_EQ(result.pickUpTime, QStringLiteral("18:05:30"));

    // The casts to integer keep the joined text independent of how the database prints decimals.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT CashupNo || '|' || PickUpDate || '|' || PickUpTime || '|' || CAST(Cash AS INTEGER) || '|' "
                  "|| CAST(CreditCards AS INTEGER) || '|' || CAST(PickupNotes AS INTEGER) || '|' || "
                  "CAST(PickupCoins AS INTEGER) || '|' || CashOfficeTill || '|' || COFTillNo FROM POSTillPickUps")),
              QStringList{QStringLiteral("7|2026/05/14|18:05:30|402|200|402|0|99|99")});
    // The counts now belong to the stored pickup.
    EXPECT_EQ(inProgressCounts(), 0);
    // The same four rows are found under the pickup's date and time, so they were moved over and
    // not dropped or left behind.
    EXPECT_EQ(savedCounts(QStringLiteral("2026/05/14"), QStringLiteral("18:05:30")).size(), 4);
    EXPECT_EQ(
        column(QStringLiteral(
                   "SELECT Account || '|' || StockCode || '|' || Description1 || '|' || TillNo || '|' || Text1 || "
                   "'|' || Text2 || '|' || Text3 FROM SVRTrig WHERE TxTp = ?"),
               {QStringLiteral("POSPUP")}),
        QStringList{QStringLiteral("01|7|Final Till Pickup : 01|01|2026/05/14|18:05:30|Total Pickup: 602")});
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);

    // The history counts the final pickup as the till row held it at the close.
    EXPECT_EQ(
        column(QStringLiteral("SELECT CashUpNo || '|' || CAST(Pickups AS INTEGER) || '|' || LastCashUpDate || '|' || "
                              "LastCashUpTime || '|' || CAST(CloseFloat AS INTEGER) FROM POSTillHistory")),
        QStringList{QStringLiteral("7|702|2026/05/14|18:05:30|500")});
    // The row is reset for the next session once its totals are in the history: 100 from before
    // plus the final 602 gives the 702 kept there, while the row goes back to 0.
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("0"));
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 0);
    EXPECT_EQ(till(QStringLiteral("OpenFloat")).toDouble(), 500);
    // The session globals have to follow the database, or the screens would go on treating cash-up
    // 7 as open.
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("C"));
    EXPECT_EQ(Glob().SessionCashupNo, 0);
}

TEST_F(CashupClose, ARefusedCloseStoresNothingOfThePickupAndARetryClosesOnce)
{
    {
        // Only the close's own trigger row is refused, while the pickup's POSPUP row would be
        // accepted. The failure thus falls in the closing part, and the pickup has to be undone
        // with it. The refusal ends with the enclosing block, before the retry.
        RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                              QStringLiteral("NEW.TxTp = 'POSTLC'"));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        TFinalPickupResult result;
        EXPECT_FALSE(sco_CloseCashup(request(), result));
        EXPECT_EQ(result.code, QStringLiteral("010T-003"));
        EXPECT_TRUE(result.reason.contains(RefusedWrites::refusalText(QStringLiteral("SVRTrig"))))
            << result.reason.toStdString();
        expectNothingStored();
        // After a refused close the session still holds the cash-up as open, which is what lets
        // the retry below start from the same state.
        EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("O"));
        EXPECT_EQ(Glob().SessionCashupNo, kCashup);
    }
    TFinalPickupResult result;
    ASSERT_TRUE(sco_CloseCashup(request(), result)) << result.reason.toStdString();
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSPUP")).size(), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
}

TEST_F(CashupClose, ACashupClosesOnceOnly)
{
    TFinalPickupResult result;
    ASSERT_TRUE(sco_CloseCashup(request(), result)) << result.reason.toStdString();
    TFinalPickupResult again;
    // The second request is identical, yet it is refused with the already-closed reason and adds
    // no row to any of the tables.
    EXPECT_FALSE(sco_CloseCashup(request(), again));
    EXPECT_EQ(again.reason, kTillAlreadyClosed);
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSPUP")).size(), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
}

TEST_F(CashupClose, TwoConnectionsClosingOneCashupCloseItOnce)
{
    auto other = secondConnection();
    ASSERT_TRUE(other);
    TFinalPickupResult first;
    // The global connection is swapped for one close and put back before the ASSERT. An ASSERT
    // leaves the test at once, and the global would otherwise still point at a connection that is
    // about to be destroyed.
    TtData& mine = tData();
    sfg_SetTillData(other.get());
    const bool closedThere = sco_CloseCashup(request(), first);
    sfg_SetTillData(&mine);
    ASSERT_TRUE(closedThere) << first.reason.toStdString();
    // This screen still holds the cash-up as open.
    Glob().SessionTillStatus = QStringLiteral("O");
    // The first close reset these globals too. Setting them back imitates a second till process
    // that has not noticed the close, so the refusal has to come from the database.
    Glob().SessionCashupNo = kCashup;
    TFinalPickupResult second;
    EXPECT_FALSE(sco_CloseCashup(request(), second));
    EXPECT_EQ(second.reason, kTillAlreadyClosed);
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSPUP")).size(), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
}

// Another till process closed the cash-up after this screen read it: as it stands, or already
// open again on the next cash-up.
struct ElsewhereCase {
    const char* name;
    const char* status;
    // The case with status O and number 8 shows why the status alone is not enough: the till is
    // open, but no longer on the cash-up being closed.
    int cashupNo;
};
class ClosedElsewhere : public CashupClose, public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(ClosedElsewhere, TheCloseIsRefusedAndStoresNothing)
{
    auto other = secondConnection();
    ASSERT_TRUE(other);
    // The change goes in through the other connection, so this session's globals still say cash-up
    // 7 is open when the close starts.
    SqlBatch b;
    b.add(SqlStatement(QStringLiteral("UPDATE POSTillMaster SET Status = ?, CashupNo = ?"),
                       {QString::fromLatin1(GetParam().status), GetParam().cashupNo}));
    ASSERT_TRUE(other->til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();

    TFinalPickupResult result;
    EXPECT_FALSE(sco_CloseCashup(request(), result));
    EXPECT_EQ(result.reason, kTillAlreadyClosed);
    EXPECT_EQ(pickups(), 0);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 0);
    EXPECT_EQ(inProgressCounts(), 4);
    EXPECT_TRUE(triggers(QStringLiteral("POSPUP")).isEmpty());
    // The row keeps what the other process wrote; a refused close must not put back its own number
    // or reset the pickups.
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QString::number(GetParam().cashupNo));
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 100);
}

INSTANTIATE_TEST_SUITE_P(Cashup, ClosedElsewhere,
                         ::testing::Values(ElsewhereCase{"Closed", "C", 0},
                                           ElsewhereCase{"OpenOnTheNextCashup", "O", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CashupClose, WithoutAFinalPickupTheTillClosesWithoutAPickupRow)
{
    TFinalPickupResult result;
    // With both amounts 0 there is no pickup row and no POSPUP trigger, but the close itself still
    // goes through. The history keeps the earlier 100, as nothing is added.
    ASSERT_TRUE(sco_CloseCashup(request(0, 0), result)) << result.reason.toStdString();
    EXPECT_FALSE(result.pickupStored);
    EXPECT_EQ(pickups(), 0);
    EXPECT_TRUE(triggers(QStringLiteral("POSPUP")).isEmpty());
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(Pickups AS INTEGER) FROM POSTillHistory")),
              QStringList{QStringLiteral("100")});
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    // The uncounted pickup leaves its work-in-progress counts for the screen to clear.
    EXPECT_EQ(inProgressCounts(), 4);
}

struct OverUnderCase {
    const char* name;
    double shown; // what the cash-up showed
    double stored; // what the history keeps
};
class OverUnderKept : public CashupClose, public ::testing::WithParamInterface<OverUnderCase> {};

// The amount shown is passed in with the request and stored rounded to cents, so -3.004 is kept as
// -3.00. A shortage stays negative.
TEST_P(OverUnderKept, TheHistoryHoldsTheOverOrShortTheCashierWasShown)
{
    TFinalPickupRequest r = request();
    r.overUnder = GetParam().shown;
    TFinalPickupResult result;
    ASSERT_TRUE(sco_CloseCashup(r, result)) << result.reason.toStdString();
    const QStringList kept =
        column(QStringLiteral("SELECT OverUnder FROM POSTillHistory WHERE CashUpNo = ?"), {kCashup});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_DOUBLE_EQ(kept.first().toDouble(), GetParam().stored);
    // The till row's own field starts the next session at nil.
    EXPECT_EQ(till(QStringLiteral("UnderOver")).toDouble(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cashup, OverUnderKept,
                         ::testing::Values(OverUnderCase{"Short", -10.05, -10.05}, OverUnderCase{"Over", 12.4, 12.4},
                                           OverUnderCase{"Balanced", 0, 0},
                                           OverUnderCase{"RoundedToCents", -3.004, -3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CashupClose, TheCashOfficeTillIsBranchParameter136Else17)
{
    const auto param = [](int number, const char* value) {
        TParameter p;
        p.ParamCode = QStringLiteral("BRANCH");
        p.ParamNo = number;
        p.ParamValue = QString::fromLatin1(value);
        return p;
    };
    // Parameter 136 is present but blank, which counts as not set, so 17 is used. With a real
    // value in 136, as in the second list, that one wins.
    Glob().TillParamList = {param(17, "17"), param(136, " ")};
    EXPECT_EQ(sco_CashOfficeTillNo(), QStringLiteral("17"));
    Glob().TillParamList = {param(17, "17"), param(136, "36")};
    EXPECT_EQ(sco_CashOfficeTillNo(), QStringLiteral("36"));
}

// ---- a close whose commit's outcome is not known ----

struct CloseFaultCase {
    const char* name;
    TtData::CommitFault fault;
    // Whether the data really reached the database. The caller is told of a failure in both cases,
    // so this is what the lookup has to find out.
    bool stored;
};

// GoogleTest finds this by overload when it prints a parameter; without it a struct like this is
// shown as raw bytes.
void PrintTo(const CloseFaultCase& c, std::ostream* os) { *os << c.name; }

class CloseCommitFault : public CashupClose, public ::testing::WithParamInterface<CloseFaultCase> {
protected:
    void SetUp() override
    {
        CashupClose::SetUp();
        // Registers the lookup that settles an uncertain close. It has to be in place before the
        // faulty commit, since the answer is worked out during the same call.
        sco_InstallUnsettledClose();
    }
    void TearDown() override
    {
        // The lookup is held globally, so an empty one is put in its place to keep it from
        // answering in later tests.
        sfg_SetCommitLookup(kUnsettledCashupClose, {});
        CashupClose::TearDown();
    }
    // Tells whether a record of an unsettled commit is still waiting; once the outcome is known
    // there must be none.
    static bool kept()
    {
        TUnsettledCommit commit;
        return sfg_ReadUnsettledCommit(commit);
    }
};

TEST_P(CloseCommitFault, IsLookedUpAndAnsweredAsStoredOrNotStored)
{
    db().injectCommitFault(GetParam().fault);
    TFinalPickupResult result;
    // The return value follows what the lookup found, not what the commit reported: a stored close
    // counts as success even though its commit came back as failed.
    EXPECT_EQ(sco_CloseCashup(request(), result), GetParam().stored) << result.reason.toStdString();
    EXPECT_FALSE(result.outcomeUnknown);
    EXPECT_FALSE(kept());
    if (GetParam().stored) {
        EXPECT_EQ(result.notice, kCloseWasStored.arg(kCashup));
        EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
        EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
        EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("C"));
        EXPECT_EQ(Glob().SessionCashupNo, 0);
        return;
    }
    EXPECT_EQ(result.code, QStringLiteral("010T-003"));
    EXPECT_EQ(result.reason, kCloseNotStored.arg(kCashup));
    // A close that was rolled back must not be reported as already closed, or the cashier would
    // not try again.
    EXPECT_FALSE(result.reason.contains(QStringLiteral("Already Closed")));
    expectNothingStored();
    EXPECT_EQ(Glob().SessionCashupNo, kCashup);
    // Closed again, once.
    TFinalPickupResult again;
    // No new fault is injected, so this close goes through normally and leaves one history row and
    // one pickup.
    ASSERT_TRUE(sco_CloseCashup(request(), again)) << again.reason.toStdString();
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
    EXPECT_EQ(pickups(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CloseCommitFault,
    ::testing::Values(CloseFaultCase{"StoredButReportedFailed", TtData::CommitFault::AfterCommit, true},
                      CloseFaultCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A close kept from before (the database did not answer then): the next close of the cash-up
// looks it up first and never stores it twice.
TEST_P(CloseCommitFault, AKeptCloseIsLookedUpBeforeTheCashupIsClosedAgain)
{
    if (GetParam().stored) {
        TFinalPickupResult first;
        ASSERT_TRUE(sco_CloseCashup(request(), first)) << first.reason.toStdString();
        // The screen still holds the cash-up as open.
        Glob().SessionTillStatus = QStringLiteral("O");
        Glob().SessionCashupNo = kCashup;
    }
    // The record names the cash-up by company, branch, till and number. It is written by hand here
    // to stand for a close whose outcome was left open earlier.
    ASSERT_TRUE(sfg_RecordUnsettledCommit({kUnsettledCashupClose, Glob().SessionCO, Glob().SessionBranch,
                                           Glob().SessionTillNo, QString(), QString::number(kCashup), QString()}));
    TFinalPickupResult result;
    // Both cases answer success. If the close was stored, it is recognised and not run again,
    // where without the record it would be refused as already closed. If it was not, the record is
    // dropped and a normal close follows, without a notice.
    ASSERT_TRUE(sco_CloseCashup(request(), result)) << result.reason.toStdString();
    EXPECT_FALSE(kept());
    EXPECT_EQ(result.notice, GetParam().stored ? kCloseWasStored.arg(kCashup) : QString());
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("C"));
}

} // namespace
