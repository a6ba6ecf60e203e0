#pragma once

namespace till {

// Puts the wallet, loyalty and Shop2Shop settling of approved in-flight records behind
// sfg_SettleInFlight, so emptying a sale that was not stored settles what their services took
// at the tender, as the card payments' settler does for cards.
void wallets_InstallInFlightSettlers();

} // namespace till
