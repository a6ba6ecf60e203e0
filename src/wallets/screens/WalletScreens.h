#pragma once
#include "tender/TenderDispatch.h"

#include <QString>

namespace till {

// Installs what the wallets part of the till offers the screens below it: the touch number
// pad behind the tender's number pad, the wallet screens behind the tender and the voucher
// register behind the main menu's "Returns Vouchers" (the program calls it once at start-up).
void wallets_InstallScreens();

// The Celbux payment and refund screens for one run, on the open document.
TWalletAnswer swl_RunCelbuxPayment(const QString& xTxTp, double xAmount);
TWalletAnswer swl_RunCelbuxRefund(const QString& xTxTp, double xAmount);

} // namespace till
