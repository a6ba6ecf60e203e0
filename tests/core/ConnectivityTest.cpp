/*
 * Tests the URL reachability check and the connected test against a web server in the same process
 * and a link state the test sets. UrlCheck installs a source that returns its link field, so a
 * test goes offline by changing that field. The server's slots run on the test's own thread, so
 * the server can reply only while sfg_CheckUrlReachable processes events as it waits. Results are
 * read from the return value, Glob().LastErrorText and what the server recorded.
 */
#include "core/Connectivity.h"
#include "support/TillTestEnv.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

using namespace till;
using namespace till::test;

namespace {
const QString kUrlFailed = QStringLiteral("Connection to URL FAILED - Wait a few seconds and RETRY");

// A web server on 127.0.0.1 that answers every request with one canned reply (or never).
class FakeWebServer : public QObject {
public:
    explicit FakeWebServer(QByteArray reply) : m_reply(std::move(reply))
    {
        // Port 0 lets the system pick a free port, so url() has to ask the server which one it
        // got.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++m_connections;
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_request += s->readAll();
                    // A request may arrive in pieces, so the reply waits for the blank line that
                    // ends its headers. An empty reply means the server stays silent, which the
                    // timeout test uses.
                    if (!m_reply.isEmpty() && m_request.contains("\r\n\r\n"))
                        s->write(m_reply);
                });
            }
        });
    }
    QString url(const QString& path = QStringLiteral("/ping")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int connections() const { return m_connections; }
    const QByteArray& request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QByteArray m_request;
    int m_connections = 0;
};

class UrlCheck : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        sfg_SetLinkStateSource([this] { return link; });
    }
    void TearDown() override
    {
        // The source captures this, so it is removed before the fixture is destroyed; left in
        // place, it would read a dead object's link.
        sfg_SetLinkStateSource({});
        TillTest::TearDown();
    }
    NetLinkState link = NetLinkState::Online;
};
} // namespace

TEST_F(UrlCheck, AnyHttpAnswerMeansReachable)
{
    FakeWebServer web("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(sfg_CheckUrlReachable(web.url())) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(web.request().startsWith("GET /ping HTTP/1.1\r\n"));
}

TEST_F(UrlCheck, TheHeadersAreEnoughABodyIsNotAwaited)
{
    FakeWebServer web("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\npartial");
    QElapsedTimer t;
    t.start();
    // A wait for the body would run into the time limit.
    EXPECT_TRUE(sfg_CheckUrlReachable(web.url(), 20000));
    // The bound lies below the 20000 ms limit passed above, so a check that waited until its limit
    // would fail here.
    EXPECT_LT(t.elapsed(), 15000);
}

TEST_F(UrlCheck, NoServerFails)
{
    // The probe is given a free port and releases it at the end of the block, leaving a port
    // number where nothing listens.
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    EXPECT_FALSE(sfg_CheckUrlReachable(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    EXPECT_EQ(Glob().LastErrorText, kUrlFailed);
}

TEST_F(UrlCheck, AServerThatNeverAnswersTimesOut)
{
    FakeWebServer web({});
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(sfg_CheckUrlReachable(web.url(), 500));
    EXPECT_EQ(Glob().LastErrorText, kUrlFailed);
    // One connection shows that the failure came from the server's silence and not from a refused
    // connection.
    EXPECT_EQ(web.connections(), 1);
    // Its own limit, not the default 15 s.
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(UrlCheck, OfflineFailsWithoutARequest)
{
    FakeWebServer web("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    link = NetLinkState::Offline;
    EXPECT_FALSE(sfg_IsInternetConnected());
    EXPECT_FALSE(sfg_CheckUrlReachable(web.url()));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("INTERNET Connection Failed"));
    // Gives the server a chance to accept a waiting connection; without this the count could be
    // zero merely because no event had run.
    QCoreApplication::processEvents();
    EXPECT_EQ(web.connections(), 0);
    link = NetLinkState::Online;
    EXPECT_TRUE(sfg_IsInternetConnected());
}

TEST_F(UrlCheck, OnlyWebAddressesAreOpened)
{
    for (const char* address : {"file:///etc/hostname", "ftp://127.0.0.1/", "not a url", "", "http://"}) {
        // Cleared on each pass, since the text left by the previous address would otherwise
        // satisfy the check below.
        Glob().LastErrorText.clear();
        EXPECT_FALSE(sfg_CheckUrlReachable(QString::fromLatin1(address), 1000)) << address;
        EXPECT_EQ(Glob().LastErrorText, kUrlFailed) << address;
    }
}
