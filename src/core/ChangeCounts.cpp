/*
 * Answers how often counted tables have changed, so that loads kept between sales are repeated
 * only when needed. A read is answered from the open TChangeCountsHeld scope, else from the counts
 * kept at the sale's start, else from the database. Both stores are shared function statics
 * without locking and are tied to a connection id.
 */
#include "core/ChangeCounts.h"

#include "core/DataUTIL.h"
#include "core/WriteCounts.h"
#include "core/schema/Schema.h"

#include <QHash>

namespace till {

namespace {
struct HeldCounts {
    // Number of live scopes; they may nest, and the inner ones share the outer one's read.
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

// What a sale's start read of the counters kept for that sale.
struct SaleCounts {
    bool valid = false;
    quint64 connection = 0;
    QString sale;
    std::function<QString()> openSale;
    QHash<QString, qint64> changes; // by upper-case name
    QHash<QString, quint64> writes; // this connection's writes of each counted table then
};
SaleCounts& saleCounts()
{
    static SaleCounts s;
    return s;
}

// The tables behind a counter, its name matched without regard to case; an unknown name gives an
// empty list.
QStringList countedTables(const QString& name)
{
    QStringList tables;
    for (const ChangeCounterDef& c : sfg_ChangeCounters())
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            for (const char* t : c.tables)
                tables << QString::fromLatin1(t);
    return tables;
}

bool fromSaleStart(const QString& name, qint64& changes)
{
    // Any mismatch sends the caller on to the database. openSale() is asked afresh each time, so
    // the kept counts stop applying once another sale is open.
    const SaleCounts& s = saleCounts();
    const auto at = s.changes.constFind(name.toUpper());
    if (!s.valid || at == s.changes.constEnd() || s.connection != sfg_ConnectionId(tData()) || !s.openSale ||
        s.openSale() != s.sale)
        return false;
    for (const QString& table : countedTables(name))
        if (sfg_WritesTo(tData(), table) != s.writes.value(table.toLower()))
            return false;
    changes = *at;
    return true;
}
} // namespace

void sfg_KeepCountsForSale(const QString& sale, std::function<QString()> openSale, const QStringList& names)
{
    SaleCounts& s = saleCounts();
    // Cleared before any check, so an early return leaves nothing from the previous sale.
    s = SaleCounts();
    if (held().depth == 0 || sale.trimmed().isEmpty())
        return;
    SaleCounts kept;
    kept.connection = sfg_ConnectionId(tData());
    kept.sale = sale;
    kept.openSale = std::move(openSale);
    for (const QString& name : names) {
        qint64 changes = 0;
        // One unreadable counter discards the whole set; `kept` is published only when complete.
        if (!sfg_ReadChangeCount(name, changes))
            return;
        kept.changes.insert(name.toUpper(), changes);
        for (const QString& table : countedTables(name))
            kept.writes.insert(table.toLower(), sfg_WritesTo(tData(), table));
    }
    kept.valid = true;
    s = std::move(kept);
}

TChangeCountsHeld::TChangeCountsHeld() { ++held().depth; }

TChangeCountsHeld::~TChangeCountsHeld()
{
    HeldCounts& h = held();
    // Only the outermost scope's end drops the counts, so the next scope reads anew.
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
        // The first read in a scope, or a changed connection, fetches all counters at once.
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
        // A counter without a row has seen no change yet and counts as 0.
        changes = h.changes.value(name.toUpper(), 0);
        return true;
    }
    if (fromSaleStart(name, changes))
        return true;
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

// `now` is filled even when the answer is false, so the caller can store it with the new load. It
// is reset before `kept` is compared, so the two must be different objects.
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
