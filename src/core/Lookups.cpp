/*
 * Reads the till's master tables for pick lists and for single descriptions, rates, periods and
 * images. For a list, its name finds a row of kLists, sld_LookupSQL turns that row and the filters
 * into a SELECT with bound values, and sld_LookupItems runs it into "code - text" entries. The
 * single lookups answer through reference arguments and often through the shared DocBuf arrays in
 * Glob(), so a caller must take those values before the next lookup overwrites them. A failed read
 * gives false with Glob().LastErrorText set, while a missing row is an error in only a few of
 * them.
 */
#include "core/Lookups.h"

#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/Schema.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>

namespace till {

namespace {
// Both names appear only in error texts, where they tell which group of routines reported the
// failure.
const QString kLoadUnit = QStringLiteral("SysLoadData");
const QString kTillUnit = QStringLiteral("SysTillUtils");

// All four texts go into one arg() call, which fills the places in a single pass. Chained calls
// would treat a "%1" inside the engine's reason as a place still to be filled.
QString readError(const QString& unit, const QString& routine, const QString& object, const QString& reason)
{
    return QStringLiteral("[%1.%2] SQL Error reading object \"%3\". Reason: %4").arg(unit, routine, object, reason);
}

// One list of the catalogue: its table, code and text columns, whether it is kept per
// company, and its order (nullptr: the code column; "": none).
struct ListDef {
    // Must be in capitals: the name asked for is put in upper case and then compared exactly.
    const char* name;
    const char* table;
    const char* code;
    // Goes into the SELECT as it stands, so it may be an expression or several columns. The code
    // is result column 0 and whatever stands here starts at column 1.
    const char* text;
    bool perCompany = true;
    const char* order = nullptr;
};

// Table, column and order texts become part of the SQL itself and cannot be bound, so they have to
// stay constants of the program. An entry that names the alias T0 depends on the join
// sld_LookupSQL adds for it.
const ListDef kLists[] = {
    {"SYSCOMPANY", "SysCompany", "CO", "COName", false},
    {"SYSBRANCH", "SYSBranch", "Branch", "ShortName"},
    {"SYSWH", "SysWH", "WH", "WHName"},
    {"SYSSALESREPS", "SysSalesReps", "RepCode", "RepName"},
    {"SYSBANK", "SysBank", "Name", "Code"},
    {"SYSBUYER", "SysBuyer", "BuyerCode", "BuyerName"},
    {"SYSBUDGETPERIODS", "SYSBudgetPeriods", "BudYear", "' [ ' || FromAP || '  to  ' || ToAP || ']' AS Period"},
    {"SYSFORMS", "SysForms", "FormCode", "FormName", false},
    {"SYSCURRENCYMST", "SysCurrencyMst", "CCYCode", "CCYName", false},
    {"SYSMESSAGE", "SYSMESSAGE", "MsgCode", "MsgName"},
    {"SYSTENDER", "SysTender", "TenderType", "TenderDesc"},
    {"SYSUSER", "SysUser", "UserCode", "UserName", false},
    {"SYSTXTP", "SysTxTp", "TxTp", "TxTpDesc", false},
    {"SYSUSERGROUP", "SysUserGroup", "UserGroup", "GroupDesc"},
    {"SYSTAX", "SysTax", "TaxCode", "TaxDesc, TaxRate, FromDate, ToDate", false, "TaxCode DESC"},
    {"SYSCODEMASTER", "SYSCodeMaster", "Code", "Description"},
    {"STKDEPT", "STKDept", "DeptCode", "Description", true, "Description"},
    {"STKSUBDEPT", "STKSubDept", "SubDept", "Description", true, "Description"},
    {"PACKSIZES", "STKPack", "PackSize", "Description"},
    {"STKMSTGLPOSTGROUP", "STKMstGLPostGroup", "GroupCode", "Description"},
    {"STKPROPERTY", "STKProperty", "PropCode", "PropDescription"},
    {"STKPRODGROWERS", "STKProdGrowers", "GrowerCode", "GrowerName"},
    {"STKPRODSITES", "STKProdSites", "SiteCode", "SiteName"},
    {"CRDGROUPS", "CRDGroups", "GroupCode", "Description"},
    {"CRDCLAIMRSN", "CRDClaimRsn", "ClaimCode", "Description"},
    {"CRDREBATECODE", "CRDRebateCode", "RebateCode", "Description"},
    {"CRDCATEGORY", "CRDCategory", "Category", "Description"},
    {"CRDBUYERS", "CRDBuyers", "BuyerCode", "BuyerName"},
    {"CRDFILECATS", "CRDFileCats", "CatCode", "Description"},
    {"PURCARDRULE", "PURCardRule", "RuleCode", "Description", true, ""},
    {"GLGBANKMASTER", "GLGBankMaster", "BankCode", "BankName"},
    {"GLGACCCATEGORY", "GLGAccCategory", "GLCategory", "Description"},
    {"GLGCBTXTP", "GLGCBTxTp", "TxTp", "Description, DrCr", false},
    {"GLGCOSTCENTERMASTER", "GLGCostCenterMaster", "CostCenter", "Description"},
    {"DEBAREA", "DEBArea", "Area", "Description"},
    {"DEBCATEGORY1", "DEBCategory1", "Category1", "Description"},
    {"DEBCATEGORY2", "DEBCategory2", "Category2", "Description"},
    {"DEBGROUP", "DEBGroup", "CustGroup", "Description"},
    {"DEBREGION", "DEBRegion", "Region", "Description"},
    {"DEBROUTE", "DEBRoute", "Route", "Description"},
    {"DEBCRMMASTER", "DEBCRMMaster", "CRMCode", "CRMName"},
    {"POSTILLMASTER", "POSTillMaster", "TillNo", "Name"},
    {"POSTILLHCASHUP", "POSTillHistory", "CashupNo", "CashupDate", true, "CashupNo DESC"},
    {"POSCASHIERS", "POSCashiers", "Name", "EmplNo", true, "Name"},
    {"POSVIPCARDTYPES", "POSVIPCardTypes", "CardType", "Description"},
    {"POSVIPCATEGORY", "POSVIPCategory", "VIPCatCode", "Description"},
    {"POSVIPCONTRACTS", "POSVIPContracts", "VIPContCode", "Description"},
    {"POSVIPGRADES", "POSVIPGrades", "VIPGradeCode", "Description"},
    {"POSVIPPACKAGE", "POSVIPPackage", "VIPPackCode", "Description"},
    {"FLTMASTER", "FLTMaster", "RegNo", "Description", true, "Description"},
    {"FLTVEHTYPES", "FLTVehTypes", "VehType", "Description"},
    {"POSCOFTILLMST", "POSCOFTillMst", "COFTillNo", "Name"},
    {"SVMTECHMASTER", "SVMTechMaster", "TechCode", "TechName", true, "TechName"},
    {"SVMTECHBILLCODES", "SVMTechBillCodes T0", "T0.BillCode", "T1.Description", true, "T0.BillCode"},
    {"QKMCRDCATEGORY", "QKMCRDCategory", "Category", "Description", false},
    {"QKMCRDCLAIMRSN", "QKMCRDClaimRsn", "ClaimCode", "Description", false},
    {"QKMCRDGROUPS", "QKMCRDGroups", "GroupCode", "Description", false},
    {"QKMCRDREBATECODE", "QKMCRDRebateCode", "RebateCode", "Description", false},
    {"QKMVIPCARDTYPES", "QKMVIPCardTypes", "CardType", "Description", false},
    {"QKMVIPCATEGORY", "QKMVIPCategory", "VIPCatCode", "Description", false},
    {"QKMVIPCONTRACTS", "QKMVIPContracts", "VIPContCode", "Description", false},
    {"QKMVIPGRADES", "QKMVIPGrades", "VIPGradeCode", "Description", false},
    {"QKMVIPPACKAGE", "QKMVIPPackage", "VIPPackCode", "Description", false},
};

// Expects the name already trimmed and in upper case; nullptr means the catalogue has no such
// list.
const ListDef* findList(const QString& upperName)
{
    for (const ListDef& d : kLists)
        if (upperName == QLatin1String(d.name))
            return &d;
    return nullptr;
}

// An order override may only name columns: it is SQL text and must never carry anything else.
QString safeOrder(const QString& override)
{
    // Square brackets around column names are dropped first, as the pattern below accepts only
    // bare names. "ORDER BY [UserFld1] DESC, Code" comes out as "UserFld1 DESC, Code", while a
    // function call, a number or a semicolon anywhere makes the whole text fail.
    QString text = override;
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*ORDER\s+BY\s+((?:[A-Za-z_][A-Za-z0-9_]*\.)?[A-Za-z_][A-Za-z0-9_]*(?:\s+(?:ASC|DESC))?)"
                       R"((?:\s*,\s*(?:[A-Za-z_][A-Za-z0-9_]*\.)?[A-Za-z_][A-Za-z0-9_]*(?:\s+(?:ASC|DESC))?)*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    // Group 1 is the column list without the words ORDER BY. A null text tells the caller to keep
    // the list's own order.
    return m.hasMatch() ? m.captured(1) : QString();
}

// The C locale gives a decimal point whatever the till's regional settings, and the 'g' format
// drops trailing zeros: 15.0 is shown as "15" and 14.5 as "14.5".
QString shortestNumber(double v) { return QLocale::c().toString(v, 'g', 15); }

// Shared by the image readers below. True with an empty image means there is no such row or
// nothing stored in it; only a failed read is false.
bool readImage(const SqlStatement& select, const QString& unit, const QString& routine, const QString& object,
               const QString& column, QByteArray& image)
{
    image.clear();
    TillQuery q(select);
    if (!q.open()) {
        Glob().LastErrorText = readError(unit, routine, object, q.error());
        return false;
    }
    if (q.next())
        image = q.bytes(column);
    return true;
}
} // namespace

// Builds the statement without running it. A name missing from the catalogue gives an empty
// statement, which callers detect by its empty SQL text. What a filter means depends on the list,
// and company and branch are taken from Glob() at the time of the call.
SqlStatement sld_LookupSQL(const QString& listName, const QString& filter1, const QString& filter2,
                           const QString& orderOverride)
{
    const QString name = listName.trimmed().toUpper();
    const ListDef* def = findList(name);
    if (!def)
        return {};
    const SysGlobals& g = Glob();
    // A null text would bind as NULL and match nothing; a blank filter compares with ''.
    const QString f1 = filter1.isNull() ? QStringLiteral("") : filter1.trimmed();
    const QString f2 = filter2.isNull() ? QStringLiteral("") : filter2.trimmed();
    const bool join = name == QLatin1String("SVMTECHBILLCODES");

    QString from = QString::fromLatin1(def->table);
    QStringList where;
    QVariantList values;
    // Adds a condition and its value together. The placeholders are positional, so the values must
    // stand in exactly the order in which the question marks appear in the finished SQL.
    auto cond = [&](const QString& c, const QVariant& v) {
        where << c;
        values << v;
    };
    if (join) {
        // This question mark stands in the FROM part, ahead of every WHERE condition, so its value
        // has to be the first one in the list.
        from += QStringLiteral(
            " INNER JOIN SysCodeMaster T1 ON T1.CO = T0.CO AND T1.CodeType = ? AND T1.Code = T0.BillCode");
        values << QStringLiteral("SVMBIL");
        cond(QStringLiteral("T0.CO = ?"), g.SessionCO);
    } else if (name == QLatin1String("POSTILLMASTER")) {
        // For this list filter1 is a company and filter2, further down, a branch, each falling
        // back to the session's. It has to be tested before perCompany, which would otherwise
        // always take the session's company.
        cond(QStringLiteral("CO = ?"), f1.isEmpty() ? g.SessionCO : f1);
    } else if (def->perCompany) {
        cond(QStringLiteral("CO = ?"), g.SessionCO);
    }
    // A nullptr order falls back to the code column, while an empty one stays empty and leaves out
    // the ORDER BY below.
    QString order = def->order ? QString::fromLatin1(def->order) : QString::fromLatin1(def->code);

    if (name == QLatin1String("SYSBRANCH")) {
        if (!f1.isEmpty())
            cond(QStringLiteral("TradingBranch = ?"), f1);
        // "X" asks for the branches of every category except "H"; another non-blank value asks for
        // exactly that category, and a blank one for all.
        if (f2 == QLatin1String("X"))
            cond(QStringLiteral("BranchCategory <> ?"), QStringLiteral("H"));
        else if (!f2.isEmpty())
            cond(QStringLiteral("BranchCategory = ?"), f2);
    } else if (name == QLatin1String("SYSWH") || name == QLatin1String("SYSSALESREPS")) {
        // These two lists are never read across branches: a blank filter means the session's
        // branch.
        cond(QStringLiteral("Branch = ?"), f1.isEmpty() ? g.SessionBranch : f1);
    } else if (name == QLatin1String("SYSBUDGETPERIODS")) {
        // Here a blank filter is still a condition and finds only rows with a blank ModCode. The
        // optional filters, such as those of SYSMESSAGE below, are left out when blank.
        cond(QStringLiteral("ModCode = ?"), f1);
    } else if (name == QLatin1String("SYSMESSAGE")) {
        if (!f1.isEmpty())
            cond(QStringLiteral("Branch = ?"), f1);
        if (!f2.isEmpty())
            cond(QStringLiteral("ModCode = ?"), f2);
    } else if (name == QLatin1String("SYSTXTP")) {
        if (!f1.isEmpty())
            cond(QStringLiteral("ModCode = ?"), f1);
        // filter2 picks one fixed condition: "1" gives TxTpType = 'S' and "3" gives AllowGL = 'Y'.
        // A value not in the map adds no condition, so all types are listed.
        static const QMap<QString, std::pair<const char*, const char*>> kinds = {
            {QStringLiteral("0"), {"TxTpType = ?", "N"}},
            {QStringLiteral("1"), {"TxTpType = ?", "S"}},
            {QStringLiteral("2"), {"TxTpType = ?", "X"}},
            {QStringLiteral("3"), {"AllowGL = ?", "Y"}}};
        const auto kind = kinds.constFind(f2);
        if (kind != kinds.constEnd())
            cond(QString::fromLatin1(kind->first), QString::fromLatin1(kind->second));
    } else if (name == QLatin1String("SYSCODEMASTER")) {
        cond(QStringLiteral("CodeType = ?"), f1);
        // Only "N" has a meaning here. In SQL a NULL UserFld3 does not satisfy <>, so such rows
        // are left out along with those holding "N".
        if (f2 == QLatin1String("N"))
            cond(QStringLiteral("UserFld3 <> ?"), QStringLiteral("N"));
    } else if (name == QLatin1String("STKSUBDEPT")) {
        cond(QStringLiteral("DeptCode = ?"), f1);
    } else if (name == QLatin1String("STKPROPERTY")) {
        cond(QStringLiteral("PropNo = ?"), f1);
    } else if (name == QLatin1String("STKPRODGROWERS") || name == QLatin1String("STKPRODSITES")) {
        cond(QStringLiteral("Branch = ?"), g.StockBranch);
    } else if (name == QLatin1String("CRDCLAIMRSN")) {
        // The filter only selects a column from this map and never becomes SQL text itself: "R"
        // gives UpdateRebate = 'Y'. The letters are matched in upper case only, and any other
        // value lists all the claim reasons.
        static const QMap<QString, const char*> flags = {
            {QStringLiteral("S"), "UpdateStockValue"}, {QStringLiteral("R"), "UpdateRebate"},
            {QStringLiteral("P"), "PriceDifference"},  {QStringLiteral("O"), "OtherIncome"},
            {QStringLiteral("D"), "SettlementDisc"},   {QStringLiteral("T"), "TallyClaim"}};
        const auto flag = flags.constFind(f1);
        if (flag != flags.constEnd())
            cond(QString::fromLatin1(*flag) + QStringLiteral(" = ?"), QStringLiteral("Y"));
    } else if (name == QLatin1String("CRDBUYERS")) {
        if (!f1.isEmpty())
            cond(QStringLiteral("BuyerType = ?"), f1);
    } else if (name == QLatin1String("DEBCRMMASTER")) {
        if (!f1.isEmpty())
            cond(QStringLiteral("DefBranch = ?"), f1);
    } else if (name == QLatin1String("POSTILLMASTER")) {
        cond(QStringLiteral("Branch = ?"), f2.isEmpty() ? g.SessionBranch : f2);
    } else if (name == QLatin1String("POSTILLHCASHUP")) {
        cond(QStringLiteral("Branch = ?"), g.SessionBranch);
        // The till is required: a blank filter1 finds only rows with a blank TillNo.
        cond(QStringLiteral("TillNo = ?"), f1);
    } else if (name == QLatin1String("POSCASHIERS")) {
        cond(QStringLiteral("Branch = ?"), g.SessionBranch);
        cond(QStringLiteral("Status = ?"), QStringLiteral("A"));
    } else if (name == QLatin1String("POSCOFTILLMST") || name == QLatin1String("SVMTECHMASTER")) {
        cond(QStringLiteral("Branch = ?"), g.SessionBranch);
    } else if (join) {
        // The columns carry the T0 prefix because the joined table is in the statement as well,
        // and a name found in both would be ambiguous.
        cond(QStringLiteral("T0.Branch = ?"), g.SessionBranch);
        cond(QStringLiteral("T0.TechCode = ?"), f1);
    }

    // An order override is honoured for these two lists only and is ignored without an error for
    // the others.
    if (name == QLatin1String("SYSCODEMASTER") || join) {
        const QString custom = safeOrder(orderOverride);
        if (!custom.isEmpty())
            order = custom;
    }

    // SYSBRANCH with the filters "01" and "X" becomes SELECT Branch, ShortName FROM SYSBranch
    // WHERE CO = ? AND TradingBranch = ? AND BranchCategory <> ? ORDER BY Branch, with the
    // session's company, "01" and "H" as the values.
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(QLatin1String(def->code), QLatin1String(def->text), from);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    SqlStatement s(sql);
    for (const QVariant& v : values)
        s.bind(v);
    return s;
}

// Fills items with ready-made texts for a pick list. An unknown list is no failure: it returns
// true with known false and no items, so a caller has to look at both. The shared document buffers
// are cleared even then.
bool sld_LookupItems(const QString& listName, const QString& firstEntry, const QString& filter1, const QString& filter2,
                     const QString& orderOverride, QStringList& items, bool& known)
{
    sfg_ClearDocBuffers();
    items.clear();
    const SqlStatement select = sld_LookupSQL(listName, filter1, filter2, orderOverride);
    known = !select.sql().isEmpty();
    if (!known)
        return true;

    const QString name = listName.trimmed().toUpper();
    // Rows are gathered apart from items, so that a failed read leaves items empty instead of
    // holding just the first entry.
    QStringList rows;
    TillQuery q(select);
    if (!q.open()) {
        Glob().LastErrorText = QStringLiteral("[%1.sld_LoadCombo] SQL Error reading object \"%2\". Reason: %3")
                                   .arg(kLoadUnit, listName, q.error());
        return false;
    }
    while (q.next()) {
        // The tax list shows its rate as well: code "1", text "Standard" and rate 15.0 give "1 -
        // Standard (15)". The two dates selected after the rate are not shown.
        if (name == QLatin1String("SYSTAX"))
            rows << q.str(0) + QStringLiteral(" - ") + q.str(1) + QStringLiteral(" (") +
                        shortestNumber(q.value(2).toDouble()) + QStringLiteral(")");
        else if (name == QLatin1String("GLGCBTXTP"))
            rows << q.str(0) + QStringLiteral(" - ") + q.str(1) + QStringLiteral(" (") + q.str(2) + QStringLiteral(")");
        else
            rows << q.str(0) + QStringLiteral(" - ") + q.str(1);
    }
    // firstEntry is a small code of its own: "*BLANK*" puts an empty entry on top, "N" puts none,
    // and other text becomes the entry for everything, so "Branches" gives "*ALL* - Branches".
    if (firstEntry == QLatin1String("*BLANK*"))
        items << QString();
    else if (firstEntry != QLatin1String("N"))
        items << QStringLiteral("*ALL* - ") + firstEntry;
    items << rows;
    return true;
}

// Lists a till's cash-ups for the session's company and branch: the open one first, taken from the
// till's own record, then up to 20 closed ones from the history, highest number first.
bool sld_CashupItems(const QString& tillNo, QStringList& items)
{
    items.clear();
    const SysGlobals& g = Glob();
    TillQuery open(QStringLiteral("SELECT CashupNo, DateOpen FROM POSTillMaster "
                                  "WHERE CO = ? AND Branch = ? AND TillNo = ? AND Status = ?"),
                   {g.SessionCO, g.SessionBranch, tillNo, QStringLiteral("O")});
    if (!open.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_LoadCashupCombo"), QStringLiteral("POSTillMaster"), open.error());
        return false;
    }
    // A till whose Status is not "O" gives no row here, and the list then starts with the closed
    // cash-ups.
    if (open.next())
        items << open.str(QStringLiteral("CashupNo")) + QStringLiteral(" - ") + open.str(QStringLiteral("DateOpen")) +
                     QStringLiteral(" [Open]");
    TillQuery closed(QStringLiteral("SELECT CashupNo, CashupDate FROM POSTillHistory "
                                    "WHERE CO = ? AND Branch = ? AND TillNo = ? ORDER BY CashupNo DESC LIMIT 20"),
                     {g.SessionCO, g.SessionBranch, tillNo});
    if (!closed.open()) {
        // The open cash-up may already be in the list; clearing it keeps a failed call from
        // handing back half a list.
        items.clear();
        Glob().LastErrorText = readError(kLoadUnit, QStringLiteral("sld_LoadCashupCombo"),
                                         QStringLiteral("POSTillHistory"), closed.error());
        return false;
    }
    while (closed.next())
        items << closed.str(QStringLiteral("CashupNo")) + QStringLiteral(" - ") +
                     closed.str(QStringLiteral("CashupDate")) + QStringLiteral(" [Closed]");
    return true;
}

// Runs the caller's own SELECT and only asks whether it has a row. found is false after a failed
// read too, so the return value must be looked at before a code is taken as free.
bool sld_CheckDuplicates(const SqlStatement& select, const QString& objectName, bool& found)
{
    found = false;
    TillQuery q(select);
    if (!q.open()) {
        Glob().LastErrorText = QStringLiteral("%1.sld_CheckDuplicates] SQL Error reading object \"%2\". Reason: %3")
                                   .arg(kLoadUnit, objectName, q.error());
        return false;
    }
    found = q.next();
    return true;
}

bool sld_Get_POSTillMaster(const QString& branch, const QString& tillNo, QString& name)
{
    const QString routine = QStringLiteral("sld_Get_POSTillMaster");
    TillQuery q(QStringLiteral("SELECT Name FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                {Glob().SessionCO, branch, tillNo});
    if (!q.open()) {
        Glob().LastErrorText = readError(kLoadUnit, routine, QStringLiteral("POSTillMaster"), q.error());
        return false;
    }
    // A till without a record is an error here, with its own reason in LastErrorText, whereas
    // su_GetCashierName below accepts it.
    if (!q.next()) {
        const QString reason = QStringLiteral("[%1.%2] No record found for Branch \"%3\", Till \"%4\"")
                                   .arg(kLoadUnit, routine, branch, tillNo);
        Glob().LastErrorText = readError(kLoadUnit, routine, QStringLiteral("POSTillMaster"), reason);
        return false;
    }
    name = q.str(QStringLiteral("Name"));
    return true;
}

// Always reads the session's branch. When there is no record it returns true and leaves name as
// the caller passed it, so a caller can set a default beforehand.
bool su_GetCashierName(const QString& tillNo, QString& name)
{
    TillQuery q(QStringLiteral("SELECT Name FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                {Glob().SessionCO, Glob().SessionBranch, tillNo});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kTillUnit, QStringLiteral("su_GetCashierName"), QStringLiteral("POSTillMaster"), q.error());
        return false;
    }
    if (q.next())
        name = q.str(QStringLiteral("Name"));
    return true;
}

namespace {
// The last period found, kept while the same date is asked for again and nothing wrote SysAP
// since (its change counter): every sale's header asks for the period of its date.
struct KeptPeriod {
    // The state of the SysAP counter and the inputs for which the values below were read; they may
    // be used only while sfg_LoadStillHolds confirms it.
    TLoadMark mark;
    int ap = 0;
    QString fromDate, toDate, active, open;
};
KeptPeriod& keptPeriod()
{
    static KeptPeriod kept;
    return kept;
}
} // namespace

// Finds the period that contains the date, both ends included. No such period is still a success,
// with ap 0, and that answer is kept like any other. The period's dates and flags go into
// DocBufStr 0 to 3, from a kept answer just as from a fresh read.
bool sld_GetPeriod(const QString& date, int& ap)
{
    sfg_ClearDocBuffers();
    ap = 0;
    auto& buf = Glob().DocBufStr;
    // The company belongs to the key, since each has its own periods. The separator keeps pairs
    // apart that would otherwise run together: "1" with "23" and "12" with "3" would both read
    // "123".
    const QString inputs = Glob().SessionCO + QChar(0x1f) + date;
    KeptPeriod& kept = keptPeriod();
    TLoadMark now;
    // Also fills `now`, the mark under which a fresh answer is kept further down.
    if (sfg_LoadStillHolds(kept.mark, QString::fromLatin1(kPeriodsCounter), inputs, now)) {
        ap = kept.ap;
        buf[0] = kept.fromDate;
        buf[1] = kept.toDate;
        buf[2] = kept.active;
        buf[3] = kept.open;
        return true;
    }
    // Dropped before the read, so that a failed query leaves nothing behind that could be taken
    // for an answer.
    kept = KeptPeriod();
    // The date is bound twice, once for each end of the period. Should periods overlap, the one
    // with the lowest AP is taken.
    TillQuery q(QStringLiteral("SELECT AP, FromDate, ToDate, APActive, APOpen FROM SysAP "
                               "WHERE CO = ? AND FromDate <= ? AND ToDate >= ? ORDER BY AP LIMIT 1"),
                {Glob().SessionCO, date, date});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_GetPeriod"), QStringLiteral("SysAP"), q.error());
        return false;
    }
    if (q.next()) {
        ap = q.toInt(QStringLiteral("AP"));
        buf[0] = q.str(QStringLiteral("FromDate"));
        buf[1] = q.str(QStringLiteral("ToDate"));
        buf[2] = q.str(QStringLiteral("APActive"));
        buf[3] = q.str(QStringLiteral("APOpen"));
    }
    // Without a valid mark a later change to SysAP could not be noticed, so the answer is used
    // once and not kept. The mark dates from before the query: one taken afterwards could cover a
    // write the query had not seen.
    if (now.valid) {
        kept.mark = now;
        kept.ap = ap;
        kept.fromDate = buf[0];
        kept.toDate = buf[1];
        kept.active = buf[2];
        kept.open = buf[3];
    }
    return true;
}

// Gives a transaction type's description, and its flags in DocBufStr 0 to 4. Unlike the single
// kept period above, one answer is held for each type asked for, all under one mark.
bool sld_GetTxTpDesc(const QString& txTp, QString& description)
{
    sfg_ClearDocBuffers();
    description.clear();
    // Every sale's start asks for its type again: the answers are kept until SysTxTp changes
    // (its change counter). A type without a row is kept as such, its answer empty.
    struct Answer {
        // Tells a missing type from one whose texts are blank; for a missing one the buffers stay
        // as the clearing left them.
        bool found = false;
        QString description;
        QString buffers[5];
    };
    static TLoadMark keptMark;
    static QHash<QString, Answer> kept;
    TLoadMark now;
    // The mark is given no inputs because it covers the whole table; the type is the key of the
    // hash instead. The company plays no part, as SysTxTp is read without one.
    if (!sfg_LoadStillHolds(keptMark, QString::fromLatin1(kTxTypesCounter), QString(), now)) {
        // One changed row makes every kept answer doubtful, so all of them go and each type is
        // read again when next asked for.
        kept.clear();
        keptMark = now;
    }
    auto& buf = Glob().DocBufStr;
    if (const auto held = kept.constFind(txTp); held != kept.constEnd()) {
        description = held->description;
        // The kept answer has to fill the buffers as well as the description, or a caller would
        // get less from a repeated call than from the first.
        if (held->found)
            for (int i = 0; i < 5; ++i)
                buf[i] = held->buffers[i];
        return true;
    }
    TillQuery q(
        QStringLiteral("SELECT TxTpDesc, DrCr, ApplyTax, AllowDiscount, AllowGL, TxTpType FROM SysTxTp WHERE TxTp = ?"),
        {txTp});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_GetTxTpDesc"), QStringLiteral("SysTxTp"), q.error());
        return false;
    }
    Answer answer;
    if (q.next()) {
        answer.found = true;
        // Each value goes to the caller and into the kept answer at once, so the two cannot
        // differ.
        description = answer.description = q.str(QStringLiteral("TxTpDesc"));
        buf[0] = answer.buffers[0] = q.str(QStringLiteral("DrCr"));
        buf[1] = answer.buffers[1] = q.str(QStringLiteral("ApplyTax"));
        buf[2] = answer.buffers[2] = q.str(QStringLiteral("AllowDiscount"));
        buf[3] = answer.buffers[3] = q.str(QStringLiteral("AllowGL"));
        buf[4] = answer.buffers[4] = q.str(QStringLiteral("TxTpType"));
    }
    // Without a valid mark the answer is not kept, and the next call reads the table again.
    if (now.valid)
        kept.insert(txTp, answer);
    return true;
}

bool sld_GetTenderDesc(const QString& tenderType, QString& description)
{
    // A blank type is not looked up and leaves description untouched, while a type without a row
    // empties it below.
    if (tenderType.trimmed().isEmpty())
        return true;
    TillQuery q(QStringLiteral("SELECT TenderDesc FROM SysTender WHERE CO = ? AND TenderType = ?"),
                {Glob().SessionCO, tenderType});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_GetTenderDesc"), QStringLiteral("SYSTender"), q.error());
        return false;
    }
    description = q.next() ? q.str(QStringLiteral("TenderDesc")) : QString();
    return true;
}

// The branch comes from the caller. An unknown rep is a success with an empty name.
bool sld_GetSalesrep(const QString& branch, const QString& repCode, QString& name)
{
    sfg_ClearDocBuffers();
    name.clear();
    TillQuery q(QStringLiteral("SELECT RepName FROM SysSalesReps WHERE CO = ? AND Branch = ? AND RepCode = ?"),
                {Glob().SessionCO, branch, repCode});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_GetSalesrep"), QStringLiteral("SysSalesReps"), q.error());
        return false;
    }
    if (q.next())
        name = q.str(QStringLiteral("RepName"));
    return true;
}

// Differs from sld_GetSalesrep in using the session's branch and in leaving the shared document
// buffers alone, so values a caller still needs there survive.
bool su_GetSalesRepName(const QString& repCode, QString& name)
{
    name.clear();
    TillQuery q(QStringLiteral("SELECT RepName FROM SysSalesReps WHERE CO = ? AND Branch = ? AND RepCode = ?"),
                {Glob().SessionCO, Glob().SessionBranch, repCode});
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kTillUnit, QStringLiteral("su_GetSalesRepName"), QStringLiteral("SYSSalesReps"), q.error());
        return false;
    }
    if (q.next())
        name = q.str(QStringLiteral("RepName"));
    return true;
}

// Reads one code of type "POSCPC" and answers only through the buffers: description, ledger
// account and the AllowVAT flag in DocBufStr 0 to 2. A missing record is an error.
bool sld_GetDisbAccount(const QString& code)
{
    sfg_ClearDocBuffers();
    const QString routine = QStringLiteral("sld_GetDisbAccount");
    SqlStatement s(QStringLiteral("SELECT Description, GLAccNo, AllowVAT FROM SYSCodeMaster "
                                  "WHERE CO = :pCO AND CodeType = :pCodeType AND Code = :pCode"));
    s.bind(QStringLiteral(":pCO"), Glob().SessionCO)
        .bind(QStringLiteral(":pCodeType"), QStringLiteral("POSCPC"))
        .bind(QStringLiteral(":pCode"), code);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText = readError(kLoadUnit, routine, QStringLiteral("SYSCodeMaster"), q.error());
        return false;
    }
    if (!q.next()) {
        Glob().LastErrorText = readError(
            kLoadUnit, routine, QStringLiteral("SYSCodeMaster"),
            QStringLiteral("[%1.%2] System Error : Dispbursement Master Record NOT Found.").arg(kLoadUnit, routine));
        return false;
    }
    auto& buf = Glob().DocBufStr;
    buf[0] = q.str(QStringLiteral("Description"));
    buf[1] = q.str(QStringLiteral("GLAccNo"));
    buf[2] = q.str(QStringLiteral("AllowVAT"));
    return true;
}

// Takes the rate with the latest CCYRateDate. The inner join means that a currency without a
// master row has no rate either.
bool sld_GetCCYRate(const QString& ccyCode, double& rate)
{
    sfg_ClearDocBuffers();
    // Stays 0 when no rate is found, although the call returns true; a caller must test for 0
    // before dividing by it.
    rate = 0;
    SqlStatement s(QStringLiteral("SELECT T0.CCYCode, T0.CCYRateDate, T0.CCYRate, T1.CCYName FROM SysCurrencyRates T0 "
                                  "INNER JOIN SysCurrencyMst T1 ON T0.CCYCode = T1.CCYCode "
                                  "WHERE T0.CCYCode = :pCCYCode ORDER BY T0.CCYRateDate DESC LIMIT 1"));
    s.bind(QStringLiteral(":pCCYCode"), ccyCode);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_GetCCYRate"), QStringLiteral("SysCurrencyRates"), q.error());
        return false;
    }
    if (q.next()) {
        rate = q.toDbl(QStringLiteral("CCYRate"));
        auto& buf = Glob().DocBufStr;
        buf[0] = q.str(QStringLiteral("CCYCode"));
        buf[1] = q.str(QStringLiteral("CCYName"));
        buf[2] = q.str(QStringLiteral("CCYRateDate"));
    }
    return true;
}

// name gets the bare currency name, while DocBufStr 0 gets it with its code, as in "USD - US
// Dollar". The symbol goes to DocBufStr 1 and the numeric code to DocBufInt 0.
bool sld_GetCCYName(const QString& ccyCode, QString& name)
{
    sfg_ClearDocBuffers();
    name.clear();
    SqlStatement s(
        QStringLiteral("SELECT CCYCode, CCYName, CCYSymbol, CCYNumCode FROM SysCurrencyMst WHERE CCYCode = :pCCYCode"));
    s.bind(QStringLiteral(":pCCYCode"), ccyCode);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_GetCCYName"), QStringLiteral("SysCurrencyMst"), q.error());
        return false;
    }
    if (q.next()) {
        name = q.str(QStringLiteral("CCYName"));
        Glob().DocBufStr[0] = q.str(QStringLiteral("CCYCode")) + QStringLiteral(" - ") + name;
        Glob().DocBufStr[1] = q.str(QStringLiteral("CCYSymbol"));
        Glob().DocBufInt[0] = q.toInt(QStringLiteral("CCYNumCode"));
    }
    return true;
}

// Looks in Glob().DebtorBranch, not the session's branch, so that must be set before the call. An
// unknown account gives true and an empty name.
bool sld_GetAccountName(const QString& account, QString& name)
{
    sfg_ClearDocBuffers();
    name.clear();
    SqlStatement s(
        QStringLiteral("SELECT Name FROM DEBMaster WHERE CO = :pCO AND Branch = :pBranch AND Account = :pAccount"));
    s.bind(QStringLiteral(":pCO"), Glob().SessionCO)
        .bind(QStringLiteral(":pBranch"), Glob().DebtorBranch)
        .bind(QStringLiteral(":pAccount"), account);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_GetAccountName"), QStringLiteral("DEBMaster"), q.error());
        return false;
    }
    if (q.next())
        name = q.str(QStringLiteral("Name"));
    return true;
}

// Gives the balance of a single warehouse, the first by WH, and not a total over the branch.
// Without a row it still returns true and the buffers stay cleared, so the empty "as at" text in
// DocBufStr 0 is what tells no record from a balance of 0.
bool sld_Get_STKBalance(const QString& stockCode)
{
    sfg_ClearDocBuffers();
    SqlStatement s(
        QStringLiteral("SELECT Onhand, DTODate, DTOTime FROM STKTempBal "
                       "WHERE CO = :pCO AND Branch = :pBranch AND StockCode = :pStockCode ORDER BY WH LIMIT 1"));
    s.bind(QStringLiteral(":pCO"), Glob().SessionCO)
        .bind(QStringLiteral(":pBranch"), Glob().SessionBranch)
        .bind(QStringLiteral(":pStockCode"), stockCode);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText =
            readError(kLoadUnit, QStringLiteral("sld_Get_STKBalance"), QStringLiteral("STKTempBal"), q.error());
        return false;
    }
    if (q.next()) {
        Glob().DocBufDbl[0] = q.toDbl(QStringLiteral("Onhand"));
        Glob().DocBufStr[0] = QStringLiteral("as at ") + q.str(QStringLiteral("DTODate")) + QLatin1Char(' ') +
                              q.str(QStringLiteral("DTOTime"));
    }
    return true;
}

// Reads a picture of the session's company by its code, through readImage.
bool sld_LoadImage(const QString& imageCode, QByteArray& image)
{
    SqlStatement s(QStringLiteral("SELECT ImageData FROM SysRepImages WHERE CO = :CO AND ImageCode = :ImageCode"));
    s.bind(QStringLiteral(":CO"), Glob().SessionCO).bind(QStringLiteral(":ImageCode"), imageCode);
    return readImage(s, kLoadUnit, QStringLiteral("sld_LoadImage"), QStringLiteral("SysRepImages"),
                     QStringLiteral("ImageData"), image);
}

// Fetches the same stored bytes as sld_LoadImage, without scaling them; only the routine named in
// an error text differs.
bool sld_LoadSmallImage(const QString& imageCode, QByteArray& image)
{
    SqlStatement s(QStringLiteral("SELECT ImageData FROM SysRepImages WHERE CO = :CO AND ImageCode = :ImageCode"));
    s.bind(QStringLiteral(":CO"), Glob().SessionCO).bind(QStringLiteral(":ImageCode"), imageCode);
    return readImage(s, kLoadUnit, QStringLiteral("sld_LoadSmallImage"), QStringLiteral("SysRepImages"),
                     QStringLiteral("ImageData"), image);
}

// Item pictures are held per company and stock code, so all its branches share them.
bool sld_Read_ItemImage(const QString& stockCode, QByteArray& image)
{
    SqlStatement s(QStringLiteral("SELECT ImageData FROM STKMstImages WHERE CO = :CO AND StockCode = :StockCode"));
    s.bind(QStringLiteral(":CO"), Glob().SessionCO).bind(QStringLiteral(":StockCode"), stockCode);
    return readImage(s, kLoadUnit, QStringLiteral("sld_Read_ItemImage"), QStringLiteral("STKMstImages"),
                     QStringLiteral("ImageData"), image);
}

// The whole document key comes from the caller, the company included, so this does not depend on
// the session as the other image readers do. A document without a signature gives true and an
// empty image.
bool sld_Load_DOCSignatures(const QString& co, const QString& branch, const QString& txTp, const QString& docNo,
                            QByteArray& image)
{
    SqlStatement s(QStringLiteral("SELECT SignImage FROM DOCSignatures "
                                  "WHERE CO = :CO AND Branch = :Branch AND TxTp = :TxTp AND DocNo = :DocNo"));
    s.bind(QStringLiteral(":CO"), co)
        .bind(QStringLiteral(":Branch"), branch)
        .bind(QStringLiteral(":TxTp"), txTp)
        .bind(QStringLiteral(":DocNo"), docNo);
    return readImage(s, kLoadUnit, QStringLiteral("sld_Load_DOCSignatures"), QStringLiteral("DOCSignatures"),
                     QStringLiteral("SignImage"), image);
}

} // namespace till
