#include "core/schema/Schema.h"

namespace till {

// Lines the cashier voided from an open document: one row per voided line and one summed
// row per document. Both carry the open document's working-row key and move with it to the
// final number at completion.
std::vector<TableDef> schemaVoidTables()
{
    std::vector<ColumnDef> header{T("CO", 10),    T("Branch", 10),  T("TxTp", 6),      T("TillNo", 5),
                                  T("DocNo", 15), T("Account", 20), T("TranDate", 10), T("TranTime", 8),
                                  N("TotalVAT"),  N("TotalExcl"),   N("TotalIncl"),    T("VoidType", 10)};
    for (const ColumnDef& c : stampColumns())
        header.push_back(c);
    return {
        // The void upsert names this key: the voids of one document accumulate in one row.
        {"POSVoidsHdr", header, {{"CO", "Branch", "TxTp", "DocNo"}}, {}},
        {"POSVoidsDet",
         {T("CO", 10), T("Branch", 10), T("TxTp", 6), T("TillNo", 5), T("DocNo", 15), T("StockCode", 25),
          T("LinkCode", 25), T("Description1", 50), N("Quantity"), N("PriceExcl"), N("PriceIncl"), N("LineVAT"),
          N("LineTotalExcl"), N("LineTotalIncl"), T("VoidType", 10)},
         {},
         {{"CO", "Branch", "TillNo", "TxTp", "DocNo"}}},
    };
}

} // namespace till
