#pragma once
#include "core/SysDialogs.h"

namespace till {

// Shows the common dialogs as the till's own modal screens.
class WidgetDialogService : public DialogService {
public:
    bool show(const ShownDialog& dialog) override;
    QString askOpenFile(const ShownDialog& dialog) override;
    bool askText(const ShownDialog& dialog, QString& text) override;
};

} // namespace till
