#include "sales/CounterTestEnv.h"

#include "core/SalesScreenRunner.h"
#include "documents/CurrentDocument.h"
#include "sales/screens/WQM002T.h"
#include "sales/screens/WQM011T.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The demo till from the main menu: a cash sale parked with Alt+1 and recalled with Alt+2 on
// the same till, through the real sales screen and the park picker.
class ParkOnTheScreen : public CounterTest {
protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        setUpCounter(QStringLiteral("K"));
        // The demo lets its cashiers park (TIL 531).
        item("MILK", "Fresh Milk 1L", 10.00, 8.00);
    }
};

TEST_F(ParkOnTheScreen, ASaleParkedFromTheSalesScreenIsRecalledOnTheSameTill)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    int parkedLinesOnScreen = -1, recalledRows = -1, listed = -1;
    QString parkNo, recalledFrom;
    onScreen = [&](QDialog& d) {
        if (auto* picker = dynamic_cast<TfrmWQM011T*>(&d)) {
            listed = picker->grdParks->rowCount();
            picker->grdParks->setCurrentCell(0, 0);
            QTest::keyClick(picker->grdParks, Qt::Key_Return);
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = sales->findChild<QLineEdit*>(QStringLiteral("edStockCode"));
        ASSERT_NE(code, nullptr);
        QTest::keyClick(code, Qt::Key_F5);
        typeInto(sales->findChild<QLineEdit*>(QStringLiteral("edQuantity")), QStringLiteral("2"));
        typeInto(code, QStringLiteral("MILK"));
        // Alt+1 "Park this Sale", answered yes.
        dialogs.answerNext(true);
        QApplication::setActiveWindow(sales);
        QTest::keyClick(code, Qt::Key_1, Qt::AltModifier);
        parkedLinesOnScreen = sales->grid()->model()->rowCount();
        parkNo = column(QStringLiteral("SELECT DocNo FROM POSParkHeader")).value(0);
        // Alt+2 "Import a Parked Sale" into the next customer's sale.
        QApplication::setActiveWindow(sales);
        QTest::keyClick(sales->findChild<QLineEdit*>(QStringLiteral("edStockCode")), Qt::Key_2, Qt::AltModifier);
        recalledRows = sales->grid()->model()->rowCount();
        recalledFrom = column(QStringLiteral("SELECT ImportDocNo FROM TempDetails")).value(0);
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    ASSERT_FALSE(parkNo.isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(parkedLinesOnScreen, 0);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(recalledRows, 1) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    // Claimed by the open sale that holds its lines, not yet taken.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || '/' || ClaimTill FROM POSParkHeader")),
              QStringList{QStringLiteral("A/") + Glob().SessionTillNo});
    EXPECT_EQ(recalledFrom, parkNo);
    // No slip printer on this till: the park stands and the cashier is warned.
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN005"))
                    ->message.contains(QStringLiteral("Error printing parked sale \"") + parkNo));
}

// A cashier without the right to park: Alt+1 and Alt+2 each say the function is refused and
// which right it wants; nothing is parked and the sale stays.
TEST_F(ParkOnTheScreen, WithoutTheRightEachParkKeySaysItIsRefusedAndWhy)
{
    exec(QStringLiteral(
        "UPDATE SYSGrpAccess SET Options = 'N' WHERE UserGroup = 'CASHIER' AND ModCode = 'TIL' AND AccessNo = 531"));
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList saidAfter;
    int rows = -1;
    onScreen = [&](QDialog& d) {
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        auto* code = sales->findChild<QLineEdit*>(QStringLiteral("edStockCode"));
        ASSERT_NE(code, nullptr);
        typeInto(code, QStringLiteral("MILK"));
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_2}) {
            const qsizetype before = sfg_DialogLog().size();
            QApplication::setActiveWindow(sales);
            QTest::keyClick(sales->findChild<QLineEdit*>(QStringLiteral("edStockCode")), key, Qt::AltModifier);
            QString said;
            for (qsizetype i = before; i < sfg_DialogLog().size(); ++i)
                said += sfg_DialogLog().at(i).form + QLatin1Char(' ') + sfg_DialogLog().at(i).code + QLatin1Char(' ') +
                        sfg_DialogLog().at(i).logMessage;
            saidAfter << said;
        }
        rows = sales->grid()->model()->rowCount();
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    ASSERT_EQ(saidAfter.size(), 2);
    for (const QString& said : saidAfter) {
        EXPECT_TRUE(said.contains(QStringLiteral("TfrmCMN007 TIL [531]"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("[TIL] 531"))) << said.toStdString();
    }
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(column(QStringLiteral("SELECT DocNo FROM POSParkHeader")).isEmpty());
}

// The sales screen's keys answer after a recall as after a scan: Esc goes to the grid, then
// aborts the recalled sale and closes the screen.
TEST_F(ParkOnTheScreen, EscClosesTheSalesScreenAfterARecall)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    bool recalled = false, closedByEsc = false;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* picker = dynamic_cast<TfrmWQM011T*>(&d)) {
            picker->grdParks->setCurrentCell(0, 0);
            QTest::keyClick(picker->grdParks, Qt::Key_Return);
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = sales->findChild<QLineEdit*>(QStringLiteral("edStockCode"));
        typeInto(code, QStringLiteral("MILK"));
        dialogs.answerNext(true);
        QTest::keyClick(code, Qt::Key_1, Qt::AltModifier);
        QApplication::setActiveWindow(sales);
        QTest::keyClick(sales->focusWidget() ? sales->focusWidget() : code, Qt::Key_2, Qt::AltModifier);
        recalled = sales->grid()->model()->rowCount() == 1;
        QApplication::setActiveWindow(sales);
        // As after a scan: the first Esc takes the keyboard layout's focus to the grid, the
        // next one aborts the sale.
        QTest::keyClick(sales->focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(sales->focusWidget(), sales->grid()) << "the first Esc after the recall answered";
        dialogs.answerNext(true);
        QTest::keyClick(sales->focusWidget() ? sales->focusWidget() : static_cast<QWidget*>(sales), Qt::Key_Escape);
        closedByEsc = !sales->isVisible();
        if (sales->isVisible())
            ADD_FAILURE() << "focus on "
                          << (sales->focusWidget() ? sales->focusWidget()->objectName().toStdString()
                                                   : std::string("nothing"))
                          << "; dialogs " << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(recalled) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(closedByEsc);
}

// Every function key of the sales screen whose function is shut says why when pressed, on an
// empty sale and with a line, before and after another screen was shown over the sale.
TEST_F(ParkOnTheScreen, EveryShutFunctionKeySaysWhy)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    const std::pair<SaleFn, QKeyCombination> keys[] = {
        {SaleFn::FinishPrint, QKeyCombination(Qt::Key_F10)},
        {SaleFn::FinishNoSlip, QKeyCombination(Qt::Key_F11)},
        {SaleFn::InfinityCard, QKeyCombination(Qt::Key_F6)},
        {SaleFn::ChangeLine, QKeyCombination(Qt::Key_F3)},
        {SaleFn::ReturnsEmpties, QKeyCombination(Qt::ControlModifier, Qt::Key_B)},
        {SaleFn::ItemSearch, QKeyCombination(Qt::ControlModifier, Qt::Key_S)},
        {SaleFn::DocumentDiscount, QKeyCombination(Qt::ControlModifier, Qt::Key_J)},
        {SaleFn::ReprintLastSale, QKeyCombination(Qt::ControlModifier, Qt::Key_P)},
        {SaleFn::ParkSales, QKeyCombination(Qt::AltModifier, Qt::Key_1)},
    };
    QStringList silent;
    int shut = 0;
    onScreen = [&](QDialog& d) {
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        if (!sales)
            return;
        auto* code = sales->findChild<QLineEdit*>(QStringLiteral("edStockCode"));
        const auto walk = [&](const char* when) {
            for (const auto& [fn, key] : keys) {
                if (sales->entry().isEnabled(fn))
                    continue;
                ++shut;
                const qsizetype before = sfg_DialogLog().size();
                QApplication::setActiveWindow(sales);
                QTest::keyClick(code, key.key(), key.keyboardModifiers());
                if (sfg_DialogLog().size() == before)
                    silent << QStringLiteral("%1: %2").arg(QString::fromLatin1(when), QKeySequence(key).toString());
            }
        };
        walk("empty");
        QDialog other(sales);
        other.show();
        QCoreApplication::processEvents();
        other.close();
        walk("empty, after another screen");
        typeInto(code, QStringLiteral("MILK"));
        walk("one line");
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    EXPECT_GT(shut, 2);
    EXPECT_TRUE(silent.isEmpty()) << silent.join(QStringLiteral(", ")).toStdString();
}

// Every other key shut for want of a right says so and which right, before and after another
// screen was shown over the sale; nothing of the sale changes.
struct ShutKey {
    const char* name;
    int access;
    QKeyCombination key;
};

class ShutForARight : public ParkOnTheScreen, public ::testing::WithParamInterface<ShutKey> {};

TEST_P(ShutForARight, ItsKeySaysItIsRefusedAndWhy)
{
    const ShutKey c = GetParam();
    exec(QStringLiteral("UPDATE SYSGrpAccess SET Options = 'N' WHERE ModCode = 'TIL' AND AccessNo = %1").arg(c.access));
    auto menu = startTill();
    ASSERT_TRUE(started);
    // A last sale to copy, so that only the right shuts the copy.
    Glob().LastDocTxTp = QStringLiteral("POSCSH");
    Glob().LastDocNo = QStringLiteral("0100042");
    QStringList saidAfter;
    int rows = -1;
    onScreen = [&](QDialog& d) {
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        if (!sales)
            return;
        typeInto(sales->findChild<QLineEdit*>(QStringLiteral("edStockCode")), QStringLiteral("MILK"));
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                QDialog other(sales);
                other.show();
                QCoreApplication::processEvents();
                other.close();
            }
            const qsizetype before = sfg_DialogLog().size();
            QApplication::setActiveWindow(sales);
            QTest::keyClick(sales->findChild<QLineEdit*>(QStringLiteral("edStockCode")), c.key.key(),
                            c.key.keyboardModifiers());
            QString said;
            for (qsizetype i = before; i < sfg_DialogLog().size(); ++i)
                said += sfg_DialogLog().at(i).form + QLatin1Char(' ') + sfg_DialogLog().at(i).code + QLatin1Char(' ') +
                        sfg_DialogLog().at(i).logMessage;
            saidAfter << said;
        }
        rows = sales->grid()->model()->rowCount();
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    ASSERT_EQ(saidAfter.size(), 2);
    for (const QString& said : saidAfter) {
        EXPECT_TRUE(said.contains(QStringLiteral("TfrmCMN007 TIL [%1]").arg(c.access)))
            << c.name << ": " << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("[TIL] %1").arg(c.access))) << c.name << ": " << said.toStdString();
    }
    EXPECT_EQ(rows, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShutForARight,
    ::testing::Values(ShutKey{"ChangeLine", 55, QKeyCombination(Qt::Key_F3)},
                      ShutKey{"DocumentDiscount", 64, QKeyCombination(Qt::ControlModifier, Qt::Key_J)},
                      ShutKey{"Surcharge", 81, QKeyCombination(Qt::ControlModifier, Qt::Key_K)},
                      ShutKey{"DeliveryCharge", 82, QKeyCombination(Qt::ControlModifier, Qt::Key_L)},
                      ShutKey{"ReprintLastSale", 530, QKeyCombination(Qt::ControlModifier, Qt::Key_P)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
