/*
 * Answers parameter, access-right and VAT-rate questions from lists held in Glob(), so an answer
 * is only as fresh as those lists. The look-ups share two linear searches in which the first match
 * wins and no match gives an empty string. sfgen_CheckUserAccess builds on them, turning a stored
 * right into a yes or no and bringing in one or two supervisors where the right asks for it. Those
 * supervisor checks go through two replaceable functions kept here for the whole run.
 */
#include "core/SysParams.h"

#include "core/Clock.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {

const QString kUnit = QStringLiteral("SysFuncGlobal");

// The caller picks the case rule: till parameters match "co" with "CO", supervisor parameters do
// not. An entry stored with an empty value reads the same as a missing one.
QString findParam(const TParameterList& list, const QString& code, int number, Qt::CaseSensitivity cs)
{
    for (const TParameter& p : list)
        if (p.ParamNo == number && p.ParamCode.compare(code, cs) == 0)
            return p.ParamValue;
    return {};
}

QString findAccess(const TAccessRuleList& list, const QString& modCode, int accessNo)
{
    for (const TAccessRule& r : list)
        if (r.AccessNo == accessNo && r.ModCode == modCode)
            return r.AccessValue;
    return {};
}

// Held inside a function so that the hook is constructed on first use, even when it is installed
// during another unit's static initialisation.
DoubleSupervisorHook& doubleHook()
{
    static DoubleSupervisorHook hook;
    return hook;
}

SupervisorAuthoriser& authoriser()
{
    static SupervisorAuthoriser a;
    return a;
}

// Passes an empty message; sfg_AskSupervisor takes the same route with the caller's own text.
bool askSupervisor(const QString& modCode, int accessNo, const QString& forceFlag)
{
    if (authoriser())
        return authoriser()(modCode, accessNo, forceFlag, QString());
    return ssv_Authorise(modCode, accessNo, forceFlag, QString());
}

} // namespace

QString sfg_GetTillParam(const QString& code, int number, QString& value)
{
    value = findParam(Glob().TillParamList, code, number, Qt::CaseInsensitive);
    return value;
}

QString sfg_GetTillParam(const QString& code, int number)
{
    QString value;
    return sfg_GetTillParam(code, number, value);
}

QString sfg_GetSuperParam(const QString& code, int number, QString& value)
{
    value = findParam(Glob().SuperParamList, code, number, Qt::CaseSensitive);
    return value;
}

QString sfg_GetSuperParam(const QString& code, int number)
{
    QString value;
    return sfg_GetSuperParam(code, number, value);
}

QString sfg_GetUserAccess(const QString& modCode, int accessNo, QString& value)
{
    value = findAccess(Glob().UserAccessList, modCode, accessNo);
    return value;
}

QString sfg_GetUserAccess(const QString& modCode, int accessNo)
{
    QString value;
    return sfg_GetUserAccess(modCode, accessNo, value);
}

QString sfg_GetSuperAccess(const QString& modCode, int accessNo, QString& value)
{
    value = findAccess(Glob().SuperAccessList, modCode, accessNo);
    return value;
}

QString sfg_GetSuperAccess(const QString& modCode, int accessNo)
{
    QString value;
    return sfg_GetSuperAccess(modCode, accessNo, value);
}

// A right that a supervisor declines falls through to the refusal below. With the right "S" and
// mode "X", the supervisor is asked with force flag "Y", and a "no" returns false without a
// dialog.
bool sfgen_CheckUserAccess(const QString& modCode, int accessNo, const QString& mode)
{
    const QString forceFlag = mode == QLatin1String("X") ? QStringLiteral("Y") : QStringLiteral("N");
    const QString value = sfg_GetUserAccess(modCode, accessNo);
    // Exact values only: "y" is not a right.
    if (value == QLatin1String("Y"))
        return true;
    if (value == QLatin1String("S") && askSupervisor(modCode, accessNo, forceFlag))
        return true;
    if (value == QLatin1String("D") && sfg_DoubleSupervisorCheck(modCode, accessNo, forceFlag))
        return true;
    if (mode == QLatin1String("Y"))
        sfg_ShowSecurityAccess(modCode + QStringLiteral(" [") + QString::number(accessNo) + QStringLiteral("]"), kUnit,
                               QStringLiteral("sfgen_CheckUserAccess"), 0);
    return false;
}

bool sfg_DoubleSupervisorCheck(const QString& modCode, int accessNo, const QString& forceFlag)
{
    // A program without the screens library has no way to ask two supervisors.
    if (!doubleHook())
        return false;
    // Only the exact answer "OK" passes, so a cancelled or empty answer counts as a refusal.
    return doubleHook()(modCode, accessNo, forceFlag) == QLatin1String("OK");
}

void sfg_SetDoubleSupervisorHook(DoubleSupervisorHook hook) { doubleHook() = std::move(hook); }

void sfg_SetSupervisorAuthoriser(SupervisorAuthoriser authorise) { authoriser() = std::move(authorise); }

bool sfg_AskSupervisor(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message)
{
    if (authoriser())
        return authoriser()(modCode, accessNo, forceFlag, message);
    return ssv_Authorise(modCode, accessNo, forceFlag, message);
}

double sfg_GetVatRate(const QString& vatCode, const QString& date)
{
    // Only a blank date becomes today; a given date is compared as it stands, so it must already
    // be in the zero-padded yyyy/MM/dd form.
    const QString day = date.trimmed().isEmpty() ? Clock::today().toString(QStringLiteral("yyyy/MM/dd")) : date;
    for (TVatRate& rate : Glob().VatRateList) {
        // Open ends are written back so later look-ups and the viewers see the same dates.
        if (rate.FromDate.trimmed().isEmpty())
            rate.FromDate = QStringLiteral("2000/01/01");
        if (rate.ToDate.trimmed().isEmpty())
            rate.ToDate = QStringLiteral("2100/01/01");
        // Text comparison orders dates correctly because year, month and day have fixed widths:
        // "2024/09/30" sorts before "2024/10/01". Both end dates are included, and where periods
        // overlap the earlier list entry wins.
        if (rate.VATCode.compare(vatCode, Qt::CaseInsensitive) == 0 && rate.FromDate <= day && day <= rate.ToDate)
            return rate.VATRate;
    }
    // A caller cannot tell this from a code whose rate really is 0.
    return 0;
}

} // namespace till
