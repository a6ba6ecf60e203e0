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

#include <QDoubleValidator>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM151TB");
const QString kTitle = QStringLiteral("Celbux Deposit");
}

TfrmWQM151TB::TfrmWQM151TB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM151TB"));
    setWindowTitle(QString::fromUtf8("CELBUX™ WALLET DEPOSIT"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("CELBUX DEPOSIT"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* intro = new QLabel(
        QStringLiteral("This system allows quick transactions and sends notifications of receiving and withdrawing funds."),
        this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("ENTER CUSTOMER CELBUX USERNAME"), this), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("USERNAME"), this), 1, 0);
    lblPrefix = new QLabel(this);
    lblPrefix->setObjectName(QStringLiteral("lblPrefix"));
    grid->addWidget(lblPrefix, 1, 1);
    edVoucherNo = new QLineEdit(this);
    edVoucherNo->setObjectName(QStringLiteral("edVoucherNo"));
    grid->addWidget(edVoucherNo, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("PLEASE ENTER THE AMOUNT TO DEPOSIT"), this), 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("DEPOSIT AMOUNT"), this), 3, 0);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, 3, 1);
    edAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    auto* validator = new QDoubleValidator(0, 21474836.47, 2, edAmount);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    edAmount->setValidator(validator);
    grid->addWidget(edAmount, 3, 2);
    outer->addLayout(grid);
    auto* hint = new QLabel(QStringLiteral("NOTE: Each screen needs to be acted on within 20 seconds, or you will be "
                                           "required to repeat the process. Save the following as a contact in your "
                                           "cellphone for easy access: *134*176#"),
                            this);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnDeposit = new QPushButton(QStringLiteral("DEPOSIT"), this);
    btnDeposit->setObjectName(QStringLiteral("btnDeposit"));
    for (QPushButton* b : {btnCancel, btnDeposit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kUnit, 80);
    sbStatus->addPanel(QStringLiteral("WALLET DEPOSIT"), 100);
    sbStatus->addPanel(QString(), 200);
    outer->addWidget(sbStatus);

    connect(btnDeposit, &QPushButton::clicked, this, &TfrmWQM151TB::btnDepositClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM151TB::btnCancelClick);
    connect(edAmount, &QLineEdit::returnPressed, this, &TfrmWQM151TB::btnDepositClick);
}

void TfrmWQM151TB::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (!FormShow()) {
        result = Result::Abort;
        // Closed once the show has finished.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
    }
}

bool TfrmWQM151TB::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnDeposit, QStringLiteral("F10"));
    }
    sCanClose = true;
    if (Glob().DefaultCashAccount.trimmed().isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("151BT-001"), QStringLiteral("The Default CASH Account is NOT defined for this User"),
                            kUnit, QStringLiteral("FormShow"));
        return false;
    }
    m_settings = TCelbuxSettings::read();
    lblCurrency->setText(QLatin1Char(' ') + m_settings.CCYCode + QLatin1Char(' '));
    lblPrefix->setText(QLatin1Char(' ') + m_settings.Prefix + QStringLiteral(" - "));
    edVoucherNo->setFocus();
    // What an earlier screen left open is settled before anything new is sent.
    TCelbuxCycle::SettleLeftBehind(m_settings);
    deposit = std::make_unique<TCelbuxDeposit>(m_settings);
    deposit->tender = [this] { return CaptureTender(); };
    if (deposit->TakeUpPaid()) {
        showOpenDeposit();
        sfg_ShowInformation(kDepositTakenUp.arg(QString::number(deposit->Amount, 'f', 2), deposit->UserName));
    }
    return true;
}

void TfrmWQM151TB::showOpenDeposit()
{
    const bool open = deposit && deposit->stage() != TCelbuxDeposit::Stage::None;
    if (open) {
        edVoucherNo->setText(deposit->UserName);
        edAmount->setText(QString::number(deposit->Amount, 'f', 2));
    }
    edVoucherNo->setReadOnly(open);
    edAmount->setReadOnly(open);
}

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
    const bool done = deposit->Deposit(ok ? amount : 0, edVoucherNo->text(), reason);
    if (!deposit->statusText.isEmpty())
        sfg_StatusBarMessage(deposit->statusKind, deposit->statusText, sbStatus, 2);
    sCanClose = true;
    showOpenDeposit();
    if (done) {
        sfg_ShowMessage(QStringLiteral("Celbux cash deposit transaction successfully completed."));
        sdl_AddLine(QStringLiteral("btnDepositClick: Process completed successfully."));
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
    if (deposit && deposit->stage() == TCelbuxDeposit::Stage::Paid) {
        // Paid and not credited: only once the customer has the payment back.
        if (!sfg_AskYesNo(kTitle, kDepositHandBackQuestion.arg(QString::number(deposit->Amount, 'f', 2),
                                                               deposit->TendersText())))
            return;
        QString reason;
        if (!deposit->HandBack(reason)) {
            sfg_ShowSystemError(QStringLiteral("151BT-002"), reason, kUnit, QStringLiteral("btnCancelClick"));
            return;
        }
    }
    result = Result::Cancel;
    QDialog::done(QDialog::Rejected);
}

void TfrmWQM151TB::reject()
{
    if (result == Result::Abort) {
        QDialog::reject();
        return;
    }
    btnCancelClick();
}

void TfrmWQM151TB::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnDepositClick();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
