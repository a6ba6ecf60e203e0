// The offline card screen: a payment completed on a stand-alone terminal.
#include "tender/card/screens/WQM004TA.h"

#include "core/SuperAuth.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/card/screens/CardScreens.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Case and outer spaces do not matter: " poscsh " passes. A withdrawal, "POSCBK", does not, so it
// gets no cash-back entry here.
bool cashbackTxTp(const QString& txTp)
{
    const QString t = txTp.trimmed();
    return t.compare(QLatin1String("POSCSH"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("POSASL"), Qt::CaseInsensitive) == 0;
}
} // namespace

// Lays out the screen and settles whether cash back is open. The amounts are not filled in here,
// because callers set xCreditCards and xCashback only after construction; showEvent does that.
TfrmWQM004TA::TfrmWQM004TA(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM004TA"));
    setWindowTitle(QStringLiteral("CARD INTERFACE: OFFLINE PED TRANSACTION"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("OFFLINE PED TRANSACTION"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral(
            "Auto-Payment Card Interface is currently unavailable. Kindly complete the transaction manually."),
        this);
    text->setWordWrap(true);
    outer->addWidget(text);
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
    // Keeps the decimal sign a point, the only one tender_CashbackValue parses.
    validator->setLocale(QLocale::c());
    edCashBack->setValidator(validator);
    edCashBack->installEventFilter(this);
    grid->addWidget(edCashBack, 1, 1);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(btnKeyboard, 1, 2);
    lblHint = new QLabel(QStringLiteral("PLEASE ENTER THE AMOUNT TO WITHDRAW"), this);
    grid->addWidget(lblHint, 2, 0, 1, 3);
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnPayNow = new QPushButton(QStringLiteral("PAY NOW"), this);
    btnPayNow->setObjectName(QStringLiteral("btnPayNow"));
    btnPayNow->setShortcut(Qt::Key_F10);
    // PAY NOW must not become the button Enter presses merely by having the focus; in the
    // cash-back field Enter is handled by eventFilter.
    btnPayNow->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnPayNow);
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM004TA"), 100);
    sbStatus->addPanel(QStringLiteral("Offline PED Transaction"));
    outer->addWidget(sbStatus);

    connect(btnPayNow, &QPushButton::clicked, this, &TfrmWQM004TA::btnPayNowClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM004TA::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM004TA::btnKeyboardClick);

    // FormCreate: cash back only on a cash or account sale with BRANCH 87.
    m_cashbackAllowed = cashbackTxTp(CurrentDocument().Header.TxTp) &&
                        sfg_GetTillParam(QStringLiteral("BRANCH"), 87) == QLatin1String("Y");
    // The flag is fixed for the life of the dialog from the document current at construction. The
    // field, the pad button, showEvent and btnPayNowClick all go by it.
    lblHint->setEnabled(m_cashbackAllowed);
    edCashBack->setEnabled(m_cashbackAllowed);
    btnKeyboard->setEnabled(m_cashbackAllowed);
}

// Runs on every show, not just the first, so each run starts again from "START" and from the
// caller's amounts.
void TfrmWQM004TA::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnPayNow, QStringLiteral("F10"));
    }
    xReturn = QStringLiteral("START");
    QString code = sfg_GetTillParam(QStringLiteral("CO"), 32);
    // Without a currency code in the till parameters the general currency symbol is shown instead.
    if (code.isEmpty())
        code = sfg_CurrencySymbol();
    lblCurrency->setText(QLatin1Char(' ') + code + QLatin1Char(' '));
    edCashBack->setPlaceholderText(QLatin1Char(' ') + code + QLatin1Char(' '));
    lblAmount->setText(QString::number(sfg_RoundValue(2, xCreditCards), 'f', 2));
    // With cash back shut the field keeps its "0.00", even if the caller passed an amount, and
    // does not get the focus.
    if (m_cashbackAllowed) {
        edCashBack->setText(QString::number(sfg_RoundValue(2, xCashback), 'f', 2));
        edCashBack->setFocus();
    }
}

// Nothing here talks to a terminal: "OK" rests on the cashier having completed the payment by
// hand. Authorisation therefore comes first, and a refusal leaves the screen open with the answer,
// the cash back and the slip flags untouched.
void TfrmWQM004TA::btnPayNowClick()
{
    if (!ssv_Authorise(QStringLiteral("TIL"), 90, QStringLiteral("N"), QString()))
        return;
    // Overwrites the caller's figure. With cash back allowed, "20.00" gives 20 and an empty field
    // 0; with it shut the result is 0 whatever was passed in.
    xCashback = m_cashbackAllowed ? sfg_RoundValue(2, tender_CashbackValue(edCashBack->text())) : 0;
    // Only the slip of this flow prints the offline layout: a withdrawal's or a sale's.
    if (CurrentDocument().Header.TxTp.trimmed().compare(QLatin1String("POSCBK"), Qt::CaseInsensitive) == 0)
        Glob().WithdrawalSlipOffline = 1;
    else
        Glob().CardSlipOffline = 1;
    xReturn = QStringLiteral("OK");
    done(QDialog::Accepted);
}

// The answer is set before done(), since the caller reads xReturn as soon as the modal run ends.
void TfrmWQM004TA::btnCancelClick()
{
    xReturn = QStringLiteral("CANCEL");
    done(QDialog::Rejected);
}

// Esc and closing the window both end up here, and m_closing tells them apart: Esc answers
// "CANCEL" like the button, while a closed window leaves the answer as it was.
void TfrmWQM004TA::reject()
{
    // Closed without CANCEL: the answer stays "START", which every caller takes as no payment.
    if (m_closing)
        return done(QDialog::Rejected);
    btnCancelClick();
}

void TfrmWQM004TA::closeEvent(QCloseEvent* e)
{
    // QDialog::closeEvent calls reject() on a visible dialog before it returns, so the flag has to
    // be up around that call. It is cleared afterwards so that a later Esc counts as CANCEL again.
    m_closing = true;
    QDialog::closeEvent(e);
    m_closing = false;
}

// The button takes no focus, so focusWidget() is the widget used before the press. Another input
// field only hands the focus over on the first press; from any other widget the pad opens directly
// with the present value.
void TfrmWQM004TA::btnKeyboardClick()
{
    if (!m_cashbackAllowed)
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
        // The rounded text goes into the field first because btnPayNowClick reads the cash back
        // from there: 12.5 from the pad becomes "12.50". Confirming the pad thus asks for
        // authorisation and pays without a further press.
        edCashBack->setText(QString::number(sfg_RoundValue(2, value.toDouble()), 'f', 2));
        btnPayNowClick();
    }
}

// Enter in the cash-back field pays. Returning true stops the key there, so the dialog does not
// also act on it through a default button.
bool TfrmWQM004TA::eventFilter(QObject* watched, QEvent* e)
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
