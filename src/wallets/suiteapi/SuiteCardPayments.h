#pragma once
#include "tender/card/S2SCardPayment.h"

namespace till {

// The tender's scan-to-pay card request, sent through the suite web API client.
class TSuiteCardPayments : public TS2SCardPayments {
public:
    TS2SCardPaymentReply RequestS2SCardPayment(const TS2SCardPaymentRequest& request) override;
};

// Installs the suite web API's card request behind the tender (once, at start-up).
void wallets_InstallSuiteApi();

} // namespace till
