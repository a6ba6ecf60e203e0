// The touch number pad: one value for a field of another screen.
#pragma once
#include "core/screens/CMN910.h"

#include <QDialog>
#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

// One edit field over a telephone-layout keypad (7 8 9 / 4 5 6 / 1 2 3 / . 0 DONE). The
// caller's edit kind decides how the text is read back: whole numbers, decimals with ".",
// or the text exactly as typed.
class TfrmCMN900 : public QDialog {
    Q_OBJECT
public:
    // OK answers whether the field was not empty and sets `xValue` also when it was (0 or
    // empty text); Esc or closing answers false and leaves `xValue` as it was.
    static bool GetNumber(QVariant& xValue, const QString& xCaption, TEditType xEditType, int xPrecision,
                          QWidget* parent = nullptr);

    explicit TfrmCMN900(QWidget* parent = nullptr);

    int xPrecision = 0;
    QLabel* lblInput = nullptr;
    QLineEdit* edInput = nullptr;
    QPushButton* btnClear = nullptr;
    // The keypad's keys by their caption ("0" .. "9", ".", "DONE").
    QPushButton* key(const QString& caption) const;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void press(const QString& caption);
    QList<QPushButton*> m_keys;
};

} // namespace till
