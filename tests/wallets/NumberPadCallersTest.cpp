/*
 * Checks that a park number keyed on the wallets' number pad reaches the server request table
 * exactly as typed. The fixture replaces modal execution with a handler that the test enters
 * twice: first for the picker, whose keyboard button is clicked, and then, nested inside that
 * click, for the pad, which gets `typed` and Return. The number is then read back from SVRTrig.
 */
#include "platform/ui/ModalHost.h"
#include "sales/screens/WQM011T.h"
#include "support/TillTestEnv.h"
#include "tender/card/screens/CardScreens.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The landed callers of the tender's number pad, with the wallets' pad installed.
class NumberPadCallers : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the rest has to
        // be skipped here.
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.LayoutMode = QStringLiteral("T");
        wallets_InstallScreens();
        ui::setModalHandler([this](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto* pad = qobject_cast<TfrmCMN900*>(&d)) {
                ++padsShown;
                pad->edInput->clear();
                QTest::keyClicks(pad->edInput, typed);
                QTest::keyClick(pad->edInput, Qt::Key_Return);
            } else if (onScreen) {
                onScreen(d);
            }
            // A dialog still open is rejected, so a nested one cannot outlast the call that opened
            // it.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        tender_SetCardNumberPad(nullptr);
        TillDbTest::TearDown();
    }
    std::function<void(QDialog&)> onScreen;
    QString typed;
    int padsShown = 0;
};

TEST_F(NumberPadCallers, AParkNumberTypedOnThePadIsFetchedAsTyped)
{
    typed = QStringLiteral("0001007");
    onScreen = [](QDialog& d) {
        auto* picker = qobject_cast<TfrmWQM011T*>(&d);
        ASSERT_TRUE(picker);
        picker->btnKeyboard->click();
    };
    TfrmWQM011T picker;
    ui::execModal(picker);
    EXPECT_EQ(padsShown, 1);
    // Compared as text, since a trip through a number would turn 0001007 into 1007.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM SVRTrig WHERE TxTp = ?"), {QStringLiteral("POSIPS")}),
              QStringList{QStringLiteral("0001007")});
}

} // namespace
