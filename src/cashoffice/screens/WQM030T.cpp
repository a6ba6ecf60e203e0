// The open-till screen: float, cashier, unlock key.
#include "cashoffice/screens/WQM030T.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/TillOpen.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/UnlockKeySlip.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/SuperAuth.h"
#include "core/SysConfig.h"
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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM030T");
const QString kZeroFloatTitle = QStringLiteral("OPEN TILL");
const QString kZeroFloatQuestion = QStringLiteral("Opening Float is ZERO\rIs this CORRECT ?");
const QString kSelectCashier = QStringLiteral("Select the CASHIER");
const QString kCannotOpen = QStringLiteral("CANNOT OPEN TILL : \r");
} // namespace

TfrmWQM030T::TfrmWQM030T(QWidget* parent) : TOpenTillScreen(Qt::Key_F5, parent)
{
    setObjectName(QStringLiteral("frmWQM030T"));
    setWindowTitle(QStringLiteral("Open Till for Trade"));
    setModal(true);
    resize(720, 560);

    edOpenFloat = sco_FloatEntry(this, "edOpenFloat");
    cmbCashiers = new QComboBox(this);
    cmbCashiers->setObjectName(QStringLiteral("cmbCashiers"));
    lblDispensable = sco_DispensableLabel(this);
    memo = sco_ScreenMemo(this, QStringLiteral("Open this Till to Trade Today"));
    memo->setMaximumHeight(60);
    keypad = new TNumericKeypad(edOpenFloat, this);
    pnlDenominations = new TDispensablePanel(this);
    pnlDenominations->hide();

    btnOPEN = sco_Button(this, QStringLiteral("OPEN Till"), "btnOPEN");
    btnExit = sco_Button(this, QStringLiteral("Exit"), "btnExit");
    btnKickDraw = sco_Button(this, QStringLiteral("Open Till Draw"), "btnKickDraw");
    btnCashDevice = sco_DeviceButton(this);
    sco_SizeButtons({btnOPEN, btnExit, btnKickDraw, btnCashDevice}, 140);

    tmInventoryOperation = sco_InventoryTimer(this);
    StatusBar = sco_SessionStatusBar(this, kUnit);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("SELECT CASHIER NAME"), cmbCashiers);
    form->addRow(QStringLiteral("OPENING FLOAT"), edOpenFloat);
    form->addRow(QString(), lblDispensable);
    auto* middle = new QHBoxLayout;
    middle->addLayout(form, 1);
    middle->addWidget(keypad);
    QLayout* buttons = sco_ButtonRow({btnExit, btnKickDraw, btnCashDevice}, {btnOPEN});
    sco_LayOutSessionScreen(this, memo, middle, pnlDenominations, buttons, StatusBar);

    connectControls();
}

TfrmWQM030T::~TfrmWQM030T() = default;

void TfrmWQM030T::FormShow()
{
    xReturn = QStringLiteral("START");
    sfg_StatusBarReset(StatusBar, 1);
    ui::setKeyPicture(btnOPEN, QStringLiteral("F10"));
    ui::setKeyPicture(btnExit, QStringLiteral("ESC"));
    sfg_SessionRead(kUnit, QStringLiteral("Cashier"), sLastCashier);

    if (!sld_LoadCombo(QStringLiteral("POSCashiers"), cmbCashiers, QStringLiteral("N"), QString(), QString())) {
        sfg_ShowSystemError(QStringLiteral("999-99"), Glob().LastErrorText, kUnit, QStringLiteral("FormShow"));
        failStart(QStringLiteral("ERROR"));
        return;
    }
    btnOPEN->hide();
    if (!Read_POSTillMaster()) {
        failStart(QStringLiteral("ERROR"));
        return;
    }
    btnOPEN->show();

    if (!sco_CashDeviceActive() && !sco_RecyclerActive()) {
        edOpenFloat->setFocus();
        edOpenFloat->selectAll();
        return;
    }
    if (sco_CashDeviceActive()) {
        // The button comes back for the reconnect; its key stays as it was here.
        sco_StartCashUnit(m_cashUnit, cgs_OpenTill(), StatusBar, [this] { btnCashDevice->show(); }, edOpenFloat);
    } else if (sco_RecyclerActive()) {
        sPrintFloat = QStringLiteral("N");
        sco_ShowRecyclerFloat(lblDispensable, pnlDenominations, btnCashDevice);
        m_deviceKey = true;
        gci().gci_DeviceOpen = false;
        startInventory();
    }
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
    if (row.str(QStringLiteral("Status")).compare(QLatin1String("C"), Qt::CaseInsensitive) != 0) {
        sfg_ShowSystemError(QStringLiteral("030T-003"), kTillAlreadyOpen, kUnit, QStringLiteral("Read_POSTillMaster"));
        return false;
    }
    sCashierName = row.str(QStringLiteral("Name")).trimmed();
    edOpenFloat->setText(sco_AmountText(row.dbl(QStringLiteral("CloseFloat"))));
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
    if (m_busy || !btnOPEN->isEnabled())
        return;
    m_busy = true;
    btnOPEN->setEnabled(false);
    sfg_StatusBarReset(StatusBar, 1);
    const auto finish = [this] {
        m_busy = false;
        btnOPEN->setEnabled(m_openKey);
    };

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
    const bool read = sco_ReadOpening(cmbCashiers, edOpenFloat,
                                      {kSelectCashier, QStringLiteral("OPENING FLOAT"), kZeroFloatTitle, kZeroFloatQuestion},
                                      [this](const QString& text) { statusError(text); }, sCashierName, openFloat);
    if (!read) {
        finish();
        return;
    }
    if (!Open_Till(openFloat)) {
        edOpenFloat->setFocus();
        finish();
        return;
    }
    sfg_SessionWrite(kUnit, QStringLiteral("Cashier"), sCashierName);
    xReturn = QStringLiteral("OK");
    finish();
    accept();
}

bool TfrmWQM030T::Open_Till(double openFloat)
{
    sot().sot_OpenFloat = openFloat;
    sot().sot_CashierName = sCashierName;
    if (!sot_OpenTill()) {
        sfg_ShowSystemError(QStringLiteral("030T-006"), kCannotOpen + sot().sot_ErrorText, kUnit, QStringLiteral("Open_Till"));
        return false;
    }
    m_opened = true;
    // The session holds this float and cashier now: only the slip is still owed.
    edOpenFloat->setReadOnly(true);
    edOpenFloat->setFocusPolicy(Qt::NoFocus);
    keypad->setEnabled(false);
    cmbCashiers->setEnabled(false);
    return printSlip();
}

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
    if (m_opened)
        accept();
    else
        QDialog::reject();
}

void TfrmWQM030T::done(int result)
{
    // The device session must close first; until it does the screen stays up.
    if (sco_RecyclerActive() && !sco_CloseRecyclerSession(kUnit, QStringLiteral("030T-001"))) {
        xReturn = QStringLiteral("START");
        return;
    }
    closeScreen(result);
}

void TfrmWQM030T::btnKickDrawClick()
{
    if (m_busy || !sfgen_CheckUserAccess(QStringLiteral("TIL"), 532, QStringLiteral("Y")))
        return;
    if (!ss_KickDraw())
        sfg_ShowSystemError(QStringLiteral("030T-005"), Glob().LastErrorText, kUnit, QStringLiteral("btnKickDrawClick"));
}

void TfrmWQM030T::btnCashDeviceClick()
{
    if (m_busy)
        return;
    if (sco_CashDeviceActive()) {
        // Reaching the unit again is a supervisor's decision.
        sco_ReconnectCashUnit(m_cashUnit.get(), btnCashDevice);
        return;
    }
    if (sco_RecyclerActive()) {
        gci_ShowInventory(QStringLiteral("Y"));
        gci().gci_DeviceOpen = false;
        startInventory();
    }
}

void TfrmWQM030T::startInventory() { tmInventoryOperation->start(); }

void TfrmWQM030T::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    if (m_busy)
        return;
    m_busy = true;
    setOpenEnabled(false);
    sPrintDenom.clear();
    TInventoryEvaluation e;
    const TInventoryCodes codes{QStringLiteral("030T-010"), QStringLiteral("tmInventoryOperationTimer.gci_OpenAsync"),
                                QStringLiteral("030T-011"), QStringLiteral("FormShow.gci_GetStatusAsync"),
                                QStringLiteral("030T-012"), QStringLiteral("FormShow.InventoryOperationCompletedEvent"),
                                QStringLiteral("030T-013"), QStringLiteral("030T-014")};
    const bool ok = sco_RunRecyclerInventory(kUnit, codes, e);
    if (ok) {
        sPrintDenom = e.printLines;
        sco_ShowInventory(e, pnlDenominations, edOpenFloat, lblDispensable);
        setOpenEnabled(true);
    }
    m_busy = false;
}

} // namespace till
