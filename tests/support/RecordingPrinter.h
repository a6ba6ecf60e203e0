#pragma once
#include "core/RawPrinter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace till::test {

// One print job as the printer received it.
struct RecordedJob {
    QString device;
    QByteArray bytes;
    bool closed = false;
};

// A raw printer that keeps every job's bytes. Installed as the program's printer factory while
// it lives; it can refuse to open, or fail the write after a given number of bytes.
class RecordingPrinter {
public:
    RecordingPrinter();
    ~RecordingPrinter();
    RecordingPrinter(const RecordingPrinter&) = delete;
    RecordingPrinter& operator=(const RecordingPrinter&) = delete;

    QList<RecordedJob> jobs;
    // When set, OpenDevice fails with this reason.
    QString refuseOpen;
    // When 0 or more, a write that would pass this many bytes of the job fails.
    int failAfterBytes = -1;

    int opened = 0;
};

} // namespace till::test
