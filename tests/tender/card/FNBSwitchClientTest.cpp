/*
 * Drives the card switch client in two ways: whole requests through TransactReq to a fake HTTP
 * peer, and reply bodies handed straight to TransactResponse. The fixture fixes the clock, printer
 * name and company name, so that the request envelope and the printed decline slip can be compared
 * byte for byte. The reply tests separate three results: approved, declined, and unknown, where
 * the card may have been charged. The reply builders nest, with the children inside
 * transactResponse and that inside the SOAP envelope, and prepare supplies the request values that
 * replies are matched against.
 */
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/FakeHttpPeer.h"
#include "support/RecordingPrinter.h"
#include "support/TillTestEnv.h"
#include "tender/card/SysFNBSwitchAPI.h"

#include <QDomDocument>

using namespace till;
using namespace till::test;

namespace {

// The prefix is a parameter because the client's reading depends on it: the same approved body
// under "soap" instead of "S" is reported as having no Body node, although the namespace is
// unchanged.
QByteArray reply(const QByteArray& inner, const QByteArray& prefix = "S")
{
    return "<?xml version=\"1.0\"?><" + prefix + ":Envelope xmlns:" + prefix +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body>" + inner + "</" + prefix + ":Body></" +
           prefix + ":Envelope>";
}

// The ns2 prefix is declared on this element and not on the envelope, so a reply without it leaves
// ns2 unresolved, which the client reports as its own error.
QByteArray transactResponse(const QByteArray& children)
{
    return "<ns2:transactResponse xmlns:ns2=\"urn:cardswitch:transact:v2\">" + children + "</ns2:transactResponse>";
}

// The transaction id and amount equal those set by prepare, which makes this a matching approval.
// Reply cases derive from it by replacing exact substrings, so a change of wording here could turn
// such a replacement into a no-op.
const QByteArray kApprovedChildren =
    "<transactionId>T010000042</transactionId><merchantId>M90</merchantId><terminalId>PED-01</terminalId>"
    "<retrievalReferenceNumber>RRN5</retrievalReferenceNumber><systemTraceAuditNumber>771</systemTraceAuditNumber>"
    "<UTI>UTI-1</UTI><amount>12345</amount><pan>4111111111111111</pan><authorisationCode>AUTH1</authorisationCode>"
    "<transactionSequenceNumber>9</transactionSequenceNumber><status>APPROVED</status><usedEntryMethod>CHIP</"
    "usedEntryMethod>"
    "<signatureRequired>false</signatureRequired><verifiedByPIN>1</verifiedByPIN><budgetPeriod>0</budgetPeriod>";

class FNBSwitchTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        SysGlobals& g = Glob();
        g.CardTerminal.DefaultPrinter = QStringLiteral("CARDSLIP");
        g.CompanyDetails.COName = QStringLiteral("BREVANT STORES");
        // The explicit lengths matter: the second sequence ends in a zero byte, which would be
        // lost if the length were taken from the string.
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        g.PrtReverseBoldOff = QByteArray("\x1b\x45\x00", 3);
        // The decline slip prints this moment as 2026/03/02 and 09:30:15.
        Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15)));
        ASSERT_TRUE(peer.listenHttp());
    }
    void TearDown() override
    {
        // The clock is set through a static call, so the time fixed in SetUp would outlast this
        // test if it were not replaced here.
        Clock::setFixed(QDateTime());
        TillTest::TearDown();
    }
    // TransactionId and Amount do double duty: they go into the request, and TransactResponse
    // compares the reply with them. Tests that skip the network still have to call this first.
    void prepare(TFNBSwitchAPI& api, const QString& txTp = QStringLiteral("POSCSH"))
    {
        api.BaseURL = peer.baseUrl() + QStringLiteral("switch");
        api.ReponseTimeOut = 3000;
        api.TxTp = txTp;
        api.SourceId = QStringLiteral("T01");
        api.TransactionId = QStringLiteral("T010000042");
        api.OperatorId = QStringLiteral("1001");
        api.OperatorName = QStringLiteral("ANN");
        api.Amount = 12345;
        api.AmountOther = 0;
        api.MerchantOrderNumber = QStringLiteral("TMP77");
        api.TransactionCurrencyCode = QStringLiteral("710");
        api.MerchantId = QStringLiteral("M90");
        api.TerminalId = QStringLiteral("PED-01");
        api.ShiftId = QStringLiteral("1");
        api.SerialNumber = QStringLiteral("SN1");
        api.DeviceHostAddress = QStringLiteral("https://ped.local:8443/api");
        api.UniqueId = QStringLiteral("U1");
        api.EntryMethod = QStringLiteral("Card");
        api.EnvelopeSupervisorName = QStringLiteral("BOSS");
    }
    // Both are built anew for each test, so the counts of requests, connections and print jobs
    // start from zero.
    FakeHttpPeer peer;
    RecordingPrinter printer;
};

TEST_F(FNBSwitchTest, TheEnvelopeIsLaidOutWithTabsAndCrLfAndTheSoapActionHeaderIsEmpty)
{
    peer.answers << FakeHttpAnswer::json(reply(transactResponse(kApprovedChildren)), 200, "OK");
    TFNBSwitchAPI api;
    prepare(api);
    ASSERT_TRUE(api.TransactReq()) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                                "\t<soapenv:Envelope xmlns:soapenv='http://schemas.xmlsoap.org/soap/envelope/' "
                                "xmlns:v2='urn:cardswitch:transact:v2'>\r\n"
                                "\t\t<soapenv:Body>\r\n"
                                "\t\t\t<v2:transact>\r\n"
                                "\t\t\t\t<sourceId>T01</sourceId>\r\n"
                                "\t\t\t\t<transactionId>T010000042</transactionId>\r\n"
                                "\t\t\t\t<operator id='1001' name='ANN' />\r\n"
                                "\t\t\t\t<transactionType>Purchase Goods And Services</transactionType>\r\n"
                                "\t\t\t\t<amount>12345</amount>\r\n"
                                "\t\t\t\t<merchantOrderNumber>TMP77</merchantOrderNumber>\r\n"
                                "\t\t\t\t<transactionCurrencyCode>710</transactionCurrencyCode>\r\n"
                                "\t\t\t\t<merchantId>M90</merchantId>\r\n"
                                "\t\t\t\t<terminalId>PED-01</terminalId>\r\n"
                                "\t\t\t\t<amountOther>0</amountOther>\r\n"
                                "\t\t\t\t<supervisor id='2002' name='BOSS' />\r\n"
                                "\t\t\t\t<shiftId>1</shiftId>\r\n"
                                "\t\t\t\t<deviceId>\r\n"
                                "\t\t\t\t\t<serialNumber>SN1</serialNumber>\r\n"
                                "\t\t\t\t\t<deviceHostAddress>ped.local</deviceHostAddress>\r\n"
                                "\t\t\t\t\t<uniqueId>U1</uniqueId>\r\n"
                                "\t\t\t\t</deviceId>\r\n"
                                "\t\t\t\t<entryMethod>Card</entryMethod>\r\n"
                                "\t\t\t</v2:transact>\r\n"
                                "\t\t</soapenv:Body>\r\n"
                                "\t</soapenv:Envelope>\r\n";
    EXPECT_EQ(peer.requests[0].body.toStdString(), expected.toStdString());
    // Presence is tracked apart from the value, because the header must be sent even though it is
    // empty.
    bool hasSoapAction = false;
    for (const auto& h : peer.requests[0].headers)
        if (h.first.compare("SOAPAction", Qt::CaseInsensitive) == 0) {
            hasSoapAction = true;
            EXPECT_EQ(h.second.trimmed(), QByteArray());
        }
    EXPECT_TRUE(hasSoapAction);
    EXPECT_TRUE(peer.requests[0].header("Content-Type").startsWith("text/xml"));

    // The reply carries the full 16 digits; the client keeps twelve asterisks and the last four.
    EXPECT_EQ(api.Pan, QStringLiteral("************1111"));
    EXPECT_EQ(api.SystemTraceAuditNumber, 771);
    // The reply spells these two flags differently, "1" for the PIN and "false" for the signature,
    // and both spellings have to be understood.
    EXPECT_TRUE(api.VerifiedByPIN);
    EXPECT_FALSE(api.SignatureRequired);
    // Masking must also cover the stored reply and the log, not just the Pan field.
    EXPECT_FALSE(api.LastResponse().contains(QStringLiteral("4111111111111111")));
    EXPECT_FALSE(api.LogMessages.join(u'\n').contains(QStringLiteral("4111111111111111")));
}

TEST_F(FNBSwitchTest, NamesWithQuotesAmpersandsAndAnglesCannotAddElements)
{
    peer.answers << FakeHttpAnswer::json(reply(transactResponse(kApprovedChildren)));
    TFNBSwitchAPI api;
    prepare(api);
    // Each value would change the document if written unescaped. The supervisor name closes its
    // single-quoted attribute and opens a second operator element, and the order number closes its
    // own element and adds a second amount and an x element.
    api.OperatorName = QStringLiteral("O'Neil & <Sons>\"");
    api.EnvelopeSupervisorName = QStringLiteral("x' /><operator id='9");
    api.MerchantOrderNumber = QStringLiteral("7</merchantOrderNumber><amount>1</amount><x>");
    ASSERT_TRUE(api.TransactReq()) << api.LastErrorMessage().toStdString();
    QDomDocument doc;
    // Parsing proves the request is still well formed. If no request arrived, value(0) yields an
    // empty one, and the test stops here instead of reading out of range.
    ASSERT_TRUE(doc.setContent(peer.requests.value(0).body, true));
    // One of each means the hostile-looking text stayed text; two operators or two amounts would
    // mean it had become markup.
    for (const char* name : {"operator", "supervisor", "amount", "merchantOrderNumber", "transactionType"})
        EXPECT_EQ(doc.elementsByTagName(QLatin1String(name)).size(), 1) << name;
    EXPECT_EQ(doc.elementsByTagName(QStringLiteral("x")).size(), 0);
    const QDomElement op = doc.elementsByTagName(QStringLiteral("operator")).at(0).toElement();
    // Counting elements is not enough: the value must also come back unchanged, so stripping the
    // special characters would fail.
    EXPECT_EQ(op.attribute(QStringLiteral("name")), api.OperatorName);
    EXPECT_EQ(doc.elementsByTagName(QStringLiteral("merchantOrderNumber")).at(0).toElement().text(),
              api.MerchantOrderNumber);
}

struct TypeCase {
    const char* txTp;
    qint64 amount, other;
    const char* type;
};
// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface and not through TestWithParam.
class FNBTypes : public FNBSwitchTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(FNBTypes, TheTransactionTypeFollowsTheTillTypeInAnyCase)
{
    const TypeCase& c = GetParam();
    EXPECT_EQ(TFNBSwitchAPI::TransactionTypeFor(QLatin1String(c.txTp), c.amount, c.other), QLatin1String(c.type));
}

// A second amount of 50 beside 100 gives the cash back type for "posasl", while "POSCSH" with 0
// and 50 stays a plain purchase. An unlisted till type gives an empty string, which is what makes
// TransactReq refuse to send.
INSTANTIATE_TEST_SUITE_P(Types, FNBTypes,
                         ::testing::Values(TypeCase{"POSCSH", 100, 0, "Purchase Goods And Services"},
                                           TypeCase{"posasl", 100, 50, "Goods And Services With Cash Back"},
                                           TypeCase{"POSCSH", 0, 50, "Purchase Goods And Services"},
                                           TypeCase{"DEBPMT", 100, 0, "Purchase Goods And Services"},
                                           TypeCase{"POSLBR", 100, 0, "Refund"}, TypeCase{"debpmr", 100, 0, "Refund"},
                                           TypeCase{"poscbk", 100, 0, "Cash Withdrawal"},
                                           TypeCase{"POSWLD", 100, 0, "Deposit"}, TypeCase{"POSXXX", 100, 0, ""}));

TEST_F(FNBSwitchTest, AnUnknownTypeSendsNothing)
{
    TFNBSwitchAPI api;
    prepare(api, QStringLiteral("POSQUO"));
    EXPECT_FALSE(api.TransactReq());
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Missing Data: No request transaction type found."));
    // The type is checked before the client connects, so not even an empty connection is seen.
    EXPECT_EQ(peer.connections, 0);
}

TEST_F(FNBSwitchTest, TheHostIsTakenFromAUrl)
{
    const std::pair<const char*, const char*> cases[] = {{"https://ped.local:8443/api", "ped.local"},
                                                         {"http://10.0.0.5/x", "10.0.0.5"},
                                                         {"tcp://host", "host"},
                                                         {"ped.local:8443", ""},
                                                         {"", ""},
                                                         {"https://", ""}};
    for (const auto& [url, host] : cases)
        EXPECT_EQ(TFNBSwitchAPI::ExtractHostFromURL(QLatin1String(url)), QLatin1String(host)) << url;
}

struct ReplyCase {
    QByteArray body;
    bool approved;
    const char* error;
    // Whether reading the reply must send one job to the printer.
    bool slip;
    bool unknown = false; // the request stays on record: the switch may have charged the card
};
class FNBReplies : public FNBSwitchTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(FNBReplies, AreReadByTheirRules)
{
    const ReplyCase& c = GetParam();
    TFNBSwitchAPI api;
    prepare(api);
    // The body goes straight to the reader, so HTTP status and time-outs play no part in these
    // cases.
    EXPECT_EQ(api.TransactResponse(c.body), c.approved);
    EXPECT_EQ(api.LastErrorMessage(), QString::fromUtf8(c.error));
    EXPECT_EQ(printer.jobs.size(), c.slip ? 1 : 0);
    // The unknown flag is compared for failed payments only; an approval leaves nothing open.
    if (!c.approved) {
        EXPECT_EQ(api.OutcomeUnknown(), c.unknown);
    }
}

// The transaction id is judged differently by outcome. An approval without an id, or with
// T010000041 instead of T010000042, is unknown, and so is a decline with the wrong id; but the
// last case, a decline without any id, stands as a decline and prints a slip. A SOAP fault is a
// definite refusal without a slip. A reply that can't be parsed is worded as declined yet still
// counts as unknown, so callers must go by the flag and not by the text.
INSTANTIATE_TEST_SUITE_P(
    Replies, FNBReplies,
    ::testing::Values(
        ReplyCase{reply(transactResponse(kApprovedChildren)), true, "", false},
        ReplyCase{reply(transactResponse("<transactionId>T010000042</transactionId><status>Approved</status>")), false,
                  "Transaction Declined - No Retrieval Reference Number returned", false, true},
        // Not this payment's answer, or not a decline: the outcome is unknown.
        ReplyCase{reply(transactResponse(QByteArray(kApprovedChildren).replace("T010000042", "T010000041"))), false,
                  "The card switch's reply is not the answer to this payment (transaction), so its outcome is unknown.",
                  false, true},
        ReplyCase{reply(transactResponse(
                      QByteArray(kApprovedChildren).replace("<transactionId>T010000042</transactionId>", ""))),
                  false,
                  "The card switch's reply is not the answer to this payment (transaction), so its outcome is unknown.",
                  false, true},
        ReplyCase{reply(transactResponse(
                      QByteArray(kApprovedChildren).replace("<amount>12345</amount>", "<amount>99999</amount>"))),
                  false,
                  "The card switch's reply is not the answer to this payment (amount), so its outcome is unknown.",
                  false, true},
        ReplyCase{reply(transactResponse(QByteArray(kApprovedChildren).replace("APPROVED", "PENDING"))), false,
                  "The card switch answered with the status \"PENDING\", so the outcome is unknown.", false, true},
        ReplyCase{reply(transactResponse(
                      "<transactionId>T010000041</transactionId><retrievalReferenceNumber>R</retrievalReferenceNumber>"
                      "<status>DECLINED</status>")),
                  false,
                  "The card switch's reply is not the answer to this payment (transaction), so its outcome is unknown.",
                  false, true},
        ReplyCase{reply("<S:Fault><faultcode>S:Server</faultcode><faultstring>Terminal busy</faultstring></S:Fault>"),
                  false, "Transaction Declined: Terminal busy", false},
        ReplyCase{reply(transactResponse(kApprovedChildren), "soap"), false,
                  "Transaction Declined - Error in response: No Body node found.", false, true},
        ReplyCase{"", false, "Transaction Declined - Error in response: No Root node found.", false, true},
        ReplyCase{"not xml <", false, "Transaction Declined - Error in response: No Root node found.", false, true},
        ReplyCase{reply(""), false,
                  "Transaction Declined - Error in response: Namespace for ns2 could not be resolved.", false, true},
        ReplyCase{reply("<other/>"), false,
                  "Transaction Declined - Error in response: Namespace for ns2 could not be resolved.", false, true},
        ReplyCase{
            reply(transactResponse("<retrievalReferenceNumber>R</retrievalReferenceNumber><status>DECLINED</status>"
                                   "<declinedMessage>Insufficient funds</declinedMessage><merchantAdditionalData>"
                                   "<entry name=\"Response Code\">51</entry></merchantAdditionalData>")),
            false, "Transaction Declined - Reason: [51] Insufficient funds", true}));

TEST_F(FNBSwitchTest, AdditionalEntriesOverrideAndAMissingAmountKeepsTheRequest)
{
    TFNBSwitchAPI api;
    prepare(api);
    // The named entries win over the plain elements: the card ending 0008 replaces the one ending
    // 0002, and R2 replaces R1. There is no amount element, and that must not count as a mismatch.
    const QByteArray body = reply(transactResponse(
        "<transactionId>T010000042</transactionId><retrievalReferenceNumber>R1</retrievalReferenceNumber>"
        "<pan>400000******0002</pan><status>Approved</status><merchantAdditionalData><entry name=\"Card "
        "Number\">5123450000000008</entry><entry name=\"RRN\">R2</entry>"
        "<entry name=\"App Label\">MASTERCARD</entry><entry name=\"TVR\">0000</entry></merchantAdditionalData>"));
    ASSERT_TRUE(api.TransactResponse(body)) << api.LastErrorMessage().toStdString();
    EXPECT_EQ(api.Pan, QStringLiteral("************0008"));
    EXPECT_EQ(api.RetrievalReferenceNumber, QStringLiteral("R2"));
    EXPECT_EQ(api.AppLabel, QStringLiteral("MASTERCARD"));
    EXPECT_EQ(api.Amount, 12345);
    // A missing merchant id is not treated like a missing amount: the M90 from the request is
    // cleared, while the amount stays 12345.
    EXPECT_TRUE(api.MerchantId.isEmpty());
}

// Builds the expected slip independently of the client: the merchant copy first, then the customer
// copy, in one run of bytes for a single print job.
QByteArray fnbDeclineSlip()
{
    // Padding is the same on both sides and rounds down, so the 14 letters of the company name get
    // 12 blanks each side and fill 38 columns of 39. Text wider than the field gets no blanks,
    // which the maximum with zero ensures.
    auto centre = [](const QByteArray& t, int w) {
        const QByteArray blanks(qMax(0, (w - int(t.size())) / 2), ' ');
        return blanks + t + blanks;
    };
    // The value ends at column 39, with at least one blank kept between the two. For the masked
    // card, 4 and 16 characters leave 19 blanks.
    auto line = [](const QByteArray& l, const QByteArray& v) {
        return l + QByteArray(qMax(1, 39 - int(l.size()) - int(v.size())), ' ') + v + "\r\n";
    };
    const QByteArray bold("\x1b\x45\x01", 3), boldOff("\x1b\x45\x00", 3);
    QByteArray out = " \r\n";
    for (bool merchant : {true, false}) {
        out += bold + centre("BREVANT STORES", 39) + "\r\n" + boldOff + " \r\n";
        out += line("2026/03/02", "09:30:15");
        out += line("MID: M90", "TID: PED-01");
        out += " \r\n";
        // The line for the transaction description. It is empty here, yet still comes out as 19
        // blanks twice and not as a bare line end.
        out += centre("", 39) + "\r\n";
        out += centre(merchant ? "MERCHANT COPY" : "CUSTOMER COPY", 39) + "\r\n";
        out += " \r\n";
        // The field is 27 wide in this passage, and the 29 characters of this text exceed it, so
        // it is printed without padding.
        out += QByteArray("\x1b\x40\x1b\x21\x31", 5) + bold + centre("DECLINED - Insufficient funds", 27) + "\r\n";
        out += QByteArray("\x1b\x40\x1b\x30", 4);
        out += centre("RESPONSE CODE: 51", 39) + "\r\n";
        out += " \r\n";
        out += line("RRN:", "R");
        // The reply has no authorisation code, but the label is still printed, followed by 34
        // blanks.
        out += line("AUTH:", "");
        out += line("PAN:", "************0008");
        out += line("UTI:", "");
        out += line("ENTRY:", "C");
        out += " \r\n";
        // The whole chain belongs to the condition, so the customer copy lacks the closing blank
        // line as well as the card type and AID.
        if (merchant)
            out += line("TYPE:", "VISA") + line("AID:", "A0000000031010") + " \r\n";
        // The amount is the request's 12345 shown with two decimals, as the reply has none. Seven
        // characters of label and 32 of value make up the 39 columns.
        out += bold + "TOTAL: " + QByteArray("    123.45").rightJustified(32) + "\r\n";
        out += " \r\n";
        out += centre("THANK YOU", 39) + "\r\n";
        out += centre("PROCESSED BY FNB SWITCH", 39) + "\r\n";
        out += QByteArray("\x1b\x40", 2);
        for (int i = 0; i < 5; ++i)
            out += " \r\n";
        out += QByteArray("\x1b\x50\x01\x1b\x6d", 5);
        // The merchant copy ends with two blank lines and the customer copy with one.
        out += merchant ? " \r\n \r\n" : " \r\n";
    }
    return out;
}

TEST_F(FNBSwitchTest, ADeclinePrintsBothCopiesByteForByte)
{
    TFNBSwitchAPI api;
    prepare(api, QStringLiteral("XXXNONE"));
    api.TxTp = QStringLiteral("ZZZ"); // no description: a blank centred line
    // This decline has neither transaction id nor amount, and is accepted as an answer all the
    // same. The merchant and terminal ids are included because the slip prints them.
    const QByteArray body = reply(
        transactResponse("<retrievalReferenceNumber>R</retrievalReferenceNumber><status>DECLINED</status>"
                         "<declinedMessage>Insufficient "
                         "funds</declinedMessage><merchantId>M90</merchantId><terminalId>PED-01</terminalId>"
                         "<pan>5123450000000008</pan><merchantAdditionalData><entry name=\"Response Code\">51</entry>"
                         "<entry name=\"Entry Mode\">C</entry><entry name=\"App Label\">VISA</entry><entry "
                         "name=\"AID\">A0000000031010</entry>"
                         "</merchantAdditionalData>"));
    EXPECT_FALSE(api.TransactResponse(body));
    ASSERT_EQ(printer.jobs.size(), 1);
    // The printer is the one SetUp named as the terminal's default.
    EXPECT_EQ(printer.jobs[0].device, QStringLiteral("CARDSLIP"));
    EXPECT_EQ(printer.jobs[0].bytes.toStdString(), fnbDeclineSlip().toStdString());
}

TEST_F(FNBSwitchTest, ATimeOutLeavesTheOutcomeUnknownAndSendsOnce)
{
    peer.answers << FakeHttpAnswer::silence();
    TFNBSwitchAPI api;
    prepare(api);
    // Shortened from the 3000 set by prepare, so the silent peer doesn't hold up the run.
    api.ReponseTimeOut = 300;
    EXPECT_FALSE(api.TransactReq());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("Transaction Request Timeout Error: ")));
    EXPECT_TRUE(api.OutcomeUnknown());
    // A second request could charge the card twice, since the first may have been carried out
    // without an answer.
    EXPECT_EQ(peer.requests.size(), 1);
}

TEST_F(FNBSwitchTest, AServerFaultStatusGivesTheFaultAndOtherStatusesAProtocolError)
{
    // The answers are used in the order queued, one for each TransactReq below. The status 500
    // carries a SOAP fault, and that body decides the result: a definite decline with the fault's
    // own text.
    peer.answers << FakeHttpAnswer::json(reply("<S:Fault><faultstring>Bad terminal</faultstring></S:Fault>"), 500,
                                         "Internal Server Error")
                 << FakeHttpAnswer::json("nope", 404, "Not Found");
    TFNBSwitchAPI api;
    prepare(api);
    EXPECT_FALSE(api.TransactReq());
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Transaction Declined: Bad terminal"));
    EXPECT_FALSE(api.OutcomeUnknown());
    EXPECT_FALSE(api.TransactReq());
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Transaction Request HTTP Protocol Error: 404 Not Found"));
    // A refused request was not charged; a redirect or a server error says nothing sure.
    EXPECT_FALSE(api.OutcomeUnknown());
    // The flag was false just before this loop, so the true seen first comes from the 302. The 503
    // differs from the earlier 500 in having no fault to read, which is why it stays unknown.
    for (const auto& [status, text] : {std::pair{302, "Found"}, std::pair{503, "Service Unavailable"}}) {
        peer.answers << FakeHttpAnswer::json("", status, text);
        EXPECT_FALSE(api.TransactReq());
        EXPECT_TRUE(api.OutcomeUnknown()) << status;
    }
}

} // namespace
