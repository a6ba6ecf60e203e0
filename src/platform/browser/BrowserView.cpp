#include "platform/browser/BrowserView.h"

#include <QDialog>
#include <QKeySequence>
#include <QQuickWidget>
#include <QShortcut>

namespace till::browser {

TBrowserView::TBrowserView(QWidget* parent) : QWebEngineView(parent)
{
    // Never shown and given nothing to draw: it only tells Qt, when the window is created,
    // that the window composes OpenGL children.
    auto* surfaceProbe = new QQuickWidget(this);
    surfaceProbe->setObjectName(QStringLiteral("browserSurfaceProbe"));
    surfaceProbe->resize(1, 1);
    surfaceProbe->hide();

    // The page keeps every key it is given, Escape too; Escape is the screen's own key (its
    // cancel), whether the cursor is in the page or on the screen.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->reject();
    });
}

} // namespace till::browser
