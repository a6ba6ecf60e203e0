/*
 * Shows what the cash device holds by asking it twice and redrawing two grids and two totals after
 * each answer. The first timer opens the session, takes the counts and starts the second timer,
 * which adds the cassette reading to the same inventory object; a failure in either step shows an
 * error and ends the chain there. The session flag lives in the shared recycler state, so the
 * opening pass, the refill and the closing code all steer by it. Closing the dialog also closes
 * the session, and a failed close keeps the dialog on screen.
 */
#include "recycler/screens/WQM142T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"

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
const QString kUnit = QStringLiteral("WQM142T");
const QString kRoutine = QStringLiteral("tmInventoryOperationTimer.");

// The captions stand in the order of the Column enum, because drawGrid fills cells by that index.
// A new column needs its enum value, its caption here and its text in drawGrid.
QTableWidget* inventoryGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableWidget(0, TfrmWQM142T::kColumnCount, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setHorizontalHeaderLabels({QStringLiteral("Denom"), QStringLiteral("Stacker"), QStringLiteral("Cassette"),
                                  QStringLiteral("Total"), QStringLiteral("Amount")});
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

// Row 0 exists even for an empty list and is blanked first, so figures from an earlier reading
// disappear when nothing comes back. With three rows the blank cells in row 0 are simply replaced,
// since setItem deletes the item it displaces.
void drawGrid(QTableWidget* g, const QList<TInventoryRow>& rows)
{
    g->setRowCount(std::max<int>(1, int(rows.size())));
    for (int c = 0; c < TfrmWQM142T::kColumnCount; ++c)
        g->setItem(0, c, new QTableWidgetItem(QString()));
    for (int r = 0; r < rows.size(); ++r) {
        const TInventoryRow& row = rows.at(r);
        // One text per column in enum order; the loop below indexes this array up to kColumnCount,
        // so the two lengths must agree.
        const QString texts[] = {QString::number(row.face(), 'f', 2), QString::number(row.stacker),
                                 QString::number(row.cassette), QString::number(row.total()),
                                 QString::number(row.amount(), 'f', 2)};
        for (int c = 0; c < TfrmWQM142T::kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment((c == TfrmWQM142T::colAmount ? Qt::AlignRight : Qt::AlignHCenter) |
                                   Qt::AlignVCenter);
            g->setItem(r, c, item);
        }
    }
}
} // namespace

TfrmWQM142T::TfrmWQM142T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM142T"));
    setWindowTitle(QStringLiteral("Cash Device : Inventory Operation"));
    auto* outer = new QVBoxLayout(this);
    auto* banner = new QLabel(QStringLiteral("D E V I C E   I N V E N T O R Y "), this);
    banner->setAlignment(Qt::AlignCenter);
    outer->addWidget(banner);
    auto* grids = new QGridLayout;
    grids->addWidget(new QLabel(QStringLiteral("Notes"), this), 0, 0);
    grids->addWidget(new QLabel(QStringLiteral("Coins"), this), 0, 1);
    grdNotes = inventoryGrid(this, "grdNotes");
    grdCoins = inventoryGrid(this, "grdCoins");
    grids->addWidget(grdNotes, 1, 0);
    grids->addWidget(grdCoins, 1, 1);
    outer->addLayout(grids, 1);
    auto* totals = new QHBoxLayout;
    totals->addWidget(new QLabel(QStringLiteral("DISPENSABLE"), this));
    edTotalDispensable = new QLineEdit(this);
    edTotalDispensable->setObjectName(QStringLiteral("edTotalDispensable"));
    edTotalDispensable->setReadOnly(true);
    totals->addWidget(edTotalDispensable);
    totals->addWidget(new QLabel(QStringLiteral("TOTAL"), this));
    edTotalAmount = new QLineEdit(this);
    edTotalAmount->setObjectName(QStringLiteral("edTotalAmount"));
    edTotalAmount->setReadOnly(true);
    totals->addWidget(edTotalAmount);
    outer->addLayout(totals);
    auto* buttons = new QHBoxLayout;
    btnRefill = new QPushButton(QStringLiteral("Refill"), this);
    btnRefill->setObjectName(QStringLiteral("btnRefill"));
    btnRefill->setToolTip(QStringLiteral("Accept CASH into ATM"));
    btnRefill->hide();
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnRefill, btnCancel}) {
        b->setMinimumHeight(48);
        // Without auto-default, Enter in the dialog does not press one of these buttons by
        // accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kUnit, 100);
    StatusBar1->addPanel(QStringLiteral("Cash Device : Inventory Operation"));
    outer->addWidget(StatusBar1);

    tmInventoryOperation = new ui::TillTimer(this);
    // The short delay lets the window appear before the device calls begin, and single shot means
    // each reading has to be started explicitly.
    tmInventoryOperation->setInterval(100);
    tmInventoryOperation->setSingleShot(true);
    tmCassettePass = new ui::TillTimer(this);
    tmCassettePass->setInterval(1000);
    tmCassettePass->setSingleShot(true);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM142T::tmInventoryOperationTimer);
    connect(tmCassettePass, &ui::TillTimer::OnTimer, this, &TfrmWQM142T::tmCassettePassTimer);
    // QDialog::reject ends in done(), so the Close button passes through the session clean-up
    // there.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRefill, &QPushButton::clicked, this, &TfrmWQM142T::btnRefillClick);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The shortcut exists from construction on, so it has to test visibility itself; otherwise F5
    // would start a refill the caller did not allow.
    connect(f5, &QShortcut::activated, this, [this] {
        if (btnRefill->isVisible())
            btnRefillClick();
    });
    draw();
}

void TfrmWQM142T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden, and the device session must not be restarted
    // by that.
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        // The key that runs it.
        ui::setKeyPicture(btnRefill, QStringLiteral("F5"));
    }
    // With cash collection inactive no timer starts: the grids stay blank, Refill stays hidden and
    // done() finds no session opened by this dialog.
    if (Glob().CashCollectActive != QLatin1String("Y"))
        return;
    btnRefill->setVisible(xRefill == QLatin1String("Y"));
    // Clearing the flag makes the first pass open a session of its own instead of relying on one
    // left marked open.
    gci().gci_DeviceOpen = false;
    tmInventoryOperation->start();
}

void TfrmWQM142T::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    TRecyclerState& g = gci();
    g.gci_SeqCounter = 0;
    // The tests run left to right, so an open session skips both calls, and opening is tried only
    // once the port is there.
    if (!g.gci_DeviceOpen && (!GetBrueBoxPortType() || !gci_OpenAsync())) {
        sfg_ShowSystemError(QStringLiteral("142T-002"), g.gci_LastError, kUnit,
                            kRoutine + QStringLiteral("gci_OpenAsync"));
        return;
    }
    // Set before the status query, so that done() still closes the session if that query fails.
    g.gci_DeviceOpen = true;
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0)) {
        sfg_ShowSystemError(QStringLiteral("142T-003"), g.gci_LastError, kUnit,
                            kRoutine + QStringLiteral("gci_GetStatusAsync"));
        return;
    }
    gci_IncSeqNo();
    // Cleared before the reply is looked at: without a reply the grids and totals show an empty
    // inventory, not the previous one.
    inventory.clear();
    if (const auto reply = g.gci_InventoryResponse)
        inventory.readCounts(gci_InventoryElement(reply->document));
    draw();
    tmCassettePass->start();
}

// Runs only after a successful first pass. It asks with a different last argument, 3 instead of 0,
// and does not clear the inventory, because the cassette figures join the counts already read.
void TfrmWQM142T::tmCassettePassTimer()
{
    tmCassettePass->stop();
    TRecyclerState& g = gci();
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 3)) {
        sfg_ShowSystemError(QStringLiteral("142T-005"), g.gci_LastError, kUnit,
                            kRoutine + QStringLiteral("gci_GetStatusAsync"));
        return;
    }
    if (g.gci_DeviceOpen)
        gci_IncSeqNo();
    if (const auto reply = g.gci_InventoryResponse)
        inventory.readCassettes(gci_InventoryElement(reply->document));
    draw();
}

void TfrmWQM142T::btnRefillClick()
{
    double amount = 0;
    gci_ShowReplenishment(amount);
    // A new session and a fresh reading: nothing of the earlier one stays.
    gci().gci_DeviceOpen = false;
    inventory.clear();
    draw();
    tmInventoryOperation->start();
}

// Every way of closing the dialog comes through here. If the device refuses to close, the return
// skips QDialog::done, the flag stays true and the next attempt to close tries again. Ports are
// released only after the session has ended.
void TfrmWQM142T::done(int result)
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen) {
        if (!gci_CloseAsync()) {
            sfg_ShowSystemError(QStringLiteral("142T-001"), g.gci_LastError, kUnit,
                                QStringLiteral("FormClose.gci_CloseAsync"));
            return;
        }
        g.gci_DeviceOpen = false;
        gci_ReleasePorts();
    }
    // Stopped so that no pending pass calls the device after its session is gone.
    tmInventoryOperation->stop();
    tmCassettePass->stop();
    QDialog::done(result);
}

void TfrmWQM142T::draw()
{
    drawGrid(grdNotes, inventory.notes);
    drawGrid(grdCoins, inventory.coins);
    edTotalDispensable->setText(QString::number(inventory.dispensableTotal, 'f', 2));
    edTotalAmount->setText(QString::number(inventory.overallTotal, 'f', 2));
}

} // namespace till
