#pragma once
#include "cashoffice/DeviceFloat.h"
#include "core/screens/DeviceWindows.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QDialog;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {

class TCashOfficeCashUnit;
struct TCashUnitScreen;
struct TTillRow;

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// Pieces the till-session screens share: the amount field's reading, the cashier list's
// matching and the on-screen number pad (the dispensable indicators and the device message
// window are core's, core/screens/DeviceWindows.h).

// Reads an amount typed into a money field ("500", "500.00", "1 250.5"): false with the reason
// when it is not a number, is negative, has more than two decimals or is more than the till
// holds. `label` names the field in the reason.
bool sco_ReadAmount(const QString& text, const QString& label, double& value, QString& reason);
// The amount as the field shows it ("500.00").
QString sco_AmountText(double value);

// Whether the till works with a cash-handling unit (CashDeviceActive) or a recycler
// (CashCollectActive).
bool sco_CashDeviceActive();
bool sco_RecyclerActive();

// The cashier name of a list entry: its text before the first "-", every blank removed.
QString sco_CashierOfEntry(const QString& entry);
// The entry whose cashier name is the (trimmed) name; -1 when none.
int sco_CashierIndex(const QComboBox* combo, const QString& name);

// The session screens' (open till, continue trading, auto-restart) own widgets, each made as
// all three make it: a value shown read-only, the memo saying what the screen is for, the
// device inventory's button (hidden until a device is in use) and its one-shot timer, and the
// status bar with the form's code before the message panel.
QLineEdit* sco_ShownValue(QWidget* parent, const char* name);
QPlainTextEdit* sco_ScreenMemo(QWidget* parent, const QString& text);
QPushButton* sco_DeviceButton(QWidget* parent);
ui::TillTimer* sco_InventoryTimer(QWidget* parent);
ui::TillStatusBar* sco_SessionStatusBar(QWidget* parent, const QString& unit);
// The buttons at one size; none is the default button.
void sco_SizeButtons(std::initializer_list<QPushButton*> buttons, int width);
// The screen's row of buttons: `left` from the left edge, `right` at the right edge.
QLayout* sco_ButtonRow(std::initializer_list<QPushButton*> left, std::initializer_list<QPushButton*> right);
// The screen top to bottom: the memo, the values, the dispensable indicators, the buttons and
// the status bar.
void sco_LayOutSessionScreen(QDialog* screen, QPlainTextEdit* memo, QLayout* values, TDispensablePanel* denominations,
                             QLayout* buttons, ui::TillStatusBar* bar);

// What the session screens do alike as dialogs: the opening steps run once, when the screen is
// first shown; Esc while the screen is still at "START" is its own way out (Exit, Cancel); a
// start that failed closes the screen once its dialog runs.
class TSessionScreen : public QDialog {
    Q_OBJECT
public:
    // "START" while shown; each screen says what else it ends with.
    QString xReturn = QStringLiteral("START");

    ~TSessionScreen() override;
    void reject() override;

    // What every session screen shows: its memo, the device button, the recycler's
    // indicators, the inventory's timer and the status bar.
    QPlainTextEdit* memo = nullptr;
    QPushButton* btnCashDevice = nullptr;
    TDispensablePanel* pnlDenominations = nullptr;
    ui::TillTimer* tmInventoryOperation = nullptr;
    ui::TillStatusBar* StatusBar = nullptr;
    // The cash-handling unit while the screen is up (with CashDeviceActive "Y").
    TCashOfficeCashUnit* cashUnit() const { return m_cashUnit.get(); }
    // Whether the device button's key acts.
    bool deviceKeyEnabled() const { return m_deviceKey; }

protected:
    explicit TSessionScreen(QWidget* parent);
    void showEvent(QShowEvent* e) override;
    // The opening steps.
    virtual void FormShow() = 0;
    // The screen's own way out (Exit, Cancel).
    virtual void leave() = 0;
    // Closes the screen as soon as its dialog runs; `result`, when given, goes to xReturn.
    void failStart(const QString& result = QString());
    // The screen closes: no event of the cash unit reaches it after.
    void closeScreen(int result);

    bool m_busy = false; // a move runs: its keys are inert
    bool m_deviceKey = false;
    std::unique_ptr<TCashOfficeCashUnit> m_cashUnit;

private:
    bool m_started = false;
};

// Digits, ".", back-space and clear for a money field on a touch screen. Its keys never take
// the focus.
class TNumericKeypad : public QWidget {
    Q_OBJECT
public:
    TNumericKeypad(QLineEdit* target, QWidget* parent = nullptr);
    // "0" to "9", ".", "BKSP", "CLR".
    void press(const QString& key);

private:
    QLineEdit* m_target;
};

} // namespace till

namespace till {

// The error codes and routine names a screen reports the recycler's inventory steps with.
struct TInventoryCodes {
    QString open, openRoutine; // the session would not open
    QString status, statusRoutine; // the status check failed
    QString evaluate, evaluateRoutine; // the reply could not be evaluated
    QString noReply, badResult; // "Inventory Operation Failed"; the result's text
};

// The device steps of an inventory, each announced in the message window: open a session
// unless one is open, the status check that runs the inventory, and the evaluation of its reply
// (`afterEvaluation` may refuse it, having said why). True with `out` filled.
bool sco_RunRecyclerInventory(const QString& unit, const TInventoryCodes& codes, TInventoryEvaluation& out,
                              const std::function<bool(const TInventoryEvaluation&)>& afterEvaluation = {});

// Closes an open device session as a screen leaves: true when it may close.
bool sco_CloseRecyclerSession(const QString& unit, const QString& code);

// The opening float the cashier types: "0.00", right-aligned, 14 characters at most.
QLineEdit* sco_FloatEntry(QWidget* parent, const char* name);
// The dispensable float's line, hidden until a recycler is in use.
QLabel* sco_DispensableLabel(QWidget* parent);
// A push button named for the tests and the style sheet.
QPushButton* sco_Button(QWidget* parent, const QString& text, const char* name);

// The error codes and routine names a screen reports an unreadable till row with.
struct TTillRowCodes {
    QString missing, missingRoutine; // no row for this till
    QString failed, failedRoutine; // the read failed
};
// The session's till row; false, having said why, when there is none or it cannot be read.
bool sco_ReadTillRowOrSay(const QString& unit, const TTillRowCodes& codes, TTillRow& row);

// The screen's cash-handling unit: its result line on the status bar, `connectionLost` when
// the link drops, and its opening cycle, whose float goes to `floatField`.
void sco_StartCashUnit(std::unique_ptr<TCashOfficeCashUnit>& unit, const TCashUnitScreen& screen,
                       ui::TillStatusBar* bar, std::function<void()> connectionLost, QLineEdit* floatField);
// The device button's reconnect, a supervisor's decision: false when there is no unit or it
// was refused; otherwise the button (and `deviceKey`, when given) is off while the unit
// reconnects.
bool sco_ReconnectCashUnit(TCashOfficeCashUnit* unit, QPushButton* deviceButton, bool* deviceKey = nullptr);
// With a recycler: the dispensable float, the indicators and the device button shown.
void sco_ShowRecyclerFloat(QLabel* dispensable, TDispensablePanel* denominations, QPushButton* deviceButton);
// With a device the float is the device's: the drawer button hidden, the float read-only, the
// pad off and OPEN in focus.
void sco_FloatFromDevice(QPushButton* kickDraw, QLineEdit* floatField, TNumericKeypad* keypad, QPushButton* open);
// An evaluated inventory on screen: the indicators, the float and the dispensable float.
void sco_ShowInventory(const TInventoryEvaluation& e, TDispensablePanel* denominations, QLineEdit* floatField,
                       QLabel* dispensable);

// What a screen says when the cashier or float is missing, and asks when the float is zero.
struct TOpeningPrompts {
    QString selectCashier, floatLabel, zeroTitle, zeroQuestion;
};
// The cashier and float the till is to open with: false, with the field in focus and the
// reason on the status bar, when either is missing or wrong, or when a zero float was not
// confirmed. `cashier` is the chosen entry's name either way.
bool sco_ReadOpening(QComboBox* cashiers, QLineEdit* floatField, const TOpeningPrompts& prompts,
                     const std::function<void(const QString&)>& statusError, QString& cashier, double& value);

// The session a till left open since another day, shown read-only (auto-restart, continue
// trading): when it opened, the till, its float and its cash-up number.
struct TLeftSessionView {
    QLineEdit* edDateOpen = nullptr;
    QLineEdit* edTimeOpen = nullptr;
    QLineEdit* edTillNo = nullptr;
    QLineEdit* edOpenFloat = nullptr;
    QLineEdit* edCashUpNo = nullptr;

    // Made in this order, the float right-aligned.
    void makeLeftSession(QWidget* parent);
    void showLeftSession(const TTillRow& row);
};

// The screens that open a till (open for trade, auto-restart): a cashier, a float typed on the
// pad or read from the device, OPEN (F10), Exit, the drawer and the device button (its key is
// the screen's own), the recycler's inventory and the device session closed before the screen.
class TOpenTillScreen : public TSessionScreen {
    Q_OBJECT
public:
    QString sCashierName;
    QString sPrintFloat = QStringLiteral("N");
    QStringList sPrintDenom;

    QComboBox* cmbCashiers = nullptr;
    QLabel* lblDispensable = nullptr;
    QPushButton* btnOPEN = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnKickDraw = nullptr;
    TNumericKeypad* keypad = nullptr;

    // Whether F10 acts.
    bool openKeyEnabled() const { return m_openKey; }

    void done(int result) override;

protected:
    // The screen's form code (messages, status bar) and the code it reports a device session
    // that would not close with.
    TOpenTillScreen(int deviceKey, const QString& unit, const QString& closeCode, QWidget* parent);
    // The controls both screens make alike, the pad typing into `floatField`; the screen's own
    // values come before, in the order they are made.
    void makeControls(QLineEdit* floatField, const QString& memoText);
    // `values` beside the pad, the buttons and the status bar under them; then the handlers.
    void layOut(QLayout* values);
    void keyPressEvent(QKeyEvent* e) override;
    void setOpenEnabled(bool on);
    void statusError(const QString& text);
    // The cashier and float typed, as sco_ReadOpening reads them, a fault on the status bar.
    bool readOpening(const TOpeningPrompts& prompts, QString& cashier, double& value);
    // Esc at "START" is Exit.
    void leave() override { btnExitClick(); }

    // The opening's first steps: "START", the status bar cleared, the keys on OPEN and Exit.
    void beginShow();
    // The device the float comes from, started: the cash unit (`connectionLost` when its link
    // drops) or the recycler's inventory. False with the float in focus when there is none.
    bool startDevice(const TCashUnitScreen& screen, std::function<void()> connectionLost);
    // OPEN's keys go inert while it runs (false when OPEN does not act now), and come back.
    bool beginOpen();
    void endOpen();
    // The device button's work: the cash unit reconnects; with a recycler the inventory runs
    // again, and the next one prints its float when `printFloat`.
    void deviceButtonWork(bool printFloat);

    virtual void btnOPENClick() = 0;
    virtual void btnExitClick() = 0;
    virtual void btnCashDeviceClick() = 0;
    // The drawer did not open (the reason in LastErrorText).
    virtual void drawerFailed() = 0;
    // The screen stays up because the device session would not close.
    virtual void stayShown() { xReturn = QStringLiteral("START"); }
    // An evaluated inventory, before it is shown: false (having said why) refuses it.
    virtual bool inventoryEvaluated(const TInventoryEvaluation&) { return true; }
    // An inventory that failed.
    virtual void inventoryFailed() {}

    const QString m_unit;
    TInventoryCodes m_inventoryCodes;
    bool m_openKey = true;

private:
    void btnKickDrawClick();
    void tmInventoryOperationTimer();

    int m_deviceKeyCode;
    QString m_closeCode;
    QLineEdit* m_floatField = nullptr;
};

} // namespace till
