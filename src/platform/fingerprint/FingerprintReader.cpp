/*
 * Keeps a table of reader drivers by name and creates readers from it. Registration and lookup
 * normalise the name the same way, so spacing at the ends and letter case do not matter. When the
 * lookup yields no reader, the caller gets an object that refuses to start and carries the reason,
 * so no null check is needed.
 */
#include "platform/fingerprint/FingerprintReader.h"

#include "platform/fingerprint/SimulatedReader.h"

#include <QMap>

namespace till::fp {

namespace {

// A reader whose driver is not in this build: it never starts and says why.
class UnavailableReader : public FingerprintReader {
public:
    UnavailableReader(QString deviceCode, const QString& driver)
        : m_deviceCode(std::move(deviceCode)),
          m_error(
              driver.trimmed().isEmpty()
                  ? QStringLiteral("No fingerprint reader driver is configured.")
                  : QStringLiteral("The fingerprint reader driver \"%1\" is not available in this build.").arg(driver))
    {}
    QString deviceCode() const override { return m_deviceCode; }
    bool start() override { return false; }
    void stop() override {}
    bool isStarted() const override { return false; }
    QString errorText() const override { return m_error; }
    void cancelCapture() override {}
    QString sensorSerial() const override { return {}; }
    int qualityValue() const override { return 0; }
    QByteArray image() const override { return {}; }
    int imageWidth() const override { return 0; }
    int imageHeight() const override { return 0; }
    bool verify(const QByteArray&, const QByteArray&, ReaderError* error) override
    {
        // Filling the error marks this as an engine failure; a plain false would read as a finger
        // that did not match.
        if (error)
            *error = ReaderError{m_error, 0};
        return false;
    }

private:
    QString m_deviceCode;
    QString m_error;
};

// Built on first use with the simulated driver already in it. Keys must be upper case, since
// lookups search for the upper-cased name.
QMap<QString, ReaderFactory>& drivers()
{
    static QMap<QString, ReaderFactory> map{{kSimulatedDriver.toUpper(), [](const QString& deviceCode) {
                                                 return std::unique_ptr<FingerprintReader>(
                                                     new SimulatedReader(deviceCode));
                                             }}};
    return map;
}

} // namespace

// Registering a known name replaces its factory, the simulated one included; readers already
// created are not affected.
void registerDriver(const QString& name, ReaderFactory factory)
{
    drivers().insert(name.trimmed().toUpper(), std::move(factory));
}

std::unique_ptr<FingerprintReader> createReader(const QString& deviceCode, const QString& driver)
{
    const auto it = drivers().constFind(driver.trimmed().toUpper());
    // An empty factory, or one that returns null, ends in the same fallback as an unknown name.
    if (it != drivers().constEnd() && *it)
        if (auto reader = (*it)(deviceCode))
            return reader;
    return std::make_unique<UnavailableReader>(deviceCode, driver);
}

} // namespace till::fp
