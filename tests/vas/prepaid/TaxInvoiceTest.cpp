/*
 * Prints the tax invoice of a prepaid sale to a capturing printer and checks the bytes or the text
 * lines that come out. The fixture holds the sale as editable header, line and payment fields plus
 * till parameters; a test changes some of them, and document() turns the current state into the
 * rows that PrintVASTaxInvoice takes. Parameters and session data live in the globals, so they
 * must be set before printing. Most tests decode the job into lines, where a match means the whole
 * line with its padding, while one compares the raw job with a stored file.
 */
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "print/PrintTestSupport.h"
#include "print/SysSlip.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/flow/VasTaxInvoice.h"

#include <QSqlField>
#include <QSqlRecord>

#include "support/QStringPrint.h"

// Lets a QString be streamed into a failure message. It stands outside the anonymous namespace
// because QString is a global type, and lookup by argument from inside gtest searches only the
// namespace of the type.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

using Fields = QList<QPair<const char*, QVariant>>;

// Builds a row as a query would return it, with the columns in list order. Each field takes its
// type from its value, so amounts must be written as doubles (1.0, not 1) to come out as double
// columns.
PrintRow rowOf(const Fields& fields)
{
    QSqlRecord r;
    for (const auto& [name, value] : fields) {
        QSqlField f(QString::fromLatin1(name), value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return PrintRow(r);
}

// A stored value-added-service sale of 20.00 (two voucher lines) paid in cash, on the demo
// till of branch 001, and the capture printer as slip printer.
class TaxInvoice : public TillDbTest {
protected:
    // The base set-up has to come first, because the demo data and the UPDATE need the open
    // database. The session values follow before the UPDATE, which uses them as its key.
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base set-up has to
        // be noticed here before the database is used.
        if (HasFatalFailure())
            return;
        loadDemoData();
        // The same moment as TranDate and TranTime in the header below, a Thursday.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30, 15)));
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        // 30 characters long, so that the slip has to cut it: the printed line ends at "Is Lo",
        // after 28.
        g.BranchDetails.ShortName = QStringLiteral("Demo Branch Short Name Is Long");
        // The name is stored with trailing blanks, which the printed till line must not show.
        exec(QStringLiteral("UPDATE POSTillMaster SET Name = ? WHERE CO = ? AND Branch = ? AND TillNo = ?"),
             {QStringLiteral("Thandi Mokoena   "), g.SessionCO, g.SessionBranch, g.SessionTillNo});
        sp_SetDefaultPrintTimeouts(testTimeouts());
        ASSERT_TRUE(printer.isListening());
        g.SessionPrinter = printer.destination();
        // Starting point for the tests: no logo (USER 123), bar code on (USER 68), no lines for
        // rounded cents (CO 2). The tests that need another value overwrite it.
        param("USER", 123, "N");
        param("USER", 68, "Y");
        param("CO", 2, "N");
        // These name the tender types behind the extra tender amounts: 10 belongs to TenderAmount1
        // and 12 to TenderAmount3. Blank leaves the invoice to its default label.
        for (int n = 10; n <= 13; ++n)
            param("BRANCH", n, "");
        param("BRANCH", 41, "Y");
        // The amounts agree with one another: 17.39 plus 2.61 VAT is 20.00, which is the sum of
        // the two lines, the cash and the tendered value. A test that changes one of them has to
        // change the others itself if it needs them to agree.
        header = {{"CO", "01"},           {"Branch", "001"},      {"TxTp", "POSCSH"},         {"TillNo", "01"},
                  {"DocNo", "0131205"},   {"Account", "CASH"},    {"TranDate", "2026/05/14"}, {"TranTime", "09:30:15"},
                  {"TotalExcl", 17.39},   {"TotalVAT", 2.61},     {"TotalIncl", 20.00},       {"DocDiscount", 0.0},
                  {"TotalLineDisc", 0.0}, {"RoundingUP", 0.0},    {"RoundingDown", 0.0},      {"Tendered", 20.00},
                  {"TenderChange", 0.0},  {"Cash", 20.00},        {"Cheques", 0.0},           {"CreditCards", 0.0},
                  {"Vouchers", 0.0},      {"Transfers", 0.0},     {"Wallets", 0.0},           {"TenderAmount1", 0.0},
                  {"TenderAmount2", 0.0}, {"TenderAmount3", 0.0}, {"TenderAmount4", 0.0}};
        lines = {
            {{"Description1", "Vodacom R10 Airtime"}, {"Quantity", 1.0}, {"LineTotalIncl", 10.00}, {"VATRate", 15.0}},
            {{"Description1", "MTN R10 Airtime"}, {"Quantity", 1.0}, {"LineTotalIncl", 10.00}, {"VATRate", 15.0}}};
    }
    void exec(const QString& sql, std::initializer_list<QVariant> values)
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        // The assertion ends only this helper. A failed statement marks the test as failed, but
        // the calling test runs on.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText;
    }
    static void param(const char* code, int no, const char* value)
    {
        // Replaces the value when code and number are already in the list and appends it
        // otherwise. Without the replacement a test's value would stand behind the one from SetUp,
        // and a search from the front would still find the old one.
        TParameterList& list = Glob().TillParamList;
        for (TParameter& p : list)
            if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
                p.ParamValue = QString::fromLatin1(value);
                return;
            }
        list.push_back({QString::fromLatin1(code), no, QString(), QString::fromLatin1(value)});
    }
    void set(const char* column, const QVariant& value)
    {
        // Names are compared as text, since equal literals need not share an address. A name not
        // found is added with its pointer only, so callers must pass string literals or something
        // that lives as long as the fixture.
        for (auto& f : header)
            if (qstrcmp(f.first, column) == 0) {
                f.second = value;
                return;
            }
        header << qMakePair(column, value);
    }
    // Built anew on each call, so a change made with set() between two prints shows up in the
    // second.
    PrintDocument document() const
    {
        PrintDocument d;
        d.hasHeader = true;
        d.header = rowOf(header);
        for (const Fields& l : lines)
            d.lines << rowOf(l);
        for (const Fields& p : payments)
            d.payments << rowOf(p);
        return d;
    }
    // The invoice's job (the first), after every job ended.
    QByteArray print(bool reprint = false, bool expectWhole = true)
    {
        // A false result is expected only where the test says so; the job is returned either way,
        // so a partly printed invoice can be examined too.
        EXPECT_EQ(PrintVASTaxInvoice(document(), reprint), expectWhole) << Glob().LastErrorText;
        const QList<QByteArray> jobs = printer.settledJobs();
        // The printer keeps the jobs of the whole test, so a second call would still return the
        // first job. A test that prints twice has to look at the last one. With no job at all the
        // result is empty.
        return jobs.value(0);
    }
    QStringList printedLines(bool reprint = false) { return sfgt_ReadEscPos(print(reprint)).lines(); }

    Fields header;
    QList<Fields> lines;
    QList<Fields> payments;
    CapturePrinter printer;
};

TEST_F(TaxInvoice, TheWholeSlipByteForByte)
{
    set("TenderChange", 10.0);
    set("Tendered", 30.0);
    set("RoundingDown", 0.02);
    set("TotalIncl", 20.02);
    set("TenderAmount2", 5.0);
    param("CO", 2, "Y");
    expectGolden(QStringLiteral("vas-tax-invoice.bin"), print());
}

TEST_F(TaxInvoice, HeaderLinesAndTotalsAsWritten)
{
    const QByteArray job = print();
    // The drawer kick and its blank line end the job (the reader takes the kick's bytes as
    // arguments of one another).
    EXPECT_TRUE(job.endsWith(esc::kDrawerKick + QByteArray(" \r\n")));
    // Cuts the drawer kick and the three bytes after it, a blank, CR and LF, before the rest is
    // decoded.
    QStringList l = sfgt_ReadEscPos(job.left(job.size() - esc::kDrawerKick.size() - 3)).lines();
    // The document number 0131205 appears twice: as stored in the sale line, and near the end as
    // the bar code text 610000131205, which is 61 followed by the number filled up to ten digits.
    const QStringList expected = {
        QStringLiteral("        TAX INVOICE        "),
        QStringLiteral("Demo Branch Short Name Is Lo"),
        QString(39, QLatin1Char('=')),
        QStringLiteral("Account : CASH"),
        QStringLiteral("Date : 2026/05/14 09:30:15 [Thursday]"),
        QStringLiteral("Till : [01] - Thandi Mokoena"),
        QStringLiteral("Cash Sale No. :  0131205"),
        QString(39, QLatin1Char('=')),
        QStringLiteral("Vodacom R10 Airtime"),
        QStringLiteral("15%   1.000 x                  10.00"),
        QString(39, QLatin1Char('-')),
        QStringLiteral("MTN R10 Airtime"),
        QStringLiteral("15%   1.000 x                  10.00"),
        QString(39, QLatin1Char('-')),
        QStringLiteral("        SubTotal..........:      17.39"),
        QStringLiteral("        V.A.T.............:       2.61"),
        QStringLiteral("        T O T A L.........:      20.00"),
        QStringLiteral(" "),
        QStringLiteral("Total Line Items  : 2"),
        QStringLiteral(" "),
        QStringLiteral("Tendered Values :"),
        QStringLiteral("Cash...............:        20.00"),
        QStringLiteral(" "),
        QStringLiteral("610000131205"),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
    };
    // Compares the complete list, so an extra, missing or moved line fails, and so does a change
    // in the blanks.
    EXPECT_EQ(l, expected);
}

// The item count is printed even when there is nothing to count, so an empty document still gives
// a slip.
TEST_F(TaxInvoice, ADocumentWithoutLinesCountsNone)
{
    lines.clear();
    const QStringList l = printedLines();
    EXPECT_TRUE(l.contains(QStringLiteral("Total Line Items  : 0"))) << l.join('\n');
}

struct LineCase {
    double rate, quantity, amount;
    // The complete printed line, including the blanks between the columns.
    const char* expected;
};
// Gives gtest a readable text for the parameter; without it a failed case would be listed as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.expected; }
class InvoiceLine : public TaxInvoice, public ::testing::WithParamInterface<LineCase> {};

TEST_P(InvoiceLine, RateQuantityAndAmount)
{
    const LineCase& c = GetParam();
    // The description has 45 characters and must come out cut to 40. As the match is on whole
    // lines, a longer or shorter cut fails too.
    lines = {{{"Description1", QString(45, QLatin1Char('D'))},
              {"Quantity", c.quantity},
              {"LineTotalIncl", c.amount},
              {"VATRate", c.rate}}};
    const QStringList l = printedLines();
    EXPECT_TRUE(l.contains(QString(40, QLatin1Char('D')))) << l.join('\n');
    EXPECT_TRUE(l.contains(QString::fromLatin1(c.expected))) << l.join('\n');
}

// The rate is printed without padding, the quantity right-aligned in 8 places after the percent
// sign, and the amount in 23 places after the x. A one-digit rate therefore shifts the rest one
// place to the left, as in the 0% row. The amount 1234.50 has no thousands separator.
INSTANTIATE_TEST_SUITE_P(Lines, InvoiceLine,
                         ::testing::Values(LineCase{15, 1, 10, "15%   1.000 x                  10.00"},
                                           LineCase{0, 2.5, 1234.5, "0%   2.500 x                1234.50"},
                                           LineCase{14, 12, 0.99, "14%  12.000 x                   0.99"}));

TEST(InvoiceText, BarCodeAndRate)
{
    // The text is 61 plus ten digits: 123 is trimmed and filled with zeros to 0000000123, while
    // the longer 0112345678926 keeps its first ten, 0112345678. The result is 12 digits in each
    // case.
    EXPECT_EQ(svf_InvoiceBarcodeText(QStringLiteral("123")), QStringLiteral("610000000123"));
    EXPECT_EQ(svf_InvoiceBarcodeText(QStringLiteral(" 123 ")), QStringLiteral("610000000123"));
    EXPECT_EQ(svf_InvoiceBarcodeText(QStringLiteral("0112345678926")), QStringLiteral("610112345678"));
    EXPECT_EQ(svf_InvoiceRateText(15), QStringLiteral("15"));
    EXPECT_EQ(svf_InvoiceRateText(0), QStringLiteral("0"));
    // A fraction is kept, while whole rates are printed without a decimal point.
    EXPECT_EQ(svf_InvoiceRateText(7.5), QStringLiteral("7.5"));
}

struct BarCase {
    const char* user68;
    bool reprint;
    // Whether the bars and the readable digits are expected; they are separate because a reprint
    // can have one without the other.
    bool symbol, text;
};
std::ostream& operator<<(std::ostream& os, const BarCase& c) { return os << c.user68 << c.reprint; }
class InvoiceBarCode : public TaxInvoice, public ::testing::WithParamInterface<BarCase> {};

// With USER 68 on, a first print carries both the symbol and its digits, and a reprint keeps the
// digits but drops the symbol. With it off neither appears, reprint or not.
TEST_P(InvoiceBarCode, User68AndRePrint)
{
    const BarCase& c = GetParam();
    param("USER", 68, c.user68);
    const EscPosSlip slip = sfgt_ReadEscPos(print(c.reprint));
    int symbols = 0;
    for (const EscPosItem& item : slip.items)
        if (item.symbology == QLatin1String("EAN-13")) {
            ++symbols;
            // An EAN-13 symbol has a thirteenth digit, the check digit, so only the first 12 are
            // compared with the invoice text.
            EXPECT_EQ(item.data.left(12), QByteArray("610000131205"));
        }
    EXPECT_EQ(symbols, c.symbol ? 1 : 0);
    EXPECT_EQ(slip.lines().contains(QStringLiteral("610000131205")), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, InvoiceBarCode,
                         ::testing::Values(BarCase{"Y", false, true, true}, BarCase{"Y", true, false, true},
                                           BarCase{"N", false, false, false}, BarCase{"N", true, false, false}));

struct RoundingCase {
    // The unrounded total, and the cents by which it is rounded up or down.
    double total, up, down;
    const char* co2;
    // Present entries are complete lines; absent ones are only line starts.
    QStringList present, absent;
};
std::ostream& operator<<(std::ostream& os, const RoundingCase& c) { return os << c.up << "/" << c.down << c.co2; }
class InvoiceRounding : public TaxInvoice, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(InvoiceRounding, RoundedTotalAndCents)
{
    const RoundingCase& c = GetParam();
    set("TotalIncl", c.total);
    set("RoundingUP", c.up);
    set("RoundingDown", c.down);
    param("CO", 2, c.co2);
    const QStringList l = printedLines();
    for (const QString& line : c.present)
        EXPECT_TRUE(l.contains(line)) << line << "\n" << l.join('\n').toStdString();
    // Compared by prefix, so that an unwanted line is caught whatever amount it shows.
    for (const QString& line : c.absent)
        for (const QString& printed : l)
            EXPECT_FALSE(printed.startsWith(line)) << printed;
}

// Rounding down prints the rounded total whether CO 2 is on or off: 100.02 less 0.02 gives 100.00.
// The cents line comes only with CO 2 on. Rounding up, 99.97 with 0.03, prints no rounded total,
// and with CO 2 on it prints both cents lines, the unused one as 0.00.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceRounding,
    ::testing::Values(
        RoundingCase{100.02,
                     0,
                     0.02,
                     "N",
                     {QStringLiteral("        Rounded Total.....:     100.00")},
                     {QStringLiteral("   Cents")}},
        RoundingCase{100.02,
                     0,
                     0.02,
                     "Y",
                     {QStringLiteral("        Rounded Total.....:     100.00"),
                      QStringLiteral("   Cents Rounded Down.....:       0.02")},
                     {QStringLiteral("   Cents Rounded Up")}},
        RoundingCase{
            99.97,
            0.03,
            0,
            "Y",
            {QStringLiteral("   Cents Rounded Up.......: 0.03"), QStringLiteral("   Cents Rounded Down.....: 0.00")},
            {QStringLiteral("        Rounded Total")}},
        RoundingCase{99.97, 0.03, 0, "N", {}, {QStringLiteral("        Rounded Total"), QStringLiteral("   Cents")}}));

TEST_F(TaxInvoice, UserTenderLabelsAndCashWithChange)
{
    // Removes a GC row that may already be there, so that the insert cannot clash with it and the
    // description is the one given here.
    exec(QStringLiteral("DELETE FROM SysTender WHERE CO = ? AND TenderType = ?"),
         {QStringLiteral("01"), QStringLiteral("GC")});
    exec(QStringLiteral("INSERT INTO SysTender (CO, TenderType, TenderDesc) VALUES (?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("GC"), QStringLiteral("Gift Card")});
    // The three labels take different ways: GC is found in SysTender and prints its description,
    // the blank BRANCH 11 gives "Tender2", and NOSUCH has no row and leaves only dots. An unknown
    // code is not an error.
    param("BRANCH", 10, "GC");
    param("BRANCH", 12, "NOSUCH");
    set("TenderAmount1", 3.0);
    set("TenderAmount2", 5.0);
    set("TenderAmount3", 2.0);
    set("Cash", 40.0);
    set("TenderChange", 10.0);
    const QStringList l = printedLines();
    EXPECT_TRUE(l.contains(QStringLiteral("Gift Card..........        3.00"))) << l.join('\n');
    EXPECT_TRUE(l.contains(QStringLiteral("Tender2............        5.00"))) << l.join('\n');
    EXPECT_TRUE(l.contains(QStringLiteral("...................        2.00"))) << l.join('\n');
    // The cash line shows what was handed over and not what was kept: 40.00 plus 10.00 change
    // makes 50.00.
    EXPECT_TRUE(l.contains(QStringLiteral("Cash...............:        50.00"))) << l.join('\n');
    EXPECT_TRUE(l.contains(QStringLiteral("Change Given.......:        10.00"))) << l.join('\n');
}

TEST_F(TaxInvoice, TheDrawerOpensForACashSale)
{
    const QByteArray job = print();
    EXPECT_TRUE(job.contains(esc::kDrawerKick));
    EXPECT_TRUE(job.contains(esc::kCut));
    set("TxTp", "POSASL");
    // The first invoice is already in this list, so the second print is recognised by the count
    // going up by one and is read from the end.
    const QList<QByteArray> before = printer.settledJobs();
    EXPECT_TRUE(PrintVASTaxInvoice(document()));
    const QList<QByteArray> after = printer.settledJobs();
    ASSERT_EQ(after.size(), before.size() + 1);
    // The type POSASL alone makes the difference; the cash amount is still 20.00, so the drawer
    // follows the transaction type and not the tender.
    EXPECT_FALSE(after.last().contains(esc::kDrawerKick));
}

struct CardCase {
    const char* branch41;
    const char* user132;
    const char* issuer;
    bool reprint;
    // Number of print jobs expected: 1 for the invoice alone, 2 when a card slip follows as a job
    // of its own.
    int jobs;
};
std::ostream& operator<<(std::ostream& os, const CardCase& c)
{
    return os << c.branch41 << c.user132 << c.issuer << c.reprint;
}
class InvoiceCardSlip : public TaxInvoice, public ::testing::WithParamInterface<CardCase> {};

// The rows set BRANCH 41, USER 132 and the terminal's issuer against each other, for a sale paid
// wholly by card with one payment row. The invoice is printed in every case, and only the separate
// card slip depends on them.
TEST_P(InvoiceCardSlip, TheLayoutDecision)
{
    const CardCase& c = GetParam();
    param("BRANCH", 41, c.branch41);
    param("USER", 132, c.user132);
    Glob().CardTerminal.Issuer = QString::fromLatin1(c.issuer);
    set("Cash", 0.0);
    set("CreditCards", 20.0);
    payments = {{{"PayCode", "CR"},
                 {"Amount", 20.0},
                 {"CardNo", "************1234"},
                 {"CardType", "VISA"},
                 {"AuthCode", "A1"},
                 {"CCTerminalID", "T1"},
                 {"DocNo", "0131205"},
                 {"LineNo", 1}}};
    EXPECT_TRUE(PrintVASTaxInvoice(document(), c.reprint)) << Glob().LastErrorText;
    EXPECT_EQ(printer.settledJobs().size(), c.jobs);
    EXPECT_EQ(Glob().CardSlipOffline, 0);
}

// With BRANCH 41 on, the issuer decides and USER 132 is ignored; the lower-case y must count as
// on, or its row would give 2 jobs. With it off, USER 132 decides and the issuer is ignored. The
// last row repeats the third as a reprint, which prints no card slip.
INSTANTIATE_TEST_SUITE_P(Cases, InvoiceCardSlip,
                         ::testing::Values(CardCase{"Y", "N", "NEDBANK", false, 2}, CardCase{"y", "Y", "", false, 1},
                                           CardCase{"N", "Y", "", false, 2}, CardCase{"N", "N", "NEDBANK", false, 1},
                                           CardCase{"N", "Y", "", true, 1}));

TEST_F(TaxInvoice, AFailedReadEndsTheInvoiceAndSkipsThePaymentSlips)
{
    // Without the failure these settings would print a card slip after the invoice, so the single
    // job counted below shows that it was skipped.
    param("BRANCH", 41, "N");
    param("USER", 132, "Y");
    // A tender code together with an amount makes the invoice look up the label, which is the read
    // that is going to fail.
    param("BRANCH", 10, "GC");
    set("TenderAmount1", 3.0);
    set("CreditCards", 20.0);
    payments = {{{"PayCode", "CR"}, {"Amount", 20.0}, {"CardNo", "************1234"}, {"DocNo", "0131205"}}};
    // Renaming the table makes the query fail without touching the rest of the database.
    exec(QStringLiteral("ALTER TABLE SysTender RENAME TO SysTenderGone"), {});
    EXPECT_FALSE(PrintVASTaxInvoice(document()));
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("SYSTender"))) << Glob().LastErrorText;
    // Renamed back before the next fatal assertion, which could otherwise leave the test with the
    // table still missing.
    exec(QStringLiteral("ALTER TABLE SysTenderGone RENAME TO SysTender"), {});
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    const QStringList l = sfgt_ReadEscPos(jobs[0]).lines();
    // What was printed is kept: the cash line is on the paper, but the job stops short of the cut.
    EXPECT_TRUE(l.contains(QStringLiteral("Cash...............:        20.00"))) << l.join('\n');
    EXPECT_FALSE(jobs[0].contains(esc::kCut));
}

// USER 123 asks for a logo whose image row has just been deleted. This does not count as a failed
// print, since print() still expects true; the slip merely starts with one blank line above the
// title.
TEST_F(TaxInvoice, AMissingLogoPrintsOnlyItsBlankLine)
{
    param("USER", 123, "Y");
    exec(QStringLiteral("DELETE FROM SysRepImages WHERE ImageCode = ?"), {QStringLiteral("RAWIMAGE")});
    const QStringList l = printedLines();
    ASSERT_GE(l.size(), 2);
    EXPECT_EQ(l[0], QStringLiteral(" "));
    EXPECT_EQ(l[1], QStringLiteral("        TAX INVOICE        "));
}

} // namespace
