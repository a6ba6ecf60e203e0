// The voucher re-prints' list of one day on a till database holding a year's sales (about
// 500,000 stored lines, a few hundred value-added-service lines that day), measured against
// the same rows read by the same statement through the bare SQLite C API in the same run, so
// the cashier's wait does not grow with the till's history. Prints the ratio.
#include "core/DataUTIL.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "tilldb/DemoData.h"
#include "vas/prepaid/flow/VoucherReprints.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QTemporaryDir>
#include "DurableCommit.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string>

using namespace till;
using namespace till::bench;

namespace {

constexpr int kDays = 365;
constexpr int kLinesPerDay = 1370; // 500,050 lines
// On the listed day every third line is a voucher line, so this count times three must stay within
// kLinesPerDay. Here 300 * 3 = 900 of 1370 lines; a count above 457 would silently give fewer
// voucher lines than it says.
constexpr int kVoucherLinesThatDay = 300;
const QDate kFirstDay(2025, 1, 1);
// Day 200 counted from zero, 2025/07/20. The offset must stay below kDays, or fillYear never meets
// the listed day and writes no voucher lines for it.
const QDate kListedDay = kFirstDay.addDays(200);
// Row count of the last successful readList, kept for the summary line main prints.
size_t listedRows = 0;

// Borrows the SQLite connection that Qt's driver already holds, so the fill and the bare reads
// work on the same connection as the till. Qt keeps ownership: callers finalize their own
// statements but must not close the handle. The variant stores the pointer itself, hence the extra
// dereference. The result is null when the driver's handle is not a sqlite3*.
sqlite3* engineHandle()
{
    const QVariant handle = tData().database().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

// A year of stored lines, written in one transaction through the C API: most are ordinary
// sale lines, one in forty of other days a voucher line, and the listed day has its own
// few hundred voucher lines among its ordinary ones.
bool fillYear(QString* error)
{
    sqlite3* db = engineHandle();
    if (!db) {
        *error = QStringLiteral("no SQLite handle");
        return false;
    }
    sqlite3_stmt* insert = nullptr;
    const char* sql =
        "INSERT INTO DOCDetails (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, TranDate, LineNo, StockCode, LinkCode, "
        "Description1, Quantity, LineTotalIncl, SapDocNo, Text1, Text2, Text3, Text4, AuthoriseCode) "
        "VALUES ('01', '001', '001', ?, '1', ?, ?, ?, ?, '', ?, 1, ?, ?, ?, ?, ?, ?, ?)";
    // The explicit transaction spares the fill a separate commit for each of its 500,050 inserts.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Most values passed here are
    // temporaries that are gone before sqlite3_step runs.
    const auto text = [&](int at, const std::string& value) {
        sqlite3_bind_text(insert, at, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    };
    long docNo = 100000;
    for (int day = 0; day < kDays; ++day) {
        const std::string date = kFirstDay.addDays(day).toString(QStringLiteral("yyyy/MM/dd")).toStdString();
        const bool listed = kFirstDay.addDays(day) == kListedDay;
        for (int i = 0; i < kLinesPerDay; ++i) {
            // Three lines share a document number, and their LineNo runs 10, 20, 30. A day's 1370
            // lines make 457 documents, the last with two lines, and the numbering carries on over
            // the days.
            if (i % 3 == 0)
                ++docNo;
            // Listed day: i = 0, 3, ... 897 gives 300 voucher lines, each the first line of its
            // document. Other days: i = 0, 40, ... 1360 gives 35 voucher lines a day.
            const bool voucher = listed ? i < kVoucherLinesThatDay * 3 && i % 3 == 0 : i % 40 == 0;
            text(1, i % 50 == 7 ? "POSASL" : "POSCSH");
            text(2, std::to_string(docNo));
            text(3, date);
            sqlite3_bind_int(insert, 4, 10 * (i % 3 + 1));
            text(5, voucher ? "BLUVOUCH" : "ITEM" + std::to_string(i % 997));
            text(6, voucher ? "Vodacom R30" : "Benchmark item");
            sqlite3_bind_double(insert, 7, voucher ? 30.0 : 12.5 + i % 40);
            text(8, voucher ? "NN022NNNNBNNNNNNNNNN" : "NN022NNNNNNNNNNNNNNN");
            text(9, voucher ? "****" : "");
            text(10, voucher ? "PIN" + std::to_string(docNo) + "00001111" : "");
            text(11, voucher ? "-" + std::to_string(docNo) : "");
            text(12, voucher ? std::to_string(7000 + i) : "");
            text(13, voucher ? std::to_string(500 + i) : "");
            if (sqlite3_step(insert) != SQLITE_DONE) {
                *error = QString::fromUtf8(sqlite3_errmsg(db));
                sqlite3_finalize(insert);
                return false;
            }
            // A stepped statement must be reset before it can be bound again. Reset keeps the old
            // bindings, so all 13 parameters are set anew for each line, with empty texts on
            // ordinary lines.
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    // ANALYZE runs once the rows are in, so the planner's statistics describe the full year when
    // the list's statement is prepared.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Built once and shared by the till's read, the bare read and the plan print, so all of them use
// identical SQL and values. Company, branch and the yyyy/MM/dd date text must match what fillYear
// stores, or the list would find none of its rows.
const SqlStatement& listStatement()
{
    static const SqlStatement s = svr_ListStatement(QStringLiteral("01"), QStringLiteral("001"),
                                                    kListedDay.toString(QStringLiteral("yyyy/MM/dd")));
    return s;
}

// The screen's read: the rows the grid gets.
bool readList(std::string& error)
{
    QList<TVoucherReprintRow> rows;
    QString why;
    if (!svr_ReadList(listStatement(), rows, why)) {
        error = why.toStdString();
        return false;
    }
    listedRows = size_t(rows.size());
    benchmark::DoNotOptimize(rows);
    return true;
}

void BM_ReprintList(benchmark::State& state)
{
    std::string error;
    for (auto _ : state)
        if (!readList(error)) {
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            state.SkipWithError(error.c_str());
            break;
        }
}

// The floor: the same statement prepared once on the engine's handle, its values bound, every
// row read into the same row of texts and numbers.
class BareList {
public:
    // A failed prepare or a missing handle leaves the statement null, which ready() reports;
    // callers check it before read().
    BareList()
    {
        m_db = engineHandle();
        if (m_db && sqlite3_prepare_v3(m_db, listStatement().sql().toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT,
                                       &statement, nullptr) != SQLITE_OK)
            statement = nullptr;
    }
    // Finalizing a null statement does nothing, so this also suits a failed constructor. The
    // connection stays open because it belongs to Qt; the object must be gone before the till
    // database is closed.
    ~BareList() { sqlite3_finalize(statement); }
    bool ready() const { return statement != nullptr; }
    bool read(std::string& error);

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* statement = nullptr;
};

// Binds, steps through all rows and resets, so the one prepared statement serves every iteration.
// The rows are built into the same TVoucherReprintRow list as the till's read, which keeps the
// cost of making the strings in the floor as well.
bool BareList::read(std::string& error)
{
    const auto column = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                 sqlite3_column_bytes(statement, c));
    };
    {
        // SQLite numbers parameters from 1, hence the increment before use.
        int at = 0;
        for (const SqlParam& p : listStatement().params()) {
            const QByteArray text = p.value.toString().toUtf8();
            sqlite3_bind_text(statement, ++at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        QList<TVoucherReprintRow> rows;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            TVoucherReprintRow r;
            // Columns are taken by position, so this order must follow the select list of
            // svr_ListStatement. A column moved there would fill the wrong fields here without any
            // error.
            r.TillNo = column(0);
            r.DocNo = column(1);
            r.TranDate = column(2);
            r.Description = column(3);
            r.Amount = sqlite3_column_double(statement, 4);
            r.Serial = column(5);
            r.Reference = column(6);
            r.AuthoriseCode = column(7);
            r.Session = column(8);
            r.Pin = column(9);
            r.RecID = sqlite3_column_int64(statement, 10);
            r.TxTp = column(11);
            rows << r;
        }
        // Reset on failure too, so the statement can be bound again. rc still holds the last
        // step's result, which tells the end of the rows from an error.
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
        benchmark::DoNotOptimize(rows);
    }
    return true;
}

void BM_BareReprintList(benchmark::State& state)
{
    BareList bareList;
    if (!bareList.ready()) {
        state.SkipWithError("cannot prepare the list's statement");
        return;
    }
    std::string error;
    for (auto _ : state)
        if (!bareList.read(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
}

// The two in turn in one loop: the ratio that holds under load.
PairedRun listPaired;
void BM_ReprintListPairedWithBare(benchmark::State& state)
{
    BareList bareList;
    if (!bareList.ready()) {
        state.SkipWithError("cannot prepare the list's statement");
        return;
    }
    PairedRun paired;
    std::string error;
    for (auto _ : state)
        if (!paired.step([&] { return readList(error); }, [&] { return bareList.read(error); })) {
            state.SkipWithError(error.c_str());
            break;
        }
    paired.report(state);
    // The run is local and the library may call this function several times; the copy leaves the
    // latest run's figures for main.
    listPaired = paired;
}

BENCHMARK(BM_ReprintList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReprintList)->Unit(benchmark::kMillisecond);
// Iterates for at least two seconds, where the other two keep the library's default minimum.
BENCHMARK(BM_ReprintListPairedWithBare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool prepareDatabase(const QString& folder, QString* error)
{
    sfg_SetProgramFolder(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("bench.db"));
    // Leaves an empty file in place before connecting; SQLite takes a zero-length file as a new,
    // empty database.
    QFile(file).open(QIODevice::WriteOnly);
    TillDbSettings settings;
    settings.Engine = QStringLiteral("SQLite");
    settings.Database = QStringLiteral("bench.db");
    if (!tData().connectWith(settings, false, TtData::TillTables::Create)) {
        *error = Glob().LastErrorText;
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (!demo::createTillDatabase(tData(), true, error) || !fillYear(error))
        return false;
    fprintf(stderr, "benchmark database: %d stored lines, filled in %.1f s\n", kDays * kLinesPerDay,
            clock.elapsed() / 1000.0);
    // How the engine reads the list.
    sqlite3_stmt* plan = nullptr;
    // EXPLAIN QUERY PLAN describes the access path without running the query, so the parameters
    // can stay unbound; column 3 holds the readable text. If the prepare fails, only this printout
    // is lost and the preparation still succeeds.
    const QByteArray explain = "EXPLAIN QUERY PLAN " + listStatement().sql().toUtf8();
    if (sqlite3_prepare_v2(engineHandle(), explain.constData(), -1, &plan, nullptr) == SQLITE_OK) {
        while (sqlite3_step(plan) == SQLITE_ROW)
            fprintf(stderr, "plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_voucher_reprints-XXXXXX")));
    QString error;
    if (!dir.isValid() || !prepareDatabase(dir.path(), &error)) {
        fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(error));
        return 1;
    }
    runBenchmarks(argc, argv);
    const double list = timing("BM_ReprintList");
    const double floor = timing("BM_BareReprintList");
    // Both times must be positive: this guards the division and drops the line when either
    // benchmark yielded no time.
    if (list > 0 && floor > 0)
        printf(
            "The day's voucher list (%zu rows of %d stored lines) against the bare C API: %.2f (goal: at most 1.5)\n",
            listedRows, kDays * kLinesPerDay, list / floor);
    if (listPaired.cpuRatio() > 0)
        printf(
            "The same, in turn in one loop: %.2f of the wall time, %.2f of the CPU (%.0f us against %.0f us; goal: at "
            "most 1.5)\n",
            listPaired.wallRatio(), listPaired.cpuRatio(), listPaired.opCpuMicros(), listPaired.floorCpuMicros());
    benchmark::Shutdown();
    // Closed before dir goes out of scope, since its destructor deletes the folder with the
    // database file.
    tData().CloseDB_TIL();
    return 0;
}
