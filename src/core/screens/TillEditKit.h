#pragma once
#include <QValidator>
#include <QWidget>

class QDialog;
class QLineEdit;

namespace till {

// Folds whatever is typed to upper case.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// An entry of the log-in and supervisor screens: upper case, at most maxLength characters
// (0: no limit), "#" for each character when masked.
void sfg_PrepareTillEdit(QLineEdit* edit, bool masked, int maxLength = 0);
// Switches an entry between "#" masking and plain text.
void sfg_SetEditMasked(QLineEdit* edit, bool masked);
// Enter presses only the buttons the screen wires to it, never a dialog default.
void sfg_NoDefaultButtons(QDialog* dialog);

// The on-screen QWERTY keyboard of the touch screens. Its keys never take the focus; each
// types into the line edit of its window that has (or last had) the focus. With symbols it
// has a row for numbers and addresses: ". - _ : / @".
class TTouchKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit TTouchKeyboard(QWidget* parent = nullptr, int keyHeight = 44, bool withSymbols = false);
    // Types one key ("A", "7", ".", "BKSP", "ENTER", "SPACE") as if pressed on the screen.
    void press(const QString& key);
};

} // namespace till
