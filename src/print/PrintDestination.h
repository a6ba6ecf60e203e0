#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

namespace till {

// How long a printer may keep the till waiting. A dead printer fails a slip, it never hangs
// the till.
struct RawPrintTimeouts {
    int connectMs = 5000; // reaching the printer or the print service
    int sendMs = 10000; // a printer that takes no more bytes for this long has stopped
    int closeWaitMs = 2000; // a network printer's own close after the job
};

// Where one raw job goes. The destination text names it:
//   "tcp://host:port"  a network printer (port 9100 when none is given)
//   "/..."             a device file: a character device or a FIFO, opened write-only,
//                      never created or truncated
//   anything else      a CUPS queue, sent one raw job
class PrintDestination {
public:
    virtual ~PrintDestination() = default;
    // Reaches the printer: the connection is made, the device opens, the queue exists.
    virtual bool open(QString& error) = 0;
    // Sends the whole job and lets go of the printer.
    virtual bool send(const QByteArray& job, const QString& jobName, QString& error) = 0;
    // Lets go of the printer without sending anything.
    virtual void abandon() = 0;
};

// Null with the reason when the text names no destination the till can print to.
std::unique_ptr<PrintDestination> spd_MakeDestination(const QString& text, const RawPrintTimeouts& timeouts,
                                                      QString& error);

} // namespace till
