#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace till::fp {

// Device codes of the configuration's [Fingerprint] DeviceCode.
inline const QString kDigitalPersona = QStringLiteral("01");
inline const QString kZKTeco = QStringLiteral("02");

// The driver name that selects the simulated reader ([Fingerprint] Reader).
inline const QString kSimulatedDriver = QStringLiteral("Simulated");

// An error raised by a reader engine: its message and help-context number.
struct ReaderError {
    QString message;
    int helpContext = 0;
};

// What the till needs of a fingerprint engine. A DigitalPersona reader delivers a feature
// set on its verification control's completion; a ZKTeco reader reports quality, image and
// a captured template. Both match one captured sample against one stored template, as the
// engine serialises it (SYSBiometricDetl.FPData); identification is a loop of those.
class FingerprintReader : public QObject {
    Q_OBJECT
public:
    explicit FingerprintReader(QObject* parent = nullptr) : QObject(parent) {}
    ~FingerprintReader() override = default;

    // "01" or "02".
    virtual QString deviceCode() const = 0;
    virtual bool isSimulated() const { return false; }

    // Starts the engine and the sensor; false with errorText() when it cannot.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isStarted() const = 0;
    virtual QString errorText() const = 0;
    // Stops waiting for a finger (the screen closes).
    virtual void cancelCapture() = 0;

    virtual QString sensorSerial() const = 0;
    // Enrolment state of the engine; the till never enrols, it only cancels one.
    virtual bool isEnrolling() const { return false; }
    virtual int enrollIndex() const { return 0; }
    virtual void cancelEnroll() {}

    // The engine's quality value of the last sample.
    virtual int qualityValue() const = 0;
    // The last finger image: 8-bit grey, imageWidth() x imageHeight(), row by row.
    virtual QByteArray image() const = 0;
    virtual int imageWidth() const = 0;
    virtual int imageHeight() const = 0;

    // One-to-one match of a captured sample against a stored template. False and `error`
    // set when the engine itself failed (as opposed to a plain non-match).
    virtual bool verify(const QByteArray& sample, const QByteArray& storedTemplate, ReaderError* error) = 0;

Q_SIGNALS:
    // A finger was captured: the sample to match and the engine's status of the capture.
    void captured(const QByteArray& sample, int status);
    // Quality of the sample being taken: 0 good, -1 suspicious, other values not good.
    void featureInfo(int quality);
    // A new finger image is available.
    void imageReceived();
};

using ReaderFactory = std::function<std::unique_ptr<FingerprintReader>(const QString& deviceCode)>;

// Makes a driver known under a name (compared without regard to case). The simulated
// driver is always known; a real reader library registers itself here.
void registerDriver(const QString& name, ReaderFactory factory);

// The reader of a device code through the named driver. An unknown driver gives a reader
// that never starts and says why, so the screens fall back to the password.
std::unique_ptr<FingerprintReader> createReader(const QString& deviceCode, const QString& driver);

} // namespace till::fp
