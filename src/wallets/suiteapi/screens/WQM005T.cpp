// Shop2Shop payments: the menu that offers scan to pay and the payment confirmation.
#include "wallets/suiteapi/screens/WQM005T.h"

#include "core/Connectivity.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/WQM005TA.h"
#include "wallets/suiteapi/screens/WQM005TB.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Puts a button and, below it, a wrapped line of explanation into the layout. Both are children of
// the dialog, so Qt deletes them with it; the caller gets the button back to name and connect it.
QPushButton* option(const char* caption, const char* text, QWidget* parent, QVBoxLayout* layout)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setToolTip(QStringLiteral("Fast, flexible, and secure payments made simple."));
    // QDialog makes its push buttons auto-default; with that off, Enter does not press the button
    // that has the focus, so no payment screen opens by a stray Enter.
    b->setAutoDefault(false);
    layout->addWidget(b);
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setWordWrap(true);
    layout->addWidget(l);
    return b;
}

} // namespace

TfrmWQM005T::TfrmWQM005T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM005T"));
    setWindowTitle(QStringLiteral("SHOP2SHOP PAYMENTS"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("SHOP2SHOP TRANSACTIONS"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    auto* intro =
        new QLabel(QStringLiteral("Accept card payments anytime, anywhere with Tap2Pay, the safe and credible "
                                  "alternative to cash for small businesses and traders."),
                   this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    btnScan2PayF2 = option("SCAN2PAY QR CODE", "Scan to Pay can be used on-the-go and in stores.", this, outer);
    btnScan2PayF2->setObjectName(QStringLiteral("btnScan2PayF2"));
    btnReconF3 = option("PAYMENT CONFIRMATION", "Recon/Confirm Shop2Shop payment using transaction ID", this, outer);
    btnReconF3->setObjectName(QStringLiteral("btnReconF3"));
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    outer->addWidget(btnCancel);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM005T"), 80);
    sbStatus->addPanel(QString(), -1); // the rest of the bar: a reason is read whole
    outer->addWidget(sbStatus);

    connect(btnScan2PayF2, &QPushButton::clicked, this, &TfrmWQM005T::btnScan2PayF2Click);
    connect(btnReconF3, &QPushButton::clicked, this, &TfrmWQM005T::btnReconF3Click);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM005T::btnCancelClick);
}

void TfrmWQM005T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog gets a show event each time it is shown again, and the key pictures need setting
    // once.
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnScan2PayF2, QStringLiteral("F2"));
        ui::setKeyPicture(btnReconF3, QStringLiteral("F3"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
}

// Runs one payment screen modally and carries amount, currency and return word in and out. The
// address is tested only when the till reports a connection; without one the test is skipped and
// the screen opens.
template <class Screen>
void TfrmWQM005T::openScreen()
{
    // Clears the reason an earlier attempt may have left in panel 1.
    sfg_StatusBarReset(sbStatus, 1);
    // Unreachable while online: nothing opens; the reason is shown.
    if (sfg_IsInternetConnected() && !sfg_CheckUrlReachable(sfg_GetTillParam(QStringLiteral("SYS"), 204).trimmed())) {
        sfg_StatusBarMessage(QStringLiteral("Error"),
                             QStringLiteral("The Shop2Shop service cannot be reached: ") + Glob().LastErrorText,
                             sbStatus, 1);
        return;
    }
    {
        // The screen lives in this inner block, so its destructor, which stops its worker, has run
        // before the menu itself closes below.
        Screen screen;
        screen.xTxTp = xTxTp;
        screen.xReturn = QStringLiteral("START");
        screen.xAmount = xAmount;
        screen.xCCYCode = xCCYCode;
        ui::execModal(screen);
        // The amount is read back because the confirmation screen replaces it with what was paid:
        // with 200.00 due and 150.00 found paid and recorded, xAmount here becomes 150.00.
        xAmount = screen.xAmount;
        xReturn = screen.xReturn;
    }
    // Any word but "OK" keeps the menu open, so the other option can still be tried.
    if (xReturn.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0)
        done(QDialog::Accepted);
}

void TfrmWQM005T::btnScan2PayF2Click() { openScreen<TfrmWQM005TA>(); }
void TfrmWQM005T::btnReconF3Click() { openScreen<TfrmWQM005TB>(); }

void TfrmWQM005T::btnCancelClick()
{
    xReturn = QStringLiteral("CANCEL");
    // The base version is named on purpose: this class's reject() calls btnCancelClick(), and an
    // unqualified call would recurse without end.
    QDialog::reject();
}

// Closing the window by its frame also ends in reject(), so xReturn becomes "CANCEL" on that way
// out too.
void TfrmWQM005T::reject() { btnCancelClick(); }

void TfrmWQM005T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F2:
        e->accept();
        btnScan2PayF2Click();
        return;
    case Qt::Key_F3:
        e->accept();
        btnReconF3Click();
        return;
    case Qt::Key_Escape:
        // Handled here and not passed on, so Escape goes through the same handler as the CANCEL
        // button.
        e->accept();
        btnCancelClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
