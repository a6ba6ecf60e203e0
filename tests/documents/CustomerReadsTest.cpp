/*
 * Runs the customer readers against rows in a test database and checks what they leave in the open
 * document. su_ReadDebMst finds a debtor's row and su_ReadDebMstFields then copies it into the
 * header, so the second depends on the first having run; su_ReadDebBal adds up the ageing, and
 * su_Refresh_OpenToBuy combines balance and limit. The later tests store price contracts with
 * their links and details, and check which of them su_LoadContracts puts into the document's price
 * and cost lists and which detail rows it holds ready. Everything goes through the shared document
 * and Glob(), so a step sees what earlier steps of the same test left behind.
 */
#include "documents/CustomerReads.h"

#include "core/DebtorReads.h"
#include "core/DebtorTestEnv.h"
#include "documents/CurrentDocument.h"

using namespace till;
using namespace till::test;

namespace {
class CustomerReadTest : public DebtorTest {
protected:
    // Reads the debtor into the open document's header.
    const TDocHeaderGroup& read(const QString& account)
    {
        // Starts false, so a reader that never sets the flag fails the check below.
        bool found = false;
        EXPECT_TRUE(su_ReadDebMst(account, found)) << Glob().LastErrorText.toStdString();
        EXPECT_TRUE(found);
        // Takes no account: it works on the row found just above, so the two calls can't be
        // swapped.
        su_ReadDebMstFields();
        // The reference is to the shared header and not to a copy, so a later read() changes what
        // an earlier result shows.
        return CurrentDocument().Header;
    }
    TDocHeaderGroup& header() { return CurrentDocument().Header; }
};
} // namespace

// The account does exist, but under another branch than the one debtors are read from, so a lookup
// by account alone would wrongly find it.
TEST_F(CustomerReadTest, UnknownDebtorChangesNothing)
{
    addDebtor(QStringLiteral("ACC1"), {{"Name", "Known"}});
    insert("DEBMaster", {{"CO", "01"}, {"Branch", "001"}, {"Account", "ELSE"}, {"Name", "Wrong branch"}});
    header().Name = QStringLiteral("unchanged");
    // Starts true here, the opposite of read(), so that the false must come from the reader.
    bool found = true;
    ASSERT_TRUE(su_ReadDebMst(QStringLiteral("ELSE"), found));
    EXPECT_FALSE(found);
    // After a miss the copy must leave the header alone, including the defaults: WH stays empty
    // although the user has a default warehouse.
    su_ReadDebMstFields();
    EXPECT_EQ(header().Name, QStringLiteral("unchanged"));
    EXPECT_TRUE(header().WH.isEmpty());
}

TEST_F(CustomerReadTest, MasterFieldsAreCopiedWithTheDocumentDefaults)
{
    // Telephone holds a single blank, which must count as empty for the cell number to be used; a
    // test for zero length alone would keep the blank.
    addDebtor(QStringLiteral("OBR001"), {{"Name", "O'Brien's Hardware"},
                                         {"MainAccount", "HEAD01"},
                                         {"Telephone", " "},
                                         {"CellPhone", "082 555 0101"},
                                         {"VATNumber", "4123"},
                                         {"VATIndicator", "I"},
                                         {"AccountType", "O"},
                                         {"PriceCat", "P3"},
                                         {"AllowPromo", "Y"},
                                         {"CostPlus", 12.5},
                                         {"PostAddress1", "1 Long Rd"},
                                         {"BusAddress4", "Durban"},
                                         {"Status", "A"},
                                         {"SellPlusPromo", "N"},
                                         {"SellPlus", 5.0},
                                         {"SellMinusPromo", "Y"},
                                         {"SellMinus", 2.5},
                                         {"BankCheqLimit", 1000.0},
                                         {"LimitChk", "Y"},
                                         {"CreditLimit", 5000.0},
                                         {"Notepad", "Pays late"}});
    const TDocHeaderGroup& doc = read(QStringLiteral("OBR001"));
    EXPECT_EQ(doc.Name, QStringLiteral("O'Brien's Hardware"));
    EXPECT_EQ(doc.Account, QStringLiteral("OBR001"));
    EXPECT_EQ(doc.MainAccount, QStringLiteral("HEAD01"));
    EXPECT_EQ(doc.Telephone, QStringLiteral("082 555 0101")); // the cell number stands in
    EXPECT_EQ(doc.AccountType, QStringLiteral("O"));
    // One column fills two header fields, so a change to the copy has to keep them both.
    EXPECT_EQ(doc.AccountType2, QStringLiteral("O"));
    EXPECT_EQ(doc.PriceCat, QStringLiteral("P3"));
    EXPECT_DOUBLE_EQ(doc.CostPlus, 12.5);
    EXPECT_EQ(doc.Address1, QStringLiteral("1 Long Rd"));
    EXPECT_EQ(doc.DeliveryAddress4, QStringLiteral("Durban"));
    EXPECT_EQ(doc.DebtorStatus, QStringLiteral("A"));
    // SellPlusPromo is "N", so the 5.0 in the row is not taken over; SellMinusPromo is "Y", so the
    // 2.5 below is.
    EXPECT_EQ(doc.SellPlus, 0.0);
    EXPECT_DOUBLE_EQ(doc.SellMinus, 2.5);
    EXPECT_DOUBLE_EQ(doc.BankCheqLimit, 1000.0);
    EXPECT_DOUBLE_EQ(doc.CreditLimit, 5000.0);
    EXPECT_EQ(doc.Notepad, QStringLiteral("Pays late"));
    EXPECT_EQ(doc.SalesRep, QStringLiteral("R01")); // the user's default rep
    EXPECT_EQ(doc.WH, QStringLiteral("02")); // the user's default warehouse
    // The values given above hold no AP. The balance tests below store their current rows under
    // this same 202406.
    EXPECT_EQ(doc.AP, 202406);
}

// The fields are taken again from the kept row of the same customer; a change to the row, or
// another customer, is read (a change may make the fill read other columns, as SellPlus here).
TEST_F(CustomerReadTest, AKeptCustomersFieldsFollowChangesToItsRowAndToOtherCustomers)
{
    addDebtor(QStringLiteral("ACC1"),
              {{"Name", "First"}, {"SellPlusPromo", "N"}, {"SellPlus", 5.0}, {"CreditLimit", 100.0}});
    addDebtor(QStringLiteral("ACC2"), {{"Name", "Second"}, {"CreditLimit", 200.0}});
    EXPECT_EQ(read(QStringLiteral("ACC1")).Name, QStringLiteral("First"));
    // Emptying the name shows that reading the same customer again fills the header again, even
    // when the row itself need not be interpreted anew.
    header().Name.clear();
    EXPECT_EQ(read(QStringLiteral("ACC1")).Name, QStringLiteral("First"));
    EXPECT_EQ(header().SellPlus, 0.0);
    // Going to ACC2 and back to ACC1 checks that nothing of the previous customer sticks: the
    // limit moves from 100 to 200 and back to 100.
    EXPECT_EQ(read(QStringLiteral("ACC2")).Name, QStringLiteral("Second"));
    EXPECT_DOUBLE_EQ(header().CreditLimit, 200.0);
    EXPECT_EQ(read(QStringLiteral("ACC1")).Name, QStringLiteral("First"));
    EXPECT_DOUBLE_EQ(header().CreditLimit, 100.0);

    // The change is written straight to the table, past the readers, so they get no hint that a
    // row they may hold is out of date. Switching SellPlusPromo along with the name also changes
    // which columns count: SellPlus was left at 0 before and must now be 5.0.
    SqlBatch change;
    change.add(QStringLiteral("UPDATE DEBMaster SET Name = ?, SellPlusPromo = ? WHERE Account = ?"),
               {QStringLiteral("Renamed"), QStringLiteral("Y"), QStringLiteral("ACC1")});
    ASSERT_TRUE(db().til_ExecSQL(change, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(read(QStringLiteral("ACC1")).Name, QStringLiteral("Renamed"));
    EXPECT_DOUBLE_EQ(header().SellPlus, 5.0);
    // Zeroed once more to show that a repeated read of the unchanged row now fills SellPlus too,
    // and not just the first read after the change.
    header().SellPlus = 0;
    EXPECT_EQ(read(QStringLiteral("ACC1")).Name, QStringLiteral("Renamed"));
    EXPECT_DOUBLE_EQ(header().SellPlus, 5.0);
}

TEST_F(CustomerReadTest, WarehouseFallsBackToTheBranchParameter)
{
    // Has to happen before the read, because the user's warehouse wins over the branch parameter
    // when there is one.
    Glob().UserProfile.DefWH.clear();
    addDebtor(QStringLiteral("ACC1"), {{"Salesrep", "R77"}});
    const TDocHeaderGroup& doc = read(QStringLiteral("ACC1"));
    EXPECT_EQ(doc.WH, QStringLiteral("01"));
    // A rep in the debtor's own row goes before the user's default, which would be R01.
    EXPECT_EQ(doc.SalesRep, QStringLiteral("R77"));
}

// A debtor's own category, the setting of USER parameter 27, and the category the document must
// end up with.
struct PriceCatCase {
    const char* debtorCat;
    const char* user27;
    const char* expected;
};
class PriceCategory : public CustomerReadTest, public ::testing::WithParamInterface<PriceCatCase> {};

// With parameter 27 at "Y" the debtor's own category is not allowed, so P2 gives way to the branch
// default P1. With "N" P2 stands, and a blank category becomes P1 under either setting.
TEST_P(PriceCategory, BranchDefaultReplacesABlankOrForbiddenOne)
{
    setParam(QStringLiteral("USER"), 27, QLatin1String(GetParam().user27));
    addDebtor(QStringLiteral("ACC1"), {{"PriceCat", GetParam().debtorCat}});
    EXPECT_EQ(read(QStringLiteral("ACC1")).PriceCat.toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PriceCategory,
                         ::testing::Values(PriceCatCase{"P2", "N", "P2"}, PriceCatCase{"", "N", "P1"},
                                           PriceCatCase{"P2", "Y", "P1"}, PriceCatCase{"", "Y", "P1"}));

struct TempLimitCase {
    const char* name;
    double temp;
    // Days from today: -1 is yesterday, 0 today.
    int dateOffset;
    double expected;
};
class TemporaryLimit : public CustomerReadTest, public ::testing::WithParamInterface<TempLimitCase> {};

// The temporary amount is added to the normal limit, not put in its place: 1000 + 500 gives 1500
// up to and including the last day, and from the day after it is 1000 again.
TEST_P(TemporaryLimit, CountsUntilTheEndOfItsDate)
{
    addDebtor(
        QStringLiteral("ACC1"),
        {{"CreditLimit", 1000.0}, {"TempCRLimit", GetParam().temp}, {"TempCRLimitDate", day(GetParam().dateOffset)}});
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "ACC1"}, {"AP", 202406}, {"DCurr", 300.0}});
    EXPECT_DOUBLE_EQ(read(QStringLiteral("ACC1")).CreditLimit, GetParam().expected);

    TDocHeaderGroup& doc = header();
    // Wipes the limit that read() just set and keeps nothing but the account, so the refresh has
    // to work out the limit from the debtor's row by itself. Since doc refers to the shared
    // header, the assignment resets the open document.
    doc = TDocHeaderGroup{};
    doc.Account = QStringLiteral("ACC1");
    ASSERT_TRUE(su_Refresh_OpenToBuy()) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(doc.CreditLimit, GetParam().expected);
    // The 300 owed comes off the limit in force: 1500 leaves 1200, and 1000 leaves 700.
    EXPECT_DOUBLE_EQ(doc.OpenToBuy, GetParam().expected - 300.0);
}

INSTANTIATE_TEST_SUITE_P(Dates, TemporaryLimit,
                         ::testing::Values(TempLimitCase{"expiredYesterday", 500, -1, 1000},
                                           TempLimitCase{"endsToday", 500, 0, 1500},
                                           TempLimitCase{"endsNextWeek", 500, 7, 1500},
                                           TempLimitCase{"noTemporaryAmount", 0, 7, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CustomerReadTest, BalanceIsTheSumOfTheAgeingOfThePeriod)
{
    // The eight buckets add up to 100 + 50 + 25 + 12.5 + 1 + 2 + 3 + 4 = 197.5. Each has a
    // different amount, which makes a bucket left out or counted twice show in the total.
    insert("DEBBalance", {{"CO", "01"},
                          {"Branch", "009"},
                          {"Account", "ACC1"},
                          {"AP", 202406},
                          {"DCurr", 100.0},
                          {"D030", 50.0},
                          {"D060", 25.0},
                          {"D090", 12.5},
                          {"D120", 1.0},
                          {"D150", 2.0},
                          {"D180", 3.0},
                          {"DOver", 4.0}});
    // Same account, earlier period: if the periods were added together, the first balance would be
    // 1196.5.
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "ACC1"}, {"AP", 202405}, {"DCurr", 999.0}});
    const TDocHeaderGroup& doc = header();
    // Without a period the reader takes the current one, 202406; the call further down names
    // 202405 itself.
    ASSERT_TRUE(su_ReadDebBal(QStringLiteral("ACC1")));
    EXPECT_DOUBLE_EQ(doc.Balance, 197.5);
    EXPECT_DOUBLE_EQ(doc.D090, 12.5);
    EXPECT_DOUBLE_EQ(doc.DOver, 4.0);
    ASSERT_TRUE(su_ReadDebBal(QStringLiteral("ACC1"), 202405));
    EXPECT_DOUBLE_EQ(doc.Balance, 999.0);
    // The first read left 50 here, so the zero shows that the ageing is replaced and not merged.
    EXPECT_EQ(doc.D030, 0.0);
    // An account without balance rows is no error: the call succeeds and the 999 from the read
    // before is set to zero.
    ASSERT_TRUE(su_ReadDebBal(QStringLiteral("NONE")));
    EXPECT_EQ(doc.Balance, 0.0);
    EXPECT_EQ(doc.DCurr, 0.0);
}

// The limit comes from the branch account and the debt from its main account: 2000 - 1500 leaves
// 500. Using the branch account's own balance of 10 would give 1990 and let it buy far too much.
TEST_F(CustomerReadTest, OpenToBuyOfABranchAccountUsesItsMainAccountsBalance)
{
    addDebtor(QStringLiteral("BR01"), {{"MainAccount", "HEAD01"}, {"CreditLimit", 2000.0}, {"LimitChk", "Y"}});
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "HEAD01"}, {"AP", 202406}, {"DCurr", 1500.0}});
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "BR01"}, {"AP", 202406}, {"DCurr", 10.0}});
    TDocHeaderGroup& doc = header();
    read(QStringLiteral("BR01"));
    // Changed after the read, so the "Y" at the end can only have come from the refresh taking the
    // flag from the row again.
    doc.LimitChk = QStringLiteral("I");
    ASSERT_TRUE(su_Refresh_OpenToBuy());
    EXPECT_DOUBLE_EQ(doc.Balance, 1500.0);
    EXPECT_DOUBLE_EQ(doc.OpenToBuy, 500.0);
    EXPECT_EQ(doc.LimitChk, QStringLiteral("Y"));
}

// A missing debtor counts as success, so a caller can't tell from the result that OpenToBuy was
// left at its old value.
TEST_F(CustomerReadTest, OpenToBuyWithoutADebtorRowStaysAsItWas)
{
    TDocHeaderGroup& doc = header();
    doc.Account = QStringLiteral("GONE");
    doc.OpenToBuy = 42;
    ASSERT_TRUE(su_Refresh_OpenToBuy());
    EXPECT_EQ(doc.OpenToBuy, 42.0);
}

// The message is nested: the refresh puts its own name and reason in front of the text the balance
// reader left, so both routines can be seen in LastErrorText.
TEST_F(CustomerReadTest, OpenToBuyReportsAFailedBalanceRead)
{
    db().CloseDB_TIL();
    EXPECT_FALSE(su_Refresh_OpenToBuy());
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysTillUtils.su_Refresh_OpenToBuy] Failed to refresh open to buy. Reason: "
                       "[SysTillUtils.su_ReadDebBal] SQL Error reading object \"DEBBalance\"")))
        << Glob().LastErrorText.toStdString();
}

namespace {
// Stores one contract for each way of applying, plus two outside their dates, so that each test
// only sets up the customer and looks at which numbers come back.
class ContractTest : public CustomerReadTest {
protected:
    void SetUp() override
    {
        CustomerReadTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // check the inserts would go on with a broken database.
        if (HasFatalFailure())
            return;
        header(QStringLiteral("ALL1"), QStringLiteral("A"), QStringLiteral("P"));
        header(QStringLiteral("DEB1"), QStringLiteral("D"), QStringLiteral("P"));
        header(QStringLiteral("DEB2"), QStringLiteral("D"), QStringLiteral("C"));
        header(QStringLiteral("VIP1"), QStringLiteral("V"), QStringLiteral("P"));
        header(QStringLiteral("CAT1"), QStringLiteral("W"), QStringLiteral("P"));
        header(QStringLiteral("CSH1"), QStringLiteral("C"), QStringLiteral("C"));
        // The trailing blank in the type and the small "c" in the rule are deliberate: the
        // contract must still be recognised and counted as a cost contract.
        header(QStringLiteral("LOY1"), QStringLiteral("i "), QStringLiteral("c"));
        // Ended yesterday, while NXT1 starts tomorrow. Both have the type that applies to
        // everyone, so nothing but the dates keeps them out.
        header(QStringLiteral("OLD1"), QStringLiteral("A"), QStringLiteral("P"), day(-30), day(-1));
        header(QStringLiteral("NXT1"), QStringLiteral("A"), QStringLiteral("P"), day(1), day(30));
        insert("STKCPRDeb", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "DEB1"}, {"Account", "ACC1"}});
        insert("STKCPRDeb", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "DEB2"}, {"Account", "ACC1"}});
        // CAT1 is open to two categories and member 55 has just one of them, so a single match
        // must be enough, and it must not list the contract twice.
        insert("STKCPRVIPCats", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "CAT1"}, {"VIPCatCode", "STAFF"}});
        insert("STKCPRVIPCats", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "CAT1"}, {"VIPCatCode", "GOLD"}});
        insert("POSVIPMemCats", {{"VIPNo", "55"}, {"VIPCatCode", "GOLD"}});
        // The expired OLD1 gets detail rows as well; if details were loaded without regard to the
        // contracts that apply, its rows would turn up in the results.
        for (const char* cpr : {"ALL1", "DEB1", "OLD1"})
            for (const char* stock : {"MILK", "BREAD"})
                insert("STKCprDet", {{"CO", "01"},
                                     {"Branch", "005"},
                                     {"CPRNo", cpr},
                                     {"StockCode", stock},
                                     {"LinkCode", "1"},
                                     {"PriceIncl", 9.99}});
        insert("STKCPRSupplier",
               {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "DEB2"}, {"Account", "SUP2"}, {"CostPlus", 10.0}});
        insert("STKCPRSupplier",
               {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "CSH1"}, {"Account", "SUP1"}, {"CostPlus", 5.0}});
    }
    // Hides the header() accessor of the base class, which is why the contract tests go through
    // CurrentDocument(). Without dates the contract runs from five days ago to five days ahead and
    // so is valid today.
    void header(const QString& no, const QString& type, const QString& rule, const QString& from = QString(),
                const QString& to = QString())
    {
        insert("STKCPRHdr", {{"CO", "01"},
                             {"Branch", "005"},
                             {"CPRNo", no},
                             {"CPRType", type},
                             {"PriceRule", rule},
                             {"Scale", "N"},
                             {"FromDate", from.isEmpty() ? day(-5) : from},
                             {"ToDate", to.isEmpty() ? day(5) : to}});
    }
    // Keeps the order of the rows, so a comparison also checks the sorting unless the caller sorts
    // the result first.
    static QStringList column(const QList<QSqlRecord>& rows, const char* name)
    {
        QStringList out;
        for (const QSqlRecord& r : rows)
            out << r.value(QLatin1String(name)).toString();
        return out;
    }
};
} // namespace

TEST_F(ContractTest, ContractsApplyByTheirTypeAndSplitByPriceRule)
{
    TCurrentDocument& doc = CurrentDocument();
    doc.Header.TxTp = QStringLiteral("POSASL");
    doc.Header.Account = QStringLiteral("ACC1");
    // Not a member, yet with a member number: VIP1 needs the flag and stays out, while CAT1 goes
    // by the number and comes in.
    doc.Header.VIPMember = QStringLiteral("N");
    doc.Header.VIPNo = 55;
    su_LoadContracts();
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    // W checks the member's categories without asking whether the customer is a member.
    EXPECT_EQ(doc.PriceContracts,
              (QStringList{QStringLiteral("ALL1"), QStringLiteral("DEB1"), QStringLiteral("CAT1")}));
    EXPECT_EQ(doc.CostContracts, QStringList{QStringLiteral("DEB2")});

    // Sorted here because the order of contracts within one stock code is left open. The stock
    // codes below are compared as they come, so the rows must be ordered by stock code.
    QStringList contracts = column(tSTKCPRDet(), "CPRNo");
    contracts.sort();
    EXPECT_EQ(contracts, (QStringList{QStringLiteral("ALL1"), QStringLiteral("ALL1"), QStringLiteral("DEB1"),
                                      QStringLiteral("DEB1")}));
    EXPECT_EQ(column(tSTKCPRDet(), "StockCode"), (QStringList{QStringLiteral("BREAD"), QStringLiteral("BREAD"),
                                                              QStringLiteral("MILK"), QStringLiteral("MILK")}));
    // Scale and PriceRule were stored with the contract headers alone, so these columns show that
    // each detail row is joined to its header.
    EXPECT_EQ(column(tSTKCPRDet(), "Scale"), QStringList(4, QStringLiteral("N")));
    EXPECT_EQ(column(tSTKCPRDet(), "PriceRule"), QStringList(4, QStringLiteral("P")));
    // SUP2 belongs to DEB2, the one cost contract that applies; SUP1 hangs on the cash contract
    // and must be absent.
    EXPECT_EQ(column(tSTKCPRSupplier(), "Account"), QStringList{QStringLiteral("SUP2")});
}

TEST_F(ContractTest, CashContractNeedsACashSaleOnTheCashAccountAndMembersGetTheirs)
{
    TCurrentDocument& doc = CurrentDocument();
    doc.Header.TxTp = QStringLiteral("POSCSH");
    // The blanks around the account must not keep it from counting as the cash account.
    doc.Header.Account = QStringLiteral(" CASH ");
    doc.Header.VIPMember = QStringLiteral("Y");
    // Member 12 has no category rows, so the flag brings in VIP1 but CAT1 stays out.
    doc.Header.VIPNo = 12;
    su_LoadContracts();
    EXPECT_EQ(doc.PriceContracts, (QStringList{QStringLiteral("ALL1"), QStringLiteral("VIP1")}));
    EXPECT_EQ(doc.CostContracts, QStringList{QStringLiteral("CSH1")});
    EXPECT_EQ(column(tSTKCPRSupplier(), "Account"), QStringList{QStringLiteral("SUP1")});
}

TEST_F(ContractTest, LoyaltyPartnerContractsNeedTheCompanyParameterAndTheGroupFlag)
{
    TCurrentDocument& doc = CurrentDocument();
    doc.Header.TxTp = QStringLiteral("POSCSR");
    doc.Header.Account = QStringLiteral("WALKIN");
    setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
    // The company parameter is already on, so this shows that it isn't enough without the group
    // flag.
    Glob().LoyaltyUse = QStringLiteral("N");
    su_LoadContracts();
    EXPECT_EQ(doc.CostContracts, QStringList());
    Glob().LoyaltyUse = QStringLiteral("Y");
    // The second load must replace the lists: were it to append, ALL1 would stand there twice.
    su_LoadContracts();
    EXPECT_EQ(doc.PriceContracts, QStringList{QStringLiteral("ALL1")});
    EXPECT_EQ(doc.CostContracts, QStringList{QStringLiteral("LOY1")}); // rule "c" counts as cost
}

TEST_F(ContractTest, NoApplyingContractLeavesNoRowsBehind)
{
    TCurrentDocument& doc = CurrentDocument();
    doc.Header.TxTp = QStringLiteral("POSASL");
    doc.Header.Account = QStringLiteral("ACC1");
    su_LoadContracts();
    // Makes sure there is something to lose; with no rows to begin with, the empty results at the
    // end would prove nothing.
    ASSERT_FALSE(tSTKCPRDet().isEmpty());
    SqlBatch b;
    // Removes the contract headers alone. The detail and supplier rows are still in their tables,
    // so the cached ones must go because no contract applies any more.
    b.add(SqlStatement(QStringLiteral("DELETE FROM STKCPRHdr")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    su_LoadContracts();
    EXPECT_TRUE(doc.PriceContracts.isEmpty());
    EXPECT_TRUE(doc.CostContracts.isEmpty());
    EXPECT_TRUE(tSTKCPRDet().isEmpty());
    EXPECT_TRUE(tSTKCPRSupplier().isEmpty());
}

TEST_F(ContractTest, HeaderReadFailureIsShownAndLeavesTheListsEmpty)
{
    TCurrentDocument& doc = CurrentDocument();
    // Planted so that the lists have to be emptied even though the read fails; otherwise the new
    // sale would be priced with the last customer's contracts.
    doc.PriceContracts << QStringLiteral("STALE");
    db().CloseDB_TIL();
    su_LoadContracts();
    EXPECT_TRUE(doc.PriceContracts.isEmpty());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    // Stops the test here when no dialog was shown, before the pointer is used.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("100181"));
    EXPECT_TRUE(d->message.contains(QStringLiteral("SQL Error on Table: STKCPRHdr\r")));
    EXPECT_EQ(d->routine, QStringLiteral("su_LoadContracts"));
}
