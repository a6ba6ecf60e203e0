#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace till::test {

// One thing the peer does in answer to a message: write bytes (a frame or anything else),
// then wait before the next step; or hang up.
struct FakeESocketStep {
    enum class Kind { Write, Close };
    Kind kind = Kind::Write;
    QByteArray bytes;
    int pauseMs = 0; // before this step
};

// What the peer does with one message it received: its steps in order. No steps: silence.
struct FakeESocketAnswer {
    QList<FakeESocketStep> steps;

    static QByteArray frame(const QByteArray& xml); // 2-byte length, or FF FF + 4 bytes from 65535
    static QByteArray frame4(const QByteArray& xml); // always FF FF + 4 bytes
    static FakeESocketAnswer reply(const QByteArray& xml);
    static FakeESocketAnswer raw(const QByteArray& bytes);
    // Events (or callbacks) first, each its own frame, then the reply.
    static FakeESocketAnswer after(const QList<QByteArray>& first, const QByteArray& xml);
    // The framed reply written in `pieces` parts, `pauseMs` apart.
    static FakeESocketAnswer split(const QByteArray& xml, int pieces, int pauseMs = 30);
    static FakeESocketAnswer silence();
    static FakeESocketAnswer close();
    FakeESocketAnswer& then(const FakeESocketStep& step);
};

// An eSocket.POS service on 127.0.0.1: reads length-framed messages on every connection and
// answers each from the script, in order (none left: it hangs up). It runs on the test's
// thread, served while the client waits in its event loop.
class FakeESocketPeer : public QObject {
public:
    FakeESocketPeer();
    ~FakeESocketPeer() override;

    bool listen();
    // Listens for TLS connections: each is encrypted with `tls` (the server's certificate and
    // key) before any message is read.
    bool listenTls(const QSslConfiguration& tls);
    quint16 port() const;
    // Stops listening: later connections are refused.
    void stop();

    QList<QByteArray> messages; // every message received, without its frame
    QList<FakeESocketAnswer> answers; // next answers
    std::function<void(const QByteArray&)> onMessage; // runs before the answer goes
    int connections = 0;
    int encryptedConnections = 0; // TLS connections whose handshake completed

    // Messages holding this text.
    int count(const QByteArray& text) const;

private:
    class Server;
    bool start();
    void serve(QTcpSocket* socket);
    void play(QTcpSocket* socket, QList<FakeESocketStep> steps);
    std::unique_ptr<Server> m_server;
    std::optional<QSslConfiguration> m_tls;
};

} // namespace till::test
