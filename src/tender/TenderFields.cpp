/*
 * Lays out the payment fields of the tender screen and polices the amounts entered in them.
 * GetTenderTypes reads the tender types in display order, and SetupTenderFields matches that list
 * with the user's profile to decide which fields show, where they stand and how they behave. While
 * amounts are entered, CheckFieldLimit judges a single field and CalculateTendered works out the
 * total and balance. Apart from the type list kept by GetTenderTypes, results depend only on the
 * arguments.
 */
#include "tender/TenderFields.h"

#include "core/AmountRange.h"
#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/Schema.h"

namespace till {

namespace {
double round2(double v) { return sfg_RoundValue(2, v); }
bool yes(const QString& v) { return v == QLatin1String("Y"); }

// The fixed tenders and the user's right to each.
struct FixedTender {
    const char* code;
    TenderField field;
    // A pointer to the profile's member, so one loop can read a different right for each row of
    // the table.
    QString TUserProfile::*right;
};
const FixedTender kFixedTenders[] = {
    {"CA", TenderField::Cash, &TUserProfile::AllowCash},
    {"CQ", TenderField::Cheques, &TUserProfile::AllowCheques},
    {"CR", TenderField::CreditCards, &TUserProfile::AllowCreditCards},
    {"VC", TenderField::Vouchers, &TUserProfile::AllowVouchers},
    {"TR", TenderField::Transfers, &TUserProfile::AllowTransfers},
    {"WL", TenderField::Wallets, &TUserProfile::AllowWallets},
};
} // namespace

// Gives 1 to 4 for the user-defined tenders and 0 for the rest; SetupTenderFields uses the 0 to
// tell the two kinds apart.
int userTenderNumber(TenderField f)
{
    switch (f) {
    case TenderField::Tender1:
        return 1;
    case TenderField::Tender2:
        return 2;
    case TenderField::Tender3:
        return 3;
    case TenderField::Tender4:
        return 4;
    default:
        return 0;
    }
}

// Numbers outside 1 to 4 also land on Tender4, so callers must keep to that range.
TenderField userTenderField(int n)
{
    switch (n) {
    case 1:
        return TenderField::Tender1;
    case 2:
        return TenderField::Tender2;
    case 3:
        return TenderField::Tender3;
    default:
        return TenderField::Tender4;
    }
}

QString tenderControlName(TenderField f)
{
    switch (f) {
    case TenderField::Cash:
        return QStringLiteral("edCash");
    case TenderField::Cheques:
        return QStringLiteral("edCheques");
    case TenderField::CreditCards:
        return QStringLiteral("edCreditCards");
    case TenderField::Vouchers:
        return QStringLiteral("edVouchers");
    case TenderField::Transfers:
        return QStringLiteral("edTransfers");
    case TenderField::Wallets:
        return QStringLiteral("edWallets");
    case TenderField::InfAmount:
        return QStringLiteral("edInfAmount");
    default:
        return QStringLiteral("edTenderType%1").arg(userTenderNumber(f));
    }
}

QString tenderFieldCaption(TenderField f)
{
    switch (f) {
    case TenderField::Cash:
        return QStringLiteral("Cash");
    case TenderField::Cheques:
        return QStringLiteral("Cheques");
    case TenderField::CreditCards:
        return QStringLiteral("Credit Cards");
    case TenderField::Vouchers:
        return QStringLiteral("Vouchers");
    case TenderField::Transfers:
        return QStringLiteral("Transfers");
    case TenderField::Wallets:
        return QStringLiteral("Wallets");
    case TenderField::InfAmount:
        return QStringLiteral("Zuridude Rewards");
    default:
        return QStringLiteral("Tender %1").arg(userTenderNumber(f));
    }
}

// Fills the list from the kept copy when its mark still holds, else from SysTender. On false the
// error has already been shown and the list is empty, because it is cleared first.
bool GetTenderTypes(QList<TTenderType>& types)
{
    types.clear();
    // Every tender shows the same types until SysTender changes (its change counter): the
    // list is kept with the mark it was read under.
    static TLoadMark keptMark;
    static QList<TTenderType> kept;
    TLoadMark now;
    if (sfg_LoadStillHolds(keptMark, QString::fromLatin1(kTendersCounter), Glob().SessionCO, now)) {
        types = kept;
        return true;
    }
    // The old copy is dropped before reading, so a failed or empty read leaves nothing kept and
    // the next call queries again.
    keptMark = TLoadMark();
    kept.clear();
    // SetupTenderFields places fields in the order of this list, so DisplaySeq decides their place
    // on screen; RecID settles ties.
    TillQuery q(QStringLiteral("SELECT TenderType, TenderDesc, DisplaySeq FROM SysTender WHERE CO = ? "
                               "ORDER BY DisplaySeq, RecID"),
                {Glob().SessionCO});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("003T-004"), kTenderTypesReadError + QLatin1Char('\n') + q.error(),
                            kTenderUnit, QStringLiteral("GetTenderTypes"));
        return false;
    }
    while (q.next())
        types.push_back({q.str(QStringLiteral("TenderType")), q.str(QStringLiteral("TenderDesc")),
                         q.toInt(QStringLiteral("DisplaySeq"))});
    // No rows counts as a failure and is not kept, since the tender screen would have no fields to
    // offer.
    if (types.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("003T-003"), kNoTenderTypes, kTenderUnit, QStringLiteral("GetTenderTypes"));
        return false;
    }
    // Without a valid mark there would be nothing to compare later, so the list is returned but
    // not kept.
    if (now.valid) {
        keptMark = now;
        kept = types;
    }
    return true;
}

// Works in two passes: the first walks the types and gives permitted fields their place, the
// second sets how the shown fields behave. Codes and captions are filled in beforehand for hidden
// fields as well. A cash return without the card terminal leaves early with a single field.
TTenderLayout SetupTenderFields(const TTenderLayoutInput& in)
{
    TTenderLayout out;
    for (TenderField f : kAllTenderFields) {
        out[f].caption = tenderFieldCaption(f);
        if (userTenderNumber(f) > 0)
            out[f].code = in.profile.tenderType(userTenderNumber(f));
    }
    for (const FixedTender& t : kFixedTenders)
        out[t.field].code = QString::fromLatin1(t.code);
    // A user tender takes its caption from the first type with its code; without a match it keeps
    // the plain "Tender n" caption.
    for (int n = 1; n <= 4; ++n)
        for (const TTenderType& type : in.types)
            if (type.TenderType == in.profile.tenderType(n)) {
                out[userTenderField(n)].caption = type.TenderDesc;
                break;
            }

    // The loyalty field stays hidden unless the platform is on, the card-holder has at least
    // one unit to redeem and the document is not a return.
    TTenderFieldLayout& inf = out[TenderField::InfAmount];
    // The balance is rounded before the comparison, so 0.996 counts as 1.00 and shows the field,
    // while 0.994 does not.
    inf.visible = in.loyaltyOn && round2(in.loyaltyBalance) >= 1.00 && in.txTp != QLatin1String("POSCSR") &&
                  in.txTp != QLatin1String("POSART");
    inf.enabled = inf.visible;
    inf.readOnly = true;
    inf.tabStop = false;

    // A cash return without the card terminal is refunded through one field only.
    if (!in.cardTerminalUsed && in.txTp == QLatin1String("POSCSR")) {
        out.singleReturnField = true;
        // The refund field is chosen without looking at the user's tender rights, which only
        // matter in the loop further down.
        out.returnField = in.creditVoucherReturns ? TenderField::Vouchers : TenderField::Cash;
        TTenderFieldLayout& f = out[out.returnField];
        f.visible = true;
        f.readOnly = true;
        f.tabStop = false;
        f.top = kFirstFieldTop;
        f.tabOrder = 0;
        // Relies on the fixed codes assigned above: "VC" for Vouchers or "CA" for Cash.
        out.fieldOrder << f.code;
        out.lastField = f.code;
        out.hasFocusField = true;
        out.focusField = out.returnField;
        out.redeemVouchersVisible = in.creditVoucherReturns;
        out.notesEnabled = !(in.cashDeviceActive || in.cashCollectActive);
        return out;
    }

    int top = kFirstFieldTop;
    int tabOrder = 0;
    QList<TenderField> shown;
    for (const TTenderType& type : in.types) {
        bool found = false;
        TenderField field = TenderField::Cash;
        // Fixed tenders are tried first, so a user tender is considered only when no permitted
        // fixed one carries the code.
        for (const FixedTender& t : kFixedTenders)
            if (type.TenderType == QLatin1String(t.code) && yes(in.profile.*t.right)) {
                field = t.field;
                found = true;
                break;
            }
        // An empty slot in the profile is skipped, otherwise it would match a type whose code is
        // empty.
        for (int n = 1; !found && n <= 4; ++n)
            if (!in.profile.tenderType(n).isEmpty() && type.TenderType == in.profile.tenderType(n) &&
                yes(in.profile.allowTenderType(n))) {
                field = userTenderField(n);
                found = true;
            }
        // A field already visible has its place; a repeated type must not move it or enter it in
        // fieldOrder twice. Types the user has no right to leave no gap, as top and tabOrder
        // advance only below.
        if (!found || out[field].visible)
            continue;
        TTenderFieldLayout& f = out[field];
        f.visible = true;
        f.top = top;
        f.tabOrder = tabOrder++;
        top += kFieldSpacing;
        out.fieldOrder << type.TenderType;
        shown << field;
    }
    // The loyalty field has no tender row: it takes the place after the last tender field.
    if (inf.visible)
        inf.top = top;

    for (TenderField field : shown) {
        TTenderFieldLayout& f = out[field];
        switch (field) {
        case TenderField::Cash:
            // Either cash system locks the field against typing and turns the notes off, but only
            // cashCollectActive brings up Accept Cash.
            if (in.cashDeviceActive || in.cashCollectActive) {
                f.readOnly = true;
                f.tabStop = false;
                f.tinted = true;
                out.notesEnabled = false;
            }
            out.acceptCashVisible = in.cashCollectActive;
            break;
        case TenderField::CreditCards:
            f.labelMargin = 10;
            // The terminal must be both in use and configured; otherwise the card field stays open
            // for typing.
            if (in.cardTerminalUsed && in.cardTerminalConfigured) {
                out.acceptCardsVisible = true;
                f.readOnly = true;
                f.tabStop = false;
                f.tinted = true;
            }
            break;
        case TenderField::Vouchers:
            out.redeemVouchersVisible = true;
            break;
        case TenderField::Wallets:
            out.acceptWalletsVisible = true;
            f.labelMargin = 10;
            f.readOnly = true;
            f.tinted = true;
            break;
        default:
            break;
        }
    }
    // With no permitted tender the list is empty and first() would be invalid, so no focus field
    // is set.
    if (!shown.isEmpty()) {
        out.hasFocusField = true;
        out.focusField = shown.first();
    }
    for (auto it = out.fieldOrder.crbegin(); it != out.fieldOrder.crend(); ++it)
        if (!it->isEmpty()) {
            out.lastField = *it;
            break;
        }
    return out;
}

// The balance is what is still to pay, and falls below zero when too much is tendered: 100 due and
// 120 tendered gives -20. A lay-bye is measured against its minimum deposit instead of the total
// due.
TTenderTotals CalculateTendered(const TTenderAmounts& amounts, double totalDue, bool layBye, double minimumDeposit)
{
    TTenderTotals t;
    t.totalDue = round2(totalDue);
    double sum = 0;
    for (double v : amounts.value)
        sum += v;
    t.tendered = round2(sum);
    t.balance = layBye ? minimumDeposit - t.tendered : round2(t.totalDue - t.tendered);
    return t;
}

// Returns an error to show, a value to put in the field, or both. The caller applies `value` only
// when setValue is true; an error without it leaves the typed amount standing.
TFieldLimit CheckFieldLimit(TenderField f, double amount, double totalDue, const TUserProfile& profile,
                            bool cardCutBack)
{
    TFieldLimit r;
    // An amount the till could not keep is taken out of the field at once.
    if (const QString fault = sfg_CheckAmount(amount, tenderFieldCaption(f)); !fault.isEmpty()) {
        r.error = fault;
        r.setValue = true;
        r.value = 0;
        return r;
    }
    const double value = round2(amount);
    const double due = round2(totalDue);
    switch (f) {
    case TenderField::Cash: {
        // A LimitCash of zero means the default allowance, not unlimited cash. With a limit of 50
        // and 80 due, 130 passes while 130.01 is refused and the field is reset to 0.
        const double allowance = profile.LimitCash != 0 ? profile.LimitCash : kDefaultCashAllowance;
        if (value > round2(due + allowance)) {
            r.error = kCashLimitExceeded;
            r.setValue = true;
            r.value = 0;
        }
        break;
    }
    case TenderField::Cheques:
        // Here a zero limit does count: cheques may then not go above the amount due.
        if (value > round2(due + profile.LimitCheques))
            r.error = kChequeLimitExceeded;
        break;
    case TenderField::CreditCards:
        // Cut back without an error: 100 entered against 80 due simply becomes 80.
        if (cardCutBack && value > due) {
            r.setValue = true;
            r.value = due;
        }
        break;
    case TenderField::Transfers:
        // This limit is absolute, not an allowance on top of the amount due, and zero switches it
        // off.
        if (profile.LimitTransfers > 0 && value > round2(profile.LimitTransfers))
            r.error = kTransferLimitExceeded;
        break;
    case TenderField::Wallets:
        // Unlike transfers, the limit is added to the amount due; zero again means no limit.
        if (profile.LimitWallets > 0 && value > round2(due + profile.LimitWallets))
            r.error = kWalletLimitExceeded;
        break;
    case TenderField::Tender1:
    case TenderField::Tender2:
    case TenderField::Tender3:
    case TenderField::Tender4: {
        const int n = userTenderNumber(f);
        const double limits[] = {profile.LimitTenderType1, profile.LimitTenderType2, profile.LimitTenderType3,
                                 profile.LimitTenderType4};
        // The case labels admit only Tender1 to Tender4, so n is 1 to 4 and the index stays inside
        // the array.
        const double limit = limits[n - 1];
        if (limit > 0 && value > round2(limit))
            r.error = profile.tenderType(n).trimmed() + kUserTenderLimitExceeded;
        break;
    }
    // Vouchers and the loyalty amount have no limit of their own here; they only pass the amount
    // check at the top.
    default:
        break;
    }
    return r;
}

} // namespace till
