/*
 * Checks how the prepaid clients reach their switch: when the link is TLS, where host, port and
 * limits come from, what a failed connect says, and how a request line is traded for a reply line.
 * Rules and settings are checked on the client's fields alone, while the link tests run a fake
 * switch on the loopback address. Those tests share one order: the fake listens and gets its
 * scripted answers, the client takes the fake's port and connects, and only then does Exchange
 * run. Because the fake is on loopback, the link is plain by default, and a test that wants TLS
 * overrides PlainTcpAllowed or uses the electricity client.
 */
#include "core/SysFuncGlobal.h"
#include "support/FakeHttpPeer.h"
#include "support/FakeVasSwitch.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/ClientKinds.h"

#include <QFile>
#include <QTcpServer>

using namespace till;
using namespace till::test;

namespace {

// ---- which link each client takes ----

struct TlsRuleCase {
    VasKind kind;
    const char* host;
    const char* port;
    // Expected result of UsesTls for this client, host and port.
    bool tls;
};

class TlsRule : public ::testing::TestWithParam<TlsRuleCase> {};

TEST_P(TlsRule, PlainTcpOnlyToALoopbackHostOffTheTlsPort)
{
    VasClientUnderTest t = makeVasClient(GetParam().kind);
    t.client().Host = QString::fromLatin1(GetParam().host);
    t.client().Port = QString::fromLatin1(GetParam().port);
    EXPECT_EQ(t.client().UsesTls(), GetParam().tls)
        << vasKindName(GetParam().kind) << " " << GetParam().host << ":" << GetParam().port;
}

// Crosses every client kind with the same six addresses. Port 443 means TLS even on loopback,
// while 8443 gets no such treatment: localhost:8443 is plain for the kinds that allow plain TCP.
// Any host off this machine means TLS on whichever port.
std::vector<TlsRuleCase> tlsRuleCases()
{
    std::vector<TlsRuleCase> cases;
    for (VasKind k : kAllVasKinds) {
        // The electricity client has no plain mode, so its loopback rows on ports 9000 and 8443
        // expect TLS where the other kinds expect none.
        const bool always = k == VasKind::Electricity;
        cases.push_back({k, "127.0.0.1", "443", true});
        cases.push_back({k, "127.0.0.1", "9000", always});
        cases.push_back({k, "localhost", "8443", always});
        cases.push_back({k, "10.1.2.3", "9000", true});
        cases.push_back({k, "switch.example.invalid", "9000", true});
        cases.push_back({k, "switch.example.invalid", "443", true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Clients, TlsRule, ::testing::ValuesIn(tlsRuleCases()));

// ---- what the cashier is told ----

class ConnectMessages : public TillTest {};

// A reason that ends its own sentence (no host set) is not given a second full stop.
TEST_F(ConnectMessages, EachClientsConnectionMessageEndsItsSentenceOnce)
{
    for (VasKind kind : kAllVasKinds) {
        VasClientUnderTest t = makeVasClient(kind);
        // An empty host makes the connect fail on its settings, so no switch has to be running for
        // this test.
        t.client().Host.clear();
        t.client().Port = QStringLiteral("9000");
        EXPECT_FALSE(t.connect()) << vasKindName(kind);
        const QString text = t.outcome();
        // 102 is the BRANCH parameter the host is loaded from, so the message tells the cashier
        // which setting to fill in.
        EXPECT_TRUE(text.contains(QLatin1String("102"))) << vasKindName(kind) << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(".."))) << vasKindName(kind) << ": " << text.toStdString();
    }
}

// ---- the link's settings ----

class LinkSettings : public TillTest {};

TEST_F(LinkSettings, DefaultsAndConfiguredBounds)
{
    // No vas settings have been written yet, so these are the built-in values: 30 s to connect, 60
    // s to read, and 16777216 bytes for a list reply.
    TVasLinkSettings s = TVasLinkSettings::fromConfig();
    EXPECT_EQ(s.connectMs, 30000);
    EXPECT_EQ(s.readMs, 60000);
    EXPECT_EQ(s.lineMaxChars, 16384);
    EXPECT_EQ(s.listMaxBytes, 16 * 1024 * 1024);
    // The file goes into the program folder, where fromConfig is expected to find it. It holds one
    // good timeout, one that is not a number and a list cap, so both the override and the fallback
    // are seen in a single read.
    QFile ini(programFolder() + QStringLiteral("TillConfig.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[Database]\nEngine=SQLite\n[vas]\nConnectTimeoutSeconds=5\nReadTimeoutSeconds=abc\nListReplyMaxBytes=1000\n");
    ini.close();
    // The authority file is taken from the globals, not from the ini file, so it is set separately
    // before the second read.
    Glob().CardAuthorityFile = QStringLiteral("/etc/till/switch-ca.pem");
    s = TVasLinkSettings::fromConfig();
    // Seconds in the file become milliseconds in the settings: 5 gives 5000. The unusable "abc"
    // leaves the read timeout at its default of 60000 instead of turning it into 0.
    EXPECT_EQ(s.connectMs, 5000);
    EXPECT_EQ(s.readMs, 60000);
    EXPECT_EQ(s.listMaxBytes, 1000);
    EXPECT_EQ(s.authorityFile, QStringLiteral("/etc/till/switch-ca.pem"));
    // Built after the ini file is written, because the client picks up its settings on
    // construction.
    TSysAeonBills client;
    EXPECT_EQ(client.Settings.connectMs, 5000) << "a client starts with the configured bounds";
}

// A plain TEST without the till fixture, so it must clear the globals itself, before and after.
TEST(BranchSettings, TheClientsTakeTheSwitchFromTheBranchParameters)
{
    sfg_ResetGlobals();
    // The stray blanks are deliberate: the stored values are padded on either side, and the
    // clients must hold them trimmed, for example " 9100 " as "9100".
    const QList<QPair<int, const char*>> params{{102, " switch.example.invalid "},
                                                {103, " 9100 "},
                                                {104, " 4321 "},
                                                {105, "DEV7 "},
                                                {106, " SER9"},
                                                {107, "VASITEM"}};
    for (const auto& p : params)
        Glob().TillParamList.append(
            TParameter{QStringLiteral("BRANCH"), p.first, QString(), QString::fromLatin1(p.second)});
    for (VasKind kind : kAllVasKinds) {
        // Each kind gets a fresh client, so the values can only come from LoadSettings and not
        // from the round before.
        VasClientUnderTest t = makeVasClient(kind);
        t.client().LoadSettings();
        EXPECT_EQ(t.client().Host, QStringLiteral("switch.example.invalid"));
        EXPECT_EQ(t.client().Port, QStringLiteral("9100"));
        EXPECT_EQ(t.client().UserPin, QStringLiteral("4321"));
        EXPECT_EQ(t.client().DeviceId, QStringLiteral("DEV7"));
        EXPECT_EQ(t.client().DeviceSer, QStringLiteral("SER9"));
        EXPECT_TRUE(t.client().UsesTls()) << vasKindName(kind) << ": a host off this machine";
    }
    // The parameter list is global to the process; left filled, it would hand these switch
    // settings to whichever test runs next.
    sfg_ResetGlobals();
}

// ---- real links to the fake switch ----

class SwitchLinkTest : public TillTest {
protected:
    // The bill client opened to the fake (plain unless `tls`).
    std::unique_ptr<TSysAeonBills> openTo(FakeVasSwitch& fake, bool tls = false)
    {
        // Loopback on the fake's port gives a plain link by the client's own rule. For TLS the
        // rule is replaced by one that refuses plain TCP for every host, and the test authority is
        // named so that the fake's certificate can be verified.
        auto c = std::make_unique<TSysAeonBills>();
        c->Host = QStringLiteral("127.0.0.1");
        c->Port = fake.portText();
        if (tls) {
            c->PlainTcpAllowed = [](const QString&) { return false; };
            c->Settings.authorityFile = TestAuthority::get().caFile;
        }
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. After a failed connect the caller still gets the client, and its own checks
        // fail as well.
        EXPECT_TRUE(c->Connect()) << c->StatusText.toStdString();
        return c;
    }
    // Returns the same request on every call, so a test can send one copy and compare the bytes
    // the fake received with the text of another.
    static TVasRequest listRequest()
    {
        TVasRequest r;
        r.lead = TVasRequest::Lead::SessionId;
        r.sessionId = QStringLiteral("S-1");
        r.eventType = QStringLiteral("GetProductList");
        return r;
    }
};

TEST_F(SwitchLinkTest, ARequestGoesAsOneLineAndTheReplyLineComesBack)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    fake.answers << FakeVasAnswer::line(FakeVasReply::ok("GetProductList"));
    auto c = openTo(fake);
    EXPECT_FALSE(c->LinkEncrypted());
    const TVasExchange x = c->Exchange(listRequest());
    ASSERT_TRUE(x.ok) << x.reason.toStdString();
    // Fatal, because the next check indexes the list and would read past its end if nothing had
    // arrived.
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0], listRequest().text().toLatin1());
    EXPECT_EQ(c->LastReply.toLatin1(), FakeVasReply::ok("GetProductList"));
}

TEST_F(SwitchLinkTest, TheRecordHookSeesTheBytesFirstAndCanStopTheRequest)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    fake.answers << FakeVasAnswer::line(FakeVasReply::ok("GetProductList"));
    auto c = openTo(fake);
    QList<QByteArray> recorded;
    // Refuses the first request and lets the second through: after the append the list holds 1
    // entry, then 2. The list of received requests must be empty on both calls, as the refused one
    // never left the client.
    c->OnRequest = [&](const QByteArray& bytes) {
        recorded << bytes;
        EXPECT_TRUE(fake.requests.isEmpty()) << "recorded before it is sent";
        Glob().LastErrorText = QStringLiteral("disk full");
        return recorded.size() > 1;
    };
    TVasExchange x = c->Exchange(listRequest());
    EXPECT_FALSE(x.ok);
    // A refusal by the hook is reported as not sent, which tells it apart from a request that went
    // out and got a bad reply. The reason carries the global error text the hook left behind.
    EXPECT_FALSE(x.sent);
    EXPECT_TRUE(x.reason.contains(QStringLiteral("disk full"))) << x.reason.toStdString();
    // The same client is used again without another Connect, so a refused request must leave the
    // link open. Only one answer was scripted, and the refused request has not used it up.
    x = c->Exchange(listRequest());
    EXPECT_TRUE(x.ok) << x.reason.toStdString();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(fake.requests, QList<QByteArray>{recorded[1]});
}

TEST_F(SwitchLinkTest, TlsWithTheTestAuthority)
{
    // Checked first, so that a problem in making the test certificates is reported as such and not
    // as a failed handshake.
    ASSERT_TRUE(TestAuthority::get().error.isEmpty()) << TestAuthority::get().error.toStdString();
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listenTls());
    fake.answers << FakeVasAnswer::line(FakeVasReply::ok("GetProductList"));
    auto c = openTo(fake, true);
    EXPECT_TRUE(c->LinkEncrypted());
    const TVasExchange x = c->Exchange(listRequest());
    ASSERT_TRUE(x.ok) << x.reason.toStdString();
    // Counted on the fake's side, so encryption is confirmed by the peer as well as by the
    // client's LinkEncrypted.
    EXPECT_EQ(fake.encryptedConnections, 1);
    EXPECT_EQ(fake.requests.value(0), listRequest().text().toLatin1());
}

// One way for a TLS connect to fail. The rows cover a certificate made out to another host, a good
// certificate whose authority the client was not told to trust, and a peer that ends the
// handshake.
struct RefusedTlsCase {
    const char* name;
    FakeVasSwitch::Certificate certificate;
    bool trustTestAuthority;
    bool fakeSpeaksTls; // false: the fake hangs up on every handshake
};

class RefusedTls : public SwitchLinkTest, public ::testing::WithParamInterface<RefusedTlsCase> {};

// Runs every client kind against one fake. The opening words differ from client to client, but the
// reason behind them must be about the same TLS fault, and no client may fall back to a plain
// link.
TEST_P(RefusedTls, FailsTheConnectWithTheClientsTextAndSendsNothing)
{
    ASSERT_TRUE(TestAuthority::get().error.isEmpty());
    FakeVasSwitch fake;
    ASSERT_TRUE(GetParam().fakeSpeaksTls ? fake.listenTls(GetParam().certificate) : fake.listenRefusingTls());
    for (VasKind kind : kAllVasKinds) {
        VasClientUnderTest t = makeVasClient(kind);
        t.client().Host = QStringLiteral("127.0.0.1");
        t.client().Port = fake.portText();
        t.client().PlainTcpAllowed = [](const QString&) { return false; };
        // Without an authority file the client has no reason to trust the test authority, so even
        // the Good certificate is refused.
        t.client().Settings.authorityFile = GetParam().trustTestAuthority ? TestAuthority::get().caFile : QString();
        EXPECT_FALSE(t.connect()) << vasKindName(kind);
        EXPECT_FALSE(t.client().HoldsLink()) << vasKindName(kind);
        const QString text = t.outcome();
        // Each client keeps its own opening words, down to letter case and the blank before the
        // colon. Kinds not named in the chain share the last text, so a new kind with other
        // wording needs its own branch here.
        const char* prefix = kind == VasKind::Voucher  ? "An error occurred while trying to connect: "
                             : kind == VasKind::Switch ? "saes_Connect Error\r"
                             : kind == VasKind::DirectTopup || kind == VasKind::Chat4Change ? "Connection error: "
                                                                                            : "Connection Error : ";
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(prefix))) << vasKindName(kind) << ": " << text.toStdString();
        // A peer that completes its side of the handshake fails on its certificate; one that hangs
        // up never shows one, so the reason can only speak of TLS.
        EXPECT_TRUE(text.contains(GetParam().fakeSpeaksTls ? QStringLiteral("certificate") : QStringLiteral("TLS")))
            << vasKindName(kind) << ": " << text.toStdString();
        // The second pattern catches a full stop added after a reason that already ends in one and
        // a blank.
        EXPECT_FALSE(text.contains(QLatin1String("..")) || text.contains(QLatin1String(". .")))
            << vasKindName(kind) << ": " << text.toStdString();
    }
    EXPECT_TRUE(fake.requests.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RefusedTls,
    ::testing::Values(RefusedTlsCase{"WrongHost", FakeVasSwitch::Certificate::WrongHost, true, true},
                      RefusedTlsCase{"UntrustedAuthority", FakeVasSwitch::Certificate::Good, false, true},
                      RefusedTlsCase{"RefusedHandshake", FakeVasSwitch::Certificate::Good, true, false}),
    [](const ::testing::TestParamInfo<RefusedTlsCase>& info) { return std::string(info.param.name); });

TEST_F(SwitchLinkTest, ASwitchThatNeverAnswersTheHandshakeEndsAtTheConnectBound)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen()); // accepts, then waits for a line the handshake never sends
    TSysAeonChat4Change c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = fake.portText();
    c.PlainTcpAllowed = [](const QString&) { return false; };
    // Shortened from the default of 30 s so that the test ends quickly. The bound covers the TLS
    // handshake and not just the TCP connect, which the fake does accept.
    c.Settings.connectMs = 400;
    EXPECT_FALSE(c.Connect());
    EXPECT_EQ(c.LastErrorText, QStringLiteral("Request timeout error. ERROR - Connect timed out after 400 ms"));
    EXPECT_FALSE(c.HoldsLink());
}

// The electricity client uses TLS on loopback by itself, so PlainTcpAllowed needs no override
// here.
TEST_F(SwitchLinkTest, AnUnreadableAuthorityFileFailsBeforeAnythingIsSent)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listenTls());
    TSysAeonElectricity c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = fake.portText();
    c.Settings.authorityFile = programFolder() + QStringLiteral("missing.pem");
    EXPECT_FALSE(c.Connect());
    EXPECT_TRUE(c.StatusText.contains(QStringLiteral("holds no readable certificate"))) << c.StatusText.toStdString();
    // No connection at all, not even an abandoned one: the authority file has to be read before
    // the socket is opened.
    EXPECT_EQ(fake.connections, 0);
}

// ---- line limits ----

struct LimitCase {
    const char* name;
    qint64 replyChars;
    // Passed to Exchange as its second argument, which selects the list cap in place of the
    // ordinary line limit.
    bool list;
    qint64 listCap; // 0: the default
    bool ok;
};

class LineLimits : public SwitchLinkTest, public ::testing::WithParamInterface<LimitCase> {};

// The limit is inclusive: 16384 characters pass and 16385 fail. A reply of 20000 fails as an
// ordinary line but passes as a list, and a list of 300000 fails once its cap is set to 250000.
TEST_P(LineLimits, OrdinaryRepliesStopAt16384AndListsAtTheirCap)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    fake.answers << FakeVasAnswer::longReply("GetProductList", GetParam().replyChars);
    auto c = openTo(fake);
    // A zero leaves the configured default of 16777216 bytes, which the two-megabyte list of
    // 2097152 characters fits into.
    if (GetParam().listCap)
        c->Settings.listMaxBytes = GetParam().listCap;
    const TVasExchange x = c->Exchange(listRequest(), GetParam().list);
    EXPECT_EQ(x.ok, GetParam().ok) << x.reason.toStdString();
    if (GetParam().ok) {
        EXPECT_EQ(c->LastReply.size(), GetParam().replyChars);
    } else {
        EXPECT_EQ(x.failure, TVasLinkFailure::TooLong);
        EXPECT_TRUE(x.reason.startsWith(QStringLiteral("Max line length exceeded"))) << x.reason.toStdString();
        // Nothing of the over-long line is kept, so a caller cannot mistake a cut-off reply for a
        // complete one.
        EXPECT_TRUE(c->LastReply.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, LineLimits,
                         ::testing::Values(LimitCase{"OrdinaryAtTheLimit", 16384, false, 0, true},
                                           LimitCase{"OrdinaryOneOver", 16385, false, 0, false},
                                           LimitCase{"Ordinary20000", 20000, false, 0, false},
                                           LimitCase{"List20000", 20000, true, 0, true},
                                           LimitCase{"ListOfTwoMegabytes", 2 * 1024 * 1024, true, 0, true},
                                           LimitCase{"ListOverItsCap", 300000, true, 250000, false}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// ---- what the link does with a peer that misbehaves ----

struct PeerCase {
    const char* name;
    // A function and not a ready answer, so the answer is built when the test runs and not while
    // the cases are being registered.
    std::function<FakeVasAnswer()> answer;
    TVasLinkFailure failure;
    // True when a whole line arrived but could not be read as XML. The link itself did its work
    // then, so the failure kind is Other.
    bool parseFailed;
    const char* reason;
};

class BadPeers : public SwitchLinkTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(BadPeers, FailTheExchangeWithTheirReason)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    fake.answers << GetParam().answer();
    auto c = openTo(fake);
    c->Settings.readMs = 400; // the silent peer never answers, so the bound is all it waits for
    const TVasExchange x = c->Exchange(listRequest());
    EXPECT_FALSE(x.ok);
    // The request had left before the peer misbehaved. A failed exchange therefore does not mean
    // the switch knows nothing of it.
    EXPECT_TRUE(x.sent);
    EXPECT_EQ(x.failure, GetParam().failure);
    EXPECT_EQ(x.parseFailed, GetParam().parseFailed);
    // Only the start is compared, because the XML reasons go on with the parser's own detail after
    // the colon.
    EXPECT_TRUE(x.reason.startsWith(QString::fromLatin1(GetParam().reason))) << x.reason.toStdString();
}

// HangUp and HalfALine share the failure kind Closed and differ only in the reason, which tells
// whether part of a reply had come in. An empty line counts as a received reply and fails in the
// XML parser, not as a timeout.
INSTANTIATE_TEST_SUITE_P(
    Peers, BadPeers,
    ::testing::Values(
        PeerCase{"Silence", [] { return FakeVasAnswer::silence(); }, TVasLinkFailure::Timeout, false, "Read timed out"},
        PeerCase{"HangUp", [] { return FakeVasAnswer::hangUp(); }, TVasLinkFailure::Closed, false,
                 "Connection Closed Gracefully."},
        PeerCase{"HalfALine", [] { return FakeVasAnswer::halfLineThenHangUp(FakeVasReply::ok("GetProductList")); },
                 TVasLinkFailure::Closed, false, "The connection closed inside a reply line."},
        PeerCase{"MalformedXml", [] { return FakeVasAnswer::line("<response><event><EventCode>0</event>"); },
                 TVasLinkFailure::Other, true, "The reply is not well-formed XML: "},
        PeerCase{"EmptyLine", [] { return FakeVasAnswer::line(""); }, TVasLinkFailure::Other, true,
                 "The reply is not well-formed XML: "}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

TEST_F(SwitchLinkTest, AReplyAfterAPauseIsStillRead)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    // The 150 ms pause lies far inside the default read timeout of 60000 ms, so the client has to
    // go on waiting when no data is there at first.
    fake.answers << FakeVasAnswer::lineAfter(150, FakeVasReply::ok("GetProductList"));
    auto c = openTo(fake);
    const TVasExchange x = c->Exchange(listRequest());
    EXPECT_TRUE(x.ok) << x.reason.toStdString();
}

TEST_F(SwitchLinkTest, ACrBeforeTheLfIsDroppedAndABareLfEndsALineToo)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    const QByteArray reply = FakeVasReply::ok("GetProductList");
    // Both endings go over one link, the bare LF first. A CR left in the text would break the
    // comparison, and a byte left over from the first reply would spoil the second.
    fake.answers << FakeVasAnswer::raw(reply + "\n") << FakeVasAnswer::raw(reply + "\r\n");
    auto c = openTo(fake);
    for (int i = 0; i < 2; ++i) {
        const TVasExchange x = c->Exchange(listRequest());
        ASSERT_TRUE(x.ok) << x.reason.toStdString();
        EXPECT_EQ(c->LastReply.toLatin1(), reply);
    }
}

// ---- settings that cannot connect ----

struct SettingsCase {
    const char* name;
    const char* host; // nullptr: the fake's address
    const char* port; // nullptr: the fake's port
    // Start of the reason expected after the client's own prefix.
    const char* reason;
};

class BadSettings : public SwitchLinkTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(BadSettings, FailTheConnectWithAClearReasonAndSendNothing)
{
    FakeVasSwitch fake;
    ASSERT_TRUE(fake.listen());
    TSysAeonBills c;
    c.Host = GetParam().host ? QString::fromLatin1(GetParam().host) : QStringLiteral("127.0.0.1");
    c.Port = GetParam().port ? QString::fromLatin1(GetParam().port) : fake.portText();
    // Bounds the attempt for the unresolvable name, the one row that gets as far as a name lookup.
    c.Settings.connectMs = 10000;
    EXPECT_FALSE(c.Connect());
    EXPECT_TRUE(c.StatusText.startsWith(QStringLiteral("Connection Error : ") + QString::fromLatin1(GetParam().reason)))
        << c.StatusText.toStdString();
    // Rows with a bad port still point at the fake's address and the blank host keeps its port, so
    // a client that quietly fell back to some default could show up here as a connection.
    EXPECT_EQ(fake.connections, 0);
    EXPECT_FALSE(c.HoldsLink());
}

// A host of two blanks counts as not set. Port texts are quoted back as typed, so 9a0 is not cut
// down to 9, and 70000 is refused for lying above 65535. Names under .invalid are reserved and
// never resolve.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettings,
    ::testing::Values(SettingsCase{"BlankHost", "  ", nullptr, "No switch host is set"},
                      SettingsCase{"PortNotANumber", nullptr, "9a0", "The switch port \"9a0\""},
                      SettingsCase{"PortOutOfRange", nullptr, "70000", "The switch port \"70000\""},
                      SettingsCase{"BlankPort", nullptr, "", "The switch port \"\""},
                      SettingsCase{"UnresolvableName", "switch.host.invalid", nullptr, "Could not resolve host"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

} // namespace
