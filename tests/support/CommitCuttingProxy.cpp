#include "support/CommitCuttingProxy.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace till::test {

namespace {
// The simple-protocol message the client library sends for COMMIT: 'Q', length, text, NUL.
const QByteArray kCommitMessage = QByteArray("Q\0\0\0\x0b"
                                             "COMMIT\0",
                                             12);

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
} // namespace

CommitCuttingProxy::CommitCuttingProxy(const QString& serverHost, int serverPort)
    : m_host(serverHost), m_serverPort(serverPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe(m_wake) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

CommitCuttingProxy::~CommitCuttingProxy()
{
    m_stop = true;
    if (m_wake[1] >= 0) {
        // Nothing to do when the wake-up fails: the thread then ends at its next timeout.
        [[maybe_unused]] const ssize_t woken = ::write(m_wake[1], "x", 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void CommitCuttingProxy::run()
{
    // One link at a time is all the till's connection needs: a new one replaces a dropped one.
    while (!m_stop) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client >= 0 && !m_reachable)
            ::close(client);
        else if (client >= 0)
            serve(client);
    }
}

void CommitCuttingProxy::serve(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(m_serverPort));
    ::inet_pton(AF_INET, m_host.toLatin1().constData(), &a.sin_addr);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    QByteArray seen; // the tail of what the client sent, for a COMMIT split over reads
    std::vector<char> buffer(64 * 1024);
    bool open = true;
    while (open && !m_stop) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) <= 0)
            continue;
        if (fds[2].revents & POLLIN)
            break;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
            open = n > 0 && writeAll(client, buffer.data(), n);
        }
        if (open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            seen += QByteArray(buffer.data(), qsizetype(n));
            const qsizetype at = seen.indexOf(kCommitMessage);
            const Cut cut = m_cut.load();
            if (cut != Cut::None && at >= 0) {
                // What came before the COMMIT goes on; the COMMIT itself only for the cut after it.
                const qsizetype before = qsizetype(n) - (seen.size() - at);
                if (before > 0)
                    writeAll(server, buffer.data(), before);
                // A COMMIT that began in the read before has gone on in part already.
                const QByteArray rest = kCommitMessage.mid(before < 0 ? -before : 0);
                m_cut = Cut::None;
                m_done = true;
                if (cut == Cut::AfterCommitSent)
                    writeAll(server, rest.constData(), rest.size());
                ::close(client);
                if (cut == Cut::AfterCommitSent) {
                    // The server reads the COMMIT and answers; the answer goes nowhere.
                    ::shutdown(server, SHUT_WR);
                    pollfd answer{server, POLLIN, 0};
                    while (::poll(&answer, 1, 10000) > 0 && ::recv(server, buffer.data(), buffer.size(), 0) > 0) {}
                }
                ::close(server);
                return;
            }
            open = writeAll(server, buffer.data(), n);
            if (seen.size() > kCommitMessage.size())
                seen = seen.right(kCommitMessage.size());
        }
    }
    // Closing after the last write: the server reads the COMMIT before it sees the link end.
    ::close(server);
    ::close(client);
}

} // namespace till::test
