/*
 * Drives the lock, continue-trading and auto-restart screens as a cashier would and checks what
 * they leave behind. A test registers a handler for a screen class and shows the screen modally;
 * the handler types, clicks or fires the inventory timer while the screen is up, and xReturn comes
 * back as the answer. The test then reads the tables, dialog log, print jobs and Glob(). Restart
 * tests register the TfrmWQM020T handler before showing TfrmWQM021T, because the second screen
 * opens from inside the first.
 */
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/WQM020T.h"
#include "cashoffice/screens/WQM021T.h"
#include "cashoffice/screens/WQM812T.h"
#include "ScreensTestEnv.h"
#include "support/EscPosReader.h"
#include "support/ScriptedRecycler.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace till;
using namespace till::test;

// ---- the lock screen ----

namespace {
// Starts with two locked tills holding different keys, so a test can tell a check against this
// till's own key from one that would accept a key found on another row.
class LockScreen : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before the tables are touched.
        if (HasFatalFailure())
            return;
        openTillRow(QStringLiteral("2026/05/14"), 11, kKey);
        exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("X")});
        // The second till exists to own kOtherKey: a key that is present in the table but belongs
        // to another row.
        exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Status, UnlockKey) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("02"), QStringLiteral("X"), kOtherKey});
        // The session holds its own copy of the status besides the table's. Both start as X, and a
        // successful unlock has to bring both to O.
        Glob().SessionTillStatus = QStringLiteral("X");
    }
    // Clears the screen handlers first, so a test can call this twice with different handlers. The
    // answer is read after the modal loop ends, while the screen object still exists.
    QString run(const std::function<void(TfrmWQM812T&)>& drive)
    {
        screens.clear();
        screens.on<TfrmWQM812T>(drive);
        TfrmWQM812T screen;
        ui::execModal(screen);
        return screen.xReturn;
    }
    // Empties the field first so that text left by an earlier try cannot run into this key. Return
    // submits the entry, which may end the dialog, so nothing more is done to the screen
    // afterwards.
    static void enterKey(TfrmWQM812T& s, const QString& key)
    {
        s.edUnlockKey->setFocus();
        s.edUnlockKey->clear();
        QTest::keyClicks(s.edUnlockKey, key);
        QTest::keyClick(s.edUnlockKey, Qt::Key_Return);
    }
    // Moves from x 10 to x 130, which is 120 to the right, with a drift of 6 downwards that the
    // screen has to accept as part of the swipe.
    static void swipeRight(TfrmWQM812T& s)
    {
        QTest::mousePress(s.imgUnlock, Qt::LeftButton, {}, QPoint(10, 60));
        QTest::mouseRelease(s.imgUnlock, Qt::LeftButton, {}, QPoint(130, 66));
    }
    // Gives an empty string when the till has no row, so a lost row fails the comparison with X or
    // O instead of reading first() of an empty list.
    QString tillStatus(const QString& tillNo)
    {
        const QStringList v = column(QStringLiteral("SELECT Status FROM POSTillMaster WHERE TillNo = ?"), {tillNo});
        return v.isEmpty() ? QString() : v.first();
    }
    // Twelve digits, as stored in the row. The scanned case adds a thirteenth digit, which has to
    // be dropped before the comparison.
    const QString kKey = QStringLiteral("612345678901");
    const QString kOtherKey = QStringLiteral("698765432109");
};

struct EntryCase {
    // Used as the suffix of the test's name, so it has to be unique and hold no blanks or
    // punctuation.
    const char* name;
    const char* entry;
};
class LockScreenEntries : public LockScreen, public ::testing::WithParamInterface<EntryCase> {};
} // namespace

// Both entries must end alike: 6123456789014 and 612345678901 each open till 01, and the audit
// line carries the twelve-digit key in both cases, not the text that was entered.
TEST_P(LockScreenEntries, TheKeyScannedOrTypedUnlocksTheTill)
{
    const QString answer = run([&](TfrmWQM812T& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Till Unlock Key"));
        EXPECT_EQ(s.edUnlockKey->echoMode(), QLineEdit::Password);
        enterKey(s, QString::fromLatin1(GetParam().entry));
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(tillStatus(QStringLiteral("01")), QStringLiteral("O"));
    EXPECT_EQ(audits(), QStringList{QStringLiteral("O|Open Till|") + kKey});
    EXPECT_EQ(Glob().SessionTillStatus, QStringLiteral("O"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Entries, LockScreenEntries,
                         ::testing::Values(EntryCase{"ScannedWithItsCheckDigit", "6123456789014"},
                                           EntryCase{"Typed", "612345678901"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key entered here does exist, on till 02. It must unlock neither that till nor this one, and
// the refusal empties the field for the next try without writing an audit row.
TEST_F(LockScreen, AnotherTillsKeyIsNotValidAndBothTillsStayLocked)
{
    bool stayed = false;
    run([&](TfrmWQM812T& s) {
        enterKey(s, kOtherKey);
        // Visibility is noted before Cancel is clicked, because after run() returns the screen is
        // gone and this could no longer be told.
        stayed = s.isVisible();
        EXPECT_TRUE(s.edUnlockKey->text().isEmpty());
        s.btnCancel->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(forms(), QStringList{QStringLiteral("TfrmCMN005")});
    EXPECT_EQ(said(), QStringLiteral("KEY SCANNED IS NOT VALID"));
    EXPECT_EQ(tillStatus(QStringLiteral("01")), QStringLiteral("X"));
    EXPECT_EQ(tillStatus(QStringLiteral("02")), QStringLiteral("X"));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
}

// Proceed on an empty field and an entered 0 each give the same message, hence two dialogs.
// Neither counts as a wrong key, so they do not bring the waiting time of the five-key rule
// closer.
TEST_F(LockScreen, AnEmptyEntryOrZeroSaysThereIsNoKeyAndTheTillStaysLocked)
{
    run([&](TfrmWQM812T& s) {
        s.btnProceed->click();
        enterKey(s, QStringLiteral("0"));
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.wrongKeys(), 0);
        s.btnCancel->click();
    });
    ASSERT_EQ(sfg_DialogLog().size(), 2);
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_TRUE(d.message.contains(QStringLiteral("There is no unlock key to check"))) << d.message.toStdString();
    EXPECT_EQ(tillStatus(QStringLiteral("01")), QStringLiteral("X"));
}

TEST_F(LockScreen, CancelLeavesTheTillLocked)
{
    EXPECT_EQ(run([](TfrmWQM812T& s) { QTest::keyClick(&s, Qt::Key_Escape); }), QStringLiteral("CANCEL"));
    EXPECT_EQ(tillStatus(QStringLiteral("01")), QStringLiteral("X"));
}

// Follows the wait through the test clock without real waiting: five wrong keys start 5 seconds, 2
// seconds later 3 remain, and after 3 more the right key is accepted.
TEST_F(LockScreen, AfterFiveWrongKeysEachTryWaitsItsTurn)
{
    const QString answer = run([&](TfrmWQM812T& s) {
        // Produces 611111111110 to 611111111114, five different twelve-digit keys of which none is
        // stored on either till.
        for (int i = 0; i < 5; ++i)
            enterKey(s, QStringLiteral("61111111111%1").arg(i));
        EXPECT_EQ(s.wrongKeys(), 5);
        EXPECT_EQ(s.lblWait->text(), QStringLiteral("Too many wrong keys: try again in 5 seconds."));
        // Remembers the dialog count so that the try made during the wait can be shown to add no
        // further warning.
        const int warnings = int(sfg_DialogLog().size());
        // Even the right key waits: nothing is looked up while the field waits.
        Clock::advance(2000);
        enterKey(s, kKey);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.lblWait->text(), QStringLiteral("Too many wrong keys: try again in 3 seconds."));
        EXPECT_EQ(int(sfg_DialogLog().size()), warnings);
        Clock::advance(3000);
        enterKey(s, kKey);
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(tillStatus(QStringLiteral("01")), QStringLiteral("O"));
}

// Runs the swipe twice on the same locked till: first without a supervisor's approval, where
// nothing is printed or audited, then with approval and a confirmed question, where the slip, the
// audit row and one POSTLU trigger follow.
TEST_F(LockScreen, TheSwipeReprintsTheKeyOnlyForASupervisor)
{
    run([&](TfrmWQM812T& s) {
        swipeRight(s);
        EXPECT_EQ(s.lblWait->text(), QStringLiteral("A supervisor must authorise the re-print of the Un-Lock key."));
        s.btnCancel->click();
    });
    EXPECT_EQ(supervisorAsked, QStringList{QStringLiteral("TfrmWQM810T TIL 521 Y")});
    EXPECT_TRUE(printer.jobs().isEmpty());
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);

    supervisorAnswer = QStringLiteral("OK");
    // The answer is queued before the swipe because the question is asked and answered inside it.
    dialogs.answerNext(true);
    run([&](TfrmWQM812T& s) {
        swipeRight(s);
        s.btnCancel->click();
    });
    EXPECT_EQ(said(QStringLiteral("TfrmCMN004")), QStringLiteral("Re-Print Un-Lock Key?"));
    // Waits for the job before reading it; first() on a still empty list would not be valid.
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(sfgt_ReadEscPos(printer.jobs().first()).commands(QStringLiteral("barcode")).first().data,
              kKey.toLatin1());
    EXPECT_EQ(audits(), QStringList{QStringLiteral("O|Re-Print Unlock Key|") + kKey});
    EXPECT_EQ(triggers(QStringLiteral("POSTLU")).size(), 1);
}

// The approval and the question are passed as in the good case, so the refusing printer is the one
// thing that differs.
TEST_F(LockScreen, ASwipeReprintThatCannotPrintWarns)
{
    supervisorAnswer = QStringLiteral("OK");
    dialogs.answerNext(true);
    printer.refuse();
    run([&](TfrmWQM812T& s) {
        swipeRight(s);
        s.btnCancel->click();
    });
    EXPECT_EQ(forms().last(), QStringLiteral("TfrmCMN005"));
    // Compares the start of the text, since the reason that follows comes from the failed print.
    EXPECT_TRUE(said().startsWith(
        QLatin1String("[SysPrtTillUnlockKey.suk_PrintUnLockKey] Error printing unlock key. Reason: ")));
    // The audit row is there although no slip came out: a failed print does not take it back.
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 1);
}

// ---- continue trading and the auto-restart ----

namespace {
// Starts from an open session of 2026/05/12 with cash-up 117, so a test can tell a kept session
// from a restarted one by the number alone.
class ContinueScreens : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        openTillRow(QStringLiteral("2026/05/12"), 117, QStringLiteral("612345678901"), QStringLiteral("ThandiMokoena"));
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, Cheques = ?, OpenFloat = ?"), {800.0, 100.0, 500.0});
    }
    // Unlike the lock screen's run, this does not clear the handlers, so a TfrmWQM020T handler
    // registered beforehand is still in place when the restart opens that screen.
    QString runContinue(const std::function<void(TfrmWQM021T&)>& drive)
    {
        screens.on<TfrmWQM021T>(drive);
        TfrmWQM021T screen;
        ui::execModal(screen);
        return screen.xReturn;
    }
    static void choose(TfrmWQM020T& s, const QString& name)
    {
        s.cmbCashiers->setCurrentIndex(sco_CashierIndex(s.cmbCashiers, name));
    }
};
} // namespace

// Continuing must be free of side effects: the number and date stay as they were, and neither a
// trigger nor an audit row is written.
TEST_F(ContinueScreens, ContinueKeepsTheSessionAndWritesNothing)
{
    const QString answer = runContinue([&](TfrmWQM021T& s) {
        EXPECT_EQ(s.edDateOpen->text(), QStringLiteral("2026/05/12"));
        EXPECT_EQ(s.edCashUpNo->text(), QStringLiteral("117"));
        EXPECT_EQ(s.edCashiersName->text(), QStringLiteral("ThandiMokoena"));
        EXPECT_EQ(s.edOpenFloat->text(), QStringLiteral("500.00"));
        EXPECT_FALSE(s.edCloseFloat->isVisible());
        QTest::keyClick(&s, Qt::Key_F10);
    });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("117"));
    EXPECT_EQ(till(QStringLiteral("DateOpen")), QStringLiteral("2026/05/12"));
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(Glob().SessionCashupNo, 117);
}

// The row is closed after the screen has loaded it, so the refusal shows that Continue looks at
// the table again instead of relying on what was read at the start.
TEST_F(ContinueScreens, ContinueOnASessionClosedMeanwhileIsRefused)
{
    bool stayed = false;
    const QString answer = runContinue([&](TfrmWQM021T& s) {
        exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("C")});
        s.btnContinue->click();
        stayed = s.isVisible();
        EXPECT_FALSE(s.btnContinue->isEnabled());
        s.btnCancel->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(answer, QStringLiteral("CANCEL"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("021T-011")});
    EXPECT_EQ(said(), QStringLiteral("Till is Already Closed"));
}

TEST_F(ContinueScreens, AMissingTillRowAbortsWithItsCode)
{
    exec(QStringLiteral("DELETE FROM POSTillMaster"));
    EXPECT_EQ(runContinue([](TfrmWQM021T&) {}), QStringLiteral("ABORT"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("021T-002")});
}

// Walks the whole restart: F5 opens the second screen on top of the first, and F10 there closes
// the old day and opens the new one. The old date goes to POSTillHistory and the cash of 800 to
// POSCOFMaster, while the till row takes the new cashier, float and number.
TEST_F(ContinueScreens, TheAutoRestartClosesTheOldDayAndOpensToday)
{
    screens.on<TfrmWQM020T>([&](TfrmWQM020T& s) {
        EXPECT_EQ(s.edCashUpNo->text(), QStringLiteral("117"));
        EXPECT_EQ(s.edNewOpenFloat->text(), QStringLiteral("0.00")); // no float is proposed
        EXPECT_EQ(s.cmbCashiers->currentText(), QStringLiteral("Thandi Mokoena - E1001"));
        choose(s, QStringLiteral("PietervanWyk"));
        s.edNewOpenFloat->setText(QStringLiteral("0.50"));
        QTest::keyClick(&s, Qt::Key_F10);
    });
    const QString answer = runContinue([&](TfrmWQM021T& s) { QTest::keyClick(&s, Qt::Key_F5); });
    EXPECT_EQ(answer, QStringLiteral("OK"));
    // The zero question depends on the exact amount, so 0.50 passes without it although its whole
    // part is 0.
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004")), nullptr); // 0.50 asks nothing
    EXPECT_EQ(screens.shown, (QStringList{QStringLiteral("TfrmWQM021T"), QStringLiteral("TfrmWQM020T")}));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("11"));
    EXPECT_EQ(till(QStringLiteral("Name")), QStringLiteral("PietervanWyk"));
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("0.5"));
    EXPECT_EQ(column(QStringLiteral("SELECT CashUpDate FROM POSTillHistory")),
              QStringList{QStringLiteral("2026/05/12")});
    EXPECT_EQ(column(QStringLiteral("SELECT Cash FROM POSCOFMaster")), QStringList{QStringLiteral("800")});
    ASSERT_TRUE(printer.waitForJobs(1));
    // The printed barcode is compared with the row as it is after the restart, so a slip carrying
    // the old session's key would fail.
    EXPECT_EQ(sfgt_ReadEscPos(printer.jobs().first()).commands(QStringLiteral("barcode")).first().data,
              till(QStringLiteral("UnlockKey")).toLatin1());
}

// Leaving the restart returns to the first screen with its xReturn still START, so the cashier can
// choose again; the Cancel that follows sets the final answer.
TEST_F(ContinueScreens, ExitFromTheRestartLeavesContinueTradingUp)
{
    screens.on<TfrmWQM020T>([](TfrmWQM020T& s) { QTest::keyClick(&s, Qt::Key_Escape); });
    QString after;
    const QString answer = runContinue([&](TfrmWQM021T& s) {
        s.btnAutoCashup->click();
        after = s.xReturn;
        EXPECT_TRUE(s.isVisible());
        s.btnCancel->click();
    });
    EXPECT_EQ(after, QStringLiteral("START"));
    EXPECT_EQ(answer, QStringLiteral("CANCEL"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("117"));
}

// The proposed 0.00 is left untouched, so OPEN asks at once. Answering no keeps the restart screen
// up and the old cash-up 117 in place.
TEST_F(ContinueScreens, ARestartWithAZeroFloatAsksFirst)
{
    dialogs.answerNext(false);
    screens.on<TfrmWQM020T>([&](TfrmWQM020T& s) {
        s.btnOPEN->click();
        EXPECT_TRUE(s.isVisible());
        s.btnExit->click();
    });
    runContinue([](TfrmWQM021T& s) {
        s.btnAutoCashup->click();
        s.btnCancel->click();
    });
    EXPECT_EQ(said(QStringLiteral("TfrmCMN004")), QStringLiteral("Openinf Float is ZERO\r Is this CORRECT ?"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004"))->title, QStringLiteral("Opening Float"));
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("117"));
}

// Presses OPEN, F10, Exit and Escape while the zero-float question is still up. One question, one
// closing row, one history row and one POSTLO trigger show that none of them started a second
// restart or closed the screen.
TEST_F(ContinueScreens, KeysPressedWhileTheRestartRunsStartNothing)
{
    ReenteringDialogs reentering;
    sfg_SetDialogService(&reentering);
    bool stayedUp = false;
    reentering.answerNext(true);
    screens.on<TfrmWQM020T>([&](TfrmWQM020T& s) {
        reentering.whileShown = [&] {
            s.btnOPEN->click();
            QTest::keyClick(&s, Qt::Key_F10);
            s.btnExit->click();
            QTest::keyClick(&s, Qt::Key_Escape);
            stayedUp = s.isVisible();
        };
        s.btnOPEN->click();
    });
    const QString answer = runContinue([](TfrmWQM021T& s) { s.btnAutoCashup->click(); });
    // Puts the fixture's service back before the local one goes out of scope; otherwise later
    // dialogs would go through a pointer to a destroyed object.
    sfg_SetDialogService(&dialogs);
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(answer, QStringLiteral("OK"));
    EXPECT_EQ(forms().count(QStringLiteral("TfrmCMN004")), 1);
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("11"));
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLO")).size(), 1);
}

// A failed open must not leave the till half closed. After the failure and the successful retry
// together there is one row each in POSCOFMaster and POSTillHistory, so the first try adds no
// second closing.
TEST_F(ContinueScreens, ARestartThatCannotOpenLeavesTheOldSessionToRetry)
{
    exec(QStringLiteral("DELETE FROM SYSNumbers WHERE TxTp = ?"), {QStringLiteral("POSCUP")});
    screens.on<TfrmWQM020T>([&](TfrmWQM020T& s) {
        // A float other than zero keeps the question out of the way, so the missing sequence is
        // the first thing to stop the restart.
        s.edNewOpenFloat->setText(QStringLiteral("200"));
        s.btnOPEN->click();
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(codes(), QStringList{QStringLiteral("020T-005")});
        EXPECT_EQ(said(), QStringLiteral("CANNOT OPEN TILL : \r[POSCUP] Cashup Number Sequence Record Missing"));
        // The branch sets the sequence (the failed draw left it at its starting number): the
        // same OPEN now restarts.
        exec(QStringLiteral("UPDATE SYSNumbers SET Number = ? WHERE TxTp = ?"), {40, QStringLiteral("POSCUP")});
        s.btnOPEN->click();
    });
    EXPECT_EQ(runContinue([](TfrmWQM021T& s) { s.btnAutoCashup->click(); }), QStringLiteral("OK"));
    // With the sequence at 40 the next draw is 41 and the cash-up becomes 141, just as a first
    // draw of 1 gives 11 in the other tests.
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("141"));
    EXPECT_EQ(count(QStringLiteral("POSCOFMaster")), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
}

// ---- with a cash-recycling device ----

namespace {
class ContinueWithRecycler : public ContinueScreens {
protected:
    void SetUp() override
    {
        ContinueScreens::SetUp();
        Glob().CashCollectActive = QStringLiteral("Y");
        // The float is made up from the second group: 4 x 50.00 plus 10 x 2.00 is 220.00. The 4 x
        // 10.00 in the group marked 4 is not part of it.
        recycler.inventoryReply = ScriptedRecycler::replyText({{4, {{1000, 4, 3}}}, {2, {{5000, 4, 2}, {200, 10, 1}}}});
    }
    ScriptedRecycler recycler;
};
} // namespace

// An empty reply makes the inventory fail, which switches off both buttons and the F10 key. F2
// then runs the device's screen and sets up a new inventory, whose 4 x 50.00 gives 200.00 and
// allows Continue.
TEST_F(ContinueWithRecycler, NeitherChoiceWorksBeforeAnInventorySucceeds)
{
    recycler.inventoryReply.clear();
    runContinue([&](TfrmWQM021T& s) {
        EXPECT_TRUE(s.edCloseFloat->isVisible());
        // Fired by hand, so the test does not depend on the timer's interval.
        s.tmInventoryOperation->fire();
        EXPECT_FALSE(s.btnContinue->isEnabled());
        EXPECT_FALSE(s.btnAutoCashup->isEnabled());
        EXPECT_TRUE(s.btnCashDevice->isVisible());
        QTest::keyClick(&s, Qt::Key_F10);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(codes(), (QStringList{QStringLiteral("021T-009"), QStringLiteral("021T-008")}));
        recycler.inventoryReply = ScriptedRecycler::replyText({{2, {{5000, 4, 2}}}});
        QTest::keyClick(&s, Qt::Key_F2);
        s.tmInventoryOperation->fire();
        EXPECT_TRUE(s.btnContinue->isEnabled());
        EXPECT_EQ(s.edOpenFloat->text(), QStringLiteral("200.00"));
        s.btnContinue->click();
    });
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("117"));
}

// Follows a float from 220.00 to 420.00 through a refill: 6 x 50.00, 10 x 2.00 and 1 x 100.00. The
// slip is printed by the inventory after the refill, not by the one before it.
TEST_F(ContinueWithRecycler, TheRestartAfterARefillPrintsTheDeviceFloat)
{
    screens.on<TfrmWQM020T>([&](TfrmWQM020T& s) {
        s.tmInventoryOperation->fire();
        EXPECT_EQ(s.edNewOpenFloat->text(), QStringLiteral("220.00"));
        EXPECT_TRUE(printer.jobs().isEmpty()); // no slip before a refill
        // The refill puts notes in; the next inventory prints what the device holds.
        recycler.onInventoryScreen = [&] {
            recycler.inventoryReply = ScriptedRecycler::replyText({{2, {{5000, 6, 2}, {200, 10, 1}, {10000, 1, 2}}}});
        };
        QTest::keyClick(&s, Qt::Key_F2);
        EXPECT_EQ(s.sPrintFloat, QStringLiteral("Y"));
        s.tmInventoryOperation->fire();
        EXPECT_EQ(s.edNewOpenFloat->text(), QStringLiteral("420.00"));
        choose(s, QStringLiteral("ThandiMokoena"));
        s.btnOPEN->click();
    });
    EXPECT_EQ(runContinue([](TfrmWQM021T& s) {
                  // The first screen needs its own successful inventory before its restart button
                  // can be used.
                  s.tmInventoryOperation->fire();
                  s.btnAutoCashup->click();
              }),
              QStringLiteral("OK"));
    ASSERT_TRUE(printer.waitForJobs(2));
    const QStringList lines = sfgt_ReadEscPos(printer.jobs().first()).lines();
    const int header = int(lines.indexOf(QStringLiteral("Denomination        Qty      Amount")));
    // Stops here when the heading is absent, since indexOf would give -1 and the lines taken below
    // would be unrelated ones.
    ASSERT_GE(header, 0);
    // The rows come in text order, 100 before 2 before 50, not by value.
    EXPECT_EQ(lines.mid(header + 2, 3), (QStringList{QStringLiteral("100                   1      100.00"),
                                                     QStringLiteral("2                    10       20.00"),
                                                     QStringLiteral("50                    6      300.00")}));
    EXPECT_EQ(till(QStringLiteral("OpenFloat")), QStringLiteral("420"));
}

// The printer refuses only after the first inventory has succeeded, so OPEN is kept off by the
// failed slip and not by the device. The old session stays as it was.
TEST_F(ContinueWithRecycler, AFloatSlipThatCannotPrintKeepsTheRestartOff)
{
    screens.on<TfrmWQM020T>([&](TfrmWQM020T& s) {
        s.tmInventoryOperation->fire();
        printer.refuse();
        QTest::keyClick(&s, Qt::Key_F2);
        s.tmInventoryOperation->fire();
        EXPECT_FALSE(s.btnOPEN->isEnabled());
        EXPECT_EQ(codes(), (QStringList{QStringLiteral("020T-014"), QStringLiteral("020T-011")}));
        s.btnExit->click();
    });
    runContinue([](TfrmWQM021T& s) {
        s.tmInventoryOperation->fire();
        s.btnAutoCashup->click();
        s.btnCancel->click();
    });
    EXPECT_EQ(till(QStringLiteral("CashupNo")), QStringLiteral("117"));
}
