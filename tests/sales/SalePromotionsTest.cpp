#include "SalesTestEnv.h"

#include "stock/SysVariantPromo.h"
#include "stock/screens/WQM008T.h"
#include "stock/screens/WQM009T.h"

#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// The demo till's promotions on the sales screen: golf shirts priced by how many the sale
// holds (cash sales), socks three at a time for the school, and two combos.
class SalePromotions : public SalesTest {
protected:
    QStringList promotionCodes()
    {
        return column(QStringLiteral("SELECT StockCode || ' ' || COALESCE(PromotionCode, '') FROM TempDetails ORDER BY RecID"));
    }
};

TEST_F(SalePromotions, EachSaleLoadsTheCombosAndTheVariantTiersOfItsCustomer)
{
    startSale();
    EXPECT_EQ(header().Account, QStringLiteral("CASH"));
    EXPECT_EQ(Glob().ComboHdrList.size(), 2);
    EXPECT_EQ(Glob().VarPromoAccount, QStringLiteral("CASH"));
    EXPECT_EQ(Glob().VarTierCount, 2) << "the shirt bands are everybody's";
    EXPECT_EQ(Glob().VarMultiTierCount, 0) << "the socks' three-for is the school's";

    // The next sale is the school's: its tiers replace the cash customer's.
    header().Account = QStringLiteral("SCHOOL1");
    entry().InitialiseSale();
    EXPECT_EQ(Glob().VarPromoAccount, QStringLiteral("SCHOOL1"));
    EXPECT_EQ(Glob().VarTierCount, 1);
    EXPECT_EQ(Glob().VarMultiTierCount, 1);
    EXPECT_EQ(Glob().ComboHdrList.size(), 2) << "loaded afresh, not added to";
}

TEST_F(SalePromotions, TheVariantStepRepricesTheShirtsAfterEachLine)
{
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("6001234000141")); // small
    scan(QStringLiteral("6001234000158")); // medium: two shirts, below the first band
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("POLO 1 179.99"), QStringLiteral("POLO 1 179.99")}));
    scan(QStringLiteral("6001234000165")); // large: three shirts are the first band
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("POLO 1 159.99"), QStringLiteral("POLO 1 159.99"),
                                    QStringLiteral("POLO 1 159.99")}));
    EXPECT_EQ(promotionCodes(), (QStringList{QStringLiteral("POLO VARPR"), QStringLiteral("POLO VARPR"),
                                             QStringLiteral("POLO VARPR")}));
    // The totals and the grid follow the new prices.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 479.97);
    EXPECT_EQ(view().TotalValue.trimmed(), QStringLiteral("479.97"));
    ASSERT_EQ(view().Rows.size(), 3);
    for (const TGridRow& row : view().Rows)
        EXPECT_EQ(row.background, QStringLiteral("#FF80FF"));
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(SalePromotions, AQuantityTypedForTheLineCountsTowardTheBand)
{
    userParam(7, QStringLiteral("Y")); // the quantity field is open
    startSale();
    scan(QStringLiteral("6001234000141"));
    ASSERT_EQ(view().Focus, CaptureFocus::Quantity);
    EXPECT_EQ(lineCount(), 0);
    typeQuantity(6);
    // Six shirts are the second band: all six at its price, however the lines are cut.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT SUM(Quantity) FROM TempDetails")), 6);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT MIN(Price) FROM TempDetails")), 139.99);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT MAX(Price) FROM TempDetails")), 139.99);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE COALESCE(PromotionCode, '') <> 'VARPR'")), 0);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 839.94);
}

TEST_F(SalePromotions, AltMAndAltVShowTheSalesPromotionsAndSwallowTheNextEsc)
{
    startSale();
    int comboRows = -1, tierRows = -1;
    screens.on<TfrmWQM008T>([&](TfrmWQM008T& f) { comboRows = f.grdHeader->rowCount(); });
    screens.on<TfrmWQM009T>([&](TfrmWQM009T& f) { tierRows = f.grdVP->rowCount(); });
    entry().ViewComboGrids();
    entry().ViewVariantGrid();
    EXPECT_EQ(screens.shown, (QStringList{QStringLiteral("TfrmWQM008T"), QStringLiteral("TfrmWQM009T")}));
    EXPECT_EQ(comboRows, 2) << "the demo's two combos";
    EXPECT_EQ(tierRows, 2) << "the cash customer's two shirt bands";
    EXPECT_TRUE(view().ServerTimerRunning);
    // The Esc that closed a viewer does not abort the sale.
    EXPECT_FALSE(entry().lCanExit);
}

} // namespace
