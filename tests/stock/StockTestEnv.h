#pragma once
#include "core/AuthTestEnv.h"
#include "core/SessionLoad.h"
#include "stock/FindItem.h"
#include "stock/screens/StockScreens.h"

namespace till::test {

using Row = QList<std::pair<const char*, QVariant>>;

// The demo till with a cashier's session loaded: its parameters, rights and VAT rates come
// from the demo set, and the stock screens are installed and driven by `screens`.
class StockTest : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        Glob().LoginUserCode = QStringLiteral("CASHIER1");
        ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
        sfg_InstallStockScreens();
    }
    void TearDown() override
    {
        sfi_SetChildItemsHook(nullptr);
        AuthTest::TearDown();
    }
    static void setParam(const QString& code, int no, const QString& value)
    {
        auto& list = Glob().TillParamList;
        for (TParameter& p : list)
            if (p.ParamCode == code && p.ParamNo == no) {
                p.ParamValue = value;
                return;
            }
        list.append(TParameter{code, no, QString(), value});
    }
    void insert(const char* table, const Row& row)
    {
        SqlInsert ins{QString::fromLatin1(table)};
        for (const auto& [col, value] : row)
            ins.set(QLatin1String(col), value);
        SqlBatch b;
        b.add(ins);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // An item of the demo branch; `extra` sets or overrides columns.
    void addItem(const QString& stockCode, const QString& linkCode, Row extra = {})
    {
        Row row{{"CO", "01"}, {"Branch", "001"}, {"StockCode", stockCode}, {"LinkCode", linkCode},
                {"StockType", "S"}, {"Units", 1}, {"Singles", 1}, {"VATCode", "S"}, {"Status", "A"},
                {"Description1", stockCode + QStringLiteral(" item")}, {"CostDecimal", 2}, {"SellDecimal", 2}};
        for (const auto& e : extra) {
            bool replaced = false;
            for (auto& r : row)
                if (qstrcmp(r.first, e.first) == 0) {
                    r.second = e.second;
                    replaced = true;
                }
            if (!replaced)
                row << e;
        }
        insert("STKMaster", row);
    }
    int recIdOf(const QString& stockCode, const QString& linkCode)
    {
        const QStringList ids = column(QStringLiteral("SELECT RecID FROM STKMaster WHERE StockCode = ? AND LinkCode = ? ORDER BY RecID"),
                                       {stockCode, linkCode});
        return ids.isEmpty() ? -1 : ids.first().toInt();
    }
};

} // namespace till::test
