/*
 * Binds four admin screens and the report runner to the dialogs that serve them. Each lambda makes
 * its dialog on the stack when called, runs it modally and drops it on return. The report runner
 * also copies the run's fields into the viewer first, because the viewer runs the report as soon
 * as it is shown.
 */
#include "print/screens/PrintScreens.h"

#include "core/MainMenu.h"
#include "platform/ui/ModalHost.h"
#include "print/SysReport.h"
#include "print/screens/REP000.h"
#include "print/screens/WQM600T.h"
#include "print/screens/WQM660T.h"
#include "print/screens/WQM670T.h"
#include "print/screens/WQM680T.h"

namespace till {

void sfg_InstallPrintScreens()
{
    sst_SetAdminScreen(TAdminScreen::DocumentReprint, [] {
        TfrmWQM600T form;
        form.move(0, 0);
        ui::execModal(form);
    });
    sst_SetAdminScreen(TAdminScreen::PriceLabels, [] {
        TfrmWQM660T form;
        form.move(0, 0);
        ui::execModal(form);
    });
    sst_SetAdminScreen(TAdminScreen::ScalePriceDownload, [] {
        TfrmWQM670T form;
        ui::execModal(form);
    });
    sst_SetAdminScreen(TAdminScreen::ReportDesigner, [] {
        TfrmWQM680T form;
        ui::execModal(form);
    });
    sr_SetReportRunner([](const ReportRun& run) {
        TfrmREP000 viewer;
        viewer.xModCode = run.modCode;
        viewer.xRepName = run.repName;
        viewer.xDocNo = run.request.DocNo;
        viewer.xAccount = run.request.Account;
        viewer.xGridOutPut = run.gridOutput;
        viewer.xOutPutType = run.outputType;
        viewer.xWhere = run.request.Where;
        viewer.xOrderBy = run.request.OrderBy;
        viewer.xGroupBy = run.request.GroupBy;
        viewer.xUseCDS = run.request.UseCDS;
        ui::execModal(viewer);
        // Filled by the viewer's done(): a path after a successful PDF run, otherwise empty.
        return viewer.xPDFLocation;
    });
}

} // namespace till
