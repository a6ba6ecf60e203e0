// TillQuery, the till's read of one statement, and sfg_ReadRows.
#include "core/DataUTIL.h"

#include <utility>

namespace till {

TillQuery::TillQuery(SqlStatement statement, TtData& data) : m_data(data), m_statement(std::move(statement)) {}

TillQuery::TillQuery(const QString& sql, std::initializer_list<QVariant> values, TtData& data)
    : m_data(data), m_statement(sql, values)
{}

// Starts from empty rows and a position before the first one, so a second run never mixes with the
// results of an earlier one.
bool TillQuery::exec()
{
    m_rows = TtData::Rows();
    m_rows.asRecords = m_asRecords;
    m_row = -1;
    QString error;
    if (!m_data.runStatement(m_statement, &m_rows, error, true)) {
        // The error text may quote the statement's values, so it is masked before callers can show
        // or log it.
        m_error = sfg_MaskSecretsInError(error, {m_statement});
        return false;
    }
    return true;
}

// Gives -1 for an unknown column, which value() turns into a null; a mistyped name therefore reads
// as empty, not as an error.
int TillQuery::columnIndex(const QString& column) const
{
    // A few columns are found faster by looking at each than by hashing the name.
    const int columns = int(m_rows.names.size());
    if (columns <= 12) {
        for (int i = 0; i < columns; ++i)
            if (m_rows.names.at(i) == column)
                return i;
    } else if (m_rows.columnIndex) {
        const auto it = m_rows.columnIndex->constFind(column);
        if (it != m_rows.columnIndex->constEnd())
            return *it;
    }
    // Names compare without regard to case, as the database's do.
    return m_rows.columns.indexOf(column);
}

bool TillQuery::open()
{
    m_error.clear();
    // A link that dropped under an earlier statement is made again for this read; a
    // connection that met an unknown COMMIT is opened again before it reads.
    if (!m_data.reopenIfInDoubt() || (!m_data.isConnected() && !m_data.reconnectIfLost())) {
        m_error = QStringLiteral("Not connected to the TILL database.");
        return false;
    }
    // The second attempt happens only when reconnectIfLost() made a new link. An error on a
    // working connection, such as bad SQL, is reported after one run.
    if (exec())
        return true;
    // A read may safely run again on a fresh connection.
    if (m_data.reconnectIfLost()) {
        m_error.clear();
        return exec();
    }
    return false;
}

// Appends to `out` and leaves what it already holds. The flag is set only for this one open(), so
// a later plain open() fetches values again.
bool TillQuery::readRecords(QList<QSqlRecord>& out)
{
    m_asRecords = true;
    const bool ok = open();
    m_asRecords = false;
    if (ok) {
        out.reserve(out.size() + m_rows.records.size());
        for (QSqlRecord& r : m_rows.records)
            out << std::move(r);
    }
    // The records have been moved out, so the count goes to 0 as well and next() cannot step onto
    // emptied rows.
    m_rows.records.clear();
    m_rows.values.clear();
    m_rows.count = 0;
    return ok;
}

bool TillQuery::next()
{
    if (m_row + 1 >= m_rows.count) {
        // Parks the position past the last row, so value() gives nulls after the end and further
        // calls keep returning false.
        m_row = m_rows.count;
        return false;
    }
    ++m_row;
    return true;
}

QVariant TillQuery::value(int index) const
{
    const int columns = m_rows.columns.count();
    if (m_row < 0 || m_row >= m_rows.count || index < 0 || index >= columns)
        return {};
    // Rows lie one after another in a single flat list: with 3 columns, row 2 and index 1 is
    // element 2 * 3 + 1 = 7.
    return m_rows.values.at(m_row * columns + index);
}

QVariant TillQuery::value(const QString& column) const { return value(columnIndex(column)); }

// Without a current row the record still has every column name, each with a null value.
QSqlRecord TillQuery::record() const
{
    QSqlRecord r = m_rows.columns;
    const int columns = r.count();
    if (m_row < 0 || m_row >= m_rows.count) {
        for (int i = 0; i < columns; ++i)
            r.setValue(i, QVariant());
        return r;
    }
    const QVariant* values = m_rows.values.constData() + m_row * columns;
    for (int i = 0; i < columns; ++i)
        r.setValue(i, values[i]);
    return r;
}

QString TillQuery::str(const QString& column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

QString TillQuery::str(int index) const
{
    const QVariant v = value(index);
    return v.isNull() ? QString() : v.toString();
}

int TillQuery::toInt(const QString& column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    int n = v.toInt(&ok);
    // Text such as "12.7" is no whole number for toInt, so it is read as a double and cut to 12.
    // Text that is no number at all gives 0.
    if (!ok)
        n = int(v.toDouble());
    return n;
}

qint64 TillQuery::toInt64(const QString& column) const
{
    const QVariant v = value(column);
    return v.isNull() ? 0 : v.toLongLong();
}

double TillQuery::toDbl(const QString& column) const
{
    const QVariant v = value(column);
    return v.isNull() ? 0.0 : v.toDouble();
}

QByteArray TillQuery::bytes(const QString& column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QByteArray() : v.toByteArray();
}

bool TillQuery::isNull(const QString& column) const { return value(column).isNull(); }

// Fills the caller's rows directly, for readers that need no cursor. The retry rule is the same as
// in TillQuery::open().
bool sfg_ReadRows(const SqlStatement& statement, TtData::Rows& rows, QString& error, TtData& data)
{
    error.clear();
    // As TillQuery::open(): a link that dropped is made again, and a read may run once more.
    if (!data.reopenIfInDoubt() || (!data.isConnected() && !data.reconnectIfLost())) {
        error = QStringLiteral("Not connected to the TILL database.");
        return false;
    }
    auto run = [&] {
        // Emptied for each attempt, so the second run cannot add to rows the first one left.
        rows = TtData::Rows();
        QString reason;
        if (data.runStatement(statement, &rows, reason, true))
            return true;
        error = sfg_MaskSecretsInError(reason, {statement});
        return false;
    };
    if (run())
        return true;
    if (data.reconnectIfLost()) {
        error.clear();
        return run();
    }
    return false;
}

} // namespace till
