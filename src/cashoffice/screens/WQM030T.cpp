// The open-till screen: float, cashier, unlock key.
#include "cashoffice/screens/WQM030T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/TillOpen.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/UnlockKeySlip.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SlipText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace till {

namespace {
// Opens a closed till: the cashier and opening float are chosen, the session is opened through the
// shared sot() record, and the unlock-key slip is printed. FormShow loads the cashiers, checks the
// till row and then starts the device. Opening and printing are separate steps: once the session
// is open m_opened stays set, so a failed slip is retried with the same button without opening the
// till twice. The screen closes itself with "OK" only when the slip has printed, while Exit also
// answers "OK" if the session is open.
const QString kUnit = QStringLiteral("WQM030T");
const QString kZeroFloatTitle = QStringLiteral("OPEN TILL");
const QString kZeroFloatQuestion = QStringLiteral("Opening Float is ZERO\rIs this CORRECT ?");
const QString kSelectCashier = QStringLiteral("Select the CASHIER");
const QString kCannotOpen = QStringLiteral("CANNOT OPEN TILL : \r");
} // namespace

TfrmWQM030T::TfrmWQM030T(QWidget* parent) : TOpenTillScreen(Qt::Key_F5, kUnit, QStringLiteral("030T-001"), parent)
{
    setObjectName(QStringLiteral("frmWQM030T"));
    setWindowTitle(QStringLiteral("Open Till for Trade"));
    setModal(true);
    resize(720, 560);

    // Made before makeControls(), which is handed the field.
    edOpenFloat = sco_FloatEntry(this, "edOpenFloat");
    makeControls(edOpenFloat, QStringLiteral("Open this Till to Trade Today"));
    memo->setMaximumHeight(60);
    m_inventoryCodes = {QStringLiteral("030T-010"), QStringLiteral("tmInventoryOperationTimer.gci_OpenAsync"),
                        QStringLiteral("030T-011"), QStringLiteral("FormShow.gci_GetStatusAsync"),
                        QStringLiteral("030T-012"), QStringLiteral("FormShow.InventoryOperationCompletedEvent"),
                        QStringLiteral("030T-013"), QStringLiteral("030T-014")};

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("SELECT CASHIER NAME"), cmbCashiers);
    form->addRow(QStringLiteral("OPENING FLOAT"), edOpenFloat);
    form->addRow(QString(), lblDispensable);
    layOut(form);
}

TfrmWQM030T::~TfrmWQM030T() = default;

void TfrmWQM030T::FormShow()
{
    // The order matters: Read_POSTillMaster looks for a name in the filled combo and may fall back
    // on sLastCashier, so both have to be loaded before it runs.
    beginShow();
    sfg_SessionRead(kUnit, QStringLiteral("Cashier"), sLastCashier);

    if (!sld_LoadCombo(QStringLiteral("POSCashiers"), cmbCashiers, QStringLiteral("N"), QString(), QString())) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QStringLiteral("FormShow"));
        failStart(QStringLiteral("ERROR"));
        return;
    }
    // OPEN stays hidden until the row proves the till is closed; a refused till ends in failStart
    // with the button still hidden.
    btnOPEN->hide();
    if (!Read_POSTillMaster()) {
        failStart(QStringLiteral("ERROR"));
        return;
    }
    btnOPEN->show();

    // The button comes back for the reconnect; its key stays as it was here.
    if (!startDevice(cgs_OpenTill(), [this] { btnCashDevice->show(); }))
        return;
    // Reached only when startDevice() returned true: from here the float comes from the device, so
    // the field no longer takes the focus.
    edOpenFloat->setFocusPolicy(Qt::NoFocus);
    sco_FloatFromDevice(btnKickDraw, edOpenFloat, keypad, btnOPEN);
}

bool TfrmWQM030T::Read_POSTillMaster()
{
    TTillRow row;
    if (!sco_ReadTillRowOrSay(kUnit,
                              {QStringLiteral("030T-002"), QStringLiteral("GetTillValues"), QStringLiteral("030T-004"),
                               QStringLiteral("Read_POSTillMaster")},
                              row))
        return false;
    // Only a till with status "C", closed, may be opened. Any other status, an empty one included,
    // is refused as already open.
    if (row.str(QStringLiteral("Status")).compare(QLatin1String("C"), Qt::CaseInsensitive) != 0) {
        sfg_ShowSystemError(QStringLiteral("030T-003"), kTillAlreadyOpen, kUnit, QStringLiteral("Read_POSTillMaster"));
        return false;
    }
    sCashierName = row.str(QStringLiteral("Name")).trimmed();
    // The float the last session closed with is offered as the new opening float: a CloseFloat of
    // 500.00 shows as 500.00 here.
    edOpenFloat->setText(sco_AmountText(row.dbl(QStringLiteral("CloseFloat"))));
    // The row's own cashier comes first, and the last cashier of this screen is tried only when
    // the row has no name. With neither, -1 leaves the combo without a choice.
    int index = -1;
    if (!sCashierName.isEmpty())
        index = sco_CashierIndex(cmbCashiers, sCashierName);
    else if (!sLastCashier.trimmed().isEmpty())
        index = sco_CashierIndex(cmbCashiers, sLastCashier);
    cmbCashiers->setCurrentIndex(index);
    return true;
}

void TfrmWQM030T::btnOPENClick()
{
    if (!beginOpen())
        return;
    sfg_StatusBarReset(StatusBar, 1);
    // Pairs with beginOpen(): every way out below calls it, and on success it runs before
    // accept().
    const auto finish = [this] { endOpen(); };

    // The session is open already: only its slip is owed.
    if (m_opened) {
        if (printSlip()) {
            sfg_SessionWrite(kUnit, QStringLiteral("Cashier"), sCashierName);
            xReturn = QStringLiteral("OK");
            finish();
            accept();
            return;
        }
        finish();
        return;
    }

    double openFloat = 0;
    if (!readOpening({kSelectCashier, QStringLiteral("OPENING FLOAT"), kZeroFloatTitle, kZeroFloatQuestion},
                     sCashierName, openFloat)) {
        finish();
        return;
    }
    // False has two meanings: the till did not open, or it opened and its slip failed. In the
    // second case m_opened is set and the next press takes the slip branch above.
    if (!Open_Till(openFloat)) {
        edOpenFloat->setFocus();
        finish();
        return;
    }
    // The cashier is remembered for the next opening only once the slip is out, as in the branch
    // above.
    sfg_SessionWrite(kUnit, QStringLiteral("Cashier"), sCashierName);
    xReturn = QStringLiteral("OK");
    finish();
    accept();
}

bool TfrmWQM030T::Open_Till(double openFloat)
{
    // sot_OpenTill() takes no arguments: its input, outcome, error text and notice all pass
    // through the sot() record.
    sot().sot_OpenFloat = openFloat;
    sot().sot_CashierName = sCashierName;
    if (!sot_OpenTill()) {
        // Whether it opened is not known: "cannot open" would be a guess.
        sfg_ShowSystemError(QStringLiteral("030T-006"),
                            (sot().sot_OutcomeUnknown ? QString() : kCannotOpen) + sot().sot_ErrorText, kUnit,
                            QStringLiteral("Open_Till"));
        return false;
    }
    if (!sot().sot_Notice.isEmpty())
        sfg_ShowMessage(sot().sot_Notice);
    // Set before the slip is printed, so that a printer failure cannot lead to a second opening of
    // the same till.
    m_opened = true;
    // The session holds this float and cashier now: only the slip is still owed.
    edOpenFloat->setReadOnly(true);
    edOpenFloat->setFocusPolicy(Qt::NoFocus);
    keypad->setEnabled(false);
    cmbCashiers->setEnabled(false);
    return printSlip();
}

// On failure the error is shown and the button becomes "Print Key", since its next press only
// prints.
bool TfrmWQM030T::printSlip()
{
    QString error;
    if (suk_PrintUnLockKey(Glob().SessionTillNo, QStringLiteral("N"), error))
        return true;
    // The till is open; the slip can be printed again with OPEN.
    sfg_ShowSystemError(QStringLiteral("030T-007"), error, kUnit, QStringLiteral("Open_Till"));
    btnOPEN->setText(QStringLiteral("Print Key"));
    return false;
}

void TfrmWQM030T::btnExitClick()
{
    if (m_busy)
        return;
    // A session opened here stays open: the till goes on to trade on it.
    xReturn = m_opened ? QStringLiteral("OK") : QStringLiteral("CANCEL");
    // accept() or reject() follows the same flag as xReturn, so the dialog result and the answer
    // agree.
    if (m_opened)
        accept();
    else
        QDialog::reject();
}

void TfrmWQM030T::drawerFailed()
{
    sfg_ShowSystemError(QStringLiteral("030T-005"), Glob().LastErrorText, kUnit, QStringLiteral("btnKickDrawClick"));
}

void TfrmWQM030T::btnCashDeviceClick()
{
    if (m_busy)
        return;
    deviceButtonWork(false);
}

} // namespace till
