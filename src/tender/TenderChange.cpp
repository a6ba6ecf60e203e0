/*
 * Decides whether a tender may be accepted and what change it gives. The checks hand back the
 * first refusal as text and an empty string for a pass, so their order settles which message the
 * cashier sees. The rounding from ApplyCentsRounding feeds tender_ChangeAfterRounding, which picks
 * one of its two directions. Nothing is kept between calls.
 */
#include "tender/TenderChange.h"

#include "core/AmountRange.h"
#include "core/SysFuncGen.h"

#include <cmath>

namespace till {

namespace {
double round2(double v) { return sfg_RoundValue(2, v); }
} // namespace

QString tender_CheckTenderAmounts(const TTenderAmounts& amounts, double totalDue)
{
    double tendered = 0;
    for (TenderField f : kAllTenderFields) {
        if (const QString fault = sfg_CheckAmount(amounts[f], tenderFieldCaption(f)); !fault.isEmpty())
            return fault;
        tendered += amounts[f];
    }
    // Fields that pass singly can still add up to more than the range holds, so the sum is checked
    // too.
    if (const QString fault = sfg_CheckAmount(tendered, kTenderedName); !fault.isEmpty())
        return fault;
    return sfg_CheckAmount(totalDue, kTotalDueName, AmountSign::AnySign);
}

QString tender_CheckTenderedTotal(const TTenderTotals& t, const QString& txTp, double minimumDeposit,
                                  bool walletTopUpCheck)
{
    const bool layBye = txTp == QLatin1String("POSLBS");
    if (walletTopUpCheck && t.tendered > t.totalDue)
        return kWalletTopUpExceeds;
    if (!layBye && t.totalDue > t.tendered)
        return kTenderedLess;
    if (t.tendered > round2(t.totalDue + kMaxOverTender))
        return kTenderedOverMax;
    // A lay-bye skips the "less than due" refusal above; it must reach the deposit yet stay below
    // the full value.
    if (layBye) {
        if (round2(minimumDeposit) > t.tendered)
            return kLaybyeBelowDeposit;
        if (t.totalDue <= t.tendered)
            return kLaybyeAtValue;
    }
    return {};
}

QString CheckTenderCaps(const TTenderAmounts& a, double totalDue, bool cardsMayExceed)
{
    const double due = round2(totalDue);
    if (round2(a[TenderField::Cheques]) > due)
        return kChequesOverDue;
    if (!cardsMayExceed && round2(a[TenderField::CreditCards]) > due)
        return kCardsOverDue;
    if (round2(a[TenderField::Transfers]) > due)
        return kTransfersOverDue;
    if (round2(a[TenderField::Wallets]) > due)
        return kWalletsOverDue;
    return {};
}

TCentsRounding ApplyCentsRounding(int unitCents, double cash, double totalDue, double tendered)
{
    TCentsRounding r;
    if (unitCents <= 0 || round2(cash) <= 0)
        return r;
    const double change = round2(round2(tendered) - round2(totalDue));
    if (change <= 0)
        return r;
    // Rounded before the cast because the cast truncates: 0.29 * 100 is just under 29 in binary
    // and would become 28.
    const qint64 cents = qint64(sfg_RoundValue(0, change * 100.0));
    const qint64 m = cents % unitCents;
    if (m == 0)
        return r;
    // Unit 10 and change 12.37: 1237 % 10 leaves 7, so up is 0.07 and down is 0.03.
    r.up = round2(double(m) / 100.0);
    r.down = round2(double(unitCents - m) / 100.0);
    return r;
}

double tender_ChangeAfterRounding(double tendered, double totalDue, const TCentsRounding& rounding, bool roundChangeUp)
{
    double change = round2(tendered - totalDue);
    if (change < 0)
        change = 0;
    // A zero `down` means no rounding applies. Otherwise 12.37 becomes 12.40 with roundChangeUp,
    // or 12.30 without.
    if (rounding.down > 0)
        change = roundChangeUp ? round2(change + rounding.down) : round2(change - rounding.up);
    return change;
}

} // namespace till
