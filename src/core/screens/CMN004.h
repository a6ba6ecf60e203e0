// The system prompt: a yes-or-no question.
#pragma once
#include "core/screens/CmnDialogBase.h"

namespace till {

// "System Prompt".
class TfrmCMN004 : public CmnYesNoDialog {
public:
    explicit TfrmCMN004(QWidget* parent = nullptr) : CmnYesNoDialog(QStringLiteral("System Prompt"), parent) {}
};

} // namespace till
