// The log-in screens: user and password, and the password change.
#include "core/screens/WQM999.h"

#include "core/LogIn.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace till {

namespace {

// A user logs in by code and password and is taken through a password change when the verification
// asks for one. proceed calls sli_Verify and reads Glob().LoginMessage; if that equals
// kUpdatePassword, changePassword runs the change form, puts the new password into the log-in
// edit, and proceed verifies again. Both forms have a touch and a keyboard layout, fixed at
// construction by m_touch, which also selects the unit name and error codes. Callers read the
// outcome from xReturn, which is reset whenever a form is shown.
const QString kRoutineProceed = QStringLiteral("btnProceedClick");
const QString kLogInError = QStringLiteral("Log-In Error\r");
const QString kResetFailed = QStringLiteral("Log-In Error: Password Reset Failed");
const QString kPasswordChanged = QStringLiteral("PASSWORD CHANGED\rProceeding to open till");
const QString kNotChanged = QStringLiteral("The Password Has NOT been Changed.\r\n\r\nPlease re-enter your password.");
const QString kMustChange = QStringLiteral("You password must be changed.");
const QString kEnterAndConfirm = QStringLiteral("Please enter and Confirm your New Password");
const QString kBlank = QStringLiteral("Passwords CANNOT BE BLANK");
const QString kNoMatch = QStringLiteral("The Two Passwords DO NOT MATCH");
const QString kIsDefault = QStringLiteral("The New Password CANNOT BE the Default Password");
const QString kUpdated = QStringLiteral("New Password Updated");

// One limit serves the user code and the password edits of both forms, so changing it affects what
// can be typed in all of them.
constexpr int kEditLength = 10;

QPushButton* bigButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(120, 44);
    return b;
}

QLineEdit* tillEdit(const QString& name, bool masked, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    sfg_PrepareTillEdit(e, masked, kEditLength);
    return e;
}

// The till code and version are read once, when the bar is built, and are not refreshed later.
ui::TillStatusBar* versionBar(QWidget* parent)
{
    auto* bar = new ui::TillStatusBar(parent);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->addPanel(QStringLiteral("Till ") + Glob().TillCode, 90);
    bar->addPanel();
    bar->addPanel(QStringLiteral("Version : ") + Glob().ProgramVersion, 160);
    return bar;
}

} // namespace

// ---- log-in ----

TLogInForm::TLogInForm(bool touch, QWidget* parent) : QDialog(parent), m_touch(touch)
{
    setObjectName(touch ? QStringLiteral("frmWQM999T") : QStringLiteral("frmWQM999K"));
    setWindowTitle(touch ? QStringLiteral("BREVANT : Offline Till") : QStringLiteral("Till Log-In"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    edUserCode = tillEdit(QStringLiteral("edUserCode"), false, this);
    edUserPswd = tillEdit(QStringLiteral("edUserPswd"), true, this);
    form->addRow(QStringLiteral("User Code"), edUserCode);
    form->addRow(QStringLiteral("Password"), edUserPswd);

    auto* buttons = new QHBoxLayout;
    btnProceed = bigButton(QStringLiteral("btnProceed"), QStringLiteral("Proceed"), this);
    btnCancel = bigButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), this);
    ui::setKeyPicture(btnProceed, QStringLiteral("ENTER"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    buttons->addStretch();
    buttons->addWidget(btnProceed);
    buttons->addWidget(btnCancel);

    outer->addLayout(form);
    outer->addLayout(buttons);
    if (touch) {
        // The keyboard takes the rest of the window.
        outer->addWidget(new TTouchKeyboard(this), 1);
        resize(800, 520);
    } else {
        outer->addStretch();
        outer->addWidget(versionBar(this));
        resize(460, 220);
    }
    // QDialog lets Enter press a default button. Here Enter belongs to the edits, through the
    // returnPressed connections below.
    sfg_NoDefaultButtons(this);

    // Enter in the user code moves on to the password, and Enter there clicks Proceed, so the
    // keyboard and the button share one path.
    connect(edUserCode, &QLineEdit::returnPressed, this, [this] { edUserPswd->setFocus(); });
    connect(edUserPswd, &QLineEdit::returnPressed, btnProceed, &QPushButton::click);
    connect(btnProceed, &QPushButton::clicked, this, &TLogInForm::proceed);
    connect(btnCancel, &QPushButton::clicked, this, &TLogInForm::reject);
}

QString TLogInForm::unitName() const { return m_touch ? QStringLiteral("WQM999T") : QStringLiteral("WQM999K"); }

QString TLogInForm::code(int n) const
{
    // The number is padded with zeros to three digits: 2 gives 999T-002 on the touch form and
    // 999K-002 on the keyboard form.
    return (m_touch ? QStringLiteral("999T-%1") : QStringLiteral("999K-%1")).arg(n, 3, 10, QLatin1Char('0'));
}

void TLogInForm::showEvent(QShowEvent* e)
{
    // An empty result marks a log-in that has not finished; reject() and proceed() fill it in.
    xReturn.clear();
    if (m_touch) {
        edUserCode->setFocus();
        QString lastUser;
        // The touch form offers the last user's code and moves straight to the password. If
        // nothing is stored, lastUser stays empty and the focus remains on the user code.
        sfg_SessionRead(QStringLiteral("WQM000"), QStringLiteral("LogInUser"), lastUser);
        if (!lastUser.isEmpty()) {
            edUserCode->setText(lastUser);
            edUserPswd->setFocus();
        }
    } else {
        edUserCode->setFocus();
    }
    QDialog::showEvent(e);
}

void TLogInForm::keyPressEvent(QKeyEvent* e)
{
    // Only the keyboard screen answers Esc.
    if (m_touch && e->key() == Qt::Key_Escape) {
        // Swallowing the key keeps QDialog from calling reject(), so Esc does not close the touch
        // form and its Cancel button is used instead.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TLogInForm::reject()
{
    // A finished log-in keeps its OK; other ways of closing through here report CANCEL.
    if (xReturn != QLatin1String("OK"))
        xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

// Shared ending for a failed log-in. It resets the cursor because proceed may still have it on
// BUSY, and it leaves both edits filled so that the user can correct them.
void TLogInForm::refuse(int n, const QString& message)
{
    sfg_ShowSystemError(code(n), message, unitName(), kRoutineProceed);
    sfg_SetCursor(QStringLiteral("RESET"));
    edUserCode->setFocus();
}

void TLogInForm::proceed()
{
    SysGlobals& g = Glob();
    // Blank input, including spaces alone, only moves the focus to the edit concerned. No error is
    // shown and no verification is run.
    if (edUserCode->text().trimmed().isEmpty()) {
        edUserCode->setFocus();
        return;
    }
    if (edUserPswd->text().trimmed().isEmpty()) {
        edUserPswd->setFocus();
        return;
    }
    // Kept in a local so that both verifications below use the same user code.
    const QString userCode = edUserCode->text();
    sfg_SetCursor(QStringLiteral("BUSY"));
    const bool verified = sli_Verify(userCode, edUserPswd->text());
    // LoginMessage belongs to the latest sli_Verify call, so it has to be read before another one
    // is made.
    const bool mustChange = g.LoginMessage.compare(kUpdatePassword, Qt::CaseInsensitive) == 0;
    // A demand to change the password is not a refusal, even when sli_Verify returns false. Only a
    // failure with some other message ends the attempt here.
    if (!verified && !mustChange) {
        refuse(1, kLogInError + g.LoginMessage);
        return;
    }
    sfg_SetCursor(QStringLiteral("RESET"));
    if (mustChange) {
        // changePassword returns OK or Start, and Start covers both a cancelled change and a blank
        // new password.
        if (changePassword() != QLatin1String("OK")) {
            refuse(2, kResetFailed);
            return;
        }
        sfg_ShowMessage(kPasswordChanged);
        // The edit now holds the new password, because changePassword wrote it there. The second
        // verification proves that the stored change works before the log-in is granted.
        if (!sli_Verify(userCode, edUserPswd->text())) {
            refuse(3, kLogInError + g.LoginMessage);
            return;
        }
    }
    xReturn = QStringLiteral("OK");
    accept();
}

// Runs the change form that matches the layout and returns OK only if it ended with OK and a
// password that is not blank. On success it overwrites the password edit, which the caller relies
// on for its second verification.
QString TLogInForm::changePassword()
{
    QString result = QStringLiteral("Start");
    // The pointer owns the form and deletes it on return, which also takes it off this dialog's
    // list of children. Without that, each change would leave a hidden form behind until the
    // log-in closes.
    std::unique_ptr<TPasswordChangeForm> owned;
    if (m_touch)
        owned = std::make_unique<TfrmWQM999TA>(this);
    else
        owned = std::make_unique<TfrmWQM999KA>(this);
    TPasswordChangeForm& form = *owned;
    form.xReturn = QStringLiteral("Start");
    // The code and name must be set before the modal run, because the form's showEvent writes them
    // into its label.
    form.xUserCode = edUserCode->text();
    form.xUserName = Glob().LoginUserName;
    ui::execModal(form);
    if (form.xReturn != QLatin1String("OK")) {
        sfg_ShowInformation(kNotChanged);
        return result;
    }
    // With a blank password the result stays Start, so proceed treats the change as failed.
    if (!form.xNewPswd.trimmed().isEmpty()) {
        result = QStringLiteral("OK");
        edUserPswd->setText(form.xNewPswd);
        repaint();
    }
    return result;
}

// ---- password change ----

TPasswordChangeForm::TPasswordChangeForm(bool touch, QWidget* parent) : QDialog(parent), m_touch(touch)
{
    setObjectName(touch ? QStringLiteral("frmWQM999TA") : QStringLiteral("frmWQM999KA"));
    setWindowTitle(touch ? QStringLiteral("Change Password") : QStringLiteral("Password Reset"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);

    auto* note = new QLabel(kMustChange + QLatin1Char('\n') + kEnterAndConfirm, this);
    note->setObjectName(QStringLiteral("memNote"));
    note->setTextInteractionFlags(Qt::NoTextInteraction);
    outer->addWidget(note);
    m_user = new QLabel(this);
    m_user->setObjectName(QStringLiteral("lblUser"));
    outer->addWidget(m_user);

    auto* form = new QFormLayout;
    edPswd1 = tillEdit(QStringLiteral("edPswd1"), true, this);
    edPswd2 = tillEdit(QStringLiteral("edPswd2"), true, this);
    form->addRow(QStringLiteral("New Password"), edPswd1);
    form->addRow(QStringLiteral("Confirm Password"), edPswd2);
    outer->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (touch) {
        btnShowPswd = bigButton(QStringLiteral("btnShowPswd"), QStringLiteral("Show Password"), this);
        btnShowPswd->setCheckable(true);
        buttons->addWidget(btnShowPswd);
        // One flag drives both edits, so the two passwords are shown or hidden together. The
        // button exists on the touch form only.
        connect(btnShowPswd, &QPushButton::clicked, this, [this] {
            m_masked = !m_masked;
            sfg_SetEditMasked(edPswd1, m_masked);
            sfg_SetEditMasked(edPswd2, m_masked);
        });
    }
    btnConfirm = bigButton(QStringLiteral("btnConfirm"), QStringLiteral("Confirm"), this);
    btnCancel = bigButton(QStringLiteral("btnCancel"), QStringLiteral("&Cancel"), this);
    ui::setKeyPicture(btnConfirm, QStringLiteral("ENTER"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    buttons->addWidget(btnConfirm);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    if (touch) {
        outer->addWidget(new TTouchKeyboard(this), 1);
        resize(800, 560);
    } else {
        resize(460, 240);
    }
    sfg_NoDefaultButtons(this);

    // Enter leads from the first password to the second and then to Confirm, as in the log-in
    // form.
    connect(edPswd1, &QLineEdit::returnPressed, this, [this] { edPswd2->setFocus(); });
    connect(edPswd2, &QLineEdit::returnPressed, btnConfirm, &QPushButton::click);
    connect(btnConfirm, &QPushButton::clicked, this, &TPasswordChangeForm::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &TPasswordChangeForm::reject);
}

QString TPasswordChangeForm::unitName() const
{
    return m_touch ? QStringLiteral("WQM999TA") : QStringLiteral("WQM999KA");
}

void TPasswordChangeForm::showEvent(QShowEvent* e)
{
    // This replaces whatever xReturn the caller set. Clearing the new password as well means that
    // a cancelled change cannot hand back an earlier one.
    xReturn = QStringLiteral("START");
    xNewPswd.clear();
    m_user->setText(xUserCode + QStringLiteral(" - ") + xUserName);
    edPswd1->setFocus();
    QDialog::showEvent(e);
}

void TPasswordChangeForm::keyPressEvent(QKeyEvent* e)
{
    if (m_touch && e->key() == Qt::Key_Escape) {
        // As on the touch log-in, Esc is swallowed here so that QDialog does not close the form.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TPasswordChangeForm::reject()
{
    // Closing before a successful confirm gives CANCEL, which makes changePassword tell the user
    // that nothing was changed.
    if (xReturn != QLatin1String("OK"))
        xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

void TPasswordChangeForm::refuse(int n, const QString& message)
{
    // For example, number 3 gives 999AT-003 on the touch form and 999AK-003 on the keyboard form.
    const QString code =
        (m_touch ? QStringLiteral("999AT-%1") : QStringLiteral("999AK-%1")).arg(n, 3, 10, QLatin1Char('0'));
    sfg_ShowSystemError(code, message, unitName(), QStringLiteral("Validation"));
    edPswd1->setFocus();
}

// Tests for blank, then different, then default passwords, and stops at the first failure, so the
// user sees one message at a time. Each refusal has its own number and returns the focus to the
// first edit.
bool TPasswordChangeForm::validation()
{
    const QString first = edPswd1->text().trimmed();
    const QString second = edPswd2->text().trimmed();
    if (first.isEmpty() || second.isEmpty()) {
        refuse(1, kBlank);
        return false;
    }
    // This comparison is case-sensitive, unlike the one with the default password: Till1 and till1
    // do not match.
    if (first != second) {
        refuse(2, kNoMatch);
        return false;
    }
    // The log-in treats any case of the default password as the default, so the change
    // refuses every case of it too (else the user would be sent straight back here).
    if (first.compare(Glob().DefaultUserPassword.trimmed(), Qt::CaseInsensitive) == 0) {
        refuse(3, kIsDefault);
        return false;
    }
    return true;
}

void TPasswordChangeForm::confirm()
{
    if (!validation())
        return;
    // If the update fails, the form stays open with xReturn still START, so the user can try again
    // or cancel.
    if (!sli_UpdatePassword(xUserCode, edPswd1->text()))
        return;
    sfg_ShowMessage(kUpdated);
    xReturn = QStringLiteral("OK");
    // The text handed back is the same one given to sli_UpdatePassword, since the log-in verifies
    // with it next. Both results are set before accept() because the caller reads them when the
    // modal run ends.
    xNewPswd = edPswd1->text();
    accept();
}

} // namespace till
