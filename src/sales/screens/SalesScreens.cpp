/*
 * Connects the sales screens to the rest of the till by filling tables of callbacks and handing
 * them over, so the callers of those tables need not know the screen classes. The sales screen
 * itself lives in one static pointer, made on demand and dropped by the runner's release. The
 * other dialogs opened here are built on the stack for one modal run, and their answers are copied
 * out before they go. sfg_InstallSalesScreens has to run before the callbacks can be used.
 */
#include "core/MainMenu.h"
#include "core/NotInBuild.h"
#include "core/SalesScreenRunner.h"
#include "sales/ImportParkSale.h"
#include "sales/ParkImportHooks.h"
#include "sales/ParkSale.h"
#include "sales/SaleStart.h"
#include "sales/screens/WQM001T.h"
#include "sales/screens/WQM002T.h"
#include "sales/screens/WQM002TD.h"
#include "sales/screens/WQM011T.h"
#include "sales/screens/WQM830.h"
#include "weighing/screens/WeightScreens.h"
#include "platform/ui/ModalHost.h"
#include "core/screens/DebtorPickers.h"
#include "core/screens/WQM990T.h"
#include "sales/screens/SaleDialogScreens.h"
#include "stock/screens/WQM007T.h"
#include "stock/screens/WQM008T.h"
#include "stock/screens/WQM009T.h"
#include "stock/screens/WQM813K.h"
#include "stock/screens/WQM813T.h"

#include <memory>

namespace till {

namespace {
// "Select a Stock Item" in the session's layout, for one modal run.
template <class Picker>
TItemPick pick(const QString& start, const QString& priceCode, bool emptiesOnly)
{
    // Picker can be either layout's screen, as long as it has these x fields. The inputs have to
    // be in place before the modal run starts.
    Picker picker;
    picker.xStart = start;
    picker.xPriceCode = priceCode;
    picker.xEmptiesTill = emptiesOnly;
    ui::execModal(picker);
    return TItemPick{picker.xReturn, picker.xRecID, picker.xStockCode, picker.xLinkCode};
}

// Returns a reference to the owning pointer, so create and show can fill it and release can empty
// it. It is null before the first create or show and again after release.
std::unique_ptr<TfrmWQM002T>& salesScreen()
{
    static std::unique_ptr<TfrmWQM002T> screen;
    return screen;
}
} // namespace

void sfg_InstallSalesScreens()
{
    TSalesScreenRunner runner;
    runner.handles = [](TSaleStart) { return true; };
    runner.create = [] {
        if (!salesScreen())
            salesScreen() = std::make_unique<TfrmWQM002T>();
    };
    // An account sale or return first captures its debtor, and an abort there makes begin return
    // false. The other kinds go straight to ssl_BeginSale.
    runner.begin = [](TSaleStart kind) {
        if (kind == TSaleStart::AccountSale || kind == TSaleStart::AccountReturn)
            return ssl_RunAccountStart(kind);
        return ssl_BeginSale(kind);
    };
    // Repeats the test made in create, so that show also works when no screen exists yet or it has
    // been released.
    runner.show = [] {
        if (!salesScreen())
            salesScreen() = std::make_unique<TfrmWQM002T>();
        salesScreen()->RunSale();
    };
    runner.end = [] { ssl_EndSale(); };
    runner.release = [] { salesScreen().reset(); };
    sst_SetSalesScreenRunner(std::move(runner));

    TSalesScreenHooks hooks;
    hooks.pickItem = [](const QString& start, const QString& priceCode, bool emptiesOnly) {
        if (ui::isKeyboardLayout())
            return pick<TfrmWQM813K>(start, priceCode, emptiesOnly);
        return pick<TfrmWQM813T>(start, priceCode, emptiesOnly);
    };
    hooks.confirmItemWeight = [] { return ConfirmItemWeight(); };
    hooks.viewComboGrids = [] {
        TfrmWQM008T viewer;
        ui::execModal(viewer);
    };
    hooks.viewVariantGrid = [] {
        TfrmWQM009T viewer;
        ui::execModal(viewer);
    };
    hooks.viewPriceGrid = [](const TPriceGridItemView& item) {
        TfrmWQM007T viewer;
        viewer.edStockCode->setText(item.StockCode);
        viewer.edLinkCode->setText(item.LinkCode);
        viewer.edDescription1->setText(item.Description1);
        viewer.edDescription2->setText(item.Description2);
        ui::execModal(viewer);
    };
    hooks.viewParameters = [] { sfg_ShowParameterViewer(); };
    hooks.documentDiscount = [](const TDocDiscountInput& input) { return ssd_ShowDocDiscount(input); };
    hooks.priceCheck = [](const QString& priceCode) { return ssd_ShowPriceCheck(priceCode); };
    hooks.deliveryCharge = [] { return ssd_ShowDeliveryCharge(); };
    hooks.pickDebtor = [] {
        const TDebtorChoice choice = sdp_PickDebtor();
        return TDebtorPick{choice.xReturn, choice.xAccount, choice.xName};
    };
    ssl_SetSalesScreenHooks(std::move(hooks));
    ssl_InstallFinishScreens();
    sst_SetAdminScreen(TAdminScreen::ParkedSales, [] { spv_ViewParkSales(); });

    TParkImportHooks park;
    // The park number is read after sps_ParkSale has run, and it is handed back even when parking
    // returned false.
    park.parkSale = [](QString& parkNo) {
        const bool parked = sps_ParkSale();
        parkNo = ParkNumber();
        return parked;
    };
    park.pickParkedSale = [](QString& txTp, QString& docNo) {
        TfrmWQM011T picker;
        ui::execModal(picker);
        // txTp and docNo are written after an "OK" only; otherwise the caller's values stay as
        // they were.
        if (picker.xReturn != QLatin1String("OK"))
            return false;
        txTp = picker.xTxTp;
        docNo = picker.xDocNo;
        return true;
    };
    park.recallParkedSale = [](const QString& txTp, const QString& docNo, QString& reason) {
        // The document to recall is passed through the shared ParkImport() record, so both fields
        // must be set before sips_Import_ParkSale runs. The reason text is copied back whether or
        // not the recall succeeded.
        ParkImport().TxTp = txTp;
        ParkImport().DocNo = docNo;
        const bool recalled = sips_Import_ParkSale();
        reason = ParkImport().ReasonText;
        return recalled;
    };
    park.importDocuments = [](const QString& txTp) {
        TfrmWQM002TD screen;
        screen.xTxTp = txTp;
        ui::execModal(screen);
    };
    ssl_SetParkImportHooks(std::move(park));
}

// The screen of the session, for the tests that drive it from the main menu.
TfrmWQM002T* sfg_SalesScreen() { return salesScreen().get(); }

} // namespace till
