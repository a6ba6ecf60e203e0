#pragma once
#include "core/SqlBatch.h"
#include "core/schema/DocumentColumns.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

namespace till {

// What the document records share: one value per entry of their column set, kept in the
// entry's kind (text, double or integer), read and set through the entries, and the typed
// insert they build from it. Records never execute anything.
class DocRecord {
public:
    explicit DocRecord(const DocColumnSet& columns);
    virtual ~DocRecord() = default;

    const DocColumnSet& columns() const { return *m_columns; }
    int columnCount() const { return m_columns->size(); }
    const DocColumn& column(int index) const { return (*m_columns)[index]; }
    // The column's place (case ignored), -1 when the record has no such column.
    int indexOf(const QString& column) const { return m_columns->indexOf(column); }
    bool hasColumn(const QString& column) const { return indexOf(column) >= 0; }

    // By place. A value set is converted to the column's kind: a text, a double or an integer.
    const QVariant& valueAt(int index) const { return m_values[index]; }
    QString strAt(int index) const { return m_values[index].toString(); }
    double dblAt(int index) const { return m_values[index].toDouble(); }
    int intAt(int index) const { return m_values[index].toInt(); }
    void setAt(int index, const QVariant& value);
    // The value as the record's insert binds it (texts cut, doubles to 15 digits).
    QVariant writtenAt(int index) const;

    // By name, for copies from rows read back. False (nothing set) when the record has no
    // such column.
    [[nodiscard]] bool setByName(const QString& column, const QVariant& value);
    QVariant valueByName(const QString& column) const;

    // Takes every column that the other record or the row has under the same name (case
    // ignored); the others keep their values. Returns how many columns were taken.
    int copyFrom(const DocRecord& other);
    int copyFrom(const QSqlRecord& row);

    // Fields the records report through: "0" or the code of the last failure, its message,
    // and the statement the last successful GenerateSQL built (empty after Prepare).
    QString zErrorCode;
    QString zErrorMessage;
    SqlStatement zReturnSQL;

protected:
    // Every column to its value after Prepare.
    void resetColumns();
    // The result text of GenerateSQL: "0", or code " - " message.
    QString result() const;
    void fail(const QString& code, const QString& message);
    // The insert of this record's values into `table`, its text built once per table.
    SqlStatement insertInto(const QString& table) const;
    // Empty once leading and trailing blanks and control characters are removed.
    static bool isBlank(const QString& text);

private:
    const DocColumnSet* m_columns;
    QVector<QVariant> m_values;
};

// A record whose columns are named by the set's enumeration: `record.set(DocHeaderCol::Name, …)`.
template <typename Col>
class DocRecordOf : public DocRecord {
public:
    using DocRecord::DocRecord;
    using Column = Col;

    const QVariant& value(Col column) const { return valueAt(int(column)); }
    QString str(Col column) const { return strAt(int(column)); }
    double dbl(Col column) const { return dblAt(int(column)); }
    int toInt(Col column) const { return intAt(int(column)); }
    void set(Col column, const QVariant& value) { setAt(int(column), value); }
    bool blank(Col column) const { return isBlank(strAt(int(column))); }
};

} // namespace till
