/*
 * Turns a stored document into printed slips. A caller fills the shared request behind PrintCtl();
 * sp_PrintControl then picks the form and the line order, reads header, lines and payments into
 * the same object, and runs the form's routine from a table keyed by form code, once per copy. The
 * routines take no arguments and find their data in that shared state, so the read has to come
 * before them. Payment slips and vouchers follow the first copy of an original print. A slip that
 * fails ends the request, and the form settings are cleared on the way out.
 */
#include "print/SysPrintControl.h"

#include "core/DataUTIL.h"
#include "core/MainMenu.h"
#include "core/NotInBuild.h"
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "print/SlipText.h"
#include "print/SysPrintOutput.h"
#include "print/SysPrtAccountReceipt.h"
#include "print/SysPrtCardSlip.h"
#include "print/SysPrtCardWithdrawal.h"
#include "print/SysPrtWallet.h"
#include "print/SysPrtQuote.h"
#include "print/SysPrtSlip01.h"
#include "print/SysPrtSlip05.h"
#include "print/SysPrtSlip12.h"
#include "print/SysRawPrint.h"
#include "print/SysReport.h"
#include "print/SysSlip.h"
#include "print/TillReceiptParts.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace till {

namespace {
// A form's routine and the line columns it reads (blank: every one).
struct Slip {
    // May be empty in a stored entry's type, so callers test it before the call.
    SlipRoutine routine;
    QString lineColumns;
};
// Built on first use and handed out by reference, so sp_RegisterSlipRoutine changes the same table
// the dispatcher looks in. An entry with {} for its columns makes the line read fetch all of them.
QHash<QString, Slip>& routines()
{
    // The built-in slips of this build.
    static QHash<QString, Slip> r = {
        {QStringLiteral("SLIP1"),
         {[] { return ss_Slip1_Print(QStringLiteral("N")); }, QLatin1String(receipt::kLineColumns)}},
        {QStringLiteral("SLIP12"), {ss_Slip12_Print, QLatin1String(receipt::kLineColumns)}},
        {QStringLiteral("SLIP5"), {ss_Slip5_PrintSecurityPass, {}}},
        {QStringLiteral("SLIPQUOTE"), {ss_Quote_Print, {}}},
        {QStringLiteral("SLIPORDER"), {ss_Order_Print, {}}},
        {QStringLiteral("REC01"), {sr_Rec01Print, {}}},
        {QStringLiteral("REC02"), {sr_Rec02Print, {}}},
        {QStringLiteral("POSCBK"), {scw_PrintStoredWithdrawal, {}}}};
    return r;
}
// Holds the replaceable card slip routine: the built-in one until sp_SetCardSlipRoutine assigns
// another. It can be set to an empty function, and calling that would throw, so
// sp_Print_PaymentSlips tests it first. walletSlips() works the same way.
SlipRoutine& cardSlips()
{
    static SlipRoutine r = [] { return ss_Slip_CreditCard_Print(); };
    return r;
}
SlipRoutine& walletSlips()
{
    static SlipRoutine r = [] { return ss_Slip_Wallet_Print(); };
    return r;
}

// The built-in slip codes; one without a routine is not part of this build.
bool isBuiltInCode(const QString& code)
{
    static const QStringList codes = {QStringLiteral("SLIP1"),     QStringLiteral("SLIP12"),    QStringLiteral("SLIP5"),
                                      QStringLiteral("SLIPQUOTE"), QStringLiteral("SLIPORDER"), QStringLiteral("REC01"),
                                      QStringLiteral("REC02"),     QStringLiteral("POSCBK")};
    return codes.contains(code);
}

// Types stored without lines.
bool hasNoLines(const QString& txTp)
{
    // A type in this list may be read with an empty line list; for other types readDocument stops
    // with PRT-04.
    static const QStringList types = {QStringLiteral("DEBPMX"), QStringLiteral("DEBPMT"), QStringLiteral("DEBPMR"),
                                      QStringLiteral("POSCBK"), QStringLiteral("POSWLD"), QStringLiteral("POSWLW")};
    return types.contains(txTp.trimmed(), Qt::CaseInsensitive);
}

// The configured slip a sale, a return or an account payment falls back to without a form.
QString fallbackForm(const QString& txTp)
{
    static const QStringList sales = {QStringLiteral("POSCSH"), QStringLiteral("POSCSR"), QStringLiteral("POSASL"),
                                      QStringLiteral("POSART")};
    static const QStringList payments = {QStringLiteral("DEBPMT"), QStringLiteral("DEBPMR")};
    // The type is trimmed and upper-cased first, so " poscsh " still finds the sale slip. A blank
    // answer means there is no fallback, and sp_PrintControl then reports PRT-01.
    const QString t = txTp.trimmed().toUpper();
    if (sales.contains(t))
        return Glob().SaleSlipForm.trimmed();
    if (payments.contains(t))
        return Glob().PaymentSlipForm.trimmed();
    return {};
}

// Tells "no form is set up" from a lookup that failed, by the start of the text in LastErrorText
// after sr_GetFormDetails. Only the first case may use the fallback slip. The match is on exact
// wording and case, so a changed message would switch the fallback off.
bool noFormFound(const QString& reason)
{
    return reason.startsWith(QLatin1String("No Default Price Form found for : ")) ||
           reason.startsWith(QLatin1String("NO Print Form Code was defined for Transaction Type : "));
}

// Every line column: a form may read any of them.
const char* const kAllLineColumns =
    "T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, T1.KitFunction, "
    "T1.KitPrint, T1.QtyDecimal, T1.TileItem, T1.SugSell, T1.BinLocation, T1.SuppCode, T2.Picker, "
    "T3.Description AS PickerName";

// Looks the code up exactly as given, case included. A built-in code whose routine was removed
// brings a warning, while any other unknown code, a blank one too, is passed over silently. Both
// answer true, so a form that consists of just a report still reaches sp_Print_Report.
bool runSlipRoutine(const QString& code)
{
    const auto it = routines().constFind(code);
    if (it != routines().constEnd() && it->routine)
        return it->routine();
    if (isBuiltInCode(code))
        sfg_ShowWarning(sfg_NotAvailableText(QStringLiteral("The print form \"") + code + QStringLiteral("\"")));
    return true;
}
} // namespace

// One object serves the whole program, so there is room for one request at a time: a print started
// from inside a slip routine would overwrite the fields of the one still running.
TPrintControl& PrintCtl()
{
    static TPrintControl c;
    return c;
}

// An existing entry of the same code is replaced, the built-in ones included. The code is stored
// as given but looked up trimmed, so it has to come without outer blanks.
void sp_RegisterSlipRoutine(const QString& formCode, SlipRoutine routine, const QString& lineColumns)
{
    if (routine)
        routines().insert(formCode, {std::move(routine), lineColumns.trimmed()});
    else
        routines().remove(formCode);
}

void sp_SetCardSlipRoutine(SlipRoutine routine) { cardSlips() = std::move(routine); }
void sp_SetWalletSlipRoutine(SlipRoutine routine) { walletSlips() = std::move(routine); }

// Resets what the form and the header supplied. The request fields, PrintOrderBy, PrintReprintMark
// and Document are left alone, which lets sp_PrintControl call this first without losing what the
// caller asked for.
void sp_Clear_PrintGlobals()
{
    TPrintControl& c = PrintCtl();
    c.PrintFormCode.clear();
    c.PrintReportName.clear();
    c.PrintFooterMessage.clear();
    c.PrintCopies = 1;
    c.PrintDirect = QStringLiteral("N");
    c.PrintCardTotal = 0;
    c.PrintWalletTotal = 0;
    c.PrintAccount.clear();
}

QString sp_LineOrderBy(const QString& code)
{
    // The position in this list is the code: "3" gives index 3, "T1.Food, T0.Description1".
    // Inserting an entry in the middle would change the meaning of stored codes, and a longer list
    // needs the upper bound below raised with it.
    static const char* const orders[] = {
        "T0.RecID",
        "T0.StockCode",
        "T0.Description1",
        "T1.Food, T0.Description1",
        "T1.Category1, T0.Description1",
        "T1.Category2, T0.Description1",
        "T1.Category3, T0.Description1",
        "T1.Category4, T0.Description1",
        "T0.LineNo",
    };
    if (code.size() == 1 && code[0] >= QLatin1Char('0') && code[0] <= QLatin1Char('8'))
        return QLatin1String(orders[code[0].unicode() - '0']);
    return {};
}

namespace {
// Text order matters here: "9" sorts after "8" and gives T0.RecID, but "12" sorts before it and
// gives blank, as does an empty parameter. Blank means the lines are read without an ORDER BY.
QString orderFromParam(const QString& pos15)
{
    const QString ordered = sp_LineOrderBy(pos15);
    if (!ordered.isEmpty())
        return ordered;
    // A parameter past the table, in text order, keeps the lines as they were written.
    if (QString::compare(pos15, QStringLiteral("8")) > 0)
        return QStringLiteral("T0.RecID");
    return {};
}
} // namespace

namespace {
QString lineColumnsFor(const TPrintControl& c)
{
    // A report beside the form may read any column.
    const auto it = routines().constFind(c.PrintFormCode.trimmed());
    // The short column list is used when the form has a routine with registered columns and no
    // report goes with it. The end test must stay ahead of the two that look into the entry, since
    // the end iterator must not be dereferenced.
    if (!c.PrintReportName.trimmed().isEmpty() || it == routines().constEnd() || !it->routine ||
        it->lineColumns.isEmpty())
        return QLatin1String(kAllLineColumns);
    // The prepaid vouchers printed after a sale read theirs from the same lines.
    return it->lineColumns + QStringLiteral(", T0.LineNotes, T0.SapDocNo, T0.CreditNoteReason");
}

bool readDocument(const QString& lineColumns)
{
    TPrintControl& c = PrintCtl();
    SysGlobals& g = Glob();
    // This type is not read from the tables: the call succeeds and leaves Document, the account
    // and the totals as they were.
    if (c.PrintTxTp.compare(QLatin1String("POSLBS"), Qt::CaseInsensitive) == 0)
        return true;
    const QString routine = QStringLiteral("sp_Read_Document");
    // Starts from an empty document, so a read that fails halfway cannot leave lines or payments
    // of the previous one beside the new header.
    c.Document = PrintDocument{};

    PrintRows headers;
    QString error;
    if (!sp_ReadPrintRows(
            SqlStatement(
                QStringLiteral("SELECT * FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
                {g.SessionCO, g.DebtorBranch, c.PrintTxTp, c.PrintDocNo}),
            headers, error)) {
        g.LastErrorText = QStringLiteral("Error Reading DOCHeader\r") + error;
        sfg_ShowSystemError(QStringLiteral("PRT-03"), g.LastErrorText, kPrintControlUnit, routine);
        return false;
    }
    if (headers.isEmpty()) {
        g.LastErrorText = QStringLiteral("Document NOT FOUND : [") + c.PrintTxTp + QStringLiteral("] #") + c.PrintDocNo;
        sfg_ShowSystemError(QStringLiteral("PRT-02"), g.LastErrorText, kPrintControlUnit, routine);
        return false;
    }
    c.Document.hasHeader = true;
    c.Document.header = headers.first();
    const PrintRow& h = c.Document.header;
    // Copied out of the header because later steps work on these fields: the account goes to the
    // report request, and the two totals decide whether payment slips print. sp_Clear_PrintGlobals
    // resets them, so it has to run before this read.
    c.PrintAccount = h.at("Account").toString();
    c.PrintCardTotal = h.at("CreditCards").toDouble();
    c.PrintWalletTotal = h.at("Wallets").toDouble();

    // The joins are outer joins, so a line whose stock item, bin or picker is not on file is still
    // read, with those columns null.
    QString sql =
        QStringLiteral("SELECT ") + lineColumns +
        QStringLiteral(
            " FROM DOCDetails T0 "
            "LEFT OUTER JOIN STKMaster T1 ON T1.CO = T0.CO AND T1.Branch = ? AND T1.StockCode = T0.StockCode "
            "AND T1.LinkCode = T0.LinkCode "
            "LEFT OUTER JOIN STKBinLoc T2 ON T2.CO = T0.CO AND T2.Branch = ? AND T2.WH = T0.WH AND T2.BinLoc = "
            "T1.BinLocation "
            "LEFT OUTER JOIN SYSCodeMaster T3 ON T3.CO = T0.CO AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker "
            "WHERE T0.CO = ? AND T0.Branch = ? AND T0.TxTp = ? AND T0.DocNo = ?");
    if (!c.PrintOrderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + c.PrintOrderBy; // from the fixed table, never outside text
    // The values follow the question marks in text order: the two stock branches belong to the
    // joins on T1 and T2, the other four to the WHERE.
    if (!sp_ReadPrintRows(
            SqlStatement(sql, {g.StockBranch, g.StockBranch, g.SessionCO, g.DebtorBranch, c.PrintTxTp, c.PrintDocNo}),
            c.Document.lines, error)) {
        sfg_ShowSystemError(QStringLiteral("PRT-05"), QStringLiteral("Error Reading DOCDETAILS\r") + error,
                            kPrintControlUnit, routine);
        return false;
    }
    if (c.Document.lines.isEmpty() && !hasNoLines(c.PrintTxTp)) {
        sfg_ShowSystemError(QStringLiteral("PRT-04"),
                            QStringLiteral("Document Details Lines NOT FOUND : [") + c.PrintTxTp +
                                QStringLiteral("] #") + c.PrintDocNo,
                            kPrintControlUnit, routine);
        return false;
    }

    // DocNo comes before TxTp in this statement, unlike the two above, and the values are bound in
    // that order. A document without payments is not an error.
    if (!sp_ReadPrintRows(
            SqlStatement(
                QStringLiteral(
                    "SELECT * FROM DOCPayments WHERE CO = ? AND Branch = ? AND DocNo = ? AND TxTp = ? ORDER BY RecID"),
                {g.SessionCO, g.DebtorBranch, c.PrintDocNo, c.PrintTxTp}),
            c.Document.payments, error)) {
        sfg_ShowSystemError(QStringLiteral("PRT-06"), QStringLiteral("Error Reading DOCPAYMENTS\r") + error,
                            kPrintControlUnit, routine);
        return false;
    }
    return true;
}
} // namespace

// Reads all line columns whatever form code is set, while sp_PrintControl passes the list
// lineColumnsFor picked.
bool sp_Read_Document() { return readDocument(QLatin1String(kAllLineColumns)); }

// The card slips go first, and if they fail the wallet slips are not tried. A missing routine
// brings a warning but does not count as a failure, so the print goes on.
bool sp_Print_PaymentSlips(double& cardTotal, double& walletTotal)
{
    bool ok = true;
    if (cardTotal > 0) {
        // With BRANCH 41 "Y" CardSlipOffline keeps the value it has; otherwise USER 132 sets it to
        // 1 for "Y" and 0 for anything else, before the card routine runs.
        if (sfg_GetTillParam(QStringLiteral("BRANCH"), 41).trimmed() != QLatin1String("Y"))
            Glob().CardSlipOffline = sfg_GetTillParam(QStringLiteral("USER"), 132) == QLatin1String("Y") ? 1 : 0;
        if (cardSlips())
            ok = cardSlips()();
        else
            sfg_ShowWarning(sfg_NotAvailableText(QStringLiteral("Printing card payment slips")));
    }
    if (ok && walletTotal > 0) {
        if (walletSlips())
            ok = walletSlips()();
        else
            sfg_ShowWarning(sfg_NotAvailableText(QStringLiteral("Printing wallet payment slips")));
    }
    // The totals are the caller's own variables. They are zeroed after the routines have run, on
    // failure too, so a second call with them prints nothing.
    cardTotal = 0;
    walletTotal = 0;
    return ok;
}

bool sp_Print_RawText(const QString& base64Text)
{
    // Strict decoding: a character outside the base64 alphabet fails the whole text instead of
    // being skipped. This happens before the printer is opened, so a bad text starts no print job.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64Text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        Glob().LastErrorText = QStringLiteral("The voucher text is not base64.");
        return false;
    }
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    if (!printer.OpenDevice()) {
        Glob().LastErrorText = printer.lastError();
        return false;
    }
    printer.WriteString(esc::kInitialise);
    sp_WriteOutsideSlip(printer, *decoded);
    ss_BlankLine(printer);
    // Initialised again because the outside text may have left emphasis, alignment or size
    // switched on. The blank lines that follow move the text on before the cut.
    printer.WriteString(esc::kInitialise);
    for (int i = 0; i < 5; ++i)
        ss_BlankLine(printer);
    printer.WriteString(esc::kCut);
    ss_BlankLine(printer);
    if (!printer.CloseDevice()) {
        Glob().LastErrorText = printer.lastError();
        return false;
    }
    return true;
}

// Matches on the audit text itself, so all rows with the same reason go together. The branch is
// the session's and the type is that of the open document, not PrintTxTp.
bool sp_Delete_CreditNoteAudit(const QString& reason)
{
    SysGlobals& g = Glob();
    SqlBatch batch;
    batch.add(QStringLiteral(
                  "DELETE FROM SysAudit WHERE CO = ? AND Branch = ? AND ModCode = ? AND FormCode = ? AND NewText = ?"),
              {g.SessionCO, g.SessionBranch, g.ModuleCode, CurrentDocument().Header.TxTp, reason});
    return tData().til_ExecSQL(batch, true);
}

bool sp_Print_RAVouchers()
{
    const TPrintControl& c = PrintCtl();
    // A copy, so the loop does not depend on Document staying unchanged while vouchers print and
    // warnings are shown.
    const PrintRows lines = c.Document.lines;
    for (const PrintRow& line : lines) {
        const QString notes = line.at("LineNotes").toString();
        // Positions count from 1: "123456789R" qualifies, a number shorter than ten characters
        // does not.
        if (sfg_CharAt(line.at("SAPDocNo").toString(), 10) == QLatin1String("R") && !notes.trimmed().isEmpty()) {
            QJsonParseError err{};
            const QJsonDocument json = QJsonDocument::fromJson(notes.toUtf8(), &err);
            if (err.error == QJsonParseError::NoError && json.isObject()) {
                // A missing PrintString, or one that is not a string, reads as blank: nothing is
                // printed and no warning appears.
                const QString printString = json.object().value(QLatin1String("PrintString")).toString();
                if (!printString.trimmed().isEmpty() && !sp_Print_RawText(printString))
                    sfg_ShowWarning(QLatin1String(kRAVoucherFailed) + Glob().LastErrorText);
                const QString reason = line.value(QStringLiteral("CreditNoteReason")).toString();
                if (!reason.trimmed().isEmpty())
                    sp_Delete_CreditNoteAudit(reason);
            } else {
                sfg_ShowWarning(QLatin1String(kRAVoucherFailed) + QStringLiteral("The voucher's notes are not JSON."));
            }
        }
    }
    // A voucher that fails is warned about above and does not end the request, so the remaining
    // lines and copies still get their turn.
    return true;
}

bool sp_MayHaveRAVouchers()
{
    const TPrintControl& c = PrintCtl();
    const SysGlobals& g = Glob();
    // Wider than the print's own test (any case, notes of blanks): a line it finds is printed
    // or passed over there, as before.
    TillQuery q(
        QStringLiteral("SELECT 1 AS Found FROM DOCDetails WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? "
                       "AND SUBSTR(SAPDocNo, 10, 1) = 'R' AND LineNotes <> '' LIMIT 1"),
        {g.SessionCO, g.DebtorBranch, c.PrintTxTp, c.PrintDocNo});
    return !q.open() || q.next();
}

bool sp_Print_Report()
{
    TPrintControl& c = PrintCtl();
    if (!sp_Create_Output_Tables())
        return true;
    PrintOutputRequest request;
    request.PrintTxTp = c.PrintTxTp;
    request.PrintDocNo = c.PrintDocNo;
    request.PrintDocType = c.PrintDocType;
    request.PrintReprintMark = c.PrintReprintMark;
    request.FormTxTp = PrintForm().TxTp;
    request.FooterMessage = c.PrintFooterMessage;
    // The request names two documents, the printed one and the open one; they can differ, for
    // instance when a stored document is re-printed.
    request.CurrentTxTp = CurrentDocument().Header.TxTp;
    request.CurrentDocNo = CurrentDocument().Header.DocNo;
    QString account;
    if (!sp_Create_Load_Output_Table(c.Document, request, account))
        return true;
    sr_RunReport(QStringLiteral("TIL"), c.PrintFormCode, QString(), c.PrintDirect);
    // Dropped after sr_RunReport has returned, since the tables are there for the report.
    sp_Drop_Output_Tables();
    return true;
}

bool sp_PrintControl()
{
    TPrintControl& c = PrintCtl();
    SysGlobals& g = Glob();
    // A request without a type or number counts as done. The re-print flag is still reset, so it
    // cannot mark the next request.
    if (c.PrintTxTp.trimmed().isEmpty() || c.PrintDocNo.trimmed().isEmpty()) {
        c.PrintIsReprint = false;
        return true;
    }
    bool ok = true;
    // Ends the one-time parts of a request. PrintTxTp, PrintDocNo and PrintLineOrder keep their
    // values, so a caller who wants the default line order has to blank PrintLineOrder.
    auto finish = [&c]() {
        sp_Clear_PrintGlobals();
        c.PrintDocType.clear();
        c.PrintIsReprint = false;
    };
    // The fallback branch below sets just the code and the copies; it relies on this reset for a
    // blank report name and footer and for PrintDirect "N".
    sp_Clear_PrintGlobals();
    c.PrintCopies = 1;
    c.PrintReportName.clear();
    c.PrintFooterMessage.clear();

    // The caller's line order wins over POS parameter 15. The two treat "9" differently: from the
    // caller it gives no ORDER BY, from the parameter T0.RecID.
    c.PrintOrderBy = c.PrintLineOrder.trimmed().isEmpty() ? orderFromParam(sfg_GetTillParam(QStringLiteral("POS"), 15))
                                                          : sp_LineOrderBy(c.PrintLineOrder.trimmed());

    PrintForm().TxTp = c.PrintTxTp;
    if (sr_GetFormDetails()) {
        const TPrintForm& f = PrintForm();
        c.PrintFormCode = f.FormCode;
        c.PrintCopies = f.PrtCopies;
        c.PrintReportName = f.ReportName;
        c.PrintFooterMessage = f.MessageText;
        c.PrintDirect = f.DirectPrint;
    } else if (noFormFound(g.LastErrorText) && !fallbackForm(c.PrintTxTp).isEmpty()) {
        // A till without print forms still prints its configured slip: once, without a footer.
        c.PrintFormCode = fallbackForm(c.PrintTxTp);
        c.PrintCopies = 1;
    } else {
        const QString reason = QStringLiteral("Error Reading Form Details\r") + g.LastErrorText;
        sfg_ShowSystemError(QStringLiteral("PRT-01"), reason, kPrintControlUnit, QStringLiteral("sp_PrintControl"));
        finish();
        // The caller gets the same text the dialog showed, prefix included.
        g.LastErrorText = reason;
        return false;
    }

    ss_SlipPrinterName();
    // Has to follow the form lookup, which sets PrintDirect, or the form's value would overrule
    // the user's access right.
    if (sfg_GetUserAccess(QStringLiteral("TIL"), 123) == QLatin1String("Y"))
        c.PrintDirect = QStringLiteral("N");

    // lineColumnsFor looks at the form code and the report name, so both must be settled by now.
    if (!readDocument(lineColumnsFor(c))) {
        const QString reason = g.LastErrorText;
        finish();
        g.LastErrorText = reason;
        return false;
    }
    // The report is named after the document printed, which need not be the open one.
    ReportRequest().DocNo = c.PrintDocNo.trimmed();
    // Set after the read, because the account comes from the header.
    ReportRequest().Account = c.PrintAccount;

    c.PrintReprintMark = c.PrintIsReprint ? QStringLiteral("Y") : QStringLiteral("N");
    const QString code = c.PrintFormCode.trimmed();
    // With 3 copies of an original, copy 1 carries mark "N" and is followed by the payment slips;
    // copies 2 and 3 carry "Y" and skip them. With 0 copies the loop is not entered and the answer
    // is true.
    for (int copy = 1; ok && copy <= c.PrintCopies; ++copy) {
        if (copy > 1) {
            c.PrintIsReprint = true;
            c.PrintReprintMark = QStringLiteral("Y");
        }
        ok = runSlipRoutine(code);
        if (ok && !c.PrintReportName.trimmed().isEmpty())
            ok = sp_Print_Report();
        if (ok && !c.PrintIsReprint) {
            // With BRANCH 41 "Y" the account receipts print their card slips themselves.
            if ((code == QLatin1String("REC01") || code == QLatin1String("REC02")) &&
                sfg_GetTillParam(QStringLiteral("BRANCH"), 41).trimmed() == QLatin1String("Y"))
                c.PrintCardTotal = 0;
            ok = sp_Print_PaymentSlips(c.PrintCardTotal, c.PrintWalletTotal);
            // The type tested is that of the open document, not of the printed one: vouchers print
            // when the open one is a POSCSH or POSASL.
            const QString current = CurrentDocument().Header.TxTp.trimmed().toUpper();
            if (ok && sfg_GetTillParam(QStringLiteral("SYS"), 153) == QLatin1String("Y") &&
                (current == QLatin1String("POSCSH") || current == QLatin1String("POSASL")))
                ok = sp_Print_RAVouchers();
        }
    }
    const QString reason = g.LastErrorText;
    finish();
    if (!ok)
        g.LastErrorText = reason;
    return ok;
}

void sp_ReprintDocument(const QString& txTp, const QString& docNo)
{
    TPrintControl& c = PrintCtl();
    c.PrintTxTp = txTp;
    c.PrintDocNo = docNo;
    // Blank, so that POS parameter 15 decides the order and not a value left by an earlier
    // request.
    c.PrintLineOrder.clear();
    c.PrintIsReprint = true;
    if (!sp_PrintControl())
        sfg_ShowWarning(ss_SlipNotPrinted(Glob().LastErrorText));
}

void sp_InstallPrintControl() { sst_SetReprintRunner(sp_ReprintDocument); }

} // namespace till
