/*
 * Lists one day's web voucher lines and prints a chosen voucher again from the message stored on
 * its line. readRows fetches the day through swr_ReadList, drops the rows swr_Matches rejects and
 * puts the rest in Rows; PrintSlipClick takes the row at CurrentRow and hands its message to
 * Print_RAVoucher, which decodes the print text and sends it to the slip printer. The PIN has no
 * column of its own, so a search may have to decode the message of a row.
 */
#include "vas/bills/WebVoucherReprints.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "stock/NumberText.h"
#include "vas/bills/WebPortal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace till {

namespace {

// The column order is fixed by the reader: swr_ReadList takes Text4, LineNotes and RecID by their
// positions 6, 7 and 8, counted from zero.
const QString kListRead = QStringLiteral(
    "SELECT TillNo, DocNo, TranDate, Description1, LineTotalIncl, Text3, Text4, LineNotes, RecID FROM DOCDetails "
    "WHERE CO = ? AND SourceBranch = ? AND TranDate = ? AND TxTp IN (?, ?) AND SUBSTR(SapDocNo, 10, 1) = ? "
    "ORDER BY DocNo DESC, RecID");

} // namespace

// The cells stand in the order of swr_Captions; a column added or moved here needs the same change
// there.
QStringList TWebReprintRow::cells() const
{
    return {TillNo, DocNo,       TranDate, Description,           ssp_GroupedNumber(Amount, 2),
            Serial, MessageType, Response, QString::number(RecID)};
}

QStringList swr_Captions()
{
    return {QStringLiteral("TillNo"),       QStringLiteral("Document #No"), QStringLiteral("Date"),
            QStringLiteral("Voucher Name"), QStringLiteral("Amount"),       QStringLiteral("Serial #No"),
            QStringLiteral("Message Type"), QStringLiteral("Response"),     QStringLiteral("Record #ID")};
}

bool swr_ReadList(const QString& co, const QString& branch, const QString& tranDate, QList<TWebReprintRow>& rows,
                  QString& error)
{
    rows.clear();
    const SqlStatement read(
        kListRead, {co, branch, tranDate, QStringLiteral("POSCSH"), QStringLiteral("POSASL"), QStringLiteral("R")});
    return svr_ReadLines(read, error, [&rows](const TillQuery& q, const TReprintLine& head) {
        TWebReprintRow r;
        // Assigns only the shared part of the row; the three fields of its own are filled from the
        // query afterwards.
        static_cast<TReprintLine&>(r) = head;
        r.MessageType = q.str(6);
        r.Response = q.str(7);
        r.RecID = q.value(8).toLongLong();
        rows << r;
    });
}

// The row's side is trimmed but the wanted text is compared as given, so a search with blanks
// around it finds nothing. Document number and serial come first, as they need no decoding.
bool swr_Matches(const TWebReprintRow& row, const QString& wanted)
{
    if (row.DocNo.trimmed() == wanted || row.Serial.trimmed() == wanted)
        return true;
    // The PIN is kept only inside the voucher's print text.
    const QJsonDocument json = QJsonDocument::fromJson(row.Response.toUtf8());
    if (!json.isObject())
        return false;
    const QString printString = json.object().value(QLatin1String("PrintString")).toString();
    if (printString.trimmed().isEmpty())
        return false;
    const QString pin = swp_PinFromPrintText(swp_DecodePrintString(printString));
    // A voucher without a PIN gives an empty text, which must not count as a match for an empty
    // search.
    return !pin.isEmpty() && pin == wanted;
}

TWebVoucherReprints::TWebVoucherReprints() : TVoucherReprintKit(QStringLiteral("082T-001"), kWebReprintsUnit) {}

bool TWebVoucherReprints::keyboardLayout() const
{
    return Glob().LayoutMode.compare(QLatin1String("K"), Qt::CaseInsensitive) == 0;
}

// An empty search keeps the whole day. After a failed read the filter is skipped, and Rows still
// takes whatever was read in place of the earlier list.
bool TWebVoucherReprints::readRows(const QString& tranDate, const QString& search, QString& error)
{
    const SysGlobals& g = Glob();
    QList<TWebReprintRow> rows;
    const bool read = swr_ReadList(g.SessionCO, g.SessionBranch, tranDate, rows, error);
    if (read && !search.isEmpty())
        rows.erase(
            std::remove_if(rows.begin(), rows.end(), [&](const TWebReprintRow& r) { return !swr_Matches(r, search); }),
            rows.end());
    Rows = rows;
    return read;
}

void TWebVoucherReprints::PrintSlipClick()
{
    if (CurrentRow < 0 || CurrentRow >= Rows.size())
        return;
    // Copied rather than referenced, so a reload of Rows while the question is open cannot change
    // which voucher is printed.
    const TWebReprintRow row = Rows.at(CurrentRow);
    if (row.Response.isEmpty())
        return;
    if (sfg_AskYesNo(QStringLiteral("Confirm Reprint"),
                     QStringLiteral("Do you want to reprint the voucher with Serial: ") + row.Serial +
                         QStringLiteral("?")))
        Print_RAVoucher(row.Response);
}

// The checks run in order, JSON, print text, Base64 and printer, and the first failure ends the
// job. The data is fully decoded before the printer is opened, so a bad message sends nothing to
// it.
bool TWebVoucherReprints::Print_RAVoucher(const QString& response)
{
    reset();
    status(QStringLiteral("Warn"), QStringLiteral("Preparing to print RA voucher..."));
    if (!sfg_IsValidJson(response)) {
        reset();
        status(QStringLiteral("Error"), QStringLiteral("Invalid response text."));
        return false;
    }
    QString printString;
    // A missing, null or non-text member all leave an empty text here and end in the same "No
    // print data found." status.
    GetJSONString(QJsonDocument::fromJson(response.toUtf8()).object(), QStringLiteral("PrintString"), QString(),
                  printString);
    if (printString.trimmed().isEmpty()) {
        reset();
        status(QStringLiteral("Error"), QStringLiteral("No print data found."));
        return false;
    }
    reset();
    status(QStringLiteral("Warn"), QStringLiteral("Decoding print data..."));
    // With this option a character outside the Base64 alphabet makes the result false; Qt's
    // default would skip it and yield a damaged slip. Blanks around the text are trimmed first, as
    // they would count as errors too.
    const auto decoded =
        QByteArray::fromBase64Encoding(printString.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        reset();
        status(QStringLiteral("Error"),
               QStringLiteral("Error decoding print data: ") + QStringLiteral("the print data is not Base64."));
        return false;
    }
    reset();
    status(QStringLiteral("Info"), QStringLiteral("Print data decoded."));

    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    reset();
    status(QStringLiteral("Warn"), QStringLiteral("Opening printer device..."));
    // A printer that cannot be opened gets nothing written to it.
    if (!printer.OpenDevice()) {
        reset();
        status(QStringLiteral("Error"), QStringLiteral("Error opening printer: ") + printer.lastError());
        return false;
    }
    reset();
    status(QStringLiteral("Info"), QStringLiteral("Printer device opened."));
    printer.WriteString(esc::kInitialise);
    reset();
    status(QStringLiteral("Warn"), QStringLiteral("Printing..."));
    // As the document dispatcher prints it: the slip's formatting acts, no other command does.
    sp_WriteOutsideSlip(printer, *decoded);
    reset();
    status(QStringLiteral("Info"), QStringLiteral("Printing complete."));
    ss_BlankLine(printer);
    printer.WriteString(esc::kInitialise);
    for (int i = 0; i < 5; ++i)
        ss_BlankLine(printer);
    printer.WriteString(esc::kCut);
    ss_BlankLine(printer);
    reset();
    status(QStringLiteral("Warn"), QStringLiteral("Closing printer device..."));
    // The job is sent on close: a refusal there means nothing was printed.
    if (!printer.CloseDevice()) {
        reset();
        status(QStringLiteral("Error"), QStringLiteral("Error closing printer: ") + printer.lastError());
        return false;
    }
    reset();
    status(QStringLiteral("Info"), QStringLiteral("Printer device closed."));
    return true;
}

} // namespace till
