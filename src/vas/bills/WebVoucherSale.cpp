/*
 * Sells the vouchers gathered on the grid as one cash sale, from the audit row to the printed
 * slips. WriteAudit and AddGridLine take a voucher from the portal's response fields; Proceed
 * checks, asks and runs ProcessSale, whose steps fill the shared CurrentDocument(), write the
 * working tables, take the tender, write the vouchers and store the final document. m_stage
 * remembers how far the sale got, so pressing again after the tender resumes at the failed step
 * without tendering twice. m_saleRows fixes how many rows from the top belong to the sale, and
 * vouchers arriving later wait for the next one.
 */
#include "vas/bills/WebVoucherSale.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/Lookups.h"
#include "core/PoleDisplay.h"
#include "core/SqlBatch.h"
#include "core/StoreOutcome.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/UnsettledCommit.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "print/SysPrintControl.h"
#include "print/SysSlip.h"
#include "vas/prepaid/flow/VasSaleFlow.h"
#include "vas/prepaid/flow/VasTaxInvoice.h"

#include <QDir>
#include <QFile>

namespace till {

namespace {

const QString kPOSCSH = QStringLiteral("POSCSH");
const QString kY = QStringLiteral("Y");

QString param(const char* code, int number) { return sfg_GetTillParam(QLatin1String(code), number); }

// Today's rate for code "S" or "Z", the same choice of code that WriteTempDocuments stores on the
// line.
double vatRate(bool hasVat)
{
    return sfg_GetVatRate(hasVat ? QStringLiteral("S") : QStringLiteral("Z"), sfg_DateString());
}

QString amount(double value) { return QString::number(value, 'f', 2); }

QString checkText(bool ticked) { return ticked ? QStringLiteral("True") : QStringLiteral("False"); }

// Nineteen values bound by position. ProcessGridLines binds the ten up to MessageType, then
// PrintString by itself, then the other eight, so a change of column order must be made there too.
const QString kVoucherInsert = QStringLiteral(
    "INSERT INTO TempVouchers (CO, Branch, TxTp, TillNo, DocNo, Account, TranDate, LineNo, Status, MessageType, "
    "PrintString, Cost, HasVAT, Value, VariableRate, VoucherCode, VoucherName, Voidable, SerialNo) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kVouchersOfSale =
    QStringLiteral("SELECT 1 FROM TempVouchers WHERE CO = ? AND Branch = ? AND TxTp = ? AND TillNo = ? AND DocNo = ?");
const QString kVouchersNotKnown = QStringLiteral(
    "The till database could not confirm that the sale's vouchers were written.\rPress PROCEED again: the till "
    "looks them up first and writes them only when they are not there (nothing is tendered again).\r\r%1");
// NewText is matched with the voucher's identifier, which limits the delete to that voucher's own
// audit row.
const QString kAuditDelete =
    QStringLiteral("DELETE FROM SysAudit WHERE CO = ? AND Branch = ? AND ModCode = ? AND FormCode = ? AND NewText = ?");
// Shared by the three reads of ReadLocalDocument, which bind company, branch, till, type and
// document number in this order.
const QString kStoredKey =
    QStringLiteral(" WHERE CO = ? AND SourceBranch = ? AND TillNo = ? AND TxTp = ? AND DocNo = ?");

} // namespace

// The row keeps its own values, so the next message read into the response fields leaves vouchers
// already on the grid unchanged.
TWebVoucherRow swv_RowOf(const TWebVoucherResponse& r)
{
    TWebVoucherRow row;
    row.VoucherCode = r.sVoucherCode;
    row.VoucherName = r.sVoucherName;
    row.Amount = r.sValue;
    row.HasVAT = r.sHasVAT;
    row.IsVariable = r.sVariableRate;
    row.Cost = r.sCost;
    row.IsVoidable = r.sVoidable;
    row.PrintString = r.sPrintString;
    row.SerialNo = r.sSerialNo;
    row.MessageType = r.sMessageType;
    row.Response = r.sResponse;
    row.Barcode = r.sBarcode;
    row.UUID = r.sUUID;
    return row;
}

TWebVoucherTotals swv_SumLineTotals(const QList<TWebVoucherRow>& rows)
{
    TWebVoucherTotals t;
    for (const TWebVoucherRow& row : rows) {
        const double a = row.Amount;
        const double r = vatRate(row.HasVAT);
        double vat = 0, excl = a;
        // Without VAT, or at a zero rate, the whole amount counts as exclusive and the VAT stays
        // zero.
        if (row.HasVAT && r > 0) {
            vat = sfg_RoundValue(2, a * r / (r + 100));
            excl = sfg_RoundValue(2, a - vat);
        }
        t.sHSubTotal += excl;
        t.sHTotalVAT += vat;
        t.sHTotal += a;
    }
    // Adding binary fractions leaves tiny remainders, and callers compare these figures with zero
    // and store them, so the sums are rounded once more.
    t.sHSubTotal = sfg_RoundValue(2, t.sHSubTotal);
    t.sHTotalVAT = sfg_RoundValue(2, t.sHTotalVAT);
    t.sHTotal = sfg_RoundValue(2, t.sHTotal);
    return t;
}

// ---- the log ----

TWebSaleLog::TWebSaleLog()
{
    // The name is fixed once per log object, so each Save writes to the same file.
    m_file = Glob().LogsPath + QStringLiteral("racellular-") + sfg_TimeStamp17() + QStringLiteral(".log");
}

// Level 2 with direction 1 starts the line with "! <- [". Values outside 0 to 2 are brought to the
// nearest end, which keeps the table lookups in range. Lines below level 2 stay in memory until
// the next Save; an error line saves at once, so the steps before it reach the disk with it.
void TWebSaleLog::AddLogLine(const QString& text, int level, int direction)
{
    static const char* const levels[] = {" ", "? ", "! "};
    static const char* const directions[] = {" ", "<- ", "-> "};
    const QDateTime now = Clock::now();
    const QString line = QString::fromLatin1(levels[qBound(0, level, 2)]) +
                         QString::fromLatin1(directions[qBound(0, direction, 2)]) + QLatin1Char('[') +
                         sfg_DateText(now.date()).right(5) + QLatin1Char('-') +
                         now.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("] ") + text;
    m_lines << line;
    if (level == 2)
        Save();
}

// Rewrites the file from all lines held, so repeated saves do not duplicate anything. AddLogLine
// and Proceed ignore a false result, so a log that cannot be written does not stop a sale.
bool TWebSaleLog::Save() const
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QFile file(m_file);
    if (!sfg_OpenLogFile(file, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    file.write(m_lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return true;
}

// ---- the sale ----

TWebVoucherSale::TWebVoucherSale(TWebVasPortal& p) : portal(p) {}

// The counter rises with each report, so the third error of this object shows as "080T-3"; the
// number tells the order of errors, not their kind. The log line is written before the dialog
// opens.
void TWebVoucherSale::ReportError(const QString& text, const QString& routine, bool logged)
{
    ++sErrorCounter;
    if (logged)
        AddLogLine(text, 2, 1);
    sfg_ShowSystemError(QStringLiteral("080T-%1").arg(sErrorCounter), text, kWebUnit, routine);
}

// The stock item is settled first, because BuildAudit makes its row from the response fields. Only
// a failed BuildAudit opens a dialog here; the other two failures are logged and left to the
// caller through the false result.
bool TWebVoucherSale::WriteAudit()
{
    const TWebVoucherResponse& r = portal.r;
    AddLogLine(QStringLiteral("WriteAudit: Writing audit for voucher code \"%1\"").arg(r.sVoucherCode));
    QString error;
    if (!portal.VerifyVoucherCode(r.sBarcode, r.sVoucherCode, error)) {
        AddLogLine(
            QStringLiteral("WriteAudit: Failed to verfiy voucher code \"%1\". Reason: %2").arg(r.sVoucherCode, error));
        return false;
    }
    SqlBatch batch;
    if (!portal.BuildAudit(batch, error)) {
        ReportError(error, QStringLiteral("WriteAudit"), false);
        return false;
    }
    if (!tData().til_ExecSQL(batch, false)) {
        AddLogLine(QStringLiteral("WriteAudit: Failed to write voucher audit \"%1\". Reason: %2")
                       .arg(r.sVoucherCode, Glob().LastErrorText));
        return false;
    }
    AddLogLine(QStringLiteral("WriteAudit: Voucher audit for \"%1\" written successfully.").arg(r.sVoucherCode));
    return true;
}

void TWebVoucherSale::AddGridLine()
{
    AddLogLine(QStringLiteral("AddGridLine: Starting to add a new grid line."));
    rows << swv_RowOf(portal.r);
    SumLineTotals();
    AddLogLine(QStringLiteral("AddGridLine: Line totals updated successfully."));
    // The voucher is issued but not yet sold, so closing stays blocked until Proceed has emptied
    // the grid.
    portal.r.sCanClose = false;
}

void TWebVoucherSale::SumLineTotals()
{
    AddLogLine(QStringLiteral("SumLineTotals: Starting to calculate line totals."));
    // Covers the whole grid, including vouchers that arrived after a sale began; CalculateTotals
    // sums only the sale's own rows.
    totals = swv_SumLineTotals(rows);
    AddLogLine(QStringLiteral("SumLineTotals: Calculated totals - \rSub Total: %1\rTotal VAT: %2\rTotal: %3")
                   .arg(amount(totals.sHSubTotal), amount(totals.sHTotalVAT), amount(totals.sHTotal)));
}

// Leaving is allowed only with an empty grid, since each row is an issued voucher that has not
// been sold.
bool TWebVoucherSale::Abort()
{
    if (rows.isEmpty())
        return true;
    ReportError(kWebVouchersExist, QStringLiteral("btnCancelClick"), true);
    portal.r.sCanClose = false;
    return false;
}

// A row outside the grid, a print text that does not decode and a voucher without a PIN line all
// end as an empty PIN and give the same error.
QString TWebVoucherSale::CopyPin(int row)
{
    AddLogLine(QStringLiteral("btnCopyPinClick: Starting to copy PIN."));
    QString pin;
    if (row >= 0 && row < rows.size())
        pin = swp_PinFromPrintText(swp_DecodePrintString(rows.at(row).PrintString)).trimmed();
    if (pin.isEmpty()) {
        ReportError(kWebNoPin, QStringLiteral("btnCopyPinClick"), true);
        return {};
    }
    // Only the mask goes into the log; the PIN itself leaves through the return value.
    AddLogLine(QStringLiteral("btnCopyPinClick: PIN copied to clipboard: ") + kMaskedPrintText);
    return pin;
}

// ---- COMPLETE SALE ----

bool TWebVoucherSale::Proceed()
{
    // A false result leaves the rows on the grid, so the user can press again; what happens then
    // depends on the stage ProcessSale reached.
    AddLogLine(QStringLiteral("btnProceedClick: Starting to process voucher sale."));
    if (!Validation()) {
        AddLogLine(QStringLiteral("btnProceedClick: Validation failed. Exiting procedure."));
        return false;
    }
    // A caller that has set AskYesNo answers the question itself; otherwise the till's own dialog
    // is shown.
    if (!(AskYesNo ? AskYesNo(kWebAskTitle, kWebAskText) : sfg_AskYesNo(kWebAskTitle, kWebAskText))) {
        AddLogLine(QStringLiteral("btnProceedClick: User canceled the transaction."));
        return false;
    }
    if (!ProcessSale()) {
        AddLogLine(QStringLiteral("btnProceedClick: Sale processing failed. Exiting procedure."));
        return false;
    }
    // The rows the sale was tendered for leave the grid; a voucher the portal issued since
    // stays for a sale of its own.
    rows = rows.mid(m_saleRows);
    // With three rows in the sale and a fourth issued meanwhile, the cut leaves just the fourth.
    // The count may go to zero only after the cut, which depends on it.
    m_saleRows = 0;
    SumLineTotals();
    AddLogLine(QStringLiteral("btnProceedClick: Sale lines grid cleared."));
    portal.r.sCanClose = rows.isEmpty();
    AddLogLine(QStringLiteral("btnProceedClick: Voucher sale processed successfully. Form closed with mrOK."));
    // Ordinary lines do not save themselves, so without this a sale free of errors would leave no
    // log file.
    log.Save();
    return true;
}

// An empty grid sums to zero and is refused by the same test, so no separate check for rows is
// needed.
bool TWebVoucherSale::Validation()
{
    AddLogLine(QStringLiteral("Validation: Starting validation."));
    if (totals.sHTotal <= 0) {
        ReportError(kWebZeroTotal, QStringLiteral("Validation"), true);
        return false;
    }
    AddLogLine(QStringLiteral("Validation: Validation completed successfully."));
    return true;
}

// Each step that succeeds moves m_stage on, and a failed one leaves it where it was. If
// ProcessGridLines fails, the stage stays HeaderUpdated, and the next press skips the tender and
// the header update and starts again with the vouchers.
bool TWebVoucherSale::ProcessSale()
{
    AddLogLine(QStringLiteral("ProcessSale: Starting sale process."));
    const auto fail = [this](const char* line) {
        AddLogLine(QString::fromLatin1(line));
        return false;
    };
    // Working counts as not begun: no tender was accepted, so the sale is rebuilt from the grid
    // with cleared tables and a new temporary number.
    if (m_stage == Stage::None || m_stage == Stage::Working) {
        if (!InitializeSale())
            return fail("ProcessSale: Sale initialization failed.");
        if (!CalculateTotals())
            return fail("ProcessSale: Totals calculation failed.");
        if (!WriteTempDocuments())
            return fail("ProcessSale: Writing temporary documents failed.");
        if (!ShowTenderForm())
            return fail("ProcessSale: Tender form process failed.");
        // Set directly after the tender, before any later step can fail; otherwise a retry would
        // ask the customer to pay again.
        m_stage = Stage::Tendered;
    }
    if (m_stage == Stage::Tendered) {
        if (!UpdateHeaderTotals())
            return fail("ProcessSale: Updating header totals failed.");
        m_stage = Stage::HeaderUpdated;
    }
    if (m_stage == Stage::HeaderUpdated) {
        if (!ProcessGridLines())
            return fail("ProcessSale: Processing grid lines failed.");
        m_stage = Stage::VouchersWritten;
    }
    // Not tied to a stage, because at this point the vouchers are written, either just now or in
    // an earlier attempt.
    if (!CompleteTransaction())
        return fail("ProcessSale: Completing transaction failed.");
    // Lets the next Proceed start a new sale instead of completing this one a second time.
    m_stage = Stage::None;
    AddLogLine(QStringLiteral("ProcessSale: Sale process completed successfully."));
    return true;
}

bool TWebVoucherSale::InitializeSale()
{
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    // Whatever an earlier sale or a broken-off attempt left in the working tables and in the
    // shared document is removed before the new header is filled.
    st_Clear_TempTables(kY, kY, kY);
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    m_stage = Stage::None;
    // The sale is of the rows on the grid now; a voucher the portal issues later waits for
    // a sale of its own.
    m_saleRows = int(rows.size());
    TempDocNo.clear();
    FinalDocNo.clear();
    // A number kept from an earlier completion belongs to that sale; left in place,
    // CompleteTransaction would look it up for this one.
    m_drawnDocNo.clear();
    Document = PrintDocument();
    AddLogLine(QStringLiteral("InitializeSale: Sale initialization process started."));
    AddLogLine(QStringLiteral("InitializeSale: Temporary files and tables cleared."));
    AddLogLine(QStringLiteral("InitializeSale: Header, detail, payment, and BluPayment fields cleared."));

    TDocHeaderGroup& h = doc.Header;
    h.TxTp = kPOSCSH;
    h.TranDate = sfg_DateString();
    QString error;
    // Besides proving that the item can be read, this loads the current line whose CostDecimal
    // CalculateTotals rounds with, so it must follow st_Clear_Detail and come before that step.
    if (!portal.GetStockData(portal.r.sStockCode, portal.r.sLinkCode, error)) {
        AddLogLine(QStringLiteral("InitializeSale: Failed to retrieve stock data. Reason: ") + error);
        return false;
    }
    h.DrCr = QStringLiteral("D");
    h.TillNo = g.SessionTillNo;
    h.Details = kWebSaleDetails;
    h.PaymentDate = h.TranDate;
    h.SalesRep = g.SessionSalesRepCode;
    h.Account = g.DefaultCashAccount;
    h.ModCode = QStringLiteral("POS");
    QString description;
    // A missing description is tolerated; the sale goes on without one.
    if (sld_GetTxTpDesc(h.TxTp, description))
        h.TxTpDesc = description;
    h.CashUpnumber = g.SessionCashupNo;
    h.WH = param("BRANCH", 1);
    AddLogLine(QStringLiteral("InitializeSale: Transaction description retrieved and set."));
    AddLogLine(QStringLiteral("InitializeSale: Retrieving default cash sales account."));

    bool found = false;
    // A failed read and an account that does not exist are told apart for the log, but both stop
    // the sale before anything is tendered.
    if (!su_ReadDebMst(g.DefaultCashAccount, found)) {
        AddLogLine(QStringLiteral("InitializeSale: Failed to retrieve default cash sales account data."));
        AddLogLine(QStringLiteral("InitializeSale: ") + g.LastErrorText);
        return false;
    }
    if (!found) {
        AddLogLine(QStringLiteral("InitializeSale: Failed to retrieve default cash sales account."));
        return false;
    }
    su_ReadDebMstFields();
    AddLogLine(QStringLiteral("InitializeSale: Default cash sales account retrieved - Account: ") + h.Account +
               QStringLiteral(", Name: ") + h.Name);
    AddLogLine(QStringLiteral("InitializeSale: Debtor master fields loaded."));
    AddLogLine(QStringLiteral("InitializeSale: Sale initialization completed successfully."));
    // Reached only when the whole set-up succeeded; the early returns above leave the stage at
    // None.
    m_stage = Stage::Working;
    return true;
}

// Fills the header from the sale's own rows, not from the totals on display, which may already
// include a voucher issued later.
bool TWebVoucherSale::CalculateTotals()
{
    AddLogLine(QStringLiteral("CalculateTotals: Calculating header totals."));
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    const QList<TWebVoucherRow> sale = saleRows();
    const TWebVoucherTotals t = swv_SumLineTotals(sale);
    // The choice is made for the sale as a whole: as soon as one row carries VAT, the full total
    // is entered as taxable.
    h.TotalTaxable = h.TotalExempt = 0;
    if (t.sHTotalVAT == 0)
        h.TotalExempt = t.sHTotal;
    else
        h.TotalTaxable = t.sHTotal;
    // The decimals come from the item InitializeSale loaded and apply to the cost of each row.
    const int costDecimals = doc.Line.CostDecimal;
    double costExcl = 0, costIncl = 0;
    for (const TWebVoucherRow& row : sale) {
        const double c = row.Cost;
        const double r = vatRate(row.HasVAT);
        if (row.HasVAT) {
            // The cost includes VAT: 92.00 at 15% holds 12.00, leaving 80.00. At a zero rate the
            // formula gives zero and the cost stays whole.
            const double vat = sfg_RoundValue(costDecimals, c * r / (r + 100));
            costExcl += sfg_RoundValue(costDecimals, c - vat);
        } else {
            costExcl += c;
        }
        costIncl += c;
    }
    h.TotalCostExcl = sfg_RoundValue(2, costExcl);
    h.TotalCostIncl = sfg_RoundValue(2, costIncl);
    // Both sides are without VAT: a voucher sold at 115.00 and costing 92.00, at 15%, leaves
    // 100.00 less 80.00, a profit of 20.00.
    h.Profit = sfg_RoundValue(2, t.sHSubTotal - h.TotalCostExcl);
    h.TotalIncl = t.sHTotal;
    h.TotalVAT = t.sHTotalVAT;
    h.TotalExcl = t.sHSubTotal;
    h.DetailLines = int(sale.size());
    AddLogLine(QStringLiteral("CalculateTotals: Calculated totals - \rTotal Taxable: %1\rTotal Exempt: %2\rTotal Cost "
                              "Excl: %3\rTotal Cost Incl: %4\rTotal Incl: %5\rTotal VAT: %6\rTotal Excl: %7")
                   .arg(amount(h.TotalTaxable), amount(h.TotalExempt), amount(h.TotalCostExcl), amount(h.TotalCostIncl),
                        amount(h.TotalIncl), amount(h.TotalVAT), amount(h.TotalExcl)));
    AddLogLine(QStringLiteral("CalculateTotals: Header totals calculated successfully."));
    return true;
}

bool TWebVoucherSale::WriteTempDocuments()
{
    AddLogLine(QStringLiteral("WriteTempDocuments: Starting to write temporary documents."));
    SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    TDocHeaderGroup& h = doc.Header;
    QString number;
    // A number of "0" is treated like a failed draw, so it is not used as a key for the working
    // tables.
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number) ||
        number.trimmed() == QLatin1String("0")) {
        ReportError(QStringLiteral("WriteTempDocuments: Failed to generate the temporary document number. Reason: ") +
                        g.LastErrorText,
                    QStringLiteral("WriteTempDocuments"), true);
        return false;
    }
    TempDocNo = number.trimmed();
    // The doubt about written vouchers belongs to the previous temporary number; under a new one
    // there is nothing to look up.
    m_vouchersNotKnown = false;
    h.TempDocNo = h.DocNo = h.Reference = TempDocNo;
    // Voucher prices include VAT, and the lines below take it out of the price accordingly.
    h.VATIndicator = QStringLiteral("I");
    h.WH = param("BRANCH", 1);
    AddLogLine(QStringLiteral("WriteTempDocuments: Header information - \rTemp. Doc. No.: [%1]\rAccount: %2\rName: %3\r"
                              "Total Incl: %4\rTotal VAT: %5\rTotal Excl: %6")
                   .arg(TempDocNo, h.Account, h.Name, amount(h.TotalIncl), amount(h.TotalVAT), amount(h.TotalExcl)));
    if (!st_Write_Header()) {
        ReportError(QStringLiteral("WriteTempDocuments: Failed to write temporary header."),
                    QStringLiteral("WriteTempDocuments"), true);
        return false;
    }
    AddLogLine(QStringLiteral("WriteTempDocuments: Writing detail lines."));

    const QString branchPriceCode = param("BRANCH", 6);
    for (const TWebVoucherRow& row : saleRows()) {
        // Cleared for each row, so nothing of the previous voucher or its stock item is carried
        // into the next line.
        st_Clear_Detail();
        QString error;
        // Settles the stock item in the portal's fields for this row; the codes read from portal.r
        // just below are therefore the row's, not those of the last message.
        if (!portal.VerifyVoucherCode(row.Barcode, row.VoucherCode, error)) {
            AddLogLine(QStringLiteral("WriteTempDocuments: Failed to verfiy voucher code \"%1\". Reason: %2")
                           .arg(row.VoucherCode, error));
            return false;
        }
        if (!portal.GetStockData(portal.r.sStockCode, portal.r.sLinkCode, error)) {
            AddLogLine(QStringLiteral("WriteTempDocuments: Failed to retrieve stock data. Reason: ") + error);
            return false;
        }
        TDocLineGroup& l = doc.Line;
        // From here the voucher's own values replace those of the stock item loaded above, which
        // is why the load comes first.
        l.Quantity = 1;
        l.LinkQty = 1;
        l.StockCode = portal.r.sStockCode;
        l.LinkCode = portal.r.sLinkCode;
        l.Description1 = row.VoucherName;
        l.Barcode = row.Barcode.isEmpty() ? row.VoucherCode : row.Barcode;
        l.VATCode = row.HasVAT ? QStringLiteral("S") : QStringLiteral("Z");
        l.VATRate = vatRate(row.HasVAT);
        const double r = l.VATRate;
        const bool split = row.HasVAT && r > 0;
        l.CostIncl = row.Cost;
        l.CostExcl = l.CostIncl;
        // A cost of 92.00 at 15% becomes 80.00 without VAT. Without a rate above zero both costs
        // stay equal.
        if (split) {
            const double vat = sfg_RoundValue(l.CostDecimal, l.CostIncl * r / (r + 100));
            l.CostExcl = sfg_RoundValue(l.CostDecimal, l.CostIncl - vat);
        }
        l.TotalCostExcl = l.CostExcl * l.Quantity;
        l.TotalCostIncl = l.Quantity * l.CostIncl;
        l.Price = l.PriceIncl = row.Amount;
        l.LineVAT = 0;
        l.PriceExcl = l.Price;
        // 115.00 at 15% gives a LineVAT of 15.00 and a PriceExcl of 100.00. The quantity is 1, so
        // the VAT of the price is also that of the line. With two selling decimals this is the
        // same rounding as in swv_SumLineTotals, and the lines add up to the header.
        if (split) {
            l.LineVAT = sfg_RoundValue(l.SellDecimal, l.PriceIncl * r / (r + 100));
            l.PriceExcl = sfg_RoundValue(l.SellDecimal, l.PriceIncl - l.LineVAT);
        }
        l.LineTotalExcl = l.PriceExcl * l.Quantity;
        l.LineTotalIncl = l.PriceIncl * l.Quantity;
        l.LineTotal = l.Price * l.Quantity;
        l.Profit = l.LineTotalExcl - l.TotalCostExcl;
        l.SalesRep = h.SalesRep;
        l.Promotion = QStringLiteral("N");
        l.PromotionCode = QStringLiteral("DEFLT");
        l.OldPrice = l.BasePrice = l.Price;
        l.BasePriceCode = h.PriceCat;
        l.PriceCode = branchPriceCode;
        l.Text1 = checkText(row.IsVariable);
        l.Text2 = checkText(row.IsVoidable);
        // The serial, the message type and the whole message travel with the line; the reprint
        // list reads them back from Text3, Text4 and LineNotes, and the voucher can be printed
        // again only from that message.
        l.Text3 = row.SerialNo;
        l.Text4 = row.MessageType;
        l.LineNotes = row.Response;
        l.CreditNoteReason = row.UUID;
        // The "R" at position ten is what the reprint list selects on; without it the stored line
        // would not be found there.
        l.SapDocNo = swp_VoucherLineFlags();
        AddLogLine(
            QStringLiteral("WriteTempDocuments: Voucher details - \rVoucher Code: %1\rVoucher Name: %2\rStock Code: "
                           "%3\rBarcode: %4\rAmount: %5\rCost: %6\rVAT Code: %7\rSerial No: %8")
                .arg(row.VoucherCode, row.VoucherName, l.StockCode, l.Barcode, amount(l.Price), amount(l.CostIncl),
                     l.VATCode, row.SerialNo));
        // A failure here leaves the header and the earlier lines in the working tables; the stage
        // is still Working, so the next attempt clears them first.
        if (!st_Write_Detail()) {
            ReportError(QStringLiteral("Failed to write temporary details. Error Details:") + g.LastErrorText,
                        QStringLiteral("WriteTempDocuments"), true);
            return false;
        }
    }
    AddLogLine(QStringLiteral("WriteTempDocuments: Temporary documents written successfully."));
    return true;
}

// Hands over to the caller's RunTender, and only the exact answer "OK" counts as paid. With any
// other answer the stage remains Working, so the next press prepares the sale afresh.
bool TWebVoucherSale::ShowTenderForm()
{
    AddLogLine(QStringLiteral("ShowTenderForm: Ready to show tender form."));
    if (!RunTender) {
        ReportError(QStringLiteral("The tender is not available in this build."), QStringLiteral("ShowTenderForm"),
                    true);
        return false;
    }
    const QString answer = RunTender();
    if (answer != QLatin1String("OK")) {
        ReportError(QStringLiteral("ShowTenderForm: Tender form returned with result: ") + answer,
                    QStringLiteral("ShowTenderForm"), true);
        return false;
    }
    // The label takes nine characters and the amount at least eight, so a change of 85.00 gives
    // seventeen, filled up to twenty.
    sld_PoleDisplay(QString(),
                    (QStringLiteral("Change : ") + QString::asprintf("%8.2f", CurrentDocument().Header.TenderChange))
                        .leftJustified(20, QLatin1Char(' ')));
    AddLogLine(QStringLiteral("ShowTenderForm: Tender form section completed."));
    return true;
}

bool TWebVoucherSale::UpdateHeaderTotals()
{
    AddLogLine(QStringLiteral("UpdateHeaderTotals: Updating header payment details."));
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Paid is what the sale cost, not what was handed over: 200.00 tendered for 115.00 is entered
    // as 115.00 paid, and the rest stays in TenderChange.
    h.Paid = h.TotalIncl;
    h.Balance = 0;
    // Counted from the sale's rows, as the grid may have grown while the tender was open.
    h.DetailLines = m_saleRows;
    const TWorkingKey key = st_WorkingKey();
    SqlStatement update(
        QStringLiteral("UPDATE TempHeader SET Paid = ?, Balance = ?, Cash = ?, Cheques = ?, CreditCards = ?, "
                       "Vouchers = ?, Transfers = ?, Wallets = ?, TenderAmount1 = ?, TenderAmount2 = ?, "
                       "TenderAmount3 = ?, TenderAmount4 = ?, Tendered = ?, TenderChange = ?, "
                       "RoundingDown = ?, RoundingUp = ?, DetailLines = ? WHERE ") +
            key.condition(),
        {h.Paid, h.Balance, h.Cash, h.Cheques, h.CreditCards, h.Vouchers, h.Transfers, h.Wallets, h.TenderAmount1,
         h.TenderAmount2, h.TenderAmount3, h.TenderAmount4, h.Tendered, h.TenderChange, h.RoundingDown, h.RoundingUp,
         h.DetailLines});
    // The key's values must be bound after the seventeen of the SET list, because its condition
    // stands at the end of the statement.
    key.bindTo(update);
    // An UPDATE that matches no row is no error to the database; this turns a missing header into
    // a failure instead of letting the sale go on without its payment. A retry is harmless, since
    // the statement sets fixed values and adds nothing.
    update.requireRows(1, QStringLiteral("The sale's working header is missing."));
    SqlBatch batch;
    batch.add(update);
    if (!tData().til_ExecSQL(batch, true)) {
        AddLogLine(QStringLiteral("UpdateHeaderTotals: Tender form returned with result: ") + Glob().LastErrorText);
        return false;
    }
    AddLogLine(
        QStringLiteral("UpdateHeaderTotals: Updated header payment details - \rPaid: %1\rCash: %2\rCredit Cards: "
                       "%3\rTendered: %4\rChange: %5")
            .arg(amount(h.Paid), amount(h.Cash), amount(h.CreditCards), amount(h.Tendered), amount(h.TenderChange)));
    AddLogLine(QStringLiteral("UpdateHeaderTotals: Header payment details updated successfully."));
    return true;
}

// Writes one TempVouchers row for each voucher of the sale, all in one commit. If the outcome of
// that commit is unknown, the next attempt looks the rows up before it writes, so they are not
// entered twice.
bool TWebVoucherSale::ProcessGridLines()
{
    AddLogLine(QStringLiteral("ProcessGridLines: Starting to process grid lines."));
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // The sale's vouchers are written in one commit: one of them found, all landed.
    const TStoreMark mark =
        TStoreMark::found(SqlStatement(kVouchersOfSale, {g.SessionCO, g.SessionBranch, kPOSCSH, h.TillNo, TempDocNo}));
    // Three answers are possible: still unknown, which stops with the warning; found, which ends
    // the step as done; and not there, which falls through to the normal write.
    if (m_vouchersNotKnown) {
        const TStoreOutcome earlier = sfg_ReadStoreMark(mark);
        if (earlier == TStoreOutcome::NotKnown) {
            sfg_ShowWarning(kVouchersNotKnown.arg(Glob().LastErrorText));
            return false;
        }
        // The database has answered, so the doubt is settled whichever way it went.
        m_vouchersNotKnown = false;
        if (earlier == TStoreOutcome::Stored) {
            AddLogLine(QStringLiteral("ProcessGridLines: The vouchers were written before."));
            return true;
        }
    }
    SqlBatch batch;
    const QList<TWebVoucherRow> sale = saleRows();
    for (int i = 0; i < sale.size(); ++i) {
        const TWebVoucherRow& row = sale.at(i);
        // Line numbers run 1, 2, 3 in grid order.
        const int lineNo = i + 1;
        AddLogLine(QStringLiteral("WriteTempVouchers: Writing temporary voucher for row %1").arg(lineNo));
        // The print string is the voucher's slip, its PIN among it.
        SqlStatement insert(kVoucherInsert, {g.SessionCO, g.SessionBranch, kPOSCSH, h.TillNo, TempDocNo, h.Account,
                                             h.TranDate, lineNo, QStringLiteral("0"), row.MessageType});
        // Bound at this point because PrintString is the eleventh placeholder; moving it would
        // shift the values that follow.
        insert.bindSecret(row.PrintString);
        for (const QVariant& v :
             {QVariant(row.Cost), QVariant(checkText(row.HasVAT)), QVariant(row.Amount),
              QVariant(checkText(row.IsVariable)), QVariant(row.VoucherCode), QVariant(row.VoucherName),
              QVariant(checkText(row.IsVoidable)), QVariant(row.SerialNo)})
            insert.bind(v);
        batch.add(std::move(insert));
        AddLogLine(QStringLiteral("WriteTempVouchers: Temporary voucher written for row %1").arg(lineNo));
    }
    const TStoreOutcome written = sfg_StoreMarked(batch, mark, true);
    // An unknown outcome sets the flag and tells the user to press again. A definite failure is
    // only logged and leaves the flag off, so the next attempt writes without a lookup.
    if (written != TStoreOutcome::Stored) {
        AddLogLine(QStringLiteral("ProcessGridLines: Failed to write voucher record: ") + g.LastErrorText);
        if (written == TStoreOutcome::NotKnown) {
            m_vouchersNotKnown = true;
            sfg_ShowWarning(kVouchersNotKnown.arg(g.LastErrorText));
        }
        return false;
    }
    AddLogLine(QStringLiteral("ProcessGridLines: Grid lines processed successfully."));
    return true;
}

// Draws the final number, stores the document and prints. After a commit with an unknown outcome
// it first asks whether the sale was stored under the number drawn then, and if so goes straight
// on to the printing.
bool TWebVoucherSale::CompleteTransaction()
{
    AddLogLine(QStringLiteral("CompleteTransaction: Starting to complete the transaction."));
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.ModCode = QStringLiteral("POS");

    // A completion whose commit could not be confirmed may have stored the sale after all.
    bool stored = false;
    // Filled only when an earlier commit could not be confirmed; on a first attempt this block is
    // skipped.
    if (!m_drawnDocNo.isEmpty()) {
        bool answered = false;
        const TUnsettledCommit drawn{kUnsettledSale, g.SessionCO,  g.DebtorBranch, g.SessionTillNo,
                                     h.TxTp,         m_drawnDocNo, TempDocNo};
        stored = scd_IsSaleStored(drawn, answered);
        if (!answered) {
            // Storing it again now could store it twice.
            ReportError(kWebCompleteUnknown.arg(m_drawnDocNo, g.LastErrorText), QStringLiteral("CompleteTransaction"),
                        true);
            return false;
        }
        TUnsettledCommit kept;
        // The kept record is dropped only if it names this very sale and number; a record about
        // another sale stays for its own check.
        if (sfg_ReadUnsettledCommit(kept) && kept.Kind == kUnsettledSale && kept.DocNo == m_drawnDocNo)
            sfg_ForgetUnsettledCommit();
        // The earlier attempt did not land, so its number is given up and a new one is drawn
        // below.
        if (!stored)
            m_drawnDocNo.clear();
    }
    // For a sale already stored this is its real number; otherwise it is empty and replaced below.
    QString docNo = m_drawnDocNo;
    if (!stored) {
        // The sale's number is every cash sale's: the till's and the sales' series, never one
        // already stored.
        if (!su_Generate_DocNo(h.TxTp)) {
            ReportError(QStringLiteral("Failed to generate document number. Reason: ") + g.LastErrorText,
                        QStringLiteral("CompleteTransaction"), true);
            return false;
        }
        // Read directly after su_Generate_DocNo, which delivers its result in this shared buffer.
        const QString number = g.DocBufStr[0].trimmed();
        AddLogLine(QStringLiteral("Generated document number: ") + number, 0, 1);
        if (number.isEmpty() || number == QLatin1String("0")) {
            ReportError(
                QStringLiteral("Failed to generate document number. No numbering defined for [POS/%1]").arg(h.TxTp),
                QStringLiteral("Complete_SALE"), true);
            return false;
        }
        docNo = number;
        AddLogLine(QStringLiteral("CompleteTransaction: Generated document number: ") + docNo);
        AddLogLine(QStringLiteral("CompleteTransaction: Creating local documents."));
        // The document, its till totals, the vouchers it paid with and its upload trigger in one
        // unit of work, which also empties the working tables.
        if (!scd_CompleteDocument(docNo, SqlBatch(), false)) {
            AddLogLine(QStringLiteral("CompleteTransaction: Failed to create local documents."));
            // With an unknown outcome the number is remembered, so the next press looks it up
            // instead of storing the sale again. After a definite failure it stays empty, and the
            // next press draws a new one.
            if (tData().commitOutcomeUnknown()) {
                m_drawnDocNo = docNo;
                ReportError(kWebCompleteUnknown.arg(docNo, g.LastErrorText), QStringLiteral("CompleteTransaction"),
                            true);
            } else {
                ReportError(kWebCompleteAgain.arg(g.LastErrorText), QStringLiteral("CompleteTransaction"), true);
            }
            return false;
        }
    }
    m_drawnDocNo.clear();
    // The final number has to be in place before the document is read back, as ReadLocalDocument
    // looks it up by FinalDocNo and the header's type.
    FinalDocNo = docNo;
    h.DocNo = docNo;
    g.LastDocTxTp = h.TxTp;
    g.LastDocNo = docNo;
    AddLogLine(QStringLiteral("CompleteTransaction: Temporary document number replaced with new document number."));

    // Slips print after the commit; a failed one is a warning and never undoes the sale.
    if (ReadLocalDocument()) {
        PrintVouchers();
        if (!PrintVASTaxInvoice(Document))
            sfg_ShowWarning(kVasTaxInvoiceNotPrinted + g.LastErrorText);
        AddLogLine(QStringLiteral("CompleteTransaction: Transaction completed successfully."));
    } else {
        AddLogLine(QStringLiteral("CompleteTransaction: Failed to read local document."));
    }
    // Cleared only after the printing, because reading the document and deleting the audit rows
    // both take the type from the header.
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    st_Clear_BluPayment();
    // True even when the document could not be read back or a slip failed: the sale is stored, and
    // a false result would keep its rows on the grid.
    return true;
}

// Reads the stored header, lines and payments back for the tax invoice. A document without header
// or lines is an error; one without payment rows is accepted.
bool TWebVoucherSale::ReadLocalDocument()
{
    AddLogLine(QStringLiteral("ReadLocalDocument: Starting to read local document."));
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const std::initializer_list<QVariant> key = {g.SessionCO, g.SessionBranch, g.SessionTillNo, h.TxTp, FinalDocNo};
    // Emptied first, so a failed read does not leave the previous sale's header in it.
    Document = PrintDocument();
    const auto failed = [&](const QString& text) {
        ReportError(text, QStringLiteral("Read_Local_Document"), true);
        return false;
    };
    QString error;
    PrintRows headers;
    if (!sp_ReadPrintRows(SqlStatement(QStringLiteral("SELECT * FROM DOCHeader") + kStoredKey, key), headers, error))
        return failed(QStringLiteral("SQL error reading DOCHeader for document %1: %2").arg(FinalDocNo, error));
    if (headers.isEmpty())
        return failed(QStringLiteral("No header record found for document: %1 in DOCHeader.").arg(FinalDocNo));
    AddLogLine(QStringLiteral("Retrieved DOCHeader record"), 0, 1);
    // Lines of stock type "H" are left out, so a document holding nothing else counts as having no
    // lines.
    if (!sp_ReadPrintRows(
            SqlStatement(QStringLiteral("SELECT * FROM DOCDetails") + kStoredKey +
                             QStringLiteral(" AND StockType <> ? ORDER BY LineNo, RecID"),
                         {g.SessionCO, g.SessionBranch, g.SessionTillNo, h.TxTp, FinalDocNo, QStringLiteral("H")}),
            Document.lines, error))
        return failed(QStringLiteral("SQL error reading DOCDetails for document %1: %2").arg(FinalDocNo, error));
    if (Document.lines.isEmpty())
        return failed(QStringLiteral("No detail lines found for document: %1 in DOCDetails.").arg(FinalDocNo));
    AddLogLine(QStringLiteral("Retrieved DOCDetails records"), 0, 1);
    if (!sp_ReadPrintRows(
            SqlStatement(QStringLiteral("SELECT * FROM DOCPayments") + kStoredKey + QStringLiteral(" ORDER BY RecID"),
                         key),
            Document.payments, error))
        return failed(QStringLiteral("SQL error reading DOCPayments for document %1: %2").arg(FinalDocNo, error));
    AddLogLine(QStringLiteral("Retrieved DOCPayments records"), 0, 1);
    // The header goes in last, so hasHeader is true only when all three reads succeeded.
    Document.header = headers.first();
    Document.hasHeader = true;
    AddLogLine(QStringLiteral("Local document read successfully"), 0, 1);
    return true;
}

// Prints the slips of the sale's own rows, taken from the grid, which Proceed cuts only after this
// has run.
void TWebVoucherSale::PrintVouchers()
{
    AddLogLine(QStringLiteral("PrintVouchers: Starting to print vouchers."));
    const QList<TWebVoucherRow> sale = saleRows();
    for (int i = 0; i < sale.size(); ++i) {
        const TWebVoucherRow& row = sale.at(i);
        // A row without print text is reported by its line number and skipped: its audit row
        // stays, and the remaining vouchers are still printed.
        if (row.PrintString.isEmpty()) {
            ReportError(QStringLiteral("No PRINT string for selected voucher (%1) on row/line: %2")
                            .arg(row.VoucherCode)
                            .arg(i + 1),
                        QStringLiteral("PrintVouchers"), true);
            continue;
        }
        PrintVoucher(row.PrintString);
        DeleteVoucherAudit(row.UUID);
    }
    AddLogLine(QStringLiteral("PrintVouchers: Vouchers printed successfully."));
}

// The print text is passed on as the message delivered it, still encoded; unlike Print_RAVoucher,
// nothing is decoded here. A failure shows a warning and returns false without touching the stored
// sale.
bool TWebVoucherSale::PrintVoucher(const QString& printString)
{
    AddLogLine(QStringLiteral("PrintVoucher: Starting to print voucher."));
    // The slip the dispatcher prints for a voucher sold in the sales screen, byte for byte.
    if (!sp_Print_RawText(printString)) {
        sfg_ShowWarning(ss_SlipNotPrinted(Glob().LastErrorText));
        return false;
    }
    AddLogLine(QStringLiteral("PrintVoucher: Voucher printed successfully."));
    return true;
}

// The form code is the type in the current header, so this must run before that header is cleared.
bool TWebVoucherSale::DeleteVoucherAudit(const QString& identifier)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    batch.add(kAuditDelete, {g.SessionCO, g.SessionBranch, g.ModuleCode, CurrentDocument().Header.TxTp, identifier});
    return tData().til_ExecSQL(batch, true);
}

} // namespace till
