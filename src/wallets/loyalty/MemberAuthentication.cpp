/*
 * Checks a loyalty card with the platform, either for the sale in progress or for a caller that
 * only wants the answer. Both routes reset the shared InfinityState, put the connection settings
 * in it, call si_AuthenticateCard and then read the cardholder's values out of the reply.
 * sma_AuthenticateMember writes the result into the current document and substitutes default
 * values when the platform gives no usable reply. sma_AuthenticateCard returns copies and writes
 * nothing to the document. The reset must come first, since it would otherwise wipe the settings.
 */
#include "wallets/loyalty/MemberAuthentication.h"

#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "sales/LoyaltyReauth.h"
#include "wallets/loyalty/SysInfinity.h"

namespace till {

namespace {

bool isStatusZero(const QString& status) { return status.trimmed() == QLatin1String("0"); }

void loadPlatformSettings()
{
    const TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    TInfinityState& s = InfinityState();
    s.BaseURL = loyalty.LoyaltySys211;
    s.XUsername = loyalty.LoyaltySys212;
    s.XPassword = loyalty.LoyaltySys213;
    s.XPlatformType = loyalty.LoyaltySys214;
}

// The loyalty group takes the card number the platform returned, while UField4 keeps the number as
// entered, trimmed and followed by the rewards tag.
void copyCardholderToSale(const QString& enteredCard)
{
    const TInfinityState& s = InfinityState();
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    loyalty.CardholderName() = s.CardholderName;
    loyalty.CardholderNumber() = s.CardNo;
    loyalty.CellNumberPrompt() = s.CellNumberPrompt;
    loyalty.EReceiptOptedIn() = s.EReceiptOptedIn;
    loyalty.Registered() = s.Registered;
    loyalty.AllowLoadFunds() = s.AllowLoadFunds;
    loyalty.CardholderDisplay() = s.CardholderDisplay;
    loyalty.OperatorDisplay() = s.OperatorDisplay;
    loyalty.PartnerNumber() = s.PartnerNumber;
    loyalty.POSSlipMessage() = s.POSSlipMessage;
    loyalty.RequestOverride() = s.RequestOverride;
    loyalty.SaveYourChangeThreshold() = s.SaveYourChangeThreshold;
    loyalty.TotalAvailableBalance() = s.TotalAvailableBalance;
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.UField3 = loyalty.POSSlipMessage();
    h.UField4 = enteredCard.trimmed() + kRewardsTag;
}

} // namespace

// The order of the tests decides the result: refusal first, then status "0", then an empty reply,
// then an unreadable one. Offline and Unreachable still give the sale a default cardholder;
// Refused and Unreadable write nothing to it.
TMemberAnswer sma_AuthenticateMember(const QString& cardNo)
{
    TMemberAnswer answer;
    si_ResetState();
    loadPlatformSettings();
    const bool carryOn = si_AuthenticateCard(cardNo);
    TInfinityState& s = InfinityState();
    answer.statusCode = s.StatusCode;
    answer.message = s.ErrorMessage;
    if (!carryOn) {
        answer.check = TMemberCheck::Refused;
        return answer;
    }
    // Tested before the empty reply, so status "0" without a response is reported as Offline, not
    // Unreachable.
    if (isStatusZero(s.StatusCode)) {
        answer.check = TMemberCheck::Offline;
        sma_SetDefaultCardholder(cardNo);
        return answer;
    }
    if (s.LastResponse.trimmed().isEmpty()) {
        // Nothing usable came back: the card goes on as the platform's status "0" would have it.
        answer.check = TMemberCheck::Unreachable;
        sma_SetDefaultCardholder(cardNo);
        return answer;
    }
    // A reply that loads but carries no card number is treated as unreadable too.
    if (!si_LoadCardholderValues(s.LastResponse) || s.CardNo.trimmed().isEmpty()) {
        answer.check = TMemberCheck::Unreadable;
        answer.message = kInfinityValuesFailed;
        si_FreeObject();
        return answer;
    }
    si_FreeObject();
    copyCardholderToSale(cardNo);
    answer.check = TMemberCheck::Accepted;
    return answer;
}

// Stands in for the platform's values when there are none. Loading funds is set to "No" and the
// balance to 0, so the sale does not claim rights or money that nobody confirmed. The partner
// number comes from the till's parameters.
void sma_SetDefaultCardholder(const QString& cardNo)
{
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    loyalty.CardholderName().clear();
    loyalty.CardholderNumber() = cardNo;
    loyalty.CellNumberPrompt() = QStringLiteral("No");
    loyalty.EReceiptOptedIn() = QStringLiteral("No");
    loyalty.Registered() = QStringLiteral("Yes");
    loyalty.AllowLoadFunds() = QStringLiteral("No");
    loyalty.CardholderDisplay() = kNoContent;
    loyalty.OperatorDisplay() = kNoContent;
    loyalty.PartnerNumber() = sfg_GetTillParam(QStringLiteral("SYS"), 215);
    loyalty.POSSlipMessage() = kNoContent;
    loyalty.RequestOverride() = QStringLiteral("No");
    loyalty.SaveYourChangeThreshold() = 0;
    loyalty.TotalAvailableBalance() = 0;
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.UField3 = kNoContent;
    h.UField4 = cardNo.trimmed() + kRewardsTag;
}

// Clears both the loyalty group and the two header fields filled from the card, so the sale keeps
// no trace of it in either place.
void sma_DropCard()
{
    si_ResetState();
    st_Clear_Loyalty();
    CurrentDocument().Header.UField3.clear();
    CurrentDocument().Header.UField4.clear();
}

// The settings come from the request, so the check does not depend on the document's loyalty
// group. Values is filled only on full success.
TLoyaltyCardAnswer sma_AuthenticateCard(const TLoyaltyCardRequest& request)
{
    TLoyaltyCardAnswer answer;
    si_ResetState();
    TInfinityState& s = InfinityState();
    s.BaseURL = request.BaseURL;
    s.XUsername = request.XUsername;
    s.XPassword = request.XPassword;
    s.XPlatformType = request.XPlatformType;
    answer.authenticated = si_AuthenticateCard(request.CardNo);
    answer.StatusCode = s.StatusCode;
    answer.ErrorMessage = s.ErrorMessage;
    answer.replied = !s.LastResponse.trimmed().isEmpty();
    // `authenticated` can still be true here, with no reply or with status "0". Callers must
    // therefore test `replied` and StatusCode as well before using Values.
    if (!answer.authenticated || !answer.replied || isStatusZero(s.StatusCode)) {
        si_FreeObject();
        return answer;
    }
    if (!si_LoadCardholderValues(s.LastResponse) || s.CardNo.trimmed().isEmpty()) {
        // A record the till cannot read is no authentication.
        answer.authenticated = false;
        answer.replied = false;
        answer.ErrorMessage = kInfinityValuesFailed;
        si_FreeObject();
        return answer;
    }
    si_FreeObject();
    // Copied out because InfinityState is shared and the next reset, such as the one in
    // TLoyaltyTopUp::AuthenticateCard, would lose them.
    TCardholderValues& v = answer.Values;
    v.cardholderName = s.CardholderName;
    v.cardholderNumber = s.CardNo;
    v.cellNumberPrompt = s.CellNumberPrompt;
    v.eReceiptOptedIn = s.EReceiptOptedIn;
    v.registered = s.Registered;
    v.allowLoadFunds = s.AllowLoadFunds;
    v.cardholderDisplay = s.CardholderDisplay;
    v.operatorDisplay = s.OperatorDisplay;
    v.partnerNumber = s.PartnerNumber;
    v.posSlipMessage = s.POSSlipMessage;
    v.requestOverride = s.RequestOverride;
    v.saveYourChangeThreshold = s.SaveYourChangeThreshold;
    v.totalAvailableBalance = s.TotalAvailableBalance;
    return answer;
}

} // namespace till
