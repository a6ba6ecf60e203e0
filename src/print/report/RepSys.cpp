/*
 * Holds the functions a report can call by name and computes their values. On first use
 * rep_Registry builds one shared registry and fills it through rep_RegisterSystemFunctions;
 * registration parses each declared signature into argument kinds and a result kind. A report then
 * finds a function by name and runs its execute closure with a list of arguments. The closures
 * read session globals, till parameters and small database look-ups at the time of the call, so
 * one registration serves whatever company, branch or report is current. Failed reads are handled
 * function by function: some give a blank or an error text, some end the report.
 */
#include "print/report/RepSys.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/report/SysNumToWords.h"

#include <QRegularExpression>
#include <algorithm>

namespace till {

void ReportFunctionRegistry::registerFunction(ReportFunction function)
{
    // Counts calls, not stored functions: a rejected signature and a replaced name are counted as
    // well.
    ++m_registrations;
    // Fills the argument and result kinds from the signature text. A signature that does not parse
    // drops the function without a message, and find() will then not know its name.
    if (!rep_ParseSignature(function.signature, function.arguments, function.result))
        return;
    for (ReportFunction& existing : m_functions)
        if (existing.name.compare(function.name, Qt::CaseInsensitive) == 0) {
            // A name registered again, in any letter case, takes over the old entry's place, so
            // the last registration wins and the order of the list stays the same.
            existing = std::move(function);
            return;
        }
    m_functions.append(std::move(function));
}

// The pointer leads into m_functions, so it should not be held across a later registerFunction,
// which can overwrite the entry or move the list. An unknown name gives nullptr.
const ReportFunction* ReportFunctionRegistry::find(const QString& name) const
{
    for (const ReportFunction& f : m_functions)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QList<const ReportFunction*> ReportFunctionRegistry::inCategory(const QString& category) const
{
    // Categories are compared with letter case counting, unlike function names. The pointers come
    // in registration order and have the same limited life as the one from find().
    QList<const ReportFunction*> out;
    for (const ReportFunction& f : m_functions)
        if (f.category == category)
            out << &f;
    return out;
}

namespace {
ReportArgKind kindOf(const QString& word, bool* ok)
{
    *ok = true;
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("string"))
        return ReportArgKind::String;
    if (w == QLatin1String("integer"))
        return ReportArgKind::Integer;
    if (w == QLatin1String("double"))
        return ReportArgKind::Double;
    if (w == QLatin1String("boolean"))
        return ReportArgKind::Boolean;
    *ok = false;
    // This String is a filler for an unknown word; the caller must look at ok before using it.
    return ReportArgKind::String;
}
} // namespace

// Reads a Pascal-style declaration. "function F(aDebAcc: String; aAP: Integer): Double;" gives the
// arguments String and Integer and the result Double. If a parameter or the result has an unknown
// kind it returns false with the outputs possibly half filled, so they count just when it returns
// true.
bool rep_ParseSignature(const QString& signature, QVector<ReportArgKind>& arguments, ReportArgKind& result)
{
    // Captures the name, the text between the brackets and the result kind. The brackets may be
    // missing but the closing semicolon may not. The captured name is not compared with the name
    // the function is registered under.
    static const QRegularExpression re(QStringLiteral(R"(^\s*function\s+(\w+)\s*(?:\(([^)]*)\))?\s*:\s*(\w+)\s*;\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(signature);
    if (!m.hasMatch())
        return false;
    arguments.clear();
    bool ok = true;
    // Without brackets the captured text is empty, the split yields no parts and the function has
    // no arguments.
    for (const QString& part : m.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        // "a, b: String" declares two arguments of one kind.
        const int names = int(part.left(colon).split(QLatin1Char(','), Qt::SkipEmptyParts).size());
        const ReportArgKind kind = kindOf(part.mid(colon + 1), &ok);
        if (!ok)
            return false;
        for (int i = 0; i < names; ++i)
            arguments << kind;
    }
    result = kindOf(m.captured(3), &ok);
    return ok;
}

// Gives the empty value in the type that belongs to the kind, so the variant for a Double holds
// 0.0 and not an integer 0.
QVariant rep_DefaultValue(ReportArgKind kind)
{
    switch (kind) {
    case ReportArgKind::String:
        return QString();
    case ReportArgKind::Integer:
        return 0;
    case ReportArgKind::Double:
        return 0.0;
    case ReportArgKind::Boolean:
        return false;
    }
    return {};
}

namespace {
const QString kCRLF = QStringLiteral("\r\n");

using Exec = std::function<FunctionResult(const QVariantList&)>;

// Wraps a function without arguments as an Exec and ignores any arguments given. f runs at each
// call and not at registration, so its text follows the session as it changes.
Exec text(std::function<QString()> f)
{
    return [f = std::move(f)](const QVariantList&) { return FunctionResult::of(f()); };
}

// An argument the report left out reads as an empty text, which lets the functions below fall back
// to their defaults instead of indexing past the end.
QString arg(const QVariantList& args, int i) { return i < args.size() ? args.at(i).toString() : QString(); }

// Blank arguments fall back to the session's company and branch and to the warehouse in BRANCH
// parameter 2. If one is still blank after that, the result is blank without a query; a warehouse
// that is not found gives a blank as well.
QString whName(const QVariantList& args)
{
    SysGlobals& g = Glob();
    QString co = arg(args, 0).trimmed(), branch = arg(args, 1).trimmed(), wh = arg(args, 2).trimmed();
    if (co.isEmpty())
        co = g.SessionCO;
    if (branch.isEmpty())
        branch = g.SessionBranch;
    if (wh.isEmpty())
        wh = sfg_GetTillParam(QStringLiteral("BRANCH"), 2);
    if (co.isEmpty() || branch.isEmpty() || wh.isEmpty())
        return {};
    TillQuery q(QStringLiteral("SELECT WHName FROM SysWH WHERE CO = ? AND Branch = ? AND WH = ? LIMIT 1"),
                {co, branch, wh});
    return q.first() ? q.str(QStringLiteral("WHName")) : QString();
}

// Adds the eight ageing columns of one balance row: 100 in DCurr and 50 in D030 with the rest at 0
// gives 150. The period defaults to 0 when the second argument is missing, and an account without
// a row gives 0.
double debtorBalance(const QVariantList& args)
{
    SysGlobals& g = Glob();
    const int period = args.size() > 1 ? args.at(1).toInt() : 0;
    TillQuery q(QStringLiteral("SELECT DCurr, D030, D060, D090, D120, D150, D180, DOver FROM DEBBalance "
                               "WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ? LIMIT 1"),
                {g.SessionCO, g.DebtorBranch, arg(args, 0), period});
    if (!q.first())
        return 0;
    double sum = 0;
    for (const char* c : {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"})
        sum += q.toDbl(QLatin1String(c));
    return sum;
}

QString message(const QVariantList& args)
{
    const QString mod = arg(args, 0), code = arg(args, 1);
    if (mod.isEmpty() || code.isEmpty())
        return {};
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT MSGTEXT FROM SYSMESSAGE WHERE CO = ? AND Branch = ? AND ModCode = ? "
                               "AND MsgCode = ? LIMIT 1"),
                {g.SessionCO, g.SessionBranch, mod, code});
    // A failed read is returned as the text itself, so it shows up on the report where the message
    // would stand. A message that does not exist gives a blank.
    if (!q.open())
        return QStringLiteral("ERROR : ") + q.error();
    return q.next() ? q.str(QStringLiteral("MSGTEXT")) : QString();
}

// Falls back to the session's company and branch like whName, but without trimming, so an argument
// made of spaces counts as given. A failed read comes back as an error text in place of the name.
QString dbBranchName(const QVariantList& args)
{
    SysGlobals& g = Glob();
    QString co = arg(args, 0), branch = arg(args, 1);
    if (co.isEmpty())
        co = g.SessionCO;
    if (branch.isEmpty())
        branch = g.SessionBranch;
    TillQuery q(QStringLiteral("SELECT BRName FROM SYSBranch WHERE CO = ? AND Branch = ? LIMIT 1"), {co, branch});
    if (!q.open())
        return QStringLiteral("ERROR : ") + q.error();
    return q.next() ? q.str(QStringLiteral("BRName")) : QString();
}

Exec tenderType(int n)
{
    return [n](const QVariantList&) {
        // Tender n is set up in BRANCH parameter 9 + n, so tenders 1 to 4 use parameters 10 to 13.
        // The parameter is read at each call, while n is fixed at registration.
        const QString code = sfg_GetTillParam(QStringLiteral("BRANCH"), 9 + n);
        TillQuery q(QStringLiteral("SELECT TenderDesc FROM SysTender WHERE CO = ? AND TenderType = ? LIMIT 1"),
                    {Glob().SessionCO, code});
        if (!q.open()) {
            // The first tender swallows a failed read; the others end the report.
            if (n == 1)
                return FunctionResult::none();
            return FunctionResult::failure(q.error());
        }
        // A tender type that is not on file and one with a blank description are treated alike:
        // the function gives no value, which is not a failure.
        if (!q.next() || q.str(QStringLiteral("TenderDesc")).isEmpty())
            return FunctionResult::none();
        return FunctionResult::of(q.str(QStringLiteral("TenderDesc")));
    };
}

// Lists the report's criteria one per line, with dots filling up the names so that the colons line
// up by character count. Each line ends with a carriage return alone, the last one too. No
// criteria give an empty text.
QString selectionCriteria()
{
    const TReportCriterionList& list = Glob().ReportCriteriaList;
    int longest = 0;
    for (const TReportCriterion& c : list)
        longest = std::max(longest, int(c.Criterion.trimmed().size()));
    QString out;
    for (const TReportCriterion& c : list) {
        const QString name = c.Criterion.trimmed();
        // The longest name gets three dots and shorter ones more. With "Branch" (6) and "Date"
        // (4), "Date" gets 6 + 3 - 4 = 5 dots: "Date.....: " above or below "Branch...: ".
        out += name + QString(longest + 3 - int(name.size()), QLatin1Char('.')) + QStringLiteral(": ") + c.Value +
               QLatin1Char('\r');
    }
    return out;
}

double amountFromText(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // "." is the decimal separator
    return ok ? v : 0.0;
}
} // namespace

void rep_RegisterSystemFunctions(ReportFunctionRegistry& r)
{
    // Puts the parts of an entry together and files it under the one category all system functions
    // share. The argument kinds come from the signature during registration, whereas hasParams is
    // passed separately and is true unless the call says otherwise.
    auto add = [&r](const char* name, const char* cls, const char* signature, Exec exec, bool hasParams = true) {
        ReportFunction f;
        f.name = QLatin1String(name);
        f.className = QLatin1String(cls);
        f.signature = QLatin1String(signature);
        f.hasParams = hasParams;
        f.category = kBrevantFunctions;
        f.execute = std::move(exec);
        r.registerFunction(std::move(f));
    };
    // Both helpers return a copy of the details as they are when called, so a closure that joins
    // several fields works on one consistent copy.
    auto co = [] { return Glob().CompanyDetails; };
    auto br = [] { return Glob().BranchDetails; };

    add("CompanyName", "rep_GetCompanyName", "function CompanyName :String;",
        text([co] { return Glob().SessionCO + QStringLiteral(" - ") + co().COName; }));
    add("CompanyNameOnly", "rep_GetCompanyNameOnly", "function CompanyNameOnly :String;",
        text([co] { return co().COName; }));
    // Kept in a variable because it is registered twice below. An empty address line still takes
    // its own line in the joined text.
    const Exec companyAddress = text([co] {
        const TCompanyDetails c = co();
        return QStringList{c.COBusAddress1, c.COBusAddress2, c.COBusAddress3, c.COBusAddress4}.join(kCRLF);
    });
    add("CompanyAddress", "rep_GetCompanyAddress", "function CompanyAddress :String;", companyAddress);
    add("CompanyAddress01", "rep_GetCompanyAddress01", "function CompanyAddress01 :String;",
        text([co] { return co().COBusAddress1; }));
    add("CompanyAddress02", "rep_GetCompanyAddress02", "function CompanyAddress02 :String;",
        text([co] { return co().COBusAddress2; }));
    add("CompanyAddress03", "rep_GetCompanyAddress03", "function CompanyAddress03 :String;",
        text([co] { return co().COBusAddress3; }));
    add("CompanyAddress04", "rep_GetCompanyAddress04", "function CompanyAddress04 :String;",
        text([co] { return co().COBusAddress4; }));
    add("CompanyPhone", "rep_GetCOPhone", "function CompanyPhone :String;", text([co] { return co().COPhone; }));
    add("CompanyFax", "rep_GetCOFax", "function CompanyFax :String;", text([co] { return co().COFax; }));
    add("CompanyEMail", "rep_GetCOEMail", "function CompanyEMail :String;", text([co] { return co().COEMail; }));
    add("CompanyVATNo", "rep_GetCOVATNo", "function CompanyVATNo :String;", text([co] { return co().COVATNo; }));
    add("CompanyRegNo", "rep_GetCORegNo", "function CompanyRegNo :String;", text([co] { return co().CORegNo; }));
    add("CompanyWebSite", "rep_GetCOWebSite", "function CompanyWebSite :String;",
        text([co] { return co().COWebSite; }));
    add("CompanyBankDetails", "rep_GetCOBankDetails", "function CompanyBankDetails:String;", text([co] {
            const TCompanyDetails c = co();
            return QStringLiteral("Bank Name   : ") + c.COBankName + kCRLF + QStringLiteral("Branch Code : ") +
                   c.COBankBranchCode + kCRLF + QStringLiteral("Account No. : ") + c.COBankAccNo;
        }));
    add("BranchName", "rep_GetBranchName", "function BranchName :String;",
        text([br] { return Glob().SessionBranch + QStringLiteral("-") + br().BRName; }));
    add("BranchNameOnly", "rep_GetBranchNameOnly", "function BranchNameOnly :String;",
        text([br] { return br().BRName; }));
    add("BranchShortName", "rep_GetBranchShortName", "function BranchShortName :String;",
        text([br] { return br().ShortName; }));
    add("BranchSpecificAddress", "rep_GetBranchSpecificAddress", "function BranchSpecificAddress :String;", text([br] {
            const TBranchDetails b = br();
            return QStringList{b.BRBusAddress1, b.BRBusAddress2, b.BRBusAddress3, b.BRBusAddress4}.join(kCRLF);
        }));
    add("BranchAddress01", "rep_GetBranchAddress01", "function BranchAddress01 :String;",
        text([br] { return br().BRBusAddress1; }));
    add("BranchAddress02", "rep_GetBranchAddress02", "function BranchAddress02 :String;",
        text([br] { return br().BRBusAddress2; }));
    add("BranchAddress03", "rep_GetBranchAddress03", "function BranchAddress03 :String;",
        text([br] { return br().BRBusAddress3; }));
    add("BranchAddress04", "rep_GetBranchAddress04", "function BranchAddress04 :String;",
        text([br] { return br().BRBusAddress4; }));
    add("BranchTelephone", "rep_GetBranchTelephone", "function BranchTelephone :String;",
        text([br] { return br().BRTel; }));
    add("BranchFax", "rep_GetBranchFax", "function BranchFax:String;", text([br] { return br().BRFax; }));
    add("BranchEMail", "rep_GetBranchEMail", "function BranchEMail :String;", text([br] { return br().BREMail; }));
    add("BranchWebSite", "rep_GetBranchWebSite", "function BranchWebSite :String;",
        text([br] { return br().BRWebSite; }));
    add("WHName", "rep_GetWHName", "function WHName(aCompany: String; aBranch: String; aWH: String): string;",
        [](const QVariantList& a) { return FunctionResult::of(whName(a)); });
    add("UserName", "rep_GetUserName", "function UserName :String;", text([] {
            return QStringLiteral("[") + Glob().SessionUserCode + QStringLiteral("] - ") + Glob().UserProfile.UserName;
        }),
        false);
    add("Version", "rep_GetVersion", "function Version :String;", text([] { return Glob().ProgramVersion; }), false);
    add("ReportName", "rep_GetReportName", "function ReportName : String;", text([] {
            return QStringLiteral("(") + Glob().CurrentReportName + QStringLiteral(") - ") +
                   Glob().CurrentReportDescription;
        }),
        false);
    // Gives a file name and not the picture: company "01" and branch "02" give
    // "0102-LOGO-SMALL-1.jpg". The large image below depends on the company alone.
    add("GetSmallImage", "rep_GetSmallImage", "function GetSmallImage : String;",
        text([] { return Glob().SessionCO + Glob().SessionBranch + QStringLiteral("-LOGO-SMALL-1.jpg"); }), false);
    add("GetLargeImage", "rep_GetLargeImage", "function GetLargeImage : String;",
        text([] { return QStringLiteral("LOGO-FULL-") + Glob().SessionCO + QStringLiteral(".jpg"); }), false);
    // The name is already registered above, so this call replaces that entry with the same
    // closure; the list does not grow, but the registration count does.
    add("CompanyAddress", "rep_GetCompanyAddress", "function CompanyAddress :String;", companyAddress);
    // The amount arrives as text and goes through amountFromText, so an unreadable one is written
    // out as the words for zero. The words are put in capitals.
    add("AmtInWords", "rep_GetAmtWords", "function AmtInWords(aAmount :String) :String;", [](const QVariantList& a) {
        return FunctionResult::of(sntw_AmountToWords(amountFromText(arg(a, 0))).toUpper());
    });
    add("GetLblType", "rep_GetLblType", "function GetLblType :String;", text([] { return QStringLiteral("NORMAL"); }));
    add("GetDebtorBalance", "rep_GetDebBalance", "function GetDebtorBalance(aDebAcc: String; aAP: Integer): Double;",
        [](const QVariantList& a) { return FunctionResult::of(debtorBalance(a)); });
    add("RePrint", "rep_RePrint", "function RePrint : Boolean;",
        [](const QVariantList&) { return FunctionResult::of(false); });
    add("SelectionCriteria", "rep_SelectionCriteria", "function SelectionCriteria : String;", text(selectionCriteria));
    // Counts the criteria, which is also the number of lines SelectionCriteria writes as long as
    // no value holds a line break itself.
    add("SelectionCriteriaLines", "rep_SelectionCriteriaLines", "function SelectionCriteriaLines : Integer;",
        [](const QVariantList&) { return FunctionResult::of(int(Glob().ReportCriteriaList.size())); });
    add(
        "GetMessage", "rep_GetMessage", "function GetMessage(aModCode: String; aMsgCode: String): String;",
        [](const QVariantList& a) { return FunctionResult::of(message(a)); }, true);
    add(
        "GetDBBranchName", "rep_GetDBBranchName",
        "function GetDBBranchName(aCompany: String; aBranch: String): String;",
        [](const QVariantList& a) { return FunctionResult::of(dbBranchName(a)); }, true);
    add("GetTenderType1", "rep_GetTenderType1", "function GetTenderType1 :String;", tenderType(1), false);
    add("GetTenderType2", "rep_GetTenderType2", "function GetTenderType2 :String;", tenderType(2), false);
    add("GetTenderType3", "rep_GetTenderType3", "function GetTenderType3 :String;", tenderType(3), false);
    add("GetTenderType4", "rep_GetTenderType4", "function GetTenderType4 :String;", tenderType(4), false);
}

ReportFunctionRegistry& rep_Registry()
{
    // Built once, on the first call, and then shared by all callers. The reference can be changed,
    // so a function registered through it later is visible everywhere and can replace a system
    // function of the same name.
    static ReportFunctionRegistry registry = [] {
        ReportFunctionRegistry r;
        rep_RegisterSystemFunctions(r);
        return r;
    }();
    return registry;
}

} // namespace till
