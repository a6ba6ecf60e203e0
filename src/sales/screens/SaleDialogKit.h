#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace till {

// Digits, ".", "-", back-space and clear for the number fields of the sales screen's small
// dialogs. Its keys never take the focus; each types into the line edit of its window that
// has the focus.
class TDialogKeypad : public QWidget {
    Q_OBJECT
public:
    explicit TDialogKeypad(QWidget* parent = nullptr);
    // "0" to "9", ".", "-", "BKSP", "CLR".
    void press(const QString& key);
};

// A number field with two decimals: digits, one "." and a leading "-".
QLineEdit* ssd_NumberEdit(const QString& name, QWidget* parent);
// A read-only money label, right aligned.
QLabel* ssd_MoneyLabel(const QString& name, QWidget* parent);
// The field's value; 0 for anything that is not a number.
double ssd_NumberOf(const QLineEdit* edit);
QString ssd_Money(double value);

} // namespace till
