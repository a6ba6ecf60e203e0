#pragma once
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace till::test {

// Time-outs short enough for tests, long enough for a loaded machine.
RawPrintTimeouts testTimeouts();

// One slip through TRawPrint to the capture printer: the bytes of the job it received.
// Empty (with a test failure) when the slip did not print.
QByteArray captureSlip(CapturePrinter& printer, const std::function<void(TRawPrint&)>& writes);

// The bytes against tests/print/golden/<name>; TILL_UPDATE_GOLDEN=1 writes the file instead.
void expectGolden(const QString& name, const QByteArray& bytes);

// What zbarimg reads from the picture; a null text when zbarimg is not installed.
QString zbarDecode(const QImage& image);

// The throwaway CUPS queue of the test command: false when it is not running.
bool cupsTestQueue(QString& queue, QString& outputFile);
// Jobs the queue has finished, -1 when the service cannot be asked.
int cupsCompletedJobs(const QString& queue);

QString hex(const QByteArray& bytes);

} // namespace till::test
