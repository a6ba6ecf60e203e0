// The auto-restart screen: a session left open since another day closed, a new one opened.
#include "cashoffice/screens/WQM020T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/DeviceFloat.h"
#include "cashoffice/TillClose.h"
#include "cashoffice/TillOpen.h"
#include "cashoffice/TillRestart.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/UnlockKeySlip.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/LookupCombos.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SlipText.h"
#include "print/SysKickDraw.h"
#include "recycler/CashRecycler.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM020T");
const QString kSelectCashier = QStringLiteral("Select the Cashiers Name");
const QString kZeroFloatTitle = QStringLiteral("Opening Float");
const QString kZeroFloatQuestion = QStringLiteral("Openinf Float is ZERO\r Is this CORRECT ?");
} // namespace

TfrmWQM020T::TfrmWQM020T(QWidget* parent) : TOpenTillScreen(Qt::Key_F2, parent)
{
    setObjectName(QStringLiteral("frmWQM020T"));
    setWindowTitle(QStringLiteral("Auto-Restart Till"));
    setModal(true);
    resize(760, 600);

    edDateOpen = sco_ShownValue(this, "edDateOpen");
    edTimeOpen = sco_ShownValue(this, "edTimeOpen");
    edTillNo = sco_ShownValue(this, "edTillNo");
    edOpenFloat = sco_ShownValue(this, "edOpenFloat");
    edOpenFloat->setAlignment(Qt::AlignRight);
    edCashUpNo = sco_ShownValue(this, "edCashUpNo");
    auto* previous = new QGroupBox(QStringLiteral("[ Previous Trading Day ]"), this);
    auto* previousForm = new QFormLayout(previous);
    previousForm->addRow(QStringLiteral("Last Opened"), edDateOpen);
    previousForm->addRow(QString(), edTimeOpen);
    previousForm->addRow(QStringLiteral("Till Number"), edTillNo);
    previousForm->addRow(QStringLiteral("Opening Float"), edOpenFloat);
    previousForm->addRow(QStringLiteral("CashUp No."), edCashUpNo);

    edNewOpenFloat = sco_FloatEntry(this, "edNewOpenFloat");
    cmbCashiers = new QComboBox(this);
    cmbCashiers->setObjectName(QStringLiteral("cmbCashiers"));
    lblDispensable = sco_DispensableLabel(this);
    auto* today = new QGroupBox(QStringLiteral("[ Todays Opening Values ]"), this);
    auto* todayForm = new QFormLayout(today);
    todayForm->addRow(QStringLiteral("Opening Float"), edNewOpenFloat);
    todayForm->addRow(QStringLiteral("Select Cashier Name"), cmbCashiers);
    todayForm->addRow(QString(), lblDispensable);

    memo = sco_ScreenMemo(this, QStringLiteral("This Till was not closed for the previous trading day\n"
                                               "or is NOT Open to Trade Today.\n\n"
                                               "The Till will be AUTO-BALANCED\nAND\nRe-Opened for Todays Trading"));
    keypad = new TNumericKeypad(edNewOpenFloat, this);
    pnlDenominations = new TDispensablePanel(this);
    pnlDenominations->hide();

    btnOPEN = sco_Button(this, QStringLiteral("OPEN Till"), "btnOPEN");
    btnExit = sco_Button(this, QStringLiteral("Exit"), "btnExit");
    btnCashDevice = sco_DeviceButton(this);
    btnCashDevice->setEnabled(false);
    btnKickDraw = sco_Button(this, QStringLiteral("Open Till Draw"), "btnKickDraw");
    sco_SizeButtons({btnOPEN, btnExit, btnCashDevice, btnKickDraw}, 140);

    tmInventoryOperation = sco_InventoryTimer(this);
    StatusBar = sco_SessionStatusBar(this, kUnit);

    auto* values = new QVBoxLayout;
    values->addWidget(previous);
    values->addWidget(today);
    auto* middle = new QHBoxLayout;
    middle->addLayout(values, 1);
    middle->addWidget(keypad);
    QLayout* buttons = sco_ButtonRow({btnExit, btnKickDraw, btnCashDevice}, {btnOPEN});
    sco_LayOutSessionScreen(this, memo, middle, pnlDenominations, buttons, StatusBar);

    connectControls();
}

TfrmWQM020T::~TfrmWQM020T() = default;

void TfrmWQM020T::FormShow()
{
    xReturn = QStringLiteral("START");
    sfg_StatusBarReset(StatusBar, 1);
    ui::setKeyPicture(btnCashDevice, QStringLiteral("F2"));
    ui::setKeyPicture(btnOPEN, QStringLiteral("F10"));
    ui::setKeyPicture(btnExit, QStringLiteral("ESC"));
    if (!sld_LoadCombo(QStringLiteral("POSCASHIERS"), cmbCashiers, QStringLiteral("N"), QString(), QString())) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QStringLiteral("FormShow"));
        failStart();
        return;
    }
    if (!GetTillValues()) {
        failStart();
        return;
    }
    if (!sco_CashDeviceActive() && !sco_RecyclerActive()) {
        edNewOpenFloat->setFocus();
        edNewOpenFloat->selectAll();
        return;
    }
    if (sco_CashDeviceActive()) {
        const auto lost = [this] {
            btnCashDevice->show();
            btnCashDevice->setEnabled(true);
            m_deviceKey = true;
        };
        sco_StartCashUnit(m_cashUnit, cgs_AutoRestart(), StatusBar, lost, edNewOpenFloat);
    } else if (sco_RecyclerActive()) {
        sPrintFloat = QStringLiteral("N");
        sco_ShowRecyclerFloat(lblDispensable, pnlDenominations, btnCashDevice);
        m_deviceKey = true;
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
    sco_FloatFromDevice(btnKickDraw, edNewOpenFloat, keypad, btnOPEN);
}

bool TfrmWQM020T::GetTillValues()
{
    TTillRow row;
    if (!sco_ReadTillRowOrSay(kUnit,
                              {QStringLiteral("020T-002"), QStringLiteral("GetTillValues"), QStringLiteral("020T-003"),
                               QStringLiteral("GetTillValues")},
                              row))
        return false;
    edTillNo->setText(row.str(QStringLiteral("TillNo")));
    edCashUpNo->setText(QString::number(row.integer(QStringLiteral("CashupNo"))));
    edDateOpen->setText(row.str(QStringLiteral("DateOpen")));
    edTimeOpen->setText(row.str(QStringLiteral("TimeOpen")));
    edOpenFloat->setText(sco_AmountText(row.dbl(QStringLiteral("OpenFloat"))));
    sCashierName = row.str(QStringLiteral("Name")).trimmed();
    cmbCashiers->setCurrentIndex(sCashierName.isEmpty() ? -1 : sco_CashierIndex(cmbCashiers, sCashierName));
    return true;
}

void TfrmWQM020T::btnOPENClick()
{
    if (m_busy || !btnOPEN->isEnabled())
        return;
    m_busy = true;
    btnOPEN->setEnabled(false);
    const auto finish = [this] {
        m_busy = false;
        btnOPEN->setEnabled(m_openKey);
    };
    sfg_StatusBarReset(StatusBar, 1);
    QString cashier;
    double newFloat = 0;
    const bool read = sco_ReadOpening(cmbCashiers, edNewOpenFloat,
                                      {kSelectCashier, QStringLiteral("Opening Float"), kZeroFloatTitle, kZeroFloatQuestion},
                                      [this](const QString& text) { statusError(text); }, cashier, newFloat);
    if (!read) {
        finish();
        return;
    }
    switch (srt_RestartTill(newFloat, cashier)) {
    case RestartResult::CloseFailed:
        sfg_ShowSystemError(QStringLiteral("020T-004"), QStringLiteral("Error Closing TILL : \r") + sct().sct_ErrorText, kUnit,
                            QStringLiteral("btnOPENClick.sct_CloseTill"));
        finish();
        return;
    case RestartResult::OpenFailed:
        sfg_ShowSystemError(QStringLiteral("020T-005"), QStringLiteral("CANNOT OPEN TILL : \r") + sot().sot_ErrorText, kUnit,
                            QStringLiteral("btnOPENClick.sot_OpenTill"));
        finish();
        return;
    case RestartResult::Restarted:
        break;
    }
    QString error;
    if (!suk_PrintUnLockKey(Glob().SessionTillNo, QStringLiteral("N"), error))
        sfg_ShowSystemError(QStringLiteral("020T-006"), error, kUnit, QStringLiteral("btnOPENClick"));
    xReturn = QStringLiteral("OK");
    finish();
    accept();
}

void TfrmWQM020T::btnExitClick()
{
    if (m_busy)
        return;
    xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

void TfrmWQM020T::done(int result)
{
    if (sco_RecyclerActive() && !sco_CloseRecyclerSession(kUnit, QStringLiteral("020T-001"))) {
        if (xReturn == QLatin1String("CANCEL"))
            xReturn = QStringLiteral("START");
        return;
    }
    closeScreen(result);
}

void TfrmWQM020T::btnKickDrawClick()
{
    if (m_busy || !sfgen_CheckUserAccess(QStringLiteral("TIL"), 532, QStringLiteral("Y")))
        return;
    if (!ss_KickDraw())
        sfg_ShowWarning(Glob().LastErrorText);
}

void TfrmWQM020T::btnCashDeviceClick()
{
    if (m_busy || !btnCashDevice->isEnabled())
        return;
    if (sco_CashDeviceActive()) {
        sco_ReconnectCashUnit(m_cashUnit.get(), btnCashDevice);
        return;
    }
    if (sco_RecyclerActive()) {
        gci_ShowInventory(QStringLiteral("Y"));
        // The next inventory prints the float the refill left in the device.
        sPrintFloat = QStringLiteral("Y");
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
}

void TfrmWQM020T::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    if (m_busy)
        return;
    m_busy = true;
    setOpenEnabled(false);
    sPrintDenom.clear();
    TInventoryEvaluation e;
    const TInventoryCodes codes{QStringLiteral("020T-009"), QStringLiteral("FormShow.gci_OpenAsync"),
                                QStringLiteral("020T-010"), QStringLiteral("FormShow.gci_GetStatusAsync"),
                                QStringLiteral("020T-011"), QStringLiteral("FormShow.InventoryOperationCompletedEvent"),
                                QStringLiteral("020T-012"), QStringLiteral("020T-013")};
    const bool ok = sco_RunRecyclerInventory(kUnit, codes, e, [this](const TInventoryEvaluation& evaluated) {
        if (sPrintFloat != QLatin1String("Y"))
            return true;
        QString error;
        if (sco_PrintInventorySlip(kUnit, evaluated.printLines, evaluated.floatTotal, error))
            return true;
        sfg_ShowSystemError(QStringLiteral("020T-014"), error, kUnit, QStringLiteral("PrintInventoryslip"));
        return false;
    });
    if (ok) {
        sPrintDenom = e.printLines;
        sco_ShowInventory(e, pnlDenominations, edNewOpenFloat, lblDispensable);
        setOpenEnabled(true);
    } else {
        btnCashDevice->show();
    }
    m_busy = false;
}

} // namespace till
