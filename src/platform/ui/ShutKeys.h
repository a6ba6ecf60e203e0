// The keys of a screen's buttons that are shut: each says why instead of doing nothing.
#pragma once
#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QAbstractButton;
class QWidget;

namespace till::ui {

// A button's shortcut fires only while the button is shown and enabled; otherwise its key
// goes on to the screen, where this filter gives it to the reason the screen names. A key
// the screen's own widgets take (text typed into a field) never reaches it.
class ShutKeys : public QObject {
public:
    explicit ShutKeys(QWidget* screen);
    // `key` (the button's shortcut when empty) answers with `sayWhy` while `button` is shut.
    void add(QAbstractButton* button, std::function<void()> sayWhy, const QKeySequence& key = QKeySequence());
    // `key` answers with `sayWhy` while `shut` holds.
    void add(const QKeySequence& key, std::function<bool()> shut, std::function<void()> sayWhy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QKeyCombination key;
        std::function<bool()> shut;
        std::function<void()> sayWhy;
    };
    QWidget* m_screen;
    QList<Entry> m_entries;
};

} // namespace till::ui
