#include "print/screens/PrintScreens.h"

#include "core/MainMenu.h"
#include "platform/ui/ModalHost.h"
#include "print/screens/WQM680T.h"

namespace till {

void sfg_InstallPrintScreens()
{
    sst_SetAdminScreen(QStringLiteral("Report Designer"), [] {
        TfrmWQM680T form;
        ui::execModal(form);
    });
}

} // namespace till
