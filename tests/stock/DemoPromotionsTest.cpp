#include "StockTestEnv.h"

#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "stock/SysComboPromos.h"
#include "stock/SysVariantPromo.h"

using namespace till;
using namespace till::test;

namespace {

// The demo set's promotions through the real scan path: lookup, stock loading and price
// choice, the line written, then the variant step, as the sales screen runs them.
class DemoPromotions : public StockTest {
protected:
    void startSale(const QString& account, const QString& txTp)
    {
        openDocument(account, txTp);
        TDocHeaderGroup& h = header();
        h.TillNo = Glob().SessionTillNo;
        h.TempDocNo = QStringLiteral("0100000009");
        h.DocNo = h.TempDocNo;
        ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
        ASSERT_TRUE(scp_Load_ComboPromos());
        svp_Clear_VarPromoGrid();
        Glob().VarPromoAccount = h.Account;
        ASSERT_TRUE(svp_LoadVarPromoGrid());
    }
    void scan(const char* code, double quantity = 1)
    {
        int recId = 0;
        ASSERT_TRUE(sfi_FindStockItem(QString::fromLatin1(code), recId));
        ASSERT_GT(recId, 0) << code;
        ASSERT_TRUE(loadRecord(recId)) << code;
        TDocLineGroup& l = line();
        l.Quantity = quantity;
        l.LineTotalIncl = sfg_RoundValue(2, l.PriceIncl * quantity);
        l.LineTotalExcl = sfg_RoundValue(2, l.PriceExcl * quantity);
        l.LineVAT = sfg_RoundValue(2, l.LineTotalIncl - l.LineTotalExcl);
        l.LineTotal = l.LineTotalIncl;
        ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
        if (Glob().VarTierCount > 0 && l.PromotionCode != kDealPriceCode && l.PriceChange != QLatin1String("Y")) {
            ASSERT_TRUE(svp_Process_VariantPromo(QStringLiteral("PLUS")));
        }
    }
    // The completion's promotions: combos, then the multi-line tiers for sales.
    static void tender()
    {
        if (!Glob().ComboHdrList.isEmpty())
            scp_Apply_ComboPromos();
        const QString& type = CurrentDocument().Header.TxTp;
        if (type != QLatin1String("POSCSR") && type != QLatin1String("POSART") && Glob().VarTierCount > 0 &&
            Glob().VarMultiTierCount > 0)
            svp_Process_Multi_PromoLines();
    }
    // "code quantity@price promotion" per line, in line order.
    QStringList lines(const QString& table = QStringLiteral("TempDetails"))
    {
        TillQuery q(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY LineNo, RecID"), {}, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2@%3 %4")
                       .arg(q.str(QStringLiteral("StockCode")))
                       .arg(q.toDbl(QStringLiteral("Quantity")))
                       .arg(q.toDbl(QStringLiteral("Price")))
                       .arg(q.str(QStringLiteral("PromotionCode")));
        return out;
    }
    QStringList parts() { return lines(QStringLiteral("TempComboDetails")); }
};

TEST_F(DemoPromotions, CashSaleGetsShirtBandsAndTheBreakfastCombo)
{
    startSale(QStringLiteral("CASH"), QStringLiteral("POSCSH"));
    ASSERT_EQ(Glob().ComboHdrList.size(), 2);
    // The socks' three-for is the school's; cash sales get the shirt bands.
    ASSERT_EQ(Glob().VarTierCount, 2);
    EXPECT_EQ(Glob().VarMultiTierCount, 0);

    scan("6001234000141"); // golf shirt, small
    scan("6001234000158", 2); // two medium: three shirts are in the first band
    scan("6001234000011"); // milk
    scan("6001234000028"); // bread
    EXPECT_EQ(lines(),
              (QStringList{"POLO 1@159.99 VARPR", "POLO 2@159.99 VARPR", "MILK2L 1@32.99 ", "BREADW 1@17.1 "}));

    tender();
    // Shirts on a band price are not the combo's; milk and bread are.
    EXPECT_EQ(parts(), (QStringList{"MILK2L 1@25.38 COMBO", "BREADW 1@14.61 COMBO"}));
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM TempDetails WHERE StockType = 'G'")),
              QStringList{"COMBO-PROMO"});
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(DemoPromotions, SchoolGetsTheShirtAndSocksComboThenSocksThreeFor)
{
    startSale(QStringLiteral("SCHOOL1"), QStringLiteral("POSASL"));
    ASSERT_EQ(Glob().VarTierCount, 1);
    ASSERT_EQ(Glob().VarMultiTierCount, 1);

    scan("6001234000165"); // golf shirt, large
    scan("6001234000172", 3); // black socks
    scan("6001234000189", 2); // white socks
    EXPECT_EQ(lines(), (QStringList{"POLO 1@189.99 ", "SOCKBLK 3@29.99 ", "SOCKWHT 2@29.99 "}));

    tender();
    // The combo takes the shirt and two pairs; the three pairs left are the three-for.
    EXPECT_EQ(parts().size(), 2);
    EXPECT_EQ(lines(), (QStringList{"SOCKBLK 1@25 VARPX", "SOCKWHT 2@25 VARPX", "COMBO-PROMO 1@199.99 COMBO"}));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(DemoPromotions, TheSchoolsSaleIsStoredWithTheComboItemsAtTheirComboPrices)
{
    startSale(QStringLiteral("SCHOOL1"), QStringLiteral("POSASL"));
    scan("6001234000165"); // golf shirt, large
    scan("6001234000172", 3); // black socks
    scan("6001234000189", 2); // white socks
    tender();
    ASSERT_TRUE(st_UpdateHeaderTotals());
    const double total = CurrentDocument().Header.TotalIncl;
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("ASL0001"))) << Glob().LastErrorText.toStdString();

    QStringList stored;
    double sum = 0;
    TillQuery q(QStringLiteral("SELECT * FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {QStringLiteral("ASL0001")},
                db());
    ASSERT_TRUE(q.open()) << q.error().toStdString();
    while (q.next()) {
        stored << QStringLiteral("%1 %2 %3 %4")
                      .arg(q.toInt(QStringLiteral("LineNo")))
                      .arg(q.str(QStringLiteral("StockCode")))
                      .arg(q.toDbl(QStringLiteral("Quantity")))
                      .arg(q.str(QStringLiteral("PromotionCode")));
        sum += q.toDbl(QStringLiteral("LineTotalIncl"));
    }
    // The shirt and two pairs at their combo prices beside their lines, no title line; the
    // three pairs left at the three-for price.
    EXPECT_EQ(stored,
              (QStringList{"10 POLO 1 COMBO", "20 SOCKBLK 1 VARPX", "30 SOCKBLK 2 COMBO", "40 SOCKWHT 2 VARPX"}));
    EXPECT_DOUBLE_EQ(sfg_RoundValue(2, sum), total);
    EXPECT_DOUBLE_EQ(total, 199.99 + 3 * 25.00);
    EXPECT_EQ(count(QStringLiteral("TempComboDetails")), 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

} // namespace
