/*
 * Turns scale labels, quick-scan buttons and the surcharge and delivery charges into a stock
 * request or a written document line. The label decoders read the line's StockCode and leave an
 * item, a kind and a value in StockRequest(). Once the price grid holds that item's candidates,
 * sgsd_Process_ScaleItems works the value out into a quantity and price on the line. The
 * quick-scan readers fill the same request from a button's row. The charge functions go the whole
 * way themselves: clear, load the item, set prices and totals, write the line.
 */
#include "stock/StockEntry.h"

#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/schema/Schema.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "stock/GetStockData.h"
#include "stock/PriceGrid.h"

#include <QLocale>
#include <algorithm>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysTILL_GetStockData");

// A blank or non-numeric parameter reads as 0, the same as a stored 0; the divisor check in
// sgsd_Decode_PriceBarcode catches both that way.
int stkNumber(int no)
{
    bool ok = false;
    const int n = sfg_GetTillParam(QStringLiteral("STK"), no).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// The layout of one kind of scale label.
struct LabelLayout {
    // These are STK parameter numbers, not positions in the label: splitLabel looks each one up
    // whenever a label is read.
    int length, first, codeStart, codeLength, valueStart, valueLength;
};

// The item code and value digits of a label that fits the layout; false when it does not.
bool splitLabel(const LabelLayout& layout, QString& itemCode, QString& digits)
{
    const QString code = CurrentDocument().Line.StockCode.trimmed();
    if (code.length() != stkNumber(layout.length))
        return false;
    // A blank prefix parameter switches this test off, and the length alone then decides whether
    // the layout fits.
    const QString first = sfg_GetTillParam(QStringLiteral("STK"), layout.first).trimmed();
    if (!first.isEmpty() && code.left(1) != first)
        return false;
    // The parameters count characters from 1 and mid() from 0: a start of 3 with a length of 5
    // takes the third to the seventh character, from index 2.
    itemCode = code.mid(stkNumber(layout.codeStart) - 1, stkNumber(layout.codeLength));
    digits = code.mid(stkNumber(layout.valueStart) - 1, stkNumber(layout.valueLength));
    // Only digits are a price or a weight; anything else is no label of ours.
    return !digits.isEmpty() && sfg_IsDigits(digits);
}

// The scale item named by the label, into the request.
bool requestScaleItem(const QString& itemCode, const char* kind, double value, const char* routine)
{
    int recId = 0;
    if (!su_ValidateStockItem(itemCode, recId, CurrentDocument().Line.QtyDecimal)) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QString::fromLatin1(routine));
        return false;
    }
    // A lookup that worked but named no item is answered quietly; only a failed lookup shows a
    // dialog.
    if (recId == 0)
        return false;
    // The request is filled only after the item is known, so a label refused above sets none of
    // these fields.
    TStockRequest& r = StockRequest();
    r.RecID = recId;
    r.ScaleKind = QString::fromLatin1(kind);
    r.ScaleValue = value;
    return true;
}

// The unit price of a candidate as the document shows prices.
double unitPrice(const TPriceGridItem& c)
{
    return CurrentDocument().Header.VATIndicator.trimmed() == QLatin1String("I") ? c.PriceIncl : c.PriceExcl;
}

QString quickScanError(const QString& reason)
{
    return QStringLiteral("SQL Error on Table: STKQuickScanSubMenu :-\r") + reason;
}

// Loads the charge item named by a branch parameter into a fresh line.
bool loadChargeItem(const QString& stockCode)
{
    // Both clears come before the code is set, so the charge starts from an empty line and request
    // and the loader finds only this item's code.
    st_Clear_Detail();
    sgsd_Clear_Request();
    StockRequest().StockCode = stockCode;
    return sgsd_GetStockData();
}

// The line's totals of a charge: one unit at its prices.
void setChargeTotals()
{
    // Quantity is taken as 1, so PriceExcl and PriceIncl must be final before this runs. Prices of
    // 100 and 115 give a LineVAT of 15, and a LineTotal of 115 on an inclusive document or 100 on
    // any other.
    TDocLineGroup& l = CurrentDocument().Line;
    l.LineTotalExcl = l.PriceExcl;
    // The inclusive total is what the document's TotalIncl is summed from.
    l.LineTotalIncl = l.PriceIncl;
    l.LineVAT = l.PriceIncl - l.PriceExcl;
    l.LineTotal = CurrentDocument().Header.VATIndicator.trimmed() == QLatin1String("I") ? l.PriceIncl : l.PriceExcl;
}
} // namespace

bool sgsd_Decode_PriceBarcode()
{
    QString itemCode, digits;
    if (!splitLabel({150, 164, 151, 152, 153, 154}, itemCode, digits))
        return false;
    // Read only after the label has fitted, so the warning never appears for an ordinary code.
    // Digits "01250" with a divisor of 100 are a price of 12.5.
    const int divisor = stkNumber(155);
    if (divisor == 0) {
        sfg_ShowWarning(QStringLiteral("The price label divisor STK parameter 155 is 0 or not set.\r"
                                       "The scale label cannot be read."));
        return false;
    }
    // Through the till's number text once, as the label's price is read everywhere.
    const double price = QLocale::c().toString(digits.toDouble() / divisor, 'g', 15).toDouble();
    return requestScaleItem(itemCode, "P", price, "sgsd_Decode_PriceBarcode");
}

bool sgsd_Decode_WeightBarcode()
{
    QString itemCode, digits;
    if (!splitLabel({156, 165, 157, 158, 159, 160}, itemCode, digits))
        return false;
    // Parameter 161 says how many of the digits are decimals: "01250" with "3" is 1.25. With a
    // value other than 1, 2 or 3 the digits stay a whole number.
    double weight = digits.toDouble();
    const QString decimals = sfg_GetTillParam(QStringLiteral("STK"), 161);
    if (decimals == QLatin1String("1"))
        weight /= 10;
    else if (decimals == QLatin1String("2"))
        weight /= 100;
    else if (decimals == QLatin1String("3"))
        weight /= 1000;
    return requestScaleItem(itemCode, "W", weight, "sgsd_Decode_WeightBarcode");
}

bool sgsd_Process_ScaleItems()
{
    // The global list itself is sorted and stays in this order afterwards; candidates of equal
    // price keep the order they had.
    TPriceGridList& grid = Glob().PriceGridList;
    std::stable_sort(grid.begin(), grid.end(),
                     [](const TPriceGridItem& a, const TPriceGridItem& b) { return a.PriceIncl < b.PriceIncl; });
    TDocLineGroup& l = CurrentDocument().Line;
    const TStockRequest& r = StockRequest();
    for (const TPriceGridItem& c : grid) {
        const double price = unitPrice(c);
        double qty = 1;
        if (r.ScaleKind == QLatin1String("P")) {
            // A candidate priced at zero cannot turn the label's price into a quantity, and
            // dividing by it must be avoided.
            if (price == 0)
                continue;
            // The quantity depends on the candidate: a label of 10.00 is 0.2 at a unit price of
            // 50.00 but 0.25 at 40.00, so each one is tested against its own window.
            qty = sfg_RoundValue(l.QtyDecimal, r.ScaleValue / price);
        } else if (r.ScaleKind == QLatin1String("W")) {
            qty = r.ScaleValue;
        }
        // Both ends of the window count. The first fit is the cheapest because of the sort; when
        // none fits, the line keeps the quantity and prices it had.
        if (c.FromQty <= qty && qty <= c.ToQty) {
            l.Quantity = qty;
            l.PriceExcl = c.PriceExcl;
            l.PriceIncl = c.PriceIncl;
            l.PromotionCode = c.Code;
            l.PromoNo = c.PromoNo;
            break;
        }
    }
    return true;
}

bool sgsd_Get_QuickScanItem(int recId)
{
    TillQuery q(QStringLiteral("SELECT * FROM STKQuickScan WHERE RecID = ?"), {recId});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("GSD-012"),
                            QStringLiteral("SQL Error reading object \"STKQuickScan\". Reason: ") + q.error(), kUnit,
                            QStringLiteral("sgsd_Get_QuickScanItem"));
        return false;
    }
    // A missing button is answered with false and no dialog, and the request is not touched.
    if (!q.next())
        return false;
    TStockRequest& r = StockRequest();
    r.StockCode = q.str(QStringLiteral("StockCode"));
    r.LinkCode = q.str(QStringLiteral("LinkCode"));
    r.Quantity = q.toDbl(QStringLiteral("Quantity"));
    r.ItemType = q.str(QStringLiteral("ItemType"));
    r.MenuCode = q.str(QStringLiteral("MenuCode"));
    return true;
}

bool sgsd_Get_QuickScanSubItem(int recId)
{
    TillQuery q(QStringLiteral("SELECT * FROM STKQuickScanSubMenu WHERE RecID = ?"), {recId});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("GSD-014"), quickScanError(q.error()), kUnit,
                            QStringLiteral("sgsd_Get_QuickScanSubItem"));
        return false;
    }
    if (!q.next())
        return false;
    // MenuCode is not set here, unlike in sgsd_Get_QuickScanItem, so the request keeps whatever it
    // held.
    TStockRequest& r = StockRequest();
    r.StockCode = q.str(QStringLiteral("StockCode"));
    r.LinkCode = q.str(QStringLiteral("LinkCode"));
    r.Quantity = q.toDbl(QStringLiteral("Quantity"));
    r.ItemType = q.str(QStringLiteral("ItemType"));
    return true;
}

bool sgsd_Load_QuickButtonGrid()
{
    TQuickSubMenuList& list = Glob().QuickSubMenuList;
    list.clear();
    // Every sale's start shows the same buttons until the sub-menu table changes (its change
    // counter): the list is kept with the mark it was read under.
    static TLoadMark keptMark;
    static TQuickSubMenuList kept;
    TLoadMark now;
    // An empty table is remembered too: while its mark holds, the answer is false without another
    // query.
    if (sfg_LoadStillHolds(keptMark, QString::fromLatin1(kQuickScanCounter), QString(), now)) {
        list = kept;
        return !list.isEmpty();
    }
    // The old mark goes before the read, so a failed query leaves nothing that could pass for
    // current and the next call reads again.
    keptMark = TLoadMark();
    kept.clear();
    TillQuery q(QStringLiteral("SELECT * FROM STKQuickScanSubMenu ORDER BY MenuCode, ButtonSeq, RecID"), {});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("GSD-013"), quickScanError(q.error()), kUnit,
                            QStringLiteral("sgsd_Load_QuickButtonGrid"));
        return false;
    }
    while (q.next()) {
        TQuickSubMenuItem item;
        item.MenuCode = q.str(QStringLiteral("MenuCode"));
        item.StockCode = q.str(QStringLiteral("StockCode"));
        item.LinkCode = q.str(QStringLiteral("LinkCode"));
        item.Description = q.str(QStringLiteral("Description1"));
        item.ShortName = q.str(QStringLiteral("ShortName"));
        item.Quantity = q.toDbl(QStringLiteral("Quantity"));
        item.RecID = q.toInt(QStringLiteral("RecID"));
        list.append(item);
    }
    kept = list;
    // The mark was taken before the query ran and is kept only after every row is in, so it never
    // vouches for a partial list.
    keptMark = now;
    return !list.isEmpty();
}

bool sgsd_Add_SurchargeLine()
{
    SysGlobals& g = Glob();
    const QString item = sfg_GetTillParam(QStringLiteral("BRANCH"), 138);
    if (item.trimmed().isEmpty()) {
        g.LastErrorText = QStringLiteral("Surcharge Stock Code NOT DEFINED. Branch[138]");
        return false;
    }
    if (!loadChargeItem(item))
        return false;
    TCurrentDocument& doc = CurrentDocument();
    TDocLineGroup& l = doc.Line;
    const double rate = l.CustomsRate;
    if (rate == 0) {
        g.LastErrorText = QStringLiteral("Surcharge Rate NOT Set ");
        return false;
    }
    // A description of "Surcharge" at a rate of 2.5 becomes "Surcharge [2.50%]".
    l.Description1 =
        l.Description1.trimmed() + QStringLiteral(" [") + QString::asprintf("%.2f", rate) + QStringLiteral("%]");
    l.Quantity = 1;
    l.LinkQty = 1;
    l.VATRate = sfg_GetVatRate(l.VATCode, QString());
    // TotalExcl is the total before this line is written. At 2.5 percent, 200.00 gives 5.00, and a
    // VATRate of 15 then makes PriceIncl 5.75.
    const double amount = sfg_RoundValue(2, rate / 100.0 * doc.Header.TotalExcl);
    doc.Header.Surcharge = amount;
    l.Price = amount;
    l.PriceExcl = amount;
    l.PriceIncl = sfg_RoundValue(2, amount * (1 + l.VATRate / 100.0));
    setChargeTotals();
    return st_Write_Detail();
}

bool sgsd_Add_DeliveryLine(double amountIncl)
{
    SysGlobals& g = Glob();
    const QString item = sfg_GetTillParam(QStringLiteral("BRANCH"), 139);
    if (item.trimmed().isEmpty()) {
        g.LastErrorText = QStringLiteral("Delivery Charge Stock Code NOT DEFINED. Branch[139]");
        return false;
    }
    if (!loadChargeItem(item))
        return false;
    TDocLineGroup& l = CurrentDocument().Line;
    l.Quantity = 1;
    l.LinkQty = 1;
    // Zero means no amount was given: the prices loaded with the item stand.
    if (amountIncl != 0) {
        l.PriceIncl = amountIncl;
        l.PriceExcl = sfg_RoundValue(2, amountIncl / (1 + l.VATRate / 100.0));
    }
    l.VATRate = sfg_GetVatRate(l.VATCode, QString());
    setChargeTotals();
    return st_Write_Detail();
}

} // namespace till
