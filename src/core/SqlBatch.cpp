/*
 * Collects SQL text and its values side by side and turns them into statements, batches and
 * readable log text. Insert and update builders gather column names and values in parallel lists,
 * and only their statement() writes the text, with one "?" per value in the order the values are
 * bound. The secret flag travels with each value from the builder into the statement, where
 * displayText() reads it. Nothing here runs SQL.
 */
#include "core/SqlBatch.h"

#include <QLocale>
#include <QStringList>

namespace till {

SqlStatement::SqlStatement(QString sql, std::initializer_list<QVariant> values) : m_sql(std::move(sql))
{
    m_params.reserve(qsizetype(values.size()));
    for (const QVariant& v : values)
        bind(v);
}

SqlStatement& SqlStatement::bind(const QVariant& value)
{
    m_params.push_back({QString(), value, false});
    return *this;
}

SqlStatement& SqlStatement::bind(const QString& name, const QVariant& value)
{
    // The name may be given with or without its colon; displayText() accepts both forms.
    m_params.push_back({name, value, false});
    return *this;
}

SqlStatement& SqlStatement::bindSecret(const QVariant& value)
{
    m_params.push_back({QString(), value, true});
    return *this;
}

SqlStatement& SqlStatement::bindSecret(const QString& name, const QVariant& value)
{
    m_params.push_back({name, value, true});
    return *this;
}

SqlStatement& SqlStatement::requireRows(int rows, const QString& reason)
{
    // Only recorded here. 0 is a real demand for no changed rows, since -1 is what means any
    // number.
    m_requiredRows = rows;
    m_rowsReason = reason;
    return *this;
}

QString sfg_QuotedLiteral(const QVariant& value)
{
    // Null and byte values return early and unquoted; everything else, numbers included, ends up
    // in quotes: 12.5 gives '12.5', O'Brien gives 'O''Brien'.
    if (value.isNull())
        return QStringLiteral("NULL");
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest general form, at most 15 significant digits, "." as decimal point.
        text = QLocale::c().toString(value.toDouble(), 'g', 15);
        break;
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex());
    default:
        text = value.toString();
    }
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString SqlStatement::displayText() const
{
    // The secret flag is tested before the value, so even a null secret shows as the mask.
    auto shown = [](const SqlParam& p) { return p.secret ? QStringLiteral("'****'") : sfg_QuotedLiteral(p.value); };
    QString out;
    out.reserve(m_sql.size() + 16 * m_params.size());
    int positional = 0;
    bool inQuote = false;
    for (int i = 0; i < m_sql.size(); ++i) {
        const QChar c = m_sql.at(i);
        if (c == QLatin1Char('\'')) {
            // Marks inside a literal are plain text and must not use up a value. A doubled quote
            // flips the flag twice, so the scan is still inside the literal after it.
            inQuote = !inQuote;
            out += c;
            continue;
        }
        if (!inQuote && c == QLatin1Char('?')) {
            // The n-th unnamed value.
            int seen = 0;
            const SqlParam* found = nullptr;
            for (const SqlParam& p : m_params) {
                // Named values don't count towards the position: with values [x, :n, y] the second
                // "?" shows y.
                if (!p.name.isEmpty())
                    continue;
                if (seen++ == positional) {
                    found = &p;
                    break;
                }
            }
            ++positional;
            out += found ? shown(*found) : QStringLiteral("?");
            continue;
        }
        // A name needs a letter or underscore after the colon and no colon before it, so a cast
        // such as "a::text" is copied unchanged.
        if (!inQuote && c == QLatin1Char(':') && i + 1 < m_sql.size() &&
            (m_sql.at(i + 1).isLetter() || m_sql.at(i + 1) == QLatin1Char('_')) &&
            (i == 0 || m_sql.at(i - 1) != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < m_sql.size() && (m_sql.at(j).isLetterOrNumber() || m_sql.at(j) == QLatin1Char('_')))
                ++j;
            const QString name = m_sql.mid(i, j - i);
            const SqlParam* found = nullptr;
            // There is no break, so when a name was bound twice the later value is shown.
            for (const SqlParam& p : m_params)
                if (p.name == name || p.name == name.mid(1))
                    found = &p;
            if (found) {
                out += shown(*found);
                // The loop's own ++i then lands on the first character after the name. An
                // unmatched name falls through and is copied as written.
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QVector<SqlStatement> SqlBatch::take()
{
    QVector<SqlStatement> taken;
    // The swap hands the list over without copying and leaves the batch empty for reuse.
    taken.swap(m_statements);
    return taken;
}

QString SqlBatch::displayText() const
{
    QStringList lines;
    lines.reserve(m_statements.size());
    for (const SqlStatement& s : m_statements)
        lines << s.displayText() + QStringLiteral(" ;");
    return lines.join(QLatin1Char('\n'));
}

SqlInsert& SqlInsert::set(const QString& column, const QVariant& value)
{
    // Column and value are added together; statement() relies on both lists having the same length
    // and order.
    m_columns << column;
    m_values.push_back({QString(), value, false});
    return *this;
}

SqlInsert& SqlInsert::setSecret(const QString& column, const QVariant& value)
{
    m_columns << column;
    m_values.push_back({QString(), value, true});
    return *this;
}

SqlStatement SqlInsert::statement() const
{
    QStringList marks;
    for (int i = 0; i < m_columns.size(); ++i)
        marks << QStringLiteral("?");
    SqlStatement s(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(m_table, m_columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    s.reserve(int(m_values.size()));
    for (const SqlParam& p : m_values)
        p.secret ? s.bindSecret(p.value) : s.bind(p.value);
    return s;
}

SqlUpdate& SqlUpdate::set(const QString& column, const QVariant& value)
{
    m_columns << column;
    m_values.push_back({QString(), value, false});
    return *this;
}

SqlUpdate& SqlUpdate::setSecret(const QString& column, const QVariant& value)
{
    m_columns << column;
    m_values.push_back({QString(), value, true});
    return *this;
}

SqlUpdate& SqlUpdate::where(const QString& condition, std::initializer_list<QVariant> values)
{
    // A second call replaces the condition and its values; it does not add to them.
    m_where = condition;
    m_whereValues = values;
    return *this;
}

SqlUpdate& SqlUpdate::whereSecretAt(int index)
{
    // Counts from 0 among the where values alone, not the set values. It is looked up only in
    // statement(), so it may be called before where().
    m_whereSecrets << index;
    return *this;
}

SqlStatement SqlUpdate::statement() const
{
    QStringList sets;
    for (const QString& c : m_columns)
        sets << c + QStringLiteral(" = ?");
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(m_table, sets.join(QStringLiteral(", ")));
    // Without a condition the UPDATE reaches every row of the table.
    if (!m_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_where;
    SqlStatement s(sql);
    s.reserve(int(m_values.size() + m_whereValues.size()));
    // Set values go first because their "?" stand before those of the WHERE: two columns and one
    // where value bind as 1, 2, then 3.
    for (const SqlParam& p : m_values)
        p.secret ? s.bindSecret(p.value) : s.bind(p.value);
    for (int i = 0; i < m_whereValues.size(); ++i)
        m_whereSecrets.contains(i) ? s.bindSecret(m_whereValues.at(i)) : s.bind(m_whereValues.at(i));
    return s;
}

} // namespace till
