/*
 * Carries the tender's wallet and loyalty calls to their screens. Three methods fill the fields of
 * a form, run it modally and read the answer back from the same form; the other three hand
 * straight over to the loyalty functions. No state is kept between calls.
 */
#include "wallets/screens/WalletTenderScreens.h"

#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "wallets/loyalty/screens/LoyaltyScreens.h"
#include "wallets/loyalty/screens/WQM003TC.h"
#include "wallets/vouchers/screens/WQM003TB.h"
#include "wallets/wallet/screens/WQM003TA.h"

namespace till {

TWalletAnswer TWalletTenderScreens::OpenWalletPayment(const QString& xTxTp, const QString& xWalletType, double xAmount)
{
    TfrmWQM003TA choice;
    choice.xTxTp = xTxTp;
    choice.xWalletType = xWalletType;
    choice.xAmount = xAmount;
    ui::execModal(choice);
    // The amount is read from the form, not from the argument, so the tender gets what the form
    // holds at closing.
    return {choice.xReturn, choice.xAmount};
}

TRedeemAnswer TWalletTenderScreens::RedeemVouchers(double xTotalDue, double xAmount, double xTendered)
{
    TfrmWQM003TB menu;
    menu.xTotalDue = xTotalDue;
    menu.xAmount = xAmount;
    menu.xTendered = xTendered;
    menu.xTxTp = CurrentDocument().Header.TxTp;
    ui::execModal(menu);
    // What execModal returns is not looked at, so these fields alone tell the tender how the menu
    // ended.
    return {menu.xVouchers, menu.xInfAmount, menu.xRedeemStatusCode, menu.xParkSale};
}

TSaveChangeAnswer TWalletTenderScreens::SaveYourChange(double xChange, double xThreshold)
{
    TfrmWQM003TC screen;
    screen.xChange = xChange;
    screen.xThreshold = xThreshold;
    ui::execModal(screen);
    return {screen.xSaved, screen.xRejectSYC};
}

TPayloadAnswer TWalletTenderScreens::ReverseRedemption(const TRedeemReversalRequest& request)
{
    return sls_ReverseRedemption(request);
}

bool TWalletTenderScreens::AuthenticateMember() { return sls_AuthenticateMember(); }

TLoyaltyCardAnswer TWalletTenderScreens::AuthenticateCard(const TLoyaltyCardRequest& request)
{
    return sls_AuthenticateCard(request);
}

TWalletTenderScreens& swl_TenderScreens()
{
    // Built on the first call and shared by all later ones.
    static TWalletTenderScreens screens;
    return screens;
}

} // namespace till
