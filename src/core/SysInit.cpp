#include "core/SysInit.h"

#include "core/MachineIdentity.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace till {

QStringList sfg_ProgramFolders()
{
    return {QStringLiteral("Temp"),          QStringLiteral("SQL"),         QStringLiteral("LOGS"),
            QStringLiteral("PDF"),           QStringLiteral("Help"),        QStringLiteral("Upgrades"),
            QStringLiteral("ReportLayouts"), QStringLiteral("Upgrades/CAB")};
}

void sfg_InitGlobals()
{
    SysGlobals& g = Glob();

    // The program folder was chosen with the configuration (sfg_SetProgramFolder); a
    //    run that did not choose one works in the program file's folder.
    if (g.AppPath.isEmpty())
        sfg_SetProgramFolder();
    if (QCoreApplication::instance())
        g.ProgramFileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    // Identity.
    g.VolumeSerial = sm_GetVolumeSerial();
    g.MachineName = sm_GetComputerName();
    g.ProgramVersion = sm_Version();

    // Error detail of the next dialog.
    g.ErrorExtraText.clear();

    // Paths from AppPath.
    sfg_SetProgramFolder(g.AppPath);

    // No sale completed yet, so "Re-print Copy" stays hidden.
    g.LastDocTxTp.clear();
    g.LastDocNo.clear();

    // Printer control strings: GS B n (reverse) and ESC E n (bold).
    g.PrtReverseBoldOn = QByteArray("\x1d\x42\x01\x1b\x45\x01", 6);
    g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
    g.PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);

    // Help file.
    g.HelpFile = g.AppPath + QStringLiteral("Help/BrevantWQM.chm");

    // Buffers and logs. The statement batches are per unit of work here, so there are
    //       no shared batch controls to create.
    g.DebugLogLines.clear();
    g.SaleBannerImage.clear();
    g.AppLogLines.clear();

    // Session lists, empty.
    g.TillParamList.clear();
    g.SuperParamList.clear();
    g.UserAccessList.clear();
    g.SuperAccessList.clear();
    g.VatRateList.clear();
    g.ReportCriteriaList.clear();
    g.ReportCriteriaList2.clear();
    g.ImportedDocList.clear();
    g.QuickSubMenuList.clear();
    g.VariantPromoList.clear();
    g.ComboHdrList.clear();
    g.ComboDetlList.clear();
    g.ComboAllocList.clear();
    g.PriceGridList.clear();

    // Park-sale import fields.
    g.ImportedDocAccount.clear();
    g.ImportedDocName.clear();
    g.ImportedDocNo.clear();
    g.ImportedDocTxTp.clear();
    g.ImportedDocSalesrep.clear();

    // Mail defaults until the log-in loads the company's settings.
    g.MailSettings = MailSettingsT{};

    // Program folders; one that cannot be made is skipped.
    QDir app(g.AppPath);
    for (const QString& folder : sfg_ProgramFolders())
        app.mkpath(folder);
}

} // namespace till
