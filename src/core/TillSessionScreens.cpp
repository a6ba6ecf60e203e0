/*
 * Forwards the till session's screens and the unlock-key slip to functions installed at run time,
 * kept in one shared set. Each call looks at that set afresh, and an empty entry gives the
 * not-available message or text with a refusing answer.
 */
#include "core/TillSessionScreens.h"

#include "core/NotInBuild.h"

namespace till {

namespace {
TTillSessionRunners& runners()
{
    static TTillSessionRunners installed;
    return installed;
}

// "CANCEL" makes a caller that goes on only with "OK" stop, just as if the cashier had backed out.
QString runOrSayMissing(const std::function<QString()>& runner, const QString& caption)
{
    if (runner)
        return runner();
    sfg_ShowNotAvailable(caption);
    return QStringLiteral("CANCEL");
}
} // namespace

void sfg_SetTillSessionRunners(TTillSessionRunners installed) { runners() = std::move(installed); }

QString sst_RunOpenTill() { return runOrSayMissing(runners().openTill, QStringLiteral("Open Till for Trade")); }
QString sst_RunContinueTrading()
{
    return runOrSayMissing(runners().continueTrading, QStringLiteral("Continue Trading"));
}
QString sst_RunUnlockTill() { return runOrSayMissing(runners().unlockTill, QStringLiteral("Till Unlock Key")); }

bool sst_RunCashupClose()
{
    if (runners().cashupClose)
        return runners().cashupClose();
    sfg_ShowNotAvailable(QStringLiteral("Cashup & Close Till"));
    return false;
}

bool sst_HasUnlockKeyReprint() { return bool(runners().reprintUnlockKey); }

bool sst_ReprintUnlockKey(QString& reason)
{
    // Shows nothing itself; the caller has to display the reason.
    if (!runners().reprintUnlockKey) {
        reason = sfg_NotAvailableText(QStringLiteral("Reprint Till Unlock Key"));
        return false;
    }
    return runners().reprintUnlockKey(reason);
}

} // namespace till
