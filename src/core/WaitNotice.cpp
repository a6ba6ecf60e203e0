/*
 * Composes the notice for a wait and passes it to an installed display function, each notice
 * restoring the previous text when it ends.
 */
#include "core/WaitNotice.h"

#include <QCoreApplication>
#include <QThread>

namespace till {

namespace {
TWaitNoticeShow& shower()
{
    static TWaitNoticeShow show;
    return show;
}
QString& current()
{
    static QString text;
    return text;
}
void show(const QString& text)
{
    // Remembered even with no display installed, because nested notices restore from it.
    current() = text;
    if (shower())
        shower()(text);
}
} // namespace

QString sfg_WaitNoticeText(const QString& waitingFor, int atMostMs)
{
    // Rounds up so the promised limit is never too short: 1500 ms gives 2 seconds.
    const int seconds = (atMostMs + 999) / 1000;
    return QStringLiteral("Waiting for %1 to answer - at most %2 %3. Please wait.")
        .arg(waitingFor)
        .arg(seconds)
        .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

void sfg_SetWaitNoticeShow(TWaitNoticeShow s) { shower() = std::move(s); }
bool sfg_HasWaitNoticeShow() { return bool(shower()); }
QString sfg_WaitNoticeNow() { return current(); }

TWaitNotice::TWaitNotice(const QString& waitingFor, int atMostMs) : m_before(current())
{
    // Only the screens' thread shows anything.
    QCoreApplication* app = QCoreApplication::instance();
    if (waitingFor.trimmed().isEmpty() || atMostMs <= 0 || !app || QThread::currentThread() != app->thread())
        return;
    m_shown = true;
    show(sfg_WaitNoticeText(waitingFor.trimmed(), atMostMs));
}

TWaitNotice::~TWaitNotice()
{
    // The outermost wait restores an empty text, which ends the display.
    if (m_shown)
        show(m_before);
}

} // namespace till
