/*
 * Holds one static moment that stands in for the system time while it is valid; advancing shifts
 * that moment and does nothing while it is invalid.
 */
#include "core/Clock.h"

namespace till {

namespace {
QDateTime& fixedMoment()
{
    static QDateTime at;
    return at;
}
} // namespace

QDateTime Clock::now()
{
    const QDateTime& at = fixedMoment();
    return at.isValid() ? at : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& at) { fixedMoment() = at; }

void Clock::advance(qint64 msecs)
{
    if (fixedMoment().isValid())
        fixedMoment() = fixedMoment().addMSecs(msecs);
}

bool Clock::isFixed() { return fixedMoment().isValid(); }

} // namespace till
