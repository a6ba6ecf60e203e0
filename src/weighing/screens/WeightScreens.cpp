/*
 * Runs the two weighing screens modally, turns the result left on each dialog object into a bool,
 * and looks up whether the open document has a fabric line.
 */
#include "weighing/screens/WeightScreens.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "weighing/WeightVerification.h"
#include "weighing/screens/WQM054T.h"
#include "weighing/screens/WQM054TA.h"

namespace till {

bool ConfirmItemWeight()
{
    TfrmWQM054T screen;
    ui::execModal(screen);
    return screen.xReturn.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
}

bool VerifyFabricWeight()
{
    TfrmWQM054TA screen;
    ui::execModal(screen);
    return screen.xVerified;
}

bool GetFabricItem(bool& failed)
{
    bool found = false;
    failed = !swv_HasFabricLine(found);
    if (failed)
        sfg_ShowSystemError(QStringLiteral("002T-058"),
                            QStringLiteral("Error Reading TEMPDETAILS\r") + Glob().LastErrorText,
                            QStringLiteral("WQM002T"), QStringLiteral("GetFabricItem"));
    // False covers both a document without fabric and a failed read, so a caller must look at
    // `failed` too.
    return found;
}

} // namespace till
