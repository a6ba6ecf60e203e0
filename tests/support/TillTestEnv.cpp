/*
 * Gives each test clean global state and, for database tests, a newly created set of tables.
 * TillTest::SetUp runs first and resets the globals, the clock and the program folder;
 * TillDbTest::SetUp then picks the engine from the environment, makes m_data and publishes it
 * through sfg_SetTillData. TearDown clears each global pointer before the object behind it goes.
 * The read helpers work through m_data, so they need a finished SetUp.
 */
#include "support/TillTestEnv.h"

#include "core/Clock.h"
#include "core/SysConfig.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace till::test {

bool testOnPostgres()
{
    return qEnvironmentVariable("TILL_TEST_ENGINE").compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
}

TillDbSettings postgresTestSettings()
{
    TillDbSettings s;
    s.Engine = QStringLiteral("PostgreSQL");
    s.Server = qEnvironmentVariable("TILL_TEST_PG_HOST", QStringLiteral("127.0.0.1"));
    s.Port = qEnvironmentVariable("TILL_TEST_PG_PORT", QStringLiteral("5432"));
    s.UserName = qEnvironmentVariable("TILL_TEST_PG_USER", QStringLiteral("postgres"));
    s.Database = qEnvironmentVariable("TILL_TEST_PG_DB", QStringLiteral("till_test"));
    return s;
}

void TillTest::SetUp()
{
    sfg_ResetGlobals();
    sfg_ClearDialogLog();
    // Set at both ends of a test, so that a time fixed by one test does not reach the next.
    Clock::setFixed(QDateTime());
    m_folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_folder->isValid());
    sfg_SetProgramFolder(m_folder->path());
    Glob().MachineName = QStringLiteral("TESTPC");
    sfg_SetDialogService(&dialogs);
}

void TillTest::TearDown()
{
    sfg_SetDialogService(nullptr);
    Clock::setFixed(QDateTime());
    m_folder.reset();
}

void TillDbTest::SetUp()
{
    TillTest::SetUp();
    TillDbSettings settings;
    if (testOnPostgres()) {
        settings = postgresTestSettings();
        // Each test works in a schema of its own, dropped afterwards.
        m_schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
        TtData admin(QStringLiteral("pgadmin"));
        ASSERT_TRUE(admin.connectWith(settings, false, TtData::TillTables::Any)) << Glob().LastErrorText.toStdString();
        SqlBatch b;
        b.add(SqlStatement(QStringLiteral("CREATE SCHEMA ") + m_schema));
        ASSERT_TRUE(admin.til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
        settings.Schema = m_schema;
    } else {
        settings.Engine = QStringLiteral("SQLite");
        settings.Database = QStringLiteral("till.db");
        // Opening for writing creates an empty file in this test's own program folder; SQLite
        // takes an empty file as a database without tables.
        QFile file(Glob().AppPath + settings.Database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // secondConnection connects with these settings, so they must already hold the engine and
    // place chosen above.
    Glob().TillDb = settings;
    m_data = std::make_unique<TtData>(QStringLiteral("test"));
    sfg_SetTillData(m_data.get());
    // The fresh database is empty: connecting creates the till's tables.
    ASSERT_TRUE(m_data->connectWith(settings, false, TtData::TillTables::Create)) << Glob().LastErrorText.toStdString();
    // Errors noted while connecting are dropped, so a test that reads LastErrorText sees its own.
    Glob().LastErrorText.clear();
}

void TillDbTest::TearDown()
{
    sfg_SetTillData(nullptr);
    m_data.reset();
    if (!m_schema.isEmpty()) {
        TtData admin(QStringLiteral("pgadmin"));
        if (admin.connectWith(postgresTestSettings(), false, TtData::TillTables::Any)) {
            SqlBatch b;
            b.add(SqlStatement(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema)));
            admin.til_ExecSQL(b, false);
        }
    }
    TillTest::TearDown();
}

void TillDbTest::loadDemoData()
{
    QString error;
    ASSERT_TRUE(demo::fillDemoData(*m_data, &error)) << error.toStdString();
}

std::unique_ptr<TtData> TillDbTest::secondConnection(const QString& name)
{
    auto data = std::make_unique<TtData>(name);
    // EXPECT instead of ASSERT, because GoogleTest's fatal assertions need a function returning
    // void; the caller gets the object even when connecting failed.
    EXPECT_TRUE(data->connectWith(Glob().TillDb, false)) << Glob().LastErrorText.toStdString();
    return data;
}

QStringList TillDbTest::column(const QString& sql, std::initializer_list<QVariant> values)
{
    TillQuery q(sql, values, *m_data);
    QStringList out;
    EXPECT_TRUE(q.open()) << q.error().toStdString();
    while (q.next())
        out << q.str(0);
    return out;
}

int TillDbTest::count(const QString& table)
{
    TillQuery q(QStringLiteral("SELECT COUNT(*) FROM ") + table, {}, *m_data);
    EXPECT_TRUE(q.first()) << q.error().toStdString();
    return q.value(0).toInt();
}

} // namespace till::test
