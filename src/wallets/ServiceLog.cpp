/*
 * Builds the service clients' log lines and adds them to a shared list, which is changed on the
 * application's own thread whenever an application object exists.
 */
#include "wallets/ServiceLog.h"

#include "core/Clock.h"
#include "core/SysFuncGen.h"

#include <QCoreApplication>
#include <QThread>

namespace till {

QString sw_LogLine(const QString& message, TLogMessageType kind, TLogDirection direction, bool milliseconds)
{
    // Indexed by enum value, so the order must follow TLogMessageType, as the next table follows
    // TLogDirection.
    static const char* const kinds[] = {" ", "? ", "! "};
    static const char* const directions[] = {" ", "<- ", "-> "};
    const QDateTime now = Clock::now();
    return QLatin1String(kinds[int(kind)]) + QLatin1String(directions[int(direction)]) + QLatin1Char('[') +
           sfg_DateText(now.date()).right(5) + QLatin1Char('-') +
           now.time().toString(milliseconds ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss")) +
           QStringLiteral("]  ") + message;
}

void sw_AppendLogLine(const std::shared_ptr<QStringList>& log, const QString& line)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        log->append(line);
        return;
    }
    // The lambda copies the shared pointer and the line, so neither depends on the caller still
    // being there.
    QMetaObject::invokeMethod(
        app, [log, line] { log->append(line); }, Qt::QueuedConnection);
}

} // namespace till
