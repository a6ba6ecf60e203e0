#include "wallets/screens/WalletTenderScreens.h"

#include "core/NotInBuild.h"

namespace till {

TWalletAnswer TWalletTenderScreens::OpenWalletPayment(const QString&, const QString&, double)
{
    sfg_ShowNotAvailable(kWalletsCaption);
    return {QStringLiteral("CANCEL"), 0};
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

TPayloadAnswer TWalletTenderScreens::ReverseRedemption(const TRedeemReversalRequest&)
{
    return {QString(), sfg_NotAvailableText(kPayloadCaption)};
}

TWalletTenderScreens& swl_TenderScreens()
{
    static TWalletTenderScreens screens;
    return screens;
}

} // namespace till
