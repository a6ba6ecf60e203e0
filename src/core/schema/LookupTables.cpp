/*
 * Describes the suite's pick-list tables as plain data: each call builds a fresh vector of
 * TableDef values and keeps no state, so there is no order of calls to respect. Nearly all entries
 * go through a small helper that turns a name, some columns and one key into a definition with a
 * single non-unique index. The coin table is written out in full, because it needs a unique key as
 * well as an index on other columns. A key is a list of column names matched by spelling alone, so
 * renaming a column means changing it in both places of its entry.
 */
#include "core/schema/Schema.h"

namespace till {

namespace {
// A pick-list table: its columns and the key its list filters and orders by.
TableDef lookup(const char* name, std::vector<ColumnDef> columns, std::vector<const char*> key)
{
    // The empty braces are the unique keys, so a lookup table accepts rows that repeat its key.
    // STKSubDept relies on this: its key is CO and DeptCode, and two sub-departments of one
    // department share both values. The braces around the moved key make it one index over several
    // columns: {"CO", "Branch", "WH"} gives a single three-column index, not three indexes. The
    // key stores bare pointers, not copies of the text, so pass string literals, which live as
    // long as the program; a pointer into a temporary string would dangle once the definition is
    // returned.
    return {name, std::move(columns), {}, {std::move(key)}};
}
} // namespace

// The named pick lists. Most serve other modules of the suite that share the till database;
// the till itself fills lists from only a few of them. Every column is text unless stated.
std::vector<TableDef> schemaLookupTables()
{
    // Column order within a key matters, since an index serves a search by its leading columns.
    // Every table here with a CO column has it first in its key, followed by Branch where the
    // table has one; the others, GLGCBTxTp among them, start at their own code. The coin table's
    // unique key stops one company from holding a CoinCode twice, while two coins of equal value
    // may coexist. CoinValue is numeric so that 5 sorts before 10; as text, "10" would come first.
    // In SVMTechBillCodes the key stops at TechCode, so one TechCode can have many BillCode rows.
    return {
        // The company's coins and notes, counted at a pickup by value.
        {"SYSCoinMaster",
         {T("CO"), T("CoinCode"), T("Description"), N("CoinValue"), T("CoinType", 1)},
         {{"CO", "CoinCode"}},
         {{"CO", "CoinValue"}}},
        lookup("SysWH", {T("CO"), T("Branch"), T("WH"), T("WHName")}, {"CO", "Branch", "WH"}),
        lookup("SysBank", {T("CO"), T("Name"), T("Code")}, {"CO", "Name"}),
        lookup("SysBuyer", {T("CO"), T("BuyerCode"), T("BuyerName")}, {"CO", "BuyerCode"}),
        lookup("SYSBudgetPeriods", {T("CO"), T("ModCode"), T("BudYear"), T("FromAP"), T("ToAP")},
               {"CO", "ModCode", "BudYear"}),

        lookup("STKDept", {T("CO"), T("DeptCode"), T("Description")}, {"CO", "DeptCode"}),
        lookup("STKSubDept", {T("CO"), T("SubDept"), T("Description"), T("DeptCode")}, {"CO", "DeptCode"}),
        lookup("STKPack", {T("CO"), T("PackSize"), T("Description")}, {"CO", "PackSize"}),
        lookup("STKMstGLPostGroup", {T("CO"), T("GroupCode"), T("Description")}, {"CO", "GroupCode"}),
        lookup("STKProperty", {T("CO"), T("PropNo"), T("PropCode"), T("PropDescription")},
               {"CO", "PropNo", "PropCode"}),
        lookup("STKProdGrowers", {T("CO"), T("Branch"), T("GrowerCode"), T("GrowerName")},
               {"CO", "Branch", "GrowerCode"}),
        lookup("STKProdSites", {T("CO"), T("Branch"), T("SiteCode"), T("SiteName")}, {"CO", "Branch", "SiteCode"}),

        lookup("CRDGroups", {T("CO"), T("GroupCode"), T("Description")}, {"CO", "GroupCode"}),
        // The list can be narrowed to reasons with one of the six flags set.
        lookup("CRDClaimRsn",
               {T("CO"), T("ClaimCode"), T("Description"), T("UpdateStockValue", 1), T("UpdateRebate", 1),
                T("PriceDifference", 1), T("OtherIncome", 1), T("SettlementDisc", 1), T("TallyClaim", 1)},
               {"CO", "ClaimCode"}),
        lookup("CRDRebateCode", {T("CO"), T("RebateCode"), T("Description")}, {"CO", "RebateCode"}),
        lookup("CRDCategory", {T("CO"), T("Category"), T("Description")}, {"CO", "Category"}),
        lookup("CRDBuyers", {T("CO"), T("BuyerCode"), T("BuyerName"), T("BuyerType")}, {"CO", "BuyerCode"}),
        lookup("CRDFileCats", {T("CO"), T("CatCode"), T("Description")}, {"CO", "CatCode"}),
        lookup("PURCardRule", {T("CO"), T("RuleCode"), T("Description")}, {"CO", "RuleCode"}),

        lookup("GLGBankMaster", {T("CO"), T("BankCode"), T("BankName")}, {"CO", "BankCode"}),
        lookup("GLGAccCategory", {T("CO"), T("GLCategory"), T("Description")}, {"CO", "GLCategory"}),
        lookup("GLGCBTxTp", {T("TxTp"), T("Description"), T("DrCr", 1)}, {"TxTp"}),
        lookup("GLGCostCenterMaster", {T("CO"), T("CostCenter"), T("Description")}, {"CO", "CostCenter"}),

        lookup("DEBArea", {T("CO"), T("Area"), T("Description")}, {"CO", "Area"}),
        lookup("DEBCategory1", {T("CO"), T("Category1"), T("Description")}, {"CO", "Category1"}),
        lookup("DEBCategory2", {T("CO"), T("Category2"), T("Description")}, {"CO", "Category2"}),
        lookup("DEBGroup", {T("CO"), T("CustGroup"), T("Description")}, {"CO", "CustGroup"}),
        lookup("DEBRegion", {T("CO"), T("Region"), T("Description")}, {"CO", "Region"}),
        lookup("DEBRoute", {T("CO"), T("Route"), T("Description")}, {"CO", "Route"}),
        lookup("DEBCRMMaster", {T("CO"), T("CRMCode"), T("CRMName"), T("DefBranch")}, {"CO", "CRMCode"}),

        lookup("POSVIPCardTypes", {T("CO"), T("CardType"), T("Description")}, {"CO", "CardType"}),
        lookup("POSVIPCategory", {T("CO"), T("VIPCatCode"), T("Description")}, {"CO", "VIPCatCode"}),
        lookup("POSVIPContracts", {T("CO"), T("VIPContCode"), T("Description")}, {"CO", "VIPContCode"}),
        lookup("POSVIPGrades", {T("CO"), T("VIPGradeCode"), T("Description")}, {"CO", "VIPGradeCode"}),
        lookup("POSVIPPackage", {T("CO"), T("VIPPackCode"), T("Description")}, {"CO", "VIPPackCode"}),

        lookup("FLTMaster", {T("CO"), T("RegNo"), T("Description")}, {"CO", "RegNo"}),
        lookup("FLTVehTypes", {T("CO"), T("VehType"), T("Description")}, {"CO", "VehType"}),

        lookup("POSCOFTillMst", {T("CO"), T("Branch"), T("COFTillNo"), T("Name")}, {"CO", "Branch", "COFTillNo"}),
        lookup("SVMTechMaster", {T("CO"), T("Branch"), T("TechCode"), T("TechName")}, {"CO", "Branch", "TechCode"}),
        // Bill codes are described by SYSCodeMaster rows of code type "SVMBIL".
        lookup("SVMTechBillCodes", {T("CO"), T("Branch"), T("TechCode"), T("BillCode")}, {"CO", "Branch", "TechCode"}),

        // Suite-wide lists without a company column.
        lookup("QKMCRDCategory", {T("Category"), T("Description")}, {"Category"}),
        lookup("QKMCRDClaimRsn", {T("ClaimCode"), T("Description")}, {"ClaimCode"}),
        lookup("QKMCRDGroups", {T("GroupCode"), T("Description")}, {"GroupCode"}),
        lookup("QKMCRDRebateCode", {T("RebateCode"), T("Description")}, {"RebateCode"}),
        lookup("QKMVIPCardTypes", {T("CardType"), T("Description")}, {"CardType"}),
        lookup("QKMVIPCategory", {T("VIPCatCode"), T("Description")}, {"VIPCatCode"}),
        lookup("QKMVIPContracts", {T("VIPContCode"), T("Description")}, {"VIPContCode"}),
        lookup("QKMVIPGrades", {T("VIPGradeCode"), T("Description")}, {"VIPGradeCode"}),
        lookup("QKMVIPPackage", {T("VIPPackCode"), T("Description")}, {"VIPPackCode"}),
    };
}

} // namespace till
