#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace till::test {

// A weighing scale on the far end of a socat pair, on a thread of its own because the till's
// readers block while they wait. Each reading (a line ending in CR, or `asksPerReading` of
// them: the polled reader asks three times) is answered once, with the next frame of the
// script, the last one again once the script is used up. The requests are counted, never
// timed, so a slow machine takes the same readings in the same order. No frames: a silent
// scale.
class FakeScale {
public:
    // The polled reader's asks for one reading.
    static constexpr int kPolledAsks = 3;

    FakeScale(const QString& device, QList<QByteArray> frames, int asksPerReading = 1)
        : m_frames(std::move(frames)), m_asksPerReading(std::max(1, asksPerReading))
    {
        m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        termios t{};
        tcgetattr(m_fd, &t);
        cfmakeraw(&t);
        tcsetattr(m_fd, TCSANOW, &t);
        m_thread = std::thread([this] { run(); });
    }
    ~FakeScale()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FakeScale(const FakeScale&) = delete;
    FakeScale& operator=(const FakeScale&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int answered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }
    int requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void run()
    {
        QByteArray pending;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, 10);
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0)
                pending.append(buf, n);
            int end;
            while ((end = pending.indexOf('\r')) >= 0) {
                pending.remove(0, end + 1);
                if (pending.startsWith('\n'))
                    pending.remove(0, 1);
                int asked;
                {
                    std::lock_guard lock(m_mutex);
                    asked = m_requests++;
                }
                // The first ask of each reading is answered.
                if (m_frames.isEmpty() || asked % m_asksPerReading != 0)
                    continue;
                int index;
                {
                    std::lock_guard lock(m_mutex);
                    index = std::min<int>(m_answered, int(m_frames.size()) - 1);
                    ++m_answered;
                }
                const QByteArray frame = m_frames.at(index);
                qsizetype done = 0;
                while (done < frame.size() && !m_stop) {
                    const ssize_t w = ::write(m_fd, frame.constData() + done, size_t(frame.size() - done));
                    if (w > 0)
                        done += w;
                    else {
                        pollfd o{m_fd, POLLOUT, 0};
                        ::poll(&o, 1, 20);
                    }
                }
            }
        }
    }

    QList<QByteArray> m_frames;
    int m_asksPerReading = 1;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    int m_answered = 0;
    int m_requests = 0;
};

} // namespace till::test
