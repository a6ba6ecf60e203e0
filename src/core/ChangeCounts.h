#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace till {

// What a load kept between sales was made from: the connection, the count of its change
// counter (core/schema/Schema.h) and the load's own inputs. A load is made again when any of
// them moved; a counter that cannot be read never holds.
struct TLoadMark {
    bool valid = false;
    quint64 connection = 0;
    qint64 changes = 0;
    QString inputs;
};

// The changes the counter `name` has seen, 0 before the first; false with the database's reason.
bool sfg_ReadChangeCount(const QString& name, qint64& changes, QString* error = nullptr);

// While one lives, the counters are read once, all of them in one statement, and every
// sfg_ReadChangeCount answers from that read: for the loads of one moment (the next sale's
// start), each of which would read its own counter. Only around reads: a write the scope
// makes to a counted table is not seen by the loads after it.
class TChangeCountsHeld {
public:
    TChangeCountsHeld();
    ~TChangeCountsHeld();
    TChangeCountsHeld(const TChangeCountsHeld&) = delete;
    TChangeCountsHeld& operator=(const TChangeCountsHeld&) = delete;
};

// The counters `names` as the open sale's start reads them (in a TChangeCountsHeld's scope),
// kept for that sale: while `openSale()` still names `sale` and this connection wrote none of
// their tables since, they are answered from that read. A sale is dated to the period, and
// tendered with the tender types, that stood when it began, as it is priced by the
// promotions loaded then.
void sfg_KeepCountsForSale(const QString& sale, std::function<QString()> openSale, const QStringList& names);

// The mark of `counter` and `inputs` as things stand now into `now`; true when `kept` is it.
bool sfg_LoadStillHolds(const TLoadMark& kept, const QString& counter, const QString& inputs, TLoadMark& now);

} // namespace till
