/*
 * Connects the wallet screens to the rest of the till. One function registers callbacks for the
 * tender and the main menu, so those can open wallet screens without naming them. The other two
 * run a Celbux screen modally and return its result together with its amount.
 */
#include "wallets/screens/WalletScreens.h"

#include "core/MainMenu.h"
#include "platform/ui/ModalHost.h"
#include "tender/card/screens/CardScreens.h"
#include "wallets/InFlightSettlers.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/screens/WalletTenderScreens.h"
#include "wallets/suiteapi/screens/CMN900.h"
#include "wallets/vouchers/screens/WQM050T.h"
#include "wallets/wallet/screens/WQM006T.h"
#include "wallets/wallet/screens/WQM006TA.h"

namespace till {

void wallets_InstallScreens()
{
    tender_SetCardNumberPad(
        [](QVariant& value, const QString& caption, TEditType editType, int precision, QWidget* parent) {
            return TfrmCMN900::GetNumber(value, caption, editType, precision, parent);
        });
    // An address is passed, so swl_TenderScreens must refer to an object that outlives this call.
    tender_SetLoyaltyScreens(&swl_TenderScreens());
    wallets_InstallInFlightSettlers();
    // The main menu's "Returns Vouchers".
    sst_SetAdminScreen(TAdminScreen::ReturnsVouchers, [] { svr_RunVoucherRegister(); });
    // The main menu's "Wallet Transactions".
    sst_SetAdminScreen(TAdminScreen::WalletMoves, [] {
        TfrmWQM150T menu;
        ui::execModal(menu);
    });
}

TWalletAnswer swl_RunCelbuxPayment(const QString& xTxTp, double xAmount)
{
    TfrmWQM006T screen;
    screen.xTxTp = xTxTp;
    screen.xAmount = xAmount;
    // "START" is what the caller gets back if the screen closes without setting a result.
    screen.xReturn = QStringLiteral("START");
    ui::execModal(screen);
    // The amount is read back from the screen, not from the argument, so a change made there
    // reaches the caller.
    return {screen.xReturn, screen.xAmount};
}

TWalletAnswer swl_RunCelbuxRefund(const QString& xTxTp, double xAmount)
{
    TfrmWQM006TA screen;
    screen.xTxTp = xTxTp;
    screen.xAmount = xAmount;
    screen.xReturn = QStringLiteral("START");
    ui::execModal(screen);
    return {screen.xReturn, screen.xAmount};
}

} // namespace till
