/*
 * Checks what the till sets up at start and how it handles the programs beside it. sfg_InitGlobals
 * is run against a program folder supplied by the test environment and must create subfolders,
 * reset globals and derive paths. Machine identity is tested with hand-written id files. Process
 * control uses small shell scripts that record their process id and arguments in files; the tests
 * read those files, so they have to wait for them to appear.
 */
#include "core/MachineIdentity.h"
#include "core/ProcessControl.h"
#include "core/SysInit.h"
#include "support/TillTestEnv.h"
#include "support/EventWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <csignal>
#include <sys/types.h>

using namespace till;
using namespace till::test;

namespace {
// Relative to programFolder(), which ends in a slash; the names are appended directly.
const QStringList kFolders{QStringLiteral("Temp"),          QStringLiteral("SQL"),         QStringLiteral("LOGS"),
                           QStringLiteral("PDF"),           QStringLiteral("Help"),        QStringLiteral("Upgrades"),
                           QStringLiteral("ReportLayouts"), QStringLiteral("Upgrades/CAB")};

// Replaces whatever the file held before. A failed open ends only this helper, not the calling
// test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

class InitGlobals : public TillTest {};
} // namespace

TEST_F(InitGlobals, CreatesTheProgramFoldersOnAFreshFolderAndLeavesThemAlone)
{
    sfg_InitGlobals();
    for (const QString& f : kFolders)
        EXPECT_TRUE(QFileInfo(programFolder() + f).isDir()) << f.toStdString();
    // Puts a file into each folder, so a second run that recreated or emptied one would be
    // noticed.
    for (const QString& f : kFolders)
        writeFile(programFolder() + f + QStringLiteral("/keep.txt"), "kept");
    sfg_InitGlobals();
    for (const QString& f : kFolders) {
        QFile kept(programFolder() + f + QStringLiteral("/keep.txt"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << f.toStdString();
        EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    }
}

TEST_F(InitGlobals, AFolderThatCannotBeMadeIsSkipped)
{
    // A plain file of that name blocks the folder. The other folders must still be made, the file
    // must survive, and no dialog may appear.
    writeFile(programFolder() + QStringLiteral("PDF"), "a file where the folder should be");
    sfg_InitGlobals();
    EXPECT_TRUE(QFileInfo(programFolder() + QStringLiteral("PDF")).isFile());
    EXPECT_TRUE(QFileInfo(programFolder() + QStringLiteral("ReportLayouts")).isDir());
    EXPECT_TRUE(QFileInfo(programFolder() + QStringLiteral("Upgrades/CAB")).isDir());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(InitGlobals, GivesTheStartValues)
{
    SysGlobals& g = Glob();
    // Old values are planted first; otherwise fields that were empty from the beginning would pass
    // without being reset.
    g.LastDocTxTp = QStringLiteral("POSCSH");
    g.LastDocNo = QStringLiteral("000123");
    g.ErrorExtraText = QStringLiteral("old");
    g.AppLogLines << QStringLiteral("old line");
    g.DebugLogLines << QStringLiteral("old debug");
    g.ImportedDocNo = QStringLiteral("P0001");
    g.MailSettings.Host = QStringLiteral("mail.old");
    g.MailSettings.Port = 25;
    g.TillParamList.append(TParameter{});
    g.VariantPromoList.append(TVariantPromoItem{});

    sfg_InitGlobals();

    EXPECT_TRUE(g.LastDocTxTp.isEmpty()); // "Re-print Copy" stays hidden
    EXPECT_TRUE(g.LastDocNo.isEmpty());
    EXPECT_TRUE(g.ErrorExtraText.isEmpty());
    EXPECT_TRUE(g.AppLogLines.isEmpty());
    EXPECT_TRUE(g.DebugLogLines.isEmpty());
    EXPECT_TRUE(g.ImportedDocNo.isEmpty());
    EXPECT_TRUE(g.TillParamList.isEmpty());
    EXPECT_TRUE(g.VariantPromoList.isEmpty());

    EXPECT_TRUE(g.MailSettings.Host.isEmpty());
    // Planted as 25, so this shows that the mail settings are given defaults and not merely
    // emptied.
    EXPECT_EQ(g.MailSettings.Port, 587);
    EXPECT_EQ(g.MailSettings.AuthKind, QStringLiteral("Login"));
    EXPECT_FALSE(g.MailSettings.ImplicitTLS);
    EXPECT_TRUE(g.MailSettings.ExplicitTLS);

    // The combined code ends with the same bytes as PrtBoldOn, so the two must be changed
    // together.
    EXPECT_EQ(g.PrtReverseBoldOn, QByteArray::fromHex("1d42011b4501"));
    EXPECT_EQ(g.PrtBoldOn, QByteArray::fromHex("1b4501"));
    EXPECT_EQ(g.PrtReverseBoldOff, QByteArray::fromHex("1d42001b4500"));

    // The folder paths keep their closing slash, because callers append file names directly.
    EXPECT_EQ(g.AppPath, programFolder());
    EXPECT_EQ(g.TempPath, programFolder() + QStringLiteral("Temp/"));
    EXPECT_EQ(g.SqlPath, programFolder() + QStringLiteral("SQL/"));
    EXPECT_EQ(g.LogsPath, programFolder() + QStringLiteral("LOGS/"));
    EXPECT_EQ(g.ReportLayoutsPath, programFolder() + QStringLiteral("ReportLayouts/"));
    EXPECT_EQ(g.HelpFile, programFolder() + QStringLiteral("Help/BrevantWQM.chm"));

    EXPECT_EQ(g.ProgramVersion, sm_FormatVersion(QStringLiteral(TILL_VERSION)));
    EXPECT_EQ(g.MachineName, QSysInfo::machineHostName().left(20));
    // An upper limit and not exactly eight, as the serial is empty when no machine id can be read.
    EXPECT_LE(g.VolumeSerial.size(), 8);
    EXPECT_EQ(g.ProgramFileName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

// ---- machine identity ----

struct VersionCase {
    const char* resource;
    const char* shown;
};
class ProgramVersion : public ::testing::TestWithParam<VersionCase> {};
TEST_P(ProgramVersion, MinorHasTwoDigitsAndTheBuildIsNotShown)
{
    EXPECT_EQ(sm_FormatVersion(QString::fromLatin1(GetParam().resource)), QString::fromLatin1(GetParam().shown));
}
INSTANTIATE_TEST_SUITE_P(Cases, ProgramVersion,
                         ::testing::Values(VersionCase{"3.7.12.5", "3.07.12"}, VersionCase{"10.12.0.0", "10.12.0"},
                                           VersionCase{"1.0.0", "1.00.0"}, VersionCase{"1.2", ""},
                                           VersionCase{"a.b.c", ""}, VersionCase{"", ""}));

class MachineIdentity : public TillTest {};

TEST_F(MachineIdentity, VolumeSerialIsEightHexDigitsOfTheMachineId)
{
    const QString id = programFolder() + QStringLiteral("machine-id");
    writeFile(id, "0a1b2c3d4e5f60718293a4b5c6d7e8f9\n");
    EXPECT_EQ(sm_GetVolumeSerial(id), QStringLiteral("0A1B2C3D"));
    // Same path, new content: the file has to be read again on each call, and text that is not hex
    // gives an empty serial, as a missing file does.
    writeFile(id, "not an id\n");
    EXPECT_EQ(sm_GetVolumeSerial(id), QString());
    EXPECT_EQ(sm_GetVolumeSerial(programFolder() + QStringLiteral("missing")), QString());
    // The same every time on this machine.
    EXPECT_EQ(sm_GetVolumeSerial(), sm_GetVolumeSerial());
}

TEST_F(MachineIdentity, ComputerNameIsTheHostNameCutTo20)
{
    const QString name = sm_GetComputerName();
    EXPECT_LE(name.size(), 20);
    EXPECT_TRUE(QSysInfo::machineHostName().startsWith(name));
}

// ---- process control ----

namespace {
// Signal 0 delivers nothing and only tests whether the process can be signalled. The guard matters
// because 0 and negative ids address process groups. A process that has ended but has not been
// reaped still counts as alive.
bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

bool waitFor(const std::function<bool()>& condition, int ms = till::test::kEventWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    // One last look, in case the condition came true during the final sleep.
    return condition();
}

// Gives empty text for a missing file, so it can be polled before the script has written anything.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Sibling programs: scripts in the program folder that note their arguments and wait.
class SiblingPrograms : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        for (const char* name : {"brvWQ2", "brvWQS"})
            makeScript(programFolder() + QString::fromLatin1(name), QString::fromLatin1(name));
    }
    void TearDown() override
    {
        // Children are ended before the base class cleans up, even when a test stopped halfway.
        // Waiting after kill lets QProcess reap the stranger.
        sm_StopWatchedPrograms();
        if (stranger.state() != QProcess::NotRunning) {
            stranger.kill();
            stranger.waitForFinished();
        }
        TillTest::TearDown();
    }
    void makeScript(const QString& path, const QString& marker)
    {
        // exec replaces the shell with sleep under the same process id, so the id noted from $$
        // stays valid. The .pid file is written before the .args file, so once the latter exists
        // the id can be read. After 30 seconds a forgotten script ends by itself.
        writeFile(path,
                  QStringLiteral("#!/bin/sh\necho $$ > \"%1%2.pid\"\necho \"$@\" > \"%1%2.args\"\nexec sleep 30\n")
                      .arg(programFolder(), marker)
                      .toUtf8());
        // A newly written file is not executable, so the owner's execute right is added.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcess stranger;
};
} // namespace

TEST_F(SiblingPrograms, StopsOnlyTheMonitorItStarted)
{
    // Another process of the same name that this till did not start.
    const QString elsewhere = programFolder() + QStringLiteral("other/");
    QDir().mkpath(elsewhere);
    // The same program name in another folder; the separate marker keeps its notes from
    // overwriting those of the watched one.
    makeScript(elsewhere + QStringLiteral("brvWQ2"), QStringLiteral("stranger"));
    stranger.start(elsewhere + QStringLiteral("brvWQ2"), {});
    ASSERT_TRUE(stranger.waitForStarted());

    ASSERT_TRUE(sm_StartWatchedProgram(QStringLiteral("brvWQ2"), {QStringLiteral("USER7")}))
        << Glob().LastErrorText.toStdString();
    // Started as "brvWQ2", looked up with ".exe" and stopped in capitals: names match without
    // regard to case or that ending.
    const qint64 monitor = sm_WatchedProcessId(QStringLiteral("brvWQ2.exe"));
    ASSERT_TRUE(alive(monitor));
    EXPECT_TRUE(
        waitFor([&] { return readAll(programFolder() + QStringLiteral("brvWQ2.args")) == QLatin1String("USER7"); }));

    EXPECT_TRUE(sm_KillProcess(QStringLiteral("BRVWQ2.EXE")));
    // Ending a process takes time, so its disappearance is polled for.
    EXPECT_TRUE(waitFor([&] { return !alive(monitor); }));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    // Asks the system directly, since QProcess::state() changes only when Qt has processed the
    // exit.
    EXPECT_TRUE(alive(stranger.processId()));
    // Zero means that no watched process has this name.
    EXPECT_EQ(sm_WatchedProcessId(QStringLiteral("brvWQ2")), 0);
    // Already stopped: nothing more to do.
    EXPECT_FALSE(sm_KillProcess(QStringLiteral("brvWQ2.exe")));
}

TEST_F(SiblingPrograms, ANameThatMatchesNothingStopsNothing)
{
    ASSERT_TRUE(sm_StartWatchedProgram(QStringLiteral("brvWQ2")));
    const qint64 monitor = sm_WatchedProcessId(QStringLiteral("brvWQ2"));
    EXPECT_FALSE(sm_KillProcess(QStringLiteral("brvNONE.exe")));
    // The till's own program name never stops the till.
    EXPECT_FALSE(sm_KillProcess(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    // Neither refused call may have stopped the monitor as a side effect.
    EXPECT_TRUE(alive(monitor));
}

TEST_F(SiblingPrograms, StartsDetachedProgramsFromTheProgramFolderOnly)
{
    ASSERT_TRUE(sm_StartProgram(QStringLiteral("brvWQS"))) << Glob().LastErrorText.toStdString();
    // A program started this way is not watched, so its id has to come from its own notes and the
    // test must end it by signal.
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(programFolder() + QStringLiteral("brvWQS.args")); }));
    // It runs on its own; the test ends it by the id it noted.
    const qint64 server = readAll(programFolder() + QStringLiteral("brvWQS.pid")).toLongLong();
    ASSERT_TRUE(alive(server));
    ::kill(pid_t(server), SIGTERM);

    // Not in the program folder: never looked for on the search path.
    EXPECT_FALSE(sm_StartProgram(QStringLiteral("sleep"), {QStringLiteral("1")}));
    // "sleep" would be found on the search path, so this message shows that only the program
    // folder was consulted.
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("Program not found: ")))
        << Glob().LastErrorText.toStdString();
    // Names containing a path are refused, even where the target exists, as with /bin/sh.
    for (const char* bad : {"../brvWQS", "/bin/sh", "sub/brvWQS", ".."})
        EXPECT_FALSE(sm_StartProgram(QString::fromLatin1(bad))) << bad;
    // Only builds the path and drops a trailing ".exe"; brvHELP was never created, so existence is
    // not checked.
    EXPECT_EQ(sm_ProgramPath(QStringLiteral("brvHELP")), programFolder() + QStringLiteral("brvHELP"));
    EXPECT_EQ(sm_ProgramPath(QStringLiteral("brvWQS.exe")), programFolder() + QStringLiteral("brvWQS"));
}
