/*
 * Checks how one price is chosen from the candidates in the global price grid, without reading any
 * stock data. The tests build the candidates by hand, put them in the grid and call one of two
 * selectors. spg_SelectBestPrice fills the document line when an item is loaded, while
 * spg_Select_QtyPrice chooses again after a quantity change and returns the candidate, if any. The
 * two differ in places, such as who wins a tie, so each has its own tests. The grid, the pricing
 * state and the current document are shared globals, which the fixture resets or replaces.
 */
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "stock/PriceGrid.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// A candidate as the grid builds them.
TPriceGridItem candidate(const char* code, int priority, double excl, const char* description = "")
{
    // The defaults describe a price open to everyone: a window from 1 to 999999, a minimum of 1,
    // and neither a deal nor a scale contract. The inclusive price is the exclusive one plus 15 %,
    // so 10 gives 11.50.
    TPriceGridItem c;
    c.Code = QString::fromLatin1(code);
    c.Priority = priority;
    c.PriceExcl = excl;
    c.PriceIncl = sfg_RoundValue(2, excl * 1.15);
    c.EffectivePrice = excl;
    c.FromQty = 1;
    c.ToQty = 999999;
    c.MinBuy = 1;
    c.DebDeal = QStringLiteral("N");
    c.ScaleContract = QStringLiteral("N");
    c.Description = QString::fromLatin1(description);
    return c;
}

TPriceGridItem contract(double excl, double from, double to, const char* number)
{
    TPriceGridItem c = candidate("CONTR", 2, excl, "Loyalty Contract Promotion");
    c.FromQty = from;
    c.ToQty = to;
    // The minimum starts equal to the lower end of the window; tests that need the two to differ
    // change it afterwards.
    c.MinBuy = from;
    c.PromoNo = QString::fromLatin1(number);
    c.PromoCode = QStringLiteral("Contr");
    return c;
}

// Priority is a parameter because it changes the rule: at 0 the deal outranks cheaper prices, at 1
// it has to win on price.
TPriceGridItem deal(double excl, int priority)
{
    TPriceGridItem c = candidate("DDEAL", priority, excl, "Debtors Deal");
    c.DebDeal = QStringLiteral("Y");
    c.PromoNo = QStringLiteral("DL9");
    c.DealUser = QStringLiteral("BACKOFF");
    c.DealDate = QStringLiteral("2026/01/02");
    return c;
}

class BestPrice : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // The line and the pricing state outlive a test, so a promotion code or quantity left by
        // one would steer the next.
        st_Clear_Header();
        st_Clear_Detail();
        CurrentDocument().Header.VATIndicator = QStringLiteral("I");
        CurrentDocument().Line.SellDecimal = 2;
        spg_State() = TPriceGridState();
    }
    void grid(std::initializer_list<TPriceGridItem> items)
    {
        // Each call replaces the whole grid, so a test can run several rounds. The order of the
        // items matters, because it decides ties.
        Glob().PriceGridList.clear();
        for (const TPriceGridItem& c : items)
            Glob().PriceGridList.append(c);
    }
    TDocLineGroup& line() { return CurrentDocument().Line; }
};

TEST_F(BestPrice, DefaultAloneHasNoPromotionCode)
{
    // 10.004 is rounded to the line's two decimals, giving 10.00. With no other candidate the old
    // price is that same 10.00.
    grid({candidate("DEFLT", 9, 10.004)});
    spg_SelectBestPrice();
    EXPECT_DOUBLE_EQ(line().PriceExcl, 10.0);
    EXPECT_TRUE(line().PromotionCode.isEmpty());
    EXPECT_DOUBLE_EQ(line().OldPriceExcl, 10.0);
    EXPECT_DOUBLE_EQ(line().MinPriceQty, 1);
}

TEST_F(BestPrice, PriorityZeroDealWinsOverCheaperContract)
{
    // Quantity 5 lies inside the contract's window of 1 to 99, so the contract at 7 is a real
    // rival and loses to the deal at 9 on priority alone.
    spg_State().PricingQty = 5;
    grid({contract(7, 1, 99, "C1"), candidate("DEFLT", 9, 10), deal(9, 0)});
    spg_SelectBestPrice();
    EXPECT_EQ(line().PromotionCode, QStringLiteral("DDEAL"));
    EXPECT_EQ(line().PromoNo, QStringLiteral("DL9"));
    EXPECT_DOUBLE_EQ(line().PriceExcl, 9);
    EXPECT_EQ(line().DebDeal, QStringLiteral("Y"));
}

TEST_F(BestPrice, PriorityOneDealCompetesOnPrice)
{
    grid({deal(9, 1), candidate("DEFLT", 9, 10)});
    spg_SelectBestPrice();
    EXPECT_DOUBLE_EQ(line().PriceExcl, 9);
    // A deal that wins on its price is marked as a deal, as one that outranks every price is.
    EXPECT_EQ(line().PromotionCode, QStringLiteral("DDEAL"));
    EXPECT_EQ(line().PromoNo, QStringLiteral("DL9"));
    EXPECT_EQ(line().DebDeal, QStringLiteral("Y"));
    // The same line is priced again, so the N below also shows that the deal mark of the first
    // round does not stay behind.
    grid({candidate("DEFLT", 9, 8), deal(9, 1)});
    spg_SelectBestPrice();
    EXPECT_DOUBLE_EQ(line().PriceExcl, 8);
    EXPECT_EQ(line().DebDeal, QStringLiteral("N"));
}

struct WindowCase {
    double qty;
    double price;
    const char* code;
    const char* number;
};

// The window runs from 10 to 99. Quantities 0 and 5 fall below it and get the default 10 without a
// code; 12 lies inside, and 99 shows that the upper end still counts.
class ContractWindow : public BestPrice, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ContractWindow, ContractCompetesOnlyInsideItsWindow)
{
    const WindowCase& c = GetParam();
    spg_State().PricingQty = c.qty;
    grid({contract(8, 10, 99, "CPR7"), candidate("DEFLT", 9, 10)});
    spg_SelectBestPrice();
    EXPECT_DOUBLE_EQ(line().PriceExcl, c.price);
    EXPECT_EQ(line().PromotionCode, QString::fromLatin1(c.code));
    EXPECT_EQ(line().PromoNo, QString::fromLatin1(c.number));
}

INSTANTIATE_TEST_SUITE_P(Quantities, ContractWindow,
                         ::testing::Values(WindowCase{0, 10, "", ""}, WindowCase{5, 10, "", ""},
                                           WindowCase{12, 8, "CONTR", "CPR7"}, WindowCase{99, 8, "CONTR", "CPR7"}));

TEST_F(BestPrice, ContractMinimumIsItsFromQuantity)
{
    spg_State().PricingQty = 12;
    TPriceGridItem c = contract(8, 10, 99, "CPR7");
    // MinBuy is set apart from FromQty to show which one is used: the line gets 10, the start of
    // the window, not 3.
    c.MinBuy = 3;
    grid({c, candidate("DEFLT", 9, 10)});
    spg_SelectBestPrice();
    EXPECT_DOUBLE_EQ(line().MinPriceQty, 10);
}

TEST_F(BestPrice, TiesGoToTheLaterCandidateOnLoad)
{
    // Both cost 10, so position decides and the second wins. Its label Sell- comes from the
    // description, not from the code SELLP, which yields no label with another description further
    // down.
    TPriceGridItem first = candidate("DEFLT", 9, 10, "Retail");
    TPriceGridItem second = candidate("SELLP", 3, 10, "Dept Selling Minus");
    grid({first, second});
    spg_SelectBestPrice();
    EXPECT_EQ(line().PromotionCode, QStringLiteral("Sell-"));
    // A contract that only equals the best wins without its number.
    spg_State().PricingQty = 5;
    grid({candidate("DEFLT", 9, 10), contract(10, 1, 99, "CPR1")});
    spg_SelectBestPrice();
    EXPECT_EQ(line().PromotionCode, QStringLiteral("CONTR"));
    EXPECT_TRUE(line().PromoNo.isEmpty());
}

struct DealQuantityCase {
    double qty;
    double price;
    const char* code;
};

class DealOnQuantityChange : public BestPrice, public ::testing::WithParamInterface<DealQuantityCase> {};

// A deal from 5 up competes for the quantity only from its minimum; below it the cheapest
// other price is taken.
TEST_P(DealOnQuantityChange, ADealCompetesOnlyFromItsMinimum)
{
    const DealQuantityCase& c = GetParam();
    TPriceGridItem d = deal(9, 1);
    d.MinBuy = 5;
    grid({candidate("DEFLT", 9, 10), d});
    spg_State().PricingQty = c.qty;
    const auto chosen = spg_Select_QtyPrice();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_DOUBLE_EQ(chosen->PriceExcl, c.price);
    // Unlike the choice on load, which leaves a default price without a code, the choice on
    // quantity writes DEFLT to the line.
    EXPECT_EQ(line().PromotionCode, QString::fromLatin1(c.code));
}

INSTANTIATE_TEST_SUITE_P(Quantities, DealOnQuantityChange,
                         ::testing::Values(DealQuantityCase{1, 10, "DEFLT"}, DealQuantityCase{4.99, 10, "DEFLT"},
                                           DealQuantityCase{5, 9, "DDEAL"}, DealQuantityCase{6, 9, "DDEAL"}));

TEST_F(BestPrice, TiesGoToTheEarlierCandidateOnQuantityChange)
{
    // The two promotion numbers exist only to tell the equal prices apart. The rule is the reverse
    // of the one on load, where the later candidate wins.
    TPriceGridItem first = candidate("DEFLT", 9, 10);
    first.PromoNo = QStringLiteral("FIRST");
    TPriceGridItem second = candidate("SELLM", 3, 10);
    second.PromoNo = QStringLiteral("SECOND");
    grid({first, second});
    const auto chosen = spg_Select_QtyPrice();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->PromoNo, QStringLiteral("FIRST"));
    EXPECT_EQ(line().PromotionCode, QStringLiteral("DEFLT"));
}

TEST_F(BestPrice, RuleLabelsAndTheCandidatesTheyNeverMatch)
{
    struct Case {
        const char* code;
        const char* description;
        const char* label;
    };
    // The first three descriptions give a short label. The last three, worded with a colon and a
    // percentage, give none although they speak of the same kinds of rule.
    for (const Case& c :
         {Case{"DEPSP", "Default Price (SellPlusDept)", "Sell+"}, Case{"ITMCP", "item cost plus", "Cost+"},
          Case{"DEPSM", "Dept Selling Minus", "Sell-"}, Case{"CSTPN", "Last Cost Plus: 10 %", ""},
          Case{"SELLP", "Sell.Plus : 5 %", ""}, Case{"SELLM", "Selling Minus: 5 %", ""}}) {
        grid({candidate(c.code, 3, 10, c.description)});
        spg_SelectBestPrice();
        EXPECT_EQ(line().PromotionCode, QString::fromLatin1(c.label)) << c.description;
    }
}

TEST_F(BestPrice, WonDealShowsCheapestOtherPriceAsOldPrice)
{
    // The deal at 8 wins by priority 0. The old price is the lowest among the others, 10.50 rather
    // than the default's 12, and two candidates sharing it do no harm.
    grid({deal(8, 0), candidate("DEFLT", 9, 12), candidate("SELLM", 3, 10.5), candidate("CSTPN", 3, 10.5)});
    spg_SelectBestPrice();
    EXPECT_DOUBLE_EQ(line().DealPriceExcl, 8);
    EXPECT_DOUBLE_EQ(line().OldPriceExcl, 10.5);
    EXPECT_DOUBLE_EQ(line().OldPriceIncl, sfg_RoundValue(2, 10.5 * 1.15));
    EXPECT_DOUBLE_EQ(line().OldPrice, line().OldPriceIncl);
    EXPECT_EQ(line().Supervisor2, QStringLiteral("BACKOFF"));
}

TEST_F(BestPrice, SplitLineKeepsItsSplitPrice)
{
    // A line with a split code already has its share of a price, so the default of 10 in the grid
    // must not overwrite 49.57.
    line().SplitCode = 800006;
    line().PriceExcl = 49.57;
    grid({candidate("DEFLT", 9, 10)});
    spg_SelectBestPrice();
    EXPECT_DOUBLE_EQ(line().PriceExcl, 49.57);
}

TEST_F(BestPrice, ScaleContractWinsOutsideAnyWindow)
{
    // The window of 10 to 20 is there to be ignored: no pricing quantity is set, and the Y in
    // ScaleContract lets the contract win all the same.
    TPriceGridItem scale = contract(7, 10, 20, "SC1");
    scale.ScaleContract = QStringLiteral("Y");
    grid({scale, candidate("DEFLT", 9, 10)});
    spg_SelectBestPrice();
    EXPECT_EQ(line().PromotionCode, QStringLiteral("CONTR"));
    EXPECT_EQ(line().PromoNo, QStringLiteral("SC1"));
    EXPECT_DOUBLE_EQ(line().PriceExcl, 7);
}

// ---- choosing again after a quantity change ----

TEST_F(BestPrice, QuantityPriceNeverReplacesDealOrForcedPrice)
{
    grid({candidate("DEFLT", 9, 10)});
    // An empty result tells the caller to leave the price alone. A deal already on the line causes
    // it, and so does a priority 0 candidate in the grid, even at 12 against the default's 10.
    line().PromotionCode = QStringLiteral("DDEAL");
    EXPECT_FALSE(spg_Select_QtyPrice().has_value());
    line().PromotionCode.clear();
    grid({candidate("DEFLT", 9, 10), candidate("CONSD", 0, 12)});
    EXPECT_FALSE(spg_Select_QtyPrice().has_value());
}

TEST_F(BestPrice, QuantityPriceSkipsFreeCandidatesAndLoyaltyWithoutCard)
{
    TPriceGridItem loyalty = contract(6, 1, 99, "L1");
    loyalty.Code = QStringLiteral("INFIN");
    // CONSD at 0 would be the cheapest, but a zero price is passed over. INFIN at 6 is passed over
    // too until the document carries a loyalty number, and then it beats the default.
    grid({candidate("CONSD", 3, 0), loyalty, candidate("DEFLT", 9, 10)});
    auto chosen = spg_Select_QtyPrice();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->Code, QStringLiteral("DEFLT"));
    CurrentDocument().Loyalty.LoyaltyField1 = QStringLiteral("6001000123");
    chosen = spg_Select_QtyPrice();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->Code, QStringLiteral("INFIN"));
}

struct UsedUpCase {
    const char* name;
    double from, to, maxPerCust, qty;
    bool usedUp;
};

// A contract is used up when the quantity reaches the top of its window or the customer's limit.
// Quantity 10 in 1 to 10 sets status X, and so does 5 against a limit of 5, while 5 against 6 does
// not. A limit of 0 means no limit, as the case Inside shows.
class ContractUsedUp : public BestPrice, public ::testing::WithParamInterface<UsedUpCase> {};

TEST_P(ContractUsedUp, MarksTheLine)
{
    const UsedUpCase& c = GetParam();
    spg_State().PricingQty = c.qty;
    TPriceGridItem k = contract(8, c.from, c.to, "CPR3");
    k.MaxPerCust = c.maxPerCust;
    grid({k, candidate("DEFLT", 9, 10)});
    const auto chosen = spg_Select_QtyPrice();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->PromoNo, QStringLiteral("CPR3"));
    EXPECT_EQ(line().Status, c.usedUp ? QStringLiteral("X") : QStringLiteral(""));
    EXPECT_EQ(line().LoyaltyContract, QStringLiteral("Y"));
    EXPECT_DOUBLE_EQ(line().MaxPerCust, c.maxPerCust);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContractUsedUp,
                         ::testing::Values(UsedUpCase{"OneOnly", 1, 1, 0, 1, true},
                                           UsedUpCase{"AtTheTop", 1, 10, 0, 10, true},
                                           UsedUpCase{"LimitReached", 1, 99, 5, 5, true},
                                           UsedUpCase{"LimitNotReached", 1, 99, 6, 5, false},
                                           UsedUpCase{"Inside", 1, 99, 0, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
