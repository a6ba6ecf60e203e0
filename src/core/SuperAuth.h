#pragma once
#include <QString>

namespace till {

// Asks a supervisor to authorise the function (modCode, accessNo); accessNo 0 asks for any
// supervisor. forceFlag "Y" forces the code-and-password entry. True when a supervisor
// authorised; the supervisor's parameters and rights are then in SuperParamList and
// SuperAccessList. An empty module code is taken as "TIL".
bool ssv_Authorise(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message);

} // namespace till
