#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace till::test {

// What the fake switch does with one request line: its steps in order. No steps: silence.
struct FakeVasAnswer {
    struct Step {
        enum class Kind { Write, Close };
        Kind kind = Kind::Write;
        QByteArray bytes;
        int pauseMs = 0; // before this step
    };
    QList<Step> steps;

    static FakeVasAnswer line(const QByteArray& text); // the text and CR LF
    static FakeVasAnswer lineAfter(int pauseMs, const QByteArray& text);
    static FakeVasAnswer silence();
    static FakeVasAnswer hangUp();
    static FakeVasAnswer halfLineThenHangUp(const QByteArray& text); // its first half, no line end
    static FakeVasAnswer raw(const QByteArray& bytes);
    // A well-formed reply line of `chars` characters (padding in a data element).
    static FakeVasAnswer longReply(const QByteArray& eventType, qint64 chars);
    // The line twice in one write: the second copy answers no request.
    static FakeVasAnswer twice(const QByteArray& text);
};

// Reply lines as the switch writes them.
struct FakeVasReply {
    // <response><SessionId/><EventType/><event><EventCode/></event><data>...</data></response>;
    // a null eventCode leaves EventCode out, a null sessionId the SessionId.
    static QByteArray make(const QByteArray& eventType, const QByteArray& eventCode, const QByteArray& sessionId,
                           const QList<QPair<QByteArray, QByteArray>>& data = {});
    static QByteArray ok(const QByteArray& eventType, const QByteArray& sessionId = "S-1001");
    static QByteArray error(const QByteArray& eventType, const QByteArray& code, const QByteArray& errorText,
                            const QByteArray& errorCode);
    // A reply line changed: another EventType; no EventCode; the text of every element
    // `name` (the first attribute `name` when `attribute`) set to `value`.
    static QByteArray retyped(const QByteArray& line, const QByteArray& eventType);
    static QByteArray withoutCode(const QByteArray& line);
    static QByteArray withValue(const QByteArray& line, const QByteArray& name, const QByteArray& value,
                                bool attribute = false);
};

// A value-added-service switch on 127.0.0.1: reads request lines on every connection and
// answers each from the script of its EventType, else from the ordered script (none left:
// silence). Plain or TLS (the test authority's certificate, or the one for another host). It
// runs on the test's thread, served while the client waits in its event loop.
class FakeVasSwitch : public QObject {
public:
    enum class Certificate { Good, WrongHost };
    FakeVasSwitch();
    ~FakeVasSwitch() override;

    bool listen(quint16 port = 0); // 0: any free port
    bool listenTls(Certificate certificate = Certificate::Good);
    // Accepts connections and hangs up on each at once: a TLS handshake that is refused.
    bool listenRefusingTls();
    // Plain and TLS on one port: a connection whose first byte opens a TLS handshake is served
    // encrypted with this certificate and EC key (PEM files), any other plainly.
    bool listenPlainOrTls(quint16 port, const QString& certFile, const QString& keyFile);
    quint16 port() const;
    QString portText() const { return QString::number(port()); }

    QList<QByteArray> requests; // every request line, as bytes, without CR LF
    QList<FakeVasAnswer> answers; // in order
    QMap<QByteArray, QList<FakeVasAnswer>> byEvent; // by EventType, first
    std::function<void(const QByteArray&)> onRequest;
    int connections = 0;
    int encryptedConnections = 0;
    int closedConnections = 0; // connections the client (or the fake) has ended
    // A request line left without its end for lineWaitMs (0: waited for ever) is dropped and
    // answered with cutShortReply and CR LF; the connection stays open.
    int lineWaitMs = 0;
    QByteArray cutShortReply;
    // A request line longer than this is answered with tooLongReply and CR LF, and the
    // connection ended: nothing a client sends holds more memory than this.
    qint64 maxLineBytes = 1024 * 1024;
    QByteArray tooLongReply =
        "<response><data><ErrorCode>1</ErrorCode><ErrorText>Request too long</ErrorText></data></response>";

    QByteArray lastRequest() const { return requests.isEmpty() ? QByteArray() : requests.last(); }
    bool received(const QByteArray& text) const;

private:
    class Server;
    bool start(quint16 port = 0);
    void serve(QTcpSocket* socket);
    void play(QTcpSocket* socket, QList<FakeVasAnswer::Step> steps);
    std::unique_ptr<Server> m_server;
    bool m_tls = false;
    bool m_refuse = false;
    bool m_sniff = false;
};

} // namespace till::test
