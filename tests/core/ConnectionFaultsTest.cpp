// The till database as a store meets it: locked by another process, empty, foreign, in a
// mistyped schema, cut off under the till, and failing on rows that hold secrets.
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/TillStatus.h"
#include "support/TillTestEnv.h"
#include "support/EventWait.h"
#include "support/BesideTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace till;
using namespace till::test;

namespace {

// An empty setting goes to the helper process as a dash, so each of its arguments has visible
// text.
QString orDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

// Another process holding the write lock of the till database (PostgreSQL: of one table).
class LockHolder {
public:
    // Returns true only when the helper's first line of output is "locked", which the tests take
    // as the sign that the lock is held. It waits up to 10 s for the process to start and 20 s for
    // that output; after a false result errors() has what the helper wrote to its error output.
    bool start(const QString& table, int holdMs)
    {
        const TillDbSettings& s = Glob().TillDb;
        // Any engine name other than PostgreSQL counts as SQLite here, a blank one included. For
        // SQLite the helper is handed the full path, built from AppPath, in place of the bare name
        // in the settings.
        const bool sqlite = s.Engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) != 0;
        const QString database = sqlite ? Glob().AppPath + s.Database : s.Database;
        m_process.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_LOCK_HOLDER)),
                        {s.Engine, database, orDash(s.Server), orDash(s.Port), orDash(s.UserName), orDash(s.Schema),
                         table, QString::number(holdMs)});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000))
            return false;
        return m_process.readLine().trimmed() == "locked";
    }
    // A holder started for 0 ms lets go only now.
    void release() { m_process.closeWriteChannel(); }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    // A helper that crashed, ended with a non-zero code or did not end within 30 s gives false, so
    // a lock that went wrong is told apart from one that was held and released.
    bool finished()
    {
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    // A failed ASSERT leaves the test early; killing the helper here keeps its lock from outliving
    // the test. The wait reaps the process before QProcess is destroyed.
    ~LockHolder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

class LockedDatabase : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below could run on a database that was not set up.
        if (HasFatalFailure())
            return;
        Glob().SessionCO = QStringLiteral("01");
        Glob().SessionBranch = QStringLiteral("001");
        SqlBatch b;
        // Two rows, with the flag up in both: the row walk needs a second row to go on to, and the
        // promotion test needs another machine's row that must stay as it is.
        for (const char* pc : {"TESTPC", "OTHERPC"})
            b.add(SqlInsert(QStringLiteral("SysControl"))
                      .set(QStringLiteral("PCName"), QString::fromLatin1(pc))
                      .set(QStringLiteral("ServerDate"), QStringLiteral("2026/05/14"))
                      .set(QStringLiteral("ServerTime"), QStringLiteral("09:00:00"))
                      .set(QStringLiteral("ParamUpdate"), QStringLiteral("N"))
                      .set(QStringLiteral("PromoUpdate"), QStringLiteral("Y")));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    static SqlBatch touchControl(const QVariant& recId)
    {
        SqlBatch b;
        b.add(QStringLiteral("UPDATE SysControl SET ServerTime = ? WHERE RecID = ?"),
              {QStringLiteral("09:00:01"), recId});
        return b;
    }
};

TEST_F(LockedDatabase, AFailedStartKeepsItsOwnReasonAndNothingIsLeftBegun)
{
    if (testOnPostgres())
        GTEST_SKIP() << "PostgreSQL begins without waiting for locks";
    TillDbSettings quick = Glob().TillDb;
    quick.BusyTimeoutMs = 200;
    TtData impatient(QStringLiteral("impatient"));
    ASSERT_TRUE(impatient.connectWith(quick, false)) << Glob().LastErrorText.toStdString();

    // An earlier failure on the same connection must not stand in for the next one's reason.
    SqlBatch wrong;
    wrong.add(SqlStatement(QStringLiteral("DELETE FROM NoSuchTable")));
    ASSERT_FALSE(impatient.til_ExecSQL(wrong, false));

    // Held until the test has seen both refusals, however long they take.
    LockHolder holder;
    ASSERT_TRUE(holder.start(QStringLiteral("SysControl"), 0)) << holder.errors().toStdString();
    SqlBatch write = touchControl(1);
    // The update needs the write lock the helper holds, so it is refused when the busy time of 200
    // ms runs out. The reason must be SQLite's own "database is locked", not the missing table of
    // the batch before.
    EXPECT_FALSE(impatient.til_ExecSQL(write, true));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("DataUTIL.til_ExecSQL - Error Executing SQL Command. Reason: ")));
    EXPECT_TRUE(Glob().LastErrorText.endsWith(QStringLiteral("database is locked")))
        << Glob().LastErrorText.toStdString();
    ASSERT_NE(ScriptedDialogs::last(), nullptr);
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL-004"));
    EXPECT_TRUE(ScriptedDialogs::last()->message.contains(QStringLiteral("database is locked")));

    Glob().SessionCO = QStringLiteral("01");
    QString number;
    // The number is drawn through til_ExecSQL on the same connection, so the whole til_ExecSQL
    // message appears as the reason inside the outer one, and the output is "0" on failure.
    EXPECT_FALSE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number, impatient));
    EXPECT_TRUE(Glob().LastErrorText.contains(
        QStringLiteral("Reason: DataUTIL.til_ExecSQL - Error Executing SQL Command. Reason: ")));
    EXPECT_TRUE(Glob().LastErrorText.endsWith(QStringLiteral("database is locked")))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(number, QStringLiteral("0"));

    // Once the lock is gone the connection works: no transaction was left open on it.
    holder.release();
    ASSERT_TRUE(holder.finished()) << holder.errors().toStdString();
    // SQLite has no nested transactions: had a refused batch left one begun, starting the next
    // would fail.
    SqlBatch again = touchControl(1);
    EXPECT_TRUE(impatient.til_ExecSQL(again, false)) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number, impatient));
    EXPECT_EQ(number, QStringLiteral("-9999999"));
}

TEST_F(LockedDatabase, AWriteAmidARowWalkWaitsForTheOtherProcessAndSucceeds)
{
    // Timed from before the other process takes the lock, which it then holds for 1.5 s: a
    // write that succeeds cannot have come sooner, however slowly this process runs.
    QElapsedTimer waited;
    waited.start();
    LockHolder holder;
    ASSERT_TRUE(holder.start(QStringLiteral("SysControl"), 1500)) << holder.errors().toStdString();
    TillQuery rows(QStringLiteral("SELECT RecID, PCName FROM SysControl ORDER BY RecID"), {});
    ASSERT_TRUE(rows.open()) << rows.error().toStdString();
    // From here the walk stands on its first row with the second still to come, while the same
    // connection is asked to write. In write-ahead mode SQLite refuses at once, with no busy wait,
    // to turn a read into a write if another process has committed since the read began; the
    // update has to succeed all the same.
    ASSERT_TRUE(rows.next());

    SqlBatch write = touchControl(rows.value(0));
    EXPECT_TRUE(db().til_ExecSQL(write, true)) << Glob().LastErrorText.toStdString();
    EXPECT_GE(waited.elapsed(), 1000); // it waited for the lock rather than failing at once
    EXPECT_TRUE(sfg_DialogLog().isEmpty());

    // The walk goes on after the write.
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.str(QStringLiteral("PCName")), QStringLiteral("OTHERPC"));
    EXPECT_FALSE(rows.next());
    EXPECT_TRUE(holder.finished()) << holder.errors().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT ServerTime FROM SysControl WHERE PCName = ?"), {QStringLiteral("TESTPC")}),
              QStringList{QStringLiteral("09:00:01")});
}

TEST_F(LockedDatabase, ThePromotionFlagIsTakenWhileTheTillServerWrites)
{
    LockHolder holder;
    ASSERT_TRUE(holder.start(QStringLiteral("SysControl"), 1500)) << holder.errors().toStdString();
    bool flagged = false;
    // Takes the flag in both senses: it reports Y through the argument and sets the row back to N,
    // which needs the write lock and so has to wait for the helper.
    EXPECT_TRUE(su_Check_PromoUpdate(flagged)) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(flagged);
    EXPECT_TRUE(holder.finished()) << holder.errors().toStdString();
    // TESTPC's row, the first by RecID, is lowered to N; OTHERPC's stays Y, so the update is
    // limited to this machine.
    EXPECT_EQ(column(QStringLiteral("SELECT PromoUpdate FROM SysControl ORDER BY RecID")),
              (QStringList{QStringLiteral("N"), QStringLiteral("Y")}));
}

// ---- what connecting refuses ----

class ConnectRefusal : public TillDbTest {
protected:
    // Each database is dropped from a separate connection, because PostgreSQL cannot drop the one
    // a session is connected to; FORCE ends sessions still open on it. The list stays empty on
    // SQLite, where this loop does nothing.
    void TearDown() override
    {
        for (const QString& name : std::as_const(m_databases)) {
            TtData admin(QStringLiteral("refusal-admin"));
            if (admin.connectWith(postgresTestSettings(), false, TtData::TillTables::Any))
                QSqlQuery(admin.database()).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        }
        TillDbTest::TearDown();
    }
    static QString newName()
    {
        // Process id and random number keep test runs side by side apart. The leading letter and
        // the lower-case form, such as x4711_90210, make it a valid identifier even though it is
        // put into CREATE and DROP statements without quotes.
        return QStringLiteral("x%1_%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate());
    }
    // An empty database on the test's server (PostgreSQL) or an empty file (SQLite), as the
    // settings that name it.
    TillDbSettings emptyDatabase()
    {
        TillDbSettings settings = Glob().TillDb;
        settings.Database = newName();
        if (testOnPostgres()) {
            TtData admin(QStringLiteral("refusal-admin"));
            EXPECT_TRUE(admin.connectWith(postgresTestSettings(), false, TtData::TillTables::Any));
            // Run as a plain query: PostgreSQL refuses CREATE DATABASE inside a transaction block.
            QSqlQuery create(admin.database());
            EXPECT_TRUE(create.exec(QStringLiteral("CREATE DATABASE ") + settings.Database))
                << create.lastError().text().toStdString();
            m_databases << settings.Database;
        } else {
            // A 0-byte file, which SQLite would take for an empty database.
            settings.Database += QStringLiteral(".db");
            EXPECT_TRUE(QFile(Glob().AppPath + settings.Database).open(QIODevice::WriteOnly));
        }
        return settings;
    }
    static QString describe(const TillDbSettings& s)
    {
        return testOnPostgres() ? QStringLiteral("database \"%1\"").arg(s.Database) : Glob().AppPath + s.Database;
    }
    // Connects as the till does at start-up; the dialog it showed, or null.
    const ShownDialog* connectAsTheTill(const TillDbSettings& settings)
    {
        // ConnectDB_TIL takes no settings and reads the global ones, so they are replaced here and
        // stay replaced after the call. The connection behind db() was made earlier and is not
        // affected.
        Glob().TillDb = settings;
        TtData till(QStringLiteral("refused"));
        EXPECT_FALSE(till.ConnectDB_TIL());
        EXPECT_FALSE(till.isConnected());
        return ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    }
    QStringList m_databases;
    const QString m_prefix = QStringLiteral("DataUTIL.ConnectDB_TIL - Brevant Local Database Connection Error: ");
};

TEST_F(ConnectRefusal, AMistypedSchemaFailsWithItsName)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "SQLite has no schemas";
    // The database's public schema holds a till's tables; the till must not fall back on them.
    TillDbSettings settings = Glob().TillDb;
    settings.Schema = newName();
    const ShownDialog* d = connectAsTheTill(settings);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("TIL-001"));
    EXPECT_EQ(Glob().LastErrorText, m_prefix + QStringLiteral("the schema \"%1\" does not exist").arg(settings.Schema));

    // An existing schema without the till's tables is no better.
    SqlBatch b;
    b.add(SqlStatement(QStringLiteral("CREATE SCHEMA ") + settings.Schema));
    // db() is still the connection made before the settings were changed, so the schema is created
    // in the same database the till is refused on.
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    ASSERT_NE(connectAsTheTill(settings), nullptr);
    EXPECT_EQ(Glob().LastErrorText, m_prefix + describe(settings) +
                                        QStringLiteral(", schema \"%1\"").arg(settings.Schema) +
                                        QStringLiteral(" is not a till database: it has none of the till's tables"));
}

TEST_F(ConnectRefusal, AnEmptyDatabaseIsNotATillDatabase)
{
    const TillDbSettings settings = emptyDatabase();
    const ShownDialog* d = connectAsTheTill(settings);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("TIL-001"));
    EXPECT_EQ(Glob().LastErrorText, m_prefix + describe(settings) +
                                        QStringLiteral(" is not a till database: it has none of the till's tables"));
    if (!testOnPostgres()) {
        // Creating a table or switching to write-ahead logging would have written a header into
        // the file, so size 0 shows that the refusal came before any write.
        EXPECT_EQ(QFileInfo(Glob().AppPath + settings.Database).size(), 0); // refused untouched
    }

    // brvTillDb's way in creates the tables instead; then the till takes it.
    {
        TtData tool(QStringLiteral("tool"));
        ASSERT_TRUE(tool.connectWith(settings, false, TtData::TillTables::Create))
            << Glob().LastErrorText.toStdString();
    }
    Glob().TillDb = settings;
    TtData till(QStringLiteral("till"));
    EXPECT_TRUE(till.ConnectDB_TIL()) << Glob().LastErrorText.toStdString();
}

TEST_F(ConnectRefusal, ADatabaseOfAnotherProgramIsNotATillDatabase)
{
    const TillDbSettings settings = emptyDatabase();
    {
        TtData other(QStringLiteral("other-program"));
        ASSERT_TRUE(other.connectWith(settings, false, TtData::TillTables::Any)) << Glob().LastErrorText.toStdString();
        SqlBatch b;
        // One table with a foreign name: a check that merely asked whether the database was empty
        // would let this through.
        b.add(SqlStatement(QStringLiteral("CREATE TABLE Customers (Code VARCHAR(10))")));
        ASSERT_TRUE(other.til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    ASSERT_NE(connectAsTheTill(settings), nullptr);
    EXPECT_EQ(Glob().LastErrorText, m_prefix + describe(settings) +
                                        QStringLiteral(" is not a till database: it has none of the till's tables"));
}

class UnknownEngine : public TillTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnknownEngine, FailsNamingTheEnginesKnown)
{
    // A real SQLite till database would be there to fall back on.
    QFile(Glob().AppPath + QStringLiteral("till.db")).open(QIODevice::WriteOnly);
    Glob().TillDb.Engine = QString::fromLatin1(GetParam());
    Glob().TillDb.Database = QStringLiteral("till.db");
    TtData data(QStringLiteral("unknown-engine"));
    EXPECT_FALSE(data.ConnectDB_TIL());
    EXPECT_FALSE(data.isConnected());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("TIL-001"));
    // The name is trimmed in the message, so " Postgres " is quoted without its blanks. SQLite3
    // and Postgres also show that a name close to a known one is not accepted for it.
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("DataUTIL.ConnectDB_TIL - Brevant Local Database Connection Error: "
                             "unknown database engine \"%1\"; the engines known are SQLite and PostgreSQL")
                  .arg(QString::fromLatin1(GetParam()).trimmed()));
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownEngine, ::testing::Values("Oracle", "MSSQL", "SQLite3", " Postgres "));

TEST(KnownEngine, NamesAreTakenWithoutRegardToCaseAndBlankIsSQLite)
{
    for (const char* name : {"sqlite", "SQLITE", "", " SQLite "}) {
        TillDbSettings s;
        s.Engine = QString::fromLatin1(name);
        s.Database = QStringLiteral("/nonexistent/till.db");
        TtData data(QStringLiteral("known-engine"));
        EXPECT_FALSE(data.connectWith(s, false));
        // It got as far as looking for the file: the engine was taken.
        EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("database file not found"))) << name;
    }
}

// ---- secrets in the server's own error text ----

struct SecretFailure {
    const char* name;
    const char* sql; // the second value is the secret
    bool twice; // the statement runs twice in the batch
};

class SecretInFailedRow : public TillDbTest, public ::testing::WithParamInterface<SecretFailure> {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        SqlBatch b;
        // The table can fail in two ways: a null Code breaks NOT NULL, and a repeated Pswd breaks
        // UNIQUE with the secret itself as the offending value.
        b.add(SqlStatement(
            QStringLiteral("CREATE TABLE SecretRows (Code VARCHAR(20) NOT NULL, Pswd VARCHAR(40) UNIQUE)")));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
};

TEST_P(SecretInFailedRow, NeverReachesTheLogOrTheDialog)
{
    const QString secret = QStringLiteral("Tr0ub4dor&3");
    auto statement = [&] {
        SqlStatement s(QString::fromLatin1(GetParam().sql));
        // A single run binds a null Code, so the first insert fails. With twice set, Code is A1,
        // the first insert is good and the second repeats the secret in the unique column.
        s.bind(GetParam().twice ? QVariant(QStringLiteral("A1")) : QVariant());
        s.bindSecret(secret);
        return s;
    };
    SqlBatch b;
    b.add(statement());
    if (GetParam().twice)
        b.add(statement());
    EXPECT_FALSE(db().til_ExecSQL(b, true));

    ASSERT_NE(ScriptedDialogs::last(), nullptr);
    const ShownDialog d = *ScriptedDialogs::last();
    EXPECT_EQ(d.code, QStringLiteral("TIL-004"));
    // The failure is still told, without the secret.
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("DataUTIL.til_ExecSQL - Error Executing SQL Command. Reason: ")));
    // The prefix tested above is exactly 60 characters long, so more than 60 means that a reason
    // follows it.
    EXPECT_GT(Glob().LastErrorText.size(), 60);
    EXPECT_FALSE(d.message.contains(secret)) << d.message.toStdString();
    EXPECT_FALSE(d.logMessage.contains(secret));
    EXPECT_FALSE(Glob().LastErrorText.contains(secret));
    const QString log = Glob().AppLogLines.join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(secret)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("'****'")));
    const QString saved = sfg_SaveRunLog();
    ASSERT_FALSE(saved.isEmpty());
    QFile runLog(saved);
    ASSERT_TRUE(runLog.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(runLog.readAll()).contains(secret));
    // The batch is also kept on disk after a failure, so that copy has to be masked as well as the
    // log.
    QFile batchFile(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt"));
    ASSERT_TRUE(batchFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(batchFile.readAll()).contains(secret));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SecretInFailedRow,
    ::testing::Values(SecretFailure{"NotNull", "INSERT INTO SecretRows (Code, Pswd) VALUES (?, ?)", false},
                      SecretFailure{"DuplicateKey", "INSERT INTO SecretRows (Code, Pswd) VALUES (?, ?)", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecretMasking, ValuesAndRowDetailsGoOnlyWhenTheStatementsHoldSecrets)
{
    const QString text = QStringLiteral("ERROR:  null value in column \"code\" violates not-null constraint\n"
                                        "DETAIL:  Failing row contains (1, null, hunter2, TILL01).\n(23502)");
    // The same value is bound here as an ordinary one, so the text must come back unchanged, row
    // details included.
    SqlStatement plain(QStringLiteral("INSERT INTO T (A, B) VALUES (?, ?)"), {QVariant(), QStringLiteral("hunter2")});
    EXPECT_EQ(sfg_MaskSecretsInError(text, {plain}), text);
    SqlStatement secret(QStringLiteral("INSERT INTO T (A, B) VALUES (?, ?)"));
    secret.bind(QVariant()).bindSecret(QStringLiteral("hunter2"));
    // One statement with a secret is enough to mask for the whole list. The DETAIL text goes as a
    // whole, because it repeats the entire row, while the message and the closing line in brackets
    // stay.
    EXPECT_EQ(
        sfg_MaskSecretsInError(text, {plain, secret}).toStdString(),
        "ERROR:  null value in column \"code\" violates not-null constraint\nDETAIL: (row values not shown)\n(23502)");
    EXPECT_EQ(sfg_MaskSecretsInError(QStringLiteral("invalid input syntax for type integer: \"hunter2\""), {secret})
                  .toStdString(),
              "invalid input syntax for type integer: \"****\"");
}

// ---- a connection cut under the till ----

// A link on 127.0.0.1 between the till and its database server that the test can cut and
// mend: a cut drops every connection through it and turns new ones away. Its listener stays
// bound from start to end, so no other process can take the port while the link is cut.
class CuttableLink {
public:
    explicit CuttableLink(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname then reads back. If any
        // step of the chain fails, m_port stays 0, and the caller is meant to check for that.
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(m_listener, 16) == 0 && ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        // The thread starts last, once the listener is set up, since run() reads m_listener
        // without a lock. It runs even if listening failed: poll skips a negative descriptor, so
        // the destructor can join in any case.
        m_thread = std::thread([this] { run(); });
    }
    ~CuttableLink()
    {
        // The order matters: the pairs and the listener belong to the thread until it has ended.
        // It sees m_stop after at most one pass of its loop, whose poll waits 10 ms at most, and
        // after join the sockets can be closed from here.
        m_stop = true;
        m_thread.join();
        dropPairs();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    // 0 when the link could not listen.
    quint16 port() const { return m_port; }
    void cut()
    {
        // Returns when the thread has confirmed, so on return the old connections are already
        // closed. m_wanted carries the request and m_up the answer.
        m_wanted = false;
        waitFor(false);
    }
    void mend()
    {
        m_wanted = true;
        waitFor(true);
    }

private:
    // Touches m_pairs without a lock, so it is called from the link's thread, or from the
    // destructor after that thread has ended.
    void dropPairs()
    {
        for (auto [a, b] : m_pairs) {
            ::close(a);
            ::close(b);
        }
        m_pairs.clear();
    }
    void waitFor(bool up)
    {
        // There is no time limit: the wait ends because run() copies m_wanted to m_up on each
        // pass.
        while (m_up != up)
            QThread::msleep(5);
    }
    // A connection made while the link is cut is closed at once: the till sees the server go
    // away at once rather than waiting out its connect time-out.
    void accept()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        // Reads m_wanted afresh, not the copy run() took before polling, so a cut asked for during
        // the poll applies to this client too. Should the cut come just after this line, the pair
        // is dropped on the next pass, before m_up reports it.
        if (!m_wanted) {
            ::close(client);
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_serverPort);
        // A pair joins the list only when both ends are connected; if the server refuses, both
        // sockets are closed and the client sees its connection end.
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            m_pairs.push_back({client, server});
            return;
        }
        ::close(client);
        if (server >= 0)
            ::close(server);
    }
    void run()
    {
        while (!m_stop) {
            // Read once per pass. If m_wanted were read again for m_up, a cut arriving between the
            // two reads would be confirmed although the pairs had not been dropped.
            const bool wanted = m_wanted;
            if (!wanted)
                dropPairs();
            m_up = wanted;
            std::vector<pollfd> fds;
            fds.push_back({m_listener, POLLIN, 0});
            // The list is rebuilt on each pass in a fixed layout: the listener at 0, then two
            // entries for each pair, so pair p sits at 1 + 2p and 2 + 2p. The loop below reads the
            // results by the same count.
            for (auto [a, b] : m_pairs) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), 10);
            size_t i = 0;
            if (fds[i++].revents & POLLIN)
                accept();
            // accept() may just have added a pair that was not polled. With one pair polled fds
            // has 3 entries; for the new pair i is 3, and 3 + 1 < 3 is false, so it waits for the
            // next pass.
            for (size_t p = 0; p < m_pairs.size() && i + 1 < fds.size(); ++p) {
                const auto [a, b] = m_pairs[p];
                const short ra = fds[i++].revents;
                const short rb = fds[i++].revents;
                bool closed = false;
                auto pass = [&](int from, int to) {
                    char buf[16384];
                    // Moves one read of up to 16384 bytes. End of stream, an error or a short send
                    // closes the pair, since lost bytes would break the protocol. MSG_NOSIGNAL
                    // turns a write to a closed peer into an error instead of a SIGPIPE that would
                    // end the test program.
                    const ssize_t n = ::read(from, buf, sizeof buf);
                    if (n <= 0 || ::send(to, buf, size_t(n), MSG_NOSIGNAL) != n)
                        closed = true;
                };
                if (ra & (POLLIN | POLLHUP | POLLERR))
                    pass(a, b);
                if (!closed && (rb & (POLLIN | POLLHUP | POLLERR)))
                    pass(b, a);
                if (closed) {
                    ::close(a);
                    ::close(b);
                    m_pairs.erase(m_pairs.begin() + long(p));
                    break; // the poll list no longer matches; poll again
                }
            }
        }
    }

    const quint16 m_serverPort;
    quint16 m_port = 0;
    int m_listener = -1;
    std::vector<std::pair<int, int>> m_pairs;
    std::atomic<bool> m_wanted{true};
    std::atomic<bool> m_up{true};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class DroppedConnection : public TillDbTest {};

TEST_F(DroppedConnection, TheBatchFailsAndTheNextReadAndWriteReconnect)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "an SQLite file has no server connection to lose";
    TillQuery pid(QStringLiteral("SELECT pg_backend_pid()"), {});
    ASSERT_TRUE(pid.first()) << pid.error().toStdString();
    const qint64 backend = pid.value(0).toLongLong();

    auto admin = secondConnection(QStringLiteral("terminator"));
    // Needs a connection of its own, as the session under test is the one being ended. The result
    // tells that the signal was sent, not that the backend is gone, hence the wait below.
    TillQuery kill(QStringLiteral("SELECT pg_terminate_backend(?)"), {backend}, *admin);
    ASSERT_TRUE(kill.first()) << kill.error().toStdString();
    ASSERT_TRUE(kill.value(0).toBool());
    // The backend ends a moment after the signal.
    QElapsedTimer gone;
    gone.start();
    while (gone.elapsed() < kEventWaitMs) {
        TillQuery alive(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {backend}, *admin);
        ASSERT_TRUE(alive.first()) << alive.error().toStdString();
        if (alive.value(0).toInt() == 0)
            break;
        QThread::msleep(20);
    }

    SqlBatch lost;
    lost.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("LOST")));
    EXPECT_FALSE(db().til_ExecSQL(lost, true));
    // The batch is emptied although it failed, so passing it in again would not store the row. A
    // batch refused for lack of a connection is kept instead, as the cut-link test shows.
    EXPECT_TRUE(lost.isEmpty()); // never run again
    ASSERT_NE(ScriptedDialogs::last(), nullptr);
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL-004"));
    // The server's own reason, not a stale or empty one.
    EXPECT_FALSE(Glob().LastErrorText.contains(QStringLiteral("unknown database error")))
        << Glob().LastErrorText.toStdString();
    EXPECT_GT(Glob().LastErrorText.size(),
              QStringLiteral("DataUTIL.til_ExecSQL - Error Executing SQL Command. Reason: ").size());

    // The next read makes the connection again.
    TillQuery after(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit"), {});
    ASSERT_TRUE(after.first()) << after.error().toStdString();
    EXPECT_EQ(after.value(0).toInt(), 0);
    TillQuery newPid(QStringLiteral("SELECT pg_backend_pid()"), {});
    ASSERT_TRUE(newPid.first());
    EXPECT_NE(newPid.value(0).toLongLong(), backend);

    SqlBatch next;
    next.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("NEXT")));
    EXPECT_TRUE(db().til_ExecSQL(next, true)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT TillNo FROM POSTillAudit")), QStringList{QStringLiteral("NEXT")});
}

TEST_F(DroppedConnection, TheNextUnitOfWorkReconnectsToo)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "an SQLite file has no server connection to lose";
    TillQuery pid(QStringLiteral("SELECT pg_backend_pid()"), {});
    ASSERT_TRUE(pid.first()) << pid.error().toStdString();
    auto admin = secondConnection(QStringLiteral("terminator"));
    // The second argument makes the call wait up to 5000 ms for the backend to end, so no polling
    // loop is needed here.
    TillQuery kill(QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {pid.value(0)}, *admin);
    ASSERT_TRUE(kill.first()) << kill.error().toStdString();

    SqlBatch lost;
    lost.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("LOST")));
    EXPECT_FALSE(db().til_ExecSQL(lost, false));
    // No read in between: the caller's next batch finds the connection made again.
    SqlBatch next;
    next.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("NEXT")));
    EXPECT_TRUE(db().til_ExecSQL(next, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT TillNo FROM POSTillAudit")), QStringList{QStringLiteral("NEXT")});
}

TEST_F(DroppedConnection, WhileTheServerStaysAwayTheTillSaysItIsNotConnectedAndComesBackAfter)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "an SQLite file has no server connection to lose";
    CuttableLink link(quint16(Glob().TillDb.Port.toUShort()));
    ASSERT_NE(link.port(), 0);
    TillDbSettings viaLink = Glob().TillDb;
    // The numeric address is needed because the link listens on IPv4 loopback alone, and a host
    // name could resolve to another address.
    viaLink.Server = QStringLiteral("127.0.0.1");
    viaLink.Port = QString::number(link.port());
    TtData till(QStringLiteral("via-link"));
    ASSERT_TRUE(till.connectWith(viaLink, false)) << Glob().LastErrorText.toStdString();
    TillQuery before(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit"), {}, till);
    ASSERT_TRUE(before.first()) << before.error().toStdString();

    link.cut();
    // The cut link keeps its port: another process taking it would answer the till's reconnect.
    {
        const int other = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(link.port());
        EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(other);
    }
    auto audit = [](const char* tillNo) {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QString::fromLatin1(tillNo)));
        return b;
    };
    // This batch is the first to meet the dead connection, so it fails while running: TIL-004. The
    // next one finds no connection to start on and gets TIL-003.
    SqlBatch cutOff = audit("CUT");
    EXPECT_FALSE(till.til_ExecSQL(cutOff, true));
    ASSERT_NE(ScriptedDialogs::last(), nullptr);
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL-004"));

    // Away: reads and writes say so, and the next batch is kept for the caller.
    TillQuery away(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit"), {}, till);
    EXPECT_FALSE(away.open());
    EXPECT_EQ(away.error(), QStringLiteral("Not connected to the TILL database."));
    SqlBatch kept = audit("KEPT");
    EXPECT_FALSE(till.til_ExecSQL(kept, true));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("DataUTIL.til_ExecSQL - Not connected to the TILL database."));
    EXPECT_EQ(ScriptedDialogs::last()->code, QStringLiteral("TIL-003"));
    // The batch still holds its statement because it was refused for want of a connection, and the
    // same object is run again after the mend.
    EXPECT_EQ(kept.size(), 1);

    // Back: the next read and the kept batch go through; the batch the cut met never does.
    link.mend();
    TillQuery back(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit"), {}, till);
    ASSERT_TRUE(back.first()) << back.error().toStdString();
    EXPECT_TRUE(till.til_ExecSQL(kept, true)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT TillNo FROM POSTillAudit")), QStringList{QStringLiteral("KEPT")});
}

TEST_F(DroppedConnection, AConnectionClosedOnPurposeStaysClosed)
{
    // Closing by call must differ from losing the connection: the read below gets an error and
    // does not reconnect, although the database is there.
    db().CloseDB_TIL();
    TillQuery q(QStringLiteral("SELECT COUNT(*) FROM POSTillAudit"), {});
    EXPECT_FALSE(q.open());
    EXPECT_EQ(q.error(), QStringLiteral("Not connected to the TILL database."));
    EXPECT_FALSE(db().isConnected());
}

} // namespace
