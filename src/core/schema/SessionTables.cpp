#include "core/schema/Schema.h"

namespace till {

// Users, company and branch details, periods and saved grid layouts: read at log-in,
// written by the back office except the password change, new periods and grid layouts.
std::vector<TableDef> schemaSessionTables()
{
    return {
        {"SysUser",
         {T("UserCode"),
          T("UserID"),
          T("UserName"),
          T("UserPswd"),
          T("Status", 1),
          T("PswdDate", 10),
          T("UserGroup"),
          T("DefSalesrep"),
          T("DefAccount"),
          T("DefTillNo"),
          T("DefWH"),
          T("DefBranch"),
          T("Supervisor", 1),
          T("SuperCardNo"),
          I("BioID"),
          T("AllowCash", 1),
          T("AllowCheques", 1),
          T("AllowCreditCards", 1),
          T("AllowVouchers", 1),
          T("AllowTransfers", 1),
          T("AllowWallets", 1),
          T("AllowTenderType1", 1),
          T("AllowTenderType2", 1),
          T("AllowTenderType3", 1),
          T("AllowTenderType4", 1),
          T("TenderType1"),
          T("TenderType2"),
          T("TenderType3"),
          T("TenderType4"),
          T("TenderForm1"),
          T("TenderForm2"),
          T("TenderForm3"),
          T("TenderForm4"),
          N("LimitCash"),
          N("LimitCheques"),
          N("LimitTransfers"),
          N("LimitWallets"),
          N("LimitTenderType1"),
          N("LimitTenderType2"),
          N("LimitTenderType3"),
          N("LimitTenderType4"),
          T("AllowViewCost", 1),
          T("AllowViewProfit", 1),
          T("DefaultPrinter")},
         {},
         // log-in by code, fingerprint by BioID, supervisor key by UserID
         {{"UserCode"}, {"BioID"}, {"UserID"}}},

        {"SysUserGroup", {T("CO"), T("UserGroup"), T("GroupDesc")}, {}, {{"CO", "UserGroup"}}},

        // Fingerprint templates; the screens' error texts call this store SYSUserBiometrics.
        {"SYSBiometricDetl", {I("BioID"), B("FPData")}, {}, {}},

        {"SysCompany",
         {T("CO"), T("COName"), T("COBusAddress1"), T("COBusAddress2"), T("COBusAddress3"), T("COBusAddress4"),
          T("COPhone"), T("COFax"), T("COEMail"), T("CORegNo"), T("COVATNo"), T("COWebSite")},
         {},
         {{"CO"}}},

        {"SYSBranch",
         {T("CO"),
          T("Branch"),
          T("BRName"),
          T("ShortName"),
          T("BRBusAddress1"),
          T("BRBusAddress2"),
          T("BRBusAddress3"),
          T("BRBusAddress4"),
          T("BRPostAddress1"),
          T("BRPostAddress2"),
          T("BRPostAddress3"),
          T("BRPostAddress4"),
          T("BRTel"),
          T("BRFax"),
          T("BREMail"),
          T("BRWebSite"),
          T("TradingBranch"),
          T("BranchCategory"),
          T("BranchType"),
          T("Online", 1),
          T("BRRegNo"),
          T("BRVATNo")},
         {},
         {{"CO", "Branch"}}},

        // Which branch's stock (SHSTK) and debtors (SHDEB) a branch trades with.
        {"SYSBRShare", {T("CO"), T("Branch"), T("SHSTK"), T("SHDEB")}, {}, {{"CO", "Branch"}}},

        {"POSCashiers", {T("CO"), T("Branch"), T("Name"), T("EmplNo"), T("Status")}, {}, {{"CO", "Branch", "Status"}}},

        {"SysSalesReps", {T("CO"), T("Branch"), T("RepCode"), T("RepName")}, {}, {{"CO", "Branch", "RepCode"}}},

        // Accounting periods; AP is "yyyymm". Missing months are created or re-opened at log-in.
        {"SysAP",
         {T("CO"), I("AP"), T("FromDate", 10), T("ToDate", 10), T("YearEnd", 1), T("YearEndRun"), T("APActive", 1),
          T("APOpen", 1), T("GLYear")},
         {{"CO", "AP"}},
         {{"CO", "FromDate", "ToDate"}}},

        // One saved layout per company, user and screen (saved with a merge on that key).
        {"SysSaveGrids",
         {T("CO"), T("UserCode"), T("ScreenID"), T("GridSettings")},
         {{"CO", "UserCode", "ScreenID"}},
         {}},
    };
}

} // namespace till
