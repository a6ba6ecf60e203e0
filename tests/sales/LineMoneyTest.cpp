/*
 * Checks the money side of a till sales line: the discount, the line totals with VAT, the cost
 * floor and the text and colours the grid shows. The calculation tests fill the shared current
 * document and the session globals, call CalculateDiscount or CalculateLineTotal, then read the
 * results back from the same line and from the recorded dialogs. Because that state is shared, the
 * fixture clears header and line before a test body runs, and inputs must be in place before the
 * call. The grid tests need none of this, as they pass plain values to functions and compare what
 * comes back.
 */
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SessionRecords.h"
#include "documents/CurrentDocument.h"
#include "sales/LineGrid.h"
#include "sales/LineTotals.h"
#include "support/TillTestEnv.h"

#include <ostream>

namespace till::test {
namespace {

// Overwrites the first entry that matches both code and number, and appends a new one if none
// does. Updating in place avoids a second entry for the same key, which a lookup that stops at the
// first match would never reach.
void setParam(const QString& code, int no, const QString& value)
{
    for (TParameter& p : Glob().TillParamList)
        if (p.ParamCode == code && p.ParamNo == no) {
            p.ParamValue = value;
            return;
        }
    Glob().TillParamList.append(TParameter{code, no, QString(), value});
}

// Gives the code of the latest TfrmCMN001 dialog, or a null QString when none was shown. Qt treats
// null and empty strings as equal, so a table row with "" as its error code asserts that no such
// dialog carried a code.
QString lastCode()
{
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    return d ? d->code : QString();
}

class LineMoneyTest : public TillTest {
protected:
    // The base set-up runs first, then the document is cleared, and TxTp is written after the
    // clearing so that it cannot be wiped again. The dialog log is emptied last, so a test that
    // expects it to be empty is not upset by anything logged during set-up.
    void SetUp() override
    {
        TillTest::SetUp();
        st_Clear_Header();
        st_Clear_Detail();
        CurrentDocument().Header.TxTp = QStringLiteral("POSCSH");
        sfg_ClearDialogLog();
    }
    // Returns a reference to the live line, not a copy: CalculateDiscount takes no arguments and
    // works on this same object.
    TDocLineGroup& line() { return CurrentDocument().Line; }
};

// ---- discounts ----

struct DiscountCase {
    // Becomes the suffix of the generated test name, so it must be unique within the table and
    // hold only characters that GoogleTest accepts there.
    const char* name;
    // "P" reads the value as a percentage of price times quantity, "V" as an amount for one unit.
    const char* type;
    double value;
    double price;
    double quantity;
    // Decides whether the user's maximum applies: the rows with CONT1, INFIN and DDEAL go beyond
    // 15% and are still accepted.
    const char* promotionCode;
    // Text of USER parameter 55, the highest discount percentage. Blank, "0" and text that is not
    // a number all mean no maximum.
    const char* user55;
    bool accepted;
    // Discount for the whole line, not per unit. It is compared only in accepted rows, so the 0 in
    // a refused row asserts nothing.
    double lineDiscount;
    // Empty when no dialog is expected. A percentage over the maximum gives 002T-029, an amount
    // over it gives 002T-030.
    const char* errorCode;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// messages instead of a raw byte dump of the struct.
void PrintTo(const DiscountCase& c, std::ostream* os) { *os << c.name; }

// Adds WithParamInterface rather than TestWithParam because LineMoneyTest already brings in
// ::testing::Test, and a second copy of that base would make the class ambiguous.
class DiscountTest : public LineMoneyTest, public ::testing::WithParamInterface<DiscountCase> {};

TEST_P(DiscountTest, WorksOutTheLineDiscountWithinTheUsersMaximum)
{
    const DiscountCase& c = GetParam();
    // Written for each row, blank ones included, so the outcome does not depend on what the
    // parameter list held before.
    setParam(QStringLiteral("USER"), 55, QString::fromLatin1(c.user55));
    line().DiscountType = QString::fromLatin1(c.type);
    line().DiscountValue = c.value;
    line().Price = c.price;
    line().Quantity = c.quantity;
    line().PromotionCode = QString::fromLatin1(c.promotionCode);
    EXPECT_EQ(CalculateDiscount(), c.accepted);
    if (c.accepted) {
        EXPECT_DOUBLE_EQ(line().LineDiscount, c.lineDiscount);
    }
    EXPECT_EQ(lastCode(), QString::fromLatin1(c.errorCode));
    // The expected text quotes 15%, so a row with an error code has to use "15" as its maximum.
    if (*c.errorCode) {
        const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
        EXPECT_TRUE(d->message.contains(QStringLiteral("User Profile Cannot Exceed 15% Discount")))
            << d->message.toStdString();
        // Compared as a whole, including the trailing space.
        EXPECT_EQ(d->logMessage, QStringLiteral("User Parameters [55] "));
    }
}

// Amounts are rounded to two decimals with ties going to the even digit: 10% of 3 x 19.99 is
// 5.997, giving 6.00, while 5% of 10.50 is 0.525, giving 0.52. A "V" discount is turned into a
// share of the line for the limit, so 2 off 10 is 20% and fails against 15. The limit is
// inclusive, as exactly 15% passes. A line worth 0 has no share to work out: an amount off it is
// refused when a maximum is set and accepted at 1.00 when none is.
INSTANTIATE_TEST_SUITE_P(
    Discounts, DiscountTest,
    ::testing::Values(DiscountCase{"PercentRoundsHalfToEven", "P", 10, 19.99, 3, "", "", true, 6.00, ""},
                      DiscountCase{"PercentTieGoesToEven", "P", 5, 10.50, 1, "", "", true, 0.52, ""},
                      DiscountCase{"ValuePerUnit", "V", 2.50, 19.99, 3, "", "", true, 7.50, ""},
                      DiscountCase{"ValueTieGoesToEven", "V", 0.125, 10, 1, "", "", true, 0.12, ""},
                      DiscountCase{"PercentOverMaximum", "P", 20, 10, 1, "", "15", false, 0, "002T-029"},
                      DiscountCase{"PercentAtMaximum", "P", 15, 10, 1, "", "15", true, 1.50, ""},
                      DiscountCase{"ValueOverMaximum", "V", 2, 10, 1, "", "15", false, 0, "002T-030"},
                      DiscountCase{"ContractUpToAll", "P", 100, 10, 1, "CONT1", "15", true, 10.00, ""},
                      DiscountCase{"LoyaltyContract", "P", 20, 10, 1, "INFIN", "15", true, 2.00, ""},
                      DiscountCase{"CustomerDeal", "V", 5, 10, 1, "DDEAL", "15", true, 5.00, ""},
                      DiscountCase{"NoMaximumWhenBlank", "P", 60, 10, 1, "", "", true, 6.00, ""},
                      DiscountCase{"NoMaximumWhenNotANumber", "P", 60, 10, 1, "", "abc", true, 6.00, ""},
                      DiscountCase{"NoMaximumWhenZero", "P", 60, 10, 1, "", "0", true, 6.00, ""},
                      DiscountCase{"ValueOnALineWorthNothingIsAll", "V", 1, 0, 1, "", "15", false, 0, "002T-030"},
                      DiscountCase{"ValueOnALineWorthNothingWithoutMaximum", "V", 1, 0, 1, "", "", true, 1.00, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A false result does not imply that the user was told something. A discount value of 0 returns
// false with nothing in the dialog log, unlike the refusals over the maximum.
TEST_F(LineMoneyTest, NoDiscountIsRefusedWithoutAWord)
{
    line().DiscountType = QStringLiteral("P");
    line().DiscountValue = 0;
    EXPECT_FALSE(CalculateDiscount());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// ---- line totals ----

struct TotalCase {
    const char* name;
    double price;
    double quantity;
    // Amount taken off the whole line: 3 x 19.99 less 6.00 leaves 53.97.
    double lineDiscount;
    double vatRate;
    // "I" means the price includes VAT, "E" means VAT is added on top, and "N" charges none even
    // though the row has a rate of 15.
    const char* indicator;
    const char* txTp;
    // Cost of one unit without VAT. The rows with 0 here keep the cost floor out of the way.
    double costExcl;
    // Lowers the floor: with cost 100 and rebate 5, a price of 95.00 passes.
    double rebate;
    const char* promotionCode;
    const char* debDeal;
    const char* sellBelowCost;
    // USER parameter 12. "N" holds the user to the cost floor, "Y" lets a line at 50 pass against
    // a cost of 100.
    const char* user12;
    // USER parameter 4. "Y" accepts a price of 0, which is otherwise refused with 002T-031.
    const char* user4;
    // Passed as the second argument of CalculateLineTotal; true also lets a price of 0 through.
    bool emptiesMode;
    bool accepted;
    // Stays on the document's own price basis: 115 in the inclusive row and 100 in the exclusive
    // one, though both come to 100 without VAT and 115 with it.
    double lineTotal;
    double vat;
    double excl;
    double incl;
    const char* errorCode;
};
void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.name; }

// Built on LineMoneyTest so that each row starts from a cleared document.
class LineTotalTest : public LineMoneyTest, public ::testing::WithParamInterface<TotalCase> {};

TEST_P(LineTotalTest, WorksOutTotalsVatAndTheCostFloor)
{
    const TotalCase& c = GetParam();
    setParam(QStringLiteral("USER"), 12, QString::fromLatin1(c.user12));
    setParam(QStringLiteral("USER"), 4, QString::fromLatin1(c.user4));
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Replaces the POSCSH set by the fixture, which the POSCSR row needs in order to be exempt
    // from the cost floor.
    h.TxTp = QString::fromLatin1(c.txTp);
    h.VATIndicator = QString::fromLatin1(c.indicator);
    line().Price = c.price;
    // Holds the same figure as Price even in inclusive rows. Those still expect 100 without VAT
    // from 115, so the total has to be taken from the inclusive price.
    line().PriceExcl = c.price;
    line().Quantity = c.quantity;
    line().LineDiscount = c.lineDiscount;
    line().VATRate = c.vatRate;
    line().CostExcl = c.costExcl;
    line().RebAvgAmnt = c.rebate;
    line().CostDecimal = 2;
    line().SellDecimal = 2;
    line().PromotionCode = QString::fromLatin1(c.promotionCode);
    line().DebDeal = QString::fromLatin1(c.debDeal);
    line().SellBelowCost = QString::fromLatin1(c.sellBelowCost);
    // Stock type "M" would work out its own cost from the margin and overwrite the CostExcl given
    // by the row.
    line().StockType = QStringLiteral("S");
    // The quantity is supplied twice, on the line and as an argument, and the two are kept equal.
    EXPECT_EQ(CalculateLineTotal(c.quantity, c.emptiesMode), c.accepted);
    EXPECT_EQ(lastCode(), QString::fromLatin1(c.errorCode));
    // A refused zero price ends here without looking at the amounts. A below-cost refusal,
    // 002T-032, goes on, because the line must carry full totals even though the call returned
    // false.
    if (QByteArray(c.errorCode) == "002T-031")
        return;
    EXPECT_DOUBLE_EQ(line().LineTotal, c.lineTotal);
    EXPECT_DOUBLE_EQ(line().LineVAT, c.vat);
    EXPECT_DOUBLE_EQ(line().LineTotalExcl, c.excl);
    EXPECT_DOUBLE_EQ(line().LineTotalIncl, c.incl);
    // TotalCostExcl is itself a result of the call, so this checks that profit and cost agree with
    // each other rather than against a figure in the table.
    EXPECT_DOUBLE_EQ(line().Profit, sfg_RoundValue(2, c.excl - line().TotalCostExcl));
}

INSTANTIATE_TEST_SUITE_P(
    Totals, LineTotalTest,
    ::testing::Values(
        TotalCase{"InclusivePrices",
                  115,
                  1,
                  0,
                  15,
                  "I",
                  "POSCSH",
                  0,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "N",
                  false,
                  true,
                  115,
                  15,
                  100,
                  115,
                  ""},
        TotalCase{"ExclusivePrices",
                  100,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  0,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "N",
                  false,
                  true,
                  100,
                  15,
                  100,
                  115,
                  ""},
        TotalCase{"NoVatDocument", 100,  1,   0, 15,  "N", "POSCSH", 0, 0, "", "N", "N", "Y", "N",
                  false,           true, 100, 0, 100, 100, ""},
        TotalCase{"ZeroRatedItem", 100,  2,   0, 0,   "I", "POSCSH", 0, 0, "", "N", "N", "Y", "N",
                  false,           true, 200, 0, 200, 200, ""},
        TotalCase{"InclusiveVatRounds",
                  10,
                  1,
                  0,
                  15,
                  "I",
                  "POSCSH",
                  0,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "N",
                  false,
                  true,
                  10,
                  1.30,
                  8.70,
                  10,
                  ""},
        TotalCase{"VatTieGoesToEven",
                  0.25,
                  1,
                  0,
                  10,
                  "E",
                  "POSCSH",
                  0,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "N",
                  false,
                  true,
                  0.25,
                  0.02,
                  0.25,
                  0.27,
                  ""},
        TotalCase{"DiscountComesOff",
                  19.99,
                  3,
                  6.00,
                  15,
                  "E",
                  "POSCSH",
                  0,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "N",
                  false,
                  true,
                  53.97,
                  8.10,
                  53.97,
                  62.07,
                  ""},
        TotalCase{
            "ZeroPriceRefused", 0, 1, 0, 15, "E", "POSCSH", 0, 0, "", "N", "N", "Y", "N", false, false, 0, 0, 0, 0,
            "002T-031"},
        TotalCase{"ZeroPriceWithUser4",
                  0,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  0,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "Y",
                  false,
                  true,
                  0,
                  0,
                  0,
                  0,
                  ""},
        TotalCase{"ZeroPriceInEmptiesMode",
                  0,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  0,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "N",
                  true,
                  true,
                  0,
                  0,
                  0,
                  0,
                  ""},
        TotalCase{"BelowNettCostRefused",
                  99.90,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  0,
                  "",
                  "N",
                  "N",
                  "N",
                  "N",
                  false,
                  false,
                  99.90,
                  14.98,
                  99.90,
                  114.88,
                  "002T-032"},
        TotalCase{"AtTheToleranceEdgePasses",
                  99.95,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  0,
                  "",
                  "N",
                  "N",
                  "N",
                  "N",
                  false,
                  true,
                  99.95,
                  14.99,
                  99.95,
                  114.94,
                  ""},
        TotalCase{"RebateLowersTheFloor",
                  95.00,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  5,
                  "",
                  "N",
                  "N",
                  "N",
                  "N",
                  false,
                  true,
                  95,
                  14.25,
                  95,
                  109.25,
                  ""},
        TotalCase{"NoCostFloorOnReturns",
                  50,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSR",
                  100,
                  0,
                  "",
                  "N",
                  "N",
                  "N",
                  "N",
                  false,
                  true,
                  50,
                  7.50,
                  50,
                  57.50,
                  ""},
        TotalCase{"NoCostFloorWhenAllowed",
                  50,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  0,
                  "",
                  "N",
                  "Y",
                  "N",
                  "N",
                  false,
                  true,
                  50,
                  7.50,
                  50,
                  57.50,
                  ""},
        TotalCase{"NoCostFloorForTheUser",
                  50,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  0,
                  "",
                  "N",
                  "N",
                  "Y",
                  "N",
                  false,
                  true,
                  50,
                  7.50,
                  50,
                  57.50,
                  ""},
        TotalCase{"NoCostFloorOnContracts",
                  50,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  0,
                  "CONT1",
                  "N",
                  "N",
                  "N",
                  "N",
                  false,
                  true,
                  50,
                  7.50,
                  50,
                  57.50,
                  ""},
        TotalCase{"NoCostFloorOnDeals",
                  50,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  0,
                  "DDEAL",
                  "Y",
                  "N",
                  "N",
                  "N",
                  false,
                  true,
                  50,
                  7.50,
                  50,
                  57.50,
                  ""},
        TotalCase{"CostFloorOnStandardPrice",
                  50,
                  1,
                  0,
                  15,
                  "E",
                  "POSCSH",
                  100,
                  0,
                  "DEFLT",
                  "N",
                  "N",
                  "N",
                  "N",
                  false,
                  false,
                  50,
                  7.50,
                  50,
                  57.50,
                  "002T-032"}),
    [](const auto& info) { return std::string(info.param.name); });

// On an inclusive document the refusal quotes amounts with VAT, although cost and rebate are
// stored on the line without it.
TEST_F(LineMoneyTest, BelowCostNamesTheAmountsAsTheDocumentShowsThem)
{
    setParam(QStringLiteral("USER"), 12, QStringLiteral("N"));
    CurrentDocument().Header.VATIndicator = QStringLiteral("I");
    line().Price = 57.50;
    line().Quantity = 1;
    line().VATRate = 15;
    line().CostExcl = 100;
    // Must match CostExcl plus 15%, since the nett cost in the message is built on the inclusive
    // side.
    line().CostIncl = 115;
    line().RebAvgAmnt = 10;
    line().CostDecimal = 2;
    line().SellDecimal = 2;
    line().SellBelowCost = QStringLiteral("N");
    EXPECT_FALSE(CalculateLineTotal(1, false));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    // The rebate of 10 becomes 11.50 with VAT, and 115 less 11.50 gives the nett cost of 103.50.
    // The match includes the carriage returns between the parts.
    EXPECT_TRUE(d->message.contains(QStringLiteral(
        "You CANNOT Sell this Item BELOW NETT COST\r\rNett Cost : 103.50\rSelling Price : 57.50\rRebate : 11.50")))
        << d->message.toStdString();
    // The refusal also leaves the parameter responsible in the session globals, apart from the
    // dialog text.
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("User Parameter [12]"));
    // The rest of the line is still worked out.
    EXPECT_DOUBLE_EQ(line().Profit, sfg_RoundValue(2, 50 - 100));
}

// Walks one line through three calls in a row, each building on what the previous one left behind.
// The order of the steps therefore matters.
TEST_F(LineMoneyTest, MiscellaneousItemsTakeTheirCostFromTheirMargin)
{
    CurrentDocument().Header.VATIndicator = QStringLiteral("E");
    line().StockType = QStringLiteral("M");
    line().Price = 100;
    line().PriceExcl = 100;
    line().PriceIncl = 115;
    line().Quantity = 2;
    line().VATRate = 15;
    // Margin as a percentage of the selling price, not a mark-up on cost: 25% of 100 leaves a cost
    // of 75, and 86.25 with VAT.
    line().MiscGP = 25;
    line().CostDecimal = 2;
    line().SellDecimal = 2;
    ASSERT_TRUE(CalculateLineTotal(2, false));
    EXPECT_DOUBLE_EQ(line().CostExcl, 75);
    EXPECT_DOUBLE_EQ(line().CostIncl, 86.25);
    EXPECT_DOUBLE_EQ(line().AvgCostExcl, 100);
    // Two units at 75. The line sells for 200, which leaves the profit of 50 checked next.
    EXPECT_DOUBLE_EQ(line().TotalCostExcl, 150);
    EXPECT_DOUBLE_EQ(line().Profit, 50);

    // An item sold without profit shows none; a value-added-service line keeps its own cost.
    line().NoProfitMisc = QStringLiteral("Y");
    ASSERT_TRUE(CalculateLineTotal(2, false));
    EXPECT_DOUBLE_EQ(line().Profit, 0);
    // The tenth character, R here, marks the line as value-added service. It must be in place
    // before the call, which reads it to decide whether the cost may be replaced.
    line().SapDocNo = QStringLiteral("NN022NNNNRNNNNNNNNNN");
    // Differs from the 75 that the margin would give, so the check shows that the line's own cost
    // survived.
    line().CostExcl = 10;
    ASSERT_TRUE(CalculateLineTotal(2, false));
    EXPECT_DOUBLE_EQ(line().CostExcl, 10);
    // 200 less 2 x 10. NoProfitMisc is still "Y" at this point, so the service mark wins over the
    // rule that shows no profit.
    EXPECT_DOUBLE_EQ(line().Profit, 180);
}

// The first half gives the line a link code and the session a sales rep. The second half takes
// both away and adds a dispatch warehouse, to show the fallbacks on the same line.
TEST_F(LineMoneyTest, FlagsLinkQuantityWarehouseAndSalesrepFollowTheLine)
{
    Glob().SessionSalesRepCode = QStringLiteral("R01");
    CurrentDocument().Header.WH = QStringLiteral("01");
    line().Price = 10;
    line().Quantity = 3;
    // Three different decimal counts are used so that a mix-up of their places in the flags would
    // show.
    line().QtyDecimal = 3;
    line().CostDecimal = 4;
    line().SellDecimal = 2;
    line().LinkCode = QStringLiteral("CASE");
    line().Units = 12;
    ASSERT_TRUE(CalculateLineTotal(3, false));
    // The third, fourth and fifth characters hold the quantity, cost and selling price decimals,
    // here 3, 4 and 2. The grid text functions read their digits from the same layout.
    EXPECT_EQ(line().SapDocNo, QStringLiteral("NN342NNNNNNNNNNNNNNN"));
    // With a link code the quantity is counted in linked units: 3 x 12.
    EXPECT_DOUBLE_EQ(line().LinkQty, 36);
    // No dispatch warehouse is set yet, so the header's warehouse is used.
    EXPECT_EQ(line().Wh, QStringLiteral("01"));
    EXPECT_EQ(line().SalesRep, QStringLiteral("R01"));

    // Units stays at 12, which shows that the link code, not the unit count, switches the
    // multiplication on: the link quantity drops back to 3.
    line().LinkCode.clear();
    line().DispatchWH = QStringLiteral("09");
    // With no rep in the session, the one on the document header is taken.
    Glob().SessionSalesRepCode.clear();
    CurrentDocument().Header.SalesRep = QStringLiteral("R02");
    ASSERT_TRUE(CalculateLineTotal(3, false));
    EXPECT_DOUBLE_EQ(line().LinkQty, 3);
    EXPECT_EQ(line().Wh, QStringLiteral("09"));
    EXPECT_EQ(line().SalesRep, QStringLiteral("R02"));
}

// ---- how the grid draws a line ----

struct LookCase {
    const char* name;
    const char* promotionCode;
    const char* stockType;
    const char* description;
    // Passed in by the caller; without it an empties line keeps the colours of its promotion code.
    bool emptiesColoured;
    // Empty when no rule matches, meaning the row has no colour of its own.
    const char* background;
    const char* text;
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

// Derives straight from TestWithParam, since the look depends on the arguments alone and no
// document has to be prepared.
class GridLookTest : public ::testing::TestWithParam<LookCase> {};

// Both colours are checked together because a rule replaces the pair: a background kept with
// another rule's text colour could become unreadable.
TEST_P(GridLookTest, LaterRulesWin)
{
    const LookCase& c = GetParam();
    const TGridLook look = ssl_GridRowLook(QString::fromLatin1(c.promotionCode), QString::fromLatin1(c.stockType),
                                           QString::fromLatin1(c.description), c.emptiesColoured);
    EXPECT_EQ(look.background, QString::fromLatin1(c.background));
    EXPECT_EQ(look.text, QString::fromLatin1(c.text));
}

// Several rows match two rules at once to fix their order. PROMO alone gives #6D6D6D, but with
// stock type "H" the title's black wins, and with "E" the empties colour wins if it is switched
// on. For a heading the description decides further: "--TOTAL-- Dairy" turns grey while "Dairy"
// stays black.
INSTANTIATE_TEST_SUITE_P(
    Colours, GridLookTest,
    ::testing::Values(LookCase{"Plain", "", "S", "Milk", false, "", ""},
                      LookCase{"Standard", "DEFLT", "S", "Milk", false, "", ""},
                      LookCase{"Promotion", "PROMO", "S", "Milk", false, "#6D6D6D", "#FFFFFF"},
                      LookCase{"Combo", "COMBO", "S", "Milk", false, "#FFDBCA", "#000000"},
                      LookCase{"Contract", "CONTR", "S", "Milk", false, "#FF0000", "#FFFFFF"},
                      LookCase{"Deal", "DDEAL", "S", "Milk", false, "#008000", "#FFFFFF"},
                      LookCase{"CostPlus", "CPL05", "S", "Milk", false, "#0000FF", "#FFFFFF"},
                      LookCase{"SellPlus", "SLP10", "S", "Milk", false, "#FFFF00", "#000000"},
                      LookCase{"SellMinus", "SLM10", "S", "Milk", false, "#800080", "#FFFFFF"},
                      LookCase{"FreeItem", "FREEC", "S", "Milk", false, "#FFDBCA", "#000000"},
                      LookCase{"VariantBand", "VARPR", "S", "Milk", false, "#FF80FF", "#FFFFFF"},
                      LookCase{"VariantMultiple", "VARPX", "S", "Milk", false, "#7EBEBE", "#FFFFFF"},
                      LookCase{"TitleLine", "", "H", "Dairy", false, "#000000", "#FFFFFF"},
                      LookCase{"BlockTotal", "", "H", "--TOTAL-- Dairy", false, "#C0C0C0", "#000000"},
                      LookCase{"TitleBeatsPromotion", "PROMO", "H", "Dairy", false, "#000000", "#FFFFFF"},
                      LookCase{"Empties", "", "E", "Crate", true, "#D8E996", "#000000"},
                      LookCase{"EmptiesBeatPromotion", "PROMO", "E", "Crate", true, "#D8E996", "#000000"},
                      LookCase{"EmptiesNotColouredWithoutUser82", "PROMO", "E", "Crate", false, "#6D6D6D", "#FFFFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Quantities take their decimals from the third character of the flags and prices from the fifth,
// so 2.5 with a 3 there becomes 2.500.
TEST(GridTextTest, DecimalsComeFromTheLinesFlags)
{
    EXPECT_EQ(ssl_GridQuantityText(2.5, QStringLiteral("NN322NNNNNNNNNNNNNNN")), QStringLiteral("2.500"));
    EXPECT_EQ(ssl_GridQuantityText(2, QStringLiteral("NN022NNNNNNNNNNNNNNN")), QStringLiteral("2"));
    // The quantity digit is 0 and the cost digit 2, so four decimals can only come from the fifth
    // character.
    EXPECT_EQ(ssl_GridPriceText(9.999, QStringLiteral("NN024NNNNNNNNNNNNNNN")), QStringLiteral("9.9990"));
    // No digit where the decimals belong: two decimals.
    EXPECT_EQ(ssl_GridQuantityText(2, QStringLiteral("NNXNNNN")), QStringLiteral("2.00"));
    // Flags that are too short to hold the digit fall back to two decimals as well.
    EXPECT_EQ(ssl_GridPriceText(1.5, QString()), QStringLiteral("1.50"));
    // Totals take no flags and show two decimals, with the tie at 12.345 going down to the even 4.
    EXPECT_EQ(ssl_GridTotalText(12.345), QStringLiteral("12.34"));
    // The two strings differ only in the tenth character: B marks a service line, N does not.
    EXPECT_TRUE(ssl_IsVasLine(QStringLiteral("NN022NNNNBNNNNNNNNNN")));
    EXPECT_FALSE(ssl_IsVasLine(QStringLiteral("NN022NNNNNNNNNNNNNNN")));
}

} // namespace
} // namespace till::test
