/*
 * Listens on a loopback port, cuts the incoming bytes into length-prefixed messages and plays a
 * scripted answer to each. An answer is a list of steps, writes or a close, each with an optional
 * pause before it. serve() records a complete message, takes the next answer off the queue and
 * gives its steps to play(). The queue is shared by all connections and used in the order messages
 * are completed, so an answer must be queued by the time its message is handled.
 */
#include "support/FakeESocketPeer.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace till::test {

QByteArray FakeESocketAnswer::frame(const QByteArray& xml)
{
    // A two-byte length of 0xFFFF marks the long form, so 65534 bytes is the most the short one
    // can carry. The length goes high byte first: 300 bytes give 01 2C.
    if (xml.size() >= 65535)
        return frame4(xml);
    QByteArray out;
    out += char((xml.size() >> 8) & 0xFF);
    out += char(xml.size() & 0xFF);
    return out + xml;
}

QByteArray FakeESocketAnswer::frame4(const QByteArray& xml)
{
    // The marker, then the length in four bytes, high byte first: 70000 bytes give FF FF 00 01 11
    // 70. Called directly, it uses the long form for short messages too.
    QByteArray out("\xFF\xFF", 2);
    const quint32 n = quint32(xml.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((n >> shift) & 0xFF);
    return out + xml;
}

FakeESocketAnswer FakeESocketAnswer::reply(const QByteArray& xml) { return raw(frame(xml)); }

FakeESocketAnswer FakeESocketAnswer::raw(const QByteArray& bytes)
{
    FakeESocketAnswer a;
    a.steps << FakeESocketStep{FakeESocketStep::Kind::Write, bytes, 0};
    return a;
}

FakeESocketAnswer FakeESocketAnswer::after(const QList<QByteArray>& first, const QByteArray& xml)
{
    FakeESocketAnswer a;
    for (const QByteArray& f : first)
        a.steps << FakeESocketStep{FakeESocketStep::Kind::Write, frame(f), 20};
    a.steps << FakeESocketStep{FakeESocketStep::Kind::Write, frame(xml), 20};
    return a;
}

FakeESocketAnswer FakeESocketAnswer::split(const QByteArray& xml, int pieces, int pauseMs)
{
    const QByteArray all = frame(xml);
    FakeESocketAnswer a;
    // Rounded up so that no more than `pieces` parts result: 10 bytes in 3 pieces go out as 4, 4
    // and 2. `pieces` must be at least 1.
    const int size = (int(all.size()) + pieces - 1) / pieces;
    for (int at = 0; at < all.size(); at += size)
        a.steps << FakeESocketStep{FakeESocketStep::Kind::Write, all.mid(at, size), at == 0 ? 0 : pauseMs};
    return a;
}

// Without steps nothing is written and the connection stays open, so the other side waits until
// its own time limit.
FakeESocketAnswer FakeESocketAnswer::silence() { return FakeESocketAnswer(); }

FakeESocketAnswer FakeESocketAnswer::close()
{
    FakeESocketAnswer a;
    a.steps << FakeESocketStep{FakeESocketStep::Kind::Close, {}, 0};
    return a;
}

FakeESocketAnswer& FakeESocketAnswer::then(const FakeESocketStep& step)
{
    steps << step;
    return *this;
}

// Makes each accepted connection a QSslSocket, so a TLS peer starts its handshake on it.
class FakeESocketPeer::Server : public QTcpServer {
public:
    explicit Server(FakeESocketPeer& owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* s = new QSslSocket(&m_owner);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        // Counted once the TCP connection is taken over; encryptedConnections follows only when
        // the handshake completes, so a failed handshake shows as a difference between the two.
        ++m_owner.connections;
        if (m_owner.m_tls) {
            s->setSslConfiguration(*m_owner.m_tls);
            QObject::connect(s, &QSslSocket::encrypted, &m_owner, [this] { ++m_owner.encryptedConnections; });
            s->startServerEncryption();
        }
        m_owner.serve(s);
    }

private:
    FakeESocketPeer& m_owner;
};

FakeESocketPeer::FakeESocketPeer() : m_server(std::make_unique<Server>(*this)) {}

FakeESocketPeer::~FakeESocketPeer() = default;

bool FakeESocketPeer::listen() { return start(); }

bool FakeESocketPeer::listenTls(const QSslConfiguration& tls)
{
    // Set before listening, so that the first connection already finds it.
    m_tls = tls;
    return start();
}

bool FakeESocketPeer::start() { return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0); }

quint16 FakeESocketPeer::port() const { return m_server->serverPort(); }

// Ends listening only; accepted sockets belong to the peer and stay open.
void FakeESocketPeer::stop() { m_server->close(); }

int FakeESocketPeer::count(const QByteArray& text) const
{
    int n = 0;
    // Adds 1 for a message that contains the text, however often it occurs there.
    for (const QByteArray& m : messages)
        n += m.contains(text);
    return n;
}

void FakeESocketPeer::serve(QTcpSocket* socket)
{
    // One buffer for each connection, kept alive by the lambda that captures it.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // One read may bring several messages or part of one. Complete ones are handled in turn,
        // and a remainder waits in the buffer for the next readyRead.
        for (;;) {
            if (buffer->size() < 2)
                return;
            qint64 header = 2;
            qint64 n = (quint8((*buffer)[0]) << 8) | quint8((*buffer)[1]);
            if (n == 0xFFFF) {
                if (buffer->size() < 6)
                    return;
                header = 6;
                n = (qint64(quint8((*buffer)[2])) << 24) | (quint8((*buffer)[3]) << 16) | (quint8((*buffer)[4]) << 8) |
                    quint8((*buffer)[5]);
            }
            if (buffer->size() < header + n)
                return;
            const QByteArray message = buffer->mid(header, n);
            buffer->remove(0, header + n);
            messages << message;
            // Runs before the answer is taken, so the callback can still queue the answer to this
            // very message.
            if (onMessage)
                onMessage(message);
            // With nothing queued the peer hangs up, unlike silence(), which keeps the link open.
            const FakeESocketAnswer a = answers.isEmpty() ? FakeESocketAnswer::close() : answers.takeFirst();
            play(socket, a.steps);
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void FakeESocketPeer::play(QTcpSocket* socket, QList<FakeESocketStep> steps)
{
    if (steps.isEmpty())
        return;
    const FakeESocketStep step = steps.takeFirst();
    // The socket may be deleted during a pause; the QPointer is then null and the remaining steps
    // are dropped.
    QPointer<QTcpSocket> s(socket);
    auto run = [this, s, step, steps]() {
        if (!s)
            return;
        // Steps after a close are not played.
        if (step.kind == FakeESocketStep::Kind::Close) {
            s->disconnectFromHost();
            return;
        }
        s->write(step.bytes);
        s->flush();
        play(s, steps);
    };
    // Steps without a pause run at once, one inside the other, before play() returns; a pause
    // leaves the rest to the event loop, which must therefore be running.
    if (step.pauseMs > 0)
        QTimer::singleShot(step.pauseMs, this, run);
    else
        run();
}

} // namespace till::test
