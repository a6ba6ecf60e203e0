#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EXPECT_TRUE(e.startsWith(QStringLiteral("Error reading configuration file: ") + Glob().AppPath + QStringLiteral("TillConfig.ini")));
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
    write(QByteArray("[Till]\n[Fingerprint]\n") + GetParam().line + "\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ((Glob().*(GetParam().field)).toStdString(), GetParam().expected);
}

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
    write("[till]\nlayoutmode=K\n[cashdevice]\nInitSettings=COM3,9600,N,8,1\n");
    ASSERT_TRUE(sfg_ReadSysReg());
    EXPECT_EQ(Glob().LayoutMode, QStringLiteral("K"));
    EXPECT_EQ(Glob().CashDeviceSettings.InitSettings, QStringLiteral("COM3,9600,N,8,1"));
}

TEST_F(ConfigFile, SessionFileRoundTrip)
{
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
