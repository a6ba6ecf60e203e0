// The value set of a cash-up over a day of 10,000 stored sales (--sales=N for another day) with their payments and lines, a
// few returns, pickups, payouts and value-added-service lines, on a SQLite till database (WAL,
// synchronous FULL), measured against one durable commit of a one-row insert in the same run.
// --stored=N stores N sales in all, the rest as earlier days of the same size in cash-ups of
// their own, so the cash-up can be seen not to grow with what the till holds. Prints the ratio.
#include "cashoffice/CashupTotals.h"
#include "core/DataUTIL.h"
#include "core/SysConfig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "BenchTill.h"
#include "BenchEngine.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sqlite3.h>
#include <string>

using namespace till;
using namespace till::bench;

namespace {

int kSales = 10000;
int kStored = 0;
// Earlier days take the cash-up numbers below it.
constexpr int kCashup = 1000;
std::string databaseFile;


void BM_CashupValues(benchmark::State& state)
{
    UnitCount count;
    CountsPerOp counts(count, false);
    for (auto _ : state) {
        TCashupValues v;
        QString error;
        if (sco_ExtractTillValues(QString::number(kCashup), QStringLiteral("2026/05/14"), v, error) !=
            CashupRead::Found) {
            state.SkipWithError(qPrintable(QStringLiteral("cash-up not read: ") + error));
            break;
        }
        benchmark::DoNotOptimize(v.overUnder);
    }
    counts.report(state);
}

// The same read with the running totals set aside, so it sums the documents as it did before.
void BM_CashupValuesFromTheDocuments(benchmark::State& state)
{
    const auto mark = [](int by) {
        SqlBatch b;
        b.add(SqlStatement(
            QStringLiteral("UPDATE POSCashupTotals SET OffCent = OffCent + ?, VasOffCent = VasOffCent + ?"), {by, by}));
        return tData().til_ExecSQL(b, false);
    };
    if (!mark(1)) {
        state.SkipWithError("the running totals could not be set aside");
        return;
    }
    BM_CashupValues(state);
    mark(-1);
}

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashupValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashupValuesFromTheDocuments)->Unit(benchmark::kMillisecond);


// A trading day of the demo till: sales with two lines and one or two payments each, returns,
// pickups, payouts and receipts, and a service line on every 25th sale.
bool fillDay(int cashup, int docBase, int sales, bool withOffice, QString* error)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    const QString headerSql = QStringLiteral(
        "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, TotalIncl, Cash, Cheques, CreditCards, "
        "Vouchers, "
        "Transfers, Wallets, TenderAmount1, TenderAmount2, TenderAmount3, TenderAmount4, CashUpNumber, TranDate) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, 0, 0, 0, 0, 0, 0, ?, ?)");
    const QString lineSql = QStringLiteral(
        "INSERT INTO DOCDetails (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, StockCode, LineTotalIncl, SapDocNo) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString paymentSql = QStringLiteral("INSERT INTO DOCPayments (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, "
                                              "PayCode, CardType, Amount, CashUpNumber) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString day = QStringLiteral("2026/05/14");
    const QString cashupText = QString::number(cashup);
    for (int i = 0; i < sales + 20; ++i) {
        const bool isReturn = i >= sales;
        const QString txTp = isReturn ? QStringLiteral("POSCSR") : QStringLiteral("POSCSH");
        const QString docNo = QString::number(docBase + i);
        const double total = sfg_RoundValue(2, 25.0 + (i % 97) * 3.35);
        const double cards = i % 3 == 0 ? sfg_RoundValue(2, total / 2) : 0;
        batch.add(SqlStatement(headerSql, {g.SessionCO, g.SessionBranch, g.SessionBranch, g.SessionTillNo, txTp, docNo,
                                           total, total - cards, cards, cashup, day}));
        // Line totals are stored in cents, as the till rounds them.
        const double firstLine = sfg_RoundValue(2, total / 2);
        for (int l = 0; l < 2; ++l) {
            const bool service = l == 0 && i % 25 == 0;
            batch.add(
                SqlStatement(lineSql, {g.SessionCO, g.SessionBranch, g.SessionBranch, g.SessionTillNo, txTp, docNo,
                                       QStringLiteral("ITEM%1").arg(i % 500), l == 0 ? firstLine : total - firstLine,
                                       service ? QStringLiteral("VAS000001B1") : QStringLiteral("SAP0000010")}));
        }
        batch.add(SqlStatement(paymentSql, {g.SessionCO, g.SessionBranch, g.SessionBranch, g.SessionTillNo, txTp, docNo,
                                            QStringLiteral("CA"), QString(), total - cards, cashupText}));
        if (cards != 0)
            batch.add(SqlStatement(paymentSql, {g.SessionCO, g.SessionBranch, g.SessionBranch, g.SessionTillNo, txTp,
                                                docNo, QStringLiteral("CR"), QStringLiteral("V"), cards, cashupText}));
        if (i % 200 == 0)
            batch.add(SqlStatement(paymentSql, {g.SessionCO, g.SessionBranch, g.SessionBranch, g.SessionTillNo, txTp,
                                                docNo, QStringLiteral("VC"), QStringLiteral("J"), 5.0, cashupText}));
    }
    for (int p = 0; withOffice && p < 10; ++p) {
        batch.add(SqlStatement(
            QStringLiteral("INSERT INTO POSTillPickUps (CO, Branch, TillNo, CashupNo, PickUpDate, PickUpTime, "
                           "Cash, Cheques, CreditCards, Vouchers, Transfers, Wallets, TenderAmount1, "
                           "TenderAmount2, TenderAmount3, TenderAmount4) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, 0, 0, 0, 0, 0, 0, 0)"),
            {g.SessionCO, g.SessionBranch, g.SessionTillNo, kCashup, day,
             QStringLiteral("%1:00:00").arg(8 + p, 2, 10, QLatin1Char('0')), 1000.0, 250.0}));
        batch.add(
            SqlStatement(QStringLiteral("INSERT INTO POSPayOuts (CO, Branch, TillNo, DocNo, TxTp, Amount, CashupNo) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {g.SessionCO, g.SessionBranch, g.SessionTillNo, QString::number(500 + p),
                          p % 2 ? QStringLiteral("POSDSR") : QStringLiteral("POSDBP"), 45.5, kCashup}));
    }
    if (withOffice)
        batch.add(SqlStatement(
            QStringLiteral("UPDATE POSTillMaster SET Status = ?, CashupNo = ?, OpenFloat = ?, CloseFloat = ? "
                           "WHERE CO = ? AND Branch = ? AND TillNo = ?"),
            {QStringLiteral("O"), kCashup, 500.0, 500.0, g.SessionCO, g.SessionBranch, g.SessionTillNo}));
    if (!tData().til_ExecSQL(batch, false)) {
        *error = Glob().LastErrorText;
        return false;
    }
    return true;
}

bool prepareDatabase(const QString& folder, QString* error)
{
    if (!openDemoDatabase(folder, databaseFile, error))
        return false;
    SysGlobals& g = Glob();
    g.SessionCO = demo::kCompany;
    g.SessionBranch = demo::kBranch;
    g.SessionTillNo = demo::kTill;
    // Earlier days first, each in a unit of its own.
    int docBase = 100000;
    for (int left = kStored - kSales, cashup = kCashup - 1; left > 0; left -= kSales, --cashup) {
        const int sales = std::min(left, kSales);
        if (!fillDay(cashup, docBase, sales, false, error))
            return false;
        docBase += sales + 20;
    }
    return fillDay(kCashup, docBase, kSales, true, error);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sales=", 8) == 0) {
            kSales = std::max(1, std::atoi(argv[i] + 8));
            continue;
        }
        if (std::strncmp(argv[i], "--stored=", 9) == 0) {
            kStored = std::max(0, std::atoi(argv[i] + 9));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_cashup-XXXXXX")));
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
    const double cashup = timing("BM_CashupValues");
    const double summed = timing("BM_CashupValuesFromTheDocuments");
    if (commit > 0 && cashup > 0)
        printf("cash-up values over a day of %d sales (%d stored): %.2f durable commits (goal: at most 25)\n", kSales,
               std::max(kStored, kSales), cashup / commit);
    if (commit > 0 && summed > 0)
        printf("the same, summed from the documents as before: %.2f durable commits\n", summed / commit);
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
