/*
 * Hands out printers through one replaceable factory held for the whole process. Without a usable
 * factory the caller still gets an object, one whose open and writes fail and whose lastError
 * gives the reason, so callers need no null check.
 */
#include "core/RawPrinter.h"

namespace till {

namespace {

// Stands in until the printing library is installed: nothing opens, and it says why.
class UnavailablePrinter final : public RawPrinter {
public:
    bool OpenDevice() override { return false; }
    bool WriteString(const QString&, bool) override { return false; }
    bool WriteString(const QByteArray&) override { return false; }
    bool WriteString(const QString&, const QString&, int) override { return false; }
    bool CloseDevice() override { return true; }
    QString lastError() const override { return QString::fromLatin1(kPrintingNotAvailable); }
};

RawPrinterFactory& factorySlot()
{
    static RawPrinterFactory slot;
    return slot;
}

} // namespace

void sfg_SetRawPrinterFactory(RawPrinterFactory factory) { factorySlot() = std::move(factory); }

std::unique_ptr<RawPrinter> sfg_CreateRawPrinter()
{
    // An empty factory and a factory that returns null both fall through to the unavailable
    // printer.
    if (factorySlot())
        if (auto printer = factorySlot()())
            return printer;
    return std::make_unique<UnavailablePrinter>();
}

} // namespace till
