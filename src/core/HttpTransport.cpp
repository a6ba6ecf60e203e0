/*
 * Sends HTTP requests through libcurl, either blocking the calling thread or keeping the Qt event
 * loop running while a worker thread sends. sfg_HttpSend checks the address and the headers, then
 * makes one exchange per hop with sendOnce. It decides on redirects itself instead of leaving them
 * to libcurl. Each exchange has its own curl handle and a Transfer that the two callbacks fill,
 * from which the reply is built. sfg_HttpSendWaiting runs the same send through sfg_RunWaiting,
 * which also serves other blocking work.
 */
#include "core/HttpTransport.h"
#include "core/WaitNotice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace till {

namespace {

const QString kNotHttp = QStringLiteral("Only http and https addresses can be used: %1");
const QString kPlainHttpRefused = QStringLiteral("Plain http is only allowed to this machine; use https for %1");
const QString kBadAddress = QStringLiteral("The address is not a valid web address: %1");
const QString kReplyTooLong = QStringLiteral("The reply was longer than %1 bytes and was cut off.");
const QString kControlInHeader =
    QStringLiteral("The request header %1 holds a control character; the request was not sent.");
// Where Debian keeps the system's authorities, hashed for lookup.
const char* const kSystemAuthorities = "/etc/ssl/certs";

// The global set-up must happen once before any handle is made, and sends may start on several
// threads at once.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one exchange, handed to both callbacks through their user pointer; it has to outlive
// curl_easy_perform.
struct Transfer {
    QByteArray body;
    // Counts body bytes as libcurl delivers them, that is after any content decoding; 0 means no
    // limit.
    qint64 limit = 0;
    bool tooLong = false;
    QString statusText;
    QByteArray location; // of the last reply's headers
};

// Any return value other than the number of bytes offered makes libcurl stop with
// CURLE_WRITE_ERROR. With a limit of 100 and 90 bytes held, a block of 20 is refused whole and the
// 90 remain.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->limit > 0 && t->body.size() + qint64(n) > t->limit) {
        t->tooLong = true;
        return 0; // stops the transfer
    }
    t->body.append(data, qint64(n));
    return n;
}

// Called for each header line, including those of interim replies. Every status line resets the
// text and the location, so only the last reply's values remain.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qint64(n)).trimmed();
    // "HTTP/1.1 500 Internal Server Error": the text after the code, of the last status line.
    if (line.startsWith("HTTP/")) {
        // For "HTTP/1.1 404 Not Found" the text starts at 8 + 3 + 2 = 13, giving "Not Found". An
        // HTTP/2 status line has no text after the code and gives an empty string.
        const QList<QByteArray> parts = line.split(' ');
        t->statusText =
            parts.size() > 2 ? QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2)) : QString();
        t->location.clear();
    } else if (line.left(9).toLower() == "location:") {
        t->location = line.mid(9).trimmed();
    }
    return n;
}

// Sorts libcurl's codes into the kinds a caller can act on. CURLE_WRITE_ERROR is among the
// protocol failures because onBody causes it when a reply is too long.
THttpReply::Failure classify(CURLcode rc)
{
    switch (rc) {
    case CURLE_OK:
        return THttpReply::Failure::None;
    case CURLE_OPERATION_TIMEDOUT:
        return THttpReply::Failure::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return THttpReply::Failure::Socket;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WRITE_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return THttpReply::Failure::Protocol;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_USE_SSL_FAILED:
        return THttpReply::Failure::Tls;
    default:
        return THttpReply::Failure::Other;
    }
}

// The cast matters: where char is signed, bytes from 128 up would be negative and pass for control
// characters. A line break in a header would begin another header line; a tab is refused as well.
bool holdsControl(const QByteArray& text)
{
    for (char c : text)
        if (uchar(c) < 32 || uchar(c) == 127)
            return true;
    return false;
}

// Other 3xx codes, such as 304, are final replies here.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

THttpReply sendOnce(const THttpRequest& request, QByteArray& location);

} // namespace

// Judges the text alone, without a name lookup: a name other than localhost does not count, even
// if it resolves to this machine.
bool sfg_IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// `reason` is written only when the answer is false. The host is checked apart from validity,
// since an address can parse and still name none.
bool sfg_HttpAddressAllowed(const QString& url, QString& reason)
{
    const QString text = url.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        reason = kNotHttp.arg(text);
        return false;
    }
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        reason = kBadAddress.arg(text);
        return false;
    }
    if (scheme == QLatin1String("http") && !sfg_IsLoopbackHost(parsed.host())) {
        reason = kPlainHttpRefused.arg(text);
        return false;
    }
    return true;
}

bool sfg_HttpHeaderAllowed(const QByteArray& name, const QByteArray& value, QString& reason)
{
    if (!holdsControl(name) && !holdsControl(value))
        return true;
    // Only the name goes into the message, cut to 64 bytes and with control characters shown as
    // "?"; the value is left out.
    QByteArray shown = name.left(64);
    for (char& c : shown)
        if (uchar(c) < 32 || uchar(c) == 127)
            c = '?';
    reason = kControlInHeader.arg(QString::fromLatin1(shown));
    return false;
}

// Nothing is sent unless the address and every header pass. After that each round makes one
// exchange and either returns its reply or prepares the next hop.
THttpReply sfg_HttpSend(const THttpRequest& request)
{
    THttpReply reply;
    if (!sfg_HttpAddressAllowed(request.url, reply.error)) {
        reply.failure = THttpReply::Failure::Refused;
        return reply;
    }
    for (const auto& h : request.headers)
        if (!sfg_HttpHeaderAllowed(h.first, h.second, reply.error)) {
            reply.failure = THttpReply::Failure::Refused;
            return reply;
        }
    // Started once for the whole chain, so the time limit covers all hops together.
    QElapsedTimer clock;
    clock.start();
    THttpRequest hop = request;
    bool sent = false;
    for (int redirects = 0;; ++redirects) {
        QByteArray location;
        reply = sendOnce(hop, location);
        // Each hop replaces the reply, so the flag is carried along: if a POST was delivered and
        // the redirected request then cannot connect, the result still says sent.
        sent = sent || reply.sent;
        reply.sent = sent;
        // When no further redirect is allowed, the caller gets the 3xx reply itself and not an
        // error; with maxRedirects 0 that is the first one.
        if (reply.failure != THttpReply::Failure::None || !isRedirect(reply.status) ||
            redirects >= request.maxRedirects || location.isEmpty())
            return reply;
        // A relative location such as "/b" is resolved against the address of the current hop.
        // Only https on the same host name is followed, because the request's headers are sent
        // again with each hop.
        const QUrl from(hop.url.trimmed());
        const QUrl to = from.resolved(QUrl::fromEncoded(location));
        if (to.scheme().toLower() != QLatin1String("https") || to.host().compare(from.host(), Qt::CaseInsensitive) != 0)
            return reply;
        if (request.timeoutMs > 0) {
            // With a limit of 30000 ms and 12000 ms used, the next hop gets 18000. With nothing
            // left the redirect reply is returned, as a limit of 0 would mean none at all.
            const qint64 left = request.timeoutMs - clock.elapsed();
            if (left <= 0)
                return reply;
            hop.timeoutMs = int(left);
        }
        hop.url = to.toString(QUrl::FullyEncoded);
        // As browsers and libcurl do: a 303, and a POST sent on by 301 or 302, becomes a GET.
        if (reply.status == 303 ||
            ((reply.status == 301 || reply.status == 302) && hop.method.toUpper() == QLatin1String("POST"))) {
            // The body goes together with the method. 307 and 308 do not come here and repeat the
            // request unchanged.
            hop.method = QStringLiteral("GET");
            hop.body.clear();
        }
    }
}

namespace {

// Makes one exchange and blocks until it ends. `location` gets the raw redirect target, empty when
// the last reply named none.
THttpReply sendOnce(const THttpRequest& request, QByteArray& location)
{
    THttpReply reply;
    initCurl();
    CURL* c = curl_easy_init();
    if (!c) {
        reply.error = QStringLiteral("The HTTP client could not be created.");
        return reply;
    }
    const QByteArray url = QUrl(request.url.trimmed()).toEncoded();
    const QByteArray method = request.method.toUpper().toLatin1();
    const QByteArray authorities = request.authorityFile.trimmed().toLocal8Bit();
    Transfer transfer;
    transfer.limit = request.maxReplyBytes;
    // libcurl writes its message here during the transfer, so the buffer must live as long as the
    // handle.
    char errors[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers)
        // "Name;" is libcurl's way to send a header with no value ("Name:" would drop it).
        headers =
            curl_slist_append(headers, (h.second.isEmpty() ? h.first + ";" : h.first + ": " + h.second).constData());
    // curl would otherwise add "Expect: 100-continue" and wait for the peer before the body.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay with sfg_HttpSend, which applies its own rules to every target.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which do not go together with sends on
    // worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Matches every host, so proxies named in the environment are not used.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    if (request.timeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
    // This is the lowest version accepted; newer ones can still be negotiated.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authorities.isEmpty()) {
        // The extra file and the system's folder are both trusted.
        curl_easy_setopt(c, CURLOPT_CAINFO, authorities.constData());
        // Naming a file replaces libcurl's default bundle, so the system's folder is given too, or
        // the usual authorities would be lost.
        curl_easy_setopt(c, CURLOPT_CAPATH, kSystemAuthorities);
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!request.acceptEncoding.isEmpty())
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, request.acceptEncoding.constData());
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer to the body, so the request must stay unchanged until the
        // transfer ends. The explicit size lets a body with zero bytes in it go out whole.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (method != "GET") {
        // Replaces just the method word. Setting post fields would otherwise turn the request into
        // a POST.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
        if (!request.body.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        }
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // These values have to be read before the handle is cleaned up. The status stays 0 when no
    // reply came.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    long osErrno = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // A request without a body has no uploaded bytes to count, so a connection that was made
    // stands for it.
    long connected = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);

    reply.failure = classify(rc);
    reply.status = int(status);
    reply.statusText = transfer.statusText;
    reply.body = transfer.body;
    // Sent as soon as any of the body left, or a reply came: the peer may have acted on it.
    reply.sent = uploaded > 0 || status > 0 || (request.body.isEmpty() && connected > 0);
    // Tested before the curl code, which in this case reports only a write error and not the
    // reason for it.
    if (transfer.tooLong) {
        reply.failure = THttpReply::Failure::Protocol;
        reply.error = kReplyTooLong.arg(request.maxReplyBytes);
    } else if (rc != CURLE_OK) {
        reply.error = QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(rc)).trimmed();
    }
    if (reply.failure == THttpReply::Failure::Socket && osErrno != 0) {
        reply.osErrno = int(osErrno);
        reply.osError = QString::fromLocal8Bit(std::strerror(int(osErrno)));
    }
    location = transfer.location;
    return reply;
}

} // namespace

// Without an application, or off its main thread, the work runs directly and the limit does not
// apply. On the main thread a worker runs it while a local event loop handles other events, so the
// caller's state may change meanwhile. False means that the limit passed and the work still goes
// on, so `work` must own or share whatever it uses.
bool sfg_RunWaiting(std::function<void()> work, int limitMs)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return true;
    }
    // Shared, as is the waker, because a worker that overruns the limit outlives this call.
    auto done = std::make_shared<std::atomic_bool>(false);
    // The worker ends the wait the moment it is done, rather than at the next poll.
    struct Waker {
        std::mutex lock;
        QEventLoop* loop = nullptr;
    };
    auto waker = std::make_shared<Waker>();
    std::thread worker([work = std::move(work), done, waker] {
        work();
        // Set before the lock is taken: if the loop is not registered yet, the waiting side sees
        // the flag before it starts the loop. If it is registered, the queued quit is delivered
        // inside exec and cannot come too early.
        done->store(true);
        std::lock_guard hold(waker->lock);
        if (waker->loop)
            QMetaObject::invokeMethod(waker->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // Enforces the limit and also catches a finished worker should the wake-up not have ended the
    // loop.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done->load() || (limitMs > 0 && clock.elapsed() >= limitMs))
            loop.quit();
    });
    poll.start();
    {
        std::lock_guard hold(waker->lock);
        waker->loop = &loop;
    }
    if (!done->load())
        loop.exec();
    {
        std::lock_guard hold(waker->lock);
        // Cleared under the lock before the loop goes out of scope, so a late worker finds null
        // and not a destroyed loop.
        waker->loop = nullptr;
    }
    // Work that finishes just as the limit passes still counts as done.
    if (done->load()) {
        worker.join();
        return true;
    }
    // Destroying a std::thread that is neither joined nor detached ends the program.
    worker.detach();
    return false;
}

// No limit is passed on, so the wait lasts until the send has ended and the result is complete
// when read; the request's own timeout bounds it.
THttpReply sfg_HttpSendWaiting(const THttpRequest& request)
{
    const TWaitNotice notice(request.waitingFor, request.timeoutMs);
    auto result = std::make_shared<THttpReply>();
    const THttpRequest copy = request;
    sfg_RunWaiting([result, copy] { *result = sfg_HttpSend(copy); });
    return *result;
}

} // namespace till
