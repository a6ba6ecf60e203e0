/*
 * Builds the keypad and the number and money fields for small dialogs, and converts between field
 * text and doubles. A clicked key goes through press() to whichever line edit has the focus, so
 * the keypad holds no pointer to any field.
 */
#include "sales/screens/SaleDialogKit.h"

#include "core/SysFuncGen.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace till {

TDialogKeypad::TDialogKeypad(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlKeypad"));
    auto* grid = new QGridLayout(this);
    const QStringList keys{QStringLiteral("7"),    QStringLiteral("8"),  QStringLiteral("9"), QStringLiteral("4"),
                           QStringLiteral("5"),    QStringLiteral("6"),  QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"),    QStringLiteral("0"),  QStringLiteral("."), QStringLiteral("-"),
                           QStringLiteral("BKSP"), QStringLiteral("CLR")};
    for (int i = 0; i < keys.size(); ++i) {
        auto* b = new QPushButton(keys[i], this);
        b->setObjectName(QStringLiteral("btnKey") + keys[i]);
        // press() finds its target by focus, so a key that took the focus on a click would have no
        // field left to type into.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setMinimumSize(56, 44);
        const QString key = keys[i];
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
        // Three keys to a row: "0" has index 9 and lands in row 3, column 0; "CLR" has index 13
        // and lands in row 4, column 1.
        grid->addWidget(b, i / 3, i % 3);
    }
}

void TDialogKeypad::press(const QString& key)
{
    // With no focused widget, or one that is not a line edit, the key press is dropped.
    auto* edit = qobject_cast<QLineEdit*>(window()->focusWidget());
    if (!edit || edit->isReadOnly())
        return;
    if (key == QLatin1String("BKSP"))
        edit->backspace();
    else if (key == QLatin1String("CLR"))
        edit->clear();
    else
        edit->insert(key);
}

QLineEdit* ssd_NumberEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(QStringLiteral("0.00"), parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight);
    // The pattern also matches empty text, "-" and ".", so half-typed entries can reach
    // ssd_NumberOf. insert() obeys the validator: "1.25" followed by another digit stays "1.25".
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]{0,2}")), edit));
    return edit;
}

QLabel* ssd_MoneyLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("0.00"), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(120);
    return label;
}

double ssd_NumberOf(const QLineEdit* edit) { return sfg_SafeStrToFloat(edit->text().trimmed()); }

QString ssd_Money(double value) { return QString::number(value, 'f', 2); }

} // namespace till
