/*
 * Checks how parameters, access rules, the access check and VAT rates are answered from the lists
 * held in Glob(). Each test fills those lists, calls one of the look-ups and compares the answer,
 * so no database takes part. The access check goes a step further: the rule found for the user
 * decides whether a supervisor hook is asked, and ScriptedDialogs shows which screens a refusal
 * brought up. Hooks, lists and the fixed clock are shared state, which is why tests go through a
 * fixture.
 */
#include "core/Clock.h"
#include "core/SysDialogs.h"
#include "core/SysParams.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

TParameter param(const char* code, int no, const char* value)
{
    TParameter p;
    p.ParamCode = QString::fromLatin1(code);
    p.ParamNo = no;
    p.ParamValue = QString::fromLatin1(value);
    return p;
}

TAccessRule rule(const char* mod, int no, const char* value)
{
    TAccessRule r;
    r.ModCode = QString::fromLatin1(mod);
    r.AccessNo = no;
    r.AccessValue = QString::fromLatin1(value);
    return r;
}

// The hooks outlive a test body, while the lambdas installed below capture that body's locals by
// reference. Clearing them in TearDown keeps a later test from calling into a stack frame that is
// gone.
class Params : public TillTest {
protected:
    void TearDown() override
    {
        sfg_SetSupervisorAuthoriser(nullptr);
        sfg_SetDoubleSupervisorHook(nullptr);
        TillTest::TearDown();
    }
};

} // namespace

// ---- parameter and access look-ups ----

struct LookupCase {
    const char* name;
    bool super; // SuperParamList instead of TillParamList
    const char* code;
    int number;
    const char* expected;
};

class ParamLookup : public Params, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ParamLookup, FindsFirstEntryOfCodeAndNumber)
{
    // CO 33 stands twice and BRANCH shares its number. A search by number alone would answer "01"
    // for BRANCH 33 instead of "B", and one that kept the last match would answer "second" for CO
    // 33.
    Glob().TillParamList = {param("CO", 33, "01"), param("BRANCH", 33, "B"), param("CO", 33, "second"),
                            param("USER", 7, "Y")};
    Glob().SuperParamList = {param("SUPER", 33, "Y"), param("SUPER", 33, "second")};
    const LookupCase& c = GetParam();
    // Starting from "stale" proves that a miss overwrites the out argument with an empty text and
    // does not leave the caller's old value there.
    QString out = QStringLiteral("stale");
    const QString code = QString::fromLatin1(c.code);
    const QString got = c.super ? sfg_GetSuperParam(code, c.number, out) : sfg_GetTillParam(code, c.number, out);
    EXPECT_EQ(got, QString::fromLatin1(c.expected));
    EXPECT_EQ(out, QString::fromLatin1(c.expected));
}

// The two lists differ in how they treat case: "co" 33 finds CO in the till list and gives "01",
// but "super" 33 finds nothing in the supervisor list.
INSTANTIATE_TEST_SUITE_P(Codes, ParamLookup,
                         ::testing::Values(LookupCase{"TillExact", false, "CO", 33, "01"},
                                           LookupCase{"TillLowerCase", false, "co", 33, "01"},
                                           LookupCase{"TillMixedCase", false, "Branch", 33, "B"},
                                           LookupCase{"TillOtherNumber", false, "CO", 34, ""},
                                           LookupCase{"TillMissingCode", false, "STK", 33, ""},
                                           LookupCase{"SuperExact", true, "SUPER", 33, "Y"},
                                           LookupCase{"SuperLowerCaseMisses", true, "super", 33, ""},
                                           LookupCase{"SuperNotInTillList", false, "SUPER", 33, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Params, AccessLookUpComparesModuleExactlyAndTakesFirstRule)
{
    // The POS 503 rule is there for the TIL 503 question below: its number matches but its module
    // does not, so the answer has to be empty.
    Glob().UserAccessList = {rule("TIL", 502, "S"), rule("TIL", 502, "Y"), rule("POS", 503, "Y")};
    Glob().SuperAccessList = {rule("TIL", 502, "Y")};
    EXPECT_EQ(sfg_GetUserAccess(QStringLiteral("TIL"), 502), QStringLiteral("S"));
    EXPECT_EQ(sfg_GetUserAccess(QStringLiteral("til"), 502), QString());
    EXPECT_EQ(sfg_GetUserAccess(QStringLiteral("TIL"), 503), QString());
    EXPECT_EQ(sfg_GetSuperAccess(QStringLiteral("TIL"), 502), QStringLiteral("Y"));
    EXPECT_EQ(sfg_GetSuperAccess(QStringLiteral("POS"), 503), QString());
}

// ---- the access check ----

struct AccessCase {
    const char* name;
    const char* value; // the user's rule; nullptr: no rule
    // On a refusal "Y" shows the security dialog, while "N" and "X" stay silent. "X" also passes
    // force "Y" to the supervisor step, where the other two pass "N".
    const char* mode;
    bool supervisorGrants;
    const char* doubleCheck; // the double check's xReturn; nullptr: no screen installed
    bool allowed;
    bool securityDialog;
    const char* askedForce; // force flag the supervisor step saw; "" when not asked
};

class AccessCheck : public Params, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessCheck, DecidesAndReports)
{
    const AccessCase& c = GetParam();
    if (c.value)
        Glob().UserAccessList = {rule("TIL", 502, c.value)};
    // Stays null when neither hook runs. Qt compares a null QString equal to an empty one, so this
    // matches an askedForce of "".
    QString asked;
    sfg_SetSupervisorAuthoriser([&](const QString& mod, int no, const QString& force, const QString&) {
        EXPECT_EQ(mod, QStringLiteral("TIL"));
        EXPECT_EQ(no, 502);
        asked = force;
        return c.supervisorGrants;
    });
    // Installed only when the case has an answer for it. With rule "D" and no hook the check must
    // refuse, even where supervisorGrants is true: the plain supervisor step does not stand in for
    // the double check.
    if (c.doubleCheck)
        sfg_SetDoubleSupervisorHook([&](const QString& mod, int no, const QString& force) {
            EXPECT_EQ(mod, QStringLiteral("TIL"));
            EXPECT_EQ(no, 502);
            asked = force;
            return QString::fromLatin1(c.doubleCheck);
        });
    // Set by hand so that the test can find the same text again as the dialog's logMessage below.
    Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 502");

    EXPECT_EQ(sfgen_CheckUserAccess(QStringLiteral("TIL"), 502, QString::fromLatin1(c.mode)), c.allowed);
    EXPECT_EQ(asked, QString::fromLatin1(c.askedForce));
    const ShownDialog* security = ScriptedDialogs::last(QStringLiteral("TfrmCMN007"));
    // A fatal check, because the pointer is read next and the two sides must agree on whether a
    // dialog was shown.
    ASSERT_EQ(security != nullptr, c.securityDialog);
    if (security) {
        EXPECT_EQ(security->code, QStringLiteral("TIL [502]"));
        EXPECT_EQ(security->program, QStringLiteral("SysFuncGlobal"));
        EXPECT_EQ(security->routine, QStringLiteral("sfgen_CheckUserAccess"));
        EXPECT_EQ(security->cascadeLevel, 0);
        EXPECT_EQ(security->logMessage, QStringLiteral("UserGroup/User Access : [TIL] 502"));
    }
}

// One trace: rule "S" with mode "Y" asks the supervisor with force "N"; a cancel there refuses
// access and shows TfrmCMN007. The same cancel in mode "X" asks with force "Y" and shows nothing.
// Values outside the known ones, such as "Q" or a lower-case "y", count as a refusal.
INSTANTIATE_TEST_SUITE_P(
    Values, AccessCheck,
    ::testing::Values(AccessCase{"AllowedSilently", "Y", "Y", false, nullptr, true, false, ""},
                      AccessCase{"LowerCaseRefused", "y", "Y", false, nullptr, false, true, ""},
                      AccessCase{"NoRuleRefused", nullptr, "Y", false, nullptr, false, true, ""},
                      AccessCase{"DeniedSilentInModeN", "N", "N", false, nullptr, false, false, ""},
                      AccessCase{"UnknownValueRefused", "Q", "Y", false, nullptr, false, true, ""},
                      AccessCase{"SupervisorGrants", "S", "Y", true, nullptr, true, false, "N"},
                      AccessCase{"SupervisorCancelledModeY", "S", "Y", false, nullptr, false, true, "N"},
                      AccessCase{"SupervisorCancelledModeN", "S", "N", false, nullptr, false, false, "N"},
                      AccessCase{"ModeXForcesLogIn", "S", "X", false, nullptr, false, false, "Y"},
                      AccessCase{"ModeXGranted", "S", "X", true, nullptr, true, false, "Y"},
                      AccessCase{"DoubleCheckOK", "D", "Y", false, "OK", true, false, "N"},
                      AccessCase{"DoubleCheckCancelled", "D", "Y", false, "CANCEL", false, true, "N"},
                      AccessCase{"DoubleCheckModeX", "D", "X", false, "CANCEL", false, false, "Y"},
                      AccessCase{"DoubleCheckWithoutScreen", "D", "Y", true, nullptr, false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Params, WithoutSupervisorScreensTheSupervisorStepRefuses)
{
    Glob().UserAccessList = {rule("TIL", 508, "S")};
    EXPECT_FALSE(sfgen_CheckUserAccess(QStringLiteral("TIL"), 508, QStringLiteral("Y")));
    // Order matters: first the message that no supervisor step is available, then the ordinary
    // refusal of mode "Y".
    EXPECT_EQ(ScriptedDialogs::forms(), (QStringList{QStringLiteral("TfrmCMN002"), QStringLiteral("TfrmCMN007")}));
    EXPECT_EQ(sfg_DialogLog().at(0).message,
              QStringLiteral("Supervisor authorisation is not available in this build."));
}

// ---- VAT rates ----

struct VatCase {
    const char* name;
    const char* code;
    const char* date;
    double rate;
};

// An empty from or to date leaves that end of the range open.
TVatRate vat(const char* code, double rate, const char* from, const char* to)
{
    TVatRate v;
    v.VATCode = QString::fromLatin1(code);
    v.VATRate = rate;
    v.FromDate = QString::fromLatin1(from);
    v.ToDate = QString::fromLatin1(to);
    return v;
}

class VatRate : public Params, public ::testing::WithParamInterface<VatCase> {};

TEST_P(VatRate, FirstRateWhoseRangeHoldsTheDate)
{
    // The dated 16 stands before the open 15, so it wins inside March 2024 and 15 answers outside
    // it. The 99 comes back only if the walk runs past its first match.
    Glob().VatRateList = {vat("S", 16, "2024/03/01", "2024/03/31"), vat("S", 15, "", ""), vat("S", 99, "", ""),
                          vat("Z", 0.5, "2024/01/01", "")};
    // A blank date is read as today, so the clock is fixed inside the dated range. With the real
    // date BlankDateIsToday would fall through to 15.
    Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    const VatCase& c = GetParam();
    EXPECT_DOUBLE_EQ(sfg_GetVatRate(QString::fromLatin1(c.code), QString::fromLatin1(c.date)), c.rate);
}

// Both ends of a range belong to it: 2024/03/01 and 2024/03/31 give 16, the days on either side
// 15. An open end is taken as 2100/01/01, so one day later no rate fits and the answer is 0.
INSTANTIATE_TEST_SUITE_P(
    Dates, VatRate,
    ::testing::Values(VatCase{"FirstDay", "S", "2024/03/01", 16}, VatCase{"LastDay", "S", "2024/03/31", 16},
                      VatCase{"DayAfter", "S", "2024/04/01", 15}, VatCase{"DayBefore", "S", "2024/02/29", 15},
                      VatCase{"BlankDateIsToday", "S", "", 16}, VatCase{"CodeIgnoresCase", "z", "2025/06/01", 0.5},
                      VatCase{"OpenEndStopsIn2100", "S", "2100/01/02", 0},
                      VatCase{"UnknownCode", "X", "2024/03/15", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The look-up changes the list it reads: blank dates of the entries it visits are replaced by
// 2000/01/01 and 2100/01/01. Entry S is visited and matches; E comes after it and keeps its
// blanks.
TEST_F(Params, VatOpenEndsAreWrittenBackUpToTheMatch)
{
    Glob().VatRateList = {vat("S", 15, "", ""), vat("E", 0, "", "")};
    EXPECT_DOUBLE_EQ(sfg_GetVatRate(QStringLiteral("S"), QStringLiteral("2030/01/01")), 15);
    EXPECT_EQ(Glob().VatRateList.at(0).FromDate, QStringLiteral("2000/01/01"));
    EXPECT_EQ(Glob().VatRateList.at(0).ToDate, QStringLiteral("2100/01/01"));
    // the walk stopped at the match
    EXPECT_EQ(Glob().VatRateList.at(1).FromDate, QString());
}
