#include "stock/SysVariantPromo.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {
const QString kHeaderReadError = QStringLiteral("SQL Error reading object \"STKVarPromHdr\". Reason: ");
const QString kTierReadError = QStringLiteral("SQL Error on Table: STKVarPromDet :-\r");
const QString kDebtorReadError = QStringLiteral("SQL Error on Table: STKVarPromDeb :-\r");
} // namespace

void svp_Clear_VarPromoGrid()
{
    SysGlobals& g = Glob();
    g.VariantPromoList.clear();
    g.VarTierCount = 0;
    g.VarMultiTierCount = 0;
}

bool svp_Check_Variant_Debtor(const QString& co, const QString& branch, int promoNo, bool& listed)
{
    listed = false;
    TillQuery q(QStringLiteral("SELECT Account, Name FROM STKVarPromDeb WHERE CO = ? AND Branch = ? AND VarPromNo = ? "
                               "AND Account = ?"),
                {co, branch, promoNo, Glob().VarPromoAccount});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("SVP-003"), kDebtorReadError + q.error(), kVariantPromoUnit,
                            QStringLiteral("svp_Check_Variant_Debtor"));
        return false;
    }
    listed = q.next();
    return true;
}

bool svp_Add_VariantDetails(int promoNo)
{
    SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT * FROM STKVarPromDet WHERE CO = ? AND Branch = ? AND VarPromNo = ? "
                               "ORDER BY VariantCode"),
                {g.SessionCO, g.StockBranch, promoNo});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("SVP-002"), kTierReadError + q.error(), kVariantPromoUnit,
                            QStringLiteral("svp_Add_VariantDetails"));
        return false;
    }
    while (q.next()) {
        TVariantPromoItem tier;
        tier.Status = QStringLiteral(" ");
        tier.PromoNo = promoNo;
        tier.VariantCode = q.str(QStringLiteral("VariantCode"));
        tier.FromQty = q.toDbl(QStringLiteral("FromQty"));
        tier.ToQty = q.toDbl(QStringLiteral("ToQty"));
        // Equal bounds make a multi-line tier: sold in whole multiples of that quantity.
        tier.Multiple = tier.FromQty == tier.ToQty ? tier.ToQty : 1;
        tier.PromoExcl = q.toDbl(QStringLiteral("Excl"));
        tier.PromoIncl = q.toDbl(QStringLiteral("Incl"));
        ++g.VarTierCount;
        if (tier.Multiple > 1)
            ++g.VarMultiTierCount;
        g.VariantPromoList.append(std::move(tier));
    }
    return true;
}

bool svp_LoadVarPromoGrid()
{
    SysGlobals& g = Glob();
    const QString today = sfg_DateString();
    TillQuery q(QStringLiteral("SELECT * FROM STKVarPromHdr WHERE CO = ? AND Branch = ? AND FromDate <= ? AND ToDate >= ?"),
                {g.SessionCO, g.StockBranch, today, today});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("SVP-001"), kHeaderReadError + q.error(), kVariantPromoUnit,
                            QStringLiteral("svp_LoadVarPromoGrid"));
        return false;
    }
    bool first = true;
    while (q.next()) {
        if (first) {
            g.VarTierCount = 0;
            first = false;
        }
        const int promoNo = q.toInt(QStringLiteral("VarPromNo"));
        const QString type = q.str(QStringLiteral("VarPromType"));
        if (type.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0) {
            bool listed = false;
            if (!svp_Check_Variant_Debtor(g.SessionCO, g.StockBranch, promoNo, listed))
                return false;
            if (!listed)
                continue;
        } else if (type.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
            if (g.VarPromoAccount.trimmed().compare(g.DefaultCashAccount.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
        }
        if (!svp_Add_VariantDetails(promoNo))
            return false;
    }
    return true;
}

} // namespace till
