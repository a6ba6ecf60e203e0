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

        // Bin locations of a warehouse and the picker who works each.
        {"STKBinLoc",
         {T("CO"), T("Branch"), T("WH"), T("BinLoc", 20), T("Picker", 10), T("Description")},
         {},
         {{"CO", "Branch", "WH", "BinLoc"}}},

        // Serial numbers sold, by the document that sold them.
        {"STKSerialMst",
         {T("CO"), T("Branch"), T("StockCode", 25), T("LinkCode", 25), T("SerialNo"), T("DebAccount"),
          T("DebDocNo", 40), T("DocTxTp", 6), T("DTODate", 10), T("DTOTime", 8), T("DTOUser", 20), T("DTOMacID", 50)},
         {},
         {{"CO", "Branch", "StockCode", "LinkCode", "DebAccount", "DebDocNo"}}},

        // Serial numbers of an order or quotation line.
        {"ORDSerials",
         {T("CO"), T("Branch"), T("TxTp", 6), T("DocNo", 40), T("StockCode", 25), T("LinkCode", 25), T("SerialNo"),
          T("DTODate", 10), T("DTOTime", 8), T("DTOUser", 20), T("DTOMacID", 50)},
         {},
         {{"CO", "Branch", "TxTp", "DocNo", "StockCode", "LinkCode"}}},

        {"STKMstImages", {T("CO"), T("StockCode", 25), B("ImageData")}, {}, {{"CO", "StockCode"}}},

        // The bill-payment providers' products, as the switch last listed them.
        {"STKBluProducts",
         {T("CO"), T("Branch"), I("ProviderID"), T("ProviderName", 100), I("ProductID"), T("ProductName", 150),
          T("Category", 60), T("Region", 60)},
         {},
         {{"CO", "Branch", "ProviderName", "ProductName"}}},
    };
}

} // namespace till
