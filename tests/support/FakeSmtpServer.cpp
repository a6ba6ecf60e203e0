/*
 * Runs a small SMTP server on a thread of its own and records what a client tells it; the helpers
 * at the end make a loopback certificate and take a received message apart. The constructor
 * returns once the port is known, run() listens and turns the event loop, and serve() hangs one
 * conversation on each socket's signals. The server thread writes the recorded commands, messages
 * and log-in while the test's thread reads them, so both sides take m_mutex and the getters hand
 * out copies. What message() returns can go to sfgt_ParseMime(), which builds a tree of MimePart.
 */
#include "support/FakeSmtpServer.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <memory>

namespace till::test {

// QTcpServer makes plain QTcpSocket objects by default. Taking the descriptor here puts a
// QSslSocket on it instead, which can speak plain text first and turn to TLS later on the same
// connection.
class FakeSmtpServer::Server : public QTcpServer {
public:
    explicit Server(FakeSmtpServer& owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The server is the parent, so a socket still open when run() ends goes with it.
        auto* s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        m_owner.serve(s);
    }

private:
    FakeSmtpServer& m_owner;
};

FakeSmtpServer::FakeSmtpServer(Mode mode, const QSslConfiguration& tls) : m_mode(mode), m_tls(tls)
{
    start();
    // The semaphore starts at zero and run() releases it once, after m_port is written. That order
    // is why port() can be read without the mutex.
    m_ready.acquire();
}

FakeSmtpServer::~FakeSmtpServer()
{
    // Ends exec() and waits for run() to return, because the thread works with this object's
    // members until then.
    quit();
    wait();
}

// The reply is written to the socket as it stands, so it must bring its own CRLF. It holds for
// each later message until it is set again.
void FakeSmtpServer::setDataReply(const QByteArray& reply)
{
    QMutexLocker lock(&m_mutex);
    m_dataReply = reply;
}

int FakeSmtpServer::connections() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}
QStringList FakeSmtpServer::commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}
QByteArray FakeSmtpServer::message() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages.isEmpty() ? QByteArray() : m_messages.last();
}
QList<QByteArray> FakeSmtpServer::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}
QString FakeSmtpServer::loginUser() const
{
    QMutexLocker lock(&m_mutex);
    return m_user;
}
QString FakeSmtpServer::loginPassword() const
{
    QMutexLocker lock(&m_mutex);
    return m_password;
}
bool FakeSmtpServer::loginWasEncrypted() const
{
    QMutexLocker lock(&m_mutex);
    return m_loginEncrypted;
}
// Tells the TLS state at the latest MAIL command; false while none has come.
bool FakeSmtpServer::encryptedBeforeMail() const
{
    QMutexLocker lock(&m_mutex);
    return m_mailEncrypted;
}

void FakeSmtpServer::run()
{
    // Made inside run() so that the server and its sockets belong to this thread and exec()
    // delivers their signals. Port 0 lets the system choose a free port, which is why it is read
    // back after listen().
    Server server(*this);
    server.listen(QHostAddress::LocalHost, 0);
    m_port = server.serverPort();
    m_ready.release();
    exec();
}

void FakeSmtpServer::serve(QSslSocket* s)
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_connections;
    }
    // Where one connection stands in its conversation. The readyRead handler holds it by shared
    // pointer, so it lives as long as that handler's connection to the socket.
    struct State {
        bool inData = false;
        int authStep = 0; // 1: PLAIN answer, 2: LOGIN user, 3: LOGIN password
        QByteArray buffer;
    };
    auto st = std::make_shared<State>();
    // Must come before startServerEncryption(): the handshake takes the certificate and key from
    // this configuration.
    s->setSslConfiguration(m_tls);
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QSslSocket::sslErrors, s, [s](const QList<QSslError>&) { s->ignoreSslErrors(); });
    // TCP keeps no line limits: one read may bring half a command or several. Bytes are gathered
    // in the buffer and the loop works until no complete line, or no complete message, is left.
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, st] {
        st->buffer += s->readAll();
        for (;;) {
            if (st->inData) {
                // The end mark is five bytes, and its first CRLF still belongs to the message. For
                // "Hi\r\n.\r\n" end is 2: four bytes, "Hi\r\n", are kept and seven are removed.
                // Dot-stuffing stays in the text.
                const int end = st->buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                QMutexLocker lock(&m_mutex);
                m_messages << st->buffer.left(end + 2);
                st->buffer.remove(0, end + 5);
                st->inData = false;
                s->write(m_dataReply);
                continue;
            }
            const int eol = st->buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            const QByteArray raw = st->buffer.left(eol);
            st->buffer.remove(0, eol + 2);
            const QString line = QString::fromUtf8(raw);
            // After a 334 the next line is a base64 answer, not a command. It is handled before
            // the verb is looked at, so it does not reach m_commands.
            if (st->authStep != 0) {
                const QByteArray value = QByteArray::fromBase64(raw);
                QMutexLocker lock(&m_mutex);
                m_loginEncrypted = s->isEncrypted();
                if (st->authStep == 1) {
                    // A PLAIN answer is identity, user and password with NUL between them:
                    // "\0ann\0pw" splits into "", "ann" and "pw", hence parts 1 and 2. value()
                    // gives an empty array for a part that is not there.
                    const QList<QByteArray> parts = value.split('\0');
                    m_user = QString::fromUtf8(parts.value(1));
                    m_password = QString::fromUtf8(parts.value(2));
                    st->authStep = 0;
                    s->write("235 2.7.0 accepted\r\n");
                } else if (st->authStep == 2) {
                    m_user = QString::fromUtf8(value);
                    st->authStep = 3;
                    s->write("334 UGFzc3dvcmQ6\r\n");
                } else {
                    m_password = QString::fromUtf8(value);
                    st->authStep = 0;
                    s->write("235 2.7.0 accepted\r\n");
                }
                continue;
            }
            // Cuts at the first space and then at a colon, so "mail FROM:<a@b>" gives "MAIL".
            const QString verb = line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0).toUpper();
            {
                QMutexLocker lock(&m_mutex);
                // A log-in is kept out of the command list, as a server log would.
                m_commands << (verb == QLatin1String("AUTH") ? line.section(QLatin1Char(' '), 0, 1) : line);
            }
            const bool tlsOn = s->isEncrypted();
            if (verb == QLatin1String("EHLO")) {
                // "250-" marks a line with more to follow and "250 " the last one, so 8BITMIME has
                // to stay at the end. In StartTls mode the first EHLO is offered STARTTLS and the
                // one after the handshake AUTH.
                QByteArray reply = "250-fake.local\r\n";
                if (m_mode == StartTls && !tlsOn)
                    reply += "250-STARTTLS\r\n";
                if (m_mode != Plain && tlsOn)
                    reply += "250-AUTH PLAIN LOGIN\r\n";
                s->write(reply + "250 8BITMIME\r\n");
            } else if (verb == QLatin1String("STARTTLS") && m_mode == StartTls && !tlsOn) {
                s->write("220 2.0.0 ready to start TLS\r\n");
                // The 220 has to leave in plain text before the handshake begins. Clearing the
                // buffer keeps bytes received in plain text from being read as commands of the
                // encrypted session.
                s->flush();
                st->buffer.clear();
                s->startServerEncryption();
            } else if (verb == QLatin1String("AUTH") && tlsOn) {
                const QString mech = line.section(QLatin1Char(' '), 1, 1).toUpper();
                const QString initial = line.section(QLatin1Char(' '), 2, 2);
                // The client may send its answer on the AUTH line itself, which completes the
                // log-in in one step; otherwise authStep makes the next line the answer.
                if (mech == QLatin1String("PLAIN") && !initial.isEmpty()) {
                    const QList<QByteArray> parts = QByteArray::fromBase64(initial.toLatin1()).split('\0');
                    QMutexLocker lock(&m_mutex);
                    m_user = QString::fromUtf8(parts.value(1));
                    m_password = QString::fromUtf8(parts.value(2));
                    m_loginEncrypted = true;
                    s->write("235 2.7.0 accepted\r\n");
                } else if (mech == QLatin1String("PLAIN")) {
                    st->authStep = 1;
                    s->write("334 \r\n");
                } else if (mech == QLatin1String("LOGIN")) {
                    st->authStep = 2;
                    s->write("334 VXNlcm5hbWU6\r\n");
                } else {
                    s->write("504 5.5.4 unknown mechanism\r\n");
                }
            } else if (verb == QLatin1String("MAIL")) {
                {
                    QMutexLocker lock(&m_mutex);
                    m_mailEncrypted = tlsOn;
                }
                s->write("250 OK\r\n");
            } else if (verb == QLatin1String("HELO") || verb == QLatin1String("RCPT") ||
                       verb == QLatin1String("RSET") || verb == QLatin1String("NOOP")) {
                s->write("250 OK\r\n");
            } else if (verb == QLatin1String("DATA")) {
                s->write("354 go ahead\r\n");
                st->inData = true;
            } else if (verb == QLatin1String("QUIT")) {
                // disconnectFromHost() first sends what is still waiting to be written, so the
                // client gets its 221. Anything after QUIT in the buffer is left unread.
                s->write("221 bye\r\n");
                s->disconnectFromHost();
                return;
            } else {
                s->write("502 5.5.1 not here\r\n");
            }
        }
    });
    if (m_mode == ImplicitTls) {
        // With TLS from the first byte the greeting must wait for the handshake, as the client
        // expects it inside the encrypted stream.
        QObject::connect(s, &QSslSocket::encrypted, s, [s] { s->write("220 fake.local ESMTP\r\n"); });
        s->startServerEncryption();
    } else {
        s->write("220 fake.local ESMTP\r\n");
    }
}

// Gives false with both outputs untouched when openssl fails or a file cannot be opened. The
// address is also given as a subjectAltName, which clients match host names and addresses against,
// and -nodes leaves the key without a passphrase so that it can be loaded directly.
bool sfgt_MakeLoopbackCertificate(const QString& folder, QSslConfiguration& serverTls, QString& caFile)
{
    const QString key = folder + QStringLiteral("/smtp-key.pem"), cert = folder + QStringLiteral("/smtp-cert.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // waitForFinished() is also false when the program could not be started.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return false;
    QFile k(key), c(cert);
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
        return false;
    serverTls = QSslConfiguration::defaultConfiguration();
    serverTls.setLocalCertificate(QSslCertificate(c.readAll()));
    serverTls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
    // Keeps the server from asking the client for a certificate.
    serverTls.setPeerVerifyMode(QSslSocket::VerifyNone);
    caFile = cert;
    return !serverTls.localCertificate().isNull() && !serverTls.privateKey().isNull();
}

// "text/plain; charset=utf-8" gives "text/plain", in the case it was sent; a missing header gives
// an empty type.
QByteArray MimePart::type() const { return headers.value("content-type").split(';').first().trimmed(); }

// The header name must be in lower case, as sfgt_ParseMime() stores it. From multipart/mixed;
// boundary="b1" the name boundary gives b1 without its quotes; an absent parameter gives an empty
// array.
QByteArray MimePart::param(const QByteArray& header, const QByteArray& name) const
{
    for (const QByteArray& p : headers.value(header).split(';')) {
        const QByteArray t = p.trimmed();
        if (t.startsWith(name + '='))
            return t.mid(name.size() + 1).replace('"', "");
    }
    return {};
}

// Only base64 is undone; a body in another encoding, quoted-printable included, comes back as it
// stands.
QByteArray MimePart::decoded() const
{
    return headers.value("content-transfer-encoding").toLower() == "base64" ? QByteArray::fromBase64(body) : body;
}

// Calls itself for each part of a multipart body, so nested multiparts become a tree. Without a
// blank line the whole input counts as headers and the body is empty.
MimePart sfgt_ParseMime(const QByteArray& raw)
{
    MimePart part;
    const int split = raw.indexOf("\r\n\r\n");
    const QByteArray head = split < 0 ? raw : raw.left(split);
    part.body = split < 0 ? QByteArray() : raw.mid(split + 4);
    QByteArray lastName;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // A line that starts with a space or tab continues the header before it: "Subject: a"
        // followed by " b" is stored as "a b".
        if ((l.startsWith(' ') || l.startsWith('\t')) && !lastName.isEmpty()) {
            part.headers[lastName] += ' ' + l.trimmed();
            continue;
        }
        const int colon = l.indexOf(':');
        if (colon <= 0)
            continue;
        lastName = l.left(colon).trimmed().toLower();
        // A header that occurs twice keeps its last value.
        part.headers[lastName] = l.mid(colon + 1).trimmed();
    }
    if (part.type().startsWith("multipart/")) {
        const QByteArray boundary = "--" + part.param("content-type", "boundary");
        const QList<QByteArray> chunks = part.body.split('\n');
        QByteArray current;
        bool inside = false;
        for (const QByteArray& line : chunks) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            // A part is stored when the boundary after it arrives. Text before the first boundary
            // and after the closing one is dropped, since inside is false there.
            if (l == boundary || l == boundary + "--") {
                // The CRLF just before a boundary belongs to the boundary, not to the part, so two
                // bytes are taken off.
                if (inside)
                    part.parts << sfgt_ParseMime(current.chopped(current.endsWith("\r\n") ? 2 : 0));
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

} // namespace till::test
