#pragma once
#include "core/RawPrinter.h"
#include "print/PrintDestination.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace till {

class SlipCodePage;

// The raw receipt printer: one object prints one job. The writes between OpenDevice and
// CloseDevice are collected and sent at CloseDevice as one job, byte for byte, to the
// destination zDeviceName names (a CUPS queue, "tcp://host:port" or a device file).
// Every failure answers false and leaves its reason in lastError(); the first failure of a job
// is the one kept, until the next OpenDevice.
class TRawPrint final : public RawPrinter {
public:
    TRawPrint();
    ~TRawPrint() override; // closes an open job first, so it is sent

    QString zJobName = QStringLiteral("RawPrint");
    QString zCodePage; // the slip code page; starts as the configured one
    RawPrintTimeouts zTimeouts; // starts as sp_DefaultPrintTimeouts()

    bool OpenDevice() override;
    // The page boundary of the spooler has no bytes of its own; true whether a job is open or not.
    bool NewPage();
    bool WriteString(const QString& text, bool xAddCRLF) override;
    bool WriteString(const QByteArray& xBytes) override;
    bool WriteString(const QString& xLabel, const QString& xValue, int xSize) override;
    // Sends the job. True at once when no job is open. A failed send ends the job too: it is
    // never sent a second time on its own.
    bool CloseDevice() override;
    QString lastError() const override { return m_error; }

    bool isOpen() const { return m_open; }

    // The picture stretched to xWidth x xHeight (the caller's picture becomes the stretched
    // copy), as a raster, centred in xDots dots when xCentered is "Y". A null picture writes
    // nothing and answers false.
    bool PrintPicture(QImage& xImage, int xWidth, int xHeight, const QString& xCentered, int xDots);
    // The text as a QR code raster within xWidth x xHeight, centred like a picture.
    bool PrintQRCode(const QString& xData, int xWidth, int xHeight, const QString& xCentered, int xDots);
    // One tab stop per position byte.
    bool SetTabStops(const QByteArray& positions);

private:
    bool fail(const QString& reason);

    bool m_open = false;
    bool m_pageOpen = false;
    QByteArray m_job;
    QString m_error;
    std::unique_ptr<PrintDestination> m_destination;
    std::unique_ptr<SlipCodePage> m_codePage;
};

// The time-outs every new printer starts with (tests shorten them).
RawPrintTimeouts sp_DefaultPrintTimeouts();
void sp_SetDefaultPrintTimeouts(const RawPrintTimeouts& timeouts);

// Makes TRawPrint the printer the core's slips create (sfg_CreateRawPrinter).
void sp_InstallRawPrinter();

// Writes an outside service's slip bytes (sp_OutsideSlipPieces): its formatting commands act,
// its text prints line by line in the printer's code page, nothing else reaches the printer.
void sp_WriteOutsideSlip(TRawPrint& printer, const QByteArray& bytes);

} // namespace till
