/*
 * Plays the wallet service for a test by hooking two callbacks of a FakeHttpPeer. For each request
 * the first hook picks the scripted answer for its path, or accepted(), and puts it at the front
 * of peer.answers; the second fills the placeholders in a reply from the JSON the request carried.
 * Answers are queued before their request arrives, or from onRequest; the query methods read back
 * peer.requests.
 */
#include "support/FakeWalletService.h"

#include <QJsonDocument>

namespace till::test {

namespace {
// Stands for "the request's own value" in a scripted body.
const QByteArray kOwnReference = "@Reference@";
const QByteArray kOwnTid = "@TID@";
// The quotes belong to the placeholder: replacing them too turns the JSON string into a bare
// number, so "@Amount@" becomes 1500.
const QByteArray kOwnAmount = "\"@Amount@\"";
} // namespace

FakeWalletService::FakeWalletService()
{
    peer.onRequest = [this](const FakeHttpRequest& request) {
        const QString path = pathOf(request);
        if (onRequest)
            onRequest(path, request);
        // Looked up after onRequest has run, so an answer the test scripts inside that callback
        // already serves this request.
        QList<FakeHttpAnswer>& script = m_scripts[path];
        peer.answers.prepend(script.isEmpty() ? accepted() : script.takeFirst());
    };
    peer.rewrite = [this](const FakeHttpRequest& request, const QByteArray& reply) {
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QByteArray body = reply;
        body.replace(kOwnReference, sent.value(QStringLiteral("Reference")).toString().toUtf8());
        QString tid = sent.value(QStringLiteral("TID")).toString();
        // A confirmation keeps the TID it sent; otherwise the counter moves on, also for a reply
        // without the placeholder. Two payments get 5001 and 5002.
        if (pathOf(request) != QLatin1String("confirm") || tid.isEmpty())
            tid = QString::number(nextTid++);
        body.replace(kOwnTid, tid.toUtf8());
        // An absent Amount reads as 0, and a fraction is cut off.
        const QJsonValue amount = sent.value(QStringLiteral("Amount"));
        body.replace(kOwnAmount, amount.isString() ? amount.toString().toUtf8()
                                                   : QByteArray::number(qint64(amount.toDouble())));
        return body;
    };
}

bool FakeWalletService::listen(FakeHttpPeer::Certificate certificate) { return peer.listenHttps(certificate); }
bool FakeWalletService::listenHttp() { return peer.listenHttp(); }

void FakeWalletService::script(const QString& path, const FakeHttpAnswer& answer) { m_scripts[path] << answer; }

FakeHttpAnswer FakeWalletService::accepted(const QJsonObject& extra)
{
    QJsonObject o{{QStringLiteral("TID"), QString::fromLatin1(kOwnTid)},
                  {QStringLiteral("Reference"), QString::fromLatin1(kOwnReference)},
                  {QStringLiteral("Amount"), QStringLiteral("@Amount@")},
                  {QStringLiteral("Created"), QStringLiteral("2026-03-02 10:15:00")},
                  {QStringLiteral("State"), QStringLiteral("SUCCESS")},
                  {QStringLiteral("Status"), 0},
                  {QStringLiteral("Error"), QString()}};
    // Runs last so that extra replaces a default of the same name, for example Status.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return FakeHttpAnswer::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

FakeHttpAnswer FakeWalletService::refused(int status, const QString& error, int httpStatus)
{
    const QJsonObject o{{QStringLiteral("Reference"), QString::fromLatin1(kOwnReference)},
                        {QStringLiteral("State"), QStringLiteral("FAILED")},
                        {QStringLiteral("Status"), status},
                        {QStringLiteral("Error"), error}};
    return FakeHttpAnswer::json(QJsonDocument(o).toJson(QJsonDocument::Compact), httpStatus,
                                httpStatus == 200 ? QByteArray("OK") : QByteArray("Unauthorized"));
}

QString FakeWalletService::pathOf(const FakeHttpRequest& request)
{
    // "/api/pay?x=1" loses its query, then keeps what follows the last slash: "pay".
    QString path = QString::fromUtf8(request.path);
    path = path.section(QLatin1Char('?'), 0, 0);
    return path.section(QLatin1Char('/'), -1);
}

QList<FakeHttpRequest> FakeWalletService::requestsTo(const QString& path) const
{
    QList<FakeHttpRequest> out;
    for (const FakeHttpRequest& r : peer.requests)
        if (pathOf(r) == path)
            out << r;
    return out;
}

QJsonObject FakeWalletService::body(const QString& path, int index) const
{
    // An index past the last request yields a default request, and so an empty object.
    return QJsonDocument::fromJson(requestsTo(path).value(index).body).object();
}

QStringList FakeWalletService::paths() const
{
    QStringList out;
    for (const FakeHttpRequest& r : peer.requests)
        out << pathOf(r);
    return out;
}

} // namespace till::test
