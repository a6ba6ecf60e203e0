// "Zuridude Rewards: Process Payloads": the one screen that sends a loyalty transaction.
#include "wallets/loyalty/screens/WQM003TE.h"

#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace till {

namespace {
// Runs one loyalty payload behind a wait screen that the user cannot dismiss. Timers drive it in a
// fixed chain: showEvent starts Timer1, which starts tmBeforeRequest, which calls runPayload, so
// the request begins about three seconds after the screen appears. The payload reports through
// ShowResult, which recolours the ring and starts tmAfterResult, and that timer calls finish. The
// input fields must be set before the request starts, and the outcome is read from xStatusCode,
// xErrorMsg and xOutcomeWritten, since the dialog result is Accepted either way.
constexpr int kSegments = 12;
}

TProgressRing::TProgressRing(QWidget* parent)
    : QWidget(parent), m_active(QColor(0, 120, 215)), m_inactive(QColor(200, 200, 200))
{
    setMinimumSize(64, 64);
}

// The remainder wraps the highlighted segment from 11 back to 0; update() only schedules the
// repaint.
void TProgressRing::step()
{
    m_position = (m_position + 1) % kSegments;
    update();
}

// Passing the same colour twice makes the whole ring uniform, which is how ShowResult turns it
// into a result sign.
void TProgressRing::setColours(const QColor& active, const QColor& inactive)
{
    m_active = active;
    m_inactive = inactive;
    update();
}

void TProgressRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin equals the pen width, as half the stroke falls outside the box on each side. A 64
    // by 64 widget gets a box of 56 placed at 4, 4.
    const int side = qMin(width(), height()) - 8;
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Segment 0 starts at the top, and the negative span runs clockwise, so segment 3 starts at
    // the right. The step of 30 degrees is 360 divided by kSegments, so the two must change
    // together.
    for (int i = 0; i < kSegments; ++i) {
        QPen pen(i == m_position ? m_active : m_inactive, 8, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        // Qt's angles are sixteenths of a degree; each segment leaves a small gap.
        p.drawArc(box, (90 - i * 30) * 16, -24 * 16);
    }
}

TfrmWQM003TE::TfrmWQM003TE(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM003TE"));
    setWindowTitle(QStringLiteral("Zuridude Rewards: Process Payloads"));
    // Customised hints with only a title leave out the close button, in line with closeEvent and
    // reject, which refuse to close early.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* outer = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("ZURIDUDE REWARDS"), this);
    QFont big = header->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 6);
    header->setFont(big);
    header->setAlignment(Qt::AlignCenter);
    outer->addWidget(header);
    AdvCircularProgress1 = new TProgressRing(this);
    AdvCircularProgress1->setObjectName(QStringLiteral("AdvCircularProgress1"));
    outer->addWidget(AdvCircularProgress1, 0, Qt::AlignHCenter);
    lblAction = new QLabel(QStringLiteral("Processing Please Wait..."), this);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    lblAction->setAlignment(Qt::AlignCenter);
    outer->addWidget(lblAction);
    lblInfinity = new QLabel(this);
    lblInfinity->setObjectName(QStringLiteral("lblInfinity"));
    lblInfinity->setFont(big);
    lblInfinity->setAlignment(Qt::AlignCenter);
    lblInfinity->setVisible(false);
    outer->addWidget(lblInfinity);
    lblClose = new QLabel(QStringLiteral("THIS SCREEN WILL CLOSE AUTOMATICALLY"), this);
    lblClose->setObjectName(QStringLiteral("lblClose"));
    lblClose->setAlignment(Qt::AlignCenter);
    outer->addWidget(lblClose);
    sbStatus = new ui::TillStatusBar(this);
    sbStatus->addPanel(QStringLiteral("WQM003TE"), 80);
    sbStatus->addPanel(QStringLiteral("Zuridude Rewards"));
    outer->addWidget(sbStatus);

    Timer1 = new ui::TillTimer(this);
    Timer1->setInterval(1000);
    tmBeforeRequest = new ui::TillTimer(this);
    tmBeforeRequest->setInterval(2000);
    // Single shot, so the payload is started once and not again every two seconds while the screen
    // is open.
    tmBeforeRequest->setSingleShot(true);
    tmAfterResult = new ui::TillTimer(this);
    tmAfterResult->setInterval(3000);
    tmAfterResult->setSingleShot(true);
    tmRing = new ui::TillTimer(this);
    tmRing->setInterval(100);
    connect(Timer1, &ui::TillTimer::OnTimer, this, &TfrmWQM003TE::Timer1Timer);
    connect(tmBeforeRequest, &ui::TillTimer::OnTimer, this, &TfrmWQM003TE::runPayload);
    connect(tmAfterResult, &ui::TillTimer::OnTimer, this, &TfrmWQM003TE::finish);
    connect(tmRing, &ui::TillTimer::OnTimer, AdvCircularProgress1, &TProgressRing::step);
}

void TfrmWQM003TE::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A second show event must not restart the timers, as that would send the payload again.
    if (m_shown)
        return;
    m_shown = true;
    lblAction->setText(slp_ActionText(slp_PayloadKind(xType)));
    tmRing->start();
    Timer1->start();
}

void TfrmWQM003TE::Timer1Timer()
{
    // Timer1 is not set to single shot, so it is stopped by hand; otherwise each tick would
    // restart the delay before the request.
    Timer1->stop();
    tmBeforeRequest->start();
}

// Copies the inputs into the payload, runs it and takes the results over once Run returns. The
// callback may capture this because the payload is local and gone when the method ends.
void TfrmWQM003TE::runPayload()
{
    TLoyaltyPayload payload(xType);
    payload.withOutcome = xWithOutcome;
    payload.confirmedKey = xConfirmedKey;
    payload.drawDocNo = xDrawDocNo;
    payload.linkChecked = xLinkChecked;
    payload.Run([this](bool success) { ShowResult(success); });
    xStatusCode = payload.xStatusCode;
    xErrorMsg = payload.xErrorMsg;
    xOutcomeWritten = payload.outcomeWritten;
    // An inactive result timer means there is no result display to wait for, so the screen closes
    // at once instead of staying open for good.
    if (!tmAfterResult->isActive())
        finish();
}

void TfrmWQM003TE::ShowResult(bool success)
{
    tmRing->stop();
    AdvCircularProgress1->setColours(success ? kRingSuccess : kRingFailure, success ? kRingSuccess : kRingFailure);
    lblInfinity->setText(success ? QStringLiteral("SUCCESS!") : QStringLiteral("FAILED!"));
    lblInfinity->setVisible(true);
    // Run has not returned yet, so pending paint events are handled here to put the result on the
    // screen.
    QCoreApplication::processEvents();
    tmAfterResult->start();
}

void TfrmWQM003TE::finish()
{
    // Set before done(), because closeEvent and reject turn away any attempt to close while it is
    // false.
    m_done = true;
    tmRing->stop();
    done(QDialog::Accepted);
}

void TfrmWQM003TE::keyPressEvent(QKeyEvent* e)
{
    // No keys: the screen closes itself once the payload is done.
    e->accept();
}

void TfrmWQM003TE::closeEvent(QCloseEvent* e)
{
    if (m_done)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

// Guards the remaining way out: a reject() that arrives while the payload is running is dropped,
// so the caller cannot get control back before the results are filled in.
void TfrmWQM003TE::reject()
{
    if (m_done)
        QDialog::reject();
}

} // namespace till
