/*
 * Checks how contract rules and supplier promotions become candidates in the global price grid,
 * and which of them sets the price of the sale line. A test first writes contracts and their rows,
 * then opens a document for the PROMO customer and loads an item through sgsd_GetStockData, which
 * builds the grid. Results are read from Glob().PriceGridList, from line(), or from the dialogs
 * shown on failure. Contracts have to be in the tables before the document is opened, or be loaded
 * again with su_LoadContracts, and the pricing quantity decides whether a quantity window applies.
 */
#include "StockTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

class ContractPrice : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        insert("DEBMaster", {{"CO", "01"},
                             {"Branch", "001"},
                             {"Account", "PROMO"},
                             {"Name", "Promotions Customer"},
                             {"VATIndicator", "I"},
                             {"AllowPromo", "Y"},
                             {"Status", "A"}});
        // Only CITEM has a supplier and a second price code. FREE1 costs more than CITEM and FREE2
        // far less, which gives the effective price tests a free item on either side of zero.
        item(QStringLiteral("CITEM"), 10.00, QStringLiteral("SUPPX"));
        price(QStringLiteral("CITEM"), QStringLiteral("P2"), 8.00);
        item(QStringLiteral("FREE1"), 12.00);
        item(QStringLiteral("FREE2"), 0.50);
        item(QStringLiteral("HUNDRED"), 100.00);
    }
    void item(const QString& code, double excl, const QString& supplier = QString())
    {
        // Last cost 6.0 and average cost 5.0 differ so that a cost-based price shows which of the
        // two it started from.
        addItem(code, QString(),
                {{"Supplier", supplier},
                 {"LastCostExcl", 6.0},
                 {"LastCostIncl", 6.9},
                 {"AvgCostExcl", 5.0},
                 {"AvgCostIncl", 5.75}});
        price(code, QStringLiteral("01"), excl);
    }
    void price(const QString& code, const QString& priceCode, double excl)
    {
        // The inclusive price is derived at 15 % and rounded to two decimals, so 8.00 is stored
        // with 9.20 and 100.00 with 115.00.
        insert("STKPrice", {{"CO", "01"},
                            {"Branch", "001"},
                            {"StockCode", code},
                            {"LinkCode", ""},
                            {"PriceCode", priceCode},
                            {"FromDate", "2024/01/01"},
                            {"Excl", excl},
                            {"Incl", sfg_RoundValue(2, excl * 1.15)}});
    }
    // The rule argument decides which rows count: P goes with prices in STKCprDet, D with the
    // PriceDiscount column of that same table, and C with the rows of STKCPRSupplier.
    void contract(const QString& no, const QString& type = QStringLiteral("A"),
                  const QString& rule = QStringLiteral("P"), const QString& scale = QStringLiteral("N"))
    {
        insert("STKCPRHdr", {{"CO", "01"},
                             {"Branch", "001"},
                             {"CPRNo", no},
                             {"CPRType", type},
                             {"PriceRule", rule},
                             {"Scale", scale},
                             {"FromDate", "2026/01/01"},
                             {"ToDate", "2026/12/31"}});
    }
    void rule(const QString& no, Row extra)
    {
        // The inclusive price must not be zero by default, since a rule with a zero PriceIncl
        // takes its price from a price code instead of from its own columns.
        Row row{{"CO", "01"},     {"Branch", "001"},   {"CPRNo", no},      {"StockCode", "CITEM"}, {"LinkCode", ""},
                {"FromQty", 1.0}, {"ToQty", 999999.0}, {"PriceExcl", 9.0}, {"PriceIncl", 10.35}};
        insert("STKCprDet", merged(row, extra));
    }
    void supplierPromo(const QString& no, Row extra)
    {
        Row row{{"CO", "01"}, {"Branch", "001"}, {"CPRNo", no}, {"Account", "SUPPX"}, {"ForcePrice", "N"}};
        insert("STKCPRSupplier", merged(row, extra));
    }
    // A sale for the customer with the contracts as they now stand, and the item loaded.
    bool sell(const QString& code = QStringLiteral("CITEM"), double pricingQty = 0)
    {
        // The document comes first, as the item is priced against its customer and contracts. The
        // request is cleared before the quantity and stock code are set, so nothing from an
        // earlier sale in the same test carries over.
        openDocument(QStringLiteral("PROMO"), QStringLiteral("POSASL"));
        st_Clear_Detail();
        sgsd_Clear_Request();
        spg_State().PricingQty = pricingQty;
        StockRequest().StockCode = code;
        return sgsd_GetStockData();
    }
    // Returns copies in grid order, so tests can check the sorting as well as the number of
    // candidates under one code.
    QList<TPriceGridItem> of(const QString& code)
    {
        QList<TPriceGridItem> out;
        for (const TPriceGridItem& c : Glob().PriceGridList)
            if (c.Code == code)
                out << c;
        return out;
    }
};

TEST_F(ContractPrice, RuleCarriesItsTermsIntoTheCandidate)
{
    // Every term gets a value of its own, so a column that lands in the wrong candidate field is
    // noticed. FromQty 3 comes out as MinBuy, and MaxQty 12 as MaxPerCust.
    contract(QStringLiteral("K1"), QStringLiteral("A"), QStringLiteral("P"), QStringLiteral("Y"));
    rule(QStringLiteral("K1"), {{"FromQty", 3.0},
                                {"ToQty", 30.0},
                                {"MaxQty", 12.0},
                                {"DiscountPerc", 5.0},
                                {"FreeStockCode", "FREE2"},
                                {"FreeDescription1", "Free sample"},
                                {"FreeQty", 1.0},
                                {"FreePer", 10.0}});
    ASSERT_TRUE(sell());
    const auto c = of(QStringLiteral("CONTR"));
    ASSERT_EQ(c.size(), 1) << candidates().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(c[0].Priority, 2);
    EXPECT_EQ(c[0].Description, QStringLiteral("Loyalty Contract Promotion"));
    EXPECT_DOUBLE_EQ(c[0].MinBuy, 3);
    EXPECT_DOUBLE_EQ(c[0].ToQty, 30);
    EXPECT_EQ(c[0].PromoCode, QStringLiteral("Contr"));
    EXPECT_EQ(c[0].PromoNo, QStringLiteral("K1"));
    EXPECT_DOUBLE_EQ(c[0].MaxPerCust, 12);
    EXPECT_DOUBLE_EQ(c[0].DiscP, 5);
    EXPECT_EQ(c[0].ScaleContract, QStringLiteral("Y"));
    EXPECT_EQ(c[0].FreeStockCode, QStringLiteral("FREE2"));
    EXPECT_EQ(c[0].FreeDescr, QStringLiteral("Free sample"));
    EXPECT_DOUBLE_EQ(c[0].FreePer, 10);
}

TEST_F(ContractPrice, RuleWithoutItsOwnInclusivePriceTakesItsPriceCode)
{
    contract(QStringLiteral("K1"));
    // The 5.0 and 4.0 must be ignored although they are filled in: a zero PriceIncl alone sends
    // the rule to its price code, here P2 with 8.00 and 9.20.
    rule(QStringLiteral("K1"), {{"PRCode", "P2"}, {"PriceExcl", 5.0}, {"PriceIncl", 0.0}});
    rule(QStringLiteral("K1"), {{"PRCode", ""}, {"PriceExcl", 4.0}, {"PriceIncl", 0.0}});
    ASSERT_TRUE(sell());
    const auto c = of(QStringLiteral("CONTR"));
    ASSERT_EQ(c.size(), 2);
    // Sorted by price: the trade price, then the branch default for the blank code.
    EXPECT_DOUBLE_EQ(c[0].PriceExcl, 8.00);
    EXPECT_DOUBLE_EQ(c[0].PriceIncl, 9.20);
    EXPECT_DOUBLE_EQ(c[1].PriceExcl, 10.00);
}

struct EffectiveCase {
    const char* name;
    double discount;
    const char* freeItem;
    double effective;
};

// Joins the contract fixture with gtest's parameters, so every case starts from the same items,
// prices and customer.
class EffectivePrice : public ContractPrice, public ::testing::WithParamInterface<EffectiveCase> {};

TEST_P(EffectivePrice, DiscountAndFreeItemLowerItNeverBelowTheFloor)
{
    const EffectiveCase& c = GetParam();
    contract(QStringLiteral("K1"));
    rule(QStringLiteral("K1"),
         {{"PriceExcl", 10.0}, {"PriceIncl", 11.5}, {"DiscountPerc", c.discount}, {"FreeStockCode", c.freeItem}});
    ASSERT_TRUE(sell());
    const auto k = of(QStringLiteral("CONTR"));
    ASSERT_EQ(k.size(), 1);
    EXPECT_DOUBLE_EQ(k[0].EffectivePrice, c.effective);
    // The discount and the free item lower only EffectivePrice; the price itself stays at 10.00.
    EXPECT_DOUBLE_EQ(k[0].PriceExcl, 10.0);
}

// A case of 10 % with FREE2 gives 10.00 - 1.00 - 0.50 = 8.50. That is under the 9.00 used as floor
// and still stands, because the floor replaces a result only once it has dropped below zero.
INSTANTIATE_TEST_SUITE_P(Cases, EffectivePrice,
                         ::testing::Values(EffectiveCase{"Plain", 0, "", 10.00},
                                           EffectiveCase{"TenPercent", 10, "", 9.00},
                                           EffectiveCase{"CheapFreeItem", 0, "FREE2", 9.50},
                                           EffectiveCase{"DiscountAndCheapFreeItem", 10, "FREE2", 8.50},
                                           // 9.00 less a free item of 12.00 is below 0: the floor, 10.00 - 1.
                                           EffectiveCase{"DearFreeItem", 10, "FREE1", 9.00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContractPrice, CodeFollowsTheContractType)
{
    setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
    Glob().LoyaltyUse = QStringLiteral("Y");
    contract(QStringLiteral("KA"), QStringLiteral("A"));
    // The type is written in lower case on purpose: "i" still has to produce INFIN.
    contract(QStringLiteral("KI"), QStringLiteral("i"));
    rule(QStringLiteral("KA"), {{"PriceExcl", 9.0}});
    rule(QStringLiteral("KI"), {{"PriceExcl", 8.0}});
    ASSERT_TRUE(sell());
    EXPECT_EQ(of(QStringLiteral("CONTR")).size(), 1);
    ASSERT_EQ(of(QStringLiteral("INFIN")).size(), 1);
    EXPECT_EQ(of(QStringLiteral("INFIN"))[0].PromoNo, QStringLiteral("KI"));
}

// Goes through the steps of sell() by hand, because VIPMember has to be set between opening the
// document and loading the contracts. The second load, su_LoadContracts, then sees the flag.
TEST_F(ContractPrice, VariantContractsAreCONTV)
{
    contract(QStringLiteral("KV"), QStringLiteral("V"));
    rule(QStringLiteral("KV"), {});
    openDocument(QStringLiteral("PROMO"), QStringLiteral("POSASL"));
    header().VIPMember = QStringLiteral("Y");
    su_LoadContracts();
    st_Clear_Detail();
    sgsd_Clear_Request();
    StockRequest().StockCode = QStringLiteral("CITEM");
    ASSERT_TRUE(sgsd_GetStockData());
    EXPECT_EQ(of(QStringLiteral("CONTV")).size(), 1);
}

TEST_F(ContractPrice, OnlyTheItemsOwnRowsInTheirOrder)
{
    // K2 is written before K1 and both rules cost 9.00, so equal prices must keep the order of
    // writing and not fall back to the contract number.
    contract(QStringLiteral("K2"));
    contract(QStringLiteral("K1"));
    rule(QStringLiteral("K2"), {});
    rule(QStringLiteral("K1"), {});
    // This row and the next two differ from the item in letter case, link code and stock code. At
    // 1.0 they would sort to the front if one of them slipped through.
    rule(QStringLiteral("K1"), {{"StockCode", "citem"}, {"PriceExcl", 1.0}});
    rule(QStringLiteral("K1"), {{"LinkCode", "2"}, {"PriceExcl", 1.0}});
    rule(QStringLiteral("K1"), {{"StockCode", "FREE1"}, {"PriceExcl", 1.0}});
    ASSERT_TRUE(sell());
    const auto k = of(QStringLiteral("CONTR"));
    ASSERT_EQ(k.size(), 2) << candidates().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(k[0].PromoNo, QStringLiteral("K2"));
    EXPECT_EQ(k[1].PromoNo, QStringLiteral("K1"));
}

TEST_F(ContractPrice, ContractWinsInsideItsWindow)
{
    contract(QStringLiteral("K1"));
    rule(QStringLiteral("K1"), {{"FromQty", 2.0}, {"ToQty", 99.0}, {"PriceExcl", 9.0}, {"PriceIncl", 10.35}});
    // Quantity 0 lies below the rule's FromQty of 2, so the line keeps the standard 10.00. At
    // exactly 2 the contract applies, which makes the lower bound inclusive.
    ASSERT_TRUE(sell(QStringLiteral("CITEM"), 0));
    EXPECT_DOUBLE_EQ(line().PriceExcl, 10.00);
    ASSERT_TRUE(sell(QStringLiteral("CITEM"), 2));
    EXPECT_DOUBLE_EQ(line().PriceExcl, 9.00);
    EXPECT_EQ(line().PromotionCode, QStringLiteral("CONTR"));
    EXPECT_EQ(line().PromoNo, QStringLiteral("K1"));
    EXPECT_DOUBLE_EQ(line().MinPriceQty, 2);
}

// ---- the price discount ----

TEST_F(ContractPrice, PriceDiscountComesOffTheCheapestCandidate)
{
    contract(QStringLiteral("KD"), QStringLiteral("A"), QStringLiteral("D"));
    rule(QStringLiteral("KD"), {{"StockCode", "HUNDRED"}, {"PriceDiscount", 5.0}, {"FromQty", 1.0}, {"ToQty", 50.0}});
    // A later discount rule of the item replaces the earlier one.
    rule(QStringLiteral("KD"), {{"StockCode", "HUNDRED"}, {"PriceDiscount", 11.5}, {"FromQty", 2.0}, {"ToQty", 60.0}});
    ASSERT_TRUE(sell(QStringLiteral("HUNDRED")));
    const auto k = of(QStringLiteral("CONTR"));
    ASSERT_EQ(k.size(), 1) << candidates().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(k[0].Description, QStringLiteral("clevaPAY Promotion"));
    EXPECT_DOUBLE_EQ(k[0].PriceExcl, 90.00);
    EXPECT_DOUBLE_EQ(k[0].PriceIncl, 103.50);
    EXPECT_DOUBLE_EQ(k[0].FromQty, 2);
    EXPECT_DOUBLE_EQ(k[0].ToQty, 60);
    EXPECT_DOUBLE_EQ(k[0].MaxPerCust, 1);
    EXPECT_EQ(k[0].PromoNo, QStringLiteral("KD"));
    EXPECT_EQ(Glob().PriceGridList.first().Description, QStringLiteral("clevaPAY Promotion"));
}

TEST_F(ContractPrice, PriceDiscountStartsFromACheaperContract)
{
    contract(QStringLiteral("KP"));
    contract(QStringLiteral("KD"), QStringLiteral("A"), QStringLiteral("D"));
    rule(QStringLiteral("KP"), {{"StockCode", "HUNDRED"}, {"PriceExcl", 80.0}, {"PriceIncl", 92.0}});
    rule(QStringLiteral("KD"), {{"StockCode", "HUNDRED"}, {"PriceDiscount", 11.5}});
    ASSERT_TRUE(sell(QStringLiteral("HUNDRED")));
    bool found = false;
    // Searches by description, since the ordinary contract and the discount both come from
    // contracts and the code alone may not tell them apart.
    for (const TPriceGridItem& c : Glob().PriceGridList)
        if (c.Description == QLatin1String("clevaPAY Promotion")) {
            found = true;
            EXPECT_DOUBLE_EQ(c.PriceExcl, 70.00);
            EXPECT_DOUBLE_EQ(c.PriceIncl, 80.50);
        }
    EXPECT_TRUE(found);
}

// ---- supplier promotions ----

TEST_F(ContractPrice, SupplierPromotionsOfTheItemsSupplier)
{
    contract(QStringLiteral("KS"), QStringLiteral("A"), QStringLiteral("C"));
    // One supplier row yields a candidate for each percentage filled in. Selling prices start from
    // 10.00: less 5 % is 9.50, plus 2.5 % is 10.25, and the 10 % discount gives 9.00.
    supplierPromo(QStringLiteral("KS"),
                  {{"CostPlus", 20.0}, {"SellMinus", 5.0}, {"SellPlus", 2.5}, {"Discount", 10.0}});
    supplierPromo(QStringLiteral("KS"), {{"Account", "SOMEONE"}, {"SellMinus", 50.0}});
    ASSERT_TRUE(sell());
    const TPriceGridItem* cost = candidate(QStringLiteral("CONSC"));
    ASSERT_NE(cost, nullptr);
    EXPECT_DOUBLE_EQ(cost->PriceExcl, 6.00); // the average cost 5.00 plus 20 %
    EXPECT_EQ(cost->Description, QStringLiteral("Suppl.Promo.Cost Plus: 20 %"));
    EXPECT_EQ(cost->Priority, 3);
    ASSERT_NE(candidate(QStringLiteral("CONSM")), nullptr);
    EXPECT_DOUBLE_EQ(candidate(QStringLiteral("CONSM"))->PriceExcl, 9.50);
    EXPECT_EQ(candidate(QStringLiteral("CONSM"))->Description, QStringLiteral("Suppl.Promo.Sell.Minus: 5 %"));
    ASSERT_NE(candidate(QStringLiteral("CONSP")), nullptr);
    EXPECT_DOUBLE_EQ(candidate(QStringLiteral("CONSP"))->PriceExcl, 10.25);
    ASSERT_NE(candidate(QStringLiteral("CONSD")), nullptr);
    EXPECT_DOUBLE_EQ(candidate(QStringLiteral("CONSD"))->PriceExcl, 9.00);
    // Four supplier candidates and one other. The row for SOMEONE must add none, as CITEM belongs
    // to SUPPX.
    EXPECT_EQ(candidates().size(), 5) << candidates().join(QLatin1Char(',')).toStdString();
}

// ForcePrice Y gives the candidate priority 0 instead of the usual 3, and it beats a cheaper
// contract that is valid for the quantity: 10.00 plus 10 % is 11.00, against 7.00. The line then
// carries no promotion code, and the quantity price selection returns nothing.
TEST_F(ContractPrice, ForcedSupplierPriceWinsOutright)
{
    contract(QStringLiteral("KS"), QStringLiteral("A"), QStringLiteral("C"));
    supplierPromo(QStringLiteral("KS"), {{"SellPlus", 10.0}, {"ForcePrice", "Y"}});
    contract(QStringLiteral("K1"));
    rule(QStringLiteral("K1"), {{"PriceExcl", 7.0}, {"PriceIncl", 8.05}, {"FromQty", 1.0}});
    ASSERT_TRUE(sell(QStringLiteral("CITEM"), 1));
    ASSERT_NE(candidate(QStringLiteral("CONSP")), nullptr);
    EXPECT_EQ(candidate(QStringLiteral("CONSP"))->Priority, 0);
    EXPECT_DOUBLE_EQ(line().PriceExcl, 11.00);
    EXPECT_TRUE(line().PromotionCode.isEmpty());
    EXPECT_FALSE(spg_Select_QtyPrice().has_value());
}

TEST_F(ContractPrice, FailedPriceReadOfARuleEndsTheBuild)
{
    contract(QStringLiteral("K1"));
    // The zero PriceIncl makes the rule look up P2 in STKPrice, which is the read that has to
    // fail.
    rule(QStringLiteral("K1"), {{"PRCode", "P2"}, {"PriceIncl", 0.0}});
    openDocument(QStringLiteral("PROMO"), QStringLiteral("POSASL"));
    // Dropped only once the document is open, so that the failure falls in the item load and not
    // in the set-up before it.
    exec(QStringLiteral("DROP TABLE STKPrice"));
    st_Clear_Detail();
    sgsd_Clear_Request();
    StockRequest().StockCode = QStringLiteral("CITEM");
    EXPECT_FALSE(sgsd_GetStockData());
    const QStringList forms = dialogForms();
    ASSERT_FALSE(forms.isEmpty());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    // Stops the test before the pointer is used if that dialog was not shown.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("SPG-006"));
    EXPECT_EQ(d->routine, QStringLiteral("spg_LoadContracts"));
}

} // namespace
