#include "core/schema/Schema.h"

namespace till {

// Stock facts the till shows beside a sale: the on-hand balances the till server fetched on
// request, and the item pictures.
std::vector<TableDef> schemaStockInfoTables()
{
    return {
        // One row per warehouse; the stamps tell the cashier how fresh the balance is.
        {"STKTempBal",
         {T("CO"), T("Branch"), T("StockCode", 25), T("WH"), N("Onhand"), T("DTODate", 10), T("DTOTime", 8),
          T("DTOUser", 20), T("DTOMacID", 50)},
         {},
         {{"CO", "Branch", "StockCode"}}},

        {"STKMstImages",
         {T("CO"), T("StockCode", 25), B("ImageData")},
         {},
         {{"CO", "StockCode"}}},
    };
}

} // namespace till
