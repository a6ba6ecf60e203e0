// The continue-trading screen: a session left open since another day goes on or is closed.
#include "cashoffice/screens/WQM021T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/DeviceFloat.h"
#include "cashoffice/TillClose.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/PickupScreenKit.h"
#include "cashoffice/screens/WQM020T.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Offers a session left open since another day for more trading, or hands it to TfrmWQM020T to be
// closed and reopened. FormShow fills the fields from the till row and then starts whichever cash
// device is active. With a recycler, an inventory run off the timer shuts both choices until it
// succeeds. The outcome travels back in xReturn, which is set before accept() or reject(), because
// done() may still refuse to close the screen while the recycler session stays open.
const QString kUnit = QStringLiteral("WQM021T");
const TTillRowCodes kRowCodes{QStringLiteral("021T-002"), QStringLiteral("GetTillValues"), QStringLiteral("021T-003"),
                              QStringLiteral("GetTillValues")};
} // namespace

TfrmWQM021T::TfrmWQM021T(QWidget* parent) : TSessionScreen(parent)
{
    setObjectName(QStringLiteral("frmWQM021T"));
    setWindowTitle(QStringLiteral("Continue Trading"));
    setModal(true);
    resize(720, 560);

    // Runs before the form is built: the rows below take date, time, till, float and cash-up
    // fields that this constructor does not create itself.
    makeLeftSession(this);
    edCashiersName = sco_ShownValue(this, "edCashiersName");
    edCloseFloat = sco_ShownValue(this, "edCloseFloat");
    edCloseFloat->setAlignment(Qt::AlignRight);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Date Last Opened"), edDateOpen);
    form->addRow(QStringLiteral("Time Last Opened"), edTimeOpen);
    form->addRow(QStringLiteral("Till Number"), edTillNo);
    form->addRow(QStringLiteral("Opening Float"), edOpenFloat);
    form->addRow(QStringLiteral("CashUp No."), edCashUpNo);
    form->addRow(QStringLiteral("Cashier"), edCashiersName);
    form->addRow(QStringLiteral("Previous Cosing Float"), edCloseFloat);
    // Hidden until FormShow finds an active cash device. Then the opening float can show what the
    // device counted, and this row keeps the OpenFloat read from the till row beside it.
    form->setRowVisible(edCloseFloat, false);

    memo =
        sco_ScreenMemo(this, QStringLiteral("This Till was not closed for the previous \ntrading day.\n\n"
                                            "You may continue trading on the same \ncashup number or auto-cashup and \n"
                                            "re-open the till for a new trading day."));
    pnlDenominations = new TDispensablePanel(this);
    pnlDenominations->hide();

    btnContinue = sco_Button(this, QStringLiteral("Continue Trading"), "btnContinue");
    btnAutoCashup = sco_Button(this, QStringLiteral("Auto-Cashup and Open"), "btnAutoCashup");
    btnCancel = sco_Button(this, QStringLiteral("Cancel"), "btnCancel");
    btnCashDevice = sco_DeviceButton(this);
    sco_SizeButtons({btnContinue, btnAutoCashup, btnCancel, btnCashDevice}, 160);

    tmInventoryOperation = sco_InventoryTimer(this);
    StatusBar = sco_SessionStatusBar(this, kUnit);

    QLayout* buttons = sco_ButtonRow({btnCancel, btnCashDevice}, {btnAutoCashup, btnContinue});
    sco_LayOutSessionScreen(this, memo, form, pnlDenominations, buttons, StatusBar);

    connect(btnContinue, &QPushButton::clicked, this, &TfrmWQM021T::btnContinueClick);
    connect(btnAutoCashup, &QPushButton::clicked, this, &TfrmWQM021T::btnAutoCashupClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM021T::btnCancelClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM021T::btnCashDeviceClick);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM021T::tmInventoryOperationTimer);
}

TfrmWQM021T::~TfrmWQM021T() = default;

void TfrmWQM021T::FormShow()
{
    xReturn = QStringLiteral("START");
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    ui::setKeyPicture(btnContinue, QStringLiteral("F10"));
    ui::setKeyPicture(btnAutoCashup, QStringLiteral("F5"));
    if (!GetTillValues()) {
        failStart(QStringLiteral("ABORT"));
        return;
    }
    // Without a device the screen is ready now: m_continueKeys starts as true, so both choices
    // work at once.
    if (!sco_CashDeviceActive() && !sco_RecyclerActive())
        return;
    // Relies on the field form being the second item, index 1, of the screen's vertical layout. If
    // another kind of layout stands there the cast gives null and the row just stays hidden.
    if (auto* form = qobject_cast<QFormLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(1)->layout()))
        form->setRowVisible(edCloseFloat, true);
    if (sco_CashDeviceActive()) {
        // Called when the cash unit is lost: the button appears and m_deviceKey opens F2 for the
        // reconnect.
        const auto lost = [this] {
            btnCashDevice->show();
            m_deviceKey = true;
        };
        sco_StartCashUnit(m_cashUnit, cgs_ContinueTrading(), StatusBar, lost, edOpenFloat);
    } else if (sco_RecyclerActive()) {
        pnlDenominations->show();
        // The device is marked as not open before each inventory this screen starts, here, after
        // the auto-restart and on the device button.
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
}

// False means the row could not be read and none of the fields was touched; FormShow then ends the
// screen with "ABORT".
bool TfrmWQM021T::GetTillValues()
{
    TTillRow row;
    if (!sco_ReadTillRowOrSay(kUnit, kRowCodes, row))
        return false;
    showLeftSession(row);
    edCloseFloat->setText(sco_AmountText(row.dbl(QStringLiteral("OpenFloat"))));
    edCashiersName->setText(row.str(QStringLiteral("Name")));
    return true;
}

void TfrmWQM021T::sayChoiceShut(const QString& caption)
{
    if (m_busy)
        return;
    // The choices wait for the inventory the device button runs again, or the session is gone.
    if (m_deviceKey)
        sco_SayKeyShut(kInventoryNotDone.arg(caption));
    else
        sco_SayKeyShut(
            QStringLiteral("%1 is refused: the session is closed already; Cancel to leave this screen.").arg(caption));
}

// Keeps the buttons and m_continueKeys in step. A click() on a disabled button does nothing, so
// keyPressEvent tests the flag and tells the cashier why F10 or F5 is refused.
void TfrmWQM021T::setChoicesEnabled(bool on)
{
    btnContinue->setEnabled(on);
    btnAutoCashup->setEnabled(on);
    m_continueKeys = on;
}

void TfrmWQM021T::btnContinueClick()
{
    if (m_busy || !btnContinue->isEnabled())
        return;
    // Trading goes on only on a session that is still open: the row may have changed since.
    TTillRow row;
    if (!sco_ReadTillRowOrSay(kUnit, kRowCodes, row))
        return;
    // "C" marks a closed session, in either letter case. Trading on it is refused and both choices
    // are shut, which leaves Cancel as the way out.
    if (row.str(QStringLiteral("Status")).compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
        sfg_ShowSystemError(QStringLiteral("021T-011"), kTillAlreadyClosed, kUnit, QStringLiteral("btnContinueClick"));
        setChoicesEnabled(false);
        return;
    }
    SysGlobals& g = Glob();
    // The globals take the cash-up number and cashier from the row just read, not from the fields
    // shown earlier, before the screen closes with "OK".
    g.SessionCashupNo = row.integer(QStringLiteral("CashupNo"));
    g.SessionCashierName = row.str(QStringLiteral("Name"));
    xReturn = QStringLiteral("OK");
    accept();
}

void TfrmWQM021T::btnAutoCashupClick()
{
    if (m_busy || !btnAutoCashup->isEnabled())
        return;
    // Held for as long as the restart screen is up, so that this screen's buttons, keys and
    // inventory timer do nothing behind it.
    m_busy = true;
    QString answer;
    {
        TfrmWQM020T restart(this);
        ui::execModal(restart);
        answer = restart.xReturn;
    }
    m_busy = false;
    // The recycler is counted again whatever the restart answered, as that screen works with the
    // device's inventory too.
    if (sco_RecyclerActive()) {
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
    if (answer == QLatin1String("OK")) {
        xReturn = QStringLiteral("OK");
        accept();
        return;
    }
    // The restart was left without opening a session: this screen stays up and the cashier can
    // choose again.
    xReturn = QStringLiteral("START");
}

void TfrmWQM021T::btnCancelClick()
{
    if (m_busy)
        return;
    // Set before reject(), which ends in done(): done() puts it back to "START" if the recycler
    // refuses to close.
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

// Accept and reject both pass through here. The recycler session has to close first; if it does
// not, the dialog stays open and a "CANCEL" is withdrawn. The ports are released only after the
// session has closed.
void TfrmWQM021T::done(int result)
{
    if (sco_RecyclerActive() && !sco_CloseRecyclerSession(kUnit, QStringLiteral("021T-001"))) {
        if (xReturn == QLatin1String("CANCEL"))
            xReturn = QStringLiteral("START");
        return;
    }
    if (sco_RecyclerActive())
        gci_ReleasePorts();
    closeScreen(result);
}

void TfrmWQM021T::btnCashDeviceClick()
{
    if (m_busy)
        return;
    if (sco_CashDeviceActive()) {
        sco_ReconnectCashUnit(m_cashUnit.get(), btnCashDevice, &m_deviceKey);
        return;
    }
    if (sco_RecyclerActive()) {
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
}

void TfrmWQM021T::tmInventoryOperationTimer()
{
    // Stopped first, so that a long inventory is not overlapped by another tick. A tick that lands
    // during the auto-restart is dropped, and btnAutoCashupClick starts the timer again
    // afterwards.
    tmInventoryOperation->stop();
    if (m_busy)
        return;
    m_busy = true;
    // Both choices are shut for the whole inventory and reopen only on success. After a failure
    // m_deviceKey makes F2 live and selects the "inventory not done" text in sayChoiceShut.
    setChoicesEnabled(false);
    btnCashDevice->hide();
    m_deviceKey = false;
    TInventoryEvaluation e;
    const TInventoryCodes codes{
        QStringLiteral("021T-006"), QStringLiteral("tmInventoryOperationTimer.gci_OpenAsync"),
        QStringLiteral("021T-007"), QStringLiteral("tmInventoryOperationTimer.gci_GetStatusAsync"),
        QStringLiteral("021T-008"), QStringLiteral("FormShow.InventoryOperationCompletedEvent"),
        QStringLiteral("021T-009"), QStringLiteral("021T-010")};
    if (sco_RunRecyclerInventory(kUnit, codes, e)) {
        pnlDenominations->apply(e.indicators);
        // The counted total replaces the session's opening float on the screen; the float from the
        // till row stays visible in edCloseFloat.
        edOpenFloat->setText(sco_AmountText(e.floatTotal));
        setChoicesEnabled(true);
    } else {
        // The cashier retries with the device button.
        btnCashDevice->show();
        m_deviceKey = true;
    }
    m_busy = false;
}

void TfrmWQM021T::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F10:
        if (m_continueKeys)
            btnContinue->click();
        else
            sayChoiceShut(btnContinue->text());
        return;
    case Qt::Key_F5:
        if (m_continueKeys)
            btnAutoCashup->click();
        else
            sayChoiceShut(btnAutoCashup->text());
        return;
    // F2 works only after the cash unit was lost or an inventory failed; otherwise it says why it
    // is shut, or stays silent while the screen is busy.
    case Qt::Key_F2:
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
