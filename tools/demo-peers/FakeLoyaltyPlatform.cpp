/*
 * Answers loyalty requests through the FakeHttpPeer it owns. The constructor hooks the peer's
 * onRequest, so the answer to each request is chosen as it arrives and put at the head of the
 * peer's queue. The path without root and query picks a script queue; when that is empty, the
 * fallback looks up the card or reports success. Holders and scripts are read at that moment, so
 * tests may change them between requests.
 */
#include "demo-peers/FakeLoyaltyPlatform.h"

#include <QJsonDocument>

namespace till::test {

namespace {
const QString kRoot = QStringLiteral("/zr/");

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
} // namespace

FakeLoyaltyPlatform::FakeLoyaltyPlatform()
{
    peer.onRequest = [this](const FakeHttpRequest& request) {
        const QString path = pathOf(request);
        // The test's hook runs first, so a script or cardholder it sets already counts for this
        // request.
        if (onRequest)
            onRequest(path, request);
        // An unknown path gets an empty list here, which leads to the unscripted answer.
        QList<FakeHttpAnswer>& script = m_scripts[path];
        peer.answers.prepend(script.isEmpty() ? unscripted(path, request) : script.takeFirst());
    };
}

bool FakeLoyaltyPlatform::listen(FakeHttpPeer::Certificate certificate) { return peer.listenHttps(certificate); }

bool FakeLoyaltyPlatform::listenHttp(quint16 port) { return peer.listenHttp(port); }

// The peer's address ends in "/", so "zr" is added without one.
QString FakeLoyaltyPlatform::baseUrl() const { return peer.baseUrl() + QStringLiteral("zr"); }

// A second holder with the same number replaces the first.
void FakeLoyaltyPlatform::addCardholder(const Cardholder& holder) { m_holders[holder.number] = holder; }

// The pointer leads into m_holders, so edits made through it show in the next cardholder answer.
FakeLoyaltyPlatform::Cardholder* FakeLoyaltyPlatform::cardholder(const QString& number)
{
    const auto it = m_holders.find(number);
    return it == m_holders.end() ? nullptr : &it.value();
}

QJsonObject FakeLoyaltyPlatform::record(const Cardholder& h)
{
    // Threshold and balance are QJsonValue, so a test can send a string or null where a number is
    // usual.
    const QJsonObject partner{{QStringLiteral("allowLoadFunds"), h.allowLoadFunds},
                              {QStringLiteral("cardholderDisplay"), h.cardholderDisplay},
                              {QStringLiteral("operatorDisplay"), h.operatorDisplay},
                              {QStringLiteral("partnerNumber"), h.partnerNumber},
                              {QStringLiteral("posSlipMessage"), h.posSlipMessage},
                              {QStringLiteral("requestOverride"), h.requestOverride},
                              {QStringLiteral("saveYourChangeThreshold"), h.threshold},
                              {QStringLiteral("totalAvailableBalance"), h.balance}};
    const QJsonObject holder{{QStringLiteral("cardholderName"), h.name},
                             {QStringLiteral("cardholderNumber"), h.number},
                             {QStringLiteral("cellNumberPrompt"), h.cellNumberPrompt},
                             {QStringLiteral("eReceiptOptedIn"), h.eReceiptOptedIn},
                             {QStringLiteral("registered"), h.registered},
                             {QStringLiteral("partnerSpecificSettings"), partner}};
    return QJsonObject{{QStringLiteral("cardholder"), holder}};
}

// Answers queued for one path are used up in order; after the last, the path falls back to
// unscripted().
void FakeLoyaltyPlatform::script(const QString& path, const FakeHttpAnswer& answer) { m_scripts[path] << answer; }

FakeHttpAnswer FakeLoyaltyPlatform::success(int status)
{
    return FakeHttpAnswer::json(compact({{QStringLiteral("status"), QStringLiteral("SUCCESS")},
                                         {QStringLiteral("transactionReference"), QStringLiteral("ZR-000123")}}),
                                status, status == 201 ? QByteArray("Created") : QByteArray("OK"));
}

FakeHttpAnswer FakeLoyaltyPlatform::statusZero()
{
    return failure(503, QStringLiteral("0"), QStringLiteral("Platform maintenance"));
}

FakeHttpAnswer FakeLoyaltyPlatform::failure(int httpStatus, const QString& status, const QString& message)
{
    QByteArray text = "Error";
    if (httpStatus == 404)
        text = "Not Found";
    else if (httpStatus == 500)
        text = "Internal Server Error";
    else if (httpStatus == 503)
        text = "Service Unavailable";
    return FakeHttpAnswer::json(
        compact({{QStringLiteral("status"), status}, {QStringLiteral("errorMessage"), message}}), httpStatus, text);
}

FakeHttpAnswer FakeLoyaltyPlatform::redirect(const QString& location)
{
    FakeHttpAnswer a = FakeHttpAnswer::json(QByteArray(), 307, "Temporary Redirect");
    a.headers.append({"Location", location.toUtf8()});
    return a;
}

FakeHttpAnswer FakeLoyaltyPlatform::unscripted(const QString& path, const FakeHttpRequest& request) const
{
    // "v2/cardholder" matches as well as "cardholder", but "newcardholder" does not.
    if (path == QLatin1String("cardholder") || path.endsWith(QLatin1String("/cardholder"))) {
        // A body that is not JSON, or a cardNumber sent as a number, gives an empty string here,
        // which is looked up like any other number.
        const QString card =
            QJsonDocument::fromJson(request.body).object().value(QStringLiteral("cardNumber")).toString();
        const auto it = m_holders.find(card);
        if (it == m_holders.end())
            return failure(404, QStringLiteral("404"), QStringLiteral("Cardholder not found"));
        return FakeHttpAnswer::json(compact(record(*it)));
    }
    return success();
}

QString FakeLoyaltyPlatform::pathOf(const FakeHttpRequest& request)
{
    // "/zr/transaction/redeem?x=1" becomes "transaction/redeem"; a path outside the root keeps its
    // leading slash.
    QString path = QString::fromUtf8(request.path).section(QLatin1Char('?'), 0, 0);
    if (path.startsWith(kRoot))
        path = path.mid(kRoot.size());
    return path;
}

QList<FakeHttpRequest> FakeLoyaltyPlatform::requestsTo(const QString& path) const
{
    QList<FakeHttpRequest> out;
    for (const FakeHttpRequest& r : peer.requests)
        if (pathOf(r) == path)
            out << r;
    return out;
}

QByteArray FakeLoyaltyPlatform::bodyOf(const QString& path, int index) const
{
    // value() gives a default request for an index out of range, so the result is then an empty
    // body.
    return requestsTo(path).value(index).body;
}

QStringList FakeLoyaltyPlatform::paths() const
{
    QStringList out;
    for (const FakeHttpRequest& r : peer.requests)
        out << pathOf(r);
    return out;
}

} // namespace till::test
