/*
 * Runs card payments against a fake PIN pad listener on the local machine and checks what reaches
 * it over TLS and over plain TCP. The host table pins down which names may be spoken to without
 * TLS. The TLS tests share one certificate made per suite, start a fresh listener per test, queue
 * an answer and then call PEDPaymentReq. Each outcome is judged from both ends: the client's
 * result and error text, and the peer's counts of connections and messages. The last test turns
 * the setup round, with a peer that listens without TLS.
 */
#include "core/HttpTransport.h"
#include "core/SysFuncGlobal.h"
#include "support/FakeESocketPeer.h"
#include "support/FakeSmtpServer.h"
#include "support/TillTestEnv.h"
#include "tender/card/SysESocketPOSAPI.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

using namespace till;
using namespace till::test;

namespace {

const QByteArray kNs = "http://esocket.invalid/Postilion/eSocket.POS/";

// The transaction id, terminal and amount repeat what prepare puts in the request, so changing one
// side means changing the other.
const QByteArray kApproved =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Esp:Interface Version=\"1.0\" xmlns:Esp=\"" + kNs +
    "\"><Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"42\" Type=\"PURCHASE\" ActionCode=\"APPROVE\" "
    "ResponseCode=\"00\" TransactionAmount=\"25000\" CardNumber=\"4111111111111111\" AuthorizationNumber=\"AUTH7\"/>"
    "</Esp:Interface>";

// Whether plain TCP may go to a host: only what never leaves this machine, decided on the text
// alone (a name is never resolved for it).
struct HostCase {
    const char* host;
    bool plain;
};

class ESocketPlainHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(ESocketPlainHosts, OnlyLoopbackHostsTakePlainTcp)
{
    EXPECT_EQ(sfg_IsLoopbackHost(QString::fromLatin1(GetParam().host)), GetParam().plain) << GetParam().host;
    // An object with nothing set must give the same answer as the free function, which pins the
    // default of PlainTcpAllowed.
    TSysESocketPOSAPI api;
    EXPECT_EQ(api.PlainTcpAllowed(QString::fromLatin1(GetParam().host)), GetParam().plain) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(Hosts, ESocketPlainHosts,
                         ::testing::Values(HostCase{"127.0.0.1", true}, HostCase{"127.4.5.6", true},
                                           HostCase{"::1", true}, HostCase{"localhost", true},
                                           HostCase{"LOCALHOST", true}, HostCase{"10.0.0.7", false},
                                           HostCase{"192.168.1.20", false}, HostCase{"pinpad.store.invalid", false},
                                           HostCase{"localhost.store.invalid", false},
                                           HostCase{"127.0.0.1.store.invalid", false}, HostCase{"", false}));

// The PIN pad over TLS: a loopback peer with a certificate made for 127.0.0.1, the client told
// that the host takes no plain TCP, as it is for any host off this machine.
class ESocketTlsTest : public TillTest {
protected:
    static void SetUpTestSuite()
    {
        // The certificate files live in this folder, so it has to outlast the tests that read
        // s_caFile and is removed only at suite teardown.
        s_folder = new QTemporaryDir;
        s_made = sfgt_MakeLoopbackCertificate(s_folder->path(), s_serverTls, s_caFile);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        TillTest::SetUp();
        // A failed certificate is reported here, before each test, because a fatal assertion in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(s_made) << "openssl could not make the test certificate";
        ASSERT_TRUE(peer.listenTls(s_serverTls));
    }
    void prepare(TSysESocketPOSAPI& api, const QString& authorityFile)
    {
        api.Host = QStringLiteral("127.0.0.1");
        api.Port = peer.port();
        api.AuthorityFile = authorityFile;
        api.PlainTcpAllowed = [](const QString&) { return false; };
        api.ReponseTimeOut = 20000;
        api.TxTp = QStringLiteral("POSCSH");
        api.CCYName = QStringLiteral("Rand");
        api.CurrencyCode = 710;
        api.TerminalId = QStringLiteral("PED-01");
        api.TransactionId = 42;
        api.TransactionAmount = 25000;
    }
    static inline QTemporaryDir* s_folder = nullptr;
    static inline bool s_made = false;
    static inline QSslConfiguration s_serverTls;
    static inline QString s_caFile;
    FakeESocketPeer peer;
};

TEST_F(ESocketTlsTest, ATrustedCertificateCarriesThePaymentEncrypted)
{
    peer.answers << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    prepare(api, s_caFile);
    ASSERT_TRUE(api.PEDPaymentReq()) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.messages.size(), 1);
    EXPECT_TRUE(peer.messages[0].contains("Esp:Transaction"));
    // Equality alone would also hold for zero connections, so the next check asks for at least
    // one.
    EXPECT_EQ(peer.encryptedConnections, peer.connections);
    EXPECT_GE(peer.encryptedConnections, 1);
    EXPECT_EQ(api.AuthorizationNumber, QStringLiteral("AUTH7"));
}

TEST_F(ESocketTlsTest, TheSettingsAuthorityFileIsTrustedByDefault)
{
    Glob().CardAuthorityFile = s_caFile;
    peer.answers << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    // The default has to be read before prepare, which overwrites AuthorityFile. The global is set
    // before the object is built for the same reason: the default is what is under test.
    const QString fromSetting = api.AuthorityFile;
    prepare(api, fromSetting);
    EXPECT_EQ(fromSetting, s_caFile);
    ASSERT_TRUE(api.PEDPaymentReq()) << api.LastErrorMessage().toStdString();
    EXPECT_EQ(peer.messages.size(), 1);
}

TEST_F(ESocketTlsTest, AnUntrustedCertificateSendsNothingAndSaysWhy)
{
    // An approval is waiting, so a failed payment here cannot be put down to a peer with nothing
    // to say.
    peer.answers << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    prepare(api, QString());
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_TRUE(peer.messages.isEmpty());
    EXPECT_EQ(peer.encryptedConnections, 0);
    EXPECT_TRUE(api.LastErrorMessage().contains(QStringLiteral("certificate was not accepted")))
        << api.LastErrorMessage().toStdString();
    // No payment message went out, so there is nothing to reverse.
    EXPECT_FALSE(api.ReversalTried());
}

TEST_F(ESocketTlsTest, ACertificateForAnotherNameSendsNothing)
{
    peer.answers << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    prepare(api, s_caFile);
    // The certificate names 127.0.0.1 only; "localhost" reaches the same peer.
    api.Host = QStringLiteral("localhost");
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_TRUE(peer.messages.isEmpty());
    EXPECT_EQ(peer.encryptedConnections, 0);
    EXPECT_TRUE(api.LastErrorMessage().contains(QStringLiteral("certificate was not accepted")))
        << api.LastErrorMessage().toStdString();
}

TEST_F(ESocketTlsTest, AnAuthorityFileWithoutCertificatesConnectsNowhere)
{
    // The file exists and can be opened, so the failure comes from its content and not from a
    // missing path.
    const QString bad = s_folder->path() + QStringLiteral("/not-a-certificate.pem");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a certificate\n");
    f.close();
    TSysESocketPOSAPI api;
    prepare(api, bad);
    EXPECT_FALSE(api.PEDPaymentReq());
    // Unlike the untrusted certificate, this is caught before any connection is opened.
    EXPECT_EQ(peer.connections, 0);
    EXPECT_TRUE(api.LastErrorMessage().contains(QStringLiteral("holds no readable certificate")))
        << api.LastErrorMessage().toStdString();
}

class ESocketPlainPeer : public TillTest {};

TEST_F(ESocketPlainPeer, AHostThatMustUseTlsNeverGetsTheMessageInTheClear)
{
    FakeESocketPeer plain;
    ASSERT_TRUE(plain.listen());
    plain.answers << FakeESocketAnswer::reply(kApproved);
    TSysESocketPOSAPI api;
    api.Host = QStringLiteral("127.0.0.1");
    api.Port = plain.port();
    api.PlainTcpAllowed = [](const QString&) { return false; };
    api.ReponseTimeOut = 3000;
    api.TxTp = QStringLiteral("POSCSH");
    api.TerminalId = QStringLiteral("PED-01");
    api.TransactionAmount = 25000;
    EXPECT_FALSE(api.PEDPaymentReq());
    EXPECT_TRUE(plain.messages.isEmpty());
    // The client did reach the peer, so the empty message list means it held the payment back, not
    // that it failed to connect.
    EXPECT_GE(plain.connections, 1);
}

} // namespace
