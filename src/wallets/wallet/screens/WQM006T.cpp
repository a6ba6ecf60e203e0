// The Celbux wallet payment: a sale's balance paid from the customer's Celbux voucher.
#include "wallets/wallet/screens/WQM006T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

TfrmWQM006T::TfrmWQM006T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM006T"));
    setWindowTitle(QStringLiteral("CELBUX\u2122 WALLET PAYMENT"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("PAY WITH CELBUX"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    for (const char* text :
         {"Celbux makes purchases and withdrawals easy for anyone with a cellphone.",
          "Receive money in your Celbux Wallet, use it for payments, or withdraw cash in-store free and accepted "
          "nationwide!"}) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setWordWrap(true);
        outer->addWidget(l);
    }
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral(" PAYMENT BALANCE "), this), 0, 0);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, 0, 1);
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFont(big);
    grid->addWidget(lblAmount, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("ENTER CELBUX VOUCHER NUMBER"), this), 1, 0, 1, 3);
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
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnPayNow = new QPushButton(QStringLiteral("PAY NOW"), this);
    btnPayNow->setObjectName(QStringLiteral("btnPayNow"));
    for (QPushButton* b : {btnCancel, btnPayNow}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM006T"), 80);
    sbStatus->addPanel(QStringLiteral("WALLET PAYMENT"), 100);
    outer->addWidget(sbStatus);

    connect(btnPayNow, &QPushButton::clicked, this, &TfrmWQM006T::btnPayNowClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM006T::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM006T::btnKeyboardClick);
    connect(edVoucherNo, &QLineEdit::returnPressed, this, &TfrmWQM006T::btnPayNowClick);
}

void TfrmWQM006T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWQM006T::FormShow()
{
    sfg_StatusBarReset(sbStatus, 1);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnPayNow, QStringLiteral("F10"));
    }
    Glob().LastErrorText.clear();
    sCanClose = true;
    m_settings = TCelbuxSettings::read();
    lblCurrency->setText(m_settings.ShownCurrency);
    lblAmount->setText(QString::number(xAmount, 'f', 2));
    lblPrefix->setText(QLatin1Char(' ') + m_settings.Prefix + QStringLiteral(" - "));
    edVoucherNo->setFocus();
    // What an earlier screen left open is settled before anything new is sent.
    TCelbuxCycle::SettleLeftBehind(m_settings);
}

void TfrmWQM006T::setInputEnabled(bool on)
{
    edVoucherNo->setEnabled(on);
    btnPayNow->setEnabled(on);
}

void TfrmWQM006T::btnPayNowClick()
{
    if (!btnPayNow->isEnabled())
        return;
    sfg_StatusBarReset(sbStatus, 1);
    if (edVoucherNo->text().trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kEnterVoucherNumber, sbStatus, 1);
        edVoucherNo->setFocus();
        return;
    }
    sCanClose = false;
    const bool yes = sfg_AskYesNo(QStringLiteral("Celbux Voucher Payment"), QStringLiteral("Process voucher payment?"));
    sCanClose = true;
    if (!yes) {
        xReturn = QStringLiteral("CANCEL");
        return;
    }
    setInputEnabled(false);
    m_cycle = std::make_unique<TCelbuxCycle>(m_settings);
    sCanClose = false;
    const bool paid = m_cycle->ProcessPayment(xAmount, edVoucherNo->text());
    sCanClose = true;
    if (paid) {
        xReturn = QStringLiteral("OK");
        sfg_StatusBarMessage(QStringLiteral("Info"), kPaySuccessful, sbStatus, 1);
        done(QDialog::Accepted);
        return;
    }
    setInputEnabled(true);
    xReturn = QStringLiteral("FAILED");
}

void TfrmWQM006T::btnCancelClick()
{
    if (sCanClose)
        done(QDialog::Rejected);
}

void TfrmWQM006T::reject()
{
    if (sCanClose)
        QDialog::reject();
}

void TfrmWQM006T::btnKeyboardClick()
{
    if (!edVoucherNo->isEnabled())
        return;
    QVariant value = edVoucherNo->text();
    if (TfrmCMN900::GetNumber(value, lblVoucherNo->text(), TEditType::Text, 0, this))
        edVoucherNo->setText(value.toString());
}

void TfrmWQM006T::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnPayNowClick();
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
