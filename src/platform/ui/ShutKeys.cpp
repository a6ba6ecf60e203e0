/*
 * Gives a screen's key presses an answer when the button they belong to is shut. Both add forms
 * fill one list, and the filter tests an entry's condition at the moment of the press, so buttons
 * can be shut and opened after they are registered.
 */
#include "platform/ui/ShutKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace till::ui {

ShutKeys::ShutKeys(QWidget* screen) : QObject(screen), m_screen(screen) { screen->installEventFilter(this); }

void ShutKeys::add(QAbstractButton* button, std::function<void()> sayWhy, const QKeySequence& key)
{
    const QKeySequence k = key.isEmpty() ? button->shortcut() : key;
    // The guarded pointer lets the entry outlive its button: a deleted button counts as shut.
    QPointer<QAbstractButton> b(button);
    add(
        k, [b] { return !b || !b->isVisible() || !b->isEnabled(); }, std::move(sayWhy));
}

void ShutKeys::add(const QKeySequence& key, std::function<bool()> shut, std::function<void()> sayWhy)
{
    if (key.isEmpty())
        return;
    m_entries << Entry{key[0], std::move(shut), std::move(sayWhy)};
}

bool ShutKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_screen || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key held down gives its reason once; the repeats pass on to the screen.
    if (key->isAutoRepeat())
        return false;
    // Entries are tried in the order added, and the first one that matches and is shut takes the
    // key.
    for (const Entry& e : m_entries)
        if (e.key == key->keyCombination() && e.shut()) {
            e.sayWhy();
            return true;
        }
    return false;
}

} // namespace till::ui
