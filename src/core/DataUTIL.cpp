#include "core/DataUTIL.h"
#include "core/StatementTap.h"
#include "core/WriteCounts.h"
#include "core/StoredValues.h"

#include "core/Clock.h"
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
#include <QSqlField>
#include <QStringEncoder>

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
        while (at < sql.size() && (sql.at(at).isLetterOrNumber() || sql.at(at) == QLatin1Char('_') || sql.at(at) == QLatin1Char('.')
                                   || sql.at(at) == QLatin1Char('#')))
            ++at;
        return QStringView(sql).mid(start, at - start);
    };
    const QStringView first = word();
    if (first.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0)
        return lowerName(word());
    if (first.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0
        && word().compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0)
        return lowerName(word());
    if (first.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0
        && word().compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0)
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

void newConnection(const TtData& data)
{
    static quint64 connections = 0;
    writeCounts()[&data].connection = ++connections;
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
        if (sqlite3_value_type(values[i]) != SQLITE_NULL && sqlite3_value_bytes(values[i]) > sqlite3_value_int(values[i + 1])) {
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
        text += QStringLiteral("Encrypt=True;TrustServerCertificate=False;MultiSubnetFailover=True;Authentication=SqlPassword;");
    return text;
}

TtData::TtData(QString connectionName) : m_name(std::move(connectionName)) {}

TtData::~TtData()
{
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
                    connectError + QStringLiteral("unknown database engine \"%1\"; the engines known are SQLite and PostgreSQL")
                                       .arg(engine.left(kShownNameMax)));
    m_engine = pg ? SqlEngine::PostgreSQL : SqlEngine::SQLite;

    {
        QSqlDatabase db = QSqlDatabase::contains(m_name)
                              ? QSqlDatabase::database(m_name, false)
                              : QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
        if (db.driverName() != (pg ? QLatin1String("QPSQL") : QLatin1String("QSQLITE"))) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            db = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
        }
        if (!db.isValid())
            return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("the database driver is not installed"));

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
            QStringList options{QStringLiteral("connect_timeout=10")};
            if (flag == QLatin1String("Y"))
                options << QStringLiteral("sslmode=verify-full");
            db.setConnectOptions(options.join(QLatin1Char(';')));
            described = QStringLiteral("database \"%1\"").arg(settings.Database.left(kShownNameMax));
        } else {
            if (settings.Database.trimmed().isEmpty())
                return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("no database file is configured"));
            const QString path = dbFilePath(settings.Database);
            if (!QFileInfo::exists(path))
                return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("database file not found: ") + path);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, settings.BusyTimeoutMs)));
            described = path;
            configureSqliteLibrary();
        }

        if (!db.open())
            return fail(QStringLiteral("TIL-001"), connectError + errorText(db.lastError()));
        if (!db.isOpen())
            return fail(QStringLiteral("TIL-002"), kUnit + QStringLiteral(".ConnectDB_TIL - Brevant Local Connection Failed"));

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
                            connectError + described + QStringLiteral(" is not a till database: it has none of the till's tables"));
        }

        // A committed sale must survive a power cut.
        if (!pg && (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.exec(QStringLiteral("PRAGMA synchronous=FULL"))))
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
                return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("the SQLite connection cannot be set up"));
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
    // A transaction whose sync failed may be in the WAL beyond what this connection knows: a
    // checkpoint at the close would drop it with the WAL, so the next open recovers it instead.
    if (m_viewInDoubt && m_sqlite)
        sqlite3_db_config(static_cast<sqlite3*>(m_sqlite), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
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
        sfg_AppLog(QStringLiteral("The till database was closed and opened again after a commit whose outcome was not known"));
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
            ? SqlStatement(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?"),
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
void tapped(const TtData* data, const SqlStatement& statement)
{
    if (data == tappedData)
        statementTap()(statement);
}
} // namespace

void sfg_SetStatementTap(const TtData& data, TStatementTap tap)
{
    tappedData = tap ? &data : nullptr;
    statementTap() = std::move(tap);
}

bool TtData::beginTransaction(QSqlDatabase& db, QString& error)
{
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

// ---- statements kept prepared by their text ----

namespace {
// Enough for every statement the till runs again and again; texts built for one use (an IN
// list of some length) push out the least used.
constexpr int kPreparedKept = 256;

// An INSERT, UPDATE or DELETE: no DDL, no PRAGMA, no transaction control.
bool isRowWrite(const QString& sql)
{
    qsizetype start = 0;
    while (start < sql.size() && sql.at(start).isSpace())
        ++start;
    for (const QLatin1String word : {QLatin1String("DELETE "), QLatin1String("INSERT "), QLatin1String("UPDATE ")})
        if (QStringView(sql).mid(start, word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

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
bool bindSqlite(sqlite3* db, sqlite3_stmt* stmt, const SqlStatement& statement, QByteArray& texts, QList<QByteArray>& held,
                QString& error)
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
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column)));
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
    sqlite3_stmt* stmt = nullptr;     // SQLite: the engine's own statement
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

bool TtData::runStatementOnce(const SqlStatement& statement, Rows* rows, QString& error, bool retryKept, qint64* changed)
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

bool TtData::runSqliteStatement(const SqlStatement& statement, Rows* rows, QString& error, bool& reused, qint64* changed)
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

bool TtData::runPostgresStatement(const SqlStatement& statement, Rows* rows, QString& error, bool& reused, qint64* changed)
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
                failure = s.requiredRowsReason().isEmpty() ? counted : s.requiredRowsReason() + QStringLiteral(" (") + counted + QLatin1Char(')');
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
        const bool read = q.exec(m_engine == SqlEngine::PostgreSQL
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

TillQuery::TillQuery(SqlStatement statement, TtData& data)
    : m_data(data), m_statement(std::move(statement))
{
}

TillQuery::TillQuery(const QString& sql, std::initializer_list<QVariant> values, TtData& data)
    : m_data(data), m_statement(sql, values)
{
}

bool TillQuery::exec()
{
    m_rows = TtData::Rows();
    m_rows.asRecords = m_asRecords;
    m_row = -1;
    QString error;
    if (!m_data.runStatement(m_statement, &m_rows, error, true)) {
        m_error = sfg_MaskSecretsInError(error, {m_statement});
        return false;
    }
    return true;
}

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
    if (exec())
        return true;
    // A read may safely run again on a fresh connection.
    if (m_data.reconnectIfLost()) {
        m_error.clear();
        return exec();
    }
    return false;
}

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
    m_rows.records.clear();
    m_rows.values.clear();
    m_rows.count = 0;
    return ok;
}

bool TillQuery::next()
{
    if (m_row + 1 >= m_rows.count) {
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
    return m_rows.values.at(m_row * columns + index);
}

QVariant TillQuery::value(const QString& column) const { return value(columnIndex(column)); }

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

QString sfg_SaveRunLog()
{
    SysGlobals& g = Glob();
    if (g.AppLogLines.isEmpty() || g.LogsPath.isEmpty())
        return {};
    QDir().mkpath(g.LogsPath);
    const QString path =
        g.LogsPath + QStringLiteral("WQM_") + sfg_TimeStamp17() + QStringLiteral(".txt");
    QFile file(path);
    if (!sfg_OpenLogFile(file, QIODevice::WriteOnly | QIODevice::Text))
        return {};
    file.write(g.AppLogLines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

bool sfg_ReadRows(const SqlStatement& statement, TtData::Rows& rows, QString& error, TtData& data)
{
    error.clear();
    // As TillQuery::open(): a link that dropped is made again, and a read may run once more.
    if (!data.reopenIfInDoubt() || (!data.isConnected() && !data.reconnectIfLost())) {
        error = QStringLiteral("Not connected to the TILL database.");
        return false;
    }
    auto run = [&] {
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
