#pragma once
#include "demo-peers/FakeHttpPeer.h"

#include <QString>
#include <QStringList>

namespace till::test {

// The R&A Cellular portal as the web screens meet it, on two loopback HTTP peers: the
// portal, which answers every log-in POST with its page, and a second origin (another port)
// whose page tries the bridge from wherever it is shown. The portal's page calls
// window.external.VareviVireResponse with `messages`, in order, from `script` (by default at
// once on load).
class FakePortal {
public:
    FakePortal();
    bool listen(quint16 portalPort = 0); // the other origin on any free port

    QString loginUrl() const; // the portal's log-in address ("http://127.0.0.1:port/login")
    QString foreignUrl() const; // a page of the other origin

    QStringList messages;
    // The page's own script once it is loaded; `sendAll()` sends the messages.
    QString script = QStringLiteral("sendAll();");
    // Scripts of the portal page for the tests of the bridge.
    QString frameThenSend() const; // a frame of the other origin, then the messages
    QString navigateThenSend() const; // a main-frame navigation to the other origin, then the messages
    // A "Buy" button (element id "buy") at the page's top left that sends the messages when clicked.
    static QString buttonThenSend();

    // The log-in POSTs the portal received.
    const QList<FakeHttpRequest>& logins() const { return portal.requests; }
    // Requests the other origin received (its page shown anywhere).
    const QList<FakeHttpRequest>& foreignRequests() const { return foreign.requests; }

    // A voucher message as the portal sends it; the print text is Base64 of `printText`.
    static QString voucher(const QString& code, const QString& name, double value, double cost, bool hasVat,
                           const QByteArray& printText);
    // A print text of a voucher with a serial number, a PIN and an EAN-13 bar code.
    static QByteArray printText(const QString& serial, const QString& pin, const QString& barcode);

    FakeHttpPeer portal;
    FakeHttpPeer foreign;

private:
    QByteArray page() const;
};

} // namespace till::test
