#include "core/TillStartup.h"
#include "core/UnsettledCommit.h"

#include "core/CashGuardLink.h"
#include "core/DataUTIL.h"
#include "core/LogIn.h"
#include "core/PreparedAhead.h"
#include "core/Lookups.h"
#include "core/PoleDisplay.h"
#include "core/ProcessControl.h"
#include "core/SalesScreenRunner.h"
#include "core/SvrTrig.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysInit.h"
#include "core/SysParams.h"
#include "core/TillSessionScreens.h"
#include "core/TillStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QProcess>

namespace till {

namespace {
bool g_shutdownDone = false;

void showError(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kMainFormUnit, routine);
}

bool poleInUse() { return Glob().PoleDisplayMode.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0; }

void loadMailSettings()
{
    MailSettingsT& m = Glob().MailSettings;
    m.Host = sfg_GetTillParam(QStringLiteral("CO"), 56);
    bool ok = false;
    const int port = sfg_GetTillParam(QStringLiteral("CO"), 57).trimmed().toInt(&ok);
    m.Port = ok ? port : 587;
    m.User = sfg_GetTillParam(QStringLiteral("CO"), 58);
    m.Password = sfg_GetTillParam(QStringLiteral("CO"), 59);
    m.AuthKind = QStringLiteral("Login");
    m.SenderAddress = sfg_GetTillParam(QStringLiteral("CO"), 60);
    m.SenderName.clear();
    m.ImplicitTLS = false;
    m.ExplicitTLS = true;
}

void startCashGuard(TillFormHost& host)
{
    CashGuardLink& cg = CashGuardLink::instance();
    cg.onConnectionLost = [&host] { host.showAcceptCash(); };
    cg.HookCashGuardEvents();
    // A unit that already reported itself open is left as it is.
    if (cg.sCGMode == 0) {
        cg.CGInitializeAPI();
        cg.CGLogin();
        cg.CashGuardReady = true;
    }
}
} // namespace

QString sst_InstanceLockPath()
{
    QString temp = Glob().TempPath;
    if (temp.isEmpty())
        temp = QCoreApplication::applicationDirPath() + QStringLiteral("/Temp/");
    return temp + QStringLiteral("brvWQM.lock");
}

QString sst_TillServerLockPath() { return Glob().AppPath + QStringLiteral("brvWQS.lock"); }

bool sst_StartTillServer()
{
    // A lock that cannot be taken is held by a running server; a stale one is cleared.
    {
        QLockFile probe(sst_TillServerLockPath());
        if (!probe.tryLock(0) && probe.error() == QLockFile::LockFailedError) {
            sfg_AppLog(QStringLiteral("brvWQS already serves %1: using it").arg(Glob().AppPath));
            return true;
        }
    }
    return sst_StartSibling(QStringLiteral("brvWQS"),
                            {QStringLiteral("--till-pid"), QString::number(QCoreApplication::applicationPid())});
}

bool sst_SingleInstanceCheck(QLockFile& lock)
{
    QDir().mkpath(QFileInfo(lock.fileName()).absolutePath());
    // The lock lasts the whole run; only a copy that is no longer running loses it.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return false;
    if (lock.error() == QLockFile::LockFailedError) {
        sfg_ShowMessage(kAnotherCopyRunning);
        return true;
    }
    // A Temp folder we cannot write to says nothing about another copy.
    sfg_AppLog(QStringLiteral("Single-instance lock not taken: ") + lock.fileName());
    return false;
}

bool ClearShutdownTriggers()
{
    SqlBatch batch;
    batch.add(QStringLiteral("DELETE FROM SVRTrig WHERE TxTp = ?"), {kShutdownTrigger});
    return tData().til_ExecSQL(batch, true);
}

bool Write_WQS_ShutDown_Trigger()
{
    const QString routine = QStringLiteral("Write_WQS_ShutDown_Trigger");
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = kShutdownTrigger;
    t.Account = Glob().SessionTillNo;
    t.Description1 = kShutdownText + Glob().SessionTillNo;
    SqlBatch batch;
    if (!svt_Build(batch)) {
        showError(QStringLiteral("000-009"), kTriggerError + t.ErrorMessage, routine);
        return false;
    }
    if (!tData().til_ExecSQL(batch, true)) {
        showError(QStringLiteral("000-009"), kTriggerError, routine);
        return false;
    }
    return true;
}

bool PrepareHelpFile(const QString& resource)
{
    SysGlobals& g = Glob();
    const QString folder = g.AppPath + QStringLiteral("Help/");
    const QString path = folder + kHelpFileName;
    // A help page open in a viewer is used as it stands.
    if (QFileInfo::exists(path) && sfg_IsFileLocked(path)) {
        g.HelpFile = path;
        return true;
    }
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly)) {
        if (QFileInfo::exists(path)) {
            g.HelpFile = path;
            return true;
        }
        sfg_AppLog(QStringLiteral("Help page not written: the program has no help resource"));
        return false;
    }
    QDir().mkpath(folder);
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        sfg_AppLog(QStringLiteral("Help page not written: ") + path + QStringLiteral(" (") + target.errorString() +
                   QLatin1Char(')'));
        if (!QFileInfo::exists(path))
            return false;
    } else {
        target.write(source.readAll());
    }
    g.HelpFile = path;
    return true;
}

bool Check_InfinityUse(QString& value)
{
    const SysGlobals& g = Glob();
    value = QStringLiteral("N");
    TillQuery q(QStringLiteral("SELECT ParamValue FROM SysGrpParam WHERE CO = ? AND UserGroup = ? AND ModCode = ? "
                               "AND ParamNo = ? ORDER BY RecID"),
                {g.SessionCO, g.SessionUserGroup, g.ModuleCode, 135});
    if (!q.open()) {
        showError(QStringLiteral("000-08"), kInfinityReadError + q.error(), QStringLiteral("Check_InfinityUse"));
        return false;
    }
    if (q.next())
        value = q.str(QStringLiteral("ParamValue"));
    return true;
}

bool LogIn()
{
    SysGlobals& g = Glob();
    if (!sli_LogIn())
        return false;
    sfg_SessionWrite(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), g.SessionUserCode);

    QString state;
    if (!su_Check_Till_Status(state)) {
        showError(QStringLiteral("000-04"), g.LastErrorText, QStringLiteral("LogIn"));
        return false;
    }
    // A till that is closed, or open since another day, must be opened or continued first;
    // any other answer than "OK" ends the program, the screen having said why.
    if (state == QLatin1String("CLOSED") && sst_RunOpenTill() != QLatin1String("OK"))
        return false;
    if (state == QLatin1String("NOT CLOSED") && sst_RunContinueTrading() != QLatin1String("OK"))
        return false;
    if (state == QLatin1String("ERROR"))
        return true;
    loadMailSettings();
    return true;
}

bool sst_FormShow(TillFormHost& host)
{
    SysGlobals& g = Glob();
    const QString routine = QStringLiteral("FormShow");
    g_shutdownDone = false;

    // Dates, times and numbers never follow the machine's regional settings.
    QLocale::setDefault(QLocale::c());
    host.placeAtOrigin();
    if (!sfg_ReadSysReg()) {
        showError(QStringLiteral("000-01"), g.LastErrorText, routine);
        return false;
    }
    if (g.CashDeviceActive == QLatin1String("Y") && !CashGuardLink::instance().control()) {
        QString reason;
        if (!CashGuardLink::instance().createControl(reason)) {
            showError(QStringLiteral("000-02"), kCashGuardCreateFailed + reason, routine);
            return false;
        }
    }
    sfg_InitGlobals();
    if (const QString warning = sfg_ConfigAccessWarning(); !warning.isEmpty())
        sfg_AppLog(warning);
    g.SystemCode = QStringLiteral("BREVANT");
    g.ModuleCode = QStringLiteral("TIL");
    // The connection routine has said why it failed.
    if (!tData().ConnectDB_TIL())
        return false;
    // The sale's statements are prepared while the log-in window waits for the cashier.
    sfg_PrepareAheadWhileWaiting(tData());
    if (!LogIn())
        return false;
    // A sale or close whose commit was not confirmed before the till stopped is looked up.
    sfg_SettleAndReportUnsettledCommit();
    ClearShutdownTriggers();
    // These end the program without a word of their own.
    QString repName;
    if (!sld_GetSalesrep(g.SessionBranch, g.SessionSalesRepCode, repName))
        return false;
    g.SessionSalesRepName = repName;
    g.SaleBannerImage.clear();
    if (!sld_LoadSmallImage(kSalesImageCode, g.SaleBannerImage))
        return false;
    host.writeStatusPanels();
    host.setTimerPeriods(su_ServerCheckSeconds() * 1000, 10000);
    PrepareHelpFile();
    // A till locked when the program last ran comes up locked; the server check then
    //     waits for a menu function to turn it on.
    if (g.SessionTillStatus != QLatin1String("X")) {
        host.startServerCheck();
    } else if (!host.lockTill()) {
        return false;
    }
    if (poleInUse())
        sld_PoleDisplay(QStringLiteral("WELCOME TO"), g.BranchDetails.ShortName);
    // Ending is the safe answer to an unreadable loyalty switch.
    if (!Check_InfinityUse(g.LoyaltyUse))
        return false;
    host.prepareMenu();
    host.setMainMenuState(false);
    host.statusMessage(QStringLiteral("Warn"), kLoadingPromotions, 2);
    host.loadContracts();
    host.loadComboPromotions();
    // The variant promotions are loaded per sale, for its customer; they start empty.
    g.VariantPromoList.clear();
    g.VarTierCount = 0;
    g.VarMultiTierCount = 0;
    su_Clear_PickUpCount(0);
    host.clearStatusMessage(2);
    host.setMainMenuState(true);
    // The one sales screen of the run.
    sst_CreateSalesScreen();
    if (g.CashDeviceActive == QLatin1String("Y"))
        startCashGuard(host);
    if (g.MonitorActive == QLatin1String("Y"))
        host.startMonitorTimer();
    sst_StartTillServer();
    host.takeFocus();
    return true;
}

void sst_FormClose(TillFormHost& host)
{
    if (g_shutdownDone)
        return;
    g_shutdownDone = true;
    SysGlobals& g = Glob();
    sst_ReleaseSalesScreen();
    if (tData().isConnected())
        su_Write_Monitor2(QStringLiteral("COMPLETE"), QStringLiteral("N"), {});
    host.stopServerCheck();
    if (tData().isConnected())
        Write_WQS_ShutDown_Trigger();
    if (g.MonitorActive == QLatin1String("Y"))
        sm_KillProcess(QStringLiteral("brvWQ2.exe"));
    // A unit the till logged in to this run is logged out, whether or not it ever
    //       raised a status event.
    CashGuardLink& cg = CashGuardLink::instance();
    if (g.CashDeviceActive == QLatin1String("Y") && cg.control() && (cg.sCGMode != 0 || cg.loggedInThisRun)) {
        cg.CGLogout();
        cg.CGExitAPI();
    }
    cg.onConnectionLost = nullptr;
    cg.freeControl();
    // What this session kept prepared is prepared ahead in the next.
    sfg_RememberKeptStatements(tData());
    tData().CloseDB_TIL();
}

bool sst_ShutdownDone() { return g_shutdownDone; }
void sst_ResetRun() { g_shutdownDone = false; }

QString sst_SiblingPath(const QString& programName)
{
    const QString inFolder = sm_ProgramPath(programName);
    if (!inFolder.isEmpty() && QFileInfo(inFolder).isExecutable())
        return inFolder;
    const QString name = QFileInfo(programName.trimmed()).fileName();
    if (name.isEmpty() || name != programName.trimmed())
        return {};
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    return QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile() ? beside : QString();
}

bool sst_StartSibling(const QString& programName, const QStringList& arguments)
{
    const QString path = sst_SiblingPath(programName);
    if (path.isEmpty()) {
        sfg_AppLog(QStringLiteral("%1 not started: not found in %2 or %3")
                       .arg(programName, Glob().AppPath, QCoreApplication::applicationDirPath()));
        return false;
    }
    // It runs in the program folder, where it finds the till's configuration.
    const QString workDir = Glob().AppPath.isEmpty() ? QFileInfo(path).absolutePath() : Glob().AppPath;
    if (!QProcess::startDetached(path, arguments, workDir)) {
        sfg_AppLog(QStringLiteral("%1 not started: %2 would not run").arg(programName, path));
        return false;
    }
    return true;
}

} // namespace till
