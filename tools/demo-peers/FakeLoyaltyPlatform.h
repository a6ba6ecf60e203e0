#pragma once
#include "demo-peers/FakeHttpPeer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

namespace till::test {

// The Zuridude Rewards loyalty platform on FakeHttpPeer (HTTPS on 127.0.0.1, under "/zr").
// "cardholder" answers from the cardholder records it holds (404 with a body for an unknown
// card); the transactions answer 200 {"status":"SUCCESS"}, unless a path has a script of its
// own. It keeps every request's path, headers and body (peer.requests).
class FakeLoyaltyPlatform {
public:
    struct Cardholder {
        QString name, number, cellNumberPrompt = QStringLiteral("No"), eReceiptOptedIn = QStringLiteral("Yes"),
                              registered = QStringLiteral("Yes");
        QString allowLoadFunds = QStringLiteral("Yes"), cardholderDisplay = QStringLiteral("Welcome back"),
                operatorDisplay = QStringLiteral("Offer the points"), partnerNumber = QStringLiteral("P-77"),
                posSlipMessage = QStringLiteral("Thank you for being a member"), requestOverride = QStringLiteral("No");
        QJsonValue threshold = 10.0; // "saveYourChangeThreshold"
        QJsonValue balance = 250.5; // "totalAvailableBalance"
    };

    FakeLoyaltyPlatform();
    bool listen(FakeHttpPeer::Certificate certificate = FakeHttpPeer::Certificate::Good);
    bool listenHttp(quint16 port = 0);
    // "https://localhost:port/zr" (or "http://127.0.0.1:port/zr"), without the closing "/".
    QString baseUrl() const;

    void addCardholder(const Cardholder& holder);
    Cardholder* cardholder(const QString& number); // null when unknown
    static QJsonObject record(const Cardholder& holder);
    // The next request to the path ("cardholder", "transaction/redeem", ...) gets this answer.
    void script(const QString& path, const FakeHttpAnswer& answer);

    static FakeHttpAnswer success(int status = 200);
    // 503 with status "0": the platform cannot authenticate, rewards go on.
    static FakeHttpAnswer statusZero();
    static FakeHttpAnswer failure(int httpStatus, const QString& status, const QString& message);
    // A 307 to the address.
    static FakeHttpAnswer redirect(const QString& location);

    QList<FakeHttpRequest> requestsTo(const QString& path) const;
    QByteArray bodyOf(const QString& path, int index = 0) const;
    QStringList paths() const;
    static QString pathOf(const FakeHttpRequest& request);

    FakeHttpPeer peer;
    std::function<void(const QString& path, const FakeHttpRequest&)> onRequest;

private:
    FakeHttpAnswer unscripted(const QString& path, const FakeHttpRequest& request) const;
    QMap<QString, QList<FakeHttpAnswer>> m_scripts;
    QMap<QString, Cardholder> m_holders;
};

} // namespace till::test
