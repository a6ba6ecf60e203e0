#pragma once
#include <QString>
#include <QStringList>

namespace till {

// Sibling programs of the suite (the till-server program "brvWQS", the monitor "brvWQ2",
// the help program "brvHELP") live in the program folder and are started from there by
// path, never through the search path.

// The path a sibling program is started from; empty when the name is not a bare file name.
QString sm_ProgramPath(const QString& programName);

// Starts a sibling program that runs on its own (it outlives the till). False with
// LastErrorText when it is missing or will not start.
bool sm_StartProgram(const QString& programName, const QStringList& arguments = {});

// Starts a sibling program the till will stop again (the monitor program). The till keeps
// the process it started; starting the same program again first stops the old one.
bool sm_StartWatchedProgram(const QString& programName, const QStringList& arguments = {});
// The process id of the watched program of that name while it runs, else 0.
qint64 sm_WatchedProcessId(const QString& programName);

// Stops the watched program of that name ("brvWQ2" or "brvWQ2.exe", without regard to
// case): only the process this till started, never another process of that name and never
// the till itself. True when a running process was stopped.
bool sm_KillProcess(const QString& programFileName);

// Stops every watched program (shutdown).
void sm_StopWatchedPrograms();

} // namespace till
