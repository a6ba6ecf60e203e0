#pragma once
// The engine a sale-path benchmark runs on: SQLite, or with --engine=postgresql a throwaway
// PostgreSQL cluster started for the run as tools/test.sh starts one (initdb and pg_ctl from
// the newest /usr/lib/postgresql/*/bin, a free port on 127.0.0.1, a temp folder), but with
// fsync on so its commits are durable; stopped and removed at the end. Where none can start
// the benchmark prints why and measures nothing. The yardstick on PostgreSQL is one durable
// commit of a one-row insert on a second connection of its own.

#include "core/DataUTIL.h"
#include "core/StatementTap.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "core/UnsyncedCommits.h"
#include "tilldb/DemoData.h"
#include "BenchCounts.h"
#include "DurableCommit.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace till::bench {

// True when the arguments ask for PostgreSQL; the flag is taken out of them.
inline bool takeEngineFlag(int& argc, char** argv)
{
    bool postgres = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--engine=postgresql") == 0 || std::strcmp(argv[i], "--engine=PostgreSQL") == 0) {
            postgres = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return postgres;
}

class ThrowawayPostgres {
public:
    ~ThrowawayPostgres() { stop(); }
    bool start(QString* error)
    {
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QString bin;
        int best = -1;
        for (const QString& v : versions)
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(v)) && v.toInt() > best) {
                best = v.toInt();
                bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            }
        if (bin.isEmpty())
            return fail(error, QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql"));
        m_bin = bin;
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/till-bench-pg.XXXXXX"));
        if (!m_dir->isValid())
            return fail(error, QStringLiteral("no temp folder for the cluster"));
        if (geteuid() == 0 && !run(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir->path()}, false))
            return fail(error, QStringLiteral("the folder cannot be given to the postgres user"));
        m_port = freePort();
        if (m_port == 0)
            return fail(error, QStringLiteral("no free port"));
        const QString data = m_dir->filePath(QStringLiteral("data"));
        if (!run(m_bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("--no-sync")}))
            return fail(error, QStringLiteral("initdb failed: ") + m_output);
        if (!run(m_bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("-D"), data, QStringLiteral("-l"), m_dir->filePath(QStringLiteral("server.log")),
                  QStringLiteral("-w"), QStringLiteral("-o"),
                  QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2").arg(m_port).arg(m_dir->path()),
                  QStringLiteral("start")}))
            return fail(error, QStringLiteral("the server did not start: ") + m_output);
        m_started = true;
        if (!run(m_bin + QStringLiteral("/psql"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                  QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-q"), QStringLiteral("-c"),
                  QStringLiteral("CREATE DATABASE till_bench"), QStringLiteral("postgres")}) ||
            !run(m_bin + QStringLiteral("/psql"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                  QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-q"), QStringLiteral("-c"),
                  QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"), QStringLiteral("till_bench")}))
            return fail(error, QStringLiteral("the benchmark database was not made: ") + m_output);
        return true;
    }
    void stop()
    {
        // BENCH_PG_LOG=FILE: the server's log is copied there (PGOPTIONS="-c log_min_duration_statement=0"
        // logs each statement's time).
        if (m_started && qEnvironmentVariableIsSet("BENCH_PG_LOG"))
            QFile::copy(m_dir->filePath(QStringLiteral("server.log")), qEnvironmentVariable("BENCH_PG_LOG"));
        if (m_started)
            run(m_bin + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data")), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("stop")});
        m_started = false;
    }
    TillDbSettings settings() const
    {
        TillDbSettings s;
        s.Engine = QStringLiteral("PostgreSQL");
        s.Server = QStringLiteral("127.0.0.1");
        s.Port = QString::number(m_port);
        s.UserName = QStringLiteral("postgres");
        s.Database = QStringLiteral("till_bench");
        return s;
    }

private:
    static quint16 freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        quint16 port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }
    static bool fail(QString* error, const QString& what)
    {
        *error = what;
        return false;
    }
    // As the postgres user when run as root (the server refuses root).
    bool run(const QString& program, const QStringList& args, bool asServerUser = true)
    {
        QProcess p;
        if (asServerUser && geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} +
                        args);
        else
            p.start(program, args);
        const bool done = p.waitForFinished(120000);
        m_output = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput()).trimmed();
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString m_bin, m_output;
    std::unique_ptr<QTemporaryDir> m_dir;
    quint16 m_port = 0;
    bool m_started = false;
};

inline std::unique_ptr<ThrowawayPostgres> postgres; // while the benchmark runs on PostgreSQL

// Connects tData() to the benchmark's empty database on `onPostgres`'s engine and makes the
// till's tables: SQLite's file `name` in `folder` (its path in `databaseFile`), or the
// throwaway cluster's database. `skipped` says why PostgreSQL could not start.
inline bool connectBenchDatabase(bool onPostgres, const QString& folder, const QString& name, std::string& databaseFile,
                                 QString* error, QString* skipped)
{
    sfg_SetProgramFolder(folder);
    TillDbSettings settings;
    if (onPostgres) {
        postgres = std::make_unique<ThrowawayPostgres>();
        if (!postgres->start(skipped)) {
            postgres.reset();
            return false;
        }
        settings = postgres->settings();
    } else {
        const QString file = QDir(folder).filePath(name);
        QFile(file).open(QIODevice::WriteOnly);
        databaseFile = QFile::encodeName(file).toStdString();
        settings.Engine = QStringLiteral("SQLite");
        settings.Database = name;
    }
    if (!tData().connectWith(settings, false, TtData::TillTables::Create)) {
        *error = Glob().LastErrorText;
        return false;
    }
    return true;
}

// The yardstick on PostgreSQL: one durable commit (fsync on, synchronous commit) of a one-row
// insert, on a connection of its own.
struct BarePostgres {
    QSqlDatabase db;
    std::unique_ptr<QSqlQuery> insert;
    bool open(const TillDbSettings& s)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_bare"));
        db.setHostName(s.Server);
        db.setPort(s.Port.toInt());
        db.setUserName(s.UserName);
        db.setDatabaseName(s.Database);
        if (!db.open())
            return false;
        insert = std::make_unique<QSqlQuery>(db);
        return insert->prepare(QStringLiteral("INSERT INTO SVRTrig (Status, CO, Branch, TxTp, DocNo, Description1) "
                                              "VALUES ('0', '01', '001', 'BENCH', ?, 'durable commit')"));
    }
    QString error() const { return db.lastError().text(); }
};
inline BarePostgres* barePostgres = nullptr;

inline void BM_PostgresDurableCommit(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        barePostgres->db.transaction();
        barePostgres->insert->bindValue(0, QString::number(++n));
        if (!barePostgres->insert->exec() || !barePostgres->db.commit()) {
            state.SkipWithError("commit failed");
            break;
        }
    }
}

// Opens the yardstick for the engine the benchmark runs on and registers it as
// BM_DurableCommit. False with the reason printed.
inline bool openYardstick(bool onPostgres, const std::string& databaseFile, BarePostgres& pg, BareDb& sqlite)
{
    if (onPostgres) {
        barePostgres = &pg;
        if (!pg.open(postgres->settings())) {
            fprintf(stderr, "cannot open the yardstick's connection: %s\n", qPrintable(pg.error()));
            return false;
        }
        benchmark::RegisterBenchmark("BM_DurableCommit", BM_PostgresDurableCommit)->Unit(benchmark::kMicrosecond);
    } else {
        bare = &sqlite;
        if (!sqlite.open(databaseFile)) {
            fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(sqlite.db));
            return false;
        }
        benchmark::RegisterBenchmark("BM_DurableCommit", BM_DurableCommit)->Unit(benchmark::kMicrosecond);
    }
    printf("Engine: %s\n", onPostgres ? "PostgreSQL (throwaway cluster, fsync on)" : "SQLite (WAL, synchronous FULL)");
    return true;
}

// Ends the run: the till's and the yardstick's connections, then the throwaway cluster.
inline void closeBenchDatabases()
{
    tData().CloseDB_TIL();
    if (barePostgres) {
        barePostgres->insert.reset();
        barePostgres->db.close();
    }
    barePostgres = nullptr;
    postgres.reset();
}

// The yardstick paired with the operation in one loop: after each operation, one durable
// commit of the engine the benchmark runs on (timing paused), so the disk's and the machine's
// drift falls on both alike. Wall and the process's CPU time of each, summed over the loop.
class PairedYardstick {
public:
    struct Clock {
        qint64 wall = 0, cpu = 0;
        static Clock now()
        {
            timespec w{}, c{};
            clock_gettime(CLOCK_MONOTONIC, &w);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
            return {qint64(w.tv_sec) * 1000000000 + w.tv_nsec, qint64(c.tv_sec) * 1000000000 + c.tv_nsec};
        }
    };
    void opStarts() { m_at = Clock::now(); }
    void opEnds()
    {
        const Clock t = Clock::now();
        m_opWall += t.wall - m_at.wall;
        m_opCpu += t.cpu - m_at.cpu;
        ++m_ops;
    }
    // One durable commit, outside the benchmark's timing. False when it failed.
    bool commit(benchmark::State& state)
    {
        state.PauseTiming();
        const Clock t0 = Clock::now();
        bool done = false;
        if (barePostgres) {
            barePostgres->db.transaction();
            barePostgres->insert->bindValue(0, QStringLiteral("Y%1").arg(++m_n));
            done = barePostgres->insert->exec() && barePostgres->db.commit();
        } else if (bare) {
            sqlite3_exec(bare->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_int(bare->insert, 1, 1000000 + ++m_n);
            const int rc = sqlite3_step(bare->insert);
            sqlite3_reset(bare->insert);
            done = rc == SQLITE_DONE && sqlite3_exec(bare->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        const Clock t1 = Clock::now();
        m_commitWall += t1.wall - t0.wall;
        m_commitCpu += t1.cpu - t0.cpu;
        ++m_commits;
        state.ResumeTiming();
        return done;
    }
    // The operation in durable commit-times, and its CPU a time in microseconds.
    double commitTimes() const
    {
        return m_commitWall > 0 && m_commits > 0 && m_ops > 0
                   ? (double(m_opWall) / m_ops) / (double(m_commitWall) / m_commits)
                   : 0;
    }
    double opCpuMicros() const { return m_ops > 0 ? double(m_opCpu) / m_ops / 1000.0 : 0; }
    double commitCpuMicros() const { return m_commits > 0 ? double(m_commitCpu) / m_commits / 1000.0 : 0; }
    void report(benchmark::State& state) const
    {
        state.counters["commit_times"] = benchmark::Counter(commitTimes());
        state.counters["cpu_us"] = benchmark::Counter(opCpuMicros());
    }

private:
    Clock m_at;
    qint64 m_opWall = 0, m_opCpu = 0, m_ops = 0, m_commitWall = 0, m_commitCpu = 0, m_commits = 0;
    int m_n = 0;
};

} // namespace till::bench
