#pragma once
#include <QString>

namespace till {

// A number as the stock screens show amounts and quantities: "," between thousands and "."
// before the decimals, whatever the machine's locale.
QString ssp_GroupedNumber(double value, int decimals = 2);

} // namespace till
