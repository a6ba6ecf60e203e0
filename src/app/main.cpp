#include "app/ProgramScreens.h"
#include "core/DataUTIL.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStartup.h"
#include "core/screens/WQM000.h"
#include "core/screens/WidgetDialogService.h"
#include "documents/CustomerReads.h"
#include "platform/browser/BrowserEngine.h"
#include "recycler/operations/GloryRecycler.h"
#include "stock/SysComboPromos.h"

#include <QApplication>
#include <QLockFile>

using namespace till;

int main(int argc, char* argv[])
{
    // The web screens' engine is readied before the application exists.
    browser::brw_PrepareEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BREVANT : Offline Till"));
    // The main form ends the program itself, also while only a dialog is open.
    app.setQuitOnLastWindowClosed(false);
    WidgetDialogService dialogs;
    sfg_SetDialogService(&dialogs);
    TGloryRecycler recycler;
    app_InstallProgramScreens(recycler);

    sfg_SetProgramFolder();
    Glob().ProgramFileName = QStringLiteral("brvWQM");
    Glob().ProgramVersion = QStringLiteral(TILL_VERSION);

    // A second copy is warned about and carries on.
    QLockFile instance(sst_InstanceLockPath());
    sst_SingleInstanceCheck(instance);

    int rc = 0;
    {
        TfrmWQM000 form;
        form.setContractLoader([] { su_LoadContracts(); });
        form.setComboLoader([] { scp_Load_ComboPromos(); });
        QObject::connect(
            &form, &TfrmWQM000::finished, &app, [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
        form.showMaximized();
        rc = app.exec();
    }
    sfg_SaveRunLog();
    gci_SetRecycler(nullptr);
    sfg_SetDialogService(nullptr);
    return rc;
}
