// The unlock-key screen: a locked till waits for its session's unlock key.
#include "cashoffice/screens/WQM812T.h"

#include "cashoffice/TillUnlock.h"
#include "cashoffice/UnlockKeySlip.h"
#include "cashoffice/screens/PickupScreenKit.h"
#include "core/Clock.h"
#include "core/SuperAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Keeps a locked till behind a modal dialog until its unlock key is accepted, and leaves the
// outcome in xReturn for the caller. An entry passes from the field through stu_KeyOfEntry into
// the shared stu() state, is looked up, and is handed to stu_UnlockTill once the lookup succeeds.
// Failed lookups add up and, from the fifth in a row, put a wait between tries. A right drag on
// the picture takes a separate path that re-prints the key. m_busy stops either path, or Cancel,
// from starting while another is still at work.
const QString kUnit = QStringLiteral("WQM812T");
const QString kReprintTitle = QStringLiteral("UnLock Key");
const QString kReprintQuestion = QStringLiteral("Re-Print Un-Lock Key?");
const QString kSupervisorNeeded = QStringLiteral("A supervisor must authorise the re-print of the Un-Lock key.");
// A swipe: at least this far to the right, and more across than up or down.
constexpr int kSwipeDistance = 80;
} // namespace

TfrmWQM812T::TfrmWQM812T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM812T"));
    setWindowTitle(QStringLiteral("Till Unlock Key"));
    setModal(true);
    resize(620, 380);

    lblBanner = new QLabel(QStringLiteral(" T H I S    T I L L    I S    L O C K E D "), this);
    lblBanner->setObjectName(QStringLiteral("lblBanner"));
    lblBanner->setAlignment(Qt::AlignCenter);
    QFont big = lblBanner->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lblBanner->setFont(big);

    imgUnlock = new QLabel(this);
    imgUnlock->setObjectName(QStringLiteral("imgUnlock"));
    imgUnlock->setMinimumSize(160, 120);
    imgUnlock->setAlignment(Qt::AlignCenter);
    imgUnlock->setText(QStringLiteral("\U0001F512"));
    imgUnlock->setFrameShape(QFrame::StyledPanel);
    // A QLabel has no swipe signal, so its mouse events are caught in eventFilter.
    imgUnlock->installEventFilter(this);

    auto* prompt = new QLabel(QStringLiteral("SCAN your Un-Lock key"), this);
    edUnlockKey = new QLineEdit(this);
    edUnlockKey->setObjectName(QStringLiteral("edUnlockKey"));
    sfg_PrepareTillEdit(edUnlockKey, true, 20);
    QFont bold = edUnlockKey->font();
    bold.setBold(true);
    edUnlockKey->setFont(bold);
    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setWordWrap(true);

    btnProceed = new QPushButton(QStringLiteral("  &Proceed"), this);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnCancel = new QPushButton(QStringLiteral("  &Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnProceed, btnCancel}) {
        b->setMinimumSize(140, 52);
        // Enter in the field already reaches btnProceedClick through returnPressed; an
        // auto-default button could be pressed by the same Enter.
        b->setAutoDefault(false);
    }
    sfg_NoDefaultButtons(this);

    auto* entry = new QVBoxLayout;
    entry->addWidget(prompt);
    entry->addWidget(edUnlockKey);
    entry->addWidget(lblWait);
    entry->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(imgUnlock);
    middle->addLayout(entry, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    buttons->addWidget(btnProceed);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lblBanner);
    outer->addLayout(middle, 1);
    outer->addLayout(buttons);

    connect(btnProceed, &QPushButton::clicked, this, &TfrmWQM812T::btnProceedClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM812T::btnCancelClick);
    connect(edUnlockKey, &QLineEdit::returnPressed, this, &TfrmWQM812T::btnProceedClick);
}

void TfrmWQM812T::showEvent(QShowEvent* e)
{
    // A dialog shown again starts from "START" and not from its last outcome. The wrong-key count
    // and any running wait are kept.
    QDialog::showEvent(e);
    xReturn = QStringLiteral("START");
    edUnlockKey->setFocus();
}

void TfrmWQM812T::backToTheField()
{
    edUnlockKey->clear();
    edUnlockKey->setFocus();
}

void TfrmWQM812T::btnProceedClick()
{
    if (m_busy)
        return;
    const QString entry = edUnlockKey->text().trimmed();
    // A lone "0" is treated like an empty field: it is neither looked up nor counted as a wrong
    // key.
    if (entry.isEmpty() || entry == QLatin1String("0")) {
        sco_SayKeyShut(QStringLiteral("There is no unlock key to check: scan or type the till's unlock key first."));
        edUnlockKey->setFocus();
        return;
    }
    // After a run of wrong keys each try waits its turn, so keys cannot be tried by the hundred.
    const QDateTime now = Clock::now();
    if (m_wrongKeys >= kFreeTries && now < m_nextTry) {
        // Rounds up, so a running wait never reads 0 seconds: 4200 ms left gives 5199 / 1000 = 5,
        // and 1 ms gives 1. An entry made during the wait is dropped without a lookup and does not
        // lengthen the wait.
        const qint64 seconds = (now.msecsTo(m_nextTry) + 999) / 1000;
        lblWait->setText(QStringLiteral("Too many wrong keys: try again in %1 seconds.").arg(seconds));
        backToTheField();
        return;
    }
    m_busy = true;
    // LookupTillUnlockKey takes no argument, so the key has to be in stu() before the call.
    stu().Key = stu_KeyOfEntry(entry);
    if (!LookupTillUnlockKey()) {
        ++m_wrongKeys;
        // Four wrong keys cost nothing; the fifth starts a wait of 5 seconds. The count stays at
        // the limit or above until a key succeeds, so each later wrong key starts a new wait.
        if (m_wrongKeys >= kFreeTries) {
            m_nextTry = now.addSecs(kWaitSeconds);
            lblWait->setText(QStringLiteral("Too many wrong keys: try again in %1 seconds.").arg(kWaitSeconds));
        }
        sfg_ShowWarning(stu().ErrorText);
        backToTheField();
        m_busy = false;
        return;
    }
    // The key was found here, so a failed unlock leaves the wrong-key count and the wait as they
    // were.
    if (!stu_UnlockTill(stu().Key)) {
        backToTheField();
        m_busy = false;
        return;
    }
    m_wrongKeys = 0;
    lblWait->clear();
    // Set before accept(), so the caller finds it as soon as the dialog returns.
    xReturn = QStringLiteral("OK");
    m_busy = false;
    accept();
}

void TfrmWQM812T::btnCancelClick()
{
    if (m_busy)
        return;
    xReturn = QStringLiteral("CANCEL");
    // Names the base class because this class's reject() calls btnCancelClick; an unqualified call
    // would recurse without end.
    QDialog::reject();
}

void TfrmWQM812T::reject()
{
    // Esc and the window's close are Cancel.
    btnCancelClick();
}

void TfrmWQM812T::imgUnlockSwipeRight()
{
    if (m_busy)
        return;
    m_busy = true;
    // The key opens the till: only a supervisor may have it printed again.
    if (!ssv_Authorise(QStringLiteral("TIL"), 521, QStringLiteral("Y"), kReprintQuestion)) {
        // A refusal leaves the typed entry in the field; the path past authorisation ends by
        // clearing it, whether or not a slip was printed.
        lblWait->setText(kSupervisorNeeded);
        m_busy = false;
        return;
    }
    if (sfg_AskYesNo(kReprintTitle, kReprintQuestion)) {
        QString error;
        if (!suk_PrintUnLockKey(Glob().SessionTillNo, QStringLiteral("Y"), error))
            sfg_ShowWarning(error);
    }
    m_busy = false;
    backToTheField();
}

bool TfrmWQM812T::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgUnlock) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_pressed = true;
            // Press and release are consumed here, so the label does not handle them itself.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            // Both points are relative to the picture. Qt keeps sending the mouse to the pressed
            // widget until release, so a drag may end outside it. A move of 100 right and 30 down
            // counts; 100 right and 100 down does not, nor does 79 right.
            const QPoint moved = static_cast<QMouseEvent*>(event)->position().toPoint() - m_pressAt;
            if (moved.x() >= kSwipeDistance && std::abs(moved.y()) < moved.x())
                imgUnlockSwipeRight();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace till
