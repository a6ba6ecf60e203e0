/*
 * Sends mail through sfg_SendEmail to a FakeSmtpServer on the loopback address and checks what
 * reached it: the SMTP commands, the raw message and the number of connections. The fixture fixes
 * the clock and fills the global mail settings before a test, and the test then changes the
 * settings it is about. Tests of a delivered message parse it with sfgt_ParseMime and walk down
 * its parts. Tests of a refusal read Glob().LastErrorText, whose opening words differ between a
 * configuration error and a failed transfer, and check how far the talk with the server got.
 */
#include "core/Clock.h"
#include "core/MailSender.h"
#include "core/SysInit.h"
#include "support/FakeSmtpServer.h"
#include "support/TillTestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QSslKey>
#include <QThread>

using namespace till;
using namespace till::test;

namespace {

// GoogleTest builds a new fixture for each test, so the server's command list and connection count
// start afresh. The server is a member and so exists before SetUp asks for its port.
class MailTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        // The time goes down to the millisecond because the MIME boundary is made from it:
        // 2024-03-01 09:30:05.007 becomes 20240301093005007.
        Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 5, 7)));
        MailSettingsT& m = Glob().MailSettings;
        m.Host = QStringLiteral("127.0.0.1");
        m.Port = server.port();
        m.ImplicitTLS = false;
        m.ExplicitTLS = false;
        m.SenderAddress = QStringLiteral("till@shop.test");
        m.SenderName = QStringLiteral("Shop Till");
    }
    // Writes the content under the program folder and returns the path. The file is closed when f
    // goes out of scope, so the bytes are on disk before the caller mails them. The space in the
    // name tests the quoting of the filename parameter.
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
    // The explicit length keeps the bytes after the embedded zero, where a plain conversion would
    // stop. The count is 9 for the first line, 3 raw bytes, 7 for the word with its space, and the
    // literal's closing zero.
    const QByteArray pdf = QByteArray("%PDF-1.4\n\x00\x01\xff binary", 20);
    const QString html = QStringLiteral("<p>Slip f\u00fcr Ann</p>");
    // A line holding a single dot ends an SMTP message, so "end" arrives only if that line is
    // protected on the way.
    const QString text = QStringLiteral("Slip f\u00fcr Ann\r\n.\r\nend");
    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test, Bob <bob@y.test>"), QStringLiteral("Your slip \u20ac"), html,
                              attachmentFile(pdf), text))
        << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(Glob().LastErrorText.isEmpty());

    const QStringList commands = server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("MAIL FROM:<till@shop.test>")));
    // The two addresses of the list get a RCPT command each, and the display name "Bob" is left
    // out of the command.
    EXPECT_TRUE(commands.contains(QStringLiteral("RCPT TO:<ann@x.test>")));
    EXPECT_TRUE(commands.contains(QStringLiteral("RCPT TO:<bob@y.test>")));
    // The fixture sets no user or password, so the mail must go out without a log-in.
    for (const QString& c : commands)
        EXPECT_FALSE(c.startsWith(QStringLiteral("AUTH"))) << c.toStdString();

    // What curl dot-stuffed on the wire is a plain message again.
    QByteArray raw = server.message();
    raw.replace("\r\n..", "\r\n.");
    const MimePart mail = sfgt_ParseMime(raw);
    EXPECT_EQ(mail.type(), QByteArray("multipart/mixed"));
    EXPECT_EQ(mail.headers.value("mime-version"), QByteArray("1.0"));
    EXPECT_EQ(mail.headers.value("from"), QByteArray("\"Shop Till\" <till@shop.test>"));
    EXPECT_EQ(mail.headers.value("to"), QByteArray("ann@x.test, bob@y.test"));
    // The euro sign is outside ASCII, so the subject travels as a base64 encoded word.
    EXPECT_EQ(mail.headers.value("subject"),
              "=?UTF-8?B?" + QStringLiteral("Your slip \u20ac").toUtf8().toBase64() + "?=");
    // Stops the test here when the count is wrong, since the at() calls below would run past the
    // list.
    ASSERT_EQ(mail.parts.size(), 2);

    const MimePart& alternative = mail.parts.at(0);
    EXPECT_EQ(alternative.type(), QByteArray("multipart/alternative"));
    EXPECT_EQ(alternative.param("content-type", "boundary"), QByteArray("----=_Alternative_20240301093005007"));
    // Looks at the raw header because the quotes matter: a boundary containing "=" has to be
    // quoted in a Content-Type header.
    EXPECT_TRUE(alternative.headers.value("content-type").contains("boundary=\"----=_Alternative_20240301093005007\""));
    ASSERT_EQ(alternative.parts.size(), 2);
    // Order counts in multipart/alternative: the plainest form comes first and mail readers prefer
    // the last one they can show.
    EXPECT_EQ(alternative.parts.at(0).type(), QByteArray("text/plain"));
    EXPECT_EQ(alternative.parts.at(0).param("content-type", "charset"), QByteArray("UTF-8"));
    EXPECT_EQ(QString::fromUtf8(alternative.parts.at(0).decoded()), text);
    EXPECT_EQ(alternative.parts.at(1).type(), QByteArray("text/html"));
    EXPECT_EQ(QString::fromUtf8(alternative.parts.at(1).decoded()), html);

    const MimePart& file = mail.parts.at(1);
    EXPECT_EQ(file.type(), QByteArray("application/pdf"));
    // The name sent is the file's own, without the folders of the till.
    EXPECT_EQ(file.param("content-disposition", "filename"), QByteArray("slip 01.pdf"));
    EXPECT_EQ(file.decoded(), pdf);
}

// A file that is not there does not stop the mail. The multipart/mixed layer is then left out and
// the alternatives become the top level of the message.
TEST_F(MailTest, AMissingAttachmentSendsAPlainAlternativeMessage)
{
    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<b>hi</b>"),
                              programFolder() + QStringLiteral("PDF/gone.pdf"), QStringLiteral("hi")))
        << Glob().LastErrorText.toStdString();
    const MimePart mail = sfgt_ParseMime(server.message());
    EXPECT_EQ(mail.type(), QByteArray("multipart/alternative"));
    EXPECT_EQ(mail.param("content-type", "boundary"), QByteArray("----=_Alternative_20240301093005007"));
    ASSERT_EQ(mail.parts.size(), 2);
    EXPECT_EQ(mail.parts.at(0).type(), QByteArray("text/plain"));
    EXPECT_EQ(mail.parts.at(0).decoded(), QByteArray("hi"));
    EXPECT_EQ(mail.parts.at(1).type(), QByteArray("text/html"));
}

// Three spaces count as no text. The multipart wrapper stays, with the HTML as its single part.
TEST_F(MailTest, ABlankBodyLeavesItsAlternativeOut)
{
    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<b>hi</b>"),
                              QString(), QStringLiteral("   ")));
    const MimePart mail = sfgt_ParseMime(server.message());
    ASSERT_EQ(mail.parts.size(), 1);
    EXPECT_EQ(mail.parts.at(0).type(), QByteArray("text/html"));
}

TEST_F(MailTest, AnEmptyHostFailsAtOnceWithoutTraffic)
{
    // Wipes the settings made by SetUp. The sender address is put back so that the host is the
    // setting under test.
    sfg_InitGlobals(); // the settings before a log-in
    Glob().MailSettings.SenderAddress = QStringLiteral("till@shop.test");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(),
                               QString()));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("SMTP Host is not configured."));
    // Gives a connection that should not exist time to show up before the count is read.
    QThread::msleep(100);
    EXPECT_EQ(server.connections(), 0);
}

// With both TLS settings off, a user and password make the send fail while it is being configured,
// before a connection is opened. The password must not appear in the error text.
TEST_F(MailTest, ALogInIsNeverSentOverAPlainConnection)
{
    Glob().MailSettings.User = QStringLiteral("till");
    Glob().MailSettings.Password = QStringLiteral("secret");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(),
                               QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Failed to configure SMTP: ")))
        << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(Glob().LastErrorText.contains(QStringLiteral("secret")));
    EXPECT_EQ(server.connections(), 0);
}

// STARTTLS is asked for inside an open plain connection, so one connection is expected here. The
// talk has to end before AUTH or MAIL when the server cannot switch to TLS.
TEST_F(MailTest, StartTlsIsRequiredNotAttempted)
{
    MailSettingsT& m = Glob().MailSettings;
    m.ExplicitTLS = true;
    m.User = QStringLiteral("till");
    m.Password = QStringLiteral("secret");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(),
                               QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: ")))
        << Glob().LastErrorText.toStdString();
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
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(),
                               QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: ")))
        << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(server.message().isEmpty());
    // The server may take the bytes of the TLS handshake for a command, so the list need not be
    // empty. It must just not begin with MAIL.
    EXPECT_TRUE(server.commands().isEmpty() || !server.commands().first().startsWith(QStringLiteral("MAIL")));
}

TEST_F(MailTest, AnUntrustedCertificateIsRefused)
{
    const QString key = programFolder() + QStringLiteral("key.pem"),
                  cert = programFolder() + QStringLiteral("cert.pem");
    const int rc = QProcess::execute(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                      key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                      QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (rc != 0)
        GTEST_SKIP() << "openssl is needed to make the test certificate";
    QFile k(key), c(cert);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(c.readAll()));
    tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
    // Concerns the server's side: it does not ask the client for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    FakeSmtpServer smtps(FakeSmtpServer::ImplicitTls, tls);

    MailSettingsT& m = Glob().MailSettings;
    m.Port = smtps.port();
    m.ImplicitTLS = true;
    m.User = QStringLiteral("till");
    m.Password = QStringLiteral("secret");
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(),
                               QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: ")))
        << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << Glob().LastErrorText.toStdString();
    // A log-in is configured, yet no command arrives, because the handshake fails before SMTP
    // begins.
    EXPECT_TRUE(smtps.commands().isEmpty());
    EXPECT_TRUE(smtps.message().isEmpty());
}

// Line breaks are treated in two ways. In a recipient they make the send fail before connecting.
// In a subject each CR and LF becomes a space, so "Slip\r\nBcc:" turns into "Slip", two spaces and
// "Bcc:" within one header.
TEST_F(MailTest, HeaderAndCommandInjectionIsRefused)
{
    EXPECT_FALSE(sfg_SendEmail(QStringLiteral("ann@x.test>\r\nRCPT TO:<evil@x.test"), QStringLiteral("Slip"),
                               QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Indy SMTP Error: ")));
    EXPECT_EQ(server.connections(), 0);

    ASSERT_TRUE(sfg_SendEmail(QStringLiteral("ann@x.test"), QStringLiteral("Slip\r\nBcc: evil@x.test"),
                              QStringLiteral("<p/>"), QString(), QString()));
    const MimePart mail = sfgt_ParseMime(server.message());
    EXPECT_FALSE(mail.headers.contains("bcc"));
    EXPECT_EQ(mail.headers.value("subject"), QByteArray("Slip  Bcc: evil@x.test"));
    for (const QString& c : server.commands())
        EXPECT_FALSE(c.contains(QStringLiteral("evil"))) << c.toStdString();
}

// Commas and semicolons both separate addresses, and a name before angle brackets is dropped. Text
// without an address and an unclosed bracket make the parse fail. A list of separators alone has
// no recipient, so the send fails without connecting.
TEST_F(MailTest, RecipientListsParseAsTheAddressParserAcceptsThem)
{
    QStringList to;
    EXPECT_TRUE(sfg_ParseMailAddresses(QStringLiteral("a@x.test; Ann Smith <b@y.test>,c@z.test"), to));
    EXPECT_EQ(to, (QStringList{QStringLiteral("a@x.test"), QStringLiteral("b@y.test"), QStringLiteral("c@z.test")}));
    EXPECT_FALSE(sfg_ParseMailAddresses(QStringLiteral("not an address"), to));
    EXPECT_FALSE(sfg_ParseMailAddresses(QStringLiteral("Ann <b@y.test"), to));
    EXPECT_FALSE(
        sfg_SendEmail(QStringLiteral(" ; "), QStringLiteral("Slip"), QStringLiteral("<p/>"), QString(), QString()));
    EXPECT_EQ(server.connections(), 0);
}
