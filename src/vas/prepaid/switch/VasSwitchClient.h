#pragma once
#include "vas/prepaid/switch/VasEnvelope.h"
#include "vas/prepaid/switch/VasReply.h"
#include "vas/prepaid/switch/VasSwitchLink.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace till {

// The bounds of the switch link: [Vas] of the program folder's TillConfig.ini (the defaults
// for a key that is missing or no positive number), and [Till] CardAuthorityFile.
struct TVasLinkSettings {
    int connectMs = 30000;
    int readMs = 60000; // one reply line (and the write of a request)
    qint64 lineMaxChars = 16384; // an ordinary reply
    qint64 listMaxBytes = 16 * 1024 * 1024; // a list reply
    QString authorityFile; // [Till] CardAuthorityFile
    static TVasLinkSettings fromConfig();
};

// How a client writes its log.
enum class TVasLogStyle {
    FileLines, // the till's log line appended to LogFile (none when it is blank)
    TimedList, // "[MM/dd-hh:mm:ss]  text" in LogLines, at most 1000 lines
    MarkedList, // level and direction marks in LogLines, saved whole to LogFile on an error
};

enum class TVasLevel { Info = 0, Warning = 1, Error = 2 };
enum class TVasDirection { None = 0, Received = 1, Sent = 2 };

// Secrets in a logged text stand as "****": the values of the elements UserPin, SessionId,
// PIN and the tokens' numbers, and wherever they appear, the given values.
QString svas_MaskSecrets(const QString& text, const QStringList& values);

// The text as indented XML when it parses, else as it stands.
QString svas_FormatXml(const QString& text);

// What one exchange with the switch gave.
struct TVasExchange {
    bool ok = false; // a reply line came and parsed
    bool sent = false; // the request went out (the switch may have acted on it)
    bool received = false; // a reply line came
    TVasLinkFailure failure = TVasLinkFailure::None;
    bool parseFailed = false;
    // A reply came and parsed but does not answer the request (another EventType, no result
    // code where money moves, another amount): ok is false, and nothing of it may be taken.
    bool refused = false;
    QString reason;
    int osErrno = 0; // a socket failure's system error number and text
    QString osError;
    QString request; // the text sent
    TVasReply reply;
};

// What the switch clients share: the module state of one client unit, its link and log.
class TVasSwitchClient {
public:
    TVasSwitchClient(const QString& prefix, TVasLogStyle style);
    virtual ~TVasSwitchClient();
    TVasSwitchClient(const TVasSwitchClient&) = delete;
    TVasSwitchClient& operator=(const TVasSwitchClient&) = delete;

    // Module state.
    QString Host; // BRANCH 102, trimmed
    QString Port; // BRANCH 103, as configured: a port number is checked at Connect
    QString UserPin; // BRANCH 104, trimmed (a credential)
    QString DeviceId; // BRANCH 105
    QString DeviceSer; // BRANCH 106
    QString Reference; // of the next request
    QString SessionId;
    QString StatusText;
    QString LastErrorText; // the last error-level log text (MarkedList clients)
    QString LastReply; // the raw line of the last request, emptied before each
    QString LogFile;
    QStringList LogLines;
    TVasLinkSettings Settings = TVasLinkSettings::fromConfig();

    // Plain TCP is allowed to these hosts only (and only where the client's rule asks for no
    // TLS); every other host gets TLS. Tests widen or narrow it to reach the fake switch.
    std::function<bool(const QString&)> PlainTcpAllowed;
    // Runs with the bytes about to be sent; false stops the request before anything goes.
    std::function<bool(const QByteArray&)> OnRequest;

    // Fills Host, Port, UserPin, DeviceId and DeviceSer from the branch parameters.
    void LoadSettings();
    bool IsConnected() const;
    bool HoldsLink() const { return m_link != nullptr; }
    bool LinkEncrypted() const;
    // The TLS rule for the current Host and Port.
    bool UsesTls() const;
    virtual bool TlsByPort(int port) const { return port == 443; }
    const QString& Prefix() const { return m_prefix; }

    // One request and its reply: the record hook, what the switch sent unasked dropped, the
    // write, one line read (list replies up to Settings.listMaxBytes), the parse, the reply
    // judged against the request. Runs on a worker thread.
    TVasExchange Exchange(const TVasRequest& request, bool listRequest = false);

    // One line into the client's log, secrets masked.
    void Log(const QString& text, TVasLevel level = TVasLevel::Info, TVasDirection direction = TVasDirection::None);
    QString MaskSecrets(const QString& text) const;
    // For MarkedList clients: the file the screen names, "<prefix>-<stamp>.log" in LOGS.
    QString NewLogFile();

protected:
    // Validates the settings and opens the link (closing one held); false with the failure.
    bool OpenLink(TVasExchange& step);
    void CloseLink(); // closes, keeps the object
    void ReleaseLink(); // closes and forgets
    // Connect and Disconnect as the bills and electricity clients word them (the host in
    // their status texts).
    bool ConnectWithHostTexts();
    bool DisconnectWithHostTexts();
    // The authentication request every client but electricity sends.
    TVasRequest AuthenticationEvent(const QString& transType, bool withReference) const;
    std::unique_ptr<TVasSwitchLink> m_link;
    // Sessions the switch has handed out, masked in every later log line too (a reply may echo
    // one before the client keeps it).
    QStringList m_seenSessions;

private:
    void saveLogList();
    QString m_prefix;
    TVasLogStyle m_style;
};

// Why a parsed reply cannot be taken as the answer to `request`; empty when it can.
QString svas_JudgeReply(const TVasRequest& request, const TVasReply& reply);

inline const QString kVasReplyToAnother =
    QStringLiteral("The switch sent a reply to another request (EventType \"%1\" where \"%2\" was sent): it was "
                   "not taken as the answer.");
inline const QString kVasReplyNoCode = QStringLiteral(
    "The switch's reply to %1 carries no result code: whether it was done is unknown, so it was not taken.");
inline const QString kVasReplyAmount =
    QStringLiteral("The switch's reply to %1 gives the amount %2 as \"%3\" where %4 was charged: it was not taken.");
inline const QString kVasDiscarded =
    QStringLiteral("Dropped %1 byte(s) the switch had sent unasked before the %2 request.");

// Runs blocking work on a worker thread while the calling thread keeps its events going.
void svas_RunWaiting(const std::function<void()>& work);

} // namespace till
