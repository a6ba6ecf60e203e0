#pragma once
#include <QList>
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// Renumbering the open document: all its working rows to another document number, and its
// lines to 10, 20, 30 ... in their order.

// Moves every working row of the open document (TempHeader, TempDetails, TempDetLineDisp,
// TempPayments, TempBluPayments, TempComboDetails, TempDOCSignatures, TempSerials and the void
// rows) from `oldDocNo` to `newDocNo` in one transaction. CurrentDocument is not changed.
// False with the reason in LastErrorText and no dialog; nothing moves then. A number under
// which nothing is stored succeeds and changes nothing.
bool st_ReNumber_Doc(const QString& oldDocNo, const QString& newDocNo);
// The same moves appended to the caller's unit of work.
void st_ReNumber_Doc(const QString& oldDocNo, const QString& newDocNo, SqlBatch& batch);

// Gives the open document's lines the numbers 10, 20, 30 ... in line-number order, stamps
// the header's sales representative on each and, when the document is not for dispatch,
// clears their dispatch balances; the last number (0 without lines) goes to DocBufInt[0].
// False with the reason in LastErrorText ("[SysTempFiles.st_ReNum_DetailLines] ...").
bool st_ReNum_DetailLines();
// The same updates added to `batch`, to commit with what goes with them; DocBufInt[0] as
// above. False only when the lines could not be read. A line that already holds its number,
// rep and balance gets no update; `updated` collects the RecIDs of those that do.
bool st_ReNum_DetailLines(SqlBatch& batch, QList<qint64>* updated = nullptr);

// The line number the renumbering gives the line at `position` (0 for the first).
inline int st_RenumberedLineNo(int position) { return (position + 1) * 10; }

} // namespace till
