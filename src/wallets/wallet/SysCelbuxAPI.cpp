/*
 * Talks to the Celbux wallet service in JSON over HTTP and decides whether a reply may be relied
 * on. A cb call builds its body from the object's fields and hands it to run, which sends it and
 * reads the reply back into those same fields. The HTTP status and the reply's Status are judged
 * first; then, for calls that ask for it, the reply is compared with what was sent. Because the
 * fields are both input and output, a caller sets them before a call and must expect the reply to
 * have replaced them afterwards. Log lines and kept messages pass through masking, so the bearer
 * token does not show in them.
 */
#include "wallets/wallet/SysCelbuxAPI.h"

#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "tender/card/CardJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>
#include <QThread>

#include <cmath>

namespace till {

using namespace cardjson;

namespace {

const QByteArray kUserAgent = "BrevantTill-CelbuxClient/1.0";
const QString kMaskedToken = QStringLiteral("****");
const QString kNotJson = QStringLiteral("the reply is not JSON");
const QString kNotObject = QStringLiteral("the reply is not a JSON object");
const QString kWrongMember = QStringLiteral("the reply's member \"%1\" is not of its kind");
const QString kListNotParsed = QStringLiteral("Failed to parse JSON response. Expected an array or object.");
const QString kUnmatched = QStringLiteral("the reply does not answer this request: %1");

// A whole number of cents from a JSON number or a text of digits; false for anything else.
bool centsOf(const QJsonValue& v, qint64& out)
{
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // Only digits with an optional sign parse here: "1250" gives 1250, while "12.50" and an
        // empty text fail. An amount in rands and cents is therefore never taken for cents.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        out = n;
        return true;
    } else {
        return false;
    }
    // The bound lies just under 2^53, up to which a double holds whole numbers exactly, so the
    // cast below loses nothing. 1250 passes; 12.5 fails the floor test.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return false;
    out = qint64(d);
    return true;
}

struct StatusText {
    int status;
    const char* title;
    const char* explanation;
};
// Searched from top to bottom by StatusCodeToMessage. A code without a row gets the general
// unknown-error text, so a new code needs only a new row.
constexpr StatusText kStatusTexts[] = {
    {-1, "Validation / Verification Errors",
     "The bearer token provided is invalid, the user does not exist, the community does not exist, etc."},
    {-2, "Duplicate reference", "The transaction failed because the reference number used already exists."},
    {-3, "Invalid request", "The request was in an invalid format."},
    {-4, "Invalid MEID", "The StoreID was invalid."},
    {-5, "Connection Error", "A connection error has occurred, please try again."},
    {-6, "Invalid TID", "The TID (Transaction ID) was invalid."},
    {-7, "Transaction Failed General", "The transaction failed for an unspecified reason."},
    {-8, "Invalid Currency", "The Currency code was invalid."},
    {-12, "Transaction Failed Insufficient funds",
     "The transaction failed as there were insufficient funds available on the voucher."},
    {-13, "Transaction Failed Wrong Merchant",
     "The transaction failed as the voucher is not valid to be spent at this merchant."},
    {-14, "Transaction Failed Incorrect Voucher Number", "The transaction failed as the voucher does not exist."},
};

// A text member: a string, or a number or Boolean as its JSON text. False for an object or
// an array.
bool readText(const QJsonObject& o, const char* name, QString& out)
{
    // Cleared before anything is checked, so an absent or null member counts as read and leaves an
    // empty text instead of the value from an earlier call.
    out.clear();
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return true;
    if (v.isObject() || v.isArray())
        return false;
    out = getString(o, name);
    return true;
}

// A 32-bit whole number; anything else present is the wrong kind.
bool readInteger(const QJsonObject& o, const char* name, qint32& out)
{
    out = 0;
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested before the cast, since converting a double that does not fit in 32 bits
    // is undefined. 2147483648 is refused here, and so is 12.5; a number in quotes was already
    // refused above.
    if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        return false;
    out = qint32(d);
    return true;
}

// Guards g_lastReference, so two threads asking at once cannot both take the same moment.
QMutex g_referenceLock;
QDateTime g_lastReference;

} // namespace

// Builds a reference from the clock, to the millisecond, as 17 digits. If the clock has not moved
// on since the last reference, or was set back, the last moment plus 1 ms is used: two calls at
// 10:15:30.120 end in 120 and 121. The last moment is remembered only while the process runs.
QString scb_NewReference()
{
    QMutexLocker lock(&g_referenceLock);
    QDateTime at = Clock::now();
    if (g_lastReference.isValid() && at <= g_lastReference)
        at = g_lastReference.addMSecs(1);
    g_lastReference = at;
    return at.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

// The list is made here because SaveLog dereferences it without a check, even if nothing has been
// logged yet.
TSysCelbuxAPI::TSysCelbuxAPI() : m_log(std::make_shared<QStringList>()) {}

QString TSysCelbuxAPI::masked(const QString& text) const
{
    // Replacing an empty text would insert the mask between all the characters, so without a token
    // the text is returned untouched.
    if (BearerToken.isEmpty())
        return text;
    QString out = text;
    out.replace(BearerToken, kMaskedToken);
    return out;
}

// Masks the message itself, so callers may pass raw payloads and replies.
void TSysCelbuxAPI::WriteLog(const QString& message, TLogMessageType kind, TLogDirection direction)
{
    sw_AppendLogLine(m_log, sw_LogLine(masked(message), kind, direction, true));
}

// Title and explanation are joined by a carriage return. -2 gives "Duplicate reference" and its
// explanation; -9 has no row and gives "Unknown Error (-9)" with the general sentence.
QString TSysCelbuxAPI::StatusCodeToMessage(int status)
{
    for (const StatusText& s : kStatusTexts)
        if (s.status == status)
            return QLatin1String(s.title) + QLatin1Char('\r') + QLatin1String(s.explanation);
    return QStringLiteral("Unknown Error (") + QString::number(status) + QStringLiteral(")\r") +
           QStringLiteral("An unspecified error occurred.");
}

bool TSysCelbuxAPI::IsHttpsURL(const QString& url) { return url.left(8).toLower() == QLatin1String("https://"); }

// The returned header list is the only result that affects the request; the https test merely
// chooses whether a log line is written. The list is built anew for each request, so a changed
// BearerToken takes effect at the next call.
QList<QPair<QByteArray, QByteArray>> TSysCelbuxAPI::ConfigureRequest()
{
    WriteLog(QStringLiteral("ConfigureRequest: Starting HTTP request configuration"));
    WriteLog(QStringLiteral("HTTPClient.Request cleared"));
    // The transport speaks TLS 1.2 or later with chain and host checked, and plain HTTP only
    // to this machine; a token never travels in clear to another host.
    if (IsHttpsURL(URLEndpoint))
        WriteLog(QStringLiteral("ConfigureRequest: SSL for secure connection configured"));
    WriteLog(QStringLiteral("HTTP options set for error handling and parameter encoding"));
    QList<QPair<QByteArray, QByteArray>> headers{
        {"User-Agent", kUserAgent},
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=utf-8"},
        {"Connection", "keep-alive"},
    };
    // An empty token leaves the Authorization header out altogether; the request is still sent.
    if (!BearerToken.isEmpty())
        headers.append({"Authorization", "Bearer " + BearerToken.toUtf8()});
    WriteLog(QStringLiteral("HTTP headers and authentication set"));
    return headers;
}

// Keeps the masked text as the last error and logs it under the operation's name. It neither stops
// the call nor touches the reply fields, so callers return false themselves.
void TSysCelbuxAPI::fail(const char* op, const QString& text)
{
    m_lastErrorMessage = masked(text);
    WriteLog(QLatin1String(op) + QStringLiteral(": ") + text, TLogMessageType::lmtError);
}

// The bits in `reads` choose which fields the reply may overwrite. A member asked for but absent
// empties or zeroes its field, while one not asked for leaves its field alone. Reading goes on
// after a member of the wrong kind, and `wrong`, which must come in empty, keeps the first such
// name.
bool TSysCelbuxAPI::readReply(const QJsonObject& o, unsigned reads, QString& wrong)
{
    auto text = [&](unsigned bit, const char* name, QString& field) {
        if ((reads & bit) && !readText(o, name, field) && wrong.isEmpty())
            wrong = QLatin1String(name);
    };
    auto integer = [&](unsigned bit, const char* name, qint32& field) {
        if ((reads & bit) && !readInteger(o, name, field) && wrong.isEmpty())
            wrong = QLatin1String(name);
    };
    text(rTID, "TID", TransactionID);
    text(rReference, "Reference", Reference);
    text(rOldReference, "OldReference", OldReference);
    text(rCreated, "Created", Created);
    integer(rAmount, "Amount", Amount);
    text(rState, "State", State);
    integer(rStatus, "Status", Status);
    text(rError, "Error", Error);
    text(rView, "Date", Date);
    text(rView, "Time", Time);
    text(rView, "Type", Type);
    text(rView, "Recipient", Recipient);
    text(rView, "ReverseID", ReverseID);
    text(rView, "ConfirmID", ConfirmID);
    integer(rView, "Comms", Comms);
    return wrong.isEmpty();
}

// Returns an empty text when the reply answers the request, otherwise the first reason it does
// not. It looks at the reply object instead of the fields, because an absent member and an empty
// or zero one look alike once read into a field.
QString TSysCelbuxAPI::unmatched(const QJsonObject& o, unsigned matches, const QString& sentReference,
                                 qint32 sentAmount, const QString& sentTid, const QString& sentOldReference) const
{
    QString tid;
    readText(o, "TID", tid);
    if (matches & mConfirmed) {
        // Only a reply that says it succeeded, for this transaction, confirms it.
        if (!o.contains(QLatin1String("Status")))
            return QStringLiteral("it carries no Status");
        QString state;
        readText(o, "State", state);
        // The State is compared trimmed and in any case, so " failed " counts as a failure. A
        // missing State, or one not listed, does not fail the confirmation by itself.
        for (const char* failed : {"FAILED", "FAILURE", "ERROR", "DECLINED", "REJECTED"})
            if (state.trimmed().compare(QLatin1String(failed), Qt::CaseInsensitive) == 0)
                return QStringLiteral("its State is %1").arg(state);
        // The TID sent must come back; a release by reference alone has none to match.
        if (!sentTid.isEmpty() && tid.trimmed().isEmpty())
            return QStringLiteral("it carries no TID");
        if (!sentTid.isEmpty() && tid != sentTid)
            return QStringLiteral("it names the TID %1 for %2").arg(tid, sentTid);
        // Absent or null is no contradiction here: a confirmation need not repeat the references,
        // but one it does name must equal the one sent.
        const auto other = [&](const char* name, const QString& sent) {
            const QJsonValue v = o.value(QLatin1String(name));
            return !v.isUndefined() && !v.isNull() && getString(o, name) != sent;
        };
        if (other("Reference", sentReference))
            return QStringLiteral("it names the Reference %1 for %2").arg(getString(o, "Reference"), sentReference);
        if (other("OldReference", sentOldReference))
            return QStringLiteral("it names the OldReference %1 for %2")
                .arg(getString(o, "OldReference"), sentOldReference);
    }
    // A move must bring a TID, since confirming, refunding and reversing put it in their bodies to
    // name the transaction.
    if ((matches & mTID) && tid.trimmed().isEmpty())
        return QStringLiteral("it carries no TID");
    // The lenient TID test: it objects only when both sides have a TID and they differ. Together
    // with mConfirmed, the stricter test above has already run.
    if ((matches & mSentTID) && !sentTid.isEmpty() && !tid.isEmpty() && tid != sentTid)
        return QStringLiteral("it names the TID %1 for %2").arg(tid, sentTid);
    if (matches & mReference) {
        QString reference;
        readText(o, "Reference", reference);
        if (reference != sentReference)
            return reference.isEmpty()
                       ? QStringLiteral("it carries no Reference")
                       : QStringLiteral("it names the Reference %1 for %2").arg(reference, sentReference);
    }
    // mAmount insists on an Amount, mAmountIfAny accepts its absence. With 1250 sent, a reply of
    // 1200 fails either way, and a refund reply without Amount passes.
    if (matches & (mAmount | mAmountIfAny)) {
        const QJsonValue v = o.value(QStringLiteral("Amount"));
        if (v.isUndefined() || v.isNull()) {
            if (matches & mAmount)
                return QStringLiteral("it carries no Amount");
        } else {
            qint64 cents = 0;
            if (!centsOf(v, cents))
                return QStringLiteral("its Amount is not a whole number of cents");
            if (cents != sentAmount)
                return QStringLiteral("it names the Amount %1 for %2").arg(cents).arg(sentAmount);
        }
    }
    return {};
}

void TSysCelbuxAPI::keepSent(const QJsonObject& o, unsigned matches, const QString& sentReference, qint32 sentAmount,
                             const QString& sentTid)
{
    // What was sent stands. A move's TID is the reply's only when the reply named our request:
    // a release never carries another transaction's TID.
    m_unmatched = true;
    // Example for a move sent with Reference A: a reply naming A with the wrong Amount and TID 77
    // keeps 77, so that transaction can still be reversed. A reply naming Reference B leaves
    // TransactionID empty.
    QString replyReference, replyTid;
    readText(o, "Reference", replyReference);
    readText(o, "TID", replyTid);
    if (!(matches & mTID))
        TransactionID = sentTid;
    else
        TransactionID = (matches & mReference) && replyReference == sentReference ? replyTid : QString();
    // readReply may have replaced or cleared these, so the sent values are put back for whatever
    // the caller does next.
    Reference = sentReference;
    Amount = sentAmount;
}

// Carries one request from body to verdict. True means the reply was readable, the HTTP status and
// Status accepted it, and it passed the comparisons in `matches`. On false, m_sent, m_replied and
// m_unmatched tell how far the exchange got.
bool TSysCelbuxAPI::run(const char* op, const char* path, const char* label, const QString& note,
                        const QByteArray& body, unsigned reads, bool list, unsigned matches)
{
    const QString opName = QLatin1String(op) + QStringLiteral(": ");
    const QString labelText = QLatin1String(label);
    m_replied = false;
    m_sent = false;
    m_unmatched = false;
    // Copied before sending because readReply overwrites these fields; comparing the reply with
    // the fields afterwards would compare it with itself.
    const QString sentReference = Reference;
    const qint32 sentAmount = Amount;
    const QString sentTid = TransactionID;
    const QString sentOldReference = OldReference;
    WriteLog(opName + QStringLiteral("Initializing request") + note);
    const QList<QPair<QByteArray, QByteArray>> headers = ConfigureRequest();
    // The path is appended without a separator, so URLEndpoint must end with a slash: "api/" and
    // "pay" give "api/pay?ns=" followed by the name space.
    const QString url = URLEndpoint + QLatin1String(path) + QStringLiteral("?ns=") + NameSpace;
    WriteLog(opName + QStringLiteral("Requesting URL: ") + url, TLogMessageType::lmtInformation, TLogDirection::ldOut);
    WriteLog(opName + QStringLiteral("Payload: ") + QString::fromUtf8(body), TLogMessageType::lmtInformation,
             TLogDirection::ldOut);

    THttpRequest request;
    request.url = url;
    request.body = body;
    request.headers = headers;
    request.timeoutMs = ReadTimeOutMs;
    request.authorityFile = Glob().CardAuthorityFile;
    request.maxReplyBytes = kWalletReplyLimit;
    request.waitingFor = QStringLiteral("Celbux");
    const THttpReply reply = sfg_HttpSendWaiting(request);
    // Can be true although the exchange failed, for instance on a timeout after sending. The
    // service may then have acted on the request, which differs from one that never left the till.
    m_sent = reply.sent || reply.failure == THttpReply::Failure::None;

    // The failures below return before any reply is read, so the request fields still hold what
    // was sent and m_replied stays false.
    switch (reply.failure) {
    case THttpReply::Failure::None:
        break;
    case THttpReply::Failure::Timeout:
        fail(op, labelText + QStringLiteral(" request timeout error. Error details: ") + reply.error);
        return false;
    case THttpReply::Failure::Protocol:
        fail(op, labelText + QStringLiteral(" request HTTP Protocol Error. Error details: ") + reply.error);
        return false;
    case THttpReply::Failure::Socket:
    case THttpReply::Failure::Tls:
        fail(op, labelText + QStringLiteral(" request socket error. Error details: ") + reply.error +
                     QStringLiteral(" (") + reply.osError + QLatin1Char(')'));
        return false;
    default:
        fail(op, labelText + QStringLiteral(" request failed. Error details: ") + reply.error);
        return false;
    }

    m_replied = true;
    m_lastResponse = masked(QString::fromUtf8(reply.body));
    WriteLog(opName + QStringLiteral("Response received"), TLogMessageType::lmtInformation, TLogDirection::ldIn);
    WriteLog(QString::fromUtf8(reply.body), TLogMessageType::lmtInformation, TLogDirection::ldIn);

    const bool httpOk = reply.status == 200 || reply.status == 201;
    if (list) {
        bool bare = false;
        if (!readList(op, reply.body, bare))
            return false;
        // A bare list carries no Status: the HTTP status alone decides.
        return decide(op, httpOk, reply.status, reply.statusText, !bare);
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    const bool isJson = parseError.error == QJsonParseError::NoError;
    if (isJson && !doc.isObject()) {
        fail(op, labelText + QStringLiteral(" request failed. Error details: ") + kNotObject);
        return false;
    }
    if (isJson) {
        QString wrong;
        if (!readReply(doc.object(), reads, wrong)) {
            QString why = kWrongMember.arg(wrong);
            // An Amount such as 12.5 is treated as a reply that does not match, not merely as an
            // unreadable one. readInteger has set Amount to zero by now, and keepSent restores the
            // amount sent.
            if ((matches & (mAmount | mAmountIfAny)) && wrong == QLatin1String("Amount")) {
                keepSent(doc.object(), matches, sentReference, sentAmount, sentTid);
                why = kUnmatched.arg(QStringLiteral("its Amount is not a whole number of cents"));
            }
            fail(op, labelText + QStringLiteral(" request failed. Error details: ") + why);
            return false;
        }
    } else if (httpOk) {
        // An answer the till cannot read is no acceptance, whatever its status line says.
        fail(op, labelText + QStringLiteral(" request failed. Error details: ") + kNotJson);
        return false;
    }

    // Judged before the comparison, so a refusal is reported with the service's own reason instead
    // of as a missing TID or Amount.
    if (!decide(op, httpOk, reply.status, reply.statusText))
        return false;
    if (matches == mNone)
        return true;
    // Accepted: it must answer this request, or nothing is taken on it.
    const QJsonObject o = doc.object();
    // The document is certainly an object here: other JSON was turned away above, and a reply that
    // is not JSON failed either there or in decide.
    const QString why = unmatched(o, matches, sentReference, sentAmount, sentTid, sentOldReference);
    if (why.isEmpty())
        return true;
    keepSent(o, matches, sentReference, sentAmount, sentTid);
    fail(op, labelText + QStringLiteral(" request failed. Error details: ") + kUnmatched.arg(why));
    return false;
}

// Zero and positive Status values are accepted, negative ones refused. HTTP 400 with Status -12
// shows the insufficient-funds text, HTTP 500 with Status 0 shows the HTTP error, and HTTP 200
// with Status -2 is still refused. For a bare list `statusRead` is false, because Status then
// holds nothing from this reply.
bool TSysCelbuxAPI::decide(const char* op, bool httpOk, int httpStatus, const QString& statusText, bool statusRead)
{
    const bool refused = statusRead && Status < 0;
    if (!httpOk) {
        QString text = QStringLiteral("HTTP Error: %1 - %2").arg(httpStatus).arg(statusText);
        if (refused)
            text = StatusCodeToMessage(Status);
        fail(op, text);
        return false;
    }
    if (refused) {
        m_lastErrorMessage = StatusCodeToMessage(Status);
        WriteLog(QLatin1String(op) + QStringLiteral(": API Error: ") + m_lastErrorMessage, TLogMessageType::lmtError);
        return false;
    }
    return true;
}

// Accepts a bare array or an object holding the array, and reports which through `bare` so that
// run knows whether a Status was read. The rows stay raw JSON in TransactionList.
bool TSysCelbuxAPI::readList(const char* op, const QByteArray& body, bool& bare)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || (!doc.isArray() && !doc.isObject())) {
        fail(op, kListNotParsed);
        return false;
    }
    bare = doc.isArray();
    if (bare) {
        TransactionList = doc.array();
        return true;
    }
    const QJsonObject o = doc.object();
    QString wrong;
    if (!readReply(o, rState | rStatus | rError, wrong)) {
        fail(op, QStringLiteral("View payments request failed. Error details: ") + kWrongMember.arg(wrong));
        return false;
    }
    // The first of the two names that holds an array wins; a member of another kind is passed
    // over.
    for (const char* name : {"TransactionList", "transactions"}) {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isArray()) {
            TransactionList = v.toArray();
            return true;
        }
    }
    // Only a warning, with true returned, so that a refusal carrying a negative Status and no list
    // still reaches decide and gets its proper message.
    WriteLog(QLatin1String(op) +
                 QStringLiteral(": \"TransactionList\" or \"transactions\" array not found in response object."),
             TLogMessageType::lmtWarning);
    return true;
}

// Amount is handed over as text here, unlike in ConfirmBody, which passes a number. RequestDT is
// left out when empty.
QByteArray TSysCelbuxAPI::PayBody() const
{
    QByteArray b = "{";
    member(b, "Amount", QString::number(Amount));
    member(b, "Currency", Currency);
    member(b, "StoreID", StoreID);
    member(b, "VoucherNo", VoucherNo);
    member(b, "Reference", Reference);
    member(b, "Metadata", Metadata);
    if (!RequestDT.isEmpty())
        member(b, "RequestDT", RequestDT);
    return b + "}";
}

// Shared by cbWithdraw and cbDeposit, so a change to these members alters both requests.
QByteArray TSysCelbuxAPI::WithdrawBody() const
{
    QByteArray b = "{";
    member(b, "Amount", QString::number(Amount));
    member(b, "Currency", Currency);
    member(b, "StoreID", StoreID);
    member(b, "VoucherNo", VoucherNo);
    member(b, "Reference", Reference);
    member(b, "Metadata", Metadata);
    return b + "}";
}

// The amount comes from the parameter, not from the Amount field, which stays as it was. StoreID
// and Metadata are omitted when empty instead of being sent as empty texts.
QByteArray TSysCelbuxAPI::ConfirmBody(qint32 xAmount) const
{
    QByteArray b = "{";
    if (!StoreID.isEmpty())
        member(b, "StoreID", StoreID);
    member(b, "Reference", Reference);
    member(b, "OldReference", OldReference);
    member(b, "TID", TransactionID);
    member(b, "Amount", qint64(xAmount));
    if (!Metadata.isEmpty())
        member(b, "Metadata", Metadata);
    return b + "}";
}

// Names the payment by TID and OldReference; Refund2Body names the voucher and currency instead
// and carries no TID.
QByteArray TSysCelbuxAPI::RefundBody() const
{
    QByteArray b = "{";
    member(b, "Amount", QString::number(Amount));
    member(b, "TID", TransactionID);
    member(b, "OldReference", OldReference);
    member(b, "StoreID", StoreID);
    member(b, "Reference", Reference);
    member(b, "Metadata", Metadata);
    return b + "}";
}

QByteArray TSysCelbuxAPI::Refund2Body() const
{
    QByteArray b = "{";
    member(b, "Amount", QString::number(Amount));
    member(b, "Currency", Currency);
    member(b, "StoreID", StoreID);
    member(b, "VoucherNo", VoucherNo);
    member(b, "Reference", Reference);
    member(b, "Metadata", Metadata);
    return b + "}";
}

QByteArray TSysCelbuxAPI::ReverseBody() const
{
    QByteArray b = "{";
    member(b, "TID", TransactionID);
    member(b, "OldReference", OldReference);
    member(b, "StoreID", StoreID);
    member(b, "Reference", Reference);
    member(b, "Metadata", Metadata);
    return b + "}";
}

// Reference is not part of the request, yet cbViewPayment reads it from the reply, so the field's
// earlier value is lost.
QByteArray TSysCelbuxAPI::ViewPaymentBody() const
{
    QByteArray b = "{";
    member(b, "TID", TransactionID);
    member(b, "OldReference", OldReference);
    member(b, "StoreID", StoreID);
    member(b, "Metadata", Metadata);
    return b + "}";
}

// Limit and Offset select one page. One call sends one request, so a caller wanting more rows
// advances Offset itself.
QByteArray TSysCelbuxAPI::ViewPaymentsBody() const
{
    QByteArray b = "{";
    member(b, "DateFrom", DateFrom);
    member(b, "DateTo", DateTo);
    member(b, "Limit", qint64(Limit));
    member(b, "Metadata", Metadata);
    member(b, "Offset", Offset);
    member(b, "StoreID", StoreID);
    member(b, "TransactionType", TransactionType);
    return b + "}";
}

// A money move's reply names its own TID, the Reference and the Amount sent; a refund's reply
// carries no Amount of its own, but one it names must be the one sent.
bool TSysCelbuxAPI::cbPay()
{
    return run("cbPay", "pay", "Payment", QString(), PayBody(),
               rTID | rReference | rCreated | rAmount | rState | rStatus | rError, false, mTID | mReference | mAmount);
}

bool TSysCelbuxAPI::cbWithdraw()
{
    return run("cbWithdraw", "withdraw", "Withdrawal", QString(), WithdrawBody(),
               rTID | rReference | rCreated | rAmount | rState | rStatus | rError, false, mTID | mReference | mAmount);
}

bool TSysCelbuxAPI::cbDeposit()
{
    return run("cbDeposit", "deposit", "Deposit", QStringLiteral(" (Note: Not in official docs)"), WithdrawBody(),
               rTID | rReference | rCreated | rAmount | rState | rStatus | rError, false, mTID | mReference | mAmount);
}

bool TSysCelbuxAPI::cbConfirm(qint32 xAmount)
{
    // Success needs an explicit Status: on HTTP 200 without one, readInteger yields 0 and decide
    // accepts, but mConfirmed then refuses the reply. Amount and Reference are not read, so those
    // fields survive the call.
    return run("cbConfirm", "confirm", "Confirm", QString(), ConfirmBody(xAmount),
               rTID | rOldReference | rCreated | rState | rStatus | rError, false, mSentTID | mConfirmed);
}

bool TSysCelbuxAPI::cbRefund()
{
    // rAmount is left out on purpose of the reading bits: a reply without Amount would otherwise
    // zero the field. An Amount that is present is still compared, through mAmountIfAny.
    return run("cbRefund", "refund", "Voucher refund", QStringLiteral(" (by TID/OldRef)"), RefundBody(),
               rTID | rReference | rCreated | rState | rStatus | rError, false, mTID | mReference | mAmountIfAny);
}

bool TSysCelbuxAPI::cbRefund2()
{
    return run("cbRefund2", "refund2", "VoucherNo refund", QStringLiteral(" (by VoucherNo)"), Refund2Body(),
               rTID | rReference | rCreated | rState | rStatus | rError, false, mTID | mReference | mAmountIfAny);
}

bool TSysCelbuxAPI::cbViewPayment()
{
    return run("cbViewPayment", "payment", "View payment", QString(), ViewPaymentBody(),
               rTID | rReference | rOldReference | rCreated | rAmount | rState | rStatus | rError | rView);
}

bool TSysCelbuxAPI::cbReverse()
{
    // The reply's TID, Reference and OldReference replace the fields, and absent ones are cleared.
    // A caller that still needs the values it sent must keep its own copies.
    return run("cbReverse", "reverse", "Voucher reversal", QString(), ReverseBody(),
               rTID | rReference | rOldReference | rCreated | rState | rStatus | rError);
}

bool TSysCelbuxAPI::cbViewPayments()
{
    // The reading bits are 0 because readList chooses its own members.
    return run("cbViewPayments", "payments", "View payments", QString(), ViewPaymentsBody(), 0, true);
}

// Writes the whole log kept so far and replaces an existing file of that name. LogsPath and the
// name are joined as they stand, so the path must end with a separator.
bool TSysCelbuxAPI::SaveLog(const QString& fileName) const
{
    QDir().mkpath(Glob().LogsPath);
    QFile file(Glob().LogsPath + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // The permissions given to open apply only when the file is created; this narrows a file that
    // already existed.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Masked a second time because a line logged before BearerToken was set could contain it
    // unmasked.
    for (const QString& line : *m_log)
        file.write(masked(line).toUtf8() + '\n');
    return file.flush();
}

} // namespace till
