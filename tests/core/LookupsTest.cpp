/*
 * Checks the lookups that turn code tables into display entries, fill combo boxes and read single
 * names, rates, balances and images. A shared fixture sets the session company and branches and
 * queues the common rows, then writes them in one batch before each test; tests that need further
 * tables add a batch of their own. The parameterised suites send list names, filters and orders
 * through one helper and compare the whole result. The other tests mostly call a function and then
 * inspect its output argument, the global buffers or the last error text. Many rows are seeded out
 * of order or under another company, branch or status, so a missing sort or filter changes the
 * result.
 */
#include "core/Lookups.h"

#include "core/screens/LookupCombos.h"
#include "support/TillTestEnv.h"

#include <QComboBox>

using namespace till;
using namespace till::test;

namespace {
using Row = QList<std::pair<const char*, QVariant>>;

// The seed rows are shared by many expectations, so a new row can break tests far from the one it
// was meant for. One more SYSCodeMaster row, for instance, upsets the count of 6 further down, and
// one more active cashier in branch 001 upsets both the cashier list and the first-entry suite.
class LookupTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so control still
        // arrives here. Without this check the seed would go on to write through a set-up that has
        // already failed.
        if (HasFatalFailure())
            return;
        Glob().SessionCO = QStringLiteral("01");
        Glob().SessionBranch = QStringLiteral("001");
        Glob().StockBranch = QStringLiteral("001");
        // Differs from the session branch so that the account name test can tell which of the two
        // a read was made under.
        Glob().DebtorBranch = QStringLiteral("009");
        seed();
    }
    // Queues one row and writes nothing yet; the rows reach the database together at the end of
    // seed. Columns missing from the row are left out of the insert altogether, which some cases
    // rely on. The column names are kept as bare pointers, so pass string literals.
    void insert(const char* table, const Row& row)
    {
        SqlInsert ins{QString::fromLatin1(table)};
        for (const auto& [col, value] : row)
            ins.set(QLatin1String(col), value);
        m_seed.add(ins);
    }
    // Runs once per test, from SetUp. The assertion at its end is fatal, and GoogleTest skips a
    // test body when its set-up failed fatally, so no test runs on a half-filled database.
    void seed()
    {
        // Company 02 goes in before 01, so the expected order, 01 then 02, has to come from
        // sorting.
        insert("SysCompany", {{"CO", "02"}, {"COName", "Other Co"}});
        insert("SysCompany", {{"CO", "01"}, {"COName", "Brevant Demo"}});
        // Branches 001 and 002 share trading branch T1 and differ in category, so the filter pair
        // T1 and D must apply both parts to end up with 002 alone. Branch 000 is the head office
        // that the X filter leaves out. Company 02 reuses code 001, which would show up as an
        // extra entry if the company were not checked.
        insert("SYSBranch", {{"CO", "01"},
                             {"Branch", "001"},
                             {"ShortName", "Central"},
                             {"TradingBranch", "T1"},
                             {"BranchCategory", "S"}});
        insert("SYSBranch", {{"CO", "01"},
                             {"Branch", "000"},
                             {"ShortName", "Head Office"},
                             {"TradingBranch", "T0"},
                             {"BranchCategory", "H"}});
        insert("SYSBranch", {{"CO", "01"},
                             {"Branch", "002"},
                             {"ShortName", "North"},
                             {"TradingBranch", "T1"},
                             {"BranchCategory", "D"}});
        insert("SYSBranch", {{"CO", "02"}, {"Branch", "001"}, {"ShortName", "Elsewhere"}});
        insert("SysWH", {{"CO", "01"}, {"Branch", "002"}, {"WH", "20"}, {"WHName", "North store"}});
        insert("SysWH", {{"CO", "01"}, {"Branch", "001"}, {"WH", "02"}, {"WHName", "Back store"}});
        insert("SysWH", {{"CO", "01"}, {"Branch", "001"}, {"WH", "01"}, {"WHName", "Shop floor"}});
        // Bank entries show the name before the code and sort by name, so Alpha Bank is expected
        // first although it is inserted last.
        insert("SysBank", {{"CO", "01"}, {"Name", "Zeta Bank"}, {"Code", "ZB"}});
        insert("SysBank", {{"CO", "01"}, {"Name", "Alpha Bank"}, {"Code", "AB"}});
        // One period for each of three module codes, the last of them empty. The empty one is what
        // a blank filter is expected to find.
        insert("SYSBudgetPeriods",
               {{"CO", "01"}, {"ModCode", "GLG"}, {"BudYear", "2024"}, {"FromAP", "202403"}, {"ToAP", "202502"}});
        insert("SYSBudgetPeriods",
               {{"CO", "01"}, {"ModCode", "DEB"}, {"BudYear", "2023"}, {"FromAP", "202303"}, {"ToAP", "202402"}});
        insert("SYSBudgetPeriods",
               {{"CO", "01"}, {"ModCode", ""}, {"BudYear", "2022"}, {"FromAP", "202203"}, {"ToAP", "202302"}});
        // The three types cover the second filter of SYSTXTP. Value 3 keeps rows with AllowGL Y in
        // whatever module, giving DEBPMT and POSDSB. Value 0 with module POS keeps TxTpType N,
        // giving POSCSH. Value 7 is not recognised and narrows nothing beyond the module, so both
        // POS types come back.
        insert("SysTxTp", {{"TxTp", "POSCSH"},
                           {"TxTpDesc", "Cash Sale"},
                           {"ModCode", "POS"},
                           {"TxTpType", "N"},
                           {"AllowGL", "N"},
                           {"DrCr", "D"}});
        insert("SysTxTp", {{"TxTp", "POSDSB"},
                           {"TxTpDesc", "Disbursement"},
                           {"ModCode", "POS"},
                           {"TxTpType", "S"},
                           {"AllowGL", "Y"}});
        insert("SysTxTp", {{"TxTp", "DEBPMT"},
                           {"TxTpDesc", "Debtor Payment"},
                           {"ModCode", "DEB"},
                           {"TxTpType", "N"},
                           {"AllowGL", "Y"}});
        // The payout reasons have UserFld3 set to Y, set to N and not set at all. With N as second
        // filter the list drops OLD but keeps CLN, so a reason without the field counts as
        // current.
        insert("SYSCodeMaster", {{"CO", "01"},
                                 {"CodeType", "POSCPC"},
                                 {"Code", "TEA"},
                                 {"Description", "Staff tea"},
                                 {"GLAccNo", "4100"},
                                 {"AllowVAT", "Y"},
                                 {"UserFld3", "Y"}});
        insert(
            "SYSCodeMaster",
            {{"CO", "01"}, {"CodeType", "POSCPC"}, {"Code", "OLD"}, {"Description", "Old reason"}, {"UserFld3", "N"}});
        insert("SYSCodeMaster", {{"CO", "01"}, {"CodeType", "POSCPC"}, {"Code", "CLN"}, {"Description", "Cleaning"}});
        insert("SYSCodeMaster", {{"CO", "01"}, {"CodeType", "SYSPRC"}, {"Code", "P1"}, {"Description", "Retail"}});
        insert("SYSCodeMaster", {{"CO", "01"}, {"CodeType", "SVMBIL"}, {"Code", "LAB"}, {"Description", "Labour"}});
        insert("SYSCodeMaster", {{"CO", "01"}, {"CodeType", "SVMBIL"}, {"Code", "CAL"}, {"Description", "Call-out"}});
        // These rows hold codes only; the descriptions shown come from the SVMBIL rows above. LAB
        // belongs to both T7 and T8, so listing T7 must give it once, not twice.
        insert("SVMTechBillCodes", {{"CO", "01"}, {"Branch", "001"}, {"TechCode", "T7"}, {"BillCode", "LAB"}});
        insert("SVMTechBillCodes", {{"CO", "01"}, {"Branch", "001"}, {"TechCode", "T7"}, {"BillCode", "CAL"}});
        insert("SVMTechBillCodes", {{"CO", "01"}, {"Branch", "001"}, {"TechCode", "T8"}, {"BillCode", "LAB"}});
        // The rates end up in the entry text without needless decimals: 15.0 shows as 15, 0.0 as 0
        // and 7.5 stays 7.5. The codes are expected in descending order, Z, H, A.
        insert("SysTax", {{"TaxCode", "A"}, {"TaxDesc", "Standard"}, {"TaxRate", 15.0}});
        insert("SysTax", {{"TaxCode", "Z"}, {"TaxDesc", "Zero"}, {"TaxRate", 0.0}});
        insert("SysTax", {{"TaxCode", "H"}, {"TaxDesc", "Half"}, {"TaxRate", 7.5}});
        insert("GLGCBTxTp", {{"TxTp", "CBRCP"}, {"Description", "Receipt"}, {"DrCr", "D"}});
        insert("POSCashiers", {{"CO", "01"}, {"Branch", "001"}, {"Name", "Zanele"}, {"EmplNo", "E2"}, {"Status", "A"}});
        insert("POSCashiers", {{"CO", "01"}, {"Branch", "001"}, {"Name", "Andile"}, {"EmplNo", "E1"}, {"Status", "A"}});
        insert("POSCashiers", {{"CO", "01"}, {"Branch", "001"}, {"Name", "Gone"}, {"EmplNo", "E9"}, {"Status", "I"}});
        insert("POSCashiers", {{"CO", "01"}, {"Branch", "002"}, {"Name", "Bongi"}, {"EmplNo", "E3"}, {"Status", "A"}});
        // Till 03 is open, and its cashup number and opening date make up the first line of the
        // cashup combo, "31 - 2024/06/01 [Open]". Till 01 below is closed, so its cashup 9 must
        // not appear as an open one.
        insert("POSTillMaster", {{"CO", "01"},
                                 {"Branch", "001"},
                                 {"TillNo", "03"},
                                 {"Name", "Thandi"},
                                 {"Status", "O"},
                                 {"CashupNo", 31},
                                 {"DateOpen", "2024/06/01"}});
        insert(
            "POSTillMaster",
            {{"CO", "01"}, {"Branch", "001"}, {"TillNo", "01"}, {"Name", "Pieter"}, {"Status", "C"}, {"CashupNo", 9}});
        // Till 01 exists in two branches and branch 001 in two companies, so a till is identified
        // by company, branch and number together. Neither of these rows sets a status, and till 07
        // is still expected in its list.
        insert("POSTillMaster", {{"CO", "01"}, {"Branch", "002"}, {"TillNo", "01"}, {"Name", "North till"}});
        insert("POSTillMaster", {{"CO", "02"}, {"Branch", "001"}, {"TillNo", "07"}, {"Name", "Other company till"}});
        insert("CRDClaimRsn",
               {{"CO", "01"}, {"ClaimCode", "R1"}, {"Description", "Rebate claim"}, {"UpdateRebate", "Y"}});
        insert("CRDClaimRsn",
               {{"CO", "01"}, {"ClaimCode", "S1"}, {"Description", "Stock claim"}, {"UpdateStockValue", "Y"}});
        insert("QKMVIPGrades", {{"VIPGradeCode", "GOLD"}, {"Description", "Gold"}});
        insert("QKMVIPGrades", {{"VIPGradeCode", "BRONZE"}, {"Description", "Bronze"}});
        insert("STKProdGrowers",
               {{"CO", "01"}, {"Branch", "001"}, {"GrowerCode", "G1"}, {"GrowerName", "Valley Farms"}});
        insert("STKProdGrowers", {{"CO", "01"}, {"Branch", "002"}, {"GrowerCode", "G2"}, {"GrowerName", "Hill Farms"}});
        ASSERT_TRUE(db().til_ExecSQL(m_seed, false)) << Glob().LastErrorText.toStdString();
    }
    // Reads a list and returns its entries, checking on the way that the read worked and that the
    // list name was recognised. Both checks are non-fatal, so the entries are returned even then
    // and the caller's comparison fails as well. A test for an unknown list cannot use this
    // helper.
    QStringList items(const QString& list, const QString& first, const QString& f1, const QString& f2,
                      const QString& order = QString())
    {
        QStringList out;
        bool known = false;
        EXPECT_TRUE(sld_LookupItems(list, first, f1, f2, order, out, known)) << Glob().LastErrorText.toStdString();
        EXPECT_TRUE(known);
        return out;
    }
    // Adds closed cashups for till 03 in branch 001, both ends of the range included. The number
    // doubles as the day in May, padded to two digits, so cashup 6 is dated 2024/05/06; keep the
    // range within 1 to 31 to get real dates.
    void seedClosedCashups(int from, int to)
    {
        SqlBatch b;
        for (int n = from; n <= to; ++n)
            b.add(SqlInsert(QStringLiteral("POSTillHistory"))
                      .set(QStringLiteral("CO"), QStringLiteral("01"))
                      .set(QStringLiteral("Branch"), QStringLiteral("001"))
                      .set(QStringLiteral("TillNo"), QStringLiteral("03"))
                      .set(QStringLiteral("CashUpNo"), n)
                      .set(QStringLiteral("CashUpDate"), QStringLiteral("2024/05/%1").arg(n, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }

private:
    // Collects the rows in the order they are queued. GoogleTest builds a new fixture object for
    // each test, so the batch starts out empty every time.
    SqlBatch m_seed;
};

// One list request with the entries it should give, in order. The name becomes part of the test
// name, so it must be unique within the suite and made of letters, digits or underscores. The
// other strings are read as Latin-1.
struct ListCase {
    const char* name;
    const char* list;
    const char* filter1;
    const char* filter2;
    const char* order;
    QStringList expected;
};

class CatalogueList : public LookupTest, public ::testing::WithParamInterface<ListCase> {};

// Passes N as the first entry, which adds no leading line, so the expected list holds the rows
// alone.
TEST_P(CatalogueList, SelectsFiltersAndOrdersAsTheListSays)
{
    const ListCase& c = GetParam();
    EXPECT_EQ(items(QLatin1String(c.list), QStringLiteral("N"), QLatin1String(c.filter1), QLatin1String(c.filter2),
                    QLatin1String(c.order)),
              c.expected);
}

// The cases differ in what a blank first filter means. For SYSWH and POSCASHIERS it falls back to
// the session branch, while SYSBRANCH then lists all branches of the company. For POSTILLMASTER
// the filters are company and branch, so 02 with 001 reaches the other company's till 07. List
// names match in either case, as the SysCodeMaster entry shows. A caller's order replaces the
// list's own, with or without a leading space, but one that carries a second statement is dropped
// and the codes come back in their usual order.
INSTANTIATE_TEST_SUITE_P(
    Lists, CatalogueList,
    ::testing::Values(
        ListCase{"companiesOfEveryCompany", "SYSCOMPANY", "", "", "", {"01 - Brevant Demo", "02 - Other Co"}},
        ListCase{
            "branchesOfTheCompany", "SYSBRANCH", "", "", "", {"000 - Head Office", "001 - Central", "002 - North"}},
        ListCase{"branchesWithoutHeadOffice", "SYSBRANCH", "", "X", "", {"001 - Central", "002 - North"}},
        ListCase{"branchesOfATradingBranchAndCategory", "SYSBRANCH", "T1", "D", "", {"002 - North"}},
        ListCase{"warehousesOfTheSessionBranch", "SYSWH", "", "", "", {"01 - Shop floor", "02 - Back store"}},
        ListCase{"warehousesOfAnotherBranch", "SYSWH", "002", "", "", {"20 - North store"}},
        ListCase{"banksByName", "SYSBANK", "", "", "", {"Alpha Bank - AB", "Zeta Bank - ZB"}},
        ListCase{"budgetPeriodsOfAModule", "SYSBUDGETPERIODS", "GLG", "", "", {"2024 -  [ 202403  to  202502]"}},
        ListCase{"typesAllowingGL", "SYSTXTP", "", "3", "", {"DEBPMT - Debtor Payment", "POSDSB - Disbursement"}},
        ListCase{"normalTypesOfAModule", "SYSTXTP", "POS", "0", "", {"POSCSH - Cash Sale"}},
        ListCase{"typesWithAnUnknownKind", "SYSTXTP", "POS", "7", "", {"POSCSH - Cash Sale", "POSDSB - Disbursement"}},
        ListCase{
            "payoutReasonsHidingRetired", "SYSCODEMASTER", "POSCPC", "N", "", {"CLN - Cleaning", "TEA - Staff tea"}},
        ListCase{"payoutReasonsAll",
                 "SysCodeMaster",
                 "POSCPC",
                 "",
                 "",
                 {"CLN - Cleaning", "OLD - Old reason", "TEA - Staff tea"}},
        ListCase{"codesInAnotherOrder",
                 "SYSCODEMASTER",
                 "POSCPC",
                 "",
                 " ORDER BY [Description] DESC",
                 {"TEA - Staff tea", "OLD - Old reason", "CLN - Cleaning"}},
        ListCase{"unsafeOrderIsIgnored",
                 "SYSCODEMASTER",
                 "POSCPC",
                 "",
                 " ORDER BY Code; DELETE FROM SYSCodeMaster",
                 {"CLN - Cleaning", "OLD - Old reason", "TEA - Staff tea"}},
        ListCase{
            "taxRatesNewestCodeFirst", "SYSTAX", "", "", "", {"Z - Zero (0)", "H - Half (7.5)", "A - Standard (15)"}},
        ListCase{"cashBookTypesWithDebitCredit", "GLGCBTXTP", "", "", "", {"CBRCP - Receipt (D)"}},
        ListCase{"activeCashiersOfTheBranchByName", "POSCASHIERS", "", "", "", {"Andile - E1", "Zanele - E2"}},
        ListCase{"tillsOfTheSessionBranch", "POSTILLMASTER", "", "", "", {"01 - Pieter", "03 - Thandi"}},
        ListCase{"tillsOfAnotherCompanyAndBranch", "POSTILLMASTER", "02", "001", "", {"07 - Other company till"}},
        ListCase{"claimReasonsUpdatingRebates", "CRDCLAIMRSN", "R", "", "", {"R1 - Rebate claim"}},
        ListCase{"technicianBillCodes", "SVMTECHBILLCODES", "T7", "", "", {"CAL - Call-out", "LAB - Labour"}},
        ListCase{"technicianBillCodesByDescription",
                 "SVMTECHBILLCODES",
                 "T7",
                 "",
                 "ORDER BY T1.Description DESC",
                 {"LAB - Labour", "CAL - Call-out"}},
        ListCase{"growersOfTheStockBranch", "STKPRODGROWERS", "", "", "", {"G1 - Valley Farms"}},
        ListCase{"suiteListWithoutCompany", "QKMVIPGRADES", "", "", "", {"BRONZE - Bronze", "GOLD - Gold"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Here a blank filter is a value to match, not a missing filter: of the three periods only the one
// with the empty module code, 2022, comes back.
TEST_F(LookupTest, ABlankFilterMatchesBlankCodes)
{
    EXPECT_EQ(items(QStringLiteral("SYSBUDGETPERIODS"), QStringLiteral("N"), QString(), QString()),
              QStringList{QStringLiteral("2022 -  [ 202203  to  202302]")});
}

TEST_F(LookupTest, UnsafeOrderLeavesTheTableAlone)
{
    // The entries are not looked at; the call is made so that the statement really runs against
    // the table before the rows are counted.
    items(QStringLiteral("SYSCODEMASTER"), QStringLiteral("N"), QStringLiteral("POSCPC"), QString(),
          QStringLiteral("ORDER BY Code; DELETE FROM SYSCodeMaster"));
    // Six is the whole seeded table: three payout reasons, one price code and two bill codes.
    EXPECT_EQ(count(QStringLiteral("SYSCodeMaster")), 6);
    // Checks the built text as well, so the result does not depend on whether the database driver
    // would run two statements in one call.
    EXPECT_FALSE(sld_LookupSQL(QStringLiteral("SYSCODEMASTER"), QStringLiteral("POSCPC"), QString(),
                               QStringLiteral("ORDER BY Code; DELETE FROM SYSCodeMaster"))
                     .sql()
                     .contains(QStringLiteral("DELETE")));
}

// The quote in the value would end a pasted literal early and make the condition true for all
// rows. As a bound value it is compared as one long code type, which no row has, so the list is
// empty and the text does not occur in the SQL.
TEST_F(LookupTest, FilterValuesAreBoundNeverPasted)
{
    const QString hostile = QStringLiteral("POSCPC' OR '1'='1");
    const SqlStatement s = sld_LookupSQL(QStringLiteral("SYSCODEMASTER"), hostile, QString());
    EXPECT_FALSE(s.sql().contains(hostile));
    EXPECT_TRUE(items(QStringLiteral("SYSCODEMASTER"), QStringLiteral("N"), hostile, QString()).isEmpty());
}

// Pairs the first-entry argument with the entries expected ahead of the rows: none, one empty
// line, or one line built from the argument.
struct FirstEntryCase {
    const char* first;
    QStringList head;
};
class FirstEntry : public LookupTest, public ::testing::WithParamInterface<FirstEntryCase> {};

// The argument N adds nothing and *BLANK* adds an empty entry. Other text becomes the label of an
// *ALL* entry, so Cashiers gives "*ALL* - Cashiers" followed by Andile and Zanele.
TEST_P(FirstEntry, LeadsTheRows)
{
    const QStringList got = items(QStringLiteral("POSCASHIERS"), QLatin1String(GetParam().first), QString(), QString());
    const QStringList rows{QStringLiteral("Andile - E1"), QStringLiteral("Zanele - E2")};
    EXPECT_EQ(got, GetParam().head + rows);
}

// No name function is given, so GoogleTest numbers these cases from 0 in the order listed.
INSTANTIATE_TEST_SUITE_P(Entries, FirstEntry,
                         ::testing::Values(FirstEntryCase{"N", {}}, FirstEntryCase{"*BLANK*", {""}},
                                           FirstEntryCase{"Cashiers", {"*ALL* - Cashiers"}}));

// An unknown list name is not an error: the call returns true and leaves the combo as it was,
// without even adding the blank entry asked for. A caller cannot tell from the return value that
// nothing was loaded.
TEST_F(LookupTest, ComboOfAnUnknownListKeepsItsItems)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("keep me"), QStringLiteral("and me")});
    EXPECT_TRUE(sld_LoadCombo(QStringLiteral("NOSUCHLIST"), &combo, QStringLiteral("*BLANK*"), QString(), QString()));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("keep me"));

    // The lower-case name is recognised, and this time the old items are replaced rather than
    // added to.
    EXPECT_TRUE(sld_LoadCombo(QStringLiteral("syscodemaster"), &combo, QStringLiteral("*BLANK*"),
                              QStringLiteral("SYSPRC"), QString()));
    // Two items again, as before the load, so it is the texts below that prove the contents
    // changed: the blank entry, then the single SYSPRC code.
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QString());
    EXPECT_EQ(combo.itemText(1), QStringLiteral("P1 - Retail"));
}

TEST_F(LookupTest, ComboReadFailureNamesTheList)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("old"));
    // Closing the connection makes the read fail. The old item must be gone all the same, so that
    // a failed load leaves an empty combo and not outdated choices.
    db().CloseDB_TIL();
    EXPECT_FALSE(sld_LoadCombo(QStringLiteral("POSCASHIERS"), &combo, QStringLiteral("N"), QString(), QString()));
    EXPECT_EQ(combo.count(), 0);
    // Compares only the start of the message, because what follows "Reason:" comes from the layer
    // below.
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysLoadData.sld_LoadCombo] SQL Error reading object \"POSCASHIERS\". Reason: ")))
        << Glob().LastErrorText.toStdString();
}

// The open cashup comes from the till's own row and the closed ones from the history table. With
// 25 closed cashups the newest twenty are 25 down to 6, so the combo holds 1 + 20 = 21 items, the
// last at index 20 is number 6, and numbers 1 to 5 are left out.
TEST_F(LookupTest, CashupComboShowsTheOpenCashupThenTwentyClosedNewestFirst)
{
    seedClosedCashups(1, 25);
    QComboBox combo;
    ASSERT_TRUE(sld_LoadCashupCombo(QStringLiteral("03"), &combo)) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(combo.count(), 21);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("31 - 2024/06/01 [Open]"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("25 - 2024/05/25 [Closed]"));
    EXPECT_EQ(combo.itemText(20), QStringLiteral("6 - 2024/05/06 [Closed]"));
}

TEST_F(LookupTest, CashupComboOfAClosedTillShowsOnlyClosedCashups)
{
    seedClosedCashups(1, 3);
    QStringList got;
    // The history rows still belong to till 03 at this point and till 01 is closed, so there is
    // nothing to list. That counts as success with an empty result.
    ASSERT_TRUE(sld_CashupItems(QStringLiteral("01"), got));
    EXPECT_TRUE(got.isEmpty());
    SqlBatch b;
    // Moves cashups 1 and 3 to till 01 and leaves 2 with till 03. The expected list, 3 then 1,
    // therefore shows both the till filter and the newest-first order.
    b.add(QStringLiteral("UPDATE POSTillHistory SET TillNo = ? WHERE CashUpNo <> ?"), {QStringLiteral("01"), 2});
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    ASSERT_TRUE(sld_CashupItems(QStringLiteral("01"), got));
    EXPECT_EQ(got, (QStringList{QStringLiteral("3 - 2024/05/03 [Closed]"), QStringLiteral("1 - 2024/05/01 [Closed]")}));
}

// The printers depend on the machine, so the test states only what holds on any of them: old items
// are removed, and the first printer is selected if there is one. With no printers the index is
// -1, Qt's value for no selection.
TEST_F(LookupTest, PrinterComboListsTheMachinesPrinters)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("stale"));
    sld_LoadPrintersCombo(&combo);
    EXPECT_FALSE(combo.findText(QStringLiteral("stale")) >= 0);
    EXPECT_EQ(combo.currentIndex(), combo.count() > 0 ? 0 : -1);
    // The test command's throwaway print service, when it runs.
    const QString queue = qEnvironmentVariable("TILL_TEST_CUPS_QUEUE");
    if (!queue.isEmpty()) {
        EXPECT_GE(combo.findText(queue), 0);
    }
}

TEST_F(LookupTest, PrinterComboAddsTheConfiguredSlipPrinterOnce)
{
    // The spaces around the setting must be trimmed, since the entry is searched for below without
    // them.
    Glob().SlipPrinterSetting = QStringLiteral(" tcp://10.0.0.5:9100 ");
    QComboBox combo;
    sld_LoadPrintersCombo(&combo);
    // The second load must start from a cleared list, or the configured printer would appear
    // twice.
    sld_LoadPrintersCombo(&combo);
    // The configured printer goes after the machine's own ones. It is not selected for being
    // configured: the current index stays at the first entry.
    EXPECT_EQ(combo.findText(QStringLiteral("tcp://10.0.0.5:9100")), combo.count() - 1);
    int seen = 0;
    for (int i = 0; i < combo.count(); ++i)
        seen += combo.itemText(i) == QLatin1String("tcp://10.0.0.5:9100") ? 1 : 0;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(combo.currentIndex(), 0);
}

// The found flag is still true from the first query when the second one runs, so the second check
// proves that a query without rows resets it. Finding nothing is a success; only a failed read
// returns false.
TEST_F(LookupTest, DuplicateCheckFindsARowAndNamesTheObjectOnFailure)
{
    bool found = false;
    ASSERT_TRUE(sld_CheckDuplicates(
        SqlStatement(QStringLiteral("SELECT RecID FROM SysWH WHERE WH = ?"), {QStringLiteral("20")}),
        QStringLiteral("SysWH"), found));
    EXPECT_TRUE(found);
    ASSERT_TRUE(sld_CheckDuplicates(
        SqlStatement(QStringLiteral("SELECT RecID FROM SysWH WHERE WH = ?"), {QStringLiteral("99")}),
        QStringLiteral("SysWH"), found));
    EXPECT_FALSE(found);
    // The table in the query and the object name differ, which shows that the message takes its
    // name from the second argument and not from the SQL.
    EXPECT_FALSE(sld_CheckDuplicates(SqlStatement(QStringLiteral("SELECT RecID FROM NoSuchTable")),
                                     QStringLiteral("SysCardDevices"), found));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("SysLoadData.sld_CheckDuplicates] SQL Error reading object \"SysCardDevices\". Reason: ")));
}

// A till without a row makes this lookup fail, with a message that gives the branch and till asked
// for. The function's name appears twice because the reason is itself a complete message wrapped
// in the usual read-error text.
TEST_F(LookupTest, TillNameOfAMissingTillIsAnError)
{
    QString name;
    ASSERT_TRUE(sld_Get_POSTillMaster(QStringLiteral("002"), QStringLiteral("01"), name));
    EXPECT_EQ(name, QStringLiteral("North till"));
    EXPECT_FALSE(sld_Get_POSTillMaster(QStringLiteral("001"), QStringLiteral("09"), name));
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("[SysLoadData.sld_Get_POSTillMaster] SQL Error reading object \"POSTillMaster\". Reason: "
                             "[SysLoadData.sld_Get_POSTillMaster] No record found for Branch \"001\", Till \"09\""));
}

// In contrast to the till name lookup, a missing row here is a success that leaves the caller's
// text alone. Callers have to set the name beforehand if an old one must not stay on show.
TEST_F(LookupTest, CashierNameIsKeptWhenTheTillHasNoRow)
{
    QString name = QStringLiteral("Previous");
    ASSERT_TRUE(su_GetCashierName(QStringLiteral("09"), name));
    EXPECT_EQ(name, QStringLiteral("Previous"));
    ASSERT_TRUE(su_GetCashierName(QStringLiteral("03"), name));
    EXPECT_EQ(name, QStringLiteral("Thandi"));
}

// A period includes its last day: 2024/06/30 belongs to 202406. Its start date, end date, active
// flag and open flag land in the first four string buffers, in that order.
TEST_F(LookupTest, PeriodOfADateFillsTheBuffers)
{
    SqlBatch b;
    for (auto [ap, from, to] :
         {std::tuple{202405, "2024/05/01", "2024/05/31"}, std::tuple{202406, "2024/06/01", "2024/06/30"}})
        b.add(SqlInsert(QStringLiteral("SysAP"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("AP"), ap)
                  .set(QStringLiteral("FromDate"), QLatin1String(from))
                  .set(QStringLiteral("ToDate"), QLatin1String(to))
                  .set(QStringLiteral("APActive"), QStringLiteral("Y"))
                  .set(QStringLiteral("APOpen"), QStringLiteral("N")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    int ap = -1;
    ASSERT_TRUE(sld_GetPeriod(QStringLiteral("2024/06/30"), ap));
    EXPECT_EQ(ap, 202406);
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("2024/06/01"));
    EXPECT_EQ(Glob().DocBufStr[1], QStringLiteral("2024/06/30"));
    EXPECT_EQ(Glob().DocBufStr[2], QStringLiteral("Y"));
    EXPECT_EQ(Glob().DocBufStr[3], QStringLiteral("N"));
    // A date outside all periods still succeeds. It is reported as period 0, and the start date
    // left by the previous call is cleared.
    ASSERT_TRUE(sld_GetPeriod(QStringLiteral("2024/07/01"), ap));
    EXPECT_EQ(ap, 0);
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
}

// The first buffer receives the debit or credit mark D. The POSCSH row has N for both TxTpType and
// AllowGL, so the last two checks cannot show which column fills which slot.
TEST_F(LookupTest, TransactionTypeDescriptionAndFlags)
{
    QString desc;
    ASSERT_TRUE(sld_GetTxTpDesc(QStringLiteral("POSCSH"), desc));
    EXPECT_EQ(desc, QStringLiteral("Cash Sale"));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("D"));
    EXPECT_EQ(Glob().DocBufStr[3], QStringLiteral("N"));
    EXPECT_EQ(Glob().DocBufStr[4], QStringLiteral("N"));
}

TEST_F(LookupTest, BlankTenderTypeReadsNothing)
{
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("SysTender"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("TenderType"), QStringLiteral("CA"))
              .set(QStringLiteral("TenderDesc"), QStringLiteral("Cash")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    QString desc = QStringLiteral("as it was");
    db().CloseDB_TIL(); // a blank type must not even try to read
    ASSERT_TRUE(sld_GetTenderDesc(QStringLiteral("  "), desc));
    EXPECT_EQ(desc, QStringLiteral("as it was"));
    // Reconnects with the stored database settings, as the CA read that follows does need the
    // connection.
    ASSERT_TRUE(db().connectWith(Glob().TillDb, false));
    ASSERT_TRUE(sld_GetTenderDesc(QStringLiteral("CA"), desc));
    EXPECT_EQ(desc, QStringLiteral("Cash"));
}

// The rep exists under branch 002 only. The first lookup is told the branch, while the second uses
// the session branch, 001, finds no row and empties the name left by the first, where the cashier
// name lookup would have kept it.
TEST_F(LookupTest, SalesRepNamesPerBranch)
{
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("SysSalesReps"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("Branch"), QStringLiteral("002"))
              .set(QStringLiteral("RepCode"), QStringLiteral("07"))
              .set(QStringLiteral("RepName"), QStringLiteral("North Rep")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    QString name;
    ASSERT_TRUE(sld_GetSalesrep(QStringLiteral("002"), QStringLiteral("07"), name));
    EXPECT_EQ(name, QStringLiteral("North Rep"));
    ASSERT_TRUE(su_GetSalesRepName(QStringLiteral("07"), name)); // the session branch has none
    EXPECT_EQ(name, QString());
}

// The code must exist as a payout reason. P1 is in the same table but under code type SYSPRC, so
// it counts as missing, and here a missing row is an error.
TEST_F(LookupTest, DisbursementAccountMustExist)
{
    ASSERT_TRUE(sld_GetDisbAccount(QStringLiteral("TEA")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("Staff tea"));
    EXPECT_EQ(Glob().DocBufStr[1], QStringLiteral("4100"));
    EXPECT_EQ(Glob().DocBufStr[2], QStringLiteral("Y"));
    EXPECT_FALSE(sld_GetDisbAccount(QStringLiteral("P1"))); // a price code, not a payout reason
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("[SysLoadData.sld_GetDisbAccount] SQL Error reading object \"SYSCodeMaster\". Reason: "
                             "[SysLoadData.sld_GetDisbAccount] System Error : Dispbursement Master Record NOT Found."));
}

TEST_F(LookupTest, CurrencyRateIsTheNewestAndTheNameCarriesItsCodes)
{
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
              .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
              .set(QStringLiteral("CCYName"), QStringLiteral("US Dollar"))
              .set(QStringLiteral("CCYSymbol"), QStringLiteral("$"))
              .set(QStringLiteral("CCYNumCode"), 840));
    // The newest rate is inserted between two older ones, so taking either the first or the last
    // row written would give 18.1 or 18.2 instead of 18.4.
    for (auto [date, rate] :
         {std::pair{"2024/05/30", 18.1}, std::pair{"2024/06/01", 18.4}, std::pair{"2024/05/31", 18.2}})
        b.add(SqlInsert(QStringLiteral("SysCurrencyRates"))
                  .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                  .set(QStringLiteral("CCYRateDate"), QLatin1String(date))
                  .set(QStringLiteral("CCYRate"), rate));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    double rate = 0;
    ASSERT_TRUE(sld_GetCCYRate(QStringLiteral("USD"), rate));
    EXPECT_DOUBLE_EQ(rate, 18.4);
    EXPECT_EQ(Glob().DocBufStr[1], QStringLiteral("US Dollar"));
    EXPECT_EQ(Glob().DocBufStr[2], QStringLiteral("2024/06/01"));
    // A currency without rates is no failure; the rate is set to 0, replacing the 18.4 from the
    // call before. Callers must check for 0 before dividing by it.
    ASSERT_TRUE(sld_GetCCYRate(QStringLiteral("EUR"), rate));
    EXPECT_EQ(rate, 0.0);

    QString name;
    ASSERT_TRUE(sld_GetCCYName(QStringLiteral("USD"), name));
    EXPECT_EQ(name, QStringLiteral("US Dollar"));
    // The lookups share these buffers and give the slots different meanings: slot 1 held the
    // currency name after the rate lookup and holds the symbol now. Read what is needed before
    // making the next call.
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("USD - US Dollar"));
    EXPECT_EQ(Glob().DocBufStr[1], QStringLiteral("$"));
    EXPECT_EQ(Glob().DocBufInt[0], 840);
}

// The same account exists under the session branch and the debtor branch with different names, so
// the name returned shows that branch 009 was read.
TEST_F(LookupTest, AccountNameIsReadUnderTheDebtorBranch)
{
    SqlBatch b;
    for (const char* branch : {"001", "009"})
        b.add(SqlInsert(QStringLiteral("DEBMaster"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QLatin1String(branch))
                  .set(QStringLiteral("Account"), QStringLiteral("ACC1"))
                  .set(QStringLiteral("Name"), QStringLiteral("Debtor of ") + QLatin1String(branch)));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    QString name;
    ASSERT_TRUE(sld_GetAccountName(QStringLiteral("ACC1"), name));
    EXPECT_EQ(name, QStringLiteral("Debtor of 009"));
}

// Warehouse 02 is inserted first, yet the balance expected is the 12.5 of warehouse 01. The lowest
// warehouse code therefore decides, not the insertion order, and the quantities are not added up
// to 17.5.
TEST_F(LookupTest, StockBalanceOfTheFirstWarehouse)
{
    SqlBatch b;
    for (auto [wh, qty] : {std::pair{"02", 5.0}, std::pair{"01", 12.5}})
        b.add(SqlInsert(QStringLiteral("STKTempBal"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("StockCode"), QStringLiteral("BREAD"))
                  .set(QStringLiteral("WH"), QLatin1String(wh))
                  .set(QStringLiteral("Onhand"), qty)
                  .set(QStringLiteral("DTODate"), QStringLiteral("2024/06/01"))
                  .set(QStringLiteral("DTOTime"), QStringLiteral("09:15:00")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    ASSERT_TRUE(sld_Get_STKBalance(QStringLiteral("BREAD")));
    EXPECT_DOUBLE_EQ(Glob().DocBufDbl[0], 12.5);
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("as at 2024/06/01 09:15:00"));
}

TEST_F(LookupTest, ImagesComeBackWholeAndAnEmptyOneIsNone)
{
    // Makes 310 bytes with two zero bytes at positions 8 and 9. Code that handled the image as
    // zero-terminated text would cut it off there, so comparing the full array proves that it
    // comes back whole.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000") + QByteArray(300, '\x01');
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("SysRepImages"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("ImageCode"), QStringLiteral("LOGO"))
              .set(QStringLiteral("ImageData"), png));
    b.add(SqlInsert(QStringLiteral("SysRepImages"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("ImageCode"), QStringLiteral("BLANK"))
              .set(QStringLiteral("ImageData"), QByteArray()));
    b.add(SqlInsert(QStringLiteral("STKMstImages"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("StockCode"), QStringLiteral("BREAD"))
              .set(QStringLiteral("ImageData"), png));
    b.add(SqlInsert(QStringLiteral("DOCSignatures"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("Branch"), QStringLiteral("009"))
              .set(QStringLiteral("TxTp"), QStringLiteral("POSASL"))
              .set(QStringLiteral("DocNo"), QStringLiteral("031523"))
              .set(QStringLiteral("SignImage"), png));
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    QByteArray image;
    ASSERT_TRUE(sld_LoadImage(QStringLiteral("LOGO"), image));
    EXPECT_EQ(image, png);
    // A row with empty image data and a code without a row look the same to the caller: both
    // succeed and give an empty array. The array still holds the logo before this call, so it has
    // to be cleared here.
    ASSERT_TRUE(sld_LoadSmallImage(QStringLiteral("BLANK"), image));
    EXPECT_TRUE(image.isEmpty());
    ASSERT_TRUE(sld_LoadImage(QStringLiteral("NONE"), image));
    EXPECT_TRUE(image.isEmpty());
    ASSERT_TRUE(sld_Read_ItemImage(QStringLiteral("BREAD"), image));
    EXPECT_EQ(image, png);
    // A signature is found by company, branch, transaction type and document number, all passed
    // in. The branch is 009 although the session is in 001, so the session branch must not be used
    // instead.
    ASSERT_TRUE(sld_Load_DOCSignatures(QStringLiteral("01"), QStringLiteral("009"), QStringLiteral("POSASL"),
                                       QStringLiteral("031523"), image));
    EXPECT_EQ(image, png);
}
} // namespace
