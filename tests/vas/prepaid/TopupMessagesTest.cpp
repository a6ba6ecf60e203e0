// The direct top-up and Chat 4 Change messages against the fake switch: the request lines,
// the refusals, the reply reading, the failure lines, the lists and the voucher slip.
#include "core/SysFuncGlobal.h"
#include "print/PrintTestSupport.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/FakeVasSwitch.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/switch/VasTopupClients.h"

#include "support/QStringPrint.h"

#include <iostream>

// Lets a QString be streamed into the message after an assertion, as in << sadt.LastErrorText. It
// stands in the global namespace, beside QString itself, so that argument-dependent lookup also
// finds it from inside the gtest templates.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

// The Recon element shared by the sale replies. Its values differ from the sent ones where a test
// must see the replacement: authoriser is SWITCHUSER while the fixture sends CASHIER1, and
// transReference is "x9" to show how a non-numeric integer is read. kReconNoAuthoriser and
// voucherData edit this text by exact search, so a change of spelling, quoting or spacing here
// must be carried over there, because QByteArray::replace silently does nothing when it finds no
// match.
const QByteArray kRecon =
    "<Recon trxId=\"T1\" batchNumber=\"B1\" terminalId=\"7\" merchantId=\"M2\" transNumber=\"44\" "
    "transReference=\"x9\" sysReference=\"SR\" transDateTime=\"2026-12-16 10:00:00\" "
    "businessDate=\"2026-12-16\" transType=\"01\" accountNumber=\"Supplier\" amount=\"29.5\" "
    "authoriser=\"SWITCHUSER\" productName=\"Vodacom\"/>";

// Builds one whole reply of the switch. The code and the session are optional because their
// absence is itself a case under test: a null code, QByteArray(), leaves the EventCode element out
// altogether, while a non-null code is written as given, even when it is not a number. The
// arguments go in unescaped, so they must already be valid XML unless a broken reply is wanted.
QByteArray reply(const QByteArray& event, const QByteArray& code, const QByteArray& data, bool session = true)
{
    QByteArray s = "<response>";
    if (session)
        s += "<SessionId>S-NEW-55</SessionId>";
    s += "<EventType>" + event + "</EventType><event>";
    if (!code.isNull())
        s += "<EventCode>" + code + "</EventCode>";
    return s + "</event><data>" + data + "</data></response>";
}

// The data part of a successful direct top-up. The text 29.5 stands in it twice, in the Amount
// element and in the Recon attribute, so replace("29.5", "99.5") on a copy changes both together
// and keeps the reply consistent. It is built from kRecon when the program starts and must
// therefore stay below it, since globals in one source file are initialised in order of
// definition.
const QByteArray kSoldData =
    "<TransRef>9001</TransRef><SupplierName>Vodacom</SupplierName><PhoneNumber>0821112222</PhoneNumber>"
    "<Amount>29.5</Amount><Ref>REF-1</Ref><Date>2026-12-16</Date><Reference>SWREF-8</Reference>"
    "<ProductCode>B29</ProductCode><Description>1GB</Description>" +
    kRecon +
    "<ErrorCode>0</ErrorCode><ErrorText></ErrorText><AeonErrorCode>0</AeonErrorCode>"
    "<AeonErrorText></AeonErrorText>";

// Gives each test a listening switch, two clients with every required field filled in, and a
// capturing printer. A test then spoils or changes only the field it is about. The session id is
// set by hand, so no authentication exchange comes before the request under test.
class TopupMessagesTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // The fake must be listening before the loop below asks for its port. A failure here is
        // fatal, because a client without a port could only fail later with a misleading error.
        ASSERT_TRUE(fake.listen());
        // The casts give the braced list a single element type, as the two clients are different
        // classes and the compiler could not deduce one from their plain addresses.
        for (TSysAeonMarkedClient* c :
             {static_cast<TSysAeonMarkedClient*>(&sadt), static_cast<TSysAeonMarkedClient*>(&sacc)}) {
            c->Host = QStringLiteral("127.0.0.1");
            c->Port = fake.portText();
            c->UserPin = QStringLiteral("4321");
            c->DeviceId = QStringLiteral("DEV7");
            c->DeviceSer = QStringLiteral("SER9");
            c->SessionId = QStringLiteral("S-1");
            c->NewLogFile();
        }
        sadt.TransType = QStringLiteral("Vodacom");
        sadt.Reference = QStringLiteral("-1042");
        sadt.PhoneNumber = QStringLiteral("082-123-4567");
        // A test that sends another amount also rewrites kSoldData to name it, as the bundle tests
        // do with 99.5 and 0.
        sadt.Amount = 29.5; // the amount the replies name
        sadt.ProductCode = QStringLiteral("0");
        sadt.ProductName = QStringLiteral("Vodacom");
        sadt.ReconTerminalId = QStringLiteral("7");
        sadt.ReconTransDateTime = QStringLiteral("2026-12-16 10:00:00");
        sadt.Date = QStringLiteral("2026-12-16");
        sadt.Authoriser = QStringLiteral("CASHIER1");
        sacc.Reference = QStringLiteral("-1042");
        sacc.SupplierCode = QStringLiteral("C4C1");
        sacc.Amount = 20;
        sacc.ProductCode = QStringLiteral("0");
        sacc.ProductName = QStringLiteral("Chat Co-20");
        sacc.ReconTerminalId = QStringLiteral("7");
        sacc.ReconTransDateTime = QStringLiteral("2026-12-16 10:00:00");
        sacc.Date = QStringLiteral("2026-12-16");
        sacc.Authoriser = QStringLiteral("CASHIER1");
        ASSERT_TRUE(printer.isListening());
        // Slips go to the capturing printer through this global setting, not through a field of
        // the client. A test that wants a dead printer overwrites it after SetUp has run.
        Glob().SessionPrinter = printer.destination();
        Glob().SessionCashierName = QStringLiteral("Jane Cashier");
    }

    // Joins the log into one text, so that a single contains() can show that something was logged
    // somewhere or nowhere.
    QString logs(const TSysAeonMarkedClient& c) const { return c.LogLines.join(QLatin1Char('\n')); }

    // Declared before the clients and so destroyed after them: the server object still exists
    // while the clients are torn down.
    FakeVasSwitch fake;
    TSysAeonDirectTopup sadt;
    TSysAeonChat4Change sacc;
    CapturePrinter printer;
};

// ---- the request lines ----

TEST_F(TopupMessagesTest, RequestLinesAreTheSwitchsGoldenLines)
{
    // Answers are queued per event type and used in the order they were added. Both clients send
    // GetVoucher for their sale, so its first answer belongs to sadt and its second to sacc;
    // swapping the two sales below would mean swapping the answers too.
    fake.byEvent["GetProductList"] << FakeVasAnswer::line(reply("GetProductList", "0", ""));
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(reply("GetVoucher", "0", kSoldData))
                               << FakeVasAnswer::line(reply("GetVoucher", "0", "<PIN>1234</PIN>"));
    // The cast makes a temporary copy, since replace changes the array in place and kSoldData is
    // const. The amount becomes 99.5 to match the bundle sent further down.
    fake.byEvent["DoBundleTopup"] << FakeVasAnswer::line(
        reply("DoBundleTopup", "0", QByteArray(kSoldData).replace("29.5", "99.5")));
    fake.byEvent["listSuppliers"] << FakeVasAnswer::line(reply("listSuppliers", "0", ""));

    ASSERT_TRUE(sadt.Connect());
    // The list request carries a reference of its own, 99888, to show that the field is read at
    // the time of the call. The sale gets -1042 back afterwards.
    sadt.Reference = QStringLiteral("99888");
    sadt.TransType = QStringLiteral("VodacomBundles");
    ASSERT_TRUE(sadt.GetProductList()) << sadt.LastErrorText;
    EXPECT_EQ(fake.lastRequest(),
              QByteArray("<request> <SessionId>S-1</SessionId> <EventType>GetProductList</EventType> "
                         "<event> <Reference>99888</Reference> </event> </request>"));

    sadt.Reference = QStringLiteral("-1042");
    sadt.TransType = QStringLiteral("Vodacom");
    ASSERT_TRUE(sadt.GetAirtimeTopupRequest()) << sadt.LastErrorText;
    // The comparison is byte for byte, so spaces and the mixture of quotes count. The Recon values
    // taken from the client stand in single quotes, while the constant ones, such as transNumber
    // 123, stand in double quotes. The product code appears only as productId inside Recon, and
    // the phone number goes out with its dashes as entered.
    EXPECT_EQ(fake.lastRequest(),
              QByteArray("<request> <SessionId>S-1</SessionId> <EventType>GetVoucher</EventType> <event> "
                         "<UserPin>4321</UserPin> <DeviceId>DEV7</DeviceId> <DeviceSer>SER9</DeviceSer> "
                         "<TransType>Vodacom</TransType> <Reference>-1042</Reference> "
                         "<PhoneNumber>082-123-4567</PhoneNumber> <Amount>29.5</Amount> "
                         "<Recon batchNumber=\"\" terminalId='7' merchantId=\"2\" transNumber=\"123\" "
                         "transReference=\"456\" sysReference=\"789\" transDateTime='2026-12-16 10:00:00' "
                         "businessDate='2026-12-16' transType=\"01\" accountNumber=\"Supplier\" productId='0' "
                         "amount='29.5' authoriser='CASHIER1' productName='Vodacom'/> </event> </request>"));

    // The reply to the airtime sale has overwritten the client's fields: SessionId is now
    // S-NEW-55, ProductCode B29 and Authoriser SWITCHUSER. They are set again here so that the
    // next line depends on this test's values alone. Reference needs no reset, because the reply's
    // Reference element is kept apart in SwitchReference.
    sadt.SessionId = QStringLiteral("S-1");
    sadt.TransType = QStringLiteral("MTNBundles");
    sadt.PhoneNumber = QStringLiteral("0831234567");
    sadt.ProductCode = QStringLiteral("MTN-1GB");
    // Quotes in the name show the escaping: the attribute must carry them as &quot;, since a raw
    // quote could end an attribute value early.
    sadt.ProductName = QStringLiteral("1GB \"monthly\"");
    sadt.Amount = 99.5;
    sadt.Date = QStringLiteral("2026-12-16");
    sadt.Authoriser = QStringLiteral("CASHIER1");
    ASSERT_TRUE(sadt.DoBundleTopupRequest()) << sadt.LastErrorText;
    // Unlike airtime, a bundle names its ProductCode in an element of its own and has no Amount
    // element. The price of 99.5 appears only as the amount attribute of Recon.
    EXPECT_EQ(fake.lastRequest(),
              QByteArray("<request> <SessionId>S-1</SessionId> <EventType>DoBundleTopup</EventType> <event> "
                         "<UserPin>4321</UserPin> <DeviceId>DEV7</DeviceId> <DeviceSer>SER9</DeviceSer> "
                         "<TransType>MTNBundles</TransType> <Reference>-1042</Reference> "
                         "<PhoneNumber>0831234567</PhoneNumber> <ProductCode>MTN-1GB</ProductCode> "
                         "<Recon batchNumber=\"\" terminalId='7' merchantId=\"2\" transNumber=\"123\" "
                         "transReference=\"456\" sysReference=\"789\" transDateTime='2026-12-16 10:00:00' "
                         "businessDate='2026-12-16' transType=\"01\" accountNumber=\"Supplier\" productId='MTN-1GB' "
                         "amount='99.5' authoriser='CASHIER1' productName='1GB &quot;monthly&quot;'/> </event> "
                         "</request>"));
    sadt.Disconnect();

    ASSERT_TRUE(sacc.Connect());
    sacc.Reference = QStringLiteral("99888");
    ASSERT_TRUE(sacc.ListSuppliers()) << sacc.LastErrorText;
    EXPECT_EQ(fake.lastRequest(),
              QByteArray("<request> <SessionId>S-1</SessionId> <EventType>listSuppliers</EventType> "
                         "<event> <Reference>99888</Reference> </event> </request>"));
    sacc.Reference = QStringLiteral("-1042");
    ASSERT_TRUE(sacc.GetAirtimeTopupRequest()) << sacc.LastErrorText;
    // The Chat 4 Change sale uses the same GetVoucher event as direct airtime, but names a
    // SupplierCode where the other sends the PIN, the device, the network and the phone number.
    EXPECT_EQ(fake.lastRequest(),
              QByteArray("<request> <SessionId>S-1</SessionId> <EventType>GetVoucher</EventType> <event> "
                         "<Reference>-1042</Reference> <SupplierCode>C4C1</SupplierCode> <Amount>20</Amount> "
                         "<Recon batchNumber=\"\" terminalId='7' merchantId=\"2\" transNumber=\"123\" "
                         "transReference=\"456\" sysReference=\"789\" transDateTime='2026-12-16 10:00:00' "
                         "businessDate='2026-12-16' transType=\"01\" accountNumber=\"Supplier\" productId='0' "
                         "amount='20' authoriser='CASHIER1' productName='Chat Co-20'/> </event> </request>"));
    // SetUp gave this client a UserPin, so its absence shows that the message leaves the PIN out,
    // not that there was none to send.
    EXPECT_FALSE(fake.lastRequest().contains("UserPin"));
}

// ---- refusals ----

enum class Call { ProductList, Airtime, Bundle, Suppliers, Chat4Change };

// One refusal: the call to make, the one field to spoil, and the exact error text expected. All
// other fields keep the valid values from SetUp, so the refusal can only come from the named
// field.
struct RefusalCase {
    Call call;
    // Must be one of the names tested in the if chain of the test body. Another name would change
    // nothing, and the call would then go out with valid values.
    const char* field;
    const char* value;
    const char* text;
};

class TopupRefusals : public TopupMessagesTest, public ::testing::WithParamInterface<RefusalCase> {};

// Both clients are connected first, so that a refusal cannot be mistaken for the error of a
// missing connection, and so that HoldsLink can show that the connection survived.
TEST_P(TopupRefusals, SendNothingAndSayWhatIsMissing)
{
    const RefusalCase c = GetParam();
    ASSERT_TRUE(sadt.Connect());
    ASSERT_TRUE(sacc.Connect());
    const QString field = QLatin1String(c.field);
    const QString value = QLatin1String(c.value);
    // SessionId and ProductCode are set on both clients because cases of either client use them.
    // PhoneNumber and Amount are spoiled on sadt alone.
    if (field == QLatin1String("SessionId"))
        sadt.SessionId = sacc.SessionId = value;
    else if (field == QLatin1String("PhoneNumber"))
        sadt.PhoneNumber = value;
    else if (field == QLatin1String("Amount"))
        sadt.Amount = value.toDouble();
    else if (field == QLatin1String("ProductCode"))
        sadt.ProductCode = sacc.ProductCode = value;
    // Starts as true so that a Call value without a branch in the switch fails the test instead of
    // passing as a refusal.
    bool ok = true;
    TSysAeonMarkedClient* client = &sadt;
    switch (c.call) {
    case Call::ProductList:
        ok = sadt.GetProductList();
        break;
    case Call::Airtime:
        ok = sadt.GetAirtimeTopupRequest();
        break;
    case Call::Bundle:
        ok = sadt.DoBundleTopupRequest();
        break;
    case Call::Suppliers:
        ok = sacc.ListSuppliers();
        client = &sacc;
        break;
    case Call::Chat4Change:
        ok = sacc.GetAirtimeTopupRequest();
        client = &sacc;
        break;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(client->LastErrorText, QLatin1String(c.text));
    // Connecting alone leaves no request in the fake, so an empty list proves that the refused
    // call sent nothing.
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_TRUE(client->HoldsLink()) << "a refusal keeps the connection";
    EXPECT_TRUE(printer.jobs().isEmpty());
}

// The amounts 0 and -5 together show that airtime needs an amount above zero, not merely a
// non-zero one. A sale's refusal lists all the parameters it requires and does not say which one
// is missing, so cases with different spoiled fields share one text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopupRefusals,
    ::testing::Values(
        RefusalCase{Call::ProductList, "SessionId", "", "Missing required parameter: SessionID"},
        RefusalCase{Call::Airtime, "SessionId", "", "Missing required parameters: SessionID, PhoneNumber, or Amount"},
        RefusalCase{Call::Airtime, "PhoneNumber", "", "Missing required parameters: SessionID, PhoneNumber, or Amount"},
        RefusalCase{Call::Airtime, "Amount", "0", "Missing required parameters: SessionID, PhoneNumber, or Amount"},
        RefusalCase{Call::Airtime, "Amount", "-5", "Missing required parameters: SessionID, PhoneNumber, or Amount"},
        RefusalCase{Call::Bundle, "ProductCode", "",
                    "Missing required parameters: SessionID, PhoneNumber, or ProductCode"},
        RefusalCase{Call::Bundle, "PhoneNumber", "",
                    "Missing required parameters: SessionID, PhoneNumber, or ProductCode"},
        RefusalCase{Call::Suppliers, "SessionId", "", "Missing required parameter: SessionID"},
        RefusalCase{Call::Chat4Change, "ProductCode", "", "Missing required parameters: SessionID, or ProductCode"},
        RefusalCase{Call::Chat4Change, "SessionId", "", "Missing required parameters: SessionID, or ProductCode"}));

// Makes the same bundle call twice with an amount of 0, which airtime would refuse. Without a
// connection it fails with the connection error, and once connected it succeeds, so the zero was
// not the obstacle.
TEST_F(TopupMessagesTest, BundleTopupDoesNotTestTheAmountAndNoConnectionSendsNothing)
{
    // The reply is rewritten to name 0 as well, so that it agrees with the amount being sent.
    fake.byEvent["DoBundleTopup"] << FakeVasAnswer::line(
        reply("DoBundleTopup", "0", QByteArray(kSoldData).replace("29.5", "0")));
    sadt.Amount = 0;
    sadt.ProductCode = QStringLiteral("B29");
    EXPECT_FALSE(sadt.DoBundleTopupRequest());
    EXPECT_EQ(sadt.LastErrorText, QStringLiteral("TCP client not connected"));
    EXPECT_TRUE(fake.requests.isEmpty());
    ASSERT_TRUE(sadt.Connect());
    EXPECT_TRUE(sadt.DoBundleTopupRequest()) << sadt.LastErrorText;
    // Exactly one request: the attempt made before Connect was dropped, not held back and sent
    // once the link was up.
    EXPECT_EQ(fake.requests.size(), 1);
}

// ---- reading a top-up reply ----

struct ReadCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // characters that gtest accepts in a name.
    const char* name;
    QByteArray line;
    bool ok;
    const char* lastError; // empty: not checked
    // Whether the client still has its connection after the call. This does not simply follow ok:
    // some failures release the link and others keep it.
    bool holdsLink;
};

class TopupReplyReading : public TopupMessagesTest, public ::testing::WithParamInterface<ReadCase> {};

// Runs one airtime sale against one prepared reply and checks three things separately: the result,
// the error text where the case names one, and whether the link is kept.
TEST_P(TopupReplyReading, FollowsTheSwitchsCodes)
{
    const ReadCase c = GetParam();
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(c.line);
    sadt.Recon.trxId = QStringLiteral("OLD");
    ASSERT_TRUE(sadt.Connect());
    EXPECT_EQ(sadt.GetAirtimeTopupRequest(), c.ok) << sadt.LastErrorText;
    if (*c.lastError) {
        EXPECT_EQ(sadt.LastErrorText, QLatin1String(c.lastError));
    }
    EXPECT_EQ(sadt.HoldsLink(), c.holdsLink);
}

// The trailing space goes with the attribute, so the element stays well formed and lacks nothing
// but the authoriser.
const QByteArray kReconNoAuthoriser = QByteArray(kRecon).replace("authoriser=\"SWITCHUSER\" ", "");

// The event code decides the sale. With 0 the top-up is sold even though ErrorCode reads "x1",
// while "abc" or 7 is a failure that drops the link. When both pairs of error nodes are present
// the Aeon pair wins, so "Network down" and 99 are reported instead of "Declined" and 12. A reply
// that cannot be parsed, or whose Recon is incomplete, fails but keeps the link.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopupReplyReading,
    ::testing::Values(
        ReadCase{"Sold", reply("GetVoucher", "0", kSoldData), true, "", true},
        ReadCase{"EventCodeAbc", reply("GetVoucher", "abc", "<ErrorText>Bad</ErrorText><ErrorCode>3</ErrorCode>"),
                 false, "Airtime top-up failed: Bad\"3\"", false},
        // No result code: what became of the top-up is unknown, so it is neither sold nor refused.
        ReadCase{
            "EventCodeMissing", reply("GetVoucher", QByteArray(), "<ErrorText>Bad</ErrorText><ErrorCode>3</ErrorCode>"),
            false,
            "Airtime top-up error: The switch's reply to GetVoucher carries no result code: whether it was done is "
            "unknown, so it was not taken.",
            false},
        ReadCase{"ReconWithoutAuthoriser", reply("GetVoucher", "0", "<TransRef>1</TransRef>" + kReconNoAuthoriser),
                 false, "Error extracting Recon data: The Recon element has no attribute \"authoriser\"", true},
        ReadCase{"ErrorCodeX1", reply("GetVoucher", "0", "<TransRef>5</TransRef><ErrorCode>x1</ErrorCode>"), true, "",
                 true},
        ReadCase{
            "AeonErrorText",
            reply("GetVoucher", "7",
                  "<ErrorText>Declined</ErrorText><ErrorCode>12</ErrorCode><AeonErrorText>Network down</AeonErrorText>"
                  "<AeonErrorCode>99</AeonErrorCode>"),
            false, "Airtime top-up failed: Network down\"99\"", false},
        ReadCase{"NotXml", "<response><broken", false, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two sales in a row on one client: the first reply is complete, the second holds little more than
// a TransRef. What the client holds after each shows which fields are overwritten, which are
// emptied and which survive.
TEST_F(TopupMessagesTest, ReplyValuesReplaceTheSentOnesAndMissingNodesEmptyTheirFields)
{
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(reply("GetVoucher", "0", kSoldData))
                               << FakeVasAnswer::line(reply("GetVoucher", "0", "<TransRef>77</TransRef>", false));
    ASSERT_TRUE(sadt.Connect());
    ASSERT_TRUE(sadt.GetAirtimeTopupRequest()) << sadt.LastErrorText;
    EXPECT_EQ(sadt.SessionId, QStringLiteral("S-NEW-55"));
    EXPECT_EQ(sadt.PhoneNumber, QStringLiteral("0821112222"));
    EXPECT_DOUBLE_EQ(sadt.Amount, 29.5);
    EXPECT_EQ(sadt.TransRef, 9001);
    EXPECT_EQ(sadt.Ref, QStringLiteral("REF-1"));
    EXPECT_EQ(sadt.SwitchReference, QStringLiteral("SWREF-8"));
    EXPECT_EQ(sadt.ProductCode, QStringLiteral("B29"));
    EXPECT_EQ(sadt.Recon.trxId, QStringLiteral("T1"));
    EXPECT_EQ(sadt.Recon.transNumber, 44);
    EXPECT_EQ(sadt.Recon.transReference, 0) << "a non-numeric integer attribute reads as 0";
    EXPECT_DOUBLE_EQ(sadt.Recon.amount, 29.5);
    // The client's own Authoriser is replaced by the one in the reply's Recon; SetUp had it as
    // CASHIER1.
    EXPECT_EQ(sadt.Authoriser, QStringLiteral("SWITCHUSER"));

    // The second reply has no SessionId, PhoneNumber, Amount or Recon.
    sadt.Amount = 10;
    // Goes through because the first reply left a session, S-NEW-55, and a phone number in the
    // client. No field but the amount had to be set again.
    ASSERT_TRUE(sadt.GetAirtimeTopupRequest()) << sadt.LastErrorText;
    EXPECT_TRUE(sadt.SessionId.isEmpty());
    EXPECT_TRUE(sadt.PhoneNumber.isEmpty());
    EXPECT_DOUBLE_EQ(sadt.Amount, 10) << "the amount charged, whatever the reply lacks";
    EXPECT_EQ(sadt.TransRef, 77);
    // Recon is treated as a whole: when the element is missing the earlier values stay, unlike the
    // single nodes, whose absence empties their fields. After such a reply these values describe
    // the previous sale.
    EXPECT_EQ(sadt.Recon.trxId, QStringLiteral("T1")) << "a reply without Recon keeps the Recon fields";
    EXPECT_TRUE(logs(sadt).contains(QStringLiteral("Node not found for XPath: //response/SessionId")));

    // Without a session the next top-up is refused until the next authentication.
    sadt.PhoneNumber = QStringLiteral("0821112222");
    // Phone and amount are valid again, which leaves the missing session as the only reason for
    // the refusal below.
    sadt.Amount = 10;
    const int sent = fake.requests.size();
    EXPECT_FALSE(sadt.GetAirtimeTopupRequest());
    EXPECT_EQ(fake.requests.size(), sent);
}

// Gives the same refusal to all three sales to pin down their wording. Direct airtime puts the
// quoted code straight after the text, Invalid number"12", while the bundle and Chat 4 Change put
// a space before it.
TEST_F(TopupMessagesTest, FailureLinesOfTheThreeSalesSideBySide)
{
    const QByteArray refused = "<ErrorText>Invalid number</ErrorText><ErrorCode>12</ErrorCode>";
    // Two equal answers, because the direct airtime sale and the Chat 4 Change sale each use up
    // one from the GetVoucher queue.
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(reply("GetVoucher", "5", refused))
                               << FakeVasAnswer::line(reply("GetVoucher", "5", refused));
    fake.byEvent["DoBundleTopup"] << FakeVasAnswer::line(reply("DoBundleTopup", "5", refused));
    ASSERT_TRUE(sadt.Connect());
    EXPECT_FALSE(sadt.GetAirtimeTopupRequest());
    EXPECT_EQ(sadt.LastErrorText, QStringLiteral("Airtime top-up failed: Invalid number\"12\""));
    EXPECT_FALSE(sadt.HoldsLink()) << "a switch failure releases the connection";
    // Disconnect still reports success although the failure has already released the link, so a
    // caller may call it regardless of how the sale ended.
    EXPECT_TRUE(sadt.Disconnect());
    ASSERT_TRUE(sadt.Connect());
    // The failed reply emptied the fields it lacks.
    sadt.SessionId = QStringLiteral("S-1");
    sadt.PhoneNumber = QStringLiteral("0821234567");
    sadt.ProductCode = QStringLiteral("B29");
    EXPECT_FALSE(sadt.DoBundleTopupRequest());
    EXPECT_EQ(sadt.LastErrorText, QStringLiteral("Bundle top-up failed: Invalid number \"12\""));
    ASSERT_TRUE(sacc.Connect());
    EXPECT_FALSE(sacc.GetAirtimeTopupRequest());
    EXPECT_EQ(sacc.LastErrorText, QStringLiteral("Airtime top-up failed: Invalid number \"12\""));
    EXPECT_FALSE(sacc.HoldsLink());
    EXPECT_TRUE(printer.jobs().isEmpty()) << "a refused voucher prints nothing";
}

// A list failure is worded by what the reply offers: its ErrorText when there is one, otherwise
// the event code. Both release the connection, so Connect is needed before the next call. A reply
// without an event code has its own text and leaves the link in place.
TEST_F(TopupMessagesTest, ListFailuresAndTheirReleases)
{
    fake.byEvent["GetProductList"] << FakeVasAnswer::line(reply("GetProductList", "5", ""))
                                   << FakeVasAnswer::line(
                                          reply("GetProductList", "5", "<ErrorText>No such network</ErrorText>"))
                                   << FakeVasAnswer::line(reply("GetProductList", QByteArray(), ""));
    fake.byEvent["listSuppliers"] << FakeVasAnswer::line(reply("listSuppliers", "12", ""));
    ASSERT_TRUE(sadt.Connect());
    EXPECT_FALSE(sadt.GetProductList());
    EXPECT_EQ(sadt.LastErrorText, QStringLiteral("Product list request failed with event code: 5"));
    EXPECT_FALSE(sadt.HoldsLink());
    ASSERT_TRUE(sadt.Connect());
    EXPECT_FALSE(sadt.GetProductList());
    EXPECT_EQ(sadt.LastErrorText, QStringLiteral("Product list request failed: No such network"));
    ASSERT_TRUE(sadt.Connect());
    EXPECT_FALSE(sadt.GetProductList());
    EXPECT_EQ(sadt.LastErrorText, QStringLiteral("Event code not found in response"));
    EXPECT_TRUE(sadt.HoldsLink());
    ASSERT_TRUE(sacc.Connect());
    EXPECT_FALSE(sacc.ListSuppliers());
    EXPECT_EQ(sacc.LastErrorText, QStringLiteral("Supplier list request failed with event code: 12"));
    EXPECT_FALSE(sacc.HoldsLink());
}

// The switch closes the connection instead of answering. Only the start of each error text is
// compared, as the rest depends on the socket error being reported.
TEST_F(TopupMessagesTest, HangUpIsLoggedByItsKind)
{
    fake.byEvent["GetVoucher"] << FakeVasAnswer::hangUp();
    fake.byEvent["DoBundleTopup"] << FakeVasAnswer::hangUp();
    ASSERT_TRUE(sadt.Connect());
    EXPECT_FALSE(sadt.GetAirtimeTopupRequest());
    EXPECT_TRUE(sadt.LastErrorText.startsWith(QStringLiteral("Airtime top-up error: "))) << sadt.LastErrorText;
    EXPECT_FALSE(sadt.HoldsLink());
    ASSERT_TRUE(sadt.Connect());
    // Session and phone are filled in again so that the bundle call cannot stop at the parameter
    // check before it reaches the socket.
    sadt.SessionId = QStringLiteral("S-1");
    sadt.PhoneNumber = QStringLiteral("0821234567");
    EXPECT_FALSE(sadt.DoBundleTopupRequest());
    // Either prefix is accepted here, because the broken connection may be reported by the bundle
    // call itself or as a socket error of the request.
    EXPECT_TRUE(sadt.LastErrorText.startsWith(QStringLiteral("Bundle top-up error: ")) ||
                sadt.LastErrorText.startsWith(QStringLiteral("Request socket error. ERROR-")))
        << sadt.LastErrorText;
}

// Looks for secrets across the whole log: the session sent, the session received, the PIN and the
// raw request must all be absent. Harmless values such as the phone number and SWREF-8 are logged
// in full, and a hidden node appears as ****.
TEST_F(TopupMessagesTest, LogLinesCarryMarksAndNeitherTheSessionNorTheRequest)
{
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(reply("GetVoucher", "0", kSoldData));
    sadt.SessionId = QStringLiteral("S-SECRET-1");
    ASSERT_TRUE(sadt.Connect());
    ASSERT_TRUE(sadt.GetAirtimeTopupRequest());
    const QString all = logs(sadt);
    EXPECT_FALSE(all.contains(QStringLiteral("S-SECRET-1")));
    EXPECT_FALSE(all.contains(QStringLiteral("S-NEW-55")));
    EXPECT_FALSE(all.contains(QStringLiteral("4321")));
    EXPECT_FALSE(all.contains(QStringLiteral("<request>")));
    EXPECT_TRUE(all.contains(QStringLiteral("Successfully extracted node text: ****")));
    QString initiating, received, sold, extracted;
    // Picks out one line of each kind; if several match, the last one is kept. A kind that never
    // occurs leaves its string empty, and the startsWith check below then fails.
    for (const QString& l : sadt.LogLines) {
        if (l.contains(QStringLiteral("Initiating airtime top-up request for phone: 082-123-4567")))
            initiating = l;
        if (l.contains(QStringLiteral("Received airtime top-up response")))
            received = l;
        if (l.contains(QStringLiteral("Airtime top-up successful, TransRef: 9001")))
            sold = l;
        if (l.contains(QStringLiteral("Successfully extracted node text: SWREF-8")))
            extracted = l;
    }
    // The mark does not follow the direction on the wire: the line about the received response
    // carries the same arrow as the one about the request. Reading the nodes and reporting the
    // result carry the opposite arrow.
    EXPECT_TRUE(initiating.startsWith(QStringLiteral(" -> ["))) << initiating;
    EXPECT_TRUE(received.startsWith(QStringLiteral(" -> ["))) << received;
    EXPECT_TRUE(sold.startsWith(QStringLiteral(" <- ["))) << sold;
    EXPECT_TRUE(extracted.startsWith(QStringLiteral(" <- ["))) << extracted;
}

// ---- the lists ----

TEST_F(TopupMessagesTest, ALongCatalogueLineIsReadWhole)
{
    QByteArray categories;
    int products = 0;
    // Grows the catalogue past 30000 bytes, one category per product, because TCP may deliver a
    // line of that length in several pieces and the client has to read on to its end. Product n
    // costs n+1 and a half, so the first is P0 at 1.50.
    while (categories.size() < 30000) {
        categories += "<Category type=\"Daily\"><Product><Description>Bundle " + QByteArray::number(products) +
                      "</Description><Amount>" + QByteArray::number(products + 1) + ".50</Amount><ProductCode>P" +
                      QByteArray::number(products) + "</ProductCode><Top5Seller>N</Top5Seller></Product></Category>";
        ++products;
    }
    fake.byEvent["GetProductList"] << FakeVasAnswer::line(reply("GetProductList", "0", categories));
    ASSERT_TRUE(sadt.Connect());
    ASSERT_TRUE(sadt.GetProductList()) << sadt.LastErrorText;
    EXPECT_GT(sadt.LastReply.size(), 30000);
    QList<TVasBundle> rows;
    QString reason;
    // GetProductList only fetches the reply and keeps it in LastReply; turning it into rows is
    // this separate step, with its own result and reason.
    ASSERT_TRUE(svas_ReadCatalogue(sadt.LastReply, rows, reason)) << reason;
    ASSERT_EQ(rows.size(), products);
    EXPECT_EQ(rows.last().ProductCode, QStringLiteral("P%1").arg(products - 1));
    // The last product has number products - 1 and therefore costs products + 0.5. Code and price
    // together prove that the end of the line arrived undamaged.
    EXPECT_DOUBLE_EQ(rows.last().Amount, products + 0.5);
}

// The amount is passed as text, not as a number, so that a test can also write one that does not
// parse, such as 12,50.
QByteArray product(const char* description, const char* amount, const char* code)
{
    return QByteArray("<Product><Description>") + description + "</Description><Amount>" + amount +
           "</Amount><ProductCode>" + code + "</ProductCode><Top5Seller>Y</Top5Seller></Product>";
}

// Daily occurs twice, with Monthly between. Rows must follow the document, so D3 comes after M1
// and is neither merged with D1 and D2 nor listed twice, as a search for products by category name
// would do. The last category holds both an apostrophe and double quotes, which would upset a
// search that puts the name in quotes.
TEST(TopupLists, CatalogueInDocumentOrderEachCategoryItsOwnProducts)
{
    const QString text =
        QString::fromLatin1("<response><data><Category type=\"Daily\">" + product("100MB", "12", "D1") +
                            product("250MB", "29", "D2") + "</Category><Category type=\"Monthly\">" +
                            product("1GB", "99.00", "M1") + "</Category><Category type=\"Daily\">" +
                            product("50MB", "5", "D3") + "</Category><Category type=\"Bob's &quot;best&quot;\">" +
                            product("X", "1", "Q1") + "</Category></data></response>");
    QList<TVasBundle> rows;
    QString reason;
    ASSERT_TRUE(svas_ReadCatalogue(text, rows, reason)) << reason;
    ASSERT_EQ(rows.size(), 5);
    QStringList codes;
    for (const TVasBundle& b : rows)
        codes << b.Type + QLatin1Char('/') + b.ProductCode;
    EXPECT_EQ(codes.join(QLatin1Char(' ')), QStringLiteral("Daily/D1 Daily/D2 Monthly/M1 Daily/D3 Bob's \"best\"/Q1"));
    EXPECT_EQ(rows[1].Description, QStringLiteral("250MB"));
    EXPECT_DOUBLE_EQ(rows[2].Amount, 99);
    EXPECT_EQ(rows[2].Top5Seller, QStringLiteral("Y"));
}

// A decimal comma is not accepted. Reading stops at 12,50, so D1 is kept, D2 is rejected and D3 is
// never reached although it is valid. A caller must go by the return value, since a failed read
// can still leave rows behind.
TEST(TopupLists, ABadAmountStopsTheCatalogueKeepingTheRowsBefore)
{
    const QString text =
        QString::fromLatin1("<response><Category type=\"Daily\">" + product("100MB", "12", "D1") +
                            product("250MB", "12,50", "D2") + product("1GB", "99", "D3") + "</Category></response>");
    QList<TVasBundle> rows;
    QString reason;
    EXPECT_FALSE(svas_ReadCatalogue(text, rows, reason));
    EXPECT_EQ(reason, QStringLiteral("'12,50' is not a valid floating point value"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].ProductCode, QStringLiteral("D1"));
}

// A missing element is not an error: the readers return true and leave the list empty, so a caller
// has to tell "nothing offered" from "failed" by the result and not by the row count.
TEST(TopupLists, RepliesWithoutTheirElementsGiveEmptyLists)
{
    QList<TVasBundle> bundles;
    QList<TVasSupplier> suppliers;
    QString reason;
    EXPECT_TRUE(svas_ReadCatalogue(QStringLiteral("<response><data><Category type=\"A\"/></data></response>"), bundles,
                                   reason));
    EXPECT_TRUE(bundles.isEmpty());
    EXPECT_TRUE(svas_ReadSuppliers(
        QStringLiteral("<response><data><Supplier><Code>X</Code></Supplier></data></response>"), suppliers, reason));
    EXPECT_TRUE(suppliers.isEmpty()) << "a Supplier outside Suppliers is not listed";
    ASSERT_TRUE(
        svas_ReadSuppliers(QStringLiteral("<response><data><Suppliers><Supplier><Code>C1</Code><Name>Chat Co</Name>"
                                          "</Supplier><Supplier><Name>No code</Name></Supplier><Supplier><Code>C3"
                                          "</Code><Name>Third</Name></Supplier></Suppliers></data></response>"),
                           suppliers, reason));
    // All three suppliers are listed, including the one with no Code, whose field is left empty.
    // Whoever uses a row must be ready for a supplier without a code.
    ASSERT_EQ(suppliers.size(), 3);
    EXPECT_EQ(suppliers[0].Name, QStringLiteral("Chat Co"));
    EXPECT_TRUE(suppliers[1].Code.isEmpty());
    EXPECT_EQ(suppliers[2].Code, QStringLiteral("C3"));
}

// ---- the voucher slip ----

QByteArray voucherData(const QByteArray& pin, const QByteArray& barCode)
{
    return "<Reference>SWREF-4</Reference><TransRef>321</TransRef><PIN>" + pin +
           "</PIN><Serial>SN-88</Serial>"
           "<Amount>20</Amount><Ref>REF-2</Ref><Date>2026-12-16</Date><BarCode>" +
           barCode +
           "</BarCode>"
           "<Reprint>false</Reprint><ExpiryDate>2027-12-16</ExpiryDate><Text><Header>Chat 4 Change</Header>"
           "<Body>Dial *120*4# to load</Body><Help>Help: 0800 000 000</Help><Footer>Thank you</Footer></Text>"
           "<PrintLines/>" +
           QByteArray(kRecon).replace("amount=\"29.5\"", "amount=\"20\"") + "<ErrorCode>0</ErrorCode>";
}

TEST_F(TopupMessagesTest, VoucherSlipAsGoldenBytes)
{
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(
        reply("GetVoucher", "0", voucherData("1234567890123456", "6001234567890")));
    ASSERT_TRUE(sacc.Connect());
    // A successful sale prints its slip within this call; the test never asks for printing.
    ASSERT_TRUE(sacc.GetAirtimeTopupRequest()) << sacc.LastErrorText;
    EXPECT_EQ(sacc.TransRef, 321);
    EXPECT_FALSE(logs(sacc).contains(QStringLiteral("1234567890123456"))) << "the PIN is never logged";
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    // Compares the whole job with the stored file, so any change to the layout needs a new golden
    // file. The checks after it name the two parts that matter most, which makes a difference
    // easier to place.
    expectGolden(QStringLiteral("c4c-voucher-slip.bin"), jobs.first());
    const QString text = sfgt_ReadEscPos(jobs.first()).lines().join(QLatin1Char('\n'));
    // The PIN is printed in groups of four so that it can be typed in from the slip.
    EXPECT_TRUE(text.contains(QStringLiteral("1234 5678 9012 3456")));
    // The thirteen digits must stand directly between the bar code command and its terminator,
    // with nothing in between.
    EXPECT_TRUE(jobs.first().contains(esc::kEan13 + QByteArray("6001234567890") + esc::kBarcodeEnd));
}

// A bar code as the switch might send it, and whether it may be placed inside the printer's EAN-13
// command.
struct BarCodeCase {
    const char* barCode;
    bool command;
};

class VoucherBarCode : public TopupMessagesTest, public ::testing::WithParamInterface<BarCodeCase> {};

TEST_P(VoucherBarCode, OnlyTwelveOrThirteenDigitsGoIntoTheCommand)
{
    const BarCodeCase c = GetParam();
    // The fields are set directly and PrintVoucher is called on its own, so this test needs
    // neither a connection nor a reply.
    sacc.BarCode = QString::fromLatin1(c.barCode);
    sacc.PIN = QStringLiteral("123456789012");
    ASSERT_TRUE(sacc.PrintVoucher()) << sacc.LastSlipError;
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    // A bar code that does not fit leaves the command out, but the slip still prints and
    // PrintVoucher still succeeds.
    EXPECT_EQ(jobs.first().contains(esc::kEan13), c.command);
    // The text line is always there, without control characters.
    const QByteArray printable = sp_PrintableText(sacc.BarCode).toLatin1();
    EXPECT_TRUE(jobs.first().contains(printable + "\r\n"));
    // The escape sequence hidden in one of the bar codes must not reach the printer, where it
    // would be carried out as a paper feed. The literal is split because d and 9 are hex digits
    // and would otherwise be read as part of the \x escape.
    EXPECT_FALSE(jobs.first().contains("\x1b"
                                       "d9"));
    EXPECT_TRUE(
        sfgt_ReadEscPos(jobs.first()).lines().join(QLatin1Char('\n')).contains(QStringLiteral("1234 5678 9012")));
}

// Twelve and thirteen digits are accepted, fourteen and five are not. Two cases have a fitting
// length but wrong characters: 60012345678a is twelve long, and the one with the escape sequence
// is 5 + 1 + 2 + 5 = 13. They show that counting characters is not enough.
INSTANTIATE_TEST_SUITE_P(Cases, VoucherBarCode,
                         ::testing::Values(BarCodeCase{"600123456789", true}, BarCodeCase{"6001234567890", true},
                                           BarCodeCase{"60012345678901", false}, BarCodeCase{"12345", false},
                                           BarCodeCase{"60012345678a", false},
                                           BarCodeCase{"60012\x1b"
                                                       "d9"
                                                       "12345",
                                                       false},
                                           BarCodeCase{"", false}));

// By the time the slip is printed the switch has already issued the voucher, so a printer failure
// must not turn the sale into a failure. The call returns true, and the problem is reported
// through LastSlipError and the log.
TEST_F(TopupMessagesTest, AVoucherWhoseSlipDoesNotPrintStaysIssued)
{
    // Replaces the capturing printer from SetUp with a local port on which no printer is expected
    // to listen, so that the print job fails.
    Glob().SessionPrinter = QStringLiteral("tcp://127.0.0.1:1");
    RawPrintTimeouts t;
    // Short waits keep the test quick should the connection attempt hang instead of being refused
    // at once. They are set as defaults because the print happens inside the sale, where the test
    // cannot pass its own.
    t.connectMs = 500;
    t.sendMs = 500;
    t.closeWaitMs = 200;
    sp_SetDefaultPrintTimeouts(t);
    fake.byEvent["GetVoucher"] << FakeVasAnswer::line(reply("GetVoucher", "0", voucherData("1234", "1")));
    ASSERT_TRUE(sacc.Connect());
    EXPECT_TRUE(sacc.GetAirtimeTopupRequest()) << sacc.LastErrorText;
    // The only sign on the client that the customer has no slip, so a caller has to look here even
    // after a successful sale.
    EXPECT_FALSE(sacc.LastSlipError.isEmpty());
    EXPECT_TRUE(logs(sacc).contains(QStringLiteral("Voucher slip not printed: ")));
}

} // namespace
