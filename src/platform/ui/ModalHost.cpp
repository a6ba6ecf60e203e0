#include "platform/ui/ModalHost.h"
#include "platform/ui/ScreenFit.h"

#include "platform/session/UiSession.h"
#include "platform/ui/KeyPictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QWindow>

#ifdef TILL_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace till::ui {

namespace {
ModalHandler& handler()
{
    static ModalHandler h;
    return h;
}
} // namespace

namespace {
QRect& keptClear()
{
    static QRect area;
    return area;
}

QRect freeArea(const QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

void fitOnScreen(QWidget& window)
{
    const QRect area = freeArea(window);
    if (area.isEmpty())
        return;
    // A window never sized yet takes its layout's size first, as showing it would; one sized
    // smaller than its layout now needs (a panel shown since) grows to it before it is placed.
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();
    QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    if (QLayout* layout = window.layout()) {
        layout->activate();
        least = least.expandedTo(layout->totalMinimumSize());
        // Wrapped text needs more lines at a narrower width than the minimum counts.
        if (layout->hasHeightForWidth())
            least.setHeight(qMax(least.height(), layout->totalHeightForWidth(qMax(window.width(), least.width()))));
    }
    if (window.width() < least.width() || window.height() < least.height())
        window.resize(window.size().expandedTo(least));
    // The frame counts once the window system has given it one.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QSize frameExtra(frame.width() - client.width(), frame.height() - client.height());
    const QSize size = client.size().boundedTo(area.size() - frameExtra);
    if (size != client.size())
        window.resize(size);
    QRect placed(frame.topLeft(), size + frameExtra);
    if (!window.testAttribute(Qt::WA_Moved))
        placed.moveCenter(area.center());
    // Pulled back inside from the right and bottom first, so the top-left corner stays on screen.
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    // Off the area kept clear, where the screen has room for it.
    if (const QRect keep = keptClear(); !keep.isEmpty() && placed.intersects(keep)) {
        constexpr int gap = 4;
        QRect below = placed, above = placed;
        below.moveTop(keep.bottom() + 1 + gap);
        above.moveBottom(keep.top() - 1 - gap);
        if (area.contains(below))
            placed = below;
        else if (area.contains(above))
            placed = above;
    }
    if (placed.topLeft() != frame.topLeft() || !window.testAttribute(Qt::WA_Moved))
        window.move(placed.topLeft());
}

KeepClear::KeepClear(const QRect& globalArea) : m_before(keptClear()) { keptClear() = globalArea; }

KeepClear::~KeepClear() { keptClear() = m_before; }

void fillScreen(QWidget& window)
{
    const QRect area = freeArea(window);
    if (!area.isEmpty())
        window.setGeometry(area);
}

namespace {
void giveKeyboardBack(QWidget& screen)
{
    QWindow* window = screen.windowHandle();
    if (!window)
        return;
    window->requestActivate();
#ifdef TILL_HAVE_XCB
    // The toolkit asks at the last time it heard from the server, which loses to a window
    // that took the keyboard later; the server's own time does not.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }
#endif
}
} // namespace

int execModal(QDialog& dialog)
{
    fitOnScreen(dialog);
    if (handler())
        return handler()(dialog);
    QPointer<QWidget> before = QApplication::activeWindow();
    const int result = dialog.exec();
    // The keyboard goes back to the screen the dialog stood over: without a window manager
    // nothing else gives it back (a closed browser window leaves it with no window at all,
    // while the toolkit still counts that screen active), and that screen's keys would stop
    // answering until it is clicked.
    if (before && before != &dialog && before->isVisible())
        giveKeyboardBack(*before);
    return result;
}

void setModalHandler(ModalHandler h) { handler() = std::move(h); }
bool hasModalHandler() { return bool(handler()); }

bool isKeyboardLayout() { return uiSession().keyboardLayout(); }

void setKeyPicture(QAbstractButton* button, const QString& key)
{
    if (!button)
        return;
    if (!isKeyboardLayout()) {
        button->setIcon(QIcon());
        button->setProperty("keyPicture", QString());
        return;
    }
    if (MainMenuKBImages().indexOf(key) >= 0) {
        sfg_SetKeyButtonImage(button, key);
        button->setProperty("keyPicture", key);
        return;
    }
    // A key the shared list lacks: a key-cap drawn with its name.
    QPixmap pix(48, 24);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1.5));
    p.setBrush(QColor(245, 245, 245));
    p.drawRoundedRect(QRectF(1, 1, 46, 22), 4, 4);
    QFont f = p.font();
    f.setPixelSize(key.size() > 3 ? 10 : 12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(pix.rect(), Qt::AlignCenter, key);
    p.end();
    button->setIcon(QIcon(pix));
    button->setIconSize(pix.size());
    button->setProperty("keyPicture", key);
}

TillTimer::TillTimer(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &TillTimer::OnTimer);
}

void TillTimer::start()
{
    m_running = true;
    if (!s_drivenByHand)
        m_timer.start();
}

void TillTimer::stop()
{
    m_running = false;
    m_timer.stop();
}

void TillTimer::fire()
{
    if (m_timer.isSingleShot()) {
        m_running = false;
        m_timer.stop();
    }
    Q_EMIT OnTimer();
}

} // namespace till::ui
