/*
 * Draws two aids for cash devices: a panel of coloured denomination counts and a small message
 * window for the running step. The panel builds its labels once under fixed object names, and
 * apply later finds each one by that name to set count and colour. The message window is created
 * on the first text, reused for later ones and deleted on close, while each text also joins one
 * static list shared by all instances.
 */
#include "core/screens/DeviceWindows.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace till {

namespace {
// Runs parallel to the captions below; the constructor's loop pairs them by index over nine
// entries, so both arrays and the loop bound change together.
const char* const kIndicatorNames[] = {"lblWarnR50", "lblWarnR20", "lblWarnR10", "lblWarnR5", "lblWarnR2",
                                       "lblWarnR1",  "lblWarn50c", "lblWarn20c", "lblWarn10c"};
const char* const kIndicatorCaptions[] = {"R50", "R20", "R10", "R5", "R2", "R1", "50c", "20c", "10c"};
} // namespace

TDispensablePanel::TDispensablePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlDenominations"));
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("D I S P E N S A B L E   I N D I C A T O R S"), this);
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);
    auto* grid = new QGridLayout;
    for (int i = 0; i < 9; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(kIndicatorCaptions[i]), this), 0, i, Qt::AlignCenter);
        auto* l = new QLabel(QStringLiteral("0"), this);
        l->setObjectName(QString::fromLatin1(kIndicatorNames[i]));
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumSize(40, 28);
        // Without this the label would not paint the Window colour that apply sets.
        l->setAutoFillBackground(true);
        grid->addWidget(l, 1, i);
    }
    outer->addLayout(grid);
    auto* legend = new QLabel(QStringLiteral("EMP    LOW     EXIST    HIGH     FULL"), this);
    legend->setObjectName(QStringLiteral("lblLegend"));
    legend->setAlignment(Qt::AlignCenter);
    outer->addWidget(legend);
}

QColor TDispensablePanel::statusColour(int status)
{
    switch (status) {
    case 0:
        return QColor(Qt::red);
    case 1:
        return QColor(Qt::yellow);
    case 2:
        return QColor(Qt::green);
    case 3:
        return QColor(Qt::cyan);
    case 4:
        return QColor(Qt::blue);
    // A status outside 0 to 4 shows grey.
    default:
        return QColor(Qt::gray);
    }
}

QLabel* TDispensablePanel::indicator(const QString& name) const { return findChild<QLabel*>(name); }

void TDispensablePanel::apply(const QList<TDispensableIndicator>& indicators)
{
    for (const TDispensableIndicator& i : indicators) {
        QLabel* l = indicator(i.name);
        // An indicator that has no label here is skipped; the rest still update.
        if (!l)
            continue;
        l->setText(QString::number(i.pieces));
        // Text and background share the colour: the colour is the message, the count is there
        // for whoever selects it.
        QPalette p = l->palette();
        p.setColor(QPalette::Window, statusColour(i.status));
        p.setColor(QPalette::WindowText, statusColour(i.status));
        l->setPalette(p);
    }
}

QStringList& TDeviceMessage::shownTexts()
{
    static QStringList texts;
    return texts;
}

TDeviceMessage::TDeviceMessage() = default;

TDeviceMessage::~TDeviceMessage() { close(); }

void TDeviceMessage::show(const QString& text)
{
    shownTexts() << text;
    if (!m_window) {
        QWidget* owner = QApplication::activeWindow();
        m_window = new QLabel(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_window->setObjectName(QStringLiteral("DeviceMessage"));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->setFixedSize(400, 164);
        m_window->setAlignment(Qt::AlignCenter);
        m_window->setWordWrap(true);
        m_window->setFrameShape(QFrame::Box);
        // 200 and 82 are half of the fixed 400 x 164 size, which puts the window's middle on the
        // screen's.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_window->move(screen->geometry().center() - QPoint(200, 82));
    }
    m_window->setText(text);
    m_window->show();
    // Paints at once rather than waiting for the event loop, which a blocking device step would
    // hold up.
    m_window->repaint();
}

void TDeviceMessage::close()
{
    // Lets close run twice, as when the destructor follows an explicit call; a later show builds a
    // new window.
    if (!m_window)
        return;
    m_window->hide();
    delete m_window;
    m_window = nullptr;
}

} // namespace till
