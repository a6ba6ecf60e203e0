#pragma once
// The floor of a benchmark: statements the till ran once, recorded with their values through
// the statement tap, run again with nothing of the till around them.

#include "core/DataUTIL.h"
#include "core/SqlBatch.h"

#include <QHash>
#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace till::bench {

// Recorded statements run again through the bare SQLite C API: each prepared once, its values
// bound and every row read, as the till's layer does, with some recorded texts replaced (the
// numbers and references a unique key would refuse twice). It runs on the engine's handle of
// the till's connection, which has the functions the till's statements call.
// The value a recorded INSERT INTO `table` wrote to `column`: a reference a replay must write
// under another name, as a unique key would refuse it twice. Empty when none.
inline QString insertedValue(const std::vector<SqlStatement>& statements, const QString& table, const QString& column)
{
    const QString head = QStringLiteral("INSERT INTO ") + table;
    for (const SqlStatement& s : statements) {
        if (!s.sql().startsWith(head))
            continue;
        const QString sql = s.sql();
        const int open = sql.indexOf(QLatin1Char('('));
        const QStringList columns = sql.mid(open + 1, sql.indexOf(QLatin1Char(')')) - open - 1).split(QLatin1Char(','));
        for (int i = 0; i < columns.size() && i < s.params().size(); ++i)
            if (columns[i].trimmed() == column)
                return s.params()[i].value.toString();
    }
    return {};
}

class BareReplay {
public:
    BareReplay()
    {
        const QVariant handle = tData().database().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_db = *static_cast<sqlite3* const*>(handle.constData());
    }
    ~BareReplay()
    {
        for (auto& [sql, statement] : m_kept)
            sqlite3_finalize(statement);
    }
    // `instead`: a recorded text and the one this run binds in its place.
    bool run(const std::vector<SqlStatement>& statements, const QHash<QString, QString>& instead)
    {
        if (!m_db) {
            m_error = "no SQLite handle";
            return false;
        }
        for (const SqlStatement& s : statements)
            if (!runOne(s, instead))
                return false;
        return true;
    }
    // The same, all in one transaction rolled back at the end, so the same values can run again:
    // each of the till's units becomes a savepoint released at its COMMIT. What it leaves out
    // is the commit's own write and sync, so the floor it gives is if anything too low.
    bool runUndone(const std::vector<SqlStatement>& statements, const QHash<QString, QString>& instead = {})
    {
        if (!m_db) {
            m_error = "no SQLite handle";
            return false;
        }
        if (!exec("BEGIN"))
            return false;
        bool ok = true;
        for (const SqlStatement& s : statements) {
            const QString sql = s.sql().trimmed().toUpper();
            if (sql.startsWith(QLatin1String("BEGIN")))
                ok = exec("SAVEPOINT bare_unit");
            else if (sql == QLatin1String("COMMIT") || sql == QLatin1String("END"))
                ok = exec("RELEASE bare_unit");
            else if (sql == QLatin1String("ROLLBACK"))
                ok = exec("ROLLBACK TO bare_unit") && exec("RELEASE bare_unit");
            else if (sql.startsWith(QLatin1String("PRAGMA SYNCHRONOUS")))
                continue; // refused inside a transaction
            else
                ok = runOne(s, instead);
            if (!ok)
                break;
        }
        exec("ROLLBACK");
        return ok;
    }
    const std::string& error() const { return m_error; }

private:
    bool exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        m_error = std::string(sqlite3_errmsg(m_db)) + " in " + sql;
        return false;
    }
    sqlite3_stmt* prepared(const QString& sql)
    {
        const std::string text = sql.toStdString();
        auto at = m_kept.find(text);
        if (at != m_kept.end())
            return at->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_db, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            m_error = sqlite3_errmsg(m_db);
            return nullptr;
        }
        m_kept.emplace(text, statement);
        return statement;
    }
    bool runOne(const SqlStatement& s, const QHash<QString, QString>& instead)
    {
        sqlite3_stmt* statement = prepared(s.sql());
        if (!statement)
            return false;
        int place = 0;
        for (const SqlParam& p : s.params()) {
            const int at =
                p.name.isEmpty() ? ++place : sqlite3_bind_parameter_index(statement, p.name.toUtf8().constData());
            QVariant v = p.value;
            if (v.typeId() == QMetaType::QString) {
                const auto replaced = instead.constFind(v.toString());
                if (replaced != instead.constEnd())
                    v = *replaced;
            }
            bind(statement, at, v);
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                read(statement, c);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE) {
            m_error = std::string(sqlite3_errmsg(m_db)) + " in " + s.sql().toStdString();
            return false;
        }
        return true;
    }
    static void bind(sqlite3_stmt* statement, int at, const QVariant& v)
    {
        if (v.isNull() || !v.isValid()) {
            sqlite3_bind_null(statement, at);
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(statement, at, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(statement, at, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob(statement, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(statement, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    // A column read as the till's reader takes it: a number or a text.
    static void read(sqlite3_stmt* statement, int c)
    {
        switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, c));
            break;
        case SQLITE_FLOAT:
            benchmark::DoNotOptimize(sqlite3_column_double(statement, c));
            break;
        case SQLITE_NULL:
            break;
        default:
            benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                                       sqlite3_column_bytes(statement, c)));
        }
    }
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_kept;
    std::string m_error;
};

} // namespace till::bench
