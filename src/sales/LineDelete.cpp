/*
 * Removes a captured line from the working document together with the rows that depend on it.
 * DeleteLine is the screen's action: it takes the selected row, asks for consent and hands the
 * RecID to Delete_Line. That method reads the row first, then gathers the void records, the
 * dependent deletes and the new header totals into one batch and runs it once. The kept working
 * lines and header totals in memory are told of the change only after the batch has succeeded, so
 * they do not run ahead of the tables.
 */
#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/DocVoids.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"
#include "print/SysPrintControl.h"
#include "sales/ContractFreeLines.h"
#include "sales/LineTotals.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>

namespace till {

namespace {
const QString kReadFailed = QStringLiteral("SQL Error reading object \"TempDetails\".\r");
const QString kPrintFailed = QStringLiteral("Failed to print R&A Voucher. Reason: ");
const QString kFreeLineAlone =
    QStringLiteral("This is a free promotional item and cannot be deleted on its own.\rDelete its main line instead.");

// The match is exact and case-sensitive: for a type outside these four, Delete_Line writes no void
// records and leaves lVoidsAvailable as it was.
bool recordsVoids(const QString& txTp)
{
    for (const char* t : {"POSCSH", "POSCSR", "POSASL", "POSART"})
        if (txTp == QLatin1String(t))
            return true;
    return false;
}
} // namespace

// The row is looked up by RecID and working key together, so a RecID that belongs to another
// document finds nothing and gives false without a message.
bool TSalesEntry::Delete_Line(int recId)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TWorkingKey key = st_WorkingKey();
    SqlStatement read(QStringLiteral("SELECT * FROM TempDetails WHERE RecID = ? AND ") + key.condition());
    read.bind(recId);
    key.bindTo(read);
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("002T-046"), kReadFailed + q.error(), kSalesUnit,
                            QStringLiteral("Delete_Line"));
        return false;
    }
    if (!q.next())
        return false;
    // Reads from the query's current row, so q must stay open and unmoved until the last col call,
    // which comes well into the building of the batch.
    auto col = [&q](const char* name) { return q.str(QString::fromLatin1(name)); };
    const QString stockType = col("StockType").trimmed();
    const bool title = stockType == QLatin1String("H");
    // A free line belongs to its main line: it goes when that line goes, never alone.
    if (col("FreeLineInd").trimmed() == QLatin1String("Y")) {
        lCanExit = false;
        sfg_ShowWarning(kFreeLineAlone);
        return false;
    }

    // The statements below are only collected here; til_ExecSQL runs them together, so returning
    // before that call drops whatever has been queued.
    SqlBatch batch;
    if (!title && recordsVoids(h.TxTp)) {
        // The detail record goes first because it fills these three amounts, which the header
        // record then takes. A failure there gives up the whole delete.
        double vat = 0, excl = 0, incl = 0;
        if (!st_Create_POSVoidsDet(recId, vat, excl, incl, batch))
            return false;
        st_Create_POSVoidsHdr(vat, excl, incl, batch);
    }

    batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
    // The lines the batch deletes, and the free lines among them counted as nothing in the
    // header totals that commit with it (a heading line counts for nothing).
    QList<qint64> removed{recId};
    TLineUpdates freeLinesGone;
    if (!title && ssl_IsContractMainLine(q.record())) {
        // The marker is made from the main line's stock code and RecID. The SQL delete and the
        // loop over the kept lines test the same three things (promotion code, Y flag, marker) and
        // must change together, or memory and table would disagree about which lines went.
        const QString marker = ssl_FreeLineMarker(col("StockCode"), recId);
        SqlStatement free(QStringLiteral("DELETE FROM TempDetails WHERE ") + key.condition() +
                          QStringLiteral(" AND PromotionCode = ? AND FreeLineInd = ? AND Text2 = ?"));
        key.bindTo(free);
        free.bind(kFreeStockPromotion).bind(QStringLiteral("Y")).bind(marker);
        batch.add(free);
        TWorkingLines& kept = st_WorkingLines();
        QString error;
        if (kept.load(key, error)) {
            static const int promotion = TWorkingLines::column(QStringLiteral("PromotionCode"));
            static const int freeInd = TWorkingLines::column(QStringLiteral("FreeLineInd"));
            static const int text2 = TWorkingLines::column(QStringLiteral("Text2"));
            for (const TWorkingLine& l : kept.lines())
                if (l.value(promotion).toString() == kFreeStockPromotion &&
                    l.value(freeInd).toString() == QLatin1String("Y") && l.value(text2).toString() == marker) {
                    freeLinesGone[l.recId] = {{QStringLiteral("StockType"), QStringLiteral("H")}};
                    removed << l.recId;
                }
        } else {
            // An empty list also skips the header totals and the committed call further down. The
            // delete by marker is already in the batch and still runs.
            removed.clear(); // the free lines are not known: the next look reads the lines whole
        }
    }
    batch.add(QStringLiteral(
                  "DELETE FROM TempDetLineDisp WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? AND StockCode = ?"
                  " AND LinkCode = ?"),
              {g.SessionCO, g.SessionBranch, h.TxTp, h.TempDocNo, col("StockCode"), col("LinkCode")});
    if (col("SerialTrack").trimmed() == QLatin1String("Y")) {
        // The serials of this document's line, not those of another till's sale.
        SqlStatement serials(QStringLiteral("DELETE FROM TempSerials WHERE ") + key.condition() +
                             QStringLiteral(" AND StockCode = ? AND LinkCode = ?"));
        key.bindTo(serials);
        serials.bind(col("StockCode")).bind(col("LinkCode"));
        batch.add(serials);
    }
    if (stockType == QLatin1String("G"))
        batch.add(
            QStringLiteral(
                "DELETE FROM TempComboDetails WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? AND Text1 = ?"
                " AND SplitUnits = ?"),
            {g.SessionCO, g.DebtorBranch, h.TxTp, h.TempDocNo, col("Text1"), q.toInt(QStringLiteral("SplitUnits"))});

    // A value-added-service voucher line takes its audit row with it and prints its voucher
    // text once the line is gone. Notes that are not a JSON object carry nothing to print.
    QString printString;
    if (ssl_IsVasLine(col("SAPDocNo"))) {
        const QJsonDocument notes = QJsonDocument::fromJson(col("LineNotes").toUtf8());
        const QString reason = col("CreditNoteReason");
        // CreditNoteReason is what ties the line to its SysAudit row, so a blank one leaves out
        // both the audit delete and the printing. A PrintString that is absent or not text gives
        // an empty string, and then nothing is printed.
        if (notes.isObject() && !reason.trimmed().isEmpty()) {
            printString = notes.object().value(QStringLiteral("PrintString")).toString();
            batch.add(QStringLiteral("DELETE FROM SysAudit WHERE CO = ? AND Branch = ? AND ModCode = ? AND FormCode = "
                                     "? AND NewText = ?"),
                      {g.SessionCO, g.SessionBranch, QStringLiteral("TIL"), h.TxTp, reason});
        }
    }

    // The working header's totals commit with the delete; when they cannot be worked out the
    // recomputation at FINISH writes them.
    const bool totals =
        !removed.isEmpty() && st_AddHeaderTotals(batch, recId, freeLinesGone.isEmpty() ? nullptr : &freeLinesGone);
    // A failed batch returns before anything in memory is touched, so the kept lines and header
    // totals go on describing the rows that are still there.
    if (!tData().til_ExecSQL(batch, true))
        return false;
    if (totals)
        st_HeaderTotalsCommitted();
    if (!removed.isEmpty())
        st_WorkingLines().committed({}, removed);
    if (!title && recordsVoids(h.TxTp))
        lVoidsAvailable = true;
    // The delete is already done at this point, so a voucher that fails to print brings a warning
    // but the result stays true and the caller still refreshes the grid.
    if (!printString.trimmed().isEmpty() && !sp_Print_RawText(printString)) {
        lCanExit = false;
        sfg_ShowWarning(kPrintFailed + Glob().LastErrorText);
    }
    return true;
}

void TSalesEntry::DeleteLine()
{
    // A click on a grid row sets this RecID. Zero means no line is chosen, and the message then
    // depends on whether the grid has rows at all.
    const int recId = m_view.CurrentRecId;
    if (recId == 0) {
        sfg_ShowInformation((m_view.Rows.isEmpty() ? kNoLineYet : kChooseTheLine).arg(QStringLiteral("delete")));
        return;
    }
    QString description;
    for (const TGridRow& row : m_view.Rows)
        if (row.recId == recId)
            description = row.record.value(QStringLiteral("Description1")).toString();
    const QString question = QStringLiteral("Delete Line: \r") + description;
    lCanExit = false;
    // A user whose access is Y only answers a yes/no question; any other access value goes through
    // ssv_Authorise with the same question text.
    const bool allowed = sfg_GetUserAccess(QStringLiteral("TIL"), 56) == QLatin1String("Y")
                             ? sfg_AskYesNo(QStringLiteral("DELETE"), question)
                             : ssv_Authorise(QStringLiteral("TIL"), 56, QStringLiteral("N"), question);
    if (!allowed)
        return;
    if (!Delete_Line(recId))
        return;
    m_view.BannerQuantity.clear();
    m_view.BannerPrice.clear();
    m_view.BannerTotal.clear();
    CaptureReset();
    // Cleared so that a second delete cannot aim at the RecID just removed; the operator has to
    // choose a line again.
    m_view.CurrentRecId = 0;
    RefreshGrid();
}

} // namespace till
