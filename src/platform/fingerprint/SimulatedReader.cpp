/*
 * Plays a fingerprint reader in memory, turning a placed byte string into the quality, image and
 * capture signals of a started reader and matching samples by equality.
 */
#include "platform/fingerprint/SimulatedReader.h"

#include <QCryptographicHash>

namespace till::fp {

SimulatedReader::SimulatedReader(QString deviceCode, QObject* parent)
    : FingerprintReader(parent), m_deviceCode(std::move(deviceCode)), m_serial(QStringLiteral("SIM-") + m_deviceCode)
{}

bool SimulatedReader::start()
{
    if (m_startFails) {
        m_error = QStringLiteral("The simulated reader was set to fail.");
        m_started = false;
        return false;
    }
    m_error.clear();
    m_started = true;
    return true;
}

bool SimulatedReader::verify(const QByteArray& sample, const QByteArray& storedTemplate, ReaderError* error)
{
    ++m_verifyCount;
    // A configured error counts only if it has a message, and it overrides even a matching sample.
    // Such calls are still included in the verify count.
    if (!m_verifyError.message.isEmpty()) {
        if (error)
            *error = m_verifyError;
        return false;
    }
    return !sample.isEmpty() && sample == storedTemplate;
}

void SimulatedReader::place(const QByteArray& finger, int quality, int status)
{
    if (!m_started)
        return;
    m_quality = quality;
    Q_EMIT featureInfo(quality);
    // A picture the finger's bytes decide, so different fingers look different.
    QByteArray seed = QCryptographicHash::hash(finger, QCryptographicHash::Sha256);
    m_image.resize(kImageWidth * kImageHeight);
    // Each 64-pixel row repeats the 32 hash bytes twice, XORed with three times the row number:
    // pixel 70 is in row 1 and takes seed byte 6 XOR 3.
    for (int i = 0; i < m_image.size(); ++i)
        m_image[i] = char(quint8(seed.at(i % seed.size())) ^ quint8((i / kImageWidth) * 3));
    Q_EMIT imageReceived();
    Q_EMIT captured(finger, status);
}

} // namespace till::fp
