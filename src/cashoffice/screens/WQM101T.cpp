// The till pickups list: the pickups of one cash-up, their copies and the float refill.
#include "cashoffice/screens/WQM101T.h"

#include "cashoffice/CashupClose.h"
#include "cashoffice/PickupSlip.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/WQM100T.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"

#include <QComboBox>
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
// Lists the pickups of the cash-up chosen in the combo and starts the work on them: a new or
// amended pickup, a reprinted slip, or a refill of the float. The combo's text gives sCashupNo,
// which decides whether the pickup buttons show and which rows BuildGrid reads into m_rows. Grid
// rows and m_rows share their index, so a handler turns the current row into a pickup through
// currentRow. After the pickup screen closes the list is read again, whatever its result was.
const QString kUnit = QStringLiteral("WQM101T");
const QString kClosedCashup = QStringLiteral(
    "The pickups of a closed cash-up cannot be changed: choose the open cash-up to take or amend a pickup.");
bool recyclerActive() { return Glob().CashCollectActive == QLatin1String("Y"); }
QString money(double v) { return sco_GroupedAmount(v); }
} // namespace

TfrmWQM101T::TfrmWQM101T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM101T"));
    setWindowTitle(QStringLiteral("Till Pickups"));
    setModal(true);
    resize(900, 560);
    edCOFTillNo = new QLineEdit(this);
    edCOFTillNo->setObjectName(QStringLiteral("edCOFTillNo"));
    // The till number is for display only; FormShow fills it and the user cannot change it.
    sco_SetReadOnlyField(edCOFTillNo, true, kPaleYellowField);
    cmbCashupNo = new QComboBox(this);
    cmbCashupNo->setObjectName(QStringLiteral("cmbCashupNo"));
    grid = new QTableWidget(0, 8, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Pickup @"), QStringLiteral("Cashup No."), QStringLiteral("Cash"),
                                     QStringLiteral("CreditCards"), QStringLiteral("Vouchers"),
                                     QStringLiteral("Transfers"), QStringLiteral("Wallets"),
                                     QStringLiteral("Total Pickup")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();

    btnNewPickup = new QPushButton(QStringLiteral("New Pickup"), this);
    btnNewPickup->setObjectName(QStringLiteral("btnNewPickup"));
    btnAmendPickup = new QPushButton(QStringLiteral("Amend Pickup"), this);
    btnAmendPickup->setObjectName(QStringLiteral("btnAmendPickup"));
    btnPrintCashier = new QPushButton(QStringLiteral("Cashier Copy"), this);
    btnPrintCashier->setObjectName(QStringLiteral("btnPrintCashier"));
    btnPrintOffice = new QPushButton(QStringLiteral("Office Copy"), this);
    btnPrintOffice->setObjectName(QStringLiteral("btnPrintOffice"));
    btnClose = new QPushButton(QStringLiteral("  Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnCashDevice = new QPushButton(QStringLiteral("Refill"), this);
    btnCashDevice->setObjectName(QStringLiteral("btnCashDevice"));
    btnCashDevice->setToolTip(QStringLiteral("Replenish cash device"));
    btnCashDevice->hide();
    for (QPushButton* b : {btnNewPickup, btnAmendPickup, btnPrintCashier, btnPrintOffice, btnClose, btnCashDevice}) {
        b->setMinimumSize(130, 52);
        // With auto-default off, Enter on a focused button is not taken as a press of that button
        // but travels up to keyPressEvent, where it means Amend.
        b->setAutoDefault(false);
    }
    StatusBar = new ui::TillStatusBar(this);
    StatusBar->addPanel(kUnit, 90);
    StatusBar->addPanel();
    StatusBar->setOwnerDrawn(1, true);

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Cash Office Till No."), edCOFTillNo);
    top->addRow(QStringLiteral("Cashup No."), cmbCashupNo);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addWidget(btnPrintCashier);
    buttons->addWidget(btnPrintOffice);
    buttons->addWidget(btnCashDevice);
    buttons->addStretch();
    buttons->addWidget(btnAmendPickup);
    buttons->addWidget(btnNewPickup);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(grid, 1);
    outer->addLayout(buttons);
    outer->addWidget(StatusBar);

    // Filling the combo also fires this signal. m_filling keeps those changes out, so the grid is
    // not read for a half-filled list and FormShow loads it once at the end.
    connect(cmbCashupNo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            cmbCashupNoChange();
    });
    connect(btnNewPickup, &QPushButton::clicked, this, &TfrmWQM101T::btnNewPickupClick);
    connect(btnAmendPickup, &QPushButton::clicked, this, &TfrmWQM101T::btnAmendPickUpClick);
    connect(btnPrintCashier, &QPushButton::clicked, this, &TfrmWQM101T::btnPrintCashierClick);
    connect(btnPrintOffice, &QPushButton::clicked, this, &TfrmWQM101T::btnPrintOfficeClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM101T::btnCashDeviceClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { QDialog::reject(); });
}

// Loads the data on the first show only; a later show would otherwise reset the chosen cash-up to
// the first entry.
void TfrmWQM101T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

// Fills the combo, selects its first entry and builds the screen from it. A combo that fails to
// load is reported, but the screen goes on with whatever text the combo holds, which may be none.
void TfrmWQM101T::FormShow()
{
    ui::setKeyPicture(btnNewPickup, QStringLiteral("INS"));
    ui::setKeyPicture(btnAmendPickup, QStringLiteral("ENTER"));
    ui::setKeyPicture(btnPrintCashier, QStringLiteral("F2"));
    ui::setKeyPicture(btnPrintOffice, QStringLiteral("F3"));
    ui::setKeyPicture(btnClose, QStringLiteral("ESC"));
    m_filling = true;
    const bool loaded = sld_LoadCashupCombo(Glob().SessionTillNo, cmbCashupNo);
    if (loaded && cmbCashupNo->count() > 0)
        cmbCashupNo->setCurrentIndex(0);
    m_filling = false;
    if (!loaded)
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QStringLiteral("FormShow"));
    edCOFTillNo->setText(sco_CashOfficeTillNo());
    // The refill button stays hidden unless the recycler is active, and it has no key of its own
    // in keyPressEvent.
    if (recyclerActive())
        btnCashDevice->show();
    QString item = cmbCashupNo->currentText();
    // Takes the text before the first dash and drops its spaces, so "512 - Open" gives "512". Text
    // without a dash is used whole, and an empty combo gives an empty number.
    sCashupNo = item.left(item.indexOf(QLatin1Char('-')) < 0 ? item.size() : item.indexOf(QLatin1Char('-')))
                    .remove(QLatin1Char(' '));
    showButtonsForCashup();
    // Without its first list the screen is of no use and closes. The close is queued because this
    // still runs inside the show event.
    if (!BuildGrid())
        QMetaObject::invokeMethod(
            this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// Shows New and Amend only for a cash-up whose status reads "O". An empty number or a failed
// status check hides them as well, so doubt leaves the screen read-only. sCashupNo must be set
// before this is called.
void TfrmWQM101T::showButtonsForCashup()
{
    QString status;
    const bool open =
        !sCashupNo.isEmpty() && su_Check_Cashup_Status(sCashupNo.toInt(), status) && status == QLatin1String("O");
    btnNewPickup->setVisible(open);
    btnAmendPickup->setVisible(open);
}

// Repeats for a new choice what FormShow did for the first one: number, buttons, then rows. A
// failed read is reported by BuildGrid, but here the screen stays open so another cash-up can be
// chosen.
void TfrmWQM101T::cmbCashupNoChange()
{
    QString item = cmbCashupNo->currentText();
    const int dash = int(item.indexOf(QLatin1Char('-')));
    sCashupNo = (dash < 0 ? item : item.left(dash)).remove(QLatin1Char(' '));
    showButtonsForCashup();
    BuildGrid();
}

// Reads the pickups of the current cash-up and rebuilds the grid from them. A failed read returns
// before the grid is touched. keepRecId names the pickup to select afterwards; zero means no
// preference.
bool TfrmWQM101T::BuildGrid(qint64 keepRecId)
{
    QString error;
    if (!spk_ReadCashupPickups(sCashupNo.toInt(), m_rows, error)) {
        sfg_ShowSystemError(QStringLiteral("101T-001"),
                            QStringLiteral("SQL Error on Table: POSTillPickUps :-\r") + error, kUnit,
                            QStringLiteral("BuildGrid"));
        return false;
    }
    grid->setRowCount(int(m_rows.size()));
    // The first row is the fallback, and -1 means there is nothing to select. With record ids 7, 8
    // and 9 and keepRecId 8, row 1 ends up selected; if 8 is no longer in the list, row 0 is.
    int keep = m_rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const TPickupRow& p = m_rows[r];
        // The order of these cells has to match the header labels set in the constructor, as
        // nothing else ties a value to its column.
        const QStringList cells = {p.pickUpTime,
                                   QString::number(p.cashupNo),
                                   money(p.amounts[tdCash]),
                                   money(p.amounts[tdCreditCards]),
                                   money(p.amounts[tdVouchers]),
                                   money(p.amounts[tdTransfers]),
                                   money(p.amounts[tdWallets]),
                                   money(p.total)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Columns from 2 on hold amounts and are right-aligned; the time and the cash-up
            // number keep the default alignment.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
        if (keepRecId != 0 && p.recId == keepRecId)
            keep = r;
    }
    if (keep >= 0)
        grid->selectRow(keep);
    // Focus returns to the grid after each rebuild, so the arrow keys and Enter work on the list
    // straight away.
    grid->setFocus();
    return true;
}

// The upper bound is tested against m_rows as well as the grid, so the callers can index m_rows
// with any result that is not -1.
int TfrmWQM101T::currentRow() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < m_rows.size() ? r : -1;
}

// The function and record id must be set before the screen is shown, because its first show event
// reads them to decide between an empty pickup and loading an old one.
void TfrmWQM101T::OpenPickupScreen(int function, qint64 recId)
{
    TfrmWQM100T screen(this);
    screen.xFunction = function;
    screen.xRecID = recId;
    ui::execModal(screen);
}

void TfrmWQM101T::btnNewPickupClick()
{
    // The Insert key calls this handler directly, even when the button is hidden, so the closed
    // cash-up has to be refused here too.
    if (!btnNewPickup->isVisible()) {
        sco_SayKeyShut(kClosedCashup);
        return;
    }
    OpenPickupScreen(1, 0);
    BuildGrid();
}

void TfrmWQM101T::btnAmendPickUpClick()
{
    const int r = currentRow();
    if (!btnAmendPickup->isVisible()) {
        sco_SayKeyShut(kClosedCashup);
        return;
    }
    if (r < 0) {
        sco_SayNoRowChosen(QStringLiteral("pickup"), QStringLiteral("amend"));
        return;
    }
    // The id is copied out first, because BuildGrid reads m_rows afresh and row r may then be a
    // different pickup.
    const qint64 recId = m_rows[r].recId;
    OpenPickupScreen(2, recId);
    BuildGrid(recId);
}

// Prints a slip for the selected pickup, using the cash-up number, date and time held in its row.
// The code and routine only label the error message, so both copies share this path. The final
// false leaves the drawer shut for a reprint.
void TfrmWQM101T::printCopy(const QString& copy, const QString& code, const QString& routine)
{
    const int r = currentRow();
    if (r < 0) {
        sco_SayNoRowChosen(QStringLiteral("pickup"), QStringLiteral("print"));
        return;
    }
    const TPickupRow& p = m_rows[r];
    spu_SessionRequest(p.cashupNo, p.pickUpDate, p.pickUpTime, QStringLiteral("PICKUP"), copy, false);
    QString error;
    if (!spu_PrintPickup(error))
        sfg_ShowSystemError(code, error, kUnit, routine);
}

void TfrmWQM101T::btnPrintCashierClick()
{
    printCopy(QStringLiteral("TILL"), QStringLiteral("101T-002"), QStringLiteral("btnPrintCashiierClick"));
}
void TfrmWQM101T::btnPrintOfficeClick()
{
    printCopy(QStringLiteral("ADMIN"), QStringLiteral("101T-003"), QStringLiteral("btnPrintOfficeClick"));
}

// Runs the recycler's replenishment and adds the amount to the float. The amount comes back
// through total; anything but OK, or a zero total, ends it without a message. The amount is
// checked, rounded to two decimals, before the float is changed.
void TfrmWQM101T::btnCashDeviceClick()
{
    double total = 0;
    if (gci_ShowReplenishment(total) != QLatin1String("OK") || total == 0)
        return;
    // The refill refuses such an amount without a code of its own: say why here.
    if (const QString fault = sco_CheckAmount(sfg_RoundValue(2, total), kRefillAmountName); !fault.isEmpty()) {
        sfg_ShowWarning(fault);
        return;
    }
    double newFloat = 0;
    QString code, reason;
    // A failure that comes back with an empty code shows no message here. With a code, the routine
    // named in the error depends on it: 101T-004 points to the refill itself, any other to reading
    // the till's data.
    if (!sgr_RefillFloat(total, newFloat, code, reason) && !code.isEmpty())
        sfg_ShowSystemError(code, reason, kUnit,
                            code == QLatin1String("101T-004") ? QStringLiteral("GCI_RefillProcess")
                                                              : QStringLiteral("GCI_LoadTillInfo"));
}

// Both Enter keys amend the selected pickup. Escape is left to QDialog, which rejects the dialog.
void TfrmWQM101T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Insert:
        btnNewPickupClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnAmendPickUpClick();
        return;
    case Qt::Key_F2:
        btnPrintCashierClick();
        return;
    case Qt::Key_F3:
        btnPrintOfficeClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
