/*
 * Holds a document record's values in the order of its column set and turns them into an INSERT
 * statement, without running it. Values set singly pass through converted(), which gives them the
 * column's kind, and are cut or rounded by written() only on their way out, so the record itself
 * keeps the full value. Insert texts and preset values are worked out once and shared by all
 * records through static tables, each guarded by its own mutex.
 */
#include "documents/DocRecord.h"

#include "core/StoredValues.h"

#include <QHash>
#include <QMutex>
#include <QSqlField>
#include <QStringList>

namespace till {

namespace {
QVariant emptyOf(ColKind kind)
{
    switch (kind) {
    case ColKind::Num:
        return QVariant(0.0);
    case ColKind::Int:
        return QVariant(0);
    default:
        return QVariant(QString());
    }
}

QVariant converted(ColKind kind, const QVariant& value)
{
    // Null becomes the empty value of the kind: 0.0, 0 or an empty text.
    if (value.isNull())
        return emptyOf(kind);
    switch (kind) {
    case ColKind::Num:
        return QVariant(value.toDouble());
    case ColKind::Int: {
        // A fraction rounds to the nearest whole number, as a double does on its own.
        bool ok = false;
        // The text "2.6" is no integer, so toInt fails and the way through double gives 3. A text
        // that is no number at all ends as 0.
        const int n = value.toInt(&ok);
        return QVariant(ok ? n : qRound(value.toDouble()));
    }
    default:
        return QVariant(value.toString());
    }
}

// The value the record writes: texts cut to their kept characters (never through the middle
// of a character), doubles as the 15 significant digits the till has always stored.
QVariant written(const DocColumn& column, const QVariant& value)
{
    switch (column.kind) {
    case ColKind::Num:
        return QVariant(sfg_FifteenDigits(value.toDouble()));
    case ColKind::Int:
        return value;
    default: {
        QString text = value.toString();
        if (column.kept != kKeepWhole && text.size() > column.kept) {
            // The limit counts UTF-16 units. With 5 kept and a surrogate pair at places 4 and 5,
            // place 4 is the high half, so the cut moves back to 4 and the whole character goes.
            qsizetype cut = column.kept;
            if (cut > 0 && text.at(cut - 1).isHighSurrogate())
                --cut;
            text.truncate(cut);
        }
        return QVariant(text);
    }
    }
}

QString insertText(const DocColumnSet& set, const QString& table)
{
    static QMutex mutex;
    static QHash<QString, QString> texts;
    // The key is the set's name and the table, so two sets with different columns must not share a
    // name, or one would get the other's insert.
    const QString key = QString::fromLatin1(set.name()) + QLatin1Char('/') + table;
    QMutexLocker lock(&mutex);
    auto found = texts.constFind(key);
    if (found != texts.constEnd())
        return *found;
    QStringList names;
    QStringList marks;
    for (const DocColumn& c : set) {
        names << QString::fromLatin1(c.name);
        marks << QStringLiteral("?");
    }
    const QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    texts.insert(key, text);
    return text;
}
// The values after Prepare of a column set (one of the program's static sets), converted once.
QVector<QVariant> presetValues(const DocColumnSet& set)
{
    static QMutex mutex;
    static QHash<const DocColumnSet*, QVector<QVariant>> kept;
    QMutexLocker lock(&mutex);
    // Looked up by the set's address, which is why a set has to live as long as the program.
    auto found = kept.constFind(&set);
    if (found != kept.constEnd())
        return *found;
    QVector<QVariant> values;
    values.reserve(set.size());
    for (const DocColumn& c : set)
        values.push_back(converted(c.kind, QString::fromLatin1(c.preset)));
    kept.insert(&set, values);
    return values;
}
} // namespace

// A new record starts with empty values; the presets come only with resetColumns().
DocRecord::DocRecord(const DocColumnSet& columns) : m_columns(&columns)
{
    m_values.reserve(columns.size());
    for (const DocColumn& c : columns)
        m_values.push_back(emptyOf(c.kind));
}

void DocRecord::setAt(int index, const QVariant& value) { m_values[index] = converted(column(index).kind, value); }

bool DocRecord::setByName(const QString& column, const QVariant& value)
{
    const int i = indexOf(column);
    if (i < 0)
        return false;
    setAt(i, value);
    return true;
}

QVariant DocRecord::valueByName(const QString& column) const
{
    const int i = indexOf(column);
    return i < 0 ? QVariant() : m_values[i];
}

int DocRecord::copyFrom(const DocRecord& other)
{
    // Compares the sets by address, not by content. Whole values can be taken over without
    // conversion only because both records then use the very same set.
    if (m_columns == other.m_columns) {
        // Same columns, values already of their kinds.
        m_values = other.m_values;
        return columnCount();
    }
    // For each column here the map gives its place in the other set, negative when it has none.
    // Kinds may differ between the sets, hence the conversion in setAt.
    const std::vector<int>& map = m_columns->mapTo(*other.m_columns);
    int taken = 0;
    for (int i = 0; i < columnCount(); ++i) {
        const int j = map[size_t(i)];
        if (j < 0)
            continue;
        setAt(i, other.valueAt(j));
        ++taken;
    }
    return taken;
}

int DocRecord::copyFrom(const QSqlRecord& row)
{
    int taken = 0;
    // If a joined row carries the same column name twice, the later one wins and both are counted.
    for (int j = 0; j < row.count(); ++j) {
        const int i = indexOf(row.fieldName(j));
        if (i < 0)
            continue;
        setAt(i, row.value(j));
        ++taken;
    }
    return taken;
}

void DocRecord::resetColumns()
{
    m_values = presetValues(*m_columns);
    zReturnSQL = SqlStatement();
}

QString DocRecord::result() const
{
    return zErrorCode == QLatin1String("0") ? zErrorCode : zErrorCode + QStringLiteral(" - ") + zErrorMessage;
}

void DocRecord::fail(const QString& code, const QString& message)
{
    zErrorCode = code;
    zErrorMessage = message;
}

QVariant DocRecord::writtenAt(int index) const { return written(column(index), m_values[index]); }

SqlStatement DocRecord::insertInto(const QString& table) const
{
    SqlStatement statement(insertText(*m_columns, table));
    statement.reserve(columnCount());
    // Binds in the order of the set, the same order in which insertText wrote the names and marks,
    // so each value meets its own column.
    for (int i = 0; i < columnCount(); ++i) {
        if (m_columns->isSecret(i))
            statement.bindSecret(written(column(i), m_values[i]));
        else
            statement.bind(written(column(i), m_values[i]));
    }
    return statement;
}

bool DocRecord::isBlank(const QString& text)
{
    // Anything above 0x20 counts as content, a no-break space (0xA0) included. An empty text is
    // blank.
    for (const QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

} // namespace till
