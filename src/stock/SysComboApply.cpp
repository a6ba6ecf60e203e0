// The application of combo promotions to the open document, and the merge of their parts back
// into its lines (unit SysComboPromos).
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/schema/DocumentColumns.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"
#include "documents/vtDocDetails.h"
#include "stock/SysComboPromos.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace till {

namespace {
using L = DocLineCol;

const QString kYes = QStringLiteral("Y");
const QString kTitleFailed = QStringLiteral("Error Writing Title Line \r");
const QString kLinesReadError = QStringLiteral("Error Reading TempDetails\r");
const QString kMergeCountError = QStringLiteral("SQL Error on Table: TempComboDetails :-\r");
const QString kMergeReadError = QStringLiteral("SQL Error reading object \"TempComboDetails\". Reason: ");
const QString kNoDefaultPrices =
    QStringLiteral("Combo promotion %1 \"%2\" was not applied: none of its items has a default selling price, so "
                   "the combo price cannot be shared between them.");
const QString kVatRateNotNumber = QStringLiteral("CO 1 - The VAT rate parameter is not a number: \"%1\"");
const QString kTitleStockTypeSql = QStringLiteral("StockType = ?");
// The stock types no combo takes.
constexpr const char* kTypesNotTaken[] = {"H", "X", "M", "G"};

// Line quantities are compared after this many decimals, so that sums of fractional parts
// meet their whole exactly.
constexpr int kQuantityDecimals = 6;

double rnd2(double value) { return sfg_RoundValue(2, value); }
double qty(double value) { return sfg_RoundValue(kQuantityDecimals, value); }

// Plain price sources: a line priced by one of these may still be consumed by a combo.
bool plainPriceCode(const QString& code)
{
    static const QSet<QString> codes{QStringLiteral("DEFLT"), QStringLiteral("DEPSP"), QStringLiteral("ITMSP")};
    return codes.contains(code);
}

// A TempComboDetails part: a line record that writes into the parts table.
class TComboPartRecord : public TDocDetails {
public:
    using TDocDetails::insertInto;
};

// The component lookups share one read; `routine`, `code` and `message` name its failure.
bool lookupComponent(const QString& extraConditions, const QVariantList& extraValues, const char* excl,
                     const char* incl, const QString& code, const QString& message, const QString& routine, int comboNo,
                     TComboPrices& out)
{
    const SysGlobals& g = Glob();
    out = TComboPrices{};
    SqlStatement s(QStringLiteral("SELECT * FROM STKComboDet WHERE CO = ? AND Branch = ? AND ComboNo = ? ") +
                   extraConditions + QStringLiteral(" ORDER BY RecID LIMIT 1"));
    s.bind(g.SessionCO).bind(g.StockBranch).bind(comboNo);
    for (const QVariant& v : extraValues)
        s.bind(v);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText = q.error();
        sfg_ShowSystemError(code, message + q.error(), kComboPromosUnit, routine);
        return false;
    }
    if (q.next()) {
        out.found = true;
        out.Excl = q.toDbl(QLatin1String(excl));
        out.Incl = q.toDbl(QLatin1String(incl));
    }
    return true;
}

// One run of scp_Apply_ComboPromos: the combo being tried and the lines of its attempt.
class ComboRun {
public:
    bool run();

private:
    enum class Attempt { NotCovered, Applied, Failed };

    bool loadDetailLines();
    static SqlStatement linesRead(const QString& columns);
    static bool opened(TillQuery& q);
    bool loadWholeLines();
    Attempt matchCombo();
    void allocateComboItem(TComboDetlItem& component);
    bool writeCombo();
    bool moveComboLine(const QSqlRecord& row, double remaining, double consumed, bool lastPart, SqlBatch& batch);
    void reduceDetailLine(const QSqlRecord& row, double remaining, SqlBatch& batch);
    bool writeComboPriceLine(int lineNo, SqlBatch& batch);

    int m_comboNo = 0;
    QString m_description;
    double m_sellExcl = 0;
    double m_sellIncl = 0;
    int m_application = 0;
    double m_defaultExcl = 0;
    double m_defaultIncl = 0;
    // Running sums of the parts written so far in this attempt.
    double m_costExcl = 0;
    double m_costIncl = 0;
    double m_partsExcl = 0;
    double m_partsIncl = 0;
    // The attempt's lines, by RecID, as they were read.
    QHash<int, QSqlRecord> m_rows;
    // What the attempt's batch does to the stored lines, for the header totals it commits with.
    TLineUpdates m_lineUpdates;
    // The lines as last read, good for every attempt until one writes: most combos of a
    // run find nothing to take, and reading the whole document for each would cost more
    // than all their matching.
    bool m_linesRead = false;
    bool m_anyLine = false;
    TComboAllocList m_readLines;
    // The whole rows, read only when a combo is written (its parts are moved from them).
    bool m_wholeLinesRead = false;
    bool m_readFailed = false;
};

bool ComboRun::run()
{
    SysGlobals& g = Glob();
    bool result = true;
    for (TComboHdrItem& h : g.ComboHdrList)
        h.QtySold = 0;
    // The earlier combo in the list has first choice of the lines.
    for (int i = 0; i < g.ComboHdrList.size(); ++i) {
        TComboHdrItem& h = g.ComboHdrList[i];
        if (h.Status == QLatin1String("9"))
            continue;
        if (h.QtySold >= h.MaxCust) {
            h.Status = QStringLiteral("9");
            continue;
        }
        m_comboNo = h.ComboNo;
        m_description = h.Description;
        m_sellExcl = h.SellExcl;
        m_sellIncl = h.SellIncl;
        for (int n = 1; n <= h.MaxCust; ++n) {
            if (!loadDetailLines()) {
                result = false;
                break;
            }
            m_application = n;
            // A failed write would fail the same way on the same lines: the combo rests.
            if (matchCombo() != Attempt::Applied) {
                if (m_readFailed)
                    result = false;
                m_readFailed = false;
                break;
            }
            h.QtySold += 1;
            if (h.QtySold >= h.MaxCust) {
                h.Status = QStringLiteral("9");
                break;
            }
        }
    }
    return result;
}

// The document's lines a combo may take, in line order.
SqlStatement ComboRun::linesRead(const QString& columns)
{
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TempDetails WHERE ") + key.condition() +
                   QStringLiteral(" AND StockType NOT IN (?, ?, ?, ?) ORDER BY LineNo, RecID"));
    key.bindTo(s);
    for (const char* type : kTypesNotTaken)
        s.bind(QString::fromLatin1(type));
    return s;
}

bool ComboRun::opened(TillQuery& q)
{
    if (q.open())
        return true;
    sfg_ShowSystemError(QStringLiteral("SCP-005"), kLinesReadError + q.error(), kComboPromosUnit,
                        QStringLiteral("scp_Load_DetailLines"));
    return false;
}

bool ComboRun::loadDetailLines()
{
    SysGlobals& g = Glob();
    if (m_linesRead) {
        g.ComboAllocList = m_readLines;
        return m_anyLine;
    }
    g.ComboAllocList.clear();
    m_rows.clear();
    m_wholeLinesRead = false;
    // What the matching needs, from the lines the sales grid keeps (read only where they
    // changed); most combos of a run find nothing and write nothing.
    TWorkingLines& kept = st_WorkingLines();
    QString error;
    if (!kept.load(st_WorkingKey(), error)) {
        sfg_ShowSystemError(QStringLiteral("SCP-005"), kLinesReadError + error, kComboPromosUnit,
                            QStringLiteral("scp_Load_DetailLines"));
        return false;
    }
    static const int recIdAt = TWorkingLines::column(QStringLiteral("RecID"));
    static const int stockTypeAt = TWorkingLines::column(QStringLiteral("StockType"));
    static const int stockAt = TWorkingLines::column(QStringLiteral("StockCode"));
    static const int linkAt = TWorkingLines::column(QStringLiteral("LinkCode"));
    static const int variantAt = TWorkingLines::column(QStringLiteral("Variant"));
    static const int descriptionAt = TWorkingLines::column(QStringLiteral("Description1"));
    static const int quantityAt = TWorkingLines::column(QStringLiteral("Quantity"));
    static const int promotionAt = TWorkingLines::column(QStringLiteral("Promotion"));
    static const int promotionCodeAt = TWorkingLines::column(QStringLiteral("PromotionCode"));
    bool any = false;
    for (const TWorkingLine* line : kept.inLineOrder()) {
        // As the database compares: a null type is no type, any case matches.
        const QVariant& type = line->value(stockTypeAt);
        if (type.isNull())
            continue;
        const QString t = type.toString();
        if (std::any_of(std::begin(kTypesNotTaken), std::end(kTypesNotTaken), [&t](const char* notTaken) {
                return t.compare(QLatin1String(notTaken), Qt::CaseInsensitive) == 0;
            }))
            continue;
        any = true;
        if (line->value(promotionAt).toString() == kYes && !plainPriceCode(line->value(promotionCodeAt).toString()))
            continue;
        TComboAllocItem a;
        a.RecID = line->value(recIdAt).toInt();
        a.StockCode = line->value(stockAt).toString();
        a.LinkCode = line->value(linkAt).toString();
        a.VariantCode = line->value(variantAt).toString();
        a.Description = line->value(descriptionAt).toString();
        a.Quantity = line->value(quantityAt).toDouble();
        g.ComboAllocList.append(std::move(a));
    }
    m_linesRead = true;
    m_anyLine = any;
    m_readLines = g.ComboAllocList;
    return any;
}

bool ComboRun::loadWholeLines()
{
    if (m_wholeLinesRead)
        return true;
    TillQuery q(linesRead(QStringLiteral("*")));
    if (!opened(q)) {
        m_readFailed = true;
        return false;
    }
    m_rows.clear();
    while (q.next())
        m_rows.insert(q.toInt(QStringLiteral("RecID")), q.record());
    m_wholeLinesRead = true;
    return true;
}

ComboRun::Attempt ComboRun::matchCombo()
{
    SysGlobals& g = Glob();
    m_defaultExcl = 0;
    m_defaultIncl = 0;
    for (TComboDetlItem& d : g.ComboDetlList)
        if (d.ComboNo == m_comboNo) {
            d.SoldQty = 0;
            m_defaultExcl += d.ComboQty * d.DefSellExcl;
            m_defaultIncl += d.ComboQty * d.DefSellIncl;
        }
    // Components are served in their RecID order, each from the lowest-numbered lines first.
    for (TComboDetlItem& d : g.ComboDetlList)
        if (d.ComboNo == m_comboNo && d.SoldQty < d.ComboQty)
            allocateComboItem(d);
    for (const TComboDetlItem& d : std::as_const(g.ComboDetlList)) {
        if (d.ComboNo != m_comboNo)
            continue;
        // Keeps the screen painted through a long run; the cashier's keys wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (d.SoldQty < d.ComboQty)
            return Attempt::NotCovered;
    }
    if (m_defaultIncl == 0) {
        sfg_ShowSystemError(QStringLiteral("999-99"), kNoDefaultPrices.arg(m_comboNo).arg(m_description),
                            kComboPromosUnit, QStringLiteral("scp_Match_Combo"));
        return Attempt::Failed;
    }
    // The write changes the lines (or may have, when it fails): the next attempt reads them.
    m_linesRead = false;
    return writeCombo() ? Attempt::Applied : Attempt::Failed;
}

void ComboRun::allocateComboItem(TComboDetlItem& component)
{
    for (TComboAllocItem& line : Glob().ComboAllocList) {
        const double need = qty(component.ComboQty - component.SoldQty);
        if (need <= 0)
            return;
        const double free = qty(line.Quantity - line.AllocNow);
        if (free <= 0)
            continue;
        const bool byItem = !component.StockCode.isEmpty() && component.StockCode == line.StockCode &&
                            component.LinkCode == line.LinkCode;
        const bool byVariant = !component.VariantCode.isEmpty() && component.VariantCode == line.VariantCode;
        if (!byItem && !byVariant)
            continue;
        const double take = std::min(need, free);
        if (take > 0) {
            component.SoldQty = qty(component.SoldQty + take);
            line.AllocNow = qty(line.AllocNow + take);
        }
    }
}

bool ComboRun::writeCombo()
{
    if (!loadWholeLines())
        return false;
    const TComboAllocList& lines = Glob().ComboAllocList;
    SqlBatch batch;
    m_costExcl = m_costIncl = 0;
    m_partsExcl = m_partsIncl = 0;
    m_lineUpdates.clear();
    int lastPart = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).AllocNow != 0)
            lastPart = i;
    for (int i = 0; i < lines.size(); ++i) {
        const TComboAllocItem& line = lines.at(i);
        if (line.AllocNow == 0)
            continue;
        // Any part that cannot be priced drops the whole attempt: the customer never pays the
        // combo price beside an item the combo should have taken.
        if (!moveComboLine(m_rows.value(line.RecID), qty(line.Quantity - line.AllocNow), line.AllocNow, i == lastPart,
                           batch))
            return false;
    }
    // The title follows the document's last line, earlier titles included: ten times the
    // attempt's lines is the number of its last line whenever that line is kept in part, and
    // two lines of one number show, print and store as one.
    qint64 lastLineNo = 0;
    for (const TWorkingLine& kept : st_WorkingLines().lines())
        if (kept.numbered)
            lastLineNo = std::max(lastLineNo, kept.lineNo);
    if (!writeComboPriceLine(int(lastLineNo) + 10, batch))
        return false;
    // The lines taken and the title commit with the header totals they make: a till stopped
    // between two commits would leave a header counting lines that are gone.
    if (!st_AddHeaderTotals(batch, 0, &m_lineUpdates)) {
        m_readFailed = true;
        sfg_ShowSystemError(QStringLiteral("SCP-005"), kLinesReadError, kComboPromosUnit,
                            QStringLiteral("scp_Load_DetailLines"));
        return false;
    }
    if (!tData().til_ExecSQL(batch, true))
        return false;
    st_HeaderTotalsCommitted();
    return true;
}

bool ComboRun::moveComboLine(const QSqlRecord& row, double remaining, double consumed, bool lastPart, SqlBatch& batch)
{
    const QString stockCode = row.value(QStringLiteral("StockCode")).toString();
    const QString linkCode = row.value(QStringLiteral("LinkCode")).toString();
    const QString variant = row.value(QStringLiteral("Variant")).toString();
    const double vatRate = row.value(QStringLiteral("VATRate")).toDouble();

    TComboPrices prices;
    if (variant.isEmpty()) {
        if (!scp_GetComboItemPrice(m_comboNo, stockCode, linkCode, prices))
            return false;
    } else {
        if (!scp_GetComboVariantPrice(m_comboNo, variant, prices))
            return false;
        if (!prices.found && !scp_GetComboItemPrice(m_comboNo, stockCode, linkCode, prices))
            return false;
    }
    if (!prices.found)
        return false;

    // The share of the combo price; the last part keeps the cents the others' rounding left.
    // Each part is taxed at its own line's rate: parts of one combo may carry different rates,
    // so the combo's own excl says nothing about any one of them.
    double totalIncl = 0;
    if (lastPart) {
        totalIncl = rnd2(rnd2(m_sellIncl) - m_partsIncl);
    } else {
        const double base = rnd2(consumed * prices.Incl);
        const double percentage = base / m_defaultIncl * 100;
        totalIncl = rnd2(percentage / 100 * m_sellIncl);
    }
    const double totalExcl = rnd2(totalIncl / (vatRate / 100 + 1));
    m_partsIncl = rnd2(m_partsIncl + totalIncl);
    m_partsExcl = rnd2(m_partsExcl + totalExcl);

    double unitCostExcl = row.value(QStringLiteral("CostExcl")).toDouble();
    double unitCostIncl = row.value(QStringLiteral("CostIncl")).toDouble();
    TComboPrices costs;
    bool byItem = variant.isEmpty();
    if (!variant.isEmpty()) {
        if (!scp_CheckVariantOverCost(m_comboNo, variant, costs))
            return false;
        byItem = !costs.found && !stockCode.isEmpty();
    }
    if (byItem && !scp_CheckOverCost(m_comboNo, stockCode, linkCode, costs))
        return false;
    if (costs.found) {
        unitCostExcl = costs.Excl;
        unitCostIncl = costs.Incl;
    }
    const double totalCostExcl = rnd2(consumed * unitCostExcl);
    const double totalCostIncl = rnd2(consumed * unitCostIncl);
    m_costExcl += unitCostExcl;
    m_costIncl += unitCostIncl;

    const bool inclusive = row.value(QStringLiteral("VATIndicator")).toString() == QLatin1String("I");
    const double priceExcl = rnd2(totalExcl / consumed);
    const double priceIncl = rnd2(totalIncl / consumed);
    TComboPartRecord part;
    part.Prepare();
    part.copyFrom(row);
    part.set(L::Quantity, consumed);
    part.set(L::Price, inclusive ? priceIncl : priceExcl);
    part.set(L::PriceExcl, priceExcl);
    part.set(L::PriceIncl, priceIncl);
    part.set(L::LineVAT, rnd2(totalIncl - totalExcl));
    part.set(L::LineTotal, inclusive ? totalIncl : totalExcl);
    part.set(L::LineTotalExcl, totalExcl);
    part.set(L::LineTotalIncl, totalIncl);
    part.set(L::LinkQty, consumed * row.value(QStringLiteral("Units")).toInt());
    part.set(L::CostExcl, unitCostExcl);
    part.set(L::CostIncl, unitCostIncl);
    part.set(L::TotalCostExcl, totalCostExcl);
    part.set(L::TotalCostIncl, totalCostIncl);
    part.set(L::Profit, rnd2(totalExcl - totalCostExcl));
    part.set(L::Text1, QString::number(m_comboNo));
    part.set(L::Text2, m_description.left(40));
    part.set(L::Promotion, kYes);
    part.set(L::PromotionType, kComboStockType);
    part.set(L::PromotionCode, kComboPromotionCode);
    part.set(L::SplitUnits, m_application);
    part.set(L::SplitPriceExcl, m_sellExcl);
    part.set(L::SplitPriceIncl, m_sellIncl);
    batch.add(part.insertInto(QStringLiteral("TempComboDetails")));

    const int recId = row.value(QStringLiteral("RecID")).toInt();
    if (remaining == 0) {
        batch.add(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
        // A heading line counts for nothing in the totals, as the line gone does.
        m_lineUpdates[recId] = {{QStringLiteral("StockType"), QStringLiteral("H")}};
    } else {
        reduceDetailLine(row, remaining, batch);
    }
    return true;
}

void ComboRun::reduceDetailLine(const QSqlRecord& row, double remaining, SqlBatch& batch)
{
    auto num = [&](const char* column) { return row.value(QLatin1String(column)).toDouble(); };
    const double totalExcl = rnd2(num("PriceExcl") * remaining);
    const double totalIncl = rnd2(num("PriceIncl") * remaining);
    const double costExcl = rnd2(num("CostExcl") * remaining);
    const int recId = row.value(QStringLiteral("RecID")).toInt();
    QList<std::pair<QString, QVariant>>& values = m_lineUpdates[recId];
    values = {{QStringLiteral("Quantity"), remaining},
              {QStringLiteral("LinkQty"), row.value(QStringLiteral("Units")).toInt() * remaining},
              {QStringLiteral("LineTotal"), rnd2(num("Price") * remaining)},
              {QStringLiteral("LineTotalExcl"), totalExcl},
              {QStringLiteral("LineTotalIncl"), totalIncl},
              {QStringLiteral("LineVAT"), rnd2(totalIncl - totalExcl)},
              {QStringLiteral("TotalCostExcl"), costExcl},
              {QStringLiteral("TotalCostIncl"), rnd2(num("CostIncl") * remaining)},
              {QStringLiteral("Profit"), rnd2(totalExcl - costExcl)}};
    SqlUpdate update(QStringLiteral("TempDetails"));
    for (const auto& [column, value] : values)
        update.set(column, value);
    batch.add(update.where(QStringLiteral("RecID = ?"), {recId}));
}

bool ComboRun::writeComboPriceLine(int lineNo, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TDocLineGroup& line = CurrentDocument().Line;
    const TWorkingKey key = st_WorkingKey();
    auto refuse = [&](const QString& reason) {
        sfg_ShowSystemError(QStringLiteral("SCP-004"), kTitleFailed + reason, kComboPromosUnit,
                            QStringLiteral("scp_Write_ComboPriceLine"));
        return false;
    };
    // A title line without a readable VAT rate is refused like one its record refuses.
    const QString vatParam = sfg_GetTillParam(QStringLiteral("CO"), 1);
    bool numeric = false;
    const double vatRate = vatParam.trimmed().toDouble(&numeric);
    if (!numeric)
        return refuse(kVatRateNotNumber.arg(vatParam));

    // The title stands for its parts in the document's totals until they are merged in, so
    // its excl is theirs: the stored header then agrees with the stored lines.
    const double sellExcl = rnd2(m_partsExcl);
    const double sellIncl = rnd2(m_sellIncl);
    TDocDetails rec;
    rec.Prepare();
    rec.zDocTable = QStringLiteral("TMP");
    rec.set(L::CO, key.CO);
    rec.set(L::Branch, key.Branch);
    rec.set(L::TxTp, key.TxTp);
    rec.set(L::TillNo, key.TillNo);
    rec.set(L::DocNo, key.DocNo);
    rec.set(L::Account, h.Account);
    rec.set(L::TranDate, h.TranDate);
    rec.set(L::LineNo, lineNo);
    rec.set(L::StockCode, kComboTitleStockCode);
    rec.set(L::Description1, m_description);
    rec.set(L::Description2, QString());
    rec.set(L::Quantity, 1);
    rec.set(L::LinkQty, 1);
    rec.set(L::Units, 1);
    rec.set(L::StockType, kComboStockType);
    rec.set(L::TileGrade, QStringLiteral("022"));
    rec.set(L::SplitUnits, m_application);
    rec.set(L::SourceBranch, key.SourceBranch);
    rec.set(L::Price, h.VATIndicator == QLatin1String("I") ? sellIncl : sellExcl);
    rec.set(L::PriceExcl, sellExcl);
    rec.set(L::LineTotalExcl, sellExcl);
    rec.set(L::PriceIncl, sellIncl);
    rec.set(L::LineTotal, sellIncl);
    rec.set(L::LineTotalIncl, sellIncl);
    rec.set(L::LineVAT, rnd2(sellIncl - sellExcl));
    rec.set(L::Profit, rnd2(sellExcl - m_costExcl));
    rec.set(L::VATCode, sfg_GetTillParam(QStringLiteral("CO"), 9));
    rec.set(L::VATRate, vatRate);
    rec.set(L::VATIndicator, h.VATIndicator);
    rec.set(L::CostExcl, rnd2(m_costExcl));
    rec.set(L::TotalCostExcl, rnd2(m_costExcl));
    rec.set(L::CostIncl, rnd2(m_costIncl));
    rec.set(L::TotalCostIncl, rnd2(m_costIncl));
    rec.set(L::AP, g.SessionPeriod);
    rec.set(L::Promotion, kYes);
    rec.set(L::PromotionType, kComboStockType);
    rec.set(L::PromotionCode, kComboPromotionCode);
    rec.set(L::Text1, QString::number(m_comboNo));
    rec.set(L::Wh, line.Wh);
    rec.set(L::SalesRep, line.SalesRep.left(10));
    rec.set(L::SapDocNo, QStringLiteral("NN052NNNNNNNNNNNNNNN"));
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0"))
        return refuse(result);
    batch.add(rec.zReturnSQL);
    return true;
}
} // namespace

bool scp_GetComboItemPrice(int comboNo, const QString& stockCode, const QString& linkCode, TComboPrices& prices)
{
    return lookupComponent(QStringLiteral("AND StockCode = ? AND LinkCode = ?"), {stockCode, linkCode}, "DefSellExcl",
                           "DefSellIncl", QStringLiteral("SCP-010"),
                           QStringLiteral("SQL Error reading object \"STKComboDet\". Reason: "),
                           QStringLiteral("scp_GetComboItemPrice"), comboNo, prices);
}

bool scp_GetComboVariantPrice(int comboNo, const QString& variantCode, TComboPrices& prices)
{
    return lookupComponent(QStringLiteral("AND VariantCode = ?"), {variantCode}, "DefSellExcl", "DefSellIncl",
                           QStringLiteral("SCP-011"), QStringLiteral("SQL Error on Table: STKComboDet :-\r"),
                           QStringLiteral("scp_GetComboVariantPrice"), comboNo, prices);
}

bool scp_CheckOverCost(int comboNo, const QString& stockCode, const QString& linkCode, TComboPrices& costs)
{
    return lookupComponent(QStringLiteral("AND StockCode = ? AND LinkCode = ? AND CostOverride = ?"),
                           {stockCode, linkCode, kYes}, "OverCostExcl", "OverCostIncl", QStringLiteral("SCP-008"),
                           QStringLiteral("SQL Error reading object \"STKComboDet\". Reason: "),
                           QStringLiteral("scp_CheckOverCost"), comboNo, costs);
}

bool scp_CheckVariantOverCost(int comboNo, const QString& variantCode, TComboPrices& costs)
{
    return lookupComponent(QStringLiteral("AND VariantCode = ? AND CostOverride = ?"), {variantCode, kYes},
                           "OverCostExcl", "OverCostIncl", QStringLiteral("SCP-009"),
                           QStringLiteral("SQL Error reading object \"STKComboDet\". Reason:"),
                           QStringLiteral("scp_CheckVariantOverCost"), comboNo, costs);
}

bool scp_Apply_ComboPromos()
{
    ComboRun run;
    return run.run();
}

bool scp_Merge_ComboDetailLines()
{
    const QString routine = QStringLiteral("scp_Merge_ComboDetailLines");
    const TWorkingKey key = st_WorkingKey();
    SqlStatement count(QStringLiteral("SELECT COUNT(*) AS ComboLines FROM TempComboDetails WHERE ") + key.condition());
    key.bindTo(count);
    TillQuery counted(count);
    if (!counted.open()) {
        sfg_ShowSystemError(QStringLiteral("SCP-006"), kMergeCountError + counted.error(), kComboPromosUnit, routine);
        return false;
    }
    if (!counted.next() || counted.toInt(QStringLiteral("ComboLines")) == 0)
        return true;

    SqlStatement read(QStringLiteral("SELECT * FROM TempComboDetails WHERE ") + key.condition() +
                      QStringLiteral(" ORDER BY RecID"));
    key.bindTo(read);
    TillQuery parts(read);
    if (!parts.open()) {
        sfg_ShowSystemError(QStringLiteral("SCP-007"), kMergeReadError + parts.error(), kComboPromosUnit, routine);
        return false;
    }
    // The title lines go, the parts come in and leave TempComboDetails: all or nothing, so a
    // second merge finds nothing to do.
    SqlBatch batch;
    SqlStatement titles(QStringLiteral("DELETE FROM TempDetails WHERE ") + key.condition() + QStringLiteral(" AND ") +
                        kTitleStockTypeSql);
    key.bindTo(titles);
    titles.bind(kComboStockType);
    batch.add(titles);
    while (parts.next()) {
        TDocDetails line;
        line.Prepare();
        line.zDocTable = QStringLiteral("TMP");
        line.copyFrom(parts.record());
        const QString result = line.GenerateSQL();
        if (result != QLatin1String("0")) {
            sfg_ShowSystemError(QStringLiteral("999-99"), result, kComboPromosUnit, routine);
            return false;
        }
        batch.add(line.zReturnSQL);
    }
    SqlStatement merged(QStringLiteral("DELETE FROM TempComboDetails WHERE ") + key.condition());
    key.bindTo(merged);
    batch.add(merged);
    return tData().til_ExecSQL(batch, true);
}

} // namespace till
