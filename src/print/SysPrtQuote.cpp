/*
 * Prints a quotation or a sales order on the slip printer from the document already loaded in
 * PrintCtl(). Both kinds run through one routine: a header of their own, then shared item lines,
 * totals and footer. A SlipKind value picks the header and supplies the names used in error texts.
 * The header and line steps return false to stop the slip, leaving the reason in LastErrorText,
 * and the printer is closed whether or not they succeed.
 */
#include "print/SysPrtQuote.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "print/TillReceiptParts.h"

namespace till {

namespace {

const QString kEquals(39, QLatin1Char('='));
const QString kDashes(39, QLatin1Char('-'));

QString col(const PrintRow& r, const char* name) { return r.at(name).toString(); }
double num(const PrintRow& r, const char* name) { return r.at(name).toDouble(); }
QString f(const char* format, double v) { return sp_FormatFloat(QLatin1String(format), v); }
// Strips the padding that a width such as %6.2f adds, for numbers that sit inside running text; f
// keeps it where columns must line up.
QString ft(const char* format, double v) { return f(format, v).trimmed(); }

// What differs between the two slips. The unit and prefix are used only to build error texts,
// while quote selects the header.
struct SlipKind {
    const char* unit; // "SysPrtQuote" / "SysPrtOrder"
    const char* prefix; // "ss_Quote" / "ss_Order"
    bool quote;
};
const SlipKind kQuote{"SysPrtQuote", "ss_Quote", true};
const SlipKind kOrder{"SysPrtOrder", "ss_Order", false};

// Joins the prefix and a suffix, so kQuote with "_PrintKits" gives "ss_Quote_PrintKits".
QString routine(const SlipKind& k, const char* name) { return QLatin1String(k.prefix) + QLatin1String(name); }

// Prints the top of both slips and leaves the printer reset to normal print, which the 39
// character lines that follow rely on.
void titleAndBranch(TRawPrint& p, const QString& title)
{
    const SysGlobals& g = Glob();
    p.WriteString(esc::kInitialise);
    // The "!" is not a hex digit and so ends the escape: three bytes are sent. This print style
    // holds until the kInitialise after the branch name, so the title and names use a width of 28.
    p.WriteString(QByteArray("\x1b!1"));
    p.WriteString(esc::kReverseOn);
    p.WriteString(sfg_CentreText(title, 28), false);
    p.WriteString(esc::kReverseOff);
    p.WriteString(g.CompanyDetails.COName.left(28), false);
    p.WriteString(g.BranchDetails.ShortName.left(28), false);
    p.WriteString(esc::kInitialise);
    // Blank address lines are skipped rather than printed, so the slip has no gaps.
    for (const QString& a : {g.BranchDetails.BRBusAddress1, g.BranchDetails.BRBusAddress2,
                             g.BranchDetails.BRBusAddress3, g.BranchDetails.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            p.WriteString(a.left(39), false);
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        p.WriteString(QStringLiteral("Tel : ") + g.BranchDetails.BRTel, false);
    if (!g.BranchDetails.BRFax.trimmed().isEmpty())
        p.WriteString(QStringLiteral("Fax : ") + g.BranchDetails.BRFax, false);
}

bool quoteHeader(TRawPrint& p, const PrintRow& h)
{
    const SysGlobals& g = Glob();
    QString rep;
    // Looked up before anything is written, so a failure here leaves no half-printed heading.
    // LastErrorText is left as the lookup set it; orderHeader adds its own prefix.
    if (!su_GetSalesRepName(col(h, "SalesRep"), rep))
        return false;
    titleAndBranch(p, QStringLiteral("Q U O T A T I O N"));
    if (!g.BranchDetails.BREMail.trimmed().isEmpty())
        p.WriteString(QStringLiteral("E-mail: ") + g.BranchDetails.BREMail, false);
    p.WriteString(QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo, false);
    p.WriteString(QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo, false);
    p.WriteString(kEquals, false);
    p.WriteString(QStringLiteral("Date     : ") + col(h, "TranDate") + QStringLiteral(" ") + col(h, "TranTime"), false);
    p.WriteString(QStringLiteral("SalesRep : ") + col(h, "SalesRep") + QStringLiteral("/") + rep.trimmed(), false);
    p.WriteString(QStringLiteral("Quote No.: ") + col(h, "DocNo").trimmed(), false);
    if (!col(h, "Reference").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Reference: ") + col(h, "Reference").trimmed(), false);
    p.WriteString(kEquals, false);
    // ss_Quote_Customer
    p.WriteString((col(h, "Account").trimmed() + QStringLiteral("/") + col(h, "Name").trimmed()).left(39), false);
    for (const char* a : {"Address1", "Address2", "Address3", "Address4"})
        if (!col(h, a).trimmed().isEmpty())
            p.WriteString(col(h, a).trimmed().left(39), false);
    if (!col(h, "VATNumber").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Customer VAT No.: ") + col(h, "VATNumber"), false);
    p.WriteString(kEquals, false);
    return true;
}

bool orderHeader(TRawPrint& p, const PrintRow& h)
{
    const SysGlobals& g = Glob();
    QString rep;
    if (!su_GetSalesRepName(col(h, "SalesRep"), rep)) {
        Glob().LastErrorText =
            QStringLiteral("[%1.ss_Order_Header] Failed to get sales representative name. Reason: %2")
                .arg(QLatin1String(kOrder.unit), Glob().LastErrorText);
        return false;
    }
    titleAndBranch(p, QStringLiteral("S A L E S  O R D E R"));
    p.WriteString(QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo, false);
    p.WriteString(QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo, false);
    p.WriteString(kEquals, false);
    p.WriteString(QStringLiteral("Account : ") + col(h, "Account"), false);
    p.WriteString(QStringLiteral("Name    : ") + col(h, "Name"), false);
    p.WriteString(QStringLiteral("Date    : ") + col(h, "TranDate") + QStringLiteral(" ") + col(h, "TranTime"), false);
    p.WriteString(QStringLiteral("Order No: ") + col(h, "DocNo").trimmed(), false);
    // With this till setting at "Y" the representative is printed under each item by details
    // instead. The quotation header does not look at the setting and prints its representative
    // either way.
    if (sfg_GetTillParam(QStringLiteral("USER"), 15) != QLatin1String("Y"))
        p.WriteString(QStringLiteral("SalesRep: ") + col(h, "SalesRep") + QStringLiteral("/") + rep.trimmed(), false);
    // BaseType decides whether the line appears, but the value printed is BaseRef.
    if (!col(h, "BaseType").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Ref.No  : ") + col(h, "BaseRef").trimmed(), false);
    p.WriteString(kEquals, false);
    return true;
}

// Lists the components of one kit line. A kit without components prints nothing and still
// succeeds; only a failed query returns false.
bool printKits(TRawPrint& p, const SlipKind& k, const PrintRow& line)
{
    const SysGlobals& g = Glob();
    TillQuery q(
        QStringLiteral("SELECT K.KitQty, M.Description1 FROM STKKitMaster K "
                       "JOIN STKMaster M ON M.CO = K.CO AND M.Branch = K.Branch AND M.StockCode = K.KITStockCode "
                       "AND M.LinkCode = K.KITLinkCode "
                       "WHERE K.CO = ? AND K.Branch = ? AND K.StockCode = ? ORDER BY M.Description1"),
        {g.SessionCO, g.StockBranch, col(line, "StockCode")});
    if (!q.open()) {
        Glob().LastErrorText = QStringLiteral("[%1.%2] SQL Error reading object \"STKKitMaster\". Reason: %3")
                                   .arg(QLatin1String(k.unit), routine(k, "_PrintKits"), q.error());
        return false;
    }
    // The heading waits for the first row, so it never stands above an empty list.
    bool first = true;
    while (q.next()) {
        if (first) {
            ss_BlankLine(p);
            p.WriteString(sfg_CentreText(QStringLiteral("**>> KIT PROMOTION ITEMS <<**"), 39), false);
            first = false;
        }
        // KitQty is the amount in one kit, so it is multiplied by the quantity sold: 2 per kit on
        // a line of 3 prints "6.00 x " and the description.
        p.WriteString(ft("%6.2f", q.toDbl("KitQty") * num(line, "Quantity")) + QStringLiteral(" x ") +
                          q.str("Description1").left(30),
                      false);
    }
    return true;
}

// All three conditions must hold for the " [V]" mark. Other lines get two spaces, and since the
// text comes after the amount, the columns do not move.
QString marker(const PrintRow& l)
{
    return col(l, "Promotion") == QLatin1String("Y") && col(l, "PromotionType") == QLatin1String("V") &&
                   col(l, "PromotionCode").startsWith(QLatin1String("VAR"))
               ? QStringLiteral(" [V]")
               : QStringLiteral("  ");
}

// Prints the item lines in the order the document holds them. Each item's block ends with a dashed
// rule, after any kit components, so these stay visibly with their item.
bool details(TRawPrint& p, const SlipKind& k, const PrintRows& lines)
{
    const bool repLines = sfg_GetTillParam(QStringLiteral("USER"), 15) == QLatin1String("Y");
    for (const PrintRow& l : lines) {
        // A blank link code falls back to the stock code.
        const QString item = col(l, "LinkCode").trimmed().isEmpty() ? col(l, "StockCode") : col(l, "LinkCode");
        const double qty = num(l, "Quantity"), lineDisc = num(l, "LineDiscount");
        p.WriteString(col(l, "Description1").left(40), false);
        const QString pack = receipt::packText(l);
        p.WriteString(QStringLiteral("Item Code : ") + item.trimmed() +
                          (pack.isEmpty() ? QString() : QString(7, QLatin1Char(' ')) + pack),
                      false);
        // Quantity and price are trimmed but the total keeps its width of 10. For 2 at 50.00 this
        // gives "2.000 x 50.00", eight spaces, then 100.00 padded to ten characters and the
        // marker.
        const QString amounts = ft("%6.3f", qty) + QStringLiteral(" x ") + ft("%12.2f", num(l, "PriceIncl")) +
                                QString(8, QLatin1Char(' ')) + f("%10.2f", num(l, "LineTotalIncl")) + marker(l);
        // The order of the tests matters: a free line shows only its quantity, even when it is a
        // kit. A kit that is not free shows its amounts without a VAT rate, with six spaces in
        // front.
        if (col(l, "FreeLineInd") == QLatin1String("Y"))
            p.WriteString(QStringLiteral("** PROMOTION FREE STOCK : ") + ft("%6.2f", qty), false);
        else if (col(l, "StockType") == QLatin1String("K"))
            p.WriteString(QString(6, QLatin1Char(' ')) + amounts, false);
        else
            p.WriteString(ft("%6.0g", num(l, "VATRate")) + QStringLiteral("%  ") + amounts, false);
        // The discount type selects one of two layouts, and nothing prints when the discount is
        // zero or negative. For type "V", 3 items at 5.00 off each show as "3.00 x 5.00" and then
        // the line discount of 15.00.
        if (lineDisc > 0 && col(l, "DiscountType") == QLatin1String("P"))
            p.WriteString(QStringLiteral("Discount Perc    ") + ft("%6.2f", num(l, "DiscountValue")) +
                              QStringLiteral("%  ") + ft("%6.2f", lineDisc),
                          false);
        if (lineDisc > 0 && col(l, "DiscountType") == QLatin1String("V"))
            p.WriteString(QStringLiteral("Discount Value    ") + ft("%6.2f", qty) + QStringLiteral(" x ") +
                              ft("%6.2f", num(l, "DiscountValue")) + QStringLiteral("  ") + ft("%6.2f", lineDisc),
                          false);
        if (!col(l, "Barcode").trimmed().isEmpty())
            p.WriteString(QStringLiteral("Barcode: ") + col(l, "Barcode").trimmed(), false);
        if (repLines) {
            // Declared inside the loop so that one line's name cannot carry over to the next.
            QString rep;
            su_GetSalesRepName(col(l, "SalesRep"), rep);
            p.WriteString(QStringLiteral("Rep  : ") + col(l, "SalesRep") + QStringLiteral("/") + rep.trimmed(), false);
        }
        if (col(l, "StockType") == QLatin1String("K") && !printKits(p, k, l)) {
            Glob().LastErrorText = QStringLiteral("[%1.%2] Failed to Print Kits. Reason: %3")
                                       .arg(QLatin1String(k.unit), routine(k, "_Details"), Glob().LastErrorText);
            return false;
        }
        p.WriteString(kDashes, false);
    }
    return true;
}

// The amounts are the header's stored totals, not a sum of the printed lines. It also ends the
// slip, so it runs only once everything before it has succeeded.
void totals(TRawPrint& p, const PrintRow& h, const QString& footer)
{
    p.WriteString(QStringLiteral("        SubTotal..........: ") + f("%10.2f", num(h, "TotalExcl")), false);
    p.WriteString(QStringLiteral("        V.A.T.............: ") + f("%10.2f", num(h, "TotalVAT")), false);
    p.WriteString(QStringLiteral("        T O T A L.........: ") + f("%10.2f", num(h, "TotalIncl")), false);
    ss_BlankLine(p);
    // A blank footer is left out together with its spacing line.
    if (!footer.trimmed().isEmpty()) {
        p.WriteString(footer, false);
        ss_BlankLine(p);
    }
    // Feeds the paper on before the cut, so that the last text is not left at the cutter.
    for (int i = 0; i < 5; ++i)
        ss_BlankLine(p);
    p.WriteString(esc::kCut);
    ss_BlankLine(p);
}

// Expects the caller to have loaded PrintCtl() first, as it takes the header, lines and footer
// from there unchecked. A document without lines prints its header and totals.
bool printSlip(const SlipKind& k)
{
    const TPrintControl& c = PrintCtl();
    const PrintRow& h = c.Document.header;
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    bool ok = k.quote ? quoteHeader(p, h) : orderHeader(p, h);
    // Short-circuits, so no item is printed after a failed header.
    ok = ok && details(p, k, c.Document.lines);
    if (ok)
        totals(p, h, c.PrintFooterMessage);
    // Saved before closing and put back afterwards, so the first failure is the one reported. A
    // close error is reported only when the slip itself was built without one.
    const QString reason = Glob().LastErrorText;
    if (!p.CloseDevice()) {
        Glob().LastErrorText = ok ? ss_SlipNotPrinted(p.lastError()) : reason;
        return false;
    }
    if (!ok)
        Glob().LastErrorText = reason;
    return ok;
}

} // namespace

// Both entry points print whatever document PrintCtl() holds and do not check that it is of their
// kind.
bool ss_Quote_Print() { return printSlip(kQuote); }
bool ss_Order_Print() { return printSlip(kOrder); }

} // namespace till
