/*
 * Checks the voucher client from the request sent to the switch through to the bytes on the
 * printer. The message tests queue an answer on the fake switch under its event name, send one
 * request over its own connection, then compare the outcome, the status text, the parsed reply and
 * the printed jobs. A sold voucher prints within the request itself, so those tests read the
 * printer without calling the print function. The remaining tests take the text splitter and the
 * slip on their own, feeding them hand-made values. Answers must be queued before the request, and
 * the printer's jobs stay listed in print order, so a second slip is found at index 1.
 */
#include "print/PrintTestSupport.h"
#include "vas/prepaid/VoucherTestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace till;
using namespace till::test;

namespace {

// Holds the request state and the last status for the message tests; the refusal and list suites
// derive from it to reuse the client and the fake switch.
class VoucherMessages : public VoucherTest {
protected:
    // Outlives a single request, so a test that asks twice sees what the second reply leaves of
    // the first.
    TSavcVoucherState state;

    // Sets each value the expected request line names. It must run before request(), and it leaves
    // state.Reply alone.
    void prepareRequest()
    {
        client.SessionId = QStringLiteral("S-1001");
        client.Reference = QStringLiteral("-1042");
        state.StockId = QStringLiteral("VOD10");
        // Starts from a fresh record, so a field not set below goes out at its default: productId
        // is sent as ''.
        state.Recon = TVasRecon();
        state.Recon.terminalId = QStringLiteral("3");
        state.Recon.transDateTime = QStringLiteral("2026-03-14 10:15:00");
        state.Recon.businessDate = QStringLiteral("2026-03-14");
        state.Recon.accountNumber = QStringLiteral("CASH");
        state.Recon.amount = 10;
        state.Recon.authoriser = QStringLiteral("CASHIER1");
        state.Recon.productName = QStringLiteral("Vodacom R10");
    }
    // One GetVoucher on a link of its own; the status text as the request left it.
    TVoucherOutcome request()
    {
        // A failed connection is recorded but does not stop the helper, because a function that
        // returns a value cannot use ASSERT.
        EXPECT_TRUE(client.Connect()) << client.StatusText;
        const TVoucherOutcome outcome = savc_VoucherRequest(client, state);
        // Copied before Disconnect, so that nothing the hang-up does to StatusText can reach the
        // checks.
        status = client.StatusText;
        client.Disconnect();
        return outcome;
    }
    // The client's status text as it stood between the last request and its disconnect.
    QString status;
    // Joins the text of the files directly in the log folder, without descending into subfolders;
    // a file that cannot be opened is skipped, so a test should first check that an expected entry
    // is there.
    QString logs() const
    {
        QString all;
        QDirIterator it(Glob().LogsPath, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
};

// ---- GetVoucher ----

TEST_F(VoucherMessages, TheRequestLineByteForByte)
{
    prepareRequest();
    answerVoucher();
    EXPECT_EQ(request(), TVoucherOutcome::Sold) << client.StatusText;
    // Quoting is part of the comparison: values taken from the request state stand in single
    // quotes, while batchNumber, merchantId, transNumber, transReference, sysReference and
    // transType stand in double quotes and are set nowhere in this test. The amount 10 goes out as
    // '10', without decimals.
    EXPECT_EQ(
        fake.lastRequest(),
        QByteArray("<request> <SessionId>S-1001</SessionId> <EventType>GetVoucher</EventType> <event> "
                   "<Reference>-1042</Reference> <StockId>VOD10</StockId> <Recon batchNumber=\"\" terminalId='3' "
                   "merchantId=\"2\" transNumber=\"123\" transReference=\"456\" sysReference=\"789\" "
                   "transDateTime='2026-03-14 10:15:00' businessDate='2026-03-14' transType=\"01\" "
                   "accountNumber='CASH' productId='' amount='10' authoriser='CASHIER1' productName='Vodacom R10'/> "
                   "</event> </request>"));
    EXPECT_EQ(status, kSavcVoucherOk);
}

TEST_F(VoucherMessages, EveryReplyFieldIsReadWithItsConversion)
{
    prepareRequest();
    answerVoucher();
    ASSERT_EQ(request(), TVoucherOutcome::Sold) << client.StatusText;
    const TVoucherReply& r = state.Reply;
    EXPECT_EQ(r.EventType, QStringLiteral("GetVoucher"));
    EXPECT_EQ(r.ResultCode, 0);
    EXPECT_EQ(r.ExternalMerchant, QStringLiteral("EM-1"));
    EXPECT_EQ(r.TransRef, 7781);
    EXPECT_EQ(r.Reference, QStringLiteral("SW-REF-1"));
    EXPECT_EQ(r.ProductName, QStringLiteral("Vodacom R10"));
    EXPECT_EQ(r.Pin, QStringLiteral("1234567890123456789"));
    EXPECT_DOUBLE_EQ(r.Amount, 10.0);
    EXPECT_EQ(r.Serial, QStringLiteral("SER-0001"));
    EXPECT_EQ(r.Ref, 4455);
    EXPECT_EQ(r.Date, QStringLiteral("2026/03/14 10:15"));
    EXPECT_EQ(r.BarCode, QStringLiteral("BC-9"));
    EXPECT_FALSE(r.Reprint);
    EXPECT_EQ(r.HeaderLines[0], QStringLiteral("Dial *100*PIN#"));
    EXPECT_EQ(r.HeaderLines[1], QStringLiteral("To check balance *111#"));
    // The reply carries two header texts, so the third slot has to stay empty.
    EXPECT_TRUE(r.HeaderLines[2].isEmpty());
    EXPECT_EQ(r.BodyLines[0], QStringLiteral("Valid for 90 days"));
    EXPECT_EQ(r.FooterLines[0], QStringLiteral("Thank you for buying"));
    EXPECT_EQ(r.ReconTrxId, QStringLiteral("TX-1"));
    EXPECT_EQ(r.ReconBatchNumber, QStringLiteral("B-7"));
    EXPECT_EQ(r.ReconTransNumber, 123);
    EXPECT_EQ(r.ReconTransReference, 456);
    EXPECT_EQ(r.ReconBusinessDate, QStringLiteral("2026-03-14"));
    EXPECT_DOUBLE_EQ(r.ReconAmount, 10.0);
    EXPECT_EQ(r.ReconProductName, QStringLiteral("Vodacom R10"));
    // The client takes over the session of the reply: it sent S-1001 and must now hold S-2002.
    EXPECT_EQ(client.SessionId, QStringLiteral("S-2002"));
}

// Two sales share one state. A field missing from the second reply keeps the first reply's value
// in state.Reply, whereas state.Current, which belongs to the slip, must hold the second voucher
// alone. Without that split a customer could be handed the serial or dialling text of someone
// else's voucher.
TEST_F(VoucherMessages, AReplyWithoutAFieldKeepsItsOldValueButItsSlipNeverShowsIt)
{
    prepareRequest();
    answerVoucher();
    ASSERT_EQ(request(), TVoucherOutcome::Sold);
    VoucherReplyText second;
    second.recon = false;
    second.texts = false;
    second.transRef = "not a number";
    second.amount = "10";
    second.pin = "5555666677778888";
    answerVoucher(second);
    // The second reply has no serial either.
    fake.byEvent["GetVoucher"].last() = FakeVasAnswer::line(second.line().replace("<Serial>SER-0001</Serial>", ""));
    ASSERT_EQ(request(), TVoucherOutcome::Sold);
    const TVoucherReply& r = state.Reply;
    // A field that is present but unreadable is not the same as a missing one: "not a number"
    // overwrites the earlier 7781 with 0, while the missing serial below keeps its old value.
    EXPECT_EQ(r.TransRef, 0);
    EXPECT_DOUBLE_EQ(r.Amount, 10.0) << "the amount charged";
    EXPECT_EQ(r.Pin, QStringLiteral("5555666677778888"));
    EXPECT_EQ(r.Serial, QStringLiteral("SER-0001"));
    EXPECT_EQ(r.HeaderLines[0], QStringLiteral("Dial *100*PIN#"));
    EXPECT_EQ(r.ReconTrxId, QStringLiteral("TX-1"));
    EXPECT_EQ(r.ReconTransNumber, 123);
    // The slip of the second voucher carries no part of the first.
    EXPECT_TRUE(state.Current.Serial.isEmpty());
    EXPECT_TRUE(state.Current.HeaderLines[0].isEmpty());
    const QList<QStringList> jobs = printedJobs();
    // One slip for each sale; the second must be there before its text is searched, or at(1) would
    // run past the list.
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_FALSE(jobs.at(1).join(QLatin1Char('\n')).contains(QLatin1String("SER-0001")));
    EXPECT_FALSE(jobs.at(1).join(QLatin1Char('\n')).contains(QLatin1String("Dial")));
}

// A refusing reply and the exact status text it must produce; name also becomes the test's suffix,
// so it may hold only letters, digits and underscores.
struct RefusalCase {
    const char* name;
    QByteArray reply;
    const char* status;
};
// GoogleTest prints a failing parameter through this; without it the struct would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.name; }

class Refusals : public VoucherMessages, public ::testing::WithParamInterface<RefusalCase> {};

// The status is built from the error texts with their own codes in brackets, not from EventCode:
// event code 7 with errors 12 and 3 gives "Invalid pin [12]", a carriage return, then "Denied
// [3]". When the second text is empty its code is dropped too, so no "[0]" appears.
TEST_P(Refusals, TheSwitchsErrorAsTheStatusAndNoSlip)
{
    prepareRequest();
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(GetParam().reply);
    EXPECT_EQ(request(), TVoucherOutcome::Refused);
    EXPECT_EQ(status, QString::fromLatin1(GetParam().status));
    EXPECT_TRUE(printer.settledJobs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"WithTheSwitchsOwnError",
                    "<response><EventType>GetVoucher</EventType><event><EventCode>7</EventCode></event><data>"
                    "<ErrorText>Invalid pin</ErrorText><ErrorCode>12</ErrorCode><AeonErrorText>Denied</AeonErrorText>"
                    "<AeonErrorCode>3</AeonErrorCode></data></response>",
                    "Invalid pin [12]\rDenied [3]"},
        RefusalCase{"ACodeThatIsNoNumberCountsAsOne",
                    "<response><EventType>GetVoucher</EventType><event><EventCode>abc</EventCode></event><data>"
                    "<ErrorText>Declined</ErrorText><ErrorCode>5</ErrorCode></data></response>",
                    "Declined [5]"},
        RefusalCase{"AnEmptySwitchTextIsLeftOut",
                    "<response><EventType>GetVoucher</EventType><event><EventCode>2</EventCode></event><data>"
                    "<ErrorText>Out of stock</ErrorText><ErrorCode>9</ErrorCode><AeonErrorText></AeonErrorText>"
                    "<AeonErrorCode>0</AeonErrorCode></data></response>",
                    "Out of stock [9]"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unreadable ErrorCode is treated differently from an unreadable EventCode: "abc" as EventCode
// is still a refusal, but "x1" as ErrorCode gives NoAnswer, since the outcome of the sale is then
// unknown. The cashier must not be told to try again, which could buy a second voucher.
TEST_F(VoucherMessages, AnErrorCodeThatIsNoNumberIsAnAnswerNobodyCanRead)
{
    prepareRequest();
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(
        "<response><EventType>GetVoucher</EventType><event><EventCode>1</EventCode></event><data><Serial>S-9</Serial>"
        "<ErrorCode>x1</ErrorCode><ErrorText>Late</ErrorText></data></response>");
    EXPECT_EQ(request(), TVoucherOutcome::NoAnswer);
    EXPECT_TRUE(status.startsWith(QStringLiteral("An error occurred during the voucher request: "))) << status;
    // It is never sent again: no instruction to try.
    EXPECT_TRUE(status.endsWith(QStringLiteral(". It is not sent again."))) << status;
    EXPECT_FALSE(status.contains(QStringLiteral("try again")));
    // Read in order: the serial before the code, the text after it not.
    EXPECT_EQ(state.Reply.Serial, QStringLiteral("S-9"));
    EXPECT_TRUE(state.Reply.ErrorText.isEmpty());
}

TEST_F(VoucherMessages, SilenceAfterTheRequestIsNoAnswerAndNothingIsSentAgain)
{
    prepareRequest();
    // Shortens the read timeout so that a wait for the missing answer cannot hold up the run.
    client.Settings.readMs = 300;
    fake.byEvent["GetVoucher"] << FakeVasAnswer::hangUp();
    EXPECT_EQ(request(), TVoucherOutcome::NoAnswer);
    // Exactly one request reached the switch: a retry after silence could sell the voucher twice.
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_FALSE(status.contains(QStringLiteral("try again"))) << status;
}

TEST_F(VoucherMessages, TheLogMasksThePinAndTheSession)
{
    prepareRequest();
    answerVoucher();
    ASSERT_EQ(request(), TVoucherOutcome::Sold);
    const QString all = logs();
    // The two markers prove that the exchange was logged; without them the checks for absent text
    // would also pass on an empty log.
    EXPECT_TRUE(all.contains(kSavcVoucherSending));
    EXPECT_TRUE(all.contains(kSavcVoucherReceived));
    EXPECT_FALSE(all.contains(QLatin1String("1234567890123456789")));
    EXPECT_FALSE(all.contains(QLatin1String("S-2002")));
}

// ---- VoucherList ----

struct ListCase {
    // An expected status that ends in "..." is compared as a prefix, for texts whose tail depends
    // on the system's error.
    const char* name;
    FakeVasAnswer answer;
    bool ok;
    const char* status;
};
std::ostream& operator<<(std::ostream& os, const ListCase& c) { return os << c.name; }

class VoucherList : public VoucherMessages, public ::testing::WithParamInterface<ListCase> {};

// Runs each case over its own connection and also checks the request line, which must be the same
// whatever the answer. The outcome here is a plain bool, since listing products sells nothing.
TEST_P(VoucherList, ItsOutcomeAndStatusText)
{
    client.SessionId = QStringLiteral("S-1001");
    client.Reference = kVasListReference;
    fake.byEvent["VoucherList"] << GetParam().answer;
    client.Settings.readMs = 300;
    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(savc_VoucherList(client), GetParam().ok);
    // Read before Disconnect, as in request(); this local hides the fixture's member of the same
    // name.
    const QString status = client.StatusText;
    client.Disconnect();
    const QString expected = QString::fromLatin1(GetParam().status);
    if (expected.endsWith(QLatin1String("...")))
        EXPECT_TRUE(status.startsWith(expected.chopped(3))) << status;
    else
        EXPECT_EQ(status, expected);
    EXPECT_EQ(fake.lastRequest(),
              QByteArray("<request> <SessionId>S-1001</SessionId> <EventType>VoucherList</EventType> "
                         "<event> <Reference>99888</Reference> </event> </request>"));
}

// The long reply guards against a fixed line limit. A refusal quotes the switch's text when there
// is one, "No products" without its code 4, and falls back to the event code 3 when there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoucherList,
    ::testing::Values(ListCase{"Received", FakeVasAnswer::line(FakeVasReply::make("VoucherList", "0", "S-1001")), true,
                               "Successfully retrieved the voucher list."},
                      ListCase{"ALineLongerThanAnOrdinaryReply", FakeVasAnswer::longReply("VoucherList", 20000), true,
                               "Successfully retrieved the voucher list."},
                      ListCase{"RefusedWithItsText",
                               FakeVasAnswer::line(FakeVasReply::error("VoucherList", "3", "No products", "4")), false,
                               "Voucher list request failed. Error: No products."},
                      ListCase{"RefusedWithACodeOnly",
                               FakeVasAnswer::line(FakeVasReply::make("VoucherList", "3", "S-1001")), false,
                               "Voucher list request failed with error code: 3."},
                      ListCase{"NoAnswer", FakeVasAnswer::hangUp(), false,
                               "An error occurred while requesting the voucher list: ..."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the voucher text ----

struct SplitCase {
    const char* name;
    const char* text;
    const char* first;
    const char* second;
    const char* third;
};
std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.name; }

class SplitVoucherText : public ::testing::TestWithParam<SplitCase> {};

// With a cut at every second bar, "Dial *1|00#||Keep||" is cut at bars two and four, giving "Dial
// *100#" and "Keep"; the odd bars simply vanish. Text counts only once a cut closes it, so
// "a||tail" yields "a" alone.
TEST_P(SplitVoucherText, PiecesAtEverySecondBar)
{
    // Filled beforehand so that an expected empty field proves the splitter clears old text, even
    // when the input is empty or has no bars.
    QString fields[3] = {QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old")};
    savc_SplitVoucherText(QString::fromLatin1(GetParam().text), fields);
    EXPECT_EQ(fields[0], QString::fromLatin1(GetParam().first));
    EXPECT_EQ(fields[1], QString::fromLatin1(GetParam().second));
    EXPECT_EQ(fields[2], QString::fromLatin1(GetParam().third));
}

// Blank pieces take up no slot: in "  ||a||   ||b||" the fields are "a" and "b". A fourth piece is
// dropped because there are three fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitVoucherText,
    ::testing::Values(SplitCase{"TwoInstructions", "Dial *100#||Keep this slip||", "Dial *100#", "Keep this slip", ""},
                      SplitCase{"ASingleBarJoinsTheHalves", "Dial *1|00#||Keep||", "Dial *100#", "Keep", ""},
                      SplitCase{"MoreThanThreePieces", "a||b||c||d||", "a", "b", "c"},
                      SplitCase{"BlankPiecesAreSkipped", "  ||a||   ||b||", "a", "b", ""},
                      SplitCase{"TextAfterTheLastCutIsDropped", "a||tail", "a", "", ""},
                      SplitCase{"NoBars", "just text", "", "", ""}, SplitCase{"Empty", "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the slip ----

class VoucherSlip : public VoucherTest {
protected:
    // Fixed values, the date included, keep the golden files stable. Four text lines are filled,
    // two header, one body and one footer, and the test of empty lines counts on that number.
    TVoucherSlip slip()
    {
        TVoucherSlip s;
        s.Pin = QStringLiteral("1234567890123456789");
        s.Amount = 1234.5;
        s.Serial = QStringLiteral("SER-0001");
        s.Reference = QStringLiteral("SW-REF-1");
        s.Date = QStringLiteral("2026/03/14 10:15");
        s.HeaderLines[0] = QStringLiteral("Dial *100*PIN#");
        s.HeaderLines[1] = QStringLiteral("To check balance *111#");
        s.BodyLines[0] = QStringLiteral("Valid for 90 days");
        s.FooterLines[0] = QStringLiteral("Thank you for buying");
        return s;
    }
    // Returns the first job the printer holds, so it suits only the first print of a test; a later
    // slip must be printed directly and read at index 1. With no job the result is empty.
    QByteArray print(const TVoucherSlip& s, bool reprint)
    {
        EXPECT_TRUE(savc_PrintVoucher(s, reprint)) << Glob().LastErrorText;
        return printer.settledJobs().value(0);
    }
};

TEST_F(VoucherSlip, TheWholeSlipByteForByte) { expectGolden(QStringLiteral("voucher-slip.bin"), print(slip(), false)); }

TEST_F(VoucherSlip, TheReprintByteForByte) { expectGolden(QStringLiteral("voucher-reprint.bin"), print(slip(), true)); }

TEST_F(VoucherSlip, TheReprintMarkStandsUnderTheFirstTitleOnly)
{
    const QStringList sale = sfgt_ReadEscPos(print(slip(), false)).lines();
    EXPECT_FALSE(sale.join(QLatin1Char('\n')).contains(QLatin1String("RE-PRINT")));
    printer.settledJobs(); // the first job is read
    ASSERT_TRUE(savc_PrintVoucher(slip(), true));
    const QStringList reprint = sfgt_ReadEscPos(printer.settledJobs().value(1)).lines();
    // The title is looked up rather than assumed at a fixed line, and the assertion below stops
    // the test if it is missing, as -1 + 1 would otherwise compare the first line.
    const int title = int(reprint.indexOf(sfg_CentreText(QStringLiteral("Blue Label Telecoms"), 27)));
    ASSERT_GE(title, 0) << reprint.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reprint.value(title + 1), sfg_CentreText(QStringLiteral("RE-PRINT"), 27));
    // One extra line in all, so the mark cannot also stand under another title.
    EXPECT_EQ(reprint.size(), sale.size() + 1);
}

struct PinCase {
    const char* pin;
    const char* printed;
};
std::ostream& operator<<(std::ostream& os, const PinCase& c) { return os << c.pin; }

class PinGrouping : public VoucherSlip, public ::testing::WithParamInterface<PinCase> {};

// Checks the grouping function and then the printed slip, so a slip that bypassed the function
// would fail. Digits past the sixteenth are dropped: the twenty-digit PIN prints as "1234 5678
// 9012 3456". A short PIN keeps its incomplete last group without a trailing space, as in "1234
// 5678 90".
TEST_P(PinGrouping, TheFirstSixteenInGroupsOfFour)
{
    EXPECT_EQ(savc_GroupedPin(QString::fromLatin1(GetParam().pin)), QString::fromLatin1(GetParam().printed));
    TVoucherSlip s = slip();
    s.Pin = QString::fromLatin1(GetParam().pin);
    const QStringList lines = sfgt_ReadEscPos(print(s, false)).lines();
    EXPECT_TRUE(lines.contains(sfg_CentreText(QString::fromLatin1(GetParam().printed), 26)))
        << lines.join(QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(Cases, PinGrouping,
                         ::testing::Values(PinCase{"12345678901234567890", "1234 5678 9012 3456"},
                                           PinCase{"1234567890123456", "1234 5678 9012 3456"},
                                           PinCase{"1234567890", "1234 5678 90"}, PinCase{"987", "987"}));

TEST_F(VoucherSlip, EmptyHeaderBodyAndFooterPrintNoLines)
{
    const QStringList full = sfgt_ReadEscPos(print(slip(), false)).lines();
    TVoucherSlip s = slip();
    for (int i = 0; i < 3; ++i)
        s.HeaderLines[i] = s.BodyLines[i] = s.FooterLines[i] = QString();
    // A text of spaces alone must count as empty and print no line.
    s.BodyLines[1] = QStringLiteral("   ");
    ASSERT_TRUE(savc_PrintVoucher(s, false));
    const QStringList bare = sfgt_ReadEscPos(printer.settledJobs().value(1)).lines();
    // The four lines slip() fills are gone, and nothing, not even a blank line, takes their place.
    EXPECT_EQ(bare.size(), full.size() - 4);
    // The added 1 moves from the title to the line below it and turns a failed search, -1, into 0,
    // which the assertion then catches.
    const int dashes = int(bare.indexOf(sfg_CentreText(QStringLiteral("Voucher"), 39))) + 1;
    // The voucher's title, the dashes, one blank and the underscores follow one another.
    ASSERT_GE(dashes, 1);
    EXPECT_EQ(bare.value(dashes), QString(39, QLatin1Char('-')));
    EXPECT_EQ(bare.value(dashes + 1), QStringLiteral(" "));
    EXPECT_EQ(bare.value(dashes + 2), QString(39, QLatin1Char('_')));
}

// Texts from the switch reach the slip, and ESC or GS bytes in them would start printer commands;
// GS V, for one, cuts the paper. The control byte is dropped and the printable letter after it
// stays, so the serial prints as "SERi-1". The job is searched for the byte pairs, not for single
// ESC or GS bytes, which the slip's own formatting may use.
TEST_F(VoucherSlip, OutsideTextCannotActAsPrinterCommands)
{
    TVoucherSlip s = slip();
    s.Serial = QStringLiteral("SER\x1b\x69-1");
    s.HeaderLines[0] = QStringLiteral("Dial\x1d\x56 now");
    const QByteArray job = print(s, false);
    EXPECT_FALSE(job.contains("\x1b\x69"));
    EXPECT_FALSE(job.contains("\x1d\x56"));
    EXPECT_TRUE(sfgt_ReadEscPos(job).lines().contains(QStringLiteral("Serial No.  : SERi-1")));
}

// A refusing printer must give both a false result and an error text, so that the caller has
// something to show.
TEST_F(VoucherSlip, APrinterThatRefusesIsReported)
{
    printer.refuse();
    EXPECT_FALSE(savc_PrintVoucher(slip(), false));
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
}

} // namespace
