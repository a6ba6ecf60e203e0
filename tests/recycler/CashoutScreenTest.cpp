/*
 * Checks the cash-out at several levels: the split of an amount over the pieces in stock, the
 * reading of the amount field, and the screens run against a fake device. The screen tests put
 * their actions in drive or admin, which the modal handler from SetUp calls while the dialog is
 * showing. When the dialog has closed, the test compares the returned text and amount with what
 * the fake recorded. Timers are driven by hand, so a test has to fire the inventory timer itself
 * before it relies on the grid.
 */
#include "core/screens/DeviceWindows.h"
#include "platform/ui/ModalHost.h"
#include "recycler/DenominationGrid.h"
#include "recycler/RecyclerTestEnv.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM141T.h"
#include "recycler/screens/WQM145T.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// ---- the split ----

struct SplitCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    double amount;
    QList<std::pair<int, int>> payable; // fv cents, pieces
    QList<std::pair<int, int>> request; // fv cents, pieces asked
    // What the pieces cannot cover, in the unit of amount and not in cents: 5.30 against a single
    // 500 piece leaves 0.30.
    double shortage;
};

class CashoutSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CashoutSplit, TakesTheLargestPiecesFirstInWholeCents)
{
    const SplitCase& c = GetParam();
    TDenominationGrid grid;
    // The request starts at 0, so the pieces compared below come from split alone.
    for (const auto& [fv, n] : c.payable)
        grid.rows << TDenominationRow{fv, n, n, 0};
    EXPECT_DOUBLE_EQ(grid.split(c.amount), c.shortage);
    // The order is compared too, and a face value with nothing to ask for must be absent: the 5000
    // row without stock does not appear in the expected list of EnoughStock.
    QList<std::pair<int, int>> asked;
    for (const TRecyclerDenomination& d : grid.requested())
        asked << std::pair{d.fv, d.pieces};
    EXPECT_EQ(asked, c.request);
}

// For 380.00 one 200 leaves 180, one 100 leaves 80, no 50 is in stock, three 20s leave 20 and two
// 10s finish it. The cases 0.30 and 0.70 need whole cents: in doubles 0.30 - 0.20 is a little
// below 0.10, so the ten-cent piece would seem too large for the rest. Zero and negative amounts
// ask for nothing and report no shortage.
INSTANTIATE_TEST_SUITE_P(
    Table, CashoutSplit,
    ::testing::Values(
        SplitCase{"EnoughStock",
                  380.00,
                  {{20000, 1}, {10000, 5}, {5000, 0}, {2000, 3}, {1000, 10}},
                  {{20000, 1}, {10000, 1}, {2000, 3}, {1000, 2}},
                  0},
        SplitCase{"AShortage", 5.30, {{500, 1}}, {{500, 1}}, 0.30},
        SplitCase{"AllPiecesWhenTheyDoNotPassTheRest",
                  100.00,
                  {{5000, 1}, {2000, 1}, {1000, 9}},
                  {{5000, 1}, {2000, 1}, {1000, 3}},
                  0},
        SplitCase{"AFaceValueEqualToTheRestDespiteFloatingError", 0.30, {{20, 1}, {10, 1}}, {{20, 1}, {10, 1}}, 0},
        SplitCase{"SevenTenthsOfSmallCoins", 0.70, {{50, 1}, {20, 1}}, {{50, 1}, {20, 1}}, 0},
        SplitCase{"Zero", 0, {{5000, 3}}, {}, 0}, SplitCase{"Negative", -5, {{500, 3}}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CashoutAmountField, ReadsTextsAsTheFieldTakesThem)
{
    // Blanks around the number are dropped and the comma separates thousands. Unreadable, negative
    // and null texts all give 0, so a caller cannot tell them from a typed zero.
    EXPECT_DOUBLE_EQ(gci_ReadAmountField(QStringLiteral(" 5.30 ")), 5.30);
    EXPECT_DOUBLE_EQ(gci_ReadAmountField(QStringLiteral("1,250.5")), 1250.5);
    EXPECT_DOUBLE_EQ(gci_ReadAmountField(QStringLiteral("abc")), 0);
    EXPECT_DOUBLE_EQ(gci_ReadAmountField(QStringLiteral("-4")), 0);
    EXPECT_DOUBLE_EQ(gci_ReadAmountField(QString()), 0);
}

// ---- the screen against the fake device ----

class CashoutScreen : public RecyclerTest {
protected:
    void SetUp() override
    {
        RecyclerTest::SetUp();
        // A failed ASSERT in the base set-up only returns from that function; without this check
        // the screens would be installed on a half-built environment.
        if (HasFatalFailure())
            return;
        ui::TillTimer::setDrivenByHand(true);
        Glob().CashCollectActive = QStringLiteral("Y");
        // Face value in cents and pieces, 865.00 in all. Nothing is smaller than 5.00, which is
        // why 5.30 can be paid only in part.
        fake.stock = {{20000, 1}, {10000, 5}, {2000, 3}, {1000, 10}, {500, 1}};
        gci_InstallRecyclerScreens();
        // Takes the place of the modal loop: the dialog is shown, queued events run, and the
        // callback is chosen by the dialog's type. A dialog without a matching callback is just
        // shown and rejected.
        ui::setModalHandler([this](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto* f = dynamic_cast<TfrmWQM141T*>(&d); f && drive)
                drive(*f);
            else if (auto* a = dynamic_cast<TfrmWQM145T*>(&d); a && admin)
                admin(*a);
            // A dialog that the callback left open is rejected here, so the caller gets its result
            // and the test cannot hang.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture and must be gone before the fixture is. The runners
        // and CashCollectActive are shared as well and would reach the next test.
        ui::setModalHandler(nullptr);
        gci_SetScreenRunners({});
        Glob().CashCollectActive.clear();
        RecyclerTest::TearDown();
    }
    // Gives a null string for an empty log, where last() must not be called.
    QString lastDialogCode() const { return sfg_DialogLog().isEmpty() ? QString() : sfg_DialogLog().last().code; }
    std::function<void(TfrmWQM141T&)> drive;
    std::function<void(TfrmWQM145T&)> admin;
};

TEST_F(CashoutScreen, SplitsReadsAndDispensesThroughThePayoutRunner)
{
    QString dispensable, shortage;
    drive = [&](TfrmWQM141T& f) {
        f.tmInventoryOperation->fire();
        EXPECT_EQ(f.grdLines->item(0, TfrmWQM141T::colDenom)->text(), QStringLiteral("200.00"));
        EXPECT_EQ(f.grdLines->item(0, TfrmWQM141T::colRequest)->text(), QStringLiteral("1"));
        // Copied while the screen is showing, because the checks run after gci_ShowCashout has
        // returned.
        dispensable = f.lblDispensable->text();
        shortage = f.lblShortage->text();
        f.btnStart->click();
    };
    double amount = 380.00;
    EXPECT_EQ(gci_ShowCashout(amount), QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(amount, 380.00);
    EXPECT_EQ(dispensable, QStringLiteral("Cash Dispensable: R380.00"));
    EXPECT_EQ(shortage, QStringLiteral("Cash Shortage: R0.00"));
    EXPECT_EQ(fake.dispensedCents, 38000);
    const QStringList ops = fake.operations();
    ASSERT_FALSE(ops.isEmpty());
    EXPECT_EQ(ops.first(), QStringLiteral("OpenOperation"));
    EXPECT_EQ(ops.filter(QStringLiteral("CashoutOperation")).size(), 1);
    EXPECT_EQ(ops.last(), QStringLiteral("CloseOperation"));
    const QByteArray body = fake.bodies(QStringLiteral("CashoutOperation")).value(0);
    EXPECT_TRUE(body.contains("type=\"2\"")) << body.constData();
    EXPECT_TRUE(body.contains("fv=\"20000\"")) << body.constData();
    // The open flag belongs to the shared recycler state, so the end of the screen has to clear it
    // as well as send the CloseOperation.
    EXPECT_FALSE(gci().gci_DeviceOpen);
}

TEST_F(CashoutScreen, AnAmountTypedAndSentAtOnceIsTheOneDispensedAndHandedBack)
{
    drive = [&](TfrmWQM141T& f) {
        f.tmInventoryOperation->fire();
        // Typed, then F10 without leaving the field.
        f.edAmount->setFocus();
        f.edAmount->setText(QStringLiteral("5.30"));
        // The key goes to the form while the field still has the focus, so the new text must be
        // taken over on sending and not only when the field is left.
        QTest::keyClick(&f, Qt::Key_F10);
    };
    double amount = 380.00;
    EXPECT_EQ(gci_ShowCashout(amount), QStringLiteral("OK"));
    // The amount is passed by reference and comes back as what was paid: 5.30 is split into one
    // 500 piece with 0.30 short.
    EXPECT_DOUBLE_EQ(amount, 5.00) << "the dispensable part of what was typed";
    EXPECT_EQ(fake.dispensedCents, 500);
    const QByteArray body = fake.bodies(QStringLiteral("CashoutOperation")).value(0);
    EXPECT_TRUE(body.contains("fv=\"500\"")) << body.constData();
    // A 20000 piece here would mean that the split of the opening 380.00 was sent instead of the
    // typed amount.
    EXPECT_FALSE(body.contains("fv=\"20000\"")) << body.constData();
}

TEST_F(CashoutScreen, NothingIsSentForZeroAndCancelSaysSo)
{
    drive = [&](TfrmWQM141T& f) {
        f.tmInventoryOperation->fire();
        f.edAmount->setText(QStringLiteral("0.00"));
        f.btnStart->click();
        // Start with nothing to pay must leave the screen open, so that CANCEL below comes from
        // the button.
        EXPECT_TRUE(f.isVisible());
        f.btnCancel->click();
    };
    double amount = 0;
    EXPECT_EQ(gci_ShowCashout(amount), QStringLiteral("CANCEL"));
    EXPECT_TRUE(fake.operations().filter(QStringLiteral("CashoutOperation")).isEmpty());
    EXPECT_EQ(fake.dispensedCents, 0);
}

TEST_F(CashoutScreen, ADroppedReplyIsNeverDispensedTwice)
{
    // The device pays and the reply is lost, so the screen sees an error although the money is
    // out.
    fake.faults[QStringLiteral("CashoutOperation")] = {FakeRecycler::Fault::DispenseThenDrop};
    drive = [&](TfrmWQM141T& f) {
        f.tmInventoryOperation->fire();
        f.btnStart->click();
        EXPECT_EQ(lastDialogCode(), QStringLiteral("141T-002"));
        EXPECT_TRUE(f.isVisible());
        // The cashier presses Start again: the device already paid.
        f.edAmount->setText(QStringLiteral("380.00"));
        f.btnStart->click();
    };
    double amount = 380.00;
    EXPECT_EQ(gci_ShowCashout(amount), QStringLiteral("OK"));
    EXPECT_EQ(fake.dispensedCents, 38000);
    // Counting the requests as well as the cents shows that the second Start ended with OK without
    // asking the device again.
    EXPECT_EQ(fake.operations().filter(QStringLiteral("CashoutOperation")).size(), 1);
}

TEST_F(CashoutScreen, AFailedCloseKeepsTheScreenOpen)
{
    // CloseOperation goes on answering 99 until the entry is removed below, so the first Cancel
    // fails and the second succeeds.
    fake.results.insert(QStringLiteral("CloseOperation"), 99);
    int closes = 0;
    drive = [&](TfrmWQM141T& f) {
        f.tmInventoryOperation->fire();
        f.btnCancel->click();
        // Counted here and checked after the call, which also proves that drive ran.
        closes += f.isVisible() ? 1 : 0;
        EXPECT_EQ(lastDialogCode(), QStringLiteral("141T-001"));
        fake.results.remove(QStringLiteral("CloseOperation"));
        f.btnCancel->click();
        EXPECT_FALSE(f.isVisible());
    };
    double amount = 20;
    EXPECT_EQ(gci_ShowCashout(amount), QStringLiteral("CANCEL"));
    EXPECT_EQ(closes, 1);
}

TEST_F(CashoutScreen, TheAdminScreenGivesTheCallerItsPortsBack)
{
    admin = [&](TfrmWQM145T& a) {
        // Nothing has set xReset or xRestart on this screen; the restart test below sets both to Y
        // and finds its button enabled.
        EXPECT_FALSE(a.btnReset->isEnabled());
        EXPECT_FALSE(a.btnRestart->isEnabled());
        a.btnExitCover->click();
        a.btnUnlockCoin->click();
        a.btnCancel->click();
    };
    drive = [&](TfrmWQM141T& f) {
        f.tmInventoryOperation->fire();
        // This click enters the modal handler a second time, now with the admin screen, while the
        // cash-out screen is still inside drive. Start is pressed only after the inner dialog has
        // closed.
        f.btnAdmin->click();
        f.btnStart->click();
    };
    double amount = 20;
    EXPECT_EQ(gci_ShowCashout(amount), QStringLiteral("OK")) << lastDialogCode().toStdString();
    const QStringList ops = fake.operations();
    EXPECT_TRUE(ops.contains(QStringLiteral("OpenExitCoverOperation")));
    EXPECT_TRUE(ops.contains(QStringLiteral("UnLockUnitOperation")));
    EXPECT_EQ(fake.dispensedCents, 2000) << "the cash-out after the admin screen still reaches the device";
}

TEST_F(CashoutScreen, ARestartAnswerOtherThan0ShowsNoMessageAndASuccessSaysRestartPOS)
{
    const auto restart = [&] {
        TfrmWQM145T admin;
        admin.xReset = QStringLiteral("Y");
        admin.xRestart = QStringLiteral("Y");
        admin.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(admin.btnRestart->isEnabled());
        admin.btnRestart->click();
        admin.btnCancel->click();
    };
    const auto restartMessages = [] {
        int n = 0;
        // Searches the whole log, since other dialogs may have followed the message.
        for (const ShownDialog& d : sfg_DialogLog())
            n += d.message.contains(QStringLiteral("Restart succeeded.")) ? 1 : 0;
        return n;
    };
    // The admin screen is shown directly here and not from the cash-out screen, so the test opens
    // the session itself.
    ASSERT_TRUE(openSession());
    fake.results.insert(QStringLiteral("PowerControlOperation"), 5);
    restart();
    EXPECT_EQ(restartMessages(), 0);
    fake.results.remove(QStringLiteral("PowerControlOperation"));
    ASSERT_TRUE(GetBrueBoxPortType());
    restart();
    EXPECT_EQ(restartMessages(), 1);
    // Both runs reached the device, so the missing message in the first is due to the answer 5 and
    // not to a request that was never sent.
    EXPECT_EQ(fake.operations().filter(QStringLiteral("PowerControlOperation")).size(), 2);
}

TEST_F(CashoutScreen, InKeyboardLayoutTheButtonsCarryTheirKeys)
{
    // Set before the screen is opened, and cleared again at the end of the test because it is a
    // shared setting.
    Glob().LayoutMode = QStringLiteral("K");
    drive = [&](TfrmWQM141T& f) {
        EXPECT_FALSE(f.btnStart->icon().isNull());
        EXPECT_FALSE(f.btnCancel->icon().isNull());
    };
    double amount = 0;
    gci_ShowCashout(amount);
    Glob().LayoutMode.clear();
}

} // namespace
