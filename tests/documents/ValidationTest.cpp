/*
 * Checks what the document records answer when asked for their INSERT with fields blank, table
 * codes wrong or defaults left to them. A good record answers "0" and holds the statement; a
 * failing one answers its code and message and holds none. The parameterised tests go through
 * AnyRecord, so one body serves several kinds of record, while the defaults tests use the record
 * classes directly. Headers are given a module that is left unconnected, so a query they try to
 * run shows up as error 99. Prepare comes before each fresh use of a record, because it clears the
 * fields of the last one.
 */
#include "core/Clock.h"
#include "AnyRecord.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// The checks of each record over combinations of blank fields: headers and lines report the
// first failure in their own order, payments and vouchers the last.
struct ValidationCase {
    RecordKind kind;
    QStringList blanks; // columns made blank (texts of spaces and a tab, numbers 0); "zDocTable" for the code
    // Either "0" for success or the whole answer, code and message together, compared exactly.
    QString expected;
};

// GoogleTest prints the case with this, for example the kind followed by "blank CO,Branch", so a
// failure names the combination.
std::ostream& operator<<(std::ostream& os, const ValidationCase& c)
{
    return os << kindName(c.kind) << " blank " << c.blanks.join(QLatin1Char(',')).toStdString();
}

class RecordValidation : public TillTest, public ::testing::WithParamInterface<ValidationCase> {
protected:
    // Handed to makeRecord and never opened here, so a case passes only if its record can be built
    // without a query.
    TtData offline{QStringLiteral("never-connected")};
};

// Starts from a record that is valid in full and then blanks only the listed columns, so the
// answer can come from nothing else. With several blanks, the answer shows which check wins.
TEST_P(RecordValidation, ReportsTheCheckItsOrderPicks)
{
    const ValidationCase& c = GetParam();
    AnyRecord a = makeRecord(c.kind, offline);
    fillValid(a, c.kind);
    // The pointer is null for a kind without a table code. TMP keeps a header away from its
    // duplicate query, which runs for DOC and would answer 99 on this module.
    if (a.docTable)
        *a.docTable = QStringLiteral("TMP");
    for (const QString& blank : c.blanks) {
        // The table code is a member beside the columns, so indexOf cannot find it and it is
        // written through the pointer. The pointer is not tested here: only kinds that have a
        // table code may list this name, as the header, line and payment cases do.
        if (blank == QLatin1String("zDocTable")) {
            *a.docTable = QStringLiteral(" \t ");
            continue;
        }
        const int i = a->indexOf(blank);
        // A misspelt column name ends the case here instead of leaving the record valid and the
        // case meaningless.
        ASSERT_GE(i, 0) << blank.toStdString();
        // Texts get spaces, a tab and line ends instead of an empty string, so a check that only
        // looked for emptiness would fail the test. A number counts as blank when it is zero.
        a->setAt(i, a->column(i).kind == ColKind::Text ? QVariant(QStringLiteral("  \t\r\n")) : QVariant(0));
    }
    EXPECT_EQ(a.generate(), c.expected);
    if (c.expected == QLatin1String("0")) {
        // Only the start of the statement is compared: that it inserts into the table this kind
        // and code stand for.
        EXPECT_TRUE(a->zReturnSQL.sql().startsWith(QStringLiteral("INSERT INTO ") + a.table() + QStringLiteral(" (")))
            << a->zReturnSQL.sql().left(60).toStdString();
    } else {
        EXPECT_TRUE(a->zReturnSQL.sql().isEmpty()) << "nothing is built on a failure";
        // The record also keeps the two halves of its answer apart: code "2" and message "Branch
        // Code is Blank" must join to "2 - Branch Code is Blank".
        EXPECT_EQ(a->zErrorCode + QStringLiteral(" - ") + a->zErrorMessage, c.expected);
    }
}

// Stands between code and text in the line record's blank messages, giving "1 -
// [vtDocDetails]-Company Code is Blank". Its message for an invalid table code goes without it.
const QString kLine = QStringLiteral("[vtDocDetails]-");

// Each case blanks one field fewer from the front, which fixes the order: company, branch, table
// code. With all three blank the answer is 1, with the last two 2, with the table code alone 3.
INSTANTIATE_TEST_SUITE_P(
    Header, RecordValidation,
    ::testing::Values(
        ValidationCase{RecordKind::Header, {}, QStringLiteral("0")},
        ValidationCase{RecordKind::Header, {"CO", "Branch", "zDocTable"}, QStringLiteral("1 - Company Code is Blank")},
        ValidationCase{RecordKind::Header, {"Branch", "zDocTable"}, QStringLiteral("2 - Branch Code is Blank")},
        ValidationCase{RecordKind::Header, {"zDocTable"}, QStringLiteral("3 - Document Table Code is Blank")},
        // The header checks no more of its key.
        ValidationCase{RecordKind::Header, {"TxTp", "DocNo", "Tillno", "Account"}, QStringLiteral("0")}));

// The line looks at its table code before its company, although that failure is number 3 and the
// company's is 1. Number 3 also stands for a blank TxTp, so the code alone does not tell which
// check failed; the message does.
INSTANTIATE_TEST_SUITE_P(
    Line, RecordValidation,
    ::testing::Values(
        ValidationCase{RecordKind::Line, {}, QStringLiteral("0")},
        ValidationCase{RecordKind::Line, {"zDocTable", "CO"}, "3 - " + kLine + "Document Table Code is Blank"},
        ValidationCase{RecordKind::Line, {"CO", "Branch", "TxTp"}, "1 - " + kLine + "Company Code is Blank"},
        ValidationCase{RecordKind::Line, {"Branch", "Account"}, "2 - " + kLine + "Branch Code is Blank"},
        ValidationCase{RecordKind::Line, {"TxTp", "DocNo"}, "3 - " + kLine + "TxTp is Blank"},
        ValidationCase{RecordKind::Line, {"DocNo", "Account"}, "4 - " + kLine + "Document Number is Blank"},
        ValidationCase{RecordKind::Line, {"Account"}, "5 - " + kLine + "Account is Blank"},
        ValidationCase{RecordKind::Line, {"TillNo", "StockCode", "Quantity"}, QStringLiteral("0")}));

// Later failures replace earlier ones here: a blank company with a zero amount answers 7, not 1.
// The runs of blanks shorten from the end, so five blanks answer 5 and the first four answer 4. A
// blank table code passes the field checks and is turned down as invalid.
INSTANTIATE_TEST_SUITE_P(
    Payment, RecordValidation,
    ::testing::Values(
        ValidationCase{RecordKind::Payment, {}, QStringLiteral("0")},
        ValidationCase{RecordKind::Payment, {"CO", "Amount"}, QStringLiteral("7 - The Transaction Amount is Zero")},
        ValidationCase{RecordKind::Payment, {"TillNo", "PayCode"}, QStringLiteral("6 - Payment Code is Blank")},
        ValidationCase{RecordKind::Payment,
                       {"CO", "Branch", "TxTp", "TillNo", "DocNo"},
                       QStringLiteral("5 - Document Number is Blank")},
        ValidationCase{
            RecordKind::Payment, {"CO", "Branch", "TxTp", "TillNo"}, QStringLiteral("4 - Till Number is Blank")},
        ValidationCase{RecordKind::Payment, {"CO", "TxTp"}, QStringLiteral("3 - Transaction Type is Blank")},
        ValidationCase{RecordKind::Payment, {"CO", "Branch"}, QStringLiteral("2 - Branch Code is Blank")},
        ValidationCase{RecordKind::Payment, {"CO"}, QStringLiteral("1 - Company Code is Blank")},
        // The payment record checks no table code of its own.
        ValidationCase{RecordKind::Payment, {"zDocTable"}, QStringLiteral("8 - Document Table Code is Invalid")}));

// The last failure wins here as well, so a blank branch and document number answer 5. The amount
// due and the provider are not checked, and a record without them still builds.
INSTANTIATE_TEST_SUITE_P(
    BillPayment, RecordValidation,
    ::testing::Values(
        ValidationCase{RecordKind::BillPayment, {}, QStringLiteral("0")},
        ValidationCase{RecordKind::BillPayment, {"Branch", "DocNo"}, QStringLiteral("5 - Document Number is Blank")},
        ValidationCase{RecordKind::BillPayment, {"CO", "TillNo"}, QStringLiteral("4 - Till Number is Blank")},
        ValidationCase{RecordKind::BillPayment, {"CO", "TxTp"}, QStringLiteral("3 - Transaction Type is Blank")},
        ValidationCase{RecordKind::BillPayment, {"CO", "Branch"}, QStringLiteral("2 - Branch Code is Blank")},
        ValidationCase{RecordKind::BillPayment, {"CO"}, QStringLiteral("1 - Company Code is Blank")},
        ValidationCase{RecordKind::BillPayment, {"AmountDue", "ProviderID"}, QStringLiteral("0")}));

// Eleven checks, of which the highest failing number is answered. Neighbours are blanked in pairs
// to show it: type over amount gives 7 instead of 6, date over type gives 8 instead of 7. Status
// and DocTxTp may be blank because the record fills them itself.
INSTANTIATE_TEST_SUITE_P(
    Voucher, RecordValidation,
    ::testing::Values(
        ValidationCase{RecordKind::Voucher, {}, QStringLiteral("0")},
        ValidationCase{
            RecordKind::Voucher, {"VoucherNo", "DTOMacID"}, QStringLiteral("11 - TimeStamp : MacAddress is Blank")},
        ValidationCase{RecordKind::Voucher, {"CO", "DTOUser"}, QStringLiteral("10 - TimeStamp : User Code is Blank")},
        ValidationCase{RecordKind::Voucher, {"DTOTime"}, QStringLiteral("9 - TimeStamp : Time is Blank")},
        ValidationCase{
            RecordKind::Voucher, {"VoucherTxTp", "DTODate"}, QStringLiteral("8 - TimeStamp : Date is Blank")},
        ValidationCase{
            RecordKind::Voucher, {"VoucherTxTp", "Amount"}, QStringLiteral("7 - Voucher Txan Type is Blank")},
        ValidationCase{RecordKind::Voucher, {"Amount"}, QStringLiteral("6 - Voucher Amoount is ZERO")},
        ValidationCase{RecordKind::Voucher, {"CO", "DateCreated"}, QStringLiteral("5 - Date Created is Blank")},
        ValidationCase{RecordKind::Voucher, {"VoucherType"}, QStringLiteral("4 - Voucher Type is Blank")},
        ValidationCase{RecordKind::Voucher, {"VoucherNo"}, QStringLiteral("3 - Voucher Number is Blank")},
        ValidationCase{
            RecordKind::Voucher, {"CO", "VoucherBranch"}, QStringLiteral("2 - Voucher Branch Code is Blank")},
        ValidationCase{RecordKind::Voucher, {"CO"}, QStringLiteral("1 - Company Code is Blank")},
        ValidationCase{RecordKind::Voucher, {"Status", "DocTxTp", "VAT"}, QStringLiteral("0")}));

// Table codes are compared exactly; a code naming no table builds nothing.
struct TableCodeCase {
    RecordKind kind;
    QString code;
    QString expected;
};

// The quotes make the spaces in codes such as " DOC" and "DOC " visible in a failure.
std::ostream& operator<<(std::ostream& os, const TableCodeCase& c)
{
    return os << kindName(c.kind) << " '" << c.code.toStdString() << "'";
}

class RecordTableCode : public TillTest, public ::testing::WithParamInterface<TableCodeCase> {
protected:
    // Left unconnected like the one above, which is why the header cases leave out the one code
    // that runs a query.
    TtData offline{QStringLiteral("never-connected")};
};

// All columns are valid, so only the table code can fail. It is written without a null check, so a
// kind with no table code cannot have a case here.
TEST_P(RecordTableCode, TargetsItsTableOrBuildsNothing)
{
    const TableCodeCase& c = GetParam();
    AnyRecord a = makeRecord(c.kind, offline);
    fillValid(a, c.kind);
    *a.docTable = c.code;
    EXPECT_EQ(a.generate(), c.expected);
    if (c.expected == QLatin1String("0"))
        EXPECT_TRUE(a->zReturnSQL.sql().startsWith(QStringLiteral("INSERT INTO ") + a.table() + QStringLiteral(" (")));
    else
        EXPECT_TRUE(a->zReturnSQL.sql().isEmpty());
}

// The header's own number for this failure; lines and bill payments answer 6 and payments 8 with
// the same text.
const QString kHeaderInvalid = QStringLiteral("4 - Document Table Code is Invalid");

// Each kind has its own list of codes: IMP is good for a header but not for a line, PLB the other
// way round, and ORD for a header but not for a payment. Case and spaces count, so "tmp" and "DOC
// " are refused. " DOC" is not blank either, so it gets past check 3 and fails as 4.
INSTANTIATE_TEST_SUITE_P(
    Codes, RecordTableCode,
    ::testing::Values(
        // "DOC" would read DOCHeader; these codes need no database.
        TableCodeCase{RecordKind::Header, QStringLiteral("TMP"), QStringLiteral("0")},
        TableCodeCase{RecordKind::Header, QStringLiteral("ORD"), QStringLiteral("0")},
        TableCodeCase{RecordKind::Header, QStringLiteral("PRK"), QStringLiteral("0")},
        TableCodeCase{RecordKind::Header, QStringLiteral("IMP"), QStringLiteral("0")},
        TableCodeCase{RecordKind::Header, QStringLiteral("tmp"), kHeaderInvalid},
        TableCodeCase{RecordKind::Header, QStringLiteral(" DOC"), kHeaderInvalid},
        TableCodeCase{RecordKind::Header, QStringLiteral("DOC "), kHeaderInvalid},
        TableCodeCase{RecordKind::Header, QStringLiteral("PLB"), kHeaderInvalid},
        TableCodeCase{RecordKind::Line, QStringLiteral("DOC"), QStringLiteral("0")},
        TableCodeCase{RecordKind::Line, QStringLiteral("PLB"), QStringLiteral("0")},
        TableCodeCase{RecordKind::Line, QStringLiteral("IMP"), QStringLiteral("6 - Document Table Code is Invalid")},
        TableCodeCase{RecordKind::Line, QStringLiteral("doc"), QStringLiteral("6 - Document Table Code is Invalid")},
        TableCodeCase{RecordKind::Payment, QStringLiteral("TMP"), QStringLiteral("0")},
        TableCodeCase{RecordKind::Payment, QStringLiteral("ORD"), QStringLiteral("8 - Document Table Code is Invalid")},
        TableCodeCase{RecordKind::BillPayment, QStringLiteral("DOC"), QStringLiteral("0")},
        TableCodeCase{RecordKind::BillPayment, QStringLiteral("PRK"),
                      QStringLiteral("6 - Document Table Code is Invalid")}));

// ---- defaults ----

class RecordDefaults : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // A known moment makes the stamps exact: 2024/02/29 and 23:59:58 can be compared as text.
        Clock::setFixed(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    }
    TtData offline{QStringLiteral("never-connected")};
};

// The first GenerateSQL fails on the branch so that there is an error to keep. The second Prepare
// must then clear the company and the name but leave code 2 and its message readable.
TEST_F(RecordDefaults, HeaderPrepareSetsTheTablesDefaultsAndKeepsTheLastError)
{
    using H = DocHeaderCol;
    TDocHeader h(offline);
    h.Prepare();
    h.set(H::CO, "01");
    EXPECT_EQ(h.GenerateSQL(), QStringLiteral("2 - Branch Code is Blank"));
    h.set(H::Name, "Somebody");
    h.Prepare();
    EXPECT_EQ(h.zErrorCode, QStringLiteral("2"));
    EXPECT_EQ(h.zErrorMessage, QStringLiteral("Branch Code is Blank"));
    // With DOC and Y as defaults, a header that has only been prepared and filled runs the
    // duplicate query. A caller who wants no query has to change one of the two.
    EXPECT_EQ(h.zDocTable, QStringLiteral("DOC"));
    EXPECT_EQ(h.zCheckDups, QStringLiteral("Y"));
    EXPECT_TRUE(h.zReturnSQL.sql().isEmpty());
    EXPECT_EQ(h.str(H::CO), QString());
    EXPECT_EQ(h.str(H::Name), QString());
    EXPECT_EQ(h.str(H::Status), QStringLiteral("0"));
    EXPECT_EQ(h.str(H::InUse), QStringLiteral("N"));
    EXPECT_EQ(h.str(H::OnlineAccount), QStringLiteral("N"));
    EXPECT_EQ(h.str(H::CCYSale), QStringLiteral("N"));
    EXPECT_EQ(h.str(H::Version), QStringLiteral("0.0.0.0"));
    // Cleared numbers keep their column's type, a double for a total and an int for a cash-up
    // number, and do not become empty or text values.
    EXPECT_EQ(h.value(H::TotalIncl).typeId(), QMetaType::Double);
    EXPECT_EQ(h.value(H::CashUpNumber).typeId(), QMetaType::Int);
}

TEST_F(RecordDefaults, HeaderFillsSourceBranchAndStampsOnlyAfterItsChecksPass)
{
    using H = DocHeaderCol;
    TDocHeader h(offline);
    h.Prepare();
    h.zDocTable = QStringLiteral("TMP");
    h.set(H::CO, "01");
    // A date of spaces counts as blank: it must be left alone by the failing run and replaced by
    // the stamp in the good one.
    h.set(H::DTODate, "   ");
    EXPECT_NE(h.GenerateSQL(), QStringLiteral("0"));
    // Still blank after the failure, so a refused header carries no half-made stamp into the next
    // attempt.
    for (H c : {H::SourceBranch, H::DTODate, H::DTOTime, H::DTOUser, H::DTOMacID})
        EXPECT_TRUE(h.blank(c)) << "filled after a failure: " << h.column(int(c)).name;

    h.set(H::Branch, "001");
    // The same record is tried again without Prepare: adding the missing branch is enough, and the
    // earlier failure leaves nothing in the way.
    EXPECT_EQ(h.GenerateSQL(), QStringLiteral("0"));
    EXPECT_EQ(h.str(H::SourceBranch), QStringLiteral("001"));
    EXPECT_EQ(h.str(H::DTODate), QStringLiteral("2024/02/29"));
    EXPECT_EQ(h.str(H::DTOTime), QStringLiteral("23:59:58"));
    // What the header writes when the caller names no user and no machine.
    EXPECT_EQ(h.str(H::DTOUser), QStringLiteral("SYSTEM"));
    EXPECT_EQ(h.str(H::DTOMacID), QStringLiteral("NOT-DEFINED"));

    // Values the caller gave stay.
    h.Prepare();
    h.zDocTable = QStringLiteral("TMP");
    h.set(H::CO, "01");
    h.set(H::Branch, "001");
    // The source branch differs from the branch on purpose; were it overwritten, it would read
    // 001.
    h.set(H::SourceBranch, "002");
    h.set(H::DTOUser, "U1");
    h.set(H::DTOMacID, "TILL3");
    h.set(H::DTODate, "2020/01/01");
    EXPECT_EQ(h.GenerateSQL(), QStringLiteral("0"));
    EXPECT_EQ(h.str(H::SourceBranch), QStringLiteral("002"));
    EXPECT_EQ(h.str(H::DTOUser), QStringLiteral("U1"));
    EXPECT_EQ(h.str(H::DTOMacID), QStringLiteral("TILL3"));
    EXPECT_EQ(h.str(H::DTODate), QStringLiteral("2020/01/01"));
}

// The table code stays DOC and the flag Y, so the header passes its blank checks, is filled, and
// then fails on the query with 99. Filling comes before the query and is not undone, unlike a
// failure of the blank checks, which fills nothing.
TEST_F(RecordDefaults, HeaderFillingStaysWhenTheDuplicateCheckFails)
{
    using H = DocHeaderCol;
    TDocHeader h(offline);
    h.Prepare();
    h.set(H::CO, "01");
    h.set(H::Branch, "001");
    EXPECT_TRUE(h.GenerateSQL().startsWith(QStringLiteral("99 - ")));
    EXPECT_EQ(h.str(H::SourceBranch), QStringLiteral("001"));
    EXPECT_EQ(h.str(H::DTOUser), QStringLiteral("SYSTEM"));
}

TEST_F(RecordDefaults, LineAndBillPaymentFillNothing)
{
    // Lines take no module, as they run no duplicate query. Only the company is set, so the checks
    // fail at the branch.
    TDocDetails l;
    l.Prepare();
    EXPECT_EQ(l.zDocTable, QStringLiteral("DOC"));
    l.set(DocLineCol::CO, "01");
    EXPECT_NE(l.GenerateSQL(), QStringLiteral("0"));
    // Goes over every column, so a default added to the line record later would show up here: the
    // company reads 01, other texts are empty and numbers read 0.
    for (int i = 0; i < l.columnCount(); ++i)
        EXPECT_EQ(l.strAt(i), i == int(DocLineCol::CO)            ? QStringLiteral("01")
                              : l.column(i).kind == ColKind::Text ? QString()
                                                                  : QStringLiteral("0"))
            << l.column(i).name;

    TDocBluPayments b;
    b.Prepare();
    EXPECT_EQ(b.zDocTable, QStringLiteral("DOC"));
    EXPECT_NE(b.GenerateSQL(), QStringLiteral("0"));
    // Nothing was set at all, so any column that is neither empty nor 0 was filled by the record
    // itself.
    for (int i = 0; i < b.columnCount(); ++i)
        EXPECT_TRUE(b.strAt(i).isEmpty() || b.strAt(i) == QLatin1String("0")) << b.column(i).name;
}

// A freshly prepared payment fails most of its checks and answers 7, the last one to fail, since
// its default code DOC is a valid table. The date is filled all the same.
TEST_F(RecordDefaults, PaymentGetsTodayWhenTranDateIsBlankWhateverTheChecksSay)
{
    using P = DocPaymentCol;
    TDocPayments p;
    p.Prepare();
    EXPECT_EQ(p.GenerateSQL(), QStringLiteral("7 - The Transaction Amount is Zero"));
    EXPECT_EQ(p.str(P::TranDate), QStringLiteral("2024/02/29"));

    p.Prepare();
    p.set(P::TranDate, "2024/01/31");
    // The answer is not looked at: the payment still fails, and only the date the caller gave
    // matters.
    p.GenerateSQL();
    EXPECT_EQ(p.str(P::TranDate), QStringLiteral("2024/01/31"));
}

TEST_F(RecordDefaults, VoucherStatusAndDocTxTpAreFilledAlsoWhenItsChecksFail)
{
    using V = VoucherCol;
    TPOSVouchers v;
    v.Prepare();
    // The voucher type is the one field given. The document's type is copied from it, so both read
    // POSIRR although the record is refused with 11.
    v.set(V::VoucherTxTp, "POSIRR");
    EXPECT_EQ(v.GenerateSQL(), QStringLiteral("11 - TimeStamp : MacAddress is Blank"));
    EXPECT_EQ(v.str(V::Status), QStringLiteral("U"));
    EXPECT_EQ(v.str(V::DocTxTp), QStringLiteral("POSIRR"));

    // Given values stay; a blank voucher type leaves the document's type blank too.
    v.Prepare();
    v.set(V::Status, "P");
    // Differs from the voucher type set next, so an overwritten value would be noticed.
    v.set(V::DocTxTp, "POSCSH");
    v.set(V::VoucherTxTp, "POSIRR");
    v.GenerateSQL();
    EXPECT_EQ(v.str(V::Status), QStringLiteral("P"));
    EXPECT_EQ(v.str(V::DocTxTp), QStringLiteral("POSCSH"));

    v.Prepare();
    EXPECT_EQ(v.GenerateSQL(), QStringLiteral("11 - TimeStamp : MacAddress is Blank"));
    EXPECT_TRUE(v.blank(V::VoucherTxTp));
    EXPECT_TRUE(v.blank(V::DocTxTp));
}

// ---- the duplicate check, without a database ----

TEST_F(RecordDefaults, DuplicateCheckOnADisconnectedModuleAnswers99AndBuildsNothing)
{
    TDocHeader h(offline);
    h.Prepare();
    h.set(DocHeaderCol::CO, "01");
    h.set(DocHeaderCol::Branch, "001");
    const QString result = h.GenerateSQL();
    EXPECT_TRUE(result.startsWith(QStringLiteral("99 - SQL Error Reading DOCHEADER. - "))) << result.toStdString();
    // The reason's wording belongs to the database driver, so only its presence is checked, by the
    // answer being longer than its fixed start.
    EXPECT_GT(result.size(), QStringLiteral("99 - SQL Error Reading DOCHEADER. - ").size())
        << "the database's reason follows";
    EXPECT_TRUE(h.zReturnSQL.sql().isEmpty());
}

// An answer of "0" proves that no query was tried. The first two cases are let off by their table,
// the rest by a flag that is not exactly "Y": a small letter, an empty text and a leading space
// each switch the check off.
TEST_F(RecordDefaults, OnlyDocWithCheckDupsExactlyYRunsTheDuplicateQuery)
{
    // The module is disconnected: any query would answer 99.
    struct Case {
        const char* table;
        const char* checkDups;
    };
    for (const Case& c :
         {Case{"TMP", "Y"}, Case{"PRK", "Y"}, Case{"DOC", "N"}, Case{"DOC", "y"}, Case{"DOC", ""}, Case{"DOC", " Y"}}) {
        TDocHeader h(offline);
        h.Prepare();
        h.set(DocHeaderCol::CO, "01");
        h.set(DocHeaderCol::Branch, "001");
        h.zDocTable = QString::fromLatin1(c.table);
        h.zCheckDups = QString::fromLatin1(c.checkDups);
        EXPECT_EQ(h.GenerateSQL(), QStringLiteral("0")) << c.table << " '" << c.checkDups << "'";
        EXPECT_FALSE(h.zReturnSQL.sql().isEmpty());
    }
}

} // namespace
