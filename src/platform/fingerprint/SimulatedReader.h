#pragma once
#include "platform/fingerprint/FingerprintReader.h"

namespace till::fp {

// A reader without hardware: a "finger" is a byte string, and a sample matches a stored
// template when their bytes are equal. Tests and the demo feed fingers with place().
class SimulatedReader : public FingerprintReader {
    Q_OBJECT
public:
    explicit SimulatedReader(QString deviceCode, QObject* parent = nullptr);

    QString deviceCode() const override { return m_deviceCode; }
    bool isSimulated() const override { return true; }
    bool start() override;
    void stop() override { m_started = false; }
    bool isStarted() const override { return m_started; }
    QString errorText() const override { return m_error; }
    void cancelCapture() override { ++m_cancelledCaptures; }
    QString sensorSerial() const override { return m_serial; }
    bool isEnrolling() const override { return m_enrolling; }
    int enrollIndex() const override { return m_enrollIndex; }
    void cancelEnroll() override { m_enrolling = false; }
    int qualityValue() const override { return m_quality; }
    QByteArray image() const override { return m_image; }
    int imageWidth() const override { return kImageWidth; }
    int imageHeight() const override { return kImageHeight; }
    bool verify(const QByteArray& sample, const QByteArray& storedTemplate, ReaderError* error) override;

    // Places a finger: quality, image and capture events in the order a reader sends them.
    // Ignored while the reader is not started.
    void place(const QByteArray& finger, int quality = 0, int status = 1);

    // Fault settings for tests.
    void setStartFails(bool fails) { m_startFails = fails; }
    void setVerifyError(const ReaderError& error) { m_verifyError = error; }
    void setEnrolling(bool on, int index)
    {
        m_enrolling = on;
        m_enrollIndex = index;
    }

    int verifyCount() const { return m_verifyCount; }
    int cancelledCaptures() const { return m_cancelledCaptures; }

    static constexpr int kImageWidth = 64;
    static constexpr int kImageHeight = 80;

private:
    QString m_deviceCode;
    QString m_serial;
    QString m_error;
    bool m_started = false;
    bool m_startFails = false;
    bool m_enrolling = false;
    int m_enrollIndex = 0;
    int m_quality = 0;
    int m_verifyCount = 0;
    int m_cancelledCaptures = 0;
    ReaderError m_verifyError;
    QByteArray m_image;
};

} // namespace till::fp
