#include "cashoffice/screens/CashOfficeScreens.h"
#include "core/CashOfficeMenuScreens.h"
#include "core/MainFormTestEnv.h"
#include "core/TillSessionScreens.h"
#include "recycler/CashRecycler.h"
#include "support/ScriptedRecycler.h"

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
        if (HasFatalFailure())
            return;
        sco_InstallTillSessionScreens();
        onScreen = [](QDialog& d) { d.reject(); };
        for (int accessNo : {511, 512, 513, 517})
            setGroupAccess(QStringLiteral("SUPERVISOR"), accessNo, QStringLiteral("Y"));
    }
    void TearDown() override
    {
        sfg_SetTillSessionRunners({});
        sfg_SetCashOfficeMenuRunners({});
        gci_SetRecycler(nullptr);
        TillRunTest::TearDown();
    }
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
