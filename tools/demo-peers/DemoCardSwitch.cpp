/*
 * Plays a card switch over a fake HTTP peer, with JSON in and out. The constructor hooks answer()
 * to the peer, and each request then passes the checks on path, body and reference before it is
 * taken as a reversal or a card transaction. Every way through answer() puts exactly one reply at
 * the head of the peer's list. Approvals are kept by reference in approved until a reversal
 * removes them, and one counter numbers the requests that pass those first checks.
 */
#include "demo-peers/DemoCardSwitch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace till::demopeers {

using test::FakeHttpAnswer;
using test::FakeHttpRequest;

namespace {

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// For requests that can't be taken as sent, answered with an HTTP error status. A card that is
// declined goes another way, as a normal reply with its own response code.
FakeHttpAnswer refusal(const char* code, const QString& text, int status = 400,
                       const QByteArray& statusText = "Bad Request")
{
    return FakeHttpAnswer::json(
        compact({{QStringLiteral("response_code"), QLatin1String(code)}, {QStringLiteral("response_text"), text}}),
        status, statusText);
}

// A whole number of cents, sent as a JSON number; absent is 0 (a withdrawal sends none).
bool centsOf(const QJsonObject& o, const char* name, qint64& cents)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined()) {
        cents = 0;
        return true;
    }
    // A value that is no number turns into -1 and fails. The range is tested before the cast,
    // because casting a double that doesn't fit is undefined. The last test refuses fractions:
    // 12.5 casts to 12, which is not equal.
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d < 0 || d > 1e12 || d != double(qint64(d)))
        return false;
    cents = qint64(d);
    return true;
}

} // namespace

DemoCardSwitch::DemoCardSwitch()
{
    // The handler keeps this object's address, so the object must stay where it is for as long as
    // the peer can call it.
    peer.onRequest = [this](const FakeHttpRequest& request) { answer(request); };
}

void DemoCardSwitch::answer(const FakeHttpRequest& request)
{
    // Anything from the '?' on is dropped, so "/card?x=1" is handled as "/card".
    const qsizetype query = request.path.indexOf('?');
    const QByteArray path = query < 0 ? request.path : request.path.left(query);
    // A body that doesn't parse gives a document that is no object, and is refused below. An
    // unknown path is refused first, whatever its body.
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (path != "/card" && path != "/reverse") {
        peer.answers.prepend(
            refusal("12", QStringLiteral("Unknown operation: ") + QString::fromUtf8(path), 404, "Not Found"));
        return;
    }
    if (!doc.isObject()) {
        peer.answers.prepend(refusal("30", QStringLiteral("Malformed request: the body is not a JSON object")));
        return;
    }
    const QJsonObject sent = doc.object();
    const QString reference = sent.value(QStringLiteral("reference")).toString();
    // Approvals are filed by reference, so one without it could not be reversed later. A reference
    // that is not a JSON string reads as empty too.
    if (reference.isEmpty()) {
        peer.answers.prepend(refusal("30", QStringLiteral("Malformed request: no reference")));
        return;
    }
    // Reversals, declines and invalid transactions use up a number as well, so the numbers of
    // approved payments can have gaps.
    const int n = ++m_next;
    if (path == "/reverse") {
        // The reversal's answer names the reversal itself; what it takes back stands no more.
        const QString original = sent.value(QStringLiteral("original_reference")).toString();
        // Removing a reference that isn't there does nothing, so a repeated or unknown reversal is
        // still approved and counted.
        approved.remove(original);
        ++reversals;
        peer.answers.prepend(
            FakeHttpAnswer::json(compact({{QStringLiteral("response_code"), QStringLiteral("00")},
                                          {QStringLiteral("response_text"), QStringLiteral("Approved")},
                                          {QStringLiteral("reference"), reference},
                                          {QStringLiteral("original_reference"), original}})));
        return;
    }
    const QString tran = sent.value(QStringLiteral("tran")).toString();
    qint64 amount = 0, cash = 0;
    // An absent amount or cash passes as 0 here; a negative, fractional or non-numeric one is
    // refused.
    if (!QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("60"),
                     QStringLiteral("70")}
             .contains(tran) ||
        !centsOf(sent, "amount", amount) || !centsOf(sent, "cash", cash)) {
        peer.answers.prepend(refusal("12", QStringLiteral("Invalid transaction: tran, amount or cash")));
        return;
    }
    // With amount 5000 and cash 2000, tran "60" totals 5000 and the others 7000.
    const qint64 total = tran == QLatin1String("60") ? amount : amount + cash;
    QJsonObject reply{{QStringLiteral("reference"), reference},
                      {QStringLiteral("tran"), tran},
                      {QStringLiteral("pos"), sent.value(QStringLiteral("pos"))},
                      {QStringLiteral("store"), sent.value(QStringLiteral("store"))}};
    // Amounts are echoed just when they were sent, so the till doesn't get back a 0 it never gave.
    if (sent.contains(QStringLiteral("amount")))
        reply.insert(QStringLiteral("amount"), amount);
    if (sent.contains(QStringLiteral("cash")))
        reply.insert(QStringLiteral("cash"), cash);
    // The limit itself is still approved. Since centsOf refuses negatives, the low case is a total
    // of 0, as when both fields are absent. A decline leaves approved unchanged.
    if (total > kDemoCardLimitCents || total <= 0) {
        reply.insert(QStringLiteral("response_code"), total <= 0 ? QStringLiteral("13") : QStringLiteral("51"));
        reply.insert(QStringLiteral("response_text"),
                     total <= 0 ? QStringLiteral("Invalid amount") : QStringLiteral("Insufficient funds"));
        peer.answers.prepend(FakeHttpAnswer::json(compact(reply)));
        return;
    }
    // The total is what is recorded, so cash counts wherever it was added above.
    approved.insert(reference, total);
    const QString seq = QString::number(n);
    reply.insert(QStringLiteral("response_code"), QStringLiteral("00"));
    reply.insert(QStringLiteral("response_text"), QStringLiteral("Approved"));
    reply.insert(QStringLiteral("card"), kDemoCardNumber);
    reply.insert(QStringLiteral("card_name"), QStringLiteral("DEMO VISA"));
    // Padded from the same counter: request 7 gives D00007, DEMO00000007 and a plain 7 for seq. A
    // longer number widens the text and is not cut.
    reply.insert(QStringLiteral("authID"), QStringLiteral("D%1").arg(n, 5, 10, QLatin1Char('0')));
    reply.insert(QStringLiteral("rrn"), QStringLiteral("DEMO%1").arg(n, 8, 10, QLatin1Char('0')));
    reply.insert(QStringLiteral("seq"), seq);
    reply.insert(QStringLiteral("merchant_id"), QStringLiteral("DEMO-MERCHANT"));
    reply.insert(QStringLiteral("sign"), false);
    reply.insert(QStringLiteral("card_entry"), QStringLiteral("Chip"));
    reply.insert(QStringLiteral("card_pin"), QStringLiteral("PIN verified"));
    reply.insert(QStringLiteral("aid"), QStringLiteral("A0000000031010"));
    reply.insert(QStringLiteral("apl"), QStringLiteral("DEMO VISA"));
    reply.insert(QStringLiteral("acc_type"), QStringLiteral("Cheque"));
    peer.answers.prepend(FakeHttpAnswer::json(compact(reply)));
}

} // namespace till::demopeers
