/*
 * Runs the installers of the program's libraries one after another and hands over the recycler
 * last. It keeps no state of its own and gets no result back from an installer, so nothing here
 * can stop start-up half way. The program's main calls it after setting the dialog service and
 * before creating the main form.
 */
#include "app/ProgramScreens.h"

#include "cashoffice/AccountPayments.h"
#include "cashoffice/CashupClose.h"
#include "cashoffice/TillOpen.h"
#include "cashoffice/screens/CashOfficeScreens.h"
#include "core/screens/CoreScreens.h"
#include "documents/CurrentDocument.h"
#include "print/SysPrintControl.h"
#include "print/SysRawPrint.h"
#include "print/screens/PrintScreens.h"
#include "recycler/CashRecycler.h"
#include "recycler/screens/RecyclerScreens.h"
#include "sales/UnsettledSale.h"
#include "sales/screens/WQM002T.h"
#include "stock/screens/StockScreens.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/screens/WQM061T.h"
#include "vas/bills/screens/BillPaymentScreensInstall.h"
#include "vas/bills/screens/WQM080T.h"
#include "vas/prepaid/screens/VasMenus.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/suiteapi/SuiteCardPayments.h"

namespace till {

void app_InstallProgramScreens(CashRecycler& recycler)
{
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
    sot_InstallUnsettledOpen();
    sap_InstallUnsettledPayment();
    sbps_InstallBillPaymentScreens();
    // Handed over by address: main clears it again with a null pointer after the form is gone,
    // before its recycler is destroyed.
    gci_SetRecycler(&recycler);
}

} // namespace till
