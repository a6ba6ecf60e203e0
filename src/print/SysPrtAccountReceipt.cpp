/*
 * Streams an account payment or its reversal from the print control object to the slip printer as
 * text and control bytes. Both layouts open the printer, write the slip from top to bottom, close
 * it through closePrinter and only then go on to cardSlipStep. The document type picks the title
 * and, in the longer layout, where the ageing figures come from. The re-print flag governs the
 * drawer, the balance lookup and the card slips. Balances found on a first print stay in a table
 * shared by the whole run, so a later re-print can show the same figure.
 */
#include "print/SysPrtAccountReceipt.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysPrtCardSlip.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QHash>

namespace till {

namespace {

const QString kEquals(39, QLatin1Char('='));
const QString kDashes(39, QLatin1Char('-'));
// The byte count is passed explicitly and has to change together with the sequence. What this
// switches on stays on until a later control string ends it, which is why both layouts send
// kReverseOff after the title.
const QByteArray kTitleOn("\x1b\x40\x1b\x21\x31\x1d\x42\x01", 8);
const QByteArray kBoldOn("\x1b\x45\x01", 3);

QString col(const PrintRow& r, const char* name) { return r.at(name).toString(); }
double num(const PrintRow& r, const char* name) { return r.at(name).toDouble(); }
QString f(const char* format, double v) { return sp_FormatFloat(QLatin1String(format), v); }
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// The index is the only link between a figure and its age, so the SELECT in readBalance, the
// column list for reversals and the printed ageing lines must all keep this order.
struct Balance {
    double b[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // current, 30, 60, 90, 120, 150, 180, over
    double total() const
    {
        double t = 0;
        for (double v : b)
            t += v;
        return t;
    }
};

// The debtor's aged balance of the session period, read without touching the open document.
bool readBalance(const QString& account, Balance& out, QString& error)
{
    // Clearing first means that an account without a balance row comes back as eight zeros, not as
    // figures from an earlier call.
    out = Balance{};
    TillQuery q(QStringLiteral("SELECT DCurr, D030, D060, D090, D120, D150, D180, DOver FROM DEBBalance "
                               "WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ?"),
                {Glob().SessionCO, Glob().DebtorBranch, account, Glob().SessionPeriod});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    // Finding no row is not an error: the result is still true and the slip shows 0.00. Only a
    // query that fails to open returns false.
    if (q.next())
        for (int i = 0; i < 8; ++i)
            out.b[i] = q.value(i).toDouble();
    return true;
}

// The balance before each payment as its first print found it, so that a re-print in the same
// run can show it; a re-print of a payment this run did not print shows the labels alone.
QHash<QString, double>& previousBalances()
{
    // Lives until the program ends and is never pruned in this code; it is empty again after a
    // restart, so a re-print then shows no previous balance.
    static QHash<QString, double> b;
    return b;
}
// Joins type and number, for example "DEBPMT|1001", so that a payment and a reversal with the same
// number keep separate entries.
QString documentKey(const PrintRow& h) { return col(h, "TxTp") + QLatin1Char('|') + col(h, "DocNo"); }

bool isReprint() { return PrintCtl().PrintIsReprint; }

void dateTillRep(TRawPrint& p, const PrintRow& h)
{
    QString cashier, rep;
    su_GetCashierName(col(h, "TillNo"), cashier);
    su_GetSalesRepName(col(h, "SalesRep"), rep);
    p.WriteString(QStringLiteral("Date : ") + col(h, "TranDate") + QStringLiteral("  ") + col(h, "TranTime"), false);
    p.WriteString(QStringLiteral("Till : ") + col(h, "TillNo") + QLatin1Char('/') + rtrim(cashier), false);
    p.WriteString(QStringLiteral("Rep  : ") + col(h, "SalesRep") + QLatin1Char('/') + rep.trimmed(), false);
}

// Prints one line for each tender above zero; a zero or negative amount leaves no line. The fixed
// labels are 20 characters plus ": ", and the amount takes ten more, so the figures line up in one
// column.
void tenderLines(TRawPrint& p, const PrintRow& h)
{
    const struct {
        const char* label;
        const char* column;
    } tenders[] = {{"CASH................: ", "Cash"},
                   {"CHEQUES.............: ", "Cheques"},
                   {"CREDIT CARDS........: ", "CreditCards"},
                   {"VOUCHERS............: ", "Vouchers"},
                   {"FUND TRANSFERS......: ", "Transfers"}};
    for (const auto& t : tenders)
        if (num(h, t.column) > 0)
            p.WriteString(QLatin1String(t.label) + f("%10.2f", num(h, t.column)), false);
    const TUserProfile& u = Glob().UserProfile;
    // The position in this array must match the column suffix: codes[0] labels TenderAmount1 and
    // codes[3] labels TenderAmount4.
    const QString codes[4] = {u.TenderType1, u.TenderType2, u.TenderType3, u.TenderType4};
    for (int n = 1; n <= 4; ++n) {
        // An amount that is missing or not numeric converts to 0 and is skipped by the test below.
        const double amount = h.value(QStringLiteral("TenderAmount") + QString::number(n)).toDouble();
        if (amount > 0)
            p.WriteString(sfg_PadRight(codes[n - 1].trimmed(), QLatin1Char('.'), 20) + QStringLiteral(": ") +
                              f("%10.2f", amount),
                          false);
    }
}

// After the receipt: with BRANCH 41 "Y" the receipt prints the card slips itself (first print only).
bool cardSlipStep(const PrintDocument& d)
{
    // Returning true here means "nothing to do", so the receipt still counts as printed.
    if (isReprint() || sfg_GetTillParam(QStringLiteral("BRANCH"), 41) != QLatin1String("Y"))
        return true;
    if (num(d.header, "CreditCards") == 0 && num(d.header, "Wallets") == 0)
        return true;
    // The slip's outcome becomes the receipt's result: a receipt that came out well still returns
    // false when its card slip fails.
    return ss_Slip_CreditCard_Print(d);
}

bool closePrinter(TRawPrint& p)
{
    // The writes before this are not checked one by one; the result of closing the device decides
    // whether the slip counts as printed, and a failure is put into LastErrorText for the caller.
    if (p.CloseDevice())
        return true;
    Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
    return false;
}

} // namespace

// Prints the short layout without touching the database for balances. The printer is closed before
// the card slips start, because those open a device of their own, possibly on another printer.
bool sr_Rec01Print()
{
    const PrintDocument& d = PrintCtl().Document;
    const PrintRow& h = d.header;
    const SysGlobals& g = Glob();
    const TBranchDetails& b = g.BranchDetails;
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    // In this layout the type changes nothing but the title; the amount and tender lines are
    // written the same way for both.
    const bool reversal = col(h, "TxTp") == QLatin1String("DEBPMR");
    if (!isReprint())
        ss_DrawerKick(p);
    p.WriteString(QStringLiteral(" "), false);
    p.WriteString(kTitleOn);
    p.WriteString(
        sfg_CentreText(reversal ? QStringLiteral("_PAYMENT_REVERSAL_") : QStringLiteral("_PAYMENT_RECEIPT_"), 24),
        false);
    p.WriteString(esc::kReverseOff + esc::kInitialise);
    p.WriteString(QStringLiteral(" "), false);
    p.WriteString(kBoldOn);
    p.WriteString(b.BRName.left(40), false);
    p.WriteString(esc::kInitialise);
    // Blank address lines are left out, so a branch with two filled lines prints no gap.
    for (const QString& a : {b.BRBusAddress1, b.BRBusAddress2, b.BRBusAddress3, b.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            p.WriteString(a.left(39), false);
    if (!b.BRTel.trimmed().isEmpty())
        p.WriteString(QStringLiteral("Tel  : ") + b.BRTel, false);
    if (!b.BRFax.trimmed().isEmpty())
        p.WriteString(QStringLiteral("Fax  : ") + b.BRFax, false);
    if (!b.BREMail.trimmed().isEmpty())
        p.WriteString(QStringLiteral("EMail: ") + b.BREMail, false);
    p.WriteString(QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo, false);
    p.WriteString(QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo, false);
    p.WriteString(kEquals, false);
    dateTillRep(p, h);
    p.WriteString(kEquals, false);
    p.WriteString(QStringLiteral("Account: ") + col(h, "Account"), false);
    p.WriteString(col(h, "Name"), false);
    p.WriteString(QStringLiteral("Reference: ") + col(h, "Reference"), false);
    p.WriteString(kDashes, false);
    p.WriteString(esc::kLargePrint);
    // The minus sign in the format aligns the amount to the left, so 150 prints as "150.00"
    // followed by four spaces, right after the currency sign.
    p.WriteString(QStringLiteral("AMOUNT: R ") + f("%-10.2f", num(h, "TotalIncl")), false);
    p.WriteString(esc::kInitialise);
    p.WriteString(kDashes, false);
    p.WriteString(QStringLiteral("Tendered Values :-"), false);
    tenderLines(p, h);
    p.WriteString(kDashes, false);
    p.WriteString(esc::kLeft);
    for (int i = 0; i < 4; ++i)
        p.WriteString(QStringLiteral(" "), false);
    p.WriteString(esc::kCut);
    p.WriteString(QStringLiteral(" "), false);
    if (!closePrinter(p))
        return false;
    return cardSlipStep(d);
}

// Prints the long layout. The balance is read while the slip is already being written, so each
// database failure has to close the printer before it returns, and the paper may then hold part of
// a receipt.
bool sr_Rec02Print()
{
    const PrintDocument& d = PrintCtl().Document;
    const PrintRow& h = d.header;
    SysGlobals& g = Glob();
    const TBranchDetails& b = g.BranchDetails;
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        g.LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    const QString txTp = col(h, "TxTp");
    const bool reversal = txTp == QLatin1String("DEBPMR");

    // Header
    if (!isReprint())
        ss_DrawerKick(p);
    p.WriteString(QStringLiteral(" "), false);
    p.WriteString(kTitleOn);
    p.WriteString(sfg_CentreText(reversal ? QStringLiteral("PAYMENT REVERSAL") : QStringLiteral("PAYMENT RECEIPT"), 28),
                  false);
    p.WriteString(esc::kReverseOff);
    p.WriteString(QStringLiteral(" "), false);
    p.WriteString(b.BRName.left(30), false);
    p.WriteString(esc::kInitialise);
    for (const QString& a : {b.BRBusAddress1, b.BRBusAddress2, b.BRBusAddress3, b.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            p.WriteString(a.left(39), false);
    p.WriteString(QStringLiteral("Tel : ") + b.BRTel, false);
    p.WriteString(QStringLiteral("Fax : ") + b.BRFax, false);
    p.WriteString(QStringLiteral("E-mail: ") + b.BREMail, false);
    p.WriteString(QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo, false);
    p.WriteString(QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo, false);
    p.WriteString(kEquals, false);
    dateTillRep(p, h);
    if (!col(h, "Reference").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Our Reference : ") + col(h, "Reference").trimmed(), false);
    p.WriteString(kEquals, false);

    // Body: the balance before the payment is today's balance on the first print only.
    const QString account = col(h, "Account");
    Balance now;
    QString error;
    // Stays true for a first print and for a re-print whose figure was kept; otherwise the labels
    // for previous and new balance are printed with no amount, rather than with a misleading 0.00.
    bool knowPrevious = true;
    double previous = 0;
    if (!isReprint()) {
        if (!readBalance(account, now, error)) {
            g.LastErrorText =
                QStringLiteral("[EDatabaseError.sr_Rec02Details] Error reading bedtor balance. Reason: ") + error;
            // The close result is ignored here, since LastErrorText already carries the database
            // error and that is the one to report.
            p.CloseDevice();
            return false;
        }
        previous = now.total();
        // Kept under the document key for re-prints; printing the same document again as a first
        // print replaces the earlier figure.
        previousBalances().insert(documentKey(h), previous);
    } else if (previousBalances().contains(documentKey(h))) {
        previous = previousBalances().value(documentKey(h));
    } else {
        knowPrevious = false;
    }
    p.WriteString(QStringLiteral("Account : ") + account, false);
    p.WriteString(col(h, "Name"), false);
    p.WriteString(QStringLiteral("Ref.No.    : ") + col(h, "Reference"), false);
    p.WriteString(esc::kInitialise);
    p.WriteString(QStringLiteral("Installment Due  : "), false);
    p.WriteString(QStringLiteral("Previous Balance : ") + (knowPrevious ? f("%10.2f", previous) : QString()), false);
    p.WriteString(kDashes, false);
    p.WriteString(QStringLiteral("PAID             : R ") + f("%-10.2f", num(h, "TotalIncl")), false);
    p.WriteString(kDashes, false);
    // Worked out from the figures on this slip and not read back: a previous balance of 500.00 and
    // a payment of 120.00 give 380.00.
    p.WriteString(QStringLiteral("New Balance      : ") +
                      (knowPrevious ? f("%10.2f", previous - num(h, "TotalIncl")) : QString()),
                  false);
    p.WriteString(QStringLiteral("Arrears          : "), false);
    p.WriteString(esc::kInitialise);
    p.WriteString(kDashes, false);
    p.WriteString(QStringLiteral("Tendered Values :-"), false);
    p.WriteString(QStringLiteral(" "), false);
    tenderLines(p, h);
    p.WriteString(kDashes, false);

    // Allocations
    if (!d.lines.isEmpty()) {
        p.WriteString(QStringLiteral("Document Allocation :"), false);
        p.WriteString(QStringLiteral(" "), false);
        p.WriteString(QStringLiteral("Doc.No.             Discount       Amount"), false);
        p.WriteString(QStringLiteral("--------------- ------------ ------------"), false);
        // The widths of 15, 12 and 12 with single spaces between them match the heading and its
        // dashes; change them together.
        for (const PrintRow& l : d.lines)
            p.WriteString(sfg_PadRight(col(l, "BaseRef"), QLatin1Char(' '), 15) + QLatin1Char(' ') +
                              f("%12.2f", num(l, "BasePayDisc")) + QLatin1Char(' ') +
                              f("%12.2f", num(l, "BasePayAmnt")),
                          false);
        p.WriteString(kDashes, false);
    }

    // Trailer: by the printed document's type, not the open document's.
    const bool payment = txTp == QLatin1String("DEBPMT");
    Balance after;
    // A payment shows the account's figures as the database holds them at this moment, while any
    // other type shows the amounts per age stored in the document header.
    if (payment) {
        if (!readBalance(account, after, error)) {
            g.LastErrorText =
                QStringLiteral("[EDatabaseError.sr_Rec02Trailer] Error reading bedtor balance. Reason: ") + error;
            p.CloseDevice();
            return false;
        }
    } else {
        // Listed in the index order of Balance, the same order as the SELECT in readBalance.
        const char* cols[8] = {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"};
        for (int i = 0; i < 8; ++i)
            after.b[i] = num(h, cols[i]);
    }
    p.WriteString(esc::kUnderlineOn);
    p.WriteString(payment ? QStringLiteral("Balance after Payment :") : QStringLiteral("Payment Reversal Allocation:"),
                  false);
    p.WriteString(esc::kUnderlineOff);
    p.WriteString(QStringLiteral(" "), false);
    p.WriteString(QStringLiteral("         Current      : ") + f("%12.2f", after.b[0]), false);
    p.WriteString(QStringLiteral("         30 Days      : ") + f("%12.2f", after.b[1]), false);
    p.WriteString(QStringLiteral("         60 Days      : ") + f("%12.2f", after.b[2]), false);
    p.WriteString(QStringLiteral("         90 Days      : ") + f("%12.2f", after.b[3]), false);
    // The four oldest groups share one line: 10.00, 20.00, 0.00 and 5.00 print as 35.00. TOTAL
    // OWING still adds all eight, so it agrees with the lines above it.
    p.WriteString(QStringLiteral("         Over 90 Days : ") +
                      f("%12.2f", after.b[4] + after.b[5] + after.b[6] + after.b[7]),
                  false);
    // For a reversal the figures are an allocation and not a balance, so no total owing is
    // printed.
    if (payment) {
        p.WriteString(QStringLiteral("                         -----------"), false);
        p.WriteString(QStringLiteral("         TOTAL OWING  : ") + f("%12.2f", after.total()), false);
    }
    p.WriteString(kDashes, false);
    p.WriteString(esc::kLeft);
    for (int i = 0; i < 7; ++i)
        p.WriteString(QStringLiteral(" "), false);
    p.WriteString(esc::kCut);
    p.WriteString(QStringLiteral(" "), false);
    if (!closePrinter(p))
        return false;
    return cardSlipStep(d);
}

} // namespace till
