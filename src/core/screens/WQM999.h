// The log-in screens: user and password, and the password change.
#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}
class TTouchKeyboard;

// The password log-in screens: "Till Log-In" (keyboard, TfrmWQM999K) and the touch screen
// (TfrmWQM999T). xReturn: "OK" after a log-in, "CANCEL" after Cancel, empty otherwise.
class TLogInForm : public QDialog {
    Q_OBJECT
public:
    QString xReturn;

    QLineEdit* edUserCode = nullptr;
    QLineEdit* edUserPswd = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnCancel = nullptr;

    bool isTouch() const { return m_touch; }
    QString unitName() const;

    void reject() override;

protected:
    TLogInForm(bool touch, QWidget* parent);
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void proceed();
    // The password change; "OK" when a new password was stored (it is then in the password
    // edit), "Start" otherwise.
    QString changePassword();
    QString code(int n) const;
    void refuse(int n, const QString& message);

    bool m_touch;
};

class TfrmWQM999K : public TLogInForm {
    Q_OBJECT
public:
    explicit TfrmWQM999K(QWidget* parent = nullptr) : TLogInForm(false, parent) {}
};

class TfrmWQM999T : public TLogInForm {
    Q_OBJECT
public:
    explicit TfrmWQM999T(QWidget* parent = nullptr) : TLogInForm(true, parent) {}
};

// The password change screens: "Password Reset" (keyboard, TfrmWQM999KA) and "Change
// Password" (touch, TfrmWQM999TA). xReturn "START" while open, "OK" once the new password is
// stored (then in xNewPswd), "CANCEL".
class TPasswordChangeForm : public QDialog {
    Q_OBJECT
public:
    QString xUserCode;
    QString xUserName;
    QString xReturn = QStringLiteral("START");
    QString xNewPswd;

    QLineEdit* edPswd1 = nullptr;
    QLineEdit* edPswd2 = nullptr;
    QPushButton* btnConfirm = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnShowPswd = nullptr; // touch only

    bool isTouch() const { return m_touch; }
    QString unitName() const;

    void reject() override;

protected:
    TPasswordChangeForm(bool touch, QWidget* parent);
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void confirm();
    bool validation();
    void refuse(int n, const QString& message);

    bool m_touch;
    bool m_masked = true;
    QLabel* m_user = nullptr;
};

class TfrmWQM999KA : public TPasswordChangeForm {
    Q_OBJECT
public:
    explicit TfrmWQM999KA(QWidget* parent = nullptr) : TPasswordChangeForm(false, parent) {}
};

class TfrmWQM999TA : public TPasswordChangeForm {
    Q_OBJECT
public:
    explicit TfrmWQM999TA(QWidget* parent = nullptr) : TPasswordChangeForm(true, parent) {}
};

} // namespace till
