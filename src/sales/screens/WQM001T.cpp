// The account details screen: the debtor of an account sale or return.
#include "sales/screens/WQM001T.h"

#include "core/DebtorReads.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/DebtorPickers.h"
#include "core/screens/TillEditKit.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ShutKeys.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "sales/AccountStart.h"
#include "sales/SaleStart.h"
#include "tender/TenderDispatch.h"
#include "core/TillStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM001T");
const QString kModule = QStringLiteral("XTILL001");
const QString kDataUnit = QStringLiteral("DataUTIL");
const QString kProcess = QStringLiteral("Process_AccountNo");
const QString kReadOnlyColour = QStringLiteral("#FFFAE6");

// Serves two cases: the status bar text for an empty account, and the message for F10 while
// Proceed is hidden.
const QString kSelectAccount = QStringLiteral("PLEASE SELECT A DEBTORS ACCOUNT");
const QString kDefaultCash = QStringLiteral("You cannot select the Default Cash Account");
const QString kNotFound = QStringLiteral("Selected Account NOT FOUND");

bool isOneOf(const QString& value, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (value == QLatin1String(c))
            return true;
    return false;
}

// A maxLength of 0 sets no limit of its own and leaves Qt's default, as for the account and name
// fields.
QLineEdit* field(const QString& name, int maxLength, bool upper, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (upper)
        e->setValidator(new UpperCaseValidator(e));
    return e;
}

QLabel* money(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("0.00"), parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(110);
    l->setStyleSheet(QStringLiteral("background-color: ") + kReadOnlyColour);
    return l;
}

QString amount(double v) { return QString::number(v, 'f', 2); }

QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(130, 48);
    // In a QDialog, Enter clicks an auto-default button. Here Enter belongs to the fields, through
    // eventFilter.
    b->setAutoDefault(false);
    // Pressing a button never leaves the account field, so it never validates on its own.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TfrmWQM001T::TfrmWQM001T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM001T"));
    setWindowTitle(QStringLiteral("Capture Account Details"));
    setModal(true);

    edAccount = field(QStringLiteral("edAccount"), 0, true, this);
    edName = field(QStringLiteral("edName"), 0, false, this);
    edName->setStyleSheet(QStringLiteral("background-color: ") + kReadOnlyColour);
    edDelAddress1 = field(QStringLiteral("edDelAddress1"), 40, false, this);
    edDelAddress2 = field(QStringLiteral("edDelAddress2"), 40, false, this);
    edDelAddress3 = field(QStringLiteral("edDelAddress3"), 40, false, this);
    edDelAddress4 = field(QStringLiteral("edDelAddress4"), 40, false, this);
    edCellphone = field(QStringLiteral("edCellphone"), 40, false, this);
    edContact = field(QStringLiteral("edContact"), 20, false, this);
    edVATNumber = field(QStringLiteral("edVATNumber"), 20, true, this);
    btnSearch = button(QStringLiteral("btnSearch"), QStringLiteral("?"), this);
    btnSearch->setMinimumSize(48, 32);
    btnSearch->setShortcut(QKeySequence(Qt::Key_F5));
    // The filter sees Enter and the loss of focus before these two fields do. The account field is
    // checked when it is left, and Enter in the VAT number proceeds.
    edAccount->installEventFilter(this);
    edVATNumber->installEventFilter(this);

    auto* form = new QGridLayout;
    int row = 0;
    form->addWidget(new QLabel(QStringLiteral("Customer Account"), this), row, 0);
    form->addWidget(edAccount, row, 1);
    form->addWidget(btnSearch, row, 2);
    form->addWidget(edName, ++row, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Delivery Address"), this), ++row, 0);
    form->addWidget(edDelAddress1, row, 1, 1, 2);
    form->addWidget(edDelAddress2, ++row, 1, 1, 2);
    form->addWidget(edDelAddress3, ++row, 1, 1, 2);
    form->addWidget(edDelAddress4, ++row, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Cellphone No."), this), ++row, 0);
    form->addWidget(edCellphone, row, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Contact Person"), this), ++row, 0);
    form->addWidget(edContact, row, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Customer VAT No."), this), ++row, 0);
    form->addWidget(edVATNumber, row, 1, 1, 2);

    grpBalances = new QGroupBox(QStringLiteral("[ Balances ]"), this);
    grpBalances->setObjectName(QStringLiteral("grpBalances"));
    lblCurrent = money(QStringLiteral("lblCurrent"), grpBalances);
    lbl30Days = money(QStringLiteral("lbl30Days"), grpBalances);
    lbl60Days = money(QStringLiteral("lbl60Days"), grpBalances);
    lblOver60 = money(QStringLiteral("lblOver60"), grpBalances);
    lblTotalOwing = money(QStringLiteral("lblTotalOwing"), grpBalances);
    lblCreditLimit = money(QStringLiteral("lblCreditLimit"), grpBalances);
    lblBalanceDate = new QLabel(QStringLiteral("Balances as at :"), grpBalances);
    lblBalanceDate->setObjectName(QStringLiteral("lblBalanceDate"));
    auto* balances = new QGridLayout(grpBalances);
    const QStringList captions{QStringLiteral("Current"),     QStringLiteral("30 Days"),
                               QStringLiteral("60 Days"),     QStringLiteral("Over 60 Days"),
                               QStringLiteral("Total Owing"), QStringLiteral("Credit Limit")};
    // Captions and values are paired by index, so a new balance needs its entry at the same
    // position in both lists.
    const QList<QLabel*> values{lblCurrent, lbl30Days, lbl60Days, lblOver60, lblTotalOwing, lblCreditLimit};
    for (int i = 0; i < captions.size(); ++i) {
        balances->addWidget(new QLabel(captions[i], grpBalances), 0, i);
        balances->addWidget(values[i], 1, i);
    }
    balances->addWidget(lblBalanceDate, 2, 0, 1, int(captions.size()));

    btnSupervisor = button(QStringLiteral("btnSupervisor"), QStringLiteral("Supervisor"), this);
    btnAbort = button(QStringLiteral("btnAbort"), QStringLiteral("Abort"), this);
    btnProceed = button(QStringLiteral("btnProceed"), QStringLiteral("Proceed"), this);
    btnProceed->setShortcut(QKeySequence(Qt::Key_F10));
    btnKeyboard = button(QStringLiteral("btnKeyboard"), QStringLiteral("Keyboard"), this);
    kbTouch = new TTouchKeyboard(this, 44, true);
    kbTouch->setObjectName(QStringLiteral("kbTouch"));
    kbTouch->hide();

    stbMain = new ui::TillStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->addPanel(kUnit, 80);
    stbMain->addPanel();

    tmrPoll = new ui::TillTimer(this);
    // The first poll comes almost at once; pollTick then lengthens the interval to 2000 ms.
    tmrPoll->setInterval(10);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnKeyboard);
    buttons->addStretch();
    buttons->addWidget(btnSupervisor);
    buttons->addWidget(btnAbort);
    buttons->addWidget(btnProceed);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(grpBalances);
    outer->addLayout(buttons);
    outer->addWidget(kbTouch);
    outer->addWidget(stbMain);
    sfg_NoDefaultButtons(this);

    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM001T::searchClick);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM001T::proceedClick);
    // F10 before an account is accepted says what is missing.
    (new ui::ShutKeys(this))->add(btnProceed, [] { sfg_ShowInformation(kSelectAccount); });
    connect(btnAbort, &QPushButton::clicked, this, &TfrmWQM001T::abortClick);
    connect(btnKeyboard, &QPushButton::clicked, this, &TfrmWQM001T::keyboardClick);
    connect(tmrPoll, &ui::TillTimer::OnTimer, this, &TfrmWQM001T::pollTick);
}

void TfrmWQM001T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can get further show events, for example when it is hidden and shown again. Without
    // this mark, such an event would hide Proceed and the balances of an account already accepted.
    if (property("shownOnce").toBool())
        return;
    setProperty("shownOnce", true);
    sfg_SetCursor(QStringLiteral("BUSY"));
    tmrPoll->stop();
    if (ui::isKeyboardLayout()) {
        btnKeyboard->hide();
        ui::setKeyPicture(btnSearch, QStringLiteral("F5"));
        ui::setKeyPicture(btnSupervisor, QStringLiteral("F9"));
        ui::setKeyPicture(btnProceed, QStringLiteral("F10"));
        ui::setKeyPicture(btnAbort, QStringLiteral("ESC"));
    }
    xReturn = false;
    btnSupervisor->hide();
    btnProceed->hide();
    grpBalances->hide();
    sfg_SetCursor(QStringLiteral("RESET"));
    edAccount->setFocus();
}

// Turns Enter and the loss of focus into checks of the account. A handled Enter is swallowed, so
// the dialog does not act on it as well. A FocusOut is passed on after the check, because the line
// edit still needs it for its own state.
bool TfrmWQM001T::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && watched == edAccount) {
            // Enter leaves the field: an accepted account moves on to the name, a refused one
            // keeps the focus.
            if (edAccount->isReadOnly() || edAccount->text().trimmed().isEmpty())
                focusNextChild();
            else
                accountLeft();
            return true;
        }
        if (enter && watched == edVATNumber) {
            proceedClick();
            return true;
        }
    } else if (e->type() == QEvent::FocusOut && watched == edAccount && isVisible()) {
        accountLeft();
    }
    return QDialog::eventFilter(watched, e);
}

// Moves the focus back but keeps the text, so that the cashier can correct it.
void TfrmWQM001T::refuse() { edAccount->setFocus(); }

// Returns false only when Process_AccountNo turned the account down. An empty field, an account
// already accepted and a check still in progress all count as no objection. The test of
// m_validating matters because a message box or picker opened during the check takes the focus
// away, which sends another FocusOut here.
bool TfrmWQM001T::accountLeft()
{
    if (m_validating || edAccount->isReadOnly())
        return true;
    btnProceed->hide();
    if (edAccount->text().trimmed().isEmpty())
        return true;
    if (Process_AccountNo())
        return true;
    // A credit stop closes the dialog from inside Process_AccountNo; a closed dialog must not be
    // given the focus again.
    if (isVisible())
        refuse();
    return false;
}

// Works on an accepted account too: Proceed is hidden and the account, whether newly picked or
// unchanged, has to pass Process_AccountNo again.
void TfrmWQM001T::searchClick()
{
    if (m_validating)
        return;
    btnProceed->hide();
    // The picker takes the focus from the account field: that is no leaving of it.
    m_validating = true;
    SelectDebtor();
    m_validating = false;
    // Runs after a cancelled picker as well, so text that was already in the field is still
    // checked. The flag has to be cleared first, or Process_AccountNo would return false at once.
    if (!edAccount->text().trimmed().isEmpty() && !Process_AccountNo() && isVisible())
        refuse();
}

// Copies the chosen account and name into the fields without checking them; that is left to the
// caller. A cancelled picker changes neither field and returns false.
bool TfrmWQM001T::SelectDebtor()
{
    const TDebtorChoice choice = sdp_PickDebtor();
    if (!choice.chosen()) {
        edAccount->setFocus();
        return false;
    }
    edAccount->setText(choice.xAccount);
    edName->setText(choice.xName);
    return true;
}

// Takes the account from the field through its checks and returns true when it may be used. The
// order is: debtor row, status, sale type, balance requests, screen fields, local balance, credit
// limit. A failure puts the focus back on the account and leaves Proceed hidden, except that a
// credit stop closes the dialog. The document header is read and changed along the way, before the
// cashier has pressed Proceed.
bool TfrmWQM001T::Process_AccountNo()
{
    if (m_validating)
        return false;
    m_validating = true;
    // Clears m_validating on each way out, but only while the dialog is still open. When a credit
    // stop has closed it, abortClick has set the flag on purpose, and it must stay set so that
    // late focus events start no new check.
    struct Guard {
        TfrmWQM001T* screen;
        ~Guard()
        {
            if (screen->isVisible())
                screen->m_validating = false;
        }
    } guard{this};

    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    auto status = [this](const QString& kind, const QString& text) { sfg_StatusBarMessage(kind, text, stbMain, 1); };
    sfg_StatusBarReset(stbMain, 1);
    // Withdraws an earlier acceptance first, so that a failure further down cannot leave Proceed
    // showing for the previous account.
    setEntryState(false);

    QString account = edAccount->text().trimmed();
    // A "?" typed as the account opens the picker. The field is cleared first, so a cancel leaves
    // it empty.
    if (account == QLatin1String("?")) {
        edAccount->clear();
        if (!SelectDebtor()) {
            refuse();
            return false;
        }
        account = edAccount->text().trimmed();
    }
    if (account.isEmpty()) {
        status(QStringLiteral("Error"), kSelectAccount);
        refuse();
        return false;
    }
    // POSCSR is not in this list, so the default cash account passes for it. Case is ignored, and
    // a blank default never matches because the account is known to be non-empty here.
    if (isOneOf(h.TxTp, {"POSCSH", "POSASL", "POSART"}) &&
        account.compare(g.DefaultCashAccount.trimmed(), Qt::CaseInsensitive) == 0) {
        status(QStringLiteral("Error"), kDefaultCash);
        refuse();
        return false;
    }

    bool found = false;
    // The return value tells whether the read worked, and found whether there is such a debtor. A
    // failed read must not be taken for an unknown account.
    if (!su_ReadDebMst(account, found)) {
        status(QStringLiteral("Error"), g.LastErrorText);
        refuse();
        return false;
    }
    // An unknown account opens the picker instead of being refused outright; the not-found text
    // appears only if the picker is cancelled. The picked account is then read like a typed one,
    // since the checks below need its row.
    if (!found) {
        if (!SelectDebtor()) {
            status(QStringLiteral("Error"), kNotFound);
            refuse();
            return false;
        }
        account = edAccount->text().trimmed();
        if (!su_ReadDebMst(account, found)) {
            status(QStringLiteral("Error"), g.LastErrorText);
            refuse();
            return false;
        }
        if (!found) {
            refuse();
            return false;
        }
    }
    // Has to come after a row was found and before the tests below, which take the debtor's status
    // and sale type from the document header.
    su_ReadDebMstFields();

    // "C" refuses the account and "I" shows a message and goes on. "H" needs a supervisor for any
    // document, "T" only for POSASL and POSCSH, so a "T" debtor passes on a POSART without a
    // prompt. Other codes pass.
    const QString debtorStatus = h.DebtorStatus.trimmed();
    if (debtorStatus == QLatin1String("C")) {
        status(QStringLiteral("Error"), QStringLiteral("Debtor Account Status is CLOSED"));
        sfg_ShowSystemError(QStringLiteral("001T-01"), QStringLiteral("Debtors Account is CLOSED"), kModule, kProcess);
        refuse();
        return false;
    }
    if (debtorStatus == QLatin1String("I"))
        status(QStringLiteral("Msg"), QStringLiteral("Debtor Account Status is Inactive - But Allowed to Continue"));
    const bool hold = debtorStatus == QLatin1String("H");
    const bool stopped = debtorStatus == QLatin1String("T") && isOneOf(h.TxTp, {"POSASL", "POSCSH"});
    if (hold || stopped) {
        status(QStringLiteral("Error"),
               hold ? QStringLiteral("Account is on HOLD : Supervisor Override Required")
                    : QStringLiteral("Account is Temporary STOPPED : Supervisor Override Required"));
        // Without the override the supervisor is cleared from the header, so none stays on the
        // document after the refusal.
        if (!ssv_Authorise(QStringLiteral("TIL"), 40, QStringLiteral("N"), QString())) {
            h.Supervisor.clear();
            refuse();
            return false;
        }
    }

    // "A" shuts out POSCSH and POSCSR, and "C" shuts out POSASL and POSART. Any other value, blank
    // included, passes both tests.
    const QString saleType = h.SaleType.trimmed();
    if (saleType == QLatin1String("A") && isOneOf(h.TxTp, {"POSCSH", "POSCSR"})) {
        sfg_ShowSystemError(QStringLiteral("001T-02"),
                            QStringLiteral("This Debtor is only allowed to use ACCOUNT SALES/RETURNS"), kModule,
                            kProcess);
        refuse();
        return false;
    }
    if (saleType == QLatin1String("C") && isOneOf(h.TxTp, {"POSASL", "POSART"})) {
        sfg_ShowSystemError(QStringLiteral("001T-03"),
                            QStringLiteral("This Debtor is only allowed to use CASH SALES/RETURNS"), kModule, kProcess);
        refuse();
        return false;
    }

    if (isOneOf(h.TxTp, {"POSASL", "POSART"})) {
        // Stops polling for an earlier account before new requests are queued; otherwise a tick
        // could read with the old request time.
        tmrPoll->stop();
        TBalanceRequests requests;
        if (!sas_QueueBalanceRequests(account, requests)) {
            sfg_ShowSystemError(requests.code, requests.message, kUnit, kProcess);
            refuse();
            return false;
        }
        // Both reads in pollTick pass this time on, which ties them to this request. The interval
        // is set back to 10 ms because an earlier pollTick may have left it at 2000.
        m_requestedAt = requests.requestedAt;
        tmrPoll->setInterval(10);
        tmrPoll->start();
    }

    edAccount->setText(account);
    edName->setText(h.Name);
    edDelAddress1->setText(h.DeliveryAddress1);
    edDelAddress2->setText(h.DeliveryAddress2);
    edDelAddress3->setText(h.DeliveryAddress3);
    edDelAddress4->setText(h.DeliveryAddress4);
    edCellphone->setText(h.CellPhone);
    edContact->setText(h.Contact);
    edVATNumber->setText(h.VATNumber);
    h.VATIndicator = QStringLiteral("I");

    if (!isOneOf(h.TxTp, {"POSCSH", "POSCSR"})) {
        // A debtor with a main account is judged by that account's balance; without one, its own
        // balance is read.
        const QString balanceAccount = h.MainAccount.trimmed().isEmpty() ? account : h.MainAccount.trimmed();
        if (!su_ReadDebBal(balanceAccount, g.SessionPeriod)) {
            sfg_ShowSystemError(QStringLiteral("001T-04"), g.LastErrorText, kUnit, kProcess);
            refuse();
            return false;
        }
    }
    // With a limit of 5000 and a balance of 5200 this gives -200. A balance of exactly 5000 gives
    // 0, which creditStop also treats as exceeded, since it lets through only amounts above 0.
    h.OpenToBuy = h.CreditLimit - h.Balance;

    // creditStop has already closed the dialog when it returns true, so there is no refuse() here.
    if (creditStop())
        return false;

    // Only "N" locks the customer fields; a blank parameter leaves them open for changes.
    const bool editable = sfg_GetTillParam(QStringLiteral("USER"), 3).trimmed() != QLatin1String("N");
    for (QLineEdit* e :
         {edName, edDelAddress1, edDelAddress2, edDelAddress3, edDelAddress4, edCellphone, edContact, edVATNumber})
        e->setReadOnly(!editable);
    // The account becomes read-only before the focus moves on, so the FocusOut that follows finds
    // nothing to check.
    setEntryState(true);
    edName->setFocus();
    return true;
}

// Returns true when the sale was stopped and the dialog closed, and false when it may go on. It
// applies to POSASL only. An exceeded limit is passed over under rule "I", asked about under "W"
// and stopped under "S"; any other rule lets the sale continue.
bool TfrmWQM001T::creditStop()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    if (h.TxTp != QLatin1String("POSASL"))
        return false;
    const QString rule = h.LimitChk.trimmed();
    // The limit of the debtor row and the local balance, before any answer arrives.
    if (rule == QLatin1String("I") || h.OpenToBuy > 0)
        return false;
    if (rule == QLatin1String("W")) {
        if (sfg_AskYesNo(QStringLiteral("CREDIT LIMIT WARNING"),
                         QStringLiteral("THE CREDIT LIMIT HAS BEEN EXCEEDED\rCONTINUE WITH THE SALE")))
            return false;
        abortClick();
        return true;
    }
    if (rule == QLatin1String("S")) {
        sfg_ShowSystemError(QStringLiteral("001T-05"),
                            QStringLiteral("CREDIT LIMIT EXCEEDED\rTHIS TRANSACTION WILL BE STOPPED"), kModule,
                            kProcess);
        abortClick();
        return true;
    }
    return false;
}

// Switches the screen between typing an account and having one accepted. Other methods read that
// state from the widgets: proceedClick from the hidden button, accountLeft and eventFilter from
// the read-only field. These settings therefore have to change together.
void TfrmWQM001T::setEntryState(bool accepted)
{
    btnProceed->setVisible(accepted);
    edAccount->setReadOnly(accepted);
    edAccount->setFocusPolicy(accepted ? Qt::NoFocus : Qt::StrongFocus);
    edAccount->setStyleSheet(accepted ? QStringLiteral("background-color: ") + kReadOnlyColour : QString());
}

// Stops the timer before reading, so no further tick arrives while an error box is open. It starts
// again if either read returns false, and each tick then repeats both reads. Polling thus goes on
// every 2000 ms until both are finished or the dialog closes.
void TfrmWQM001T::pollTick()
{
    tmrPoll->stop();
    tmrPoll->setInterval(2000);
    if (!Read_Balance())
        tmrPoll->start();
    if (!Read_CRLimit())
        tmrPoll->start();
}

// True means there is nothing more to wait for, either because the balance is shown or because the
// read failed. Ending on an error keeps the same message from coming back with each tick. False
// asks for another try.
bool TfrmWQM001T::Read_Balance()
{
    TBalanceAnswer answer;
    QString error;
    if (!sas_ReadBalanceAnswer(edAccount->text().trimmed(), m_requestedAt, answer, error)) {
        sfg_ShowSystemError(QStringLiteral("001T-06"), QStringLiteral("SQL Error on Table: DEBBalance :-\r") + error,
                            kDataUnit, QStringLiteral("Read_Balance"));
        return true;
    }
    if (!answer.found)
        return false;
    lblCurrent->setText(amount(answer.DCurr));
    lbl30Days->setText(amount(answer.D030));
    lbl60Days->setText(amount(answer.D060));
    lblOver60->setText(amount(answer.over60()));
    lblTotalOwing->setText(amount(answer.total()));
    lblBalanceDate->setText(QStringLiteral("Balances as at : ") + answer.DTODate + QStringLiteral("  [") +
                            answer.DTOTime + QStringLiteral("]"));
    grpBalances->show();
    // Lets the new figures be painted at once, while key presses and clicks stay queued and cannot
    // close the dialog in the middle of this call.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

// A limit that was found is stored and shown even if answered is still false. In that case the
// function returns false, so the limit is read again 2000 ms later and may be replaced. A failed
// read returns true and asks for no further try.
bool TfrmWQM001T::Read_CRLimit()
{
    TCreditLimitAnswer answer;
    QString error;
    if (!sas_ReadCreditLimit(edAccount->text().trimmed(), m_requestedAt, answer, error)) {
        sfg_ShowSystemError(QStringLiteral("001T-08"), QStringLiteral("SQL Error on Table: DEBMaster :-\r") + error,
                            kDataUnit, QStringLiteral("Read_CRLimit"));
        return true;
    }
    if (!answer.found)
        return false;
    CurrentDocument().Header.CreditLimit = answer.limit;
    lblCreditLimit->setText(amount(answer.limit));
    return answer.answered;
}

// Copies the fields, with the cashier's changes, into the document header; until then such changes
// exist only on the screen.
void TfrmWQM001T::proceedClick()
{
    // Enter in the VAT number also comes here without touching the button, so the hidden button
    // has to stop an account that was not accepted. isHidden() tells whether the button itself was
    // hidden, whereas isVisible() would also depend on its window.
    if (btnProceed->isHidden())
        return;
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.Account = edAccount->text().trimmed();
    h.Name = edName->text();
    h.CellPhone = edCellphone->text();
    h.Contact = edContact->text();
    h.VATNumber = edVATNumber->text();
    h.DeliveryAddress1 = edDelAddress1->text();
    h.DeliveryAddress2 = edDelAddress2->text();
    h.DeliveryAddress3 = edDelAddress3->text();
    h.DeliveryAddress4 = edDelAddress4->text();
    h.TranDate = sfg_DateString();
    xReturn = true;
    tmrPoll->stop();
    m_validating = true; // closing leaves the account field without validating it
    accept();
}

void TfrmWQM001T::abortClick()
{
    xReturn = false;
    tmrPoll->stop();
    // The flag is set before closing, so that the account field losing the focus starts no check
    // of an account being given up.
    m_validating = true;
    // The base class is named because plain reject() is overridden below to call abortClick, which
    // would never end.
    QDialog::reject();
}

// Escape and closing the window both reach QDialog::reject, so they abort in the same way as the
// button.
void TfrmWQM001T::reject() { abortClick(); }

void TfrmWQM001T::keyboardClick()
{
    kbTouch->setVisible(kbTouch->isHidden());
    adjustSize();
    edAccount->setFocus();
}

void TfrmWQM001T::closeEvent(QCloseEvent* e)
{
    tmrPoll->stop();
    QDialog::closeEvent(e);
}

// accept() and reject() both end here, so the poll timer is stopped whichever way the dialog is
// left.
void TfrmWQM001T::done(int r)
{
    tmrPoll->stop();
    QDialog::done(r);
}

} // namespace till

namespace till {

namespace {
// The values are given by position, so their order has to follow TMonitorDocument.
TMonitorDocument monitorDocument()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    return TMonitorDocument{h.TxTp, h.TempDocNo, h.Tendered, h.TenderChange};
}
} // namespace

// Opens the account document, then lets the cashier capture the debtor, and returns true when the
// sale can go on. Both ways of returning false call ssl_EndSale first, so an abort leaves no
// document begun here open.
bool ssl_RunAccountStart(TSaleStart kind)
{
    if (!ssl_BeginAccountDocument(kind)) {
        ssl_EndSale();
        return false;
    }
    bool proceed = false;
    {
        // The inner block destroys the screen before the document is ended or the loyalty screen
        // opens, so its answer is copied out first.
        TfrmWQM001T screen;
        ui::execModal(screen);
        proceed = screen.xReturn;
    }
    if (!proceed) {
        ssl_EndSale();
        return false;
    }
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    // Loyalty is asked for on an account sale, not on a return, and only if both settings are "Y"
    // and no cardholder number is present yet. Old loyalty data is cleared before the member is
    // asked for. The sale goes on whatever comes of it.
    if (kind == TSaleStart::AccountSale && sfg_GetTillParam(QStringLiteral("CO"), 93).trimmed() == QLatin1String("Y") &&
        Glob().LoyaltyUse.trimmed() == QLatin1String("Y") && loyalty.CardholderNumber().trimmed().isEmpty()) {
        st_Clear_Loyalty();
        tender_LoyaltyScreens().AuthenticateMember();
    }
    // Reached only after the cashier has proceeded, so an aborted start writes no monitor record
    // here.
    su_Write_Monitor2(QStringLiteral("SALE"), QStringLiteral("N"), monitorDocument());
    return true;
}

} // namespace till
