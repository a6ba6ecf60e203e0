/*
 * Runs the cash-up screen as a modal dialog on a small prepared till and checks what the cashier
 * sees, what is stored and what is printed. Each test gives run a function that drives the open
 * screen, and run answers whether the till was closed; answers and handlers for further dialogs
 * are set before the step that needs them. The base fixture balances at a cash pickup of 1000.00.
 * Fixtures built on it connect a simulated cash unit, a scripted recycler or a recycler client
 * talking to a fake service, whose cash becomes the closing float.
 */
#include "cashoffice/screens/WQM010T.h"
#include "cashoffice/screens/WQM815T.h"
#include "CashupTestEnv.h"
#include "ScreensTestEnv.h"
#include "core/CashGuardLink.h"
#include "platform/cashguard/CashGuardControl.h"
#include "support/EscPosReader.h"
#include "support/RefusedWrites.h"
#include "support/ScriptedRecycler.h"
#include "recycler/operations/GloryRecycler.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM142T.h"
#include "support/FakeRecycler.h"

#include <QPushButton>
#include <QTableWidget>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {
// The till has cash-up 7 open, with a float of 500.00 and one cash sale of 1000.00, and cash-up 5
// closed, with a float of 400.00 and one sale of 250.00. The expected figures in the tests are
// worked out from these amounts.
class CashupScreen : public CashupFixture<ScreenTest> {
protected:
    void SetUp() override
    {
        CashupFixture<ScreenTest>::SetUp();
        if (HasFatalFailure())
            return;
        TUserProfile& user = Glob().UserProfile;
        user.AllowCash = user.AllowCheques = user.AllowCreditCards = user.AllowVouchers = QStringLiteral("Y");
        user.AllowTransfers = user.AllowWallets = QStringLiteral("N");
        // Right 516 opens the balancing page and 528 allows printing.
        grant(516);
        grant(528);
        // Matches sale S1 below, so that the till's own amount and its documents tell the same
        // takings.
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, CreditCards = ?"), {1000.0, 0.0});
        document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 1000, tenders(1000));
        exec(QStringLiteral("INSERT INTO POSTillHistory (CO, Branch, TillNo, CashUpNo, CashUpDate, OpenFloat, "
                            "CloseFloat, VoidCount) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01"), 5, QStringLiteral("2026/05/13"), 400.0,
              400.0, 1});
        document(QStringLiteral("POSCSH"), QStringLiteral("S0"), 250, tenders(250), 5);
        // Pickups and their counts are checked by this exact date and time, so the clock is fixed
        // before the screen opens.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(18, 5, 30)));
    }
    // Runs the screen with `drive`; the screen's closed-till answer.
    bool run(const std::function<void(TfrmWQM010T&)>& drive)
    {
        // The handler has to be in place first, because execModal returns only when the screen has
        // closed. xTillClosed is false when the screen ended without closing the till.
        screens.on<TfrmWQM010T>(drive);
        TfrmWQM010T screen;
        ui::execModal(screen);
        return screen.xTillClosed;
    }
    // Types through the keyboard so the field's own key handling sees each character, which
    // setText would pass by. Selecting all makes the text replace the old amount, and
    // editingFinished is sent by hand because neither Enter nor a change of focus follows.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        Q_EMIT edit->editingFinished();
    }
    static QString text(TfrmWQM010T& s, const char* name) { return s.field(QString::fromLatin1(name))->text(); }
};

class CashupScreenLayouts : public CashupScreen, public ::testing::WithParamInterface<const char*> {};

// Runs once per layout, K and T. With K the close button must carry a key picture and with T none;
// the figures and the close are the same in both.
TEST_P(CashupScreenLayouts, TheCashierBalancesTakesTheFinalPickupAndClosesOnce)
{
    Glob().LayoutMode = QString::fromLatin1(GetParam());
    const bool keyboard = Glob().LayoutMode == QLatin1String("K");
    dialogs.answerNext(true); // Close this Till?
    const bool closed = run([&](TfrmWQM010T& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Cashup & Close Till"));
        EXPECT_EQ(s.cmbCashupNo->itemText(0), QStringLiteral("7 - 2026/05/14 [Open]"));
        EXPECT_EQ(s.cmbCashupNo->itemText(1), QStringLiteral("5 - 2026/05/13 [Closed]"));
        EXPECT_EQ(s.sCashUpNo, QStringLiteral("7"));
        EXPECT_TRUE(s.grpFinalPickup->isVisible());
        EXPECT_TRUE(s.btnCloseTill->isVisible());
        EXPECT_EQ(s.btnCloseTill->property("keyPicture").toString().isEmpty(), !keyboard);
        EXPECT_EQ(text(s, "edOpenFloat"), QStringLiteral("500.00"));
        EXPECT_EQ(text(s, "edCloseFloat"), QStringLiteral("500.00"));

        // Float 500.00 plus sales 1000.00 less the pickup of 1010.00 leaves 490.00. Taking off the
        // closing float of 500.00 gives -10.00 in the till, which means 10.00 more was handed in
        // than the till expected, so it is over.
        type(s.edFP[tdCash], QStringLiteral("1010"));
        EXPECT_EQ(text(s, "edTill_CashPickups"), QStringLiteral("1010.00"));
        EXPECT_EQ(text(s, "edTill_CashTotal"), QStringLiteral("490.00"));
        EXPECT_EQ(text(s, "edTill_NettInTill"), QStringLiteral("-10.00"));
        EXPECT_EQ(text(s, "edTill_OverUnder"), QStringLiteral("10.00"));
        EXPECT_EQ(s.lblOverUnder->text(), QStringLiteral("Till is  OVER"));
        EXPECT_EQ(s.edTill_OverUnder->palette().color(QPalette::Base), QColor(255, 255, 155));

        QTest::keyClick(&s, Qt::Key_F5);
        EXPECT_EQ(s.pgCashup->currentIndex(), 1);
        EXPECT_EQ(s.grpBalancing->title(), QStringLiteral("[  Cashup No.: 7  -  2026/05/14  ]"));
        EXPECT_EQ(text(s, "edPOSCSH"), QStringLiteral("1000.00"));
        EXPECT_EQ(text(s, "edPOSCSHCnt"), QStringLiteral("1"));
        QTest::keyClick(&s, Qt::Key_Escape); // back, not exit
        EXPECT_EQ(s.pgCashup->currentIndex(), 0);
        EXPECT_TRUE(s.isVisible());

        QTest::keyClick(&s, Qt::Key_F9);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(ScriptedDialogs::forms().count(QStringLiteral("TfrmCMN001")), 0);
    EXPECT_EQ(said(QStringLiteral("TfrmCMN003")), QStringLiteral("TILL CLOSED\r\rTill Program will CLOSE"));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(Cash AS INTEGER) || '|' || PickUpTime FROM POSTillPickUps")),
              QStringList{QStringLiteral("1010|18:05:30")});
    // The row of cash-up 5 from SetUp and the one this close adds.
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 2);
    EXPECT_EQ(triggers(QStringLiteral("POSPUP")).size(), 1);
    // The close slip, with the cashier of the session that was closed.
    ASSERT_TRUE(printer.waitForJobs(1));
    // The slip reaches the printer as ESC/POS bytes, so it is turned back into text lines first.
    const QStringList slip = sfgt_ReadEscPos(printer.jobs().last()).lines();
    EXPECT_TRUE(slip.contains(QStringLiteral("Cashier.......: ThandiMokoena")));
    EXPECT_TRUE(slip.contains(QStringLiteral("Till is OVER............:     10.00")));
}

INSTANTIATE_TEST_SUITE_P(Cashup, CashupScreenLayouts, ::testing::Values("K", "T"));

struct BalanceCase {
    const char* name;
    const char* cashPickup; // typed as the final cash pickup of 1000.00 taken on a 500.00 float
    const char* verdict;
    // Positive when more was picked up than taken: 1010.05 - 1000.00 = 10.05 is over, 989.95 -
    // 1000.00 = -10.05 is short.
    double kept; // shown on the screen and kept in the history
};
class CashupBalances : public CashupScreen, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(CashupBalances, TheClosedTillsHistoryKeepsTheOverOrShortOnTheScreen)
{
    const BalanceCase& c = GetParam();
    dialogs.answerNext(true); // Close this Till?
    QString verdict, shown;
    // The verdict and amount are copied before the close, since the screen no longer exists when
    // run returns.
    EXPECT_TRUE(run([&](TfrmWQM010T& s) {
        type(s.edFP[tdCash], QString::fromLatin1(c.cashPickup));
        verdict = s.lblOverUnder->text();
        shown = text(s, "edTill_OverUnder");
        s.btnCloseTillClick();
    }));
    EXPECT_EQ(verdict, QString::fromLatin1(c.verdict));
    EXPECT_DOUBLE_EQ(shown.toDouble(), c.kept) << shown.toStdString();
    const QStringList kept = column(QStringLiteral("SELECT OverUnder FROM POSTillHistory WHERE CashUpNo = ?"), {7});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_DOUBLE_EQ(kept.first().toDouble(), c.kept);
    // The cash-up held earlier keeps its own row untouched.
    EXPECT_EQ(
        column(QStringLiteral("SELECT OverUnder FROM POSTillHistory WHERE CashUpNo = ?"), {5}).value(0).toDouble(), 0);
}

// The over text has two spaces before OVER and is compared exactly.
INSTANTIATE_TEST_SUITE_P(Cashup, CashupBalances,
                         ::testing::Values(BalanceCase{"Short", "989.95", "Till is SHORT", -10.05},
                                           BalanceCase{"Over", "1010.05", "Till is  OVER", 10.05},
                                           BalanceCase{"Balanced", "1000", "Till Balanced", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CashupScreen, AClosedCashupIsShownInViewModeAndPrintsItsLongSlip)
{
    bool countReadOnly = false;
    // F2 opens the count screen for a closed cash-up too, but only to look: it must be in view
    // mode without its Accept button.
    screens.on<TfrmWQM815T>([&](TfrmWQM815T& c) {
        countReadOnly = c.xViewMode && !c.btnAccept->isVisible();
        c.btnCancelClick();
    });
    dialogs.answerNext(true); // Print Cashup Values ?
    run([&](TfrmWQM010T& s) {
        s.cmbCashupNo->setCurrentIndex(1);
        s.cmbCashupNoChange();
        EXPECT_TRUE(s.sViewMode);
        EXPECT_FALSE(s.grpFinalPickup->isVisible());
        EXPECT_FALSE(s.btnCloseTill->isVisible());
        EXPECT_EQ(text(s, "edOpenFloat"), QStringLiteral("400.00"));
        EXPECT_EQ(text(s, "edTVCash"), QStringLiteral("250.00"));
        // F9 must not close a till from a cash-up that is closed already, so the screen stays and
        // the till's status remains O.
        QTest::keyClick(&s, Qt::Key_F9);
        EXPECT_TRUE(s.isVisible());
        QTest::keyClick(&s, Qt::Key_F2);
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("0.00"));
        QTest::keyClick(&s, Qt::Key_F5);
        // F5 has brought up the balancing page, and F6 prints from there.
        QTest::keyClick(&s, Qt::Key_F6);
        // Back to the open cash-up: edit mode again.
        s.btnBackClick();
        s.cmbCashupNo->setCurrentIndex(0);
        s.cmbCashupNoChange();
        EXPECT_FALSE(s.sViewMode);
        EXPECT_TRUE(s.btnCloseTill->isVisible());
    });
    EXPECT_TRUE(countReadOnly);
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    ASSERT_TRUE(printer.waitForJobs(1));
    const QStringList slip = sfgt_ReadEscPos(printer.jobs().last()).lines();
    EXPECT_TRUE(slip.contains(QStringLiteral("Cashup No.....: 5")));
    // The void count comes from the history row and the cash from document S0.
    EXPECT_TRUE(slip.contains(QStringLiteral("VOID Sales...: 1")));
    EXPECT_TRUE(slip.contains(QStringLiteral("ADD: Cash Taken...........:  250.00")));
}

TEST_F(CashupScreen, TenderFieldsFollowTheUsersRights)
{
    exec(QStringLiteral("INSERT INTO SysTender (CO, TenderType, TenderDesc) VALUES (?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("LOY"), QStringLiteral("Loyalty Points")});
    TUserProfile& user = Glob().UserProfile;
    user.AllowCheques = QStringLiteral("N");
    // Tender slot 1 takes its caption from the SysTender row added above. Slot 2 has no type
    // assigned, so its field is hidden and its caption stays at the default.
    user.AllowTenderType1 = QStringLiteral("Y");
    user.TenderType1 = QStringLiteral("LOY");
    run([&](TfrmWQM010T& s) {
        EXPECT_TRUE(s.edFP[tdCash]->isVisible());
        EXPECT_FALSE(s.edFP[tdCheques]->isVisible());
        EXPECT_FALSE(s.edPU[tdCheques]->isVisible());
        EXPECT_TRUE(s.edFP[tdCreditCards]->isVisible());
        EXPECT_FALSE(s.edFP[tdTransfers]->isVisible());
        EXPECT_TRUE(s.edFP[tdTender1]->isVisible());
        EXPECT_FALSE(s.edFP[tdTender2]->isVisible());
        EXPECT_EQ(s.lblTender[tdTender1]->text(), QStringLiteral("Loyalty Points"));
        EXPECT_EQ(s.lblTVTender[tdTender1]->text(), QStringLiteral("Loyalty Points"));
        EXPECT_EQ(s.lblTVTender[tdTender2]->text(), QStringLiteral("Tender Type 2"));
        // Without a card terminal the cards are typed.
        EXPECT_FALSE(s.edFP[tdCreditCards]->isReadOnly());
    });
}

TEST_F(CashupScreen, WithACardTerminalTheCardsPickupIsTheTakings)
{
    // The parameter and the device ID are both set so that the screen treats the till as one with
    // a card terminal.
    TParameter p;
    p.ParamCode = QStringLiteral("BRANCH");
    p.ParamNo = 41;
    p.ParamValue = QStringLiteral("Y");
    Glob().TillParamList = {p};
    Glob().CardTerminal.DeviceID = QStringLiteral("T100");
    exec(QStringLiteral("UPDATE POSTillMaster SET CreditCards = ?"), {300.0});
    // Cards of 300.00 were taken and 100.00 is picked up here, so the final pickup has to be the
    // remaining 200.00.
    pickup(tenders(0, 100));
    run([&](TfrmWQM010T& s) {
        EXPECT_TRUE(s.edFP[tdCreditCards]->isReadOnly());
        EXPECT_EQ(s.edFP[tdCreditCards]->palette().color(QPalette::Base), QColor(78, 175, 14));
        EXPECT_EQ(s.edFP[tdCreditCards]->text(), QStringLiteral("200.00"));
    });
}

TEST_F(CashupScreen, TypedAmountsAreAmountsOrRefused)
{
    run([&](TfrmWQM010T& s) {
        // The letter and the minus are dropped, and so is the third decimal, which leaves 123.45.
        type(s.edFP[tdCash], QStringLiteral("1x2-3.456"));
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("123.45"));
        EXPECT_DOUBLE_EQ(s.values().finalPickup[tdCash], 123.45);
        // Text that gets past the keys is refused on exit and the value stays.
        s.edFP[tdCash]->setText(QStringLiteral("12..5"));
        // setText clears the modified flag, so it is set again to make the text count as typed.
        s.edFP[tdCash]->setModified(true);
        s.Calculate_TILL_Totals();
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("123.45"));
        EXPECT_TRUE(status(s.StatusBar).contains(QLatin1String("must be an amount")))
            << status(s.StatusBar).toStdString();
        type(s.edCloseFloat, QStringLiteral("450"));
        EXPECT_EQ(text(s, "edTill_CloseFloat"), QStringLiteral("450.00"));
        // The keypad types into the field last used.
        s.edFP[tdCash]->setFocus();
        s.edFP[tdCash]->selectAll();
        s.keypadPress(QStringLiteral("CLR"));
        s.keypadPress(QStringLiteral("7"));
        s.keypadPress(QStringLiteral("."));
        s.keypadPress(QStringLiteral("5"));
        Q_EMIT s.edFP[tdCash]->editingFinished();
        EXPECT_DOUBLE_EQ(s.values().finalPickup[tdCash], 7.5);
    });
}

// Counting locks the cash field at the counted amount, and cancelling a new count unlocks it at
// zero. The exit guard set by the first count outlasts that cancel, so the screen closes only at
// the second Exit.
TEST_F(CashupScreen, ACountedPickupArmsTheExitGuardAndACancelledCountResetsTheCash)
{
    coins();
    bool stillOpen = false;
    screens.on<TfrmWQM815T>([](TfrmWQM815T& c) {
        static int run = 0;
        // The first opening counts 3 x 10 + 2 x 100 = 230.00 and accepts; the second is cancelled.
        if (run++ == 0) {
            c.setCount(2, QStringLiteral("3")); // 3 x R10
            c.setCount(3, QStringLiteral("2")); // 2 x R100
            c.btnAcceptClick();
        } else {
            c.btnCancelClick();
        }
    });
    dialogs.answerNext(true); // Accept and SAVE ?
    run([&](TfrmWQM010T& s) {
        s.btnCaptureCoinage->click();
        EXPECT_TRUE(s.sCoinageCaptured);
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("230.00"));
        EXPECT_TRUE(s.edFP[tdCash]->isReadOnly());
        EXPECT_DOUBLE_EQ(s.sTotalNotes, 230);
        EXPECT_EQ(text(s, "edTill_CashPickups"), QStringLiteral("230.00"));

        QTest::keyClick(&s, Qt::Key_F2); // counted again, cancelled
        EXPECT_FALSE(s.sCoinageCaptured);
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("0.00"));
        EXPECT_FALSE(s.edFP[tdCash]->isReadOnly());

        s.btnCancelClick(); // the first Exit only re-arms
        stillOpen = s.isVisible();
        s.btnCancelClick();
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(stillOpen);
    // Leaving the screen clears the counts of the pickup that was not stored.
    EXPECT_EQ(count(QStringLiteral("POSTillPickUpCount")), 0);
}

TEST_F(CashupScreen, ACountedFinalPickupKeepsItsCountsWithThePickup)
{
    coins();
    screens.on<TfrmWQM815T>([](TfrmWQM815T& c) {
        c.setCount(0, QStringLiteral("4")); // 4 x 0.50
        c.setCount(3, QStringLiteral("10")); // 10 x R100
        c.btnAcceptClick();
    });
    // Answers are used in the order queued: F2 asks about saving the count first, then F9 about
    // closing.
    dialogs.answerNext(true); // Accept and SAVE ?
    dialogs.answerNext(true); // Close this Till?
    EXPECT_TRUE(run([&](TfrmWQM010T& s) {
        QTest::keyClick(&s, Qt::Key_F2);
        // 4 x 0.50 + 10 x 100 = 1002.00.
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("1002.00"));
        QTest::keyClick(&s, Qt::Key_F9);
    }));
    // Only two denominations were counted, yet four rows are expected: those without a count are
    // kept as well. The rows are found by the date and time of their pickup.
    EXPECT_EQ(savedCounts(QStringLiteral("2026/05/14"), QStringLiteral("18:05:30")).size(), 4);
    EXPECT_EQ(count(QStringLiteral("POSTillPickUpCount")), 4);
}

TEST_F(CashupScreen, WithoutThePrintRightThereIsNoPrintAndNoCloseSlip)
{
    // SetUp granted 528, so the list is emptied before it is given again as N.
    Glob().UserAccessList.clear();
    grant(516);
    grant(528, QStringLiteral("N"));
    dialogs.answerNext(true);
    EXPECT_TRUE(run([&](TfrmWQM010T& s) {
        // isVisible would be false for a button on a page that is not in front, whatever the
        // rights, so visibility is asked relative to the screen.
        EXPECT_FALSE(s.btnPrintSlip->isVisibleTo(&s));
        s.btnViewTillValuesClick();
        QTest::keyClick(&s, Qt::Key_F6);
        s.btnBackClick();
        s.btnCloseTillClick();
    }));
    EXPECT_EQ(printer.connectionCount(), 0);
}

TEST_F(CashupScreen, ACloseSlipThatCannotPrintIsAWarningAndTheCloseStands)
{
    // A printer that refuses must not undo the close: the status has to be C afterwards and the
    // failure shows only as a warning.
    printer.refuse();
    dialogs.answerNext(true);
    EXPECT_TRUE(run([&](TfrmWQM010T& s) { s.btnCloseTillClick(); }));
    EXPECT_TRUE(said(QStringLiteral("TfrmCMN005")).startsWith(QLatin1String("Slip not printed: ")))
        << said(QStringLiteral("TfrmCMN005")).toStdString();
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("C"));
}

TEST_F(CashupScreen, AFailedCloseKeepsTheTillAndTheScreenOpenAndARetryClosesOnce)
{
    // Refuses only the POSTLC row of the close, so the other writes of the same close are valid
    // and have to be taken back with it. Held by pointer so that reset can lift the refusal while
    // the screen is still open.
    auto refused = std::make_unique<RefusedWrites>(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                                                   QStringLiteral("NEW.TxTp = 'POSTLC'"));
    ASSERT_TRUE(refused->isActive()) << refused->error().toStdString();
    // Each attempt asks whether to close the till, so the retry needs a second yes.
    dialogs.answerNext(true);
    dialogs.answerNext(true);
    const bool closed = run([&](TfrmWQM010T& s) {
        type(s.edFP[tdCash], QStringLiteral("1000"));
        s.btnCloseTillClick();
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(codes().last(), QStringLiteral("010T-003"));
        EXPECT_TRUE(said().startsWith(QLatin1String("Error Closing TILL : "))) << said().toStdString();
        EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
        EXPECT_EQ(count(QStringLiteral("POSTillPickUps")), 0);
        EXPECT_TRUE(triggers(QStringLiteral("POSPUP")).isEmpty());
        refused.reset();
        s.btnCloseTillClick();
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(closed);
    // The failed attempt left nothing behind, so the retry must end with one pickup and one row of
    // each kind, not two.
    EXPECT_EQ(count(QStringLiteral("POSTillPickUps")), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSPUP")).size(), 1);
    EXPECT_EQ(triggers(QStringLiteral("POSTLC")).size(), 1);
}

TEST_F(CashupScreen, ATillClosedElsewhereIsNotClosedAgain)
{
    dialogs.answerNext(true);
    const bool closed = run([&](TfrmWQM010T& s) {
        // Another connection closes the till after this screen has read it as open, so the close
        // has to look at the stored status again instead of what the screen shows.
        auto other = secondConnection();
        SqlBatch b;
        b.add(SqlStatement(QStringLiteral("UPDATE POSTillMaster SET Status = ?, CashupNo = ?"),
                           {QStringLiteral("C"), 0}));
        ASSERT_TRUE(other->til_ExecSQL(b, false));
        type(s.edFP[tdCash], QStringLiteral("1000"));
        s.btnCloseTillClick();
        EXPECT_TRUE(s.isVisible());
        EXPECT_TRUE(said().contains(QLatin1String("Till is Already Closed"))) << said().toStdString();
    });
    EXPECT_FALSE(closed);
    EXPECT_EQ(count(QStringLiteral("POSTillPickUps")), 0);
    EXPECT_EQ(count(QStringLiteral("POSTillHistory")), 1);
}

TEST_F(CashupScreen, TheDrawerOpensOnlyWithItsRight)
{
    run([&](TfrmWQM010T& s) { QTest::keyClick(&s, Qt::Key_F11); });
    EXPECT_EQ(printer.connectionCount(), 0);
    // Checked before the pointer is used; the refusal names the missing right, here 532.
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN007")), nullptr);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN007"))->logMessage,
              QStringLiteral("UserGroup/User Access : [TIL] 532"));
    grant(532);
    run([&](TfrmWQM010T& s) { s.btnKickDraw->click(); });
    EXPECT_TRUE(printer.waitForJobs(1));
}

TEST_F(CashupScreen, TheBalancingPageNeedsItsRight)
{
    Glob().UserAccessList.clear();
    run([&](TfrmWQM010T& s) {
        QTest::keyClick(&s, Qt::Key_F5);
        EXPECT_EQ(s.pgCashup->currentIndex(), 0);
    });
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN007")), nullptr);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN007"))->logMessage,
              QStringLiteral("UserGroup/User Access : [TIL] 516"));
}

// The cash-handling unit's content becomes the closing float, and again on request.
class CashupWithCashUnit : public CashupScreen {
protected:
    void SetUp() override
    {
        CashupScreen::SetUp();
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.CashDeviceActive = QStringLiteral("Y");
        g.CashDeviceSettings.UseComPort = QStringLiteral("Y");
        g.CashDeviceSettings.ComPort = QStringLiteral("COM3");
        // The driver is chosen before createControl, which builds the control from it. The unit
        // member only points at that control: CashGuardLink owns it and frees it in TearDown.
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        ASSERT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
        unit = dynamic_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
        ASSERT_NE(unit, nullptr);
        unit->contentCents = 61050;
    }
    void TearDown() override
    {
        CashGuardLink::instance().freeControl();
        CashupScreen::TearDown();
    }
    SimulatedCashGuard* unit = nullptr;
};

TEST_F(CashupWithCashUnit, TheUnitsCashIsTheClosingFloatAndTheRetrieveAddsWhatItGained)
{
    dialogs.answerNext(true);
    EXPECT_TRUE(run([&](TfrmWQM010T& s) {
        EXPECT_FALSE(s.btnKickDraw->isVisible());
        EXPECT_FALSE(s.btnCaptureCoinage->isVisible());
        EXPECT_TRUE(s.btnPickupValue->isVisible());
        EXPECT_TRUE(s.edCloseFloat->isReadOnly());
        EXPECT_EQ(s.tmCGOperation->interval(), 500);
        // The timer is fired by hand, so the test does not wait for its 500 ms.
        s.tmCGOperation->fire();
        EXPECT_EQ(text(s, "edCloseFloat"), QStringLiteral("610.50"));
        EXPECT_EQ(text(s, "edTill_CloseFloat"), QStringLiteral("610.50"));
        // The unit gains 620.50 - 610.50 = 10.00. Retrieve moves the closing float to the new
        // content and puts the gain into the cash pickup.
        unit->contentCents = 62050;
        s.btnPickupValue->click();
        EXPECT_EQ(text(s, "edCloseFloat"), QStringLiteral("620.50"));
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("10.00"));
        s.btnCloseTillClick();
    }));
    EXPECT_TRUE(unit->calls.contains(QStringLiteral("logoutCG")));
    EXPECT_TRUE(unit->calls.contains(QStringLiteral("exitCG")));
    // Closing logs out and leaves the unit but must not pay any cash out of it.
    for (const QString& c : unit->calls)
        EXPECT_FALSE(c.startsWith(QLatin1String("payout2CG"))) << c.toStdString();
    EXPECT_EQ(
        column(QStringLiteral("SELECT CAST(CloseFloat * 100 AS INTEGER) FROM POSTillHistory WHERE CashUpNo = ?"), {7}),
        QStringList{QStringLiteral("62050")});
}

TEST_F(CashupWithCashUnit, ALostUnitComesBackThroughDeviceCashForASupervisor)
{
    run([&](TfrmWQM010T& s) {
        s.tmCGOperation->fire();
        EXPECT_FALSE(s.btnCashDevice->isVisible());
        unit->raiseError(0, QStringLiteral("Lost"), QString());
        EXPECT_TRUE(s.btnCashDevice->isVisible());
        supervisorAnswer = QStringLiteral("CANCEL");
        QTest::keyClick(&s, Qt::Key_F3);
        EXPECT_TRUE(s.btnCashDevice->isVisible());
        supervisorAnswer = QStringLiteral("OK");
        // Earlier calls are cut off, so a login made before the unit was lost cannot satisfy the
        // check.
        const int before = int(unit->calls.size());
        QTest::keyClick(&s, Qt::Key_F3);
        EXPECT_FALSE(s.btnCashDevice->isVisible());
        EXPECT_TRUE(unit->calls.mid(before).contains(QStringLiteral("loginStrCG(01,7)")))
            << unit->calls.join(QLatin1Char(',')).toStdString();
    });
    // Both F3 presses asked for a supervisor, also the one that was refused.
    EXPECT_EQ(supervisorAsked.size(), 2);
}

// The recycler's inventory becomes the closing float, its cash counted once: the dispensable
// stock (type 4) is the same cash as the device's total again.
class CashupWithRecycler : public CashupScreen {
protected:
    void SetUp() override
    {
        CashupScreen::SetUp();
        if (HasFatalFailure())
            return;
        Glob().CashCollectActive = QStringLiteral("Y");
        // Each entry starts with the face value in cents and the number of pieces. Type 2 holds 3
        // x 100.00 and 10 x 0.50, which is 305.00; the 4 x 50.00 under type 4 must not be added.
        recycler.inventoryReply =
            ScriptedRecycler::replyText({{4, {{5000, 4, 2}, {0, 9, 2}}}, {2, {{10000, 3, 2}, {50, 10, 2}}}});
    }
    ScriptedRecycler recycler;
};

TEST_F(CashupWithRecycler, TheInventoryIsTheClosingFloatAndTheCloseEndsTheSession)
{
    dialogs.answerNext(true);
    EXPECT_TRUE(run([&](TfrmWQM010T& s) {
        EXPECT_TRUE(s.btnCashDevice->isVisible());
        EXPECT_EQ(s.btnCashDevice->text(), QStringLiteral("Inventory"));
        EXPECT_TRUE(s.edFP[tdCash]->isReadOnly());
        EXPECT_EQ(s.edFP[tdCash]->palette().color(QPalette::Base), QColor(255, 250, 230));
        s.tmInventoryOperation->fire();
        // 3 x 100 + 10 x 0.50; the dispensable 4 x 50 is not added again, a face value of 0 adds nothing.
        EXPECT_EQ(text(s, "edCloseFloat"), QStringLiteral("305.00"));
        EXPECT_DOUBLE_EQ(s.sCIBalance, 305);
        EXPECT_TRUE(gci().gci_DeviceOpen);
        s.btnCloseTillClick();
    }));
    EXPECT_TRUE(recycler.calls.contains(QStringLiteral("closeSession")));
    EXPECT_FALSE(gci().gci_DeviceOpen);
}

TEST_F(CashupWithRecycler, RetrieveTakesWhatTheDeviceGainedIntoTheCashPickup)
{
    run([&](TfrmWQM010T& s) {
        s.tmInventoryOperation->fire();
        // 5 x 100.00 is 500.00, which is 195.00 more than the 305.00 read first, and that gain
        // becomes the cash pickup.
        recycler.inventoryReply = ScriptedRecycler::replyText({{2, {{10000, 5, 2}}}});
        s.btnPickupValue->click();
        EXPECT_EQ(text(s, "edCloseFloat"), QStringLiteral("500.00"));
        EXPECT_EQ(s.edFP[tdCash]->text(), QStringLiteral("195.00"));
        // After a failed reading the button has to be enabled again so that the cashier can retry.
        recycler.failing = {QStringLiteral("inventory")};
        s.btnPickupValue->click();
        EXPECT_TRUE(s.btnPickupValue->isEnabled());
    });
    EXPECT_TRUE(codes().contains(QStringLiteral("010T-015")));
}

TEST_F(CashupWithRecycler, ADeviceThatFailsToOpenSaysSoWithItsCode)
{
    recycler.failing = {QStringLiteral("openSession")};
    run([&](TfrmWQM010T& s) { s.tmInventoryOperation->fire(); });
    EXPECT_TRUE(codes().contains(QStringLiteral("010T-017")));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
}

// A device session that cannot be ended stops the close as a whole: the till stays open and no
// pickup is kept.
TEST_F(CashupWithRecycler, ASessionThatWillNotCloseStopsTheClose)
{
    dialogs.answerNext(true);
    EXPECT_FALSE(run([&](TfrmWQM010T& s) {
        s.tmInventoryOperation->fire();
        recycler.failing = {QStringLiteral("closeSession")};
        s.btnCloseTillClick();
        EXPECT_TRUE(s.isVisible());
        // Cleared so that leaving the screen can end the session normally.
        recycler.failing.clear();
    }));
    EXPECT_TRUE(codes().contains(QStringLiteral("010T-007")));
    EXPECT_EQ(till(QStringLiteral("Status")), QStringLiteral("O"));
    EXPECT_EQ(count(QStringLiteral("POSTillPickUps")), 0);
}

} // namespace

// ---- Device Cash through the device's own inventory screen, against the fake recycler ----

namespace {
// Uses the recycler client against a fake service over HTTPS, with the device's own inventory
// screen in between. The client and the recycler state are reached through global hooks, so SetUp
// sets them and TearDown clears them before the members are destroyed.
class CashupThroughDevice : public CashupScreen {
protected:
    void SetUp() override
    {
        CashupScreen::SetUp();
        if (HasFatalFailure())
            return;
        gci() = TRecyclerState{};
        // The client's waits return at once, so the test is not slowed by them.
        client.wait = [](int) {};
        gci_SetRecycler(&client);
        SysGlobals& g = Glob();
        g.CashCollectActive = QStringLiteral("Y");
        // The client is given the test authority's certificate file so that it accepts the fake
        // service's HTTPS connection.
        g.CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        g.CashRecyclerUser = QStringLiteral("till");
        g.CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
        fake.schemaNamespace = g.CashRecyclerSchemaNamespace;
        ASSERT_TRUE(fake.listenHttps()) << TestAuthority::get().error.toStdString();
        g.CashRecyclerServiceAddress = fake.address();
        // Three notes of 100.00, the 3 later read from the inventory grid.
        fake.cassette = {{10000, 3}};
        gci_InstallRecyclerScreens();
    }
    void TearDown() override
    {
        gci_SetScreenRunners({});
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        Glob().CashCollectActive.clear();
        CashupScreen::TearDown();
    }
    FakeRecycler fake;
    TGloryRecycler client;
};
} // namespace

TEST_F(CashupThroughDevice, DeviceCashShowsTheDevicesInventoryAndTheCashUpReadsItAgain)
{
    QString shownNotes;
    screens.on<TfrmWQM142T>([&](TfrmWQM142T& inv) {
        EXPECT_FALSE(inv.btnRefill->isVisible()) << "no refill from the cash-up";
        // Both timers are fired by hand and in this order: inventory first, then the cassette
        // pass, after which the grid shows the cassette count.
        inv.tmInventoryOperation->fire();
        inv.tmCassettePass->fire();
        shownNotes = inv.grdNotes->item(0, TfrmWQM142T::colCassette)->text();
        inv.btnCancel->click();
    });
    run([&](TfrmWQM010T& s) {
        s.tmInventoryOperation->fire();
        s.btnCashDevice->click();
        EXPECT_TRUE(s.tmInventoryOperation->isActive()) << "the cash-up reads the device again";
        s.tmInventoryOperation->fire();
        EXPECT_TRUE(gci().gci_DeviceOpen);
    });
    EXPECT_EQ(shownNotes, QStringLiteral("3"));
    // The cash-up opens the device, the inventory screen opens it again and the cash-up once more
    // on its return, so at least three opens are expected and a close comes last.
    EXPECT_GE(fake.operations().filter(QStringLiteral("OpenOperation")).size(), 3);
    EXPECT_EQ(fake.operations().last(), QStringLiteral("CloseOperation"));
}
