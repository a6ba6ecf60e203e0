#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

namespace till {

// Why a step of the switch link failed.
enum class TVasLinkFailure {
    None,
    Settings, // nothing sent: a blank host, a port that is no port number
    Timeout, // the connect, a write or the reply did not finish within its bound
    Socket, // the system refused the connection or dropped it (errno in osErrno)
    Tls, // the handshake or the certificate check failed
    Closed, // the peer hung up (inside a line or before it)
    TooLong, // the reply line is longer than allowed
    Other,
};

// One line link to the value-added-service switch: plain TCP or TLS 1.2 or later, with the
// chain and the host name checked against the system's authorities plus an optional
// authority file. Blocking calls, each bounded, on whatever thread calls them (the clients
// run them on a worker thread while the screen waits).
class TVasSwitchLink {
public:
    TVasSwitchLink();
    ~TVasSwitchLink();
    TVasSwitchLink(const TVasSwitchLink&) = delete;
    TVasSwitchLink& operator=(const TVasSwitchLink&) = delete;

    bool open(const QString& host, quint16 port, bool tls, const QString& authorityFile, int connectMs);
    // The text and CR LF, as single-byte text.
    bool writeLine(const QByteArray& text, int writeMs);
    // One line up to LF, a CR before it dropped; longer than maxChars fails.
    bool readLine(QByteArray& line, qint64 maxChars, int readMs);
    // Drops, without waiting, whatever the peer sent that no read has taken yet (the rest of
    // a line read past, and what has arrived since). The number of bytes dropped.
    qint64 discardPending();
    void close();
    bool isOpen() const;
    bool isEncrypted() const;

    TVasLinkFailure failure = TVasLinkFailure::None;
    QString error; // why the last step failed
    int osErrno = 0; // the system's error number of a socket failure
    QString osError; // the system's text for it

private:
    struct State;
    std::unique_ptr<State> d;
    void fail(TVasLinkFailure kind, const QString& why, int err = 0);
};

} // namespace till
