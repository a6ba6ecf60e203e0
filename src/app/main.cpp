#include "core/DataUTIL.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/WidgetDialogService.h"

#include <QApplication>

using namespace till;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("BREVANT : Offline Till"));
    WidgetDialogService dialogs;
    sfg_SetDialogService(&dialogs);

    sfg_SetProgramFolder();
    Glob().ProgramFileName = QStringLiteral("brvWQM");
    Glob().ProgramVersion = QStringLiteral(TILL_VERSION);

    int rc = 0;
    if (!sfg_ReadSysReg()) {
        sfg_ShowSystemError(QStringLiteral("000-01"), Glob().LastErrorText, QStringLiteral("WQM000"), QStringLiteral("FormShow"));
        rc = 1;
    } else if (!tData().ConnectDB_TIL()) {
        rc = 1;
    } else {
        sfg_ShowInformation(QStringLiteral("Connected to the till database.\nThe main menu is not available in this build."));
        tData().CloseDB_TIL();
    }
    sfg_SaveRunLog();
    sfg_SetDialogService(nullptr);
    return rc;
}
