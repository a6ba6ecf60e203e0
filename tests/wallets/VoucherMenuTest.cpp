/*
 * Opens the voucher register from the running till's main menu with F6 and then F1, once with
 * access 508 and once without. The onScreen hook runs while a dialog is up, so it records the
 * state of the menu and the server check at that moment; the checks after the key presses see them
 * restored once the register has closed.
 */
#include "core/MainFormTestEnv.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/vouchers/screens/WQM050T.h"

#include <QGroupBox>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The demo till as the cashier starts it, with the wallets' screens installed.
class VouchersFromMainMenu : public TillRunTest {
protected:
    void SetUp() override
    {
        TillRunTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure is
        // tested for here before going on.
        if (HasFatalFailure())
            return;
        wallets_InstallScreens();
    }
};

TEST_F(VouchersFromMainMenu, Access508OpensTheRegisterAndComesBackToTheMenu)
{
    auto form = startTill();
    ASSERT_TRUE(started);
    bool menuHidden = false;
    onScreen = [&](QDialog& d) {
        ASSERT_TRUE(qobject_cast<TfrmWQM050T*>(&d)) << d.metaObject()->className();
        menuHidden = !form->findChild<QGroupBox*>(QStringLiteral("pnlMainMenu"))->isVisibleTo(form.get());
        EXPECT_FALSE(form->serverCheckTimer()->isActive()) << "the server check stops while the register is open";
    };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(screensShown.contains(QStringLiteral("till::TfrmWQM050T"))) << screensShown.join(u',').toStdString();
    EXPECT_TRUE(menuHidden);
    EXPECT_TRUE(form->findChild<QGroupBox*>(QStringLiteral("pnlMainMenu"))->isVisibleTo(form.get()));
    EXPECT_TRUE(form->serverCheckTimer()->isActive());
}

TEST_F(VouchersFromMainMenu, WithoutAccess508NothingOpens)
{
    setGroupAccess(QStringLiteral("SUPERVISOR"), 508, QStringLiteral("N"));
    auto form = startTill();
    ASSERT_TRUE(started);
    // A dialog that reaches this hook fails the test; the refusal is looked for among the scripted
    // forms.
    onScreen = [](QDialog& d) { ADD_FAILURE() << "opened " << d.metaObject()->className(); };
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_FALSE(screensShown.contains(QStringLiteral("till::TfrmWQM050T")));
    EXPECT_TRUE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN007")))
        << ScriptedDialogs::forms().join(u',').toStdString();
}

} // namespace
