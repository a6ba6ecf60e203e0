/*
 * Delivers a finished print job as raw bytes to a network printer, a device file or a CUPS queue.
 * spd_MakeDestination picks the kind from the destination text without contacting anything; open()
 * then makes the connection and send() hands over the job. send() closes the handle whether it
 * succeeds or not, so another job needs another open(). Failures come back as false with a
 * sentence for the user in error. Time limits come from RawPrintTimeouts, and for sending they
 * measure time without progress, not the length of the whole job.
 */
#include "print/PrintDestination.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cups/cups.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace till {

namespace {

constexpr quint16 kDefaultPrinterPort = 9100;

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Three significant digits without trailing zeros: 2500 gives "2.5" and 10000 gives "10".
QString seconds(int ms) { return QString::number(ms / 1000.0, 'g', 3); }

// Milliseconds left until `limitMs` after the timer started, never below 0.
int remaining(const QElapsedTimer& timer, int limitMs) { return int(std::max<qint64>(0, limitMs - timer.elapsed())); }

// ---- network printers ----

struct ResolvedAddress {
    // Large enough for an IPv4 or an IPv6 address; length says how much of it connect() may read.
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// The host's addresses, looked up on a thread of its own so a slow name server cannot hold the
// till longer than the connect time-out; a look-up that is given up finishes on its own.
bool resolveHost(const QString& host, quint16 port, int timeoutMs, std::vector<ResolvedAddress>& out, QString& error)
{
    // Shared between the caller and the look-up thread through a shared_ptr, so it lives until the
    // later of the two lets go. Variables on the caller's stack would be gone when a late answer
    // arrives after a time-out.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int status = 0;
        std::vector<ResolvedAddress> addresses;
    };
    auto lookup = std::make_shared<Lookup>();
    // The thread gets its own copies, since the caller's host text may be gone before the look-up
    // ends.
    const std::string name = host.toStdString();
    const std::string service = std::to_string(port);
    std::thread([lookup, name, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type the same address could be listed once for each type.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* result = nullptr;
        const int status = getaddrinfo(name.c_str(), service.c_str(), &hints, &result);
        std::vector<ResolvedAddress> addresses;
        for (addrinfo* a = result; status == 0 && a; a = a->ai_next) {
            ResolvedAddress r;
            // The address is copied because freeaddrinfo releases the whole list below.
            std::memcpy(&r.address, a->ai_addr, a->ai_addrlen);
            r.length = a->ai_addrlen;
            r.family = a->ai_family;
            addresses.push_back(r);
        }
        if (result)
            freeaddrinfo(result);
        // The lock is taken only after the slow look-up. Held during it, the lock would keep the
        // caller from waking at its time-out.
        std::lock_guard lock(lookup->mutex);
        lookup->status = status;
        lookup->addresses = std::move(addresses);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    // The condition is tested before and after each wait, so an answer that came before the wait
    // began is not missed and a spurious wake-up does not end it.
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; })) {
        error = QStringLiteral("The printer host \"%1\" could not be looked up within %2 seconds.")
                    .arg(host, seconds(timeoutMs));
        return false;
    }
    if (lookup->status != 0 || lookup->addresses.empty()) {
        // getaddrinfo has error codes of its own, which gai_strerror explains and strerror does
        // not.
        error = QStringLiteral("The printer host \"%1\" was not found: %2")
                    .arg(host, QString::fromLocal8Bit(gai_strerror(lookup->status)));
        return false;
    }
    out = lookup->addresses;
    return true;
}

// A connection on a non-blocking socket, so that every wait happens in a poll or a short sleep
// with a limit. A job succeeds only after the printer's side has acknowledged all its bytes, not
// when the kernel has buffered them.
class TcpDestination final : public PrintDestination {
public:
    TcpDestination(QString host, quint16 port, const RawPrintTimeouts& timeouts)
        : m_host(std::move(host)), m_port(port), m_timeouts(timeouts)
    {}
    ~TcpDestination() override { abandon(); }

    bool open(QString& error) override
    {
        // Started before the look-up, so name look-up and all connection attempts share one
        // connectMs. With 5000 ms allowed, a look-up that takes 2000 leaves 3000 for connecting.
        QElapsedTimer timer;
        timer.start();
        std::vector<ResolvedAddress> addresses;
        QHostAddress literal;
        // A numeric address needs no look-up and so no thread.
        if (literal.setAddress(m_host)) {
            ResolvedAddress r;
            if (literal.protocol() == QAbstractSocket::IPv6Protocol) {
                auto* a6 = reinterpret_cast<sockaddr_in6*>(&r.address);
                a6->sin6_family = AF_INET6;
                a6->sin6_port = htons(m_port);
                const Q_IPV6ADDR v6 = literal.toIPv6Address();
                std::memcpy(&a6->sin6_addr, &v6, sizeof v6);
                r.length = sizeof(sockaddr_in6);
                r.family = AF_INET6;
            } else {
                auto* a4 = reinterpret_cast<sockaddr_in*>(&r.address);
                a4->sin_family = AF_INET;
                a4->sin_port = htons(m_port);
                // toIPv4Address gives the number in host byte order, while the socket wants
                // network order. The IPv6 bytes above are already in network order and are copied
                // as they are.
                a4->sin_addr.s_addr = htonl(literal.toIPv4Address());
                r.length = sizeof(sockaddr_in);
                r.family = AF_INET;
            }
            addresses.push_back(r);
        } else if (!resolveHost(m_host, m_port, m_timeouts.connectMs, addresses, error)) {
            return false;
        }

        int lastError = 0;
        // Addresses are tried in the order the look-up gave them, until one connects or the shared
        // time is used up.
        for (const ResolvedAddress& a : addresses) {
            const int left = remaining(timer, m_timeouts.connectMs);
            if (left == 0) {
                lastError = ETIMEDOUT;
                break;
            }
            // Non-blocking lets connect() return at once so that poll can limit the wait.
            // Close-on-exec keeps programs started by the till from inheriting the connection.
            const int fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            int status = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length);
            if (status != 0 && errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int ready = ::poll(&p, 1, left);
                if (ready == 0) {
                    ::close(fd);
                    lastError = ETIMEDOUT;
                    continue;
                }
                // A socket that turns writable only shows that the attempt is over; SO_ERROR tells
                // how it ended. The result goes into errno so that the common failure path below
                // can pick it up.
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                status = soError == 0 ? 0 : -1;
                errno = soError;
            }
            if (status == 0) {
                m_fd = fd;
                return true;
            }
            // Saved before close(), which may change errno.
            lastError = errno;
            ::close(fd);
        }
        // The message describes the last address that was tried.
        if (lastError == ECONNREFUSED)
            error = QStringLiteral("The printer at %1 refused the connection.").arg(where());
        else if (lastError == ETIMEDOUT)
            error = QStringLiteral("The printer at %1 did not answer within %2 seconds.")
                        .arg(where(), seconds(m_timeouts.connectMs));
        else
            error = QStringLiteral("The printer at %1 could not be reached: %2").arg(where(), systemReason(lastError));
        return false;
    }

    bool send(const QByteArray& job, const QString&, QString& error) override
    {
        const bool ok = transmit(job, error);
        abandon();
        return ok;
    }

    void abandon() override
    {
        // Resetting the handle to -1 makes a second call harmless, such as the destructor's after
        // send().
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString where() const
    {
        // An IPv6 host contains colons itself, so brackets set it apart from the port.
        return m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(m_host).arg(m_port)
                                                 : QStringLiteral("%1:%2").arg(m_host).arg(m_port);
    }

    // Follows what the printer's side has acknowledged: the bytes handed over less those still
    // waiting to go. False once the printer has reset the connection.
    bool followAcknowledged(qint64 written, qint64& acked) const
    {
        // Once a reset has arrived, the kernel puts the connection in the closed state, which
        // shows here even when nothing is being sent.
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_CLOSE)
            return false;
        // SIOCOUTQ counts the bytes not yet acknowledged: with 4096 written and 1000 waiting, 3096
        // are acknowledged. The maximum keeps the count from falling, and a failed query leaves it
        // as it was.
        int waiting = 0;
        if (::ioctl(m_fd, SIOCOUTQ, &waiting) == 0)
            acked = std::max(acked, written - waiting);
        return true;
    }

    // Like closed(), it returns false so that callers can set the message and fail in one
    // statement.
    bool stopped(qint64 acked, qint64 total, QString& error) const
    {
        error = QStringLiteral("The printer at %1 stopped answering after %2 of %3 bytes.")
                    .arg(where())
                    .arg(acked)
                    .arg(total);
        return false;
    }

    bool closed(qint64 acked, qint64 total, QString& error) const
    {
        error = QStringLiteral("The printer at %1 closed the connection after %2 of %3 bytes.")
                    .arg(where())
                    .arg(acked)
                    .arg(total);
        return false;
    }

    // Reads and drops what the printer sends back (status bytes). False on a reset.
    bool drainReplies(bool& peerFinished) const
    {
        char sink[256];
        // Reads until nothing is left. This matters at the end too, since Linux answers a close
        // with a reset if received bytes are still unread.
        while (!peerFinished) {
            const ssize_t n = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0)
                continue;
            // The printer has ended only its own sending side. That is not a failure, and the rest
            // of the job can still go out.
            if (n == 0)
                peerFinished = true;
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            break;
        }
        return true;
    }

    // Works in three stages: hand all bytes to the kernel, wait until they are acknowledged, then
    // end our side and watch for a late reset. An empty job goes straight to the last stage.
    bool transmit(const QByteArray& job, QString& error)
    {
        const qint64 total = job.size();
        qint64 written = 0;
        qint64 acked = 0;
        bool peerFinished = false;
        // Restarted whenever bytes move, so a long job on a slow printer may take its time while a
        // stalled one ends after sendMs.
        QElapsedTimer sinceProgress;
        sinceProgress.start();

        while (written < total) {
            pollfd p{m_fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, remaining(sinceProgress, m_timeouts.sendMs));
            // Checked before the time-out, so a reset connection is reported as closed rather than
            // as silent, and the message carries a fresh byte count.
            if (!followAcknowledged(written, acked) || !drainReplies(peerFinished))
                return closed(acked, total, error);
            if (ready == 0)
                return stopped(acked, total, error);
            // MSG_NOSIGNAL turns a broken connection into EPIPE; otherwise SIGPIPE could end the
            // till.
            const ssize_t n = ::send(m_fd, job.constData() + written, size_t(total - written), MSG_NOSIGNAL);
            if (n < 0) {
                // Tries again without restarting the timer, so repeated refusals still run into
                // the limit.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                if (errno == EPIPE || errno == ECONNRESET)
                    return closed(acked, total, error);
                error = QStringLiteral("Sending to the printer at %1 failed after %2 of %3 bytes: %4")
                            .arg(where())
                            .arg(acked)
                            .arg(total)
                            .arg(systemReason(errno));
                return false;
            }
            // send() may take only part of the rest; the next round carries on from there.
            written += n;
            sinceProgress.restart();
        }

        // Everything is handed over; it counts as printed once the printer has taken it.
        while (true) {
            // Progress now means newly acknowledged bytes. The count is read every 2 ms, because
            // poll would report a writable socket at once rather than wait for acknowledgements.
            const qint64 before = acked;
            if (!followAcknowledged(written, acked) || !drainReplies(peerFinished))
                return closed(acked, total, error);
            if (acked >= total)
                break;
            if (acked > before)
                sinceProgress.restart();
            else if (sinceProgress.elapsed() >= m_timeouts.sendMs)
                return stopped(acked, total, error);
            ::usleep(2000);
        }

        // The end of the job: a printer that drops bytes it was sent answers with a reset.
        ::shutdown(m_fd, SHUT_WR);
        // Only our sending side is shut down, so status bytes and the printer's own end can still
        // be read. This wait has its own limit, closeWaitMs, and reaching it is not an error.
        QElapsedTimer closing;
        closing.start();
        while (!peerFinished) {
            const int left = remaining(closing, m_timeouts.closeWaitMs);
            if (left == 0)
                return true; // the printer keeps the line open; it has taken every byte
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, left);
            // A reset fails the job even now, although every byte had been acknowledged.
            if (!drainReplies(peerFinished))
                return closed(acked, total, error);
        }
        return true;
    }

    QString m_host;
    quint16 m_port;
    RawPrintTimeouts m_timeouts;
    // Owned by this object; -1 means that no connection is open.
    int m_fd = -1;
};

// ---- device files ----

class DeviceDestination final : public PrintDestination {
public:
    DeviceDestination(QString path, const RawPrintTimeouts& timeouts) : m_path(std::move(path)), m_timeouts(timeouts) {}
    ~DeviceDestination() override { abandon(); }

    bool open(QString& error) override
    {
        // Converts the path to the bytes the file system uses, as stat() and open() need.
        const QByteArray path = QFile::encodeName(m_path);
        struct stat before {};
        if (::stat(path.constData(), &before) != 0) {
            error =
                errno == ENOENT
                    ? QStringLiteral("The printer device \"%1\" does not exist.").arg(m_path)
                    : QStringLiteral("The printer device \"%1\" cannot be used: %2").arg(m_path, systemReason(errno));
            return false;
        }
        // Checked before opening, so an ordinary file named by mistake is never opened for
        // writing.
        if (!isPrinterDevice(before)) {
            error = notADevice();
            return false;
        }
        // Never created, never truncated; a FIFO nobody reads fails here instead of blocking.
        const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // O_NOCTTY keeps a serial line from becoming the till's controlling terminal. O_NONBLOCK
        // also holds for the later writes, which leaves the waiting to the poll in send().
        if (fd < 0) {
            error = errno == ENXIO
                        ? QStringLiteral("The printer device \"%1\" has nothing reading from it.").arg(m_path)
                        : QStringLiteral("The printer device \"%1\" could not be opened: %2")
                              .arg(m_path, systemReason(errno));
            return false;
        }
        // The path may have come to name something else between stat() and open(). Equal device
        // and inode numbers show that the file now open is the one that was checked.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !isPrinterDevice(opened) || opened.st_dev != before.st_dev ||
            opened.st_ino != before.st_ino) {
            ::close(fd);
            error = notADevice();
            return false;
        }
        // A serial line must not turn LF into CR LF inside the job's bytes.
        termios line{};
        // FIFOs and devices that are not terminals skip this. Only OPOST is cleared; the line's
        // speed and other settings stay as they were.
        if (::isatty(fd) && ::tcgetattr(fd, &line) == 0 && (line.c_oflag & OPOST)) {
            line.c_oflag &= ~tcflag_t(OPOST);
            ::tcsetattr(fd, TCSANOW, &line);
        }
        m_fd = fd;
        return true;
    }

    bool send(const QByteArray& job, const QString&, QString& error) override
    {
        // A FIFO whose reader went away answers EPIPE; the signal that comes with it is taken
        // here instead of ending the till.
        sigset_t pipeSignal, previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // write() has no counterpart to MSG_NOSIGNAL, so the signal is blocked for this thread
        // while the job goes out. The old mask is kept for the end.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

        const qint64 total = job.size();
        qint64 written = 0;
        bool ok = true;
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        while (ok && written < total) {
            pollfd p{m_fd, POLLOUT, 0};
            // As with network printers, the limit runs from the last progress. The count in the
            // message is what the device took, which may be more than it has printed.
            if (::poll(&p, 1, remaining(sinceProgress, m_timeouts.sendMs)) == 0) {
                error = QStringLiteral("The printer device \"%1\" stopped taking data after %2 of %3 bytes.")
                            .arg(m_path)
                            .arg(written)
                            .arg(total);
                ok = false;
                break;
            }
            const ssize_t n = ::write(m_fd, job.constData() + written, size_t(total - written));
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                error = errno == EPIPE
                            ? QStringLiteral("The printer device \"%1\" was closed after %2 of %3 bytes.")
                                  .arg(m_path)
                                  .arg(written)
                                  .arg(total)
                            : QStringLiteral("Writing to the printer device \"%1\" failed after %2 of %3 bytes: %4")
                                  .arg(m_path)
                                  .arg(written)
                                  .arg(total)
                                  .arg(systemReason(errno));
                ok = false;
                break;
            }
            written += n;
            sinceProgress.restart();
        }
        // Closes the device on success and failure alike; the message is already built by now.
        abandon();

        const timespec none{0, 0};
        // With a zero time-out this collects a pending SIGPIPE and never waits. It has to come
        // before the mask is restored, because a signal still pending would be delivered at that
        // moment.
        while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {}
        // Restores the whole earlier mask, so a caller that had SIGPIPE blocked still has it
        // blocked.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return ok;
    }

    void abandon() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // stat() follows symbolic links, so a link to a device passes. Regular files, directories,
    // block devices and sockets do not.
    static bool isPrinterDevice(const struct stat& s) { return S_ISCHR(s.st_mode) || S_ISFIFO(s.st_mode); }

    QString notADevice() const
    {
        return QStringLiteral("\"%1\" is not a printer device: only character devices and FIFOs are printed to.")
            .arg(m_path);
    }

    QString m_path;
    RawPrintTimeouts m_timeouts;
    int m_fd = -1;
};

// ---- CUPS queues ----

// The names CUPS allows for a queue: printable, no blank, "/", "\", "?", quotes or "#".
bool isQueueName(const QByteArray& name)
{
    // The limit counts UTF-8 bytes, not characters, so accented letters use up more than one.
    if (name.isEmpty() || name.size() > 127)
        return false;
    for (char c : name) {
        // Where char is signed, bytes of non-ASCII letters are negative and would count as below
        // the blank; the unsigned value lets them through.
        const auto u = uchar(c);
        if (u <= ' ' || u == 127 || c == '/' || c == '\\' || c == '?' || c == '\'' || c == '"' || c == '#')
            return false;
    }
    return true;
}

// Keeps one connection to the print service from open() through send(). Success means that the
// service has accepted the job, not that it is on paper.
class CupsDestination final : public PrintDestination {
public:
    CupsDestination(QByteArray queue, const RawPrintTimeouts& timeouts)
        : m_queue(std::move(queue)), m_timeouts(timeouts)
    {}
    ~CupsDestination() override { abandon(); }

    bool open(QString& error) override
    {
        const char* server = cupsServer();
        m_http =
            httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, m_timeouts.connectMs, nullptr);
        if (!m_http) {
            // The server can be the path of a local socket, which has no port to show.
            const QString where = server[0] == '/'
                                      ? QString::fromUtf8(server)
                                      : QStringLiteral("%1:%2").arg(QString::fromUtf8(server)).arg(ippPort());
            error = QStringLiteral("The print service at %1 could not be reached: %2")
                        .arg(where, QString::fromUtf8(cupsLastErrorString()));
            return false;
        }
        // CUPS takes seconds here, hence the division. When the time is up it calls giveUp, whose
        // 0 tells it to stop waiting.
        httpSetTimeout(m_http, m_timeouts.sendMs / 1000.0, giveUp, nullptr);

        char uri[HTTP_MAX_URI];
        // Builds the queue's name for the request and escapes special characters in it. The host
        // in it does not choose the connection, which was made above.
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                         m_queue.constData());
        // Asks about the queue before any job exists, so a wrong name or a stopped queue is
        // reported by open(). Only the one attribute needed is requested.
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        static const char* const wanted[] = {"printer-is-accepting-jobs"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
        // cupsDoRequest frees the request itself, so only the response is deleted below.
        ipp_t* response = cupsDoRequest(m_http, request, "/");
        const ipp_status_t status = cupsLastError();
        bool ok = true;
        if (status == IPP_STATUS_ERROR_NOT_FOUND) {
            error = noSuchQueue();
            ok = false;
        } else if (status > IPP_STATUS_OK_CONFLICTING) {
            // The success codes end at IPP_STATUS_OK_CONFLICTING, so a higher status means that
            // the request failed.
            error = QStringLiteral("The print service could not be asked about the queue \"%1\": %2")
                        .arg(queueText(), QString::fromUtf8(cupsLastErrorString()));
            ok = false;
        } else if (ipp_attribute_t* accepting =
                       ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
                   accepting && !ippGetBoolean(accepting, 0)) {
            // Only a clear "no" refuses the queue; a reply without the attribute lets the job go
            // ahead.
            error = QStringLiteral("The print queue \"%1\" is not accepting jobs.").arg(queueText());
            ok = false;
        }
        ippDelete(response);
        // A failed open() leaves no connection behind.
        if (!ok)
            abandon();
        return ok;
    }

    bool send(const QByteArray& job, const QString& jobName, QString& error) override
    {
        const QByteArray title = jobName.toUtf8();
        // Creates an empty job and returns its number, or 0 on failure. Each later step runs only
        // if the one before it succeeded.
        const int id = cupsCreateJob(m_http, m_queue.constData(), title.constData(), 0, nullptr);
        bool ok = id > 0;
        // The raw format tells CUPS to pass the bytes on without converting them, which printer
        // control codes need. The final 1 marks this as the job's last document.
        if (ok)
            ok = cupsStartDocument(m_http, m_queue.constData(), id, title.constData(), CUPS_FORMAT_RAW, 1) ==
                 HTTP_STATUS_CONTINUE;
        if (ok)
            ok = cupsWriteRequestData(m_http, job.constData(), size_t(job.size())) == HTTP_STATUS_CONTINUE;
        if (ok)
            ok = cupsFinishDocument(m_http, m_queue.constData()) <= IPP_STATUS_OK_CONFLICTING;
        if (!ok) {
            // Read before the cancel below, whose own result would replace the last error.
            error = QStringLiteral("The print queue \"%1\" did not take the job: %2")
                        .arg(queueText(), QString::fromUtf8(cupsLastErrorString()));
            // The job already exists on the server at this point; cancelling it keeps an
            // incomplete one out of the queue.
            if (id > 0)
                cupsCancelJob2(m_http, m_queue.constData(), id, 0);
        }
        abandon();
        return ok;
    }

    void abandon() override
    {
        if (m_http)
            httpClose(m_http);
        m_http = nullptr;
    }

    QString noSuchQueue() const { return QStringLiteral("There is no print queue named \"%1\".").arg(queueText()); }

private:
    static int giveUp(http_t*, void*) { return 0; }
    QString queueText() const { return QString::fromUtf8(m_queue); }

    QByteArray m_queue;
    RawPrintTimeouts m_timeouts;
    http_t* m_http = nullptr;
};

std::unique_ptr<PrintDestination> tcpDestination(const QString& text, const RawPrintTimeouts& timeouts, QString& error)
{
    const QUrl url(text, QUrl::StrictMode);
    // Only a host, a port and at most a bare "/" are accepted. A user name, query, fragment or
    // longer path is refused rather than silently ignored, and so is "tcp:printer", which has no
    // host part.
    const bool valid = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() &&
                       !url.hasFragment() && (url.path().isEmpty() || url.path() == QLatin1String("/"));
    const int port = url.port(kDefaultPrinterPort);
    // The range test also catches an explicit port 0 and makes the cast to quint16 below lossless.
    if (!valid || port < 1 || port > 65535) {
        error = QStringLiteral("The printer destination \"%1\" is not a valid tcp://host:port address.").arg(text);
        return nullptr;
    }
    return std::make_unique<TcpDestination>(url.host(), quint16(port), timeouts);
}

} // namespace

std::unique_ptr<PrintDestination> spd_MakeDestination(const QString& text, const RawPrintTimeouts& timeouts,
                                                      QString& error)
{
    const QString destination = text.trimmed();
    if (destination.isEmpty()) {
        error = QStringLiteral("No printer is set for this slip.");
        return nullptr;
    }
    if (destination.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        return tcpDestination(destination, timeouts, error);
    if (destination.startsWith(QLatin1Char('/')))
        return std::make_unique<DeviceDestination>(destination, timeouts);
    const QByteArray queue = destination.toUtf8();
    if (!isQueueName(queue)) {
        // Same wording as for an unknown queue, so the user sees one message whether the name is
        // impossible or merely not there.
        error = QStringLiteral("There is no print queue named \"%1\".").arg(destination);
        return nullptr;
    }
    // Whether the queue exists is not known until open() asks the print service.
    return std::make_unique<CupsDestination>(queue, timeouts);
}

} // namespace till
