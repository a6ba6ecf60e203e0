#pragma once
#include "tender/TenderDispatch.h"

#include <QString>

namespace till {

// How the platform answered a member's card.
enum class TMemberCheck {
    Accepted, // the cardholder is in the sale
    Offline, // status "0": the platform cannot authenticate the card, rewards go on
    Unreachable, // no usable reply: treated as Offline
    Refused, // refused, or the settings could not be used: nothing set
    Unreadable, // accepted, but its cardholder record could not be read: nothing set
};

struct TMemberAnswer {
    TMemberCheck check = TMemberCheck::Refused;
    QString message; // why, for Refused, Unreadable, Offline and Unreachable
    QString statusCode; // the platform's status of a refusal ("0" for Offline)
};

inline const QString kMemberScreenUnit = QStringLiteral("WQM086T");
inline const QString kNoContent = QStringLiteral("No Content");

// Authenticates the card with the platform settings of the open sale. Accepted fills the
// sale's loyalty fields from the cardholder record, with UField3 (the slip message) and UField4
// (the card as entered, trimmed, and the member tag); Offline and Unreachable fill the
// defaults a card without its record carries (loads off, amounts 0). Nothing else is set.
TMemberAnswer sma_AuthenticateMember(const QString& cardNo);

// The defaults of a card the platform could not authenticate, and the header tags.
void sma_SetDefaultCardholder(const QString& cardNo);

// Drops the sale's card: the loyalty state and fields back to the parameters, the tags emptied.
void sma_DropCard();

// The card of a recalled or imported document, authenticated again without a screen.
TLoyaltyCardAnswer sma_AuthenticateCard(const TLoyaltyCardRequest& request);

} // namespace till
