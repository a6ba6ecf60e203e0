/*
 * Prints bill payment slips of five kinds to a capturing printer and checks the bytes that arrive.
 * The fixture fills the session globals, a header row and a bill client; a test changes some of
 * these and then prints, because the document is built from the rows at that moment. From there
 * the slip goes through the print routine of its kind to the capture printer, whose settled jobs
 * are compared raw or read back as text lines. Parameterised suites run the shared layout rules
 * over every kind and the card slip rules over a table of cases.
 */
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/PrintTestSupport.h"
#include "print/SysSlip.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"
#include "vas/bills/BillPaymentSlips.h"

#include <QSqlField>
#include <QSqlRecord>

#include "support/QStringPrint.h"

// Stands in the global namespace, where QString itself lives, so that argument-dependent lookup
// finds it when googletest prints a failed comparison.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

using Fields = QList<QPair<const char*, QVariant>>;

// Builds a database-like row without a query. Each field takes its type from the value it holds,
// so 1234.5 becomes a double column and "01" a string column; an empty list gives a row with no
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

enum class Kind { SyntellFine, SyntellAccount, SAPO, PayAt, BluBill };
// The names are also used to build the golden file names and the test instance names, so changing
// one means renaming its golden file too. "?" is reached only by a value outside the enum.
const char* kindName(Kind k)
{
    switch (k) {
    case Kind::SyntellFine:
        return "SyntellFine";
    case Kind::SyntellAccount:
        return "SyntellAccount";
    case Kind::SAPO:
        return "SAPO";
    case Kind::PayAt:
        return "PayAt";
    case Kind::BluBill:
        return "BluBill";
    }
    return "?";
}
std::ostream& operator<<(std::ostream& os, Kind k) { return os << kindName(k); }
const Kind kKinds[] = {Kind::SyntellFine, Kind::SyntellAccount, Kind::SAPO, Kind::PayAt, Kind::BluBill};

// A stored bill payment of 1234.50 paid in cash on till 01 of the demo branch, the bill
// client as the payment left it, and the capture printer as slip printer.
class BillSlips : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so it has to be
        // checked here before more is built on it.
        if (HasFatalFailure())
            return;
        loadDemoData();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        // The header test expects this cut to 30 characters, "Hatfield Plaza Superstore Bran".
        g.BranchDetails.BRName = QStringLiteral("Hatfield Plaza Superstore Branch 01"); // 35 characters
        g.BranchDetails.BRBusAddress1 = QStringLiteral("Shop 4, Hatfield Plaza");
        g.BranchDetails.BRBusAddress2 = QStringLiteral("   ");
        // 44 characters, expected on the slip as the first 39, which drops " 0083".
        g.BranchDetails.BRBusAddress3 = QStringLiteral("1122 Burnett Street, Hatfield, Pretoria 0083");
        g.BranchDetails.BRBusAddress4 = QString();
        g.BranchDetails.BRTel = QStringLiteral("012 362 0000");
        g.BranchDetails.BRFax = QString();
        g.BranchDetails.BREMail = QStringLiteral("hatfield@example.co.za");
        g.CompanyDetails.CORegNo = QStringLiteral("2001/012345/07");
        g.CompanyDetails.COVATNo = QStringLiteral("4123456789");
        SqlBatch b;
        // The name is stored with three trailing spaces; the header test expects it trimmed, as
        // "01/Thandi Mokoena".
        b.add(
            SqlStatement(QStringLiteral("UPDATE POSTillMaster SET Name = ? WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                         {QStringLiteral("Thandi Mokoena   "), g.SessionCO, g.SessionBranch, g.SessionTillNo}));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << g.LastErrorText;
        sp_SetDefaultPrintTimeouts(testTimeouts());
        ASSERT_TRUE(printer.isListening());
        g.SessionPrinter = printer.destination();
        // Card slips are switched on for every test, but the header below is paid wholly in cash,
        // so a plain print still gives a single job.
        param("BRANCH", 41, "Y");
        param("USER", 132, "N");
        g.CardTerminal.Issuer = QStringLiteral("NEDBANK");
        // Column names and values of the stored document's header. The SAPO routine gets nothing
        // but the document, so its product name and session have to come from this row and not
        // from the bill client.
        header = {{"CO", "01"},
                  {"Branch", "001"},
                  {"TxTp", "POSCSH"},
                  {"TillNo", "01"},
                  {"DocNo", "TIL0000731"},
                  {"TranDate", "2026/05/14"},
                  {"TranTime", "09:30:15"},
                  {"TotalExcl", 1234.5},
                  {"TotalIncl", 1234.5},
                  {"Cash", 1234.5},
                  {"CreditCards", 0.0},
                  {"Wallets", 0.0},
                  {"Reference", "12345"},
                  {"UField1", "SAPO Postbank Account Payments Gauteng North"},
                  {"UField2", "TR-SAPO-4"},
                  {"UField3", "S-SESSION-5"}};
        TSysAeonBills& b2 = bills;
        b2.BillProductName = QStringLiteral("City of Tshwane Metropolitan Municipality"); // 41 characters
        // Same text as UField3 in the header, so one session check serves the kinds that read the
        // bill client and SAPO, which reads the row.
        b2.SessionId = QStringLiteral("S-SESSION-5");
        b2.amount = 1234.5;
        b2.LocalAuthorityName = QStringLiteral("Tshwane");
        b2.NoticeNumber = QStringLiteral("X0/12345/678/901234");
        b2.OffenceDateTime = QStringLiteral("2026-04-01 08:15");
        b2.OffenceDescription = QStringLiteral("Speeding 80 in 60");
        b2.VehicleRegNumber = QStringLiteral("CA 123-456");
        b2.OwnerIdNumber = QStringLiteral("8001015009087");
        b2.OffenceLocation = QStringLiteral("Lynnwood Road");
        b2.accountNo = QStringLiteral("ACC-9");
        b2.receiptNo = QStringLiteral("RC-8");
        b2.FirstName = QStringLiteral("Lerato");
        b2.LastName = QStringLiteral("Dlamini");
        b2.PaymentRefNumber = QStringLiteral("PR-1");
        b2.ReceiptMessage = QStringLiteral("Thank you for paying");
        b2.Institution = QStringLiteral("City Power");
        b2.InstitutionCallCenter = QStringLiteral("0800 111 222");
        b2.SubscriberName = QStringLiteral("Sipho Nkosi");
        b2.SubscriberID = QStringLiteral("SUB-1");
        b2.BISRefMessage = QStringLiteral("BIS-42");
        b2.CallCenter = QStringLiteral("0860 111 222");
    }
    // Overwrites the parameter if the code and number are already in the global list, otherwise
    // appends it, so a test can call this again to replace what the set-up chose.
    static void param(const char* code, int no, const char* value)
    {
        TParameterList& list = Glob().TillParamList;
        for (TParameter& p : list)
            if (p.ParamCode == QLatin1String(code) && p.ParamNo == no) {
                p.ParamValue = QString::fromLatin1(value);
                return;
            }
        list.push_back({QString::fromLatin1(code), no, QString(), QString::fromLatin1(value)});
    }
    // Changes a header column in place, or adds it at the end. The list keeps the pointer to the
    // column name, not a copy, so pass a string literal. It has an effect only on slips printed
    // afterwards.
    void set(const char* column, const QVariant& value)
    {
        for (auto& f : header)
            if (qstrcmp(f.first, column) == 0) {
                f.second = value;
                return;
            }
        header << qMakePair(column, value);
    }
    PrintDocument document() const
    {
        PrintDocument d;
        // Stays true even when a test clears the header, so the slip then meets a header row that
        // has no columns.
        d.hasHeader = true;
        d.header = rowOf(header);
        for (const Fields& p : payments)
            d.payments << rowOf(p);
        return d;
    }
    // Returns what the print routine returns; the reason for a failure is left in LastErrorText.
    bool print(Kind k)
    {
        const PrintDocument d = document();
        switch (k) {
        case Kind::SyntellFine:
            return PrintSynTrafficPayment(d, bills);
        case Kind::SyntellAccount:
            return PrintSyntelAccPayment(d, bills);
        case Kind::SAPO:
            return PrintSAPOBillPayment(d);
        case Kind::PayAt:
            return PrintPayATPayment(d, bills);
        case Kind::BluBill:
            return PrintBluBillPayment(d, bills);
        }
        return false;
    }
    // The bill slip's job when it is the only one.
    QByteArray slipJob(Kind k)
    {
        // Counted first so that the helper can be called repeatedly in one test, as the product
        // name test does: each call must add exactly one job.
        const qsizetype before = printer.settledJobs().size();
        EXPECT_TRUE(print(k)) << Glob().LastErrorText;
        const QList<QByteArray> jobs = printer.settledJobs();
        EXPECT_EQ(jobs.size(), before + 1);
        // value() gives an empty array when no job arrived, so the caller's checks fail instead of
        // reading out of range.
        return jobs.value(jobs.size() - 1);
    }
    // Moves the whole 1234.50 from cash to cards and adds the matching payment row. Both are
    // needed for a card slip: the total calls for it and the row supplies what it prints.
    void payByCard()
    {
        set("Cash", 0.0);
        set("CreditCards", 1234.5);
        payments = {{{"PayCode", "CR"},
                     {"Amount", 1234.5},
                     {"CardNo", "************1234"},
                     {"CardType", "VISA"},
                     {"AuthCode", "A1"},
                     {"CCTerminalID", "T1"},
                     {"DocNo", "TIL0000731"},
                     {"LineNo", 1}}};
    }

    Fields header;
    QList<Fields> payments;
    TSysAeonBills bills;
    CapturePrinter printer;
};

class EachSlip : public BillSlips, public ::testing::WithParamInterface<Kind> {};

TEST_P(EachSlip, TheWholeSlipByteForByte)
{
    expectGolden(QStringLiteral("bill-%1.bin").arg(QString::fromLatin1(kindName(GetParam()))), slipJob(GetParam()));
}

// Both copies in one job: the customer's first, the drawer kicked once, after the internal
// copy's cut.
TEST_P(EachSlip, TwoCopiesAndTheKickOnTheInternalCopyOnly)
{
    const QByteArray job = slipJob(GetParam());
    const QByteArray kick = esc::kDrawerKick;
    // One cut for each copy.
    EXPECT_EQ(job.count(esc::kCut), 2);
    EXPECT_EQ(job.count(kick), 1);
    const qsizetype internal = job.indexOf("*** Internal Copy ***");
    ASSERT_GT(internal, job.indexOf("Customer Copy"));
    // Measured against the last cut, so a kick sent between the two copies would fail here.
    EXPECT_GT(job.indexOf(kick), job.lastIndexOf(esc::kCut));
    EXPECT_LT(job.indexOf(esc::kCut), internal);
    EXPECT_TRUE(job.endsWith(" \r\n" + kick)) << "the kick and pulse end the job";
}

TEST_P(EachSlip, TheSessionPrintsOnTheInternalCopyOnly)
{
    const QByteArray job = slipJob(GetParam());
    const qsizetype internal = job.indexOf("*** Internal Copy ***");
    EXPECT_EQ(job.count("S-SESSION-5"), 1);
    EXPECT_GT(job.indexOf("S-SESSION-5"), internal);
    // On the customer's copy the session is replaced by a line of exactly four asterisks. The line
    // breaks in the pattern keep it from matching the asterisks around the internal copy's title.
    const qsizetype masked = job.indexOf("\r\n****\r\n");
    EXPECT_GE(masked, 0);
    EXPECT_LT(masked, internal);
}

TEST_P(EachSlip, TheHeaderAsWritten)
{
    const QStringList l = sfgt_ReadEscPos(slipJob(GetParam())).lines();
    const QString title = GetParam() == Kind::SyntellFine      ? QStringLiteral("SYNTELL FINE PAYMENT")
                          : GetParam() == Kind::SyntellAccount ? QStringLiteral("SYNTELL ACCOUNT PAYMENT")
                          : GetParam() == Kind::SAPO           ? QStringLiteral("SAPO PAYMENT")
                          : GetParam() == Kind::PayAt          ? QStringLiteral("PAY@ ACCOUNT PAYMENT")
                                                               : QStringLiteral("BILL PAYMENT");
    // The lines from the top of the customer's copy, in order. An empty fax number still prints
    // its label, whereas blank address lines disappear.
    const QStringList expected{QStringLiteral(" "),
                               sfg_CentreText(title, 28),
                               QStringLiteral("       Customer Copy       "),
                               QStringLiteral("Hatfield Plaza Superstore Bran"),
                               QStringLiteral("Shop 4, Hatfield Plaza"),
                               QStringLiteral("1122 Burnett Street, Hatfield, Pretoria"),
                               QStringLiteral("Tel : 012 362 0000"),
                               QStringLiteral("Fax : "),
                               QStringLiteral("E-mail: hatfield@example.co.za"),
                               QStringLiteral("Reg No.: 2001/012345/07"),
                               QStringLiteral("VAT No.: 4123456789"),
                               QString(39, QLatin1Char('=')),
                               QStringLiteral("Date : 2026/05/14  09:30:15"),
                               QStringLiteral("Till : 01/Thandi Mokoena"),
                               QStringLiteral("Document Number : TIL0000731"),
                               QString(39, QLatin1Char('='))};
    ASSERT_GE(l.size(), expected.size());
    EXPECT_EQ(l.mid(0, expected.size()), expected) << l.join(QLatin1Char(10));
    // The amount is padded to ten characters, so the seven of "1234.50" are followed by three
    // spaces.
    EXPECT_TRUE(l.contains(QStringLiteral("Amount Received: 1234.50   "))) << l.join('\n');
}

// The instance name is the kind's name, which keeps to letters as googletest's naming rules need.
INSTANTIATE_TEST_SUITE_P(Five, EachSlip, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST_F(BillSlips, ProductNamesAreCutToThirtyNineExceptOnSapoAndBluBill)
{
    const QString whole = bills.BillProductName;
    for (const Kind k : {Kind::SyntellFine, Kind::SyntellAccount, Kind::PayAt}) {
        const QStringList l = sfgt_ReadEscPos(slipJob(k)).lines();
        // contains() on a string list compares whole lines, so this needs a line of exactly the
        // first 39 of the 41 characters.
        EXPECT_TRUE(l.contains(whole.left(39))) << kindName(k);
        EXPECT_FALSE(l.contains(whole)) << kindName(k);
    }
    const QStringList sapo = sfgt_ReadEscPos(slipJob(Kind::SAPO)).lines();
    // Comes from UField1 of the header; its 44 characters are past the 39 limit and must still
    // print whole.
    EXPECT_TRUE(sapo.contains(QStringLiteral("SAPO Postbank Account Payments Gauteng North")));
    const QStringList blu = sfgt_ReadEscPos(slipJob(Kind::BluBill)).lines();
    EXPECT_TRUE(blu.contains(QStringLiteral("Account Issuer.....: ") + whole));
}

TEST_F(BillSlips, TheAmountIsLeftAlignedInTenCharacters)
{
    EXPECT_EQ(sbp_AmountText(1234.5), QStringLiteral("1234.50   "));
    EXPECT_EQ(sbp_AmountText(150), QStringLiteral("150.00    "));
    // Eleven characters: the width is a minimum, so a long amount runs over it and loses no
    // digits.
    EXPECT_EQ(sbp_AmountText(12345678.9), QStringLiteral("12345678.90"));
    bills.amount = 150;
    const QStringList l = sfgt_ReadEscPos(slipJob(Kind::PayAt)).lines();
    // Twice, once on each copy.
    EXPECT_EQ(l.count(QStringLiteral("Amount Received: 150.00    ")), 2);
}

TEST_F(BillSlips, OutsideTextIsMadePrintable)
{
    // 0x1B 0x70 is how an ESC/POS drawer pulse command begins. Text from outside must not carry
    // the escape byte to the printer, so the only kick left in the job is the slip's own.
    bills.SubscriberName = QStringLiteral("Sipho\x1b\x70Nkosi");
    const QByteArray job = slipJob(Kind::BluBill);
    EXPECT_EQ(job.count(esc::kDrawerKick), 1);
    EXPECT_FALSE(job.contains("Sipho\x1b"));
}

// The card slip: BRANCH 41 exactly "Y" and a card or wallet total; its job after the bill
// slip's for Syntell and Pay@, before it for SAPO and BluBill.
struct CardCase {
    Kind kind;
    const char* branch41;
    bool card;
    int jobs;
    // Read only when two jobs are expected; in the other rows its value has no effect.
    bool cardFirst;
};
// Gives googletest a readable case in failures, for example "PayAty1" for Pay@ with a lowercase
// "y" and a card.
std::ostream& operator<<(std::ostream& os, const CardCase& c) { return os << kindName(c.kind) << c.branch41 << c.card; }
class CardSlips : public BillSlips, public ::testing::WithParamInterface<CardCase> {};

TEST_P(CardSlips, FollowBranch41AndTheSlipsOrder)
{
    const CardCase& k = GetParam();
    // Replaces the "Y" from the set-up, and must come before the print.
    param("BRANCH", 41, k.branch41);
    if (k.card)
        payByCard();
    EXPECT_TRUE(print(k.kind)) << Glob().LastErrorText;
    const QList<QByteArray> jobs = printer.settledJobs();
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(jobs.size(), k.jobs);
    if (k.jobs == 2) {
        // The bill slip's position; the card slip is at 1 - bill. For SAPO the card comes first,
        // so the bill is job 1 and the card job 0.
        const int bill = k.cardFirst ? 1 : 0;
        EXPECT_TRUE(jobs[bill].contains("Customer Copy"));
        EXPECT_FALSE(jobs[1 - bill].contains("Amount Received"));
        EXPECT_TRUE(jobs[1 - bill].contains("1234")) << "the card slip shows the card number's last digits";
    }
}

// The lowercase "y" rows expect one job, the same as "N", which pins the comparison as
// case-sensitive. The third row has the switch on but a cash payment, so the total alone can hold
// the card slip back.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardSlips,
    ::testing::Values(CardCase{Kind::SyntellFine, "Y", true, 2, false},
                      CardCase{Kind::SyntellFine, "N", true, 1, false},
                      CardCase{Kind::SyntellFine, "Y", false, 1, false},
                      CardCase{Kind::SyntellAccount, "Y", true, 2, false}, CardCase{Kind::PayAt, "Y", true, 2, false},
                      CardCase{Kind::PayAt, "y", true, 1, false}, CardCase{Kind::PayAt, "N", true, 1, false},
                      CardCase{Kind::SAPO, "Y", true, 2, true}, CardCase{Kind::BluBill, "Y", true, 2, true},
                      CardCase{Kind::BluBill, "y", true, 1, true}));

// Only the header total moves to the wallet; the payments list stays empty.
TEST_F(BillSlips, AWalletTotalAloneAlsoCallsTheCardSlip)
{
    set("Cash", 0.0);
    set("Wallets", 1234.5);
    EXPECT_TRUE(print(Kind::PayAt)) << Glob().LastErrorText;
    // No card payment row: the card routine prints nothing, and nothing fails.
    EXPECT_EQ(printer.settledJobs().size(), 1);
}

// The print call returns false, and the error text must begin with the fixed "not printed"
// message, whatever detail follows it.
TEST_F(BillSlips, APrinterThatFailsIsAWarning)
{
    printer.refuse();
    EXPECT_FALSE(print(Kind::SyntellFine));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QString::fromLatin1(kSlipNotPrinted))) << Glob().LastErrorText;
}

TEST_F(BillSlips, AMissingHeaderPrintsEmptyValues)
{
    // Every column lookup now misses. The labels must still print, with text values empty and the
    // amount as 0.00 padded to ten characters.
    header.clear();
    const QStringList l = sfgt_ReadEscPos(slipJob(Kind::SAPO)).lines();
    EXPECT_TRUE(l.contains(QStringLiteral("Document Number : "))) << l.join('\n');
    EXPECT_TRUE(l.contains(QStringLiteral("Account Number...: ")));
    EXPECT_TRUE(l.contains(QStringLiteral("Amount Received: 0.00      ")));
}

} // namespace
