#include "core/MainFormTestEnv.h"
#include "stock/SysComboPromos.h"

namespace till::test {
namespace {

class StartupPromotions : public TillRunTest {};

TEST_F(StartupPromotions, TheMainFormLoadsTodaysCombosAndEmptiesTheVariantList)
{
    for (int no : {1, 2})
        exec(QStringLiteral("INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, FromDate, ToDate, Status, MaxCust, "
                            "SellExcl, SellIncl) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {demo::kCompany, demo::kBranch, no, QStringLiteral("Combo %1").arg(no), QStringLiteral("2026/05/01"),
              QString::fromLatin1(no == 1 ? "2026/05/31" : "2026/05/13"), QStringLiteral("A"), 0, 8.70, 10.00});
    for (int no : {1, 2})
        exec(QStringLiteral("INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, Quantity, DefSellIncl) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {demo::kCompany, demo::kBranch, no, QStringLiteral("MILK"), QStringLiteral("1"), 2, 6.00});
    Glob().VariantPromoList.append(TVariantPromoItem{});
    comboLoader = [] { scp_Load_ComboPromos(); };

    auto form = startTill();
    ASSERT_TRUE(started);
    ASSERT_EQ(Glob().ComboHdrList.size(), 1);
    EXPECT_EQ(Glob().ComboHdrList.first().ComboNo, 1);
    EXPECT_EQ(Glob().ComboHdrList.first().MaxCust, 999);
    EXPECT_EQ(Glob().ComboDetlList.size(), 1);
    EXPECT_TRUE(Glob().VariantPromoList.isEmpty());
    EXPECT_EQ(Glob().VarTierCount, 0);
}

} // namespace
} // namespace till::test
