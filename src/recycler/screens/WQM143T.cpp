/*
 * Runs a safe pickup: it opens a device session, reads the inventory, lets the user unlock and
 * relock the notes cassette and the coins box, and adds what was taken to the collection amount.
 * Unlocking freezes the displayed amounts of that unit, while later readings still update the
 * plain totals, so closing can compare what is left with what was there. Door actions start a
 * timer that leads into status polling, and the polled state decides whether closing may go on.
 * Closing takes a fresh reading, demands that each unlocked unit is empty and then ends the
 * session through another timer, where the amounts are counted.
 */
#include "recycler/screens/WQM143T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"
#include "recycler/DenominationGrid.h"

#include <QGridLayout>
#include <QGroupBox>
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
const QString kUnit = QStringLiteral("WQM143T");

// Returns void so that void methods can report and leave in one statement, as in "return
// fail(...)".
void fail(const char* code, const QString& message, const char* routine)
{
    sfg_ShowSystemError(QLatin1String(code), message, kUnit, QLatin1String(routine));
}

// Two decimals throughout. endSession reads amounts back from fields written with this, so the
// format also has to suit gci_ReadAmountField.
QString money(double v) { return QString::number(v, 'f', 2); }
} // namespace

TfrmWQM143T::TfrmWQM143T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM143T"));
    setWindowTitle(QStringLiteral("Cash Device : Safe Pickup"));
    auto* outer = new QVBoxLayout(this);
    auto* banner = new QLabel(QStringLiteral("S A F E  P I C K U P"), this);
    banner->setAlignment(Qt::AlignCenter);
    outer->addWidget(banner);
    GCILabel = new QLabel(QStringLiteral("IDLE"), this);
    GCILabel->setObjectName(QStringLiteral("GCILabel"));
    GCILabel->setAlignment(Qt::AlignCenter);
    outer->addWidget(GCILabel);
    auto* middle = new QHBoxLayout;
    // Two rows are the smallest layout draw() produces: one line, blank when there is no data, and
    // the totals row.
    grdLines = new QTableWidget(2, 3, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setHorizontalHeaderLabels(
        {QStringLiteral("Denom"), QStringLiteral("Cassette"), QStringLiteral("Amount")});
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sfg_KeepColumnsInSight(grdLines);
    middle->addWidget(grdLines, 1);
    auto* panels = new QVBoxLayout;
    // Builds one labelled read-only field and returns it for the member pointer. The widgets start
    // as children of the dialog, and the layout moves them into its group box.
    const auto amountField = [this](QGridLayout* g, int row, const QString& label, const char* name) {
        g->addWidget(new QLabel(label, this), row, 0);
        auto* e = new QLineEdit(QStringLiteral("0.00"), this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        g->addWidget(e, row, 1);
        return e;
    };
    auto* notesBox = new QGroupBox(QStringLiteral("NOTES COLLECTION CASSETTE"), this);
    auto* ng = new QGridLayout(notesBox);
    edColNoteSum = amountField(ng, 0, QStringLiteral("Collection Notes"), "edColNoteSum");
    edMixNoteSum = amountField(ng, 1, QStringLiteral("Mixed Notes"), "edMixNoteSum");
    edBox1NoteSum = amountField(ng, 2, QStringLiteral("Box #1 Notes"), "edBox1NoteSum");
    edBox2NoteSum = amountField(ng, 3, QStringLiteral("Box #2 Notes"), "edBox2NoteSum");
    lblNoteStatus = new QLabel(QStringLiteral("NOTES CASSETTE STATUS"), notesBox);
    ng->addWidget(lblNoteStatus, 4, 0, 1, 2);
    auto* coinsBox = new QGroupBox(QStringLiteral("COINS COLLECTION BOX"), this);
    auto* cg = new QGridLayout(coinsBox);
    edColCoinSum = amountField(cg, 0, QStringLiteral("Collection Coins"), "edColCoinSum");
    edMixCoinSum = amountField(cg, 1, QStringLiteral("Mixed Coins"), "edMixCoinSum");
    lblCoinStatus = new QLabel(QStringLiteral("COIN BOX STATUS"), coinsBox);
    cg->addWidget(lblCoinStatus, 2, 0, 1, 2);
    panels->addWidget(notesBox);
    panels->addWidget(coinsBox);
    middle->addLayout(panels);
    outer->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout;
    btnUnlockNote = new QPushButton(QStringLiteral("Unlock Notes Cassette"), this);
    btnUnlockNote->setObjectName(QStringLiteral("btnUnlockNote"));
    btnUnlockCoin = new QPushButton(QStringLiteral("Unlock Coins Box"), this);
    btnUnlockCoin->setObjectName(QStringLiteral("btnUnlockCoin"));
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnUnlockNote, btnUnlockCoin, btnCancel}) {
        b->setMinimumHeight(48);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->addPanel(kUnit, 100);
    StatusBar1->addPanel(QStringLiteral("Cash Device : Safe Pickup"));
    outer->addWidget(StatusBar1);

    tmStatusEvent = new ui::TillTimer(this);
    tmStatusEvent->setInterval(1000);
    // All three timers are single shot, so each further run is a decision made in code: polling
    // restarts itself only after success.
    tmStatusEvent->setSingleShot(true);
    tmDoor = new ui::TillTimer(this);
    tmDoor->setInterval(2000);
    tmDoor->setSingleShot(true);
    tmCloseSession = new ui::TillTimer(this);
    tmCloseSession->setInterval(1000);
    tmCloseSession->setSingleShot(true);
    connect(tmStatusEvent, &ui::TillTimer::OnTimer, this, &TfrmWQM143T::tmStatusEventTimer);
    // Ends the pause after a door command: the wait message goes, both buttons work again and
    // polling begins. A poll already waiting is left alone, since start() would set its interval
    // back to zero elapsed.
    connect(tmDoor, &ui::TillTimer::OnTimer, this, [this] {
        tmDoor->stop();
        m_wait.close();
        btnUnlockNote->setEnabled(true);
        btnUnlockCoin->setEnabled(true);
        if (!tmStatusEvent->isActive())
            tmStatusEvent->start();
    });
    connect(tmCloseSession, &ui::TillTimer::OnTimer, this, &TfrmWQM143T::endSession);
    connect(btnUnlockNote, &QPushButton::clicked, this, &TfrmWQM143T::btnUnlockNoteClick);
    connect(btnUnlockCoin, &QPushButton::clicked, this, &TfrmWQM143T::btnUnlockCoinClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM143T::reject);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // A shortcut is not blocked by a disabled button, so the test keeps F2 from sending a second
    // door command during the pause. F3 does the same for coins.
    connect(f2, &QShortcut::activated, this, [this] {
        if (btnUnlockNote->isEnabled())
            btnUnlockNoteClick();
    });
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, [this] {
        if (btnUnlockCoin->isEnabled())
            btnUnlockCoinClick();
    });
    draw();
}

// Opens the session and takes the first reading, once per dialog. Each failure closes the wait
// message before the error appears and leaves the remaining steps undone.
void TfrmWQM143T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_wait.show(QStringLiteral("Please Wait..."));
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnUnlockNote, QStringLiteral("F2"));
        ui::setKeyPicture(btnUnlockCoin, QStringLiteral("F3"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    TRecyclerState& g = gci();
    g.gci_DeviceOpen = false;
    m_wait.show(QStringLiteral("Opening Cash Zuridude Device..."));
    if (!GetBrueBoxPortType() || !gci_OpenAsync()) {
        m_wait.close();
        return fail("143T-001", g.gci_LastError, "FormShow.gci_OpenAsync");
    }
    // From here on tryClose must end a session, even if the status query below fails; with the
    // flag false it simply rejects the dialog.
    g.gci_DeviceOpen = true;
    m_wait.show(QStringLiteral("Getting Cash Zuridude Device Status..."));
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 3)) {
        m_wait.close();
        return fail("143T-002", g.gci_LastError, "FormShow.gci_GetStatusAsync");
    }
    // Upper case matters, because tryClose compares this label with "IDLE".
    GCILabel->setText(g.gci_DeviceState.toUpper());
    m_wait.show(QStringLiteral("Performing Cash Zuridude Device Inventory Operation..."));
    const bool read = InventoryOperationCompletedEvent();
    m_wait.close();
    if (!read)
        fail("143T-003", g.gci_LastError, "FormShow.InventoryOperationCompletedEvent");
}

// Turns the stored inventory reply into totals, fields and grid rows. It sends nothing itself, so
// a status query that fetches the inventory has to come first, as in showEvent and tryClose. On a
// missing reply or a nonzero result it returns false and leaves the earlier reading untouched.
bool TfrmWQM143T::InventoryOperationCompletedEvent()
{
    TRecyclerState& g = gci();
    const auto reply = g.gci_InventoryResponse;
    if (!reply) {
        g.gci_LastError = QStringLiteral("Inventory Operation Failed");
        fail("143T-004", g.gci_LastError, "InventoryOperationCompletedEvent");
        return false;
    }
    if (reply->result != 0) {
        g.gci_LastError = gci_ResultText(reply->result);
        fail("143T-005", g.gci_LastError, "InventoryOperationCompletedEvent");
        return false;
    }
    reading.read(gci_InventoryElement(reply->document));
    // Updated on every reading, unlike the fields below. If 500.00 in notes was read before
    // unlocking and the cassette is then emptied, sNotes becomes 0 while the field keeps 500.00:
    // the first permits closing, the second is what gets counted.
    sNotes = reading.notes;
    sCoins = reading.coins;
    // A unit once unlocked keeps the amount read before: that is what was taken.
    if (!sNotesOpen) {
        edColNoteSum->setText(money(reading.notes));
        edMixNoteSum->setText(money(reading.mixNotes));
        edBox1NoteSum->setText(money(reading.box1Notes));
        edBox2NoteSum->setText(money(reading.box2Notes));
    }
    if (!sCoinsOpen) {
        edColCoinSum->setText(money(reading.coins));
        edMixCoinSum->setText(money(reading.mixCoins));
    }
    // An empty status keeps the text already shown.
    if (!reading.noteStatus.isEmpty())
        lblNoteStatus->setText(reading.noteStatus);
    if (!reading.coinStatus.isEmpty())
        lblCoinStatus->setText(reading.coinStatus);
    draw();
    return true;
}

// Toggles one unit, with the button caption as the record of its state: the lock caption means the
// unit was unlocked here. Both buttons are disabled first, so only one door command runs at a
// time. On failure they are enabled again at once, and caption and flag keep their values.
void TfrmWQM143T::door(bool notes)
{
    btnUnlockNote->setEnabled(false);
    btnUnlockCoin->setEnabled(false);
    QPushButton* b = notes ? btnUnlockNote : btnUnlockCoin;
    // The device call takes 1 for notes and 2 for coins.
    const int unit = notes ? 1 : 2;
    const QString lockCaption = notes ? QStringLiteral("Lock Notes Cassette") : QStringLiteral("Lock Coins Box");
    const auto reenable = [this] {
        m_wait.close();
        btnUnlockNote->setEnabled(true);
        btnUnlockCoin->setEnabled(true);
    };
    // Only the lock caption is compared, so any other text counts as locked and leads to an
    // unlock.
    if (b->text() != lockCaption) {
        m_wait.show(notes ? QStringLiteral("Unlocking Notes Cassette...") : QStringLiteral("Unlocking Coins Box..."));
        if (!gci_UnLockUnitAsync(unit)) {
            reenable();
            return notes ? fail("143T-011", gci().gci_LastError, "btnUnlockNoteClick.gci_UnLockUnitAsync")
                         : fail("143T-013", gci().gci_LastError, "btnUnlockCoinClick.gci_UnLockUnitAsync");
        }
        // Changed only after the device accepted the command. The open flag set next is not
        // cleared by locking again: it means "was unlocked during this pickup", which is what
        // freezes the amounts and gets them counted.
        b->setText(lockCaption);
        (notes ? sNotesOpen : sCoinsOpen) = true;
    } else {
        m_wait.show(notes ? QStringLiteral("Locking Notes Cassette...") : QStringLiteral("Locking Coins Box..."));
        if (!gci_LockUnitAsync(unit)) {
            reenable();
            return notes ? fail("143T-010", gci().gci_LastError, "btnUnlockNoteClick.gci_LockUnitAsync")
                         : fail("143T-012", gci().gci_LastError, "btnUnlockCoinClick.gci_LockUnitAsync");
        }
        b->setText(notes ? QStringLiteral("Unlock Notes Cassette") : QStringLiteral("UnLock Coins Box"));
    }
    // On success the wait message and the disabled buttons stay for two seconds, until the tmDoor
    // handler lifts both.
    tmDoor->start();
}

void TfrmWQM143T::btnUnlockNoteClick() { door(true); }

void TfrmWQM143T::btnUnlockCoinClick() { door(false); }

// Polls about once a second by restarting itself. A failed query does not restart it, so the user
// gets one error and not a new one every second; the next door command sets polling going again.
void TfrmWQM143T::tmStatusEventTimer()
{
    tmStatusEvent->stop();
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0))
        return fail("143T-006", gci().gci_LastError, "tmStatusEventTimer.gci_GetStatusAsync");
    GCILabel->setText(gci().gci_DeviceState.toUpper());
    tmStatusEvent->start();
}

// Polling stops first, so the label does not change while tryClose is judging it.
void TfrmWQM143T::reject()
{
    tmStatusEvent->stop();
    tryClose();
}

// Checks in order of cost: the label, whether a session exists, then a fresh inventory. Each
// refusal returns with the dialog and its session still open, so the user can put things right and
// press Close again.
void TfrmWQM143T::tryClose()
{
    // The label starts as "IDLE", so a dialog whose device never opened passes this test and
    // leaves through the plain reject below.
    if (GCILabel->text().trimmed() != QLatin1String("IDLE")) {
        sfg_ShowWarning(QStringLiteral("Please LOCK Safedoor(s) first"));
        return;
    }
    TRecyclerState& g = gci();
    if (!g.gci_DeviceOpen) {
        QDialog::reject();
        return;
    }
    // The polls ask without this inventory option, so the cassettes are read again here; the
    // emptiness tests need figures from after the removal.
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 3))
        return fail("143T-007", g.gci_LastError, "FormClose.gci_GetStatusAsync");
    if (!InventoryOperationCompletedEvent())
        return fail("143T-008", g.gci_LastError, "FormClose.InventoryOperationCompletedEvent");
    // Only a unit that was unlocked must be empty. The tolerance absorbs rounding in the double:
    // 0.01 left in the box still blocks closing, a residue of 0.0000001 does not.
    if (sCoinsOpen && std::abs(sCoins) > 0.001) {
        sfg_ShowWarning(QStringLiteral("Please empty COIN cartridge!"));
        return;
    }
    if (sNotesOpen && std::abs(sNotes) > 0.001) {
        sfg_ShowWarning(QStringLiteral("Please empty NOTES cartridge!"));
        return;
    }
    tmStatusEvent->stop();
    // The session ends in endSession a second later; until then the dialog stays open.
    tmCloseSession->start();
}

// Closes the session, then counts, then accepts. If the close fails nothing has been added yet, so
// another attempt cannot count the same money twice.
void TfrmWQM143T::endSession()
{
    tmCloseSession->stop();
    TRecyclerState& g = gci();
    if (!gci_CloseAsync())
        return fail("143T-009", g.gci_LastError, "FormClose.gci_CloseAsync");
    g.gci_DeviceOpen = false;
    // The amounts come from the frozen fields, as the latest reading of an emptied unit is about
    // zero. With 1250.00 in notes and 80.50 in coins, both unlocked, xCollectionAmount grows by
    // 1330.50; a unit that stayed locked adds nothing.
    gci_ReleasePorts();
    // Counted once, on the close that ends the session.
    if (sCoinsOpen)
        xCollectionAmount += gci_ReadAmountField(edColCoinSum->text());
    if (sNotesOpen)
        xCollectionAmount += gci_ReadAmountField(edColNoteSum->text());
    // Accepting tells the caller that the pickup was completed, unlike the reject taken when no
    // session was open.
    QDialog::accept();
}

// The totals row always comes last. Three denominations give lines = 3, four rows and totals at
// index 3; an empty reading gives lines = 1, a blank row 0 and totals at index 1.
void TfrmWQM143T::draw()
{
    const int n = int(reading.rows.size());
    const int lines = std::max(n, 1);
    grdLines->setRowCount(lines + 1);
    for (int c = 0; c < 3; ++c)
        grdLines->setItem(0, c, new QTableWidgetItem(QString()));
    for (int r = 0; r < n; ++r) {
        const TSafePickupRow& row = reading.rows.at(r);
        grdLines->setItem(r, 0, new QTableWidgetItem(money(row.face())));
        grdLines->setItem(r, 1, new QTableWidgetItem(QString::number(row.pieces)));
        grdLines->setItem(r, 2, new QTableWidgetItem(money(row.amount())));
    }
    grdLines->setItem(lines, 0, new QTableWidgetItem(QString()));
    grdLines->setItem(lines, 1, new QTableWidgetItem(QString::number(reading.piecesTotal())));
    grdLines->setItem(lines, 2, new QTableWidgetItem(money(reading.amountTotal())));
    // Repeated after each fill, because the new texts can need other column widths than the old
    // ones.
    sfg_KeepColumnsInSight(grdLines);
}

} // namespace till
