/*
 * Covers emptying the note cassette into the safe, from the inventory reading to the screen that
 * unlocks and locks the device. The fixture fills the fake's cassette with 1500.00, and a modal
 * handler shows the screen and lets the test's drive function click buttons and fire timers in
 * order. What gci_ShowSafePickup returns depends on that sequence: the amount read before an
 * unlock that succeeded, or 0 when nothing was unlocked. The last test opens the recycler screens
 * directly and checks their keyboard layout.
 */
#include "platform/ui/ModalHost.h"
#include "recycler/RecyclerTestEnv.h"
#include "recycler/SafePickup.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM143T.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace till;
using namespace till::test;

namespace {

// The unit number decides the group. Units 4056 and 4057 together give 15 x 100.00 + 1 x 20.00 =
// 1520; 4118 gives the mixed notes, 2 x 50.00 = 100, and 4165 the mixed coins, 3 x 2.00 = 6. State
// 22 is handled per unit: 4056 counts in spite of it, while 4109 and 4084 add nothing.
TEST(SafePickupReadingUnits, ReadsTheGroupsAndSkipsUnitsInState22)
{
    QDomDocument doc;
    const auto d = [](int fv, int pieces) {
        return QStringLiteral("<Denomination fv=\"%1\" devid=\"1\"><Piece>%2</Piece></Denomination>")
            .arg(fv)
            .arg(pieces);
    };
    ASSERT_TRUE(doc.setContent(
        QStringLiteral("<InventoryResponse><CashUnits devid=\"1\"><CashUnit unitno=\"4056\" st=\"22\">") +
            d(10000, 10) + QStringLiteral("</CashUnit><CashUnit unitno=\"4057\" st=\"2\">") + d(10000, 5) + d(2000, 1) +
            QStringLiteral("</CashUnit><CashUnit unitno=\"4118\" st=\"2\">") + d(5000, 2) +
            QStringLiteral("</CashUnit><CashUnit unitno=\"4109\" st=\"22\">") + d(5000, 9) +
            QStringLiteral("</CashUnit></CashUnits><CashUnits devid=\"2\"><CashUnit unitno=\"4084\" st=\"22\">") +
            d(500, 4) + QStringLiteral("</CashUnit><CashUnit unitno=\"4165\" st=\"1\">") + d(200, 3) +
            QStringLiteral("</CashUnit></CashUnits></InventoryResponse>"),
        true));
    TSafePickupReading r;
    r.read(doc.documentElement());
    // Pieces of one value from both note units share a row, so three denominations give two rows:
    // 100.00 and 20.00.
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0].pieces, 15) << "a note unit in state 22 still counts";
    EXPECT_DOUBLE_EQ(r.notes, 1520);
    EXPECT_EQ(r.noteStatus, QStringLiteral("CASSETTE STATUS: EXIST"));
    EXPECT_DOUBLE_EQ(r.coins, 0) << "a coin unit in state 22 adds nothing";
    EXPECT_TRUE(r.coinStatus.isEmpty());
    EXPECT_DOUBLE_EQ(r.mixNotes, 100);
    EXPECT_DOUBLE_EQ(r.box1Notes, 0);
    EXPECT_DOUBLE_EQ(r.mixCoins, 6);
}

class SafePickupScreen : public RecyclerTest {
protected:
    void SetUp() override
    {
        RecyclerTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::TillTimer::setDrivenByHand(true);
        Glob().CashCollectActive = QStringLiteral("Y");
        // Ten notes of 100.00 and ten of 50.00 make the 1500.00 the tests expect.
        fake.cassette = {{10000, 10}, {5000, 10}};
        gci_InstallRecyclerScreens();
        // The handler does not close the screen itself, so a drive function has to bring it to its
        // end, usually with btnCancel followed by tmCloseSession.
        ui::setModalHandler([this](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto* f = dynamic_cast<TfrmWQM143T*>(&d); f && drive)
                drive(*f);
            return d.result();
        });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        gci_SetScreenRunners({});
        Glob().CashCollectActive.clear();
        RecyclerTest::TearDown();
    }
    // Searches the whole log and not just the last entry, so a warning is found even if another
    // dialog followed it.
    bool warned(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    std::function<void(TfrmWQM143T&)> drive;
};

// The screen shows 1500.00, but without an unlock no money can have left the device, so the caller
// must get 0 and not the amount on display.
TEST_F(SafePickupScreen, ClosingWithoutUnlockingReturnsNothing)
{
    drive = [&](TfrmWQM143T& f) {
        EXPECT_EQ(f.edColNoteSum->text(), QStringLiteral("1500.00"));
        f.btnCancel->click();
        f.tmCloseSession->fire();
        EXPECT_FALSE(f.isVisible());
    };
    EXPECT_DOUBLE_EQ(gci_ShowSafePickup(), 0);
    EXPECT_EQ(fake.operations().last(), QStringLiteral("CloseOperation"));
}

// Follows the full course: unlock, door open, cash taken, lock, door shut, close. By the time the
// screen closes the cassette is empty, so the returned 1500.00 has to be the reading kept from
// before the unlock.
TEST_F(SafePickupScreen, UnlockTakeLockReturnsWhatWasReadBeforeTheUnlock)
{
    drive = [&](TfrmWQM143T& f) {
        f.btnUnlockNote->click();
        EXPECT_EQ(f.btnUnlockNote->text(), QStringLiteral("Lock Notes Cassette"));
        f.tmDoor->fire();
        fake.statusCode = 18; // the door stands open
        f.tmStatusEvent->fire();
        // Closing is refused while the cassette is unlocked; otherwise the session could end with
        // the safe standing open.
        f.btnCancel->click();
        EXPECT_TRUE(warned(QStringLiteral("Please LOCK Safedoor(s) first")));
        EXPECT_TRUE(f.isVisible());
        fake.cassette.clear(); // the cashier takes the notes
        f.btnUnlockNote->click();
        EXPECT_EQ(f.btnUnlockNote->text(), QStringLiteral("Unlock Notes Cassette"));
        f.tmDoor->fire();
        // The poll after the lock has to see a new status code before the label returns to IDLE;
        // the fake keeps reporting 18 until it is told otherwise.
        fake.statusCode = 1;
        f.tmStatusEvent->fire();
        EXPECT_EQ(f.GCILabel->text(), QStringLiteral("IDLE"));
        f.btnCancel->click();
        f.tmCloseSession->fire();
        EXPECT_FALSE(f.isVisible());
    };
    EXPECT_DOUBLE_EQ(gci_ShowSafePickup(), 1500.00);
    EXPECT_EQ(fake.operations().filter(QStringLiteral("UnLockUnitOperation")).size(), 1);
    // count() compares whole names, whereas filter() finds parts of them. "UnLockUnitOperation"
    // contains "LockUnitOperation", so filter() would find two entries here and hide a missing
    // lock.
    EXPECT_EQ(fake.operations().count(QStringLiteral("LockUnitOperation")), 1);
}

TEST_F(SafePickupScreen, NotesLeftInTheCassetteKeepTheScreenOpenAndARetryCountsOnce)
{
    drive = [&](TfrmWQM143T& f) {
        f.btnUnlockNote->click();
        f.tmDoor->fire();
        f.btnUnlockNote->click();
        f.tmDoor->fire();
        f.btnCancel->click();
        EXPECT_TRUE(warned(QStringLiteral("Please empty NOTES cartridge!")));
        EXPECT_TRUE(f.isVisible());
        fake.cassette.clear();
        f.btnCancel->click();
        f.tmCloseSession->fire();
        EXPECT_FALSE(f.isVisible());
    };
    EXPECT_DOUBLE_EQ(gci_ShowSafePickup(), 1500.00);
}

// With result 99 the coin side counts as still locked: sCoinsOpen stays false, so the screen can
// be closed without a lock first, and the button is enabled again for another try.
TEST_F(SafePickupScreen, AFailedUnlockEnablesTheButtonsAgain)
{
    fake.results.insert(QStringLiteral("UnLockUnitOperation"), 99);
    drive = [&](TfrmWQM143T& f) {
        f.btnUnlockCoin->click();
        // Guards the last() below, which must not be called on an empty list.
        ASSERT_FALSE(sfg_DialogLog().isEmpty());
        EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("143T-013"));
        EXPECT_TRUE(f.btnUnlockCoin->isEnabled());
        EXPECT_FALSE(f.sCoinsOpen);
        f.btnCancel->click();
        f.tmCloseSession->fire();
    };
    EXPECT_DOUBLE_EQ(gci_ShowSafePickup(), 0);
}

} // namespace

#include "recycler/screens/WQM140T.h"
#include "recycler/screens/WQM142T.h"
#include "recycler/screens/WQM144T.h"
#include "recycler/screens/WQM145T.h"

namespace {

TEST_F(SafePickupScreen, InKeyboardLayoutEachScreenCarriesItsKeys)
{
    // Set before the first screen is built. The screens are shown directly here, without the modal
    // handler, each in its own block so that one is destroyed before the next is created.
    Glob().LayoutMode = QStringLiteral("K");
    const auto shown = [](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
    };
    {
        TfrmWQM140T s;
        shown(s);
        EXPECT_FALSE(s.btnStart->icon().isNull());
        EXPECT_FALSE(s.btnCancel->icon().isNull());
    }
    {
        TfrmWQM142T s;
        shown(s);
        EXPECT_FALSE(s.btnCancel->icon().isNull());
        EXPECT_FALSE(s.btnRefill->icon().isNull());
        static_cast<QDialog&>(s).done(QDialog::Rejected);
    }
    {
        TfrmWQM143T s;
        shown(s);
        EXPECT_FALSE(s.btnUnlockNote->icon().isNull());
        EXPECT_FALSE(s.btnUnlockCoin->icon().isNull());
        EXPECT_FALSE(s.btnCancel->icon().isNull());
    }
    {
        TfrmWQM144T s;
        shown(s);
        EXPECT_FALSE(s.btnFinish->icon().isNull());
        EXPECT_FALSE(s.btnCancel->icon().isNull());
    }
    {
        TfrmWQM145T s;
        shown(s);
        EXPECT_FALSE(s.btnCancel->icon().isNull());
        EXPECT_TRUE(s.btnReset->isEnabled()) << "opened without xReset N";
    }
    Glob().LayoutMode.clear();
}

} // namespace
