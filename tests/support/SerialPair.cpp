#include "support/SerialPair.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace till::test {

SerialPair::SerialPair()
{
    m_socat.setProgram(QStringLiteral("socat"));
    m_socat.setArguments({QStringLiteral("pty,raw,echo=0,ignoreeof,link=") + tillEnd(),
                          QStringLiteral("pty,raw,echo=0,ignoreeof,link=") + deviceEnd()});
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start();
    if (!m_socat.waitForStarted(3000))
        return;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (QFileInfo::exists(tillEnd()) && QFileInfo::exists(deviceEnd())) {
            m_ready = true;
            return;
        }
        QThread::msleep(20);
    }
}

SerialPair::~SerialPair()
{
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(2000))
            m_socat.kill();
        m_socat.waitForFinished(1000);
    }
}

} // namespace till::test
