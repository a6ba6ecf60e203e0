#include "wallets/InFlightSettlers.h"

#include "core/InFlight.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"
#include "wallets/wallet/CelbuxCycle.h"
#include "wallets/wallet/CelbuxWithdrawal.h"

namespace till {

void wallets_InstallInFlightSettlers()
{
    sfg_SetInFlightSettler(kWalletInFlightKind, [] { TCelbuxCycle::SettleApproved(); });
    // Loyalty redeems and loads a stopped till left unanswered are named and kept for support.
    sfg_SetInFlightSettler(
        kLoyaltyInFlightKind, [] { slp_SettleInFlight(); }, true);
    sfg_SetInFlightSettler(kS2SInFlightKind, [] { sws_SettleApproved(); });
    scw_InstallUnsettledWithdrawal();
}

} // namespace till
