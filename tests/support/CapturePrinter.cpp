#include "support/CapturePrinter.h"

#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace till::test {

namespace {

constexpr int kReceiveBuffer = 4096;

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

quint16 boundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

} // namespace

// When the pipe or the listener cannot be made, no thread starts and isListening() stays false.
CapturePrinter::CapturePrinter()
{
    // Non-blocking ends let run() drain the pipe until it is empty and keep wake() from waiting on
    // a full one.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (!listenOn(0))
        return;
    m_thread = std::thread([this] { run(); });
}

// The thread is stopped and joined before anything is closed, because it polls these descriptors
// without holding the lock. Connections still open here never become jobs.
CapturePrinter::~CapturePrinter()
{
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (Connection& c : m_connections)
        ::close(c.fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

QString CapturePrinter::destination() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }

bool CapturePrinter::listenOn(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Lets resume() bind the same port again while ended connections still linger on it.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accepted connections inherit it: a printer that stops reading soon stops taking bytes.
    const int buffer = kReceiveBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in a = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    // Descriptor and port change only once the socket listens, so a failed resume() keeps the port
    // for another try.
    std::lock_guard lock(m_mutex);
    m_listenFd = fd;
    m_port = boundPort(fd);
    return true;
}

void CapturePrinter::wake()
{
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
    }
}

void CapturePrinter::setMode(Mode mode, int closeAfterBytes)
{
    std::lock_guard lock(m_mutex);
    m_mode = mode;
    m_closeAfter = closeAfterBytes;
}

void CapturePrinter::refuse()
{
    std::lock_guard lock(m_mutex);
    if (m_listenFd >= 0) {
        // A close alone leaves the socket listening while the thread's poll still holds it.
        ::shutdown(m_listenFd, SHUT_RDWR);
        ::close(m_listenFd);
    }
    m_listenFd = -1;
    wake();
}

bool CapturePrinter::resume()
{
    if (isListening())
        return true;
    const bool ok = listenOn(m_port);
    // Without this, run() would see the new listener only at its next timeout, up to 200 ms later.
    wake();
    return ok;
}

QList<QByteArray> CapturePrinter::jobs() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs;
}

bool CapturePrinter::waitForJobs(int count, int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.size() >= count)
                return true;
        }
        QThread::msleep(5);
    }
    std::lock_guard lock(m_mutex);
    return m_jobs.size() >= count;
}

QList<QByteArray> CapturePrinter::settledJobs(int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    while (true) {
        {
            // The thread accepts and ends connections under the lock: what is seen here is whole.
            std::lock_guard lock(m_mutex);
            bool open = false;
            for (const Connection& c : m_connections)
                open = open || c.mode != Mode::Silent;
            // A connection may wait in the backlog before the thread takes it; this poll with no
            // timeout sees it, so its job is not missed.
            pollfd waiting{m_listenFd, POLLIN, 0};
            const bool queued = m_listenFd >= 0 && ::poll(&waiting, 1, 0) > 0;
            if ((!open && !queued) || t.elapsed() > timeoutMs)
                return m_jobs;
        }
        QThread::msleep(2);
    }
}

int CapturePrinter::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

void CapturePrinter::run()
{
    while (!m_stop) {
        std::vector<pollfd> fds;
        // Runs parallel to fds: an index into m_connections, or SIZE_MAX for the wake pipe and
        // SIZE_MAX - 1 for the listener. The indices stay valid across the unlocked poll because
        // this thread alone adds and removes connections while it runs.
        std::vector<size_t> owners;
        {
            std::lock_guard lock(m_mutex);
            fds.push_back({m_wake[0], POLLIN, 0});
            owners.push_back(SIZE_MAX);
            if (m_listenFd >= 0) {
                fds.push_back({m_listenFd, POLLIN, 0});
                owners.push_back(SIZE_MAX - 1);
            }
            // Unread bytes on a silent connection would make each poll return at once, so it is
            // left out.
            for (size_t i = 0; i < m_connections.size(); ++i)
                if (m_connections[i].mode != Mode::Silent) {
                    fds.push_back({m_connections[i].fd, POLLIN, 0});
                    owners.push_back(i);
                }
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 200) <= 0)
            continue;

        std::lock_guard lock(m_mutex);
        std::vector<size_t> finished;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!fds[k].revents)
                continue;
            if (owners[k] == SIZE_MAX) {
                char sink[64];
                while (::read(m_wake[0], sink, sizeof sink) > 0) {}
                continue;
            }
            if (owners[k] == SIZE_MAX - 1) {
                // refuse() may have closed the listener between the poll and this lock.
                if (m_listenFd < 0)
                    continue;
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    ++m_accepted;
                    m_connections.push_back({fd, m_mode, m_closeAfter, {}});
                }
                continue;
            }
            Connection& c = m_connections[owners[k]];
            char buffer[65536];
            qsizetype want = sizeof buffer;
            // Reads no further than the limit: with 100 set and 60 received, at most 40 more, so
            // the job never exceeds it.
            if (c.mode == Mode::CloseAfter)
                want = std::min<qsizetype>(want, c.limit - c.bytes.size());
            const ssize_t n = want > 0 ? ::recv(c.fd, buffer, size_t(want), 0) : 0;
            if (n > 0)
                c.bytes.append(buffer, n);
            const bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
            const bool limitReached = c.mode == Mode::CloseAfter && c.bytes.size() >= c.limit;
            if (ended || limitReached)
                finished.push_back(owners[k]);
        }
        // Closing with bytes still unread answers the sender with a reset, as a printer that
        // drops a job does.
        std::sort(finished.rbegin(), finished.rend());
        // Highest index first: erasing 1 before 3 would shift the later connection to 2.
        for (size_t i : finished) {
            ::close(m_connections[i].fd);
            m_jobs.append(m_connections[i].bytes);
            m_connections.erase(m_connections.begin() + qsizetype(i));
        }
    }
}

// A backlog of 0 on Linux has room for one finished connection. The filler takes it and nothing
// accepts it, so later connects get no answer.
UnansweredPort::UnansweredPort()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(0);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listenFd, 0) != 0)
        return;
    m_port = boundPort(m_listenFd);
    m_fillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback(m_port);
    m_ready = m_fillerFd >= 0 && ::connect(m_fillerFd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

UnansweredPort::~UnansweredPort()
{
    if (m_fillerFd >= 0)
        ::close(m_fillerFd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

// Binding to port 0 makes the system pick a free port; it is never listened on, so a connect there
// is refused.
quint16 sfgt_ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    const quint16 port = boundPort(fd);
    ::close(fd);
    return port;
}

} // namespace till::test
