// The account payment screens: the list of payments, one new payment, an account's balances.
#include "cashoffice/screens/WQM060T.h"

#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/Clock.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "core/MainMenu.h"
#include "core/NotInBuild.h"
#include "core/screens/DebtorPickers.h"
#include "core/screens/TillEditKit.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/SysTempFiles.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"
#include "tender/screens/WQM003T.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace till {

namespace {
// Lists a day's account payments, takes new ones, reverses or re-prints them, and shows an
// account's ageing. TfrmWQM060T owns the list and the recycler inventory; it opens TfrmWQM040T for
// one payment, which in turn opens TfrmWQM041T for the balances. The screens and the tender share
// the current document, so the list prepares it before a payment and clears it afterwards. A
// payment goes from account to tender to storage to receipt, and a reversal from card refund to
// storage to cash payout. After either, the list is read again and the recycler counted again.
const QString kListUnit = QStringLiteral("WQM060T");
const QString kPaymentUnit = QStringLiteral("WQM040T");
const QString kAgeingUnit = QStringLiteral("WQM041T");
const QString kLoadingTender = QStringLiteral("Loading Tender Screen....");

// Two different devices with similar flags: CashCollectActive stands for the recycler, which the
// list counts and pays out from, and CashDeviceActive for the cash unit, which makes the amount
// field read-only.
bool recyclerActive() { return Glob().CashCollectActive == QLatin1String("Y"); }
bool cashUnitActive() { return Glob().CashDeviceActive == QLatin1String("Y"); }

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(130, 52);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
    // press one. Here Enter has to stay with the field, such as the date that lists on
    // returnPressed.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* field(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

// Holds a replacement for the debtor picker, created on first use. While it is empty,
// sap_PickDebtor opens the real picker.
std::function<TDebtorPick()>& pickerOverride()
{
    static std::function<TDebtorPick()> picker;
    return picker;
}

// The tender screen for the open document; true when it was tendered.
bool runTender(const QString& txTp)
{
    TfrmWQM003T tender;
    tender.xTxTp = txTp;
    // Set before the screen runs, so that leaving the tender without finishing cannot read as
    // "OK".
    tender.xReturn = QStringLiteral("START");
    ui::execModal(tender);
    return tender.xReturn == QLatin1String("OK");
}
} // namespace

// Replaces the picker for every later call; an empty function brings the real one back.
void sap_SetDebtorPicker(std::function<TDebtorPick()> picker) { pickerOverride() = std::move(picker); }

// Callers go on only when xReturn is "OK". When nobody was chosen the default pick is returned,
// without an account or a name.
TDebtorPick sap_PickDebtor()
{
    if (pickerOverride())
        return pickerOverride()();
    const TDebtorChoice choice = sdp_PickDebtor(TDebtorPickerLayout::Touch);
    TDebtorPick pick;
    if (choice.chosen())
        pick = {QStringLiteral("OK"), choice.xAccount, choice.xName};
    return pick;
}

// ---- the list ----

TfrmWQM060T::TfrmWQM060T(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Account Payments"));
    setModal(true);
    resize(1100, 640);
    edDate = field(this, "edDate");
    btnSelect = button(this, "btnSelect", QStringLiteral("Select"));
    // The ten headings follow the order of the cells in BuildGrid, where the columns from index 5,
    // Amount, onwards are right-aligned. A new column has to be added in both places.
    grid = new QTableWidget(0, 10, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Status"), QStringLiteral("Account"), QStringLiteral("Name"),
                                     QStringLiteral("DocNo"), QStringLiteral("Reference"), QStringLiteral("Amount"),
                                     QStringLiteral("Cash"), QStringLiteral("Credit Cards"), QStringLiteral("Vouchers"),
                                     QStringLiteral("Wallets")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    btnNew = button(this, "btnNew", QStringLiteral("New Payment"));
    btnReprint = button(this, "btnReprint", QStringLiteral("Re-Print Slip"));
    btnReverse = button(this, "btnReverse", QStringLiteral("Reverse Payment"));
    btnClose = button(this, "btnClose", QStringLiteral("  Close"));
    StatusBar = new ui::TillStatusBar(this);
    StatusBar->addPanel(kListUnit, 90);
    StatusBar->addPanel();
    StatusBar->setOwnerDrawn(1, true);
    pnlIndicators = new TDispensablePanel(this);
    pnlIndicators->setObjectName(QStringLiteral("pnlIndicators"));
    pnlIndicators->hide();
    tmInventoryOperation = new ui::TillTimer(this);
    tmInventoryOperation->setObjectName(QStringLiteral("tmInventoryOperation"));
    // Fires once, 100 ms after each start, so the handler that started it returns to the event
    // loop before the inventory begins.
    tmInventoryOperation->setInterval(100);
    tmInventoryOperation->setSingleShot(true);

    auto* top = new QHBoxLayout;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Payment Date"), edDate);
    top->addLayout(form);
    top->addWidget(btnSelect);
    top->addStretch();
    top->addWidget(pnlIndicators);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addWidget(btnReprint);
    buttons->addWidget(btnReverse);
    buttons->addStretch();
    buttons->addWidget(btnNew);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(grid, 1);
    outer->addLayout(buttons);
    outer->addWidget(StatusBar);

    // Close takes the same way as Esc, through reject() to done(), so the recycler session is
    // closed on either.
    connect(btnClose, &QPushButton::clicked, this, &TfrmWQM060T::reject);
    connect(btnNew, &QPushButton::clicked, this, &TfrmWQM060T::btnNewClick);
    connect(btnReprint, &QPushButton::clicked, this, &TfrmWQM060T::btnReprintClick);
    connect(btnReverse, &QPushButton::clicked, this, &TfrmWQM060T::btnReverseClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmWQM060T::BuildGrid);
    // The keyboard layout hides Select, and Enter in the date field then lists the day. An empty
    // date is refused with a message instead of being searched for.
    connect(edDate, &QLineEdit::returnPressed, this, [this] {
        if (!edDate->text().trimmed().isEmpty())
            BuildGrid();
        else
            sco_SayKeyShut(kNoDateToList);
    });
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM060T::tmInventoryOperationTimer);
}

TfrmWQM060T::~TfrmWQM060T() = default;

void TfrmWQM060T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog gets a show event each time it is shown; the setup and the first listing run once.
    if (m_started)
        return;
    m_started = true;
    if (ui::isKeyboardLayout())
        btnSelect->hide();
    ui::setKeyPicture(btnNew, QStringLiteral("INS"));
    ui::setKeyPicture(btnReprint, QStringLiteral("F5"));
    ui::setKeyPicture(btnReverse, QStringLiteral("F9"));
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    edDate->setText(sfg_DateText(Clock::today()));
    if (!BuildGrid()) {
        // Closing is queued because the dialog is still inside its own show event. The base done()
        // is enough here, since the recycler has not been started yet.
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    if (recyclerActive()) {
        gci().gci_DeviceOpen = false;
        startInventory();
    }
}

// Compares text, not dates: the field has to read exactly as sfg_DateText writes today, apart from
// spaces around it. Today's date typed in another format counts as another day.
bool TfrmWQM060T::today() const { return edDate->text().trimmed() == sfg_DateText(Clock::today()); }

// Reads the payments of the date in the field and fills the grid in the same order as m_rows. On a
// read error the message is shown and the grid keeps what it had; showEvent then closes the
// screen, while later callers leave it open.
bool TfrmWQM060T::BuildGrid()
{
    QString error;
    if (!sap_ReadPayments(edDate->text().trimmed(), m_rows, error)) {
        sfg_ShowSystemError(QStringLiteral("060T-002"), QStringLiteral("SQL Error on Table: DOCHeader :-\r") + error,
                            kListUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    const bool isToday = today();
    // New and Reverse belong to today's list. Hiding the buttons does not stop the Insert and F9
    // keys, so both handlers test today() again.
    btnNew->setVisible(isToday);
    btnReverse->setVisible(isToday);
    grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TAccountPaymentRow& p = m_rows[r];
        const QStringList cells = {p.Status == QLatin1String("R") ? QStringLiteral("Reversed") : QStringLiteral(" "),
                                   p.Account,
                                   p.Name,
                                   p.DocNo,
                                   p.Reference,
                                   sco_GroupedAmount(p.TotalIncl),
                                   sco_GroupedAmount(p.Cash),
                                   sco_GroupedAmount(p.CreditCards),
                                   sco_GroupedAmount(p.Vouchers),
                                   sco_GroupedAmount(p.Wallets)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item and deletes the one it replaces.
            grid->setItem(r, c, item);
        }
    }
    // A row is selected at once, so Re-Print and Reverse have a payment to work on without a click
    // first.
    if (!m_rows.isEmpty())
        grid->selectRow(0);
    return true;
}

// Turns the selected grid row into an index of m_rows, or -1 when there is none. This holds
// because the grid shows the rows in the order of m_rows; sorting the grid alone would make the
// buttons act on the wrong payment.
int TfrmWQM060T::currentRow() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < m_rows.size() ? r : -1;
}

void TfrmWQM060T::btnNewClick()
{
    if (m_busy)
        return;
    if (!today()) {
        sco_SayKeyShut(QStringLiteral("New payments are taken on today's list only: select today's date first."));
        return;
    }
    // Keeps the list's other actions and its closing shut while the payment screen is up.
    m_busy = true;
    // The shared document is made ready before the payment screen exists and cleared after it has
    // gone, so a cancelled payment leaves nothing behind for the next document.
    sap_PrepareNewPayment();
    {
        TfrmWQM040T payment(this);
        ui::execModal(payment);
    }
    sap_ClearOpenDocument();
    m_busy = false;
    // Done whether the payment was stored or cancelled. The recycler is counted again too, because
    // a cash tender may have changed what it holds.
    BuildGrid();
    if (recyclerActive())
        startInventory();
}

void TfrmWQM060T::btnReprintClick()
{
    if (m_busy)
        return;
    const int r = currentRow();
    if (r < 0) {
        sco_SayNoRowChosen(QStringLiteral("payment"), QStringLiteral("re-print"));
        return;
    }
    if (!sfg_AskYesNo(QStringLiteral("PAYMENT RECEIPT"), QStringLiteral("Print Receipt ?")))
        return;
    // Header, detail and payment rows are emptied before the receipt is built, so nothing of an
    // earlier document is printed with this one. The type and number then name the payment to
    // print.
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = kPaymentTxTp;
    h.DocNo = m_rows[r].DocNo;
    QString reason;
    // A copy from the list: no drawer and no card slips again.
    if (!sap_PrintReceipt(kPaymentTxTp, m_rows[r].DocNo, true, reason))
        sfg_ShowWarning(QStringLiteral("The receipt did not print:\r") + reason);
}

// Refuses in turn a missing row, another day, a payment reversed already and a missing right
// before it asks the cashier. Then come the card refund, the stored reversal, the cash payout and
// the receipt. A refusal up to and including the store ends the work; a failure after it only
// warns, because the reversal already stands.
void TfrmWQM060T::btnReverseClick()
{
    if (m_busy)
        return;
    const int r = currentRow();
    if (r < 0) {
        sco_SayNoRowChosen(QStringLiteral("payment"), QStringLiteral("reverse"));
        return;
    }
    if (!today()) {
        sco_SayKeyShut(QStringLiteral("Only today's payments can be reversed."));
        return;
    }
    if (m_rows[r].Status == QLatin1String("R")) {
        sco_SayKeyShut(QStringLiteral("This payment is reversed already."));
        return;
    }
    // A refused right says which, as every shut function does.
    if (!sst_CheckAccess(7))
        return;
    if (!sfg_AskYesNo(QStringLiteral("PAYMENT REVERSAL"), QStringLiteral("Reverse this Payment ?")))
        return;
    // A copy, not a reference: the screens below run their own event loops, and BuildGrid refills
    // m_rows.
    const TAccountPaymentRow row = m_rows[r];
    m_busy = true;
    // Inside this method done() means this lambda, which ends the busy state, and not the dialog's
    // done(int). Each return below calls it; one that did not would leave the list unable to
    // close.
    const auto done = [this] { m_busy = false; };

    // The card refund goes through the tender first, when the till has a card terminal.
    if (!Glob().CardTerminal.DeviceID.trimmed().isEmpty()) {
        sfg_StatusBarMessage(QStringLiteral("Info"), kLoadingTender, StatusBar, 1);
        // The refund runs as a document of its own: the shared one is emptied, given the
        // reversal's type, account and total, and cleared again whatever the tender answers.
        sap_ClearOpenDocument();
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = kReversalTxTp;
        QString description;
        if (sld_GetTxTpDesc(kReversalTxTp, description))
            h.TxTpDesc = description;
        h.Details = h.TxTpDesc;
        h.TillNo = Glob().SessionTillNo;
        h.TranDate = sfg_DateString();
        h.Account = row.Account;
        h.Name = row.Name;
        QString temp;
        if (sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), temp))
            h.TempDocNo = h.DocNo = temp.trimmed();
        h.TotalIncl = row.TotalIncl;
        const bool refunded = runTender(kReversalTxTp);
        sfg_StatusBarReset(StatusBar, 1);
        sap_ClearOpenDocument();
        // Nothing is reversed yet at this point, so a refused or cancelled refund just leaves the
        // payment as it was.
        if (!refunded) {
            done();
            return;
        }
    }

    // spr_ReversePayment() takes no arguments. It works from this shared record, and the number of
    // the new reversal is read back from it.
    TReversalRequest& req = ReversalRequest();
    req.ReversalTxTp = row.TxTp;
    req.ReversalDocNo = row.DocNo;
    req.ReversalAccount = row.Account;
    // Kept in the member because GCIPayout and the pay-by-hand warning both use it after the
    // reversal is stored.
    sPaymentAmount = row.TotalIncl;
    if (!spr_ReversePayment()) {
        sfg_ShowSystemError(QStringLiteral("060T-003"), QStringLiteral("Payment NOT REVERSED\r") + Glob().LastErrorText,
                            kListUnit, QStringLiteral("btnReversePaymentClick"));
        done();
        BuildGrid();
        return;
    }
    const QString number = req.ReversalNumber;
    // The reversal is stored: a payout that fails leaves the cash to be paid by hand, and the
    // receipt still prints.
    const bool paidOut = !recyclerActive() || GCIPayout();

    // The header now names the reversal, not the payment, since the receipt printed below is the
    // reversal's.
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = kReversalTxTp;
    h.DocNo = number;
    QString reason;
    if (!sap_PrintReceipt(kReversalTxTp, number, false, reason))
        sfg_ShowWarning(QStringLiteral("The reversal was saved, but its receipt did not print:\r") + reason);
    // Said after the receipt has been tried, so the cashier learns the amount to hand over even
    // when the printer failed as well. For a payment of 250.00 that the device did not pay, the
    // text asks for R 250.00.
    if (!paidOut)
        sfg_ShowWarning(QStringLiteral("The cash device did NOT pay out the reversal.\rPay R ") +
                        sco_AmountText(sPaymentAmount) + QStringLiteral(" to the customer by hand."));
    sfg_ShowMessage(QStringLiteral("Payment Reversed\rReversal No.: ") + number);
    done();
    BuildGrid();
    // The payout may have changed the recycler's contents, and the next shortage check depends on
    // a new count.
    if (recyclerActive())
        startInventory();
}

// Pays the reversed amount from the recycler in three steps: the last count must cover it, the
// device must answer a status call, and then the cash is paid. Each failure shows its own error
// and returns false, and the caller then asks for payment by hand. Nothing here undoes the
// reversal.
bool TfrmWQM060T::GCIPayout()
{
    TDeviceMessage message;
    message.show(QStringLiteral("Please Wait..."));
    // Works from the counts of the last inventory, not from a new one. That is why startInventory
    // runs after opening the list and after each payment or reversal.
    const qint64 shortage = spr_CalcShortage(sPaymentAmount, m_counts);
    if (shortage > 0) {
        // The waiting message is closed before the error is shown, here and in each step below, so
        // it does not stay up behind the error.
        message.close();
        sfg_ShowSystemError(QStringLiteral("060T-004"),
                            QStringLiteral("Reverse payment will be short with: R ") + spr_ShortageText(shortage),
                            kListUnit, QStringLiteral("btnAcceptClick"));
        return false;
    }
    message.close();
    TDeviceMessage status;
    status.show(QStringLiteral("Getting Cash Zuridude Device Status..."));
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0)) {
        status.close();
        sfg_ShowSystemError(QStringLiteral("060T-005"), gci().gci_LastError, kListUnit,
                            QStringLiteral("GCIPayout.gci_ChangeAsync"));
        return false;
    }
    status.close();
    TDeviceMessage cash;
    cash.show(QStringLiteral("Processing cash..."));
    // The sign gives the direction: a payment of 250.00 is passed as -250.00 for the device to pay
    // out.
    if (!gci_ChangeAsync(-sPaymentAmount)) {
        cash.close();
        sfg_ShowSystemError(QStringLiteral("060T-006"), gci().gci_LastError, kListUnit,
                            QStringLiteral("GCIPayout.gci_ChangeAsync"));
        return false;
    }
    cash.close();
    return true;
}

// Shows the panel at once and leaves the counting to the timer, so the caller can finish first.
void TfrmWQM060T::startInventory()
{
    pnlIndicators->show();
    tmInventoryOperation->start();
}

void TfrmWQM060T::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    TInventoryEvaluation e;
    // One code and routine name for each stage of the inventory, so that an error message tells
    // which stage failed.
    const TInventoryCodes codes{
        QStringLiteral("060T-007"), QStringLiteral("tmInventoryOperationTimer.gci_OpenAsync"),
        QStringLiteral("060T-008"), QStringLiteral("tmInventoryOperationTimer.gci_GetStatusAsync"),
        QStringLiteral("060T-009"), QStringLiteral("tmInventoryOperationTimer.InventoryOperationCompletedEvent"),
        QStringLiteral("060T-010"), QStringLiteral("060T-011")};
    // On failure the panel and m_counts keep the values of the last inventory that worked.
    if (sco_RunRecyclerInventory(kListUnit, codes, e))
        applyInventory();
}

// Reads the device's reply itself instead of the evaluation, because GCIPayout needs the counts as
// well as the indicators. Without a reply the earlier values stay; with one the counts start again
// from empty.
void TfrmWQM060T::applyInventory()
{
    const auto reply = gci().gci_InventoryResponse;
    if (!reply)
        return;
    QList<TDispensableIndicator> indicators;
    m_counts = {};
    spr_ReadIndicators(*reply, indicators, m_counts);
    pnlIndicators->apply(indicators);
}

// The keys call the handlers directly and not through the buttons. On another day's list New and
// Reverse are hidden, yet their keys still get an answer that says why they are refused.
void TfrmWQM060T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Insert:
        btnNewClick();
        return;
    case Qt::Key_F5:
        btnReprintClick();
        return;
    case Qt::Key_F9:
        btnReverseClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void TfrmWQM060T::reject() { done(QDialog::Rejected); }

void TfrmWQM060T::done(int result)
{
    // m_closing covers the time the recycler needs to close its session: a second Esc during it
    // would otherwise start closing again.
    if (m_busy || m_closing)
        return;
    // If the device is open its session must end first, and a failure keeps the list on the screen
    // so that closing can be tried again.
    if (recyclerActive() && gci().gci_DeviceOpen) {
        m_closing = true;
        const bool closed = sco_CloseRecyclerSession(kListUnit, QStringLiteral("060T-001"));
        m_closing = false;
        if (!closed)
            return;
    }
    // An inventory still waiting on the timer must not start after the list has closed.
    tmInventoryOperation->stop();
    QDialog::done(result);
}

// ---- one payment ----

TfrmWQM040T::TfrmWQM040T(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Account Payments"));
    setModal(true);
    resize(820, 560);
    edAccount = field(this, "edAccount");
    edAccount->setMaxLength(20);
    // Account codes are kept in capitals while they are typed: "ab1" becomes "AB1". textEdited
    // comes only from the user's typing, so this setText does not call the lambda again. The
    // cursor is put back because setText moves it to the end.
    connect(edAccount, &QLineEdit::textEdited, edAccount, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int at = edAccount->cursorPosition();
            edAccount->setText(t.toUpper());
            edAccount->setCursorPosition(at);
        }
    });
    btnSearch = button(this, "btnSearch", QStringLiteral("?"));
    btnSearch->setMinimumSize(52, 32);
    edName = field(this, "edName", true);
    edName->setFocusPolicy(Qt::NoFocus);
    edReference = field(this, "edReference");
    edReference->setMaxLength(20);
    edAmount = field(this, "edAmount");
    edAmount->setAlignment(Qt::AlignRight);
    edAmount->setText(QStringLiteral("0.00"));
    edAmount->setMaxLength(14);
    lblBalance = new QLabel(QStringLiteral("Account Balance"), this);
    edBalance = field(this, "edBalance", true);
    edBalance->setAlignment(Qt::AlignRight);
    // The balance and its ageing button appear only when tmBalanceTimer has found a balance for
    // the account.
    lblBalance->hide();
    edBalance->hide();
    btnCancel = button(this, "btnCancel", QStringLiteral("Cancel"));
    btnProcess = button(this, "btnProcess", QStringLiteral("Process Payment"));
    btnAgeing = button(this, "btnAgeing", QStringLiteral("View Account Balance Aging"));
    btnAgeing->hide();
    StatusBar = new ui::TillStatusBar(this);
    StatusBar->addPanel(kPaymentUnit, 90);
    StatusBar->addPanel();
    StatusBar->setOwnerDrawn(1, true);
    tmBalance = new ui::TillTimer(this);
    tmBalance->setObjectName(QStringLiteral("tmBalance"));
    tmBalance->setInterval(1000);

    auto* account = new QHBoxLayout;
    account->addWidget(edAccount, 1);
    account->addWidget(btnSearch);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Customer Account"), account);
    form->addRow(QStringLiteral("Customer Name"), edName);
    form->addRow(QStringLiteral("Reference"), edReference);
    form->addRow(QStringLiteral("Amount"), edAmount);
    form->addRow(lblBalance, edBalance);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnAgeing);
    buttons->addStretch();
    buttons->addWidget(btnProcess);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form, 1);
    if (!ui::isKeyboardLayout()) {
        // Types into whichever field has the cursor; the amount field also takes ".".
        kbTouch = new TTouchKeyboard(this, 44, true);
        kbTouch->setObjectName(QStringLiteral("kbTouch"));
        outer->addWidget(kbTouch);
    }
    outer->addLayout(buttons);
    outer->addWidget(StatusBar);
    setTabOrder(edAccount, edReference);
    setTabOrder(edReference, edAmount);

    // editingFinished comes on Enter and also when the field loses the focus, so edAccountExit
    // runs more than once for one account and has to ignore repeats.
    connect(edAccount, &QLineEdit::editingFinished, this, &TfrmWQM040T::edAccountExit);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmWQM040T::btnSearchClick);
    connect(btnAgeing, &QPushButton::clicked, this, &TfrmWQM040T::btnAgeingClick);
    connect(btnProcess, &QPushButton::clicked, this, &TfrmWQM040T::btnProcessClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM040T::btnCancelClick);
    connect(tmBalance, &ui::TillTimer::OnTimer, this, &TfrmWQM040T::tmBalanceTimer);
}

TfrmWQM040T::~TfrmWQM040T() = default;

void TfrmWQM040T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    // Starts with no balance asked for; the polling begins when takeDebtor has queued a request.
    tmBalance->stop();
    sBalRecID = 0;
    ui::setKeyPicture(btnProcess, QStringLiteral("F10"));
    ui::setKeyPicture(btnAgeing, QStringLiteral("F5"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    ui::setKeyPicture(btnSearch, QStringLiteral("?"));
    if (cashUnitActive()) {
        // The unit takes whatever is paid: the tender decides the amount.
        edAmount->setReadOnly(true);
        edAmount->setFocusPolicy(Qt::NoFocus);
        edAmount->setStyleSheet(QStringLiteral("background-color: #FFFFCA;"));
    }
    edAccount->setFocus();
}

// For errors the cashier can correct on the screen: the text goes into the status bar without a
// dialog, and the focus moves to the field at fault. A null focus leaves it where it is.
void TfrmWQM040T::statusError(const QString& text, QWidget* focus)
{
    sfg_StatusBarMessage(QStringLiteral("Error"), text, StatusBar, 1);
    if (focus)
        focus->setFocus();
}

// Takes over an account that su_ReadDebMst has just found: it queues a request for the balance and
// shows the name from the current document. Only a queued request makes it the taken account,
// which processPayment insists on. The codes and texts are parameters because the two callers
// report the same failures differently.
bool TfrmWQM040T::takeDebtor(const QString& account, const QString& code2, const QString& text2, const QString& code3,
                             const QString& text3, const QString& routine)
{
    su_ReadDebMstFields();
    QString reason;
    switch (sap_RequestBalance(account, m_request, reason)) {
    case BalanceTrigger::NotBuilt:
        // An emptied request is not queued, so a tick still to come from the previous account
        // finds nothing to read.
        m_request = {};
        sfg_ShowSystemError(code2, text2 + reason, kPaymentUnit, routine);
        edAccount->setFocus();
        return false;
    case BalanceTrigger::NotWritten:
        m_request = {};
        sfg_ShowSystemError(code3, text3 + reason, kPaymentUnit, routine);
        edAccount->setFocus();
        return false;
    case BalanceTrigger::Queued:
        break;
    }
    // A new account: what was shown belongs to the one before.
    sBalRecID = 0;
    lblBalance->hide();
    edBalance->hide();
    edBalance->clear();
    btnAgeing->hide();
    // Set only here. It lets edAccountExit skip an account already taken, and it lets
    // processPayment refuse text typed since.
    m_accountTaken = account;
    edName->setText(CurrentDocument().Header.Name);
    // The polling starts afresh at one second, as the timer may still be running at two seconds
    // for the previous account.
    tmBalance->stop();
    tmBalance->setInterval(1000);
    tmBalance->start();
    edReference->setFocus();
    return true;
}

// Runs when the account field is left. An empty field or the account already taken does nothing,
// so moving between the fields does not read the debtor again. "?" opens the picker, and an
// unknown account gets a status error, without the second pick that Process_AccountNo offers.
void TfrmWQM040T::edAccountExit()
{
    // Once the payment is tendered its account is fixed, so leaving the field must not take
    // another one.
    if (m_busy || m_tendered)
        return;
    sfg_StatusBarReset(StatusBar, 1);
    QString account = edAccount->text().trimmed().toUpper();
    if (account.isEmpty() || account == m_accountTaken)
        return;
    if (account == QLatin1String("?")) {
        const TDebtorPick pick = sap_PickDebtor();
        if (pick.xReturn != QLatin1String("OK")) {
            edAccount->setFocus();
            return;
        }
        edAccount->setText(pick.xAccount.trimmed().toUpper());
        edName->setText(pick.xName);
        account = edAccount->text();
    }
    bool found = false;
    // The return value and found answer different questions: false is a failed read, while true
    // with found false is an account that does not exist.
    if (!su_ReadDebMst(account, found)) {
        sfg_ShowSystemError(QStringLiteral("040T-001"), Glob().LastErrorText, kPaymentUnit,
                            QStringLiteral("edAccountExit"));
        return;
    }
    if (!found) {
        statusError(kInvalidDebtor, edAccount);
        return;
    }
    const QString text = QStringLiteral("Failed to write debtor balance trigger. Reason: ");
    takeDebtor(account, QStringLiteral("040T-002"), text, QStringLiteral("040T-003"), text,
               QStringLiteral("edAccountExit"));
}

void TfrmWQM040T::btnSearchClick()
{
    if (m_busy || m_tendered)
        return;
    const TDebtorPick pick = sap_PickDebtor();
    if (pick.xReturn != QLatin1String("OK")) {
        edAccount->setFocus();
        return;
    }
    edAccount->setText(pick.xAccount.trimmed().toUpper());
    edName->setText(pick.xName);
    if (!edAccount->text().isEmpty())
        Process_AccountNo();
}

// Handles the account put in by the search button. It is stricter than leaving the field, since an
// empty account is an error here, but it gives an unknown account one more chance through the
// picker.
bool TfrmWQM040T::Process_AccountNo()
{
    sfg_StatusBarReset(StatusBar, 1);
    QString account = edAccount->text().trimmed().toUpper();
    if (account == QLatin1String("?")) {
        const TDebtorPick pick = sap_PickDebtor();
        if (pick.xReturn != QLatin1String("OK")) {
            edAccount->setFocus();
            return false;
        }
        edAccount->setText(pick.xAccount.trimmed().toUpper());
        edName->setText(pick.xName);
        account = edAccount->text();
    }
    if (account.isEmpty()) {
        statusError(kSelectDebtor, edAccount);
        return false;
    }
    bool found = false;
    if (!su_ReadDebMst(account, found)) {
        sfg_ShowSystemError(QStringLiteral("040T-001"), Glob().LastErrorText, kPaymentUnit,
                            QStringLiteral("Process_AccountNo"));
        edAccount->setFocus();
        return false;
    }
    if (!found) {
        // One more pick only: if that account is not found either, the status bar says so and the
        // cashier has to start again.
        const TDebtorPick again = sap_PickDebtor();
        if (again.xReturn != QLatin1String("OK")) {
            statusError(kSelectedNotFound, edAccount);
            return false;
        }
        edAccount->setText(again.xAccount.trimmed().toUpper());
        edName->setText(again.xName);
        account = edAccount->text();
        if (!su_ReadDebMst(account, found)) {
            sfg_ShowSystemError(QStringLiteral("040T-001"), Glob().LastErrorText, kPaymentUnit,
                                QStringLiteral("Process_AccountNo"));
            edAccount->setFocus();
            return false;
        }
        if (!found) {
            statusError(kSelectedNotFound, edAccount);
            return false;
        }
    }
    return takeDebtor(account, QStringLiteral("040T-004"), QStringLiteral("Error Generating DEBBalance Trigger \r"),
                      QStringLiteral("040T-005"), QStringLiteral("Error Writing DEBBalance Trigger \r"),
                      QStringLiteral("Process_AccountNo"));
}

// Polls for the balance that takeDebtor asked for. The first read comes after one second and the
// next ones two seconds apart, so at 1, 3 and 5 seconds, until the row appears. A read error ends
// the polling with a message. The payment itself does not wait for the balance.
void TfrmWQM040T::tmBalanceTimer()
{
    tmBalance->stop();
    tmBalance->setInterval(2000);
    if (!m_request.queued())
        return;
    TDebtorBalance balance;
    QString error;
    switch (sap_ReadBalance(m_request, balance, error)) {
    case BalanceRead::Failed:
        sfg_ShowSystemError(QStringLiteral("040T-010"), QStringLiteral("SQL Error on Table: DEBBalance :-\r") + error,
                            kPaymentUnit, QStringLiteral("Read_Balance"));
        return;
    case BalanceRead::Missing:
        // Not an error: the answer to the request has not arrived yet, so the timer is armed
        // again, now with the longer interval.
        tmBalance->start();
        return;
    case BalanceRead::Found:
        break;
    }
    sBalRecID = balance.RecID;
    edBalance->setText(sco_GroupedAmount(balance.total()));
    lblBalance->show();
    edBalance->show();
    // Showing the button also opens F5, because keyPressEvent tests whether it is visible.
    btnAgeing->show();
}

void TfrmWQM040T::btnAgeingClick()
{
    if (m_busy)
        return;
    TfrmWQM041T ageing(this);
    // Set before the screen is shown, since its show event reads the ageing by this account.
    ageing.xAccount = edAccount->text().trimmed();
    ageing.edAccount->setText(ageing.xAccount);
    ageing.edName->setText(edName->text());
    ui::execModal(ageing);
}

// With the cash unit active it succeeds with 0, because the amount is known only after the tender.
// Otherwise the typed amount has to be a number from 0.01 up to 99999999.99 once rounded to cents.
bool TfrmWQM040T::readAmount(double& amount)
{
    amount = 0;
    if (cashUnitActive())
        return true;
    bool ok = false;
    // Commas and spaces count as thousands separators and are dropped: "1,234.50" and "1 234.50"
    // both give 1234.50.
    amount = edAmount->text().trimmed().remove(QLatin1Char(',')).remove(QLatin1Char(' ')).toDouble(&ok);
    if (!ok || !std::isfinite(amount) || sfg_RoundValue(2, amount) <= 0 || amount > 99999999.99) {
        statusError(kEnterAmount, edAmount);
        return false;
    }
    amount = sfg_RoundValue(2, amount);
    return true;
}

void TfrmWQM040T::btnProcessClick()
{
    if (m_busy || m_stored)
        return;
    // Held while the questions, the tender and the store run, which keeps done() from closing the
    // screen under them. It is released before the screen closes itself.
    m_busy = true;
    const bool stored = processPayment();
    m_busy = false;
    if (stored)
        QDialog::done(QDialog::Accepted);
}

// Works in two stages, tender and then store, with m_tendered between them. When the store fails
// in a way that can be tried again the flag stays set, and the next press skips the checks and the
// tender and only asks before storing. This way the customer is not asked to pay twice. True means
// the payment is stored, even if its receipt did not print.
bool TfrmWQM040T::processPayment()
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    if (!m_tendered) {
        const QString account = edAccount->text().trimmed().toUpper();
        // Three things must agree: the text in the field, the account taken last and the account
        // in the shared header. An account changed without being taken, or refused by takeDebtor,
        // stops here.
        if (account.isEmpty() || account != m_accountTaken ||
            h.Account.trimmed().compare(account, Qt::CaseInsensitive) != 0) {
            statusError(kSelectDebtor, edAccount);
            return false;
        }
        double amount = 0;
        if (!readAmount(amount))
            return false;
        if (!sfg_AskYesNo(QStringLiteral("ACCOUNT PAYMENT"), QStringLiteral("Process Payment ?")))
            return false;

        QString temp;
        if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), temp)) {
            sfg_ShowSystemError(QStringLiteral("040T-006"), g.LastErrorText, kPaymentUnit,
                                QStringLiteral("Process_Payment"));
            return false;
        }
        // Rows an earlier cancelled tender left are not part of this payment.
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("Y"));
        // The payment runs under a temporary number through the tender; the final number comes
        // back from sap_StorePayment.
        h.TempDocNo = temp.trimmed();
        h.DocNo = h.TempDocNo;
        sap_FillPaymentHeader(edReference->text(), amount);

        sfg_StatusBarMessage(QStringLiteral("Info"), kLoadingTender, StatusBar, 1);
        const bool tendered = runTender(kPaymentTxTp);
        sfg_StatusBarReset(StatusBar, 1);
        if (!tendered)
            return false;
        // What was tendered counts, not what was typed. With the cash unit the field starts at
        // 0.00, and if 200.00 is paid both the field and the header become 200.00 before the
        // header is written.
        const double paid = sap_TenderedTotal();
        edAmount->setText(sco_AmountText(paid));
        sap_SetPaymentAmount(paid);

        if (!st_Write_Header()) {
            sfg_ShowSystemError(QStringLiteral("040T-006"), g.LastErrorText, kPaymentUnit,
                                QStringLiteral("Process_Payment"));
            return false;
        }
        // From here the working rows belong to this payment, so its account, reference and amount
        // are locked until it is stored.
        m_tendered = true;
        edAccount->setReadOnly(true);
        edReference->setReadOnly(true);
        edAmount->setReadOnly(true);
    } else if (!sfg_AskYesNo(QStringLiteral("ACCOUNT PAYMENT"), QStringLiteral("Process Payment ?"))) {
        return false;
    }

    QString docNo, reason;
    switch (sap_StorePayment(docNo, reason)) {
    // For this outcome and the next two m_tendered stays set, so Process Payment can try the store
    // again and closing asks first.
    case PaymentStore::NoFinalNumber:
        statusError(kNoFinalNumber, nullptr);
        return false;
    case PaymentStore::TriggerNotBuilt:
        sfg_ShowSystemError(QStringLiteral("040T-008"), reason, kPaymentUnit, QStringLiteral("Process_Payment"));
        return false;
    case PaymentStore::NotStored:
        sfg_ShowSystemError(QStringLiteral("040T-007"), kPaymentNotStored + reason, kPaymentUnit,
                            QStringLiteral("Process_Payment"));
        return false;
    case PaymentStore::OutcomeUnknown:
        // Stored or not, its working rows are not written again under it.
        m_tendered = false;
        sfg_ShowSystemError(QStringLiteral("040T-007"), reason, kPaymentUnit, QStringLiteral("Process_Payment"));
        return false;
    case PaymentStore::Stored:
        break;
    }
    m_tendered = false;
    // Blocks another press of Process Payment, and done() no longer asks about an unstored
    // payment.
    m_stored = true;
    sDocNo = docNo;
    tmBalance->stop();
    QString printReason;
    // A printer failure is only a warning: the payment is stored, and the receipt can be printed
    // again from the list.
    if (!sap_PrintReceipt(kPaymentTxTp, docNo, false, printReason))
        sfg_ShowWarning(kReceiptNotPrinted + printReason);
    sfg_ShowMessage(QStringLiteral("PAYMENT Processed\rReceipt No.: ") + docNo);
    return true;
}

void TfrmWQM040T::btnCancelClick() { reject(); }

void TfrmWQM040T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F10:
        btnProcessClick();
        return;
    case Qt::Key_F5:
        if (btnAgeing->isVisible())
            btnAgeingClick();
        else if (!m_busy)
            sco_SayKeyShut(QStringLiteral("There is no balance to show the ageing of: enter the account first."));
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void TfrmWQM040T::reject() { done(QDialog::Rejected); }

// Refuses to close while a payment is being processed, and asks first when money was tendered but
// not stored. Answering no keeps the screen open for another try.
void TfrmWQM040T::done(int result)
{
    if (m_busy)
        return;
    if (m_tendered && !m_stored &&
        !sfg_AskYesNo(QStringLiteral("ACCOUNT PAYMENT"),
                      QStringLiteral("The payment was tendered but is NOT stored.\rClose without storing it ?")))
        return;
    // The balance row stays: the account sale's credit check and the receipt read it too.
    tmBalance->stop();
    QDialog::done(result);
}

// ---- the ageing ----

TfrmWQM041T::TfrmWQM041T(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("View Account Balances"));
    setModal(true);
    resize(560, 520);
    edAccount = field(this, "edAccount", true);
    edName = field(this, "edName", true);
    // The order matters: Read_Balance fills the fields by position from its own list of nine
    // values, with the total last at index 8.
    static const char* const labels[] = {"Current",  "30 Days",  "60 Days",       "90 Days",    "120 Days",
                                         "150 Days", "180 Days", "Over 180 Days", "Total Owing"};
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Account No."), edAccount);
    form->addRow(QStringLiteral("Customer Name"), edName);
    for (int i = 0; i < 9; ++i) {
        edBucket[i] = field(this, "edBucket", true);
        // Replaces the name given by field(), so the nine fields can be told apart as edBucket0 to
        // edBucket8.
        edBucket[i]->setObjectName(QStringLiteral("edBucket%1").arg(i));
        edBucket[i]->setAlignment(Qt::AlignRight);
        form->addRow(QString::fromLatin1(labels[i]), edBucket[i]);
    }
    lblAsAt = new QLabel(this);
    lblAsAt->setObjectName(QStringLiteral("lblAsAt"));
    btnClose = button(this, "btnClose", QStringLiteral("Close"));
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form, 1);
    outer->addWidget(lblAsAt);
    outer->addWidget(btnClose, 0, Qt::AlignRight);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmWQM041T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    // Without a balance there is nothing to show, so the screen closes after the message. The call
    // is queued because the show event has not finished yet.
    if (!Read_Balance())
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// Reads the ageing of xAccount, which has to be set before the screen is shown. A missing balance
// is an error here, unlike in the payment screen's polling, where it means wait and read again.
bool TfrmWQM041T::Read_Balance()
{
    TDebtorBalance b;
    QString error;
    switch (sap_ReadAgeing(xAccount, b, error)) {
    case BalanceRead::Failed:
        sfg_ShowSystemError(QStringLiteral("041T-002"),
                            QStringLiteral("SQL Error reading object \"DEBBalance\": \r") + error, kAgeingUnit,
                            QStringLiteral("Read_Balance"));
        return false;
    case BalanceRead::Missing:
        sfg_ShowSystemError(QStringLiteral("041T-001"), QStringLiteral("No Balance Data Found for : ") + xAccount,
                            kAgeingUnit, QStringLiteral("Read_Balance"));
        return false;
    case BalanceRead::Found:
        break;
    }
    // Same order as the labels in the constructor, from the current amount to the oldest, then the
    // total.
    const double values[] = {b.DCurr, b.D030, b.D060, b.D090, b.D120, b.D150, b.D180, b.DOver, b.total()};
    for (int i = 0; i < 9; ++i)
        edBucket[i]->setText(sco_GroupedAmount(values[i]));
    lblAsAt->setText(QStringLiteral("Balances downloaded as at... ") + b.DTODate + QStringLiteral(" ") + b.DTOTime);
    return true;
}

} // namespace till
