// The main menu's functions: what each menu and sub-menu holds, and what each function does.
#include "core/screens/WQM000.h"

#include "core/CashGuardLink.h"
#include "core/CashOfficeMenuScreens.h"
#include "core/DataUTIL.h"
#include "core/MainMenu.h"
#include "core/NotInBuild.h"
#include "core/PoleDisplay.h"
#include "core/SalesScreenRunner.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/TillSessionScreens.h"
#include "core/screens/WQM630T.h"
#include "core/screens/WQM640T.h"
#include "core/screens/WQM650T.h"
#include "core/screens/WQM682K.h"
#include "core/screens/WQM682T.h"
#include "core/screens/WQM990T.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QEventLoop>
#include <QGroupBox>
#include <QTimer>
#include <QToolButton>

namespace till {

namespace {
// Passed as the unit to the error and security dialogs, so a message can be traced to this form
// and the handler named beside it.
const QString kUnit = kMainFormUnit;

// A screen of the menu, created for one modal run at the top-left corner.
template <class Screen>
void runAtOrigin()
{
    // The screen lives on the stack: each opening builds a new one, and it is destroyed on return,
    // so nothing typed or loaded in it carries over to the next opening. Whatever must outlast the
    // run has to be stored elsewhere.
    Screen screen;
    screen.move(0, 0);
    ui::execModal(screen);
}

// Letter case is ignored, so "N" and "n" both mean no pole. Any other value, an empty one
// included, counts as a pole in use.
bool poleInUse() { return Glob().PoleDisplayMode.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0; }

// Waits without freezing the form: a nested event loop runs until the single-shot timer quits it.
// Painting, timers and input are still handled meanwhile, so other handlers of this form can run
// before the wait returns.
void wait(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

// ---- what the menus hold ----

// Each view's functions in the order they stand on its panels; a function without a handler
// says it is not available, by its key as by a click.
void TfrmWQM000::addMenuFunctions(View view)
{
    using F = TfrmWQM000;
    // The panel is held as a pointer to member, not as a widget, because the table is static and
    // shared while the panels belong to one form. It is resolved against this form in the loop
    // below.
    struct Entry {
        View view;
        QGroupBox* F::*panel;
        const char* name;
        const char* caption;
        const char* key;
        Handler handler;
        bool keyWorks;
    };
    // A key has to be unique only within its view: F1 is Cash Sale on the main menu and Returns
    // Vouchers in the vouchers view. The sale entries' names matter beyond this table, as
    // startSale finds its button by "btn" plus the function name. A double ampersand in a caption
    // shows as a single one.
    static const Entry kEntries[] = {
        {View::MainMenu, &F::pnlMainSales, "btnMainCashSale", "Cash Sale", "F1", &F::btnMainCashSaleClick, true},
        {View::MainMenu, &F::pnlMainSales, "btnMainAccountSale", "Account Sale", "F2", &F::btnMainAccountSaleClick,
         true},
        {View::MainMenu, &F::pnlMainReturns, "btnMainCashReturn", "Cash Return", "F3", &F::btnMainCashReturnClick,
         true},
        {View::MainMenu, &F::pnlMainReturns, "btnMainAccountReturn", "Account Return", "F4",
         &F::btnMainAccountReturnClick, true},
        {View::MainMenu, &F::pnlMainPayments, "btnMainPayments", "Account Payments", "F5", &F::btnMainPaymentsClick,
         true},
        {View::MainMenu, &F::pnlMainPayments, "btnMainVouchers", "Vouchers && Withdrawals", "F6",
         &F::btnMainVouchersClick, true},
        {View::MainMenu, &F::pnlMainAdmin, "btnMainCashUp", "Cash Management", "F7", &F::btnMainCashUpClick, true},
        {View::MainMenu, &F::pnlMainAdmin, "btnMainTillUtils", "Till Utilities", "F12", &F::btnMainTillUtilsClick,
         true},
        {View::MainMenu, &F::pnlMainMenu, "btnMainExit", "Exit", "ESC", &F::btnMainExitClick, true},
        {View::Vouchers, &F::pnlVouchers, "btnVCS_Vouchers", "Returns Vouchers", "F1", &F::btnVCS_VouchersClick, true},
        {View::Vouchers, &F::pnlVouchers, "btnVCS_VAS", "Value-Added Services", "F2", &F::btnVCS_VASClick, true},
        {View::Vouchers, &F::pnlVouchers, "btnVCS_Withdrawal", "Withdrawal / Cashback", "F3",
         &F::btnVCS_WithdrawalClick, true},
        {View::Vouchers, &F::pnlVouchers, "btnVCS_Wallets", "Wallet Transactions", "F4", &F::btnVCS_WalletsClick, true},
        {View::Vouchers, &F::pnlVouchers, "btnVCS_Exit", "Back", "ESC", &F::btnVCS_ExitClick, true},
        {View::CashUp, &F::pnlCashUp, "btnCUP_Pickups", " Till Pickups", "F1", &F::btnCUP_PickupsClick, true},
        {View::CashUp, &F::pnlCashUp, "btnCUP_Payouts", "Till Payouts", "F2", &F::btnCUP_PayoutsClick, true},
        {View::CashUp, &F::pnlCashUp, "btnCUP_Replenishments", "Till Receipts", "F3", &F::btnCUP_ReplenishmentsClick,
         true},
        {View::CashUp, &F::pnlCashUp, "btnCUP_Cashup", "Cashup && Close Till", "F4", &F::btnCUP_CashupClick, true},
        {View::CashUp, &F::pnlCashUp, "btnCUP_MgrPickups", "Management Pickups", "F5", &F::btnCUP_MgrPickupsClick,
         true},
        {View::CashUp, &F::pnlCashUp, "btnCUP_Exit", "Back", "ESC", &F::btnCUP_ExitClick, true},
        {View::TillUtils, &F::pnlTU_DocUtils, "btnTU_DocReprints", "Document Re-prints", "F1",
         &F::btnTU_DocReprintsClick, true},
        {View::TillUtils, &F::pnlTU_DocUtils, "btnTU_UnlockKey", "Reprint Till Unlock Key", "F2",
         &F::btnTU_UnlockKeyClick, true},
        {View::TillUtils, &F::pnlTU_DocUtils, "btnTU_SuperKey", "Reprint Supervisor Key", "F3", &F::btnTU_SuperKeyClick,
         true},
        {View::TillUtils, &F::pnlTU_DocUtils, "btnTU_ParkSales", "View Park Sales", "F4", &F::btnTU_ParkSalesClick,
         true},
        {View::TillUtils, &F::pnlTU_PricingUtils, "btnTU_PriceLabels", "Print Price Labels", "F5",
         &F::btnTU_PriceLabelsClick, true},
        // Electronic price labels have no function behind them: key and click say so.
        {View::TillUtils, &F::pnlTU_PricingUtils, "btnTU_ElecLabels", "Electronic Price Labels", "F6", nullptr, true},
        {View::TillUtils, &F::pnlTU_PricingUtils, "btnTU_Download_ScalePrices", "Download Scale Prices", "F7",
         &F::btnTU_Download_ScalePricesClick, true},
        {View::TillUtils, &F::pnlTU_AdminFunctions, "btnTU_Admin", "Administrator Functions", "F12",
         &F::btnTU_AdminClick, true},
        {View::TillUtils, &F::pnlTillUtils, "btnTU_Exit", "Back", "ESC", &F::btnTU_ExitClick, true},
        {View::AdminFunctions, &F::pnlAdminFunction, "btnADM_Refresh", "Refresh Data from Server", "F1",
         &F::btnADM_RefreshClick, true},
        {View::AdminFunctions, &F::pnlAdminFunction, "btnADM_CardDevice", "Card Device Settings", "F2",
         &F::btnADM_CardDeviceClick, true},
        {View::AdminFunctions, &F::pnlAdminFunction, "btnADM_Triggers", "Local Trigger Requests", "F3",
         &F::btnADM_TriggersClick, true},
        {View::AdminFunctions, &F::pnlAdminFunction, "btnADM_ReportDesigner", "Report Designer", "F12",
         &F::btnADM_ReportDesignerClick, true},
        {View::AdminFunctions, &F::pnlAdminFunction, "btnADM_Exit", "Back", "ESC", &F::btnADM_ExitClick, true},
    };
    // Adds the entries of one view only; View::Vouchers, for example, yields five functions, from
    // btnVCS_Vouchers to btnVCS_Exit. The panel pointers are read here, so the view's panels must
    // have been created before the call.
    for (const Entry& e : kEntries)
        if (e.view == view)
            addFunction(this->*e.panel, QString::fromLatin1(e.name), QString::fromLatin1(e.caption),
                        QString::fromLatin1(e.key), e.view, e.handler, e.keyWorks);
}

// Sends two empty lines to the pole so that no earlier text stays in front of the customer while a
// sub-menu or the payments screen is used. Does nothing when the pole mode is "N".
void TfrmWQM000::blankPole()
{
    if (poleInUse())
        sld_PoleDisplay(QString(), QString());
}

// ---- main menu ----

void TfrmWQM000::startSale(TSaleStart kind, const QString& caption, const QString& functionName)
{
    // The server check stays stopped for the whole sale. No path returns early after this point,
    // so startServerCheck at the end is reached whether the sale ran, was refused by begin or has
    // no runner.
    stopServerCheck();
    sfg_SetCursor(QStringLiteral("BUSY"));
    HideMainMenu();
    btnLastPrint->hide();
    setMainMenuState(false);
    // A null runner means that nothing handles this kind of sale; the user is then told the
    // function is not available and the menu comes back.
    if (const TSalesScreenRunner* sales = sst_SalesScreenRunner(kind)) {
        // begin may refuse. In that case neither show nor end is called, so end is paired only
        // with a begin that succeeded.
        if (sales->begin(kind)) {
            // The function cannot start a second sale while its screen is open.
            QAbstractButton* own = button(QStringLiteral("btn") + functionName);
            // Button and action share the function name: "MainCashSale" gives btnMainCashSale and
            // actMainCashSale. Both are disabled, because the function can be started through
            // either.
            QAction* ownAction = action(QStringLiteral("act") + functionName);
            // Both lookups are tested for null, so a name that matches nothing skips the disabling
            // instead of crashing.
            if (own)
                own->setEnabled(false);
            if (ownAction)
                ownAction->setEnabled(false);
            // The busy cursor covers only the preparation in begin; it is reset before the sales
            // screen appears so that the user does not work under it.
            sfg_SetCursor(QStringLiteral("RESET"));
            sales->show();
            if (own)
                own->setEnabled(true);
            if (ownAction)
                ownAction->setEnabled(true);
            // The menu is switched on before end runs. The same call further down serves the paths
            // on which no sale was shown.
            setMainMenuState(true);
            sales->end();
        }
        // After a refused begin this is the first reset of the cursor; after a sale it repeats the
        // one made before show.
        sfg_SetCursor(QStringLiteral("RESET"));
    } else {
        // Reset before the message, so the busy cursor does not stay up while the dialog waits for
        // an answer.
        sfg_SetCursor(QStringLiteral("RESET"));
        sfg_ShowNotAvailable(caption);
    }
    setMainMenuState(true);
    startServerCheck();
    RestoreMainMenu();
}

void TfrmWQM000::btnMainCashSaleClick()
{
    // Access is tested first and the || stops there on refusal, so the sale preconditions are not
    // run for a user without access 502. The other three sale handlers keep the same order with
    // 503, 504 and 505.
    if (!sst_CheckAccess(502) || !sst_SalePreconditions(TSaleStart::CashSale))
        return;
    // The last argument must equal the button's name in kEntries without its "btn" prefix;
    // otherwise startSale cannot find the button to disable.
    startSale(TSaleStart::CashSale, QStringLiteral("Cash Sale"), QStringLiteral("MainCashSale"));
}

void TfrmWQM000::btnMainAccountSaleClick()
{
    if (!sst_CheckAccess(503) || !sst_SalePreconditions(TSaleStart::AccountSale))
        return;
    startSale(TSaleStart::AccountSale, QStringLiteral("Account Sale"), QStringLiteral("MainAccountSale"));
}

void TfrmWQM000::btnMainCashReturnClick()
{
    if (!sst_CheckAccess(504) || !sst_SalePreconditions(TSaleStart::CashReturn))
        return;
    startSale(TSaleStart::CashReturn, QStringLiteral("Cash Return"), QStringLiteral("MainCashReturn"));
}

void TfrmWQM000::btnMainAccountReturnClick()
{
    if (!sst_CheckAccess(505) || !sst_SalePreconditions(TSaleStart::AccountReturn))
        return;
    startSale(TSaleStart::AccountReturn, QStringLiteral("Account Return"), QStringLiteral("MainAccountReturn"));
}

void TfrmWQM000::btnMainPaymentsClick()
{
    if (!sst_CheckAccess(506))
        return;
    // Tested before anything on the form changes, so this return has nothing to restore.
    if (!CheckTillOpen()) {
        sfg_ShowSystemError(QStringLiteral("000-06"), kNoCashup, kUnit, QStringLiteral("btnMainPaymentsClick"));
        return;
    }
    // No return follows from here on: the hidden menu, the switched-off functions and the stopped
    // server check are each put back after the payments screen closes.
    blankPole();
    HideMainMenu();
    setMainMenuState(false);
    stopServerCheck();
    sst_RunAccountPayments();
    setMainMenuState(true);
    RestoreMainMenu();
    startServerCheck();
}

void TfrmWQM000::btnMainVouchersClick()
{
    if (!sst_CheckAccess(507))
        return;
    blankPole();
    // The main functions stay off for as long as the sub-menu is open; btnVCS_ExitClick turns them
    // on again. The server check keeps running here and is stopped only around each screen, in
    // runVoucherScreen.
    setMainMenuState(false);
    SetVouchersPanel(true);
}

void TfrmWQM000::btnMainCashUpClick()
{
    if (!sst_CheckAccess(510))
        return;
    blankPole();
    // Undone by btnCUP_ExitClick, not here: this handler returns while the sub-menu is still open.
    setMainMenuState(false);
    SetCashUpPanel(true);
}

void TfrmWQM000::btnMainTillUtilsClick()
{
    if (!sst_CheckAccess(518))
        return;
    blankPole();
    setMainMenuState(false);
    // The arguments are enable and keepHidden. btnTU_ExitClick closes the sub-menu with the
    // opposite pair, false and true.
    SetTillUtilsPanel(true, false);
}

void TfrmWQM000::btnLastPrintClick()
{
    // The copy is offered only to users with the re-print right, and never on a locked till;
    // the key obeys the same rule and, unlocked, says why it is refused.
    if (m_locked)
        return;
    SysGlobals& g = Glob();
    if (!sst_ReprintAllowed()) {
        // A missing document is reported ahead of a missing right, so a user who lacks both sees
        // the no-document message. A type made only of spaces counts as no document.
        if (g.LastDocTxTp.trimmed().isEmpty()) {
            sfg_ShowInformation(kReprintNoDocument);
            return;
        }
        g.AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 530");
        sfg_ShowSecurityAccess(QStringLiteral("TIL [530]"), kUnit, QStringLiteral("btnLastPrintClick"), 0);
        return;
    }
    if (!sfg_AskYesNo(kReprintTitle, sst_ReprintQuestion(g.LastDocTxTp, g.LastDocNo)))
        return;
    // Uses the same type and number that the question named, so the copy printed is the one the
    // user agreed to.
    if (!sst_RunReprint(g.LastDocTxTp, g.LastDocNo))
        sfg_ShowNotAvailable(QStringLiteral("Re-print Copy"));
}

void TfrmWQM000::btnLockTillClick()
{
    if (!sfg_AskYesNo(kLockTitle, kLockQuestion))
        return;
    // A false answer means the program is to end, so the menu is not restored on that path.
    if (!lockTill()) {
        endProgram();
        return;
    }
    showReprintWhenAllowed();
    RestoreMainMenu();
}

void TfrmWQM000::btnMainExitClick()
{
    if (!sfg_AskYesNo(kExitTitle, kExitQuestion))
        return;
    if (poleInUse()) {
        sld_PoleDisplay(QStringLiteral("* TILL CLOSED *"), QStringLiteral("PLEASE USE NEXT TILL"));
        // Keeps the form alive for three seconds so the closing text can be read on the pole
        // before the program ends. Without a pole the exit is immediate.
        wait(3000);
    }
    endProgram();
}

void TfrmWQM000::btnCashDeviceClick()
{
    // The comparison is exact: only a capital "Y" lets the button act.
    if (Glob().CashDeviceActive != QLatin1String("Y"))
        return;
    if (!ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QString()))
        return;
    btnCashDevice->hide();
    CashGuardLink& cg = CashGuardLink::instance();
    // The device interface is initialised only while it is not ready, but the login runs on each
    // authorised press. Initialising has to come first.
    if (!cg.CashGuardReady)
        cg.CGInitializeAPI();
    cg.CGLogin();
}

void TfrmWQM000::mnuViewParamsClick() { sfg_ShowParameterViewer(); }

// ---- Payments & Vouchers ----

void TfrmWQM000::runVoucherScreen(int accessNo, TAdminScreen screen, bool showLockTill)
{
    // Stopped before the access check and restarted after it, so a refused user also leaves with
    // the server check running. The panels are touched only when access is granted.
    stopServerCheck();
    if (sst_CheckAccess(accessNo)) {
        pnlMainMenu->hide();
        pnlVouchers->hide();
        btnLockTill->hide();
        btnLastPrint->hide();
        // The screen runs when its subsystem installed it.
        if (!sst_RunAdminScreen(screen))
            sfg_ShowNotAvailable(sst_AdminScreenCaption(screen));
        pnlMainMenu->show();
        pnlVouchers->show();
        // The caller decides whether the lock button returns: Value-Added Services passes false
        // and leaves it hidden, the other voucher screens pass true.
        btnLockTill->setVisible(showLockTill);
        showReprintWhenAllowed();
        layoutControls();
    }
    startServerCheck();
}

void TfrmWQM000::btnVCS_VouchersClick() { runVoucherScreen(508, TAdminScreen::ReturnsVouchers, true); }

void TfrmWQM000::btnVCS_VASClick() { runVoucherScreen(509, TAdminScreen::ValueAddedServices, false); }

// Both pay cash out of the drawer, so the till must be open and account payments' access
// (506) guards them.
void TfrmWQM000::runCashOutScreen(TAdminScreen screen, const QString& routine)
{
    Glob().ErrorExtraText = QStringLiteral("UserGroup/User Access : [TIL] 506");
    // Comes before runVoucherScreen, so on a till that is not open the server check is not
    // interrupted and no panel is hidden.
    if (!CheckTillOpen()) {
        sfg_ShowSystemError(QStringLiteral("000-06"), kNoCashup, kUnit, routine);
        return;
    }
    runVoucherScreen(506, screen, true);
}

void TfrmWQM000::btnVCS_WithdrawalClick()
{
    runCashOutScreen(TAdminScreen::CardCashWithdrawal, QStringLiteral("btnVCS_WithdrawalClick"));
}

void TfrmWQM000::btnVCS_WalletsClick()
{
    runCashOutScreen(TAdminScreen::WalletMoves, QStringLiteral("btnVCS_WalletsClick"));
}

void TfrmWQM000::btnVCS_ExitClick()
{
    // Reverses btnMainVouchersClick: the sub-menu closes first, then the main functions come back,
    // so the two sets of keys do not overlap.
    SetVouchersPanel(false);
    setMainMenuState(true);
}

// ---- Till Functions & Cashup ----

void TfrmWQM000::runCashUpScreen(const std::function<void()>& open)
{
    // Callers check access before they come here. The way back leads to the cash-up sub-menu and
    // not to the main menu, so the two panels are shown directly and the main functions stay off.
    HideMainMenu();
    pnlCashUp->hide();
    // Must hold a callable, as an empty std::function throws here and the panels would stay
    // hidden. It has to return only when its screen has closed, because the panels are shown
    // straight after it.
    open();
    pnlMainMenu->show();
    pnlCashUp->show();
    layoutControls();
}

void TfrmWQM000::btnCUP_PickupsClick()
{
    if (!sst_CheckAccess(511))
        return;
    // A recycler till collects its cash through the device's own screen.
    runCashUpScreen(Glob().CashCollectActive == QLatin1String("Y") ? sst_RunCashCollection : sst_RunTillPickups);
}

void TfrmWQM000::btnCUP_PayoutsClick()
{
    if (sst_CheckAccess(512))
        runCashUpScreen(sst_RunTillPayouts);
}

void TfrmWQM000::btnCUP_ReplenishmentsClick()
{
    if (!sst_CheckAccess(513)) {
        sfg_ShowSecurityAccess(QStringLiteral("000-13"), kUnit, QStringLiteral("btnCUP_ReplenishmentsClick"), 0);
        return;
    }
    runCashUpScreen(sst_RunTillReceipts);
}

void TfrmWQM000::btnCUP_CashupClick()
{
    if (!sst_CheckAccess(515))
        return;
    // Does not go through runCashUpScreen, because that would always show the panels again; after
    // a successful close the program ends with the menu still hidden.
    HideMainMenu();
    pnlCashUp->hide();
    // The answer is kept in the public member as well as tested here, so code outside the form can
    // read it. False means the cash-up did not close the till and the sub-menu returns.
    sTillClosed = sst_RunCashupClose();
    if (sTillClosed) {
        endProgram();
        return;
    }
    pnlMainMenu->show();
    pnlCashUp->show();
    layoutControls();
}

void TfrmWQM000::btnCUP_MgrPickupsClick()
{
    if (!sst_CheckAccess(517))
        return;
    // On a recycler till the two pickup functions shift: with CashCollectActive at "Y", F1 opens
    // the cash collection and F5 the till pickups. Otherwise F1 opens the till pickups and F5 the
    // management pickups. A change to one choice has to be matched in btnCUP_PickupsClick.
    runCashUpScreen(Glob().CashCollectActive == QLatin1String("Y") ? sst_RunTillPickups : sst_RunManagementPickups);
}

void TfrmWQM000::btnCUP_ExitClick()
{
    SetCashUpPanel(false);
    setMainMenuState(true);
}

// ---- Till Utilities ----

void TfrmWQM000::runUtilityScreen(const std::function<void()>& open)
{
    HideMainMenu();
    // Disabled and kept hidden while the screen runs; the call with true and false below brings
    // the utilities back for the next choice.
    SetTillUtilsPanel(false, true);
    open();
    pnlMainMenu->show();
    SetTillUtilsPanel(true, false);
    layoutControls();
}

void TfrmWQM000::runUtilityScreen(TAdminScreen screen)
{
    // A screen another subsystem owns runs when that subsystem installed it.
    runUtilityScreen([screen] {
        // Runs inside open(), while the panels are still hidden, so the not-available message is
        // answered before the sub-menu reappears.
        if (!sst_RunAdminScreen(screen))
            sfg_ShowNotAvailable(sst_AdminScreenCaption(screen));
    });
}

void TfrmWQM000::btnTU_DocReprintsClick()
{
    if (sst_CheckAccess(519))
        runUtilityScreen(TAdminScreen::DocumentReprint);
}

void TfrmWQM000::btnTU_UnlockKeyClick()
{
    if (!sst_CheckAccess(521))
        return;
    if (!sfg_AskYesNo(kUnlockKeyTitle, kUnlockKeyQuestion))
        return;
    // Asked separately from the reprint itself to tell two failures apart: no reprint function
    // gives the not-available message, while a reprint that fails gives error 999-99 with its
    // reason. No screen opens here, so the panels are left alone.
    if (!sst_HasUnlockKeyReprint()) {
        sfg_ShowNotAvailable(QStringLiteral("Reprint Till Unlock Key"));
        return;
    }
    QString reason;
    if (!sst_ReprintUnlockKey(reason))
        sfg_ShowSystemError(QStringLiteral("999-99"), reason, QStringLiteral("WQM000"),
                            QStringLiteral("btnTU_UnlockKeyClick"));
}

void TfrmWQM000::btnTU_SuperKeyClick()
{
    if (sst_CheckAccess(522, QStringLiteral("X")))
        runUtilityScreen([] { runAtOrigin<TfrmWQM650T>(); });
}

void TfrmWQM000::btnTU_ParkSalesClick() { runUtilityScreen(TAdminScreen::ParkedSales); }

void TfrmWQM000::btnTU_PriceLabelsClick()
{
    if (sst_CheckAccess(524))
        runUtilityScreen(TAdminScreen::PriceLabels);
}

void TfrmWQM000::btnTU_Download_ScalePricesClick()
{
    const QString routine = QStringLiteral("btnTU_Download_ScalePricesClick");
    // The scale settings are tested before access, so on a till without an active scale file each
    // user gets the same explanation, whatever their rights.
    if (Glob().ScaleFileActive != QLatin1String("Y")) {
        sfg_ShowSystemError(QStringLiteral("999-99"), kScaleNotActive, kUnit, routine);
        return;
    }
    // A folder name made only of spaces counts as blank.
    if (Glob().ScaleFileFolder.trimmed().isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("999-99"), kScaleFolderBlank, kUnit, routine);
        return;
    }
    if (sst_CheckAccess(524))
        runUtilityScreen(TAdminScreen::ScalePriceDownload);
}

void TfrmWQM000::btnTU_AdminClick()
{
    if (!sst_CheckAccess(525))
        return;
    // The utilities are switched off before the administrator functions open, since both views use
    // F1, F2, F3, F12 and ESC. keepHidden is false here, unlike on the way back to the main menu.
    SetTillUtilsPanel(false, false);
    SetAdminPanel(true);
}

void TfrmWQM000::btnTU_ExitClick()
{
    SetTillUtilsPanel(false, true);
    setMainMenuState(true);
}

// ---- Administrator Functions ----

void TfrmWQM000::runAdminScreen(const std::function<void()>& open)
{
    HideMainMenu();
    pnlTillUtils->hide();
    SetAdminPanel(false);
    open();
    pnlMainMenu->show();
    // Only shows the panel; SetTillUtilsPanel(true, false) is left to btnADM_ExitClick, because
    // the user returns to the administrator functions and not to the utilities.
    pnlTillUtils->show();
    SetAdminPanel(true);
    layoutControls();
}

void TfrmWQM000::runAdminScreen(TAdminScreen screen)
{
    // A screen another subsystem owns runs when that subsystem installed it.
    runAdminScreen([screen] {
        if (!sst_RunAdminScreen(screen))
            sfg_ShowNotAvailable(sst_AdminScreenCaption(screen));
    });
}

void TfrmWQM000::btnADM_RefreshClick()
{
    if (sst_CheckAccess(526))
        runAdminScreen([] { runAtOrigin<TfrmWQM640T>(); });
}

void TfrmWQM000::btnADM_CardDeviceClick()
{
    if (sst_CheckAccess(527))
        runAdminScreen([] { runAtOrigin<TfrmWQM630T>(); });
}

// Reached only through the Administrator Functions, which access 525 guards.
void TfrmWQM000::btnADM_TriggersClick()
{
    runAdminScreen([] {
        // Read at each opening, so a changed layout mode takes effect the next time. Spaces around
        // the value are ignored but case is not: " K " opens TfrmWQM682K, while "k" or a blank
        // opens TfrmWQM682T.
        if (Glob().LayoutMode.trimmed() == QLatin1String("K"))
            runAtOrigin<TfrmWQM682K>();
        else
            runAtOrigin<TfrmWQM682T>();
    });
}

void TfrmWQM000::btnADM_ReportDesignerClick()
{
    if (sst_CheckAccess(526))
        runAdminScreen(TAdminScreen::ReportDesigner);
}

void TfrmWQM000::btnADM_ExitClick()
{
    // Goes back one level, to the utilities. The main functions stay off until btnTU_ExitClick is
    // used as well.
    SetAdminPanel(false);
    SetTillUtilsPanel(true, false);
}

} // namespace till
