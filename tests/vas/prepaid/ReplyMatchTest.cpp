// Replies that do not answer the request they follow: a reply sent twice, another request's
// EventType, no result code, an amount other than the one charged. Through the real clients
// and the ledger against the fake switch, each case saying what is stored, what is printed
// and what is sent next.
#include "vas/prepaid/VoucherTestEnv.h"
#include "vas/prepaid/ClientKinds.h"
#include "vas/prepaid/flow/VoucherSale.h"
#include "vas/prepaid/switch/VasTopupClients.h"
#include "support/FakeHttpPeer.h"

using namespace till;
using namespace till::test;

namespace {

// Offers a single product with the value 10. That value is the charge which the replies to the
// voucher sale are compared with.
const QByteArray kListReply = "<response><SessionId>S-1001</SessionId><EventType>VoucherList</"
                              "EventType><event><EventCode>0</EventCode></event><data>"
                              "<Manufacturer name=\"MTN\"><Product name=\"MTN R10\" value=\"10\" categoryId=\"1\" "
                              "categoryDesc=\"Airtime\">MTN10</Product>"
                              "</Manufacturer></data></response>";

// Searches the raw request text, so it counts what really reached the fake switch. Each match adds
// one, because a true bool converts to 1.
int requestsOf(const FakeVasSwitch& fake, const QByteArray& eventType)
{
    int n = 0;
    for (const QByteArray& r : fake.requests)
        n += r.contains("<EventType>" + eventType + "</EventType>");
    return n;
}

// ---- the voucher sale ----

struct VoucherCase {
    const char* name;
    std::function<void(FakeVasSwitch&)> script; // the line's authentication and GetVoucher
    const char* why; // in the ledger's message and the cashier's dialog
};
// Lets the test framework print the case by name when a test fails, instead of dumping the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const VoucherCase& c) { return os << c.name; }

QByteArray authOk() { return FakeVasReply::ok("Authentication", "S-1001"); }
// The unaltered good reply, for 10.00. The cases spoil one thing in it, so a failure points to
// that one check.
QByteArray voucherLine() { return VoucherReplyText().line(); }

// Queues the answers for one sale line: the login succeeds and the given line then answers
// GetVoucher, whatever event that line claims to be.
void answerVoucherLine(FakeVasSwitch& f, const QByteArray& line)
{
    f.byEvent["Authentication"] << FakeVasAnswer::line(authOk());
    f.byEvent["GetVoucher"] << FakeVasAnswer::line(line);
}

// The wrong amounts cover different checks: NaN compares false with everything, 1e308 is a finite
// double that passes a test for infinity, and 12.00 is a sensible number that simply is not the 10
// charged. The recon's own amount is compared as well, even when the Amount element is right.
const VoucherCase kVoucherCases[] = {
    // The copy of the authentication reply was dropped before GetVoucher went; the switch never
    // answered GetVoucher.
    {"AuthenticationSentTwice", [](FakeVasSwitch& f) { f.byEvent["Authentication"] << FakeVasAnswer::twice(authOk()); },
     "Read timed out"},
    // A copy arriving late, while GetVoucher waits for its own answer.
    {"AnsweredWithAnAuthenticationReply", [](FakeVasSwitch& f) { answerVoucherLine(f, authOk()); },
     "a reply to another request"},
    {"AnsweredAsVoucherList",
     [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::retyped(voucherLine(), "VoucherList")); },
     "a reply to another request"},
    {"NoEventType", [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::retyped(voucherLine(), "")); },
     "a reply to another request"},
    {"NoResultCode", [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::withoutCode(voucherLine())); },
     "carries no result code"},
    {"BlankResultCode",
     [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::withValue(voucherLine(), "EventCode", "")); },
     "carries no result code"},
    {"AmountNegative",
     [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::withValue(voucherLine(), "Amount", "-10.00")); },
     "gives the amount Amount as \"-10.00\" where 10 was charged"},
    {"AmountNaN",
     [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::withValue(voucherLine(), "Amount", "NaN")); },
     "gives the amount Amount as \"NaN\""},
    {"AmountHuge",
     [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::withValue(voucherLine(), "Amount", "1e308")); },
     "gives the amount Amount as \"1e308\""},
    {"AmountOther",
     [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::withValue(voucherLine(), "Amount", "12.00")); },
     "gives the amount Amount as \"12.00\""},
    {"ReconAmountOther",
     [](FakeVasSwitch& f) { answerVoucherLine(f, FakeVasReply::withValue(voucherLine(), "amount", "20", true)); },
     "gives the amount Recon/amount as \"20\""},
};

// Combines the voucher environment with a parameter through WithParamInterface, because the base
// is already a test fixture. The class also serves a plain TEST_F below, so SetUp and TearDown
// must not call GetParam().
class VoucherReplies : public VoucherTest, public ::testing::WithParamInterface<VoucherCase> {
protected:
    // Brings the sale to the point just before confirming: list loaded and one product of 10
    // added. The case's own answers are queued later, by the test body.
    void SetUp() override
    {
        VoucherTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be checked
        // here before the environment is used.
        if (HasFatalFailure())
            return;
        // Keeps the case in which GetVoucher gets no answer short, since it has to wait for the
        // read timeout to run out.
        client.Settings.readMs = 400;
        sales = std::make_unique<TVoucherSales>(client, [this] { return tender(); });
        answerAuthentication();
        fake.byEvent["VoucherList"] << FakeVasAnswer::line(kListReply);
        // Opening the form logs in and fetches the list, so both answers must be queued before
        // this call.
        ASSERT_TRUE(sales->FormShow()) << dialogText();
        ASSERT_EQ(sales->Products.size(), 1);
        ASSERT_TRUE(sales->AddProduct(0)) << dialogText();
    }
    void TearDown() override
    {
        // The sale was made from the base fixture's client, so it is destroyed before the base
        // takes its environment down.
        sales.reset();
        VoucherTest::TearDown();
    }
    std::unique_ptr<TVoucherSales> sales;
};

// Confirms twice: the first attempt must leave one unsettled request and no sale, and the second
// must be held back because of it.
TEST_P(VoucherReplies, AreNeverSoldButKeptUnsettledAndNothingIsSentAfter)
{
    const VoucherCase& k = GetParam();
    // Queued only now, after SetUp has used the answers for the list, so that these go to the sale
    // line.
    k.script(fake);
    dialogs.answerNext(true);
    EXPECT_FALSE(sales->Confirm());

    // Stored: nothing of the sale; the request stays on the ledger without an answer.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    // No temporary line may remain either, or the voucher could still turn up in a sale without a
    // valid answer.
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    QList<TVasLedgerRow> voucherRows;
    // The ledger is filtered by event so that the count below speaks of the voucher request alone.
    for (const TVasLedgerRow& r : ledger())
        if (r.Event == QLatin1String("GetVoucher"))
            voucherRows << r;
    ASSERT_EQ(voucherRows.size(), 1);
    // Unknown rather than failed: the request did go out, so the switch may have issued the
    // voucher even though its reply cannot be used.
    EXPECT_EQ(voucherRows[0].Status, kVasLedgerUnknown);
    EXPECT_TRUE(voucherRows[0].Message.contains(QLatin1String(k.why))) << voucherRows[0].Message;
    // The row keeps the 10 charged, not the -10.00, NaN or 1e308 found in the reply.
    EXPECT_DOUBLE_EQ(voucherRows[0].Amount, 10.0);
    EXPECT_TRUE(dialogText().contains(QLatin1String(k.why))) << dialogText();
    // Printed: no slip, no invoice.
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    // Sent next: nothing, while the request has no answer.
    dialogs.answerNext(true);
    // Confirming again must not buy a second voucher. The count stays at 1 and the last dialog
    // says that the request is held.
    EXPECT_FALSE(sales->Confirm());
    EXPECT_EQ(requestsOf(fake, "GetVoucher"), 1);
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(kVasUnknownHeld)) << dialogText();
}

INSTANTIATE_TEST_SUITE_P(Cases, VoucherReplies, ::testing::ValuesIn(kVoucherCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the cases above: the same reply unaltered goes through, which shows that it
// is the altered field that gets the others refused. A completed sale leaves no row on the ledger.
TEST_F(VoucherReplies, TheMatchingReplyIsSoldAndItsSlipCarriesTheAmountCharged)
{
    answerVoucherLine(fake, voucherLine());
    dialogs.answerNext(true);
    ASSERT_TRUE(sales->Confirm()) << dialogText();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_TRUE(printedText().contains(QLatin1String("Amount      : 10.00"))) << printedText();
}

// ---- the GetVoucher message: what it keeps of a refused reply ----

class VoucherMessageReplies : public VoucherTest {
protected:
    // Prepares only what the message needs and leaves out the sale form, so the test can inspect
    // the state after each reply.
    void SetUp() override
    {
        VoucherTest::SetUp();
        if (HasFatalFailure())
            return;
        state.StockId = QStringLiteral("MTN10");
        // The charge. Replies are compared with it, and it also goes out in the recon of the
        // request.
        state.Recon.amount = 10;
        state.Recon.productName = QStringLiteral("MTN R10");
        client.Reference = QStringLiteral("-77");
        client.SessionId = QStringLiteral("S-1001");
        ASSERT_TRUE(client.Connect()) << client.StatusText;
    }
    TSavcVoucherState state;
};

// Sends the same state through three refused replies and then a good one, because a value wrongly
// kept from one reply would only show in the next request or on the slip.
TEST_F(VoucherMessageReplies, AnAmountRefusedNeverBecomesTheNextRequestsReconOrTheSlips)
{
    for (const char* bad : {"-10.00", "nan", "1e308"}) {
        fake.byEvent["GetVoucher"] << FakeVasAnswer::line(FakeVasReply::withValue(voucherLine(), "Amount", bad));
        EXPECT_EQ(savc_VoucherRequest(client, state), TVoucherOutcome::NoAnswer) << bad;
        EXPECT_TRUE(client.StatusText.contains(QLatin1String("where 10 was charged"))) << client.StatusText;
        // Checked after every refusal. Had the amount been copied from the reply before it was
        // compared, the state would now hold -10 and the next request would send amount='-10'.
        EXPECT_DOUBLE_EQ(state.Recon.amount, 10.0) << bad;
    }
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    // The next request's Recon carries the amount charged, and so does its slip.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(voucherLine());
    ASSERT_EQ(savc_VoucherRequest(client, state), TVoucherOutcome::Sold) << client.StatusText;
    // The same 10 appears in two formats: without decimals in the request, and as 10.00 on the
    // slip.
    EXPECT_TRUE(fake.lastRequest().contains("amount='10'")) << fake.lastRequest().toStdString();
    EXPECT_DOUBLE_EQ(state.Current.Amount, 10.0);
    EXPECT_TRUE(printedText().contains(QLatin1String("Amount      : 10.00"))) << printedText();
    EXPECT_FALSE(printedText().contains(QLatin1String("-10.00")));
}

// ---- the direct top-up and Chat 4 Change through the ledger ----

enum class Topup { Airtime, Bundle, Chat4Change };
// Supplies the first part of the test names. The switch has no default, so a compiler can warn
// when a new enumerator is not handled; the last return is not reached by the three that exist.
const char* topupName(Topup t)
{
    switch (t) {
    case Topup::Airtime:
        return "Airtime";
    case Topup::Bundle:
        return "Bundle";
    case Topup::Chat4Change:
        return "Chat4Change";
    }
    return "?";
}

struct TopupCase {
    const char* name;
    // The sold reply changed, or an answer of its own (the other event's reply sent twice).
    std::function<QByteArray(const QByteArray& sold)> change;
    // Must appear both in the ledger row's message and in the client's error text. The amount
    // cases quote just the end of the message.
    const char* why;
};
std::ostream& operator<<(std::ostream& os, const TopupCase& c) { return os << c.name; }

// Every kind of top-up runs through this table, so the changes must suit the replies of all three;
// their charge is 20. In the last case the Amount element is still right and only the recon's
// attribute differs, 2 against 20. The first entry is also used by a later suite to fill its
// parameter, so the table must not become empty.
const TopupCase kTopupCases[] = {
    {"AnotherEventType", [](const QByteArray& s) { return FakeVasReply::retyped(s, "Authentication"); },
     "a reply to another request"},
    {"NoResultCode", [](const QByteArray& s) { return FakeVasReply::withoutCode(s); }, "carries no result code"},
    {"AmountNegative", [](const QByteArray& s) { return FakeVasReply::withValue(s, "Amount", "-20"); }, "as \"-20\""},
    {"AmountNaN", [](const QByteArray& s) { return FakeVasReply::withValue(s, "Amount", "nan"); }, "as \"nan\""},
    {"AmountHuge", [](const QByteArray& s) { return FakeVasReply::withValue(s, "Amount", "1e308"); }, "as \"1e308\""},
    {"AmountOther", [](const QByteArray& s) { return FakeVasReply::withValue(s, "Amount", "25"); }, "as \"25\""},
    {"ReconAmountOther", [](const QByteArray& s) { return FakeVasReply::withValue(s, "amount", "2", true); },
     "Recon/amount as \"2\""},
};

// The parameter is a pair of top-up kind and reply change, so each check on a reply is tried with
// each message.
class TopupReplies : public VasSaleTest, public ::testing::WithParamInterface<std::tuple<Topup, TopupCase>> {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        if (HasFatalFailure())
            return;
        Glob().SessionCashierName = QStringLiteral("Jane Cashier");
        // Both clients are prepared although a case uses one of them. The casts give the list a
        // single element type, which the loop needs in order to treat them alike.
        for (TSysAeonMarkedClient* c :
             {static_cast<TSysAeonMarkedClient*>(&sadt), static_cast<TSysAeonMarkedClient*>(&sacc)}) {
            c->Host = QStringLiteral("127.0.0.1");
            c->Port = fake.portText();
            c->UserPin = QStringLiteral("4321");
            c->DeviceId = QStringLiteral("DEV7");
            c->DeviceSer = QStringLiteral("SER9");
            c->SessionId = QStringLiteral("S-1");
            c->Reference = QStringLiteral("-1042");
            // The suite with the repeated login gets no answer to its sale and waits this long.
            c->Settings.readMs = 400;
            c->NewLogFile();
        }
        sadt.TransType = QStringLiteral("Vodacom");
        sadt.PhoneNumber = QStringLiteral("0821234567");
        // Both clients charge 20, the figure in the good reply and in the ledger entry. Changing
        // one of them alone would make even the unaltered reply a mismatch.
        sadt.Amount = 20;
        sadt.ProductCode = QStringLiteral("0");
        sacc.SupplierCode = QStringLiteral("C4C1");
        sacc.Amount = 20;
        sacc.ProductCode = QStringLiteral("0");
    }

    Topup kind() const { return std::get<0>(GetParam()); }
    TSysAeonMarkedClient& marked()
    {
        // The cast gives both branches the common base type, so the result is a reference to the
        // real member and not a copy.
        return kind() == Topup::Chat4Change ? static_cast<TSysAeonMarkedClient&>(sacc) : sadt;
    }
    // Airtime and Chat 4 Change send the same event; only the bundle has its own. The answers are
    // queued under this name, so it must match what the client sends.
    QByteArray eventType() const { return kind() == Topup::Bundle ? "DoBundleTopup" : "GetVoucher"; }
    // The helper is given an empty Recon element, which is then replaced by one with attributes.
    // The replacement matches the exact text <Recon></Recon>; if that were not found, the reply
    // would have no recon amount for the last case to change.
    QByteArray soldReply() const
    {
        return FakeVasReply::make(eventType(), "0", "S-2",
                                  {{"TransRef", "9001"},
                                   {"PIN", "5555666677778888"},
                                   {"Serial", "SER-1"},
                                   {"Amount", "20.00"},
                                   {"Ref", "REF-1"},
                                   {"Reference", "SWREF-8"},
                                   {"Recon", ""}})
            .replace("<Recon></Recon>",
                     "<Recon trxId=\"T1\" batchNumber=\"B1\" terminalId=\"7\" merchantId=\"M2\" transNumber=\"44\" "
                     "transReference=\"9\" sysReference=\"SR\" transDateTime=\"2026-12-16 10:00:00\" "
                     "businessDate=\"2026-12-16\" transType=\"01\" accountNumber=\"Supplier\" amount=\"20\" "
                     "authoriser=\"SWITCHUSER\" productName=\"Vodacom\"/>");
    }
    // The message as the screens send it: through the ledger for a working line.
    bool sell(TVasLedgerEntry& entry, TVasLedgerOutcome& outcome)
    {
        // The entry describes the sale line that the request belongs to. Its reference is the same
        // -1042 the client sends, and its amount the same 20.
        entry.TempDocNo = QStringLiteral("POS000042");
        entry.LineRecID = 7;
        entry.LineReference = QStringLiteral("-1042");
        entry.Amount = 20;
        // The client builds the request and calls this function to send it, so the exchange passes
        // through the ledger. The outcome is handed out by reference, while the returned step is
        // what the client goes on to read.
        const TVasSender send = [&](const TVasRequest& request) {
            TVasExchange step;
            // Taken from the request itself and set before the exchange, so the entry already
            // names the event when the ledger gets it.
            entry.Event = request.eventType;
            outcome = svl_Exchange(marked(), entry, request, step);
            return step;
        };
        switch (kind()) {
        case Topup::Airtime:
            return sadt.GetAirtimeTopupRequest(send);
        case Topup::Bundle:
            return sadt.DoBundleTopupRequest(send);
        case Topup::Chat4Change:
            return sacc.GetAirtimeTopupRequest(send);
        }
        return false;
    }

    TSysAeonDirectTopup sadt;
    TSysAeonChat4Change sacc;
};

// Looks at one refused reply from four sides: the client's result, the ledger, the printer and the
// connection.
TEST_P(TopupReplies, AreAnUnknownOutcomeOnTheLedgerNeverASale)
{
    const TopupCase& k = std::get<1>(GetParam());
    // The fake answers the right event with a changed copy of the good reply, so the request
    // itself is in order.
    fake.byEvent[eventType()] << FakeVasAnswer::line(k.change(soldReply()));
    ASSERT_TRUE(marked().Connect());
    TVasLedgerEntry entry;
    // Starts from a different value, so the Unknown expected below can only come from an exchange
    // that really took place.
    TVasLedgerOutcome outcome = TVasLedgerOutcome::NotRecorded;
    EXPECT_FALSE(sell(entry, outcome));
    EXPECT_EQ(outcome, TVasLedgerOutcome::Unknown);
    const QList<TVasLedgerRow> rows = ledger();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kVasLedgerUnknown);
    EXPECT_TRUE(rows[0].Message.contains(QLatin1String(k.why))) << rows[0].Message;
    EXPECT_TRUE(marked().LastErrorText.contains(QLatin1String(k.why))) << marked().LastErrorText;
    // Printed: no Chat 4 Change slip; the reply's PIN and amount are not kept.
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    // The good reply carries a PIN, so an empty one shows that the reply was refused before its
    // fields were copied. For the other two kinds this client is not used and the check holds
    // anyway.
    EXPECT_TRUE(sacc.PIN.isEmpty());
    EXPECT_DOUBLE_EQ(kind() == Topup::Chat4Change ? sacc.Amount : sadt.Amount, 20.0);
    // Sent next: the client let go of the link; nothing more went.
    EXPECT_FALSE(marked().IsConnected());
    EXPECT_EQ(fake.requests.size(), 1);
}

// Three kinds times seven changes give 21 tests.
INSTANTIATE_TEST_SUITE_P(Cases, TopupReplies,
                         ::testing::Combine(::testing::Values(Topup::Airtime, Topup::Bundle, Topup::Chat4Change),
                                            ::testing::ValuesIn(kTopupCases)),
                         [](const auto& info) {
                             // Joins both parts to keep the names unique, as in Bundle_AmountNaN.
                             return std::string(topupName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A suite of its own, because a further test in TopupReplies would run once for every reply change
// as well as for every kind.
class TopupRepliesTwice : public TopupReplies {};

// The login's reply arrives twice and the sale is given no answer. The copy must be cleared away
// before the sale is sent, so the sale ends in a timeout.
TEST_P(TopupRepliesTwice, TheAuthenticationsCopyIsDroppedAndNeverTakenAsTheSale)
{
    fake.byEvent["Authentication"] << FakeVasAnswer::twice(FakeVasReply::ok("Authentication", "S-1"));
    ASSERT_TRUE(marked().Connect());
    ASSERT_TRUE(marked().AuthenticationRequest(QStringLiteral("Vodacom"))) << marked().LastErrorText;
    TVasLedgerEntry entry;
    TVasLedgerOutcome outcome = TVasLedgerOutcome::NotRecorded;
    EXPECT_FALSE(sell(entry, outcome));
    EXPECT_EQ(outcome, TVasLedgerOutcome::Unknown);
    ASSERT_EQ(ledger().size(), 1);
    EXPECT_EQ(ledger()[0].Status, kVasLedgerUnknown);
    // The wording tells the two paths apart: had the copy been read as the answer to the sale, the
    // message would speak of a reply to another request.
    EXPECT_TRUE(ledger()[0].Message.contains(QLatin1String("Read timed out"))) << ledger()[0].Message;
    // Dropping the line must leave a trace in the client's log, since the ledger shows only the
    // timeout.
    EXPECT_TRUE(marked().LogLines.join(QLatin1Char('\n')).contains(QLatin1String("sent unasked before the")))
        << marked().LogLines.join(QLatin1Char('\n'));
    EXPECT_TRUE(printer.settledJobs().isEmpty());
}

// The single reply change is there to complete the pair; this test never applies it, so it is left
// out of the test name.
INSTANTIATE_TEST_SUITE_P(Cases, TopupRepliesTwice,
                         ::testing::Combine(::testing::Values(Topup::Airtime, Topup::Bundle, Topup::Chat4Change),
                                            ::testing::Values(kTopupCases[0])),
                         [](const auto& info) { return std::string(topupName(std::get<0>(info.param))); });

// ---- prepaid electricity: the tokens and the sale's confirmation ----

struct ElectricityCase {
    const char* name;
    bool soldVoucher; // the SoldVoucher confirmation, else GetVoucher
    std::function<void(FakeVasSwitch&, const QByteArray& reply)> script;
    // Expected in both the ledger row and the client's status text.
    const char* why;
};
std::ostream& operator<<(std::ostream& os, const ElectricityCase& c) { return os << c.name; }

// The defaults make a good reply to a charge of 100: the tender equals the charge and the token
// amount of 80 stays below it. A case passes only the value it wants to spoil.
QByteArray tokens(const QByteArray& tender = "100", const QByteArray& tokenAmount = "80")
{
    return FakeVasReply::make("GetVoucher", "0", "S-E",
                              {{"TransRef", "TR-GV"},
                               {"Reference", "VREF"},
                               {"TenderAmount", tender},
                               {"Tokens", "<Token><Number>12345678901234567890</Number><Amount>" + tokenAmount +
                                              "</Amount><Units>50</Units></Token>"}});
}
QByteArray soldVoucher() { return FakeVasReply::make("SoldVoucher", "0", "S-E", {{"TransRef", "TR-SV"}}); }

// The flag chooses which request gets the answer, not what the reply says it is. That is how a
// GetVoucher reply can be served to a SoldVoucher request.
void answerWith(FakeVasSwitch& f, const QByteArray& reply, bool sold)
{
    f.byEvent[sold ? "SoldVoucher" : "GetVoucher"] << FakeVasAnswer::line(reply);
}

// The tender must equal the charge, so 90 against 100 is refused just like an impossible number,
// though with a different message. The token amount may be lower than the charge but not higher:
// 80 passes and 180 does not.
const ElectricityCase kElectricityCases[] = {
    {"TokensAnsweredAsConfirmMeter", false,
     [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, FakeVasReply::retyped(tokens(), "ConfirmMeter"), false); },
     "a reply to another request"},
    {"TokensWithoutResultCode", false,
     [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, FakeVasReply::withoutCode(tokens()), false); },
     "carries no result code"},
    {"TenderNegative", false, [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, tokens("-100"), false); },
     "no amount the till can take in data/TenderAmount"},
    {"TenderNaN", false, [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, tokens("nan"), false); },
     "data/TenderAmount"},
    {"TenderHuge", false, [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, tokens("1e308"), false); },
     "no amount the till can take in data/TenderAmount"},
    {"TenderOther", false, [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, tokens("90"), false); },
     "gives data/TenderAmount as \"90\" where 100 was charged"},
    {"TokenAboveTheCharge", false,
     [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, tokens("100", "180"), false); },
     "more than the 100 charged"},
    {"SoldAnsweredAsTokens", true, [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, tokens(), true); },
     "a reply to another request"},
    {"SoldWithoutResultCode", true,
     [](FakeVasSwitch& f, const QByteArray&) { answerWith(f, FakeVasReply::withoutCode(soldVoucher()), true); },
     "carries no result code"},
};

// Has its own fake switch, because this client talks over TLS while the other fixtures here use a
// plain connection.
class ElectricityTokenReplies : public VasSaleTest, public ::testing::WithParamInterface<ElectricityCase> {
protected:
    void SetUp() override
    {
        VasSaleTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(tlsFake.listenTls());
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = tlsFake.portText();
        // The client has to be given the test authority's certificate, or it could not verify the
        // fake switch.
        c.Settings.authorityFile = TestAuthority::get().caFile;
        c.Settings.readMs = 400;
        c.SessionId = QStringLiteral("S-E");
        // The confirmed charge, with which the tender and token amounts in the reply are compared.
        c.Response.Amount = 100;
        c.Response.TransRef = QStringLiteral("TR-CM");
        c.ConfirmedReference = QStringLiteral("-42");
        c.Reference = QStringLiteral("VREF");
    }
    FakeVasSwitch tlsFake;
    TSysAeonElectricity c;
};

// Runs either the token request or the sale's confirmation through the ledger. In both, an
// unusable reply must end as an unknown outcome that leaves the client's record as it was.
TEST_P(ElectricityTokenReplies, AreAnUnknownOutcomeOnTheLedgerNeverTokensOrASale)
{
    const ElectricityCase& k = GetParam();
    k.script(tlsFake, QByteArray());
    ASSERT_TRUE(c.Connect()) << c.StatusText;
    TVasLedgerEntry entry;
    entry.TempDocNo = QStringLiteral("POS000042");
    entry.Amount = 100;
    TVasLedgerOutcome outcome = TVasLedgerOutcome::NotRecorded;
    const TSysAeonElectricity::Sender send = [&](const TVasRequest& request) {
        TVasExchange step;
        // Set before the exchange, so the row carries the event that was really sent, GetVoucher
        // or SoldVoucher.
        entry.Event = request.eventType;
        outcome = svl_Exchange(c, entry, request, step);
        return step;
    };
    const bool ok = k.soldVoucher ? c.SaleConfirmationRequest(send) : c.GetVoucher(send);
    EXPECT_FALSE(ok);
    // What the screens do with the answer: an unreadable one goes on record as unknown.
    if (outcome == TVasLedgerOutcome::Answered && c.LastFailure == TSaelFailure::BadReply)
        svl_MarkUnknown(entry, c.StatusText);
    // Refused would mean that the switch had declined the request, which none of these replies
    // says.
    EXPECT_NE(c.LastFailure, TSaelFailure::Refused);
    const QList<TVasLedgerRow> rows = ledger();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kVasLedgerUnknown);
    EXPECT_TRUE(rows[0].Message.contains(QLatin1String(k.why))) << rows[0].Message;
    EXPECT_TRUE(c.StatusText.contains(QLatin1String(k.why))) << c.StatusText;
    // The tokens were not taken: no voucher reply kept, the record's amounts as they were.
    EXPECT_TRUE(c.VoucherReply.isEmpty());
    // Together with the zero tender below, this shows that nothing was taken over piecemeal, even
    // where only one field of the reply was wrong.
    EXPECT_TRUE(c.Response.TokenNumber.isEmpty());
    EXPECT_DOUBLE_EQ(c.Response.TenderAmount, 0);
    // A bad reply must not cause the request to be sent again.
    EXPECT_EQ(tlsFake.requests.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ElectricityTokenReplies, ::testing::ValuesIn(kElectricityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The unaltered reply is accepted through the same fixture, so the refusals above come from the
// altered fields. It is sent without a ledger function, and the 100 and 80 arrive in separate
// fields.
TEST_F(ElectricityTokenReplies, TheMatchingTokensAreTaken)
{
    answerWith(tlsFake, tokens(), false);
    ASSERT_TRUE(c.Connect()) << c.StatusText;
    ASSERT_TRUE(c.GetVoucher()) << c.StatusText;
    EXPECT_DOUBLE_EQ(c.Response.TenderAmount, 100);
    EXPECT_DOUBLE_EQ(c.Response.TokenAmount, 80);
}

// ---- every message: a reply to another request is not its answer ----

struct MessageCase {
    const char* name;
    // Decides which client is created. It must agree with the type that send casts to, because
    // static_cast does not check this and a mismatch would be undefined behaviour.
    VasKind kind;
    QByteArray eventType; // of the request
    std::function<bool(TVasSwitchClient&)> send;
};
std::ostream& operator<<(std::ostream& os, const MessageCase& c) { return os << c.name; }

// Covers logins and list requests, which sell nothing. They need the check too, since a login
// takes its session from the reply.
const MessageCase kMessages[] = {
    {"VoucherAuthentication", VasKind::Voucher, "Authentication",
     [](TVasSwitchClient& c) { return static_cast<TSysAeonVoucher&>(c).AuthenticationRequest(); }},
    {"VoucherList", VasKind::Voucher, "VoucherList",
     [](TVasSwitchClient& c) { return savc_VoucherList(static_cast<TSysAeonVoucher&>(c)); }},
    {"BillsAuthentication", VasKind::Bills, "Authentication",
     [](TVasSwitchClient& c) {
         return static_cast<TSysAeonBills&>(c).AuthenticationRequest(QStringLiteral("Syntell"));
     }},
    {"SwitchAuthentication", VasKind::Switch, "Authentication",
     [](TVasSwitchClient& c) {
         return static_cast<TSysAeonSwitch&>(c).AuthenticationRequest(QStringLiteral("VASProducts"));
     }},
    {"SwitchProductList", VasKind::Switch, "GetProductList",
     [](TVasSwitchClient& c) { return static_cast<TSysAeonSwitch&>(c).ProductList(QStringLiteral("GetProductList")); }},
    {"TopupAuthentication", VasKind::DirectTopup, "Authentication",
     [](TVasSwitchClient& c) {
         return static_cast<TSysAeonDirectTopup&>(c).AuthenticationRequest(QStringLiteral("Vodacom"));
     }},
    {"TopupProductList", VasKind::DirectTopup, "GetProductList",
     [](TVasSwitchClient& c) { return static_cast<TSysAeonDirectTopup&>(c).GetProductList(); }},
    {"Chat4ChangeAuthentication", VasKind::Chat4Change, "Authentication",
     [](TVasSwitchClient& c) {
         return static_cast<TSysAeonChat4Change&>(c).AuthenticationRequest(QStringLiteral("C4C_Voucher"));
     }},
    {"Chat4ChangeSuppliers", VasKind::Chat4Change, "listSuppliers",
     [](TVasSwitchClient& c) { return static_cast<TSysAeonChat4Change&>(c).ListSuppliers(); }},
};

// Builds on the plain till environment, because these messages are sent straight from the client
// without a sale or ledger entry.
class OtherRequestsReplies : public TillTest, public ::testing::WithParamInterface<MessageCase> {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        ASSERT_TRUE(fake.listen());
    }
    FakeVasSwitch fake;
};

// The reply reports success and is well formed; the event name is the only thing that shows it
// belongs elsewhere.
TEST_P(OtherRequestsReplies, FailTheMessageWithoutTakingTheReply)
{
    const MessageCase& k = GetParam();
    VasClientUnderTest t = makeVasClient(k.kind);
    TVasSwitchClient& c = t.client();
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = fake.portText();
    c.UserPin = QStringLiteral("4321");
    c.SessionId = QStringLiteral("S-OLD");
    c.Reference = QStringLiteral("99888");
    c.NewLogFile();
    // A well-formed success of another event, with a session the client must not keep.
    const QByteArray other = k.eventType == "Authentication" ? "GetVoucher" : "Authentication";
    // Queued without naming an event, unlike the answers elsewhere, because the reply is meant not
    // to match the request.
    fake.answers << FakeVasAnswer::line(FakeVasReply::ok(other, "S-STALE"));
    ASSERT_TRUE(t.connect());
    EXPECT_FALSE(k.send(c));
    // The old session must survive. Had S-STALE been stored, later requests would run under a
    // session taken from a reply that was not theirs.
    EXPECT_EQ(c.SessionId, QStringLiteral("S-OLD"));
    EXPECT_TRUE(t.outcome().contains(QLatin1String("a reply to another request"))) << t.outcome();
    ASSERT_EQ(fake.requests.size(), 1);
    // Shows that the client sent the intended message, so the failure is due to the reply.
    EXPECT_TRUE(fake.requests[0].contains("<EventType>" + k.eventType + "</EventType>"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherRequestsReplies, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// The login is answered twice, and the list request must skip the spare copy and still find its
// own reply behind it.
TEST_F(OtherRequestsReplies, TheMatchingReplyIsTakenAfterALeftOverLineIsDroppedAndLogged)
{
    TSysAeonSwitch c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = fake.portText();
    fake.byEvent["Authentication"] << FakeVasAnswer::twice(FakeVasReply::ok("Authentication", "S-1"));
    fake.byEvent["GetProductList"] << FakeVasAnswer::line(FakeVasReply::ok("GetProductList", "S-1"));
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.AuthenticationRequest(QStringLiteral("VASProducts"))) << c.StatusText;
    ASSERT_TRUE(c.ProductList(QStringLiteral("GetProductList"))) << c.StatusText;
    const QString log = c.LogLines.join(QLatin1Char('\n'));
    // The log counts the whole dropped line, which is two bytes longer than the reply text itself.
    const qsizetype bytes = FakeVasReply::ok("Authentication", "S-1").size() + 2;
    // The entry names the request that was about to be sent when the copy was dropped, so it has
    // to say GetProductList and not Authentication.
    EXPECT_TRUE(log.contains(kVasDiscarded.arg(bytes).arg(QStringLiteral("GetProductList")))) << log;
    // One login and one list request: dropping the copy neither repeats nor swallows a message.
    EXPECT_EQ(fake.requests.size(), 2);
}

} // namespace
