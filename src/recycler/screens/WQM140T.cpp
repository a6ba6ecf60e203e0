/*
 * Runs the cash collection dialog. A first timer opens the device session and reads an inventory
 * into `grid`; a second one then adds the payable pieces. The cashier's typing, plus and minus
 * steps and selections all change the requests in that same `grid`, and draw() rebuilds the table
 * and the totals from it. Start collects the requested pieces, saves the collection and prints its
 * slip in that order, with m_collected marking the stretch between collecting and saving. Closing
 * passes through done(), which ends the device session first.
 */
#include "recycler/screens/WQM140T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"
#include "recycler/screens/WQM145T.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM140T");
const QString kRoutine = QStringLiteral("tmInventoryOperationTimer.");
const char* const kHeaders[] = {"Denom", "Machine", "Inventory", "Payable", "Request", "Amount"};

// QString::number ignores the system locale, so 1234.5 gives "1234.50" with a point and no
// thousands separator.
QString money(double v) { return QString::number(v, 'f', 2); }

// Shows whatever gci_LastError holds at that moment, so call it straight after the step that
// failed. It returns nothing, which lets the void timer handlers leave with `return fail(...)`.
void fail(const QString& routine)
{
    sfg_ShowSystemError(QStringLiteral("999999"), gci().gci_LastError, kUnit, routine);
}
} // namespace

TfrmWQM140T::TfrmWQM140T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM140T"));
    setWindowTitle(QStringLiteral("Glory Cash Collection Operation"));
    auto* outer = new QVBoxLayout(this);
    auto* banner = new QLabel(QStringLiteral("C A S H  C O L L E C T I O N"), this);
    banner->setAlignment(Qt::AlignCenter);
    outer->addWidget(banner);
    auto* statuses = new QHBoxLayout;
    lblNoteStatus = new QLabel(QStringLiteral("NOTES CASSETTE STATUS"), this);
    lblCoinStatus = new QLabel(QStringLiteral("COIN BOX STATUS"), this);
    statuses->addWidget(lblNoteStatus);
    statuses->addWidget(lblCoinStatus);
    outer->addLayout(statuses);
    auto* middle = new QHBoxLayout;
    grdLines = new QTableWidget(0, kColumnCount, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    QStringList headers;
    for (const char* h : kHeaders)
        headers << QString::fromLatin1(h);
    grdLines->setHorizontalHeaderLabels(headers);
    sfg_KeepColumnsInSight(grdLines);
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    middle->addWidget(grdLines, 1);
    auto* side = new QGridLayout;
    const auto field = [this, side](int row, const QString& label, const char* name) {
        side->addWidget(new QLabel(label, this), row, 0);
        auto* e = new QLineEdit(QStringLiteral("0.00"), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        side->addWidget(e, row, 1);
        return e;
    };
    edAmount = field(0, QStringLiteral("COLLECTION AMOUNT"), "edAmount");
    edTotalNotes = field(1, QStringLiteral("Total Notes"), "edTotalNotes");
    edTotalCoins = field(2, QStringLiteral("Total Coins"), "edTotalCoins");
    edValue = field(3, QString(), "edValue");
    edValue->setText(QStringLiteral("0"));
    const auto button = [this](const char* name, const QString& text, const QString& hint = QString()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setMinimumHeight(44);
        // Push buttons in a QDialog are auto-default, so Enter in a field could press one of them.
        // With this off, Enter while editing cannot start a collection.
        b->setAutoDefault(false);
        return b;
    };
    btnValuePlus = button("btnValuePlus", QStringLiteral("+"));
    btnValueMinus = button("btnValueMinus", QStringLiteral("-"));
    btnClearRequest = button("btnClearRequest", QStringLiteral("Clear"), QStringLiteral("Clear Request Values"));
    btnSelectAll = button("btnSelectAll", QStringLiteral("Select All"), QStringLiteral("Select all"));
    btnSelectNotes = button("btnSelectNotes", QStringLiteral("Notes"), QStringLiteral("Select notes only"));
    btnSelectCoins = button("btnSelectCoins", QStringLiteral("Coins"), QStringLiteral("Select coins only"));
    side->addWidget(btnValuePlus, 4, 0);
    side->addWidget(btnValueMinus, 4, 1);
    side->addWidget(btnSelectAll, 5, 0);
    side->addWidget(btnClearRequest, 5, 1);
    side->addWidget(btnSelectNotes, 6, 0);
    side->addWidget(btnSelectCoins, 6, 1);
    TouchKeyboard1 = new TTouchKeyboard(this);
    side->addWidget(TouchKeyboard1, 7, 0, 1, 2);
    middle->addLayout(side);
    outer->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout;
    btnAdmin = button("btnAdmin", QStringLiteral("Admin"));
    btnStart = button("btnStart", QStringLiteral("Start"));
    btnCancel = button("btnCancel", QStringLiteral("Cancel"));
    for (QPushButton* b : {btnAdmin, btnStart, btnCancel})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(kUnit, 100);
    StatusBar1->addPanel(QStringLiteral("Glory Cash Collection Operation"));
    outer->addWidget(StatusBar1);

    tmInventoryOperation = new ui::TillTimer(this);
    tmInventoryOperation->setInterval(100);
    // Single shot, because the handler opens a session: it must run once for each start and not
    // again while the dialog stays open.
    tmInventoryOperation->setSingleShot(true);
    tmPayablePass = new ui::TillTimer(this);
    tmPayablePass->setInterval(1000);
    tmPayablePass->setSingleShot(true);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM140T::tmInventoryOperationTimer);
    connect(tmPayablePass, &ui::TillTimer::OnTimer, this, &TfrmWQM140T::tmPayablePassTimer);
    // setItem() raises itemChanged as well, so draw() would trigger itself through requestEdited
    // without the m_drawing test. The text is handed over as its own string, because the redraw in
    // requestEdited replaces the item it came from.
    connect(grdLines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_drawing && item->column() == colRequest)
            requestEdited(item->row(), item->text());
    });
    connect(btnValuePlus, &QPushButton::clicked, this, &TfrmWQM140T::btnValuePlusClick);
    connect(btnValueMinus, &QPushButton::clicked, this, &TfrmWQM140T::btnValueMinusClick);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { select(TCollectSelection::All); });
    connect(btnSelectNotes, &QPushButton::clicked, this, [this] { select(TCollectSelection::Notes); });
    connect(btnSelectCoins, &QPushButton::clicked, this, [this] { select(TCollectSelection::Coins); });
    connect(btnClearRequest, &QPushButton::clicked, this, [this] { select(TCollectSelection::None); });
    connect(btnStart, &QPushButton::clicked, this, &TfrmWQM140T::btnStartClick);
    // QDialog sends the Escape key to reject() too, so the button and the key share the question
    // about an unrecorded collection.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM140T::reject);
    connect(btnAdmin, &QPushButton::clicked, this, [this] { gci_RunAdminScreen(this); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, &TfrmWQM140T::btnStartClick);
    draw();
}

void TfrmWQM140T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again; the device start-up below must run
    // only for the first.
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnStart, QStringLiteral("F10"));
    }
    // Without the setting no session is opened and no inventory is read. The grid then has no rows
    // from the device.
    if (Glob().CashCollectActive != QLatin1String("Y"))
        return;
    // Cleared before the timer is started, so that leaving before it fires makes done() skip the
    // session close.
    gci().gci_DeviceOpen = false;
    tmInventoryOperation->start();
}

// Judges the reply held in the shared gci_InventoryResponse. True means that a reply is there and
// its result is 0, which is what lets the callers use its document without a null test. With the
// device open the sequence number moves on before the checks, so a rejected reply uses one up too.
bool TfrmWQM140T::inventoryReply(const char*)
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen)
        gci_IncSeqNo();
    const auto reply = g.gci_InventoryResponse;
    if (!reply) {
        g.gci_LastError = QStringLiteral("Inventory Operation Failed");
        sfg_ShowSystemError(QStringLiteral("999999"), g.gci_LastError, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    if (reply->result != 0) {
        g.gci_LastError = gci_ResultText(reply->result);
        sfg_ShowSystemError(QStringLiteral("999999"), g.gci_LastError, kUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    return true;
}

// Opens the session and loads the first inventory. Each step needs the one before it, and the
// first failure ends the chain, so the payable pass is started only when the grid has been filled.
void TfrmWQM140T::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    TRecyclerState& g = gci();
    g.gci_SeqCounter = 0;
    if (!GetBrueBoxPortType() || !gci_OpenAsync())
        return fail(kRoutine + QStringLiteral("gci_OpenAsync"));
    // Set as soon as the session is open, ahead of the status query. If a later step fails, done()
    // still knows that there is a session to close.
    g.gci_DeviceOpen = true;
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0))
        return fail(kRoutine + QStringLiteral("gci_GetStatusAsync"));
    if (!inventoryReply("first"))
        return fail(kRoutine + QStringLiteral("InventoryOperationCompletedEvent"));
    // The current captions go in and the possibly changed ones come back, so a status that the
    // fill leaves alone keeps its caption.
    QString notes = lblNoteStatus->text(), coins = lblCoinStatus->text();
    gci_FillCollectionGrid(gci_InventoryElement(g.gci_InventoryResponse->document), grid, notes, coins);
    lblNoteStatus->setText(notes);
    lblCoinStatus->setText(coins);
    draw();
    // The payable figures belong to rows that the first inventory creates, so this pass waits
    // until they exist.
    tmPayablePass->start();
}

// Asks again with inventory type 2 where the first pass used 0, and takes only the payable figures
// from the reply. If it fails, the rows of the first pass stay on screen and the session stays
// open.
void TfrmWQM140T::tmPayablePassTimer()
{
    tmPayablePass->stop();
    TRecyclerState& g = gci();
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 2))
        return fail(kRoutine + QStringLiteral("gci_GetStatusAsync"));
    if (!inventoryReply("second"))
        return fail(kRoutine + QStringLiteral("InventoryOperationCompletedEvent"));
    grid.fillPayable(gci_InventoryElement(g.gci_InventoryResponse->document));
    draw();
}

void TfrmWQM140T::requestEdited(int row, const QString& text)
{
    // A table row is not always a grid row: the footer lies past the end of grid.rows, and an
    // empty grid still shows a blank line. Once the device has collected, the requests are frozen,
    // because btnStartClick saves the collection from these same rows.
    if (row < 0 || row >= grid.rows.size() || m_collected)
        return;
    bool ok = false;
    // Only whole numbers convert: "5" gives 5, while "2.5" or an empty cell leaves ok false and
    // requests 0.
    const int pieces = text.trimmed().toInt(&ok);
    // Text or a negative count asks for nothing.
    gci_SetRequest(grid.rows[row], ok ? pieces : 0);
    // The cell is redrawn from the row, so it shows the stored count and not the typed text.
    draw();
}

void TfrmWQM140T::btnValuePlusClick()
{
    const int row = grdLines->currentRow();
    // currentRow() is -1 while no cell is current, and it can also point at the footer.
    if (row < 0 || row >= grid.rows.size() || m_collected)
        return;
    gci_RequestPlus(grid.rows[row]);
    // Read back from the row, because gci_RequestPlus decides what the new count is.
    edValue->setText(QString::number(grid.rows[row].request));
    draw();
}

void TfrmWQM140T::btnValueMinusClick()
{
    const int row = grdLines->currentRow();
    if (row < 0 || row >= grid.rows.size() || m_collected)
        return;
    gci_RequestMinus(grid.rows[row]);
    edValue->setText(QString::number(grid.rows[row].request));
    draw();
}

void TfrmWQM140T::select(TCollectSelection selection)
{
    // A new selection would change the requests that a retried save still has to record.
    if (m_collected)
        return;
    gci_SelectRequests(grid, selection);
    draw();
}

// Collects, saves and prints. When an earlier press collected but could not save, the requests are
// still the same ones, so the amount test passes again and the press goes straight on to saving.
void TfrmWQM140T::btnStartClick()
{
    sfg_StatusBarReset(StatusBar1, 1);
    // Taken before the device call, so the totals kept below are those of the pieces that were
    // asked for.
    const TCollectionTotals totals = gci_CollectionTotals(grid);
    if (totals.amount <= 0)
        return;
    if (!m_collected) {
        m_wait.show(QStringLiteral("Please Wait..."));
        const bool collected = gci_CollectAsync(0, grid.requested());
        m_wait.close();
        // m_collected stays false here, so the requests remain editable and the next Start sends a
        // collect request again.
        if (!collected) {
            fail(QStringLiteral("btnStartClick.gci_CollectAsync"));
            return;
        }
        // Set directly after the device's success and before the save is tried. From here on edits
        // are refused and leaving asks for confirmation, until the save succeeds.
        m_collected = true;
        xTotalAmount = totals.amount;
        xTotalNotes = totals.notes;
        xTotalCoins = totals.coins;
        xReturn = QStringLiteral("OK");
    }
    QString error;
    if (!gci_SaveCollection(grid, kUnit, error)) {
        // The cash is in the cassette already: the next Start records it, never collecting again.
        sfg_ShowSystemError(QStringLiteral("999999"), error, kUnit, QStringLiteral("btnStartClick"));
        sfg_ShowWarning(kCollectedNotSaved);
        return;
    }
    // The record exists now, so leaving needs no question. A slip that fails to print only warns,
    // and the dialog still closes as a success.
    m_collected = false;
    if (!gci_PrintCollectionSlip(grid, error))
        sfg_ShowWarning(kCollectionSlipNotPrinted + QStringLiteral("\r") + error);
    gci_IncSeqNo();
    accept();
}

void TfrmWQM140T::reject()
{
    // Collected and not recorded: leaving loses the record, so the cashier says so.
    if (m_collected && !sfg_AskYesNo(QStringLiteral("Cash Collection"), kCloseUnrecorded))
        return;
    // Set after the question, so answering No leaves both the dialog and the earlier xReturn as
    // they were.
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

// accept() and reject() both end here. If the session cannot be closed, QDialog::done is not
// called: the dialog stays open, gci_DeviceOpen stays true, and the next attempt to leave tries
// the close again.
void TfrmWQM140T::done(int result)
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen) {
        if (!gci_CloseAsync()) {
            fail(QStringLiteral("FormClose.gci_CloseAsync"));
            return;
        }
        g.gci_DeviceOpen = false;
        // The ports are released only after the session has been closed, as the close itself is a
        // call to the device.
        gci_ReleasePorts();
    }
    // A pass that is still waiting must not fire after the dialog has closed; the first one would
    // open a new session.
    tmInventoryOperation->stop();
    tmPayablePass->stop();
    QDialog::done(result);
}

// Rebuilds the whole table from `grid`, so every change to the grid has to be followed by a call
// to it.
void TfrmWQM140T::draw()
{
    // Has to cover every setItem() below; see the itemChanged handler in the constructor.
    m_drawing = true;
    const int n = int(grid.rows.size());
    // At least one line is shown above the footer. Eight denominations give nine table rows with
    // the totals in row 8; an empty grid gives two, a blank row 0 and the totals in row 1.
    const int lines = std::max(n, 1);
    grdLines->setRowCount(lines + 1);
    const auto put = [this](int row, int col, const QString& text, bool editable = false) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(((col == colInventory || col == colAmount) ? Qt::AlignRight : Qt::AlignHCenter) |
                               Qt::AlignVCenter);
        item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
        // The table takes ownership of the item and deletes the one it replaces, so item pointers
        // must not be kept across a redraw.
        grdLines->setItem(row, col, item);
    };
    // Gives the blank line its cells when the grid is empty; otherwise the loop below overwrites
    // them.
    for (int c = 0; c < kColumnCount; ++c)
        put(0, c, QString());
    for (int r = 0; r < n; ++r) {
        const TDenominationRow& d = grid.rows.at(r);
        put(r, colDenom, money(d.face()));
        put(r, colMachine, QString::number(d.machine));
        put(r, colInventory, money(d.inventory()));
        put(r, colPayable, QString::number(d.payable));
        // Request is the one column the cashier may type into, and only in denomination rows, so
        // the footer cannot be edited.
        put(r, colRequest, QString::number(d.request), true);
        put(r, colAmount, money(d.amount()));
    }
    int requested = 0;
    for (const TDenominationRow& d : grid.rows)
        requested += d.request;
    put(lines, colDenom, QString());
    put(lines, colMachine, QString::number(grid.machineTotal()));
    put(lines, colInventory, money(grid.inventoryTotal()));
    put(lines, colPayable, QString::number(grid.payableTotal()));
    put(lines, colRequest, QString::number(requested));
    put(lines, colAmount, money(grid.amountTotal()));
    sfg_KeepColumnsInSight(grdLines); // every denomination's figures in sight at once
    m_drawing = false;
    drawTotals();
}

void TfrmWQM140T::drawTotals()
{
    // The same calculation that btnStartClick tests, so Start does nothing exactly when the amount
    // behind this field is zero or less.
    const TCollectionTotals t = gci_CollectionTotals(grid);
    edAmount->setText(money(t.amount));
    edTotalNotes->setText(money(t.notes));
    edTotalCoins->setText(money(t.coins));
}

} // namespace till
