/*
 * Prices one item as if it stood alone on a fresh line, then hands the resulting price candidates
 * to a view and turns them into table text. The load works through the session's shared state
 * (document line, stock request, grid state, candidate list, lookup), so that state is copied
 * first and put back on the way out. The view therefore has to hold its own copies by the time the
 * load returns. Header, cell text and alignment are separate lookups on the same zero-based column
 * number and must be changed together.
 */
#include "stock/PriceView.h"

#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "stock/NumberText.h"
#include "stock/PriceGrid.h"

#include <algorithm>

namespace till {

namespace {

// Everything a stock load writes, put back when the view has what it needs.
class LoadState {
public:
    // The copies are taken here, so an instance has to exist before the first write to any of the
    // five.
    LoadState()
        : m_document(CurrentDocument()), m_request(StockRequest()), m_grid(spg_State()),
          m_candidates(Glob().PriceGridList), m_lookup(sfi_Lookup())
    {}
    ~LoadState()
    {
        CurrentDocument() = m_document;
        StockRequest() = m_request;
        spg_State() = m_grid;
        Glob().PriceGridList = m_candidates;
        sfi_Lookup() = m_lookup;
    }
    // A second instance holding the same snapshot would write it back again at its own end, over
    // whatever had changed in between.
    LoadState(const LoadState&) = delete;
    LoadState& operator=(const LoadState&) = delete;

private:
    const TCurrentDocument m_document;
    const TStockRequest m_request;
    const TPriceGridState m_grid;
    const TPriceGridList m_candidates;
    const TLookupState m_lookup;
};

// The position in this list is the column number: "Effective Price" is entry 31, matching case 31
// in the cell text and alignment switches. Inserting a header in the middle means renumbering both
// switches.
const char* const kHeaders[kPriceViewColumns] = {
    "Prty",      "Description",  "Price Excl",   "Price Incl",      "From Qty",      "To Qty",   "Min.Buy",
    "Deb.Deal",  "Promo.Code",   "Pr.Code",      "Valid From",      "Valid To",      "Disc.P",   "Disc.V",
    "Max.DiscP", "Max.DiscV",    "Free St.Code", "Free L.Code",     "Free Descr.#1", "Free Qty", "Free Per",
    "Promo No",  "Branch Price", "Max/Cust",     "Sale.Qty",        "From Time",     "To Time",  "Code",
    "DealDate",  "DealTime",     "DealUser",     "Effective Price", "ScaleContract",
};

// Two decimals without thousands grouping, so 1234.5 becomes 1234.50.
QString fixed2(double value) { return QString::asprintf("%.2f", value); }
QString grouped(double value) { return ssp_GroupedNumber(value, 2); }

} // namespace

bool spv_LoadPriceView(const QString& stockCode, const QString& linkCode, TPriceView& view)
{
    // Emptied before anything can fail, so a false return leaves no candidates of an earlier item
    // in the view.
    view = TPriceView();
    // Must stay a named local ahead of the first clearing: its destructor runs on both returns,
    // after the view has been filled.
    const LoadState restore;
    // The item is priced on a line of its own: nothing of the line being captured (a split
    // pack, an alternative barcode's description) may colour it.
    st_Clear_Detail();
    TLookupState& lookup = sfi_Lookup();
    lookup = TLookupState();
    // Clearing comes before the codes are set, as they are part of the request. It also puts the
    // pricing quantity back to 0, which the restored grid state undoes.
    sgsd_Clear_Request();
    StockRequest().RecID = 0;
    StockRequest().StockCode = stockCode;
    StockRequest().LinkCode = linkCode;
    if (!sgsd_GetStockData())
        return false;

    const TDocLineGroup& line = CurrentDocument().Line;
    view.Description1 = line.Description1;
    view.Description2 = line.Description2;
    view.Candidates = Glob().PriceGridList;
    // Sorts the view's copy by price, then by lower priority number; full ties keep their grid
    // order. Prices 10.00 (priority 5), 10.00 (priority 2) and 9.50 (priority 9) come out as 9.50,
    // 10.00 (2), 10.00 (5).
    std::stable_sort(view.Candidates.begin(), view.Candidates.end(),
                     [](const TPriceGridItem& a, const TPriceGridItem& b) {
                         // Compares unrounded values: 9.999 and 10.001 both show as 10.00, yet the
                         // first leads whatever its priority.
                         if (a.EffectivePrice != b.EffectivePrice)
                             return a.EffectivePrice < b.EffectivePrice;
                         return a.Priority < b.Priority;
                     });
    // Read while the loaded document is still in place; after the return it is the caller's again.
    view.ContractsLoaded = !CurrentDocument().PriceContracts.isEmpty();
    view.ContractLines = int(tSTKCPRDet().size());
    return true;
}

QString spv_ColumnHeader(int column)
{
    // The range test runs before the array is indexed, so -1 or kPriceViewColumns gives an empty
    // header.
    return column >= 0 && column < kPriceViewColumns ? QString::fromLatin1(kHeaders[column]) : QString();
}

QString spv_CellText(const TPriceGridItem& c, int column)
{
    switch (column) {
    case 0:
        return QString::number(c.Priority);
    case 1:
        return c.Description;
    case 2:
        return fixed2(c.PriceExcl);
    case 3:
        return fixed2(c.PriceIncl);
    case 4:
        return grouped(c.FromQty);
    case 5:
        return grouped(c.ToQty);
    case 6:
        return grouped(c.MinBuy);
    case 7:
        return c.DebDeal;
    case 8:
        return c.PromoCode;
    case 9:
        return c.PriceCode;
    case 10:
        return c.ValidFrom;
    case 11:
        return c.ValidTo;
    case 12:
        return grouped(c.DiscP);
    case 13:
        return grouped(c.DiscV);
    case 14:
        return grouped(c.MaxDiscP);
    case 15:
        return grouped(c.MaxDiscV);
    case 16:
        return c.FreeStockCode;
    case 17:
        return c.FreeLinkCode;
    case 18:
        return c.FreeDescr;
    case 19:
        return grouped(c.FreeQty);
    case 20:
        return grouped(c.FreePer);
    case 21:
        return c.PromoNo;
    case 22:
        return c.BranchPrice;
    case 23:
        return grouped(c.MaxPerCust);
    case 24:
        return grouped(c.SaleQty);
    case 25:
        return c.FromTime;
    case 26:
        return c.ToTime;
    case 27:
        return c.Code;
    case 28:
        return c.DealDate;
    case 29:
        return c.DealTime;
    case 30:
        return c.DealUser;
    case 31:
        return fixed2(c.EffectivePrice);
    case 32:
        return c.ScaleContract;
    default:
        return QString();
    }
}

// Amounts and quantities go right; the priority, though a number, is centred. Columns not listed,
// including out-of-range ones, fall to the left-aligned default.
Qt::Alignment spv_ColumnAlignment(int column)
{
    switch (column) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 21:
    case 25:
    case 26:
    case 32:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 12:
    case 13:
    case 14:
    case 15:
    case 19:
    case 20:
    case 23:
    case 24:
    case 31:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace till
