#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace till::test {

// A throwaway certificate authority made once per test process with the openssl tool: a
// server certificate for localhost and 127.0.0.1, and one for another host name.
struct TestAuthority {
    QString caFile; // the authority's certificate (PEM)
    QString certFile, keyFile; // localhost, 127.0.0.1
    QString wrongHostCertFile, wrongHostKeyFile; // "switch.invalid" only
    QString error; // why it could not be made ("" when made)
    static const TestAuthority& get();
};

struct FakeHttpRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
};

// What the peer does with one POST or PUT.
struct FakeHttpAnswer {
    enum class Kind { Reply, Silence, Cut, Close, Held };
    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray statusText = "OK";
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // further headers of a reply ("Content-Encoding")

    static FakeHttpAnswer json(const QByteArray& body, int status = 200, const QByteArray& statusText = "OK");
    static FakeHttpAnswer silence(); // reads the request and never answers
    static FakeHttpAnswer cut(const QByteArray& body); // promises more than it sends, then hangs up
    static FakeHttpAnswer close(); // hangs up without a word
    // Holds the request open until the test calls releaseHeld(), which sends this reply.
    static FakeHttpAnswer held(const QByteArray& body, int status = 200, const QByteArray& statusText = "OK");
};

// A `rewrite` for the switches: "@reference@", "@MerchantReference@" and "@transactionId@" in
// a reply become what the request carried under those names.
QByteArray fakeEchoReference(const FakeHttpRequest& request, const QByteArray& reply);

// An HTTP or HTTPS server on 127.0.0.1 answering POSTs and PUTs from a script, in order; a GET (the
// reachability check) gets 200 without using the script unless scriptGets is set. It runs on
// the test's thread, served while the client waits in its event loop.
class FakeHttpPeer : public QObject {
public:
    FakeHttpPeer();
    ~FakeHttpPeer() override;

    enum class Certificate { Good, WrongHost };
    // Listens on a free loopback port; false when it could not (or the authority is missing).
    // Port 0: any free one.
    bool listenHttp(quint16 port = 0);
    bool listenHttps(Certificate certificate = Certificate::Good);

    // "http://127.0.0.1:port/" or "https://localhost:port/".
    QString baseUrl() const;
    quint16 port() const;

    QList<FakeHttpRequest> requests; // every POST and PUT received (and GET, with scriptGets)
    bool scriptGets = false; // GETs too are kept and answered from the script
    QList<FakeHttpAnswer> answers; // next answers; none left: 500
    std::function<void(const FakeHttpRequest&)> onRequest; // runs before the answer goes
    // Rewrites each answer's body for its request (a reply echoing what the request asked).
    std::function<QByteArray(const FakeHttpRequest&, const QByteArray&)> rewrite;
    int connections = 0;
    // How long a request whose body is shorter than its Content-Length is waited for before
    // it gets a 400; a broken request line gets one at once. Either way the peer keeps serving.
    int bodyWaitMs = 2000;
    int badRequests = 0;
    // A request's headers, and its body, past these are refused unread (431, 413) and the rest
    // of the connection dropped: nothing a client sends holds more memory than this.
    qint64 maxHeaderBytes = 64 * 1024;
    qint64 maxBodyBytes = 4 * 1024 * 1024;

    // Requests held open now, and sending their replies (the oldest first); a held request
    // whose client went away is dropped. The number of replies sent.
    int heldCount() const;
    int releaseHeld();

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeHttpAnswer answer;
    };
    void reply(QTcpSocket* socket, const FakeHttpAnswer& answer);
    QList<Held> m_held;
    void serve(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, const QByteArray& why);
    void answer(QTcpSocket* socket, const FakeHttpRequest& request);
    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
};

} // namespace till::test
