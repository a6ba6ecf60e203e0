// The document discount dialog: a discount on the whole sale.
#include "sales/screens/WQM002TA.h"

#include "core/SysDialogs.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "sales/screens/SaleDialogKit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Works out a discount on a whole sale from a typed amount or percentage, shows the resulting
// totals and hands them back through public fields. The caller sets the account, type and current
// totals before the dialog is shown, because the first show displays them and reads the user's
// limit. Leaving a field with a figure in it runs the calculation as a preview, and Apply runs it
// again before copying m_calc to the output fields. Afterwards xReturn tells the outcome: START
// while undecided, OK after Apply or Clear, CANCEL after any other way out.
const QString kUnit = QStringLiteral("WQM002TA");
const QString kNoDiscountTyped = QStringLiteral("Type the discount as an amount or a percentage first.");

QPushButton* button(const QString& name, const QString& caption, const QKeySequence& key, const QString& picture,
                    QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(150, 48);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // press one while a figure is being typed.
    b->setAutoDefault(false);
    b->setShortcut(key);
    ui::setKeyPicture(b, picture);
    return b;
}
} // namespace

TfrmWQM002TA::TfrmWQM002TA(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM002TA"));
    setWindowTitle(QStringLiteral("Document Discount"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Document Discount"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    heading->setFont(big);

    auto* grpCurrent = new QGroupBox(QStringLiteral("[ Current Document Totals ]"), this);
    grpCurrent->setObjectName(QStringLiteral("grpCurrent"));
    lblCurSubTotal = ssd_MoneyLabel(QStringLiteral("lblCurSubTotal"), grpCurrent);
    lblCurVATTotal = ssd_MoneyLabel(QStringLiteral("lblCurVATTotal"), grpCurrent);
    lblCurTotal = ssd_MoneyLabel(QStringLiteral("lblCurTotal"), grpCurrent);
    auto* current = new QFormLayout(grpCurrent);
    current->addRow(QStringLiteral("Sub-Total"), lblCurSubTotal);
    current->addRow(QStringLiteral("VAT Amount"), lblCurVATTotal);
    current->addRow(QStringLiteral("TOTAL"), lblCurTotal);

    edDiscAmount = ssd_NumberEdit(QStringLiteral("edDiscAmount"), this);
    edDiscPercent = ssd_NumberEdit(QStringLiteral("edDiscPercent"), this);
    // Both edits report to eventFilter, which needs their Enter keys and their loss of focus.
    edDiscAmount->installEventFilter(this);
    edDiscPercent->installEventFilter(this);
    auto* entry = new QFormLayout;
    entry->addRow(QStringLiteral("Discount Amount"), edDiscAmount);
    entry->addRow(QStringLiteral("Discount %"), edDiscPercent);

    auto* grpNew = new QGroupBox(QStringLiteral("[ Document Totals AFTER Discount ]"), this);
    grpNew->setObjectName(QStringLiteral("grpNew"));
    lblNewSubTotal = ssd_MoneyLabel(QStringLiteral("lblNewSubTotal"), grpNew);
    lblNewVATTotal = ssd_MoneyLabel(QStringLiteral("lblNewVATTotal"), grpNew);
    lblNewTotal = ssd_MoneyLabel(QStringLiteral("lblNewTotal"), grpNew);
    lblNewDocDisc = ssd_MoneyLabel(QStringLiteral("lblNewDocDisc"), grpNew);
    auto* after = new QFormLayout(grpNew);
    after->addRow(QStringLiteral("Sub-Total"), lblNewSubTotal);
    after->addRow(QStringLiteral("VAT Amount"), lblNewVATTotal);
    after->addRow(QStringLiteral("TOTAL"), lblNewTotal);
    after->addRow(QStringLiteral("Document Discount"), lblNewDocDisc);

    // A placeholder until the first show puts the real rule and percentage here.
    lblLimitRule = new QLabel(QStringLiteral("N/0"), this);
    lblLimitRule->setObjectName(QStringLiteral("lblLimitRule"));

    auto* keypad = new TDialogKeypad(this);

    btnApply = button(QStringLiteral("btnApply"), QStringLiteral("Apply Discount"), QKeySequence(Qt::Key_F10),
                      QStringLiteral("F10"), this);
    // No shortcut is set for Esc: QDialog turns that key into a call of the virtual reject(), the
    // same method the button is connected to.
    btnAbort = button(QStringLiteral("btnAbort"), QStringLiteral("Abort"), QKeySequence(), QStringLiteral("ESC"), this);
    btnClear = button(QStringLiteral("btnClear"), QStringLiteral("Clear Discount"), QKeySequence(Qt::Key_F5),
                      QStringLiteral("F5"), this);

    stbMain = new ui::TillStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->addPanel(kUnit, 80);
    stbMain->addPanel();

    auto* left = new QVBoxLayout;
    left->addWidget(grpCurrent);
    left->addLayout(entry);
    left->addWidget(grpNew);
    left->addWidget(lblLimitRule);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(keypad);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnAbort);
    buttons->addWidget(btnApply);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(heading);
    outer->addLayout(body, 1);
    outer->addLayout(buttons);
    outer->addWidget(stbMain);
    sfg_NoDefaultButtons(this);

    connect(btnApply, &QPushButton::clicked, this, &TfrmWQM002TA::applyClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmWQM002TA::clearClick);
    connect(btnAbort, &QPushButton::clicked, this, &TfrmWQM002TA::reject);
}

// Qt sends a show event every time the dialog appears, so a property marks the first one. Later
// shows keep the typed figures and the limit and totals read at the first.
void TfrmWQM002TA::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (property("shownOnce").toBool())
        return;
    setProperty("shownOnce", true);
    xReturn = QStringLiteral("START");
    // The limit must be in m_limit before a field can lose focus, since every calculation is held
    // against it.
    m_limit = sdd_ReadDiscountLimit();
    lblLimitRule->setText(m_limit.Rule + QStringLiteral("/") + m_limit.PercentText);
    lblCurSubTotal->setText(ssd_Money(xHSubTotal));
    lblCurVATTotal->setText(ssd_Money(xHVATTotal));
    lblCurTotal->setText(ssd_Money(xHTotal));
    edDiscAmount->setFocus();
    edDiscAmount->selectAll();
}

// Enter moves between the two fields instead of reaching the dialog. That move also takes the
// focus away, so with 50 typed as the amount, Enter goes to the percentage and calculates the 50
// on the way. Focus events are passed on, as the edit needs them for its own cursor and selection.
bool TfrmWQM002TA::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edDiscAmount || watched == edDiscPercent) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                (watched == edDiscAmount ? edDiscPercent : edDiscAmount)->setFocus();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && isVisible() && !m_closing) {
            // Hiding the dialog takes the focus away too. The visible and m_closing tests above
            // keep that from recalculating, and possibly pulling the focus back, once the outcome
            // is settled.
            if (watched == edDiscAmount)
                amountLeft();
            else
                percentLeft();
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Built afresh from the caller's totals for each calculation, so discounts don't add up: trying 10
// and then 20 calculates 20 on the original sale, not on the one already reduced.
TDocDiscountInput TfrmWQM002TA::input() const
{
    TDocDiscountInput in;
    in.Account = xAccount;
    in.TxTp = xTxTp;
    in.SubTotal = xHSubTotal;
    in.VATTotal = xHVATTotal;
    in.Total = xHTotal;
    in.Profit = xHProfit;
    return in;
}

// Three separate answers come back in m_calc: shown decides whether the new totals are displayed,
// error fills the status bar, and ok is the return value. A refused discount can therefore still
// show its totals, and when shown is false the labels keep the previous ones.
bool TfrmWQM002TA::CalculateDocDiscount()
{
    // Cleared first, so that an earlier refusal doesn't stay beside a figure that is now accepted.
    sfg_StatusBarReset(stbMain, 1);
    m_calc = sdd_CalculateDocDiscount(input(), ssd_NumberOf(edDiscAmount), ssd_NumberOf(edDiscPercent), m_limit);
    if (m_calc.shown) {
        lblNewSubTotal->setText(ssd_Money(m_calc.NSubTotal));
        lblNewDocDisc->setText(ssd_Money(m_calc.Discount));
        lblNewVATTotal->setText(ssd_Money(m_calc.NVATTotal));
        lblNewTotal->setText(ssd_Money(m_calc.NTotal));
    }
    if (!m_calc.error.isEmpty())
        sfg_StatusBarMessage(QStringLiteral("Error"), m_calc.error, stbMain, 1);
    return m_calc.ok;
}

// Zero or a negative amount may be left without a calculation, which lets the cashier pass through
// to the percentage. Apply still submits whatever is in the field.
void TfrmWQM002TA::amountLeft()
{
    if (ssd_NumberOf(edDiscAmount) > 0 && !CalculateDocDiscount())
        edDiscAmount->setFocus();
}

// Any percentage other than zero is calculated, negative ones included. A refusal puts the focus
// in the amount field, as it does for the amount.
void TfrmWQM002TA::percentLeft()
{
    if (ssd_NumberOf(edDiscPercent) != 0 && !CalculateDocDiscount())
        edDiscAmount->setFocus();
}

// Calculates again because F10 works while the cursor is still in a field: no focus was lost, so
// m_calc and the labels may belong to an earlier figure.
void TfrmWQM002TA::applyClick()
{
    if (!CalculateDocDiscount()) {
        // A refused figure is in the status bar; no figure at all is said here.
        if (m_calc.error.isEmpty())
            sfg_ShowInformation(kNoDiscountTyped);
        return;
    }
    xReturn = QStringLiteral("OK");
    // What the result group shows, to the cent.
    xNSubTotal = m_calc.NSubTotal;
    // These come from the calculation just made above, so the discount, its VAT share and the
    // totals belong together.
    xNDocDisc = m_calc.Discount;
    xNVATTotal = m_calc.NVATTotal;
    xNHTotal = m_calc.NTotal;
    xNDocDiscVAT = m_calc.DiscVAT;
    // Set before accept(), which hides the dialog and so moves the focus.
    m_closing = true;
    accept();
}

// Clearing also ends with OK, and a discount of 0 tells the caller what happened. The new
// sub-total, VAT and total fields aren't set here: they keep their earlier values, 0 by default.
void TfrmWQM002TA::clearClick()
{
    if (!sfg_AskYesNo(QStringLiteral("Document Discounts"), QStringLiteral("CANCEL Document Discount ?")))
        return;
    xReturn = QStringLiteral("OK");
    xNDocDisc = 0;
    xNDocDiscVAT = 0;
    m_closing = true;
    accept();
}

// Overrides the virtual method so that Abort, Esc and the window's close box all report CANCEL.
// The discount fields are left alone, so xReturn has to be checked before they are used.
void TfrmWQM002TA::reject()
{
    xReturn = QStringLiteral("CANCEL");
    m_closing = true;
    QDialog::reject();
}

} // namespace till
