#include "documents/WorkingLines.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "core/WriteCounts.h"
#include "core/schema/DocumentColumns.h"

#include <QHash>
#include <algorithm>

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

// The read of the lines with their items, for the rows `rowCondition` leaves (fixed text).
QString linesRead(const TWorkingKey& key, const QString& rowCondition)
{
    QStringList selected;
    const QStringList& names = columnNames();
    for (int i = 0; i < names.size() - 4; ++i)
        selected << QStringLiteral("d.") + names.at(i);
    selected << QStringLiteral("s.RecID AS ItemRecID") << QStringLiteral("s.QtyDecimal") << QStringLiteral("s.CostDecimal")
             << QStringLiteral("s.SellDecimal");
    return QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM TempDetails d LEFT JOIN STKMaster s ON s.RecID = (SELECT MIN(m.RecID) FROM STKMaster m "
                          "WHERE m.CO = ? AND m.Branch = ? AND m.StockCode = d.StockCode AND m.LinkCode = d.LinkCode) WHERE ") +
           key.condition(QStringLiteral("d")) + rowCondition + QStringLiteral(" ORDER BY d.RecID");
}

QString keyText(const TWorkingKey& key)
{
    return QStringList{key.CO, key.Branch, key.TillNo, key.SourceBranch, key.TxTp, key.DocNo, Glob().SessionCO,
                       Glob().StockBranch}
        .join(QChar(0x1f));
}

bool byRecId(const TWorkingLine& line, qint64 recId) { return line.recId < recId; }

} // namespace

int TWorkingLines::column(const QString& name) { return columnPlaces().value(name.toLower(), -1); }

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
    if (sameSource && m_announced && m_announcedAt == m_lineWrites && lineWrites == m_lineWrites + 1
        && m_changed.size() <= kMostChangedRows)
        read = readChanges(key, error);
    else
        read = readWhole(key, error);
    m_announced = false;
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
    m_announced = m_valid && sfg_WritesTo(tData(), kLines) == m_lineWrites + 1;
    m_announcedAt = m_lineWrites;
    m_changed = changed;
    m_removed = removed;
    if (!m_announced)
        m_valid = false;
}

bool TWorkingLines::readWhole(const TWorkingKey& key, QString& error)
{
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
    while (q.next()) {
        TWorkingLine line;
        line.values.reserve(width);
        for (int i = 0; i < width; ++i)
            line.values << q.value(i);
        line.recId = line.values.at(0).toLongLong();
        line.version = ++m_versions;
        m_lines << line;
    }
    return true;
}

bool TWorkingLines::readChanges(const TWorkingKey& key, QString& error)
{
    QVector<TWorkingLine> lines = m_lines;
    auto erase = [&lines](qint64 recId) {
        const auto at = std::lower_bound(lines.begin(), lines.end(), recId, byRecId);
        if (at != lines.end() && at->recId == recId)
            lines.erase(at);
    };
    for (qint64 recId : m_removed)
        erase(recId);
    // New rows take numbers above every row still there (SQLite may give a deleted highest
    // number again); the changed ones are read by number.
    const qint64 highest = lines.isEmpty() ? 0 : lines.last().recId;
    for (qint64 recId : m_changed)
        erase(recId);
    QList<qint64> wanted = m_changed;
    const int width = int(columnNames().size());
    auto take = [&](TillQuery& q) {
        while (q.next()) {
            TWorkingLine line;
            line.values.reserve(width);
            for (int i = 0; i < width; ++i)
                line.values << q.value(i);
            line.recId = line.values.at(0).toLongLong();
            line.version = ++m_versions;
            erase(line.recId);
            const auto at = std::lower_bound(lines.begin(), lines.end(), line.recId, byRecId);
            lines.insert(at, line);
        }
    };
    static const QString fresh = QStringLiteral(" AND d.RecID > ?");
    SqlStatement newRows(linesRead(key, fresh));
    newRows.bind(Glob().SessionCO).bind(Glob().StockBranch);
    key.bindTo(newRows);
    newRows.bind(highest);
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
    m_lines = std::move(lines);
    return true;
}

QVector<const TWorkingLine*> TWorkingLines::inLineOrder() const
{
    static const int lineNoAt = column(QStringLiteral("LineNo"));
    QVector<const TWorkingLine*> order;
    order.reserve(m_lines.size());
    // Kept in RecID order, which is line order while lines are only added.
    bool rising = true;
    qint64 previous = 0;
    for (const TWorkingLine& l : m_lines) {
        const QVariant& n = l.value(lineNoAt);
        const qint64 number = n.toLongLong();
        if (n.isNull() || (!order.isEmpty() && number < previous))
            rising = false;
        previous = number;
        order << &l;
    }
    if (!rising)
        std::stable_sort(order.begin(), order.end(), [](const TWorkingLine* a, const TWorkingLine* b) {
            const QVariant &x = a->value(lineNoAt), &y = b->value(lineNoAt);
            if (x.isNull() || y.isNull())
                return x.isNull() && !y.isNull();
            return x.toLongLong() < y.toLongLong();
        });
    return order;
}

TWorkingLines& st_WorkingLines()
{
    static TWorkingLines lines;
    return lines;
}

} // namespace till
