/*
 * Decides whether a supervisor authorises a guarded function, and holds the steps the check
 * screens share. A request goes from ssv_Authorise through one of three thin wrappers into
 * showCheck, which runs the installed screen hook and brings back its answer; "OK" alone grants.
 * The other half reads a SysUser row by code, user id or fingerprint id, loads that user's
 * parameters and rights, tests the right and records who authorised. Rights must be loaded before
 * they are tested, because the test looks at the loaded list and not at the row.
 */
#include "core/SupervisorAuth.h"

#include "core/DataUTIL.h"
#include "core/NotInBuild.h"
#include "core/PasswordHash.h"
#include "core/SessionLoad.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"

namespace till {

namespace {

// Built on the first call, so a hook can be installed before this file's other statics exist. It
// starts empty, and calling an empty std::function throws, so users test it first.
SupervisorScreenHook& screenHook()
{
    static SupervisorScreenHook hook;
    return hook;
}

SupervisorRecorder& recorder()
{
    static SupervisorRecorder r;
    return r;
}

// The answer goes both into result and to the caller. With no hook installed it is "CANCEL", so a
// check called directly counts as refused.
QString showCheck(const QString& form, const QString& modCode, int accessNo, const QString& forceFlag, QString& result,
                  const QString& message)
{
    result = screenHook() ? screenHook()(form, modCode, accessNo, forceFlag, message) : QStringLiteral("CANCEL");
    return result;
}

// The query must select UserCode, Supervisor and UserGroup. Only the first row is read, and the
// query stays on it so that the caller can take further columns. On NotFound and Failed the row
// keeps what it held before.
SupervisorRead readRow(TillQuery& q, TSupervisorRow& row, QString& error)
{
    if (!q.open()) {
        error = q.error();
        return SupervisorRead::Failed;
    }
    if (!q.next())
        return SupervisorRead::NotFound;
    row.UserCode = q.str(QStringLiteral("UserCode"));
    row.Supervisor = q.str(QStringLiteral("Supervisor"));
    row.UserGroup = q.str(QStringLiteral("UserGroup"));
    return SupervisorRead::Found;
}

} // namespace

bool ssv_Authorise(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message)
{
    if (!screenHook()) {
        sfg_ShowNotAvailable(QStringLiteral("Supervisor authorisation"));
        return false;
    }
    const QString mod = modCode.trimmed().isEmpty() ? QStringLiteral("TIL") : modCode;
    const SysGlobals& g = Glob();
    // Starts empty, so with fingerprints off, or with a device code other than "01" or "02", the
    // password check still runs.
    QString result;
    if (g.BioActive == QLatin1String("Y")) {
        if (g.BioDeviceCode == QLatin1String("01"))
            ssv_ShowDPCheck(mod, accessNo, forceFlag, result, message);
        else if (g.BioDeviceCode == QLatin1String("02"))
            ssv_ShowZKCheck(mod, accessNo, forceFlag, result, message);
    }
    // Only the password check decides after a fingerprint check that did not pass.
    if (result != QLatin1String("OK"))
        ssv_ShowPasswordCheck(mod, accessNo, forceFlag, result, message);
    return result == QLatin1String("OK");
}

QString ssv_ShowPasswordCheck(const QString& modCode, int accessNo, const QString& forceFlag, QString& result,
                              const QString& message)
{
    return showCheck(QStringLiteral("TfrmWQM810T"), modCode, accessNo, forceFlag, result, message);
}

QString ssv_ShowDPCheck(const QString& modCode, int accessNo, const QString& forceFlag, QString& result,
                        const QString& message)
{
    return showCheck(QStringLiteral("TfrmWQM810TA"), modCode, accessNo, forceFlag, result, message);
}

QString ssv_ShowZKCheck(const QString& modCode, int accessNo, const QString& forceFlag, QString& result,
                        const QString& message)
{
    return showCheck(QStringLiteral("TfrmWQM810TB"), modCode, accessNo, forceFlag, result, message);
}

// Installing an empty function removes the screens again; ssv_Authorise then refuses every
// request.
void ssv_SetSupervisorScreenHook(SupervisorScreenHook hook) { screenHook() = std::move(hook); }

void ssv_SetSupervisorRecorder(SupervisorRecorder r) { recorder() = std::move(r); }

// Found says only that the user exists: the row is filled even when the password does not match.
// Callers have to look at passwordOk as well, and at row.Supervisor, which is handed back
// untested.
SupervisorRead ssv_ReadByCode(const QString& userCode, const QString& password, TSupervisorRow& row, bool& passwordOk,
                              QString& error)
{
    // Cleared first, so a true left from an earlier attempt cannot survive a missing user or a
    // failed read.
    passwordOk = false;
    TillQuery q(QStringLiteral("SELECT UserCode, UserPswd, Supervisor, UserGroup FROM SysUser WHERE UserCode = ?"),
                {userCode});
    const SupervisorRead read = readRow(q, row, error);
    // The password edit folds what is typed to upper case, so the check compares as the
    // log-in does, without regard to case.
    if (read == SupervisorRead::Found)
        passwordOk = sfg_PasswordMatches(password, q.str(QStringLiteral("UserPswd")), Qt::CaseInsensitive);
    return read;
}

SupervisorRead ssv_ReadByUserId(const QString& userId, TSupervisorRow& row, QString& error)
{
    TillQuery q(QStringLiteral("SELECT UserCode, Supervisor, UserGroup FROM SysUser WHERE UserID = ?"), {userId});
    return readRow(q, row, error);
}

SupervisorRead ssv_ReadByBioId(int bioId, TSupervisorRow& row, QString& error)
{
    TillQuery q(QStringLiteral("SELECT UserCode, Supervisor, UserGroup FROM SysUser WHERE BioID = ?"), {bioId});
    return readRow(q, row, error);
}

bool ssv_LoadSupervisor(const TSupervisorRow& row)
{
    // The rights are loaded only when the parameters loaded, so after false the two lists may
    // belong to different supervisors.
    return siu_LoadSuperGroupParams(row.UserCode, row.UserGroup) &&
           siu_LoadSuperAccessParams(row.UserCode, row.UserGroup);
}

bool ssv_HasRight(const QString& modCode, int accessNo)
{
    return accessNo == 0 || sfg_GetSuperAccess(modCode, accessNo) == QLatin1String("Y");
}

void ssv_RecordSupervisor(const QString& userCode)
{
    Glob().DocBufStr[0] = userCode;
    if (recorder())
        recorder()(userCode);
}

} // namespace till
