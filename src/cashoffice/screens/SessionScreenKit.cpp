/*
 * Carries the common part of the till session screens: start and close rules, control factories,
 * amount parsing, the numeric keypad and the two kinds of cash device. TSessionScreen runs
 * FormShow once and controls how the dialog ends; TOpenTillScreen adds the controls and flow for
 * opening a till. startDevice picks the cash unit, the recycler or manual entry, and for the
 * recycler a timer then runs the inventory that fills the float and releases the OPEN key. The
 * recycler session lives in the shared gci() state, so its open flag must match the device and the
 * session must be closed before the screen goes. Derived screens call makeControls before layOut,
 * and pair beginOpen with endOpen.
 */
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/PickupScreenKit.h"

#include "cashoffice/CashOfficeCashUnit.h"
#include "cashoffice/TillRow.h"
#include "core/SysFuncGen.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/SlipText.h"
#include "print/SysKickDraw.h"
#include "recycler/CashRecycler.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QValidator>

#include <cmath>

namespace till {

TSessionScreen::TSessionScreen(QWidget* parent) : QDialog(parent) {}

TSessionScreen::~TSessionScreen() = default;

// Qt sends a show event again when a hidden dialog is shown, so the flag keeps the start work to
// one run. It is set before FormShow so that a nested show event cannot start it twice.
void TSessionScreen::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    FormShow();
}

// While xReturn is still "START" nothing has been decided, so Esc goes through leave(). Once a
// result is set, the dialog closes through QDialog::reject, which calls the virtual done.
void TSessionScreen::reject()
{
    if (xReturn == QLatin1String("START")) {
        leave();
        return;
    }
    QDialog::reject();
}

// Events are detached first so that the cash unit does not call back into a closing screen.
// QDialog::done is called by its qualified name because an override of done that ends here would
// otherwise call itself without end.
void TSessionScreen::closeScreen(int result)
{
    if (m_cashUnit)
        m_cashUnit->CGDetachEvents();
    QDialog::done(result);
}

// Called while the screen is starting. An empty result leaves xReturn as it is.
void TSessionScreen::failStart(const QString& result)
{
    if (!result.isEmpty())
        xReturn = result;
    // Queued because a done() inside the show event comes before exec() has entered its event loop
    // and would not end it. The qualified call also bypasses the screen's own done, including its
    // device closing.
    QMetaObject::invokeMethod(
        this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
}

QLineEdit* sco_ShownValue(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QPlainTextEdit* sco_ScreenMemo(QWidget* parent, const QString& text)
{
    auto* memo = new QPlainTextEdit(text, parent);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    memo->setFocusPolicy(Qt::NoFocus);
    return memo;
}

// Created hidden; the device code shows it when it is needed.
QPushButton* sco_DeviceButton(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("Device"), parent);
    b->setObjectName(QStringLiteral("btnCashDevice"));
    b->setToolTip(QStringLiteral("Device Inventory"));
    b->hide();
    return b;
}

// Single shot: one start() gives one inventory run. The run begins from the event loop, after the
// handler that started the timer has returned.
ui::TillTimer* sco_InventoryTimer(QWidget* parent)
{
    auto* t = new ui::TillTimer(parent);
    t->setObjectName(QStringLiteral("tmInventoryOperation"));
    t->setInterval(100);
    t->setSingleShot(true);
    return t;
}

// The order of the panels matters: the unit name is panel 0 and the messages go to panel 1, the
// index passed to the status bar calls here.
ui::TillStatusBar* sco_SessionStatusBar(QWidget* parent, const QString& unit)
{
    auto* bar = new ui::TillStatusBar(parent);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->addPanel(unit, 90);
    bar->addPanel();
    bar->setOwnerDrawn(1, true);
    return bar;
}

void sco_SizeButtons(std::initializer_list<QPushButton*> buttons, int width)
{
    for (QPushButton* b : buttons) {
        b->setMinimumSize(width, 52);
        // Without this, Enter in a field of a dialog could press one of these buttons.
        b->setAutoDefault(false);
    }
}

// The row has no parent yet; the caller must add it to a layout, which then owns it.
QLayout* sco_ButtonRow(std::initializer_list<QPushButton*> left, std::initializer_list<QPushButton*> right)
{
    auto* row = new QHBoxLayout;
    for (QPushButton* b : left)
        row->addWidget(b);
    row->addStretch();
    for (QPushButton* b : right)
        row->addWidget(b);
    return row;
}

// Only the values area has a stretch factor, so it takes the spare height. The new layout installs
// itself on the screen and takes over the layouts passed in, so the screen must not have one
// already.
void sco_LayOutSessionScreen(QDialog* screen, QPlainTextEdit* memo, QLayout* values, TDispensablePanel* denominations,
                             QLayout* buttons, ui::TillStatusBar* bar)
{
    auto* outer = new QVBoxLayout(screen);
    outer->addWidget(memo);
    outer->addLayout(values, 1);
    outer->addWidget(denominations);
    outer->addLayout(buttons);
    outer->addWidget(bar);
}

// Turns typed text into an amount of 0 to kMaxCashOfficeAmount. Blanks are dropped and an empty
// field is 0, so "1 234.5" gives 1234.5, while "1,234" is refused. On false, reason is set and
// value keeps what the caller had in it.
bool sco_ReadAmount(const QString& text, const QString& label, double& value, QString& reason)
{
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(' '));
    if (plain.isEmpty())
        plain = QStringLiteral("0");
    // A leading minus is let through here so that "-5" gets the reason about negative amounts
    // below rather than the one about the format.
    static const QRegularExpression amount(QStringLiteral("^-?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!amount.match(plain).hasMatch()) {
        reason = QStringLiteral("%1 must be an amount such as 500.00").arg(label);
        return false;
    }
    const int point = int(plain.indexOf(QLatin1Char('.')));
    // Counted on the text, before rounding could hide the extra digits: "12.345" has 6 characters
    // and its point at 2, so 3 decimals and a refusal. "500." has none and passes.
    if (point >= 0 && plain.size() - point - 1 > 2) {
        reason = QStringLiteral("%1 has more than 2 decimals").arg(label);
        return false;
    }
    const double read = plain.toDouble();
    if (read < 0) {
        reason = QStringLiteral("%1 may not be negative").arg(label);
        return false;
    }
    // A very long row of digits can overflow to infinity, which is refused with the same reason as
    // an amount over the limit.
    if (!std::isfinite(read) || read > kMaxCashOfficeAmount) {
        reason = QStringLiteral("%1 may not be more than %2")
                     .arg(label, sp_FormatFloat(QStringLiteral("%0.2f"), kMaxCashOfficeAmount));
        return false;
    }
    value = sfg_RoundValue(2, read);
    return true;
}

// Uses no thousands separators, so sco_ReadAmount can read the text back.
QString sco_AmountText(double value) { return sp_FormatFloat(QStringLiteral("%0.2f"), value); }

QString sco_CashierOfEntry(const QString& entry)
{
    return sfg_TextBefore(entry, QStringLiteral("-"), QStringLiteral("N"));
}

// Compares the cashier part of each entry, with case, and returns the first match. A null combo, a
// blank name or no match gives -1, which is also QComboBox's index for no selection.
int sco_CashierIndex(const QComboBox* combo, const QString& name)
{
    const QString wanted = name.trimmed();
    if (!combo || wanted.isEmpty())
        return -1;
    for (int i = 0; i < combo->count(); ++i)
        if (sco_CashierOfEntry(combo->itemText(i)) == wanted)
            return i;
    return -1;
}

TNumericKeypad::TNumericKeypad(QLineEdit* target, QWidget* parent) : QWidget(parent), m_target(target)
{
    setObjectName(QStringLiteral("pnlKeypad"));
    auto* grid = new QGridLayout(this);
    const QStringList keys = {QStringLiteral("7"),  QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                              QStringLiteral("5"),  QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"),  QStringLiteral("0"), QStringLiteral("."), QStringLiteral("BKSP"),
                              QStringLiteral("CLR")};
    for (int i = 0; i < keys.size(); ++i) {
        auto* b = new QPushButton(keys.at(i), this);
        b->setObjectName(QStringLiteral("key") + keys.at(i));
        // The keys take no focus, so the field keeps its focus and its selection while they are
        // pressed.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(56, 48);
        // Three keys to a row: "0" is number 9 and lands in row 3, column 0; "CLR" is number 12
        // and stands alone in row 4.
        grid->addWidget(b, i / 3, i % 3);
        connect(b, &QPushButton::clicked, this, [this, key = keys.at(i)] { press(key); });
    }
}

// Works on the end of the text, wherever the cursor is. A selection, even of part of the text,
// clears the whole field first: with "0.00" selected, "5" gives "5".
void TNumericKeypad::press(const QString& key)
{
    if (!m_target || m_target->isReadOnly() || !isEnabled())
        return;
    QString text = m_target->text();
    if (m_target->hasSelectedText())
        text.clear();
    if (key == QLatin1String("BKSP"))
        text.chop(1);
    else if (key == QLatin1String("CLR"))
        text.clear();
    else
        text += key;
    // The keys obey the field's own rule, as typing does.
    int pos = int(text.size());
    // setText does not consult the validator, so it is asked here. Only Invalid is refused;
    // Intermediate passes, since a half-typed value must be possible. A field without a validator
    // takes the key as it is.
    if (const QValidator* rule = m_target->validator(); rule && rule->validate(text, pos) == QValidator::Invalid)
        return;
    m_target->setText(text);
}

} // namespace till

#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/TillStatusBar.h"
#include "recycler/CashRecycler.h"

#include <QKeyEvent>
#include <QLabel>

namespace till {

// Exact comparison, unlike sco_IsYes: "y" or " Y" leaves the device off.
bool sco_CashDeviceActive() { return Glob().CashDeviceActive == QLatin1String("Y"); }
bool sco_RecyclerActive() { return Glob().CashCollectActive == QLatin1String("Y"); }

// Opens the device if needed, gets its status and evaluates the inventory response in the shared
// state. True needs a good verdict and, where afterEvaluation is given, its consent too. Failure
// does not close the device: gci_DeviceOpen stays set after a successful open, and
// sco_CloseRecyclerSession ends the session later.
bool sco_RunRecyclerInventory(const QString& unit, const TInventoryCodes& codes, TInventoryEvaluation& out,
                              const std::function<bool(const TInventoryEvaluation&)>& afterEvaluation)
{
    TRecyclerState& state = gci();
    TDeviceMessage message;
    message.show(QStringLiteral("Please Wait..."));
    state.gci_SeqCounter = 0;

    message.show(QStringLiteral("Opening Cash Zuridude Device..."));
    // An open device is not opened again. Otherwise the port type must be found first; if that
    // fails, the open is not tried.
    if (!state.gci_DeviceOpen && (!GetBrueBoxPortType() || !gci_OpenAsync())) {
        message.close();
        sfg_ShowSystemError(codes.open, state.gci_LastError, unit, codes.openRoutine);
        return false;
    }
    state.gci_DeviceOpen = true;

    message.show(QStringLiteral("Getting Cash Zuridude Device Status..."));
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0)) {
        // The wait message is closed before the error is shown, here and on the other failing
        // paths, so that the two do not stand on screen together.
        message.close();
        sfg_ShowSystemError(codes.status, state.gci_LastError, unit, codes.statusRoutine);
        return false;
    }

    message.show(QStringLiteral("Performing Cash Zuridude Device Inventory Operation..."));
    if (state.gci_DeviceOpen)
        gci_IncSeqNo();
    int result = 0;
    const InventoryVerdict verdict = sco_EvaluateInventory(state.gci_InventoryResponse.get(), out, result);
    message.close();
    bool evaluated = true;
    if (verdict == InventoryVerdict::NoResponse) {
        sfg_ShowSystemError(codes.noReply, kInventoryFailed, unit, QStringLiteral("InventoryOperationCompletedEvent"));
        evaluated = false;
    } else if (verdict == InventoryVerdict::ResultNotZero) {
        sfg_ShowSystemError(codes.badResult, gci_ResultText(result), unit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        evaluated = false;
    } else if (afterEvaluation && !afterEvaluation(out)) {
        // The callback runs only after a good verdict, so it can rely on the evaluated figures.
        evaluated = false;
    }
    // The general evaluation error follows the specific one for a missing reply or a bad result; a
    // refusal by afterEvaluation shows only this one.
    if (!evaluated)
        sfg_ShowSystemError(codes.evaluate, state.gci_LastError, unit, codes.evaluateRoutine);
    return evaluated;
}

// With nothing open there is nothing to close, which counts as success. When the close fails, the
// flag stays set and the ports are kept, so that a later call tries again.
bool sco_CloseRecyclerSession(const QString& unit, const QString& code)
{
    TRecyclerState& state = gci();
    if (!state.gci_DeviceOpen)
        return true;
    if (!gci_CloseAsync()) {
        sfg_ShowSystemError(code, state.gci_LastError, unit, QStringLiteral("FormClose.gci_CloseAsync"));
        return false;
    }
    state.gci_DeviceOpen = false;
    gci_ReleasePorts();
    return true;
}

QLineEdit* sco_FloatEntry(QWidget* parent, const char* name)
{
    // Has no validator of its own, so what is typed is judged when sco_ReadAmount reads it.
    auto* e = new QLineEdit(QStringLiteral("0.00"), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignRight);
    e->setMaxLength(14);
    return e;
}

QLabel* sco_DispensableLabel(QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("Dispensable Float : "), parent);
    l->setObjectName(QStringLiteral("lblDispensable"));
    l->hide();
    return l;
}

QPushButton* sco_Button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Reports a missing row and a failed read under separate codes, because only the failed read has a
// database reason to show. The caller may use row only after true.
bool sco_ReadTillRowOrSay(const QString& unit, const TTillRowCodes& codes, TTillRow& row)
{
    QString reason;
    switch (sco_ReadTillRow(row, reason)) {
    case TillRowRead::Missing:
        sfg_ShowSystemError(codes.missing,
                            QStringLiteral("SYSTEM ERROR : Till Master Data NOT FOUND : ") + Glob().SessionTillNo, unit,
                            codes.missingRoutine);
        return false;
    case TillRowRead::Failed:
        sfg_ShowSystemError(codes.failed, QStringLiteral("SQL Error on Table: POSTillMaster :-\r") + reason, unit,
                            codes.failedRoutine);
        return false;
    case TillRowRead::Found:
        break;
    }
    return true;
}

// Replaces a unit that was there before. The status bar is captured as a plain pointer and must
// live as long as the unit can report.
void sco_StartCashUnit(std::unique_ptr<TCashOfficeCashUnit>& unit, const TCashUnitScreen& screen,
                       ui::TillStatusBar* bar, std::function<void()> connectionLost, QLineEdit* floatField)
{
    unit = std::make_unique<TCashOfficeCashUnit>(screen);
    // Both callbacks are set before the opening cycle, so that what happens during it already
    // reaches the screen.
    unit->resultLine = [bar](const QString& kind, const QString& text) {
        sfg_StatusBarReset(bar, 1);
        sfg_StatusBarMessage(kind, text, bar, 1);
    };
    unit->connectionLost = std::move(connectionLost);
    double held = 0;
    // The float field changes only when the cycle succeeds; otherwise it keeps its text.
    if (unit->runOpeningCycle(held))
        floatField->setText(sco_AmountText(held));
}

// False means there is no unit or the supervisor refused, and nothing was touched. True means only
// that a reconnect was started, not that the unit answered.
bool sco_ReconnectCashUnit(TCashOfficeCashUnit* unit, QPushButton* deviceButton, bool* deviceKey)
{
    if (!unit || !ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QStringLiteral("Device Inventory")))
        return false;
    // Button and key are shut before the reconnect, so a handler that opens them again when the
    // connection fails is not overruled afterwards.
    deviceButton->hide();
    if (deviceKey)
        *deviceKey = false;
    unit->reconnect();
    return true;
}

void sco_ShowRecyclerFloat(QLabel* dispensable, TDispensablePanel* denominations, QPushButton* deviceButton)
{
    dispensable->show();
    denominations->show();
    deviceButton->show();
    deviceButton->setEnabled(true);
}

// The device supplies the float, so typing, the keypad and the drawer button are shut, and the
// focus moves to the one step left.
void sco_FloatFromDevice(QPushButton* kickDraw, QLineEdit* floatField, TNumericKeypad* keypad, QPushButton* open)
{
    kickDraw->hide();
    floatField->setReadOnly(true);
    keypad->setEnabled(false);
    open->setFocus();
}

// The float field takes the full total, the label only the part that can be dispensed; the two may
// differ.
void sco_ShowInventory(const TInventoryEvaluation& e, TDispensablePanel* denominations, QLineEdit* floatField,
                       QLabel* dispensable)
{
    denominations->apply(e.indicators);
    floatField->setText(sco_AmountText(e.floatTotal));
    dispensable->setText(QStringLiteral("Dispensable Float: ") +
                         sp_FormatFloat(QStringLiteral("%2.2f"), e.dispensableTotal));
}

// Checks the cashier first, then the amount, then asks about a zero float. Each failed check puts
// the focus on the field to correct. The outputs may already be filled when the result is false,
// so they count only after true.
bool sco_ReadOpening(QComboBox* cashiers, QLineEdit* floatField, const TOpeningPrompts& prompts,
                     const std::function<void(const QString&)>& statusError, QString& cashier, double& value)
{
    cashier = sco_CashierOfEntry(cashiers->currentText());
    if (cashiers->currentIndex() < 0 || cashier.isEmpty()) {
        statusError(prompts.selectCashier);
        cashiers->setFocus();
        return false;
    }
    QString reason;
    if (!sco_ReadAmount(floatField->text(), prompts.floatLabel, value, reason)) {
        statusError(reason);
        floatField->setFocus();
        return false;
    }
    // "0.00" or an empty field gives 0 and asks the question; answering no returns false without a
    // status message. Other amounts pass without asking.
    return value != 0 || sfg_AskYesNo(prompts.zeroTitle, prompts.zeroQuestion);
}

// Only creates the fields; the screen has to lay them out, and must call this before
// showLeftSession, which writes to them.
void TLeftSessionView::makeLeftSession(QWidget* parent)
{
    edDateOpen = sco_ShownValue(parent, "edDateOpen");
    edTimeOpen = sco_ShownValue(parent, "edTimeOpen");
    edTillNo = sco_ShownValue(parent, "edTillNo");
    edOpenFloat = sco_ShownValue(parent, "edOpenFloat");
    edOpenFloat->setAlignment(Qt::AlignRight);
    edCashUpNo = sco_ShownValue(parent, "edCashUpNo");
}

void TLeftSessionView::showLeftSession(const TTillRow& row)
{
    edTillNo->setText(row.str(QStringLiteral("TillNo")));
    edCashUpNo->setText(QString::number(row.integer(QStringLiteral("CashupNo"))));
    edDateOpen->setText(row.str(QStringLiteral("DateOpen")));
    edTimeOpen->setText(row.str(QStringLiteral("TimeOpen")));
    edOpenFloat->setText(sco_AmountText(row.dbl(QStringLiteral("OpenFloat"))));
}

// deviceKey is a Qt key code, compared with the pressed key in keyPressEvent; closeCode is the
// error code shown when the recycler does not close.
TOpenTillScreen::TOpenTillScreen(int deviceKey, const QString& unit, const QString& closeCode, QWidget* parent)
    : TSessionScreen(parent), m_unit(unit), m_deviceKeyCode(deviceKey), m_closeCode(closeCode)
{}

// The derived screen creates the float field and passes it in, since the keypad types into it and
// the device code fills it. This must run before layOut, which places and connects these controls.
void TOpenTillScreen::makeControls(QLineEdit* floatField, const QString& memoText)
{
    m_floatField = floatField;
    cmbCashiers = new QComboBox(this);
    cmbCashiers->setObjectName(QStringLiteral("cmbCashiers"));
    lblDispensable = sco_DispensableLabel(this);
    memo = sco_ScreenMemo(this, memoText);
    keypad = new TNumericKeypad(floatField, this);
    pnlDenominations = new TDispensablePanel(this);
    pnlDenominations->hide();

    btnOPEN = sco_Button(this, QStringLiteral("OPEN Till"), "btnOPEN");
    btnExit = sco_Button(this, QStringLiteral("Exit"), "btnExit");
    btnKickDraw = sco_Button(this, QStringLiteral("Open Till Draw"), "btnKickDraw");
    btnCashDevice = sco_DeviceButton(this);
    sco_SizeButtons({btnOPEN, btnExit, btnKickDraw, btnCashDevice}, 140);

    tmInventoryOperation = sco_InventoryTimer(this);
    StatusBar = sco_SessionStatusBar(this, m_unit);
}

void TOpenTillScreen::layOut(QLayout* values)
{
    auto* middle = new QHBoxLayout;
    middle->addLayout(values, 1);
    middle->addWidget(keypad);
    QLayout* buttons = sco_ButtonRow({btnExit, btnKickDraw, btnCashDevice}, {btnOPEN});
    sco_LayOutSessionScreen(this, memo, middle, pnlDenominations, buttons, StatusBar);

    connect(btnOPEN, &QPushButton::clicked, this, [this] { btnOPENClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    connect(btnKickDraw, &QPushButton::clicked, this, [this] { btnKickDrawClick(); });
    connect(btnCashDevice, &QPushButton::clicked, this, [this] { btnCashDeviceClick(); });
    connect(tmInventoryOperation, &ui::TillTimer::OnTimer, this, [this] { tmInventoryOperationTimer(); });
}

// F10 and the device key are handled here and not passed on; other keys, Esc among them, go to
// QDialog. A key that is shut explains itself, except while work is running, when it stays silent.
void TOpenTillScreen::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        // m_openKey stays true while an opening is in progress, but the button is disabled then,
        // and click() on a disabled button does nothing.
        if (m_openKey)
            btnOPEN->click();
        else if (!m_busy)
            sco_SayKeyShut(kInventoryNotDone.arg(btnOPEN->text()));
        return;
    }
    if (e->key() == m_deviceKeyCode) {
        if (m_deviceKey)
            btnCashDeviceClick();
        else if (!m_busy)
            sco_SayDeviceKeyShut(btnCashDevice->text());
        return;
    }
    QDialog::keyPressEvent(e);
}

// Sets the lasting state, button and F10 together. beginOpen disables only the button, so endOpen
// can restore it from m_openKey.
void TOpenTillScreen::setOpenEnabled(bool on)
{
    btnOPEN->setEnabled(on);
    m_openKey = on;
}

void TOpenTillScreen::statusError(const QString& text)
{
    sfg_StatusBarMessage(QStringLiteral("Error"), text, StatusBar, 1);
}

bool TOpenTillScreen::readOpening(const TOpeningPrompts& prompts, QString& cashier, double& value)
{
    return sco_ReadOpening(
        cmbCashiers, m_floatField, prompts, [this](const QString& text) { statusError(text); }, cashier, value);
}

void TOpenTillScreen::beginShow()
{
    xReturn = QStringLiteral("START");
    sfg_StatusBarReset(StatusBar, 1);
    ui::setKeyPicture(btnOPEN, QStringLiteral("F10"));
    ui::setKeyPicture(btnExit, QStringLiteral("ESC"));
}

// Tries the cash device first, so it wins when both settings are active. True means a device was
// started; false means the cashier types the float, with its text selected so that the first key
// replaces it.
bool TOpenTillScreen::startDevice(const TCashUnitScreen& screen, std::function<void()> connectionLost)
{
    if (sco_CashDeviceActive()) {
        sco_StartCashUnit(m_cashUnit, screen, StatusBar, std::move(connectionLost), m_floatField);
        return true;
    }
    if (sco_RecyclerActive()) {
        sPrintFloat = QStringLiteral("N");
        sco_ShowRecyclerFloat(lblDispensable, pnlDenominations, btnCashDevice);
        m_deviceKey = true;
        // The flag is cleared so that the inventory run opens the device afresh instead of relying
        // on what an earlier screen left in the shared state.
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
        return true;
    }
    m_floatField->setFocus();
    m_floatField->selectAll();
    return false;
}

// Guards against a second opening while one runs. After true the caller must reach endOpen on its
// failing paths too, or the screen stays busy; after false it must not call it.
bool TOpenTillScreen::beginOpen()
{
    if (m_busy || !btnOPEN->isEnabled())
        return false;
    m_busy = true;
    btnOPEN->setEnabled(false);
    return true;
}

void TOpenTillScreen::endOpen()
{
    m_busy = false;
    // Goes back to what the last inventory allowed, not simply to enabled.
    btnOPEN->setEnabled(m_openKey);
}

// For the cash unit this is a reconnect; for the recycler it is a new inventory from a newly
// opened device. printFloat can only switch sPrintFloat to "Y"; false leaves the earlier choice.
void TOpenTillScreen::deviceButtonWork(bool printFloat)
{
    if (sco_CashDeviceActive()) {
        // Reaching the unit again is a supervisor's decision.
        sco_ReconnectCashUnit(m_cashUnit.get(), btnCashDevice);
        return;
    }
    if (sco_RecyclerActive()) {
        gci_ShowInventory(QStringLiteral("Y"));
        if (printFloat)
            sPrintFloat = QStringLiteral("Y");
        gci().gci_DeviceOpen = false;
        tmInventoryOperation->start();
    }
}

// Both accept and reject of QDialog arrive at this virtual method, so the closing rule holds for
// either. failStart goes straight to QDialog::done and skips it.
void TOpenTillScreen::done(int result)
{
    // The device session must close first; until it does the screen stays up.
    if (sco_RecyclerActive() && !sco_CloseRecyclerSession(m_unit, m_closeCode)) {
        stayShown();
        return;
    }
    closeScreen(result);
}

void TOpenTillScreen::btnKickDrawClick()
{
    // The busy test comes first, so no access check is made while an opening or an inventory is
    // running.
    if (m_busy || !sfgen_CheckUserAccess(QStringLiteral("TIL"), 532, QStringLiteral("Y")))
        return;
    if (!ss_KickDraw())
        drawerFailed();
}

// Runs one inventory and decides whether the till may be opened. A tick that arrives during other
// work is dropped, not postponed.
void TOpenTillScreen::tmInventoryOperationTimer()
{
    tmInventoryOperation->stop();
    if (m_busy)
        return;
    m_busy = true;
    // OPEN is shut for the whole run and released only by success, so after a failure F10 reports
    // that the inventory has not completed.
    setOpenEnabled(false);
    // Cleared before the run so that a failed inventory does not leave the denomination lines of
    // an earlier one to be printed.
    sPrintDenom.clear();
    TInventoryEvaluation e;
    const bool ok =
        sco_RunRecyclerInventory(m_unit, m_inventoryCodes, e, [this](const TInventoryEvaluation& evaluated) {
            // The derived screen has the last word: returning false here makes the whole inventory
            // count as failed.
            return inventoryEvaluated(evaluated);
        });
    if (ok) {
        sPrintDenom = e.printLines;
        sco_ShowInventory(e, pnlDenominations, m_floatField, lblDispensable);
        setOpenEnabled(true);
    } else {
        inventoryFailed();
    }
    // Cleared last, so inventoryFailed still runs with the screen marked busy.
    m_busy = false;
}

} // namespace till
