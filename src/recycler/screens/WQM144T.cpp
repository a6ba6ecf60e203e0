/*
 * Drives one cash intake on the device, from opening its session to closing it. Control passes
 * along three single-shot timers: showEvent starts the first, its handler starts the polling, and
 * finishing or cancelling starts the last, which closes the dialog. The m_running flag makes done
 * refuse to close while the device is taking cash. The session itself lives in the shared object
 * returned by gci(), so a session opened here has to be closed, and its ports released, before the
 * dialog goes.
 */
#include "recycler/screens/WQM144T.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashCollection.h"
#include "recycler/CashRecycler.h"
#include "recycler/screens/WQM145T.h"
#include "print/SlipText.h"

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
const QString kUnit = QStringLiteral("WQM144T");
const QString kCaption = QStringLiteral("Cash Device  : Replenishment");
const QString kSlipNotPrinted = QStringLiteral("Could not print the replenishment slip. Please check the printer.");

// Reads the last error at the moment it is called, so call it straight after the device call that
// failed.
void fail(const char* code, const char* routine)
{
    sfg_ShowSystemError(QLatin1String(code), gci().gci_LastError, kUnit, QLatin1String(routine));
}
} // namespace

// Builds the widgets and wires the signals, but makes no device call; the session waits for
// showEvent.
TfrmWQM144T::TfrmWQM144T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM144T"));
    setWindowTitle(kCaption);
    auto* outer = new QVBoxLayout(this);
    auto* banner = new QLabel(QStringLiteral("R E P L E N I S H M E N T"), this);
    banner->setAlignment(Qt::AlignCenter);
    outer->addWidget(banner);
    auto* middle = new QHBoxLayout;
    grdLines = new QTableWidget(1, 3, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setHorizontalHeaderLabels(
        {QStringLiteral("Denomination"), QStringLiteral("Piece"), QStringLiteral("Amount")});
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    middle->addWidget(grdLines, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Cash Device Status"), this));
    lblGuidance = new QLabel(QStringLiteral("PLEASE DEPOSIT CASH"), this);
    lblGuidance->setObjectName(QStringLiteral("lblGuidance"));
    side->addWidget(lblGuidance);
    side->addWidget(new QLabel(QStringLiteral("AMOUNT RECEIVED"), this));
    edAmount = new QLineEdit(QStringLiteral("0.00"), this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setReadOnly(true);
    edAmount->setAlignment(Qt::AlignRight);
    side->addWidget(edAmount);
    side->addStretch();
    middle->addLayout(side);
    outer->addLayout(middle, 1);
    HTMLabel1 = new QLabel(QStringLiteral("Please click <b>Finish Buttion</b> when done replinishing."), this);
    HTMLabel1->setTextFormat(Qt::RichText);
    outer->addWidget(HTMLabel1);
    auto* buttons = new QHBoxLayout;
    btnAdmin = new QPushButton(QStringLiteral("Admin"), this);
    btnAdmin->setObjectName(QStringLiteral("btnAdmin"));
    btnFinish = new QPushButton(QStringLiteral("Finish"), this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    btnFinish->setToolTip(QStringLiteral("Finish replenishment process"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel replenishment process"));
    // Cancel stays off until the replenishment is started, as there is nothing to cancel before
    // that. Esc in that first second goes through reject straight to done.
    btnCancel->setEnabled(false);
    for (QPushButton* b : {btnAdmin, btnFinish, btnCancel}) {
        b->setMinimumHeight(48);
        // Push buttons in a QDialog are auto-default, so without this Enter could press one of
        // them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(kUnit, 100);
    StatusBar1->addPanel(kCaption);
    outer->addWidget(StatusBar1);

    tmStartReplenishment = new ui::TillTimer(this);
    tmStartReplenishment->setInterval(1000);
    tmStartReplenishment->setSingleShot(true);
    tmStatusEvent = new ui::TillTimer(this);
    tmStatusEvent->setInterval(1000);
    // Single shot, because tmStatusEventTimer starts it again when a poll is finished. The second
    // is counted from the end of one poll, so slow replies cannot pile up.
    tmStatusEvent->setSingleShot(true);
    tmClose = new ui::TillTimer(this);
    tmClose->setInterval(2000);
    tmClose->setSingleShot(true);
    connect(tmStartReplenishment, &ui::TillTimer::OnTimer, this, &TfrmWQM144T::tmStartReplenishmentTimer);
    connect(tmStatusEvent, &ui::TillTimer::OnTimer, this, &TfrmWQM144T::tmStatusEventTimer);
    // Both endings meet here, and xReturn picks the dialog result: "OK" gives Accepted, "CANCEL"
    // gives Rejected.
    connect(tmClose, &ui::TillTimer::OnTimer, this, [this] {
        m_wait.close();
        done(xReturn == QLatin1String("OK") ? QDialog::Accepted : QDialog::Rejected);
    });
    connect(btnFinish, &QPushButton::clicked, this, &TfrmWQM144T::btnFinishClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM144T::btnCancelClick);
    connect(btnAdmin, &QPushButton::clicked, this, [this] { gci_RunAdminScreen(this); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // The shortcut does not go through the button, so the button's enabled state has to be checked
    // here.
    connect(f10, &QShortcut::activated, this, [this] {
        if (btnFinish->isEnabled())
            btnFinishClick();
    });
}

void TfrmWQM144T::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again; the flag keeps the session from
    // being opened twice.
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnFinish, QStringLiteral("F10"));
    }
    TRecyclerState& g = gci();
    // False until the open succeeds, so that done does not try to close a session that was never
    // opened.
    g.gci_DeviceOpen = false;
    g.gci_SeqCounter = 0;
    if (!GetBrueBoxPortType() || !gci_OpenAsync())
        return fail("144T-001", "FormShow.gci_OpenAsync");
    g.gci_DeviceOpen = true;
    // The replenishment is started only if this first status call succeeds.
    if (gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0))
        tmStartReplenishment->start();
    else
        fail("144T-002", "FormShow.gci_GetStatusAsync");
}

void TfrmWQM144T::tmStartReplenishmentTimer()
{
    tmStartReplenishment->stop();
    tmStatusEvent->start();
    btnCancel->setEnabled(true);
    // Set before the device is asked to start, so even after a failed start done refuses to close
    // until the replenishment is ended or cancelled.
    m_running = true;
    lblGuidance->setText(QStringLiteral("Processing Replenishment"));
    if (gci_StartReplenishmentFromEntranceAsync())
        lblGuidance->clear();
    else
        fail("144T-004", "gci_StartReplenishmentFromEntranceAsync.tmStartReplenishmentTimer");
}

void TfrmWQM144T::tmStatusEventTimer()
{
    tmStatusEvent->stop();
    TRecyclerState& g = gci();
    // A failed poll returns without starting the timer again, so the error is shown once and not
    // every second. The rows and the amount keep their last reading.
    if (!gci_GetStatusAsync(3, QStringLiteral("Y"), QStringLiteral("N"), 0))
        return fail("144T-005", "tmStatusEventTimer.gci_GetStatusAsync");
    lblGuidance->setText(g.gci_DeviceState);
    double total = 0;
    drawRows(gci_ReadDepositRows(g.gci_StatusDoc, total));
    edAmount->setText(QString::number(total, 'f', 2));
    tmStatusEvent->start();
}

void TfrmWQM144T::drawRows(const QList<TDepositRow>& rows)
{
    // At least one row is kept. With no deposit rows the loop below does nothing, and the blank
    // cells set here clear what the first row showed before.
    grdLines->setRowCount(std::max<int>(1, int(rows.size())));
    for (int c = 0; c < 3; ++c)
        grdLines->setItem(0, c, new QTableWidgetItem(QString()));
    for (int r = 0; r < rows.size(); ++r) {
        const TDepositRow& d = rows.at(r);
        grdLines->setItem(r, 0, new QTableWidgetItem(QString::number(d.face(), 'f', 2)));
        grdLines->setItem(r, 1, new QTableWidgetItem(QString::number(d.pieces)));
        auto* amount = new QTableWidgetItem(QString::number(d.amount(), 'f', 2));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdLines->setItem(r, 2, amount);
    }
}

void TfrmWQM144T::btnFinishClick()
{
    sfg_StatusBarReset(StatusBar1, 1);
    // Tests the amount shown by the last poll, so "0.00" is refused before anything is sent to the
    // device.
    if (edAmount->text().toDouble() == 0) {
        sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Please deposit cash to finish"), StatusBar1, 1);
        return;
    }
    m_wait.show(QStringLiteral("Please Wait..."));
    // Both timers stop before the end call, so no poll is started while the replenishment is being
    // closed.
    tmStartReplenishment->stop();
    tmStatusEvent->stop();
    btnCancel->setEnabled(false);
    if (!gci_EndReplenishmentFromEntranceAsync()) {
        m_wait.close();
        fail("144T-006", "btnFinishedClick.gci_EndReplenishmentFromEntranceAsync");
        // Still replenishing at the device: Cancel ends it, and the polling shows what it holds.
        btnCancel->setEnabled(true);
        tmStatusEvent->start();
        return;
    }
    // Cleared only once the device has accepted the end; otherwise done would refuse the close
    // that tmClose asks for later.
    m_running = false;
    // The final figures come from the reply to the end call and replace the polled total.
    result = gci_ReadReplenishment(gci().gci_EndReplenishmentDoc);
    xTotalAmount = result.total();
    edAmount->setText(QString::number(xTotalAmount, 'f', 2));
    xReturn = QStringLiteral("OK");
    TDeviceSlip slip;
    slip.title = QStringLiteral("_REPLENISHMENT_ OPERATION_");
    slip.lines = result.lines;
    slip.notes = result.notes;
    slip.coins = result.coins;
    // The format pads the amount to ten characters: 150.5 becomes four spaces and 150.50.
    slip.totalLine =
        QStringLiteral("Received Amount: ") + QString(8, QLatin1Char(' ')) + sp_FormatFloat("%10.2f", xTotalAmount);
    QString error;
    // A slip that fails to print is only a warning. The cash is already in the device, so the
    // screen goes on to close as usual.
    if (!gci_PrintDeviceSlip(slip, error))
        sfg_ShowWarning(kSlipNotPrinted + QStringLiteral("\r") + error);
    m_leaving = true;
    btnFinish->setEnabled(false);
    tmClose->start();
}

void TfrmWQM144T::btnCancelClick()
{
    // Keeps a second call from sending another cancel, as the button is disabled below before the
    // device is asked.
    if (!btnCancel->isEnabled())
        return;
    m_wait.show(QStringLiteral("Please Wait..."));
    lblGuidance->setText(QStringLiteral("Cancelling... Please wait"));
    btnCancel->setEnabled(false);
    btnFinish->setEnabled(false);
    tmStartReplenishment->stop();
    xReturn = QStringLiteral("CANCEL");
    // Polling is stopped only after the device accepts the cancel, so after a failure the screen
    // still follows the device.
    if (!gci_ReplenishmentFromEntranceCancelAsync()) {
        m_wait.close();
        fail("144T-008", "gci_ReplenishmentFromEntranceCancelAsync.btnCancelClick");
        btnCancel->setEnabled(true);
        return;
    }
    gci_IncSeqNo();
    m_running = false;
    tmStatusEvent->stop();
    lblGuidance->clear();
    m_wait.close();
    // Paints at once, without waiting for the event loop, so the cleared guidance is visible.
    repaint();
    m_leaving = true;
    tmClose->start();
}

// Qt brings both Esc and the window's close box here. When the cancel branch does not apply, done
// still has the last word and refuses while m_running is set.
void TfrmWQM144T::reject()
{
    // Esc is Cancel while a replenishment runs.
    if (m_running && btnCancel->isEnabled() && !m_leaving) {
        btnCancelClick();
        return;
    }
    done(QDialog::Rejected);
}

void TfrmWQM144T::done(int r)
{
    sfg_StatusBarReset(StatusBar1, 1);
    if (m_running) {
        sfg_StatusBarMessage(QStringLiteral("Error"),
                             QStringLiteral("Please Click the CANCEL Button to END the Transaction"), StatusBar1, 1);
        return;
    }
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen) {
        // If the session cannot be closed the dialog stays open and gci_DeviceOpen stays true, so
        // the next attempt to leave tries the close again.
        if (!gci_CloseAsync()) {
            fail("144T-003", "tmInventoryOperationTimer.gci_CloseAsync");
            return;
        }
        g.gci_DeviceOpen = false;
        gci_ReleasePorts();
    }
    // Stopped before the dialog ends, so that no tick reaches a handler after the session is gone.
    tmStartReplenishment->stop();
    tmStatusEvent->stop();
    tmClose->stop();
    QDialog::done(r);
}

} // namespace till
