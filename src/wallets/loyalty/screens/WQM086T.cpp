// "Zuridude Rewards: Member Authenticate": the sale's loyalty card scanned or typed and
// authenticated with the platform.
#include "wallets/loyalty/screens/WQM086T.h"

#include "core/Connectivity.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace till {

namespace {

// Takes a loyalty card number, has sma_AuthenticateMember check it, and shows the cardholder data
// that the check leaves in CurrentDocument().Loyalty. A refused or unreadable answer keeps the
// entry open for another try. An accepted one fills the read-only fields and locks the entry, and
// an unreachable platform locks it and closes the dialog as accepted. PROCEED works only after
// LockCardEntry has run. Keys call the same handlers as the buttons, so m_busy and m_locked guard
// the handlers themselves.
QLineEdit* readOnlyField(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// The 'g' format with 15 digits drops trailing zeros and hides binary noise: 12.50 shows as "12.5"
// and 100 as "100".
QString plainNumber(double value) { return QString::number(sfg_RoundValue(2, value), 'g', 15); }

} // namespace

TfrmWQM086T::TfrmWQM086T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM086T"));
    setWindowTitle(QStringLiteral("Zuridude Rewards: Member Authenticate"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("C A R D H O L D E R   A U T H E N T I C A T E"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    outer->addWidget(title);
    outer->addWidget(new QLabel(QStringLiteral("Zuridude Cardholder Authentication"), this));
    auto* hint =
        new QLabel(QStringLiteral("Scan or enter the infinity cardholder number. Please wait until the card is "
                                  "successfully authenticated before proceeding."),
                   this);
    hint->setWordWrap(true);
    outer->addWidget(hint);

    auto* entry = new QGridLayout;
    entry->addWidget(new QLabel(QStringLiteral("Card Number"), this), 0, 0);
    edCardNo = new QLineEdit(this);
    edCardNo->setObjectName(QStringLiteral("edCardNo"));
    edCardNo->setPlaceholderText(QStringLiteral("Ex: 760*******"));
    entry->addWidget(edCardNo, 0, 1);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // Without focus of its own, a click on this button leaves the cursor in the card field.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    // QDialog makes its buttons auto-default, so Enter in the card field would also click one of
    // them. Here Enter has to go through returnPressed and keyPressEvent alone.
    btnKeyboard->setAutoDefault(false);
    entry->addWidget(btnKeyboard, 0, 2);
    btnAuthenticate = new QPushButton(QStringLiteral("Authenticate Card"), this);
    btnAuthenticate->setObjectName(QStringLiteral("btnAuthenticate"));
    btnAuthenticate->setAutoDefault(false);
    entry->addWidget(btnAuthenticate, 0, 3);
    outer->addLayout(entry);

    auto* info = new QLabel(QStringLiteral("C A R D H O L D E R   I N F O"), this);
    info->setFont(big);
    outer->addWidget(info);
    auto* grid = new QGridLayout;
    edCardholderName = readOnlyField(this, "edCardholderName");
    edAllowLoadFunds = readOnlyField(this, "edAllowLoadFunds");
    edBankChangeThreshold = readOnlyField(this, "edBankChangeThreshold");
    edBalance = readOnlyField(this, "edBalance");
    edBalance->setAlignment(Qt::AlignRight);
    int row = 0;
    for (auto [caption, field] :
         {std::pair{"Name", edCardholderName}, std::pair{"Load Funds", edAllowLoadFunds},
          std::pair{"SYC Threshold", edBankChangeThreshold}, std::pair{"Total Balance", edBalance}}) {
        grid->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    outer->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnProceed = new QPushButton(QStringLiteral("PROCEED"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    for (QPushButton* b : {btnCancel, btnProceed}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(QStringLiteral("WQM086T"), 80);
    sbStatus->addPanel(QStringLiteral("Member Authenticate"));
    outer->addWidget(sbStatus);

    // textEdited fires for the user's edits but not for setText, so the rewrite does not call this
    // slot again. setText moves the cursor to the end, so its place is put back: with "7a6" and
    // the cursor after the "a", the field becomes "7A6" with the cursor still there.
    connect(edCardNo, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = edCardNo->cursorPosition();
            edCardNo->setText(upper);
            edCardNo->setCursorPosition(at);
        }
    });
    connect(edCardNo, &QLineEdit::returnPressed, this, &TfrmWQM086T::edCardNoReturn);
    connect(btnAuthenticate, &QPushButton::clicked, this, &TfrmWQM086T::btnAuthenticateClick);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM086T::btnProceedClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM086T::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM086T::btnKeyboardClick);
}

void TfrmWQM086T::placeAtTop()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Centres the window across the work area and puts it at the top edge. On an area 1920 wide
    // starting at 0, a frame 800 wide goes to x = 560.
    move(area.left() + (area.width() - frameGeometry().width()) / 2, area.top());
}

void TfrmWQM086T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first show sets the form up. Running FormShow again on a later show would disable
    // PROCEED for a card that is already locked.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWQM086T::FormShow()
{
    placeAtTop();
    sfg_StatusBarReset(sbStatus, 1);
    btnProceed->setEnabled(false);
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnAuthenticate, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnProceed, QStringLiteral("F10"));
    }
    edCardNo->setFocus();
}

// Text made only of spaces passes the isEmpty test here and is caught by the trimmed test in
// btnAuthenticateClick.
void TfrmWQM086T::edCardNoReturn()
{
    sfg_StatusBarReset(sbStatus, 1);
    if (!edCardNo->text().isEmpty()) {
        btnAuthenticateClick();
        return;
    }
    sfg_StatusBarMessage(QStringLiteral("Error"), kEnterCardNumber, sbStatus, 1);
    edCardNo->setFocus();
}

void TfrmWQM086T::btnAuthenticateClick()
{
    // Enter reaches this method through keyPressEvent without a click, so a disabled button alone
    // would not stop a second request.
    if (m_locked || m_busy || !btnAuthenticate->isEnabled())
        return;
    // Upper case is applied again because text set by code does not pass through the textEdited
    // slot.
    const QString card = edCardNo->text().toUpper();
    if (card.trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kEnterCardNumber, sbStatus, 1);
        edCardNo->setFocus();
        return;
    }
    // This test stands before m_busy is set and the controls are disabled, so returning here
    // leaves nothing to restore.
    if (!sfg_IsInternetConnected()) {
        sfg_ShowWarning(kNoInternetCardAuthentication);
        return;
    }
    sfg_StatusBarMessage(QStringLiteral("Info"), kAuthenticatingCardholder, sbStatus, 1);
    // Esc and F10 call their handlers directly, whatever the buttons' state. The flag makes those
    // handlers return if events are handled while the call below is waiting.
    m_busy = true;
    edCardNo->setEnabled(false);
    btnAuthenticate->setEnabled(false);
    btnCancel->setEnabled(false);
    const TMemberAnswer answer = sma_AuthenticateMember(card);
    // The controls are reopened before the answer is handled, because LockCardEntry disables
    // btnAuthenticate again. In the opposite order the reopening would undo the lock.
    m_busy = false;
    edCardNo->setEnabled(true);
    btnAuthenticate->setEnabled(true);
    btnCancel->setEnabled(true);

    switch (answer.check) {
    // PROCEED stays disabled on this path and the entry stays open, so the cashier can correct the
    // number or cancel.
    case TMemberCheck::Refused:
    case TMemberCheck::Unreadable:
        sfg_StatusBarReset(sbStatus, 1);
        sfg_ShowSystemError(QStringLiteral("086T-001"), answer.message, kMemberScreenUnit,
                            QStringLiteral("edCardNoKeyPress"));
        // Disabling the field during the request took its focus away. It is given back for each
        // status code except "0".
        if (answer.statusCode.trimmed() != QLatin1String("0"))
            edCardNo->setFocus();
        return;
    case TMemberCheck::Accepted: {
        placeAtTop();
        // The values come from the sale's document and not from the answer, so this relies on
        // sma_AuthenticateMember having stored them there.
        TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
        edCardholderName->setText(loyalty.CardholderName());
        edAllowLoadFunds->setText(loyalty.AllowLoadFunds());
        edBankChangeThreshold->setText(plainNumber(loyalty.SaveYourChangeThreshold()));
        edBalance->setText(plainNumber(loyalty.TotalAvailableBalance()));
        // This warning and the next one do not refuse the card: the entry is locked and PROCEED
        // opened after them all the same.
        if (loyalty.AllowLoadFunds().compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
            sfg_ShowWarning(kLoadFundsNotAllowed);
        // The threshold is rounded before the test, so 0.99 gives the warning while 0.996 counts
        // as 1.00 and does not.
        if (sfg_RoundValue(2, loyalty.SaveYourChangeThreshold()) < 1)
            sfg_ShowWarning(kNoChangeThreshold);
        LockCardEntry();
        sfg_StatusBarMessage(QStringLiteral("Msg"), kCardholderAuthenticated, sbStatus, 1);
        return;
    }
    case TMemberCheck::Offline:
    case TMemberCheck::Unreachable:
        // The card stays with the sale on its defaults; rewards are processed later.
        sfg_ShowWarning(answer.message);
        // The lock must come first, since btnProceedClick refuses while PROCEED is disabled. The
        // dialog then closes as accepted, so that result alone does not prove that the platform
        // confirmed the card.
        LockCardEntry();
        btnProceedClick();
        return;
    }
}

// The lock is one-way: nothing in this class clears m_locked, so another card needs a new dialog.
// The field becomes read-only instead of disabled, which keeps the number readable, and the pale
// background marks it as settled.
void TfrmWQM086T::LockCardEntry()
{
    m_locked = true;
    edCardNo->setReadOnly(true);
    QPalette pale = edCardNo->palette();
    pale.setColor(QPalette::Base, QColor(234, 244, 234));
    edCardNo->setPalette(pale);
    btnAuthenticate->setEnabled(false);
    btnProceed->setEnabled(true);
    btnProceed->setFocus();
}

void TfrmWQM086T::btnProceedClick()
{
    if (m_busy)
        return;
    // F10 arrives here even while the button is disabled, so the method tests the button itself
    // and tells the cashier what to do first.
    if (!btnProceed->isEnabled()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kAuthenticateCardFirst, sbStatus, 1);
        return;
    }
    done(QDialog::Accepted);
}

void TfrmWQM086T::btnCancelClick()
{
    if (m_busy)
        return;
    // Cancelling also undoes an authentication that already succeeded: if the sale holds a card
    // number by now, the card is dropped before the dialog closes.
    if (!CurrentDocument().Loyalty.CardholderNumber().trimmed().isEmpty())
        sma_DropCard();
    done(QDialog::Rejected);
}

// Qt also calls reject when the window is closed, so that way out drops the card too. While a
// request is running btnCancelClick returns without closing, and the window stays open.
void TfrmWQM086T::reject() { btnCancelClick(); }

void TfrmWQM086T::btnKeyboardClick()
{
    if (m_locked || m_busy)
        return;
    QVariant value = edCardNo->text();
    // A false result leaves the field as it was. Upper case is needed here because setText does
    // not trigger the textEdited slot.
    if (TfrmCMN900::GetNumber(value, QStringLiteral("Card Number"), TEditType::Text, 0, this))
        edCardNo->setText(value.toString().toUpper());
}

void TfrmWQM086T::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnProceedClick();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        btnCancelClick();
        return;
    }
    // With the focus in the card field, returnPressed has already handled Enter, and handling it
    // here too would authenticate twice. Once the card is locked, btnAuthenticateClick returns at
    // once, so Enter then has no effect.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !edCardNo->hasFocus()) {
        e->accept();
        btnAuthenticateClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
