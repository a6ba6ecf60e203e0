// "Zuridude Rewards: Redeem With Another Card": one further loyalty card's cashback for the sale.
#include "wallets/loyalty/screens/WQM088T.h"

#include "core/Connectivity.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/SysInfinity.h"
#include "wallets/loyalty/screens/LoyaltyScreens.h"
#include "wallets/loyalty/screens/WQM086T.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Redeems cashback from one more loyalty card towards the sale. The caller sets xBalance and
// xTotalDue first; the cashier then authenticates a card, which unlocks the amount, and the amount
// is checked and sent through sls_RunRedeem. Both steps work on the shared InfinityState(), so the
// name and funds needed later are copied out of it after authentication. The dialog closes as
// accepted only on status "200", and just then are the card, name and amount handed to the caller.
QString money(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }
} // namespace

TfrmWQM088T::TfrmWQM088T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM088T"));
    setWindowTitle(QStringLiteral("Zuridude Rewards: Redeem With Another Card"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("I N F I N I T Y  R E W A R D S  R E D E E M"), this));
    outer->addWidget(new QLabel(QStringLiteral("Zuridude Rewards Redeem"), this));
    auto* hint =
        new QLabel(QStringLiteral("Scan or enter the infinity cardholder number. Please wait until the card is "
                                  "successfully authenticated before proceeding with the redeem."),
                   this);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Card Number"), this), 0, 0);
    edCardNo = new QLineEdit(this);
    edCardNo->setObjectName(QStringLiteral("edCardNo"));
    edCardNo->setPlaceholderText(QStringLiteral("Ex: 760*******"));
    grid->addWidget(edCardNo, 0, 1);
    btnAuthenticate = new QPushButton(QStringLiteral("AUTHENTICATE CARD"), this);
    btnAuthenticate->setObjectName(QStringLiteral("btnAuthenticate"));
    grid->addWidget(btnAuthenticate, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Redeem Now"), this), 1, 0);
    edInfRedeem = new QLineEdit(this);
    edInfRedeem->setObjectName(QStringLiteral("edInfRedeem"));
    edInfRedeem->setAlignment(Qt::AlignRight);
    grid->addWidget(edInfRedeem, 1, 1);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(btnKeyboard, 1, 2);
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnRedeem = new QPushButton(QStringLiteral("REDEEM"), this);
    btnRedeem->setObjectName(QStringLiteral("btnRedeem"));
    // Auto-default is switched off so that Enter in a field runs only that field's returnPressed
    // handler and does not click a button as well.
    for (QPushButton* b : {btnAuthenticate, btnKeyboard, btnCancel, btnRedeem})
        b->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnRedeem);
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kAnotherCardUnit, 80);
    sbStatus->addPanel(QString());
    outer->addWidget(sbStatus);

    // Only the user's edits raise textEdited, so setText does not loop back here. The cursor is
    // restored because setText moves it to the end.
    connect(edCardNo, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = edCardNo->cursorPosition();
            edCardNo->setText(upper);
            edCardNo->setCursorPosition(at);
        }
    });
    connect(edCardNo, &QLineEdit::returnPressed, this, &TfrmWQM088T::edCardNoReturn);
    connect(edInfRedeem, &QLineEdit::returnPressed, this, &TfrmWQM088T::edInfRedeemReturn);
    connect(btnAuthenticate, &QPushButton::clicked, this, &TfrmWQM088T::btnAuthenticateClick);
    connect(btnRedeem, &QPushButton::clicked, this, &TfrmWQM088T::btnRedeemClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM088T::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM088T::btnKeyboardClick);
}

void TfrmWQM088T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A second show must not run the lines below: they would put back the offered amount and
    // disable the redeem for a card already authenticated.
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnAuthenticate, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnRedeem, QStringLiteral("F10"));
    }
    // The whole open balance is offered as the amount, so xBalance has to be set before the dialog
    // is shown. The field stays disabled until a card is authenticated.
    edInfRedeem->setText(money(xBalance));
    edInfRedeem->setEnabled(false);
    btnRedeem->setEnabled(false);
    edCardNo->setFocus();
}

double TfrmWQM088T::amount() const { return sfg_RoundValue(2, edInfRedeem->text().trimmed().toDouble()); }

void TfrmWQM088T::edCardNoReturn()
{
    if (edCardNo->text().trimmed().isEmpty()) {
        sfg_ShowWarning(QStringLiteral("Please Enter/Scan The Card Number!"));
        edCardNo->setFocus();
        return;
    }
    btnAuthenticateClick();
}

void TfrmWQM088T::btnAuthenticateClick()
{
    // One dialog serves one card: the flag is not cleared, so a further card needs a new dialog.
    if (m_authenticated)
        return;
    const QString card = edCardNo->text().trimmed().toUpper();
    if (card.isEmpty()) {
        sfg_ShowWarning(QStringLiteral("Please Enter/Scan The Card Number!"));
        edCardNo->setFocus();
        return;
    }
    TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
    // The sale's own card is refused whatever its letter case. If the sale has no card, its number
    // is blank and cannot match, since an empty entry was turned away above.
    if (card.compare(loy.CardholderNumber().trimmed(), Qt::CaseInsensitive) == 0) {
        sfg_ShowWarning(kCardAlreadyScanned);
        edCardNo->setFocus();
        edCardNo->selectAll();
        return;
    }
    if (!sfg_IsInternetConnected()) {
        sfg_ShowWarning(QStringLiteral("No Internet Connection Detected! Cannot Proceed With Card Authentication!"));
        return;
    }
    sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("Authenticating Zuridude Cardholder..."), sbStatus, 1);
    // The state is shared with other loyalty calls, so it is reset before this card's request. The
    // connection values must be filled in after the reset, not before it.
    si_ResetState();
    TInfinityState& s = InfinityState();
    s.BaseURL = loy.LoyaltySys211;
    s.XUsername = loy.LoyaltySys212;
    s.XPassword = loy.LoyaltySys213;
    s.XPlatformType = loy.LoyaltySys214;
    QString failure;
    // The steps run in order and stop at the first that fails. A true result from
    // si_AuthenticateCard is not enough: the response must hold text and StatusCode must be empty.
    // With a StatusCode of "401", for example, the failure text is the fixed message followed by
    // 401.
    if (!si_AuthenticateCard(card))
        failure = s.ErrorMessage;
    else if (s.LastResponse.isEmpty() || !s.StatusCode.isEmpty())
        failure = kAuthenticationNotSuccessful + s.StatusCode;
    else if (!si_LoadCardholderValues(s.LastResponse))
        failure = s.ErrorMessage;
    if (!failure.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("088T-AUTH-FAIL"), failure, kAnotherCardUnit,
                            QStringLiteral("btnAuthenticateClick"));
        sfg_StatusBarReset(sbStatus, 1);
        edCardNo->setFocus();
        return;
    }
    sInfinityCardholderName = s.CardholderName;
    // Funds are kept rounded to two places, like the result of amount(), so that
    // ValidateRedeemAmount compares like with like.
    sInfinityTotalAvailable = sfg_RoundValue(2, s.TotalAvailableBalance);
    m_authenticated = true;
    sfg_StatusBarMessage(QStringLiteral("Msg"), QStringLiteral("Cardholder Successfully Authenticated!"), sbStatus, 1);
    // Shows the trimmed, upper-case number that was authenticated. btnRedeemClick reads the card
    // back from this field, so making it read-only ensures that the redeem uses the same card.
    edCardNo->setText(card);
    edCardNo->setReadOnly(true);
    QPalette pale = edCardNo->palette();
    pale.setColor(QPalette::Base, QColor(234, 244, 234));
    edCardNo->setPalette(pale);
    btnAuthenticate->setEnabled(false);
    // The field must be enabled before setFocus, because a disabled widget cannot take the focus.
    edInfRedeem->setEnabled(true);
    btnRedeem->setEnabled(true);
    edInfRedeem->setFocus();
    edInfRedeem->selectAll();
}

void TfrmWQM088T::edInfRedeemReturn()
{
    sfg_StatusBarReset(sbStatus, 1);
    if (amount() > 0) {
        btnRedeemClick();
        return;
    }
    sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Amount cannot be zero!"), sbStatus, 1);
    edInfRedeem->setFocus();
}

// Checks for a positive amount first, then the card's funds, then the sale's balance. With funds
// of 50 and a balance of 30, an entry of 60 stops at the funds, 40 stops at the balance and is
// replaced by 30.00, and 30 passes. A replaced amount still returns false, so the cashier has to
// confirm it with another REDEEM.
bool TfrmWQM088T::ValidateRedeemAmount()
{
    const double a = amount();
    if (a <= 0) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kRedeemAmountNotPositive, sbStatus, 1);
        edInfRedeem->setFocus();
        return false;
    }
    if (a > sInfinityTotalAvailable) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kAnotherCardAboveFunds, sbStatus, 1);
        edInfRedeem->setFocus();
        return false;
    }
    if (a > sfg_RoundValue(2, xBalance)) {
        sfg_ShowWarning(kAnotherCardAboveBalance);
        edInfRedeem->setText(money(xBalance));
        edInfRedeem->setFocus();
        return false;
    }
    return true;
}

void TfrmWQM088T::btnRedeemClick()
{
    // F10 calls this method directly, so the state is tested here and not left to the disabled
    // button.
    if (!m_authenticated) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kAuthenticateCardFirst, sbStatus, 1);
        return;
    }
    if (!btnRedeem->isEnabled())
        return;
    // A refused amount stops here: nothing is asked or sent.
    if (!ValidateRedeemAmount())
        return;
    if (!sfg_AskYesNo(QStringLiteral("Info"), QStringLiteral("Proceed with redeem?")))
        return;
    const double a = amount();
    const QString card = edCardNo->text().trimmed();
    // Returns nothing, which allows "return fail(...)" in a void method. The dialog stays open
    // after the message, with the card and amount still in place.
    const auto fail = [this](const QString& text) {
        sfg_ShowSystemError(QStringLiteral("088T-REDEEM-FAIL"), kRedeemProcessError + text, kAnotherCardUnit,
                            QStringLiteral("btnRedeemClick"));
    };
    TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
    // A blank number is drawn with the redeem's record, after the link check.
    if (loy.LoyaltyDocNo().trimmed() == QLatin1String("0"))
        return fail(QStringLiteral("Invalid document number generated. The redeem cannot be sent."));
    if (!sfg_IsInternetConnected())
        return fail(QStringLiteral("No Internet Connection Detected! Cannot proceed with redeem."));
    // The general request values go in first. The card and amount follow, so that this card's
    // values stand whatever the fill has put in those two fields.
    slc_FillRequestState(xTotalDue);
    TInfinityState& s = InfinityState();
    s.CardNo = card;
    s.RedeemAmount = a;
    const QString name = sInfinityCardholderName;
    // The payment row commits with the redeem's outcome, so the cashback never goes without it.
    const TPayloadAnswer answer = sls_RunRedeem(card, name, a);
    // Status and message are copied before the test, so the caller can read them even if the
    // redeem failed and the dialog is then cancelled.
    xStatusCode = answer.xStatusCode;
    xErrorMsg = answer.xErrorMsg;
    // Only the exact text "200" counts as success; an empty status is reported as an error too.
    if (xStatusCode != QLatin1String("200"))
        return fail(QStringLiteral("Zuridude platform reported an error: ") + xErrorMsg);
    xCardNo = card;
    xCardName = name;
    xAmount = a;
    done(QDialog::Accepted);
}

// Only ends the dialog: unlike the cancel in TfrmWQM086T, it does not drop the sale's own card.
void TfrmWQM088T::btnCancelClick() { done(QDialog::Rejected); }

void TfrmWQM088T::reject() { btnCancelClick(); }

void TfrmWQM088T::btnKeyboardClick()
{
    // One button serves both fields: before authentication it edits the card number as text,
    // afterwards the amount with two decimals.
    QLineEdit* target = m_authenticated ? edInfRedeem : edCardNo;
    QVariant value = target->text();
    if (!TfrmCMN900::GetNumber(value, m_authenticated ? QStringLiteral("Redeem Now") : QStringLiteral("Card Number"),
                               m_authenticated ? TEditType::Float : TEditType::Text, m_authenticated ? 2 : 0, this))
        return;
    // The result is brought into the field's own form, since setText does not run the upper-case
    // slot: a keyed amount of 12.5 appears as "12.50".
    target->setText(m_authenticated ? money(value.toDouble()) : value.toString().toUpper());
}

void TfrmWQM088T::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnRedeemClick();
        return;
    }
    // A line edit has already sent returnPressed when Enter gets here. Stopping the key keeps
    // QDialog from acting on it again, while Esc goes on to QDialog and ends in reject.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
