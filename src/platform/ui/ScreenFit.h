#pragma once

class QWidget;

namespace till::ui {

// Keeps a window on the screen it opens on: no larger than the screen's free area and wholly
// inside it; a window nobody placed is centred there. execModal does this before every run.
void fitOnScreen(QWidget& window);
// Gives a window the screen's whole free area (the main menu and the sales screen).
void fillScreen(QWidget& window);

} // namespace till::ui
