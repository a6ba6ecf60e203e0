/*
 * Checks the printed electricity receipt: which layout a sale gets, how token numbers are grouped,
 * the exact bytes of six layouts, and the rules for debts, free tokens and totals. The fixture
 * fills one sale record and the voucher reply beside it, and a test changes a few fields before it
 * prints. print() runs sael_WriteReceipt into the capture printer, and lines() turns those bytes
 * into text lines to search. The fixed clock, the VAT rates and the session printer are global
 * state, so SetUp puts them in place before a test prints.
 */
#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/PrintTestSupport.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/ElectricityReplies.h"
#include "vas/prepaid/flow/ElectricityReceipts.h"
#include "vas/prepaid/switch/VasClients.h"

#include "support/QStringPrint.h"

// Lets a QString be streamed into an assertion's failure text. It stands outside the unnamed
// namespace because QString is a global type: GoogleTest's templates find an operator beside its
// argument's type, but not one hidden in this test's own namespace.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

// One sale's response record and voucher reply (two free tokens, a debt of 20, a fixed cost
// of 5, 100 tendered) on the capture printer; VAT "S" 15 % and "Z" 0 %.
class ElectricityReceipt : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // The golden files are compared byte for byte, so a date or time taken from the clock has
        // to be the same in each run.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30, 15)));
        SysGlobals& g = Glob();
        g.VatRateList = {{QStringLiteral("S"), QStringLiteral("Standard"), 15, QString(), QString()},
                         {QStringLiteral("Z"), QStringLiteral("Zero"), 0, QString(), QString()}};
        g.CompanyDetails.COName = QStringLiteral("Demo Trading (Pty) Ltd");
        sp_SetDefaultPrintTimeouts(testTimeouts());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so nothing is
        // printed to a destination that does not listen.
        ASSERT_TRUE(printer.isListening());
        g.SessionPrinter = printer.destination();
        // The record is filled by hand with values that the reply below holds too, such as token
        // 12345678901234567890 and tax invoice TI-5001. Nothing ties the two together, so a value
        // changed in ElectricityReplies has to be changed here as well.
        TSaelResponse& r = c.Response;
        r.MeterNum = QStringLiteral("04040404040");
        r.Amount = 100;
        r.SGC = QStringLiteral("600100");
        r.TT = QStringLiteral("02");
        r.TI = QStringLiteral("01");
        r.KRN = QStringLiteral("1");
        r.ALG = QStringLiteral("07");
        r.CustomerName = QStringLiteral("T Mokoena");
        r.CustomerAddress = QStringLiteral("12 Tau Street");
        r.StandNumber = QStringLiteral("1207");
        r.Area = QStringLiteral("Soshanguve");
        r.Min = 30;
        r.Utility = QStringLiteral("City of Tshwane");
        r.TerminalId = QStringLiteral("01");
        r.TaxInvoiceNumber = QStringLiteral("TI-5001");
        r.ReceiptNumber = QStringLiteral("RCPT-77");
        r.AccountNumber = QStringLiteral("ACC-12");
        r.ReceiptHeading = QStringLiteral("TSHWANE PREPAID");
        r.DateTime = QStringLiteral("2026-05-14 09:30:15");
        r.CustMsg = QStringLiteral("Call 0860 123");
        r.VatNo = QStringLiteral("4000111222");
        r.Operator = QStringLiteral("Blue Label");
        r.Processor = QStringLiteral("Aeon");
        r.Note = QStringLiteral("Keep this slip");
        r.TenderAmount = 100;
        r.TokenNumber = QStringLiteral("12345678901234567890");
        r.TokenUnitType = QStringLiteral("kWh");
        r.TokenDesc = QStringLiteral("Normal Sale");
        r.TokenTariff = QStringLiteral("Domestic");
        r.TokenSortOrder = QStringLiteral("1");
        r.TokenTariffBlockDesc = QStringLiteral("Block 1");
        r.TokenAmount = 75.5;
        r.TokenTax = 9.85;
        r.TokenUnits = 52.3;
        r.TokenFreeUnits = 2.5;
        r.BSSTNumber = QStringLiteral("11112222333344445555");
        r.BSSTUnitType = QStringLiteral("kWh");
        r.BSSTDesc = QStringLiteral("Free Basic Electricity");
        r.BSSTUnits = 50;
        r.DebtReason = QStringLiteral("Arrears");
        r.DebtTariffName = QStringLiteral("DEBT1");
        r.DebtTariffDesc = QStringLiteral("Old debt");
        r.DebtAmount = 20;
        r.FixedTariffName = QStringLiteral("FIX1");
        r.FixedTariffDesc = QStringLiteral("Service fee");
        r.FixedReason = QStringLiteral("Monthly");
        r.FixedAmount = 5;
        // The record has room for one free token, so the second one, 66667777888899990000, reaches
        // the receipt through this reply alone.
        c.VoucherReply = svas_FormatXml(QString::fromLatin1(ElectricityReplies().voucher()));
    }
    void TearDown() override
    {
        // The fixed time is static and outlives the fixture, so it is replaced here before the
        // base class tears down; otherwise the next test would start with this one's date.
        Clock::setFixed(QDateTime());
        TillTest::TearDown();
    }
    QByteArray print(TSaelLayout layout, bool reprint = false)
    {
        // The writer is called directly with the layout given, so the choice of layout by utility
        // plays no part in tests that go through here.
        const QByteArray bytes = captureSlip(printer, [&](TRawPrint& p) { sael_WriteReceipt(p, layout, c, reprint); });
        return bytes;
    }
    QStringList lines(TSaelLayout layout) { return sfgt_ReadEscPos(print(layout)).lines(); }
    // Compares a whole line, trailing blanks included. An amount padded to ten places must be
    // written that way in the test, as in "100.00" followed by four blanks.
    static bool has(const QStringList& lines, const QString& text) { return lines.contains(text); }
    // Matches the start of a line, for labels whose value does not matter or lines that may carry
    // padding after the text.
    static bool hasStart(const QStringList& lines, const QString& start)
    {
        for (const QString& l : lines)
            if (l.startsWith(start))
                return true;
        return false;
    }

    CapturePrinter printer;
    TSysAeonElectricity c;
};

// ---- the layout choice ----

struct LayoutCase {
    const char* bsstDesc;
    const char* utility;
    TSaelLayout layout;
};
std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.bsstDesc << "/" << c.utility; }

class LayoutChoice : public ::testing::TestWithParam<LayoutCase> {};

// Both texts go in as they stand in the case, with their blanks and letter case, because the
// choice itself has to deal with them.
TEST_P(LayoutChoice, FirstMatchWinsLetterCaseIncluded)
{
    EXPECT_EQ(sael_ReceiptLayout(QString::fromLatin1(GetParam().bsstDesc), QString::fromLatin1(GetParam().utility)),
              GetParam().layout);
}

// The free token's description is looked at before the utility: the FBE text with "Tshwane" still
// gives FBE. Blanks around a text are ignored, but letter case counts, so "TSHWANE" and
// "eThekwini" fall to Default. Two spellings lead to the Ekurhuleni layout, and an unknown or
// empty utility gets Default.
INSTANTIATE_TEST_SUITE_P(Utilities, LayoutChoice,
                         ::testing::Values(LayoutCase{"Electricity Credit FBE", "Tshwane", TSaelLayout::FBE},
                                           LayoutCase{" Electricity Credit FBE ", "Cape Town", TSaelLayout::FBE},
                                           LayoutCase{"electricity credit fbe", "Eskom", TSaelLayout::Default},
                                           LayoutCase{"", "Tshwane", TSaelLayout::Tshwane},
                                           LayoutCase{"", " Tshwane ", TSaelLayout::Tshwane},
                                           LayoutCase{"", "TSHWANE", TSaelLayout::Default},
                                           LayoutCase{"", "Ekurhuleni", TSaelLayout::Ekurhuleni},
                                           LayoutCase{"", "Ekhuruleni", TSaelLayout::Ekurhuleni},
                                           LayoutCase{"", "Ethekwini", TSaelLayout::Ethekwini},
                                           LayoutCase{"", "eThekwini", TSaelLayout::Default},
                                           LayoutCase{"", "Cape Town", TSaelLayout::CapeTown},
                                           LayoutCase{"Free Basic", "Eskom", TSaelLayout::Default},
                                           LayoutCase{"", "", TSaelLayout::Default}));

struct GroupCase {
    const char* number;
    const char* shown;
};
std::ostream& operator<<(std::ostream& os, const GroupCase& c) { return os << c.number; }

class TokenGrouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(TokenGrouping, FoursUnlessMeterUpdated)
{
    EXPECT_EQ(sael_GroupToken(QString::fromLatin1(GetParam().number)), QString::fromLatin1(GetParam().shown));
}

// A blank follows each full group of four, also at the end, so twenty digits end in a blank while
// "123456" becomes "1234 56". The exact text METER UPDATED comes back untouched, outer blanks
// included. In small letters it is grouped like a number, and its own blank counts as a character:
// "mete", "r up", "date", "d".
INSTANTIATE_TEST_SUITE_P(Numbers, TokenGrouping,
                         ::testing::Values(GroupCase{"12345678901234567890", "1234 5678 9012 3456 7890 "},
                                           GroupCase{"123456", "1234 56"}, GroupCase{"", ""},
                                           GroupCase{"METER UPDATED", "METER UPDATED"},
                                           GroupCase{" METER UPDATED ", " METER UPDATED "},
                                           GroupCase{"meter updated", "mete r up date d"}));

// ---- the six layouts, byte for byte ----

struct GoldenCase {
    TSaelLayout layout;
    const char* file;
};
std::ostream& operator<<(std::ostream& os, const GoldenCase& c) { return os << c.file; }

// The fixture already derives from GoogleTest's Test class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in Test a second time.
class ReceiptGolden : public ElectricityReceipt, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(ReceiptGolden, TheWholeReceipt) { expectGolden(QString::fromLatin1(GetParam().file), print(GetParam().layout)); }

INSTANTIATE_TEST_SUITE_P(Layouts, ReceiptGolden,
                         ::testing::Values(GoldenCase{TSaelLayout::Default, "electricity-default.bin"},
                                           GoldenCase{TSaelLayout::Tshwane, "electricity-tshwane.bin"},
                                           GoldenCase{TSaelLayout::Ekurhuleni, "electricity-ekurhuleni.bin"},
                                           GoldenCase{TSaelLayout::Ethekwini, "electricity-ethekwini.bin"},
                                           GoldenCase{TSaelLayout::CapeTown, "electricity-capetown.bin"},
                                           GoldenCase{TSaelLayout::FBE, "electricity-fbe.bin"}),
                         [](const auto& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // 12 characters of "electricity-" and the 4 of ".bin" are cut off.
                             // For "electricity-default.bin", 23 characters long, 23 - 16 = 7 are
                             // kept: "default". A golden file named on another pattern would need
                             // another cut.
                             std::string n = info.param.file;
                             return n.substr(12, n.size() - 16);
                         });

TEST_F(ElectricityReceipt, ARePrintSaysSoUnderTheHeading)
{
    const QStringList l = sfgt_ReadEscPos(print(TSaelLayout::Default, true)).lines();
    // The title is centred on 27 characters and matched by the start of the line, so whatever
    // follows that padded text does not matter.
    EXPECT_TRUE(hasStart(l, sfg_CentreText(QStringLiteral("RE-PRINT"), 27))) << l.join(QLatin1Char('\n'));
    EXPECT_FALSE(
        sfgt_ReadEscPos(print(TSaelLayout::Default)).lines().contains(sfg_CentreText(QStringLiteral("RE-PRINT"), 27)));
}

// ---- the rules ----

struct DebtCase {
    // Inputs are the minimum due and the debt; the three flags say whether the paid token, the
    // remaining debt and the settled line are expected.
    double min, debt;
    bool paidToken, remaining, settled;
};
std::ostream& operator<<(std::ostream& os, const DebtCase& c) { return os << c.min << "/" << c.debt; }

class TshwaneDebt : public ElectricityReceipt, public ::testing::WithParamInterface<DebtCase> {};

TEST_P(TshwaneDebt, PaidTokenRemainingDebtAndSettled)
{
    const DebtCase& d = GetParam();
    // Only these two fields change. The amount sold stays at the fixture's 100, and the
    // expectations below depend on that.
    c.Response.Min = d.min;
    c.Response.DebtAmount = d.debt;
    const QStringList l = lines(TSaelLayout::Tshwane);
    const QString all = l.join(QLatin1Char('\n'));
    EXPECT_EQ(hasStart(l, QStringLiteral("SGC: ")), d.paidToken) << all;
    EXPECT_EQ(hasStart(l, QStringLiteral("Free Units :  ")), d.paidToken);
    EXPECT_EQ(all.contains(QStringLiteral("1234 5678 9012 3456 7890")), d.paidToken);
    EXPECT_EQ(hasStart(l, QStringLiteral("Remaimning Debt Amt : ")), d.remaining);
    // The remaining debt is the minimum less the debt, left-aligned in ten places: 30 and 20 give
    // "10.00" and five blanks. The label is matched letter for letter, so it has to change
    // together with the layout's text.
    if (d.remaining) {
        EXPECT_TRUE(has(l, QStringLiteral("Remaimning Debt Amt : ") + QString::asprintf("%-10.2f", d.min - d.debt)))
            << all;
    }
    EXPECT_EQ(has(l, QStringLiteral("Debt Status : SETTLED")), d.settled);
    if (d.debt > 0) {
        EXPECT_TRUE(has(l, QStringLiteral("Debt Amt : ") + QString::asprintf("%-10.2f", d.debt))) << all;
    }
}

// With 30/40 the difference would be -10, so no remaining line is printed, though the debt still
// counts as settled. With 30/30 the line is printed with 0.00. A minimum of 100 equals the whole
// amount sold, and then the paid token is left out. With 0/0 neither debt line appears.
INSTANTIATE_TEST_SUITE_P(Cases, TshwaneDebt,
                         ::testing::Values(DebtCase{30, 20, true, true, true}, DebtCase{30, 40, true, false, true},
                                           DebtCase{100, 20, false, true, true}, DebtCase{0, 0, true, false, false},
                                           DebtCase{30, 30, true, true, true}));

TEST_F(ElectricityReceipt, TheDefaultLayoutWithoutDebtOrFixedCostPrintsTheFixedTariffLinesOnly)
{
    c.Response.Min = 0;
    c.Response.DebtAmount = 0;
    c.Response.FixedAmount = 0;
    const QStringList l = lines(TSaelLayout::Default);
    EXPECT_FALSE(hasStart(l, QStringLiteral("Debt"))) << l.join(QLatin1Char('\n'));
    EXPECT_FALSE(hasStart(l, QStringLiteral("Remaimning")));
    EXPECT_FALSE(has(l, QStringLiteral("Additional Charges")));
    // The two tariff lines are checked by their place under the heading. indexOf() gives -1 when
    // the heading is absent, hence the fatal check, and value() gives an empty text when the
    // receipt ends too soon.
    const qsizetype at = l.indexOf(QStringLiteral("Fixed Charges: "));
    ASSERT_GE(at, 0);
    EXPECT_EQ(l.value(at + 1), QStringLiteral("FIX1"));
    EXPECT_EQ(l.value(at + 2), QStringLiteral("Service fee"));
    EXPECT_TRUE(has(l, QStringLiteral("Total Value      : 100.00    ")));
}

// A sale without free basic electricity prints no empty block for it, and the token's VAT
// stands beside its amount: with no debt or fixed cost they make the total.
TEST_F(ElectricityReceipt, TheDefaultLayoutWithoutAFreeTokenAddsUpToItsTotal)
{
    // The voucher reply keeps its two free tokens, so this shows that the blank number in the
    // record is enough to leave the block out.
    TSaelResponse& r = c.Response;
    r.BSSTNumber.clear();
    r.BSSTDesc.clear();
    r.BSSTUnitType.clear();
    r.BSSTUnits = 0;
    r.Min = 0;
    r.DebtAmount = 0;
    r.FixedAmount = 0;
    // 86.96 + 13.04 = 100.00, the total expected below.
    r.TokenAmount = 86.96;
    r.TokenTax = 13.04;
    const QStringList l = lines(TSaelLayout::Default);
    EXPECT_EQ(l.count(QStringLiteral("Description: ")), 0) << l.join(QLatin1Char('\n'));
    EXPECT_FALSE(has(l, QStringLiteral("Energy * : 0"))) << l.join(QLatin1Char('\n'));
    EXPECT_TRUE(has(l, QStringLiteral("Token Amt: 86.96"))) << l.join(QLatin1Char('\n'));
    EXPECT_TRUE(has(l, QStringLiteral("Token VAT: 13.04"))) << l.join(QLatin1Char('\n'));
    EXPECT_TRUE(has(l, QStringLiteral("Total Value      : 100.00    "))) << l.join(QLatin1Char('\n'));
    EXPECT_FALSE(hasStart(l, QStringLiteral("Debt"))) << l.join(QLatin1Char('\n'));
}

TEST_F(ElectricityReceipt, EthekwinisTotalWithADebtIsTheTokenAmountAndTax)
{
    // The debt of 20 is still set here, so the total is 75.50 + 9.85 = 85.35. Once the debt is 0,
    // the same layout shows the 100 of the sale instead.
    QStringList l = lines(TSaelLayout::Ethekwini);
    EXPECT_TRUE(has(l, QStringLiteral("Total: 85.35     "))) << l.join(QLatin1Char('\n'));
    c.Response.DebtAmount = 0;
    l = lines(TSaelLayout::Ethekwini);
    EXPECT_TRUE(has(l, QStringLiteral("Total: 100.00    "))) << l.join(QLatin1Char('\n'));
}

TEST_F(ElectricityReceipt, BothFreeTokensPrintInTheirBoxes)
{
    const QString all = lines(TSaelLayout::Default).join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("1111 2222 3333 4444 5555"))) << all;
    // This number is not in the record, so finding it proves that the further free tokens are read
    // from the voucher reply.
    EXPECT_TRUE(all.contains(QStringLiteral("6666 7777 8888 9999 0000")));
    EXPECT_TRUE(all.contains(QStringLiteral("Token No:  3")));
}

TEST_F(ElectricityReceipt, MeterUpdatedPrintsUnchangedInEveryBox)
{
    c.Response.TokenNumber = QStringLiteral("METER UPDATED");
    c.Response.BSSTNumber = QStringLiteral("METER UPDATED");
    const QStringList l = lines(TSaelLayout::Default);
    // Two fields are set and the reply holds no such text, yet three lines are expected: one of
    // the two is printed more than once. The blank inside the text must not lead to grouping in
    // fours.
    EXPECT_EQ(l.count(sfg_CentreText(QStringLiteral("METER UPDATED"), 26)), 3) << l.join(QLatin1Char('\n'));
}

TEST_F(ElectricityReceipt, NoFreeTokenBlockWithoutAFreeTokenNumber)
{
    // A number made of blanks counts as no number. Both free tokens are still in the reply and
    // must stay off the paper.
    c.Response.BSSTNumber = QStringLiteral("  ");
    const QString all = lines(TSaelLayout::Default).join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("1111 2222"))) << all;
    EXPECT_FALSE(all.contains(QStringLiteral("Units :  ")));
}

TEST_F(ElectricityReceipt, ControlBytesInReplyTextsPrintOnlyAsText)
{
    // ESC p works the cash drawer and GS V cuts the paper on an ESC/POS printer. Reply text must
    // not be able to do either.
    c.Response.CustMsg = QStringLiteral("Call\x1b\x70\x30 us");
    // The literal is split because a hex escape takes in as many hex digits as follow it; unsplit,
    // \x00 would swallow 5678.
    c.Response.TokenNumber = QStringLiteral("1234\x1d\x56\x00"
                                            "5678");
    c.Response.Note = QStringLiteral("Note\x1b@");
    const QByteArray bytes = print(TSaelLayout::Tshwane);
    // The search covers the whole slip, so the test also fails if the Tshwane layout itself starts
    // to send one of these commands.
    EXPECT_FALSE(bytes.contains("\x1b\x70\x30"));
    EXPECT_FALSE(bytes.contains(QByteArray("\x1d\x56", 2)));
    // Just the control byte is dropped: ESC goes, while its "p0" stays as ordinary text.
    EXPECT_TRUE(bytes.contains("Callp0 us")) << bytes.toStdString();
}

TEST_F(ElectricityReceipt, TheReceiptGoesToTheSlipPrinter)
{
    // The record's own utility is still "City of Tshwane", so the Cape Town heading shows that
    // ReceiptUtility decides the layout here.
    c.ReceiptUtility = QStringLiteral("Cape Town");
    ASSERT_TRUE(sael_PrintReceipt(c, QStringLiteral("N"))) << Glob().LastErrorText;
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(sfgt_ReadEscPos(jobs[0]).lines().contains(sfg_CentreText(QStringLiteral("CITY OF CAPE TOWN"), 39)));
    // From here the printer takes no job, and the call has to report that by its result and leave
    // a text in LastErrorText.
    printer.refuse();
    EXPECT_FALSE(sael_PrintReceipt(c, QStringLiteral("N")));
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
}

} // namespace
