/*
 * Prints the slips of a parked sale as a single printer job. The header and lines are first read
 * into a ParkData, so a missing sale or failed query ends the call before the printer is opened.
 * ParkSlips then writes from that data, and the mode decides which of its slips run and in what
 * order. Each slip starts by setting its own print style and ends with its own cut, which lets
 * them follow one another in any combination. Errors are collected into LastErrorText by the entry
 * function.
 */
#include "print/SysPrtParkSale.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QList>
#include <QSqlRecord>

namespace till {

namespace {

const QString kUnit = QStringLiteral("SysPrtParkSale");
// Starts with a reset, so a title looks the same whatever style the slip before it left behind.
// The large print lasts until the next kInitialise.
const QByteArray kTitle = esc::kInitialise + esc::kLargePrint + esc::kReverseOn;
// The rules are 39 characters wide, the same width to which body text is centred and names are
// cut.
const QString kEquals(39, QLatin1Char('='));
const QString kDashes(39, QLatin1Char('-'));

// Holds copies of the values rather than open queries, so the same sale can be walked more than
// once, as mode "4" does with its lines.
struct ParkData {
    QString docNo, tranDate, tranTime, details, account, name, tillNo;
    double totalIncl = 0;
    QList<QSqlRecord> lines;
};

// A NULL or absent column gives an empty string here and 0 in num, so such a field prints blank or
// as 0.00 instead of stopping the slip.
QString col(const QSqlRecord& r, const char* name) { return r.value(QLatin1String(name)).toString(); }
double num(const QSqlRecord& r, const char* name) { return r.value(QLatin1String(name)).toDouble(); }
QString f(const char* format, double v) { return sp_FormatFloat(QLatin1String(format), v); }

bool spss_GetParkData(const QString& parkNo, ParkData& d, QString& error)
{
    const SysGlobals& g = Glob();
    // Ends inside an open quote that each use closes after the table name, as in: object
    // "POSParkHeader". Reason: ...
    const QString readError =
        QLatin1Char('[') + kUnit + QStringLiteral(".spss_GetParkData] SQL Error Reading object \"");
    TillQuery h(
        QStringLiteral("SELECT * FROM POSParkHeader WHERE CO = ? AND Branch = ? AND DocNo = ? ORDER BY RecID LIMIT 1"),
        {g.SessionCO, g.SessionBranch, parkNo});
    if (!h.open()) {
        error = readError + QStringLiteral("POSParkHeader\". Reason: ") + h.error();
        return false;
    }
    // A query that works but returns no row is a failure too, with its own text in place of a
    // database error.
    if (!h.next()) {
        error = readError + QStringLiteral("POSParkHeader\". Reason: [") + kUnit +
                QStringLiteral(".spss_GetParkData] PARKED SALE NUMBER \"") + parkNo + QStringLiteral("\" NOT FOUND");
        return false;
    }
    d.docNo = h.str(QStringLiteral("DocNo"));
    d.tranDate = h.str(QStringLiteral("TranDate"));
    d.tranTime = h.str(QStringLiteral("TranTime"));
    d.details = h.str(QStringLiteral("Details"));
    d.account = h.str(QStringLiteral("Account"));
    d.name = h.str(QStringLiteral("Name"));
    d.tillNo = h.str(QStringLiteral("TillNo"));
    d.totalIncl = h.toDbl(QStringLiteral("TotalIncl"));
    // RecID order fixes the order of the items on paper. A sale without lines is not an error: the
    // item slips then print only their heading and ending.
    TillQuery l(QStringLiteral("SELECT * FROM POSParkDetails WHERE CO = ? AND Branch = ? AND DocNo = ? ORDER BY RecID"),
                {g.SessionCO, g.SessionBranch, parkNo});
    if (!l.open()) {
        error = readError + QStringLiteral("POSParkDetails\". Reason: ") + l.error();
        return false;
    }
    while (l.next())
        d.lines << l.record();
    return true;
}

// Keeps references to the printer and the data, so both must outlive it and the device must
// already be open. The slip methods return nothing; the caller learns the outcome from
// CloseDevice.
class ParkSlips {
public:
    ParkSlips(TRawPrint& p, const ParkData& d) : p(p), d(d) {}
    void line(const QString& s) { p.WriteString(s, false); }
    void blank(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            line(QStringLiteral(" "));
    }
    // Called while the large title print is still on, hence the limit of 28 characters instead of
    // 39.
    void names()
    {
        line(Glob().CompanyDetails.COName.left(28));
        line(Glob().BranchDetails.ShortName.left(28));
    }
    // Ends a slip with the park number as a barcode, the paper cut and the kShortKick command. It
    // runs once per slip, so mode "2" sends the cut and the kick twice.
    void barcodeEnd()
    {
        blank();
        // The barcode settings must go out before the barcode itself, as they affect only what
        // follows them.
        p.WriteString(esc::kHriOff + esc::kHriFontB + esc::kBarcodeHeight80 + esc::kBarcodeWidth3 + esc::kCentre);
        // The number is trimmed because padding spaces would become part of the barcode's data.
        p.WriteString(esc::kCode39 + d.docNo.trimmed().toLatin1() + esc::kBarcodeEnd);
        // Centring stays on until changed, so it is undone before anything else is printed.
        p.WriteString(esc::kLeft);
        blank(5);
        p.WriteString(esc::kCut);
        blank();
        p.WriteString(esc::kShortKick);
    }
    void parkSlip()
    {
        blank();
        p.WriteString(kTitle);
        line(sfg_CentreText(QStringLiteral("*** PARK SALE ***"), 25));
        p.WriteString(esc::kReverseOff);
        names();
        // The reset ends the large print; without it the 39 character lines below would not fit.
        p.WriteString(esc::kInitialise);
        line(kEquals);
        line(QStringLiteral("Park No.   : ") + d.docNo);
        line(QStringLiteral("Park Date  : ") + d.tranDate.trimmed() + QStringLiteral("  -  ") + d.tranTime.trimmed());
        line(QStringLiteral("Till No.   : ") + d.tillNo);
        line(QStringLiteral("Reference  : ") + d.details.left(25).trimmed());
        line(QStringLiteral("Account    : ") + d.account);
        line(d.name.left(39));
        // The minus sign in the format pads on the right, so 150.5 follows the "R " directly as
        // "150.50" and four spaces.
        line(QStringLiteral("Park Value : R ") + f("%-10.2f", d.totalIncl));
        line(kDashes);
        line(sfg_CentreText(QStringLiteral("* END OF PARK SALE SLIP *"), 39));
        barcodeEnd();
    }
    // Shared by the plain and the priced item slips, which differ only in how they print the lines
    // below it.
    void itemsHeading()
    {
        p.WriteString(kTitle);
        line(sfg_CentreText(QStringLiteral("* PARK SALE ITEMS *"), 25));
        p.WriteString(esc::kReverseOffPark);
        names();
        p.WriteString(esc::kInitialise);
        line(kEquals);
        line(QStringLiteral("Park No.  : ") + d.docNo);
        line(QStringLiteral("Park Date : ") + d.tranDate);
        line(QStringLiteral("Account   : ") + d.account);
        line(d.name.left(39));
        line(QStringLiteral("Details   : ") + d.details.left(25));
        line(QStringLiteral("Park Value: R ") + f("%-10.2f", d.totalIncl));
        line(kDashes);
        line(sfg_CentreText(QStringLiteral("I T E M   D E T A I L S"), 39));
        line(kDashes);
    }
    void itemsSlip()
    {
        itemsHeading();
        for (const QSqlRecord& l : d.lines)
            line(f("%-7.2f", num(l, "Quantity")) + QStringLiteral(" x ") + col(l, "Description1").left(28));
        line(kDashes);
        line(sfg_CentreText(QStringLiteral("* END OF PARK ITEM DETAILS *"), 39));
        barcodeEnd();
    }
    void pricedItemsSlip()
    {
        itemsHeading();
        for (const QSqlRecord& l : d.lines) {
            line(col(l, "Description1").left(39));
            // The link code takes precedence, and the stock code prints only when the link code is
            // blank.
            const QString code =
                col(l, "LinkCode").trimmed().isEmpty() ? col(l, "StockCode").trimmed() : col(l, "LinkCode").trimmed();
            line(QStringLiteral("Stock Code : ") + code);
            // Each number is formatted, stripped of its leading spaces and padded again to 10, 10
            // and 12 characters, which puts the padding behind it. A quantity of 2 becomes "2.00"
            // followed by six spaces, then " x " and the price.
            line(sfg_PadRight(f("%8.2f", num(l, "Quantity")).trimmed(), QLatin1Char(' '), 10) + QStringLiteral(" x ") +
                 sfg_PadRight(f("%10.2f", num(l, "Price")).trimmed(), QLatin1Char(' '), 10) + QStringLiteral("     ") +
                 sfg_PadRight(f("%10.2f", num(l, "LineTotalIncl")).trimmed(), QLatin1Char(' '), 12));
            line(kDashes);
        }
        line(sfg_CentreText(QStringLiteral("* END OF PARK ITEM DETAILS *"), 39));
        barcodeEnd();
    }
    // Carries no prices, shop names or barcode, so it makes its own ending instead of calling
    // barcodeEnd.
    void kitchenOrder()
    {
        p.WriteString(kTitle);
        line(sfg_CentreText(QStringLiteral("* KITCHEN ORDER *"), 25));
        p.WriteString(esc::kInitialise);
        line(kEquals);
        line(QStringLiteral("Order No.  : ") + d.docNo);
        line(kDashes);
        line(sfg_CentreText(QStringLiteral("I T E M   D E T A I L S"), 39));
        line(kDashes);
        for (const QSqlRecord& l : d.lines) {
            line(col(l, "Description1").left(39));
            line(QStringLiteral("Quantity : ") + f("%-7.2f", num(l, "Quantity")));
            line(kDashes);
        }
        line(sfg_CentreText(QStringLiteral("* END OF KITCHEN ORDER *"), 39));
        blank(5);
        p.WriteString(esc::kCut);
        blank();
        p.WriteString(esc::kShortKick);
    }

private:
    TRawPrint& p;
    const ParkData& d;
};

} // namespace

bool spss_PrintParkSale(const QString& mode, const QString& parkNo)
{
    SysGlobals& g = Glob();
    // Always returns false, so a failing step can report and leave in one statement. A reason from
    // spss_GetParkData keeps its own routine name inside this outer message.
    auto fail = [&](const QString& reason) {
        g.LastErrorText = QLatin1Char('[') + kUnit +
                          QStringLiteral(".spss_PrintParkSale] Error printing parked sale \"") + parkNo +
                          QStringLiteral("\". Reason: ") + reason;
        return false;
    };
    ParkData d;
    QString error;
    if (!spss_GetParkData(parkNo, d, error))
        return fail(error);
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice())
        return fail(p.lastError());
    ParkSlips s(p, d);
    // An unknown mode still opens and closes the device, and the call returns true if both
    // succeed.
    const QString m = mode.trimmed();
    if (m == QLatin1String("1")) {
        s.parkSlip();
    } else if (m == QLatin1String("2")) {
        s.parkSlip();
        s.itemsSlip();
    } else if (m == QLatin1String("3")) {
        s.parkSlip();
        s.pricedItemsSlip();
    } else if (m == QLatin1String("4")) {
        s.pricedItemsSlip();
        s.kitchenOrder();
    }
    if (!p.CloseDevice())
        return fail(p.lastError());
    return true;
}

} // namespace till
