// The six prepaid electricity receipt layouts.
#include "vas/prepaid/flow/ElectricityReceipts.h"

#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "vas/prepaid/switch/VasClients.h"


namespace till {

namespace {
// The normal-size lines are centred in 39 characters, the width of this rule; the 47-dash rule
// below runs wider than them.
const QString kR39(39, QLatin1Char('-'));
const QString kR47(47, QLatin1Char('-'));
// Can stand where a token number is expected. sael_GroupToken returns it unsplit, and freeBlock
// prints it in place of the numbers of the nodes.
const QString kMeterUpdated = QStringLiteral("METER UPDATED");
// The brackets make a position count through the whole reply: (//x)[2] is the second match in the
// document, while //x[2] would be a second x under one parent. freeTokens appends the position.
const QString kFreeTokens = QStringLiteral("(//response/data/BSSTTokens/BSSTToken)");

QString general(double v) { return sp_ShortestText(v); }
// Two decimals, left-aligned and padded to ten characters: 12.5 gives 12.50 followed by five
// blanks.
QString f102(double v) { return sp_FormatFloat("%-10.2f", v); }
// Rounds to cents before comparing, so a remainder such as 0.004 counts as nothing and does not
// bring out a block of its own. Negative amounts count as nothing too.
bool above(double v) { return sfg_RoundValue(2, v) > 0; }
QString safe(const QString& text) { return sp_PrintableText(text); }

// One free-basic-electricity node of the voucher reply.
struct FreeToken {
    QString number, sortOrder, units;
};

// Reads the free tokens out of the kept reply text. An empty reply and one that does not parse
// both give an empty list, and the parser's reason is dropped, so callers cannot tell them from a
// reply without free tokens.
QList<FreeToken> freeTokens(const QString& voucherReply)
{
    QList<FreeToken> tokens;
    TVasReply reply;
    QString reason;
    if (voucherReply.isEmpty() || !reply.parse(voucherReply.toUtf8(), reason))
        return tokens;
    // XPath positions start at 1. The walk stops at the first position without a node, which is 1
    // when the reply holds none.
    for (int n = 1;; ++n) {
        const QString node = kFreeTokens + QStringLiteral("[%1]").arg(n);
        if (!reply.has(node))
            break;
        FreeToken t;
        // The results of these reads are not checked: a node counts as a free token by being
        // there, whatever children it has.
        reply.text(node + QStringLiteral("/Number"), t.number);
        reply.text(node + QStringLiteral("/SortOrder"), t.sortOrder);
        reply.text(node + QStringLiteral("/Units"), t.units);
        tokens << t;
    }
    return tokens;
}

// The lines of one receipt, written as they are built.
class Receipt {
public:
    // Keeps references to the printer, the client and its response, so these must outlive the
    // object. sael_WriteReceipt builds one for the length of a single call.
    Receipt(RawPrinter& printer, const TSysAeonElectricity& client, bool reprint)
        : p(printer), r(client.Response), m_client(client), m_reprint(reprint)
    {}
    RawPrinter& p;
    const TSaelResponse& r;

    void line(const QString& text) { p.WriteString(text, false); }
    void bytes(const QByteArray& b) { p.WriteString(b); }
    void blank() { line(QStringLiteral(" ")); }
    void centre(const QString& text, int width) { line(sfg_CentreText(text, width)); }

    QString token() const { return safe(sael_GroupToken(r.TokenNumber)); }

    // Prints the head that the six layouts share. Large print is centred in 27 characters and
    // normal print in 39, so the printer is initialised again after the large lines, before
    // anything is centred in 39.
    void opening(const QString& heading, const QString& rule, bool capeTown = false)
    {
        blank();
        bytes(esc::kInitialise);
        bytes(esc::kLargePrint);
        centre(QStringLiteral("Blue Label Telecoms"), 27);
        if (m_reprint)
            centre(QStringLiteral("RE-PRINT"), 27);
        bytes(esc::kInitialise);
        centre(QStringLiteral("Blu Approved"), 39);
        // The flag changes nothing but the first letter of this line.
        centre(capeTown ? QStringLiteral("The Power of Prepaid") : QStringLiteral("the Power of Prepaid"), 39);
        line(rule);
        centre(safe(Glob().CompanyDetails.COName), 39);
        centre(safe(heading), 39);
        line(rule);
    }

    // Prints the text as it is given, so callers pass it through safe() first. The width of 26
    // holds a 20-digit token: sael_GroupToken makes it five groups with a blank after each, 25
    // characters.
    void tokenBox(const QString& text, const QString& rule)
    {
        blank();
        bytes(esc::kLargePrint);
        centre(text, 26);
        bytes(esc::kInitialise);
        blank();
        line(rule);
    }

    // Draws on two sources: BSSTNumber of the response decides whether anything prints, and the
    // nodes of the kept voucher reply give the blocks, one per node. A filled BSSTNumber with no
    // nodes in the reply therefore prints nothing.
    void freeBlock(bool ekurhuleni)
    {
        if (r.BSSTNumber.trimmed().isEmpty())
            return;
        // Decided once for the receipt: when the response says METER UPDATED, each block shows
        // that text in large print and not the number of its node.
        const bool updated = r.BSSTNumber.trimmed() == kMeterUpdated;
        for (const FreeToken& t : freeTokens(m_client.VoucherReply)) {
            centre(safe(r.BSSTDesc), 39);
            line(QStringLiteral("Token No:  ") + safe(t.sortOrder));
            line(QStringLiteral("Units :  ") + safe(t.units));
            if (ekurhuleni)
                line(QStringLiteral("Token No:  ") + safe(t.sortOrder));
            line(kR47);
            tokenBox(safe(updated ? r.BSSTNumber : sael_GroupToken(t.number)), kR47);
        }
    }

    // Prints nothing for a charge that rounds to zero or less, the closing rule included, so
    // callers need no test of their own. The general format writes the amount through
    // sp_ShortestText, the other with two decimals.
    void fixedBlock(const QString& rule, bool generalFormat)
    {
        if (!above(r.FixedAmount))
            return;
        line(QStringLiteral("Additional Charges"));
        line(QStringLiteral("Description : ") + safe(r.FixedReason));
        line(QStringLiteral("Amount : ") + (generalFormat ? general(r.FixedAmount) : f102(r.FixedAmount)));
        line(rule);
    }

    // Must come last in a layout, because it cuts the paper. The blank lines feed the paper on
    // before the cut; the layouts ask for 2, 3 or 7.
    void closing(int blanks)
    {
        blank();
        centre(QStringLiteral("--Print Done--"), 39);
        for (int i = 0; i < blanks; ++i)
            blank();
        bytes(esc::kCut);
        blank();
    }

    // Puts one line in large print and returns to normal before the rule, which would otherwise
    // come out large as well.
    void big(const QString& text, const QString& rule)
    {
        bytes(esc::kLargePrint);
        line(text);
        bytes(esc::kInitialise);
        line(rule);
    }

    // The Tok Tech and Alg line is optional: Ekurhuleni leaves it out, the default and Ethekwini
    // layouts print it.
    void meterLines(bool withTokTech)
    {
        line(QStringLiteral("Meter No: ") + safe(r.MeterNum));
        if (withTokTech)
            line(QStringLiteral("Tok Tech: ") + safe(r.TT) + QStringLiteral("            Alg: ") + safe(r.ALG));
        line(QStringLiteral("SGC: ") + safe(r.SGC) + QStringLiteral("  KRN: ") + safe(r.KRN) +
             QStringLiteral("  TI: ") + safe(r.TI));
    }

    // The labels differ from the field names here: Client ID shows AccountNumber and Voucher ID
    // shows TaxInvoiceNumber. The block ends with its own rule, so callers go straight on to the
    // meter lines.
    void receiptIds()
    {
        line(QStringLiteral("Date: ") + safe(r.DateTime));
        line(QStringLiteral("Receipt No: ") + safe(r.ReceiptNumber));
        line(QStringLiteral("Client ID: ") + safe(r.AccountNumber));
        line(QStringLiteral("Terminal ID: ") + safe(r.TerminalId));
        line(QStringLiteral("Voucher ID: ") + safe(r.TaxInvoiceNumber));
        line(kR39);
    }

private:
    // Kept beside r because freeBlock needs the voucher reply, which belongs to the client and not
    // to its response record.
    const TSysAeonElectricity& m_client;
    bool m_reprint;
};

// Amount excluding VAT and the VAT of the tendered amount at the rate of a VAT code today.
void splitVat(const TSaelResponse& r, const char* code, double& excl, double& vat)
{
    const double rate = sfg_GetVatRate(QString::fromLatin1(code), sfg_DateString());
    // The tender includes VAT, so it is divided and not reduced by the percentage: 115.00 at a
    // rate of 15 gives 115 / 1.15 = 100.00.
    excl = sfg_RoundValue(2, r.TenderAmount / (1 + rate / 100));
    // Taken as what is left and not worked out from the rate, so that the two printed figures add
    // up to the tender: 100.00 at 15 gives 86.96 and 13.04.
    vat = sfg_RoundValue(2, r.TenderAmount - excl);
}

// The layout for a utility that has none of its own. Free tokens come before the paid one, then
// the debt and fixed charges, and the paid token's number and the total close the receipt.
void writeDefault(Receipt& o)
{
    const TSaelResponse& r = o.r;
    o.opening(r.ReceiptHeading, kR39);
    o.line(QStringLiteral("Distributor : ") + safe(r.Utility));
    o.line(QStringLiteral("VAT Number: ") + safe(r.VatNo));
    o.line(kR39);
    // The address and telephone number are fixed text, not taken from the reply.
    o.line(QStringLiteral("Address: Megawatt park"));
    o.line(QStringLiteral("Contact tel: 086 003 7566"));
    o.line(kR39);
    o.receiptIds();
    o.meterLines(true);
    o.line(kR39);
    // The free basic electricity's block only when the switch sent one: an empty one reads as
    // a token of nothing.
    if (!r.BSSTDesc.trimmed().isEmpty() || above(r.BSSTUnits) || !r.BSSTNumber.trimmed().isEmpty()) {
        o.line(QStringLiteral("Description: ") + safe(r.BSSTDesc));
        o.line(QStringLiteral("Energy *") + safe(r.BSSTUnitType) + QStringLiteral(" : ") + general(r.BSSTUnits));
        o.blank();
        o.blank();
    }
    o.freeBlock(false);
    o.line(QStringLiteral("Description: ") + safe(r.TokenDesc));
    o.line(QStringLiteral("Energy *") + safe(r.TokenUnitType) + QStringLiteral(" : ") + general(r.TokenUnits));
    o.line(QStringLiteral("Token Amt: ") + general(r.TokenAmount));
    // The token's amount is before VAT: its VAT beside it, so the figures add up to the total.
    if (above(r.TokenTax))
        o.line(QStringLiteral("Token VAT: ") + general(r.TokenTax));
    o.blank();
    if (above(r.Min)) {
        o.line(QStringLiteral("Debt Desc: ") + safe(r.DebtTariffDesc));
        o.line(QStringLiteral("Debt Tariff: ") + safe(r.DebtTariffName));
        o.line(QStringLiteral("Debt Amt: ") + general(r.Min));
    }
    if (above(r.DebtAmount)) {
        o.line(QStringLiteral("Debt Desc: ") + safe(r.DebtReason));
        o.line(QStringLiteral("Remaimning Debt Amt : ") + f102(r.Min - r.DebtAmount));
        o.blank();
    }
    o.blank();
    o.fixedBlock(kR39, false);
    o.line(QStringLiteral("Fixed Charges: "));
    o.line(safe(r.FixedTariffName));
    o.line(safe(r.FixedTariffDesc));
    o.tokenBox(o.token(), kR39);
    // What went to electricity: the tender less the debt and the fixed charge. 100.00 tendered
    // with 20.00 debt and 10.00 fixed charge prints 70.00.
    o.big(QStringLiteral("Total Value      : ") + f102(r.TenderAmount - r.DebtAmount - r.FixedAmount), kR39);
    o.centre(safe(r.Note), 39);
    o.line(kR39);
    o.closing(7);
}

// Splits the whole tender at VAT code S for the lines near the foot. The fixed charge and the free
// tokens print before the paid token.
void writeEkurhuleni(Receipt& o)
{
    const TSaelResponse& r = o.r;
    double excl = 0, vat = 0;
    splitVat(r, "S", excl, vat);
    o.opening(r.ReceiptHeading, kR39);
    o.centre(safe(r.Utility), 39);
    o.centre(safe(r.VatNo), 39);
    o.line(kR39);
    o.centre(safe(r.TokenDesc), 39);
    o.line(kR39);
    o.fixedBlock(kR39, false);
    o.freeBlock(true);
    o.centre(safe(r.TokenDesc), 39);
    o.line(QStringLiteral("Token No:  ") + safe(r.TokenSortOrder));
    o.line(kR47);
    o.tokenBox(o.token(), kR47);
    o.line(QStringLiteral("Free Units :  ") + general(r.TokenFreeUnits));
    o.line(QStringLiteral("Total Units:  ") + general(r.TokenUnits));
    o.line(kR39);
    o.centre(safe(r.TokenTariffBlockDesc), 39);
    o.line(kR39);
    o.line(QStringLiteral("Amt Excl   :  ") + general(excl));
    o.line(QStringLiteral("Tax        : ") + f102(vat));
    // The full tender, with neither debt nor fixed charge taken off, because it sums the two lines
    // above it: Amt Excl plus Tax.
    o.big(QStringLiteral("Total      : ") + f102(r.TenderAmount), kR39);
    o.line(QStringLiteral("Receipt No: ") + safe(r.ReceiptNumber));
    o.line(QStringLiteral("Date      : ") + safe(r.DateTime));
    o.line(QStringLiteral("Voucher ID: ") + safe(r.TaxInvoiceNumber));
    o.line(kR39);
    o.meterLines(false);
    o.blank();
    o.line(kR39);
    o.closing(7);
}

// Uses a fixed heading where the other five layouts print ReceiptHeading. The customer's name and
// address stand in the head, and the receipt number is labelled Invoice No.
void writeCapeTown(Receipt& o)
{
    const TSaelResponse& r = o.r;
    o.opening(QStringLiteral("CITY OF CAPE TOWN"), kR39, true);
    o.line(QStringLiteral("Address: Megawatt park"));
    o.line(QStringLiteral("Contact tel: 086 003 7566"));
    o.line(QStringLiteral("VAT Number: ") + safe(r.VatNo));
    o.line(kR39);
    o.line(QStringLiteral("Name: ") + safe(r.CustomerName));
    o.line(QStringLiteral("Invoice No: ") + safe(r.ReceiptNumber));
    o.line(QStringLiteral("Address: ") + safe(r.CustomerAddress));
    o.line(QStringLiteral("Meter No: ") + safe(r.MeterNum));
    o.blank();
    o.line(QStringLiteral("Tariff : ") + safe(r.TokenTariff));
    // Cuts the date and time by position: of yyyy-MM-dd hh:mm:ss the first ten characters are the
    // date, and the next nine are the separator and the time. The separator is why the Time label
    // has no blank after its colon. A shorter text gives shorter or empty parts.
    o.line(QStringLiteral("Date : ") + safe(r.DateTime.left(10)) + QStringLiteral("  Time :") +
           safe(r.DateTime.mid(10, 9)));
    o.line(QStringLiteral("Units: ") + general(r.TokenUnits));
    o.line(kR39);
    o.fixedBlock(kR39, false);
    o.freeBlock(false);
    o.line(QStringLiteral("Cost Of Electricity : ") + f102(r.TenderAmount - r.FixedAmount - r.DebtAmount));
    // The steps of tokenBox without its closing rule, as the rule after this block prints whether
    // there is a token or not.
    if (!r.TokenNumber.isEmpty()) {
        o.blank();
        o.bytes(esc::kLargePrint);
        o.centre(o.token(), 26);
        o.bytes(esc::kInitialise);
        o.blank();
    }
    o.line(kR39);
    if (!r.Note.isEmpty()) {
        o.centre(safe(r.Note), 39);
        o.line(kR39);
    }
    o.closing(3);
}

// Tshwane and free basic electricity share their head.
void cityHead(Receipt& o)
{
    const TSaelResponse& r = o.r;
    o.opening(r.ReceiptHeading, kR47);
    o.centre(safe(r.Utility), 39);
    o.line(QStringLiteral("Tax No:") + safe(r.VatNo));
    o.line(safe(r.DateTime));
    o.line(kR47);
    o.line(QStringLiteral("Receipt No: ") + safe(r.ReceiptNumber));
    o.line(QStringLiteral("Meter No:   ") + safe(r.MeterNum));
    o.line(kR47);
}

// Does not test for an empty token number; the callers decide. Tshwane goes by the amounts, free
// basic electricity by whether there is a number.
void paidToken(Receipt& o)
{
    const TSaelResponse& r = o.r;
    o.centre(safe(r.TokenDesc), 39);
    o.line(QStringLiteral("Token No:  ") + safe(r.TokenSortOrder));
    o.line(kR47);
    o.tokenBox(o.token(), kR47);
}

// Has to come before closing, which cuts the paper.
void cityFoot(Receipt& o)
{
    const TSaelResponse& r = o.r;
    o.blank();
    o.blank();
    o.centre(safe(r.Processor), 39);
    o.line(kR47);
    o.blank();
    o.line(QStringLiteral("Terminal ID: ") + safe(r.TerminalId));
    o.blank();
    o.line(kR47);
}

void writeTshwane(Receipt& o)
{
    const TSaelResponse& r = o.r;
    double lifeline = 0, vat = 0;
    // Uses VAT code Z where Ekurhuleni and free basic electricity use S; the amount excluding VAT
    // prints as Lifeline.
    splitVat(r, "Z", lifeline, vat);
    cityHead(o);
    o.line(safe(r.CustomerName));
    o.line(safe(r.StandNumber));
    o.line(safe(r.Area));
    o.line(kR47);
    o.fixedBlock(kR47, false);
    o.freeBlock(false);
    // The paid token prints while Min is below the tender, compared in cents. With 100.00
    // tendered, a Min of 99.99 prints it and a Min of 100.00 leaves out the token, its units and
    // the key lines.
    if (sfg_RoundValue(2, r.Min) < sfg_RoundValue(2, r.TenderAmount)) {
        paidToken(o);
        o.line(QStringLiteral("Free Units :  ") + general(r.TokenFreeUnits));
        o.line(QStringLiteral("Total Units:  ") + general(r.TokenUnits));
        o.line(kR47);
        o.line(QStringLiteral("SGC: ") + safe(r.SGC));
        o.line(QStringLiteral("TI:  ") + safe(r.TI));
        o.line(QStringLiteral("KRN: ") + safe(r.KRN));
        o.line(kR47);
    }
    // Adds the free units to the paid ones: 50 and 100 print as 150. The free basic electricity
    // layout shows TokenUnits alone under the same label.
    o.line(QStringLiteral("Total Units (kWh): ") + general(r.TokenUnits + r.BSSTUnits));
    if (above(r.DebtAmount)) {
        o.line(QStringLiteral("Debt Desc: ") + safe(r.DebtReason));
        o.line(QStringLiteral("Debt Amt : ") + f102(r.DebtAmount));
        // Left out when the debt paid exceeds Min, since the difference would be negative: Min
        // 50.00 and debt 20.00 print 30.00, while Min 10.00 and debt 20.00 print no such line.
        if (sfg_RoundValue(2, r.DebtAmount) <= sfg_RoundValue(2, r.Min))
            o.line(QStringLiteral("Remaimning Debt Amt : ") + f102(r.Min - r.DebtAmount));
        o.line(QStringLiteral("Debt Status : SETTLED"));
        o.blank();
    }
    o.big(QStringLiteral("Total Value      : ") + f102(r.TenderAmount - r.DebtAmount - r.FixedAmount), kR47);
    o.line(QStringLiteral("Tendered   : ") + f102(r.TenderAmount));
    o.line(QStringLiteral("Lifeline   : ") + f102(lifeline));
    o.line(QStringLiteral("VAT @15%   : ") + f102(vat));
    o.line(kR47);
    o.line(QStringLiteral("Operator   : ") + safe(r.Operator));
    o.line(safe(r.CustMsg));
    cityFoot(o);
    o.closing(3);
}

void writeFBE(Receipt& o)
{
    const TSaelResponse& r = o.r;
    double excl = 0, vat = 0;
    splitVat(r, "S", excl, vat);
    cityHead(o);
    o.centre(safe(r.TokenDesc), 39);
    o.line(safe(r.CustomerName));
    o.line(safe(r.StandNumber));
    o.line(safe(r.Area));
    o.line(kR47);
    o.fixedBlock(kR47, false);
    o.freeBlock(false);
    // A reply without a paid token has nothing to box, so the token block is skipped; the units
    // and totals below print either way.
    if (!o.token().isEmpty())
        paidToken(o);
    o.blank();
    o.line(QStringLiteral("Total Units (kWh): ") + general(r.TokenUnits));
    // Only the fixed charge comes off here; this layout has no debt lines.
    o.big(QStringLiteral("Total Value      : ") + f102(r.TenderAmount - r.FixedAmount), kR47);
    o.line(QStringLiteral("P.O.P Client   :  ") + general(excl));
    o.line(QStringLiteral("VAT @15%       : ") + f102(vat));
    o.line(kR47);
    o.line(QStringLiteral("Operator   : ") + safe(r.Operator));
    o.line(QStringLiteral("ENQUIRIES  : ") + safe(r.CustMsg));
    cityFoot(o);
    o.closing(2);
}

void writeEthekwini(Receipt& o)
{
    const TSaelResponse& r = o.r;
    o.opening(r.ReceiptHeading, kR39);
    o.line(QStringLiteral("Distributor : ") + safe(r.Utility));
    o.line(QStringLiteral("VAT Number: ") + safe(r.VatNo));
    o.line(kR39);
    o.receiptIds();
    o.meterLines(true);
    o.line(kR39);
    // The one layout that asks for the fixed charge in the general format, matching its token
    // amount below.
    o.fixedBlock(kR39, true);
    o.freeBlock(false);
    o.line(QStringLiteral("Description: ") + safe(r.TokenDesc));
    o.line(QStringLiteral("Energy *") + safe(r.TokenUnitType) + QStringLiteral(" : ") + general(r.TokenUnits));
    o.line(QStringLiteral("Token Amt: ") + general(r.TokenAmount));
    o.tokenBox(o.token(), kR39);
    // When part of the tender paid a debt, the total is the token with its VAT: 69.57 and 10.43
    // print 80.00 though 100.00 was tendered with 20.00 going to debt. Without a debt it is the
    // tender itself.
    const double total = above(r.DebtAmount) ? r.TokenAmount + r.TokenTax : r.TenderAmount;
    o.big(QStringLiteral("Total: ") + f102(total), kR39);
    o.centre(safe(r.Note), 39);
    o.line(safe(r.CustMsg));
    o.centre(safe(r.Processor), 39);
    o.line(QStringLiteral("Terminal ID: ") + safe(r.TerminalId));
    o.blank();
    o.line(kR39);
    o.closing(3);
}

// Runs one printer job from opening to closing. The layout is written even when the device did not
// open; the outcome is judged at the end. A reprint is flagged by exactly "Y", and other text
// prints an original.
bool printLayout(TSaelLayout layout, const TSysAeonElectricity& client, const QString& reprint)
{
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    const bool opened = printer.OpenDevice();
    sael_WriteReceipt(printer, layout, client, reprint == QLatin1String("Y"));
    // CloseDevice stands first so that it runs even when opening failed; the other way round, &&
    // would skip it.
    const bool sent = printer.CloseDevice() && opened;
    if (!sent)
        Glob().LastErrorText = ss_SlipNotPrinted(printer.lastError());
    return sent;
}
} // namespace

TSaelLayout sael_ReceiptLayout(const QString& bsstDesc, const QString& receiptUtility)
{
    // Searched from the top, so the description beats the utility: "Electricity Credit FBE" sold
    // for Tshwane gets the FBE layout. The whole trimmed text must match, so "City of Tshwane"
    // falls to the default. Two spellings of Ekurhuleni lead to the same layout.
    static const struct {
        const char* text;
        bool byDescription;
        TSaelLayout layout;
    } kChoices[] = {
        {"Electricity Credit FBE", true, TSaelLayout::FBE}, {"Tshwane", false, TSaelLayout::Tshwane},
        {"Ekurhuleni", false, TSaelLayout::Ekurhuleni},     {"Ekhuruleni", false, TSaelLayout::Ekurhuleni},
        {"Ethekwini", false, TSaelLayout::Ethekwini},       {"Cape Town", false, TSaelLayout::CapeTown},
    };
    const QString description = bsstDesc.trimmed();
    const QString utility = receiptUtility.trimmed();
    for (const auto& c : kChoices)
        if ((c.byDescription ? description : utility) == QLatin1String(c.text))
            return c.layout;
    return TSaelLayout::Default;
}

QString sael_GroupToken(const QString& number)
{
    if (number.trimmed() == kMeterUpdated)
        return number;
    QString grouped;
    for (qsizetype at = 0; at < number.size(); at += 4)
        grouped += at + 4 <= number.size() ? number.mid(at, 4) + QLatin1Char(' ') : number.mid(at);
    return grouped;
}

// Goes through the same reader as the printed free blocks, so both see the same nodes in the same
// order. An unreadable reply gives an empty list.
QStringList sael_FreeTokenNumbers(const QString& voucherReply)
{
    QStringList numbers;
    for (const FreeToken& t : freeTokens(voucherReply))
        numbers << t.number;
    return numbers;
}

// Neither opens nor closes the job; the caller does both, as printLayout shows. The layouts send
// their own cut at the end.
void sael_WriteReceipt(RawPrinter& printer, TSaelLayout layout, const TSysAeonElectricity& client, bool reprint)
{
    Receipt o(printer, client, reprint);
    // Has no default label, so a compiler that checks enum switches can point out a new layout
    // that is not handled here.
    switch (layout) {
    case TSaelLayout::FBE:
        writeFBE(o);
        break;
    case TSaelLayout::Tshwane:
        writeTshwane(o);
        break;
    case TSaelLayout::Ekurhuleni:
        writeEkurhuleni(o);
        break;
    case TSaelLayout::Ethekwini:
        writeEthekwini(o);
        break;
    case TSaelLayout::CapeTown:
        writeCapeTown(o);
        break;
    case TSaelLayout::Default:
        writeDefault(o);
        break;
    }
}

bool sael_PrintReceipt(const TSysAeonElectricity& client, const QString& reprint)
{
    // The description comes from the response record, the utility from the client itself.
    return printLayout(sael_ReceiptLayout(client.Response.BSSTDesc, client.ReceiptUtility), client, reprint);
}

// Like the other routines by layout below, drops the result: a failed print shows only in
// LastErrorText. The layout is forced, whatever the reply says.
void sael_PrintReceiptFBE(const QString& reprint) { printLayout(TSaelLayout::FBE, sael_Client(), reprint); }
void sael_PrintReceiptTshwane(const QString& reprint) { printLayout(TSaelLayout::Tshwane, sael_Client(), reprint); }
void sael_PrintReceiptEkurhuleni(const QString& reprint)
{
    printLayout(TSaelLayout::Ekurhuleni, sael_Client(), reprint);
}
void sael_PrintReceiptEthekwini(const QString& reprint) { printLayout(TSaelLayout::Ethekwini, sael_Client(), reprint); }
void sael_PrintReceiptCapeTown(const QString& reprint) { printLayout(TSaelLayout::CapeTown, sael_Client(), reprint); }
void sael_PrintReceiptDefault(const QString& reprint) { printLayout(TSaelLayout::Default, sael_Client(), reprint); }

} // namespace till
