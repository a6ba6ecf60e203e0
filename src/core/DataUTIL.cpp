#include "core/DataUTIL.h"

#include "core/Clock.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

namespace till {

namespace {
const QString kUnit = QStringLiteral("DataUTIL");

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
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TtData::database() const { return QSqlDatabase::database(m_name, false); }

bool TtData::isConnected() const
{
    if (!QSqlDatabase::contains(m_name))
        return false;
    return QSqlDatabase::database(m_name, false).isOpen();
}

bool TtData::ConnectDB_TIL() { return connectWith(Glob().TillDb, true); }

bool TtData::connectWith(const TillDbSettings& settings, bool showErr)
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    CloseDB_TIL();
    m_settings = settings;

    const bool pg = settings.Engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
    m_engine = pg ? SqlEngine::PostgreSQL : SqlEngine::SQLite;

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
        } else {
            if (settings.Database.trimmed().isEmpty())
                return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("no database file is configured"));
            const QString path = dbFilePath(settings.Database);
            if (!QFileInfo::exists(path))
                return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("database file not found: ") + path);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        }

        if (!db.open())
            return fail(QStringLiteral("TIL-001"), connectError + errorText(db.lastError()));
        if (!db.isOpen())
            return fail(QStringLiteral("TIL-002"), kUnit + QStringLiteral(".ConnectDB_TIL - Brevant Local Connection Failed"));

        QSqlQuery q(db);
        if (pg) {
            if (!settings.Schema.isEmpty()) {
                if (!isIdentifier(settings.Schema))
                    return fail(QStringLiteral("TIL-001"), connectError + QStringLiteral("invalid schema name"));
                if (!q.exec(QStringLiteral("SET search_path TO %1, public").arg(settings.Schema)))
                    return fail(QStringLiteral("TIL-001"), connectError + errorText(q.lastError()));
            }
        } else {
            // A committed sale must survive a power cut.
            if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
                return fail(QStringLiteral("TIL-001"), connectError + errorText(q.lastError()));
        }
    }
    return true;
}

void TtData::CloseDB_TIL()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
}

bool TtData::reconnectIfLost()
{
    if (!isConnected())
        return false;
    QSqlQuery probe(database());
    if (probe.exec(QStringLiteral("SELECT 1")))
        return false; // the link is fine: the failure was the statement's own
    return connectWith(m_settings, false);
}

bool TtData::beginTransaction(QSqlDatabase& db)
{
    if (m_engine == SqlEngine::SQLite) {
        // Take the write lock up front so two tills never deadlock upgrading a read lock.
        QSqlQuery q(db);
        return q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    return db.transaction();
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
    if (batch.isEmpty())
        return true;

    if (!isConnected()) {
        g.LastErrorText = kUnit + QStringLiteral(".til_ExecSQL - Not connected to the TILL database.");
        sfg_AppLog(g.LastErrorText);
        if (showErr)
            sfg_ShowSystemError(QStringLiteral("TIL-003"), g.LastErrorText, kUnit, QStringLiteral("til_ExecSQL"));
        return false;
    }

    const QString displayText = batch.displayText();
    const QVector<SqlStatement> statements = batch.take();
    QSqlDatabase db = database();

    QString failure;
    QList<QSqlRecord> rows;
    if (!beginTransaction(db)) {
        failure = errorText(db.lastError());
    } else {
        for (const SqlStatement& s : statements) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!sfg_ExecStatement(q, s)) {
                failure = errorText(q.lastError());
                break;
            }
            if (returned && q.isSelect())
                while (q.next())
                    rows << q.record();
        }
        if (failure.isEmpty() && !db.commit())
            failure = errorText(db.lastError());
    }

    if (failure.isEmpty()) {
        if (returned)
            *returned << rows;
        return true;
    }

    db.rollback();
    // Without a program folder (tools that only create a database) there is no SQL folder.
    if (!g.SqlPath.isEmpty()) {
        QDir().mkpath(g.SqlPath);
        QFile file(g.SqlPath + QStringLiteral("SQLError-TILL.txt"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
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
    m_query = QSqlQuery(m_data.database());
    m_query.setForwardOnly(true);
    if (!sfg_ExecStatement(m_query, m_statement)) {
        m_error = errorText(m_query.lastError());
        return false;
    }
    return true;
}

bool TillQuery::open()
{
    m_error.clear();
    if (!m_data.isConnected()) {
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

bool TillQuery::next() { return m_query.isActive() && m_query.next(); }

QVariant TillQuery::value(const QString& column) const
{
    const int i = m_query.record().indexOf(column);
    return i < 0 ? QVariant() : m_query.value(i);
}

QVariant TillQuery::value(int index) const { return m_query.value(index); }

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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return {};
    file.write(g.AppLogLines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

} // namespace till
