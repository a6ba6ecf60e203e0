#pragma once
#include "tender/TenderDispatch.h"

#include <QString>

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

// One redeem reversal ("RR") of the tender, from its request.
TPayloadAnswer sls_ReverseRedemption(const TRedeemReversalRequest& request);

} // namespace till
