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
const QString kNotFound = QStringLiteral("SYSTEM ERROR : Till Master Data NOT FOUND : ");
const QString kReadError = QStringLiteral("SQL Error on Table: POSTillMaster :-\r");

bool deviceActive() { return Glob().CashDeviceActive == QLatin1String("Y"); }
bool recyclerActive() { return Glob().CashCollectActive == QLatin1String("Y"); }
} // namespace

TfrmWQM020T::TfrmWQM020T(QWidget* parent) : TSessionScreen(parent)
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

    edNewOpenFloat = new QLineEdit(QStringLiteral("0.00"), this);
    edNewOpenFloat->setObjectName(QStringLiteral("edNewOpenFloat"));
    edNewOpenFloat->setAlignment(Qt::AlignRight);
    edNewOpenFloat->setMaxLength(14);
    cmbCashiers = new QComboBox(this);
    cmbCashiers->setObjectName(QStringLiteral("cmbCashiers"));
    lblDispensable = new QLabel(QStringLiteral("Dispensable Float : "), this);
    lblDispensable->setObjectName(QStringLiteral("lblDispensable"));
    lblDispensable->hide();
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

    btnOPEN = new QPushButton(QStringLiteral("OPEN Till"), this);
    btnOPEN->setObjectName(QStringLiteral("btnOPEN"));
    btnExit = new QPushButton(QStringLiteral("Exit"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnCashDevice = sco_DeviceButton(this);
    btnCashDevice->setEnabled(false);
    btnKickDraw = new QPushButton(QStringLiteral("Open Till Draw"), this);
    btnKickDraw->setObjectName(QStringLiteral("btnKickDraw"));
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

    connect(btnOPEN, &QPushButton::clicked, this, &TfrmWQM020T::btnOPENClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmWQM020T::btnExitClick);
    connect(btnKickDraw, &QPushButton::clicked, this, &TfrmWQM020T::btnKickDrawClick);
    connect(btnCashDevice, &QPushButton::clicked, this, &TfrmWQM020T::btnCashDeviceClick);
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, &TfrmWQM020T::tmInventoryOperationTimer);
}

TfrmWQM020T::~TfrmWQM020T() = default;

void TfrmWQM020T::statusError(const QString& text) { sfg_StatusBarMessage(QStringLiteral("Error"), text, StatusBar, 1); }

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
    if (!deviceActive() && !recyclerActive()) {
        edNewOpenFloat->setFocus();
        edNewOpenFloat->selectAll();
        return;
    }
    if (deviceActive()) {
        m_cashUnit = std::make_unique<TCashOfficeCashUnit>(cgs_AutoRestart());
        m_cashUnit->resultLine = [this](const QString& kind, const QString& text) {
            sfg_StatusBarReset(StatusBar, 1);
            sfg_StatusBarMessage(kind, text, StatusBar, 1);
        };
        m_cashUnit->connectionLost = [this] {
            btnCashDevice->show();
            btnCashDevice->setEnabled(true);
            m_deviceKey = true;
        };
        double held = 0;
        if (m_cashUnit->runOpeningCycle(held))
            edNewOpenFloat->setText(sco_AmountText(held));
    } else if (recyclerActive()) {
        sPrintFloat = QStringLiteral("N");
        lblDispensable->show();
        pnlDenominations->show();
        btnCashDevice->show();
        btnCashDevice->setEnabled(true);
        m_deviceKey = true;
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
    btnKickDraw->hide();
    edNewOpenFloat->setReadOnly(true);
    keypad->setEnabled(false);
    btnOPEN->setFocus();
}

bool TfrmWQM020T::GetTillValues()
{
    TTillRow row;
    QString reason;
    switch (sco_ReadTillRow(row, reason)) {
    case TillRowRead::Missing:
        sfg_ShowSystemError(QStringLiteral("020T-002"), kNotFound + Glob().SessionTillNo, kUnit, QStringLiteral("GetTillValues"));
        return false;
    case TillRowRead::Failed:
        sfg_ShowSystemError(QStringLiteral("020T-003"), kReadError + reason, kUnit, QStringLiteral("GetTillValues"));
        return false;
    case TillRowRead::Found:
        break;
    }
    edTillNo->setText(row.str(QStringLiteral("TillNo")));
    edCashUpNo->setText(QString::number(row.integer(QStringLiteral("CashupNo"))));
    edDateOpen->setText(row.str(QStringLiteral("DateOpen")));
    edTimeOpen->setText(row.str(QStringLiteral("TimeOpen")));
    edOpenFloat->setText(sco_AmountText(row.dbl(QStringLiteral("OpenFloat"))));
    sCashierName = row.str(QStringLiteral("Name")).trimmed();
    cmbCashiers->setCurrentIndex(sCashierName.isEmpty() ? -1 : sco_CashierIndex(cmbCashiers, sCashierName));
    return true;
}

void TfrmWQM020T::setOpenEnabled(bool on)
{
    btnOPEN->setEnabled(on);
    m_openKey = on;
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
    const QString cashier = sco_CashierOfEntry(cmbCashiers->currentText());
    if (cmbCashiers->currentIndex() < 0 || cashier.isEmpty()) {
        statusError(kSelectCashier);
        cmbCashiers->setFocus();
        finish();
        return;
    }
    double newFloat = 0;
    QString reason;
    if (!sco_ReadAmount(edNewOpenFloat->text(), QStringLiteral("Opening Float"), newFloat, reason)) {
        statusError(reason);
        edNewOpenFloat->setFocus();
        finish();
        return;
    }
    if (newFloat == 0 && !sfg_AskYesNo(kZeroFloatTitle, kZeroFloatQuestion)) {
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
    if (recyclerActive() && !sco_CloseRecyclerSession(kUnit, QStringLiteral("020T-001"))) {
        if (xReturn == QLatin1String("CANCEL"))
            xReturn = QStringLiteral("START");
        return;
    }
    // No event of the unit reaches a screen that has closed.
    if (m_cashUnit)
        m_cashUnit->CGDetachEvents();
    QDialog::done(result);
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
    if (deviceActive()) {
        if (!m_cashUnit || !ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QStringLiteral("Device Inventory")))
            return;
        btnCashDevice->hide();
        m_cashUnit->reconnect();
        return;
    }
    if (recyclerActive()) {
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
        pnlDenominations->apply(e.indicators);
        edNewOpenFloat->setText(sco_AmountText(e.floatTotal));
        lblDispensable->setText(QStringLiteral("Dispensable Float: ") + sp_FormatFloat(QStringLiteral("%2.2f"), e.dispensableTotal));
        setOpenEnabled(true);
    } else {
        btnCashDevice->show();
    }
    m_busy = false;
}

void TfrmWQM020T::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        if (m_openKey)
            btnOPEN->click();
        return;
    }
    if (e->key() == Qt::Key_F2) {
        if (m_deviceKey)
            btnCashDeviceClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
