#pragma once
#include <QString>

namespace till {

// Builds the session of Glob().LoginUserCode from the till database: profile, company,
// branch, group, parameters, access rules, till settings, tender names, VAT rates and the
// accounting period. False with the reason in Glob().LoginMessage; values loaded before the
// failing step stay.
bool sli_LoadSession();

// The loaders. Each answers true or false; on false the reason is in Glob().SessionLoadError.
bool siu_Load_UserProfile();
bool siu_LoadCompParams();
bool siu_LoadBranchParams();
bool siu_LoadSharedBranches();
bool siu_LoadUserGroup();
bool siu_LoadUserParams();
bool siu_LoadUserAccess();
bool siu_Load_Till_Params();
bool siu_LoadModuleParams();
bool siu_LoadParamArray(const QString& modCode, const QString& branch);
bool siu_LoadTenderNames();
bool sui_LoadVATRates();
bool sui_GetTerminalID();
// The accounting period containing the date ("yyyy/mm/dd"); creates the year's periods
// when there is none.
bool sui_Load_Period(const QString& date);
// Creates (or re-opens) `count` monthly periods starting with the date's month.
bool siu_CreatePeriod(const QString& date, int count);

// A supervisor's parameters ("SUPER") and rights, for the supervisor check.
bool siu_LoadSuperGroupParams(const QString& userCode, const QString& userGroup);
bool siu_LoadSuperAccessParams(const QString& userCode, const QString& userGroup);

// True only when the stored option of the group / the user for the function is "Y".
bool siu_CheckGrpAccess(const QString& userGroup, const QString& modCode, int accessNo);
bool siu_CheckUserAccess(const QString& userCode, const QString& modCode, int accessNo);

} // namespace till
