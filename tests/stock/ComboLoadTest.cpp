/*
 * Checks how scp_Load_ComboPromos fills the global header and component lists from the STKComboHdr
 * and STKComboDet tables. Tests write rows through the fixture, run the load, then read Glob()
 * and, where it matters, the dialog log, because a failed load both returns false and shows a
 * dialog. The lists are global and outlive a single load, so some tests plant stale entries first
 * to prove that a load starts by clearing them, even when it then fails.
 */
#include "stock/PromoTestEnv.h"
#include "stock/SysComboPromos.h"

namespace till::test {
namespace {

class ComboLoadTest : public PromoTest {
protected:
    // Writes an active combo of branch 001 that sells at 10.00 and costs 4.00 inclusive of no
    // override; extra replaces or adds columns, so a test names only what it is about.
    void addCombo(int no, const QString& from, const QString& to, Row extra = {})
    {
        Row row{{"CO", "01"},          {"Branch", "001"},
                {"ComboNo", no},       {"Description", QStringLiteral("Combo %1").arg(no)},
                {"FromDate", from},    {"ToDate", to},
                {"Status", "A"},       {"MaxCust", 5},
                {"SellExcl", 8.70},    {"SellIncl", 10.00},
                {"CostOverride", "N"}, {"CostExcl", 4.00},
                {"CostIncl", 4.60}};
        override(row, extra);
        insert("STKComboHdr", row);
    }
    void addComponent(int combo, const QString& stock, Row extra = {})
    {
        Row row{{"CO", "01"},          {"Branch", "001"},     {"ComboNo", combo},     {"StockCode", stock},
                {"LinkCode", stock},   {"VariantCode", ""},   {"Description", stock}, {"Quantity", 1},
                {"DefSellExcl", 4.35}, {"DefSellIncl", 5.00}, {"CostOverride", "N"},  {"CostExcl", 2.00},
                {"CostIncl", 2.30}};
        override(row, extra);
        insert("STKComboDet", row);
    }
    // Changes a column in place when extra names one the row already has, and appends it
    // otherwise, so that no column stands twice in the insert. The names are compared as text with
    // qstrcmp, since comparing char pointers would compare addresses.
    static void override(Row& row, const Row& extra)
    {
        for (const auto& e : extra) {
            bool replaced = false;
            for (auto& r : row)
                if (qstrcmp(r.first, e.first) == 0) {
                    r.second = e.second;
                    replaced = true;
                }
            if (!replaced)
                row << e;
        }
    }
    // Keeps the order of the header list, so an index found here can be used directly on
    // ComboHdrList.
    static QList<int> loadedCombos()
    {
        QList<int> nos;
        for (const TComboHdrItem& h : Glob().ComboHdrList)
            nos << h.ComboNo;
        return nos;
    }
};

TEST_F(ComboLoadTest, DateWindowIncludesBothEndsAndLeavesOutDeletedAndEmptyCombos)
{
    addCombo(1, "2024/03/15", "2024/03/31"); // starts today
    addCombo(2, "2024/03/01", "2024/03/15"); // ends today
    addCombo(3, "2024/03/16", "2024/03/31"); // starts tomorrow
    addCombo(4, "2024/03/01", "2024/03/14"); // ended yesterday
    addCombo(5, "2024/03/01", "2024/03/31", {{"Status", "D"}});
    addCombo(6, "2024/03/01", "2024/03/31"); // no components
    // Its component is still written to branch 001, so this also shows that a line whose header is
    // left out does not get in by itself.
    addCombo(7, "2024/03/01", "2024/03/31", {{"Branch", "002"}});
    // Combo 6 is skipped on purpose. The other rejected combos do get a component, so only their
    // dates, status or branch can keep them out.
    for (int no : {1, 2, 3, 4, 5, 7})
        addComponent(no, QStringLiteral("A%1").arg(no));

    EXPECT_TRUE(scp_Load_ComboPromos());
    QList<int> nos = loadedCombos();
    // Sorted because the test does not depend on the order in which headers are loaded.
    std::sort(nos.begin(), nos.end());
    EXPECT_EQ(nos, (QList<int>{1, 2}));
    ASSERT_EQ(Glob().ComboDetlList.size(), 2);
    for (const TComboDetlItem& d : Glob().ComboDetlList)
        EXPECT_TRUE(d.ComboNo == 1 || d.ComboNo == 2);
    for (const TComboHdrItem& h : Glob().ComboHdrList) {
        // The table holds "A" here; the load puts its own starting status in the list instead of
        // copying the column.
        EXPECT_EQ(h.Status, "0");
        EXPECT_EQ(h.QtySold, 0);
    }
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ComboLoadTest, HeaderAndComponentValues)
{
    // A MaxCust of 0 in the table becomes 999 in the list, while the 3 of combo 2 is kept as it
    // is.
    addCombo(1, "2024/03/01", "2024/03/31", {{"MaxCust", 0}, {"SellExcl", 26.09}, {"SellIncl", 30.00}});
    // B is written before A so that insertion order and alphabetical order differ; only the former
    // gives 1:B, 1:A.
    addComponent(1, "B", {{"Quantity", 2}, {"DefSellIncl", 30.00}});
    addComponent(1, "A",
                 {{"DefSellIncl", 10.00}, {"CostOverride", "Y"}, {"OverCostExcl", 1.25}, {"OverCostIncl", 1.44}});
    addCombo(2, "2024/03/01", "2024/03/31", {{"MaxCust", 3}});
    // Override costs are filled in but CostOverride stays N, so 9.0 must show up nowhere and the
    // cost remains 2.00.
    addComponent(2, "C", {{"OverCostExcl", 9.0}, {"OverCostIncl", 9.0}});

    ASSERT_TRUE(scp_Load_ComboPromos());
    ASSERT_EQ(Glob().ComboHdrList.size(), 2);
    const TComboHdrItem& h1 = Glob().ComboHdrList.at(loadedCombos().indexOf(1));
    EXPECT_EQ(h1.MaxCust, 999);
    EXPECT_DOUBLE_EQ(h1.SellIncl, 30.00);
    EXPECT_DOUBLE_EQ(h1.CostExcl, 4.00); // not an override header: its own costs
    EXPECT_EQ(Glob().ComboHdrList.at(loadedCombos().indexOf(2)).MaxCust, 3);

    // Components of a combo in RecID order, combo by combo in the header order.
    QStringList order;
    for (const TComboDetlItem& d : Glob().ComboDetlList)
        order << QStringLiteral("%1:%2").arg(d.ComboNo).arg(d.StockCode);
    // Either header order is accepted, but the components have to follow it without mixing the
    // combos.
    const QStringList expected =
        loadedCombos().first() == 1 ? QStringList{"1:B", "1:A", "2:C"} : QStringList{"2:C", "1:B", "1:A"};
    EXPECT_EQ(order, expected);

    for (const TComboDetlItem& d : Glob().ComboDetlList) {
        if (d.StockCode == QLatin1String("B")) {
            EXPECT_DOUBLE_EQ(d.ComboQty, 2);
            EXPECT_DOUBLE_EQ(d.DefSellIncl, 30.00);
            EXPECT_DOUBLE_EQ(d.CostExcl, 2.00);
            EXPECT_DOUBLE_EQ(d.OverCostExcl, 0);
        } else if (d.StockCode == QLatin1String("A")) {
            // The override costs stand both as override and as the component's costs.
            EXPECT_DOUBLE_EQ(d.OverCostExcl, 1.25);
            EXPECT_DOUBLE_EQ(d.OverCostIncl, 1.44);
            EXPECT_DOUBLE_EQ(d.CostExcl, 1.25);
            EXPECT_DOUBLE_EQ(d.CostIncl, 1.44);
        } else {
            // Without the flag the override columns are not taken.
            EXPECT_DOUBLE_EQ(d.OverCostExcl, 0);
            EXPECT_DOUBLE_EQ(d.CostExcl, 2.00);
        }
    }
}

TEST_F(ComboLoadTest, OverrideHeaderSumsComponentUnitCostsPerRow)
{
    addCombo(1, "2024/03/01", "2024/03/31", {{"CostOverride", "Y"}});
    addComponent(1, "A", {{"CostExcl", 2.00}, {"CostIncl", 2.30}});
    addComponent(1, "B", {{"Quantity", 2}, {"CostExcl", 3.00}, {"CostIncl", 3.45}});
    ASSERT_TRUE(scp_Load_ComboPromos());
    ASSERT_EQ(Glob().ComboHdrList.size(), 1);
    EXPECT_DOUBLE_EQ(Glob().ComboHdrList.first().CostExcl, 5.00);
    EXPECT_DOUBLE_EQ(Glob().ComboHdrList.first().CostIncl, 5.75);
}

TEST_F(ComboLoadTest, ReloadStartsFromEmptyLists)
{
    addCombo(1, "2024/03/01", "2024/03/31");
    addComponent(1, "A");
    ASSERT_TRUE(scp_Load_ComboPromos());
    // A combo used up in the last sale.
    Glob().ComboHdrList.first().Status = QStringLiteral("9");
    Glob().ComboHdrList.first().QtySold = 5;
    Glob().ComboDetlList.first().SoldQty = 1;
    // A surplus header with no row behind it; the size check after the second load fails if the
    // list is appended to instead of rebuilt.
    Glob().ComboHdrList.append(TComboHdrItem{});

    ASSERT_TRUE(scp_Load_ComboPromos());
    ASSERT_EQ(Glob().ComboHdrList.size(), 1);
    ASSERT_EQ(Glob().ComboDetlList.size(), 1);
    EXPECT_EQ(Glob().ComboHdrList.first().Status, "0");
    EXPECT_EQ(Glob().ComboHdrList.first().QtySold, 0);
    EXPECT_EQ(Glob().ComboDetlList.first().SoldQty, 0);
}

// Finding no combos counts as success: the result is true and no dialog appears, yet the stale
// header is still removed.
TEST_F(ComboLoadTest, EmptyTablesLoadNothingWithoutComplaint)
{
    Glob().ComboHdrList.append(TComboHdrItem{});
    EXPECT_TRUE(scp_Load_ComboPromos());
    EXPECT_TRUE(Glob().ComboHdrList.isEmpty());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ComboLoadTest, UnreadableHeadersShowScp003AndLeaveTheListEmpty)
{
    exec(QStringLiteral("DROP TABLE STKComboHdr"));
    Glob().ComboHdrList.append(TComboHdrItem{});
    EXPECT_FALSE(scp_Load_ComboPromos());
    EXPECT_TRUE(Glob().ComboHdrList.isEmpty());
    // Must be an ASSERT, because first() below needs a log that is not empty.
    ASSERT_EQ(shownCodes(), QStringList{"SCP-003"});
    const ShownDialog& d = sfg_DialogLog().first();
    EXPECT_TRUE(shownMessage().startsWith(QLatin1String("SQL Error reading object \"STKComboHdr\". Reason: ")))
        << d.message.toStdString();
    EXPECT_EQ(d.program, "SysComboPromos");
    EXPECT_EQ(d.routine, "scp_Load_ComboPromos");
}

// The headers can be read here, but counting the component lines fails. No half-loaded headers may
// remain, and the message wraps the inner routine's name and error inside its own.
TEST_F(ComboLoadTest, UnreadableComponentsStopTheLoadWithScp001)
{
    addCombo(1, "2024/03/01", "2024/03/31");
    addComponent(1, "A");
    exec(QStringLiteral("DROP TABLE STKComboDet"));
    EXPECT_FALSE(scp_Load_ComboPromos());
    EXPECT_TRUE(Glob().ComboHdrList.isEmpty());
    ASSERT_EQ(shownCodes(), QStringList{"SCP-001"});
    EXPECT_TRUE(shownMessage().startsWith(
        QLatin1String("Failed to count combo promotion lines. Reason: [SysComboPromos.scp_Count_ComboLines] SQL Error "
                      "reading object \"STKComboDet\". Reason: ")))
        << sfg_DialogLog().first().message.toStdString();
}

} // namespace
} // namespace till::test
