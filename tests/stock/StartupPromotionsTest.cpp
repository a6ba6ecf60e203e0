/*
 * Starts the main form against the demo database and checks the promotion lists it leaves in
 * Glob(). The combo loader is hooked in before the start, and leftovers are planted so that
 * emptying them can be seen.
 */
#include "core/MainFormTestEnv.h"
#include "stock/SysComboPromos.h"

namespace till::test {
namespace {

class StartupPromotions : public TillRunTest {};

TEST_F(StartupPromotions, TheMainFormLoadsTodaysCombosAndEmptiesTheVariantList)
{
    // Beside the demo's two combos, one that ended yesterday.
    exec(QStringLiteral("INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, FromDate, ToDate, Status, MaxCust, "
                        "SellExcl, SellIncl) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {demo::kCompany, demo::kBranch, 9, QStringLiteral("Last month"), QStringLiteral("2026/04/01"),
          QStringLiteral("2026/05/13"), QStringLiteral("A"), 0, 8.70, 10.00});
    exec(QStringLiteral("INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, Quantity, DefSellIncl) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)"),
         {demo::kCompany, demo::kBranch, 9, QStringLiteral("MILK2L"), QString(), 2, 6.00});
    // A leftover tier and count from an earlier run; without them the empty list and the zero
    // checked below would prove nothing.
    Glob().VariantPromoList.append(TVariantPromoItem{});
    Glob().VarTierCount = 1;
    // Has to be set before startTill(), which is when the combos are loaded.
    comboLoader = [] { scp_Load_ComboPromos(); };

    auto form = startTill();
    ASSERT_TRUE(started);
    QList<int> loaded;
    for (const TComboHdrItem& h : Glob().ComboHdrList)
        loaded << h.ComboNo;
    // The loading order is not under test, so the numbers are sorted before they are compared.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (QList<int>{1, 2}));
    // The expired combo's MILK2L row would make this five.
    EXPECT_EQ(Glob().ComboDetlList.size(), 4);
    EXPECT_TRUE(Glob().VariantPromoList.isEmpty());
    EXPECT_EQ(Glob().VarTierCount, 0);
}

} // namespace
} // namespace till::test
