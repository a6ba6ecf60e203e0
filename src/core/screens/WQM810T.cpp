// The supervisor check: a supervisor authorises by code and password or key.
#include "core/screens/WQM810T.h"

#include "core/SupervisorAuth.h"
#include "core/SupervisorKey.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Checks that a supervisor may approve one access right, named by xModCode and xAccessNo, and
// reports the outcome in xReturn. The caller sets those two, xForceLogIn and xMessage before
// showing the dialog, because showEvent reads them to choose the entry mode and fill the labels.
// proceed then runs the code-and-password or the key path; each reads a supervisor row and ends in
// Validate_Supervisor, which tests the right. Only success closes the dialog through accept, and
// done turns every result except "OK" into "CANCEL".
const QString kUnit = QStringLiteral("WQM810T");
const QString kNote = QStringLiteral("Supervisor override required for this option");
} // namespace

// Creates the fields for both entry modes; showEvent later decides which set is visible, so the
// same dialog can serve either.
TfrmWQM810T::TfrmWQM810T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM810T"));
    setWindowTitle(QStringLiteral("Supervisor Check"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);

    m_note = new QLabel(kNote, this);
    m_note->setObjectName(QStringLiteral("lblNote"));
    m_note->setWordWrap(true);
    outer->addWidget(m_note);
    m_access = new QLabel(QStringLiteral("Access No.:"), this);
    m_access->setObjectName(QStringLiteral("lblAccess"));
    outer->addWidget(m_access);

    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("grpEntry"));
    auto* grid = new QGridLayout(m_group);
    auto edit = [this](const QString& name, bool masked) {
        auto* e = new QLineEdit(m_group);
        e->setObjectName(name);
        sfg_PrepareTillEdit(e, masked);
        return e;
    };
    edSuperCode = edit(QStringLiteral("edSuperCode"), false);
    edSuperPswd = edit(QStringLiteral("edSuperPswd"), true);
    edSuperKey = edit(QStringLiteral("edSuperKey"), true);
    m_codeLabel = new QLabel(QStringLiteral("Supervisor Code"), m_group);
    m_pswdLabel = new QLabel(QStringLiteral("Password"), m_group);
    m_keyLabel = new QLabel(QStringLiteral("Scan Supervisor KEY"), m_group);
    grid->addWidget(m_codeLabel, 0, 0);
    grid->addWidget(edSuperCode, 0, 1);
    grid->addWidget(m_pswdLabel, 1, 0);
    grid->addWidget(edSuperPswd, 1, 1);
    grid->addWidget(m_keyLabel, 2, 0);
    grid->addWidget(edSuperKey, 2, 1);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(m_group);
    groupRow->addStretch();
    outer->addLayout(groupRow);

    m_keyboard = new TTouchKeyboard(this, 32);
    outer->addWidget(m_keyboard, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnProceed = new QPushButton(QStringLiteral("Proceed"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnProceed->setShortcut(Qt::Key_F10);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnProceed, btnCancel})
        b->setMinimumSize(120, 44);
    ui::setKeyPicture(btnProceed, QStringLiteral("F10"));
    ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    buttons->addWidget(btnProceed);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->addPanel(QString(), 24);
    m_status->addPanel();
    outer->addWidget(m_status);
    sfg_NoDefaultButtons(this);

    // Enter steps from the code to the password, and from the password or key it presses Proceed.
    // A scanner that sends Enter after the key therefore submits it without a touch.
    connect(edSuperCode, &QLineEdit::returnPressed, this, [this] { edSuperPswd->setFocus(); });
    connect(edSuperPswd, &QLineEdit::returnPressed, btnProceed, &QPushButton::click);
    connect(edSuperKey, &QLineEdit::returnPressed, btnProceed, &QPushButton::click);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM810T::proceed);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM810T::reject);
}

void TfrmWQM810T::showEvent(QShowEvent* e)
{
    SysGlobals& g = Glob();
    xReturn = QStringLiteral("START");
    g.DocBufStr[0].clear();
    // processKey shows this shared text when decoding fails, so a message from earlier work is
    // removed first.
    g.LastErrorText.clear();
    // Key entry needs parameter 33 to be "Y" and no forced login: with "Y" in both the parameter
    // and xForceLogIn, the code and password are asked for.
    const bool keyMode =
        sfg_GetTillParam(QStringLiteral("USER"), 33) == QLatin1String("Y") && xForceLogIn != QLatin1String("Y");
    // proceed and entryEdit read this stored choice and not the parameter, so they stay in line
    // with the fields on show.
    sUseSuperCardNo = keyMode ? QStringLiteral("Y") : QStringLiteral("N");
    // For xModCode "ABC" and xAccessNo 5 the label reads "Access: ABC [5]".
    m_access->setText(QStringLiteral("Access: ") + xModCode + QStringLiteral(" [") + QString::number(xAccessNo) +
                      QStringLiteral("]"));
    m_note->setText(xMessage.trimmed().isEmpty() ? kNote : kNote + QStringLiteral("\r") + xMessage);

    // The list type is spelled out because the elements are pointers to different widget classes,
    // from which no common type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_keyboard, m_codeLabel, edSuperCode, m_pswdLabel, edSuperPswd})
        w->setVisible(!keyMode);
    m_keyLabel->setVisible(keyMode);
    edSuperKey->setVisible(keyMode);
    if (keyMode) {
        setFixedSize(500, 250);
        m_group->setFixedWidth(350);
        edSuperKey->setFocus();
    } else {
        setFixedSize(700, 450);
        m_group->setFixedWidth(550);
        edSuperCode->setFocus();
    }
    QDialog::showEvent(e);
}

// accept and reject both end here, so this one place settles the result. "START" and "ERROR"
// become "CANCEL"; a caller reading xReturn after the run finds only "OK" or "CANCEL".
void TfrmWQM810T::done(int r)
{
    if (xReturn != QLatin1String("OK"))
        xReturn = QStringLiteral("CANCEL");
    QDialog::done(r);
}

// The field that gets the focus after a refusal. In code mode that is the code, even if it was the
// password that was wrong.
QLineEdit* TfrmWQM810T::entryEdit() const { return sUseSuperCardNo == QLatin1String("Y") ? edSuperKey : edSuperCode; }

void TfrmWQM810T::statusError(const QString& text) { sfg_StatusBarMessage(QStringLiteral("Error"), text, m_status, 1); }

void TfrmWQM810T::proceed()
{
    const bool ok = sUseSuperCardNo == QLatin1String("Y") ? processKey() : Process_SuperUserCode();
    if (ok) {
        accept();
        return;
    }
    entryEdit()->setFocus();
}

// Runs the checks in order: both entries present, code found, password right, supervisor flag,
// then the access right. Each failure returns false, which keeps the dialog open for another try.
bool TfrmWQM810T::Process_SuperUserCode()
{
    sfg_StatusBarReset(m_status, 1);
    // A blank entry is refused without a message. Trimming serves this test only; the read below
    // gets the text as typed.
    if (edSuperCode->text().trimmed().isEmpty() || edSuperPswd->text().trimmed().isEmpty())
        return false;
    TSupervisorRow row;
    bool passwordOk = false;
    QString error;
    // Found speaks for the code alone; the password's result comes back separately in passwordOk
    // and must be tested as well.
    switch (ssv_ReadByCode(edSuperCode->text(), edSuperPswd->text(), row, passwordOk, error)) {
    case SupervisorRead::Failed:
        sfg_ShowSystemError(QStringLiteral("810-01"), QStringLiteral("Error Reading SysUser\r") + error, kUnit,
                            QStringLiteral("Process_SuperUserCode"));
        return false;
    case SupervisorRead::NotFound:
        statusError(kSuperCodeInvalid);
        return false;
    case SupervisorRead::Found:
        break;
    }
    if (!passwordOk) {
        statusError(kSuperPasswordInvalid);
        return false;
    }
    // Filled before the supervisor flag and the right are checked, so these fields can name a user
    // who is then refused. Approval is shown by xReturn alone.
    sUserCode = row.UserCode;
    sSupervisor = row.Supervisor;
    sSuperGroupCode = row.UserGroup;
    if (row.Supervisor != QLatin1String("Y")) {
        statusError(kNotASupervisor);
        return false;
    }
    return Validate_Supervisor(row);
}

bool TfrmWQM810T::processKey()
{
    SysGlobals& g = Glob();
    sfg_StatusBarReset(m_status, 1);
    const QString key = edSuperKey->text();
    if (key.trimmed().isEmpty())
        return false;
    // The number is used just for this test: a key that converts to 0 is turned away before
    // decoding, and any other goes on as text.
    if (sfg_SafeStrToFloat(key.trimmed()) == 0) {
        statusError(kKeyNotNumeric);
        return false;
    }
    if (!st_Decode_SupervisorKey(key)) {
        statusError(g.LastErrorText);
        return false;
    }
    TSupervisorRow row;
    QString error;
    // The user id comes from the shared buffer after the key is decoded, so nothing that writes to
    // DocBufStr[1] may be placed between the two calls.
    switch (ssv_ReadByUserId(g.DocBufStr[1], row, error)) {
    case SupervisorRead::Failed:
        sfg_ShowSystemError(QStringLiteral("810-02"), QStringLiteral("Error Reading SYSUSER\r") + error,
                            QStringLiteral("XTILL992"), QStringLiteral("btnProceedClick"));
        return false;
    case SupervisorRead::NotFound:
        statusError(kKeyInvalid);
        return false;
    case SupervisorRead::Found:
        break;
    }
    sUserCode = row.UserCode;
    sSupervisor = row.Supervisor;
    sSuperGroupCode = row.UserGroup;
    // The comparison is exact: "y" or an empty flag is refused.
    if (row.Supervisor != QLatin1String("Y")) {
        statusError(kNotASupervisor);
        return false;
    }
    return Validate_Supervisor(row);
}

bool TfrmWQM810T::Validate_Supervisor(const TSupervisorRow& row)
{
    // ssv_HasRight is not given the row, so the supervisor has to be loaded before the right is
    // tested. A failed load returns with xReturn unchanged.
    if (!ssv_LoadSupervisor(row))
        return false;
    if (!ssv_HasRight(xModCode, xAccessNo)) {
        sfg_ShowSystemError(QStringLiteral("810-03"), kSuperNoRights, kUnit, QStringLiteral("Validate_Supervisor"));
        // Holds only while the dialog is open: a later successful try overwrites it with "OK", and
        // closing turns it into "CANCEL".
        xReturn = QStringLiteral("ERROR");
        return false;
    }
    // Reached only once the right is confirmed, so a refused supervisor is not recorded. "OK" must
    // be set before proceed calls accept, or done would change the result to "CANCEL".
    ssv_RecordSupervisor(row.UserCode);
    xReturn = QStringLiteral("OK");
    return true;
}

} // namespace till
