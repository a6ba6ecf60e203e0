#include "wallets/InFlightSettlers.h"

#include "core/InFlight.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"
#include "wallets/wallet/CelbuxCycle.h"

namespace till {

void wallets_InstallInFlightSettlers()
{
    sfg_SetInFlightSettler(kWalletInFlightKind, [] { TCelbuxCycle::SettleApproved(); });
    sfg_SetInFlightSettler(kLoyaltyInFlightKind, [] { slp_SettleApproved(); });
    sfg_SetInFlightSettler(kS2SInFlightKind, [] { sws_SettleApproved(); });
}

} // namespace till
