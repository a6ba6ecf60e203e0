/*
 * Works out the quantity and prices of the line being captured. SplitContractQuantity breaks a
 * quantity above the cheapest entry's upper limit into several document lines and writes them in
 * one batch, while Process_Quantity prices a single line in place. ValidateManualLine checks a
 * typed line, runs Process_Quantity when USER 8 is "N", and derives the line's prices from the
 * price field after it. They share CurrentDocument(), the screen fields in m_view and the capture
 * mode in sFunction.
 */
#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/DocRenumber.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "sales/LineTotals.h"
#include "stock/PriceGrid.h"

#include <QLocale>
#include <cmath>
#include <optional>

namespace till {

namespace {
bool is(const QString& text, const char* value) { return text == QLatin1String(value); }
double round2(double v) { return sfg_RoundValue(2, v); }
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
bool inclusive() { return CurrentDocument().Header.VATIndicator == QLatin1String("I"); }

// Portions are taken to six decimals, finer than any quantity the till shows.
constexpr int kSplitDecimals = 6;
// Has to stay one unit of the last of the kSplitDecimals places. With a ToQty of 0.0000001 a
// remainder of 5 would round back to 5 after each portion, and the split would never end.
constexpr double kSplitStep = 0.000001;

// The contract entries a split may use: contracts ("CONT..."), or every entry on a loyalty
// contract line. An entry that can take no quantity is left out, so every portion but the
// last takes at least one step and the split ends within the quantity it was given.
std::optional<TPriceGridItem> cheapestContract(double fromQtyLimit, bool allEntries)
{
    std::optional<TPriceGridItem> best;
    for (const TPriceGridItem& c : Glob().PriceGridList) {
        if (!allEntries && !c.Code.startsWith(QLatin1String("CONT")))
            continue;
        // Written as negated comparisons so that a NaN price or limit also drops the entry. With a
        // limit of 5, an entry from 6 to 12 is passed over even when it is the cheapest, because
        // the quantity does not reach it.
        if (!(c.EffectivePrice < 99999999.99) || !(c.FromQty < c.ToQty) || !(c.ToQty >= kSplitStep) ||
            c.FromQty > fromQtyLimit)
            continue;
        if (!best || c.EffectivePrice < best->EffectivePrice)
            best = c;
    }
    return best;
}

// The price fields of the line from a price typed or taken as the document shows prices.
void pricesFromShown(TDocLineGroup& line, double shown)
{
    // At 15 % an exclusive 100.00 gives 115.00 inclusive, and an inclusive 99.99 gives 86.95
    // exclusive. The second price is worked from the first after rounding, so it belongs to the
    // price as shown.
    if (line.VATRate == 0) {
        line.PriceExcl = line.PriceIncl = round2(shown);
    } else if (!inclusive()) {
        line.PriceExcl = round2(shown);
        line.PriceIncl = round2(line.PriceExcl * (1 + line.VATRate / 100.0));
    } else {
        line.PriceIncl = round2(shown);
        line.PriceExcl = round2(line.PriceIncl / (1 + line.VATRate / 100.0));
    }
}
} // namespace

// Returns false when there is nothing to split: no entry fits, or q lies within the cheapest
// entry's ToQty. True means the quantity has been dealt with here, which includes the failures, so
// it must not be taken for success. With one entry from 1 to 10, a quantity of 25 becomes lines of
// 10, 10 and 5.
bool TSalesEntry::SplitContractQuantity(double q)
{
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    const bool allEntries = doc.Line.PromotionCode.startsWith(QLatin1String("INFI"));
    const std::optional<TPriceGridItem> first = cheapestContract(q, allEntries);
    if (!first || !(q > first->ToQty))
        return false;

    const QString routine = QStringLiteral("edQuantityKeyPress");
    auto fail = [&](const QString& code, const QString& message) {
        lCanExit = false;
        sfg_ShowSystemError(code, message, kSalesUnit, routine);
        CaptureReset();
        return true;
    };

    // The changed line and every portion that replaces it commit together: a failure on the
    // way leaves the document as it was.
    SqlBatch batch;
    if (sFunction == kChangeLine)
        batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {sUpdRecID});

    if (!st_ReNum_DetailLines())
        return fail(QStringLiteral("002T-018"), kRenumberFailed + g.LastErrorText);
    const int lastLineNo = g.DocBufInt[0];
    const bool firstLine = lastLineNo == 0 && sFunction == kNewLine;
    if (firstLine && h.TempDocNo.trimmed().isEmpty())
        return fail(QStringLiteral("002T-019"),
                    kWriteLineFailed + QStringLiteral("The document has no working number"));

    // Kept aside because doc.Line is overwritten for each portion. The old LineNo is put back on
    // each failure from here on, so the header does not move on for lines that were not stored.
    const TDocLineGroup loaded = doc.Line;
    const int previousLineNo = h.LineNo;
    h.LineNo = firstLine ? 10 : lastLineNo;
    h.DocNo = h.TempDocNo;
    double remaining = q;
    // Each portion's identifier is drawn in the split's own batch.
    TLineIdDraws draws;
    while (remaining > 0) {
        // Each portion starts from the item as it was loaded for this line.
        if (!su_GetStockMaster(loaded.StockCode, loaded.LinkCode)) {
            // The item has gone: nothing of the split is written.
            h.LineNo = previousLineNo;
            CaptureReset();
            return true;
        }
        doc.Line = loaded;
        TDocLineGroup& line = doc.Line;
        double portion = remaining;
        // Chosen again for every portion, since a smaller remainder can fall below an entry's
        // FromQty. With entries 6 to 10 at 8.00 and 1 to 5 at 9.00, a quantity of 14 gives 10 at
        // 8.00 and then 4 at 9.00.
        if (const std::optional<TPriceGridItem> entry = cheapestContract(remaining, allEntries)) {
            portion = qMin(entry->ToQty, remaining);
            line.PriceExcl = entry->PriceExcl;
            line.PriceIncl = entry->PriceIncl;
            line.Promotion = QStringLiteral("Y");
            line.PromotionType = QStringLiteral("C");
            line.PromotionCode = entry->Code;
            line.PromoNo = entry->PromoNo;
            line.Status = QStringLiteral("X");
        } else {
            // No entry takes the remainder, so all of it goes at the ordinary selling price and
            // the loop ends with this portion.
            if (!su_GetSellingPrice(line.StockCode, line.LinkCode, h.PriceCat)) {
                h.LineNo = previousLineNo;
                return fail(QStringLiteral("002T-017"), kSellingPriceFailed + g.LastErrorText);
            }
            line.PriceExcl = SellingPrice().Excl;
            line.PriceIncl = SellingPrice().Incl;
            line.Promotion = QStringLiteral("N");
            line.PromotionType.clear();
            line.PromotionCode.clear();
            line.PromoNo.clear();
            line.Status = QStringLiteral("0");
        }
        line.Price = inclusive() ? line.PriceIncl : line.PriceExcl;
        line.Quantity = portion;
        line.LinkQty = line.Units * line.Quantity;
        // The portion is passed in place of the quantity field, as the totals must be those of
        // this line and not of the whole q.
        if (!CalculateLineTotal(portion, lEmptiesMode)) {
            h.LineNo = previousLineNo;
            CaptureReset();
            return true;
        }
        if (!st_Write_DetailWithItsId(batch, draws)) {
            h.LineNo = previousLineNo;
            return fail(QStringLiteral("002T-019"), kWriteLineFailed + g.LastErrorText);
        }
        // Rounded, so a remainder of the arithmetic never becomes a line of its own.
        remaining = sfg_RoundValue(kSplitDecimals, remaining - portion);
    }

    // Reached only after each portion has been priced and queued, so a refused total or a failed
    // price lookup returns before the working tables are cleared.
    if (firstLine) {
        // The document's first lines: its working tables start empty and its header is written
        // before them, as for any first line.
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        if (!st_Write_Header()) {
            h.LineNo = previousLineNo;
            return fail(QStringLiteral("002T-019"), kWriteLineFailed + g.LastErrorText);
        }
    }
    if (!st_ExecWithLineIds(batch, draws, doc.Line)) {
        h.LineNo = previousLineNo;
        return fail(QStringLiteral("002T-019"), kWriteLineFailed + g.LastErrorText);
    }
    st_UpdateHeaderTotals();
    RefreshGrid();
    CaptureReset();
    return true;
}

// Applies the quantity field to the line: empties sign, merging, deal price, quantity price and
// promotion type, then weight and dispatch. False stops the capture, with a message for an error
// and without one when the merge leaves a quantity of 0. Stock types "X" and "M" return true with
// nothing changed.
bool TSalesEntry::Process_Quantity()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TDocLineGroup& line = CurrentDocument().Line;
    if (is(line.StockType, "X") || is(line.StockType, "M"))
        return true;
    if (sfg_GetTillParam(QStringLiteral("USER"), 82) == QLatin1String("Y") && lEmptiesMode) {
        if (quantityField() > 0)
            setQuantityField(-quantityField());
        // Padding guarantees that index 5 exists. It is position 6 of the flag text, just behind
        // the decimals digits that CalculateLineTotal puts at positions 3 to 5.
        if (line.SapDocNo.size() < 20)
            line.SapDocNo = line.SapDocNo.leftJustified(20, QLatin1Char('N'));
        line.SapDocNo[5] = QLatin1Char('Y');
    }
    line.Quantity = quantityField();

    if (line.SplitCode > 0) {
        // Cuts towards zero: 2.7 gives 2 and -2.7 gives -2. A line with a split code skips
        // merging, deals and quantity prices altogether.
        line.SplitQty = int(std::trunc(line.Quantity));
    } else {
        if (sfg_GetTillParam(QStringLiteral("CO"), 23) == QLatin1String("Y") && sFunction == kNewLine) {
            try {
                Merge_CommonItemLines();
            } catch (const TLineError& e) {
                lCanExit = false;
                sfg_ShowSystemError(QStringLiteral("002T-024"), e.message(), kSalesUnit,
                                    QStringLiteral("Process_Quantity"));
                if (!sExpressMode)
                    m_view.Focus = CaptureFocus::Quantity;
                return false;
            }
            if (quantityField() == 0) {
                RefreshGrid();
                return false;
            }
        }

        if (is(line.DebDeal, "Y")) {
            // With a MinPriceQty of 6, a quantity of 6 gets the deal prices. A quantity of 5 puts
            // the base price back and sets DebDeal to "N", which lets the next block look for a
            // quantity price; that is why this test comes first.
            if (quantityField() >= line.MinPriceQty) {
                line.PriceExcl = round2(line.DealPriceExcl);
                line.PriceIncl = round2(line.DealPriceIncl);
                line.Supervisor2 = line.DealUser;
                line.AuthoriseCode = line.DealDate;
                m_view.Price.value = inclusive() ? line.PriceIncl : line.PriceExcl;
            } else {
                line.PromotionCode.clear();
                line.DebDeal = QStringLiteral("N");
                line.Price = round2(line.BasePrice);
                m_view.Price.value = line.Price;
            }
        }

        if (!is(line.DebDeal, "Y") && !is(line.PriceLocked, "Y") &&
            (sFunction == kNewLine || sFunction == kChangeLine) && !sPriceChange) {
            // The selection takes no arguments, so the quantity is handed over in PricingQty
            // beforehand. The base prices go back first, or a price reached at another quantity
            // would stay on the line when no entry applies.
            spg_State().PricingQty = quantityField();
            line.PriceExcl = spg_State().BaseExcl;
            line.PriceIncl = spg_State().BaseIncl;
            line.Price = inclusive() ? line.PriceIncl : line.PriceExcl;
            std::optional<TPriceGridItem> entry = spg_Select_QtyPrice();
            m_offerExcess = 0;
            if (line.MaxPerCust > 0) {
                try {
                    // A refused limit is not an error: the offer is dropped, the line keeps the
                    // base price and processing goes on. Only an exception from the check stops
                    // the line.
                    if (!CheckPromo_MaxCustQty()) {
                        line.PromotionCode.clear();
                        line.Status = QStringLiteral("0");
                        entry.reset();
                    }
                } catch (const TLineError& e) {
                    lCanExit = false;
                    sfg_ShowSystemError(QStringLiteral("002T-025"), kLimitCheckFailed + e.message(), kSalesUnit,
                                        QStringLiteral("Process_Quantity"));
                    return false;
                }
            }
            if (entry) {
                line.PromotionCode = entry->Code;
                line.PromoNo = entry->PromoNo;
                line.Price = round2(inclusive() ? entry->PriceIncl : entry->PriceExcl);
                m_view.Price.value = line.Price;
                line.PriceExcl = round2(entry->PriceExcl);
                line.PriceIncl = round2(entry->PriceIncl);
                // When an entry carries both discounts, the value wins because it is written last:
                // DiscP 5 with DiscV 2 leaves type "V" and value 2, shown as "Promo.Disc: 2.00".
                if (entry->DiscP > 0 || entry->DiscV > 0) {
                    if (entry->DiscP > 0) {
                        line.DiscountType = QStringLiteral("P");
                        line.DiscountValue = entry->DiscP;
                    }
                    if (entry->DiscV > 0) {
                        line.DiscountType = QStringLiteral("V");
                        line.DiscountValue = entry->DiscV;
                    }
                    m_view.PromoDiscountText = QStringLiteral("Promo.Disc: ") +
                                               QString::number(round2(line.DiscountValue), 'f', 2) +
                                               (is(line.DiscountType, "P") ? QStringLiteral(" %") : QString());
                    m_view.PromoDiscountVisible = true;
                }
            }
        }

        const QString& code = line.PromotionCode;
        auto promotion = [&line](const char* type) {
            line.PromotionType = QString::fromLatin1(type);
            line.Promotion = QStringLiteral("Y");
        };
        // Derives the promotion type from the code, whether it was set just above or already stood
        // on the line. A code that matches no branch, such as "DEFLT", leaves Promotion and
        // PromotionType as they were.
        if (code == QLatin1String("DDEAL")) {
            promotion("D");
            if (line.Supervisor2.trimmed().isEmpty())
                line.Supervisor2 = line.DealUser;
        } else if (code.startsWith(QLatin1String("CONT")) || code.startsWith(QLatin1String("INFI"))) {
            promotion("C");
        } else if (code == QLatin1String("PROMO")) {
            promotion("P");
        } else if (code.startsWith(QLatin1String("SELL"))) {
            promotion("S");
        } else if (code.startsWith(QLatin1String("CSTP"))) {
            promotion("T");
        } else if (code.startsWith(QLatin1String("DEP"))) {
            promotion("E");
        } else if (code.startsWith(QLatin1String("ITM"))) {
            promotion("I");
        }
    }

    const double q = quantityField();
    line.Weight = q * line.ItemWeight;
    line.QtyInvoice = q;
    // QtyInvoice has just taken all of q, so the balance comes to 0 for these document types;
    // others keep the balance they had.
    for (const char* type : {"POSCSH", "POSASL", "DEBAPI", "DEBSOR", "DEBQOT"})
        if (is(h.TxTp, type))
            line.QtyBalance = q - line.QtyInvoice;
    if ((is(h.TxTp, "POSCSH") || is(h.TxTp, "POSASL")) &&
        sfg_GetTillParam(QStringLiteral("BRANCH"), 7) != QLatin1String("N")) {
        if (!is(line.DispatchItem, "Y")) {
            line.DispatchQty = q;
            line.DispatchBalance = 0;
        } else {
            line.DispatchQty = 0;
            line.DispatchBalance = q;
        }
    }
    return true;
}

// Refuses a typed line by throwing TLineError with the text to show. The quantity and price fields
// are copied into the line only after the checks on both have passed.
void TSalesEntry::ValidateManualLine()
{
    SysGlobals& g = Glob();
    TDocLineGroup& line = CurrentDocument().Line;
    if (line.StockCode.trimmed().isEmpty() || line.Description1.trimmed().isEmpty())
        throw TLineError(QStringLiteral("Please enter a Stock Code and Description. Both fields are required."));
    if (!(round2(line.Price) > 0))
        throw TLineError(kPriceZero);
    if (!(line.Quantity > 0))
        throw TLineError(kQuantityZero);
    // A code typed but not yet looked up is searched for now. The link code, when there is one,
    // replaces it first, so FindStockCode works from that.
    if (sFunction == kNewLine && !lStockCodeEntered && !m_view.Code.text.trimmed().isEmpty()) {
        if (!m_view.LinkCode.text.trimmed().isEmpty())
            m_view.Code.text = m_view.LinkCode.text;
        if (!FindStockCode())
            throw TLineError(
                QStringLiteral(
                    "The stock code \"%1\" was not found in the system. Please check the code and try again.")
                    .arg(m_view.Code.text.trimmed()));
        lStockCodeEntered = true;
    }
    if (is(line.SellBelowCost, "N") && sfg_GetTillParam(QStringLiteral("USER"), 12) == QLatin1String("N") &&
        qRound64(round2(line.CostIncl) * 100) > qRound64(round2(line.Price) * 100))
        throw TLineError(QStringLiteral("The selling price cannot be below the minimum allowed price."));
    if (quantityField() == 0) {
        st_Clear_Detail();
        setQuantityField(1);
        m_view.Focus = CaptureFocus::Quantity;
        throw TLineError(QStringLiteral("The quantity cannot be zero. It has been reset to 1."));
    }
    if (!(quantityField() <= sMaxAllowedQty)) {
        m_view.Focus = CaptureFocus::Quantity;
        throw TLineError(
            QStringLiteral("The quantity entered exceeds the maximum allowed \"%1\".").arg(qint64(sMaxAllowedQty)));
    }
    line.Quantity = quantityField();
    line.Price = round2(m_view.Price.value);
    m_view.BannerQuantity = QString::number(quantityField(), 'f', qMax(0, m_view.Quantity.decimals));
    if (sfg_GetTillParam(QStringLiteral("USER"), 8) == QLatin1String("N") && !Process_Quantity())
        throw TLineError(
            QStringLiteral("This action is not permitted. The quantity exceeds the maximum allowed limit of %1.")
                .arg(shortest(sMaxAllowedQty)));
    // Read from the field after Process_Quantity, which may have put a deal or offer price there.
    pricesFromShown(line, m_view.Price.value);
    // A super-user's typed price becomes a deal price that later quantity changes keep.
    const QString marker = g.SuperUserMarker;
    // An empty marker is ruled out first, as it would match a profile whose card number is empty
    // too. With DebDeal "Y", Process_Quantity passes over the offers as long as the quantity
    // reaches MinPriceQty.
    if (!marker.isEmpty() && g.UserProfile.SuperCardNo == marker) {
        line.DealPriceExcl = line.PriceExcl;
        line.DealPriceIncl = line.PriceIncl;
        line.DebDeal = QStringLiteral("Y");
    }
}

} // namespace till
