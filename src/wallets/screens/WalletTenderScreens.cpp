#include "wallets/screens/WalletTenderScreens.h"

#include "core/NotInBuild.h"
#include "platform/ui/ModalHost.h"
#include "wallets/loyalty/screens/LoyaltyScreens.h"
#include "wallets/wallet/screens/WQM003TA.h"

namespace till {

TWalletAnswer TWalletTenderScreens::OpenWalletPayment(const QString& xTxTp, const QString& xWalletType, double xAmount)
{
    TfrmWQM003TA choice;
    choice.xTxTp = xTxTp;
    choice.xWalletType = xWalletType;
    choice.xAmount = xAmount;
    ui::execModal(choice);
    return {choice.xReturn, choice.xAmount};
}

TRedeemAnswer TWalletTenderScreens::RedeemVouchers(double, double, double)
{
    sfg_ShowNotAvailable(kRedeemCaption);
    return {};
}

TSaveChangeAnswer TWalletTenderScreens::SaveYourChange(double, double)
{
    sfg_ShowNotAvailable(kSaveChangeCaption);
    return {0, true};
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
    static TWalletTenderScreens screens;
    return screens;
}

} // namespace till
