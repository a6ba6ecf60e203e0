/*
 * Fills the global settings from TillConfig.ini and keeps single values in a session file under
 * the Temp folder. sfg_SetProgramFolder has to run first, because the paths of both files come
 * from the AppPath and TempPath it sets in Glob(). sfg_ReadSysReg then copies the keys into the
 * globals, with built-in values for some that are blank. The session functions keep nothing in
 * memory and load their file again on each call. The two warning functions only inspect file
 * permissions and return a text for the caller to log.
 */
#include "core/SysConfig.h"

#include "core/IniFile.h"
#include "core/SysFuncGlobal.h"
#include "platform/cashguard/CashGuardControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace till {

namespace {
// Callers append file and folder names directly, so the result must end in a slash; a path that
// already does, such as "/", gets no second one.
QString withSlash(QString path)
{
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Built at each call, so it follows TempPath when the program folder is set again.
QString sessionFilePath() { return Glob().TempPath + QStringLiteral("brvWQMSession.ini"); }
} // namespace

// The first non-empty source wins: the argument, the environment variable, the executable's
// folder, and last the current directory.
void sfg_SetProgramFolder(const QString& folder)
{
    SysGlobals& g = Glob();
    QString base = folder;
    if (base.isEmpty())
        base = qEnvironmentVariable(kProgramFolderVariable);
    // applicationDirPath needs an application object, so a call made before one exists falls
    // through to the current directory.
    if (base.isEmpty() && QCoreApplication::instance())
        base = QCoreApplication::applicationDirPath();
    if (base.isEmpty())
        base = QDir::currentPath();
    // Made absolute so that a later change of working directory does not move the folders. A
    // folder "till" given while in "/opt" yields AppPath "/opt/till/" and LogsPath
    // "/opt/till/LOGS/".
    g.AppPath = withSlash(QFileInfo(base).absoluteFilePath());
    g.TempPath = g.AppPath + QStringLiteral("Temp/");
    g.SqlPath = g.AppPath + QStringLiteral("SQL/");
    g.LogsPath = g.AppPath + QStringLiteral("LOGS/");
    g.ReportLayoutsPath = g.AppPath + QStringLiteral("ReportLayouts/");
}

// Both ways to fail come before the first assignment, so a failed read leaves the settings as they
// were. A successful read assigns every setting below again, including those whose keys have since
// gone from the file.
bool sfg_ReadSysReg()
{
    SysGlobals& g = Glob();
    const QString path = g.AppPath + QStringLiteral("TillConfig.ini");
    // Stores the path and reason for the caller to show and returns false, so a check can end with
    // "return failed(...)".
    auto failed = [&](const QString& reason) {
        g.LastErrorText =
            QStringLiteral("Error reading configuration file: %1\r\nReason: %2\r\n[sfg_ReadSysReg]").arg(path, reason);
        return false;
    };
    if (!QFileInfo::exists(path))
        return failed(QStringLiteral("The file does not exist."));

    IniFile ini;
    if (!ini.load(path))
        return failed(ini.error());
    // Values pass on as the ini reader gives them; whether a port or a flag makes sense is not
    // tested here.
    auto v = [&](const char* section, const char* key) {
        return ini.value(QString::fromLatin1(section), QString::fromLatin1(key));
    };

    // Keys without a default, as written.
    g.TillDb.Engine = v("Database", "Engine");
    g.TillDb.Server = v("Database", "Server");
    g.TillDb.Port = v("Database", "Port");
    g.TillDb.Database = v("Database", "Database");
    g.TillDb.UserName = v("Database", "UserName");
    g.TillDb.Password = v("Database", "Password");
    g.TillDb.Encrypt = v("Database", "Encrypt");
    g.TillDb.CloudHostMarker = v("Database", "CloudHostMarker");
    g.TillDb.Schema = v("Database", "Schema");
    // Only a blank engine is replaced; any other text is kept untrimmed.
    if (g.TillDb.Engine.trimmed().isEmpty())
        g.TillDb.Engine = QStringLiteral("SQLite");

    g.SessionCO = v("Till", "Company");
    g.SessionBranch = v("Till", "Branch");
    g.TillCode = v("Till", "TillNo");
    g.LayoutMode = v("Till", "LayoutMode");
    g.PrinterType = v("Till", "PrinterKind");
    g.PoleDisplayMode = v("Till", "PoleDisplay");
    g.SlipPrinterSetting = v("Till", "SlipPrinter");
    g.SaleSlipForm = v("Till", "SaleSlipForm");
    g.PaymentSlipForm = v("Till", "PaymentSlipForm");
    g.MailSettings.CAFile = v("Mail", "CAFile");

    g.CashDeviceActive = v("CashDevice", "Active");
    // The driver name goes through a setter of the cash guard code instead of being assigned to a
    // global here.
    sfg_SetCashGuardDriver(v("CashDevice", "Driver"));
    g.CashDeviceSettings.InitSettings = v("CashDevice", "InitSettings");
    g.CashDeviceSettings.UseComPort = v("CashDevice", "UseComPort");
    g.CashDeviceSettings.ComPort = v("CashDevice", "ComPort");
    g.CashDeviceSettings.UseNetwork = v("CashDevice", "UseNetwork");
    g.CashDeviceSettings.NetworkAddress = v("CashDevice", "NetworkAddress");
    g.CashDeviceSettings.NetworkPort = v("CashDevice", "NetworkPort");

    g.ScaleFileActive = v("ScaleFile", "Active");
    g.ScaleFileFolder = v("ScaleFile", "OutputFolder");

    g.PoleSettings.Port = v("PolePort", "Port");
    g.PoleSettings.BaudRate = v("PolePort", "BaudRate");
    g.PoleSettings.DataBits = v("PolePort", "ByteSize");
    g.PoleSettings.StopBits = v("PolePort", "StopBits");
    g.PoleSettings.Parity = v("PolePort", "Parity");

    g.ScaleSettings.Active = v("Scale", "Active");
    g.ScaleSettings.Line.Port = v("Scale", "Port");
    g.ScaleSettings.Line.BaudRate = v("Scale", "BaudRate");
    g.ScaleSettings.Line.DataBits = v("Scale", "DataBits");
    g.ScaleSettings.Line.StopBits = v("Scale", "StopBits");
    g.ScaleSettings.Line.Parity = v("Scale", "Parity");
    g.ScaleSettings.SendRequest = v("Scale", "SendRequest");
    g.ScaleSettings.Request = v("Scale", "Request");
    g.ScaleSettings.RaiseDTR = v("Scale", "RaiseDTR");
    g.ScaleSettings.RaiseRTS = v("Scale", "RaiseRTS");

    g.CashCollectActive = v("CashRecycler", "Active");
    g.CashRecyclerServiceAddress = v("CashRecycler", "ServiceAddress");
    g.CashRecyclerUser = v("CashRecycler", "UserName");
    g.CashRecyclerPassword = v("CashRecycler", "Password");

    // Keys with a default keep it when blank.
    auto withDefault = [&](const char* section, const char* key, const QString& fallback) {
        // A value of spaces alone counts as blank and gives the fallback, while any other value is
        // returned untrimmed.
        const QString value = v(section, key);
        return value.trimmed().isEmpty() ? fallback : value;
    };
    g.BioActive = withDefault("Fingerprint", "Active", QStringLiteral("N"));
    g.BioDeviceCode = withDefault("Fingerprint", "DeviceCode", QString());
    g.BioReader = v("Fingerprint", "Reader");
    g.DefaultUserPassword = withDefault("Till", "DefaultPassword", QStringLiteral("KWP507"));
    g.SupervisorKeySecret = v("Till", "SupervisorKeySecret");
    g.CardAuthorityFile = v("Till", "CardAuthorityFile");
    g.CardSwitchNamespace = withDefault("Till", "CardSwitchNamespace", QStringLiteral("urn:cardswitch:transact:v2"));
    g.CashRecyclerAuthorityFile = v("CashRecycler", "AuthorityFile");
    g.CashRecyclerDefaultHost = withDefault("CashRecycler", "DefaultHost", QStringLiteral("192.168.1.100"));
    g.CashRecyclerServiceNamespace =
        withDefault("CashRecycler", "ServiceNamespace", QStringLiteral("http://www.glory.co.jp/bruebox.wsdl"));
    g.CashRecyclerSchemaNamespace =
        withDefault("CashRecycler", "SchemaNamespace", QStringLiteral("http://www.glory.co.jp/bruebox.xsd"));
    g.ESocketNamespace =
        withDefault("Till", "ESocketNamespace", QStringLiteral("http://esocket.invalid/Postilion/eSocket.POS/"));
    // Present but empty turns the super-user's deal prices off.
    bool markerFound = false;
    // withDefault cannot serve here, as it treats a missing key and an empty one alike. The flag
    // keeps them apart: no key gives the built-in marker, an empty key gives an empty marker.
    const QString marker = ini.value(QStringLiteral("Till"), QStringLiteral("SuperUserMarker"), &markerFound);
    g.SuperUserMarker = markerFound ? marker.trimmed() : QStringLiteral("**CHIEF**");
    g.MonitorActive = withDefault("Till", "MonitorProgram", QStringLiteral("N"));
    g.ScreenMode = withDefault("Till", "ScreenMode", QStringLiteral("0"));
    g.ServerCheckSeconds = withDefault("Till", "ServerCheckSeconds", QStringLiteral("10"));
    g.SlipCodePage = withDefault("Till", "CodePage", QStringLiteral("Windows-1252"));
    g.InnervationWebAddress = v("Till", "InnervationWebAddress");
    g.SuiteApiAddress = withDefault("Till", "SuiteApiAddress", QString::fromLatin1(kDefaultSuiteApiAddress));
    return true;
}

// A missing file gives no warning, since sfg_ReadSysReg reports that case itself.
QString sfg_ConfigAccessWarning()
{
    const QString path = Glob().AppPath + QStringLiteral("TillConfig.ini");
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // One of the two read bits is enough: mode 640 warns because of the group, mode 600 does not.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if ((info.permissions() & others) == 0)
        return {};
    return QStringLiteral(
               "Warning: the configuration file %1 can be read by other users of this machine; it holds the "
               "database password and the supervisor-key secret. Let only the till's own user read it (mode 600).")
        .arg(path);
}

// Looks at write bits only, unlike the configuration check: mode 644 gives no warning, mode 664
// does. A file that does not exist yet gives none either.
QString sfg_DatabaseAccessWarning(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) == 0)
        return {};
    return QStringLiteral("Warning: the till database %1 can be changed by other users of this machine; they could "
                          "alter its sales, totals and settings. Let only the till's own user write it (mode 600).")
        .arg(path);
}

// Loads the whole file, changes one key and saves everything, so the other sections and keys
// survive. The result is that of the save alone.
bool sfg_SessionWrite(const QString& section, const QString& key, const QString& value)
{
    // The Temp folder may not exist on a first run; mkpath leaves an existing one alone.
    QDir().mkpath(Glob().TempPath);
    IniFile ini;
    ini.load(sessionFilePath()); // a missing file starts empty
    ini.setValue(section, key, value);
    return ini.save(sessionFilePath());
}

void sfg_SessionRead(const QString& section, const QString& key, QString& value)
{
    IniFile ini;
    // Cleared before the load, so that a file that cannot be read gives an empty text instead of
    // the caller's old content.
    value.clear();
    if (ini.load(sessionFilePath()))
        value = ini.value(section, key);
}

} // namespace till
