// The till database's statements kept prepared by their text, and running one statement on
// them: SQLite through its own library, the other engines through the driver.
#include "core/DataUTIL.h"
#include "core/DatabaseInternals.h"

#include <QSqlField>
#include <QStringEncoder>

#include <sqlite3.h>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace till {

using dbinternal::errorText;
using dbinternal::newConnection;
using dbinternal::tapped;

namespace {
// Enough for every statement the till runs again and again; texts built for one use (an IN
// list of some length) push out the least used.
constexpr int kPreparedKept = 256;

// Whether the statement's first word (any case) is one of `words`, each given with its blank.
bool startsWithOneOf(const QString& sql, std::initializer_list<QLatin1String> words)
{
    qsizetype start = 0;
    while (start < sql.size() && sql.at(start).isSpace())
        ++start;
    for (const QLatin1String word : words)
        if (QStringView(sql).mid(start, word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An INSERT, UPDATE or DELETE: no DDL, no PRAGMA, no transaction control.
bool isRowWrite(const QString& sql)
{
    return startsWithOneOf(sql, {QLatin1String("DELETE "), QLatin1String("INSERT "), QLatin1String("UPDATE ")});
}

// A plain SELECT, which a shared read transaction may take.
bool isPlainRead(const QString& sql) { return startsWithOneOf(sql, {QLatin1String("SELECT ")}); }

QString sqliteError(sqlite3* db, const char* step)
{
    return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db));
}

// Binds by position or by name onto a Qt query that may have run before.
void bindQtPrepared(QSqlQuery& query, const SqlStatement& statement)
{
    int position = 0;
    for (const SqlParam& p : statement.params()) {
        QVariant value = p.value;
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            value = QVariant(QStringLiteral(""));
        if (p.name.isEmpty())
            query.bindValue(position++, value);
        else
            query.bindValue(p.name.startsWith(QLatin1Char(':')) ? p.name : QLatin1Char(':') + p.name, value);
    }
}

// The values as SQLite's own kinds. An empty text is stored as '' (the till's rows never
// hold NULL texts); only an invalid QVariant binds NULL. Texts and bytes stay in `held`
// until the statement is reset, so SQLite need not copy them.
// The statement's texts go into one buffer as UTF-8, sized for all of them first so that
// no text moves once bound; `held` keeps what is bound otherwise.
bool bindSqlite(sqlite3* db, sqlite3_stmt* stmt, const SqlStatement& statement, QByteArray& texts,
                QList<QByteArray>& held, QString& error)
{
    QStringEncoder utf8(QStringEncoder::Utf8);
    qsizetype room = 0;
    for (const SqlParam& p : statement.params())
        if (p.value.typeId() == QMetaType::QString)
            room += utf8.requiredSpace(static_cast<const QString*>(p.value.constData())->size());
    texts.resize(room);
    char* end = room > 0 ? texts.data() : nullptr;
    int position = 0;
    for (const SqlParam& p : statement.params()) {
        int index = 0;
        if (p.name.isEmpty()) {
            index = ++position;
        } else {
            const QByteArray name = (p.name.startsWith(QLatin1Char(':')) ? p.name : QLatin1Char(':') + p.name).toUtf8();
            index = sqlite3_bind_parameter_index(stmt, name.constData());
        }
        if (index <= 0 || index > sqlite3_bind_parameter_count(stmt)) {
            error = QStringLiteral("Parameter count mismatch");
            return false;
        }
        const QVariant& v = p.value;
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            held << v.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, held.last().constData(), int(held.last().size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::QString: {
            const QString& value = *static_cast<const QString*>(v.constData());
            if (value.isEmpty()) {
                // Bound as an empty text, never as NULL.
                rc = sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC);
                break;
            }
            char* const text = end;
            end = utf8.appendToBuffer(end, value);
            if (!utf8.hasError()) {
                rc = sqlite3_bind_text(stmt, index, text, int(end - text), SQLITE_STATIC);
                break;
            }
            // A lone surrogate: written as Qt's own conversion writes it, as before.
            utf8.resetState();
            end = text;
            held << value.toUtf8();
            rc = sqlite3_bind_text(stmt, index, held.last().constData(), int(held.last().size()), SQLITE_STATIC);
            break;
        }
        default: {
            held << v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, held.last().constData(), int(held.last().size()), SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            error = sqliteError(db, "Unable to bind parameters");
            return false;
        }
    }
    return true;
}

QVariant sqliteValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                          sqlite3_column_bytes(stmt, column)));
    }
}

std::shared_ptr<const QHash<QString, int>> indexColumns(const QSqlRecord& record)
{
    auto index = std::make_shared<QHash<QString, int>>();
    index->reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        index->insert(record.fieldName(i), i);
    return index;
}

QStringList columnNames(const QSqlRecord& record)
{
    QStringList names;
    names.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

// The column names of a result, values cleared.
QSqlRecord namesOnly(QSqlRecord record)
{
    for (int i = 0; i < record.count(); ++i)
        if (!record.value(i).isNull())
            record.setValue(i, QVariant());
    return record;
}
} // namespace

struct TtData::PreparedEntry {
    QString sql;
    sqlite3_stmt* stmt = nullptr; // SQLite: the engine's own statement
    std::unique_ptr<QSqlQuery> query; // other engines: the driver's prepared query
    bool inUse = false;
    quint64 lastUse = 0;
    QSqlRecord columns; // names of the result, taken at the first use
    std::shared_ptr<const QHash<QString, int>> columnIndex;
    QStringList names;
    void finalize()
    {
        if (stmt)
            sqlite3_finalize(stmt);
        stmt = nullptr;
        query.reset();
    }
    ~PreparedEntry() { finalize(); }
};

// One use of a prepared statement: it is let go (reset, bindings dropped) at the end, and a
// statement that failed is not kept for the next use.
struct TtData::PreparedLease {
    TtData* data;
    std::shared_ptr<PreparedEntry> entry;
    bool discard = false;
    ~PreparedLease()
    {
        if (!entry)
            return;
        if (entry->stmt) {
            sqlite3_reset(entry->stmt);
            sqlite3_clear_bindings(entry->stmt);
        }
        if (entry->query)
            entry->query->finish();
        entry->inUse = false;
        if (discard) {
            const auto it = data->m_prepared.constFind(entry->sql);
            if (it != data->m_prepared.constEnd() && *it == entry)
                data->m_prepared.erase(it);
        }
    }
};

void TtData::clearPrepared()
{
    // Statements must go before the connection they were made on.
    for (const auto& entry : std::as_const(m_prepared))
        entry->finalize();
    m_prepared.clear();
    m_sqlite = nullptr;
    // Whatever was kept from the connection before is not known to hold on the next one.
    newConnection(*this);
}

// BEGIN, COMMIT and ROLLBACK on kept statements of SQLite's own handle: each unit of work
// would otherwise parse them again through the driver.
bool TtData::runSqliteControl(const QString& sql, QString& error)
{
    bool reused = false;
    PreparedLease lease{this, acquirePrepared(sql, error, &reused)};
    if (!lease.entry)
        return false;
    const int rc = sqlite3_step(lease.entry->stmt);
    if (rc == SQLITE_DONE)
        return true;
    error = sqliteError(static_cast<sqlite3*>(m_sqlite), ("Unable to run " + sql.toLatin1()).constData());
    lease.discard = true;
    return false;
}

QStringList TtData::keptStatementTexts() const
{
    std::vector<std::pair<quint64, QString>> byUse;
    for (const auto& entry : m_prepared)
        byUse.push_back({entry->lastUse, entry->sql});
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList texts;
    for (const auto& [use, sql] : byUse)
        texts << sql;
    return texts;
}

bool TtData::prepareAhead(const QString& sql, QString& error)
{
    if (!isConnected() || m_unitOpen)
        return false;
    if (m_prepared.contains(sql))
        return true;
    PreparedLease lease{this, acquirePrepared(sql, error)};
    return lease.entry != nullptr;
}

std::shared_ptr<TtData::PreparedEntry> TtData::acquirePrepared(const QString& sql, QString& error, bool* reused)
{
    if (reused)
        *reused = false;
    std::shared_ptr<PreparedEntry> kept = m_prepared.value(sql);
    if (kept && !kept->inUse) {
        kept->inUse = true;
        kept->lastUse = ++m_preparedUses;
        if (reused)
            *reused = true;
        return kept;
    }
    auto entry = std::make_shared<PreparedEntry>();
    entry->sql = sql;
    if (m_sqlite) {
        auto* db = static_cast<sqlite3*>(m_sqlite);
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &entry->stmt, nullptr) != SQLITE_OK) {
            error = sqliteError(db, "Unable to execute statement");
            return {};
        }
    } else {
        entry->query = std::make_unique<QSqlQuery>(database());
        entry->query->setForwardOnly(true);
        if (!entry->query->prepare(sql)) {
            error = errorText(entry->query->lastError());
            return {};
        }
    }
    entry->inUse = true;
    entry->lastUse = ++m_preparedUses;
    // A kept one that is busy stays kept; this use has one of its own.
    if (!kept) {
        if (m_prepared.size() >= kPreparedKept) {
            auto oldest = m_prepared.end();
            for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it)
                if (!(*it)->inUse && (oldest == m_prepared.end() || (*it)->lastUse < (*oldest)->lastUse))
                    oldest = it;
            if (oldest != m_prepared.end())
                m_prepared.erase(oldest);
        }
        m_prepared.insert(sql, entry);
    }
    return entry;
}

bool TtData::runStatement(const SqlStatement& statement, Rows* rows, QString& error, bool retryKept, qint64* changed)
{
    if (m_sqlite && (m_readsTogether > 0 || m_readOpen))
        shareRead(statement.sql());
    tapped(this, statement);
    const bool asRecords = rows && rows->asRecords;
    if (rows) {
        *rows = Rows();
        rows->asRecords = asRecords;
    }
    const bool ran = runStatementOnce(statement, rows, error, retryKept, changed);
    // Only SQLite's own reads build the records as they go; the others' rows are made into records here.
    if (ran && asRecords && rows->records.size() != rows->count) {
        rows->records.clear();
        rows->records.reserve(rows->count);
        const int columns = rows->columns.count();
        for (qsizetype r = 0; r < rows->count; ++r) {
            QSqlRecord row = rows->columns;
            for (int i = 0; i < columns; ++i)
                row.setValue(i, rows->values.at(r * columns + i));
            rows->records << row;
        }
        rows->values.clear();
    }
    return ran;
}

namespace {
// A read of a shared transaction older than this is made on a fresh one.
constexpr qint64 kSharedReadMs = 50;
} // namespace

void TtData::shareRead(const QString& sql)
{
    const bool read = isPlainRead(sql);
    if (m_readOpen && (!read || m_readsTogether == 0 || m_readBegun.hasExpired(kSharedReadMs)))
        endSharedRead();
    if (!read || m_readsTogether == 0) {
        m_readAlone = false;
        return;
    }
    // Inside a unit of work a read is the unit's own.
    if (m_readOpen || !sqlite3_get_autocommit(static_cast<sqlite3*>(m_sqlite)))
        return;
    // A lone read costs less than BEGIN, the read and END: the second read begins the sharing.
    if (!std::exchange(m_readAlone, true))
        return;
    QString error;
    tapped(this, SqlStatement(QStringLiteral("BEGIN")));
    if (runSqliteControl(QStringLiteral("BEGIN"), error)) {
        m_readOpen = true;
        m_readBegun.start();
    }
}

void TtData::endSharedRead()
{
    m_readAlone = false;
    if (!std::exchange(m_readOpen, false) || !m_sqlite || sqlite3_get_autocommit(static_cast<sqlite3*>(m_sqlite)))
        return;
    // END, SQLite's other name for COMMIT: a read transaction writes nothing to commit.
    QString error;
    tapped(this, SqlStatement(QStringLiteral("END")));
    if (!runSqliteControl(QStringLiteral("END"), error))
        runSqliteControl(QStringLiteral("ROLLBACK"), error);
}

TReadsTogether::TReadsTogether(TtData& data) : m_data(data) { ++m_data.m_readsTogether; }

TReadsTogether::~TReadsTogether()
{
    if (--m_data.m_readsTogether == 0)
        m_data.endSharedRead();
}

bool TtData::runStatementOnce(const SqlStatement& statement, Rows* rows, QString& error, bool retryKept,
                              qint64* changed)
{
    if (changed)
        *changed = -1;
    // Nothing to bind: run as it stands (PostgreSQL cannot prepare DDL). A read, or a row
    // write such as the emptying of a working table, on SQLite is kept like any other: the
    // till repeats them.
    if (statement.params().isEmpty() && !(m_sqlite && (rows || isRowWrite(statement.sql()))))
        return runQtStatement(statement, rows, error, changed);
    for (int attempt = 0;; ++attempt) {
        bool reused = false;
        const bool ran = m_sqlite ? runSqliteStatement(statement, rows, error, reused, changed)
                                  : runPostgresStatement(statement, rows, error, reused, changed);
        // The failed statement was not kept: the second run prepares it afresh.
        if (ran || !reused || !retryKept || attempt > 0)
            return ran;
        error.clear();
    }
}

bool TtData::runQtStatement(const SqlStatement& statement, Rows* rows, QString& error, qint64* changed)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(statement.sql())) {
        error = errorText(q.lastError());
        return false;
    }
    if (changed)
        *changed = q.numRowsAffected();
    if (rows && q.isSelect()) {
        rows->columns = namesOnly(q.record());
        rows->columnIndex = indexColumns(rows->columns);
        rows->names = columnNames(rows->columns);
        const int columns = rows->columns.count();
        while (q.next()) {
            for (int i = 0; i < columns; ++i)
                rows->values.push_back(q.value(i));
            ++rows->count;
        }
        if (q.lastError().isValid()) {
            error = errorText(q.lastError());
            *rows = Rows();
            return false;
        }
    }
    return true;
}

bool TtData::runSqliteStatement(const SqlStatement& statement, Rows* rows, QString& error, bool& reused,
                                qint64* changed)
{
    auto* db = static_cast<sqlite3*>(m_sqlite);
    // Declared before the lease: the bound texts outlive the statement's reset.
    QByteArray texts;
    QList<QByteArray> held;
    PreparedLease lease{this, acquirePrepared(statement.sql(), error, &reused)};
    if (!lease.entry)
        return false;
    sqlite3_stmt* stmt = lease.entry->stmt;
    if (!bindSqlite(db, stmt, statement, texts, held, error)) {
        lease.discard = true;
        return false;
    }
    int rc = sqlite3_step(stmt);
    // Counted after the first step: SQLite prepares a statement again when its tables
    // changed, and a "SELECT *" then has the columns added since.
    const int columns = sqlite3_column_count(stmt);
    if (rows && columns > 0 && (rc == SQLITE_ROW || rc == SQLITE_DONE)) {
        PreparedEntry& e = *lease.entry;
        if (e.columns.count() != columns) {
            QSqlRecord names;
            for (int i = 0; i < columns; ++i)
                names.append(QSqlField(QString::fromUtf8(sqlite3_column_name(stmt, i))));
            e.columns = names;
            e.columnIndex = indexColumns(names);
            e.names = columnNames(names);
        }
        rows->columns = e.columns;
        rows->columnIndex = e.columnIndex;
        rows->names = e.names;
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        if (!rows)
            continue;
        if (rows->asRecords) {
            QSqlRecord row = rows->columns;
            for (int i = 0; i < columns; ++i)
                row.setValue(i, sqliteValue(stmt, i));
            rows->records << row;
            ++rows->count;
            continue;
        }
        // Room for twice as many rows at a time: an exact reserve per row would copy every
        // value read so far for each new row.
        if (rows->values.capacity() < rows->values.size() + columns)
            rows->values.reserve(2 * (rows->values.size() + columns));
        const qsizetype at = rows->values.size();
        rows->values.resize(at + columns);
        QVariant* row = rows->values.data() + at;
        for (int i = 0; i < columns; ++i)
            row[i] = sqliteValue(stmt, i);
        ++rows->count;
    }
    if (rc != SQLITE_DONE) {
        error = sqliteError(db, "Unable to fetch row");
        lease.discard = true;
        if (rows)
            *rows = Rows();
        return false;
    }
    // A read changes nothing; the engine's count would still be the last write's.
    if (changed)
        *changed = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(db);
    return true;
}

bool TtData::runPostgresStatement(const SqlStatement& statement, Rows* rows, QString& error, bool& reused,
                                  qint64* changed)
{
    PreparedLease lease{this, acquirePrepared(statement.sql(), error, &reused)};
    if (!lease.entry)
        return false;
    QSqlQuery& q = *lease.entry->query;
    bindQtPrepared(q, statement);
    if (!q.exec()) {
        error = errorText(q.lastError());
        lease.discard = true;
        return false;
    }
    if (changed)
        *changed = q.numRowsAffected();
    // A write that returns rows (RETURNING) is answered row by row: its count of changed rows
    // is known only once they are read, and is how many there are.
    const bool writeReturning = changed && q.isSelect() && isRowWrite(statement.sql());
    if (writeReturning && !rows) {
        qint64 returned = 0;
        while (q.next())
            ++returned;
        if (q.lastError().isValid()) {
            error = errorText(q.lastError());
            lease.discard = true;
            return false;
        }
        *changed = returned;
    }
    if (rows && q.isSelect()) {
        PreparedEntry& e = *lease.entry;
        const QSqlRecord record = q.record();
        if (e.columns.count() != record.count()) {
            e.columns = namesOnly(record);
            e.columnIndex = indexColumns(e.columns);
            e.names = columnNames(e.columns);
        }
        rows->columns = e.columns;
        rows->columnIndex = e.columnIndex;
        rows->names = e.names;
        const int columns = rows->columns.count();
        while (q.next()) {
            for (int i = 0; i < columns; ++i)
                rows->values.push_back(q.value(i));
            ++rows->count;
        }
        if (q.lastError().isValid()) {
            error = errorText(q.lastError());
            lease.discard = true;
            *rows = Rows();
            return false;
        }
        if (writeReturning)
            *changed = rows->count;
    }
    return true;
}

} // namespace till
