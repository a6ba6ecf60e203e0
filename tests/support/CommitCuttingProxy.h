#pragma once
// A loopback TCP proxy in front of the PostgreSQL test server that cuts the link at a COMMIT:
// after forwarding it (the server commits, its answer never reaches the till) or before (the
// server rolls back). Each armed cut happens once; connections made afterwards pass through.
// It runs on a thread of its own, since the till's client waits on the link synchronously.
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace till::test {

class CommitCuttingProxy {
public:
    enum class Cut { None, AfterCommitSent, BeforeCommitSent };

    CommitCuttingProxy(const QString& serverHost, int serverPort);
    ~CommitCuttingProxy();
    CommitCuttingProxy(const CommitCuttingProxy&) = delete;
    CommitCuttingProxy& operator=(const CommitCuttingProxy&) = delete;

    // The port on 127.0.0.1 to connect to; 0 when the proxy could not listen.
    int port() const { return m_port; }
    void arm(Cut cut)
    {
        m_done = false;
        m_cut = cut;
    }
    // Whether the cut armed last happened.
    bool cut() const { return m_done; }
    // A server that cannot be reached: new links are closed as soon as they come.
    void setReachable(bool reachable) { m_reachable = reachable; }

private:
    void run();
    void serve(int client);

    QString m_host;
    int m_serverPort = 0;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<Cut> m_cut{Cut::None};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reachable{true};
    std::thread m_thread;
};

} // namespace till::test
