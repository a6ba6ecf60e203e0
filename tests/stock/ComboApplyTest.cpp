/*
 * Runs combo promotions against real tables, from the first application to the stored sale. A test
 * inserts combos and components, loads them into the global list, captures sale lines and then
 * applies. Applying takes units out of TempDetails, writes them as parts to TempComboDetails and
 * adds one title line of type G per application. Merging goes the other way: the parts become
 * ordinary lines and the titles disappear, either on request or as a step of completing the
 * document. Failure tests compare snapshots of both tables, because a combo has to be applied or
 * merged whole or not at all.
 */
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "platform/ui/ModalHost.h"
#include "stock/PromoTestEnv.h"
#include "stock/SysComboPromos.h"
#include "stock/screens/WQM008T.h"
#include "support/RefusedWrites.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

namespace till::test {
namespace {

// Combos must be in the tables before load() and lines must be captured before the apply, since
// the apply works from the loaded list and the lines in TempDetails.
class ComboApplyTest : public OpenSaleTest {
protected:
    // A negative sellExcl means that it is derived from the inclusive price at 15 %, so 12.00
    // gives 10.43. A test passes its own value when the exact cent matters.
    void addCombo(int no, double sellIncl, int maxCust = 999, double sellExcl = -1)
    {
        insert("STKComboHdr", {{"CO", "01"},
                               {"Branch", "001"},
                               {"ComboNo", no},
                               {"Description", QStringLiteral("Combo %1").arg(no)},
                               {"FromDate", "2024/03/01"},
                               {"ToDate", "2024/03/31"},
                               {"Status", "A"},
                               {"MaxCust", maxCust},
                               {"SellExcl", sellExcl < 0 ? sfg_RoundValue(2, sellIncl / 1.15) : sellExcl},
                               {"SellIncl", sellIncl},
                               {"CostOverride", "N"}});
    }
    // An empty stock code with a variant makes a component that any item of the variant can fill.
    // The row then takes the variant as its description.
    void addComponent(int combo, const QString& stock, double quantity, double defSellIncl, const QString& variant = {},
                      Row extra = {})
    {
        Row row{{"CO", "01"},
                {"Branch", "001"},
                {"ComboNo", combo},
                {"StockCode", stock},
                {"LinkCode", stock},
                {"VariantCode", variant},
                {"Description", stock.isEmpty() ? variant : stock},
                {"Quantity", quantity},
                {"DefSellExcl", sfg_RoundValue(2, defSellIncl / 1.15)},
                {"DefSellIncl", defSellIncl},
                {"CostOverride", "N"}};
        for (const auto& e : extra) {
            // Column names are C strings, so they are compared by content. An extra value for a
            // column already in the row replaces it, and any other is appended, so no column is
            // named twice in the insert.
            auto same = [&](const auto& r) { return qstrcmp(r.first, e.first) == 0; };
            auto found = std::find_if(row.begin(), row.end(), same);
            if (found != row.end())
                found->second = e.second;
            else
                row << e;
        }
        insert("STKComboDet", row);
    }
    void load() { ASSERT_TRUE(scp_Load_ComboPromos()); }
    QList<QSqlRecord> lines() { return rows(QStringLiteral("TempDetails")); }
    QList<QSqlRecord> parts() { return rows(QStringLiteral("TempComboDetails")); }
    QList<QSqlRecord> titles() { return rows(QStringLiteral("TempDetails"), QStringLiteral("StockType = ?"), {"G"}); }
    // A line's quantity by its stock code; -1 when it is gone.
    double quantityOf(const QString& stock)
    {
        for (const QSqlRecord& r : lines())
            if (str(r, "StockCode") == stock)
                return dbl(r, "Quantity");
        // A quantity of 0 would mean a line that is still there, so a line that is gone needs a
        // value of its own.
        return -1;
    }
    // Both table's rows, for "nothing changed" checks.
    QStringList snapshot()
    {
        QStringList out;
        for (const QString& table : {QStringLiteral("TempDetails"), QStringLiteral("TempComboDetails")})
            for (const QSqlRecord& r : rows(table)) {
                // The values of each row are joined into one string, so a change in any column,
                // and not just in quantities or totals, makes two snapshots differ.
                QStringList values;
                for (int i = 0; i < r.count(); ++i)
                    values << r.value(i).toString();
                out << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
            }
        return out;
    }
    // Per application: the parts' totals add up to the title line's.
    void expectPartsAddUpToTitles()
    {
        for (const QSqlRecord& t : titles()) {
            double incl = 0;
            double excl = 0;
            for (const QSqlRecord& p : parts())
                if (str(p, "Text1") == str(t, "Text1") && num(p, "SplitUnits") == num(t, "SplitUnits")) {
                    incl += dbl(p, "LineTotalIncl");
                    excl += dbl(p, "LineTotalExcl");
                }
            EXPECT_DOUBLE_EQ(sfg_RoundValue(2, incl), dbl(t, "LineTotalIncl"))
                << "application " << num(t, "SplitUnits");
            EXPECT_DOUBLE_EQ(sfg_RoundValue(2, excl), dbl(t, "LineTotalExcl"))
                << "application " << num(t, "SplitUnits");
        }
    }
};

TEST_F(ComboApplyTest, AppliesAsOftenAsTheLinesCoverTheCombo)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    addComponent(1, "B", 1, 4.00);
    load();
    // One A and one B make a combo, so 3 A and 2 B give two applications. B runs out and one A is
    // left.
    captureLine({"A", 3, 8.00});
    captureLine({"B", 2, 4.00});

    EXPECT_TRUE(scp_Apply_ComboPromos());

    // Line 10 keeps one A with its totals at its own price; line 20 is used up.
    ASSERT_EQ(quantityOf("A"), 1);
    EXPECT_EQ(quantityOf("B"), -1);
    // The remaining A is charged as if it had been rung up alone: 8.00 inclusive, 6.96 exclusive
    // at 15 %, and the cost of one unit.
    const QSqlRecord a = lines().first();
    EXPECT_EQ(num(a, "LineNo"), 10);
    EXPECT_DOUBLE_EQ(dbl(a, "LineTotalIncl"), 8.00);
    EXPECT_DOUBLE_EQ(dbl(a, "LineTotalExcl"), 6.96);
    EXPECT_DOUBLE_EQ(dbl(a, "LineTotal"), 8.00);
    EXPECT_DOUBLE_EQ(dbl(a, "TotalCostExcl"), 4.00);
    EXPECT_DOUBLE_EQ(dbl(a, "LinkQty"), 1);

    const QList<QSqlRecord> p = parts();
    // Two applications of two components make four parts, each with quantity 1.
    ASSERT_EQ(p.size(), 4);
    QList<int> applications;
    for (const QSqlRecord& r : p) {
        applications << num(r, "SplitUnits");
        EXPECT_EQ(str(r, "Promotion"), "Y");
        EXPECT_EQ(str(r, "PromotionType"), "G");
        EXPECT_EQ(str(r, "PromotionCode"), "COMBO");
        EXPECT_EQ(str(r, "Text1"), "1");
        EXPECT_EQ(str(r, "Text2"), "Combo 1");
        EXPECT_DOUBLE_EQ(dbl(r, "SplitPriceIncl"), 12.00);
        EXPECT_DOUBLE_EQ(dbl(r, "Quantity"), 1);
    }
    // Sorted because the check is about how many parts each application has, not the order in
    // which they were written.
    std::sort(applications.begin(), applications.end());
    EXPECT_EQ(applications, (QList<int>{1, 1, 2, 2}));

    const QList<QSqlRecord> t = titles();
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(str(t.at(0), "StockCode"), "COMBO-PROMO");
    EXPECT_DOUBLE_EQ(dbl(t.at(0), "LineTotalIncl"), 12.00);
    expectPartsAddUpToTitles();

    const TComboHdrItem& h = Glob().ComboHdrList.first();
    // The count goes up once per application. Status 0 remains because the limit of 999 is far
    // away.
    EXPECT_EQ(h.QtySold, 2);
    EXPECT_EQ(h.Status, "0");
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ComboApplyTest, StopsAtMaxCustAndMarksTheCombo)
{
    addCombo(1, 12.00, 1);
    addComponent(1, "A", 1, 8.00);
    addComponent(1, "B", 1, 4.00);
    load();
    captureLine({"A", 3, 8.00});
    captureLine({"B", 2, 4.00});

    // The lines would cover two applications, but the limit of 1 stops after the first. One unit
    // of A and one of B are taken, and the status turns to 9.
    scp_Apply_ComboPromos();
    EXPECT_EQ(titles().size(), 1);
    EXPECT_EQ(quantityOf("A"), 2);
    EXPECT_EQ(quantityOf("B"), 1);
    EXPECT_EQ(Glob().ComboHdrList.first().QtySold, 1);
    EXPECT_EQ(Glob().ComboHdrList.first().Status, "9");

    // The viewer shows it used up, and the lines of the last attempt.
    TfrmWQM008T form;
    // The handler runs in place of the dialog's own loop, so the grid has to be checked inside it
    // while the form is open. It refers to the local form and is removed right after the call.
    ui::setModalHandler([&](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.grdHeader->item(0, 3)->text(), "1.00");
        EXPECT_EQ(form.grdHeader->item(0, 2)->text(), "1");
        EXPECT_EQ(form.grdHeader->item(0, 8)->text(), "9");
        EXPECT_EQ(form.grdAlloc->rowCount(), 2);
        EXPECT_EQ(form.grdAlloc->item(0, 1)->text(), "A");
        QTest::mouseClick(form.btnClose, Qt::LeftButton);
        return d.result();
    });
    ui::execModal(form);
    ui::setModalHandler(nullptr);

    // A used-up combo is skipped by a second run in the same sale.
    scp_Apply_ComboPromos();
    // One A and one B that would fit are still there, so it is the status alone that keeps a
    // second title from appearing.
    EXPECT_EQ(titles().size(), 1);
    EXPECT_EQ(Glob().ComboHdrList.first().Status, "9");
}

struct ShareCase {
    const char* name;
    std::vector<double> defaults; // DefSellIncl of one unit of each component
    double sellIncl;
    double sellExcl;
    std::vector<double> incl; // each part's LineTotalIncl
    std::vector<double> excl;
};

// Each part gets its share of the combo price in proportion to its default price. With defaults of
// 10 and 30, a combo at 30.00 splits into 10/40, which is 7.50, and 30/40, which is 22.50.
class ComboShareTest : public ComboApplyTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ComboShareTest, PartsShareTheComboPriceExactly)
{
    const ShareCase& c = GetParam();
    addCombo(1, c.sellIncl, 1, c.sellExcl);
    for (size_t i = 0; i < c.defaults.size(); ++i) {
        const QString stock = QStringLiteral("P%1").arg(i);
        addComponent(1, stock, 1, c.defaults[i]);
    }
    load();
    for (size_t i = 0; i < c.defaults.size(); ++i)
        captureLine({QStringLiteral("P%1").arg(i), 1, c.defaults[i]});
    // In the case Uneven the defaults add up to 7.00, so a part of 1.00 gets 5.55 / 7, rounded to
    // 0.79. Three of them take 2.37 and the last part gets the remaining 3.18.
    scp_Apply_ComboPromos();

    const QList<QSqlRecord> p = parts();
    ASSERT_EQ(p.size(), c.incl.size());
    for (size_t i = 0; i < c.incl.size(); ++i) {
        EXPECT_DOUBLE_EQ(dbl(p.at(int(i)), "LineTotalIncl"), c.incl[i]) << "part " << i;
        EXPECT_DOUBLE_EQ(dbl(p.at(int(i)), "LineTotalExcl"), c.excl[i]) << "part " << i;
        // VAT is the difference of the two rounded totals, not a rounding of its own, so the three
        // amounts of a part agree to the cent.
        EXPECT_DOUBLE_EQ(dbl(p.at(int(i)), "LineVAT"), sfg_RoundValue(2, c.incl[i] - c.excl[i]));
        EXPECT_DOUBLE_EQ(dbl(p.at(int(i)), "PriceIncl"), c.incl[i]);
    }
    // The title follows its parts: in Uneven the exclusive shares are 3 times 0.69 plus 2.77,
    // which is 4.84, and the title has to show that rather than the combo's own 4.83.
    expectPartsAddUpToTitles();
}

INSTANTIATE_TEST_SUITE_P(
    Shares, ComboShareTest,
    ::testing::Values(
        ShareCase{"OneToThree", {10.00, 30.00}, 30.00, 26.09, {7.50, 22.50}, {6.52, 19.57}},
        // Three equal parts of 10.00: the last keeps the cent the others' rounding left.
        ShareCase{"ThreeEqual", {5.00, 5.00, 5.00}, 10.00, 8.70, {3.33, 3.33, 3.34}, {2.90, 2.90, 2.90}},
        // The last part's excl is its own incl at its own rate, not what the combo's excl leaves.
        ShareCase{"Uneven", {1.00, 1.00, 1.00, 4.00}, 5.55, 4.83, {0.79, 0.79, 0.79, 3.18}, {0.69, 0.69, 0.69, 2.77}}),
    [](const auto& info) { return std::string(info.param.name); });

// Parts at different VAT rates, in the order their lines were rung up.
struct RateCase {
    const char* name;
    std::vector<double> rates; // each line's VAT rate
    std::vector<double> defaults; // DefSellIncl of one unit of each component
    double sellIncl;
    double sellExcl;
    std::vector<double> incl; // each part's LineTotalIncl
    std::vector<double> excl;
};

// The inclusive price is shared out as before, but each share is then taxed at the rate of the
// line it came from. A share of 22.50 gives 21.43 exclusive at 5 %, where 15 % would give 19.57.
class ComboRateTest : public ComboApplyTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ComboRateTest, EachPartIsTaxedAtItsOwnRateAndTheStoredSaleAgreesWithItsLines)
{
    const RateCase& c = GetParam();
    addCombo(1, c.sellIncl, 1, c.sellExcl);
    for (size_t i = 0; i < c.defaults.size(); ++i)
        addComponent(1, QStringLiteral("P%1").arg(i), 1, c.defaults[i]);
    load();
    // The header is written before the lines, because this test carries the sale through to its
    // stored document.
    ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    for (size_t i = 0; i < c.defaults.size(); ++i) {
        LineSpec line{QStringLiteral("P%1").arg(i), 1, c.defaults[i]};
        // The rate belongs to the captured line; the component rows in the combo tables carry
        // none.
        line.vatRate = c.rates[i];
        captureLine(line);
    }
    ASSERT_TRUE(scp_Apply_ComboPromos());

    const QList<QSqlRecord> p = parts();
    ASSERT_EQ(p.size(), c.incl.size());
    for (size_t i = 0; i < c.incl.size(); ++i) {
        EXPECT_EQ(str(p.at(int(i)), "StockCode"), QStringLiteral("P%1").arg(i));
        EXPECT_DOUBLE_EQ(dbl(p.at(int(i)), "LineTotalIncl"), c.incl[i]) << "part " << i;
        EXPECT_DOUBLE_EQ(dbl(p.at(int(i)), "LineTotalExcl"), c.excl[i]) << "part " << i;
        EXPECT_DOUBLE_EQ(dbl(p.at(int(i)), "LineVAT"), sfg_RoundValue(2, c.incl[i] - c.excl[i])) << "part " << i;
    }
    expectPartsAddUpToTitles();

    // Stored, the lines add up to the combo's price and the header to its lines.
    ASSERT_TRUE(st_UpdateHeaderTotals());
    st_Clear_Payment();
    CurrentDocument().Payment.PayCode = QStringLiteral("CA");
    CurrentDocument().Payment.Amount = CurrentDocument().Header.TotalIncl;
    CurrentDocument().Header.Cash = CurrentDocument().Header.TotalIncl;
    ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
    const QString docNo = QStringLiteral("CMB0002");
    ASSERT_TRUE(scd_CompleteDocument(docNo)) << Glob().LastErrorText.toStdString();
    TillQuery lines(QStringLiteral("SELECT StockCode, VATRate, LineTotalIncl, LineTotalExcl, LineVAT FROM DOCDetails "
                                   "WHERE DocNo = ? ORDER BY LineNo"),
                    {docNo}, db());
    ASSERT_TRUE(lines.open()) << lines.error().toStdString();
    double incl = 0, excl = 0, vat = 0;
    size_t n = 0;
    while (lines.next()) {
        // Checked before the expected values are indexed, so one stored line too many ends the
        // test instead of reading past the vector.
        ASSERT_LT(n, c.incl.size());
        EXPECT_EQ(lines.str(QStringLiteral("StockCode")), QStringLiteral("P%1").arg(n));
        EXPECT_DOUBLE_EQ(lines.toDbl(QStringLiteral("VATRate")), c.rates[n]);
        EXPECT_DOUBLE_EQ(lines.toDbl(QStringLiteral("LineTotalExcl")), c.excl[n]) << "stored line " << n;
        incl += lines.toDbl(QStringLiteral("LineTotalIncl"));
        excl += lines.toDbl(QStringLiteral("LineTotalExcl"));
        vat += lines.toDbl(QStringLiteral("LineVAT"));
        ++n;
    }
    // The count matches the components alone, so no title line has reached DOCDetails.
    EXPECT_EQ(n, c.incl.size());
    EXPECT_DOUBLE_EQ(sfg_RoundValue(2, incl), c.sellIncl);
    TillQuery header(QStringLiteral("SELECT TotalIncl, TotalExcl, TotalVAT FROM DOCHeader WHERE DocNo = ?"), {docNo},
                     db());
    ASSERT_TRUE(header.first()) << header.error().toStdString();
    EXPECT_DOUBLE_EQ(header.toDbl(QStringLiteral("TotalIncl")), c.sellIncl);
    // The exclusive total is the sum of the stored lines, not the combo's own figure. In
    // StandardThenZero it is 8.70 + 10.00 = 18.70, although the combo was set up with 17.39.
    EXPECT_DOUBLE_EQ(header.toDbl(QStringLiteral("TotalExcl")), sfg_RoundValue(2, excl));
    EXPECT_DOUBLE_EQ(header.toDbl(QStringLiteral("TotalVAT")), sfg_RoundValue(2, vat));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ComboRateTest,
    ::testing::Values(
        RateCase{"StandardThenZero", {15, 0}, {10.00, 10.00}, 20.00, 17.39, {10.00, 10.00}, {8.70, 10.00}},
        RateCase{"ZeroThenStandard", {0, 15}, {10.00, 10.00}, 20.00, 17.39, {10.00, 10.00}, {10.00, 8.70}},
        RateCase{"StandardThenReduced", {15, 5}, {10.00, 30.00}, 30.00, 26.09, {7.50, 22.50}, {6.52, 21.43}},
        RateCase{"ReducedThenStandard", {5, 15}, {30.00, 10.00}, 30.00, 26.09, {22.50, 7.50}, {21.43, 6.52}},
        // The cent the rounding leaves lands in the last part's incl, taxed at that part's rate.
        RateCase{"RemainderOnAZeroRatedPart",
                 {15, 15, 0},
                 {5.00, 5.00, 5.00},
                 10.00,
                 8.70,
                 {3.33, 3.33, 3.34},
                 {2.90, 2.90, 3.34}},
        RateCase{"RemainderOnAStandardPart",
                 {0, 0, 15},
                 {5.00, 5.00, 5.00},
                 10.00,
                 8.70,
                 {3.33, 3.33, 3.34},
                 {3.33, 3.33, 2.90}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComboApplyTest, TitleLineCarriesTheComboPrice)
{
    addCombo(4, 30.00, 1, 26.09);
    addComponent(4, "A", 1, 10.00);
    addComponent(4, "B", 1, 30.00);
    load();
    // The last value is the unit cost. A and B get different costs, so the sum on the title shows
    // that both were counted.
    captureLine({"A", 1, 10.00, {}, 3.00});
    captureLine({"X", 1, 5.00});
    captureLine({"B", 2, 30.00, {}, 12.00});
    scp_Apply_ComboPromos();

    const QList<QSqlRecord> t = titles();
    ASSERT_EQ(t.size(), 1);
    const QSqlRecord& title = t.first();
    // After the last line (B's, kept in part at 30), never on it.
    EXPECT_EQ(num(title, "LineNo"), 40);
    EXPECT_EQ(str(title, "Description1"), "Combo 4");
    EXPECT_EQ(str(title, "StockType"), "G");
    EXPECT_EQ(str(title, "TileGrade"), "022");
    EXPECT_EQ(str(title, "Account"), "CASH");
    EXPECT_EQ(str(title, "Branch"), "001");
    EXPECT_EQ(str(title, "SourceBranch"), "001");
    EXPECT_EQ(str(title, "SapDocNo"), "NN052NNNNNNNNNNNNNNN");
    EXPECT_EQ(str(title, "VATCode"), "S");
    EXPECT_DOUBLE_EQ(dbl(title, "VATRate"), 15);
    EXPECT_DOUBLE_EQ(dbl(title, "Price"), 30.00);
    EXPECT_DOUBLE_EQ(dbl(title, "PriceExcl"), 26.09);
    // 30.00 less 26.09 leaves 3.91 of VAT.
    EXPECT_DOUBLE_EQ(dbl(title, "LineVAT"), 3.91);
    EXPECT_EQ(num(title, "SplitUnits"), 1);
    EXPECT_EQ(num(title, "AP"), 202403);
    // Unit costs of the consumed parts (one addend per part).
    EXPECT_DOUBLE_EQ(dbl(title, "CostExcl"), 15.00);
    EXPECT_DOUBLE_EQ(dbl(title, "Profit"), 11.09);
    // B's line keeps one unit, the unrelated line stays whole.
    EXPECT_EQ(quantityOf("B"), 1);
    EXPECT_EQ(quantityOf("X"), 1);
    EXPECT_EQ(quantityOf("A"), -1);
}

// A line number is one line: the grid, the slip and the stored sale show each once.
TEST_F(ComboApplyTest, EveryTitleTakesANumberNoOtherLineHolds)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    addComponent(1, "B", 1, 4.00);
    load();
    // The lines get the numbers 10, 20 and 30. B is used up, so 20 falls free, but the titles go
    // to 40 and 50 behind C instead of filling the gap.
    captureLine({"A", 3, 8.00});
    captureLine({"B", 2, 4.00});
    captureLine({"C", 1, 5.00});
    const auto numbers = [this] {
        QList<int> out;
        for (const QSqlRecord& r : lines())
            out << num(r, "LineNo");
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_TRUE(scp_Apply_ComboPromos());
    ASSERT_EQ(titles().size(), 2);
    EXPECT_EQ(numbers(), (QList<int>{10, 30, 40, 50})) << "A's rest, C, then a title for each application";
    expectPartsAddUpToTitles();

    // The tender refused, the cashier adds a B and tenders again: the run applies the combo
    // to A's rest, its title after the titles of the first run.
    captureLine({"B", 1, 4.00});
    ASSERT_TRUE(scp_Apply_ComboPromos());
    ASSERT_EQ(titles().size(), 3);
    const QList<int> all = numbers();
    // A set drops duplicates, so equal sizes mean that no two lines share a number.
    EXPECT_EQ(QSet<int>(all.begin(), all.end()).size(), all.size()) << "numbers shared";
}

TEST_F(ComboApplyTest, EarlierComboHasFirstChoice)
{
    addCombo(1, 9.00, 5);
    addComponent(1, "A", 1, 8.00);
    addComponent(1, "B", 1, 4.00);
    addCombo(2, 6.00, 5);
    addComponent(2, "A", 1, 8.00);
    load();
    // Two A and one B leave the combos competing for A. Combo 2 needs just an A, while combo 1
    // needs an A and a B.
    captureLine({"A", 2, 8.00});
    captureLine({"B", 1, 4.00});
    // The list's order decides, whatever the numbers.
    std::swap(Glob().ComboHdrList[0], Glob().ComboHdrList[1]);
    // The order left by the load and the swap is read, not assumed, and the expectation follows
    // it. With combo 2 first, it takes both A and combo 1 finds none. With combo 1 first, it takes
    // one A with the B and leaves the other A to combo 2.
    const int first = Glob().ComboHdrList.first().ComboNo;
    scp_Apply_ComboPromos();
    QStringList applied;
    for (const QSqlRecord& t : titles())
        applied << str(t, "Text1");
    std::sort(applied.begin(), applied.end());
    if (first == 2)
        EXPECT_EQ(applied, (QStringList{"2", "2"}));
    else
        EXPECT_EQ(applied, (QStringList{"1", "2"}));
    EXPECT_EQ(quantityOf("A"), -1);
}

struct EligibilityCase {
    const char* name;
    const char* promotionCode; // empty: no promotion
    const char* stockType;
    bool consumed;
};

// A line may be consumed when it has no promotion code or one of DEFLT, DEPSP and ITMSP. The deal,
// variant and free stock codes in the cases rule it out, and so do the types H, X, M and G.
class ComboEligibilityTest : public ComboApplyTest, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(ComboEligibilityTest, OnlyPlainLinesAreConsumed)
{
    const EligibilityCase& c = GetParam();
    addCombo(1, 5.00);
    addComponent(1, "A", 1, 8.00);
    load();
    LineSpec spec{"A", 1, 8.00};
    spec.promotionCode = QString::fromLatin1(c.promotionCode);
    spec.stockType = QString::fromLatin1(c.stockType);
    captureLine(spec);
    scp_Apply_ComboPromos();
    EXPECT_EQ(parts().size(), c.consumed ? 1 : 0);
    // Titles are looked up by stock code here, not by type as in titles(), because the case
    // ComboTitle captures a line of type G itself and would be counted as one.
    EXPECT_EQ(rows(QStringLiteral("TempDetails"), QStringLiteral("StockCode = ?"), {"COMBO-PROMO"}).size(),
              c.consumed ? 1 : 0);
    EXPECT_EQ(quantityOf("A"), c.consumed ? -1 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ComboEligibilityTest,
    ::testing::Values(EligibilityCase{"Plain", "", "S", true}, EligibilityCase{"Default", "DEFLT", "S", true},
                      EligibilityCase{"DepartmentSpecial", "DEPSP", "", true},
                      EligibilityCase{"ItemSpecial", "ITMSP", "S", true}, EligibilityCase{"Deal", "DDEAL", "S", false},
                      EligibilityCase{"VariantBand", "VARPR", "S", false},
                      EligibilityCase{"VariantMulti", "VARPX", "S", false},
                      EligibilityCase{"FreeStock", "FREEC", "S", false}, EligibilityCase{"Heading", "", "H", false},
                      EligibilityCase{"TypeX", "", "X", false}, EligibilityCase{"TypeM", "", "M", false},
                      EligibilityCase{"ComboTitle", "", "G", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComboApplyTest, VariantComponentTakesAnyItemOfItsVariant)
{
    addCombo(1, 20.00);
    addComponent(1, "", 2, 10.00, "TEE");
    addComponent(1, "CAP", 1, 5.00);
    load();
    // The component asks for two of variant TEE, and two different items supply one each.
    captureLine({"TEE-S", 1, 10.00, "TEE"});
    captureLine({"TEE-L", 1, 11.00, "TEE"});
    // A cap of another link code is not the component.
    LineSpec otherCap{"CAP", 1, 5.00};
    otherCap.link = QStringLiteral("CAP-RED");
    captureLine(otherCap);
    captureLine({"CAP", 1, 5.00});
    scp_Apply_ComboPromos();

    EXPECT_EQ(titles().size(), 1);
    QStringList consumed;
    QList<double> shares;
    for (const QSqlRecord& r : parts()) {
        consumed << str(r, "StockCode") + QLatin1Char('/') + str(r, "LinkCode");
        shares << dbl(r, "LineTotalIncl");
    }
    EXPECT_EQ(consumed, (QStringList{"TEE-S/TEE-S", "TEE-L/TEE-L", "CAP/CAP"}));
    // The shares use the component's default of 10.00 and not the 11.00 that TEE-L sells for. The
    // defaults add up to 10 + 10 + 5 = 25, so a combo at 20.00 gives 8.00, 8.00 and 4.00.
    EXPECT_EQ(shares, (QList<double>{8.00, 8.00, 4.00}));
    const QList<QSqlRecord> left = rows(QStringLiteral("TempDetails"), QStringLiteral("StockType <> ?"), {"G"});
    ASSERT_EQ(left.size(), 1);
    // The red cap was rung up before the matching one, so a comparison by stock code alone would
    // have taken it first.
    EXPECT_EQ(str(left.first(), "LinkCode"), "CAP-RED");
    expectPartsAddUpToTitles();
}

TEST_F(ComboApplyTest, FractionalLineIsSplitAndTheRestKeepsItsPrices)
{
    addCombo(1, 9.00);
    addComponent(1, "A", 1, 10.00);
    load();
    captureLine({"A", 2.5, 10.00});
    scp_Apply_ComboPromos();
    // Two whole applications; half a unit is left at its own price.
    EXPECT_EQ(titles().size(), 2);
    ASSERT_DOUBLE_EQ(quantityOf("A"), 0.5);
    const QSqlRecord rest = lines().first();
    EXPECT_DOUBLE_EQ(dbl(rest, "Price"), 10.00);
    EXPECT_DOUBLE_EQ(dbl(rest, "LineTotalIncl"), 5.00);
    // Half a unit at 10.00 is 5.00 inclusive, which gives 4.35 exclusive and 0.65 of VAT. Half the
    // unit cost of 4.00 is 2.00, leaving a profit of 2.35.
    EXPECT_DOUBLE_EQ(dbl(rest, "LineTotalExcl"), 4.35);
    EXPECT_DOUBLE_EQ(dbl(rest, "LineVAT"), 0.65);
    EXPECT_DOUBLE_EQ(dbl(rest, "TotalCostExcl"), 2.00);
    EXPECT_DOUBLE_EQ(dbl(rest, "Profit"), 2.35);
}

TEST_F(ComboApplyTest, ComponentOverrideCostsPriceTheParts)
{
    addCombo(1, 9.00);
    // The extra columns replace the helper's CostOverride of N and add the two override costs.
    addComponent(1, "A", 1, 10.00, {}, {{"CostOverride", "Y"}, {"OverCostExcl", 1.50}, {"OverCostIncl", 1.73}});
    load();
    captureLine({"A", 1, 10.00, {}, 4.00});
    scp_Apply_ComboPromos();
    ASSERT_EQ(parts().size(), 1);
    const QSqlRecord part = parts().first();
    // The component's 1.50 takes the place of the 4.00 captured with the line, and the part's
    // profit is reckoned from it.
    EXPECT_DOUBLE_EQ(dbl(part, "CostExcl"), 1.50);
    EXPECT_DOUBLE_EQ(dbl(part, "TotalCostIncl"), 1.73);
    EXPECT_DOUBLE_EQ(dbl(part, "Profit"), sfg_RoundValue(2, dbl(part, "LineTotalExcl") - 1.50));
}

TEST_F(ComboApplyTest, FailedLookupWritesNothing)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    addComponent(1, "B", 1, 4.00);
    load();
    captureLine({"A", 1, 8.00});
    captureLine({"B", 1, 4.00});
    const QStringList before = snapshot();
    // Dropped after the load, so the combo is still in the global list and the failure comes in
    // the middle of the apply, when component prices are read.
    exec(QStringLiteral("DROP TABLE STKComboDet"));
    scp_Apply_ComboPromos();
    EXPECT_EQ(snapshot(), before);
    // The combo is not tried again on the same lines: one report.
    EXPECT_EQ(shownCodes(), QStringList{"SCP-010"});
    EXPECT_EQ(sfg_DialogLog().first().routine, "scp_GetComboItemPrice");
    // A failed attempt must not count towards the customer's limit.
    EXPECT_EQ(Glob().ComboHdrList.first().QtySold, 0);
}

struct TitleRefusal {
    const char* name;
    const char* vatRate;
    const char* account;
    const char* reason;
};

// Each case spoils one value the title line needs, the VAT rate parameter or the account, and
// keeps the other valid, so the reason in the message points to one cause.
class ComboTitleRefusalTest : public ComboApplyTest, public ::testing::WithParamInterface<TitleRefusal> {};

TEST_P(ComboTitleRefusalTest, RefusedTitleLineWritesNothing)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    load();
    captureLine({"A", 1, 8.00});
    // Changed after the capture, so the sale line itself is sound and the title is the first thing
    // to meet the bad value.
    Glob().TillParamList[0].ParamValue = QString::fromLatin1(GetParam().vatRate);
    CurrentDocument().Header.Account = QString::fromLatin1(GetParam().account);
    const QStringList before = snapshot();
    scp_Apply_ComboPromos();
    // Both tables are compared, so units already moved to the parts would show up just as a
    // half-written title would.
    EXPECT_EQ(snapshot(), before);
    ASSERT_EQ(shownCodes(), QStringList{"SCP-004"});
    EXPECT_EQ(sfg_DialogLog().first().routine, "scp_Write_ComboPriceLine");
    EXPECT_EQ(shownMessage(), QStringLiteral("Error Writing Title Line \r") + QString::fromLatin1(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Titles, ComboTitleRefusalTest,
                         ::testing::Values(TitleRefusal{"VatRateNotANumber", "15%", "CASH",
                                                        "CO 1 - The VAT rate parameter is not a number: \"15%\""},
                                           TitleRefusal{"NoAccount", "15", " ", "5 - [vtDocDetails]-Account is Blank"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComboApplyTest, ComboWithoutDefaultPricesIsNotApplied)
{
    addCombo(3, 12.00);
    // With both defaults at 0 there is no proportion by which to share out the 12.00, so the combo
    // is reported by number and description and the lines stay as they are.
    addComponent(3, "A", 1, 0);
    addComponent(3, "B", 1, 0);
    load();
    captureLine({"A", 1, 8.00});
    captureLine({"B", 1, 4.00});
    const QStringList before = snapshot();
    scp_Apply_ComboPromos();
    EXPECT_EQ(snapshot(), before);
    ASSERT_EQ(shownCodes(), QStringList{"999-99"});
    EXPECT_TRUE(shownMessage().contains(QLatin1String("Combo promotion 3 \"Combo 3\"")))
        << shownMessage().toStdString();
}

TEST_F(ComboApplyTest, UnreadableLinesShowScp005)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    load();
    exec(QStringLiteral("DROP TABLE TempDetails"));
    // The result is false here and also when there is nothing to apply, as in the next test. The
    // dialog log tells the two apart: a failure is shown, an empty document is not.
    EXPECT_FALSE(scp_Apply_ComboPromos());
    EXPECT_EQ(shownCodes(), QStringList{"SCP-005"});
}

TEST_F(ComboApplyTest, DocumentWithoutLinesAppliesNothingSilently)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    load();
    EXPECT_FALSE(scp_Apply_ComboPromos());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// ---- merge ----

TEST_F(ComboApplyTest, MergeTurnsPartsIntoOrdinaryLines)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    addComponent(1, "B", 1, 4.00);
    load();
    captureLine({"A", 3, 8.00});
    captureLine({"B", 2, 4.00});
    scp_Apply_ComboPromos();

    ASSERT_TRUE(scp_Merge_ComboDetailLines());
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_TRUE(parts().isEmpty());
    const QList<QSqlRecord> merged = lines();
    // One remaining A, two A parts and two B parts make five lines; the two titles are gone.
    ASSERT_EQ(merged.size(), 5);
    QStringList shape;
    double total = 0;
    for (const QSqlRecord& r : merged) {
        shape << QStringLiteral("%1 %2 %3 %4")
                     .arg(num(r, "LineNo"))
                     .arg(str(r, "StockCode"))
                     .arg(dbl(r, "Quantity"))
                     .arg(num(r, "SplitUnits"));
        total += dbl(r, "LineTotalIncl");
    }
    // A's remainder and its parts share line number 10 until the completion renumbers.
    std::sort(shape.begin(), shape.end());
    // The last number is the application a part came from, and 0 marks the remainder that no combo
    // took.
    EXPECT_EQ(shape, (QStringList{"10 A 1 0", "10 A 1 1", "10 A 1 2", "20 B 1 1", "20 B 1 2"}));
    // The merge leaves the amount to pay unchanged: the remainder at 8.00 and two combos at 12.00,
    // now spread over the parts.
    EXPECT_DOUBLE_EQ(sfg_RoundValue(2, total), 8.00 + 12.00 + 12.00);

    // Nothing is left to merge a second time.
    ASSERT_TRUE(scp_Merge_ComboDetailLines());
    EXPECT_EQ(lines().size(), 5);
}

TEST_F(ComboApplyTest, MergeOfADocumentWithoutPartsChangesNothing)
{
    captureLine({"A", 1, 8.00});
    const QStringList before = snapshot();
    // Having no parts is a success and not an error, so a sale without combos can go through the
    // same call.
    EXPECT_TRUE(scp_Merge_ComboDetailLines());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ComboApplyTest, MergeReadFailureShowsScp006AndChangesNothing)
{
    // The missing table has to be told apart from an empty one: an empty one merges nothing and
    // returns true, this one returns false and shows the reason.
    exec(QStringLiteral("DROP TABLE TempComboDetails"));
    EXPECT_FALSE(scp_Merge_ComboDetailLines());
    EXPECT_EQ(shownCodes(), QStringList{"SCP-006"});
    EXPECT_TRUE(shownMessage().startsWith(QLatin1String("SQL Error on Table: TempComboDetails :-\r")));
}

TEST_F(ComboApplyTest, RefusedMergeInsertLeavesTheTitlesAndThePartsAsTheyWere)
{
    addCombo(1, 12.00);
    addComponent(1, "A", 1, 8.00);
    addComponent(1, "B", 1, 4.00);
    load();
    captureLine({"A", 3, 8.00});
    captureLine({"B", 2, 4.00});
    scp_Apply_ComboPromos();
    const QStringList before = snapshot();
    {
        // Just the rows for B are refused, while those for A may go in. The snapshot therefore
        // shows that rows already written are taken back along with the rest.
        RefusedWrites refuse(db(), QStringLiteral("TempDetails"), RefusedWrites::Insert,
                             QStringLiteral("NEW.StockCode = 'B'"));
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_FALSE(scp_Merge_ComboDetailLines());
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(titles().size(), 2);
    // The refusal ended with the block above. The same merge now succeeds, so the failed one left
    // everything that it needs.
    ASSERT_TRUE(scp_Merge_ComboDetailLines());
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_EQ(lines().size(), 5);
}

// ---- the completion's merge ----

// A sale with one partly consumed line and two applications, paid in cash.
class ComboCompletionTest : public ComboApplyTest {
protected:
    void SetUp() override
    {
        ComboApplyTest::SetUp();
        addCombo(1, 12.00);
        addComponent(1, "A", 1, 8.00);
        addComponent(1, "B", 1, 4.00);
        load();
        // The header comes before the lines, and the totals and the payment come after the apply,
        // so the amount paid is the one with the combo prices.
        ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
        captureLine({"A", 3, 8.00});
        captureLine({"B", 2, 4.00});
        captureLine({"C", 1, 5.00});
        ASSERT_TRUE(scp_Apply_ComboPromos());
        ASSERT_TRUE(st_UpdateHeaderTotals());
        st_Clear_Payment();
        CurrentDocument().Payment.PayCode = QStringLiteral("CA");
        // Paid in full in cash from the updated header: 8.00 for the remaining A, twice 12.00 and
        // 5.00 for C, together 37.00.
        CurrentDocument().Payment.Amount = CurrentDocument().Header.TotalIncl;
        CurrentDocument().Header.Cash = CurrentDocument().Header.TotalIncl;
        ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
    }
    // Reads the lines back from DOCDetails in line order. The result is empty when the completion
    // stored nothing, which the failure tests rely on.
    QList<QSqlRecord> stored()
    {
        TillQuery q(QStringLiteral("SELECT * FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {kStoredNo}, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        QList<QSqlRecord> out;
        while (q.next())
            out << q.record();
        return out;
    }
    const QString kStoredNo = QStringLiteral("CMB0001");
};

TEST_F(ComboCompletionTest, StoresTheItemsAtTheirComboPricesInPlaceOfTheTitleLines)
{
    ASSERT_DOUBLE_EQ(CurrentDocument().Header.TotalIncl, 8.00 + 12.00 + 12.00 + 5.00);
    ASSERT_TRUE(scd_CompleteDocument(kStoredNo)) << Glob().LastErrorText.toStdString();

    QStringList shape;
    double total = 0;
    for (const QSqlRecord& r : stored()) {
        shape << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(num(r, "LineNo"))
                     .arg(str(r, "StockCode"))
                     .arg(dbl(r, "Quantity"))
                     .arg(str(r, "PromotionCode"))
                     .arg(num(r, "SplitUnits"));
        total += dbl(r, "LineTotalIncl");
        // Titles stand for the parts during the sale; stored next to them, the combo price would
        // be counted twice.
        EXPECT_NE(str(r, "StockType"), "G");
    }
    // Each part stands after the line it came from, then the lines are renumbered.
    EXPECT_EQ(shape, (QStringList{"10 A 1  0", "20 A 1 COMBO 1", "30 A 1 COMBO 2", "40 B 1 COMBO 1", "50 B 1 COMBO 2",
                                  "60 C 1  0"}));
    EXPECT_DOUBLE_EQ(sfg_RoundValue(2, total), 37.00);
    TillQuery header(QStringLiteral("SELECT TotalIncl FROM DOCHeader WHERE DocNo = ?"), {kStoredNo}, db());
    ASSERT_TRUE(header.first());
    EXPECT_DOUBLE_EQ(header.toDbl(QStringLiteral("TotalIncl")), 37.00);
    // Completing also empties the working tables, so the next sale starts without lines or parts
    // from this one.
    EXPECT_TRUE(rows(QStringLiteral("TempComboDetails")).isEmpty());
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ComboCompletionTest, ARefusedLineLeavesTheTitleLinesAndThePartsAsTheyWere)
{
    const QStringList before = snapshot();
    {
        // The refusal hits DOCDetails, the stored sale, so the merge that the completion makes on
        // the way has to be undone as well.
        RefusedWrites refuse(db(), QStringLiteral("DOCDetails"), RefusedWrites::Insert,
                             QStringLiteral("NEW.StockCode = 'B'"));
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_FALSE(scd_CompleteDocument(kStoredNo));
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(titles().size(), 2);

    // The cashier tries again and the sale goes through whole.
    sfg_ClearDialogLog();
    ASSERT_TRUE(scd_CompleteDocument(kStoredNo)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(stored().size(), 6);
}

TEST_F(ComboCompletionTest, UnreadablePartsShowScp007AndStoreNothing)
{
    exec(QStringLiteral("DROP TABLE TempComboDetails"));
    EXPECT_FALSE(scd_CompleteDocument(kStoredNo));
    // The completion reports unreadable parts under its own code, SCP-007, where the merge called
    // directly shows SCP-006.
    EXPECT_EQ(shownCodes(), QStringList{"SCP-007"});
    EXPECT_TRUE(shownMessage().startsWith(QLatin1String("SQL Error reading object \"TempComboDetails\". Reason: ")));
    EXPECT_TRUE(stored().isEmpty());
    // The titles are still in place, so the sale remains as it was tendered and nothing of it is
    // stored without its parts.
    EXPECT_EQ(titles().size(), 2);
}

} // namespace
} // namespace till::test
