// While the till waits for an outside party (the switch, a wallet, the loyalty platform), the
// cashier is told what it waits for and for how long at most, with a busy cursor. The screens
// install how it is shown; without them nothing shows.
#pragma once
#include <QString>
#include <functional>

namespace till {

// The text of a wait: "Waiting for Celbux to answer - at most 20 seconds. Please wait."
QString sfg_WaitNoticeText(const QString& waitingFor, int atMostMs);

// Shows `text` for the wait (empty: the wait is over). Nested waits show the innermost.
using TWaitNoticeShow = std::function<void(const QString& text)>;
void sfg_SetWaitNoticeShow(TWaitNoticeShow show);
bool sfg_HasWaitNoticeShow();
// The text shown now (empty when no wait runs).
QString sfg_WaitNoticeNow();

// One wait, from construction to destruction. `waitingFor` empty or atMostMs 0 or less: nothing shows.
class TWaitNotice {
public:
    TWaitNotice(const QString& waitingFor, int atMostMs);
    ~TWaitNotice();
    TWaitNotice(const TWaitNotice&) = delete;
    TWaitNotice& operator=(const TWaitNotice&) = delete;

private:
    QString m_before;
    bool m_shown = false;
};

} // namespace till
