#pragma once
#include "core/SqlBatch.h"
#include "core/UnsettledCommit.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace till {

// Completes the open document in one unit of work: its final number is drawn (unless the
// caller brings one, such as a loyalty redemption's), then the working rows are read once
// under the working number, the combo parts waiting in TempComboDetails taking the place of
// their title lines, and one batch stores the document (header, lines renumbered 10, 20,
// 30 ..., payments) under the final number, moves its void rows to it, adds its tenders
// to the till's totals, marks its vouchers paid, queues its request for the till server (and
// "POSVDS" when lines were voided), takes the caller's `additions` (loyalty vouchers,
// imported-document requests, order-balance moves) and empties the working tables.
//
// True when all of it committed; CurrentDocument's DocNo then holds the final number. On
// false nothing of the sale is stored, the working document stays whole under its working
// number and DocNo is put back, so the cashier can try again (with a new number: a number
// drawn for a failed completion stays unused). The reason is in LastErrorText, or shown by
// the step that failed (the writer's codes, the executor's "TIL-004"); a number that cannot
// be drawn shows nothing, for the caller to report. With `showBatchError` false a refused
// commit is not shown either: the caller tells the cashier, from LastErrorText.
//
// A commit whose outcome is unknown (TtData::commitOutcomeUnknown) also answers false; the
// drawn number is then kept as an unsettled sale (core/UnsettledCommit.h) to look up.
// Rows the additions return (RETURNING) are appended to `returned` when given.
//
// How the stored header differs from the working one as read:
struct TStoredHeader {
    QString dispatch; // given: the stored Dispatch, in place of the record's default
    bool figuresFromDocument = false; // the header's figures are the open document's (the working
        // header was not written since they changed)
};
bool scd_CompleteDocument(const QString& docNo = QString(), const SqlBatch& additions = SqlBatch(),
                          bool showBatchError = true, QList<QSqlRecord>* returned = nullptr,
                          const TStoredHeader& stored = TStoredHeader());

// The same, answering what a completion that did not commit came to.
enum class TCompletion {
    Completed,
    Refused, // the batch was refused before its COMMIT: nothing stored, nothing shown
    FaultShown, // a step failed and told the cashier itself
    FaultNamed, // a step failed, its reason in LastErrorText only
    NotKnown, // the COMMIT's outcome is not known: kept as an unsettled sale
};
TCompletion scd_CompleteDocumentAs(const QString& docNo, const SqlBatch& additions, bool showBatchError,
                                   QList<QSqlRecord>* returned, const TStoredHeader& stored);

// Whether an unsettled sale's drawn number is stored; false in `answered` when the database
// cannot be read.
bool scd_IsSaleStored(const TUnsettledCommit& sale, bool& answered);

} // namespace till
