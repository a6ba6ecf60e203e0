#pragma once
#include <QString>
#include <QVariant>
#include <QVector>

namespace till {

// One bound value of a statement. Secrets (passwords, keys) are masked wherever a
// statement is shown as text: the failed-batch file, the run log.
struct SqlParam {
    QString name; // empty: positional "?"
    QVariant value;
    bool secret = false;
};

// One SQL statement with its values. Values are always bound, never pasted into the text,
// so nothing typed, scanned or received can change what the statement does.
class SqlStatement {
public:
    SqlStatement() = default;
    explicit SqlStatement(QString sql) : m_sql(std::move(sql)) {}
    SqlStatement(QString sql, std::initializer_list<QVariant> values);

    SqlStatement& bind(const QVariant& value); // next "?"
    SqlStatement& bind(const QString& name, const QVariant& value); // ":name"
    SqlStatement& bindSecret(const QVariant& value);
    SqlStatement& bindSecret(const QString& name, const QVariant& value);
    // Room for this many values, for statements that bind a whole row.
    void reserve(int values) { m_params.reserve(values); }

    const QString& sql() const { return m_sql; }
    const QVector<SqlParam>& params() const { return m_params; }

    // The statement must change exactly `rows` rows, or the whole batch fails and rolls back
    // with `reason` (a plain count text when empty). This is what makes a move happen once:
    // an update that requires the row still to be in the state it was read in.
    SqlStatement& requireRows(int rows, const QString& reason = QString());
    // -1 when any number of rows will do.
    int requiredRows() const { return m_requiredRows; }
    const QString& requiredRowsReason() const { return m_rowsReason; }

    // The statement with every value shown as a quoted literal (embedded quotes doubled),
    // secrets as '****'. For people reading logs; never executed.
    QString displayText() const;

private:
    QString m_sql;
    QVector<SqlParam> m_params;
    int m_requiredRows = -1;
    QString m_rowsReason;
};

// A quoted literal the way the failed-batch file shows values.
QString sfg_QuotedLiteral(const QVariant& value);

// An ordered list of statements that one unit of work commits together.
class SqlBatch {
public:
    void add(SqlStatement statement) { m_statements.push_back(std::move(statement)); }
    void add(const QString& sql, std::initializer_list<QVariant> values) { add(SqlStatement(sql, values)); }
    void append(const SqlBatch& other) { m_statements += other.m_statements; }
    void clear() { m_statements.clear(); }
    bool isEmpty() const { return m_statements.isEmpty(); }
    int size() const { return int(m_statements.size()); }
    const QVector<SqlStatement>& statements() const { return m_statements; }
    QVector<SqlStatement> take();

    // Every statement on its own line ending with " ;".
    QString displayText() const;

private:
    QVector<SqlStatement> m_statements;
};

// Builds "INSERT INTO table (a, b) VALUES (?, ?)" from column/value pairs.
class SqlInsert {
public:
    explicit SqlInsert(QString table) : m_table(std::move(table)) {}
    SqlInsert& set(const QString& column, const QVariant& value);
    SqlInsert& setSecret(const QString& column, const QVariant& value);
    SqlStatement statement() const;
    operator SqlStatement() const { return statement(); }

private:
    QString m_table;
    QStringList m_columns;
    QVector<SqlParam> m_values;
};

// Builds "UPDATE table SET a = ?, b = ? WHERE <where>"; the where clause's own "?" values follow.
class SqlUpdate {
public:
    explicit SqlUpdate(QString table) : m_table(std::move(table)) {}
    SqlUpdate& set(const QString& column, const QVariant& value);
    SqlUpdate& setSecret(const QString& column, const QVariant& value);
    SqlUpdate& where(const QString& condition, std::initializer_list<QVariant> values = {});
    // The where clause's value at `index` is a secret (a voucher number it finds the row by).
    SqlUpdate& whereSecretAt(int index);
    SqlStatement statement() const;
    operator SqlStatement() const { return statement(); }

private:
    QString m_table;
    QStringList m_columns;
    QVector<SqlParam> m_values;
    QString m_where;
    QVector<QVariant> m_whereValues;
    QVector<int> m_whereSecrets;
};

} // namespace till
