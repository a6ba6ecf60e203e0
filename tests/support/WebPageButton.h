#pragma once
#include "support/EventWait.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace till::test {

// The centre of the page's "Buy" button in the view, once the page shows it.
inline bool sfgt_PageButton(QWebEngineView* view, QPoint& centre, int boundMs = kEventWaitMs)
{
    if (!view)
        return false;
    // The page's answers may come after a failed wait: they land in state of their own.
    auto answer = std::make_shared<QString>();
    auto asking = std::make_shared<bool>(false);
    // A question asked while the page was still being loaded may never be answered: it is
    // asked again after a while.
    QElapsedTimer asked;
    const bool found = sfgt_WaitUntil(
        [&] {
            if (!answer->isEmpty())
                return true;
            if (!*asking || asked.elapsed() > 500) {
                *asking = true;
                asked.start();
                view->page()->runJavaScript(QStringLiteral("(function () { var b = document.getElementById('buy');"
                                                           " if (!b) return ''; var r = b.getBoundingClientRect();"
                                                           " return Math.round(r.left + r.width / 2) + ',' +"
                                                           " Math.round(r.top + r.height / 2); })()"),
                                            [answer, asking](const QVariant& v) {
                                                *answer = v.toString();
                                                *asking = false;
                                            });
            }
            return false;
        },
        boundMs);
    if (!found)
        return false;
    const QStringList xy = answer->split(QLatin1Char(','));
    centre = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
    return true;
}

} // namespace till::test
