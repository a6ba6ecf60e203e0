/*
 * Runs the card terminal client against a fake service on the local host, checking both what it
 * sends and what it makes of the answers. A test queues answers on peer, which are used up in
 * order as messages arrive, fills a client through prepare(), calls PEDPaymentReq, then reads the
 * client's fields, the messages the peer kept and the print jobs. A payment that went out but got
 * no usable answer is followed by a reversal, so such tests queue a further answer for it.
 * Framing, message text, code tables and expiry dates are tested by direct calls, without a
 * connection.
 */
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/FakeESocketPeer.h"
#include "support/RecordingPrinter.h"
#include "support/TillTestEnv.h"
#include "tender/card/SysESocketPOSAPI.h"
#include "support/EventWait.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QTcpServer>

using namespace till;
using namespace till::test;

namespace {

// Must stay above the constants below, which are built from it through wrap() at start-up: objects
// in one source file are initialised in the order they are written. Placed after kApproved, it
// would not yet be constructed when that text is put together.
const QByteArray kNs = "http://esocket.invalid/Postilion/eSocket.POS/";

// Envelope for the service's side of the talk. inner goes in as it stands, without escaping, so it
// must already be well-formed markup.
QByteArray wrap(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Esp:Interface Version=\"1.0\" xmlns:Esp=\"" + kNs + "\">" +
           inner + "</Esp:Interface>";
}

// TerminalId PED-01 and TransactionId 42 equal the values prepare() sets, so a reply built here
// counts as the answer to the test's payment. The attributes argument must not name these or Type
// again, since a doubled attribute is not well-formed XML. Cases that need another id write the
// element out or replace the text.
QByteArray transaction(const QByteArray& attributes, const QByteArray& children = QByteArray())
{
    return wrap("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"42\" Type=\"PURCHASE\" " + attributes + ">" +
                children + "</Esp:Transaction>");
}

// The amounts are those prepare() asks for, 25000 and 5000, because an approval naming another
// TransactionAmount is refused. Track2 and PinData are included to show that the client does not
// keep them. Several cases cut or swap pieces of this text by exact match, one of them with the
// blank behind the amount, so respelling an attribute here would leave those replacements without
// effect.
const QByteArray kApproved = transaction(
    "ActionCode=\"APPROVE\" ResponseCode=\"00\" MessageReasonCode=\"9791\" TransactionAmount=\"25000\" "
    "CashbackAmount=\"5000\" CardNumber=\"4111111111111111\" ExpiryDate=\"2712\" AuthorizationNumber=\"AUTH7\" "
    "RetrievalRefNr=\"RRN1\" MerchantId=\"M1\" PanEntryMode=\"5\" CardProductName=\"VISA\" "
    "Track2=\"4111111111111111=2712101\" PinData=\"ABCDEF0123\" EmvApplicationLabel=\"VISA CREDIT\" "
    "EmvApplicationTransactionCounter=\"0017\" ExtendedPaymentPeriod=\"3\"",
    "<Esp:Balance AccountType=\"10\" AmountType=\"2\" AuthorizationId=\"7\" Sign=\"C\"/>");

// Names no TransactionAmount: the answer to a reversal may leave it out, while one that names a
// different amount is refused.
const QByteArray kReversalApproved = transaction("Reversal=\"TRUE\" ActionCode=\"APPROVE\" ResponseCode=\"00\"");

// The client reads past events while it waits for the reply, up to its MaxEvents limit.
QByteArray event(const char* id)
{
    return wrap(QByteArray("<Esp:Event TerminalId=\"PED-01\" EventId=\"") + id + "\"/>");
}
// A question from the service in the middle of a transaction. The client answers the first one
// with a callback message and goes on waiting; a second one in the same transaction is taken as
// the reply itself.
const QByteArray kCallback =
    wrap("<Esp:Callback TerminalId=\"PED-01\" EventId=\"DATA_REQUIRED\" DataType=\"CASHBACK_AMOUNT\"/>");
const QByteArray kInitApproved = wrap("<Esp:Admin TerminalId=\"PED-01\" Action=\"INIT\" ActionCode=\"APPROVE\"/>");
const QByteArray kInitDeclined =
    wrap("<Esp:Admin TerminalId=\"PED-01\" Action=\"INIT\" ActionCode=\"DECLINE\" MessageReasonCode=\"9641\"/>");
const QByteArray kCloseApproved = wrap("<Esp:Admin TerminalId=\"PED-01\" Action=\"CLOSE\" ActionCode=\"APPROVE\"/>");

class ESocketTest : public TillTest {
protected:
    // The base set-up runs first, so the settings made here on the shared SysGlobals are put on
    // top of it. The printer name, the company name and both bold sequences turn up again in the
    // slip that declineSlip() expects.
    void SetUp() override
    {
        TillTest::SetUp();
        SysGlobals& g = Glob();
        g.CardTerminal.DefaultPrinter = QStringLiteral("CARDSLIP");
        g.CompanyDetails.COName = QStringLiteral("BREVANT STORES");
        // The length is given because a QByteArray made from a bare literal ends at the first zero
        // byte. PrtReverseBoldOff below ends in one and would come out two bytes long instead of
        // three.
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        g.PrtReverseBoldOff = QByteArray("\x1b\x45\x00", 3);
        // Fixes the time that the slip prints, as 02/03/2026 09:30; with the running clock the
        // byte comparison would fail.
        Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15)));
        // Listening has to come before prepare(), which reads peer.port(). A fatal failure in
        // SetUp makes googletest skip the test body, so no payment is tried without a peer.
        ASSERT_TRUE(peer.listen());
    }
    void TearDown() override
    {
        // The null QDateTime takes the place of the instant set in SetUp, so that it does not
        // carry over into a later test.
        Clock::setFixed(QDateTime());
        TillTest::TearDown();
    }
    // Fills the client with one standard payment: 25000 with 5000 cash back, transaction 42, sent
    // as a PURCHASE under the default POSCSH. Tests change single fields after this call, since it
    // would overwrite anything set before it.
    void prepare(TSysESocketPOSAPI& api, const QString& txTp = QStringLiteral("POSCSH"))
    {
        api.Host = QStringLiteral("127.0.0.1");
        api.Port = peer.port();
        // Leaves room for the answers that arrive in several delayed writes. Tests that provoke a
        // time-out lower it to 300 or 400 so that they end quickly.
        api.ReponseTimeOut = 1500;
        api.TxTp = txTp;
        api.CCYName = QStringLiteral("Rand");
        api.CurrencyCode = 710;
        api.TerminalId = QStringLiteral("PED-01");
        api.TransactionId = 42;
        api.TransactionAmount = 25000;
        api.CashbackAmount = 5000;
        // Keeps the pause between initialisation attempts short, as two tests go through all three
        // attempts.
        api.InitRetryGapMs = 10;
    }
    // The one element of that name in a message the peer received.
    static QDomElement element(const QByteArray& message, const QString& tag)
    {
        // The document is static so that it outlives the returned element, which is a handle into
        // its tree. The next call replaces the document, so finish reading one element before
        // fetching another.
        static QDomDocument doc;
        doc = QDomDocument();
        doc.setContent(message);
        const QDomNodeList all = doc.elementsByTagName(tag);
        // Null stands for no match, for more than one and for text that did not parse. A test that
        // checks for null therefore also notices an element that appears twice.
        return all.size() == 1 ? all.at(0).toElement() : QDomElement();
    }
    FakeESocketPeer peer;
    RecordingPrinter printer;
};

// --- framing -------------------------------------------------------------------------------

struct FrameCase {
    int size;
    QByteArray prefix;
};

class ESocketFraming : public ::testing::TestWithParam<FrameCase> {};

// Two length bytes, high byte first, serve up to 65534: 300 is 0x012c and gives 01 2c. 65535 would
// be ff ff, which is the mark of the long form, so from there on ff ff is followed by four length
// bytes: 70000 is 0x00011170 and gives ff ff 00 01 11 70.
TEST_P(ESocketFraming, TheLengthGoesInTwoBytesUpTo65534AndElseBehindFFFF)
{
    const FrameCase c = GetParam();
    const QByteArray frame = TSysESocketPOSAPI::FrameMessage(QString(c.size, QLatin1Char('a')));
    // Compared as hex so that a mismatch, zero bytes included, can be read in the test output.
    EXPECT_EQ(frame.left(c.prefix.size()).toHex(), c.prefix.toHex());
    EXPECT_EQ(frame.size(), c.prefix.size() + c.size);
}

// 65534 and 65535 stand on either side of the switch to the long form. The explicit lengths keep
// the zero bytes, at which a bare literal would end.
INSTANTIATE_TEST_SUITE_P(Sizes, ESocketFraming,
                         ::testing::Values(FrameCase{0, QByteArray("\x00\x00", 2)},
                                           FrameCase{300, QByteArray("\x01\x2c", 2)},
                                           FrameCase{65534, QByteArray("\xff\xfe", 2)},
                                           FrameCase{65535, QByteArray("\xff\xff\x00\x00\xff\xff", 6)},
                                           FrameCase{70000, QByteArray("\xff\xff\x00\x01\x11\x70", 6)}));

// Each character becomes one byte, so the length counts characters and not UTF-8 bytes. The text
// has seven characters, which gives the prefix 00 07 and nine bytes in all, with the euro sign as
// a single question mark.
TEST(ESocketFrame, CharactersOutsideAsciiBecomeQuestionMarks)
{
    EXPECT_EQ(TSysESocketPOSAPI::FrameMessage(QStringLiteral("R\u00e9sum\u00e9\u20ac")),
              QByteArray("\x00\x07R?sum??", 9));
}

// --- messages ------------------------------------------------------------------------------

TEST_F(ESocketTest, TheMessagesAreWrittenAsTheServiceExpects)
{
    TSysESocketPOSAPI api;
    prepare(api);
    // The messages are compared as text and not as parsed XML, so the order of attributes, the
    // Version and the choice between an empty tag pair and a self-closing tag are all fixed here.
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Esp:Interface Version=\"1\" "
                                        "xmlns:Esp=\"http://esocket.invalid/Postilion/eSocket.POS/\">");
    // The 5000 cash back set by prepare() does not appear in the message; a withdrawal hands its
    // cash back over in the answer to the callback.
    EXPECT_EQ(
        api.TransactionMessage(QStringLiteral("PURCHASE")),
        head + QStringLiteral("<Esp:Transaction CurrencyCode=\"710\" TerminalId=\"PED-01\" TransactionAmount=\"25000\" "
                              "TransactionId=\"42\" Type=\"PURCHASE\"></Esp:Transaction></Esp:Interface>"));
    // The reversal carries the id, type and amount of the payment it undoes, adds the Reversal
    // flag and leaves CurrencyCode out.
    EXPECT_EQ(api.ReversalMessage(QStringLiteral("REFUND")),
              head + QStringLiteral("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"42\" Type=\"REFUND\" "
                                    "Reversal=\"TRUE\" TransactionAmount=\"25000\"/></Esp:Interface>"));
    EXPECT_EQ(api.CloseMessage(),
              head + QStringLiteral("<Esp:Admin TerminalId=\"PED-01\" Action=\"CLOSE\"/></Esp:Interface>"));
    // This message alone has Version 1.0 on its Interface element. The replacement works on a copy
    // of head and does not touch the XML declaration, because the search is case-sensitive and the
    // declaration spells version with a small v.
    EXPECT_EQ(
        api.CallbackMessage(15000),
        QString(head).replace(QStringLiteral("Version=\"1\""), QStringLiteral("Version=\"1.0\"")) +
            QStringLiteral("<Esp:Callback TerminalId=\"PED-01\" EventId=\"DATA_REQUIRED\" ResponseData=\"15000\"/>"
                           "</Esp:Interface>"));
    // The start and the end of the registration list are spelled out, and the count below fixes
    // nine events in all. DATA_REQUIRED is registered as a CALLBACK and so is not among the nine.
    const QString init = api.InitMessage();
    EXPECT_TRUE(
        init.startsWith(head + QStringLiteral("<Esp:Admin Action=\"INIT\" TerminalId=\"PED-01\">"
                                              "<Esp:Register EventId=\"UNSOLICITED_CARD_READ\" Type=\"EVENT\"/>")));
    EXPECT_TRUE(init.endsWith(QStringLiteral("<Esp:Register EventId=\"PROMPT_PAN\" Type=\"EVENT\"/>"
                                             "<Esp:Register EventId=\"DATA_REQUIRED\" Type=\"CALLBACK\"/></Esp:Admin>"
                                             "</Esp:Interface>")));
    EXPECT_EQ(init.count(QStringLiteral("Type=\"EVENT\"")), 9);
}

TEST_F(ESocketTest, AttributeValuesAreEscapedSoNoValueAddsMarkup)
{
    TSysESocketPOSAPI api;
    prepare(api);
    // This value would close its own quote, add a Reversal attribute and open a second
    // Transaction. Put in unescaped, the text would not parse or would hold two Transaction
    // elements, and element() returns null for both. Escaped, the value comes back from the parser
    // unchanged.
    api.TerminalId = QStringLiteral("P\"1\" Reversal=\"TRUE\"/><Esp:Transaction x=\"&<");
    const QString text = api.TransactionMessage(QStringLiteral("PURCHASE"));
    const QDomElement t = element(text.toUtf8(), QStringLiteral("Esp:Transaction"));
    ASSERT_FALSE(t.isNull()) << text.toStdString();
    EXPECT_EQ(t.attribute(QStringLiteral("TerminalId")), api.TerminalId);
    EXPECT_FALSE(t.hasAttribute(QStringLiteral("Reversal")));
}

TEST_F(ESocketTest, TheNamespaceIsASetting)
{
    // Set before the client is created, so this test does not show whether a later change reaches
    // a client that already exists.
    Glob().ESocketNamespace = QStringLiteral("urn:test:esp");
    TSysESocketPOSAPI api;
    EXPECT_TRUE(api.CloseMessage().contains(QStringLiteral("xmlns:Esp=\"urn:test:esp\"")));
}

// --- one transaction against the fake service --------------------------------------------------

TEST_F(ESocketTest, AnApprovedPurchaseKeepsNoTrackOrPinAndMasksTheCard)
{
    peer.answers << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    prepare(api);
    // Taken before the payment because the reply is written into the same fields the message is
    // built from. Afterwards CurrencyCode reads 0 and the text would come out differently.
    const QString expected = api.TransactionMessage(QStringLiteral("PURCHASE"));
    ASSERT_TRUE(api.PEDPaymentReq()) << api.LastErrorMessage().toStdString();
    // Fatal, because the next line reads messages[0], which must exist.
    ASSERT_EQ(peer.messages.size(), 1);
    EXPECT_EQ(QString::fromLatin1(peer.messages[0]).toStdString(), expected.toStdString());
    EXPECT_EQ(api.CurrencyCode, 0); // the reply's attributes replace the request's
    // The twelve leading digits of the sixteen become stars and the last four stay.
    EXPECT_EQ(api.CardNumber, QStringLiteral("************1111"));
    EXPECT_EQ(api.AuthorizationNumber, QStringLiteral("AUTH7"));
    EXPECT_EQ(api.TransactionAmount, 25000);
    EXPECT_EQ(api.CashbackAmount, 5000);
    // Held as a plain number with the year first, 2712 for December 2027; ExpiryText turns it
    // round for reading.
    EXPECT_EQ(api.ExpiryDate, 2712);
    EXPECT_EQ(TSysESocketPOSAPI::ExpiryText(api.ExpiryDate), QStringLiteral("12/27"));
    EXPECT_EQ(api.PanEntryMode, 5);
    EXPECT_EQ(api.PosCondition, 6); // not in the reply
    EXPECT_EQ(api.AccountType, 10);
    EXPECT_EQ(api.AmountType, 2);
    EXPECT_EQ(api.AuthorizationId, 7);
    EXPECT_EQ(api.Sign, QStringLiteral("C"));
    EXPECT_EQ(api.ExtendedPaymentPeriod, 3);
    // Masking the fields is not enough, since the reply's text and the log are kept too. Both must
    // be free of the full card number, which also sits inside Track2, and of the PIN data. In the
    // stored reply the Track2 attribute stays, but with an empty value.
    EXPECT_FALSE(api.LastResponse().contains(QStringLiteral("4111111111111111")));
    EXPECT_FALSE(api.LastResponse().contains(QStringLiteral("ABCDEF0123")));
    EXPECT_TRUE(api.LastResponse().contains(QStringLiteral("Track2=\"\"")));
    EXPECT_TRUE(api.LastResponse().contains(QStringLiteral("CardNumber=\"************1111\"")));
    EXPECT_FALSE(api.LogMessages.join(u'\n').contains(QStringLiteral("4111111111111111")));
    EXPECT_FALSE(api.LogMessages.join(u'\n').contains(QStringLiteral("ABCDEF0123")));
    EXPECT_TRUE(
        api.LogMessages.join(u'\n').contains(QStringLiteral("PEDTransact: Transaction completed successfully")));
    // An approval puts nothing on the printer here; the slip checked further down belongs to a
    // declined transaction.
    EXPECT_TRUE(printer.jobs.isEmpty());
}

TEST_F(ESocketTest, AReplyWithoutPosConditionOrBalanceGivesTheDefaults)
{
    // The amounts are still named, since for a payment of 25000 an approval without
    // TransactionAmount is refused. What is left out is PosCondition, which then reads 6, and the
    // Balance element, whose numbers read 0 and whose Sign is empty.
    peer.answers << FakeESocketAnswer::reply(
        transaction("ActionCode=\"APPROVE\" ResponseCode=\"00\" TransactionAmount=\"25000\" CashbackAmount=\"5000\""));
    TSysESocketPOSAPI api;
    prepare(api);
    ASSERT_TRUE(api.PEDPaymentReq()) << api.LastErrorMessage().toStdString();
    EXPECT_EQ(api.PosCondition, 6);
    EXPECT_EQ(api.AccountType, 0);
    EXPECT_EQ(api.AmountType, 0);
    EXPECT_EQ(api.AuthorizationId, 0);
    EXPECT_TRUE(api.Sign.isEmpty());
}

struct DeliveryCase {
    // Becomes the ending of the test's name, so googletest needs it to be unique within the table
    // and made of letters and digits.
    const char* name;
    // A function, so the answer is built when the case runs and not when the table is filled.
    std::function<FakeESocketAnswer()> answer;
};

class ESocketDelivery : public ESocketTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(ESocketDelivery, TheReplyIsReadWhole)
{
    peer.answers << GetParam().answer();
    TSysESocketPOSAPI api;
    prepare(api);
    ASSERT_TRUE(api.PEDPaymentReq()) << api.LastErrorMessage().toStdString();
    EXPECT_EQ(api.AuthorizationNumber, QStringLiteral("AUTH7"));
    // A reversal is an Esp:Transaction element as well, so a count of 1 also shows that the reply
    // was accepted without one being sent.
    EXPECT_EQ(peer.count("<Esp:Transaction"), 1);
    EXPECT_EQ(peer.count("Esp:Callback"), 0);
}

// TCP keeps no borders between messages: one read may bring part of a frame or several frames at
// once. The cases cut and join the same approval in different ways, and the result must be the
// same for each.
INSTANTIATE_TEST_SUITE_P(
    Ways, ESocketDelivery,
    ::testing::Values(
        DeliveryCase{"EventsFirst",
                     [] {
                         return FakeESocketAnswer::after({event("PROMPT_INSERT_CARD"), event("PROMPT_PIN")}, kApproved);
                     }},
        DeliveryCase{"SplitOverWrites", [] { return FakeESocketAnswer::split(kApproved, 5); }},
        DeliveryCase{
            "LengthSplitItself",
            [] {
                // The first write brings half of the two-byte length, so the size of the message
                // is not known until the second write arrives.
                const QByteArray all = FakeESocketAnswer::frame(kApproved);
                return FakeESocketAnswer::raw(all.left(1)).then({FakeESocketStep::Kind::Write, all.mid(1), 40});
            }},
        DeliveryCase{"FollowedByMoreBytes",
                     [] {
                         // The bytes behind the reply, a whole event frame and then a few that
                         // form no complete one, must not spoil the approval read before them.
                         return FakeESocketAnswer::raw(FakeESocketAnswer::frame(kApproved) +
                                                       FakeESocketAnswer::frame(event("REMOVE_CARD")) + "\x01\x02junk");
                     }},
        DeliveryCase{"EventsAndReplyInOneWrite",
                     [] {
                         return FakeESocketAnswer::raw(FakeESocketAnswer::frame(event("CARD_INSERTED")) +
                                                       FakeESocketAnswer::frame(kApproved));
                     }},
        DeliveryCase{"FourByteFrame", [] { return FakeESocketAnswer::raw(FakeESocketAnswer::frame4(kApproved)); }},
        DeliveryCase{"LongerThan65535",
                     [] {
                         // The 70000 filler characters push the message past what two length bytes
                         // can express. The unknown Pad element has to be passed over, as the
                         // fields are still read from the Transaction.
                         const QByteArray big = QByteArray(kApproved).replace(
                             "<Esp:Balance", "<Esp:Pad Text=\"" + QByteArray(70000, 'x') + "\"/><Esp:Balance");
                         return FakeESocketAnswer::reply(big);
                     }},
        DeliveryCase{"ThenClosed",
                     [] {
                         return FakeESocketAnswer::reply(kApproved).then({FakeESocketStep::Kind::Close, {}, 0});
                     }}),
    [](const ::testing::TestParamInfo<DeliveryCase>& i) { return std::string(i.param.name); });

TEST_F(ESocketTest, AWithdrawalAnswersTheCallbackOnceWithTheCashBack)
{
    // The first answer sends an event and the callback. The second one, the approval, goes out
    // when the client's message with the cash back arrives.
    peer.answers << FakeESocketAnswer::after({event("PROMPT_INSERT_CARD"), kCallback}, QByteArray())
                 << FakeESocketAnswer::reply(transaction(
                        "ActionCode=\"APPROVE\" ResponseCode=\"00\" TransactionAmount=\"0\" CashbackAmount=\"15000\""));
    peer.answers.first().steps.removeLast(); // the callback waits for its answer
    TSysESocketPOSAPI api;
    prepare(api, QStringLiteral("POSCBK"));
    // A withdrawal has no goods amount: the Transaction goes out with 0 and the 15000 travels in
    // the callback's ResponseData, which the checks on both messages confirm.
    api.TransactionAmount = 0;
    api.CashbackAmount = 15000;
    ASSERT_TRUE(api.PEDPaymentReq()) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.messages.size(), 2);
    const QDomElement t = element(peer.messages[0], QStringLiteral("Esp:Transaction"));
    EXPECT_EQ(t.attribute(QStringLiteral("TransactionAmount")), QStringLiteral("0"));
    EXPECT_EQ(t.attribute(QStringLiteral("Type")), QStringLiteral("PURCHASE"));
    EXPECT_FALSE(peer.messages[0].contains("15000"));
    const QDomElement c = element(peer.messages[1], QStringLiteral("Esp:Callback"));
    EXPECT_EQ(c.attribute(QStringLiteral("ResponseData")), QStringLiteral("15000"));
    EXPECT_EQ(api.CashbackAmount, 15000);
    EXPECT_EQ(peer.connections, 2); // the connect check and the one exchange
}

struct SentAmountCase {
    const char* name;
    QByteArray attributes; // of the approval
    // False means that the approval is refused and the transaction is reversed.
    bool taken;
};

class ESocketSentAmounts : public ESocketTest, public ::testing::WithParamInterface<SentAmountCase> {};

// A withdrawal sends TransactionAmount 0 and its cash back in the callback; the approval is
// matched on those, a missing amount reading as 0.
TEST_P(ESocketSentAmounts, AnApprovalIsMatchedOnWhatWasSent)
{
    // The last of the three answers is used by the refused cases alone, as the answer to their
    // reversal.
    peer.answers << FakeESocketAnswer::after({kCallback}, QByteArray())
                 << FakeESocketAnswer::reply(
                        transaction("ActionCode=\"APPROVE\" ResponseCode=\"00\" " + GetParam().attributes))
                 << FakeESocketAnswer::reply(kReversalApproved);
    peer.answers.first().steps.removeLast(); // the callback waits for its answer
    TSysESocketPOSAPI api;
    prepare(api, QStringLiteral("POSCBK"));
    api.TransactionAmount = 0;
    api.CashbackAmount = 15000;
    EXPECT_EQ(api.PEDPaymentReq(), GetParam().taken) << api.LastErrorMessage().toStdString();
    EXPECT_EQ(api.ReversalTried(), !GetParam().taken);
    EXPECT_EQ(peer.count("Reversal=\"TRUE\""), GetParam().taken ? 0 : 1);
    if (!GetParam().taken) {
        EXPECT_TRUE(api.FailureBeforeReversal().contains(QStringLiteral("not the answer to this payment")))
            << api.FailureBeforeReversal().toStdString();
    }
}

// The amount may be left out here because 0 was sent; for a purchase of 25000 the same gap is
// refused. Cash back may be missing as well, but if it is named it must be 15000, and text that is
// no number is refused instead of being read as 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, ESocketSentAmounts,
    ::testing::Values(SentAmountCase{"BothEchoed", "TransactionAmount=\"0\" CashbackAmount=\"15000\"", true},
                      SentAmountCase{"AmountLeftOut", "CashbackAmount=\"15000\"", true},
                      SentAmountCase{"CashBackLeftOut", "TransactionAmount=\"0\"", true},
                      SentAmountCase{"AnotherCashBack", "TransactionAmount=\"0\" CashbackAmount=\"99999\"", false},
                      SentAmountCase{"CashBackNotANumber", "TransactionAmount=\"0\" CashbackAmount=\"lots\"", false},
                      SentAmountCase{"AnAmountNeverAsked", "TransactionAmount=\"15000\" CashbackAmount=\"15000\"",
                                     false}),
    [](const ::testing::TestParamInfo<SentAmountCase>& i) { return std::string(i.param.name); });

// The peer receives three messages: the transaction, one answer to the first callback, and the
// reversal. The second callback gets no answer of its own, and since it holds no Transaction
// element the payment counts as failed.
TEST_F(ESocketTest, ASecondCallbackIsTakenAsTheReplyAndTheTransactionIsReversed)
{
    peer.answers << FakeESocketAnswer::reply(kCallback) << FakeESocketAnswer::reply(kCallback)
                 << FakeESocketAnswer::reply(kReversalApproved);
    TSysESocketPOSAPI api;
    prepare(api);
    EXPECT_FALSE(api.PEDPaymentReq());
    ASSERT_EQ(peer.messages.size(), 3);
    EXPECT_EQ(peer.count("Esp:Callback"), 1);
    EXPECT_EQ(peer.count("Reversal=\"TRUE\""), 1);
    EXPECT_TRUE(api.Response.contains(QLatin1String("Esp:Interface")));
    EXPECT_TRUE(api.ReversalTried());
    EXPECT_FALSE(api.ReversalOpen());
    EXPECT_TRUE(printer.jobs.isEmpty());
}

TEST_F(ESocketTest, ATypeNotInTheTableSendsNothing)
{
    // Codes are matched with their case, so poscsh is unknown although POSCSH is a purchase. An
    // unknown or empty code is turned down before the connect check, which is why the peer counts
    // no connection at all.
    for (const QString& txTp : {QStringLiteral("poscsh"), QStringLiteral("POSXXX"), QString()}) {
        TSysESocketPOSAPI api;
        prepare(api, txTp);
        EXPECT_FALSE(api.PEDPaymentReq());
        EXPECT_FALSE(api.LastErrorMessage().isEmpty());
    }
    EXPECT_EQ(peer.connections, 0);
    EXPECT_EQ(TSysESocketPOSAPI::TypeFor(QStringLiteral("POSVSA")), QStringLiteral("LOAD"));
    EXPECT_EQ(TSysESocketPOSAPI::TypeFor(QStringLiteral("POSLBR")), QStringLiteral("REFUND"));
    EXPECT_EQ(TSysESocketPOSAPI::TypeFor(QStringLiteral("POSWLD")), QStringLiteral("PURCHASE"));
}

// --- failures and reversals ------------------------------------------------------------------

TEST_F(ESocketTest, AReadTimeOutIsReversedWithTheSameTypeAmountAndId)
{
    // The silence makes the purchase run into its limit, and the approval behind it then answers
    // the reversal.
    peer.answers << FakeESocketAnswer::silence() << FakeESocketAnswer::reply(kReversalApproved);
    TSysESocketPOSAPI api;
    prepare(api, QStringLiteral("POSCSR"));
    api.ReponseTimeOut = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(api.PEDPaymentReq());
    // The 300 ms limit ended the wait, not the default two minutes.
    EXPECT_LT(clock.elapsed(), kEventWaitMs);
    ASSERT_EQ(peer.messages.size(), 2);
    // POSCSR is itself a refund, and its reversal keeps the type REFUND; the flag alone marks it
    // as undoing the first message.
    const QDomElement r = element(peer.messages[1], QStringLiteral("Esp:Transaction"));
    EXPECT_EQ(r.attribute(QStringLiteral("Reversal")), QStringLiteral("TRUE"));
    EXPECT_EQ(r.attribute(QStringLiteral("Type")), QStringLiteral("REFUND"));
    EXPECT_EQ(r.attribute(QStringLiteral("TransactionAmount")), QStringLiteral("25000"));
    EXPECT_EQ(r.attribute(QStringLiteral("TransactionId")), QStringLiteral("42"));
    // Once a reversal has been tried, LastErrorMessage speaks of the reversal, and empty means it
    // was confirmed. The reason the payment failed is kept in FailureBeforeReversal. The payment
    // call still returns false, as no payment was made.
    EXPECT_TRUE(api.LastErrorMessage().isEmpty()) << api.LastErrorMessage().toStdString();
    EXPECT_EQ(api.FailureBeforeReversal(), QStringLiteral("Read time out, stream not received!"));
    EXPECT_TRUE(api.ReversalTried());
    EXPECT_FALSE(api.ReversalOpen());
    EXPECT_TRUE(api.LogMessages.join(u'\n').contains(QStringLiteral("PEDSendXML: Read timeout occurred")));
}

struct ReversalCase {
    const char* name;
    QByteArray reply; // empty: hang up
    bool confirmed;
    // Compared as the start of LastErrorMessage, so details that follow it may vary.
    const char* error;
    QByteArray late = QByteArray(); // a frame written ahead of the reply on the same stream
};

// A macro and not a constant, because adjacent string literals join at compile time: followed by
// "amount)" in the table it gives a message ending in "reversal (amount)".
#define kNotThisReversal                                                                                               \
    "eSocket.POS transaction reversal failed. Reason: \rThe card terminal's reply is not the answer to this "          \
    "reversal ("

class ESocketReversal : public ESocketTest, public ::testing::WithParamInterface<ReversalCase> {};

TEST_P(ESocketReversal, OnlyAnApprovedTransactionConfirmsIt)
{
    const ReversalCase c = GetParam();
    // The purchase is cut off in each case, so the payment always reaches its reversal. The second
    // answer then depends on the case: hang up, send one reply, or send the late frame with the
    // reply right behind it.
    peer.answers << FakeESocketAnswer::close()
                 << (c.reply.isEmpty()  ? FakeESocketAnswer::close()
                     : c.late.isEmpty() ? FakeESocketAnswer::reply(c.reply)
                                        : FakeESocketAnswer::after({c.late}, c.reply));
    TSysESocketPOSAPI api;
    prepare(api);
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_EQ(peer.count("Reversal=\"TRUE\""), 1);
    // ReverseTxan must agree with ReversalOpen: both stay true until the service has confirmed the
    // reversal, and a failed attempt leaves them set.
    EXPECT_EQ(api.ReversalOpen(), !c.confirmed);
    EXPECT_EQ(api.ReverseTxan, !c.confirmed);
    if (c.confirmed)
        EXPECT_TRUE(api.LastErrorMessage().isEmpty()) << api.LastErrorMessage().toStdString();
    else
        EXPECT_TRUE(api.LastErrorMessage().startsWith(QLatin1String(c.error))) << api.LastErrorMessage().toStdString();
    EXPECT_TRUE(api.FailureBeforeReversal().startsWith(QStringLiteral("[EC_PEDSendXML] Connection State Error: ")));
}

// An approval confirms the reversal if it carries Reversal="TRUE" and the id 42, and if an amount
// it names is 25000. A missing amount passes but a missing id does not. With the late approval in
// front, the client judges that first frame and the reversal stays open, although a proper
// confirmation follows in the same stream.
INSTANTIATE_TEST_SUITE_P(
    Replies, ESocketReversal,
    ::testing::Values(
        ReversalCase{"Approved", kReversalApproved, true, ""},
        ReversalCase{"Declined", transaction("Reversal=\"TRUE\" ActionCode=\"DECLINE\" ResponseCode=\"25\""), false,
                     "eSocket.POS transaction reversal failed. Reason: \rUnable to locate record"},
        ReversalCase{"Error",
                     wrap("<Esp:Error ActionCode=\"DECLINE\" ResponseCode=\"96\" MessageReasonCode=\"9600\"/>"), false,
                     "eSocket.POS transaction reversal failed. Reason: \rSystem malfunction"},
        ReversalCase{"ErrorWithoutCode", wrap("<Esp:Error ActionCode=\"DECLINE\"/>"), false,
                     "eSocket.POS transaction reversal failed. Reason: \rError"},
        ReversalCase{"NeitherElement", wrap("<Esp:Admin ActionCode=\"APPROVE\"/>"), false,
                     "eSocket.POS transaction reversal failed. Reason: \rThe reply holds neither an error nor a "
                     "transaction."},
        ReversalCase{"NotXml", "<<<", false, "eSocket.POS transaction reversal failed. Error details\r"},
        // Only the reversal's own answer confirms it: its transaction, flagged as a reversal.
        ReversalCase{
            "ApprovedNamingItsAmountAndType",
            transaction("Reversal=\"TRUE\" ActionCode=\"APPROVE\" ResponseCode=\"00\" TransactionAmount=\"25000\""),
            true, ""},
        ReversalCase{"ThePurchasesOwnLateApproval",
                     transaction("ActionCode=\"APPROVE\" ResponseCode=\"00\" TransactionAmount=\"25000\" "
                                 "CashbackAmount=\"5000\""),
                     false, kNotThisReversal "not a reversal)"},
        ReversalCase{"TheLateApprovalAheadOfTheReversalsAnswer", kReversalApproved, false,
                     kNotThisReversal "not a reversal)",
                     transaction("ActionCode=\"APPROVE\" ResponseCode=\"00\" TransactionAmount=\"25000\"")},
        ReversalCase{"ReversalFlagFalse", transaction("Reversal=\"FALSE\" ActionCode=\"APPROVE\" ResponseCode=\"00\""),
                     false, kNotThisReversal "not a reversal)"},
        ReversalCase{"AnotherTransaction",
                     wrap("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"43\" Type=\"PURCHASE\" "
                          "Reversal=\"TRUE\" ActionCode=\"APPROVE\" ResponseCode=\"00\"/>"),
                     false, kNotThisReversal "transaction)"},
        ReversalCase{"NoTransactionId",
                     wrap("<Esp:Transaction TerminalId=\"PED-01\" Type=\"PURCHASE\" Reversal=\"TRUE\" "
                          "ActionCode=\"APPROVE\" ResponseCode=\"00\"/>"),
                     false, kNotThisReversal "transaction)"},
        ReversalCase{
            "AnotherAmount",
            transaction("Reversal=\"TRUE\" ActionCode=\"APPROVE\" ResponseCode=\"00\" TransactionAmount=\"2500\""),
            false, kNotThisReversal "amount)"},

        ReversalCase{"HungUp", QByteArray(), false, "[EC_PEDSendXML] Connection State Error: "}),
    [](const ::testing::TestParamInfo<ReversalCase>& i) { return std::string(i.param.name); });

// An Esp:Error is a definite refusal, so there is nothing to undo. Unlike a declined Transaction
// it prints no slip, and its message gives the reason text without the code in brackets.
TEST_F(ESocketTest, AnErrorReplyDeclinesWithoutSlipOrReversal)
{
    peer.answers << FakeESocketAnswer::reply(wrap(
        "<Esp:Error TerminalId=\"PED-01\" ActionCode=\"DECLINE\" ResponseCode=\"05\" MessageReasonCode=\"9630\"/>"));
    TSysESocketPOSAPI api;
    prepare(api);
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Transaction declined: Customer cancellation"));
    EXPECT_EQ(api.ResponseCode, QStringLiteral("05"));
    EXPECT_EQ(peer.messages.size(), 1);
    EXPECT_FALSE(api.ReversalTried());
    EXPECT_TRUE(printer.jobs.isEmpty());
}

// Builds the expected slip from literals, apart from the client's own formatting, so that a change
// in any byte of the layout shows up.
QByteArray declineSlip()
{
    // Puts the same number of blanks on both sides and rounds down, so an odd remainder makes the
    // line one short: "BREVANT STORES" has 14 characters, (27 - 14) / 2 is 6, and the line is 26
    // wide. Text wider than w gets no blanks.
    auto centre = [](const QByteArray& t, int w) {
        const QByteArray blanks(qMax(0, (w - int(t.size())) / 2), ' ');
        return blanks + t + blanks + "\r\n";
    };
    // Fills up to 39 columns but keeps at least one blank between label and value. "Terminal ID:"
    // and "PED-01" take 18, leaving 21 blanks. The Method line already has 7 + 32 = 39 characters,
    // so it gets one blank and comes out 40 wide.
    auto line = [](const QByteArray& l, const QByteArray& v) {
        return l + QByteArray(qMax(1, 39 - int(l.size()) - int(v.size())), ' ') + v + "\r\n";
    };
    // The lengths again keep the zero byte at the end of boldOff. The two sequences must equal
    // those stored in SetUp.
    const QByteArray bold("\x1b\x45\x01", 3), boldOff("\x1b\x45\x00", 3), blank(" \r\n");
    QByteArray out = blank;
    out += bold + centre("BREVANT STORES", 27) + boldOff + blank;
    out += QByteArray("\x1b\x40\x1b\x21\x31", 5);
    out += centre("TRANSACTION DECLINED (51)", 27);
    out += bold + centre("Merchant Copy", 27);
    out += QByteArray("\x1b\x40\x1b\x30", 4) + blank;
    out += bold + centre("Not sufficient funds", 27);
    out += centre("Message Code: 9623", 39);
    out += centre("EMV declined after online", 39);
    out += blank;
    out += line("Terminal ID:", "PED-01");
    out += line("Card Number:", "************0008");
    out += line("Method:", "(5)Integrated circuit card (ICC)");
    out += line("Date and Time:", "02/03/2026 09:30");
    // Amounts are whole hundredths, so 25000 prints as 250.00, set right in a field of ten
    // characters.
    out += line("Goods:", "    250.00");
    out += line("Cashback Amount:", "     50.00");
    // The sum of goods and cash back, 250.00 + 50.00. The 16 characters of the label and a field
    // of 23 make up the 39 columns.
    out += bold + "Amount Declined:" + QByteArray("    300.00").rightJustified(23) + "\r\n";
    out += blank;
    out += line("Currency:", "Rand(710)");
    out += blank + blank;
    out += centre("Please keep this for your records", 39);
    out += blank;
    out += centre("Processed by EFT Corporation (Pty) Ltd", 39);
    out += blank + blank + blank + blank;
    out += QByteArray("\x1b\x50\x01\x1b\x6d", 5) + blank;
    return out;
}

TEST_F(ESocketTest, ADeclinedTransactionPrintsTheMerchantCopyByteForByte)
{
    // The reply names no amounts, so the 250.00 and 50.00 on the slip are those of the request. It
    // does name CurrencyCode, because the reply's attributes replace the request's and the slip
    // prints 710.
    peer.answers << FakeESocketAnswer::reply(
        transaction("ActionCode=\"DECLINE\" ResponseCode=\"51\" MessageReasonCode=\"9623\" PanEntryMode=\"5\" "
                    "CardNumber=\"5123450000000008\" CurrencyCode=\"710\""));
    TSysESocketPOSAPI api;
    prepare(api);
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Transaction declined (9623): EMV declined after online"));
    EXPECT_FALSE(api.ReversalTried());
    // Fatal, because the checks below read jobs[0].
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0].device, QStringLiteral("CARDSLIP"));
    // Compared as std::string, which keeps zero bytes, so the whole slip is checked and not just
    // the part before the first one.
    EXPECT_EQ(printer.jobs[0].bytes.toStdString(), declineSlip().toStdString());
}

struct BadReply {
    const char* name;
    std::function<FakeESocketAnswer()> answer;
    const char* error; // how LastErrorMessage (before the reversal) starts
};

class ESocketBadReply : public ESocketTest, public ::testing::WithParamInterface<BadReply> {};

// In each case the request had gone out before the answer turned out to be unusable, so the client
// cannot know whether the card was charged and must reverse. A reply that cannot be matched to the
// payment prints no slip, even when it says DECLINE.
TEST_P(ESocketBadReply, FailsClearlyWithinItsTimeOutAndIsReversed)
{
    peer.answers << GetParam().answer() << FakeESocketAnswer::reply(kReversalApproved);
    TSysESocketPOSAPI api;
    prepare(api);
    // The time limit is low because several cases leave the client waiting for bytes that do not
    // come. The size limit is what stops the TooLarge case.
    api.ReponseTimeOut = 400;
    api.MaxMessageBytes = 100000;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_LT(clock.elapsed(), kEventWaitMs);
    EXPECT_TRUE(api.ReversalTried());
    EXPECT_TRUE(api.FailureBeforeReversal().startsWith(QLatin1String(GetParam().error)))
        << api.FailureBeforeReversal().toStdString();
    EXPECT_TRUE(printer.jobs.isEmpty());
}

// TooLarge announces 0x7f000000 bytes, far over the limit of 100000, and fails on the length
// alone. GarbageLength announces 0xfe01, which is 65025 and within the limit, so the client waits
// for the rest and runs into its time-out. Text that is not XML and an empty frame both end as "No
// response received".
INSTANTIATE_TEST_SUITE_P(
    Replies, ESocketBadReply,
    ::testing::Values(
        BadReply{"NotXml", [] { return FakeESocketAnswer::reply("garbage, not XML"); },
                 "eSocket.POS transaction failed. No response received"},
        BadReply{"EmptyFrame", [] { return FakeESocketAnswer::raw(QByteArray("\x00\x00", 2)); },
                 "eSocket.POS transaction failed. No response received"},
        BadReply{"NoTransaction", [] { return FakeESocketAnswer::reply(wrap("<Esp:Admin ActionCode=\"APPROVE\"/>")); },
                 "eSocket.POS transaction failed. The reply holds no transaction."},
        BadReply{"HungUp", [] { return FakeESocketAnswer::close(); }, "[EC_PEDSendXML] Connection State Error: "},
        BadReply{"CutShort",
                 [] {
                     // Forty bytes are the two length bytes and the first 38 of the message, so
                     // the length is known but the message stays incomplete.
                     return FakeESocketAnswer::raw(FakeESocketAnswer::frame(kApproved).left(40))
                         .then({FakeESocketStep::Kind::Close, {}, 20});
                 },
                 "[EC_PEDSendXML] Connection State Error: "},
        BadReply{"CutShortAndSilent",
                 [] { return FakeESocketAnswer::raw(FakeESocketAnswer::frame(kApproved).left(40)); },
                 "Read time out, stream not received!"},
        BadReply{"OneByte", [] { return FakeESocketAnswer::raw("\x01"); }, "Read time out, stream not received!"},
        BadReply{"TooLarge", [] { return FakeESocketAnswer::raw(QByteArray("\xff\xff\x7f\x00\x00\x00", 6)); },
                 "[EC_PEDSendXML] Error: "},
        BadReply{"GarbageLength", [] { return FakeESocketAnswer::raw(QByteArray("\xfe\x01<x/>", 6)); },
                 "Read time out, stream not received!"},
        // Not this payment's answer, or neither an approval nor a decline.
        BadReply{"OtherTransaction",
                 [] {
                     // The replacement works on a copy, as kApproved is shared by other tests.
                     // Here the id alone is wrong and the amounts still fit, which must be enough
                     // to refuse the approval.
                     return FakeESocketAnswer::reply(
                         QByteArray(kApproved).replace("TransactionId=\"42\"", "TransactionId=\"41\""));
                 },
                 "eSocket.POS transaction failed. The reply is not the answer to this payment (transaction)"},
        BadReply{
            "NoAmount",
            [] { return FakeESocketAnswer::reply(QByteArray(kApproved).replace("TransactionAmount=\"25000\" ", "")); },
            "eSocket.POS transaction failed. The reply is not the answer to this payment (amount)"},
        BadReply{"OtherAmount",
                 [] {
                     return FakeESocketAnswer::reply(
                         QByteArray(kApproved).replace("TransactionAmount=\"25000\"", "TransactionAmount=\"2500\""));
                 },
                 "eSocket.POS transaction failed. The reply is not the answer to this payment (amount)"},
        BadReply{"DeclineForOtherTransaction",
                 [] {
                     return FakeESocketAnswer::reply(
                         wrap("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"41\" ActionCode=\"DECLINE\"/>"));
                 },
                 "eSocket.POS transaction failed. The reply is not the answer to this payment (transaction)"},
        BadReply{"NeitherApprovalNorDecline",
                 [] {
                     // An action that is neither APPROVE nor DECLINE leaves the outcome open, so
                     // the payment is reversed although id and amounts match.
                     return FakeESocketAnswer::reply(
                         QByteArray(kApproved).replace("ActionCode=\"APPROVE\"", "ActionCode=\"WAIT\""));
                 },
                 "eSocket.POS transaction failed. The reply is not the answer to this payment (action WAIT)"}),
    [](const ::testing::TestParamInfo<BadReply>& i) { return std::string(i.param.name); });

TEST_F(ESocketTest, EndlessEventsAreGivenUpAsALostReply)
{
    QList<QByteArray> events;
    for (int i = 0; i < 12; ++i)
        events << event("PIN_ENTRY");
    // Twelve events and a thirteenth in the place of the reply go over the MaxEvents of 10 set
    // below, so the client gives up before it has read them all.
    peer.answers << FakeESocketAnswer::after(events, event("PIN_ENTRY")) << FakeESocketAnswer::reply(kReversalApproved);
    TSysESocketPOSAPI api;
    prepare(api);
    api.MaxEvents = 10;
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_TRUE(api.FailureBeforeReversal().startsWith(QStringLiteral("[EC_PEDSendXML] Error: more than 10 events")));
    EXPECT_EQ(peer.count("Reversal=\"TRUE\""), 1);
}

TEST_F(ESocketTest, ARefusedConnectionSaysTheServiceIsNotRunningAndSendsNothing)
{
    // Listening on port 0 lets the system pick a free port. Closing the server again leaves a port
    // number on which nothing listens, so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    TSysESocketPOSAPI api;
    prepare(api);
    api.Port = port;
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("eSocket.POS service not running. Error details: ")))
        << api.LastErrorMessage().toStdString();
    // The failed connection asks for a fresh initialisation: with this flag set, the next payment
    // starts by sending INIT. No transaction went out, so there is nothing to reverse.
    EXPECT_TRUE(api.TillInitTerminal);
    EXPECT_FALSE(api.ReversalTried());
}

// --- terminal initialisation ---------------------------------------------------------------

TEST_F(ESocketTest, TheTerminalIsInitialisedUpToThreeTimesWithACloseBetween)
{
    // The answers follow the order of the messages: INIT declined, CLOSE, INIT declined, CLOSE,
    // INIT approved, and then the purchase, which is sent once the terminal is ready.
    peer.answers << FakeESocketAnswer::reply(kInitDeclined) << FakeESocketAnswer::reply(kCloseApproved)
                 << FakeESocketAnswer::reply(kInitDeclined) << FakeESocketAnswer::reply(kCloseApproved)
                 << FakeESocketAnswer::reply(kInitApproved) << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    prepare(api);
    api.TillInitTerminal = true;
    ASSERT_TRUE(api.PEDPaymentReq()) << api.LastErrorMessage().toStdString();
    EXPECT_EQ(peer.count("Action=\"INIT\""), 3);
    EXPECT_EQ(peer.count("Action=\"CLOSE\""), 2);
    EXPECT_EQ(peer.count("<Esp:Transaction"), 1);
    // Cleared by the successful attempt, so the next payment need not initialise the terminal
    // again.
    EXPECT_FALSE(api.TillInitTerminal);
    EXPECT_TRUE(api.LogMessages.join(u'\n').contains(
        QStringLiteral("PEDInitialize: Terminal initialization successful after 3 attempts")));
}

TEST_F(ESocketTest, ThreeFailedInitialisationsEndThePaymentWithAReason)
{
    for (int i = 0; i < 3; ++i)
        peer.answers << FakeESocketAnswer::reply(kInitDeclined) << FakeESocketAnswer::reply(kCloseApproved);
    // An approval is still waiting in the queue, yet no Transaction may be sent to a terminal that
    // was not initialised, which the count of 0 below checks.
    peer.answers << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    prepare(api);
    api.TillInitTerminal = true;
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_EQ(peer.count("Action=\"INIT\""), 3);
    EXPECT_EQ(peer.count("<Esp:Transaction"), 0);
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("eSocket.POS failed to initialize the terminal")))
        << api.LastErrorMessage().toStdString();
    EXPECT_TRUE(api.LastErrorMessage().contains(QStringLiteral("Device failure")));
    EXPECT_TRUE(api.LogMessages.join(u'\n').contains(
        QStringLiteral("PEDInitialize: Terminal initialization failed after 3 attempts")));
}

// --- code tables -----------------------------------------------------------------------------

struct TextCase {
    const char* type;
    QString code;
    const char* text;
};

class ESocketText : public ::testing::TestWithParam<TextCase> {};

// Covers the lookup by code given as text; HoldEveryCode below passes the code as a number.
TEST_P(ESocketText, CodesReadTheirTablesWithTheirDefaults)
{
    const TextCase c = GetParam();
    EXPECT_EQ(TSysESocketPOSAPI::PEDGetText(QLatin1String(c.type), c.code).toStdString(), std::string(c.text));
}

// The table's name is trimmed but matched with its case: " ResponseCode " works, while
// "responsecode" gives empty text, as a name without a table does. A response code that is missing
// or not a number reads "Error", while a number not in the table gives that table's own default.
// PosCondition 6, which a reply without that attribute leaves in the client, has no entry either.
INSTANTIATE_TEST_SUITE_P(
    Tables, ESocketText,
    ::testing::Values(TextCase{"FallbackType", QStringLiteral("9"), "Unknown Fallback Type"},
                      TextCase{"FallbackType", QStringLiteral("3"), "Contactless to ICC or magnetic stripe"},
                      TextCase{" ResponseCode ", QStringLiteral("05"), "Do not honor"},
                      TextCase{"ResponseCode", QString(), "Error"},
                      TextCase{"ResponseCode", QStringLiteral("A1"), "Error"},
                      TextCase{"ResponseCode", QStringLiteral("99"), "Unknown response code"},
                      TextCase{"MessageReasonCode", QStringLiteral("9773"), "Cashback account type is invalid."},
                      TextCase{"MessageReasonCode", QStringLiteral("1"), "Unknown message code"},
                      TextCase{"AccountType", QStringLiteral("0"), "Default \u2013 unspecified"},
                      TextCase{"AmountType", QStringLiteral("91"), "Credit limit"},
                      TextCase{"PanEntryMode", QStringLiteral("95"),
                               "Integrated circuit card (ICC), Track 2 possibly constructed manually"},
                      TextCase{"PosCondition", QStringLiteral("6"), "Unknown Pos Condition"},
                      TextCase{"responsecode", QStringLiteral("0"), ""},
                      TextCase{"CardType", QStringLiteral("0"), ""}));

TEST(ESocketTables, HoldEveryCode)
{
    // Tries each code from 0 to 9999 and adds 1 where the text differs from the table's default,
    // so the result is the number of codes that have a text of their own. It notices an entry lost
    // or added, not a wrong wording. An entry outside that range would not be counted.
    const auto known = [](const char* type, const char* fallback) {
        int n = 0;
        for (int code = 0; code < 10000; ++code)
            n += TSysESocketPOSAPI::PEDGetText(QLatin1String(type), code) != QLatin1String(fallback);
        return n;
    };
    EXPECT_EQ(known("MessageReasonCode", "Unknown message code"), 71);
    EXPECT_EQ(known("ResponseCode", "Unknown response code"), 74);
    EXPECT_EQ(known("AccountType", "Unknown account type"), 6);
    EXPECT_EQ(known("AmountType", "Unknown amount type"), 7);
    EXPECT_EQ(known("PanEntryMode", "Unknown Pan Entry Mode"), 10);
    EXPECT_EQ(known("PosCondition", "Unknown Pos Condition"), 7);
    EXPECT_EQ(known("FallbackType", "Unknown Fallback Type"), 4);
}

// The last two digits are the month and those before them the year, with leading zeros put back:
// 501 is read as 0501 and gives 01/05. A month outside 1 to 12 gives empty text, as for 2713 and
// for 0. So does a number of more than four digits, even where, as in 12712, the last two would be
// a valid month.
TEST(ESocketExpiry, FourDigitsYYMMBecomeMMSlashYY)
{
    EXPECT_EQ(TSysESocketPOSAPI::ExpiryText(2712), QStringLiteral("12/27"));
    EXPECT_EQ(TSysESocketPOSAPI::ExpiryText(3001), QStringLiteral("01/30"));
    EXPECT_EQ(TSysESocketPOSAPI::ExpiryText(501), QStringLiteral("01/05"));
    EXPECT_EQ(TSysESocketPOSAPI::ExpiryText(2713), QString());
    EXPECT_EQ(TSysESocketPOSAPI::ExpiryText(0), QString());
    EXPECT_EQ(TSysESocketPOSAPI::ExpiryText(12712), QString());
}

} // namespace
