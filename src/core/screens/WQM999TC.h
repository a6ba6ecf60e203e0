// The fingerprint log-in with a ZKTeco reader.
#pragma once
#include "core/screens/FingerprintScreen.h"

namespace till {

// "Brevant Software | ZK-Fingerprint Authentication": log-in with a ZKTeco reader.
// xReturn "START" while open, "OK" after a log-in, "CANCEL", "ERROR" when the engine failed
// to start (the screen then stays open for Cancel).
class TfrmWQM999TC : public TFingerprintScreen {
    Q_OBJECT
public:
    explicit TfrmWQM999TC(QWidget* parent = nullptr);
    QString xReturn = QStringLiteral("START");
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void onCaptured(const QByteArray& capturedTemplate, int status) override;

private:
    bool VerifyFPData(const QByteArray& capturedTemplate);
    bool VerifyUser() override;
};

} // namespace till
