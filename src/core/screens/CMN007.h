// The security access dialog: the function the user has no right to.
#pragma once
#include "core/screens/CmnDialogBase.h"

class QLabel;

namespace till {

// "Security Access": the function the user has no right to.
class TfrmCMN007 : public CmnDialogBase {
    Q_OBJECT
public:
    explicit TfrmCMN007(QWidget* parent = nullptr);
    QString xErrorNo, xPrgName, xRoutine, xLogMsg;
    QString xReturn;
    int xCascadeLevel = 0;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLabel* m_errorNo;
    QLabel* m_program;
    QLabel* m_routine;
    QLabel* m_logMsg;
};

} // namespace till
