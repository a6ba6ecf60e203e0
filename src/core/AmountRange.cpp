/*
 * Sorts a double into the first fault that applies and turns that fault into a sentence that
 * starts with the caller's own name for the amount.
 */
#include "core/AmountRange.h"

#include "core/schema/AmountLimit.h"

#include <cmath>

namespace till {

AmountFault sfg_AmountFault(double value, AmountSign sign)
{
    // This test comes first because NaN compares false with everything: it would pass both tests
    // below and come out as None.
    if (!std::isfinite(value))
        return AmountFault::NotANumber;
    if (sign == AmountSign::NotNegative && value < 0)
        return AmountFault::Negative;
    if (std::fabs(value) > kLargestStoredAmount)
        return AmountFault::TooLarge;
    return AmountFault::None;
}

QString sfg_AmountFaultText(AmountFault fault, const QString& what)
{
    switch (fault) {
    case AmountFault::None:
        return {};
    case AmountFault::NotANumber:
        return what + kAmountNotANumber;
    case AmountFault::Negative:
        return what + kAmountNegative;
    case AmountFault::TooLarge:
        return what + kAmountTooLarge + QString::number(kLargestStoredAmount, 'f', 2) + QLatin1Char('.');
    }
    return {};
}

QString sfg_CheckAmount(double value, const QString& what, AmountSign sign)
{
    return sfg_AmountFaultText(sfg_AmountFault(value, sign), what);
}

} // namespace till
