/*
 * Loads one stock item into the line being captured and prices it. sgsd_GetStockData takes the
 * item named in StockRequest(), copies its row into CurrentDocument().Line, runs the sale checks,
 * sets cost and VAT rate, and then has the price grid built and a price chosen. The steps hand
 * their results on through the line and spg_State(), so their order matters: the grid reads the
 * costs, rebates and VAT rate set before it. The line is filled before the checks, so after a
 * refusal it already holds the refused item's fields.
 */
#include "stock/GetStockData.h"

#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/RecordColumns.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "stock/FindItem.h"
#include "stock/PriceGrid.h"
#include "stock/StockEntry.h"

#include <QLocale>
#include <QSqlRecord>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysTILL_GetStockData");
const QString kRoutine = QStringLiteral("sgsd_GetStockData");

// The item rows' column places, kept while the rows read have the same columns.
TRecordColumns& itemColumns()
{
    static TRecordColumns columns;
    return columns;
}

// An exact match, without trimming or case folding: "y" and "Y " are not "Y".
bool is(const QString& value, const char* flag) { return value == QLatin1String(flag); }

// Always gives false, so that a check can show its dialog and leave in one statement.
// LastErrorText is not touched.
bool refuse(const char* code, const QString& message)
{
    sfg_ShowSystemError(QString::fromLatin1(code), message, kUnit, kRoutine);
    return false;
}

// The item may be sold here: the checks in their order, each refusal with its own dialog.
bool checkItem(const TRecordReader& row)
{
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    TDocLineGroup& l = doc.Line;
    const QString& txTp = doc.Header.TxTp;

    if (is(l.StockType, "P"))
        return refuse("GSD-003",
                      QStringLiteral("The code selected is marked as a PARENT Item.\rParent Items CANNOT BE SOLD"));
    if (is(l.ItemStatus, "H"))
        return refuse("GSD-004", QStringLiteral("The Stock Item is on HOLD. Cannot be Sold"));
    if (is(l.ItemStatus, "X"))
        return refuse("GSD-005", QStringLiteral("The Stock Item is ARCHIVED. Cannot be Sold"));

    // StockType "M" or "X" needs the user's right TIL 58 when NoProfitMisc is "Y", which
    // loadStockFields sets from MiscGP. Scale items are exempt.
    if ((is(l.StockType, "M") || is(l.StockType, "X")) && !is(l.ScaleItem, "Y") && is(l.NoProfitMisc, "Y")) {
        if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 58, QStringLiteral("N")))
            return refuse("GSD-006", QStringLiteral("You Cannot Select a MISCELLANEOUS or SERVICE Items"));
        // A supervisor already recorded on the line is kept; otherwise the user who held the right
        // is recorded.
        if (l.Supervisor.trimmed().isEmpty())
            l.Supervisor = g.SessionUserCode;
    }

    const QString co20 = sfg_GetTillParam(QStringLiteral("CO"), 20);
    const QString co66 = sfg_GetTillParam(QStringLiteral("CO"), 66);
    // These two document types are matched in any case. The refusal needs both parameters at "Y"
    // as well, and GLPostGroup comes from the row because loadStockFields does not copy it into
    // the line.
    const bool accountDocument = txTp.compare(QLatin1String("POSASL"), Qt::CaseInsensitive) == 0 ||
                                 txTp.compare(QLatin1String("POSART"), Qt::CaseInsensitive) == 0;
    if (is(co20, "Y") && is(co66, "Y") && accountDocument && row.text("GLPostGroup").trimmed().isEmpty())
        return refuse("GSD-007", QStringLiteral("NO GL.ACCOUNT GROUP SPECIFIED FOR THIS ITEM\rCO-Param[20] = ") + co20 +
                                     QStringLiteral("\r") + QStringLiteral("CO-Param[66] = ") + co66);

    if (is(sfg_GetTillParam(QStringLiteral("BRANCH"), 101), "Y") &&
        l.StockCode == sfg_GetTillParam(QStringLiteral("BRANCH"), 107).trimmed()) {
        // For the stock code in BRANCH 107, POSCSR is the one document type that can pass, and
        // then only once TIL 77 has been authorised.
        if (!is(txTp, "POSCSR"))
            return refuse("GSD-009", QStringLiteral("This Item Code is reserved for AIRTIME Sales ONLY"));
        if (!ssv_Authorise(QStringLiteral("TIL"), 77, QStringLiteral("N"), QString()))
            return refuse("GSD-008",
                          QStringLiteral("CANNOT RETURN. This Item Code is reserved for AIRTIME Sales ONLY"));
    }

    if (is(l.StockType, "K")) {
        int children = 0;
        // A count that cannot be read gets its own dialog, so that a database failure is not
        // reported as a kit without structure.
        if (!sfi_CountKITChildren(l.StockCode, children)) {
            sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, kUnit, kRoutine);
            return false;
        }
        if (children == 0)
            return refuse("GSD-010", QStringLiteral("This KIT Item has not KIT Structure Defined"));
    }

    // Scale types "P" and "R" can be loaded only from a label, which is what a filled ScaleKind
    // stands for. Other scale types pass without one.
    if (is(l.ScaleItem, "Y") && (is(l.ScaleType, "P") || is(l.ScaleType, "R")) &&
        StockRequest().ScaleKind.trimmed().isEmpty())
        return refuse("GSD-011", QStringLiteral("The Item is Marked As a SCALE Item\rPlease SCAN its Barcode"));
    return true;
}
} // namespace

// One shared request: callers fill it and then call sgsd_GetStockData. The loader resets only
// RecID, and only when the read fails or finds nothing, so other values carry into the next
// request unless sgsd_Clear_Request runs in between.
TStockRequest& StockRequest()
{
    static TStockRequest request;
    return request;
}

void sgsd_Clear_Request()
{
    TStockRequest& r = StockRequest();
    const QString menu = r.MenuCode;
    r = TStockRequest();
    r.MenuCode = menu;
    // spg_LoadPriceGrid carries PricingQty across its own reset, so without this line the old
    // quantity would price the next item.
    spg_State().PricingQty = 0;
}

namespace {
void loadStockFields(const TRecordReader& row);
} // namespace

void sgsd_Load_StockFields(const QSqlRecord& record) { loadStockFields(TRecordReader(record, itemColumns())); }

namespace {
// Copies the row's columns first, then lets an alternative description override, clears the lookup
// state and derives NoProfitMisc and SapDocNo from the copied values. The later parts rely on the
// fields set above them.
void loadStockFields(const TRecordReader& row)
{
    auto text = [&](const char* column) { return row.text(column); };
    auto number = [&](const char* column) { return row.number(column); };
    auto integer = [&](const char* column) { return row.integer(column); };
    TDocLineGroup& l = CurrentDocument().Line;
    l.StockCode = text("StockCode");
    l.LinkCode = text("LinkCode");
    l.Description1 = text("Description1");
    l.Description2 = text("Description2");
    l.StockType = text("StockType");
    l.VATCode = text("VATCode");
    l.SubDept = text("SubDept");
    l.SaleGroup = text("SaleGroup");
    l.SerialTrack = text("SerialTrack");
    l.PackSize = text("PackSize");
    l.TileSize = text("TileSize");
    l.Variant = text("Variant");
    l.Units = integer("Units");
    l.Dept = text("DeptCode");
    l.Barcode = text("Barcode");
    l.SqmBox = number("SQMBox");
    l.Weight = l.ItemWeight = number("Weight");
    l.Text2 = l.BinLocation = text("BinLocation");
    l.Singles = integer("Singles");
    l.RebAmnt = sfg_RoundValue(5, sfg_SafeStrToFloat(text("RebateLastExcl")));
    l.RebAvgAmnt = sfg_RoundValue(5, sfg_SafeStrToFloat(text("RebateAvgExcl")));
    l.ItemStatus = text("Status");
    l.Supplier = text("Supplier");
    l.Descriptions = text("Descriptions");
    l.SellBelowCost = text("SellBelowCost");
    l.CustomsGroup = text("CustomsGroup");
    l.KitFunction = text("KitFunction");
    l.ScaleType = text("ScaleType");
    l.ScaleItem = text("ScaleItem");
    l.ScalePrice = text("ScalePrice");
    l.ChangeSelling = text("ChangeSelling");
    l.Food = text("Food");
    l.WeightedItem = text("WeightedItem");
    l.DispatchItem = text("DispatchItem");
    l.DispatchWH = text("DispatchWH");
    l.Property09 = text("Property09");
    l.Property10 = text("Property10");
    l.LastCostExcl = number("LastCostExcl");
    l.LastCostIncl = number("LastCostIncl");
    l.AvgCostExcl = number("AvgCostExcl");
    l.AvgCostIncl = number("AvgCostIncl");
    l.BuyCostExcl = number("BuyCostExcl");
    l.BuyCostIncl = number("BuyCostIncl");
    l.ListCostExcl = number("ListCostExcl");
    l.ListCostIncl = number("ListCostIncl");
    l.CustomVATRate = number("CustomVATRate");
    l.CustomsRate = number("CustomsRate");
    l.MiscGP = number("MiscGP");
    l.QtyDecimal = integer("QtyDecimal");
    l.CostDecimal = integer("CostDecimal");
    l.SellDecimal = integer("SellDecimal");
    l.PackCase = integer("PackCase");
    l.CasePall = integer("CasePall");
    l.WTCaseStart = integer("WTCaseStart");
    l.WTCaseLength = integer("WTCaseLength");
    l.WTCaseFactor = integer("WTCaseFactor");

    // An alternative barcode's own description names what was scanned.
    TLookupState& lookup = sfi_Lookup();
    // Must come after the row's Description1 has been copied, or the copy would overwrite it.
    if (!lookup.AltDescription1.trimmed().isEmpty())
        l.Description1 = lookup.AltDescription1;
    // Used up here, or the next item loaded would take this description. The pack is cleared as
    // well, so SplitCode and SplitUnits must already be in the line when a split is loaded.
    lookup.AltStockCode.clear();
    lookup.AltLinkCode.clear();
    lookup.AltDescription1.clear();
    lookup.LookupSplitCode = 0;
    lookup.LookupSplitUnits = 0;

    l.Status = QStringLiteral("0");
    // Comparing the text at 15 significant digits ignores binary rounding noise: a stored
    // 100.00000000000001 still reads "100".
    const QString gp = QLocale::c().toString(l.MiscGP, 'g', 15);
    if (gp == QLatin1String("0.01") || gp == QLatin1String("100"))
        l.NoProfitMisc = QStringLiteral("Y");
    if (l.SapDocNo.isEmpty())
        l.SapDocNo = kClearedSapDocNo;
    // The third to fifth characters hold the three decimal counts: "AB000XY" with 3, 4 and 2
    // becomes "AB342XY". Each count must be a single digit, or the text behind them shifts.
    l.SapDocNo = l.SapDocNo.left(2) + QString::number(l.QtyDecimal) + QString::number(l.CostDecimal) +
                 QString::number(l.SellDecimal) + l.SapDocNo.mid(5);
}
} // namespace

bool sgsd_GetStockData()
{
    SysGlobals& g = Glob();
    TStockRequest& request = StockRequest();
    // RecID wins when codes are given too. A link code alone names no item.
    if (request.RecID == 0 && request.StockCode.trimmed().isEmpty())
        return false;

    TillQuery q =
        request.RecID != 0
            ? TillQuery(QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND RecID = ?"),
                        {g.SessionCO, g.StockBranch, request.RecID})
            : TillQuery(QStringLiteral("SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND StockCode = ? "
                                       "AND LinkCode = ? ORDER BY RecID LIMIT 1"),
                        {g.SessionCO, g.StockBranch, request.StockCode, request.LinkCode});
    // The row the scan's search has just read whole.
    const std::optional<QSqlRecord> searched = request.RecID != 0 ? sfi_TakeSearchedItem(request.RecID) : std::nullopt;
    // With a row kept by the search, neither open nor next runs and the built query stays unused.
    if (!searched && !q.open()) {
        sfg_ShowSystemError(QStringLiteral("GSD-002"), QStringLiteral("Error Reading STKMASTER\r") + q.error(), kUnit,
                            kRoutine);
        request.RecID = 0;
        g.LastErrorText = q.error();
        return false;
    }
    // A missing item shows its dialog but leaves LastErrorText as it was; only the failed read
    // above sets it.
    if (!searched && !q.next()) {
        sfg_ShowSystemError(QStringLiteral("GSD-001"),
                            QStringLiteral("The Stock Item was NOT FOUND\rRecord ID : ") +
                                QString::number(request.RecID),
                            kUnit, QStringLiteral("GetStockData"));
        request.RecID = 0;
        return false;
    }

    TCurrentDocument& doc = CurrentDocument();
    TDocLineGroup& l = doc.Line;
    const TDocHeaderGroup& h = doc.Header;
    const TRecordReader row = searched ? TRecordReader(*searched, itemColumns()) : TRecordReader(q, itemColumns());
    loadStockFields(row);
    // Runs after the copy because the checks read the item's type, status and scale fields from
    // the line.
    if (!checkItem(row))
        return false;

    // Without an average rebate the plain one stands in, so that the net average cost rule in
    // spg_LoadDebtorPricing has a rebate to deduct.
    if (l.RebAvgAmnt == 0)
        l.RebAvgAmnt = l.RebAmnt;
    // Any value of CO 3 other than "L" costs the line at average cost.
    if (is(sfg_GetTillParam(QStringLiteral("CO"), 3), "L")) {
        l.CostExcl = sfg_RoundValue(l.CostDecimal, l.LastCostExcl);
        l.CostIncl = sfg_RoundValue(l.CostDecimal, l.LastCostIncl);
    } else {
        l.CostExcl = sfg_RoundValue(l.CostDecimal, l.AvgCostExcl);
        l.CostIncl = sfg_RoundValue(l.CostDecimal, l.AvgCostIncl);
    }
    l.PriceCode = h.PriceCat;
    // Needed before spg_LoadPriceGrid, which uses the rate for inclusive rebates and for a price
    // discount.
    l.VATRate = sfg_GetVatRate(l.VATCode, QString());

    if (l.SplitCode > 0) {
        // The pack's cost is its share of the item's singles; without a singles count it has none.
        if (l.Singles == 0)
            return refuse("GSD-015",
                          QStringLiteral("The Stock Item has NO SINGLES count.\rIts split pack cannot be costed"));
        if (!su_GetSplitSellPrice(l.SplitCode)) {
            sfg_ShowSystemError(QStringLiteral("999-99"), g.LastErrorText, kUnit, kRoutine);
            return false;
        }
        // The split price comes back in the shared DocBufDbl, exclusive first and inclusive
        // second, and is copied at once, before another routine can reuse the buffer.
        l.PriceExcl = l.SplitPriceExcl = g.DocBufDbl[0];
        l.PriceIncl = l.SplitPriceIncl = g.DocBufDbl[1];
        // A cost of 24.00 with 12 singles gives a pack of 6 a cost of 24 / 12 * 6 = 12.00.
        l.CostExcl = sfg_RoundValue(l.CostDecimal, l.CostExcl / l.Singles * l.SplitUnits);
        l.CostIncl = sfg_RoundValue(l.CostDecimal, l.CostIncl / l.Singles * l.SplitUnits);
        // spg_LoadPriceGrid returns early for a split and leaves the state alone, so BasePrice
        // below is taken from these two values.
        spg_State().BaseExcl = l.PriceExcl;
        spg_State().BaseIncl = l.PriceIncl;
    }

    if (!spg_LoadPriceGrid())
        return false;
    l.BasePriceCode = h.PriceCat;
    const bool inclusive = h.VATIndicator.trimmed() == QLatin1String("I");
    l.BasePrice = inclusive ? spg_State().BaseIncl : spg_State().BaseExcl;

    // A scale label brings its own price or weight, so it takes this path instead of the choice
    // from the grid.
    if (!request.ScaleKind.trimmed().isEmpty()) {
        sgsd_Process_ScaleItems();
    } else {
        spg_SelectBestPrice();
        // A sale taken over from a sales order keeps the order's prices, where the order has them.
        const bool sale = h.TxTp.compare(QLatin1String("POSCSH"), Qt::CaseInsensitive) == 0 ||
                          h.TxTp.compare(QLatin1String("POSASL"), Qt::CaseInsensitive) == 0;
        const bool orderPrices = request.OrderPriceExcl != 0 || request.OrderPriceIncl != 0;
        if (sale && is(g.ImportedDocTxTp, "DEBSOR") && is(sfg_GetTillParam(QStringLiteral("CO"), 35), "0") &&
            orderPrices) {
            l.PriceExcl = request.OrderPriceExcl;
            l.PriceIncl = request.OrderPriceIncl;
            // Also keeps the deal branch further down from clearing the line's discounts, as an
            // order price is not a customer deal.
            l.DebDeal = QStringLiteral("N");
            l.PriceLocked = QStringLiteral("Y");
        }
    }

    // Recomputes the exclusive price from the inclusive one at the item's own rate: 115.00 at 15 %
    // gives 100.00.
    if (is(l.StockType, "K") && is(l.VATCode, "C"))
        l.PriceExcl = sfg_RoundValue(2, l.PriceIncl / (1 + l.CustomVATRate / 100.0));
    l.Price = inclusive ? l.PriceIncl : l.PriceExcl;
    // Taken before the "N" branch below, so OldPriceIncl keeps the inclusive amount even where
    // PriceIncl is then set to PriceExcl.
    l.OldPrice = l.Price;
    l.OldPriceExcl = l.PriceExcl;
    l.OldPriceIncl = l.PriceIncl;
    // A deal price takes no further discount. Clearing the values here keeps both discount
    // branches below from running; the deal's user and date go into the line's Supervisor2 and
    // Text1.
    if (is(l.DebDeal, "Y")) {
        l.DiscP = l.DiscV = l.MaxDiscP = l.MaxDiscV = 0;
        l.Supervisor2 = l.DealUser;
        l.Text1 = l.DealDate;
    }
    if (h.VATIndicator.trimmed() == QLatin1String("N")) {
        l.VATCode = QStringLiteral("Z");
        l.PriceIncl = l.PriceExcl;
    }
    if (l.DiscP > 0) {
        l.DiscountType = QStringLiteral("P");
        l.DiscountValue = l.DiscP;
    }
    // Comes second, so a line with both a percentage and a value discount ends up as type "V".
    if (l.DiscV > 0) {
        l.DiscountType = QStringLiteral("V");
        l.DiscountValue = l.DiscV;
    }
    return true;
}

} // namespace till
