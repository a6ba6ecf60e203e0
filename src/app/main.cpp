#include "cashoffice/screens/CashOfficeScreens.h"
#include "core/DataUTIL.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStartup.h"
#include "core/screens/CoreScreens.h"
#include "print/screens/PrintScreens.h"
#include "core/screens/WQM000.h"
#include "core/screens/WidgetDialogService.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "print/SysPrintControl.h"
#include "print/SysRawPrint.h"
#include "recycler/operations/GloryRecycler.h"
#include "recycler/screens/RecyclerScreens.h"
#include "sales/UnsettledSale.h"
#include "sales/screens/WQM002T.h"
#include "cashoffice/CashupClose.h"
#include "stock/SysComboPromos.h"
#include "stock/screens/StockScreens.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/screens/WQM061T.h"
#include "vas/bills/screens/BillPaymentScreensInstall.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/suiteapi/SuiteCardPayments.h"
#include "platform/browser/BrowserEngine.h"
#include "vas/bills/screens/WQM080T.h"
#include "vas/prepaid/screens/VasMenus.h"

#include <QApplication>
#include <QLockFile>

using namespace till;

int main(int argc, char* argv[])
{
    // The web screens' engine is readied before the application exists.
    browser::brw_PrepareEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BREVANT : Offline Till"));
    // The main form ends the program itself, also while only a dialog is open.
    app.setQuitOnLastWindowClosed(false);
    WidgetDialogService dialogs;
    sfg_SetDialogService(&dialogs);
    sfg_InstallCoreScreens();
    st_InstallSupervisorRecorder();
    sp_InstallRawPrinter();
    sp_InstallPrintControl();
    sfg_InstallPrintScreens();
    sfg_InstallStockScreens();
    sfg_InstallSalesScreens();
    sco_InstallTillSessionScreens();
    tender_InstallCardScreens();
    tender_InstallWithdrawalScreen();
    wallets_InstallScreens();
    gci_InstallRecyclerScreens();
    wallets_InstallSuiteApi();
    svas_InstallVasMenus();
    svas_InstallWebScreens();
    ssf_InstallUnsettledSale();
    sco_InstallUnsettledClose();
    sbps_InstallBillPaymentScreens();
    TGloryRecycler recycler;
    gci_SetRecycler(&recycler);

    sfg_SetProgramFolder();
    Glob().ProgramFileName = QStringLiteral("brvWQM");
    Glob().ProgramVersion = QStringLiteral(TILL_VERSION);

    // A second copy is warned about and carries on.
    QLockFile instance(sst_InstanceLockPath());
    sst_SingleInstanceCheck(instance);

    int rc = 0;
    {
        TfrmWQM000 form;
        form.setContractLoader([] { su_LoadContracts(); });
        form.setComboLoader([] { scp_Load_ComboPromos(); });
        QObject::connect(&form, &TfrmWQM000::finished, &app, [](int code) { QCoreApplication::exit(code); },
                         Qt::QueuedConnection);
        form.showMaximized();
        rc = app.exec();
    }
    sfg_SaveRunLog();
    gci_SetRecycler(nullptr);
    sfg_SetDialogService(nullptr);
    return rc;
}
