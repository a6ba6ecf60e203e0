#include "core/DebtorReads.h"

#include "core/Clock.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {
using Row = QList<std::pair<const char*, QVariant>>;
const QDateTime kNow(QDate(2024, 6, 15), QTime(10, 0, 0));

class DebtorTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("009");
        g.StockBranch = QStringLiteral("005");
        g.SessionPeriod = 202406;
        g.SessionSalesRepCode = QStringLiteral("R01");
        g.DefaultCashAccount = QStringLiteral("CASH");
        g.UserProfile.DefWH = QStringLiteral("02");
        setParam(QStringLiteral("BRANCH"), 1, QStringLiteral("01"));
        setParam(QStringLiteral("BRANCH"), 6, QStringLiteral("P1"));
        Clock::setFixed(kNow);
    }
    static void setParam(const QString& code, int no, const QString& value)
    {
        auto& list = Glob().TillParamList;
        for (TParameter& p : list)
            if (p.ParamCode == code && p.ParamNo == no) {
                p.ParamValue = value;
                return;
            }
        list.append(TParameter{code, no, QString(), value});
    }
    void insert(const char* table, const Row& row)
    {
        SqlInsert ins{QString::fromLatin1(table)};
        for (const auto& [col, value] : row)
            ins.set(QLatin1String(col), value);
        SqlBatch b;
        b.add(ins);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    void addDebtor(const QString& account, Row extra = {})
    {
        Row row{{"CO", "01"}, {"Branch", "009"}, {"Account", account}};
        row += extra;
        insert("DEBMaster", row);
    }
    // Reads the debtor into a fresh document.
    TCustomerDocument read(const QString& account)
    {
        TCustomerDocument doc;
        bool found = false;
        EXPECT_TRUE(su_ReadDebMst(account, found)) << Glob().LastErrorText.toStdString();
        EXPECT_TRUE(found);
        su_ReadDebMstFields(doc);
        return doc;
    }
    static QString day(int offset) { return kNow.date().addDays(offset).toString(QStringLiteral("yyyy/MM/dd")); }
};
} // namespace

TEST_F(DebtorTest, UnknownDebtorChangesNothing)
{
    addDebtor(QStringLiteral("ACC1"), {{"Name", "Known"}});
    insert("DEBMaster", {{"CO", "01"}, {"Branch", "001"}, {"Account", "ELSE"}, {"Name", "Wrong branch"}});
    TCustomerDocument doc;
    doc.Name = QStringLiteral("unchanged");
    bool found = true;
    ASSERT_TRUE(su_ReadDebMst(QStringLiteral("ELSE"), found));
    EXPECT_FALSE(found);
    su_ReadDebMstFields(doc);
    EXPECT_EQ(doc.Name, QStringLiteral("unchanged"));
    EXPECT_TRUE(doc.WH.isEmpty());
}

TEST_F(DebtorTest, MasterFieldsAreCopiedWithTheDocumentDefaults)
{
    addDebtor(QStringLiteral("OBR001"),
              {{"Name", "O'Brien's Hardware"}, {"MainAccount", "HEAD01"}, {"Telephone", " "}, {"CellPhone", "082 555 0101"},
               {"VATNumber", "4123"}, {"VATIndicator", "I"}, {"AccountType", "O"}, {"PriceCat", "P3"}, {"AllowPromo", "Y"},
               {"CostPlus", 12.5}, {"PostAddress1", "1 Long Rd"}, {"BusAddress4", "Durban"}, {"Status", "A"},
               {"SellPlusPromo", "N"}, {"SellPlus", 5.0}, {"SellMinusPromo", "Y"}, {"SellMinus", 2.5},
               {"BankCheqLimit", 1000.0}, {"LimitChk", "Y"}, {"CreditLimit", 5000.0}, {"Notepad", "Pays late"}});
    const TCustomerDocument doc = read(QStringLiteral("OBR001"));
    EXPECT_EQ(doc.Name, QStringLiteral("O'Brien's Hardware"));
    EXPECT_EQ(doc.Account, QStringLiteral("OBR001"));
    EXPECT_EQ(doc.MainAccount, QStringLiteral("HEAD01"));
    EXPECT_EQ(doc.Telephone, QStringLiteral("082 555 0101")); // the cell number stands in
    EXPECT_EQ(doc.AccountType, QStringLiteral("O"));
    EXPECT_EQ(doc.AccountType2, QStringLiteral("O"));
    EXPECT_EQ(doc.PriceCat, QStringLiteral("P3"));
    EXPECT_DOUBLE_EQ(doc.CostPlus, 12.5);
    EXPECT_EQ(doc.PostAddress1, QStringLiteral("1 Long Rd"));
    EXPECT_EQ(doc.BusAddress4, QStringLiteral("Durban"));
    EXPECT_EQ(doc.SellPlus, 0.0);
    EXPECT_DOUBLE_EQ(doc.SellMinus, 2.5);
    EXPECT_DOUBLE_EQ(doc.BankCheqLimit, 1000.0);
    EXPECT_DOUBLE_EQ(doc.CreditLimit, 5000.0);
    EXPECT_EQ(doc.Notepad, QStringLiteral("Pays late"));
    EXPECT_EQ(doc.Salesrep, QStringLiteral("R01")); // the user's default rep
    EXPECT_EQ(doc.WH, QStringLiteral("02"));         // the user's default warehouse
    EXPECT_EQ(doc.AP, 202406);
}

TEST_F(DebtorTest, WarehouseFallsBackToTheBranchParameter)
{
    Glob().UserProfile.DefWH.clear();
    addDebtor(QStringLiteral("ACC1"), {{"Salesrep", "R77"}});
    const TCustomerDocument doc = read(QStringLiteral("ACC1"));
    EXPECT_EQ(doc.WH, QStringLiteral("01"));
    EXPECT_EQ(doc.Salesrep, QStringLiteral("R77"));
}

struct PriceCatCase {
    const char* debtorCat;
    const char* user27;
    const char* expected;
};
class PriceCategory : public DebtorTest, public ::testing::WithParamInterface<PriceCatCase> {};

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
    int dateOffset;
    double expected;
};
class TemporaryLimit : public DebtorTest, public ::testing::WithParamInterface<TempLimitCase> {};

TEST_P(TemporaryLimit, CountsUntilTheEndOfItsDate)
{
    addDebtor(QStringLiteral("ACC1"), {{"CreditLimit", 1000.0}, {"TempCRLimit", GetParam().temp},
                                       {"TempCRLimitDate", day(GetParam().dateOffset)}});
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "ACC1"}, {"AP", 202406}, {"DCurr", 300.0}});
    EXPECT_DOUBLE_EQ(read(QStringLiteral("ACC1")).CreditLimit, GetParam().expected);

    TCustomerDocument doc;
    doc.Account = QStringLiteral("ACC1");
    ASSERT_TRUE(su_Refresh_OpenToBuy(doc)) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(doc.CreditLimit, GetParam().expected);
    EXPECT_DOUBLE_EQ(doc.OpenToBuy, GetParam().expected - 300.0);
}

INSTANTIATE_TEST_SUITE_P(Dates, TemporaryLimit,
                         ::testing::Values(TempLimitCase{"expiredYesterday", 500, -1, 1000},
                                           TempLimitCase{"endsToday", 500, 0, 1500},
                                           TempLimitCase{"endsNextWeek", 500, 7, 1500},
                                           TempLimitCase{"noTemporaryAmount", 0, 7, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebtorTest, BalanceIsTheSumOfTheAgeingOfThePeriod)
{
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "ACC1"}, {"AP", 202406}, {"DCurr", 100.0},
                          {"D030", 50.0}, {"D060", 25.0}, {"D090", 12.5}, {"D120", 1.0}, {"D150", 2.0}, {"D180", 3.0},
                          {"DOver", 4.0}});
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "ACC1"}, {"AP", 202405}, {"DCurr", 999.0}});
    TCustomerDocument doc;
    ASSERT_TRUE(su_ReadDebBal(doc, QStringLiteral("ACC1")));
    EXPECT_DOUBLE_EQ(doc.Balance, 197.5);
    EXPECT_DOUBLE_EQ(doc.D090, 12.5);
    EXPECT_DOUBLE_EQ(doc.DOver, 4.0);
    ASSERT_TRUE(su_ReadDebBal(doc, QStringLiteral("ACC1"), 202405));
    EXPECT_DOUBLE_EQ(doc.Balance, 999.0);
    EXPECT_EQ(doc.D030, 0.0);
    ASSERT_TRUE(su_ReadDebBal(doc, QStringLiteral("NONE")));
    EXPECT_EQ(doc.Balance, 0.0);
    EXPECT_EQ(doc.DCurr, 0.0);
}

TEST_F(DebtorTest, OpenToBuyOfABranchAccountUsesItsMainAccountsBalance)
{
    addDebtor(QStringLiteral("BR01"), {{"MainAccount", "HEAD01"}, {"CreditLimit", 2000.0}, {"LimitChk", "Y"}});
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "HEAD01"}, {"AP", 202406}, {"DCurr", 1500.0}});
    insert("DEBBalance", {{"CO", "01"}, {"Branch", "009"}, {"Account", "BR01"}, {"AP", 202406}, {"DCurr", 10.0}});
    TCustomerDocument doc = read(QStringLiteral("BR01"));
    doc.LimitChk = QStringLiteral("I");
    ASSERT_TRUE(su_Refresh_OpenToBuy(doc));
    EXPECT_DOUBLE_EQ(doc.Balance, 1500.0);
    EXPECT_DOUBLE_EQ(doc.OpenToBuy, 500.0);
    EXPECT_EQ(doc.LimitChk, QStringLiteral("Y"));
}

TEST_F(DebtorTest, OpenToBuyWithoutADebtorRowStaysAsItWas)
{
    TCustomerDocument doc;
    doc.Account = QStringLiteral("GONE");
    doc.OpenToBuy = 42;
    ASSERT_TRUE(su_Refresh_OpenToBuy(doc));
    EXPECT_EQ(doc.OpenToBuy, 42.0);
}

TEST_F(DebtorTest, OpenToBuyReportsAFailedBalanceRead)
{
    db().CloseDB_TIL();
    TCustomerDocument doc;
    EXPECT_FALSE(su_Refresh_OpenToBuy(doc));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral(
        "[SysTillUtils.su_Refresh_OpenToBuy] Failed to refresh open to buy. Reason: [SysTillUtils.su_ReadDebBal] SQL Error reading object \"DEBBalance\"")))
        << Glob().LastErrorText.toStdString();
}

TEST_F(DebtorTest, ChequeLimitIsZeroWithoutADebtor)
{
    addDebtor(QStringLiteral("ACC1"), {{"BankCheqLimit", 750.0}});
    double limit = -1;
    ASSERT_TRUE(su_GetChequeLimit(QStringLiteral("ACC1"), limit));
    EXPECT_DOUBLE_EQ(limit, 750.0);
    ASSERT_TRUE(su_GetChequeLimit(QStringLiteral("NONE"), limit));
    EXPECT_EQ(limit, 0.0);
}

struct DueCase {
    const char* name;
    const char* type;
    int days;
    const char* from;
    const char* due;
};
class PayDueDate : public DebtorTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(PayDueDate, CountsTheTermFromTheDateOrItsMonthEnd)
{
    addDebtor(QStringLiteral("ACC1"), {{"TermFromType", GetParam().type}, {"TermFromValue", GetParam().days}});
    QString due;
    ASSERT_TRUE(su_GetPayDueDate(QStringLiteral("ACC1"), QLatin1String(GetParam().from), due));
    EXPECT_EQ(due.toStdString(), GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(Terms, PayDueDate,
                         ::testing::Values(DueCase{"statementLeapYear", "S", 30, "2024/02/10", "2024/03/30"},
                                           DueCase{"statementCommonYear", "S", 30, "2023/02/10", "2023/03/30"},
                                           DueCase{"statementAcrossTheYear", "S", 10, "2024/12/15", "2025/01/10"},
                                           DueCase{"statementOnTheMonthEnd", "S", 0, "2024/04/30", "2024/04/30"},
                                           DueCase{"fromTheDate", "D", 30, "2024/01/31", "2024/03/01"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebtorTest, DueDateOfAnUnknownDebtorIsTheFromDate)
{
    QString due;
    ASSERT_TRUE(su_GetPayDueDate(QStringLiteral("NONE"), QStringLiteral("2024/02/10"), due));
    EXPECT_EQ(due, QStringLiteral("2024/02/10"));
}

namespace {
class SellingPriceTest : public DebtorTest {
protected:
    void addPrice(const QString& from, const QString& to, double incl, const QString& desc,
                  const QString& branch = QStringLiteral("005"))
    {
        insert("STKPrice", {{"CO", "01"}, {"Branch", branch}, {"StockCode", "BREAD"}, {"LinkCode", "1"}, {"PriceCode", "P1"},
                            {"Description", desc}, {"FromDate", from}, {"ToDate", to}, {"Incl", incl}, {"Excl", incl / 1.15},
                            {"DiscP", 5.0}, {"MaxDiscV", 2.0}});
    }
};
} // namespace

TEST_F(SellingPriceTest, OfTwoCurrentPricesTheLaterOneWins)
{
    addPrice(day(1), day(30), 99.0, QStringLiteral("future"));
    addPrice(day(-2), day(10), 15.0, QStringLiteral("special"));
    addPrice(day(-30), QString(), 12.0, QStringLiteral("standard")); // open-ended
    addPrice(day(-60), day(-1), 9.0, QStringLiteral("expired"));
    addPrice(day(-1), day(1), 50.0, QStringLiteral("other branch"), QStringLiteral("001"));
    ASSERT_TRUE(su_GetSellingPrice(QStringLiteral("BREAD"), QStringLiteral("1"), QStringLiteral("P1"))) << Glob().LastErrorText.toStdString();
    const TSellingPrice& p = SellingPrice();
    EXPECT_EQ(p.Description, QStringLiteral("special"));
    EXPECT_DOUBLE_EQ(p.Incl, 15.0);
    EXPECT_DOUBLE_EQ(p.DiscP, 5.0);
    EXPECT_DOUBLE_EQ(p.MaxDiscV, 2.0);
    EXPECT_EQ(p.FromDate, day(-2));

    ASSERT_TRUE(su_GetSellingPrice(QStringLiteral("BREAD"), QStringLiteral("1"), QStringLiteral("P1"), QStringLiteral("001")));
    EXPECT_DOUBLE_EQ(SellingPrice().Incl, 50.0);
}

TEST_F(SellingPriceTest, WithoutACurrentPriceTheAmountsAreZeroAndTheTextsStay)
{
    addPrice(day(-60), day(-1), 9.0, QStringLiteral("expired"));
    SellingPrice().Description = QStringLiteral("previous item");
    SellingPrice().Incl = 33.0;
    SellingPrice().GP = 20.0;
    ASSERT_TRUE(su_GetSellingPrice(QStringLiteral("BREAD"), QStringLiteral("1"), QStringLiteral("P1")));
    EXPECT_EQ(SellingPrice().Description, QStringLiteral("previous item"));
    EXPECT_EQ(SellingPrice().Incl, 0.0);
    EXPECT_EQ(SellingPrice().GP, 0.0);
}

TEST_F(DebtorTest, SplitPriceAndScaleItemChecksReadTheStockBranch)
{
    insert("STKMstSplitCodes", {{"CO", "01"}, {"Branch", "005"}, {"SplitCode", 12}, {"PriceExcl", 8.7}, {"PriceIncl", 10.0}});
    ASSERT_TRUE(su_GetSplitSellPrice(12));
    EXPECT_DOUBLE_EQ(Glob().DocBufDbl[0], 8.7);
    EXPECT_DOUBLE_EQ(Glob().DocBufDbl[1], 10.0);

    insert("STKMaster", {{"CO", "01"}, {"Branch", "005"}, {"StockCode", "MINCE"}, {"LinkCode", "1"}, {"ScaleItem", "Y"},
                         {"ScaleType", "W"}, {"QtyDecimal", 3}});
    insert("STKMaster", {{"CO", "01"}, {"Branch", "005"}, {"StockCode", "BREAD"}, {"LinkCode", "1"}, {"ScaleItem", "N"}});
    int recId = -1;
    int qtyDecimal = 0;
    ASSERT_TRUE(su_ValidateStockItem(QStringLiteral("MINCE"), recId, qtyDecimal));
    EXPECT_GT(recId, 0);
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("W"));
    EXPECT_EQ(qtyDecimal, 3);
    ASSERT_TRUE(su_ValidateStockItem(QStringLiteral("BREAD"), recId, qtyDecimal));
    EXPECT_EQ(recId, 0);

    EXPECT_TRUE(su_GetStockMaster(QStringLiteral("MINCE"), QStringLiteral("1")));
    EXPECT_EQ(tSTKMstQuery().value(QStringLiteral("ScaleType")).toString(), QStringLiteral("W"));
    EXPECT_FALSE(su_GetStockMaster(QStringLiteral("MINCE"), QStringLiteral("2")));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(DebtorTest, StockMasterReadFailureIsShown)
{
    db().CloseDB_TIL();
    EXPECT_FALSE(su_GetStockMaster(QStringLiteral("MINCE"), QStringLiteral("1")));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("999999"));
    EXPECT_TRUE(d->message.contains(QStringLiteral("SQL Error on Table: STKMaster :-\r")));
    EXPECT_EQ(d->program, QStringLiteral("SysTillUtils"));
    EXPECT_EQ(d->routine, QStringLiteral("su_GetStockMaster"));
}

TEST_F(DebtorTest, MemberPointsAreDebitsLessCredits)
{
    insert("POSVIPTxan", {{"VIPNo", "77"}, {"DrCr", "D"}, {"Points", 100}});
    insert("POSVIPTxan", {{"VIPNo", "77"}, {"DrCr", "C"}, {"Points", 30}});
    insert("POSVIPTxan", {{"VIPNo", "78"}, {"DrCr", "D"}, {"Points", 5}});
    int points = -1;
    ASSERT_TRUE(su_SumMemberPoints(77, points));
    EXPECT_EQ(points, 70);
    ASSERT_TRUE(su_SumMemberPoints(79, points));
    EXPECT_EQ(points, 0);
}

struct TagCase {
    const char* tag;
    const char* flag;
    const char* member;
    const char* card;
};
class MemberTag : public TillTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(MemberTag, SplitsMemberAndCard)
{
    su_ParseMemberTag(QLatin1String(GetParam().tag));
    EXPECT_EQ(Glob().DocBufStr[0].toStdString(), GetParam().flag);
    EXPECT_EQ(Glob().DocBufStr[1].toStdString(), GetParam().member);
    EXPECT_EQ(Glob().DocBufStr[2].toStdString(), GetParam().card);
}

INSTANTIATE_TEST_SUITE_P(Tags, MemberTag,
                         ::testing::Values(TagCase{"ZRD-MemberNo-123456-CardNo-987654321", "Y", "123456", "CardNo-987654321"},
                                           TagCase{"ZRD-MemberNo-7-CardNo-", "Y", "7", "CardNo-"},
                                           TagCase{"ZRD-Member-123456-CardNo-9", "", "", ""},
                                           TagCase{"", "", "", ""}));

namespace {
class ContractTest : public DebtorTest {
protected:
    void SetUp() override
    {
        DebtorTest::SetUp();
        if (HasFatalFailure())
            return;
        header(QStringLiteral("ALL1"), QStringLiteral("A"), QStringLiteral("P"));
        header(QStringLiteral("DEB1"), QStringLiteral("D"), QStringLiteral("P"));
        header(QStringLiteral("DEB2"), QStringLiteral("D"), QStringLiteral("C"));
        header(QStringLiteral("VIP1"), QStringLiteral("V"), QStringLiteral("P"));
        header(QStringLiteral("CAT1"), QStringLiteral("W"), QStringLiteral("P"));
        header(QStringLiteral("CSH1"), QStringLiteral("C"), QStringLiteral("C"));
        header(QStringLiteral("LOY1"), QStringLiteral("i "), QStringLiteral("c"));
        header(QStringLiteral("OLD1"), QStringLiteral("A"), QStringLiteral("P"), day(-30), day(-1));
        header(QStringLiteral("NXT1"), QStringLiteral("A"), QStringLiteral("P"), day(1), day(30));
        insert("STKCPRDeb", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "DEB1"}, {"Account", "ACC1"}});
        insert("STKCPRDeb", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "DEB2"}, {"Account", "ACC1"}});
        insert("STKCPRVIPCats", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "CAT1"}, {"VIPCatCode", "STAFF"}});
        insert("STKCPRVIPCats", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "CAT1"}, {"VIPCatCode", "GOLD"}});
        insert("POSVIPMemCats", {{"VIPNo", "55"}, {"VIPCatCode", "GOLD"}});
        for (const char* cpr : {"ALL1", "DEB1", "OLD1"})
            for (const char* stock : {"MILK", "BREAD"})
                insert("STKCprDet", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", cpr}, {"StockCode", stock}, {"LinkCode", "1"},
                                     {"PriceIncl", 9.99}});
        insert("STKCPRSupplier", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "DEB2"}, {"Account", "SUP2"}, {"CostPlus", 10.0}});
        insert("STKCPRSupplier", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", "CSH1"}, {"Account", "SUP1"}, {"CostPlus", 5.0}});
    }
    void header(const QString& no, const QString& type, const QString& rule, const QString& from = QString(),
                const QString& to = QString())
    {
        insert("STKCPRHdr", {{"CO", "01"}, {"Branch", "005"}, {"CPRNo", no}, {"CPRType", type}, {"PriceRule", rule},
                             {"Scale", "N"}, {"FromDate", from.isEmpty() ? day(-5) : from}, {"ToDate", to.isEmpty() ? day(5) : to}});
    }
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
    TCustomerDocument doc;
    doc.TxTp = QStringLiteral("POSASL");
    doc.Account = QStringLiteral("ACC1");
    doc.VIPMember = QStringLiteral("N");
    doc.VIPNo = 55;
    su_LoadContracts(doc);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    // W checks the member's categories without asking whether the customer is a member.
    EXPECT_EQ(doc.PriceContracts, (QStringList{QStringLiteral("ALL1"), QStringLiteral("DEB1"), QStringLiteral("CAT1")}));
    EXPECT_EQ(doc.CostContracts, QStringList{QStringLiteral("DEB2")});

    QStringList contracts = column(tSTKCPRDet(), "CPRNo");
    contracts.sort();
    EXPECT_EQ(contracts, (QStringList{QStringLiteral("ALL1"), QStringLiteral("ALL1"), QStringLiteral("DEB1"), QStringLiteral("DEB1")}));
    EXPECT_EQ(column(tSTKCPRDet(), "StockCode"),
              (QStringList{QStringLiteral("BREAD"), QStringLiteral("BREAD"), QStringLiteral("MILK"), QStringLiteral("MILK")}));
    EXPECT_EQ(column(tSTKCPRDet(), "Scale"), QStringList(4, QStringLiteral("N")));
    EXPECT_EQ(column(tSTKCPRDet(), "PriceRule"), QStringList(4, QStringLiteral("P")));
    EXPECT_EQ(column(tSTKCPRSupplier(), "Account"), QStringList{QStringLiteral("SUP2")});
}

TEST_F(ContractTest, CashContractNeedsACashSaleOnTheCashAccountAndMembersGetTheirs)
{
    TCustomerDocument doc;
    doc.TxTp = QStringLiteral("POSCSH");
    doc.Account = QStringLiteral(" CASH ");
    doc.VIPMember = QStringLiteral("Y");
    doc.VIPNo = 12;
    su_LoadContracts(doc);
    EXPECT_EQ(doc.PriceContracts, (QStringList{QStringLiteral("ALL1"), QStringLiteral("VIP1")}));
    EXPECT_EQ(doc.CostContracts, QStringList{QStringLiteral("CSH1")});
    EXPECT_EQ(column(tSTKCPRSupplier(), "Account"), QStringList{QStringLiteral("SUP1")});
}

TEST_F(ContractTest, LoyaltyPartnerContractsNeedTheCompanyParameterAndTheGroupFlag)
{
    TCustomerDocument doc;
    doc.TxTp = QStringLiteral("POSCSR");
    doc.Account = QStringLiteral("WALKIN");
    setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
    Glob().LoyaltyUse = QStringLiteral("N");
    su_LoadContracts(doc);
    EXPECT_EQ(doc.CostContracts, QStringList());
    Glob().LoyaltyUse = QStringLiteral("Y");
    su_LoadContracts(doc);
    EXPECT_EQ(doc.PriceContracts, QStringList{QStringLiteral("ALL1")});
    EXPECT_EQ(doc.CostContracts, QStringList{QStringLiteral("LOY1")}); // rule "c" counts as cost
}

TEST_F(ContractTest, NoApplyingContractLeavesNoRowsBehind)
{
    TCustomerDocument doc;
    doc.TxTp = QStringLiteral("POSASL");
    doc.Account = QStringLiteral("ACC1");
    su_LoadContracts(doc);
    ASSERT_FALSE(tSTKCPRDet().isEmpty());
    SqlBatch b;
    b.add(SqlStatement(QStringLiteral("DELETE FROM STKCPRHdr")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    su_LoadContracts(doc);
    EXPECT_TRUE(doc.PriceContracts.isEmpty());
    EXPECT_TRUE(doc.CostContracts.isEmpty());
    EXPECT_TRUE(tSTKCPRDet().isEmpty());
    EXPECT_TRUE(tSTKCPRSupplier().isEmpty());
}

TEST_F(ContractTest, HeaderReadFailureIsShownAndLeavesTheListsEmpty)
{
    TCustomerDocument doc;
    doc.PriceContracts << QStringLiteral("STALE");
    db().CloseDB_TIL();
    su_LoadContracts(doc);
    EXPECT_TRUE(doc.PriceContracts.isEmpty());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("100181"));
    EXPECT_TRUE(d->message.contains(QStringLiteral("SQL Error on Table: STKCPRHdr\r")));
    EXPECT_EQ(d->routine, QStringLiteral("su_LoadContracts"));
}
