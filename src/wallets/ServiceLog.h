#pragma once
#include <QString>
#include <QStringList>

#include <memory>

namespace till {

// Marks of the service clients' log lines.
enum class TLogMessageType { lmtInformation, lmtWarning, lmtError };
enum class TLogDirection { ldNone, ldIn, ldOut };

// One log line of a service client: the type's mark, the direction's mark,
// "[MM/dd-hh:mm:ss]" (".zzz" added with milliseconds) of the till's clock, two blanks, the text.
QString sw_LogLine(const QString& message, TLogMessageType kind, TLogDirection direction, bool milliseconds);

// Adds the line to the log: at once on the user-interface thread; from another thread through
// that thread's queue, in order. The list is shared, so a line queued after its client went
// still has a home.
void sw_AppendLogLine(const std::shared_ptr<QStringList>& log, const QString& line);

} // namespace till
