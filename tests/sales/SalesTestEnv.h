#pragma once
#include "stock/StockTestEnv.h"

#include "core/PoleDisplay.h"
#include "core/screens/WQM810T.h"
#include "documents/SysTempFiles.h"
#include "sales/SaleStart.h"
#include "sales/SalesEntry.h"
#include "sales/screens/WQM002T.h"

#include "core/Lookups.h"

#include <QLocale>
#include <iostream>
#include <memory>

namespace till::test {

// A cash sale on the demo till as the cashier starts it from the main menu: the sale begun
// by the document side of the main menu, the sales screen's logic shown for it, and a few
// items of our own with known prices and costs.
class SalesTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        QString error;
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error.toStdString();
        sfg_InstallSalesScreens();
        Glob().PoleDisplayMode = QStringLiteral("N");
        QString repName;
        ASSERT_TRUE(sld_GetSalesrep(Glob().SessionBranch, Glob().SessionSalesRepCode, repName));
        Glob().SessionSalesRepName = repName;
        // Prices include VAT at 15 % on the cash account; the costs stay below them.
        item("MILK", "", "Fresh Milk 1L", 10.00, 8.00);
        item("BREAD", "", "White Bread", 20.00, 15.00);
        item("CRATE", "", "Bottle Crate", 5.00, 4.00, {{"StockType", "E"}, {"SellBelowCost", "Y"}});
        item("SERVICE", "", "Delivery Service", 0, 0, {{"StockType", "M"}});
    }
    void TearDown() override
    {
        // What the cashier was told, to read a failure by.
        if (HasFailure())
            for (const ShownDialog& d : sfg_DialogLog())
                std::cerr << "  dialog " << d.form.toStdString() << " " << d.code.toStdString() << " "
                          << d.message.simplified().toStdString() << "\n";
        m_entry.reset();
        ssl_SetSalesScreenHooks({});
        StockTest::TearDown();
    }

    // An item of the branch with its price (code "01") excluding VAT and its average cost.
    void item(const QString& code, const QString& link, const QString& description, double excl, double cost,
              Row extra = {})
    {
        addItem(code, link,
                merged({{"Description1", description},
                        {"AvgCostExcl", cost},
                        {"AvgCostIncl", cost * 1.15},
                        {"SellBelowCost", "N"},
                        {"QtyDecimal", 0}},
                       extra));
        if (excl > 0)
            price(code, link, excl);
    }
    void price(const QString& code, const QString& link, double excl, const QString& priceCode = QStringLiteral("01"))
    {
        insert("STKPrice", {{"CO", "01"},
                            {"Branch", "001"},
                            {"StockCode", code},
                            {"LinkCode", link},
                            {"PriceCode", priceCode},
                            {"Description", "test price"},
                            {"FromDate", "2024/01/01"},
                            {"ToDate", ""},
                            {"Excl", excl},
                            {"Incl", sfg_RoundValue(2, excl * 1.15)}});
    }
    static void userParam(int no, const QString& value) { setParam(QStringLiteral("USER"), no, value); }

    // The main menu's side of a cash sale (or return), then the screen's show.
    TSalesEntry& startSale(TSaleStart kind = TSaleStart::CashSale)
    {
        EXPECT_TRUE(ssl_BeginSale(kind)) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
        m_entry = std::make_unique<TSalesEntry>();
        m_entry->FormShow();
        return *m_entry;
    }
    TSalesEntry& entry() { return *m_entry; }
    TSalesView& view() { return m_entry->view(); }

    // A code typed or scanned into the code field and Enter.
    void scan(const QString& code)
    {
        view().Code.text = code;
        entry().CodeEnter();
    }
    void typeQuantity(double quantity)
    {
        view().Quantity.value = quantity;
        entry().QuantityEnter();
    }

    // The working lines of the open document as "code qty price" in line order.
    QStringList lines()
    {
        QStringList out;
        TillQuery q(QStringLiteral("SELECT StockCode, Quantity, Price FROM TempDetails ORDER BY LineNo, RecID"), {});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            out << QStringLiteral("%1 %2 %3")
                       .arg(q.str(QStringLiteral("StockCode")), number(q.toDbl(QStringLiteral("Quantity"))),
                            number(q.toDbl(QStringLiteral("Price"))));
        return out;
    }
    // A column's numbers, shortest form, in line order.
    QStringList numbers(const char* columnName)
    {
        QStringList out;
        TillQuery q(
            QStringLiteral("SELECT %1 FROM TempDetails ORDER BY LineNo, RecID").arg(QString::fromLatin1(columnName)),
            {});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            out << number(q.toDbl(QString::fromLatin1(columnName)));
        return out;
    }
    static QString number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
    int lineCount() { return count(QStringLiteral("TempDetails")); }
    double dbl(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        const QStringList v = column(sql, values);
        return v.isEmpty() ? -1 : v.first().toDouble();
    }
    static QStringList errorCodes()
    {
        QStringList codes;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN001"))
                codes << d.code;
        return codes;
    }
    static QString lastMessage(const QString& form)
    {
        const ShownDialog* d = ScriptedDialogs::last(form);
        return d ? d->message : QString();
    }
    // The supervisor check answered by the demo supervisor.
    void supervisorAnswers(const char* code = "SUPER1", const char* password = "4321")
    {
        screens.on<TfrmWQM810T>([=](TfrmWQM810T& f) {
            type(f.edSuperCode, QString::fromLatin1(code));
            type(f.edSuperPswd, QString::fromLatin1(password));
            enter(f.edSuperPswd);
        });
    }
    void groupParam(const char* group, int no, const char* value)
    {
        exec(QStringLiteral("DELETE FROM SysGrpParam WHERE UserGroup = ? AND ParamNo = ?"),
             {QString::fromLatin1(group), no});
        insert("SysGrpParam",
               {{"CO", "01"}, {"UserGroup", group}, {"ModCode", "TIL"}, {"ParamNo", no}, {"ParamValue", value}});
    }

private:
    std::unique_ptr<TSalesEntry> m_entry;
};

} // namespace till::test
