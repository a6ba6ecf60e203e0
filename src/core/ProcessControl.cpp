/*
 * Starts programs from the program folder, either detached or as watched children that can be
 * stopped later. Both ways resolve the name through sm_ProgramPath and leave the reason for a
 * failure in LastErrorText. Watched children sit in one map keyed by normalised name, which the
 * start, look-up and stop functions share. Stopping blocks the calling thread while the child
 * ends.
 */
#include "core/ProcessControl.h"

#include "core/SysFuncGlobal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <map>
#include <memory>

namespace till {

namespace {
// Used twice by stop, once after terminate and once after kill, so one stubborn program can hold
// the caller for about 6 seconds.
constexpr int kStopWaitMs = 3000;

// The programs started by this till and still owned by it, by upper-case base name. A
// QProcess holds its child until it has reaped it, so its id can never name a stranger.
std::map<QString, std::unique_ptr<QProcess>>& watched()
{
    static std::map<QString, std::unique_ptr<QProcess>> processes;
    return processes;
}

// "brvWQ2.exe", "BRVWQ2" -> "BRVWQ2".
QString programKey(const QString& name)
{
    // Each access to the map goes through this key, so a program started as "brvWQ2.exe" is found
    // again as "BRVWQ2".
    QString key = name.trimmed().toUpper();
    if (key.endsWith(QLatin1String(".EXE")))
        key.chop(4);
    return key;
}

bool isBareName(const QString& name)
{
    // Without separators or dot names the joined path cannot leave the program folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

bool stop(QProcess& process)
{
    // A program that has already ended gives false, which sm_KillProcess hands on as "nothing was
    // stopped".
    if (process.state() == QProcess::NotRunning)
        return false;
    if (process.processId() <= 0 || process.processId() == QCoreApplication::applicationPid())
        return false;
    // The polite request comes first so that the program can close down by itself; kill follows
    // only when the wait runs out.
    process.terminate();
    if (!process.waitForFinished(kStopWaitMs)) {
        process.kill();
        process.waitForFinished(kStopWaitMs);
    }
    return true;
}
} // namespace

QString sm_ProgramPath(const QString& programName)
{
    const QString name = programName.trimmed();
    if (!isBareName(name))
        return {};
    // The name is appended directly, so AppPath has to end with a separator, as the fallback does.
    const QString dir =
        Glob().AppPath.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') : Glob().AppPath;
    const QString path = dir + name;
    // A name given with the Windows suffix still finds the program of this platform.
    if (!QFileInfo::exists(path) && name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return dir + name.left(name.size() - 4);
    // The file may still be absent here; the start functions check that it exists and is
    // executable.
    return path;
}

bool sm_StartProgram(const QString& programName, const QStringList& arguments)
{
    const QString path = sm_ProgramPath(programName);
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        Glob().LastErrorText = QStringLiteral("Program not found: ") + (path.isEmpty() ? programName : path);
        return false;
    }
    // A detached program gets no entry in the map, so sm_KillProcess cannot reach it.
    if (!QProcess::startDetached(path, arguments, QFileInfo(path).absolutePath())) {
        Glob().LastErrorText = QStringLiteral("Program would not start: ") + path;
        return false;
    }
    return true;
}

bool sm_StartWatchedProgram(const QString& programName, const QStringList& arguments)
{
    const QString path = sm_ProgramPath(programName);
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        Glob().LastErrorText = QStringLiteral("Program not found: ") + (path.isEmpty() ? programName : path);
        return false;
    }
    const QString key = programKey(programName);
    // The old process is stopped and its entry erased before the new start, so a failed start
    // leaves no entry under this key.
    if (auto it = watched().find(key); it != watched().end()) {
        stop(*it->second);
        watched().erase(it);
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(arguments);
    process->setWorkingDirectory(QFileInfo(path).absolutePath());
    // The child's output goes straight to the till's own output streams instead of being collected
    // in the QProcess.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted()) {
        Glob().LastErrorText = QStringLiteral("Program would not start: ") + path + QStringLiteral(" (") +
                               process->errorString() + QLatin1Char(')');
        return false;
    }
    // Only a process that has really started is kept; on the failure path above the local pointer
    // destroys it.
    watched()[key] = std::move(process);
    return true;
}

qint64 sm_WatchedProcessId(const QString& programName)
{
    const auto it = watched().find(programKey(programName));
    // An entry stays in the map after its program ends by itself, so the state is checked as well.
    if (it == watched().end() || it->second->state() == QProcess::NotRunning)
        return 0;
    return it->second->processId();
}

bool sm_KillProcess(const QString& programFileName)
{
    // A full path works too, since only its file name goes into the key.
    const auto it = watched().find(programKey(QFileInfo(programFileName).fileName()));
    if (it == watched().end())
        return false;
    const bool stopped = stop(*it->second);
    watched().erase(it);
    return stopped;
}

void sm_StopWatchedPrograms()
{
    for (auto& [key, process] : watched())
        stop(*process);
    watched().clear();
}

} // namespace till
