#pragma once

namespace till {

// Puts the family of bill payment screens behind the provider picker.
void sbps_InstallBillPaymentScreens();

} // namespace till
