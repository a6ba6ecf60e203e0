/*
 * Brings a staged document from ImportHeader and ImportDetails into the current sale. The request
 * and the outcome travel through the one shared TDocumentImport, which the caller fills before
 * simd_ImportDocument runs. The staged header and lines are read and checked first, then the
 * loyalty card, and only then is the sale renumbered or started. The new lines and the staged
 * header's mark go out in one batch, and failures after the card step put the earlier loyalty
 * state back.
 */
#include "sales/ImportDocument.h"

#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/DocRenumber.h"
#include "documents/SysTempFiles.h"
#include "documents/vtDocDetails.h"
#include "sales/LoyaltyReauth.h"

#include <QSqlRecord>

namespace till {

namespace {
using L = DocLineCol;

// Stores the reason and returns false, so a caller can record a failure and leave in one
// statement.
bool fail(const QString& reason)
{
    DocumentImport().ReasonText = reason;
    return false;
}
} // namespace

TDocumentImport& DocumentImport()
{
    // One instance lives for the whole run, so values from an earlier import remain until they are
    // overwritten.
    static TDocumentImport state;
    return state;
}

// The tenth character of the trimmed text decides, in either case: "000000000r" is a service line,
// while a text under ten characters is not.
bool simd_IsServiceLine(const QString& sapDocNo)
{
    const QString flags = sapDocNo.trimmed();
    if (flags.size() < 10)
        return false;
    const QChar c = flags.at(9).toUpper();
    return c == QLatin1Char('R') || c == QLatin1Char('B') || c == QLatin1Char('H');
}

// On false, ReasonText holds the reason, or is empty where the error was already shown in a
// dialog.
bool simd_ImportDocument()
{
    SysGlobals& g = Glob();
    TDocumentImport& imp = DocumentImport();
    TDocHeaderGroup& d = CurrentDocument().Header;
    imp.ReasonText.clear();
    const QString docId = imp.RequestTxTp + QStringLiteral(" - ") + imp.RequestDocNo;

    // The staged header: only its RecID and loyalty tag are used.
    TillQuery h(
        QStringLiteral(
            "SELECT RecID, UField4, Status FROM ImportHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? "
            "ORDER BY RecID LIMIT 1"),
        {g.SessionCO, g.SessionBranch, imp.RequestTxTp, imp.RequestDocNo});
    if (!h.open()) {
        sfg_ShowSystemError(QStringLiteral("SID-002"),
                            QStringLiteral("SQL Error on Table: ImportHeader :-\r") + h.error(), kImportUnit,
                            QStringLiteral("simd_Read_Document"));
        return false;
    }
    if (!h.next())
        return fail(kImportNotFound + docId);
    imp.HeaderRecID = h.toInt(QStringLiteral("RecID"));
    imp.LoyaltyTag = h.str(QStringLiteral("UField4"));
    imp.HasLoyaltyCard = imp.LoyaltyTag.contains(QLatin1String("Zuridude"), Qt::CaseInsensitive);
    const QString stagedStatus = h.str(QStringLiteral("Status")).trimmed();
    // This early check gives a clear message before the sale is touched; the status condition on
    // the final update covers a change made after this read.
    if (stagedStatus == kStagedImported)
        return fail(
            QStringLiteral("Document %1 was already imported into a sale: it cannot be imported again.").arg(docId));

    // The staged lines.
    TillQuery l(QStringLiteral("SELECT * FROM ImportDetails WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? "
                               "ORDER BY LineNo, RecID"),
                {g.SessionCO, g.SessionBranch, imp.RequestTxTp, imp.RequestDocNo});
    if (!l.open()) {
        sfg_ShowSystemError(QStringLiteral("SID-003"),
                            QStringLiteral("SQL Error on Table: ImportDetails :-\r") + l.error(), kImportUnit,
                            QStringLiteral("simd_Read_Document"));
        return false;
    }
    // Value-added-service lines never come in; a document of nothing else has no lines.
    QList<QSqlRecord> lines;
    while (l.next())
        if (!simd_IsServiceLine(l.str(QStringLiteral("SapDocNo"))))
            lines << l.record();
    if (lines.isEmpty())
        return fail(kImportNoLines + docId);

    // The loyalty card the document carries.
    const TLoyaltySnapshot before;
    // The snapshot must be taken ahead of this clear, or the failure paths below would have
    // nothing of the sale's own card to restore.
    if (imp.HasLoyaltyCard) {
        st_Clear_Loyalty();
        const QString card = ssl_LoyaltyCardOfTag(imp.LoyaltyTag);
        QString message;
        // Only an outright refusal stops the import; other outcomes carry on.
        if (ssl_ReauthenticateCard(card, message) == TCardCheck::Refused) {
            before.restore();
            sfg_ShowSystemError(QStringLiteral("SID-001"), message, kImportUnit, QStringLiteral("simd_ImportDocument"));
            return false;
        }
    }

    // simd_Write_TempDocument.
    if (!st_ReNum_DetailLines()) {
        before.restore();
        return fail(g.LastErrorText);
    }
    // The renumbering leaves the last line number in this global buffer, with zero for a sale
    // without lines.
    const int lastLine = g.DocBufInt[0];
    if (lastLine == 0) {
        // A number the sale already holds is used again, so a new one is drawn only when it is
        // blank.
        if (d.TempDocNo.trimmed().isEmpty()) {
            QString number;
            if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
                before.restore();
                return fail(g.LastErrorText);
            }
            d.TempDocNo = number;
        }
        d.DocNo = d.TempDocNo;
        // Clearing comes before the header is written, so that it cannot take the new header with
        // it.
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        if (!st_Write_Header()) {
            before.restore();
            return fail(g.LastErrorText);
        }
    }

    const TWorkingKey key = st_WorkingKey();
    SqlBatch batch;
    int lineNo = lastLine;
    for (const QSqlRecord& row : lines) {
        lineNo += 10;
        TDocDetails line;
        line.Prepare();
        line.zDocTable = QStringLiteral("TMP");
        // The staged values are copied first and the sale's own are set over them; the other way
        // round the line would keep the staged document's key.
        line.copyFrom(row);
        line.set(L::CO, g.SessionCO);
        line.set(L::Branch, key.Branch);
        line.set(L::TxTp, d.TxTp);
        line.set(L::TillNo, key.TillNo);
        line.set(L::DocNo, d.DocNo);
        line.set(L::Account, d.Account);
        line.set(L::TranDate, d.TranDate);
        line.set(L::LineNo, lineNo);
        line.set(L::VATIndicator, d.VATIndicator);
        line.set(L::AP, g.SessionPeriod);
        line.set(L::Status, QStringLiteral("0"));
        // The origin is read from the staged row, as the line's own TxTp and DocNo now name the
        // sale.
        line.set(L::BaseType, row.value(QStringLiteral("TxTp")));
        line.set(L::BaseRef, row.value(QStringLiteral("DocNo")));
        line.set(L::BaseLine, 0);
        line.set(L::ImportTxTp, row.value(QStringLiteral("TxTp")));
        line.set(L::ImportDocNo, row.value(QStringLiteral("DocNo")));
        line.set(L::ImportRecID, row.value(QStringLiteral("RecID")));
        // The text "0" means success and the statement is then in zReturnSQL; other text is the
        // reason for failure.
        const QString result = line.GenerateSQL();
        if (result != QLatin1String("0")) {
            before.restore();
            return fail(result);
        }
        batch.add(line.zReturnSQL);
    }

    // The mark goes with the lines: a staged document is imported once or not at all.
    batch.add(SqlStatement(QStringLiteral("UPDATE ImportHeader SET Status = ? WHERE RecID = ? AND Status = ?"),
                           {kStagedImported, imp.HeaderRecID, stagedStatus})
                  .requireRows(1, QStringLiteral(
                                      "Document %1 is no longer READY to import: it was imported or changed meanwhile.")
                                      .arg(docId)));
    // If two tills read the same staged document, the first to finish changes its status. The
    // second's update then matches no row, which breaks the one-row rule and fails its batch.
    if (!tData().til_ExecSQL(batch, false)) {
        const QString guard = tData().rowGuardFailure();
        before.restore();
        // The row rule's own message is preferred when there is one, as it tells the user what
        // happened to the document.
        return fail(guard.isEmpty() ? g.LastErrorText : guard);
    }
    return true;
}

} // namespace till
