// The till receipt screens: the day's receipts of this till and one receipt.
#include "cashoffice/screens/WQM130T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "platform/ui/ModalHost.h"

namespace till {

TfrmWQM130T::TfrmWQM130T(QWidget* parent) : TDisbursementList(sdk_Receipts(), parent)
{
    setObjectName(QStringLiteral("frmWQM130T"));
}

void TfrmWQM130T::runCapture()
{
    TfrmWQM131T screen(this);
    ui::execModal(screen);
}

TfrmWQM131T::TfrmWQM131T(QWidget* parent) : TDisbursementScreen(sdk_Receipts(), cgs_TillReceipts(), parent)
{
    setObjectName(QStringLiteral("frmWQM131T"));
}

} // namespace till
