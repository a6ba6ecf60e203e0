#include "cashoffice/TillRestart.h"

#include "cashoffice/TillClose.h"
#include "cashoffice/TillOpen.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"

namespace till {

RestartResult srt_RestartTill(double newFloat, const QString& cashierName)
{
    TCloseTillValues& close = sct();
    TOpenTillValues& open = sot();
    close.sct_CloseMode = 1;
    close.sct_CloseFloat = newFloat;
    // A forced close balances nothing, so it has no over or under to keep.
    close.sct_OverUnder = 0;
    open.sot_OpenFloat = newFloat;
    open.sot_CashierName = cashierName;
    open.sot_ErrorText.clear();

    SqlBatch batch;
    if (!sct_AppendClose(batch))
        return RestartResult::CloseFailed;
    int cashupNo = 0;
    if (!sot_DrawCashupNo(cashupNo))
        return RestartResult::OpenFailed;
    const QString key = sot_NewUnlockKey();
    if (!sot_AppendOpen(batch, cashupNo, key))
        return RestartResult::OpenFailed;
    if (!tData().til_ExecSQL(batch, true)) {
        // Neither the close nor the open is stored: the old session is still the till's.
        const QString guard = tData().rowGuardFailure();
        if (guard == kTillAlreadyOpen) {
            open.sot_ErrorText = guard;
            return RestartResult::OpenFailed;
        }
        close.sct_ErrorText = guard.isEmpty() ? Glob().LastErrorText : guard;
        return RestartResult::CloseFailed;
    }
    sct_Closed();
    sot_Opened(cashupNo, key);
    return RestartResult::Restarted;
}

} // namespace till
