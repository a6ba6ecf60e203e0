/*
 * Fills two structs of callbacks that open the cash-office screens and hands them to
 * sfg_SetTillSessionRunners and sfg_SetCashOfficeMenuRunners. Each screen built here is a local of
 * its callback, so every run starts with a fresh one that is gone once it closes. Session
 * callbacks give their caller an outcome, while the menu callbacks return nothing. Installing the
 * session set also installs the menu set, so one call covers both.
 */
#include "cashoffice/screens/CashOfficeScreens.h"

#include "cashoffice/UnlockKeySlip.h"
#include "cashoffice/screens/WQM021T.h"
#include "cashoffice/screens/WQM030T.h"
#include "cashoffice/screens/WQM010T.h"
#include "cashoffice/screens/WQM812T.h"
#include "cashoffice/screens/WQM101T.h"
#include "cashoffice/screens/WQM110T.h"
#include "cashoffice/screens/WQM120T.h"
#include "cashoffice/screens/WQM130T.h"
#include "cashoffice/screens/WQM060T.h"
#include "core/CashOfficeMenuScreens.h"
#include "core/SysFuncGlobal.h"
#include "core/TillSessionScreens.h"
#include "platform/ui/ModalHost.h"
#include "recycler/CashRecycler.h"

namespace till {

namespace {
// Screen needs a default constructor and must leave its outcome in xReturn; what execModal returns
// is ignored.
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
    // Written out because this caller wants xTillClosed, and runScreen can only return xReturn.
    runners.cashupClose = [] {
        TfrmWQM010T screen;
        ui::execModal(screen);
        return screen.xTillClosed;
    };
    sfg_SetTillSessionRunners(std::move(runners));
    sco_InstallCashOfficeMenuScreens();
}

void sco_InstallCashOfficeMenuScreens()
{
    TCashOfficeMenuRunners menu;
    menu.tillPickups = [] {
        TfrmWQM101T screen;
        ui::execModal(screen);
    };
    menu.tillPayouts = [] {
        TfrmWQM120T screen;
        ui::execModal(screen);
    };
    menu.tillReceipts = [] {
        TfrmWQM130T screen;
        ui::execModal(screen);
    };
    menu.managementPickups = [] {
        TfrmWQM110T screen;
        ui::execModal(screen);
    };
    menu.cashCollection = [] { gci_ShowCollection(); };
    menu.accountPayments = [] {
        TfrmWQM060T screen;
        ui::execModal(screen);
    };
    sfg_SetCashOfficeMenuRunners(std::move(menu));
}

} // namespace till
