#pragma once
#include "core/SqlBatch.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/Schema.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <initializer_list>
#include <memory>

namespace till {

// The till-database module: one connection to the till database, the executor of statement
// batches (one transaction each) and the failure trail ("SQL/SQLError-TILL.txt", run log).
class TtData {
public:
    explicit TtData(QString connectionName = QStringLiteral("BrevantTill"));
    ~TtData();
    TtData(const TtData&) = delete;
    TtData& operator=(const TtData&) = delete;

    // What connecting does about the till's own tables.
    enum class TillTables {
        Required, // a database without them is refused: it is not a till database
        Create, // the missing ones are created (brvTillDb, test databases)
        Any, // not looked at (maintenance connections that create or drop schemas)
    };

    // (Re)connects from the configuration's [Database] values; "TIL-001"/"TIL-002" on failure.
    bool ConnectDB_TIL();
    bool connectWith(const TillDbSettings& settings, bool showErr, TillTables tables = TillTables::Required);
    void Close_Query_TIL() {}
    // Disconnects on purpose: nothing reconnects until the next connect.
    void CloseDB_TIL();
    bool isConnected() const;

    SqlEngine engine() const { return m_engine; }
    QSqlDatabase database() const;
    const QString& connectionName() const { return m_name; }

    // Executes the batch in one transaction and empties it. True when it committed or was
    // empty. On failure: rolled back, the batch text saved to the failed-batch file, "TIL-004"
    // (or "TIL-003" when not connected, the batch then kept). Rows of statements that
    // return rows (RETURNING) are appended to `returned` when given.
    // A statement that requires a number of changed rows (SqlStatement::requireRows) and
    // changes another number fails the batch like any failing statement.
    bool til_ExecSQL(SqlBatch& batch, bool showErr, QList<QSqlRecord>* returned = nullptr);
    // When the last batch failed on a statement's row requirement: that statement's reason
    // (or the count text); empty after any other outcome.
    const QString& rowGuardFailure() const { return m_rowGuardFailure; }
    // When the last batch failed at its COMMIT in a way that leaves the outcome unknown: an
    // I/O or sync error of the SQLite file, or the link to the server lost before COMMIT was
    // answered. What the batch wrote may be stored or not; the caller looks it up once the
    // database answers. False after any other outcome.
    bool commitOutcomeUnknown() const { return m_commitUnknown; }

    // Test seam: the next COMMIT really commits (AfterCommit) or rolls back (AfterRollback)
    // and then reports a failure of unknown outcome, as a failed sync or a lost reply would.
    enum class CommitFault { None, AfterCommit, AfterRollback };
    void injectCommitFault(CommitFault fault) { m_commitFault = fault; }
    bool commitFaultPending() const { return m_commitFault != CommitFault::None; }
    // Whether the server session of a link lost at a COMMIT has ended, so that its unit of
    // work is committed or rolled back for good and a look-up sees which; waits up to
    // `waitMs` for it. True when no such session is known (SQLite, or no commit was lost).
    bool lostSessionsEnded(int waitMs);
    // SQLite: after a COMMIT whose outcome is unknown, this connection no longer shows the
    // file as it is (a transaction whose sync failed may be in the WAL and come back at the
    // next open), and a write on it could overwrite that transaction. Every read and unit of
    // work first closes the connection, leaving the WAL as it is, and opens it again, so the
    // file's recovery decides; true when the connection may be used (nothing was in doubt,
    // or it was opened again). False when the open failed: the outcome stays unknown.
    bool reopenIfInDoubt();
    bool viewInDoubt() const { return m_viewInDoubt; }

    // Creates every table, column and key of the schema that is missing; drops nothing.
    bool createSchema(QString* error = nullptr);

    // Makes a fresh connection when the link to a connected database dropped (the driver
    // may report it closed or still open); true when a fresh one was made. Callers retry a
    // read once on it; a write that met the drop is never retried: a batch could apply twice
    // or in part.
    bool reconnectIfLost();

    // Statements with values are prepared once per connection and kept by their text: a
    // scan runs the same few reads every time, and preparing them again would cost more than
    // running them. A kept statement is never handed out while in use (that use gets one of
    // its own), and the kept ones go whenever the connection is made again or closed.
    int preparedCount() const { return int(m_prepared.size()); }
    // The texts of the kept statements, the most recently used first.
    QStringList keptStatementTexts() const;
    // Prepares `sql` and keeps it, as its first run would (nothing is run); true when it is
    // kept. Only between units of work: a refused text would end an open transaction.
    bool prepareAhead(const QString& sql, QString& error);
    // Between the BEGIN of a unit of work and its COMMIT or ROLLBACK.
    bool unitOpen() const { return m_unitOpen; }

    // Runs one statement on the prepared statement of its text. When `rows` is given, a
    // statement that returns rows has them read whole into it; the statement is let go
    // before this returns. False with the database's reason in `error`. A read outside a
    // transaction (`retryKept`) whose kept statement fails is run once more, freshly
    // prepared: a kept plan can refuse a table that changed since.
    struct Rows {
        QSqlRecord columns; // names only
        QStringList names; // the same names, for a quick look at a few
        std::shared_ptr<const QHash<QString, int>> columnIndex;
        QVector<QVariant> values; // every row, one after the other
        qsizetype count = 0;
        // Asked for before the run: each row as a record of its own instead of `values`.
        bool asRecords = false;
        QList<QSqlRecord> records;
    };
    bool runStatement(const SqlStatement& statement, Rows* rows, QString& error, bool retryKept = false,
                      qint64* changed = nullptr);

private:
    friend class TReadsTogether;
    // SQLite: the read transaction reads held together share, begun at the first of them.
    void shareRead(const QString& sql);
    void endSharedRead();
    int m_readsTogether = 0;
    bool m_readOpen = false;
    bool m_readAlone = false; // a read of the stretch ran on its own: the next begins the sharing
    QElapsedTimer m_readBegun;
    bool open(const TillDbSettings& settings, bool showErr, TillTables tables);
    bool beginTransaction(QSqlDatabase& db, QString& error);
    bool commitTransaction(QSqlDatabase& db, QString& error);
    void rollbackTransaction(QSqlDatabase& db);
    bool runSqliteControl(const QString& sql, QString& error);
    bool hasTillTables(QSqlDatabase& db, QString& error);
    bool linkAlive();
    void closeConnection();
    struct PreparedEntry;
    struct PreparedLease;
    void clearPrepared();
    std::shared_ptr<PreparedEntry> acquirePrepared(const QString& sql, QString& error, bool* reused = nullptr);
    bool runStatementOnce(const SqlStatement& statement, Rows* rows, QString& error, bool retryKept, qint64* changed);
    bool runQtStatement(const SqlStatement& statement, Rows* rows, QString& error, qint64* changed);
    bool runSqliteStatement(const SqlStatement& statement, Rows* rows, QString& error, bool& reused, qint64* changed);
    bool runPostgresStatement(const SqlStatement& statement, Rows* rows, QString& error, bool& reused, qint64* changed);
    QString m_name;
    SqlEngine m_engine = SqlEngine::SQLite;
    TillDbSettings m_settings;
    // Connected once and not closed on purpose: a lost link is made again.
    bool m_keepConnected = false;
    bool m_unitOpen = false;
    QString m_rowGuardFailure;
    bool m_commitUnknown = false;
    bool m_viewInDoubt = false; // SQLite: a COMMIT failed with an unknown outcome on this connection
    qint64 m_backendPid = 0; // PostgreSQL: this link's server session
    qint64 m_unendedBackendPid = 0; // the session of a link lost at a COMMIT, until it ended
    CommitFault m_commitFault = CommitFault::None;
    QHash<QString, std::shared_ptr<PreparedEntry>> m_prepared;
    quint64 m_preparedUses = 0;
    void* m_sqlite = nullptr; // the SQLite connection's own handle, while connected
};

// While one lives, the SQLite reads on `data` (SELECTs outside a unit of work) share one read
// transaction: each read on its own takes and lets go the WAL's read lock, two system calls.
// The first read of a stretch runs on its own, the second begins the transaction: a stretch
// of one read (a refresh after a unit of work) spends no BEGIN and END.
// A read never sees the file as it was more than a moment ago: the transaction ends at any
// other statement, at the next unit of work, after 50 ms (a dialog shown meanwhile) and with
// the last holder. Nothing on PostgreSQL.
class TReadsTogether {
public:
    explicit TReadsTogether(TtData& data);
    ~TReadsTogether();
    TReadsTogether(const TReadsTogether&) = delete;
    TReadsTogether& operator=(const TReadsTogether&) = delete;

private:
    TtData& m_data;
};

// The program's till-database module.
TtData& tData();
// Points tData() at another module (tests); nullptr restores the program's own.
void sfg_SetTillData(TtData* data);

// The description of the connection that the log may show: the password masked.
QString sfg_BuildConnectString(const QString& server, const QString& database, const QString& user,
                               const QString& encrypt, const QString& password);

// Stamp values of an insert whose columns end with DTODate, DTOTime, DTOUser, DTOMacID.
void sfg_StampInsert(SqlInsert& insert);
void sfg_StampUpdate(SqlUpdate& update);

// A short-lived read query. A null reads as empty text or 0. open() reads every row and lets
// the statement go at once, so the caller may write while it walks the rows: a statement left
// on a row would keep SQLite's read lock and make the write fail at once, without the busy
// wait, when another process holds the write lock.
class TillQuery {
public:
    explicit TillQuery(SqlStatement statement, TtData& data = tData());
    TillQuery(const QString& sql, std::initializer_list<QVariant> values, TtData& data = tData());

    // Runs the read; false with error() set when it failed.
    bool open();
    bool next();
    // open() and next(): true when the read worked and found a row.
    bool first() { return open() && next(); }

    QVariant value(const QString& column) const;
    QString str(const QString& column) const;
    int toInt(const QString& column) const;
    qint64 toInt64(const QString& column) const;
    double toDbl(const QString& column) const;
    QByteArray bytes(const QString& column) const;
    bool isNull(const QString& column) const;
    // The same by a column name written in the code.
    QVariant value(const char* column) const { return value(QString::fromLatin1(column)); }
    QString str(const char* column) const { return str(QString::fromLatin1(column)); }
    int toInt(const char* column) const { return toInt(QString::fromLatin1(column)); }
    qint64 toInt64(const char* column) const { return toInt64(QString::fromLatin1(column)); }
    double toDbl(const char* column) const { return toDbl(QString::fromLatin1(column)); }
    bool isNull(const char* column) const { return isNull(QString::fromLatin1(column)); }
    QVariant value(int index) const;
    QString str(int index) const;
    // The current row with its column names.
    QSqlRecord record() const;
    // The names of the read's columns, in order (after open()).
    const QStringList& columnNames() const { return m_rows.names; }
    // Runs the read and adds every row to `out` as a record, built once as it is read; the
    // query keeps no rows to walk. False with error() set when it failed.
    bool readRecords(QList<QSqlRecord>& out);

    const QString& error() const { return m_error; }

private:
    bool exec();
    int columnIndex(const QString& column) const;
    TtData& m_data;
    SqlStatement m_statement;
    TtData::Rows m_rows;
    qsizetype m_row = -1;
    QString m_error;
    bool m_asRecords = false;
};

// A database error text as the log and the dialogs may show it: when the statements hold
// secrets, their values are masked and the row details the server adds are dropped.
QString sfg_MaskSecretsInError(const QString& text, const QVector<SqlStatement>& statements);

// Binds a statement's values to a prepared query (both placeholder styles).
void sfg_BindStatement(QSqlQuery& query, const SqlStatement& statement);
// Prepares, binds and runs one statement on the query.
bool sfg_ExecStatement(QSqlQuery& query, const SqlStatement& statement);


// Saves the run log as "LOGS/WQM_<17-digit time stamp>.txt"; empty log, no file.
QString sfg_SaveRunLog();
void sfg_AppLog(const QString& line);

// Runs a read as TillQuery::open() does and leaves its rows whole in `rows` (values row after
// row, the column names beside them), for readers that keep the values rather than walk them.
// False with the reason in `error` (secrets masked).
bool sfg_ReadRows(const SqlStatement& statement, TtData::Rows& rows, QString& error, TtData& data = tData());

} // namespace till
