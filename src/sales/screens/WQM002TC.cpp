// The delivery charge dialog: the delivery item's price, changed if need be.
#include "sales/screens/WQM002TC.h"

#include "core/AmountRange.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "sales/screens/SaleDialogKit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Proposes the delivery item's price as a charge, lets the cashier change it and returns the
// accepted figure in xDeliveryCharge. The dialog is opened through run(), which finds the item's
// code and price before anything is shown. xReturn is then START if no price could be read, OK if
// a charge was applied and CANCEL if the cashier backed out; the charge is 0 in all cases but OK.
const QString kUnit = QStringLiteral("WQM002TC");
} // namespace

TfrmWQM002TC::TfrmWQM002TC(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM002TC"));
    setWindowTitle(QStringLiteral("Delivery Charge"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("DELIVERY CHARGE"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    heading->setFont(big);

    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(QStringLiteral("mmNote"));
    mmNote->setReadOnly(true);
    // The note can't take the focus by click or Tab, so typing stays with the charge field.
    mmNote->setFocusPolicy(Qt::NoFocus);
    mmNote->setPlainText(QStringLiteral("Your have requested to add a Delivery Charge \n"
                                        "to this Document.\n"
                                        "\n"
                                        "The standard change is set below.\n"
                                        "\n"
                                        "You may change the charge value below \n"
                                        "before applying it to the document."));
    mmNote->setMinimumHeight(150);

    edDeliveryCharge = ssd_NumberEdit(QStringLiteral("edDeliveryCharge"), this);
    // eventFilter needs to see Enter before the dialog does.
    edDeliveryCharge->installEventFilter(this);
    auto* entry = new QFormLayout;
    entry->addRow(QStringLiteral("Delivery Charge"), edDeliveryCharge);

    auto* keypad = new TDialogKeypad(this);

    btnApply = new QPushButton(QStringLiteral("Apply Charge"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setMinimumSize(150, 48);
    btnApply->setShortcut(QKeySequence(Qt::Key_F10));
    ui::setKeyPicture(btnApply, QStringLiteral("F10"));
    btnAbort = new QPushButton(QStringLiteral("Abort"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setMinimumSize(150, 48);
    ui::setKeyPicture(btnAbort, QStringLiteral("ESC"));

    auto* left = new QVBoxLayout;
    left->addWidget(mmNote);
    left->addLayout(entry);
    left->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(keypad);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAbort);
    buttons->addStretch();
    buttons->addWidget(btnApply);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(heading);
    outer->addLayout(body, 1);
    outer->addLayout(buttons);
    sfg_NoDefaultButtons(this);

    connect(btnApply, &QPushButton::clicked, this, &TfrmWQM002TC::applyClick);
    connect(btnAbort, &QPushButton::clicked, this, &TfrmWQM002TC::reject);
}

// Looks up the inclusive price of m_deliveryStockCode, which run() must have set, and writes it
// into the edit. Each failure shows its own error and returns false, leaving the edit as it was.
bool TfrmWQM002TC::GetDeliveryItem()
{
    const SysGlobals& g = Glob();
    // The price depends on the session, the stock branch and a price code taken from the till
    // settings. Should several rows match, the order by RecID makes it the one with the lowest id
    // each time.
    TillQuery q(
        QStringLiteral("SELECT Incl FROM STKPrice WHERE CO = ? AND Branch = ? AND StockCode = ? AND PriceCode = ? "
                       "ORDER BY RecID LIMIT 1"),
        {g.SessionCO, g.StockBranch, m_deliveryStockCode, sfg_GetTillParam(QStringLiteral("CO"), 33)});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("002CT-02"),
                            QStringLiteral("SQL Error reading object \"STKPrice\". Reason: ") + q.error(), kUnit,
                            QStringLiteral("GetDeliveryItem"));
        return false;
    }
    if (!q.next()) {
        sfg_ShowSystemError(QStringLiteral("002CT-01"), QStringLiteral("Delivery Charge Stock Code NOT FOUND"), kUnit,
                            QStringLiteral("GetDeliveryItem"));
        return false;
    }
    // From here on the edit holds the only copy of the price; applyClick reads the number back
    // from it, changed or not.
    edDeliveryCharge->setText(ssd_Money(q.toDbl(QStringLiteral("Incl"))));
    return true;
}

// The entry point for callers. The order matters: the stock code is needed for the price query,
// and the outputs are reset before it so that a failed lookup can't leave the charge of an earlier
// run behind.
void TfrmWQM002TC::run()
{
    m_deliveryStockCode = sfg_GetTillParam(QStringLiteral("BRANCH"), 139).trimmed();
    xDeliveryCharge = 0;
    xReturn = QStringLiteral("START");
    // Without the item's price there is nothing to propose: the dialog never stays open.
    if (!GetDeliveryItem())
        return;
    edDeliveryCharge->setFocus();
    // The proposed price is selected, so the first digit typed replaces it: with 50 proposed,
    // typing 35 gives 35 and not 5035.
    edDeliveryCharge->selectAll();
    ui::execModal(*this);
}

// Enter is swallowed without doing anything. A charge goes onto the document by the button or F10,
// not by an Enter meant to finish the number.
bool TfrmWQM002TC::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edDeliveryCharge && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmWQM002TC::applyClick()
{
    const double charge = ssd_NumberOf(edDeliveryCharge);
    // A charge of zero is nothing to apply: the dialog stays open without a message, and Abort is
    // the way to leave without one.
    if (charge == 0)
        return;
    // A charge below zero would lower the sale without any discount right.
    const QString refusal = sfg_CheckAmount(charge, kDeliveryChargeName);
    // An empty text means the amount is accepted. Otherwise the text is the message to show, the
    // dialog stays open with the figure selected for retyping, and the outputs keep their starting
    // values.
    if (!refusal.isEmpty()) {
        sfg_ShowWarning(refusal);
        edDeliveryCharge->setFocus();
        edDeliveryCharge->selectAll();
        return;
    }
    // Both outputs are set before accept() ends the dialog, so they are ready when run() returns.
    // A proposed 50 changed to 35 comes back as 35 with OK.
    xDeliveryCharge = charge;
    xReturn = QStringLiteral("OK");
    accept();
}

// Reached by the Abort button, Esc and the window's close box alike. The charge is set to 0 as
// well, so a caller that adds it without looking at xReturn adds nothing.
void TfrmWQM002TC::reject()
{
    xDeliveryCharge = 0;
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

} // namespace till
