#include "core/DataUTIL.h"
#include "core/PreparedAhead.h"
#include "core/DatabaseInternals.h"
#include "core/StatementTap.h"
#include "core/WriteCounts.h"
#include "core/StoredValues.h"
#include "core/schema/CashupRunningTotals.h"

#include "core/Clock.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>
#include <utility>

namespace till {

namespace {

// Before the library's first connection: the till counts no SQLite memory, and every
// allocation would otherwise take a process-wide lock to count it. Too late once a
// connection was opened (the call is then refused and changes nothing).
void configureSqliteLibrary()
{
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)done;
}
// The table an INSERT, UPDATE or DELETE writes (lower case); empty for any other statement.
// A table name in lower case. Names are ASCII: QString::toLower would look up every
// character in Unicode's tables, and the write counts are asked for many times a sale.
QString lowerName(QStringView name)
{
    QString out(name.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 0x80)
            return name.toString().toLower();
        to[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }
    return out;
}

QString writtenTable(const QString& sql)
{
    qsizetype at = 0;
    auto skipBlanks = [&] {
        while (at < sql.size() && sql.at(at).isSpace())
            ++at;
    };
    auto word = [&]() {
        skipBlanks();
        const qsizetype start = at;
        while (at < sql.size() && (sql.at(at).isLetterOrNumber() || sql.at(at) == QLatin1Char('_') ||
                                   sql.at(at) == QLatin1Char('.') || sql.at(at) == QLatin1Char('#')))
            ++at;
        return QStringView(sql).mid(start, at - start);
    };
    const QStringView first = word();
    if (first.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0)
        return lowerName(word());
    if (first.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0 &&
        word().compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0)
        return lowerName(word());
    if (first.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0 &&
        word().compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0)
        return lowerName(word());
    return QString();
}

// Per connection module: its connection and the batches that wrote each table.
struct WriteCounts {
    quint64 connection = 0;
    QHash<QString, quint64> tables; // by lower-case name
    quint64 untold = 0;
};
QHash<const TtData*, WriteCounts>& writeCounts()
{
    // Never freed: a connection module closing at the program's end still counts here.
    static auto* counts = new QHash<const TtData*, WriteCounts>;
    return *counts;
}


void countWrites(const TtData& data, const QVector<SqlStatement>& statements)
{
    WriteCounts& counts = writeCounts()[&data];
    // A batch counts once for each table it wrote.
    QSet<QString> tables;
    bool untold = false;
    for (const SqlStatement& s : statements) {
        QString table = writtenTable(s.sql());
        if (!table.isEmpty()) {
            tables.insert(table);
            continue;
        }
        const QString head = s.sql().trimmed().left(8).toUpper();
        // Reads and the engine's own settings change no rows.
        if (!head.startsWith(QLatin1String("SELECT")) && !head.startsWith(QLatin1String("PRAGMA")))
            untold = true;
    }
    for (const QString& table : tables)
        ++counts.tables[table];
    if (untold)
        ++counts.untold;
}
} // namespace

void dbinternal::newConnection(const TtData& data)
{
    static quint64 connections = 0;
    writeCounts()[&data].connection = ++connections;
}


namespace {
// A number as the document records store it (NULL as 0, as a record reads it).
void sqliteFifteenDigits(sqlite3_context* context, int, sqlite3_value** values)
{
    sqlite3_result_double(context, sfg_FifteenDigits(sqlite3_value_double(values[0])));
}

// 1 when each text of the (text, bytes) pairs takes at most its bytes as UTF-8.
void sqliteTextsFit(sqlite3_context* context, int count, sqlite3_value** values)
{
    for (int i = 0; i + 1 < count; i += 2) {
        if (sqlite3_value_type(values[i]) != SQLITE_NULL &&
            sqlite3_value_bytes(values[i]) > sqlite3_value_int(values[i + 1])) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}
} // namespace

namespace {
const QString kUnit = QStringLiteral("DataUTIL");
const QString kCommitFaultText = QStringLiteral("disk I/O error (the commit's outcome is not known)");

TtData*& overrideData()
{
    static TtData* data = nullptr;
    return data;
}

// Names from the configuration are cut to this length where a message shows them.
constexpr int kShownNameMax = 80;

const QRegularExpression& rowDetailLine()
{
    // "DETAIL:  Failing row contains (...)", "DETAIL:  Key (x)=(...) already exists." ...
    static const QRegularExpression re(QStringLiteral("DETAIL:[^\n]*"));
    return re;
}

bool isIdentifier(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(s).hasMatch();
}

QString dbFilePath(const QString& database)
{
    if (database.isEmpty())
        return {};
    if (QDir::isAbsolutePath(database))
        return database;
    return Glob().AppPath + database;
}
} // namespace

namespace dbinternal {
QString errorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    const QString driver = e.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}
} // namespace dbinternal
using dbinternal::errorText;

TtData& tData()
{
    if (overrideData())
        return *overrideData();
    // Qt's list of connections must outlive the module, whose destructor at process exit
    // still looks the connection up: touching it first makes it be destroyed last.
    static const bool connectionsFirst = QSqlDatabase::contains(QString());
    Q_UNUSED(connectionsFirst);
    static TtData data;
    return data;
}

void sfg_SetTillData(TtData* data) { overrideData() = data; }

void sfg_AppLog(const QString& line) { Glob().AppLogLines << line; }

QString sfg_BuildConnectString(const QString& server, const QString& database, const QString& user,
                               const QString& encrypt, const QString& password)
{
    QString text = QStringLiteral("Provider Name=SQL Server;Server=") + server + QStringLiteral(";") +
                   QStringLiteral("Database=") + database + QStringLiteral(";") + QStringLiteral("User ID=") + user +
                   QStringLiteral(";") + QStringLiteral("Password=") + password + QStringLiteral(";") +
                   QStringLiteral("Login Prompt=False;");
    QString flag = encrypt;
    const QString& marker = Glob().TillDb.CloudHostMarker;
    if (!marker.isEmpty() && server.contains(marker, Qt::CaseSensitive))
        flag = QStringLiteral("Y");
    if (flag == QLatin1String("Y"))
        text += QStringLiteral(
            "Encrypt=True;TrustServerCertificate=False;MultiSubnetFailover=True;Authentication=SqlPassword;");
    return text;
}

TtData::TtData(QString connectionName) : m_name(std::move(connectionName)) {}

TtData::~TtData()
{
    sfg_EndPrepareAhead(*this);
    CloseDB_TIL();
    clearPrepared();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TtData::database() const { return QSqlDatabase::database(m_name, false); }

bool TtData::isConnected() const
{
    // SQLite's handle is kept only while the connection is open (a local file cannot drop).
    if (m_sqlite)
        return true;
    if (!QSqlDatabase::contains(m_name))
        return false;
    return QSqlDatabase::database(m_name, false).isOpen();
}

bool TtData::ConnectDB_TIL() { return connectWith(Glob().TillDb, true); }

bool TtData::connectWith(const TillDbSettings& settings, bool showErr, TillTables tables)
{
    m_keepConnected = false;
    m_settings = settings;
    m_keepConnected = open(settings, showErr, tables);
    return m_keepConnected;
}

bool TtData::open(const TillDbSettings& settings, bool showErr, TillTables tables)
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    closeConnection();

    auto fail = [&](const QString& code, const QString& text) {
        g.LastErrorText = text;
        // The log may name the connection, never its password.
        sfg_AppLog(sfg_BuildConnectString(settings.Server, settings.Database, settings.UserName, settings.Encrypt,
                                          QStringLiteral("********")));
        sfg_AppLog(text);
        if (showErr)
            sfg_ShowSystemError(code, text, kUnit, QStringLiteral("ConnectDB_TIL"));
        if (QSqlDatabase::contains(m_name))
            QSqlDatabase::database(m_name, false).close();
        return false;
    };
    const QString connectError = kUnit + QStringLiteral(".ConnectDB_TIL - Brevant Local Database Connection Error: ");

    // Any other name would quietly run on SQLite.
    const QString engine = settings.Engine.trimmed();
    const bool pg = engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
    if (!pg && !engine.isEmpty() && engine.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("TIL-001"),
                    connectError +
                        QStringLiteral("unknown database engine \"%1\"; the engines known are SQLite and PostgreSQL")
                            .arg(engine.left(kShownNameMax)));
    m_engine = pg ? SqlEngine::PostgreSQL : SqlEngine::SQLite;

    {
        QSqlDatabase db =
            QSqlDatabase::contains(m_name)
                ? QSqlDatabase::database(m_name, false)
                : QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
        if (db.driverName() != (pg ? QLatin1String("QPSQL") : QLatin1String("QSQLITE"))) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            db = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
        }
        if (!db.isValid())
            return fail(QStringLiteral("TIL-001"),
                        connectError + QStringLiteral("the database driver is not installed"));

        QString described;
        if (pg) {
            db.setHostName(settings.Server);
            if (!settings.Port.trimmed().isEmpty())
                db.setPort(settings.Port.trimmed().toInt());
            db.setDatabaseName(settings.Database);
            db.setUserName(settings.UserName);
            db.setPassword(settings.Password);
            QString flag = settings.Encrypt;
            if (!settings.CloudHostMarker.isEmpty() && settings.Server.contains(settings.CloudHostMarker))
                flag = QStringLiteral("Y");
            // Fixed option names only; no configured text goes into the option string.
            // The schema's "already exists, skipping" notices at every start are no news to anyone.
            QStringList options{QStringLiteral("connect_timeout=10"),
                                QStringLiteral("options='-c client_min_messages=warning'")};
            if (flag == QLatin1String("Y"))
                options << QStringLiteral("sslmode=verify-full");
            db.setConnectOptions(options.join(QLatin1Char(';')));
            described = QStringLiteral("database \"%1\"").arg(settings.Database.left(kShownNameMax));
        } else {
            if (settings.Database.trimmed().isEmpty())
                return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("no database file is configured"));
            const QString path = dbFilePath(settings.Database);
            if (!QFileInfo::exists(path))
                return fail(QStringLiteral("TIL-001"),
                            connectError + QStringLiteral("database file not found: ") + path);
            if (const QString warning = sfg_DatabaseAccessWarning(path); !warning.isEmpty())
                sfg_AppLog(warning);
            configureSqliteLibrary();
            QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, settings.BusyTimeoutMs));
            db.setDatabaseName(path);
            db.setConnectOptions(options);
            described = path;
        }

        if (!db.open())
            return fail(QStringLiteral("TIL-001"), connectError + errorText(db.lastError()));
        if (!db.isOpen())
            return fail(QStringLiteral("TIL-002"),
                        kUnit + QStringLiteral(".ConnectDB_TIL - Brevant Local Connection Failed"));

        QSqlQuery q(db);
        if (pg && !settings.Schema.isEmpty()) {
            if (!isIdentifier(settings.Schema))
                return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("invalid schema name"));
            // A schema missing from the search path is skipped without a word, and the till
            // would work in another schema's tables. Unquoted, the name is taken in lower case.
            SqlStatement exists(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname = ?"),
                                {settings.Schema.toLower()});
            if (!sfg_ExecStatement(q, exists))
                return fail(QStringLiteral("TIL-001"), connectError + errorText(q.lastError()));
            if (!q.next())
                return fail(QStringLiteral("TIL-001"),
                            connectError + QStringLiteral("the schema \"%1\" does not exist").arg(settings.Schema));
            q.finish();
            if (!q.exec(QStringLiteral("SET search_path TO %1, public").arg(settings.Schema)))
                return fail(QStringLiteral("TIL-001"), connectError + errorText(q.lastError()));
            described += QStringLiteral(", schema \"%1\"").arg(settings.Schema);
        }

        // The till keeps its statements prepared for the session; PostgreSQL would plan each one
        // afresh for its first five runs, so the first sales after a start would run slower
        // than the rest.
        if (pg && !q.exec(QStringLiteral("SET plan_cache_mode = force_generic_plan")))
            return fail(QStringLiteral("TIL-001"), connectError + errorText(q.lastError()));

        bool tablesThere = true;
        if (tables != TillTables::Any) {
            QString error;
            tablesThere = hasTillTables(db, error);
            if (!error.isEmpty())
                return fail(QStringLiteral("TIL-001"), connectError + error);
            // An empty file (which SQLite takes for an empty database) or somebody else's
            // database would otherwise fail only at the first read.
            if (!tablesThere && tables == TillTables::Required)
                return fail(QStringLiteral("TIL-001"),
                            connectError + described +
                                QStringLiteral(" is not a till database: it has none of the till's tables"));
        }

        // A committed sale must survive a power cut.
        if (!pg &&
            (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.exec(QStringLiteral("PRAGMA synchronous=FULL"))))
            return fail(QStringLiteral("TIL-001"), connectError + errorText(q.lastError()));
        // Kept statements run on SQLite's own handle of this connection: the driver's
        // per-run work would cost more than the read itself.
        if (!pg) {
            const QVariant handle = db.driver()->handle();
            if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                m_sqlite = *static_cast<sqlite3* const*>(handle.constData());
            // Copies made inside the database store values as the document records do.
            constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
            auto* own = static_cast<sqlite3*>(m_sqlite);
            if (!own ||
                sqlite3_create_function_v2(own, kSqliteFifteenDigits, 1, kPure, nullptr, sqliteFifteenDigits, nullptr,
                                           nullptr, nullptr) != SQLITE_OK ||
                sqlite3_create_function_v2(own, kSqliteTextsFit, -1, kPure, nullptr, sqliteTextsFit, nullptr, nullptr,
                                           nullptr) != SQLITE_OK)
                return fail(QStringLiteral("TIL-001"),
                            connectError + QStringLiteral("the SQLite connection cannot be set up"));
        }
        // The server session of this link, for telling when a lost one has ended.
        m_backendPid = 0;
        if (pg && q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next())
            m_backendPid = q.value(0).toLongLong();
    }

    // A fresh connection reads the file as its recovery left it.
    m_viewInDoubt = false;
    if (tables == TillTables::Create) {
        QString error;
        if (!createSchema(&error))
            return fail(QStringLiteral("TIL-001"), connectError + error);
    }
    return true;
}

void TtData::closeConnection()
{
    m_unitOpen = false;
    // A transaction whose sync failed may be in the WAL beyond what this connection knows: a
    // checkpoint at the close would drop it with the WAL, so the next open recovers it instead.
    if (m_viewInDoubt && m_sqlite)
        sqlite3_db_config(static_cast<sqlite3*>(m_sqlite), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    endSharedRead();
    // Queries prepared on the connection that is closed now would fail on the new one.
    clearPrepared();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
}

bool TtData::reopenIfInDoubt()
{
    if (!m_viewInDoubt)
        return true;
    if (!m_keepConnected)
        return false; // closed on purpose: the next connect opens it fresh
    const QString reason = Glob().LastErrorText;
    const bool made = open(m_settings, false, TillTables::Any);
    // A failed attempt has logged its reason; the caller reports its own.
    Glob().LastErrorText = reason;
    if (made)
        sfg_AppLog(
            QStringLiteral("The till database was closed and opened again after a commit whose outcome was not known"));
    return made;
}

bool TtData::hasTillTables(QSqlDatabase& db, QString& error)
{
    // The till's own row lives in this table; no till database is without it.
    const QString table = QStringLiteral("POSTillMaster");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const SqlStatement look =
        m_engine == SqlEngine::PostgreSQL
            ? SqlStatement(QStringLiteral(
                               "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?"),
                           {table.toLower()})
            : SqlStatement(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name = ? COLLATE NOCASE"),
                           {QStringLiteral("table"), table});
    if (!sfg_ExecStatement(q, look)) {
        error = errorText(q.lastError());
        return false;
    }
    return q.next();
}

void TtData::CloseDB_TIL()
{
    m_keepConnected = false;
    closeConnection();
}

bool TtData::linkAlive()
{
    if (!isConnected())
        return false;
    QSqlQuery probe(database());
    return probe.exec(QStringLiteral("SELECT 1"));
}

bool TtData::reconnectIfLost()
{
    if (!m_keepConnected || linkAlive())
        return false; // never connected, closed on purpose, or the failure was the statement's own
    // The tables were looked at when the till first connected.
    const QString reason = Glob().LastErrorText;
    const bool made = open(m_settings, false, TillTables::Any);
    // A failed attempt has logged its reason; the caller reports its own.
    Glob().LastErrorText = reason;
    return made;
}

namespace {
const TtData* tappedData = nullptr;
TStatementTap& statementTap()
{
    static TStatementTap tap;
    return tap;
}
} // namespace

void dbinternal::tapped(const TtData* data, const SqlStatement& statement)
{
    if (data == tappedData)
        statementTap()(statement);
}
using dbinternal::tapped;

void sfg_SetStatementTap(const TtData& data, TStatementTap tap)
{
    tappedData = tap ? &data : nullptr;
    statementTap() = std::move(tap);
}

bool TtData::beginTransaction(QSqlDatabase& db, QString& error)
{
    endSharedRead();
    m_unitOpen = true;
    tapped(this, SqlStatement(QStringLiteral("BEGIN IMMEDIATE")));
    // Take the write lock up front so two tills never deadlock upgrading a read lock.
    if (m_sqlite)
        return runSqliteControl(QStringLiteral("BEGIN IMMEDIATE"), error);
    if (m_engine == SqlEngine::SQLite) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        error = errorText(q.lastError());
        return false;
    }
    if (db.transaction())
        return true;
    error = errorText(db.lastError());
    return false;
}

bool TtData::commitTransaction(QSqlDatabase& db, QString& error)
{
    m_unitOpen = false;
    if (m_commitFault != CommitFault::None) {
        const CommitFault fault = std::exchange(m_commitFault, CommitFault::None);
        if (fault == CommitFault::AfterCommit) {
            if (!commitTransaction(db, error))
                return false;
        } else {
            rollbackTransaction(db);
        }
        error = kCommitFaultText;
        m_commitUnknown = true;
        m_viewInDoubt = m_engine == SqlEngine::SQLite;
        return false;
    }
    tapped(this, SqlStatement(QStringLiteral("COMMIT")));
    if (m_sqlite) {
        if (runSqliteControl(QStringLiteral("COMMIT"), error))
            return true;
        // A failed write or sync of the file may have left the transaction on the disk.
        m_commitUnknown = (sqlite3_extended_errcode(static_cast<sqlite3*>(m_sqlite)) & 0xff) == SQLITE_IOERR;
        m_viewInDoubt = m_commitUnknown;
        return false;
    }
    if (db.commit())
        return true;
    error = errorText(db.lastError());
    // The server may have committed before the link went: only a refusal it answered is sure.
    m_commitUnknown = m_engine == SqlEngine::PostgreSQL && !linkAlive();
    if (m_commitUnknown)
        m_unendedBackendPid = m_backendPid;
    return false;
}

bool TtData::lostSessionsEnded(int waitMs)
{
    if (m_unendedBackendPid == 0)
        return true;
    // Until the server has ended the lost session, its COMMIT may still be under way.
    static const QString kSession = QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?");
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        TillQuery q(kSession, {m_unendedBackendPid}, *this);
        if (!q.first())
            return false; // the server does not answer: nothing can be told yet
        if (q.value(0).toInt() == 0) {
            m_unendedBackendPid = 0;
            return true;
        }
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(20);
    }
}

void TtData::rollbackTransaction(QSqlDatabase& db)
{
    m_unitOpen = false;
    QString error;
    // A transaction that SQLite already ended on its own (an I/O failure) has nothing to undo.
    if (m_sqlite) {
        if (!sqlite3_get_autocommit(static_cast<sqlite3*>(m_sqlite)))
            runSqliteControl(QStringLiteral("ROLLBACK"), error);
        return;
    }
    db.rollback();
}


QString sfg_MaskSecretsInError(const QString& text, const QVector<SqlStatement>& statements)
{
    QString masked = text;
    bool secrets = false;
    for (const SqlStatement& s : statements)
        for (const SqlParam& p : s.params()) {
            if (!p.secret)
                continue;
            secrets = true;
            const QString value = p.value.toString();
            if (!value.isEmpty())
                masked.replace(value, QStringLiteral("****"));
        }
    // The server shows a failing row's values in its own form (padded, cast, cut); the
    // detail goes whole.
    if (secrets)
        masked.replace(rowDetailLine(), QStringLiteral("DETAIL: (row values not shown)"));
    return masked;
}

void sfg_BindStatement(QSqlQuery& query, const SqlStatement& statement)
{
    for (const SqlParam& p : statement.params()) {
        // An empty text is stored as '' (the till's rows never hold NULL texts); only an
        // invalid QVariant binds NULL. The driver would turn a null QString into NULL.
        QVariant value = p.value;
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            value = QVariant(QStringLiteral(""));
        if (p.name.isEmpty())
            query.addBindValue(value);
        else
            query.bindValue(p.name.startsWith(QLatin1Char(':')) ? p.name : QLatin1Char(':') + p.name, value);
    }
}

bool sfg_ExecStatement(QSqlQuery& query, const SqlStatement& statement)
{
    // PostgreSQL cannot prepare DDL; a statement without values needs no preparing.
    if (statement.params().isEmpty())
        return query.exec(statement.sql());
    if (!query.prepare(statement.sql()))
        return false;
    sfg_BindStatement(query, statement);
    return query.exec();
}


bool TtData::til_ExecSQL(SqlBatch& batch, bool showErr, QList<QSqlRecord>* returned)
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    m_rowGuardFailure.clear();
    m_commitUnknown = false;
    if (batch.isEmpty())
        return true;

    // A link that dropped under an earlier unit of work is made again for this one; a
    // connection that met an unknown COMMIT is opened again before it writes.
    if (!reopenIfInDoubt() || (!isConnected() && !reconnectIfLost())) {
        g.LastErrorText = kUnit + QStringLiteral(".til_ExecSQL - Not connected to the TILL database.");
        sfg_AppLog(g.LastErrorText);
        if (showErr)
            sfg_ShowSystemError(QStringLiteral("TIL-003"), g.LastErrorText, kUnit, QStringLiteral("til_ExecSQL"));
        return false;
    }

    const QVector<SqlStatement> statements = batch.take();
    QSqlDatabase db = database();

    QString failure;
    QList<QSqlRecord> rows;
    // Only what was begun is rolled back, and the reason is the failing step's own.
    const bool begun = beginTransaction(db, failure);
    if (begun) {
        Rows result;
        for (const SqlStatement& s : statements) {
            qint64 changed = -1;
            if (!runStatement(s, returned ? &result : nullptr, failure, false, &changed))
                break;
            for (qsizetype r = 0; r < result.count; ++r) {
                QSqlRecord row = result.columns;
                for (int i = 0; i < row.count(); ++i)
                    row.setValue(i, result.values.at(r * row.count() + i));
                rows << row;
            }
            if (s.requiredRows() >= 0 && changed != s.requiredRows()) {
                const QString counted = QStringLiteral("the statement changed %1 rows where it must change %2")
                                            .arg(changed)
                                            .arg(s.requiredRows());
                m_rowGuardFailure = s.requiredRowsReason().isEmpty() ? counted : s.requiredRowsReason();
                failure = s.requiredRowsReason().isEmpty()
                              ? counted
                              : s.requiredRowsReason() + QStringLiteral(" (") + counted + QLatin1Char(')');
                break;
            }
        }
        if (failure.isEmpty())
            commitTransaction(db, failure);
    }

    if (failure.isEmpty()) {
        countWrites(*this, statements);
        if (returned)
            *returned << rows;
        return true;
    }

    if (begun)
        rollbackTransaction(db);
    // A batch that may have landed may have written any table: nothing this connection knew
    // of the tables holds after it.
    if (m_commitUnknown)
        ++writeCounts()[this].untold;
    failure = sfg_MaskSecretsInError(failure, statements);
    // Only a failed batch is written out, so only then is its text built.
    SqlBatch failed;
    for (const SqlStatement& st : statements)
        failed.add(st);
    const QString displayText = failed.displayText();
    // A link that dropped is closed, so the next unit of work (or read) makes it again; this
    // batch is not run again.
    if (!linkAlive() && QSqlDatabase::contains(m_name))
        closeConnection();
    // Without a program folder (tools that only create a database) there is no SQL folder.
    if (!g.SqlPath.isEmpty()) {
        QDir().mkpath(g.SqlPath);
        QFile file(g.SqlPath + QStringLiteral("SQLError-TILL.txt"));
        if (sfg_OpenLogFile(file, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            file.write(displayText.toUtf8() + '\n');
    }
    g.LastErrorText = kUnit + QStringLiteral(".til_ExecSQL - Error Executing SQL Command. Reason: ") + failure;
    sfg_AppLog(displayText);
    sfg_AppLog(QString());
    sfg_AppLog(g.LastErrorText);
    if (showErr)
        sfg_ShowSystemError(QStringLiteral("TIL-004"), g.LastErrorText, kUnit, QStringLiteral("til_ExecSQL"));
    return false;
}

quint64 sfg_WritesTo(const TtData& data, const QString& table)
{
    const WriteCounts& counts = writeCounts()[&data];
    return counts.tables.value(lowerName(table)) + counts.untold;
}

quint64 sfg_ConnectionId(const TtData& data) { return writeCounts()[&data].connection; }

bool TtData::createSchema(QString* error)
{
    if (!isConnected()) {
        if (error)
            *error = QStringLiteral("not connected");
        return false;
    }
    // The columns of the tables that exist already: an earlier build's database gains the
    // columns added since, and keeps everything it has.
    QHash<QString, QStringList> present;
    {
        QSqlQuery q(database());
        const bool read =
            q.exec(m_engine == SqlEngine::PostgreSQL
                       ? QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                        "WHERE table_schema = current_schema()")
                       : QStringLiteral("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                                        "WHERE m.type = 'table'"));
        if (!read) {
            if (error)
                *error = errorText(q.lastError());
            return false;
        }
        while (q.next())
            present[q.value(0).toString().toLower()] << q.value(1).toString();
    }
    SqlBatch batch;
    if (m_engine == SqlEngine::PostgreSQL)
        batch.add(SqlStatement(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")));
    for (const TableDef& table : sfg_AllTables()) {
        const auto have = present.constFind(QString::fromLatin1(table.name).toLower());
        if (have != present.constEnd())
            for (const QString& ddl : sfg_MissingColumnsDDL(table, *have, m_engine))
                batch.add(SqlStatement(ddl));
        for (const QString& ddl : sfg_TableDDL(table, m_engine))
            batch.add(SqlStatement(ddl));
    }
    for (const QString& ddl : sfg_ChangeCounterDDL(m_engine))
        batch.add(SqlStatement(ddl));
    for (const QString& ddl : sfg_CashupTotalsDDL(m_engine))
        batch.add(SqlStatement(ddl));
    // A database made before the running totals gets them from its stored documents, in the
    // same unit as their triggers, so no row is missed or counted twice.
    if (!present.contains(QString::fromLatin1(sfg_CashupTotalsTable().name).toLower()))
        for (const QString& fill : sfg_CashupTotalsFill())
            batch.add(SqlStatement(fill));
    if (til_ExecSQL(batch, false))
        return true;
    if (error)
        *error = Glob().LastErrorText;
    return false;
}

void sfg_StampInsert(SqlInsert& insert)
{
    const QDateTime now = Clock::now();
    insert.set(QStringLiteral("DTODate"), sfg_DateText(now.date()))
        .set(QStringLiteral("DTOTime"), sfg_TimeText(now.time()))
        .set(QStringLiteral("DTOUser"), Glob().SessionUserCode)
        .set(QStringLiteral("DTOMacID"), Glob().MachineName);
}

void sfg_StampUpdate(SqlUpdate& update)
{
    const QDateTime now = Clock::now();
    update.set(QStringLiteral("DTODate"), sfg_DateText(now.date()))
        .set(QStringLiteral("DTOTime"), sfg_TimeText(now.time()))
        .set(QStringLiteral("DTOUser"), Glob().SessionUserCode)
        .set(QStringLiteral("DTOMacID"), Glob().MachineName);
}


QString sfg_SaveRunLog()
{
    SysGlobals& g = Glob();
    if (g.AppLogLines.isEmpty() || g.LogsPath.isEmpty())
        return {};
    QDir().mkpath(g.LogsPath);
    const QString path = g.LogsPath + QStringLiteral("WQM_") + sfg_TimeStamp17() + QStringLiteral(".txt");
    QFile file(path);
    if (!sfg_OpenLogFile(file, QIODevice::WriteOnly | QIODevice::Text))
        return {};
    file.write(g.AppLogLines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}


} // namespace till
