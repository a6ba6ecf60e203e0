/*
 * Drives whole cash sales through the real screens, from F1 on the main menu to the stored
 * document, in the keyboard and the touch layout. The calls nest: the menu's pressKey opens the
 * sales screen, whose handler sends the key that opens the tender or the delivery dialog, and
 * onScreen is entered again for that inner screen before the outer key click returns. The handler
 * tells the screens apart by dynamic_cast and leaves what it sees in locals, which are checked
 * after the menu call has come back. Each handler run must therefore close its own screen.
 */
#include "sales/CounterTestEnv.h"

#include "core/SalesScreenRunner.h"
#include "core/SysFuncGen.h"
#include "core/screens/WQM810T.h"
#include "documents/CurrentDocument.h"
#include "sales/screens/WQM002T.h"
#include "sales/screens/WQM002TC.h"
#include "tender/screens/WQM003T.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The main road on the counter, in either layout: Cash Sale from the main menu, a scanned code,
// F5 and a quantity, F10, cash typed in the tender and its F10, and the next customer.
class FinishOnTheScreen : public CounterTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        // The test parameter picks the layout, and it is set before the till is started.
        setUpCounter(QString::fromLatin1(GetParam()));
        item("MILK", "Fresh Milk 1L", 10.00, 8.00);
    }
};

TEST_P(FinishOnTheScreen, ACashSaleIsStoredAndTheScreenWaitsForTheNextCustomer)
{
    auto menu = startTill();
    // A failed start ends the test here, before any screen handler is set.
    ASSERT_TRUE(started);
    QString tempBefore, tempAfter, totalCaption;
    int storedDuringTender = -1, tenderShown = 0, gridRowsAfter = -1;
    QString tenderReturnBeforeAccept;
    bool visibleAfter = false, finishEnabledDuringTender = true;
    onScreen = [&](QDialog& d) {
        // A supervisor prompt may come up in between; once answered it is not taken for one of the
        // sale's own screens.
        if (answerSupervisor(d))
            return;
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            ++tenderShown;
            TfrmWQM002T* sales = sfg_SalesScreen();
            // A second F10 on the sales screen while completion runs starts nothing.
            finishEnabledDuringTender = sales->button(QStringLiteral("btnFinishPrint"))->isEnabled();
            QTest::keyClick(sales, Qt::Key_F10);
            storedDuringTender = rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader"));
            // The F10 above was aimed at the sales screen, so the tender is made the active window
            // again before cash is typed.
            QApplication::setActiveWindow(tender);
            QLineEdit* cash = tender->field(TenderField::Cash);
            cash->setFocus();
            QTest::keyClick(cash, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cash, QStringLiteral("50"));
            QTest::keyClick(cash, Qt::Key_Return);
            // Still START here: leaving the cash field with Return enters the amount but does not
            // accept the tender.
            tenderReturnBeforeAccept = tender->xReturn;
            child<QAbstractButton>(*tender, "btnAccept")->click();
            // After ACCEPT the tender may stay up until its timer runs out. Firing the timer by
            // hand closes it without the wait.
            if (tender->isVisible() && tender->closeTimer()->isActive())
                tender->closeTimer()->fire();
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        auto* quantity = child<QLineEdit>(*sales, "edQuantity");
        tempBefore = CurrentDocument().Header.TempDocNo;
        // F5 and a quantity, then the scanned code it applies to.
        QTest::keyClick(code, Qt::Key_F5);
        // The quantity comes before the code, because the scan that follows takes it: one line of
        // 3 is stored, not three lines.
        typeInto(quantity, QStringLiteral("3"));
        typeInto(code, QStringLiteral("MILK"));
        QApplication::setActiveWindow(sales);
        QTest::keyClick(code, Qt::Key_F10);
        // The F10 click returns when the whole completion is over, so these values describe the
        // next customer's sale, with a new working number and an empty grid.
        visibleAfter = sales->isVisible();
        tempAfter = CurrentDocument().Header.TempDocNo;
        gridRowsAfter = sales->grid()->model()->rowCount();
        totalCaption = child<QLabel>(*sales, "lblTotalText")->text();
        // The next customer's sale is empty: Esc closes the screen.
        QApplication::setActiveWindow(sales);
        QTest::keyClick(child<QLineEdit>(*sales, "edStockCode"), Qt::Key_Escape);
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    EXPECT_EQ(tenderShown, 1);
    EXPECT_EQ(tenderReturnBeforeAccept, QStringLiteral("START"));

    EXPECT_EQ(storedDuringTender, 0);
    EXPECT_FALSE(finishEnabledDuringTender);
    ASSERT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSCSH'")), 1)
        << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM DOCDetails")), QStringList{QStringLiteral("MILK")});
    EXPECT_EQ(column(QStringLiteral("SELECT Quantity FROM DOCDetails")).value(0).toDouble(), 3);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSCSH'")), 1);
    EXPECT_TRUE(visibleAfter) << "a cash sale keeps the screen for the next customer";
    EXPECT_NE(tempAfter, tempBefore);
    EXPECT_FALSE(tempAfter.isEmpty());
    EXPECT_EQ(gridRowsAfter, 0);
    EXPECT_EQ(totalCaption, QStringLiteral("Change:"));
}

TEST_P(FinishOnTheScreen, CtrlLAddsTheDeliveryChargeFromItsDialogAndCompletesTheSale)
{
    // Gives the cashier's group the right to add a charge, so Ctrl+L opens its dialog.
    setGroupAccess(QStringLiteral("CASHIER"), 82, QStringLiteral("Y"));
    auto menu = startTill();
    ASSERT_TRUE(started);
    int deliveryDialogs = 0, tenders = 0, deliveryDialogsAfter = -1;
    QString proposed;
    onScreen = [&](QDialog& d) {
        if (auto* delivery = dynamic_cast<TfrmWQM002TC*>(&d)) {
            ++deliveryDialogs;
            QApplication::setActiveWindow(delivery);
            proposed = delivery->edDeliveryCharge->text();
            delivery->edDeliveryCharge->setFocus();
            // Selects the proposed 100.00 so that 55 replaces it. The two figures differ, so the
            // stored price shows which one was used.
            QTest::keyClick(delivery->edDeliveryCharge, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(delivery->edDeliveryCharge, QStringLiteral("55"));
            delivery->btnApply->click();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            ++tenders;
            QApplication::setActiveWindow(tender);
            QLineEdit* cash = tender->field(TenderField::Cash);
            cash->setFocus();
            QTest::keyClick(cash, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cash, QStringLiteral("100"));
            QTest::keyClick(cash, Qt::Key_Return);
            child<QAbstractButton>(*tender, "btnAccept")->click();
            if (tender->isVisible() && tender->closeTimer()->isActive())
                tender->closeTimer()->fire();
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        typeInto(code, QStringLiteral("MILK"));
        // No F10 follows: applying the charge goes on to the tender by itself, and this key click
        // returns with the sale complete.
        QTest::keyClick(code, Qt::Key_L, Qt::ControlModifier);
        // The next customer's sale: nothing to charge for.
        QApplication::setActiveWindow(sales);
        // Pressed again on the empty sale. The counter copied below must still be 1, so no dialog
        // was opened for a sale without lines.
        QTest::keyClick(child<QLineEdit>(*sales, "edStockCode"), Qt::Key_L, Qt::ControlModifier);
        deliveryDialogsAfter = deliveryDialogs;
        // Escape is sent up to three times and stops as soon as the screen is gone, which lets the
        // menu call return.
        for (int i = 0; i < 3 && sales->isVisible(); ++i)
            QTest::keyClick(sales, Qt::Key_Escape);
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    EXPECT_EQ(deliveryDialogs, 1);
    EXPECT_EQ(deliveryDialogsAfter, 1);
    EXPECT_EQ(proposed, QStringLiteral("100.00")) << "the delivery item's standard price incl";
    EXPECT_EQ(tenders, 1);
    ASSERT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSCSH'")), 1)
        << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM DOCDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("MILK"), QStringLiteral("DELIVERY")}));
    EXPECT_EQ(
        column(QStringLiteral("SELECT PriceIncl FROM DOCDetails WHERE StockCode = 'DELIVERY'")).value(0).toDouble(),
        55);
}

// The lambda turns the layout letters into readable test names.
INSTANTIATE_TEST_SUITE_P(Layouts, FinishOnTheScreen, ::testing::Values("K", "T"),
                         [](const auto& info) { return std::string(info.param) == "K" ? "Keyboard" : "Touch"; });

} // namespace
