/*
 * Swaps the program's raw printer for one that stores bytes in memory. While a RecordingPrinter
 * lives, the factory it installs hands out devices that append to its jobs; a device opens, writes
 * and closes one job at a time, and refuseOpen and failAfterBytes steer its failures.
 */
#include "support/RecordingPrinter.h"

#include <QStringEncoder>

namespace till::test {

namespace {

class RecordingDevice final : public RawPrinter {
public:
    explicit RecordingDevice(RecordingPrinter& owner) : m_owner(owner) {}

    bool OpenDevice() override
    {
        m_error.clear();
        if (!m_owner.refuseOpen.isEmpty()) {
            m_error = m_owner.refuseOpen;
            return false;
        }
        ++m_owner.opened;
        m_owner.jobs.append({zDeviceName, {}, false});
        // An index, not a pointer: a later append may move the list's elements.
        m_job = int(m_owner.jobs.size()) - 1;
        return true;
    }
    bool WriteString(const QString& text, bool xAddCRLF) override
    {
        QStringEncoder encoder("windows-1252");
        QByteArray bytes = encoder.encode(text);
        // The line end is added when xAddCRLF is false, which is what the label overload below
        // passes.
        if (!xAddCRLF)
            bytes += "\r\n";
        return write(bytes);
    }
    bool WriteString(const QByteArray& xBytes) override { return write(xBytes); }
    bool WriteString(const QString& xLabel, const QString& xValue, int xSize) override
    {
        // Size 20 with "TOTAL" and "12.00" gives 10 blanks; a line too long still gets one.
        const int blanks = qMax(1, xSize - int(xLabel.size()) - int(xValue.size()));
        return WriteString(xLabel + QString(blanks, QLatin1Char(' ')) + xValue, false);
    }
    bool CloseDevice() override
    {
        if (m_job >= 0)
            m_owner.jobs[m_job].closed = true;
        m_job = -1;
        return true;
    }
    QString lastError() const override { return m_error; }

private:
    bool write(const QByteArray& bytes)
    {
        if (m_job < 0) {
            m_error = QStringLiteral("No print job is open.");
            return false;
        }
        QByteArray& job = m_owner.jobs[m_job].bytes;
        // Whole writes only: with a limit of 10 and 8 bytes held, 3 more are refused and none
        // kept.
        if (m_owner.failAfterBytes >= 0 && job.size() + bytes.size() > m_owner.failAfterBytes) {
            m_error = QStringLiteral("The printer stopped taking data.");
            return false;
        }
        job += bytes;
        return true;
    }

    RecordingPrinter& m_owner;
    int m_job = -1;
    QString m_error;
};

} // namespace

RecordingPrinter::RecordingPrinter()
{
    sfg_SetRawPrinterFactory([this] { return std::make_unique<RecordingDevice>(*this); });
}

// The factory captured a pointer to this object, so it must not outlive it.
RecordingPrinter::~RecordingPrinter() { sfg_SetRawPrinterFactory(nullptr); }

} // namespace till::test
