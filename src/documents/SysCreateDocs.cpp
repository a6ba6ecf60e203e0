/*
 * Turns the working rows of an open sale into the statements that store it as a document and
 * collects them in an SqlBatch. The readers fill a TWorkingRows from the Temp tables; the builders
 * copy a row by column name into a record whose GenerateSQL yields the insert. The header has to
 * be built before the lines, because that step leaves behind the warehouse that lines with a blank
 * one take. Lines go in one insert at a time through records, or by a single INSERT ... SELECT
 * inside the database when none of them needs a record. Further functions add what goes with the
 * document: till totals, paid vouchers and the server request.
 */
#include "documents/SysCreateDocs.h"

#include "core/DataUTIL.h"
#include "core/StoredValues.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/DocRenumber.h"
#include "documents/SysTempFiles.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"

#include <QSqlField>
#include <algorithm>

namespace till {

namespace {
using H = DocHeaderCol;
using L = DocLineCol;
using P = DocPaymentCol;

const QLatin1String kYes("Y");
const QString kLinesChanged =
    QStringLiteral("The sale's lines changed in the working tables while it was being stored");

// The header's warehouse of the last write: the default of its lines.
QString& writeWarehouse()
{
    // Lives as long as the process, so it holds the warehouse of whichever header was built last.
    // Lines must therefore be built after the header of their own document; before the first
    // header it is empty.
    static QString warehouse;
    return warehouse;
}

void showError(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kCreateDocsUnit, routine);
}

// Copies a row into a record by name. The mapping from the row's columns to the record's
// is worked out once per read, since all the rows of one read share their columns.
class RowCopier {
public:
    // A row column the record lacks is skipped, so a working table may have more columns than the
    // document table. Record columns the row lacks keep the values they had before the call,
    // normally the prepared defaults.
    void copy(const TWorkingRow& row, DocRecord& record)
    {
        // Both column sets are compared by address, not by content. That works because readRows
        // gives rows of the same read one shared Columns object, so the map is rebuilt only when a
        // different read or record type comes along.
        if (m_rowColumns != row.columns() || m_columns != &record.columns()) {
            m_rowColumns = row.columns();
            m_columns = &record.columns();
            m_map.clear();
            // RecID identifies the row in the working table and must not become the identity of
            // the stored row, so it is mapped to -1 even if the record has a column of that name.
            for (int j = 0; j < row.count(); ++j)
                m_map << (row.fieldName(j).compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0
                              ? -1
                              : record.indexOf(row.fieldName(j)));
        }
        for (int j = 0; j < row.count(); ++j)
            if (m_map[j] >= 0)
                record.setAt(m_map[j], row.value(j));
    }

private:
    // The two column sets m_map was built for; both start as null, so the first copy builds the
    // map.
    const TWorkingRow::Columns* m_rowColumns = nullptr;
    const DocColumnSet* m_columns = nullptr;
    // For each row column its index in the record, negative where nothing is copied.
    QVector<int> m_map;
};

// A record as Prepare leaves it, copied for every row rather than prepared afresh. Only for
// records that hold no connection.
template <typename Record>
const Record& preparedRecord()
{
    // The lambda runs once per record type, at the first call. Callers share this one object by
    // const reference and take a copy before they set anything in it.
    static const Record prepared = [] {
        Record r;
        r.Prepare();
        return r;
    }();
    return prepared;
}

// Resets columns that the stored row never takes from the working one.
template <typename Record, typename Col>
void keepDefaults(Record& record, const Record& prepared, std::initializer_list<Col> columns)
{
    // Has to run after the row was copied in, since the copy has overwritten these columns; in the
    // other order the working values would win.
    for (Col c : columns)
        record.set(c, prepared.value(c));
}

// Replaces rows with the full result of the read. A read that finds nothing is a success with an
// empty list; when the query cannot be opened, rows stays as it was and error holds the reason.
bool readRows(const SqlStatement& read, QList<TWorkingRow>& rows, QString& error)
{
    TillQuery q(read);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    rows.clear();
    // The same read has the same columns every time: their look-up is built once.
    static QHash<QString, std::shared_ptr<TWorkingRow::Columns>> known;
    // Looked up at the first row only and then shared by all rows of this read, so an empty result
    // leaves the cache alone.
    std::shared_ptr<TWorkingRow::Columns> columns;
    while (q.next()) {
        if (!columns) {
            const QStringList& names = q.columnNames();
            std::shared_ptr<TWorkingRow::Columns>& kept = known[read.sql()];
            // The cache goes by the statement's text, without its bound values. If the same text
            // now yields other columns, a new object is made instead of changing the kept one,
            // because rows read earlier may still point to it.
            if (!kept || kept->names != names) {
                kept = std::make_shared<TWorkingRow::Columns>();
                kept->names = names;
                for (int i = 0; i < names.size(); ++i)
                    kept->byName.insert(names.at(i).toLower(), i);
            }
            columns = kept;
        }
        QVector<QVariant> values;
        values.reserve(columns->names.size());
        for (int i = 0; i < columns->names.size(); ++i)
            values << q.value(i);
        rows << TWorkingRow(columns, std::move(values));
    }
    return true;
}

// RecID breaks ties, so rows sharing a LineNo come back in a fixed order. The table name becomes
// part of the text, as a placeholder cannot stand for a table; pass fixed names only. The key
// supplies both the condition's placeholders and their values.
bool readRows(const QString& table, const TWorkingKey& key, QList<TWorkingRow>& rows, QString& error)
{
    SqlStatement read(QStringLiteral("SELECT * FROM %1 WHERE ").arg(table) + key.condition() +
                      QStringLiteral(" ORDER BY LineNo, RecID"));
    key.bindTo(read);
    return readRows(read, rows, error);
}
} // namespace

// An unknown column, or a row that has no columns, gives an invalid QVariant, which converts to an
// empty string or zero. A misspelt column name therefore shows up as a blank value and not as an
// error.
QVariant TWorkingRow::value(const QString& column) const
{
    const int i = m_columns ? m_columns->indexOf(column) : -1;
    return i < 0 ? QVariant() : m_values[i];
}

// Changes the row in memory only and cannot add a column: for an unknown one it returns false and
// leaves the row unchanged.
bool TWorkingRow::setValue(const QString& column, const QVariant& value)
{
    const int i = m_columns ? m_columns->indexOf(column) : -1;
    if (i < 0)
        return false;
    m_values[i] = value;
    return true;
}

// Lets rows read under the working number be stored under another one without touching the working
// tables. A row without a DocNo column, such as the empty header before a read, passes unchanged
// because the result of setValue is ignored.
void TWorkingRows::setDocNo(const QString& docNo)
{
    Header.setValue(QStringLiteral("DocNo"), docNo);
    for (TWorkingRow& r : Lines)
        r.setValue(QStringLiteral("DocNo"), docNo);
    for (TWorkingRow& r : Payments)
        r.setValue(QStringLiteral("DocNo"), docNo);
}

// The number is taken from CurrentDocument at the moment of the call, so the key follows the
// number in force then. Rows kept under the working number are found only while DocNo still holds
// that number.
TWorkingKey scd_DocumentKey()
{
    TWorkingKey key = st_WorkingKey();
    key.DocNo = CurrentDocument().Header.DocNo;
    return key;
}

// ---- reading ----

bool scd_ReadHeader(const TWorkingKey& key, TWorkingRows& rows)
{
    // Cleared first, so that a failed read cannot leave the previous document's header in place;
    // scd_UpdateTillTotals relies on HasHeader to tell.
    rows.HasHeader = false;
    rows.Header = TWorkingRow();
    SqlStatement read(QStringLiteral("SELECT * FROM TempHeader WHERE ") + key.condition() + QStringLiteral(" LIMIT 1"));
    key.bindTo(read);
    QList<TWorkingRow> found;
    QString error;
    if (!readRows(read, found, error)) {
        showError(QStringLiteral("100190"), QStringLiteral("Error Reading TEMPHEADER\r") + error,
                  QStringLiteral("scd_WriteHEADERS"));
        return false;
    }
    // A document without a header cannot be stored, so finding none is an error here, whereas the
    // reads of lines and payments accept an empty result.
    if (found.isEmpty()) {
        showError(QStringLiteral("100190"), QStringLiteral("No Record found on TempHeader - ") + key.DocNo,
                  QStringLiteral("scd_WriteHEADERS"));
        return false;
    }
    rows.Header = found.first();
    rows.HasHeader = true;
    return true;
}

// The cashier is told of a failure here, so callers only need to pass the false on.
bool scd_ReadDetails(const TWorkingKey& key, TWorkingRows& rows)
{
    QString error;
    if (readRows(QStringLiteral("TempDetails"), key, rows.Lines, error))
        return true;
    showError(QStringLiteral("100191"), QStringLiteral("Error Reading TempDetails\r\r") + error,
              QStringLiteral("WriteDetails"));
    return false;
}

bool scd_ReadComboParts(const TWorkingKey& key, QList<TWorkingRow>& parts)
{
    parts.clear();
    // Saves a query when the table is known to be empty; parts was cleared above, so the caller
    // gets an empty list and not an earlier one.
    if (st_KnownToHoldNone(QStringLiteral("TempComboDetails")))
        return true;
    // RecID alone is enough for the order: the merge places each part by its LineNo and keeps this
    // order among parts of the same number.
    SqlStatement read(QStringLiteral("SELECT * FROM TempComboDetails WHERE ") + key.condition() +
                      QStringLiteral(" ORDER BY RecID"));
    key.bindTo(read);
    QString error;
    if (readRows(read, parts, error))
        return true;
    sfg_ShowSystemError(QStringLiteral("SCP-007"),
                        QStringLiteral("SQL Error reading object \"TempComboDetails\". Reason: ") + error,
                        QStringLiteral("SysComboPromos"), QStringLiteral("scp_Merge_ComboDetailLines"));
    return false;
}

void scd_MergeComboParts(QList<TWorkingRow>& lines, const QList<TWorkingRow>& parts)
{
    const QString lineNo = QStringLiteral("LineNo");
    QList<TWorkingRow> merged;
    merged.reserve(lines.size() + parts.size());
    // The rows are moved out, so lines holds emptied rows until merged replaces it at the end.
    for (TWorkingRow& line : lines)
        if (line.value(QStringLiteral("StockType")).toString() != QLatin1String("G"))
            merged << std::move(line);
    // The lines come in line order; each part goes after the last line of its number, parts
    // of one number in the order given.
    for (const TWorkingRow& part : parts) {
        const int number = part.value(lineNo).toInt();
        auto at = std::upper_bound(merged.begin(), merged.end(), number,
                                   [&](int n, const TWorkingRow& r) { return n < r.value(lineNo).toInt(); });
        merged.insert(at, part);
    }
    lines = std::move(merged);
}

bool scd_ReadPayments(const TWorkingKey& key, TWorkingRows& rows)
{
    if (st_KnownToHoldNone(QStringLiteral("TempPayments"))) {
        // Without this the shortcut would hand back payments left in rows by an earlier read.
        rows.Payments.clear();
        return true;
    }
    QString error;
    if (readRows(QStringLiteral("TempPayments"), key, rows.Payments, error))
        return true;
    showError(QStringLiteral("100193"), QStringLiteral("Error Reading TEMPPAYMENTS\r\r") + error,
              QStringLiteral("scd_WritePayments"));
    return false;
}

// ---- building ----

bool scd_CreateHeaderSQL(const TWorkingRow& row, SqlBatch& batch, const QString& dispatch)
{
    const SysGlobals& g = Glob();
    static RowCopier copier;
    // The header record holds a connection, so it is prepared afresh here and does not use the
    // shared preparedRecord.
    TDocHeader rec(tData());
    rec.Prepare();
    // A snapshot taken before the row is copied in; keepDefaults puts columns back from it.
    const TDocHeader prepared(rec);
    copier.copy(row, rec);
    keepDefaults(rec, prepared,
                 {H::EMail, H::Dispatch, H::TotalDiscount, H::FinalTotal, H::ScanUser, H::ScanDate, H::ScanTime,
                  H::InUsePick, H::DocOrigin, H::DocOriginRef});
    if (!dispatch.isEmpty())
        rec.set(H::Dispatch, dispatch);
    // The warehouse of the working header counts unless it is blank or only spaces; then the
    // till's BRANCH parameter takes its place.
    QString warehouse = row.value(QStringLiteral("WH")).toString();
    if (warehouse.trimmed().isEmpty())
        warehouse = sfg_GetTillParam(QStringLiteral("BRANCH"), 1);
    // Kept for the lines that follow, both those built through records and those copied inside the
    // database.
    writeWarehouse() = warehouse;
    rec.set(H::WH, warehouse);
    // Company and branch come from the session and replace whatever the working row held; the
    // documents are stored under the debtor branch.
    rec.set(H::CO, g.SessionCO);
    rec.set(H::Branch, g.DebtorBranch);
    // GenerateSQL answers "0" when it succeeded and left the statement in zReturnSQL; any other
    // answer is the reason and goes into the message.
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        showError(QStringLiteral("100190"), QStringLiteral("Error Creating DOCHeader with Class\r") + result,
                  QStringLiteral("scd_CreateHeaderSQL"));
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

// Returns false both when the query fails, which is shown, and when there is no such item, which
// is not. In both cases item holds only its defaults. If several rows match, the one with the
// lowest RecID is taken.
bool scd_GetStockItem(const QString& stockCode, const QString& linkCode, TSplitItem& item)
{
    item = TSplitItem{};
    TillQuery q(
        QStringLiteral("SELECT Units, Singles, LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl, RebateAvgExcl, "
                       "RebateLastExcl, QtyDecimal, CostDecimal, SellDecimal FROM STKMaster "
                       "WHERE CO = ? AND Branch = ? AND StockCode = ? AND LinkCode = ? ORDER BY RecID LIMIT 1"),
        {Glob().SessionCO, Glob().StockBranch, stockCode, linkCode});
    if (!q.open()) {
        showError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKMaster :-\r") + q.error(),
                  QStringLiteral("scd_GetStockItem"));
        return false;
    }
    if (!q.next())
        return false;
    item.Units = q.toInt(QStringLiteral("Units"));
    item.Singles = q.toInt(QStringLiteral("Singles"));
    item.LastCostExcl = q.toDbl(QStringLiteral("LastCostExcl"));
    item.LastCostIncl = q.toDbl(QStringLiteral("LastCostIncl"));
    item.AvgCostExcl = q.toDbl(QStringLiteral("AvgCostExcl"));
    item.AvgCostIncl = q.toDbl(QStringLiteral("AvgCostIncl"));
    item.RebateAvgExcl = q.str(QStringLiteral("RebateAvgExcl"));
    item.RebateLastExcl = q.str(QStringLiteral("RebateLastExcl"));
    item.QtyDecimal = q.toInt(QStringLiteral("QtyDecimal"));
    item.CostDecimal = q.toInt(QStringLiteral("CostDecimal"));
    item.SellDecimal = q.toInt(QStringLiteral("SellDecimal"));
    return true;
}

namespace {
// A line sold by a split code is stored in whole units of its item: the quantity, the
// item's last costs and the unit prices that go with the line totals, which stay as sold.
void convertSplitLine(TDocDetails& rec)
{
    // Lines without a positive split code are stored as they are, and so are split lines whose
    // item cannot be read.
    if (rec.toInt(L::SplitCode) <= 0)
        return;
    const QString stockCode = rec.str(L::StockCode);
    TSplitItem item;
    if (!scd_GetStockItem(stockCode, rec.str(L::LinkCode), item))
        return;
    // Example: 6 sold of an item with 12 singles and 1 split unit gives 6 / 12 * 1 = 0.5 whole
    // units. A line total of 60.00 then makes the unit price 60.00 / 0.5 = 120.00, while the total
    // itself stays 60.00. The zero tests guard the division and send incomplete item data to the
    // branch below.
    const int splitUnits = rec.toInt(L::SplitUnits);
    const double quantity = item.Singles != 0 && splitUnits != 0
                                ? sfg_RoundValue(item.QtyDecimal, rec.dbl(L::Quantity) / item.Singles * splitUnits)
                                : 0.0;
    // Zero comes from missing singles or split units, from a sold quantity of zero, or from
    // rounding: 1 of 500 singles is 0.002, which at two decimals is 0.00.
    if (quantity == 0) {
        // Nothing to divide by: the line goes in as it was sold rather than with made-up prices.
        sfg_AppLog(QStringLiteral("[%1.scd_CreateDetailsSQL] Split line %2 of item %3 stored as captured: %4 singles, "
                                  "%5 split units.")
                       .arg(kCreateDocsUnit, rec.str(L::LineNo), stockCode)
                       .arg(item.Singles)
                       .arg(splitUnits));
        return;
    }
    rec.set(L::Quantity, quantity);
    rec.set(L::CostExcl, item.LastCostExcl);
    rec.set(L::CostIncl, item.LastCostIncl);
    // Costs are worked out from the rounded quantity, the one that is stored, so that the line
    // multiplies out from its own columns.
    rec.set(L::TotalCostExcl, sfg_RoundValue(item.CostDecimal, quantity * item.LastCostExcl));
    rec.set(L::TotalCostIncl, sfg_RoundValue(item.CostDecimal, quantity * item.LastCostIncl));
    // Unit prices that times the stored quantity give the stored line totals.
    const double priceExcl = sfg_RoundValue(item.SellDecimal, rec.dbl(L::LineTotalExcl) / quantity);
    const double priceIncl = sfg_RoundValue(item.SellDecimal, rec.dbl(L::LineTotalIncl) / quantity);
    rec.set(L::PriceExcl, priceExcl);
    rec.set(L::PriceIncl, priceIncl);
    // Price repeats one of the two unit prices: the inclusive one for VAT indicator "I", the
    // exclusive one for anything else.
    rec.set(L::Price, rec.str(L::VATIndicator) == QLatin1String("I") ? priceIncl : priceExcl);
}
} // namespace

// Layers the line in a fixed order: prepared defaults, working values, columns put back to their
// defaults, warehouse, split conversion, then the columns derived from others. The copy inside the
// database follows the same column rules, so a change here usually needs its counterpart in
// lineCopyPlan.
bool scd_CreateDetailsSQL(const TWorkingRow& row, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    static RowCopier copier;
    TDocDetails rec(preparedRecord<TDocDetails>());
    copier.copy(row, rec);
    keepDefaults(rec, preparedRecord<TDocDetails>(),
                 {L::CCYCode, L::CCYRateDate, L::CCYRate, L::CCYPriceExcl, L::CCYPriceIncl, L::CCYTotalExcl,
                  L::CCYTotalIncl, L::CCYTax, L::TovikDiscExcl, L::TovikDiscIncl, L::DispatchID, L::DispatchItem,
                  L::PORequest, L::POReqNo, L::POReqQty});
    if (rec.blank(L::Wh))
        rec.set(L::Wh, writeWarehouse());
    // Comes before the derived columns below, because ManQty and ManPrice repeat the quantity and
    // price after conversion.
    convertSplitLine(rec);
    rec.set(L::CO, g.SessionCO);
    rec.set(L::Branch, g.DebtorBranch);
    rec.set(L::FinalTotal, rec.value(L::LineTotalIncl));
    rec.set(L::ManProfit, rec.value(L::Profit));
    rec.set(L::ManVAT, rec.value(L::LineVAT));
    rec.set(L::ManTotal, rec.value(L::LineTotalIncl));
    rec.set(L::ManQty, rec.value(L::Quantity));
    rec.set(L::ManPrice, rec.value(L::Price));
    rec.set(L::DispatchReturns, 0.0);
    const QString result = rec.GenerateSQL();
    if (result != QLatin1String("0")) {
        showError(QStringLiteral("999999"), QStringLiteral("Error Generating DOCDetail SQL in Class\r") + result,
                  QStringLiteral("scd_CreateDetailsSQL"));
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

namespace {
// Every character the records take for blank: all up to the space.
const QString& blankCharacters()
{
    static const QString characters = [] {
        QString text;
        // The null character is left out. As the second argument of ltrim the text works as a set:
        // a value of one tab and two spaces is stripped to nothing and so counts as blank.
        for (ushort c = 1; c <= 0x20; ++c)
            text += QChar(c);
        return text;
    }();
    return characters;
}

// Where a stored line's column comes from in the copy made inside the database.
enum class LineSource {
    Row, // the working line's own value, as a record reads and writes it
    Bound, // the same value for every line, from the prepared line below
    LineNo, // the line's place, renumbered
    Warehouse, // its own unless blank, else the header's
};

struct LineCopyColumn {
    LineSource source = LineSource::Row;
    int from = -1; // Row: the working column written here (itself, or the one the column copies)
};

// The copy's plan, in the order of the line columns.
std::vector<LineCopyColumn> lineCopyPlan(bool forDispatch)
{
    const DocColumnSet& set = docLineColumns();
    // Indexed by the position of the column, which is also the value of its L enumerator; the two
    // must stay in step.
    std::vector<LineCopyColumn> plan(size_t(set.size()));
    // To begin with each column takes its own working value; the exceptions are laid over that
    // below.
    for (int i = 0; i < set.size(); ++i)
        plan[size_t(i)].from = i;
    auto bound = [&](L c) { plan[size_t(c)] = {LineSource::Bound, -1}; };
    auto copies = [&](L c, L from) { plan[size_t(c)] = {LineSource::Row, int(from)}; };
    // As scd_CreateDetailsSQL: the stored document's own key and sales representative, the
    // columns it never takes from the working line, and the ones it fills from others.
    for (L c : {L::CO,           L::Branch,    L::DocNo,         L::SalesRep,      L::CCYCode,
                L::CCYRateDate,  L::CCYRate,   L::CCYPriceExcl,  L::CCYPriceIncl,  L::CCYTotalExcl,
                L::CCYTotalIncl, L::CCYTax,    L::TovikDiscExcl, L::TovikDiscIncl, L::DispatchID,
                L::DispatchItem, L::PORequest, L::POReqNo,       L::POReqQty,      L::DispatchReturns})
        bound(c);
    // When the document is not for dispatch the balance is bound as one value for all lines;
    // otherwise each line keeps its own.
    if (!forDispatch)
        bound(L::DispatchBalance);
    plan[size_t(L::LineNo)] = {LineSource::LineNo, -1};
    // Keeps its own column in from, because the check for texts that would be cut looks at it
    // there.
    plan[size_t(L::Wh)] = {LineSource::Warehouse, int(L::Wh)};
    // These can repeat the working values unconverted, since a document with a split line is not
    // copied this way but goes through the records.
    copies(L::FinalTotal, L::LineTotalIncl);
    copies(L::ManProfit, L::Profit);
    copies(L::ManVAT, L::LineVAT);
    copies(L::ManTotal, L::LineTotalIncl);
    copies(L::ManQty, L::Quantity);
    copies(L::ManPrice, L::Price);
    return plan;
}

// A working column's value as a record reads it (NULL as empty) and writes it.
QString rowValue(SqlEngine engine, const DocColumn& column)
{
    const QString name = QLatin1String(column.name);
    switch (column.kind) {
    case ColKind::Num:
        return sfg_SqlFifteenDigits(engine, name);
    case ColKind::Int:
        // Rounded before the cast because some engines simply cut the fraction off when casting:
        // 2.7 becomes 3 here, not 2.
        return QStringLiteral("CAST(ROUND(COALESCE(%1, 0)) AS INTEGER)").arg(name);
    default:
        return QStringLiteral("COALESCE(%1, '')").arg(name);
    }
}

// In a SELECT list a bare placeholder has no column to take its type from, so numbers are cast to
// one; texts go in as they are.
QString boundValue(const DocColumn& column)
{
    switch (column.kind) {
    case ColKind::Num:
        return QStringLiteral("CAST(? AS DOUBLE PRECISION)");
    case ColKind::Int:
        return QStringLiteral("CAST(? AS INTEGER)");
    default:
        return QStringLiteral("?");
    }
}

// The statements of the copy for one engine and dispatch setting, built once: the look at
// the lines, and the copy for lines numbered 10, 20, 30 ... already or to be renumbered.
struct LineCopyText {
    QString check;
    QString copy;
    QString copyRenumbered;
};

// The texts hold placeholders and no values of a sale, which is why they can be kept for the life
// of the process. The reference points into the hash, so use it at once: adding another
// combination may move the entries.
const LineCopyText& lineCopyText(SqlEngine engine, bool forDispatch)
{
    static QHash<int, LineCopyText> texts;
    // Doubling the engine leaves the lowest bit for the dispatch setting: engine 1 gives 2 without
    // dispatch and 3 with it, so no two combinations share a key.
    const int key = int(engine) * 2 + (forDispatch ? 1 : 0);
    const auto found = texts.constFind(key);
    if (found != texts.constEnd())
        return *found;
    const DocColumnSet& set = docLineColumns();
    const std::vector<LineCopyColumn> plan = lineCopyPlan(forDispatch);
    // Taken from an empty key, so the condition's text must not depend on the key's values. The
    // real ones are bound by scd_CopyDetailsSQL.
    const QString where = TWorkingKey().condition();
    QStringList names, values, renumbered;
    QList<std::pair<QString, int>> cut; // texts the records would cut
    for (int i = 0; i < set.size(); ++i) {
        const DocColumn& column = set[i];
        const LineCopyColumn& c = plan[size_t(i)];
        const QString name = QLatin1String(column.name);
        names << name;
        QString value;
        switch (c.source) {
        case LineSource::Bound:
            value = boundValue(column);
            break;
        case LineSource::LineNo:
            value = rowValue(engine, column);
            break;
        case LineSource::Warehouse:
            // Holds two placeholders, first the blank characters and then the header's warehouse;
            // the binding must supply them in that order.
            value = QStringLiteral("CASE WHEN ltrim(COALESCE(%1, ''), ?) = '' THEN ? ELSE %1 END").arg(name);
            break;
        case LineSource::Row:
            value = rowValue(engine, set[c.from]);
            break;
        }
        values << value;
        // The line's place in line order times the first line's number.
        renumbered << (c.source == LineSource::LineNo
                           ? QStringLiteral("ROW_NUMBER() OVER (ORDER BY LineNo, RecID) * CAST(? AS INTEGER)")
                           : value);
        // Only text columns written from their own working value are checked. A column that copies
        // another one is left out, as its source is checked in its own place where it is a text.
        if ((c.source == LineSource::Row || c.source == LineSource::Warehouse) && c.from == i &&
            column.kind == ColKind::Text && column.kept != kKeepWhole)
            cut << std::pair{name, column.kept};
    }
    LineCopyText text;
    // How many lines there are, whether they are numbered as the renumbering numbers them
    // (distinct whole multiples of the first number, up to the last place), and how many
    // need the records: a split line to convert, a blank type or account they refuse, a
    // text they would cut.
    text.check = QStringLiteral("SELECT COUNT(*) AS Lines, MIN(LineNo) AS FirstNo, MAX(LineNo) AS LastNo, "
                                "COUNT(DISTINCT LineNo) AS Numbers, "
                                "SUM(CASE WHEN LineNo = CAST(LineNo AS INTEGER) AND LineNo % CAST(? AS INTEGER) = 0 "
                                "THEN 0 ELSE 1 END) AS OffStep, "
                                "SUM(CASE WHEN SplitCode > 0 OR ltrim(COALESCE(TxTp, ''), ?) = '' OR "
                                "ltrim(COALESCE(Account, ''), ?) = '' OR NOT (%1) THEN 1 ELSE 0 END) AS ForRecords "
                                "FROM TempDetails WHERE %2")
                     .arg(sfg_SqlTextsFit(engine, cut), where);
    const QString insert =
        QStringLiteral("INSERT INTO DOCDetails (%1) SELECT %2 FROM TempDetails WHERE %3 ORDER BY LineNo, RecID");
    // All three parts go in with one arg call, which does not search the inserted texts for
    // further markers. The two copies differ only in the LineNo expression, so the renumbering one
    // has one placeholder more.
    text.copy = insert.arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), where);
    text.copyRenumbered = insert.arg(names.join(QStringLiteral(", ")), renumbered.join(QStringLiteral(", ")), where);
    return *texts.insert(key, text);
}
} // namespace

// Tries to store all the lines with one statement. False means the look at the lines failed, which
// has been shown. True with copied false means the batch is untouched and the lines have to go
// through scd_CreateDetailsSQL. If counted is given it receives the number of lines found, even
// when they are not copied, but stays 0 when the key is blank.
bool scd_CopyDetailsSQL(const TWorkingKey& key, const QString& docNo, SqlBatch& batch, bool& copied, int* counted)
{
    copied = false;
    if (counted)
        *counted = 0;
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // Any value other than "N" counts as dispatch, an empty one included.
    const bool forDispatch = h.Dispatch != QLatin1String("N");
    // The values every line takes, as a record holds and writes them.
    TDocDetails same(preparedRecord<TDocDetails>());
    same.set(L::CO, g.SessionCO);
    same.set(L::Branch, g.DebtorBranch);
    same.set(L::DocNo, docNo);
    same.set(L::SalesRep, h.SalesRep);
    // Taken by lines whose own warehouse is blank; the document's header must already have been
    // built for it to be the right one.
    same.set(L::Wh, writeWarehouse());
    same.set(L::DispatchReturns, 0.0);
    same.set(L::DispatchBalance, 0.0);
    // A key the records refuse is theirs to report.
    if (same.blank(L::CO) || same.blank(L::Branch) || same.blank(L::DocNo))
        return true;

    // The number of the first line is also the distance between lines, so line n gets n times this
    // value.
    const int step = st_RenumberedLineNo(0);
    const SqlEngine engine = tData().engine();
    const LineCopyText& text = lineCopyText(engine, forDispatch);
    SqlStatement check(text.check);
    // Same order as the placeholders in the text: the step for the remainder test, the blank
    // characters for TxTp and again for Account, then the key.
    check.bind(step).bind(blankCharacters()).bind(blankCharacters());
    key.bindTo(check);
    TillQuery q(check);
    if (!q.open() || !q.next()) {
        showError(QStringLiteral("100191"), QStringLiteral("Error Reading TempDetails\r\r") + q.error(),
                  QStringLiteral("WriteDetails"));
        return false;
    }
    const int lines = q.toInt(QStringLiteral("Lines"));
    if (counted)
        *counted = lines;
    // One such line is enough to send the whole document through the records, as the copy takes
    // all the lines or none.
    if (q.toInt(QStringLiteral("ForRecords")) > 0)
        return true;
    // Set before the test for no lines: an empty document counts as copied, with nothing added to
    // the batch.
    copied = true;
    if (lines == 0)
        return true;
    const bool numbered = q.toInt(QStringLiteral("FirstNo")) == step &&
                          q.toInt(QStringLiteral("LastNo")) == step * lines &&
                          q.toInt(QStringLiteral("Numbers")) == lines && q.toInt(QStringLiteral("OffStep")) == 0;

    const std::vector<LineCopyColumn> plan = lineCopyPlan(forDispatch);
    SqlStatement copy(numbered ? text.copy : text.copyRenumbered);
    copy.reserve(int(plan.size()) + 8);
    // Values are bound in column order, as their placeholders stand in the SELECT list; the key
    // follows because WHERE comes after it.
    for (size_t i = 0; i < plan.size(); ++i) {
        switch (plan[i].source) {
        case LineSource::Bound:
            copy.bind(same.writtenAt(int(i)));
            break;
        case LineSource::LineNo:
            // Only the renumbering text has a placeholder here. Binding a value for the plain copy
            // too would shift all the values after it.
            if (!numbered)
                copy.bind(step);
            break;
        case LineSource::Warehouse:
            copy.bind(blankCharacters()).bind(same.writtenAt(int(i)));
            break;
        case LineSource::Row:
            break;
        }
    }
    key.bindTo(copy);
    // The lines are counted before the unit of work begins: a copy that finds fewer (or more)
    // stores no part of the sale.
    copy.requireRows(lines, kLinesChanged);
    batch.add(copy);
    return true;
}

// Adds to the batch only when the record could be built. The voucher type set for change replaces
// whatever type the working row carried.
bool scd_CreatePaymentsSQL(const TWorkingRow& row, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    static RowCopier copier;
    TDocPayments rec(preparedRecord<TDocPayments>());
    copier.copy(row, rec);
    keepDefaults(rec, preparedRecord<TDocPayments>(), {P::ReconNo});
    rec.set(P::CO, g.SessionCO);
    rec.set(P::Branch, g.DebtorBranch);
    // The change handed back as a voucher is stored as voucher type "C".
    if (row.value(QStringLiteral("VouchName")).toString() == kChangeVoucherName)
        rec.set(P::VoucherType, QStringLiteral("C"));
    if (rec.GenerateSQL() != QLatin1String("0")) {
        showError(QStringLiteral("999999"), QStringLiteral("Error Generating SQL for DOCPayments in Class"),
                  QStringLiteral("scd_CreatePaymentsSQL"));
        return false;
    }
    batch.add(rec.zReturnSQL);
    return true;
}

// Building is attempted only after the read succeeded; rows keeps the header for later steps such
// as the till totals.
bool scd_WriteHEADERS(TWorkingRows& rows, SqlBatch& batch)
{
    return scd_ReadHeader(scd_DocumentKey(), rows) && scd_CreateHeaderSQL(rows.Header, batch);
}

// Stops at the first line that cannot be built, with the statements of the lines before it already
// in the batch. A caller that must not keep part of a document passes a batch of its own, as
// scd_CreateDocs does.
bool WriteDetails(TWorkingRows& rows, SqlBatch& batch)
{
    if (!scd_ReadDetails(scd_DocumentKey(), rows))
        return false;
    for (const TWorkingRow& row : std::as_const(rows.Lines))
        if (!scd_CreateDetailsSQL(row, batch))
            return false;
    return true;
}

// No payments is a success that adds nothing. As with the lines, a failure part way leaves the
// earlier statements in the batch.
bool scd_WritePayments(TWorkingRows& rows, SqlBatch& batch)
{
    if (!scd_ReadPayments(scd_DocumentKey(), rows))
        return false;
    for (const TWorkingRow& row : std::as_const(rows.Payments))
        if (!scd_CreatePaymentsSQL(row, batch))
            return false;
    return true;
}

// A part is written only for exactly "Y". All four flags at "N" is refused with false; extra
// counts in that test alone and adds no statement.
bool scd_CreateDocs(const QString& header, const QString& details, const QString& payments, const QString& extra,
                    SqlBatch& batch, TWorkingRows& rows)
{
    const QLatin1String no("N");
    if (header == no && details == no && payments == no && extra == no)
        return false;
    rows = TWorkingRows{};
    // Built apart and appended at the end, so the caller's batch gets all the requested parts or
    // none. The rows are reset in any case and may be partly filled after a failure.
    SqlBatch built;
    if (header == kYes && !scd_WriteHEADERS(rows, built))
        return false;
    if (details == kYes && !WriteDetails(rows, built))
        return false;
    if (payments == kYes && !scd_WritePayments(rows, built))
        return false;
    batch.append(built);
    return true;
}

// Builds into a batch of its own and executes it straight away, but only if all the requested
// parts could be built.
bool scd_CreateDocs(const QString& header, const QString& details, const QString& payments, const QString& extra)
{
    SqlBatch batch;
    TWorkingRows rows;
    return scd_CreateDocs(header, details, payments, extra, batch, rows) && tData().til_ExecSQL(batch, true);
}

// ---- what a stored document brings with it ----

bool scd_UpdateTillTotals(const TWorkingRows& rows, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // The tender amounts come from the header row, so it must have been read first. Nothing is
    // shown here; the reason is left in LastErrorText.
    if (!rows.HasHeader) {
        Glob().LastErrorText =
            QStringLiteral("[%1.scd_UpdateTillTotals] No header read for document %2.").arg(kCreateDocsUnit, h.DocNo);
        return false;
    }
    QString sql = QStringLiteral("UPDATE POSTillMaster SET LastTxTp = ?, LastDocNo = ?");
    SqlStatement update;
    // Grows in step with the SQL text: each placeholder added below needs its value added at the
    // same point.
    QVariantList values{h.TxTp, h.DocNo};
    // Sales add their tenders to the till and refunds take them off. For other document types only
    // the last document and the stamp are updated.
    const bool sale = h.TxTp == QLatin1String("POSCSH");
    const bool refund = h.TxTp == QLatin1String("POSCSR");
    if (sale || refund) {
        // The till's column comes first, the header's second; the two rounding names differ in
        // case. The till names become part of the SQL text, so they have to be fixed names.
        static const std::pair<const char*, const char*> kTenders[] = {{"Cash", "Cash"},
                                                                       {"Cheques", "Cheques"},
                                                                       {"CreditCards", "CreditCards"},
                                                                       {"Vouchers", "Vouchers"},
                                                                       {"Transfers", "Transfers"},
                                                                       {"TenderAmount1", "TenderAmount1"},
                                                                       {"TenderAmount2", "TenderAmount2"},
                                                                       {"TenderAmount3", "TenderAmount3"},
                                                                       {"TenderAmount4", "TenderAmount4"},
                                                                       {"RoundingUP", "RoundingUp"},
                                                                       {"RoundingDown", "RoundingDown"},
                                                                       {"Wallets", "Wallets"}};
        // Change saved to the loyalty card stayed in the drawer: the till holds it under
        // Vouchers, where the cash-up counts the change vouchers.
        double savedChange = 0;
        // Example: with 50.00 under Vouchers in the header and 7.35 of change saved to the card,
        // the till's Vouchers go up by 57.35. Only payments with pay code "VC" and card type "J"
        // count, and on a refund nothing is added.
        if (sale)
            for (const TWorkingRow& p : rows.Payments)
                if (p.value(QStringLiteral("PayCode")).toString().trimmed() == QLatin1String("VC") &&
                    p.value(QStringLiteral("CardType"))
                            .toString()
                            .trimmed()
                            .compare(QLatin1String("J"), Qt::CaseInsensitive) == 0)
                    savedChange += p.value(QStringLiteral("Amount")).toDouble();
        for (const auto& [tillColumn, headerColumn] : kTenders) {
            // The database adds to the value it holds at that moment, so no total read earlier can
            // overwrite a change made in between.
            sql += QStringLiteral(", %1 = %1 %2 ?")
                       .arg(QLatin1String(tillColumn), sale ? QStringLiteral("+") : QStringLiteral("-"));
            double value = rows.Header.value(QLatin1String(headerColumn)).toDouble();
            // Rounding to cents removes the small binary remainders that adding doubles can leave.
            if (qstrcmp(tillColumn, "Vouchers") == 0)
                value = sfg_RoundValue(2, value + savedChange);
            values << value;
        }
    }
    sql += QStringLiteral(
        ", DTODate = ?, DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ?");
    // The till's row is found by the session's own branch, not by the debtor branch under which
    // the document's rows are stored.
    values << sfg_DateString() << sfg_TimeString() << g.SessionUserCode << g.MachineName << g.SessionCO
           << g.SessionBranch << g.SessionTillNo;
    update = SqlStatement(sql);
    for (const QVariant& v : std::as_const(values))
        update.bind(v);
    batch.add(update);
    return true;
}

// Document type and number come from the payment row and not from CurrentDocument, so the rows
// must already carry the final number when this runs.
bool scd_UpdateVouchersPaid(const TWorkingRows& rows, SqlBatch& batch)
{
    for (const TWorkingRow& row : rows.Payments) {
        if (!scd_IsStoreVoucherRow(row.value(QStringLiteral("PayCode")).toString(),
                                   row.value(QStringLiteral("VoucherType")).toString(),
                                   row.value(QStringLiteral("VouchName")).toString()))
            continue;
        // A voucher amount without a number names no voucher to spend.
        if (row.value(QStringLiteral("VoucherNo")).toString().trimmed().isEmpty())
            continue;
        scd_AddVoucherPaid(row.value(QStringLiteral("VoucherNo")).toString(),
                           row.value(QStringLiteral("TxTp")).toString(), row.value(QStringLiteral("DocNo")).toString(),
                           batch);
    }
    return true;
}

// The type is compared without surrounding spaces or regard to case, so " j " also counts as "J";
// the pay code must match exactly. A change voucher is left out by its name, because it was handed
// to the customer and not spent.
bool scd_IsStoreVoucherRow(const QString& payCode, const QString& voucherType, const QString& vouchName)
{
    // Loyalty redeems ("I") and saved change ("J") are platform moves, no voucher of the table.
    const QString type = voucherType.trimmed().toUpper();
    return payCode == QLatin1String("VC") && type != QLatin1String("I") && type != QLatin1String("J") &&
           vouchName != kChangeVoucherName;
}

// The test for an unpaid status and the change to paid are one statement, which leaves no gap in
// which another till could spend the same voucher.
void scd_AddVoucherPaid(const QString& voucherNo, const QString& txTp, const QString& docNo, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    SqlUpdate update(QStringLiteral("POSVouchers"));
    update.set(QStringLiteral("Status"), QStringLiteral("P"))
        .set(QStringLiteral("PaidDate"), sfg_DateString())
        .set(QStringLiteral("PaidTillNo"), g.SessionTillNo)
        .set(QStringLiteral("PaidTxTp"), txTp)
        .set(QStringLiteral("PaidDocNo"), docNo)
        .set(QStringLiteral("Cashed"), QStringLiteral("N"));
    sfg_StampUpdate(update);
    // Only a voucher still unpaid moves: one spent meanwhile on another till fails the whole write.
    update
        .where(QStringLiteral("CO = ? AND VoucherNo = ? AND Status = ?"), {g.SessionCO, voucherNo, QStringLiteral("U")})
        .whereSecretAt(1);
    SqlStatement statement = update;
    // An update that matches no row is no error to the database. Requiring exactly one row turns
    // it into a failure whose message names the voucher.
    statement.requireRows(1, kVoucherNoLongerUnpaid.arg(voucherNo));
    batch.add(std::move(statement));
}

bool scd_WriteSvrTrig(const QString& code, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // The request is shared by all callers, so it is emptied first; otherwise fields set for an
    // earlier request, such as Text1, would go out with this one.
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.CO = g.SessionCO;
    r.Branch = g.SessionBranch;
    r.TxTp = code;
    r.Account = h.Account;
    // Read from the open document, so the final number must be in CurrentDocument before this is
    // called.
    r.DocNo = h.DocNo;
    static const QStringList kDocumentCodes{
        QStringLiteral("POSASL"), QStringLiteral("POSART"), QStringLiteral("POSCSH"), QStringLiteral("POSCSR"),
        QStringLiteral("POSVDS"), QStringLiteral("POSCBK"), QStringLiteral("POSWLW"), QStringLiteral("POSWLD")};
    // For these codes the stock fields carry something else: StockCode the transaction date and
    // LinkCode the cash-up number.
    if (kDocumentCodes.contains(code)) {
        r.StockCode = h.TranDate;
        r.LinkCode = QString::number(g.SessionCashupNo);
    }
    // TxTp is taken up by "POSVDS" itself here, so the type of the sale whose lines were voided
    // travels in Text2, next to the till number in Text1.
    if (code == QLatin1String("POSVDS")) {
        r.Text1 = g.SessionTillNo;
        r.Text2 = h.TxTp;
    }
    return svt_Build(batch);
}

} // namespace till
