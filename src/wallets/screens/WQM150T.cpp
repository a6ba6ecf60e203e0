// Wallet deposits and withdrawals, and the Celbux menu behind it.
#include "wallets/screens/WQM150T.h"

#include "core/Connectivity.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/loyalty/screens/WQM093T.h"
#include "wallets/wallet/screens/WQM151TA.h"
#include "wallets/wallet/screens/WQM151TB.h"
#include "wallets/wallet/screens/WQM151TC.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Shows two menus, one leading to the wallets and one to the Celbux operations. Choosing an entry
// opens the next screen modally on top, and closing that screen returns to the menu beneath. The
// first menu greys out what the till parameters or the user's group do not allow, yet its click
// handlers check again, because the function keys call them whatever the state of the buttons. The
// second menu checks nothing itself and relies on the first to have let the user in.
bool isYes(const QString& value) { return value.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }
// Asks for the parameter on each call instead of keeping the answer, so showEvent and the click
// handler each make their own check. "Y" and "y" switch it on; an empty value or other text leaves
// it off.
bool celbuxOn() { return isYes(sfg_GetTillParam(QStringLiteral("SYS"), 169)); }
bool infinityOn() { return isYes(sfg_GetTillParam(QStringLiteral("CO"), 93)); }

// Adds a button with a wrapped description below it. Both belong to parent through Qt, so nobody
// deletes them by hand. Pass label when the description must be greyed along with its button, as
// the first menu does; the second menu leaves it out.
QPushButton* option(const QString& caption, const QString& text, QWidget* parent, QVBoxLayout* layout,
                    QLabel** label = nullptr)
{
    auto* b = new QPushButton(caption, parent);
    // Keeps Enter from clicking a menu entry merely because the dialog picked it as the default
    // button.
    b->setAutoDefault(false);
    layout->addWidget(b);
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    layout->addWidget(l);
    if (label)
        *label = l;
    return b;
}

QLabel* heading(const QString& text, QWidget* parent, QVBoxLayout* layout)
{
    auto* title = new QLabel(text, parent);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    layout->addWidget(title);
    return title;
}

// The order in which the panels are added matters, because the handlers address the message panel
// by its number, 2.
ui::TillStatusBar* statusBar(const QString& unit, const QString& text, QWidget* parent, QVBoxLayout* layout)
{
    auto* bar = new ui::TillStatusBar(parent);
    bar->setObjectName(QStringLiteral("sbStatus"));
    bar->addPanel(unit, 80);
    bar->addPanel(text, 220);
    bar->addPanel(QString(), 100);
    layout->addWidget(bar);
    return bar;
}

} // namespace

TfrmWQM150T::TfrmWQM150T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM150T"));
    setWindowTitle(kWalletMenuCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    auto* outer = new QVBoxLayout(this);
    heading(QStringLiteral("DIGITAL WALLETS"), this, outer);
    auto* intro =
        new QLabel(QString::fromUtf8("Brevant Retail Software® offers a seamless and secure way to deposit and "
                                     "withdraw funds, enabling users to transact quickly through their mobiles."),
                   this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    // The address of lblCelbux is passed so that the text can be enabled and disabled together
    // with its button.
    btnCelbuxF2 =
        option(QStringLiteral("CELBUX WALLET"),
               QStringLiteral("Effortless cashless payments across trusted retailers."), this, outer, &lblCelbux);
    btnCelbuxF2->setObjectName(QStringLiteral("btnCelbuxF2"));
    btnInfinityF3 = option(QStringLiteral("INFINITY REWARDS"), QStringLiteral("The Premier Coalition Loyalty Program."),
                           this, outer, &lblInfinity);
    btnInfinityF3->setObjectName(QStringLiteral("btnInfinityF3"));
    btnInfinityF3->setToolTip(QStringLiteral("Fast, flexible, and secure payments made simple."));
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    outer->addWidget(btnCancel);
    sbStatus = statusBar(QStringLiteral("WQM150T"), QStringLiteral("Wallet deposits and withdrawals"), this, outer);
    // Disabled until the parameters allow them.
    for (QWidget* w : {static_cast<QWidget*>(btnCelbuxF2), static_cast<QWidget*>(lblCelbux),
                       static_cast<QWidget*>(btnInfinityF3), static_cast<QWidget*>(lblInfinity)})
        w->setEnabled(false);

    connect(btnCelbuxF2, &QPushButton::clicked, this, &TfrmWQM150T::btnCelbuxF2Click);
    connect(btnInfinityF3, &QPushButton::clicked, this, &TfrmWQM150T::btnInfinityF3Click);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM150T::btnCancelClick);
}

// Prepares the menu on the first show only. Buttons are enabled here and not disabled again, so a
// setting that changes while the menu is open is caught by the click handlers.
void TfrmWQM150T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCelbuxF2, QStringLiteral("F2"));
        ui::setKeyPicture(btnInfinityF3, QStringLiteral("F3"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    if (celbuxOn()) {
        btnCelbuxF2->setEnabled(true);
        lblCelbux->setEnabled(true);
    }
    // Two conditions apply: the parameter and the user's LoyaltyUse flag. The flag is trimmed but
    // compared exactly, so "Y " passes and "y" does not, while the parameter accepts either case.
    if (infinityOn() && Glob().LoyaltyUse.trimmed() == QLatin1String("Y")) {
        btnInfinityF3->setEnabled(true);
        lblInfinity->setEnabled(true);
    }
}

// Clears the previous message first, so an old refusal does not linger beside a new attempt, then
// asks for the parameter again because F2 gets here even when the button is greyed.
void TfrmWQM150T::btnCelbuxF2Click()
{
    sfg_StatusBarReset(sbStatus, 2);
    if (!celbuxOn()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kCelbuxInactive, sbStatus, 2);
        return;
    }
    // The menu lives on the stack and execModal returns only once it is closed, so it outlasts its
    // own use. The same pattern serves the other screens opened here.
    TfrmWQM151T menu(this);
    ui::execModal(menu);
}

// Works through its checks in order and stops at the first failure: branch parameter, user group,
// internet connection, then the platform's address. The settings come before the network, so a
// switched-off programme is reported without any connection attempt.
void TfrmWQM150T::btnInfinityF3Click()
{
    sfg_StatusBarReset(sbStatus, 2);
    if (!infinityOn()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kInfinityInactive, sbStatus, 2);
        return;
    }
    // The group's flag greys the choice out; its key says so.
    if (Glob().LoyaltyUse.trimmed() != QLatin1String("Y")) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kInfinityNotForGroup, sbStatus, 2);
        return;
    }
    if (!sfg_IsInternetConnected()) {
        sfg_ShowWarning(kTopUpNoInternet);
        return;
    }
    // Unreachable: nothing opens; the reason is shown.
    if (!sfg_CheckUrlReachable(sfg_GetTillParam(QStringLiteral("SYS"), 211).trimmed())) {
        // LastErrorText is read straight after the failed check, before another call has a chance
        // to replace it.
        sfg_StatusBarMessage(QStringLiteral("Error"), kInfinityPlatformUnreachable + Glob().LastErrorText, sbStatus, 2);
        return;
    }
    TfrmWQM093T screen(this);
    ui::execModal(screen);
}

// Goes through reject(), the same exit QDialog takes for Escape.
void TfrmWQM150T::btnCancelClick() { reject(); }

// The buttons do not use the function keys, so these reach the dialog whichever button has focus.
void TfrmWQM150T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F2:
        e->accept();
        btnCelbuxF2Click();
        return;
    case Qt::Key_F3:
        // A greyed-out choice's key runs its handler too: the refusal says why.
        e->accept();
        btnInfinityF3Click();
        return;
    // Escape has no case of its own: QDialog's handler turns it into reject(), which is why the
    // cancel button can carry the ESC picture.
    default:
        QDialog::keyPressEvent(e);
    }
}

// All three choices start enabled, as no parameter is read here. Code that opens this menu from
// elsewhere has to check that Celbux is active first, as btnCelbuxF2Click does.
TfrmWQM151T::TfrmWQM151T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM151T"));
    setWindowTitle(kCelbuxMenuCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    auto* outer = new QVBoxLayout(this);
    heading(QStringLiteral("CELBUX WALLET"), this, outer);
    auto* intro =
        new QLabel(QStringLiteral("This system allows quick transactions and sends notifications of receiving "
                                  "and withdrawing funds."),
                   this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    btnWithdrawF2 = option(QStringLiteral("WITHDRAW CASH"),
                           QStringLiteral("Effortless cashless payments across trusted retailers."), this, outer);
    btnWithdrawF2->setObjectName(QStringLiteral("btnWithdrawF2"));
    btnDepositF3 = option(QStringLiteral("TOPUP WALLET"),
                          QStringLiteral("Fast, flexible, and secure payments made simple."), this, outer);
    btnDepositF3->setObjectName(QStringLiteral("btnDepositF3"));
    btnTransactionsF4 = option(QStringLiteral("TRANSACTIONS"),
                               QStringLiteral("View payment transactions within a specified date range."), this, outer);
    btnTransactionsF4->setObjectName(QStringLiteral("btnTransactionsF4"));
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    outer->addWidget(btnCancel);
    sbStatus = statusBar(QStringLiteral("WQM151T"), kCelbuxMenuCaption, this, outer);

    connect(btnWithdrawF2, &QPushButton::clicked, this, &TfrmWQM151T::btnWithdrawF2Click);
    connect(btnDepositF3, &QPushButton::clicked, this, &TfrmWQM151T::btnDepositF3Click);
    connect(btnTransactionsF4, &QPushButton::clicked, this, &TfrmWQM151T::btnTransactionsF4Click);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM151T::btnCancelClick);
}

void TfrmWQM151T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // The key pictures are set only for the keyboard layout, but keyPressEvent answers the keys in
    // either layout.
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnWithdrawF2, QStringLiteral("F2"));
        ui::setKeyPicture(btnDepositF3, QStringLiteral("F3"));
        ui::setKeyPicture(btnTransactionsF4, QStringLiteral("F4"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
}

// Each choice builds a fresh screen, so nothing typed in an earlier run is carried over. Control
// comes back to this menu when the screen closes, whatever its result.
void TfrmWQM151T::btnWithdrawF2Click()
{
    TfrmWQM151TA screen(this);
    ui::execModal(screen);
}
void TfrmWQM151T::btnDepositF3Click()
{
    TfrmWQM151TB screen(this);
    ui::execModal(screen);
}
void TfrmWQM151T::btnTransactionsF4Click()
{
    TfrmWQM151TC screen(this);
    ui::execModal(screen);
}
void TfrmWQM151T::btnCancelClick() { reject(); }

void TfrmWQM151T::keyPressEvent(QKeyEvent* e)
{
    // F2 and F3 mean something different here than in the menu beneath. The two do not clash,
    // because the modal menu on top receives the keys.
    switch (e->key()) {
    case Qt::Key_F2:
        e->accept();
        btnWithdrawF2Click();
        return;
    case Qt::Key_F3:
        e->accept();
        btnDepositF3Click();
        return;
    case Qt::Key_F4:
        e->accept();
        btnTransactionsF4Click();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
