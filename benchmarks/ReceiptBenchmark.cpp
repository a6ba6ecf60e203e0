// Printing a stored 30-line cash sale's till receipt on a SQLite till database (WAL,
// synchronous FULL): from sp_PrintControl to the last byte at a network printer on 127.0.0.1,
// the pre-scan mark included, measured against one durable commit of a one-row insert in the
// same run. Prints the ratio.
#include "core/DataUTIL.h"
#include "core/SessionLoad.h"
#include "core/SqlBatch.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "print/SysPrintControl.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "BenchEngine.h"
#include "BenchTill.h"
#include "DurableCommit.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sqlite3.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace till;
using namespace till::bench;

namespace {

// Handed to openDemoDatabase while the till database is set up; main then opens the same file
// through the C API, so the yardstick and the till commit to one database.
std::string databaseFile;
// The one sale that BM_PrintReceipt30Lines prints over and over. The first-print sales are
// numbered from 02, so they can't collide with it.
const QString kDocNo = QStringLiteral("0100042");

// ---- a printer on 127.0.0.1 that counts the jobs it has read to their end ----

class PrinterSink {
public:
    // The address is zeroed, so the port asked for is 0 and the system picks a free one. The
    // thread starts last, once m_fd and m_port are set, which is why neither needs the mutex.
    bool start()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 8) != 0)
            return false;
        // Reads back the port the system chose; prepareDatabase puts it into the session's printer
        // address.
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
        return true;
    }
    ~PrinterSink()
    {
        if (m_fd >= 0) {
            // Wakes the thread out of its blocking accept, which then fails and ends run().
            // Without it the join below could wait forever.
            shutdown(m_fd, SHUT_RDWR);
            close(m_fd);
        }
        // After a failed start() no thread was made, and joining it would throw.
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    int jobs()
    {
        std::lock_guard lock(m_mutex);
        return m_jobs;
    }
    long long bytes()
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Takes the running total since the start, not a number of further jobs. The predicate is
    // tested before sleeping, so a job that ended earlier still counts; after ten seconds without
    // it the answer is false.
    bool waitFor(int jobs)
    {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(10), [&] { return m_jobs >= jobs; });
    }

private:
    // One connection is one job, served in turn. A job ends when read gives 0, the sender having
    // closed its side, or when it fails.
    void run()
    {
        for (;;) {
            const int c = accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buffer[65536];
            long long n = 0;
            for (ssize_t r; (r = read(c, buffer, sizeof buffer)) > 0;)
                n += r;
            close(c);
            // Taken only once the job is fully read, and released at the end of each turn, so
            // neither accept nor read holds up a caller of jobs() or bytes(). Both totals change
            // under the one lock.
            std::lock_guard lock(m_mutex);
            ++m_jobs;
            m_bytes += n;
            m_done.notify_all();
        }
    }
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_jobs = 0;
    long long m_bytes = 0;
};
// Points to main's own printer and is set before prepareDatabase, which asks it for the port.
PrinterSink* sink = nullptr;

// ---- the yardstick: one durable commit through the bare SQLite C API ----


// ---- the receipt ----

void BM_PrintReceipt30Lines(benchmark::State& state)
{
    UnitCount count;
    CountsPerOp counts(count, false);
    for (auto _ : state) {
        // Read before printing: the sink's thread may finish the job before sp_PrintControl
        // returns, and a count taken afterwards would wait for a job too many.
        const int before = sink->jobs();
        TPrintControl& c = PrintCtl();
        c.PrintTxTp = QStringLiteral("POSCSH");
        c.PrintDocNo = kDocNo;
        c.PrintIsReprint = false;
        if (!sp_PrintControl()) {
            state.SkipWithError(qPrintable(QStringLiteral("receipt failed: ") + Glob().LastErrorText));
            break;
        }
        // Keeps the clock running until the printer has read the job to its end, not just until
        // sp_PrintControl returns.
        if (!sink->waitFor(before + 1)) {
            state.SkipWithError("the printer got no job");
            break;
        }
    }
    // An average over every job since the program started, those of earlier benchmarks and sizing
    // runs included; zero jobs give 0 instead of a division by zero.
    state.counters["bytes/receipt"] = sink->jobs() ? double(sink->bytes()) / sink->jobs() : 0;
    counts.report(state);
}

bool storeSale(const QString& docNo, bool withForms, QString* error);
// Left by the latest call of the benchmark below, for main to print beside the time ratio.
double firstPrintCommits = 0;

// The first print of each sale: its pre-scan mark is written (a durable commit) before the
// receipt goes out. Every iteration prints a sale stored for it, outside the timing.
void BM_PrintReceiptFirstTime(benchmark::State& state)
{
    // Numbers of its own across the calls the library makes to size the run.
    static int stored = 0;
    // Counts this call's sales alone, as the divisor for its commits, whereas stored runs on from
    // call to call.
    int sale = 0;
    qint64 commits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++sale;
        // Five digits padded with zeros after 02: the third sale stored is 0200003.
        const QString docNo = QStringLiteral("02%1").arg(++stored, 5, 10, QLatin1Char('0'));
        QString error;
        if (!storeSale(docNo, false, &error)) {
            state.SkipWithError(qPrintable(QStringLiteral("the sale was not stored: ") + error));
            break;
        }
        const int before = sink->jobs();
        // Made after storeSale, so the commit that stores the sale stays out of the count.
        UnitCount count;
        state.ResumeTiming();
        TPrintControl& c = PrintCtl();
        c.PrintTxTp = QStringLiteral("POSCSH");
        c.PrintDocNo = docNo;
        c.PrintIsReprint = false;
        if (!sp_PrintControl()) {
            state.SkipWithError(qPrintable(QStringLiteral("receipt failed: ") + Glob().LastErrorText));
            break;
        }
        if (!sink->waitFor(before + 1)) {
            state.SkipWithError("the printer got no job");
            break;
        }
        state.PauseTiming();
        commits += count.durable;
        // The clock must be running again before the next turn, which begins by pausing it.
        state.ResumeTiming();
    }
    if (sale > 0) {
        firstPrintCommits = double(commits) / double(sale);
        state.counters["durable"] = benchmark::Counter(firstPrintCommits);
    }
}

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintReceipt30Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintReceiptFirstTime)->Unit(benchmark::kMillisecond);


// Puts the header and its 30 lines into one batch. withForms adds the slip's form rows, which
// belong to the till and not to a sale, so only prepareDatabase asks for them.
bool storeSale(const QString& docNo, bool withForms, QString* error)
{
    SqlBatch b;
    if (withForms) {
        b.add(SqlStatement(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES ('SLIP1', '')")));
        b.add(
            QStringLiteral(
                "INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES (?, '', 'POSCSH', 'SLIP1', 1)"),
            {demo::kCompany});
    }
    b.add(QStringLiteral(
              "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Name, TranDate, TranTime, TillNo, SalesRep, "
              "TotalExcl, TotalVAT, TotalIncl, Tendered, Cash) VALUES (?, ?, 'POSCSH', ?, 'CASH', 'Cash Sale', "
              "'2026/03/09', '10:11:12', ?, '', 900, 135, 1035, 1035, 1035)"),
          {demo::kCompany, demo::kBranch, docNo, demo::kTill});
    for (int i = 1; i <= 30; ++i)
        b.add(QStringLiteral("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, LineNo, StockCode, LinkCode, "
                             "Description1, StockType, "
                             "Quantity, PriceIncl, LineTotalIncl, VATRate, Barcode, PackSize, Units) VALUES "
                             "(?, ?, 'POSCSH', ?, ?, ?, '', ?, 'S', ?, 34.5, ?, 15, ?, 'EA', '1')"),
              {demo::kCompany, demo::kBranch, docNo, i, QStringLiteral("BENCH%1").arg(i, 4, 10, QLatin1Char('0')),
               QStringLiteral("Benchmark item number %1").arg(i), 1 + i % 3, 34.5 * (1 + i % 3),
               QStringLiteral("600%1").arg(i, 10, 10, QLatin1Char('0'))});
    if (!tData().til_ExecSQL(b, false)) {
        *error = Glob().LastErrorText;
        return false;
    }
    return true;
}

// Needs the sink already listening, since its port goes into the printer address.
bool prepareDatabase(const QString& folder, QString* error)
{
    if (!openDemoDatabase(folder, databaseFile, error) || !loadDemoCashier(error))
        return false;
    Glob().SessionPrinter = QStringLiteral("tcp://127.0.0.1:%1").arg(sink->port());
    return storeSale(kDocNo, true, error);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrinterSink printer;
    sink = &printer;
    if (!printer.start()) {
        fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_receipt-XXXXXX")));
    QString error;
    if (!dir.isValid() || !prepareDatabase(dir.path(), &error)) {
        fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(error));
        return 1;
    }
    // Opened only after prepareDatabase, which supplies the file name, and as a second connection
    // beside the till's own.
    BareDb bareDb;
    bare = &bareDb;
    if (!bareDb.open(databaseFile)) {
        fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(bareDb.db));
        return 1;
    }
    runBenchmarks(argc, argv);
    // Each ratio is printed only when both times are above zero, which also guards the division. A
    // receipt of 6 ms against a commit of 2 ms prints 3.00.
    const double commit = timing("BM_DurableCommit");
    const double receipt = timing("BM_PrintReceipt30Lines");
    if (commit > 0 && receipt > 0)
        printf("30-line till receipt, sp_PrintControl to the last byte, a reprint of the marked sale: %.2f durable "
               "commits "
               "(goal: at most 5)\n",
               receipt / commit);
    const double first = timing("BM_PrintReceiptFirstTime");
    if (commit > 0 && first > 0)
        printf(
            "The same receipt printed first, with its durable pre-scan mark: %.2f durable commits (goal: at most 5); "
            "%.2f durable commits made\n",
            first / commit, firstPrintCommits);
    benchmark::Shutdown();
    // Closes the till's connection while the folder still exists; dir deletes it on leaving main.
    tData().CloseDB_TIL();
    return 0;
}
