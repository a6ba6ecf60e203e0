/*
 * Checks which candidate prices an item gets for a customer, with their amounts, priorities and
 * descriptions, and which of them reaches the sales line. A case writes the customer, opens a
 * document for it, loads an item, and then looks up candidates by their code; a null candidate
 * means that kind of price was not made. Changes to the customer's row need a newly opened
 * document before they count, while parameters and the document's date take effect at the next
 * load. The last group drops tables to see which failures are merely shown and which also stop the
 * load.
 */
#include "StockTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

class PriceGrid : public StockTest {
protected:
    // A customer of the demo branch made for the case, then a new document for it.
    void customer(Row extra)
    {
        // The plain customer has no price code, markup or promotions of its own, so special prices
        // in a case come from what that case adds.
        Row row{{"CO", "01"},          {"Branch", "001"},   {"Account", "PRICING"}, {"Name", "Pricing Customer"},
                {"VATIndicator", "I"}, {"AllowPromo", "N"}, {"Status", "A"}};
        // Merged rather than appended, as a case may name a column that the base row has too, such
        // as AllowPromo.
        insert("DEBMaster", merged(row, extra));
        // Comes after the insert because the document takes up the customer when it is opened.
        openDocument(QStringLiteral("PRICING"), QStringLiteral("POSASL"));
    }
    // An item with round costs: last 100, average 80, buy 90, list 120 (excl), rebates 5 and 4.
    void costedItem(const QString& code = QStringLiteral("COSTED"), Row extra = {})
    {
        // The four costs differ, so the result shows which one was used: plus 10 %, last gives
        // 110, average 88, buy 99 and list 132.
        Row row{{"LastCostExcl", 100.0}, {"LastCostIncl", 115.0}, {"AvgCostExcl", 80.0},   {"AvgCostIncl", 92.0},
                {"BuyCostExcl", 90.0},   {"BuyCostIncl", 103.5},  {"ListCostExcl", 120.0}, {"ListCostIncl", 138.0},
                {"RebateLastExcl", "5"}, {"RebateAvgExcl", "4"},  {"DeptCode", "TOOLS"}};
        addItem(code, QString(), merged(row, extra));
        // Gives the item an ordinary price under code 01, well above its costs, so a price worked
        // from the wrong basis is easy to tell.
        insert("STKPrice", {{"CO", "01"},
                            {"Branch", "001"},
                            {"StockCode", code},
                            {"LinkCode", ""},
                            {"PriceCode", "01"},
                            {"Description", "Retail"},
                            {"FromDate", "2024/01/01"},
                            {"Excl", 150.0},
                            {"Incl", 172.5}});
    }
    void dropTable(const char* table) { exec(QStringLiteral("DROP TABLE ") + QLatin1String(table)); }
};

// ---- the default price ----

struct DefaultCase {
    const char* name;
    // The customer's price code, which is tried before the branch's default code.
    const char* priceCat;
    const char* item;
    double excl;
    // The code the price is recorded under, which is not the customer's own when the default had
    // to step in.
    const char* priceCode;
};

class DefaultPrice : public PriceGrid, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultPrice, ComesFromTheGridCodeOrTheBranchDefault)
{
    const DefaultCase& c = GetParam();
    // Has no price row at all, for the case that ends with zero.
    addItem(QStringLiteral("NOPRICE"), QString());
    customer({{"PriceCat", c.priceCat}});
    ASSERT_TRUE(load(QString::fromLatin1(c.item)));
    const TPriceGridItem* d = candidate(QStringLiteral("DEFLT"));
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->PriceExcl, c.excl);
    EXPECT_EQ(d->PriceCode, QString::fromLatin1(c.priceCode));
    EXPECT_EQ(d->Priority, 9);
    EXPECT_DOUBLE_EQ(d->FromQty, 0.01);
    // The default is also kept as the base from which the percentage prices start.
    EXPECT_DOUBLE_EQ(spg_State().BaseExcl, c.excl);
}

// SUGAR1 has a P2 price and uses it. MILK2L has none and falls back to code 01. NOPRICE has
// neither, yet the load succeeds with a candidate of 0 under code 01.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultPrice,
                         ::testing::Values(DefaultCase{"OwnCode", "P2", "SUGAR1", 20.50, "P2"},
                                           DefaultCase{"BranchDefault", "P2", "MILK2L", 28.69, "01"},
                                           DefaultCase{"NeitherGivesZero", "P2", "NOPRICE", 0, "01"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- customer deals ----

TEST_F(PriceGrid, DealPriorityFollowsCO67)
{
    // Both settings run on the same deal in one test, so the parameter is the one thing that
    // differs between the rounds.
    for (const char* co67 : {"Y", "N"}) {
        setParam(QStringLiteral("CO"), 67, QString::fromLatin1(co67));
        openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
        ASSERT_TRUE(load(QStringLiteral("CEMENT")));
        const TPriceGridItem* deal = candidate(QStringLiteral("DDEAL"));
        ASSERT_NE(deal, nullptr);
        // The setting moves the deal between priority 0 and 1, both apart from the 9 of the
        // default price.
        EXPECT_EQ(deal->Priority, *co67 == 'Y' ? 0 : 1);
        EXPECT_EQ(deal->DebDeal, QStringLiteral("Y"));
        EXPECT_EQ(deal->PromoNo, QStringLiteral("DL0001"));
        EXPECT_EQ(deal->Description, QStringLiteral("Debtors Deal"));
    }
}

TEST_F(PriceGrid, DealCountsOnlyWithinItsDates)
{
    // Moves the start past the date the document was opened with, so the deal is not yet running
    // at the first load.
    exec(QStringLiteral("UPDATE DEBDeals SET FromDate = ? WHERE DealNo = ?"),
         {QStringLiteral("2026/05/15"), QStringLiteral("DL0001")});
    openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
    ASSERT_TRUE(load(QStringLiteral("CEMENT")));
    EXPECT_EQ(candidate(QStringLiteral("DDEAL")), nullptr);
    // Changing the document's date is enough to bring the deal in, without opening the document
    // again. The first day itself already counts.
    header().TranDate = QStringLiteral("2026/05/15");
    ASSERT_TRUE(load(QStringLiteral("CEMENT")));
    EXPECT_NE(candidate(QStringLiteral("DDEAL")), nullptr);
}

TEST_F(PriceGrid, EqualPricesKeepTheOrderTheyWereAddedIn)
{
    setParam(QStringLiteral("CO"), 67, QStringLiteral("N"));
    // Sets the deal to exactly the cement's default price, so price cannot decide the order
    // between the two.
    exec(QStringLiteral("UPDATE DEBDeals SET PriceExcl = ?, PriceIncl = ? WHERE DealNo = ?"),
         {92.0, 105.8, QStringLiteral("DL0001")});
    openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
    ASSERT_TRUE(load(QStringLiteral("CEMENT")));
    // The default is added before the deal, and the sort must leave it there. An unstable sort
    // could swap them and change which one the line gets.
    EXPECT_EQ(candidates(), (QStringList{QStringLiteral("DEFLT 92.00/105.80"), QStringLiteral("DDEAL 92.00/105.80")}));
    // The later of equals wins the choice.
    EXPECT_EQ(line().DebDeal, QStringLiteral("Y"));
}

// ---- customer cost plus, sell plus and sell minus ----

struct CostPlusCase {
    // Names the cost to mark up. L occurs twice in the table, so the codes could not serve as test
    // names, and the suite keeps the numbered ones.
    const char* code;
    // Given in percent, so 7.5 means a factor of 1.075.
    double percent;
    double excl;
    double incl;
    const char* description;
};

class CostPlus : public PriceGrid, public ::testing::WithParamInterface<CostPlusCase> {};

TEST_P(CostPlus, MarksUpTheCostItsCodeNames)
{
    const CostPlusCase& c = GetParam();
    costedItem();
    customer({{"CostPlus", c.percent}, {"CostPlusCode", c.code}});
    // The customer's percentage and cost code are fixed by now, so this load alone works out the
    // candidate checked below.
    ASSERT_TRUE(load(QStringLiteral("COSTED")));
    const TPriceGridItem* k = candidate(QStringLiteral("CSTPN"));
    ASSERT_NE(k, nullptr);
    EXPECT_DOUBLE_EQ(k->PriceExcl, c.excl);
    EXPECT_DOUBLE_EQ(k->PriceIncl, c.incl);
    EXPECT_EQ(k->Description, QString::fromLatin1(c.description));
    EXPECT_EQ(k->Priority, 3);
}

// L marks up the last cost: 100 x 1.10 = 110.00. M and N take the rebate off first: (100 - 5) x
// 1.10 = 104.50 and (80 - 4) x 1.10 = 83.60. S uses the list cost: 120 x 1.075 = 129.00.
INSTANTIATE_TEST_SUITE_P(Codes, CostPlus,
                         ::testing::Values(CostPlusCase{"L", 10, 110.00, 126.50, "Last Cost Plus: 10 %"},
                                           CostPlusCase{"M", 10, 104.50, 120.17, "Nett.LastCostPlus: 10 %"},
                                           CostPlusCase{"A", 10, 88.00, 101.20, "Avg.Cost Plus: 10 %"},
                                           CostPlusCase{"N", 10, 83.60, 96.14, "Nett.AvgCostPlus: 10 %"},
                                           CostPlusCase{"B", 10, 99.00, 113.85, "Buy.Cost Plus: 10 %"},
                                           CostPlusCase{"S", 7.5, 129.00, 148.35, "List Cost Plus: 7.5 %"},
                                           // Below 0.02 % the cost itself, described as 0 %.
                                           CostPlusCase{"L", 0.01, 100.00, 115.00, "Last Cost Plus: 0 %"}));

TEST_F(PriceGrid, WithoutACostBasisNoCostPlusIsMade)
{
    // The first item's cost must not stand in for the second's.
    setParam(QStringLiteral("CO"), 3, QStringLiteral("X"));
    costedItem(QStringLiteral("FIRST"));
    // Its buy cost is 10 where FIRST has 90, so a cost carried over would show as 99.00 instead of
    // 11.00.
    costedItem(QStringLiteral("SECOND"), {{"BuyCostExcl", 10.0}});
    customer({{"CostPlus", 10.0}, {"CostPlusCode", "B"}});
    ASSERT_TRUE(load(QStringLiteral("FIRST")));
    // Makes sure that a cost really was worked out for FIRST; otherwise there would be nothing to
    // carry over and the check on SECOND would prove little.
    ASSERT_NE(candidate(QStringLiteral("CSTPN")), nullptr);
    // Z names none of the costs, and parameter CO 3 is set to a value that gives no method either,
    // so no basis remains.
    exec(QStringLiteral("UPDATE DEBMaster SET CostPlusCode = ? WHERE Account = ?"),
         {QStringLiteral("Z"), QStringLiteral("PRICING")});
    // The changed cost code counts only once the document is opened again.
    openDocument(QStringLiteral("PRICING"), QStringLiteral("POSASL"));
    ASSERT_TRUE(load(QStringLiteral("SECOND")));
    EXPECT_EQ(candidate(QStringLiteral("CSTPN")), nullptr) << candidates().join(QLatin1Char(',')).toStdString();
    // With a cost method the company's cost still counts.
    setParam(QStringLiteral("CO"), 3, QStringLiteral("L"));
    ASSERT_TRUE(load(QStringLiteral("SECOND")));
    ASSERT_NE(candidate(QStringLiteral("CSTPN")), nullptr);
    // CO 3 now selects the last cost: 100 plus 10 % is 110.00.
    EXPECT_DOUBLE_EQ(candidate(QStringLiteral("CSTPN"))->PriceExcl, 110.00);
    // The text is the bare percentage, as the customer's code Z gives no cost a name.
    EXPECT_EQ(candidate(QStringLiteral("CSTPN"))->Description, QStringLiteral("10 %"));
}

TEST_F(PriceGrid, SellPlusAndSellMinusStartFromTheDefault)
{
    customer({{"SellPlusPromo", "Y"}, {"SellPlus", 10.0}, {"SellMinusPromo", "Y"}, {"SellMinus", 5.0}});
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    const TPriceGridItem* plus = candidate(QStringLiteral("SELLP"));
    const TPriceGridItem* minus = candidate(QStringLiteral("SELLM"));
    ASSERT_NE(plus, nullptr);
    ASSERT_NE(minus, nullptr);
    // 28.69 x 1.10 = 31.559, rounded to 31.56.
    EXPECT_DOUBLE_EQ(plus->PriceExcl, 31.56);
    EXPECT_DOUBLE_EQ(plus->PriceIncl, 36.29);
    EXPECT_EQ(plus->Description, QStringLiteral("Sell.Plus : 10 %"));
    EXPECT_DOUBLE_EQ(minus->PriceExcl, 27.26);
    // The inclusive price is not worked from the rounded exclusive one: 27.26 x 1.15 would come to
    // 31.35.
    EXPECT_DOUBLE_EQ(minus->PriceIncl, 31.34);
    EXPECT_EQ(minus->Description, QStringLiteral("Selling Minus: 5 %"));
    // Sorted by effective price, the cheapest first.
    EXPECT_EQ(Glob().PriceGridList.first().Code, QStringLiteral("SELLM"));
    // The cheapest candidate goes to the line: 27.26 against the default 28.69 and the marked-up
    // 31.56.
    EXPECT_DOUBLE_EQ(line().PriceExcl, 27.26);
}

TEST_F(PriceGrid, SellPlusWithoutItsFlagIsNothing)
{
    // The percentage is filled in but its flag is N, and the flag decides.
    customer({{"SellPlusPromo", "N"}, {"SellPlus", 10.0}});
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    EXPECT_EQ(candidate(QStringLiteral("SELLP")), nullptr);
}

// ---- department and item pricing ----

TEST_F(PriceGrid, DepartmentPricingReplacesTheDefault)
{
    // This flag makes the load read the department's row, which must match both the account and
    // the item's department.
    customer({{"DeptPrice", "Y"}});
    insert("DEBDeptPrice", {{"CO", "01"},
                            {"Branch", "001"},
                            {"Account", "PRICING"},
                            {"DeptCode", "GROCERY"},
                            {"PriceCode", "P2"},
                            {"SellPlus", 10.0},
                            {"CostPlus", 5.0},
                            {"SellMinus", 3.0}});
    ASSERT_TRUE(load(QStringLiteral("SUGAR1")));
    // The department's price takes the place of the default instead of standing beside it, so code
    // that looks for DEFLT has to allow for its absence.
    EXPECT_EQ(candidate(QStringLiteral("DEFLT")), nullptr);
    const TPriceGridItem* d = candidate(QStringLiteral("DEPSP"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Description, QStringLiteral("Default Price (SellPlusDept)"));
    EXPECT_DOUBLE_EQ(d->PriceExcl, 22.55); // the trade price 20.50 plus 10 %
    EXPECT_EQ(d->PriceCode, QStringLiteral("P2"));
    ASSERT_NE(candidate(QStringLiteral("DEPCP")), nullptr);
    EXPECT_DOUBLE_EQ(candidate(QStringLiteral("DEPCP"))->PriceExcl, 17.74); // average 16.90 plus 5 % (0.845 to even)
    ASSERT_NE(candidate(QStringLiteral("DEPSM")), nullptr);
    // The 3 % comes off the base of 20.50 and not off the marked-up 22.55, which would have given
    // 21.87.
    EXPECT_DOUBLE_EQ(candidate(QStringLiteral("DEPSM"))->PriceExcl, 19.88); // 20.50 less 3 %
    EXPECT_EQ(candidate(QStringLiteral("DEPSM"))->Description, QStringLiteral("Dept Selling Minus"));
    // The base is the trade price before the department's percentages are applied.
    EXPECT_DOUBLE_EQ(spg_State().BaseExcl, 20.50);
}

TEST_F(PriceGrid, ItemPricingFollowsDepartmentPricing)
{
    customer({{"DeptPrice", "Y"}, {"ItemPrice", "Y"}});
    insert("DEBDeptPrice", {{"CO", "01"},
                            {"Branch", "001"},
                            {"Account", "PRICING"},
                            {"DeptCode", "GROCERY"},
                            {"PriceCode", "P2"},
                            {"SellPlus", 10.0},
                            {"SellMinus", 3.0}});
    // Uses another price code than the department row and leaves SellMinus out, so the two sources
    // can be told apart in the result.
    insert("DEBStockPrice", {{"CO", "01"},
                             {"Branch", "001"},
                             {"Account", "PRICING"},
                             {"StockCode", "SUGAR1"},
                             {"PriceCode", "01"},
                             {"SellPlus", 20.0}});
    ASSERT_TRUE(load(QStringLiteral("SUGAR1")));
    // 21.73 x 1.20 = 26.076, rounded to 26.08. The item's own price code 01 is used here, not the
    // department's P2.
    const TPriceGridItem* d = candidate(QStringLiteral("ITMSP"));
    ASSERT_NE(d, nullptr) << candidates().join(QLatin1Char(',')).toStdString();
    EXPECT_DOUBLE_EQ(d->PriceExcl, 26.08); // the retail price 21.73 plus 20 %
    // The item's price pushes out the department's default price, but the department's sell minus
    // made before it stays in the grid.
    EXPECT_EQ(candidate(QStringLiteral("DEPSP")), nullptr);
    EXPECT_NE(candidate(QStringLiteral("DEPSM")), nullptr);
    // The item row's settings replaced the department's: no item sell minus.
    EXPECT_EQ(candidate(QStringLiteral("ITMSM")), nullptr);
}

// ---- kits ----

TEST_F(PriceGrid, KitCostMarksUpOnlyTheVariableParts)
{
    setParam(QStringLiteral("CO"), 3, QStringLiteral("L"));
    customer({{"CostPlus", 10.0}, {"CostPlusCode", "L"}});
    ASSERT_TRUE(load(QStringLiteral("BRAAIPK")));
    // The variable parts cost 35.00 + 2 x 9.00 = 53.00, and 53.00 x 1.10 = 58.30; with the packing
    // that makes 62.30. Marking up the whole 57.00 would give 62.70.
    const TPriceGridItem* k = candidate(QStringLiteral("CSTPN"));
    ASSERT_NE(k, nullptr);
    // Charcoal 35.00 and two firelighters at 9.00 plus 10 %, and the packing 4.00 as it is.
    EXPECT_DOUBLE_EQ(k->PriceExcl, 62.30);
    // 62.30 x 1.15 = 71.645, rounded to 71.65.
    EXPECT_DOUBLE_EQ(k->PriceIncl, 71.65);
    EXPECT_EQ(k->Description, QStringLiteral("Last Cost Plus: 10 %"));
}

TEST_F(PriceGrid, KitAtNearZeroSellsAtItsCost)
{
    // Below the 0.02 % limit the percentage is ignored. Applied to the variable 53.00 it would add
    // 0.0053, and 57.0053 would round to 57.01.
    customer({{"CostPlus", 0.01}, {"CostPlusCode", "L"}});
    ASSERT_TRUE(load(QStringLiteral("BRAAIPK")));
    ASSERT_NE(candidate(QStringLiteral("CSTPN")), nullptr);
    EXPECT_DOUBLE_EQ(candidate(QStringLiteral("CSTPN"))->PriceExcl, 57.00);
}

TEST_F(PriceGrid, KitWithUnknownCostCodeGetsNoCostPlus)
{
    // M works for a plain item, where it means the last cost less rebate, but a kit has no cost
    // under that code. The load still succeeds and keeps the default price.
    customer({{"CostPlus", 10.0}, {"CostPlusCode", "M"}});
    ASSERT_TRUE(load(QStringLiteral("BRAAIPK")));
    EXPECT_EQ(candidate(QStringLiteral("CSTPN")), nullptr);
    ASSERT_NE(candidate(QStringLiteral("DEFLT")), nullptr);
}

TEST_F(PriceGrid, KitCostFailureIsPassedOn)
{
    customer({{"CostPlus", 10.0}, {"CostPlusCode", "L"}});
    // The first load has to succeed, so that the kit is the current item before its table goes.
    ASSERT_TRUE(load(QStringLiteral("BRAAIPK")));
    dropTable("STKKitMaster");
    // Builds the grid again for the item already loaded, so the failure comes from the kit cost
    // and not from loading the item.
    EXPECT_FALSE(spg_LoadPriceGrid());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("SPG-008"));
    EXPECT_TRUE(d->message.startsWith(
        QStringLiteral("\nFailed to calculate Kit Cost. Reason: [SysPriceGrid.spg_Kit_Cost_Calculation] SQL Error "
                       "reading object \"STKKitMaster\"")));
    // The dialog names the routine that was building the customer's prices, while the message
    // names the kit calculation where the read failed.
    EXPECT_EQ(d->routine, QStringLiteral("spg_LoadDebtorPricing"));
    EXPECT_EQ(d->program, QStringLiteral("SysPriceGrid"));
}

// ---- who gets customer pricing ----

TEST_F(PriceGrid, ScaleItemGetsCustomerPricingOnlyInTheScaleGroup)
{
    // Names the customer group that may have customer pricing on scale items.
    setParam(QStringLiteral("CO"), 64, QStringLiteral("SCALE"));
    // Three kinds of customer pricing are switched on together, so the single candidate expected
    // first shows that the group holds back each of them.
    customer({{"GroupCode", "OTHER"},
              {"CostPlus", 10.0},
              {"CostPlusCode", "L"},
              {"SellPlusPromo", "Y"},
              {"SellPlus", 5.0},
              {"SellMinusPromo", "Y"},
              {"SellMinus", 5.0}});
    ASSERT_TRUE(load(QStringLiteral("10002")));
    EXPECT_EQ(candidates().size(), 1) << candidates().join(QLatin1Char(',')).toStdString();
    // The group is the one thing changed; the same item and percentages then give the three
    // prices.
    exec(QStringLiteral("UPDATE DEBMaster SET GroupCode = ? WHERE Account = ?"),
         {QStringLiteral("SCALE"), QStringLiteral("PRICING")});
    openDocument(QStringLiteral("PRICING"), QStringLiteral("POSASL"));
    ASSERT_TRUE(load(QStringLiteral("10002")));
    EXPECT_NE(candidate(QStringLiteral("CSTPN")), nullptr);
    EXPECT_NE(candidate(QStringLiteral("SELLP")), nullptr);
    EXPECT_NE(candidate(QStringLiteral("SELLM")), nullptr);
}

TEST_F(PriceGrid, PromotionsOnlyForCustomersThatAllowThem)
{
    customer({{"AllowPromo", "N"}});
    // The document does hold contracts, so their absence from the grid is due to the customer's
    // flag and not to a lack of contracts.
    ASSERT_FALSE(CurrentDocument().PriceContracts.isEmpty());
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    // Milk stands for a contract with a price and bread for the other contract kind, CONSM, so
    // both are checked with the flag off and on.
    EXPECT_EQ(candidate(QStringLiteral("CONTR")), nullptr);
    ASSERT_TRUE(load(QStringLiteral("BREADW")));
    EXPECT_EQ(candidate(QStringLiteral("CONSM")), nullptr);
    exec(QStringLiteral("UPDATE DEBMaster SET AllowPromo = ? WHERE Account = ?"),
         {QStringLiteral("Y"), QStringLiteral("PRICING")});
    openDocument(QStringLiteral("PRICING"), QStringLiteral("POSASL"));
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    EXPECT_NE(candidate(QStringLiteral("CONTR")), nullptr);
    ASSERT_TRUE(load(QStringLiteral("BREADW")));
    EXPECT_NE(candidate(QStringLiteral("CONSM")), nullptr);
}

// ---- failures ----

struct FailureCase {
    const char* name;
    const char* table;
    const char* flag; // the customer's pricing flag that reaches the table
    // The error code in the dialog, which tells the failing part of the grid.
    const char* code;
    const char* message;
    // Whether the load still reports success after the error was shown.
    bool loads;
};

class GridFailure : public PriceGrid, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GridFailure, IsShownAndStopsWhereThePartSays)
{
    const FailureCase& c = GetParam();
    // Stays empty when the case needs no flag, since its table is read for a plain customer as
    // well.
    Row flags;
    if (*c.flag)
        flags << std::make_pair(c.flag, QVariant(QStringLiteral("Y")));
    // The customer and document are made while the table still exists, so the error comes from the
    // load that follows.
    customer(flags);
    dropTable(c.table);
    EXPECT_EQ(load(QStringLiteral("MILK2L")), c.loads);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QString::fromLatin1(c.code));
    // The dialog's text starts with a line break, which the table of cases leaves out.
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\n") + QString::fromLatin1(c.message)))
        << d->message.toStdString();
    EXPECT_EQ(d->program, QStringLiteral("SysPriceGrid"));
}

// A missing default price is shown, but the load goes on and succeeds. A failure in the deals,
// department prices or item prices ends the load, and the caller gets false.
INSTANTIATE_TEST_SUITE_P(Cases, GridFailure,
                         ::testing::Values(FailureCase{"DefaultPrice", "STKPrice", "", "SPG-001",
                                                       "[SysTillUtils.su_GetSellingPrice]", true},
                                           FailureCase{"Deals", "DEBDeals", "", "SPG-005",
                                                       "SQL Error reading object \"DEBDeals\". Reason: ", false},
                                           FailureCase{"DepartmentPricing", "DEBDeptPrice", "DeptPrice", "SPG-008",
                                                       "SQL Error on Table: DEBDeptPrice\r", false},
                                           FailureCase{"ItemPricing", "DEBStockPrice", "ItemPrice", "SPG-009",
                                                       "SQL Error on Table: DEBStockPrice\r", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
