// The information dialog: a message and Close.
#pragma once
#include "core/screens/CmnDialogBase.h"

namespace till {

// "System  Information Message": a message and Close.
class TfrmCMN002 : public CmnDialogBase {
    Q_OBJECT
public:
    explicit TfrmCMN002(QWidget* parent = nullptr);
    QString xMessage;

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace till
