/*
 * Checks how inventory replies become stock rows and totals, first on TDeviceInventory alone and
 * then through the inventory dialog. A screen test stores a `drive` function in the fixture and
 * calls gci_ShowInventory; the modal handler shows the dialog, runs `drive` on it and closes it,
 * so the call returns without a user. Timers are fired by hand. The fake recycler's cassette and
 * stock supply the figures, and its operation list shows what was sent.
 */
#include "platform/ui/ModalHost.h"
#include "recycler/DeviceInventory.h"
#include "recycler/RecyclerTestEnv.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM142T.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// The returned element lives in the caller's document, which has to outlive it. A parse failure is
// recorded with EXPECT because ASSERT cannot be used in a function that returns a value.
QDomElement responseOf(QDomDocument& doc, const QString& members)
{
    const QString text = QStringLiteral("<InventoryResponse result=\"0\">%1</InventoryResponse>").arg(members);
    EXPECT_TRUE(doc.setContent(text, true));
    return doc.documentElement();
}

QString denomination(int fv, int pieces, int devid)
{
    // Each arg() fills the lowest numbered placeholder left, so pieces goes to %2 and devid to %3
    // although devid stands earlier in the text.
    return QStringLiteral(
               "<Denomination cc=\"ZAR\" fv=\"%1\" devid=\"%3\"><Piece>%2</Piece><Status>2</Status></Denomination>")
        .arg(fv)
        .arg(pieces)
        .arg(devid);
}

TEST(DeviceInventoryPasses, TheCassettePassMovesPiecesFromTheStacker)
{
    TDeviceInventory inv;
    QDomDocument first, second;
    // Face values are in cents: 30 x 100.00 plus 4 x 5.00 gives the overall 3020.00, while the
    // type 4 block gives 7 x 50.00 = 350.00 dispensable.
    inv.readCounts(responseOf(first, QStringLiteral("<Cash type=\"3\">") + denomination(10000, 30, 1) +
                                         denomination(500, 4, 2) + QStringLiteral("</Cash><Cash type=\"4\">") +
                                         denomination(5000, 7, 1) + QStringLiteral("</Cash>")));
    ASSERT_EQ(inv.notes.size(), 1) << "type 4 fills no row";
    EXPECT_DOUBLE_EQ(inv.dispensableTotal, 350.00);
    EXPECT_DOUBLE_EQ(inv.overallTotal, 3020.00);
    // The second pass splits the first count instead of adding to it: 30 pieces less the 12 in
    // unit 4057 leave 18 in the stacker, and the total stays 30. The 9 pieces in unit 4061 create
    // no row.
    inv.readCassettes(responseOf(
        second,
        QStringLiteral("<CashUnits devid=\"1\"><CashUnit unitno=\"4057\" st=\"0\">") + denomination(10000, 12, 1) +
            denomination(2000, 5, 1) + QStringLiteral("</CashUnit><CashUnit unitno=\"4061\">") +
            denomination(1000, 9, 1) +
            QStringLiteral("</CashUnit></CashUnits><CashUnits devid=\"2\"><CashUnit unitno=\"4084\" st=\"22\">") +
            denomination(500, 3, 2) + QStringLiteral("</CashUnit></CashUnits>")));
    ASSERT_EQ(inv.notes.size(), 2);
    EXPECT_EQ(inv.notes[0].stacker, 18);
    EXPECT_EQ(inv.notes[0].cassette, 12);
    EXPECT_EQ(inv.notes[0].total(), 30);
    EXPECT_DOUBLE_EQ(inv.notes[0].amount(), 3000.00);
    EXPECT_EQ(inv.notes[1].fv, 2000) << "found only in the cassette";
    EXPECT_EQ(inv.notes[1].stacker, 0);
    EXPECT_EQ(inv.notes[1].cassette, 5);
    ASSERT_EQ(inv.coins.size(), 1);
    EXPECT_EQ(inv.coins[0].cassette, 0) << "a coin unit in state 22 adds nothing";
    EXPECT_EQ(inv.coins[0].stacker, 4);
}

class InventoryScreen : public RecyclerTest {
protected:
    void SetUp() override
    {
        RecyclerTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::TillTimer::setDrivenByHand(true);
        Glob().CashCollectActive = QStringLiteral("Y");
        fake.cassette = {{10000, 3}, {2000, 2}};
        fake.stock = {{5000, 4}};
        gci_InstallRecyclerScreens();
        // The handler reads `drive` when a dialog opens, so a test can set it after SetUp. Any
        // dialog other than the inventory screen is only shown and rejected.
        ui::setModalHandler([this](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto* f = dynamic_cast<TfrmWQM142T*>(&d); f && drive)
                drive(*f);
            // Closes what `drive` left open; a dialog it closed itself keeps its own result.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it has to be removed before the fixture goes away.
        ui::setModalHandler(nullptr);
        gci_SetScreenRunners({});
        Glob().CashCollectActive.clear();
        RecyclerTest::TearDown();
    }
    static void passes(TfrmWQM142T& f)
    {
        // The counts must be read first, because the cassette pass divides them.
        f.tmInventoryOperation->fire();
        f.tmCassettePass->fire();
    }
    std::function<void(TfrmWQM142T&)> drive;
};

TEST_F(InventoryScreen, ReadsTwoPassesIntoTheGridsAndEndsTheSession)
{
    // Starts as true so that the check after the call fails if `drive` did not run.
    bool refillShown = true;
    drive = [&](TfrmWQM142T& f) {
        refillShown = f.btnRefill->isVisible();
        passes(f);
        EXPECT_EQ(f.grdNotes->rowCount(), 2);
        EXPECT_EQ(f.grdNotes->item(0, TfrmWQM142T::colDenom)->text(), QStringLiteral("100.00"));
        EXPECT_EQ(f.grdNotes->item(0, TfrmWQM142T::colCassette)->text(), QStringLiteral("3"));
        EXPECT_EQ(f.grdNotes->item(0, TfrmWQM142T::colAmount)->text(), QStringLiteral("300.00"));
        // The stock gives 4 x 50.00 = 200.00; the cassette gives 3 x 100.00 + 2 x 20.00 = 340.00.
        EXPECT_EQ(f.edTotalDispensable->text(), QStringLiteral("200.00"));
        EXPECT_EQ(f.edTotalAmount->text(), QStringLiteral("340.00"));
        f.btnCancel->click();
    };
    gci_ShowInventory(QString());
    EXPECT_FALSE(refillShown);
    const QStringList ops = fake.operations();
    ASSERT_FALSE(ops.isEmpty());
    EXPECT_EQ(ops.first(), QStringLiteral("OpenOperation"));
    EXPECT_EQ(ops.filter(QStringLiteral("InventoryOperation")).size(), 2);
    EXPECT_EQ(ops.last(), QStringLiteral("CloseOperation"));
    EXPECT_FALSE(gci().gci_DeviceOpen);
}

TEST_F(InventoryScreen, ARefillShowsOnlyTheNewReading)
{
    drive = [&](TfrmWQM142T& f) {
        EXPECT_TRUE(f.btnRefill->isVisible());
        passes(f);
        // Changed between the readings, so a row left over from the first one would show up in the
        // count of one row below.
        fake.cassette = {{20000, 1}};
        f.btnRefill->click();
        EXPECT_EQ(f.grdNotes->item(0, TfrmWQM142T::colDenom)->text(), QString()) << "the earlier reading is gone";
        passes(f);
        EXPECT_EQ(f.grdNotes->rowCount(), 1);
        EXPECT_EQ(f.grdNotes->item(0, TfrmWQM142T::colDenom)->text(), QStringLiteral("200.00"));
    };
    gci_ShowInventory(QStringLiteral("Y"));
    EXPECT_EQ(fake.operations().filter(QStringLiteral("OpenOperation")).size(), 3)
        << "the refill's own session, then a new one";
}

TEST_F(InventoryScreen, WithoutTheRecyclerNothingIsContacted)
{
    // Replaces the Y from SetUp and must be set before the screen is opened.
    Glob().CashCollectActive = QStringLiteral("N");
    drive = [&](TfrmWQM142T& f) { EXPECT_FALSE(f.tmInventoryOperation->isActive()); };
    gci_ShowInventory(QStringLiteral("Y"));
    EXPECT_TRUE(fake.operations().isEmpty());
}

TEST_F(InventoryScreen, ASessionThatWillNotOpenIsReported)
{
    fake.results.insert(QStringLiteral("OpenOperation"), 99);
    drive = [&](TfrmWQM142T& f) { f.tmInventoryOperation->fire(); };
    gci_ShowInventory(QString());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("142T-002"));
}

} // namespace
