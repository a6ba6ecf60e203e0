/*
 * Collects the bytes of a print job in memory and hands them to a destination in one piece.
 * Opening resolves the code page and the destination, each write appends to the job buffer, and
 * closing sends the buffer. Text passes through the code page, while commands and pictures are
 * appended as raw bytes. Writes outside an open job are refused.
 */
#include "print/SysRawPrint.h"

#include "core/SysFuncGlobal.h"
#include "print/SlipCodePage.h"
#include "print/SlipRaster.h"
#include "print/SlipText.h"

#include <QRegularExpression>

namespace till {

namespace {

RawPrintTimeouts& defaultTimeouts()
{
    static RawPrintTimeouts timeouts;
    return timeouts;
}

const QString kNotOpen = QStringLiteral("The printer is not open.");

} // namespace

RawPrintTimeouts sp_DefaultPrintTimeouts() { return defaultTimeouts(); }

void sp_SetDefaultPrintTimeouts(const RawPrintTimeouts& timeouts) { defaultTimeouts() = timeouts; }

void sp_InstallRawPrinter()
{
    sfg_SetRawPrinterFactory([] { return std::make_unique<TRawPrint>(); });
}

// Code page and time-outs are copied at construction, so later changes to the defaults do not
// reach an existing printer; its own fields can still be changed until OpenDevice.
TRawPrint::TRawPrint() : zCodePage(Glob().SlipCodePage), zTimeouts(sp_DefaultPrintTimeouts()) {}

TRawPrint::~TRawPrint() { CloseDevice(); }

bool TRawPrint::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

// Opening an open printer keeps the job and its destination, even if zDeviceName has changed
// since. The new code page and destination stay in locals until everything has succeeded, so a
// failure leaves the printer closed with only the reason set.
bool TRawPrint::OpenDevice()
{
    if (m_open)
        return true;
    m_error.clear();
    m_job.clear();

    const QString codePageName = zCodePage.trimmed().isEmpty() ? QStringLiteral("Windows-1252") : zCodePage.trimmed();
    auto codePage = std::make_unique<SlipCodePage>(codePageName);
    if (!codePage->isValid())
        return fail(QStringLiteral("The slip code page \"%1\" is not known.").arg(codePageName));

    QString reason;
    auto destination = spd_MakeDestination(zDeviceName, zTimeouts, reason);
    if (!destination)
        return fail(reason);
    if (!destination->open(reason))
        return fail(reason);

    m_destination = std::move(destination);
    m_codePage = std::move(codePage);
    m_open = true;
    NewPage();
    return true;
}

bool TRawPrint::NewPage()
{
    if (m_open)
        m_pageOpen = true;
    return true;
}

bool TRawPrint::WriteString(const QByteArray& xBytes)
{
    if (!m_open)
        return fail(kNotOpen);
    m_job.append(xBytes);
    return true;
}

bool TRawPrint::WriteString(const QString& text, bool xAddCRLF)
{
    if (!m_open)
        return fail(kNotOpen);
    m_codePage->appendTo(m_job, text);
    // False ends the line, true leaves it open for the next write.
    if (!xAddCRLF)
        m_job.append("\r\n", 2);
    return true;
}

bool TRawPrint::WriteString(const QString& xLabel, const QString& xValue, int xSize)
{
    // With a size of 39, a label of 5 and a value of 10 get 24 blanks between them. When both
    // together exceed the size they are joined without a gap and nothing is cut.
    const qsizetype blanks = std::max<qsizetype>(0, xSize - xLabel.size() - xValue.size());
    return WriteString(xLabel + QString(blanks, QLatin1Char(' ')) + xValue, false);
}

bool TRawPrint::CloseDevice()
{
    if (!m_open)
        return true;
    // The job is marked closed and its parts are moved out before the send, so a second close,
    // such as the one in the destructor, finds nothing to send, whatever the outcome.
    m_open = false;
    m_pageOpen = false;
    auto destination = std::move(m_destination);
    const QByteArray job = std::move(m_job);
    m_job.clear();
    // Nothing was written, so the destination is given up without a send and this counts as
    // success.
    if (job.isEmpty()) {
        destination->abandon();
        return true;
    }
    QString reason;
    if (!destination->send(job, zJobName, reason))
        return fail(reason);
    return true;
}

bool TRawPrint::PrintPicture(QImage& xImage, int xWidth, int xHeight, const QString& xCentered, int xDots)
{
    if (!m_open)
        return fail(kNotOpen);
    // This refusal sets no reason, so lastError() stays as it was.
    if (xImage.isNull() || xWidth <= 0 || xHeight <= 0)
        return false;
    if (xImage.width() != xWidth || xImage.height() != xHeight)
        xImage = xImage.scaled(xWidth, xHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return WriteString(xCentered == QLatin1String("Y") ? srp_CentredRasterBytes(xImage, xDots)
                                                       : srp_RasterBytes(xImage));
}

bool TRawPrint::PrintQRCode(const QString& xData, int xWidth, int xHeight, const QString& xCentered, int xDots)
{
    if (!m_open)
        return fail(kNotOpen);
    const QImage symbol = srp_QRCodeImage(xData, xWidth, xHeight);
    return WriteString(xCentered == QLatin1String("Y") ? srp_CentredRasterBytes(symbol, xDots)
                                                       : srp_RasterBytes(symbol));
}

bool TRawPrint::SetTabStops(const QByteArray& positions) { return WriteString(srp_TabStopBytes(positions)); }

void sp_WriteOutsideSlip(TRawPrint& printer, const QByteArray& bytes)
{
    // CR LF stands first in the pattern so that the pair counts as one line end and not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    for (const TSlipPiece& piece : sp_OutsideSlipPieces(bytes)) {
        if (!piece.command.isEmpty()) {
            printer.WriteString(piece.command);
            continue;
        }
        // The text "A\r\nB" writes "A" with a line end and "B" without one, so a command that
        // follows acts on the same line as "B". Text ending in a line break yields an empty last
        // piece, which adds nothing.
        const QStringList lines = piece.text.split(lineEnd);
        // A line's end is the text's own; its last line runs on into the command that follows.
        for (qsizetype i = 0; i < lines.size(); ++i)
            printer.WriteString(lines.at(i), i + 1 == lines.size());
    }
    // The slip's last line is ended too.
    printer.WriteString(QString(), false);
}

} // namespace till
