// What a fresh demo database gives a newcomer's first documents: ordinary numbers and a
// print form for every document the demo prints.
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "print/SysReport.h"
#include "tilldb/DemoData.h"

#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// Loads the demo rows on top of the base fixture's database, then points the session at the demo's
// own company, branch and till. The number and form lookups below get none of these as arguments,
// so the session has to be set before a test body runs.
class DemoDatabase : public TillDbTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because loadDemoData fills the database it prepares.
        TillDbTest::SetUp();
        loadDemoData();
        Glob().SessionCO = demo::kCompany;
        Glob().SessionBranch = demo::kBranch;
        Glob().DebtorBranch = demo::kBranch;
        Glob().SessionTillNo = demo::kTill;
        Glob().SessionUserCode = QStringLiteral("CASHIER1");
    }
};

// Every counter the till draws from, by the routine that draws it, and its first two numbers.
struct DrawCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* modCode;
    const char* key;
    // Held as text because the routine hands the number back as text: the comparison would also
    // catch padding or a prefix.
    const char* first;
    const char* second;
};

// GoogleTest builds a new fixture for each parameter, so SetUp loads the counters again and one
// case's draws do not move another's.
class DemoFirstDraw : public DemoDatabase, public ::testing::WithParamInterface<DrawCase> {};

// Draws twice from one counter. The second draw shows that the first one was stored: a counter
// that was read but not advanced would give the same number again.
TEST_P(DemoFirstDraw, IsAnOrdinaryNumberAndTheNextFollows)
{
    for (const char* expected : {GetParam().first, GetParam().second}) {
        QString number;
        // Stops at a failed draw, since the text in number would then mean nothing, and shows the
        // error the routine left in the globals.
        ASSERT_TRUE(
            sld_GenerateNumber(QString::fromLatin1(GetParam().modCode), QString::fromLatin1(GetParam().key), number))
            << Glob().LastErrorText.toStdString();
        EXPECT_EQ(number, QLatin1String(expected));
    }
}

// The series do not share a starting point: some begin at 1, parked sales at 101, the line
// identifier at 2 and the rest at 1001. A changed start in the demo's counters has to be repeated
// here.
INSTANTIATE_TEST_SUITE_P(Demo, DemoFirstDraw,
                         ::testing::Values(DrawCase{"CashupOnOpen", "POS", "POSCUP", "1", "2"},
                                           DrawCase{"WorkingDocument", "POS", "POSTIL", "1001", "1002"},
                                           DrawCase{"Sale", "POS", "POSCSH", "1001", "1002"},
                                           DrawCase{"Return", "POS", "POSCSR", "1001", "1002"},
                                           DrawCase{"Park", "POS", "POSPRK", "101", "102"},
                                           DrawCase{"Payout", "POS", "POSDSB", "1001", "1002"},
                                           DrawCase{"TillReceipt", "POS", "POSDSR", "1001", "1002"},
                                           DrawCase{"Withdrawal", "POS", "POSCBK", "1001", "1002"},
                                           DrawCase{"LoyaltyVoucher", "POS", "POSVNO", "1001", "1002"},
                                           DrawCase{"CelbuxWithdrawal", "POS", "POSWLW", "1001", "1002"},
                                           DrawCase{"CelbuxDeposit", "POS", "POSWLD", "1001", "1002"},
                                           DrawCase{"CardReference", "POS", "POSRRN", "1", "2"},
                                           DrawCase{"CardTransaction", "POS", "POSTXN", "1", "2"},
                                           DrawCase{"AccountPayment", "DEB", "DEBPMT", "1001", "1002"},
                                           DrawCase{"LineIdentifier", "DEB", "DEBDID", "2", "3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A completed document's number: the till number and the first of its series.
struct DocNoCase {
    // Type of the first document drawn; it also names the test case.
    const char* txTp;
    const char* first;
    const char* second; // the next document of a type that shares the series
    // May equal txTp, as it does for DEBPMT. Such a case only checks that the series moves on, not
    // that two types share it.
    const char* secondTxTp;
};

class DemoFirstDocument : public DemoDatabase, public ::testing::WithParamInterface<DocNoCase> {};

// su_Generate_DocNo leaves its result in the shared DocBufStr[0], so the first number is checked
// before the second call replaces it. For example, till 01 with series number 1001 gives 011001,
// and the next document gives 011002.
TEST_P(DemoFirstDocument, CarriesTheTillAndAnOrdinaryNumber)
{
    ASSERT_TRUE(su_Generate_DocNo(QString::fromLatin1(GetParam().txTp))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QLatin1String(GetParam().first));
    ASSERT_TRUE(su_Generate_DocNo(QString::fromLatin1(GetParam().secondTxTp))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QLatin1String(GetParam().second));
}

// POSCSH shares its series with POSASL, and POSART with POSCSR. Both pairs start at 011001 because
// the demo rows are loaded afresh for each case.
INSTANTIATE_TEST_SUITE_P(Demo, DemoFirstDocument,
                         ::testing::Values(DocNoCase{"POSCSH", "011001", "011002", "POSASL"},
                                           DocNoCase{"POSART", "011001", "011002", "POSCSR"},
                                           DocNoCase{"DEBPMT", "011001", "011002", "DEBPMT"}),
                         [](const auto& info) { return std::string(info.param.txTp); });

// The form each printed document type is routed to.
struct FormCase {
    const char* txTp;
    const char* formCode;
    // When the form has a report name, the test also looks for its template; when it is empty,
    // that lookup is skipped.
    const char* reportName;
    const char* direct;
    const char* footer;
};

class DemoPrintForm : public DemoDatabase, public ::testing::WithParamInterface<FormCase> {};

// PrintForm() is both request and answer: the type goes into TxTp, and sr_GetFormDetails fills the
// other fields of the same object. TxTp therefore has to be set before the call.
TEST_P(DemoPrintForm, IsFoundWithItsReportAndFooter)
{
    PrintForm().TxTp = QString::fromLatin1(GetParam().txTp);
    ASSERT_TRUE(sr_GetFormDetails()) << Glob().LastErrorText.toStdString();
    const TPrintForm& f = PrintForm();
    EXPECT_EQ(f.FormCode, QLatin1String(GetParam().formCode));
    EXPECT_EQ(f.PrtCopies, 1);
    EXPECT_EQ(f.ReportName, QLatin1String(GetParam().reportName));
    EXPECT_EQ(f.DirectPrint, QLatin1String(GetParam().direct));
    EXPECT_EQ(f.MessageText, QString::fromUtf8(GetParam().footer));
    // A form that names a report needs a stored template, or there would be nothing to print it
    // with. The query looks for the form code under module TIL and expects exactly one row.
    if (!f.ReportName.isEmpty()) {
        EXPECT_EQ(column(QStringLiteral("SELECT RepName FROM SysRepTemplates WHERE ModCode = ? AND RepName = ?"),
                         {QStringLiteral("TIL"), f.FormCode}),
                  QStringList{f.FormCode});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoPrintForm,
    ::testing::Values(FormCase{"POSCSH", "SLIP1", "", "N", "Thank you for shopping at Brevant Demo Stores"},
                      FormCase{"POSCSR", "SLIP1", "", "N", "Thank you for shopping at Brevant Demo Stores"},
                      FormCase{"POSASL", "TAXINV", "TAXINV", "P", ""}, FormCase{"POSART", "TAXINV", "TAXINV", "P", ""},
                      FormCase{"DEBPMT", "REC01", "", "N", ""}, FormCase{"DEBPMR", "REC01", "", "N", ""},
                      FormCase{"POSCBK", "POSCBK", "", "N", ""}),
    [](const auto& info) { return std::string(info.param.txTp); });

// The value-added-service menus offer Blue Label and R&A Cellular on their own stock items,
// with no switch or portal named, so each screen answers with its connection message.
TEST_F(DemoDatabase, OffersTheValueAddedServicesWithoutASwitchOrPortal)
{
    const QString param =
        QStringLiteral("SELECT ParamValue FROM SysParameter WHERE CO = ? AND Branch = ? AND ModCode = ? "
                       "AND ParamNo = ?");
    // Joins the values of all matching rows with a bar. A missing row gives an empty text and a
    // duplicate gives something like Y|Y, so both fail a comparison with a single value.
    auto value = [&](const char* modCode, int no) {
        return column(param, {demo::kCompany, demo::kBranch, QString::fromLatin1(modCode), no}).join(QLatin1Char('|'));
    };
    EXPECT_EQ(value("", 101), QStringLiteral("Y"));
    EXPECT_EQ(value("SYS", 153), QStringLiteral("Y"));
    EXPECT_EQ(value("SYS", 178), QStringLiteral("N"));
    // The joined text is empty only when none of the three settings holds a value.
    EXPECT_EQ(value("", 102) + value("", 103) + value("SYS", 152), QString());
    // Both pairs deduce to const char* and int, so they can share one list. The parameter's value
    // is the stock code to look up, and it has to lead to exactly one item of type M.
    for (const auto& [modCode, no] : {std::pair{"", 107}, std::pair{"SYS", 154}}) {
        const QString item = value(modCode, no);
        EXPECT_EQ(
            column(QStringLiteral("SELECT StockType FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ?"),
                   {demo::kCompany, demo::kBranch, item}),
            QStringList{QStringLiteral("M")})
            << modCode << no;
    }
}

// Every document the demo's screens start names its type: the tender's heading and the
// slips show it (the wallet deposit's tender had none).
TEST_F(DemoDatabase, NamesEveryTransactionTypeItsScreensStart)
{
    // The list is kept by hand: a type that a demo screen newly starts has to be added here to be
    // checked.
    for (const char* txTp : {"POSCSH", "POSCSR", "POSASL", "POSART", "DEBPMT", "DEBPMR", "POSDSB", "POSCBK", "POSWLD",
                             "POSWLW", "POSVCS"}) {
        QString description;
        ASSERT_TRUE(sld_GetTxTpDesc(QString::fromLatin1(txTp), description)) << txTp;
        // Trimmed first, so a description made of blanks counts as missing.
        EXPECT_FALSE(description.trimmed().isEmpty()) << txTp;
    }
}

} // namespace
