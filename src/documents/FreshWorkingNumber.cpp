/*
 * Remembers the last working number drawn, with the write count of each keyed table at that
 * moment, so that a read can be skipped while connection, key and count all still match.
 */
#include "documents/FreshWorkingNumber.h"

#include "core/DataUTIL.h"
#include "core/WriteCounts.h"
#include "documents/SysTempFiles.h"

#include <QHash>

namespace till {

namespace {
struct FreshNumber {
    bool valid = false;
    quint64 connection = 0;
    QString co, branch, tillNo, docNo;
    QHash<QString, quint64> writes; // the tables' committed writes when it was drawn
};
FreshNumber& fresh()
{
    static FreshNumber number;
    return number;
}
const char* const kKeyedTables[] = {"POSVoidsHdr", "SysInFlightRequests"};
} // namespace

void st_NoteFreshWorkingNumber(const QString& docNo)
{
    const TWorkingKey key = st_WorkingKey();
    FreshNumber& f = fresh();
    // A new note replaces the previous one whole, its counts included.
    f = FreshNumber{true, sfg_ConnectionId(tData()), key.CO, key.Branch, key.TillNo, docNo.trimmed(), {}};
    for (const char* table : kKeyedTables)
        f.writes.insert(QLatin1String(table), sfg_WritesTo(tData(), QLatin1String(table)));
}

bool st_FreshNumberHoldsNone(const QString& table)
{
    const FreshNumber& f = fresh();
    if (!f.valid || f.connection != sfg_ConnectionId(tData()))
        return false;
    const TWorkingKey key = st_WorkingKey();
    const auto at = f.writes.constFind(table);
    // A table outside kKeyedTables has no count and answers false, which sends the caller to the
    // database.
    return at != f.writes.constEnd() && key.CO == f.co && key.Branch == f.branch && key.TillNo == f.tillNo &&
           key.DocNo.trimmed() == f.docNo && *at == sfg_WritesTo(tData(), table);
}

} // namespace till
