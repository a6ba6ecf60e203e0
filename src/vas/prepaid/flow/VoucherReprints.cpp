/*
 * Lists a day's Blue Label voucher lines and prints a chosen one again. The list is one
 * parameterised query whose rows are copied into Rows; the chosen row then goes through local
 * checks, connection, authentication and a second confirmation before its slip is printed. The
 * slip is filled from the stored line, while the client supplies the session and its status text
 * for error reports. Once connected, every way out goes through disconnect.
 */
#include "vas/prepaid/flow/VoucherReprints.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "stock/NumberText.h"

#include <algorithm>

namespace till {

namespace {

// The column order is a contract: the first six are read by svr_ReadLines and the rest by number
// in svr_ReadList, so a new column belongs at the end.
const QString kListRead = QStringLiteral(
    "SELECT TillNo, DocNo, TranDate, Description1, LineTotalIncl, Text3, Text4, AuthoriseCode, Text1, Text2, RecID, "
    "TxTp, BaseRef FROM DOCDetails WHERE CO = ? AND SourceBranch = ? AND TranDate = ? AND TxTp IN (?, ?) "
    "AND SUBSTR(SapDocNo, 10, 1) = ?");
// The serial shown is the switch's (Text1) where the line kept it: it is found by either.
const QString kSearchCondition = QStringLiteral(" AND (DocNo = ? OR Text2 = ? OR Text3 = ? OR Text1 = ?)");
// Puts the highest document number first, while lines of the same document stay in the order of
// their record numbers.
const QString kListOrder = QStringLiteral(" ORDER BY DocNo DESC, RecID");
const QString kVoucherSale = QStringLiteral("BluLabel Vouchers");

const QString kHeaderError = QStringLiteral("SQL Error on Table: DOCHeader :-\r");

} // namespace

// The eleven cells must keep the order of svr_Captions, as nothing else ties a value to its
// heading.
QStringList TVoucherReprintRow::cells() const
{
    return {TillNo,    DocNo,         TranDate, Description, ssp_GroupedNumber(Amount, 2), shownSerial(),
            Reference, AuthoriseCode, Session,  Pin,         QString::number(RecID)};
}

QStringList svr_Captions()
{
    return {QStringLiteral("TillNo"),      QStringLiteral("Document #No"),
            QStringLiteral("Date"),        QStringLiteral("Voucher Name"),
            QStringLiteral("Amount"),      QStringLiteral("Serial #No"),
            QStringLiteral("Reference"),   QStringLiteral("Authorization Code"),
            QStringLiteral("Session #ID"), QStringLiteral("PIN"),
            QStringLiteral("Record #ID")};
}

SqlStatement svr_ListStatement(const QString& co, const QString& branch, const QString& tranDate, const QString& search)
{
    // Values are bound by position, so the binds below must follow the order of the question
    // marks: six for the fixed conditions, then the search text four times, once for each column
    // it may match. An empty search drops both the condition and its four binds, which have to go
    // together.
    SqlStatement s(kListRead + (search.isEmpty() ? QString() : kSearchCondition) + kListOrder);
    s.bind(co)
        .bind(branch)
        .bind(tranDate)
        .bind(QStringLiteral("POSCSH"))
        .bind(QStringLiteral("POSASL"))
        .bind(QStringLiteral("B"));
    if (!search.isEmpty())
        s.bind(search).bind(search).bind(search).bind(search);
    return s;
}

bool svr_ReadList(const SqlStatement& statement, QList<TVoucherReprintRow>& rows, QString& error)
{
    // Emptied before the read, so a failed open leaves no rows of an earlier day behind.
    rows.clear();
    return svr_ReadLines(statement, error, [&rows](const TillQuery& q, const TReprintLine& head) {
        TVoucherReprintRow r;
        // Assigns only the shared base part, leaving the row's own fields to be filled from column
        // 6 onwards.
        static_cast<TReprintLine&>(r) = head;
        r.Reference = q.str(6);
        r.AuthoriseCode = q.str(7);
        r.Session = q.str(8);
        r.Pin = q.str(9);
        r.RecID = q.value(10).toLongLong();
        r.TxTp = q.str(11);
        // A voucher sold before the line kept the switch's serial holds only "****" there.
        if (r.Session != kVoucherNoSerialKept)
            r.SwitchSerial = r.Session;
        r.SwitchReference = q.str(12);
        rows << r;
    });
}

// The client is held by reference, so it must outlive this object.
TVoucherReprints::TVoucherReprints(TSysAeonVoucher& client)
    : TVoucherReprintKit(QStringLiteral("076T-001"), QStringLiteral("qryDocDetails")), m_client(client)
{}

// Adds the client's own status text under the message, so it must be called before another client
// call can change that text; the failure paths here report first and disconnect afterwards.
void TVoucherReprints::report(const QString& code, const QString& message)
{
    const QString full = message + QLatin1Char('\r') + m_client.StatusText;
    if (Report)
        Report(code, full, QStringLiteral("Print_BLUVoucher"));
    else
        sfg_ShowSystemError(code, full, kVoucherReprintsUnit, QStringLiteral("Print_BLUVoucher"));
}

bool TVoucherReprints::readRows(const QString& tranDate, const QString& search, QString& error)
{
    const SysGlobals& g = Glob();
    QList<TVoucherReprintRow> rows;
    const bool read = svr_ReadList(svr_ListStatement(g.SessionCO, g.SessionBranch, tranDate, search), rows, error);
    // Replaced whether or not the read succeeded, so after a failure the grid is empty and does
    // not show lines of another day.
    Rows = rows;
    return read;
}

void TVoucherReprints::PrintSlipClick()
{
    // With no row under the cursor a blank one is used: the question still appears, and a yes ends
    // at the missing serial check in Print_BLUVoucher.
    const TVoucherReprintRow row =
        CurrentRow >= 0 && CurrentRow < Rows.size() ? Rows.at(CurrentRow) : TVoucherReprintRow();
    if (sfg_AskYesNo(QStringLiteral("Confirm Reprint"),
                     QStringLiteral("Do you want to reprint the voucher with Serial: ") + row.shownSerial() +
                         QStringLiteral("?")))
        Print_BLUVoucher(row);
}

void TVoucherReprints::disconnect(bool printed)
{
    status(QStringLiteral("Warn"), QStringLiteral("Disconnecting from server..."));
    // A failed disconnect is reported and ends here even after a successful print, so the last
    // message is then the error.
    if (!m_client.Disconnect()) {
        report(QStringLiteral("076T-005"), QStringLiteral("Failed to disconnect from Server."));
        status(QStringLiteral("Error"), QStringLiteral("Disconnection failed."));
        return;
    }
    if (printed) {
        reset();
        status(QStringLiteral("Info"), QStringLiteral("Disconnected."));
    }
}

void TVoucherReprints::Print_BLUVoucher(const TVoucherReprintRow& row)
{
    reset();
    status(QStringLiteral("Warn"), QStringLiteral("Preparing to print Blue Label voucher..."));
    m_client.LoadSettings();
    bool isNumber = false;
    // Serves only the question shown later. A reference such as "10432" is shown as it is, while
    // text or a number too large for an int sets isNumber to false and shows 0.
    const int transactionId = row.Reference.trimmed().toInt(&isNumber);
    m_client.Reference = row.Serial;
    // Tests the line's stored Text3, not the serial shown in the grid, which may come from the
    // switch. This check and the ones on the header come before Connect, so they can return
    // without a disconnect.
    if (row.Serial.trimmed().isEmpty()) {
        status(QStringLiteral("Error"), kReprintNoSerial);
        return;
    }
    // Only a PIN voucher sale keeps a PIN on its line: a top-up has nothing to print.
    const SysGlobals& g = Glob();
    // Till, type and document number together pick the sale's header; should several match, the
    // lowest RecID is taken.
    TillQuery header(QStringLiteral("SELECT UField1 FROM DOCHeader WHERE CO = ? AND SourceBranch = ? AND TillNo = ? "
                                    "AND TxTp = ? AND DocNo = ? ORDER BY RecID LIMIT 1"),
                     {g.SessionCO, g.SessionBranch, row.TillNo, row.TxTp, row.DocNo});
    if (!header.open()) {
        status(QStringLiteral("Error"), kHeaderError + header.error());
        return;
    }
    // No header row gives an empty kind, which fails the comparison below and is refused like any
    // other sale that is not a voucher.
    const QString kind = header.next() ? header.str(QStringLiteral("UField1")).trimmed() : QString();
    if (kind.compare(kVoucherSale, Qt::CaseInsensitive) != 0 || row.Pin.trimmed().isEmpty()) {
        status(QStringLiteral("Error"), kReprintNoPin);
        return;
    }

    status(QStringLiteral("Warn"), QStringLiteral("Connecting to server..."));
    // A failed connection returns directly; from the next step on there is a session to close.
    if (!m_client.Connect()) {
        report(QStringLiteral("076T-002"), QStringLiteral("Error Connecting to HOST"));
        status(QStringLiteral("Error"), QStringLiteral("Connection failed."));
        return;
    }
    status(QStringLiteral("Info"), QStringLiteral("Connected."));
    status(QStringLiteral("Warn"), QStringLiteral("Authenticating..."));
    if (!m_client.AuthenticationRequest()) {
        report(QStringLiteral("076T-003"), QStringLiteral("Authentication Request FAILED"));
        status(QStringLiteral("Error"), QStringLiteral("Authentication failed."));
        disconnect(false);
        return;
    }
    reset();
    status(QStringLiteral("Info"), QStringLiteral("Authenticated."));
    // The arg call with three strings fills all places in one pass, so a "%2" inside a description
    // is printed as it stands and not replaced.
    const QString question = QStringLiteral("Description: %1\rSlip Number: %2\rTransaction #ID: %3")
                                 .arg(row.Description, row.DocNo, QString::number(isNumber ? transactionId : 0));
    if (!sfg_AskYesNo(QStringLiteral("Reprint VOUCHER"), question)) {
        status(QStringLiteral("Info"), QStringLiteral("Voucher reprint cancelled by user."));
        disconnect(false);
        return;
    }
    status(QStringLiteral("Warn"), QStringLiteral("Reprinting voucher..."));
    // The slip comes from the chosen line alone, never from the client's last reply.
    TVoucherSlip slip;
    slip.Pin = row.Pin;
    // The serial and reference the original slip printed, which the sale kept on the line.
    slip.Serial = row.SwitchSerial;
    slip.Reference = row.SwitchReference;
    slip.Date = row.TranDate;
    slip.Amount = row.Amount;
    if (!savc_ReprintVoucher(slip)) {
        // The reason is copied before the dialog and the disconnect run, as either may change
        // LastErrorText.
        const QString reason = g.LastErrorText;
        const QString full = QStringLiteral("Voucher Re-Print FAILED\r") + reason;
        // Does not go through report(), which would add the client's status text; the cause of a
        // failed print is in LastErrorText.
        if (Report)
            Report(QStringLiteral("076T-004"), full, QStringLiteral("Print_BLUVoucher"));
        else
            sfg_ShowSystemError(QStringLiteral("076T-004"), full, kVoucherReprintsUnit,
                                QStringLiteral("Print_BLUVoucher"));
        status(QStringLiteral("Error"), QStringLiteral("Reprint failed."));
        disconnect(false);
        return;
    }
    status(QStringLiteral("Info"), QStringLiteral("Voucher reprinted successfully."));
    // Passing true replaces the success message with "Disconnected." once the session has closed.
    disconnect(true);
}

} // namespace till
