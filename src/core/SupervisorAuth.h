#pragma once
#include "core/SuperAuth.h"

#include <QString>
#include <functional>

namespace till {

// Texts of the supervisor checks.
inline const QString kSuperCodeInvalid = QStringLiteral("The Supervisor Code entered is INVALID");
inline const QString kSuperPasswordInvalid = QStringLiteral("The password entered is INVALID");
inline const QString kNotASupervisor = QStringLiteral("The code entered is NOT a Supervisor");
inline const QString kKeyNotNumeric = QStringLiteral("The KEY Entered is NOT VALID (Numeric)");
inline const QString kSuperNoRights = QStringLiteral(
    "The Supervisor User Code DOES NOT have sufficient rights to grant access for this Security Request");

// The three check screens, each shown modally with the request; `result` and the answer
// are the screen's xReturn.
QString ssv_ShowPasswordCheck(const QString& modCode, int accessNo, const QString& forceFlag, QString& result,
                              const QString& message);
QString ssv_ShowDPCheck(const QString& modCode, int accessNo, const QString& forceFlag, QString& result,
                        const QString& message);
QString ssv_ShowZKCheck(const QString& modCode, int accessNo, const QString& forceFlag, QString& result,
                        const QString& message);

// The screens are widgets; the screens library installs this runner (sfg_InstallCoreScreens).
// form: "TfrmWQM810T", "TfrmWQM810TA" or "TfrmWQM810TB"; it returns the screen's xReturn.
using SupervisorScreenHook = std::function<QString(const QString& form, const QString& modCode, int accessNo,
                                                   const QString& forceFlag, const QString& message)>;
void ssv_SetSupervisorScreenHook(SupervisorScreenHook hook);

// The open document keeps the authorising supervisor on its header and current line; the
// document store installs this to receive the code. The first shared text buffer always
// receives it.
using SupervisorRecorder = std::function<void(const QString& userCode)>;
void ssv_SetSupervisorRecorder(SupervisorRecorder recorder);

// ---- what the check screens share ----

// The SysUser values a check needs; the stored password is compared, never kept.
struct TSupervisorRow {
    QString UserCode;
    QString Supervisor;
    QString UserGroup;
};

enum class SupervisorRead { Found, NotFound, Failed };
// Reads the user by code and checks the password (exact after trimming): passwordOk says
// whether it matched. error holds the database's message on Failed.
SupervisorRead ssv_ReadByCode(const QString& userCode, const QString& password, TSupervisorRow& row, bool& passwordOk,
                              QString& error);
SupervisorRead ssv_ReadByUserId(const QString& userId, TSupervisorRow& row, QString& error);
SupervisorRead ssv_ReadByBioId(int bioId, TSupervisorRow& row, QString& error);

// Loads the supervisor's parameters and rights (SuperParamList, SuperAccessList); false
// when either fails (a group without parameters cannot authorise).
bool ssv_LoadSupervisor(const TSupervisorRow& row);
// One answer for every way in: access number 0 needs no right, otherwise the supervisor's
// loaded rule (the group's, overridden by the supervisor's own) must be "Y".
bool ssv_HasRight(const QString& modCode, int accessNo);
// Records the authorising supervisor: the first shared text buffer and the open document.
void ssv_RecordSupervisor(const QString& userCode);

} // namespace till
