#pragma once
#include "demo-peers/FakeHttpPeer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace till::test {

// The suite web API on FakeHttpPeer (HTTPS or HTTP on 127.0.0.1): each path answers from a
// script of its own ("SHOP2SHOP/GET-PAYMENTS", ...); an unscripted request gets {"CODE":"0"}.
// Every request is kept, with its query split into fields in the order sent.
class FakeSuiteApi {
public:
    FakeSuiteApi();
    bool listen(FakeHttpPeer::Certificate certificate = FakeHttpPeer::Certificate::Good);
    bool listenHttp(quint16 port = 0);
    // The base address a client is given: "https://localhost:port/v2/".
    QString baseUrl() const { return peer.baseUrl() + QStringLiteral("v2/"); }

    void script(const QString& path, const FakeHttpAnswer& answer);

    // The path under the base address, without the query ("SHOP2SHOP/GENERATE-LINK").
    static QString pathOf(const FakeHttpRequest& request);
    // The raw query ("" when the URL had no "?"), and whether it had one.
    static QByteArray rawQuery(const FakeHttpRequest& request);
    static bool hasQuery(const FakeHttpRequest& request);
    // The fields, decoded, in order.
    static QList<QPair<QString, QString>> fields(const FakeHttpRequest& request);
    static QString field(const FakeHttpRequest& request, const QString& name);

    FakeHttpPeer peer;
    // Runs as each request arrives, before its answer is picked.
    std::function<void(const FakeHttpRequest&)> onRequest;
    // The requests to that path, in order.
    QList<FakeHttpRequest> requestsTo(const QString& path) const;

private:
    QMap<QString, QList<FakeHttpAnswer>> m_scripts;
};

} // namespace till::test
