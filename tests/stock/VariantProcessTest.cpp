/*
 * Prices captured sales lines by variant promotion and checks the stored TempDetails rows, the
 * header totals and the tier records kept in global state. Tests with tiers insert them, load them
 * into the global list and then capture lines, because the variant step works on the tiers already
 * loaded. Band tiers reprice a variant's lines during capture; multi-line tiers wait for the
 * tender step, and the restore step takes those prices back again. Two parameterised suites cover
 * the reset to regular prices and the codes shown when the lines cannot be read.
 */
#include "stock/PromoTestEnv.h"
#include "stock/SysVariantPromo.h"
#include "support/RecordedUnits.h"
#include "support/RefusedWrites.h"

namespace till::test {
namespace {

class VariantProcessTest : public OpenSaleTest {
protected:
    // Calls with the same promotion number add tiers to one promotion, so two calls with number 5
    // give one header row and two detail rows.
    void addTier(int promo, const QString& variant, double from, double to, double incl)
    {
        if (!m_promos.contains(promo)) {
            m_promos << promo;
            insert("STKVarPromHdr", {{"CO", "01"},
                                     {"Branch", "001"},
                                     {"VarPromNo", promo},
                                     {"VarPromType", "A"},
                                     {"FromDate", "2024/03/01"},
                                     {"ToDate", "2024/03/31"}});
        }
        // The exclusive price is derived at 15 percent and rounded to two places: 10.00 / 1.15 =
        // 8.695... is stored as 8.70.
        insert("STKVarPromDet", {{"CO", "01"},
                                 {"Branch", "001"},
                                 {"VarPromNo", promo},
                                 {"VariantCode", variant},
                                 {"FromQty", from},
                                 {"ToQty", to},
                                 {"Excl", sfg_RoundValue(2, incl / 1.15)},
                                 {"Incl", incl}});
    }
    // Call this after the last addTier and before the first scan. A failed ASSERT here only leaves
    // the helper, so the test is marked as failed but its body goes on.
    void loadTiers()
    {
        svp_Clear_VarPromoGrid();
        Glob().VarPromoAccount = CurrentDocument().Header.Account;
        ASSERT_TRUE(svp_LoadVarPromoGrid());
    }
    // A line captured as the sales screen does: written, then the variant step.
    void scan(const LineSpec& spec)
    {
        captureLine(spec);
        const TDocLineGroup& l = CurrentDocument().Line;
        // Deal and hand-priced lines do not start the variant step themselves; their units are
        // counted when a later plain line starts it.
        if (Glob().VarTierCount > 0 && l.PromotionCode != kDealPriceCode && l.PriceChange != QLatin1String("Y")) {
            EXPECT_TRUE(svp_Process_VariantPromo(QStringLiteral("PLUS")));
        }
    }
    // Reads the table afresh on each call, so a record kept from before a pricing step still shows
    // the old values.
    QList<QSqlRecord> lines() { return rows(QStringLiteral("TempDetails")); }
    // "quantity@price code" per line, largest line first then line order.
    QStringList shape()
    {
        QStringList out;
        for (const QSqlRecord& r : lines())
            out << QStringLiteral("%1@%2 %3")
                       .arg(dbl(r, "Quantity"))
                       .arg(dbl(r, "Price"), 0, 'f', 2)
                       .arg(str(r, "PromotionCode"));
        return out;
    }
    double totalQuantity()
    {
        double q = 0;
        for (const QSqlRecord& r : lines())
            q += dbl(r, "Quantity");
        return q;
    }
    // Rounded once, after adding, so that binary fractions in the parts do not upset an exact
    // comparison.
    double totalCost()
    {
        double c = 0;
        for (const QSqlRecord& r : lines())
            c += dbl(r, "TotalCostExcl");
        return sfg_RoundValue(2, c);
    }
    TVariantPromoItem& tier(int index) { return Glob().VariantPromoList[index]; }

private:
    QList<int> m_promos;
};

// Four units fall in the band 1 to 5 and cost 10.00 each; three more make seven, which falls in 6
// to 10, so the earlier line drops to 9.00 as well.
TEST_F(VariantProcessTest, BandPriceFollowsTheVariantQuantity)
{
    addTier(5, "V", 1, 5, 10.00);
    addTier(5, "V", 6, 10, 9.00);
    loadTiers();

    scan({"V-RED", 4, 12.00, "V", 4.00});
    EXPECT_EQ(shape(), QStringList{"4@10.00 VARPR"});
    const QSqlRecord first = lines().first();
    EXPECT_EQ(str(first, "Text1"), "5");
    EXPECT_EQ(str(first, "Promotion"), "Y");
    EXPECT_EQ(str(first, "PromotionType"), "V");
    EXPECT_DOUBLE_EQ(dbl(first, "LineTotalIncl"), 40.00);
    expectTotalsAgree(lines());

    scan({"V-BLUE", 3, 12.00, "V", 4.00});
    // The first band took five units (the 3-unit line split into 1 and a new line of 2,
    // numbered after the variant's two lines), then the second band holds all seven and
    // prices every line.
    EXPECT_EQ(shape(), (QStringList{"2@9.00 VARPR", "4@9.00 VARPR", "1@9.00 VARPR"}));
    // The new line is read back first although it has the highest number, so index 0 is the 2-unit
    // part and index 2 the unit left on the split line.
    EXPECT_EQ(num(lines().first(), "LineNo"), 3);
    EXPECT_DOUBLE_EQ(totalQuantity(), 7);
    for (const QSqlRecord& r : lines())
        EXPECT_EQ(str(r, "Text1"), "5");
    expectTotalsAgree(lines());
    // The split shared the 3-unit line's cost of 12.00 by quantity.
    EXPECT_DOUBLE_EQ(totalCost(), 28.00);
    // Two of three units carry 12.00 x 2 / 3 = 8.00 and the remaining one 4.00; with 16.00 for the
    // 4-unit line that makes 28.00.
    EXPECT_DOUBLE_EQ(dbl(lines().at(0), "TotalCostExcl"), 8.00);
    EXPECT_DOUBLE_EQ(dbl(lines().at(2), "TotalCostExcl"), 4.00);
    EXPECT_DOUBLE_EQ(dbl(lines().at(0), "LinkQty"), 2);
    EXPECT_DOUBLE_EQ(dbl(lines().at(2), "LinkQty"), 1);
    EXPECT_DOUBLE_EQ(tier(0).TotalBuyQty, 7);
    EXPECT_EQ(tier(0).Status, "X");
    EXPECT_DOUBLE_EQ(tier(0).OldIncl, 12.00);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(VariantProcessTest, RepricingWritesOnlyTheLinesItChangesInOneUnit)
{
    addTier(5, "V", 1, 10, 10.00);
    loadTiers();
    scan({"V-RED", 2, 12.00, "V", 4.00});
    scan({"V-BLUE", 1, 12.00, "V", 4.00});
    ASSERT_EQ(shape(), (QStringList{"2@10.00 VARPR", "1@10.00 VARPR"}));

    // The pass resets the variant to its regular price and prices it again: the earlier
    // lines end where they were, so only the new line is written, in one unit with the
    // header totals it makes.
    captureLine({"V-GREEN", 3, 12.00, "V", 4.00});
    // Recording starts after captureLine, so the capture's own writes stay out; scan would have
    // run the variant step before the recorder existed.
    RecordedUnits units;
    bool headerWritten = false;
    ASSERT_TRUE(svp_Process_VariantPromo(QStringLiteral("PLUS"), &headerWritten));
    units.stop();
    EXPECT_TRUE(headerWritten);
    ASSERT_EQ(units.units.size(), 1);
    EXPECT_EQ(units.units.first(), (QStringList{"UPDATE TempDetails SET", "INSERT INTO TempHeader"}));
    EXPECT_EQ(shape(), (QStringList{"2@10.00 VARPR", "1@10.00 VARPR", "3@10.00 VARPR"}));
    expectTotalsAgree(lines());
    TillQuery header(QStringLiteral("SELECT TotalIncl FROM TempHeader"), {}, db());
    ASSERT_TRUE(header.open() && header.next());
    // All six units, 2 + 1 + 3, at 10.00.
    EXPECT_DOUBLE_EQ(header.toDbl(QStringLiteral("TotalIncl")), 60.00);

    // Nothing changes: nothing is written.
    RecordedUnits again;
    ASSERT_TRUE(svp_Process_VariantPromo(QStringLiteral("PLUS")));
    again.stop();
    EXPECT_TRUE(again.units.isEmpty());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(VariantProcessTest, LineOutsideEveryBandKeepsItsRegularPrice)
{
    addTier(5, "V", 3, 5, 10.00);
    loadTiers();
    scan({"V-RED", 2, 12.00, "V"});
    EXPECT_EQ(shape(), QStringList{"2@12.00 "});
    // No tier names variant W, but the step still runs because a tier is loaded, and it must leave
    // both lines alone.
    scan({"W-RED", 4, 12.00, "W"});
    EXPECT_EQ(shape(), (QStringList{"2@12.00 ", "4@12.00 "}));
}

TEST_F(VariantProcessTest, MultiLineTierAppliesOnlyAtTenderInWholeMultiples)
{
    // Equal from and to quantities make this a multi-line tier, counted in VarMultiTierCount.
    addTier(8, "M", 3, 3, 8.00);
    loadTiers();
    ASSERT_EQ(Glob().VarMultiTierCount, 1);
    scan({"M-1", 4, 10.00, "M", 5.00});
    scan({"M-2", 1, 10.00, "M", 5.00});
    // Captured lines stay at their regular prices.
    EXPECT_EQ(shape(), (QStringList{"4@10.00 ", "1@10.00 "}));
    EXPECT_DOUBLE_EQ(tier(0).TotalBuyQty, 5);

    // Five units hold one whole multiple of three, so the 4-unit line is split into 3 and 1 and
    // its cost of 20.00 into 15.00 and 5.00.
    ASSERT_TRUE(svp_Process_Multi_PromoLines());
    // Three units at the tier price; the rest at the regular price.
    EXPECT_EQ(shape(), (QStringList{"1@10.00 ", "3@8.00 VARPX", "1@10.00 "}));
    EXPECT_EQ(str(lines().at(1), "Text1"), "8");
    expectTotalsAgree(lines());
    EXPECT_DOUBLE_EQ(totalCost(), 25.00);
    EXPECT_DOUBLE_EQ(dbl(lines().at(0), "TotalCostExcl"), 5.00);
    EXPECT_DOUBLE_EQ(dbl(lines().at(1), "TotalCostExcl"), 15.00);
    EXPECT_EQ(tier(0).Status, "X");
}

TEST_F(VariantProcessTest, MultiLineWalkTakesTheLargestLinesFirst)
{
    addTier(8, "M", 3, 3, 8.00);
    loadTiers();
    scan({"M-2", 2, 10.00, "M", 6.00});
    scan({"M-5", 5, 10.00, "M"});
    ASSERT_TRUE(svp_Process_Multi_PromoLines());
    // Seven units make two multiples: the 5-unit line whole, one unit of the 2-unit line; its
    // other unit becomes a new line numbered after the variant's lines.
    QStringList got;
    for (const QSqlRecord& r : lines())
        got << QStringLiteral("%1 %2@%3 %4")
                   .arg(str(r, "StockCode"))
                   .arg(dbl(r, "Quantity"))
                   .arg(dbl(r, "Price"))
                   .arg(str(r, "PromotionCode"));
    EXPECT_EQ(got, (QStringList{"M-2 1@10 ", "M-2 1@8 VARPX", "M-5 5@8 VARPX"}));
    const QSqlRecord split = lines().first();
    EXPECT_EQ(num(split, "LineNo"), 3);
    EXPECT_DOUBLE_EQ(dbl(split, "TotalCostExcl"), 6.00);
    EXPECT_DOUBLE_EQ(dbl(lines().at(1), "TotalCostExcl"), 6.00);
    expectTotalsAgree(lines());
}

TEST_F(VariantProcessTest, ARefusedSplitPartLeavesItsLineAsItWas)
{
    addTier(8, "M", 3, 3, 8.00);
    loadTiers();
    scan({"M-2", 2, 10.00, "M", 6.00});
    scan({"M-5", 5, 10.00, "M"});
    {
        // Only inserts are refused: the whole 5-unit line needs just an update and goes through,
        // while the split of the 2-unit line needs a new row.
        RefusedWrites refuse(db(), QStringLiteral("TempDetails"), RefusedWrites::Insert);
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_FALSE(svp_Process_Multi_PromoLines());
    }
    // The executor's refusal, then the revaluation's.
    EXPECT_EQ(shownCodes(), (QStringList{"TIL-004", "SVP-011"}));
    // The 5-unit line was rewritten in a step of its own; the 2-unit line was not cut.
    EXPECT_EQ(shape(), (QStringList{"2@10.00 ", "5@8.00 VARPX"}));
    EXPECT_DOUBLE_EQ(totalQuantity(), 7);
    EXPECT_DOUBLE_EQ(dbl(lines().at(0), "TotalCostExcl"), 12.00);
    expectTotalsAgree(lines());
}

// Six units are two whole multiples of three, so only the document type keeps the tier price away,
// and the step still reports success.
TEST_F(VariantProcessTest, ReturnsNeverGetMultiLinePrices)
{
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSR");
    addTier(8, "M", 3, 3, 8.00);
    loadTiers();
    scan({"M-1", 6, 10.00, "M"});
    ASSERT_TRUE(svp_Process_Multi_PromoLines());
    EXPECT_EQ(shape(), QStringList{"6@10.00 "});
}

// Deal 2, hand 1 and plain 1 make four units, which reaches the band from 4 to 10; alone, the
// plain unit would cost 10.00.
TEST_F(VariantProcessTest, DealAndHandPricedLinesKeepTheirPriceButCount)
{
    addTier(5, "V", 1, 3, 10.00);
    addTier(5, "V", 4, 10, 9.00);
    loadTiers();
    LineSpec deal{"V-DEAL", 2, 7.00, "V"};
    deal.promotionCode = kDealPriceCode;
    deal.oldPrice = 12.00;
    scan(deal);
    LineSpec hand{"V-HAND", 1, 8.00, "V"};
    hand.priceChange = QStringLiteral("Y");
    hand.oldPrice = 12.00;
    scan(hand);
    scan({"V-PLAIN", 1, 12.00, "V"});
    EXPECT_EQ(shape(), (QStringList{"2@7.00 DDEAL", "1@8.00 ", "1@9.00 VARPR"}));
    EXPECT_DOUBLE_EQ(tier(1).TotalBuyQty, 4);

    ASSERT_TRUE(svp_Restore_ALL_VariantLines());
    EXPECT_EQ(shape(), (QStringList{"2@7.00 DDEAL", "1@8.00 ", "1@9.00 VARPR"}));
}

TEST_F(VariantProcessTest, RestorePutsMultiLinePricesBackAndKeepsBandPrices)
{
    addTier(5, "V", 1, 5, 10.00);
    addTier(8, "M", 3, 3, 8.00);
    loadTiers();
    scan({"V-1", 2, 12.00, "V"});
    scan({"M-1", 4, 10.00, "M", 5.00});
    ASSERT_TRUE(svp_Process_Multi_PromoLines());
    // A line marked by a variant that has no tier in the list.
    exec(QStringLiteral("UPDATE TempDetails SET Variant = 'Z', PromotionType = 'V', PromotionCode = 'VARPX', Price = 7 "
                        "WHERE StockCode = 'M-1' AND Quantity = 1"));
    // The unit left over from M-1 now belongs to Z, so the restore finds no tier for it and must
    // leave its 7.00 alone.
    ASSERT_EQ(shape(), (QStringList{"1@7.00 VARPX", "2@10.00 VARPR", "3@8.00 VARPX"}));

    ASSERT_TRUE(svp_Restore_ALL_VariantLines());
    EXPECT_EQ(shape(), (QStringList{"1@7.00 VARPX", "2@10.00 VARPR", "3@10.00 "}));
    const QSqlRecord restored = lines().at(2);
    // The restore blanks the Promotion field, where the reset in svp_Sum_Variant_Quantity sets it
    // to N.
    EXPECT_EQ(str(restored, "Promotion"), "");
    EXPECT_EQ(str(restored, "PromotionType"), "");
    EXPECT_EQ(str(restored, "Text1"), "");
    EXPECT_DOUBLE_EQ(dbl(restored, "LineTotalIncl"), 30.00);
    // The total comes from the rounded unit price, 3 x 8.70 = 26.10; taking the tax off 30.00
    // would give 26.09.
    EXPECT_DOUBLE_EQ(dbl(restored, "LineTotalExcl"), 26.10);
    EXPECT_DOUBLE_EQ(dbl(restored, "Profit"), sfg_RoundValue(2, 26.10 - dbl(restored, "TotalCostExcl")));
    const TVariantPromoItem& multi = tier(1).VariantCode == QLatin1String("M") ? tier(1) : tier(0);
    EXPECT_EQ(multi.Status, "");
    EXPECT_DOUBLE_EQ(multi.TotalBuyQty, 3);
    EXPECT_DOUBLE_EQ(multi.OldIncl, 10.00);
    EXPECT_DOUBLE_EQ(multi.OldExcl, 8.70);
}

// One regular price of 11.50 read three ways: as inclusive for I (11.50 / 1.15 = 10.00), as
// exclusive for E, and as both sides for N.
struct ResetCase {
    const char* indicator;
    double priceExcl;
    double priceIncl;
    double price;
};

class VariantResetTest : public VariantProcessTest, public ::testing::WithParamInterface<ResetCase> {};

// The regular price comes back in the document's own terms, the other side derived and
// rounded half to even by the program: 11.50 x 1.15 = 13.225 is 13.22.
TEST_P(VariantResetTest, SumPutsLinesBackAtTheirRegularPrice)
{
    CurrentDocument().Header.VATIndicator = QString::fromLatin1(GetParam().indicator);
    LineSpec promoted{"V-1", 3, 9.00, "V"};
    promoted.promotionCode = kVariantBandCode;
    promoted.oldPrice = 11.50;
    captureLine(promoted);
    LineSpec deal{"V-2", 1, 5.00, "V"};
    deal.promotionCode = kDealPriceCode;
    captureLine(deal);

    double quantity = 0;
    QString error;
    // The sum counts the deal line too, 3 + 1 = 4, but only the promoted line is put back to its
    // old price.
    ASSERT_TRUE(svp_Sum_Variant_Quantity(QStringLiteral("V"), quantity, error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(quantity, 4);
    const QSqlRecord reset = lines().first();
    EXPECT_DOUBLE_EQ(dbl(reset, "PriceExcl"), GetParam().priceExcl);
    EXPECT_DOUBLE_EQ(dbl(reset, "PriceIncl"), GetParam().priceIncl);
    EXPECT_DOUBLE_EQ(dbl(reset, "Price"), GetParam().price);
    EXPECT_EQ(str(reset, "Promotion"), "N");
    EXPECT_EQ(str(reset, "PromotionCode"), "");
    EXPECT_DOUBLE_EQ(dbl(reset, "LineTotalExcl"), sfg_RoundValue(2, 3 * GetParam().priceExcl));
    EXPECT_DOUBLE_EQ(dbl(reset, "LineTotalIncl"), sfg_RoundValue(2, 3 * GetParam().priceIncl));
    EXPECT_EQ(str(lines().at(1), "PromotionCode"), "DDEAL");
    EXPECT_DOUBLE_EQ(dbl(lines().at(1), "Price"), 5.00);
}

INSTANTIATE_TEST_SUITE_P(Indicators, VariantResetTest,
                         ::testing::Values(ResetCase{"I", 10.00, 11.50, 11.50}, ResetCase{"E", 11.50, 13.22, 11.50},
                                           ResetCase{"N", 11.50, 11.50, 11.50}),
                         [](const auto& info) { return std::string(info.param.indicator); });

TEST_F(VariantProcessTest, RevaluationWithoutLinesLeavesTheTierAlone)
{
    addTier(8, "M", 3, 3, 8.00);
    loadTiers();
    // Six units would make two multiples, but with no captured line there is nothing to price.
    tier(0).TotalBuyQty = 6;
    QString error;
    ASSERT_TRUE(svp_ReValue_MultiLines(&tier(0), error));
    EXPECT_EQ(tier(0).Status, " ");
    // A null tier counts as nothing to do, not as an error.
    EXPECT_TRUE(svp_ReValue_MultiLines(nullptr, error));
    EXPECT_TRUE(svp_Reset_MultiLines(nullptr));
}

// The name picks the step to run and becomes the test's name; the message is only the expected
// beginning, as the reason text after it is not compared.
struct ReadFailure {
    const char* name;
    const char* code;
    const char* message;
};

class VariantReadFailTest : public VariantProcessTest, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(VariantReadFailTest, UnreadableLinesShowTheCode)
{
    addTier(8, "M", 3, 3, 8.00);
    loadTiers();
    captureLine({"M-1", 3, 10.00, "M"});
    // Dropped after the tier is loaded and the line captured, so the step under test is the first
    // to meet the missing table.
    exec(QStringLiteral("DROP TABLE TempDetails"));
    const QString name = QString::fromLatin1(GetParam().name);
    if (name == QLatin1String("Sum"))
        EXPECT_FALSE(svp_Process_VariantPromo(QStringLiteral("PLUS")));
    else if (name == QLatin1String("Tender"))
        EXPECT_FALSE(svp_Process_Multi_PromoLines());
    else
        EXPECT_FALSE(svp_Restore_ALL_VariantLines());
    // Exactly one code is expected, so a failure must not be shown again by an outer step.
    ASSERT_EQ(shownCodes(), QStringList{QString::fromLatin1(GetParam().code)});
    EXPECT_TRUE(shownMessage().startsWith(QString::fromLatin1(GetParam().message))) << shownMessage().toStdString();
    EXPECT_EQ(sfg_DialogLog().first().program, "SysVariantPromo");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VariantReadFailTest,
    ::testing::Values(
        ReadFailure{"Sum", "SVP-004",
                    "Failed to sum variant quantity. Reason: [SysVariantPromo.svp_Sum_Variant_Quantity] SQL "
                    "Error reading object \"TempDetails\". Reason: "},
        ReadFailure{"Tender", "SVP-009", "SQL Error on Table: TempDetails :-\r"},
        ReadFailure{"Restore", "SVP-012", "SQL Error on Table: TempDetails :-\r"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace till::test
