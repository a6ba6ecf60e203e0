#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/NotInBuild.h"
#include "core/PoleDisplay.h"
#include "core/StoreOutcome.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TableStatistics.h"
#include "core/TillStatus.h"
#include "documents/CurrentDocument.h"
#include "documents/DocRenumber.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"
#include "sales/LineTotals.h"
#include "stock/SysVariantPromo.h"

#include <QLocale>
#include <QScopeGuard>

namespace till {

namespace {
bool is(const QString& text, const char* value) { return text == QLatin1String(value); }
double round2(double v) { return sfg_RoundValue(2, v); }
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
QString format2(double v) { return QString::number(round2(v), 'f', 2); }

const QString kCompleteFailed =
    QStringLiteral("[%1.Complete_Line_Capture] Failed to complete line capture. Reason: %2");
const QString kCompleteRenumberFailed =
    QStringLiteral("[%1.Complete_Line_Capture] Failed to re-number detail lines. Reason: %2");

const QString kLineNotKnown = QStringLiteral(
    "[%1.Complete_Line_Capture] Whether the line was stored is not known: the database did not confirm it. Check the "
    "sale's lines before scanning the item again; the till does not write it a second time. Reason: %2");

[[noreturn]] void completeFailed(const QString& reason) { throw TLineError(kCompleteFailed.arg(kSalesUnit, reason)); }

// The new line under its number, exactly when its batch landed: the earlier line of the item it
// replaces (`merged`) has the same item, the number is one above every line the sale held.
TStoreMark lineMark(int lineNo, const TDocLineGroup& line, qint64 merged)
{
    const TWorkingKey key = st_WorkingKey();
    SqlStatement probe(QStringLiteral("SELECT 1 FROM TempDetails WHERE ") + key.condition() +
                       QStringLiteral(" AND LineNo = ? AND StockCode = ? AND LinkCode = ? AND RecID <> ?"));
    key.bindTo(probe);
    probe.bind(lineNo).bind(line.StockCode).bind(line.LinkCode).bind(merged);
    return TStoreMark::found(std::move(probe));
}

// The regular price of the line, as the document shows prices, and its two sides.
void regularPrice(TDocLineGroup& line)
{
    line.PriceCode = line.BasePriceCode;
    line.Price = round2(line.BasePrice);
    if (CurrentDocument().Header.VATIndicator != QLatin1String("I")) {
        line.PriceExcl = line.Price;
        line.PriceIncl = round2(line.Price * (1 + line.VATRate / 100.0));
    } else {
        line.PriceIncl = line.Price;
        line.PriceExcl = round2(line.Price / (1 + line.VATRate / 100.0));
    }
}
} // namespace

void TSalesEntry::Complete_Line_Capture()
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    TDocLineGroup& line = doc.Line;
    // The monitor row commits with the new line; whatever else comes of the capture, it is
    // written on its own.
    SqlBatch monitor;
    su_Write_Monitor2(monitor, QStringLiteral("SALE"), QStringLiteral("N"),
                      TMonitorDocument{h.TxTp, h.TempDocNo, h.Tendered, h.TenderChange});
    const auto monitorAlone = qScopeGuard([&monitor] { su_Write_Monitor2Alone(monitor); });
    sPoleDisplayChange = 0;
    if (line.StockCode.trimmed().isEmpty() || line.Description1.trimmed().isEmpty())
        return;
    // Before anything compares a price or turns it into cents, which such a price defeats.
    if (const QString fault = ssl_CheckLinePrices(line); !fault.isEmpty()) {
        m_mergeRecId = 0;
        m_offerExcess = 0;
        CaptureReset();
        throw TLineError(fault);
    }

    try {
        ValidateManualLine();
    } catch (const TLineError&) {
        m_mergeRecId = 0;
        m_offerExcess = 0;
        CaptureReset();
        throw;
    }

    line.Quantity = quantityField();
    line.LinkQty = line.Units * line.Quantity;
    line.DispatchBranch.clear();
    if (sfg_GetTillParam(QStringLiteral("USER"), 4) != QLatin1String("Y") && round2(line.Price) == 0) {
        st_Clear_Detail();
        throw TLineError(kPriceZero);
    }
    // A new or changed line takes away a document discount already given.
    h.DocDiscount = 0;
    h.DocDiscVAT = 0;

    // The part beyond an offer's per-customer limit is a second line at the regular price.
    const double excess = m_offerExcess > 0 && m_offerExcess < line.Quantity ? m_offerExcess : 0;
    m_offerExcess = 0;
    const double offerQuantity = line.Quantity - excess;
    line.Quantity = offerQuantity;
    line.LinkQty = line.Units * line.Quantity;
    if (line.DiscountValue > 0 && !CalculateDiscount())
        return;
    if (!CalculateLineTotal(offerQuantity, lEmptiesMode))
        return;

    TDocLineGroup excessLine;
    if (excess > 0) {
        excessLine = line;
        regularPrice(excessLine);
        excessLine.Quantity = excess;
        excessLine.Promotion = QStringLiteral("N");
        excessLine.PromotionType.clear();
        excessLine.PromotionCode.clear();
        excessLine.PromoNo.clear();
        excessLine.Status = QStringLiteral("0");
        excessLine.LineDiscount = 0;
        const TDocLineGroup offerLine = line;
        line = excessLine;
        if (line.DiscountValue > 0 && !CalculateDiscount()) {
            line = offerLine;
            return;
        }
        if (!CalculateLineTotal(excess, lEmptiesMode)) {
            line = offerLine;
            return;
        }
        excessLine = line;
        line = offerLine;
    }

    ShowCurrentItem();
    line.Text1 = line.PromoNo;
    poleLine();

    // The variant's lines are priced again by how many of the variant the sale now holds;
    // a deal price or a price typed by hand stays.
    const auto repricesVariant = [&line] {
        return !Glob().VariantPromoList.isEmpty() && line.PromotionCode != kDealPriceCode && !is(line.PriceChange, "Y");
    };
    bool repricingJoined = false;
    bool totalsWritten = false;
    if (sFunction == kNewLine) {
        SysGlobals& g = Glob();
        // The renumbering, the earlier line of the same item, the line and its regular-price
        // part commit together.
        SqlBatch batch;
        QList<qint64> renumbered;
        if (!st_ReNum_DetailLines(batch, &renumbered))
            throw TLineError(kCompleteRenumberFailed.arg(kSalesUnit, g.LastErrorText));
        int lineNo = g.DocBufInt[0];
        bool opensDocument = false;
        if (lineNo <= 0) {
            if (h.TempDocNo.trimmed().isEmpty()) {
                QString number;
                if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number))
                    completeFailed(g.LastErrorText);
                h.TempDocNo = number;
            }
            h.DocNo = h.TempDocNo;
            lineNo = 10;
            // The first line commits with the emptied working tables and its header.
            SqlBatch opening;
            st_Clear_TempTables(opening, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
            if (!st_Write_Header(opening)) {
                g.OpenDocumentTxTp.clear();
                completeFailed(g.LastErrorText);
            }
            opening.append(batch);
            batch = std::move(opening);
            opensDocument = true;
        }
        h.DocNo = h.TempDocNo;
        h.LineNo = lineNo;
        if (m_mergeRecId > 0)
            batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {m_mergeRecId});
        // Each line's identifier is drawn in the line's own batch.
        TLineIdDraws draws;
        if (!st_Write_DetailWithItsId(batch, draws)) {
            h.LineNo = lineNo;
            completeFailed(g.LastErrorText);
        }
        const TStoreMark mark = lineMark(h.LineNo, line, m_mergeRecId);
        if (excess > 0) {
            const TDocLineGroup offerLine = line;
            line = excessLine;
            const bool built = st_Write_DetailWithItsId(batch, draws);
            line = offerLine;
            if (!built) {
                h.LineNo = lineNo;
                completeFailed(g.LastErrorText);
            }
        }
        // The variant's lines are priced again in a copy of the batch, so the line and the
        // lines it reprices commit together; should that copy not commit, the line is written
        // on its own as before and repriced after it.
        TVariantJoin join;
        SqlBatch withRepricing;
        if (repricesVariant()) {
            withRepricing = batch;
            repricingJoined = svp_JoinVariantRepricing(withRepricing, m_mergeRecId, opensDocument, join);
        }
        SqlBatch& tried = repricingJoined ? withRepricing : batch;
        // The line commits with the header totals it makes; should another write change a
        // line first, the recomputation below writes what differs.
        totalsWritten = st_AddHeaderTotals(tried, m_mergeRecId, repricingJoined ? &join.updates : nullptr);
        const qint64 merged = m_mergeRecId;
        tried.append(monitor);
        // The executor takes the statements it runs: the batch stays for the separate steps.
        SqlBatch joint = tried;
        QList<QSqlRecord> drawn;
        // Only the line's own mark says whether it landed: a COMMIT reported failed may have.
        const TStoreOutcome outcome = sfg_StoreMarked(tData(), joint, mark, false, &drawn);
        bool stored = outcome == TStoreOutcome::Stored;
        if (stored) {
            if (totalsWritten)
                st_HeaderTotalsCommitted();
            if (drawn.isEmpty()) {
                // Landed under a failed COMMIT: the identifier it drew is not known, and the
                // kept lines are read again.
                line.LineId = 0;
                st_WorkingLines().forget();
            } else {
                st_TakeDrawnLineId(drawn);
            }
            join.keep();
        } else if (repricingJoined) {
            join.undo();
            repricingJoined = false;
        }
        if (outcome == TStoreOutcome::NotKnown) {
            h.LineNo = lineNo;
            if (opensDocument)
                g.OpenDocumentTxTp.clear();
            st_WorkingLines().forget();
            throw TLineError(kLineNotKnown.arg(kSalesUnit, g.LastErrorText));
        }
        if (outcome == TStoreOutcome::NotStored && tData().isConnected()) {
            if (&tried != &batch) {
                totalsWritten = st_AddHeaderTotals(batch, m_mergeRecId);
                batch.append(monitor);
            }
            // Not committed: the identifiers are drawn on their own and the rest is written
            // after them, as when they were drawn first, so a refused write fails as it did.
            int firstId = 0;
            for (qsizetype i = 0; i < draws.ranges.size(); ++i) {
                if (!st_DrawLineId()) {
                    h.LineNo = lineNo;
                    if (opensDocument)
                        g.OpenDocumentTxTp.clear();
                    completeFailed(g.LastErrorText);
                }
                if (i == 0)
                    firstId = line.LineId;
            }
            line.LineId = firstId;
            SqlBatch separate = st_WithoutLineIdDraws(batch, draws);
            stored = tData().til_ExecSQL(separate, false);
        }
        if (!stored) {
            h.LineNo = lineNo;
            if (opensDocument)
                g.OpenDocumentTxTp.clear();
            completeFailed(g.LastErrorText);
        }
        monitor.clear();
        // The kept lines take only this batch's rows instead of reading the sale again.
        st_WorkingLines().committed(renumbered + join.changed, merged > 0 ? QList<qint64>{merged} : QList<qint64>());
        if (opensDocument) {
            g.OpenDocumentTxTp = h.TxTp;
            // The opening wrote the document's own header and lines after its emptying.
            st_ConfirmTempTablesFoundEmpty();
        }
        m_mergeRecId = 0;
    } else if (sFunction == kChangeLine) {
        // The changed line commits with the header totals it makes.
        SqlBatch change;
        QList<std::pair<QString, QVariant>> written;
        st_Update_DetailLine(sUpdRecID, change, &written);
        const bool withTotals = st_AddHeaderTotalsAfterUpdates(change, TLineUpdates{{sUpdRecID, written}});
        if (!tData().til_ExecSQL(change, true))
            completeFailed(Glob().LastErrorText);
        if (withTotals)
            st_HeaderTotalsCommitted();
        totalsWritten = withTotals;
        st_WorkingLines().committed({sUpdRecID}, {});
        m_view.Code.tabStop = true;
        m_view.Code.readOnly = false;
    }

    // A repricing not joined to the line's batch runs now; the lines it reprices commit with
    // the header totals they make.
    bool repricedHeader = false;
    if (!repricingJoined && repricesVariant() && !svp_Process_VariantPromo(QStringLiteral("PLUS"), &repricedHeader))
        lCanExit = false;
    if (repricedHeader)
        totalsWritten = true;

    lStockCodeEntered = false;
    if (!st_UpdateHeaderTotals(totalsWritten ? HeaderWrite::UnlessHeld : HeaderWrite::Always))
        completeFailed(Glob().LastErrorText);
    RefreshGrid();
    sfg_NoteWorkingRows(tData(), "TempDetails", st_WorkingLines().lines().size());

    if (is(line.PromotionType, "C") && is(line.Promotion, "Y"))
        CheckContractFreeCodes();
    st_Clear_Detail();
    showCompletionButtons();

    m_view.fn(SaleFn::ChangeLine).visible = true;
    m_view.fn(SaleFn::DeleteLine).visible = true;
    if (sExpressMode && sfg_GetTillParam(QStringLiteral("USER"), 7) != QLatin1String("H"))
        m_view.fn(SaleFn::ChangeQuantity).visible = true;
    if (!sQuickScanSelected)
        CaptureReset();
    m_view.AbortCaption = QStringLiteral("ABORT");
    m_view.fn(SaleFn::SelectDebtor) = {false, false, 0, kDebtorAfterLines};
    sQuickScanSelected = false;
    m_view.OnPromotion = false;
    if (m_view.CentrePanel)
        focusCode();
}

void TSalesEntry::showCompletionButtons()
{
    m_view.fn(SaleFn::FinishPrint) = {false, false};
    m_view.fn(SaleFn::FinishNoSlip).enabled = false;
    const QString mode = sfg_GetTillParam(QStringLiteral("USER"), 20);
    if (mode == QLatin1String("N")) {
        m_view.setFn(SaleFn::FinishNoSlip, true);
    } else if (mode == QLatin1String("R")) {
        m_view.setFn(SaleFn::FinishNoSlip, true);
        m_view.setFn(SaleFn::FinishPrint, true);
    } else if (mode == QLatin1String("E")) {
        m_view.setFn(SaleFn::FinishPrint, true);
    }
    // The finish this till does not offer says which parameter leaves it out.
    for (const SaleFn f : {SaleFn::FinishPrint, SaleFn::FinishNoSlip})
        if (!m_view.fn(f).enabled)
            m_view.fn(f).refusedText = kFinishNotOffered;
}

void TSalesEntry::poleLine()
{
    const TDocLineGroup& line = CurrentDocument().Line;
    if (Glob().PoleDisplayMode.trimmed().compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
        return;
    const QString line1 = QStringLiteral(" ") + line.Description1.left(19);
    const QString line2 = QStringLiteral(" ") +
                          (shortest(line.Quantity) + QStringLiteral("x") + format2(line.PriceIncl)).leftJustified(10) +
                          format2(line.LineTotal).rightJustified(9);
    sld_PoleDisplay(line1, line2);
}

void TSalesEntry::Merge_CommonItemLines()
{
    const TDocLineGroup& line = CurrentDocument().Line;
    m_mergeRecId = 0;
    if (is(line.ScaleItem, "Y") || sFunction == kChangeLine || is(line.StockType, "M") || is(line.StockType, "X"))
        return;
    // The sale's first line has no earlier one to join.
    if (st_KnownToHoldNone(QStringLiteral("TempDetails")))
        return;
    const TWorkingKey key = st_WorkingKey();
    // The earliest line is picked here, not by an ORDER BY: sorted by RecID, PostgreSQL's plan
    // kept from the sale's first lines walks every line of the sale instead of the item's.
    SqlStatement read(QStringLiteral("SELECT RecID, Quantity FROM TempDetails WHERE ") + key.condition() +
                      QStringLiteral(" AND StockCode = ? AND LinkCode = ? AND COALESCE(PriceChange, '') <> 'Y'"
                                     " AND COALESCE(FreeLineInd, '') <> 'Y' AND COALESCE(Status, '') <> 'X'"));
    key.bindTo(read);
    read.bind(line.StockCode).bind(line.LinkCode);
    TillQuery q(read);
    if (!q.open())
        throw TLineError(
            QStringLiteral("[%1.Merge_CommonItemLines] SQL Error reading object \"TempDetails\". Reason: %2")
                .arg(kSalesUnit, q.error()));
    int recId = 0;
    double earlierQuantity = 0;
    while (q.next()) {
        const int id = q.toInt(QStringLiteral("RecID"));
        if (recId == 0 || id < recId) {
            recId = id;
            earlierQuantity = q.toDbl(QStringLiteral("Quantity"));
        }
    }
    if (recId == 0)
        return;
    setQuantityField(quantityField() + earlierQuantity);
    if (quantityField() != 0) {
        // The earlier line goes when the summed line is written.
        m_mergeRecId = recId;
        return;
    }
    // The two cancel out: the earlier line goes now and no line is written.
    SqlBatch batch;
    batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
    if (!tData().til_ExecSQL(batch, false))
        throw TLineError(QStringLiteral("[%1.Merge_CommonItemLines] Failed to delete line id: \"%2\". Reason: %3")
                             .arg(kSalesUnit)
                             .arg(recId)
                             .arg(Glob().LastErrorText));
}

bool TSalesEntry::CheckPromo_MaxCustQty()
{
    TDocLineGroup& line = CurrentDocument().Line;
    const TWorkingKey key = st_WorkingKey();
    double sold = 0;
    // On the sale's first line nothing is sold yet.
    if (!st_KnownToHoldNone(QStringLiteral("TempDetails"))) {
        SqlStatement read(
            QStringLiteral("SELECT SUM(Quantity) AS Sold FROM TempDetails WHERE ") + key.condition() +
            QStringLiteral(
                " AND StockCode = ? AND LinkCode = ? AND COALESCE(PriceChange, '') <> 'Y' AND Status = 'X'"));
        key.bindTo(read);
        read.bind(line.StockCode).bind(line.LinkCode);
        TillQuery q(read);
        if (!q.open())
            throw TLineError(QStringLiteral("[%1.CheckPromo_MaxCustQty] SQL Error reading object \"TempDetails\". \n%2")
                                 .arg(kSalesUnit, q.error()));
        sold = q.next() ? q.toDbl(QStringLiteral("Sold")) : 0;
    }
    if (!(line.MaxPerCust > 0))
        return true;
    // What is already sold at the offer and this line together stay within the limit.
    const double allowed = line.MaxPerCust - sold;
    const double wanted = quantityField();
    if (wanted <= allowed)
        return true;

    TDocLineGroup regular = line;
    regularPrice(regular);
    lCanExit = false;
    sfg_ShowWarning(kMaxPerCustWarning.arg(format2(regular.PriceIncl)));
    if (allowed > 0) {
        m_offerExcess = wanted - allowed;
        return true;
    }
    regularPrice(line);
    m_view.Price.value = line.Price;
    return false;
}

} // namespace till
