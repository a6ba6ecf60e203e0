// A returns voucher cashed out from the drawer on a SQLite till database (WAL, synchronous
// FULL): from Cash Voucher to the committed posting (the pay-out's pending record, the
// cash-out's unit of work, its slip to a printer that keeps nothing and the list read
// again), measured against one durable commit of a one-row insert. Prints the ratio.
#include "core/DataUTIL.h"
#include "core/RawPrinter.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "tilldb/DemoData.h"
#include "wallets/vouchers/VoucherRegister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "BenchTill.h"
#include "BenchEngine.h"

#include <benchmark/benchmark.h>

using namespace till;
using namespace till::bench;

namespace {

std::string databaseFile;
int vouchersMade = 0; // across the runs the library makes of the benchmark

// The cashier's dialogs, answered at once.
class QuietDialogs : public DialogService {
public:
    bool show(const ShownDialog&) override { return false; }
};

// A receipt printer that takes every job and keeps nothing.
class NullPrinter : public RawPrinter {
public:
    bool OpenDevice() override { return true; }
    bool WriteString(const QString&, bool) override { return true; }
    bool WriteString(const QByteArray&) override { return true; }
    bool WriteString(const QString&, const QString&, int) override { return true; }
    bool CloseDevice() override { return true; }
    QString lastError() const override { return {}; }
};

// An unpaid returns voucher of 40.00 on the till, as a cash return leaves it.
bool addVoucher(int n, TVoucherRow& row)
{
    const SysGlobals& g = Glob();
    row = TVoucherRow();
    row.VoucherNo = QStringLiteral("01B%1").arg(n, 7, 10, QLatin1Char('0'));
    row.TxTp = QStringLiteral("POSCSR");
    row.DocNo = row.VoucherNo;
    row.TillNo = g.SessionTillNo;
    row.Status = QStringLiteral("U");
    row.Cashed = QStringLiteral("N");
    row.VoucherAmount = row.TotalIncl = 40.0;
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("POSVouchers"))
              .set(QStringLiteral("CO"), g.SessionCO)
              .set(QStringLiteral("VoucherBranch"), g.SessionBranch)
              .set(QStringLiteral("VoucherNo"), row.VoucherNo)
              .set(QStringLiteral("VoucherType"), QStringLiteral("R"))
              .set(QStringLiteral("DateCreated"), QStringLiteral("2026/05/14"))
              .set(QStringLiteral("Amount"), 40.0)
              .set(QStringLiteral("Status"), QStringLiteral("U"))
              .set(QStringLiteral("Cashed"), QStringLiteral("N"))
              .set(QStringLiteral("DocTxTp"), row.TxTp)
              .set(QStringLiteral("DocNo"), row.DocNo)
              .set(QStringLiteral("TillNo"), row.TillNo)
              .set(QStringLiteral("Account"), QStringLiteral("CASH"))
              .set(QStringLiteral("Name"), QStringLiteral("Cash Sales"))
              .set(QStringLiteral("Description"), QStringLiteral("Goods Return (Empties)")));
    return tData().til_ExecSQL(b, false);
}

void BM_VoucherCashOut(benchmark::State& state)
{
    TVoucherRegister reg;
    UnitCount count;
    CountsPerOp counts(count, false);
    for (auto _ : state) {
        state.PauseTiming();
        counts.pause();
        TVoucherRow row;
        const bool added = addVoucher(++vouchersMade, row);
        counts.resume();
        state.ResumeTiming();
        if (!added || !reg.CashVoucher(row)) {
            const QString shown = sfg_DialogLog().isEmpty() ? Glob().LastErrorText : sfg_DialogLog().last().message;
            state.SkipWithError(qPrintable(QStringLiteral("cash-out failed: ") + shown.trimmed()));
            break;
        }
    }
    counts.report(state);
}

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoucherCashOut)->Unit(benchmark::kMillisecond);

bool prepareDatabase(const QString& folder, QString* error)
{
    if (!openDemoDatabase(folder, databaseFile, error))
        return false;
    if (!demo::openDemoTillForToday(tData(), error))
        return false;
    if (!loadDemoCashier(error))
        return false;
    SysGlobals& g = Glob();
    g.DebtorBranch = g.SessionBranch;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QuietDialogs dialogs;
    sfg_SetDialogService(&dialogs);
    sfg_SetRawPrinterFactory([] { return std::make_unique<NullPrinter>(); });
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_voucher_cashout-XXXXXX")));
    QString error;
    if (!dir.isValid() || !prepareDatabase(dir.path(), &error)) {
        fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(error));
        return 1;
    }
    BareDb bareDb;
    bare = &bareDb;
    if (!bareDb.open(databaseFile)) {
        fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(bareDb.db));
        return 1;
    }
    runBenchmarks(argc, argv);
    const double commit = timing("BM_DurableCommit");
    const double cashOut = timing("BM_VoucherCashOut");
    if (commit > 0 && cashOut > 0)
        printf("Voucher cash-out from the drawer, Cash Voucher to the committed posting: %.2f durable commits "
               "(goal: at most 4)\n",
               cashOut / commit);
    benchmark::Shutdown();
    sfg_SetDialogService(nullptr);
    tData().CloseDB_TIL();
    return 0;
}
