/*
 * Loads the combo promotions valid today for the current company and stock branch into the shared
 * lists in Glob(), headers in one and components in the other. The public load first tries to
 * reuse the copy kept from its last complete run; otherwise it clears the lists, reads the
 * headers, and for each one counts and then loads its component rows. The count and detail helpers
 * put their failure reason in LastErrorText, and the load loop shows it under an SCP code and
 * stops. The detail helper only appends, so it relies on the lists having been cleared first.
 */
#include "stock/SysComboPromos.h"

#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/Schema.h"

#include <QSqlRecord>

namespace till {

namespace {
const QString kLoadRoutine = QStringLiteral("scp_Load_ComboPromos");
const QString kCountFailed = QStringLiteral("Failed to count combo promotion lines. Reason: ");
const QString kDetailsFailed = QStringLiteral("Failed to load combo promotion lines. Reason: ");
const QString kHeaderReadError = QStringLiteral("SQL Error reading object \"STKComboHdr\". Reason: ");
const QString kDetailReadError = QStringLiteral("[%1.%2] SQL Error reading object \"STKComboDet\". Reason: %3");
const QString kYes = QStringLiteral("Y");
// Applications per sale when the header sets no limit.
constexpr int kUnlimitedMaxCust = 999;

// Builds one component from the current row. The unit cost has two sources: with CostOverride
// exactly "Y" the OverCost pair is copied into CostExcl and CostIncl as well, so code that sums
// costs need not look at the flag.
TComboDetlItem componentFrom(const TillQuery& q, int comboNo)
{
    TComboDetlItem d;
    d.ComboNo = comboNo;
    d.StockCode = q.str(QStringLiteral("StockCode"));
    d.LinkCode = q.str(QStringLiteral("LinkCode"));
    d.VariantCode = q.str(QStringLiteral("VariantCode"));
    d.Description = q.str(QStringLiteral("Description"));
    d.ComboQty = q.toDbl(QStringLiteral("Quantity"));
    d.SellExcl = q.toDbl(QStringLiteral("SellExcl"));
    d.SellIncl = q.toDbl(QStringLiteral("SellIncl"));
    d.TotalExcl = q.toDbl(QStringLiteral("TotalExcl"));
    d.TotalIncl = q.toDbl(QStringLiteral("TotalIncl"));
    d.PercOfTotal = q.toDbl(QStringLiteral("PercOfTotal"));
    d.DefSellExcl = q.toDbl(QStringLiteral("DefSellExcl"));
    d.DefSellIncl = q.toDbl(QStringLiteral("DefSellIncl"));
    d.CostOverride = q.str(QStringLiteral("CostOverride"));
    if (d.CostOverride == kYes) {
        d.OverCostExcl = q.toDbl(QStringLiteral("OverCostExcl"));
        d.OverCostIncl = q.toDbl(QStringLiteral("OverCostIncl"));
        d.CostExcl = d.OverCostExcl;
        d.CostIncl = d.OverCostIncl;
    } else {
        d.CostExcl = q.toDbl(QStringLiteral("CostExcl"));
        d.CostIncl = q.toDbl(QStringLiteral("CostIncl"));
    }
    return d;
}
} // namespace

bool scp_Count_ComboLines(int comboNo, int& lines)
{
    const SysGlobals& g = Glob();
    // Zeroed before the read so that the caller holds a defined count even when the query fails.
    lines = 0;
    TillQuery q(
        QStringLiteral("SELECT COUNT(*) AS ComboLines FROM STKComboDet WHERE CO = ? AND Branch = ? AND ComboNo = ?"),
        {g.SessionCO, g.StockBranch, comboNo});
    if (!q.open()) {
        // The three-argument arg() fills the placeholders in one pass, so a percent sign inside
        // the database's message is not taken for a placeholder.
        Glob().LastErrorText =
            kDetailReadError.arg(kComboPromosUnit, QStringLiteral("scp_Count_ComboLines"), q.error());
        return false;
    }
    if (q.next())
        lines = q.toInt(QStringLiteral("ComboLines"));
    return true;
}

bool scp_Load_ComboDetails(int comboNo, double& costExcl, double& costIncl)
{
    const SysGlobals& g = Glob();
    costExcl = 0;
    costIncl = 0;
    TillQuery q(QStringLiteral("SELECT * FROM STKComboDet WHERE CO = ? AND Branch = ? AND ComboNo = ? ORDER BY RecID"),
                {g.SessionCO, g.StockBranch, comboNo});
    if (!q.open()) {
        Glob().LastErrorText =
            kDetailReadError.arg(kComboPromosUnit, QStringLiteral("scp_Load_ComboDetails"), q.error());
        return false;
    }
    while (q.next()) {
        TComboDetlItem d = componentFrom(q, comboNo);
        // Adds unit costs without ComboQty: a row of quantity 2 at 5.00 and one of quantity 1 at
        // 3.00 give 8.00.
        costExcl += d.CostExcl;
        costIncl += d.CostIncl;
        Glob().ComboDetlList.append(std::move(d));
    }
    return true;
}

namespace {
// The combos of the last complete load, as loaded: kept between sales while nothing they were
// read from changed, and handed to each sale afresh (a sale marks the ones it used up).
struct KeptCombos {
    TLoadMark mark;
    decltype(SysGlobals::ComboHdrList) headers;
    decltype(SysGlobals::ComboDetlList) details;
};
KeptCombos& keptCombos()
{
    static KeptCombos kept;
    return kept;
}
bool loadComboPromos();
} // namespace

bool scp_Load_ComboPromos()
{
    SysGlobals& g = Glob();
    // The date is part of the key, so combos kept yesterday are not reused today. The separator
    // keeps neighbouring values apart: "1" and "12" must not read like "11" and "2".
    const QString inputs = QStringList{g.SessionCO, g.StockBranch, sfg_DateString()}.join(QChar(0x1f));
    KeptCombos& kept = keptCombos();
    TLoadMark now;
    if (sfg_LoadStillHolds(kept.mark, QString::fromLatin1(kSaleLoadsCounter), inputs, now)) {
        g.ComboHdrList = kept.headers;
        g.ComboDetlList = kept.details;
        return true;
    }
    // Dropped before reading, so a load that fails partway leaves no older combos behind to be
    // reused.
    kept = KeptCombos();
    if (!loadComboPromos())
        return false;
    if (now.valid) {
        // This mark was obtained before the tables were read. One taken now could hide a change
        // that landed during the load.
        kept.mark = now;
        kept.headers = g.ComboHdrList;
        kept.details = g.ComboDetlList;
    }
    return true;
}

namespace {
bool loadComboPromos()
{
    SysGlobals& g = Glob();
    g.ComboHdrList.clear();
    g.ComboDetlList.clear();
    const QString today = sfg_DateString();
    // Both date bounds are inclusive, so a combo with FromDate and ToDate both today is loaded. A
    // null Status fails the <> comparison in SQL and leaves its combo out.
    TillQuery q(
        QStringLiteral("SELECT * FROM STKComboHdr WHERE CO = ? AND Branch = ? AND FromDate <= ? AND ToDate >= ? "
                       "AND Status <> ?"),
        {g.SessionCO, g.StockBranch, today, today, QStringLiteral("D")});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("SCP-003"), kHeaderReadError + q.error(), kComboPromosUnit, kLoadRoutine);
        return false;
    }
    // Every header is read before the first component read: one connection streams one read.
    QList<QSqlRecord> headers;
    while (q.next())
        headers << q.record();
    for (const QSqlRecord& row : std::as_const(headers)) {
        // A null column reads as empty text here and as 0 in the numeric counterpart.
        auto str = [&](const char* column) { return row.value(QLatin1String(column)).toString(); };
        auto dbl = [&](const char* column) { return row.value(QLatin1String(column)).toDouble(); };
        const int comboNo = row.value(QStringLiteral("ComboNo")).toInt();
        int lines = 0;
        if (!scp_Count_ComboLines(comboNo, lines)) {
            sfg_ShowSystemError(QStringLiteral("SCP-001"), kCountFailed + g.LastErrorText, kComboPromosUnit,
                                kLoadRoutine);
            return false;
        }
        // A header without components is skipped before anything of it reaches either list.
        if (lines < 1)
            continue;
        double costExcl = 0;
        double costIncl = 0;
        if (!scp_Load_ComboDetails(comboNo, costExcl, costIncl)) {
            sfg_ShowSystemError(QStringLiteral("SCP-002"), kDetailsFailed + g.LastErrorText, kComboPromosUnit,
                                kLoadRoutine);
            return false;
        }
        TComboHdrItem h;
        h.ComboNo = comboNo;
        h.Description = str("Description");
        h.MaxCust = row.value(QStringLiteral("MaxCust")).toInt();
        // A null MaxCust also converts to 0 and so becomes 999; other values pass unchanged.
        if (h.MaxCust == 0)
            h.MaxCust = kUnlimitedMaxCust;
        h.QtySold = 0;
        h.SellExcl = dbl("SellExcl");
        h.SellIncl = dbl("SellIncl");
        h.CostOverride = str("CostOverride");
        // With "Y" the combo's cost comes from its components: 4.00 and 6.50 give 10.50, whatever
        // cost the header row holds.
        if (h.CostOverride == kYes) {
            h.CostExcl = costExcl;
            h.CostIncl = costIncl;
        } else {
            h.CostExcl = dbl("CostExcl");
            h.CostIncl = dbl("CostIncl");
        }
        // The table's Status serves only as the query's filter; the loaded item starts with its
        // own "0".
        h.Status = QStringLiteral("0");
        g.ComboHdrList.append(std::move(h));
    }
    return true;
}
} // namespace

} // namespace till
