/*
 * Prepares line edits for upper-case and masked entry, and provides an on-screen keyboard for
 * them. The keyboard builds rows of buttons that all lead to press(), which turns a key name into
 * an ordinary key press and release for the focused line edit. Typed and touched keys therefore
 * pass through the same validator and length limit.
 */
#include "core/screens/TillEditKit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Rewrites the text in place and accepts it, so lower-case input is converted rather than refused.
// The length is left to the edit's own limit.
QValidator::State UpperCaseValidator::validate(QString& input, int& /*pos*/) const
{
    input = input.toUpper();
    return Acceptable;
}

void sfg_PrepareTillEdit(QLineEdit* edit, bool masked, int maxLength)
{
    // The edit is the validator's parent, so the two are destroyed together.
    edit->setValidator(new UpperCaseValidator(edit));
    // A maximum of 0 passed on to the edit would block typing altogether, so it is skipped and the
    // edit keeps its own limit.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // The style sheet property takes the character's code: 35 is "#".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }"));
    sfg_SetEditMasked(edit, masked);
}

void sfg_SetEditMasked(QLineEdit* edit, bool masked)
{
    edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void sfg_NoDefaultButtons(QDialog* dialog)
{
    // Reaches nested buttons too, but only those that exist at the time of the call, so call it
    // after the dialog is built.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

TTouchKeyboard::TTouchKeyboard(QWidget* parent, int keyHeight, bool withSymbols) : QWidget(parent)
{
    setObjectName(QStringLiteral("TouchKeyboard"));
    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(4);
    const QStringList lines{QStringLiteral("1234567890"), QStringLiteral("QWERTYUIOP"), QStringLiteral("ASDFGHJKL"),
                            QStringLiteral("ZXCVBNM")};
    auto addKey = [this, keyHeight](QHBoxLayout* row, const QString& key, const QString& caption, int width) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("key_") + key);
        // A key that took the focus would draw it away from the line edit that press() is about to
        // look up.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setMinimumSize(width, keyHeight);
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
        row->addWidget(b);
    };
    for (int i = 0; i < lines.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        for (const QChar c : lines.at(i))
            addKey(row, QString(c), QString(c), 48);
        if (i == 0)
            addKey(row, QStringLiteral("BKSP"), QStringLiteral("<-"), 72);
        if (i == 2)
            addKey(row, QStringLiteral("ENTER"), QStringLiteral("Enter"), 90);
        row->addStretch();
        rows->addLayout(row);
    }
    if (withSymbols) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        for (const QChar c : QStringLiteral(".-_:/@"))
            addKey(row, QString(c), QString(c), 48);
        row->addStretch();
        rows->addLayout(row);
    }
    auto* last = new QHBoxLayout;
    last->addStretch();
    addKey(last, QStringLiteral("SPACE"), QStringLiteral("Space"), 300);
    last->addStretch();
    rows->addLayout(last);
}

void TTouchKeyboard::press(const QString& key)
{
    // The window remembers its focus widget even while it is not the active window. If that is not
    // a line edit, the key is dropped.
    QWidget* target = window() ? window()->focusWidget() : nullptr;
    if (!qobject_cast<QLineEdit*>(target))
        return;
    int code = 0;
    QString text;
    if (key == QLatin1String("BKSP")) {
        code = Qt::Key_Backspace;
    } else if (key == QLatin1String("ENTER")) {
        code = Qt::Key_Return;
        text = QStringLiteral("\r");
    } else if (key == QLatin1String("SPACE")) {
        code = Qt::Key_Space;
        text = QStringLiteral(" ");
    } else if (key.size() == 1) {
        // For these characters Qt's key code equals the upper-case character code: "a" gives 65,
        // which is Qt::Key_A. The text, not the code, is what the edit inserts.
        code = key.at(0).toUpper().unicode();
        text = key;
    } else {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    // Delivery is immediate, so both events can live on the stack.
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace till
