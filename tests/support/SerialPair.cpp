/*
 * Runs socat to join two pseudo-terminals, so a program can open one end as its serial port while
 * the test plays the device on the other. The constructor waits for both links to exist; the
 * destructor ends the process.
 */
#include "support/SerialPair.h"
#include "support/EventWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace till::test {

SerialPair::SerialPair()
{
    m_socat.setProgram(QStringLiteral("socat"));
    // raw and echo=0 pass bytes through unchanged and unechoed; ignoreeof keeps socat running when
    // an end is closed.
    m_socat.setArguments({QStringLiteral("pty,raw,echo=0,ignoreeof,link=") + tillEnd(),
                          QStringLiteral("pty,raw,echo=0,ignoreeof,link=") + deviceEnd()});
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start();
    if (!m_socat.waitForStarted(kEventWaitMs))
        return;
    QElapsedTimer t;
    t.start();
    // A started process may not have made its links yet, so both are polled for every 20 ms.
    while (t.elapsed() < kEventWaitMs) {
        if (QFileInfo::exists(tillEnd()) && QFileInfo::exists(deviceEnd())) {
            m_ready = true;
            return;
        }
        QThread::msleep(20);
    }
}

QByteArray SerialPair::receivedSoFar(QSerialPort& device) const
{
    // Sent through the till's end after the till's own bytes: the line keeps order, so once the
    // mark arrives everything before it has. "ABC" plus the mark returns "ABC".
    static const QByteArray mark("\x1e--end of what was written--\x1e");
    QByteArray got = device.readAll();
    const int fd = ::open(QFile::encodeName(tillEnd()).constData(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return got;
    const bool marked = ::write(fd, mark.constData(), size_t(mark.size())) == mark.size();
    ::close(fd);
    if (!marked)
        return got;
    QElapsedTimer t;
    t.start();
    while (!got.contains(mark) && t.elapsed() < kEventWaitMs)
        if (device.waitForReadyRead(50))
            got += device.readAll();
    const qsizetype at = got.indexOf(mark);
    return at < 0 ? got : got.left(at);
}

SerialPair::~SerialPair()
{
    if (m_socat.state() != QProcess::NotRunning) {
        // Asks socat to stop and kills it if it is still there after two seconds.
        m_socat.terminate();
        if (!m_socat.waitForFinished(2000))
            m_socat.kill();
        m_socat.waitForFinished(1000);
    }
}

} // namespace till::test
