#pragma once
#include <QString>

namespace till {

// Name of the environment variable that names the program folder (TillConfig.ini, LOGS,
// SQL, Temp ...) when it is not the executable's own folder.
inline constexpr const char* kProgramFolderVariable = "BRV_TILL_HOME";

// Sets AppPath and the folders under it. An empty folder means: the environment variable,
// else the executable's folder.
void sfg_SetProgramFolder(const QString& folder = QString());

// Reads TillConfig.ini from the program folder into the globals; false with LastErrorText.
bool sfg_ReadSysReg();
// A warning for the run log when TillConfig.ini, which holds the database password and the
// supervisor-key secret, can be read by users other than its owner; empty when it cannot.
QString sfg_ConfigAccessWarning();
// The run log's warning when the till database's file may be written by other users of the
// machine; empty when only its owner may write it.
QString sfg_DatabaseAccessWarning(const QString& path);

// The session file "Temp/brvWQMSession.ini".
bool sfg_SessionWrite(const QString& section, const QString& key, const QString& value);
void sfg_SessionRead(const QString& section, const QString& key, QString& value);

} // namespace till
