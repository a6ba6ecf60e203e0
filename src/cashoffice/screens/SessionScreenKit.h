#pragma once
#include "cashoffice/DeviceFloat.h"
#include "core/screens/DeviceWindows.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;

namespace till {

// Pieces the till-session screens share: the amount field's reading, the cashier list's
// matching and the on-screen number pad (the dispensable indicators and the device message
// window are core's, core/screens/DeviceWindows.h).

// Reads an amount typed into a money field ("500", "500.00", "1 250.5"): false with the reason
// when it is not a number, is negative, has more than two decimals or is more than the till
// holds. `label` names the field in the reason.
bool sco_ReadAmount(const QString& text, const QString& label, double& value, QString& reason);
// The amount as the field shows it ("500.00").
QString sco_AmountText(double value);

// The cashier name of a list entry: its text before the first "-", every blank removed.
QString sco_CashierOfEntry(const QString& entry);
// The entry whose cashier name is the (trimmed) name; -1 when none.
int sco_CashierIndex(const QComboBox* combo, const QString& name);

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
    QString open, openRoutine;         // the session would not open
    QString status, statusRoutine;     // the status check failed
    QString evaluate, evaluateRoutine; // the reply could not be evaluated
    QString noReply, badResult;        // "Inventory Operation Failed"; the result's text
};

// The device steps of an inventory, each announced in the message window: open a session
// unless one is open, the status check that runs the inventory, and the evaluation of its reply
// (`afterEvaluation` may refuse it, having said why). True with `out` filled.
bool sco_RunRecyclerInventory(const QString& unit, const TInventoryCodes& codes, TInventoryEvaluation& out,
                              const std::function<bool(const TInventoryEvaluation&)>& afterEvaluation = {});

// Closes an open device session as a screen leaves: true when it may close.
bool sco_CloseRecyclerSession(const QString& unit, const QString& code);

} // namespace till
