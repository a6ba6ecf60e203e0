// The value-added-service menus on the offscreen platform: which entries each parameter set
// enables, access 520 at opening, on F5 and on the re-print entries, and what each key opens or
// says, before and after another screen was shown.
#include "core/SessionRecords.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "support/XKeyboard.h"
#include "support/EventWait.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/screens/VasMenus.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace till;
using namespace till::test;

namespace {

// Fixture that cuts the menus off from the screens behind them. Entries in svas_MenuScreens() are
// replaced by recorders that add a name to opened, dialogs run through the modal handler are noted
// in shown, and refusals land in the dialog log. A case presses keys or buttons and compares these
// three. The parameters, rights and hooks are global, so SetUp fills them and TearDown clears the
// hooks.
class VasMenus : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // Both lists are emptied first, so a menu sees only what is set here. The starting point
        // is everything allowed, and each case then switches off what it needs.
        Glob().TillParamList.clear();
        Glob().UserAccessList.clear();
        setParam("BRANCH", 101, "Y");
        setParam("SYS", 153, "Y");
        setParam("SYS", 178, "Y");
        setAccess(520, "Y");
        // Every screen a menu opens is recorded instead of run.
        auto& s = svas_MenuScreens();
        s.WebSale = record("WebSale");
        s.Vouchers = record("Vouchers");
        s.Chat4Change = record("Chat4Change");
        s.DirectTopup = record("DirectTopup");
        s.Electricity = record("Electricity");
        s.BillPayments = record("BillPayments");
        s.BlueLabelReprints = record("BlueLabelReprints");
        s.WebReprints = record("WebReprints");
        // Takes the place of running a dialog: the name is noted and Rejected is returned at once,
        // so a menu that opens another menu does not block the test in a nested event loop.
        ui::setModalHandler([this](QDialog& d) {
            shown << d.objectName();
            const auto it = onScreen.find(d.objectName());
            if (it != onScreen.end())
                it->second(d);
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // The handler holds this and must be gone before the fixture is. The supervisor callback
        // below refers to local variables of the test that set it, so it cannot stay either.
        ui::setModalHandler(nullptr);
        svas_MenuScreens() = svas_DefaultMenuScreens();
        sfg_SetSupervisorAuthoriser(nullptr);
        Glob().LayoutMode.clear();
        TillTest::TearDown();
    }
    std::function<void()> record(const char* name)
    {
        // Only the pointer to the name is kept, not its text, so callers have to pass a string
        // that lives on, such as a literal.
        return [this, name] { opened << QString::fromLatin1(name); };
    }
    static void setParam(const char* code, int no, const char* value)
    {
        // Changes the existing entry if code and number both match and appends one otherwise. The
        // list thus never gets two entries for one parameter, and a case can override what SetUp
        // stored.
        for (TParameter& p : Glob().TillParamList)
            if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
                p.ParamValue = QString::fromLatin1(value);
                return;
            }
        TParameter p;
        p.ParamCode = QString::fromLatin1(code);
        p.ParamNo = no;
        p.ParamValue = QString::fromLatin1(value);
        Glob().TillParamList.append(p);
    }
    static void setAccess(int no, const char* value)
    {
        // Looks up the rule by number alone. The module code TIL is filled in only when a rule is
        // added, and it reappears in the text that kAccess520 expects.
        for (TAccessRule& r : Glob().UserAccessList)
            if (r.AccessNo == no) {
                r.AccessValue = QString::fromLatin1(value);
                return;
            }
        TAccessRule r;
        r.ModCode = QStringLiteral("TIL");
        r.AccessNo = no;
        r.AccessValue = QString::fromLatin1(value);
        Glob().UserAccessList.append(r);
    }
    static QStringList deniedDialogs()
    {
        // Keeps only the security access dialogs, recognised by their form name, and returns their
        // logged text. Other refusals, such as a menu entry shut by a parameter, use another form
        // and are left out.
        QStringList r;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN007"))
                r << d.logMessage;
        return r;
    }
    // Object names of the dialogs handed to the modal handler, in order.
    QStringList shown;
    // Names written by the recorders, in order. A screen reached through a recorder appears here
    // and not in shown.
    QStringList opened;
    std::map<QString, std::function<void(QDialog&)>> onScreen;
};

const QString kAccess520 = QStringLiteral("UserGroup/User Access : [TIL] 520");

TEST_F(VasMenus, TheServicesMenuEnablesOnlyTheEntriesItsParametersAllow)
{
    // BRANCH 101 governs BlueLabel, SYS 178 HotRecharge and SYS 153 RACellular. Two are shut here
    // and one is left open, with lower-case values to show that case does not matter.
    setParam("BRANCH", 101, "N");
    setParam("SYS", 178, "n");
    setParam("SYS", 153, "y"); // any case
    TfrmWQM200T menu;
    menu.FormShow();
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Brevant Till: Value-Added Services"));
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("BlueLabel")));
    EXPECT_TRUE(menu.entryEnabled(QStringLiteral("RACellular")));
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("HotRecharge")));
    EXPECT_TRUE(menu.entryEnabled(QStringLiteral("ReprintVouchers")));
    EXPECT_EQ(menu.findChild<QLabel*>(QStringLiteral("lblRACellular"))->text(), QStringLiteral("R&A CELLULAR"));

    // The shut entry's key says why; its button cannot be pressed.
    QTest::keyClick(&menu, Qt::Key_F2);
    // Qt ignores click() on a disabled button, so the single dialog expected below comes from the
    // F2 key.
    menu.button(QStringLiteral("BlueLabel"))->click();
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().form, QStringLiteral("TfrmCMN002"));
    EXPECT_EQ(sfg_DialogLog().first().message,
              QStringLiteral("BLUE LABEL TELECOMS is refused: it is not enabled for this till (BRANCH [101])."));
    QTest::keyClick(&menu, Qt::Key_F3);
    EXPECT_EQ(opened, QStringList{QStringLiteral("WebSale")});
    EXPECT_EQ(sfg_DialogLog().size(), 1);
}

// Hot Recharge has no screen: its key and button say so; in the re-print menu after the right.
TEST_F(VasMenus, HotRechargeSaysItIsNotInThisBuildInEitherMenu)
{
    const QString notHere = QStringLiteral("HOT RECHARGE is not available in this build.");
    TfrmWQM200T menu;
    menu.FormShow();
    ASSERT_TRUE(menu.entryEnabled(QStringLiteral("HotRecharge")));
    QTest::keyClick(&menu, Qt::Key_F4);
    menu.button(QStringLiteral("HotRecharge"))->click();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // One message from the key and one from the button. The entry is enabled by its parameter, so
    // the refusal comes from the missing screen and not from the parameter.
    ASSERT_EQ(sfg_DialogLog().size(), 2);
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_EQ(d.message, notHere);

    // In the re-print menu the right is checked before the screen is looked for. With the right
    // denied, both presses give the access dialog and neither reaches the "not available" message.
    setAccess(520, "N");
    TfrmWQM210T reprints;
    reprints.FormShow();
    QTest::keyClick(&reprints, Qt::Key_F4);
    reprints.button(QStringLiteral("HotRecharge"))->click();
    EXPECT_EQ(deniedDialogs(), (QStringList{kAccess520, kAccess520}));
    EXPECT_TRUE(opened.isEmpty());
    // This entry gives its message without checking the right first, so the number of access
    // dialogs stays at 2 although 520 is still denied.
    QTest::keyClick(&reprints, Qt::Key_F5);
    EXPECT_EQ(deniedDialogs().size(), 2);
    EXPECT_EQ(sfg_DialogLog().last().message, QStringLiteral("REPRINT VOUCHERS is not available in this build."));
}

TEST_F(VasMenus, ADeniedRightShowsSecurityAccessAtOpeningAndAgainOnF5)
{
    setAccess(520, "N");
    TfrmWQM200T menu;
    menu.FormShow();
    // The first refusal comes from FormShow itself, before any key is pressed.
    EXPECT_EQ(deniedDialogs(), QStringList{kAccess520});
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("ReprintVouchers")));
    // F5 is always live and reaches the check, which refuses again; the button does not react.
    QTest::keyClick(&menu, Qt::Key_F5);
    EXPECT_EQ(deniedDialogs(), (QStringList{kAccess520, kAccess520}));
    menu.button(QStringLiteral("ReprintVouchers"))->click();
    EXPECT_EQ(deniedDialogs().size(), 2);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(VasMenus, AnAllowedRightOpensTheReprintMenuFromF5)
{
    TfrmWQM200T menu;
    menu.FormShow();
    QTest::keyClick(&menu, Qt::Key_F5);
    // The re-print menu is run as a real dialog here, because SetUp does not replace its entry. It
    // therefore shows up in shown and not in opened.
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmWQM210T")});
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(VasMenus, ASupervisorRightIsAskedBeforeTheMenuShows)
{
    setAccess(520, "S");
    QStringList asked;
    bool answer = true;
    // The callback notes whether any dialog had been shown when it was asked, which is how the
    // order is proved. It reads answer by reference, so setting that to false later changes what
    // the next menu is told.
    sfg_SetSupervisorAuthoriser([&](const QString& mod, int no, const QString&, const QString&) {
        asked << mod + QString::number(no) + QStringLiteral(" before shown: ") + (shown.isEmpty() ? "yes" : "no");
        return answer;
    });
    svas_RunVasMenu();
    EXPECT_EQ(asked, QStringList{QStringLiteral("TIL520 before shown: yes")});
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmWQM200T")});

    answer = false;
    TfrmWQM200T menu;
    menu.FormShow();
    EXPECT_FALSE(menu.entryEnabled(QStringLiteral("ReprintVouchers")));
}

TEST_F(VasMenus, TheBlueLabelMenuOpensItsFiveScreensWhateverTheParameters)
{
    // Everything is switched off, yet the five entries below must still open: this menu does not
    // look at these parameters or at access 520.
    setParam("BRANCH", 101, "N");
    setParam("SYS", 153, "N");
    setParam("SYS", 178, "N");
    setAccess(520, "N");
    TfrmWQM070T menu;
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Brevant TIll: Blue Label Telecoms VAS Products"));
    // Six keys are pressed but only five screens open, because F7 is Ticketing and answers with a
    // message.
    for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7})
        QTest::keyClick(&menu, Qt::Key(key));
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("Vouchers"), QStringLiteral("Chat4Change"), QStringLiteral("DirectTopup"),
                           QStringLiteral("Electricity"), QStringLiteral("BillPayments")}));
    EXPECT_FALSE(menu.action(QStringLiteral("TicketingF7"))->isEnabled());
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().message, QStringLiteral("TICKETING is not available in this build."));
    opened.clear();
    // Ticketing is left out here. The dialog count therefore stays at the single message that F7
    // gave.
    for (const char* b : {"VouchersF2", "Chat4ChangeF3", "DirectTopupF4", "ElectricityF5", "BillPaymentsF6"})
        menu.button(QString::fromLatin1(b))->click();
    EXPECT_EQ(opened.size(), 5);
    EXPECT_EQ(sfg_DialogLog().size(), 1);
}

// One entry of the re-print menu: the name of its button, its key, and the recorder name expected
// in opened.
struct ReprintEntry {
    const char* name;
    Qt::Key key;
    const char* opens;
};

class ReprintEntries : public VasMenus, public ::testing::WithParamInterface<ReprintEntry> {};

TEST_P(ReprintEntries, CheckAccess520BeforeTheirScreen)
{
    const ReprintEntry e = GetParam();
    TfrmWQM210T menu;
    menu.FormShow();
    ASSERT_TRUE(menu.entryEnabled(QString::fromLatin1(e.name)));
    QTest::keyClick(&menu, e.key);
    EXPECT_EQ(opened, QStringList{QString::fromLatin1(e.opens)});
    EXPECT_TRUE(deniedDialogs().isEmpty());

    opened.clear();
    // The right is withdrawn while the menu is open, and the next presses must already be refused.
    // It is therefore checked at each press and not just once at opening.
    setAccess(520, "N");
    menu.button(QString::fromLatin1(e.name))->click();
    QTest::keyClick(&menu, e.key);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(deniedDialogs(), (QStringList{kAccess520, kAccess520}));

    // A disabled entry opens nothing; its key says which parameter shut it.
    setAccess(520, "Y");
    const bool blueLabel = QString::fromLatin1(e.name) == QLatin1String("BlueLabel");
    setParam(blueLabel ? "BRANCH" : "SYS", blueLabel ? 101 : 153, "N");
    // A new menu is opened after the parameter change, so its entries are set from the new value.
    // The button is then dead, and the last message in the log comes from the key.
    TfrmWQM210T off;
    off.FormShow();
    off.button(QString::fromLatin1(e.name))->click();
    QTest::keyClick(&off, e.key);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(
        blueLabel ? QStringLiteral("refused: it is not enabled for this till (BRANCH [101])")
                  : QStringLiteral("refused: it is not enabled for this till (SYS [153])")))
        << qPrintable(sfg_DialogLog().last().message);
}

INSTANTIATE_TEST_SUITE_P(VasMenus, ReprintEntries,
                         ::testing::Values(ReprintEntry{"BlueLabel", Qt::Key_F2, "BlueLabelReprints"},
                                           ReprintEntry{"RACellular", Qt::Key_F3, "WebReprints"}));

TEST_F(VasMenus, EscReturnsFromEveryMenu)
{
    // The unary plus turns each lambda into a plain function pointer. Every lambda has its own
    // type, so without it the braced list would have no common type to loop over.
    for (auto make :
         {+[]() -> TVasMenuScreen* { return new TfrmWQM200T; }, +[]() -> TVasMenuScreen* { return new TfrmWQM070T; },
          +[]() -> TVasMenuScreen* { return new TfrmWQM210T; }}) {
        std::unique_ptr<TVasMenuScreen> menu(make());
        menu->show();
        QTest::keyClick(menu.get(), Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible()) << qPrintable(menu->objectName());
        EXPECT_EQ(menu->result(), int(QDialog::Rejected));
    }
}

TEST_F(VasMenus, TheKeyboardLayoutPutsKeyPicturesOnTheButtons)
{
    // The layout has to be set before the menu is built: the buttons already carry or lack their
    // key pictures once the constructor has run.
    Glob().LayoutMode = QStringLiteral("K");
    TfrmWQM070T keyboard;
    EXPECT_EQ(keyboard.button(QStringLiteral("ElectricityF5"))->property("keyPicture").toString(),
              QStringLiteral("F5"));
    EXPECT_EQ(keyboard.btnExit->property("keyPicture").toString(), QStringLiteral("ESC"));
    Glob().LayoutMode = QStringLiteral("T");
    TfrmWQM070T touch;
    EXPECT_TRUE(touch.button(QStringLiteral("ElectricityF5"))->property("keyPicture").toString().isEmpty());
    EXPECT_EQ(touch.btnExit->text(), QStringLiteral("RETURN TO MAIN MENU"));
}

TEST_F(VasMenus, AScreenNotInThisBuildSaysSo)
{
    // A null entry stands for a screen that is not available. The menu has to test for this before
    // it calls the entry, and give the message instead.
    svas_MenuScreens().BillPayments = nullptr;
    TfrmWQM070T menu;
    QTest::keyClick(&menu, Qt::Key_F6);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().message, QStringLiteral("BILL PAYMENTS is not available in this build."));
}

// Every key each menu offers, its entries on or off: each opens its screen or says why not,
// never nothing; again once another screen was shown over the menu and closed.
struct MenuWalk {
    const char* menu;
    bool enabled; // the parameters and access 520 on, or off
    Qt::Key lastKey; // the menu's keys are F2 to this one
};

class EveryMenuKey : public VasMenus, public ::testing::WithParamInterface<MenuWalk> {};

TEST_P(EveryMenuKey, OpensItsScreenOrSaysWhyNot)
{
    const MenuWalk w = GetParam();
    const char* value = w.enabled ? "Y" : "N";
    setParam("BRANCH", 101, value);
    setParam("SYS", 153, value);
    setParam("SYS", 178, value);
    setAccess(520, value);
    std::unique_ptr<TVasMenuScreen> menu;
    const QString name = QString::fromLatin1(w.menu);
    // The object name selects the class to build, and any name other than these two gives the Blue
    // Label menu. FormShow is called on the concrete type before the pointer is stored as the base
    // class.
    if (name == QLatin1String("frmWQM200T")) {
        auto* m = new TfrmWQM200T;
        m->FormShow();
        menu.reset(m);
    } else if (name == QLatin1String("frmWQM210T")) {
        auto* m = new TfrmWQM210T;
        m->FormShow();
        menu.reset(m);
    } else {
        menu.reset(new TfrmWQM070T);
    }
    // What a nested menu opens is recorded as the screen it is.
    svas_MenuScreens().BlueLabel = record("frmWQM070T");
    svas_MenuScreens().Reprints = record("frmWQM210T");
    menu->show();
    // Both lists keep growing over the two walks, so each key is judged by whether the dialog log
    // or the recorded names increased during its own press. The loop relies on Qt numbering the
    // function keys consecutively.
    const auto walk = [&](const char* when) {
        for (int key = Qt::Key_F2; key <= w.lastKey; ++key) {
            const qsizetype said = sfg_DialogLog().size();
            const qsizetype opens = opened.size() + shown.size();
            QTest::keyClick(menu.get(), Qt::Key(key));
            EXPECT_TRUE(sfg_DialogLog().size() > said || opened.size() + shown.size() > opens)
                << w.menu << " " << when << ": F" << (key - Qt::Key_F1 + 1) << " did nothing";
        }
    };
    walk("first");
    // Showing and closing another window takes the activation away from the menu. It is then made
    // active again and the events are processed, so the second walk starts with the menu ready for
    // keys.
    QDialog other;
    other.show();
    QCoreApplication::processEvents();
    other.close();
    QApplication::setActiveWindow(menu.get());
    QCoreApplication::processEvents();
    walk("after another screen");
    EXPECT_TRUE(menu->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    VasMenus, EveryMenuKey,
    ::testing::Values(MenuWalk{"frmWQM200T", true, Qt::Key_F5}, MenuWalk{"frmWQM200T", false, Qt::Key_F5},
                      MenuWalk{"frmWQM070T", true, Qt::Key_F7}, MenuWalk{"frmWQM070T", false, Qt::Key_F7},
                      MenuWalk{"frmWQM210T", true, Qt::Key_F5}, MenuWalk{"frmWQM210T", false, Qt::Key_F5}));

// On an X screen without a window manager: once the R&A Cellular screen closed (its browser
// leaving the keyboard with no window), F2 opens Blue Label as before. Skips offscreen.
TEST_F(VasMenus, F2AnswersAfterTheWebScreenClosed)
{
    if (!sfgt_OnXScreen())
        GTEST_SKIP() << "needs an X screen (xvfb-run, QT_QPA_PLATFORM=xcb)";
    // The recorder is removed because this case needs real modal windows that take and give back
    // the keyboard.
    ui::setModalHandler(nullptr);
    TfrmWQM200T menu;
    menu.FormShow();
    int webSales = 0, blueLabels = 0;
    svas_MenuScreens().WebSale = [&] {
        ++webSales;
        QDialog web;
        web.resize(600, 400);
        // The timer fires once the dialog's own event loop runs. It waits until the window is
        // active, takes the keyboard away and closes the dialog, which leaves the keyboard state
        // the case is about.
        QTimer::singleShot(0, &web, [&] {
            sfgt_WaitUntil([&] { return web.isActiveWindow(); }, 5000);
            sfgt_DropXKeyboard();
            web.reject();
        });
        ui::execModal(web);
    };
    svas_MenuScreens().BlueLabel = [&] { ++blueLabels; };
    // Queued before execModal, which blocks until the menu closes, so the key presses have to come
    // from inside its loop.
    QTimer::singleShot(0, &menu, [&] {
        ASSERT_TRUE(sfgt_WaitUntil([&] { return menu.isActiveWindow(); }, 5000));
        // The key is sent to the menu's X window and not handed straight to the widget as QTest
        // does, so the way the window receives its keys is covered too.
        sfgt_PressXKey(kXKeyF3, xcb_window_t(menu.winId()));
        sfgt_WaitUntil([&] { return webSales == 1; }, 3000);
        sfgt_PressXKey(kXKeyF2, xcb_window_t(menu.winId()));
        sfgt_WaitUntil([&] { return blueLabels == 1; }, 3000);
        menu.reject();
    });
    ui::execModal(menu);
    EXPECT_EQ(webSales, 1);
    EXPECT_EQ(blueLabels, 1) << "F2 answered after the web screen closed";
}

} // namespace
