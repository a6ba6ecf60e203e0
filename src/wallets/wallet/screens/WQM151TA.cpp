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
const QString kUnit = QStringLiteral("WQM151TA");
}

TfrmWQM151TA::TfrmWQM151TA(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM151TA"));
    setWindowTitle(QString::fromUtf8("CELBUX™ CASH WITHDRAWAL"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("CELBUX WITHDRAWAL"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* intro = new QLabel(
        QStringLiteral("Celbux Voucher that may be redeemed by a User for cash at a participating Celbux Merchant."), this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("ENTER CELBUX VOUCHER NUMBER"), this), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("VOUCHER NUMBER"), this), 1, 0);
    lblPrefix = new QLabel(this);
    lblPrefix->setObjectName(QStringLiteral("lblPrefix"));
    grid->addWidget(lblPrefix, 1, 1);
    edVoucherNo = new QLineEdit(this);
    edVoucherNo->setObjectName(QStringLiteral("edVoucherNo"));
    grid->addWidget(edVoucherNo, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("PLEASE ENTER THE AMOUNT TO WITHDRAW"), this), 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("WITHDRAWAL AMOUNT"), this), 3, 0);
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
    auto* hint = new QLabel(QString::fromUtf8("With Celbux Voucher Withdrawal, dial *120*7687# on your cellphone, enter "
                                              "your password and select ‘Withdraw’ to create a voucher."),
                            this);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnWithdraw = new QPushButton(QStringLiteral("WITHDRAW"), this);
    btnWithdraw->setObjectName(QStringLiteral("btnWithdraw"));
    for (QPushButton* b : {btnCancel, btnWithdraw}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kUnit, 80);
    sbStatus->addPanel(QStringLiteral("CASH WITHDRAWAL"), 100);
    sbStatus->addPanel(QString(), 200);
    outer->addWidget(sbStatus);

    connect(btnWithdraw, &QPushButton::clicked, this, &TfrmWQM151TA::btnWithdrawClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM151TA::btnCancelClick);
    connect(edAmount, &QLineEdit::returnPressed, this, &TfrmWQM151TA::btnWithdrawClick);
}

void TfrmWQM151TA::showEvent(QShowEvent* e)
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

bool TfrmWQM151TA::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnWithdraw, QStringLiteral("F10"));
    }
    sCanClose = true;
    if (Glob().DefaultCashAccount.trimmed().isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("151AT-001"), QStringLiteral("The Default CASH Account is NOT defined for this User"),
                            kUnit, QStringLiteral("FormShow"));
        return false;
    }
    m_settings = TCelbuxSettings::read();
    lblCurrency->setText(QLatin1Char(' ') + m_settings.CCYCode + QLatin1Char(' '));
    lblPrefix->setText(QLatin1Char(' ') + m_settings.Prefix + QStringLiteral(" - "));
    edVoucherNo->setFocus();
    // What an earlier screen left open is settled before anything new is sent.
    TCelbuxCycle::SettleLeftBehind(m_settings);
    return true;
}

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
    if (!btnWithdraw->isEnabled() || result != Result::None)
        return;
    sfg_StatusBarReset(sbStatus, 2);
    if (!sfg_AskYesNo(QStringLiteral("Celbux cash withdrawal"),
                      QStringLiteral("Would you like to proceed with the Celbux cash withdrawal?")))
        return;
    SetInputsEnabled(false);
    sdl_ClearLines();
    sdl_AddLine(QStringLiteral("btnWithdrawClick: Process started."));
    withdrawal = std::make_unique<TCelbuxWithdrawal>(m_settings);
    bool ok = false;
    const double amount = QLocale::c().toDouble(edAmount->text().trimmed(), &ok);
    QString reason;
    const bool done = withdrawal->Withdraw(ok ? amount : 0, edVoucherNo->text(), reason);
    if (!withdrawal->statusText.isEmpty())
        sfg_StatusBarMessage(withdrawal->statusKind, withdrawal->statusText, sbStatus, 2);
    SetInputsEnabled(true);
    if (done) {
        // Only now may the cash be handed over.
        sfg_ShowMessage(QStringLiteral("Celbux cash withdrawal transaction successfully completed."));
        sdl_AddLine(QStringLiteral("btnWithdrawClick: Process completed successfully."));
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

void TfrmWQM151TA::btnCancelClick()
{
    if (!sCanClose)
        return;
    result = Result::Cancel;
    QDialog::done(QDialog::Rejected);
}

void TfrmWQM151TA::reject()
{
    if (sCanClose || result == Result::Abort)
        QDialog::reject();
}

void TfrmWQM151TA::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnWithdrawClick();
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
