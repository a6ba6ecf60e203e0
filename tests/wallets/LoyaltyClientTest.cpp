// The loyalty platform's client against a loopback fake: the outcome split, the headers, the
// redirects and header values the transport refuses, the time-out rule, the bodies and the
// reader of the cardholder record.
#include "core/SysFuncGlobal.h"
#include "support/FakeLoyaltyPlatform.h"
#include "support/TillTestEnv.h"
#include "wallets/loyalty/InfinityAPI.h"
#include "wallets/loyalty/SysInfinity.h"
#include "tender/card/CardJson.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QJsonDocument>

#include <functional>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// Goes out as the X-PASSWORD header; the header tests compare it as UTF-8 bytes.
const QString kPassword = QStringLiteral("pw-Zr-SECRET-41");
const QByteArray kCardBody = "{\"cardNumber\":\"7601234567\"}";

// The fake platform is a member, and GoogleTest builds a new fixture for each test, so scripts,
// recorded requests and the connection count do not carry over from one test to the next.
class LoyaltyClient : public TillTest {
protected:
    // The authority file has to be in Glob() before a client connects, because the fake's
    // certificate is checked against it. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override
    {
        TillTest::SetUp();
        const TestAuthority& authority = TestAuthority::get();
        ASSERT_TRUE(authority.error.isEmpty()) << authority.error.toStdString();
        Glob().CardAuthorityFile = authority.caFile;
        ASSERT_TRUE(platform.listen());
    }
    // Gives a client the four settings a request needs and leaves the time-out unset. A test that
    // wants another address or password sets it after this call, and the later value is the one
    // used.
    void configure(TInfinityAPI& c)
    {
        c.SetBaseURL(platform.baseUrl());
        c.SetUsername(QStringLiteral("till-user"));
        c.SetPassword(kPassword);
        c.SetPlatformType(QStringLiteral("POS"));
    }
    QString sameHost(const QString& path) const
    {
        return QStringLiteral("https://localhost:%1/zr/%2").arg(platform.peer.port()).arg(path);
    }
    FakeLoyaltyPlatform platform;
};

// ---- the outcome of an exchange ----

struct OutcomeCase {
    const char* name;
    // A function of the port, since the table is built before any fixture listens and the redirect
    // cases need the real port in their address.
    std::function<FakeHttpAnswer(quint16 port)> answer;
    bool result;
    bool keepsBody; // LastResponse holds the reply's body
    // Empty on a failing case means that some message must be there but its wording is not pinned.
    const char* error; // what LastErrorMessage starts with ("" for none)
    int statusCode; // APIRequestStatusCode after a redeem
    // Counts redirects that were followed and requests sent again, so 1 rules out both.
    int requests; // requests the platform saw
};

// GoogleTest finds this by argument lookup and prints the case's name; otherwise it would dump the
// struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class LoyaltyOutcome : public LoyaltyClient, public ::testing::WithParamInterface<OutcomeCase> {};

// A failure's body goes to one of two places. The 404 puts it into LastErrorMessage and leaves
// LastResponse empty, while the 503 keeps it in LastResponse. The 503 also reports status code 0
// instead of 503, so a caller cannot tell it from a missing reply by the code alone.
const OutcomeCase kOutcomes[] = {
    {"Ok200", [](quint16) { return FakeLoyaltyPlatform::success(200); }, true, true, "", 200, 1},
    {"Created201", [](quint16) { return FakeLoyaltyPlatform::success(201); }, true, true, "", 201, 1},
    {"NotFound404WithBody",
     [](quint16) { return FakeLoyaltyPlatform::failure(404, QStringLiteral("404"), QStringLiteral("No such card")); },
     false, false, "Request failed: 404 {\"errorMessage\":\"No such card\",\"status\":\"404\"}", 404, 1},
    {"Unavailable503StatusZero", [](quint16) { return FakeLoyaltyPlatform::statusZero(); }, false, true,
     "Server error: 503", 0, 1},
    {"NoReply", [](quint16) { return FakeHttpAnswer::close(); }, false, false, "", 0, 1},
    {"RedirectToAnotherHostNotFollowed",
     [](quint16 port) {
         // The same machine and port under another host name: the comparison is by name, not by
         // where the address leads.
         return FakeLoyaltyPlatform::redirect(QStringLiteral("https://127.0.0.1:%1/zr/transaction/redeem").arg(port));
     },
     false, false, "Request failed: 307 ", 307, 1},
    {"RedirectOffHttpsNotFollowed",
     [](quint16 port) {
         // Here host and port stay the same and just the scheme drops to http, which is enough to
         // stop the client.
         return FakeLoyaltyPlatform::redirect(QStringLiteral("http://localhost:%1/zr/transaction/redeem").arg(port));
     },
     false, false, "Request failed: 307 ", 307, 1},
};

// Runs one redeem per row of kOutcomes and checks what the client reports as well as what the
// platform received.
TEST_P(LoyaltyOutcome, TheReplySplitsIntoSuccessFailureWithBodyAndFailureWithout)
{
    const OutcomeCase& c = GetParam();
    // Built once, so the body the platform sends and the body expected in LastResponse are the
    // same bytes.
    const FakeHttpAnswer answer = c.answer(platform.peer.port());
    platform.script(QStringLiteral("transaction/redeem"), answer);
    TInfinityAPI client;
    configure(client);
    const bool ok = client.RedeemTransaction("{\"amount\":1}");
    EXPECT_EQ(ok, c.result);
    if (c.keepsBody)
        EXPECT_EQ(client.LastResponse(), QString::fromUtf8(answer.body));
    else
        EXPECT_TRUE(client.LastResponse().isEmpty()) << client.LastResponse().toStdString();
    // Three rules in one chain: a given text must start the message, a failure without a given
    // text must still say something, and a success must leave the message empty.
    if (*c.error)
        EXPECT_TRUE(client.LastErrorMessage().startsWith(QString::fromUtf8(c.error)))
            << client.LastErrorMessage().toStdString();
    else if (!c.result)
        EXPECT_FALSE(client.LastErrorMessage().isEmpty());
    else
        EXPECT_TRUE(client.LastErrorMessage().isEmpty());
    // The final HTTP code for 200, 201, 404 and 307, but 0 where the connection closed without a
    // reply and for the 503 with status zero.
    EXPECT_EQ(client.APIRequestStatusCode, c.statusCode);
    // For NoReply this also shows that a redeem whose connection was closed is not sent a second
    // time, which could redeem twice.
    EXPECT_EQ(platform.peer.requests.size(), c.requests);
}

// The case name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LoyaltyOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the two refused redirects in kOutcomes: with the host and https unchanged,
// the client repeats the whole PUT at the new address and returns that answer.
TEST_F(LoyaltyClient, ARedirectToTheSameHostOverHttpsIsFollowedWithItsMethodBodyAndHeaders)
{
    // Scripted for the first path alone; the request to v2/cardholder is answered with the
    // cardholder added below.
    platform.script(QStringLiteral("cardholder"),
                    FakeLoyaltyPlatform::redirect(sameHost(QStringLiteral("v2/cardholder"))));
    FakeLoyaltyPlatform::Cardholder holder;
    holder.name = QStringLiteral("Thandi Mokoena");
    holder.number = QStringLiteral("7601234567");
    platform.addCardholder(holder);
    TInfinityAPI client;
    configure(client);
    ASSERT_TRUE(client.CardholderAuthenticate(kCardBody)) << client.LastErrorMessage().toStdString();
    EXPECT_TRUE(client.LastResponse().contains(QStringLiteral("Thandi Mokoena")));
    // Stops the test unless exactly two requests came in, which keeps the at(1) below within
    // range.
    ASSERT_EQ(platform.paths(), (QStringList{QStringLiteral("cardholder"), QStringLiteral("v2/cardholder")}));
    const FakeHttpRequest& second = platform.peer.requests.at(1);
    EXPECT_EQ(second.method, QByteArray("PUT"));
    EXPECT_EQ(second.body, kCardBody);
    // The password travels to the redirect's target, so following a redirect to another host or to
    // plain http would hand it over there.
    EXPECT_EQ(second.header("X-PASSWORD"), kPassword.toUtf8());
}

// No listener means no connection and no request. The client reports a failure with a message, but
// not a lost reply, since the platform cannot have acted on anything.
TEST_F(LoyaltyClient, AnUnreachablePlatformIsAFailureWithoutAReply)
{
    quint16 port = 0;
    {
        // Listens just long enough to get a port number; it is destroyed at the end of the block,
        // before the client uses that port.
        FakeLoyaltyPlatform gone;
        ASSERT_TRUE(gone.listen());
        port = gone.peer.port();
    }
    TInfinityAPI client;
    configure(client);
    client.SetBaseURL(QStringLiteral("https://localhost:%1/zr").arg(port));
    EXPECT_FALSE(client.CardholderAuthenticate(kCardBody));
    EXPECT_TRUE(client.LastResponse().isEmpty());
    EXPECT_FALSE(client.LastErrorMessage().isEmpty());
    EXPECT_FALSE(client.LastReplyLost());
}

// The platform received the redeem and began to answer, so whether it acted is unknown. That is
// what LastReplyLost tells a caller, apart from the plain false of a refusal.
TEST_F(LoyaltyClient, AReplyCutShortIsLostAfterTheRequestLeft)
{
    platform.script(QStringLiteral("transaction/redeem"), FakeHttpAnswer::cut("{\"status\":\"SUCC"));
    TInfinityAPI client;
    configure(client);
    EXPECT_FALSE(client.RedeemTransaction("{}"));
    EXPECT_TRUE(client.LastSent());
    EXPECT_TRUE(client.LastReplyLost());
    // The part that did arrive is discarded, so no caller can try to read half a JSON text.
    EXPECT_TRUE(client.LastResponse().isEmpty());
    EXPECT_EQ(client.APIRequestStatusCode, 0);
}

// A reply over the limit counts as lost even though it says SUCCESS: its content is not used, yet
// the request was delivered and may have been carried out.
TEST_F(LoyaltyClient, AnOversizedReplyIsNoAnswerAndItsOutcomeUnknown)
{
    // The padding alone is kLoyaltyReplyLimit bytes long, so with the JSON around it the body is
    // certain to exceed the limit.
    platform.script(
        QStringLiteral("transaction/redeem"),
        FakeHttpAnswer::json("{\"status\":\"SUCCESS\",\"pad\":\"" + QByteArray(kLoyaltyReplyLimit, 'x') + "\"}"));
    TInfinityAPI client;
    configure(client);
    EXPECT_FALSE(client.RedeemTransaction("{}"));
    EXPECT_TRUE(client.LastResponse().isEmpty());
    EXPECT_TRUE(client.LastReplyLost());
    EXPECT_EQ(client.APIRequestStatusCode, 0);
}

// Pins the request as the platform sees it, on a load of funds: method, path, headers and the body
// passed through unchanged.
TEST_F(LoyaltyClient, EveryRequestCarriesThePlatformHeadersAndTheJsonContentType)
{
    TInfinityAPI client;
    configure(client);
    ASSERT_TRUE(client.LoadFunds("{\"amount\":5}"));
    // Needed before first(), which may not be called on an empty list.
    ASSERT_EQ(platform.peer.requests.size(), 1);
    const FakeHttpRequest& r = platform.peer.requests.first();
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.path, QByteArray("/zr/transaction/load-funds"));
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(r.header("X-USERNAME"), QByteArray("till-user"));
    EXPECT_EQ(r.header("X-PASSWORD"), kPassword.toUtf8());
    EXPECT_EQ(r.header("X-PLATFORM-TYPE"), QByteArray("POS"));
    // Compared byte for byte, with its uneven spacing and the closing comma.
    EXPECT_EQ(r.header("Accept"), QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
    EXPECT_EQ(r.body, QByteArray("{\"amount\":5}"));
}

// A base ending in "/zr/" must give "/zr/transaction/redeem-reverse" and not
// "/zr//transaction/redeem-reverse".
TEST_F(LoyaltyClient, ABaseAddressEndingInASlashIsJoinedWithOne)
{
    TInfinityAPI client;
    configure(client);
    client.SetBaseURL(platform.baseUrl() + QStringLiteral("/"));
    ASSERT_TRUE(client.RedeemReverseTransaction("{}"));
    // value(0) returns an empty request when none arrived, so the comparison fails instead of
    // reading past the list.
    EXPECT_EQ(platform.peer.requests.value(0).path, QByteArray("/zr/transaction/redeem-reverse"));
}

// ---- what the transport refuses ----

TEST_F(LoyaltyClient, AHeaderValueHoldingALineBreakIsRefusedBeforeAnythingIsSentAndNeverShown)
{
    // The check happens in the client's settings as well as on sending: ConfigurationError already
    // names the header before any request is tried.
    TInfinityAPI client;
    configure(client);
    // Written out as it stands, the CR LF would end the password's header and start a second one,
    // X-Injected.
    client.SetPassword(QStringLiteral("pw\r\nX-Injected: 1"));
    EXPECT_TRUE(client.ConfigurationError().contains(QStringLiteral("X-PASSWORD")))
        << client.ConfigurationError().toStdString();
    // The message may name the header but not quote its value, which here is a password.
    EXPECT_FALSE(client.ConfigurationError().contains(QStringLiteral("X-Injected")));
    EXPECT_FALSE(client.CardholderAuthenticate(kCardBody));
    EXPECT_FALSE(client.LastSent());
    EXPECT_FALSE(client.LastErrorMessage().contains(QStringLiteral("pw")));
    // Not even a connection was opened, so the refusal comes before the network is touched.
    EXPECT_EQ(platform.peer.connections, 0);
}

// Calls sfg_HttpSend directly, without TInfinityAPI, so this is the transport's own rule and holds
// for its other callers too.
TEST_F(LoyaltyClient, ATransportHeaderWithAControlCharacterIsRefused)
{
    // Line feed, carriage return, tab and DEL. The last literal is split because a hex escape
    // takes in every hex digit that follows: "\x7fb" would be read as one escape, not as DEL and a
    // "b".
    for (const QByteArray& value : {QByteArray("a\nb"), QByteArray("a\rb"), QByteArray("a\tb"),
                                    QByteArray("a\x7f"
                                               "b")}) {
        THttpRequest r;
        r.url = platform.baseUrl() + QStringLiteral("/cardholder");
        // The request carries its own authority file, as no client is there to fill it in.
        r.authorityFile = Glob().CardAuthorityFile;
        r.headers = {{"X-Test", value}};
        const THttpReply reply = sfg_HttpSend(r);
        EXPECT_EQ(reply.failure, THttpReply::Failure::Refused);
        EXPECT_FALSE(reply.sent);
    }
    // Checked after the loop, so it covers the four requests together.
    EXPECT_EQ(platform.peer.connections, 0);
}

// Two refusals at different points: plain http is found in the settings before anything is sent,
// the wrong certificate during the TLS handshake.
TEST_F(LoyaltyClient, PlainHttpToAnotherHostAndAnUnverifiedCertificateAreRefused)
{
    TInfinityAPI client;
    configure(client);
    // The .invalid domain is reserved and does not resolve, so the test cannot reach a real host
    // even if the check were gone.
    client.SetBaseURL(QStringLiteral("http://loyalty.example.invalid/zr"));
    EXPECT_FALSE(client.ConfigurationError().isEmpty());
    EXPECT_FALSE(client.RedeemTransaction("{}"));
    EXPECT_FALSE(client.LastSent());

    // A second platform whose certificate is issued for another host name than the one the client
    // asks for.
    FakeLoyaltyPlatform wrong;
    ASSERT_TRUE(wrong.listen(FakeHttpPeer::Certificate::WrongHost));
    TInfinityAPI other;
    configure(other);
    other.SetBaseURL(wrong.baseUrl());
    EXPECT_FALSE(other.RedeemTransaction("{}"));
    // The handshake fails before the HTTP request is written, so neither the password nor the body
    // reaches this server.
    EXPECT_TRUE(wrong.peer.requests.isEmpty());
}

// When the limit is used up, the last redirect itself becomes the answer, and its 307 is reported
// as a failure.
TEST_F(LoyaltyClient, RedirectsAreFollowedOnlyAsFarAsTheLimit)
{
    // Builds a chain one redirect longer than allowed. With a limit of 3: redeem to r1, r1 to r2,
    // r2 to r3, r3 to r4. The client makes the first request and three more, and r4 is not asked
    // for.
    for (int i = 0; i <= kLoyaltyMaxRedirects; ++i)
        platform.script(i == 0 ? QStringLiteral("transaction/redeem") : QStringLiteral("r%1").arg(i),
                        FakeLoyaltyPlatform::redirect(sameHost(QStringLiteral("r%1").arg(i + 1))));
    TInfinityAPI client;
    configure(client);
    EXPECT_FALSE(client.RedeemTransaction("{}"));
    EXPECT_TRUE(client.LastErrorMessage().startsWith(QStringLiteral("Request failed: 307")))
        << client.LastErrorMessage().toStdString();
    EXPECT_EQ(platform.peer.requests.size(), kLoyaltyMaxRedirects + 1);
}

// ---- the time-out rule ----

TEST_F(LoyaltyClient, OnlyTheFirstTimeOutAboveZeroStays)
{
    // Zero leaves the time-out unset, so 5000 is still accepted after it; 9000 comes too late and
    // is ignored. A client that needs another time-out has to be a new object.
    TInfinityAPI client;
    EXPECT_EQ(client.APIRequestTimeout(), 0);
    client.SetAPIRequestTimeout(0);
    client.SetAPIRequestTimeout(5000);
    client.SetAPIRequestTimeout(9000);
    EXPECT_EQ(client.APIRequestTimeout(), 5000);
}

// The request arrives and no answer follows. The wait must end by the client's own 300 ms, and
// since the redeem went out, its outcome is unknown.
TEST_F(LoyaltyClient, ASilentPlatformEndsAtTheTimeOut)
{
    platform.script(QStringLiteral("transaction/redeem"), FakeHttpAnswer::silence());
    TInfinityAPI client;
    configure(client);
    client.SetAPIRequestTimeout(300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(client.RedeemTransaction("{}"));
    // Far below the 30 s default: the object's time-out bounded the wait.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(client.LastReplyLost());
}

// A time-out before the request went out (the secure link never came up): nothing can have been
// acted on, so the outcome is known, not lost.
TEST_F(LoyaltyClient, ATimeOutBeforeTheRequestLeftIsNotALostReply)
{
    QTcpServer mute; // takes the connection and never speaks TLS
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    TInfinityAPI client;
    configure(client);
    // It has to be https: the client then waits for a handshake that does not come, and the
    // time-out falls before any request is written.
    client.SetBaseURL(QStringLiteral("https://localhost:%1/zr").arg(mute.serverPort()));
    client.SetAPIRequestTimeout(300);
    EXPECT_FALSE(client.RedeemTransaction("{}"));
    // An open TCP connection does not count as sent; what counts is that the request itself left.
    EXPECT_FALSE(client.LastSent());
    EXPECT_FALSE(client.LastReplyLost());
}

// ---- failed replies and the cardholder record ----

TEST_F(LoyaltyClient, AFailedReplyFillsOnlyTheMembersItHas)
{
    // The same client reads four replies in turn, so a value that is still there came from an
    // earlier one.
    TInfinityAPI client;
    client.ExtractFailedResponse(QStringLiteral("{\"status\":\"0\",\"errorMessage\":\"Down for maintenance\"}"));
    EXPECT_EQ(client.APIStatusCode(), QStringLiteral("0"));
    EXPECT_EQ(client.APIErrorMessage(), QStringLiteral("Down for maintenance"));
    // The status is a number this time and is kept as the text "7". There is no errorMessage, so
    // the earlier one stays, and a caller may see a message from a previous reply.
    client.ExtractFailedResponse(QStringLiteral("{\"status\":7}"));
    EXPECT_EQ(client.APIStatusCode(), QStringLiteral("7"));
    EXPECT_EQ(client.APIErrorMessage(), QStringLiteral("Down for maintenance"));
    // Text that is no JSON and JSON that is no object are both ignored without clearing anything.
    client.ExtractFailedResponse(QStringLiteral("<html>oops</html>"));
    client.ExtractFailedResponse(QStringLiteral("[1,2]"));
    EXPECT_EQ(client.APIStatusCode(), QStringLiteral("7"));
}

// The record is built by the fake and read back. The values not set here (registered, slip
// message, partner number) are the fake's own defaults.
TEST_F(LoyaltyClient, TheCardholderRecordIsReadMemberByMember)
{
    FakeLoyaltyPlatform::Cardholder h;
    h.name = QStringLiteral("Thandi Mokoena");
    h.number = QStringLiteral("7601234567");
    // A JSON number, read back as the text "10"; the balance below is a JSON string and keeps its
    // last zero, "250.50".
    h.threshold = 10;
    h.balance = QStringLiteral("250.50");
    TInfinityCardholder reader;
    ASSERT_TRUE(reader.LoadFromJson(QString::fromUtf8(QJsonDocument(FakeLoyaltyPlatform::record(h)).toJson())));
    EXPECT_EQ(reader.CardholderInfo.CardholderName, QStringLiteral("Thandi Mokoena"));
    EXPECT_EQ(reader.CardholderInfo.CardholderNumber, QStringLiteral("7601234567"));
    EXPECT_EQ(reader.CardholderInfo.Registered, QStringLiteral("Yes"));
    EXPECT_EQ(reader.PartnerSpecificSettings.POSSlipMessage, QStringLiteral("Thank you for being a member"));
    EXPECT_EQ(reader.PartnerSpecificSettings.PartnerNumber, QStringLiteral("P-77"));
    EXPECT_EQ(reader.PartnerSpecificSettings.SaveYourChangeThreshold, QStringLiteral("10"));
    EXPECT_EQ(reader.PartnerSpecificSettings.TotalAvailableBalance, QStringLiteral("250.50"));
}

// Strings and numbers are read, numbers as text. An object, an array or a boolean gives an empty
// text, and the reader still returns true, so a caller has to check the fields it needs.
TEST_F(LoyaltyClient, AMemberOfAnotherKindIsLeftEmpty)
{
    TInfinityCardholder reader;
    ASSERT_TRUE(reader.LoadFromJson(QStringLiteral(
        "{\"cardholder\":{\"cardholderName\":{\"first\":\"A\"},\"cardholderNumber\":7601,\"registered\":true,"
        "\"partnerSpecificSettings\":{\"totalAvailableBalance\":12.75,\"posSlipMessage\":[\"x\"]}}}")));
    EXPECT_TRUE(reader.CardholderInfo.CardholderName.isEmpty());
    EXPECT_EQ(reader.CardholderInfo.CardholderNumber, QStringLiteral("7601"));
    EXPECT_TRUE(reader.CardholderInfo.Registered.isEmpty());
    EXPECT_EQ(reader.PartnerSpecificSettings.TotalAvailableBalance, QStringLiteral("12.75"));
    EXPECT_TRUE(reader.PartnerSpecificSettings.POSSlipMessage.isEmpty());
}

// True means that the reply was a JSON object, not that a cardholder was found. An array, an empty
// text and a cut-off object give false.
TEST_F(LoyaltyClient, AReplyWithoutACardholderIsReadAndChangesNothing)
{
    TInfinityCardholder reader;
    // Filled beforehand, so that a reader clearing its fields at the start would show.
    reader.CardholderInfo.CardholderName = QStringLiteral("kept");
    EXPECT_TRUE(reader.LoadFromJson(QStringLiteral("{\"status\":\"SUCCESS\"}")));
    EXPECT_EQ(reader.CardholderInfo.CardholderName, QStringLiteral("kept"));
    EXPECT_FALSE(reader.LoadFromJson(QStringLiteral("[{\"cardholder\":{}}]")));
    EXPECT_FALSE(reader.LoadFromJson(QString()));
    EXPECT_FALSE(reader.LoadFromJson(QStringLiteral("{\"cardholder\":")));
}

// ---- the bodies, byte for byte ----

class LoyaltyBodies : public TillTest {
protected:
    // InfinityState() is shared by the whole program, so it is reset before it is filled. The
    // amounts cover one decimal, a whole number and three decimals.
    void SetUp() override
    {
        TillTest::SetUp();
        si_ResetState();
        TInfinityState& s = InfinityState();
        s.CardNo = QStringLiteral("7601234567");
        s.DeviceId = QStringLiteral("01");
        s.OperatorName = QStringLiteral("Jane Cashier");
        s.DocNo = QStringLiteral("010000042");
        s.Amount = 150.5;
        s.RedeemAmount = 150;
        s.LoadAmount = 12.345;
    }
    // Leaves no state behind for the next test that uses InfinityState().
    void TearDown() override
    {
        si_ResetState();
        TillTest::TearDown();
    }
    // A fixed time, since the bodies are compared whole.
    const QString at = QStringLiteral("2026-03-02T10:15:00Z");
};

// The members stand in alphabetical order, and externalStoreId is written although it is empty.
// Amounts carry no quotes and no padding: 150.5 and 150, not "150.50" and "150.00".
TEST_F(LoyaltyBodies, TheRedeemBodyHoldsItsMembersInOrderWithAmountsAsNumbers)
{
    EXPECT_EQ(
        si_RedeemBody(at),
        QByteArray("{\"amount\":150.5,\"cardholderNumber\":\"7601234567\",\"deviceId\":\"01\",\"eCommerce\":\"No\","
                   "\"externalStoreId\":\"\",\"operatorId\":\"01\",\"operatorName\":\"Jane Cashier\","
                   "\"redeemAmount\":150,\"sourceTransactionType\":\"Redeem\","
                   "\"transactionDate\":\"2026-03-02T10:15:00Z\",\"transactionId\":\"010000042\"}"));
}

// Differs from the redeem in two places: eCommerce is missing and sourceTransactionType reads
// "Redeem Reverse".
TEST_F(LoyaltyBodies, TheReversalHasNoECommerceMember)
{
    EXPECT_EQ(si_RedeemReverseBody(at),
              QByteArray("{\"amount\":150.5,\"cardholderNumber\":\"7601234567\",\"deviceId\":\"01\","
                         "\"externalStoreId\":\"\",\"operatorId\":\"01\",\"operatorName\":\"Jane Cashier\","
                         "\"redeemAmount\":150,\"sourceTransactionType\":\"Redeem Reverse\","
                         "\"transactionDate\":\"2026-03-02T10:15:00Z\",\"transactionId\":\"010000042\"}"));
}

// Here the amount is LoadAmount and not Amount: 12.345 goes out as 12.34. The save-your-change
// load is type 2, and the type comes last by the alphabetical order.
TEST_F(LoyaltyBodies, TheLoadBodyEndsWithItsTypeAsAWholeNumber)
{
    EXPECT_EQ(
        si_LoadFundsBody(kLoadSaveYourChange, at),
        QByteArray("{\"amount\":12.34,\"cardholderNumber\":\"7601234567\",\"deviceId\":\"01\",\"eCommerce\":\"No\","
                   "\"externalStoreId\":\"\",\"isOnline\":\"Yes\",\"operatorId\":\"01\","
                   "\"operatorName\":\"Jane Cashier\",\"transactionDate\":\"2026-03-02T10:15:00Z\","
                   "\"transactionId\":\"010000042\",\"type\":2}"));
}

TEST_F(LoyaltyBodies, TextAboveAsciiAndControlCharactersAreEscaped)
{
    EXPECT_EQ(si_AuthenticateBody(QStringLiteral("76\u00e9\"1\n")),
              QByteArray("{\"cardNumber\":\"76\\u00e9\\\"1\\u000a\"}"));
}

struct AmountCase {
    double value;
    const char* text;
};
// Needs no till environment, because amountText just turns a number into text.
class LoyaltyAmounts : public ::testing::TestWithParam<AmountCase> {};

TEST_P(LoyaltyAmounts, AnAmountIsANumberOfTwoDecimalsAtMost)
{
    EXPECT_EQ(cardjson::amountText(GetParam().value), QByteArray(GetParam().text));
}

// Zeros at the end are dropped. The two halves go to the even cent: 0.125 to 0.12 and 0.135 to
// 0.14.
INSTANTIATE_TEST_SUITE_P(Cases, LoyaltyAmounts,
                         ::testing::Values(AmountCase{150.5, "150.5"}, AmountCase{150, "150"}, AmountCase{0.07, "0.07"},
                                           AmountCase{0.125, "0.12"}, AmountCase{0.135, "0.14"},
                                           AmountCase{1234567.891, "1234567.89"}, AmountCase{0, "0"},
                                           AmountCase{-2.5, "-2.5"}));

} // namespace
