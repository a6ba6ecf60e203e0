#pragma once
#include "core/SessionRecords.h"

#include <QString>
#include <optional>

namespace till {

// The customer price grid of the item on the line being captured: every price that could
// apply, one TPriceGridItem each in Glob().PriceGridList, sorted by EffectivePrice (stable:
// equal prices keep the order they were added in). Built for every item loaded.

// Module state of a build. Set to its start values at the start of every build, except the
// pricing quantity, which the callers set before pricing (the stock request's clearing puts
// it back to 0).
struct TPriceGridState {
    QString GridPriceCode;
    double CostPlusPerc = 0;
    double SellPlusPerc = 0;
    double SellMinusPerc = 0;
    // The cost a cost-plus rule marks up; CostBaseSet says whether a rule of this build gave
    // one. Without one no cost-plus candidate is made.
    double CostBaseExcl = 0;
    double CostBaseIncl = 0;
    bool CostBaseSet = false;
    double DefaultExcl = 0;
    double DefaultIncl = 0;
    double BaseExcl = 0; // where the line's BasePrice and the sales screen's re-pricing start
    double BaseIncl = 0;
    double PriceDiscAmount = 0;
    double PriceDiscFromQty = 1;
    double PriceDiscToQty = 999999;
    QString PriceDiscCprNo;
    double GridVATRate = 0;
    double PricingQty = 0;
};
TPriceGridState& spg_State();

// Builds the grid for the line's item and the document's customer; an empty grid for a
// split-code line. False when a loader failed and passed its failure on (its dialog was shown); the
// grid keeps the candidates added so far.
bool spg_LoadPriceGrid();

bool spg_LoadDefaultPrice();
bool spg_ReLoadDefaultPrice();
bool spg_LoadDebtorDeals(const QString& account, const QString& stockCode, const QString& linkCode);
bool spg_LoadDebtorPricing();
bool spg_LoadDeptPrice(const QString& account);
bool spg_LoadItemPrice(const QString& account);
bool spg_Kit_Cost_Calculation();
// Appends a rule candidate: window 1 to 9999999, minimum buy 1, no deal, EffectivePrice the
// excl price; a priority that is not a number counts as 9.
void spg_Add_PriceItem(const QString& description, const QString& code, const QString& priority, double excl,
                       double incl);

// Contract and supplier-promotion candidates from the contract rows the session holds.
bool spg_LoadContracts();
bool spg_LoadSupplierPromos();
// The contract price discount, taken from the cheapest candidate; the grid is sorted again.
void spg_Apply_PriceDiscount();

// Chooses the line's price from the grid: prices, allowed discounts, promotion code and
// number, deal fields and the price before the deal. Nothing for a split-code line.
void spg_SelectBestPrice();
// The cheapest candidate for the pricing quantity after a quantity change, none when the
// price is a deal or forced; sets the line's promotion code and number and, for contracts,
// the per-customer limit, the loyalty flag and the line status. The caller applies it.
std::optional<TPriceGridItem> spg_Select_QtyPrice();

// Texts the grid writes: a percentage in the till's general number format.
QString spg_PercentText(double percent);

} // namespace till
