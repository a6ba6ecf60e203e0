/*
 * Runs the TSysCelbuxAPI wallet client against a fake wallet service on the local machine and
 * checks what it sends, how it judges the reply and what it logs. The usual path is to script an
 * answer for an operation's path, fill a client with standard request values, call one cb method,
 * then compare the client's properties, its error text and the requests the service recorded. The
 * client object is both input and output: a reply overwrites some of the properties that built the
 * request, so many cases preset a marker value to see whether it was replaced, emptied or kept.
 * Tables of cases drive the parameterised suites, and single tests cover logging, threads,
 * references and voucher numbers.
 */
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/EventWait.h"
#include "support/FakeWalletService.h"
#include "support/TillTestEnv.h"
#include "wallets/wallet/CelbuxCycle.h"
#include "wallets/wallet/SysCelbuxAPI.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

#include <functional>
#include <thread>

using namespace till;
using namespace till::test;

namespace {

// A distinctive text, so that a search of log lines, the saved file, the reply text and the error
// text can tell whether the token got into them.
const QString kToken = QStringLiteral("tok-7Hq2-SECRET");

// Each test gets its own fixture object, and so its own listening service with no requests
// recorded; counts such as "exactly one request" rely on that. The parameterised suites derive
// from it and inherit the same set-up.
class CelbuxClient : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        const TestAuthority& authority = TestAuthority::get();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing test
        // authority shows up here with its own text and not as a puzzling TLS error in every test.
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        // The client has to find the authority that issued the fake service's certificate, so this
        // is set before a test makes its first call.
        Glob().CardAuthorityFile = authority.caFile;
        // The service must be listening before fill() runs, because fill() copies its endpoint
        // into the client.
        ASSERT_TRUE(service.listen());
    }
    // Gives the client a complete request that the tests then vary. TransactionID, OldReference
    // and RequestDT are not set here, so a test that depends on them sets them after this call.
    // Amount is in cents: 1250 stands for 12.50.
    void fill(TSysCelbuxAPI& c)
    {
        c.URLEndpoint = service.endpoint();
        c.NameSpace = QStringLiteral("brevant");
        c.BearerToken = kToken;
        c.StoreID = QStringLiteral("ST-9");
        c.Currency = QStringLiteral("ZAR");
        c.VoucherNo = QStringLiteral("CBX-1234");
        c.Amount = 1250;
        c.Reference = QStringLiteral("20260302101500123");
        c.Metadata = QStringLiteral("Jane Cashier");
        // Long enough that a slow machine does not cause a false timeout; the case that wants a
        // timeout lowers it.
        c.ReadTimeOutMs = 20000;
    }
    // Looks for a part of a line, so the callers need not know the mark, direction and time that
    // stand in front of the message.
    static bool logHas(const TSysCelbuxAPI& c, const QString& text)
    {
        for (const QString& line : c.LogMessages())
            if (line.contains(text))
                return true;
        return false;
    }
    FakeWalletService service;

public:
    // Public because the arranging lambdas of the failure table are not members of the fixture and
    // reach this through a CelbuxClient reference. The protected service is handed to them as an
    // argument of its own.
    FakeWalletService other; // a second service (another certificate)
};

// ---- the success rule and the failure texts ----

struct ReplyCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits or underscores, or GoogleTest rejects it. The same goes for the other case
    // tables.
    const char* name;
    FakeHttpAnswer answer;
    bool accepted;
    QString error; // LastErrorMessage after it (exact)
    QString tidAfter; // TransactionID after it (was "T-SENT")
};

class CelbuxSuccessRule : public CelbuxClient, public ::testing::WithParamInterface<ReplyCase> {};

// One payment per case, judged by the return value, the exact error text and what became of the
// TransactionID.
TEST_P(CelbuxSuccessRule, DecidesByHttpStatusStatusMemberAndShape)
{
    const ReplyCase& rc = GetParam();
    service.script(QStringLiteral("pay"), rc.answer);
    TSysCelbuxAPI c;
    fill(c);
    // With a marker in place three outcomes can be told apart: the reply's TID was taken, the
    // property was emptied, or the reply never got as far as touching it.
    c.TransactionID = QStringLiteral("T-SENT");
    EXPECT_EQ(c.cbPay(), rc.accepted);
    EXPECT_EQ(c.LastErrorMessage(), rc.error);
    EXPECT_EQ(c.TransactionID, rc.tidAfter);
    // Exactly one request also for the refused replies: a payment that failed must not be sent a
    // second time by the client itself.
    ASSERT_EQ(service.requestsTo(QStringLiteral("pay")).size(), 1);
}

const QString kPayFailed = QStringLiteral("Payment request failed. Error details: ");

// The TransactionID follows the shape of the body, not the verdict. A body that is no JSON object
// ("<html>", "[]", "upstream broke") leaves "T-SENT". An object replaces it even when the payment
// is refused, so Status -2 still yields "79" and a textual Status "0" still yields "80". An object
// with no TID, or with one that is itself an object, empties it. A missing Status is accepted at
// HTTP 200, and a negative Status decides the error text even at HTTP 401.
INSTANTIATE_TEST_SUITE_P(
    Replies, CelbuxSuccessRule,
    ::testing::Values(
        ReplyCase{"Created201WithStatus0",
                  FakeHttpAnswer::json(R"({"TID":"77","Reference":"20260302101500123","Amount":1250,"Status":0})", 201,
                                       "Created"),
                  true, QString(), QStringLiteral("77")},
        ReplyCase{"OkWithoutStatus",
                  FakeHttpAnswer::json(R"({"TID":"78","Reference":"20260302101500123","Amount":1250})"), true,
                  QString(), QStringLiteral("78")},
        ReplyCase{"OkButNotJson", FakeHttpAnswer::json("<html>paid?</html>"), false,
                  kPayFailed + QStringLiteral("the reply is not JSON"), QStringLiteral("T-SENT")},
        ReplyCase{"NegativeStatusAt200", FakeHttpAnswer::json(R"({"TID":"79","Status":-2})"), false,
                  TSysCelbuxAPI::StatusCodeToMessage(-2), QStringLiteral("79")},
        ReplyCase{
            "NegativeStatusAt401", FakeHttpAnswer::json(R"({"Status":-1})", 401, "Unauthorized"), false,
            QStringLiteral("Validation / Verification Errors\rThe bearer token provided is invalid, the user does "
                           "not exist, the community does not exist, etc."),
            QString()},
        ReplyCase{"ServerErrorNotJsonKeepsProperties",
                  FakeHttpAnswer::json("upstream broke", 500, "Internal Server Error"), false,
                  QStringLiteral("HTTP Error: 500 - Internal Server Error"), QStringLiteral("T-SENT")},
        ReplyCase{"ArrayForPay", FakeHttpAnswer::json("[]"), false,
                  kPayFailed + QStringLiteral("the reply is not a JSON object"), QStringLiteral("T-SENT")},
        ReplyCase{"UnknownStatus", FakeHttpAnswer::json(R"({"Status":-9})"), false,
                  QStringLiteral("Unknown Error (-9)\rAn unspecified error occurred."), QString()},
        ReplyCase{"StatusAsText", FakeHttpAnswer::json(R"({"TID":"80","Status":"0"})"), false,
                  kPayFailed + QStringLiteral("the reply's member \"Status\" is not of its kind"),
                  QStringLiteral("80")},
        ReplyCase{"TidAsObject", FakeHttpAnswer::json(R"({"TID":{"id":1},"Status":0})"), false,
                  kPayFailed + QStringLiteral("the reply's member \"TID\" is not of its kind"), QString()}),
    [](const ::testing::TestParamInfo<ReplyCase>& i) { return std::string(i.param.name); });

// Code -12 has a title and an explanation of its own, while -10 has none and falls back to the
// general text with the number in it. The carriage return between the two parts belongs to the
// expected value, so changing the separator breaks these comparisons.
TEST_F(CelbuxClient, StatusTextsJoinTitleAndExplanationWithACarriageReturn)
{
    EXPECT_EQ(TSysCelbuxAPI::StatusCodeToMessage(-12),
              QStringLiteral("Transaction Failed Insufficient funds\rThe transaction failed as there were insufficient "
                             "funds available on the voucher."));
    EXPECT_EQ(TSysCelbuxAPI::StatusCodeToMessage(-10),
              QStringLiteral("Unknown Error (-10)\rAn unspecified error occurred."));
    service.script(QStringLiteral("pay"), FakeHttpAnswer::json(R"({"Status":-2})"));
    TSysCelbuxAPI c;
    fill(c);
    EXPECT_FALSE(c.cbPay());
    // The log gets the title behind "API Error: ", so a refusal by the service can be told from a
    // transport failure in the log as well.
    EXPECT_TRUE(logHas(c, QStringLiteral("cbPay: API Error: Duplicate reference")));
}

// The body is well-formed JSON with Status 0, so neither its syntax nor its status explains the
// expected text. The filler alone is ten bytes over kWalletReplyLimit, and the prefix checked is
// the protocol error's, not the one used for a reply that was read and then refused.
TEST_F(CelbuxClient, AnOversizedReplyFailsAsAProtocolError)
{
    service.script(
        QStringLiteral("pay"),
        FakeHttpAnswer::json("{\"Error\":\"" + QByteArray(kWalletReplyLimit + 10, 'x') + "\",\"Status\":0}"));
    TSysCelbuxAPI c;
    fill(c);
    EXPECT_FALSE(c.cbPay());
    EXPECT_TRUE(c.LastErrorMessage().startsWith(QStringLiteral("Payment request HTTP Protocol Error. Error details: ")))
        << c.LastErrorMessage().toStdString();
}

// ---- failure classes ----

struct FailureCase {
    const char* name;
    // Gets the fixture, the scripted service and the client, since a failure may have to be set up
    // in any of the three. It returns void because the ASSERT macros can only be used in functions
    // that do.
    std::function<void(CelbuxClient&, FakeWalletService&, TSysCelbuxAPI&)> arrange;
    QString prefix;
    // Left empty, it matches every text, so the check on the ending passes by itself for the cases
    // that do not set it.
    QString ending = QString(); // how the text ends, when it matters
};

class CelbuxFailureClass : public CelbuxClient, public ::testing::WithParamInterface<FailureCase> {};

// All cases go through cbConfirm, so the prefixes start with "Confirm request" and differ only in
// the class of failure. The same prefix must also appear in the log behind the method's name.
TEST_P(CelbuxFailureClass, NamesTheClassOfTheFailure)
{
    TSysCelbuxAPI c;
    fill(c);
    // Runs after fill(), because it replaces the endpoint or the timeout that fill() has just set.
    // A failed ASSERT inside it leaves only the lambda; the checks below still run.
    GetParam().arrange(*this, service, c);
    EXPECT_FALSE(c.cbConfirm(-1));
    EXPECT_TRUE(c.LastErrorMessage().startsWith(GetParam().prefix)) << c.LastErrorMessage().toStdString();
    EXPECT_TRUE(logHas(c, QStringLiteral("cbConfirm: ") + GetParam().prefix));
    EXPECT_TRUE(c.LastErrorMessage().endsWith(GetParam().ending)) << c.LastErrorMessage().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, CelbuxFailureClass,
    ::testing::Values(FailureCase{"Silent",
                                  [](CelbuxClient&, FakeWalletService& s, TSysCelbuxAPI& c) {
                                      s.script(QStringLiteral("confirm"), FakeHttpAnswer::silence());
                                      // The service never answers, so this wait is spent in full;
                                      // 1000 ms replaces the 20000 ms of fill() to keep the test
                                      // short.
                                      c.ReadTimeOutMs = 1000;
                                  },
                                  QStringLiteral("Confirm request timeout error. Error details: ")},
                      FailureCase{"Refusing",
                                  [](CelbuxClient&, FakeWalletService&, TSysCelbuxAPI& c) {
                                      // Gets a port on which nothing listens: the system picks a
                                      // free one, its number is noted, and the listener is closed
                                      // again, so that connecting is refused at once.
                                      QTcpServer probe;
                                      ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
                                      // Read before close(), since a QTcpServer that is not
                                      // listening reports port 0.
                                      const quint16 port = probe.serverPort();
                                      probe.close();
                                      c.URLEndpoint = QStringLiteral("https://127.0.0.1:%1/").arg(port);
                                  },
                                  QStringLiteral("Confirm request socket error. Error details: "),
                                  QStringLiteral(" (Connection refused)")},
                      FailureCase{"Untrusted",
                                  [](CelbuxClient& t, FakeWalletService&, TSysCelbuxAPI& c) {
                                      // This service does listen, but its certificate is made out
                                      // to the wrong host, so the connection fails in the TLS
                                      // handshake. It counts as a socket error like the refused
                                      // connection; the ending is not checked here.
                                      ASSERT_TRUE(t.other.listen(FakeHttpPeer::Certificate::WrongHost));
                                      c.URLEndpoint = t.other.endpoint();
                                  },
                                  QStringLiteral("Confirm request socket error. Error details: ")},
                      FailureCase{"Cutting",
                                  [](CelbuxClient&, FakeWalletService& s, TSysCelbuxAPI&) {
                                      // The connection ends in the middle of the TID's text. The
                                      // failure must be reported as a broken HTTP exchange and not
                                      // as a reply that is not JSON, although the part that did
                                      // arrive would not parse either.
                                      s.script(QStringLiteral("confirm"),
                                               FakeHttpAnswer::cut(R"({"Status":0,"TID":"1)"));
                                  },
                                  QStringLiteral("Confirm request HTTP Protocol Error. Error details: ")},
                      FailureCase{"PlainToAnotherHost",
                                  [](CelbuxClient&, FakeWalletService&, TSysCelbuxAPI& c) {
                                      // Plain HTTP to a host other than the local machine ends in
                                      // the general "failed" class, not in the socket error class.
                                      // A plain HTTP address of the local fake service is accepted
                                      // in a later test.
                                      c.URLEndpoint = QStringLiteral("http://wallet.example.com/");
                                  },
                                  QStringLiteral("Confirm request failed. Error details: ")}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// ---- bodies ----

struct BodyCase {
    const char* name;
    std::function<void(TSysCelbuxAPI&)> arrange;
    // Calls the operation under test; for the confirmation it also carries the argument, which
    // ends up as the body's Amount.
    std::function<bool(TSysCelbuxAPI&)> send;
    QString path;
    // Compared as raw bytes, so the order of the members, the absence of spaces and the choice
    // between text and number all count.
    QByteArray body;
};

class CelbuxBodies : public CelbuxClient, public ::testing::WithParamInterface<BodyCase> {};

// No answer is scripted, so the service replies with its own default, which the client is expected
// to accept.
TEST_P(CelbuxBodies, AreSentByteForByteToTheOperationsPath)
{
    TSysCelbuxAPI c;
    fill(c);
    GetParam().arrange(c);
    EXPECT_TRUE(GetParam().send(c)) << c.LastErrorMessage().toStdString();
    // Checked fatally, because first() on an empty list below would be undefined.
    ASSERT_EQ(service.peer.requests.size(), 1);
    const FakeHttpRequest& r = service.peer.requests.first();
    // The namespace travels in the query and not in the body: for a payment the whole path is
    // "/pay?ns=brevant".
    EXPECT_EQ(r.path, "/" + GetParam().path.toUtf8() + "?ns=brevant");
    EXPECT_EQ(r.body, GetParam().body);
    EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken.toUtf8());
    EXPECT_TRUE(r.header("Content-Type").startsWith("application/json"));
}

// The bodies differ in small ways that must be kept. Payments and refunds send Amount as text
// ("1250"), a confirmation sends a number (-1 or 0). A payment omits RequestDT when it is empty
// but still sends an empty StoreID and Metadata, whereas a confirmation leaves those two out. TID
// and OldReference are sent even when empty.
INSTANTIATE_TEST_SUITE_P(
    Operations, CelbuxBodies,
    ::testing::Values(
        BodyCase{"PayWithoutRequestDT", [](TSysCelbuxAPI&) {}, [](TSysCelbuxAPI& c) { return c.cbPay(); },
                 QStringLiteral("pay"),
                 R"({"Amount":"1250","Currency":"ZAR","StoreID":"ST-9","VoucherNo":"CBX-1234",)"
                 R"("Reference":"20260302101500123","Metadata":"Jane Cashier"})"},
        BodyCase{"PayWithRequestDT", [](TSysCelbuxAPI& c) { c.RequestDT = QStringLiteral("2026-03-02 10:15:00"); },
                 [](TSysCelbuxAPI& c) { return c.cbPay(); }, QStringLiteral("pay"),
                 R"({"Amount":"1250","Currency":"ZAR","StoreID":"ST-9","VoucherNo":"CBX-1234",)"
                 R"("Reference":"20260302101500123","Metadata":"Jane Cashier","RequestDT":"2026-03-02 10:15:00"})"},
        BodyCase{"PayWithEmptyStoreAndMetadata",
                 [](TSysCelbuxAPI& c) {
                     // Both members must stay in the payment's body as "" after this.
                     c.StoreID.clear();
                     c.Metadata.clear();
                 },
                 [](TSysCelbuxAPI& c) { return c.cbPay(); }, QStringLiteral("pay"),
                 R"({"Amount":"1250","Currency":"ZAR","StoreID":"","VoucherNo":"CBX-1234",)"
                 R"("Reference":"20260302101500123","Metadata":""})"},
        BodyCase{"ConfirmWithoutStoreAndMetadata",
                 [](TSysCelbuxAPI& c) {
                     // The same two properties are emptied as in the payment case above, but here
                     // the members must vanish from the body altogether.
                     c.StoreID.clear();
                     c.Metadata.clear();
                     c.TransactionID = QStringLiteral("5001");
                 },
                 [](TSysCelbuxAPI& c) { return c.cbConfirm(-1); }, QStringLiteral("confirm"),
                 R"({"Reference":"20260302101500123","OldReference":"","TID":"5001","Amount":-1})"},
        BodyCase{"ConfirmOfARefusal", [](TSysCelbuxAPI& c) { c.OldReference = QStringLiteral("20260302101500100"); },
                 [](TSysCelbuxAPI& c) { return c.cbConfirm(0); }, QStringLiteral("confirm"),
                 R"({"StoreID":"ST-9","Reference":"20260302101500123","OldReference":"20260302101500100",)"
                 R"("TID":"","Amount":0,"Metadata":"Jane Cashier"})"},
        BodyCase{"RefundByTransaction", [](TSysCelbuxAPI& c) { c.TransactionID = QStringLiteral("98765"); },
                 [](TSysCelbuxAPI& c) { return c.cbRefund(); }, QStringLiteral("refund"),
                 R"({"Amount":"1250","TID":"98765","OldReference":"","StoreID":"ST-9",)"
                 R"("Reference":"20260302101500123","Metadata":"Jane Cashier"})"},
        BodyCase{"RefundByVoucher", [](TSysCelbuxAPI&) {}, [](TSysCelbuxAPI& c) { return c.cbRefund2(); },
                 QStringLiteral("refund2"),
                 R"({"Amount":"1250","Currency":"ZAR","StoreID":"ST-9","VoucherNo":"CBX-1234",)"
                 R"("Reference":"20260302101500123","Metadata":"Jane Cashier"})"},
        BodyCase{"Reverse",
                 [](TSysCelbuxAPI& c) {
                     // A reversal names the earlier transaction by TID and OldReference and has no
                     // Amount member, although fill() has set one.
                     c.TransactionID = QStringLiteral("5001");
                     c.OldReference = QStringLiteral("20260302101500100");
                 },
                 [](TSysCelbuxAPI& c) { return c.cbReverse(); }, QStringLiteral("reverse"),
                 R"({"TID":"5001","OldReference":"20260302101500100","StoreID":"ST-9",)"
                 R"("Reference":"20260302101500123","Metadata":"Jane Cashier"})"},
        BodyCase{"ViewPayments",
                 [](TSysCelbuxAPI& c) {
                     // The dates are passed on exactly as given, slashes included. Limit goes out
                     // as a number, while the unset Offset goes out as an empty text.
                     c.DateFrom = QStringLiteral("2026/01/01 00:00");
                     c.DateTo = QStringLiteral("2026/01/31 23:59");
                     c.Limit = 100;
                     c.Metadata.clear();
                     c.TransactionType = QStringLiteral("All");
                 },
                 [](TSysCelbuxAPI& c) { return c.cbViewPayments(); }, QStringLiteral("payments"),
                 R"({"DateFrom":"2026/01/01 00:00","DateTo":"2026/01/31 23:59","Limit":100,"Metadata":"",)"
                 R"("Offset":"","StoreID":"ST-9","TransactionType":"All"})"},
        BodyCase{"NonAsciiEscaped",
                 [](TSysCelbuxAPI& c) {
                     c.Metadata = QStringLiteral("Zo\u00eb \"Q\"\u2122\t");
                     c.Amount = -5;
                 },
                 [](TSysCelbuxAPI& c) { return c.cbPay(); }, QStringLiteral("pay"),
                 R"({"Amount":"-5","Currency":"ZAR","StoreID":"ST-9","VoucherNo":"CBX-1234",)"
                 R"("Reference":"20260302101500123","Metadata":"Zo\u00eb \"Q\"\u2122\u0009"})"}),
    [](const ::testing::TestParamInfo<BodyCase>& i) { return std::string(i.param.name); });

// ---- replies ----

TEST_F(CelbuxClient, ANumericTidIsReadAsText)
{
    // Here TID is a JSON number, and 1234 must arrive as the text "1234". Among the kinds other
    // than text, a number is converted while an object is refused.
    service.script(QStringLiteral("pay"),
                   FakeHttpAnswer::json(R"({"TID":1234,"Reference":"20260302101500123","Amount":1250,"Status":0})"));
    TSysCelbuxAPI c;
    fill(c);
    ASSERT_TRUE(c.cbPay());
    EXPECT_EQ(c.TransactionID, QStringLiteral("1234"));
    EXPECT_EQ(c.Amount, 1250);
}

TEST_F(CelbuxClient, EveryReadMemberIsResetBeforeTheReplyIsRead)
{
    // Covers two ways in which a reply can lack a value: State is present but null, Created and
    // Error are missing. Both must end up empty.
    service.script(
        QStringLiteral("pay"),
        FakeHttpAnswer::json(R"({"Status":0,"State":null,"TID":"T-2","Reference":"20260302101500123","Amount":1250})"));
    TSysCelbuxAPI c;
    fill(c);
    c.TransactionID = QStringLiteral("old-tid");
    // Values left from an earlier call. If the client only overwrote what a reply contains, these
    // would survive and look like part of the new answer.
    c.Created = c.State = c.Error = QStringLiteral("old");
    c.Status = -7;
    ASSERT_TRUE(c.cbPay()) << c.LastErrorMessage().toStdString();
    EXPECT_EQ(c.TransactionID, QStringLiteral("T-2"));
    EXPECT_TRUE(c.Created.isEmpty());
    EXPECT_TRUE(c.State.isEmpty());
    EXPECT_TRUE(c.Error.isEmpty());
    EXPECT_EQ(c.Status, 0);
    // A confirmation does not read "Reference" back: it keeps what was sent.
    c.Reference = QStringLiteral("20260302101500999");
    // No answer is scripted for this path, so the service's default reply is used; only the
    // Reference set just above matters afterwards.
    ASSERT_TRUE(c.cbConfirm(-1));
    EXPECT_EQ(c.Reference, QStringLiteral("20260302101500999"));
}

// ---- replies that do not answer the request ----

struct UnmatchedCase {
    const char* name;
    // Serves twice: as the path the answer is scripted for and as the key by which the test picks
    // the method to call.
    const char* path;
    QByteArray body;
    QString why;
    // What remains in TransactionID decides which transaction a later confirmation or reversal
    // would name, so an id from a reply about some other request must not be left there.
    QString tidAfter; // was "T-SENT": a move's is the reply's only when the reply named the request
};

class CelbuxUnmatched : public CelbuxClient, public ::testing::WithParamInterface<UnmatchedCase> {};

// The replies parse and report no error status, yet they do not belong to the request or do not
// confirm it. The client must refuse them and keep the Reference and Amount it sent, so that the
// transaction can still be followed up.
TEST_P(CelbuxUnmatched, IsRefusedWithWhatWasSentStanding)
{
    const UnmatchedCase& u = GetParam();
    const QString path = QLatin1String(u.path);
    service.script(path, FakeHttpAnswer::json(u.body));
    TSysCelbuxAPI c;
    fill(c);
    c.TransactionID = QStringLiteral("T-SENT");
    // Any path not listed falls through to cbWithdraw, so a case for another operation needs its
    // own branch here.
    const bool accepted = path == QLatin1String("pay")       ? c.cbPay()
                          : path == QLatin1String("refund")  ? c.cbRefund()
                          : path == QLatin1String("confirm") ? c.cbConfirm(-1)
                                                             : c.cbWithdraw();
    EXPECT_FALSE(accepted);
    // The two flags together separate this from a transport failure: a reply did arrive, but it
    // cannot be taken as the answer.
    EXPECT_TRUE(c.LastUnmatched());
    EXPECT_TRUE(c.LastReplied());
    // Only the ending is compared, because the start of the text differs from one operation to the
    // next.
    EXPECT_TRUE(c.LastErrorMessage().endsWith(QStringLiteral("the reply does not answer this request: ") + u.why))
        << c.LastErrorMessage().toStdString();
    // Holds even where the reply carried other values, for example Reference 20260302101500124 or
    // Amount 1e308.
    EXPECT_EQ(c.Reference, QStringLiteral("20260302101500123"));
    EXPECT_EQ(c.Amount, 1250);
    EXPECT_EQ(c.TransactionID, u.tidAfter);
}

// For a payment the Reference decides first: missing or different, the reply's TID is dropped;
// matching, "T-2" is kept even though the Amount is then refused. An Amount of "-1250" in text
// form is read as a number and differs from 1250 by its sign, and 1e308 fits no integer type. A
// confirmation keeps "T-SENT" in all cases and is stricter: unlike a payment it needs a Status,
// and State FAILED refuses it despite Status 0. Where OldReference was sent empty, the text ends
// right after "for ".
INSTANTIATE_TEST_SUITE_P(
    Replies, CelbuxUnmatched,
    ::testing::Values(
        UnmatchedCase{"PayWithoutReference", "pay", R"({"TID":"T-2","Amount":1250,"Status":0})",
                      QStringLiteral("it carries no Reference"), QString()},
        UnmatchedCase{"PayOfAnotherReference", "pay",
                      R"({"TID":"T-2","Reference":"20260302101500124","Amount":1250,"Status":0})",
                      QStringLiteral("it names the Reference 20260302101500124 for 20260302101500123"), QString()},
        UnmatchedCase{"PayWithoutAmount", "pay", R"({"TID":"T-2","Reference":"20260302101500123","Status":0})",
                      QStringLiteral("it carries no Amount"), QStringLiteral("T-2")},
        UnmatchedCase{"PayOfAHugeAmount", "pay",
                      R"({"TID":"T-2","Reference":"20260302101500123","Amount":1e308,"Status":0})",
                      QStringLiteral("its Amount is not a whole number of cents"), QStringLiteral("T-2")},
        UnmatchedCase{"WithdrawalWithoutTid", "withdraw",
                      R"({"Reference":"20260302101500123","Amount":1250,"Status":0})",
                      QStringLiteral("it carries no TID"), QString()},
        UnmatchedCase{"RefundOfAnotherAmountAsText", "refund",
                      R"({"TID":"T-2","Reference":"20260302101500123","Amount":"-1250","Status":0})",
                      QStringLiteral("it names the Amount -1250 for 1250"), QStringLiteral("T-2")},
        UnmatchedCase{"ConfirmationOfAnotherTid", "confirm", R"({"TID":"T-OTHER","Status":0})",
                      QStringLiteral("it names the TID T-OTHER for T-SENT"), QStringLiteral("T-SENT")},
        UnmatchedCase{"ConfirmationWithoutTid", "confirm", R"({"State":"SUCCESS","Status":0})",
                      QStringLiteral("it carries no TID"), QStringLiteral("T-SENT")},
        UnmatchedCase{"ConfirmationOfAnotherOldReference", "confirm",
                      R"({"TID":"T-SENT","OldReference":"20260301090000001","State":"SUCCESS","Status":0})",
                      QStringLiteral("it names the OldReference 20260301090000001 for "), QStringLiteral("T-SENT")},
        UnmatchedCase{"ConfirmationOfAnotherReference", "confirm",
                      R"({"TID":"T-SENT","Reference":"20260302101500999","State":"SUCCESS","Status":0})",
                      QStringLiteral("it names the Reference 20260302101500999 for 20260302101500123"),
                      QStringLiteral("T-SENT")},
        UnmatchedCase{"ConfirmationThatFailed", "confirm", R"({"TID":"T-SENT","State":"FAILED","Status":0})",
                      QStringLiteral("its State is FAILED"), QStringLiteral("T-SENT")},
        UnmatchedCase{"ConfirmationWithoutStatus", "confirm", R"({"TID":"T-SENT","State":"SUCCESS"})",
                      QStringLiteral("it carries no Status"), QStringLiteral("T-SENT")}),
    [](const ::testing::TestParamInfo<UnmatchedCase>& i) { return std::string(i.param.name); });

// cbRefund2 takes a reply that leaves the Amount out, where cbPay refuses one. The Reference still
// matches here.
TEST_F(CelbuxClient, ARefundReplyWithoutAnAmountIsTaken)
{
    service.script(QStringLiteral("refund2"),
                   FakeHttpAnswer::json(R"({"TID":"T-3","Reference":"20260302101500123","Status":0})"));
    TSysCelbuxAPI c;
    fill(c);
    EXPECT_TRUE(c.cbRefund2()) << c.LastErrorMessage().toStdString();
    EXPECT_EQ(c.TransactionID, QStringLiteral("T-3"));
}

// The reply's Reference "R-1" equals the OldReference that was sent, not the client's own
// Reference from fill(), and must still be accepted. The body has neither Reference nor Amount.
TEST_F(CelbuxClient, TheLookUpOfOneTransactionSendsItsTidAndReferenceAndReadsItsState)
{
    service.script(QStringLiteral("payment"),
                   FakeHttpAnswer::json(R"({"TID":"T-4","Reference":"R-1","Amount":1250,"State":"Success",)"
                                        R"("ConfirmID":"C-9","ReverseID":null,"Type":"Pay","Status":0})"));
    TSysCelbuxAPI c;
    fill(c);
    c.TransactionID = QStringLiteral("T-4");
    c.OldReference = QStringLiteral("R-1");
    ASSERT_TRUE(c.cbViewPayment()) << c.LastErrorMessage().toStdString();
    EXPECT_EQ(service.requestsTo(QStringLiteral("payment")).value(0).body,
              R"({"TID":"T-4","OldReference":"R-1","StoreID":"ST-9","Metadata":"Jane Cashier"})");
    EXPECT_EQ(c.ConfirmID, QStringLiteral("C-9"));
    // ReverseID is null in the reply and must read as empty, not as some text for null.
    EXPECT_TRUE(c.ReverseID.isEmpty());
    EXPECT_EQ(c.State, QStringLiteral("Success"));
    EXPECT_EQ(c.Type, QStringLiteral("Pay"));
    EXPECT_EQ(c.Amount, 1250);
}

// A refused payment followed by its confirmation on the same client. The TID "T-1" from the
// refusal is not copied by the test; it has to stay in the property and go out with the
// confirmation by itself.
TEST_F(CelbuxClient, ThePropertiesAndLogCarryOverToTheConfirmation)
{
    service.script(QStringLiteral("pay"), FakeHttpAnswer::json(R"({"TID":"T-1","Status":-12})"));
    service.script(QStringLiteral("confirm"), FakeHttpAnswer::json(R"({"Status":-6})"));
    TSysCelbuxAPI c;
    fill(c);
    EXPECT_FALSE(c.cbPay());
    // Must come before the next line, which overwrites Reference; the confirmation needs the
    // payment's reference as OldReference and a new one of its own.
    c.OldReference = c.Reference;
    c.Reference = QStringLiteral("20260302101500124");
    EXPECT_FALSE(c.cbConfirm(0));
    // The confirmation's failure is the one kept.
    EXPECT_EQ(c.LastErrorMessage(), TSysCelbuxAPI::StatusCodeToMessage(-6));
    EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("TID")).toString(), QStringLiteral("T-1"));
    // The second call adds to the log and does not clear it, so one saved log covers the whole
    // exchange.
    EXPECT_TRUE(logHas(c, QStringLiteral("cbPay: Initializing request")));
    EXPECT_TRUE(logHas(c, QStringLiteral("cbConfirm: Initializing request")));
}

// ---- the payments list ----

struct ListCase {
    const char* name;
    FakeHttpAnswer answer;
    bool accepted;
    QString error; // LastErrorMessage after it (exact)
    QStringList tids; // the TIDs of TransactionList after it (was one "KEPT" element)
    bool warned = false; // the "array not found" warning was logged
};

class CelbuxPaymentsList : public CelbuxClient, public ::testing::WithParamInterface<ListCase> {};

// Each case checks both the verdict and what became of the list, because the two do not go
// together: a list can be taken from a reply that counts as failed.
TEST_P(CelbuxPaymentsList, TakesAnArrayOrAnObjectHoldingOne)
{
    const ListCase& lc = GetParam();
    service.script(QStringLiteral("payments"), lc.answer);
    TSysCelbuxAPI c;
    fill(c);
    // The marker element tells a list replaced by an empty one from a list that was never touched;
    // both would look empty without it.
    c.TransactionList = QJsonArray{QJsonObject{{QStringLiteral("TID"), QStringLiteral("KEPT")}}};
    EXPECT_EQ(c.cbViewPayments(), lc.accepted);
    EXPECT_EQ(c.LastErrorMessage(), lc.error);
    QStringList tids;
    for (const QJsonValue& v : c.TransactionList)
        tids << v.toObject().value(QStringLiteral("TID")).toString();
    EXPECT_EQ(tids, lc.tids);
    EXPECT_EQ(logHas(c, QStringLiteral("cbViewPayments: \"TransactionList\" or \"transactions\" array not found in "
                                       "response object.")),
              lc.warned);
}

// Expected both for text that does not parse and for valid JSON that is only a string.
const QString kNotAList = QStringLiteral("Failed to parse JSON response. Expected an array or object.");
const QStringList kKept{QStringLiteral("KEPT")};

// A bare array or either member name, "TransactionList" or "transactions", replaces the list. That
// also happens when the call fails: HTTP 500 still yields the TID "1", and Status -4 with an empty
// array removes "KEPT". If neither member is an array, as with "transactions":"none", the call
// succeeds, logs the warning and leaves the old list, so success alone does not prove that the
// list is fresh.
INSTANTIATE_TEST_SUITE_P(
    Replies, CelbuxPaymentsList,
    ::testing::Values(ListCase{"BareArray",
                               FakeHttpAnswer::json(R"([{"TID":"1"},{"TID":"2"}])"),
                               true,
                               QString(),
                               {QStringLiteral("1"), QStringLiteral("2")}},
                      ListCase{"EmptyArray", FakeHttpAnswer::json("[]"), true, QString(), {}},
                      ListCase{"BareArrayAtAServerError",
                               FakeHttpAnswer::json(R"([{"TID":"1"}])", 500, "Internal Server Error"),
                               false,
                               QStringLiteral("HTTP Error: 500 - Internal Server Error"),
                               {QStringLiteral("1")}},
                      ListCase{"ObjectWithTransactionList",
                               FakeHttpAnswer::json(R"({"Status":0,"TransactionList":[{"TID":"3"}]})"),
                               true,
                               QString(),
                               {QStringLiteral("3")}},
                      ListCase{"ObjectWithTransactions",
                               FakeHttpAnswer::json(R"({"transactions":[{"TID":"4"}]})"),
                               true,
                               QString(),
                               {QStringLiteral("4")}},
                      ListCase{"ObjectWithoutAList", FakeHttpAnswer::json(R"({"Status":0,"transactions":"none"})"),
                               true, QString(), kKept, true},
                      ListCase{"ObjectWithANegativeStatus",
                               FakeHttpAnswer::json(R"({"Status":-4,"TransactionList":[]})"),
                               false,
                               TSysCelbuxAPI::StatusCodeToMessage(-4),
                               {}},
                      ListCase{"NotJson", FakeHttpAnswer::json("<html>busy</html>"), false, kNotAList, kKept},
                      ListCase{"AJsonText", FakeHttpAnswer::json(R"("no payments")"), false, kNotAList, kKept}),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

// ---- the token and the transport ----

TEST_F(CelbuxClient, TheTokenReachesNoLogLineLogFileOrReplyTextEvenWhenEchoed)
{
    // The service sends the token back inside its Error text, so the reply itself becomes a way
    // for it to enter the log, the stored reply and the error message.
    service.script(QStringLiteral("pay"),
                   FakeHttpAnswer::json(QByteArray(R"({"Status":-1,"Error":"bad token )") + kToken.toUtf8() + "\"}",
                                        401, "Unauthorized"));
    TSysCelbuxAPI c;
    fill(c);
    EXPECT_FALSE(c.cbPay());
    // Without this the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE(c.LogMessages().isEmpty());
    for (const QString& line : c.LogMessages())
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
    // Shows that the echoed text was logged with the token replaced by "****", and not merely left
    // out.
    EXPECT_TRUE(logHas(c, QStringLiteral("bad token ****")));
    EXPECT_FALSE(c.LastResponse().contains(kToken));
    EXPECT_FALSE(c.LastErrorMessage().contains(kToken));
    ASSERT_TRUE(c.SaveLog(QStringLiteral("cbPaytest.log")));
    QFile file(Glob().LogsPath + QStringLiteral("cbPaytest.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("cbPay: Initializing request"));
    EXPECT_FALSE(saved.contains(kToken.toUtf8()));
    // Masks the group and other bits only, so the test does not depend on the owner's own
    // permissions. None of the masked bits may be set on the saved log.
    EXPECT_EQ(file.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // It travels only in its header.
    EXPECT_EQ(service.peer.requests.first().header("Authorization"), "Bearer " + kToken.toUtf8());
    EXPECT_FALSE(service.peer.requests.first().body.contains(kToken.toUtf8()));
}

TEST_F(CelbuxClient, AnAddressStartingHttpsInAnyCaseUsesTls)
{
    TSysCelbuxAPI c;
    fill(c);
    // Upper case on purpose: a comparison that only knows "https" would take this for plain HTTP
    // and fail against a service that speaks TLS.
    c.URLEndpoint = QStringLiteral("HTTPS://localhost:%1/").arg(service.peer.port());
    ASSERT_TRUE(c.cbConfirm(-1)) << c.LastErrorMessage().toStdString();
    EXPECT_TRUE(logHas(c, QStringLiteral("ConfigureRequest: SSL for secure connection configured")));
    EXPECT_TRUE(TSysCelbuxAPI::IsHttpsURL(QStringLiteral("hTtPs://x/")));
    EXPECT_FALSE(TSysCelbuxAPI::IsHttpsURL(QStringLiteral("http://x/")));

    // The opposite case: a service without TLS, where the call must succeed and the log must not
    // claim that SSL was configured.
    FakeWalletService plain;
    ASSERT_TRUE(plain.listenHttp());
    TSysCelbuxAPI p;
    fill(p);
    p.URLEndpoint = plain.endpoint();
    ASSERT_TRUE(p.cbConfirm(-1)) << p.LastErrorMessage().toStdString();
    EXPECT_FALSE(logHas(p, QStringLiteral("SSL for secure connection configured")));
}

TEST_F(CelbuxClient, LogLinesCarryMarkDirectionAndTheTillClock)
{
    // Fixes the till clock so that the time in each line can be compared exactly. Day 14 cannot be
    // a month, so the expected "12/14" settles that the month comes first.
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 2, 118)));
    TSysCelbuxAPI c;
    c.WriteLog(QStringLiteral("hello"));
    c.WriteLog(QStringLiteral("sent"), TLogMessageType::lmtWarning, TLogDirection::ldOut);
    c.WriteLog(QStringLiteral("got"), TLogMessageType::lmtError, TLogDirection::ldIn);
    // A line starts with the mark: blank by default, "?" for a warning, "!" for an error. Then
    // comes the arrow, "->" for out and "<-" for in, which is left out when no direction is given.
    EXPECT_EQ(c.LogMessages(), (QStringList{QStringLiteral("  [12/14-09:15:02.118]  hello"),
                                            QStringLiteral("? -> [12/14-09:15:02.118]  sent"),
                                            QStringLiteral("! <- [12/14-09:15:02.118]  got")}));
}

// The test's own thread stands for the user interface thread. A line written by the worker is not
// added at once but handed over, and it must lose the token on that route too.
TEST_F(CelbuxClient, ALineLoggedFromAnotherThreadIsAddedOnTheUserInterfaceThread)
{
    TSysCelbuxAPI c;
    c.BearerToken = kToken;
    std::thread worker([&] { c.WriteLog(QStringLiteral("from the worker ") + kToken); });
    // After the join WriteLog has certainly returned, so the empty list checked next shows a
    // deferred line and not a worker that has yet to run. It also ends the worker's use of the
    // captured client.
    worker.join();
    EXPECT_TRUE(c.LogMessages().isEmpty());
    // The handed-over line only arrives once this thread processes its events, so the wait is
    // needed; checking the size directly would fail.
    ASSERT_TRUE(sfgt_WaitUntil([&] { return c.LogMessages().size() == 1; }));
    EXPECT_TRUE(c.LogMessages().first().endsWith(QStringLiteral("from the worker ****")));
}

// The clock stands still, so the second reference cannot get its difference from the time. 999 is
// the hardest millisecond: after 20260302101500999 a larger number has to carry into the digits
// before it and still be 17 long.
TEST_F(CelbuxClient, ReferencesDrawnInOneMillisecondStillIncrease)
{
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 15, 0, 999)));
    const QString a = scb_NewReference();
    const QString b = scb_NewReference();
    // Both lengths are checked because the comparison below is one of text, which agrees with the
    // order of the numbers only when they are equally long.
    EXPECT_EQ(a.size(), 17);
    EXPECT_EQ(b.size(), 17);
    EXPECT_LT(a, b);
}

// The voucher number sent, stored and printed: the prefix and its separator once, and no
// separator at all without a prefix.
TEST(CelbuxVoucherNumber, ThePrefixOnceAndNoStraySeparator)
{
    // The second case passes a number that already starts with "CB-", which must not become
    // "CB-CB-1234567890123". The last one has a prefix of blanks only, which counts as no prefix.
    const struct {
        const char* typed;
        const char* prefix;
        const char* sent;
    } cases[] = {{"1234567890123", "CB", "CB-1234567890123"},
                 {"CB-1234567890123", "CB", "CB-1234567890123"},
                 {"1234567890123", "", "1234567890123"},
                 {"1234567890123", "  ", "1234567890123"}};
    for (const auto& c : cases)
        EXPECT_EQ(scb_PrefixedVoucher(QString::fromLatin1(c.typed), QString::fromLatin1(c.prefix)),
                  QString::fromLatin1(c.sent))
            << c.typed << " with prefix '" << c.prefix << "'";
}

} // namespace
