// Blue Label voucher re-prints: the day's value-added-service lines and the re-print of one voucher.
#include "vas/prepaid/screens/WQM076T.h"

#include "platform/ui/ModalHost.h"

namespace till {

TfrmWQM076T::TfrmWQM076T(TSysAeonVoucher& client, QWidget* parent) : TVoucherReprintScreen(parent), Reprints(client)
{
    TVoucherReprintLook look;
    look.ObjectName = QStringLiteral("frmWQM076T");
    look.Caption = kVoucherReprintsCaption;
    look.Columns = svr_Captions();
    // Reference, authorisation code, session, PIN and record id stay off the grid.
    look.FirstHiddenColumn = 6;
    look.LastHiddenColumn = 10;
    look.StatusPanels = {{kVoucherReprintsUnit, 90}};
    buildForm(Reprints, look);
}

void svas_RunVoucherReprints()
{
    TfrmWQM076T screen;
    if (!screen.FormShow())
        return;
    ui::execModal(screen);
}

} // namespace till
