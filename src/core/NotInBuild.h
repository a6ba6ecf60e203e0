#pragma once
#include <QString>

namespace till {

// "<caption> is not available in this build."
QString sfg_NotAvailableText(const QString& caption);

// Tells the cashier that a function's screen is not part of this build of the till. The
// function's access check and preconditions have run before it; nothing is pretended.
void sfg_ShowNotAvailable(const QString& caption);

} // namespace till
