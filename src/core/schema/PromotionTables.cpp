#include "core/schema/Schema.h"

namespace till {

// Combo and variant promotions, defined on the branch server and copied to the till by the
// till server; the till only reads them. Rows sit under the stock branch.
std::vector<TableDef> schemaPromotionTables()
{
    return {
        // A fixed set of items sold together for one price, at most MaxCust times a sale.
        {"STKComboHdr",
         {T("CO"), T("Branch"), I("ComboNo"), T("Description", 50), T("FromDate", 10), T("ToDate", 10), T("Status", 1),
          I("MaxCust"), N("SellExcl"), N("SellIncl"), T("CostOverride", 1), N("CostExcl"), N("CostIncl")},
         {{"CO", "Branch", "ComboNo"}},
         {{"CO", "Branch", "FromDate", "ToDate"}}},

        // The components of a combo, in RecID order: an item (stock and link code) or any item
        // of a variant.
        {"STKComboDet",
         {T("CO"),           T("Branch"),          I("ComboNo"),         T("StockCode", 25),
          T("LinkCode", 25), T("VariantCode", 10), T("Description", 50), N("Quantity"),
          N("SellExcl"),     N("SellIncl"),        N("TotalExcl"),       N("TotalIncl"),
          N("PercOfTotal"),  N("DefSellExcl"),     N("DefSellIncl"),     T("CostOverride", 1),
          N("OverCostExcl"), N("OverCostIncl"),    N("CostExcl"),        N("CostIncl")},
         {},
         {{"CO", "Branch", "ComboNo"},
          {"CO", "Branch", "ComboNo", "StockCode", "LinkCode"},
          {"CO", "Branch", "ComboNo", "VariantCode"}}},

        // A price by the quantity of a variant bought in one sale; type "D" for listed debtors,
        // "C" for cash sales, any other type for every customer.
        {"STKVarPromHdr",
         {T("CO"), T("Branch"), I("VarPromNo"), T("Description", 50), T("VarPromType", 1), T("FromDate", 10),
          T("ToDate", 10)},
         {{"CO", "Branch", "VarPromNo"}},
         {{"CO", "Branch", "FromDate", "ToDate"}}},

        // The tiers: unit prices for FromQty to ToQty units of the variant.
        {"STKVarPromDet",
         {T("CO"), T("Branch"), I("VarPromNo"), T("VariantCode", 10), N("FromQty"), N("ToQty"), N("Excl"), N("Incl")},
         {},
         {{"CO", "Branch", "VarPromNo", "VariantCode"}}},

        // The debtors a type "D" promotion is for.
        {"STKVarPromDeb",
         {T("CO"), T("Branch"), I("VarPromNo"), T("Account", 20), T("Name", 50)},
         {{"CO", "Branch", "VarPromNo", "Account"}},
         {}},
    };
}

} // namespace till
