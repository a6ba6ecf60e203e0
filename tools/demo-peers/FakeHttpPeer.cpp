/*
 * Plays the server end of HTTP on a loopback port, plain or over TLS, and answers each POST or PUT
 * with the next entry of a scripted queue. Accepted sockets go to serve(), which gathers bytes
 * until a whole request is there; answer() then records it, takes the script entry and acts on its
 * kind, and reply() writes the bytes and closes. Input that can't be parsed is turned down in
 * serve() without using up a scripted answer. Certificates for TLS come from the openssl command,
 * run once per process. Everything is driven by Qt signals, so an event loop must be running, and
 * answers must be queued before their request is complete.
 */
#include "demo-peers/FakeHttpPeer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>

namespace till::test {

namespace {

// Blocks for up to 30 seconds. A program that can't be started also lands in the failure branch,
// since waitForFinished() then returns false. The error text carries the full argument list, so
// the failing step can be told apart.
bool runOpenssl(const QStringList& args, QString& error)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("openssl %1 failed: %2")
                    .arg(args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The order matters: the authority's certificate and key must exist before server() can sign with
// them. A failed step leaves its message in error, and an empty error is what tells callers that
// the files are usable.
TestAuthority makeAuthority()
{
    // Static because the returned paths point into this directory; a local one would delete the
    // files on return.
    static QTemporaryDir dir;
    TestAuthority a;
    const QString d = dir.path() + QLatin1Char('/');
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    a.caFile = d + QStringLiteral("ca.pem");
    if (!runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                        QStringList{QStringLiteral("-keyout"), d + QStringLiteral("ca.key"), QStringLiteral("-out"),
                                    a.caFile, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=Till Test Authority"), QStringLiteral("-addext"),
                                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                    a.error))
        return a;
    // Makes a key and a signing request, then has the authority sign it. The host names go in
    // through the extension file at the signing step, because "openssl x509 -req" doesn't take
    // them from the request by default. The && skips signing when there is no request to sign.
    auto server = [&](const QString& name, const QByteArray& altNames, QString& cert, QString& key) {
        key = d + name + QStringLiteral(".key");
        cert = d + name + QStringLiteral(".pem");
        const QString csr = d + name + QStringLiteral(".csr");
        const QString ext = d + name + QStringLiteral(".ext");
        writeFile(ext, "subjectAltName=" + altNames +
                           "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
        return runOpenssl(QStringList{QStringLiteral("req")} + ec +
                              QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), csr,
                                          QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                          a.error) &&
               runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                           QStringLiteral("-CA"), a.caFile, QStringLiteral("-CAkey"), d + QStringLiteral("ca.key"),
                           QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), cert, QStringLiteral("-days"),
                           QStringLiteral("2"), QStringLiteral("-extfile"), ext},
                          a.error);
    };
    if (!server(QStringLiteral("localhost"), "DNS:localhost,IP:127.0.0.1", a.certFile, a.keyFile))
        return a;
    // Signed by the same authority, so a client that trusts ca.pem can object to nothing but the
    // host name. The result needs no check here: a failure sets a.error, which listenHttps()
    // tests.
    server(QStringLiteral("switch.invalid"), "DNS:switch.invalid", a.wrongHostCertFile, a.wrongHostKeyFile);
    return a;
}

QByteArray statusLine(int status, const QByteArray& text)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + text + "\r\n";
}

} // namespace

const TestAuthority& TestAuthority::get()
{
    // Built on the first call, which pays for the openssl runs. A failure is kept as well, so
    // later calls return the same error without trying again.
    static const TestAuthority authority = makeAuthority();
    return authority;
}

// The first match wins, ignoring case. A missing header gives an empty array, which isEmpty()
// can't tell from a header sent without a value.
QByteArray FakeHttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

FakeHttpAnswer FakeHttpAnswer::json(const QByteArray& body, int status, const QByteArray& statusText)
{
    FakeHttpAnswer a;
    a.body = body;
    a.status = status;
    a.statusText = statusText;
    return a;
}

FakeHttpAnswer FakeHttpAnswer::silence()
{
    FakeHttpAnswer a;
    a.kind = Kind::Silence;
    return a;
}

FakeHttpAnswer FakeHttpAnswer::cut(const QByteArray& body)
{
    FakeHttpAnswer a;
    a.kind = Kind::Cut;
    a.body = body;
    return a;
}

FakeHttpAnswer FakeHttpAnswer::close()
{
    FakeHttpAnswer a;
    a.kind = Kind::Close;
    return a;
}

FakeHttpAnswer FakeHttpAnswer::held(const QByteArray& body, int status, const QByteArray& statusText)
{
    FakeHttpAnswer a = json(body, status, statusText);
    a.kind = Kind::Held;
    return a;
}

// Defaulted here, where QTcpServer is a complete type, as deleting the server held by m_server
// requires.
FakeHttpPeer::FakeHttpPeer() = default;
FakeHttpPeer::~FakeHttpPeer() = default;

// Port 0 lets the system pick a free port, which port() then reports. A second call replaces the
// earlier server.
bool FakeHttpPeer::listenHttp(quint16 port)
{
    m_tls = false;
    m_server = std::make_unique<QTcpServer>();
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Loops because more than one connection can be waiting by the time the slot runs.
        while (QTcpSocket* s = m_server->nextPendingConnection())
            serve(s);
    });
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool FakeHttpPeer::listenHttps(Certificate certificate)
{
    const TestAuthority& a = TestAuthority::get();
    if (!a.error.isEmpty())
        return false;
    const QString certPath = certificate == Certificate::Good ? a.certFile : a.wrongHostCertFile;
    const QString keyPath = certificate == Certificate::Good ? a.keyFile : a.wrongHostKeyFile;
    QFile certFile(certPath), keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // The server side asks clients for no certificate; checking the server's certificate is left
    // to the client.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(conf);
    m_tls = true;
    // Kept because the move on the next line empties server, while connect() still needs the
    // pointer.
    QSslServer* raw = server.get();
    m_server = std::move(server);
    // This signal, unlike newConnection, comes once a socket is really queued, which for TLS is
    // after the handshake.
    QObject::connect(raw, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection())
            serve(s);
    });
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeHttpPeer::port() const { return m_server ? m_server->serverPort() : 0; }

// The https form uses the name localhost, which the good certificate lists and the wrong-host one
// doesn't, so the same URL serves both cases.
QString FakeHttpPeer::baseUrl() const
{
    return m_tls ? QStringLiteral("https://localhost:%1/").arg(port())
                 : QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void FakeHttpPeer::serve(QTcpSocket* socket)
{
    ++connections;
    auto buffer = std::make_shared<QByteArray>();
    // Sockets start as children of the server; moving them here keeps them alive if m_server is
    // replaced.
    socket->setParent(this);
    auto* wait = new QTimer(socket);
    wait->setSingleShot(true);
    QObject::connect(wait, &QTimer::timeout, this, [this, socket, buffer] {
        // Must be read before the buffer is cleared, as it decides which message is sent.
        const bool headed = buffer->contains("\r\n\r\n");
        buffer->clear();
        refuse(socket,
               headed ? "the request body is shorter than its Content-Length" : "the request ends inside its headers");
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto dropped = std::make_shared<bool>(false);
    // Refused for its size: answered once, and whatever else comes is read and thrown away.
    const auto tooLarge = [this, socket, buffer, wait, dropped](int status, const QByteArray& text,
                                                                const QByteArray& why) {
        buffer->clear();
        wait->stop();
        *dropped = true;
        ++badRequests;
        const QJsonObject o{{QStringLiteral("error"), QStringLiteral("Bad request: ") + QString::fromLatin1(why)}};
        reply(socket, FakeHttpAnswer::json(QJsonDocument(o).toJson(QJsonDocument::Compact), status, text));
    };
    // Runs on each readyRead and parses the buffer from its start every time, so a request may
    // arrive in any number of pieces. Nothing is recorded until the last piece is in.
    auto read = [this, socket, buffer, wait, dropped, tooLarge] {
        if (*dropped) {
            socket->readAll();
            return;
        }
        *buffer += socket->readAll();
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0 && buffer->size() > maxHeaderBytes) {
            tooLarge(431, "Request Header Fields Too Large", "the request's headers are longer than any request needs");
            return;
        }
        if (end < 0) {
            // The timer isn't restarted when more bytes come, so bodyWaitMs limits the whole wait
            // from the first incomplete read, not the gap between pieces. Zero or less means
            // waiting without limit.
            if (bodyWaitMs > 0 && !buffer->isEmpty() && !wait->isActive())
                wait->start(bodyWaitMs);
            return;
        }
        FakeHttpRequest r;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        static const QRegularExpression method(QStringLiteral("^[A-Z]+$"));
        // Exactly three parts split at single spaces: "GET / HTTP/1.1" passes, while a doubled
        // space gives four parts and is refused.
        if (first.size() != 3 || !method.match(QString::fromLatin1(r.method)).hasMatch() || !r.path.startsWith('/') ||
            !first.at(2).startsWith("HTTP/1.")) {
            buffer->clear();
            refuse(socket, "the request line is not \"METHOD /path HTTP/1.x\"");
            return;
        }
        // Stays 0 without a Content-Length header, so such a request is complete at the blank
        // line.
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            r.headers << qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
            if (line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                length = line.mid(colon + 1).trimmed().toLongLong(&ok);
                if (!ok || length < 0) {
                    buffer->clear();
                    refuse(socket, "the Content-Length is not a number");
                    return;
                }
            }
        }
        // Judged by the announced length, so the refusal goes out without waiting for the body.
        if (length > maxBodyBytes) {
            tooLarge(413, "Payload Too Large", "the request's body is longer than any request needs");
            return;
        }
        // The 4 is the blank line's "\r\n\r\n". For "POST / HTTP/1.1", "Content-Length: 5" and a
        // body so far of "ab", end is 34 and 43 bytes are needed; 40 are there, so it waits.
        if (buffer->size() < end + 4 + length) {
            if (bodyWaitMs > 0 && !wait->isActive())
                wait->start(bodyWaitMs);
            return;
        }
        // Stopped before answering, or a silent or held answer would later be followed by a 400
        // from the timer.
        wait->stop();
        r.body = buffer->mid(end + 4, length);
        buffer->clear();
        answer(socket, r);
    };
    QObject::connect(socket, &QTcpSocket::readyRead, this, read);
    // A client that stops sending inside a request gets its answer at once.
    QObject::connect(socket, &QTcpSocket::readChannelFinished, this, [socket, buffer, wait] {
        // An active timer means the request is still incomplete. Restarting it at 0 sends the
        // refusal through the timeout handler, which picks the right message.
        if (!buffer->isEmpty() && wait->isActive())
            wait->start(0);
    });
}

// Leaves requests and answers untouched, so a malformed request shows up in badRequests alone.
// Building the body with QJsonObject escapes the quotes that some messages contain.
void FakeHttpPeer::refuse(QTcpSocket* socket, const QByteArray& why)
{
    ++badRequests;
    const QJsonObject o{{QStringLiteral("error"), QStringLiteral("Bad request: ") + QString::fromLatin1(why)}};
    reply(socket, FakeHttpAnswer::json(QJsonDocument(o).toJson(QJsonDocument::Compact), 400, "Bad Request"));
}

// Fills placeholders in a scripted reply with values from the request. A JSON field that is
// missing, or a body that isn't JSON, turns its placeholder into nothing, whereas @transactionId@
// stays as it is when the tags aren't found.
QByteArray fakeEchoReference(const FakeHttpRequest& request, const QByteArray& reply)
{
    const QJsonObject o = QJsonDocument::fromJson(request.body).object();
    QByteArray body = reply;
    body.replace("@reference@", o.value(QStringLiteral("reference")).toString().toUtf8());
    body.replace("@MerchantReference@", o.value(QStringLiteral("MerchantReference")).toString().toUtf8());
    const qsizetype from = request.body.indexOf("<transactionId>"), to = request.body.indexOf("</transactionId>");
    // 15 is the length of "<transactionId>". With "<transactionId>T42</transactionId>" at 0, to is
    // 18 and mid(15, 3) gives "T42".
    if (from >= 0 && to > from)
        body.replace("@transactionId@", request.body.mid(from + 15, to - from - 15));
    return body;
}

void FakeHttpPeer::answer(QTcpSocket* socket, const FakeHttpRequest& request)
{
    // Other methods, and GET unless scriptGets is set, get a plain OK and neither get recorded nor
    // use up a scripted answer.
    if (request.method != "POST" && request.method != "PUT" && !(scriptGets && request.method == "GET")) {
        socket->write(statusLine(200, "OK") + "Content-Length: 2\r\nConnection: close\r\n\r\nOK");
        socket->disconnectFromHost();
        return;
    }
    requests << request;
    // Called before the queue is read, so the callback can still add the answer for this very
    // request.
    if (onRequest)
        onRequest(request);
    FakeHttpAnswer a = answers.isEmpty() ? FakeHttpAnswer::json("{\"response_text\":\"no scripted answer\"}", 500,
                                                                "Internal Server Error")
                                         : answers.takeFirst();
    // Applied on arrival, so a held answer is stored with its body already rewritten.
    if (rewrite)
        a.body = rewrite(request, a.body);
    switch (a.kind) {
    case FakeHttpAnswer::Kind::Silence:
        return;
    case FakeHttpAnswer::Kind::Close:
        socket->abort();
        return;
    case FakeHttpAnswer::Kind::Cut:
        // Announces more than it sends: a 20-byte body claims 50, and an empty one claims 10. The
        // client therefore sees the connection end inside the body. The status is 200 whatever the
        // entry says.
        socket->write(statusLine(200, "OK") + "Content-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(a.body.size() * 2 + 10) + "\r\n\r\n" + a.body);
        socket->flush();
        socket->disconnectFromHost();
        return;
    case FakeHttpAnswer::Kind::Held:
        m_held.append({socket, a});
        return;
    case FakeHttpAnswer::Kind::Reply:
        reply(socket, a);
        return;
    }
}

void FakeHttpPeer::reply(QTcpSocket* socket, const FakeHttpAnswer& a)
{
    QByteArray extra;
    for (const auto& h : a.headers)
        extra += h.first + ": " + h.second + "\r\n";
    socket->write(statusLine(a.status, a.statusText) + extra + "Content-Type: " + a.contentType +
                  "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" +
                  a.body);
    // Qt closes only after the pending bytes are written, so the answer isn't lost.
    socket->disconnectFromHost();
}

// Counts clients that have since hung up too, until releaseHeld() empties the list.
int FakeHttpPeer::heldCount() const { return int(m_held.size()); }

int FakeHttpPeer::releaseHeld()
{
    int sent = 0;
    // The list is emptied before anything is sent, so each held answer is tried once. Clients no
    // longer connected are skipped and not counted: three held with one gone returns 2.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held) {
        if (!h.socket || h.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        reply(h.socket, h.answer);
        ++sent;
    }
    return sent;
}

} // namespace till::test
