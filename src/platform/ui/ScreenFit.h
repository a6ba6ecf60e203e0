#pragma once
#include <QRect>

class QWidget;

namespace till::ui {

// Keeps a window on the screen it opens on: no larger than the screen's free area and wholly
// inside it; a window nobody placed is centred there. execModal does this before every run.
void fitOnScreen(QWidget& window);
// Gives a window the screen's whole free area (the main menu and the sales screen).
void fillScreen(QWidget& window);

// While one stands, a window fitOnScreen places is kept off an area of the screen (a field the
// cashier must still read beneath it): below it, else above it, where the screen has room.
class KeepClear {
public:
    explicit KeepClear(const QRect& globalArea);
    ~KeepClear();
    KeepClear(const KeepClear&) = delete;
    KeepClear& operator=(const KeepClear&) = delete;

private:
    QRect m_before;
};

} // namespace till::ui
