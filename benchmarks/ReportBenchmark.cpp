// A 100-line invoice through the report engine to a PDF file, against QPdfWriter drawing the
// same 100 lines of text directly, and against one durable SQLite commit in the same run;
// prints both ratios, and the report and the commit in turn in one loop, with their counts.
#include "core/DataUTIL.h"
#include "core/SysConfig.h"
#include "print/report/ReportEngine.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "BenchCounts.h"
#include "BenchRun.h"

using namespace till;
using namespace till::bench;

namespace {
// Both point at locals of main, set before the benchmarks run, because a registered benchmark
// function receives nothing but its State. They are valid only while main is running.
QTemporaryDir* dir = nullptr;
TtData* data = nullptr;

// The bands find their data by pipeline and column name, so the names here must match those that
// header() and lines() set. The SQL02 band is tied to SQL01 through DocNo, which is why both hold
// INV-100. The footer's sum is 5950, from line totals 10 to 109.
const QByteArray kInvoice = R"J({"format": "BrevantReportLayout", "version": 1, "name": "Invoice", "bands": [
  {"type": "pageHeader", "height": 12, "elements": [
    {"type": "text", "width": 80, "height": 8, "text": "TAX INVOICE", "font": {"size": 14, "bold": true}},
    {"type": "field", "x": 120, "width": 70, "field": "SQL01.DocNo", "align": "right"}]},
  {"type": "detail", "pipeline": "SQL01", "height": 8, "elements": [
    {"type": "expression", "width": 120, "expression": "'Customer: ' & SQL01.Name"}]},
  {"type": "detail", "pipeline": "SQL02", "master": "SQL01", "linkMaster": ["DocNo"], "linkDetail": ["DocNo"], "height": 5, "elements": [
    {"type": "field", "width": 30, "field": "SQL02.StockCode"},
    {"type": "field", "x": 32, "width": 90, "field": "SQL02.Description1"},
    {"type": "field", "x": 150, "width": 40, "field": "SQL02.LineTotal", "format": "#,##0.00", "align": "right"}]},
  {"type": "detailFooter", "pipeline": "SQL02", "height": 8, "elements": [
    {"type": "expression", "x": 100, "width": 90, "expression": "Sum(SQL02.LineTotal)", "format": "Total 0.00", "align": "right"}]},
  {"type": "pageFooter", "height": 6, "elements": [
    {"type": "expression", "width": 190, "expression": "'Page ' & PageNo & ' of ' & PageCount", "align": "center"}]}]})J";

ReportPipeline header()
{
    ReportPipeline p;
    p.name = QStringLiteral("SQL01");
    p.columns = {QStringLiteral("DocNo"), QStringLiteral("Name")};
    p.rows = {{QStringLiteral("INV-100"), QStringLiteral("Bench Customer")}};
    return p;
}

// Column order matters as well as the names: BM_DirectPdf reads these rows by position, 1 to 3,
// while the layout goes by name.
ReportPipeline lines()
{
    ReportPipeline p;
    p.name = QStringLiteral("SQL02");
    p.columns = {QStringLiteral("DocNo"), QStringLiteral("StockCode"), QStringLiteral("Description1"),
                 QStringLiteral("LineTotal")};
    // The stock code is padded to three digits, so i = 7 gives ITEM007 with a line total of 17.
    for (int i = 0; i < 100; ++i)
        p.rows.push_back({QStringLiteral("INV-100"), QStringLiteral("ITEM%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("Description of line %1").arg(i), 10.0 + i});
    return p;
}

// A new engine is built on each call, so its set-up is part of the measured time. The PDF is
// written only if prepare succeeds; error carries the message back to the caller.
bool reportToPdf(const ReportLayout& layout, const ReportPipeline& h, const ReportPipeline& l, const QString& path,
                 QString& error)
{
    ReportEngine engine(layout);
    engine.setPipeline(h);
    engine.setPipeline(l);
    return engine.prepare(error) && engine.writePdf(path, error);
}

void BM_ReportToPdf(benchmark::State& state)
{
    ReportLayout layout;
    QString error;
    if (!rep_ReadLayout(kInvoice, layout, error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // The layout and the rows are made once, ahead of the loop, so the timing covers neither the
    // JSON parsing nor the building of test data.
    const ReportPipeline h = header(), l = lines();
    const QString path = dir->filePath(QStringLiteral("report.pdf"));
    for (auto _ : state)
        if (!reportToPdf(layout, h, l, path, error))
            state.SkipWithError(qPrintable(error));
}

// The baseline draws only the text of the rows: no bands, expressions, number formats or total, so
// the ratio to it shows what the engine adds.
void BM_DirectPdf(benchmark::State& state)
{
    const ReportPipeline l = lines();
    const QString path = dir->filePath(QStringLiteral("direct.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(path);
        writer.setResolution(600);
        // Set before the painter begins, since a page size set later would not apply to the first
        // page.
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9);
        p.setFont(font);
        // Dots per millimetre, about 23.62. The 600 has to stay equal to the writer's resolution
        // or every position and width is scaled wrongly.
        const double dpmm = 600 / 25.4;
        double y = 10;
        for (const auto& row : l.rows) {
            // y is in millimetres and grows by 5 a line from 10, so lines at 10 to 280 put 55 on
            // the first page and the other 45 on a second.
            if (y > 280) {
                writer.newPage();
                y = 10;
            }
            p.drawText(QRectF(10 * dpmm, y * dpmm, 190 * dpmm, 5 * dpmm), Qt::AlignLeft,
                       row[1].toString() + QLatin1Char(' ') + row[2].toString() + QLatin1Char(' ') + row[3].toString());
            y += 5;
        }
        // Ending the painter finishes the document inside the iteration, so that cost is timed
        // too.
        p.end();
    }
}

// One inserted row is the whole batch, which keeps the yardstick close to the bare cost of a
// commit. The caller passes a new i each time, stored as the DocNo.
bool durableCommit(int i)
{
    SqlBatch batch;
    batch.add(SqlInsert(QStringLiteral("SVRTrig"))
                  .set(QStringLiteral("Status"), QStringLiteral("0"))
                  .set(QStringLiteral("DocNo"), QString::number(i)));
    return data->til_ExecSQL(batch, false);
}

void BM_DurableCommit(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        if (!durableCommit(++i))
            state.SkipWithError("commit failed");
}

// The report and the commit in turn in one loop, so the disk's and the machine's drift falls
// on both alike; each one's counts with the other's left out.
PairedRun reportPaired;
// Kept outside the function so main can print them after the run. Each completed call overwrites
// them, so the last one's figures remain.
OpCounts reportCounts, commitCounts;
void BM_ReportPairedWithCommit(benchmark::State& state)
{
    ReportLayout layout;
    QString error;
    if (!rep_ReadLayout(kInvoice, layout, error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const ReportPipeline h = header(), l = lines();
    const QString path = dir->filePath(QStringLiteral("paired.pdf"));
    UnitCount count(*data);
    // Both read the same counter, so each must be paused while the other's operation runs.
    CountsPerOp ofReport(count, false), ofCommit(count, false);
    PairedRun run;
    // Starts far above BM_DurableCommit's numbers, which begin at 1, to keep the two sets of DocNo
    // apart; the first one here is 1000001.
    int i = 1000000;
    for (auto _ : state) {
        // The order of the two lambdas matters: main prints the first one's CPU time as the
        // report's and the second's, the floor, as the commit's.
        const bool ok = run.step(
            [&] {
                ofCommit.pause();
                // The result is held rather than returned at once, so that the paused counts
                // resume after a failure too.
                const bool done = reportToPdf(layout, h, l, path, error);
                ofCommit.resume();
                return done;
            },
            [&] {
                ofReport.pause();
                const bool done = durableCommit(++i);
                ofReport.resume();
                return done;
            });
        if (!ok) {
            // Only the report fills error, so an empty one is taken to mean that the commit
            // failed.
            state.SkipWithError(error.isEmpty() ? "commit failed" : qPrintable(error));
            break;
        }
    }
    // Also reached after a break, so a failed run still leaves its figures in the globals.
    commitCounts = ofCommit.report(state).counts();
    reportCounts = ofReport.report(state).counts();
    run.report(state);
    reportPaired = run;
}

// main looks the timings up by these function names as text, so a rename here must be repeated
// there; the compiler will not notice a mismatch.
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPairedWithCommit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Declared before tilldb, so it is destroyed after it and the folder is removed only once the
    // database object is gone.
    QTemporaryDir temp;
    dir = &temp;
    sfg_SetProgramFolder(temp.path());
    // Creates an empty file, which SQLite accepts as a new database. The settings below give only
    // its name, with the program folder already set to the temporary one.
    QFile(temp.filePath(QStringLiteral("bench.db"))).open(QIODevice::WriteOnly);
    TillDbSettings settings;
    settings.Engine = QStringLiteral("SQLite");
    settings.Database = QStringLiteral("bench.db");
    TtData tilldb(QStringLiteral("bench"));
    data = &tilldb;
    if (!tilldb.connectWith(settings, false, TtData::TillTables::Create)) {
        fprintf(stderr, "cannot create the benchmark database: %s\n", qPrintable(Glob().LastErrorText));
        return 1;
    }
    runBenchmarks(argc, argv);
    const double reportTime = timing("BM_ReportToPdf"), directTime = timing("BM_DirectPdf"),
                 commitTime = timing("BM_DurableCommit");
    printCpuRatio("report engine / direct QPdfWriter", "BM_ReportToPdf", "BM_DirectPdf", 3);
    // The check avoids dividing by zero when there is no baseline time. For example, 30 ms against
    // 12 ms prints 2.50, within the goal.
    if (directTime > 0)
        printf("report engine / direct QPdfWriter: %.2f (goal at most 3)\n", reportTime / directTime);
    if (commitTime > 0)
        printf("report engine / one durable SQLite commit: %.2f\n", reportTime / commitTime);
    if (reportPaired.wallRatio() > 0) {
        printf("report engine / one durable SQLite commit, in turn in one loop: %.2f (CPU %.2f times the commit's)\n",
               reportPaired.wallRatio(), reportPaired.cpuRatio());
        printCounts("report engine, 100-line invoice to PDF", reportCounts, reportPaired.opCpuMicros(), "a report");
        printCounts("its yardstick, one durable SQLite commit", commitCounts, reportPaired.floorCpuMicros(),
                    "a commit");
    }
    benchmark::Shutdown();
    return 0;
}
