/*
 * Runs the real tender form with a scripted cash recycler, from opening the session to paying
 * change and closing it. The form is shown without a blocking modal loop, and each test fires the
 * form's timers by hand in the order they would expire. Between two ticks the test swaps the
 * device's reply, then checks the labels, the fields and the calls the device received.
 */
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "support/ScriptedRecycler.h"
#include "tender/TenderTestEnv.h"
#include "tender/screens/WQM003T.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The tender screen of a 96.40 sale with the scripted recycler.
class RecyclerScreen : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        Glob().CashCollectActive = QStringLiteral("Y");
        Glob().CashRecyclerServiceAddress = QStringLiteral("http://127.0.0.1:9/brue");
        // Each entry is a value in cents, a number of pieces and a level status, so {2000, 1, 2}
        // is one R20 with status 2.
        device.inventoryReply = ScriptedRecycler::replyText(
            {{1, {{2000, 1, 2}, {500, 3, 0}, {200, 2, 4}, {100, 2, 3}, {50, 2, 1}, {10, 3, 2}}}});
        device.deviceState = QStringLiteral("Counting");
        openSale(QStringLiteral("POSCSH"), 96.40);
    }
    void TearDown() override
    {
        // The handler set by run() refers to locals of that function, so it must not remain
        // installed for a later dialog.
        ui::setModalHandler(nullptr);
        TenderDbTest::TearDown();
    }
    // Replaces the modal loop with a handler that shows the form, lets pending events run and then
    // hands it to the test. The result and the visibility are read after the handler returns.
    QString run(const std::function<void(TfrmWQM003T&)>& drive)
    {
        TfrmWQM003T form;
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            auto& f = static_cast<TfrmWQM003T&>(d);
            // The recycler exists only once the form has been shown, so the pause is replaced
            // here; otherwise the test would really wait.
            f.tender().recycler->pause = [](int) {};
            drive(f);
            return d.result();
        });
        ui::execModal(form);
        closed = !form.isVisible();
        return form.xReturn;
    }
    static QString label(TfrmWQM003T& f, const QString& name)
    {
        auto* l = f.findChild<QLabel*>(name);
        // A missing label gives a readable mismatch in place of a null pointer access.
        return l ? l->text() : QStringLiteral("<none>");
    }

    ScriptedRecycler device;
    bool closed = false;
};

TEST_F(RecyclerScreen, TakesCashPaysChangeAndClosesTheSession)
{
    const QString result = run([&](TfrmWQM003T& f) {
        ASSERT_TRUE(f.inventoryTimer()->isActive());
        EXPECT_EQ(f.inventoryTimer()->interval(), 100);
        f.inventoryTimer()->fire();
        EXPECT_FALSE(f.inventoryTimer()->isActive());
        EXPECT_EQ(label(f, QStringLiteral("lblLevelR20")), QStringLiteral("1"));
        EXPECT_EQ(label(f, QStringLiteral("lblLevel10c")), QStringLiteral("3"));
        EXPECT_EQ(label(f, QStringLiteral("lblCashDevice")), QStringLiteral("CASH DEVICE READY"));
        EXPECT_TRUE(f.findChild<QGroupBox*>(QStringLiteral("pnlDenominations"))->isVisible());
        auto* acceptCash = f.findChild<QPushButton*>(QStringLiteral("btnAcceptCash"));
        ASSERT_TRUE(acceptCash->isVisible() && acceptCash->isEnabled());
        acceptCash->click();
        ASSERT_TRUE(f.statusTimer()->isActive());
        EXPECT_EQ(f.statusTimer()->interval(), 500);

        device.statusReply = ScriptedRecycler::statusReplyText({{5000, 1, 0}, {2000, 1, 0}});
        f.statusTimer()->fire();
        EXPECT_EQ(f.field(TenderField::Cash)->text(), QStringLiteral("70.00"));
        EXPECT_EQ(label(f, QStringLiteral("lblCashDevice")), QStringLiteral("COUNTING"));
        ASSERT_TRUE(f.statusTimer()->isActive());

        // The reply holds running totals, not additions: 50 + 2 x 20 + 10 = 100, replacing the
        // earlier 70.
        device.statusReply = ScriptedRecycler::statusReplyText({{5000, 1, 0}, {2000, 2, 0}, {1000, 1, 0}});
        f.statusTimer()->fire();
        EXPECT_EQ(f.field(TenderField::Cash)->text(), QStringLiteral("100.00"));
        // The previous tick only displayed the full amount. This one finds the total reached,
        // accepts and pays.
        f.statusTimer()->fire();
        EXPECT_FALSE(f.statusTimer()->isActive());
        ASSERT_TRUE(f.closeTimer()->isActive());
        f.closeTimer()->fire();
    });
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_TRUE(closed);
    // 96.40 - 100 = -3.60; change is sent to the device as a negative amount.
    EXPECT_EQ(device.calls.filter(QStringLiteral("change(")), QStringList{QStringLiteral("change(-3.6)")});
    // The session is closed before the ports are released.
    EXPECT_EQ(device.calls.mid(device.calls.size() - 2),
              (QStringList{QStringLiteral("closeSession"), QStringLiteral("releasePorts")}));
    EXPECT_FALSE(gci().gci_DeviceOpen);
}

TEST_F(RecyclerScreen, EnteringTheChequeFieldEndsTheIntake)
{
    run([&](TfrmWQM003T& f) {
        f.inventoryTimer()->fire();
        f.findChild<QPushButton*>(QStringLiteral("btnAcceptCash"))->click();
        device.statusReply = ScriptedRecycler::statusReplyText({{2000, 1, 0}});
        f.statusTimer()->fire();
        // The focus event is sent directly, because real focus depends on the window being active.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(f.field(TenderField::Cheques), &in);
        EXPECT_EQ(device.calls.last(), QStringLiteral("endCashin"));
        EXPECT_FALSE(f.statusTimer()->isActive());
        EXPECT_EQ(f.field(TenderField::Cash)->text(), QStringLiteral("20.00"));
        f.reject();
    });
    EXPECT_TRUE(closed);
    // The intake had already ended with R20 kept, so leaving the form must not cancel a cash-in.
    EXPECT_FALSE(device.calls.contains(QStringLiteral("cashinCancel")));
}

} // namespace
