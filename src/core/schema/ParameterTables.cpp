#include "core/schema/Schema.h"

namespace till {

// Numbered parameters, access rights, transaction types, tenders, tax and currencies.
// All come from the back office; the till only reads them.
std::vector<TableDef> schemaParameterTables()
{
    return {
        // Company level leaves Branch, ModCode and UserCode empty; branch level leaves ModCode
        // and UserCode empty; module level names the module.
        {"SysParameter",
         {T("CO"), T("Branch"), T("ModCode"), T("UserCode"), I("ParamNo"), T("ParamName"), T("ParamValue")},
         {},
         {{"CO", "Branch", "ModCode", "UserCode", "ParamNo"}}},

        {"SysGrpParam",
         {T("CO"), T("UserGroup"), T("ModCode"), I("ParamNo"), T("ParamValue")},
         {},
         {{"UserGroup", "ModCode", "ParamNo"}}},

        {"SysUserParam",
         {T("CO"), T("Branch"), T("ModCode"), T("UserCode"), I("ParamNo"), T("ParamValue")},
         {},
         {{"CO", "Branch", "ModCode", "UserCode"}}},

        // Options: "Y" allowed, "S" one supervisor, "D" two, anything else refused.
        {"SYSGrpAccess",
         {T("CO"), T("UserGroup"), T("ModCode"), I("AccessNo"), T("Options", 1)},
         {},
         // the supervisor load reads without CO, so the group leads
         {{"UserGroup", "ModCode", "AccessNo"}}},

        {"SYSUserAccess",
         {T("CO"), T("Branch"), T("UserCode"), T("ModCode"), I("AccessNo"), T("Options", 1)},
         {},
         {{"CO", "Branch", "UserCode", "ModCode", "AccessNo"}}},

        {"SysTxTp",
         {T("TxTp", 6), T("TxTpDesc"), T("DrCr", 1), T("ApplyTax", 1), T("AllowDiscount", 1), T("AllowGL", 1),
          T("TxTpType", 1), T("ModCode")},
         {},
         {{"TxTp"}}},

        {"SysTender", {T("CO"), T("TenderType"), T("TenderDesc"), I("DisplaySeq")}, {}, {{"CO", "TenderType"}}},

        // TaxRate is a percentage; blank dates mean open-ended.
        {"SysTax", {T("TaxCode"), T("TaxDesc"), N("TaxRate"), T("FromDate", 10), T("ToDate", 10)}, {}, {{"TaxCode"}}},

        {"SYSCodeMaster",
         {T("CO"), T("CodeType"), T("Code"), T("Description"), T("GLAccNo"), T("AllowVAT", 1), T("UserFld2"),
          T("UserFld3", 1)},
         {},
         {{"CO", "CodeType", "Code"}}},

        {"SysCurrencyMst", {T("CCYCode", 5), T("CCYName"), T("CCYSymbol"), I("CCYNumCode")}, {}, {{"CCYCode"}}},

        {"SysCurrencyRates",
         {T("CCYCode", 5), T("CCYRateDate", 10), N("CCYRate")},
         {},
         // newest rate first
         {{"CCYCode", "CCYRateDate"}}},
    };
}

} // namespace till
