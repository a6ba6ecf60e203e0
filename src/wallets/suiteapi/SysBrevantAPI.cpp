/*
 * Sends the suite web API's four HTTP operations and reads their replies. The public operations
 * differ just in the Op they hand to run, which builds the query from the request members, logs
 * the URL, takes the headers, picks the read time-out and sends, waiting for the answer. The
 * transport result, the HTTP status, the JSON form and the reply's CODE are then checked in that
 * order; the first that fails sets the error text and ends the run. After these checks readReply
 * copies the reply's members, some of them over request members, so an object used again sends
 * what the last reply left there.
 */
#include "wallets/suiteapi/SysBrevantAPI.h"

#include "core/SysFuncGlobal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <cmath>
#include <limits>

namespace till {

namespace {

const QByteArray kUserAgent = "BrevantTill-SuiteWebApiClient/1.0";
const QString kMasked = QStringLiteral("****");

// How a query field goes out: always (even empty), or only when set.
enum class Sent { Always, WhenSet };

struct OpInfo {
    const char* prefix; // of its log lines and failure texts
    const char* path;
    const char* method;
};
// The rows must stand in the order of TSysBrevantAPI::Op, because run passes int(op) as the index:
// Payments is 1 and takes the GET row. A new operation needs its row at the same position. The
// parameter is an int since Op is private to the class and cannot be named here.
const OpInfo& info(int op)
{
    static const OpInfo ops[] = {
        {"GeneratePaymentLink", "SHOP2SHOP/GENERATE-LINK", "POST"},
        {"GetS2SPayments", "SHOP2SHOP/GET-PAYMENTS", "GET"},
        {"UpdateS2SPaymentDocument", "SHOP2SHOP/UPDATE-PAYMENT-DOCNO", "POST"},
        {"RequestCardPayment", "LOCAL-TERMINAL-PUT/REQUEST_CARD_PAYMENT", "POST"},
    };
    return ops[op];
}

// Every character outside the unreserved set as %XX of its UTF-8 bytes, so "&", "=" and
// blanks cannot split or end a field.
QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// The shortest decimal text that reads back as the same double.
QString shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Used for the coordinates: a longitude or latitude of 0 counts as not set and is left out of the
// query.
bool nearZero(double value) { return std::fabs(value) <= 1e-12; }

// Member readers: the default when the member is missing, null or not of the kind.
QString jsonText(const QJsonObject& o, const char* name, const QString& def = QString())
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return def;
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers lose any fraction or exponent, so a CODE sent as the number 0 becomes "0",
        // the text run compares with, while 12.5 stays "12.5". The bound of 1e15 keeps the cast
        // well inside qint64.
        return d == std::floor(d) && std::fabs(d) < 1e15 ? QString::number(qint64(d)) : shortest(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Empty and not def: a CODE that is an object therefore fails in run as "" and not as "-1".
    return QString(); // an object or an array has no text
}

// Takes a JSON number or a text holding a whole number: 15 and " 15 " both give 15. A number with
// a fraction, the text "12.5" and 3000000000, which is beyond qint32, give def.
qint32 jsonInteger(const QJsonObject& o, const char* name, qint32 def = 0)
{
    const QJsonValue v = o.value(QLatin1String(name));
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return def;
        // A very large n may be rounded here, but that happens only far outside the range of
        // qint32, where the check below turns it down anyway.
        d = double(n);
    } else {
        return def;
    }
    // The range is tested while the value is still a double, because casting one that does not fit
    // in qint32 is undefined.
    if (d != std::floor(d) || d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
        return def;
    return qint32(d);
}

double jsonDouble(const QJsonObject& o, const char* name, double def = 0)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // A text can convert to infinity or NaN with ok set, so finiteness is tested as well; such
        // a value in an amount would spoil every sum it enters.
        return ok && std::isfinite(d) ? d : def;
    }
    return def;
}

// Missing members give empty text or 0 instead of an error, so a partial object still yields a
// payment. Without a STATUS its paid() answers false.
TS2SPayment paymentFrom(const QJsonObject& o)
{
    TS2SPayment p;
    p.CO = jsonText(o, "CO");
    p.BRANCH = jsonText(o, "BRANCH");
    p.RECID = jsonInteger(o, "RECID");
    p.TILL = jsonText(o, "TILL");
    p.PAYTIME = jsonText(o, "PAYTIME");
    p.TXANTYPE = jsonText(o, "TXANTYPE");
    p.BASE_TXTP = jsonText(o, "BASE_TXTP");
    p.BASE_DOCNO = jsonText(o, "BASE_DOCNO");
    // BASE_TILL, BASE_CO and BASE_BRANCH are not read: they stay empty.
    p.UUID = jsonText(o, "UUID");
    p.DEVICESERIAL = jsonText(o, "DEVICESERIAL");
    p.TXANID = jsonText(o, "TXANID");
    p.ORDERID = jsonText(o, "ORDERID");
    p.REFERENCE = jsonText(o, "REFERENCE");
    p.AMOUNT = jsonDouble(o, "AMOUNT");
    p.FEEAMOUNT = jsonDouble(o, "FEEAMOUNT");
    p.PROFITAMOUNT = jsonDouble(o, "PROFITAMOUNT");
    p.STATUS = jsonText(o, "STATUS");
    p.STATUS_REASON = jsonText(o, "STATUS_REASON");
    p.ORGANISATIONID = jsonText(o, "ORGANISATIONID");
    p.SHOPCODE = jsonText(o, "SHOPCODE");
    p.DEBITACCOUNT_SHOPCODE = jsonText(o, "DEBITACCOUNT_SHOPCODE");
    p.DEBITACCOUNT_NAME = jsonText(o, "DEBITACCOUNT_NAME");
    p.DEBITACCOUNT_ORGID = jsonText(o, "DEBITACCOUNT_ORGID");
    p.CREATEDBY = jsonText(o, "CREATEDBY");
    p.DTO = jsonText(o, "DTO");
    return p;
}

} // namespace

// One query field of an operation: its name and how its value is written.
struct TSysBrevantAPI::Field {
    const char* name;
    Sent sent;
    // One of these four pointers is set per field, and which one it is decides how query writes
    // the value and when it counts as set. They point at members of the client and are used only
    // while query runs.
    const QString* text = nullptr;
    const qint32* count = nullptr;
    const int* seconds = nullptr;
    const double* degrees = nullptr;
};

// The address is read once, here, so a later change of the setting does not reach an object
// already made. It has to end in "/", as run appends the path without a separator.
TSysBrevantAPI::TSysBrevantAPI() : BaseURL(Glob().SuiteApiAddress), m_log(std::make_shared<QStringList>())
{
    // A setting of blanks alone counts as not set and gives way to the default address.
    if (BaseURL.trimmed().isEmpty())
        BaseURL = QString::fromLatin1(kDefaultSuiteApiAddress);
}

TSysBrevantAPI::~TSysBrevantAPI() = default;

bool TSysBrevantAPI::IsHttpsURL(const QString& url) { return url.left(8).toLower() == QLatin1String("https://"); }

QString TSysBrevantAPI::masked(const QString& text) const
{
    // The test for an empty id is needed: an empty search text would match between all characters
    // and fill the line with masks.
    if (!AppIDSecret || AppID.isEmpty())
        return text;
    QString out = text;
    out.replace(AppID, kMasked);
    return out;
}

// Masking is done here, ahead of both ways into the log, so callers pass raw text, as run does
// with the reply body. The queued way hands over the shared list and not this object.
void TSysBrevantAPI::WriteLog(const QString& message, TLogMessageType kind, TLogDirection direction)
{
    const QString line = sw_LogLine(masked(message), kind, direction, false);
    if (LogOnCallingThread)
        m_log->append(line);
    else
        sw_AppendLogLine(m_log, line);
}

// Lists the operation's fields in sending order, then writes them in one loop. For Generate with
// Code "A&B", AmountCents 1250 and all else empty or 0, the result is
// "code=A%26B&amount_cents=1250&is_live=": is_live goes out empty, whereas Reference and timeout
// drop out.
QString TSysBrevantAPI::query(Op op) const
{
    using S = Sent;
    QList<Field> fields;
    // These helpers keep the address of their argument, so pass members only; a temporary would be
    // gone before the loop below reads it.
    auto text = [&](const char* name, S sent, const QString& v) { fields.append({name, sent, &v}); };
    auto count = [&](const char* name, S sent, const qint32& v) { fields.append({name, sent, nullptr, &v}); };
    auto seconds = [&](const char* name, S sent, const int& v) { fields.append({name, sent, nullptr, nullptr, &v}); };
    auto degrees = [&](const char* name, const double& v) {
        fields.append({name, S::WhenSet, nullptr, nullptr, nullptr, &v});
    };
    // The callers' description of themselves, sent when set.
    auto caller = [&] {
        text("module", S::WhenSet, Module);
        text("usercode", S::WhenSet, UserCode);
        text("app_name", S::WhenSet, AppName);
        text("version", S::WhenSet, Version);
        text("deviceid", S::WhenSet, DeviceId);
        degrees("longitude", Longitude);
        degrees("latitude", Latitude);
    };
    switch (op) {
    case Op::Generate:
        text("code", S::Always, Code);
        count("amount_cents", S::Always, AmountCents);
        text("is_live", S::Always, IsLive);
        text("Reference", S::WhenSet, Reference);
        seconds("timeout", S::WhenSet, Timeout);
        caller();
        break;
    case Op::Payments:
        // The list query sends ReponseTimeOut as its "timeout", where Generate and Card send
        // Timeout. In run the same value also sets how long the till waits.
        seconds("timeout", S::WhenSet, ReponseTimeOut);
        text("txnid", S::WhenSet, TxnID);
        text("reference", S::WhenSet, Reference);
        text("shopcode", S::WhenSet, ShopCodeParam);
        break;
    case Op::Update:
        text("shopcode", S::Always, ShopCodeParam);
        text("txnid", S::Always, TxnID);
        text("base_txtp", S::WhenSet, TxTp);
        text("base_docno", S::WhenSet, DocNo);
        text("base_till", S::WhenSet, TillNo);
        text("base_co", S::WhenSet, CO);
        text("base_branch", S::WhenSet, Branch);
        text("base_deviceid", S::WhenSet, Base_DeviceId);
        caller();
        break;
    case Op::Card:
        // The card request names its fields even when they are empty or 0, for example
        // "timeout=0"; just docno and reference drop out. It lists the caller's fields itself
        // instead of using caller(), which would skip empty ones and add the coordinates.
        text("platform", S::Always, Platform);
        text("queue", S::Always, Queue);
        text("terminalid", S::Always, TerminalID);
        seconds("timeout", S::Always, Timeout);
        seconds("device_timeout", S::Always, DeviceTimeout);
        count("amount_cents", S::Always, AmountCents);
        text("shopcode", S::Always, ShopCodeParam);
        text("docno", S::WhenSet, DocNo);
        text("reference", S::WhenSet, Reference);
        text("card_print_slip", S::Always, CardPrintSlip);
        text("show_tips", S::Always, ShowTips);
        text("module", S::Always, Module);
        text("usercode", S::Always, UserCode);
        text("app_name", S::Always, AppName);
        text("version", S::Always, Version);
        text("deviceid", S::Always, DeviceId);
        break;
    }
    QStringList parts;
    for (const Field& f : std::as_const(fields)) {
        QString value;
        // Not set means an empty text, a number of 0 or below, or a coordinate next to 0. For a
        // field marked Always this is ignored, so an amount of 0 still goes out as
        // "amount_cents=0".
        bool set = true;
        if (f.text) {
            value = encoded(*f.text);
            set = !f.text->isEmpty();
        } else if (f.count) {
            value = QString::number(*f.count);
            set = *f.count > 0;
        } else if (f.seconds) {
            value = QString::number(*f.seconds);
            set = *f.seconds > 0;
        } else {
            value = shortest(*f.degrees);
            set = !nearZero(*f.degrees);
        }
        if (f.sent == Sent::WhenSet && !set)
            continue;
        parts << QLatin1String(f.name) + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char('&'));
}

// Sends nothing itself: it logs the set-up steps and returns the headers, which run puts into the
// request.
QList<QPair<QByteArray, QByteArray>> TSysBrevantAPI::ConfigureRequest()
{
    WriteLog(QStringLiteral("ConfigureRequest: Starting HTTP request configuration"));
    WriteLog(QStringLiteral("HTTPClient.Request cleared"));
    // TLS 1.2 or later with the chain and the host name checked; plain HTTP only to this
    // machine (the transport refuses any other address).
    if (IsHttpsURL(BaseURL))
        WriteLog(QStringLiteral("ConfigureRequest: SSL for secure connection configured"));
    WriteLog(QStringLiteral("HTTP options set for error handling and parameter encoding"));
    QList<QPair<QByteArray, QByteArray>> headers{
        {"User-Agent", kUserAgent},
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=utf-8"},
    };
    // An empty value adds no header at all, so the service never sees a blank "app-id" or "co".
    auto custom = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            headers.append({QByteArray(name), value.toUtf8()});
    };
    custom("app-id", AppID);
    custom("co", CO);
    custom("branch", Branch);
    // This header and the query's "shopcode" come from two separate members, ShopCodeHeader and
    // ShopCodeParam; setting one does not set the other.
    custom("shopcode", ShopCodeHeader);
    custom("client", Client);
    WriteLog(QStringLiteral("HTTP headers and authentication set"));
    return headers;
}

// Takes two texts because the log line may carry the operation's name where LastErrorMessage does
// not. The error text is masked here, the log line in WriteLog.
void TSysBrevantAPI::fail(const QString& logLine, const QString& text)
{
    m_lastErrorMessage = masked(text);
    WriteLog(logLine, TLogMessageType::lmtError);
}

bool TSysBrevantAPI::GenerateS2SPaymentLink() { return run(Op::Generate); }
bool TSysBrevantAPI::GetS2SPayments() { return run(Op::Payments); }
bool TSysBrevantAPI::UpdateS2SPaymentDocument() { return run(Op::Update); }
bool TSysBrevantAPI::RequestS2SCardPayment() { return run(Op::Card); }

// True means HTTP 200 and CODE "0". On false the members that readReply fills keep their earlier
// values, apart from the payment list, which a payments run empties at its start.
bool TSysBrevantAPI::run(Op op)
{
    const OpInfo& o = info(int(op));
    const QString prefix = QLatin1String(o.prefix);
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    // Emptied before sending, since readReply appends and a failed query must not show the
    // payments of the one before.
    if (op == Op::Payments)
        m_results.clear();
    WriteLog(prefix + QStringLiteral(": Initializing request"));

    const QString q = query(op);
    QString url = BaseURL + QLatin1String(o.path);
    // A payments query without filters or time-out is empty and then gets no "?". The other
    // operations have fields that always go out, so their query is never empty.
    if (op != Op::Payments || !q.isEmpty())
        url += QLatin1Char('?') + q;
    WriteLog(prefix + QStringLiteral(": Requesting URL: ") + url, TLogMessageType::lmtInformation,
             TLogDirection::ldOut);
    const QList<QPair<QByteArray, QByteArray>> headers = ConfigureRequest();

    // Every wait is bounded: where the service's own time-out leaves one open, the till sets it.
    switch (op) {
    case Op::Generate:
        // A ReponseTimeOut of 60 gives 60000 ms; 0 or less gives the plain 30 seconds.
        m_readTimeOutMs = ReponseTimeOut > 0 ? ReponseTimeOut * 1000 : kSuiteApiPlainWaitSeconds * 1000;
        break;
    case Op::Payments:
        // The wait is five seconds longer than the "timeout" sent, so the service can answer at
        // its limit before the till gives up: 20 gives 25000 ms. Without a time-out, a positive
        // wait left by an earlier operation on this object is kept, otherwise it is 30 seconds.
        if (ReponseTimeOut > 0)
            m_readTimeOutMs = ReponseTimeOut * 1000 + 5000;
        else if (m_readTimeOutMs <= 0)
            m_readTimeOutMs = kSuiteApiPlainWaitSeconds * 1000;
        break;
    case Op::Update:
        // A negative time-out counts as 0, which leaves 5000 ms; the usual 60 gives 65000.
        m_readTimeOutMs = qMax(0, ReponseTimeOut) * 1000 + 5000;
        break;
    case Op::Card:
        // Built on Timeout and not on ReponseTimeOut, because Timeout is what the card query
        // sends. With 90 the till waits (90 + 10) * 1000 = 100000 ms, so the service's own
        // time-out answer can still arrive.
        m_readTimeOutMs = (qMax(0, Timeout) + kSuiteApiCardWaitMarginSeconds) * 1000;
        break;
    }

    THttpRequest request;
    request.method = QLatin1String(o.method);
    request.url = url;
    request.headers = headers;
    request.timeoutMs = m_readTimeOutMs;
    request.authorityFile = Glob().CardAuthorityFile;
    request.maxReplyBytes = kSuiteApiReplyLimit;
    const THttpReply reply = sfg_HttpSendWaiting(request);

    if (reply.failure != THttpReply::Failure::None) {
        const QString text = prefix + QStringLiteral(" failed. Details: ") + reply.error;
        fail(text, text);
        return false;
    }
    // Kept before the status and the JSON are checked, so LastResponse also holds the body of an
    // HTTP error or of a reply that cannot be parsed.
    m_lastResponse = masked(QString::fromUtf8(reply.body));
    WriteLog(prefix + QStringLiteral(": Response received"), TLogMessageType::lmtInformation, TLogDirection::ldIn);
    WriteLog(QString::fromUtf8(reply.body), TLogMessageType::lmtInformation, TLogDirection::ldIn);

    // Other success codes such as 204 fail too. For a 404 LastErrorMessage reads "HTTP Error: 404
    // - Not Found", and the log line has the operation's name in front.
    if (reply.status != 200) {
        const QString text = QStringLiteral("HTTP Error: %1 - %2").arg(reply.status).arg(reply.statusText);
        fail(prefix + QStringLiteral(": ") + text, text);
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    // A reply that is valid JSON but an array at the top parses without error, hence the second
    // test.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString text = prefix + QStringLiteral(": Failed to parse JSON response.");
        fail(text, text);
        return false;
    }
    const QJsonObject object = doc.object();
    // A reply without CODE reads as "-1" and fails below. The comparison is by text, so "0" and
    // the number 0 pass but "00" does not.
    m_responseCode = jsonText(object, "CODE", QStringLiteral("-1"));
    m_responseMessage = jsonText(object, "MESSAGE", QStringLiteral("Unknown error"));
    if (m_responseCode != QLatin1String("0")) {
        const QString text = QStringLiteral("API Error: [") + m_responseCode + QStringLiteral("] ") + m_responseMessage;
        fail(text, text);
        return false;
    }
    readReply(op, object);
    return true;
}

// Runs after CODE was found to be "0" and reports no failure of its own: a missing member becomes
// empty or 0 and the operation still answers true, so callers must check the values they need.
void TSysBrevantAPI::readReply(Op op, const QJsonObject& o)
{
    switch (op) {
    case Op::Generate:
        // Replaces the reference that was sent; a reply without REFERENCE leaves it empty.
        Reference = jsonText(o, "REFERENCE");
        m_url = jsonText(o, "URL");
        m_urlCode = jsonText(o, "URLCODE");
        m_hubUrl = jsonText(o, "HUBURL");
        return;
    case Op::Payments: {
        const QJsonValue result = o.value(QLatin1String("RESULT"));
        // Items that are not objects are skipped, and an empty array is a success with an empty
        // list.
        if (result.isArray()) {
            for (const QJsonValue& item : result.toArray())
                if (item.isObject())
                    m_results.append(paymentFrom(item.toObject()));
        } else {
            // Without an array the reply object itself is read as one payment. A reply of just
            // CODE and MESSAGE thus gives a single entry with an empty STATUS, so judge by paid()
            // and not by the length of the list.
            m_results.append(paymentFrom(o));
        }
        return;
    }
    case Op::Update:
        return;
    case Op::Card:
        m_requestId = jsonText(o, "REQUEST_ID");
        // From here the reply overwrites TxnID, Reference, ShopCodeParam, AmountCents and Amount.
        // Set them again before another request on this object, or it sends the reply's values,
        // which are 0 or empty where a member was missing.
        TxnID = jsonText(o, "TXANID");
        Reference = jsonText(o, "REFERENCE");
        ShopCodeParam = jsonText(o, "SHOPCODE");
        m_status = jsonText(o, "STATUS");
        m_statusReason = jsonText(o, "STATUS_REASON");
        m_deviceSerial = jsonText(o, "DEVICESERIAL");
        m_payTime = jsonText(o, "PAYTIME");
        AmountCents = jsonInteger(o, "AMOUNT_CENTS");
        m_feeAmountCents = jsonInteger(o, "FEEAMOUNT_CENTS");
        m_totalAmountCents = jsonInteger(o, "TOTAL_AMOUNT_CENTS");
        Amount = jsonDouble(o, "AMOUNT");
        m_feeAmount = jsonDouble(o, "FEEAMOUNT");
        m_totalAmount = jsonDouble(o, "TOATAL_AMOUNT"); // the service's own spelling
        return;
    }
}

} // namespace till
