#pragma once
#include "core/DataUTIL.h"

#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace till {

// The places of a record's columns by name, found once per column set: QSqlRecord's own
// look-up compares the name with each of the row's columns without regard to case, and the
// wide rows (STKMaster, DEBMaster) are read by some sixty names each. A name is found as
// written, else without regard to case (PostgreSQL gives names in lower case); of two
// columns of one name the first wins, as the record finds it.
class TRecordColumns {
public:
    // Follows `r`'s column set: its places are made again only when its names differ.
    void follow(const QSqlRecord& r);
    // The same for a read's column names (a read of a kept statement shares its list, so
    // the comparison is at once).
    void follow(const QStringList& names);
    // -1 for a name the set has not.
    int indexOf(const QString& column) const;

private:
    QStringList m_names;
    QHash<QString, int> m_places;
    QHash<QString, int> m_folded;
};

// One record read by column name through the places kept in `columns`.
class TRecordReader {
public:
    TRecordReader(const QSqlRecord& r, TRecordColumns& columns) : m_record(&r), m_columns(columns)
    {
        columns.follow(r);
    }
    // The current row of an opened read, without making a record of it.
    TRecordReader(const TillQuery& q, TRecordColumns& columns) : m_query(&q), m_columns(columns)
    {
        columns.follow(q.columnNames());
    }
    // Null for a name the record has not.
    QVariant value(const char* column) const;
    QString text(const char* column) const;
    double number(const char* column) const;
    // A column holding a decimal reads as its whole part.
    int integer(const char* column) const;

private:
    const QSqlRecord* m_record = nullptr;
    const TillQuery* m_query = nullptr;
    const TRecordColumns& m_columns;
};

} // namespace till
