// The management pickup screens: the branch's cash-office records and one management pickup.
#include "cashoffice/screens/WQM110T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/CashupClose.h"
#include "cashoffice/PickupSlip.h"
#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysKickDraw.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Two dialogs work together here. The list shows the cash-office records, reprints their copies
// and opens the pickup dialog for a record that is not yet done. That dialog takes its record id,
// cash-up number and date from the list, checks the amounts entered, pays cash out of the cash
// unit when one is active, stores the pickup and prints the copies. The list then reads its
// records again so the new status shows. In the pickup dialog m_busy blocks re-entry and closing,
// while m_stored prevents a second store.
const QString kListUnit = QStringLiteral("WQM110T");
const QString kUnit = QStringLiteral("WQM111T");
bool deviceActive() { return Glob().CashDeviceActive == QLatin1String("Y"); }
// Makes the buttons of both dialogs alike. The parent owns the button, and auto-default is off so
// that Enter does not press one by accident.
QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(130, 52);
    b->setAutoDefault(false);
    return b;
}
} // namespace

// ---- the list ----

TfrmWQM110T::TfrmWQM110T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM110T"));
    setWindowTitle(QStringLiteral("Management Pickups"));
    setModal(true);
    resize(980, 560);
    grid = new QTableWidget(0, 10, this);
    grid->setObjectName(QStringLiteral("grid"));
    // These ten labels must stay in step with the cells built in BuildGrid. Transfers have no
    // column of their own here, so the visible tenders need not add up to the total.
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Status"), QStringLiteral("Cashup No."), QStringLiteral("Cashup Date"), QStringLiteral("Cash"),
         QStringLiteral("Credit Cards"), QStringLiteral("Vouchers"), QStringLiteral("Wallets"),
         QStringLiteral("Total Value"), QStringLiteral("Pickup Date"), QStringLiteral("Pickup Time")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    btnClose = button(this, "btnClose", QStringLiteral("  Close"));
    btnNewPickup = button(this, "btnNewPickup", QStringLiteral("New Pickup"));
    btnPrintCashier = button(this, "btnPrintCashier", QStringLiteral("Cashier's Copy"));
    btnPrintManagement = button(this, "btnPrintManagement", QStringLiteral("Management Copy"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addWidget(btnPrintCashier);
    buttons->addWidget(btnPrintManagement);
    buttons->addStretch();
    buttons->addWidget(btnNewPickup);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(grid, 1);
    outer->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(btnNewPickup, &QPushButton::clicked, this, &TfrmWQM110T::btnNewPickupClick);
    connect(btnPrintCashier, &QPushButton::clicked, this, &TfrmWQM110T::btnPrintCashierClick);
    connect(btnPrintManagement, &QPushButton::clicked, this, &TfrmWQM110T::btnPrintManagementClick);
}

// Sets the key pictures and loads the records on the first show only. If that first load fails,
// the dialog closes through a queued call, because the show event is still being handled at this
// point.
void TfrmWQM110T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    ui::setKeyPicture(btnNewPickup, QStringLiteral("INS"));
    ui::setKeyPicture(btnPrintCashier, QStringLiteral("F2"));
    ui::setKeyPicture(btnPrintManagement, QStringLiteral("F5"));
    if (!BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// Reads the records into m_records and rebuilds the grid with the same row numbers, so a grid row
// can be used as an index. A failed read is reported and leaves the grid as it was.
bool TfrmWQM110T::BuildGrid()
{
    QString error;
    // The selected row is noted before the grid changes. It is kept by position, not by record:
    // row 3 stays row 3 while there are at least four records, and with only three the selection
    // falls back to row 0.
    const int keep = grid->currentRow();
    if (!smp_ReadRecords(m_records, error)) {
        sfg_ShowSystemError(QStringLiteral("110T-001"), QStringLiteral("SQL Error on Table: POSCOFMaster :-\r") + error,
                            kListUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    grid->setRowCount(int(m_records.size()));
    for (int r = 0; r < m_records.size(); ++r) {
        const TCofRecord& c = m_records[r];
        // "C" is shown as done and "O" as pending; any other status is shown as stored, so an
        // unexpected value stays visible.
        const QString status = c.status == QLatin1String("C")   ? QStringLiteral("Pickup DONE")
                               : c.status == QLatin1String("O") ? QStringLiteral("Pending")
                                                                : c.status;
        // The total is the record's own stored value and is not added up from the cells beside it.
        const QStringList cells = {status,
                                   QString::number(c.cashupNo),
                                   c.cashupDate,
                                   sco_GroupedAmount(c.amounts[tdCash]),
                                   sco_GroupedAmount(c.amounts[tdCreditCards]),
                                   sco_GroupedAmount(c.amounts[tdVouchers]),
                                   sco_GroupedAmount(c.amounts[tdWallets]),
                                   sco_GroupedAmount(c.totalValue),
                                   c.pickUpDate,
                                   c.pickUpTime};
        for (int col = 0; col < cells.size(); ++col)
            grid->setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    if (!m_records.isEmpty())
        grid->selectRow(keep >= 0 && keep < m_records.size() ? keep : 0);
    return true;
}

// Returns -1 both for no selection and for a row beyond m_records, so a caller that tests for a
// negative value can index the records.
int TfrmWQM110T::currentRow() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < m_records.size() ? r : -1;
}

// Opens the pickup dialog for the selected record. The Insert key and the button both come here,
// so the row and status checks cover both.
void TfrmWQM110T::btnNewPickupClick()
{
    const int r = currentRow();
    if (r < 0) {
        sco_SayNoRowChosen(QStringLiteral("cash-office record"), QStringLiteral("pick up"));
        return;
    }
    const TCofRecord& c = m_records[r];
    // A record picked up already would be picked up twice.
    if (c.status == QLatin1String("C")) {
        sfg_ShowWarning(kCofAlreadyPickedUp + QStringLiteral(": ") + QString::number(c.cashupNo));
        return;
    }
    TfrmWQM111T screen(this);
    // The dialog reads these values in its first show event, so they must be set before it is run.
    screen.xRecID = c.recId;
    screen.xCashupNo = c.cashupNo;
    screen.xCashupDate = c.cashupDate;
    ui::execModal(screen);
    // Reread even after a cancel. This refills m_records, so the reference c must not be used
    // after this call.
    BuildGrid();
}

// Both copies share this path and differ only in the copy name. The request uses the date and time
// held in the record, and the final false keeps the drawer shut. A failed print only warns.
void TfrmWQM110T::printCopy(const QString& copy)
{
    const int r = currentRow();
    if (r < 0) {
        sco_SayNoRowChosen(QStringLiteral("cash-office record"), QStringLiteral("print"));
        return;
    }
    const TCofRecord& c = m_records[r];
    spu_SessionRequest(c.cashupNo, c.pickUpDate, c.pickUpTime, QStringLiteral("MANPICKUP"), copy, false);
    QString error;
    if (!spu_PrintPickup(error))
        sfg_ShowWarning(error);
}

void TfrmWQM110T::btnPrintCashierClick() { printCopy(QStringLiteral("TILL")); }
void TfrmWQM110T::btnPrintManagementClick() { printCopy(QStringLiteral("ADMIN")); }

// Insert, F2 and F5 match the key pictures set on the first show. Escape falls through to QDialog,
// which rejects the dialog.
void TfrmWQM110T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Insert:
        btnNewPickupClick();
        return;
    case Qt::Key_F2:
        btnPrintCashierClick();
        return;
    case Qt::Key_F5:
        btnPrintManagementClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// ---- the pickup ----

TfrmWQM111T::TfrmWQM111T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM111T"));
    setWindowTitle(QStringLiteral("Management Pickup"));
    setModal(true);
    resize(760, 560);
    edCashupNo = new QLineEdit(this);
    edCashupNo->setObjectName(QStringLiteral("edCashupNo"));
    edCashupDate = new QLineEdit(this);
    edCashupDate->setObjectName(QStringLiteral("edCashupDate"));
    // The cash-up number and date identify the record being picked up and are shown for reference
    // only. The store uses xCashupNo, not the text in the field.
    sco_SetReadOnlyField(edCashupNo, true, kPaleYellowField);
    sco_SetReadOnlyField(edCashupDate, true, kPaleYellowField);
    tenders = new TTenderFields(this);
    keypad = new TNumericKeypad(tenders->ed[tdCash], this);
    btnProcess = button(this, "btnProcess", QStringLiteral("Process Pickup"));
    btnCancel = button(this, "btnCancel", QStringLiteral("Cancel"));
    btnKickDraw = button(this, "btnKickDraw", QStringLiteral("Open Till Draw"));
    btnCashDevice = button(this, "btnCashDevice", QStringLiteral("Accept CASH into ATM"));
    // Stays hidden until the cash unit reports a lost connection.
    btnCashDevice->hide();
    StatusBar = new ui::TillStatusBar(this);
    StatusBar->addPanel(kUnit, 90);
    StatusBar->addPanel();
    StatusBar->setOwnerDrawn(1, true);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Cashup No."), edCashupNo);
    top->addRow(QStringLiteral("Cashup Date"), edCashupDate);
    auto* middle = new QHBoxLayout;
    middle->addWidget(tenders, 1);
    middle->addWidget(keypad);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnKickDraw);
    buttons->addWidget(btnCashDevice);
    buttons->addStretch();
    buttons->addWidget(btnProcess);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(middle, 1);
    outer->addLayout(buttons);
    outer->addWidget(StatusBar);
    connect(btnProcess, &QPushButton::clicked, this, &TfrmWQM111T::btnProcessClick);
    // reject leads to the done override, so Cancel, Escape and the window's close button all meet
    // the same busy check.
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnKickDraw, &QPushButton::clicked, this, &TfrmWQM111T::btnKickDrawClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM111T::btnCashDeviceClick);
}

TfrmWQM111T::~TfrmWQM111T() = default;

// The setup runs once. A second run would replace the cash unit and put the tender fields through
// their setup again.
void TfrmWQM111T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

// Prepares the tender fields, starts the cash unit if one is active and shows the record passed in
// by the list. The x fields must therefore be set before the dialog is shown.
void TfrmWQM111T::FormShow()
{
    ui::setKeyPicture(btnCashDevice, QStringLiteral("F5"));
    ui::setKeyPicture(btnProcess, QStringLiteral("F10"));
    ui::setKeyPicture(btnKickDraw, QStringLiteral("F11"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    sCOFTillNo = sco_CashOfficeTillNo();
    sFirstField = tenders->SetupTenderFields();
    if (deviceActive()) {
        m_cashUnit = std::make_unique<TCashOfficeCashUnit>(cgs_ManagementPickup());
        // The callbacks are assigned before the events are connected and the API is initialised,
        // so start-up messages and an early loss of connection are not missed.
        m_cashUnit->resultLine = [this](const QString& kind, const QString& text) {
            sco_StatusMessage(StatusBar, kind, text);
        };
        m_cashUnit->connectionLost = [this] {
            btnCashDevice->show();
            m_deviceKey = true;
        };
        m_cashUnit->CGConnectEvents();
        m_cashUnit->CGInitializeAPI();
        // With a cash unit the drawer is not opened from here. The button is hidden and m_kickKey
        // cleared together, because F11 still reaches the handler when the button is hidden.
        btnKickDraw->hide();
        m_kickKey = false;
    }
    edCashupNo->setText(QString::number(xCashupNo));
    edCashupDate->setText(xCashupDate);
    tenders->ed[tdCash]->setFocus();
}

// Confirms, validates, pays out, stores and prints, in that order. m_busy is raised before the
// question, so a second Process cannot start while a message box is open. Each way out must call
// finish, as both the handlers and done refuse to act while the flag is set.
void TfrmWQM111T::btnProcessClick()
{
    if (m_busy || m_stored)
        return;
    m_busy = true;
    const auto finish = [this] { m_busy = false; };
    if (!sfg_AskYesNo(QStringLiteral("CASH DROP"), QStringLiteral("Process Cash-Drop?"))) {
        finish();
        return;
    }
    sfg_StatusBarReset(StatusBar, 1);
    TTenderValues amounts{};
    QString reason;
    QLineEdit* field = nullptr;
    if (!tenders->read(amounts, reason, field)) {
        sco_StatusMessage(StatusBar, QStringLiteral("Error"), reason);
        // When read fails it hands back the offending field, which gets the focus so the amount
        // can be corrected at once.
        field->setFocus();
        finish();
        return;
    }
    // Checked before the unit pays anything out.
    if (tenders->SumCount() <= 0 || spk_Total(amounts) <= 0) {
        sco_StatusMessage(StatusBar, QStringLiteral("Error"), QStringLiteral("Management Pickup COUNT CANNOT BE ZERO"));
        finish();
        return;
    }
    SqlBatch unitRows;
    const double cash = amounts[tdCash];
    // Without a cash unit, or with no cash in the pickup, nothing is paid out and unitRows stays
    // empty; a pickup of vouchers alone goes straight to the store.
    if (m_cashUnit && cash != 0) {
        // The payout carries the cash-up number and a key built from the record id, so record 42
        // gives "MANPICKUP42". A second try for the same record uses the same key, even if the
        // amount was changed in between.
        const TCashUnitMove move = m_cashUnit->CGPayout(cash, false, QString::number(xCashupNo),
                                                        QStringLiteral("MANPICKUP") + QString::number(xRecID));
        if (!move.moved) {
            sco_StatusMessage(StatusBar, QStringLiteral("Error"), move.message);
            finish();
            return;
        }
        m_cashUnit->CGWriteLog(unitRows, QStringLiteral("O"), QStringLiteral("POSPUP"),
                               QString::number(Glob().SessionCashupNo), cash);
    }
    TPickupOutcome outcome;
    // The log rows go into the store call with the pickup. If it fails after a payout, the message
    // adds that the cash has left the unit, and the dialog stays open with m_stored unset so
    // Process can be used again.
    if (!smp_StorePickup(xRecID, xCashupNo, amounts, sCOFTillNo, unitRows, outcome)) {
        QString message = outcome.reason;
        if (!unitRows.isEmpty())
            message += QStringLiteral("\rThe cash was paid out of CashGuard: Process again to record it.");
        // The store may fail without giving a code; 111T-003 then stands in, so the error shown
        // still has one.
        sfg_ShowSystemError(outcome.code.isEmpty() ? QStringLiteral("111T-003") : outcome.code, message, kUnit,
                            QStringLiteral("Open_Till"));
        finish();
        return;
    }
    // Set before printing, so a failed slip cannot cause the pickup to be stored again. Only after
    // the store is the cash unit told that its move is on record.
    m_stored = true;
    if (m_cashUnit)
        m_cashUnit->CGMoveRecorded();
    sPickupDate = outcome.pickUpDate;
    sPickupTime = outcome.pickUpTime;
    printCopies();
    // Set before accept, since done would otherwise find START and report the finished pickup as
    // CANCEL.
    xReturn = QStringLiteral("OK");
    // The flag has to be cleared before accept: done returns at once while m_busy is set, and the
    // dialog would stay open after a successful pickup.
    finish();
    accept();
}

// Prints the management copy without asking and the cashier's copy on request. The last argument
// opens the drawer, so it is true for the first copy only. Print errors are warnings, as the
// pickup is already stored.
void TfrmWQM111T::printCopies()
{
    QString error;
    spu_SessionRequest(xCashupNo, sPickupDate, sPickupTime, QStringLiteral("MANPICKUP"), QStringLiteral("ADMIN"), true);
    if (!spu_PrintPickup(error))
        sfg_ShowWarning(error);
    if (sfg_AskPrint(QStringLiteral("Print the Cashiers Copy?"))) {
        spu_SessionRequest(xCashupNo, sPickupDate, sPickupTime, QStringLiteral("MANPICKUP"), QStringLiteral("TILL"),
                           false);
        if (!spu_PrintPickup(error))
            sfg_ShowWarning(error);
    }
}

void TfrmWQM111T::btnKickDrawClick()
{
    if (m_busy)
        return;
    // Tests the flag, not the button's visibility, which gives the same answer for a click and for
    // F11.
    if (!m_kickKey) {
        sco_SayDrawerIsTheDevices();
        return;
    }
    // The user's right to open the drawer is checked on each request, and a refusal ends the
    // handler before the drawer is touched.
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 532, QStringLiteral("Y")))
        return;
    if (!ss_KickDraw())
        sfg_ShowWarning(Glob().LastErrorText);
}

// Reconnects the cash unit once the user is authorised. The button and key are withdrawn before
// the attempt, so that if the connection is lost again connectionLost can offer them anew.
void TfrmWQM111T::btnCashDeviceClick()
{
    if (m_busy)
        return;
    if (!m_cashUnit) {
        sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    }
    if (!sco_AuthoriseCashUnitReconnect())
        return;
    btnCashDevice->hide();
    m_deviceKey = false;
    m_cashUnit->reconnect();
}

// All ways of closing arrive here. The busy check keeps the dialog alive while a payout or store
// is under way. START becomes CANCEL, but an OK set by Process is kept, and the cash unit is
// detached before the dialog ends because its callbacks use the dialog's members.
void TfrmWQM111T::done(int result)
{
    if (m_busy)
        return;
    if (xReturn == QLatin1String("START"))
        xReturn = QStringLiteral("CANCEL");
    if (m_cashUnit)
        m_cashUnit->CGDetachEvents();
    QDialog::done(result);
}

// F10 and F11 call the handlers directly, and these do their own checks. F5 is sorted out here by
// m_deviceKey, so pressing it while the connection is up explains that the key is not available.
void TfrmWQM111T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F10:
        btnProcessClick();
        return;
    case Qt::Key_F11:
        btnKickDrawClick();
        return;
    case Qt::Key_F5:
        if (m_deviceKey)
            btnCashDeviceClick();
        else if (!m_busy)
            sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
