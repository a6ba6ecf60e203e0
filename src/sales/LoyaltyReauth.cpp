/*
 * Checks a loyalty card again for the current document and records the outcome in its Loyalty
 * group and in UField3 and UField4 of its header. The card number can be taken from a stored tag,
 * the request draws its connection values from the document, and the answer decides between
 * refused, accepted and offline. A TLoyaltySnapshot made beforehand can put back what the check
 * writes to the document.
 */
#include "sales/LoyaltyReauth.h"

#include "core/SysDialogs.h"
#include "core/SysParams.h"

namespace till {

QString ssl_LoyaltyCardOfTag(const QString& tag)
{
    if (tag.trimmed().isEmpty() || !tag.contains(QLatin1String("Zuridude"), Qt::CaseInsensitive))
        return QString();
    // Takes the text before the first "-" and drops its spaces, so a tag starting "1234 5678-"
    // gives "12345678". A tag without "-" is used whole.
    QString card = tag.section(QLatin1Char('-'), 0, 0);
    card.remove(QLatin1Char(' '));
    return card;
}

TLoyaltyCardRequest ssl_CardRequest(const QString& cardNo)
{
    const TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    TLoyaltyCardRequest request;
    request.BaseURL = loyalty.LoyaltySys211;
    request.XUsername = loyalty.LoyaltySys212;
    request.XPassword = loyalty.LoyaltySys213;
    request.XPlatformType = loyalty.LoyaltySys214;
    request.CardNo = cardNo;
    return request;
}

TCardCheck ssl_ReauthenticateCard(const QString& cardNo, QString& errorMessage)
{
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    TDocHeaderGroup& h = CurrentDocument().Header;
    const TLoyaltyCardAnswer answer = tender_LoyaltyScreens().AuthenticateCard(ssl_CardRequest(cardNo));
    errorMessage = answer.ErrorMessage;
    // A refusal returns before anything is written, so the document keeps its earlier card values;
    // errorMessage is already set by then, as it is for each outcome.
    if (!answer.authenticated)
        return TCardCheck::Refused;

    if (answer.replied && answer.StatusCode != QLatin1String("0")) {
        const TCardholderValues& v = answer.Values;
        loyalty.CardholderName() = v.cardholderName;
        loyalty.CardholderNumber() = v.cardholderNumber;
        loyalty.CellNumberPrompt() = v.cellNumberPrompt;
        loyalty.EReceiptOptedIn() = v.eReceiptOptedIn;
        loyalty.Registered() = v.registered;
        loyalty.AllowLoadFunds() = v.allowLoadFunds;
        loyalty.CardholderDisplay() = v.cardholderDisplay;
        loyalty.OperatorDisplay() = v.operatorDisplay;
        loyalty.PartnerNumber() = v.partnerNumber;
        loyalty.POSSlipMessage() = v.posSlipMessage;
        loyalty.RequestOverride() = v.requestOverride;
        loyalty.SaveYourChangeThreshold() = v.saveYourChangeThreshold;
        loyalty.TotalAvailableBalance() = v.totalAvailableBalance;
        h.UField3 = loyalty.POSSlipMessage();
        h.UField4 = loyalty.CardholderNumber().trimmed() + kRewardsTag;
        return TCardCheck::Accepted;
    }

    // Status "0", or no reply at all: rewards can still be processed on the card number.
    if (!answer.ErrorMessage.trimmed().isEmpty())
        sfg_ShowWarning(answer.ErrorMessage);
    // Each value that an accepted answer would fill is overwritten here too, so nothing of a
    // previous card remains. The balance becomes 0 and the partner number comes from SYS 215.
    loyalty.CardholderName().clear();
    loyalty.CardholderNumber() = cardNo;
    loyalty.CellNumberPrompt() = QStringLiteral("No");
    loyalty.EReceiptOptedIn() = QStringLiteral("No");
    loyalty.Registered() = QStringLiteral("Yes");
    loyalty.AllowLoadFunds() = QStringLiteral("No");
    loyalty.CardholderDisplay() = QStringLiteral("No Content");
    loyalty.OperatorDisplay() = QStringLiteral("No Content");
    loyalty.PartnerNumber() = sfg_GetTillParam(QStringLiteral("SYS"), 215);
    loyalty.POSSlipMessage() = QStringLiteral("No Content");
    loyalty.RequestOverride() = QStringLiteral("No");
    loyalty.SaveYourChangeThreshold() = 0;
    loyalty.TotalAvailableBalance() = 0;
    h.UField3 = QStringLiteral("No Content");
    h.UField4 = cardNo.trimmed() + kRewardsTag;
    return TCardCheck::Offline;
}

TLoyaltySnapshot::TLoyaltySnapshot()
    : m_loyalty(CurrentDocument().Loyalty), m_uField3(CurrentDocument().Header.UField3),
      m_uField4(CurrentDocument().Header.UField4)
{}

// Writes back the whole Loyalty group, so other changes made to it since the snapshot are lost as
// well; header fields besides these two stay as they are.
void TLoyaltySnapshot::restore() const
{
    CurrentDocument().Loyalty = m_loyalty;
    CurrentDocument().Header.UField3 = m_uField3;
    CurrentDocument().Header.UField4 = m_uField4;
}

} // namespace till
