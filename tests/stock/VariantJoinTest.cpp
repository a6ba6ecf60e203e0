/*
 * Checks that repricing a variant's lines inside a new line's batch ends in the same stored rows
 * and session as repricing after the commit. The fixture loads the tiers of a case, then plays its
 * lines through sale, which takes a text snapshot of the database and session after each line. One
 * test plays the sale twice, under two document numbers, and compares the snapshots step by step;
 * the other prepares a join that is dropped and expects nothing to have moved. Both work on the
 * global document and promotion grid, which startSale resets before the first line.
 */
#include "documents/DocTotals.h"
#include "documents/WorkingLines.h"
#include "stock/PromoTestEnv.h"
#include "stock/SysVariantPromo.h"

#include <vector>

namespace till::test {
namespace {

// A variant's repricing joined to a new line's batch stores what the line's commit followed by
// the repricing stores: every column of every line, the header and the session's tiers.
struct TierSpec {
    int promo;
    const char* variant;
    double from, to, incl;
};

struct JoinCase {
    // Becomes the end of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<TierSpec> tiers;
    std::vector<OpenSaleTest::LineSpec> lines;
    // For each line: 'Y' repriced in the line's batch, 'N' after its commit, '-' not repriced.
    const char* joins;
    const char* vat = "I";
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class VariantJoin : public OpenSaleTest, public ::testing::WithParamInterface<JoinCase> {
protected:
    void SetUp() override
    {
        OpenSaleTest::SetUp();
        CurrentDocument().Header.VATIndicator = QString::fromLatin1(GetParam().vat);
        QList<int> headers;
        for (const TierSpec& t : GetParam().tiers) {
            if (!headers.contains(t.promo)) {
                headers << t.promo;
                insert("STKVarPromHdr", {{"CO", "01"},
                                         {"Branch", "001"},
                                         {"VarPromNo", t.promo},
                                         {"VarPromType", "A"},
                                         {"FromDate", "2024/03/01"},
                                         {"ToDate", "2024/03/31"}});
            }
            // The exclusive price is derived at 15 percent VAT: an inclusive 10.00 gives 10.00 /
            // 1.15 = 8.70, and 9.00 gives 7.83.
            insert("STKVarPromDet", {{"CO", "01"},
                                     {"Branch", "001"},
                                     {"VarPromNo", t.promo},
                                     {"VariantCode", t.variant},
                                     {"FromQty", t.from},
                                     {"ToQty", t.to},
                                     {"Excl", sfg_RoundValue(2, t.incl / 1.15)},
                                     {"Incl", t.incl}});
        }
        // Taken after the VAT indicator is set, so that both sales of a test start from the same
        // header with the case's VAT setting.
        m_opened = CurrentDocument().Header;
    }
    TDocHeaderGroup m_opened; // the header before the sale's first line

    static bool reprices(const LineSpec& spec)
    {
        // Lines at a deal price or with a price changed by hand are left out of the repricing and
        // show as '-' in the joins text; they are still written and get a snapshot like the
        // others.
        return spec.promotionCode != kDealPriceCode && spec.priceChange != QLatin1String("Y");
    }

    // The sale under `docNo`, each line written in a batch of its own with the header totals
    // it makes, as the sales screen writes a new line; its repricing joined to that batch
    // where it can be when `joining`, else after the batch's commit.
    QList<QStringList> sale(const QString& docNo, bool joining, QString& joins)
    {
        startSale(docNo);
        QList<QStringList> steps;
        for (const LineSpec& spec : GetParam().lines) {
            fillLine(spec);
            SqlBatch batch;
            TLineIdDraws draws;
            EXPECT_TRUE(st_Write_DetailWithItsId(batch, draws));
            TVariantJoin join;
            // The order of the operands matters: the join is not attempted when joining is off or
            // the line is not repriced, and then `join` stays as constructed.
            const bool joined = joining && reprices(spec) && svp_JoinVariantRepricing(batch, 0, false, join);
            joins += reprices(spec) ? (joined ? QLatin1Char('Y') : QLatin1Char('N')) : QLatin1Char('-');
            // Passes the join's updates along, so that the header totals written with the line can
            // take in the prices the join changed.
            bool headerWritten = st_AddHeaderTotals(batch, 0, &join.updates);
            QList<QSqlRecord> drawn;
            EXPECT_TRUE(db().til_ExecSQL(batch, false, &drawn)) << Glob().LastErrorText.toStdString();
            // Called after the batch has run, since until then the new totals exist only as
            // statements in it.
            if (headerWritten)
                st_HeaderTotalsCommitted();
            st_TakeDrawnLineId(drawn);
            // Without keep the join puts the session back when it goes out of scope, as the second
            // test checks. Here the batch has run, so the changes must stay.
            join.keep();
            st_WorkingLines().committed(join.changed, {});
            // The fallback for a refused join, and the path of every repriced line when joining is
            // off: the line is committed by now and the repricing runs by itself.
            if (reprices(spec) && !joined) {
                bool repricedHeader = false;
                EXPECT_TRUE(svp_Process_VariantPromo(QStringLiteral("PLUS"), &repricedHeader));
                headerWritten = headerWritten || repricedHeader;
            }
            // When the batch or the later repricing has already written the header, the update is
            // asked for with UnlessHeld; otherwise with Always.
            EXPECT_TRUE(st_UpdateHeaderTotals(headerWritten ? HeaderWrite::UnlessHeld : HeaderWrite::Always));
            steps << state();
        }
        return steps;
    }

    void startSale(const QString& docNo)
    {
        // The second sale would otherwise start with the header totals, line number and pending
        // promotion mark of the first, and the snapshots would differ for that reason alone.
        CurrentDocument().Header = m_opened;
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TempDocNo = docNo;
        h.DocNo = docNo;
        h.LineNo = 0;
        SysGlobals& g = Glob();
        g.VarMarkPromoNo = 0;
        g.VarMarkPromotion.clear();
        g.VarMarkPromotionType.clear();
        g.VarMarkPromotionCode.clear();
        svp_Clear_VarPromoGrid();
        g.VarPromoAccount = h.Account;
        EXPECT_TRUE(svp_LoadVarPromoGrid());
        // The document opens with its header, as the sales screen's first line opens it.
        SqlBatch opening;
        EXPECT_TRUE(st_Write_Header(opening));
        EXPECT_TRUE(db().til_ExecSQL(opening, false)) << Glob().LastErrorText.toStdString();
    }

    // Every stored column of the sale's lines and header but its row numbers and document
    // number, then the tiers, the pending mark and the line group's prices.
    QStringList state()
    {
        static const QStringList apart{QStringLiteral("RecID"), QStringLiteral("LineId"), QStringLiteral("DocNo"),
                                       QStringLiteral("TempDocNo"), QStringLiteral("DocOriginRef")};
        QStringList out;
        for (const QString& table : {QStringLiteral("TempDetails"), QStringLiteral("TempHeader")}) {
            const TWorkingKey key = st_WorkingKey();
            // RecID sets the row order, so lines compare in the order they were stored even though
            // the number itself is left out.
            SqlStatement s(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + key.condition() +
                           QStringLiteral(" ORDER BY RecID"));
            key.bindTo(s);
            TillQuery q(s, db());
            EXPECT_TRUE(q.open()) << q.error().toStdString();
            while (q.next()) {
                const QSqlRecord r = q.record();
                QStringList row;
                for (int i = 0; i < r.count(); ++i)
                    if (!apart.contains(r.fieldName(i), Qt::CaseInsensitive))
                        row << r.fieldName(i) + QLatin1Char('=') + r.value(i).toString();
                out << table + QLatin1Char(' ') + row.join(QLatin1Char(' '));
            }
        }
        const SysGlobals& g = Glob();
        for (const TVariantPromoItem& t : g.VariantPromoList)
            out << QStringLiteral("tier %1 %2 %3 %4 %5 %6 %7")
                       .arg(t.VariantCode, t.Status)
                       .arg(t.FromQty)
                       .arg(t.TotalBuyQty)
                       .arg(t.OldExcl)
                       .arg(t.OldIncl)
                       .arg(t.PromoIncl);
        out << QStringLiteral("mark %1 %2 %3 %4")
                   .arg(g.VarMarkPromoNo)
                   .arg(g.VarMarkPromotion, g.VarMarkPromotionType, g.VarMarkPromotionCode);
        const TDocLineGroup& l = CurrentDocument().Line;
        // Must stay the last entry: the second test cuts it off to compare the rest with the state
        // before the line was filled.
        out << QStringLiteral("line %1 %2 %3 %4").arg(l.Price).arg(l.PriceExcl).arg(l.PriceIncl).arg(l.Variant);
        return out;
    }
};

TEST_P(VariantJoin, StoresWhatTheLineAndItsRepricingStoreOneAfterTheOther)
{
    QString apartJoins, joins;
    const QList<QStringList> apart = sale(QStringLiteral("0100000007"), false, apartJoins);
    const QList<QStringList> joined = sale(QStringLiteral("0100000008"), true, joins);
    EXPECT_EQ(joins, QString::fromLatin1(GetParam().joins));
    ASSERT_EQ(joined.size(), apart.size());
    for (qsizetype i = 0; i < apart.size(); ++i) {
        EXPECT_EQ(joined.at(i), apart.at(i)) << "after line " << i + 1;
    }
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// A join whose batch does not commit leaves the session as it found it; one that must run
// after the commit leaves the batch as well.
TEST_P(VariantJoin, LeavesTheSessionAndTheBatchAsTheyWereUnlessKept)
{
    QString joins;
    const std::vector<LineSpec>& lines = GetParam().lines;
    (void)sale(QStringLiteral("0100000007"), true, joins);
    const QStringList before = state();
    // The last line once more, its batch never run.
    fillLine(lines.back());
    SqlBatch batch;
    TLineIdDraws draws;
    ASSERT_TRUE(st_Write_DetailWithItsId(batch, draws));
    // The batch text and the state are captured after the line is put in the batch and before the
    // join, so any later difference comes from the join itself.
    const QString unrun = batch.displayText();
    const QStringList filled = state();
    bool joined = false;
    {
        // The inner block ends the join's life without keep, which is what restores the session. A
        // refused join is checked while still alive, as it must have changed nothing in the first
        // place.
        TVariantJoin join;
        joined = svp_JoinVariantRepricing(batch, 0, false, join);
        if (!joined) {
            EXPECT_EQ(batch.displayText(), unrun);
            EXPECT_EQ(state(), filled);
        }
    }
    EXPECT_EQ(state(), filled) << "joined: " << joined;
    EXPECT_EQ(filled.mid(0, filled.size() - 1), before.mid(0, before.size() - 1)) << "only the line group was filled";
}

using L = OpenSaleTest::LineSpec;
// The expected joins follow from the quantities. In the splitting case 4 and then 3 make 7: one
// unit of the second line belongs to band 1 to 5 and two to band 6 to 10, so that line is expected
// as N. In the edge case 5 fills the first band exactly and the next line starts at 6, so no line
// straddles the bands and all are Y.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantJoin,
    ::testing::Values(
        JoinCase{"TheThirdLineReachesTheBand",
                 {{5, "V", 3, 5, 10.00}},
                 {{"V-RED", 1, 12.00, "V"}, {"V-BLUE", 1, 12.00, "V"}, {"V-GREEN", 1, 12.00, "V"}},
                 "YYY"},
        JoinCase{"LinesAddedWithinTheirBand",
                 {{5, "V", 1, 10, 10.00}},
                 {{"V-RED", 2, 12.00, "V"}, {"V-BLUE", 1, 12.00, "V"}, {"V-GREEN", 3, 12.00, "V"}},
                 "YYY"},
        JoinCase{"DealAndHandPricedLinesKeepTheirPrices",
                 {{5, "V", 2, 10, 10.00}},
                 {L{"V-RED", 1, 8.00, "V", 4, "DDEAL", {}, "N", 12.00},
                  L{"V-BLUE", 1, 11.00, "V", 4, {}, {}, "Y", 12.00}, L{"V-GREEN", 1, 12.00, "V"},
                  L{"V-GREEN", 2, 12.00, "V"}},
                 "--YY"},
        JoinCase{"ALineThatSplitsIsRepricedAfterItsCommit",
                 {{5, "V", 1, 5, 10.00}, {5, "V", 6, 10, 9.00}},
                 {{"V-RED", 4, 12.00, "V"}, {"V-BLUE", 3, 12.00, "V"}, {"V-GREEN", 1, 12.00, "V"}},
                 "YNN"},
        JoinCase{"TheFirstBandFilledToItsEdge",
                 {{5, "V", 1, 5, 10.00}, {5, "V", 6, 10, 9.00}},
                 {{"V-RED", 5, 12.00, "V"}, {"V-BLUE", 1, 12.00, "V"}, {"V-GREEN", 2, 12.00, "V"}},
                 "YYY"},
        JoinCase{
            "PastTheLastBandTheLargestLinesFirst",
            {{5, "V", 1, 3, 10.00}},
            {{"V-RED", 2, 12.00, "V"}, {"V-BLUE", 1, 12.00, "V"}, {"V-GREEN", 1, 12.00, "V"}, {"V-RED", 1, 12.00, "V"}},
            "YYYY"},
        JoinCase{"AnExclusiveDocument",
                 {{5, "V", 3, 5, 10.00}},
                 {{"V-RED", 1, 12.00, "V"}, {"V-BLUE", 2, 12.00, "V"}, {"V-GREEN", 1, 12.00, "V"}},
                 "YYY",
                 "E"},
        JoinCase{"AMultiLineTierWaitsForTheTender",
                 {{6, "V", 3, 3, 9.00}},
                 {{"V-RED", 1, 12.00, "V"}, {"V-BLUE", 2, 12.00, "V"}, {"V-GREEN", 3, 12.00, "V"}},
                 "YYY"},
        // The lines' variants compare without regard to case, as the table compares them.
        JoinCase{"TwoVariantsEachByItsOwnCount",
                 {{5, "V", 2, 5, 10.00}, {7, "W", 2, 5, 20.00}},
                 {{"V-RED", 1, 12.00, "V"},
                  {"W-RED", 1, 25.00, "w"},
                  {"V-BLUE", 1, 12.00, "V"},
                  {"ITEM", 1, 5.00},
                  {"W-BLUE", 1, 25.00, "W"}},
                 "YYYYY"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace till::test
