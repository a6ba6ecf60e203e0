// The three ways the open document's lines add up into its header.
#include "documents/DocTotals.h"

#include "core/StatementTap.h"

#include "SaleTestEnv.h"
#include "support/RefusedWrites.h"

using namespace till;
using namespace till::test;

namespace {

// Fixture for the three summing paths: st_UpdateHeaderTotals, st_Refresh_GridValues and
// st_ReTotal_Header. A sale is started and its header written before the test body, so a test that
// needs an insert must delete the TempHeader row first. The header in memory and the stored row
// are checked separately, because the paths treat them differently.
class DocTotals : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        startSale();
        writeHeader();
    }
    TDocHeaderGroup& header() { return CurrentDocument().Header; }
    // Changes a stored line directly, to give it amounts or texts that addLine did not. The values
    // bind in the order of the question marks in the assignments, and the stock code binds last
    // because its WHERE follows them. A code used by several lines would change them all.
    void setLine(const QString& stockCode, const QString& assignments, std::initializer_list<QVariant> values)
    {
        SqlStatement s(QStringLiteral("UPDATE TempDetails SET ") + assignments +
                       QStringLiteral(" WHERE StockCode = ?"));
        for (const QVariant& v : values)
            s.bind(v);
        s.bind(stockCode);
        SqlBatch b;
        b.add(s);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    QSqlRecord storedHeader() { return row(QStringLiteral("SELECT * FROM TempHeader")); }
    // Counts the looks at the header this connection makes, until the tap is let go.
    void countLooks(int& looks)
    {
        // The tap keeps a reference to the caller's counter, so the tap has to be replaced by an
        // empty one before the counter goes out of scope. Looks are recognised by the opening text
        // of the statement; if that text changes, the count stays at 0. Reads through
        // storedHeader() begin differently and are not counted.
        sfg_SetStatementTap(db(), [&looks](const SqlStatement& s) {
            if (s.sql().startsWith(QLatin1String("SELECT 1 AS Held FROM TempHeader")))
                ++looks;
        });
    }
};

// Totals that change nothing leave the header row untouched (no write, no commit to the
// disk); any change, even of a letter's case, is written.
TEST_F(DocTotals, AHeaderAlreadyHoldingTheTotalsIsNotWrittenAgain)
{
    addLine({QStringLiteral("A"), 2, 11.50});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    {
        // With updates of TempHeader refused, success means that no update was needed. The
        // upper-cased name then needs one, and the refusal turns into false. Leaving the block
        // lifts the refusal, so the same call succeeds.
        RefusedWrites refused(db(), QStringLiteral("TempHeader"), RefusedWrites::Update);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        EXPECT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
        header().Name = header().Name.toUpper();
        EXPECT_FALSE(st_UpdateHeaderTotals());
    }
    ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(str(storedHeader(), "Name"), header().Name);
    addLine({QStringLiteral("B"), 1, 4.60});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 27.60);
}

// A header found holding its values is not looked at again for the same values while this
// connection writes no header; after such a write it is looked at, and written where it differs.
TEST_F(DocTotals, AHeaderFoundHoldingItsValuesIsLookedAtAgainOnlyAfterAHeaderWrite)
{
    addLine({QStringLiteral("A"), 2, 11.50});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    int looks = 0;
    countLooks(looks);
    // The first call looks and finds the row equal; the second relies on that finding.
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    EXPECT_EQ(looks, 1);
    SqlBatch b;
    // A header write on this connection ends what was known, even one made outside the totals
    // code. The third call looks, finds 0 against 23.00 and writes.
    b.add(SqlStatement(QStringLiteral("UPDATE TempHeader SET TotalIncl = 0")));
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    EXPECT_EQ(looks, 2);
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 23.00);
    // Different values need a look of their own, the third, whatever was found for the earlier
    // ones.
    header().Name = QStringLiteral("Someone Else");
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    sfg_SetStatementTap(db(), {});
    EXPECT_EQ(looks, 3);
    EXPECT_EQ(str(storedHeader(), "Name"), QStringLiteral("Someone Else"));
}

// The heading line T1 is given 5.00, which the first two paths leave out: 23.00 and one line. The
// re-total takes 23.00 + 5.00 = 28.00 and two lines. Its cost of 11.00 is the heading's 1.00 on
// top of the 10.00 stored for A.
TEST_F(DocTotals, HeadingLinesCountOnlyInTheReTotal)
{
    addLine({QStringLiteral("A"), 2, 11.50});
    addLine({QStringLiteral("T1"), 1, 0, 0, 0, QStringLiteral("H")});
    // A heading line that somehow carries amounts: only the re-total adds them.
    setLine(QStringLiteral("T1"), QStringLiteral("LineTotalIncl = ?, LineTotalExcl = ?, TotalCostExcl = ?"),
            {5.0, 4.0, 1.0});

    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(header().TotalIncl, 23.00);
    EXPECT_EQ(header().DetailLines, 1);
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TotalIncl, 23.00);
    EXPECT_EQ(header().DetailLines, 1);
    ASSERT_TRUE(st_ReTotal_Header(QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TotalIncl, 28.00);
    EXPECT_EQ(header().DetailLines, 2);
    // The re-total takes the lines' own cost totals.
    EXPECT_DOUBLE_EQ(header().TotalCostExcl, 11.00);
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 28.00);
}

TEST_F(DocTotals, OnlyTitleAndTotalLinesGiveZeroTotalsAndStillWriteTheHeader)
{
    addLine({QStringLiteral("T1"), 1, 0, 0, 0, QStringLiteral("H")});
    // A stale total. A document whose lines are all headings still counts as a success, so zero
    // must replace the 99 in memory and reach the stored row.
    header().TotalIncl = 99;
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(header().TotalIncl, 0);
    EXPECT_EQ(header().DetailLines, 0);
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 0);
}

// averageRebate and lastRebate are amounts per unit, written to RebAvgAmnt and RebAmnt of the
// line; expected is the header total for the whole quantity.
struct RebateCase {
    const char* name;
    double averageRebate, lastRebate;
    double quantity;
    double expected;
};

class Rebates : public DocTotals, public ::testing::WithParamInterface<RebateCase> {};

// The two paths must agree on the rebate: the full sum runs first, then the grid over the same
// stored line.
TEST_P(Rebates, TheAverageRebateElseTheLastAndNothingUnderACent)
{
    const RebateCase& c = GetParam();
    addLine({QStringLiteral("A"), c.quantity, 10});
    setLine(QStringLiteral("A"), QStringLiteral("RebAvgAmnt = ?, RebAmnt = ?"), {c.averageRebate, c.lastRebate});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(header().TotalRebAmnt, c.expected);
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TotalRebAmnt, c.expected);
}

// An average above zero wins, otherwise the last rebate is used: 2 x 0.5 = 1.00 although the last
// is 2, and 4 x 0.75 = 3.00 when the average is -1. The cent limit works on the unit amount. In
// UnderACent the product 3 x 0.004 = 0.012 would round to 0.01, yet 0 is expected.
INSTANTIATE_TEST_SUITE_P(Cases, Rebates,
                         ::testing::Values(RebateCase{"UnderACent", 0, 0.004, 3, 0},
                                           RebateCase{"LastWhenNoAverage", 0, 1.25, 2, 2.50},
                                           RebateCase{"AverageFirst", 0.5, 2, 2, 1.00},
                                           RebateCase{"NegativeAverageTakesLast", -1, 0.75, 4, 3.00},
                                           RebateCase{"NoneAtAll", 0, 0, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 15 percent A's 23.00 is taxable, and at rate 0 B's 7.00 is exempt. VATIndicator N moves the
// whole 30.00 to exempt in the full sum and the grid, while the re-total still splits by line rate
// and returns to 23.00 and 7.00.
TEST_F(DocTotals, TaxableAndExemptFollowTheLinesRateUnlessTheDocumentHasNoVat)
{
    addLine({QStringLiteral("A"), 1, 23.00, 15});
    addLine({QStringLiteral("B"), 1, 7.00, 0});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(header().TotalTaxable, 23.00);
    EXPECT_DOUBLE_EQ(header().TotalExempt, 7.00);

    header().VATIndicator = QStringLiteral("N");
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(header().TotalTaxable, 0);
    EXPECT_DOUBLE_EQ(header().TotalExempt, 30.00);
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TotalExempt, 30.00);
    // The re-total never asks the header.
    ASSERT_TRUE(st_ReTotal_Header(QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TotalTaxable, 23.00);
    EXPECT_DOUBLE_EQ(header().TotalExempt, 7.00);
}

// Incl is 4 x 25.00 - 10 = 90.00. Excl stays at 100 / 1.15 = 86.96, and VAT is 13.04 - 1.30 =
// 11.74. So under a discount excl plus VAT gives 98.70, not incl; the gap is the 8.70 of discount
// without its VAT.
TEST_F(DocTotals, TheDocumentDiscountLowersInclAndVatButNotExcl)
{
    addLine({QStringLiteral("A"), 4, 25.00});
    header().DocDiscount = 10;
    header().DocDiscVAT = 1.30;
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(header().TotalIncl, 90.00);
    EXPECT_DOUBLE_EQ(header().TotalExcl, 86.96);
    EXPECT_DOUBLE_EQ(header().TotalVAT, 11.74);
    EXPECT_DOUBLE_EQ(header().Paid, 90.00);
}

// A discount of 30 on 25.00 would leave -5.00, and the grid clears both it and its VAT in the
// header. A discount of 5 fits: 25.00 - 5 = 20.00, and VAT is 3.26 - 0.65 = 2.61.
TEST_F(DocTotals, TheGridDropsADiscountLargerThanTheDocument)
{
    addLine({QStringLiteral("A"), 1, 25.00});
    header().DocDiscount = 30;
    header().DocDiscVAT = 3.91;
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().DocDiscount, 0);
    EXPECT_DOUBLE_EQ(header().DocDiscVAT, 0);
    EXPECT_DOUBLE_EQ(header().TotalIncl, 25.00);

    header().DocDiscount = 5;
    header().DocDiscVAT = 0.65;
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TotalIncl, 20.00);
    EXPECT_DOUBLE_EQ(header().TotalVAT, 2.61);
}

// The line's discount comes as two amounts, and its VAT is their difference, 5.00 - 4.35 = 0.65.
// The grid takes the incl amount and that VAT over into the document discount, which then lowers
// the total to 45.00.
TEST_F(DocTotals, TheTovikDiscountBecomesTheDocumentDiscountInTheGrid)
{
    addLine({QStringLiteral("A"), 1, 50.00});
    setLine(QStringLiteral("A"), QStringLiteral("TovikDiscExcl = ?, TovikDiscIncl = ?"), {4.35, 5.00});
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TovikDiscVAT, 0.65);
    EXPECT_DOUBLE_EQ(header().DocDiscount, 5.00);
    EXPECT_DOUBLE_EQ(header().DocDiscVAT, 0.65);
    EXPECT_DOUBLE_EQ(header().TotalIncl, 45.00);
}

// A total line here has a Description1 starting with --TOTAL--, with or without more text, and
// sums the lines since the last title. TOT1 gets 20.00 + 2 x 2.50 = 25.00, leaving out A. Sums
// written into total lines do not feed the header: it holds 10 + 20 + 5 = 35.00 and 1 + 1 + 2 = 4
// items.
TEST_F(DocTotals, SubtotalLinesSumFromTheTitleLine)
{
    addLine({QStringLiteral("A"), 1, 10.00}); // 10: before any title, in no subtotal
    addLine({QStringLiteral("TITLE19"), 1, 0, 0, 0, QStringLiteral("H")});
    addLine({QStringLiteral("B"), 1, 20.00}); // 30
    addLine({QStringLiteral("C"), 2, 2.50}); // 40
    addLine({QStringLiteral("TOT1"), 1, 0, 0, 0, QStringLiteral("H")});
    addLine({QStringLiteral("TITLE2"), 1, 0, 0, 0, QStringLiteral("H")});
    addLine({QStringLiteral("TOT2"), 1, 0, 0, 0, QStringLiteral("H")});
    setLine(QStringLiteral("TOT1"), QStringLiteral("Description1 = ?"), {QStringLiteral("--TOTAL-- first")});
    // The 99 must be overwritten: an empty subtotal is stored as 0, not skipped.
    setLine(QStringLiteral("TOT2"), QStringLiteral("Description1 = ?, LineTotalIncl = ?"),
            {QStringLiteral("--TOTAL--"), 99.0});

    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    const QSqlRecord first =
        row(QStringLiteral("SELECT * FROM TempDetails WHERE StockCode = ?"), {QStringLiteral("TOT1")});
    EXPECT_EQ(str(first, "Dept"), QStringLiteral("TOTAL"));
    EXPECT_DOUBLE_EQ(dbl(first, "LineTotalIncl"), 25.00);
    EXPECT_DOUBLE_EQ(dbl(first, "LineTotalExcl"), 21.74);
    EXPECT_DOUBLE_EQ(dbl(first, "LineTotal"), 25.00); // the document's prices include VAT
    // A total line straight after its title line sums nothing.
    const QSqlRecord second =
        row(QStringLiteral("SELECT * FROM TempDetails WHERE StockCode = ?"), {QStringLiteral("TOT2")});
    EXPECT_EQ(str(second, "Dept"), QStringLiteral("TOTAL"));
    EXPECT_DOUBLE_EQ(dbl(second, "LineTotalIncl"), 0);
    EXPECT_DOUBLE_EQ(dbl(second, "LineTotal"), 0);
    EXPECT_DOUBLE_EQ(header().TotalIncl, 35.00);
    EXPECT_EQ(header().ItemCount, 4);
}

// False here means that there are no lines, not that a read failed, which is why the absence of an
// error dialog is checked too. The totals are cleared even so, and the 12 does not linger.
TEST_F(DocTotals, TheGridOfADocumentWithoutLinesAnswersFalseWithZeroTotals)
{
    header().TotalIncl = 12;
    EXPECT_FALSE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().TotalIncl, 0);
    EXPECT_EQ(errorDialog(), nullptr);
}

// Transport is the running total up to and including the transport item, 40.00 + 10.00; B comes
// after it and is left out. The parameter is stored with blanks around the code and must still
// match DELIV.
TEST_F(DocTotals, TheGridTakesTheTransportValueAtTheTransportItem)
{
    setParam(QStringLiteral("BRANCH"), 143, QStringLiteral(" DELIV "));
    addLine({QStringLiteral("A"), 1, 40.00});
    addLine({QStringLiteral("DELIV"), 1, 10.00});
    addLine({QStringLiteral("B"), 1, 5.00});
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().Transport, 50.00);
}

// The transport value, the item count and the Tovik discount are summed by the grid alone:
// the stored-lines sum leaves them as the header holds them.
TEST_F(DocTotals, TheStoredSumLeavesTheGridsOwnTotalsAsTheHeaderHoldsThem)
{
    addLine({QStringLiteral("A"), 2, 40.00});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    TDocHeaderGroup& h = header();
    // These values differ from nothing the stored lines say about discounts, so only the header
    // knows them. The lines give 2 x 40.00 + 10.00 = 90.00 of TotalIncl, and the Tovik amounts do
    // not lower it while no DocDiscount is set.
    h.Transport = 90.00;
    h.ItemCount = 3;
    h.TovikDiscExcl = 4.35;
    h.TovikDiscIncl = 5.00;
    h.TovikDiscVAT = 0.65;
    addLine({QStringLiteral("B"), 1, 10.00});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(h.Transport, 90.00);
    EXPECT_EQ(h.ItemCount, 3);
    EXPECT_DOUBLE_EQ(h.TovikDiscExcl, 4.35);
    EXPECT_DOUBLE_EQ(h.TovikDiscIncl, 5.00);
    EXPECT_DOUBLE_EQ(h.TovikDiscVAT, 0.65);
    // The stored totals follow the lines, into the header row too.
    EXPECT_EQ(h.DetailLines, 2);
    EXPECT_DOUBLE_EQ(h.TotalIncl, 90.00);
    EXPECT_EQ(int(dbl(storedHeader(), "DetailLines")), 2);
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 90.00);
}

TEST_F(DocTotals, ProfitIsExclLessCostInTheFullSumAndTheLinesProfitInTheGrid)
{
    addLine({QStringLiteral("A"), 2, 23.00, 15, 7.125});
    setLine(QStringLiteral("A"), QStringLiteral("Profit = ?"), {1.0});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    // Cost 7.125 x 2 at the line group's 2 cost decimals: 14.25.
    EXPECT_DOUBLE_EQ(header().TotalCostExcl, 14.25);
    EXPECT_DOUBLE_EQ(header().Profit, 40.00 - 14.25);
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(header().Profit, 1.00);
}

TEST_F(DocTotals, CostsAreRoundedAtTheItemsCostDecimalsReadForAllLinesAtOnce)
{
    // The last three numbers are the item's quantity, cost and selling decimals, as the checks on
    // the line group at the end show for B.
    addItem(QStringLiteral("A"), 1, 3, 0, 2);
    addItem(QStringLiteral("B"), 1, 1, 3, 1);
    addLine({QStringLiteral("A"), 3, 10.00, 15, 1.4}); // 4.2 at 0 decimals: 4
    addLine({QStringLiteral("GONE"), 1, 10.00, 15, 0.6}); // no item: A's 0 decimals stay: 1
    addLine({QStringLiteral("B"), 1, 10.00, 15, 0.1234}); // 3 decimals: 0.123
    // Two decimals would keep A's cost at 4.20; reading the items replaces them. The rounded line
    // costs 4 + 1 + 0.123 make 5.123, and the header holds 5.12. Line order matters, because GONE
    // takes its precision from the line before it.
    CurrentDocument().Line.CostDecimal = 2;
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(header().TotalCostExcl, 5.12);
    // The line group is left with the decimals of the last item found.
    EXPECT_EQ(CurrentDocument().Line.QtyDecimal, 1);
    EXPECT_EQ(CurrentDocument().Line.CostDecimal, 3);
    EXPECT_EQ(CurrentDocument().Line.SellDecimal, 1);
}

// Prices such as 2.675 and 4.445 end in half a cent, so rounding at a different point could drift
// from the sum of the stored amounts. The comparison is in whole cents because sums of doubles
// carry tiny binary errors. The closing check, excl plus VAT equal to incl, holds here as no
// document discount is set.
TEST_F(DocTotals, HeaderTotalsAreTheSumsOfTheStoredLineAmounts)
{
    const double prices[] = {0.99, 1.01, 3.33, 17.35, 2.675, 0.07, 12.49, 8.88, 4.445, 1.15};
    for (int i = 0; i < 30; ++i)
        addLine({QStringLiteral("S%1").arg(i), double(1 + i % 3), prices[i % 10]});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    const QSqlRecord sums = row(QStringLiteral("SELECT SUM(LineTotalIncl) AS Incl, SUM(LineTotalExcl) AS Excl, "
                                               "SUM(LineVAT) AS VAT FROM TempDetails"));
    const QSqlRecord stored = storedHeader();
    for (const auto& [total, sum] :
         {std::pair{"TotalIncl", "Incl"}, std::pair{"TotalExcl", "Excl"}, std::pair{"TotalVAT", "VAT"}})
        EXPECT_EQ(qRound64(dbl(stored, total) * 100), qRound64(dbl(sums, sum) * 100)) << total;
    EXPECT_EQ(qRound64(header().TotalIncl * 100), qRound64((header().TotalExcl + header().TotalVAT) * 100));
}

struct PaidCase {
    const char* txTp;
    double paid, unpaid; // after the full recomputation
    double gridPaid, gridUnpaid; // after the grid refresh
};

class PaidAndUnpaid : public DocTotals, public ::testing::WithParamInterface<PaidCase> {};

// Paid 7 and unpaid 8 are markers that show whether a path writes these fields at all. The
// document comes to 80.00 with 50 in cash.
TEST_P(PaidAndUnpaid, FollowTheDocumentType)
{
    const PaidCase& c = GetParam();
    CurrentDocument().Header.TxTp = QString::fromLatin1(c.txTp);
    addLine({QStringLiteral("A"), 1, 80.00});
    TDocHeaderGroup& h = header();
    h.Cash = 50;
    h.TenderChange = 0;
    h.Paid = 7;
    h.UnpaidAmount = 8;
    ASSERT_TRUE(st_UpdateHeaderTotals());
    EXPECT_DOUBLE_EQ(h.Tendered, 50);
    EXPECT_DOUBLE_EQ(h.Paid, c.paid);
    EXPECT_DOUBLE_EQ(h.UnpaidAmount, c.unpaid);
    ASSERT_TRUE(st_Refresh_GridValues(QStringLiteral("03"), h.TxTp, QStringLiteral("0300000042")));
    EXPECT_DOUBLE_EQ(h.Paid, c.gridPaid);
    EXPECT_DOUBLE_EQ(h.UnpaidAmount, c.gridUnpaid);
}

// POSCSH and POSCSR count as paid in full whatever was tendered, POSASL and POSART as unpaid in
// full. POSLBS splits the 80 by the cash: 50 paid, 30 unpaid. DEBQOT keeps the markers 7 and 8 in
// the full sum, while the grid sets it to paid in full.
INSTANTIATE_TEST_SUITE_P(Types, PaidAndUnpaid,
                         ::testing::Values(PaidCase{"POSCSH", 80, 0, 80, 0}, PaidCase{"POSCSR", 80, 0, 80, 0},
                                           PaidCase{"POSASL", 0, 80, 0, 80}, PaidCase{"POSART", 0, 80, 0, 80},
                                           PaidCase{"POSLBS", 50, 30, 50, 30},
                                           // other types keep their amounts in the full sum only
                                           PaidCase{"DEBQOT", 7, 8, 80, 0}),
                         [](const auto& info) { return std::string(info.param.txTp); });

// The fixture's header row is removed so that the first call has to insert. The count of 1
// afterwards shows that the second call updated that row and did not add another.
TEST_F(DocTotals, TheTelephoneIsKeptOnInsertAndUpdate)
{
    SqlBatch clear;
    clear.add(SqlStatement(QStringLiteral("DELETE FROM TempHeader")));
    ASSERT_TRUE(db().til_ExecSQL(clear, false));
    header().Telephone = QStringLiteral("011 555 0101");
    header().CellPhone = QStringLiteral("082 555 0102");
    ASSERT_TRUE(st_UpdateHeaderTotals()); // inserts the header
    EXPECT_EQ(str(storedHeader(), "Telephone"), QStringLiteral("011 555 0101"));
    EXPECT_EQ(str(storedHeader(), "CellPhone"), QStringLiteral("082 555 0102"));
    header().Telephone = QStringLiteral("011 555 0199");
    ASSERT_TRUE(st_UpdateHeaderTotals()); // updates it
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    EXPECT_EQ(str(storedHeader(), "Telephone"), QStringLiteral("011 555 0199"));
}

// The upsert has two sets of values. A new row takes the header's own Balance 500, cash-up number
// 3 and the 20-character supervisor; an existing row gets the unpaid 40.00, the session's 7 and
// the supervisor cut to 10 characters. The second call therefore writes although the test changed
// nothing in between, because the row just inserted does not hold the update's values.
TEST_F(DocTotals, TheUpsertWritesWhatANewAndAnExistingHeaderEachTake)
{
    SqlBatch clear;
    clear.add(SqlStatement(QStringLiteral("DELETE FROM TempHeader")));
    ASSERT_TRUE(db().til_ExecSQL(clear, false));
    TDocHeaderGroup& h = header();
    h.TxTp = QStringLiteral("POSASL");
    h.Balance = 500; // the debtor's balance
    h.CashUpnumber = 3;
    h.Supervisor = QStringLiteral("SUPERVISOR-LONG-CODE");
    addLine({QStringLiteral("A"), 1, 40.00});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    QSqlRecord stored = storedHeader();
    EXPECT_DOUBLE_EQ(dbl(stored, "Balance"), 500);
    EXPECT_EQ(num(stored, "CashUpNumber"), 3);
    EXPECT_EQ(str(stored, "Supervisor"), QStringLiteral("SUPERVISOR-LONG-CODE"));
    EXPECT_DOUBLE_EQ(dbl(stored, "FinalTotal"), 40.00);
    EXPECT_EQ(str(stored, "InUse"), QStringLiteral("N"));
    EXPECT_EQ(str(stored, "SourceBranch"), QStringLiteral("001"));
    EXPECT_EQ(str(stored, "Version"), QStringLiteral("9.9.9"));

    ASSERT_TRUE(st_UpdateHeaderTotals());
    stored = storedHeader();
    EXPECT_DOUBLE_EQ(dbl(stored, "Balance"), 40.00); // what the account sale leaves unpaid
    EXPECT_EQ(num(stored, "CashUpNumber"), 7); // the session's
    EXPECT_EQ(str(stored, "Supervisor"), QStringLiteral("SUPERVISOR"));
}

TEST_F(DocTotals, AFailedReadLeavesThePreviousTotals)
{
    addLine({QStringLiteral("A"), 1, 40.00});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    db().CloseDB_TIL();
    EXPECT_FALSE(st_UpdateHeaderTotals());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("STF-002"));
    EXPECT_TRUE(errorMessage().startsWith(QStringLiteral("SQL Error on Table: TempDetails :-\r")));
    EXPECT_DOUBLE_EQ(header().TotalIncl, 40.00);
    EXPECT_EQ(header().DetailLines, 1);

    EXPECT_FALSE(st_Refresh_GridValues(QStringLiteral("03"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")));
    EXPECT_EQ(errorDialog()->code, QStringLiteral("STF-003"));
    EXPECT_FALSE(st_ReTotal_Header(QStringLiteral("0300000042")));
    EXPECT_EQ(errorDialog()->code, QStringLiteral("100235"));
}

// The changed Name stays in memory: the stored row keeps Cash Customer while its totals follow the
// line. st_UpdateHeaderTotals differs here, as it writes a changed name too.
TEST_F(DocTotals, TheReTotalWritesOnlyTheTotalColumns)
{
    addLine({QStringLiteral("A"), 1, 40.00});
    header().Name = QStringLiteral("Changed In Memory");
    ASSERT_TRUE(st_ReTotal_Header(QStringLiteral("0300000042")));
    const QSqlRecord stored = storedHeader();
    EXPECT_EQ(str(stored, "Name"), QStringLiteral("Cash Customer"));
    EXPECT_DOUBLE_EQ(dbl(stored, "TotalIncl"), 40.00);
    EXPECT_EQ(num(stored, "DetailLines"), 1);
    EXPECT_EQ(header().LineNo, 10);
}

} // namespace

// ---- a line committing with its header totals ----

namespace {

// One batch to hold against the recomputation. With removeFirst the batch deletes the stored line
// with the lowest RecID before it inserts. vatIndicator and docDiscount go into the header
// beforehand, since both change the totals.
struct WithLineCase {
    const char* name;
    std::vector<SaleLine> stored; // written before
    std::vector<SaleLine> inserted; // written by the batch
    bool removeFirst = false; // the batch also deletes the first stored line
    const char* vatIndicator = "I";
    double docDiscount = 0;
};

class HeaderTotalsWithTheLine : public DocTotals, public ::testing::WithParamInterface<WithLineCase> {};

} // namespace

// The header the batch writes is exactly what the full recomputation finds afterwards: with
// the header refusing every write, the recomputation that looks first still succeeds.
TEST_P(HeaderTotalsWithTheLine, AreWhatTheRecomputationAfterTheBatchFinds)
{
    const WithLineCase& c = GetParam();
    header().VATIndicator = QLatin1String(c.vatIndicator);
    header().DocDiscount = c.docDiscount;
    // The VAT contained in the discount at 15 percent: 2.30 x 15 / 115 = 0.30.
    header().DocDiscVAT = sfg_RoundValue(2, c.docDiscount * 15 / 115);
    addItem(QStringLiteral("A"), 1, 3, 0, 2);
    addItem(QStringLiteral("B"), 1, 1, 3, 1);
    for (const SaleLine& line : c.stored)
        addLine(line);

    SqlBatch batch;
    // The row to be deleted is still stored while the totals are worked out, so its RecID is
    // passed on to be left out of the sum; 0 means that no line is removed.
    qint64 removed = 0;
    if (c.removeFirst) {
        removed = row(QStringLiteral("SELECT MIN(RecID) AS R FROM TempDetails")).value(0).toLongLong();
        batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {removed});
    }
    for (const SaleLine& line : c.inserted) {
        prepareLine(line);
        // This adds to the batch without executing it, so the new lines are not in TempDetails yet
        // when st_AddHeaderTotals works out the totals.
        ASSERT_TRUE(st_Write_Detail(batch)) << Glob().LastErrorText.toStdString();
    }
    // A known starting precision, checked again below: working out the batch's totals has to leave
    // the line group's decimals alone.
    CurrentDocument().Line.CostDecimal = 2;
    const TDocHeaderGroup before = header();
    ASSERT_TRUE(st_AddHeaderTotals(batch, removed));
    // Nothing in memory is touched.
    EXPECT_EQ(header().TotalIncl, before.TotalIncl);
    EXPECT_EQ(CurrentDocument().Line.CostDecimal, 2);
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    const double written = dbl(storedHeader(), "TotalIncl");

    RefusedWrites refused(db(), QStringLiteral("TempHeader"), RefusedWrites::Insert | RefusedWrites::Update);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld)) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(header().TotalIncl, written);
    // Rules out an agreement between two empty sums.
    EXPECT_GT(header().DetailLines, 0);
}

// In ItemDecimalsCarriedFromLineToLine B costs 0.123 at 3 decimals, GONE keeps those 3 and costs
// 0.6 where 0 decimals would give 1, and A costs 2 x 1.4 = 2.8, rounded to 3.
// UnderADocumentDiscount gives 23.00 + 4.60 - 2.30 = 25.30. AMergedLine gives 5 x 11.50 + 4.60 =
// 62.10; counting the deleted line as well would give 85.10.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTotalsWithTheLine,
    ::testing::Values(
        WithLineCase{"TheFirstLine", {}, {{QStringLiteral("A"), 3, 10.00, 15, 1.4}}},
        WithLineCase{"AfterStoredLinesAndAHeading",
                     {{QStringLiteral("X"), 2, 11.50},
                      {QStringLiteral("T1"), 1, 0, 0, 0, QStringLiteral("H")},
                      {QStringLiteral("Y"), 1, 4.445}},
                     {{QStringLiteral("Z"), 1, 2.675, 15, 0.3333}}},
        // The new line of an item that is gone keeps the decimals of the stored line before it.
        WithLineCase{"ItemDecimalsCarriedFromLineToLine",
                     {{QStringLiteral("B"), 1, 10.00, 15, 0.1234}},
                     {{QStringLiteral("GONE"), 1, 10.00, 15, 0.6}, {QStringLiteral("A"), 2, 3.30, 15, 1.4}}},
        WithLineCase{
            "ADocumentWithoutVat", {{QStringLiteral("X"), 2, 11.50}}, {{QStringLiteral("Y"), 1, 4.60, 0}}, false, "N"},
        WithLineCase{"UnderADocumentDiscount",
                     {{QStringLiteral("X"), 2, 11.50}},
                     {{QStringLiteral("Y"), 1, 4.60}},
                     false,
                     "I",
                     2.30},
        // The summed line replaces the earlier line of the item.
        WithLineCase{"AMergedLine",
                     {{QStringLiteral("X"), 2, 11.50}, {QStringLiteral("Y"), 1, 4.60}},
                     {{QStringLiteral("X"), 5, 11.50}},
                     true}),
    [](const ::testing::TestParamInfo<WithLineCase>& info) { return std::string(info.param.name); });

// A header write that committed with its lines' batch onto a row that was there is held without
// a look, for exactly those values; a batch not reported committed, a header row the batch
// made itself, or other values are looked at as before.
TEST_F(DocTotals, AHeaderWrittenWithItsLinesIsHeldUnlookedOnlyForARowThereBeforeAndTheSameValues)
{
    addLine({QStringLiteral("A"), 2, 11.50});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    int looks = 0;
    countLooks(looks);
    // This look establishes the row as held, so the counts that follow start from 1.
    ASSERT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    ASSERT_EQ(looks, 1);
    // The order matters: line, header totals, execution, and st_HeaderTotalsCommitted only once
    // the batch has run. With reported false the last step is left out, as if the outcome of the
    // commit were unknown.
    const auto commitLine = [&](const SaleLine& line, bool reported) {
        SqlBatch batch;
        prepareLine(line);
        ASSERT_TRUE(st_Write_Detail(batch)) << Glob().LastErrorText.toStdString();
        ASSERT_TRUE(st_AddHeaderTotals(batch));
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
        if (reported)
            st_HeaderTotalsCommitted();
    };
    // 23.00 + 4.60 = 27.60. st_AddHeaderTotals leaves the header in memory alone, so the
    // recomputation still has to bring it up to date; what is saved is the look at the header row.
    commitLine({QStringLiteral("B"), 1, 4.60}, true);
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    EXPECT_EQ(looks, 1);
    EXPECT_DOUBLE_EQ(header().TotalIncl, 27.60);
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 27.60);

    // The batch commits just the same, but without the report the next call has to look.
    commitLine({QStringLiteral("C"), 1, 1.00}, false);
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    EXPECT_EQ(looks, 2);

    commitLine({QStringLiteral("D"), 1, 2.00}, true);
    // The batch was reported, but the name no longer matches what it wrote, so the call looks and
    // then writes.
    header().Name = QStringLiteral("Someone Else");
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    EXPECT_EQ(looks, 3);
    EXPECT_EQ(str(storedHeader(), "Name"), QStringLiteral("Someone Else"));

    // The row gone: the batch's upsert makes it, with a new row's own values.
    SqlBatch drop;
    drop.add(SqlStatement(QStringLiteral("DELETE FROM TempHeader")));
    ASSERT_TRUE(db().til_ExecSQL(drop, false)) << Glob().LastErrorText.toStdString();
    // Inserted values can differ from those of an update, as Balance does for an account sale, so
    // the report does not spare the look here. Lines A to E add up to 23.00 + 4.60 + 1.00 + 2.00 +
    // 3.00 = 33.60.
    commitLine({QStringLiteral("E"), 1, 3.00}, true);
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    sfg_SetStatementTap(db(), {});
    EXPECT_EQ(looks, 4);
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 33.60);
}

// A line changed by another write after the batch: the recomputation writes the difference.
TEST_F(DocTotals, ALineChangedAfterTheLinesBatchIsWrittenByTheRecomputation)
{
    addLine({QStringLiteral("X"), 2, 11.50});
    addLine({QStringLiteral("Y"), 1, 4.60});
    ASSERT_TRUE(st_UpdateHeaderTotals());
    // Changes the line without touching the header: 23.00 + 6.60 = 29.60. The recomputation reads
    // the lines afresh, so its total differs from the stored 27.60 and is written.
    setLine(QStringLiteral("Y"), QStringLiteral("LineTotalIncl = ?"), {6.60});
    ASSERT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    EXPECT_DOUBLE_EQ(dbl(storedHeader(), "TotalIncl"), 29.60);
    // Held now: a refused header changes nothing and the look finds it so.
    RefusedWrites refused(db(), QStringLiteral("TempHeader"), RefusedWrites::Insert | RefusedWrites::Update);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    EXPECT_TRUE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
    // The changed name forces a write, and its failure proves that the refusal was in force during
    // the success just before.
    header().Name = QStringLiteral("Someone Else");
    EXPECT_FALSE(st_UpdateHeaderTotals(HeaderWrite::UnlessHeld));
}
