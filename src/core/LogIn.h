#pragma once
#include <QString>
#include <functional>

namespace till {

// Outcomes the log-in leaves in Glob().LoginMessage.
inline const QString kUpdatePassword = QStringLiteral("UPDATE PASSWORD");
inline const QString kInvalidUserCode = QStringLiteral("User Code Entered is INVALID");
inline const QString kInvalidPassword = QStringLiteral("The Password entered is INVALID");
inline const QString kUserNotActive = QStringLiteral("This user is not ACTIVE. Contact your Supervisor");

// The log-in: the fingerprint screen of the configured reader first when BioActive is "Y",
// else (or when it did not log anyone in) the password screen. True when a user is logged
// in and the session is built.
bool sli_LogIn();

// Shows the keyboard or touch log-in screen (LayoutMode "T": touch) and returns its xReturn.
QString sli_ShowPasswordForm();
// The fingerprint log-in screens (DigitalPersona, ZKTeco); their xReturn.
QString sli_ShowDPLogIn();
QString sli_ShowZKLogIn();

// Verifies the pair and, unless the default password must be changed first
// (LoginMessage "UPDATE PASSWORD"), builds the session. False with LoginMessage.
bool sli_Verify(const QString& userCode, const QString& password);
// The same for a user a fingerprint match has named: no password is compared.
bool sli_VerifyIdentified(const QString& userCode);

// Checks LoginUserCode and LoginPassword against SysUser.
bool sli_Verify_User();

// Stores the new password of the user (hashed) with today's date, as one unit of work with
// the error dialog on failure.
bool sli_UpdatePassword(const QString& userCode, const QString& newPassword);

// The screens are widgets; the screens library installs this runner (sfg_InstallCoreScreens).
// It shows the named form ("TfrmWQM999K", "TfrmWQM999T", "TfrmWQM999TB", "TfrmWQM999TC")
// modally and returns its xReturn.
using LogInScreenHook = std::function<QString(const QString& form)>;
void sli_SetLogInScreenHook(LogInScreenHook hook);

} // namespace till
