#pragma once
#include "core/MainFormTestEnv.h"

#include "core/SalesScreenRunner.h"
#include "core/SysFuncGen.h"
#include "core/screens/WQM810T.h"
#include "sales/screens/WQM002T.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace till::test {

// The till on the counter in the layout a test names: the demo cashier logged in, the real
// sales screens installed, and the stock items the test adds.
class CounterTest : public TillRunTest {
protected:
    void setUpCounter(const QString& layoutMode)
    {
        layout = layoutMode;
        writeConfig();
        user = QStringLiteral("CASHIER1");
        password = QStringLiteral("1234");
        sfg_InstallSalesScreens();
    }
    void TearDown() override
    {
        sst_ReleaseSalesScreen();
        sst_SetSalesScreenRunner({});
        TillRunTest::TearDown();
    }
    // A stock item on price list 01, 15% VAT inclusive.
    void item(const char* code, const char* description, double excl, double cost)
    {
        exec(QStringLiteral(
                 "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Units, Singles, VATCode, Status, "
                 "Description1, CostDecimal, SellDecimal, QtyDecimal, AvgCostExcl, AvgCostIncl, SellBelowCost) "
                 "VALUES ('01', '001', ?, '', 'S', 1, 1, 'S', 'A', ?, 2, 2, 0, ?, ?, 'N')"),
             {QString::fromLatin1(code), QString::fromLatin1(description), cost, cost * 1.15});
        exec(QStringLiteral(
                 "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Description, FromDate, ToDate, "
                 "Excl, Incl) VALUES ('01', '001', ?, '', '01', 'test', '2024/01/01', '', ?, ?)"),
             {QString::fromLatin1(code), excl, sfg_RoundValue(2, excl * 1.15)});
    }
    template <class T>
    static T* child(QWidget& form, const char* name)
    {
        T* w = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The demo's supervisor answers a supervisor check; false when `d` is another form.
    static bool answerSupervisor(QDialog& d)
    {
        auto* check = dynamic_cast<TfrmWQM810T*>(&d);
        if (!check)
            return false;
        check->edSuperCode->setText(QStringLiteral("SUPER1"));
        check->edSuperPswd->setText(QStringLiteral("4321"));
        QTest::keyClick(check->edSuperPswd, Qt::Key_Return);
        return true;
    }
};

} // namespace till::test
