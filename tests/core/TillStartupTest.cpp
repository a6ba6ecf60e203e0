/*
 * Runs the till's start-up and shutdown sequences against a recording form and checks the order of
 * steps, the reason given when a start ends early, and what is left behind in the database.
 * sst_FormShow drives the form through TillFormHost and answers false when the till must not open;
 * sst_FormClose undoes the run. Log-in screens, dialogs and the cash unit are scripted or
 * simulated. Run state is shared by the whole process, so a second start within one test needs
 * sst_ResetRun first. The last tests cover sibling programs, the warning about a second copy and
 * the help page.
 */
#include "MainFormTestEnv.h"

#include "core/MainMenu.h"
#include "core/SvrTrig.h"
#include "core/SysConfig.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "platform/cashguard/CashGuardControl.h"
#include "support/EventWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace till;
using namespace till::test;

namespace {

// The form's side of the start-up, written down in the order the sequence asks for it.
class RecordingHost : public TillFormHost {
public:
    void placeAtOrigin() override { calls << QStringLiteral("place"); }
    void writeStatusPanels() override { calls << QStringLiteral("panels"); }
    void setTimerPeriods(int server, int monitor) override
    {
        // Both periods are in milliseconds; the test of the full sequence expects 7000 for a
        // configured 7 seconds.
        calls << QStringLiteral("periods %1 %2").arg(server).arg(monitor);
    }
    void startServerCheck() override { calls << QStringLiteral("server on"); }
    void stopServerCheck() override { calls << QStringLiteral("server off"); }
    bool lockTill() override
    {
        calls << QStringLiteral("lock");
        // The answer decides whether the start goes on: true means the till was unlocked, false
        // ends sst_FormShow.
        return unlockAnswer;
    }
    void prepareMenu() override { calls << QStringLiteral("prepare"); }
    void setMainMenuState(bool on) override { calls << (on ? QStringLiteral("menu on") : QStringLiteral("menu off")); }
    void statusMessage(const QString& kind, const QString& text, int panel) override
    {
        // The call with two texts fills %1 and %2 in one pass and leaves %3 for the panel number.
        calls << QStringLiteral("message %1 %2 %3").arg(kind, text).arg(panel);
    }
    void clearStatusMessage(int panel) override { calls << QStringLiteral("clear %1").arg(panel); }
    void loadContracts() override { calls << QStringLiteral("contracts"); }
    void loadComboPromotions() override { calls << QStringLiteral("combos"); }
    void showAcceptCash() override { calls << QStringLiteral("accept cash"); }
    void startMonitorTimer() override { calls << QStringLiteral("monitor on"); }
    void takeFocus() override { calls << QStringLiteral("focus"); }

    // One entry per call, in the order made. Tests compare the whole list, so an extra, missing or
    // moved step shows up.
    QStringList calls;
    // False unless a test sets it, so a start that finds the till locked is refused by default.
    bool unlockAnswer = false;
};

class TillStartup : public TillRunTest {};

// Null when there is no control or when it is not the simulated unit. Ask again after a shutdown,
// which frees the unit.
SimulatedCashGuard* cashGuard() { return dynamic_cast<SimulatedCashGuard*>(CashGuardLink::instance().control()); }

// ---- the sequence ----

TEST_F(TillStartup, RunsItsStepsInOrderAndLeavesTheSessionReady)
{
    writeConfig(QStringLiteral("ServerCheckSeconds=7\n"));
    // Two shutdown requests with different states and one request of another kind. The start must
    // remove both of the first, whatever their Status, and leave DEBBAL alone.
    exec(QStringLiteral("INSERT INTO SVRTrig (Status, TxTp, TillNo) VALUES (?, ?, ?)"),
         {QStringLiteral("0"), kShutdownTrigger, QStringLiteral("01")});
    exec(QStringLiteral("INSERT INTO SVRTrig (Status, TxTp, TillNo) VALUES (?, ?, ?)"),
         {QStringLiteral("9"), kShutdownTrigger, QStringLiteral("01")});
    exec(QStringLiteral("INSERT INTO SVRTrig (Status, TxTp, TillNo) VALUES (?, ?, ?)"),
         {QStringLiteral("0"), QStringLiteral("DEBBAL"), QStringLiteral("01")});

    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host)) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();

    // The menu is off while contracts and combos load and comes on only after the waiting message
    // is cleared, so nothing can be chosen from it before the promotions are there. The first
    // period is the 7 seconds configured above.
    EXPECT_EQ(host.calls,
              (QStringList{QStringLiteral("place"), QStringLiteral("panels"), QStringLiteral("periods 7000 10000"),
                           QStringLiteral("server on"), QStringLiteral("prepare"), QStringLiteral("menu off"),
                           QStringLiteral("message Warn Loading promotions, please wait... 2"),
                           QStringLiteral("contracts"), QStringLiteral("combos"), QStringLiteral("clear 2"),
                           QStringLiteral("menu on"), QStringLiteral("focus")}));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    const SysGlobals& g = Glob();
    EXPECT_EQ(g.SystemCode, QStringLiteral("BREVANT"));
    EXPECT_EQ(g.ModuleCode, QStringLiteral("TIL"));
    EXPECT_EQ(g.SessionUserCode, QStringLiteral("SUPER1"));
    EXPECT_EQ(g.SessionSalesRepName, QStringLiteral("House Account"));
    EXPECT_EQ(g.LoyaltyUse, QStringLiteral("N"));
    // Old shutdown requests are gone, other requests stay.
    EXPECT_EQ(shutdownTriggers(), 0);
    // The row that is left is the DEBBAL one.
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 1);
    QString remembered;
    // Reads the value back from the session store, to show that the start wrote the user's code
    // there and not only into Glob().
    sfg_SessionRead(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), remembered);
    EXPECT_EQ(remembered, QStringLiteral("SUPER1"));
    EXPECT_TRUE(QFileInfo::exists(programFolder() + QStringLiteral("Help/BrevantWQM.html")));
}

TEST_F(TillStartup, LoyaltySwitchOfTheUsersGroupIsRead)
{
    // Without this change the switch reads "N", as the test above expects, so a "Y" below can come
    // only from this row.
    exec(QStringLiteral("UPDATE SysGrpParam SET ParamValue = ? WHERE UserGroup = ? AND ModCode = ? AND ParamNo = ?"),
         {QStringLiteral("Y"), QStringLiteral("SUPERVISOR"), QStringLiteral("TIL"), 135});
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    EXPECT_EQ(Glob().LoyaltyUse, QStringLiteral("Y"));
}

TEST_F(TillStartup, TheMainFormLoadsTheContractsInForceIntoTheOpenDocument)
{
    // ALL1 gets type "A" and DEB1 type "D" from their first letter. Both are in force by date, so
    // only the type can keep DEB1 out while no customer is chosen.
    for (const char* no : {"ALL1", "DEB1"})
        exec(QStringLiteral("INSERT INTO STKCPRHdr (CO, Branch, CPRNo, CPRType, PriceRule, FromDate, ToDate) VALUES "
                            "(?, ?, ?, ?, ?, ?, ?)"),
             {demo::kCompany, demo::kBranch, QString::fromLatin1(no), QString::fromLatin1(no[0] == 'A' ? "A" : "D"),
              QStringLiteral("P"), QStringLiteral("2026/01/01"), QStringLiteral("2026/12/31")});
    exec(QStringLiteral("INSERT INTO STKCprDet (CO, Branch, CPRNo, StockCode, LinkCode) VALUES (?, ?, ?, ?, ?)"),
         {demo::kCompany, demo::kBranch, QStringLiteral("ALL1"), QStringLiteral("MILK"), QStringLiteral("1")});
    // A leftover entry, to prove that loading replaces the list and does not add to it.
    CurrentDocument().PriceContracts = {QStringLiteral("STALE")};
    auto form = startTill();
    ASSERT_TRUE(started);
    // No customer is chosen yet: only the contracts for everyone apply (the demo's own and ALL1).
    EXPECT_EQ(CurrentDocument().PriceContracts, (QStringList{QStringLiteral("CPR001"), QStringLiteral("ALL1")}));
    // MILK is the line added for ALL1 above, and MILK2L belongs to the demo's contract. The list
    // holds the lines of the contracts loaded and nothing for DEB1.
    QStringList items;
    for (const QSqlRecord& r : tSTKCPRDet())
        items << r.value(QStringLiteral("StockCode")).toString();
    EXPECT_EQ(items, (QStringList{QStringLiteral("MILK"), QStringLiteral("MILK2L")}));
}

TEST_F(TillStartup, MissingConfigurationEndsWithTheReason)
{
    QFile::remove(programFolder() + QStringLiteral("TillConfig.ini"));
    RecordingHost host;
    EXPECT_FALSE(sst_FormShow(host));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    const ShownDialog& d = sfg_DialogLog().first();
    EXPECT_EQ(d.code, QStringLiteral("000-01"));
    EXPECT_TRUE(said(d).contains(QStringLiteral("TillConfig.ini"))) << d.message.toStdString();
    EXPECT_EQ(d.program, QStringLiteral("WQM000"));
    EXPECT_EQ(d.routine, QStringLiteral("FormShow"));
    // Placing the form is the only step that comes before the configuration is read. No panel,
    // timer or menu call may follow a failed read.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("place")});
    EXPECT_TRUE(screensShown.isEmpty());
}

TEST_F(TillStartup, AnOversizedConfigurationEndsWithTheReasonInShort)
{
    QFile file(programFolder() + QStringLiteral("TillConfig.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Database]\nDatabase=" + QByteArray(64 * 1024, 'x') + "\n");
    file.close();
    RecordingHost host;
    EXPECT_FALSE(sst_FormShow(host));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    const ShownDialog& d = sfg_DialogLog().first();
    EXPECT_EQ(d.code, QStringLiteral("000-01"));
    EXPECT_TRUE(said(d).contains(QStringLiteral("Reason: line 2 is longer than 4096 characters")))
        << d.message.toStdString();
    // The message must give the reason without repeating the oversized value.
    EXPECT_LT(d.message.size(), 400);
}

TEST_F(TillStartup, AConfigurationOthersMayReadIsWarnedOfInTheRunLog)
{
    const QString config = programFolder() + QStringLiteral("TillConfig.ini");
    const QString warning =
        QStringLiteral("Warning: the configuration file ") + config + QStringLiteral(" can be read by other users");
    // Searches the whole run log, since other lines may come before or after the warning.
    // std::as_const keeps the loop from detaching Qt's shared list.
    auto warned = [&] {
        for (const QString& line : std::as_const(Glob().AppLogLines))
            if (line.startsWith(warning))
                return true;
        return false;
    };
    // Only the read right for others is added; the owner's rights stay, so the start itself still
    // succeeds.
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host)) << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(warned());
    EXPECT_TRUE(sfg_DialogLog().isEmpty()); // the cashier is not troubled with it

    // A second start in the same process needs the run state cleared. warned() looks at every
    // line, so the last check also relies on the first run's warning being gone by then.
    sst_ResetRun();
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    RecordingHost again;
    ASSERT_TRUE(sst_FormShow(again));
    EXPECT_FALSE(warned());
}

TEST_F(TillStartup, UnreachableDatabaseEndsAfterTheConnectionError)
{
    writeConfig();
    QFile file(programFolder() + QStringLiteral("TillConfig.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Port 1 on the own machine normally has no listener, so the connection is refused at once and
    // no server is needed for the test.
    file.write("[Database]\nEngine=PostgreSQL\nServer=127.0.0.1\nPort=1\nDatabase=none\nUserName=none\n"
               "[Till]\nCompany=01\nBranch=001\nTillNo=01\n");
    file.close();
    RecordingHost host;
    EXPECT_FALSE(sst_FormShow(host));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    // Only the start of the code is checked, which leaves room for more than one kind of
    // connection error.
    EXPECT_TRUE(sfg_DialogLog().first().code.startsWith(QStringLiteral("TIL-00")));
    // The database comes before the log-in, so no screen may have been shown.
    EXPECT_TRUE(screensShown.isEmpty());
}

TEST_F(TillStartup, CancelledLogInEndsWithoutAWordOfItsOwn)
{
    // The user's own cancel needs no explanation, so the start answers false with an empty dialog
    // log, and the form has only been placed.
    cancelLogIn = true;
    RecordingHost host;
    EXPECT_FALSE(sst_FormShow(host));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("place")});
}

// A factory that fails in the agreed way: it returns null and puts the cause into reason, which
// must reach the message shown.
std::unique_ptr<CashGuardControl> noCashUnit(const QString&, QString& reason)
{
    reason = QStringLiteral("no unit on the bus");
    return nullptr;
}

TEST_F(TillStartup, CashUnitThatCannotBeCreatedEnds)
{
    // The cash unit is switched on here so that the start calls the factory at all.
    writeConfig({}, QStringLiteral("[CashDevice]\nActive=Y\n"));
    sfg_SetCashGuardFactory(&noCashUnit);
    RecordingHost host;
    EXPECT_FALSE(sst_FormShow(host));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("000-02"));
    EXPECT_EQ(said(sfg_DialogLog().first()),
              QStringLiteral("Failed to create CashGaurd Control instance. Details: no unit on the bus"));
}

struct TillStateCase {
    const char* name;
    const char* status;
    // Counted back from Clock::today(), so the case stays true on whatever day the test runs: 1 is
    // always yesterday.
    int openedDaysAgo;
    const char* screen; // the screen that is not in this build
};

class TillStateAtLogIn : public TillStartup, public ::testing::WithParamInterface<TillStateCase> {};

TEST_P(TillStateAtLogIn, NeedsAScreenThisBuildLacksAndEnds)
{
    const TillStateCase& c = GetParam();
    // No WHERE clause: every till in the demo data gets this state, so the test does not depend on
    // the till number.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?, DateOpen = ?"),
         {QString::fromLatin1(c.status),
          Clock::today().addDays(-c.openedDaysAgo).toString(QStringLiteral("yyyy/MM/dd"))});
    RecordingHost host;
    EXPECT_FALSE(sst_FormShow(host));
    // The missing screen is named in a single information message, and the start then ends without
    // touching the panels or the menu.
    EXPECT_EQ(informations(),
              QStringList{QString::fromLatin1(c.screen) + QStringLiteral(" is not available in this build.")});
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("place")});
}

// "C" asks for the opening screen even on the same day. "O" needs its screen because the opening
// date is a day old.
INSTANTIATE_TEST_SUITE_P(States, TillStateAtLogIn,
                         ::testing::Values(TillStateCase{"Closed", "C", 0, "Open Till for Trade"},
                                           TillStateCase{"OpenSinceYesterday", "O", 1, "Continue Trading"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TillStartup, TillFoundLockedRunsTheLockSequenceInsteadOfTheServerCheck)
{
    // Status "X" marks a locked till; the start must then ask the form to unlock it.
    exec(QStringLiteral("UPDATE POSTillMaster SET Status = ?"), {QStringLiteral("X")});
    RecordingHost host;
    host.unlockAnswer = true;
    ASSERT_TRUE(sst_FormShow(host));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("lock")));
    EXPECT_FALSE(host.calls.contains(QStringLiteral("server on")));
    // Place, panels and periods come first as usual, so index 3 is the place that "server on"
    // takes in a normal start.
    EXPECT_EQ(host.calls.indexOf(QStringLiteral("lock")), 3);

    // This host keeps the default answer of false. The lock call must then be the last one, with
    // no menu or promotion step after it.
    RecordingHost refused;
    sst_ResetRun();
    EXPECT_FALSE(sst_FormShow(refused));
    EXPECT_EQ(refused.calls.last(), QStringLiteral("lock"));
}

// ---- shutdown ----

TEST_F(TillStartup, ShutdownQueuesExactlyOneRequestAndTheNextStartRemovesIt)
{
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    sst_FormClose(host);
    // Closing twice is deliberate: the second call must neither queue another request nor fail on
    // the connection that the first has closed.
    sst_FormClose(host);
    EXPECT_FALSE(tData().isConnected());
    EXPECT_EQ(host.calls.last(), QStringLiteral("server off"));
    // Shutdown closed the connection, so the tables can be read only after connecting again.
    reconnect();
    EXPECT_EQ(shutdownTriggers(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT Account FROM SVRTrig WHERE TxTp = ?"), {kShutdownTrigger}),
              QStringList{QStringLiteral("01")});
    EXPECT_EQ(column(QStringLiteral("SELECT Description1 FROM SVRTrig WHERE TxTp = ?"), {kShutdownTrigger}),
              QStringList{QStringLiteral("Shutting down till : 01")});
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("COMPLETE")});

    RecordingHost next;
    // Clears the run state, so the next start works like that of a new process and finds the
    // request left by the shutdown.
    sst_ResetRun();
    ASSERT_TRUE(sst_FormShow(next));
    EXPECT_EQ(shutdownTriggers(), 0);
}

TEST_F(TillStartup, ShutdownRequestThatCannotBeWrittenIsReportedAndShutdownGoesOn)
{
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    // With the table gone the request cannot be written. The failure must be reported, but the
    // rest of the shutdown, down to closing the connection, has to happen all the same.
    exec(QStringLiteral("DROP TABLE SVRTrig"));
    sst_FormClose(host);
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    const ShownDialog& d = sfg_DialogLog().last();
    EXPECT_EQ(d.code, QStringLiteral("000-009"));
    EXPECT_EQ(said(d), QStringLiteral("Error Generating Trigger \r"));
    EXPECT_EQ(d.routine, QStringLiteral("Write_WQS_ShutDown_Trigger"));
    EXPECT_FALSE(tData().isConnected());
}

// A simulated unit whose call log outlives it: shutdown frees the unit.
QStringList g_unitCalls;
class RecordedCashGuard : public SimulatedCashGuard {
public:
    // The destructor of the derived class runs before the base's members are destroyed, so calls
    // can still be copied here.
    ~RecordedCashGuard() override { g_unitCalls = calls; }
};
std::unique_ptr<CashGuardControl> recordedUnit(const QString&, QString&)
{
    return std::make_unique<RecordedCashGuard>();
}

// Switches the cash unit on and has the start build a RecordedCashGuard. The factory must be in
// place before sst_FormShow, which uses it unless a control already exists.
class CashUnit : public TillStartup {
protected:
    void SetUp() override
    {
        TillStartup::SetUp();
        // The log is a global and would otherwise still hold the calls of an earlier test.
        g_unitCalls.clear();
        sfg_SetCashGuardFactory(&recordedUnit);
        writeConfig({}, QStringLiteral("[CashDevice]\nActive=Y\nUseComPort=Y\nComPort=COM5\n"));
    }
};

TEST_F(CashUnit, LoggedInThisRunIsLoggedOutAtShutdownWithoutAnyStatusEvent)
{
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    ASSERT_NE(cashGuard(), nullptr);
    // The port in the configuration, COM5, ends up inside the init text, and the log-in follows
    // it. Both calls belong to the start-up.
    EXPECT_EQ(cashGuard()->calls,
              (QStringList{QStringLiteral("initCG(Type:RS232;Name:COM5|)"), QStringLiteral("loginStrCG(01,1)")}));
    // The simulated unit has sent no status event, so the mode is still 0. The log-out at shutdown
    // therefore has to rest on loggedInThisRun.
    EXPECT_EQ(CashGuardLink::instance().sCGMode, 0);
    EXPECT_TRUE(CashGuardLink::instance().CashGuardReady);
    EXPECT_TRUE(CashGuardLink::instance().loggedInThisRun);

    sst_FormClose(host);
    EXPECT_EQ(CashGuardLink::instance().control(), nullptr);
    // Skips the two start-up calls checked above. Log-out must come before exit, and the copy was
    // taken when the unit was destroyed.
    EXPECT_EQ(g_unitCalls.mid(2), (QStringList{QStringLiteral("logoutCG"), QStringLiteral("exitCG")}));
}

TEST_F(CashUnit, NeverLoggedInIsNotLoggedOut)
{
    QString reason;
    // Made before the start so that its log-in result can be set; the start then uses this control
    // and does not build another.
    ASSERT_TRUE(CashGuardLink::instance().createControl(reason));
    // Makes the log-in fail. The till still opens, with a 999-99 dialog, and no log-in is
    // remembered for the shutdown.
    cashGuard()->loginResult = 7;
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("999-99"));
    sst_FormClose(host);
    // Two calls in all, those of the start. A log-out or exit would have added to them.
    EXPECT_EQ(g_unitCalls.size(), 2);
}

TEST_F(CashUnit, ReportingItselfOpenIsNotInitialisedButIsClosedAtShutdown)
{
    QString reason;
    ASSERT_TRUE(CashGuardLink::instance().createControl(reason));
    // Set by hand to look like a unit that already reports itself open. The start must skip init
    // and log-in, yet the shutdown still logs out and closes it, although this run did not log in.
    CashGuardLink::instance().sCGMode = 2;
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    EXPECT_TRUE(cashGuard()->calls.isEmpty());
    sst_FormClose(host);
    EXPECT_EQ(g_unitCalls, (QStringList{QStringLiteral("logoutCG"), QStringLiteral("exitCG")}));
}

TEST_F(CashUnit, LostConnectionShowsAcceptCash)
{
    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    // The error arrives after the start has finished, so it shows that the host is still
    // reachable: it gets the accept-cash call as its newest entry, and the unit no longer counts
    // as ready.
    cashGuard()->raiseError(0, QStringLiteral("link down"), QString());
    EXPECT_EQ(host.calls.last(), QStringLiteral("accept cash"));
    EXPECT_FALSE(CashGuardLink::instance().CashGuardReady);
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("030T-005"));
    EXPECT_TRUE(said(sfg_DialogLog().last()).startsWith(QStringLiteral("0\nLost connection to the cash changer.")));
    // Frees the unit while host, which the error above reached, still exists.
    sst_FormClose(host);
}

// ---- sibling programs ----

TEST_F(TillStartup, TillServerProgramIsStartedFromTheProgramFolder)
{
    const QString marker = programFolder() + QStringLiteral("started.txt");
    // A small shell script takes the place of the till server program, under the name that the
    // start-up looks for in the program folder.
    const QString script = programFolder() + QStringLiteral("brvWQS");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One write of both lines: the folder it runs in and the arguments it was given.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$(pwd)\" \"$*\" > '%1'\n").arg(marker).toUtf8());
    file.close();
    // Without the execute right the script could not be started as a program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    RecordingHost host;
    ASSERT_TRUE(sst_FormShow(host));
    // The shell makes the file before it writes the line: wait for the whole line.
    auto written = [&] {
        // Gives an empty text until the marker file exists, so the loop below can treat "not there
        // yet" and "not complete yet" alike.
        QFile out(marker);
        return out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
    };
    QElapsedTimer t;
    t.start();
    // The script runs in another process, so the test polls every 20 ms until the line end
    // arrives, and gives up after kEventWaitMs.
    while (!written().endsWith(QLatin1Char('\n')) && t.elapsed() < till::test::kEventWaitMs)
        QThread::msleep(20);
    const QString line = written();
    ASSERT_TRUE(line.endsWith(QLatin1Char('\n'))) << line.toStdString();
    const QStringList parts = line.trimmed().split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 2) << line.toStdString();
    // Canonical paths are compared because the shell may report the folder through a different
    // route when a symbolic link is part of the path.
    EXPECT_EQ(QDir(parts.at(0)).canonicalPath(), QDir(programFolder()).canonicalPath());
    // It is told which till it serves, so it can end with it.
    EXPECT_EQ(parts.at(1), QStringLiteral("--till-pid %1").arg(QCoreApplication::applicationPid()));
}

TEST_F(TillStartup, MissingSiblingProgramIsLoggedNotPretended)
{
    // The answer is false and the reason goes to the run log, so a program that did not start is
    // never taken for a running one.
    EXPECT_FALSE(sst_StartSibling(QStringLiteral("brvNOSUCH")));
    ASSERT_FALSE(Glob().AppLogLines.isEmpty());
    EXPECT_TRUE(Glob().AppLogLines.last().startsWith(QStringLiteral("brvNOSUCH not started")))
        << Glob().AppLogLines.last().toStdString();
    // Names that are paths are never followed.
    EXPECT_TRUE(sst_SiblingPath(QStringLiteral("../bin/sh")).isEmpty());
    EXPECT_TRUE(sst_SiblingPath(QStringLiteral("/bin/sh")).isEmpty());
}

// ---- program entry and help ----

class ProgramEntry : public TillTest {};

TEST_F(ProgramEntry, SecondCopyIsWarnedOnceAndCarriesOn)
{
    QLockFile first(sst_InstanceLockPath());
    // False means that no other copy was found. The check also takes the lock, and first holds it
    // for as long as the object lives or until it is unlocked.
    EXPECT_FALSE(sst_SingleInstanceCheck(first));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());

    // Another QLockFile on the same path is refused even within one process, so two objects are
    // enough to play two copies of the till.
    QLockFile second(sst_InstanceLockPath());
    EXPECT_TRUE(sst_SingleInstanceCheck(second));
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().message, QStringLiteral(" \nAnother Copy of the Till is currently RUNNING"));

    // Once the first copy is gone the next one runs unwarned.
    first.unlock();
    // Drops the warning given to the second copy, so the empty log at the end speaks for the third
    // alone.
    sfg_ClearDialogLog();
    QLockFile third(sst_InstanceLockPath());
    EXPECT_FALSE(sst_SingleInstanceCheck(third));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ProgramEntry, HelpPageIsWrittenFromTheProgramsResource)
{
    const QString path = programFolder() + QStringLiteral("Help/BrevantWQM.html");
    QDir().mkpath(programFolder() + QStringLiteral("Help"));
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // An old page must be replaced with the program's own text and not kept because a file is
    // already there.
    stale.write("old page");
    stale.close();

    ASSERT_TRUE(PrepareHelpFile());
    EXPECT_EQ(Glob().HelpFile, path);
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    EXPECT_TRUE(text.contains("BREVANT : Offline Till"));
    EXPECT_TRUE(text.contains("id=\"10000\""));
}

TEST_F(ProgramEntry, HelpPageInUseIsLeftAsItIs)
{
    const QString path = programFolder() + QStringLiteral("Help/BrevantWQM.html");
    QDir().mkpath(programFolder() + QStringLiteral("Help"));
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("in use");
    page.close();
    // A viewer holding the file open with a lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file and not to the process, so this lock also stands in the way
    // of a second open made by the same test.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    // True although nothing was written: the page that is there can still be shown, and HelpFile
    // must point to it.
    EXPECT_TRUE(PrepareHelpFile());
    ::close(fd);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("in use"));
    EXPECT_EQ(Glob().HelpFile, path);
}

TEST_F(ProgramEntry, WithoutTheResourceNoHelpPageIsPretended)
{
    // With no resource to copy from the answer is false, and no empty page may be left in the Help
    // folder.
    EXPECT_FALSE(PrepareHelpFile(QStringLiteral(":/help/none")));
    EXPECT_FALSE(QFileInfo::exists(programFolder() + QStringLiteral("Help/BrevantWQM.html")));
}

} // namespace
