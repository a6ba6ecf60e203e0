/*
 * Prints the security pass for the document held in PrintCtl() as one job on the slip printer. The
 * entry function opens the device, kicks the drawer for a cash sale or return that is not a
 * re-print, then writes a header and a trailer; the item lines contribute only their summed
 * quantity. The header does its look-ups and date check before its first write, so when one of
 * them fails no part of the pass has been written, though the drawer kick may already have been
 * sent. The header also blanks the scan fields in DOCHeader, and that is not undone if the printer
 * fails later.
 */
#include "print/SysPrtSlip05.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SqlBatch.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QDate>

namespace till {

namespace {

const QString kEquals(39, QLatin1Char('='));

QString col(const PrintRow& r, const char* name) { return r.at(name).toString(); }
double num(const PrintRow& r, const char* name) { return r.at(name).toDouble(); }
QString f(const char* format, double v) { return sp_FormatFloat(QLatin1String(format), v); }
// Strips trailing white space only: "AB  " becomes "AB", while leading blanks stay. For a blank
// string n runs down to 0 and the result is empty.
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// The four bound values must stay in the order of the question marks. TxTp and DocNo go in exactly
// as the header row holds them, untrimmed, and the branch is DebtorBranch.
bool ss_Slip5_ClearScanDetails(const PrintRow& h)
{
    SqlBatch batch;
    batch.add(QStringLiteral("UPDATE DOCHeader SET ScanUser = '', ScanDate = '', ScanTime = '' "
                             "WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
              {Glob().SessionCO, Glob().DebtorBranch, col(h, "TxTp"), col(h, "DocNo")});
    return tData().til_ExecSQL(batch, true);
}

bool ss_Slip5_Header(TRawPrint& p, const PrintRow& h)
{
    SysGlobals& g = Glob();
    QString cashier, txTpDesc;
    if (!su_GetCashierName(col(h, "TillNo"), cashier) || !sld_GetTxTpDesc(col(h, "TxTp"), txTpDesc))
        return false;
    const QString tranDate = col(h, "TranDate");
    // The format is strict: "2024/03/05" passes, while a blank date or "2024-03-05" gives an
    // invalid QDate. The header then ends here, before the scan fields are touched.
    const QDate date = QDate::fromString(tranDate.trimmed(), QStringLiteral("yyyy/MM/dd"));
    if (!date.isValid()) {
        g.LastErrorText = QStringLiteral("'") + tranDate + QStringLiteral("' is not a valid date");
        return false;
    }
    // Qt numbers Monday 1 to Sunday 7; this shifts it to Sunday 1 to Saturday 7. Sunday gives 7 %
    // 7 + 1 = 1 and Saturday gives 6 % 7 + 1 = 7.
    const QString dayName = sfg_DayName(date.dayOfWeek() % 7 + 1);

    ss_LogoBlock(p);
    ss_Slip5_ClearScanDetails(h); // a failure is shown by the executor; the pass still prints

    p.WriteString(esc::kInitialise);
    // The title and the branch name are held to 28 characters under this mode; what follows the
    // next kInitialise is laid out against rules of 39 characters.
    p.WriteString(QByteArray("\x1b!1"));
    p.WriteString(esc::kReverseOn);
    p.WriteString(sfg_CentreText(QStringLiteral("SECURITY PASS"), 28), false);
    p.WriteString(esc::kReverseOff);
    p.WriteString(g.BranchDetails.ShortName.left(28), false);
    p.WriteString(esc::kInitialise);
    p.WriteString(kEquals, false);
    p.WriteString(QStringLiteral("Account : ") + col(h, "Account"), false);
    if (!col(h, "LicenseNo").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Liqour Lic: ") + col(h, "LicenseNo").trimmed() + QStringLiteral("  [") +
                          rtrim(col(h, "LicenseExpDate")) + QStringLiteral("]"),
                      false);
    p.WriteString(QStringLiteral("Date : ") + tranDate + QStringLiteral(" ") + col(h, "TranTime") +
                      QStringLiteral(" [") + dayName.trimmed() + QStringLiteral("]"),
                  false);
    p.WriteString(QStringLiteral("Till : [") + col(h, "TillNo") + QStringLiteral("] - ") + rtrim(cashier), false);
    p.WriteString(rtrim(txTpDesc) + QStringLiteral(" No. :  ") + col(h, "DocNo"), false);
    if (!col(h, "Reference").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Our Reference : ") + col(h, "Reference").trimmed(), false);
    // BaseType decides whether BaseRef is labelled as a quote or as an order; with any other type
    // no base reference is printed.
    if (col(h, "BaseType") == QLatin1String("DEBQOT"))
        p.WriteString(QStringLiteral("Ref.Quote     : ") + col(h, "BaseRef").trimmed(), false);
    if (col(h, "BaseType") == QLatin1String("DEBSOR"))
        p.WriteString(QStringLiteral("Ref.Order     : ") + col(h, "BaseRef").trimmed(), false);
    p.WriteString(kEquals, false);
    return true;
}

// Builds the label for tender slot n from branch till parameters 10 to 13 (9 + n). Without a
// parameter it stays "Tender1" to "Tender4". With one, the label is cleared first, so a
// description that is not found leaves only the padding and not the generic name.
QString tenderLabel(int n)
{
    QString label = QStringLiteral("Tender") + QString::number(n);
    const QString type = sfg_GetTillParam(QStringLiteral("BRANCH"), 9 + n).trimmed();
    if (!type.isEmpty()) {
        label.clear();
        sld_GetTenderDesc(type, label);
    }
    return sfg_PadRight(label, QLatin1Char('.'), 19);
}

void ss_Slip5_Trailer(TRawPrint& p, const PrintRow& h, double quantity, bool reprint)
{
    SysGlobals& g = Glob();
    const double totalIncl = num(h, "TotalIncl"), up = num(h, "RoundingUP"), down = num(h, "RoundingDown");
    const double lineDisc = num(h, "TotalLineDisc"), change = num(h, "TenderChange");
    // Rounding up takes precedence over rounding down. With TotalIncl 100.03, no rounding up and
    // RoundingDown 0.03 this gives 100.00, which the Rounded Total line shows.
    const double rounded = up > 0 ? totalIncl + up : totalIncl - down;
    const bool cents = sfg_GetTillParam(QStringLiteral("CO"), 2) == QLatin1String("Y");

    p.WriteString(QStringLiteral("        SubTotal..........: ") + f("%10.2f", num(h, "TotalExcl")), false);
    if (lineDisc > 0)
        p.WriteString(QStringLiteral("        Total Discount....: ") + f("%10.2f", lineDisc), false);
    p.WriteString(QStringLiteral("        V.A.T.............: ") + f("%10.2f", num(h, "TotalVAT")), false);
    // Label and amount are written with true and the empty string after them with false, because
    // the style codes have to go out between label and amount. Keep these writes together and in
    // this order.
    p.WriteString(QStringLiteral("        T O T A L.........: "), true);
    p.WriteString(g.PrtBoldOn + g.PrtReverseBoldOn);
    p.WriteString(sfg_PadLeft(f("%10.2f", totalIncl).trimmed(), QLatin1Char(' '), 10), true);
    p.WriteString(g.PrtReverseBoldOff);
    p.WriteString(QString(), false);
    if (down > 0)
        p.WriteString(QStringLiteral("        Rounded Total.....: ") +
                          sfg_PadLeft(f("%10.2f", rounded).trimmed(), QLatin1Char(' '), 10),
                      false);
    // The cents lines depend on company parameter 2 being "Y". This block needs up above zero and
    // the next one needs it to be exactly zero, so at most one of them prints.
    if (cents && up > 0) {
        ss_BlankLine(p);
        p.WriteString(QStringLiteral("   Cents Rounded Up.......: ") + f("%2.2f", up), false);
        p.WriteString(QStringLiteral("   Cents Rounded Down.....: ") + f("%2.2f", down), false);
    }
    if (cents && down > 0 && up == 0) {
        ss_BlankLine(p);
        p.WriteString(QStringLiteral("   Cents Rounded Down.....: ") + f("%10.2f", down), false);
    }
    ss_BlankLine(p);
    // This is the sum of the quantities, not a count of lines: two lines of 3 and 1.5 print 4.50.
    p.WriteString(QStringLiteral("Total Line Items  : ") + f("%8.2f", quantity).trimmed(), false);
    ss_BlankLine(p);
    if (num(h, "Tendered") > 0) {
        p.WriteString(esc::kUnderlineOn);
        p.WriteString(QStringLiteral("Tendered Values :"), false);
        p.WriteString(esc::kUnderlineOff);
    }
    // Change is added back to the Cash column: Cash 80.00 with TenderChange 20.00 prints 100.00
    // here, and the 20.00 appears again under Change Given.
    const double cash = num(h, "Cash") + change;
    if (cash > 0)
        p.WriteString(QStringLiteral("Cash...............: ") + f("%12.2f", cash), false);
    const struct {
        const char* label;
        const char* column;
    } tenders[] = {{"Cheques............: ", "Cheques"},
                   {"Credit Cards.......: ", "CreditCards"},
                   {"Vouchers...........: ", "Vouchers"},
                   {"Transfers..........: ", "Transfers"},
                   {"Wallets............: ", "Wallets"}};
    for (const auto& t : tenders)
        if (num(h, t.column) > 0)
            p.WriteString(QLatin1String(t.label) + f("%12.2f", num(h, t.column)), false);
    // The four numbered slots are read with value() under a name built from n, TenderAmount1 to
    // TenderAmount4; a slot without a positive amount prints nothing.
    for (int n = 1; n <= 4; ++n) {
        const double amount = h.value(QStringLiteral("TenderAmount") + QString::number(n)).toDouble();
        if (amount > 0)
            p.WriteString(tenderLabel(n) + f("%12.2f", amount), false);
    }
    if (change > 0) {
        ss_BlankLine(p);
        p.WriteString(QStringLiteral("Change Given.......: ") + f("%12.2f", change), false);
    }
    if (lineDisc > 0) {
        ss_BlankLine(p);
        p.WriteString(QStringLiteral("   Total Line Discounts....: ") + f("%10.2f", lineDisc), false);
    }
    if (num(h, "DocDiscount") > 0) {
        ss_BlankLine(p);
        p.WriteString(QStringLiteral("        Document Discount..: ") + f("%10.2f", num(h, "DocDiscount")), false);
    }
    ss_BlankLine(p);
    p.WriteString(esc::kInitialise);
    // The pass always carries its barcode's number, also on a re-print without the symbol.
    const QString barcode = DocBarcodeText(col(h, "DocNo"));
    p.WriteString(esc::kInitialise);
    // Centring has to be set before the barcode and its number, and kLeft puts the alignment back
    // afterwards.
    p.WriteString(esc::kBarcodeHeight80 + esc::kBarcodeWidth3 + esc::kCentre);
    if (!reprint)
        p.WriteString(esc::kEan13 + barcode.toLatin1() + esc::kBarcodeEnd);
    p.WriteString(barcode, false);
    p.WriteString(esc::kLeft);
    // The blank lines feed the paper before the cut; printer type "A" gets five and the others
    // two.
    const int blanks = g.PrinterType == QLatin1String("A") ? 5 : 2;
    for (int i = 0; i < blanks; ++i)
        ss_BlankLine(p);
    p.WriteString(esc::kCut);
}

} // namespace

bool ss_Slip5_PrintSecurityPass()
{
    const TPrintControl& c = PrintCtl();
    const bool reprint = c.PrintIsReprint;
    const PrintRow& h = c.Document.header;
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    // Only the first copy of a cash sale or return that is not a re-print opens the drawer: a
    // copy moves no cash.
    const QString txTp = col(h, "TxTp").trimmed().toUpper();
    if (!reprint && (txTp == QLatin1String("POSCSH") || txTp == QLatin1String("POSCSR"))) {
        ss_DrawerKick(p);
        ss_BlankLine(p);
    }
    if (!ss_Slip5_Header(p, h)) {
        // The look-up's reason is held across the close and put back, so the caller sees why the
        // header failed whatever CloseDevice does to LastErrorText.
        const QString reason = Glob().LastErrorText;
        p.CloseDevice();
        Glob().LastErrorText = reason;
        return false;
    }
    double quantity = 0;
    for (const PrintRow& line : c.Document.lines)
        quantity += line.value(QStringLiteral("QUANTITY")).toDouble();
    ss_Slip5_Trailer(p, h, quantity, reprint);
    // Success is reported only after the close, so a printer error that shows up there still makes
    // the whole pass fail.
    if (!p.CloseDevice()) {
        Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    return true;
}

} // namespace till
