// R&A Cellular voucher re-prints: the day's web voucher lines and the slip of one printed again.
#include "vas/bills/screens/WQM082T.h"

#include "platform/ui/ModalHost.h"

namespace till {

TfrmWQM082T::TfrmWQM082T(QWidget* parent) : TVoucherReprintScreen(parent)
{
    TVoucherReprintLook look;
    look.ObjectName = QStringLiteral("frmWQM082T");
    look.Caption = kWebReprintsCaption;
    look.Columns = swr_Captions();
    // The message type, the voucher message and the record id stay off the grid.
    look.FirstHiddenColumn = 6;
    look.LastHiddenColumn = 8;
    look.StatusPanels = {{kWebReprintsUnit, 90}, {QStringLiteral("R&A Cellular Voucher Reprints"), 260}};
    buildForm(Reprints, look);
}

void svas_RunWebVoucherReprints()
{
    TfrmWQM082T screen;
    if (!screen.FormShow())
        return;
    ui::execModal(screen);
}

} // namespace till
