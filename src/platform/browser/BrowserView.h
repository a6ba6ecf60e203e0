#pragma once
#include <QWebEngineView>

namespace till::browser {

// The web view every till screen shows a page in. The engine draws the page into a child that
// composes through OpenGL, and makes that child only when the page first loads. A window
// created as a plain (raster) window, as a dialog is when it is shown, would then be destroyed
// and made again by Qt: the new one is no longer the modal window (the window below keeps
// blocking the dialog's keys and clicks) and may come up behind it. This view carries such a
// child from the start, so the window that holds it is made for OpenGL when first shown and
// is never made again. Escape with the cursor in the page is the window's Escape.
class TBrowserView : public QWebEngineView {
    Q_OBJECT
public:
    explicit TBrowserView(QWidget* parent = nullptr);
};

} // namespace till::browser
