#include "documents/WorkingLines.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "core/WriteCounts.h"
#include "core/schema/DocumentColumns.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace till {

namespace {

const QString kLines = QStringLiteral("TempDetails");
const QString kItems = QStringLiteral("STKMaster");
// More rows changed than this are read with the rest.
constexpr int kMostChangedRows = 32;

// RecID, the line set's columns in order, then the item's.
const QStringList& columnNames()
{
    static const QStringList names = [] {
        QStringList out{QStringLiteral("RecID")};
        for (const DocColumn& c : docLineColumns())
            out << QString::fromLatin1(c.name);
        out << QStringLiteral("ItemRecID") << QStringLiteral("QtyDecimal") << QStringLiteral("CostDecimal")
            << QStringLiteral("SellDecimal");
        return out;
    }();
    return names;
}

const QHash<QString, int>& columnPlaces()
{
    static const QHash<QString, int> places = [] {
        QHash<QString, int> out;
        const QStringList& names = columnNames();
        for (int i = 0; i < names.size(); ++i)
            out.insert(names.at(i).toLower(), i);
        return out;
    }();
    return places;
}

QString linesReadText(const TWorkingKey& key, const QString& rowCondition)
{
    QStringList selected;
    const QStringList& names = columnNames();
    for (int i = 0; i < names.size() - 4; ++i)
        selected << QStringLiteral("d.") + names.at(i);
    selected << QStringLiteral("s.RecID AS ItemRecID") << QStringLiteral("s.QtyDecimal")
             << QStringLiteral("s.CostDecimal") << QStringLiteral("s.SellDecimal");
    return QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) +
           QStringLiteral(
               " FROM TempDetails d LEFT JOIN STKMaster s ON s.RecID = (SELECT MIN(m.RecID) FROM STKMaster m "
               "WHERE m.CO = ? AND m.Branch = ? AND m.StockCode = d.StockCode AND m.LinkCode = d.LinkCode) WHERE ") +
           key.condition(QStringLiteral("d")) + rowCondition + QStringLiteral(" ORDER BY d.RecID");
}

// The read of the lines with their items, for the rows `rowCondition` leaves (fixed text).
// Its text has no values and is made once for each condition.
QString linesRead(const TWorkingKey& key, const QString& rowCondition)
{
    static QHash<QString, QString> made;
    QString& text = made[rowCondition];
    if (text.isEmpty())
        text = linesReadText(key, rowCondition);
    return text;
}

QString keyText(const TWorkingKey& key)
{
    return QStringList{key.CO,   key.Branch, key.TillNo,       key.SourceBranch,
                       key.TxTp, key.DocNo,  Glob().SessionCO, Glob().StockBranch}
        .join(QChar(0x1f));
}

bool byRecId(const TWorkingLine& line, qint64 recId) { return line.recId < recId; }

// Changes remembered for unchangedSince; a caller a few looks behind reads whole.
constexpr int kRememberedChanges = 16;

// A line from the current row of `q`.
TWorkingLine readLine(TillQuery& q, int width, quint64 version)
{
    static const int lineNoAt = TWorkingLines::column(QStringLiteral("LineNo"));
    TWorkingLine line;
    line.values.reserve(width);
    for (int i = 0; i < width; ++i)
        line.values << q.value(i);
    line.recId = line.values.at(0).toLongLong();
    line.version = version;
    const QVariant& n = line.values.at(lineNoAt);
    line.numbered = !n.isNull();
    line.lineNo = line.numbered ? n.toLongLong() : 0;
    return line;
}

} // namespace

int TWorkingLines::column(const QString& name) { return columnPlaces().value(name.toLower(), -1); }

const QStringList& TWorkingLines::columnNames() { return till::columnNames(); }

bool TWorkingLines::load(const TWorkingKey& key, QString& error)
{
    TtData& data = tData();
    const QString wanted = keyText(key);
    const bool sameSource = m_valid && m_key == wanted && m_connection == sfg_ConnectionId(data) &&
                            m_itemWrites == sfg_WritesTo(data, kItems);
    const quint64 lineWrites = sfg_WritesTo(data, kLines);
    if (sameSource && lineWrites == m_lineWrites)
        return true;
    bool read = false;
    if (sameSource && m_announced && lineWrites == m_lineWrites + m_announcedBatches &&
        m_changed.size() <= kMostChangedRows)
        read = readChanges(key, error);
    else
        read = readWhole(key, error);
    m_announced = false;
    m_announcedBatches = 0;
    m_changed.clear();
    m_removed.clear();
    if (!read) {
        m_valid = false;
        return false;
    }
    m_valid = true;
    m_key = wanted;
    m_connection = sfg_ConnectionId(data);
    m_lineWrites = sfg_WritesTo(data, kLines);
    m_itemWrites = sfg_WritesTo(data, kItems);
    return true;
}

void TWorkingLines::committed(const QList<qint64>& changed, const QList<qint64>& removed)
{
    const bool follows = m_announced || m_announcedBatches == 0;
    m_announced = m_valid && follows && sfg_WritesTo(tData(), kLines) == m_lineWrites + m_announcedBatches + 1;
    if (!m_announced) {
        m_valid = false;
        m_announcedBatches = 0;
        m_changed.clear();
        m_removed.clear();
        return;
    }
    ++m_announcedBatches;
    m_removed << removed;
    // A row is read once however many of the batches changed it; past the limit the lines are
    // read whole anyway.
    if (m_changed.size() + changed.size() > kMostChangedRows) {
        m_changed << changed;
        return;
    }
    for (qint64 recId : changed)
        if (!m_changed.contains(recId))
            m_changed << recId;
}

bool TWorkingLines::readWhole(const TWorkingKey& key, QString& error)
{
    // A sale just started: the emptying before it left no line to read.
    if (keyText(key) == keyText(st_WorkingKey()) && st_KnownToHoldNone(kLines)) {
        m_lines.clear();
        m_wholeAt = ++m_stamp;
        m_touched.clear();
        return true;
    }
    SqlStatement read(linesRead(key, QString()));
    read.bind(Glob().SessionCO).bind(Glob().StockBranch);
    key.bindTo(read);
    TillQuery q(read);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    const int width = int(columnNames().size());
    m_lines.clear();
    while (q.next())
        m_lines << readLine(q, width, ++m_versions);
    m_wholeAt = ++m_stamp;
    m_touched.clear();
    return true;
}

bool TWorkingLines::readChanges(const TWorkingKey& key, QString& error)
{
    // Changed in place: should a read fail, load() makes the next look read whole.
    QVector<TWorkingLine>& lines = m_lines;
    qsizetype firstTouched = lines.size();
    auto erase = [&lines, &firstTouched](qint64 recId) {
        const auto at = std::lower_bound(lines.begin(), lines.end(), recId, byRecId);
        if (at != lines.end() && at->recId == recId) {
            firstTouched = std::min(firstTouched, qsizetype(at - lines.begin()));
            lines.erase(at);
        }
    };
    for (qint64 recId : m_removed)
        erase(recId);
    // New rows take numbers above every row still there (SQLite may give a deleted highest
    // number again); the changed ones are read by number.
    const qint64 highest = lines.isEmpty() ? 0 : lines.last().recId;
    for (qint64 recId : m_changed)
        erase(recId);
    // A row inserted since is read with the new ones.
    QList<qint64> wanted;
    for (qint64 recId : std::as_const(m_changed))
        if (recId <= highest)
            wanted << recId;
    const int width = int(columnNames().size());
    auto take = [&](TillQuery& q) {
        while (q.next()) {
            TWorkingLine line = readLine(q, width, ++m_versions);
            erase(line.recId);
            const auto at = std::lower_bound(lines.begin(), lines.end(), line.recId, byRecId);
            firstTouched = std::min(firstTouched, qsizetype(at - lines.begin()));
            lines.insert(at, std::move(line));
        }
    };
    // The upper bound changes nothing read; with a range of two values PostgreSQL's kept plan
    // expects a few rows, where "greater than" alone makes it expect a third of the table and
    // read every item to join them.
    static const QString fresh = QStringLiteral(" AND d.RecID > ? AND d.RecID <= ?");
    SqlStatement newRows(linesRead(key, fresh));
    newRows.bind(Glob().SessionCO).bind(Glob().StockBranch);
    key.bindTo(newRows);
    newRows.bind(highest).bind(std::numeric_limits<qint64>::max());
    TillQuery q(newRows);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    take(q);
    static const QString one = QStringLiteral(" AND d.RecID = ?");
    for (qint64 recId : wanted) {
        SqlStatement row(linesRead(key, one));
        row.bind(Glob().SessionCO).bind(Glob().StockBranch);
        key.bindTo(row);
        row.bind(recId);
        TillQuery r(row);
        if (!r.open()) {
            error = r.error();
            return false;
        }
        take(r);
    }
    if (firstTouched < lines.size() || !wanted.isEmpty() || !m_removed.isEmpty()) {
        m_touched.push_back({++m_stamp, firstTouched});
        if (m_touched.size() > kRememberedChanges) {
            m_wholeAt = m_touched.front().first;
            m_touched.removeFirst();
        }
    }
    return true;
}

qsizetype TWorkingLines::unchangedSince(quint64 stamp) const
{
    if (!m_valid || stamp < m_wholeAt || stamp > m_stamp)
        return 0;
    qsizetype kept = m_lines.size();
    for (const auto& [at, first] : m_touched)
        if (at > stamp)
            kept = std::min(kept, first);
    return kept;
}

bool TWorkingLines::keptInLineOrder() const
{
    // The lines unread since the last look stay as they were then: a long sale's new line is
    // the only one looked at.
    qsizetype at = m_orderStamp > 0 ? std::min(m_ordered, unchangedSince(m_orderStamp)) : 0;
    qint64 previous = at > 0 ? m_lines.at(at - 1).lineNo : 0;
    for (; at < m_lines.size(); ++at) {
        const TWorkingLine& l = m_lines.at(at);
        if (!l.numbered || (at > 0 && l.lineNo < previous))
            break;
        previous = l.lineNo;
    }
    m_ordered = at;
    m_orderStamp = m_valid ? m_stamp : 0;
    return at == m_lines.size();
}

QVector<const TWorkingLine*> TWorkingLines::inLineOrder(qsizetype from) const
{
    QVector<const TWorkingLine*> order;
    // Kept in RecID order, which is line order while lines are only added.
    if (keptInLineOrder()) {
        order.reserve(std::max<qsizetype>(0, m_lines.size() - from));
        for (qsizetype i = std::max<qsizetype>(0, from); i < m_lines.size(); ++i)
            order << &m_lines.at(i);
        return order;
    }
    order.reserve(m_lines.size());
    for (const TWorkingLine& l : m_lines)
        order << &l;
    std::stable_sort(order.begin(), order.end(), [](const TWorkingLine* a, const TWorkingLine* b) {
        if (!a->numbered || !b->numbered)
            return !a->numbered && b->numbered;
        return a->lineNo < b->lineNo;
    });
    order.remove(0, std::min(std::max<qsizetype>(0, from), order.size()));
    return order;
}

TWorkingLines& st_WorkingLines()
{
    static TWorkingLines lines;
    return lines;
}

namespace {
// For each value of a line insert, its place in a kept line (-1 for a column it does not
// keep); empty when the text is no line insert. Made once for each text.
const QVector<int>& insertPlaces(const QString& sql)
{
    static const QString prefix = QStringLiteral("INSERT INTO TempDetails (");
    static QHash<QString, QVector<int>> made;
    static const QVector<int> none;
    if (!sql.startsWith(prefix))
        return none;
    auto found = made.constFind(sql);
    if (found != made.constEnd())
        return *found;
    const qsizetype close = sql.indexOf(QLatin1Char(')'), prefix.size());
    if (close < 0)
        return none;
    QVector<int> places;
    for (const QString& name : sql.mid(prefix.size(), close - prefix.size()).split(QLatin1Char(',')))
        places << TWorkingLines::column(name.trimmed());
    return *made.insert(sql, places);
}
} // namespace

bool st_LineOfInsert(const SqlStatement& insert, qint64 recId, TWorkingLine& line)
{
    const QVector<int>& places = insertPlaces(insert.sql());
    const QVector<SqlParam>& params = insert.params();
    if (places.isEmpty() || places.size() != params.size())
        return false;
    static const int recIdAt = TWorkingLines::column(QStringLiteral("RecID"));
    static const int lineNoAt = TWorkingLines::column(QStringLiteral("LineNo"));
    line = TWorkingLine();
    line.values.resize(columnNames().size());
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (!params.at(i).name.isEmpty())
            return false;
        if (places.at(i) >= 0)
            line.values[places.at(i)] = params.at(i).value;
    }
    line.recId = recId;
    line.values[recIdAt] = recId;
    const QVariant& n = line.values.at(lineNoAt);
    line.numbered = !n.isNull();
    line.lineNo = line.numbered ? n.toLongLong() : 0;
    return true;
}

SqlStatement st_LineInsertWith(const SqlStatement& insert, const QList<std::pair<QString, QVariant>>& values)
{
    const QVector<int>& places = insertPlaces(insert.sql());
    QVector<SqlParam> bound = insert.params();
    for (const auto& [column, value] : values) {
        const int kept = TWorkingLines::column(column);
        const qsizetype at = kept < 0 ? -1 : places.indexOf(kept);
        if (at >= 0 && at < bound.size())
            bound[at].value = value;
    }
    SqlStatement out(insert.sql());
    out.reserve(int(bound.size()));
    for (const SqlParam& p : std::as_const(bound)) {
        if (p.secret)
            out.bindSecret(p.value);
        else
            out.bind(p.value);
    }
    if (insert.requiredRows() >= 0)
        out.requireRows(insert.requiredRows(), insert.requiredRowsReason());
    return out;
}

} // namespace till
