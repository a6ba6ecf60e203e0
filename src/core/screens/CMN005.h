// The warning dialog: a message and Close.
#pragma once
#include "core/screens/CmnDialogBase.h"

namespace till {

// "System Warning": a message and Close.
class TfrmCMN005 : public CmnDialogBase {
    Q_OBJECT
public:
    explicit TfrmCMN005(QWidget* parent = nullptr);
    QString xMessage;

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace till
