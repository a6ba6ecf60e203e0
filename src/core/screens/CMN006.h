// The print request: a yes-or-no question before printing.
#pragma once
#include "core/screens/CmnDialogBase.h"

namespace till {

// "Print Request".
class TfrmCMN006 : public CmnYesNoDialog {
public:
    explicit TfrmCMN006(QWidget* parent = nullptr) : CmnYesNoDialog(QStringLiteral("Print Request"), parent) {}
};

} // namespace till
