// The suite web API client against a loopback fake: the query each operation sends, the
// success rule and its failure texts, the replies read, the log and its threads, and the
// tender's card request through it.
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/EventWait.h"
#include "support/FakeSuiteApi.h"
#include "support/TillTestEnv.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"
#include "wallets/suiteapi/SuiteCardPayments.h"
#include "wallets/suiteapi/SysBrevantAPI.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

using namespace till;
using namespace till::test;

namespace {

// Sends the client's operations to a loopback HTTPS fake and checks both ends: the request the
// fake recorded, and the verdict, reply members and log the client holds afterwards. The authority
// file is set before a client connects, and the fake plays the answers scripted for a path in the
// order they were added, with a plain success where none is scripted. Tables of cases cover the
// queries, the verdicts on replies and the judge that matches a paid payment to what was asked.
// The judge works on values alone and needs neither the fake nor this fixture.
class SuiteApiClient : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        const TestAuthority& authority = TestAuthority::get();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // the authority or the listening fake.
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        // The fake's certificate comes from this test authority; the client needs the file to
        // accept the connection.
        Glob().CardAuthorityFile = authority.caFile;
        ASSERT_TRUE(api.listen());
    }
    // Checks that exactly one request arrived and returns it. With none, value(0) gives an empty
    // request instead of reading past the list, so the test fails on its expectations and does not
    // crash.
    FakeHttpRequest only()
    {
        EXPECT_EQ(api.peer.requests.size(), 1);
        return api.peer.requests.value(0);
    }
    // Looks for part of a line, since log lines begin with a direction mark and a time stamp.
    static bool logHas(const TSysBrevantAPI& c, const QString& text)
    {
        for (const QString& line : c.LogMessages())
            if (line.contains(text))
                return true;
        return false;
    }
    FakeSuiteApi api;
};

// ---- the query of each operation ----

enum class Call { Generate, Payments, Update, Card };

// Lets a case name its operation as plain data, with one test body serving the four operations.
bool call(TSysBrevantAPI& c, Call op)
{
    switch (op) {
    case Call::Generate:
        return c.GenerateS2SPaymentLink();
    case Call::Payments:
        return c.GetS2SPayments();
    case Call::Update:
        return c.UpdateS2SPaymentDocument();
    case Call::Card:
        return c.RequestS2SCardPayment();
    }
    // Reached only by a value outside the enum; false then fails the caller's expectation.
    return false;
}

struct QueryCase {
    const char* name;
    Call op;
    // Runs on a new client after BaseURL is set and before the call; fields it leaves alone keep
    // the client's defaults.
    std::function<void(TSysBrevantAPI&)> fill;
    const char* method;
    // Compared byte for byte, so the order of the fields and their percent encoding are part of
    // what a case fixes.
    const char* path; // as requested, query included
    // Milliseconds, whereas the waits set on the client are in seconds.
    int readTimeOutMs;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class SuiteApiQuery : public SuiteApiClient, public ::testing::WithParamInterface<QueryCase> {};

// Each case has a client of its own, so the expected read wait cannot come from an earlier
// operation.
TEST_P(SuiteApiQuery, GoesOutFieldByFieldInOrder)
{
    const QueryCase& c = GetParam();
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    c.fill(client);
    EXPECT_TRUE(call(client, c.op)) << client.LastErrorMessage().toStdString();
    const FakeHttpRequest r = only();
    EXPECT_EQ(r.method, QByteArray(c.method));
    EXPECT_EQ(r.path, QByteArray(c.path));
    EXPECT_TRUE(r.body.isEmpty()) << "every request travels in the query";
    EXPECT_EQ(client.readTimeOutMs(), c.readTimeOutMs);
}

const auto nothing = [](TSysBrevantAPI&) {};

// The read wait follows a different rule per operation. A payment link waits as long as
// ReponseTimeOut says, 60 seconds by default. The payment list and the document update add five
// seconds, so the update's default is 65000 ms. The card request works from its own Timeout plus a
// fixed margin.
INSTANTIATE_TEST_SUITE_P(
    Operations, SuiteApiQuery,
    ::testing::Values(
        // Nothing set and no wait of its own: no "?" at all, and the till's own bound.
        QueryCase{"PaymentsBare", Call::Payments, [](TSysBrevantAPI& c) { c.ReponseTimeOut = 0; }, "GET",
                  "/v2/SHOP2SHOP/GET-PAYMENTS", kSuiteApiPlainWaitSeconds * 1000},
        QueryCase{"PaymentsWaiting", Call::Payments,
                  [](TSysBrevantAPI& c) {
                      // The 120 seconds go to the service as timeout=120, while the client itself
                      // reads for 125000 ms, so an answer sent at the very end of the service's
                      // wait still arrives in time.
                      c.ReponseTimeOut = 120;
                      c.Reference = QStringLiteral("REF-1");
                      c.ShopCodeParam = QStringLiteral("SHOP9");
                  },
                  "GET", "/v2/SHOP2SHOP/GET-PAYMENTS?timeout=120&reference=REF-1&shopcode=SHOP9", 125000},
        QueryCase{"PaymentsByTxnId", Call::Payments,
                  [](TSysBrevantAPI& c) {
                      // A wait of 0 also drops the timeout field from the query.
                      c.ReponseTimeOut = 0;
                      c.TxnID = QStringLiteral("777");
                  },
                  "GET", "/v2/SHOP2SHOP/GET-PAYMENTS?txnid=777", kSuiteApiPlainWaitSeconds * 1000},
        // The three always-sent fields go out empty; "&", "=" and blanks cannot split a field.
        QueryCase{"GenerateEncoded", Call::Generate,
                  [](TSysBrevantAPI& c) {
                      // Sent as S%26P%3D1%202: a raw ampersand would start a new field. A blank
                      // becomes %20 and not a plus sign, and the accented letter in Reference goes
                      // out as its two UTF-8 bytes, C3 A9.
                      c.Code = QStringLiteral("S&P=1 2");
                      c.AmountCents = 1999;
                      c.IsLive = QStringLiteral("N");
                      c.Reference = QStringLiteral("Ré f");
                      c.Module = QStringLiteral("TIL");
                  },
                  "POST",
                  "/v2/SHOP2SHOP/GENERATE-LINK?code=S%26P%3D1%202&amount_cents=1999&is_live=N&Reference=R%C3%A9%20f&"
                  "module=TIL",
                  60000},
        QueryCase{"GenerateEmpty", Call::Generate, nothing, "POST",
                  "/v2/SHOP2SHOP/GENERATE-LINK?code=&amount_cents=0&is_live=", 60000},
        // Longitude 0 and 1e-13 are never sent; a real position is, shortest.
        QueryCase{"UpdatePosition", Call::Update,
                  [](TSysBrevantAPI& c) {
                      // Unlike in the payment list, 0 is not taken as no wait here: the five extra
                      // seconds still apply and give 5000 ms. The update's query carries no
                      // timeout field in either case.
                      c.ReponseTimeOut = 0;
                      c.ShopCodeParam = QStringLiteral("SHOP9");
                      c.TxnID = QStringLiteral("555");
                      c.TxTp = QStringLiteral("POSCSH");
                      c.DocNo = QStringLiteral("A100");
                      c.TillNo = QStringLiteral("03");
                      c.CO = QStringLiteral("01");
                      c.Branch = QStringLiteral("001");
                      c.Longitude = 1e-13;
                      // The two coordinates are judged separately, so a latitude goes out even
                      // when the longitude is left off.
                      c.Latitude = -26.2041;
                  },
                  "POST",
                  "/v2/SHOP2SHOP/UPDATE-PAYMENT-DOCNO?shopcode=SHOP9&txnid=555&base_txtp=POSCSH&base_docno=A100&"
                  "base_till=03&base_co=01&base_branch=001&latitude=-26.2041",
                  5000},
        QueryCase{"UpdateEmptyTxnId", Call::Update, nothing, "POST",
                  "/v2/SHOP2SHOP/UPDATE-PAYMENT-DOCNO?shopcode=&txnid=", 65000},
        QueryCase{"CardAlways", Call::Card,
                  [](TSysBrevantAPI& c) {
                      c.Platform = QStringLiteral("S2S");
                      c.Queue = QStringLiteral("Q1");
                      c.TerminalID = QStringLiteral("T7");
                      // Timeout sets the client's read wait; DeviceTimeout is passed on to the
                      // service and has no part in it. The card query also sends its unset fields,
                      // such as shopcode and usercode, with empty values.
                      c.Timeout = 70;
                      c.DeviceTimeout = 60;
                      c.AmountCents = 12345;
                      c.DocNo = QStringLiteral("TMP42");
                      c.CardPrintSlip = QStringLiteral("Y");
                      c.ShowTips = QStringLiteral("N");
                  },
                  "POST",
                  "/v2/LOCAL-TERMINAL-PUT/REQUEST_CARD_PAYMENT?platform=S2S&queue=Q1&terminalid=T7&timeout=70&"
                  "device_timeout=60&amount_cents=12345&shopcode=&docno=TMP42&card_print_slip=Y&show_tips=N&module=&"
                  "usercode=&app_name=&version=&deviceid=",
                  (70 + kSuiteApiCardWaitMarginSeconds) * 1000}),
    [](const ::testing::TestParamInfo<QueryCase>& i) { return std::string(i.param.name); });

// The members set the headers app-id and branch. Branch serves twice in the client: the document
// update also sends it in the query as base_branch.
TEST_F(SuiteApiClient, HeadersGoOnlyWhenSet)
{
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    client.AppID = QStringLiteral("BREVANT");
    client.Branch = QStringLiteral("001");
    ASSERT_TRUE(client.GetS2SPayments());
    const FakeHttpRequest r = only();
    EXPECT_EQ(r.header("app-id"), "BREVANT");
    EXPECT_EQ(r.header("branch"), "001");
    EXPECT_EQ(r.header("Accept"), "application/json");
    // isNull tells a header that was not sent from one sent with an empty value, which isEmpty
    // would not.
    for (const char* unset : {"co", "shopcode", "client"})
        EXPECT_TRUE(r.header(unset).isNull()) << unset;
}

// An operation that sets no wait keeps the one an earlier operation set on the same object.
TEST_F(SuiteApiClient, APaymentListWithoutAWaitKeepsTheEarlierOne)
{
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    // The payment link adds nothing to its wait, so 15 seconds become exactly 15000 ms.
    client.ReponseTimeOut = 15;
    ASSERT_TRUE(client.GenerateS2SPaymentLink());
    EXPECT_EQ(client.readTimeOutMs(), 15000);
    // Now 0 means that this operation sets no wait. A new client would use the plain bound here,
    // but this one still holds the 15000 ms of the link request.
    client.ReponseTimeOut = 0;
    ASSERT_TRUE(client.GetS2SPayments());
    EXPECT_EQ(client.readTimeOutMs(), 15000);
}

// ---- the success rule and the failure texts ----

struct VerdictCase {
    const char* name;
    FakeHttpAnswer answer;
    bool ok;
    const char* error; // LastErrorMessage; a prefix for transport failures
    const char* code; // ResponseCode afterwards
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class SuiteApiVerdict : public SuiteApiClient, public ::testing::WithParamInterface<VerdictCase> {};

// The checks run in a fixed order: transport, HTTP status, JSON object, then CODE. The first that
// fails gives the error text, which is why a 404 whose body has a CODE and a MESSAGE is reported
// by its HTTP status alone.
TEST_P(SuiteApiVerdict, OnlyAZeroCodeInAnOkReplySucceeds)
{
    const VerdictCase& c = GetParam();
    api.script(QStringLiteral("SHOP2SHOP/GET-PAYMENTS"), c.answer);
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    client.ReponseTimeOut = 0;
    EXPECT_EQ(client.GetS2SPayments(), c.ok);
    if (c.ok)
        EXPECT_TRUE(client.LastErrorMessage().isEmpty()) << client.LastErrorMessage().toStdString();
    else
        EXPECT_TRUE(client.LastErrorMessage().startsWith(QString::fromUtf8(c.error)))
            << client.LastErrorMessage().toStdString();
    // The code is filled only once a reply with an accepted status has been read as a JSON object.
    // It stays empty for the earlier failures, and is -1 when the object has no CODE.
    EXPECT_EQ(client.ResponseCode(), QString::fromUtf8(c.code));
    // Closed and cut connections bring no complete body, so LastResponse is not checked for them.
    if (c.answer.kind == FakeHttpAnswer::Kind::Reply) {
        EXPECT_EQ(client.LastResponse(), QString::fromUtf8(c.answer.body)) << "the body is kept whatever the status";
    }
    if (!c.ok) {
        // A failed call ends the log with its error line, which carries the exclamation mark.
        EXPECT_TRUE(client.LogMessages().last().startsWith(QStringLiteral("! ")))
            << client.LogMessages().last().toStdString();
    }
}

// CODE may be the number 0 or the text "0", but "00" fails, so it is compared as text and not by
// value. A 201 fails even with a CODE of 0, because a success status other than 200 is not
// accepted. An array is refused although it is valid JSON, since the reply must be an object.
INSTANTIATE_TEST_SUITE_P(
    Replies, SuiteApiVerdict,
    ::testing::Values(VerdictCase{"CodeZeroAsNumber", FakeHttpAnswer::json(R"({"CODE":0,"MESSAGE":"OK","RESULT":[]})"),
                                  true, "", "0"},
                      VerdictCase{"CodeTwoZeros", FakeHttpAnswer::json(R"({"CODE":"00","MESSAGE":"Nearly"})"), false,
                                  "API Error: [00] Nearly", "00"},
                      VerdictCase{"CodeAndMessageMissing", FakeHttpAnswer::json(R"({"RESULT":[]})"), false,
                                  "API Error: [-1] Unknown error", "-1"},
                      VerdictCase{"Created", FakeHttpAnswer::json(R"({"CODE":"0"})", 201, "Created"), false,
                                  "HTTP Error: 201 - Created", ""},
                      VerdictCase{"NotFoundWithABody",
                                  FakeHttpAnswer::json(R"({"CODE":"404","MESSAGE":"no such shop"})", 404, "Not Found"),
                                  false, "HTTP Error: 404 - Not Found", ""},
                      VerdictCase{"NotJson", FakeHttpAnswer::json("<html>busy</html>"), false,
                                  "GetS2SPayments: Failed to parse JSON response.", ""},
                      VerdictCase{"AnArray", FakeHttpAnswer::json(R"([{"CODE":"0"}])"), false,
                                  "GetS2SPayments: Failed to parse JSON response.", ""},
                      VerdictCase{"HungUp", FakeHttpAnswer::close(), false, "GetS2SPayments failed. Details: ", ""},
                      VerdictCase{"CutShort", FakeHttpAnswer::cut(R"({"CODE":"0")"), false,
                                  "GetS2SPayments failed. Details: ", ""}),
    [](const ::testing::TestParamInfo<VerdictCase>& i) { return std::string(i.param.name); });

TEST_F(SuiteApiClient, AnOversizedReplyFailsAndASilentServiceIsBounded)
{
    // The reply is well-formed and its CODE is 0, so its size alone makes the call fail. The
    // filler is already ten bytes over the limit before the JSON around it is counted.
    api.script(QStringLiteral("SHOP2SHOP/GET-PAYMENTS"),
               FakeHttpAnswer::json("{\"CODE\":\"0\",\"X\":\"" + QByteArray(kSuiteApiReplyLimit + 10, 'a') + "\"}"));
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    client.ReponseTimeOut = 0;
    EXPECT_FALSE(client.GetS2SPayments());
    EXPECT_TRUE(client.LastErrorMessage().startsWith(QStringLiteral("GetS2SPayments failed. Details: ")));

    // A payment link asks for a one-second wait; the silent service is given up on.
    api.script(QStringLiteral("SHOP2SHOP/GENERATE-LINK"), FakeHttpAnswer::silence());
    // This also bounds the test: the link request waits just the second it is given, where the
    // default would hold the test for 60.
    client.ReponseTimeOut = 1;
    EXPECT_FALSE(client.GenerateS2SPaymentLink());
    // The link's errors begin with GeneratePaymentLink, not with the name of the method.
    EXPECT_TRUE(client.LastErrorMessage().startsWith(QStringLiteral("GeneratePaymentLink failed. Details: ")))
        << client.LastErrorMessage().toStdString();
}

TEST_F(SuiteApiClient, PlainHttpGoesOnlyToThisMachineAndHttpsInAnyCase)
{
    TSysBrevantAPI client;
    client.BaseURL = QStringLiteral("http://webapi.example.org/v2/");
    EXPECT_FALSE(client.GetS2SPayments());
    // The refusal is reported with the same opening as a transport failure, so callers need no
    // separate case for it.
    EXPECT_TRUE(client.LastErrorMessage().startsWith(QStringLiteral("GetS2SPayments failed. Details: ")));
    EXPECT_TRUE(api.peer.requests.isEmpty());

    // A URL scheme does not depend on case, so the capitals must pass the scheme check and must
    // also switch on the TLS set-up, which the log line below confirms.
    client.BaseURL = api.baseUrl().replace(QStringLiteral("https://"), QStringLiteral("HTTPS://"));
    EXPECT_TRUE(client.GetS2SPayments()) << client.LastErrorMessage().toStdString();
    EXPECT_TRUE(logHas(client, QStringLiteral("ConfigureRequest: SSL for secure connection configured")));

    // A certificate for another host is refused.
    FakeSuiteApi wrongHost;
    ASSERT_TRUE(wrongHost.listen(FakeHttpPeer::Certificate::WrongHost));
    client.BaseURL = wrongHost.baseUrl();
    EXPECT_FALSE(client.GetS2SPayments());
    // The call before this one succeeded on the same client, so an empty value shows that a new
    // call drops the earlier body.
    EXPECT_TRUE(client.LastResponse().isEmpty());
}

// ---- the replies read ----

TEST_F(SuiteApiClient, PaymentsAreTheResultsObjectsInOrderOrTheReplyItself)
{
    // Three answers are queued on one path and used up one per call: a mixed list, a reply without
    // RESULT, and an empty RESULT.
    api.script(QStringLiteral("SHOP2SHOP/GET-PAYMENTS"), FakeHttpAnswer::json(R"({"CODE":"0","MESSAGE":"OK","RESULT":[
                   {"TXANID":"9001","STATUS":"Succeeded","AMOUNT":12.5,"RECID":"41","BASE_TILL":"07","CREATEDBY":"Thandi"},
                   7, "text", null,
                   {"TXANID":9002,"STATUS":"pending","AMOUNT":"3.25","BASE_DOCNO":"A9","SHOPCODE":{"x":1}}]})"));
    api.script(QStringLiteral("SHOP2SHOP/GET-PAYMENTS"),
               FakeHttpAnswer::json(R"({"CODE":"0","TXANID":"9100","AMOUNT":4})"));
    api.script(QStringLiteral("SHOP2SHOP/GET-PAYMENTS"), FakeHttpAnswer::json(R"({"CODE":"0","RESULT":[]})"));

    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    ASSERT_TRUE(client.GetS2SPayments());
    // Of the five entries the 7, the text and the null are skipped without failing the call, which
    // leaves the two objects.
    ASSERT_EQ(client.ResultList().size(), 2);
    // A reference into the client's own list. The next call empties that list, so the checks on
    // first and second must come before it.
    const TS2SPayment& first = client.ResultList().at(0);
    EXPECT_EQ(first.TXANID, QStringLiteral("9001"));
    EXPECT_TRUE(first.paid());
    EXPECT_DOUBLE_EQ(first.AMOUNT, 12.5);
    // Sent as the text "41" and read as a number; the other way round, the numeric TXANID 9002
    // below is read as text.
    EXPECT_EQ(first.RECID, 41);
    EXPECT_EQ(first.CREATEDBY, QStringLiteral("Thandi"));
    EXPECT_TRUE(first.BASE_TILL.isEmpty()) << "the base till is never read";
    const TS2SPayment& second = client.ResultList().at(1);
    EXPECT_EQ(second.TXANID, QStringLiteral("9002"));
    EXPECT_FALSE(second.paid());
    EXPECT_DOUBLE_EQ(second.AMOUNT, 3.25);
    EXPECT_EQ(second.BASE_DOCNO, QStringLiteral("A9"));
    // An object where text is expected gives an empty value, and the rest of the payment is still
    // read.
    EXPECT_TRUE(second.SHOPCODE.isEmpty());

    // No "RESULT": the reply is the one payment; the list is emptied first.
    ASSERT_TRUE(client.GetS2SPayments());
    ASSERT_EQ(client.ResultList().size(), 1);
    EXPECT_EQ(client.ResultList().at(0).TXANID, QStringLiteral("9100"));
    EXPECT_TRUE(client.ResultList().at(0).STATUS.isEmpty());

    ASSERT_TRUE(client.GetS2SPayments());
    // An empty RESULT is not the same as a missing one: the reply is not taken as a payment
    // itself, and the one from the call before is gone.
    EXPECT_TRUE(client.ResultList().isEmpty());
}

TEST_F(SuiteApiClient, ALinkAndACardPaymentFillTheirReplyMembers)
{
    api.script(QStringLiteral("SHOP2SHOP/GENERATE-LINK"),
               FakeHttpAnswer::json(R"({"CODE":"0","REFERENCE":"S2S-77","URL":"https://pay.example/77",
                                        "URLCODE":"77","HUBURL":"https://hub.example/77"})"));
    api.script(QStringLiteral("LOCAL-TERMINAL-PUT/REQUEST_CARD_PAYMENT"),
               FakeHttpAnswer::json(R"({"CODE":"0","MESSAGE":"Approved","REQUEST_ID":"RQ1","TXANID":"T-55",
                   "REFERENCE":"20261216101500123","SHOPCODE":"SHOP9","STATUS":"Succeeded","STATUS_REASON":"",
                   "DEVICESERIAL":"DS-1","PAYTIME":"10:15","AMOUNT_CENTS":"12345","FEEAMOUNT_CENTS":150,
                   "TOTAL_AMOUNT_CENTS":12495,"AMOUNT":123.45,"FEEAMOUNT":1.5,"TOATAL_AMOUNT":124.95})"));
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    ASSERT_TRUE(client.GenerateS2SPaymentLink());
    // Reference is also a field the client sends, so the reply overwrites what the caller had set.
    // The same holds for TxnID and AmountCents after a card payment, and a further call on this
    // client would send the new values.
    EXPECT_EQ(client.Reference, QStringLiteral("S2S-77"));
    EXPECT_EQ(client.URL(), QStringLiteral("https://pay.example/77"));
    EXPECT_EQ(client.URLCode(), QStringLiteral("77"));
    EXPECT_EQ(client.HubURL(), QStringLiteral("https://hub.example/77"));

    ASSERT_TRUE(client.RequestS2SCardPayment());
    EXPECT_EQ(client.RequestID(), QStringLiteral("RQ1"));
    EXPECT_EQ(client.TxnID, QStringLiteral("T-55"));
    EXPECT_EQ(client.Status(), QStringLiteral("Succeeded"));
    EXPECT_EQ(client.DeviceSerial(), QStringLiteral("DS-1"));
    // The reply has AMOUNT_CENTS as text and the two other cent amounts as numbers; both forms are
    // read. 12345 and the fee of 150 make the total of 12495.
    EXPECT_EQ(client.AmountCents, 12345);
    EXPECT_EQ(client.FeeAmountCents(), 150);
    EXPECT_EQ(client.TotalAmountCents(), 12495);
    EXPECT_DOUBLE_EQ(client.Amount, 123.45);
    // Read from the key TOATAL_AMOUNT, which must keep that spelling for the value to be found.
    EXPECT_DOUBLE_EQ(client.TotalAmount(), 124.95);
    EXPECT_EQ(client.ResponseMessage(), QStringLiteral("Approved"));
}

// A failure leaves the reply members of an earlier success as they were.
TEST_F(SuiteApiClient, AFailureKeepsTheEarlierReplyMembers)
{
    api.script(QStringLiteral("SHOP2SHOP/GENERATE-LINK"),
               FakeHttpAnswer::json(R"({"CODE":"0","URL":"https://pay/1"})"));
    api.script(QStringLiteral("SHOP2SHOP/GENERATE-LINK"),
               FakeHttpAnswer::json(R"({"CODE":"5","URL":"https://pay/2"})"));
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    ASSERT_TRUE(client.GenerateS2SPaymentLink());
    EXPECT_FALSE(client.GenerateS2SPaymentLink());
    // The second reply has a URL too, but its CODE of 5 is judged before any member is filled, so
    // the first link stays. A caller must therefore go by the returned result and not by a filled
    // URL.
    EXPECT_EQ(client.URL(), QStringLiteral("https://pay/1"));
    // The response code is the exception: it follows the latest reply.
    EXPECT_EQ(client.ResponseCode(), QStringLiteral("5"));
}

// ---- the log ----

TEST_F(SuiteApiClient, TheLogFollowsTheRequestCycle)
{
    // The stamp in the log is month before day, and the 118 milliseconds are dropped.
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 2, 118)));
    TSysBrevantAPI client;
    client.BaseURL = api.baseUrl();
    client.ReponseTimeOut = 0;
    ASSERT_TRUE(client.GetS2SPayments());
    const QStringList& log = client.LogMessages();
    // Fatal, so that the indexed reads below cannot run past the end of a shorter log.
    ASSERT_GE(log.size(), 9);
    EXPECT_EQ(log.at(0), QStringLiteral("  [12/14-09:15:02]  GetS2SPayments: Initializing request"));
    // The address and the operation's path are joined with nothing between them, so BaseURL has to
    // end in a slash.
    EXPECT_EQ(log.at(1), QStringLiteral(" -> [12/14-09:15:02]  GetS2SPayments: Requesting URL: ") + api.baseUrl() +
                             QStringLiteral("SHOP2SHOP/GET-PAYMENTS"));
    EXPECT_TRUE(log.at(2).endsWith(QStringLiteral("ConfigureRequest: Starting HTTP request configuration")));
    EXPECT_TRUE(logHas(client, QStringLiteral("<- [12/14-09:15:02]  GetS2SPayments: Response received")));
    // The body the fake sends when nothing is scripted is the last thing logged.
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("{\"CODE\":\"0\",\"MESSAGE\":\"OK\"}")));
}

// From a worker, lines reach the log through the user-interface thread, in order, and none is
// lost when the client is freed after the worker's last step.
TEST_F(SuiteApiClient, AWorkersLinesArriveInOrderThroughTheUserInterfaceThread)
{
    TSysBrevantAPI client;
    std::thread worker([&client] {
        for (int i = 0; i < 200; ++i)
            client.WriteLog(QStringLiteral("line %1").arg(i), TLogMessageType::lmtWarning);
    });
    // Joined before any event is processed, so the 200 lines are then waiting in the event queue
    // and the empty log can be checked without a race.
    worker.join();
    EXPECT_TRUE(client.LogMessages().isEmpty()) << "nothing is added off the user-interface thread";
    // Delivers the waiting lines. Qt keeps the order of events posted by one thread at the same
    // priority, which the loop below relies on.
    QCoreApplication::processEvents();
    ASSERT_EQ(client.LogMessages().size(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(client.LogMessages().at(i).endsWith(QStringLiteral("line %1").arg(i)));
    // The question mark is the sign of a warning line.
    EXPECT_TRUE(client.LogMessages().at(0).startsWith(QStringLiteral("?  [")));
}

// ---- the tender's card request ----

TEST_F(SuiteApiClient, TheCardRequestGoesThroughTheClientWithTheTerminalsIdNeverLogged)
{
    // The fake's reply repeats this id in its ECHO field, so hiding it in the request's log lines
    // would not be enough.
    const QString uniqueId = QStringLiteral("PED-UNIQUE-8842");
    api.script(QStringLiteral("LOCAL-TERMINAL-PUT/REQUEST_CARD_PAYMENT"),
               FakeHttpAnswer::json(R"({"CODE":"0","MESSAGE":"Approved","REQUEST_ID":"RQ9","TXANID":"T-9",
                   "REFERENCE":"20261216101500999","STATUS":"Succeeded","AMOUNT":50,"ECHO":"PED-UNIQUE-8842"})"));
    // The caller passes no address in the request; the provider takes it from the till's settings.
    Glob().SuiteApiAddress = api.baseUrl();
    TS2SCardPaymentRequest rq;
    // AppID carries the terminal's id and goes out in the app-id header, where it must arrive
    // unmasked.
    rq.AppID = uniqueId;
    rq.CO = QStringLiteral("01");
    rq.Platform = QStringLiteral("S2S");
    rq.Queue = QStringLiteral("Q1");
    rq.TerminalID = QStringLiteral("T7");
    rq.Timeout = 70;
    rq.DeviceTimeout = 60;
    rq.AmountCents = 5000;
    rq.Reference = QStringLiteral("20261216101500999");
    TSuiteCardPayments provider;
    TS2SCardPaymentReply reply;
    // The card driver calls it on a worker: the whole log comes back with the reply.
    std::atomic_bool done{false};
    std::thread worker([&] {
        reply = provider.RequestS2SCardPayment(rq);
        // Set last, after the reply has been assigned. The reply itself is read only after the
        // join.
        done = true;
    });
    // The fake answers on this thread's events while the worker waits for it.
    const bool answered = sfgt_WaitUntil([&] { return done.load(); });
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(reply.Requested) << reply.LastErrorMessage.toStdString();
    EXPECT_EQ(reply.Status, QStringLiteral("Succeeded"));
    EXPECT_EQ(reply.TxnID, QStringLiteral("T-9"));
    EXPECT_EQ(reply.RequestID, QStringLiteral("RQ9"));
    EXPECT_DOUBLE_EQ(reply.Amount, 50);
    // The fake's reply has no platform, so this value is carried over from the request.
    EXPECT_EQ(reply.Platform, QStringLiteral("S2S"));
    const FakeHttpRequest r = only();
    EXPECT_EQ(r.header("app-id"), uniqueId.toUtf8());
    EXPECT_EQ(FakeSuiteApi::field(r, QStringLiteral("amount_cents")), QStringLiteral("5000"));
    ASSERT_FALSE(reply.LogMessages.isEmpty());
    // The last line logs the reply's body, with asterisks where the echoed id stood.
    EXPECT_TRUE(reply.LogMessages.last().contains(QStringLiteral("****")));
    for (const QString& line : reply.LogMessages)
        EXPECT_FALSE(line.contains(uniqueId)) << line.toStdString();
    // The kept body is masked as well, not just the log made from it.
    EXPECT_FALSE(reply.LastResponse.contains(uniqueId));
}

// The installed provider is shared by the whole process. The first check needs a run in which no
// earlier test left one installed, and the last line removes this one for the tests that follow.
TEST_F(SuiteApiClient, TheProgramInstallsTheCardRequest)
{
    EXPECT_FALSE(tender_S2SCardPaymentsInstalled());
    wallets_InstallSuiteApi();
    EXPECT_TRUE(tender_S2SCardPaymentsInstalled());
    tender_SetS2SCardPayments(nullptr);
}

// ---- the payment that answers a Shop2Shop request ----

TS2SPayment paidFor(const QString& txanid, double amount)
{
    // Both the transaction id and the reference are filled, so the same payment can answer either
    // kind of request and the amount alone decides the case.
    TS2SPayment p;
    p.STATUS = QStringLiteral("Succeeded");
    p.TXANID = txanid;
    p.REFERENCE = QStringLiteral("REF-1");
    p.AMOUNT = amount;
    return p;
}

struct JudgeCase {
    const char* name;
    double amount; // paid
    double balance; // asked
    // True asks by the reference of a payment link, where the amount has to be the one asked;
    // false asks by transaction id, where a smaller amount is also taken.
    bool byLink;
    bool taken;
};
void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }

class S2SJudge : public ::testing::TestWithParam<JudgeCase> {};

// Amounts no JSON reply can carry still never pass: the judge does not lean on the reader.
TEST_P(S2SJudge, TakesOnlyAFiniteAmountAboveZeroWithinWhatWasAsked)
{
    const JudgeCase& c = GetParam();
    const QList<TS2SPayment> list{paidFor(QStringLiteral("4711"), c.amount)};
    // Exactly one of the two keys is filled, the transaction id first and the reference second;
    // the empty one plays no part in the match.
    const TS2SRequest request = c.byLink ? TS2SRequest{QString(), QStringLiteral("REF-1"), c.balance}
                                         : TS2SRequest{QStringLiteral("4711"), QString(), c.balance};
    QString why;
    const TS2SPayment* answer = sws_AnsweringPayment(list, request, why);
    EXPECT_EQ(answer != nullptr, c.taken) << why.toStdString();
    // The reason is filled exactly when the payment is refused, so a caller can show it without a
    // further check.
    EXPECT_EQ(why.isEmpty(), c.taken);
}

// An ordered comparison with NaN is false, so a refusal written as amount > balance would let it
// through. A NaN balance has the same effect from the other side.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// 96.376 is only 0.006 over 96.37 and is still refused, so the tolerance is narrower than that. A
// payment of 0.01 against 96.37 is taken by transaction id and refused for a link, and minus
// infinity fails the test for an amount above zero.
INSTANTIATE_TEST_SUITE_P(Amount, S2SJudge,
                         ::testing::Values(JudgeCase{"NaN", kNaN, 96.37, false, false},
                                           JudgeCase{"Infinite", kInf, 96.37, false, false},
                                           JudgeCase{"MinusInfinite", -kInf, 96.37, false, false},
                                           JudgeCase{"LinkNaN", kNaN, 96.37, true, false},
                                           JudgeCase{"ABalanceThatIsNoNumber", 10, kNaN, false, false},
                                           JudgeCase{"JustOverTheBalance", 96.376, 96.37, false, false},
                                           JudgeCase{"TheBalance", 96.37, 96.37, false, true},
                                           JudgeCase{"BelowTheBalance", 0.01, 96.37, false, true},
                                           JudgeCase{"TheLinksAmount", 96.37, 96.37, true, true},
                                           JudgeCase{"LessThanTheLink", 0.01, 96.37, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
