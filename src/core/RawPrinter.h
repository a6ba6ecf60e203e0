#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace till {

// What the core's slips need of the receipt printer: one raw job of bytes on a named
// destination. The printing library supplies the real printer; the program installs it with
// sfg_SetRawPrinterFactory. Until one is installed every job fails to open with a plain reason.
class RawPrinter {
public:
    virtual ~RawPrinter() = default;

    QString zDeviceName; // destination: a print queue, "tcp://host:port" or a device path

    virtual bool OpenDevice() = 0;
    // Text in the till's code page; the flag works the other way from its name:
    // false appends CR LF, true writes the text alone.
    virtual bool WriteString(const QString& text, bool xAddCRLF) = 0;
    virtual bool WriteString(const QByteArray& xBytes) = 0;
    // Label, blanks, then the value right-aligned so the line fills xSize characters; CR LF.
    virtual bool WriteString(const QString& xLabel, const QString& xValue, int xSize) = 0;
    virtual bool CloseDevice() = 0;
    // Why the last open, write or close failed ("" when none did).
    virtual QString lastError() const = 0;
};

using RawPrinterFactory = std::function<std::unique_ptr<RawPrinter>()>;

// Installs the printer every slip of the till creates; an empty factory restores the default.
void sfg_SetRawPrinterFactory(RawPrinterFactory factory);

// A new printer for one job, closed, its destination still blank.
std::unique_ptr<RawPrinter> sfg_CreateRawPrinter();

// The reason the default printer gives.
inline const char* const kPrintingNotAvailable = "Printing is not available in this build.";

} // namespace till
