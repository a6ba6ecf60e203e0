// The fingerprint supervisor checks: a supervisor authorises with a fingerprint reader.
#pragma once
#include "core/screens/FingerprintScreen.h"

class QLabel;

namespace till {

struct TSupervisorRow;

// "Biometrics Supervisor Access Required": supervisor authorisation with a DigitalPersona
// reader. xReturn "START" while open, "OK" on success, "CANCEL", "ERROR" when the reader
// would not start (the screen then closes and the password check follows).
class TfrmWQM810TA : public TFingerprintScreen {
    Q_OBJECT
public:
    explicit TfrmWQM810TA(QWidget* parent = nullptr);

    QString xModCode;
    int xAccessNo = 0;
    QString xForceLogIn;
    QString xMessage;
    QString xReturn = QStringLiteral("START");

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void onCaptured(const QByteArray& featureSet, int status) override;

private:
    QLabel* m_access = nullptr;
};

// "Supervisor Authorisaion Biometric Scan": supervisor authorisation with a ZKTeco reader.
class TfrmWQM810TB : public TFingerprintScreen {
    Q_OBJECT
public:
    explicit TfrmWQM810TB(QWidget* parent = nullptr);

    QString xModCode;
    int xAccessNo = 0;
    QString xForceLogIn;
    QString xMessage;
    QString xReturn = QStringLiteral("START");

    QString sUserCode;
    QString sSupervisor;
    QString sSuperGroupCode;

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void onCaptured(const QByteArray& capturedTemplate, int status) override;

private:
    bool VerifyFPData(const QByteArray& capturedTemplate);
    bool VerifyUser() override;
};

// The rights check both fingerprint checks end with; on success xReturn is "OK".
bool sfg_FingerprintRightsCheck(const TSupervisorRow& row, const QString& modCode, int accessNo,
                                const QString& errorCode, const QString& unit, QString& xReturn);

} // namespace till
