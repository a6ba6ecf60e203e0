/*
 * Carries one request at a time to the switch and decides whether what came back may be taken as
 * its answer. LoadSettings fills the address and credentials, OpenLink checks the address and
 * opens the link held in m_link, and Exchange needs that open link for its path of record hook,
 * dropping stale bytes, write, read, parse and svas_JudgeReply. Socket work runs through
 * svas_RunWaiting on local copies of the settings, because the caller's events go on meanwhile.
 * Log puts its text through MaskSecrets, which also hides the sessions that Exchange gathers in
 * m_seenSessions.
 */
#include "vas/prepaid/switch/VasSwitchClient.h"

#include "core/AmountRange.h"
#include "core/Clock.h"
#include "core/HttpTransport.h"
#include "core/IniFile.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/WaitNotice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace till {

namespace {

const QString kBlankHost = QStringLiteral("No switch host is set (BRANCH parameter 102 is blank).");
const QString kBadPort = QStringLiteral("The switch port \"%1\" (BRANCH parameter 103) is not a port number.");
const QString kNotRecorded = QStringLiteral("The request could not be recorded before sending: %1");
const QString kNotConnected = QStringLiteral("Not Connected.");
const QString kMask = QStringLiteral("****");

// Blank, non-numeric, overflowing, zero and negative texts give the fallback: with a fallback of
// 30, "45" gives 45, while "0" and "abc" give 30.
int positiveOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

QString timeMark()
{
    // The last five characters of the till's date (yyyy/MM/dd), a dash and the time.
    const QDateTime now = Clock::now();
    // Both halves come from one clock reading, so a mark made around midnight cannot pair one
    // day's date with the next day's time.
    return now.toString(QStringLiteral("MM/dd")) + QLatin1Char('-') + now.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

void svas_RunWaiting(const std::function<void()>& work)
{
    // The link bounds every step itself, so the wait needs no limit of its own.
    sfg_RunWaiting(work);
}

TVasLinkSettings TVasLinkSettings::fromConfig()
{
    TVasLinkSettings s;
    // Set before the early return below, so the authority file counts even when TillConfig.ini
    // cannot be loaded; the bounds then keep their member defaults.
    s.authorityFile = Glob().CardAuthorityFile;
    IniFile ini;
    if (!ini.load(Glob().AppPath + QStringLiteral("TillConfig.ini")))
        return s;
    const QString section = QStringLiteral("Vas");
    // The file holds seconds and the settings milliseconds: "45" becomes 45000, and a blank value
    // falls back to 30, giving 30000.
    s.connectMs = positiveOr(ini.value(section, QStringLiteral("ConnectTimeoutSeconds")), 30) * 1000;
    s.readMs = positiveOr(ini.value(section, QStringLiteral("ReadTimeoutSeconds")), 60) * 1000;
    bool ok = false;
    const qint64 cap = ini.value(section, QStringLiteral("ListReplyMaxBytes")).trimmed().toLongLong(&ok);
    s.listMaxBytes = ok && cap > 0 ? cap : s.listMaxBytes;
    return s;
}

QString svas_MaskSecrets(const QString& text, const QStringList& values)
{
    // Group 1 is the opening tag with its attributes, group 4 the content and group 5 the closing
    // tag, whose name must repeat group 2. A UserPin element holding 1234 therefore keeps both
    // tags and holds **** instead.
    static const QRegularExpression element(
        QStringLiteral("(<(UserPin|SessionId|PIN|Pin|VoucherPin)(\\s[^>]*)?>)([^<]*)(</\\2\\s*>)"));
    // The match is lazy and runs across line breaks, so a token spread over several lines is found
    // whole and two neighbouring tokens stay separate matches.
    static const QRegularExpression token(QStringLiteral("<(Token|BSSTToken)(\\s[^>]*)?>.*?</\\1\\s*>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression number(QStringLiteral("(<Number(\\s[^>]*)?>)([^<]*)(</Number\\s*>)"));
    QString out = text;
    out.replace(element, QStringLiteral("\\1****\\5"));
    // Number elements are hidden only inside a token block; elsewhere they stay readable. The text
    // is rebuilt piece by piece, with at marking the end of the last block copied.
    QString masked;
    qsizetype at = 0;
    auto it = token.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        masked += out.mid(at, m.capturedStart() - at);
        QString part = m.captured(0);
        part.replace(number, QStringLiteral("\\1****\\4"));
        masked += part;
        at = m.capturedEnd();
    }
    masked += out.mid(at);
    for (const QString& v : values) {
        // Replacing an empty string would insert the mask between all the characters, so a PIN or
        // session that is not set is skipped.
        if (!v.isEmpty())
            masked.replace(v, kMask);
    }
    return masked;
}

QString svas_FormatXml(const QString& text)
{
    TVasReply doc;
    QString ignored;
    // The parse error is dropped on purpose: text that is not XML is still worth showing, so it
    // comes back unchanged.
    return doc.parse(text.toUtf8(), ignored) ? doc.formatted() : text;
}

TVasSwitchClient::TVasSwitchClient(const QString& prefix, TVasLogStyle style)
    : PlainTcpAllowed(sfg_IsLoopbackHost), m_prefix(prefix), m_style(style)
{}

TVasSwitchClient::~TVasSwitchClient() = default;

void TVasSwitchClient::LoadSettings()
{
    // An open link is left alone: a changed host or port takes effect at the next OpenLink. Port
    // stays text so that a bad value can be quoted in the failure.
    Host = sfg_GetTillParam(QStringLiteral("BRANCH"), 102).trimmed();
    Port = sfg_GetTillParam(QStringLiteral("BRANCH"), 103).trimmed();
    UserPin = sfg_GetTillParam(QStringLiteral("BRANCH"), 104).trimmed();
    DeviceId = sfg_GetTillParam(QStringLiteral("BRANCH"), 105).trimmed();
    DeviceSer = sfg_GetTillParam(QStringLiteral("BRANCH"), 106).trimmed();
}

// True while the link holds a socket. A peer that has gone away shows only at the next write or
// read.
bool TVasSwitchClient::IsConnected() const { return m_link && m_link->isOpen(); }

bool TVasSwitchClient::LinkEncrypted() const { return m_link && m_link->isEncrypted(); }

bool TVasSwitchClient::UsesTls() const
{
    bool ok = false;
    const int port = Port.trimmed().toInt(&ok);
    // TLS is the default, and either rule can demand it. With the base rule port 443 gets TLS even
    // on a loopback host, port 8080 goes plain on a loopback host only, and an empty
    // PlainTcpAllowed means TLS for every host.
    return (ok && TlsByPort(port)) || !(PlainTcpAllowed && PlainTcpAllowed(Host.trimmed()));
}

bool TVasSwitchClient::OpenLink(TVasExchange& step)
{
    const QString host = Host.trimmed();
    bool ok = false;
    const int port = Port.trimmed().toInt(&ok);
    if (host.isEmpty() || !ok || port < 1 || port > 65535) {
        step.failure = TVasLinkFailure::Settings;
        step.reason = host.isEmpty() ? kBlankHost : kBadPort.arg(Port);
        return false;
    }
    if (!m_link)
        m_link = std::make_unique<TVasSwitchLink>();
    const bool tls = UsesTls();
    TVasSwitchLink& link = *m_link;
    // Copied, like host and port above, because events run on the calling thread during the wait
    // and could change the members under the worker.
    const TVasLinkSettings settings = Settings;
    bool opened = false;
    {
        const TWaitNotice notice(QStringLiteral("the switch"), settings.connectMs);
        svas_RunWaiting(
            [&] { opened = link.open(host, quint16(port), tls, settings.authorityFile, settings.connectMs); });
    }
    if (opened)
        return true;
    // The link object stays in m_link after a failed open, so HoldsLink is true while IsConnected
    // is false.
    step.failure = link.failure;
    step.reason = link.error;
    step.osErrno = link.osErrno;
    step.osError = link.osError;
    return false;
}

void TVasSwitchClient::CloseLink()
{
    if (m_link)
        m_link->close();
}

// Destroying the link closes it too. HoldsLink then turns false, which it does not after
// CloseLink.
void TVasSwitchClient::ReleaseLink() { m_link.reset(); }

TVasRequest TVasSwitchClient::AuthenticationEvent(const QString& transType, bool withReference) const
{
    TVasRequest r;
    r.eventType = QStringLiteral("Authentication");
    r.elements << TVasElement::of(QStringLiteral("UserPin"), UserPin)
               << TVasElement::of(QStringLiteral("DeviceId"), DeviceId)
               << TVasElement::of(QStringLiteral("DeviceSer"), DeviceSer)
               << TVasElement::of(QStringLiteral("TransType"), transType);
    if (withReference)
        r.elements << TVasElement::of(QStringLiteral("Reference"), Reference);
    return r;
}

TVasExchange TVasSwitchClient::Exchange(const TVasRequest& request, bool listRequest)
{
    TVasExchange x;
    // Emptied before the first early return, so a request that fails cannot leave the previous
    // reply looking like its own.
    LastReply.clear();
    x.request = request.text();
    if (!IsConnected()) {
        x.failure = TVasLinkFailure::Closed;
        x.reason = kNotConnected;
        return x;
    }
    const QByteArray bytes = x.request.toLatin1();
    // The hook runs before anything touches the socket: when the record cannot be made, sent stays
    // false and the switch has seen nothing of the request.
    if (OnRequest && !OnRequest(bytes)) {
        x.failure = TVasLinkFailure::Other;
        x.reason = kNotRecorded.arg(Glob().LastErrorText);
        return x;
    }
    TVasSwitchLink& link = *m_link;
    // Whatever is still buffered answers no request of this one: a doubled or late reply must
    // never be read as its answer.
    const qint64 dropped = link.discardPending();
    if (dropped > 0)
        Log(kVasDiscarded.arg(dropped).arg(request.eventType), TVasLevel::Warning);
    const TVasLinkSettings settings = Settings;
    const qint64 limit = listRequest ? settings.listMaxBytes : settings.lineMaxChars;
    QByteArray line;
    bool sent = false, received = false;
    svas_RunWaiting([&] { sent = link.writeLine(bytes, settings.readMs); });
    // A reply is awaited only when the whole request went out. With sent true and received false
    // the outcome at the switch is unknown, and callers must keep that apart from a request that
    // never left.
    if (sent) {
        const TWaitNotice notice(QStringLiteral("the switch"), settings.readMs);
        svas_RunWaiting([&] { received = link.readLine(line, limit, settings.readMs); });
    }
    x.sent = sent;
    x.received = received;
    if (!received) {
        x.failure = link.failure;
        x.reason = link.error;
        x.osErrno = link.osErrno;
        x.osError = link.osError;
        return x;
    }
    // Kept before the parse, so a line that does not parse can still be looked at. It is the raw
    // text, not masked.
    LastReply = QString::fromLatin1(line);
    if (!x.reply.parse(line, x.reason)) {
        x.parseFailed = true;
        x.failure = TVasLinkFailure::Other;
        return x;
    }
    QString session;
    // Remembered before the reply is judged and logged, so the session of a refused reply is
    // masked in the warning below as well.
    if (x.reply.text(vaspath::SessionId, session) && !session.trimmed().isEmpty() && !m_seenSessions.contains(session))
        m_seenSessions << session;
    x.reason = svas_JudgeReply(request, x.reply);
    if (!x.reason.isEmpty()) {
        x.refused = true;
        x.failure = TVasLinkFailure::Other;
        Log(x.reason, TVasLevel::Warning, TVasDirection::Received);
        return x;
    }
    // This says that the reply belongs to the request, not that the switch approved it: a reply
    // with a refusal code also arrives here.
    x.ok = true;
    return x;
}

QString svas_JudgeReply(const TVasRequest& request, const TVasReply& reply)
{
    QString type;
    reply.text(vaspath::EventType, type);
    type = type.trimmed();
    if (type.compare(request.eventType.trimmed(), Qt::CaseInsensitive) != 0)
        return kVasReplyToAnother.arg(type.left(40), request.eventType);
    // Without money at stake a matching EventType is enough; result code and amounts are checked
    // only for requests that move money.
    if (!request.movesMoney)
        return QString();
    QString code;
    reply.text(vaspath::EventCode, code);
    code = code.trimmed();
    if (code.isEmpty())
        return kVasReplyNoCode.arg(request.eventType);
    bool numeric = false;
    // Only a code that reads as the number 0, such as "0" or "00", goes on to the amounts. "05" or
    // "AB" counts as a refusal and is accepted as a valid answer.
    if (code.toInt(&numeric) != 0 || !numeric)
        return QString(); // refused: what it names is the refusal's business, no amount moved
    for (const TVasRequest::ChargedAmount& a : request.chargedAmounts) {
        QString text;
        // An amount the reply does not carry is no contradiction; only one that is present and
        // differs gets the reply refused.
        if (!reply.text(a.path, text))
            continue;
        bool ok = false;
        const double value = QLocale::c().toDouble(text.trimmed(), &ok);
        // Compared in whole hundredths, so binary fractions cannot cause a false mismatch: "10.00"
        // and a charge of 10 both give 1000, while "10.01" gives 1001 and is refused. Text that is
        // no number fails as well.
        const bool same = ok && sfg_AmountFault(value, AmountSign::AnySign) == AmountFault::None &&
                          qRound64(value * 100) == qRound64(a.charged * 100);
        if (!same) {
            QString name = a.path;
            name.remove(QStringLiteral("//response/data/")).remove(QLatin1Char('@'));
            return kVasReplyAmount.arg(request.eventType, name, text.trimmed().left(40), svas_FormatAmount(a.charged));
        }
    }
    return QString();
}

QString TVasSwitchClient::MaskSecrets(const QString& text) const
{
    return svas_MaskSecrets(text, QStringList{UserPin, SessionId} + m_seenSessions);
}

QString TVasSwitchClient::NewLogFile()
{
    // Only names the file. It comes into being at the first write, and LogFile must be set for
    // FileLines and MarkedList clients to write one.
    LogFile = Glob().LogsPath + m_prefix + QLatin1Char('-') + sfg_TimeStamp17() + QStringLiteral(".log");
    return LogFile;
}

void TVasSwitchClient::Log(const QString& text, TVasLevel level, TVasDirection direction)
{
    // Masked once ahead of the switch, so the list, the file and LastErrorText all get the same
    // masked text.
    const QString masked = MaskSecrets(text);
    switch (m_style) {
    case TVasLogStyle::FileLines:
        if (!LogFile.isEmpty()) {
            QDir().mkpath(QFileInfo(LogFile).absolutePath());
            sfg_WriteLogLine(LogFile, QStringLiteral("A"), masked);
        }
        break;
    case TVasLogStyle::TimedList:
        // The list is emptied whole when it is full: the 1001st line becomes the first of a new
        // list.
        if (LogLines.size() >= 1000)
            LogLines.clear();
        LogLines << QLatin1Char('[') + timeMark() + QStringLiteral("]  ") + masked;
        break;
    case TVasLogStyle::MarkedList: {
        static const char* const levels[] = {" ", "? ", "! "};
        static const char* const directions[] = {" ", "<- ", "-> "};
        // The enum values index the two tables, so their order must stay in step. An error that
        // was received reads "! <- [MM/dd-HH:mm:ss] text".
        LogLines << QLatin1String(levels[int(level)]) + QLatin1String(directions[int(direction)]) + QLatin1Char('[') +
                        timeMark() + QStringLiteral("] ") + masked;
        if (level == TVasLevel::Error) {
            LastErrorText = masked;
            saveLogList();
        }
        break;
    }
    }
}

void TVasSwitchClient::saveLogList()
{
    if (LogFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(LogFile).absolutePath());
    QFile file(LogFile);
    // Truncated because the whole list is written on each error; appending would repeat the lines
    // saved earlier. A file that cannot be opened is passed over, and the lines stay in LogLines.
    if (!sfg_OpenLogFile(file, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    file.write((LogLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace till
