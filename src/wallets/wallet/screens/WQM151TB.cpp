// The Celbux wallet deposit: the customer pays at the till and Celbux credits the wallet.
#include "wallets/wallet/screens/WQM151TB.h"

#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/screens/WQM003T.h"

#include <QLocale>
#include <QLineEdit>
#include <QPushButton>

namespace till {

namespace {
// Takes a customer's payment for a Celbux deposit and has the wallet credited. The deposit object
// carries the state: its stage tells whether nothing is open, the payment is taken, or the wallet
// is credited. It calls back into this dialog for the tender, and the stage then decides which
// fields may change and what a cancel has to undo first. On the first set-up a deposit already
// paid is taken up again, so it can be completed or undone.
const QString kUnit = QStringLiteral("WQM151TB");
const QString kTitle = QStringLiteral("Celbux Deposit");
} // namespace

TfrmWQM151TB::TfrmWQM151TB(QWidget* parent)
    : TCelbuxCashScreen(
          parent, QString::fromUtf8("CELBUX™ WALLET DEPOSIT"),
          {QStringLiteral("CELBUX DEPOSIT"),
           QStringLiteral("This system allows quick transactions and sends notifications of receiving and withdrawing "
                          "funds."),
           QStringLiteral("ENTER CUSTOMER CELBUX USERNAME"), QStringLiteral("USERNAME"),
           QStringLiteral("PLEASE ENTER THE AMOUNT TO DEPOSIT"), QStringLiteral("DEPOSIT AMOUNT"),
           QStringLiteral("NOTE: Each screen needs to be acted on within 20 seconds, or you will be required to repeat "
                          "the process. Save the following as a contact in your cellphone for easy access: *134*176#"),
           QStringLiteral("DEPOSIT"), kUnit, QStringLiteral("WALLET DEPOSIT")},
          QStringLiteral("btnDeposit"), QStringLiteral("151BT-001"))
{
    btnDeposit = actionButton();
    // The button and Enter in the amount field share one handler, so both ask for confirmation.
    connect(btnDeposit, &QPushButton::clicked, this, &TfrmWQM151TB::btnDepositClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM151TB::btnCancelClick);
    connect(edAmount, &QLineEdit::returnPressed, this, &TfrmWQM151TB::btnDepositClick);
}

bool TfrmWQM151TB::FormShow()
{
    // The deposit must exist before any handler uses it; the press and cancel handlers test for
    // it. The tender callback is set before the deposit can be run.
    deposit = std::make_unique<TCelbuxDeposit>(m_settings);
    deposit->tender = [this] { return CaptureTender(); };
    // Three outcomes: an open deposit is shown and announced, a failed look is reported, and
    // finding nothing is silent. The form opens in each case.
    if (deposit->TakeUpPaid()) {
        showOpenDeposit();
        sfg_ShowInformation(kDepositTakenUp.arg(QString::number(deposit->Amount, 'f', 2), deposit->UserName));
    } else if (!deposit->LookError.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("151BT-004"), kDepositLookFailed + deposit->LookError, kUnit,
                            QStringLiteral("FormShow"));
    }
    return true;
}

// Makes the fields match the deposit's stage. With none open both can be edited; at Paid the
// amount is locked and the user name is open; at Credited both are locked.
void TfrmWQM151TB::showOpenDeposit()
{
    const bool open = deposit && deposit->stage() != TCelbuxDeposit::Stage::None;
    if (open) {
        edVoucherNo->setText(deposit->UserName);
        edAmount->setText(QString::number(deposit->Amount, 'f', 2));
    }
    // The amount is paid; the user name may still be corrected until Celbux credited it.
    edVoucherNo->setReadOnly(deposit && deposit->stage() == TCelbuxDeposit::Stage::Credited);
    edAmount->setReadOnly(open);
}

// Opens the tender screen for the deposit and answers true only for an exact OK. Any other return
// word counts as not paid.
bool TfrmWQM151TB::CaptureTender()
{
    TfrmWQM003T tender(this);
    tender.xReturn = QStringLiteral("START");
    tender.xTxTp = kDepositTxTp;
    // Keeps the Celbux wallet itself out of the wallet choice.
    tender.xWalletType = kCelbuxIssuer;
    ui::execModal(tender);
    return tender.xReturn == QLatin1String("OK");
}

void TfrmWQM151TB::btnDepositClick()
{
    // The closing flag also serves as the running mark: it is false during a deposit, so a second
    // press or Enter is ignored until the first has ended.
    if (!deposit || !sCanClose || result != Result::None)
        return;
    sfg_StatusBarReset(sbStatus, 2);
    if (!sfg_AskYesNo(kTitle, QStringLiteral("Process Cash Celbux Deposit?")))
        return;
    sCanClose = false;
    sdl_ClearLines();
    sdl_AddLine(QStringLiteral("btnDepositClick: Process started."));
    bool ok = false;
    const double amount = QLocale::c().toDouble(edAmount->text().trimmed(), &ok);
    QString reason;
    // Text that is not a number goes in as 0. The callback may open the tender screen during this
    // call, so closing stays held off until it returns.
    const bool done = deposit->Deposit(ok ? amount : 0, edVoucherNo->text(), reason);
    if (!deposit->statusText.isEmpty())
        sfg_StatusBarMessage(deposit->statusKind, deposit->statusText, sbStatus, 2);
    sCanClose = true;
    // Done after failure too, because the payment may have been taken before the error; the amount
    // is then locked for the next try.
    showOpenDeposit();
    if (done) {
        sfg_ShowMessage(QStringLiteral("Celbux cash deposit transaction successfully completed."));
        sdl_AddLine(QStringLiteral("btnDepositClick: Process completed successfully."));
        // Logged under the deposit's own type and number before the current document is cleared.
        sdl_WriteLog(kUnit, kDepositTxTp, deposit->DocNo);
        st_Clear_Header();
        st_Clear_Payment();
        result = Result::OK;
        QDialog::done(QDialog::Accepted);
        return;
    }
    // A cancelled tender ends the deposit without a word.
    if (reason.isEmpty())
        return;
    if (deposit->field == TCelbuxDeposit::Field::Amount)
        edAmount->setFocus();
    else if (deposit->field == TCelbuxDeposit::Field::Voucher)
        edVoucherNo->setFocus();
    sdl_AddLine(QStringLiteral("btnDepositClick: An error occurred: ") + reason);
    sfg_ShowSystemError(QStringLiteral("151BT-PROCESS-FAIL"), reason, kUnit, QStringLiteral("btnDepositClick"));
    const TDocHeaderGroup& h = CurrentDocument().Header;
    sdl_WriteLog(kUnit, h.TxTp, h.DocNo);
}

// Undoes the deposit backwards from its stage: first the credit at Celbux, then the customer's
// payment. A no or a failure at either step returns with the dialog still open, and the deposit is
// not dropped.
void TfrmWQM151TB::btnCancelClick()
{
    if (!sCanClose)
        return;
    if (deposit && deposit->stage() == TCelbuxDeposit::Stage::Credited) {
        // Credited and paid: recorded, or else taken back at Celbux before the payment goes back.
        if (!sfg_AskYesNo(kTitle, kDepositReverseQuestion.arg(QString::number(deposit->Amount, 'f', 2))))
            return;
        QString reason;
        if (!deposit->Reverse(reason)) {
            sfg_ShowSystemError(QStringLiteral("151BT-003"), reason, kUnit, QStringLiteral("btnCancelClick"));
            return;
        }
    }
    // The stage is read afresh, not chained with else, so a deposit that Reverse has brought back
    // to Paid goes on to the hand-back in the same cancel.
    if (deposit && deposit->stage() == TCelbuxDeposit::Stage::Paid) {
        // Paid and not credited: only once the customer has the payment back.
        QString question =
            kDepositHandBackQuestion.arg(QString::number(deposit->Amount, 'f', 2), deposit->TendersText());
        // The extra sentence about cards is added only when the document holds a card amount above
        // zero.
        if (CurrentDocument().Header.CreditCards > 0)
            question += kDepositCardsReversed;
        if (!sfg_AskYesNo(kTitle, question))
            return;
        QString reason;
        if (!deposit->HandBack(reason)) {
            sfg_ShowSystemError(QStringLiteral("151BT-002"), reason, kUnit, QStringLiteral("btnCancelClick"));
            return;
        }
    }
    // Reached with nothing open, or after the steps above succeeded.
    result = Result::Cancel;
    QDialog::done(QDialog::Rejected);
}

// Escape and the window's close button must not skip the undoing of a paid deposit, so they take
// the same path as CANCEL. Abort alone closes without questions. The cancel handler ends with done
// and not reject, so the two do not call each other in a loop.
void TfrmWQM151TB::reject()
{
    if (result == Result::Abort) {
        QDialog::reject();
        return;
    }
    btnCancelClick();
}

} // namespace till
