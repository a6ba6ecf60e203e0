// The Celbux wallet payment: a sale's balance paid from the customer's Celbux voucher.
#include "wallets/wallet/screens/WQM006T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "platform/ui/TillStatusBar.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Takes a Celbux voucher number and pays the sale's balance with it in one cycle run by the shared
// voucher screen. The constructor places the shared rows in this screen's order, and the go action
// leads to btnPayNowClick. An empty number, a no to the question or a failed cycle leaves the
// dialog open, while success sets OK and accepts.
TfrmWQM006T::TfrmWQM006T(QWidget* parent)
    : TCelbuxVoucherScreen(
          parent, QStringLiteral("frmWQM006T"), QStringLiteral("CELBUX\u2122 WALLET PAYMENT"),
          QStringLiteral("PAY WITH CELBUX"),
          {"Celbux makes purchases and withdrawals easy for anyone with a cellphone.",
           "Receive money in your Celbux Wallet, use it for payments, or withdraw cash in-store free and accepted "
           "nationwide!"})
{
    auto* grid = new QGridLayout;
    addAmountRow(grid, 0, QStringLiteral(" PAYMENT BALANCE "));
    grid->addWidget(new QLabel(QStringLiteral("ENTER CELBUX VOUCHER NUMBER"), this), 1, 0, 1, 3);
    addVoucherRow(grid, 2);
    m_outer->addLayout(grid);
    btnPayNow = addButtons(QStringLiteral("PAY NOW"), QStringLiteral("btnPayNow"));
    addStatusBar(QStringLiteral("WQM006T"), QStringLiteral("WALLET PAYMENT"));
}

void TfrmWQM006T::btnPayNowClick()
{
    // The handler can be reached without a click on the button, through goClick, so a disabled
    // button has to stop it here.
    if (!btnPayNow->isEnabled())
        return;
    sfg_StatusBarReset(sbStatus, 1);
    if (edVoucherNo->text().trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kEnterVoucherNumber, sbStatus, 1);
        edVoucherNo->setFocus();
        return;
    }
    if (!confirm(QStringLiteral("Celbux Voucher Payment"), QStringLiteral("Process voucher payment?")))
        return;
    // Read after the question is answered and kept in a local, so the cycle works on one fixed
    // text. The trim above serves only the empty test; the text is passed on as typed.
    const QString voucher = edVoucherNo->text();
    if (!runCycle([&](TCelbuxCycle& cycle) { return cycle.ProcessPayment(xAmount, voucher); }))
        return;
    // The wallet choice treats OK as paid and anything else as nothing taken, so this is set only
    // after the cycle succeeded.
    xReturn = QStringLiteral("OK");
    sfg_StatusBarMessage(QStringLiteral("Info"), kPaySuccessful, sbStatus, 1);
    done(QDialog::Accepted);
}

} // namespace till
