/*
 * Sends the loyalty platform's requests and sorts each reply into an outcome the caller reads
 * back. The setters collect the address and headers, and the four operations all go through
 * execute, which clears the last outcome before it sends. ConfigurationError is a separate step
 * for the caller to take before an operation, as execute does not call it. Reading the JSON is
 * separate too: the caller hands the reply's text to ExtractFailedResponse or LoadFromJson.
 */
#include "wallets/loyalty/InfinityAPI.h"

#include "core/SysFuncGlobal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace till {

namespace {

const QByteArray kUserAgent = "BrevantTill-LoyaltyClient/1.0";

// A member as text: a string as it stands, a number as its decimal text; anything else empty.
QString textOf(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isString())
        return v.toString();
    if (!v.isDouble())
        return QString();
    const double d = v.toDouble();
    // From this size on a double has no room for ten true decimals, so its shortest exact form is
    // used instead.
    if (std::fabs(d) >= 1e15)
        return QString::fromLatin1(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    // 12.5 is written "12.5000000000" and trimmed to "12.5"; 100 is trimmed to "100." and then
    // "100". The point stops the loop, so zeros of the whole part stay.
    QByteArray text = QByteArray::number(d, 'f', 10);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return QString::fromLatin1(text);
}

// The object is written only on success. Empty text, broken JSON and a top-level array all give
// false.
bool parseObject(const QString& text, QJsonObject& object)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    object = doc.object();
    return true;
}

} // namespace

TInfinityAPI::TInfinityAPI() = default;
TInfinityAPI::~TInfinityAPI() = default;

// A name already in the list gets its new value in place, so setting it twice still sends one
// header, in its first position.
void TInfinityAPI::setHeader(const QByteArray& name, const QString& value)
{
    for (auto& h : m_platformHeaders)
        if (h.first == name) {
            h.second = value.toUtf8();
            return;
        }
    m_platformHeaders.append({name, value.toUtf8()});
}

void TInfinityAPI::SetUsername(const QString& value)
{
    m_username = value;
    setHeader("X-USERNAME", value);
}

void TInfinityAPI::SetPassword(const QString& value) { setHeader("X-PASSWORD", value); }

void TInfinityAPI::SetPlatformType(const QString& value)
{
    m_platformType = value;
    setHeader("X-PLATFORM-TYPE", value);
}

void TInfinityAPI::SetAPIRequestTimeout(int ms)
{
    // 10000 followed by 20000 leaves 10000. A 0 leaves it unset, and execute then uses
    // kLoyaltyDefaultTimeoutMs.
    if (m_timeoutMs == 0)
        m_timeoutMs = ms;
}

QList<QPair<QByteArray, QByteArray>> TInfinityAPI::Headers() const
{
    QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Type", "application/json"},
    };
    headers += m_platformHeaders;
    headers += {{"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                {"Accept-Charset", "utf-8, *;q=0.8"},
                {"User-Agent", kUserAgent}};
    return headers;
}

// Checks the same header list that execute sends and returns the first reason found, the address
// before the headers.
QString TInfinityAPI::ConfigurationError() const
{
    QString reason;
    if (!sfg_HttpAddressAllowed(m_baseUrl, reason))
        return reason;
    for (const auto& h : Headers())
        if (!sfg_HttpHeaderAllowed(h.first, h.second, reason))
            return reason;
    return QString();
}

bool TInfinityAPI::execute(const char* method, const char* path, const QByteArray& body, bool storeStatus)
{
    // Cleared so that no reader takes an earlier outcome for this one. APIRequestStatusCode and
    // the texts from ExtractFailedResponse are not reset here and keep their last values.
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    m_sent = false;
    m_replyLost = false;
    m_httpStatus = 0;

    QString base = m_baseUrl.trimmed();
    // Leaves exactly one slash before the path: a base ending in "/api//" with "cardholder" gives
    // "/api/cardholder".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    THttpRequest request;
    request.method = QLatin1String(method);
    request.url = base + QLatin1Char('/') + QLatin1String(path);
    request.body = body;
    request.headers = Headers();
    request.timeoutMs = m_timeoutMs > 0 ? m_timeoutMs : kLoyaltyDefaultTimeoutMs;
    request.authorityFile = Glob().CardAuthorityFile;
    request.maxReplyBytes = kLoyaltyReplyLimit;
    request.maxRedirects = kLoyaltyMaxRedirects;
    request.waitingFor = QStringLiteral("Zuridude Rewards");
    const THttpReply reply = sfg_HttpSendWaiting(request);
    // A complete reply proves the request left, whatever the sent flag says.
    m_sent = reply.sent || reply.failure == THttpReply::Failure::None;

    if (reply.failure != THttpReply::Failure::None) {
        // No reply: a cut or oversized body is no answer either.
        m_lastErrorMessage = reply.error;
        // Only a request that went out can have been acted on: one that never left took nothing.
        m_replyLost = reply.sent &&
                      (reply.failure == THttpReply::Failure::Timeout ||
                       reply.failure == THttpReply::Failure::Protocol || reply.failure == THttpReply::Failure::Socket);
        return false;
    }
    m_httpStatus = reply.status;
    const QString text = QString::fromUtf8(reply.body);
    if (reply.status >= 200 && reply.status <= 299) {
        if (storeStatus)
            APIRequestStatusCode = reply.status;
        m_lastResponse = text;
        return true;
    }
    // The body is kept here beside the error text, so the caller can still read the platform's own
    // status from it. For the other failures below it goes into the message only, and LastResponse
    // stays empty.
    if (reply.status >= 500 && reply.status <= 599) {
        m_lastErrorMessage = kLoyaltyServerError.arg(reply.status).arg(reply.statusText);
        m_lastResponse = text;
        return false;
    }
    if (storeStatus)
        APIRequestStatusCode = reply.status;
    // The body is filled in last, so a "%1" inside it is not taken for a placeholder.
    m_lastErrorMessage = kLoyaltyRequestFailed.arg(reply.status).arg(text);
    return false;
}

bool TInfinityAPI::CardholderAuthenticate(const QByteArray& body) { return execute("PUT", "cardholder", body, false); }

bool TInfinityAPI::RedeemTransaction(const QByteArray& body)
{
    // The one operation that stores the HTTP status in APIRequestStatusCode; the others leave it
    // as it was.
    return execute("POST", "transaction/redeem", body, true);
}

bool TInfinityAPI::RedeemReverseTransaction(const QByteArray& body)
{
    return execute("POST", "transaction/redeem-reverse", body, false);
}

bool TInfinityAPI::LoadFunds(const QByteArray& body) { return execute("POST", "transaction/load-funds", body, false); }

void TInfinityAPI::ExtractFailedResponse(const QString& json)
{
    QJsonObject o;
    if (!parseObject(json, o))
        return;
    // Tested for presence, because a member that is there but null would give an empty text and
    // clear the field, while an absent one must leave it alone.
    if (o.contains(QLatin1String("status")))
        m_apiStatusCode = textOf(o, "status");
    if (o.contains(QLatin1String("errorMessage")))
        m_apiErrorMessage = textOf(o, "errorMessage");
}

bool TInfinityCardholder::LoadFromJson(const QString& json)
{
    QJsonObject o;
    if (!parseObject(json, o))
        return false;
    const QJsonValue holder = o.value(QLatin1String("cardholder"));
    // Still true with no "cardholder" object, and both records stay as they were, so true alone
    // does not mean a cardholder was found.
    if (!holder.isObject())
        return true;
    const QJsonObject c = holder.toObject();
    CardholderInfo.CardholderName = textOf(c, "cardholderName");
    CardholderInfo.CardholderNumber = textOf(c, "cardholderNumber");
    CardholderInfo.CellNumberPrompt = textOf(c, "cellNumberPrompt");
    CardholderInfo.EReceiptOptedIn = textOf(c, "eReceiptOptedIn");
    const QJsonValue partner = c.value(QLatin1String("partnerSpecificSettings"));
    // Without this object the partner settings keep their earlier values, whereas the cardholder
    // fields are overwritten each time, with empty text for an absent member.
    if (partner.isObject()) {
        const QJsonObject p = partner.toObject();
        TPartnerSpecificSettings& s = PartnerSpecificSettings;
        s.AllowLoadFunds = textOf(p, "allowLoadFunds");
        s.CardholderDisplay = textOf(p, "cardholderDisplay");
        s.OperatorDisplay = textOf(p, "operatorDisplay");
        s.PartnerNumber = textOf(p, "partnerNumber");
        s.POSSlipMessage = textOf(p, "posSlipMessage");
        s.RequestOverride = textOf(p, "requestOverride");
        s.SaveYourChangeThreshold = textOf(p, "saveYourChangeThreshold");
        s.TotalAvailableBalance = textOf(p, "totalAvailableBalance");
    }
    CardholderInfo.Registered = textOf(c, "registered");
    return true;
}

} // namespace till
