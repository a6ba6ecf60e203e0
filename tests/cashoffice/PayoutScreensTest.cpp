/*
 * Drives the payout and receipt screens on a demo till and checks what they leave behind: stored
 * rows, till totals, printed slips and trigger rows. A test registers one handler per screen with
 * screens.on and then opens the outermost screen; the handler plays the cashier while that screen
 * is up, and a screen opened from a list runs its own handler inside the list's. Answers to
 * questions are queued before the press that asks them. Derived fixtures repeat the work with a
 * simulated cash-handling unit and with a recycler client that talks to a fake device.
 */
#include "cashoffice/screens/CashOfficeScreens.h"
#include "cashoffice/screens/WQM101T.h"
#include "cashoffice/screens/WQM110T.h"
#include "cashoffice/screens/WQM120T.h"
#include "cashoffice/screens/WQM130T.h"
#include "core/CashGuardLink.h"
#include "core/CashOfficeMenuScreens.h"
#include "platform/cashguard/CashGuardControl.h"
#include "recycler/CashRecycler.h"
#include "ScreensTestEnv.h"
#include "support/EscPosReader.h"
#include "support/ScriptedRecycler.h"
#include "recycler/operations/GloryRecycler.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM141T.h"
#include "recycler/screens/WQM144T.h"
#include "support/FakeRecycler.h"

#include <QTest>
#include <QApplication>
#include <QLabel>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {
// The payout and receipt screens on the demo till, open on cash-up 7: float 500.00, cash
// 2,000.00, VAT 15 %, two payout codes.
class PayoutScreens : public ScreenTest {
protected:
    // The rows written here fix the figures the tests rely on. Float and cash together give a
    // payout limit of 2,500.00, and the last used numbers 100 and 500 make the first payout 101
    // and the first receipt 501.
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A fatal assertion ends only the function it stands in, so a failed base SetUp still
        // returns here and has to be asked about before the till is touched.
        if (HasFatalFailure())
            return;
        openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = 2000, Payouts = 0, Pickups = 0"));
        Glob().SessionCashierName = QStringLiteral("ThandiMokoena");
        Glob().TillParamList.append(TParameter{QStringLiteral("CO"), 1, QString(), QStringLiteral("15")});
        // The demo data's own codes go first, because a test counts the entries of the list and
        // choose() finds a code by its first letters.
        exec(QStringLiteral("DELETE FROM SYSCodeMaster WHERE CodeType = 'POSCPC'"));
        // DEL allows VAT and PTY does not, so a test picks the VAT case by its code. OLD carries
        // 'N' in its last column and must stay out of the screen's list.
        exec(QStringLiteral(
            "INSERT INTO SYSCodeMaster (CO, CodeType, Code, Description, GLAccNo, AllowVAT, UserFld3) VALUES "
            "('01', 'POSCPC', 'DEL', 'Deliveries', '4100', 'Y', ''), "
            "('01', 'POSCPC', 'PTY', 'Petty cash', '4200', 'N', ''), "
            "('01', 'POSCPC', 'OLD', 'Old code', '4300', 'N', 'N')"));
        exec(QStringLiteral("DELETE FROM SYSNumbers WHERE TxTp IN ('POSDSB', 'POSDSR')"));
        exec(QStringLiteral(
            "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES ('01', '001', 'POS', 'POSDSB', 100), "
            "('01', '001', 'POS', 'POSDSR', 500)"));
    }
    void TearDown() override
    {
        // A test's recycler is a local that is gone by now, so the shared pointer is cleared
        // before the rest is taken down.
        gci_SetRecycler(nullptr);
        ScreenTest::TearDown();
    }
    static void choose(TDisbursementScreen& s, const QString& code)
    {
        const int i = s.cmbCode->findText(code, Qt::MatchStartsWith);
        // This assertion leaves choose() only. The test is marked as failed, but its handler runs
        // on with whatever code was selected before.
        ASSERT_GE(i, 0);
        s.cmbCode->setCurrentIndex(i);
        // Choosing the entry that is already current emits no change signal, so the handler is
        // called directly. The Details test needs this when it picks PTY a second time.
        s.cmbCodeChange();
    }
    // Fills what the validation asks for, with the code first because the VAT of the amount
    // depends on it. The default PTY keeps VAT at zero.
    static void fill(TDisbursementScreen& s, const QString& amount, const QString& code = QStringLiteral("PTY"))
    {
        choose(s, code);
        s.edReference->setText(QStringLiteral("INV-1"));
        s.edPayee->setText(QStringLiteral("BAKERY"));
        s.edAmount->setText(amount);
        // setText moves no focus, so the field's exit handler, which would follow the cashier
        // leaving the amount, is run by hand.
        s.edAmountExit();
    }
    // Gives one text per stored row of the type, in the order of storing: number, amount and VAT
    // in cents. Payout 101 of 115.00 with 15.00 VAT reads 101|11500|1500.
    QStringList stored(const QString& txTp)
    {
        return column(QStringLiteral("SELECT DocNo || '|' || CAST(Amount * 100 AS INTEGER) || '|' || CAST(VATAmount * "
                                     "100 AS INTEGER) FROM POSPayOuts WHERE TxTp = ? ORDER BY RecID"),
                      {txTp});
    }
};
} // namespace

// The code's text fills Details only where the cashier typed none; typed into after the code,
// Details take the cashier's words in place of the code's, never run on after them.
TEST_F(PayoutScreens, DetailsTheCashierTypesAreNeverJoinedToTheCodesText)
{
    QString typedFirst, typedAfter, secondCode;
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        // The key and focus steps below need an active window; without one the field may never
        // receive the focus.
        QApplication::setActiveWindow(&s);
        s.edDetails->setFocus();
        QTest::keyClicks(s.edDetails, QStringLiteral("windows"));
        // Details already hold typed text here, so choosing the code must leave them alone. The
        // field turns the typed letters into capitals.
        choose(s, QStringLiteral("PTY"));
        typedFirst = s.edDetails->text();

        s.edDetails->clear();
        choose(s, QStringLiteral("PTY"));
        // The text of PTY was filled in by the screen and not typed, so the second code may
        // replace it.
        choose(s, QStringLiteral("DEL"));
        secondCode = s.edDetails->text();
        // The focus leaves Details and comes back, so that the field sees a fresh entry as it
        // would when the cashier tabs into it.
        s.cmbCode->setFocus();
        s.edDetails->setFocus();
        // Lets whatever the focus change has queued run before the first key arrives.
        QCoreApplication::processEvents();
        QTest::keyClicks(s.edDetails, QStringLiteral("windows"));
        typedAfter = s.edDetails->text();
        s.btnCancel->click();
    });
    TfrmWQM121T screen;
    ui::execModal(screen);
    EXPECT_EQ(typedFirst, QStringLiteral("WINDOWS"));
    EXPECT_EQ(secondCode, QStringLiteral("DELIVERIES"));
    EXPECT_EQ(typedAfter, QStringLiteral("WINDOWS"));
}

// Each press stops at the first check that fails, so the test mends one field at a time and
// collects the next message. No answer is queued, as none of these presses gets as far as a
// question.
TEST_F(PayoutScreens, TheValidationSpeaksInItsOrderAndOnlyTheCodesInUseAreListed)
{
    QStringList said;
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        // DEL and PTY; the row of OLD is in the table but not in the list.
        EXPECT_EQ(s.cmbCode->count(), 2);
        s.btnProcess->click();
        said << status(s.StatusBar);
        choose(s, QStringLiteral("PTY"));
        EXPECT_EQ(s.edDetails->text(), QStringLiteral("PETTY CASH"));
        s.btnProcess->click();
        said << status(s.StatusBar);
        s.edReference->setText(QStringLiteral("R1"));
        s.btnProcess->click();
        said << status(s.StatusBar);
        // One cent above the 500.00 float plus 2,000.00 cash.
        s.edAmount->setText(QStringLiteral("2500.01"));
        s.btnProcess->click();
        said << status(s.StatusBar);
    });
    TfrmWQM121T screen;
    ui::execModal(screen);
    EXPECT_EQ(said, (QStringList{QStringLiteral("Please select a Disbursement Code"),
                                 QStringLiteral("Please select a Reference for the Disbursement"),
                                 QStringLiteral("Enter the Disbursement Amount"),
                                 QStringLiteral("Disbursement Amount Exceeds Available CASH In Till")}));
    EXPECT_TRUE(stored(QStringLiteral("POSDBP")).isEmpty());
}

// One payout attempt at the edge of the limit. The picked-up cash is in rands, with 0 for no
// pickup row, and the amount is text because it goes into the field as typed.
struct LimitCase {
    const char* name;
    double pickedUpCash;
    const char* amount;
    bool passes;
};
// Takes the till and helpers from PayoutScreens and adds the parameter, so every case starts from
// a freshly set up till.
class PayoutLimit : public PayoutScreens, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PayoutLimit, ThePayoutMayTakeTheCashStillInTheDrawerAndNotACentMore)
{
    const LimitCase c = GetParam();
    // Only a pickup row is added and the Pickups total of the till stays 0, so the lower limit has
    // to come from the rows of cash-up 7.
    if (c.pickedUpCash != 0)
        exec(
            QStringLiteral(
                "INSERT INTO POSTillPickUps (CO, Branch, TillNo, CashupNo, PickUpDate, PickUpTime, Cash) VALUES ('01', "
                "'001', '01', 7, '2026/05/14', '09:00:00', ?)"),
            {c.pickedUpCash});
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        fill(s, QString::fromLatin1(c.amount));
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    TfrmWQM121T screen;
    ui::execModal(screen);
    // Return value and table are checked together: a passing case closes with OK and one row, a
    // refused one has neither.
    EXPECT_EQ(screen.xReturn == QLatin1String("OK"), c.passes);
    EXPECT_EQ(stored(QStringLiteral("POSDBP")).size(), c.passes ? 1 : 0);
}

// Without a pickup the limit is 500 + 2000 = 2500.00. After a pickup of 300 it is 2200.00. Each
// limit is tried exactly and with one cent more.
INSTANTIATE_TEST_SUITE_P(Boundaries, PayoutLimit,
                         ::testing::Values(LimitCase{"AllTheCash", 0, "2500.00", true},
                                           LimitCase{"ACentOver", 0, "2500.01", false},
                                           LimitCase{"AllAfterAPickup", 300, "2200.00", true},
                                           LimitCase{"ACentOverAfterAPickup", 300, "2200.01", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one payout from the list through entry, storing, printing, reprint and upload. The entry
// screen's handler is registered first, because New on the list opens that screen while the list's
// handler is still running.
TEST_F(PayoutScreens, APayoutWithVatIsStoredNumberedAndPrinted)
{
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        fill(s, QStringLiteral("115"), QStringLiteral("DEL"));
        EXPECT_TRUE(s.chkVAT->isChecked());
        // The amount includes the VAT: 115 x 15 / 115 = 15.00.
        EXPECT_EQ(s.edVAT->text(), QStringLiteral("15.00"));
        s.chkVAT->setChecked(false);
        EXPECT_EQ(s.edVAT->text(), QStringLiteral("0.00"));
        // Ticked again so that the payout is stored with its VAT; the last tick before Process
        // decides.
        s.chkVAT->setChecked(true);
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    screens.on<TfrmWQM120T>([&](TfrmWQM120T& l) {
        l.btnNew->click();
        // Ends only the handler when the row is absent, which keeps the cell read below from
        // following a null item.
        ASSERT_EQ(l.grid->rowCount(), 1);
        EXPECT_EQ(l.grid->item(0, 4)->text(), QStringLiteral("115.00"));
        l.btnReprint->click();
        l.btnTrigger->click();
    });
    TfrmWQM120T list;
    ui::execModal(list);
    EXPECT_EQ(stored(QStringLiteral("POSDBP")), QStringList{QStringLiteral("101|11500|1500")});
    // The whole 115.00 leaves the till, VAT included: 2000 - 115.
    EXPECT_EQ(till(QStringLiteral("Cash")).toDouble(), 1885.0);
    // Printing may finish after the screens have closed, and the comparison below needs both jobs
    // to be there.
    ASSERT_TRUE(printer.waitForJobs(2));
    // The reprint must match the first slip byte for byte.
    EXPECT_EQ(printer.jobs().at(0), printer.jobs().at(1));
    EXPECT_EQ(said(QStringLiteral("TfrmCMN003")), QStringLiteral("Payout Uploaded to Server"));
    // One row from storing the payout and one more from the Trigger button.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSDBP'")), 2);
}

// The number is drawn before the recycler is asked, so the cancelled attempt uses up 101 and the
// second one is stored as 102.
TEST_F(PayoutScreens, ACancelAtTheRecyclerStoresNothingAndLeavesANumberGap)
{
    ScriptedRecycler recycler;
    Glob().CashCollectActive = QStringLiteral("Y");
    recycler.cashoutAnswer = QStringLiteral("CANCEL");
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        // No limit with the recycler.
        fill(s, QStringLiteral("9000"));
        dialogs.answerNext(true);
        s.btnProcess->click();
        EXPECT_TRUE(s.isVisible());
        // The entry screen stayed open with its fields filled, so only the recycler's answer
        // changes for the second try.
        recycler.cashoutAnswer = QStringLiteral("OK");
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    TfrmWQM121T screen;
    ui::execModal(screen);
    EXPECT_EQ(recycler.calls.filter(QStringLiteral("cashoutScreen")).size(), 2);
    EXPECT_EQ(stored(QStringLiteral("POSDBP")), QStringList{QStringLiteral("102|900000|0")});
}

// A receipt of zero is refused, but 25,000.00 goes through although it is ten times what the
// drawer holds.
TEST_F(PayoutScreens, AReceiptHasNoUpperLimitAndRaisesTheCash)
{
    screens.on<TfrmWQM131T>([&](TfrmWQM131T& s) {
        fill(s, QStringLiteral("0"));
        dialogs.answerNext(true);
        s.btnProcess->click();
        EXPECT_EQ(status(s.StatusBar), QStringLiteral("Enter the Replenishment Amoount"));
        s.edAmount->setText(QStringLiteral("25000"));
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    screens.on<TfrmWQM130T>([&](TfrmWQM130T& l) {
        l.btnNew->click();
        ASSERT_EQ(l.grid->rowCount(), 1);
        l.btnTrigger->click();
    });
    TfrmWQM130T list;
    ui::execModal(list);
    EXPECT_EQ(stored(QStringLiteral("POSDSR")), QStringList{QStringLiteral("501|2500000|0")});
    // 2000 + 25000. The receipt is also booked as a negative payout, which the next check reads
    // from the till row.
    EXPECT_EQ(till(QStringLiteral("Cash")).toDouble(), 27000.0);
    EXPECT_EQ(till(QStringLiteral("Payouts")).toDouble(), -25000.0);
    EXPECT_EQ(said(QStringLiteral("TfrmCMN003")), QStringLiteral("Replenishment Uploaded to Server"));
    // Storing and the Trigger button write the same description, one row each.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Description1 FROM SVRTrig WHERE TxTp = 'POSDSR' ORDER BY RecID")),
        (QStringList{QStringLiteral("Replenishment to Till : 01"), QStringLiteral("Replenishment to Till : 01")}));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_TRUE(sfgt_ReadEscPos(printer.jobs().first()).lines().contains(QStringLiteral("RECEIVED AMOUNT: 25000.00")));
}

// ---- the cash-handling unit ----

namespace {
// The payout till with a simulated cash-handling unit attached, which then decides how much cash
// can be paid and how much was received.
class PayoutCashUnit : public PayoutScreens {
protected:
    void SetUp() override
    {
        PayoutScreens::SetUp();
        if (HasFatalFailure())
            return;
        Glob().CashDeviceActive = QStringLiteral("Y");
        // The driver has to be named before createControl, which builds the control that the cast
        // below expects.
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        ASSERT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
        // The link keeps the control and this is only a view of it, valid until freeControl in
        // TearDown.
        unit = dynamic_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
        ASSERT_NE(unit, nullptr);
        // 300.00 in the unit, well below the 2,500.00 of the till's own books, so a test can tell
        // which of the two sets the limit.
        unit->contentCents = 30000;
    }
    void TearDown() override
    {
        CashGuardLink::instance().freeControl();
        PayoutScreens::TearDown();
    }
    SimulatedCashGuard* unit = nullptr;
};
} // namespace

// With the unit active the till's float and cash no longer count; 300.01 is refused although the
// books would allow it.
TEST_F(PayoutCashUnit, ThePayoutLimitIsTheUnitsHoldingAndItsPayoutIsLogged)
{
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        EXPECT_EQ(s.sAvailable, 300.0);
        EXPECT_FALSE(s.btnKickDraw->isVisible());
        fill(s, QStringLiteral("300.01"));
        s.btnProcess->click();
        EXPECT_EQ(status(s.StatusBar), QStringLiteral("Disbursement Amount Exceeds Available CASH In Till"));
        fill(s, QStringLiteral("120.50"));
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    TfrmWQM121T screen;
    ui::execModal(screen);
    // The first figure is the amount to pay out in cents, 12050 for 120.50. A single call shows
    // that the refused attempt never reached the unit.
    EXPECT_EQ(unit->calls.filter(QStringLiteral("payout2CG")), QStringList{QStringLiteral("payout2CG(12050,0,101)")});
    // O marks cash going out. Number 101 shows that the refused attempt drew no number either.
    EXPECT_EQ(column(QStringLiteral("SELECT TranType || '|' || TxTp || '|' || DocNo || '|' || CAST(Amount * 100 AS "
                                    "INTEGER) FROM POSCashGuardLog")),
              QStringList{QStringLiteral("O|POSDBP|101|12050")});
}

// Cash already counted into the unit must be returned on Cancel, while a Cancel with nothing
// counted must leave the unit alone. Both halves run on the same unit.
TEST_F(PayoutCashUnit, AReceiptCancelledAfterCountingGivesTheCashBackAndOneWithNothingCountedCallsNothing)
{
    screens.on<TfrmWQM131T>([&](TfrmWQM131T& s) {
        EXPECT_TRUE(s.edAmount->isReadOnly());
        // The unit reports 5000 cents and the read-only amount follows it.
        unit->feed(5000);
        EXPECT_EQ(s.edAmount->text(), QStringLiteral("50.00"));
        s.btnCancel->click();
    });
    TfrmWQM131T counted;
    ui::execModal(counted);
    EXPECT_EQ(unit->calls.filter(QStringLiteral("regretCG")), QStringList{QStringLiteral("regretCG(1)")});
    screens.clear();
    // Without this the regretCG of the first half would still be listed and fail the last check.
    unit->calls.clear();
    screens.on<TfrmWQM131T>([&](TfrmWQM131T& s) { s.btnCancel->click(); });
    TfrmWQM131T nothing;
    ui::execModal(nothing);
    EXPECT_TRUE(unit->calls.filter(QStringLiteral("regretCG")).isEmpty());
    EXPECT_EQ(nothing.xReturn, QStringLiteral("CANCEL"));
}

// fill() is not used here: it would set the amount itself, which a read-only field does not
// prevent, while the amount has to come from the unit.
TEST_F(PayoutCashUnit, AReceiptTakesTheCountedCashInAndLogsIt)
{
    screens.on<TfrmWQM131T>([&](TfrmWQM131T& s) {
        choose(s, QStringLiteral("PTY"));
        s.edReference->setText(QStringLiteral("SAFE"));
        unit->feed(20050);
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    TfrmWQM131T screen;
    ui::execModal(screen);
    // Here the second figure carries the money, 20050 cents counted in, and the first is 0 because
    // nothing is paid out.
    EXPECT_EQ(unit->calls.filter(QStringLiteral("payout2CG")), QStringList{QStringLiteral("payout2CG(0,20050,200)")});
    EXPECT_EQ(column(QStringLiteral("SELECT TranType || '|' || TxTp || '|' || DocNo || '|' || CAST(Amount * 100 AS "
                                    "INTEGER) FROM POSCashGuardLog")),
              QStringList{QStringLiteral("I|POSDSR|501|20050")});
    EXPECT_EQ(stored(QStringLiteral("POSDSR")), QStringList{QStringLiteral("501|20050|0")});
}

// ---- the main menu's entries ----

TEST_F(PayoutScreens, TheMenusCashOfficeEntriesOpenTheirScreens)
{
    // Installs the runners that the sst_Run calls go through.
    sco_InstallCashOfficeMenuScreens();
    // The handlers do nothing; opening is recorded in screens.shown, whose order shows which entry
    // opened which screen.
    screens.on<TfrmWQM101T>([](TfrmWQM101T&) {});
    screens.on<TfrmWQM120T>([](TfrmWQM120T&) {});
    screens.on<TfrmWQM130T>([](TfrmWQM130T&) {});
    screens.on<TfrmWQM110T>([](TfrmWQM110T&) {});
    sst_RunTillPickups();
    sst_RunTillPayouts();
    sst_RunTillReceipts();
    sst_RunManagementPickups();
    EXPECT_EQ(screens.shown, (QStringList{QStringLiteral("TfrmWQM101T"), QStringLiteral("TfrmWQM120T"),
                                          QStringLiteral("TfrmWQM130T"), QStringLiteral("TfrmWQM110T")}));
    // With empty runners the same entry opens nothing and the count stays at 4. It also leaves no
    // runners installed for later tests.
    sfg_SetCashOfficeMenuRunners({});
    sst_RunTillPayouts();
    EXPECT_EQ(screens.shown.size(), 4);
}

// The unit's refusal must stop the payout before anything is written: no payout row, no log row
// and the till's cash still at 2,000.00, with the screen left open.
TEST_F(PayoutCashUnit, APayoutTheUnitRefusesStoresNothingAndSaysWhatMoved)
{
    unit->payoutResult = 3;
    QString said;
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        fill(s, QStringLiteral("100"));
        dialogs.answerNext(true);
        s.btnProcess->click();
        said = status(s.StatusBar);
        EXPECT_TRUE(s.isVisible());
    });
    TfrmWQM121T screen;
    ui::execModal(screen);
    EXPECT_EQ(said, QStringLiteral("CashGuard paid out 0.00 of 100.00: nothing was recorded."));
    EXPECT_TRUE(stored(QStringLiteral("POSDBP")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog")), 0);
    EXPECT_EQ(till(QStringLiteral("Cash")).toDouble(), 2000.0);
}

// ---- the cash-recycling device's own screens against the fake device ----

namespace {
// The payout till with the real recycler client and its screens, talking over HTTPS to a fake
// device inside the test.
class PayoutThroughDevice : public PayoutScreens {
protected:
    void SetUp() override
    {
        PayoutScreens::SetUp();
        if (HasFatalFailure())
            return;
        // The device state is shared by the whole program, so each test starts and ends with a
        // fresh one.
        gci() = TRecyclerState{};
        // The client's pauses are replaced by nothing, so the tests do not spend time waiting.
        client.wait = [](int) {};
        gci_SetRecycler(&client);
        SysGlobals& g = Glob();
        g.CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        g.CashRecyclerUser = QStringLiteral("till");
        g.CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
        // The fake has to use the namespace the client is set to, or the two would not agree on
        // the messages.
        fake.schemaNamespace = g.CashRecyclerSchemaNamespace;
        ASSERT_TRUE(fake.listenHttps()) << TestAuthority::get().error.toStdString();
        // Read only after the fake has begun to listen.
        g.CashRecyclerServiceAddress = fake.address();
        g.CashCollectActive = QStringLiteral("Y");
        gci_InstallRecyclerScreens();
    }
    void TearDown() override
    {
        // Runners and client pointer are taken back while the members still exist; both members
        // are destroyed after TearDown.
        gci_SetScreenRunners({});
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        Glob().CashCollectActive.clear();
        PayoutScreens::TearDown();
    }
    // Declared before the client, so it is destroyed after it and outlives the client's use of it.
    FakeRecycler fake;
    TGloryRecycler client;
};
} // namespace

// Three screens run inside one another: the list opens the entry screen, which opens the cash-out
// screen. The device holds less than asked, and the payout must be stored at what came out.
TEST_F(PayoutThroughDevice, APayoutIsDispensedByTheCashOutScreenAndStoredAtWhatWasPaid)
{
    // Value in cents and number of pieces: 1 x 100.00 and 2 x 20.00 make 140.00, which is 10.00
    // short of the 150.00 asked for.
    fake.stock = {{10000, 1}, {2000, 2}};
    screens.on<TfrmWQM141T>([&](TfrmWQM141T& c) {
        // The timer is fired by hand, so the stock is read at this point and not after a delay.
        c.tmInventoryOperation->fire();
        EXPECT_EQ(c.lblShortage->text(), QStringLiteral("Cash Shortage: R10.00"));
        c.btnStart->click();
    });
    screens.on<TfrmWQM121T>([&](TfrmWQM121T& s) {
        fill(s, QStringLiteral("150"));
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    screens.on<TfrmWQM120T>([&](TfrmWQM120T& l) {
        l.btnNew->click();
        ASSERT_EQ(l.grid->rowCount(), 1);
        l.btnTrigger->click();
    });
    TfrmWQM120T list;
    ui::execModal(list);
    EXPECT_EQ(fake.dispensedCents, 14000);
    // 14000 is the dispensed amount and not the 15000 typed.
    EXPECT_EQ(stored(QStringLiteral("POSDBP")), QStringList{QStringLiteral("101|14000|0")});
    EXPECT_EQ(fake.operations().last(), QStringLiteral("CloseOperation"));
}

// The amount typed is zero, which the plain receipt screen refuses; with the device it is accepted
// and replaced by what was inserted.
TEST_F(PayoutThroughDevice, AReceiptTakesTheReplenishedAmount)
{
    // 2 x 50.00 and 3 x 5.00 make 115.00.
    fake.inserted = {{5000, 2}, {500, 3}};
    screens.on<TfrmWQM144T>([&](TfrmWQM144T& r) {
        // The timers are fired in the order the device work needs: start the replenishment, take
        // in the status events, finish, then close.
        r.tmStartReplenishment->fire();
        r.tmStatusEvent->fire();
        r.btnFinish->click();
        r.tmClose->fire();
    });
    screens.on<TfrmWQM131T>([&](TfrmWQM131T& s) {
        fill(s, QStringLiteral("0"));
        dialogs.answerNext(true);
        s.btnProcess->click();
    });
    screens.on<TfrmWQM130T>([&](TfrmWQM130T& l) {
        l.btnNew->click();
        ASSERT_EQ(l.grid->rowCount(), 1);
        l.btnTrigger->click();
    });
    TfrmWQM130T list;
    ui::execModal(list);
    EXPECT_EQ(stored(QStringLiteral("POSDSR")), QStringList{QStringLiteral("501|11500|0")});
    EXPECT_EQ(fake.operations().filter(QStringLiteral("EndReplenishmentFromEntranceOperation")).size(), 1);
}
