#include "tender/TenderDispatch.h"

#include "core/NotInBuild.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {

// The card screens of a build without card payments: the reason goes where the tender looks
// for a card failure, so the cashier reads it in the card error box.
class CardScreensNotInBuild : public TTenderCardScreens {
public:
    TCardPaymentAnswer ProcessCardPayment(const QString&, double, double) override
    {
        Glob().LastErrorText = sfg_NotAvailableText(kCardPaymentsCaption);
        return {QStringLiteral("CANCEL"), 0, 0};
    }
    TCardPaymentAnswer ProcessOfflinePED(double, double) override
    {
        Glob().LastErrorText = sfg_NotAvailableText(kOfflineCaptureCaption);
        return {QStringLiteral("CANCEL"), 0, 0};
    }
};

class LoyaltyScreensNotInBuild : public TTenderLoyaltyScreens {
public:
    TWalletAnswer OpenWalletPayment(const QString&, const QString&, double) override
    {
        sfg_ShowNotAvailable(kWalletsCaption);
        return {QStringLiteral("CANCEL"), 0};
    }
    TRedeemAnswer RedeemVouchers(double, double, double) override
    {
        sfg_ShowNotAvailable(kRedeemCaption);
        return {};
    }
    TSaveChangeAnswer SaveYourChange(double, double) override
    {
        sfg_ShowNotAvailable(kSaveChangeCaption);
        return {0, true};
    }
    TPayloadAnswer ReverseRedemption(const TRedeemReversalRequest&) override
    {
        return {QString(), sfg_NotAvailableText(kPayloadCaption)};
    }
};

CardScreensNotInBuild g_defaultCards;
LoyaltyScreensNotInBuild g_defaultLoyalty;
TTenderCardScreens* g_cards = &g_defaultCards;
TTenderLoyaltyScreens* g_loyalty = &g_defaultLoyalty;

} // namespace

TTenderCardScreens& tender_CardScreens() { return *g_cards; }
void tender_SetCardScreens(TTenderCardScreens* screens) { g_cards = screens ? screens : &g_defaultCards; }

bool TTenderLoyaltyScreens::AuthenticateMember()
{
    sfg_ShowNotAvailable(kMemberAuthenticateCaption);
    return false;
}

TLoyaltyCardAnswer TTenderLoyaltyScreens::AuthenticateCard(const TLoyaltyCardRequest&)
{
    // No platform to ask: answered as an unreachable platform, so the sale goes on with the
    // card's offline values and the cashier reads why.
    TLoyaltyCardAnswer answer;
    answer.authenticated = true;
    answer.ErrorMessage = sfg_NotAvailableText(kCardAuthenticateCaption);
    return answer;
}

TTenderLoyaltyScreens& tender_LoyaltyScreens() { return *g_loyalty; }
void tender_SetLoyaltyScreens(TTenderLoyaltyScreens* screens) { g_loyalty = screens ? screens : &g_defaultLoyalty; }

} // namespace till
