/*
 * Works the tender form through its widgets and checks what ends up on the screen, in the document
 * header, in the payment rows and at the cash unit. A test first sets globals, parameters and
 * scripted answers, then hands run a lambda that plays the cashier while the form is up, and
 * afterwards checks the returned xReturn and the header. Settings have to be in place before run,
 * because run builds the form. An accepted tender leaves the form up with its change until the
 * close timer fires, so the lambdas that accept fire that timer themselves.
 */
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/TenderTestEnv.h"
#include "tender/screens/WQM003T.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Adds a driver for the form and small widget helpers to the database fixture. The helpers find
// widgets by object name, so a widget renamed in the form breaks these tests at run time, not when
// they compile.
class TenderScreen : public TenderDbTest {
protected:
    void TearDown() override
    {
        // The handler that run installs captures run's locals and its drive argument by reference,
        // so it must not stay in place once the test is over.
        ui::setModalHandler(nullptr);
        TenderDbTest::TearDown();
    }

    // Opens the screen for the open document as every caller does and lets `drive` work the
    // widgets while it is up.
    QString run(const std::function<void(TfrmWQM003T&)>& drive)
    {
        TfrmWQM003T form;
        // A seed the tests can recognise: an accepted tender turns it into OK, Escape or btnCancel
        // into ABORT, and closing the window leaves it as it is.
        form.xReturn = QStringLiteral("START");
        // Stands in for the blocking dialog loop: show the form, run drive to its end, return the
        // result. Nothing here waits for the form to close, so drive has to bring that about
        // itself.
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            d.activateWindow();
            // Key shortcuts (F2 to F10) reach only the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d, till::test::kEventWaitMs));
            // The cast is unchecked, so while this handler is installed only a TfrmWQM003T may go
            // through ui::execModal.
            drive(static_cast<TfrmWQM003T&>(d));
            return d.result();
        });
        ui::execModal(form);
        // The form dies with run, so what a test needs afterwards is copied into members. A form
        // still visible here means that drive ended without closing it.
        closedAfterRun = !form.isVisible();
        parkSale = form.xParkSale;
        return form.xReturn;
    }

    static void type(TfrmWQM003T& f, TenderField field, const QString& text)
    {
        TAmountEdit* e = f.field(field);
        // Selecting first makes the typed keys replace the amount already in the field instead of
        // being added to it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    static void leave(TfrmWQM003T& f, TenderField field)
    {
        // The event goes straight to the field, so its leave handling runs at once and does not
        // depend on where the window system puts the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(f.field(field), &out);
    }
    static void click(TfrmWQM003T& f, const char* name)
    {
        QPushButton* b = f.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        // QPushButton::click does nothing on a disabled button but still works on a hidden one, so
        // both states are checked first. A failed ASSERT returns from this helper only; the
        // calling test carries on.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        b->click();
    }
    static QString text(TfrmWQM003T& f, const char* name)
    {
        if (auto* e = f.findChild<QLineEdit*>(QString::fromLatin1(name)))
            return e->text();
        if (auto* l = f.findChild<QLabel*>(QString::fromLatin1(name)))
            return l->text();
        return QStringLiteral("<none>");
    }
    // Panel 1 holds the tender messages, and it is empty again once a message has been cleared.
    static QString status(TfrmWQM003T& f) { return f.statusBar()->panelText(1); }
    // The visible tender fields from the top down.
    static QStringList shownFields(TfrmWQM003T& f)
    {
        // Pairs sort by their y position first, so the list follows the layout and not the order
        // of kAllTenderFields. A widget of a form that is not shown counts as invisible, so this
        // is useful only inside drive.
        QList<std::pair<int, QString>> shown;
        for (TenderField field : kAllTenderFields)
            if (f.field(field)->isVisible())
                shown << std::make_pair(f.field(field)->y(), f.field(field)->objectName());
        std::sort(shown.begin(), shown.end());
        QStringList names;
        for (const auto& s : shown)
            names << s.second;
        return names;
    }

    // Outcome of the latest run. The next run overwrites it, so a test with two runs has to check
    // it after each.
    bool closedAfterRun = false;
    bool parkSale = false;
};

} // namespace

// A fixture of its own for the layout parameter, so that the TEST_F tests on TenderScreen need
// none.
class TenderLayouts : public TenderScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(TenderLayouts, CashWithChangeAndRoundingInBothLayouts)
{
    // K is the keyboard layout, with F10 shown on the accept button, and T the one with the
    // on-screen keypad. It is set before run because the form is built there.
    Glob().LayoutMode = QString::fromLatin1(GetParam());
    setParam("CO", 63, "10");
    const QString result = run([&](TfrmWQM003T& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Capture Tendered Values"));
        EXPECT_EQ(text(f, "lblTransaction"), QStringLiteral("CASH SALE"));
        EXPECT_EQ(text(f, "edTotalDue"), QStringLiteral("96.37"));
        // T2 is in the tender table too, but the user's AllowTenderType2 is N, so seven fields
        // show and not eight.
        EXPECT_EQ(shownFields(f),
                  (QStringList{QStringLiteral("edCash"), QStringLiteral("edCheques"), QStringLiteral("edCreditCards"),
                               QStringLiteral("edVouchers"), QStringLiteral("edTransfers"), QStringLiteral("edWallets"),
                               QStringLiteral("edTenderType1")}));
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("lblTenderType1"))->text(), QStringLiteral("Gift Card"));
        EXPECT_FALSE(f.findChild<QGroupBox*>(QStringLiteral("gbRounding"))->isVisible());
        const bool keyboard = Glob().LayoutMode == QLatin1String("K");
        EXPECT_EQ(f.findChild<QWidget*>(QStringLiteral("pnlKeypad"))->isVisible(), !keyboard);
        EXPECT_EQ(f.findChild<QPushButton*>(QStringLiteral("btnAccept"))->property("keyPicture").toString(),
                  keyboard ? QStringLiteral("F10") : QString());
        // Without a keyboard the same 100 is tapped as 1, 0, 0. No field is clicked before that,
        // so this also checks that the keypad starts out on the cash field.
        if (keyboard) {
            type(f, TenderField::Cash, QStringLiteral("100"));
        } else {
            click(f, "btnKey1");
            click(f, "btnKey0");
            click(f, "btnKey0");
        }
        QTest::keyClick(f.field(TenderField::Cash), Qt::Key_Return); // Enter: no balance rule
        EXPECT_EQ(text(f, "edBalance"), QStringLiteral("-3.63"));
        // The 100 covers the total, and Enter has brought the balance to 96.37 - 100 = -3.63, but
        // the untouched START shows that nothing is accepted before btnAccept.
        EXPECT_EQ(f.xReturn, QStringLiteral("START"));
        click(f, "btnAccept");
        // The exact change of 3.63 goes down to the 10c step, 3.60. The rounding group shows how
        // far the total of 96.37 lies from its neighbours: 0.07 above 96.30 and 0.03 below 96.40.
        EXPECT_EQ(text(f, "edChange"), QStringLiteral("3.60"));
        EXPECT_TRUE(f.findChild<QGroupBox*>(QStringLiteral("gbRounding"))->isVisible());
        EXPECT_EQ(f.findChild<QGroupBox*>(QStringLiteral("gbRounding"))->title(),
                  QStringLiteral("[ Cents Rounding - 10c ]"));
        EXPECT_EQ(text(f, "edRoundingDown"), QStringLiteral("0.07"));
        EXPECT_EQ(text(f, "edRoundingUp"), QStringLiteral("0.03"));
        EXPECT_FALSE(f.findChild<QPushButton*>(QStringLiteral("btnAccept"))->isEnabled());
        // The form now only shows the change, with accept disabled, and closes when this timer
        // fires. Firing it by hand spares the test the real delay.
        ASSERT_TRUE(f.closeTimer()->isActive());
        f.closeTimer()->fire();
    });
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_TRUE(closedAfterRun);
    // The header keeps the cash net of change, 100 - 3.60 = 96.40, while Tendered keeps the full
    // 100 handed over.
    EXPECT_DOUBLE_EQ(header().Cash, 96.40);
    EXPECT_DOUBLE_EQ(header().TenderChange, 3.60);
    EXPECT_DOUBLE_EQ(header().Tendered, 100);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TenderLayouts, ::testing::Values("K", "T"));

class TenderMixed : public TenderScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(TenderMixed, CardWalletAndCashWithRoundedChangeAddUpInTheHeaderAndTheRows)
{
    Glob().LayoutMode = QString::fromLatin1(GetParam());
    setParam("CO", 63, "10");
    // With this parameter at Y and a terminal set up, the card amount comes from the terminal's
    // answer and not from typing, hence the read-only check below.
    setParam("BRANCH", 41, "Y");
    Glob().CardTerminal.DeviceID = QStringLiteral("PED-01");
    Glob().CardTerminal.Status = QStringLiteral("Y");
    // The recording doubles hand out these answers in place of the real screens: 50 by card and 20
    // from the wallet.
    cards.cardAnswers << TCardPaymentAnswer{QStringLiteral("OK"), 50, 0};
    loyalty.walletAnswers << TWalletAnswer{QStringLiteral("OK"), 20};
    const QString result = run([&](TfrmWQM003T& f) {
        EXPECT_TRUE(f.field(TenderField::CreditCards)->isReadOnly());
        if (Glob().LayoutMode == QLatin1String("K")) {
            QTest::keyClick(&f, Qt::Key_F3);
            // A shortcut clicks its button a moment later, as shown on the screen.
            EXPECT_TRUE(QTest::qWaitFor([&] { return cards.calls.size() == 1; }, 2000));
        } else
            click(f, "btnAcceptCards");
        EXPECT_EQ(text(f, "edCreditCards"), QStringLiteral("50.00"));
        // The balance runs down with each tender: 96.37 - 50 = 46.37, then - 20 = 26.37. The 30 in
        // cash overshoots that by 3.63, which is paid out as 3.60.
        EXPECT_EQ(text(f, "edBalance"), QStringLiteral("46.37"));
        EXPECT_EQ(status(f), QStringLiteral("Tendered Amount is LESS than the Total Due"));
        click(f, "btnAcceptWallets");
        EXPECT_EQ(text(f, "edWallets"), QStringLiteral("20.00"));
        EXPECT_EQ(text(f, "edBalance"), QStringLiteral("26.37"));
        type(f, TenderField::Cash, QStringLiteral("30"));
        QTest::keyClick(f.field(TenderField::Cash), Qt::Key_Return);
        click(f, "btnAccept");
        EXPECT_EQ(text(f, "edChange"), QStringLiteral("3.60"));
        f.closeTimer()->fire();
    });
    ASSERT_EQ(result, QStringLiteral("OK"));
    const TDocHeaderGroup& h = header();
    EXPECT_DOUBLE_EQ(h.CreditCards, 50);
    EXPECT_DOUBLE_EQ(h.Wallets, 20);
    EXPECT_DOUBLE_EQ(h.Cash, 26.40);
    EXPECT_DOUBLE_EQ(h.TenderChange, 3.60);
    EXPECT_DOUBLE_EQ(h.RoundingUp, 0.03);
    EXPECT_DOUBLE_EQ(h.Tendered, 100);
    // Cash is 30 - 3.60 = 26.40, so the three tenders make 96.40, and taking off the 0.03 rounded
    // up gives the total of 96.37 again. Rounding the sum removes the binary residue of the
    // additions before the comparison.
    EXPECT_DOUBLE_EQ(sfg_RoundValue(2, h.Cash + h.CreditCards + h.Wallets - h.RoundingUp), h.TotalIncl);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), h.CreditCards);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("WL")), h.Wallets);
    // One row for the card and one for the wallet. Cash stands in the header alone, so a third row
    // would mean it had been written as well.
    EXPECT_EQ(rows().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TenderMixed, ::testing::Values("K", "T"));

TEST_F(TenderScreen, TheCashHandlingUnitTakesTheCashAndPaysTheChange)
{
    Glob().CashDeviceActive = QStringLiteral("Y");
    CashGuardLink& link = CashGuardLink::instance();
    // The link is a singleton, so a control it may still hold is freed before the simulated driver
    // is chosen. The static_cast below relies on that choice.
    link.freeControl();
    sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
    QString reason;
    ASSERT_TRUE(link.createControl(reason));
    auto* unit = static_cast<SimulatedCashGuard*>(link.control());
    unit->modeAfterLogin = 1;
    // Amounts at the unit are in cents, so it starts with 200.00.
    unit->contentCents = 20000;
    const QString result = run([&](TfrmWQM003T& f) {
        // Cash may come only from the unit here, so typing and the note buttons are both locked.
        EXPECT_TRUE(f.field(TenderField::Cash)->isReadOnly());
        EXPECT_FALSE(f.findChild<QWidget*>(QStringLiteral("pnlNotes"))->isEnabled());
        unit->feed(5000);
        unit->feed(5000);
        EXPECT_EQ(text(f, "edCash"), QStringLiteral("100.00"));
        EXPECT_EQ(text(f, "edBalance"), QStringLiteral("-3.63"));
        click(f, "btnAccept");
        // CO 63 keeps the fixture's 0 in this test, and the change stays at the exact 100.00 -
        // 96.37 = 3.63.
        EXPECT_EQ(text(f, "edChange"), QStringLiteral("3.63"));
        f.closeTimer()->fire();
    });
    EXPECT_EQ(result, QStringLiteral("OK"));
    // Comparing the whole filtered list also proves that there was just one payout: 363 cents of
    // change against 10000 cents fed in, under the working number. A second entry would mean
    // change paid twice.
    EXPECT_EQ(unit->calls.filter(QStringLiteral("payout2CG")),
              QStringList{QStringLiteral("payout2CG(363,10000,T0001)")});
    EXPECT_EQ(unit->contentCents, 20000 + 10000 - 363);
    EXPECT_EQ(count(QStringLiteral("POSCashGuardLog")), 1);
    // The link outlives the form, which is gone by now, so a screen still hooked would be a
    // dangling pointer.
    EXPECT_EQ(link.hookedScreen(), nullptr);
}

TEST_F(TenderScreen, ALimitKeepsTheCashierInTheFieldWithTheTextInTheStatusBar)
{
    run([&](TfrmWQM003T& f) {
        type(f, TenderField::Cash, QStringLiteral("700"));
        leave(f, TenderField::Cash);
        EXPECT_EQ(status(f), QStringLiteral("*** CASH TENDERED LIMIT   E X C E E D E D  ***"));
        EXPECT_EQ(Glob().StatusPanelTexts[0].Kind, QStringLiteral("Error"));
        // The refused 700 does not stay in the field, so it cannot count towards the tender.
        EXPECT_EQ(text(f, "edCash"), QStringLiteral("0.00"));
        type(f, TenderField::Cash, QStringLiteral("20"));
        leave(f, TenderField::Cash);
        // An amount within the limit clears the earlier message, and the tendered total holds only
        // the new 20.00.
        EXPECT_EQ(status(f), QString());
        EXPECT_EQ(text(f, "edTendered"), QStringLiteral("20.00"));
        f.reject();
    });
}

TEST_F(TenderScreen, EscapeCancelsAndTheWindowsCloseLeavesStart)
{
    // Escape counts as a cancel and says so with ABORT, whereas closing the window reports nothing
    // and the seed from run comes back.
    EXPECT_EQ(run([&](TfrmWQM003T& f) { QTest::keyClick(&f, Qt::Key_Escape); }), QStringLiteral("ABORT"));
    EXPECT_TRUE(closedAfterRun);
    EXPECT_EQ(run([&](TfrmWQM003T& f) { f.close(); }), QStringLiteral("START"));
    EXPECT_TRUE(closedAfterRun);
}

TEST_F(TenderScreen, NoTenderTableShowsNoFieldAndOnlyCancelWorks)
{
    // The rows go before the form is built, which leaves a sale with nothing to pay by.
    SqlBatch clear;
    clear.add(QStringLiteral("DELETE FROM SysTender"), {});
    ASSERT_TRUE(db().til_ExecSQL(clear, false));
    const QString result = run([&](TfrmWQM003T& f) {
        EXPECT_TRUE(shownFields(f).isEmpty());
        click(f, "btnAccept");
        // The refused accept has to leave the form open and undecided, since the click on
        // btnCancel below needs a visible button.
        EXPECT_EQ(f.xReturn, QStringLiteral("START"));
        click(f, "btnCancel");
    });
    EXPECT_EQ(result, QStringLiteral("ABORT"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("003T-003"));
}

TEST_F(TenderScreen, AcceptIsInertWhileAnAcceptanceRuns)
{
    // These settings make the acceptance ask the save-your-change question. The change of 3.63
    // lies below the threshold of 10.
    setParam("CO", 93, "Y");
    Glob().LoyaltyUse = QStringLiteral("Y");
    CurrentDocument().Loyalty.AllowLoadFunds() = QStringLiteral("Yes");
    CurrentDocument().Loyalty.SaveYourChangeThreshold() = 10;
    // Filled in by the drive lambda before it accepts, because the presses below need the form
    // while the dialog call is running.
    TfrmWQM003T* screen = nullptr;
    int nestedAccepts = 0;
    // While the save-your-change dialog is up the cashier presses F10 and Esc again.
    struct Pressing : RecordingLoyaltyScreens {
        std::function<void()> during;
        TSaveChangeAnswer SaveYourChange(double change, double threshold) override
        {
            // Runs in the middle of the outer acceptance, before the base class records the call
            // and answers it.
            if (during)
                during();
            return RecordingLoyaltyScreens::SaveYourChange(change, threshold);
        }
    } pressing;
    pressing.during = [&] {
        // Counts how often the dialog is reached. An acceptance started by one of the presses
        // below would come through here again and take the count past 1, and an Esc that got
        // through would cost the OK result.
        ++nestedAccepts;
        screen->findChild<QPushButton*>(QStringLiteral("btnAccept"))->animateClick();
        screen->tender().accept();
        QTest::keyClick(screen, Qt::Key_Escape);
        QTest::keyClick(screen, Qt::Key_F10);
    };
    tender_SetLoyaltyScreens(&pressing);
    const QString result = run([&](TfrmWQM003T& f) {
        screen = &f;
        type(f, TenderField::Cash, QStringLiteral("100"));
        QTest::keyClick(f.field(TenderField::Cash), Qt::Key_Return);
        click(f, "btnAccept");
        f.closeTimer()->fire();
    });
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_EQ(nestedAccepts, 1);
    EXPECT_EQ(pressing.count(QStringLiteral("savechange")), 1);
}

TEST_F(TenderScreen, ANoteButtonAcceptsWhenItCoversTheBalance)
{
    header().TotalIncl = 30;
    const QString result = run([&](TfrmWQM003T& f) {
        // The 50 note covers the 30 due, so the form accepts without a click on btnAccept and
        // shows 20.00 change.
        click(f, "btnR50");
        EXPECT_EQ(text(f, "edCash"), QStringLiteral("50.00"));
        EXPECT_EQ(text(f, "edChange"), QStringLiteral("20.00"));
        f.closeTimer()->fire();
    });
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(header().TenderChange, 20);
}

TEST_F(TenderScreen, ALaybyeShowsItsDepositAndBalance)
{
    openSale(QStringLiteral("POSLBS"), 1000);
    header().Deposit = 200;
    run([&](TfrmWQM003T& f) {
        // openSale describes this type as CASH SALE, so the text here must come from the form's
        // own handling of a laybye.
        EXPECT_EQ(text(f, "lblTransaction"), QStringLiteral("LAYBYE DEPOSIT"));
        EXPECT_TRUE(f.findChild<QLineEdit*>(QStringLiteral("edLBDeposit"))->isVisible());
        EXPECT_EQ(text(f, "edLBDeposit"), QStringLiteral("200.00"));
        // The balance starts from the deposit of 200 and not from the total of 1000, so 50 in cash
        // leaves 150.00.
        EXPECT_EQ(text(f, "edBalance"), QStringLiteral("200.00"));
        type(f, TenderField::Cash, QStringLiteral("50"));
        QTest::keyClick(f.field(TenderField::Cash), Qt::Key_Return);
        EXPECT_EQ(text(f, "edBalance"), QStringLiteral("150.00"));
        f.reject();
    });
}

TEST_F(TenderScreen, ACashReturnWithoutTheTerminalRefundsTheTotalInOneField)
{
    openSale(QStringLiteral("POSCSR"), 45.50);
    const QString result = run([&](TfrmWQM003T& f) {
        EXPECT_EQ(shownFields(f), QStringList{QStringLiteral("edCash")});
        // The refund is fixed at the document total, so the cashier can accept it but not change
        // it. The one field left moves up to the first position.
        EXPECT_TRUE(f.field(TenderField::Cash)->isReadOnly());
        EXPECT_EQ(text(f, "edCash"), QStringLiteral("45.50"));
        EXPECT_EQ(f.field(TenderField::Cash)->y(), kFirstFieldTop);
        click(f, "btnAccept");
        f.closeTimer()->fire();
    });
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(header().Cash, 45.50);
}

// A tender key whose button this sale does not offer says why, and nothing is paid: the
// reason names the device, the parameter or the user's tenders.
void branchParam41(const char* value)
{
    // Changes the entry that the fixture's SetUp has put in the list; it adds none if there is no
    // match. It is a free function because the cases below are lambdas outside the fixture, where
    // the protected setParam cannot be reached.
    for (TParameter& p : Glob().TillParamList)
        if (p.ParamCode == QLatin1String("BRANCH") && p.ParamNo == 41)
            p.ParamValue = QString::fromLatin1(value);
}

struct NotOffered {
    const char* name;
    // Runs after the fixture's SetUp and before the form is built. An empty one means that the
    // fixture's defaults already lead to the refusal.
    std::function<void()> setUp;
    Qt::Key key;
    QString said;
};

class TenderKeyNotOffered : public TenderScreen, public ::testing::WithParamInterface<NotOffered> {};

TEST_P(TenderKeyNotOffered, SaysWhy)
{
    const NotOffered c = GetParam();
    Glob().LayoutMode = QStringLiteral("K");
    c.setUp();
    run([&](TfrmWQM003T& f) {
        // Taking the size beforehand proves that one key press gives exactly one message. The key
        // goes to the focused widget, as a real one would, or to the form if none has the focus.
        const qsizetype before = sfg_DialogLog().size();
        QTest::keyClick(f.focusWidget() ? f.focusWidget() : &f, c.key);
        ASSERT_EQ(sfg_DialogLog().size(), before + 1) << c.name;
        EXPECT_EQ(sfg_DialogLog().last().message, c.said);
        EXPECT_TRUE(f.isVisible());
        f.reject();
    });
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
}

// F3 has three different reasons: BRANCH 41 at N means cards are typed in, Y without a terminal
// means none is set up, and a missing user right rules the tender out. The last argument names the
// tests after their case, and GoogleTest needs such names to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, TenderKeyNotOffered,
    ::testing::Values(NotOffered{"NoCashDevice", [] {}, Qt::Key_F2, kNoCashDevice},
                      NotOffered{"CardsTypedIn", [] {}, Qt::Key_F3, kNoCardTerminalUsed},
                      NotOffered{"NoTerminalSetUp", [] { branchParam41("Y"); }, Qt::Key_F3, kNoCardTerminalSetUp},
                      NotOffered{"NoCardTender", [] { Glob().UserProfile.AllowCreditCards = QStringLiteral("N"); },
                                 Qt::Key_F3, QStringLiteral("Cards are not one of this user's tenders for this sale.")},
                      NotOffered{"NoWalletTender", [] { Glob().UserProfile.AllowWallets = QStringLiteral("N"); },
                                 Qt::Key_F4,
                                 QStringLiteral("Wallets are not one of this user's tenders for this sale.")},
                      NotOffered{"NoVoucherTender", [] { Glob().UserProfile.AllowVouchers = QStringLiteral("N"); },
                                 Qt::Key_F5,
                                 QStringLiteral("Vouchers are not one of this user's tenders for this sale.")}),
    [](const auto& info) { return std::string(info.param.name); });
