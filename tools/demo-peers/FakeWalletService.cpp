/*
 * Plays a wallet service over an HTTP peer, answering each operation from its own queue of
 * scripted answers or from a default. The peer's request hook fixes the TID and time of the
 * request, picks an answer, books its effect in the list of moves, then hands it to the peer.
 * Answers may carry markers, which the rewrite hook fills from the request body and that same TID
 * and time. Both hooks share this state, so a request's reply must be rewritten before the next
 * request is taken. Booking uses the rewritten reply too, so the moves agree with what the client
 * reads.
 */
#include "demo-peers/FakeWalletService.h"

#include <QJsonDocument>

namespace till::test {

namespace {
// Stands for "the request's own value" in a scripted body.
const QByteArray kOwnReference = "@Reference@";
const QByteArray kOwnTid = "@TID@";
// The quotes belong to the marker: replacing them too turns the JSON string into a bare number, so
// "Amount":"@Amount@" becomes "Amount":1500.
const QByteArray kOwnAmount = "\"@Amount@\"";
const QByteArray kOwnTime = "@Created@";

// These paths open a new move. A "confirm" changes one that exists, and a "payment" look-up
// changes none.
bool isMove(const QString& path)
{
    for (const char* p : {"pay", "withdraw", "deposit", "refund", "refund2", "reverse"})
        if (path == QLatin1String(p))
            return true;
    return false;
}

// Takes the amount as a JSON string or number: "1500" and 1500 both give 1500. A missing Amount
// reads as 0, which in a confirmation means release.
qint64 centsSent(const QJsonObject& sent)
{
    const QJsonValue v = sent.value(QStringLiteral("Amount"));
    return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble());
}
} // namespace

FakeWalletService::FakeWalletService()
{
    peer.onRequest = [this](const FakeHttpRequest& request) {
        const QString path = pathOf(request);
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        const QString tid = sent.value(QStringLiteral("TID")).toString();
        // A confirmation keeps the TID it names; any other request uses up a number, look-ups
        // included. From 5001: a pay gets 5001, a look-up uses 5002, the next pay gets 5003.
        m_tid = path == QLatin1String("confirm") && !tid.isEmpty() ? tid : QString::number(nextTid++);
        m_at = QDateTime::currentDateTime();
        // Called before the script is read, so the callback can still script the answer to this
        // very request.
        if (onRequest)
            onRequest(path, request);
        QList<FakeHttpAnswer>& script = m_scripts[path];
        FakeHttpAnswer answer = !script.isEmpty()                  ? script.takeFirst()
                                : path == QLatin1String("payment") ? lookUp(sent)
                                                                   : accepted();
        // Booked before the drop below: a lost reply still leaves its move in the account, as when
        // a service did the work and the line then failed. The scripted answer is used up as well.
        account(path, sent, answer);
        if (m_drops.value(path) > 0) {
            --m_drops[path];
            answer = FakeHttpAnswer::close();
        }
        // Put in front, so that this request gets it ahead of answers already waiting in the peer.
        peer.answers.prepend(answer);
    };
    peer.rewrite = [this](const FakeHttpRequest& request, const QByteArray& reply) { return rewrite(request, reply); };
}

QByteArray FakeWalletService::rewrite(const FakeHttpRequest& request, const QByteArray& reply) const
{
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    QByteArray body = reply;
    body.replace(kOwnReference, sent.value(QStringLiteral("Reference")).toString().toUtf8());
    body.replace(kOwnTid, m_tid.toUtf8());
    body.replace(kOwnTime, m_at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8());
    const QJsonValue amount = sent.value(QStringLiteral("Amount"));
    // The cast to an integer keeps large amounts in plain digits; as a double, 1234567 would be
    // written 1.23457e+06.
    body.replace(kOwnAmount,
                 amount.isString() ? amount.toString().toUtf8() : QByteArray::number(qint64(amount.toDouble())));
    return body;
}

// Searches by TID alone when one is given, else by reference, where reversals are passed over;
// with both empty nothing matches. The pointer goes into the list, so it must not be kept across
// an append to moves.
FakeWalletService::Move* FakeWalletService::find(const QString& tid, const QString& reference)
{
    for (Move& m : moves)
        if (!tid.isEmpty() ? m.tid == tid
                           : (!reference.isEmpty() && m.reference == reference && m.path != QLatin1String("reverse")))
            return &m;
    return nullptr;
}

void FakeWalletService::account(const QString& path, const QJsonObject& sent, const FakeHttpAnswer& answer)
{
    // Only answers of these two kinds can change the account; a scripted close, for instance,
    // books nothing.
    if (answer.kind != FakeHttpAnswer::Kind::Reply && answer.kind != FakeHttpAnswer::Kind::Held)
        return;
    if (answer.status != 200 && answer.status != 201)
        return;
    // The reply is read with its markers filled, so the TID booked is the one the client sees. The
    // rewriting looks only at the request's body, hence a request with nothing else set.
    FakeHttpRequest request;
    request.body = QJsonDocument(sent).toJson(QJsonDocument::Compact);
    const QJsonObject reply = QJsonDocument::fromJson(rewrite(request, answer.body)).object();
    // A negative Status is a refusal. A reply without a Status reads as 0 and counts as accepted.
    if (reply.value(QStringLiteral("Status")).toInt() < 0)
        return;
    const QString replyTid = reply.value(QStringLiteral("TID")).toString();
    if (isMove(path)) {
        if (replyTid.isEmpty())
            return;
        Move m;
        m.path = path;
        m.tid = replyTid;
        m.reference = sent.value(QStringLiteral("Reference")).toString();
        m.voucher = sent.value(QStringLiteral("VoucherNo")).toString();
        m.cents = centsSent(sent);
        m.at = m_at;
        // A reversal names the move it takes back by TID, and takes over that move's cents in
        // place of the amount sent. If no move has that TID, the amount sent stays.
        if (path == QLatin1String("reverse")) {
            m.target = sent.value(QStringLiteral("TID")).toString();
            for (const Move& t : std::as_const(moves))
                if (t.tid == m.target)
                    m.cents = t.cents;
        }
        moves << m;
        return;
    }
    if (path != QLatin1String("confirm"))
        return;
    // The TID comes first; OldReference is tried only when the TID is absent or unknown.
    Move* m = find(sent.value(QStringLiteral("TID")).toString(), QString());
    if (!m)
        m = find(QString(), sent.value(QStringLiteral("OldReference")).toString());
    // A move is settled once: repeating a confirmation, or sending 0 after a -1, changes nothing.
    if (!m || m->state != Move::State::Open)
        return;
    if (centsSent(sent) == -1) {
        m->state = Move::State::Confirmed;
        // The reversed move changes only now, not when the reversal was asked for. Pay 5001 is
        // confirmed and reversal 5002 names it: once 5002 gets its -1, 5002 is Confirmed and 5001
        // Reversed, so standing("pay") falls by one. A target still open is left as it is.
        if (m->path == QLatin1String("reverse"))
            if (Move* target = find(m->target, QString()); target && target->state == Move::State::Confirmed)
                target->state = Move::State::Reversed;
    } else {
        m->state = Move::State::Released;
    }
}

// Answers with the oldest matching move, by TID if sent, else by OldReference. Reversals are
// skipped even when asked for by their own TID; their effect shows in the state of the move they
// took back.
FakeHttpAnswer FakeWalletService::lookUp(const QJsonObject& sent) const
{
    const QString tid = sent.value(QStringLiteral("TID")).toString();
    const QString reference = sent.value(QStringLiteral("OldReference")).toString();
    for (const Move& m : moves) {
        if (m.path == QLatin1String("reverse") || (!tid.isEmpty() ? m.tid != tid : m.reference != reference))
            continue;
        // Indexed by the number of Move::State, so the order must follow that enum: Released is 2
        // and gives "Failed".
        static const char* const kStates[] = {"Pending", "Success", "Failed", "Reversed"};
        QJsonObject o{{QStringLiteral("TID"), m.tid},
                      {QStringLiteral("Reference"), m.reference},
                      {QStringLiteral("Amount"), m.cents},
                      {QStringLiteral("Type"), m.path},
                      {QStringLiteral("State"), QLatin1String(kStates[int(m.state)])},
                      {QStringLiteral("Status"), 0}};
        // A reversed move was confirmed first, so it carries both ids.
        if (m.state == Move::State::Confirmed || m.state == Move::State::Reversed)
            o.insert(QStringLiteral("ConfirmID"), QStringLiteral("C-") + m.tid);
        if (m.state == Move::State::Reversed)
            o.insert(QStringLiteral("ReverseID"), QStringLiteral("R-") + m.tid);
        return FakeHttpAnswer::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    return refused(-6, QStringLiteral("Invalid TID"));
}

int FakeWalletService::standing(const QString& path) const
{
    int n = 0;
    for (const Move& m : moves)
        n += m.path == path && m.state == Move::State::Confirmed;
    return n;
}

qint64 FakeWalletService::standingCents(const QString& path) const
{
    qint64 cents = 0;
    for (const Move& m : moves)
        if (m.path == path && m.state == Move::State::Confirmed)
            cents += m.cents;
    return cents;
}

bool FakeWalletService::listen(FakeHttpPeer::Certificate certificate) { return peer.listenHttps(certificate); }
bool FakeWalletService::listenHttp(quint16 port) { return peer.listenHttp(port); }

void FakeWalletService::script(const QString& path, const FakeHttpAnswer& answer) { m_scripts[path] << answer; }

FakeHttpAnswer FakeWalletService::accepted(const QJsonObject& extra)
{
    QJsonObject o{{QStringLiteral("TID"), QString::fromLatin1(kOwnTid)},
                  {QStringLiteral("Reference"), QString::fromLatin1(kOwnReference)},
                  {QStringLiteral("Amount"), QStringLiteral("@Amount@")},
                  {QStringLiteral("Created"), QString::fromLatin1(kOwnTime)},
                  {QStringLiteral("State"), QStringLiteral("SUCCESS")},
                  {QStringLiteral("Status"), 0},
                  {QStringLiteral("Error"), QString()}};
    // An extra field replaces the default of the same name: a TID given here takes the marker's
    // place, and is then the one the account books.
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
    // The query goes first, so a slash inside it is not taken for a path separator:
    // "/api/pay?x=a/b" gives "pay".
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
    // An index past the last request yields an empty object, not a failure.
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
