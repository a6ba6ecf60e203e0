/*
 * Drives the wallet choice screen, the menus behind it and the tender that calls it, with handlers
 * standing in for the cashier. Each handler is registered under a screen's name, notes what the
 * screen was given and then presses keys or buttons on it. Tests set their own callback before
 * opening the first screen, since the modal call returns after the whole chain has ended. Remote
 * answers are scripted beforehand on a fake peer, and the checks compare the returned text and
 * amount, the list of opened screens and the stored wallet rows.
 */
#include "support/FakeWalletService.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/Tender.h"
#include "tender/card/screens/CardScreens.h"
#include "wallets/Shop2ShopTestEnv.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/screens/WalletTenderScreens.h"
#include "wallets/suiteapi/screens/WQM005T.h"
#include "wallets/suiteapi/screens/WQM005TA.h"
#include "wallets/suiteapi/screens/WQM005TB.h"
#include "wallets/wallet/screens/WQM003TA.h"
#include "wallets/wallet/screens/WQM006T.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

const QString kLink = QStringLiteral("SHOP2SHOP/GENERATE-LINK");
const QString kPayments = QStringLiteral("SHOP2SHOP/GET-PAYMENTS");

// Gives an address where nothing listens: port 0 lets the system pick a free port, which is
// released again so that a connection is refused. The port is read before the close because a
// closed server reports 0.
QString deadUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

class WalletChoice : public Shop2ShopDbTest {
protected:
    void SetUp() override
    {
        Shop2ShopDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // Switches the Celbux panel on by default; tests that need it off overwrite the setting.
        setParam("SYS", 169, "Y");
        // The wallet screens of the choice: each records what it was handed and answers as told.
        onScreen[QStringLiteral("frmWQM003TA")] = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM003TA*>(&d);
            ASSERT_TRUE(f);
            choice = f;
            shop2ShopPanel = f->pnlShop2Shop->isEnabled();
            celbuxPanel = f->pnlCelbux->isEnabled();
            shownCurrency = f->lblCurrency->text();
            shownAmount = f->lblAmount->text();
            if (onChoice)
                onChoice(*f);
            // The screen is a local object of choose(), so a kept pointer would dangle once that
            // returns.
            choice = nullptr;
        };
        onScreen[QStringLiteral("frmWQM005T")] = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM005T*>(&d);
            ASSERT_TRUE(f);
            menuAmount = f->xAmount;
            menuCurrency = f->xCCYCode;
            if (onMenu)
                onMenu(*f);
        };
        // Presses nothing and waits for the screen to close by itself, which it does once the
        // scripted replies have been worked through. A test that must interrupt the wait replaces
        // this handler.
        onScreen[QStringLiteral("frmWQM005TA")] = [](QDialog& d) {
            EXPECT_TRUE(sfgt_WaitUntil([&] { return !d.isVisible(); }));
        };
        onScreen[QStringLiteral("frmWQM005TB")] = [](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM005TB*>(&d);
            ASSERT_TRUE(f);
            // The id typed here is the one the tender test later expects in the stored wallet row.
            f->edTxnId->setText(QStringLiteral("4711"));
            f->btnPayNow->click();
            EXPECT_TRUE(sfgt_WaitUntil([&] { return !d.isVisible(); }));
        };
        onScreen[QStringLiteral("frmWQM006T")] = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM006T*>(&d);
            ASSERT_TRUE(f);
            celbuxAmount = f->xAmount;
            if (onCelbux)
                onCelbux(*f);
        };
        // Left empty on purpose: the tests need to know that this screen opened, not what it does.
        onScreen[QStringLiteral("frmWQM006TA")] = [](QDialog&) {};
    }
    // Opens the choice the way a caller does. The amount field works both ways, carrying the
    // amount due in and the amount taken out. The dialog's result code is not part of the answer,
    // so it is kept in a member for the checks.
    TWalletAnswer choose(const QString& txTp, double amount, const QString& walletType = QString())
    {
        TfrmWQM003TA screen;
        screen.xTxTp = txTp;
        screen.xWalletType = walletType;
        screen.xAmount = amount;
        ui::execModal(screen);
        result = screen.result();
        return {screen.xReturn, screen.xAmount};
    }

    TfrmWQM003TA* choice = nullptr;
    bool shop2ShopPanel = false, celbuxPanel = false;
    QString shownCurrency, shownAmount, menuCurrency;
    // Starts at -1, an amount no test passes in, so a screen that never opened cannot be mistaken
    // for one that was handed 0.
    double menuAmount = -1, celbuxAmount = -1;
    int result = -1;
    std::function<void(TfrmWQM003TA&)> onChoice;
    std::function<void(TfrmWQM005T&)> onMenu;
    std::function<void(TfrmWQM006T&)> onCelbux;
};

// One row of settings and the panels expected from them. Setting 203 governs the Shop2Shop panel
// and 169 the Celbux one, but the document type can still switch a panel off.
struct PanelCase {
    const char* txTp;
    const char* walletType;
    const char* sys203;
    const char* sys169;
    bool shop2Shop, celbux;
};

class WalletPanels : public WalletChoice, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(WalletPanels, OfferTheWalletsTheBranchRunsForTheDocumentsSide)
{
    const PanelCase& c = GetParam();
    setParam("SYS", 203, c.sys203);
    setParam("SYS", 169, c.sys169);
    choose(QString::fromLatin1(c.txTp), 10, QString::fromLatin1(c.walletType));
    EXPECT_EQ(shop2ShopPanel, c.shop2Shop);
    EXPECT_EQ(celbuxPanel, c.celbux);
}

// The rows show the rules in turn: case is ignored in type and setting, and an empty setting
// counts as off. The types POSCSR and DEBPMR get no Shop2Shop even with 203 at Y. For POSWLD the
// wallet named in the row is the one refused, so Celbux leaves Shop2Shop alone enabled. The last
// row shows that the wallet name has no such effect on POSCSH.
INSTANTIATE_TEST_SUITE_P(
    Panels, WalletPanels,
    ::testing::Values(PanelCase{"POSCSH", "", "Y", "Y", true, true}, PanelCase{"poscsh", "", "y", "y", true, true},
                      PanelCase{"POSCSH", "", "N", "Y", false, true}, PanelCase{"POSCSH", "", "Y", "", true, false},
                      PanelCase{"POSCSR", "", "Y", "Y", false, true}, PanelCase{"DEBPMR", "", "Y", "Y", false, true},
                      PanelCase{"POSWLD", "Celbux", "Y", "Y", true, false},
                      PanelCase{"POSWLD", "Shop2Shop", "Y", "Y", false, true},
                      PanelCase{"POSCSH", "Shop2Shop", "Y", "Y", true, true}));

TEST_F(WalletChoice, TheBalanceIsShownInTheCompanysCurrency)
{
    choose(QStringLiteral("POSCSH"), 96.4);
    EXPECT_EQ(shownCurrency, QStringLiteral(" ZAR "));
    EXPECT_EQ(shownAmount, QStringLiteral("96.40"));
}

// Both panels must be off in each row, not just the one the key belongs to, because the test also
// calls both button handlers directly.
struct KeyCase {
    const char* name;
    const char* txTp;
    const char* walletType;
    const char* sys203;
    const char* sys169;
    Qt::Key key;
};

class WalletKeys : public WalletChoice, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WalletKeys, OnADisabledPanelDoNothing)
{
    const KeyCase& c = GetParam();
    setParam("SYS", 203, c.sys203);
    setParam("SYS", 169, c.sys169);
    bool stillOpen = false;
    QString said;
    onChoice = [&](TfrmWQM003TA& f) {
        // The key goes through the form's shortcut handling, while the two direct calls skip it
        // and reach the handlers even though their panels are disabled.
        QTest::keyClick(&f, c.key);
        f.btnShop2ShopF2Click(); // the handler itself asks the panel's rule again
        f.btnCelbuxF3Click();
        stillOpen = f.isVisible();
        said = f.sbStatus->panelText(1);
    };
    const TWalletAnswer a = choose(QString::fromLatin1(c.txTp), 10, QString::fromLatin1(c.walletType));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(opened, QStringList{QStringLiteral("frmWQM003TA")});
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_NE(a.xReturn, QStringLiteral("OK"));
    // A refused key must leave the amount as it came in, unlike an aborted choice, which sets it
    // to 0.
    EXPECT_DOUBLE_EQ(a.xAmount, 10);
    EXPECT_FALSE(said.trimmed().isEmpty()) << "a refused key says why";
}

// The last argument turns each row's name into the test's name, so a failure shows the case
// instead of an index. GoogleTest accepts letters, digits and underscores there and wants the
// names unique.
INSTANTIATE_TEST_SUITE_P(Keys, WalletKeys,
                         ::testing::Values(KeyCase{"Shop2ShopOff", "POSCSH", "", "N", "N", Qt::Key_F2},
                                           KeyCase{"CelbuxOff", "POSCSH", "", "N", "N", Qt::Key_F3},
                                           KeyCase{"Shop2ShopOnAReturn", "POSCSR", "", "Y", "N", Qt::Key_F2},
                                           KeyCase{"TheDepositsOwnWallet", "POSWLD", "Celbux", "N", "Y", Qt::Key_F3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The panel is enabled here through setting 169, yet this type is neither a sale nor a return, so
// no payment or refund screen opens. The choice ends with its abort code and the amount drops from
// 10 to 0.
TEST_F(WalletChoice, F3OnATypeOfNeitherSideClosesAtOnceWithNothing)
{
    onChoice = [](TfrmWQM003TA& f) { QTest::keyClick(&f, Qt::Key_F3); };
    const TWalletAnswer a = choose(QStringLiteral("POSLBS"), 10);
    EXPECT_EQ(result, kWalletChoiceAbort);
    EXPECT_DOUBLE_EQ(a.xAmount, 0);
    EXPECT_EQ(opened, QStringList{QStringLiteral("frmWQM003TA")});
}

TEST_F(WalletChoice, AReturnsCelbuxGoesToTheRefund)
{
    onChoice = [](TfrmWQM003TA& f) { QTest::keyClick(&f, Qt::Key_F3); };
    choose(QStringLiteral("POSCSR"), 10);
    // F3 on a return leads to frmWQM006TA, where a sale would open the payment screen frmWQM006T.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("frmWQM003TA"), QStringLiteral("frmWQM006TA")}));
}

// Escape gives the ordinary rejected result and keeps 33.3. A caller therefore has to look at the
// returned text, not at the amount, to know whether anything was paid.
TEST_F(WalletChoice, EscLeavesTheCallersAmount)
{
    onChoice = [](TfrmWQM003TA& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    const TWalletAnswer a = choose(QStringLiteral("POSCSH"), 33.3);
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_DOUBLE_EQ(a.xAmount, 33.3);
    EXPECT_NE(a.xReturn, QStringLiteral("OK"));
}

TEST_F(WalletChoice, AnUnreachableShop2ShopOpensNothingWhileOnline)
{
    // Fixes the link state at Online, so that the refusal comes from the dead address in setting
    // 204 and not from the till being offline.
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    setParam("SYS", 204, deadUrl().toUtf8().constData());
    bool stillOpen = false;
    QString said;
    onChoice = [&](TfrmWQM003TA& f) {
        QTest::keyClick(&f, Qt::Key_F2);
        stillOpen = f.isVisible();
        said = f.sbStatus->panelText(1);
    };
    choose(QStringLiteral("POSCSH"), 10);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(opened, QStringList{QStringLiteral("frmWQM003TA")});
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
    // The cashier is told why, not left with a key that does nothing.
    EXPECT_EQ(said, QStringLiteral("The Shop2Shop service cannot be reached: ") + Glob().LastErrorText);
}

// ---- the Shop2Shop menu ----

TEST_F(WalletChoice, TheMenuStaysOpenAfterACancelledScanAndClosesOnAConfirmedPayment)
{
    // The replies are used in this order: F2 takes the link and the empty payment list, so the
    // scan ends without a payment, and F3 then gets the paid reply. The 90 confirmed replaces the
    // 96.37 asked for, which shows that the amount comes from the service.
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply({})));
    api.script(kPayments, FakeHttpAnswer::json(paidReply(90)));
    QString afterScan;
    bool openAfterScan = false;
    onMenu = [&](TfrmWQM005T& f) {
        // The key click returns after the scan screen has closed again, so the answer and
        // visibility read next are those of the menu after the cancelled scan.
        QTest::keyClick(&f, Qt::Key_F2);
        afterScan = f.xReturn;
        openAfterScan = f.isVisible();
        QTest::keyClick(&f, Qt::Key_F3);
    };
    onChoice = [](TfrmWQM003TA& f) { QTest::keyClick(&f, Qt::Key_F2); };
    const TWalletAnswer a = choose(QStringLiteral("POSCSH"), 96.37);
    EXPECT_EQ(afterScan, QStringLiteral("CANCEL"));
    EXPECT_TRUE(openAfterScan);
    EXPECT_EQ(menuCurrency, QStringLiteral("ZAR"));
    EXPECT_DOUBLE_EQ(menuAmount, 96.37);
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 90);
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("frmWQM003TA"), QStringLiteral("frmWQM005T"),
                                   QStringLiteral("frmWQM005TA"), QStringLiteral("frmWQM005TB")}));
}

TEST_F(WalletChoice, TheMenuOpensNothingWhileOnlineAndTheServiceUnreachable)
{
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    setParam("SYS", 204, deadUrl().toUtf8().constData());
    // The menu is opened directly, without the choice in front of it, because the choice would
    // already refuse an unreachable service and the menu's own check would not be reached.
    TfrmWQM005T menu;
    menu.xAmount = 10;
    menu.xReturn = QStringLiteral("START");
    bool stillOpen = false;
    QStringList shown;
    onMenu = [&](TfrmWQM005T& f) {
        for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3}) {
            QTest::keyClick(&f, key);
            shown << f.sbStatus->panelText(1);
        }
        stillOpen = f.isVisible();
    };
    ui::execModal(menu);
    EXPECT_TRUE(stillOpen);
    // Each key says why nothing opened.
    ASSERT_EQ(shown.size(), 2);
    for (const QString& s : shown)
        EXPECT_TRUE(s.startsWith(QLatin1String("The Shop2Shop service cannot be reached: "))) << qPrintable(s);
    EXPECT_EQ(opened, QStringList{QStringLiteral("frmWQM005T")});
    // The fake peer must stay untouched, since setting 204 now points at the dead port instead.
    EXPECT_TRUE(api.peer.requests.isEmpty());
}

// Leaving the menu also closes the choice behind it, with the abort code and an amount of 0
// instead of 20. Escape on the choice itself keeps the amount.
TEST_F(WalletChoice, TheMenusCancelAnswersCancel)
{
    QString answered;
    onMenu = [&](TfrmWQM005T& f) {
        QTest::keyClick(&f, Qt::Key_Escape);
        answered = f.xReturn;
    };
    onChoice = [](TfrmWQM003TA& f) { QTest::keyClick(&f, Qt::Key_F2); };
    const TWalletAnswer a = choose(QStringLiteral("POSCSH"), 20);
    EXPECT_EQ(answered, QStringLiteral("CANCEL"));
    EXPECT_EQ(result, kWalletChoiceAbort);
    EXPECT_DOUBLE_EQ(a.xAmount, 0);
}

// ---- from the tender ----

class TenderWallets : public WalletChoice {
protected:
    void SetUp() override
    {
        WalletChoice::SetUp();
        if (HasFatalFailure())
            return;
        // Puts the real wallet screens behind the tender, so that acceptWallets() runs through the
        // same choice, menu and payment screens that the fixture's handlers drive.
        wallets_InstallScreens();
        tender = std::make_unique<TTender>();
        tender->show();
    }
    void TearDown() override
    {
        // The tender goes first, while the database and services set up by the base fixture still
        // exist. The number pad is reset so that it does not carry over into the next test.
        tender.reset();
        tender_SetCardNumberPad(nullptr);
        WalletChoice::TearDown();
    }
    std::unique_ptr<TTender> tender;
};

TEST_F(TenderWallets, AScanToPayPaymentPaysTheSale)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    // The reply covers the full 96.37 of the sale, which is why the tender answers OK; a smaller
    // payment would leave it open.
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37)));
    onMenu = [](TfrmWQM005T& f) { QTest::keyClick(&f, Qt::Key_F2); };
    onChoice = [](TfrmWQM003TA& f) { f.btnShop2ShopF2->click(); };
    tender->acceptWallets();
    EXPECT_EQ(tender->xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(tender->amounts[TenderField::Wallets], 96.37);
    EXPECT_EQ(walletRows(QStringLiteral("CardType")), QStringList{QStringLiteral("Shop2Shop")});
}

TEST_F(TenderWallets, ACancelledWaitAddsNothingAndRecordsNothing)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    // The held reply keeps the wait screen busy until the test lets it go, so the cancel is
    // certain to happen while a request is still under way.
    api.script(kPayments, FakeHttpAnswer::held(paidReply(96.37)));
    onScreen[QStringLiteral("frmWQM005TA")] = [this](QDialog& d) {
        // Escape is pressed once the peer really holds the request; earlier, the cancel could come
        // before any request had been sent. The yes to the confirmation is queued first because
        // the question appears during the key press.
        ASSERT_TRUE(sfgt_WaitUntil([&] { return api.peer.heldCount() == 1; }));
        dialogs.answerNext(true);
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    onMenu = [](TfrmWQM005T& f) {
        QTest::keyClick(&f, Qt::Key_F2);
        // The menu stays open after a cancelled scan, so a second Escape is needed to leave it.
        QTest::keyClick(&f, Qt::Key_Escape);
    };
    onChoice = [](TfrmWQM003TA& f) { f.btnShop2ShopF2->click(); };
    tender->acceptWallets();
    // The paid reply is let through only after the tender has finished, and the test waits for the
    // worker to end before checking. A late payment that was wrongly recorded would thus show up
    // in the rows below.
    api.peer.releaseHeld();
    ASSERT_TRUE(sfgt_WaitUntil([] { return TS2SWorker::runningCount() == 0; }));
    EXPECT_NE(tender->xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(tender->amounts[TenderField::Wallets], 0);
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

// 40 of the 96.37 leaves 56.37 to pay, so the amount is added but the tender does not answer OK.
// No link reply is scripted because F3 asks for payments by transaction id without generating a
// link.
TEST_F(TenderWallets, AConfirmedTransactionIdPaysPartOfTheSale)
{
    api.script(kPayments, FakeHttpAnswer::json(paidReply(40)));
    onMenu = [](TfrmWQM005T& f) { QTest::keyClick(&f, Qt::Key_F3); };
    onChoice = [](TfrmWQM003TA& f) { f.btnShop2ShopF2->click(); };
    tender->acceptWallets();
    EXPECT_NE(tender->xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(tender->amounts[TenderField::Wallets], 40);
    EXPECT_EQ(walletRows(QStringLiteral("CCTxanID")), QStringList{QStringLiteral("4711")});
}

TEST_F(TenderWallets, ACelbuxPaymentPaysTheSale)
{
    FakeWalletService celbux;
    // The service has to be listening before its endpoint is written to setting 170, as the wallet
    // screen reads the address from there.
    ASSERT_TRUE(celbux.listen());
    setParam("SYS", 170, celbux.endpoint().toUtf8().constData());
    setParam("SYS", 171, "tok");
    setParam("SYS", 176, "CBX");
    onCelbux = [this](TfrmWQM006T& f) {
        f.edVoucherNo->setText(QStringLiteral("1234"));
        // The answer is queued before the click, because the question opens inside the click and
        // would otherwise find none waiting.
        dialogs.answerNext(true);
        f.btnPayNow->click();
    };
    onChoice = [](TfrmWQM003TA& f) { f.btnCelbuxF3->click(); };
    tender->acceptWallets();
    EXPECT_EQ(tender->xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(celbuxAmount, 96.37);
    EXPECT_DOUBLE_EQ(tender->amounts[TenderField::Wallets], 96.37);
    EXPECT_EQ(walletRows(QStringLiteral("CardType")), QStringList{QStringLiteral("Celbux")});
}

// Escape leaves the amount due in the choice's answer, so the tender must go by the missing OK;
// adding the amount alone would book a payment that never took place.
TEST_F(TenderWallets, AWalletThatTookNothingAddsNothing)
{
    onChoice = [](TfrmWQM003TA& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    tender->acceptWallets();
    EXPECT_DOUBLE_EQ(tender->amounts[TenderField::Wallets], 0);
    EXPECT_NE(tender->xReturn, QStringLiteral("OK"));
}

TEST_F(TenderWallets, TheProgramPutsTheWalletChoiceBehindTheTender)
{
    // Compares addresses, so it has to be the very same object and not merely one of the same
    // type. The cast to the base type makes the two pointers comparable.
    EXPECT_EQ(&tender_LoyaltyScreens(), static_cast<TTenderLoyaltyScreens*>(&swl_TenderScreens()));
}

} // namespace
