// The auto-restart screen: a session left open since another day closed, a new one opened.
#include "cashoffice/screens/WQM020T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/TillClose.h"
#include "cashoffice/TillOpen.h"
#include "cashoffice/TillRestart.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/UnlockKeySlip.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SlipText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM020T");
const QString kSelectCashier = QStringLiteral("Select the Cashiers Name");
const QString kZeroFloatTitle = QStringLiteral("Opening Float");
const QString kZeroFloatQuestion = QStringLiteral("Openinf Float is ZERO\r Is this CORRECT ?");
} // namespace

// The fields are laid out in two boxes, the session that was left open above and the values for
// today below. edNewOpenFloat has to be created before makeControls, which takes the pointer as an
// argument.
TfrmWQM020T::TfrmWQM020T(QWidget* parent) : TOpenTillScreen(Qt::Key_F2, kUnit, QStringLiteral("020T-001"), parent)
{
    setObjectName(QStringLiteral("frmWQM020T"));
    setWindowTitle(QStringLiteral("Auto-Restart Till"));
    setModal(true);
    resize(760, 600);

    makeLeftSession(this);
    auto* previous = new QGroupBox(QStringLiteral("[ Previous Trading Day ]"), this);
    auto* previousForm = new QFormLayout(previous);
    previousForm->addRow(QStringLiteral("Last Opened"), edDateOpen);
    // The empty label keeps the time in the field column, directly under the date it belongs to.
    previousForm->addRow(QString(), edTimeOpen);
    previousForm->addRow(QStringLiteral("Till Number"), edTillNo);
    previousForm->addRow(QStringLiteral("Opening Float"), edOpenFloat);
    previousForm->addRow(QStringLiteral("CashUp No."), edCashUpNo);

    edNewOpenFloat = sco_FloatEntry(this, "edNewOpenFloat");
    makeControls(edNewOpenFloat, QStringLiteral("This Till was not closed for the previous trading day\n"
                                                "or is NOT Open to Trade Today.\n\n"
                                                "The Till will be AUTO-BALANCED\nAND\nRe-Opened for Todays Trading"));
    // Off until the recycler is in use or the cash unit's link drops.
    btnCashDevice->setEnabled(false);
    // Read by position: three pairs of error code and routine name, then two codes without a
    // routine. An entry added or moved shifts the ones after it.
    m_inventoryCodes = {QStringLiteral("020T-009"), QStringLiteral("FormShow.gci_OpenAsync"),
                        QStringLiteral("020T-010"), QStringLiteral("FormShow.gci_GetStatusAsync"),
                        QStringLiteral("020T-011"), QStringLiteral("FormShow.InventoryOperationCompletedEvent"),
                        QStringLiteral("020T-012"), QStringLiteral("020T-013")};
    auto* today = new QGroupBox(QStringLiteral("[ Todays Opening Values ]"), this);
    auto* todayForm = new QFormLayout(today);
    todayForm->addRow(QStringLiteral("Opening Float"), edNewOpenFloat);
    todayForm->addRow(QStringLiteral("Select Cashier Name"), cmbCashiers);
    todayForm->addRow(QString(), lblDispensable);

    auto* values = new QVBoxLayout;
    values->addWidget(previous);
    values->addWidget(today);
    layOut(values);
}

TfrmWQM020T::~TfrmWQM020T() = default;

// Fills the screen in a fixed order: the cashier list, the left session, then the cash device. The
// list comes first because GetTillValues selects a cashier by index in it. If either of the first
// two steps fails, failStart runs and the device is not started.
void TfrmWQM020T::FormShow()
{
    beginShow();
    ui::setKeyPicture(btnCashDevice, QStringLiteral("F2"));
    if (!sld_LoadCombo(QStringLiteral("POSCASHIERS"), cmbCashiers, QStringLiteral("N"), QString(), QString())) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QStringLiteral("FormShow"));
        failStart();
        return;
    }
    if (!GetTillValues()) {
        failStart();
        return;
    }
    // Holds only the screen pointer and no locals of FormShow, so it does not depend on this call
    // still running.
    const auto lost = [this] {
        btnCashDevice->show();
        btnCashDevice->setEnabled(true);
        m_deviceKey = true;
    };
    // On false the new float is left as it is, because the step that takes it from the device is
    // skipped.
    if (!startDevice(cgs_AutoRestart(), lost))
        return;
    sco_FloatFromDevice(btnKickDraw, edNewOpenFloat, keypad, btnOPEN);
}

// Shows the left session and proposes its cashier for the new one. On false neither the fields nor
// the cashier choice have been touched, and FormShow adds no message of its own.
bool TfrmWQM020T::GetTillValues()
{
    TTillRow row;
    if (!sco_ReadTillRowOrSay(kUnit,
                              {QStringLiteral("020T-002"), QStringLiteral("GetTillValues"), QStringLiteral("020T-003"),
                               QStringLiteral("GetTillValues")},
                              row))
        return false;
    showLeftSession(row);
    sCashierName = row.str(QStringLiteral("Name")).trimmed();
    // Index -1 clears the combo's selection. The name is trimmed first, so a row holding "   "
    // gives an empty name and no cashier is preselected.
    cmbCashiers->setCurrentIndex(sCashierName.isEmpty() ? -1 : sco_CashierIndex(cmbCashiers, sCashierName));
    return true;
}

// Reads the cashier and the new float, restarts the till with them, prints the unlock key slip and
// closes the dialog. Any failure up to and including the restart leaves the dialog open for
// another try.
void TfrmWQM020T::btnOPENClick()
{
    if (!beginOpen())
        return;
    // Nothing calls this automatically: each return after a successful beginOpen must run it
    // first, and so must any return added later.
    const auto finish = [this] { endOpen(); };
    sfg_StatusBarReset(StatusBar, 1);
    QString cashier;
    double newFloat = 0;
    if (!readOpening({kSelectCashier, QStringLiteral("Opening Float"), kZeroFloatTitle, kZeroFloatQuestion}, cashier,
                     newFloat)) {
        finish();
        return;
    }
    // The error text comes from the step that failed: sct() for the close, sot() for the open.
    switch (srt_RestartTill(newFloat, cashier)) {
    case RestartResult::CloseFailed:
        sfg_ShowSystemError(QStringLiteral("020T-004"), QStringLiteral("Error Closing TILL : \r") + sct().sct_ErrorText,
                            kUnit, QStringLiteral("btnOPENClick.sct_CloseTill"));
        finish();
        return;
    case RestartResult::OpenFailed:
        sfg_ShowSystemError(QStringLiteral("020T-005"), QStringLiteral("CANNOT OPEN TILL : \r") + sot().sot_ErrorText,
                            kUnit, QStringLiteral("btnOPENClick.sot_OpenTill"));
        finish();
        return;
    // Shares its code with OpenFailed but shows the error text alone, without the "CANNOT OPEN
    // TILL" prefix.
    case RestartResult::OutcomeUnknown:
        // Whether it restarted is not known: "cannot open" would be a guess.
        sfg_ShowSystemError(QStringLiteral("020T-005"), sot().sot_ErrorText, kUnit,
                            QStringLiteral("btnOPENClick.sot_OpenTill"));
        finish();
        return;
    case RestartResult::Restarted:
        break;
    }
    if (!sot().sot_Notice.isEmpty())
        sfg_ShowMessage(sot().sot_Notice);
    QString error;
    // The till has already restarted here, so a slip that fails to print is reported and the
    // screen still ends with "OK".
    if (!suk_PrintUnLockKey(Glob().SessionTillNo, QStringLiteral("N"), error))
        sfg_ShowSystemError(QStringLiteral("020T-006"), error, kUnit, QStringLiteral("btnOPENClick"));
    xReturn = QStringLiteral("OK");
    finish();
    accept();
}

// Ignored while m_busy is set, so the screen cannot be left this way in the middle of an
// operation.
void TfrmWQM020T::btnExitClick()
{
    if (m_busy)
        return;
    xReturn = QStringLiteral("CANCEL");
    // The qualified call runs Qt's own reject() and bypasses any override, though Qt still closes
    // through the virtual done().
    QDialog::reject();
}

// Takes back the "CANCEL" that btnExitClick set, so xReturn does not report an exit while the
// screen stays up.
void TfrmWQM020T::stayShown()
{
    // A restart that went through keeps its "OK".
    if (xReturn == QLatin1String("CANCEL"))
        xReturn = QStringLiteral("START");
}

void TfrmWQM020T::drawerFailed() { sfg_ShowWarning(Glob().LastErrorText); }

void TfrmWQM020T::btnCashDeviceClick()
{
    // Qt sends no click from a disabled button, so the enabled check matters when this is called
    // by other means, such as a key.
    if (m_busy || !btnCashDevice->isEnabled())
        return;
    // The next inventory prints the float the refill left in the device.
    deviceButtonWork(true);
}

// False means only that the slip failed to print, and the message has then been shown. With
// sPrintFloat at anything but exactly "Y", for example "N" or empty, nothing is printed and the
// result is true.
bool TfrmWQM020T::inventoryEvaluated(const TInventoryEvaluation& evaluated)
{
    if (sPrintFloat != QLatin1String("Y"))
        return true;
    QString error;
    if (sco_PrintInventorySlip(kUnit, evaluated.printLines, evaluated.floatTotal, error))
        return true;
    sfg_ShowSystemError(QStringLiteral("020T-014"), error, kUnit, QStringLiteral("PrintInventoryslip"));
    return false;
}

// Changes visibility only. Whether a press does anything still depends on the enabled state that
// btnCashDeviceClick checks.
void TfrmWQM020T::inventoryFailed() { btnCashDevice->show(); }

} // namespace till
