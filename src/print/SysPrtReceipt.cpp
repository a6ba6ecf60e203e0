// The printed till receipts: "SLIP1" and its second layout "SLIP12".
#include "print/SysPrtSlip01.h"
#include "print/SysPrtSlip12.h"

#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "print/TillReceiptParts.h"

#include <QHash>

#include <algorithm>

#include <cmath>

namespace till {

using namespace receipt;

namespace {

// Builds a till receipt row by row as raw printer output, in two layouts that share one path and
// branch on Layout::second. printReceipt gathers the settings in a Run, opens the device, then
// calls header, details and trailer in that order. All three work on the same Run, and details
// fills the item, return and weight sums that trailer prints. The data comes from
// PrintCtl().Document and Glob(). A step that returns false ends the receipt, but the device is
// still closed, so the rows written up to then go out.
const QString kEquals(39, QLatin1Char('='));
// The rules are built once at 39 characters, the width Run::lineWidth also starts from. The
// SlipLineWidth setting changes how texts are cut and centred, not the length of these rules.
const QString kDashes(39, QLatin1Char('-'));
const QString kPeriods(39, QLatin1Char('.'));

QString f(const char* format, double v) { return sp_FormatFloat(format, v); }
// The trimmed form is for values that are padded again or set inside running text: 5 through
// "%10.2f" gives "5.00" here, where f keeps the six leading blanks.
QString ft(const char* format, double v) { return f(format, v).trimmed(); }
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }
QString padLeft(const QString& s, int width) { return sfg_PadLeft(s, QLatin1Char(' '), width); }
QString padRight(const QString& s, int width) { return sfg_PadRight(s, QLatin1Char(' '), width); }
// The comparison is exact, so a parameter holding "y" does not match "Y" and counts as off.
bool param(const char* code, int no, const char* value)
{
    return sfg_GetTillParam(QLatin1String(code), no) == QLatin1String(value);
}

// One receipt layout: the first ("SLIP1") or the second ("SLIP12").
struct Layout {
    // Selects wording, row order and emphasis wherever the two layouts differ; header, lineBlock
    // and trailer read it.
    bool second;
    // The unit and prefix serve only the error texts that Run::fail builds.
    const char* unit;
    const char* prefix;
};
const Layout kFirst{false, "SysPrtSlip01", "ss_Slip1"};
const Layout kSecond{true, "SysPrtSlip12", "ss_Slip12"};

// A row's parts: texts through the code page, control strings as they are.
void put(TRawPrint& p, const QString& text) { p.WriteString(text, true); }
// The argument type decides the route: a QByteArray is sent as control bytes, while a QString or a
// char literal goes through the code page. A control sequence passed as a plain literal would
// therefore be treated as text.
void put(TRawPrint& p, const QByteArray& bytes) { p.WriteString(bytes); }
void put(TRawPrint& p, const char* text) { p.WriteString(QString::fromLatin1(text), true); }
// The comma fold writes the parts strictly from left to right, so a control string such as bold-on
// takes effect just before the text that follows it in the argument list.
template <typename... Parts>
void row(TRawPrint& p, const Parts&... parts)
{
    (put(p, parts), ...);
    // Parts are written with true and this closing empty write with false, so the row ends once,
    // after its last part.
    p.WriteString(QString(), false);
}

// The state of one printed receipt.
struct Run {
    // These four have no defaults and are set by position in printReceipt, so their order matters.
    // They are references: the raw printer object and the print control's document must outlive
    // the Run and stay unchanged while it prints.
    TRawPrint& p;
    const Layout& k;
    const PrintRow& h;
    const PrintRows& lines;
    bool reprint = false;
    bool repRows = false; // USER 15: the line's rep, not the header's
    int lineWidth = 39;
    int titleWidth = 28;
    Combos combos{};
    Member member{};
    // Running sums, filled by lineBlock and details and read by trailer, which must therefore come
    // last.
    double items = 0, returns = 0, weight = 0;
    // Look-ups are made once per receipt and code.
    QHash<QString, QString> repNames{};
    QHash<QString, QList<KitMember>> kits{};

    QString routine(const char* name) const { return QLatin1String(k.prefix) + QLatin1String(name); }
    // Sets the error text and returns false, so callers can write "return r.fail(...)". For the
    // first layout a kit error starts with "[SysPrtSlip01.ss_Slip1_PrintKits]". All four values go
    // in with one arg call, so a percent sign inside the reason is not taken for a placeholder.
    bool fail(const char* routineName, const QString& text, const QString& reason)
    {
        Glob().LastErrorText =
            QStringLiteral("[%1.%2] %3 Reason: %4").arg(QLatin1String(k.unit), routine(routineName), text, reason);
        return false;
    }
};

// Runs after the device has opened, so a printer that cannot be opened leaves the document
// unmarked. A failure here stops the receipt in header.
bool scanMark(Run& r)
{
    QString reason;
    if (markPreScanned(col(r.h, "TxTp"), col(r.h, "DocNo"), reason))
        return true;
    return r.fail("_UpdateScanDetails", QStringLiteral("Error updating scan details."), reason);
}

// Blank address lines are skipped, so the block closes up without gaps. It prints its own closing
// rule, which is why header does not add one for the types that come here.
void deliveryAddress(Run& r)
{
    const QString a1 = col(r.h, "DeliveryAddress1").trimmed();
    bool printed = false;
    if (!a1.isEmpty()) {
        row(r.p, kDashes);
        row(r.p, a1.left(r.lineWidth));
        printed = true;
    }
    for (const char* name : {"DeliveryAddress2", "DeliveryAddress3", "DeliveryAddress4"}) {
        const QString a = col(r.h, name).trimmed();
        if (!a.isEmpty()) {
            row(r.p, a.left(r.lineWidth));
            printed = true;
        }
    }
    if (printed)
        row(r.p, kEquals);
}

bool header(Run& r)
{
    const SysGlobals& g = Glob();
    const PrintRow& h = r.h;
    const bool second = r.k.second;
    Names names;
    // All look-ups come before the first write of the receipt, and the chain stops at the first
    // that fails, so a failed read leaves no half-printed heading.
    if (!readMember(h, r.member) || !readDayName(h, names.dayName) || !readNames(h, names))
        return false;
    // The second layout marks the document before the logo and the first layout after it, so after
    // a failed mark only the first layout has sent its logo block.
    if (second && !scanMark(r))
        return false;
    ss_LogoBlock(r.p);
    if (!second && !scanMark(r))
        return false;

    const QString txTp = col(h, "TxTp");
    const QString suffix = r.reprint ? QStringLiteral(" - REPRINT") : QString();
    put(r.p, esc::kInitialise);
    // The hex escape ends at the exclamation mark, which is no hex digit, so the last byte is the
    // character 1 and not the value 1.
    put(r.p, QByteArray("\x1b!1"));
    if (isSaleType(txTp))
        row(r.p, g.PrtBoldOn, sfg_CentreText(QStringLiteral("TAX INVOICE") + suffix, r.titleWidth),
            g.PrtReverseBoldOff);
    else if (isReturnType(txTp))
        row(r.p, g.PrtBoldOn,
            sfg_CentreText(
                ((second ? QStringLiteral("*TAX CREDIT-NOTE* ") : QStringLiteral("TAX CREDIT-NOTE")) + suffix)
                    .trimmed(),
                r.titleWidth),
            g.PrtReverseBoldOff);
    // The title was written in its own print mode and centred in titleWidth. The printer is
    // initialised again here so that this mode does not carry over to the rows below, which are
    // cut to lineWidth.
    put(r.p, esc::kInitialise);
    put(r.p, esc::kAfterTitleMode);
    row(r.p, g.PrtBoldOn, g.CompanyDetails.COName.left(r.lineWidth), g.PrtReverseBoldOff);
    for (const QString& a : {g.BranchDetails.BRBusAddress1, g.BranchDetails.BRBusAddress2,
                             g.BranchDetails.BRBusAddress3, g.BranchDetails.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            row(r.p, a.left(r.lineWidth));
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        row(r.p, "Tel  : ", g.BranchDetails.BRTel);
    if (!g.BranchDetails.BRFax.trimmed().isEmpty())
        row(r.p, "Fax  : ", g.BranchDetails.BRFax);
    if (!g.BranchDetails.BREMail.trimmed().isEmpty())
        row(r.p, "EMail: ", g.BranchDetails.BREMail);
    row(r.p, second ? "CO Reg. No. : " : "CO Reg No.  : ", g.CompanyDetails.CORegNo);
    row(r.p, "VAT Number  : ", g.CompanyDetails.COVATNo);
    row(r.p, kEquals);
    row(r.p, second ? "Account     : " : "Account No. : ", col(h, "Account"));
    row(r.p, col(h, "Name").left(r.lineWidth));
    const QString licence = col(h, "LicenseNo").trimmed();
    if (!second && !licence.isEmpty())
        row(r.p, "Liqour Lic. : ", licence, "  [", rtrim(col(h, "LicenseExpDate")), "]");
    row(r.p, "Date        : ", col(h, "TranDate"), " ", col(h, "TranTime"), " [", names.dayName.trimmed(), "]");
    row(r.p, second ? "Till Number : " : "Till No.    : ", col(h, "TillNo"), "/", rtrim(names.cashier));
    // With repRows set, the rep is printed under each line by lineBlock instead of once here.
    if (!r.repRows)
        row(r.p, second ? "Sales Rep.  : " : "SalesRep    : ", col(h, "SalesRep"), "/", names.salesRep.trimmed());
    row(r.p, second ? "Txan Type   : " : "Transaction : ", names.txTpDesc.trimmed());
    row(r.p, second ? "Document No.: " : "Document No : ", col(h, "DocNo"));
    if (!col(h, "Reference").trimmed().isEmpty())
        row(r.p, second ? "Our Ref.    : " : "Reference   : ", col(h, "Reference").trimmed());
    if (!col(h, "VATNumber").trimmed().isEmpty())
        row(r.p, "Cust.VAT.No : ", col(h, "VATNumber").trimmed());
    if (col(h, "BaseType") == QLatin1String("DEBQOT"))
        row(r.p, "Ref.Quote   : ", col(h, "BaseRef").trimmed());
    if (col(h, "BaseType") == QLatin1String("DEBSOR"))
        row(r.p, "Ref.Order   : ", col(h, "BaseRef").trimmed());
    if (second && !licence.isEmpty())
        row(r.p, "License No. : ", licence, "  [", col(h, "LicenseExpDate"), "]");
    // Only these two types, in any case, can show a delivery address; the others get the rule that
    // closes the heading directly.
    if (txTp.compare(QLatin1String("POSASL"), Qt::CaseInsensitive) == 0 ||
        txTp.compare(QLatin1String("POSART"), Qt::CaseInsensitive) == 0)
        deliveryAddress(r);
    else
        row(r.p, kEquals);
    return true;
}

// Prints each combo with its own items beneath it, matched by ComboNo. The document lines behind
// these items are left out by details, so they do not appear twice.
void printCombos(Run& r)
{
    for (const ComboHeader& c : r.combos.headers) {
        row(r.p, c.Description);
        row(r.p, "Combo: ", c.ComboNo.trimmed(), " ", f("%3.0f", c.Quantity), " x ", f("%6.2f", c.PriceIncl), "  ",
            f("%8.2f", c.TotalIncl));
        row(r.p, kPeriods);
        for (const ComboDetail& d : r.combos.details) {
            if (d.ComboNo != c.ComboNo)
                continue;
            row(r.p, d.Description);
            row(r.p, "Code: ", d.ItemCode.trimmed(), "         x   ", f("%5.0f", d.Quantity));
        }
        row(r.p, kDashes);
    }
}

bool printKits(Run& r, const PrintRow& line)
{
    const QString stockCode = col(line, "StockCode");
    auto known = r.kits.constFind(stockCode);
    // An empty member list is stored too, so a kit without members is read only once per receipt.
    // A failed read is not stored, as it ends the receipt.
    if (known == r.kits.constEnd()) {
        QList<KitMember> read;
        QString error;
        if (!readKitMembers(stockCode, read, error))
            return r.fail("_PrintKits", QStringLiteral("SQL Error reading object \"STKKitMaster\"."), error);
        known = r.kits.insert(stockCode, read);
    }
    const QList<KitMember>& members = *known;
    if (members.isEmpty())
        return true;
    ss_BlankLine(r.p);
    row(r.p, sfg_CentreText(QStringLiteral("**>> KIT PROMOTION ITEMS <<**"), r.lineWidth));
    // The kit's quantity per unit is multiplied by the line's quantity: 2 per kit on a line of 3
    // prints "6.00 x" and the description.
    for (const KitMember& m : members)
        row(r.p, ft("%6.2f", m.kitQty * num(line, "Quantity")), " x ", m.description.left(r.lineWidth));
    return true;
}

// Prints one document line and adds it to the sums in Run. It can fail at the rep look-up or in
// printKits, after part of the block has been written; those rows are still sent when the device
// closes.
bool lineBlock(Run& r, const PrintRow& l)
{
    const SysGlobals& g = Glob();
    const bool second = r.k.second;
    const int splitCode = val(l, "SplitCode").toInt();
    double qty = num(l, "Quantity"), price = num(l, "PriceIncl");
    // A split line shows the split quantity and unit price instead of the line's own. With
    // SplitQty 6 and VATIndicator "I" it prints 6 at SplitPriceIncl; any other indicator selects
    // SplitPriceExcl. The total stays LineTotalIncl in both cases.
    if (splitCode != 0) {
        qty = val(l, "SplitQty").toInt();
        price = col(l, "VATIndicator") != QLatin1String("I") ? num(l, "SplitPriceExcl") : num(l, "SplitPriceIncl");
    }
    const QString stockType = col(l, "StockType");
    const bool empty = stockType.trimmed().compare(QLatin1String("E"), Qt::CaseInsensitive) == 0;
    // Returned empties have a sum of their own only in the first layout. The second prints no
    // returns row, so there they count as items.
    if (empty && !second)
        r.returns += qty;
    else
        r.items += qty;
    r.weight += num(l, "Weight");

    const QString fixed = fixedQuantity(l, qty);
    const double rate = num(l, "VATRate");
    // Whole rates print without decimals: 15 gives "[15%]", which fills the five places, and 0
    // gives "[0%]" with one blank in front. A rate of 15.5 gives "[15.50%]".
    const QString vat =
        padLeft(rate == std::floor(rate) ? QStringLiteral("[") + QString::number(rate, 'f', 0) + QStringLiteral("%]")
                                         : QStringLiteral("[") + QString::number(rate, 'f', 2) + QStringLiteral("%]"),
                5);
    const QString priceText = padRight(ft("%10.2f", price), 9);
    const QString totalText = padLeft(ft("%11.2f", num(l, "LineTotalIncl")), 11);
    // The mark needs all three conditions: a promotion line, type "V", and a code that starts with
    // "VAR".
    const QString marker = col(l, "Promotion") == QLatin1String("Y") && col(l, "PromotionType") == QLatin1String("V") &&
                                   col(l, "PromotionCode").startsWith(QLatin1String("VAR"))
                               ? QStringLiteral(" [V]")
                               : QStringLiteral("  ");
    const QByteArray qtyOn = second ? g.PrtBoldOn : g.PrtBoldOn + g.PrtReverseBoldOn;
    const QString qtyText = sfg_CentreText(second ? fixed : QStringLiteral("*") + fixed + QStringLiteral("*"), 8);
    const QString code = itemCode(l).trimmed();
    const bool kit = stockType == QLatin1String("K");

    row(r.p, col(l, "Description1").left(r.lineWidth));
    if (splitCode != 0)
        row(r.p, "Item Code : ", code, "      [", QString::number(splitCode), "]");
    else
        row(r.p, "Item Code : ", code, packText(l).isEmpty() ? QString() : blanks(7) + packText(l));
    // The first match wins, so a free line shows its quantity without price or total, even when it
    // is a kit.
    if (col(l, "FreeLineInd") == QLatin1String("Y"))
        row(r.p, "** PROMOTION FREE STOCK : ", ft("%6.3f", qty));
    else if (!kit)
        row(r.p, qtyOn, qtyText, g.PrtReverseBoldOff, " x ", priceText, " ", vat, "  ", totalText, marker);
    else if (second)
        row(r.p, qtyOn, qtyText, g.PrtReverseBoldOff, " x ", priceText, blanks(8), totalText, marker);
    else
        row(r.p, blanks(6), ft("%6.3f", qty), " x ", ft("%12.2f", price), blanks(8),
            f("%10.2f", num(l, "LineTotalIncl")), marker);
    const double lineDisc = num(l, "LineDiscount");
    if (lineDisc > 0 && col(l, "DiscountType") == QLatin1String("P"))
        row(r.p, "Discount Perc    ", ft("%6.2f", num(l, "DiscountValue")), "%  ", ft("%6.2f", lineDisc));
    if (lineDisc > 0 && col(l, "DiscountType") == QLatin1String("V"))
        row(r.p, "Discount Value    ", ft("%6.2f", qty), " x ", ft("%6.2f", num(l, "DiscountValue")), "  ",
            ft("%6.2f", lineDisc));
    // A split line prints no barcode, even when the line has one.
    if (!col(l, "Barcode").trimmed().isEmpty() && splitCode == 0)
        row(r.p, "BARCODE: ", col(l, "Barcode").trimmed());
    if (empty)
        row(r.p, g.PrtReverseBoldOn, padLeft(QStringLiteral("** RETURNED EMPTY ITEM **"), r.lineWidth),
            g.PrtReverseBoldOff);
    // The line's rep is looked up whether it prints or not, so a failing read ends the receipt alike.
    const QString rep = col(l, "Salesrep");
    auto knownRep = r.repNames.constFind(rep);
    if (knownRep == r.repNames.constEnd()) {
        QString name;
        if (!su_GetSalesRepName(rep, name))
            return false;
        knownRep = r.repNames.insert(rep, name);
    }
    const QString repName = *knownRep;
    if (r.repRows)
        row(r.p, "Rep  : ", col(l, "Salesrep"), "/", repName.trimmed());
    // Kit members print unless KitPrint is exactly "N", so a blank value prints them.
    if (kit && col(l, "KitPrint") != QLatin1String("N") && !printKits(r, l))
        return false;
    row(r.p, kDashes);
    return true;
}

// All combo blocks come first, wherever their items stand in the document. The remaining lines
// follow in document order, and the first one that fails ends the receipt.
bool details(Run& r)
{
    if (!r.combos.headers.isEmpty())
        printCombos(r);
    for (const PrintRow& l : r.lines) {
        // A combo's items print in its block, and count among the items all the same.
        if (col(l, "PromotionType") == QLatin1String("G"))
            r.items += num(l, "Quantity");
        else if (!lineBlock(r, l))
            return false;
    }
    return true;
}

QString countText(double n)
{
    // The count is shown without decimals, so 3 gives "*3*" and a sum of 1.75 shows as "*2*"; the
    // sum itself is not changed.
    return sfg_CentreText(QStringLiteral("*") + QString::number(n, 'f', 0) + QStringLiteral("*"), 8);
}

void memberLines(Run& r, const QString& programme)
{
    const Member& m = r.member;
    // Non-members see the invitation only when the document carries points, and members see their
    // balance only when it is not zero. In the remaining cases nothing is printed, not even a
    // rule.
    if (m.flag != QLatin1String("Y") && val(r.h, "LoyaltyPnts").toInt() != 0) {
        row(r.p,
            sfg_CentreText(QStringLiteral("By not being a ") + programme + QStringLiteral(" Member"), r.lineWidth));
        ss_BlankLine(r.p);
        row(r.p, m.loyaltyText);
        ss_BlankLine(r.p);
        row(r.p, "JOIN THE ", programme, " Programme Now!");
        row(r.p, kDashes);
    } else if (m.flag == QLatin1String("Y") && m.balance != 0) {
        row(r.p, sfg_CentreText(QStringLiteral("* ") + programme + QStringLiteral(" Member *"), r.lineWidth));
        row(r.p, m.loyaltyText);
        ss_BlankLine(r.p);
        row(r.p, "You NOW HAVE: ", QString::number(m.balance), " Points.");
        row(r.p, kDashes);
    }
}

void loyaltyPlatformBlock(Run& r)
{
    const LoyaltyPlatform lp = readLoyaltyPlatform(r.h);
    if (!lp.present)
        return;
    row(r.p, "Zuridude Rewards");
    ss_BlankLine(r.p);
    // The partner number comes from CurrentDocument(), unlike the other values, which are read
    // from the print header. These texts pass through sp_PrintableText so that no control byte in
    // them reaches the printer as a command.
    row(r.p, "Partner No: ", sp_PrintableText(CurrentDocument().Loyalty.PartnerNumber()));
    ss_BlankLine(r.p);
    row(r.p, "Card No: ", sp_PrintableText(lp.card));
    row(r.p, "Name: ", sp_PrintableText(lp.name));
    ss_BlankLine(r.p);
    row(r.p, "Balance: ", sp_PrintableText(lp.balance));
    ss_BlankLine(r.p);
    row(r.p, sp_PrintableText(lp.message1));
    row(r.p, sp_PrintableText(lp.message2));
    row(r.p, kDashes);
}

// Returns nothing, since it only formats values already read. It relies on details having run to
// the end, because the item, return and weight sums are complete only then.
void trailer(Run& r)
{
    const SysGlobals& g = Glob();
    const PrintRow& h = r.h;
    const bool second = r.k.second;
    const double totalIncl = num(h, "TotalIncl"), up = num(h, "RoundingUP"), down = num(h, "RoundingDown");
    const double lineDisc = num(h, "TotalLineDisc"), change = num(h, "TenderChange"), tendered = num(h, "Tendered");
    // The two roundings are stored as positive amounts: 99.98 with 0.02 up gives 100.00, and
    // 100.03 with 0.03 down also gives 100.00.
    const double rounded = up > 0 ? totalIncl + up : totalIncl - down;
    const bool cents = param("CO", 2, "Y");
    const QByteArray boldReverse = g.PrtBoldOn + g.PrtReverseBoldOn;

    row(r.p, "        SubTotal..........: ", f("%10.2f", num(h, "TotalExcl")));
    if (lineDisc > 0)
        row(r.p, "        Total Discount....: ", f("%10.2f", lineDisc));
    row(r.p, "        V.A.T.............: ", f("%10.2f", num(h, "TotalVAT")));
    row(r.p, "        T O T A L.........: ", boldReverse, padLeft(ft("%10.2f", totalIncl), 10), g.PrtReverseBoldOff);
    if (down > 0)
        row(r.p, "        Rounded Total.....: ", padLeft(ft("%10.2f", rounded), 10));
    if (cents && up > 0) {
        ss_BlankLine(r.p);
        row(r.p, "   Cents Rounded Up.......: ", f("%2.2f", up));
        row(r.p, "   Cents Rounded Down.....: ", f("%2.2f", down));
    }
    if (cents && down > 0 && up == 0) {
        ss_BlankLine(r.p);
        row(r.p, "   Cents Rounded Down.....: ", f("%10.2f", down));
    }
    if (tendered > 0) {
        ss_BlankLine(r.p);
        row(r.p, "Tendered Values :");
        // What was handed over beyond the tender columns and the change was saved to the
        // loyalty card: it came with the cash.
        double columns = change;
        // Example: Tendered 100, Cash 80 and TenderChange 15 make 95, so 5 was saved and the cash
        // row shows 80 + 15 + 5 = 100.
        for (const char* c : {"Cash", "Cheques", "CreditCards", "Vouchers", "Transfers", "Wallets", "TenderAmount1",
                              "TenderAmount2", "TenderAmount3", "TenderAmount4"})
            columns += num(h, c);
        // Rounding removes the tiny remainder that adding doubles can leave, which would otherwise
        // print a row of 0.00. The lower bound of 0 keeps a sum above Tendered from showing as
        // negative savings.
        const double saved = std::max(0.0, sfg_RoundValue(2, tendered - columns));
        if (num(h, "Cash") + change + saved > 0)
            row(r.p, "Cash...............: ", f("%12.2f", num(h, "Cash") + change + saved));
        const struct {
            const char* label;
            const char* column;
        } tenders[] = {{"Cheques............: ", "Cheques"},       {"Credit Cards.......: ", "CreditCards"},
                       {"Vouchers...........: ", "Vouchers"},      {"Transfers..........: ", "Transfers"},
                       {"Wallets............: ", "Wallets"},       {"Tender1............: ", "TenderAmount1"},
                       {"Tender2............: ", "TenderAmount2"}, {"Tender3............: ", "TenderAmount3"},
                       {"Tender4............: ", "TenderAmount4"}};
        for (const auto& t : tenders)
            if (num(h, t.column) > 0)
                row(r.p, t.label, f("%12.2f", num(h, t.column)));
        if (saved > 0)
            row(r.p, "Change Saved.......: ", f("%12.2f", saved));
        if (change > 0)
            row(r.p, "Change Given.......: ", f("%12.2f", change));
    }
    if (lineDisc > 0) {
        ss_BlankLine(r.p);
        row(r.p, "   Total Line Discounts....: ", f("%10.2f", lineDisc));
    }
    if (num(h, "DocDiscount") > 0) {
        ss_BlankLine(r.p);
        row(r.p, "        Document Discount..: ", f("%10.2f", num(h, "DocDiscount")));
    }
    ss_BlankLine(r.p);
    if (second) {
        row(r.p, "Total Items  : ", g.PrtBoldOn, " ", padLeft(QString::number(r.items, 'f', 0), 8), " ",
            g.PrtReverseBoldOff);
    } else {
        row(r.p, "Total Items   : ", boldReverse, " ", countText(r.items), " ", g.PrtReverseBoldOff);
        if (r.returns != 0)
            row(r.p, "Total Returns : ", boldReverse, " ", countText(r.returns), " ", g.PrtReverseBoldOff);
    }
    if (r.weight != 0)
        row(r.p, second ? "Total Weight : " : "Total Weight  : ", f("%8.3f", r.weight));
    if (r.combos.count > 0)
        row(r.p, "Combo Packs  : ", QString::number(r.combos.count));
    row(r.p, kDashes);
    if (param("CO", 73, "Y"))
        memberLines(r, sfg_GetTillParam(QStringLiteral("VIP"), 1).trimmed());
    loyaltyPlatformBlock(r);
    const QString footer = PrintCtl().PrintFooterMessage;
    if (!footer.trimmed().isEmpty()) {
        row(r.p, footer);
        ss_BlankLine(r.p);
    }
    ss_DocBarcodeBlock(r.p, col(h, "DocNo"), r.reprint);
    // The first layout leaves the slip's end to ss_SlipEnd; the second feeds its own blank lines,
    // whose number depends on the printer type, and then cuts.
    if (!second) {
        ss_SlipEnd(r.p);
        return;
    }
    const int end = g.PrinterType == QLatin1String("A") ? 5 : 2;
    for (int i = 0; i < end; ++i)
        ss_BlankLine(r.p);
    put(r.p, esc::kCut);
}

bool printReceipt(const Layout& k)
{
    const TPrintControl& c = PrintCtl();
    TRawPrint p;
    Run r{p, k, c.Document.header, c.Document.lines};
    r.reprint = c.PrintIsReprint;
    r.repRows = param("USER", 15, "Y");
    r.lineWidth = Glob().SlipLineWidth;
    r.titleWidth = Glob().SlipItemWidth;
    // Combos are grouped before the device opens, so header, details and trailer all find them
    // ready.
    r.combos = buildCombos(c.Document.lines);
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        Glob().LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    // details runs only after a complete header, and the trailer only after both, so a receipt
    // that broke off never shows totals.
    const bool ok = header(r) && details(r);
    if (ok)
        trailer(r);
    // What printed before a failure is sent all the same; the failure is the one reported.
    const QString reason = Glob().LastErrorText;
    // A close failure is reported as such only when the receipt itself succeeded. Otherwise the
    // earlier reason is kept, since it is the one that explains the incomplete slip.
    if (!p.CloseDevice()) {
        Glob().LastErrorText = ok ? ss_SlipNotPrinted(p.lastError()) : reason;
        return false;
    }
    // Puts the reason back in case closing the device has changed the shared error text.
    if (!ok)
        Glob().LastErrorText = reason;
    return ok;
}

} // namespace

bool ss_Slip1_Print(const QString& mode)
{
    // Normalised first, so " b " works like "B".
    const QString m = mode.trimmed().toUpper();
    if (m == QLatin1String("E"))
        return ss_Slip1_DoEmail();
    if (!printReceipt(kFirst))
        return false;
    // In mode "B" the mail goes out only after a successful print. A mail failure then returns
    // false although the paper receipt is already out.
    return m == QLatin1String("B") ? ss_Slip1_DoEmail() : true;
}

bool ss_Slip12_Print() { return printReceipt(kSecond); }

} // namespace till
