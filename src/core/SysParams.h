#pragma once
#include <QString>
#include <functional>

namespace till {

// Look-ups over the session lists that the session build fills (core/SessionLoad.h). None of
// them reads a table; a missing parameter or rule reads as empty.

// First TillParamList entry whose code equals `code` ignoring case and whose number is
// `number`; its ParamValue goes to `value` and is returned. Empty when none.
QString sfg_GetTillParam(const QString& code, int number, QString& value);
QString sfg_GetTillParam(const QString& code, int number);

// The same over SuperParamList, the code compared exactly ("SUPER").
QString sfg_GetSuperParam(const QString& code, int number, QString& value);
QString sfg_GetSuperParam(const QString& code, int number);

// AccessValue of the first UserAccessList rule with exactly that module code and number.
QString sfg_GetUserAccess(const QString& modCode, int accessNo, QString& value);
QString sfg_GetUserAccess(const QString& modCode, int accessNo);

// The same over SuperAccessList.
QString sfg_GetSuperAccess(const QString& modCode, int accessNo, QString& value);
QString sfg_GetSuperAccess(const QString& modCode, int accessNo);

// May the function guarded by (modCode, accessNo) run? Value "Y" allows, "S" asks one
// supervisor (ssv_Authorise), "D" runs the double supervisor check, anything else refuses.
// Mode "Y" shows "Security Access" on refusal, "N" refuses silently, "X" refuses silently
// and makes the supervisor check force a supervisor log-in.
bool sfgen_CheckUserAccess(const QString& modCode, int accessNo, const QString& mode);

// Runs the "Double Supervisor Check" screen; true when it answered "OK". Without an
// installed screen (a unit-only program) it refuses.
bool sfg_DoubleSupervisorCheck(const QString& modCode, int accessNo, const QString& forceFlag);

// The rate (percent) of the VAT code on the date ("yyyy/mm/dd"; blank: today), 0 when none.
double sfg_GetVatRate(const QString& vatCode, const QString& date);

// The double check is a screen; units reach it through this hook, which the screens
// library installs at start-up (sfg_InstallCoreScreens). It returns the screen's xReturn.
using DoubleSupervisorHook = std::function<QString(const QString& modCode, int accessNo, const QString& forceFlag)>;
void sfg_SetDoubleSupervisorHook(DoubleSupervisorHook hook);

// Who answers an "S" right: ssv_Authorise unless another is set (tests set one to watch the
// force flag); an empty one restores ssv_Authorise.
using SupervisorAuthoriser =
    std::function<bool(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message)>;
void sfg_SetSupervisorAuthoriser(SupervisorAuthoriser authorise);
// Asks a supervisor through that authoriser (a screen that asks directly, whatever the
// user's own right).
bool sfg_AskSupervisor(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message);

} // namespace till
