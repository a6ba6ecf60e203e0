/*
 * Tests loading a till session from the demo database into Glob(): user, company, branch, rights,
 * parameters, till, tenders, VAT rates and accounting periods. Most tests change a few rows with
 * exec(), run sli_LoadSession() or a single loader, and then read the globals or tables. The
 * session's identity has to be in Glob() before a load, which the fixture sees to.
 * sli_LoadSession() leaves the text of a failure in LoginMessage, while the single loaders and
 * direct checks leave theirs in SessionLoadError.
 */
#include "core/Clock.h"
#include "core/SessionLoad.h"
#include "core/SysParams.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// A demo till database with the session identity the configuration would give.
class SessionLoad : public TillDbTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the demo rows need its open database.
        TillDbTest::SetUp();
        loadDemoData();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.TillCode = QStringLiteral("01");
        g.LoginUserCode = QStringLiteral("CASHIER1");
        // Pins the day to which the expected period 202605 belongs, so the results do not depend
        // on when the tests run.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30)));
    }
    // Each statement runs in a batch of its own, so it is finished before the load under test. A
    // failed assertion here leaves only this helper; the calling test is marked as failed but
    // carries on.
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Adds each comparison as 0 or 1. The code is compared with its exact letter case, unlike the
    // lookup through sfg_GetTillParam.
    static int countOf(const char* code)
    {
        int n = 0;
        for (const TParameter& p : Glob().TillParamList)
            n += p.ParamCode == QLatin1String(code);
        return n;
    }
    // Tells a replaced parameter from one added beside the old: a lookup could look right with two
    // entries in the list, but this count would be 2.
    static int entries(const char* code, int no)
    {
        int n = 0;
        for (const TParameter& p : Glob().TillParamList)
            n += p.ParamCode == QLatin1String(code) && p.ParamNo == no;
        return n;
    }
};

} // namespace

class DemoUserSession : public SessionLoad, public ::testing::WithParamInterface<const char*> {};

// Runs the whole load for each demo user. What is checked here is expected to be the same for all
// of them, so anything that depends on a user's group belongs in a test of its own.
TEST_P(DemoUserSession, Loads)
{
    Glob().LoginUserCode = QString::fromLatin1(GetParam());
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    const SysGlobals& g = Glob();
    EXPECT_EQ(g.SessionUserCode, QString::fromLatin1(GetParam()));
    EXPECT_EQ(g.SessionTillNo, QStringLiteral("01"));
    EXPECT_EQ(g.DefaultCashAccount, QStringLiteral("CASH"));
    EXPECT_EQ(g.CompanyDetails.COName, QStringLiteral("Brevant Demo Stores"));
    EXPECT_EQ(g.BranchDetails.ShortName, QStringLiteral("DEMO CENTRAL"));
    EXPECT_EQ(g.StockBranch, QStringLiteral("001"));
    EXPECT_EQ(g.SessionTillStatus, QStringLiteral("C"));
    for (const char* code : {"CO", "BRANCH", "USER", "POS", "STK", "SYS", "GLG"})
        EXPECT_GT(countOf(code), 0) << code;
    // Asked for in lower case on purpose, as the lookup must find the "BRANCH" entries all the
    // same.
    EXPECT_EQ(sfg_GetTillParam(QStringLiteral("branch"), 124), QStringLiteral("90"));
    EXPECT_EQ(sfg_GetTillParam(QStringLiteral("GLG"), 1), QStringLiteral("N"));
    EXPECT_EQ(g.SessionPeriod, 202605);
    EXPECT_EQ(g.CardTerminal.DeviceID, QStringLiteral("DEMO-PED-01")); // BRANCH 41 is "Y"
    EXPECT_EQ(g.VatRateList.size(), 4);
    // The demo data has two "S" rates and the first in the list is 14.0, so this lookup, with an
    // empty second argument, must not simply take the first match. The code is also matched
    // without regard to case.
    EXPECT_DOUBLE_EQ(sfg_GetVatRate(QStringLiteral("s"), QString()), 15.0);
    // These are the widths for the demo's default printer type; type "D" is checked further down
    // and gives 49 and 25.
    EXPECT_EQ(g.SlipLineWidth, 39);
    EXPECT_EQ(g.SlipItemWidth, 28);
    EXPECT_TRUE(sfgen_CheckUserAccess(QStringLiteral("TIL"), 502, QStringLiteral("Y")));
    EXPECT_TRUE(g.LoginMessage.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Users, DemoUserSession, ::testing::Values("CASHIER1", "SUPER1", "ADMIN"));

// Access 504 holds "S", neither a plain yes nor a no. A refused check also tells the operator, in
// a dialog whose code is made of the module and the number.
TEST_F(SessionLoad, DemoCashierRightsFollowTheGroup)
{
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    EXPECT_EQ(sfg_GetUserAccess(QStringLiteral("TIL"), 504), QStringLiteral("S"));
    EXPECT_FALSE(sfgen_CheckUserAccess(QStringLiteral("TIL"), 517, QStringLiteral("Y")));
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL [517]"));
}

// ---- failures: the first failing step's text becomes the log-in message ----

struct FailCase {
    const char* name;
    // Empty when the demo data needs no change, as for the unknown user, where the login code
    // alone causes the failure.
    const char* sql; // breaks the demo database
    const char* user;
    const char* message; // exact, or the start of it for read errors
    // Read errors end with the database engine's own reason, so only the text before it can be
    // fixed here.
    bool prefixOnly;
};

class SessionFailure : public SessionLoad, public ::testing::WithParamInterface<FailCase> {};

TEST_P(SessionFailure, StopsWithItsText)
{
    const FailCase& c = GetParam();
    // An empty statement is skipped, not sent to the database.
    if (*c.sql)
        exec(QString::fromLatin1(c.sql));
    Glob().LoginUserCode = QString::fromLatin1(c.user);
    EXPECT_FALSE(sli_LoadSession());
    const QString expected = QString::fromUtf8(c.message);
    if (c.prefixOnly)
        EXPECT_TRUE(Glob().LoginMessage.startsWith(expected)) << Glob().LoginMessage.toStdString();
    else
        EXPECT_EQ(Glob().LoginMessage, expected);
}

// Each case breaks one step and leaves the steps before it working, so the message shows which
// step stopped the load. Exact texts are matched character for character, including double blanks
// and carriage returns, and a changed wording has to be changed here too. NoCashupNumber removes
// nothing: it sets parameter 34 to "Y", after which a till without a cashup number is refused.
INSTANTIATE_TEST_SUITE_P(
    Steps, SessionFailure,
    ::testing::Values(
        FailCase{"UnknownUser", "", "NOBODY", "The User Code: \"NOBODY\" is INVALID.", false},
        FailCase{"NoTenderRights",
                 "UPDATE SysUser SET AllowCash = 'N', AllowCheques = 'N', AllowCreditCards = 'N', AllowVouchers = 'N'",
                 "CASHIER1", "The User: \"CASHIER1\" has NO Tender Types Defined.", false},
        FailCase{"NoCompany", "DELETE FROM SysCompany", "CASHIER1", "Information NOT FOUND FOR COMPANY: \"01\".",
                 false},
        FailCase{"NoCompanyParams", "DELETE FROM SysParameter WHERE Branch = '' AND ModCode = ''", "CASHIER1",
                 "Company Parameters NOT FOUND FOR COMPANY: \"01\".", false},
        FailCase{"NoBranch", "DELETE FROM SYSBranch", "CASHIER1",
                 "No Branch Data FOUND FOR [\"COMAPNY: 01 - BRANCH: 001\"].", false},
        FailCase{"NoGroup", "DELETE FROM SysUserGroup WHERE UserGroup = 'CASHIER'", "CASHIER1",
                 "The User Group: \"CASHIER\"  NOT FOUND.", false},
        FailCase{"NoGroupParams", "DELETE FROM SysGrpParam WHERE UserGroup = 'CASHIER'", "CASHIER1",
                 "There are NO Default User Group Parameters for Group: \"CASHIER\".", false},
        FailCase{"NoTill", "DELETE FROM POSTillMaster", "CASHIER1",
                 "The Default TILL is not loaded on the TILL Master File\rPlease load a default till. [01/001/01]\r"
                 "This Session cannot continue...",
                 false},
        FailCase{"NoCashupNumber", "UPDATE SysGrpParam SET ParamValue = 'Y' WHERE ParamNo = 34", "CASHIER1",
                 "NO Cashup Number Generated for This TILL : 01", false},
        FailCase{"NoTenderNames", "DELETE FROM SysTender", "CASHIER1", "NO Tender Names DEFINED. COMPANY: \"01\".",
                 false},
        FailCase{"NoVatRates", "DELETE FROM SysTax", "CASHIER1", "NO VAT Rates Found.", false},
        FailCase{"UserReadFails", "DROP TABLE SysUser", "CASHIER1",
                 "[SysInitUser.siu_Load_UserProfile] SQL Error reading object \"SysUser\". Reason: \"", true},
        FailCase{"ShareReadFails", "DROP TABLE SYSBRShare", "CASHIER1",
                 "[SysInitUser.siu_LoadSharedBranches] SQL Error reading object \"SYSBRShare\". Reason: \"", true},
        FailCase{"UserAccessReadFails", "DROP TABLE SYSUserAccess", "CASHIER1",
                 "[SysInitUser.siu_LoadUserAccess] SQL Error reading object \"SYSUserAccess\". Reason: \"", true},
        FailCase{"PeriodsUnreadable", "DROP TABLE SysAP", "CASHIER1", "Accounting Periods NOT FOUND", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tender rights and names ----

TEST_F(SessionLoad, OnlyTheFourthUserTenderIsEnoughAndNamesItsTender)
{
    // The four fixed tenders are all refused and just the fourth user-defined one is allowed,
    // which must be enough to avoid the "NO Tender Types Defined" failure.
    exec(QStringLiteral("UPDATE SysUser SET AllowCash = ?, AllowCheques = ?, AllowCreditCards = ?, AllowVouchers = ?,"
                        " AllowTenderType4 = ?, TenderType4 = ?, TenderType2 = ? WHERE UserCode = ?"),
         {QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("Y"),
          QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("CASHIER1")});
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    // TenderName counts from 0, so TenderType4 is found at index 3 and TenderType2 at index 1.
    EXPECT_EQ(Glob().TenderName[3], QStringLiteral("Gift Card"));
    // not allowed, but the tender-name loader still names it
    EXPECT_EQ(Glob().TenderName[1], QStringLiteral("Store Account"));
    EXPECT_EQ(Glob().TenderName[0], QString());
}

// ---- user overrides ----

TEST_F(SessionLoad, UserParametersOverrideOrExtendTheGroups)
{
    // Parameter 29 is one the group already has, and 777 is new to it, so the loop covers both
    // replacing and adding.
    for (auto [no, value] : {std::pair{29, "Y"}, std::pair{777, "X"}})
        exec(QStringLiteral("INSERT INTO SysUserParam (CO, Branch, ModCode, UserCode, ParamNo, ParamValue)"
                            " VALUES (?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("TIL"), QStringLiteral("CASHIER1"), no,
              QString::fromLatin1(value)});
    // another branch's value is not the user's here
    exec(QStringLiteral("INSERT INTO SysUserParam (CO, Branch, ModCode, UserCode, ParamNo, ParamValue)"
                        " VALUES (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("002"), QStringLiteral("TIL"), QStringLiteral("CASHIER1"), 25,
          QStringLiteral("Y")});
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    EXPECT_EQ(sfg_GetTillParam(QStringLiteral("USER"), 29), QStringLiteral("Y"));
    // One entry means the user's value took the place of the group's and was not put beside it.
    EXPECT_EQ(entries("USER", 29), 1);
    EXPECT_EQ(sfg_GetTillParam(QStringLiteral("USER"), 777), QStringLiteral("X"));
    // The row for branch 002 says "Y", but the session is in branch 001, so the group's "N" must
    // remain.
    EXPECT_EQ(sfg_GetTillParam(QStringLiteral("USER"), 25), QStringLiteral("N"));
}

TEST_F(SessionLoad, UserAccessRowsOverrideOrExtendTheGroups)
{
    // For this cashier the group gives "S" on 504, which the user's "Y" must replace. The group
    // has no rule 999, so that one must be added.
    for (auto [no, option] : {std::pair{504, "Y"}, std::pair{999, "D"}})
        exec(QStringLiteral("INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options)"
                            " VALUES (?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("CASHIER1"), QStringLiteral("TIL"), no,
              QString::fromLatin1(option)});
    // Only the profile and access loaders run here, in this order, so a failure cannot come from
    // the later steps of a full load.
    ASSERT_TRUE(siu_Load_UserProfile());
    ASSERT_TRUE(siu_LoadUserAccess()) << Glob().SessionLoadError.toStdString();
    EXPECT_EQ(sfg_GetUserAccess(QStringLiteral("TIL"), 504), QStringLiteral("Y"));
    EXPECT_EQ(sfg_GetUserAccess(QStringLiteral("TIL"), 999), QStringLiteral("D"));
    // Counts the rules for 504, because a leftover group rule beside the user's would not show in
    // the lookup.
    int rules504 = 0;
    for (const TAccessRule& r : Glob().UserAccessList)
        rules504 += r.AccessNo == 504;
    EXPECT_EQ(rules504, 1);
}

// ---- the build's own rules ----

TEST_F(SessionLoad, ForcedPriceCodeReplacesCompanyAndBranchPriceCodes)
{
    // In the cashier's group, parameter 27 switches the forcing on and 28 holds the code. With
    // "05" there, company parameter 33 and branch parameter 6 must both read "05" after the load,
    // whatever the database holds for them.
    exec(QStringLiteral("UPDATE SysGrpParam SET ParamValue = ? WHERE UserGroup = ? AND ParamNo = ?"),
         {QStringLiteral("Y"), QStringLiteral("CASHIER"), 27});
    exec(QStringLiteral("UPDATE SysGrpParam SET ParamValue = ? WHERE UserGroup = ? AND ParamNo = ?"),
         {QStringLiteral("05"), QStringLiteral("CASHIER"), 28});
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    EXPECT_EQ(sfg_GetTillParam(QStringLiteral("CO"), 33), QStringLiteral("05"));
    EXPECT_EQ(sfg_GetTillParam(QStringLiteral("BRANCH"), 6), QStringLiteral("05"));
}

TEST_F(SessionLoad, BranchDetailsReplaceTheCompanysWhenTheBranchTradesAlone)
{
    // Parameter 149 of the branch, set to "Y", makes the load put the branch's details in
    // CompanyDetails.
    exec(QStringLiteral("UPDATE SysParameter SET ParamValue = ? WHERE Branch = ? AND ModCode = ? AND ParamNo = ?"),
         {QStringLiteral("Y"), QStringLiteral("001"), QStringLiteral(""), 149});
    // Values found nowhere else in the test, so they can only have come from the branch row.
    exec(QStringLiteral("UPDATE SYSBranch SET BRVATNo = ?, BRRegNo = ?"),
         {QStringLiteral("4999"), QStringLiteral("R1")});
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    const TCompanyDetails& c = Glob().CompanyDetails;
    EXPECT_EQ(c.COName, QStringLiteral("Demo Branch Central"));
    EXPECT_EQ(c.COPhone, QStringLiteral("011 555 0101"));
    EXPECT_EQ(c.COVATNo, QStringLiteral("4999"));
    EXPECT_EQ(c.CORegNo, QStringLiteral("R1"));
}

TEST_F(SessionLoad, WidePrintersAndTheConfiguredSlipPrinter)
{
    // Both settings are made before the load, which works out the widths and picks the printer.
    // With type "D" the line grows from 39 to 49 characters while the item part shrinks from 28 to
    // 25.
    Glob().PrinterType = QStringLiteral("D");
    Glob().SlipPrinterSetting = QStringLiteral("EPSON TM-T88");
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    EXPECT_EQ(Glob().SlipLineWidth, 49);
    EXPECT_EQ(Glob().SlipItemWidth, 25);
    EXPECT_EQ(Glob().SessionPrinter, QStringLiteral("EPSON TM-T88"));
}

TEST_F(SessionLoad, AdminTillNeedsNoCashupNumber)
{
    // The same change makes the load fail in the NoCashupNumber case. Marking the till as an admin
    // till is the one difference, so it must be what lets the session through.
    exec(QStringLiteral("UPDATE SysGrpParam SET ParamValue = ? WHERE ParamNo = ?"), {QStringLiteral("Y"), 34});
    exec(QStringLiteral("UPDATE POSTillMaster SET AdminTill = ?"), {QStringLiteral("Y")});
    EXPECT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
}

TEST_F(SessionLoad, CardTerminalOnlyWhenTheBranchUsesOne)
{
    // The demo branch has "Y" here and gets the device DEMO-PED-01. With "N" the load must still
    // succeed but leave the device empty.
    exec(QStringLiteral("UPDATE SysParameter SET ParamValue = ? WHERE Branch = ? AND ModCode = ? AND ParamNo = ?"),
         {QStringLiteral("N"), QStringLiteral("001"), QStringLiteral(""), 41});
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    EXPECT_EQ(Glob().CardTerminal.DeviceID, QString());
}

TEST_F(SessionLoad, EmptySharedStockBranchIsTakenAsItStands)
{
    // An empty SHSTK is a value like any other: the stock branch becomes empty and does not fall
    // back to the session's branch.
    exec(QStringLiteral("UPDATE SYSBRShare SET SHSTK = ?, SHDEB = ?"), {QStringLiteral(""), QStringLiteral("002")});
    ASSERT_TRUE(siu_LoadSharedBranches());
    EXPECT_EQ(Glob().StockBranch, QString());
    EXPECT_EQ(Glob().DebtorBranch, QStringLiteral("002"));
    // With no sharing row at all, the session's own branch is used. The second load must also
    // overwrite the empty value left by the first.
    exec(QStringLiteral("DELETE FROM SYSBRShare"));
    ASSERT_TRUE(siu_LoadSharedBranches());
    EXPECT_EQ(Glob().StockBranch, QStringLiteral("001"));
}

TEST_F(SessionLoad, VatRatesOfEveryCompanyOrderedByCode)
{
    // The row is inserted without naming a company, yet it must be loaded. As it is written last
    // but has the lowest code, it also shows that the list is sorted by code and not by insertion.
    exec(QStringLiteral("INSERT INTO SysTax (TaxCode, TaxDesc, TaxRate) VALUES (?, ?, ?)"),
         {QStringLiteral("A"), QStringLiteral("Another company's"), 5.0});
    ASSERT_TRUE(sui_LoadVATRates());
    QStringList codes;
    for (const TVatRate& r : Glob().VatRateList)
        codes << r.VATCode;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("A"), QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("S"),
                                  QStringLiteral("Z")}));
    // both "S" rates in the order the back office wrote them
    EXPECT_DOUBLE_EQ(Glob().VatRateList.at(2).VATRate, 14.0);
}

// ---- accounting periods ----

TEST_F(SessionLoad, MissingPeriodsAreCreatedAcrossTheYearEndAndRead)
{
    // Starts without any period, so the load has to create them before it can find the current
    // one.
    exec(QStringLiteral("DELETE FROM SysAP"));
    ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
    EXPECT_EQ(Glob().SessionPeriod, 202605);
    // Twelve periods from the current month on: eight up to 202612, then four in 2027. Adding 1 to
    // 202612 would give 202613, so the step into the new year is what this list guards.
    EXPECT_EQ(column(QStringLiteral("SELECT AP FROM SysAP ORDER BY AP")),
              (QStringList{"202605", "202606", "202607", "202608", "202609", "202610", "202611", "202612", "202701",
                           "202702", "202703", "202704"}));
    // Six columns are joined into one text so that a single comparison covers them. February shows
    // that the last day is worked out per month: it ends on the 28th in 2027. The letters after
    // the dates are YearEnd "N", APActive "Y" and APOpen "Y", followed by GLYear 0.
    EXPECT_EQ(column(QStringLiteral("SELECT FromDate || '-' || ToDate || '-' || YearEnd || APActive || APOpen || GLYear"
                                    " FROM SysAP WHERE AP = ?"),
                     {202702}),
              QStringList{QStringLiteral("2027/02/01-2027/02/28-NYY0")});
}

TEST_F(SessionLoad, ExistingPeriodsOfTheYearAreReopened)
{
    // Removing the current month forces the creation to run, while 202607, closed in the next
    // statement, is still there when the run reaches it.
    exec(QStringLiteral("DELETE FROM SysAP WHERE AP = ?"), {202605});
    exec(QStringLiteral("UPDATE SysAP SET APOpen = ?, APActive = ? WHERE AP = ?"),
         {QStringLiteral("N"), QStringLiteral("N"), 202607});
    ASSERT_TRUE(sui_Load_Period(QStringLiteral("2026/05/14"))) << Glob().SessionLoadError.toStdString();
    EXPECT_EQ(Glob().SessionPeriod, 202605);
    // The existing month must be switched back to active and open.
    EXPECT_EQ(column(QStringLiteral("SELECT APActive || APOpen || YearEnd FROM SysAP WHERE AP = ?"), {202607}),
              QStringList{QStringLiteral("YYN")});
    // The total includes the month put back. A second row for a month that already existed would
    // raise it.
    EXPECT_EQ(count(QStringLiteral("SysAP")), 48);
}

TEST_F(SessionLoad, PeriodCreationKeepsOtherWorkPending)
{
    // the creation runs in a batch of its own
    SqlBatch pending;
    // Added but never run, so it stands for work another part of the till has begun.
    pending.add(QStringLiteral("DELETE FROM SysTax"), {});
    exec(QStringLiteral("DELETE FROM SysAP"));
    // The day within the month plays no part in the result: three periods from 3 November are
    // 202611, 202612 and 202701.
    ASSERT_TRUE(siu_CreatePeriod(QStringLiteral("2026/11/03"), 3));
    // Still holding its one statement, the batch was neither run nor emptied by the creation.
    EXPECT_EQ(pending.size(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT AP FROM SysAP ORDER BY AP")), (QStringList{"202611", "202612", "202701"}));
}

// ---- supervisor loaders and direct checks ----

TEST_F(SessionLoad, SupervisorParametersAndRights)
{
    // Each of these two rows sets one value for the supervisor personally. The numbers 25 and 527
    // get no such row, so what is read for them below has to come from the group.
    exec(QStringLiteral("INSERT INTO SYSUserParam (CO, Branch, ModCode, UserCode, ParamNo, ParamValue)"
                        " VALUES (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("TIL"), QStringLiteral("SUPER1"), 33,
          QStringLiteral("Y")});
    exec(QStringLiteral("INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options)"
                        " VALUES (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("SUPER1"), QStringLiteral("TIL"), 526,
          QStringLiteral("Y")});
    Glob().SessionBranch = QStringLiteral("001");
    ASSERT_TRUE(siu_LoadSuperGroupParams(QStringLiteral("SUPER1"), QStringLiteral("SUPERVISOR")));
    ASSERT_TRUE(siu_LoadSuperAccessParams(QStringLiteral("SUPER1"), QStringLiteral("SUPERVISOR")));
    EXPECT_EQ(sfg_GetSuperParam(QStringLiteral("SUPER"), 33), QStringLiteral("Y"));
    EXPECT_EQ(sfg_GetSuperParam(QStringLiteral("SUPER"), 25), QStringLiteral("Y"));
    EXPECT_EQ(sfg_GetSuperAccess(QStringLiteral("TIL"), 526), QStringLiteral("Y"));
    EXPECT_EQ(sfg_GetSuperAccess(QStringLiteral("TIL"), 527), QStringLiteral("D"));
    // The supervisor's values are kept apart from the cashier's, so a supervisor stepping in does
    // not change the parameters of the running session.
    EXPECT_TRUE(Glob().TillParamList.isEmpty());
}

// The single loader reports through SessionLoadError, as no log-in is going on.
TEST_F(SessionLoad, SupervisorGroupWithoutParametersCannotLoad)
{
    EXPECT_FALSE(siu_LoadSuperGroupParams(QStringLiteral("X"), QStringLiteral("NOGROUP")));
    EXPECT_EQ(Glob().SessionLoadError, QStringLiteral("There are no parameters for User Group \"NOGROUP\"."));
}

TEST_F(SessionLoad, SupervisorRightsNeedTheGroupsRowsOfThisCompany)
{
    // The user has a row for 526 in this company, but the group's only row belongs to company 02.
    exec(QStringLiteral("INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options)"
                        " VALUES (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("BOSS"), QStringLiteral("TIL"), 526,
          QStringLiteral("Y")});
    // a group of the same name in another company
    exec(QStringLiteral("INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES (?, ?, ?, ?, ?)"),
         {QStringLiteral("02"), QStringLiteral("BOSSES"), QStringLiteral("TIL"), 526, QStringLiteral("Y")});
    // Finding no group rows is not a failure: the loader returns true. The list stays empty
    // because the user's own row does not count without the group's.
    ASSERT_TRUE(siu_LoadSuperAccessParams(QStringLiteral("BOSS"), QStringLiteral("BOSSES")));
    EXPECT_TRUE(Glob().SuperAccessList.isEmpty());
}

struct OptionCase {
    const char* name;
    const char* option; // nullptr: no row
    bool granted;
};

class DirectOption : public SessionLoad, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(DirectOption, OnlyYGrants)
{
    const OptionCase& c = GetParam();
    // The same option goes into the group's and the user's table, so both checks are expected to
    // agree. For the case without a row, nothing is inserted and a missing right must be a
    // refusal.
    if (c.option) {
        exec(QStringLiteral(
                 "INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("G1"), QStringLiteral("TIL"), 800, QString::fromLatin1(c.option)});
        exec(QStringLiteral("INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options)"
                            " VALUES (?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("U1"), QStringLiteral("TIL"), 800,
              QString::fromLatin1(c.option)});
    }
    EXPECT_EQ(siu_CheckGrpAccess(QStringLiteral("G1"), QStringLiteral("TIL"), 800), c.granted);
    EXPECT_EQ(siu_CheckUserAccess(QStringLiteral("U1"), QStringLiteral("TIL"), 800), c.granted);
    // Nothing was inserted for 801, so a "Y" on 800 must not spread to another number.
    EXPECT_FALSE(siu_CheckGrpAccess(QStringLiteral("G1"), QStringLiteral("TIL"), 801));
}

// "S" is the case to watch: it is neither empty nor "N", but these direct checks must still refuse
// it.
INSTANTIATE_TEST_SUITE_P(Options, DirectOption,
                         ::testing::Values(OptionCase{"Y", "Y", true}, OptionCase{"S", "S", false},
                                           OptionCase{"N", "N", false}, OptionCase{"NoRow", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed read answers false, just like a missing right, so SessionLoadError is what tells the
// two apart. Only its start is compared, since the engine's reason follows.
TEST_F(SessionLoad, DirectCheckReportsAFailedRead)
{
    exec(QStringLiteral("DROP TABLE SYSGrpAccess"));
    EXPECT_FALSE(siu_CheckGrpAccess(QStringLiteral("G1"), QStringLiteral("TIL"), 800));
    EXPECT_TRUE(Glob().SessionLoadError.startsWith(
        QStringLiteral("[SysInitUser.siu_CheckGrpAccess] SQL Error reading object \"SYSGrpAccess\". Reason: \"")));
}
