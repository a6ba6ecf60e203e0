#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace till {

// One HTTP request to an outside service (card switches, wallets, value-added services),
// sent over libcurl. "https://" (any case) goes over TLS 1.2 or later with the certificate
// chain and the host name checked against the system's authorities plus the optional
// authority file; checking is never switched off. Plain "http://" is allowed to a loopback
// host only (a local agent); any other address is refused before anything is sent.
struct THttpRequest {
    QString method = QStringLiteral("POST");
    QString url;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int timeoutMs = 120000; // the whole exchange; 0 or less: no limit
    QString authorityFile; // extra trusted authorities (PEM); empty: the system's only
    qint64 maxReplyBytes = 1024 * 1024; // a longer reply is cut off and fails
    // Content codings offered and decoded ("gzip, deflate, br"); empty: none offered. The cap
    // counts the decoded bytes.
    QByteArray acceptEncoding;
    // Redirects to follow (0: none, the redirect itself is the reply). Only one to "https://"
    // on the same host is followed, so the headers (secrets among them) never go elsewhere;
    // any other comes back as the reply it is. The time-out bounds all the hops together.
    int maxRedirects = 0;
    // Who answers it, as the cashier is told while sfg_HttpSendWaiting waits ("Celbux");
    // empty: no notice.
    QString waitingFor;
};

struct THttpReply {
    enum class Failure {
        None, // a reply came: see status
        Refused, // not sent: an address that is not allowed
        Timeout, // no complete reply within the time-out
        Protocol, // the reply broke HTTP (cut short, garbled, too long)
        Socket, // the connection failed or dropped
        Tls, // the TLS handshake or certificate check failed
        Other,
    };
    Failure failure = Failure::Other;
    bool sent = false; // the request went out (the peer may have acted on it)
    int status = 0;
    QString statusText;
    QByteArray body;
    QString error; // why it failed
    int osErrno = 0; // the system's error number of a socket failure
    QString osError; // the system's message for it
};

// Whether plain traffic may go to the host: "localhost" or a literal address of 127.0.0.0/8 or
// ::1, so it never leaves this machine. A name is never resolved for it.
bool sfg_IsLoopbackHost(const QString& host);

// Whether the address may be used: "https://", or "http://" to 127.0.0.0/8, ::1 or
// localhost. False with the reason.
bool sfg_HttpAddressAllowed(const QString& url, QString& reason);

// Whether a header may be sent: no control character (CR, LF, ...) in its name or value.
// False with the reason, which names the header but never shows its value.
bool sfg_HttpHeaderAllowed(const QByteArray& name, const QByteArray& value, QString& reason);

// Sends the request and waits for the reply on the calling thread. A header whose name or
// value holds a control character (CR, LF, ...) is refused before anything is sent.
THttpReply sfg_HttpSend(const THttpRequest& request);

// Sends the request on a worker thread; the calling thread keeps its window messages going
// meanwhile (the calling screen keeps its own controls inert), with the wait notice of
// `waitingFor` and the time-out up.
THttpReply sfg_HttpSendWaiting(const THttpRequest& request);

// Runs `work` on a worker thread while the calling thread keeps processing its events, for
// at most limitMs (0 or less: no limit). False when the limit passed first; the work then
// finishes on its own and its result is dropped, so it must own what it uses.
bool sfg_RunWaiting(std::function<void()> work, int limitMs = 0);

} // namespace till
