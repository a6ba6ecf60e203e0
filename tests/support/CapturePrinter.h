#pragma once
#include "support/EventWait.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace till::test {

// A network receipt printer on 127.0.0.1: every connection's bytes are one job. It runs on a
// thread of its own, so a till blocked in a send still sees it answer (or not). It can be
// told to refuse connections, to take connections but never read (its small receive buffer
// then fills), or to close a connection after a number of bytes.
class CapturePrinter {
public:
    enum class Mode { Capture, Silent, CloseAfter };

    CapturePrinter();
    ~CapturePrinter();
    CapturePrinter(const CapturePrinter&) = delete;
    CapturePrinter& operator=(const CapturePrinter&) = delete;

    bool isListening() const { return m_listenFd >= 0; }
    quint16 port() const { return m_port; }
    QString destination() const;

    // For connections accepted from now on.
    void setMode(Mode mode, int closeAfterBytes = 0);
    // Stops listening, so connections are refused; resume() listens on the same port again.
    void refuse();
    bool resume();

    // The bytes of each connection that has ended, in order (a connection closed after n bytes
    // gives its n bytes).
    QList<QByteArray> jobs() const;
    // Waits, up to a bound generous for a busy machine, until that many jobs have ended.
    bool waitForJobs(int count, int timeoutMs = kEventWaitMs) const;
    // The jobs once every connection made so far has ended: none waits to be taken and none
    // that is read is still open (a silent one aside). The till's sends are over when its
    // print returns, so this is every job it sent, however slow the machine.
    QList<QByteArray> settledJobs(int timeoutMs = kEventWaitMs) const;
    static constexpr int kEventWaitMs = till::test::kEventWaitMs;
    int connectionCount() const;

private:
    struct Connection {
        int fd = -1;
        Mode mode = Mode::Capture;
        int limit = 0;
        QByteArray bytes;
    };
    bool listenOn(quint16 port);
    void wake();
    void run();

    mutable std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    int m_listenFd = -1;
    quint16 m_port = 0;
    int m_wake[2] = {-1, -1};
    Mode m_mode = Mode::Capture;
    int m_closeAfter = 0;
    int m_accepted = 0;
    std::vector<Connection> m_connections;
    QList<QByteArray> m_jobs;
    std::thread m_thread;
};

// A port on 127.0.0.1 that never completes a connection: its only backlog place is taken, so
// a connect waits until it gives up.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    bool isReady() const { return m_ready; }
    quint16 port() const { return m_port; }

private:
    int m_listenFd = -1;
    int m_fillerFd = -1;
    quint16 m_port = 0;
    bool m_ready = false;
};

// A port on 127.0.0.1 where nothing listens.
quint16 sfgt_ClosedPort();

} // namespace till::test
