#pragma once
#include <QString>

namespace till {

// One of the nine dispensable indicators of a cash-recycling device (R50, R20, R10, R5, R2,
// R1, 50c, 20c, 10c), as the device screens of every subsystem show it.
struct TDispensableIndicator {
    QString name; // "lblWarnR50" ...
    int pieces = 0;
    int status = 0; // 0 empty, 1 low, 2 exist, 3 high, 4 full
};

} // namespace till
