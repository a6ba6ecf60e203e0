/*
 * Starts the whole till program on a till row prepared in a given state and checks which session
 * screen comes up and where it leads. Each test writes the row first. A handler for an expected
 * screen must be set before that screen can appear, because it runs while the screen is up and
 * works its fields and buttons as a user would. The outcome is read from the database, the dialog
 * log, the form's timer and status bar, and the bytes that reach the capture printer.
 */
#include "cashoffice/screens/CashOfficeScreens.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/WQM021T.h"
#include "cashoffice/screens/WQM030T.h"
#include "cashoffice/screens/WQM812T.h"
#include "core/MainFormTestEnv.h"
#include "core/TillSessionScreens.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {
// The till program started on the demo database with the cash office's screens installed,
// its slips going to a capture printer.
class SessionStartup : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        // A fatal assertion in the base SetUp leaves that function only, so the failure is asked
        // for here before the rest builds on a half-made environment.
        if (HasFatalFailure())
            return;
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        // Short limits, 2 s to connect, 2 s to send and 1 s to close, keep a test with a refusing
        // printer from waiting long.
        sp_SetDefaultPrintTimeouts(t);
        // The config has to name the capture printer before a test starts the program.
        writeConfig(QStringLiteral("SlipPrinter=%1\n").arg(printer.destination()));
        sco_InstallTillSessionScreens();
        // Picks the handler by the dialog's real type. A screen whose handler is empty falls
        // through to the failure branch, so a test that sets no handler also checks that no such
        // screen comes up.
        onScreen = [this](QDialog& d) {
            if (auto* open = dynamic_cast<TfrmWQM030T*>(&d); open && onOpen)
                onOpen(*open);
            else if (auto* cont = dynamic_cast<TfrmWQM021T*>(&d); cont && onContinue)
                cont->isVisible() ? onContinue(*cont) : void();
            else if (auto* lock = dynamic_cast<TfrmWQM812T*>(&d); lock && onLock)
                onLock(*lock);
            else
                ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
        };
    }
    void TearDown() override
    {
        // The runners are set through a free function and do not go away with the fixture, so they
        // are emptied before the base class takes its environment down.
        sfg_SetTillSessionRunners({});
        TillRunTest::TearDown();
    }
    // Types the key character by character and ends with Return, which submits it, so the screen's
    // own key handling is exercised and not just its look-up.
    static void enterKey(TfrmWQM812T& s, const QString& key)
    {
        s.edUnlockKey->setFocus();
        QTest::keyClicks(s.edUnlockKey, key);
        QTest::keyClick(s.edUnlockKey, Qt::Key_Return);
    }
    QString tillStatus() { return column(QStringLiteral("SELECT Status FROM POSTillMaster")).value(0); }

    // Left empty, a handler marks its screen as unexpected for the test.
    std::function<void(TfrmWQM030T&)> onOpen;
    std::function<void(TfrmWQM021T&)> onContinue;
    std::function<void(TfrmWQM812T&)> onLock;
    CapturePrinter printer;
};
} // namespace

TEST_F(SessionStartup, AClosedTillOpensFromTheStartUpScreenAndTrades)
{
    // The row of a till with no session: closed, cash-up 0, no cashier and no key.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?, CashupNo = ?, Name = ?, UnlockKey = ?"),
         {QStringLiteral("C"), 0, QString(), QString()});
    onOpen = [](TfrmWQM030T& s) {
        // The cashier is found by name, so the test does not depend on the order of the list.
        s.cmbCashiers->setCurrentIndex(sco_CashierIndex(s.cmbCashiers, QStringLiteral("ThandiMokoena")));
        s.edOpenFloat->setText(QStringLiteral("250"));
        s.btnOPEN->click();
    };
    auto form = startTill();
    ASSERT_TRUE(started);
    EXPECT_TRUE(screensShown.contains(QStringLiteral("till::TfrmWQM030T")));
    EXPECT_EQ(tillStatus(), QStringLiteral("O"));
    EXPECT_EQ(Glob().SessionCashupNo, 11);
    EXPECT_EQ(form->statusBar()->panelText(8), QStringLiteral("Cashup No.: 11"));
    EXPECT_EQ(form->statusBar()->panelText(7), QStringLiteral("Cashier: ThandiMokoena"));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    // Printing is waited for and asserted first, since first() on an empty job list is not
    // allowed. The slip's barcode must then carry exactly the key stored in the row.
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(sfgt_ReadEscPos(printer.jobs().first()).commands(QStringLiteral("barcode")).first().data,
              column(QStringLiteral("SELECT UnlockKey FROM POSTillMaster")).value(0).toLatin1());
}

TEST_F(SessionStartup, LeavingTheOpenTillScreenEndsTheProgramWithoutAnotherWord)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("C")});
    onOpen = [](TfrmWQM030T& s) { s.btnExit->click(); };
    // The form is built and shown by hand because FormShow is expected to return false, which
    // means the program does not go on to trade.
    auto form = std::make_unique<TfrmWQM000>();
    EXPECT_FALSE(form->FormShow());
    EXPECT_TRUE(sfg_DialogLog().isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    // After a start that ended, the tests reconnect before they read the till row again.
    reconnect();
    EXPECT_EQ(tillStatus(), QStringLiteral("C"));
}

TEST_F(SessionStartup, ASessionOfAnotherDayContinues)
{
    // Continuing must keep the session as it is: the opening date written here has to be the same
    // afterwards, not replaced by the current day.
    exec(QStringLiteral("UPDATE POSTillMaster SET DateOpen = ?"), {QStringLiteral("2026/05/11")});
    onContinue = [](TfrmWQM021T& s) { s.btnContinue->click(); };
    auto form = startTill();
    ASSERT_TRUE(started);
    EXPECT_TRUE(screensShown.contains(QStringLiteral("till::TfrmWQM021T")));
    EXPECT_EQ(column(QStringLiteral("SELECT DateOpen FROM POSTillMaster")), QStringList{QStringLiteral("2026/05/11")});
}

TEST_F(SessionStartup, CancellingContinueTradingEndsTheProgramSilently)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET DateOpen = ?"), {QStringLiteral("2026/05/11")});
    onContinue = [](TfrmWQM021T& s) { s.btnCancel->click(); };
    auto form = std::make_unique<TfrmWQM000>();
    EXPECT_FALSE(form->FormShow());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(SessionStartup, ALockedTillUnlocksWithItsKeyAndTheServerCheckStaysOffWhileLocked)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?, UnlockKey = ?"),
         {QStringLiteral("X"), QStringLiteral("612345678901")});
    // Starts as true so that the check below fails if the lock screen's handler never runs.
    bool serverCheckWhileLocked = true;
    TfrmWQM000* shown = nullptr;
    onLock = [&](TfrmWQM812T& s) {
        // startTill has not returned yet while the lock screen is up, so the form is looked for
        // among the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TfrmWQM000*>(w))
                shown = f;
        serverCheckWhileLocked = shown && shown->serverCheckTimer()->isActive();
        // The stored key is the first twelve digits; the thirteenth, 4, must not stop the match.
        enterKey(s, QStringLiteral("6123456789014"));
    };
    auto form = startTill();
    ASSERT_TRUE(started);
    EXPECT_TRUE(screensShown.contains(QStringLiteral("till::TfrmWQM812T")));
    EXPECT_FALSE(serverCheckWhileLocked);
    EXPECT_EQ(tillStatus(), QStringLiteral("O"));
    EXPECT_EQ(column(QStringLiteral("SELECT FunctionCode || '|' || Details FROM POSTillAudit")),
              QStringList{QStringLiteral("O|Open Till")});
}

TEST_F(SessionStartup, CancelOnTheLockScreenEndsSilentlyAndTheTillStaysLocked)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("X")});
    onLock = [](TfrmWQM812T& s) { s.btnCancel->click(); };
    auto form = std::make_unique<TfrmWQM000>();
    EXPECT_FALSE(form->FormShow());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    reconnect();
    EXPECT_EQ(tillStatus(), QStringLiteral("X"));
}

TEST_F(SessionStartup, TheLockButtonLocksAndTheKeyReturnsToTheMenu)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET UnlockKey = ?"), {QStringLiteral("612345678901")});
    auto form = startTill();
    ASSERT_TRUE(started);
    bool serverCheckWhileLocked = true;
    QString statusWhileLocked;
    // The values are taken inside the handler because the lock is over by the time keySequence
    // returns. Set only after the start, it also proves that the open till started without a lock
    // screen.
    onLock = [&](TfrmWQM812T& s) {
        serverCheckWhileLocked = form->serverCheckTimer()->isActive();
        statusWhileLocked = tillStatus();
        enterKey(s, QStringLiteral("612345678901"));
    };
    // The answer to the confirmation is queued first, as the dialog opens and closes within the
    // key press.
    dialogs.answerNext(true);
    QTest::keySequence(form.get(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_EQ(statusWhileLocked, QStringLiteral("X"));
    EXPECT_FALSE(serverCheckWhileLocked);
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    EXPECT_EQ(tillStatus(), QStringLiteral("O"));
    // Locking and unlocking must return to the running program, not end it.
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_EQ(
        column(QStringLiteral(
            "SELECT FunctionCode || '|' || Details || '|' || UnlockKey FROM POSTillAudit ORDER BY RecID")),
        (QStringList{QStringLiteral("X|Lock the Till|612345678901"), QStringLiteral("O|Open Till|612345678901")}));
}

TEST_F(SessionStartup, TheMenusReprintOfTheKeyIsAuditedAndPrinted)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET UnlockKey = ?"), {QStringLiteral("612345678901")});
    setGroupAccess(QStringLiteral("SUPERVISOR"), 521, QStringLiteral("Y"));
    auto form = startTill();
    ASSERT_TRUE(started);
    // F12 leads to the till utilities, where F2 reprints the key; the view is asserted because F2
    // is meant for that view.
    QTest::keyClick(form.get(), Qt::Key_F12);
    ASSERT_EQ(form->view(), TfrmWQM000::View::TillUtils);
    dialogs.answerNext(true);
    QTest::keyClick(form.get(), Qt::Key_F2);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004"))->title, QStringLiteral("Till Unlock-Key"));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(sfgt_ReadEscPos(printer.jobs().first()).commands(QStringLiteral("barcode")).first().data,
              QByteArray("612345678901"));
    EXPECT_EQ(column(QStringLiteral("SELECT Details FROM POSTillAudit")),
              QStringList{QStringLiteral("Re-Print Unlock Key")});
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {QStringLiteral("POSTLU")}),
              QStringList{QStringLiteral("1")});

    // The printer gone: the program's error report says why.
    printer.refuse();
    // Clearing the log makes sure that the report found below comes from the second reprint and
    // not from the first.
    sfg_ClearDialogLog();
    dialogs.answerNext(true);
    QTest::keyClick(form.get(), Qt::Key_F2);
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("999-99"));
}
