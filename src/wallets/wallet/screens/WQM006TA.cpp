// The Celbux wallet refund: a return's balance paid back to a Celbux voucher or transaction.
#include "wallets/wallet/screens/WQM006TA.h"

#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kVoucherPrompt = QStringLiteral("Enter Celbux Voucher Number");
const QString kTransactionPrompt = QStringLiteral("Enter Celbux Transaction #Id");
bool isVoucher(const QString& type) { return type.compare(QLatin1String("V"), Qt::CaseInsensitive) == 0; }
} // namespace

TfrmWQM006TA::TfrmWQM006TA(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM006TA"));
    setWindowTitle(QStringLiteral("CELBUX\u2122: WALLET REFUND"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("CELBUX REFUND"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    for (const char* text :
         {"Celbux Voucher that may be redeemed by a User for cash at a participating Celbux Merchant.",
          "REFUND USING VOUCHER #NO OR TRANSACTION ID",
          "Use this call to reverse a completed transaction. Funds are reversed from the merchant\u2019s cash balance, "
          "and the commission is returned to the merchant."}) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setWordWrap(true);
        outer->addWidget(l);
    }
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("REFUND TYPE"), this), 0, 0);
    cmbRefundType = new QComboBox(this);
    cmbRefundType->setObjectName(QStringLiteral("cmbRefundType"));
    cmbRefundType->addItems({QStringLiteral("T - Transaction #Id"), QStringLiteral("V - Voucher Nnumber")});
    grid->addWidget(cmbRefundType, 0, 1, 1, 2);
    lblVouucherNo = new QLabel(QStringLiteral("ENTER CELBUX VOUCHER NUMBER"), this);
    lblVouucherNo->setObjectName(QStringLiteral("lblVouucherNo"));
    grid->addWidget(lblVouucherNo, 1, 0, 1, 3);
    lblVoucherNo = new QLabel(QStringLiteral("VOUCHER NUMBER"), this);
    grid->addWidget(lblVoucherNo, 2, 0);
    lblPrefix = new QLabel(this);
    lblPrefix->setObjectName(QStringLiteral("lblPrefix"));
    grid->addWidget(lblPrefix, 2, 1);
    edVoucherNo = new QLineEdit(this);
    edVoucherNo->setObjectName(QStringLiteral("edVoucherNo"));
    grid->addWidget(edVoucherNo, 2, 2);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    btnKeyboard->setAutoDefault(false);
    grid->addWidget(btnKeyboard, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral(" REEFUND AMOUNT "), this), 3, 0);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, 3, 1);
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFont(big);
    grid->addWidget(lblAmount, 3, 2);
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnRefundNow = new QPushButton(QStringLiteral("REFUND NOW"), this);
    btnRefundNow->setObjectName(QStringLiteral("btnRefundNow"));
    for (QPushButton* b : {btnCancel, btnRefundNow}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM006TA"), 80);
    sbStatus->addPanel(QStringLiteral("WALLET REFUND"), 100);
    outer->addWidget(sbStatus);

    connect(btnRefundNow, &QPushButton::clicked, this, &TfrmWQM006TA::btnRefundNowClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM006TA::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM006TA::btnKeyboardClick);
    connect(edVoucherNo, &QLineEdit::returnPressed, this, &TfrmWQM006TA::btnRefundNowClick);
    connect(cmbRefundType, &QComboBox::activated, this, &TfrmWQM006TA::cmbRefundTypeChange);
}

void TfrmWQM006TA::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWQM006TA::FormShow()
{
    sfg_StatusBarReset(sbStatus, 1);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnRefundNow, QStringLiteral("F10"));
    }
    Glob().LastErrorText.clear();
    sCanClose = true;
    m_settings = TCelbuxSettings::read();
    lblCurrency->setText(m_settings.ShownCurrency);
    lblAmount->setText(QString::number(xAmount, 'f', 2));
    lblPrefix->setText(QLatin1Char(' ') + m_settings.Prefix + QStringLiteral(" - "));
    edVoucherNo->setFocus();
    sRefundType = QStringLiteral("V");
    cmbRefundType->setCurrentIndex(sfg_ComboIndexOf(sRefundType, cmbRefundType, 1));
    TCelbuxCycle::SettleLeftBehind(m_settings);
}

void TfrmWQM006TA::takeRefundType()
{
    sRefundType = sfg_TextBefore(cmbRefundType->currentText(), QStringLiteral("-"), QStringLiteral("N"));
    cmbRefundType->setCurrentIndex(sfg_ComboIndexOf(sRefundType, cmbRefundType, 1));
}

void TfrmWQM006TA::cmbRefundTypeChange()
{
    takeRefundType();
    if (isVoucher(sRefundType)) {
        lblPrefix->setText(QLatin1Char(' ') + m_settings.Prefix + QStringLiteral(" - "));
        lblVouucherNo->setText(kVoucherPrompt);
    } else {
        lblPrefix->clear();
        lblVouucherNo->setText(kTransactionPrompt);
    }
    QCoreApplication::processEvents();
}

void TfrmWQM006TA::btnRefundNowClick()
{
    if (!btnRefundNow->isEnabled())
        return;
    sdl_ClearLines();
    sfg_StatusBarReset(sbStatus, 1);
    takeRefundType();
    const QString text = edVoucherNo->text();
    if (text.trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), isVoucher(sRefundType) ? kEnterVoucherNumber : kEnterTransactionId,
                             sbStatus, 1);
        edVoucherNo->setFocus();
        return;
    }
    sCanClose = false;
    const bool yes =
        sfg_AskYesNo(QStringLiteral("Celbux Voucher Refund"), QStringLiteral("Process celbux voucher refund?"));
    sCanClose = true;
    if (!yes) {
        xReturn = QStringLiteral("CANCEL");
        return;
    }
    edVoucherNo->setEnabled(false);
    btnRefundNow->setEnabled(false);
    m_cycle = std::make_unique<TCelbuxCycle>(m_settings);
    sCanClose = false;
    const bool refunded = m_cycle->ProcessRefund(xAmount, sRefundType, text);
    sCanClose = true;
    if (refunded) {
        xReturn = QStringLiteral("OK");
        sfg_ShowMessage(kRefundSuccessful);
        done(QDialog::Accepted);
        return;
    }
    edVoucherNo->setEnabled(true);
    btnRefundNow->setEnabled(true);
    xReturn = QStringLiteral("FAILED");
}

void TfrmWQM006TA::btnCancelClick()
{
    if (sCanClose)
        done(QDialog::Rejected);
}

void TfrmWQM006TA::reject()
{
    if (sCanClose)
        QDialog::reject();
}

void TfrmWQM006TA::btnKeyboardClick()
{
    if (!edVoucherNo->isEnabled())
        return;
    QVariant value = edVoucherNo->text();
    if (TfrmCMN900::GetNumber(value, lblVoucherNo->text(), TEditType::Text, 0, this))
        edVoucherNo->setText(value.toString());
}

void TfrmWQM006TA::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnRefundNowClick();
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
