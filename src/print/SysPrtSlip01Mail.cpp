// The e-mailed till receipt: a plain-text and an HTML rendering of the receipt the dispatcher
// read, sent with the company's mail settings.
#include "print/SysPrtSlip01.h"

#include "core/MailSender.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/TillReceiptParts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace till {

using namespace receipt;

namespace {

// Turns the current print document into two renderings of one receipt and mails them. Both
// builders start with readMailData, which collects names, combos, member data and item counts from
// PrintCtl().Document, and then format header, combos, lines, totals and tenders in that order.
// ss_Slip1_DoEmail runs the text builder, then the HTML builder, checks the address, writes the
// text to a file in TempPath, sends the HTML with that file, and deletes it again. Failures travel
// through the shared Glob().LastErrorText, so its value is saved and put back around the clean-up.
const QString kUnit = QStringLiteral("SysPrtSlip01");
const QString kRoutine = QStringLiteral("ss_Slip1_DoEmail");

QString f(const char* format, double v) { return sp_FormatFloat(QLatin1String(format), v); }
// Trimmed because the callers pad the result again to a width of their own.
QString ft(const char* format, double v) { return f(format, v).trimmed(); }
QString padLeft(const QString& s, int width) { return sfg_PadLeft(s, QLatin1Char(' '), width); }
QString padRight(const QString& s, int width) { return sfg_PadRight(s, QLatin1Char(' '), width); }
bool param(const char* code, int no, const char* value)
{
    return sfg_GetTillParam(QLatin1String(code), no) == QLatin1String(value);
}
// Turns the characters with a meaning in HTML into entities, so a name such as "A & B <C>" shows
// as written and cannot open a tag.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

// What both renderings read beside the header and lines.
struct MailData {
    // Each builder fills its own copy, so one mail makes the look-ups twice and the second round
    // can fail after the first has succeeded.
    Names names;
    Combos combos;
    Member member;
    LoyaltyPlatform platform;
    // Start at zero and are summed over the document lines in readMailData.
    double items = 0, returns = 0;
};

// The common first step of both builders. On false the structure may be partly filled, so the
// callers leave without using it.
bool readMailData(MailData& d)
{
    const PrintDocument& doc = PrintCtl().Document;
    // Checked before anything touches the header. ss_Slip1_DoEmail compares the error text with
    // this same constant to recognise the case, so both places must keep using kNoEmailHeader.
    if (!doc.hasHeader) {
        Glob().LastErrorText = QLatin1String(kNoEmailHeader);
        return false;
    }
    const PrintRow& h = doc.header;
    // The chain stops at the first look-up that fails; combos and counts are built only when all
    // three have succeeded.
    if (!readMember(h, d.member, false) || !readDayName(h, d.names.dayName) || !readNames(h, d.names))
        return false;
    d.combos = buildCombos(doc.lines);
    d.platform = readLoyaltyPlatform(h);
    for (const PrintRow& l : doc.lines) {
        // A combo's items count as items, as on the printed receipt.
        if (col(l, "PromotionType") == QLatin1String("G")) {
            // The continue below keeps combo items out of the split and empty handling, so they
            // add their plain Quantity.
            d.items += num(l, "Quantity");
            continue;
        }
        // A split line counts its split quantity: with SplitCode 2, Quantity 1 and SplitQty 6 it
        // adds 6.
        double qty = num(l, "Quantity");
        if (l.value(QStringLiteral("SplitCode")).toInt() != 0)
            qty = l.value(QStringLiteral("SplitQty")).toInt();
        // Empties are matched without regard to case or surrounding blanks and go to the returns
        // sum instead of the items.
        if (col(l, "StockType").trimmed().compare(QLatin1String("E"), Qt::CaseInsensitive) == 0)
            d.returns += qty;
        else
            d.items += qty;
    }
    return true;
}

QString countText(double n)
{
    // Formats 3 as "*3*" centred in eight places, with one blank on either side as in the printed
    // row. Decimals are rounded for display only.
    return QStringLiteral(" ") +
           sfg_CentreText(QStringLiteral("*") + QString::number(n, 'f', 0) + QStringLiteral("*"), 8) +
           QStringLiteral(" ");
}

// A file name part that cannot leave the folder or name anything but itself.
QString fileNamePart(const QString& text)
{
    QString out;
    // The limit of 128 is needed because isLetterOrNumber also accepts letters outside ASCII. Dots
    // and slashes become underscores: "INV/001" gives "INV_001" and ".." gives "__". Different
    // numbers can give the same name, as "A/1" and "A.1" do.
    for (const QChar c : text.trimmed())
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                   ? c
                   : QLatin1Char('_');
    return out;
}

} // namespace

// Adds one entry per text line and, in the last loop, passes every entry through sp_PrintableText.
// New rows must therefore be added before that loop to be covered by it.
bool ss_Slip1_BuildEmailText(QStringList& out)
{
    // Emptied before the first check, so a failed call leaves no lines of an earlier receipt
    // behind.
    out.clear();
    MailData d;
    if (!readMailData(d))
        return false;
    const SysGlobals& g = Glob();
    const PrintRow& h = PrintCtl().Document.header;
    const int width = g.SlipLineWidth;
    // The rules follow the configured line width here, so they match the width at which the texts
    // are cut and centred.
    const QString equals(width, QLatin1Char('=')), dashes(width, QLatin1Char('-')), periods(width, QLatin1Char('.'));
    // An empty row is a single blank, as there is no printer here to feed a line.
    const QString blank = QStringLiteral(" ");

    // There are only two titles: a type that is not a sale is headed as a credit note.
    out << sfg_CentreText(
        isSaleType(col(h, "TxTp")) ? QStringLiteral("TAX INVOICE") : QStringLiteral("TAX CREDIT NOTE"), width);
    out << g.CompanyDetails.COName.left(width);
    for (const QString& a : {g.BranchDetails.BRBusAddress1, g.BranchDetails.BRBusAddress2,
                             g.BranchDetails.BRBusAddress3, g.BranchDetails.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            out << a.left(width);
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        out << QStringLiteral("Tel  : ") + g.BranchDetails.BRTel;
    out << QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo;
    out << equals;
    out << QStringLiteral("Account : ") + col(h, "Account");
    out << col(h, "Name").left(width);
    out << QStringLiteral("Date     : ") + col(h, "TranDate") + QStringLiteral(" ") + col(h, "TranTime") +
               QStringLiteral(" [") + d.names.dayName.trimmed() + QStringLiteral("]");
    out << QStringLiteral("Till No. : ") + col(h, "TillNo") + QStringLiteral("/") + d.names.cashier;
    out << QStringLiteral("SalesRep : ") + col(h, "SalesRep") + QStringLiteral("/") + d.names.salesRep.trimmed();
    out << rtrim(d.names.txTpDesc) + QStringLiteral(" Document No: ") + col(h, "DocNo");
    out << equals;

    // Every combo prints its head row, a dotted rule, the items with the same ComboNo, and a
    // dashed rule. A document without combos adds nothing.
    for (const ComboHeader& c : d.combos.headers) {
        out << c.Description;
        out << QStringLiteral("Combo: ") + c.ComboNo.trimmed() + QStringLiteral(" ") + f("%3.0f", c.Quantity) +
                   QStringLiteral(" x ") + f("%6.2f", c.PriceIncl) + QStringLiteral("  ") + f("%8.2f", c.TotalIncl);
        out << periods;
        for (const ComboDetail& m : d.combos.details) {
            if (m.ComboNo != c.ComboNo)
                continue;
            out << m.Description;
            out << QStringLiteral("Code: ") + m.ItemCode.trimmed() + QStringLiteral("         x   ") +
                       f("%5.0f", m.Quantity);
        }
        out << dashes;
    }
    for (const PrintRow& l : PrintCtl().Document.lines) {
        // These lines have already appeared under their combo above, so printing them here would
        // show them twice.
        if (col(l, "PromotionType") == QLatin1String("G"))
            continue;
        out << col(l, "Description1").left(width);
        // The quantity is centred in eight places and the price filled to nine, so the columns
        // line up. The rate always has two decimals here: 15 shows as "[15.00%]".
        out << sfg_CentreText(fixedQuantity(l, num(l, "Quantity")), 8) + QStringLiteral(" x ") +
                   padRight(ft("%10.2f", num(l, "PriceIncl")), 9) + QStringLiteral(" ") +
                   padLeft(QStringLiteral("[") + QString::number(num(l, "VATRate"), 'f', 2) + QStringLiteral("%]"), 5) +
                   QStringLiteral("  ") + padLeft(ft("%11.2f", num(l, "LineTotalIncl")), 11);
        out << dashes;
    }

    const double totalIncl = num(h, "TotalIncl"), up = num(h, "RoundingUP"), down = num(h, "RoundingDown");
    const double change = num(h, "TenderChange");
    // Rounding up takes precedence: 99.98 with 0.02 up gives 100.00. Without it the down amount is
    // subtracted, so 100.03 with 0.03 down also gives 100.00.
    const double rounded = up > 0 ? totalIncl + up : totalIncl - down;
    const bool cents = param("CO", 2, "Y");
    out << QStringLiteral("        SubTotal..........: ") + f("%10.2f", num(h, "TotalExcl"));
    if (num(h, "TotalLineDisc") > 0)
        out << QStringLiteral("        Total Discount....: ") + f("%10.2f", num(h, "TotalLineDisc"));
    out << QStringLiteral("        V.A.T.............: ") + f("%10.2f", num(h, "TotalVAT"));
    // Mail carries no printer control strings.
    out << QStringLiteral("        T O T A L.........: ") + padLeft(ft("%10.2f", down > 0 ? rounded : totalIncl), 10);
    if (down > 0)
        out << QStringLiteral("        Rounded Total.....: ") + padLeft(ft("%10.2f", rounded), 10);
    if (cents && up > 0) {
        out << blank;
        out << QStringLiteral("Customer contribution to Charity.: ") + f("%2.2f", up);
        out << QStringLiteral("Company  contribution to Charity.: ") + f("%2.2f", down);
    }
    // Cannot appear together with the block above: with cents on and up above zero the condition
    // fails, because that block has already shown the down amount.
    if (down > 0 && (!cents || up == 0)) {
        out << blank;
        out << QStringLiteral("   Cents Rounded Down.....: ") + f("%10.2f", down);
    }
    if (num(h, "Tendered") > 0) {
        out << blank << QStringLiteral("Tendered Values :");
        const struct {
            const char* label;
            double amount;
        } tenders[] = {
            {"Cash...............: ", num(h, "Cash") + change}, {"Cheques............: ", num(h, "Cheques")},
            {"Credit Cards.......: ", num(h, "CreditCards")},   {"Vouchers...........: ", num(h, "Vouchers")},
            {"Transfers..........: ", num(h, "Transfers")},     {"Wallets............: ", num(h, "Wallets")},
            {"Tender1............: ", num(h, "TenderAmount1")}, {"Tender2............: ", num(h, "TenderAmount2")},
            {"Tender3............: ", num(h, "TenderAmount3")}, {"Tender4............: ", num(h, "TenderAmount4")}};
        // Tenders that were not used are left out, so a sale paid by card alone shows one row.
        for (const auto& t : tenders)
            if (t.amount > 0)
                out << QLatin1String(t.label) + f("%12.2f", t.amount);
    }
    out << blank;
    out << QStringLiteral("Total Items   : ") + countText(d.items);
    // The returns row appears only when empties came back, while the items row is there even at
    // zero.
    if (d.returns != 0)
        out << QStringLiteral("Total Returns : ") + countText(d.returns);
    out << dashes;
    // Shows the points of this document beside the member's balance; for anyone whose flag is not
    // "Y" the row is left out.
    if (d.member.flag == QLatin1String("Y"))
        out << QStringLiteral("Points Earned: ") + col(h, "LoyaltyPnts") + QStringLiteral(" / Total Points: ") +
                   QString::number(d.member.balance);
    // Decided by the card number alone: without one, the name, balance and messages are left out
    // as well.
    if (!d.platform.card.trimmed().isEmpty())
        out << QStringLiteral("Zuridude Rewards") << QStringLiteral("Card No: ") + d.platform.card
            << QStringLiteral("Name: ") + d.platform.name << QStringLiteral("Balance: ") + d.platform.balance
            << d.platform.message1 << d.platform.message2;
    // Stored and outside texts alike reach the mail without control bytes.
    for (QString& line : out)
        line = sp_PrintableText(line);
    return true;
}

// Builds the page as one string in document order. Values are joined by concatenation and not
// through arg, so percent signs in the styles or in the data pass through unchanged.
bool ss_Slip1_BuildEmailHtml(QString& html)
{
    // Emptied first and assigned only at the end, so the caller gets either the whole page or an
    // empty string, never half a page.
    html.clear();
    MailData d;
    if (!readMailData(d))
        return false;
    const SysGlobals& g = Glob();
    const PrintRow& h = PrintCtl().Document.header;
    // The rules are joined without separators, which CSS allows. The two adjacent literals of the
    // container rule have no comma between them and form one entry.
    static const char* const kStyles[] = {
        "body { font-family: Arial, sans-serif; margin: 0; padding: 0; }",
        ".container { width: 95%; max-width: 600px; margin: 10px auto; border: 1px solid #CCC; padding: 15px; "
        "border-radius: 5px; }",
        "h1 { text-align: center; margin: 0 0 10px 0; font-size: 1.5em; }",
        ".header-info, .company-info { font-size: 0.9em; color: #555; }",
        ".header-info p, .company-info p { margin: 2px 0; }",
        "table { width: 100%; border-collapse: collapse; margin-top: 15px; }",
        "th, td { border: 1px solid #DDD; padding: 8px; text-align: left; font-size: 0.9em; }",
        "th { background-color: #f4f4f4; }",
        ".right { text-align: right; }",
        ".totals { width: 60%; float: right; margin-top: 15px; }",
        ".totals td { border: none; }",
        ".totals tr.total td { border-top: 2px solid #333; font-weight: bold; }",
        ".footer { clear: both; margin-top: 20px; text-align: center; font-size: 0.8em; color: #888; }",
        ".combo-item td { background-color: #f9f9f9; }",
        ".combo-detail td { padding-left: 30px; font-style: italic; border: none; }",
    };
    QString s = QStringLiteral("<html><head><style>");
    for (const char* rule : kStyles)
        s += QLatin1String(rule);
    s += QStringLiteral("</style></head><body><div class=\"container\">");
    s += isSaleType(col(h, "TxTp")) ? QStringLiteral("<h1>TAX INVOICE</h1>")
                                    : QStringLiteral("<h1>TAX CREDIT NOTE</h1>");
    // This block and the header-info block each close their own div, so only the container stays
    // open for the tables.
    s += QStringLiteral("<div class=\"company-info\"><p><strong>") + esc(g.CompanyDetails.COName) +
         QStringLiteral("</strong></p>");
    for (const QString& a : {g.BranchDetails.BRBusAddress1, g.BranchDetails.BRBusAddress2,
                             g.BranchDetails.BRBusAddress3, g.BranchDetails.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            s += QStringLiteral("<p>") + esc(a) + QStringLiteral("</p>");
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        s += QStringLiteral("<p>Tel: ") + esc(g.BranchDetails.BRTel) + QStringLiteral("</p>");
    s += QStringLiteral("<p>VAT No.: ") + esc(g.CompanyDetails.COVATNo) + QStringLiteral("</p></div><hr>");
    s += QStringLiteral("<div class=\"header-info\"><p><strong>Account:</strong> ") + esc(col(h, "Account")) +
         QStringLiteral(" - ") + esc(col(h, "Name")) + QStringLiteral("</p>");
    s += QStringLiteral("<p><strong>Date:</strong> ") + esc(col(h, "TranDate")) + QStringLiteral(" ") +
         esc(col(h, "TranTime")) + QStringLiteral(" [") + esc(d.names.dayName.trimmed()) + QStringLiteral("]</p>");
    s += QStringLiteral("<p><strong>Till:</strong> ") + esc(col(h, "TillNo")) + QStringLiteral("/") +
         esc(d.names.cashier) + QStringLiteral("</p>");
    s += QStringLiteral("<p><strong>Document:</strong> ") + esc(rtrim(d.names.txTpDesc)) + QStringLiteral(" ") +
         esc(col(h, "DocNo")) + QStringLiteral("</p></div>");
    // The heading fixes five columns, and each row added below must fill five cells to stay in
    // line.
    s += QStringLiteral("<table><tr><th>Description</th><th>Qty</th><th>Unit Price</th><th>VAT%</th><th "
                        "class=\"right\">Total</th></tr>");
    // Opens a right-aligned cell but does not close it; whoever uses it must add the closing tag.
    const QString right = QStringLiteral("<td class=\"right\">");
    for (const ComboHeader& c : d.combos.headers) {
        s += QStringLiteral("<tr class=\"combo-item\"><td><strong>") + esc(c.Description) +
             QStringLiteral(" (Combo)</strong></td>");
        // The combo row writes "n/a" in the VAT column, so it still has its five cells.
        s += right + f("%3.0f", c.Quantity) + QStringLiteral("</td>") + right + f("%6.2f", c.PriceIncl) +
             QStringLiteral("</td>") + right + QStringLiteral("n/a</td>") + right + f("%8.2f", c.TotalIncl) +
             QStringLiteral("</td></tr>");
        for (const ComboDetail& m : d.combos.details) {
            if (m.ComboNo != c.ComboNo)
                continue;
            // A combo item has a name and a quantity only; the three empty cells complete the row.
            s += QStringLiteral("<tr class=\"combo-detail\"><td>") + esc(m.Description) + QStringLiteral(" (") +
                 esc(m.ItemCode.trimmed()) + QStringLiteral(")</td>") + right + f("%5.0f", m.Quantity) +
                 QStringLiteral("</td><td></td><td></td><td></td></tr>");
        }
    }
    // Runs over the same lines as the text version and skips combo items for the same reason. The
    // blanks that the fixed-width formats put before a number do no harm, as HTML collapses them.
    for (const PrintRow& l : PrintCtl().Document.lines) {
        if (col(l, "PromotionType") == QLatin1String("G"))
            continue;
        s += QStringLiteral("<tr><td>") + esc(col(l, "Description1")) + QStringLiteral("</td>") + right +
             fixedQuantity(l, num(l, "Quantity")) + QStringLiteral("</td>") + right + f("%10.2f", num(l, "PriceIncl")) +
             QStringLiteral("</td>") + right + f("%5.2f", num(l, "VATRate")) + QStringLiteral("%</td>") + right +
             f("%11.2f", num(l, "LineTotalIncl")) + QStringLiteral("</td></tr>");
    }
    // The totals go into a table of their own that floats to the right; the footer's style clears
    // the float, so it starts beneath.
    s += QStringLiteral("</table><table class=\"totals\">");
    s += QStringLiteral("<tr><td>SubTotal:</td>") + right + f("%10.2f", num(h, "TotalExcl")) +
         QStringLiteral("</td></tr>");
    s += QStringLiteral("<tr><td>V.A.T:</td>") + right + f("%10.2f", num(h, "TotalVAT")) + QStringLiteral("</td></tr>");
    s += QStringLiteral("<tr class=\"total\"><td>T O T A L:</td>") + right + f("%10.2f", num(h, "TotalIncl")) +
         QStringLiteral("</td></tr>");
    if (num(h, "Tendered") > 0) {
        const double change = num(h, "TenderChange");
        // Handed over beyond the tender columns and the change: saved to the loyalty card.
        double columns = change;
        // All ten columns are summed, including those without a row of their own below, or a
        // cheque would pass for saved change: Tendered 100 with Cheques 100 gives 0 saved.
        for (const char* c : {"Cash", "Cheques", "CreditCards", "Vouchers", "Transfers", "Wallets", "TenderAmount1",
                              "TenderAmount2", "TenderAmount3", "TenderAmount4"})
            columns += num(h, c);
        // With Tendered 200, Cash 150 and change 40 the sum is 190, so 10 was saved and the cash
        // row shows 200. The rounding drops remainders from adding doubles, and the lower bound
        // prevents a negative amount.
        const double saved = std::max(0.0, sfg_RoundValue(2, num(h, "Tendered") - columns));
        s += QStringLiteral("<tr><td colspan=\"2\"><hr></td></tr>");
        // For a payment without cash, change or savings the sum is zero and the row is left out.
        if (num(h, "Cash") + change + saved > 0)
            s += QStringLiteral("<tr><td>Cash Tendered:</td>") + right + f("%12.2f", num(h, "Cash") + change + saved) +
                 QStringLiteral("</td></tr>");
        if (saved > 0)
            s += QStringLiteral("<tr><td>Change Saved:</td>") + right + f("%12.2f", saved) +
                 QStringLiteral("</td></tr>");
        if (num(h, "CreditCards") > 0)
            s += QStringLiteral("<tr><td>Credit Card:</td>") + right + f("%12.2f", num(h, "CreditCards")) +
                 QStringLiteral("</td></tr>");
        if (num(h, "Wallets") > 0)
            s += QStringLiteral("<tr><td>Wallet:</td>") + right + f("%12.2f", num(h, "Wallets")) +
                 QStringLiteral("</td></tr>");
        // Not tied to an amount, so once something was tendered the row also appears with 0.00.
        s += QStringLiteral("<tr><td><strong>Change Given:</strong></td><td class=\"right\"><strong>") +
             f("%12.2f", change) + QStringLiteral("</strong></td></tr>");
    }
    s += QStringLiteral("</table><div class=\"footer\">");
    if (!d.platform.card.trimmed().isEmpty())
        s += QStringLiteral("<p><strong>Zuridude Rewards</strong><br>Card No: ") + esc(d.platform.card) +
             QStringLiteral(" | Name: ") + esc(d.platform.name) + QStringLiteral(" | Balance: ") +
             esc(d.platform.balance) + QStringLiteral("<br>") + esc(d.platform.message1) + QStringLiteral("<br>") +
             esc(d.platform.message2) + QStringLiteral("</p>");
    // Closes the footer and the container, the two divs still open at this point, before the body.
    s += QStringLiteral("<p>Thank you for your support!</p></div></div></body></html>");
    html = s;
    return true;
}

// Both renderings are finished and the address is checked before any file is created, so each
// early return leaves nothing to clean up.
bool ss_Slip1_DoEmail()
{
    SysGlobals& g = Glob();
    QStringList text;
    if (!ss_Slip1_BuildEmailText(text)) {
        // Only a missing header brings up a dialog here. Other read failures return without one
        // and leave their reason in LastErrorText for the caller.
        if (g.LastErrorText == QLatin1String(kNoEmailHeader))
            sfg_ShowSystemError(QStringLiteral("EMAIL-10"),
                                QStringLiteral("Failed to generate raw text for email attachment."), kUnit, kRoutine);
        return false;
    }
    QString html;
    // Any failure of the second rendering shows the dialog, since the first has just succeeded
    // with the same document.
    if (!ss_Slip1_BuildEmailHtml(html)) {
        sfg_ShowSystemError(QStringLiteral("EMAIL-11"), QStringLiteral("Failed to generate HTML for email body."),
                            kUnit, kRoutine);
        return false;
    }
    const PrintRow& h = PrintCtl().Document.header;
    const QString docNo = col(h, "DocNo");
    const QString address = col(h, "EMail");
    // Blank addresses end here too, as the message says, and the rejected value is put in quotes
    // so that an empty one can be seen.
    if (!sfg_IsValidEmail(address)) {
        const QString message = QStringLiteral("Invalid/Blank Email Address. \"") + address + QStringLiteral("\"");
        sfg_ShowSystemError(QStringLiteral("EMAIL-12"), message, kUnit, kRoutine);
        // Set after the dialog call, so this message is the one the caller finds whatever the
        // dialog does with the shared text.
        g.LastErrorText = message;
        return false;
    }

    // Creates missing parent folders as well. The result is not looked at, because an unusable
    // folder makes the open below fail, and that is reported.
    QDir().mkpath(g.TempPath);
    const QString path =
        QDir(g.TempPath).filePath(QStringLiteral("Slip_") + fileNamePart(docNo) + QStringLiteral(".txt"));
    // Lines are joined with CR LF. The same text serves as the plain body and, with one more line
    // end, as the content of the attachment.
    const QString body = text.join(QStringLiteral("\r\n"));
    // Stays false when the attachment cannot be written, so that case is returned as not sent.
    bool sent = false;
    {
        // QSaveFile writes to a temporary file and gives it the final name only on commit, so a
        // write that breaks off leaves no partial attachment under this path. The inner block ends
        // the object before the file is removed.
        QSaveFile file(path);
        // The order matters: open, write, commit, each tried only if the one before succeeded. The
        // send comes after the commit because the attachment does not exist under its name until
        // then.
        if (!file.open(QIODevice::WriteOnly) || file.write((body + QStringLiteral("\r\n")).toUtf8()) < 0 ||
            !file.commit()) {
            g.LastErrorText =
                QStringLiteral("Failed to write the e-mail attachment \"%1\": %2").arg(path, file.errorString());
        } else {
            sent = sfg_SendEmail(address, QStringLiteral("Tax Invoice: ") + docNo, html, path, body);
        }
    }
    // The attachment lives only for the send, whatever its outcome.
    const QString reason = g.LastErrorText;
    // The file may be missing when the write failed, so it is looked for before it is removed.
    if (QFile::exists(path))
        QFile::remove(path);
    // The caller must see why the send failed, so the saved text is put back after the clean-up.
    g.LastErrorText = reason;
    return sent;
}

} // namespace till
