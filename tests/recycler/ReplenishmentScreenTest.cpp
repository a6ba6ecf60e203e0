/*
 * Covers cash fed into the recycler by staff, from reading the device's documents to the screen
 * that runs the operation. The first two tests hand small XML documents to the readers; the others
 * open the screen through gci_ShowReplenishment, whose modal call is answered by a handler that
 * shows the dialog and runs the test's drive function on it. Timers are fired by hand, so a test
 * decides when the operation starts, when the status is polled and when the screen closes. The
 * fake device's operation list and the captured print job then show what was really sent.
 */
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/RecyclerTestEnv.h"
#include "recycler/Replenishment.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM144T.h"
#include "support/CapturePrinter.h"
#include "support/QStringPrint.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// Amounts are in cents: 2 x 20000 + 3 x 50 = 40150, which gives 401.50. The seven pieces of 1000
// have status 1 and must appear neither in the rows nor in the total.
TEST(DepositRows, OnlyDenominationsOfStatus0Count)
{
    QDomDocument doc;
    // The final true turns on namespace processing; without it Qt leaves localName() empty on the
    // parsed elements.
    ASSERT_TRUE(doc.setContent(
        QStringLiteral("<Envelope><Body><StatusResponse><Cash type=\"1\">"
                       "<Denomination fv=\"20000\" devid=\"1\"><Piece>2</Piece><Status>0</Status></Denomination>"
                       "<Denomination fv=\"1000\" devid=\"1\"><Piece>7</Piece><Status>1</Status></Denomination>"
                       "<Denomination fv=\"50\" devid=\"2\"><Piece>3</Piece><Status>0</Status></Denomination>"
                       "</Cash></StatusResponse></Body></Envelope>"),
        true));
    double total = 0;
    const QList<TDepositRow> rows = gci_ReadDepositRows(doc, total);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].fv, 20000);
    EXPECT_EQ(rows[1].fv, 50);
    EXPECT_DOUBLE_EQ(total, 401.50);
}

// The devid decides the group: device 1 gives the notes, 5 x 200.00 = 1000, and device 2 the
// coins, 4 x 5.00 = 20. Device 3 is left out of the sums and the lines. A denomination with no
// pieces adds nothing but still gets its line.
TEST(EndedReplenishment, SplitsNotesAndCoinsAndSkipsOtherDevices)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<Envelope><Body><EndReplenishmentFromEntranceResponse><Cash type=\"1\">"
                                              "<Denomination fv=\"20000\" devid=\"1\"><Piece>5</Piece></Denomination>"
                                              "<Denomination fv=\"500\" devid=\"2\"><Piece>4</Piece></Denomination>"
                                              "<Denomination fv=\"1000\" devid=\"3\"><Piece>9</Piece></Denomination>"
                                              "<Denomination fv=\"100\" devid=\"2\"><Piece>0</Piece></Denomination>"
                                              "</Cash></EndReplenishmentFromEntranceResponse></Body></Envelope>"),
                               true));
    const TReplenishmentResult r = gci_ReadReplenishment(doc);
    EXPECT_DOUBLE_EQ(r.notes, 1000);
    EXPECT_DOUBLE_EQ(r.coins, 20);
    EXPECT_DOUBLE_EQ(r.total(), 1020);
    // These are the lines as they go on the slip, so the column widths count; a changed space
    // moves the printed columns.
    EXPECT_EQ(r.lines, (QStringList{QStringLiteral("200                   5     1000.00"),
                                    QStringLiteral("5                     4       20.00"),
                                    QStringLiteral("1                     0        0.00")}));
}

class ReplenishmentScreen : public RecyclerTest {
protected:
    void SetUp() override
    {
        RecyclerTest::SetUp();
        // An ASSERT that fails in the base SetUp ends that function alone, so the failure has to
        // be checked before going on without a listening device.
        if (HasFatalFailure())
            return;
        // Must come before a screen is built and driven, so that no timer runs on its own between
        // the steps of a test.
        ui::TillTimer::setDrivenByHand(true);
        Glob().CashCollectActive = QStringLiteral("Y");
        Glob().SessionTillNo = QStringLiteral("01");
        Glob().SessionCashierName = QStringLiteral("Jane Cashier");
        ASSERT_TRUE(capture.isListening());
        Glob().SessionPrinter = capture.destination();
        gci_InstallRecyclerScreens();
        // Stands in for the blocking dialog loop. Pending events are handled before drive runs, so
        // the screen is fully shown when the test starts to click. Message boxes and other dialogs
        // skip drive.
        ui::setModalHandler([this](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto* f = dynamic_cast<TfrmWQM144T*>(&d); f && drive)
                drive(*f);
            // A dialog still open at this point is closed as rejected, so that the code that
            // opened it gets an answer.
            if (d.isVisible())
                d.done(QDialog::Rejected);
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture and has to go before the fixture does.
        ui::setModalHandler(nullptr);
        gci_SetScreenRunners({});
        Glob().CashCollectActive.clear();
        RecyclerTest::TearDown();
    }
    QString lastCode() const { return sfg_DialogLog().isEmpty() ? QString() : sfg_DialogLog().last().code; }
    std::function<void(TfrmWQM144T&)> drive;
    CapturePrinter capture;
};

// The screen first shows what the poll counted: 1 x 200.00 + 2 x 5.00 = 210.00. The amount handed
// back is 115.00 instead, the sum printed on the slip (2 x 50.00 + 3 x 5.00), so the polled figure
// must not be used as the final one.
TEST_F(ReplenishmentScreen, FinishEndsItPrintsAndHandsBackTheAmount)
{
    fake.inserted = {{20000, 1}, {500, 2}};
    drive = [&](TfrmWQM144T& f) {
        f.tmStartReplenishment->fire();
        EXPECT_TRUE(f.btnCancel->isEnabled());
        f.tmStatusEvent->fire();
        EXPECT_EQ(f.edAmount->text(), QStringLiteral("210.00"));
        EXPECT_EQ(f.grdLines->item(0, 0)->text(), QStringLiteral("200.00"));
        // Finishing does not close the screen at once; that is left to tmClose, and the test fires
        // it after checking that the screen is still there.
        f.btnFinish->click();
        EXPECT_TRUE(f.isVisible()) << "the device is given its two seconds";
        f.tmClose->fire();
        EXPECT_FALSE(f.isVisible());
    };
    double amount = 0;
    EXPECT_EQ(gci_ShowReplenishment(amount), QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(amount, 115.00);
    const QStringList ops = fake.operations();
    EXPECT_EQ(ops.filter(QStringLiteral("StartReplenishmentFromEntranceOperation")).size(), 1);
    EXPECT_EQ(ops.filter(QStringLiteral("EndReplenishmentFromEntranceOperation")).size(), 1);
    // The session has to be closed last, after the end of the replenishment.
    EXPECT_EQ(ops.last(), QStringLiteral("CloseOperation"));
    const QList<QByteArray> jobs = capture.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    const QString slip = QString::fromLatin1(jobs[0]);
    EXPECT_TRUE(slip.contains(QStringLiteral("_REPLENISHMENT_ OPERATION_\r\n"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("50                    2      100.00\r\n"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("5                     3       15.00\r\n"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("Notes Value:                 100.00"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("Coins Value:                  15.00"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("Received Amount: ") + QString(8, QLatin1Char(' ')) +
                              QStringLiteral("    115.00")))
        << slip.toStdString();
}

// Nothing was inserted and no poll ran, so Finish may only show its hint. The operation is still
// running on the device and has to be ended by exactly one cancel request.
TEST_F(ReplenishmentScreen, FinishAtZeroIsRefusedAndSendsNothing)
{
    drive = [&](TfrmWQM144T& f) {
        f.tmStartReplenishment->fire();
        f.btnFinish->click();
        EXPECT_EQ(f.StatusBar1->panelText(1), QStringLiteral("Please deposit cash to finish"));
        f.btnCancel->click();
        f.tmClose->fire();
    };
    double amount = 0;
    EXPECT_EQ(gci_ShowReplenishment(amount), QStringLiteral("CANCEL"));
    EXPECT_TRUE(fake.operations().filter(QStringLiteral("EndReplenishmentFromEntranceOperation")).isEmpty());
    EXPECT_EQ(fake.operations().filter(QStringLiteral("ReplenishmentFromEntranceCancelOperation")).size(), 1);
}

TEST_F(ReplenishmentScreen, WhileRunningTheScreenCannotBeClosed)
{
    drive = [&](TfrmWQM144T& f) {
        f.tmStartReplenishment->fire();
        // Calls the virtual done() through the base class, the call that the Esc key also ends in,
        // so the screen's own refusal is what gets tested.
        static_cast<QDialog&>(f).done(QDialog::Rejected);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.StatusBar1->panelText(1), QStringLiteral("Please Click the CANCEL Button to END the Transaction"));
        f.btnCancel->click();
        f.tmClose->fire();
        EXPECT_FALSE(f.isVisible());
    };
    double amount = 0;
    gci_ShowReplenishment(amount);
}

// The first cancel gets result 99 and the operation is still open at the device. Cancel must stay
// usable for another try, while Finish stays off so that a half-cancelled operation cannot be
// ended as a good one. Once the fault is removed, the second click goes through.
TEST_F(ReplenishmentScreen, AFailedCancelKeepsCancelAndTheFinishOff)
{
    fake.results.insert(QStringLiteral("ReplenishmentFromEntranceCancelOperation"), 99);
    drive = [&](TfrmWQM144T& f) {
        f.tmStartReplenishment->fire();
        f.btnCancel->click();
        EXPECT_EQ(lastCode(), QStringLiteral("144T-008"));
        EXPECT_TRUE(f.btnCancel->isEnabled());
        EXPECT_FALSE(f.btnFinish->isEnabled());
        fake.results.remove(QStringLiteral("ReplenishmentFromEntranceCancelOperation"));
        f.btnCancel->click();
        f.tmClose->fire();
    };
    double amount = 0;
    EXPECT_EQ(gci_ShowReplenishment(amount), QStringLiteral("CANCEL"));
}

// Three notes of 10.00 are counted, then the end request fails. The screen may not be left by
// closing it, since the cash would remain in an open operation; Cancel is the way out, and the
// caller's amount stays 0.
TEST_F(ReplenishmentScreen, AFailedFinishKeepsCancelAndRefusesTheClose)
{
    fake.inserted = {{1000, 3}};
    fake.results.insert(QStringLiteral("EndReplenishmentFromEntranceOperation"), 99);
    drive = [&](TfrmWQM144T& f) {
        f.tmStartReplenishment->fire();
        f.tmStatusEvent->fire();
        f.btnFinish->click();
        EXPECT_EQ(lastCode(), QStringLiteral("144T-006"));
        EXPECT_TRUE(f.btnCancel->isEnabled());
        static_cast<QDialog&>(f).done(QDialog::Rejected);
        EXPECT_TRUE(f.isVisible()) << "the fed cash is still at the device";
        f.btnCancel->click();
        f.tmClose->fire();
        EXPECT_FALSE(f.isVisible());
    };
    double amount = 0;
    EXPECT_EQ(gci_ShowReplenishment(amount), QStringLiteral("CANCEL"));
    EXPECT_DOUBLE_EQ(amount, 0);
}

} // namespace
