/*
 * Drives the started till through its wallet menus and checks which screens open, what they say
 * and how control comes back to the main form. A test typically starts the till, changes the
 * session's settings in memory, puts a handler in onMenu or onCelbux and then presses F6 and F4 on
 * the main form. The handlers run inside those key presses, so what they leave in local variables
 * can be checked on the next line. The list of shown screens, the dialog log and the status bar
 * texts are the evidence.
 */
#include "core/Connectivity.h"
#include "core/MainFormTestEnv.h"
#include "core/NotInBuild.h"
#include "platform/ui/TillStatusBar.h"
#include "support/FakeHttpPeer.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/loyalty/screens/WQM093T.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/wallet/screens/WQM151TA.h"
#include "wallets/wallet/screens/WQM151TB.h"
#include "wallets/wallet/screens/WQM151TC.h"

#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <optional>

using namespace till;
using namespace till::test;

namespace {

// Changes the first entry with this code and number, or appends one if there is none, so a test
// works whether or not the session already holds the parameter. It writes to the list in Glob()
// and leaves the database alone.
void setParam(const char* code, int no, const QString& value)
{
    TParameterList& list = Glob().TillParamList;
    for (TParameter& p : list)
        if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
            p.ParamValue = value;
            return;
        }
    list.push_back({QString::fromLatin1(code), no, QString(), value});
}

// The demo till started by its supervisor, the wallet screens installed; the screens the
// main menu opens are driven by `onMenu` and `onCelbux`.
class WalletMenu : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // asked for here before going on with a till that was not set up.
        if (HasFatalFailure())
            return;
        wallets_InstallScreens();
        // Picks the handler by the dialog's class. A menu without a handler is accepted as it is,
        // the TA, TB and TC screens need no action, and a dialog of another class fails the test,
        // so a screen opened by mistake is noticed. A further wallet screen needs a branch here.
        onScreen = [this](QDialog& d) {
            if (auto* m = qobject_cast<TfrmWQM150T*>(&d)) {
                if (onMenu)
                    onMenu(*m);
            } else if (auto* c = qobject_cast<TfrmWQM151T*>(&d)) {
                if (onCelbux)
                    onCelbux(*c);
            } else if (qobject_cast<TfrmWQM093T*>(&d)) {
                ++topUpsOpened;
            } else if (!qobject_cast<TfrmWQM151TA*>(&d) && !qobject_cast<TfrmWQM151TB*>(&d) &&
                       !qobject_cast<TfrmWQM151TC*>(&d)) {
                ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
            }
        };
    }
    void TearDown() override
    {
        // The source is set globally, so a lambda left by one test would otherwise still answer in
        // the next.
        sfg_SetLinkStateSource(nullptr);
        TillRunTest::TearDown();
    }
    // The wallet menus as the session's parameters and the user's group set them.
    void walletSettings(const char* celbux, const char* loyalty, const char* groupFlag)
    {
        // These values go straight into the running session, so the tests call this after
        // startTill() and before the keys that open the menu.
        setParam("SYS", 169, QLatin1String(celbux));
        setParam("CO", 93, QLatin1String(loyalty));
        Glob().LoyaltyUse = QLatin1String(groupFlag);
    }
    // Keeps the order in which the screens were shown. The prefix fits WQM150T, WQM151T and the
    // TA, TB and TC screens but not WQM093T, so the top-up screen is counted in topUpsOpened
    // instead.
    QStringList walletScreens() const
    {
        QStringList out;
        for (const QString& s : screensShown)
            if (s.startsWith(QLatin1String("till::TfrmWQM15")))
                out << s;
        return out;
    }
    static QString status(ui::TillStatusBar* bar) { return bar->panelText(2); }

    std::function<void(TfrmWQM150T&)> onMenu;
    std::function<void(TfrmWQM151T&)> onCelbux;
    int topUpsOpened = 0;
};

TEST_F(WalletMenu, WalletTransactionsOpensTheWalletMenuAndComesBack)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    bool menuHidden = false;
    onMenu = [&](TfrmWQM150T&) {
        // isVisibleTo() judges the group box relative to the form, so the answer does not depend
        // on the form itself being visible on a display.
        menuHidden = !form->findChild<QGroupBox*>(QStringLiteral("pnlMainMenu"))->isVisibleTo(form.get());
    };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    EXPECT_EQ(walletScreens(), QStringList{QStringLiteral("till::TfrmWQM150T")});
    EXPECT_TRUE(menuHidden);
    EXPECT_TRUE(informations().isEmpty()) << informations().join(u'|').toStdString();
    EXPECT_TRUE(form->findChild<QGroupBox*>(QStringLiteral("pnlMainMenu"))->isVisibleTo(form.get()));
    // The trip through the wallet menu must not leave this timer stopped; the refusal in the next
    // test is held to the same rule.
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
}

TEST_F(WalletMenu, AUserWithout506OpensNothing)
{
    setGroupAccess(QStringLiteral("SUPERVISOR"), 506, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    EXPECT_TRUE(walletScreens().isEmpty());
    // The refusal must come alone, so the size is compared with one before the first entry is
    // read.
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("TIL [506]"));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
}

TEST_F(WalletMenu, ATillNotOpenOpensNothing)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    // The row changes after the till has started, so the refusal has to come from the present
    // status and not from what was read at the start.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("C")});
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    // last() must not be called on an empty list, so the test ends here if nothing was logged. The
    // routine checked below shows where F6 and F4 lead.
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("000-06"));
    EXPECT_EQ(sfg_DialogLog().last().routine, QStringLiteral("btnVCS_WalletsClick"));
    EXPECT_TRUE(walletScreens().isEmpty());
}

struct ChoiceCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits without blanks.
    const char* name;
    const char* celbux; // SYS 169
    const char* loyalty; // CO 93
    const char* groupFlag; // the user group's loyalty flag
    bool celbuxOffered, loyaltyOffered;
};

class WalletMenuChoices : public WalletMenu, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(WalletMenuChoices, AreOfferedByTheParametersAndTheGroupsFlag)
{
    const ChoiceCase& c = GetParam();
    auto form = startTill();
    ASSERT_TRUE(started);
    walletSettings(c.celbux, c.loyalty, c.groupFlag);
    // Empty means that the menu never opened, which a plain bool would pass off as a choice not
    // offered. Both are set by the same handler, so checking celbux covers loyalty too.
    std::optional<bool> celbux, loyalty;
    onMenu = [&](TfrmWQM150T& m) {
        // A choice counts as offered when its button and its label are both enabled.
        celbux = m.btnCelbuxF2->isEnabled() && m.lblCelbux->isEnabled();
        loyalty = m.btnInfinityF3->isEnabled() && m.lblInfinity->isEnabled();
        EXPECT_TRUE(m.btnCancel->isEnabled());
    };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    ASSERT_TRUE(celbux.has_value());
    EXPECT_EQ(*celbux, c.celbuxOffered);
    EXPECT_EQ(*loyalty, c.loyaltyOffered);
}

// Celbux follows SYS 169 alone, while loyalty needs both CO 93 and the group's flag. The
// parameters count in either letter case. The flag is trimmed but must be a capital Y, so " Y "
// offers loyalty and "y" does not. Empty values offer neither.
INSTANTIATE_TEST_SUITE_P(Settings, WalletMenuChoices,
                         ::testing::Values(ChoiceCase{"BothOn", "Y", "Y", "Y", true, true},
                                           ChoiceCase{"LowerCase", "y", "y", "Y", true, true},
                                           ChoiceCase{"CelbuxOff", "N", "Y", "Y", false, true},
                                           ChoiceCase{"GroupFlagOff", "Y", "Y", "N", true, false},
                                           ChoiceCase{"GroupFlagTrimmed", "Y", "Y", " Y ", true, true},
                                           ChoiceCase{"GroupFlagLowerCase", "Y", "Y", "y", true, false},
                                           ChoiceCase{"LoyaltyOff", "Y", "N", "Y", true, false},
                                           ChoiceCase{"NothingOn", "", "", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalletMenu, F2WithCelbuxOffSaysSoAndOpensNothing)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    walletSettings("N", "N", "N");
    QString said;
    onMenu = [&](TfrmWQM150T& m) {
        // The key goes to the dialog and not to the button, because a disabled button ignores
        // clicks and could not give the reason.
        QTest::keyClick(&m, Qt::Key_F2);
        // Read before F3 is pressed, since the second message takes the place of this one in the
        // same panel.
        said = status(m.sbStatus);
        // The greyed-out loyalty choice's key says why too.
        QTest::keyClick(&m, Qt::Key_F3);
        EXPECT_EQ(status(m.sbStatus), kInfinityInactive);
        QTest::keyClick(&m, Qt::Key_Escape);
        EXPECT_FALSE(m.isVisible());
    };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    EXPECT_EQ(said, kCelbuxInactive);
    EXPECT_EQ(walletScreens(), QStringList{QStringLiteral("till::TfrmWQM150T")});
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(WalletMenu, TheCelbuxMenuOffersItsThreeChoicesAndEscapeCloses)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    walletSettings("Y", "N", "N");
    bool closedByEscape = false;
    // The Celbux menu opens during this key press, so onCelbux runs while this handler is still
    // waiting.
    onMenu = [&](TfrmWQM150T& m) { QTest::keyClick(&m, Qt::Key_F2); };
    onCelbux = [&](TfrmWQM151T& c) {
        // F2, F3 and the F4 button open TA, TB and TC in that order, and the list expected below
        // depends on it.
        QTest::keyClick(&c, Qt::Key_F2);
        QTest::keyClick(&c, Qt::Key_F3);
        c.btnTransactionsF4->click();
        QTest::keyClick(&c, Qt::Key_Escape);
        closedByEscape = !c.isVisible();
    };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // further macro arguments.
    EXPECT_EQ(walletScreens(), (QStringList{QStringLiteral("till::TfrmWQM150T"), QStringLiteral("till::TfrmWQM151T"),
                                            QStringLiteral("till::TfrmWQM151TA"), QStringLiteral("till::TfrmWQM151TB"),
                                            QStringLiteral("till::TfrmWQM151TC")}));
    EXPECT_TRUE(closedByEscape);
    EXPECT_TRUE(informations().isEmpty());
}

TEST_F(WalletMenu, TheLoyaltyTopUpWithoutInternetWarnsAndOpensNothing)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    walletSettings("Y", "Y", "Y");
    // Replaces the real link state, so the result does not depend on the network of the machine
    // running the tests.
    sfg_SetLinkStateSource([] { return NetLinkState::Offline; });
    onMenu = [&](TfrmWQM150T& m) {
        m.btnInfinityF3->click();
        // The Celbux choice checks nothing before its screens.
        m.btnCelbuxF2->click();
    };
    onCelbux = [](TfrmWQM151T&) {};
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    // The top-up was clicked first, so its warning is the first entry. The Celbux menu in the list
    // below shows that the wallet menu stays usable after the warning.
    EXPECT_EQ(said(sfg_DialogLog().first()), kTopUpNoInternet);
    EXPECT_EQ(walletScreens(), (QStringList{QStringLiteral("till::TfrmWQM150T"), QStringLiteral("till::TfrmWQM151T")}));
    EXPECT_TRUE(informations().isEmpty());
}

TEST_F(WalletMenu, TheLoyaltyTopUpOnAnUnreachablePlatformOpensNothingAndSaysWhy)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    walletSettings("Y", "Y", "Y");
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    // A closed port on this machine.
    QTcpServer closed;
    // With no port given the system picks a free one. Once the server is closed nothing listens
    // there, so the connection fails without a real platform being involved.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    setParam("SYS", 211, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QString shown;
    onMenu = [&](TfrmWQM150T& m) {
        QTest::keyClick(&m, Qt::Key_F3);
        shown = status(m.sbStatus);
    };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    // This failure is told in the status bar, unlike the missing link, which raises a dialog.
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    // With an empty error text the comparison below would be satisfied by the bare prefix, with no
    // reason shown.
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
    EXPECT_EQ(shown, kInfinityPlatformUnreachable + Glob().LastErrorText);
}

TEST_F(WalletMenu, TheLoyaltyTopUpOnAReachablePlatformOpensTheTopUpScreen)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    // Celbux is off here, so the top-up has to open on the loyalty settings alone.
    walletSettings("N", "Y", "Y");
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    FakeHttpPeer platform;
    ASSERT_TRUE(platform.listenHttp());
    // An empty JSON object is enough to count as reachable; the top-up screen needs nothing from
    // its content.
    platform.answers << FakeHttpAnswer::json("{}");
    setParam("SYS", 211, platform.baseUrl());
    onMenu = [&](TfrmWQM150T& m) { QTest::keyClick(&m, Qt::Key_F3); };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    EXPECT_EQ(topUpsOpened, 1);
    EXPECT_TRUE(informations().isEmpty());
}

} // namespace
