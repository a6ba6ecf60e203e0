/*
 * Exercises the reading of TillConfig.ini, the session file and the permissions of the files the
 * till writes, each test in a temporary program folder of its own. The usual path is to write an
 * INI text into that folder, call sfg_ReadSysReg and compare the process-wide settings behind
 * Glob() or its LastErrorText. The globals are shared by all tests, so the fixture resets them
 * before it points the program at the new folder. The later tests clear the process umask while
 * they run, then read file modes back with stat to see what the program itself asked for.
 */
#include "core/DataUTIL.h"
#include "core/IniFile.h"
#include "core/SysConfig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/cashguard/CashGuardControl.h"
#include "tilldb/DemoData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace till;

namespace {
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        sfg_ResetGlobals();
        ASSERT_TRUE(dir.isValid());
        sfg_SetProgramFolder(dir.path());
    }
    void write(const QByteArray& text)
    {
        // Opening for writing alone truncates, so a second call replaces the text. The file is
        // closed, and so flushed, when f goes out of scope; the reader then finds the whole text
        // on disk.
        QFile f(dir.filePath(QStringLiteral("TillConfig.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(ConfigFile, MissingFileFailsWithPathAndRoutine)
{
    EXPECT_FALSE(sfg_ReadSysReg());
    const QString& e = Glob().LastErrorText;
    EXPECT_TRUE(e.startsWith(QStringLiteral("Error reading configuration file: ") + Glob().AppPath +
                             QStringLiteral("TillConfig.ini")));
    EXPECT_TRUE(e.endsWith(QStringLiteral("\r\n[sfg_ReadSysReg]")));
}

TEST_F(ConfigFile, OnlyDatabaseAndTillKeysGiveTheDefaults)
{
    write("[Database]\nDatabase=till.db\n[Till]\nCompany=01\nBranch=001\nTillNo=03\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    const SysGlobals& g = Glob();
    EXPECT_EQ(g.BioActive, QStringLiteral("N"));
    EXPECT_EQ(g.MonitorActive, QStringLiteral("N"));
    EXPECT_EQ(g.ScreenMode, QStringLiteral("0"));
    EXPECT_EQ(g.ServerCheckSeconds, QStringLiteral("10"));
    EXPECT_EQ(g.TillDb.Engine, QStringLiteral("SQLite"));
    EXPECT_EQ(g.SessionCO, QStringLiteral("01"));
    EXPECT_EQ(g.SessionBranch, QStringLiteral("001"));
    EXPECT_EQ(g.TillCode, QStringLiteral("03"));
    EXPECT_TRUE(g.LayoutMode.isEmpty());
}

struct DefaultCase {
    const char* line;
    QString SysGlobals::*field;
    const char* expected;
};

class ConfigDefaults : public ConfigFile, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(ConfigDefaults, BlankKeepsTheDefaultAndAValueWins)
{
    // The line lands in the [Fingerprint] section unless it brings its own header. "Active=Y" is
    // thus read as a Fingerprint key, while the ServerCheckSeconds=30 case opens [Till] a second
    // time, so keys under a repeated header have to be found too.
    write(QByteArray("[Till]\n[Fingerprint]\n") + GetParam().line + "\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ((Glob().*(GetParam().field)).toStdString(), GetParam().expected);
}

// Blank has two forms here: nothing after the equals sign, as in "ScreenMode=", and a single
// space, as in "Active= ". Both must leave the default in place.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConfigDefaults,
    ::testing::Values(DefaultCase{"Active= ", &SysGlobals::BioActive, "N"},
                      DefaultCase{"Active=Y", &SysGlobals::BioActive, "Y"},
                      DefaultCase{"DeviceCode=02", &SysGlobals::BioDeviceCode, "02"},
                      DefaultCase{"[Till]\nServerCheckSeconds= ", &SysGlobals::ServerCheckSeconds, "10"},
                      DefaultCase{"[Till]\nServerCheckSeconds=30", &SysGlobals::ServerCheckSeconds, "30"},
                      DefaultCase{"[Till]\nScreenMode=", &SysGlobals::ScreenMode, "0"},
                      DefaultCase{"[Till]\nMonitorProgram=Y", &SysGlobals::MonitorActive, "Y"},
                      DefaultCase{"[Till]\nCodePage=", &SysGlobals::SlipCodePage, "Windows-1252"},
                      DefaultCase{"[Till]\nCodePage=IBM437", &SysGlobals::SlipCodePage, "IBM437"},
                      // Keys without a default are taken as written, blanks included.
                      DefaultCase{"[Till]\nLayoutMode= K", &SysGlobals::LayoutMode, " K"}));

TEST_F(ConfigFile, KeysAndSectionsIgnoreCaseAndValuesKeepCommas)
{
    write("[till]\nlayoutmode=K\n[cashdevice]\nInitSettings=COM3,9600,N,8,1\nDriver=Simulated\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(Glob().LayoutMode, QStringLiteral("K"));
    EXPECT_EQ(Glob().CashDeviceSettings.InitSettings, QStringLiteral("COM3,9600,N,8,1"));
    EXPECT_EQ(sfg_CashGuardDriver(), QStringLiteral("Simulated"));
}

TEST_F(ConfigFile, SessionFileRoundTrip)
{
    // Starts non-empty to show that a read which finds nothing clears its output argument instead
    // of leaving it alone.
    QString value = QStringLiteral("stale");
    sfg_SessionRead(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), value);
    EXPECT_TRUE(value.isEmpty());
    ASSERT_TRUE(sfg_SessionWrite(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), QStringLiteral("CASHIER1")));
    ASSERT_TRUE(sfg_SessionWrite(QStringLiteral("WQM030T"), QStringLiteral("Cashier"), QStringLiteral("Thandi")));
    ASSERT_TRUE(sfg_SessionWrite(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), QStringLiteral("SUPER1")));
    sfg_SessionRead(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), value);
    EXPECT_EQ(value, QStringLiteral("SUPER1"));
    sfg_SessionRead(QStringLiteral("WQM030T"), QStringLiteral("Cashier"), value);
    EXPECT_EQ(value, QStringLiteral("Thandi"));
    EXPECT_TRUE(QFile::exists(Glob().TempPath + QStringLiteral("brvWQMSession.ini")));
}

// ---- files a store would not write ----

struct OversizeCase {
    const char* name;
    qint64 padTo; // the file is grown to this size (a sparse tail of NULs), 0: not grown
    int lineChars; // characters of the Database line, key included
    // An empty reason marks a file that must be accepted.
    const char* reason;
};

class ConfigOversize : public ConfigFile, public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(ConfigOversize, IsRefusedWithTheReason)
{
    const OversizeCase& c = GetParam();
    const QByteArray line = "Database=" + QByteArray(std::max(0, c.lineChars - 9), 'x');
    write("[Database]\n" + line + "\n[Till]\nCompany=01\n");
    if (c.padTo > 0) {
        // Growing the file leaves the valid lines at its start in place, so the refusal has to
        // come from the size, as the expected reason says.
        ASSERT_TRUE(QFile::resize(dir.filePath(QStringLiteral("TillConfig.ini")), c.padTo));
    }
    const bool read = sfg_ReadSysReg();
    if (!*c.reason) {
        EXPECT_TRUE(read) << Glob().LastErrorText.toStdString();
        EXPECT_EQ(Glob().TillDb.Database.size(), c.lineChars - 9);
        return;
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(Glob().LastErrorText.toStdString(),
              QStringLiteral("Error reading configuration file: %1TillConfig.ini\r\nReason: %2\r\n[sfg_ReadSysReg]")
                  .arg(Glob().AppPath, QString::fromLatin1(c.reason))
                  .toStdString());
    // A refused file must not leave its Database value behind, even though the oversize ones begin
    // with a well-formed line.
    EXPECT_TRUE(Glob().TillDb.Database.isEmpty());
}

// The line limit is inclusive: a line of exactly kMaxLineChars characters is read, and its value
// is 9 shorter. JustOverOneMiB is the smallest size past the file limit, one byte too many.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigOversize,
    ::testing::Values(OversizeCase{"SixtyFourMiB", 64 * 1024 * 1024, 20, "the file is larger than 1048576 bytes"},
                      OversizeCase{"JustOverOneMiB", IniFile::kMaxFileBytes + 1, 20,
                                   "the file is larger than 1048576 bytes"},
                      OversizeCase{"LongLine", 0, 64 * 1024, "line 2 is longer than 4096 characters"},
                      OversizeCase{"LineAtTheLimit", 0, IniFile::kMaxLineChars, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- who may read the files that hold secrets ----

class FileModes : public ConfigFile {
protected:
    // Nothing narrows what the program asks for: the modes seen are its own.
    void SetUp() override
    {
        ConfigFile::SetUp();
        // umask returns the previous mask, which TearDown puts back because the mask belongs to
        // the whole process and would otherwise reach later tests.
        m_umask = ::umask(0);
    }
    void TearDown() override { ::umask(m_umask); }
    static int modeOf(const QString& path)
    {
        // A file that cannot be examined gives -1, which equals no permission value, so a missing
        // file fails the comparison. The mask 0777 drops the file type and leaves the nine
        // permission bits.
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    mode_t m_umask = 022;
};

TEST_F(FileModes, TheDemoConfigurationIsTheOwnersAlone)
{
    const QString folder = dir.filePath(QStringLiteral("demo"));
    QString error;
    ASSERT_TRUE(demo::writeDemoConfig(folder, &error)) << error.toStdString();
    EXPECT_EQ(modeOf(folder + QStringLiteral("/TillConfig.ini")), 0600);
}

TEST_F(FileModes, ATillDatabaseOthersMayWriteIsNamedInTheRunLog)
{
    const QString folder = dir.filePath(QStringLiteral("shop"));
    QString error;
    ASSERT_TRUE(demo::writeDemoConfig(folder, &error)) << error.toStdString();
    ASSERT_TRUE(demo::createFolderDatabase(folder, false, &error)) << error.toStdString();
    const QString file = folder + QStringLiteral("/till.db");
    TillDbSettings s;
    s.Database = file;
    const QString warning = QStringLiteral("Warning: the till database ") + file +
                            QStringLiteral(" can be changed by other users of this machine");
    // The warning is due when group or others hold a write bit, that is when mode & 022 is not
    // zero: 0660 gives 020 and 0602 gives 002, while 0644 gives 0 although others may read.
    for (const auto& [mode, warned] :
         {std::pair{0666, true}, {0660, true}, {0602, true}, {0644, false}, {0600, false}}) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        Glob().AppLogLines.clear();
        TtData data(QStringLiteral("modes"));
        ASSERT_TRUE(data.connectWith(s, false, TtData::TillTables::Required)) << Glob().LastErrorText.toStdString();
        const bool logged = std::any_of(Glob().AppLogLines.begin(), Glob().AppLogLines.end(),
                                        [&](const QString& line) { return line.contains(warning); });
        EXPECT_EQ(logged, warned) << std::oct << mode << " " << Glob().AppLogLines.join(u'|').toStdString();
    }
}

TEST_F(FileModes, TheTillDatabaseAndItsCompanionFilesAreTheOwnersAlone)
{
    const QString folder = dir.filePath(QStringLiteral("shop"));
    QString error;
    ASSERT_TRUE(demo::writeDemoConfig(folder, &error)) << error.toStdString();
    ASSERT_TRUE(demo::createFolderDatabase(folder, false, &error)) << error.toStdString();
    const QString file = folder + QStringLiteral("/till.db");
    EXPECT_EQ(modeOf(file), 0600);

    // The till's own connection, writing: the write-ahead log and its index appear beside it.
    TillDbSettings s;
    s.Database = file;
    {
        // The inner scope lets go of this connection before the next block: SQLite cannot leave
        // write-ahead logging while another connection has the file open.
        TtData data(QStringLiteral("modes"));
        ASSERT_TRUE(data.connectWith(s, false, TtData::TillTables::Required)) << Glob().LastErrorText.toStdString();
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("01")));
        ASSERT_TRUE(data.til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
        // Checked while the connection is still open, since SQLite removes both companion files
        // when the last connection closes cleanly.
        for (const char* companion : {"-wal", "-shm"}) {
            ASSERT_TRUE(QFileInfo::exists(file + QLatin1String(companion))) << companion;
            EXPECT_EQ(modeOf(file + QLatin1String(companion)), 0600) << companion;
        }
    }

    // A rollback journal, for a connection that keeps one.
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal"));
        plain.setDatabaseName(file);
        ASSERT_TRUE(plain.open());
        QSqlQuery q(plain);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        // SQLite creates the rollback journal when a transaction first changes a page, and BEGIN
        // IMMEDIATE alone changes none. The delete has the row inserted above to remove, and the
        // checks must come before the ROLLBACK, which takes the journal away.
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM POSTillAudit")));
        ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral("-journal")));
        EXPECT_EQ(modeOf(file + QStringLiteral("-journal")), 0600);
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));
        q.finish();
        plain.close();
    }
    // The block above has ended, so no QSqlDatabase or QSqlQuery still refers to the connection;
    // Qt warns and leaves queries unusable if a connection is removed while in use.
    QSqlDatabase::removeDatabase(QStringLiteral("journal"));
}

TEST_F(FileModes, RunLogsAndFailedBatchesAreNotForEveryone)
{
    Glob().AppLogLines << QStringLiteral("a line");
    const QString log = sfg_SaveRunLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(modeOf(log), 0640);

    // A failed batch on a file database: its text is kept the same way.
    QFile(dir.filePath(QStringLiteral("till.db"))).open(QIODevice::WriteOnly);
    TillDbSettings s;
    s.Database = QStringLiteral("till.db");
    TtData data(QStringLiteral("modes"));
    ASSERT_TRUE(data.connectWith(s, false, TtData::TillTables::Any)) << Glob().LastErrorText.toStdString();
    SqlBatch b;
    b.add(SqlStatement(QStringLiteral("DELETE FROM NoSuchTable")));
    EXPECT_FALSE(data.til_ExecSQL(b, false));
    EXPECT_EQ(modeOf(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt")), 0640);
}

TEST_F(FileModes, ARunLogAlreadyOpenToOthersIsNarrowed)
{
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    // With the mask at zero Qt creates the file as 0666, which is the state the next line makes
    // sure of; sfg_WriteLogLine must narrow a file it did not create.
    QFile(path).open(QIODevice::WriteOnly);
    ASSERT_EQ(modeOf(path), 0666);
    EXPECT_TRUE(sfg_WriteLogLine(path, QStringLiteral("A"), QStringLiteral("line")));
    EXPECT_EQ(modeOf(path), 0640);
}

TEST_F(FileModes, AConfigurationOthersMayReadIsWarnedOf)
{
    write("[Database]\nPassword=pw\n");
    const QString path = dir.filePath(QStringLiteral("TillConfig.ini"));
    // The read bits of group and others decide, together or alone: 0644 has both, 0640 the group's
    // and 0604 the others'. 0600 has neither and must give an empty warning.
    for (int mode : {0644, 0640, 0604}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        EXPECT_TRUE(sfg_ConfigAccessWarning().startsWith(QStringLiteral("Warning: the configuration file ") +
                                                         Glob().AppPath +
                                                         QStringLiteral("TillConfig.ini can be read by other users")))
            << std::oct << mode;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_TRUE(sfg_ConfigAccessWarning().isEmpty());
}
