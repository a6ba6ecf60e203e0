#pragma once
#include <QDialog>
#include <QImage>
#include <QString>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace till {

namespace fp {
class FingerprintReader;
}
namespace ui {
class TillStatusBar;
}

// What the fingerprint screens share: the reader of their device code (through the
// configured driver), the status bar, the finger image and the Cancel button. A simulated
// reader adds an entry where a demo "places" a finger by typing it.
class TFingerprintScreen : public QDialog {
    Q_OBJECT
public:
    fp::FingerprintReader* reader() const { return m_reader.get(); }
    ui::TillStatusBar* statusBar() const { return m_status; }
    QPushButton* cancelButton() const { return m_cancel; }
    const QImage& fingerImage() const { return m_image; }

    // The engine's quality report as the status bar shows it.
    static QString qualityText(bool enrolling, int enrollIndex, int quality, int qualityValue);

    void done(int r) override;

protected:
    TFingerprintScreen(const QString& deviceCode, const QString& cancelCaption, QWidget* parent);
    ~TFingerprintScreen() override;

    // Body texts go here, above the buttons.
    QVBoxLayout* body() const { return m_body; }
    QLabel* serialLabel() const { return m_serial; }

    // ZKTeco start: reset the status, start the engine, show the sensor; false (engine
    // ended) when it would not start.
    bool startEngine();
    void statusMessage(const QString& kind, const QString& text);
    void resetStatus();

    virtual void onCaptured(const QByteArray& sample, int status) = 0;

    // Looks the captured finger up among the enrolled templates; on a match sBioID names the
    // person and VerifyUser decides. A failed read is shown with the screen's own code.
    bool verifyFingerprint(const QByteArray& capturedTemplate, const QString& readErrorCode, const QString& unit);
    // Screens that identify a person by the match say who it is.
    virtual bool VerifyUser() { return false; }
    int sBioID = 0;

    void paintEvent(QPaintEvent* e) override;

private:
    void onFeatureInfo(int quality);
    void onImage();

    std::unique_ptr<fp::FingerprintReader> m_reader;
    ui::TillStatusBar* m_status = nullptr;
    QVBoxLayout* m_body = nullptr;
    QLabel* m_serial = nullptr;
    QPushButton* m_cancel = nullptr;
    QImage m_image;
};

} // namespace till
