/*
 * Runs the card switch client against a fake HTTP peer and checks what it sends, how it judges the
 * reply, which error text it leaves and whether the payment is marked for reversal. A typical test
 * queues canned answers on the peer, fills a client through prepare(), calls CardReq() or
 * ReverseReq(), then reads the recorded requests, the client's fields and the recorded print jobs.
 * The tests share a frozen clock, one slip printer name and the payment reference R-1, so bodies
 * and slips can be compared exactly. A payment is approved by the text code 00 together with the
 * reference and amounts that were sent; where the outcome stays unknown, ReverseTxan must be set.
 */
#include "core/Clock.h"
#include "core/HttpTransport.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "support/CardDeclineSlip.h"
#include "support/FakeHttpPeer.h"
#include "support/RecordingPrinter.h"
#include "support/TillTestEnv.h"
#include "tender/card/SysTJunctionPOSAPI.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace till;
using namespace till::test;

namespace {

// Amounts are whole minor units, so 9637 is 96.37. The reference and amount repeat what prepare()
// sends by default: if one side is changed alone, the client refuses this reply as another
// payment's. The card number is given in full so that tests can check that it gets masked.
const QByteArray kApproved =
    R"({"response_code":"00","response_text":"ok","amount":9637,"reference":"R-1","tran":"10","card":"4111111111111111",)"
    R"("card_name":"VISA","authID":"A1","rrn":"RRN1","seq":"7","sign":true,"aid":"A0000000031010"})";

// GoogleTest builds a new fixture object for each test, so no recorded job is carried over through
// the printer member. The parameterized suites derive from this class to get the same clock,
// printer name and helpers.
class JunctionTest : public TillTest {
protected:
    void SetUp() override
    {
        // The base is set up first and, in TearDown(), torn down last, so the settings made here
        // live within its span.
        TillTest::SetUp();
        Glob().CardTerminal.DefaultPrinter = QStringLiteral("CARDSLIP");
        // The decline slip prints the date and time, so the clock has to stand still:
        // declineSlip() expects exactly 20260302 and 093015 from this moment.
        Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15)));
    }
    void TearDown() override
    {
        // Replaces the frozen time with a null QDateTime, so that 09:30:15 does not stay set for
        // whatever test runs next.
        Clock::setFixed(QDateTime());
        TillTest::TearDown();
    }
    // A client for a cash sale of 96.37 on the peer.
    void prepare(TSysTJunctionPOSAPI& api, const FakeHttpPeer& peer, const QString& txTp = QStringLiteral("POSCSH"),
                 qint64 amount = 9637)
    {
        // A test that needs another address must set BaseURL after calling prepare(), or this line
        // overwrites it. The same holds for the time-out below.
        api.BaseURL = peer.baseUrl();
        api.TxTp = txTp;
        api.Amount = amount;
        // The reply has to repeat this value before it can approve the payment. It is also what
        // OriginalReference must hold when the payment is to be reversed.
        api.Reference = QStringLiteral("R-1");
        api.POS = QStringLiteral("T01");
        api.Store = QStringLiteral("S145");
        api.Chain = QStringLiteral("MAIN");
        // Only an upper limit for the wait, since the local peer normally answers at once. The
        // time-out test lowers it so as not to wait this long.
        api.ReponseTimeOut = 3000;
    }
    // Gives the body of recorded request i, counted from 0, as a JSON object. A missing request or
    // a body that is not JSON yields an empty object, in which every key is absent. Callers
    // therefore first assert that the call succeeded or that the request was recorded, or their
    // checks for absent keys would prove nothing.
    static QJsonObject sent(const FakeHttpPeer& peer, int i = 0)
    {
        return QJsonDocument::fromJson(peer.requests.value(i).body).object();
    }
    // Stands in for the slip printer: what the client prints is read back from jobs, and a text in
    // refuseOpen makes opening the printer fail with that reason.
    RecordingPrinter printer;
};

// Follows one approval from the request bytes to the masked fields. Success alone would not show
// that TLS was used or that the card number stayed out of the log, so both are checked separately.
TEST_F(JunctionTest, ApprovedPurchaseOverHttpsWithTheTestAuthority)
{
    // The peer's certificate comes from a test authority, which the client accepts only once this
    // setting names its file. AnUntrustedCertificateIsRefused leaves the setting out and expects
    // failure.
    Glob().CardAuthorityFile = TestAuthority::get().caFile;
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttps()) << TestAuthority::get().error.toStdString();
    peer.answers << FakeHttpAnswer::json(kApproved);
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    ASSERT_TRUE(api.CardReq()) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(peer.requests[0].path, QByteArray("/card"));
    EXPECT_EQ(peer.requests[0].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // The comparison is byte for byte, so the order of the keys counts as well as their values. A
    // plain purchase goes as tran 10, and there is no cash key because no cash was asked for.
    EXPECT_EQ(peer.requests[0].body,
              QByteArray(R"({"tran":"10","amount":9637,"reference":"R-1","pos":"T01","store":"S145","chain":"MAIN"})"));
    // The reply's own text was "ok": for a code it knows, the client puts its own wording in place
    // of the switch's.
    EXPECT_EQ(api.ResponseText, QStringLiteral("Approved"));
    EXPECT_EQ(api.Amount, 9637);
    // Masking keeps the last four digits, so 4111111111111111 becomes twelve stars and 1111. The
    // stored response and the log are searched for the full number as well, since masking the
    // field alone would leave it readable there.
    EXPECT_EQ(api.Card, QStringLiteral("************1111"));
    EXPECT_TRUE(api.Sign);
    EXPECT_FALSE(api.LastResponse().contains(QStringLiteral("4111111111111111")));
    EXPECT_FALSE(api.LogMessages.join(u'\n').contains(QStringLiteral("4111111111111111")));
    EXPECT_TRUE(
        api.LogMessages.join(u'\n').contains(QStringLiteral("ConfigureRequest: Setting up SSL for secure connection")));
    // An approval prints nothing from within the client, unlike a decline, which prints its slip
    // before CardReq() returns.
    EXPECT_TRUE(printer.jobs.isEmpty());
}

TEST_F(JunctionTest, UpperCaseHttpsStillUsesTls)
{
    Glob().CardAuthorityFile = TestAuthority::get().caFile;
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttps());
    peer.answers << FakeHttpAnswer::json(kApproved);
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    // Replaces the address set by prepare(). The host stays localhost because the name in the URL
    // must be one that the peer's certificate covers.
    api.BaseURL = QStringLiteral("HTTPS://localhost:%1/").arg(peer.port());
    EXPECT_TRUE(api.CardReq()) << api.LastErrorMessage().toStdString();
    EXPECT_TRUE(api.LogMessages.join(u'\n').contains(QStringLiteral("Setting up SSL")));
}

// With no authority file set, the peer's certificate cannot be verified and the handshake fails.
// The request is never sent, which is why the peer records none and no reversal is asked for:
// nothing can have been charged.
TEST_F(JunctionTest, AnUntrustedCertificateIsRefused)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttps());
    peer.answers << FakeHttpAnswer::json(kApproved);
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    EXPECT_FALSE(api.CardReq());
    EXPECT_TRUE(peer.requests.isEmpty());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("Purchase request failed. Error details: \r")));
    EXPECT_FALSE(api.ReverseTxan);
}

// The authority is accepted here, so the refusal has to come from comparing the host name with the
// certificate. This keeps the name check covered apart from the check of the issuer.
TEST_F(JunctionTest, ACertificateForAnotherHostIsRefused)
{
    Glob().CardAuthorityFile = TestAuthority::get().caFile;
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttps(FakeHttpPeer::Certificate::WrongHost));
    peer.answers << FakeHttpAnswer::json(kApproved);
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    EXPECT_FALSE(api.CardReq());
    EXPECT_TRUE(peer.requests.isEmpty());
    EXPECT_FALSE(api.LastErrorMessage().isEmpty());
}

TEST_F(JunctionTest, PlainHttpOnlyToThisMachine)
{
    QString reason;
    EXPECT_TRUE(sfg_HttpAddressAllowed(QStringLiteral("http://127.0.0.1:8080/"), reason));
    EXPECT_TRUE(sfg_HttpAddressAllowed(QStringLiteral("http://localhost/"), reason));
    EXPECT_TRUE(sfg_HttpAddressAllowed(QStringLiteral("http://[::1]:90/"), reason));
    EXPECT_TRUE(sfg_HttpAddressAllowed(QStringLiteral("https://switch.example.com/"), reason));
    EXPECT_FALSE(sfg_HttpAddressAllowed(QStringLiteral("http://switch.example.com/"), reason));
    EXPECT_FALSE(sfg_HttpAddressAllowed(QStringLiteral("http://10.1.2.3/"), reason));
    EXPECT_FALSE(sfg_HttpAddressAllowed(QStringLiteral("ftp://127.0.0.1/"), reason));
    EXPECT_FALSE(sfg_HttpAddressAllowed(QStringLiteral("file:///etc/passwd"), reason));

    // 0.0.0.0 is no loopback address, though a connection to it would reach this machine's
    // listener: refused before anything is sent.
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.answers << FakeHttpAnswer::json(kApproved);
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    api.BaseURL = QStringLiteral("http://0.0.0.0:%1/").arg(peer.port());
    EXPECT_FALSE(api.CardReq());
    // Counts connections and not requests: the address must be judged before a socket is opened,
    // not merely before the body is written.
    EXPECT_EQ(peer.connections, 0);
    EXPECT_TRUE(api.LastErrorMessage().contains(QStringLiteral("Plain http is only allowed")));
}

// A purchase of 100.00 with 50.00 cash. The request carries the total, 10000 + 5000 = 15000, and
// its code changes from 10 to 60. The switch answers with the total too, so the client takes the
// cash off again: 15000 - 5000 = 10000.
TEST_F(JunctionTest, CashBackGoesAsCode60WithTheTotalAndComesBackLessCash)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.answers << FakeHttpAnswer::json(
        R"({"response_code":"00","amount":15000,"cash":5000,"tran":"60","reference":"R-1"})");
    TSysTJunctionPOSAPI api;
    prepare(api, peer, QStringLiteral("POSCSH"), 10000);
    // Amount is the purchase without the cash; the client adds the two only for the request body.
    api.Cash = 5000;
    ASSERT_TRUE(api.CardReq()) << api.LastErrorMessage().toStdString();
    const QJsonObject body = sent(peer);
    EXPECT_EQ(body.value(QStringLiteral("tran")).toString(), QStringLiteral("60"));
    EXPECT_EQ(body.value(QStringLiteral("amount")).toInteger(), 15000);
    EXPECT_EQ(body.value(QStringLiteral("cash")).toInteger(), 5000);
    // If the total stayed in Amount, a caller adding Cash to it would count the 50.00 twice.
    EXPECT_EQ(api.Amount, 10000);
    EXPECT_EQ(api.Cash, 5000);
    EXPECT_TRUE(api.LogMessages.join(u'\n').contains(
        QStringLiteral("CardReq: Setting transaction type to 60 for cash included transaction")));
}

// Both clients use one peer, which gives its answers in the order queued: the first is for the
// refund, the second for the zero purchase. Request 0 is therefore the refund's and request 1 the
// other's.
TEST_F(JunctionTest, ARefundIsCode20WithoutCashAndZeroLeavesTheAmountOut)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"00","amount":2000,"reference":"R-1"})")
                 << FakeHttpAnswer::json(R"({"response_code":"00","amount":0,"reference":"R-1"})");
    TSysTJunctionPOSAPI refund;
    prepare(refund, peer, QStringLiteral("POSCSR"), 2000);
    ASSERT_TRUE(refund.CardReq());
    EXPECT_EQ(sent(peer).value(QStringLiteral("tran")).toString(), QStringLiteral("20"));
    EXPECT_FALSE(sent(peer).contains(QStringLiteral("cash")));
    TSysTJunctionPOSAPI zero;
    prepare(zero, peer, QStringLiteral("POSCSH"), 0);
    ASSERT_TRUE(zero.CardReq());
    // An amount of 0 is left out of the body instead of being sent as 0, and a reply that gives 0
    // still matches it. The optional keys below are left out because nothing was set for them.
    EXPECT_FALSE(sent(peer, 1).contains(QStringLiteral("amount")));
    EXPECT_FALSE(sent(peer, 1).contains(QStringLiteral("routeID")));
    EXPECT_FALSE(sent(peer, 1).contains(QStringLiteral("data")));
    EXPECT_FALSE(sent(peer, 1).contains(QStringLiteral("basket")));
}

// The transaction type is looked up before any connection is made, so no answer needs to be queued
// and there is nothing to reverse.
TEST_F(JunctionTest, AnUnknownTypeSendsNothing)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    TSysTJunctionPOSAPI api;
    prepare(api, peer, QStringLiteral("POSQOT"));
    EXPECT_FALSE(api.CardReq());
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Missing Data: No request transaction type found."));
    EXPECT_EQ(peer.connections, 0);
}

TEST_F(JunctionTest, OnlyCode00Approves)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    // Neither is a code the switch sends: their outcome is unknown and they are reversed.
    peer.answers << FakeHttpAnswer::json(R"({"response_code":0})")
                 << FakeHttpAnswer::json(R"({"response_code":"000"})");
    // The number 0 and the text "000" both equal zero when read as numbers, so a numeric
    // comparison would approve them. Neither reply has a reference, yet the error names the code,
    // which shows that the code is judged first.
    for (int i = 0; i < 2; ++i) {
        // A new client for each round keeps the flag and message of the first reply from
        // satisfying the checks on the second.
        TSysTJunctionPOSAPI api;
        prepare(api, peer);
        EXPECT_FALSE(api.CardReq()) << i;
        EXPECT_TRUE(api.LastErrorMessage().startsWith(
            QStringLiteral("Purchase request failed. Error details: \rInvalid response code")))
            << i;
        EXPECT_TRUE(api.ReverseTxan) << i;
        EXPECT_EQ(api.OriginalReference, QStringLiteral("R-1")) << i;
    }
}

// The decline slip as the printer receives it: two copies, merchant first.
QByteArray declineSlip(const QByteArray& code, const QByteArray& text, const QByteArray& amount)
{
    // The date comes from the frozen clock, the store and till from prepare() or the reply, and
    // UTI is the payment's reference. The amount must be passed already padded to its printed
    // width.
    return cardDeclineSlipBytes({{"Merchant Copy", "Customer Copy"},
                                 code,
                                 text,
                                 {{"20260302", "093015"},
                                  {"S145", "T01"},
                                  {"VISA", "************1111"},
                                  {"ARQC:", "CRYPTO1"},
                                  {"VISA CREDIT:", "0000008000"},
                                  {"AID:", "A0000000031010"},
                                  {"CVM Results:", "420300"},
                                  {"UTI:", "R-1"}},
                                 amount});
}

// The reply gives neither a text nor an amount. "Do not honor" is the client's own wording for
// code 05, and the 96.37 on the slip comes from the request, so a decline is not refused for a
// missing amount.
TEST_F(JunctionTest, ADeclinePrintsBothCopiesByteForByteAndNeedsNoReversal)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.answers << FakeHttpAnswer::json(
        R"({"response_code":"05","reference":"R-1","pos":"T01","store":"S145","card":"4111111111111111",)"
        R"("card_name":"VISA","cryptogram_type":"ARQC","cryptogram":"CRYPTO1","apl":"VISA CREDIT","tvr":"0000008000",)"
        R"("aid":"A0000000031010","cvm_results":"420300"})");
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    EXPECT_FALSE(api.CardReq());
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Transaction Declined. Reason: [05] Do not honor"));
    // A decline is a known outcome: the switch refused the payment, so there is no charge to undo.
    EXPECT_FALSE(api.ReverseTxan);
    // The merchant and customer copies go out together as one print job, not as two.
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0].device, QStringLiteral("CARDSLIP"));
    // 9637 minor units print as 96.37, padded on the left to ten characters. The masked card
    // number on the slip comes from the same reply that carried it in full.
    EXPECT_EQ(printer.jobs[0].bytes.toStdString(), declineSlip("05", "Do not honor", "     96.37").toStdString());
    EXPECT_FALSE(printer.jobs[0].bytes.contains("4111111111111111"));
}

// A printer failure must reach the cashier as a warning without turning the refused payment into
// anything else.
TEST_F(JunctionTest, ADeclineThatCannotPrintWarnsAndStaysADecline)
{
    printer.refuseOpen = QStringLiteral("no paper");
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    // This decline names no reference and its slip is still attempted. A decline that names
    // another payment's reference is refused instead, as DeclineForOtherReference shows.
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"51"})");
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    EXPECT_FALSE(api.CardReq());
    // The assertion that follows ends the test if no such dialog was shown, before the pointer is
    // used.
    const ShownDialog* warning = ScriptedDialogs::last(QStringLiteral("TfrmCMN005"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->message.contains(QStringLiteral("Falied to print PED decline receipt. Reason: no paper")))
        << warning->message.toStdString();
}

// Code 91 is treated in two ways at once: a slip is printed as for a decline, and the payment is
// flagged for reversal as for a time-out. OriginalReference keeps the payment's reference for a
// later ReverseReq().
TEST_F(JunctionTest, ReversalCodesFlagTheRequestForReversal)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"91","reference":"R-1"})");
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    EXPECT_FALSE(api.CardReq());
    EXPECT_TRUE(api.ReverseTxan);
    EXPECT_EQ(api.OriginalReference, QStringLiteral("R-1"));
    EXPECT_EQ(printer.jobs.size(), 1);
}

// The request has reached the peer but no answer comes, so the card may have been charged and the
// payment has to be reversed. No slip is printed, because no decline was received.
TEST_F(JunctionTest, AReadTimeOutFlagsAReversalAndPrintsNothing)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.answers << FakeHttpAnswer::silence();
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    // Has to come after prepare(), which sets the longer limit.
    api.ReponseTimeOut = 300;
    EXPECT_FALSE(api.CardReq());
    EXPECT_TRUE(api.ReverseTxan);
    EXPECT_EQ(api.OriginalReference, QStringLiteral("R-1"));
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("Purchase request timeout error. Error details: \r")));
    EXPECT_TRUE(printer.jobs.isEmpty());
    // Lets a caller tell "the switch never answered" from "the switch said no".
    EXPECT_FALSE(api.HasResponseCode());
}

TEST_F(JunctionTest, AnErrorStatusKeepsItsJsonTexts)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    // A refused request names its code and was not charged; a server error may have been.
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"30","response_text":"x"})", 400, "Bad Request")
                 << FakeHttpAnswer::json("gateway down", 502, "Bad Gateway");
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    EXPECT_FALSE(api.CardReq());
    // Under an error status the message is built from the reply's own code and text, and
    // ResponseText keeps "x". Under status 200 the client's wording for the code would be used.
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Response Code: 30, Response Text: x"));
    EXPECT_EQ(api.ResponseText, QStringLiteral("x"));
    EXPECT_FALSE(api.ReverseTxan);
    TSysTJunctionPOSAPI other;
    prepare(other, peer);
    EXPECT_FALSE(other.CardReq());
    // This body is not JSON and offers no code, so the message falls back to the status line. The
    // charge then remains in doubt and the flag goes up.
    EXPECT_TRUE(other.LastErrorMessage().startsWith(QStringLiteral("HTTP Error: 502 - Bad Gateway")))
        << other.LastErrorMessage().toStdString();
    EXPECT_TRUE(other.ReverseTxan);
}

// Two attempts with one client: code 25 must not pass for a successful reversal, and a failed
// attempt must leave the client able to try again.
TEST_F(JunctionTest, ReversalSucceedsOnlyOn00And25CountsAsFailed)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    // The client makes up the reversal's reference itself, so a test cannot write it into the
    // answer beforehand. This hook puts the reference just received in place of the @reference@
    // marker.
    peer.rewrite = fakeEchoReference;
    peer.answers << FakeHttpAnswer::json(R"({"response_code":"25","reference":"@reference@"})")
                 << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    // Set by hand because no payment is made here; after a failed CardReq() it would already be
    // filled.
    api.OriginalReference = QStringLiteral("R-1");
    EXPECT_FALSE(api.ReverseReq());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(
        QStringLiteral("Failed to reverse transaction. Reason: [25] Unable to locate record")));
    // The failed attempt leaves the payment marked as still to be undone, and the next call goes
    // ahead on that basis.
    EXPECT_TRUE(api.ReverseTxan);
    EXPECT_TRUE(api.ReverseReq());
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_EQ(peer.requests[0].path, QByteArray("/reverse"));
    const QJsonObject first = sent(peer, 0), second = sent(peer, 1);
    EXPECT_EQ(first.value(QStringLiteral("original_reference")).toString(), QStringLiteral("R-1"));
    // Every attempt needs a reference of its own, different from the payment's and from the
    // earlier attempt's. Otherwise a late answer to one request could pass for the answer to
    // another.
    EXPECT_NE(first.value(QStringLiteral("reference")).toString(), QStringLiteral("R-1"));
    EXPECT_NE(first.value(QStringLiteral("reference")).toString(),
              second.value(QStringLiteral("reference")).toString());
}

struct BadReply {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    FakeHttpAnswer answer;
    // Only the beginning is compared, as the details that follow differ with the kind of failure.
    const char* messageStart;
    bool reversal; // the outcome is unknown: the request must be undone
};

class JunctionBadReplies : public JunctionTest, public ::testing::WithParamInterface<BadReply> {};

// Sends the default purchase of 96.37 with reference R-1 once for each reply in the table. The
// rows must therefore be written against those two values.
TEST_P(JunctionBadReplies, GiveAClearFailureAndNeverACrash)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.answers << GetParam().answer;
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    EXPECT_FALSE(api.CardReq());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QString::fromUtf8(GetParam().messageStart)))
        << api.LastErrorMessage().toStdString();
    EXPECT_EQ(api.ReverseTxan, GetParam().reversal);
    if (GetParam().reversal) {
        // Reversed by the request's own reference, whatever the reply named.
        EXPECT_EQ(api.OriginalReference, QStringLiteral("R-1"));
    }
    EXPECT_FALSE(api.LogMessages.isEmpty());
}

// "Oversized" is 300 KiB of blanks followed by {}, which is valid JSON, so it is the length that
// makes it fail. "CreatedWithAnApproval" and "Redirect" carry a complete approval and are refused
// for their status. "TextAmount" has the right digits but as text, and "OtherAmount" is 963700
// where 9637 was sent. "ClientErrorWithoutCode" needs a reversal, while a 400 that names a code
// does not.
INSTANTIATE_TEST_SUITE_P(
    Replies, JunctionBadReplies,
    ::testing::Values(
        BadReply{"NotJson", FakeHttpAnswer::json("<html>hello</html>"),
                 "Purchase request failed. Error details: ", true},
        BadReply{"Truncated", FakeHttpAnswer::json(R"({"response_code":"00","amount":96)"),
                 "Purchase request failed. Error details: ", true},
        BadReply{"CutShort", FakeHttpAnswer::cut(R"({"response_code":"00")"),
                 "Purchase request HTTP Protocol Error. Error details: ", true},
        BadReply{"HungUp", FakeHttpAnswer::close(), "Purchase request", true},
        BadReply{"Oversized", FakeHttpAnswer::json(QByteArray(300 * 1024, ' ') + "{}"),
                 "Purchase request HTTP Protocol Error. Error details: ", true},
        BadReply{"NonIntegerCode", FakeHttpAnswer::json(R"({"response_code":"AB"})"),
                 "Purchase request failed. Error details: \rInvalid response code", true},
        BadReply{"CodeAsObject", FakeHttpAnswer::json(R"({"response_code":{"x":1},"amount":"lots"})"),
                 "Purchase request failed. Error details: ", true},
        BadReply{"AnArray", FakeHttpAnswer::json(R"([{"response_code":"00"}])"),
                 "Purchase request failed. Error details: ", true},
        BadReply{"Empty", FakeHttpAnswer::json(""), "Purchase request failed. Error details: ", true},
        BadReply{"ErrorStatusGarbage", FakeHttpAnswer::json("\x01\x02", 503, "Unavailable"),
                 "HTTP Error: 503 - Unavailable", true},
        BadReply{"ClientErrorWithoutCode", FakeHttpAnswer::json("nope", 404, "Not Found"),
                 "HTTP Error: 404 - Not Found", true},
        // Replies that are not this payment's answer, whatever they say.
        BadReply{"OtherReference", FakeHttpAnswer::json(R"({"response_code":"00","amount":9637,"reference":"R-0"})"),
                 "The card switch's reply is not the answer to this payment (reference)", true},
        BadReply{"NoReference", FakeHttpAnswer::json(R"({"response_code":"00","amount":9637})"),
                 "The card switch's reply is not the answer to this payment (reference)", true},
        BadReply{"DeclineForOtherReference", FakeHttpAnswer::json(R"({"response_code":"05","reference":"R-0"})"),
                 "The card switch's reply is not the answer to this payment (reference)", true},
        BadReply{"NoAmount", FakeHttpAnswer::json(R"({"response_code":"00","reference":"R-1"})"),
                 "The card switch's reply is not the answer to this payment (amount)", true},
        BadReply{"TextAmount", FakeHttpAnswer::json(R"({"response_code":"00","amount":"9637","reference":"R-1"})"),
                 "The card switch's reply is not the answer to this payment (amount)", true},
        BadReply{"OtherAmount", FakeHttpAnswer::json(R"({"response_code":"00","amount":963700,"reference":"R-1"})"),
                 "The card switch's reply is not the answer to this payment (amount)", true},
        // Replies the client cannot classify.
        BadReply{"CreatedWithAnApproval", FakeHttpAnswer::json(kApproved, 201, "Created"), "HTTP Error: 201 - Created",
                 true},
        BadReply{"NoContent", FakeHttpAnswer::json("", 204, "No Content"), "HTTP Error: 204 - No Content", true},
        BadReply{"Redirect", FakeHttpAnswer::json(kApproved, 302, "Found"), "HTTP Error: 302 - Found", true},
        BadReply{"NumericZero", FakeHttpAnswer::json(R"({"response_code":0,"amount":9637,"reference":"R-1"})"),
                 "Purchase request failed. Error details: \rInvalid response code", true}),
    [](const ::testing::TestParamInfo<BadReply>& info) { return std::string(info.param.name); });

TEST_F(JunctionTest, NoPeerIsASocketErrorWithTheSystemsReason)
{
    quint16 port = 0;
    {
        // The inner scope destroys this peer, so its port was just in use and now has no listener.
        FakeHttpPeer gone;
        ASSERT_TRUE(gone.listenHttp());
        port = gone.port();
    }
    // Never told to listen: it is here only because prepare() needs a peer, and the address taken
    // from it is replaced below.
    FakeHttpPeer peer;
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    api.BaseURL = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    EXPECT_FALSE(api.CardReq());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("Purchase request socket error. Error details: \r")))
        << api.LastErrorMessage().toStdString();
    EXPECT_TRUE(api.LastErrorMessage().contains(QStringLiteral("(Connection refused)")));
    // A refused connection means that the request never left the till. Unlike a time-out or a
    // dropped reply, it leaves no charge to undo.
    EXPECT_FALSE(api.ReverseTxan);
}

// --- the replies to a reversal ----------------------------------------------------------------

struct ReversalReply {
    const char* name;
    const char* body; // "@reference@" is the reversal's own reference
    bool confirmed;
    const char* told; // the start of LastErrorMessage when not confirmed
};

// The replies are given as text and not as ready answers, because the marker in them has to be
// filled in when the request arrives.
class JunctionReversalReplies : public JunctionTest, public ::testing::WithParamInterface<ReversalReply> {};

// Each row starts from the state a doubtful payment leaves behind: flag set and original reference
// known. The reversal succeeds only if the reply carries the reference made up for this very
// request.
TEST_P(JunctionReversalReplies, ConfirmOnlyWhenTheyNameTheReversalsOwnReference)
{
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.rewrite = fakeEchoReference;
    peer.answers << FakeHttpAnswer::json(GetParam().body);
    TSysTJunctionPOSAPI api;
    prepare(api, peer);
    api.OriginalReference = QStringLiteral("R-1");
    api.ReverseTxan = true;
    // A leftover 00 must not confirm the reversal. The "NotJson" row expects "Reason: []" with an
    // empty code, which shows that the old value is gone before the reply is judged.
    api.ResponseCode = QStringLiteral("00"); // the payment's approval, before its reversal
    EXPECT_EQ(api.ReverseReq(), GetParam().confirmed) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(peer.requests[0].path, QByteArray("/reverse"));
    // Still to be reversed unless confirmed: the caller keeps the request in flight.
    EXPECT_TRUE(api.ReverseTxan);
    if (!GetParam().confirmed) {
        EXPECT_TRUE(api.LastErrorMessage().startsWith(QLatin1String(GetParam().told)))
            << api.LastErrorMessage().toStdString();
        // The reason has to be in the log as well, not only in the message that the next request
        // may replace.
        EXPECT_TRUE(api.LogMessages.join(u'\n').contains(QLatin1String(GetParam().told)));
    }
}

// "ThePaymentsOwnLateApproval" is the costly mistake: its 00 belongs to R-1, and taking it for the
// reversal's answer would leave the customer charged. The original reference may be missing, but
// if it is given it must be R-1. A reference given as the number 17 is refused like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Replies, JunctionReversalReplies,
    ::testing::Values(
        ReversalReply{"ItsOwnAnswer", R"({"response_code":"00","response_text":"ok","reference":"@reference@"})", true,
                      ""},
        ReversalReply{"ItsOwnAnswerNamingThePayment",
                      R"({"response_code":"00","reference":"@reference@","original_reference":"R-1"})", true, ""},
        ReversalReply{
            "ThePaymentsOwnLateApproval",
            R"({"response_code":"00","response_text":"ok","amount":9637,"reference":"R-1","tran":"10"})", false,
            "Failed to reverse transaction. The card switch's reply is not the answer to this reversal (reference)"},
        ReversalReply{
            "AnotherReversalsAnswer", R"({"response_code":"00","reference":"REV-OTHER"})", false,
            "Failed to reverse transaction. The card switch's reply is not the answer to this reversal (reference)"},
        ReversalReply{
            "NoReference", R"({"response_code":"00"})", false,
            "Failed to reverse transaction. The card switch's reply is not the answer to this reversal (reference)"},
        ReversalReply{
            "ReferenceAsNumber", R"({"response_code":"00","reference":17})", false,
            "Failed to reverse transaction. The card switch's reply is not the answer to this reversal (reference)"},
        ReversalReply{"AnotherPayment",
                      R"({"response_code":"00","reference":"@reference@","original_reference":"R-0"})", false,
                      "Failed to reverse transaction. The card switch's reply is not the answer to this reversal "
                      "(original reference)"},
        ReversalReply{"NotJson", "reversed", false, "Failed to reverse transaction. Reason: [] Unknown response code"},
        ReversalReply{"ItsOwnRefusal", R"({"response_code":"96","reference":"@reference@"})", false,
                      "Failed to reverse transaction. Reason: [96] System malfunction"}),
    [](const ::testing::TestParamInfo<ReversalReply>& info) { return std::string(info.param.name); });

// --- approvals judged on what was sent --------------------------------------------------------

struct UnaskedAmount {
    const char* name;
    const char* txTp;
    // Minor units, as asked for by the till. Each row keeps the amount at 0, with or without cash.
    qint64 amount, cash;
    const char* reply;
    // True when the reply must count as this payment's approval, false when it must be refused and
    // the payment reversed.
    bool taken;
    // The start of the expected LastErrorMessage, left empty for rows whose reply is taken.
    const char* told;
};

class JunctionUnaskedAmount : public JunctionTest, public ::testing::WithParamInterface<UnaskedAmount> {};

// Covers requests that carry no amount, where a strict demand for one in the reply would refuse
// good withdrawals and reverse them.
TEST_P(JunctionUnaskedAmount, IsMatchedOnWhatTheRequestCarried)
{
    const UnaskedAmount& c = GetParam();
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.listenHttp());
    peer.rewrite = fakeEchoReference;
    peer.answers << FakeHttpAnswer::json(c.reply);
    TSysTJunctionPOSAPI api;
    prepare(api, peer, QLatin1String(c.txTp), c.amount);
    api.Cash = c.cash;
    EXPECT_EQ(api.CardReq(), c.taken) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    // Holds because the amount is 0 in all rows. A row with another amount would put the key in
    // the body and fail here.
    EXPECT_FALSE(sent(peer).contains(QStringLiteral("amount")));
    if (c.taken) {
        EXPECT_FALSE(api.ReverseTxan);
        // The cash is not taken off here as it is for a purchase with cash: a withdrawal of 15000
        // must leave Amount at 0, not at 0 - 15000.
        EXPECT_EQ(api.Amount, 0);
        EXPECT_EQ(api.Cash, c.cash);
    } else {
        EXPECT_TRUE(api.ReverseTxan);
        EXPECT_TRUE(api.LastErrorMessage().startsWith(QLatin1String(c.told))) << api.LastErrorMessage().toStdString();
    }
}

// A missing, null or zero amount all match a request without one, but 5000 does not. Cash is held
// to the request in both directions: 15000 asked and none confirmed is refused, and so is 20000
// confirmed when none was asked.
INSTANTIATE_TEST_SUITE_P(
    Replies, JunctionUnaskedAmount,
    ::testing::Values(
        UnaskedAmount{"WithdrawalWithoutAmount", "POSCBK", 0, 15000,
                      R"({"response_code":"00","cash":15000,"reference":"@reference@","tran":"70"})", true, ""},
        UnaskedAmount{"WithdrawalWithNullAmount", "POSCBK", 0, 15000,
                      R"({"response_code":"00","amount":null,"cash":15000,"reference":"@reference@","tran":"70"})",
                      true, ""},
        UnaskedAmount{"WithdrawalWithZeroAmount", "POSCBK", 0, 15000,
                      R"({"response_code":"00","amount":0,"cash":15000,"reference":"@reference@","tran":"70"})", true,
                      ""},
        UnaskedAmount{"ZeroPurchaseWithoutAmount", "POSCSH", 0, 0,
                      R"({"response_code":"00","reference":"@reference@","tran":"10"})", true, ""},
        UnaskedAmount{"WithdrawalWithoutItsCash", "POSCBK", 0, 15000,
                      R"({"response_code":"00","reference":"@reference@","tran":"70"})", false,
                      "The card switch's reply is not the answer to this payment (cash)"},
        UnaskedAmount{"WithdrawalWithAnAmountNeverAsked", "POSCBK", 0, 15000,
                      R"({"response_code":"00","amount":5000,"cash":15000,"reference":"@reference@","tran":"70"})",
                      false, "The card switch's reply is not the answer to this payment (amount)"},
        UnaskedAmount{"ZeroPurchaseWithCashNeverAsked", "POSCSH", 0, 0,
                      R"({"response_code":"00","cash":20000,"reference":"@reference@","tran":"10"})", false,
                      "The card switch's reply is not the answer to this payment (cash)"}),
    [](const ::testing::TestParamInfo<UnaskedAmount>& info) { return std::string(info.param.name); });

} // namespace
