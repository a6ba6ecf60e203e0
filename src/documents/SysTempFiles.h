#pragma once
#include "core/SqlBatch.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <utility>

namespace till {

// The open document's working tables: emptying them, and writing its header, lines,
// payments and bill payments into them from CurrentDocument through the document records
// (table code "TMP"). Every operation is a unit of work of its own: it builds and executes
// its own batch and never touches one a caller has queued.

inline const QString kTempFilesUnit = QStringLiteral("SysTempFiles");
inline const QString kFreeStockPromotion = QStringLiteral("FREEC");
inline const QString kTitleStockCode = QStringLiteral("TITLE");
inline const QString kTitleBaseType = QStringLiteral("TITLE");

// The key every working row of the open document carries, whatever its table: the header,
// lines, title lines, payments, bill payments and the rows later steps add. Every writer,
// reader and update of the working rows takes it from here, so none can miss another's rows.
struct TDocLineGroup;

struct TWorkingKey {
    QString CO; // SessionCO
    QString Branch; // DebtorBranch: the branch the till's documents are stored under
    QString TillNo; // SessionTillNo
    QString SourceBranch; // SessionBranch
    QString TxTp; // the open document's type
    QString DocNo; // the working number (TempDocNo)

    // "CO = ? AND Branch = ? AND TillNo = ? AND TxTp = ? AND DocNo = ?", the columns prefixed
    // with `alias` and "." when one is given; values() in the same order.
    QString condition(const QString& alias = QString()) const;
    QVariantList values() const;
    void bindTo(SqlStatement& statement) const;
};
TWorkingKey st_WorkingKey();

// Empties the working tables of the groups whose flag is exactly "Y": the header (TempHeader,
// TempDOCSignatures), the lines (TempDetails, TempComboDetails, TempBluPayments,
// TempDetailsParked, TempDetLineDisp, TempSerials) and the payments (TempPayments), in one
// transaction. Only this till's rows go (the working key's company, branch and till; the
// tables without a till column for its documents): other tills share the tables. A failure leaves every row in place and shows the executor's dialog, which is
// the only report. Emptying the header closes the open document for the debug log.
void st_Clear_TempTables(const QString& clearHeader, const QString& clearDetails, const QString& clearPayments);
// The same, with the caller's `additions` (the monitor row of the action) in the emptying's
// unit of work.
void st_Clear_TempTables(const QString& clearHeader, const QString& clearDetails, const QString& clearPayments,
                         const SqlBatch& additions);
// The same emptying appended to the caller's unit of work, for a caller that empties the
// tables together with what it stores (the completion of a sale). Tables empty when it is
// built are left out: the caller's earlier statements must not add working rows.
void st_Clear_TempTables(SqlBatch& batch, const QString& clearHeader, const QString& clearDetails,
                         const QString& clearPayments);
// The same, with `holdingRows` the tables the caller has just read rows of for the working
// document: emptied without a look.
void st_Clear_TempTables(SqlBatch& batch, const QString& clearHeader, const QString& clearDetails,
                         const QString& clearPayments, const QStringList& holdingRows);
// Called after the unit of work of the last emptying appended above, when all it wrote after
// the emptying is the working document's own header and rows: the tables it found empty and
// did not write stay known empty for the document (no look at them at its completion).
void st_ConfirmTempTablesFoundEmpty();
// Called right after the unit of work of the last emptying appended above committed, with
// nothing after the emptying that writes those tables: the next emptying leaves them unlooked
// at while this connection writes none of them.
void st_ConfirmTempTablesEmptied();
// True when this connection knows the till holds no rows in `table`, a working table with the
// till column (TempDetails, TempPayments, TempComboDetails ...): found so by an emptying's look,
// or emptied by a confirmed one, and written by no commit of the connection since. A read of
// the open document's rows there would find none.
bool st_KnownToHoldNone(const QString& table);

// Sets TranTime, AP (the period of TranDate), a blank PaymentDate from the debtor's terms and
// a 0 CashUpnumber from the session, then inserts the header. False with the reason in
// LastErrorText (a failed look-up, the record's code and message, or the database's error)
// and no dialog; nothing is written then.
bool st_Write_Header();
// The same insert added to `batch` (the fields it fills are set at once); the caller sets
// OpenDocumentTxTp once the batch committed.
bool st_Write_Header(SqlBatch& batch);

// Draws the line's identifier ("DEB"/"DEBDID") into LineId, advances the line counter by 10
// and inserts the line; a free-stock line ("FREEC") whose item already has one in the
// document replaces that line's quantity instead. False with the reason in LastErrorText and
// no dialog (except the executor's for a failed free-line update); no row is written then and
// the counter keeps its value.
bool st_Write_Detail();
// The same line's insert appended to the caller's unit of work, for a caller that writes it
// together with other changes (lines that replace one another). The counter advances now;
// a caller whose batch then fails puts it back. A free-stock line's merge is not made here.
bool st_Write_Detail(SqlBatch& batch);

// The places in a caller's batch of the line identifiers' draws st_Write_DetailWithItsId added.
struct TLineIdDraws {
    QList<std::pair<int, int>> ranges; // first statement and one past the last, per draw
};
// As st_Write_Detail(batch), with the draw of the identifier in the same batch instead of a
// commit of its own. After the batch committed, st_TakeDrawnLineId gives the line group the
// first identifier drawn; should it not commit while the link holds, st_WithoutLineIdDraws
// gives the batch to run after drawing the identifiers on their own, as st_Write_Detail does.
bool st_Write_DetailWithItsId(SqlBatch& batch, TLineIdDraws& draws);
void st_TakeDrawnLineId(const QList<QSqlRecord>& returned);
SqlBatch st_WithoutLineIdDraws(const SqlBatch& batch, const TLineIdDraws& draws);
// Draws an identifier on its own into the line group's LineId; false with the reason in
// LastErrorText.
bool st_DrawLineId();
// Runs a batch whose lines st_Write_DetailWithItsId added, the identifiers drawn in it; should
// it not commit while the link holds, they are drawn on their own and the rest runs after them.
// `line` takes the first identifier. False with the reason in LastErrorText.
bool st_ExecWithLineIds(const SqlBatch& batch, const TLineIdDraws& draws, TDocLineGroup& line);

// A free-stock line of the item already in the document takes the captured quantity: `found`
// tells whether there was one. False (reason in LastErrorText) when the read or the update
// failed.
bool st_FindFreeStockLine(bool& found);

// A heading line just before line `lineNo` (number lineNo - 1, stock code "TITLE" and that
// number). False with the reason in LastErrorText, no dialog.
bool st_Write_TitleLine(int lineNo, const QString& stockType, const QString& description1, const QString& description2);

// The payment being captured. A refused record: false with its code and message in
// LastErrorText; a database failure: the executor's dialog and false.
bool st_Write_Payment();
// The same insert added to the caller's unit of work instead; a refused record adds nothing.
bool st_Write_Payment(SqlBatch& batch);
// The payment being captured as the insert into the stored table (DOCPayments) under
// `docNo`, for a caller that stores a document together with its payment in one unit of
// work. A refused record: false with its code and message in LastErrorText.
bool st_Stored_Payment_SQL(const QString& docNo, SqlStatement& insert);
// The header as written by st_Write_Header, as the insert into DOCHeader under `docNo`, for
// a caller that stores a document without lines together with its working rows.
bool st_Stored_Header_SQL(const QString& docNo, SqlStatement& insert);
// The bill payment being captured, reported as st_Write_Payment.
bool st_Write_BluPayment();
// The same insert added to the caller's unit of work; a refused record adds nothing (its code
// and message in LastErrorText).
bool st_Write_BluPayment(SqlBatch& batch);

// Writes the header's customer, delivery and reference data into the open document's header
// row. The executor's dialog on failure.
bool st_Update_HeaderCustomer();

// Writes the line group's quantities, prices, totals, promotion and texts into the working
// line `recId`; a line priced by hand first loses its promotion, and the amounts are rounded
// in the line group itself. The executor's dialog on failure.
bool st_Update_DetailLine(int recId);
// The same update added to `batch`, the columns it sets in `written`, for a caller that
// commits it with more.
bool st_Update_DetailLine(int recId, SqlBatch& batch, QList<std::pair<QString, QVariant>>* written = nullptr);

} // namespace till
