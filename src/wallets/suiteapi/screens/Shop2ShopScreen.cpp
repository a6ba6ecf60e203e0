// The frame the Shop2Shop screens share: the amount due, the message line, the worker and the hold on closing.
#include "wallets/suiteapi/screens/Shop2ShopScreen.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Builds only the heading and the introduction. The derived screen adds its rows through the
// add... methods, which append to m_outer in the order they are called. The amount row and the
// buttons must exist before the first show, as beginShow writes to their widgets.
TShop2ShopScreen::TShop2ShopScreen(QWidget* parent, const QString& program, const QString& name,
                                   const QString& windowTitle, const QString& heading)
    : QDialog(parent), m_program(program)
{
    setObjectName(name);
    setWindowTitle(windowTitle);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    m_outer = new QVBoxLayout(this);
    auto* title = new QLabel(heading, this);
    m_big = title->font();
    m_big.setBold(true);
    m_big.setPointSize(m_big.pointSize() + 4);
    title->setFont(m_big);
    m_outer->addWidget(title);
    auto* intro = new QLabel(
        QStringLiteral("Shop2Shop is a payment processing system that allows users to make and receive payments."),
        this);
    intro->setWordWrap(true);
    m_outer->addWidget(intro);
}

// Fills row 0 of the caller's grid; putting that grid into the window's layout is left to the
// caller.
void TShop2ShopScreen::addAmountRow(QGridLayout* grid)
{
    grid->addWidget(new QLabel(QStringLiteral(" PAYMENT BALANCE "), this), 0, 0);
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    grid->addWidget(lblCurrency, 0, 1);
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFont(m_big);
    grid->addWidget(lblAmount, 0, 2);
}

void TShop2ShopScreen::addMessage()
{
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    m_outer->addWidget(lblMessage);
}

// CANCEL is connected here, to the same handler as Esc. The second button is returned unconnected,
// for the caller to wire.
QPushButton* TShop2ShopScreen::addButtons(const QString& caption, const QString& name)
{
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* other = new QPushButton(caption, this);
    other->setObjectName(name);
    for (QPushButton* b : {btnCancel, other}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    m_outer->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    return other;
}

void TShop2ShopScreen::addStatusBar(const QString& caption)
{
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(m_program, 80);
    sbStatus->addPanel(caption, 100);
    m_outer->addWidget(sbStatus);
}

void TShop2ShopScreen::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        // Set before FormShow runs, so a further show event, even one raised from inside it,
        // cannot start the payment a second time.
        m_shown = true;
        FormShow();
    }
}

void TShop2ShopScreen::report(const QString& message)
{
    sfg_ShowSystemError(QStringLiteral("Payment Error"), message, m_program, QStringLiteral("Payment Process"));
}

void TShop2ShopScreen::closeNow(bool paid)
{
    // Must come first: done() returns without closing while sCanClose is false.
    sCanClose = true;
    done(paid ? QDialog::Accepted : QDialog::Rejected);
}

// Prepares a new payment and holds the window open. On false the error was reported and the window
// already closed, so the caller must stop there.
bool TShop2ShopScreen::beginShow(bool checkAmount, bool confirmationWording)
{
    if (ui::isKeyboardLayout())
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    Glob().LastErrorText.clear();
    sCanClose = false;
    sStatus.clear();
    xReturn.clear();
    // A debtor refund gets no "WL" row: a payment taken here would be recorded nowhere.
    if (CurrentDocument().Header.TxTp.compare(QLatin1String("DEBPMR"), Qt::CaseInsensitive) == 0) {
        report(kS2SNotOnRefund);
        closeNow(false);
        return false;
    }
    // The settings are read only when the amount passed, and error then holds the text of
    // whichever step failed.
    QString error = checkAmount ? sws_CheckAmount(xAmount) : QString();
    if (!error.isEmpty() || !m_settings.read(xCCYCode, confirmationWording, error)) {
        report(error);
        closeNow(false);
        return false;
    }
    xCCYCode = m_settings.CCYCode;
    sShopCode = m_settings.ShopCode;
    lblCurrency->setText(QLatin1Char(' ') + xCCYCode.trimmed() + QLatin1Char(' '));
    // Shown in the payment currency: an xAmount of 150 at a rate of 1.5 reads "100.00". xAmount
    // itself is not changed.
    lblAmount->setText(QString::number(xAmount / m_settings.CCYRate, 'f', 2));
    return true;
}

// True means the user confirmed while the payment was still open; ending it is then up to the
// caller. False covers both a refusal and a window that was free to close and is closed here
// without a question.
bool TShop2ShopScreen::cancelAsked(const QString& question)
{
    if (sCanClose) {
        done(QDialog::Rejected);
        return false;
    }
    if (!sfg_AskYesNo(QStringLiteral("Cancel Payment"), question))
        return false;
    xReturn = QStringLiteral("CANCEL");
    return true;
}

// Copies the payment into the screen's own members and returns it. sResponse must be set before
// the call, as it becomes the Response of the result; sShopCode changes from the settings' shop to
// the payment's.
TS2SPaid TShop2ShopScreen::takePaid(const TS2SPayment& payment, const QString& reference)
{
    TS2SPaid paid = sws_PaidFrom(payment, reference);
    paid.Response = sResponse;
    sStatus = paid.Status;
    sTxnId = paid.TxnId;
    sAmount = paid.Amount;
    sCreatedByUser = paid.CreatedByUser;
    sShopCode = paid.ShopCode;
    return paid;
}

// The gate for every accept or reject: while sCanClose is false the result is dropped and the
// window stays. The worker is stopped before the dialog ends, whatever the result.
void TShop2ShopScreen::done(int result)
{
    if (!sCanClose)
        return;
    if (m_worker)
        m_worker->stop();
    QDialog::done(result);
}

void TShop2ShopScreen::reject()
{
    // QDialog::reject goes on to done(), so the worker is stopped on this way out too.
    if (sCanClose)
        QDialog::reject();
}

void TShop2ShopScreen::closeEvent(QCloseEvent* e)
{
    if (!sCanClose) {
        // Ignoring the event keeps the window open when its frame's close button is used during a
        // payment.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TShop2ShopScreen::keyPressEvent(QKeyEvent* e)
{
    // Taken before QDialog sees it: its own handling of Esc is reject(), which does nothing during
    // a payment, whereas this goes through the cancel handler. Other keys are offered to the
    // derived screen first.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        btnCancelClick();
        return;
    }
    if (screenKey(e)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
