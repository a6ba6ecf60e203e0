/*
 * Builds and runs the two list queries behind the stock pickers, and words the message for an
 * empty list. Each read starts from a fixed SELECT and appends a condition together with its value
 * for each filter in use, then adds the order and row limit. Values are bound by position, so
 * their list must follow the order of the question marks in the text. Rows are cleared first, so a
 * failed read returns none, and the reason is written only on failure.
 */
#include "stock/StockPicker.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"

namespace till {

namespace {

// Names the same character that likeEscaped inserts; a LIKE without this clause may read the
// inserted backslashes differently, depending on the database.
const QString kEscape = QStringLiteral(" ESCAPE '\\'");

// Typed text read literally inside LIKE: "\", "%" and "_" lose their meaning.
QString likeEscaped(const QString& text)
{
    // Typed 10%_A becomes 10\%\_A. The backslash is escaped as well, or a typed one would change
    // the meaning of the character after it.
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}
// For "AB" this gives "%AB%", found anywhere in the column, while startingWith gives "AB%", found
// only at its beginning.
QString holding(const QString& text) { return QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%'); }
QString startingWith(const QString& text) { return likeEscaped(text) + QLatin1Char('%'); }

// The sellable items of the company and branch: no parents, nothing archived. An item
// without a type or status is neither.
const QString kSellable = QStringLiteral(" WHERE T0.CO = ? AND T0.Branch = ? AND COALESCE(T0.StockType, '') <> 'P'"
                                         " AND COALESCE(T0.Status, '') <> 'X'");
// Begins with AND, so it can only follow kSellable. An item without a type never passes it.
const QString kEmpties = QStringLiteral(" AND T0.StockType IN ('E', 'K')");

// Null stays null instead of becoming an empty text, so an unset parameter is still bound as NULL.
QString cut(const QString& value, int size) { return value.isNull() ? QString() : value.left(size); }

} // namespace

bool ssp_ReadKeyboardPicker(const QString& start, bool emptiesTill, TPickerSearch search, const QString& text,
                            QList<TPickerRow>& rows, QString& error)
{
    rows.clear();
    const SysGlobals& g = Glob();
    SqlStatement s;
    QString sql = QStringLiteral(
        "SELECT T0.RecID, T0.StockCode, T0.LinkCode, T0.Description1, T0.Barcode, COALESCE(T1.Excl, 0) AS Excl, "
        "COALESCE(T1.Incl, 0) AS Incl FROM STKMaster T0 LEFT OUTER JOIN STKPrice T1 ON T1.CO = T0.CO "
        "AND T1.Branch = T0.Branch AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode AND T1.PriceCode = ?");
    // The price code comes first because its question mark stands in the join, ahead of the
    // company and branch in kSellable.
    QVariantList values{sfg_GetTillParam(QStringLiteral("CO"), 33), g.SessionCO, g.StockBranch};
    sql += kSellable;
    const QString startText = start.trimmed();
    if (!startText.isEmpty()) {
        sql += QStringLiteral(" AND T0.Description1 LIKE ?") + kEscape;
        values << holding(startText);
    }
    if (emptiesTill)
        sql += kEmpties;
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        switch (search) {
        case TPickerSearch::StockCode:
            // Both %1 places take the escape clause, and the same pattern is bound twice, once for
            // each column.
            sql += QStringLiteral(" AND (T0.StockCode LIKE ?%1 OR T0.LinkCode LIKE ?%1)").arg(kEscape);
            values << holding(t) << holding(t);
            break;
        case TPickerSearch::Description:
            sql += QStringLiteral(" AND T0.Description1 LIKE ?") + kEscape;
            values << holding(t);
            break;
        case TPickerSearch::Barcode:
            sql += QStringLiteral(" AND T0.Barcode LIKE ?") + kEscape;
            values << holding(t);
            break;
        // Text typed without a chosen search adds no filter, so the list is the same as for blank
        // text.
        case TPickerSearch::None:
            break;
        }
    }
    // The limit counts joined rows, so an item with several price rows uses up several of the
    // 1000. T1.RecID keeps those rows in a fixed order.
    sql += QStringLiteral(" ORDER BY T0.Description1, T0.RecID, T1.RecID LIMIT 1000");
    s = SqlStatement(sql);
    for (const QVariant& v : values)
        s.bind(v);

    TillQuery q(s);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        TPickerRow r;
        r.RecID = q.toInt(QStringLiteral("RecID"));
        r.StockCode = q.str(QStringLiteral("StockCode"));
        r.LinkCode = q.str(QStringLiteral("LinkCode"));
        r.Description1 = q.str(QStringLiteral("Description1"));
        r.Barcode = q.str(QStringLiteral("Barcode"));
        r.Excl = q.toDbl(QStringLiteral("Excl"));
        r.Incl = q.toDbl(QStringLiteral("Incl"));
        rows << r;
    }
    return true;
}

bool stkproc_STK_GetStockData(const TStockDataParams& p, QList<TStockDataRow>& rows, QString& error)
{
    rows.clear();
    // The one column a search may name; the name never comes from the caller's text.
    const QString searchField = cut(p.SearchField, 50).trimmed();
    QString searchColumn;
    if (!searchField.isEmpty()) {
        // A column name cannot be a bound value, so it is copied from this list: "barcode" selects
        // T0.Barcode.
        for (const char* column : {"StockCode", "Description1", "Barcode", "SuppCode"})
            if (searchField.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                searchColumn = QStringLiteral("T0.") + QLatin1String(column);
        // An unknown name is refused before any query, since ignoring it would show an unfiltered
        // list as if it were the search result.
        if (searchColumn.isEmpty()) {
            error = QStringLiteral("Unknown search field \"%1\"").arg(searchField);
            return false;
        }
    }

    // Only a capital "L" selects the last cost; null, blank or a small "l" gives the average.
    const bool lastCost = cut(p.CostMethod, 1) == QLatin1String("L");
    const QString today = sfg_DateString();
    QString sql = QStringLiteral("SELECT T0.RecID, T0.StockCode, T0.LinkCode, T0.StockType, T0.Description1, ");
    // Both choices use the same aliases, so the reading loop need not know which cost it gets.
    sql += lastCost ? QStringLiteral("T0.LastCostExcl AS CostExcl, T0.LastCostIncl AS CostIncl, ")
                    : QStringLiteral("T0.AvgCostExcl AS CostExcl, T0.AvgCostIncl AS CostIncl, ");
    // The price the till would charge today: the row in force that started last.
    sql += QStringLiteral(
        "COALESCE(T1.Excl, 0) AS Excl, COALESCE(T1.Incl, 0) AS Incl, T0.Barcode, T0.CostDecimal, T0.SellDecimal "
        "FROM STKMaster T0 LEFT OUTER JOIN STKPrice T1 ON T1.RecID = (SELECT P.RecID FROM STKPrice P "
        "WHERE P.CO = T0.CO AND P.Branch = T0.Branch AND P.StockCode = T0.StockCode AND P.LinkCode = T0.LinkCode "
        "AND P.PriceCode = ? AND COALESCE(P.FromDate, '') <= ? "
        "AND (TRIM(COALESCE(P.ToDate, '')) = '' OR P.ToDate >= ?) ORDER BY P.FromDate DESC, P.RecID DESC LIMIT 1)");
    // The subquery's price code and two dates precede the company and branch. Prices starting or
    // ending today are in force; of two open-ended ones from 1 March and 1 May, a day in June
    // takes the May one, and on equal start dates the higher RecID wins. A null company or branch
    // equals nothing in SQL, so the list is then empty.
    QVariantList values{cut(p.PriceCode, 10), today, today, cut(p.CO, 10), cut(p.Branch, 10)};
    sql += kSellable;

    // A named search field replaces the Start and StockCode filters; without one, those two narrow
    // the list together when both are given.
    if (!searchColumn.isEmpty()) {
        const QString text = cut(p.SearchText, 100).trimmed();
        // Blank search text still filters: the pattern "%%" matches any text but drops items whose
        // column is null.
        sql += QStringLiteral(" AND %1 LIKE ?").arg(searchColumn) + kEscape;
        values << holding(text);
    } else {
        const QString start = cut(p.Start, 100).trimmed();
        const QString stockCode = cut(p.StockCode, 50).trimmed();
        if (!start.isEmpty() && start != QLatin1String("?")) {
            sql += QStringLiteral(" AND T0.Description1 LIKE ?") + kEscape;
            values << holding(start);
        }
        // The code must begin the stock or link code here, whereas the keyboard picker finds it
        // anywhere inside.
        if (!stockCode.isEmpty()) {
            sql += QStringLiteral(" AND (T0.StockCode LIKE ?%1 OR T0.LinkCode LIKE ?%1)").arg(kEscape);
            values << startingWith(stockCode) << startingWith(stockCode);
        }
    }
    const QString propCode = cut(p.PropCode, 50).trimmed();
    // This filter and the empties one below apply in either case, on top of a named search or of
    // Start and StockCode.
    if (!propCode.isEmpty()) {
        sql += QStringLiteral(" AND T0.Property10 = ?");
        values << propCode;
    }
    if (p.EmptiesTill || p.ReturnsVoucher)
        sql += kEmpties;
    // The row count is a number of ours, never text.
    sql += QStringLiteral(" ORDER BY T0.Description1, T0.RecID LIMIT ") + QString::number(qMax(0, p.RetnRows));

    // A RetnRows of zero or less has become LIMIT 0, which answers true with no rows.
    SqlStatement s(sql);
    for (const QVariant& v : values)
        s.bind(v);
    TillQuery q(s);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        TStockDataRow r;
        r.RecID = q.toInt(QStringLiteral("RecID"));
        r.StockCode = q.str(QStringLiteral("StockCode"));
        r.LinkCode = q.str(QStringLiteral("LinkCode"));
        r.StockType = q.str(QStringLiteral("StockType"));
        r.Description1 = q.str(QStringLiteral("Description1"));
        r.CostExcl = q.toDbl(QStringLiteral("CostExcl"));
        r.CostIncl = q.toDbl(QStringLiteral("CostIncl"));
        r.Excl = q.toDbl(QStringLiteral("Excl"));
        r.Incl = q.toDbl(QStringLiteral("Incl"));
        r.Barcode = q.str(QStringLiteral("Barcode"));
        r.CostDecimal = q.toInt(QStringLiteral("CostDecimal"));
        r.SellDecimal = q.toInt(QStringLiteral("SellDecimal"));
        rows << r;
    }
    return true;
}

QString ssp_NothingFoundText(const QString& lookedFor)
{
    const QString text = lookedFor.trimmed();
    // Blank or space-only text means nothing particular was looked for, so the message does not
    // quote an empty name.
    if (text.isEmpty())
        return QStringLiteral("There are no stock items to list.");
    return QStringLiteral("No stock item was found for \"%1\".").arg(text);
}

} // namespace till
