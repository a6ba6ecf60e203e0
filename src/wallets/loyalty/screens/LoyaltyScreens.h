#pragma once
#include "core/SqlBatch.h"
#include "tender/TenderDispatch.h"

#include <QString>

#include <functional>

namespace till {

// The loyalty screens as the tender and the sales screens reach them through
// TTenderLoyaltyScreens.

// "Zuridude Rewards: Member Authenticate" on the open sale. True when the sale carries a card
// afterwards.
bool sls_AuthenticateMember();

// The card of a recalled or imported document, authenticated again without a screen.
TLoyaltyCardAnswer sls_AuthenticateCard(const TLoyaltyCardRequest& request);

// "Zuridude Rewards: Process Payloads" for the kind, on InfinityState as the caller filled it.
TPayloadAnswer sls_RunPayload(const QString& xType);
// The same, with the rows that commit with a confirmed outcome (TLoyaltyPayload::withOutcome).
TPayloadAnswer sls_RunPayload(const QString& xType, const std::function<bool(SqlBatch&)>& withOutcome,
                              const QString& confirmedKey = QString());

// A redeem ("R") of the open sale's cashback from the card, its payment row committing with the
// confirmed outcome; a blank LoyaltyDocNo is drawn in the commit of the redeem's record. The
// caller has found the link up just before: the payload does not check it again.
TPayloadAnswer sls_RunRedeem(const QString& cardNo, const QString& cardholderName, double amount);

// One redeem reversal ("RR") of the tender, from its request; with the row's RecID the row
// goes with the reversal's confirmation, and one confirmed before is never sent again.
TPayloadAnswer sls_ReverseRedemption(const TRedeemReversalRequest& request);

} // namespace till
