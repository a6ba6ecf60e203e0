// "REDEEM LOYALTY POINTS && VOUCHERS": the tender's menu of loyalty cashback and store vouchers.
#include "wallets/vouchers/screens/WQM003TB.h"

#include "core/NotInBuild.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "wallets/loyalty/screens/WQM003TD.h"
#include "wallets/vouchers/StoreVouchers.h"
#include "wallets/vouchers/screens/WQM003TF.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Blank padding and letter case do not matter, so " y " counts as yes; an empty string and
// anything else count as no.
bool isY(const QString& v) { return v.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

// Builds one menu row, the button in column 0 and its description in column 1. Both start disabled
// and stay so until showEvent decides through enableOption, so an option is never open before the
// user's rights were looked at.
QPushButton* option(QWidget* parent, QGridLayout* grid, int row, const char* name, const char* caption,
                    const char* text)
{
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setEnabled(false);
    grid->addWidget(b, row, 0);
    auto* l = new QLabel(QLatin1String(text), parent);
    l->setWordWrap(true);
    grid->addWidget(l, row, 1);
    l->setEnabled(false);
    // The button carries its description label as a property, which lets enableOption grey both
    // from the button alone. The pointer is stored as QObject* because that is the type
    // enableOption reads back; another type there would yield null and leave the label grey.
    b->setProperty("label", QVariant::fromValue(static_cast<QObject*>(l)));
    return b;
}

void enableOption(QPushButton* b, bool on)
{
    b->setEnabled(on);
    if (auto* l = qobject_cast<QLabel*>(b->property("label").value<QObject*>()))
        l->setEnabled(on);
}

} // namespace

// Only builds the widgets. The caller fills the x... inputs after construction, so everything that
// depends on them waits for showEvent.
TfrmWQM003TB::TfrmWQM003TB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM003TB"));
    setWindowTitle(QStringLiteral("REDEEM LOYALTY POINTS && VOUCHERS"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("REDEEM REWARDS/VOUCHERS"), this));
    outer->addWidget(
        new QLabel(QStringLiteral("Allow members to spend their loyalty points in any way they want."), this));
    outer->addWidget(new QLabel(QStringLiteral("  PAYMENT BALANCE  "), this));
    auto* balance = new QHBoxLayout;
    lblCurrency = new QLabel(QStringLiteral(" ZAR "), this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    lblAmount = new QLabel(QStringLiteral("0.00"), this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    balance->addWidget(lblCurrency);
    balance->addWidget(lblAmount, 1);
    outer->addLayout(balance);
    outer->addWidget(new QLabel(QStringLiteral("SELECT AN OPTION TO COMPLETE TRANSACTION WITH"), this));
    auto* grid = new QGridLayout;
    btnInfinityF2 = option(this, grid, 0, "btnInfinityF2", "INFINITY REDEEM",
                           "Effortless cashless payments across trusted retailers.");
    btnVouchersF3 = option(this, grid, 1, "btnVouchersF3", "BREVANT VOUCHERS",
                           "Secure and quick mobile payments at your fingertips.");
    btnLoyaltyF4 = option(this, grid, 2, "btnLoyaltyF4", "LOYALTY FUNDS",
                          "Effortless cashless payments across trusted retailers.");
    outer->addLayout(grid);
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    outer->addWidget(btnCancel);
    connect(btnInfinityF2, &QPushButton::clicked, this, &TfrmWQM003TB::btnInfinityF2Click);
    connect(btnVouchersF3, &QPushButton::clicked, this, &TfrmWQM003TB::btnVouchersF3Click);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM003TB::btnCancelClick);
}

// The set-up runs on the first show only, when the caller's inputs are in place; m_shown makes
// later show events leave the labels and options as they are.
void TfrmWQM003TB::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnInfinityF2, QStringLiteral("F2"));
        ui::setKeyPicture(btnVouchersF3, QStringLiteral("F3"));
        ui::setKeyPicture(btnLoyaltyF4, QStringLiteral("F4"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    // The till parameter names the currency; when it is blank the general currency symbol stands
    // in.
    QString code = sfg_GetTillParam(QStringLiteral("CO"), 32).trimmed();
    if (code.isEmpty())
        code = sfg_CurrencySymbol();
    lblCurrency->setText(QLatin1Char(' ') + code + QLatin1Char(' '));
    lblAmount->setText(QString::number(sfg_RoundValue(2, xAmount), 'f', 2));
    const SysGlobals& g = Glob();
    // Both conditions must hold: with LoyaltyUse "Y" and xTxTp "posWLD" the option is still shut,
    // because the type is compared without regard to case.
    const bool loyalty = isY(g.LoyaltyUse) && xTxTp.compare(QLatin1String("POSWLD"), Qt::CaseInsensitive) != 0;
    enableOption(btnInfinityF2, loyalty);
    enableOption(btnVouchersF3, isY(g.UserProfile.AllowVouchers));
    enableOption(btnLoyaltyF4, false);
}

void TfrmWQM003TB::btnInfinityF2Click()
{
    // A greyed-out option's key says why it is shut.
    if (!btnInfinityF2->isEnabled()) {
        // Two things can shut the option. If the user has loyalty rights, the transaction type
        // must be the cause; otherwise the rights are.
        sfg_ShowInformation(
            isY(Glob().LoyaltyUse)
                ? QStringLiteral("Loyalty cashback cannot pay this transaction (%1).").arg(xTxTp.trimmed())
                : QStringLiteral("Loyalty cashback is refused: it is not enabled for this user's group (TIL [135])."));
        return;
    }
    TfrmWQM003TD cashback(this);
    cashback.setAmounts(xTotalDue, xTendered, xAmount);
    ui::execModal(cashback);
    // Every redeem row of the sale, earlier visits' included: the tender's loyalty field is their sum.
    QList<TRedeemRow> rows;
    QString error;
    if (slc_ReadRedeemRows(rows, error)) {
        // Adds up the stored rows instead of taking this visit's figure: 20.00 redeemed earlier
        // and 15.50 now give 35.50. If the rows cannot be read, the cashback screen's own total is
        // used.
        double total = 0;
        for (const TRedeemRow& r : std::as_const(rows))
            total += r.Amount;
        xInfAmount = sfg_RoundValue(2, total);
    } else {
        xInfAmount = cashback.xTotalRedeemed;
    }
    xRedeemStatusCode = cashback.xRedeemStatus;
    xParkSale = cashback.xParkSale;
    // The menu closes as accepted however the cashback screen ended, so the caller learns the
    // outcome from the out fields, not from the dialog result.
    done(QDialog::Accepted);
}

// Unlike the cashback option this leaves the menu open afterwards. The voucher screen's total is
// not copied here, because done() reads it from the stored rows.
void TfrmWQM003TB::btnVouchersF3Click()
{
    if (!btnVouchersF3->isEnabled()) {
        sfg_ShowInformation(QStringLiteral("Vouchers are refused: this user may not take them (Allow Vouchers)."));
        return;
    }
    TfrmWQM003TF vouchers(this);
    vouchers.xTotalDue = xTotalDue;
    ui::execModal(vouchers);
    xInfAmount = 0;
}

void TfrmWQM003TB::btnCancelClick() { done(QDialog::Rejected); }

// Escape and the window's close button arrive here from QDialog and end the same way as CANCEL.
void TfrmWQM003TB::reject() { btnCancelClick(); }

// Each way of closing the menu passes through here, CANCEL included: with stored vouchers of 50
// and 30, xVouchers is 80 even when the result is Rejected. If the read fails, xVouchers keeps its
// earlier value and the menu still closes.
void TfrmWQM003TB::done(int result)
{
    // The tender's voucher field always equals the document's store-voucher rows.
    QList<TStoreVoucherRow> rows;
    QString error;
    if (svr_ReadVoucherRows(rows, error))
        xVouchers = svr_VoucherRowsTotal(rows);
    QDialog::done(result);
}

// The keys call the handlers directly, since a disabled button emits no click and its refusal text
// would never be seen. Other keys go to QDialog, which turns Escape into reject().
void TfrmWQM003TB::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F2:
        e->accept();
        btnInfinityF2Click();
        return;
    case Qt::Key_F3:
        e->accept();
        btnVouchersF3Click();
        return;
    case Qt::Key_F4:
        // The option is always shut; its key says so.
        e->accept();
        sfg_ShowNotAvailable(btnLoyaltyF4->text());
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
