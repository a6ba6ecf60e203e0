// The touch value-entry dialog: a caption, one field and the on-screen keyboard.
#pragma once
#include <QDialog>
#include <QVariant>

class QLabel;
class QLineEdit;

namespace till {

namespace ui {
class TillStatusBar;
}
class TTouchKeyboard;

// How the value-entry dialog reads what was typed.
enum class TEditType { Numeric, Float, Text };

// The touch value-entry dialog: a caption, one input box and the on-screen keyboard.
class TfrmCMN910 : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog for one value. Cancel (Esc) answers false and leaves `value` as it was.
    // OK answers whether the box was not empty; `value` becomes an integer (Numeric, 0 when the
    // text is not one), a double read with "." (Float, 0 when not a number) or the text.
    static bool GetValue(QVariant& value, const QString& caption, TEditType editType, int precision,
                         QWidget* parent = nullptr);

    explicit TfrmCMN910(QWidget* parent = nullptr);

    QLabel* lblCaption = nullptr;
    QLineEdit* edInput = nullptr;
    TTouchKeyboard* kbTouchKeyBoard = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setEditType(TEditType type, int precision);
    TEditType m_type = TEditType::Text;
    int m_precision = 0;
};

} // namespace till
