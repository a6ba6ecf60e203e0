// The wallet choice at the tender: Shop2Shop or Celbux takes the balance.
#include "wallets/wallet/screens/WQM003TA.h"

#include "core/Connectivity.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/WQM005T.h"
#include "wallets/wallet/screens/WQM006T.h"
#include "wallets/wallet/screens/WQM006TA.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Lets the cashier choose a wallet for the balance and hands the work to that wallet's own dialog.
// The caller sets the document type, wallet type and amount before showing it; the first show
// turns them into captions and into panels that are enabled or greyed. A button or key then
// repeats the checks, runs the wallet's dialog modally, and copies its amount and return word back
// here. The closing step turns that word into the dialog result. Type codes are matched as whole
// words without regard to case, and a type on no list matches nothing.
bool isIn(const QString& type, std::initializer_list<const char*> list)
{
    for (const char* t : list)
        if (type.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Types a wallet may pay for. Shop2Shop requires a type from this list; Celbux uses it to pick the
// payment screen rather than the refund screen.
bool saleSide(const QString& type)
{
    return isIn(type, {"POSCSH", "POSASL", "DEBPMX", "DEBPMT", "POSLPM", "POSVSA", "POSWLD"});
}

// Types where money goes back to the customer. They rule out Shop2Shop altogether and send Celbux
// to its refund screen. No code stands in both this list and the sale list, so the order of the
// two tests does not matter.
bool returnSide(const QString& type)
{
    return isIn(type, {"POSCSR", "POSART", "DEBPMR", "POSLPR", "POSLBR", "POSLER"});
}

// A wallet is on when its SYS parameter holds Y or y; an empty or different value counts as off.
bool active(int no)
{
    return sfg_GetTillParam(QStringLiteral("SYS"), no).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

// Unreachable while the machine is online: the choice stays open, the reason in LastErrorText.
bool reachable(int no)
{
    // With no internet connection the address is not tried and the answer is true, so a refusal at
    // this point comes from a connected till whose address check failed. The parameter is trimmed
    // because it is used as an address.
    return !sfg_IsInternetConnected() || sfg_CheckUrlReachable(sfg_GetTillParam(QStringLiteral("SYS"), no).trimmed());
}

// Builds one wallet's box and hands its button back through the reference argument, so the caller
// can connect it. The frame owns the widgets inside it, and Qt deletes them together.
QFrame* panel(const char* picture, const char* caption, const char* text, const char* press, QPushButton*& button,
              const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    auto* image = new QLabel(QString::fromUtf8(caption), frame);
    image->setObjectName(QString::fromUtf8(picture));
    QFont big = image->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    image->setFont(big);
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image); // the wallet's name stands for its logo
    auto* l = new QLabel(QString::fromUtf8(text), frame);
    l->setWordWrap(true);
    layout->addWidget(l);
    // The text stands above the button: the button names what it does.
    button = new QPushButton(QString::fromUtf8(press), frame);
    button->setObjectName(QString::fromUtf8(name));
    button->setToolTip(QString::fromUtf8(text));
    // An auto-default button in a dialog can be pressed by Enter; switching that off keeps a stray
    // Enter from starting a payment.
    button->setAutoDefault(false);
    layout->addWidget(button);
    // The panel starts greyed, and its button with it, until FormShow has applied the rule for the
    // document.
    frame->setEnabled(false);
    return frame;
}

} // namespace

// Only lays out the widgets. The document type and the amount are public fields filled in after
// construction, so whatever depends on them waits for the first show.
TfrmWQM003TA::TfrmWQM003TA(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM003TA"));
    setWindowTitle(QStringLiteral("DIGITAL PAYMENT WALLETS"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("WALLET PAYMENT"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    outer->addWidget(new QLabel(QStringLiteral("SELECT WALLET TO COMPLETE TRANSACTION WITH"), this));
    auto* balance = new QHBoxLayout;
    balance->addWidget(new QLabel(QStringLiteral(" PAYMENT BALANCE "), this));
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    balance->addWidget(lblCurrency);
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFont(big);
    balance->addWidget(lblAmount);
    balance->addStretch();
    outer->addLayout(balance);
    auto* blurb = new QLabel(QString::fromUtf8("Brevant Retail Software\u00ae offers a seamless and secure way to make "
                                               "payments, enabling users to transact quickly through their mobiles."),
                             this);
    blurb->setWordWrap(true);
    outer->addWidget(blurb);
    auto* panels = new QHBoxLayout;
    pnlShop2Shop = panel("imgShop2Shop", "SHOP2SHOP", "Secure and quick mobile payments at your fingertips.",
                         "PAY WITH SHOP2SHOP", btnShop2ShopF2, "btnShop2ShopF2", this);
    pnlCelbux = panel("imgCelbux", "CELBUX WALLET", "Effortless cashless payments across trusted retailers.",
                      "PAY WITH CELBUX", btnCelbuxF3, "btnCelbuxF3", this);
    panels->addWidget(pnlShop2Shop);
    panels->addWidget(pnlCelbux);
    outer->addLayout(panels);
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    outer->addWidget(btnCancel);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM003TA"), 80);
    // The message panel takes the rest of the bar: 100 pixels cut its own caption.
    sbStatus->addPanel(QStringLiteral("Digital Wallet Payments"), -1);
    outer->addWidget(sbStatus);

    connect(btnShop2ShopF2, &QPushButton::clicked, this, &TfrmWQM003TA::btnShop2ShopF2Click);
    connect(btnCelbuxF3, &QPushButton::clicked, this, &TfrmWQM003TA::btnCelbuxF3Click);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM003TA::btnCancelClick);
}

// Qt can send a show event more than once for the same dialog, so the flag limits the set-up to
// the first one.
void TfrmWQM003TA::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TfrmWQM003TA::shop2ShopOffered() const
{
    // A deposit into a wallet must not be paid from that same wallet. With type POSWLD and wallet
    // type Shop2Shop this is true and the offer is refused; with POSWLD and Celbux it is false,
    // and Shop2Shop stays available if parameter 203 is Y.
    const bool sameWallet = isIn(xTxTp, {"POSWLD"}) && xWalletType == QLatin1String("Shop2Shop");
    return active(203) && !sameWallet && !returnSide(xTxTp);
}

bool TfrmWQM003TA::celbuxOffered() const
{
    // The same rule for Celbux, but without the test for returns, because Celbux has a refund
    // screen to send them to.
    const bool sameWallet = isIn(xTxTp, {"POSWLD"}) && xWalletType == QLatin1String("Celbux");
    return active(169) && !sameWallet;
}

// Runs after the caller has filled in the fields. Key pictures are set only for the keyboard
// layout.
void TfrmWQM003TA::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnShop2ShopF2, QStringLiteral("F2"));
        ui::setKeyPicture(btnCelbuxF3, QStringLiteral("F3"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    // The currency code comes from the company parameter, with the till's currency symbol when
    // that is blank. The result is kept because the Shop2Shop menu is given it too.
    sCCYCode = sfg_GetTillParam(QStringLiteral("CO"), 32).trimmed();
    if (sCCYCode.isEmpty())
        sCCYCode = sfg_CurrencySymbol();
    lblCurrency->setText(QLatin1Char(' ') + sCCYCode + QLatin1Char(' '));
    // Always two decimals: 12.5 is shown as 12.50.
    lblAmount->setText(QString::number(xAmount, 'f', 2));
    pnlShop2Shop->setEnabled(shop2ShopOffered());
    pnlCelbux->setEnabled(celbuxOffered());
}

// Ends the dialog after a wallet's screen has closed. OK in any case accepts and keeps the amount
// that screen left. Any other word sets the amount to 0 and closes with 3, which the caller can
// tell from the plain Rejected of the CANCEL button.
void TfrmWQM003TA::finish()
{
    if (xReturn.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
        done(QDialog::Accepted);
        return;
    }
    xAmount = 0;
    done(kWalletChoiceAbort);
}

// The checks run from the cheapest to the slowest: the parameter, then the document type, then the
// address. A refusal leaves the dialog open so another wallet can be chosen.
void TfrmWQM003TA::btnShop2ShopF2Click()
{
    sfg_StatusBarReset(sbStatus, 1);
    const auto refuse = [this](const QString& text) {
        sfg_StatusBarMessage(QStringLiteral("Error"), text, sbStatus, 1);
    };
    // A key reaches here whatever the panel shows: the panel's rule is asked again, and a
    // refusal says why.
    if (!active(203))
        return refuse(QStringLiteral("Shop2Shop digital wallet is currently inactive for this branch."));
    // Both tests are needed: a type on neither list passes the offer rule, since it is not a
    // return, but it is not a sale either and is stopped by the second test.
    if (!shop2ShopOffered() || !saleSide(xTxTp))
        return refuse(QStringLiteral("Shop2Shop cannot pay this transaction (%1).").arg(xTxTp.trimmed()));
    if (!reachable(204))
        return refuse(QStringLiteral("The Shop2Shop service cannot be reached: ") + Glob().LastErrorText);
    {
        TfrmWQM005T menu;
        menu.xTxTp = xTxTp;
        menu.xReturn = QStringLiteral("START");
        menu.xCCYCode = sCCYCode;
        menu.xAmount = xAmount;
        ui::execModal(menu);
        // The menu lives on the stack of this block, so its results are copied out before it is
        // destroyed and before finish reads them.
        xAmount = menu.xAmount;
        xReturn = menu.xReturn;
    }
    finish();
}

// Makes the same checks as the Shop2Shop handler, then opens the payment or the refund screen by
// the document type.
void TfrmWQM003TA::btnCelbuxF3Click()
{
    sfg_StatusBarReset(sbStatus, 1);
    if (!active(169)) {
        sfg_StatusBarMessage(QStringLiteral("Error"),
                             QStringLiteral("Celbux digital wallet is currently inactive for this branch."), sbStatus,
                             1);
        return;
    }
    // Here this can only fail for a deposit into Celbux itself, because the active parameter has
    // just been tested.
    if (!celbuxOffered()) {
        sfg_StatusBarMessage(QStringLiteral("Error"),
                             QStringLiteral("Celbux cannot pay this transaction (%1).").arg(xTxTp.trimmed()), sbStatus,
                             1);
        return;
    }
    if (!reachable(170)) {
        sfg_StatusBarMessage(QStringLiteral("Error"),
                             QStringLiteral("The Celbux service cannot be reached: ") + Glob().LastErrorText, sbStatus,
                             1);
        return;
    }
    // Both screens follow the same contract: type, START and amount go in, and the amount and the
    // return word come back for finish. CASH sales of type POSCSH open the payment screen, for
    // example, and POSCSR opens the refund screen.
    if (saleSide(xTxTp)) {
        TfrmWQM006T screen;
        screen.xTxTp = xTxTp;
        screen.xReturn = QStringLiteral("START");
        screen.xAmount = xAmount;
        ui::execModal(screen);
        xAmount = screen.xAmount;
        xReturn = screen.xReturn;
    } else if (returnSide(xTxTp)) {
        TfrmWQM006TA screen;
        screen.xTxTp = xTxTp;
        screen.xReturn = QStringLiteral("START");
        screen.xAmount = xAmount;
        ui::execModal(screen);
        xAmount = screen.xAmount;
        xReturn = screen.xReturn;
    }
    finish();
}

void TfrmWQM003TA::btnCancelClick() { done(QDialog::Rejected); }

// The shortcuts work whether or not the matching button is enabled, so the handlers must keep
// their own checks. Escape is taken here and goes through btnCancelClick instead of the default
// QDialog handling.
void TfrmWQM003TA::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    // A greyed-out wallet's key runs its handler too: the refusal says why.
    case Qt::Key_F2:
        e->accept();
        btnShop2ShopF2Click();
        return;
    case Qt::Key_F3:
        e->accept();
        btnCelbuxF3Click();
        return;
    case Qt::Key_Escape:
        e->accept();
        btnCancelClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
