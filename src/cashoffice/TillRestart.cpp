#include "cashoffice/TillRestart.h"

#include "cashoffice/TillClose.h"
#include "cashoffice/TillOpen.h"
#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/SysFuncGlobal.h"
#include "core/UnsettledCommit.h"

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
    open.sot_Notice.clear();
    open.sot_OutcomeUnknown = false;
    // A restart kept with an unknown outcome is looked up before another is tried.
    if (const std::optional<bool> kept = sot_SettleKeptOpen()) {
        if (!*kept)
            return RestartResult::OutcomeUnknown;
        sct_Closed();
        return RestartResult::Restarted;
    }

    SqlBatch batch;
    if (!sct_AppendClose(batch))
        return RestartResult::CloseFailed;
    int cashupNo = 0;
    if (!sot_DrawCashupNo(cashupNo))
        return RestartResult::OpenFailed;
    const QString key = sot_NewUnlockKey();
    if (!sot_AppendOpen(batch, cashupNo, key))
        return RestartResult::OpenFailed;
    const SysGlobals& g = Glob();
    // The till row under the new cash-up number is the mark: only this batch writes it.
    const TStoreMark mark = TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, cashupNo}));
    const TStoreOutcome outcome = sfg_StoreMarked(batch, mark, true);
    if (outcome == TStoreOutcome::NotKnown) {
        sfg_RecordUnsettledCommit({kUnsettledTillOpen, g.SessionCO, g.SessionBranch, g.SessionTillNo, QString(),
                                   QString::number(cashupNo), QString()});
        open.sot_OutcomeUnknown = true;
        open.sot_ErrorText = kOpenOutcomeUnknown.arg(cashupNo) + g.LastErrorText;
        return RestartResult::OutcomeUnknown;
    }
    if (outcome == TStoreOutcome::NotStored) {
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
