#pragma once
#include "support/FakeHttpPeer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace till::test {

// The Celbux wallet service on FakeHttpPeer (HTTPS on 127.0.0.1), answering each operation's
// path from a script of its own. An unscripted request is accepted: Status 0, the request's
// own Reference and Amount (in cents) back and a TID of the service's (the TID sent, for a
// confirmation). It keeps
// every request's path, body and headers (peer.requests).
class FakeWalletService {
public:
    FakeWalletService();
    bool listen(FakeHttpPeer::Certificate certificate = FakeHttpPeer::Certificate::Good);
    bool listenHttp();
    // The address a till is given: "https://localhost:port/".
    QString endpoint() const { return peer.baseUrl(); }

    // What the next request to this path ("pay", "confirm", "refund", ...) gets.
    void script(const QString& path, const FakeHttpAnswer& answer);
    static FakeHttpAnswer accepted(const QJsonObject& extra = {});
    static FakeHttpAnswer refused(int status, const QString& error, int httpStatus = 200);

    // The requests to one path, in order, and their bodies read as objects.
    QList<FakeHttpRequest> requestsTo(const QString& path) const;
    QJsonObject body(const QString& path, int index = 0) const;
    // Every path asked, in order.
    QStringList paths() const;
    static QString pathOf(const FakeHttpRequest& request);

    FakeHttpPeer peer;
    // Runs before each answer (the test looks at the till's database in the middle).
    std::function<void(const QString& path, const FakeHttpRequest&)> onRequest;
    int nextTid = 5001;

private:
    QMap<QString, QList<FakeHttpAnswer>> m_scripts;
};

} // namespace till::test
