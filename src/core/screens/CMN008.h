// The paper tear-off pause between the slips of a multi-slip print.
#pragma once
#include "core/screens/CmnDialogBase.h"

namespace till {

// "Paper Tear Off PAUSE": between the slips of a multi-slip print.
class TfrmCMN008 : public CmnDialogBase {
    Q_OBJECT
public:
    explicit TfrmCMN008(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace till
