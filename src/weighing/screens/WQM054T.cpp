// The weight confirmation screen: a weighed item checked on the scale.
#include "weighing/screens/WQM054T.h"

#include "core/ScaleReader.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "weighing/WeightVerification.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace till {

namespace {
// Together with the one-second timer this bounds the wait: ten attempts of up to five readings, so
// at most 50 calls to the scale before the screen gives up.
constexpr int kAttempts = 10;
constexpr int kReadingsPerAttempt = 5;

// Auto-fill is switched on because a child widget does not paint its palette's Window colour by
// itself.
void paint(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
} // namespace

TfrmWQM054T::TfrmWQM054T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM054T"));
    setWindowTitle(QStringLiteral("Item Weight Confirmation"));
    setModal(true);
    setMinimumSize(420, 200);
    auto* layout = new QVBoxLayout(this);
    m_heading = new QLabel(QStringLiteral("Place Item on the Scale "), this);
    m_heading->setObjectName(QStringLiteral("lblHeading"));
    QFont f = m_heading->font();
    f.setPointSize(16);
    f.setBold(true);
    m_heading->setFont(f);
    layout->addWidget(m_heading);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("pnlStatus"));
    auto* pl = new QVBoxLayout(m_panel);
    m_label = new QLabel(QStringLiteral("Waiting...."), m_panel);
    m_label->setObjectName(QStringLiteral("lblStatus"));
    m_label->setFont(f);
    m_label->hide();
    pl->addWidget(m_label);
    layout->addWidget(m_panel, 1);
    m_status = new ui::TillStatusBar(this);
    m_status->setObjectName(QStringLiteral("sbStatus"));
    m_status->addPanel(kItemWeightUnit, 100);
    m_status->addPanel();
    layout->addWidget(m_status);

    m_timer = new ui::TillTimer(this);
    m_timer->setInterval(1000);
    // Single shot, so attempts cannot pile up: attempt() starts the timer again after its readings
    // are done, and the pause is counted from there.
    m_timer->setSingleShot(true);
    connect(m_timer, &ui::TillTimer::OnTimer, this, &TfrmWQM054T::attempt);
}

TfrmWQM054T::~TfrmWQM054T() = default;

bool TfrmWQM054T::ReadScaleSettings()
{
    TScalePortError e;
    if (swv_OpenScalePort(m_port, false, e))
        return true;
    sfg_ShowSystemError(e.code, e.message, e.program, QStringLiteral("ReadScaleSettings"));
    return false;
}

void TfrmWQM054T::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can get more than one show event; the flag keeps a later one from restarting the
    // count and opening the port again.
    if (m_started)
        return;
    m_started = true;
    xReturn = QStringLiteral("START");
    m_attemptsLeft = kAttempts;
    if (!ReadScaleSettings()) {
        xReturn = QStringLiteral("FAILED");
        // Set before the queued finish() runs, so that closeEvent already lets the window close
        // and attempt() would return at once.
        m_closing = true;
        // Closed once the modal run has begun.
        QMetaObject::invokeMethod(
            this, [this] { finish(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    m_timer->start();
}

// Settled means two equal non-zero readings in a row, zeros skipped. 0, 1.250, 0, 1.250 settles on
// the fourth reading; 1.250, 1.255, 1.250, 1.255, 1.250 does not settle and gives false. The
// previous reading is local, so a pair cannot span two attempts. Until a pair is found, xWeight
// holds the latest non-zero reading.
bool TfrmWQM054T::ReadStableWeight(double& weight, QString& text)
{
    double previous = 0;
    for (int reading = 0; reading < kReadingsPerAttempt; ++reading) {
        QString got;
        const double w = sfg_ReadScaleWeight(m_port, got);
        // A zero reading neither settles nor breaks a pair.
        if (w == 0)
            continue;
        if (previous != 0 && w == previous) {
            weight = w;
            text = got;
            return true;
        }
        previous = w;
        xWeight = w;
    }
    return false;
}

void TfrmWQM054T::attempt()
{
    m_timer->stop();
    if (m_closing)
        return;
    m_label->show();
    m_label->setText(QStringLiteral("Waiting... %1").arg(m_attemptsLeft));
    // Lets the new countdown text be painted before the readings hold up the event loop.
    QCoreApplication::processEvents();
    double weight = 0;
    QString text;
    if (ReadStableWeight(weight, text)) {
        // The reading's digits when the scale sent them, else the labelled weight itself.
        bool isNumber = false;
        const double fromText = text.toDouble(&isNumber);
        // Text that is present but not a number counts as a reading of 0 and still goes through
        // the tolerance check.
        confirm(text.isEmpty() ? weight : (isNumber ? fromText : 0));
        return;
    }
    // The label counts from 10 down to 1; the tenth attempt without a stable weight brings the
    // counter to 0 and ends the screen as failed.
    if (--m_attemptsLeft <= 0) {
        xReturn = QStringLiteral("FAILED");
        xWeight = 0;
        finish(QDialog::Rejected);
        return;
    }
    m_timer->start();
}

// Decides the result from one settled reading. With 1.000 kg expected and a tolerance of 10
// percent, 0.950 is accepted at once, while 0.850 turns the panel red and asks for a supervisor.
void TfrmWQM054T::confirm(double reading)
{
    xWeight = reading;
    const double expected = CurrentDocument().Line.Quantity;
    const double t = swv_Tolerance();
    if (swv_WithinTolerance(expected, reading, t)) {
        xReturn = QStringLiteral("OK");
        finish(QDialog::Accepted);
        return;
    }
    paint(m_panel, Qt::red);
    m_label->setText(QStringLiteral("Weight Difference Exceeded"));
    xReturn = QStringLiteral("FAILED");
    // The failed result stands while the supervisor dialog is open; approval puts the reading back
    // into xWeight.
    xWeight = 0;
    Glob().LastErrorText = swv_MismatchText(expected, reading, t);
    sfg_StatusBarReset(m_status, 1);
    sfg_StatusBarMessage(QStringLiteral("Error"), Glob().LastErrorText, m_status, 1);
    if (sfg_AskSupervisor(QStringLiteral("TIL"), 56, QStringLiteral("N"), QString())) {
        xWeight = reading;
        xReturn = QStringLiteral("OK");
        finish(QDialog::Accepted);
        return;
    }
    xReturn = QStringLiteral("FAILED");
    finish(QDialog::Rejected);
}

// The common way out for success, failure and a port that did not open. The flag goes up first, so
// a timer event still to come does no more reading, and the port is released before the modal call
// returns.
void TfrmWQM054T::finish(int result)
{
    m_closing = true;
    m_timer->stop();
    if (m_port.isOpen())
        m_port.close();
    QDialog::done(result);
}

void TfrmWQM054T::reject()
{
    // Esc does nothing: the screen closes by itself.
}

void TfrmWQM054T::closeEvent(QCloseEvent* e)
{
    if (m_closing)
        e->accept();
    else
        e->ignore();
}

} // namespace till
