#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QThread>

namespace till::test {

// An SMTP server on 127.0.0.1 in a thread of its own (the mail sender blocks the test's
// thread) that keeps what it was told. Plain: neither STARTTLS nor AUTH. StartTls: STARTTLS
// offered, and AUTH PLAIN / LOGIN only once the connection is encrypted. ImplicitTls: TLS
// from the first byte (SMTPS), AUTH offered.
class FakeSmtpServer : public QThread {
public:
    enum Mode { Plain, StartTls, ImplicitTls };
    // TLS modes need the server's certificate and key in `tls`.
    explicit FakeSmtpServer(Mode mode = Plain, const QSslConfiguration& tls = QSslConfiguration());
    // The server answers the message's end with this reply instead of accepting it.
    void setDataReply(const QByteArray& reply);
    ~FakeSmtpServer() override;

    quint16 port() const { return m_port; }
    int connections() const;
    QStringList commands() const; // every command line, as received
    QByteArray message() const; // the last message, as on the wire
    QList<QByteArray> messages() const; // all messages
    // The log-in the client gave (user and password), and whether it came over TLS.
    QString loginUser() const;
    QString loginPassword() const;
    bool loginWasEncrypted() const;
    // Whether every command after EHLO came over TLS.
    bool encryptedBeforeMail() const;

protected:
    void run() override;

private:
    class Server;
    void serve(class QSslSocket* s);

    Mode m_mode;
    QSslConfiguration m_tls;
    QSemaphore m_ready;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    int m_connections = 0;
    QStringList m_commands;
    QList<QByteArray> m_messages;
    QByteArray m_dataReply = "250 2.0.0 queued\r\n";
    QString m_user, m_password;
    bool m_loginEncrypted = false;
    bool m_mailEncrypted = false;
};

// A self-signed certificate for 127.0.0.1 made with openssl in `folder`: the server's
// configuration and the file a client is to trust. False when openssl is missing.
bool sfgt_MakeLoopbackCertificate(const QString& folder, QSslConfiguration& serverTls, QString& caFile);

// One MIME entity: its headers (names in lower case), its body and, when multipart, its parts.
struct MimePart {
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    QList<MimePart> parts;
    QByteArray type() const;
    QByteArray param(const QByteArray& header, const QByteArray& name) const;
    QByteArray decoded() const;
};
// A message as sent (dot-stuffing undone by the caller when it matters).
MimePart sfgt_ParseMime(const QByteArray& raw);

} // namespace till::test
