// The Celbux cash withdrawal: cash out of the till against the customer's withdrawal voucher.
#include "wallets/wallet/screens/WQM151TA.h"

#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace till {

namespace {
// Pays cash out of the till against a Celbux voucher number and an amount. A press asks for
// confirmation, locks the inputs, and passes both entries to a new withdrawal object, which
// returns success or a reason. Success is reported and logged, the current document is cleared and
// the dialog accepts; failure gives the inputs back and points at the field at fault. The closing
// flag and the result are shared by all the handlers and decide whether a press, a cancel or a
// close has any effect.
const QString kUnit = QStringLiteral("WQM151TA");
}

TfrmWQM151TA::TfrmWQM151TA(QWidget* parent)
    : TCelbuxCashScreen(
          parent, QString::fromUtf8("CELBUX™ CASH WITHDRAWAL"),
          {QStringLiteral("CELBUX WITHDRAWAL"),
           QStringLiteral("Celbux Voucher that may be redeemed by a User for cash at a participating Celbux Merchant."),
           QStringLiteral("ENTER CELBUX VOUCHER NUMBER"), QStringLiteral("VOUCHER NUMBER"),
           QStringLiteral("PLEASE ENTER THE AMOUNT TO WITHDRAW"), QStringLiteral("WITHDRAWAL AMOUNT"),
           QString::fromUtf8("With Celbux Voucher Withdrawal, dial *120*7687# on your cellphone, enter your password "
                             "and select ‘Withdraw’ to create a voucher."),
           QStringLiteral("WITHDRAW"), kUnit, QStringLiteral("CASH WITHDRAWAL")},
          QStringLiteral("btnWithdraw"), QStringLiteral("151AT-001"))
{
    btnWithdraw = actionButton();
    connect(btnWithdraw, &QPushButton::clicked, this, &TfrmWQM151TA::btnWithdrawClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM151TA::btnCancelClick);
    // Enter in the amount field does the same as the button, including the confirmation.
    connect(edAmount, &QLineEdit::returnPressed, this, &TfrmWQM151TA::btnWithdrawClick);
}

// Holds or frees the whole form in one step, closing included. The fields become read-only and
// keep their text, and events are processed so the new state is painted before the withdrawal
// starts.
void TfrmWQM151TA::SetInputsEnabled(bool flag)
{
    sCanClose = flag;
    edVoucherNo->setReadOnly(!flag);
    edAmount->setReadOnly(!flag);
    btnCancel->setEnabled(flag);
    btnWithdraw->setEnabled(flag);
    QCoreApplication::processEvents();
}

void TfrmWQM151TA::btnWithdrawClick()
{
    // Stops a second run while one is under way, when the button is disabled, and after the dialog
    // already has its outcome.
    if (!btnWithdraw->isEnabled() || result != Result::None)
        return;
    sfg_StatusBarReset(sbStatus, 2);
    if (!sfg_AskYesNo(QStringLiteral("Celbux cash withdrawal"),
                      QStringLiteral("Would you like to proceed with the Celbux cash withdrawal?")))
        return;
    SetInputsEnabled(false);
    sdl_ClearLines();
    sdl_AddLine(QStringLiteral("btnWithdrawClick: Process started."));
    // Each attempt gets a new object, which replaces the one before and stays readable after the
    // run.
    withdrawal = std::make_unique<TCelbuxWithdrawal>(m_settings);
    bool ok = false;
    // The C locale fixes the point as decimal sign whatever the system's settings: 150.50 gives
    // 150.5. Text that is not a number is passed on as 0.
    const double amount = QLocale::c().toDouble(edAmount->text().trimmed(), &ok);
    QString reason;
    // This local hides the dialog's own done method, which is why the close below is written as
    // QDialog::done.
    const bool done = withdrawal->Withdraw(ok ? amount : 0, edVoucherNo->text(), reason);
    if (!withdrawal->statusText.isEmpty())
        sfg_StatusBarMessage(withdrawal->statusKind, withdrawal->statusText, sbStatus, 2);
    // The inputs come back on success and failure alike, before the focus is set or a message
    // opens.
    SetInputsEnabled(true);
    if (done) {
        // Only now may the cash be handed over.
        sfg_ShowMessage(QStringLiteral("Celbux cash withdrawal transaction successfully completed."));
        sdl_AddLine(QStringLiteral("btnWithdrawClick: Process completed successfully."));
        // The number is taken from the withdrawal and the log is written before the header is
        // cleared. The failure path logs the current document's type and number instead.
        sdl_WriteLog(kUnit, kWithdrawalTxTp, withdrawal->DocNo);
        st_Clear_Header();
        st_Clear_Payment();
        result = Result::OK;
        QDialog::done(QDialog::Accepted);
        return;
    }
    if (withdrawal->field == TCelbuxWithdrawal::Field::Amount)
        edAmount->setFocus();
    else if (withdrawal->field == TCelbuxWithdrawal::Field::Voucher)
        edVoucherNo->setFocus();
    sdl_AddLine(QStringLiteral("btnWithdrawClick: An error occurred: ") + reason);
    sfg_ShowSystemError(QStringLiteral("151AT-PROCESS-FAIL"), reason, kUnit, QStringLiteral("btnWithdrawClick"));
    const TDocHeaderGroup& h = CurrentDocument().Header;
    sdl_WriteLog(kUnit, h.TxTp, h.DocNo);
}

// Does nothing while a withdrawal is running, so the dialog cannot disappear before the outcome is
// known.
void TfrmWQM151TA::btnCancelClick()
{
    if (!sCanClose)
        return;
    result = Result::Cancel;
    QDialog::done(QDialog::Rejected);
}

// Escape and the window's close button arrive here in Qt. They are ignored during a run, except
// when the result is already Abort, which must be able to close the form.
void TfrmWQM151TA::reject()
{
    if (sCanClose || result == Result::Abort)
        QDialog::reject();
}

} // namespace till
