// The double supervisor check: two supervisors authorise one function in turn.
#include "core/screens/WQM811T.h"

#include "core/SuperAuth.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Two different supervisors authorise one function in turn within a single dialog. Each button
// goes through askOne, which runs the authorise callback and takes the supervisor's code from the
// shared DocBufStr[0]. The first code is kept in m_first and opens the second button; the second
// code must differ from it before xReturn becomes OK. sfg_InstallDoubleSupervisorCheck registers
// the hook that builds and runs the form, so it has to be called before the check is used.
const QString kWaiting = QStringLiteral("- waiting -");
const QString kSameSupervisor = QStringLiteral("The second supervisor must be a different supervisor from the first.");
const QString kNotAuthorised = QStringLiteral("The supervisor did not authorise this function.");
const QString kFirstSupervisorFirst = QStringLiteral("The first supervisor authorises first (F1).");
const QString kFirstSupervisorDone = QStringLiteral("The first supervisor has authorised: the second authorises (F2).");
} // namespace

// The authorise callback starts as ssv_Authorise and can be replaced on the built form before it
// is shown.
TfrmWQM811T::TfrmWQM811T(QWidget* parent) : QDialog(parent), authorise(ssv_Authorise)
{
    setWindowTitle(QStringLiteral("Double Supervisor Check"));
    setModal(true);
    setMinimumWidth(520);
    auto* outer = new QVBoxLayout(this);

    m_access = new QLabel(this);
    m_access->setObjectName(QStringLiteral("lblAccess"));
    outer->addWidget(m_access);
    auto* note = new QLabel(QStringLiteral("Two different supervisors must authorise this option"), this);
    note->setObjectName(QStringLiteral("lblNote"));
    outer->addWidget(note);

    auto* grid = new QGridLayout;
    m_firstCode = new QLabel(kWaiting, this);
    m_firstCode->setObjectName(QStringLiteral("lblFirstSupervisor"));
    m_secondCode = new QLabel(kWaiting, this);
    m_secondCode->setObjectName(QStringLiteral("lblSecondSupervisor"));
    m_btnFirst = new QPushButton(QStringLiteral("Authorise"), this);
    m_btnFirst->setObjectName(QStringLiteral("btnFirst"));
    m_btnFirst->setShortcut(Qt::Key_F1);
    m_btnSecond = new QPushButton(QStringLiteral("Authorise"), this);
    m_btnSecond->setObjectName(QStringLiteral("btnSecond"));
    m_btnSecond->setShortcut(Qt::Key_F2);
    // Shut until authoriseFirst succeeds; this is what keeps the two steps in order for both the
    // mouse and F2.
    m_btnSecond->setEnabled(false);
    for (QPushButton* b : {m_btnFirst, m_btnSecond})
        b->setMinimumSize(120, 44);
    ui::setKeyPicture(m_btnFirst, QStringLiteral("F1"));
    ui::setKeyPicture(m_btnSecond, QStringLiteral("F2"));
    grid->addWidget(new QLabel(QStringLiteral("First Supervisor"), this), 0, 0);
    grid->addWidget(m_firstCode, 0, 1);
    grid->addWidget(m_btnFirst, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Second Supervisor"), this), 1, 0);
    grid->addWidget(m_secondCode, 1, 1);
    grid->addWidget(m_btnSecond, 1, 2);
    outer->addLayout(grid);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    outer->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setMinimumSize(120, 44);
    ui::setKeyPicture(cancel, QStringLiteral("ESC"));
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    connect(m_btnFirst, &QPushButton::clicked, this, &TfrmWQM811T::authoriseFirst);
    connect(m_btnSecond, &QPushButton::clicked, this, &TfrmWQM811T::authoriseSecond);
    connect(cancel, &QPushButton::clicked, this, &TfrmWQM811T::reject);
}

void TfrmWQM811T::showEvent(QShowEvent* e)
{
    // Only xReturn and the access text are set on showing. The codes, m_first and the button
    // states come from the constructor, which suits the hook below because it builds a new form
    // for each check.
    xReturn = QStringLiteral("START");
    m_access->setText(QStringLiteral("Access: ") + xModCode + QStringLiteral(" [") + QString::number(xAccessNo) +
                      QStringLiteral("]"));
    QDialog::showEvent(e);
}

void TfrmWQM811T::keyPressEvent(QKeyEvent* e)
{
    // A shut button's key comes here (its shortcut takes it otherwise): the order is said.
    if (e->key() == Qt::Key_F2 && !m_btnSecond->isEnabled()) {
        // Accepting the event marks the key as handled, so it does not travel on to a parent
        // widget.
        e->accept();
        setStatus(kFirstSupervisorFirst);
        return;
    }
    if (e->key() == Qt::Key_F1 && !m_btnFirst->isEnabled()) {
        e->accept();
        setStatus(kFirstSupervisorDone);
        return;
    }
    // Other keys keep the standard dialog handling, including Esc, which QDialog turns into a call
    // to reject().
    QDialog::keyPressEvent(e);
}

void TfrmWQM811T::reject()
{
    if (xReturn != QLatin1String("OK"))
        xReturn = QStringLiteral("CANCEL");
    QDialog::reject();
}

void TfrmWQM811T::setStatus(const QString& text) { m_status->setText(text); }

QString TfrmWQM811T::askOne(const QString& message)
{
    SysGlobals& g = Glob();
    // The check leaves the supervisor's code here; a stale code must not pass for a new one.
    g.DocBufStr[0].clear();
    // An empty std::function would throw when called, so it is tested first and counts as a
    // refusal.
    if (!authorise || !authorise(xModCode, xAccessNo, xForceLogIn, message))
        return {};
    // Trimming makes a buffer of blanks come back empty, which the callers treat as not
    // authorised.
    return g.DocBufStr[0].trimmed();
}

void TfrmWQM811T::authoriseFirst()
{
    setStatus(QString());
    const QString code = askOne(QStringLiteral("First of two supervisors"));
    if (code.isEmpty()) {
        setStatus(kNotAuthorised);
        return;
    }
    // The first code is now fixed: its button is shut, so it cannot be replaced while the second
    // supervisor is asked.
    m_first = code;
    m_firstCode->setText(code);
    m_btnFirst->setEnabled(false);
    m_btnSecond->setEnabled(true);
    m_btnSecond->setFocus();
}

void TfrmWQM811T::authoriseSecond()
{
    setStatus(QString());
    // Without a first code there is nothing to compare with, and one supervisor could then pass
    // alone.
    if (m_first.isEmpty())
        return;
    const QString code = askOne(QStringLiteral("Second of two supervisors"));
    // A refusal here, or the same supervisor again, leaves m_first in place, so only the second
    // step has to be repeated.
    if (code.isEmpty()) {
        setStatus(kNotAuthorised);
        return;
    }
    // User codes compare without regard to case, as the user table does.
    if (code.compare(m_first, Qt::CaseInsensitive) == 0) {
        // If the first code is AB1 and the second is ab1, the comparison gives 0 and the second is
        // refused.
        setStatus(kSameSupervisor);
        return;
    }
    m_secondCode->setText(code);
    // Set before accept(), because the hook reads xReturn as soon as the modal run ends.
    xReturn = QStringLiteral("OK");
    accept();
}

void sfg_InstallDoubleSupervisorCheck()
{
    // The form lives on the stack for one modal run. Its inputs are set before that run because
    // showEvent and askOne read them, and the returned string is OK or CANCEL once the dialog has
    // been closed through accept() or reject().
    sfg_SetDoubleSupervisorHook([](const QString& modCode, int accessNo, const QString& forceFlag) {
        TfrmWQM811T form;
        form.xModCode = modCode;
        form.xAccessNo = accessNo;
        form.xForceLogIn = forceFlag;
        ui::execModal(form);
        return form.xReturn;
    });
}

} // namespace till
