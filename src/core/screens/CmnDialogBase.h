#pragma once
#include <QDialog>
#include <QPushButton>
#include <QString>

class QGridLayout;
class QPlainTextEdit;
class QVBoxLayout;

namespace till {

// Shared frame of the common dialogs: caption, read-only message box, a row of buttons.
class CmnDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit CmnDialogBase(const QString& caption, QWidget* parent = nullptr);

    QPlainTextEdit* messageBox() const { return m_message; }
    QPushButton* button(const QString& name) const;

protected:
    QPushButton* addButton(const QString& objectName, const QString& caption, const QString& key, bool isDefault);
    QVBoxLayout* body() const { return m_body; }
    QPlainTextEdit* addMessageBox();
    // Centres the dialog on the screen, 10 pixels further per cascade level.
    void placeCentred(int cascadeLevel);

private:
    QVBoxLayout* m_body = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPlainTextEdit* m_message = nullptr;
};

// A title, a question, Yes (Y, Enter) and No (N, Esc): the prompt and the print question.
class CmnYesNoDialog : public CmnDialogBase {
    Q_OBJECT
public:
    explicit CmnYesNoDialog(const QString& caption, QWidget* parent = nullptr);
    QString xTitle, xMessage;
    bool xResult = false;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void answer(bool yes);
    class QLineEdit* m_title;
};

// Screen placement of nested dialogs.
int sfg_CentreFormTop(const QWidget& form, int cascadeLevel);
int sfg_CentreFormLeft(const QWidget& form, int cascadeLevel);

} // namespace till
