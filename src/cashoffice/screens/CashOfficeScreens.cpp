#include "cashoffice/screens/CashOfficeScreens.h"

#include "cashoffice/UnlockKeySlip.h"
#include "cashoffice/screens/WQM021T.h"
#include "cashoffice/screens/WQM030T.h"
#include "cashoffice/screens/WQM812T.h"
#include "core/SysFuncGlobal.h"
#include "core/TillSessionScreens.h"
#include "platform/ui/ModalHost.h"

namespace till {

namespace {
template <class Screen>
QString runScreen()
{
    Screen screen;
    ui::execModal(screen);
    return screen.xReturn;
}
} // namespace

void sco_InstallTillSessionScreens()
{
    TTillSessionRunners runners;
    runners.openTill = [] { return runScreen<TfrmWQM030T>(); };
    runners.continueTrading = [] { return runScreen<TfrmWQM021T>(); };
    runners.unlockTill = [] { return runScreen<TfrmWQM812T>(); };
    runners.reprintUnlockKey = [](QString& reason) {
        return suk_PrintUnLockKey(Glob().SessionTillNo, QStringLiteral("Y"), reason);
    };
    sfg_SetTillSessionRunners(std::move(runners));
}

} // namespace till
