/*
 * Checks how till pickups, management pickups and float refills reach the database, and how the
 * pickup slip prints. A test stores a move through spk_StorePickup, smp_StorePickup or
 * sgr_RefillFloat, then reads back the till totals, pickup rows, SVRTrig triggers, coin counts and
 * logs it should have touched. The recurring rule is that a move is stored whole or not at all,
 * which RefusedWrites puts to the test by blocking the trigger insert. A pickup's date and time
 * tie it to its coin counts and its slip, so tests that look those up either fix the clock first
 * or take the moment from the outcome.
 */
#include "cashoffice/PickupSlip.h"
#include "cashoffice/Pickups.h"
#include "core/CashGuardLink.h"
#include "core/SysFuncGen.h"
#include "CashupTestEnv.h"
#include "print/PrintTestSupport.h"
#include "support/EscPosReader.h"
#include "support/RefusedWrites.h"

#include <limits>

using namespace till;
using namespace till::test;

namespace {
// The date half of the key that counts and slips are looked up by. It must be the same day as the
// Clock::setFixed calls below, in the slashed form the tables hold.
const QString kToday = QStringLiteral("2026/05/14");

// The demo till open on cash-up 7 with a float of 500.00 and 2,000.00 cash taken.
class PickupMoves : public CashupTest {
protected:
    void SetUp() override
    {
        CashupTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // lines below would run on a half-built session.
        if (HasFatalFailure())
            return;
        // Pickups starts at zero so that the tests can expect absolute totals, such as 1000 after
        // a pickup of 1000.
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, Pickups = 0"), {2000.0});
        // The first name labels the tdTender1 amount; the slip test finds it cut to nine
        // characters, as "Loyalty P".
        Glob().TenderName = {QStringLiteral("Loyalty Points"), QString(), QString(), QStringLiteral("EFT")};
    }
    // Stores a pickup that is expected to succeed. The check is not fatal, so on a refusal the
    // test goes on with whatever the outcome holds. Tests that expect a refusal, or that send a
    // log row along, call spk_StorePickup themselves. The row behind amended is borrowed and must
    // live until the call returns.
    TPickupOutcome store(const TTenderValues& amounts, const TPickupRow* amended = nullptr, bool counted = false)
    {
        TPickupMove move;
        move.amounts = amounts;
        move.amended = amended;
        move.coinageCaptured = counted;
        move.cofTillNo = QStringLiteral("99");
        TPickupOutcome outcome;
        EXPECT_TRUE(spk_StorePickup(move, SqlBatch(), outcome)) << outcome.reason.toStdString();
        return outcome;
    }
    // Reads the cash-up's pickups and expects exactly one. With none, value(0) hands back a
    // default row instead of reading past the end, so the test fails without crashing. The local
    // list hides the fixture's rows() helper inside this method.
    TPickupRow onlyPickup()
    {
        QList<TPickupRow> rows;
        QString error;
        EXPECT_TRUE(spk_ReadCashupPickups(kCashup, rows, error)) << error.toStdString();
        EXPECT_EQ(rows.size(), 1);
        return rows.value(0);
    }
    // Gives one line per pickup trigger, POSPUP for a stored pickup and POSPUD for a deleted one.
    // Ordering by RecID lets a test check the order of writing as well as the content.
    QStringList pickupTriggers()
    {
        return column(
            QStringLiteral("SELECT TxTp || '|' || Account || '|' || StockCode || '|' || Description1 || '|' || Text3 "
                           "FROM SVRTrig WHERE TxTp IN ('POSPUP', 'POSPUD') ORDER BY RecID"));
    }
    int pickups() { return rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")); }
    // Waits for a job before reading, because last() on an empty list is not allowed. On a timeout
    // it records a failure and returns no bytes, so the caller's own checks still run.
    QByteArray printedJob()
    {
        if (!printer.waitForJobs(1)) {
            ADD_FAILURE() << "no slip at the printer";
            return {};
        }
        return printer.jobs().last();
    }
};
} // namespace

TEST_F(PickupMoves, ANewPickupRaisesPickupsQueuesItsTriggerAndRekeysTheCountedCoins)
{
    coins();
    // The '99999999' date and time stand in for a pickup that does not exist yet: coins are
    // counted before the pickup has its moment. Storing with coinageCaptured set moves such rows
    // to the real date and time.
    exec(QStringLiteral(
        "INSERT INTO POSTillPickUpCount (CO, Branch, TillNo, CashupNo, PickUpDate, PickUpTime, CoinCode, CoinCount, "
        "Amount, CoinValue) VALUES ('01', '001', '01', 7, '99999999', '99999999', 'N100', 10, 1000, 100)"));
    // The stored pickup takes its time from this clock, which is why 11:05:00 is expected in the
    // outcome, in LastCashUpTime and in the count lookup.
    Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(11, 5, 0)));
    const TPickupOutcome out = store(tenders(1000));
    EXPECT_EQ(out.pickUpTime, QStringLiteral("11:05:00"));
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 1000.0);
    EXPECT_EQ(till(QStringLiteral("LastCashUpTime")), QStringLiteral("11:05:00"));
    EXPECT_EQ(pickupTriggers(), QStringList{QStringLiteral("POSPUP|01|7|Till Pickup : 01|Total Pickup: 1000")});
    // Without a capture the counts stay where they were; with one they follow the pickup.
    EXPECT_EQ(savedCounts(kToday, QStringLiteral("11:05:00")), QStringList());
    // A minute later, so that the second pickup has a key of its own and its counts can't be
    // mistaken for the first one's.
    Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(11, 6, 0)));
    store(tenders(1000), nullptr, true);
    // The last field reads back as a hundred times the Amount column: 10 coins of 100 make 1000,
    // shown as 100000.
    EXPECT_EQ(savedCounts(kToday, QStringLiteral("11:06:00")), QStringList{QStringLiteral("N100|10|100000")});
    // Both characters compared come from PickupNotes of the first pickup, since the separator
    // would otherwise show up among them.
    EXPECT_EQ(
        column(QStringLiteral("SELECT PickupNotes || '|' || COFTillNo || '|' || CashOfficeTill FROM POSTillPickUps "
                              "ORDER BY RecID"))
            .value(0)
            .left(2),
        QStringLiteral("10"));
}

// An amend is a delete and a new insert, not an update in place, so the row gets a new RecID and a
// new time. The till total moves by the difference: 300 stored, then amended to 250, leaves 300 -
// 300 + 250 = 250.
TEST_F(PickupMoves, AnAmendReplacesTheOldPickupWithTheDifferenceAndTheCountsFollowIt)
{
    coins();
    Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(10, 0, 0)));
    store(tenders(300));
    // The coinage capture of an amend keeps its counts under the old pickup's moment.
    exec(QStringLiteral("INSERT INTO POSTillPickUpCount (CO, Branch, TillNo, CashupNo, PickUpDate, PickUpTime, "
                        "CoinCode, CoinCount, "
                        "Amount, CoinValue) VALUES ('01', '001', '01', 7, ?, '10:00:00', 'N010', 25, 250, 10)"),
         {kToday});
    // Taken before the amend because it identifies the row to replace, by its old moment of
    // 10:00:00 as well as its RecID.
    const TPickupRow old = onlyPickup();
    Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(12, 30, 0)));
    store(tenders(250), &old);
    const TPickupRow now = onlyPickup();
    EXPECT_NE(now.recId, old.recId);
    EXPECT_EQ(now.pickUpTime, QStringLiteral("12:30:00"));
    EXPECT_EQ(now.total, 250.0);
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 250.0);
    // The deletion is queued between the two pickups, so whoever reads the triggers in order takes
    // off the 300 before adding the 250.
    EXPECT_EQ(pickupTriggers(), (QStringList{QStringLiteral("POSPUP|01|7|Till Pickup : 01|Total Pickup: 300"),
                                             QStringLiteral("POSPUD|01|7|DELETE Till Pickup : 01|DELETED Pickup: 300"),
                                             QStringLiteral("POSPUP|01|7|Till Pickup : 01|Total Pickup: 250")}));
    EXPECT_EQ(savedCounts(kToday, QStringLiteral("10:00:00")), QStringList());
    // The counts follow although store() was called without the counted flag: for an amend they
    // are found under the old pickup's moment, not under the '99999999' key.
    EXPECT_EQ(savedCounts(kToday, QStringLiteral("12:30:00")), QStringList{QStringLiteral("N010|25|25000")});
}

TEST_F(PickupMoves, AnAmendOfAPickupAlreadyGoneStoresNothing)
{
    store(tenders(300));
    TPickupRow old = onlyPickup();
    // Removes the row behind the till's back and leaves the Pickups total at 300. If the refused
    // amend had still applied its difference, the total below would read 250.
    exec(QStringLiteral("DELETE FROM POSTillPickUps"));
    TPickupMove move;
    move.amounts = tenders(250);
    move.amended = &old;
    TPickupOutcome out;
    EXPECT_FALSE(spk_StorePickup(move, SqlBatch(), out));
    EXPECT_EQ(out.code, QStringLiteral("100T-04"));
    EXPECT_EQ(out.reason, kPickupGone);
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 300.0);
    EXPECT_EQ(pickups(), 0);
}

TEST_F(PickupMoves, APickupOnATillClosedMeanwhileStoresNothing)
{
    // Closes the till after the fixture opened it, as if another session had cashed it up while
    // the pickup screen was open. The status has to be tested when storing, not only when the
    // screen opens.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = 'C'"));
    TPickupMove move;
    move.amounts = tenders(100);
    TPickupOutcome out;
    EXPECT_FALSE(spk_StorePickup(move, SqlBatch(), out));
    EXPECT_EQ(out.reason, kPickupTillNotOpen);
    EXPECT_EQ(pickups(), 0);
}

// Each move refused at its trigger leaves nothing of it; its retry stores it once.
TEST_F(PickupMoves, ARefusedTriggerLeavesNothingOfANewPickupOrAnAmendAndTheRetryStoresItOnce)
{
    coins();
    Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(10, 0, 0)));
    exec(QStringLiteral(
        "INSERT INTO POSTillPickUpCount (CO, Branch, TillNo, CashupNo, PickUpDate, PickUpTime, CoinCode, CoinCount, "
        "Amount, CoinValue) VALUES ('01', '001', '01', 7, '99999999', '99999999', 'N100', 3, 300, 100)"));
    TPickupMove move;
    move.amounts = tenders(300);
    move.coinageCaptured = true;
    // The log row is handed over with the move so that both succeed or fail together. While the
    // trigger is refused the log must stay empty, and after the retry it must hold one row, not
    // two.
    SqlBatch logRow;
    cg_WriteLog(logRow, QStringLiteral("O"), QStringLiteral("POSPUP"), QStringLiteral("7"), 300);
    TPickupOutcome out;
    {
        // The refusal lasts for this block only; the retry after it runs with the writes allowed
        // again.
        RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                              QStringLiteral("NEW.TxTp = 'POSPUP'"));
        // Makes sure the block is really in place, so that a refusal below can be put down to the
        // trigger.
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        EXPECT_FALSE(spk_StorePickup(move, logRow, out));
        EXPECT_EQ(out.code, QStringLiteral("100T-06"));
        EXPECT_EQ(pickups(), 0);
        EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 0.0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog")), 0);
        EXPECT_EQ(savedCounts(), QStringList{QStringLiteral("N100|3|30000")});
    }
    // Reuses the same move and log row on purpose: a refused store must leave its inputs fit for a
    // second try.
    ASSERT_TRUE(spk_StorePickup(move, logRow, out)) << out.reason.toStdString();
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 300.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog WHERE TranType = 'O' AND TxTp = 'POSPUP'")), 1);

    const TPickupRow old = onlyPickup();
    Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(12, 0, 0)));
    TPickupMove amend;
    amend.amounts = tenders(250);
    amend.amended = &old;
    {
        // Only the POSPUP insert is refused. An amend queues its POSPUD first, so that write gets
        // through and has to be rolled back; the zero count of POSPUD rows below shows that it
        // was, along with the old row, the total of 300 and the counts at 10:00:00.
        RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                              QStringLiteral("NEW.TxTp = 'POSPUP'"));
        EXPECT_FALSE(spk_StorePickup(amend, SqlBatch(), out));
        EXPECT_EQ(onlyPickup().recId, old.recId);
        EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 300.0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSPUD'")), 0);
        EXPECT_EQ(savedCounts(kToday, QStringLiteral("10:00:00")), QStringList{QStringLiteral("N100|3|30000")});
    }
    ASSERT_TRUE(spk_StorePickup(amend, SqlBatch(), out)) << out.reason.toStdString();
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 250.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSPUD'")), 1);
    EXPECT_EQ(savedCounts(kToday, QStringLiteral("12:00:00")), QStringList{QStringLiteral("N100|3|30000")});
}

// ---- management pickups ----

namespace {
// Adds the cash-office records in POSCOFMaster that a management pickup works on. A record waits
// with status 'O' and becomes 'C' once picked up, and the PU columns then hold what was taken.
class ManagementPickups : public PickupMoves {
protected:
    // Cards and wallets are fixed at 50 and 5, so a record's total is its cash plus 55.
    void record(const QString& tillNo, int cashupNo, double cash, const QString& status = QStringLiteral("O"))
    {
        exec(QStringLiteral("INSERT INTO POSCOFMaster (CO, Branch, TillNo, CashUpNo, CashUpDate, Cash, CreditCards, "
                            "Wallets, Status) "
                            "VALUES ('01', '001', ?, ?, '2026/05/13', ?, 50, 5, ?)"),
             {tillNo, cashupNo, cash, status});
    }
    // Cash-up numbers can repeat between tills, so the till number is needed to find one record.
    // Gives 0 when there is no match.
    qint64 recIdOf(const QString& tillNo, int cashupNo)
    {
        return column(QStringLiteral("SELECT RecID FROM POSCOFMaster WHERE TillNo = ? AND CashUpNo = ?"),
                      {tillNo, cashupNo})
            .value(0)
            .toLongLong();
    }
    // "Status|PUCash|PickUpTime" of the record.
    QString cof(const QString& tillNo, int cashupNo)
    {
        // Nulls are turned into 0 and an empty time, so a record not yet picked up reads "O|0|"
        // and tests can compare its start.
        const QString where = QStringLiteral(" FROM POSCOFMaster WHERE TillNo = ? AND CashUpNo = ?");
        const QString status = column(QStringLiteral("SELECT Status") + where, {tillNo, cashupNo}).value(0);
        const double cash =
            column(QStringLiteral("SELECT COALESCE(PUCash, 0)") + where, {tillNo, cashupNo}).value(0).toDouble();
        const QString time =
            column(QStringLiteral("SELECT COALESCE(PickUpTime, '')") + where, {tillNo, cashupNo}).value(0);
        return status + QLatin1Char('|') + QString::number(cash) + QLatin1Char('|') + time;
    }
};
} // namespace

// Both records carry cash-up 42, so a pickup that closed records by cash-up number would close the
// two of them. The RecID decides which one is meant, and the record of till 01 must stay open.
TEST_F(ManagementPickups, ThePickupClosesOnlyTheChosenRecordEvenWhenCashupNumbersCoincide)
{
    record(QStringLiteral("01"), 42, 900);
    record(QStringLiteral("02"), 42, 700);
    QList<TCofRecord> list;
    QString error;
    ASSERT_TRUE(smp_ReadRecords(list, error)) << error.toStdString();
    ASSERT_EQ(list.size(), 2);
    // Till 02 was inserted last and so comes first: 700 + 50 + 5 = 755.
    EXPECT_EQ(list[0].totalValue, 755.0); // cash, cards and wallets of the newest record first
    TPickupOutcome out;
    const qint64 chosen = recIdOf(QStringLiteral("02"), 42);
    SqlBatch logRow;
    cg_WriteLog(logRow, QStringLiteral("O"), QStringLiteral("POSPUP"), QStringLiteral("7"), 700);
    ASSERT_TRUE(smp_StorePickup(chosen, 42, tenders(700), QStringLiteral("99"), logRow, out))
        << out.reason.toStdString();
    EXPECT_TRUE(cof(QStringLiteral("02"), 42).startsWith(QStringLiteral("C|700|09:30:15")));
    EXPECT_TRUE(cof(QStringLiteral("01"), 42).startsWith(QStringLiteral("O|")));
    // The description carries till 01 although the record picked up belongs to till 02; the
    // trigger is tied to the record through cash-up number 42.
    EXPECT_EQ(
        column(QStringLiteral("SELECT TxTp || '|' || StockCode || '|' || Description1 || '|' || Text3 FROM SVRTrig")),
        QStringList{QStringLiteral("POSPUP|42|Management Pickup : 01|Total Pickup: 700")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps WHERE CashupNo = 42")), 1);
    // No till totals change.
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 0.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog")), 1);
}

TEST_F(ManagementPickups, ARecordPickedUpAlreadyIsRefusedAndKeepsItsFirstAmounts)
{
    record(QStringLiteral("01"), 42, 900);
    TPickupOutcome out;
    const qint64 id = recIdOf(QStringLiteral("01"), 42);
    ASSERT_TRUE(smp_StorePickup(id, 42, tenders(900), QStringLiteral("99"), SqlBatch(), out));
    // The second amount differs from the first so that an overwrite would show: PUCash must stay
    // at 900, not become 10.
    EXPECT_FALSE(smp_StorePickup(id, 42, tenders(10), QStringLiteral("99"), SqlBatch(), out));
    EXPECT_EQ(out.reason, kCofAlreadyPickedUp);
    EXPECT_TRUE(cof(QStringLiteral("01"), 42).startsWith(QStringLiteral("C|900|")));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")), 1);
}

TEST_F(ManagementPickups, OfTwoConnectionsPickingUpOneRecordOnlyOneStoresIt)
{
    record(QStringLiteral("01"), 42, 900);
    const qint64 id = recIdOf(QStringLiteral("01"), 42);
    auto other = secondConnection();
    ASSERT_TRUE(other);
    // The other connection picks the record up first, as another till's manager would.
    SqlBatch theirs;
    // Changes the status and the amount but adds no pickup row or trigger, so the zero counts at
    // the end show that our own refused attempt wrote nothing.
    theirs.add(SqlStatement(
        QStringLiteral("UPDATE POSCOFMaster SET Status = 'C', PUCash = 900 WHERE RecID = ? AND Status = 'O'"), {id}));
    ASSERT_TRUE(other->til_ExecSQL(theirs, false));
    TPickupOutcome out;
    EXPECT_FALSE(smp_StorePickup(id, 42, tenders(900), QStringLiteral("99"), SqlBatch(), out));
    EXPECT_EQ(out.reason, kCofAlreadyPickedUp);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig")), 0);
}

TEST_F(ManagementPickups, ARefusedTriggerLeavesTheRecordPendingAndTheRetryPicksItUpOnce)
{
    record(QStringLiteral("01"), 42, 900);
    const qint64 id = recIdOf(QStringLiteral("01"), 42);
    TPickupOutcome out;
    {
        // No condition is given here, so every insert into SVRTrig is refused. The record must
        // then go back to "O|0|", or the retry would be turned down as already picked up.
        RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
        EXPECT_FALSE(smp_StorePickup(id, 42, tenders(900), QStringLiteral("99"), SqlBatch(), out));
        EXPECT_TRUE(cof(QStringLiteral("01"), 42).startsWith(QStringLiteral("O|0|")));
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")), 0);
    }
    ASSERT_TRUE(smp_StorePickup(id, 42, tenders(900), QStringLiteral("99"), SqlBatch(), out));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")), 1);
}

// ---- the refill ----

TEST_F(PickupMoves, TheRefillRaisesTheFloatWithItsAuditAndTriggerOrNothingWhenRefused)
{
    // The float, its audit row and its POSTLO trigger belong together. With the trigger refused
    // the float stays at 500 and no audit is left; the retry then gives 500 + 2000 = 2500, and
    // both the audit and the trigger carry cash-up 7.
    double newFloat = 0;
    QString code, reason;
    {
        RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
        EXPECT_FALSE(sgr_RefillFloat(2000, newFloat, code, reason));
        EXPECT_EQ(till(QStringLiteral("OpenFloat")).toDouble(), 500.0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit")), 0);
    }
    ASSERT_TRUE(sgr_RefillFloat(2000, newFloat, code, reason)) << reason.toStdString();
    EXPECT_EQ(newFloat, 2500.0);
    EXPECT_EQ(till(QStringLiteral("OpenFloat")).toDouble(), 2500.0);
    EXPECT_EQ(audits(), QStringList{QStringLiteral("N|7 - OPEN FLOAT|612345678901")});
    const QStringList t = triggers(QStringLiteral("POSTLO"));
    ASSERT_EQ(t.size(), 1);
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("01|7|612345678901|ThandiMokoena|2500|2026/05/14  -  09:30:15")))
        << t[0].toStdString();
}

// ---- amounts out of range ----

struct OutOfRangeCase {
    int tender; // index into the ten amounts
    double amount;
    // Compared with the whole reason, so a change of wording in the range checks has to be made
    // here too.
    const char* reason;
};

// Built on ManagementPickups so that each case can be put through both the till pickup and the
// management pickup, which must refuse it with the same reason.
class PickupAmountRange : public ManagementPickups, public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(PickupAmountRange, NothingIsStoredForAnAmountTheTillCannotKeep)
{
    const OutOfRangeCase& c = GetParam();
    // Starts from a valid 100 in cash and spoils one tender, so the refusal comes from that amount
    // or from the total it leads to.
    TTenderValues amounts = tenders(100);
    amounts[size_t(c.tender)] = c.amount;
    TPickupMove move;
    move.amounts = amounts;
    move.cofTillNo = QStringLiteral("99");
    TPickupOutcome out;
    EXPECT_FALSE(spk_StorePickup(move, SqlBatch(), out));
    EXPECT_EQ(out.reason, QString::fromLatin1(c.reason));
    // A range refusal carries a reason but no code, unlike refusals such as 100T-04 for a pickup
    // that is gone.
    EXPECT_TRUE(out.code.isEmpty());

    record(QStringLiteral("01"), 42, 900);
    TPickupOutcome management;
    EXPECT_FALSE(
        smp_StorePickup(recIdOf(QStringLiteral("01"), 42), 42, amounts, QStringLiteral("99"), SqlBatch(), management));
    EXPECT_EQ(management.reason, QString::fromLatin1(c.reason));
    EXPECT_TRUE(cof(QStringLiteral("01"), 42).startsWith(QStringLiteral("O|0|")));

    // Checked after both attempts, so these counts cover the till pickup and the management pickup
    // together.
    EXPECT_EQ(pickups(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig")), 0);
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 0.0);
}

// The limit applies to each tender and again to the sum. Vouchers of 100000000.00 are one cent
// over by themselves, while cheques of 99999999.99 are just allowed and fail only with the 100
// cash added, at 100000099.99.
INSTANTIATE_TEST_SUITE_P(
    Amounts, PickupAmountRange,
    ::testing::Values(OutOfRangeCase{tdCash, -100, "Cash may not be negative"},
                      OutOfRangeCase{tdCheques, -0.01, "Cheques may not be negative"},
                      OutOfRangeCase{tdCash, std::numeric_limits<double>::quiet_NaN(), "Cash is not a valid amount."},
                      OutOfRangeCase{tdCreditCards, std::numeric_limits<double>::infinity(),
                                     "CreditCards is not a valid amount."},
                      OutOfRangeCase{tdCash, 1e300, "Cash may not be more than 99999999.99"},
                      OutOfRangeCase{tdVouchers, 100000000.00, "Vouchers may not be more than 99999999.99"},
                      OutOfRangeCase{tdCheques, 99999999.99, "The pickup total may not be more than 99999999.99"}));

struct RefillCase {
    double amount;
    const char* reason;
};

class RefillRange : public PickupMoves, public ::testing::WithParamInterface<RefillCase> {};

// A refused amount must leave no trace: the float stays at the fixture's 500 and neither an audit
// row nor a trigger is written.
TEST_P(RefillRange, AnAmountTheTillCannotKeepLeavesTheFloat)
{
    double newFloat = 0;
    QString code, reason;
    EXPECT_FALSE(sgr_RefillFloat(GetParam().amount, newFloat, code, reason));
    EXPECT_EQ(reason, QString::fromLatin1(GetParam().reason));
    EXPECT_EQ(till(QStringLiteral("OpenFloat")).toDouble(), 500.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig")), 0);
}

// Negative infinity is reported as not valid rather than as negative, so the check for a finite
// number has to come before the sign check. The last amount is within the limit itself, but 500 +
// 99999999.99 = 100000499.99 is not.
INSTANTIATE_TEST_SUITE_P(
    Amounts, RefillRange,
    ::testing::Values(RefillCase{-2000, "The refill amount may not be negative"},
                      RefillCase{std::numeric_limits<double>::quiet_NaN(), "The refill amount is not a valid amount."},
                      RefillCase{-std::numeric_limits<double>::infinity(), "The refill amount is not a valid amount."},
                      RefillCase{1e14, "The refill amount may not be more than 99999999.99"},
                      RefillCase{99999999.99, "The float after the refill may not be more than 99999999.99"}));

// ---- the slip ----

TEST_F(PickupMoves, TheOfficeCopyPrintsByteForByteWithWalletsInTheTotalAndOpensTheDrawer)
{
    // Five tenders are filled so that the total proves each is counted: 1000 + 250.50 + 40 + 50 +
    // 12.25 = 1352.75. Leaving out the wallets would give 1302.75.
    TTenderValues t = tenders(1000, 250.5, 40);
    t[tdWallets] = 50;
    t[tdTender1] = 12.25;
    const TPickupOutcome out = store(t);
    // Printing works in two steps: the request names the pickup by cash-up, date and time, and
    // spu_PrintPickup then looks up that row. The moment must therefore be the one the store
    // returned.
    spu_SessionRequest(kCashup, out.pickUpDate, out.pickUpTime, QStringLiteral("PICKUP"), QStringLiteral("ADMIN"),
                       true);
    QString error;
    ASSERT_TRUE(spu_PrintPickup(error)) << error.toStdString();
    const QByteArray job = printedJob();
    // The golden file fixes the exact bytes, so a deliberate change to the layout needs a new one.
    // The line checks after it say which parts matter when the bytes differ.
    expectGolden(QStringLiteral("pickup-office.bin"), job);
    const QStringList lines = sfgt_ReadEscPos(job).lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Wallets  :      50.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Loyalty P:      12.25")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TOTAL    :    1352.75")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TILL PICKUP")));
    // ESC p is the ESC/POS pulse that opens the cash drawer. It has to come last in the job, and
    // the length is given because the bytes are raw data, not text.
    EXPECT_TRUE(job.endsWith(QByteArray("\x1b\x70\x31", 3)));
}

// The mode decides the title and the user the copy: MANPICKUP prints "MANAGEMENT PICKUP" and TILL
// marks the slip as the cashier's. The row itself is an ordinary pickup, so the title comes from
// the request alone.
TEST_F(PickupMoves, TheCashierCopyAndTheManagementTitleOpenNoDrawer)
{
    const TPickupOutcome out = store(tenders(100));
    spu_SessionRequest(kCashup, out.pickUpDate, out.pickUpTime, QStringLiteral("MANPICKUP"), QStringLiteral("TILL"),
                       false);
    QString error;
    ASSERT_TRUE(spu_PrintPickup(error)) << error.toStdString();
    const QByteArray job = printedJob();
    const QStringList lines = sfgt_ReadEscPos(job).lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("MANAGEMENT PICKUP")));
    EXPECT_TRUE(lines.contains(sfg_CentreText(QStringLiteral("*** CASHIER COPY ***"), 39)))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral(":  ")).filter(QStringLiteral("Cash     :")).size(), 1);
    // Searches the whole job, not just its end, for the drawer pulse with any parameter.
    EXPECT_FALSE(job.contains(QByteArray("\x1b\x70", 2)));
}

TEST_F(PickupMoves, ARowThatIsGoneIsNotFoundAndNothingPrints)
{
    // No pickup was stored in this test, so the requested moment matches no row. The request
    // itself reports nothing; the miss shows when printing, whose error names the cash-up, date
    // and time that were looked for.
    spu_SessionRequest(kCashup, kToday, QStringLiteral("08:00:00"), QStringLiteral("PICKUP"), QStringLiteral("ADMIN"),
                       true);
    QString error;
    EXPECT_FALSE(spu_PrintPickup(error));
    EXPECT_EQ(
        error,
        QStringLiteral("[SysPrtPickup.spu_PrintPickup] Error printing pickup. Reason: System Error: Pickup Record NOUT "
                       "FOUND: 7 - 2026/05/14 08:00:00"));
    EXPECT_TRUE(printer.settledJobs().isEmpty());
}
