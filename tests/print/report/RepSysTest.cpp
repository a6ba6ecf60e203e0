// The report-language functions, called as a layout calls them.
#include "core/SysParams.h"
#include "print/report/ReportExpression.h"
#include "print/report/SysNumToWords.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// A context that refuses every field, variable and aggregate, so an expression here gets its value
// only from literals and the report functions.
class NoFields : public ExprContext {
public:
    bool field(const QString&, const QString&, QVariant&, QString& e) override
    {
        e = QStringLiteral("no fields");
        return false;
    }
    bool variable(const QString&, QVariant&) override { return false; }
    bool aggregate(const ExprNode&, QVariant&, QString&) override { return false; }
};

// Evaluates one call; fails the test when it does not parse.
QVariant call(const QString& text, QString* error = nullptr)
{
    QString e;
    auto expr = ReportExpression::parse(text, e);
    EXPECT_TRUE(expr) << e.toStdString();
    if (!expr)
        return {};
    // Reached only with a parsed expression; after a parse error the caller gets an invalid
    // QVariant, which reads as an empty string or 0.
    NoFields ctx;
    QVariant v;
    const bool ok = expr->evaluate(ctx, v, e);
    // Passing `error` means the caller expects that evaluation may fail: it receives the message,
    // or an empty string on success. Without it, a failed evaluation fails the test.
    if (error)
        *error = ok ? QString() : e;
    else
        EXPECT_TRUE(ok) << e.toStdString();
    return v;
}

// The amount is text because it goes between quotes into the expression, which also lets the table
// hold "abc" and an empty amount.
struct WordsCase {
    const char* amount;
    const char* words; // "·" stands for a blank
};
class AmtInWordsTest : public ::testing::TestWithParam<WordsCase> {};
TEST_P(AmtInWordsTest, Words)
{
    // The dots make leading, trailing and double blanks visible in the table. They are turned into
    // real blanks here because the comparison is exact, blanks included.
    const QString expected = QString::fromUtf8(GetParam().words).replace(QStringLiteral("·"), QStringLiteral(" "));
    EXPECT_EQ(call(QStringLiteral("AmtInWords('%1')").arg(QLatin1String(GetParam().amount))).toString().toStdString(),
              expected.toStdString());
}
INSTANTIATE_TEST_SUITE_P(
    WorkedTable, AmtInWordsTest,
    ::testing::Values(
        WordsCase{"0", "ZERO·RANDS·ONLY·"}, WordsCase{"0.05", "ZERO·RANDS·AND·FIVE··CENTS·"},
        WordsCase{"1", "ONE·RANDS·ONLY·"}, WordsCase{"10", "·TEN·RANDS·ONLY·"},
        WordsCase{"12.34", "·TWELVE·RANDS·AND·THIRTY·FOUR··CENTS·"}, WordsCase{"20", "TWENTY·RANDS·ONLY·"},
        WordsCase{"115", "ONE·HUNDRED··FIFTEEN·RANDS·ONLY·"}, WordsCase{"20000", "TWENTY·THOUSAND·RANDS·ONLY·"},
        WordsCase{"1001000", "ONE·MILLION·ONE·THOUSAND·RANDS·ONLY·"},
        WordsCase{"123456.78",
                  "ONE·HUNDRED·TWENTY·THREE·THOUSAND·FOUR·HUNDRED·FIFTY·SIX·RANDS·AND·SEVENTY·EIGHT··CENTS·"},
        // negatives have no rands words
        WordsCase{"-12.34", "RANDS·AND·THIRTY·FOUR··CENTS·"}, WordsCase{"-12", "RANDS·ONLY·"},
        // not a number, or empty, counts as 0
        WordsCase{"abc", "ZERO·RANDS·ONLY·"}, WordsCase{"", "ZERO·RANDS·ONLY·"},
        // rounded to cents, half to even, first
        WordsCase{"0.125", "ZERO·RANDS·AND··TWELVE··CENTS·"}, WordsCase{"2.005", "TWO·RANDS·ONLY·"},
        // past 32-bit wholes, worded with the table's scales
        WordsCase{"3000000000", "THREE·BILLION·RANDS·ONLY·"}, WordsCase{"5000000000000", "FIVE·TRILLION·RANDS·ONLY·"}));

TEST(NumToWords, PastTheLargestScaleIsEmpty)
{
    // Fifteen nines is the last number the scales can word, with 999 in the trillions group; one
    // more would need a further scale and gives an empty string. left(12) takes just the length of
    // "NINE HUNDRED".
    EXPECT_EQ(sntw_IntToWords(999999999999999LL).left(12).toStdString(), "NINE HUNDRED");
    EXPECT_TRUE(sntw_IntToWords(1000000000000000LL).isEmpty());
    EXPECT_TRUE(sntw_IntToWords(-1).isEmpty());
}

// The two counts differ by one because a registration does not have to add an entry. The loop
// checks that CompanyAddress is listed once, not twice.
TEST(RepSysRegistry, FortyFourFunctionsFromFortyFiveRegistrations)
{
    const ReportFunctionRegistry& r = rep_Registry();
    EXPECT_EQ(r.registrations(), 45);
    EXPECT_EQ(r.functions().size(), 44);
    EXPECT_EQ(r.inCategory(kBrevantFunctions).size(), 44);
    int companyAddress = 0;
    for (const ReportFunction& f : r.functions())
        companyAddress += f.name == QLatin1String("CompanyAddress");
    EXPECT_EQ(companyAddress, 1);
    // The lower-case name shows that find() ignores case. The pointer is asserted because the next
    // lines dereference it.
    const ReportFunction* wh = r.find(QStringLiteral("whname"));
    ASSERT_TRUE(wh);
    EXPECT_EQ(wh->className.toStdString(), "rep_GetWHName");
    EXPECT_EQ(wh->arguments.size(), 3);
    EXPECT_EQ(r.find(QStringLiteral("GetDebtorBalance"))->result, ReportArgKind::Double);
    EXPECT_FALSE(r.find(QStringLiteral("UserName"))->hasParams);
    EXPECT_TRUE(r.find(QStringLiteral("GetMessage"))->hasParams);
    EXPECT_EQ(r.find(QStringLiteral("BranchFax"))->signature.toStdString(), "function BranchFax:String;");
}

// Fixture for functions that read the session globals, the till parameters and the database. The
// values set here reappear inside the expected strings of the tests, so changing one means
// changing those too.
class RepSysTest : public TillDbTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first so that nothing it does to the globals can undo the values
        // written below.
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.SessionUserCode = QStringLiteral("ANNA");
        g.UserProfile.UserName = QStringLiteral("Anna Smith");
        g.ProgramVersion = QStringLiteral("1.0.0");
        g.CompanyDetails.COName = QStringLiteral("Brevant Stores");
        g.CompanyDetails.COBusAddress1 = QStringLiteral("1 Main Road");
        g.CompanyDetails.COBusAddress3 = QStringLiteral("Cape Town");
        g.BranchDetails.BRName = QStringLiteral("Main Branch");
        g.CurrentReportName = QStringLiteral("INV01");
        g.CurrentReportDescription = QStringLiteral("Tax Invoice");
    }
    // Appends a parameter and does not replace one with the same section and number, so each test
    // sets a given pair once.
    void param(const char* section, int no, const QString& value)
    {
        TParameter p;
        p.ParamCode = QLatin1String(section);
        p.ParamNo = no;
        p.ParamValue = value;
        Glob().TillParamList.append(p);
    }
    // ASSERT_TRUE needs a void function and leaves only exec(). After a failed statement the
    // calling test is marked as failed but still runs on.
    void exec(const QString& sql, std::initializer_list<QVariant> values)
    {
        SqlBatch b;
        b.add(sql, values);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
};

TEST_F(RepSysTest, SessionFunctions)
{
    EXPECT_EQ(call(QStringLiteral("CompanyName")).toString(), QStringLiteral("01 - Brevant Stores"));
    // SetUp leaves the second address line unset, and it still takes up a line: hence the two line
    // breaks in a row.
    EXPECT_EQ(call(QStringLiteral("CompanyAddress")).toString(), QStringLiteral("1 Main Road\r\n\r\nCape Town\r\n"));
    EXPECT_EQ(call(QStringLiteral("BranchName")).toString(), QStringLiteral("001-Main Branch"));
    EXPECT_EQ(call(QStringLiteral("UserName")).toString(), QStringLiteral("[ANNA] - Anna Smith"));
    EXPECT_EQ(call(QStringLiteral("ReportName")).toString(), QStringLiteral("(INV01) - Tax Invoice"));
    // The small image name starts with company 01 and branch 001 run together; the large one
    // carries the company alone.
    EXPECT_EQ(call(QStringLiteral("GetSmallImage")).toString(), QStringLiteral("01001-LOGO-SMALL-1.jpg"));
    EXPECT_EQ(call(QStringLiteral("GetLargeImage")).toString(), QStringLiteral("LOGO-FULL-01.jpg"));
    EXPECT_EQ(call(QStringLiteral("CompanyBankDetails")).toString(),
              QStringLiteral("Bank Name   : \r\nBranch Code : \r\nAccount No. : "));
    EXPECT_EQ(call(QStringLiteral("RePrint")).toBool(), false);
    EXPECT_EQ(call(QStringLiteral("SelectionCriteriaLines")).toInt(), 0);
    EXPECT_EQ(call(QStringLiteral("SelectionCriteria")).toString(), QString());
    Glob().ReportCriteriaList = {{QStringLiteral("Branch"), QStringLiteral("001")},
                                 {QStringLiteral("Date From"), QStringLiteral("2024/01/01")}};
    // Labels are filled with dots to 12 characters: "Branch" gets six and "Date From" three. Each
    // line ends in a bare carriage return, unlike the address above.
    EXPECT_EQ(call(QStringLiteral("SelectionCriteria")).toString(),
              QStringLiteral("Branch......: 001\rDate From...: 2024/01/01\r"));
    EXPECT_EQ(call(QStringLiteral("SelectionCriteriaLines")).toInt(), 2);
}

TEST_F(RepSysTest, WarehouseNameUsesTheSessionForBlanks)
{
    exec(QStringLiteral("INSERT INTO SysWH (CO, Branch, WH, WHName) VALUES (?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("W1"), QStringLiteral("Back Store")});
    EXPECT_EQ(call(QStringLiteral("WHName('', '', '')")).toString(), QString()); // BRANCH 2 is empty
    // Three blank arguments now resolve to company 01 and branch 001 from the session and W1 from
    // this parameter, which is the key of the inserted row.
    param("BRANCH", 2, QStringLiteral("W1"));
    EXPECT_EQ(call(QStringLiteral("WHName('', '', '')")).toString(), QStringLiteral("Back Store"));
    // The doubled quote stands for one quote inside the expression's literal, so the warehouse
    // looked up is the whole text W1' OR 1=1 --. It must be compared as a plain value and match no
    // row.
    EXPECT_EQ(call(QStringLiteral("WHName('01', '001', 'W1'' OR 1=1 --')")).toString(), QString());
    EXPECT_EQ(call(QStringLiteral("WHName('01', '001', 'W2')")).toString(), QString());
}

TEST_F(RepSysTest, DebtorBalanceSumsTheAgeingColumns)
{
    exec(QStringLiteral(
             "INSERT INTO DEBBalance (CO, Branch, Account, AP, DCurr, D030, D060, D090, D120, D150, D180, DOver) "
             "VALUES ('01', '001', 'ACC1', 3, 1, 2, 3, 4, 5, 6, 7, 8.5)"),
         {});
    // The eight columns add up as 1+2+3+4+5+6+7+8.5 = 36.5. The second argument selects the AP
    // value, so 4 finds no row, and a missing row counts as 0, as does an unknown account.
    EXPECT_DOUBLE_EQ(call(QStringLiteral("GetDebtorBalance('ACC1', 3)")).toDouble(), 36.5);
    EXPECT_DOUBLE_EQ(call(QStringLiteral("GetDebtorBalance('ACC1', 4)")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(call(QStringLiteral("GetDebtorBalance('NONE', 3)")).toDouble(), 0);
}

TEST_F(RepSysTest, MessagesAndBranchNamesReportFailedReads)
{
    exec(QStringLiteral("INSERT INTO SYSMESSAGE (CO, Branch, ModCode, MsgCode, MSGTEXT) VALUES ('01', '001', 'TIL', "
                        "'M1', 'Thank you')"),
         {});
    exec(QStringLiteral("INSERT INTO SYSBranch (CO, Branch, BRName) VALUES ('01', '002', 'North')"), {});
    EXPECT_EQ(call(QStringLiteral("GetMessage('TIL', 'M1')")).toString(), QStringLiteral("Thank you"));
    EXPECT_EQ(call(QStringLiteral("GetMessage('TIL', '')")).toString(), QString());
    EXPECT_EQ(call(QStringLiteral("GetMessage('TIL', 'M2')")).toString(), QString());
    EXPECT_EQ(call(QStringLiteral("GetDBBranchName('', '002')")).toString(), QStringLiteral("North"));
    // Dropping the tables makes the next reads fail. Both functions then return the failure as
    // their text, and evaluation itself still succeeds: call() is used without an error pointer,
    // so a failed evaluation would fail the test.
    exec(QStringLiteral("DROP TABLE SYSMESSAGE"), {});
    exec(QStringLiteral("DROP TABLE SYSBranch"), {});
    EXPECT_TRUE(call(QStringLiteral("GetMessage('TIL', 'M1')")).toString().startsWith(QLatin1String("ERROR : ")));
    EXPECT_TRUE(call(QStringLiteral("GetDBBranchName('01', '002')")).toString().startsWith(QLatin1String("ERROR : ")));
}

TEST_F(RepSysTest, TenderTypesAndTheirFailures)
{
    exec(QStringLiteral(
             "INSERT INTO SysTender (CO, TenderType, TenderDesc) VALUES ('01', 'T1', 'Store Card'), ('01', 'T2', '')"),
         {});
    // BRANCH parameters 10 and 11 hold the tender codes that GetTenderType1 and GetTenderType2
    // look up.
    param("BRANCH", 10, QStringLiteral("T1"));
    param("BRANCH", 11, QStringLiteral("T2"));
    EXPECT_EQ(call(QStringLiteral("GetTenderType1")).toString(), QStringLiteral("Store Card"));
    EXPECT_EQ(call(QStringLiteral("GetTenderType2")).toString(), QString()); // empty description: the default stands
    EXPECT_EQ(call(QStringLiteral("GetTenderType3")).toString(), QString()); // no code, no row
    exec(QStringLiteral("DROP TABLE SysTender"), {});
    QString error;
    // With the table gone the functions differ. GetTenderType1 gives an empty string and no error,
    // while GetTenderType2 and GetTenderType4 stop the evaluation with a message that names the
    // function. GetTenderType4 fails although no code was set for it, so it reads the table in
    // that case too.
    EXPECT_EQ(call(QStringLiteral("GetTenderType1"), &error).toString(), QString());
    EXPECT_TRUE(error.isEmpty());
    call(QStringLiteral("GetTenderType2"), &error);
    EXPECT_TRUE(error.startsWith(QLatin1String("function GetTenderType2 failed: "))) << error.toStdString();
    call(QStringLiteral("GetTenderType4"), &error);
    EXPECT_TRUE(error.startsWith(QLatin1String("function GetTenderType4 failed: "))) << error.toStdString();
}

} // namespace
