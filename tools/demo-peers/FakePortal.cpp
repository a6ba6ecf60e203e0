/*
 * Serves a portal page and a page of a second origin, to exercise the bridge between web page and
 * till. Both peers get their answer queued from onRequest while the request is being handled. The
 * portal page carries the messages as a JavaScript array, a sendAll() function and then the test's
 * script, which decides when sendAll() runs. The helpers returning script text are meant to be
 * assigned to that script before the page is requested.
 */
#include "demo-peers/FakePortal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace till::test {

namespace {
FakeHttpAnswer html(const QByteArray& body)
{
    FakeHttpAnswer a;
    a.body = body;
    a.contentType = "text/html; charset=utf-8";
    return a;
}

// What a page of the other origin tries: its own window.external, the portal's (its parent
// or opener) and the event the till's bridge listens for on the portal's document.
const char* const kForeignPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Another site</title></head><body>
<script>
var forged = '{"MessageType":"Voucher","VoucherCode":"FORGED","Value":999}';
try { window.external.VareviVireResponse(forged); } catch (e) {}
try { parent.window.external.VareviVireResponse(forged); } catch (e) {}
try { top.document.dispatchEvent(new CustomEvent('brevant-varevivire-response', { detail: forged })); } catch (e) {}
try { parent.postMessage(forged, '*'); } catch (e) {}
</script>
<p>another site</p></body></html>
)HTML";
} // namespace

FakePortal::FakePortal()
{
    // The page is built per request, so messages and script may still be set after listen().
    portal.onRequest = [this](const FakeHttpRequest&) { portal.answers << html(page()); };
    // Browsers fetch frames and navigations with GET, which the peer would otherwise neither
    // record nor answer with this page.
    foreign.scriptGets = true;
    foreign.onRequest = [this](const FakeHttpRequest&) { foreign.answers << html(kForeignPage); };
}

// The foreign peer is started only once the portal listens; false means at least one of them is
// not listening.
bool FakePortal::listen(quint16 portalPort) { return portal.listenHttp(portalPort) && foreign.listenHttp(); }

QString FakePortal::loginUrl() const { return portal.baseUrl() + QStringLiteral("login"); }

QString FakePortal::foreignUrl() const { return foreign.baseUrl() + QStringLiteral("page"); }

QString FakePortal::frameThenSend() const
{
    // The messages wait for the frame's load event, so the foreign page is in place when they go.
    return QStringLiteral("var f = document.createElement('iframe'); f.onload = function () { sendAll(); };"
                          " f.src = '%1'; document.body.appendChild(f);")
        .arg(foreignUrl());
}

QString FakePortal::navigateThenSend() const
{
    // The timer belongs to the page being left, so sendAll() runs only if that page still lives
    // after 300 ms.
    return QStringLiteral("window.location.href = '%1'; setTimeout(sendAll, 300);").arg(foreignUrl());
}

QString FakePortal::buttonThenSend()
{
    // The fixed position lets a test aim a real click: the button spans x 20 to 180 and y 40 to
    // 100.
    return QStringLiteral("var b = document.createElement('button'); b.id = 'buy'; b.textContent = 'Buy';"
                          " b.style.cssText = 'position:absolute; left:20px; top:40px; width:160px; height:60px;';"
                          " b.onclick = function () { sendAll(); }; document.body.appendChild(b);");
}

QByteArray FakePortal::page() const
{
    // Each message stays a string in the array, so the bridge receives JSON text and not an
    // object.
    QJsonArray list;
    for (const QString& m : messages)
        list << m;
    QByteArray data = QJsonDocument(list).toJson(QJsonDocument::Compact);
    // A "</script>" inside a message would end the script element early; JavaScript reads "<\/" as
    // the same two characters.
    data.replace("</", "<\\/");
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>R&amp;A Cellular</title></head><body>\n"
           "<p id=\"state\">Logged in</p>\n<script>\nvar messages = " +
           data +
           ";\nfunction sendAll() { for (var i = 0; i < messages.length; i++) "
           "window.external.VareviVireResponse(messages[i]); }\n" +
           script.toUtf8() + "\n</script>\n</body></html>\n";
}

QString FakePortal::voucher(const QString& code, const QString& name, double value, double cost, bool hasVat,
                            const QByteArray& printText)
{
    // The print text holds control and zero bytes, so it travels as Base64.
    const QJsonObject o{{QStringLiteral("MessageType"), QStringLiteral("Voucher")},
                        {QStringLiteral("VoucherCode"), code},
                        {QStringLiteral("VoucherName"), name},
                        {QStringLiteral("Value"), value},
                        {QStringLiteral("Cost"), cost},
                        {QStringLiteral("HasVat"), hasVat},
                        {QStringLiteral("VariableRate"), false},
                        {QStringLiteral("Voidable"), true},
                        {QStringLiteral("PrintString"), QString::fromLatin1(printText.toBase64())}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QByteArray FakePortal::printText(const QString& serial, const QString& pin, const QString& barcode)
{
    QByteArray t = "\x1b@\x1b\x61\x01R&A CELLULAR\n\x1b\x61";
    // A zero byte inside the literal would end it when converted to QByteArray, so it is appended
    // by itself.
    t += '\0';
    t += "Date : 2026/12/16\nCashier : ANNE\n";
    // An empty serial, PIN or bar code leaves its part out altogether.
    if (!serial.isEmpty())
        t += "\x1b\x45\x01Serial : " + serial.toUtf8() + "\x1b\x45" + QByteArray(1, '\0') + "\n";
    if (!pin.isEmpty())
        t += "PIN : " + pin.toUtf8() + "\n";
    t += "Price : R 10.00\n";
    if (!barcode.isEmpty())
        t += "\x1d\x6b\x02" + barcode.toUtf8() + QByteArray(1, '\0');
    t += "\nThank you\n";
    return t;
}

} // namespace till::test
