// The fault sweep over the cash office's money writes: opening the till, payouts and receipts,
// pickups. Each batch a flow commits is failed at its COMMIT, after it landed and before, and
// the run is judged by the stored rows and what the cashier was told. Each flow runs as its
// screen does: a move the till says is not stored is entered again.
#include "CashupTestEnv.h"
#include "cashoffice/CashupClose.h"
#include "cashoffice/Disbursements.h"
#include "cashoffice/Pickups.h"
#include "cashoffice/TillClose.h"
#include "cashoffice/TillOpen.h"
#include "cashoffice/TillRestart.h"
#include "cashoffice/TillUnlock.h"
#include "core/TillStatus.h"
#include "core/DocNumbers.h"
#include "core/UnsettledCommit.h"
#include "support/CommitSweep.h"

using namespace till;
using namespace till::test;

namespace {

// Each test hands sweepFlow a flow that acts like the cashier and a judge that reads the stored
// rows afterwards. Because the flow runs many times on one database, judges compare against counts
// taken at the start of the run, or against a cash-up number used by that run alone.
class CashOfficeSweep : public CashupTest, public ::testing::WithParamInterface<CommitSweep::Means> {
protected:
    void TearDown() override
    {
        // A commit still kept as unsettled would otherwise be met by the next test's first open or
        // close.
        sfg_ForgetUnsettledCommit();
        CashupTest::TearDown();
    }
    // Text that is no number, such as the "<no row>" that till() gives for a missing row, reads as
    // 0.
    double tillValue(const char* column) { return till(QLatin1String(column)).toDouble(); }
    // rows() gives -1 when the query returns nothing. Two failed counts then differ by 0, so a
    // judge expecting one new row still fails.
    int counted(const QString& sql, std::initializer_list<QVariant> values = {}) { return rows(sql, values); }
    // A second each run: the till's moments are the clock's.
    void tick() { Clock::setFixed(Clock::now().addSecs(1)); }
};

TEST_P(CashOfficeSweep, OpeningTheTillOpensItOnceAndSaysSoOnlyWhenItKnows)
{
    sot_InstallUnsettledOpen();
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int opens = 0;
    const auto prepare = [&] {
        tick();
        // Closed, as a till is before it opens.
        exec(QStringLiteral("UPDATE POSTillMaster SET Status = 'C'"));
        // The session's status is kept apart from the row's, so both are put back to closed.
        Glob().SessionTillStatus = QStringLiteral("C");
        // Earlier runs leave their audit rows behind, so the judge needs the count from before
        // this run.
        opens = counted(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit WHERE Details LIKE 'New Unlock Key%'"));
    };
    const auto flow = [&] {
        sot().sot_OpenFloat = 250;
        sot().sot_CashierName = QStringLiteral("ThandiMokoena");
        // The cashier presses OPEN again after a failure, as the screen lets them.
        if (!sot_OpenTill()) {
            // The sweep is disarmed first so that the second press meets no fault; only its
            // handling of what the first press left behind is under test.
            sweep.disarm();
            sot_OpenTill();
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int added =
            counted(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit WHERE Details LIKE 'New Unlock Key%'")) - opens;
        // One new key in the audit means one open. A second press that opened anew after a landed
        // commit would make it 2.
        EXPECT_EQ(added, 1) << "opened once";
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
        EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("O"));
        EXPECT_EQ(till(QStringLiteral("CashupNo")).toInt(), Glob().SessionCashupNo) << "the session is the stored one";
        EXPECT_EQ(till(QStringLiteral("UnlockKey")), Glob().TillSettings.UnLockKey);
        // Once the open is settled nothing may stay behind as unsettled, or a later open would
        // look up a commit that is already dealt with.
        TUnsettledCommit kept;
        EXPECT_FALSE(sfg_ReadUnsettledCommit(kept));
    };
    sweepFlow(sweep, prepare, flow, judge);
}

TEST_P(CashOfficeSweep, APayoutOrReceiptIsStoredOnceWithTheTillsCashAndNeverEnteredTwice)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, Payouts = 0"), {2000.0});
    // The disbursement names its till row by RecID, which is read from the database rather than
    // assumed.
    const qint64 recId =
        column(QStringLiteral("SELECT RecID FROM POSTillMaster WHERE TillNo = '01'")).value(0).toLongLong();
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    for (const QString& txTp : {kPayoutTxTp, kReceiptTxTp}) {
        SCOPED_TRACE(txTp.toStdString());
        // A payout takes cash out of the till and a receipt puts it in.
        const double sign = txTp == kPayoutTxTp ? -1 : 1;
        int before = 0;
        double cash = 0;
        bool toldStored = false;
        // Raised before use, so the first run stores 5001. It starts over for receipts, which is
        // why rows are counted by TxTp.
        int docNo = 5000;
        const auto flow = [&] {
            tick();
            // There is no prepare step here, so the flow takes its own baselines before the first
            // attempt.
            before = counted(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts WHERE TxTp = ?"), {txTp});
            cash = tillValue("Cash");
            TDisbursement d;
            d.txTp = txTp;
            d.docNo = QString::number(++docNo);
            d.payoutCode = QStringLiteral("DEL");
            d.payee = QStringLiteral("BAKERY");
            d.amount = 115;
            d.tillRecId = recId;
            QString code, reason;
            toldStored = sdb_StoreDisbursement(d, SqlBatch(), code, reason);
            // Process again, with the same number, as the screen does.
            if (!toldStored) {
                sweep.disarm();
                // The same d goes in again with its DocNo unchanged, so a first attempt that
                // landed can be recognised instead of being written a second time.
                toldStored = sdb_StoreDisbursement(d, SqlBatch(), code, reason);
            }
        };
        const auto judge = [&](const std::string& run) {
            SCOPED_TRACE(run);
            const int stored =
                counted(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts WHERE TxTp = ?"), {txTp}) - before;
            EXPECT_EQ(stored, 1) << "stored once, never twice";
            EXPECT_TRUE(toldStored);
            // From 2000 the first payout must leave 1885. Tying the change to the number of stored
            // rows shows a row without its cash, or cash without its row.
            EXPECT_DOUBLE_EQ(tillValue("Cash"), cash + sign * 115 * stored);
        };
        sweepFlow(sweep, {}, flow, judge);
    }
}

TEST_P(CashOfficeSweep, APickupIsStoredOnceAndTheTillsPickupsFollowIt)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, Pickups = 0"), {2000.0});
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int before = 0;
    double pickups = 0;
    // Declared outside the lambdas because the flow sets them and the judge reads them after it.
    bool unknown = false, stored = false;
    const auto flow = [&] {
        tick();
        before = counted(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps"));
        pickups = tillValue("Pickups");
        TPickupMove move;
        move.amounts = tenders(300, 80);
        move.cofTillNo = QStringLiteral("99");
        TPickupOutcome outcome;
        stored = spk_StorePickup(move, SqlBatch(), outcome);
        // Read before any retry, since the second call reuses the same outcome object.
        unknown = outcome.outcomeUnknown;
        // Entered again unless the till said it might be stored.
        if (!stored && !unknown) {
            sweep.disarm();
            stored = spk_StorePickup(move, SqlBatch(), outcome);
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        const int added = counted(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")) - before;
        EXPECT_EQ(added, 1) << "stored once, never twice";
        // A run that ended with an unknown outcome is not entered again and so fails here: in this
        // sweep the till must always find out what happened.
        EXPECT_TRUE(stored);
        // 300 and 80 make 380, added once for the one stored pickup.
        EXPECT_DOUBLE_EQ(tillValue("Pickups"), pickups + 380 * added);
    };
    sweepFlow(sweep, {}, flow, judge);
}

TEST_P(CashOfficeSweep, ACashupClosesOnceWithItsFinalPickup)
{
    sco_InstallUnsettledClose();
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    // Each run gets its own cash-up number, 71 for the first, so the judge can count rows for this
    // run without a baseline.
    int cashupNo = 70;
    const auto prepare = [&] {
        tick();
        openTillRow(QStringLiteral("2026/05/14"), ++cashupNo, QStringLiteral("612345678901"));
    };
    bool closed = false;
    const auto flow = [&] {
        TFinalPickupRequest request;
        request.cashupNo = cashupNo;
        // Only the cash tender is given a value here; the judge checks that the final pickup is
        // stored once, not its amounts.
        request.amounts[tdCash] = 402;
        request.cofTillNo = QStringLiteral("99");
        request.closeFloat = 500;
        TFinalPickupResult result;
        closed = sco_CloseCashup(request, result);
        // CLOSE pressed again, as the screen offers.
        if (!closed) {
            sweep.disarm();
            // The same request is sent again, with the same cash-up number, so a close that landed
            // on the first press must not produce a second history row or pickup.
            closed = sco_CloseCashup(request, result);
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(closed);
        EXPECT_EQ(counted(QStringLiteral("SELECT COUNT(*) FROM POSTillHistory WHERE CashUpNo = ?"), {cashupNo}), 1);
        // The pickup is counted along with the history row, because a close that stored one
        // without the other would leave the cash-up incomplete.
        EXPECT_EQ(counted(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps WHERE CashupNo = ?"), {cashupNo}), 1);
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
        TUnsettledCommit kept;
        EXPECT_FALSE(sfg_ReadUnsettledCommit(kept));
    };
    sweepFlow(sweep, prepare, flow, judge);
}

TEST_P(CashOfficeSweep, ARestartClosesTheOldCashupOnceAndOpensOneNew)
{
    sot_InstallUnsettledOpen();
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    int cashupNo = 80;
    // Total history rows before the run, needed because a restart can go wrong under a cash-up
    // number the test did not choose.
    int closes = 0;
    const auto prepare = [&] {
        tick();
        openTillRow(QStringLiteral("2026/05/14"), ++cashupNo, QStringLiteral("612345678901"));
        closes = counted(QStringLiteral("SELECT COUNT(*) FROM POSTillHistory"));
    };
    // Starts as a failure value, so the judge cannot pass on a result the flow never set.
    RestartResult result = RestartResult::CloseFailed;
    const auto flow = [&] {
        result = srt_RestartTill(250, QStringLiteral("ThandiMokoena"));
        // RESTART pressed again unless the till said the outcome is not known.
        if (result != RestartResult::Restarted && result != RestartResult::OutcomeUnknown) {
            sweep.disarm();
            result = srt_RestartTill(250, QStringLiteral("ThandiMokoena"));
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(result, RestartResult::Restarted);
        EXPECT_EQ(counted(QStringLiteral("SELECT COUNT(*) FROM POSTillHistory WHERE CashUpNo = ?"), {cashupNo}), 1);
        // The count by number above would miss a retry that closed the freshly opened session too,
        // since that one has a different cash-up number. The total would then rise by 2.
        EXPECT_EQ(counted(QStringLiteral("SELECT COUNT(*) FROM POSTillHistory")) - closes, 1)
            << "one session closed, not two";
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
        // The row must have moved on from the number prepared for this run, which shows that a new
        // session was opened and not the old one reopened.
        EXPECT_NE(till(QStringLiteral("CashupNo")).toInt(), cashupNo);
        EXPECT_EQ(till(QStringLiteral("CashupNo")).toInt(), Glob().SessionCashupNo) << "the session is the stored one";
        EXPECT_EQ(till(QStringLiteral("UnlockKey")), Glob().TillSettings.UnLockKey);
    };
    sweepFlow(sweep, prepare, flow, judge);
}

// Lock and unlock run as one flow, so faults can fall on the commits of either step. The step that
// reports failure is repeated alone, and the run has to end open in both the row and the session.
TEST_P(CashOfficeSweep, LockAndUnlockLeaveTheSessionAsTheTillRowSays)
{
    CommitSweep sweep(tData(), GetParam());
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    const QString key = QStringLiteral("612345678901");
    bool locked = false, unlocked = false;
    const auto flow = [&] {
        locked = su_Set_TillStatus(Glob().SessionTillNo, QStringLiteral("L"));
        if (!locked) {
            sweep.disarm();
            locked = su_Set_TillStatus(Glob().SessionTillNo, QStringLiteral("L"));
        }
        // Reached only after the lock was tried again if needed, so the unlock starts from a
        // locked till when the lock succeeded.
        unlocked = stu_UnlockTill(key);
        if (!unlocked) {
            sweep.disarm();
            unlocked = stu_UnlockTill(key);
        }
    };
    const auto judge = [&](const std::string& run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(locked);
        EXPECT_TRUE(unlocked);
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
        EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("O"));
    };
    sweepFlow(sweep, {}, flow, judge);
}

// Runs each sweep test once per way of failing the commit; the lambda turns the value into the
// suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Means, CashOfficeSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         [](const auto& info) { return info.param == CommitSweep::Means::Seam ? "Seam" : "Real"; });

// The open's commit cannot be read back: the cashier is not told it failed, and the next OPEN
// looks it up before opening anew.
class UnknownOpen : public CashupTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        sfg_ForgetUnsettledCommit();
        CashupTest::TearDown();
    }
};

// Presses OPEN three times: with the commit failing and the database unreachable, with it still
// unreachable, and with it answering again. The parameter says whether the first commit really
// landed, and the stored end state must be the same either way.
TEST_P(UnknownOpen, IsLookedUpByTheNextOpenAndNeverOpenedTwice)
{
    const bool landed = GetParam();
    sot_InstallUnsettledOpen();
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = 'C'"));
    Glob().SessionTillStatus = QStringLiteral("C");
    CommitSweep sweep(tData(), CommitSweep::Means::Real);
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    // Only the batch that updates the till row is failed, and landed decides whether its rows are
    // in the database when the error is reported.
    sweep.armWhere(QStringLiteral("UPDATE POSTillMaster"), landed);
    // Stops the read-back that would otherwise settle the commit at once, which is what makes the
    // outcome unknown.
    sweep.setReachable(false);
    sot().sot_OpenFloat = 250;
    sot().sot_CashierName = QStringLiteral("ThandiMokoena");
    EXPECT_FALSE(sot_OpenTill());
    // Without the fault having fired, the false result above would prove nothing about unknown
    // commits.
    ASSERT_TRUE(sweep.fired());
    EXPECT_TRUE(sot().sot_OutcomeUnknown);
    EXPECT_TRUE(sot().sot_ErrorText.contains(QStringLiteral("is not known"))) << sot().sot_ErrorText.toStdString();
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_NE(d.code, QStringLiteral("TIL-004")) << "no failure said for a commit that may have landed";
    // The session stays closed even in the landed case, where the row already says open, because
    // the till cannot yet confirm it.
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("C"));
    // Pressed again while the database still cannot answer: nothing opens anew.
    sweep.disarm();
    // The fault is gone, so this refusal comes only from the lookup that cannot be answered.
    EXPECT_FALSE(sot_OpenTill());
    EXPECT_TRUE(sot().sot_OutcomeUnknown);

    sweep.setReachable(true);
    ASSERT_TRUE(sot_OpenTill()) << sot().sot_ErrorText.toStdString();
    // The notice appears only when the lookup found the earlier open; when it had not landed, this
    // press opens the till in the ordinary way and has nothing to name.
    EXPECT_EQ(sot().sot_Notice.isEmpty(), !landed) << "a stored open is named";
    // One key in both cases: written by the first press if it landed, otherwise by the third.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit WHERE Details LIKE 'New Unlock Key%'")), 1);
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")).toInt(), Glob().SessionCashupNo);
    EXPECT_EQ(till(QStringLiteral("UnlockKey")), Glob().TillSettings.UnLockKey);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownOpen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Landed" : "NotLanded"; });

// A payout whose commit cannot be read back: Process again looks the number up first, and
// writes only once the database says it is not there.
class UnknownPayout : public CashupTest, public ::testing::WithParamInterface<bool> {};

// The same three attempts for a payout. One TDisbursement is passed through them all, because its
// outcomeUnknown flag carries what the earlier attempt left open.
TEST_P(UnknownPayout, IsNeverWrittenTwiceAndStoredOnceTheDatabaseAnswers)
{
    const bool landed = GetParam();
    const qint64 recId =
        column(QStringLiteral("SELECT RecID FROM POSTillMaster WHERE TillNo = '01'")).value(0).toLongLong();
    CommitSweep sweep(tData(), CommitSweep::Means::Real);
    QString error;
    ASSERT_TRUE(sweep.attach(error)) << error.toStdString();
    // txTp is left at its default; the trigger check at the end reads it back as a payout.
    TDisbursement d;
    d.docNo = QStringLiteral("7001");
    d.payoutCode = QStringLiteral("DEL");
    d.payee = QStringLiteral("BAKERY");
    d.amount = 115;
    d.tillRecId = recId;
    sweep.armWhere(QStringLiteral("INSERT INTO POSPayOuts"), landed);
    sweep.setReachable(false);
    QString code, reason;
    EXPECT_FALSE(sdb_StoreDisbursement(d, SqlBatch(), code, reason));
    ASSERT_TRUE(sweep.fired());
    EXPECT_TRUE(d.outcomeUnknown);
    EXPECT_TRUE(reason.contains(QStringLiteral("is not known"))) << reason.toStdString();
    // With the fault disarmed, a further failure can come only from the unreachable database.
    sweep.disarm();
    // Process while the database still cannot answer: nothing is written on a guess.
    EXPECT_FALSE(sdb_StoreDisbursement(d, SqlBatch(), code, reason));
    EXPECT_TRUE(d.outcomeUnknown);

    sweep.setReachable(true);
    ASSERT_TRUE(sdb_StoreDisbursement(d, SqlBatch(), code, reason)) << reason.toStdString();
    // The flag has to be cleared once the answer is known, not just left beside a successful
    // result.
    EXPECT_FALSE(d.outcomeUnknown);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts WHERE DocNo = '7001'")), 1);
    // The trigger row is counted as well as the payout, so a retry that kept one payout but queued
    // its trigger twice would still fail.
    EXPECT_EQ(triggers(kPayoutTxTp).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownPayout, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Landed" : "NotLanded"; });

} // namespace
