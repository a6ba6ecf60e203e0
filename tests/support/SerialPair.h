#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class QSerialPort;

namespace till::test {

// Two linked pseudo-terminals made by socat: the till opens one end, the test's fake device
// the other. Both ends are raw, without echo.
class SerialPair {
public:
    SerialPair();
    ~SerialPair();
    bool isReady() const { return m_ready; }
    QString tillEnd() const { return m_dir.filePath(QStringLiteral("till")); }
    QString deviceEnd() const { return m_dir.filePath(QStringLiteral("device")); }
    // Everything written to the till's end so far, as read from `device` (open on the device
    // end): a mark is sent behind it through the pair, and what arrives before the mark is
    // all of it, however slowly the bytes travel. The till must have closed its end.
    QByteArray receivedSoFar(QSerialPort& device) const;

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    bool m_ready = false;
};

} // namespace till::test
