// The Celbux wallet refund: a return's balance paid back to a Celbux voucher or transaction.
#include "wallets/wallet/screens/WQM006TA.h"

#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Refunds a return's amount through Celbux, by voucher number or by transaction id. The combo's
// choice is held as a short type code, which decides the prompt, the prefix, the error text and
// what the cycle is told. The type is reset to voucher before each set-up, read again when the
// choice changes, and read once more when the refund is pressed. The cycle, the question and the
// holding of input come from the shared voucher screen.
const QString kVoucherPrompt = QStringLiteral("Enter Celbux Voucher Number");
const QString kTransactionPrompt = QStringLiteral("Enter Celbux Transaction #Id");
bool isVoucher(const QString& type) { return type.compare(QLatin1String("V"), Qt::CaseInsensitive) == 0; }
} // namespace

TfrmWQM006TA::TfrmWQM006TA(QWidget* parent)
    : TCelbuxVoucherScreen(
          parent, QStringLiteral("frmWQM006TA"), QStringLiteral("CELBUX\u2122: WALLET REFUND"),
          QStringLiteral("CELBUX REFUND"),
          {"Celbux Voucher that may be redeemed by a User for cash at a participating Celbux Merchant.",
           "REFUND USING VOUCHER #NO OR TRANSACTION ID",
           "Use this call to reverse a completed transaction. Funds are reversed from the merchant\u2019s cash "
           "balance, and the commission is returned to the merchant."})
{
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("REFUND TYPE"), this), 0, 0);
    cmbRefundType = new QComboBox(this);
    cmbRefundType->setObjectName(QStringLiteral("cmbRefundType"));
    // The part before the dash is data: takeRefundType cuts the type code out of this text, so the
    // leading letters and the dash must stay.
    cmbRefundType->addItems({QStringLiteral("T - Transaction #Id"), QStringLiteral("V - Voucher Nnumber")});
    grid->addWidget(cmbRefundType, 0, 1, 1, 2);
    lblVouucherNo = new QLabel(QStringLiteral("ENTER CELBUX VOUCHER NUMBER"), this);
    lblVouucherNo->setObjectName(QStringLiteral("lblVouucherNo"));
    grid->addWidget(lblVouucherNo, 1, 0, 1, 3);
    addVoucherRow(grid, 2);
    addAmountRow(grid, 3, QStringLiteral(" REEFUND AMOUNT "));
    m_outer->addLayout(grid);
    btnRefundNow = addButtons(QStringLiteral("REFUND NOW"), QStringLiteral("btnRefundNow"));
    addStatusBar(QStringLiteral("WQM006TA"), QStringLiteral("WALLET REFUND"));

    // The activated signal comes from the user's choice and not from setCurrentIndex, so the
    // places that set the index in code do not run this handler again.
    connect(cmbRefundType, &QComboBox::activated, this, &TfrmWQM006TA::cmbRefundTypeChange);
}

// Starts on the voucher type, though the transaction item stands first in the combo.
void TfrmWQM006TA::prepareShow()
{
    sRefundType = QStringLiteral("V");
    cmbRefundType->setCurrentIndex(sfg_ComboIndexOf(sRefundType, cmbRefundType, 1));
}

// Brings the stored type in line with the combo, then selects the item found for that type, so
// that the two agree.
void TfrmWQM006TA::takeRefundType()
{
    sRefundType = sfg_TextBefore(cmbRefundType->currentText(), QStringLiteral("-"), QStringLiteral("N"));
    cmbRefundType->setCurrentIndex(sfg_ComboIndexOf(sRefundType, cmbRefundType, 1));
}

// A voucher is shown with its prefix before the field; a transaction id is entered without one, so
// the prefix label is emptied.
void TfrmWQM006TA::cmbRefundTypeChange()
{
    takeRefundType();
    if (isVoucher(sRefundType)) {
        lblPrefix->setText(prefixText());
        lblVouucherNo->setText(kVoucherPrompt);
    } else {
        lblPrefix->clear();
        lblVouucherNo->setText(kTransactionPrompt);
    }
    // Lets the changed labels be painted at once.
    QCoreApplication::processEvents();
}

void TfrmWQM006TA::btnRefundNowClick()
{
    if (!btnRefundNow->isEnabled())
        return;
    sdl_ClearLines();
    sfg_StatusBarReset(sbStatus, 1);
    // The type is read from the combo again here, so the refund does not depend on the change
    // handler having run.
    takeRefundType();
    // Taken before the question, so the text that was checked for being empty is the text sent,
    // untrimmed.
    const QString text = edVoucherNo->text();
    if (text.trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"),
                             isVoucher(sRefundType) ? kEnterVoucherNumber : kEnterTransactionId, sbStatus, 1);
        edVoucherNo->setFocus();
        return;
    }
    if (!confirm(QStringLiteral("Celbux Voucher Refund"), QStringLiteral("Process celbux voucher refund?")))
        return;
    // On failure the shared screen gives the input back and leaves FAILED, so the cashier can
    // correct the entry and press again.
    if (!runCycle([&](TCelbuxCycle& cycle) { return cycle.ProcessRefund(xAmount, sRefundType, text); }))
        return;
    // Set before the message, so the outcome already stands while the message is open; the dialog
    // closes after it.
    xReturn = QStringLiteral("OK");
    sfg_ShowMessage(kRefundSuccessful);
    done(QDialog::Accepted);
}

} // namespace till
