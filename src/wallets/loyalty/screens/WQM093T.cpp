// "Zuridude Rewards: Load Funds": money paid at the till loaded onto a loyalty card's wallet.
#include "wallets/loyalty/screens/WQM093T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/screens/CmnDialogBase.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/screens/WQM003T.h"
#include "wallets/loyalty/screens/WQM003TE.h"
#include "wallets/loyalty/screens/WQM086T.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace till {

namespace {

// Runs the dialog that loads money paid at the till onto a loyalty card. Control goes from
// authenticating the card, which unlocks the amount, to a confirmed load, and topUp does the work
// and keeps the payment state between attempts. The tender and payload screens are handed to topUp
// as functions. Each way out passes through mayLeave until m_closing is set, because a payment
// that was taken but not loaded must first be handed back. m_busy blocks the handlers while topUp
// is working.
QLabel* heading(const QString& text, QWidget* parent, int grow)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + grow);
    l->setFont(f);
    return l;
}

// Rounds first and then prints two decimals, so 12.5 gives "12.50". QString::number uses a dot
// whatever the system locale, which lets the C-locale parsing in this dialog read the text back.
QString amountText(double value) { return QString::number(sfg_RoundValue(2, value), 'f', 2); }

// The tender for the open top-up document; true when paid.
bool runTender()
{
    // The screen lives on the stack for one run. xReturn starts as "START" and only "OK" counts as
    // paid, so a tender that is closed without setting a result reads as unpaid.
    TfrmWQM003T tender;
    tender.move(sfg_CentreFormLeft(tender, 0), sfg_CentreFormTop(tender, -10));
    tender.xTxTp = kTopUpTxTp;
    tender.xReturn = QStringLiteral("START");
    ui::execModal(tender);
    return tender.xReturn == QLatin1String("OK");
}

TLoyaltyTopUp::PayloadAnswer runPayload(const std::function<bool(SqlBatch&)>& withOutcome, const QString& key)
{
    TfrmWQM003TE payload;
    payload.xType = QStringLiteral("LF");
    // The callback and the key must be in place before execModal, since the screen does its work
    // inside that call.
    payload.xWithOutcome = withOutcome;
    payload.xConfirmedKey = key;
    ui::execModal(payload);
    // The braces fill PayloadAnswer by position: status code, error text, then whether the outcome
    // was written. Reordering its fields would change this line's meaning.
    return {payload.xStatusCode, payload.xErrorMsg, payload.xOutcomeWritten};
}

} // namespace

TfrmWQM093T::TfrmWQM093T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM093T"));
    setWindowTitle(QStringLiteral("Zuridude Rewards: Load Funds"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(heading(QStringLiteral("L O A D   F U N D S"), this, 6));
    outer->addWidget(heading(QStringLiteral("Zuridude Load Funds: Wallet Top-Up"), this, 2));
    auto* hint =
        new QLabel(QStringLiteral("Scan or enter the infinity cardholder number. Please wait until the card is "
                                  "successfully authenticated before proceeding."),
                   this);
    hint->setWordWrap(true);
    outer->addWidget(hint);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Card Number"), this), 0, 0);
    edCardNo = new QLineEdit(this);
    edCardNo->setObjectName(QStringLiteral("edCardNo"));
    edCardNo->setPlaceholderText(QStringLiteral("Ex: 760*******"));
    edCardNo->setAlignment(Qt::AlignCenter);
    grid->addWidget(edCardNo, 0, 1);
    btnAuthenticate = new QPushButton(QStringLiteral("Authenticate Card"), this);
    btnAuthenticate->setObjectName(QStringLiteral("btnAuthenticate"));
    grid->addWidget(btnAuthenticate, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Cardholder Name"), this), 1, 0);
    edCardholderName = new QLineEdit(this);
    edCardholderName->setObjectName(QStringLiteral("edCardholderName"));
    edCardholderName->setReadOnly(true);
    // The name is filled in by authentication alone, so the field takes neither typing nor focus.
    edCardholderName->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(edCardholderName, 1, 1, 1, 2);
    outer->addLayout(grid);

    outer->addWidget(heading(QStringLiteral("P A Y M E N T   I N F O"), this, 2));
    auto* pay = new QGridLayout;
    pay->addWidget(new QLabel(QStringLiteral("Payment Amount"), this), 0, 0);
    edPayAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edPayAmount->setObjectName(QStringLiteral("edPayAmount"));
    edPayAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Limits typing to 0 through 21474836.47 with two decimals. Standard notation rules out input
    // such as 1e5, and the C locale fixes the dot as decimal separator to match how
    // btnLoadFundsClick parses the text. While the text is not acceptable, for instance empty,
    // QLineEdit does not emit returnPressed.
    auto* validator = new QDoubleValidator(0, 21474836.47, 2, edPayAmount);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    edPayAmount->setValidator(validator);
    pay->addWidget(edPayAmount, 0, 1);
    btnKeyboard = new QPushButton(QStringLiteral("..."), this);
    btnKeyboard->setObjectName(QStringLiteral("btnKeyboard"));
    // Without focus of its own, a click on this button leaves the cursor in the field being
    // edited.
    btnKeyboard->setFocusPolicy(Qt::NoFocus);
    pay->addWidget(btnKeyboard, 0, 2);
    outer->addLayout(pay);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnLoadFunds = new QPushButton(QStringLiteral("LOAD FUNDS"), this);
    btnLoadFunds->setObjectName(QStringLiteral("btnLoadFunds"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then click one
    // of them. Enter is handled in keyPressEvent instead.
    for (QPushButton* b : {btnAuthenticate, btnKeyboard, btnCancel, btnLoadFunds})
        b->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnLoadFunds);
    outer->addLayout(buttons);

    sbStatus = new ui::TillStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->addPanel(kTopUpUnit, 80);
    sbStatus->addPanel(QStringLiteral("Zuridude Rewards: Load Funds"), 200);
    sbStatus->addPanel(QString(), 260);
    outer->addWidget(sbStatus);

    // Only the two editable fields are watched, so m_lastField is null or one of these two.
    edCardNo->installEventFilter(this);
    edPayAmount->installEventFilter(this);
    // textEdited fires for the user's edits and not for setText, so the correction below does not
    // call this handler again. setText also moves the cursor to the end, so its position is put
    // back for edits made in the middle of the number.
    connect(edCardNo, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The card number is kept in capitals.
        if (text != text.toUpper()) {
            const int at = edCardNo->cursorPosition();
            edCardNo->setText(text.toUpper());
            edCardNo->setCursorPosition(at);
        }
    });
    connect(edPayAmount, &QLineEdit::returnPressed, this, [this] { btnLoadFunds->setFocus(); });
    connect(btnAuthenticate, &QPushButton::clicked, this, &TfrmWQM093T::btnAuthenticateClick);
    connect(btnLoadFunds, &QPushButton::clicked, this, &TfrmWQM093T::btnLoadFundsClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM093T::btnCancelClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM093T::btnKeyboardClick);

    // Both functions are set here, before any handler can start a load.
    topUp.captureTender = runTender;
    topUp.processPayload = runPayload;
}

void TfrmWQM093T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can receive more than one show event. The placing and the cashier check belong to
    // the first one only.
    if (m_shown)
        return;
    m_shown = true;
    // At the top of the work area, centred across it.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Uses the frame width so that the borders count. With a work area starting at 0 and 1920
        // wide and a frame of 800, the left edge is (1920 - 800) / 2 = 560.
        move(area.left() + (area.width() - frameGeometry().width()) / 2, area.top());
    }
    // Closing is posted to the event loop, so the dialog is not closed from inside its own show
    // event. m_closing is set at once, so that closing asks no question.
    if (!FormShow()) {
        m_closing = true;
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
    }
}

// Returns false when the cashier cannot be loaded, after showing the reason, and showEvent then
// closes the dialog. On success the load button and the amount stay locked until a card is
// authenticated.
bool TfrmWQM093T::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnAuthenticate, QStringLiteral("ENTER"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnLoadFunds, QStringLiteral("F10"));
    }
    QString reason;
    if (!topUp.LoadCashier(reason)) {
        sfg_ShowSystemError(QStringLiteral("093T-001"), reason, kTopUpUnit, QStringLiteral("FormShow"));
        return false;
    }
    btnLoadFunds->setEnabled(false);
    edPayAmount->setEnabled(false);
    edCardNo->setFocus();
    return true;
}

// Marks a load as running and greys the buttons. Re-enabling Load Funds unconditionally is right
// only because the one caller, btnLoadFundsClick, gets here with that button enabled.
void TfrmWQM093T::setBusy(bool busy)
{
    m_busy = busy;
    btnCancel->setEnabled(!busy);
    btnLoadFunds->setEnabled(!busy);
    btnKeyboard->setEnabled(!busy);
    // Lets the greyed buttons repaint before the blocking work starts. m_busy is already set by
    // then, so a click or key handled here is turned away by the handlers.
    QCoreApplication::processEvents();
}

// Reached from the button and from Enter. On success it locks the card number for the rest of the
// dialog's life, so loading for another card means opening the dialog again.
void TfrmWQM093T::btnAuthenticateClick()
{
    if (m_busy || !btnAuthenticate->isEnabled())
        return;
    if (edCardNo->text().trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Enter/Scan The Card Number"), sbStatus, 2);
        edCardNo->setFocus();
        return;
    }
    sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("Authenticating Zuridude Cardholder..."), sbStatus, 2);
    st_Clear_Loyalty();
    // Sets the flag directly instead of calling setBusy, because setBusy(false) would enable Load
    // Funds even after a failed authentication.
    m_busy = true;
    QString reason;
    const bool ok = topUp.AuthenticateCard(edCardNo->text(), reason);
    m_busy = false;
    if (!ok) {
        sfg_ShowSystemError(QStringLiteral("093T-002"), reason, kTopUpUnit, QStringLiteral("btnAuthenticateClick"));
        sfg_StatusBarReset(sbStatus, 2);
        edCardNo->setFocus();
        return;
    }
    sfg_StatusBarMessage(QStringLiteral("Msg"), QStringLiteral("Cardholder Successfully Authenticated"), sbStatus, 2);
    edCardholderName->setText(topUp.Card.CardholderName);
    edCardNo->setReadOnly(true);
    edCardNo->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(234, 244, 234); }"));
    btnAuthenticate->setEnabled(false);
    btnLoadFunds->setEnabled(true);
    edPayAmount->setEnabled(true);
    edPayAmount->setFocus();
    edPayAmount->selectAll();
}

void TfrmWQM093T::btnLoadFundsClick()
{
    if (m_busy)
        return;
    // F10 calls this handler even while the button is greyed, so the refusal has to be explained
    // here.
    if (!btnLoadFunds->isEnabled()) {
        sfg_StatusBarMessage(QStringLiteral("Error"), kAuthenticateCardFirst, sbStatus, 2);
        return;
    }
    sfg_StatusBarReset(sbStatus, 2);
    if (!sfg_AskYesNo(QStringLiteral("Info"), QStringLiteral("Process Wallet Top-Up?")))
        return;
    bool read = false;
    const double amount = QLocale::c().toDouble(edPayAmount->text().trimmed(), &read);
    setBusy(true);
    QString reason;
    // Text that cannot be read as a number, such as an empty field, is passed as 0, which leaves
    // the judgement of the amount to LoadFunds.
    const TLoyaltyTopUp::Outcome outcome = topUp.LoadFunds(read ? amount : 0, reason);
    setBusy(false);
    switch (outcome) {
    case TLoyaltyTopUp::Outcome::Invalid:
        sfg_StatusBarMessage(QStringLiteral("Error"), topUp.statusText, sbStatus, 2);
        edPayAmount->setFocus();
        return;
    // Nothing is shown for this outcome, and the dialog stays open with its fields as they were.
    case TLoyaltyTopUp::Outcome::Stopped:
        return;
    case TLoyaltyTopUp::Outcome::Failed: {
        // The paid amount is the one the retry loads.
        if (topUp.paid()) {
            edPayAmount->setText(amountText(topUp.Amount));
            edPayAmount->setReadOnly(true);
        }
        QString text = QStringLiteral("An error occurred while processing the wallet top-up.\r\r") + reason;
        if (topUp.loadState() == TLoyaltyTopUp::LoadState::Pending)
            text += QStringLiteral("\r\r") + kTopUpPaidNotLoaded.arg(amountText(topUp.Amount));
        sfg_ShowSystemError(QStringLiteral("093T-003"), text, kTopUpUnit, QStringLiteral("btnLoadFundsClick"));
        return;
    }
    case TLoyaltyTopUp::Outcome::Done:
        break;
    }
    completed = true;
    sfg_ShowMessage(kTopUpCompleted);
    // Set before done(), so that any reject or close event that follows goes through without
    // asking about the payment.
    m_closing = true;
    done(QDialog::Accepted);
}

// Refuses while work is running and agrees at once when nothing was paid. Otherwise leaving needs
// the cashier's consent and a successful HandBack; a "no" or a failure keeps the dialog open with
// the payment still held.
bool TfrmWQM093T::mayLeave()
{
    if (m_busy)
        return false;
    if (!topUp.paid())
        return true;
    // Must come before the hand-back question: here the funds are already on the card, and
    // returning the money as well would pay it out twice.
    if (topUp.loadState() == TLoyaltyTopUp::LoadState::LoadedNotRecorded) {
        sfg_ShowWarning(kTopUpLoadedLeave);
        return false;
    }
    if (!sfg_AskYesNo(QStringLiteral("Info"), kTopUpHandBackQuestion.arg(amountText(topUp.Amount))))
        return false;
    QString reason;
    if (!topUp.HandBack(reason)) {
        sfg_ShowSystemError(QStringLiteral("093T-004"), reason, kTopUpUnit, QStringLiteral("btnCancelClick"));
        return false;
    }
    return true;
}

void TfrmWQM093T::btnCancelClick()
{
    if (!mayLeave())
        return;
    m_closing = true;
    done(QDialog::Rejected);
}

void TfrmWQM093T::reject()
{
    // QDialog's own close handling calls reject(), so m_closing keeps a close that mayLeave has
    // already approved from asking a second time.
    if (m_closing || mayLeave()) {
        m_closing = true;
        QDialog::reject();
    }
}

void TfrmWQM093T::closeEvent(QCloseEvent* e)
{
    if (m_closing || mayLeave()) {
        m_closing = true;
        QDialog::closeEvent(e);
    } else {
        // An ignored close event leaves the window open.
        e->ignore();
    }
}

// Opens the number pad for the field that last had focus, and falls back to another when that one
// is locked.
void TfrmWQM093T::btnKeyboardClick()
{
    if (m_busy)
        return;
    QLineEdit* field = m_lastField;
    // Before authentication the fallback is the card number; afterwards that is read-only and the
    // amount is used. After a paid but failed load both are read-only, and the check below returns
    // without opening the pad.
    if (!field || field->isReadOnly() || !field->isEnabled())
        field = !edCardNo->isReadOnly() ? edCardNo : edPayAmount;
    if (field->isReadOnly() || !field->isEnabled())
        return;
    const bool card = field == edCardNo;
    QVariant value = card ? QVariant(field->text()) : QVariant(QLocale::c().toDouble(field->text()));
    if (!TfrmCMN900::GetNumber(value, card ? QStringLiteral("Card Number") : QStringLiteral("Payment Amount"),
                               card ? TEditType::Text : TEditType::Float, card ? 0 : 2, this))
        return;
    // setText does not trigger the capitals handler, so the card number is raised to capitals
    // here. An amount of 50 is written as "50.00".
    field->setText(card ? value.toString().toUpper() : amountText(value.toDouble()));
}

bool TfrmWQM093T::eventFilter(QObject* watched, QEvent* e)
{
    // The focus change is only noted; the event still goes on to the field.
    if (e->type() == QEvent::FocusIn)
        m_lastField = qobject_cast<QLineEdit*>(watched);
    return QDialog::eventFilter(watched, e);
}

void TfrmWQM093T::keyPressEvent(QKeyEvent* e)
{
    // These keys are taken before QDialog sees them, since its own handling of Escape and Enter
    // would reject the dialog or click a default button.
    switch (e->key()) {
    case Qt::Key_F10:
        e->accept();
        btnLoadFundsClick();
        return;
    case Qt::Key_Escape:
        e->accept();
        btnCancelClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter authenticates the card; in the amount it only moves on.
        e->accept();
        if (btnAuthenticate->isEnabled())
            btnAuthenticateClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
