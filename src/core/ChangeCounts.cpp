#include "core/ChangeCounts.h"

#include "core/DataUTIL.h"
#include "core/WriteCounts.h"

#include <QHash>

namespace till {

namespace {
struct HeldCounts {
    int depth = 0;
    bool read = false;
    quint64 connection = 0;
    QHash<QString, qint64> changes; // by upper-case name
};
HeldCounts& held()
{
    static HeldCounts h;
    return h;
}
} // namespace

TChangeCountsHeld::TChangeCountsHeld() { ++held().depth; }

TChangeCountsHeld::~TChangeCountsHeld()
{
    HeldCounts& h = held();
    if (--h.depth == 0) {
        h.read = false;
        h.changes.clear();
    }
}

bool sfg_ReadChangeCount(const QString& name, qint64& changes, QString* error)
{
    changes = 0;
    HeldCounts& h = held();
    if (h.depth > 0) {
        const quint64 connection = sfg_ConnectionId(tData());
        if (!h.read || h.connection != connection) {
            h.changes.clear();
            TillQuery all(QStringLiteral("SELECT Name, Changes FROM SysChangeCounts"), {});
            if (!all.open()) {
                if (error)
                    *error = all.error();
                return false;
            }
            while (all.next())
                h.changes.insert(all.str(0).toUpper(), all.value(1).toLongLong());
            h.read = true;
            h.connection = connection;
        }
        changes = h.changes.value(name.toUpper(), 0);
        return true;
    }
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
