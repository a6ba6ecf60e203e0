/*
 * Prints the customer and merchant copies of card slips for the card payments of a document, in a
 * layout chosen by the terminal's issuer or by the offline flag. The entry point collects header
 * data and card rows through extract, opens the printer once, and sends each row to the matching
 * layout function. Some layouts print from a stored terminal reply that is parsed first, others
 * straight from the columns of the payment row. The offline flag is shared global state that is
 * used up by one call. At the end stand the tables that turn numeric reason codes into the texts
 * the slips show.
 */
#include "print/SysPrtCardSlip.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "print/CardSlipText.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QHash>

namespace till {

using namespace cardslip;

namespace {

// Filled once by extract and shared by every row and copy of a run, so it holds only values that
// belong to the document, not to a single card payment.
struct CardHeader {
    QString account, name, docNo, tranDate, tranTime, txTp, txTpDesc, tillNo, cashier;
};

QString col(const PrintRow& r, const char* name) { return r.at(name).toString(); }
double num(const PrintRow& r, const char* name) { return r.at(name).toDouble(); }
// Strips trailing spaces only; leading ones stay, which keeps a padded cashier name from pushing
// the line out while leaving its start as stored.
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}
// The default of 39 is the line width used in normal print; the layouts pass 27 for lines written
// between largeOn and largeOff, where fewer characters fit.
QString centre(const QString& s, int width = 39) { return sfg_CentreText(s, width); }

// The currency the EFTCORP layout looked up last, kept for the run.
struct KeptCurrency {
    // Holds the text printed before the brackets on the currency line: the looked-up name, or the
    // currency code itself when the lookup finds nothing.
    QString name;
    // Empty when the lookup failed, so that the number of an earlier currency is not shown beside
    // the new code.
    QString numericCode;
};
KeptCurrency& keptCurrency()
{
    static KeptCurrency c;
    return c;
}

// Only an exact "N" turns a copy off; an empty or unknown setting leaves it on. The merchant
// setting below works the same way.
bool customerCopyOn() { return sfg_GetTillParam(QStringLiteral("USER"), 140) != QLatin1String("N"); }
bool merchantCopyOn() { return sfg_GetTillParam(QStringLiteral("USER"), 141) != QLatin1String("N"); }

// Built when the slip is printed and not taken from the document, so it can differ from TranDate
// and TranTime when a slip is printed later.
QString timestamp() { return sfg_DateString(0) + QLatin1Char(' ') + sfg_TimeString(); }

// ---------------------------------------------------------------- offline PIN-entry device
void offlineCopy(TRawPrint& p, const CardHeader& h, const PrintRow& row, bool merchant)
{
    // This layout has no terminal reply to draw on, so it shows just the amounts and the till,
    // with no card number, authorisation or response lines.
    const SysGlobals& g = Glob();
    blank(p);
    largeOn(p);
    bold(p, centre(h.txTpDesc, 27));
    bold(p, centre(merchant ? QStringLiteral("OFFILE PED") : QStringLiteral("OFFLINE PED"), 27));
    largeOff(p);
    bold(p, centre(merchant ? QStringLiteral("MERCHANT COPY") : QStringLiteral("CUSTOMER COPY")));
    blank(p);
    bold(p, centre(g.CompanyDetails.COName));
    branchAddress(p, Address::Centred);
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        p.WriteString(centre(QStringLiteral("Tel: ") + g.BranchDetails.BRTel), false);
    blank(p);
    p.WriteString(QStringLiteral("TIMESTAMP:"), timestamp(), 39);
    // Takes till and cashier from the session and not from the header, unlike the NEDBANK copies,
    // which show the document's till.
    p.WriteString(QStringLiteral("TILL #NO:"),
                  g.SessionTillNo.left(39) + QLatin1Char('/') + rtrim(g.SessionCashierName), 39);
    // Amount is printed as the sale and VouchAmount as the cashback; the other layouts that read
    // the payment row use the two columns in the same way.
    saleLine(p, num(row, "Amount"));
    cashbackLine(p, num(row, "VouchAmount"));
    blank(p, merchant ? 2 : 3);
    p.WriteString(centre(QStringLiteral("THANK YOU")), false);
    p.WriteString(centre(QStringLiteral("PROCESSED BY BREVANT RETAIL SOFTWARE")), false);
    blank(p, 4);
    cut(p);
}

// ---------------------------------------------------------------- FNB
void fnbCopy(TRawPrint& p, const CardHeader& h, const TFnbReply& r, bool merchant)
{
    const SysGlobals& g = Glob();
    // The reply carries a separate set of named entries for each copy, so the same name can give a
    // different value on the customer's slip and the merchant's.
    const QMap<QString, QString>& e = merchant ? r.merchant : r.customer;
    // A name the reply lacks yields an empty string; the optional lines below test for that, while
    // fixed lines such as the response code are printed with nothing after the label.
    auto entry = [&e](const char* name) { return ss_ReplyText(e.value(QLatin1String(name))); };
    blank(p);
    p.WriteString(centre(QStringLiteral("***") + g.SessionBranch.toUpper() + QStringLiteral("***")), false);
    p.WriteString(centre(g.BranchDetails.BRName.toUpper()), false);
    branchAddress(p, merchant ? Address::Centred : Address::CentredUpper);
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        p.WriteString(centre((merchant ? QStringLiteral("Tel: ") : QStringLiteral("STORE: ")) + g.BranchDetails.BRTel),
                      false);
    blank(p);
    p.WriteString(sfg_DateString(0), sfg_TimeString(), 39);
    p.WriteString(centre(h.txTpDesc.toUpper()), false);
    p.WriteString(centre(merchant ? QStringLiteral("MERCHANT COPY") : QStringLiteral("CUSTOMER COPY")), false);
    blank(p);
    largeOn(p);
    bold(p, centre(ss_ReplyText(r.status).toUpper(), 27));
    largeOff(p);
    p.WriteString(centre(QStringLiteral("RESPONSE CODE: ") + entry("Response Code")), false);
    p.WriteString(QStringLiteral("UTI: ") + ss_ReplyText(r.uti), false);
    p.WriteString(QStringLiteral("RRN: ") + ss_ReplyText(r.rrn), false);
    p.WriteString(QStringLiteral("Auth Code: ") + ss_ReplyText(r.authCode), false);
    // The number passes through ss_MaskCardNo rather than ss_ReplyText on both copies; keep it
    // that way for any new line that shows a card number.
    p.WriteString(QStringLiteral("Card Number: ") + ss_MaskCardNo(r.cardNumber), false);
    p.WriteString(QStringLiteral("Entry Mode: ") + entry("Entry Mode"), false);
    if (!entry("App Label").trimmed().isEmpty())
        p.WriteString(QStringLiteral("App Label: ") + entry("App Label"), false);
    // The two copies differ in the space after the colon for AID and TVR: "AID: " for the merchant
    // and "AID:" for the customer.
    const QString sep = merchant ? QStringLiteral(": ") : QStringLiteral(":");
    if (!entry("AID").trimmed().isEmpty())
        p.WriteString(QStringLiteral("AID") + sep + entry("AID"), false);
    if (!entry("TVR").trimmed().isEmpty())
        p.WriteString(QStringLiteral("TVR") + sep + entry("TVR"), false);
    // TSI and TC appear on the merchant copy alone, and only when the reply holds a value for
    // them.
    if (merchant) {
        if (!entry("TSI").trimmed().isEmpty())
            p.WriteString(QStringLiteral("TSI: ") + entry("TSI"), false);
        if (!entry("TC").trimmed().isEmpty())
            p.WriteString(QStringLiteral("TC: ") + entry("TC"), false);
    }
    // The reply states amounts in cents, so 12345 prints as 123.45. Dividing by 100.0 rather than
    // 100 keeps the cents even when the amount is a whole-number type.
    saleLine(p, r.amount / 100.0);
    cashbackLine(p, r.amountOther / 100.0);
    // The signature line needs both conditions: it is the merchant's copy, and the reply asked for
    // a signature.
    if (merchant && r.signatureRequired) {
        blank(p);
        p.WriteString(centre(QStringLiteral("x......................................")), false);
        p.WriteString(centre(QStringLiteral("Signature")), false);
        blank(p);
    }
    blank(p, merchant ? 1 : 3);
    p.WriteString(centre(QStringLiteral("THANK YOU")), false);
    p.WriteString(centre(QStringLiteral("PROCESSED BY FNB SWITCH")), false);
    blank(p, 4);
    cut(p);
}

// ---------------------------------------------------------------- NEDBANK
void nedbankCardLines(TRawPrint& p, const PrintRow& row)
{
    // Shared by both NEDBANK copies, so a change here alters the two slips alike. The values come
    // from columns of the payment row; no stored reply is parsed for this issuer.
    p.WriteString(QStringLiteral("SID: ") + ss_ReplyText(col(row, "CCSessionID")), false);
    p.WriteString(QStringLiteral("TID: ") + ss_ReplyText(col(row, "CCTerminalID")), false);
    p.WriteString(QStringLiteral("AUTH: ") + ss_ReplyText(col(row, "CCAuthID")), false);
    p.WriteString(QStringLiteral("NAME: ") + ss_ReplyText(col(row, "CardName")), false);
    p.WriteString(QStringLiteral("PAN: ") + ss_MaskCardNo(col(row, "CardNo")), false);
    p.WriteString(QStringLiteral("UTI: ") + ss_ReplyText(col(row, "CCUUID")), false);
}

// The customer's copy names only the first address line and leaves out the document number and the
// debtor, which the merchant's copy shows. Both take date, time and till from the document header.
void nedbankCustomer(TRawPrint& p, const CardHeader& h, const PrintRow& row)
{
    const SysGlobals& g = Glob();
    const QString dashes(39, QLatin1Char('-'));
    largeOn(p);
    p.WriteString(centre(QStringLiteral("CARD TRANSACTION"), 27), false);
    largeOff(p);
    p.WriteString(centre(g.CompanyDetails.COName.left(40)), false);
    if (!g.BranchDetails.BRBusAddress1.trimmed().isEmpty())
        p.WriteString(centre(g.BranchDetails.BRBusAddress1.left(40)), false);
    p.WriteString(centre(QStringLiteral("Date : ") + h.tranDate + QStringLiteral("  ") + h.tranTime), false);
    p.WriteString(centre(QStringLiteral("Till : ") + h.tillNo + QLatin1Char('/') + rtrim(h.cashier)), false);
    p.WriteString(dashes, false);
    p.WriteString(centre(QStringLiteral("CUSTOMER COPY")), false);
    p.WriteString(dashes, false);
    // This line and the response code below it are fixed text in both NEDBANK copies, not values
    // read from the payment row.
    p.WriteString(centre(QStringLiteral("APPROVED")), false);
    p.WriteString(centre(QStringLiteral("RESPONSE CODE: 00")), false);
    blank(p);
    nedbankCardLines(p, row);
    blank(p);
    saleLine(p, num(row, "Amount"));
    cashbackLine(p, num(row, "VouchAmount"));
    blank(p);
    p.WriteString(centre(QStringLiteral("THANK YOU")), false);
    p.WriteString(centre(QStringLiteral("Processed by NEDBANK iVeri")), false);
    blank(p, 7);
    cut(p);
}

void nedbankMerchant(TRawPrint& p, const CardHeader& h, const PrintRow& row)
{
    blank(p);
    largeOn(p);
    bold(p, centre(QStringLiteral("CREDIT CARD TRANSACTION"), 27));
    bold(p, centre(QStringLiteral("MERCHANT COPY"), 27));
    largeOff(p);
    p.WriteString(QStringLiteral("Date : ") + h.tranDate + QStringLiteral("  ") + h.tranTime, false);
    p.WriteString(QStringLiteral("Till : ") + h.tillNo + QLatin1Char('/') + rtrim(h.cashier), false);
    // Uses the description of the document type as the label, so a type described as "Invoice"
    // with number 1001 gives "Invoice No. :  1001".
    p.WriteString(rtrim(h.txTpDesc) + QStringLiteral(" No. :  ") + h.docNo, false);
    p.WriteString(h.account.trimmed().left(39) + QLatin1Char('/') + h.name.trimmed(), false);
    p.WriteString(QString(39, QLatin1Char('-')), false);
    p.WriteString(centre(QStringLiteral("APPROVED")), false);
    p.WriteString(centre(QStringLiteral("RESPONSE CODE: 00")), false);
    blank(p);
    nedbankCardLines(p, row);
    blank(p);
    const struct {
        const char* label;
        const char* column;
    } emv[] = {{"TYPE: ", "CCEMVAppLabel"}, {"AID: ", "CCEMVAID"}, {"TVR: ", "CCEMVTVR"}, {"TSI: ", "CCEMVTSI"}};
    // Each of these columns is optional: an empty one drops its whole line, label included.
    for (const auto& e : emv)
        if (!col(row, e.column).isEmpty())
            p.WriteString(QLatin1String(e.label) + ss_ReplyText(col(row, e.column)), false);
    if (!col(row, "CCEMVTC").isEmpty())
        p.WriteString(QStringLiteral("TC: ") + ss_ReplyText(col(row, "CCEMVTC")) + QLatin1Char(' '), false);
    blank(p);
    saleLine(p, num(row, "Amount"));
    cashbackLine(p, num(row, "VouchAmount"));
    blank(p);
    p.WriteString(centre(QStringLiteral("THANK YOU")), false);
    p.WriteString(centre(QStringLiteral("Processed by NEDBANK iVeri")), false);
    blank(p, 4);
    cut(p);
}

// ---------------------------------------------------------------- TJ
void tjCopy(TRawPrint& p, const CardHeader& h, const TTjReply& r, bool merchant)
{
    const SysGlobals& g = Glob();
    auto t = [](const QString& s) { return ss_ReplyText(s); };
    // When tran is "60" the reply's amount includes the cash part, which is taken out so that it
    // is not shown twice: amount 15000 and cash 5000 print a sale of 100.00 and a cashback of
    // 50.00. For any other tran the amount is the sale as it stands, here 150.00.
    const double sale = (r.tran == QLatin1String("60") ? r.amount - r.cash : r.amount) / 100.0;
    blank(p);
    if (!merchant)
        bold(p, centre(g.CompanyDetails.COName));
    branchAddress(p, Address::Centred);
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        p.WriteString(centre((merchant ? QStringLiteral("Tel: ") : QStringLiteral("Tel  : ")) + g.BranchDetails.BRTel),
                      false);
    blank(p);
    p.WriteString(sfg_DateString(0), sfg_TimeString(), 39);
    p.WriteString(centre(h.txTpDesc.toUpper()), false);
    p.WriteString(centre(merchant ? QStringLiteral("MERCHANT COPY") : QStringLiteral("CUSTOMER COPY")), false);
    largeOn(p);
    bold(p, centre(t(r.responseText).toUpper(), 27));
    largeOff(p);
    p.WriteString(centre(QStringLiteral("RESPONSE CODE: ") + t(r.responseCode)), false);
    p.WriteString(QStringLiteral("UTI: ") + t(r.reference), false);
    p.WriteString(QStringLiteral("RRN: ") + t(r.rrn), false);
    p.WriteString(QStringLiteral("Auth Code: ") + t(r.authId), false);
    p.WriteString(QStringLiteral("Card Number: ") + ss_MaskCardNo(r.card), false);
    // The reply's card entry value is first turned into a readable text by ss_TjEntryMode and then
    // cleaned like the other reply texts.
    p.WriteString(QStringLiteral("Entry Mode: ") + t(ss_TjEntryMode(r.cardEntry)), false);
    if (!r.apl.trimmed().isEmpty())
        p.WriteString((merchant ? QStringLiteral("App Label: ") : QStringLiteral("App Label:")) + t(r.apl), false);
    // The label itself comes from the reply, so the line reads as the cryptogram type, a colon and
    // the value; without a cryptogram neither is printed.
    if (!r.cryptogram.trimmed().isEmpty())
        p.WriteString(t(r.cryptogramType) + QStringLiteral(": ") + t(r.cryptogram), false);
    // The table keeps pointers to fields of the reply instead of copies. They stay valid because
    // the caller's reply outlives this function.
    const std::pair<const char*, const QString*> emv[] = {
        {"AID: ", &r.aid}, {"TVR: ", &r.tvr}, {"TSI: ", &r.tsi}, {"IAD: ", &r.iad}};
    for (const auto& [label, value] : emv)
        if (!value->trimmed().isEmpty())
            p.WriteString(QLatin1String(label) + t(*value), false);
    if (!merchant)
        p.WriteString(QString(), false);
    else if (!r.receipt.isEmpty()) {
        // The receipt lines delivered inside the reply are framed by two rows of stars. The frame
        // belongs to the lines, so with an empty list neither row is printed.
        p.WriteString(QString(39, QLatin1Char('*')), false);
        for (const QString& line : r.receipt)
            p.WriteString(centre(t(line)), false);
        p.WriteString(QString(39, QLatin1Char('*')), false);
    }
    saleLine(p, sale);
    // Cash is in cents like the amount, and is passed on for every tran value, not only for the
    // one that reduces the sale.
    cashbackLine(p, r.cash / 100.0);
    if (merchant)
        blank(p, 2);
    else {
        blank(p);
        if (r.sign) {
            blank(p);
            p.WriteString(centre(QStringLiteral("x......................................")), false);
            p.WriteString(centre(QStringLiteral("Signature")), false);
            blank(p);
        }
        blank(p);
    }
    p.WriteString(centre(QStringLiteral("Please keep this for your records")), false);
    p.WriteString(esc::kInitialise);
    blank(p, 5);
    cut(p);
}

// ---------------------------------------------------------------- EFTCORP
int codeNumber(const QString& text)
{
    // Leading zeros and surrounding spaces do not matter: "05" and " 5 " both give 5. Text that is
    // not a whole number, or is too large for an int, gives 0.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Prints from the payment row and from the kept currency, so eftLookupCurrency has to run for the
// same row first. Optional card lines are left out when their column is blank.
void eftCopy(TRawPrint& p, const CardHeader& h, const PrintRow& row, bool merchant)
{
    const SysGlobals& g = Glob();
    const QString ccy = col(row, "CCYCode").trimmed();
    const double rate = num(row, "CCYRate");
    // A blank currency or a rate that is not positive prints the amounts as they are.
    const bool convert = !ccy.isEmpty() && rate > 0;
    // Converts by dividing by the rate: 180 at a rate of 18 prints as "10.00". The lambda captures
    // by reference and is used only inside this function.
    auto money = [&](double v) { return sp_FormatFloat(QStringLiteral("%0.2f"), convert ? v / rate : v); };
    QString authCode = col(row, "AuthCode").trimmed();
    if (authCode.isEmpty())
        authCode = QStringLiteral("00");

    blank(p);
    bold(p, centre(g.BranchDetails.BRName));
    branchAddress(p, Address::Cut);
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        p.WriteString((merchant ? QStringLiteral("Tel  : ") : QStringLiteral("Tel: ")) + g.BranchDetails.BRTel, false);
    blank(p);
    p.WriteString(centre(h.txTpDesc.toUpper()), false);
    p.WriteString(centre(merchant ? QStringLiteral("MERCHANT COPY") : QStringLiteral("CUSTOMER COPY")), false);
    largeOn(p);
    bold(p, centre(QStringLiteral("APPROVED"), 27));
    largeOff(p);
    blank(p);
    // Read from the terminal settings now in force and not from the payment row, so it names the
    // current device.
    p.WriteString(QStringLiteral("Terminal ID: "), g.CardTerminal.DeviceID, 39);
    if (!col(row, "CardNo").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Card Number: "), ss_MaskCardNo(col(row, "CardNo")), 39);
    if (!col(row, "CardName").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Card Name: "), ss_ReplyText(col(row, "CardName")), 39);
    if (!col(row, "CardType").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Card Type: "), ss_ReplyText(col(row, "CardType")), 39);
    if (!col(row, "CCRRN").trimmed().isEmpty())
        p.WriteString(QStringLiteral("RRN: "), ss_ReplyText(col(row, "CCRRN")), 39);
    // The stored entry mode becomes a number and then a text: "05" gives 5, which prints as
    // "Integrated circuit card (ICC)".
    if (!col(row, "CCPOSEntry").trimmed().isEmpty())
        p.WriteString(QStringLiteral("Method: "),
                      ss_GetReasonCodeText(QStringLiteral("PanEntryMode"), codeNumber(col(row, "CCPOSEntry"))), 39);
    p.WriteString(QStringLiteral("Response Message:"),
                  ss_GetReasonCodeText(QStringLiteral("ResponseCode"), codeNumber(authCode)), 39);
    p.WriteString(QStringLiteral("Date and Time:"), timestamp(), 39);
    p.WriteString(merchant ? QStringLiteral("Goods: ") : QStringLiteral("Goods:"), money(num(row, "Amount")), 39);
    p.WriteString(QStringLiteral("Cashback Amount:"), money(num(row, "VouchAmount")), 39);
    // The two amounts are added before the conversion, so rounding happens once. At a rate of 3,
    // amounts of 1.00 and 1.00 print as 0.33 and 0.33, and the approved total as 0.67.
    p.WriteString(QStringLiteral("Amount Approved:"), money(num(row, "Amount") + num(row, "VouchAmount")), 39);
    blank(p);
    // Shows what the last lookup left behind, for example "US Dollar[840]", or "USD[]" when the
    // code was not found. A row without a currency prints an empty value, since the kept one may
    // belong to an earlier row.
    const KeptCurrency& k = keptCurrency();
    p.WriteString(QStringLiteral("Currency:"),
                  ccy.isEmpty() ? QString() : k.name + QLatin1Char('[') + k.numericCode + QLatin1Char(']'), 39);
    blank(p, 2);
    p.WriteString(centre(QStringLiteral("Please keep this for your records")), false);
    blank(p);
    p.WriteString(centre(QStringLiteral("Processed by EFT Corporation (Pty) Ltd")), false);
    blank(p, 4);
    cut(p);
}

// Refreshes the kept currency before the copies of a row are printed. A blank code returns early
// and leaves the old entry in place; eftCopy then ignores it.
void eftLookupCurrency(const PrintRow& row)
{
    const QString ccy = col(row, "CCYCode").trimmed();
    if (ccy.isEmpty())
        return;
    QString name;
    KeptCurrency& k = keptCurrency();
    if (sld_GetCCYName(ccy, name)) {
        k.name = name;
        // The numeric code is picked up from a shared global buffer straight after the lookup;
        // keep the two together, as any other call that uses the buffer in between could replace
        // the number.
        k.numericCode = QString::number(Glob().DocBufInt[0]);
    } else {
        k.name = ccy;
        k.numericCode.clear();
    }
}

// Fills the header and collects the card rows, and returns false when the document has no card
// payment, which the caller treats as nothing to print.
bool extract(const PrintDocument& d, CardHeader& h, PrintRows& rows)
{
    const PrintRow& r = d.header;
    h.account = col(r, "Account");
    h.docNo = col(r, "DocNo");
    h.tranDate = col(r, "TranDate");
    h.tranTime = col(r, "TranTime");
    h.tillNo = col(r, "TillNo");
    h.txTp = col(r, "TxTp");
    h.name = col(r, "Name");
    // Blank type and number fall back to the open document and a blank till to the session's.
    // These steps must come before the two lookups below, which need the final type and till.
    if (h.txTp.trimmed().isEmpty())
        h.txTp = CurrentDocument().Header.TxTp;
    if (h.tillNo.trimmed().isEmpty())
        h.tillNo = Glob().SessionTillNo;
    if (h.docNo.trimmed().isEmpty())
        h.docNo = CurrentDocument().Header.DocNo;
    sld_GetTxTpDesc(h.txTp, h.txTpDesc);
    su_GetCashierName(h.tillNo, h.cashier);
    rows.clear();
    // Only payments with the code "CR" get a slip. They keep the document's order, and two card
    // payments in one document give two sets of copies.
    for (const PrintRow& p : d.payments)
        if (col(p, "PayCode") == QLatin1String("CR"))
            rows << p;
    return !rows.isEmpty();
}

} // namespace

// Works in three steps: decide whether a layout applies, print each row with it, then close and
// report. A document with nothing to print returns true; false means that closing the printer
// failed, with the reason in LastErrorText.
bool ss_Slip_CreditCard_Print(const PrintDocument& document)
{
    SysGlobals& g = Glob();
    CardHeader h;
    PrintRows rows;
    // An issuer name must stand in this list and also have a branch in the chain below; with only
    // the list entry the printer would be opened and nothing written.
    static const QStringList issuers = {QStringLiteral("FNB"), QStringLiteral("NEDBANK"), QStringLiteral("TJ"),
                                        QStringLiteral("EFTCORP")};
    // In offline mode the issuer is not looked at: USER 132 alone decides, so an offline slip can
    // print whatever terminal is set up.
    const bool layout = g.CardSlipOffline == 1 ? sfg_GetTillParam(QStringLiteral("USER"), 132) == QLatin1String("Y")
                                               : issuers.contains(g.CardTerminal.Issuer);
    // Nothing to print: the printer is left alone.
    if (!layout || !document.hasHeader || !extract(document, h, rows)) {
        // The flag is cleared on this way out as well as at the end, so it applies to one call and
        // cannot leak into the next document's slip.
        g.CardSlipOffline = 0;
        return true;
    }
    TRawPrint p;
    p.zDeviceName = ss_CardSlipPrinterName();
    p.OpenDevice();
    {
        // Read once before the loops, so every row of the document gets the same set of copies.
        const bool customer = customerCopyOn(), merchant = merchantCopyOn();
        const QString issuer = g.CardTerminal.Issuer;
        if (g.CardSlipOffline == 1) {
            if (sfg_GetTillParam(QStringLiteral("USER"), 132) == QLatin1String("Y"))
                for (const PrintRow& row : rows) {
                    if (customer)
                        offlineCopy(p, h, row, false);
                    if (merchant)
                        offlineCopy(p, h, row, true);
                }
        } else if (issuer == QLatin1String("FNB")) {
            for (const PrintRow& row : rows) {
                // One reply is parsed per payment row and serves both copies.
                const TFnbReply r = ss_ReadFnbReply(col(row, "Response"));
                if (!r.valid) {
                    // An unreadable reply is logged and its row left out, while the remaining rows
                    // still print. The skip does not change the result, so the caller can get true
                    // although one slip is missing.
                    sfg_AppLog(QStringLiteral("Card slip not printed for document ") + h.docNo +
                               QStringLiteral(": the stored FNB reply is empty or not well-formed XML."));
                    continue;
                }
                if (customer)
                    fnbCopy(p, h, r, false);
                if (merchant)
                    fnbCopy(p, h, r, true);
            }
        } else if (issuer == QLatin1String("NEDBANK")) {
            for (const PrintRow& row : rows) {
                if (customer)
                    nedbankCustomer(p, h, row);
                if (merchant)
                    nedbankMerchant(p, h, row);
            }
        } else if (issuer == QLatin1String("TJ")) {
            for (const PrintRow& row : rows) {
                const TTjReply r = ss_ReadTjReply(col(row, "Response"));
                if (!r.valid) { // only this row is skipped
                    sfg_AppLog(QStringLiteral("Card slip not printed for document ") + h.docNo +
                               QStringLiteral(": the stored TJ reply is not JSON."));
                    continue;
                }
                // The customer's copy comes first, then the merchant's, in every layout; each copy
                // ends with its own cut, so they come off as separate slips.
                if (customer)
                    tjCopy(p, h, r, false);
                if (merchant)
                    tjCopy(p, h, r, true);
            }
        } else if (issuer == QLatin1String("EFTCORP")) {
            for (const PrintRow& row : rows) {
                // Must run before either copy, because eftCopy reads the kept currency and would
                // otherwise show the one from the row before.
                eftLookupCurrency(row);
                if (customer)
                    eftCopy(p, h, row, false);
                if (merchant)
                    eftCopy(p, h, row, true);
            }
        }
    }
    // One close covers all rows and copies, so the result speaks for the whole batch and not for a
    // single slip.
    const bool ok = p.CloseDevice();
    g.CardSlipOffline = 0;
    if (!ok)
        g.LastErrorText = ss_SlipNotPrinted(p.lastError());
    return ok;
}

// Shorthand for the document held by the print control object, which must already have been
// loaded; without a header it prints nothing and returns true.
bool ss_Slip_CreditCard_Print() { return ss_Slip_CreditCard_Print(PrintCtl().Document); }

namespace {
// Built on the first call and kept for the run. The numbering has gaps, for example between 44 and
// 51, and a code in a gap gets the caller's default text instead of an entry.
const QHash<int, QString>& responseCodes()
{
    static const QHash<int, QString> codes = {
        {0, QStringLiteral("Approved")},
        {1, QStringLiteral("Refer to card issuer")},
        {2, QStringLiteral("Refer to card issuer, special condition")},
        {3, QStringLiteral("Invalid merchant")},
        {4, QStringLiteral("Pick-up card")},
        {5, QStringLiteral("Do not honor")},
        {6, QStringLiteral("Error")},
        {7, QStringLiteral("Pick-up card, special condition")},
        {8, QStringLiteral("Honor with identification")},
        {9, QStringLiteral("Request in progress")},
        {10, QStringLiteral("Approved, partial")},
        {11, QStringLiteral("Approved, VIP")},
        {12, QStringLiteral("Invalid transaction")},
        {13, QStringLiteral("Invalid Amount")},
        {14, QStringLiteral("Invalid card number")},
        {15, QStringLiteral("No such issuer")},
        {16, QStringLiteral("Approved, update track 3")},
        {17, QStringLiteral("Customer cancellation")},
        {18, QStringLiteral("Customer dispute")},
        {19, QStringLiteral("Re-enter transaction")},
        {20, QStringLiteral("Invalid response")},
        {21, QStringLiteral("No action taken")},
        {22, QStringLiteral("Suspected malfunction")},
        {23, QStringLiteral("Unacceptable transaction fee")},
        {24, QStringLiteral("File update not supported")},
        {25, QStringLiteral("Unable to locate record")},
        {26, QStringLiteral("Duplicate record")},
        {27, QStringLiteral("File update edit error")},
        {28, QStringLiteral("File update file locked")},
        {29, QStringLiteral("File update failed")},
        {30, QStringLiteral("Format error")},
        {31, QStringLiteral("Bank not supported")},
        {32, QStringLiteral("Completed partially")},
        {33, QStringLiteral("Expired card, pick-up")},
        {34, QStringLiteral("Suspected fraud, pick-up")},
        {35, QStringLiteral("Contact acquirer, pick-up")},
        {36, QStringLiteral("Restricted card, pick-up")},
        {37, QStringLiteral("Call acquirer security, pick-up")},
        {38, QStringLiteral("PIN tries exceeded, pick-up")},
        {39, QStringLiteral("No credit account")},
        {40, QStringLiteral("Function not supported")},
        {41, QStringLiteral("Lost card")},
        {42, QStringLiteral("No universal account")},
        {43, QStringLiteral("Stolen card")},
        {44, QStringLiteral("No investment account")},
        {51, QStringLiteral("Not sufficient funds")},
        {52, QStringLiteral("No check account")},
        {53, QStringLiteral("No savings account")},
        {54, QStringLiteral("Card expired or not yet effective")},
        {55, QStringLiteral("Incorrect PIN")},
        {56, QStringLiteral("No card record")},
        {57, QStringLiteral("Transaction not permitted to cardholder")},
        {58, QStringLiteral("Transaction not permitted on terminal")},
        {59, QStringLiteral("Suspected fraud")},
        {60, QStringLiteral("Contact acquirer")},
        {61, QStringLiteral("Exceeds withdrawal limit")},
        {62, QStringLiteral("Restricted card")},
        {63, QStringLiteral("Security violation")},
        {64, QStringLiteral("Original Amount incorrect")},
        {65, QStringLiteral("Exceeds withdrawal frequency")},
        {66, QStringLiteral("Call acquirer security")},
        {67, QStringLiteral("Hard capture")},
        {68, QStringLiteral("Response received too late")},
        {75, QStringLiteral("PIN tries exceeded")},
        {77, QStringLiteral("Intervene, bank approval required")},
        {78, QStringLiteral("Intervene, bank approval required for partial Amount")},
        {90, QStringLiteral("Cut-off in progress")},
        {91, QStringLiteral("Issuer or switch inoperative")},
        {92, QStringLiteral("Routing error")},
        {93, QStringLiteral("Violation of law")},
        {94, QStringLiteral("Duplicate transaction")},
        {95, QStringLiteral("Reconcile error")},
        {96, QStringLiteral("System malfunction")},
        {98, QStringLiteral("Exceeds Cash limit")},
    };
    return codes;
}

// Keyed by the number codeNumber returns, so a stored "07" finds entry 7. Code 0 has its own text,
// "Unknown", which differs from the default for a code that is not listed.
const QHash<int, QString>& entryModes()
{
    static const QHash<int, QString> modes = {
        {0, QStringLiteral("Unknown")},
        {1, QStringLiteral("Manual (i.e. via key pad)")},
        {2, QStringLiteral("Magnetic stripe (possibly constructed manually)")},
        {3, QStringLiteral("Bar code")},
        {4, QStringLiteral("Optic Character Recognition (OCR)")},
        {5, QStringLiteral("Integrated circuit card (ICC)")},
        {7, QStringLiteral("Integrated circuit card (ICC) (Contactless Read)")},
        {90, QStringLiteral("Magnetic stripe as read from Track 2")},
        {91, QStringLiteral("Magnetic stripe (Contactless Read)")},
        {95, QStringLiteral("Integrated circuit card (ICC), Track 2 possibly constructed manually")},
    };
    return modes;
}
} // namespace

// The category picks the table and is compared case-sensitively after trimming. An unlisted code
// gives that table's "Unknown" text, while an unknown category gives an empty string, so a caller
// can tell the two apart.
QString ss_GetReasonCodeText(const QString& category, int code)
{
    const QString c = category.trimmed();
    if (c == QLatin1String("PanEntryMode"))
        return entryModes().value(code, QStringLiteral("Unknown Pan Entry Mode"));
    if (c == QLatin1String("ResponseCode"))
        return responseCodes().value(code, QStringLiteral("Unknown response code"));
    return {};
}

// Gives the same answers as ss_GetReasonCodeText except for four response codes whose wording
// differs in capital letters: code 13 is "Invalid amount" here and "Invalid Amount" there.
// Everything else, including the other categories and the default texts, falls through to the
// shared function, so a new code needs adding only there.
QString scw_GetReasonCodeText(const QString& category, int code)
{
    if (category.trimmed() == QLatin1String("ResponseCode")) {
        static const QHash<int, QString> own = {
            {13, QStringLiteral("Invalid amount")},
            {64, QStringLiteral("Original amount incorrect")},
            {78, QStringLiteral("Intervene, bank approval required for partial amount")},
            {98, QStringLiteral("Exceeds cash limit")}};
        if (own.contains(code))
            return own.value(code);
    }
    return ss_GetReasonCodeText(category, code);
}

} // namespace till
