// "Zuridude Rewards: Merchant Redeem Limit": the platform asks the customer to approve a higher redeem limit.
#include "wallets/loyalty/screens/WQM087T.h"

#include "core/SysDialogs.h"
#include "platform/ui/ModalHost.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Lets the cashier wait for the customer's answer to a redeem limit request and records how the
// wait ended. Nothing here contacts the platform: approval is the cashier's Yes to a question.
// Processing and parking both close the dialog as accepted, so the caller must read xApproved and
// xParkSale to tell them apart. The memo and the amount are read-only and are left for the caller
// to fill.
TfrmWQM087T::TfrmWQM087T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM087T"));
    setWindowTitle(QStringLiteral("Zuridude Rewards: Merchant Redeem Limit"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("R E D E E M   L I M I T   A P P R O V A L"), this));
    outer->addWidget(new QLabel(QStringLiteral("Zuridude Customer Redeem Limit Increase Approval"), this));
    memMain = new QPlainTextEdit(this);
    memMain->setObjectName(QStringLiteral("memMain"));
    memMain->setReadOnly(true);
    outer->addWidget(memMain, 1);
    auto* amount = new QHBoxLayout;
    amount->addWidget(new QLabel(QStringLiteral("Redeem Amount"), this));
    edAmountToRedeem = new QLineEdit(this);
    edAmountToRedeem->setObjectName(QStringLiteral("edAmountToRedeem"));
    edAmountToRedeem->setReadOnly(true);
    edAmountToRedeem->setAlignment(Qt::AlignRight);
    amount->addWidget(edAmountToRedeem);
    outer->addLayout(amount);
    auto* hint =
        new QLabel(QStringLiteral("Please await the customer response to the notification they will receive. When "
                                  "the customer approves the limit increase, press enter or click on the 'Process "
                                  "Wallet Payment' option to proceed."),
                   this);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    btnProcess = new QPushButton(QStringLiteral("PROCESS WALLET PAYMENT"), this);
    btnProcess->setObjectName(QStringLiteral("btnProcess"));
    btnPark = new QPushButton(QStringLiteral("PARK THE SALE"), this);
    btnPark->setObjectName(QStringLiteral("btnPark"));
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnProcess, btnPark, btnCancel}) {
        // With auto-default on, Enter would click the button that has the focus, even CANCEL.
        // Turned off, Enter is left to keyPressEvent, which processes the payment.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(btnProcess, &QPushButton::clicked, this, &TfrmWQM087T::btnProcessClick);
    connect(btnPark, &QPushButton::clicked, this, &TfrmWQM087T::btnParkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM087T::btnCancelClick);
}

void TfrmWQM087T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnProcess, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnPark, QStringLiteral("F5"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
}

void TfrmWQM087T::btnProcessClick()
{
    // A No returns to the open dialog, so the cashier can go on waiting, park the sale or cancel.
    if (!sfg_AskYesNo(QStringLiteral("Info"), QStringLiteral("Has The Customer Approved The Limit Increase?")))
        return;
    // The flag is set before done(), because the caller may read it as soon as the dialog ends.
    xApproved = true;
    done(QDialog::Accepted);
}

void TfrmWQM087T::btnParkClick()
{
    if (!sfg_AskYesNo(QStringLiteral("Info"), QStringLiteral("Would you Like To Park The Sale?")))
        return;
    // xApproved keeps its false here, which is how a parked sale differs from an approved one.
    xParkSale = true;
    done(QDialog::Accepted);
}

void TfrmWQM087T::btnCancelClick()
{
    xApproved = false;
    done(QDialog::Rejected);
}

// Esc has no branch in keyPressEvent: QDialog turns it into reject, which leads to the same path
// as the CANCEL button.
void TfrmWQM087T::reject() { btnCancelClick(); }

void TfrmWQM087T::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        btnProcessClick();
        return;
    }
    if (e->key() == Qt::Key_F5) {
        e->accept();
        btnParkClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
