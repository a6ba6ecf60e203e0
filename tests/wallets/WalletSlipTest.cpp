/*
 * Checks the Celbux voucher slips and the loyalty top-up slip down to the byte, using a recording
 * printer in place of a real one. SetUp fixes the branch, the control codes and the clock, so a
 * slip depends on nothing but the values a test passes in. The expected bytes are built from the
 * same parts throughout: head(), then line() and bold() for the body, then foot(). The remaining
 * tests cover the choice of title, replies with missing or unusable content, and printer failures,
 * which must come back as false with a text in error.
 */
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/RecordingPrinter.h"
#include "support/TillTestEnv.h"
#include "wallets/wallet/SysPrtCelBuxVoucher.h"

#include <QByteArray>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

const QByteArray kBoldOn("\x1b\x45\x01", 3);
// The length is given because the codes contain zero bytes: read as a plain C string, this one
// would end after two bytes instead of six.
const QByteArray kBoldOff("\x1d\x42\x00\x1b\x45\x00", 6);
const QByteArray kCrLf("\r\n");
// Amount is in cents, so 15000 is printed as 150.00. The Reference here ends in 123 while print()
// passes one ending in 999, which lets a slip show which of the two it used.
const QByteArray kReply = R"({"TID":"TX-881","Reference":"20260514093000123","Created":"2026/05/14 09:30",)"
                          R"("State":"Success","Amount":15000,"Status":200})";

// Branch 001 as the session loads it, the slip printer recorded.
class WalletSlip : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionPrinter = QStringLiteral("SLIP1");
        g.PrtBoldOn = kBoldOn;
        g.PrtReverseBoldOff = kBoldOff;
        g.BranchDetails.ShortName = QStringLiteral("RONDEBOSCH");
        g.BranchDetails.BRBusAddress1 = QStringLiteral("12 Main Road");
        // A blank and an empty address line are both set on purpose: neither may leave a line on
        // the slip, as head() goes from the street to Rondebosch and then to the telephone number.
        g.BranchDetails.BRBusAddress2 = QStringLiteral(" ");
        g.BranchDetails.BRBusAddress3 = QStringLiteral("Rondebosch");
        g.BranchDetails.BRBusAddress4 = QString();
        g.BranchDetails.BRTel = QStringLiteral("021 555 0100");
        // The top-up slip prints the current time to the second, so without a fixed clock its
        // bytes would differ from run to run.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30, 15)));
    }
    void TearDown() override
    {
        // A null time ends the fixing, so later tests do not inherit this date.
        Clock::setFixed(QDateTime());
        TillTest::TearDown();
    }

    // Fills in the values that stay the same between tests. The result is false on failure, and
    // the text is then in the member error.
    bool print(const QByteArray& reply, const char* kind, const char* reprint = "N",
               const QString& voucher = QStringLiteral("CBX-12345"))
    {
        return spcb_PrintVoucher(QString::fromUtf8(reply), voucher, QStringLiteral("20260514093000999"),
                                 QLatin1String(reprint), QLatin1String(kind), QStringLiteral("2026/05/14 09:30"),
                                 QStringLiteral("Jane Cashier"), QStringLiteral("ST-9"), QStringLiteral("MEID-4"),
                                 QStringLiteral("ZAR"), error);
    }
    // Gives the latest job, or no bytes if nothing was printed, so a comparison fails cleanly
    // instead of reading from an empty list.
    QByteArray slip() const { return printer.jobs.isEmpty() ? QByteArray() : printer.jobs.last().bytes; }
    // The text of the lines between the frame's controls, CR LF apart.
    static QByteArray line(const QByteArray& text) { return text + kCrLf; }
    static QByteArray bold(const QByteArray& text) { return kBoldOn + text + kBoldOff + kCrLf; }
    // Centred text has the same number of blanks on both sides, rounded down. In a bold line of
    // 27, RONDEBOSCH gets (27 - 10) / 2 = 8 on each side, which makes 26 characters and not 27.
    // Plain lines use a width of 39 in the same way: 12 Main Road gets 13 on each side.
    static QByteArray head(const QList<QByteArray>& titles)
    {
        QByteArray b = line("") + bold("        RONDEBOSCH        ") + QByteArray("\x1b\x40") +
                       line("             12 Main Road             ") + line("              Rondebosch              ") +
                       line("           Tel: 021 555 0100           ") + line("") + QByteArray("\x1b\x40\x1b\x21\x31");
        // A voucher has two titles, the kind and the reply's state, while the top-up slip has one.
        for (const QByteArray& t : titles)
            b += bold(t);
        return b + QByteArray("\x1b\x40\x1b\x30") + line("");
    }
    static QByteArray foot()
    {
        return line("") + line("") + line("               Thank you               ") +
               line("  Powered by Brevant Retail Software  ") + line("") + line("") + line("") + line("") +
               QByteArray("\x1b\x50\x01\x1b\x6d");
    }

    RecordingPrinter printer;
    QString error;
};

TEST_F(WalletSlip, AWithdrawalSlipIsPrintedByteForByte)
{
    ASSERT_TRUE(print(kReply, "W")) << error.toStdString();
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0].device, QStringLiteral("SLIP1"));
    EXPECT_TRUE(printer.jobs[0].closed);
    // The state is printed in capitals, and the reference is the one ending in 999 that was passed
    // in, not the reply's. Voucher and amount lines are filled to 39 characters: the 15 of the
    // label, 15 blanks and the 9 of CBX-12345.
    const QByteArray expected =
        head({"     CELBUX WITHDRAWAL     ", "          SUCCESS          "}) + line("Request Date: 2026/05/14 09:30") +
        line("Teller Name: Jane Cashier") + line(QByteArray(39, '=')) + line("Transaction Id: TX-881") +
        line("Merchant Id: MEID-4") + line("Store Id: ST-9") + line("Created Date: 2026/05/14 09:30") + line("") +
        bold("Reference:") + bold("20260514093000999") + line("") + bold("Voucher Number:               CBX-12345") +
        bold("Amount                   ZAR     150.00") + foot();
    EXPECT_EQ(slip(), expected);
}

TEST_F(WalletSlip, ADepositSlipIsPrintedByteForByte)
{
    // Created is a minute later than the request date passed by print(), so the two date lines
    // can't be swapped unnoticed.
    const QByteArray reply = R"({"TID":"TX-902","Reference":"20260514093000124","Created":"2026/05/14 09:31",)"
                             R"("State":"Completed","Amount":10000,"Status":200})";
    ASSERT_TRUE(print(reply, "D", "N", QStringLiteral("CBX-jane"))) << error.toStdString();
    const QByteArray expected =
        head({"      CELBUX DEPOSIT      ", "         COMPLETED         "}) + line("Request Date: 2026/05/14 09:30") +
        line("Teller Name: Jane Cashier") + line(QByteArray(39, '=')) + line("Transaction Id: TX-902") +
        line("Merchant Id: MEID-4") + line("Store Id: ST-9") + line("Created Date: 2026/05/14 09:31") + line("") +
        bold("Reference:") + bold("20260514093000999") + line("") + bold("Voucher Number:                CBX-jane") +
        bold("Amount                   ZAR     100.00") + foot();
    EXPECT_EQ(slip(), expected);
}

TEST_F(WalletSlip, ATopUpSlipIsPrintedByteForByte)
{
    TTopUpSlip s;
    s.DocNo = QStringLiteral("01WLD000042");
    s.PartnerNo = QStringLiteral("P-77");
    s.TillNo = QStringLiteral("01");
    s.OperatorName = QStringLiteral("Jane Cashier");
    s.SalesRep = QStringLiteral("R1");
    s.SalesRepName = QStringLiteral("Rep One");
    s.CardNo = QStringLiteral("****123");
    s.CardholderName = QStringLiteral("Sam Member");
    // Whole currency units here, printed as 50.00, unlike the cents in a Celbux reply.
    s.Amount = 50;
    ASSERT_TRUE(spcb_PrintTopUpSlip(s, error)) << error.toStdString();
    const QByteArray expected = head({"    INFINITY LOAD FUNDS    "}) + line("Date Created: 2026/05/14 - 09:30:15") +
                                line("Transaction Id: 01WLD000042") + line("Partner No: P-77") +
                                line("TillNo: 01 - Jane Cashier") + line("Salesrep: R1 - Rep One") +
                                line(QByteArray(39, '=')) + line("Card No: ****123") +
                                line("Cardholder Name: Sam Member") + line("") + bold("Amount: R     50.00") + foot();
    EXPECT_EQ(slip(), expected);
}

struct TitleCase {
    const char* kind;
    const char* reprint;
    const char* title; // centred in 27
};

class WalletSlipTitle : public WalletSlip, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(WalletSlipTitle, TheKindAndReprintLettersCountInAnyCase)
{
    ASSERT_TRUE(print(kReply, GetParam().kind, GetParam().reprint)) << error.toStdString();
    // The control codes stand directly against the title, so a wrong number of blanks on either
    // side fails too.
    EXPECT_TRUE(slip().contains(kBoldOn + QByteArray(GetParam().title) + kBoldOff + kCrLf)) << slip().toStdString();
}

// A kind other than W or D, the empty one included, falls back to the general voucher title.
// REPRINT is part of the text that is centred: the withdrawal title then fills all 27 places and
// the deposit title, at 24, keeps one blank on each side.
INSTANTIATE_TEST_SUITE_P(Kinds, WalletSlipTitle,
                         ::testing::Values(TitleCase{"w", "N", "     CELBUX WITHDRAWAL     "},
                                           TitleCase{"D", "n", "      CELBUX DEPOSIT      "},
                                           TitleCase{"d", "y", " CELBUX DEPOSIT - REPRINT "},
                                           TitleCase{"W", "Y", "CELBUX WITHDRAWAL - REPRINT"},
                                           TitleCase{"X", "N", "      CELBUX VOUCHER      "},
                                           TitleCase{"", "N", "      CELBUX VOUCHER      "}));

TEST_F(WalletSlip, MissingOrUnreadableMembersKeepTheirStartValues)
{
    // Amount is text instead of a number, State is null and Created is absent. None of these stops
    // the slip, and the members that can be read are still printed.
    ASSERT_TRUE(print(R"({"TID":"T1","Amount":"lots","State":null})", "D")) << error.toStdString();
    // The amount is aligned to the right, so 0.00 takes up the same 11 places after the currency
    // as 150.00 does.
    EXPECT_TRUE(slip().contains(bold("Amount                   ZAR       0.00")));
    // The state's title line is printed empty, centred.
    EXPECT_TRUE(slip().contains(bold(QByteArray(26, ' '))));
    EXPECT_TRUE(slip().contains(line("Created Date: ")));
    EXPECT_TRUE(slip().contains(line("Transaction Id: T1")));
}

TEST_F(WalletSlip, AVoucherNumberTooLongForTheColumnGetsNoBlanks)
{
    // The label's 15 characters and these 30 make 45, more than the 39 of the line. The number
    // must then follow the label directly and be printed whole.
    const QString voucher(30, QLatin1Char('9'));
    ASSERT_TRUE(print(kReply, "W", "N", voucher)) << error.toStdString();
    EXPECT_TRUE(slip().contains(bold("Voucher Number:" + voucher.toLatin1())));
}

TEST_F(WalletSlip, AReplyThatIsNotAnObjectPrintsNothing)
{
    // An array, plain text and an empty reply are all refused with the same message, even though
    // the array is valid JSON.
    for (const QByteArray& reply : {QByteArray(R"([{"TID":"T1"}])"), QByteArray("not json"), QByteArray()}) {
        EXPECT_FALSE(print(reply, "W"));
        EXPECT_EQ(error, QStringLiteral("Error printing Celbux voucher: Invalid JSON response string provided."));
    }
    // The reply is checked before the printer is opened, so a bad one does not even start a job.
    EXPECT_EQ(printer.opened, 0);
}

TEST_F(WalletSlip, APrinterFailureIsTheSlipsFailure)
{
    printer.refuseOpen = QStringLiteral("queue SLIP1 is stopped");
    EXPECT_FALSE(print(kReply, "W"));
    EXPECT_EQ(error, QStringLiteral("Error printing Celbux voucher: queue SLIP1 is stopped"));

    printer.refuseOpen.clear();
    // Now the printer opens but fails after 40 bytes, in the middle of the slip.
    printer.failAfterBytes = 40;
    EXPECT_FALSE(print(kReply, "D"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error printing Celbux voucher: "))) << error.toStdString();
    ASSERT_FALSE(printer.jobs.isEmpty());
    // A job that breaks off must still be closed, or the printer would stay held by a failed slip.
    EXPECT_TRUE(printer.jobs.last().closed);

    // The 40-byte limit is still set, so an otherwise empty top-up slip has to fail as well and
    // say why.
    TTopUpSlip s;
    EXPECT_FALSE(spcb_PrintTopUpSlip(s, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
