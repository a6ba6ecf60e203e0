/*
 * Builds the list of candidate selling prices for the current line's item and sorts it cheapest
 * first by EffectivePrice. spg_LoadPriceGrid empties the list in Glob().PriceGridList, resets
 * spg_State() and then adds the default price, the customer's deals and percentage rules and,
 * where the header allows them, department, item, contract and supplier candidates. The default
 * price has to come first: later rules calculate from the DefaultExcl and DefaultIncl it leaves in
 * the state, and the department and item rules rewrite its entry in place. Nothing is chosen here;
 * each candidate carries its priority, quantity range and discounts along for the selection that
 * follows.
 */
#include "stock/PriceGrid.h"

#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"

#include <QLocale>
#include <algorithm>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysPriceGrid");
const QString kDefault = QStringLiteral("DEFLT");

bool is(const QString& value, const char* flag) { return value == QLatin1String(flag); }

// Only shows the dialog. A caller that wants the reason in LastErrorText has to put it there
// itself.
void showError(const char* code, const QString& message, const char* routine)
{
    sfg_ShowSystemError(QString::fromLatin1(code), message, kUnit, QString::fromLatin1(routine));
}

TPriceGridList& grid() { return Glob().PriceGridList; }

// p percent of an amount, at the item's selling decimals.
double markup(double percent, double amount)
{
    // Rounds the markup, not the amount it is added to: 15 % of 19.99 at 2 decimals is 2.9985, so
    // 3.00, and the marked-up price is 22.99.
    return sfg_RoundValue(CurrentDocument().Line.SellDecimal, percent / 100.0 * amount);
}

// Below 0.02 % a cost-plus rule sells at the cost itself.
double costPlusPercent(double percent) { return percent < 0.02 ? 0.0 : percent; }

void sortGrid()
{
    // Stable, so candidates at the same price keep the order in which they were added and the
    // default entry stays ahead of later ones. Priority plays no part here.
    std::stable_sort(grid().begin(), grid().end(), [](const TPriceGridItem& a, const TPriceGridItem& b) {
        return a.EffectivePrice < b.EffectivePrice;
    });
}

void setCostBase(double excl, double incl)
{
    TPriceGridState& s = spg_State();
    s.CostBaseExcl = excl;
    s.CostBaseIncl = incl;
    // Tells "no cost base" apart from a cost of 0, which is a valid base. addCostPlus adds nothing
    // until this is set.
    s.CostBaseSet = true;
}

// The cost base of CO 3: last cost for "L", average for "A"; `alsoBuy` takes "B" as buy cost.
void costBaseByMethod(bool alsoBuy)
{
    // A method that matches none of the branches leaves the earlier cost base in place, so callers
    // can set one first and let this replace it.
    const TDocLineGroup& l = CurrentDocument().Line;
    const QString method = sfg_GetTillParam(QStringLiteral("CO"), 3);
    if (is(method, "L"))
        setCostBase(l.LastCostExcl, l.LastCostIncl);
    else if (is(method, "A"))
        setCostBase(l.AvgCostExcl, l.AvgCostIncl);
    else if (alsoBuy && is(method, "B"))
        setCostBase(l.BuyCostExcl, l.BuyCostIncl);
}

// A cost-plus candidate at the cost base plus its markup (the cost itself at 0 %).
void addCostPlus(const QString& description, const QString& code, double percent)
{
    const TPriceGridState& s = spg_State();
    if (!s.CostBaseSet)
        return;
    double excl = s.CostBaseExcl, incl = s.CostBaseIncl;
    // A base of 100.00 exclusive and 115.00 inclusive at 10 % gives 110.00 and 126.50. At 0 % the
    // candidate is still added, at the bare cost.
    if (percent > 0) {
        excl += markup(percent, s.CostBaseExcl);
        incl += markup(percent, s.CostBaseIncl);
    }
    spg_Add_PriceItem(description, code, QStringLiteral("3"), excl, incl);
}

// Both rules start from the default price, so spg_LoadDefaultPrice must have run. A customer may
// have both and then gets two candidates: with a default of 50.00, 10 % plus gives 55.00 and 5 %
// minus gives 47.50.
void addSellPlusMinus()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TPriceGridState& s = spg_State();
    if (h.SellPlus > 0) {
        s.SellPlusPerc = h.SellPlus;
        spg_Add_PriceItem(QStringLiteral("Sell.Plus : ") + spg_PercentText(s.SellPlusPerc) + QStringLiteral(" %"),
                          QStringLiteral("SELLP"), QStringLiteral("3"),
                          s.DefaultExcl + markup(s.SellPlusPerc, s.DefaultExcl),
                          s.DefaultIncl + markup(s.SellPlusPerc, s.DefaultIncl));
    }
    if (h.SellMinus > 0) {
        s.SellMinusPerc = h.SellMinus;
        spg_Add_PriceItem(QStringLiteral("Selling Minus: ") + spg_PercentText(s.SellMinusPerc) + QStringLiteral(" %"),
                          QStringLiteral("SELLM"), QStringLiteral("3"),
                          s.DefaultExcl - markup(s.SellMinusPerc, s.DefaultExcl),
                          s.DefaultIncl - markup(s.SellMinusPerc, s.DefaultIncl));
    }
}

// The first default entry (DEFLT, or one a sell-plus rule made of it) takes a new price.
void replaceDefaultEntry(const QString& description, const QString& code, double excl, double incl,
                         const QString& priceCode)
{
    // The dates and discounts come from the last selling price read, so the caller must have read
    // the default price just before.
    const TSellingPrice& p = SellingPrice();
    for (TPriceGridItem& c : grid()) {
        // Matching the renamed codes as well lets the item rule find an entry that the department
        // rule has already turned into DEPSP. Without such an entry in the grid nothing is
        // changed.
        if (c.Code != kDefault && c.Code != QLatin1String("DEPSP") && c.Code != QLatin1String("ITMSP"))
            continue;
        c.Description = description;
        c.PriceExcl = excl;
        c.PriceIncl = incl;
        c.PriceCode = priceCode;
        c.Code = code;
        // Has to follow the new exclusive price, because the grid is sorted by this field and not
        // by PriceExcl. Priority and the quantity range keep the values of the entry replaced.
        c.EffectivePrice = excl;
        c.ValidFrom = p.FromDate;
        c.ValidTo = p.ToDate;
        c.DiscP = p.DiscP;
        c.DiscV = p.DiscV;
        c.MaxDiscP = p.MaxDiscP;
        c.MaxDiscV = p.MaxDiscV;
        return;
    }
}

// The default selling price: the grid price code, else the branch's default code when that
// has no price. `firstCode` and `fallbackCode` are the dialog codes of the two reads; a
// failed fallback read of a reload is passed on.
enum class ReadResult { Read, FirstFailed, FallbackFailed };
// On Read, SellingPrice() holds the price and `codeUsed` the code it was read for. Only an
// exclusive price of 0 triggers the second read; if that one is 0 too, the result is still Read,
// with a price of 0.
ReadResult readDefaultPrice(QString& codeUsed)
{
    const TDocLineGroup& l = CurrentDocument().Line;
    codeUsed = spg_State().GridPriceCode;
    if (!su_GetSellingPrice(l.StockCode, l.LinkCode, codeUsed))
        return ReadResult::FirstFailed;
    if (SellingPrice().Excl == 0) {
        codeUsed = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
        if (!su_GetSellingPrice(l.StockCode, l.LinkCode, codeUsed))
            return ReadResult::FallbackFailed;
    }
    return ReadResult::Read;
}

// The rows of a customer's department or item pricing: grid price code and percentages.
bool loadPricingRow(const QString& sql, const QString& account, const QString& key, const char* code,
                    const QString& table, const char* routine)
{
    const SysGlobals& g = Glob();
    // The statement passed in must have its four places in this order: company, debtor branch,
    // account, then department or stock code.
    TillQuery q(sql, {g.SessionCO, g.DebtorBranch, account.trimmed(), key.trimmed()});
    if (!q.open()) {
        showError(code, QStringLiteral("SQL Error on Table: ") + table + QStringLiteral("\r") + q.error(), routine);
        Glob().LastErrorText = q.error();
        return false;
    }
    // No row is not an error: the grid price code and the percentages stay as the earlier rules
    // left them.
    if (!q.next())
        return true;
    // All four values are replaced together, blanks and zeros included. spg_ReLoadDefaultPrice has
    // to follow, or DefaultExcl and DefaultIncl would still belong to the previous price code.
    TPriceGridState& s = spg_State();
    s.GridPriceCode = q.str(QStringLiteral("PriceCode"));
    s.CostPlusPerc = q.toDbl(QStringLiteral("CostPlus"));
    s.SellMinusPerc = q.toDbl(QStringLiteral("SellMinus"));
    s.SellPlusPerc = q.toDbl(QStringLiteral("SellPlus"));
    return true;
}

// Department (or item) candidates from the pricing row's percentages.
void addPricingCandidates(const QString& defaultDescription, const QString& defaultCode, const QString& costDescription,
                          const QString& costCode, const QString& minusDescription, const QString& minusCode)
{
    TPriceGridState& s = spg_State();
    // A sell-plus price lies above the default, so it takes over that entry; as an extra candidate
    // it would sort behind the cheaper default. Cost-plus and sell-minus are added as candidates
    // of their own.
    if (s.SellPlusPerc > 0)
        replaceDefaultEntry(defaultDescription, defaultCode, s.DefaultExcl + markup(s.SellPlusPerc, s.DefaultExcl),
                            s.DefaultIncl + markup(s.SellPlusPerc, s.DefaultIncl), s.GridPriceCode);
    // Replaces the base left by the customer rules when CO 3 is "L", "A" or "B"; with any other
    // value that earlier base is the one marked up.
    costBaseByMethod(true);
    if (s.CostPlusPerc > 0) {
        // The test above uses the raw percentage: 0.01 passes it, becomes 0 here and gives a
        // candidate at cost, while 0 gives no candidate.
        s.CostPlusPerc = costPlusPercent(s.CostPlusPerc);
        addCostPlus(costDescription, costCode, s.CostPlusPerc);
    }
    if (s.SellMinusPerc > 0)
        spg_Add_PriceItem(minusDescription, minusCode, QStringLiteral("3"),
                          s.DefaultExcl - markup(s.SellMinusPerc, s.DefaultExcl),
                          s.DefaultIncl - markup(s.SellMinusPerc, s.DefaultIncl));
}
} // namespace

// One state shared with the stock loader, which reads BaseExcl and BaseIncl from it after the grid
// has been built. References to it stay valid across the reset in spg_LoadPriceGrid, which assigns
// to the same object.
TPriceGridState& spg_State()
{
    static TPriceGridState state;
    return state;
}

QString spg_PercentText(double percent) { return QLocale::c().toString(percent, 'g', 15); }

// Adds a candidate that has just a price: it ranks by its exclusive amount, covers quantities from
// 1 up and sets no validity dates, discounts or price code.
void spg_Add_PriceItem(const QString& description, const QString& code, const QString& priority, double excl,
                       double incl)
{
    TPriceGridItem c;
    bool ok = false;
    c.Priority = priority.trimmed().toInt(&ok);
    // A priority text that is no number becomes 9, the same priority as the default price.
    if (!ok)
        c.Priority = 9;
    c.Description = description;
    c.Code = code;
    c.PriceExcl = excl;
    c.PriceIncl = incl;
    c.FromQty = 1;
    c.ToQty = 9999999;
    c.MinBuy = 1;
    c.DebDeal = QStringLiteral("N");
    c.EffectivePrice = excl;
    c.ScaleContract = QStringLiteral("N");
    grid().append(c);
}

bool spg_LoadDefaultPrice()
{
    QString code;
    switch (readDefaultPrice(code)) {
    // A failed read is shown, but the result stays true: the grid is then built without a default
    // entry, and the other candidates are still loaded.
    case ReadResult::FirstFailed:
        showError("SPG-001", Glob().LastErrorText, "spg_LoadDefaultPrice");
        return true;
    case ReadResult::FallbackFailed:
        showError("SPG-002", Glob().LastErrorText, "spg_LoadDefaultPrice");
        return true;
    case ReadResult::Read:
        break;
    }
    const TSellingPrice& p = SellingPrice();
    TPriceGridState& s = spg_State();
    // The Default pair is what the percentage rules calculate from; the Base pair is what the
    // loader stores as the line's BasePrice.
    s.DefaultExcl = s.BaseExcl = p.Excl;
    s.DefaultIncl = s.BaseIncl = p.Incl;

    TPriceGridItem c;
    c.Priority = 9;
    c.Description = p.Description;
    c.PriceExcl = p.Excl;
    c.PriceIncl = p.Incl;
    // Starts below 1 so that part quantities are covered as well: 0.5 lies in this range but not
    // in that of a candidate from spg_Add_PriceItem, which starts at 1.
    c.FromQty = 0.01;
    c.ToQty = 999999;
    c.MinBuy = 1;
    c.DebDeal = QStringLiteral("N");
    c.PriceCode = code;
    c.ValidFrom = p.FromDate;
    c.ValidTo = p.ToDate;
    c.DiscP = p.DiscP;
    c.DiscV = p.DiscV;
    c.MaxDiscP = p.MaxDiscP;
    c.MaxDiscV = p.MaxDiscV;
    c.Code = kDefault;
    c.EffectivePrice = p.Excl;
    c.ScaleContract = QStringLiteral("N");
    grid().append(c);
    return true;
}

// Reads the default price again after a department or item row may have changed GridPriceCode. The
// existing entry is rewritten instead of a second one being added, and its code goes back to
// DEFLT, which undoes an earlier sell-plus.
bool spg_ReLoadDefaultPrice()
{
    QString code;
    switch (readDefaultPrice(code)) {
    case ReadResult::FirstFailed:
        showError("SPG-003", Glob().LastErrorText, "spg_ReLoadDefaultPrice");
        return true;
    case ReadResult::FallbackFailed:
        showError("SPG-004", Glob().LastErrorText, "spg_ReLoadDefaultPrice");
        // Unlike the first read, this failure stops the whole grid, since spg_LoadPriceGrid gives
        // up on false.
        return false;
    case ReadResult::Read:
        break;
    }
    const TSellingPrice& p = SellingPrice();
    TPriceGridState& s = spg_State();
    s.DefaultExcl = s.BaseExcl = p.Excl;
    s.DefaultIncl = s.BaseIncl = p.Incl;
    replaceDefaultEntry(p.Description, kDefault, p.Excl, p.Incl, code);
    return true;
}

// Adds each deal of this customer and item that is valid on the document's date, first and last
// day included. Reading in RecID order also fixes which of two equally priced deals sorts first.
bool spg_LoadDebtorDeals(const QString& account, const QString& stockCode, const QString& linkCode)
{
    const SysGlobals& g = Glob();
    const QString date = CurrentDocument().Header.TranDate;
    TillQuery q(
        QStringLiteral("SELECT DealNo, PriceExcl, PriceIncl, FromDate, ToDate, MinimumBuy, DTODate, DTOTime, DTOUser "
                       "FROM DEBDeals WHERE CO = ? AND Branch = ? AND Account = ? AND StockCode = ? AND LinkCode = ? "
                       "AND FromDate <= ? AND ToDate >= ? ORDER BY RecID"),
        {g.SessionCO, g.DebtorBranch, account, stockCode, linkCode, date, date});
    if (!q.open()) {
        showError("SPG-005", QStringLiteral("SQL Error reading object \"DEBDeals\". Reason: ") + q.error(),
                  "spg_LoadDebtorDeals");
        Glob().LastErrorText = q.error();
        return false;
    }
    // A deal outranks every price when the company says so.
    const int priority = is(sfg_GetTillParam(QStringLiteral("CO"), 67), "Y") ? 0 : 1;
    while (q.next()) {
        TPriceGridItem c;
        c.Priority = priority;
        c.Description = QStringLiteral("Debtors Deal");
        c.PriceExcl = q.toDbl(QStringLiteral("PriceExcl"));
        c.PriceIncl = q.toDbl(QStringLiteral("PriceIncl"));
        c.FromQty = 1;
        c.ToQty = 999999;
        c.MinBuy = q.toDbl(QStringLiteral("MinimumBuy"));
        // Sets a deal apart from the other candidates. The loader clears the discounts of a line
        // whose DebDeal is "Y" and records its DealUser and DealDate.
        c.DebDeal = QStringLiteral("Y");
        c.ValidFrom = q.str(QStringLiteral("FromDate"));
        c.ValidTo = q.str(QStringLiteral("ToDate"));
        c.PromoNo = q.str(QStringLiteral("DealNo"));
        c.Code = QStringLiteral("DDEAL");
        c.DealDate = q.str(QStringLiteral("DTODate"));
        c.DealTime = q.str(QStringLiteral("DTOTime"));
        c.DealUser = q.str(QStringLiteral("DTOUser"));
        c.EffectivePrice = c.PriceExcl;
        c.ScaleContract = QStringLiteral("N");
        grid().append(c);
    }
    return true;
}

// Prices a kit from its parts: quantity times the part's cost, summed separately for fixed and
// variable parts, with the customer's markup on the variable sum alone. The inner join leaves out
// a part that has no STKMaster row with the same stock and link code in this company and branch.
bool spg_Kit_Cost_Calculation()
{
    const TDocLineGroup& l = CurrentDocument().Line;
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const SysGlobals& g = Glob();
    TillQuery q(
        QStringLiteral("SELECT T0.KitQty, T0.KitFixedCost, T1.LastCostExcl, T1.LastCostIncl, T1.AvgCostExcl, "
                       "T1.AvgCostIncl, T1.BuyCostExcl, T1.BuyCostIncl, T1.ListCostExcl, T1.ListCostIncl "
                       "FROM STKKitMaster T0 INNER JOIN STKMaster T1 ON T0.CO = T1.CO AND T0.Branch = T1.Branch "
                       "AND T0.KitStockCode = T1.StockCode AND T0.KitLinkCode = T1.LinkCode "
                       "WHERE T0.CO = ? AND T0.Branch = ? AND T0.StockCode = ? ORDER BY T0.RecID"),
        {g.SessionCO, g.StockBranch, l.StockCode});
    if (!q.open()) {
        Glob().LastErrorText =
            QStringLiteral("[%1.spg_Kit_Cost_Calculation] SQL Error reading object \"STKKitMaster\". Reason: %2")
                .arg(kUnit, q.error());
        return false;
    }
    struct Basis {
        const char* code;
        const char* excl;
        const char* incl;
        const char* label;
    };
    // Ties the customer's cost code to the two columns to sum and to the label shown. The column
    // names must be among those selected above.
    static const Basis bases[] = {{"L", "LastCostExcl", "LastCostIncl", "Last Cost Plus: "},
                                  {"A", "AvgCostExcl", "AvgCostIncl", "Avg.Cost Plus: "},
                                  {"B", "BuyCostExcl", "BuyCostIncl", "Buy.Cost Plus: "},
                                  {"S", "ListCostExcl", "ListCostIncl", "Suppl.List Cost Plus: "}};
    const Basis* basis = nullptr;
    // The net cost codes "M" and "N", which spg_LoadDebtorPricing knows for ordinary items, are
    // not in the table, so a kit gets no cost-plus candidate for them.
    for (const Basis& b : bases)
        if (h.CostPlusCode == QLatin1String(b.code))
            basis = &b;

    TPriceGridState& s = spg_State();
    s.CostBaseExcl = s.CostBaseIncl = 0;
    double fixedExcl = 0, fixedIncl = 0, variableExcl = 0, variableIncl = 0;
    bool components = false;
    while (q.next()) {
        components = true;
        if (!basis)
            continue;
        const double qty = q.toDbl(QStringLiteral("KitQty"));
        const double excl = qty * q.toDbl(QLatin1String(basis->excl));
        const double incl = qty * q.toDbl(QLatin1String(basis->incl));
        if (is(q.str(QStringLiteral("KitFixedCost")), "Y")) {
            fixedExcl += excl;
            fixedIncl += incl;
        } else {
            variableExcl += excl;
            variableIncl += incl;
        }
    }
    // A customer code that names no cost, or a kit without parts, gives no cost to mark up.
    if (basis && components) {
        s.CostPlusPerc = costPlusPercent(h.CostPlus);
        double excl = variableExcl + fixedExcl, incl = variableIncl + fixedIncl;
        if (s.CostPlusPerc > 0) {
            // The fixed parts carry no markup.
            excl = variableExcl + markup(s.CostPlusPerc, variableExcl) + fixedExcl;
            // With variable parts of 20.00, fixed parts of 5.00 and 20 % markup the price is 20 +
            // 4 + 5 = 29.00, while the cost base stored below is 25.00.
            incl = variableIncl + markup(s.CostPlusPerc, variableIncl) + fixedIncl;
        }
        setCostBase(variableExcl + fixedExcl, variableIncl + fixedIncl);
        spg_Add_PriceItem(QLatin1String(basis->label) + spg_PercentText(s.CostPlusPerc) + QStringLiteral(" %"),
                          QStringLiteral("CSTPN"), QStringLiteral("3"), excl, incl);
    }
    // Reached even when no cost was found, because these two rules depend on the default price and
    // not on the kit's cost.
    addSellPlusMinus();
    return true;
}

bool spg_LoadDebtorPricing()
{
    const TDocLineGroup& l = CurrentDocument().Line;
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TPriceGridState& s = spg_State();
    // Scale items are priced for the customer group CO 64 only.
    if (is(l.ScaleItem, "Y") && h.GroupCode != sfg_GetTillParam(QStringLiteral("CO"), 64))
        return true;
    // A kit takes its cost from its parts, and only for a customer with a cost-plus percentage.
    // The rebates and cost codes below are for other items.
    if (is(l.StockType, "K")) {
        if (h.CostPlus > 0 && !spg_Kit_Cost_Calculation()) {
            showError("SPG-008", QStringLiteral("Failed to calculate Kit Cost. Reason: ") + Glob().LastErrorText,
                      "spg_LoadDebtorPricing");
            return false;
        }
        return true;
    }

    const double rebateExcl = l.RebAmnt;
    // The rebate is held without VAT; this brings it to the inclusive side, so 10.00 at 15 % is
    // 11.50. It relies on the VATRate that the loader has put in the line.
    const double rebateIncl = sfg_RoundValue(2, l.RebAmnt * (1 + l.VATRate / 100.0));
    const double avgRebateExcl = l.RebAvgAmnt;
    const double avgRebateIncl = sfg_RoundValue(2, l.RebAvgAmnt * (1 + l.VATRate / 100.0));

    // A base is prepared even when the customer has no cost-plus, because addPricingCandidates
    // falls back on it when CO 3 names none of its methods.
    costBaseByMethod(false);
    if (is(h.CostPlusCode, "B"))
        setCostBase(l.BuyCostExcl, l.BuyCostIncl);
    else if (is(h.CostPlusCode, "S"))
        setCostBase(l.ListCostExcl, l.ListCostIncl);

    if (h.CostPlus > 0) {
        QString label;
        // Codes "M" and "N" take the rebate off before the markup: a last cost of 80.00 less a
        // rebate of 5.00 gives a base of 75.00, and 10 % on that sells at 82.50. A code not listed
        // keeps the base prepared above, and the description is then just the percentage.
        const QString& code = h.CostPlusCode;
        if (is(code, "L")) {
            setCostBase(l.LastCostExcl, l.LastCostIncl);
            label = QStringLiteral("Last Cost Plus: ");
        } else if (is(code, "M")) {
            setCostBase(l.LastCostExcl - rebateExcl, l.LastCostIncl - rebateIncl);
            label = QStringLiteral("Nett.LastCostPlus: ");
        } else if (is(code, "A")) {
            setCostBase(l.AvgCostExcl, l.AvgCostIncl);
            label = QStringLiteral("Avg.Cost Plus: ");
        } else if (is(code, "N")) {
            setCostBase(l.AvgCostExcl - avgRebateExcl, l.AvgCostIncl - avgRebateIncl);
            label = QStringLiteral("Nett.AvgCostPlus: ");
        } else if (is(code, "B")) {
            setCostBase(l.BuyCostExcl, l.BuyCostIncl);
            label = QStringLiteral("Buy.Cost Plus: ");
        } else if (is(code, "S")) {
            setCostBase(l.ListCostExcl, l.ListCostIncl);
            label = QStringLiteral("List Cost Plus: ");
        }
        // Stored already adjusted, so the description shows "0 %" when a percentage under 0.02
        // sells at cost.
        s.CostPlusPerc = costPlusPercent(h.CostPlus);
        addCostPlus(label + spg_PercentText(s.CostPlusPerc) + QStringLiteral(" %"), QStringLiteral("CSTPN"),
                    s.CostPlusPerc);
    }
    addSellPlusMinus();
    return true;
}

// Looks up the customer's terms for the line's department and leaves them in spg_State(); no
// candidate is added yet. False means a failed read, already shown, and not a missing row.
bool spg_LoadDeptPrice(const QString& account)
{
    return loadPricingRow(QStringLiteral("SELECT * FROM DEBDeptPrice WHERE CO = ? AND Branch = ? AND Account = ? "
                                         "AND DeptCode = ? ORDER BY RecID LIMIT 1"),
                          account, CurrentDocument().Line.Dept, "SPG-008", QStringLiteral("DEBDeptPrice"),
                          "spg_LoadDeptPrice");
}

// Works as spg_LoadDeptPrice does, but by stock code. The link code is not part of the key, so
// items that share a stock code share these terms.
bool spg_LoadItemPrice(const QString& account)
{
    return loadPricingRow(QStringLiteral("SELECT * FROM DEBStockPrice WHERE CO = ? AND Branch = ? AND Account = ? "
                                         "AND StockCode = ? ORDER BY RecID LIMIT 1"),
                          account, CurrentDocument().Line.StockCode, "SPG-009", QStringLiteral("DEBStockPrice"),
                          "spg_LoadItemPrice");
}

// Runs the loaders in a fixed order and gives up at the first one that returns false, leaving the
// candidates added so far in the grid, unsorted. The document's header and line must be filled
// beforehand.
bool spg_LoadPriceGrid()
{
    const TCurrentDocument& doc = CurrentDocument();
    const TDocLineGroup& l = doc.Line;
    const TDocHeaderGroup& h = doc.Header;
    // A split pack sells at its split price: no candidate of an earlier item stays behind.
    grid().clear();
    if (l.SplitCode > 0)
        return true;

    TPriceGridState& s = spg_State();
    // The quantity is set from outside before the load, so it is saved across the reset;
    // everything else from the previous item has to go.
    const double pricingQty = s.PricingQty;
    s = TPriceGridState();
    s.PricingQty = pricingQty;
    s.GridPriceCode = h.PriceCat.trimmed().isEmpty() ? sfg_GetTillParam(QStringLiteral("CO"), 33) : h.PriceCat;
    s.GridVATRate = l.VATRate;

    if (!spg_LoadDefaultPrice())
        return false;
    if (!spg_LoadDebtorDeals(h.Account, l.StockCode, l.LinkCode))
        return false;
    if (!spg_LoadDebtorPricing())
        return false;
    if (is(h.DeptPrice, "Y")) {
        // The order inside the condition matters: the terms set the price code, the reload reads
        // the default price for it, and the candidates below are calculated from that price.
        if (!spg_LoadDeptPrice(h.Account) || !spg_ReLoadDefaultPrice())
            return false;
        addPricingCandidates(QStringLiteral("Default Price (SellPlusDept)"), QStringLiteral("DEPSP"),
                             QStringLiteral("Dept Cost Plus"), QStringLiteral("DEPCP"),
                             QStringLiteral("Dept Selling Minus"), QStringLiteral("DEPSM"));
    }
    // Comes after the department so that the item's terms win: the reload turns a DEPSP entry back
    // into DEFLT before the item's sell-plus is applied. The department's cost-plus and sell-minus
    // candidates stay in the grid.
    if (is(h.ItemPrice, "Y")) {
        if (!spg_LoadItemPrice(h.Account) || !spg_ReLoadDefaultPrice())
            return false;
        addPricingCandidates(QStringLiteral("Default Price (SellPlusItem)"), QStringLiteral("ITMSP"),
                             QStringLiteral("Item Cost Plus"), QStringLiteral("ITMCP"),
                             QStringLiteral("Item Selling Minus"), QStringLiteral("ITMSM"));
    }
    if (is(h.AllowPromo, "Y")) {
        if (!spg_LoadContracts() || !spg_LoadSupplierPromos())
            return false;
    }
    // Has to come before the discount, which takes the first entry as the cheapest price. The
    // discount sorts again after adding its own candidate.
    sortGrid();
    if (s.PriceDiscAmount > 0)
        spg_Apply_PriceDiscount();
    return true;
}

// ---- contracts and supplier promotions ----

namespace {
// A null value and a column the record does not have both give blank text, because QSqlRecord
// returns an invalid QVariant for an unknown name.
QString rowText(const QSqlRecord& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

// Null, an unknown column and text that is no number all count as 0.
double rowNumber(const QSqlRecord& r, const char* column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

bool anyNumber(const QStringList& numbers)
{
    return std::any_of(numbers.begin(), numbers.end(), [](const QString& n) { return !n.trimmed().isEmpty(); });
}
} // namespace

// Turns each contract row of the item into one candidate, except for price-discount rows, which
// only leave their terms in spg_State() for spg_Apply_PriceDiscount. Without a contract number in
// the document no row is read.
bool spg_LoadContracts()
{
    const TCurrentDocument& doc = CurrentDocument();
    const TDocLineGroup& l = doc.Line;
    if (!anyNumber(doc.PriceContracts))
        return true;
    TPriceGridState& s = spg_State();
    s.PriceDiscAmount = 0;
    s.PriceDiscFromQty = 1;
    s.PriceDiscToQty = 999999;
    s.PriceDiscCprNo.clear();

    const QString branchDefault = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);
    for (const QSqlRecord& r : tSTKCPRDetRowsOf(l.StockCode, l.LinkCode)) {
        QString priceCode = rowText(r, "PRCode");
        if (priceCode.trimmed().isEmpty())
            priceCode = branchDefault;
        // A discount rule adds no candidate yet: it is taken off the cheapest price, which is
        // known only once the whole grid has been sorted.
        if (is(rowText(r, "PriceRule"), "D")) {
            // A later price-discount rule of the item replaces an earlier one.
            s.PriceDiscAmount = rowNumber(r, "PriceDiscount");
            s.PriceDiscFromQty = rowNumber(r, "FromQty");
            s.PriceDiscToQty = rowNumber(r, "ToQty");
            s.PriceDiscCprNo = rowText(r, "CPRNo");
            continue;
        }
        double excl = rowNumber(r, "PriceExcl");
        double incl = rowNumber(r, "PriceIncl");
        // A row without an inclusive price takes the item's selling price for its code. Where the
        // branch default is blank too, there is no code to read by and the row's own amounts
        // stand.
        if (incl == 0 && !priceCode.trimmed().isEmpty()) {
            if (!su_GetSellingPrice(l.StockCode, l.LinkCode, priceCode)) {
                showError("SPG-006", Glob().LastErrorText, "spg_LoadContracts");
                return false;
            }
            excl = SellingPrice().Excl;
            incl = SellingPrice().Incl;
        }
        // The value the candidate is ranked by, kept apart from PriceExcl: with 100.00 and a 10 %
        // discount it ranks at 90.00, while PriceExcl stays 100.00 and the percentage goes into
        // DiscP.
        double effective = excl;
        const double discount = rowNumber(r, "DiscountPerc");
        if (discount != 0)
            effective = excl - sfg_RoundValue(l.SellDecimal, excl * discount / 100.0);
        const QString freeStock = rowText(r, "FreeStockCode");
        if (!freeStock.trimmed().isEmpty()) {
            // Overwrites SellingPrice() with the free item's price; the item's own amounts are by
            // now held in excl and incl.
            if (!su_GetSellingPrice(freeStock, rowText(r, "FreeLinkCode"), priceCode)) {
                showError("SPG-007", Glob().LastErrorText, "spg_LoadContracts");
                return false;
            }
            effective -= SellingPrice().Excl;
            // A free item worth more than the price would rank below zero. It then ranks 1 under
            // its own price instead: 20.00 with a free item of 25.00 ranks at 19.00, not at -5.00.
            if (effective < 0)
                effective = excl - 1;
        }
        const QString type = rowText(r, "CPRType");
        QString code = QStringLiteral("CONTR");
        // "V" and "W" must be upper case, while "I" is taken in any case. Every other type stays
        // CONTR.
        if (is(type, "V") || is(type, "W"))
            code = QStringLiteral("CONTV");
        else if (type.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0)
            code = QStringLiteral("INFIN");

        TPriceGridItem c;
        c.Priority = 2;
        c.Description = QStringLiteral("Loyalty Contract Promotion");
        c.PriceExcl = excl;
        c.PriceIncl = incl;
        c.FromQty = rowNumber(r, "FromQty");
        c.ToQty = rowNumber(r, "ToQty");
        c.MinBuy = c.FromQty;
        c.PromoCode = QStringLiteral("Contr");
        c.DiscP = discount;
        c.FreeStockCode = freeStock;
        c.FreeLinkCode = rowText(r, "FreeLinkCode");
        c.FreeDescr = rowText(r, "FreeDescription1");
        c.FreeQty = rowNumber(r, "FreeQty");
        c.FreePer = rowNumber(r, "FreePer");
        c.PromoNo = rowText(r, "CPRNo");
        c.MaxPerCust = rowNumber(r, "MaxQty");
        c.Code = code;
        c.EffectivePrice = effective;
        c.ScaleContract = rowText(r, "Scale");
        grid().append(c);
    }
    return true;
}

// Adds one candidate at the cheapest price less the contract's discount amount. The grid must be
// sorted when this is called, as the first entry is taken as the cheapest; an empty grid has
// nothing to discount.
void spg_Apply_PriceDiscount()
{
    if (grid().isEmpty())
        return;
    const TPriceGridState& s = spg_State();
    const int decimals = CurrentDocument().Line.SellDecimal;
    const double rate = s.GridVATRate;
    // Starts from the effective price, so a percentage discount or free item already counted in
    // the cheapest candidate lowers the base here as well.
    const double baseExcl = grid().first().EffectivePrice;
    const double baseIncl = sfg_RoundValue(decimals, baseExcl * (1 + rate / 100.0));
    const double discountIncl = s.PriceDiscAmount;
    const double discountExcl =
        rate == 0 ? s.PriceDiscAmount : sfg_RoundValue(decimals, s.PriceDiscAmount / (1 + rate / 100.0));

    TPriceGridItem c;
    c.Priority = 2;
    c.Description = QStringLiteral("clevaPAY Promotion");
    c.PriceExcl = baseExcl - discountExcl;
    c.PriceIncl = baseIncl - discountIncl;
    c.FromQty = s.PriceDiscFromQty;
    c.ToQty = s.PriceDiscToQty;
    c.MinBuy = s.PriceDiscFromQty;
    c.PromoCode = QStringLiteral("Contr");
    c.PromoNo = s.PriceDiscCprNo;
    c.MaxPerCust = 1;
    c.Code = QStringLiteral("CONTR");
    c.EffectivePrice = c.PriceExcl;
    c.ScaleContract = QStringLiteral("N");
    grid().append(c);
    // The new candidate was appended at the end, so the grid is sorted again to restore the
    // cheapest-first order.
    sortGrid();
}

// Adds candidates from the promotions of the item's supplier. Without a cost contract number in
// the document no row is read.
bool spg_LoadSupplierPromos()
{
    const TCurrentDocument& doc = CurrentDocument();
    const TDocLineGroup& l = doc.Line;
    if (!anyNumber(doc.CostContracts))
        return true;
    // Any value of CO 3 other than "L" means average cost here, the same choice the loader makes
    // for the line's cost.
    const bool lastCost = is(sfg_GetTillParam(QStringLiteral("CO"), 3), "L");
    const double costExcl = lastCost ? l.LastCostExcl : l.AvgCostExcl;
    const double costIncl = lastCost ? l.LastCostIncl : l.AvgCostIncl;
    const QString branchDefault = sfg_GetTillParam(QStringLiteral("BRANCH"), 6);

    // The supplier's rows of several contracts mostly share one price code: the item's price
    // for a code is read once.
    QHash<QString, std::pair<double, double>> prices;
    for (const QSqlRecord& r : tSTKCPRSupplierRowsOf(l.Supplier)) {
        // A forced price gets priority 0, the same as a customer deal when CO 67 is "Y"; other
        // promotions share 3 with the percentage rules.
        const QString priority = is(rowText(r, "ForcePrice"), "Y") ? QStringLiteral("0") : QStringLiteral("3");
        QString priceCode = rowText(r, "PriceCode");
        if (priceCode.trimmed().isEmpty())
            priceCode = branchDefault;
        if (!prices.contains(priceCode)) {
            if (!su_GetSellingPrice(l.StockCode, l.LinkCode, priceCode))
                return false;
            // Both amounts are copied because SellingPrice() holds just the last price read, while
            // later rows may come back to this code.
            prices.insert(priceCode, {SellingPrice().Excl, SellingPrice().Incl});
        }
        const double sellExcl = prices.value(priceCode).first, sellIncl = prices.value(priceCode).second;
        // One row can give up to four candidates, one for each percentage above 0. `sign` adds or
        // deducts the markup: 10 % selling minus on 50.00 gives 50 - 5 = 45.00.
        auto add = [&](const char* column, const char* label, const char* code, bool fromCost, int sign) {
            const double p = rowNumber(r, column);
            if (p <= 0)
                return;
            const double baseExcl = fromCost ? costExcl : sellExcl;
            const double baseIncl = fromCost ? costIncl : sellIncl;
            spg_Add_PriceItem(QLatin1String(label) + spg_PercentText(p) + QStringLiteral(" %"), QLatin1String(code),
                              priority, baseExcl + sign * markup(p, baseExcl), baseIncl + sign * markup(p, baseIncl));
        };
        // Cost-plus is the one rule here that starts from the item's cost; the other three start
        // from the selling price read for the row's price code.
        add("CostPlus", "Suppl.Promo.Cost Plus: ", "CONSC", true, 1);
        add("SellMinus", "Suppl.Promo.Sell.Minus: ", "CONSM", false, -1);
        add("SellPlus", "Suppl.Promo.Sell.Plus: ", "CONSP", false, 1);
        add("Discount", "Suppl.Promo.Discount: ", "CONSD", false, -1);
    }
    return true;
}

} // namespace till
