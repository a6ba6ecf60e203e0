#include "platform/ui/ModalHost.h"

#include "core/SysFuncGlobal.h"
#include "platform/ui/KeyPictures.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

namespace till::ui {

namespace {
ModalHandler& handler()
{
    static ModalHandler h;
    return h;
}
} // namespace

int execModal(QDialog& dialog)
{
    if (handler())
        return handler()(dialog);
    return dialog.exec();
}

void setModalHandler(ModalHandler h) { handler() = std::move(h); }
bool hasModalHandler() { return bool(handler()); }

bool isKeyboardLayout() { return Glob().LayoutMode == QLatin1String("K"); }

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
