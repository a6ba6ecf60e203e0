/*
 * Keeps the free goods line of a contract price in step with its main line in TempDetails.
 * CheckContractFreeCodes finds the main line's row, lists outdated free lines for deletion, works
 * out the free quantity from the price grid and builds the new free line. Deletes, the new line
 * and the main line's mark are gathered in one batch that runs at the end. The current document
 * line doubles as workspace for the free line, so the main line is copied first and put back
 * afterwards. Text2 carries the link between the two lines.
 */
#include "sales/ContractFreeLines.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "sales/SalesEntry.h"
#include "stock/GetStockData.h"

#include <QSet>
#include <cmath>

namespace till {

namespace {
const QString kClearFailed =
    QStringLiteral("[%1.CheckContractFreeCodes] Error clearing existing free lines. Reason: %2");
const QString kItemReadFailed =
    QStringLiteral("[%1.CheckContractFreeCodes] Error Reading object \"STKMaster\". Reason: %2");
const QString kWriteFailed = QStringLiteral("[%1.CheckContractFreeCodes] Failed to write detail lines. Reason: %2");
const QString kMarkFailed = QStringLiteral("[%1.CheckContractFreeCodes] Error updating main item link. Reason: %2");
const QString kFreePrefix = QStringLiteral("*FREE* ");

bool isContractCode(const QString& code)
{
    return code == QLatin1String("CONTR") || code == QLatin1String("CONTV") || code == QLatin1String("INFIN");
}

[[noreturn]] void raise(const QString& pattern, const QString& reason)
{
    // Both placeholders are filled in one call, so a percent sign in the reason is not taken for
    // another placeholder.
    throw TLineError(pattern.arg(kSalesUnit, reason));
}
} // namespace

QString ssl_FreeLineMarker(const QString& mainStockCode, int mainRecId)
{
    // Item ABC on the line with RecID 57 gives "ABC [57]". CheckContractFreeCodes takes this text
    // apart again, so both must keep the same form.
    return mainStockCode.trimmed() + QStringLiteral(" [") + QString::number(mainRecId) + QStringLiteral("]");
}

bool ssl_IsContractMainLine(const QSqlRecord& line)
{
    auto col = [&line](const char* name) { return line.value(QString::fromLatin1(name)).toString().trimmed(); };
    // CheckContractFreeCodes writes this start of Text2 on a main line when it adds a free line;
    // the free line itself holds the marker there instead.
    return col("Promotion") == QLatin1String("Y") && col("PromotionType") == QLatin1String("C") &&
           isContractCode(col("PromotionCode")) && col("Text2").startsWith(QLatin1String("*FREE*"));
}

// Expects the main line still in the current document line. The free line is replaced, not
// adjusted, so a quantity that no longer earns free goods just leaves the delete without a new
// line. Database failures leave as TLineError.
void TSalesEntry::CheckContractFreeCodes()
{
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    // A copy, not a reference: doc.Line is cleared and refilled for the free line below while
    // these values are still needed.
    const TDocLineGroup main = doc.Line;
    const TWorkingKey key = st_WorkingKey();

    // The main line just written: the line being changed, else the newest line of the item
    // at this contract.
    SqlStatement findMain(
        QStringLiteral("SELECT RecID, LineNo FROM TempDetails WHERE ") + key.condition() +
        (sFunction == kChangeLine && sUpdRecID > 0
             ? QStringLiteral(" AND RecID = ?")
             : QStringLiteral(" AND StockCode = ? AND LinkCode = ? AND Promotion = ? AND PromotionType = ?"
                              " AND Text1 = ? ORDER BY RecID DESC")));
    // The key's placeholders stand first in the statement, so its values are bound before the
    // others.
    key.bindTo(findMain);
    if (sFunction == kChangeLine && sUpdRecID > 0)
        findMain.bind(sUpdRecID);
    else
        findMain.bind(main.StockCode)
            .bind(main.LinkCode)
            .bind(QStringLiteral("Y"))
            .bind(QStringLiteral("C"))
            .bind(main.PromoNo);
    TillQuery mainRow(findMain);
    if (!mainRow.open())
        raise(kClearFailed, mainRow.error());
    if (!mainRow.next()) {
        RefreshGrid();
        return;
    }
    const int mainRecId = mainRow.toInt(QStringLiteral("RecID"));
    const int mainLineNo = mainRow.toInt(QStringLiteral("LineNo"));
    const QString marker = ssl_FreeLineMarker(main.StockCode, mainRecId);

    // This line's free line goes, and so does one whose main line is no longer there (a main
    // line that a later capture of the item took over).
    SqlBatch batch;
    {
        SqlStatement lines(QStringLiteral("SELECT RecID, PromotionCode, FreeLineInd, Text2 FROM TempDetails WHERE ") +
                           key.condition());
        key.bindTo(lines);
        TillQuery q(lines);
        if (!q.open())
            raise(kClearFailed, q.error());
        // All RecIDs are gathered before an owner is looked up, as the rows come unordered and a
        // free line may be read ahead of its main line.
        QSet<int> present;
        QList<QPair<int, QString>> freeLines;
        while (q.next()) {
            present.insert(q.toInt(QStringLiteral("RecID")));
            if (q.str(QStringLiteral("PromotionCode")).trimmed() == kFreeStockPromotion &&
                q.str(QStringLiteral("FreeLineInd")).trimmed() == QLatin1String("Y"))
                freeLines.append({q.toInt(QStringLiteral("RecID")), q.str(QStringLiteral("Text2")).trimmed()});
        }
        const QString ownPrefix = main.StockCode.trimmed() + QStringLiteral(" [");
        for (const auto& [recId, text2] : freeLines) {
            bool remove = text2 == marker;
            if (!remove && text2.startsWith(ownPrefix) && text2.endsWith(QLatin1Char(']'))) {
                bool ok = false;
                const int owner = text2.mid(ownPrefix.size(), text2.size() - ownPrefix.size() - 1).toInt(&ok);
                remove = ok && !present.contains(owner);
            }
            if (remove)
                batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
        }
    }

    const TPriceGridItem* entry = nullptr;
    for (const TPriceGridItem& e : Glob().PriceGridList)
        if (!main.PromoNo.isEmpty() && e.PromoNo == main.PromoNo) {
            entry = &e;
            break;
        }
    double freeQty = 0;
    // Only full multiples of FreePer count: with FreeQty 1 and FreePer 5, a quantity of 12 gives
    // floor(2.4) = 2 free. The 1e-9 absorbs floating point error, as 0.3 / 0.1 comes out just
    // under 3 and would lose a multiple. A FreePer of zero never reaches the division.
    if (entry && !entry->FreeStockCode.trimmed().isEmpty() && main.Quantity > 0 && entry->FreePer > 0)
        freeQty = entry->FreeQty * std::floor(main.Quantity / entry->FreePer + 1e-9);

    QSqlRecord item;
    if (freeQty > 0) {
        TillQuery q(
            QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ?"),
            {Glob().SessionCO, Glob().StockBranch, entry->FreeStockCode, entry->FreeLinkCode});
        if (!q.open())
            raise(kItemReadFailed, q.error());
        // If the free item is not in the stock master, the record stays empty: no new line is
        // built, but the deletes still run.
        if (q.next())
            item = q.record();
    }

    // The free line's identifier is drawn in the batch it is written in.
    TLineIdDraws draws;
    if (!item.isEmpty()) {
        // The free line is built in the current line and written right after its main line.
        TDocLineGroup& line = doc.Line;
        st_Clear_Detail();
        sgsd_Load_StockFields(item);
        const int counter = h.LineNo;
        h.LineNo = mainLineNo + 1 - 10;
        // The prefix takes 7 of the 50 characters, so a long description loses its end.
        line.Description1 = (kFreePrefix + line.Description1.trimmed()).left(50);
        line.Text1 = main.PromoNo;
        line.Status = QStringLiteral("F");
        line.Text2 = marker;
        line.Wh = line.DispatchWH.trimmed().isEmpty() ? h.WH : line.DispatchWH;
        line.SalesRep = h.SalesRep;
        line.Quantity = freeQty;
        line.LinkQty = line.Units * freeQty;
        line.FreeLineInd = QStringLiteral("Y");
        line.PromotionCode = kFreeStockPromotion;
        line.VATRate = sfg_GetVatRate(line.VATCode, QString());
        const QSqlRecord& r = item;
        const double rebateLast = r.value(QStringLiteral("RebateLastExcl")).toDouble();
        const double rebateAvg = r.value(QStringLiteral("RebateAvgExcl")).toDouble();
        line.RebAmnt = sfg_RoundValue(line.CostDecimal, rebateLast);
        // An average rebate of zero falls back on the last rebate.
        line.RebAvgAmnt = sfg_RoundValue(line.CostDecimal, rebateAvg != 0 ? rebateAvg : rebateLast);
        const QString costing = sfg_GetTillParam(QStringLiteral("CO"), 3);
        // Last or average cost is chosen by the parameter; with another value the cost fields stay
        // as loaded.
        if (costing == QLatin1String("L")) {
            line.CostExcl = sfg_RoundValue(line.CostDecimal, line.LastCostExcl);
            line.CostIncl = sfg_RoundValue(line.CostDecimal, line.LastCostIncl);
        } else if (costing == QLatin1String("A")) {
            line.CostExcl = sfg_RoundValue(line.CostDecimal, line.AvgCostExcl);
            line.CostIncl = sfg_RoundValue(line.CostDecimal, line.AvgCostIncl);
        }
        line.TotalCostExcl = sfg_RoundValue(line.CostDecimal, line.CostExcl * freeQty);
        line.TotalCostIncl = sfg_RoundValue(line.CostDecimal, line.CostIncl * freeQty);
        // Nothing is charged, so the whole cost is loss: two free items costing 4.50 each give
        // -9.00.
        line.Profit = -line.TotalCostIncl;
        line.ManProfit = -line.TotalCostIncl;
        line.Price = line.PriceExcl = line.PriceIncl = 0;
        line.LineTotal = line.LineTotalExcl = line.LineTotalIncl = line.LineVAT = 0;
        const bool built = st_Write_DetailWithItsId(batch, draws);
        // Put back before the result is tested, so a failed write does not leave the counter moved
        // either.
        h.LineNo = counter;
        if (!built) {
            doc.Line = main;
            raise(kWriteFailed, Glob().LastErrorText);
        }

        QString mainText2 = kFreePrefix + entry->FreeStockCode.trimmed();
        if (!entry->FreeLinkCode.trimmed().isEmpty())
            mainText2 += QStringLiteral(" [") + entry->FreeLinkCode.trimmed() + QStringLiteral("]");
        // The mark is X, not Y, so the search for free lines above does not pick up the main line.
        batch.add(QStringLiteral("UPDATE TempDetails SET FreeLineInd = ?, Text2 = ? WHERE RecID = ?"),
                  {QStringLiteral("X"), mainText2, mainRecId});
        doc.Line = main;
    }

    // The old free line, the new one and the main line's mark change together.
    TDocLineGroup freeLine; // its identifier is not kept, as the main line is current again
    // With no item found the batch holds only deletes, hence the choice of message.
    if (!batch.isEmpty() && !st_ExecWithLineIds(batch, draws, freeLine))
        raise(item.isEmpty() ? kClearFailed : kMarkFailed, Glob().LastErrorText);
    RefreshGrid();
}

} // namespace till
