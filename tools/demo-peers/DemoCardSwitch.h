#pragma once
#include "demo-peers/FakeHttpPeer.h"

#include <QMap>
#include <QString>

namespace till::demopeers {

// The demo's card issuer: a Junction card switch (issuer "TJ", JSON over HTTP on 127.0.0.1)
// that approves purchases, refunds and cash withdrawals with the demo card and takes back what
// it approved. An amount above the demo card's limit is declined "51" (insufficient funds);
// a request it cannot read gets the switch's own refusal (HTTP 400 with its code).
inline const QString kDemoCardNumber = QStringLiteral("4000001234560001"); // shown masked
inline constexpr qint64 kDemoCardLimitCents = 500000; // R 5000.00 a request

class DemoCardSwitch {
public:
    DemoCardSwitch();
    bool listen(quint16 port) { return peer.listenHttp(port); }
    quint16 port() const { return peer.port(); }

    test::FakeHttpPeer peer;
    // What stands approved and not reversed, by the request's reference: its cents.
    QMap<QString, qint64> approved;
    int reversals = 0;

private:
    void answer(const test::FakeHttpRequest& request);
    int m_next = 0; // the switch's own sequence (authorisation, retrieval reference)
};

} // namespace till::demopeers
