/*
 * Fills the global session state for a till login: user, company, branch, parameters, access
 * rules, till, tender names, tax rates and accounting period. sli_LoadSession runs the loaders in
 * a fixed order, because later ones read what earlier ones stored in Glob(), and it stops at the
 * first failure. A failing loader leaves its reason in SessionLoadError, which then becomes the
 * login message. Rights and parameters come in two layers: the group's rows are loaded first, then
 * the user's own rows override them by number. The supervisor loaders and the single access checks
 * are separate entry points and rely on the session's company being set already.
 */
#include "core/SessionLoad.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"

#include <QDate>

namespace till {

namespace {

// Prefix of the error texts built here, so a message names the unit and then the routine.
const QString kUnit = QStringLiteral("SysInitUser");
// Some reads are tied to this module code, while others follow ModuleCode from the globals. The
// two are not interchangeable when a query is changed.
const QString kTIL = QStringLiteral("TIL");
// An empty text, never a null one: a null binds as NULL, which no level column holds.
const QString kEmpty = QStringLiteral("");

// The %1 to %3 places in these texts are filled by the loader that reports them, in the order of
// its arg() call.
const char* const kInvalidUser = "The User Code: \"%1\" is INVALID.";
const char* const kNoTenders = "The User: \"%1\" has NO Tender Types Defined.";
const char* const kNoCompany = "Information NOT FOUND FOR COMPANY: \"%1\".";
const char* const kNoCompanyParams = "Company Parameters NOT FOUND FOR COMPANY: \"%1\".";
const char* const kNoBranch = "No Branch Data FOUND FOR [\"COMAPNY: %1 - BRANCH: %2\"].";
const char* const kNoGroup = "The User Group: \"%1\"  NOT FOUND.";
const char* const kNoGroupParams = "There are NO Default User Group Parameters for Group: \"%1\".";
const char* const kNoTill = "The Default TILL is not loaded on the TILL Master File\rPlease load a default till. "
                            "[%1/%2/%3]\rThis Session cannot continue...";
// Has no placeholder: siu_Load_Till_Params appends the till number to the end.
const char* const kNoCashup = "NO Cashup Number Generated for This TILL : ";
const char* const kNoTenderNames = "NO Tender Names DEFINED. COMPANY: \"%1\".";
const char* const kNoVatRates = "NO VAT Rates Found.";
const char* const kNoSuperParams = "There are no parameters for User Group \"%1\".";
const char* const kNoPeriods = "Accounting Periods NOT FOUND";

QString text(const char* t) { return QString::fromUtf8(t); }

// Always returns false, so a loader can store the reason and leave in one statement. A later
// failure overwrites an earlier reason.
bool fail(const QString& reason)
{
    Glob().SessionLoadError = reason;
    return false;
}

// "[SysInitUser.<routine>] SQL Error reading object "<object>". Reason: "<reason>"."
bool readFailed(const char* routine, const char* object, const TillQuery& q)
{
    // All four values go into a single arg() call, so a percent sign inside the database's error
    // text is not mistaken for a placeholder.
    return fail(QStringLiteral("[%1.%2] SQL Error reading object \"%3\". Reason: \"%4\".")
                    .arg(kUnit, QString::fromLatin1(routine), QString::fromLatin1(object), q.error()));
}

// Appends without looking for an existing entry, so two rows with the same code and number give
// two entries. Use overrideParam where a value has to replace another.
void addParam(TParameterList& list, const QString& code, int number, const QString& name, const QString& value)
{
    TParameter p;
    p.ParamCode = code;
    p.ParamNo = number;
    p.ParamName = name;
    p.ParamValue = value;
    list.append(p);
}

// The first entry of the code and number takes the value; without one a new entry is added.
void overrideParam(TParameterList& list, const QString& code, int number, const QString& value)
{
    // Only the first match changes; further entries with the same code and number keep their
    // value. Overriding twice leaves the last value given.
    for (TParameter& p : list)
        if (p.ParamCode == code && p.ParamNo == number) {
            p.ParamValue = value;
            return;
        }
    // The name stays empty here, because the override rows are passed on without one.
    addParam(list, code, number, QString(), value);
}

// Appends unconditionally, like addParam; overrideRule is the one that looks for an existing rule
// first.
void addRule(TAccessRuleList& list, const QString& modCode, int number, const QString& value)
{
    TAccessRule r;
    r.ModCode = modCode;
    r.AccessNo = number;
    r.AccessValue = value;
    list.append(r);
}

// The access rule counterpart of overrideParam: the first rule with the module and number takes
// the value, and a missing one is added. A user can therefore hold a right that the group has no
// row for.
void overrideRule(TAccessRuleList& list, const QString& modCode, int number, const QString& value)
{
    for (TAccessRule& r : list)
        if (r.ModCode == modCode && r.AccessNo == number) {
            r.AccessValue = value;
            return;
        }
    addRule(list, modCode, number, value);
}

// Appends every row of a SysParameter read under the code.
void appendParams(TillQuery& q, const QString& code)
{
    // Adds to the shared list and never clears it. sli_LoadSession empties the list once before
    // the loaders run; running a loader again on its own would add its entries a second time.
    while (q.next())
        addParam(Glob().TillParamList, code, q.toInt(QStringLiteral("ParamNo")), q.str(QStringLiteral("ParamName")),
                 q.str(QStringLiteral("ParamValue")));
}

// Year first and zero-padded, so comparing two such texts gives the same order as comparing the
// dates. readPeriod's range test and siu_CreatePeriod's fixed positions both rely on this form.
QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }

// Reads the period containing the date; false when there is none.
bool readPeriod(const QString& date, bool& found)
{
    // The return value tells only whether the read worked; found tells whether a period exists. A
    // caller has to test both.
    found = false;
    // Both ends of the range are included, so the first and the last day of a month belong to its
    // period. If ranges overlap, the lowest AP is taken.
    TillQuery q(QStringLiteral("SELECT AP FROM SysAP WHERE CO = ? AND FromDate <= ? AND ToDate >= ? ORDER BY AP"),
                {Glob().SessionCO, date, date});
    if (!q.open())
        return readFailed("sui_Load_Period", "SysAP", q);
    // SessionPeriod is left as it was when no period matches.
    if (q.next()) {
        Glob().SessionPeriod = q.toInt(QStringLiteral("AP"));
        found = true;
    }
    return true;
}

} // namespace

// Takes slots 1 to 4. Any other number falls through to slot 4 rather than failing, so callers
// must keep n in range.
const QString& TUserProfile::allowTenderType(int n) const
{
    switch (n) {
    case 1:
        return AllowTenderType1;
    case 2:
        return AllowTenderType2;
    case 3:
        return AllowTenderType3;
    default:
        return AllowTenderType4;
    }
}

// Pairs with allowTenderType: the same n gives the tender code of the slot whose right is tested
// there. Out of range numbers also give slot 4.
const QString& TUserProfile::tenderType(int n) const
{
    switch (n) {
    case 1:
        return TenderType1;
    case 2:
        return TenderType2;
    case 3:
        return TenderType3;
    default:
        return TenderType4;
    }
}

// Has to run first: it supplies the user code, user group, till number and tender slots that later
// loaders use in their queries. The user is looked up by LoginUserCode alone, without the company.
bool siu_Load_UserProfile()
{
    SysGlobals& g = Glob();
    const QString user = g.LoginUserCode;
    TillQuery q(QStringLiteral("SELECT * FROM SysUser WHERE UserCode = ?"), {user});
    if (!q.open())
        return readFailed("siu_Load_UserProfile", "SysUser", q);
    if (!q.next())
        return fail(text(kInvalidUser).arg(user));

    // Short readers for the current row. They hold q by reference, so they are valid only while q
    // exists and stays on this row.
    auto s = [&q](const char* c) { return q.str(QString::fromLatin1(c)); };
    auto d = [&q](const char* c) { return q.toDbl(QString::fromLatin1(c)); };
    // The session takes the code as the database row holds it, not as it was typed at login.
    g.SessionUserCode = s("UserCode");
    g.SessionUserGroup = s("UserGroup");
    g.SessionSalesRepCode = s("DefSalesrep");
    g.DefaultCashAccount = s("DefAccount");

    TUserProfile& u = g.UserProfile;
    // Starts from a blank profile, so a field that is not assigned below cannot carry over from
    // the previous user.
    u = TUserProfile{};
    u.UserName = s("UserName");
    u.DefWH = s("DefWH");
    u.DefBranch = s("DefBranch");
    u.Supervisor = s("Supervisor");
    u.SuperCardNo = s("SuperCardNo");
    u.AllowCash = s("AllowCash");
    u.AllowCheques = s("AllowCheques");
    u.AllowCreditCards = s("AllowCreditCards");
    u.AllowVouchers = s("AllowVouchers");
    u.AllowTransfers = s("AllowTransfers");
    u.AllowWallets = s("AllowWallets");
    u.AllowTenderType1 = s("AllowTenderType1");
    u.AllowTenderType2 = s("AllowTenderType2");
    u.AllowTenderType3 = s("AllowTenderType3");
    u.AllowTenderType4 = s("AllowTenderType4");
    u.TenderType1 = s("TenderType1");
    u.TenderType2 = s("TenderType2");
    u.TenderType3 = s("TenderType3");
    u.TenderType4 = s("TenderType4");
    u.TenderForm1 = s("TenderForm1");
    u.TenderForm2 = s("TenderForm2");
    u.TenderForm3 = s("TenderForm3");
    u.TenderForm4 = s("TenderForm4");
    u.LimitCash = d("LimitCash");
    u.LimitCheques = d("LimitCheques");
    u.LimitTransfers = d("LimitTransfers");
    u.LimitWallets = d("LimitWallets");
    u.LimitTenderType1 = d("LimitTenderType1");
    u.LimitTenderType2 = d("LimitTenderType2");
    u.LimitTenderType3 = d("LimitTenderType3");
    u.LimitTenderType4 = d("LimitTenderType4");
    u.AllowViewCost = s("AllowViewCost");
    // Only a first choice: sli_LoadSession replaces it when SlipPrinterSetting is not blank.
    g.SessionPrinter = s("DefaultPrinter");
    // siu_Load_Till_Params and sui_GetTerminalID find their rows by this number, so it must be set
    // before they run.
    g.SessionTillNo = g.TillCode;

    // A user needs at least one tender right of exactly "Y"; a lower case "y" does not count. When
    // none is found the load fails, although the session fields above have been filled by then.
    const QString rights[] = {u.AllowCash,        u.AllowCheques,    u.AllowCreditCards, u.AllowVouchers,
                              u.AllowTransfers,   u.AllowWallets,    u.AllowTenderType1, u.AllowTenderType2,
                              u.AllowTenderType3, u.AllowTenderType4};
    for (const QString& r : rights)
        if (r == QLatin1String("Y"))
            return true;
    return fail(text(kNoTenders).arg(user));
}

// Needs SessionCO to be set by the caller of the session load. Company parameters are stored under
// the code "CO".
bool siu_LoadCompParams()
{
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT * FROM SysCompany WHERE CO = ?"), {g.SessionCO});
    if (!q.open())
        return readFailed("siu_LoadCompParams", "SysCompany", q);
    if (!q.next())
        return fail(text(kNoCompany).arg(g.SessionCO));
    TCompanyDetails& c = g.CompanyDetails;
    c.COName = q.str(QStringLiteral("COName"));
    c.COBusAddress1 = q.str(QStringLiteral("COBusAddress1"));
    c.COBusAddress2 = q.str(QStringLiteral("COBusAddress2"));
    c.COBusAddress3 = q.str(QStringLiteral("COBusAddress3"));
    c.COBusAddress4 = q.str(QStringLiteral("COBusAddress4"));
    c.COPhone = q.str(QStringLiteral("COPhone"));
    c.COFax = q.str(QStringLiteral("COFax"));
    c.COEMail = q.str(QStringLiteral("COEMail"));
    c.CORegNo = q.str(QStringLiteral("CORegNo"));
    c.COVATNo = q.str(QStringLiteral("COVATNo"));
    c.COWebSite = q.str(QStringLiteral("COWebSite"));

    // Empty branch, module and user select the company-level rows. RecID as second sort key keeps
    // the order of rows with the same ParamNo stable from one load to the next.
    TillQuery p(QStringLiteral("SELECT * FROM SysParameter WHERE CO = ? AND Branch = ? AND ModCode = ? AND UserCode = ?"
                               " ORDER BY ParamNo ASC, RecID"),
                {g.SessionCO, kEmpty, kEmpty, kEmpty});
    if (!p.open())
        return readFailed("siu_LoadCompParams", "SysParameter", p);
    // The list is shared with the other loaders, so testing it for emptiness would not tell
    // whether this read brought anything. Comparing the size before and after does.
    const int before = int(g.TillParamList.size());
    appendParams(p, QStringLiteral("CO"));
    if (int(g.TillParamList.size()) == before)
        return fail(text(kNoCompanyParams).arg(g.SessionCO));
    return true;
}

// The branch must exist, but it may have no parameters of its own; only the company level insists
// on at least one.
bool siu_LoadBranchParams()
{
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT * FROM SYSBranch WHERE CO = ? AND Branch = ?"), {g.SessionCO, g.SessionBranch});
    if (!q.open())
        return readFailed("siu_LoadBranchParams", "SYSBranch", q);
    if (!q.next())
        return fail(text(kNoBranch).arg(g.SessionCO, g.SessionBranch));
    TBranchDetails& b = g.BranchDetails;
    b.BRName = q.str(QStringLiteral("BRName"));
    b.BRBusAddress1 = q.str(QStringLiteral("BRBusAddress1"));
    b.BRBusAddress2 = q.str(QStringLiteral("BRBusAddress2"));
    b.BRBusAddress3 = q.str(QStringLiteral("BRBusAddress3"));
    b.BRBusAddress4 = q.str(QStringLiteral("BRBusAddress4"));
    b.BRTel = q.str(QStringLiteral("BRTel"));
    b.BRFax = q.str(QStringLiteral("BRFax"));
    b.BREMail = q.str(QStringLiteral("BREMail"));
    b.BRWebSite = q.str(QStringLiteral("BRWebSite"));
    b.BRRegNo = q.str(QStringLiteral("BRRegNo"));
    b.BRVATNo = q.str(QStringLiteral("BRVATNo"));
    b.ShortName = q.str(QStringLiteral("ShortName"));

    // The branch is filled in while module and user stay empty, so these are the branch's general
    // rows. Rows tied to a module come later through siu_LoadModuleParams.
    TillQuery p(QStringLiteral("SELECT * FROM SysParameter WHERE CO = ? AND Branch = ? AND ModCode = ? AND UserCode = ?"
                               " ORDER BY ParamNo ASC, RecID"),
                {g.SessionCO, g.SessionBranch, kEmpty, kEmpty});
    if (!p.open())
        return readFailed("siu_LoadBranchParams", "SysParameter", p);
    appendParams(p, QStringLiteral("BRANCH"));
    return true;
}

bool siu_LoadSharedBranches()
{
    SysGlobals& g = Glob();
    // Set before the query, so a branch without a share row uses its own stock and debtors.
    g.StockBranch = g.SessionBranch;
    g.DebtorBranch = g.SessionBranch;
    TillQuery q(QStringLiteral("SELECT * FROM SYSBRShare WHERE CO = ? AND Branch = ?"), {g.SessionCO, g.SessionBranch});
    if (!q.open())
        return readFailed("siu_LoadSharedBranches", "SYSBRShare", q);
    if (q.next()) {
        // Taken as they stand: an empty share means no stock or debtor branch.
        g.StockBranch = q.str(QStringLiteral("SHSTK"));
        g.DebtorBranch = q.str(QStringLiteral("SHDEB"));
    }
    return true;
}

// Checks only that the group exists in this company and stores nothing from the row. It needs
// SessionUserGroup from siu_Load_UserProfile.
bool siu_LoadUserGroup()
{
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT * FROM SysUserGroup WHERE CO = ? AND UserGroup = ?"),
                {g.SessionCO, g.SessionUserGroup});
    if (!q.open())
        return readFailed("siu_LoadUserGroup", "SysUserGroup", q);
    if (!q.next())
        return fail(text(kNoGroup).arg(g.SessionUserGroup));
    return true;
}

// Builds the "USER" parameters from the group's rows and then the user's. For example, if the
// group gives number 27 the value "N" and the user's row says "Y", the single entry ends as "Y"; a
// user row with a number the group lacks is added.
bool siu_LoadUserParams()
{
    SysGlobals& g = Glob();
    const QString user = QStringLiteral("USER");
    TillQuery q(QStringLiteral("SELECT * FROM SYSGrpParam WHERE ModCode = ? AND UserGroup = ? ORDER BY ParamNo, RecID"),
                {g.ModuleCode, g.SessionUserGroup});
    if (!q.open())
        return readFailed("siu_LoadUserParams", "SYSGrpParam", q);
    bool any = false;
    while (q.next()) {
        any = true;
        addParam(g.TillParamList, user, q.toInt(QStringLiteral("ParamNo")), QString(),
                 q.str(QStringLiteral("ParamValue")));
    }
    // The group must supply at least one parameter. The user's own rows cannot make up for an
    // empty group, because they are read only after this test.
    if (!any)
        return fail(text(kNoGroupParams).arg(g.SessionUserGroup));

    // These rows are per company, branch and user, whereas the group rows above are selected by
    // module and group only. With two rows for one number, the higher RecID is applied last and
    // wins.
    TillQuery u(QStringLiteral("SELECT * FROM SysUserParam WHERE CO = ? AND Branch = ? AND ModCode = ? AND UserCode = ?"
                               " ORDER BY ParamNo, RecID"),
                {g.SessionCO, g.SessionBranch, kTIL, g.SessionUserCode});
    if (!u.open())
        return readFailed("siu_LoadUserParams", "SysUserParam", u);
    while (u.next())
        overrideParam(g.TillParamList, user, u.toInt(QStringLiteral("ParamNo")), u.str(QStringLiteral("ParamValue")));
    return true;
}

// Same layering as siu_LoadUserParams, but a group without any rules is accepted: the list then
// holds just the user's own rules, or nothing.
bool siu_LoadUserAccess()
{
    SysGlobals& g = Glob();
    g.UserAccessList.clear();
    TillQuery q(
        QStringLiteral("SELECT AccessNo, Options FROM SYSGrpAccess WHERE CO = ? AND UserGroup = ? AND ModCode = ?"
                       " ORDER BY AccessNo, RecID"),
        {g.SessionCO, g.SessionUserGroup, g.ModuleCode});
    if (!q.open())
        return readFailed("siu_LoadUserAccess", "SYSGrpAccess", q);
    while (q.next())
        addRule(g.UserAccessList, g.ModuleCode, q.toInt(QStringLiteral("AccessNo")), q.str(QStringLiteral("Options")));

    TillQuery u(
        QStringLiteral("SELECT AccessNo, Options FROM SYSUserAccess WHERE CO = ? AND Branch = ? AND UserCode = ?"
                       " AND ModCode = ? ORDER BY AccessNo, RecID"),
        {g.SessionCO, g.SessionBranch, g.SessionUserCode, g.ModuleCode});
    if (!u.open())
        return readFailed("siu_LoadUserAccess", "SYSUserAccess", u);
    while (u.next())
        overrideRule(g.UserAccessList, g.ModuleCode, u.toInt(QStringLiteral("AccessNo")),
                     u.str(QStringLiteral("Options")));
    return true;
}

// Looks up USER 34 and BRANCH 41, so the user and branch parameters must be loaded before this
// runs.
bool siu_Load_Till_Params()
{
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT * FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                {g.SessionCO, g.SessionBranch, g.SessionTillNo});
    if (!q.open())
        return readFailed("siu_Load_Till_Params", "POSTillMaster", q);
    if (!q.next())
        return fail(text(kNoTill).arg(g.SessionCO, g.SessionBranch, g.SessionTillNo));
    g.SessionCashupNo = q.toInt(QStringLiteral("CashupNo"));
    g.SessionCashierName = q.str(QStringLiteral("Name"));
    g.SessionTillStatus = q.str(QStringLiteral("Status"));
    g.TillSettings.CashierID = q.str(QStringLiteral("CashierID"));
    g.TillSettings.UnLockKey = q.str(QStringLiteral("UnLockKey"));
    g.TillSettings.ParkSalesOnly = q.str(QStringLiteral("ParkSalesOnly"));
    g.TillSettings.AdminTill = q.str(QStringLiteral("AdminTill"));

    // A cashup number of zero or less stops the login only if USER 34 is "Y" and the till is not
    // an admin till. With number 0, an admin till still gets in, and so does any till where USER
    // 34 is not "Y".
    if (g.TillSettings.AdminTill != QLatin1String("Y") &&
        sfg_GetTillParam(QStringLiteral("USER"), 34) == QLatin1String("Y") && g.SessionCashupNo <= 0)
        return fail(text(kNoCashup) + g.SessionTillNo);
    // The terminal read is the last step, so its result becomes the result of the whole loader.
    if (sfg_GetTillParam(QStringLiteral("BRANCH"), 41) == QLatin1String("Y"))
        return sui_GetTerminalID();
    return true;
}

bool sui_GetTerminalID()
{
    SysGlobals& g = Glob();
    TillQuery q(
        QStringLiteral("SELECT * FROM SysCardDevices WHERE CO = ? AND Branch = ? AND DefaultTill = ? AND Status = ?"
                       " ORDER BY RecID"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, QStringLiteral("Y")});
    if (!q.open())
        return readFailed("sui_GetTerminalID", "SysCardDevices", q);
    // A till without an active card device is no error; CardTerminal then keeps what it held
    // before. With several devices, the one with the lowest RecID is used.
    if (q.next()) {
        TCardTerminal& t = g.CardTerminal;
        t.DeviceID = q.str(QStringLiteral("DeviceID"));
        t.SerialNo = q.str(QStringLiteral("SerialNo"));
        t.Issuer = q.str(QStringLiteral("Issuer"));
        t.UniqueID = q.str(QStringLiteral("UniqueID"));
        t.HostAddress = q.str(QStringLiteral("HostAddress"));
        t.Status = q.str(QStringLiteral("Status"));
        t.DefaultPrinter = q.str(QStringLiteral("DefaultPrinter"));
    }
    return true;
}

// modCode serves twice: it selects the rows and becomes the code under which they are stored, so
// "POS" rows are later looked up as "POS" parameters. Finding no rows counts as success.
bool siu_LoadParamArray(const QString& modCode, const QString& branch)
{
    SysGlobals& g = Glob();
    // A null branch is turned into an empty text, because a comparison with NULL matches no row in
    // SQL.
    TillQuery q(QStringLiteral(
                    "SELECT * FROM SysParameter WHERE CO = ? AND Branch = ? AND ModCode = ? ORDER BY ParamNo, RecID"),
                {g.SessionCO, branch.isNull() ? kEmpty : branch, modCode});
    if (!q.open())
        return readFailed("siu_LoadParamArray", "SysParameter", q);
    appendParams(q, modCode);
    return true;
}

// Five modules are read at the session's branch, while "GLG" is read at company level with an
// empty branch. The first failing read ends the loop and its reason stands.
bool siu_LoadModuleParams()
{
    const QString branch = Glob().SessionBranch;
    for (const char* mod : {"POS", "DEB", "STK", "VIP", "SYS"})
        if (!siu_LoadParamArray(QString::fromLatin1(mod), branch))
            return false;
    return siu_LoadParamArray(QStringLiteral("GLG"), kEmpty);
}

// Needs the tender slots of the user profile. It fails only when the company has no tenders at
// all; a slot whose type matches no row just keeps an empty name.
bool siu_LoadTenderNames()
{
    SysGlobals& g = Glob();
    // Cleared first, so names from an earlier session do not remain in slots that find no match.
    for (QString& name : g.TenderName)
        name.clear();
    TillQuery q(QStringLiteral("SELECT * FROM SysTender WHERE CO = ? ORDER BY RecID"), {g.SessionCO});
    if (!q.open())
        return readFailed("siu_LoadTenderNames", "SysTender", q);
    bool any = false;
    while (q.next()) {
        any = true;
        const QString type = q.str(QStringLiteral("TenderType"));
        // All four slots are tried for each row, since two slots may carry the same type. Slots
        // count from 1 and TenderName from 0, hence n - 1.
        for (int n = 1; n <= 4; ++n)
            if (g.UserProfile.tenderType(n) == type)
                g.TenderName[n - 1] = q.str(QStringLiteral("TenderDesc"));
    }
    if (!any)
        return fail(text(kNoTenderNames).arg(g.SessionCO));
    return true;
}

// One tax code may give several entries, each with its own FromDate and ToDate. All are kept, and
// choosing the one for a date is left to the user of the list.
bool sui_LoadVATRates()
{
    SysGlobals& g = Glob();
    g.VatRateList.clear();
    // Every company's rates: the tax table is shared.
    TillQuery q(QStringLiteral("SELECT * FROM SysTax ORDER BY TaxCode, RecID"), {});
    if (!q.open())
        return readFailed("sui_LoadVATRates", "SysTax", q);
    while (q.next()) {
        TVatRate r;
        r.VATCode = q.str(QStringLiteral("TaxCode"));
        r.Description = q.str(QStringLiteral("TaxDesc"));
        r.VATRate = q.toDbl(QStringLiteral("TaxRate"));
        r.FromDate = q.str(QStringLiteral("FromDate"));
        r.ToDate = q.str(QStringLiteral("ToDate"));
        g.VatRateList.append(r);
    }
    if (g.VatRateList.isEmpty())
        return fail(text(kNoVatRates));
    return true;
}

// Expects the date as yyyy/MM/dd. On success SessionPeriod holds the period containing it, even if
// that period had to be created first.
bool sui_Load_Period(const QString& date)
{
    bool found = false;
    if (!readPeriod(date, found))
        return false;
    if (found)
        return true;
    // Creates twelve months starting with the month of the date. siu_CreatePeriod reports through
    // LastErrorText, so its reason is copied to where the session load looks for it.
    if (!siu_CreatePeriod(date, 12))
        return fail(Glob().LastErrorText);
    // Read the new period at once so documents of this session carry it, not 0.
    if (!readPeriod(date, found))
        return false;
    if (!found)
        return fail(text(kNoPeriods));
    return true;
}

// Builds count monthly periods and writes them in one batch. From "2024/11/15" the first is AP
// 202411, running from 2024/11/01 to 2024/11/30; the third is 202501, and with a count of 12 the
// last is 202510.
bool siu_CreatePeriod(const QString& date, int count)
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    bool okYear = false;
    bool okMonth = false;
    // The positions belong to yyyy/MM/dd: four characters of year, then the month after the
    // separator. The day is not looked at, so it is not checked either.
    int year = date.left(4).toInt(&okYear);
    int month = date.mid(5, 2).toInt(&okMonth);
    if (!okYear || !okMonth || month < 1 || month > 12) {
        g.LastErrorText = QStringLiteral("[%1.siu_CreatePeriod] Invalid date: \"%2\".").arg(kUnit, date);
        return false;
    }
    // A batch of its own: the caller's pending statements are not ours to throw away.
    SqlBatch batch;
    for (int i = 0; i < count; ++i) {
        const QDate first(year, month, 1);
        // One day before the first of the next month, which gives the right month end in every
        // case, such as 2024/02/29 in a leap year.
        const QDate last = first.addMonths(1).addDays(-1);
        // A period that already exists keeps its dates and year-end fields and is only set active
        // and open again, so overlapping an earlier run does not fail on the key.
        SqlStatement st(
            QStringLiteral("INSERT INTO SysAP (CO, AP, FromDate, ToDate, YearEnd, YearEndRun, APActive, APOpen, GLYear)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                           " ON CONFLICT (CO, AP) DO UPDATE SET APActive = ?, APOpen = ?"));
        // The order must follow the question marks: nine values for the insert, then the last two
        // "Y" for APActive and APOpen in the update part.
        st.bind(g.SessionCO)
            .bind(year * 100 + month)
            .bind(dateText(first))
            .bind(dateText(last))
            .bind(QStringLiteral("N"))
            .bind(kEmpty)
            .bind(QStringLiteral("Y"))
            .bind(QStringLiteral("Y"))
            .bind(QStringLiteral("0"))
            .bind(QStringLiteral("Y"))
            .bind(QStringLiteral("Y"));
        batch.add(st);
        // December rolls over to January of the next year; without this, QDate and the AP number
        // would be given month 13.
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return tData().til_ExecSQL(batch, false);
}

// Fills SuperParamList for another user, such as a supervisor, and leaves the session user's
// TillParamList alone. Entries are stored under "SUPER", and the group must have at least one row.
bool siu_LoadSuperGroupParams(const QString& userCode, const QString& userGroup)
{
    SysGlobals& g = Glob();
    const QString super = QStringLiteral("SUPER");
    g.SuperParamList.clear();
    TillQuery q(QStringLiteral(
                    "SELECT * FROM SYSGrpParam WHERE ModCode = ? AND UserGroup = ? ORDER BY ModCode, ParamNo, RecID"),
                {kTIL, userGroup});
    if (!q.open())
        return readFailed("siu_LoadSuperGroupParams", "SYSGrpParam", q);
    while (q.next())
        addParam(g.SuperParamList, super, q.toInt(QStringLiteral("ParamNo")), QString(),
                 q.str(QStringLiteral("ParamValue")));
    if (g.SuperParamList.isEmpty())
        return fail(text(kNoSuperParams).arg(userGroup));

    // The user's rows are looked up in the session's company and branch, so a supervisor's own
    // settings from another branch do not apply here.
    TillQuery u(QStringLiteral("SELECT * FROM SYSUserParam WHERE CO = ? AND Branch = ? AND ModCode = ? AND UserCode = ?"
                               " ORDER BY ParamNo ASC, RecID"),
                {g.SessionCO, g.SessionBranch, kTIL, userCode});
    if (!u.open())
        return readFailed("siu_LoadSuperGroupParams", "SYSUserParam", u);
    while (u.next())
        overrideParam(g.SuperParamList, super, u.toInt(QStringLiteral("ParamNo")), u.str(QStringLiteral("ParamValue")));
    return true;
}

// The access rule counterpart of siu_LoadSuperGroupParams, kept in its own list so that the
// session user's rights do not change.
bool siu_LoadSuperAccessParams(const QString& userCode, const QString& userGroup)
{
    SysGlobals& g = Glob();
    g.SuperAccessList.clear();
    // The session's company only: another company's group of the same name grants nothing here.
    TillQuery q(QStringLiteral("SELECT * FROM SYSGrpAccess WHERE CO = ? AND UserGroup = ? AND ModCode = ?"
                               " ORDER BY AccessNo, RecID"),
                {g.SessionCO, userGroup, kTIL});
    if (!q.open())
        return readFailed("siu_LoadSuperAccessParams", "SYSGrpAccess", q);
    while (q.next())
        addRule(g.SuperAccessList, kTIL, q.toInt(QStringLiteral("AccessNo")), q.str(QStringLiteral("Options")));
    // A group without rules is no error, but the user's own rules are then not read. They can
    // adjust a group's rights and cannot stand alone.
    if (g.SuperAccessList.isEmpty())
        return true;

    TillQuery u(
        QStringLiteral("SELECT * FROM SYSUserAccess WHERE CO = ? AND Branch = ? AND UserCode = ? AND ModCode = ?"
                       " ORDER BY AccessNo, RecID"),
        {g.SessionCO, g.SessionBranch, userCode, kTIL});
    if (!u.open())
        return readFailed("siu_LoadSuperAccessParams", "SYSUserAccess", u);
    while (u.next())
        overrideRule(g.SuperAccessList, kTIL, u.toInt(QStringLiteral("AccessNo")), u.str(QStringLiteral("Options")));
    return true;
}

// Asks the database directly instead of the loaded lists. False may mean refused, no such rule or
// a failed read; only the failed read writes SessionLoadError, and nothing clears that text here.
// With several rows, the lowest RecID decides.
bool siu_CheckGrpAccess(const QString& userGroup, const QString& modCode, int accessNo)
{
    TillQuery q(QStringLiteral(
                    "SELECT Options FROM SYSGrpAccess WHERE CO = ? AND UserGroup = ? AND ModCode = ? AND AccessNo = ?"
                    " ORDER BY RecID"),
                {Glob().SessionCO, userGroup, modCode, accessNo});
    if (!q.open())
        return readFailed("siu_CheckGrpAccess", "SYSGrpAccess", q);
    return q.next() && q.str(QStringLiteral("Options")) == QLatin1String("Y");
}

// Looks at the user's own rule only, with no fallback to the group. False therefore also covers a
// user who has no rule of their own, and a caller that wants both layers has to ask
// siu_CheckGrpAccess as well.
bool siu_CheckUserAccess(const QString& userCode, const QString& modCode, int accessNo)
{
    TillQuery q(
        QStringLiteral("SELECT Options FROM SYSUserAccess WHERE CO = ? AND Branch = ? AND UserCode = ? AND ModCode = ?"
                       " AND AccessNo = ? ORDER BY RecID"),
        {Glob().SessionCO, Glob().SessionBranch, userCode, modCode, accessNo});
    if (!q.open())
        return readFailed("siu_CheckUserAccess", "SYSUserAccess", q);
    return q.next() && q.str(QStringLiteral("Options")) == QLatin1String("Y");
}

// The company, branch, login user and till code must be in Glob() before the call. On failure the
// state is left partly filled, so the session may be used only after a true result.
bool sli_LoadSession()
{
    SysGlobals& g = Glob();
    g.SessionLoadError.clear();
    // Emptied once here because the loaders append; otherwise a second login would keep the
    // entries of the first.
    g.TillParamList.clear();
    g.UserAccessList.clear();

    using Loader = bool (*)();
    // The order matters: the profile gives the group, till number and tender slots, and the till
    // loader needs the user and branch parameters. A new loader belongs after the ones whose
    // results it reads.
    const Loader steps[] = {siu_Load_UserProfile, siu_LoadCompParams,  siu_LoadBranchParams, siu_LoadSharedBranches,
                            siu_LoadUserGroup,    siu_LoadUserParams,  siu_LoadUserAccess,   siu_Load_Till_Params,
                            siu_LoadModuleParams, siu_LoadTenderNames, sui_LoadVATRates};
    for (Loader step : steps)
        if (!step()) {
            g.LoginMessage = g.SessionLoadError;
            return false;
        }

    const QString today = dateText(Clock::today());
    // A failed first try is repeated once, and the login stops only if both fail. The message
    // shown is then the general one, while SessionLoadError keeps the detailed reason.
    if (!sui_Load_Period(today) && !sui_Load_Period(today)) {
        g.LoginMessage = text(kNoPeriods);
        return false;
    }

    // Trimmed only for the test, so a setting of blanks counts as none; otherwise the setting is
    // taken over unchanged.
    if (!g.SlipPrinterSetting.trimmed().isEmpty())
        g.SessionPrinter = g.SlipPrinterSetting;

    // Both widths are set on each load, so a changed PrinterType does not leave the earlier widths
    // behind.
    g.SlipLineWidth = 39;
    g.SlipItemWidth = 28;
    if (g.PrinterType == QLatin1String("C") || g.PrinterType == QLatin1String("D")) {
        g.SlipLineWidth = 49;
        g.SlipItemWidth = 25;
    }

    // Only slots with a right of exactly "Y" are looked up; the others keep the name
    // siu_LoadTenderNames gave them.
    for (int n = 1; n <= 4; ++n)
        if (g.UserProfile.allowTenderType(n) == QLatin1String("Y"))
            sld_GetTenderDesc(g.UserProfile.tenderType(n), g.TenderName[n - 1]);

    // With USER 27 at "Y" and a code in USER 28, that code replaces CO 33 and BRANCH 6 for this
    // session. Only entries already in the list change, duplicates included; none is added and
    // nothing is written to the database. An empty USER 28 leaves both as loaded.
    const QString priceCode = sfg_GetTillParam(QStringLiteral("USER"), 28);
    if (sfg_GetTillParam(QStringLiteral("USER"), 27) == QLatin1String("Y") && !priceCode.isEmpty())
        for (TParameter& p : g.TillParamList)
            if ((p.ParamCode == QLatin1String("CO") && p.ParamNo == 33) ||
                (p.ParamCode == QLatin1String("BRANCH") && p.ParamNo == 6))
                p.ParamValue = priceCode;

    // Puts the branch's name, address and numbers in place of the company's, so code that reads
    // CompanyDetails gets the branch. Empty branch fields are copied too and blank out the
    // company's value. Both records must be loaded by now.
    if (sfg_GetTillParam(QStringLiteral("BRANCH"), 149) == QLatin1String("Y")) {
        TCompanyDetails& c = g.CompanyDetails;
        const TBranchDetails& b = g.BranchDetails;
        c.COName = b.BRName;
        c.COBusAddress1 = b.BRBusAddress1;
        c.COBusAddress2 = b.BRBusAddress2;
        c.COBusAddress3 = b.BRBusAddress3;
        c.COBusAddress4 = b.BRBusAddress4;
        c.COPhone = b.BRTel;
        c.COFax = b.BRFax;
        c.COEMail = b.BREMail;
        c.COWebSite = b.BRWebSite;
        c.CORegNo = b.BRRegNo;
        c.COVATNo = b.BRVATNo;
    }
    return true;
}

} // namespace till
