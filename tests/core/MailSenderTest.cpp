#include "core/Clock.h"
#include "core/MailSender.h"
#include "core/SysInit.h"
#include "support/TillTestEnv.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QProcess>
#include <QSemaphore>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace till;
using namespace till::test;

namespace {

// A plain SMTP server on 127.0.0.1 that offers neither STARTTLS nor AUTH, in a thread of its
// own (the mail sender blocks the test's thread), and keeps what it was told.
class FakeSmtpServer : public QThread {
public:
    // With a TLS configuration the server speaks implicit TLS (SMTPS).
    explicit FakeSmtpServer(const QSslConfiguration& tls = QSslConfiguration()) : m_tls(tls)
    {
        start();
        m_ready.acquire();
    }
    ~FakeSmtpServer() override
    {
        quit();
        wait();
    }
    quint16 port() const { return m_port; }
    int connections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_connections;
    }
    QStringList commands() const
    {
        QMutexLocker lock(&m_mutex);
        return m_commands;
    }
    QByteArray message() const
    {
        QMutexLocker lock(&m_mutex);
        return m_message;
    }

protected:
    void run() override
    {
        QSslServer tlsServer;
        QTcpServer plainServer;
        const bool tls = !m_tls.localCertificate().isNull();
        if (tls)
            tlsServer.setSslConfiguration(m_tls);
        QTcpServer& server = tls ? static_cast<QTcpServer&>(tlsServer) : plainServer;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* s = server.nextPendingConnection())
                serve(s);
        });
        m_ready.release();
        exec();
    }

private:
    void serve(QTcpSocket* s)
    {
        {
            QMutexLocker lock(&m_mutex);
            ++m_connections;
        }
        auto inData = std::make_shared<bool>(false);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, inData, buffer] {
            *buffer += s->readAll();
            for (;;) {
                if (*inData) {
                    const int end = buffer->indexOf("\r\n.\r\n");
                    if (end < 0)
                        return;
                    QMutexLocker lock(&m_mutex);
                    m_message = buffer->left(end + 2);
                    buffer->remove(0, end + 5);
                    *inData = false;
                    s->write("250 2.0.0 queued\r\n");
                    continue;
                }
                const int eol = buffer->indexOf("\r\n");
                if (eol < 0)
                    return;
                const QString line = QString::fromUtf8(buffer->left(eol));
                buffer->remove(0, eol + 2);
                {
                    QMutexLocker lock(&m_mutex);
                    m_commands << line;
                }
                const QString verb = line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0).toUpper();
                if (verb == QLatin1String("EHLO"))
                    s->write("250-fake.local\r\n250 8BITMIME\r\n");
                else if (verb == QLatin1String("HELO") || verb == QLatin1String("MAIL") || verb == QLatin1String("RCPT") ||
                         verb == QLatin1String("RSET") || verb == QLatin1String("NOOP"))
                    s->write("250 OK\r\n");
                else if (verb == QLatin1String("DATA")) {
                    s->write("354 go ahead\r\n");
                    *inData = true;
                } else if (verb == QLatin1String("QUIT")) {
                    s->write("221 bye\r\n");
                    s->disconnectFromHost();
                    return;
                } else
                    s->write("502 5.5.1 not here\r\n");
            }
        });
        s->write("220 fake.local ESMTP\r\n");
    }

    QSslConfiguration m_tls;
    QSemaphore m_ready;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    int m_connections = 0;
    QStringList m_commands;
    QByteArray m_message;
};

// One MIME entity: its headers (names in lower case) and its body.
struct MimePart {
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QList<MimePart> parts;
    QByteArray type() const { return headers.value("content-type").split(';').first().trimmed(); }
    QByteArray param(const QByteArray& header, const QByteArray& name) const
    {
        for (const QByteArray& p : headers.value(header).split(';')) {
            const QByteArray t = p.trimmed();
            if (t.startsWith(name + '='))
                return t.mid(name.size() + 1).replace('"', "");
        }
        return {};
    }
    QByteArray decoded() const
    {
        return headers.value("content-transfer-encoding").toLower() == "base64" ? QByteArray::fromBase64(body) : body;
    }
};

MimePart parseMime(const QByteArray& raw)
{
    MimePart part;
    const int split = raw.indexOf("\r\n\r\n");
    const QByteArray head = split < 0 ? raw : raw.left(split);
    part.body = split < 0 ? QByteArray() : raw.mid(split + 4);
    QByteArray lastName;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if ((l.startsWith(' ') || l.startsWith('\t')) && !lastName.isEmpty()) {
            part.headers[lastName] += ' ' + l.trimmed();
            continue;
        }
        const int colon = l.indexOf(':');
        if (colon <= 0)
            continue;
        lastName = l.left(colon).trimmed().toLower();
        part.headers[lastName] = l.mid(colon + 1).trimmed();
    }
    if (part.type().startsWith("multipart/")) {
        const QByteArray boundary = "--" + part.param("content-type", "boundary");
        const QList<QByteArray> chunks = part.body.split('\n');
        QByteArray current;
        bool inside = false;
        for (const QByteArray& line : chunks) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            if (l == boundary || l == boundary + "--") {
                if (inside)
                    part.parts << parseMime(current.chopped(current.endsWith("\r\n") ? 2 : 0));
                current.clear();
                inside = l == boundary;
                continue;
            }
            if (inside)
                current += l + "\r\n";
        }
    }
    return part;
}

class MailTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 5, 7)));
        MailSettingsT& m = Glob().MailSettings;
        m.Host = QStringLiteral("127.0.0.1");
        m.Port = server.port();
        m.ImplicitTLS = false;
        m.ExplicitTLS = false;
        m.SenderAddress = QStringLiteral("till@shop.test");
        m.SenderName = QStringLiteral("Shop Till");
    }
    QString attachmentFile(const QByteArray& content)
    {
        const QString path = programFolder() + QStringLiteral("PDF/slip 01.pdf");
        QDir().mkpath(programFolder() + QStringLiteral("PDF"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    FakeSmtpServer server;
};
} // namespace

TEST_F(MailTest, WithAnAttachmentTheAlternativesAndTheFileAreMixed)
{
    const QByteArray pdf = QByteArray("%PDF-1.4\n\x00\x01\xff binary", 20);
    const QString html = QStringLiteral("<p>Slip f\u00fcr Ann</p>");
    const QString text = QStringLiteral("Slip f\u00fcr Ann\r\n.\r\nend");
    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test, Bob <bob@y.test>"), QStringLiteral("Your slip \u20ac"), html,
                              attachmentFile(pdf), text))
        << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(Glob().LastErrorText.isEmpty());

    const QStringList commands = server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("MAIL FROM:<till@shop.test>")));
    EXPECT_TRUE(commands.contains(QStringLiteral("RCPT TO:<ann@x.test>")));
    EXPECT_TRUE(commands.contains(QStringLiteral("RCPT TO:<bob@y.test>")));
    for (const QString& c : commands)
        EXPECT_FALSE(c.startsWith(QStringLiteral("AUTH"))) << c.toStdString();

    // What curl dot-stuffed on the wire is a plain message again.
    QByteArray raw = server.message();
    raw.replace("\r\n..", "\r\n.");
    const MimePart mail = parseMime(raw);
    EXPECT_EQ(mail.type(), QByteArray("multipart/mixed"));
    EXPECT_EQ(mail.headers.value("mime-version"), QByteArray("1.0"));
    EXPECT_EQ(mail.headers.value("from"), QByteArray("\"Shop Till\" <till@shop.test>"));
    EXPECT_EQ(mail.headers.value("to"), QByteArray("ann@x.test, bob@y.test"));
    EXPECT_EQ(mail.headers.value("subject"), "=?UTF-8?B?" + QStringLiteral("Your slip \u20ac").toUtf8().toBase64() + "?=");
    ASSERT_EQ(mail.parts.size(), 2);

    const MimePart& alternative = mail.parts.at(0);
    EXPECT_EQ(alternative.type(), QByteArray("multipart/alternative"));
    EXPECT_EQ(alternative.param("content-type", "boundary"), QByteArray("----=_Alternative_20240301093005007"));
    EXPECT_TRUE(alternative.headers.value("content-type").contains("boundary=\"----=_Alternative_20240301093005007\""));
    ASSERT_EQ(alternative.parts.size(), 2);
    EXPECT_EQ(alternative.parts.at(0).type(), QByteArray("text/plain"));
    EXPECT_EQ(alternative.parts.at(0).param("content-type", "charset"), QByteArray("UTF-8"));
    EXPECT_EQ(QString::fromUtf8(alternative.parts.at(0).decoded()), text);
    EXPECT_EQ(alternative.parts.at(1).type(), QByteArray("text/html"));
    EXPECT_EQ(QString::fromUtf8(alternative.parts.at(1).decoded()), html);

    const MimePart& file = mail.parts.at(1);
    EXPECT_EQ(file.type(), QByteArray("application/pdf"));
    EXPECT_EQ(file.param("content-disposition", "filename"), QByteArray("slip 01.pdf"));
    EXPECT_EQ(file.decoded(), pdf);
}

TEST_F(MailTest, AMissingAttachmentSendsAPlainAlternativeMessage)
{
    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<b>hi</b>"),
                              programFolder() + QStringLiteral("PDF/gone.pdf"), QStringLiteral("hi")))
        << Glob().LastErrorText.toStdString();
    const MimePart mail = parseMime(server.message());
    EXPECT_EQ(mail.type(), QByteArray("multipart/alternative"));
    EXPECT_EQ(mail.param("content-type", "boundary"), QByteArray("----=_Alternative_20240301093005007"));
    ASSERT_EQ(mail.parts.size(), 2);
    EXPECT_EQ(mail.parts.at(0).type(), QByteArray("text/plain"));
    EXPECT_EQ(mail.parts.at(0).decoded(), QByteArray("hi"));
    EXPECT_EQ(mail.parts.at(1).type(), QByteArray("text/html"));
}

TEST_F(MailTest, ABlankBodyLeavesItsAlternativeOut)
{
    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<b>hi</b>"), QString(),
                              QStringLiteral("   ")));
    const MimePart mail = parseMime(server.message());
    ASSERT_EQ(mail.parts.size(), 1);
    EXPECT_EQ(mail.parts.at(0).type(), QByteArray("text/html"));
}

TEST_F(MailTest, AnEmptyHostFailsAtOnceWithoutTraffic)
{
    sfg_InitGlobals(); // the settings before a log-in
    Glob().MailSettings.SenderAddress = QStringLiteral("till@shop.test");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("SMTP Host is not configured."));
    QThread::msleep(100);
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(MailTest, ALogInIsNeverSentOverAPlainConnection)
{
    Glob().MailSettings.User = QStringLiteral("till");
    Glob().MailSettings.Password = QStringLiteral("secret");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Failed to configure SMTP: "))) << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(Glob().LastErrorText.contains(QStringLiteral("secret")));
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(MailTest, StartTlsIsRequiredNotAttempted)
{
    MailSettingsT& m = Glob().MailSettings;
    m.ExplicitTLS = true;
    m.User = QStringLiteral("till");
    m.Password = QStringLiteral("secret");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: "))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(server.message().isEmpty());
    for (const QString& c : server.commands()) {
        EXPECT_FALSE(c.startsWith(QStringLiteral("AUTH"))) << c.toStdString();
        EXPECT_FALSE(c.startsWith(QStringLiteral("MAIL"))) << c.toStdString();
    }
}

TEST_F(MailTest, ImplicitTlsToAPlainServerSendsNothing)
{
    Glob().MailSettings.ImplicitTLS = true;
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: "))) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(server.message().isEmpty());
    EXPECT_TRUE(server.commands().isEmpty() || !server.commands().first().startsWith(QStringLiteral("MAIL")));
}

TEST_F(MailTest, AnUntrustedCertificateIsRefused)
{
    const QString key = programFolder() + QStringLiteral("key.pem"), cert = programFolder() + QStringLiteral("cert.pem");
    const int rc = QProcess::execute(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                      QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                      QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (rc != 0)
        GTEST_SKIP() << "openssl is needed to make the test certificate";
    QFile k(key), c(cert);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(c.readAll()));
    tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    FakeSmtpServer smtps(tls);

    MailSettingsT& m = Glob().MailSettings;
    m.Port = smtps.port();
    m.ImplicitTLS = true;
    m.User = QStringLiteral("till");
    m.Password = QStringLiteral("secret");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: "))) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(smtps.commands().isEmpty());
    EXPECT_TRUE(smtps.message().isEmpty());
}

TEST_F(MailTest, HeaderAndCommandInjectionIsRefused)
{
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test>\r\nRCPT TO:<evil@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"),
                               QString(), QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: ")));
    EXPECT_EQ(server.connections(), 0);

    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip\r\nBcc: evil@x.test"), QStringLiteral("<p/>"),
                              QString(), QString()));
    const MimePart mail = parseMime(server.message());
    EXPECT_FALSE(mail.headers.contains("bcc"));
    EXPECT_EQ(mail.headers.value("subject"), QByteArray("Slip  Bcc: evil@x.test"));
    for (const QString& c : server.commands())
        EXPECT_FALSE(c.contains(QStringLiteral("evil"))) << c.toStdString();
}

TEST_F(MailTest, RecipientListsParseAsTheAddressParserAcceptsThem)
{
    QStringList to;
    EXPECT_TRUE(sfg_ParseMailAddresses(QStringLiteral("a@x.test; Ann Smith <b@y.test>,c@z.test"), to));
    EXPECT_EQ(to, (QStringList{QStringLiteral("a@x.test"), QStringLiteral("b@y.test"), QStringLiteral("c@z.test")}));
    EXPECT_FALSE(sfg_ParseMailAddresses(QStringLiteral("not an address"), to));
    EXPECT_FALSE(sfg_ParseMailAddresses(QStringLiteral("Ann <b@y.test"), to));
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral(" ; "), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_EQ(server.connections(), 0);
}
