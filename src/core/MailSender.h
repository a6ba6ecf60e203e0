#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

typedef void CURL;

namespace till {

struct MailSettingsT;

// An SMTP client configured from MailSettings: STARTTLS or implicit TLS (TLS 1.2 or later,
// certificate and host name checked); a log-in only ever goes over TLS.
class SmtpClient {
public:
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    const QString& url() const { return m_url; }
    bool usesTls() const { return m_tls; }
    bool logsIn() const { return m_logsIn; }

    // Sends one message; false with the reason in `error`.
    bool send(const QString& from, const QStringList& recipients, const QByteArray& message, QString& error);

private:
    friend std::unique_ptr<SmtpClient> sfg_CreateSmtpClient();
    SmtpClient() = default;
    CURL* m_curl = nullptr;
    QString m_url;
    bool m_tls = false;
    bool m_logsIn = false;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_caFile;
};

// A client configured from Glob().MailSettings, or null with LastErrorText
// "Failed to configure SMTP: " and the reason.
std::unique_ptr<SmtpClient> sfg_CreateSmtpClient();

// Sends an e-mail with the company's mail settings: a plain-text and an HTML alternative,
// and the attachment when the file exists. False with LastErrorText.
bool sfg_SendEmail(const QString& recipients, const QString& subject, const QString& htmlBody,
                   const QString& attachment, const QString& textBody);

// The addresses of a recipient list ("a@x.com, Ann <b@y.com>; c@z.com"); false when an entry
// is not a usable address.
bool sfg_ParseMailAddresses(const QString& list, QStringList& addresses);

} // namespace till
