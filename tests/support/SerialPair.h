#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    bool m_ready = false;
};

} // namespace till::test
