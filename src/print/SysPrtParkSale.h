#pragma once
#include <QString>

namespace till {

// The slips of a parked sale in one job on the slip printer: mode "1" park slip, "2" park slip
// and items, "3" park slip and priced items, "4" priced items and kitchen order; any other mode
// prints nothing. False with "[SysPrtParkSale.spss_PrintParkSale] Error printing parked sale
// "<no>". Reason: ..." in LastErrorText, for the caller's warning.
bool spss_PrintParkSale(const QString& mode, const QString& parkNo);

} // namespace till
