/*
 * Runs the cashout dialog, which turns an amount into pieces of the device's denominations and has
 * the device pay them out. A timer opens the session and reads two inventories into `grid`, the
 * contents and then the payable pieces. split() spreads the amount in the field over that grid and
 * keeps what it cannot cover in sRemainder, from which the labels and the dispensed amount are
 * worked out. Start splits once more, lowers the field to what can be dispensed and accepts the
 * dialog only when the payout succeeds. done() ends the session before the dialog closes.
 */
#include "recycler/screens/WQM141T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"
#include "recycler/screens/WQM145T.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM141T");
const char* const kHeaders[] = {"Denom", "Machine", "Inventory", "Payable", "Request", "Amount"};

// Also writes the amount field, whose text is later read back with gci_ReadAmountField, so the
// format has to stay one which that function reads. 50 gives "50.00".
QString money(double v) { return QString::number(v, 'f', 2); }
} // namespace

TfrmWQM141T::TfrmWQM141T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM141T"));
    setWindowTitle(QStringLiteral("Cash Device : Cashout"));
    auto* outer = new QVBoxLayout(this);
    auto* banner = new QLabel(QStringLiteral("C A S H O U T  O P E R A T I O N"), this);
    banner->setAlignment(Qt::AlignCenter);
    outer->addWidget(banner);
    auto* middle = new QHBoxLayout;
    grdLines = new QTableWidget(0, kColumnCount, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    QStringList headers;
    for (const char* h : kHeaders)
        headers << QString::fromLatin1(h);
    grdLines->setHorizontalHeaderLabels(headers);
    sfg_KeepColumnsInSight(grdLines);
    // The requests come from split() alone, so the table is for display and needs no handler for
    // changed cells.
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    middle->addWidget(grdLines, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("CASHOUT AMOUNT"), this));
    edAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setAlignment(Qt::AlignRight);
    side->addWidget(edAmount);
    TouchKeyboard1 = new TTouchKeyboard(this);
    side->addWidget(TouchKeyboard1);
    lblDispensable = new QLabel(QStringLiteral("##"), this);
    lblDispensable->setObjectName(QStringLiteral("lblDispensable"));
    lblShortage = new QLabel(QStringLiteral("##"), this);
    lblShortage->setObjectName(QStringLiteral("lblShortage"));
    side->addWidget(lblDispensable);
    side->addWidget(lblShortage);
    middle->addLayout(side);
    outer->addLayout(middle, 1);
    HTMLabel1 = new QLabel(QStringLiteral("Please click <b>Start Button</b> for collection."), this);
    HTMLabel1->setTextFormat(Qt::RichText);
    outer->addWidget(HTMLabel1);
    auto* buttons = new QHBoxLayout;
    btnAdmin = new QPushButton(QStringLiteral("Admin"), this);
    btnAdmin->setObjectName(QStringLiteral("btnAdmin"));
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnAdmin, btnStart, btnCancel}) {
        b->setMinimumHeight(48);
        // Enter in the amount field should only finish the edit and split the amount; an
        // auto-default button would be pressed by the same key.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(kUnit, 100);
    StatusBar1->addPanel(QStringLiteral("Cash Device : Cashout"));
    outer->addWidget(StatusBar1);

    tmInventoryOperation = new ui::TillTimer(this);
    tmInventoryOperation->setInterval(100);
    tmInventoryOperation->setSingleShot(true);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM141T::tmInventoryOperationTimer);
    // Raised by Enter and when the field loses the focus, so the split follows the typed amount
    // without a button of its own.
    connect(edAmount, &QLineEdit::editingFinished, this, &TfrmWQM141T::edAmountExit);
    connect(btnStart, &QPushButton::clicked, this, &TfrmWQM141T::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM141T::btnCancelClick);
    connect(btnAdmin, &QPushButton::clicked, this, [this] { gci_RunAdminScreen(this); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // The shortcut leaves the focus in the amount field, so editingFinished need not have fired
    // for the latest digits. That is one reason why btnStartClick splits for itself.
    connect(f10, &QShortcut::activated, this, &TfrmWQM141T::btnStartClick);
    drawGrid();
}

void TfrmWQM141T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnStart, QStringLiteral("F10"));
    }
    if (Glob().CashCollectActive == QLatin1String("Y")) {
        // Until the timer has opened a session there is nothing for done() to close.
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
    edAmount->setFocus();
}

// Opens the session and runs both inventories in one go. The first failing step shows its own code
// and ends the chain, leaving the dialog open with whatever the grid holds by then.
void TfrmWQM141T::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    TRecyclerState& g = gci();
    g.gci_SeqCounter = 0;
    const QString routine = QStringLiteral("tmInventoryOperationTimer.");
    const auto fail = [&](const char* code, const char* step) {
        sfg_ShowSystemError(QLatin1String(code), g.gci_LastError, kUnit, routine + QLatin1String(step));
    };
    if (!GetBrueBoxPortType() || !gci_OpenAsync())
        return fail("141T-003", "gci_OpenAsync");
    // Set before the queries, so that done() closes the session even when one of them fails.
    g.gci_DeviceOpen = true;
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 1))
        return fail("141T-004", "gci_GetStatusAsync");
    // Both replies are read from the one gci_InventoryResponse, so the first goes into the grid
    // before the second query is sent.
    if (!InventoryOperationCompletedEvent())
        return fail("141T-005", "InventoryOperationCompletedEvent");
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 2))
        return fail("141T-006", "gci_GetStatusAsync");
    if (!InventoryPayableEvent())
        return fail("141T-007", "InventoryPayableEvent");
    // The amount can be in the field before the grid has rows, as when the caller presets it. It
    // is split only here, when the payable pieces are known.
    if (gci_ReadAmountField(edAmount->text()) > 0)
        split();
    drawGrid();
}

bool TfrmWQM141T::InventoryOperationCompletedEvent()
{
    TRecyclerState& g = gci();
    // Counted before the reply is judged, so a missing or failed reply also moves the sequence
    // number on.
    if (g.gci_DeviceOpen)
        gci_IncSeqNo();
    const auto reply = g.gci_InventoryResponse;
    if (!reply) {
        g.gci_LastError = QStringLiteral("Inventory Operation Failed");
        sfg_ShowSystemError(QStringLiteral("141T-008"), g.gci_LastError, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    if (reply->result != 0) {
        g.gci_LastError = gci_ResultText(reply->result);
        sfg_ShowSystemError(QStringLiteral("141T-009"), g.gci_LastError, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    grid.fillInventory(gci_InventoryElement(reply->document));
    drawGrid();
    return true;
}

// Makes the same checks on the second reply, but adds only the payable figures to the grid. It
// must follow InventoryOperationCompletedEvent, which fills in the inventory; its own error codes
// tell the two passes apart.
bool TfrmWQM141T::InventoryPayableEvent()
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen)
        gci_IncSeqNo();
    const auto reply = g.gci_InventoryResponse;
    if (!reply) {
        g.gci_LastError = QStringLiteral("Inventory Operation Failed");
        sfg_ShowSystemError(QStringLiteral("141T-012"), g.gci_LastError, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    if (reply->result != 0) {
        g.gci_LastError = gci_ResultText(reply->result);
        sfg_ShowSystemError(QStringLiteral("141T-013"), g.gci_LastError, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    grid.fillPayable(gci_InventoryElement(reply->document));
    drawGrid();
    return true;
}

// Safe to repeat is not assumed by callers: each call reads the field afresh and replaces
// sRemainder, the labels and the drawn requests together.
void TfrmWQM141T::split()
{
    const double amount = gci_ReadAmountField(edAmount->text());
    sRemainder = grid.split(amount);
    // With 187.50 in the field and a remainder of 7.50, the labels show R180.00 as dispensable and
    // R7.50 as the shortage.
    lblDispensable->setText(QStringLiteral("Cash Dispensable: R") + money(amount - sRemainder));
    lblShortage->setText(QStringLiteral("Cash Shortage: R") + money(sRemainder));
    drawGrid();
}

void TfrmWQM141T::edAmountExit()
{
    // Closing takes the focus from the amount field, which raises editingFinished once more; by
    // then the split no longer matters.
    if (m_closing)
        return;
    split();
}

void TfrmWQM141T::btnStartClick()
{
    sfg_StatusBarReset(StatusBar1, 1);
    // The split of the amount in the field now: what was typed is what is dispensed.
    split();
    const double amount = gci_ReadAmountField(edAmount->text());
    const QList<TRecyclerDenomination> cash = grid.requested();
    // A positive amount can still give no pieces, for instance while the grid is empty. Nothing is
    // sent to the device then.
    if (amount <= 0 || cash.isEmpty())
        return;
    // The field now holds what is really asked of the device: 187.50 with a remainder of 7.50
    // becomes 180.00. After a failed payout it keeps this lower figure, and the next Start splits
    // that.
    edAmount->setText(money(amount - sRemainder));
    // Paints at once instead of at the next turn of the event loop, so the lowered amount is on
    // screen before the payout begins.
    repaint();
    m_wait.show(QStringLiteral("Processing Cashout...\rPlease remove cash from device"));
    const bool paid = gci_CashoutAsync(cash);
    m_wait.close();
    // The dialog stays open, and xTotalAmount and xReturn are left alone, so "OK" is reported only
    // for a payout that succeeded.
    if (!paid) {
        sfg_ShowSystemError(QStringLiteral("141T-002"), gci().gci_LastError, kUnit,
                            QStringLiteral("btnStartClick.gci_CashoutAsync"));
        return;
    }
    xTotalAmount = gci_ReadAmountField(edAmount->text());
    xReturn = QStringLiteral("OK");
    gci_IncSeqNo();
    accept();
}

void TfrmWQM141T::btnCancelClick() { reject(); }

// Reached from Cancel and from the Escape key. It also replaces an "OK" left by an accept() that
// could not close the session.
void TfrmWQM141T::reject()
{
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

void TfrmWQM141T::done(int result)
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen) {
        if (!gci_CloseAsync()) {
            sfg_ShowSystemError(QStringLiteral("141T-001"), g.gci_LastError, kUnit,
                                QStringLiteral("FormClose.gci_CloseAsync"));
            // Returning without QDialog::done keeps the dialog open. gci_DeviceOpen is still true,
            // so the next attempt to leave closes the session again.
            return;
        }
        g.gci_DeviceOpen = false;
        gci_ReleasePorts();
    }
    // Must come before QDialog::done, which hides the dialog and so moves the focus, and after the
    // session close, since a dialog that stays open still has to split.
    m_closing = true;
    QDialog::done(result);
}

void TfrmWQM141T::drawGrid()
{
    const int n = int(grid.rows.size());
    // Header row is the table's own; one empty row when there are none; the footer last.
    const int lines = std::max(n, 1);
    grdLines->setRowCount(lines + 1);
    const auto put = [this](int row, int col, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment((col == colDenom ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
        // The table owns the new item and deletes the one it replaces.
        grdLines->setItem(row, col, item);
    };
    // Matters for the empty grid, whose single line would otherwise have no cells; real rows
    // overwrite it.
    for (int c = 0; c < kColumnCount; ++c)
        put(0, c, QString());
    for (int r = 0; r < n; ++r) {
        const TDenominationRow& d = grid.rows.at(r);
        put(r, colDenom, money(d.face()));
        put(r, colMachine, QString::number(d.machine));
        put(r, colInventory, money(d.inventory()));
        put(r, colPayable, QString::number(d.payable));
        put(r, colRequest, QString::number(d.request));
        put(r, colAmount, money(d.amount()));
    }
    put(lines, colDenom, QString());
    put(lines, colMachine, QString::number(grid.machineTotal()));
    put(lines, colInventory, money(grid.inventoryTotal()));
    put(lines, colPayable, QString::number(grid.payableTotal()));
    put(lines, colRequest, QString());
    put(lines, colAmount, money(grid.amountTotal()));
    sfg_KeepColumnsInSight(grdLines); // every denomination's figures in sight at once
}

} // namespace till
