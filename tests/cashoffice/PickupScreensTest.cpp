/*
 * Checks the pickup list, the pickup screen and the management pickup by working them as a cashier
 * would and reading back the stored rows, till totals, trigger rows and printed slips. Handlers
 * registered with screens.on run while their screen is open, and questions take their answers from
 * a queue in the order they were added. Writes can be refused for the length of a block, to show
 * that a failed store leaves nothing behind and can be repeated. Later tests replace the typed
 * cash by a coin count, a scripted recycler or a simulated cash-handling unit.
 */
#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/WQM100T.h"
#include "cashoffice/screens/WQM101T.h"
#include "cashoffice/screens/WQM110T.h"
#include "cashoffice/screens/WQM815T.h"
#include "core/CashGuardLink.h"
#include "core/SysFuncGen.h"
#include "platform/cashguard/CashGuardControl.h"
#include "recycler/CashRecycler.h"
#include "ScreensTestEnv.h"
#include "support/EscPosReader.h"
#include "support/RefusedWrites.h"
#include "support/ScriptedRecycler.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {
// The pickup screens on the demo till, open on cash-up 7 with a float of 500.00.
class PickupScreens : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A failed assertion in the base SetUp returns here all the same, and the till row must
        // not be touched then.
        if (HasFatalFailure())
            return;
        openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = 2000, Pickups = 0"));
        Glob().SessionCashierName = QStringLiteral("ThandiMokoena");
        grant(532);
    }
    void TearDown() override
    {
        // The recyclers of these tests are locals that no longer exist at this point, so the
        // shared pointer must not outlive them.
        gci_SetRecycler(nullptr);
        ScreenTest::TearDown();
    }
    int pickups() { return rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")); }
    // Types the cash and processes the pickup, answering the cashier-copy question.
    static void pickUp(TfrmWQM100T& s, const QString& cash, bool cashierCopy, ScriptedDialogs& dialogs)
    {
        s.tenders->ed[tdCash]->setText(cash);
        // The answers are used in this order: first the confirmation of the pickup, then the
        // cashier copy. Both are queued before the click, because the questions come up inside it.
        dialogs.answerNext(true);
        dialogs.answerNext(cashierCopy);
        s.btnProcess->click();
    }
    // The handler is registered before the list opens, since execModal returns only when the list
    // has closed.
    void runList(const std::function<void(TfrmWQM101T&)>& drive)
    {
        screens.on<TfrmWQM101T>(drive);
        TfrmWQM101T list;
        ui::execModal(list);
    }
};

// Runs the same pickup once in each screen layout.
class PickupLayouts : public PickupScreens, public ::testing::WithParamInterface<const char*> {};
} // namespace

// New on the list opens the pickup screen inside the list's handler, so by the next line the
// pickup is stored and the grid refilled. Results are carried out in locals and checked after the
// list has closed.
TEST_P(PickupLayouts, ANewPickupFromTheListIsStoredListedAndPrintedInTheOfficeCopyOnly)
{
    // Set before a screen is created, so that both the list and the pickup screen are built in the
    // layout under test.
    Glob().LayoutMode = QString::fromLatin1(GetParam());
    bool titled = false;
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        titled = s.lblTitle->text() == QLatin1String("New Pickup");
        pickUp(s, QStringLiteral("1000"), false, dialogs);
    });
    int listed = -1;
    runList([&](TfrmWQM101T& l) {
        EXPECT_TRUE(l.btnNewPickup->isVisible());
        l.btnNewPickup->click();
        listed = l.grid->rowCount();
        EXPECT_EQ(l.grid->item(0, 7)->text(), QStringLiteral("1,000.00"));
    });
    EXPECT_TRUE(titled);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 1000.0);
    ASSERT_TRUE(printer.waitForJobs(1));
    // Waiting for one job would also succeed with a second on its way. The settled count shows
    // that no cashier copy follows the office copy.
    EXPECT_EQ(printer.settledJobs().size(), 1);
    // The heading is compared as a whole line, centred in 39 columns just as the slip prints it.
    EXPECT_TRUE(sfgt_ReadEscPos(printer.jobs().first())
                    .lines()
                    .contains(sfg_CentreText(QStringLiteral("*** OFFICE COPY ***"), 39)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PickupLayouts, ::testing::Values("K", "T"));

// Zero and a negative amount are refused with different messages, and the screen stays open after
// each for another try.
TEST_F(PickupScreens, ATotalOfZeroIsRefusedOnTheStatusBarAndNothingIsStored)
{
    QString said;
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        dialogs.answerNext(true);
        s.btnProcess->click();
        said = status(s.StatusBar);
        EXPECT_TRUE(s.isVisible());
        // The key filter drops a typed minus, as the typing test shows, but setText goes around
        // it. The screen's own check is what refuses the amount here.
        s.tenders->ed[tdCash]->setText(QStringLiteral("-5"));
        dialogs.answerNext(true);
        s.btnProcess->click();
        EXPECT_EQ(status(s.StatusBar), QStringLiteral("Cash may not be negative"));
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    EXPECT_EQ(said, QStringLiteral("Cash Drop COUNT CANNOT BE ZERO"));
    EXPECT_EQ(pickups(), 0);
}

struct TypedCash {
    const char* name;
    const char* keys; // what the cashier types into Cash
    const char* shown; // what the field then holds
    int storedCents; // the pickup stored from it (0: nothing to store)
};
// Each case types into a new pickup screen on a till without pickups.
class PickupCashTyping : public PickupScreens, public ::testing::WithParamInterface<TypedCash> {};

// Sends real key presses, because only those go through the field's filter. The handler clears the
// field, types, notes what was accepted and processes it if there is something to store.
TEST_P(PickupCashTyping, TheCashFieldTakesAmountsOnly)
{
    const TypedCash& c = GetParam();
    QString shown;
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        QLineEdit* cash = s.tenders->ed[tdCash];
        cash->setFocus();
        // Whatever the field shows at the start is removed, so that the text read back is made of
        // the typed keys alone.
        cash->selectAll();
        QTest::keyClick(cash, Qt::Key_Delete);
        QTest::keyClicks(cash, QString::fromLatin1(c.keys));
        shown = cash->text();
        // Leaves the handler without pressing Process, so no answers are left in the queue.
        if (c.storedCents == 0)
            return;
        dialogs.answerNext(true);
        dialogs.answerNext(false);
        s.btnProcess->click();
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    if (c.storedCents == 0) {
        EXPECT_EQ(pickups(), 0);
        return;
    }
    // Rounded before the cast, because an amount held as a floating-point number can land just
    // under the whole cent when multiplied by 100.
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(ROUND(Cash * 100) AS INTEGER) FROM POSTillPickUps")),
              QStringList{QString::number(c.storedCents)});
}

// Refused keys are skipped and the later ones still count: 1a2b.5c6 leaves 12.56, and 10.5.5 loses
// its second point and becomes 10.55. A space between thousands stays in the field and is ignored
// when storing, so 1 000.25 gives 100025 cents.
INSTANTIATE_TEST_SUITE_P(Keys, PickupCashTyping,
                         ::testing::Values(TypedCash{"LettersBetweenDigits", "1a2b.5c6", "12.56", 1256},
                                           TypedCash{"OnlyLetters", "abc", "", 0},
                                           TypedCash{"AThirdDecimal", "100.505", "100.50", 10050},
                                           TypedCash{"ASecondPoint", "10.5.5", "10.55", 1055},
                                           TypedCash{"GroupedThousands", "1 000.25", "1 000.25", 100025},
                                           TypedCash{"AMinus", "-5", "5", 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// The card screen's last word stays on the card screen.
TEST_F(PickupScreens, TheScreenStartsWithItsOwnStatusAfterAFailedCardAttempt)
{
    {
        // The card screen's status bar lives only in this block. It is destroyed before the pickup
        // screen opens, so anything seen there afterwards was carried over by shared state.
        ui::TillStatusBar card;
        card.addPanel(QStringLiteral("WQM004T"), 90);
        card.addPanel();
        sfg_StatusBarMessage(QStringLiteral("Warn"), QStringLiteral("Processing card payment..."), &card, 1);
    }
    QRgb drawn = 0, plain = 0;
    // A starting text that no screen shows. If the handler never ran, the two colours would both
    // be 0 and agree, but this text would fail the check for an empty panel.
    QString text = QStringLiteral("<not shown>");
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        const QWidget* panel = s.StatusBar->panelWidget(1);
        const QImage image = s.StatusBar->grab().toImage();
        // Takes one pixel near the lower right corner of the panel, away from where its text
        // begins, so that it shows the background. It must be the plain window colour and not that
        // of the warning.
        drawn = image.pixelColor(panel->geometry().right() - 4, panel->geometry().bottom() - 3).rgb();
        plain = s.StatusBar->palette().color(QPalette::Window).rgb();
        text = status(s.StatusBar);
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    EXPECT_EQ(drawn, plain);
    EXPECT_EQ(text, QString());
}

// The on-screen keypad must follow the same filter as the keyboard. Of 1 . . 5 0 7 the second
// point and the third decimal are dropped, which leaves 1.50.
TEST_F(PickupScreens, TheKeypadObeysTheCashFieldsRule)
{
    QString shown;
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        // Emptied first, so that the keys are not added to an amount already shown.
        s.tenders->ed[tdCash]->clear();
        for (const char* key : {"1", ".", ".", "5", "0", "7"})
            s.keypad->press(QString::fromLatin1(key));
        shown = s.tenders->ed[tdCash]->text();
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    EXPECT_EQ(shown, QStringLiteral("1.50"));
}

// Only tenders 1 and 4 are granted besides cash. A field without the right is hidden and the ones
// below move up to fill its place.
TEST_F(PickupScreens, TheTenderFieldsFollowTheUsersRightsStackedWithoutGaps)
{
    TUserProfile& user = Glob().UserProfile;
    user.AllowTenderType1 = QStringLiteral("Y");
    user.AllowTenderType4 = QStringLiteral("Y");
    // The position in the list gives the tender: the first name belongs to tender 1 and the fourth
    // to tender 4.
    Glob().TenderName = {QStringLiteral("Gift Card"), QString(), QString(), QStringLiteral("EFT")};
    screens.on<TfrmWQM111T>([&](TfrmWQM111T& s) {
        EXPECT_TRUE(s.tenders->ed[tdCash]->isVisible());
        EXPECT_FALSE(s.tenders->ed[tdCheques]->isVisible());
        EXPECT_FALSE(s.tenders->ed[tdWallets]->isVisible());
        EXPECT_EQ(s.tenders->ed[tdTender1]->y(), 70);
        // Just 30 pixels below tender 1, so the hidden tenders 2 and 3 leave no gap.
        EXPECT_EQ(s.tenders->ed[tdTender4]->y(), 100);
        EXPECT_EQ(s.tenders->lbl[tdTender1]->text(), QStringLiteral("Gift Card"));
        EXPECT_EQ(s.tenders->lbl[tdTender4]->text(), QStringLiteral("EFT"));
        // The first field is the first granted tender, although the cash field is visible too.
        EXPECT_EQ(s.sFirstField, int(tdTender1));
    });
    TfrmWQM111T screen;
    ui::execModal(screen);
}

// Amending must not add a second pickup. The row is replaced, and the till's total moves by the
// difference: 300 becomes 250 and not 550.
TEST_F(PickupScreens, AnAmendFromTheListReplacesThePickupWithItsDifference)
{
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) { pickUp(s, QStringLiteral("300"), false, dialogs); });
    runList([&](TfrmWQM101T& l) { l.btnNewPickup->click(); });
    ASSERT_EQ(pickups(), 1);
    // The clock is moved so that the time in the stored row tells the replacement from the first
    // pickup.
    Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(12, 0, 0)));
    // The handler of the first pickup is dropped before another one is registered for the same
    // screen.
    screens.clear();
    QString shownCash;
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        shownCash = s.tenders->ed[tdCash]->text();
        EXPECT_EQ(s.lblTitle->text(), QStringLiteral("UPDATE Pickup"));
        pickUp(s, QStringLiteral("250"), false, dialogs);
    });
    runList([&](TfrmWQM101T& l) {
        // Amend works on the selected row, so one has to be current before the click.
        l.grid->setCurrentCell(0, 0);
        l.btnAmendPickup->click();
        // Checked while the list is still open, to show that it was refilled with the replacement
        // only.
        EXPECT_EQ(l.grid->rowCount(), 1);
    });
    EXPECT_EQ(shownCash, QStringLiteral("300.00"));
    EXPECT_EQ(column(QStringLiteral("SELECT PickUpTime || '|' || CAST(Cash * 100 AS INTEGER) FROM POSTillPickUps")),
              QStringList{QStringLiteral("12:00:00|25000")});
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 250.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSPUD'")), 1);
}

// The trigger row is refused, and with it the whole pickup has to fail. If the first try had left
// its pickup or its total behind, the retry would give two rows or 800.00.
TEST_F(PickupScreens, AFailedStoreKeepsTheScreenOpenAndItsRetryStoresThePickupOnce)
{
    QStringList codesSeen;
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        {
            // Inserts into SVRTrig fail until the end of this block, and the retry after it runs
            // against a working table.
            RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
            s.tenders->ed[tdCash]->setText(QStringLiteral("400"));
            // One answer only: the failed store never gets to the question about the cashier copy.
            // A second one would stay queued and answer the confirmation of the retry.
            dialogs.answerNext(true);
            s.btnProcess->click();
            EXPECT_TRUE(s.isVisible());
            codesSeen = codes();
        }
        pickUp(s, QStringLiteral("400"), false, dialogs);
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    EXPECT_EQ(codesSeen, QStringList{QStringLiteral("100T-06")});
    EXPECT_EQ(screen.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(till(QStringLiteral("Pickups")).toDouble(), 400.0);
}

// A closed cash-up can be looked at and reprinted but not changed. Its rows are inserted directly,
// as the screens only work on the open cash-up 7.
TEST_F(PickupScreens, AClosedCashupListsItsPickupsWithoutNewOrAmendAndReprintsThem)
{
    exec(QStringLiteral(
        "INSERT INTO POSTillHistory (CO, Branch, TillNo, CashUpNo, CashUpDate) VALUES ('01', '001', '01', 6, "
        "'2026/05/13')"));
    exec(QStringLiteral(
        "INSERT INTO POSTillPickUps (CO, Branch, TillNo, CashupNo, PickUpDate, PickUpTime, Cash, Wallets) VALUES "
        "('01', '001', '01', 6, '2026/05/13', '15:00:00', 120, 30)"));
    runList([&](TfrmWQM101T& l) {
        const int closed = l.cmbCashupNo->findText(QStringLiteral("6"), Qt::MatchStartsWith);
        ASSERT_GE(closed, 0);
        // Choosing the cash-up refills the grid and hides the two buttons that would change it.
        l.cmbCashupNo->setCurrentIndex(closed);
        EXPECT_FALSE(l.btnNewPickup->isVisible());
        EXPECT_FALSE(l.btnAmendPickup->isVisible());
        ASSERT_EQ(l.grid->rowCount(), 1);
        // The list shows the total over the tenders, 120 cash + 30 wallets.
        EXPECT_EQ(l.grid->item(0, 7)->text(), QStringLiteral("150.00"));
        l.grid->setCurrentCell(0, 0);
        // Return on a row must not open the pickup for amending either; the count of shown pickup
        // screens below has to be 0.
        QTest::keyClick(l.grid, Qt::Key_Return);
        l.btnPrintCashier->click();
    });
    EXPECT_EQ(screens.shown.count(QStringLiteral("TfrmWQM100T")), 0);
    ASSERT_TRUE(printer.waitForJobs(1));
    const QByteArray job = printer.jobs().first();
    EXPECT_TRUE(sfgt_ReadEscPos(job).lines().contains(QStringLiteral("TOTAL    :     150.00")));
    // A re-print opens no drawer.
    EXPECT_FALSE(job.contains(QByteArray("\x1b\x70", 2)));
}

// Counting coins replaces typing the amount: 7 notes of 100 give 700.00. The counts are stored
// with the pickup, under the same time.
TEST_F(PickupScreens, TheCoinageCaptureFillsTheCashAndItsCountsFollowThePickup)
{
    // Leaves N100 as the single denomination, so that row 0 of the capture screen is known.
    exec(QStringLiteral("DELETE FROM SYSCoinMaster"));
    exec(QStringLiteral(
        "INSERT INTO SYSCoinMaster (CO, CoinCode, Description, CoinValue, CoinType) VALUES ('01', 'N100', 'R100', 100, "
        "'N')"));
    screens.on<TfrmWQM815T>([&](TfrmWQM815T& c) {
        ASSERT_TRUE(c.setCount(0, QStringLiteral("7")));
        dialogs.answerNext(true);
        c.btnAcceptClick();
    });
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        s.btnCaptureCoinage->click();
        EXPECT_EQ(s.tenders->ed[tdCash]->text(), QStringLiteral("700.00"));
        // Locked after the capture, so that the cash can no longer drift away from the counts
        // behind it.
        EXPECT_TRUE(s.tenders->ed[tdCash]->isReadOnly());
        dialogs.answerNext(true);
        dialogs.answerNext(false);
        s.btnProcess->click();
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    // 09:30:15 is the test clock's time, which the pickup takes as well and by which the counts
    // are tied to it.
    EXPECT_EQ(column(QStringLiteral("SELECT PickUpTime || '|' || CAST(CoinCount AS INTEGER) FROM POSTillPickUpCount")),
              QStringList{QStringLiteral("09:30:15|7")});
}

// The device has taken the cash before anything is stored, so a failed store must not lose that
// amount. The screen refuses to close, and the next press stores the same 800.00 without
// collecting again.
TEST_F(PickupScreens, WithTheRecyclerTheSafeCollectionIsProcessedAtOnceAndUnprocessedCashKeepsTheScreenOpen)
{
    ScriptedRecycler recycler;
    Glob().CashCollectActive = QStringLiteral("Y");
    recycler.safePickupAmount = 800;
    bool stayed = false;
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        EXPECT_EQ(s.btnCaptureCoinage->text().trimmed().left(15), QStringLiteral("Safe Collection"));
        EXPECT_TRUE(s.tenders->ed[tdCash]->isReadOnly());
        EXPECT_FALSE(s.btnKickDraw->isVisible());
        {
            // Makes the first store fail after the device has already collected.
            RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
            dialogs.answerNext(false);
            s.btnCaptureCoinage->click();
            // Cancel has to be ignored while collected cash is not yet stored.
            s.btnCancel->click();
            stayed = s.isVisible();
        }
        dialogs.answerNext(false);
        s.btnCaptureCoinage->click();
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(screen.xReturn, QStringLiteral("OK"));
    // The second press stored what the first collected; the device collected once.
    EXPECT_EQ(recycler.calls.filter(QStringLiteral("safePickupScreen")).size(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(Cash * 100 AS INTEGER) FROM POSTillPickUps")),
              QStringList{QStringLiteral("80000")});
}

// A refill is booked on the opening float and not on the cash: 500 + 2000 = 2500.00.
TEST_F(PickupScreens, TheRefillOfTheListRaisesTheOpeningFloat)
{
    ScriptedRecycler recycler;
    Glob().CashCollectActive = QStringLiteral("Y");
    recycler.replenishmentAnswer = QStringLiteral("OK");
    recycler.replenishmentAmount = 2000;
    runList([&](TfrmWQM101T& l) {
        EXPECT_TRUE(l.btnCashDevice->isVisible());
        l.btnCashDevice->click();
        // A second refill of nothing must change neither the float nor the trigger rows, hence the
        // single POSTLO row below.
        recycler.replenishmentAmount = 0;
        l.btnCashDevice->click();
    });
    EXPECT_EQ(till(QStringLiteral("OpenFloat")).toDouble(), 2500.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSTLO'")), 1);
}

// A negative refill would lower the float. It is stopped with a warning although the device
// answered OK, and no trigger row is written.
TEST_F(PickupScreens, ARefillTheDeviceReportsBelowZeroIsRefusedAndLeavesTheFloat)
{
    ScriptedRecycler recycler;
    Glob().CashCollectActive = QStringLiteral("Y");
    recycler.replenishmentAnswer = QStringLiteral("OK");
    recycler.replenishmentAmount = -2000;
    runList([&](TfrmWQM101T& l) { l.btnCashDevice->click(); });
    EXPECT_EQ(till(QStringLiteral("OpenFloat")).toDouble(), 500.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSTLO'")), 0);
    const ShownDialog* warning = ScriptedDialogs::last(QStringLiteral("TfrmCMN005"));
    // The message is read through this pointer next, so the test has to stop here if no warning
    // was shown.
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->message.trimmed(), QStringLiteral("The refill amount may not be negative"));
}

// ---- management pickups ----

TEST_F(PickupScreens, AManagerPicksUpAPendingRecordAndADoneRecordIsRefused)
{
    // A pending record of another till, 02, whose cash-up 5 is already closed; the manager's list
    // reads it from this table.
    exec(QStringLiteral(
        "INSERT INTO POSCOFMaster (CO, Branch, TillNo, CashUpNo, CashUpDate, Cash, Status) VALUES ('01', '001', '02', "
        "5, '2026/05/12', 640, 'O')"));
    screens.on<TfrmWQM111T>([&](TfrmWQM111T& s) {
        EXPECT_EQ(s.edCashupNo->text(), QStringLiteral("5"));
        // Zero is tried first: it is refused and the screen stays open, so the same visit can then
        // pick up the full 640.00.
        s.tenders->ed[tdCash]->setText(QStringLiteral("0"));
        dialogs.answerNext(true);
        s.btnProcess->click();
        EXPECT_EQ(status(s.StatusBar), QStringLiteral("Management Pickup COUNT CANNOT BE ZERO"));
        s.tenders->ed[tdCash]->setText(QStringLiteral("640"));
        dialogs.answerNext(true);
        dialogs.answerNext(false);
        s.btnProcess->click();
    });
    screens.on<TfrmWQM110T>([&](TfrmWQM110T& l) {
        ASSERT_EQ(l.grid->rowCount(), 1);
        EXPECT_EQ(l.grid->item(0, 0)->text(), QStringLiteral("Pending"));
        l.btnNewPickup->click();
        // The list has refreshed its row by the time the pickup screen closes.
        EXPECT_EQ(l.grid->item(0, 0)->text(), QStringLiteral("Pickup DONE"));
        // The same row is still selected and now done, so this press must end in a warning and not
        // in a second pickup screen.
        l.btnNewPickup->click();
    });
    TfrmWQM110T list;
    ui::execModal(list);
    EXPECT_EQ(screens.shown.count(QStringLiteral("TfrmWQM111T")), 1);
    // Only the first 47 characters are compared with the fixed part of the message.
    EXPECT_EQ(said(QStringLiteral("TfrmCMN005")).left(47), kCofAlreadyPickedUp);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSTillPickUps")), 1);
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_TRUE(sfgt_ReadEscPos(printer.jobs().first()).lines().contains(QStringLiteral("MANAGEMENT PICKUP")));
}

// ---- the cash-handling unit ----

namespace {
// The pickup till with a simulated cash-handling unit, which pays out the cash of a pickup.
class PickupCashUnit : public PickupScreens {
protected:
    void SetUp() override
    {
        PickupScreens::SetUp();
        if (HasFatalFailure())
            return;
        Glob().CashDeviceActive = QStringLiteral("Y");
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        ASSERT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
        // Points into the link, which owns the control; it must not be used once TearDown has
        // called freeControl.
        unit = dynamic_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
        ASSERT_NE(unit, nullptr);
        // 5,000.00, more than the test pays out, so the unit's holding is not what limits it.
        unit->contentCents = 500000;
    }
    void TearDown() override
    {
        // The control is released before the base fixture takes the till down.
        CashGuardLink::instance().freeControl();
        PickupScreens::TearDown();
    }
    // Leaves just the payout calls, so that other traffic with the unit does not disturb a
    // comparison.
    QStringList payouts() const { return unit->calls.filter(QStringLiteral("payout2CG")); }
    SimulatedCashGuard* unit = nullptr;
};
} // namespace

// Money that has left the unit cannot be paid out again for the same pickup. Two presses of
// Process must therefore give one payout call, one log row and one pickup.
TEST_F(PickupCashUnit, ThePickupPaysTheCashOutOnceAndLogsItEvenWhenTheFirstStoreFailed)
{
    screens.on<TfrmWQM100T>([&](TfrmWQM100T& s) {
        EXPECT_TRUE(s.tenders->ed[tdCash]->isReadOnly());
        // Set from code, which a read-only field allows, while a cashier could not type here.
        s.tenders->ed[tdCash]->setText(QStringLiteral("150.25"));
        {
            RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
            dialogs.answerNext(true);
            s.btnProcess->click();
        }
        // The failed store leaves no log row behind; the row appears together with the stored
        // pickup.
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog")), 0);
        dialogs.answerNext(true);
        dialogs.answerNext(false);
        s.btnProcess->click();
    });
    TfrmWQM100T screen;
    ui::execModal(screen);
    // 150.25 goes to the unit as 15025 cents, once for both presses.
    EXPECT_EQ(payouts(), QStringList{QStringLiteral("payout2CG(15025,0,150)")});
    // A pickup is logged as cash going out, and its document number is that of the cash-up, 7.
    EXPECT_EQ(column(QStringLiteral("SELECT TranType || '|' || TxTp || '|' || DocNo || '|' || CAST(Amount * 100 AS "
                                    "INTEGER) FROM POSCashGuardLog")),
              QStringList{QStringLiteral("O|POSPUP|7|15025")});
    EXPECT_EQ(pickups(), 1);
}
