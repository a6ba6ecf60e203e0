#pragma once
#include <QDateTime>
#include <functional>

namespace till {

// The one source of "now" for the whole till; tests stand it still at any moment.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static QTime time() { return now().time(); }

    // Freezes the clock (tests). An invalid value returns to the system clock.
    static void setFixed(const QDateTime& at);
    // Moves a frozen clock forward.
    static void advance(qint64 msecs);
    static bool isFixed();
};

} // namespace till
