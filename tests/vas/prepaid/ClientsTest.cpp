/*
 * Drives the prepaid clients through real sockets against a fake switch on the loopback address
 * and pins down the texts, requests, link state and logs they produce. A test starts the fake
 * listening, builds a client with prepare, queues answers under the event type they reply to, then
 * connects and authenticates. The outcome is read from the client's own fields and from what the
 * fake recorded. Because the clients word the same event differently, the parameterised tests
 * share one course of steps and choose the expected text by kind. The last tests use single
 * clients directly for their pauses, release flags, log files and node reading.
 */
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/EventWait.h"
#include "support/FakeHttpPeer.h"
#include "support/FakeVasSwitch.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/ClientKinds.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

using namespace till;
using namespace till::test;

namespace {

// The expected request in ClientCycle spells this PIN out as a literal, so a change here has to be
// made there too.
const QString kPin = QStringLiteral("4321");
// Set apart from the other session ids so that a search of the logs can tell a leaked session from
// ordinary text.
const QByteArray kSession = "S-SECRET-9";

// The value is both handed to authenticate and built into the expected request, so the two sides
// agree by construction. Voucher falls to the default. Electricity would too, but its tests have
// no authenticate step that asks for it.
QString transTypeOf(VasKind kind)
{
    switch (kind) {
    case VasKind::Bills:
        return QStringLiteral("Syntell");
    case VasKind::Switch:
        return QStringLiteral("VASProducts");
    case VasKind::DirectTopup:
        return QStringLiteral("Vodacom");
    case VasKind::Chat4Change:
        return QStringLiteral("C4C_Voucher");
    default:
        return QStringLiteral("Voucher");
    }
}

class VasClientTest : public TillTest {
protected:
    // GoogleTest builds a new fixture for each test, so the counts of connections and requests
    // start afresh and can be compared with exact numbers.
    FakeVasSwitch fake;

    // Has to run before prepare, which copies the fake's port into the client.
    bool listen(bool tls) { return tls ? fake.listenTls() : fake.listen(); }

    // Returns a client that is set up but not connected. The port is read once, here, so a fake
    // that starts listening later would not be found. RefusedConnect calls this without a
    // listening fake and then overwrites the port.
    VasClientUnderTest prepare(VasKind kind, bool tls)
    {
        VasClientUnderTest t = makeVasClient(kind);
        TVasSwitchClient& c = t.client();
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = fake.portText();
        c.UserPin = kPin;
        c.DeviceId = QStringLiteral("DEV7");
        c.DeviceSer = QStringLiteral("SER9");
        c.Reference = QStringLiteral("-1042");
        if (tls) {
            // The rule answers no for whatever host it is asked about, and the authority file lets
            // the client check the fake's certificate. The plain cases leave the client's own
            // settings as they are.
            c.PlainTcpAllowed = [](const QString&) { return false; };
            c.Settings.authorityFile = TestAuthority::get().caFile;
        }
        // The screens name these logs.
        if (kind == VasKind::Bills || kind == VasKind::Electricity)
            c.LogFile = Glob().SqlPath + QString::fromLatin1(vasKindName(kind)) + QStringLiteral("-test.log");
        // The marked clients need their file named before the first line is logged, because an
        // error-level line later saves the whole list to it.
        if (t.marked())
            c.NewLogFile();
        return t;
    }

    // Every log file under the program folder, and the client's list.
    QString allLogs(const VasClientUnderTest& t) const
    {
        // The list in memory is searched along with the files because a marked client writes its
        // file only on an error-level line. Without this, a text that had not reached the disk
        // would be missed.
        QString all = t.client().LogLines.join(QLatin1Char('\n'));
        QDirIterator it(programFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QLatin1Char('\n') + QString::fromUtf8(f.readAll());
        }
        return all;
    }

    static QString lastLine(const VasClientUnderTest& t)
    {
        // On an empty list the index is -1, for which value() returns an empty string, so the
        // caller's endsWith check fails instead of reading out of bounds.
        return t.client().LogLines.value(t.client().LogLines.size() - 1);
    }
};

// ---- connect, authenticate, disconnect ----

struct CycleCase {
    VasKind kind;
    bool tls;
};

class ClientCycle : public VasClientTest, public ::testing::WithParamInterface<CycleCase> {};

// Runs one kind over one transport through its whole life: connect, first exchange, disconnect,
// and a repeated disconnect. The client's text is checked after each step, and the fake's counters
// confirm the same from the other end.
TEST_P(ClientCycle, ConnectsAuthenticatesAndDisconnects)
{
    const VasKind kind = GetParam().kind;
    const bool tls = GetParam().tls;
    // Checked for the plain cases as well, so a test certificate that could not be made shows up
    // under its own error and not as a puzzling failed handshake.
    ASSERT_TRUE(TestAuthority::get().error.isEmpty());
    ASSERT_TRUE(listen(tls));
    VasClientUnderTest t = prepare(kind, tls);
    TVasSwitchClient& c = t.client();
    const QString host = QStringLiteral("127.0.0.1");
    const QString hostPort = host + QLatin1Char(':') + fake.portText();

    ASSERT_TRUE(t.connect()) << t.outcome().toStdString();
    EXPECT_EQ(c.LinkEncrypted(), tls);
    switch (kind) {
    case VasKind::Voucher:
        EXPECT_EQ(c.StatusText, QStringLiteral("Successfully connected to the server at ") + host);
        break;
    case VasKind::Bills:
    case VasKind::Electricity:
        EXPECT_EQ(c.StatusText, QStringLiteral("Connected to Host : ") + host);
        break;
    case VasKind::Switch:
        EXPECT_EQ(c.StatusText, QStringLiteral("Connected to - ") + hostPort);
        break;
    // The marked clients report success in their log, not in StatusText. Comparing the end of the
    // line leaves out the time stamp in front of it.
    default:
        EXPECT_TRUE(lastLine(t).endsWith(QStringLiteral("] Successfully connected to host: ") + host));
        break;
    }

    // Electricity has no separate authentication, so its authenticate is unset and must be tested
    // before it is called.
    if (t.authenticate) {
        fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-7788"));
        ASSERT_TRUE(t.authenticate(transTypeOf(kind))) << t.outcome().toStdString();
        EXPECT_EQ(c.SessionId, QStringLiteral("S-7788"));
        // Bills and Switch leave the Reference element out. For Voucher the request therefore ends
        // with "<TransType>Voucher</TransType> <Reference>-1042</Reference> </event> </request>",
        // while for Bills "</event>" follows straight after the Syntell TransType.
        const bool withReference = kind != VasKind::Bills && kind != VasKind::Switch;
        // Compared byte for byte, including the single blank after each element, so both the order
        // of elements and their spacing are fixed by this text.
        QByteArray expected = "<request> <EventType>Authentication</EventType> <event> <UserPin>4321</UserPin> "
                              "<DeviceId>DEV7</DeviceId> <DeviceSer>SER9</DeviceSer> <TransType>" +
                              transTypeOf(kind).toLatin1() + "</TransType> ";
        if (withReference)
            expected += "<Reference>-1042</Reference> ";
        expected += "</event> </request>";
        // An assertion, not an expectation, because the next line indexes the list and must not
        // run when it is empty.
        ASSERT_EQ(fake.requests.size(), 1);
        EXPECT_EQ(fake.requests[0], expected);
        switch (kind) {
        case VasKind::Voucher:
            EXPECT_EQ(c.StatusText, QStringLiteral("Authentication successful."));
            break;
        case VasKind::Bills:
            EXPECT_EQ(c.StatusText, QStringLiteral("Authentication Successful "));
            break;
        case VasKind::Switch:
            EXPECT_EQ(c.StatusText, QStringLiteral("Authentication Successful"));
            break;
        default:
            // The cast is unchecked at run time. It holds because Voucher, Bills and Switch are
            // handled above and Electricity takes the other branch, which leaves the marked
            // clients. A new kind of another class needs its own case here.
            EXPECT_EQ(static_cast<TSysAeonMarkedClient&>(c).SwitchReference, QStringLiteral("SW-77"));
            // SessionId holds the real S-7788 while the log shows asterisks in its place, so
            // masking applies to the logged text and not to the field.
            EXPECT_TRUE(lastLine(t).endsWith(QStringLiteral("] Authentication successful, Session ID: ****")))
                << lastLine(t).toStdString();
            break;
        }
    } else {
        // Electricity's first event carries the credentials; the generic exchange sends it.
        fake.byEvent["ConfirmMeter"] << FakeVasAnswer::line(FakeVasReply::ok("ConfirmMeter", "S-7788"));
        TVasRequest r;
        r.lead = TVasRequest::Lead::Version;
        r.eventType = QStringLiteral("ConfirmMeter");
        r.elements << TVasElement::of(QStringLiteral("UserPin"), c.UserPin);
        const TVasExchange x = c.Exchange(r);
        ASSERT_TRUE(x.ok) << x.reason.toStdString();
        // value(0) gives an empty array when nothing arrived, so a lost request fails the
        // comparison and does not crash the test.
        EXPECT_EQ(fake.requests.value(0), r.text().toLatin1());
    }
    // Confirms from the fake's side what LinkEncrypted claimed on the client's side.
    EXPECT_EQ(fake.encryptedConnections, tls ? 1 : 0);

    ASSERT_TRUE(t.disconnect());
    EXPECT_FALSE(c.HoldsLink());
    switch (kind) {
    case VasKind::Voucher:
        EXPECT_EQ(c.StatusText, QStringLiteral("Successfully disconnected from the server at ") + host);
        break;
    case VasKind::Bills:
    case VasKind::Electricity:
        EXPECT_EQ(c.StatusText, QStringLiteral("Disconnected From : ") + host);
        break;
    // The two blanks after the bracket belong to this client's log format, which the test of the
    // product list log shows as well. Its host is given with the port, unlike the other kinds.
    case VasKind::Switch:
        EXPECT_TRUE(lastLine(t).endsWith(QStringLiteral("]  Disconnected From - ") + hostPort));
        break;
    default:
        EXPECT_TRUE(lastLine(t).endsWith(QStringLiteral("] Successfully disconnected from host: ") + host));
        break;
    }
    // The close reaches the fake after Disconnect has returned, so the counter is polled;
    // comparing it at once could read 0.
    EXPECT_TRUE(sfgt_WaitUntil([&] { return fake.closedConnections == 1; }));

    // A second Disconnect does nothing and answers true.
    const QString status = c.StatusText;
    // The text and the line count are taken before the repeated call, so even one extra log line
    // from it would be noticed.
    const qsizetype lines = c.LogLines.size();
    EXPECT_TRUE(t.disconnect());
    EXPECT_EQ(c.StatusText, status);
    EXPECT_EQ(c.LogLines.size(), lines);
}

// Pairs the kinds with both transports, except that Electricity gets no plain case because it
// speaks TLS on whatever port it is given. Six kinds would give 2 * 6 - 1 = 11 cases.
std::vector<CycleCase> cycleCases()
{
    std::vector<CycleCase> cases;
    for (VasKind k : kAllVasKinds) {
        if (k != VasKind::Electricity)
            cases.push_back({k, false});
        cases.push_back({k, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Clients, ClientCycle, ::testing::ValuesIn(cycleCases()),
                         [](const ::testing::TestParamInfo<CycleCase>& info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, so kind and transport are simply joined.
                             return std::string(vasKindName(info.param.kind)) + (info.param.tls ? "Tls" : "Plain");
                         });

// ---- a refused connection ----

class RefusedConnect : public VasClientTest, public ::testing::WithParamInterface<VasKind> {};

TEST_P(RefusedConnect, LeavesTheClientsConnectionText)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The server is closed at the end
        // of this block, which leaves a port number that nobody listens on, and the connect below
        // is refused.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    // TLS settings go to Electricity alone. The refusal comes before a handshake could start, so
    // the reason is the same as for the plain clients.
    VasClientUnderTest t = prepare(GetParam(), GetParam() == VasKind::Electricity);
    t.client().Port = QString::number(closedPort);
    EXPECT_FALSE(t.connect());
    EXPECT_FALSE(t.client().HoldsLink());
    // Taken from the system at run time, since the wording of the error depends on the platform.
    const QString reason = QString::fromLocal8Bit(std::strerror(ECONNREFUSED));
    QString expected;
    switch (GetParam()) {
    case VasKind::Voucher:
        expected = QStringLiteral("An error occurred while trying to connect: ") + reason +
                   QStringLiteral(". Please contact support if the issue persists.");
        break;
    case VasKind::Bills:
    case VasKind::Electricity:
        expected = QStringLiteral("Connection Error : ") + reason;
        break;
    case VasKind::Switch:
        // This client puts a carriage return between its heading and the reason; the log check
        // below has to allow for that.
        expected = QStringLiteral("saes_Connect Error\r") + reason;
        break;
    default:
        // On Linux, where the code is 111, this reads "ERROR-Socket Error # 111 (Connection
        // refused)".
        expected = QStringLiteral("Request socket error. ERROR-Socket Error # %1 (%2)").arg(ECONNREFUSED).arg(reason);
        break;
    }
    EXPECT_EQ(t.outcome(), expected);
    // The part after the last carriage return is what must be in the log. "saes_Connect
    // Error\rConnection refused" is cut to "Connection refused", and a text without a carriage
    // return is searched for whole.
    EXPECT_TRUE(allLogs(t).contains(expected.section(QLatin1Char('\r'), -1))) << allLogs(t).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Clients, RefusedConnect, ::testing::ValuesIn(kAllVasKinds),
                         [](const ::testing::TestParamInfo<VasKind>& info) {
                             return std::string(vasKindName(info.param));
                         });

// ---- bad replies to the authentication ----

enum class Fault { Silence, HangUp, HalfLine, Malformed, EventCodeAbc, ErrorCodeX1 };

const char* faultName(Fault f)
{
    switch (f) {
    case Fault::Silence:
        return "Silence";
    case Fault::HangUp:
        return "HangUp";
    case Fault::HalfLine:
        return "HalfLine";
    case Fault::Malformed:
        return "Malformed";
    case Fault::EventCodeAbc:
        return "EventCodeAbc";
    case Fault::ErrorCodeX1:
        return "ErrorCodeX1";
    }
    // Reached only by a value outside the enumeration. The cases stay inside the switch without a
    // default, so a compiler can warn when a new fault is not named.
    return "?";
}

FakeVasAnswer answerFor(Fault f)
{
    switch (f) {
    case Fault::Silence:
        return FakeVasAnswer::silence();
    case Fault::HangUp:
        return FakeVasAnswer::hangUp();
    case Fault::HalfLine:
        return FakeVasAnswer::halfLineThenHangUp(FakeVasReply::ok("Authentication"));
    case Fault::Malformed:
        // A complete line whose elements are left open. It carries a session id on purpose: the
        // test then shows that S-1 is not taken over from a reply that fails to parse.
        return FakeVasAnswer::line("<response><SessionId>S-1</SessionId><event>");
    case Fault::EventCodeAbc:
        return FakeVasAnswer::line(FakeVasReply::error("Authentication", "abc", "Bad code", "5"));
    case Fault::ErrorCodeX1:
        // Here the event code 9 is a proper number and refuses the request; the error code beside
        // it is the part that cannot be read.
        return FakeVasAnswer::line(FakeVasReply::error("Authentication", "9", "Refused", "x1"));
    }
    return {};
}

// One client's expected reaction to one fault. The link rule is part of the table because the
// clients differ in whether they let go of the connection.
struct FaultCase {
    VasKind kind;
    Fault fault;
    const char* outcome; // what the status (or last error) text starts with
    bool holdsLink; // whether the client keeps its link afterwards
    const char* logged = nullptr; // the log line that tells of it; none: the outcome's own text
};

class BadReplies : public VasClientTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BadReplies, FailWithTheClientsTextAndALogLine)
{
    ASSERT_TRUE(listen(false));
    VasClientUnderTest t = prepare(GetParam().kind, false);
    t.client().Settings.readMs = 400; // only the silent switch runs into it
    fake.byEvent["Authentication"] << answerFor(GetParam().fault);
    ASSERT_TRUE(t.connect());
    // Whatever the fault, authenticate must answer false, and the checks below require that no
    // session id is left behind.
    EXPECT_FALSE(t.authenticate(transTypeOf(GetParam().kind)));
    const QString outcome = t.outcome();
    EXPECT_TRUE(outcome.startsWith(QString::fromLatin1(GetParam().outcome))) << outcome.toStdString();
    EXPECT_EQ(t.client().HoldsLink(), GetParam().holdsLink);
    EXPECT_TRUE(t.client().SessionId.isEmpty());
    // By default the log must hold the outcome itself, cut to the part after the last carriage
    // return, as for a refused connection.
    const QString logged =
        GetParam().logged ? QString::fromLatin1(GetParam().logged) : outcome.section(QLatin1Char('\r'), -1);
    EXPECT_TRUE(allLogs(t).contains(logged)) << allLogs(t).toStdString();
    // Disconnect has to succeed for clients that kept their link and for those that already
    // dropped it.
    EXPECT_TRUE(t.disconnect());
}

std::vector<FaultCase> faultCases()
{
    // Four faults for five clients give 20 cases, and the six added after the loop make 26.
    // Electricity is absent because it does not authenticate separately.
    const Fault linkFaults[] = {Fault::Silence, Fault::HangUp, Fault::HalfLine, Fault::Malformed};
    std::vector<FaultCase> cases;
    for (Fault f : linkFaults) {
        const bool silence = f == Fault::Silence;
        const bool malformed = f == Fault::Malformed;
        // Voucher and Bills keep their link after these faults, while the three clients below drop
        // it.
        cases.push_back(
            {VasKind::Voucher, f, "An error occurred while sending or receiving the authentication request: ", true});
        cases.push_back({VasKind::Bills, f, "Server Error on Disconnect: ", true});
        cases.push_back({VasKind::Switch, f, "saes_AuthenticationRequest Error\r", false});
        // HangUp and HalfLine share the last text; only a malformed reply and a timeout have their
        // own. Chat4Change follows the same pattern but says "Connection error: " in the last
        // case.
        cases.push_back({VasKind::DirectTopup, f,
                         malformed ? "XML parsing error: "
                         : silence ? "Request timeout error. ERROR - "
                                   : "Authentication error: ",
                         false});
        cases.push_back({VasKind::Chat4Change, f,
                         malformed ? "XML parsing error: "
                         : silence ? "Request timeout error. ERROR - "
                                   : "Connection error: ",
                         false});
    }
    // The log of this client holds a heading and the reply in place of the outcome text, so the
    // expected line is given separately.
    cases.push_back({VasKind::Voucher, Fault::EventCodeAbc,
                     "Authentication failed. Transaction Error Code: abc. Please verify your credentials.", true,
                     "[savc_AuthenticationRequest] : Authentication error\n<response>"});
    // Bills shows the reply's text followed by its error code in brackets, "Bad code" and 5, and
    // does not mention the event code abc.
    cases.push_back({VasKind::Bills, Fault::EventCodeAbc, "Bad code[5]", false});
    cases.push_back({VasKind::Switch, Fault::EventCodeAbc, "Transaction Error Code: abc", false});
    cases.push_back({VasKind::DirectTopup, Fault::EventCodeAbc, "Authentication failed with event code: abc", false});
    cases.push_back({VasKind::Chat4Change, Fault::EventCodeAbc, "Authentication failed with event code: abc", false});
    // Bills converts the error code to an integer for its text, so x1 ends in a conversion message
    // and the text "Refused" is not shown.
    cases.push_back({VasKind::Bills, Fault::ErrorCodeX1, "'x1' is not a valid integer value", false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Clients, BadReplies, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(vasKindName(info.param.kind)) + faultName(info.param.fault);
                         });

// ---- a reply without an EventCode ----

struct MissingCodeCase {
    VasKind kind;
    bool ok;
};

class MissingEventCode : public VasClientTest, public ::testing::WithParamInterface<MissingCodeCase> {};

TEST_P(MissingEventCode, FollowsEachClientsRule)
{
    ASSERT_TRUE(listen(false));
    VasClientUnderTest t = prepare(GetParam().kind, false);
    // An empty code makes a reply without the element. Voucher, Bills and Switch count that as
    // success and take over S-5; the marked clients refuse it.
    fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::make("Authentication", QByteArray(), "S-5"));
    ASSERT_TRUE(t.connect());
    EXPECT_EQ(t.authenticate(transTypeOf(GetParam().kind)), GetParam().ok) << t.outcome().toStdString();
    // Relies on the marked clients being the ones whose row says false; a row that breaks this
    // pairing would check the wrong field.
    if (t.marked()) {
        EXPECT_EQ(t.outcome(), QStringLiteral("Event code not found in response"));
    } else {
        EXPECT_EQ(t.client().SessionId, QStringLiteral("S-5"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clients, MissingEventCode,
    ::testing::Values(MissingCodeCase{VasKind::Voucher, true}, MissingCodeCase{VasKind::Bills, true},
                      MissingCodeCase{VasKind::Switch, true}, MissingCodeCase{VasKind::DirectTopup, false},
                      MissingCodeCase{VasKind::Chat4Change, false}),
    [](const ::testing::TestParamInfo<MissingCodeCase>& info) { return std::string(vasKindName(info.param.kind)); });

TEST_F(VasClientTest, TheBillClientsIntegerTestRemembersTheLastCode)
{
    ASSERT_TRUE(listen(false));
    VasClientUnderTest t = prepare(VasKind::Bills, false);
    // The queued answers are used in order, one for each request. The first refuses with code 7
    // and the second has no code at all.
    fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::error("Authentication", "7", "Locked", "2"))
                                   << FakeVasAnswer::line(FakeVasReply::make("Authentication", QByteArray(), "S-6"));
    ASSERT_TRUE(t.connect());
    EXPECT_FALSE(t.authenticate(QStringLiteral("Syntell")));
    EXPECT_EQ(t.outcome(), QStringLiteral("Locked[2]"));
    // The same client connects again, because a fresh Bills client accepts a reply without a code,
    // as MissingEventCode shows. Here the earlier 7 stands in for the missing code, so the second
    // attempt is refused too.
    ASSERT_TRUE(t.connect());
    EXPECT_FALSE(t.authenticate(QStringLiteral("Syntell"))) << "no EventCode: the last one, 7, counts";
}

// ---- secrets ----

class Secrets : public VasClientTest, public ::testing::WithParamInterface<VasKind> {};

TEST_P(Secrets, NoLogHoldsThePinTheSessionOrAVoucherPinWhileTheSwitchGetsThem)
{
    ASSERT_TRUE(listen(false));
    VasClientUnderTest t = prepare(GetParam(), false);
    // The switch echoes the PIN, the session and a voucher PIN, in elements and in free text.
    fake.byEvent["Authentication"] << FakeVasAnswer::line(
        FakeVasReply::make("Authentication", "0", kSession,
                           {{"UserPin", kPin.toLatin1()},
                            {"PIN", "777788889999"},
                            {"Reference", "SW-77"},
                            {"Text", "pin " + kPin.toLatin1() + " session " + kSession}}));
    ASSERT_TRUE(t.connect());
    ASSERT_TRUE(t.authenticate(transTypeOf(GetParam()))) << t.outcome().toStdString();
    if (t.marked()) { // an error-level line saves the list to its file
        // An empty type is refused before a request is sent, so the fake's last request, checked
        // below, is still the real authentication.
        EXPECT_FALSE(t.authenticate(QString()));
    }
    EXPECT_TRUE(t.disconnect());
    // Shows that masking did not reach the wire: the switch must receive the real PIN.
    EXPECT_TRUE(fake.lastRequest().contains("<UserPin>" + kPin.toLatin1() + "</UserPin>"));
    const QString logs = allLogs(t);
    // An empty log would pass the three searches that follow without proving anything. The
    // asterisks looked for at the end likewise show that something was masked.
    EXPECT_FALSE(logs.trimmed().isEmpty());
    EXPECT_FALSE(logs.contains(kPin)) << logs.toStdString();
    EXPECT_FALSE(logs.contains(QString::fromLatin1(kSession))) << logs.toStdString();
    EXPECT_FALSE(logs.contains(QStringLiteral("777788889999"))) << logs.toStdString();
    EXPECT_TRUE(logs.contains(QStringLiteral("****")));
}

INSTANTIATE_TEST_SUITE_P(Clients, Secrets, ::testing::ValuesIn(kAuthenticatingKinds),
                         [](const ::testing::TestParamInfo<VasKind>& info) {
                             return std::string(vasKindName(info.param));
                         });

// ---- release rules and the voucher client's wait ----

TEST_F(VasClientTest, TheVoucherClientWaitsASecondBeforeClosingAnOpenLinkOnly)
{
    ASSERT_TRUE(listen(false));
    TSysAeonVoucher c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = fake.portText();
    QList<int> pauses;
    // Replaces the real wait, so the test records the requested milliseconds without sleeping and
    // can look at the link at that moment.
    c.Pause = [&](int ms) {
        pauses << ms;
        EXPECT_TRUE(c.IsConnected()) << "the wait comes before the close";
    };
    ASSERT_TRUE(c.Connect());
    EXPECT_TRUE(c.Disconnect());
    // Without an open link there is nothing to wait for, so the list keeps its single entry of
    // 1000.
    EXPECT_TRUE(c.Disconnect());
    EXPECT_EQ(pauses, QList<int>{1000});
}

TEST_F(VasClientTest, TopupAndChatClientsRefuseAnEmptyTransTypeAndNeedALink)
{
    ASSERT_TRUE(listen(false));
    for (VasKind kind : {VasKind::DirectTopup, VasKind::Chat4Change}) {
        VasClientUnderTest t = prepare(kind, false);
        // The type is valid here, so the missing link is the one thing left to refuse.
        EXPECT_FALSE(t.authenticate(QStringLiteral("Vodacom")));
        EXPECT_EQ(t.outcome(), QStringLiteral("TCP client not connected"));
        ASSERT_TRUE(t.connect());
        // Three blanks count as empty. Such a refusal concerns the argument only, so the link
        // stays open afterwards.
        EXPECT_FALSE(t.authenticate(QStringLiteral("   ")));
        EXPECT_EQ(t.outcome(), QStringLiteral("Invalid payment type provided"));
        EXPECT_TRUE(t.client().HoldsLink());
        EXPECT_TRUE(t.disconnect());
    }
    // Covers both clients, since they share the fake: neither refusal may let a request out.
    EXPECT_TRUE(fake.requests.isEmpty());
}

struct FreeCase {
    const char* client;
    const char* tls;
    const char* plain;
    bool released;
};

class FreeObjects : public VasClientTest, public ::testing::WithParamInterface<FreeCase> {};

// The three flags are independent and one yes is enough. The rows try a yes in each position and
// in both letter cases, and treat empty flags as no.
TEST_P(FreeObjects, ReleasesTheLinkForAnyYesFlag)
{
    ASSERT_TRUE(listen(false));
    TSysAeonDirectTopup c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = fake.portText();
    ASSERT_TRUE(c.Connect());
    c.FreeObjects(QString::fromLatin1(GetParam().client), QString::fromLatin1(GetParam().tls),
                  QString::fromLatin1(GetParam().plain));
    // Read directly after the call, as the client's own state changes at once; the fake's count of
    // closed connections needs the wait below.
    EXPECT_EQ(c.HoldsLink(), !GetParam().released);
    if (GetParam().released) {
        EXPECT_TRUE(sfgt_WaitUntil([&] { return fake.closedConnections == 1; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, FreeObjects,
                         ::testing::Values(FreeCase{"N", "N", "N", false}, FreeCase{"y", "N", "N", true},
                                           FreeCase{"N", "Y", "n", true}, FreeCase{"n", "n", "Y", true},
                                           FreeCase{"", "", "", false}));

TEST_F(VasClientTest, AConnectOverAHeldLinkClosesTheOldConnection)
{
    ASSERT_TRUE(listen(false));
    VasClientUnderTest t = prepare(VasKind::Chat4Change, false);
    ASSERT_TRUE(t.connect());
    ASSERT_TRUE(t.connect());
    EXPECT_TRUE(
        t.client().LogLines.join(QLatin1Char('\n')).contains(QStringLiteral("Disconnecting existing connection")));
    // The count must reach 1 while the second connection stays open, which shows that the old link
    // was closed and not merely forgotten.
    EXPECT_TRUE(sfgt_WaitUntil([&] { return fake.closedConnections == 1; }));
    EXPECT_EQ(fake.connections, 2);
}

// ---- the logs ----

TEST_F(VasClientTest, TheVoucherClientNamesANewLogFileAtEachConnect)
{
    ASSERT_TRUE(listen(false));
    // The fixed time makes the file name predictable: date, time and milliseconds run together, so
    // 10:11:12.345 on 16 December 2026 becomes 20261216101112345.
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 11, 12, 345)));
    VasClientUnderTest t = prepare(VasKind::Voucher, false);
    fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication"));
    ASSERT_TRUE(t.connect());
    const QString first = t.client().LogFile;
    EXPECT_EQ(first, programFolder() + QStringLiteral("LOGS/VoucherReprint-20261216101112345.log"));
    ASSERT_TRUE(t.authenticate(QString()));
    // Read while the client is still connected and has logged no error, so its lines must already
    // be on disk, unlike those of the marked clients.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("] - [savc_AuthenticationRequest] : Sending authentication request\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("] - [savc_AuthenticationRequest] : Received authentication response\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("<UserPin>****</UserPin>")));
    // The line break and two blanks come from formatting for the log; the request itself goes out
    // on a single line.
    EXPECT_TRUE(text.contains(QStringLiteral("\n  <EventType>Authentication</EventType>")))
        << "the request is formatted";
    EXPECT_TRUE(t.disconnect());
    // One millisecond past the half minute checks the padding: the name must end in 103000001.
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 30, 0, 1)));
    ASSERT_TRUE(t.connect());
    EXPECT_EQ(t.client().LogFile, programFolder() + QStringLiteral("LOGS/VoucherReprint-20261216103000001.log"));
}

TEST_F(VasClientTest, TheProductListLogKeepsAtMostAThousandTimedLines)
{
    // Month and day differ, so the stamp 03/04 can only mean month first.
    Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    TSysAeonSwitch c;
    for (int i = 0; i < 2500; ++i)
        c.saes_Log(QStringLiteral("line %1").arg(i));
    EXPECT_LE(c.LogLines.size(), 1000);
    EXPECT_EQ(c.LogLines.last(), QStringLiteral("[03/04-05:06:07]  line 2499"));
    EXPECT_EQ(c.LogLines.first(), QStringLiteral("[03/04-05:06:07]  line 2000"));
}

TEST_F(VasClientTest, MarkedLogsCarryLevelAndDirectionAndSaveOnAnError)
{
    Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 11, 12)));
    TSysAeonDirectTopup c;
    const QString file = c.NewLogFile();
    EXPECT_EQ(file, programFolder() + QStringLiteral("LOGS/sadt-20261216101112000.log"));
    c.Log(QStringLiteral("plain"));
    c.Log(QStringLiteral("warned"), TVasLevel::Warning, TVasDirection::Received);
    EXPECT_FALSE(QFile::exists(file)) << "only an error-level line saves the list";
    c.Log(QStringLiteral("failed"), TVasLevel::Error, TVasDirection::Sent);
    EXPECT_EQ(c.LastErrorText, QStringLiteral("failed"));
    // A line starts with a mark for its level, blank, ? or !, followed by an arrow for its
    // direction, <- for received and -> for sent. A plain line has blanks there and no arrow.
    EXPECT_EQ(c.LogLines,
              QStringList({QStringLiteral("  [12/16-10:11:12] plain"), QStringLiteral("? <- [12/16-10:11:12] warned"),
                           QStringLiteral("! -> [12/16-10:11:12] failed")}));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The error saves the earlier lines too, so the file explains what led up to it.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), c.LogLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // Masks out the two rights of other users and expects neither to be set.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(VasClientTest, TheTopupReaderEmptiesAndLogsAMissingNode)
{
    TSysAeonDirectTopup c;
    TVasReply reply;
    QString reason;
    ASSERT_TRUE(reply.parse("<response><SessionId>S-9</SessionId><data><Ref>R1</Ref></data></response>", reason));
    // Starts with a value so that a reader which leaves the field alone would be noticed. The
    // missing Amount below must likewise clear R1, or a caller would take an old value for a new
    // one.
    QString field = QStringLiteral("old");
    c.GetNodeText(reply, QStringLiteral("//response/data/Ref"), field);
    EXPECT_EQ(field, QStringLiteral("R1"));
    c.GetNodeText(reply, QStringLiteral("//response/data/Amount"), field);
    EXPECT_TRUE(field.isEmpty());
    EXPECT_EQ(c.LastErrorText, QStringLiteral("Node not found for XPath: //response/data/Amount"));
    c.GetNodeText(reply, vaspath::SessionId, field);
    EXPECT_EQ(field, QStringLiteral("S-9"));
    // The caller gets the real S-9 while the log line shows asterisks for this path.
    EXPECT_TRUE(c.LogLines.last().endsWith(QStringLiteral("Successfully extracted node text: ****")));
}

} // namespace
