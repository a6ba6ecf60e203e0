/*
 * Gives the print tests their common tools: short timeouts, the bytes of a slip sent to a capture
 * printer, the comparison with stored golden slips, bar code reading through zbarimg and look-ups
 * on a CUPS test queue. A slip test typically passes what captureSlip returns to expectGolden.
 * Both report problems as test failures, so the caller need not check for them.
 */
#include "PrintTestSupport.h"
#include "support/BesideTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cups/cups.h>

namespace till::test {

RawPrintTimeouts testTimeouts()
{
    RawPrintTimeouts t;
    t.connectMs = 2000;
    t.sendMs = 2000;
    t.closeWaitMs = 1000;
    return t;
}

QByteArray captureSlip(CapturePrinter& printer, const std::function<void(TRawPrint&)>& writes)
{
    // Counted before opening, as this is the new job's position: with 2 jobs already there, it
    // waits for 3 and returns number 2.
    const int before = int(printer.jobs().size());
    TRawPrint raw;
    raw.zTimeouts = testTimeouts();
    raw.zDeviceName = printer.destination();
    if (!raw.OpenDevice()) {
        // ASSERT cannot be used in a function that returns a value, so the failure is added and
        // empty bytes are returned.
        ADD_FAILURE() << "open: " << raw.lastError().toStdString();
        return {};
    }
    writes(raw);
    if (!raw.CloseDevice()) {
        ADD_FAILURE() << "close: " << raw.lastError().toStdString();
        return {};
    }
    if (!printer.waitForJobs(before + 1)) {
        ADD_FAILURE() << "the capture printer got no job";
        return {};
    }
    return printer.jobs().at(before);
}

void expectGolden(const QString& name, const QByteArray& bytes)
{
    const QString path = till::test::sfgt_BesideTest(QStringLiteral(TILL_PRINT_GOLDEN_DIR)) + QLatin1Char('/') + name;
    // In this mode the file is rewritten and nothing is compared, so differences cannot fail the
    // test.
    if (qEnvironmentVariable("TILL_UPDATE_GOLDEN") == QLatin1String("1")) {
        QDir().mkpath(till::test::sfgt_BesideTest(QStringLiteral(TILL_PRINT_GOLDEN_DIR)));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "no golden slip " << path.toStdString();
    const QByteArray golden = in.readAll();
    if (golden != bytes) {
        QFile actual(QDir::temp().filePath(name + QStringLiteral(".actual")));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(bytes);
        ADD_FAILURE() << name.toStdString() << " differs from its golden slip; the bytes printed are in "
                      << actual.fileName().toStdString();
    }
}

QString zbarDecode(const QImage& image)
{
    const QString program = QStringLiteral(TILL_ZBARIMG);
    if (program.isEmpty())
        return {};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("slip.png"));
    if (!image.save(file, "PNG"))
        return QStringLiteral("(picture not written)");
    QProcess zbar;
    // Binary output gives the symbol's bytes as they are, without zbar guessing their encoding.
    zbar.start(program, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), file});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("(zbarimg did not finish)");
    const QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // A null string is kept for "no zbarimg configured"; a picture without a readable code gives
    // an empty one.
    return text.isNull() ? QStringLiteral("") : text;
}

// Both variables must be set; the outputs are filled in even when the answer is false.
bool cupsTestQueue(QString& queue, QString& outputFile)
{
    queue = qEnvironmentVariable("TILL_TEST_CUPS_QUEUE");
    outputFile = qEnvironmentVariable("TILL_TEST_CUPS_OUTPUT");
    return !queue.isEmpty() && !outputFile.isEmpty();
}

int cupsCompletedJobs(const QString& queue)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
    // A failed query gives a negative count, which must not reach the free call but is still
    // returned to the caller.
    cupsFreeJobs(count < 0 ? 0 : count, jobs);
    return count;
}

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

} // namespace till::test
