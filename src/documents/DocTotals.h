#pragma once
#include "core/SqlBatch.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace till {

class TWorkingRow;

// The open document's totals, added up from its working lines into CurrentDocument's header.
// The three sums differ on purpose (which lines count, where the cost comes from, how profit
// is taken, the rounding of TotalTaxable, the columns written): each screen that uses one
// relies on what it gives.

inline const QString kTotalLineMark = QStringLiteral("--TOTAL--");

// The full recomputation: every header total from the lines (heading lines left out, costs
// from unit cost x quantity at the item's cost decimals, profit as TotalExcl less
// TotalCostExcl), the tendered, paid and unpaid amounts, then the whole header written into
// TempHeader, inserted when the document has none yet. A failed read ("STF-002") leaves the
// previous totals in place; a failed write shows the executor's dialog. True when the header
// was written (or, with `UnlessHeld`, already held the values). `UnlessHeld` looks first and writes nothing when the header already holds
// every value (for a recomputation that is often unchanged: a write that changes nothing
// still costs a commit to the disk). `Deferred` writes nothing: the completion that follows
// stores the header's figures from the document (st_HeaderFiguresOnto).
enum class HeaderWrite { Always, UnlessHeld, Deferred };
bool st_UpdateHeaderTotals(HeaderWrite mode = HeaderWrite::Always);

// Sets on `row`, the working header as read, every value the recomputation's header write
// gives a header that exists already, from the open document: the row as it would read once
// that write ran.
void st_HeaderFiguresOnto(TWorkingRow& row);

// Columns a batch sets on stored lines (by RecID), as that batch will write them.
using TLineUpdates = QHash<qint64, QList<std::pair<QString, QVariant>>>;
// Adds to `batch` the header write the full recomputation would make once the batch has run:
// the stored lines (less `removedRecId`, which the batch deletes; with the columns `updates`
// gives them, which the batch sets) and then the batch's line inserts, so a line commits with
// its header totals. Nothing in memory changes. False, with nothing added, when a line cannot
// be read or an insert not be followed; a recomputation after the batch (`UnlessHeld`) then
// writes what differs.
bool st_AddHeaderTotals(SqlBatch& batch, qint64 removedRecId = 0, const TLineUpdates* updates = nullptr);
// Adds to `batch`, after its updates of stored lines, the header write the full recomputation
// would make once they are written, so a repricing commits with its header totals. Nothing
// in memory changes; a recomputation after the batch (`UnlessHeld`) then finds it held. False,
// with nothing added, when the lines cannot be read.
bool st_AddHeaderTotalsAfterUpdates(SqlBatch& batch, const TLineUpdates& updates);
// Its caller's batch committed: a header row that was there already now holds the values
// written, and the next look with the same values (`UnlessHeld`) is answered without a read.
void st_HeaderTotalsCommitted();

// The totals the sales screen shows beside the line grid, without writing the header: the
// Tovik and document discounts applied (a document discount larger than the document is
// dropped), and the amounts of the "--TOTAL--" lines filled from the lines since the title
// line before them. False when the lines cannot be read ("STF-003"), when the document has
// none, or when the total lines could not be written.
bool st_Refresh_GridValues(const QString& tillNo, const QString& txTp, const QString& docNo);

// The short recomputation of the bill-payment and prepaid screens: every line counts, costs
// are the lines' own totals, and only the total columns of TempHeader are written. A failed
// read ("100235") writes nothing.
bool st_ReTotal_Header(const QString& docNo);

} // namespace till
