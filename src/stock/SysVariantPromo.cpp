#include "stock/SysVariantPromo.h"

#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/DocumentColumns.h"
#include "core/schema/Schema.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"
#include "documents/vtDocDetails.h"

#include <QHash>
#include <QSqlField>

#include <algorithm>
#include <cmath>

namespace till {

namespace {
using L = DocLineCol;

const QString kHeaderReadError = QStringLiteral("SQL Error reading object \"STKVarPromHdr\". Reason: ");
const QString kTierReadError = QStringLiteral("SQL Error on Table: STKVarPromDet :-\r");
const QString kDebtorReadError = QStringLiteral("SQL Error on Table: STKVarPromDeb :-\r");
const QString kLinesTableError = QStringLiteral("SQL Error on Table: TempDetails :-\r");
const QString kSumUpdateError = QStringLiteral("Failed to update object \"TempDetails\". Reason: ");
const QString kLinesReadError = QStringLiteral("[%1.%2] SQL Error reading object \"TempDetails\". Reason: %3");
const QString kRevalueUpdateError =
    QStringLiteral("[%1.svp_ReValueVariantLines] SQL Error updating record in object \"TempDetails\". Reason: %2");
const QString kMultiLineError = QStringLiteral("[%1.svp_ReValue_MultiLines] Error updating multi-line. Reason: %2");
const QString kSplitLineError = QStringLiteral("[%1.svp_Update_MultiLine] Failed to add split-line. Reason: %2");
const QString kUpdateMultiError = QStringLiteral("[%1.svp_Update_MultiLine] Failed to update multi-line. Reason: %2");
const QString kResetFailed = QStringLiteral("Failed to reset multi lines. Reason: ");
const QString kSumFailed = QStringLiteral("Failed to sum variant quantity. Reason: ");
const QString kResetMultiFailed = QStringLiteral("Failed to reset multi-lines. Reason: ");
const QString kRevalueMultiFailed = QStringLiteral("Failed to revalue multi-lines. Reason: ");
const QString kRevalueLinesFailed = QStringLiteral("Failed to revalue variant lines. Reason: ");
const QString kYes = QStringLiteral("Y");

// Quantities are compared after this many decimals, so fractional lines meet their limit.
constexpr int kQuantityDecimals = 6;

double rnd2(double value) { return sfg_RoundValue(2, value); }
double qty(double value) { return sfg_RoundValue(kQuantityDecimals, value); }

QString readError(const QString& routine, const QString& reason)
{
    return kLinesReadError.arg(kVariantPromoUnit, routine, reason);
}

bool inclusiveDocument() { return CurrentDocument().Header.VATIndicator.trimmed() == QLatin1String("I"); }

QString text(const QSqlRecord& row, const char* column) { return row.value(QLatin1String(column)).toString(); }
double number(const QSqlRecord& row, const char* column) { return row.value(QLatin1String(column)).toDouble(); }

// Lines a variant routine never reprices: priced by a customer deal, or by the cashier.
bool keepsItsPrice(const QSqlRecord& row)
{
    return text(row, "PromotionCode") == kDealPriceCode ||
           text(row, "PriceChange").compare(kYes, Qt::CaseInsensitive) == 0;
}

// A line's amounts at a unit price pair: quantity x price rounded to 2 decimals, the VAT and
// the profit to match, the line total in the document's own terms.
struct LineAmounts {
    double Price = 0;
    double PriceExcl = 0;
    double PriceIncl = 0;
    double LineTotalExcl = 0;
    double LineTotalIncl = 0;
    double LineVAT = 0;
    double LineTotal = 0;
    double Profit = 0;
};

LineAmounts amountsAt(double quantity, double priceExcl, double priceIncl, double totalCostExcl)
{
    const bool inclusive = inclusiveDocument();
    LineAmounts a;
    a.PriceExcl = priceExcl;
    a.PriceIncl = priceIncl;
    a.Price = inclusive ? priceIncl : priceExcl;
    a.LineTotalExcl = rnd2(quantity * priceExcl);
    a.LineTotalIncl = rnd2(quantity * priceIncl);
    a.LineVAT = rnd2(a.LineTotalIncl - a.LineTotalExcl);
    a.LineTotal = inclusive ? a.LineTotalIncl : a.LineTotalExcl;
    a.Profit = rnd2(a.LineTotalExcl - totalCostExcl);
    return a;
}

using ColumnValues = QList<std::pair<QString, QVariant>>;

void addAmounts(ColumnValues& values, const LineAmounts& a, bool withPrices)
{
    if (withPrices)
        values << std::pair{QStringLiteral("Price"), QVariant(a.Price)}
               << std::pair{QStringLiteral("PriceExcl"), QVariant(a.PriceExcl)}
               << std::pair{QStringLiteral("PriceIncl"), QVariant(a.PriceIncl)};
    values << std::pair{QStringLiteral("LineVAT"), QVariant(a.LineVAT)}
           << std::pair{QStringLiteral("LineTotal"), QVariant(a.LineTotal)}
           << std::pair{QStringLiteral("LineTotalExcl"), QVariant(a.LineTotalExcl)}
           << std::pair{QStringLiteral("LineTotalIncl"), QVariant(a.LineTotalIncl)}
           << std::pair{QStringLiteral("Profit"), QVariant(a.Profit)};
}

bool sameValue(const QVariant& stored, const QVariant& wanted)
{
    if (wanted.typeId() == QMetaType::Double || wanted.typeId() == QMetaType::Int)
        return std::abs(stored.toDouble() - wanted.toDouble()) < 1e-9;
    return stored.toString() == wanted.toString();
}

// While a repricing pass runs, its line updates are gathered here instead of committing one
// by one: each read of the variant's lines sees them, and the pass ends in one unit of work
// that writes only the lines whose final values differ from the stored ones. A pass resets
// the variant to its regular prices and prices it again, so most lines end where they were.
struct PendingLine {
    QSqlRecord stored; // as read from the table
    ColumnValues values; // the columns written so far, each at its latest value
};
// The lines a new line's batch will leave, seen before the batch runs: the kept lines but the
// one it deletes (none when it empties the lines first), then the lines it inserts, numbered
// -1, -2, … in the batch's order as their row numbers will follow the stored ones.
struct AheadLines {
    const QVector<TWorkingLine>* stored = nullptr;
    qint64 removedRecId = 0;
    struct Added {
        int at = 0; // the insert's place in the batch
        TWorkingLine line;
    };
    QList<Added> added;
    // The last variant looked for and its lines, in RecID order: a pass reads one variant.
    QString variant;
    bool found = false;
    QList<const TWorkingLine*> lines;
};

struct PendingPass {
    bool active = false;
    QList<qint64> order;
    QHash<qint64, PendingLine> lines;
    // Set while the pass prices ahead of a new line's batch: its reads see these lines and it
    // writes nothing; a write it cannot gather (a split line's insert) makes it unjoinable.
    AheadLines* ahead = nullptr;
    bool unjoinable = false;
};
PendingPass& pendingPass()
{
    static PendingPass pass;
    return pass;
}

void setPending(PendingLine& pending, const ColumnValues& values)
{
    for (const auto& [column, value] : values) {
        auto it = std::find_if(pending.values.begin(), pending.values.end(),
                               [&column](const auto& kept) { return kept.first == column; });
        if (it == pending.values.end())
            pending.values << std::pair{column, value};
        else
            it->second = value;
    }
}

// The pass's net updates, added to `batch`, and the lines they change (with their columns in
// `updates` when given). A line not yet stored (ahead of its batch) leaves its columns in
// `newLines` instead.
QList<qint64> addPendingUpdates(SqlBatch& batch, TLineUpdates* updates = nullptr,
                                QHash<qint64, ColumnValues>* newLines = nullptr)
{
    PendingPass& pass = pendingPass();
    QList<qint64> changed;
    for (const qint64 recId : std::as_const(pass.order)) {
        const PendingLine& pending = pass.lines[recId];
        bool changes = false;
        for (const auto& [column, value] : pending.values)
            if (!sameValue(pending.stored.value(column), value)) {
                changes = true;
                break;
            }
        if (!changes)
            continue;
        if (recId < 0) {
            if (newLines)
                newLines->insert(recId, pending.values);
            continue;
        }
        SqlUpdate update(QStringLiteral("TempDetails"));
        for (const auto& [column, value] : pending.values)
            update.set(column, value);
        update.where(QStringLiteral("RecID = ?"), {pending.stored.value(QStringLiteral("RecID")).toInt()});
        batch.add(update);
        changed << recId;
        if (updates)
            updates->insert(recId, pending.values);
    }
    pass.order.clear();
    pass.lines.clear();
    return changed;
}

// The update of one line, left out when the line already holds every value: a line the
// revaluation does not change costs no write.
void addLineUpdate(SqlBatch& batch, QList<qint64>& changed, const QSqlRecord& row, const ColumnValues& values)
{
    bool changes = false;
    for (const auto& [column, value] : values)
        if (!sameValue(row.value(column), value)) {
            changes = true;
            break;
        }
    if (!changes)
        return;
    const qint64 recId = row.value(QStringLiteral("RecID")).toLongLong();
    PendingPass& pass = pendingPass();
    if (pass.active) {
        PendingLine& pending = pass.lines[recId];
        setPending(pending, values);
        return;
    }
    SqlUpdate update(QStringLiteral("TempDetails"));
    for (const auto& [column, value] : values)
        update.set(column, value);
    update.where(QStringLiteral("RecID = ?"), {row.value(QStringLiteral("RecID")).toInt()});
    batch.add(update);
    changed << recId;
}

// Writes the lines in one unit of work and tells the kept lines which rows it changed (an
// inserted one is found as new), so the grid reads back only those and not the whole sale.
// Within a pass, updates wait for the pass's end; a batch that inserts a line commits at once
// with what the pass gathered, so that later reads find the new line.
bool writeLines(SqlBatch& batch, const QList<qint64>& changed, bool showErrors)
{
    PendingPass& pass = pendingPass();
    if (pass.active) {
        if (batch.isEmpty())
            return true;
        if (pass.ahead) {
            pass.unjoinable = true;
            return false;
        }
        SqlBatch joint;
        const QList<qint64> gathered = addPendingUpdates(joint);
        joint.append(batch);
        batch.clear();
        if (!tData().til_ExecSQL(joint, showErrors))
            return false;
        st_WorkingLines().committed(gathered, {});
        return true;
    }
    if (batch.isEmpty())
        return true;
    if (!tData().til_ExecSQL(batch, showErrors))
        return false;
    st_WorkingLines().committed(changed, {});
    return true;
}

// A pass of gathered updates over the variant's lines, ended by `finish` (or, when left on a
// failure, dropped: nothing it gathered is written).
class TRepricingPass {
public:
    explicit TRepricingPass(AheadLines* ahead = nullptr) { pendingPass() = PendingPass{true, {}, {}, ahead, false}; }
    ~TRepricingPass() { pendingPass() = PendingPass(); }
    TRepricingPass(const TRepricingPass&) = delete;
    TRepricingPass& operator=(const TRepricingPass&) = delete;
    // With `headerWritten`, the header totals the updates make commit with them; it tells
    // whether they did.
    bool finish(bool* headerWritten)
    {
        SqlBatch batch;
        TLineUpdates updates;
        const QList<qint64> changed = addPendingUpdates(batch, &updates);
        pendingPass().active = false;
        const bool withHeader = headerWritten && !batch.isEmpty() && st_AddHeaderTotalsAfterUpdates(batch, updates);
        if (!writeLines(batch, changed, true))
            return false;
        if (withHeader) {
            st_HeaderTotalsCommitted();
            *headerWritten = true;
        }
        return true;
    }
    // Ahead of a new line's batch: the updates of stored lines go to its end, the columns of
    // its new lines into their inserts. `changed` and `updates` tell which stored lines.
    void finishInto(SqlBatch& batch, QList<qint64>& changed, TLineUpdates& updates)
    {
        SqlBatch rewrites;
        QHash<qint64, ColumnValues> newLines;
        changed = addPendingUpdates(rewrites, &updates, &newLines);
        const AheadLines* ahead = pendingPass().ahead;
        pendingPass().active = false;
        if (!newLines.isEmpty()) {
            QVector<SqlStatement> statements = batch.take();
            for (const AheadLines::Added& added : ahead->added) {
                const auto values = newLines.constFind(added.line.recId);
                if (values != newLines.constEnd())
                    statements[added.at] = st_LineInsertWith(statements.at(added.at), *values);
            }
            for (SqlStatement& statement : statements)
                batch.add(std::move(statement));
        }
        batch.append(rewrites);
    }
};

// A kept line as the table's row reads.
QSqlRecord recordOf(const TWorkingLine& line)
{
    static const QSqlRecord shape = [] {
        QSqlRecord r;
        for (const QString& name : TWorkingLines::columnNames())
            r.append(QSqlField(name));
        return r;
    }();
    QSqlRecord row = shape;
    for (int i = 0; i < int(line.values.size()); ++i)
        row.setValue(i, line.values.at(i));
    return row;
}

// The lines of `variant` ahead of the batch, as the table compares text: without regard to
// case, a null matching nothing.
const QList<const TWorkingLine*>& aheadVariantLines(AheadLines& ahead, const QString& variant)
{
    if (ahead.found && ahead.variant == variant)
        return ahead.lines;
    static const int variantAt = TWorkingLines::column(QStringLiteral("Variant"));
    // Read in place: a long sale holds thousands of lines, most of another variant or none.
    const auto matches = [&variant](const TWorkingLine& line) {
        const QVariant& v = line.value(variantAt);
        if (v.typeId() != QMetaType::QString)
            return !v.isNull() && v.toString().compare(variant, Qt::CaseInsensitive) == 0;
        const QString& text = *static_cast<const QString*>(v.constData());
        return text.size() == variant.size() && !v.isNull() && text.compare(variant, Qt::CaseInsensitive) == 0;
    };
    ahead.lines.clear();
    if (ahead.stored)
        for (const TWorkingLine& line : *ahead.stored)
            if (line.recId != ahead.removedRecId && matches(line))
                ahead.lines << &line;
    for (const AheadLines::Added& added : std::as_const(ahead.added))
        if (matches(added.line))
            ahead.lines << &added.line;
    ahead.variant = variant;
    ahead.found = true;
    return ahead.lines;
}

// The open document's lines of one variant, the largest first (then by RecID) when asked.
bool readVariantLines(const QString& variant, bool largestFirst, QList<QSqlRecord>& rows, QString& reason)
{
    rows.clear();
    PendingPass& pass = pendingPass();
    if (pass.active && pass.ahead) {
        QList<const TWorkingLine*> lines = aheadVariantLines(*pass.ahead, variant);
        if (largestFirst) {
            static const int quantityAt = TWorkingLines::column(QStringLiteral("Quantity"));
            std::stable_sort(lines.begin(), lines.end(), [](const TWorkingLine* a, const TWorkingLine* b) {
                return a->value(quantityAt).toDouble() > b->value(quantityAt).toDouble();
            });
        }
        for (const TWorkingLine* line : std::as_const(lines))
            rows << recordOf(*line);
    } else {
        const TWorkingKey key = st_WorkingKey();
        SqlStatement s(QStringLiteral("SELECT * FROM TempDetails WHERE ") + key.condition() +
                       QStringLiteral(" AND Variant = ?") +
                       (largestFirst ? QStringLiteral(" ORDER BY Quantity DESC, RecID") : QString()));
        key.bindTo(s);
        s.bind(variant);
        TillQuery q(s);
        if (!q.open()) {
            reason = q.error();
            return false;
        }
        while (q.next())
            rows << q.record();
    }
    if (!pass.active)
        return true;
    // Each row as the pass has left it so far.
    for (QSqlRecord& row : rows) {
        const qint64 recId = row.value(QStringLiteral("RecID")).toLongLong();
        auto it = pass.lines.find(recId);
        if (it == pass.lines.end()) {
            it = pass.lines.insert(recId, PendingLine{row, {}});
            pass.order << recId;
        }
        for (const auto& [column, value] : std::as_const(it->values))
            row.setValue(column, value);
    }
    return true;
}

// A failure within a pass is shown, unless the pass prices ahead of a batch: that pass only
// turns unjoinable, and the pass after the batch's commit meets the failure again.
void passFailed(const QString& code, const QString& text, const QString& routine)
{
    PendingPass& pass = pendingPass();
    if (pass.ahead) {
        pass.unjoinable = true;
        return;
    }
    sfg_ShowSystemError(code, text, kVariantPromoUnit, routine);
}

// How a split line's cost totals are shared: the split part takes its rounded share by
// quantity, the line keeps the rest, so the two add up to what the line cost.
struct SplitCosts {
    double partExcl = 0;
    double partIncl = 0;
    double keptExcl = 0;
    double keptIncl = 0;
};

SplitCosts splitCosts(const QSqlRecord& row, double excess)
{
    const double quantity = number(row, "Quantity");
    const double totalExcl = number(row, "TotalCostExcl");
    const double totalIncl = number(row, "TotalCostIncl");
    SplitCosts c;
    if (quantity != 0) {
        c.partExcl = rnd2(totalExcl * excess / quantity);
        c.partIncl = rnd2(totalIncl * excess / quantity);
    }
    c.keptExcl = rnd2(totalExcl - c.partExcl);
    c.keptIncl = rnd2(totalIncl - c.partIncl);
    return c;
}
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
    // Only the tier's own columns: every sale loads every tier.
    TillQuery q(QStringLiteral("SELECT VariantCode, FromQty, ToQty, Excl, Incl FROM STKVarPromDet "
                               "WHERE CO = ? AND Branch = ? AND VarPromNo = ? ORDER BY VariantCode"),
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

namespace {
// The tiers of the last complete load into an empty grid, as loaded: kept between sales while
// nothing they were read from changed, and handed to each sale afresh.
struct KeptTiers {
    TLoadMark mark;
    TVariantPromoList tiers;
    int tierCount = 0, multiTierCount = 0;
};
KeptTiers& keptTiers()
{
    static KeptTiers kept;
    return kept;
}
bool loadVarPromoGrid();
} // namespace

bool svp_LoadVarPromoGrid()
{
    SysGlobals& g = Glob();
    // Only a load into an empty grid is kept; one that adds to tiers already there reads.
    const bool empty = g.VariantPromoList.isEmpty() && g.VarTierCount == 0 && g.VarMultiTierCount == 0;
    if (!empty)
        return loadVarPromoGrid();
    const QString inputs =
        QStringList{g.SessionCO, g.StockBranch, sfg_DateString(), g.VarPromoAccount, g.DefaultCashAccount}.join(
            QChar(0x1f));
    KeptTiers& kept = keptTiers();
    TLoadMark now;
    if (sfg_LoadStillHolds(kept.mark, QString::fromLatin1(kSaleLoadsCounter), inputs, now)) {
        g.VariantPromoList = kept.tiers;
        g.VarTierCount = kept.tierCount;
        g.VarMultiTierCount = kept.multiTierCount;
        return true;
    }
    kept = KeptTiers();
    if (!loadVarPromoGrid())
        return false;
    if (now.valid) {
        kept.mark = now;
        kept.tiers = g.VariantPromoList;
        kept.tierCount = g.VarTierCount;
        kept.multiTierCount = g.VarMultiTierCount;
    }
    return true;
}

namespace {
bool loadVarPromoGrid()
{
    SysGlobals& g = Glob();
    const QString today = sfg_DateString();
    TillQuery q(
        QStringLiteral("SELECT * FROM STKVarPromHdr WHERE CO = ? AND Branch = ? AND FromDate <= ? AND ToDate >= ?"),
        {g.SessionCO, g.StockBranch, today, today});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("SVP-001"), kHeaderReadError + q.error(), kVariantPromoUnit,
                            QStringLiteral("svp_LoadVarPromoGrid"));
        return false;
    }
    // Every header is read before the first tier read: one connection streams one read.
    QList<QSqlRecord> headers;
    while (q.next())
        headers << q.record();
    if (!headers.isEmpty())
        g.VarTierCount = 0;
    for (const QSqlRecord& row : std::as_const(headers)) {
        const int promoNo = row.value(QStringLiteral("VarPromNo")).toInt();
        const QString type = row.value(QStringLiteral("VarPromType")).toString();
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
} // namespace

bool svp_Sum_Variant_Quantity(const QString& variant, double& quantity, QString& error)
{
    quantity = 0;
    QList<QSqlRecord> rows;
    QString reason;
    if (!readVariantLines(variant, false, rows, reason)) {
        error = readError(QStringLiteral("svp_Sum_Variant_Quantity"), reason);
        return false;
    }
    const QString indicator = CurrentDocument().Header.VATIndicator.trimmed();
    SqlBatch batch;
    QList<qint64> changed;
    for (const QSqlRecord& row : rows) {
        // Every line of the variant counts, deal-priced and hand-priced ones too.
        quantity += number(row, "Quantity");
        if (keepsItsPrice(row))
            continue;
        const double oldPrice = number(row, "OldPrice");
        const double rate = number(row, "VATRate");
        double excl = number(row, "PriceExcl");
        double incl = number(row, "PriceIncl");
        if (indicator == QLatin1String("I")) {
            excl = rnd2(oldPrice / (1 + rate / 100));
            incl = oldPrice;
        } else if (indicator == QLatin1String("E")) {
            excl = oldPrice;
            incl = rnd2(oldPrice * (1 + rate / 100));
        } else if (indicator == QLatin1String("N")) {
            excl = oldPrice;
            incl = oldPrice;
        }
        LineAmounts a = amountsAt(number(row, "Quantity"), excl, incl, number(row, "TotalCostExcl"));
        a.Price = oldPrice;
        ColumnValues values{
            {QStringLiteral("Price"), a.Price},           {QStringLiteral("Promotion"), QStringLiteral("N")},
            {QStringLiteral("PromotionType"), QString()}, {QStringLiteral("PromotionCode"), QString()},
            {QStringLiteral("PriceExcl"), a.PriceExcl},   {QStringLiteral("PriceIncl"), a.PriceIncl}};
        addAmounts(values, a, false);
        addLineUpdate(batch, changed, row, values);
    }
    quantity = qty(quantity);
    if (!writeLines(batch, changed, true)) {
        error = kSumUpdateError + Glob().LastErrorText;
        return false;
    }
    return true;
}

bool svp_ReValueVariantLines(QString& error)
{
    const SysGlobals& g = Glob();
    const TDocLineGroup& line = CurrentDocument().Line;
    if (line.Variant.trimmed().isEmpty())
        return true;
    QList<QSqlRecord> rows;
    QString reason;
    if (!readVariantLines(line.Variant, false, rows, reason)) {
        error = readError(QStringLiteral("svp_ReValueVariantLines"), reason);
        return false;
    }
    SqlBatch batch;
    QList<qint64> changed;
    for (const QSqlRecord& row : rows) {
        if (keepsItsPrice(row))
            continue;
        const LineAmounts a =
            amountsAt(number(row, "Quantity"), line.PriceExcl, line.PriceIncl, number(row, "TotalCostExcl"));
        ColumnValues values{{QStringLiteral("Price"), a.Price},
                            {QStringLiteral("PriceExcl"), a.PriceExcl},
                            {QStringLiteral("PriceIncl"), a.PriceIncl},
                            {QStringLiteral("Text1"), QString::number(g.VarMarkPromoNo)},
                            {QStringLiteral("Promotion"), g.VarMarkPromotion},
                            {QStringLiteral("PromotionType"), g.VarMarkPromotionType},
                            {QStringLiteral("PromotionCode"), g.VarMarkPromotionCode}};
        addAmounts(values, a, false);
        addLineUpdate(batch, changed, row, values);
    }
    if (!writeLines(batch, changed, false)) {
        // The update runs inside the read, so its failure reaches the caller as a failed read.
        error = readError(QStringLiteral("svp_ReValueVariantLines"),
                          kRevalueUpdateError.arg(kVariantPromoUnit, Glob().LastErrorText));
        return false;
    }
    return true;
}

bool svp_Reset_MultiLines(TVariantPromoItem* tier)
{
    if (!tier)
        return true;
    TDocLineGroup& line = CurrentDocument().Line;
    line.PriceExcl = tier->OldExcl;
    line.PriceIncl = tier->OldIncl;
    line.Variant = tier->VariantCode;
    if (line.Variant.trimmed().isEmpty())
        return true;
    QString error;
    if (!svp_ReValueVariantLines(error)) {
        Glob().LastErrorText = error;
        passFailed(QStringLiteral("SVP-008"), kResetFailed + error, QStringLiteral("svp_Reset_MultiLines"));
        return false;
    }
    return true;
}

bool svp_Add_SplitLine(const QSqlRecord& row, int rowsRead, const TVariantPromoItem& tier, double excess,
                       SqlBatch& batch, QString& error)
{
    TDocLineGroup& line = CurrentDocument().Line;
    line.PriceExcl = tier.OldExcl;
    line.PriceIncl = tier.OldIncl;

    static const char* const kCopied[] = {"CO",
                                          "Branch",
                                          "TxTp",
                                          "TillNo",
                                          "DocNo",
                                          "Account",
                                          "TranDate",
                                          "StockCode",
                                          "LinkCode",
                                          "Description1",
                                          "Description2",
                                          "DiscountType",
                                          "DiscountValue",
                                          "LineDiscount",
                                          "VATCode",
                                          "VATRate",
                                          "VATIndicator",
                                          "CostExcl",
                                          "CostIncl",
                                          "Wh",
                                          "SalesRep",
                                          "Dept",
                                          "SubDept",
                                          "Units",
                                          "Weight",
                                          "StockType",
                                          "AP",
                                          "Text1",
                                          "Text2",
                                          "PriceCode",
                                          "Promotion",
                                          "PromotionType",
                                          "PromotionCode",
                                          "AuthoriseCode",
                                          "PackSize",
                                          "SerialTrack",
                                          "SerialCount",
                                          "OldPrice",
                                          "SqmBox",
                                          "TileSize",
                                          "TileGrade",
                                          "NoOfBox",
                                          "Cases",
                                          "Palettes",
                                          "DispatchQty",
                                          "DispatchReturns",
                                          "DispatchBalance",
                                          "Status",
                                          "BaseType",
                                          "BaseRef",
                                          "BaseLine",
                                          "RebAmnt",
                                          "FreeLineInd",
                                          "CreditNoteReason",
                                          "BarCode",
                                          "EODDate",
                                          "Supervisor",
                                          "SapDocNo",
                                          "QtyInvoice",
                                          "QtyReturned",
                                          "QtyBalance",
                                          "BaseDocAmnt",
                                          "BaseDocBal",
                                          "BasePayamnt",
                                          "BasePayDisc",
                                          "Dimensions",
                                          "DrCr",
                                          "TotalDiscount",
                                          "ManDiscount",
                                          "Onhand",
                                          "AvgWeekSale",
                                          "AvgCostExcl",
                                          "AvgCostIncl",
                                          "Supervisor2",
                                          "RebAvgAmnt",
                                          "Variant",
                                          "SourceBranch",
                                          "BasePrice",
                                          "BasePriceCode",
                                          "PriceChange",
                                          "SaleGroup"};
    TDocDetails rec;
    rec.Prepare();
    rec.zDocTable = QStringLiteral("TMP");
    for (const char* column : kCopied)
        (void)rec.setByName(QLatin1String(column), row.value(QLatin1String(column)));

    const SplitCosts costs = splitCosts(row, excess);
    const LineAmounts a = amountsAt(excess, tier.OldExcl, tier.OldIncl, costs.partExcl);
    rec.set(L::LineNo, rowsRead + 1);
    rec.set(L::Quantity, excess);
    rec.set(L::Price, a.Price);
    rec.set(L::PriceExcl, a.PriceExcl);
    rec.set(L::PriceIncl, a.PriceIncl);
    rec.set(L::LineTotal, a.LineTotal);
    rec.set(L::FinalTotal, a.LineTotal);
    rec.set(L::ManTotal, a.LineTotal);
    rec.set(L::LineTotalExcl, a.LineTotalExcl);
    rec.set(L::LineTotalIncl, a.LineTotalIncl);
    rec.set(L::LineVAT, a.LineVAT);
    rec.set(L::ManVAT, a.LineVAT);
    rec.set(L::TotalCostExcl, costs.partExcl);
    rec.set(L::TotalCostIncl, costs.partIncl);
    rec.set(L::Profit, a.Profit);
    rec.set(L::ManProfit, a.Profit);
    rec.set(L::LinkQty, excess * row.value(QStringLiteral("Units")).toInt());
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        error = result;
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

bool svp_Update_MultiLine(const QSqlRecord& row, int rowsRead, const TVariantPromoItem& tier, const QString& split,
                          double qualifying, double excess, QString& error)
{
    TDocLineGroup& line = CurrentDocument().Line;
    line.PriceExcl = tier.PromoExcl;
    line.PriceIncl = tier.PromoIncl;
    const bool splits = split == kYes && excess > 0;
    const double quantity = split == kYes ? qualifying : number(row, "Quantity");
    const SplitCosts costs =
        splits ? splitCosts(row, excess) : SplitCosts{0, 0, number(row, "TotalCostExcl"), number(row, "TotalCostIncl")};
    const LineAmounts a = amountsAt(quantity, tier.PromoExcl, tier.PromoIncl, costs.keptExcl);
    ColumnValues values{{QStringLiteral("Quantity"), quantity},
                        {QStringLiteral("Price"), a.Price},
                        {QStringLiteral("PriceExcl"), a.PriceExcl},
                        {QStringLiteral("PriceIncl"), a.PriceIncl},
                        {QStringLiteral("Text1"), QString::number(tier.PromoNo)},
                        {QStringLiteral("Promotion"), kYes},
                        {QStringLiteral("PromotionType"), QStringLiteral("V")},
                        {QStringLiteral("PromotionCode"), kVariantMultiCode}};
    addAmounts(values, a, false);
    if (splits)
        values << std::pair{QStringLiteral("TotalCostExcl"), QVariant(costs.keptExcl)}
               << std::pair{QStringLiteral("TotalCostIncl"), QVariant(costs.keptIncl)}
               << std::pair{QStringLiteral("LinkQty"), QVariant(quantity * row.value(QStringLiteral("Units")).toInt())};
    SqlBatch batch;
    QList<qint64> changed;
    addLineUpdate(batch, changed, row, values);
    if (splits) {
        QString reason;
        if (!svp_Add_SplitLine(row, rowsRead, tier, excess, batch, reason)) {
            error = kSplitLineError.arg(kVariantPromoUnit, reason);
            return false;
        }
    }
    // The line and its split part commit together or not at all.
    if (!writeLines(batch, changed, true)) {
        error = kUpdateMultiError.arg(kVariantPromoUnit, Glob().LastErrorText);
        return false;
    }
    return true;
}

bool svp_ReValue_MultiLines(TVariantPromoItem* tier, QString& error)
{
    if (!tier)
        return true;
    const QString routine = QStringLiteral("svp_ReValue_MultiLines");
    double limit = tier->Multiple > 1 ? std::trunc(tier->TotalBuyQty / tier->Multiple) * tier->Multiple : tier->ToQty;
    limit = qty(limit);
    QList<QSqlRecord> rows;
    QString reason;
    if (!readVariantLines(tier->VariantCode, true, rows, reason)) {
        error = readError(routine, reason);
        return false;
    }
    for (const QSqlRecord& row : rows) {
        if (keepsItsPrice(row))
            continue;
        const double quantity = qty(number(row, "Quantity"));
        QString failure;
        bool ok = true;
        if (quantity > limit && limit > 0) {
            ok = svp_Update_MultiLine(row, int(rows.size()), *tier, kYes, limit, qty(quantity - limit), failure);
            limit = 0;
            if (ok)
                break;
        } else if (quantity <= limit) {
            ok = svp_Update_MultiLine(row, int(rows.size()), *tier, QStringLiteral("N"), 0, 0, failure);
            limit = qty(limit - quantity);
        }
        if (!ok) {
            // The update runs inside the read, so its failure reaches the caller as a failed read.
            error = readError(routine, kMultiLineError.arg(kVariantPromoUnit, failure));
            return false;
        }
    }
    if (!rows.isEmpty())
        tier->Status = QStringLiteral("X");
    return true;
}

namespace {
// The pass over the current line's variant: re-summed, reset to its regular prices and priced
// by the band tier that holds the sum; `finish` writes what it gathered. False after the
// failure was shown.
template <class Finish>
bool priceVariant(const Finish& finish)
{
    const QString routine = QStringLiteral("svp_Process_VariantPromo");
    SysGlobals& g = Glob();
    TDocLineGroup& line = CurrentDocument().Line;
    const QString variant = line.Variant.trimmed();
    const double regularExcl = line.OldPriceExcl;
    const double regularIncl = line.OldPriceIncl;
    double newExcl = regularExcl;
    double newIncl = regularIncl;
    g.VarMarkPromotion.clear();
    g.VarMarkPromotionType.clear();
    g.VarMarkPromotionCode.clear();

    bool multiLine = false;
    bool summed = false;
    double sum = 0;
    for (TVariantPromoItem& tier : g.VariantPromoList) {
        if (tier.VariantCode.trimmed() != variant)
            continue;
        tier.OldExcl = regularExcl;
        tier.OldIncl = regularIncl;
        // Once reset, the variant's lines stay as they are until this pass ends: one sum
        // serves every tier of the variant.
        QString error;
        if (!summed && !svp_Sum_Variant_Quantity(line.Variant, sum, error)) {
            passFailed(QStringLiteral("SVP-004"), kSumFailed + error, routine);
            return false;
        }
        summed = true;
        tier.TotalBuyQty = sum;
        if (tier.Multiple > 1)
            multiLine = true;
    }
    // A variant with a multi-line tier stays at its regular prices until the tender.
    if (multiLine)
        return finish();

    for (TVariantPromoItem& tier : g.VariantPromoList) {
        if (tier.VariantCode.trimmed() != variant)
            continue;
        if (tier.TotalBuyQty >= tier.ToQty) {
            if (tier.Status == QLatin1String("X") && !svp_Reset_MultiLines(&tier)) {
                passFailed(QStringLiteral("SVP-005"), kResetMultiFailed + g.LastErrorText, routine);
                return false;
            }
            QString error;
            if (!svp_ReValue_MultiLines(&tier, error)) {
                passFailed(QStringLiteral("SVP-006"), kRevalueMultiFailed + error, routine);
                return false;
            }
        }
        // A later band that also holds the sum wins.
        if (tier.FromQty <= tier.TotalBuyQty && tier.TotalBuyQty <= tier.ToQty) {
            g.VarMarkPromoNo = tier.PromoNo;
            newExcl = tier.PromoExcl;
            newIncl = tier.PromoIncl;
            g.VarMarkPromotion = kYes;
            g.VarMarkPromotionType = QStringLiteral("V");
            g.VarMarkPromotionCode = kVariantBandCode;
        }
    }
    if (newExcl == regularExcl)
        return finish();
    line.PriceExcl = newExcl;
    line.PriceIncl = newIncl;
    line.Price = inclusiveDocument() ? line.PriceIncl : line.PriceExcl;
    QString error;
    if (!svp_ReValueVariantLines(error)) {
        passFailed(QStringLiteral("SVP-007"), kRevalueLinesFailed + error, routine);
        return false;
    }
    return finish();
}
} // namespace

bool svp_Process_VariantPromo(const QString& mode, bool* headerWritten)
{
    if (headerWritten)
        *headerWritten = false;
    // The till uses "PLUS" after a line was captured or changed; a removed line ("MINUS")
    // needs the same re-sum, so every mode runs it.
    Q_UNUSED(mode);
    if (CurrentDocument().Line.Variant.trimmed().isEmpty())
        return true;
    // The reset to regular prices and the pricing again commit as one net write.
    TRepricingPass pass;
    return priceVariant([&pass, headerWritten] {
        if (pass.finish(headerWritten))
            return true;
        sfg_ShowSystemError(QStringLiteral("SVP-007"), kRevalueLinesFailed + Glob().LastErrorText, kVariantPromoUnit,
                            QStringLiteral("svp_Process_VariantPromo"));
        return false;
    });
}

TVariantJoin::~TVariantJoin() { undo(); }

void TVariantJoin::save()
{
    const SysGlobals& g = Glob();
    m_saved = std::make_unique<Saved>(Saved{g.VariantPromoList, g.VarMarkPromoNo, g.VarMarkPromotion,
                                            g.VarMarkPromotionType, g.VarMarkPromotionCode, CurrentDocument().Line});
}

void TVariantJoin::undo()
{
    if (!m_saved)
        return;
    SysGlobals& g = Glob();
    g.VariantPromoList = std::move(m_saved->tiers);
    g.VarMarkPromoNo = m_saved->markNo;
    g.VarMarkPromotion = std::move(m_saved->mark);
    g.VarMarkPromotionType = std::move(m_saved->markType);
    g.VarMarkPromotionCode = std::move(m_saved->markCode);
    CurrentDocument().Line = std::move(m_saved->line);
    m_saved.reset();
    updates.clear();
    changed.clear();
}

void TVariantJoin::keep() { m_saved.reset(); }

bool svp_JoinVariantRepricing(SqlBatch& batch, qint64 removedRecId, bool emptiesLines, TVariantJoin& join)
{
    join.undo();
    if (CurrentDocument().Line.Variant.trimmed().isEmpty())
        return true;
    AheadLines ahead;
    ahead.removedRecId = removedRecId;
    if (!emptiesLines) {
        TWorkingLines& kept = st_WorkingLines();
        QString error;
        if (!kept.load(st_WorkingKey(), error))
            return false;
        ahead.stored = &kept.lines();
    }
    const QVector<SqlStatement>& statements = batch.statements();
    for (int i = 0; i < statements.size(); ++i) {
        if (!statements.at(i).sql().startsWith(QLatin1String("INSERT INTO TempDetails ")))
            continue;
        AheadLines::Added added;
        added.at = i;
        if (!st_LineOfInsert(statements.at(i), -1 - qint64(ahead.added.size()), added.line))
            return false;
        ahead.added << std::move(added);
    }
    join.save();
    // The batch's own failure, should it not commit, is what the caller reports.
    const QString lastError = Glob().LastErrorText;
    bool priced = false;
    {
        TRepricingPass pass(&ahead);
        priced = priceVariant([&pass, &batch, &join] {
            if (pendingPass().unjoinable)
                return false;
            pass.finishInto(batch, join.changed, join.updates);
            return true;
        });
    }
    if (!priced) {
        join.undo();
        Glob().LastErrorText = lastError;
        return false;
    }
    return true;
}

bool svp_Process_Multi_PromoLines()
{
    const QString routine = QStringLiteral("svp_Process_Multi_PromoLines");
    SysGlobals& g = Glob();
    const QString txTp = CurrentDocument().Header.TxTp;
    if (txTp == QLatin1String("POSCSR") || txTp == QLatin1String("POSART"))
        return true;
    // Each variant's quantity over the lines the sales grid keeps (read only where they
    // changed), grouped as the database groups text: without regard to case, null apart.
    TWorkingLines& kept = st_WorkingLines();
    QString error;
    if (!kept.load(st_WorkingKey(), error)) {
        sfg_ShowSystemError(QStringLiteral("SVP-009"), kLinesTableError + error, kVariantPromoUnit, routine);
        return false;
    }
    static const int variantAt = TWorkingLines::column(QStringLiteral("Variant"));
    static const int quantityAt = TWorkingLines::column(QStringLiteral("Quantity"));
    struct VariantSum {
        QString variant;
        double quantity = 0;
    };
    QList<VariantSum> sums;
    QHash<QString, qsizetype> places;
    for (const TWorkingLine& line : kept.lines()) {
        const QVariant& v = line.value(variantAt);
        const QString group = v.isNull() ? QString() : QStringLiteral("=") + v.toString().toLower();
        auto at = places.constFind(group);
        if (at == places.constEnd()) {
            at = places.insert(group, sums.size());
            sums.push_back({v.toString(), 0});
        }
        sums[*at].quantity += line.value(quantityAt).toDouble();
    }
    // The list is shared with the customer's kept load: it is copied only where a tier changes.
    const QList<TVariantPromoItem>& tiers = std::as_const(g.VariantPromoList);
    for (const VariantSum& sum : std::as_const(sums)) {
        const QString& variant = sum.variant;
        const double quantity = qty(sum.quantity);
        for (qsizetype i = 0; i < tiers.size(); ++i)
            if (tiers.at(i).Multiple != 1 && tiers.at(i).VariantCode == variant && tiers.at(i).TotalBuyQty != quantity)
                g.VariantPromoList[i].TotalBuyQty = quantity;
    }
    for (qsizetype i = 0; i < tiers.size(); ++i) {
        const TVariantPromoItem& seen = tiers.at(i);
        if (seen.Multiple == 1 || seen.TotalBuyQty <= 0 || seen.TotalBuyQty < seen.Multiple)
            continue;
        TVariantPromoItem& tier = g.VariantPromoList[i];
        if (tier.Status == QLatin1String("X") && !svp_Reset_MultiLines(&tier)) {
            sfg_ShowSystemError(QStringLiteral("SVP-010"), kResetMultiFailed + g.LastErrorText, kVariantPromoUnit,
                                routine);
            return false;
        }
        QString error;
        if (!svp_ReValue_MultiLines(&tier, error)) {
            sfg_ShowSystemError(QStringLiteral("SVP-011"), kRevalueMultiFailed + error, kVariantPromoUnit, routine);
            return false;
        }
    }
    return true;
}

bool svp_Restore_ALL_VariantLines()
{
    SysGlobals& g = Glob();
    for (TVariantPromoItem& tier : g.VariantPromoList)
        if (tier.Multiple != 1) {
            tier.Status.clear();
            tier.TotalBuyQty = 0;
        }
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(QStringLiteral("SELECT * FROM TempDetails WHERE ") + key.condition() +
                   QStringLiteral(" AND Variant > ? AND PromotionType = ? AND PriceChange <> ? ORDER BY RecID"));
    key.bindTo(s);
    s.bind(QStringLiteral("")).bind(QStringLiteral("V")).bind(kYes);
    TillQuery q(s);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("SVP-012"), kLinesTableError + q.error(), kVariantPromoUnit,
                            QStringLiteral("svp_Restore_ALL_VariantLines"));
        return false;
    }
    const bool inclusive = inclusiveDocument();
    SqlBatch batch;
    QList<qint64> changed;
    while (q.next()) {
        const QSqlRecord row = q.record();
        const QString code = text(row, "PromotionCode");
        if (code == kDealPriceCode || code == kVariantBandCode)
            continue;
        const QString variant = text(row, "Variant");
        TVariantPromoItem* tier = nullptr;
        for (TVariantPromoItem& t : g.VariantPromoList)
            if (t.VariantCode == variant) {
                tier = &t;
                break;
            }
        if (!tier)
            continue;
        const double oldPrice = number(row, "OldPrice");
        const double rate = number(row, "VATRate");
        const double excl = inclusive ? rnd2(oldPrice / (1 + rate / 100)) : oldPrice;
        const double incl = inclusive ? oldPrice : rnd2(oldPrice * (1 + rate / 100));
        tier->OldExcl = excl;
        tier->OldIncl = incl;
        tier->TotalBuyQty = qty(tier->TotalBuyQty + number(row, "Quantity"));
        const LineAmounts a = amountsAt(number(row, "Quantity"), excl, incl, number(row, "TotalCostExcl"));
        ColumnValues values{{QStringLiteral("Price"), a.Price},          {QStringLiteral("PriceExcl"), a.PriceExcl},
                            {QStringLiteral("PriceIncl"), a.PriceIncl},  {QStringLiteral("Text1"), QString()},
                            {QStringLiteral("Promotion"), QString()},    {QStringLiteral("PromotionType"), QString()},
                            {QStringLiteral("PromotionCode"), QString()}};
        addAmounts(values, a, false);
        addLineUpdate(batch, changed, row, values);
    }
    return writeLines(batch, changed, true);
}

} // namespace till
