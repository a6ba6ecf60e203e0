#include "platform/ui/ScanTypeAhead.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace till::ui {

void ScanTypeAhead::run(QWidget* field, const QKeyEvent& enter, const std::function<void()>& work)
{
    // A code typed in from the held keys starts a hold of its own; the keys it holds follow
    // those still to be typed, as they came later.
    m_holding = enter.timestamp() != 0;
    m_last = std::max(m_last, enter.timestamp());
    if (m_running) {
        work();
        return;
    }
    m_running = true;
    m_field = field;
    qApp->installEventFilter(this);
    work();
    typeHeldKeys();
    qApp->removeEventFilter(this);
    m_running = false;
    m_holding = false;
    m_heldDown.clear();
    m_last = 0;
}

void ScanTypeAhead::typeHeldKeys()
{
    while (!m_held.isEmpty() && m_field) {
        const HeldKey k = m_held.takeFirst();
        const auto modifiers = Qt::KeyboardModifiers::fromInt(k.modifiers);
        QKeyEvent press(QEvent::KeyPress, k.key, modifiers, k.text);
        press.setTimestamp(k.timestamp);
        QCoreApplication::sendEvent(m_field, &press);
        if (!m_field)
            break;
        QKeyEvent release(QEvent::KeyRelease, k.key, modifiers, k.text);
        release.setTimestamp(k.timestamp);
        QCoreApplication::sendEvent(m_field, &release);
    }
    m_held.clear();
}

bool ScanTypeAhead::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_field || widget->window() == m_field->window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        // The window never saw the press.
        if (!m_heldDown.removeOne(key->key()))
            return false;
        return true;
    }
    if (!m_holding || key->timestamp() == 0)
        return false;
    if (key->timestamp() > m_last + kScannerGapMs) {
        m_holding = false; // a pause: a person at the keys now
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        key->accept(); // no shortcut of the other window takes a scanned key
        return true;
    }
    m_last = std::max(m_last, key->timestamp());
    m_held << HeldKey{key->key(), int(key->modifiers().toInt()), key->text(), key->timestamp()};
    m_heldDown << key->key();
    return true;
}

} // namespace till::ui
