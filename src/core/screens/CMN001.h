// The system error dialog: code, message, program and routine of an error.
#pragma once
#include "core/screens/CmnDialogBase.h"

class QLabel;

namespace till {

// "System Error Message": code, message, program and routine of an error.
class TfrmCMN001 : public CmnDialogBase {
    Q_OBJECT
public:
    explicit TfrmCMN001(QWidget* parent = nullptr);
    QString xErrorNo, xMessage, xPrgName, xRoutine, xVersion, xLogMsg;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLabel* m_errorNo;
    QLabel* m_program;
    QLabel* m_routine;
    QLabel* m_logMsg;
    QLabel* m_version;
};

} // namespace till
