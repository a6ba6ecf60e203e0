/*
 * Checks which variant promotions load for a customer, in what order their tiers stand, and what
 * is shown when a table cannot be read. The fixture writes promotion headers, tiers and debtors
 * straight to the database; load then clears the grid, sets the account and fills the global tier
 * list again. The tests compare that list, its counters and the dialog log, so the rows have to be
 * in place before load is called.
 */
#include "stock/PromoTestEnv.h"
#include "stock/SysVariantPromo.h"

namespace till::test {
namespace {

class VariantLoadTest : public PromoTest {
protected:
    // The default dates span March 2024, so a promotion added without dates is current on any day
    // of that month.
    void addPromo(int no, const QString& type, const QString& from = QStringLiteral("2024/03/01"),
                  const QString& to = QStringLiteral("2024/03/31"))
    {
        insert("STKVarPromHdr", {{"CO", "01"},
                                 {"Branch", "001"},
                                 {"VarPromNo", no},
                                 {"VarPromType", type},
                                 {"FromDate", from},
                                 {"ToDate", to}});
    }
    void addTier(int no, const QString& variant, double from, double to, double excl = 8.70, double incl = 10.00)
    {
        insert("STKVarPromDet", {{"CO", "01"},
                                 {"Branch", "001"},
                                 {"VarPromNo", no},
                                 {"VariantCode", variant},
                                 {"FromQty", from},
                                 {"ToQty", to},
                                 {"Excl", excl},
                                 {"Incl", incl}});
    }
    void addDebtor(int no, const QString& account)
    {
        insert("STKVarPromDeb",
               {{"CO", "01"}, {"Branch", "001"}, {"VarPromNo", no}, {"Account", account}, {"Name", account}});
    }
    bool load(const QString& account)
    {
        svp_Clear_VarPromoGrid();
        Glob().VarPromoAccount = account;
        return svp_LoadVarPromoGrid();
    }
    // The list holds a promotion once per tier and stands in tier order, so duplicates are dropped
    // and the numbers sorted to compare with a fixed list.
    static QList<int> loadedPromos()
    {
        QList<int> nos;
        for (const TVariantPromoItem& t : Glob().VariantPromoList)
            if (!nos.contains(t.PromoNo))
                nos << t.PromoNo;
        std::sort(nos.begin(), nos.end());
        return nos;
    }
};

struct CustomerCase {
    const char* account;
    QList<int> promos;
};

class VariantCustomerTest : public VariantLoadTest, public ::testing::WithParamInterface<CustomerCase> {};

// Promotion 1 is for cash sales, 2 for listed debtors, 3 and 4 for everybody.
TEST_P(VariantCustomerTest, LoadsThePromotionsOfTheCustomer)
{
    addPromo(1, "C");
    addPromo(2, "d");
    addPromo(3, "A");
    addPromo(4, "");
    // Starts on 16 March and appears in no expected list, so the expectations rest on a till date
    // in the first half of March.
    addPromo(5, "A", "2024/03/16", "2024/03/31");
    for (int no : {1, 2, 3, 4, 5})
        addTier(no, QStringLiteral("V%1").arg(no), 1, 5);
    addDebtor(2, "DEB001");

    ASSERT_TRUE(load(QString::fromLatin1(GetParam().account)));
    EXPECT_EQ(loadedPromos(), GetParam().promos);
    // Each promotion here has a single tier, which is why the tier count equals the number of
    // promotions.
    EXPECT_EQ(Glob().VarTierCount, GetParam().promos.size());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// The account is matched without regard to case or surrounding spaces, so " cash " gets the cash
// promotions 1, 3 and 4. DEB002 is not on promotion 2's debtor list and is left with 3 and 4.
INSTANTIATE_TEST_SUITE_P(Customers, VariantCustomerTest,
                         ::testing::Values(CustomerCase{"CASH", {1, 3, 4}}, CustomerCase{" cash ", {1, 3, 4}},
                                           CustomerCase{"DEB001", {2, 3, 4}}, CustomerCase{"DEB002", {3, 4}}));

TEST_F(VariantLoadTest, TiersInVariantOrderWithTheirMultiples)
{
    addPromo(7, "A");
    // Inserted as VB, VA, VC so that the sorted order cannot come from the order of the inserts.
    // Bounds of 3 to 3 give a multiple of 3 and make the one multi tier counted below; 1 to 5
    // gives a multiple of 1.
    addTier(7, "VB", 3, 3, 26.09, 30.00);
    addTier(7, "VA", 1, 1);
    addTier(7, "VC", 1, 5, 8.70, 10.00);
    ASSERT_TRUE(load("CASH"));
    ASSERT_EQ(Glob().VariantPromoList.size(), 3);
    const TVariantPromoItem& a = Glob().VariantPromoList.at(0);
    const TVariantPromoItem& b = Glob().VariantPromoList.at(1);
    const TVariantPromoItem& c = Glob().VariantPromoList.at(2);
    EXPECT_EQ(a.VariantCode, "VA");
    EXPECT_EQ(b.VariantCode, "VB");
    EXPECT_EQ(c.VariantCode, "VC");
    EXPECT_DOUBLE_EQ(a.Multiple, 1); // equal bounds of 1 are a plain band
    EXPECT_DOUBLE_EQ(b.Multiple, 3);
    EXPECT_DOUBLE_EQ(c.Multiple, 1);
    EXPECT_EQ(Glob().VarTierCount, 3);
    EXPECT_EQ(Glob().VarMultiTierCount, 1);
    EXPECT_EQ(b.Status, " ");
    EXPECT_EQ(b.PromoNo, 7);
    EXPECT_DOUBLE_EQ(b.PromoExcl, 26.09);
    EXPECT_DOUBLE_EQ(b.PromoIncl, 30.00);
    EXPECT_DOUBLE_EQ(b.OldExcl, 0);
    EXPECT_DOUBLE_EQ(b.TotalBuyQty, 0);

    svp_Clear_VarPromoGrid();
    EXPECT_TRUE(Glob().VariantPromoList.isEmpty());
    EXPECT_EQ(Glob().VarTierCount, 0);
    EXPECT_EQ(Glob().VarMultiTierCount, 0);
}

struct ReadFailure {
    const char* table;
    const char* code;
    const char* message;
    const char* routine;
};

class VariantReadFailureTest : public VariantLoadTest, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(VariantReadFailureTest, ShowsItsCodeAndLoadsNothingMore)
{
    // A type D promotion with its debtor listed needs all three tables, so dropping any one of
    // them reaches a read that fails.
    addPromo(1, "D");
    addDebtor(1, "DEB001");
    addTier(1, "V1", 1, 5);
    // Dropped after the inserts, which need the table themselves.
    exec(QStringLiteral("DROP TABLE ") + QString::fromLatin1(GetParam().table));
    EXPECT_FALSE(load("DEB001"));
    EXPECT_TRUE(Glob().VariantPromoList.isEmpty());
    ASSERT_EQ(shownCodes(), QStringList{QString::fromLatin1(GetParam().code)});
    const ShownDialog& d = sfg_DialogLog().first();
    EXPECT_TRUE(shownMessage().startsWith(QString::fromLatin1(GetParam().message))) << d.message.toStdString();
    EXPECT_GT(d.message.size(), int(qstrlen(GetParam().message))); // the database's reason follows
    EXPECT_EQ(d.program, "SysVariantPromo");
    EXPECT_EQ(d.routine, QString::fromLatin1(GetParam().routine));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, VariantReadFailureTest,
    ::testing::Values(
        ReadFailure{"STKVarPromHdr", "SVP-001",
                    "SQL Error reading object \"STKVarPromHdr\". Reason: ", "svp_LoadVarPromoGrid"},
        ReadFailure{"STKVarPromDet", "SVP-002", "SQL Error on Table: STKVarPromDet :-\r", "svp_Add_VariantDetails"},
        ReadFailure{"STKVarPromDeb", "SVP-003", "SQL Error on Table: STKVarPromDeb :-\r", "svp_Check_Variant_Debtor"}));

} // namespace
} // namespace till::test
