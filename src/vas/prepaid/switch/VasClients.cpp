/*
 * Opens, authenticates and closes the switch connections, each client with its own wording and
 * log, and hands out the program's single instance of each client. All of them build on the link
 * calls of TVasSwitchClient: OpenLink, Exchange, CloseLink and ReleaseLink. The usual order is
 * Connect, then AuthenticationRequest, which stores the SessionId that later requests such as
 * ProductList carry, then Disconnect. Failures come back as false, with the reason in StatusText
 * or the log. The clients differ in whether a failed step also gives up the link, so a caller
 * cannot assume the same state after every false.
 */
#include "vas/prepaid/switch/VasClients.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <thread>

namespace till {

namespace {

// savc_
const QString kSavcConnected = QStringLiteral("Successfully connected to the server at %1");
const QString kSavcConnectError =
    QStringLiteral("An error occurred while trying to connect: %1. Please contact support if the issue persists.");
const QString kSavcDisconnected = QStringLiteral("Successfully disconnected from the server at %1");
const QString kSavcAuthSending = QStringLiteral("[savc_AuthenticationRequest] : Sending authentication request");
const QString kSavcAuthReceived = QStringLiteral("[savc_AuthenticationRequest] : Received authentication response");
const QString kSavcAuthErrorLog = QStringLiteral("[savc_AuthenticationRequest] : Authentication error");
const QString kSavcAuthFailed =
    QStringLiteral("Authentication failed. Transaction Error Code: %1. Please verify your credentials.");
const QString kSavcAuthOk = QStringLiteral("Authentication successful.");
const QString kSavcAuthSendError = QStringLiteral("An error occurred while sending or receiving the authentication "
                                                  "request: %1. Please check the connection and try again.");
// In milliseconds, so one second.
const int kSavcCloseWaitMs = 1000;

// sbill_ and sael_
const QString kConnectTo = QStringLiteral("[%1_Connect] : Connect to host ( %2: %3 )");
const QString kConnectedToHost = QStringLiteral("Connected to Host : %1");
const QString kConnectionError = QStringLiteral("Connection Error : %1");
const QString kConnectErrorLog = QStringLiteral("[%1_Connect] : %2");
const QString kDisconnectedFrom = QStringLiteral("Disconnected From : %1");
const QString kSbillAuthRequest = QStringLiteral("[sbill_AuthenticationRequest] : Authenticate Request");
const QString kSbillAuthResponse = QStringLiteral("[sbill_AuthenticationRequest] : Authenticate Response");
const QString kSbillAuthOk = QStringLiteral("Authentication Successful ");
const QString kSbillSendError = QStringLiteral("Server Error on Disconnect: %1");
const QString kSbillAuthErrorLog = QStringLiteral("[sbill_AuthenticationRequest] : %1");

// saes_
const QString kSaesConnecting = QStringLiteral("Connecting to - %1:%2");
const QString kSaesConnected = QStringLiteral("Connected to - %1:%2");
const QString kSaesConnectError = QStringLiteral("saes_Connect Error\r%1");
const QString kSaesDisconnecting = QStringLiteral("Disconnecting From - %1:%2");
const QString kSaesDisconnected = QStringLiteral("Disconnected From - %1:%2");
const QString kSaesAuthRequest = QStringLiteral("saes_AuthenticationRequest - Request\r%1");
const QString kSaesAuthResponse = QStringLiteral("saes_AuthenticationRequest - Response\r%1");
const QString kSaesAuthFailed = QStringLiteral("Transaction Error Code: %1");
const QString kSaesAuthFailedLog = QStringLiteral("saes_AuthenticationRequest\r%1");
const QString kSaesAuthOk = QStringLiteral("Authentication Successful");
const QString kSaesAuthError = QStringLiteral("saes_AuthenticationRequest Error\r%1");
const QString kSaesListRequest = QStringLiteral("saes_ProductList - Request\r%1");
const QString kSaesListResponse = QStringLiteral("saes_ProductList - Response\r%1");
const QString kSaesListOk = QStringLiteral("Voucher List Request Successful");
const QString kSaesListRefused = QStringLiteral("Transaction Error Code\r%1");
const QString kSaesListError = QStringLiteral("Error on saes_ProductList\r%1");

// sadt_ and sacc_
const QString kMkInitiating = QStringLiteral("Initiating connection to host: %1");
const QString kMkDisconnectingExisting = QStringLiteral("Disconnecting existing connection");
const QString kMkConfiguringSsl = QStringLiteral("Configuring SSL for port %1");
const QString kMkAttempting = QStringLiteral("Attempting to connect to %1:%2");
const QString kMkConnected = QStringLiteral("Successfully connected to host: %1");
const QString kMkTimeout = QStringLiteral("Request timeout error. ERROR - %1");
const QString kMkSocket = QStringLiteral("Request socket error. ERROR-%1 (%2)");
const QString kMkConnectionError = QStringLiteral("Connection error: %1");
const QString kMkDisconnecting = QStringLiteral("Initiating disconnection from host: %1");
const QString kMkClosingClient = QStringLiteral("Disconnecting TCP client");
const QString kMkDisconnected = QStringLiteral("Successfully disconnected from host: %1");
const QString kMkAuthStart = QStringLiteral("Initiating authentication request with payment type: %1");
const QString kMkInvalidType = QStringLiteral("Invalid payment type provided");
const QString kMkSending = QStringLiteral("Sending authentication XML request");
const QString kMkNotConnected = QStringLiteral("TCP client not connected");
const QString kMkReceived = QStringLiteral("Received authentication response");
const QString kMkParsed = QStringLiteral("Parsed authentication response XML");
const QString kMkAuthFailed = QStringLiteral("Authentication failed with event code: %1");
const QString kMkNoSession = QStringLiteral("Session ID not found in response");
const QString kMkAuthOk = QStringLiteral("Authentication successful, Session ID: %1");
const QString kMkAuthError = QStringLiteral("Authentication error: %1");
const QString kMkXmlError = QStringLiteral("XML parsing error: %1");
const QString kMkExtracting = QStringLiteral("Extracting node text for XPath: %1");
const QString kMkExtracted = QStringLiteral("Successfully extracted node text: %1");
const QString kMkNodeNotFound = QStringLiteral("Node not found for XPath: %1");

// Of fixed length, so the log does not show how long the hidden value was.
const QString kSecretMask = QStringLiteral("****");

// A socket failure's reason as the socket layer words it.
QString socketReason(const TVasExchange& step)
{
    // An error number of 0 means the system gave none, and the step's own reason is used instead.
    return step.osErrno ? QStringLiteral("Socket Error # %1").arg(step.osErrno) : step.reason;
}

// Tells GetNodeText which values to mask in its log line. Only the last step of the path counts,
// so "//response/data/PIN" is masked. "Number" is too common a name to mask everywhere, so it
// counts only when the path also contains "Token". A new field that must not be logged has to be
// added here.
bool isSecretPath(const QString& xpath)
{
    const QString last = xpath.section(QLatin1Char('/'), -1);
    return last.compare(QLatin1String("SessionId"), Qt::CaseInsensitive) == 0 ||
           last.compare(QLatin1String("PIN"), Qt::CaseInsensitive) == 0 ||
           last.compare(QLatin1String("UserPin"), Qt::CaseInsensitive) == 0 ||
           (last == QLatin1String("Number") && xpath.contains(QLatin1String("Token")));
}

} // namespace

// ---- savc_ ----

TSysAeonVoucher::TSysAeonVoucher() : TVasSwitchClient(QStringLiteral("savc"), TVasLogStyle::FileLines)
{
    // Disconnect checks Pause before calling it, so setting it empty simply drops the wait. The
    // lambda copies ms, so the sleep does not depend on the caller's variable.
    Pause = [](int ms) { svas_RunWaiting([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }); };
}

// Each call names a new time-stamped log file before anything is logged, so one connection attempt
// and what follows it share a file. On failure the link is released and StatusText holds the
// message for the screen.
bool TSysAeonVoucher::Connect()
{
    LogFile = Glob().LogsPath + QStringLiteral("VoucherReprint-") + sfg_TimeStamp17() + QStringLiteral(".log");
    // Closes whatever an earlier session left open before a new connection is made.
    CloseLink();
    TVasExchange step;
    if (OpenLink(step)) {
        StatusText = kSavcConnected.arg(Host);
        return true;
    }
    ReleaseLink();
    // The message ends the reason's sentence itself.
    QString reason = step.reason.trimmed();
    // "Host not found." becomes "Host not found", and the message then reads "connect: Host not
    // found. Please contact support" with one full stop. The loop also strips a row of dots such
    // as "...".
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    StatusText = kSavcConnectError.arg(reason);
    Log(StatusText);
    return false;
}

bool TSysAeonVoucher::Disconnect()
{
    // Makes a second Disconnect, or one without a Connect, succeed at once and leave StatusText as
    // it was.
    if (!HoldsLink())
        return true;
    // A link can be held without being connected, for instance after the other side dropped it.
    // Then there is nothing to wait for or close, and it is only released.
    if (IsConnected()) {
        if (Pause)
            Pause(kSavcCloseWaitMs);
        CloseLink();
    }
    ReleaseLink();
    StatusText = kSavcDisconnected.arg(Host);
    return true;
}

// None of the failure paths here closes the link, unlike the saes client's, so the caller still
// has to call Disconnect after a false. SessionId is touched only once the reply has passed the
// success test.
bool TSysAeonVoucher::AuthenticationRequest()
{
    const TVasRequest request = AuthenticationEvent(QStringLiteral("Voucher"), true);
    Log(kSavcAuthSending);
    Log(svas_FormatXml(request.text()));
    TVasExchange x = Exchange(request);
    if (!x.ok) {
        // The exchange can fail after a reply has come in. The raw LastReply is logged then,
        // because there is no usable parsed reply to format.
        if (x.received)
            Log(kSavcAuthReceived + QLatin1Char('\n') + LastReply);
        StatusText = kSavcAuthSendError.arg(x.reason);
        Log(StatusText);
        return false;
    }
    Log(kSavcAuthReceived);
    Log(x.reply.formatted());
    // The success rule differs by client: TextMissingOk here and in saes, IntegerLastCode for
    // bills, TextMissingFails for the marked clients. They are not interchangeable when code is
    // copied between them.
    const TVasSuccess s = svas_TestSuccess(x.reply, TVasSuccessRule::TextMissingOk, LastEventCode);
    if (!s.ok) {
        StatusText = kSavcAuthFailed.arg(s.code);
        Log(kSavcAuthErrorLog + QLatin1Char('\n') + x.reply.formatted());
        return false;
    }
    x.reply.readKeep(vaspath::SessionId, SessionId);
    StatusText = kSavcAuthOk;
    return true;
}

// ---- the connect and disconnect of the bills and electricity clients ----

bool TVasSwitchClient::ConnectWithHostTexts()
{
    Log(kConnectTo.arg(Prefix(), Host, Port));
    // OpenLink always starts from a closed link, so calling Connect twice replaces the connection.
    CloseLink();
    TVasExchange step;
    if (OpenLink(step)) {
        StatusText = kConnectedToHost.arg(Host);
        return true;
    }
    ReleaseLink();
    StatusText = kConnectionError.arg(step.reason);
    // StatusText goes in without the prefix for the screen, and the log line adds the prefix
    // around the same text.
    Log(kConnectErrorLog.arg(Prefix(), StatusText));
    return false;
}

bool TVasSwitchClient::DisconnectWithHostTexts()
{
    // No link held means the job is already done, so repeated calls are harmless.
    if (!HoldsLink())
        return true;
    CloseLink();
    ReleaseLink();
    StatusText = kDisconnectedFrom.arg(Host);
    return true;
}

// ---- sbill_ ----

TSysAeonBills::TSysAeonBills() : TVasSwitchClient(QStringLiteral("sbill"), TVasLogStyle::FileLines) {}

// The flow is the same as the electricity client's; only the prefix given to the constructor
// changes the log lines.
bool TSysAeonBills::Connect() { return ConnectWithHostTexts(); }
bool TSysAeonBills::Disconnect() { return DisconnectWithHostTexts(); }

// A failed exchange leaves the link for the caller's Disconnect, while a refused or unreadable
// reply closes and releases it here. After such a refusal the client must Connect again before
// another attempt.
bool TSysAeonBills::AuthenticationRequest(const QString& transType)
{
    const TVasRequest request = AuthenticationEvent(transType, false);
    Log(kSbillAuthRequest);
    Log(svas_FormatXml(request.text()));
    TVasExchange x = Exchange(request);
    if (!x.ok) {
        StatusText = kSbillSendError.arg(x.reason);
        Log(kSbillAuthErrorLog.arg(StatusText));
        return false;
    }
    Log(kSbillAuthResponse);
    Log(x.reply.formatted());
    const TVasSuccess s = svas_TestSuccess(x.reply, TVasSuccessRule::IntegerLastCode, LastEventCode);
    // Kept before any of the checks below, so the caller can read the code after a refusal too.
    EventCode = s.code;
    QString reason;
    // Must run before the success test, because the refusal text is built from the Errors it
    // fills.
    if (!svas_ReadErrorFields(x.reply, Errors, reason)) {
        // A code that is no number fails the request; the connection goes as on a refusal.
        StatusText = reason;
        Log(kSbillAuthErrorLog.arg(StatusText));
        CloseLink();
        ReleaseLink();
        return false;
    }
    if (!s.ok) {
        StatusText = svas_ErrorText(Errors, true);
        Log(kSbillAuthErrorLog.arg(StatusText));
        CloseLink();
        ReleaseLink();
        return false;
    }
    x.reply.readKeep(vaspath::SessionId, SessionId);
    StatusText = kSbillAuthOk;
    return true;
}

// ---- saes_ ----

TSysAeonSwitch::TSysAeonSwitch() : TVasSwitchClient(QStringLiteral("saes"), TVasLogStyle::TimedList) {}

bool TSysAeonSwitch::Connect()
{
    // The list starts afresh at each Connect and is not cleared by Disconnect, so the lines of a
    // finished session stay readable until the next one.
    LogLines.clear();
    Log(kSaesConnecting.arg(Host, Port));
    CloseLink();
    TVasExchange step;
    if (OpenLink(step)) {
        StatusText = kSaesConnected.arg(Host, Port);
        Log(StatusText);
        return true;
    }
    ReleaseLink();
    StatusText = kSaesConnectError.arg(step.reason);
    Log(StatusText);
    return false;
}

bool TSysAeonSwitch::Disconnect()
{
    if (!HoldsLink())
        return true;
    // Logged only when a link is held; a repeated Disconnect adds no lines.
    Log(kSaesDisconnecting.arg(Host, Port));
    CloseLink();
    ReleaseLink();
    Log(kSaesDisconnected.arg(Host, Port));
    return true;
}

// Every failure path closes and releases the link, so after a false the caller has to start again
// from Connect.
bool TSysAeonSwitch::AuthenticationRequest(const QString& transType)
{
    const TVasRequest request = AuthenticationEvent(transType, false);
    Log(kSaesAuthRequest.arg(svas_FormatXml(request.text())));
    TVasExchange x = Exchange(request);
    if (!x.ok) {
        StatusText = kSaesAuthError.arg(x.reason);
        Log(StatusText);
        CloseLink();
        ReleaseLink();
        return false;
    }
    Log(kSaesAuthResponse.arg(x.reply.formatted()));
    // svas_TestSuccess needs a variable for the last code; this client has no use for it
    // afterwards.
    int unused = 0;
    const TVasSuccess s = svas_TestSuccess(x.reply, TVasSuccessRule::TextMissingOk, unused);
    if (!s.ok) {
        StatusText = kSaesAuthFailed.arg(s.code);
        Log(kSaesAuthFailedLog.arg(StatusText));
        CloseLink();
        ReleaseLink();
        return false;
    }
    x.reply.readKeep(vaspath::SessionId, SessionId);
    StatusText = kSaesAuthOk;
    Log(StatusText);
    return true;
}

// Needs the SessionId of an earlier AuthenticationRequest. On success the link stays open for
// further requests.
bool TSysAeonSwitch::ProductList(const QString& eventType)
{
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = SessionId;
    request.eventType = eventType;
    Log(kSaesListRequest.arg(svas_FormatXml(request.text())));
    // The list can run long: the list reply's bound, not an ordinary line's.
    TVasExchange x = Exchange(request, true);
    if (!x.ok) {
        StatusText = kSaesListError.arg(x.reason);
        Log(StatusText);
        CloseLink();
        ReleaseLink();
        return false;
    }
    Log(kSaesListResponse.arg(x.reply.formatted()));
    QString code;
    // The code is compared as text: exactly "0" passes, "00" is a refusal, and a reply without the
    // node is accepted as a list.
    if (x.reply.text(vaspath::EventCode, code) && code != QLatin1String("0")) {
        QString errorText;
        if (x.reply.text(vaspath::ErrorText, errorText))
            StatusText = kSaesListRefused.arg(errorText);
        Log(StatusText);
        CloseLink();
        ReleaseLink();
        return false;
    }
    StatusText = kSaesListOk;
    Log(StatusText);
    return true;
}

// ---- sadt_, sacc_ ----

TSysAeonMarkedClient::TSysAeonMarkedClient(const QString& prefix) : TVasSwitchClient(prefix, TVasLogStyle::MarkedList)
{}

// Timeout and socket failures have wordings of their own, and any other kind falls into the
// general line. For a socket failure, the reason fills whichever of the system number and text is
// missing.
void TSysAeonMarkedClient::LogLinkFailure(const TVasExchange& step)
{
    if (step.failure == TVasLinkFailure::Timeout)
        Log(kMkTimeout.arg(step.reason), TVasLevel::Error);
    else if (step.failure == TVasLinkFailure::Socket)
        Log(kMkSocket.arg(socketReason(step), step.osError.isEmpty() ? step.reason : step.osError), TVasLevel::Error);
    else
        Log(kMkConnectionError.arg(step.reason), TVasLevel::Error);
}

bool TSysAeonMarkedClient::Connect()
{
    Log(kMkInitiating.arg(Host));
    // Checked here rather than closing every time, so that the log mentions an existing connection
    // only when there was one.
    if (IsConnected()) {
        Log(kMkDisconnectingExisting);
        CloseLink();
    }
    if (UsesTls())
        Log(kMkConfiguringSsl.arg(Port));
    Log(kMkAttempting.arg(Host, Port));
    TVasExchange step;
    if (OpenLink(step)) {
        Log(kMkConnected.arg(Host));
        return true;
    }
    LogLinkFailure(step);
    // After a failed attempt nothing is held, so a following Disconnect returns true at once and
    // logs nothing.
    ReleaseLink();
    return false;
}

bool TSysAeonMarkedClient::Disconnect()
{
    // Nothing is logged when no link is held. Below, a link that is held but no longer connected
    // skips the close and is only released.
    if (!HoldsLink())
        return true;
    Log(kMkDisconnecting.arg(Host));
    if (IsConnected()) {
        Log(kMkClosingClient);
        CloseLink();
    }
    ReleaseLink();
    Log(kMkDisconnected.arg(Host));
    return true;
}

void TSysAeonMarkedClient::FreeObjects(const QString& client, const QString& tlsHandler, const QString& plainHandler)
{
    // The whole text must be the letter: "y" counts, "YES" does not. One matching flag is enough.
    const auto yes = [](const QString& flag) { return flag.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; };
    if (yes(client) || yes(tlsHandler) || yes(plainHandler))
        ReleaseLink();
}

// Each read writes two log lines, the path asked for and then the value or the miss. Callers get
// no result to test; a missing node shows only as an empty `out`, which is also what lets them
// reuse one variable for several fields.
void TSysAeonMarkedClient::GetNodeText(const TVasReply& reply, const QString& xpath, QString& out)
{
    Log(kMkExtracting.arg(xpath), TVasLevel::Info, TVasDirection::Sent);
    if (reply.text(xpath, out)) {
        Log(kMkExtracted.arg(isSecretPath(xpath) ? kSecretMask : out), TVasLevel::Info, TVasDirection::Received);
        return;
    }
    out.clear();
    Log(kMkNodeNotFound.arg(xpath), TVasLevel::Error);
}

// Checks run from cheapest to latest: the type, the connection, the exchange, the event code, then
// the session. A failed exchange or a refusing code releases the link. A blank type, a reply
// without an event code and one without a session return false without releasing it here.
bool TSysAeonMarkedClient::AuthenticationRequest(const QString& transType)
{
    Log(kMkAuthStart.arg(transType));
    // A type of blanks only is treated like an empty one, before anything is sent.
    if (transType.trimmed().isEmpty()) {
        Log(kMkInvalidType, TVasLevel::Error);
        return false;
    }
    Log(kMkSending, TVasLevel::Info, TVasDirection::Sent);
    if (!IsConnected()) {
        Log(kMkNotConnected, TVasLevel::Error);
        return false;
    }
    TVasExchange x = Exchange(AuthenticationEvent(transType, true));
    if (!x.ok) {
        // An unparsable reply did arrive, so it is logged as received first and then as an XML
        // error, not as a link failure.
        if (x.parseFailed) {
            Log(kMkReceived, TVasLevel::Info, TVasDirection::Received);
            Log(kMkXmlError.arg(x.reason), TVasLevel::Error);
        } else if (Prefix() == QLatin1String("sadt") && x.failure != TVasLinkFailure::Timeout) {
            // Only the wording differs by prefix. A socket failure reads "Authentication error:
            // ..." for sadt and "Request socket error. ..." for sacc; a timeout reads the same for
            // both.
            Log(kMkAuthError.arg(x.reason), TVasLevel::Error);
        } else {
            LogLinkFailure(x);
        }
        ReleaseLink();
        return false;
    }
    Log(kMkReceived, TVasLevel::Info, TVasDirection::Received);
    Log(kMkParsed);
    int unused = 0;
    const TVasSuccess s = svas_TestSuccess(x.reply, TVasSuccessRule::TextMissingFails, unused);
    // Tested ahead of s.ok so that a missing code gets its own log line instead of being reported
    // as a refusal with a code.
    if (!s.codeFound) {
        Log(kEventCodeNotFound, TVasLevel::Error);
        return false;
    }
    if (!s.ok) {
        Log(kMkAuthFailed.arg(s.code), TVasLevel::Error);
        ReleaseLink();
        return false;
    }
    // Read into a local first, so a reply without the node leaves the earlier SessionId unchanged.
    QString session;
    if (!x.reply.text(vaspath::SessionId, session)) {
        Log(kMkNoSession, TVasLevel::Error);
        return false;
    }
    SessionId = session;
    // The reference is optional: a missing one is logged and leaves SwitchReference empty, but the
    // authentication still succeeds.
    GetNodeText(x.reply, vaspath::Reference, SwitchReference);
    Log(kMkAuthOk.arg(SessionId));
    return true;
}

// ---- sael_ ----

TSysAeonElectricity::TSysAeonElectricity() : TVasSwitchClient(QStringLiteral("sael"), TVasLogStyle::FileLines) {}

bool TSysAeonElectricity::Connect() { return ConnectWithHostTexts(); }
bool TSysAeonElectricity::Disconnect() { return DisconnectWithHostTexts(); }

// ---- the program's clients ----

TSysAeonVoucher& savc_Client()
{
    // Built on the first call and kept until the program ends. Every caller gets the same object,
    // so settings, session and status set by one screen are seen by the next, and no caller may
    // delete it.
    static TSysAeonVoucher client;
    return client;
}

TSysAeonBills& sbill_Client()
{
    static TSysAeonBills client;
    return client;
}

TSysAeonSwitch& saes_Client()
{
    static TSysAeonSwitch client;
    return client;
}

TSysAeonDirectTopup& sadt_Client()
{
    static TSysAeonDirectTopup client;
    return client;
}

TSysAeonChat4Change& sacc_Client()
{
    // Runs the same base routines as the sadt client but is a separate object, so a Connect or a
    // SwitchReference on one does not carry over to the other.
    static TSysAeonChat4Change client;
    return client;
}

TSysAeonElectricity& sael_Client()
{
    static TSysAeonElectricity client;
    return client;
}

} // namespace till
