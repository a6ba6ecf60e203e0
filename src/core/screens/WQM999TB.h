// The fingerprint log-in with a DigitalPersona reader.
#pragma once
#include "core/screens/FingerprintScreen.h"

namespace till {

// "Brevant Till Module | DP Fingerprint Authentication": log-in with a DigitalPersona reader.
// xReturn "START" while open, "OK" after a log-in, "CANCEL", "ERROR" when the reader would
// not start.
class TfrmWQM999TB : public TFingerprintScreen {
    Q_OBJECT
public:
    explicit TfrmWQM999TB(QWidget* parent = nullptr);
    QString xReturn = QStringLiteral("START");
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void onCaptured(const QByteArray& featureSet, int status) override;
};

} // namespace till
