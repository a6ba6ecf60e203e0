/*
 * Composes a MIME e-mail from a plain-text body, an HTML body and an optional file, and delivers
 * it over SMTP with libcurl. sfg_SendEmail drives the work: sfg_CreateSmtpClient turns the shared
 * mail settings into a client, the addresses are checked, the headers and parts are put together,
 * and SmtpClient::send transfers the result. Nothing goes on the wire until the whole message
 * exists in memory. A failure returns false or null, and its reason ends up in LastErrorText of
 * the shared globals.
 */
#include "core/MailSender.h"

#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <curl/curl.h>

#include <mutex>

namespace till {

namespace {
const QString kHostMissing = QStringLiteral("SMTP Host is not configured.");
const QString kConfigureFailed = QStringLiteral("Failed to configure SMTP: ");
const QString kSendFailed = QStringLiteral("Indy SMTP Error: ");
constexpr long kConnectTimeoutSecs = 20;
constexpr long kSendTimeoutSecs = 120;

// Global initialisation has to finish before the first handle is made. call_once keeps it to one
// run even when two threads create their first clients together.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value on one line: a CR or LF would start a header (or a command) of its own.
QString oneLine(QString text)
{
    // CR and LF are replaced one by one, so a CRLF inside the text leaves two spaces; those at
    // either end are trimmed off.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

// Accepts printable characters only, 32 to 126. A tab or DEL therefore counts as not plain and
// sends the text down the encoded path; an empty text passes.
bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32)
            return false;
    return true;
}

// RFC 2047 encoded word for header texts that are not plain ASCII.
QByteArray headerText(const QString& text)
{
    // Breaks are removed before the test, so a two-line plain subject stays readable instead of
    // being encoded. Example: "é" is C3 A9 in UTF-8 and becomes "=?UTF-8?B?w6k=?=".
    const QString line = oneLine(text);
    if (isAscii(line))
        return line.toUtf8();
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

QByteArray quotedParam(const QString& text)
{
    const QString line = oneLine(text);
    // The encoded word holds no quote or backslash, so it needs no escaping inside the quotes.
    if (!isAscii(line))
        return '"' + headerText(line) + '"';
    QByteArray out = line.toUtf8();
    // Backslashes are doubled first. In the other order the backslash put before each quote would
    // be doubled as well and the quote would end the string early.
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Lines of 76 characters stay within MIME's limit and hold whole groups of four. Example: 100
    // bytes give 136 characters, so one line of 76 and one of 60. Empty data gives no line at all.
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray textPart(const char* type, const QString& body)
{
    // Base64 keeps 8-bit text and long lines out of the SMTP dialogue. The empty line after the
    // headers starts the content, and the CRLF that base64Lines puts last lets the next boundary
    // begin on its own line.
    return QByteArray("Content-Type: ") + type +
           "; charset=\"UTF-8\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines(body.toUtf8());
}

QByteArray rfc2822Date(const QDateTime& at)
{
    // The offset is in minutes, and the sign is written apart from the digits so that both
    // divisions work on a positive number. Example: -12600 seconds is -210 minutes, which gives
    // "-0330".
    const int offset = at.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    // Format strings use English names whatever the machine's language.
    return (at.toString(QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

// The read position of one transfer. The bytes are only referenced, so the message must outlive
// the transfer.
struct Upload {
    const QByteArray& data;
    qsizetype offset = 0;
};

// libcurl's read callback: hands over the next piece, at most size * count bytes, and moves the
// offset on. Once nothing is left it returns 0, which tells libcurl that the message is complete.
size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    const qsizetype left = up->data.size() - up->offset;
    const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
    memcpy(buffer, up->data.constData() + up->offset, size_t(n));
    up->offset += n;
    return size_t(n);
}

// The host is pasted into a URL, so characters such as "/" or "@" that would change the URL's
// structure must not get through. The second pattern admits IPv6 literals such as "fe80::1", and
// only when a colon is present. An empty host matches neither.
bool validHost(const QString& host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return name.match(host).hasMatch() || (host.contains(QLatin1Char(':')) && ipv6.match(host).hasMatch());
}
} // namespace

// On false the list may already hold the entries accepted before the bad one, so look at the
// result first. A list of nothing but separators and blanks returns true with no addresses; the
// caller has to test for that.
bool sfg_ParseMailAddresses(const QString& list, QStringList& addresses)
{
    static const QRegularExpression address(QStringLiteral("^[^\\s<>()\\[\\],;:\"@]+@[^\\s<>()\\[\\],;:\"@]+$"));
    addresses.clear();
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (QString entry : list.split(separators, Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        // A line break in an address would become a command of its own on the wire.
        for (QChar c : entry)
            if (c.unicode() < 32 || c.unicode() == 127)
                return false;
        // A display name is dropped and only the part in angle brackets is kept. Example: in "Ann
        // <b@y>" the brackets are at 4 and 8, so mid(5, 3) yields "b@y".
        const int open = entry.lastIndexOf(QLatin1Char('<'));
        if (open >= 0) {
            const int close = entry.indexOf(QLatin1Char('>'), open);
            if (close < 0)
                return false;
            entry = entry.mid(open + 1, close - open - 1).trimmed();
        }
        if (!address.match(entry).hasMatch())
            return false;
        addresses << entry;
    }
    return true;
}

// The client is the sole owner of the handle, as copying is deleted. The handle is null when
// curl_easy_init failed.
SmtpClient::~SmtpClient()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

std::unique_ptr<SmtpClient> sfg_CreateSmtpClient()
{
    SysGlobals& g = Glob();
    const MailSettingsT& m = g.MailSettings;
    // Each refusal goes through here, so the text always carries the same prefix and the caller
    // gets null. A client that is already half built is freed by its unique_ptr.
    auto failed = [&](const QString& reason) {
        g.LastErrorText = kConfigureFailed + reason;
        return std::unique_ptr<SmtpClient>();
    };
    const QString host = m.Host.trimmed();
    if (!validHost(host))
        return failed(QStringLiteral("\"%1\" is not a host name.").arg(host));
    if (m.Port <= 0 || m.Port > 65535)
        return failed(QStringLiteral("%1 is not a port.").arg(m.Port));

    initCurl();
    // The constructor is private and open to this friend function only, which is why make_unique
    // cannot be used.
    std::unique_ptr<SmtpClient> client(new SmtpClient);
    client->m_curl = curl_easy_init();
    if (!client->m_curl)
        return failed(QStringLiteral("the mail library would not start."));

    client->m_tls = m.ImplicitTLS || m.ExplicitTLS;
    client->m_caFile = QFile::encodeName(m.CAFile.trimmed());
    // An IPv6 literal needs brackets, or its colons would run into the port: "fe80::1" with port
    // 25 becomes "[fe80::1]:25".
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // Implicit TLS wins when both kinds are set. Explicit TLS keeps the plain scheme, and send()
    // then demands the upgrade through CURLOPT_USE_SSL.
    client->m_url = (m.ImplicitTLS ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) + hostPart +
                    QLatin1Char(':') + QString::number(m.Port);

    // Without the kind "Login" or without a user name the mail goes out with no log-in, which is
    // not an error.
    const bool login = m.AuthKind.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0 && !m.User.isEmpty();
    if (login && !client->m_tls)
        return failed(
            QStringLiteral("a log-in needs TLS (implicit or STARTTLS); it is never sent over a plain connection."));
    client->m_logsIn = login;
    if (login) {
        client->m_user = m.User.toUtf8();
        client->m_password = m.Password.toUtf8();
    }
    return client;
}

// Blocks until the transfer ends or a timeout strikes, 120 seconds at most for the whole of it.
// The handle is reset first, so the client can send again without options left from the previous
// message.
bool SmtpClient::send(const QString& from, const QStringList& recipients, const QByteArray& message, QString& error)
{
    CURL* c = m_curl;
    curl_easy_reset(c);
    // Zeroed so that an empty first character later shows that libcurl wrote no detail of its own.
    char errors[CURL_ERROR_SIZE] = {};
    const QByteArray url = m_url.toUtf8();
    // An empty sender gives "<>", SMTP's null return path.
    const QByteArray mailFrom = '<' + from.toUtf8() + '>';
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients)
        rcpt = curl_slist_append(rcpt, ('<' + r.toUtf8() + '>').constData());
    Upload upload{message};

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSecs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kSendTimeoutSecs);
    if (m_tls) {
        // STARTTLS is required, not attempted: a server that does not offer it gets nothing.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate names the host being connected to.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, m_caFile.constData());
    }
    if (m_logsIn) {
        curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    // libcurl does not copy this list, so it may be freed only after curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(rcpt);
    // The handle still points at errors and upload, which end with this function; the reset drops
    // those pointers.
    curl_easy_reset(c);
    if (rc == CURLE_OK)
        return true;
    error = QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(rc));
    return false;
}

bool sfg_SendEmail(const QString& recipients, const QString& subject, const QString& htmlBody,
                   const QString& attachment, const QString& textBody)
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    const MailSettingsT& m = g.MailSettings;
    // Tested ahead of the client so that a missing host gets its own message instead of the one
    // about an invalid host name.
    if (m.Host.trimmed().isEmpty()) {
        g.LastErrorText = kHostMissing;
        return false;
    }
    std::unique_ptr<SmtpClient> client = sfg_CreateSmtpClient();
    if (!client)
        return false;

    QStringList to;
    if (!sfg_ParseMailAddresses(recipients, to) || to.isEmpty()) {
        g.LastErrorText = kSendFailed + QStringLiteral("No valid recipient in \"%1\".").arg(oneLine(recipients));
        return false;
    }
    const QString sender = oneLine(m.SenderAddress);
    QStringList senderCheck;
    if (!sender.isEmpty() && (!sfg_ParseMailAddresses(sender, senderCheck) || senderCheck.size() != 1)) {
        g.LastErrorText = kSendFailed + QStringLiteral("The sender address \"%1\" is not valid.").arg(sender);
        return false;
    }

    const QDateTime now = Clock::now();
    const QByteArray stamp = sfg_TimeStamp17().toLatin1();
    QByteArray head;
    head += "From: " + (m.SenderName.trimmed().isEmpty() ? QByteArray() : quotedParam(m.SenderName) + ' ') + '<' +
            sender.toUtf8() + ">\r\n";
    head += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    head += "Subject: " + headerText(subject) + "\r\n";
    head += "Date: " + rfc2822Date(now) + "\r\n";
    head += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
            QSysInfo::machineHostName().toLatin1() + ">\r\n";
    head += "MIME-Version: 1.0\r\n";

    // The parts are base64, whose alphabet has no "-", so a boundary line cannot turn up inside
    // their content.
    const QByteArray alternative = "----=_Alternative_" + stamp;
    QByteArray body;
    // A path that names no file is not an error: the mail goes out without it. A file that exists
    // but cannot be opened stops the mail.
    if (!attachment.trimmed().isEmpty() && QFileInfo(attachment).isFile()) {
        QFile file(attachment);
        if (!file.open(QIODevice::ReadOnly)) {
            g.LastErrorText =
                kSendFailed + QStringLiteral("Cannot read the attachment %1: %2").arg(attachment, file.errorString());
            return false;
        }
        const QByteArray mixed = "----=_Mixed_" + stamp;
        const QString name = QFileInfo(attachment).fileName();
        const QByteArray type = QMimeDatabase().mimeTypeForFile(attachment).name().toLatin1();
        head += "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n";
        body += "--" + mixed + "\r\n";
        body += "Content-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n\r\n";
        // Plain text goes before HTML because mail programs show the last alternative they can
        // display. The inner container is closed before the file part, which belongs to the outer
        // one.
        body += "--" + alternative + "\r\n" + textPart("text/plain", textBody);
        body += "--" + alternative + "\r\n" + textPart("text/html", htmlBody);
        body += "--" + alternative + "--\r\n\r\n";
        body += "--" + mixed + "\r\n";
        body += "Content-Type: " + type + "; name=" + quotedParam(name) + "\r\n";
        body += "Content-Transfer-Encoding: base64\r\n";
        body += "Content-Disposition: attachment; filename=" + quotedParam(name) + "\r\n\r\n";
        body += base64Lines(file.readAll());
        body += "--" + mixed + "--\r\n";
    } else {
        head += "Content-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n";
        // Blank bodies are left out here, whereas the branch with a file writes both parts in any
        // case.
        if (!textBody.trimmed().isEmpty())
            body += "--" + alternative + "\r\n" + textPart("text/plain", textBody);
        if (!htmlBody.trimmed().isEmpty())
            body += "--" + alternative + "\r\n" + textPart("text/html", htmlBody);
        body += "--" + alternative + "--\r\n";
    }
    // The last header already ends in CRLF, so this one forms the empty line that separates
    // headers from body.
    const QByteArray message = head + "\r\n" + body;

    QString error;
    if (!client->send(sender, to, message, error)) {
        g.LastErrorText = kSendFailed + error;
        return false;
    }
    return true;
}

} // namespace till
