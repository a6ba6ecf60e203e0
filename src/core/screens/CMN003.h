// The system message dialog: a message and Close.
#pragma once
#include "core/screens/CmnDialogBase.h"

namespace till {

// "System Message": a message and Close.
class TfrmCMN003 : public CmnDialogBase {
    Q_OBJECT
public:
    explicit TfrmCMN003(QWidget* parent = nullptr);
    QString xMessage;

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace till
