/*
 * Chooses the log-in screen and checks the person logging in against SysUser. sli_LogIn only shows
 * screens through the installed hook and reads their "OK"; the checking is a separate path, in
 * which verify puts the code and password into Glob(), verifyUser judges them from there, and the
 * session is loaded last. The outcome travels in Glob().LoginMessage, so the order of clearing,
 * checking and loading matters.
 */
#include "core/LogIn.h"

#include "core/DataUTIL.h"
#include "core/NotInBuild.h"
#include "core/PasswordHash.h"
#include "core/SessionLoad.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {

const QString kUnit = QStringLiteral("SysTillLogIn");

// Built at the first call, so the hook can be installed whatever order the globals are set up in;
// empty until then.
LogInScreenHook& screenHook()
{
    static LogInScreenHook hook;
    return hook;
}

QString showForm(const QString& form)
{
    if (!screenHook()) {
        sfg_ShowNotAvailable(QStringLiteral("The log-in screen"));
        return {};
    }
    return screenHook()(form);
}

bool isOK(const QString& result) { return result.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0; }

// The checks of sli_Verify_User; a fingerprint match has already said who the user is, so
// its log-in skips the password.
bool verifyUser(bool comparePassword)
{
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT UserCode, UserName, UserPswd, Status FROM SysUser WHERE UserCode = ?"),
                {g.LoginUserCode});
    if (!q.open()) {
        g.LoginMessage = QStringLiteral("[%1.sli_Verify_User] SQL Error reading object \"SysUser\". Reason: \"%2\".")
                             .arg(kUnit, q.error());
        return false;
    }
    if (!q.next()) {
        g.LoginMessage = kInvalidUserCode;
        return false;
    }
    const QString stored = q.str(QStringLiteral("UserPswd"));
    // The password is judged before the status, so "not ACTIVE" is only told to someone whose
    // password matched or whom a fingerprint named.
    if (comparePassword && !sfg_PasswordMatches(g.LoginPassword, stored, Qt::CaseInsensitive)) {
        g.LoginMessage = kInvalidPassword;
        return false;
    }
    if (q.str(QStringLiteral("Status")).trimmed().compare(QLatin1String("A"), Qt::CaseInsensitive) != 0) {
        g.LoginMessage = kUserNotActive;
        return false;
    }
    g.LoginUserName = q.str(QStringLiteral("UserName"));
    // Runs for fingerprint log-ins too. The check still counts as passed, true with
    // kUpdatePassword as the message; verify turns that into false before any session is loaded.
    if (sfg_PasswordMatches(g.DefaultUserPassword, stored, Qt::CaseInsensitive))
        g.LoginMessage = kUpdatePassword;
    return true;
}

bool verify(const QString& userCode, const QString& password, bool comparePassword)
{
    SysGlobals& g = Glob();
    // verifyUser leaves the message alone on a plain success, so an old "UPDATE PASSWORD" kept
    // here would refuse a valid user below.
    g.LoginMessage.clear();
    g.LoginUserCode = userCode;
    g.LoginPassword = password;
    if (!verifyUser(comparePassword))
        return false;
    if (g.LoginMessage.compare(kUpdatePassword, Qt::CaseInsensitive) == 0)
        return false;
    return sli_LoadSession();
}

} // namespace

bool sli_LogIn()
{
    const SysGlobals& g = Glob();
    if (g.BioActive.compare(QLatin1String("Y"), Qt::CaseInsensitive) != 0)
        return isOK(sli_ShowPasswordForm());

    // Any other device code leaves this empty and so leads to the password screen, as a
    // fingerprint screen that did not answer "OK" does.
    QString result;
    if (g.BioDeviceCode == QLatin1String("01"))
        result = sli_ShowDPLogIn();
    else if (g.BioDeviceCode == QLatin1String("02"))
        result = sli_ShowZKLogIn();
    if (isOK(result))
        return true;
    return isOK(sli_ShowPasswordForm());
}

QString sli_ShowPasswordForm()
{
    const bool touch = Glob().LayoutMode.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    return showForm(touch ? QStringLiteral("TfrmWQM999T") : QStringLiteral("TfrmWQM999K"));
}

QString sli_ShowDPLogIn() { return showForm(QStringLiteral("TfrmWQM999TB")); }
QString sli_ShowZKLogIn() { return showForm(QStringLiteral("TfrmWQM999TC")); }

bool sli_Verify(const QString& userCode, const QString& password) { return verify(userCode, password, true); }

bool sli_VerifyIdentified(const QString& userCode) { return verify(userCode, QString(), false); }

bool sli_Verify_User() { return verifyUser(true); }

bool sli_UpdatePassword(const QString& userCode, const QString& newPassword)
{
    const QString stored = sfg_HashPassword(newPassword);
    // Stopping on an empty hash leaves the old password in force.
    if (stored.isEmpty()) {
        Glob().LastErrorText = QStringLiteral("The new password could not be secured.");
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit,
                            QStringLiteral("sli_UpdatePassword"));
        return false;
    }
    SqlBatch batch;
    batch.add(SqlUpdate(QStringLiteral("SysUser"))
                  .setSecret(QStringLiteral("UserPswd"), stored)
                  .set(QStringLiteral("PswdDate"), sfg_DateString())
                  .where(QStringLiteral("UserCode = ?"), {userCode}));
    return tData().til_ExecSQL(batch, true);
}

void sli_SetLogInScreenHook(LogInScreenHook hook) { screenHook() = std::move(hook); }

} // namespace till
