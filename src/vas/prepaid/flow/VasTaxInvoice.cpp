/*
 * Prints a sale's tax invoice as a raw job on the slip printer, then the card and wallet slips the
 * sale calls for. The print function opens the device and hands it to the body, which writes logo,
 * header, lines, totals, tenders, barcode, cut and drawer kick in paper order, looking up the
 * cashier, tender names and till parameters as it goes. A failed lookup stops the body midway, but
 * the device is still closed. Failures reach the caller through the shared LastErrorText, so the
 * order in which it is saved and set again matters.
 */
#include "vas/prepaid/flow/VasTaxInvoice.h"

#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SysPrtCardSlip.h"
#include "print/SysPrtWallet.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "print/SlipText.h"

#include <QDate>
#include <QImage>
#include <cmath>

namespace till {

namespace {
const QString kLogoCode = QStringLiteral("RAWIMAGE");
constexpr int kLogoWidth = 440, kLogoHeight = 220, kLogoDots = 546;
const QString kRuleEquals = QString(39, QLatin1Char('='));
const QString kRuleDashes = QString(39, QLatin1Char('-'));
// The explicit length of 3 is needed because kBoldOff ends in a zero byte, which a constructor
// that measures the string would take as its end and drop.
const QByteArray kBoldOn("\x1b\x45\x01", 3);
const QByteArray kBoldOff("\x1b\x45\x00", 3);

QString f(const char* format, double v) { return QString::asprintf(format, v); }
double num(const PrintRow& row, const char* column) { return row.at(column).toDouble(); }
QString text(const PrintRow& row, const char* column)
{
    const QVariant& v = row.at(column);
    return v.isNull() ? QString() : v.toString();
}
// Compares the magnitude, so a negative amount counts as well: -50.00 in CreditCards still calls
// for a card slip, although the tender lines of the invoice show only values greater than zero.
bool above(double v) { return std::fabs(v) > 1e-12; }

// One job's lines, written as they are built.
struct Job {
    // Borrowed, not owned: the caller opens the device before the job is built and closes it after
    // the last line.
    TRawPrint& printer;
    void line(const QString& t) { printer.WriteString(t, false); }
    void bytes(const QByteArray& b) { printer.WriteString(b); }
    void blank() { line(QStringLiteral(" ")); }
};

// False when the logo's read failed; a missing or unreadable picture prints only the blank.
bool logo(Job& job)
{
    // Any value other than "Y" means no logo, which counts as success and leaves out the blank
    // line too.
    if (sfg_GetTillParam(QStringLiteral("USER"), 123) != QLatin1String("Y"))
        return true;
    QByteArray data;
    if (!sld_LoadSmallImage(kLogoCode, data))
        return false;
    QImage picture;
    if (!data.isEmpty() && picture.loadFromData(data)) {
        job.printer.PrintPicture(picture, kLogoWidth, kLogoHeight, QStringLiteral("N"), kLogoDots);
        job.blank();
    }
    job.blank();
    return true;
}

// Qt numbers the days from Monday 1 to Sunday 7, while the lookup is given Sunday as 1: Sunday
// becomes 7 % 7 + 1 = 1, Monday 2 and Saturday 7. A date not in the yyyy/MM/dd form yields an
// empty name, so the invoice shows "[]".
QString dayName(const QString& tranDate)
{
    const QDate d = QDate::fromString(tranDate, QStringLiteral("yyyy/MM/dd"));
    return d.isValid() ? sfg_DayName(d.dayOfWeek() % 7 + 1).trimmed() : QString();
}

QString trimmedRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// The header, lines and totals; false (LastErrorText) when a read failed.
bool body(Job& job, const PrintDocument& document, bool reprint)
{
    SysGlobals& g = Glob();
    const PrintRow& h = document.header;
    if (!logo(job))
        return false;
    job.bytes(esc::kInitialise);
    job.bytes(esc::kLargePrint);
    job.bytes(esc::kReverseOn);
    // Large print gets a 28 character line here, against the 39 of the rules in normal print, so
    // both the centring and the cut of the branch name use 28.
    job.line(sfg_CentreText(QStringLiteral("TAX INVOICE"), 28));
    job.bytes(esc::kReverseOff);
    job.line(sp_PrintableText(g.BranchDetails.ShortName).left(28));
    job.bytes(esc::kInitialise);
    job.line(kRuleEquals);
    job.line(QStringLiteral("Account : ") + sp_PrintableText(text(h, "Account")));
    const QString tranDate = text(h, "TranDate");
    job.line(QStringLiteral("Date : ") + tranDate + QLatin1Char(' ') + text(h, "TranTime") + QStringLiteral(" [") +
             dayName(tranDate) + QLatin1Char(']'));
    QString cashier;
    // By now the heading is already written, so a failure here ends the invoice partway down.
    if (!su_GetCashierName(text(h, "TillNo"), cashier))
        return false;
    job.line(QStringLiteral("Till : [") + text(h, "TillNo") + QStringLiteral("] - ") +
             sp_PrintableText(trimmedRight(cashier)));
    job.line(QStringLiteral("Cash Sale No. :  ") + text(h, "DocNo"));
    job.line(kRuleEquals);

    // Counts invoice lines, not units: one line with a quantity of 3 adds 1.
    int count = 0;
    for (const PrintRow& l : document.lines) {
        ++count;
        job.line(sp_PrintableText(text(l, "Description1")).left(40));
        job.line(svf_InvoiceRateText(num(l, "VATRate")) + QStringLiteral("%  ") + f("%6.3f", num(l, "Quantity")) +
                 QStringLiteral(" x             ") + f("%10.2f", num(l, "LineTotalIncl")));
        job.line(kRuleDashes);
    }

    const double totalIncl = num(h, "TotalIncl");
    const double up = num(h, "RoundingUP");
    const double down = num(h, "RoundingDown");
    // Rounding up takes precedence when both fields are filled. For example, a total of 10.03 with
    // RoundingDown 0.03 gives 10.00.
    const double rounded = up > 0 ? totalIncl + up : totalIncl - down;
    const bool co2 = sfg_GetTillParam(QStringLiteral("CO"), 2) == QLatin1String("Y");
    job.line(QStringLiteral("        SubTotal..........: ") + f("%10.2f", num(h, "TotalExcl")));
    job.line(QStringLiteral("        V.A.T.............: ") + f("%10.2f", num(h, "TotalVAT")));
    job.printer.WriteString(QStringLiteral("        T O T A L.........: "), true);
    // Bold and reverse wrap the amount alone, which is why caption and amount are separate writes
    // and the line end is sent by hand once both styles are off.
    job.bytes(kBoldOn + esc::kReverseOn + kBoldOn);
    job.printer.WriteString(f("%10.2f", totalIncl), true);
    job.bytes(esc::kReverseOff + kBoldOff + QByteArray("\r\n"));
    if (down > 0)
        job.line(QStringLiteral("        Rounded Total.....: ") + f("%10.2f", rounded));
    if (co2 && up > 0) {
        job.blank();
        job.line(QStringLiteral("   Cents Rounded Up.......: ") + f("%2.2f", up));
        job.line(QStringLiteral("   Cents Rounded Down.....: ") + f("%2.2f", down));
    }
    // Requires up to be exactly zero, so this block and the one before it can't both print.
    if (co2 && down > 0 && up == 0) {
        job.blank();
        job.line(QStringLiteral("   Cents Rounded Down.....: ") + f("%10.2f", down));
    }
    job.blank();
    job.line(QStringLiteral("Total Line Items  : ") + QString::number(count));
    job.blank();

    const double change = num(h, "TenderChange");
    if (num(h, "Tendered") > 0) {
        job.bytes(esc::kUnderlineOn);
        job.line(QStringLiteral("Tendered Values :"));
        job.bytes(esc::kUnderlineOff);
    }
    const auto amount = [&](const QString& label, double value) {
        if (value > 0)
            job.line(label + f("%12.2f", value));
    };
    // The change is added back so that the line shows what the customer handed over: Cash 80.00
    // with TenderChange 20.00 prints 100.00, and the change follows on its own line.
    amount(QStringLiteral("Cash...............: "), num(h, "Cash") + change);
    amount(QStringLiteral("Cheques............: "), num(h, "Cheques"));
    amount(QStringLiteral("Credit Cards.......: "), num(h, "CreditCards"));
    amount(QStringLiteral("Vouchers...........: "), num(h, "Vouchers"));
    amount(QStringLiteral("Transfers..........: "), num(h, "Transfers"));
    amount(QStringLiteral("Wallets............: "), num(h, "Wallets"));
    const char* const users[] = {"TenderAmount1", "TenderAmount2", "TenderAmount3", "TenderAmount4"};
    for (int n = 0; n < 4; ++n) {
        const double value = num(h, users[n]);
        // Skipping unused tenders before the label lookup means that a failing read can only stop
        // the invoice for a tender that was really used.
        if (value <= 0)
            continue;
        QString label;
        if (!svf_UserTenderLabel(n + 1, label))
            return false;
        // The dots pad a short label to 19 characters; a longer one is not cut and pushes its
        // amount to the right.
        job.line(sp_PrintableText(label).leftJustified(19, QLatin1Char('.')) + f("%12.2f", value));
    }
    if (change > 0) {
        job.blank();
        job.line(QStringLiteral("Change Given.......: ") + f("%12.2f", change));
    }
    if (num(h, "TotalLineDisc") > 0) {
        job.blank();
        job.line(QStringLiteral("   Total Line Discounts....: ") + f("%10.2f", num(h, "TotalLineDisc")));
    }
    if (num(h, "DocDiscount") > 0) {
        job.blank();
        job.line(QStringLiteral("        Document Discount..: ") + f("%10.2f", num(h, "DocDiscount")));
    }
    job.blank();
    job.bytes(esc::kInitialise);

    // The barcode block is on unless the parameter is exactly "N". A re-print gets the digits as
    // text but no bars.
    if (sfg_GetTillParam(QStringLiteral("USER"), 68) != QLatin1String("N")) {
        job.bytes(esc::kBarcodeHeight80 + esc::kBarcodeWidth3 + esc::kCentre);
        const QString digits = svf_InvoiceBarcodeText(text(h, "DocNo"));
        if (!reprint)
            job.bytes(esc::kEan13 + digits.toLatin1() + esc::kBarcodeEnd);
        job.line(digits);
        job.bytes(esc::kLeft);
    }
    for (int i = 0; i < 4; ++i)
        job.blank();
    job.bytes(esc::kCut);
    job.blank();
    const QString txTp = text(h, "TxTp");
    // The drawer opens for these two transaction types only. The kick comes after the cut, so a
    // body that stopped on a failed read never reaches it.
    if (txTp.compare(QLatin1String("POSCSH"), Qt::CaseInsensitive) == 0 ||
        txTp.compare(QLatin1String("POSCSR"), Qt::CaseInsensitive) == 0) {
        job.bytes(esc::kDrawerKick);
        job.blank();
    }
    return true;
}
} // namespace

// Trailing zeros are dropped by the 'g' format, so 15.0 prints as "15" and 7.5 as "7.5".
QString svf_InvoiceRateText(double rate) { return QString::number(rate, 'g', 2); }

// The result has at least twelve characters, the count EAN-13 carries before its check digit.
// Document number "12345" becomes "610000012345"; a number longer than ten characters loses its
// end, not its start.
QString svf_InvoiceBarcodeText(const QString& docNo)
{
    return QStringLiteral("61") + docNo.trimmed().left(10).rightJustified(10, QLatin1Char('0'));
}

bool svf_UserTenderLabel(int n, QString& label)
{
    const QString type = sfg_GetTillParam(QStringLiteral("BRANCH"), 9 + n).trimmed();
    if (type.isEmpty()) {
        label = QStringLiteral("Tender%1").arg(n);
        return true;
    }
    // Cleared first so that a type without a description leaves an empty label and not the
    // caller's old text.
    label.clear();
    return sld_GetTenderDesc(type, label);
}

bool PrintVASTaxInvoice(const PrintDocument& document, bool reprint)
{
    SysGlobals& g = Glob();
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    // A failed open does not stop the run: the body is still built, and the result is combined
    // with that of the close further down.
    const bool opened = printer.OpenDevice();
    Job job{printer};
    const bool whole = body(job, document, reprint);
    // Copied at once, because the close that follows may change LastErrorText.
    const QString readFailure = whole ? QString() : g.LastErrorText;
    // CloseDevice stands on the left of the && so that it runs even when the open failed.
    const bool sent = printer.CloseDevice() && opened;
    const QString printFailure = sent ? QString() : printer.lastError();
    if (!whole) {
        g.LastErrorText = readFailure;
        return false;
    }
    bool ok = sent;
    if (!reprint) {
        const PrintRow& h = document.header;
        if (above(num(h, "CreditCards"))) {
            // The offline flag is global and must be set before the card slip is printed; it is
            // not put back here.
            if (sfg_GetTillParam(QStringLiteral("BRANCH"), 41)
                    .trimmed()
                    .compare(QLatin1String("Y"), Qt::CaseInsensitive) != 0)
                g.CardSlipOffline = 1;
            if (!ss_Slip_CreditCard_Print(document))
                ok = false;
        }
        if (above(num(h, "Wallets")) && !ss_Slip_Wallet_Print(document))
            ok = false;
    }
    // Set last so that the invoice's own printer failure replaces any message left by the payment
    // slips.
    if (!sent)
        g.LastErrorText = ss_SlipNotPrinted(printFailure);
    return ok;
}

} // namespace till
