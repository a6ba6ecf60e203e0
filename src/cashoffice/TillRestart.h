#pragma once
#include <QString>

namespace till {

// The auto-restart of a session left open since another day: the forced close of the old
// session and the open of the new one commit in one unit of work (only the cash-up number is
// drawn first), so a failure leaves the old session open and the restart can be tried again.

enum class RestartResult {
    Restarted,
    CloseFailed, // sct().sct_ErrorText says why; nothing stored
    OpenFailed, // sot().sot_ErrorText says why; nothing stored but the drawn number
    // The commit's outcome is not known (sot().sot_ErrorText says so): kept for the next
    // restart, open or start of the till to look up.
    OutcomeUnknown,
};

// The new session's float closes the old one (it stays in the till) and opens the new one.
// The executor's dialog shows a failed batch.
RestartResult srt_RestartTill(double newFloat, const QString& cashierName);

} // namespace till
