#pragma once
#include "demo-peers/FakeHttpPeer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace till::test {

// A Glory cash recycler's SOAP service on FakeHttpPeer (HTTP or HTTPS on 127.0.0.1): the
// operations the till calls, answered from the device's state with the schema elements under
// a namespace prefix. It keeps each request and the cash it dispensed.
class FakeRecycler {
public:
    FakeRecycler();

    bool listenHttps();
    bool listenHttp(quint16 port = 0);
    // The service's endpoint.
    QString address() const;

    // Scripted states: the status code reported and what the device does.
    enum class State {
        Idle, // 1
        Counting, // 4: during an intake every cash status poll finds the next of `arriving`
        CashIn, // 3
        ChangePaid, // 7: the change waits in the exit
        Jammed, // 13: every payout refused with 100
        DoorOpen, // 18: every payout refused with 100
        OutOfCoins, // 1, without any coin in stock
        Resetting, // 8
    };
    void setState(State state);
    int statusCode = 1;
    int statusCodeAfterReset = 1;
    bool refusePayouts = false;

    struct Cash {
        int fv; // cents
        int pieces;
    };
    // One machine (the demo's): the inventory lists the stock as the device's cash (type 3) and
    // as dispensable (type 4) with levels read from its pieces; a collection takes its pieces
    // out of the stock (to the safe) or is refused whole. Otherwise `cassette` alone is type 3,
    // as the readers' tests script it.
    bool oneMachine = false;
    QList<Cash> stock; // dispensable (Cash type 4)
    QList<Cash> cassette; // in the collection cassette (unit 4056 / 4084)
    QList<Cash> inserted; // taken in during the intake
    QList<Cash> arriving; // what each counting poll adds to `inserted`
    QList<Cash> collected; // moved into the collection box
    qint64 salesTotal = 0; // cents, as the last sales total said

    // The result each operation answers (absent: 0, or the device's own judgement).
    QHash<QString, int> results;
    QString sessionId = QStringLiteral("SESSION-42");
    QString user = QStringLiteral("till");
    QString prefix = QStringLiteral("n");
    QString schemaNamespace;

    enum class Fault {
        SoapFault, // 500 with a SOAP fault
        Http500, // 500 with a page of text
        Silence, // never answers
        Cut, // promises more than it sends
        Close, // hangs up without a word
        Malformed, // not XML
        Oversized, // a reply past the client's cap
        WrongType, // a number that is not one
        Gzip, // the reply gzip-coded
        OtherOperation, // a well-formed reply of another operation
        DispenseThenDrop, // a payout: dispenses, then hangs up
    };
    // Faults per operation, taken one per call.
    QHash<QString, QList<Fault>> faults;
    // When set, an operation not in it gets a SOAP fault naming it and changes nothing.
    QStringList knownOperations;
    // Runs as each request arrives, before it is answered.
    std::function<void(const QString& operation, const FakeHttpRequest&)> onOperation;

    QStringList operations() const; // the SOAPAction of each request, unquoted
    QList<QByteArray> bodies(const QString& operation) const;
    qint64 dispensedCents = 0;
    int payouts = 0;

    FakeHttpPeer peer;

    // The reply text of an operation as the device would send it now (tests of the readers).
    QByteArray envelope(const QString& responseElement, int result, const QByteArray& members) const;
    static qint64 totalOf(const QList<Cash>& cash);

private:
    FakeHttpAnswer answer(const FakeHttpRequest& request);
    QByteArray reply(const QString& operation, const QByteArray& body);
    QByteArray header() const;
    QByteArray cashElement(int type, const QList<Cash>& cash, bool levels = false) const;
    QByteArray statusElement() const;
    QByteArray q(const char* name) const;
    bool dispense(qint64 cents, QList<Cash>& paid);
};

QByteArray fakeGzip(const QByteArray& data);

} // namespace till::test
