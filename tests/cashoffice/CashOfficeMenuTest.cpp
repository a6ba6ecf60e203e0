/*
 * Drives the till's main form with real key presses and checks which screen classes come up, with
 * and without a cash recycler. The fixture grants the access numbers and rejects each shown
 * dialog, so a key press returns to the test instead of waiting for a user. Tests read the class
 * names gathered in screensShown. The last test goes further and replaces the dialog handler,
 * working the collection screen against a fake HTTPS device and then reading the stored amount
 * back. Access rights and recycler state are set before the keys are pressed, since the outcome
 * depends on them.
 */
#include "cashoffice/screens/CashOfficeScreens.h"
#include "core/CashOfficeMenuScreens.h"
#include "core/MainFormTestEnv.h"
#include "core/TillSessionScreens.h"
#include "recycler/CashRecycler.h"
#include "support/ScriptedRecycler.h"
#include "recycler/operations/GloryRecycler.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM140T.h"
#include "support/FakeRecycler.h"

#include <QPushButton>

#include <QDialog>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {
// The till program on the demo database with the cash office's screens installed: the
// "Till Functions & Cashup" panel (F7) and its entries.
class CashOfficeMenu : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before the database is used.
        if (HasFatalFailure())
            return;
        sco_InstallTillSessionScreens();
        onScreen = [](QDialog& d) { d.reject(); };
        for (int accessNo : {511, 512, 513, 517})
            setGroupAccess(QStringLiteral("SUPERVISOR"), accessNo, QStringLiteral("Y"));
    }
    void TearDown() override
    {
        // The runners and the recycler pointer outlive a test, and the recycler is a local of the
        // test body that is already destroyed here, so they are cleared before the base teardown.
        sfg_SetTillSessionRunners({});
        sfg_SetCashOfficeMenuRunners({});
        gci_SetRecycler(nullptr);
        TillRunTest::TearDown();
    }
    // Opens the panel, presses one entry and leaves with Escape, so calls can follow each other on
    // the same form. The result is the comma-joined class names, empty when no screen was shown.
    QString opened(TfrmWQM000& form, Qt::Key key)
    {
        screensShown.clear();
        QTest::keyClick(&form, Qt::Key_F7);
        QTest::keyClick(&form, key);
        QTest::keyClick(&form, Qt::Key_Escape);
        return screensShown.join(QLatin1Char(','));
    }
};
} // namespace

TEST_F(CashOfficeMenu, EachEntryOpensItsScreen)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    EXPECT_EQ(opened(*form, Qt::Key_F1), QStringLiteral("till::TfrmWQM101T"));
    EXPECT_EQ(opened(*form, Qt::Key_F2), QStringLiteral("till::TfrmWQM120T"));
    EXPECT_EQ(opened(*form, Qt::Key_F3), QStringLiteral("till::TfrmWQM130T"));
    EXPECT_EQ(opened(*form, Qt::Key_F5), QStringLiteral("till::TfrmWQM110T"));
}

TEST_F(CashOfficeMenu, WithTheRecyclerPickupsCollectAtTheDeviceAndManagementPickupsListThePickups)
{
    ScriptedRecycler recycler;
    Glob().CashCollectActive = QStringLiteral("Y");
    auto form = startTill();
    ASSERT_TRUE(started);
    // Set on both sides of startTill(), so the value holds when the keys are pressed whatever the
    // start does to it.
    Glob().CashCollectActive = QStringLiteral("Y");
    EXPECT_EQ(opened(*form, Qt::Key_F1), QString());
    EXPECT_TRUE(recycler.calls.contains(QStringLiteral("collectionScreen")));
    EXPECT_EQ(opened(*form, Qt::Key_F5), QStringLiteral("till::TfrmWQM101T"));
}

TEST_F(CashOfficeMenu, AccountPaymentsOpensThePaymentListForAUserWith506)
{
    setGroupAccess(QStringLiteral("SUPERVISOR"), 506, QStringLiteral("Y"));
    auto form = startTill();
    ASSERT_TRUE(started);
    screensShown.clear();
    QTest::keyClick(form.get(), Qt::Key_F5);
    EXPECT_EQ(screensShown.join(QLatin1Char(',')), QStringLiteral("till::TfrmWQM060T"));
}

TEST_F(CashOfficeMenu, AccountPaymentsIsRefusedWithout506)
{
    setGroupAccess(QStringLiteral("SUPERVISOR"), 506, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    screensShown.clear();
    QTest::keyClick(form.get(), Qt::Key_F5);
    EXPECT_TRUE(screensShown.isEmpty());
}

TEST_F(CashOfficeMenu, WithTheRecyclerThePickupEntryCollectsAtTheFakeDeviceAndRecordsIt)
{
    gci() = TRecyclerState{};
    TGloryRecycler client;
    client.wait = [](int) {};
    gci_SetRecycler(&client);
    FakeRecycler fake;
    // Five of 20000 and four of 50, in hundredths: 1000.00 in notes and 2.00 in coin.
    fake.cassette = {{20000, 5}, {50, 4}};
    auto form = startTill();
    ASSERT_TRUE(started);
    SysGlobals& g = Glob();
    g.CashRecyclerAuthorityFile = TestAuthority::get().caFile;
    g.CashRecyclerUser = QStringLiteral("till");
    g.CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
    fake.schemaNamespace = g.CashRecyclerSchemaNamespace;
    ASSERT_TRUE(fake.listenHttps()) << TestAuthority::get().error.toStdString();
    // The address is read only after the fake is listening.
    g.CashRecyclerServiceAddress = fake.address();
    g.CashCollectActive = QStringLiteral("Y");
    gci_InstallRecyclerScreens();
    // Timers fire only through fire() below, which keeps the order of inventory, payable pass and
    // clicks fixed.
    ui::TillTimer::setDrivenByHand(true);
    onScreen = [](QDialog& d) {
        auto* c = dynamic_cast<TfrmWQM140T*>(&d);
        ASSERT_TRUE(c) << d.metaObject()->className();
        c->tmInventoryOperation->fire();
        c->tmPayablePass->fire();
        c->btnSelectNotes->click();
        c->btnStart->click();
    };
    EXPECT_EQ(opened(*form, Qt::Key_F1), QStringLiteral("till::TfrmWQM140T"));
    // Only notes were selected, so 5 x 200.00 = 1000.00 is recorded and the 2.00 in coin stays
    // out.
    EXPECT_EQ(column(QStringLiteral("SELECT N200 FROM POSTillCICollect")).value(0).toDouble(), 1000.0);
    EXPECT_EQ(fake.operations().filter(QStringLiteral("CollectOperation")).size(), 1);
    gci_SetScreenRunners({});
    g.CashCollectActive.clear();
}
