#include "core/ChangeCounts.h"

#include "core/DataUTIL.h"
#include "core/WriteCounts.h"

namespace till {

bool sfg_ReadChangeCount(const QString& name, qint64& changes, QString* error)
{
    changes = 0;
    TillQuery q(QStringLiteral("SELECT Changes FROM SysChangeCounts WHERE Name = ?"), {name});
    if (!q.open()) {
        if (error)
            *error = q.error();
        return false;
    }
    if (q.next())
        changes = q.value(0).toLongLong();
    return true;
}

bool sfg_LoadStillHolds(const TLoadMark& kept, const QString& counter, const QString& inputs, TLoadMark& now)
{
    now = TLoadMark();
    now.inputs = inputs;
    now.connection = sfg_ConnectionId(tData());
    now.valid = tData().isConnected() && sfg_ReadChangeCount(counter, now.changes);
    return now.valid && kept.valid && kept.connection == now.connection && kept.changes == now.changes &&
           kept.inputs == now.inputs;
}

} // namespace till
