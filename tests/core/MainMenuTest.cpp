/*
 * Drives the main form TfrmWQM000 over the demo database as a cashier would, with key presses,
 * button clicks and timer ticks, and checks the dialog log, the screens opened, the current view
 * and the database rows. A test first changes access rights, till rows or configuration, then
 * calls startTill, which logs in through the fixture's modal handler, and then presses keys.
 * Rights are changed in the database before the start-up and in Glob().UserAccessList after it.
 * The dialog log and the list of screens grow through a test, so they are cleared wherever a later
 * step needs an exact count.
 */
#include "MainFormTestEnv.h"

#include "core/MainMenu.h"
#include "core/TillSessionScreens.h"
#include "platform/ui/TillStatusBar.h"
#include "support/FakeTillServer.h"

#include <QAction>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QTest>
#include <QUrl>

using namespace till;
using namespace till::test;

namespace {

// Builds on TillRunTest, whose SetUp has to run first because the access rows changed here come
// with the demo data.
class MainMenu : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        // The supervisor's group may do nearly everything; cases narrow it where they need to.
        setGroupAccess(QStringLiteral("SUPERVISOR"), 526, QStringLiteral("Y"));
        // The administration sub-menu's F1 and F2 screens are refused when 526 and 527 are set to
        // N, so both are granted here by default.
        setGroupAccess(QStringLiteral("SUPERVISOR"), 527, QStringLiteral("Y"));
    }

    // The key reaches the form's shortcuts, so its effect depends on the view: F4 is Account
    // Return on the main menu but wallets in the vouchers view.
    void press(TfrmWQM000& form, const QKeySequence& key) { QTest::keySequence(&form, key); }
    // Builds the notice shown in place of a function that this build does not have. Tests use it
    // as proof that the checks before the function were passed.
    static QString notAvailable(const char* caption)
    {
        return QString::fromLatin1(caption) + QStringLiteral(" is not available in this build.");
    }
    // Checks the view, the panel and two controls together, because a menu that shows but has its
    // actions disabled would not answer the cashier. isVisibleTo asks about visibility relative to
    // the form, so it works even when the form itself is not on the screen.
    static bool mainMenuUsable(TfrmWQM000& form)
    {
        return form.view() == TfrmWQM000::View::MainMenu &&
               form.findChild<QGroupBox*>(QStringLiteral("pnlMainMenu"))->isVisibleTo(&form) &&
               form.action(QStringLiteral("actMainCashSale"))->isEnabled() &&
               form.button(QStringLiteral("btnMainExit"))->isEnabled();
    }
    // The name must belong to a label of the form, since the result of the search is used
    // directly.
    static QString label(TfrmWQM000& form, const char* name)
    {
        return form.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
};

// ---- start-up as the cashier sees it ----

TEST_F(MainMenu, ComesUpWithItsStatusPanelsAndTheServerCheckRunning)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    ui::TillStatusBar* bar = form->statusBar();
    EXPECT_EQ(bar->panelCount(), 10);
    EXPECT_EQ(bar->panelText(0), QStringLiteral("WQM000"));
    EXPECT_EQ(bar->panelText(4), QStringLiteral("Version : ") + Glob().ProgramVersion);
    EXPECT_EQ(bar->panelText(6), QStringLiteral("[001] - Demo Branch Central"));
    EXPECT_EQ(bar->panelText(7), QStringLiteral("Cashier: Thandi Mokoena"));
    EXPECT_EQ(bar->panelText(8), QStringLiteral("Cashup No.: 1"));
    EXPECT_EQ(bar->panelText(9), QStringLiteral("Till No.: 01"));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    // Follows from ServerCheckSeconds=10 in the test's TillConfig.ini, given to the timer in
    // milliseconds.
    EXPECT_EQ(form->serverCheckTimer()->interval(), 10000);
    EXPECT_TRUE(mainMenuUsable(*form));
    // No document has been printed in this run, so there is no copy to offer.
    EXPECT_FALSE(form->button(QStringLiteral("btnLastPrint"))->isVisibleTo(form.get()));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(MainMenu, KeyboardLayoutPutsTheKeyPicturesOnTheButtons)
{
    layout = QStringLiteral("K");
    // SetUp has already written the configuration with layout T, so the file has to be written
    // again before the start-up reads it.
    writeConfig();
    auto form = startTill();
    ASSERT_TRUE(started);
    EXPECT_EQ(screensShown, QStringList{QStringLiteral("till::TfrmWQM999K")});
    // The first entry is spelled out as a pair to fix the list's type; the other braces follow it.
    // The picture's key is read from a property, so no image has to be compared.
    for (auto [name, key] : {std::pair{"btnMainCashSale", "F1"},
                             {"btnMainTillUtils", "F12"},
                             {"btnMainExit", "ESC"},
                             {"btnLockTill", "CTRL-L"},
                             {"btnLastPrint", "CTRL-P"},
                             {"btnVCS_Wallets", "F4"}})
        EXPECT_EQ(form->button(QString::fromLatin1(name))->property("keyPicture").toString(), QString::fromLatin1(key))
            << name;
}

TEST_F(MainMenu, TillFoundLockedShowsTheUnlockScreenAndEndsWithTheServerCheckOff)
{
    // The status has to be X before the start-up, which is what makes the form find the till
    // locked.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("X")});
    // The form is built by hand because startTill reports a start-up that ends as a test failure,
    // and here the end is what is expected.
    TfrmWQM000 form;
    QList<int> codes;
    QObject::connect(&form, &TfrmWQM000::finished, [&codes](int c) { codes << c; });
    EXPECT_FALSE(form.FormShow());
    EXPECT_EQ(informations(), QStringList{notAvailable("Till Unlock Key")});
    EXPECT_FALSE(form.serverCheckTimer()->isActive());
    // A start-up that ends on a locked till gives code 1, while locking the till from the menu
    // ends with 0.
    EXPECT_EQ(codes, QList<int>{1});
    reconnect();
    // Already locked: no second audit row, no shutdown request.
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(shutdownTriggers(), 0);
}

// ---- access and the pre-sale checks ----

struct RefusalCase {
    const char* key;
    // The right that is set to N, and also the number the dialog must name.
    int accessNo;
};

class RefusedFunction : public MainMenu, public ::testing::WithParamInterface<RefusalCase> {};

// One right at a time is taken away, so the refusal can be tied to its number. The press must
// leave the menu usable, the server check running, and the request and monitor tables as they
// were.
TEST_P(RefusedFunction, ShowsSecurityAccessNamingTheNumberAndChangesNothing)
{
    const RefusalCase& c = GetParam();
    setGroupAccess(QStringLiteral("SUPERVISOR"), c.accessNo, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    // Counted after the start-up, so that rows it may have written are not taken for the work of
    // the key.
    const int triggers = count(QStringLiteral("SVRTrig"));
    press(*form, QKeySequence(QString::fromLatin1(c.key)));

    ASSERT_EQ(ScriptedDialogs::forms(), QStringList{QStringLiteral("TfrmCMN007")});
    const ShownDialog& d = sfg_DialogLog().first();
    // For F1 with right 502 the code is "TIL [502]".
    EXPECT_EQ(d.code, QStringLiteral("TIL [%1]").arg(c.accessNo));
    EXPECT_EQ(d.logMessage, QStringLiteral("UserGroup/User Access : [TIL] %1").arg(c.accessNo));
    EXPECT_TRUE(mainMenuUsable(*form));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), triggers);
    EXPECT_EQ(count(QStringLiteral("SYSMonitor2")), 0);
}

INSTANTIATE_TEST_SUITE_P(Functions, RefusedFunction,
                         ::testing::Values(RefusalCase{"F1", 502}, RefusalCase{"F2", 503}, RefusalCase{"F3", 504},
                                           RefusalCase{"F4", 505}, RefusalCase{"F5", 506}, RefusalCase{"F6", 507},
                                           RefusalCase{"F7", 510}, RefusalCase{"F12", 518}));

struct SaleStartCase {
    const char* name;
    const char* key;
    const char* tillStatus; // SessionTillStatus after the start-up
    const char* cashAccount; // DefaultCashAccount after the start-up
    // Written to the table after the start-up, unlike the two fields above, which go into the
    // session's globals.
    int cashupNo; // the till row's CashupNo
    const char* code; // error code, or "" for the not-available notice
    const char* message;
};

class SaleStart : public MainMenu, public ::testing::WithParamInterface<SaleStartCase> {};

// Sets the session's status and account and the till row's cash-up number after the start-up, then
// presses one key. Exactly one dialog may follow: either the first check that fails or the notice
// that stands for the sale screen.
TEST_P(SaleStart, ChecksTheTillAndTheCashAccountFirst)
{
    const SaleStartCase& c = GetParam();
    auto form = startTill();
    ASSERT_TRUE(started);
    Glob().SessionTillStatus = QString::fromLatin1(c.tillStatus);
    Glob().DefaultCashAccount = QString::fromLatin1(c.cashAccount);
    exec(QStringLiteral("UPDATE POSTillMaster SET CashupNo = ?"), {c.cashupNo});

    press(*form, QKeySequence(QString::fromLatin1(c.key)));
    ASSERT_EQ(sfg_DialogLog().size(), 1) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    const ShownDialog& d = sfg_DialogLog().first();
    // An empty code in the case means that the checks let the sale through, so the plain
    // information dialog is expected.
    if (QString::fromLatin1(c.code).isEmpty()) {
        EXPECT_EQ(d.form, QStringLiteral("TfrmCMN002"));
    } else {
        EXPECT_EQ(d.code, QString::fromLatin1(c.code));
        EXPECT_EQ(d.program, QStringLiteral("WQM000"));
    }
    // Compares without the line break that some dialogs put before their text.
    EXPECT_EQ(said(d), QString::fromLatin1(c.message));
    // Whatever happened, the menu is back and usable with the server check running.
    EXPECT_TRUE(mainMenuUsable(*form));
    EXPECT_TRUE(form->button(QStringLiteral("btnLockTill"))->isVisibleTo(form.get()));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
}

// The failing cash cases each spoil one value and keep the other two good. The account cases have
// a closed till, no cash account and no cash-up, and still get through, which shows that those
// checks belong to cash sales and returns. Code 000-06 stands both for a cash sale without a
// cash-up and for a cash return without an account, so the message is needed to tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaleStart,
    ::testing::Values(
        SaleStartCase{"CashSaleTillClosed", "F1", "C", "CASH", 1, "000-02",
                      "Cannot Access Function. The Till is NOT Open: C"},
        SaleStartCase{"CashReturnTillClosed", "F3", "C", "CASH", 1, "000-05",
                      "Cannot Access Function. The Till is NOT Open"},
        SaleStartCase{"AccountSaleTillClosed", "F2", "C", "", 0, "", "Account Sale is not available in this build."},
        SaleStartCase{"AccountReturnTillClosed", "F4", "C", "", 0, "",
                      "Account Return is not available in this build."},
        SaleStartCase{"CashSaleNoAccount", "F1", "O", " ", 1, "000-03",
                      "The Default CASH Account is NOT defined for this User [Blank]"},
        SaleStartCase{"CashReturnNoAccount", "F3", "O", "", 1, "000-06",
                      "The Default CASH Account is NOT defined for this User"},
        SaleStartCase{"CashSaleNoCashup", "F1", "O", "CASH", 0, "000-06", "The till is not open, NO cashup no found"},
        SaleStartCase{"CashSaleUnknownAccount", "F1", "O", "NOSUCH", 1, "000-04",
                      "The Default CASH Account WAS NOT FOUND: NOSUCH"},
        SaleStartCase{"CashReturnUnknownAccount", "F3", "O", "NOSUCH", 1, "000-07",
                      "The Default CASH Account WAS NOT FOUND: NOSUCH"},
        SaleStartCase{"CashSaleReady", "F1", "O", "CASH", 1, "", "Cash Sale is not available in this build."},
        SaleStartCase{"CashReturnReady", "F3", "O", "CASH", 1, "", "Cash Return is not available in this build."}),
    [](const auto& info) { return std::string(info.param.name); });

// The status is changed in the table alone, with no new start-up between the two presses. The
// payment function therefore has to read the till row again at each press rather than rely on what
// the session remembers.
TEST_F(MainMenu, AccountPaymentsNeedAnOpenCashupAndRestartTheServerCheck)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("C")});
    press(*form, QKeySequence(Qt::Key_F5));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("000-06"));
    EXPECT_EQ(sfg_DialogLog().first().routine, QStringLiteral("btnMainPaymentsClick"));

    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("O")});
    sfg_ClearDialogLog();
    press(*form, QKeySequence(Qt::Key_F5));
    EXPECT_EQ(informations(), QStringList{notAvailable("Account Payments")});
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    EXPECT_TRUE(mainMenuUsable(*form));
}

TEST_F(MainMenu, RefusedTillReceiptsShowSecurityAccessTwice)
{
    // Right 513 guards till receipts, which are F3 in the cash-up view that F7 opens.
    setGroupAccess(QStringLiteral("SUPERVISOR"), 513, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    press(*form, QKeySequence(Qt::Key_F7));
    press(*form, QKeySequence(Qt::Key_F3));
    ASSERT_EQ(ScriptedDialogs::forms(), (QStringList{QStringLiteral("TfrmCMN007"), QStringLiteral("TfrmCMN007")}));
    EXPECT_EQ(sfg_DialogLog().at(0).code, QStringLiteral("TIL [513]"));
    // The first dialog comes from the access check itself and the second from the button's own
    // handler, which reports the refusal again under its own code and routine. The order in the
    // log is part of the expected behaviour.
    const ShownDialog& second = sfg_DialogLog().at(1);
    EXPECT_EQ(second.code, QStringLiteral("000-13"));
    EXPECT_EQ(second.program, QStringLiteral("WQM000"));
    EXPECT_EQ(second.routine, QStringLiteral("btnCUP_ReplenishmentsClick"));
    EXPECT_EQ(form->view(), TfrmWQM000::View::CashUp);
}

// ---- sub-menus ----

TEST_F(MainMenu, SubMenusTakeTheKeysWhileTheyShowAndEscapeGoesBack)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    press(*form, QKeySequence(Qt::Key_F6));
    EXPECT_EQ(form->view(), TfrmWQM000::View::Vouchers);
    // The main menu's action has to be off while a sub-menu shows. F1 to F4 are used in both, and
    // Qt triggers neither of two enabled actions that share a shortcut in the same window.
    EXPECT_FALSE(form->action(QStringLiteral("actMainCashSale"))->isEnabled());
    press(*form, QKeySequence(Qt::Key_F4));
    EXPECT_EQ(informations(), QStringList{notAvailable("WALLET DEPOSITS AND WITHDRAWALS")});
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    press(*form, QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(mainMenuUsable(*form));

    sfg_ClearDialogLog();
    press(*form, QKeySequence(Qt::Key_F12));
    EXPECT_EQ(form->view(), TfrmWQM000::View::TillUtils);
    // Park sales answer the key as the button; electronic labels say they are not in this build.
    press(*form, QKeySequence(Qt::Key_F4));
    form->button(QStringLiteral("btnTU_ParkSales"))->click();
    EXPECT_EQ(informations(), (QStringList{notAvailable("View Park Sales"), notAvailable("View Park Sales")}));
    EXPECT_EQ(form->view(), TfrmWQM000::View::TillUtils);
    sfg_ClearDialogLog();
    press(*form, QKeySequence(Qt::Key_F6));
    form->button(QStringLiteral("btnTU_ElecLabels"))->click();
    EXPECT_EQ(informations(),
              (QStringList{notAvailable("Electronic Price Labels"), notAvailable("Electronic Price Labels")}));

    sfg_ClearDialogLog();
    // F12 opens the administration functions from here, whereas on the main menu it opens the till
    // utilities.
    press(*form, QKeySequence(Qt::Key_F12));
    EXPECT_EQ(form->view(), TfrmWQM000::View::AdminFunctions);
    EXPECT_FALSE(form->action(QStringLiteral("actTU_DocReprints"))->isEnabled());
    // The administration view lies on top of the till utilities: their panel stays visible while
    // their actions are off.
    EXPECT_TRUE(form->findChild<QGroupBox*>(QStringLiteral("pnlTillUtils"))->isVisibleTo(form.get()));
    // An empty handler is enough to allow screens: runScreen shows the dialog, calls the handler
    // and then closes it. Without a handler a screen other than the log-in is a test failure.
    onScreen = [](QDialog&) {};
    // The list still holds the log-in screen from the start-up.
    screensShown.clear();
    press(*form, QKeySequence(Qt::Key_F3));
    form->button(QStringLiteral("btnADM_Triggers"))->click();
    EXPECT_EQ(screensShown, (QStringList{QStringLiteral("till::TfrmWQM682T"), QStringLiteral("till::TfrmWQM682T")}));

    // One Escape goes back one level, so two are needed from the administration functions to the
    // main menu.
    press(*form, QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(form->view(), TfrmWQM000::View::TillUtils);
    EXPECT_TRUE(form->action(QStringLiteral("actTU_DocReprints"))->isEnabled());
    press(*form, QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(mainMenuUsable(*form));
    EXPECT_FALSE(form->findChild<QGroupBox*>(QStringLiteral("pnlTillUtils"))->isVisibleTo(form.get()));
}

// Every key each view of the menu offers opens its screen, changes the view or says why not,
// never nothing; each key twice, the second time after the other keys' screens were shown.
struct MenuViewKeys {
    // Becomes the name of the test and the start of its failure messages.
    const char* name;
    QList<int> reach; // keys from the main menu to the view
    QList<int> keys; // the view's keys but the one that leaves the program
    bool refused = false; // the user's group refused every TIL right
};

class EveryMenuKey : public MainMenu, public ::testing::WithParamInterface<MenuViewKeys> {};

TEST_P(EveryMenuKey, OpensItsScreenOrSaysWhyNot)
{
    const MenuViewKeys& c = GetParam();
    // Done before the start-up, so that the log-in takes place with the rights already refused.
    if (c.refused)
        exec(
            QStringLiteral("UPDATE SYSGrpAccess SET Options = 'N' WHERE UserGroup = 'SUPERVISOR' AND ModCode = 'TIL'"));
    auto form = startTill();
    ASSERT_TRUE(started);
    onScreen = [](QDialog&) {};
    // Goes back to the main menu and then along the case's keys. Two presses of Escape are enough
    // from the deepest view, the administration functions, and the loop allows three. It stops as
    // soon as the main menu shows, because Escape there asks to leave the program.
    const auto reachView = [&] {
        for (int i = 0; i < 3 && form->view() != TfrmWQM000::View::MainMenu; ++i)
            press(*form, QKeySequence(Qt::Key_Escape));
        for (int key : c.reach)
            press(*form, QKeySequence(key));
    };
    reachView();
    // The view is read from the form, and it is what the presses below are compared with to see
    // whether a key changed it.
    const TfrmWQM000::View view = form->view();
    for (const char* pass : {"first", "after the other screens"}) {
        for (int key : c.keys) {
            reachView();
            ASSERT_EQ(form->view(), view) << c.name;
            // Sizes are compared before and after the press instead of clearing the lists, because
            // the check for a refusal at the end looks through the whole log.
            const qsizetype said = sfg_DialogLog().size();
            const qsizetype opened = screensShown.size();
            press(*form, QKeySequence(key));
            EXPECT_TRUE(sfg_DialogLog().size() > said || screensShown.size() > opened || form->view() != view)
                << c.name << " " << pass << ": " << QKeySequence(key).toString().toStdString() << " did nothing";
            // Once the program has ended, the remaining keys would be pressed on a form that is
            // finished, so the test stops here.
            ASSERT_TRUE(exitCodes.isEmpty()) << QKeySequence(key).toString().toStdString() << " ended the program";
        }
    }
    if (c.refused) {
        EXPECT_TRUE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN007"))) << c.name << ": no refusal said";
    }
}

// The main menu's lists leave out Escape and Ctrl+L, which ask to exit and to lock the till.
// Sub-menus include Escape, since going back counts as a change of view. Combined keys are turned
// into an int to fit the list.
INSTANTIATE_TEST_SUITE_P(
    Views, EveryMenuKey,
    ::testing::Values(
        MenuViewKeys{"MainMenu",
                     {},
                     {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F12,
                      (Qt::CTRL | Qt::Key_P).toCombined()}},
        MenuViewKeys{"Vouchers", {Qt::Key_F6}, {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_Escape}},
        MenuViewKeys{
            "CashUp", {Qt::Key_F7}, {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_Escape}},
        MenuViewKeys{"TillUtils",
                     {Qt::Key_F12},
                     {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F12,
                      Qt::Key_Escape}},
        MenuViewKeys{"AdminFunctions",
                     {Qt::Key_F12, Qt::Key_F12},
                     {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F12, Qt::Key_Escape}},
        MenuViewKeys{"MainMenuRefused",
                     {},
                     {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F12,
                      (Qt::CTRL | Qt::Key_P).toCombined()},
                     true},
        MenuViewKeys{
            "VouchersRefused", {Qt::Key_F6}, {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_Escape}, true},
        MenuViewKeys{"CashUpRefused",
                     {Qt::Key_F7},
                     {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_Escape},
                     true},
        MenuViewKeys{"TillUtilsRefused",
                     {Qt::Key_F12},
                     {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F12,
                      Qt::Key_Escape},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the administration screens ----

struct AdminScreenCase {
    // Becomes the name of the test.
    const char* name;
    const char* layout;
    QList<int> keys; // keys pressed from the main menu
    const char* button; // then this button, when given
    const char* screen;
    // Not the same for each case: the supervisor keys are opened from the till utilities and
    // return there, while the others return to the administration functions.
    TfrmWQM000::View back; // the view once the screen closes
};

class AdminScreen : public MainMenu, public ::testing::WithParamInterface<AdminScreenCase> {};

// Opens one screen by keys, or by keys and then a button, and checks its class, its position and
// the view left behind. No dialog may appear on the way.
TEST_P(AdminScreen, OpensAtTheTopLeftAndComesBackToItsSubMenu)
{
    const AdminScreenCase& c = GetParam();
    layout = QString::fromLatin1(c.layout);
    writeConfig();
    auto form = startTill();
    ASSERT_TRUE(started);
    // Drops the log-in screen, so the list must hold exactly the one screen of the case.
    screensShown.clear();
    // Starts outside the screen, so a dialog that never opens cannot pass the check for the top
    // left corner.
    QPoint at(-1, -1);
    // The handler runs after the dialog has been shown and its events processed, so this is the
    // position the cashier would see.
    onScreen = [&at](QDialog& d) { at = d.pos(); };
    for (int key : c.keys)
        press(*form, QKeySequence(key));
    // An empty string means that the last key has already opened the screen.
    if (*c.button)
        form->button(QString::fromLatin1(c.button))->click();
    EXPECT_EQ(screensShown, QStringList{QString::fromLatin1(c.screen)});
    EXPECT_EQ(at, QPoint(0, 0));
    EXPECT_TRUE(sfg_DialogLog().isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(form->view(), c.back);
}

// The trigger screen has a class for each layout, ending in T or K. The card device screen is
// expected as TfrmWQM630T even with the keyboard layout, which is why that case runs with K.
INSTANTIATE_TEST_SUITE_P(Screens, AdminScreen,
                         ::testing::Values(AdminScreenCase{"RefreshData",
                                                           "T",
                                                           {Qt::Key_F12, Qt::Key_F12, Qt::Key_F1},
                                                           "",
                                                           "till::TfrmWQM640T",
                                                           TfrmWQM000::View::AdminFunctions},
                                           AdminScreenCase{"CardDevice",
                                                           "K",
                                                           {Qt::Key_F12, Qt::Key_F12, Qt::Key_F2},
                                                           "",
                                                           "till::TfrmWQM630T",
                                                           TfrmWQM000::View::AdminFunctions},
                                           AdminScreenCase{"TriggersTouch",
                                                           "T",
                                                           {Qt::Key_F12, Qt::Key_F12},
                                                           "btnADM_Triggers",
                                                           "till::TfrmWQM682T",
                                                           TfrmWQM000::View::AdminFunctions},
                                           AdminScreenCase{"TriggersKeyboard",
                                                           "K",
                                                           {Qt::Key_F12, Qt::Key_F12},
                                                           "btnADM_Triggers",
                                                           "till::TfrmWQM682K",
                                                           TfrmWQM000::View::AdminFunctions},
                                           AdminScreenCase{"SupervisorKeys",
                                                           "T",
                                                           {Qt::Key_F12, Qt::Key_F3},
                                                           "",
                                                           "till::TfrmWQM650T",
                                                           TfrmWQM000::View::TillUtils}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainMenu, RefusedAdministrationScreensOpenNothing)
{
    setGroupAccess(QStringLiteral("SUPERVISOR"), 526, QStringLiteral("N"));
    setGroupAccess(QStringLiteral("SUPERVISOR"), 527, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    screensShown.clear();
    // With a handler set, a screen opened in spite of the refusal is recorded in screensShown,
    // where the check below reports it.
    onScreen = [](QDialog&) {};
    press(*form, QKeySequence(Qt::Key_F12));
    press(*form, QKeySequence(Qt::Key_F12));
    press(*form, QKeySequence(Qt::Key_F1));
    press(*form, QKeySequence(Qt::Key_F2));
    EXPECT_TRUE(screensShown.isEmpty());
    // F1 and F2 are refused with one dialog each. The second entry belongs to F2 and names right
    // 527.
    EXPECT_EQ(ScriptedDialogs::forms(), (QStringList{QStringLiteral("TfrmCMN007"), QStringLiteral("TfrmCMN007")}));
    EXPECT_EQ(sfg_DialogLog().at(1).logMessage, QStringLiteral("UserGroup/User Access : [TIL] 527"));
    EXPECT_EQ(form->view(), TfrmWQM000::View::AdminFunctions);
}

TEST_F(MainMenu, TheParameterGridNeedsTheAdministratorRight)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    screensShown.clear();
    onScreen = [](QDialog&) {};
    QAction* viewGrid = nullptr;
    // The entry has no name to look it up by here, so it is found by its text, which has to match
    // letter for letter, spelling included.
    for (QAction* a : form->systemMenu()->actions())
        if (a->text() == QLatin1String("View Paramater Grid"))
            viewGrid = a;
    ASSERT_TRUE(viewGrid);
    viewGrid->trigger();
    EXPECT_EQ(screensShown, QStringList{QStringLiteral("till::TfrmWQM990T")});

    // Changes the list held in memory, so the second trigger is judged by the new value without
    // another log-in.
    for (TAccessRule& r : Glob().UserAccessList)
        if (r.AccessNo == 525)
            r.AccessValue = QStringLiteral("N");
    screensShown.clear();
    viewGrid->trigger();
    EXPECT_TRUE(screensShown.isEmpty());
    EXPECT_EQ(ScriptedDialogs::forms(), QStringList{QStringLiteral("TfrmCMN007")});
    EXPECT_TRUE(mainMenuUsable(*form));
}

// The timer has to run again after the refusal as well as after a completed function. If it stayed
// off, the server's state would no longer be checked while the cashier works on.
TEST_F(MainMenu, ReturnsVouchersRestartTheServerCheckEvenWhenRefused)
{
    setGroupAccess(QStringLiteral("SUPERVISOR"), 508, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    press(*form, QKeySequence(Qt::Key_F6));
    press(*form, QKeySequence(Qt::Key_F1));
    EXPECT_EQ(ScriptedDialogs::forms(), QStringList{QStringLiteral("TfrmCMN007")});
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    EXPECT_EQ(form->view(), TfrmWQM000::View::Vouchers);
}

// The right is refused from the beginning, yet it is the last thing reported. The test removes one
// obstacle at a time: first the interface is not activated, then the output path is blank, and
// only then does the access check speak. The log is not cleared between presses, so the later
// checks read its last entry.
TEST_F(MainMenu, ScalePricesNeedTheScaleInterfaceBeforeTheAccessCheck)
{
    setGroupAccess(QStringLiteral("SUPERVISOR"), 524, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    press(*form, QKeySequence(Qt::Key_F12));
    press(*form, QKeySequence(Qt::Key_F7));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("999-99"));
    EXPECT_EQ(said(sfg_DialogLog().first()), QStringLiteral("Scale Interface has not been activated"));
    Glob().ScaleFileActive = QStringLiteral("Y");
    press(*form, QKeySequence(Qt::Key_F7));
    EXPECT_EQ(said(sfg_DialogLog().last()), QStringLiteral("Scale File Output Path is Blank"));
    Glob().ScaleFileFolder = programFolder();
    press(*form, QKeySequence(Qt::Key_F7));
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("TIL [524]"));
}

// ---- re-print, lock and exit ----

TEST_F(MainMenu, ReprintCopyFollowsAccess530)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    // Stands in for a printed cash sale, so no sale has to be made.
    Glob().LastDocTxTp = QStringLiteral("POSCSH");
    Glob().LastDocNo = QStringLiteral("0100042");
    // Leaving the main menu and coming back gives the form the chance to decide again whether the
    // copy button shows.
    press(*form, QKeySequence(Qt::Key_F6));
    press(*form, QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(form->button(QStringLiteral("btnLastPrint"))->isVisibleTo(form.get()));
    // The answer is queued before the press, because the question is asked and answered while the
    // key is being handled. Answering no keeps the log to the question alone.
    dialogs.answerNext(false);
    press(*form, QKeySequence(QStringLiteral("Ctrl+P")));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().title, QStringLiteral("RE-Print Slip"));
    EXPECT_EQ(said(sfg_DialogLog().first()), QStringLiteral("Print CASH SALE : 0100042 ?"));

    // Without the right the copy is not shown; its key prints nothing and says which right it wants.
    for (TAccessRule& r : Glob().UserAccessList)
        if (r.AccessNo == 530)
            r.AccessValue = QStringLiteral("N");
    // The right has changed in memory only, so the menu is entered again before the button is
    // checked.
    press(*form, QKeySequence(Qt::Key_F6));
    press(*form, QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(form->button(QStringLiteral("btnLastPrint"))->isVisibleTo(form.get()));
    sfg_ClearDialogLog();
    press(*form, QKeySequence(QStringLiteral("Ctrl+P")));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().form, QStringLiteral("TfrmCMN007"));
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("TIL [530]"));
    EXPECT_EQ(sfg_DialogLog().first().logMessage, QStringLiteral("UserGroup/User Access : [TIL] 530"));

    // Without a document there is nothing to copy, and the key says so.
    Glob().LastDocTxTp.clear();
    sfg_ClearDialogLog();
    press(*form, QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(informations(), QStringList{kReprintNoDocument});
}

// The question depends on its two arguments alone, so no till or database is set up. A type with
// no question, such as DEBPMT, gives an empty text.
TEST(ReprintQuestion, NamesTheLastDocumentsType)
{
    EXPECT_EQ(sst_ReprintQuestion(QStringLiteral("POSCSR"), QStringLiteral("7")),
              QStringLiteral("Print CASH RETURN : 7 ?"));
    EXPECT_EQ(sst_ReprintQuestion(QStringLiteral("POSASL"), QStringLiteral("7")),
              QStringLiteral("Print ACCOUNT SALE : 7 ?"));
    EXPECT_EQ(sst_ReprintQuestion(QStringLiteral("POSART"), QStringLiteral("7")),
              QStringLiteral("Print ACCOUNT RETURN : 7 ?"));
    EXPECT_EQ(sst_ReprintQuestion(QStringLiteral("DEBPMT"), QStringLiteral("7")), QString());
}

TEST_F(MainMenu, LockTillSetsTheTillLockedAuditsItAndEnds)
{
    // Gives the till a known unlock key, so that the audit row can be checked for carrying it.
    exec(QStringLiteral("UPDATE POSTillMaster SET UnlockKey = ?"), {QStringLiteral("K123")});
    auto form = startTill();
    ASSERT_TRUE(started);
    dialogs.answerNext(true);
    press(*form, QKeySequence(QStringLiteral("Ctrl+L")));
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().first().title, QStringLiteral("LOCK TILL"));
    EXPECT_EQ(said(sfg_DialogLog().first()), QStringLiteral("LOCK THE TILL ?"));
    // This build has no unlock screen, so after locking the notice appears and the program ends.
    EXPECT_EQ(informations(), QStringList{notAvailable("Till Unlock Key")});
    EXPECT_EQ(exitCodes, QList<int>{0});

    // The shutdown has closed the database, and the rows can be read only over a new connection.
    reconnect();
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSTillMaster")), QStringList{QStringLiteral("X")});
    // Joining the three columns lets one comparison check them all, and comparing with a list of
    // one entry also proves that there is just one audit row.
    EXPECT_EQ(column(QStringLiteral("SELECT FunctionCode || '|' || Details || '|' || UnlockKey FROM POSTillAudit")),
              QStringList{QStringLiteral("X|Lock the Till|K123")});
    EXPECT_EQ(shutdownTriggers(), 1);
}

// While the till is locked nothing is re-printed; once it is unlocked it can be locked again
// and the copy is offered again, without a new log-in.
TEST_F(MainMenu, LockedTheCopyIsNotOfferedAndUnlockedTheLockKeyIsBack)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    Glob().LastDocTxTp = QStringLiteral("POSCSH");
    Glob().LastDocNo = QStringLiteral("0100042");
    press(*form, QKeySequence(Qt::Key_F6));
    press(*form, QKeySequence(Qt::Key_Escape));
    ASSERT_TRUE(form->button(QStringLiteral("btnLastPrint"))->isVisibleTo(form.get()));
    int unlocks = 0;
    TTillSessionRunners runners;
    // Takes the place of the unlock screen. It runs inside the Ctrl+L press, so its checks see the
    // form while the till is locked. Returning "OK" tells the form that the till is unlocked, and
    // the program goes on.
    runners.unlockTill = [&] {
        ++unlocks;
        EXPECT_FALSE(form->button(QStringLiteral("btnLastPrint"))->isVisibleTo(form.get()))
            << "copy offered while locked";
        // The question about locking is already in the log, so it is cleared to show that Ctrl+P
        // adds nothing.
        sfg_ClearDialogLog();
        press(*form, QKeySequence(QStringLiteral("Ctrl+P")));
        EXPECT_TRUE(sfg_DialogLog().isEmpty()) << "the copy's key answered while locked";
        return QStringLiteral("OK");
    };
    sfg_SetTillSessionRunners(runners);
    // The second round shows that the lock key works again after an unlock. The counter proves
    // that the unlock step ran once in each round.
    for (int round = 1; round <= 2; ++round) {
        dialogs.answerNext(true);
        press(*form, QKeySequence(QStringLiteral("Ctrl+L")));
        EXPECT_EQ(unlocks, round) << "Lock Till answers after an unlock";
        EXPECT_TRUE(form->button(QStringLiteral("btnLockTill"))->isVisibleTo(form.get())) << round;
        EXPECT_TRUE(form->button(QStringLiteral("btnLastPrint"))->isVisibleTo(form.get())) << round;
        EXPECT_TRUE(mainMenuUsable(*form)) << round;
        EXPECT_TRUE(exitCodes.isEmpty()) << round;
    }
    // The runner refers to local variables of this test, so it must be removed before they go out
    // of scope.
    sfg_SetTillSessionRunners({});
}

TEST_F(MainMenu, LockTillNotConfirmedChangesNothing)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    dialogs.answerNext(false);
    press(*form, QKeySequence(QStringLiteral("Ctrl+L")));
    // The till row must still say open, as the demo data left it, because the question was
    // answered with no.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSTillMaster")), QStringList{QStringLiteral("O")});
    EXPECT_TRUE(mainMenuUsable(*form));
    EXPECT_TRUE(exitCodes.isEmpty());
}

// Escape on the main menu asks first. Answering no writes no shutdown request and leaves the menu
// as it was; answering yes stops the server check and ends with code 0.
TEST_F(MainMenu, ExitAsksThenWritesOneShutdownRequestAndEnds)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    dialogs.answerNext(false);
    press(*form, QKeySequence(Qt::Key_Escape));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().title, QStringLiteral("BREVANT Till Module"));
    EXPECT_EQ(said(sfg_DialogLog().first()), QStringLiteral("EXIT FROM THE SYSTEM ?"));
    EXPECT_EQ(shutdownTriggers(), 0);
    EXPECT_TRUE(mainMenuUsable(*form));

    dialogs.answerNext(true);
    press(*form, QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_FALSE(form->serverCheckTimer()->isActive());
    // Closing the form after the exit must not write a second request, which the count of one
    // below confirms.
    form->close();
    reconnect();
    EXPECT_EQ(shutdownTriggers(), 1);

    // The next run starts clean.
    sfg_ClearDialogLog();
    // The start-up has to remove the request left by the run before, so the count goes from one
    // back to zero.
    auto next = startTill();
    EXPECT_EQ(shutdownTriggers(), 0);
}

// ---- server check ----

class ServerCheck : public MainMenu {
protected:
    // Adds a request row for the configured company and branch. The status is what the tests vary,
    // since it decides how the server check counts the row.
    void addRequest(const char* status)
    {
        exec(QStringLiteral("INSERT INTO SVRTrig (Status, CO, Branch, TxTp) VALUES (?, ?, ?, ?)"),
             {QString::fromLatin1(status), QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("DEBBAL")});
    }
};

TEST_F(ServerCheck, ShowsTheServerAndTheRequestCounts)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    FakeTillServer server;
    ASSERT_TRUE(server.beat());
    addRequest("0");
    addRequest("0");
    addRequest("5");
    addRequest("9");

    // Runs the check at once instead of waiting for the ten second interval.
    form->serverCheckTimer()->fire();
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("imgServerGreen"))->isVisibleTo(form.get()));
    EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("imgServerRed"))->isVisibleTo(form.get()));
    // Four rows were added and the labels show two uploads and one alert, so not every status is
    // counted.
    EXPECT_EQ(label(*form, "lblTrigCnt"), QStringLiteral("Uploads [ 2 ]"));
    EXPECT_EQ(label(*form, "lblTrigErrors"), QStringLiteral("Alerts [ 1 ]"));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());

    // A heartbeat older than the check period: down, no counts, the last alert kept.
    ASSERT_TRUE(server.beat(60));
    form->serverCheckTimer()->fire();
    EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("imgServerGreen"))->isVisibleTo(form.get()));
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("imgServerRed"))->isVisibleTo(form.get()));
    EXPECT_EQ(label(*form, "lblTrigCnt"), QStringLiteral("Uploads [ 0 ]"));
    // The table has not changed since the first check, but the uploads fall to 0 because they are
    // not counted while the server is down.
    EXPECT_EQ(label(*form, "lblTrigErrors"), QStringLiteral("Alerts [ 1 ]"));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ServerCheck, NewPromotionsAreAnnouncedOnTheStatusBar)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    FakeTillServer server;
    ASSERT_TRUE(server.beat());
    ASSERT_TRUE(server.setPromoUpdate(QStringLiteral("Y")));
    form->serverCheckTimer()->fire();
    // The message is drawn in panel 1 of the status bar, while its text is kept at index 0 of
    // StatusPanelTexts.
    EXPECT_TRUE(form->statusBar()->isOwnerDrawn(1));
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text,
              QStringLiteral("New promotions have been downloaded and will be applied on the next sale."));
    EXPECT_EQ(Glob().StatusPanelTexts[0].Kind, QStringLiteral("Info"));
    // The check sets the flag back to N, so the next tick does not find the same promotions as
    // new.
    EXPECT_EQ(column(QStringLiteral("SELECT PromoUpdate FROM SysControl")), QStringList{QStringLiteral("N")});
}

// Without the table the read fails and reports a single error. The timer then stays off, so the
// same dialog does not come up again every ten seconds.
TEST_F(ServerCheck, FailedReadLeavesTheTimerStopped)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    exec(QStringLiteral("DROP TABLE SysControl"));
    form->serverCheckTimer()->fire();
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().routine, QStringLiteral("timerCheckServerTimer"));
    EXPECT_FALSE(form->serverCheckTimer()->isActive());
}

// ---- captions as the cashier sees them ----

// What a button's caption needs beside (or under) its key picture, against the room its
// style gives the label; empty when it fits.
QString captionMisfit(QAbstractButton* b)
{
    // The style may set the font when it polishes the widget, so measuring before that could use
    // the wrong one.
    b->ensurePolished();
    const QSize caption = QFontMetrics(b->font()).size(Qt::TextShowMnemonic, b->text()); // "&&" shows as "&"
    // A default QSize is invalid, and that is how the code below knows there is no picture.
    const QSize picture = b->icon().isNull() ? QSize() : b->iconSize();
    if (auto* push = qobject_cast<QPushButton*>(b)) {
        // The option is filled as the button would fill it for painting, so the style returns the
        // room left after its own borders and padding.
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = push->text();
        opt.icon = push->icon();
        opt.iconSize = push->iconSize();
        const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
        // The picture, a gap of 4, the caption.
        const int needed = (picture.isValid() ? picture.width() + 4 : 0) + caption.width();
        // With a picture 48 wide and a caption of 100, 48 + 4 + 100 = 152 is needed, so a room of
        // 150 gives "caption needs 152 of 150".
        if (needed > room.width())
            return QStringLiteral("caption needs %1 of %2").arg(needed).arg(room.width());
        return {};
    }
    auto* tool = qobject_cast<QToolButton*>(b);
    if (!tool)
        return QStringLiteral("not a push or tool button");
    // For a tool button the room is worked out by hand, by taking the style's frame width off each
    // side.
    const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
    const QRect room = tool->rect().adjusted(frame, frame, -frame, -frame);
    // Holds for a button without a picture or with text only; the branch below replaces it when a
    // picture sits above the text.
    QSize needed = caption;
    if (picture.isValid() && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        // The picture over a gap of 4, the caption under it.
        needed = QSize(std::max(picture.width(), caption.width()), picture.height() + 4 + caption.height());
    else if (picture.isValid() && tool->toolButtonStyle() != Qt::ToolButtonTextOnly)
        return QStringLiteral("picture and caption side by side");
    // A picture of 32x32 over a caption of 90x16 needs the larger width, 90, and the summed
    // height, 32 + 4 + 16 = 52. Being too large in either direction is a misfit.
    if (needed.width() > room.width() || needed.height() > room.height())
        return QStringLiteral("caption needs %1x%2 of %3x%4")
            .arg(needed.width())
            .arg(needed.height())
            .arg(room.width())
            .arg(room.height());
    return {};
}

// Where a caption or a button does not fit, as "name: what" lines.
QStringList misfits(QWidget& form)
{
    QStringList out;
    // The menu's desk: everything but the status bar.
    QWidget* desk = form.findChild<QWidget*>(QStringLiteral("pnlDesk"));
    // The search goes through all levels, so buttons in nested panels are included.
    for (QAbstractButton* b : desk->findChildren<QAbstractButton*>()) {
        // Panels of other views are hidden and have no room to judge, and a button without text
        // has no caption to fit.
        if (!b->isVisibleTo(&form) || b->text().isEmpty())
            continue;
        if (const QString wrong = captionMisfit(b); !wrong.isEmpty())
            out << b->objectName() + QStringLiteral(": ") + wrong;
        // A layout short of space can press a button below its minimum height, which a check of
        // the caption's width would not notice.
        if (b->height() < b->minimumHeight())
            out << QStringLiteral("%1: squeezed to %2").arg(b->objectName()).arg(b->height());
        // Inside its panel's border and on the screen above the status bar.
        QWidget* panel = b->parentWidget();
        // Both rectangles are in the panel's coordinates. Two pixels on each side are kept for the
        // border, and buttons whose parent is not a group box are not checked here.
        if (qobject_cast<QGroupBox*>(panel) && !panel->rect().adjusted(2, 2, -2, -2).contains(b->geometry()))
            out << QStringLiteral("%1: cut by %2").arg(b->objectName(), panel->objectName());
        // A button's geometry is relative to its own parent, so it is converted to the desk's
        // coordinates before the two are compared.
        const QRect onDesk(b->mapTo(desk, QPoint(0, 0)), b->size());
        if (!desk->rect().contains(onDesk))
            out << QStringLiteral("%1: off the screen").arg(b->objectName());
    }
    for (QGroupBox* g : desk->findChildren<QGroupBox*>()) {
        if (!g->isVisibleTo(&form))
            continue;
        g->ensurePolished();
        const int title = QFontMetrics(g->font()).size(Qt::TextShowMnemonic, g->title()).width();
        // Keeps 16 pixels beside the title for the frame, so a title of 190 needs a panel at least
        // 206 wide.
        if (title + 16 > g->width())
            out << QStringLiteral("%1: title needs %2 of %3").arg(g->objectName()).arg(title + 16).arg(g->width());
        // Its panels stay inside it too.
        if (auto* outer = qobject_cast<QGroupBox*>(g->parentWidget()); outer && !outer->rect().contains(g->geometry()))
            out << QStringLiteral("%1: cut by %2").arg(g->objectName(), outer->objectName());
    }
    return out;
}

class MainMenuCaptions : public MainMenu, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainMenuCaptions, FitTheirButtonsAtTheNarrowWidthInEveryView)
{
    layout = QString::fromLatin1(GetParam());
    // The extra line is put in front of the rest of the [Till] section, so it has to end with a
    // line break of its own.
    writeConfig(QStringLiteral("ScreenMode=2\n"));
    Glob().CashDeviceActive = QStringLiteral("N");
    auto form = startTill();
    ASSERT_TRUE(started);
    EXPECT_EQ(form->width(), 1020);
    // A screen of 1024 by 768, the smallest the till is set up on.
    form->resize(1020, 768);
    // The form has to be shown and its events handled before sizes are read, because the layouts
    // place the buttons only then.
    form->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->width(), 1020); // nothing on it (the status bar either) holds it wider
    // Every button the main form has, "Re-print Copy" and "ACCEPT CASH" included.
    form->button(QStringLiteral("btnLastPrint"))->show();
    form->button(QStringLiteral("btnCashDevice"))->show();

    // Handles pending events first, so that the panel just opened has been laid out before it is
    // measured. The view's name goes into the failure text.
    auto check = [&](const char* view) {
        QCoreApplication::processEvents();
        const QStringList wrong = misfits(*form);
        EXPECT_TRUE(wrong.isEmpty()) << view << ":\n  " << wrong.join(QStringLiteral("\n  ")).toStdString();
    };
    check("main menu");
    press(*form, QKeySequence(Qt::Key_F6));
    ASSERT_EQ(form->view(), TfrmWQM000::View::Vouchers);
    check("payments and vouchers");
    press(*form, QKeySequence(Qt::Key_Escape));
    press(*form, QKeySequence(Qt::Key_F7));
    ASSERT_EQ(form->view(), TfrmWQM000::View::CashUp);
    check("till functions and cash-up");
    press(*form, QKeySequence(Qt::Key_Escape));
    press(*form, QKeySequence(Qt::Key_F12));
    ASSERT_EQ(form->view(), TfrmWQM000::View::TillUtils);
    check("till utilities");
    // Pressed without Escape in between, as the administration functions open from the till
    // utilities. The panel beneath stays visible and is therefore measured again in this view.
    press(*form, QKeySequence(Qt::Key_F12));
    ASSERT_EQ(form->view(), TfrmWQM000::View::AdminFunctions);
    check("administrator functions");
}

// Keyboard and touch layouts are both run, because key pictures take room from the captions.
INSTANTIATE_TEST_SUITE_P(Layouts, MainMenuCaptions, ::testing::Values("K", "T"));

// ---- help ----

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Has to be a slot, because QDesktopServices calls it by its name. That is also why the class
    // carries Q_OBJECT and the moc output is included at the end.
    void open(const QUrl& url) { urls << url; }
};

TEST_F(MainMenu, HelpPanelOpensTheHelpPageAtItsContext)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    UrlCatcher catcher;
    // While this is set, file addresses go to the catcher and no browser is started on the machine
    // running the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto* help = qobject_cast<QAbstractButton*>(form->statusBar()->panelWidget(3));
    ASSERT_NE(help, nullptr);
    help->click();
    // The registration points at the local catcher, so it is taken back before the catcher is
    // destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first().toLocalFile(), programFolder() + QStringLiteral("Help/BrevantWQM.html"));
    // The help context is the part of the address after "#", which toLocalFile leaves out, so it
    // is checked separately.
    EXPECT_EQ(catcher.urls.first().fragment(), QStringLiteral("10000"));
}

} // namespace

#include "MainMenuTest.moc"
