#pragma once
#include "demo-peers/FakeHttpPeer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace till::test {

// The Celbux wallet service on FakeHttpPeer (HTTPS on 127.0.0.1), answering each operation's
// path from a script of its own. An unscripted request is accepted: Status 0, the request's
// own Reference and Amount (in cents) back and a TID of the service's (the TID sent, for a
// confirmation). It keeps every request's path, body and headers (peer.requests), and an
// account of the moves it accepted: a move stands once its -1 confirmation was taken, a 0
// releases it, a confirmed reversal takes it back. An unscripted look-up ("payment") answers
// from that account.
class FakeWalletService {
public:
    FakeWalletService();
    bool listen(FakeHttpPeer::Certificate certificate = FakeHttpPeer::Certificate::Good);
    bool listenHttp(quint16 port = 0);
    // The address a till is given: "https://localhost:port/".
    QString endpoint() const { return peer.baseUrl(); }

    // What the next request to this path ("pay", "confirm", "refund", ...) gets.
    void script(const QString& path, const FakeHttpAnswer& answer);
    static FakeHttpAnswer accepted(const QJsonObject& extra = {});
    static FakeHttpAnswer refused(int status, const QString& error, int httpStatus = 200);
    // The next `count` requests to this path are served as ever (the account takes them) and
    // their replies are lost: the connection closes without a word.
    void dropReplies(const QString& path, int count = 1) { m_drops[path] += count; }

    // The requests to one path, in order, and their bodies read as objects.
    QList<FakeHttpRequest> requestsTo(const QString& path) const;
    QJsonObject body(const QString& path, int index = 0) const;
    // Every path asked, in order.
    QStringList paths() const;
    static QString pathOf(const FakeHttpRequest& request);

    // One move the service accepted.
    struct Move {
        enum class State { Open, Confirmed, Released, Reversed };
        QString path, tid, reference, voucher, target; // target: the TID a reversal takes back
        qint64 cents = 0;
        QDateTime at; // when the service took the request
        State state = State::Open;
    };
    QList<Move> moves;
    // The moves of that path ("withdraw", "deposit", ...) that stand, and their cents.
    int standing(const QString& path) const;
    qint64 standingCents(const QString& path) const;

    FakeHttpPeer peer;
    // Runs before each answer (the test looks at the till's database in the middle).
    std::function<void(const QString& path, const FakeHttpRequest&)> onRequest;
    int nextTid = 5001;

private:
    QByteArray rewrite(const FakeHttpRequest& request, const QByteArray& reply) const;
    void account(const QString& path, const QJsonObject& sent, const FakeHttpAnswer& answer);
    FakeHttpAnswer lookUp(const QJsonObject& sent) const;
    Move* find(const QString& tid, const QString& reference);

    QMap<QString, QList<FakeHttpAnswer>> m_scripts;
    QMap<QString, int> m_drops;
    QString m_tid; // the TID of the request being answered
    QDateTime m_at; // when the request being answered came
};

} // namespace till::test
