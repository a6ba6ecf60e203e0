#include "print/PrintDocument.h"

#include "core/DataUTIL.h"

#include <QMutex>
#include <QSqlField>

#include <atomic>
#include <cstring>

namespace till {

namespace {
quint64 nextColumnsId()
{
    static std::atomic<quint64> id{0};
    return ++id;
}

const QVariant& nullValue()
{
    static const QVariant v;
    return v;
}

// The column sets of the print reads, by the read's own column index: a kept statement gives
// the same index on every run, so its names are folded only once.
std::shared_ptr<const PrintColumns> columnsOf(const TtData::Rows& rows)
{
    struct Known {
        std::shared_ptr<const QHash<QString, int>> index; // held: its address stays its own
        std::shared_ptr<const PrintColumns> columns;
    };
    static QMutex mutex;
    static QList<Known> known;
    QMutexLocker lock(&mutex);
    if (rows.columnIndex) {
        for (const Known& k : std::as_const(known))
            if (k.index == rows.columnIndex && k.columns->names() == rows.names)
                return k.columns;
    }
    auto columns = std::make_shared<const PrintColumns>(rows.names);
    if (rows.columnIndex) {
        if (known.size() >= 32)
            known.removeFirst();
        known.append({rows.columnIndex, columns});
    }
    return columns;
}
} // namespace

PrintColumns::PrintColumns(QStringList names) : m_names(std::move(names)), m_id(nextColumnsId())
{
    m_folded.reserve(m_names.size());
    // Filled from the end, so the first of two equal names is the one kept.
    for (int i = int(m_names.size()) - 1; i >= 0; --i)
        m_folded.insert(m_names.at(i).toLower(), i);
}

int PrintColumns::indexOf(QAnyStringView name) const { return m_folded.value(name.toString().toLower(), -1); }

int PrintColumns::indexOf(const char* name) const
{
    // A receipt asks the same few names of the rows of the same few reads, row after row.
    struct Place {
        quint64 columns = 0;
        int index = -1;
        QByteArray name; // the text asked, so a pointer used again for another text is not trusted
    };
    static thread_local QHash<const char*, Place> places;
    if (places.size() >= 1024 && !places.contains(name))
        places.clear(); // names from buffers rather than literals
    Place& place = places[name];
    if (place.columns == m_id && std::strcmp(place.name.constData(), name) == 0)
        return place.index;
    place.columns = m_id;
    place.name = QByteArray(name);
    place.index = m_folded.value(QString::fromLatin1(name).toLower(), -1);
    return place.index;
}

PrintRow::PrintRow(const QSqlRecord& record)
{
    QStringList names;
    auto values = std::make_shared<QVector<QVariant>>();
    names.reserve(record.count());
    values->reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        names << field.name();
        values->append(field.value());
    }
    m_columns = std::make_shared<const PrintColumns>(std::move(names));
    m_values = std::move(values);
}

PrintRow::PrintRow(std::shared_ptr<const PrintColumns> columns, std::shared_ptr<const QVector<QVariant>> values,
                   qsizetype row)
    : m_columns(std::move(columns)), m_values(std::move(values)), m_offset(row * (m_columns ? m_columns->count() : 0))
{}

QString PrintRow::fieldName(int index) const
{
    return index >= 0 && index < count() ? m_columns->name(index) : QString();
}

const QVariant& PrintRow::at(int index) const
{
    if (index < 0 || index >= count() || !m_values || m_offset + index >= m_values->size())
        return nullValue();
    return m_values->at(m_offset + index);
}

QSqlRecord PrintRow::record() const
{
    QSqlRecord r;
    for (int i = 0; i < count(); ++i) {
        QSqlField field(m_columns->name(i));
        field.setValue(at(i));
        r.append(field);
    }
    return r;
}

bool sp_ReadPrintRows(const SqlStatement& statement, PrintRows& out, QString& error)
{
    TtData::Rows rows;
    if (!sfg_ReadRows(statement, rows, error))
        return false;
    if (rows.count == 0)
        return true;
    const std::shared_ptr<const PrintColumns> columns = columnsOf(rows);
    const auto values = std::make_shared<const QVector<QVariant>>(std::move(rows.values));
    out.reserve(out.size() + rows.count);
    for (qsizetype r = 0; r < rows.count; ++r)
        out << PrintRow(columns, values, r);
    return true;
}

} // namespace till
