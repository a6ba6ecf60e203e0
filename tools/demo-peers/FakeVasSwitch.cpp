/*
 * Plays the server end of a line-based XML exchange over TCP, plain or TLS, from scripted answers.
 * A listen method sets the mode and starts the Server, which wraps an accepted descriptor in a
 * QSslSocket and hands it to serve(). That cuts the incoming bytes into lines, records them and
 * picks an answer, whose steps play() carries out. The queues, counters and recorded requests
 * belong to the switch, not to a connection, so clients connected at the same time draw from the
 * same scripts. It runs on signals and timers and needs a running Qt event loop.
 */
#include "demo-peers/FakeVasSwitch.h"

#include "demo-peers/FakeHttpPeer.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace till::test {

FakeVasAnswer FakeVasAnswer::line(const QByteArray& text) { return raw(text + "\r\n"); }

FakeVasAnswer FakeVasAnswer::lineAfter(int pauseMs, const QByteArray& text)
{
    FakeVasAnswer a = line(text);
    // line() builds exactly one Write step, so the pause set on the first step delays the whole
    // line.
    a.steps.first().pauseMs = pauseMs;
    return a;
}

// An answer without steps: play() returns at once and the connection stays open, unlike hangUp().
FakeVasAnswer FakeVasAnswer::silence() { return FakeVasAnswer(); }

FakeVasAnswer FakeVasAnswer::hangUp()
{
    FakeVasAnswer a;
    a.steps << Step{Step::Kind::Close, {}, 0};
    return a;
}

FakeVasAnswer FakeVasAnswer::halfLineThenHangUp(const QByteArray& text)
{
    FakeVasAnswer a = raw(text.left(text.size() / 2));
    // No line ending is sent before the close. The 20 ms pause keeps the close apart from the
    // write, giving the client time to read the fragment first.
    a.steps << Step{Step::Kind::Close, {}, 20};
    return a;
}

FakeVasAnswer FakeVasAnswer::raw(const QByteArray& bytes)
{
    FakeVasAnswer a;
    a.steps << Step{Step::Kind::Write, bytes, 0};
    return a;
}

FakeVasAnswer FakeVasAnswer::longReply(const QByteArray& eventType, qint64 chars)
{
    const QByteArray shell = FakeVasReply::make(eventType, "0", "S-LIST", {{"Text", "@"}});
    // The "@" is one byte that the filling replaces, hence the minus one. With a shell of 150
    // bytes and chars 1000, fill is 851 and the text is 149 + 851 = 1000 bytes, not counting the
    // line ending. A chars below the shell's size gives no filling.
    const qint64 fill = qMax<qint64>(0, chars - (shell.size() - 1));
    QByteArray text = shell;
    text.replace("@", QByteArray(fill, 'x'));
    return line(text);
}

// Both lines go out in a single write, so a client can find the second already waiting behind the
// first.
FakeVasAnswer FakeVasAnswer::twice(const QByteArray& text) { return raw(text + "\r\n" + text + "\r\n"); }

QByteArray FakeVasReply::retyped(const QByteArray& line, const QByteArray& eventType)
{
    return withValue(line, "EventType", eventType);
}

QByteArray FakeVasReply::withoutCode(const QByteArray& line)
{
    // Latin-1 maps bytes to characters one to one, so the rest of the line comes back unchanged.
    QString s = QString::fromLatin1(line);
    s.remove(QRegularExpression(QStringLiteral("<EventCode>[^<]*</EventCode>|<EventCode\\s*/>")));
    return s.toLatin1();
}

QByteArray FakeVasReply::withValue(const QByteArray& line, const QByteArray& name, const QByteArray& value,
                                   bool attribute)
{
    QString s = QString::fromLatin1(line);
    const QString n = QRegularExpression::escape(QString::fromLatin1(name));
    const QString v = QString::fromLatin1(value);
    if (attribute) {
        // The leading space keeps "Id" from matching inside "SessionId=", and \2 demands the same
        // quote at both ends. Only the first match is replaced, by position, and its quote style
        // is kept.
        const QRegularExpression a(QStringLiteral("(\\s%1=)([\"'])[^\"']*\\2").arg(n));
        const QRegularExpressionMatch m = a.match(s);
        if (m.hasMatch())
            s.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + m.captured(2) + v + m.captured(2));
        return s.toLatin1();
    }
    // Replaces every element of that name written without attributes; with no match the line comes
    // back as it was. The two-argument arg() fills both places in one pass, so a "%1" inside the
    // value is left alone.
    s.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(n)),
              QStringLiteral("<%1>%2</%1>").arg(QString::fromLatin1(name), v));
    return s.toLatin1();
}

QByteArray FakeVasReply::make(const QByteArray& eventType, const QByteArray& eventCode, const QByteArray& sessionId,
                              const QList<QPair<QByteArray, QByteArray>>& data)
{
    QByteArray s = "<response>";
    // Null and empty differ here: a null id leaves the element out, while an empty one writes it
    // with nothing inside. The event code below follows the same rule.
    if (!sessionId.isNull())
        s += "<SessionId>" + sessionId + "</SessionId>";
    s += "<EventType>" + eventType + "</EventType><event>";
    if (!eventCode.isNull())
        s += "<EventCode>" + eventCode + "</EventCode>";
    s += "</event><data>";
    for (const auto& d : data)
        s += '<' + d.first + '>' + d.second + "</" + d.first + '>';
    return s + "</data></response>";
}

QByteArray FakeVasReply::ok(const QByteArray& eventType, const QByteArray& sessionId)
{
    return make(eventType, "0", sessionId, {{"Reference", "SW-77"}});
}

QByteArray FakeVasReply::error(const QByteArray& eventType, const QByteArray& code, const QByteArray& errorText,
                               const QByteArray& errorCode)
{
    return make(eventType, code, QByteArray(), {{"ErrorText", errorText}, {"ErrorCode", errorCode}});
}

// Makes each accepted connection a QSslSocket, so a TLS switch starts its handshake on it.
class FakeVasSwitch::Server : public QTcpServer {
public:
    explicit Server(FakeVasSwitch& owner) : m_owner(owner) {}
    QSslConfiguration tls;

    void accept(qintptr descriptor, bool tls)
    {
        auto* s = new QSslSocket(&m_owner);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        // Counted before the refusal below, so refused connections are included.
        ++m_owner.connections;
        if (m_owner.m_refuse) {
            s->abort();
            s->deleteLater();
            return;
        }
        if (tls) {
            // The parameter hides the member of the same name, hence this->tls for the
            // configuration.
            s->setSslConfiguration(this->tls);
            QObject::connect(s, &QSslSocket::encrypted, &m_owner, [this] { ++m_owner.encryptedConnections; });
            QObject::connect(s, &QSslSocket::sslErrors, s, [s](const QList<QSslError>&) { s->abort(); });
            s->startServerEncryption();
        }
        // Called before the TLS handshake has finished; that is fine because QSslSocket emits
        // readyRead only for decrypted data.
        m_owner.serve(s);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_owner.m_sniff) {
            accept(descriptor, m_owner.m_tls);
            return;
        }
        // The client speaks first on both: its first byte, left in the socket, says which.
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, &m_owner);
        QObject::connect(notifier, &QSocketNotifier::activated, &m_owner, [this, notifier, descriptor] {
            // The peeked byte stays unread, so an enabled notifier would fire again. Deletion is
            // deferred because this runs inside the notifier's own signal.
            notifier->setEnabled(false);
            notifier->deleteLater();
            char first = 0;
            const ssize_t got = ::recv(int(descriptor), &first, 1, MSG_PEEK);
            // Zero means the client closed without sending, a negative value an error. No socket
            // object owns the descriptor yet, so it has to be closed by hand.
            if (got <= 0) {
                ::close(int(descriptor));
                return;
            }
            // A TLS client opens with a handshake record, whose first byte is 0x16; a text request
            // starts with something like '<' (0x3C) and is served plain.
            accept(descriptor, first == 0x16);
        });
    }

private:
    FakeVasSwitch& m_owner;
};

FakeVasSwitch::FakeVasSwitch() : m_server(std::make_unique<Server>(*this)) {}

// Defined here because the unique_ptr needs the complete Server class to delete it.
FakeVasSwitch::~FakeVasSwitch() = default;

bool FakeVasSwitch::listen(quint16 port)
{
    m_tls = false;
    return start(port);
}

bool FakeVasSwitch::listenTls(Certificate certificate)
{
    const TestAuthority& a = TestAuthority::get();
    if (!a.error.isEmpty())
        return false;
    QFile certFile(certificate == Certificate::Good ? a.certFile : a.wrongHostCertFile);
    QFile keyFile(certificate == Certificate::Good ? a.keyFile : a.wrongHostKeyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // The client is not asked for a certificate of its own.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->tls = conf;
    m_tls = true;
    return start();
}

bool FakeVasSwitch::listenRefusingTls()
{
    // The port still listens and the TCP connect succeeds; accept() then aborts the socket before
    // any handshake.
    m_refuse = true;
    return start();
}

bool FakeVasSwitch::listenPlainOrTls(quint16 port, const QString& certFile, const QString& keyFile)
{
    QFile cert(certFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
    conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Text that is not PEM, or a key that is not EC, gives a null object instead of an error, so
    // it is caught here before listening starts.
    if (conf.localCertificate().isNull() || conf.privateKey().isNull())
        return false;
    m_server->tls = conf;
    m_tls = false;
    // Takes precedence over m_tls, which incomingConnection() reads only when sniffing is off.
    m_sniff = true;
    return start(port);
}

// Binds to loopback only. With port 0 the system picks a free port, which port() then reports.
bool FakeVasSwitch::start(quint16 port) { return m_server->listen(QHostAddress(QHostAddress::LocalHost), port); }

quint16 FakeVasSwitch::port() const { return m_server->serverPort(); }

bool FakeVasSwitch::received(const QByteArray& text) const
{
    for (const QByteArray& r : requests)
        if (r.contains(text))
            return true;
    return false;
}

void FakeVasSwitch::serve(QTcpSocket* socket)
{
    // One buffer per connection, shared by the timer and the read handler and freed with the last
    // of them.
    auto buffer = std::make_shared<QByteArray>();
    auto* wait = new QTimer(socket);
    wait->setSingleShot(true);
    QObject::connect(wait, &QTimer::timeout, this, [socket, buffer, this] {
        // The unfinished line is discarded and answered, but the connection stays open for a new
        // one.
        buffer->clear();
        socket->write(cutShortReply + "\r\n");
    });
    auto dropped = std::make_shared<bool>(false);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, wait, dropped] {
        if (*dropped) {
            // Bytes can still arrive while the closing reply is being sent; they are read and
            // thrown away.
            socket->readAll();
            return;
        }
        *buffer += socket->readAll();
        for (;;) {
            const qsizetype lf = buffer->indexOf('\n');
            // Checks a finished line and an unfinished one alike, so a client that never sends a
            // line feed cannot grow the buffer without end. With a limit of 1000, a line feed at
            // index 1000 passes, and 1001 bytes without one are refused. A '\r' counts towards the
            // length.
            if ((lf < 0 ? buffer->size() : lf) > maxLineBytes) {
                buffer->clear();
                wait->stop();
                *dropped = true;
                socket->write(tooLongReply + "\r\n");
                socket->disconnectFromHost();
                return;
            }
            if (lf < 0) {
                // A running timer is not restarted, so the wait counts from the first piece of a
                // line: with 500 ms, pieces at 0 and 400 ms still time out at 500. Zero or less
                // turns the limit off.
                if (buffer->isEmpty() || lineWaitMs <= 0)
                    wait->stop();
                else if (!wait->isActive())
                    wait->start(lineWaitMs);
                return;
            }
            wait->stop();
            QByteArray line = buffer->left(lf);
            buffer->remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Recorded before the hook runs, and the answer is picked after it, so the hook can
            // find the line in `requests` and script the reply to it.
            requests << line;
            if (onRequest)
                onRequest(line);
            static const QRegularExpression eventType(QStringLiteral("<EventType>([^<]*)</EventType>"));
            const QByteArray type = eventType.match(QString::fromLatin1(line)).captured(1).toLatin1();
            FakeVasAnswer a;
            // A queue for the event type goes before the general one. If both are empty, the
            // answer keeps no steps and the client hears nothing.
            if (!byEvent.value(type).isEmpty())
                a = byEvent[type].takeFirst();
            else if (!answers.isEmpty())
                a = answers.takeFirst();
            // Returns at once when the first step has a pause, so the reply to a later line in the
            // buffer can be written before this one.
            play(socket, a.steps);
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        ++closedConnections;
        socket->deleteLater();
    });
}

void FakeVasSwitch::play(QTcpSocket* socket, QList<FakeVasAnswer::Step> steps)
{
    if (steps.isEmpty())
        return;
    const FakeVasAnswer::Step step = steps.takeFirst();
    // The socket may be deleted during a pause; the guarded pointer then turns null and the
    // remaining steps are dropped.
    QPointer<QTcpSocket> s(socket);
    auto run = [this, s, step, steps]() {
        if (!s)
            return;
        if (step.kind == FakeVasAnswer::Step::Kind::Close) {
            // Sends what is still queued before closing; steps after a Close are not played.
            s->disconnectFromHost();
            return;
        }
        s->write(step.bytes);
        s->flush();
        play(s, steps);
    };
    // With the switch as context object, a pending step is cancelled when the switch is destroyed.
    if (step.pauseMs > 0)
        QTimer::singleShot(step.pauseMs, this, run);
    else
        run();
}

} // namespace till::test
