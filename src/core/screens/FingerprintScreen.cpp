/*
 * Hosts a fingerprint reader inside a dialog: it starts the engine, reports quality in the status
 * bar, paints the finger image and checks a captured template against the stored ones. The reader
 * drives the flow through signals, with captured samples going to the subclass's onCaptured and
 * quality and images handled here. A subclass calls startEngine and can pass a template to
 * verifyFingerprint, which sets sBioID on a match and leaves the final say to VerifyUser. Ending
 * the dialog cancels the capture, and destruction stops the engine.
 */
#include "core/screens/FingerprintScreen.h"

#include "core/Biometrics.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/FingerprintTexts.h"
#include "core/screens/TillEditKit.h"
#include "platform/fingerprint/FingerprintReader.h"
#include "platform/fingerprint/SimulatedReader.h"
#include "platform/ui/TillStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kSensorConnected = QStringLiteral("Sensor connected");
} // namespace

// The reader is created in the initialiser list because the body asks it whether it is simulated
// and connects its signals.
TFingerprintScreen::TFingerprintScreen(const QString& deviceCode, const QString& cancelCaption, QWidget* parent)
    : QDialog(parent), m_reader(fp::createReader(deviceCode, Glob().BioReader))
{
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    // Room at the top left for the finger image.
    outer->addSpacing(fp::SimulatedReader::kImageHeight / 2);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body);

    m_serial = new QLabel(this);
    m_serial->setObjectName(QStringLiteral("lblSerial"));
    outer->addWidget(m_serial);

    if (m_reader->isSimulated()) {
        auto* row = new QHBoxLayout;
        auto* finger = new QLineEdit(this);
        finger->setObjectName(QStringLiteral("edSimFinger"));
        finger->setPlaceholderText(QStringLiteral("Simulated reader: type a finger"));
        auto* place = new QPushButton(QStringLiteral("Place Finger"), this);
        place->setObjectName(QStringLiteral("btnPlaceFinger"));
        row->addWidget(finger, 1);
        row->addWidget(place);
        outer->addLayout(row);
        // The cast rests on isSimulated being true only for a SimulatedReader; a simulated driver
        // of another type would break it.
        auto* sim = static_cast<fp::SimulatedReader*>(m_reader.get());
        auto feed = [sim, finger] { sim->place(finger->text().toUtf8()); };
        connect(place, &QPushButton::clicked, this, feed);
        connect(finger, &QLineEdit::returnPressed, this, feed);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(cancelCaption, this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setMinimumSize(140, 48);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    outer->addLayout(buttons);

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->addPanel(QString(), 24);
    m_status->addPanel();
    m_status->addPanel(QString(), 160);
    outer->addWidget(m_status);
    resize(620, 380);
    sfg_NoDefaultButtons(this);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reader.get(), &fp::FingerprintReader::captured, this,
            [this](const QByteArray& sample, int status) { onCaptured(sample, status); });
    connect(m_reader.get(), &fp::FingerprintReader::featureInfo, this, &TFingerprintScreen::onFeatureInfo);
    connect(m_reader.get(), &fp::FingerprintReader::imageReceived, this, &TFingerprintScreen::onImage);
}

TFingerprintScreen::~TFingerprintScreen()
{
    // By now the subclass part is gone and onCaptured has no implementation, so the signals are
    // cut before stop, in case stopping emits any.
    m_reader->disconnect(this);
    m_reader->stop();
}

void TFingerprintScreen::done(int r)
{
    // accept and reject both come through here, so the capture is cancelled with either answer.
    m_reader->cancelCapture();
    QDialog::done(r);
}

bool TFingerprintScreen::startEngine()
{
    resetStatus();
    if (!m_reader->start()) {
        m_reader->stop();
        return false;
    }
    m_serial->setText(QStringLiteral("Device Serial No: ") + m_reader->sensorSerial());
    statusMessage(QStringLiteral("Msg"), kSensorConnected);
    // An enrolment still open in the reader is dropped, so the screen does not start in the middle
    // of one.
    if (m_reader->isEnrolling())
        m_reader->cancelEnroll();
    return true;
}

void TFingerprintScreen::statusMessage(const QString& kind, const QString& text)
{
    sfg_StatusBarMessage(kind, text, m_status, 1);
}

void TFingerprintScreen::resetStatus() { sfg_StatusBarReset(m_status, 1); }

// Quality 0 counts as good, -1 as suspicious, other values as not good. Enrolling with index 2,
// quality 0 and value 85 gives "Register status: still press finger 2 times! Fingerprint quality
// good, quality=85".
QString TFingerprintScreen::qualityText(bool enrolling, int enrollIndex, int quality, int qualityValue)
{
    QString text;
    if (enrolling)
        text = QStringLiteral("Register status: still press finger ") + QString::number(enrollIndex) +
               QStringLiteral(" times!");
    text += QStringLiteral(" Fingerprint quality");
    if (quality == -1)
        text += QStringLiteral(" not good, Suspicious fingerprints, quality=");
    else if (quality != 0)
        text += QStringLiteral(" not good, quality=");
    else
        text += QStringLiteral(" good, quality=");
    return text + QString::number(qualityValue);
}

void TFingerprintScreen::onFeatureInfo(int quality)
{
    statusMessage(QStringLiteral("Alert"),
                  qualityText(m_reader->isEnrolling(), m_reader->enrollIndex(), quality, m_reader->qualityValue()));
}

void TFingerprintScreen::onImage()
{
    const QByteArray grey = m_reader->image();
    const int w = m_reader->imageWidth();
    const int h = m_reader->imageHeight();
    // A 4 x 3 image needs 12 bytes; fewer, or a zero size, clears the image instead of reading
    // past the buffer. The cast does the multiplication in qsizetype rather than int.
    if (w <= 0 || h <= 0 || grey.size() < qsizetype(w) * h) {
        m_image = QImage();
    } else {
        // QImage only wraps the bytes, and grey goes away with this method, hence the copy. The
        // stride w is given because the rows are packed, while QImage would otherwise expect them
        // 4-byte aligned.
        m_image = QImage(reinterpret_cast<const uchar*>(grey.constData()), w, h, w, QImage::Format_Grayscale8).copy();
    }
    update();
}

void TFingerprintScreen::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.drawImage(QRect(0, 0, m_image.width(), m_image.height()), m_image);
}

bool TFingerprintScreen::verifyFingerprint(const QByteArray& capturedTemplate, const QString& readErrorCode,
                                           const QString& unit)
{
    const TTemplateScan scan = sbScanTemplates(*reader(), capturedTemplate, false);
    switch (scan.outcome) {
    case TTemplateScan::ReadFailed:
        sfg_ShowSystemError(readErrorCode, QStringLiteral("SQL Error Reading: SYSUserBiometrics\r") + scan.error, unit,
                            QStringLiteral("VerifyFPData"));
        return false;
    // Nothing enrolled fails without a message, unlike the other failures.
    case TTemplateScan::NoTemplates:
        return false;
    case TTemplateScan::EngineFailed:
        statusMessage(QStringLiteral("Error"), scan.error);
        return false;
    case TTemplateScan::NoMatch:
    case TTemplateScan::EmptyTemplate:
        statusMessage(QStringLiteral("Error"), kNoBiometricMatch);
        return false;
    case TTemplateScan::Matched:
        break;
    }
    statusMessage(QStringLiteral("Msg"), kVerifySucceed);
    // Set before VerifyUser, which takes no parameters and has to find the person through this
    // field. It keeps the value when VerifyUser says no, as the base version does.
    sBioID = scan.bioId;
    if (VerifyUser())
        return true;
    statusMessage(QStringLiteral("Error"),
                  kBioUserNotFound + QStringLiteral("BioID ") + QString::number(sBioID) + QStringLiteral(")"));
    return false;
}

} // namespace till
