/*
 * Answers HTTP requests from queues of scripted replies, one queue per path, and reads stored
 * requests back for a test. The constructor hooks the peer's request callback, which turns the
 * request's path into a key, takes the next reply from that key's queue and puts it at the head of
 * the peer's own answers. A path given to script() must therefore have the form pathOf() returns:
 * no "/v2/" in front and no query.
 */
#include "demo-peers/FakeSuiteApi.h"

#include <QUrl>

namespace till::test {

FakeSuiteApi::FakeSuiteApi()
{
    peer.scriptGets = true;
    // Answers are picked by path, so the peer's own list always holds the one for this request.
    peer.onRequest = [this](const FakeHttpRequest& request) {
        if (onRequest)
            onRequest(request);
        // Looked up after onRequest has run, so an answer scripted from inside that hook still
        // serves this same request.
        QList<FakeHttpAnswer>& list = m_scripts[pathOf(request)];
        peer.answers.prepend(list.isEmpty() ? FakeHttpAnswer::json("{\"CODE\":\"0\",\"MESSAGE\":\"OK\"}")
                                            : list.takeFirst());
    };
}

bool FakeSuiteApi::listen(FakeHttpPeer::Certificate certificate) { return peer.listenHttps(certificate); }
bool FakeSuiteApi::listenHttp(quint16 port) { return peer.listenHttp(port); }

void FakeSuiteApi::script(const QString& path, const FakeHttpAnswer& answer) { m_scripts[path].append(answer); }

QString FakeSuiteApi::pathOf(const FakeHttpRequest& request)
{
    QByteArray path = request.path;
    const qsizetype q = path.indexOf('?');
    if (q >= 0)
        path.truncate(q);
    if (path.startsWith("/v2/"))
        path.remove(0, 4);
    return QString::fromLatin1(path);
}

QList<FakeHttpRequest> FakeSuiteApi::requestsTo(const QString& path) const
{
    QList<FakeHttpRequest> out;
    for (const FakeHttpRequest& r : peer.requests)
        if (pathOf(r) == path)
            out << r;
    return out;
}

bool FakeSuiteApi::hasQuery(const FakeHttpRequest& request) { return request.path.contains('?'); }

QByteArray FakeSuiteApi::rawQuery(const FakeHttpRequest& request)
{
    const qsizetype q = request.path.indexOf('?');
    return q < 0 ? QByteArray() : request.path.mid(q + 1);
}

QList<QPair<QString, QString>> FakeSuiteApi::fields(const FakeHttpRequest& request)
{
    QList<QPair<QString, QString>> out;
    const QByteArray raw = rawQuery(request);
    if (raw.isEmpty())
        return out;
    for (const QByteArray& part : raw.split('&')) {
        // Only the first '=' divides: "a=b=c" gives the name "a" and the value "b=c", and a bare
        // "a" gets an empty value. A '+' stays a plus, since fromPercentEncoding decodes only %XX.
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        out.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return out;
}

// A repeated name yields its first value; an absent one yields a null string.
QString FakeSuiteApi::field(const FakeHttpRequest& request, const QString& name)
{
    for (const auto& f : fields(request))
        if (f.first == name)
            return f.second;
    return QString();
}

} // namespace till::test
