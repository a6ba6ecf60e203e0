/*
 * Maps column names to positions once per column set and reads typed values through that map. A
 * reader holds a reference to the shared TRecordColumns, so following another column set changes
 * the places for readers already made on it.
 */
#include "core/RecordColumns.h"

namespace till {

void TRecordColumns::follow(const QSqlRecord& r)
{
    // Names are compared in place, so no list is built while the columns stay the same.
    bool same = m_names.size() == r.count();
    for (int i = 0; same && i < r.count(); ++i)
        same = m_names.at(i) == r.fieldName(i);
    if (same)
        return;
    QStringList names;
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i);
    follow(names);
}

void TRecordColumns::follow(const QStringList& names)
{
    if (names == m_names)
        return;
    m_names = names;
    m_places.clear();
    m_folded.clear();
    // Runs backwards because insert overwrites: for "Code", "code", "Code" the exact "Code" ends
    // at 0, "code" at 1 and the folded "code" at 0.
    for (int i = int(m_names.size()) - 1; i >= 0; --i) {
        m_places.insert(m_names.at(i), i);
        m_folded.insert(m_names.at(i).toLower(), i);
    }
}

int TRecordColumns::indexOf(const QString& column) const
{
    const auto found = m_places.constFind(column);
    if (found != m_places.constEnd())
        return *found;
    return m_folded.value(column.toLower(), -1);
}

QVariant TRecordReader::value(const char* column) const
{
    const int i = m_columns.indexOf(QString::fromLatin1(column));
    if (i < 0)
        return QVariant();
    return m_query ? m_query->value(i) : m_record->value(i);
}

QString TRecordReader::text(const char* column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

double TRecordReader::number(const char* column) const
{
    const QVariant v = value(column);
    return v.isNull() ? 0.0 : v.toDouble();
}

int TRecordReader::integer(const char* column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : int(v.toDouble());
}

} // namespace till
