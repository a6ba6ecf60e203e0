#pragma once
#include "tender/TenderDispatch.h"

namespace till {

// What the wallets part of the till offers the tender: the wallet choice, the redeem menu
// (cashback and store vouchers), save your change, the redeem reversal and the member's card.
class TWalletTenderScreens : public TTenderLoyaltyScreens {
public:
    // "DIGITAL PAYMENT WALLETS".
    TWalletAnswer OpenWalletPayment(const QString& xTxTp, const QString& xWalletType, double xAmount) override;
    // "REDEEM LOYALTY POINTS && VOUCHERS".
    TRedeemAnswer RedeemVouchers(double xTotalDue, double xAmount, double xTendered) override;
    // "SAVE YOUR CHANGE": the amount the platform confirmed it loaded, else 0.
    TSaveChangeAnswer SaveYourChange(double xChange, double xThreshold) override;
    // "Zuridude Rewards: Process Payloads" with "RR".
    TPayloadAnswer ReverseRedemption(const TRedeemReversalRequest& request) override;
    // "Zuridude Rewards: Member Authenticate" on the open sale.
    bool AuthenticateMember() override;
    // A recalled or imported document's card, authenticated again without a screen.
    TLoyaltyCardAnswer AuthenticateCard(const TLoyaltyCardRequest& request) override;
};

// The program's one instance, which wallets_InstallScreens puts behind the tender.
TWalletTenderScreens& swl_TenderScreens();

} // namespace till
