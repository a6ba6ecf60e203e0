#include "core/schema/Schema.h"

namespace till {

namespace {
std::vector<ColumnDef> stamped(std::vector<ColumnDef> columns)
{
    for (const ColumnDef& c : stampColumns())
        columns.push_back(c);
    return columns;
}
} // namespace

// Debtor, stock, price and contract master data the till reads for a sale. The till server
// keeps these current from the branch; the till never writes them (except deleting a shown
// balance row). Debtor rows sit under the debtor branch, stock and contract rows under the
// stock branch.
std::vector<TableDef> schemaMasterTables()
{
    return {
        {"DEBMaster",
         {T("CO"),
          T("Branch"),
          T("Account"),
          T("Name"),
          T("TradeName"),
          T("LegalName"),
          T("MainAccount"),
          T("Telephone"),
          T("Telephone2"),
          T("CellPhone"),
          T("Fax"),
          T("Contact"),
          T("EMail"),
          T("VATNumber"),
          T("CORegNo", 20),
          T("BPNumber"),
          T("VATIndicator", 1),
          T("Salesrep"),
          T("PriceCat"),
          T("AccountType"),
          T("IDNo"),
          T("AllowPromo", 1),
          N("CostPlus"),
          N("CostPlusF"),
          T("CostPlusCode", 1),
          T("PostAddress1"),
          T("PostAddress2"),
          T("PostAddress3"),
          T("PostAddress4"),
          T("PostCode"),
          T("BusAddress1"),
          T("BusAddress2"),
          T("BusAddress3"),
          T("BusAddress4"),
          T("BusPostCode"),
          T("LicenseNo"),
          T("LicenseExpDate"),
          T("SellPlusPromo", 1),
          T("SellMinusPromo", 1),
          N("SellPlus"),
          N("SellMinus"),
          T("InHouse", 1),
          T("GroupCode"),
          T("Status", 1),
          T("SaleType"),
          T("Consolidate", 1),
          T("DeptPrice", 1),
          T("ItemPrice", 1),
          T("InterComp", 1),
          T("DebDeal", 1),
          T("BlockReturns", 1),
          T("BankName"),
          T("BankAccName"),
          T("BankAccNo"),
          N("BankCheqLimit"),
          T("LimitChk", 1),
          N("CreditLimit"),
          N("TempCRLimit"),
          T("TempCRLimitDate", 10),
          T("PreAuthInd", 1),
          T("BEESInd", 1),
          T("BEESAccountID"),
          T("Notepad"),
          I("TermFromValue"),
          T("TermFromType", 1),
          T("TermFrom"),
          T("MonthEnd")},
         {},
         {{"CO", "Branch", "Account"}}},

        // Balance and ageing per account and period, written by the till server on request.
        {"DEBBalance",
         stamped({T("CO"), T("Branch"), T("Account"), I("AP"), N("DCurr"), N("D030"), N("D060"), N("D090"), N("D120"),
                  N("D150"), N("D180"), N("DOver")}),
         {},
         {{"CO", "Branch", "Account", "AP"}}},

        // Debtor contacts; those with MailInv "Y" receive e-mailed invoices.
        {"DEBContacts",
         stamped({T("CO"), T("Branch"), T("Account"), T("ContactName"), T("Telephone"), T("Email"), T("MailInv", 1)}),
         {},
         {{"CO", "Branch", "Account"}}},

        {"STKMaster",
         stamped({T("CO"), T("Branch"), T("StockCode", 25), T("LinkCode", 25), T("StockType", 1), T("Barcode", 25),
                  I("Units"), I("Singles"), T("Description1", 50), T("Description2", 50), T("Description3"),
                  T("Descriptions"), T("VATCode"), T("DeptCode"), T("SubDept"), T("SaleGroup"), T("SerialTrack", 1),
                  T("PackSize"), T("TileSize"), T("TileGrade"), T("TileItem", 1), T("Variant"), N("SQMBox"),
                  N("Weight"), T("BinLocation"),
                  // rebates arrive as text and are converted when an item is loaded
                  T("RebateLastExcl"), T("RebateAvgExcl"), T("Status", 1), T("Supplier"), T("SuppCode"),
                  T("SellBelowCost", 1), T("CustomsGroup"), T("KitFunction"), T("KitPrint", 1), T("ScaleType"),
                  T("ScaleItem", 1), T("ScalePrice"), T("ChangeSelling", 1), T("Food", 1), T("WeightedItem", 1),
                  T("DispatchItem", 1), T("DispatchWH"), T("Property09"), T("Property10"), N("LastCostExcl"),
                  N("LastCostIncl"), N("AvgCostExcl"), N("AvgCostIncl"), N("BuyCostExcl"), N("BuyCostIncl"),
                  N("ListCostExcl"), N("ListCostIncl"), N("CustomVATRate"), N("CustomsRate"), N("MiscGP"),
                  I("QtyDecimal"), I("CostDecimal"), I("SellDecimal"), I("PackCase"), I("CasePall"), I("WTCaseStart"),
                  I("WTCaseLength"), I("WTCaseFactor"), T("GLPostGroup"), N("FabricGramsMeter"), T("SizeItem", 1),
                  T("NegativeQty", 1), T("DCItem", 1), T("CostCode"), T("Express", 1), T("Category1"), T("Category2"),
                  T("Category3"), T("Category4"), N("SugSell"), I("SellByDays"), T("VirtualCard")}),
         {},
         // Every way a scan finds an item: code, barcode, supplier code, link code.
         {{"CO", "Branch", "StockCode", "LinkCode"},
          {"CO", "Branch", "Barcode"},
          {"CO", "Branch", "SuppCode"},
          {"CO", "Branch", "LinkCode"}}},

        // A second barcode of an item (an outer carton, a supplier's own label).
        {"STKAltBarCodes",
         {T("CO"), T("Branch"), T("Barcode", 25), T("StockCode", 25), T("LinkCode", 25), T("Description1", 50)},
         {},
         {{"CO", "Branch", "Barcode"}}},

        // The members of a kit and how many of each one kit holds; KitFixedCost "Y" parts carry
        // no cost-plus markup.
        {"STKKitMaster",
         {T("CO"), T("Branch"), T("StockCode", 25), T("KitStockCode", 25), T("KitLinkCode", 25), N("KitQty"),
          T("KitFixedCost", 1)},
         {},
         {{"CO", "Branch", "StockCode"}}},

        // Quick-scan buttons of the sales screen: one item each, or a sub-menu of buttons.
        {"STKQuickScan",
         {T("CO"), T("Branch"), I("ButtonSeq"), T("ShortName"), T("ItemType", 1), T("StockCode", 25), T("LinkCode", 25),
          N("Quantity"), T("MenuCode")},
         {},
         {{"CO", "Branch", "ButtonSeq"}}},

        {"STKQuickScanSubMenu",
         {T("MenuCode"), I("ButtonSeq"), T("StockCode", 25), T("LinkCode", 25), T("Description1", 50), T("ShortName"),
          N("Quantity"), T("ItemType", 1)},
         {},
         {{"MenuCode", "ButtonSeq"}}},

        // Selling prices by price code; a blank ToDate stays open.
        {"STKPrice",
         stamped({T("CO"), T("Branch"), T("StockCode"), T("LinkCode"), T("PriceCode", 5), T("Description"),
                  T("FromDate", 10), T("ToDate", 10), N("Excl"), N("Incl"), N("MUP"), N("GP"), N("DiscP"), N("DiscV"),
                  N("MaxDiscP"), N("MaxDiscV")}),
         {},
         {{"CO", "Branch", "StockCode", "LinkCode", "PriceCode"}}},

        {"STKMstSplitCodes",
         {T("CO"), T("Branch"), I("SplitCode"), T("StockCode"), I("Units"), N("PriceExcl"), N("PriceIncl")},
         {},
         {{"CO", "Branch", "SplitCode"}}},

        // Contract price rules: CPRType says who the contract is for, PriceRule "C" marks a
        // cost-based (supplier) promotion.
        {"STKCPRHdr",
         {T("CO"), T("Branch"), T("CPRNo"), T("CPRType", 1), T("PriceRule", 1), T("Scale", 1), T("Description"),
          T("FromDate", 10), T("ToDate", 10)},
         {},
         {{"CO", "Branch", "CPRNo"}}},

        {"STKCprDet",
         {T("CO"),           T("Branch"),        T("CPRNo"),        T("PRCode", 5),
          T("StockCode"),    T("LinkCode"),      T("Description1"), N("PriceDiscount"),
          N("FromQty"),      N("ToQty"),         N("PriceExcl"),    N("PriceIncl"),
          N("DiscountPerc"), T("FreeStockCode"), T("FreeLinkCode"), T("FreeDescription1"),
          N("FreeQty"),      N("FreePer"),       N("MaxQty"),       I("Units"),
          N("MinBuy")},
         {},
         {{"CO", "Branch", "CPRNo", "StockCode", "LinkCode"}}},

        {"STKCPRSupplier",
         {T("CO"), T("Branch"), T("CPRNo"), T("Account"), T("PriceCode", 5), N("CostPlus"), N("SellPlus"),
          N("SellMinus"), N("Discount"), T("ForcePrice", 1)},
         {},
         {{"CO", "Branch", "CPRNo"}}},

        // Debtors of a debtor-list contract.
        {"STKCPRDeb", {T("CO"), T("Branch"), T("CPRNo"), T("Account")}, {}, {{"CO", "Branch", "CPRNo", "Account"}}},

        // Loyalty member categories a contract applies to.
        {"STKCPRVIPCats", {T("CO"), T("Branch"), T("CPRNo"), T("VIPCatCode")}, {}, {{"CO", "Branch", "CPRNo"}}},

        {"POSVIPMemCats", {T("VIPNo"), T("VIPCatCode")}, {}, {{"VIPNo", "VIPCatCode"}}},

        // A customer's own price for an item over a period, and who set it up.
        {"DEBDeals",
         stamped({T("CO"), T("Branch"), T("Account"), T("StockCode", 25), T("LinkCode", 25), T("DealNo"),
                  N("PriceExcl"), N("PriceIncl"), T("FromDate", 10), T("ToDate", 10), N("MinimumBuy")}),
         {},
         {{"CO", "Branch", "Account", "StockCode", "LinkCode"}}},

        // A customer's pricing rule per department and per item.
        {"DEBDeptPrice",
         {T("CO"), T("Branch"), T("Account"), T("DeptCode"), T("PriceCode", 5), N("CostPlus"), N("SellMinus"),
          N("SellPlus")},
         {},
         {{"CO", "Branch", "Account", "DeptCode"}}},

        {"DEBStockPrice",
         {T("CO"), T("Branch"), T("Account"), T("StockCode", 25), T("PriceCode", 5), N("CostPlus"), N("SellMinus"),
          N("SellPlus")},
         {},
         {{"CO", "Branch", "Account", "StockCode"}}},

        // The retailer's commission on prepaid vouchers, per provider and voucher category.
        {"POSAirTimeMaster",
         {T("CO"), T("Branch"), T("Manufacturer", 50), T("CatCode", 50), T("DiscType", 1), N("DiscValue")},
         {{"CO", "Branch", "Manufacturer", "CatCode"}},
         {}},

        // Loyalty point movements; the balance is the sum signed by DrCr.
        {"POSVIPTxan", {T("VIPNo"), T("DrCr", 1), I("Points")}, {}, {{"VIPNo"}}},
    };
}

} // namespace till
