/*
 * Holds one TCP or TLS connection and moves text lines over it, with a time limit on each
 * operation. open resolves the host, connects and, when asked, completes a verified TLS handshake;
 * writeLine and readLine then try the non-blocking socket first and wait in poll only when it
 * cannot go on. Bytes read past a line's end stay in the State buffer for the next readLine,
 * unless discardPending drops them first. A false return leaves its cause in failure, error,
 * osErrno and osError. A failed open closes everything, while a failed write or read leaves
 * closing to the caller.
 */
#include "vas/prepaid/switch/VasSwitchLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace till {

namespace {

const QString kConnectTimedOut = QStringLiteral("Connect timed out after %1 ms");
const QString kWriteTimedOut = QStringLiteral("Write timed out after %1 ms");
const QString kReadTimedOut = QStringLiteral("Read timed out after %1 ms");
const QString kClosedGracefully = QStringLiteral("Connection Closed Gracefully.");
const QString kClosedInLine = QStringLiteral("The connection closed inside a reply line.");
const QString kLineTooLong = QStringLiteral("Max line length exceeded: the reply is longer than %1 characters.");
const QString kNotConnected = QStringLiteral("Not Connected.");
const QString kCannotResolve = QStringLiteral("Could not resolve host %1: %2");
const QString kAuthorityUnreadable = QStringLiteral("The authority file %1 holds no readable certificate.");
const QString kCertificateRefused = QStringLiteral("The switch's certificate was not accepted: %1");
const QString kHandshakeFailed = QStringLiteral("TLS handshake failed: %1");

// Reading the queue also empties it, so old entries cannot colour the verdict on a later TLS call
// of the same thread.
QString sslErrorText()
{
    QStringList parts;
    while (unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        parts << QString::fromLatin1(buffer);
    }
    return parts.isEmpty() ? QStringLiteral("unknown error") : parts.join(QStringLiteral("; "));
}

// Writing to a socket the peer closed raises SIGPIPE; keep it from ending the program.
class SigPipeGuard {
public:
    SigPipeGuard()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // Notes whether a SIGPIPE was already waiting, so the destructor takes away only one that
        // was raised under this guard.
        sigpending(&m_pendingBefore);
        pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    }
    ~SigPipeGuard()
    {
        sigset_t now;
        sigpending(&now);
        // A SIGPIPE raised under the guard is still pending here. It must be consumed before the
        // old mask returns, or it would be delivered at that moment. The zero time-out makes this
        // a pick-up without a wait.
        if (sigismember(&now, SIGPIPE) && !sigismember(&m_pendingBefore, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            sigtimedwait(&pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_old{};
    sigset_t m_pendingBefore{};
};

// With 30000 ms allowed and 12000 gone, 18000 are left. The floor of 0 matters: poll takes a
// negative time-out as waiting without end, whereas 0 makes it look once and return.
int remaining(const QElapsedTimer& clock, int ms) { return int(qMax<qint64>(0, ms - clock.elapsed())); }

// Waits for the socket to become readable or writable; 0 on time-out, -1 on error.
int waitFd(int fd, bool forWrite, int ms)
{
    pollfd p{fd, short(forWrite ? POLLOUT : POLLIN), 0};
    for (;;) {
        // An error or hang-up on the socket also wakes poll with a positive result; the caller's
        // next socket call then tells what happened.
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// The name look-up, bounded like the connect: it runs on a thread of its own, which is left
// to finish alone (and free its answer) when the bound passes first.
bool resolve(const QByteArray& name, const QByteArray& service, int ms, addrinfo*& found, int& rc)
{
    // Shared by the caller and the look-up thread, and freed by whichever lets go last. The lock
    // guards the two flags, which decide who owns the address list.
    struct Lookup {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false, abandoned = false;
        addrinfo* result = nullptr;
        int rc = 0;
    };
    auto lookup = std::make_shared<Lookup>();
    // getaddrinfo cannot be interrupted, hence the detached thread. It captures copies of the name
    // and service, because the caller may have returned long before it ends.
    std::thread([lookup, name, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &result);
        std::lock_guard<std::mutex> hold(lookup->lock);
        // The caller has given up, so nobody else will free the list.
        if (lookup->abandoned) {
            if (rc == 0 && result)
                ::freeaddrinfo(result);
            return;
        }
        lookup->result = rc == 0 ? result : nullptr;
        lookup->rc = rc;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(lookup->lock);
    // The condition is tested under the lock, so an answer that came before the wait began is not
    // missed. Giving up is marked under the same lock, so the answer is either handed over or
    // freed by the thread, never both.
    if (!lookup->done.wait_for(hold, std::chrono::milliseconds(ms), [&] { return lookup->finished; })) {
        lookup->abandoned = true;
        return false;
    }
    // True means only that the look-up ended in time. The caller must still check rc, and on 0 it
    // owns the list and has to free it.
    found = lookup->result;
    rc = lookup->rc;
    return true;
}

} // namespace

// A descriptor of -1 means closed, and a null ssl means plain TCP; isOpen and isEncrypted read
// just these two.
struct TVasSwitchLink::State {
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    QByteArray buffer; // read past the last line
};

TVasSwitchLink::TVasSwitchLink() : d(std::make_unique<State>()) {}

TVasSwitchLink::~TVasSwitchLink() { close(); }

bool TVasSwitchLink::isOpen() const { return d->fd >= 0; }

bool TVasSwitchLink::isEncrypted() const { return d->ssl != nullptr; }

// An err of 0 stands for a failure without a system error and leaves osError empty.
void TVasSwitchLink::fail(TVasLinkFailure kind, const QString& why, int err)
{
    failure = kind;
    error = why;
    osErrno = err;
    osError = err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
}

void TVasSwitchLink::close()
{
    // The TLS session goes first, because its shutdown message still needs the socket. SSL_free
    // does not close a descriptor given by SSL_set_fd, so the socket is closed separately below.
    // Each handle is reset, so close may be called again at any stage, also halfway through open.
    if (d->ssl) {
        SigPipeGuard guard;
        SSL_shutdown(d->ssl); // a courtesy only: the socket is non-blocking
        SSL_free(d->ssl);
        d->ssl = nullptr;
    }
    if (d->ctx) {
        SSL_CTX_free(d->ctx);
        d->ctx = nullptr;
    }
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    d->buffer.clear();
}

bool TVasSwitchLink::open(const QString& host, quint16 port, bool tls, const QString& authorityFile, int connectMs)
{
    close();
    failure = TVasLinkFailure::None;
    error.clear();
    osErrno = 0;
    osError.clear();
    // One clock covers the look-up, the connects to all addresses and the handshake. With
    // connectMs at 30000, a look-up of 2000 ms and a connect of 1000 ms leave the handshake 27000
    // ms.
    QElapsedTimer clock;
    clock.start();

    if (tls) {
        // The trust is settled before the switch is reached, so a bad authority file sends nothing.
        d->ctx = SSL_CTX_new(TLS_client_method());
        if (!d->ctx) {
            fail(TVasLinkFailure::Tls, kHandshakeFailed.arg(sslErrorText()));
            return false;
        }
        SSL_CTX_set_min_proto_version(d->ctx, TLS1_2_VERSION);
        // With peer verification on and no callback, a certificate chain that does not verify ends
        // the handshake.
        SSL_CTX_set_verify(d->ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(d->ctx);
        // The authority file adds to the system's default authorities and does not replace them. A
        // blank name adds nothing.
        const QString extra = authorityFile.trimmed();
        if (!extra.isEmpty() &&
            SSL_CTX_load_verify_locations(d->ctx, QFile::encodeName(extra).constData(), nullptr) != 1) {
            ERR_clear_error();
            close();
            fail(TVasLinkFailure::Tls, kAuthorityUnreadable.arg(extra));
            return false;
        }
    }
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    int rc = 0;
    if (!resolve(name, service, connectMs, found, rc)) {
        close();
        fail(TVasLinkFailure::Timeout, kConnectTimedOut.arg(connectMs));
        return false;
    }
    if (rc != 0) {
        close();
        fail(TVasLinkFailure::Socket, kCannotResolve.arg(host, QString::fromLocal8Bit(gai_strerror(rc))));
        return false;
    }
    int lastErr = 0;
    bool timedOut = false;
    // Addresses are tried in the order given until one connects. An address that fails at once or
    // is refused only leaves its error in lastErr, and the next one gets the time that remains.
    for (addrinfo* a = found; a && d->fd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            d->fd = fd;
            break;
        }
        // EINPROGRESS is the normal answer of a non-blocking connect: the attempt goes on and poll
        // reports its end.
        if (errno != EINPROGRESS) {
            lastErr = errno;
            ::close(fd);
            continue;
        }
        const int ready = waitFd(fd, true, remaining(clock, connectMs));
        // The time is shared by all addresses, so once it is used up there is none left for the
        // next one.
        if (ready == 0) {
            timedOut = true;
            ::close(fd);
            break;
        }
        // Writable means only that the attempt has ended. SO_ERROR tells how: 0 is connected,
        // anything else is the reason it failed.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (ready < 0)
            soError = errno;
        else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
            soError = errno;
        if (soError != 0) {
            lastErr = soError;
            ::close(fd);
            continue;
        }
        d->fd = fd;
    }
    ::freeaddrinfo(found);
    // A time-out takes precedence over errors from earlier addresses. If no address left an error,
    // the failure is reported as a refused connection.
    if (d->fd < 0) {
        close();
        if (timedOut)
            fail(TVasLinkFailure::Timeout, kConnectTimedOut.arg(connectMs));
        else
            fail(TVasLinkFailure::Socket, QString::fromLocal8Bit(std::strerror(lastErr ? lastErr : ECONNREFUSED)),
                 lastErr ? lastErr : ECONNREFUSED);
        return false;
    }
    if (!tls)
        return true;

    d->ssl = SSL_new(d->ctx);
    SSL_set_fd(d->ssl, d->fd);
    X509_VERIFY_PARAM* param = SSL_get0_param(d->ssl);
    QHostAddress literal;
    // A certificate is matched against an IP address or a host name by different rules, so the
    // check follows the form of the host. The server name extension is sent for names only, as it
    // does not carry IP addresses.
    if (literal.setAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        SSL_set_tlsext_host_name(d->ssl, name.constData());
        // A wildcard may stand for a whole label but not for a part of one. The length of 0 below
        // means that the name ends at its terminating null.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, name.constData(), 0);
    }
    SigPipeGuard guard;
    for (;;) {
        // On a non-blocking socket the handshake takes several calls; each resumes where the last
        // one stopped, once the socket is ready in the direction OpenSSL asked for.
        const int r = SSL_connect(d->ssl);
        if (r == 1)
            return true;
        const int e = SSL_get_error(d->ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            const int ready = waitFd(d->fd, e == SSL_ERROR_WANT_WRITE, remaining(clock, connectMs));
            if (ready > 0)
                continue;
            const QString why = kConnectTimedOut.arg(connectMs);
            close();
            fail(TVasLinkFailure::Timeout, why);
            return false;
        }
        // The verify result separates a rejected certificate from other handshake failures. The
        // text is put together before the error queue is cleared and the link closed, since both
        // could wipe out its source.
        const long verify = SSL_get_verify_result(d->ssl);
        QString why;
        if (verify != X509_V_OK)
            why = kCertificateRefused.arg(QString::fromLatin1(X509_verify_cert_error_string(verify)));
        else
            why = kHandshakeFailed.arg(e == SSL_ERROR_SYSCALL && errno ? QString::fromLocal8Bit(std::strerror(errno))
                                                                       : sslErrorText());
        ERR_clear_error();
        close();
        fail(TVasLinkFailure::Tls, why);
        return false;
    }
}

bool TVasSwitchLink::writeLine(const QByteArray& text, int writeMs)
{
    if (d->fd < 0) {
        fail(TVasLinkFailure::Closed, kNotConnected);
        return false;
    }
    // The line end is added here, so the text is passed without one. writeMs bounds the whole
    // line, not each piece.
    const QByteArray bytes = text + "\r\n";
    QElapsedTimer clock;
    clock.start();
    qint64 at = 0;
    SigPipeGuard guard;
    while (at < bytes.size()) {
        bool wantWrite = true;
        if (d->ssl) {
            // After a want-read or want-write result OpenSSL expects the same write again. Since
            // at moves only on success, the repeat passes the same pointer and length.
            const int n = SSL_write(d->ssl, bytes.constData() + at, int(bytes.size() - at));
            if (n > 0) {
                at += n;
                continue;
            }
            const int e = SSL_get_error(d->ssl, n);
            // TLS may have to read protocol data before it can write on, so the direction to wait
            // for comes from OpenSSL and not from the operation.
            if (e == SSL_ERROR_WANT_READ)
                wantWrite = false;
            else if (e != SSL_ERROR_WANT_WRITE) {
                // Saved first, because the clean-up calls that follow may change errno.
                const int err = errno;
                ERR_clear_error();
                if (e == SSL_ERROR_SYSCALL && err)
                    fail(TVasLinkFailure::Socket, QString::fromLocal8Bit(std::strerror(err)), err);
                else
                    fail(TVasLinkFailure::Closed, kClosedGracefully);
                return false;
            }
        } else {
            // MSG_NOSIGNAL keeps this call from raising SIGPIPE. The TLS path writes through
            // OpenSSL without that flag, which is why the guard above is needed.
            const ssize_t n = ::send(d->fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n > 0) {
                at += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                const int err = errno;
                fail(TVasLinkFailure::Socket, QString::fromLocal8Bit(std::strerror(err)), err);
                return false;
            }
        }
        if (waitFd(d->fd, wantWrite, remaining(clock, writeMs)) == 0) {
            fail(TVasLinkFailure::Timeout, kWriteTimedOut.arg(writeMs));
            return false;
        }
    }
    return true;
}

// Must run before the request is written, as afterwards it could swallow the real reply. It takes
// what is there now and does not wait: 20 bytes left in the buffer and 100 ready on the socket
// give 120.
qint64 TVasSwitchLink::discardPending()
{
    qint64 dropped = d->buffer.size();
    d->buffer.clear();
    if (d->fd < 0)
        return dropped;
    char chunk[16384];
    for (;;) {
        if (d->ssl) {
            SigPipeGuard guard;
            // Read through OpenSSL even though the bytes are thrown away: taking raw bytes off the
            // socket would break the TLS record stream.
            const int r = SSL_read(d->ssl, chunk, int(sizeof chunk));
            if (r > 0) {
                dropped += r;
                continue;
            }
            // Nothing more to read now, or the link failed: the next write or read says which.
            ERR_clear_error();
            return dropped;
        }
        const ssize_t n = ::recv(d->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            dropped += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return dropped;
    }
}

bool TVasSwitchLink::readLine(QByteArray& line, qint64 maxChars, int readMs)
{
    line.clear();
    if (d->fd < 0) {
        fail(TVasLinkFailure::Closed, kNotConnected);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Marks how far the buffer has been searched, so a long reply arriving in many chunks is not
    // scanned from its start each time.
    qint64 searched = 0;
    char chunk[16384];
    for (;;) {
        const qsizetype lf = d->buffer.indexOf('\n', searched);
        if (lf >= 0) {
            // The line may end in LF or CR LF, and neither is returned nor counted against
            // maxChars. A bare line end gives an empty line and true.
            qsizetype end = lf;
            if (end > 0 && d->buffer.at(end - 1) == '\r')
                --end;
            if (end > maxChars) {
                fail(TVasLinkFailure::TooLong, kLineTooLong.arg(maxChars));
                return false;
            }
            line = d->buffer.left(end);
            // What follows the LF stays buffered, and the next readLine looks there before it
            // touches the socket.
            d->buffer.remove(0, lf + 1);
            return true;
        }
        searched = d->buffer.size();
        // A CR may still come before the LF: one character over the limit is not yet too long.
        if (d->buffer.size() > maxChars + 1) {
            // Stops a reply without a line end from growing the buffer without bound. With a limit
            // of 16384, 16385 buffered characters may still be a full line and its CR, but 16386
            // cannot.
            fail(TVasLinkFailure::TooLong, kLineTooLong.arg(maxChars));
            return false;
        }
        bool wantWrite = false;
        ssize_t n = 0;
        if (d->ssl) {
            SigPipeGuard guard;
            // Tried before any wait, because OpenSSL may already hold decrypted bytes that poll on
            // the socket cannot see.
            const int r = SSL_read(d->ssl, chunk, int(sizeof chunk));
            if (r > 0) {
                d->buffer.append(chunk, r);
                continue;
            }
            const int e = SSL_get_error(d->ssl, r);
            if (e == SSL_ERROR_WANT_WRITE)
                wantWrite = true;
            else if (e != SSL_ERROR_WANT_READ) {
                const int err = errno;
                ERR_clear_error();
                // A broken pipe counts as the peer having closed, not as a socket error. Leftover
                // bytes in the buffer tell a close inside a reply from one between replies.
                if (e == SSL_ERROR_SYSCALL && err && err != EPIPE)
                    fail(TVasLinkFailure::Socket, QString::fromLocal8Bit(std::strerror(err)), err);
                else
                    fail(TVasLinkFailure::Closed, d->buffer.isEmpty() ? kClosedGracefully : kClosedInLine);
                return false;
            }
        } else {
            n = ::recv(d->fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                d->buffer.append(chunk, int(n));
                continue;
            }
            // Zero bytes mean that the peer ended the stream in an orderly way. Bytes already
            // buffered have no LF at this point, so they are an unfinished line and are not
            // returned.
            if (n == 0) {
                fail(TVasLinkFailure::Closed, d->buffer.isEmpty() ? kClosedGracefully : kClosedInLine);
                return false;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                const int err = errno;
                fail(TVasLinkFailure::Socket, QString::fromLocal8Bit(std::strerror(err)), err);
                return false;
            }
        }
        // Reached only when nothing could be read just now. The clock started with the call, so a
        // peer that sends a few bytes at a time cannot stretch the wait beyond readMs.
        if (waitFd(d->fd, wantWrite, remaining(clock, readMs)) == 0) {
            fail(TVasLinkFailure::Timeout, kReadTimedOut.arg(readMs));
            return false;
        }
    }
}

} // namespace till
