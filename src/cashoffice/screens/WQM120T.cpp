// The till payout screens: the day's payouts of this till and one payout.
#include "cashoffice/screens/WQM120T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "platform/ui/ModalHost.h"

namespace till {

TfrmWQM120T::TfrmWQM120T(QWidget* parent) : TDisbursementList(sdk_Payouts(), parent)
{
    setObjectName(QStringLiteral("frmWQM120T"));
}

void TfrmWQM120T::runCapture()
{
    TfrmWQM121T screen(this);
    ui::execModal(screen);
}

TfrmWQM121T::TfrmWQM121T(QWidget* parent) : TDisbursementScreen(sdk_Payouts(), cgs_TillPayouts(), parent)
{
    setObjectName(QStringLiteral("frmWQM121T"));
}

} // namespace till
