// The card payment screen: the card driver for one payment.
#include "tender/card/screens/WQM004T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ShutKeys.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/card/screens/WQM004TA.h"
#include "tender/card/screens/WQM004TB.h"

#include <QCloseEvent>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

// Builds the widgets and ties the driver to them. The payment itself does not start here: the
// caller sets the type and amounts after construction, so the driver first runs from showEvent.
TfrmWQM004T::TfrmWQM004T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM004T"));
    setWindowTitle(QStringLiteral("POS CARD PAYMENT SOLUTIONS"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("CREDIT CARD PAYMENT"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* marketing =
        new QLabel(QStringLiteral("Brevant Retail Software\u00ae solutions offer the perfect synergy when "
                                  "paired with a Card Connect payment terminal."),
                   this);
    marketing->setWordWrap(true);
    outer->addWidget(marketing);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral(" PAYMENT BALANCE "), this), 0, 0);
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFont(big);
    grid->addWidget(lblAmount, 0, 1);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("CASHBACK AMOUNT"), this), 1, 0);
    edCashBack = new QLineEdit(QStringLiteral("0.00"), this);
    edCashBack->setObjectName(QStringLiteral("edCashBack"));
    auto* validator = new QDoubleValidator(0, 9999999, 2, edCashBack);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale makes the field take a decimal point, which is what tender_CashbackValue can
    // parse. With a locale that types "12,50" the cash back would be read as 0.
    validator->setLocale(QLocale::c());
    edCashBack->setValidator(validator);
    // Starts shut; refresh() opens the field once the driver allows cash back and lifts read-only.
    edCashBack->setEnabled(false);
    edCashBack->setReadOnly(true);
    edCashBack->setFocusPolicy(Qt::NoFocus);
    edCashBack->installEventFilter(this);
    grid->addWidget(edCashBack, 1, 1);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(btnKeyboard, 1, 2);
    lblHint = new QLabel(QStringLiteral("PLEASE ENTER THE AMOUNT TO WITHDRAW"), this);
    lblHint->setEnabled(false);
    grid->addWidget(lblHint, 2, 0, 1, 3);
    outer->addLayout(grid);

    outer->addWidget(new QLabel(QStringLiteral("Payment verification"), this));
    lblTransaction = new QLabel(m_driver.transactionLine, this);
    lblTransaction->setObjectName(QStringLiteral("lblTransaction"));
    lblMessage = new QLabel(m_driver.messageLine, this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblDescription = new QLabel(m_driver.descriptionLine, this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    outer->addWidget(lblTransaction);
    outer->addWidget(lblMessage);
    outer->addWidget(lblDescription);

    auto* buttons = new QHBoxLayout;
    btnOffline = new QPushButton(QStringLiteral("OFFLINE"), this);
    btnOffline->setObjectName(QStringLiteral("btnOffline"));
    btnOffline->setShortcut(Qt::Key_F5);
    btnPayNow = new QPushButton(QStringLiteral("PAY NOW"), this);
    btnPayNow->setObjectName(QStringLiteral("btnPayNow"));
    btnPayNow->setShortcut(Qt::Key_F10);
    // With auto-default off, a button that has the focus does not become the one Enter presses, so
    // Enter cannot start a payment through it.
    for (QPushButton* b : {btnOffline, btnPayNow}) {
        b->setToolTip(QStringLiteral("Pay using offline card device"));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM004T"), 100);
    sbStatus->addPanel(QStringLiteral("POS Card Payment Solutions"));
    outer->addWidget(sbStatus);

    connect(btnPayNow, &QPushButton::clicked, this, &TfrmWQM004T::btnPayNowClick);
    // F5 shut for want of the offline right says which right; shut while a payment runs, it
    // stays quiet.
    (new ui::ShutKeys(this))
        ->add(
            btnOffline->shortcut(),
            [this] { return !btnOffline->isEnabled() && !m_driver.Busy() && !m_driver.closeNow; },
            [] {
                Glob().AccessCheckText = QStringLiteral("UserGroup/User Access : [TIL] 90");
                sfg_ShowSecurityAccess(QStringLiteral("TIL [90]"), QStringLiteral("WQM004T"),
                                       QStringLiteral("btnOfflinePEDClick"), 0);
            });
    connect(btnOffline, &QPushButton::clicked, this, &TfrmWQM004T::btnOfflinePEDClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM004T::btnKeyboardClick);

    // The driver is a member of this dialog, so the captured this stays valid for as long as the
    // driver can call back.
    m_driver.onChange = [this] { refresh(); };
    m_driver.status = [this](const QString& kind, const QString& text) {
        sfg_StatusBarMessage(kind, text, sbStatus, 1);
    };
    m_driver.clearStatus = [this] { sfg_StatusBarReset(sbStatus, 1); };
    // Runs on top of this screen and copies the answer out before the inner dialog is destroyed.
    // The amount comes back as it was given, since the offline screen only reads it; the cash back
    // may differ.
    m_driver.screens.offlineCapture = [this](double amount, double cashback) {
        TfrmWQM004TA offline(this);
        offline.xCreditCards = amount;
        offline.xCashback = cashback;
        ui::execModal(offline);
        return TCardPaymentAnswer{offline.xReturn, offline.xCreditCards, offline.xCashback};
    };
    // code is both the starting choice and the result: it takes the picker's value whatever
    // xReturn says, so the driver has to go by the returned answer.
    m_driver.screens.pickCurrency = [this](QString& code) {
        TfrmWQM004TB picker(this);
        picker.xCCYCode = code;
        ui::execModal(picker);
        code = picker.xCCYCode;
        return picker.xReturn;
    };
}

void TfrmWQM004T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog that is hidden and shown again gets another show event; without this flag the
    // driver's set-up would run a second time in the middle of a payment.
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnPayNow, QStringLiteral("F10"));
        ui::setKeyPicture(btnOffline, QStringLiteral("F5"));
    }
    if (!m_driver.FormShow()) {
        // Closes without a payment; the caller reads what the set-up left.
        // Closed from the event loop: a dialog cannot end its run while it is being shown.
        m_driver.closeNow = true;
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        return;
    }
    refresh();
    // Seen only while the field is empty, so the currency shows once the cashier clears the
    // "0.00".
    edCashBack->setPlaceholderText(m_driver.currencyText);
    btnPayNow->setFocus();
}

// The one place where driver state reaches the widgets, run on every onChange. The text of
// edCashBack is left alone, so a change reported while the cashier types does not wipe the entry.
void TfrmWQM004T::refresh()
{
    const TCardPaymentDriver& d = m_driver;
    lblAmount->setText(d.amountText);
    lblCurrency->setText(d.currencyText);
    lblTransaction->setText(d.transactionLine);
    lblMessage->setText(d.messageLine);
    // An empty style sheet takes off the colour of an earlier message; otherwise the next plain
    // message would keep it.
    lblMessage->setStyleSheet(d.messageColour.isEmpty() ? QString()
                                                        : QStringLiteral("color: %1;").arg(d.messageColour));
    lblDescription->setText(d.descriptionLine);
    btnPayNow->setEnabled(d.payNowEnabled);
    btnOffline->setEnabled(d.offlineEnabled);
    lblHint->setEnabled(d.cashbackAllowed);
    edCashBack->setEnabled(d.cashbackAllowed);
    edCashBack->setReadOnly(d.cashbackReadOnly);
    // Allowed but read-only leaves the field lit yet closed to typing and focus, with the number
    // pad button off. The keyboard handler relies on the same read-only state.
    edCashBack->setFocusPolicy(d.cashbackReadOnly ? Qt::NoFocus : Qt::StrongFocus);
    btnKeyboard->setEnabled(d.cashbackAllowed && !d.cashbackReadOnly);
}

// Closes only once the driver has set closeNow; until then the screen stays open, so each handler
// can call this after its step. It uses done() and not reject(), which would come back here.
void TfrmWQM004T::closeIfDone()
{
    if (m_driver.closeNow)
        done(m_driver.accepted ? QDialog::Accepted : QDialog::Rejected);
}

// Reached from the button, F10, Enter in the cash-back field and a confirmed number pad. The
// Busy() test covers all four, so a second press during a payment cannot start another one.
void TfrmWQM004T::btnPayNowClick()
{
    if (m_driver.Busy())
        return;
    // The cash back is read at the moment of the press; an empty or unreadable field pays with 0.
    m_driver.PayNow(tender_CashbackValue(edCashBack->text()));
    refresh();
    closeIfDone();
}

void TfrmWQM004T::btnOfflinePEDClick()
{
    if (m_driver.Busy())
        return;
    m_driver.Offline();
    closeIfDone();
}

// btnKeyboard never takes the focus, so focusWidget() still tells where the cashier was. Coming
// from another input field, the first press only moves to the cash-back field; coming from a
// button such as PAY NOW, the pad opens at once.
void TfrmWQM004T::btnKeyboardClick()
{
    if (edCashBack->isReadOnly() || m_driver.Busy())
        return;
    if (focusWidget() != edCashBack) {
        QWidget* f = focusWidget();
        edCashBack->setFocus();
        if (qobject_cast<QLineEdit*>(f))
            return;
    }
    QVariant value = tender_CashbackValue(edCashBack->text());
    if (tender_GetCardNumber(value, QStringLiteral("CASHBACK AMOUNT"), TEditType::Float, 2, this) &&
        !value.toString().isEmpty()) {
        // A confirmed value goes straight on to payment: 50 from the pad becomes "50.00" in the
        // field, which btnPayNowClick reads back as 50. A cancelled or empty pad changes nothing
        // and pays nothing.
        edCashBack->setText(QString::number(value.toDouble(), 'f', 2));
        btnPayNowClick();
    }
}

void TfrmWQM004T::reject()
{
    // Esc while a payment runs does nothing; the payment's outcome closes the screen.
    if (m_driver.Busy())
        return;
    // Exit() is for a screen that has no outcome yet. With closeNow already set the driver's
    // answer stands and only the closing is left.
    if (!m_driver.closeNow)
        m_driver.Exit();
    closeIfDone();
}

// The window's close button comes here first. QDialog::closeEvent then calls reject(), and if that
// leaves the screen visible the event is ignored, so both checks must agree before the window
// goes.
void TfrmWQM004T::closeEvent(QCloseEvent* e)
{
    if (!m_driver.CanClose()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmWQM004T::keyPressEvent(QKeyEvent* e)
{
    // F5 comes here only while OFFLINE is shut (its shortcut takes it otherwise): a cashier
    // without the right is told which.
    if (e->key() == Qt::Key_F5 && !btnOffline->isEnabled()) {
        // Accepted in every case, so F5 goes no further. The access message appears only when no
        // payment runs and the right is missing; with the right held the key is swallowed quietly.
        e->accept();
        if (!m_driver.Busy() && !sfgen_CheckUserAccess(QStringLiteral("TIL"), 90, QStringLiteral("N")))
            sfg_ShowSecurityAccess(QStringLiteral("TIL [90]"), QStringLiteral("WQM004T"),
                                   QStringLiteral("btnOfflinePEDClick"), 0);
        return;
    }
    QDialog::keyPressEvent(e);
}

// Sees the keys before the line edit does. Returning true uses up Enter, which would otherwise
// travel on to the dialog and could press its default button as well.
bool TfrmWQM004T::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edCashBack && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnPayNowClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace till
