#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace till::test {

// How long a test waits for something another thread or process does: far longer than it
// ever takes, since the wait ends the moment it happens and only a fault runs into it.
inline constexpr int kEventWaitMs = 30000;

// Waits until `done` holds, running the event loop meanwhile; false when the bound passed.
inline bool sfgt_WaitUntil(const std::function<bool()>& done, int boundMs = kEventWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

} // namespace till::test
