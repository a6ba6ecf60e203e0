// The pickup screen: a new or amended till pickup, its coinage and the cash unit's payout.
#include "cashoffice/screens/WQM100T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/CashupClose.h"
#include "cashoffice/PickupSlip.h"
#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/WQM815T.h"
#include "core/SysParams.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SysKickDraw.h"
#include "recycler/CashRecycler.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Takes one till pickup from entry to printed slips. The caller sets xFunction and xRecID before
// showing the dialog; the first show event then prepares the fields and, for an amend, loads the
// stored pickup into m_old. Amounts are typed, come from the coinage capture or come from the
// recycler, and Process validates them, pays cash out of the cash unit when there is one, stores
// the pickup and prints. m_busy locks the handlers out while one of them is working, and m_stored
// records that nothing is left to store. Closing goes through done, which can refuse, and the
// caller reads the outcome from xReturn.
const QString kUnit = QStringLiteral("WQM100T");
const QString kZero = QStringLiteral("Cash Drop COUNT CANNOT BE ZERO");
const QString kMoveKey = QStringLiteral("POSPUP");
bool deviceActive() { return Glob().CashDeviceActive == QLatin1String("Y"); }
bool recyclerActive() { return Glob().CashCollectActive == QLatin1String("Y"); }
} // namespace

TfrmWQM100T::TfrmWQM100T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM100T"));
    setWindowTitle(QStringLiteral("Till Pickups"));
    setModal(true);
    resize(760, 560);
    lblTitle = new QLabel(QStringLiteral("New Pickup"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    tenders = new TTenderFields(this);
    // The keypad starts out aimed at the cash field, so the tender fields have to exist before it
    // is built.
    keypad = new TNumericKeypad(tenders->ed[tdCash], this);
    btnCaptureCoinage = new QPushButton(QStringLiteral("Capture Coinage"), this);
    btnCaptureCoinage->setObjectName(QStringLiteral("btnCaptureCoinage"));
    btnCashDevice = new QPushButton(QStringLiteral("Accept CASH into ATM"), this);
    btnCashDevice->setObjectName(QStringLiteral("btnCashDevice"));
    btnCashDevice->hide();
    btnProcess = new QPushButton(QStringLiteral("Process"), this);
    btnProcess->setObjectName(QStringLiteral("btnProcess"));
    btnKickDraw = new QPushButton(QStringLiteral("Open CashDraw"), this);
    btnKickDraw->setObjectName(QStringLiteral("btnKickDraw"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnCaptureCoinage, btnCashDevice, btnProcess, btnKickDraw, btnCancel}) {
        b->setMinimumSize(140, 52);
        // Without auto-default, Enter in a field or on a focused button does not press a button,
        // so a pickup cannot be processed by a stray Enter.
        b->setAutoDefault(false);
    }
    StatusBar = new ui::TillStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->addPanel(kUnit, 90);
    StatusBar->addPanel();
    StatusBar->setOwnerDrawn(1, true);

    auto* middle = new QHBoxLayout;
    middle->addWidget(tenders, 1);
    middle->addWidget(keypad);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnKickDraw);
    buttons->addWidget(btnCaptureCoinage);
    buttons->addWidget(btnCashDevice);
    buttons->addStretch();
    buttons->addWidget(btnProcess);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lblTitle);
    outer->addLayout(middle, 1);
    outer->addLayout(buttons);
    outer->addWidget(StatusBar);

    connect(btnProcess, &QPushButton::clicked, this, &TfrmWQM100T::btnProcessClick);
    connect(btnCaptureCoinage, &QPushButton::clicked, this, &TfrmWQM100T::btnCaptureCoinageClick);
    connect(btnKickDraw, &QPushButton::clicked, this, &TfrmWQM100T::btnKickDrawClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM100T::btnCashDeviceClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM100T::btnCancelClick);
}

TfrmWQM100T::~TfrmWQM100T() = default;

// A dialog can be shown more than once, so m_started limits the setup to the first show. A second
// FormShow would reload the amounts over what was typed and build a second cash unit.
void TfrmWQM100T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

// Reports an error that makes the screen unusable and closes it. It calls QDialog::done directly,
// which bypasses this class's own checks on uncollected cash and the pickup count.
void TfrmWQM100T::fail(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kUnit, routine);
    xReturn = QStringLiteral("ERROR");
    m_stored = true; // nothing owed: the screen may close
    // The close is queued because this runs inside the show event, before the modal loop is
    // turning; the dialog is ended once that event has been handled.
    QMetaObject::invokeMethod(
        this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// Prepares the screen in a fixed order: captions and tender fields first, then the stored pickup
// for an amend, and the cash hardware last. A failed load returns before a cash unit is created,
// so there is nothing to detach when fail closes the dialog.
void TfrmWQM100T::FormShow()
{
    ui::setKeyPicture(btnCaptureCoinage, QStringLiteral("F2"));
    ui::setKeyPicture(btnCashDevice, QStringLiteral("F5"));
    ui::setKeyPicture(btnProcess, QStringLiteral("F10"));
    ui::setKeyPicture(btnKickDraw, QStringLiteral("F11"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    lblTitle->setText(xFunction == 1 ? QStringLiteral("New Pickup") : QStringLiteral("UPDATE Pickup"));
    sCOFTillNo = sco_CashOfficeTillNo();
    tenders->SetupTenderFields();
    sPickupDate = sPickupTime = kPickupInProgress;

    if (xFunction == 2) {
        if (!LoadPickup())
            return;
    }
    if (deviceActive()) {
        m_cashUnit = std::make_unique<TCashOfficeCashUnit>(cgs_TillPickups());
        // Both callbacks are in place before events are connected and the API is initialised, so a
        // message or a lost connection during start-up already reaches the status bar and the
        // reconnect button.
        m_cashUnit->resultLine = [this](const QString& kind, const QString& text) {
            sco_StatusMessage(StatusBar, kind, text);
        };
        // A lost connection is what makes the reconnect button and its F5 key available. The two
        // are switched together here and in btnCashDeviceClick.
        m_cashUnit->connectionLost = [this] {
            btnCashDevice->show();
            m_deviceKey = true;
        };
        m_cashUnit->CGConnectEvents();
        m_cashUnit->CGInitializeAPI();
    }
    // With either device in use the cash figure is not typed by hand, and the drawer key is
    // withdrawn. m_kickKey must follow the button's visibility, because F11 tests the flag while
    // the click handler tests the button.
    if (deviceActive() || recyclerActive()) {
        tenders->setCashReadOnly(true);
        btnKickDraw->hide();
        m_kickKey = false;
    }
    if (recyclerActive()) {
        btnCaptureCoinage->setText(QStringLiteral("Safe Collection"));
        btnCaptureCoinage->setFocus();
    } else {
        tenders->ed[tdCash]->setFocus();
    }
}

// Reads the pickup to amend into m_old, which later supplies the coinage date and time and tells
// the store which pickup is replaced. A read error and a pickup that no longer exists both end in
// fail, differing only in the reason shown; false tells FormShow to stop.
bool TfrmWQM100T::LoadPickup()
{
    QString error;
    switch (spk_ReadPickup(xRecID, m_old, error)) {
    case PickupRead::Failed:
        fail(QStringLiteral("100T-02"),
             QStringLiteral("[%1.ExtractData] SQL Error reading object \"POSTillPickups\". Reason: %2")
                 .arg(kUnit, error),
             QStringLiteral("FormShow"));
        return false;
    case PickupRead::Missing:
        fail(QStringLiteral("100T-02"),
             QStringLiteral("[%1.ExtractData] SQL Error reading object \"POSTillPickups\". Reason: %2")
                 .arg(kUnit, kPickupGone),
             QStringLiteral("FormShow"));
        return false;
    case PickupRead::Found:
        break;
    }
    tenders->fill(m_old.amounts);
    btnProcess->setText(QStringLiteral("UPDATE Pickup"));
    ui::setKeyPicture(btnProcess, QStringLiteral("F10"));
    return true;
}

// Fills the cash field from one of two sources. With the recycler active it runs a safe collection
// and goes straight on to Process; otherwise it opens the coinage screen and takes its total. The
// recycler branch returns before the coinage code is reached.
void TfrmWQM100T::btnCaptureCoinageClick()
{
    if (m_busy)
        return;
    if (recyclerActive()) {
        // Cash collected already and not stored yet is stored, never collected over.
        double held = 0;
        QString reason;
        if (sco_ReadAmount(tenders->ed[tdCash]->text(), QString(), held, reason) && held > 0) {
            btnProcessClick();
            return;
        }
        // The flag is held through the collection and processEvents, so clicks delivered meanwhile
        // are ignored. It has to be cleared before btnProcessClick, which returns at once while it
        // is set.
        m_busy = true;
        const double collected = gci_ShowSafePickup();
        tenders->ed[tdCash]->setText(sco_AmountText(collected));
        tenders->SumCount();
        QCoreApplication::processEvents();
        m_busy = false;
        if (collected > 0)
            btnProcessClick();
        return;
    }
    TfrmWQM815T coinage(this);
    coinage.xCashupNo = Glob().SessionCashupNo;
    // An amend opens the coinage under the old pickup's date and time; a new pickup uses the
    // in-progress marker for both, as it has no stored time yet.
    const bool amend = xFunction == 2 && m_old.recId != 0;
    coinage.xPickUpDate = amend ? m_old.pickUpDate : kPickupInProgress;
    coinage.xPickUpTime = amend ? m_old.pickUpTime : kPickupInProgress;
    coinage.xViewMode = false;
    ui::execModal(coinage);
    if (coinage.xReturn == QLatin1String("OK")) {
        sCoinageCaptured = true;
        sTotalCoins = coinage.xTotalCoins;
        sTotalNotes = coinage.xTotalNotes;
        tenders->ed[tdCash]->setText(sco_AmountText(coinage.xTotal));
        // The cash field is locked after a capture so that it cannot drift from the coins and
        // notes just counted.
        tenders->setCashReadOnly(true);
    } else {
        // Leaving the capture without OK discards an earlier capture too: the totals and the cash
        // go back to zero, and the field opens for typing unless a device owns the cash.
        sCoinageCaptured = false;
        sTotalCoins = sTotalNotes = 0;
        tenders->ed[tdCash]->setText(sco_AmountText(0));
        tenders->setCashReadOnly(deviceActive() || recyclerActive());
        tenders->ed[tdCash]->setFocus();
    }
    tenders->SumCount();
}

// Runs the pickup in an order that matters: confirm, read and check the amounts, pay out, store.
// The checks come before the payout because money that has left the unit is not brought back here.
// Each early return calls finish, or m_busy would stay set and lock the screen.
void TfrmWQM100T::btnProcessClick()
{
    if (m_busy || m_stored)
        return;
    m_busy = true;
    const auto finish = [this] { m_busy = false; };
    // The recycler's cash has already been collected by now, so the question is skipped and the
    // pickup goes on to be stored.
    if (!recyclerActive() && !sfg_AskYesNo(QStringLiteral("TILL PICKUP"), QStringLiteral("Process Till Pickup ?"))) {
        finish();
        return;
    }
    sfg_StatusBarReset(StatusBar, 1);
    TTenderValues amounts{};
    QString reason;
    QLineEdit* field = nullptr;
    if (!tenders->read(amounts, reason, field)) {
        sco_StatusMessage(StatusBar, QStringLiteral("Error"), reason);
        field->setFocus();
        finish();
        return;
    }
    // Both the total on screen and the total of the values read must be above zero, so an empty
    // pickup stops before any cash moves.
    if (tenders->SumCount() <= 0 || spk_Total(amounts) <= 0) {
        sco_StatusMessage(StatusBar, QStringLiteral("Error"), kZero);
        finish();
        return;
    }
    SqlBatch unitRows;
    const double cash = amounts[tdCash];
    if (m_cashUnit && cash != 0) {
        // Two texts go with the payout: the whole units of the cash, and a key made from the
        // amount in hundredths. For 125.50 they are "125" and "POSPUP12550". Processing again with
        // the same cash gives the same key.
        const TCashUnitMove move = m_cashUnit->CGPayout(cash, false, QString::number(qint64(cash)),
                                                        kMoveKey + QString::number(qint64(cash * 100)));
        if (!move.moved) {
            sco_StatusMessage(StatusBar, QStringLiteral("Error"), move.message);
            finish();
            return;
        }
        // The log rows are gathered in unitRows and handed to the store along with the pickup.
        // Process_Pickup also takes a non-empty batch as the sign that cash has been paid out.
        m_cashUnit->CGWriteLog(unitRows, QStringLiteral("O"), QStringLiteral("POSPUP"),
                               QString::number(Glob().SessionCashupNo), cash);
    }
    if (Process_Pickup(amounts, unitRows)) {
        tenders->ed[tdCash]->setText(sco_AmountText(0));
        xReturn = QStringLiteral("OK");
        finish();
        // accept ends in done, which may still keep the screen open. m_stored is set by then, so
        // another Process returns without storing the pickup twice.
        accept();
        return;
    }
    finish();
}

// Stores the pickup and the cash unit's log rows in one call, then prints. On failure it reports
// the error and returns false with m_stored still unset, so the user can process again.
bool TfrmWQM100T::Process_Pickup(const TTenderValues& amounts, const SqlBatch& unitRows)
{
    sfg_StatusBarReset(StatusBar, 1);
    TPickupMove move;
    move.amounts = amounts;
    move.coinageCaptured = sCoinageCaptured;
    move.cofTillNo = sCOFTillNo;
    // Only a pointer is passed, so m_old must stay unchanged until the store returns. Without it
    // the move is stored as a new pickup.
    if (xFunction == 2 && m_old.recId != 0)
        move.amended = &m_old;
    TPickupOutcome outcome;
    if (!spk_StorePickup(move, unitRows, outcome)) {
        QString message = outcome.code == QLatin1String("100T-04")
                              ? QStringLiteral("Failed to delete old pickup. Reason: ") + outcome.reason
                          : outcome.code == QLatin1String("100T-06")
                              ? QStringLiteral("Failed to write pickup trigger. Reason: ") + outcome.reason
                              : outcome.reason;
        if (!unitRows.isEmpty())
            message += QStringLiteral("\rThe cash was paid out of CashGuard: Process again to record it.");
        sfg_ShowSystemError(outcome.code, message, kUnit,
                            move.amended ? QStringLiteral("Delete_Old_Pickup") : QStringLiteral("Process_Pickup"));
        return false;
    }
    // Set as soon as the store succeeds and before printing, so trouble with a slip cannot lead to
    // a second store. The cash unit is told that its move is recorded only at this point.
    m_stored = true;
    if (m_cashUnit)
        m_cashUnit->CGMoveRecorded();
    sPickupDate = outcome.pickUpDate;
    sPickupTime = outcome.pickUpTime;
    printSlips();
    return true;
}

void TfrmWQM100T::printSlips()
{
    QString error;
    // The office copy opens the drawer; the cashier copy does not.
    spu_SessionRequest(Glob().SessionCashupNo, sPickupDate, sPickupTime, QStringLiteral("PICKUP"),
                       QStringLiteral("ADMIN"), true);
    // A slip that fails to print gives only a warning, since the pickup is already stored and can
    // be printed again from the list.
    if (!spu_PrintPickup(error))
        sfg_ShowWarning(error);
    if (sfg_AskYesNo(QStringLiteral("PICKUP SLIPS "), QStringLiteral("Print a Cashier Copy ?"))) {
        spu_SessionRequest(Glob().SessionCashupNo, sPickupDate, sPickupTime, QStringLiteral("PICKUP"),
                           QStringLiteral("TILL"), false);
        if (!spu_PrintPickup(error))
            sfg_ShowWarning(error);
    }
}

void TfrmWQM100T::btnKickDrawClick()
{
    if (m_busy)
        return;
    if (!btnKickDraw->isVisible()) {
        sco_SayDrawerIsTheDevices();
        return;
    }
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 532, QStringLiteral("Y")))
        return;
    if (!ss_KickDraw())
        sfg_ShowWarning(Glob().LastErrorText);
}

void TfrmWQM100T::btnCashDeviceClick()
{
    if (m_busy)
        return;
    if (!m_cashUnit) {
        sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    }
    if (!sco_AuthoriseCashUnitReconnect())
        return;
    // Hidden before reconnecting, so that a connection lost again during the attempt can bring the
    // button and key back.
    btnCashDevice->hide();
    m_deviceKey = false;
    m_cashUnit->reconnect();
}

void TfrmWQM100T::btnCancelClick()
{
    if (m_busy)
        return;
    // Only the initial START becomes CANCEL, so an ERROR set by fail still reaches the caller.
    if (xReturn == QLatin1String("START"))
        xReturn = QStringLiteral("CANCEL");
    done(QDialog::Rejected);
}

// Qt calls reject for Escape and for the window's close button, so these take the same path as
// Cancel.
void TfrmWQM100T::reject() { btnCancelClick(); }

// The single gate for closing, reached from both accept and Cancel. It refuses while collected
// cash is unstored or while the pickup count cannot be cleared, and then puts xReturn back to
// START so a later Cancel is reported properly.
void TfrmWQM100T::done(int result)
{
    if (!m_stored) {
        // Cash the recycler collected must be stored before the screen may close.
        double cash = 0;
        QString reason;
        if (recyclerActive() && sco_ReadAmount(tenders->ed[tdCash]->text(), QString(), cash, reason) && cash > 0) {
            sco_StatusMessage(StatusBar, QStringLiteral("Error"),
                              QStringLiteral("Collected cash is not processed yet"));
            xReturn = QStringLiteral("START");
            return;
        }
    }
    if (xReturn != QLatin1String("ERROR") && !su_Clear_PickUpCount(Glob().SessionCashupNo)) {
        xReturn = QStringLiteral("START");
        return;
    }
    // The unit's callbacks capture this dialog and its status bar, so the events are detached
    // before the dialog ends.
    if (m_cashUnit)
        m_cashUnit->CGDetachEvents();
    QDialog::done(result);
}

// F2 and F10 go through click, which does nothing on a disabled button. F5 and F11 test their
// flags instead, so that a key that is not available explains itself rather than doing nothing.
void TfrmWQM100T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F2:
        btnCaptureCoinage->click();
        return;
    case Qt::Key_F5:
        if (m_deviceKey)
            btnCashDeviceClick();
        else if (!m_busy)
            sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    case Qt::Key_F10:
        btnProcess->click();
        return;
    case Qt::Key_F11:
        if (m_kickKey)
            btnKickDrawClick();
        else if (!m_busy)
            sco_SayDrawerIsTheDevices();
        return;
    case Qt::Key_Escape:
        btnCancelClick();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

} // namespace till
