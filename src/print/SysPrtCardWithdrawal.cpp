/*
 * Prints the slips of a card withdrawal in the layout of the offline PIN-entry device or of the
 * card terminal's issuer. One entry point fills a TCardWithdrawal from the current document,
 * another from the stored document held by the print control, and both pass it to the function
 * that opens the printer, runs one layout of Slip and closes the printer. Most layouts read the
 * payment map, whose keys must be lower case, while FNB and TJ parse the terminal reply kept in
 * the payment rows. Glob() supplies session, company and terminal settings and carries two shared
 * values: the WithdrawalSlipOffline flag, which is spent by a print, and LastErrorText.
 */
#include "print/SysPrtCardWithdrawal.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "print/CardSlipText.h"
#include "print/SlipText.h"
#include "print/SysPrintControl.h"
#include "print/SysPrtCardSlip.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QLocale>

namespace till {

using namespace cardslip;

namespace {

// The default of 39 is the column count of a line in normal print. Text sent between largeOn and
// largeOff must be centred on 27 instead, because fewer of the wider characters fit on the paper.
QString centre(const QString& s, int width = 39) { return sfg_CentreText(s, width); }
// Cuts white space from the end only, so leading blanks survive, and a string of blanks becomes
// empty.
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}
QString copyTitle(bool merchant)
{
    return merchant ? QStringLiteral("MERCHANT COPY") : QStringLiteral("CUSTOMER COPY");
}
QString timestamp() { return sfg_DateString(0) + QLatin1Char(' ') + sfg_TimeString(); }
// Reads a decimal code as a number, so "05" gives 5 and " 12 " gives 12. Empty text, text with
// letters and a number too large for int give 0, which the caller cannot tell from a real code
// "00".
int codeNumber(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// One method per layout, each writing a single copy to the open printer and ending it with a cut.
// The merchant flag picks the copy. The class keeps references only, so the printer and the
// withdrawal must outlive it, and the printer must be open before a layout is called.
class Slip {
public:
    Slip(TRawPrint& p, const TCardWithdrawal& w) : p(p), w(w) {}

    // The column name is lowered before the lookup, so callers may write it in any case, but a map
    // filled with mixed-case keys would not be found. A missing column gives an empty string,
    // which the layouts treat like an empty value.
    QString v(const char* column) const { return w.payment.value(QString::fromLatin1(column).toLower()); }
    // The form for printing, passed through ss_ReplyText. The raw v() serves where the value is
    // tested, masked or turned into a number.
    QString t(const char* column) const { return ss_ReplyText(v(column)); }
    double n(const char* column) const { return v(column).toDouble(); }
    void line(const QString& s) { p.WriteString(s, false); }
    void pair(const QString& label, const QString& value) { p.WriteString(label, value, 39); }
    // Opens the drawer if the withdrawal asks for it. The flag is set for the current document and
    // cleared for a re-print, so that printing a stored slip again leaves the drawer shut.
    void endOfMerchantCopy()
    {
        if (w.kickDrawer)
            kick(p);
    }
    // The caller passes the label with its own spacing, since the layouts differ in it. The
    // telephone line is dropped when the branch has no number, so no bare label is printed.
    void companyBlock(const QString& telLabel)
    {
        const SysGlobals& g = Glob();
        bold(p, centre(g.CompanyDetails.COName));
        branchAddress(p, Address::Centred);
        if (!g.BranchDetails.BRTel.trimmed().isEmpty())
            line(centre(telLabel + g.BranchDetails.BRTel));
    }
    void titleBlock(const QString& copy)
    {
        blank(p);
        largeOn(p);
        bold(p, centre(w.txTpDesc, 27));
        bold(p, centre(copy, 27));
        largeOff(p);
    }
    QString tillCashier() const { return Glob().SessionTillNo + QLatin1Char('/') + rtrim(Glob().SessionCashierName); }
    // The cut to 39 applies to the account alone. With the slash and the name added, the line can
    // be longer than 39 characters.
    QString accountLine() const
    {
        return Glob().DefaultCashAccount.trimmed().left(39) + QLatin1Char('/') + w.name.trimmed();
    }

    // Uses nothing from the card or the terminal: apart from company, branch and till data it
    // needs only the description and the amount. It therefore also works when the payment holds no
    // reply.
    void offline(bool merchant)
    {
        const SysGlobals& g = Glob();
        blank(p);
        largeOn(p);
        bold(p, centre(w.txTpDesc, 27));
        bold(p, centre(merchant ? QStringLiteral("OFFILE PED") : QStringLiteral("OFFLINE PED"), 27));
        largeOff(p);
        bold(p, centre(copyTitle(merchant)));
        blank(p);
        bold(p, centre(g.CompanyDetails.COName));
        branchAddress(p, Address::Centred);
        if (!g.BranchDetails.BRTel.trimmed().isEmpty())
            line(centre(QStringLiteral("Tel: ") + g.BranchDetails.BRTel));
        blank(p);
        pair(QStringLiteral("TIMESTAMP:"), timestamp());
        pair(QStringLiteral("TILL #NO:"), g.SessionTillNo.left(39) + QLatin1Char('/') + rtrim(g.SessionCashierName));
        totalLine(p, n("Amount"));
        // Phone number and signature are filled in by hand, and only on the copy that the shop
        // keeps.
        if (merchant) {
            blank(p);
            line(QStringLiteral("Phone #No:_____________________________"));
            blank(p);
            line(QStringLiteral("Signature:_____________________________"));
        }
        blank(p, 3);
        line(centre(QStringLiteral("THANK YOU")));
        line(centre(QStringLiteral("PROCESSED BY BREVANT RETAIL SOFTWARE")));
        blank(p, 4);
        cut(p);
        if (merchant)
            endOfMerchantCopy();
    }

    void innervation(bool merchant)
    {
        const SysGlobals& g = Glob();
        // The match is case-sensitive and looks anywhere in the text. A statement containing
        // "Verification" is replaced as a whole, and other wordings print as they were received.
        QString pin = t("CCPinStatement");
        if (pin.contains(QLatin1String("Verification")))
            pin = QStringLiteral("PIN VERIFIED");
        // The clock is read once, so the date and the time on the slip belong to the same moment
        // even around midnight.
        const QDateTime now = Clock::now();
        blank(p);
        companyBlock(QStringLiteral("Tel: "));
        blank(p);
        // The English locale fixes the month name, which would otherwise follow the language of
        // the till.
        pair(QLocale(QLocale::English).toString(now.date(), QStringLiteral("MMM dd, yyyy")),
             now.time().toString(QStringLiteral("HH:mm:ss")));
        line(centre(w.txTpDesc));
        line(centre(QStringLiteral("TILL:") + g.SessionTillNo));
        line(centre(copyTitle(merchant)));
        blank(p);
        pair(QStringLiteral("MERCHANT ID:"), t("CCMerchantID"));
        pair(QStringLiteral("TERMINAL ID:"), t("CCTerminalID"));
        pair(QStringLiteral("MERCHANT REF:"), t("CCMerchantRef"));
        // Passing the value through a number drops leading zeros: "000123" prints as 123, and an
        // empty value prints as 0.
        pair(QStringLiteral("AUTHORIZATION:"), QString::number(codeNumber(v("CCTxanID"))));
        pair(QStringLiteral("RRN Number:"), t("CCRRN"));
        pair(QStringLiteral("CARD NUMBER:"), ss_MaskCardNo(v("CardNo")));
        pair(QStringLiteral("UUID:"), t("CCUUID"));
        pair(QStringLiteral("POS ENTRY MODE:"), t("CCPOSEntry"));
        // The status is fixed text and is not taken from the payment. The bold codes travel inside
        // the value, so the label stays in normal print.
        pair(QStringLiteral("STATUS:"), QString::fromLatin1(g.PrtBoldOn) + QStringLiteral("00 - APPROVED") +
                                            QString::fromLatin1(g.PrtReverseBoldOff));
        blank(p);
        pair(QStringLiteral("PIN STATENMENT:"), pin);
        blank(p);
        pair(QStringLiteral("EMV APP LABEL:"), t("CCEMVAppLabel"));
        pair(QStringLiteral("EMV AID:"), t("CCEMVAID"));
        pair(QStringLiteral("EMV TVR:"), t("CCEMVTVR"));
        if (merchant) {
            pair(QStringLiteral("EMV TSI:"), t("CCEMVTSI"));
            pair(QStringLiteral("EMV TC:"), t("CCEMVTC"));
            blank(p);
        }
        totalLine(p, n("Amount"));
        if (merchant) {
            blank(p);
            pair(QStringLiteral("SIGNATURE"), QString(30, QLatin1Char('_')));
            blank(p, 2);
        } else {
            blank(p);
        }
        line(centre(QStringLiteral("THANK YOU")));
        blank(p);
        line(centre(QStringLiteral("Processed by Innervation")));
        line(centre(g.InnervationWebAddress));
        blank(p, 5);
        cut(p);
        if (merchant)
            endOfMerchantCopy();
    }

    // The stored card rows' replies; false (LastErrorText set) when they cannot be read.
    bool replies(const QString& routine, PrintRows& rows)
    {
        // Cleared first, so that an error text found after this call comes from this read and not
        // from earlier work.
        Glob().LastErrorText.clear();
        // A re-print brings its rows along, and they are used even when the list is empty. The
        // database is asked only when this flag is not set.
        if (w.storedRowsRead) {
            rows = w.storedRows;
            return true;
        }
        // The values must stay in the order of the placeholders. Sorting by RecID matters as well,
        // because the FNB and TJ layouts let the last card row win.
        TillQuery q(QStringLiteral("SELECT PayCode, Response FROM DOCPayments WHERE CO = ? AND Branch = ? AND TxTp = ? "
                                   "AND TillNo = ? AND DocNo = ? ORDER BY RecID"),
                    {Glob().SessionCO, Glob().DebtorBranch, w.txTp, Glob().SessionTillNo, w.docNo});
        // The routine name passed by the caller goes into the text, which shows whether the
        // customer or the merchant copy failed to read.
        if (!q.open()) {
            Glob().LastErrorText =
                QLatin1Char('[') + routine + QStringLiteral("] SQL Error on Table: DOCPayments :-\r") + q.error();
            return false;
        }
        rows.clear();
        while (q.next())
            rows << q.record();
        return true;
    }

    // Builds the copy from the XML reply of the card row. If the rows cannot be read, hold no "CR"
    // payment or carry an unreadable reply, it returns before writing anything, so no half slip
    // comes out and the print job itself still counts as successful.
    void fnb(bool merchant)
    {
        PrintRows rows;
        if (!replies(merchant ? QStringLiteral("scw_PrintFNBMerchantCopy") : QStringLiteral("scw_PrintFNBCustomerCopy"),
                     rows))
            return;
        TFnbReply r;
        bool any = false;
        for (const PrintRow& row : rows)
            if (row.value(QStringLiteral("PayCode")).toString() == QLatin1String("CR")) {
                // Each card row overwrites the one before, so with two "CR" rows the second is
                // printed. Validity is checked after the loop, hence an unreadable reply in an
                // earlier row does no harm.
                r = ss_ReadFnbReply(row.value(QStringLiteral("Response")).toString());
                any = true;
            }
        if (!any)
            return;
        if (!r.valid) {
            // The layout has no return value, so the log is where a skipped slip shows up. As each
            // copy parses the reply anew, one bad reply is logged for both copies.
            sfg_AppLog(QStringLiteral("Withdrawal slip not printed for document ") + w.docNo +
                       QStringLiteral(": the stored FNB reply is empty or not well-formed XML."));
            return;
        }
        // The reply holds a separate set of receipt entries for each copy, while status, RRN, card
        // number and amount are common to both. The reference points into r, which must therefore
        // stay unchanged from here on.
        const QMap<QString, QString>& e = merchant ? r.merchant : r.customer;
        auto entry = [&e](const char* name) { return ss_ReplyText(e.value(QLatin1String(name))); };
        blank(p);
        companyBlock(QStringLiteral("Tel: "));
        blank(p);
        pair(sfg_DateString(0), sfg_TimeString());
        // These two identifiers come from the payment columns, not from the reply.
        pair(QStringLiteral("MID: ") + t("CCMerchantID"), QStringLiteral("TID: ") + t("CCTerminalID"));
        blank(p);
        line(centre(w.txTpDesc.toUpper()));
        line(centre(copyTitle(merchant)));
        blank(p);
        largeOn(p);
        bold(p, centre(ss_ReplyText(r.status).toUpper(), 27));
        largeOff(p);
        line(centre(QStringLiteral("RESPONSE CODE: ") + entry("Response Code")));
        pair(QStringLiteral("RRN:"), ss_ReplyText(r.rrn));
        pair(QStringLiteral("AUTH:"), ss_ReplyText(r.authCode));
        pair(QStringLiteral("PAN:"), ss_MaskCardNo(r.cardNumber));
        pair(QStringLiteral("ENTRY:"), entry("Entry Mode"));
        // Entries that are blank in the reply are left out together with their label.
        const std::pair<const char*, const char*> emv[] = {{"TYPE:", "App Label"}, {"AID:", "AID"}, {"TVR:", "TVR"}};
        for (const auto& [label, name] : emv)
            if (!entry(name).trimmed().isEmpty())
                pair(QLatin1String(label), entry(name));
        if (merchant) {
            if (!entry("TSI").trimmed().isEmpty())
                pair(QStringLiteral("TSI:"), entry("TSI"));
            if (!entry("TC").trimmed().isEmpty())
                pair(QStringLiteral("TC:"), entry("TC"));
            line(QStringLiteral("UTI:"));
            line(centre(ss_ReplyText(r.uti)));
        }
        // The reply states the amount in cents: 12550 becomes 125.50. The Amount column used by
        // other layouts is already in whole currency units and must not be divided.
        totalLine(p, r.amount / 100.0);
        if (merchant && r.signatureRequired) {
            blank(p);
            line(centre(QString(23, QLatin1Char('_'))));
            line(centre(QStringLiteral("SIGNATURE")));
        }
        blank(p);
        line(centre(QStringLiteral("THANK YOU")));
        line(centre(QStringLiteral("PROCESSED BY FNB SWITCH")));
        blank(p, 4);
        cut(p);
        if (merchant)
            endOfMerchantCopy();
    }

    // Works from the payment columns alone and does not parse a reply. The approval and its
    // response code are fixed text.
    void nedbank(bool merchant)
    {
        const SysGlobals& g = Glob();
        const QString dashes(39, QLatin1Char('-'));
        titleBlock(merchant ? QStringLiteral("Merchant Copy") : QStringLiteral("Customer Copy"));
        companyBlock(QStringLiteral("Tel: "));
        const QString date = QStringLiteral("Date : ") + sfg_DateString(0) + QStringLiteral("  ") + sfg_TimeString();
        const QString till = QStringLiteral("Till : ") + tillCashier();
        if (merchant) {
            line(date);
            line(till);
            line(rtrim(w.txTpDesc) + QStringLiteral(" No. :  ") + w.docNo);
            line(accountLine());
        } else {
            line(centre(date));
            line(centre(till));
            line(dashes);
            line(centre(QStringLiteral("CUSTOMER COPY")));
            line(dashes);
        }
        line(centre(QStringLiteral("APPROVED")));
        line(centre(QStringLiteral("RESPONSE CODE: 00")));
        blank(p);
        line(QStringLiteral("SID:   ") + t("CCSessionID"));
        line(QStringLiteral("TID:   ") + t("CCTerminalID"));
        line(QStringLiteral("AUTH:  ") + t("CCAuthID"));
        line(QStringLiteral("NAME:  ") + t("CardName"));
        line(QStringLiteral("PAN:   ") + ss_MaskCardNo(v("CardNo")));
        line(QStringLiteral("UTI:-  "));
        line(t("CCUUID").trimmed());
        if (merchant) {
            blank(p);
            const std::pair<const char*, const char*> emv[] = {{"TYPE:  ", "CCEMVAppLabel"},
                                                               {"AID:   ", "CCEMVAID"},
                                                               {"TVR:   ", "CCEMVTVR"},
                                                               {"TSI:   ", "CCEMVTSI"}};
            // The tests look at the raw column, so an empty one leaves out its whole line.
            for (const auto& [label, column] : emv)
                if (!v(column).isEmpty())
                    line(QLatin1String(label) + t(column));
            if (!v("CCEMVTC").isEmpty())
                line(QStringLiteral("TC:    ") + t("CCEMVTC") + QLatin1Char(' '));
        }
        line(dashes);
        line(QStringLiteral("TOTAL: ") + amount(n("Amount")));
        line(dashes);
        if (merchant) {
            // In this layout the column is read as a flag: exactly "True" asks for a signature.
            // The Innervation layout prints the same column as wording.
            if (v("CCPinStatement") == QLatin1String("True")) {
                blank(p, 2);
                line(sfg_PadRight(QStringLiteral("Signature Required:"), QLatin1Char(' '), 39));
                blank(p, 2);
                line(QString(38, QLatin1Char('-')));
            }
            blank(p);
        }
        line(centre(QStringLiteral("THANK YOU")));
        line(centre(QStringLiteral("Processed by NEDBANK iVeri")));
        // The customer copy is fed three lines further than the merchant copy before the cut.
        blank(p, merchant ? 4 : 7);
        cut(p);
        endOfMerchantCopy(); // both NEDBANK copies open the drawer
        (void)g;
    }

    // Builds the copy from the JSON reply of the card row and, like the FNB layout, writes nothing
    // when there is no usable reply. The amounts in the reply are in cents.
    void tj(bool merchant)
    {
        const SysGlobals& g = Glob();
        PrintRows rows;
        if (!replies(merchant ? QStringLiteral("scw_PrintTJMerchantCopy") : QStringLiteral("scw_PrintTJCustomerCopy"),
                     rows))
            return;
        TTjReply r;
        bool any = false;
        for (const PrintRow& row : rows) {
            if (row.value(QStringLiteral("PayCode")).toString() != QLatin1String("CR"))
                continue;
            // The last "CR" row wins. Unlike the FNB layout, validity is checked inside the loop,
            // so one unreadable card reply stops the copy even if another row could be read.
            r = ss_ReadTjReply(row.value(QStringLiteral("Response")).toString());
            if (!r.valid) {
                sfg_AppLog(QStringLiteral("Withdrawal slip not printed for document ") + w.docNo +
                           QStringLiteral(": the stored TJ reply is not JSON."));
                return;
            }
            any = true;
        }
        if (!any)
            return;
        // A reply without a cash part means that the whole amount was cash. With amount 50000 and
        // cash 0 the slip shows 500.00 as total and as cash; with cash 20000 it shows 500.00 and
        // 200.00.
        const long long cash = r.cash == 0 ? r.amount : r.cash;
        auto s = [](const QString& x) { return ss_ReplyText(x); };
        largeOn(p);
        bold(p, centre(w.txTpDesc, 27));
        bold(p, centre(merchant ? QStringLiteral("Customer/Merchant Copy") : QStringLiteral("Customer Copy"), 27));
        largeOff(p);
        bold(p, centre(g.CompanyDetails.COName));
        line(centre(g.BranchDetails.BRName));
        branchAddress(p, Address::Centred);
        if (!g.BranchDetails.BRTel.trimmed().isEmpty())
            line(centre((merchant ? QStringLiteral("Tel: ") : QStringLiteral("Tel  : ")) + g.BranchDetails.BRTel));
        blank(p);
        // This is the moment of printing, so a re-print shows its own time and not that of the
        // payment.
        pair(QStringLiteral("Date and Time:"), Clock::now().toString(QStringLiteral("yyyyMMdd HHmmss")));
        pair(QStringLiteral("Terminal ID:"), s(r.pos));
        pair(QStringLiteral("Store Merchant ID:"), s(r.store));
        pair(QStringLiteral("Card Name:"), s(r.cardName));
        pair(QStringLiteral("Card Number:"), ss_MaskCardNo(r.card));
        pair(QStringLiteral("RRN:"), s(r.rrn));
        pair(QStringLiteral("Auth ID:"), s(r.authId));
        pair(QStringLiteral("PAN entry mode:"), s(ss_TjEntryMode(r.cardEntry)));
        pair(QStringLiteral("PIN Statement:"), s(r.pinStatement));
        if (!r.tsi.trimmed().isEmpty())
            pair(QStringLiteral("TSI:"), s(r.tsi));
        if (!r.tvr.trimmed().isEmpty())
            pair(QStringLiteral("TVR:"), s(r.tvr));
        // The label comes from the reply too: a type of "TC" prints as "TC:". The line depends on
        // the cryptogram being present, not on its type.
        if (!r.cryptogram.trimmed().isEmpty())
            pair(s(r.cryptogramType) + QLatin1Char(':'), s(r.cryptogram));
        if (!r.apl.trimmed().isEmpty())
            pair(QStringLiteral("APL:"), s(r.apl));
        if (!r.aid.trimmed().isEmpty())
            pair(QStringLiteral("AID:"), s(r.aid));
        if (!r.iad.trimmed().isEmpty())
            pair(QStringLiteral("IAD:"), s(r.iad));
        line(QStringLiteral("UTI:"));
        line(centre(s(r.reference)));
        p.WriteString(QString(), false);
        // The receipt lines sent with the reply go on the merchant copy only, framed by dashes,
        // and the frame is left out when there are none.
        if (merchant && !r.receipt.isEmpty()) {
            line(QString(39, QLatin1Char('-')));
            for (const QString& text : r.receipt)
                line(centre(s(text)));
            line(QString(39, QLatin1Char('-')));
        }
        boldAmountLine(p, QStringLiteral("Total: "), 32, r.amount / 100.0);
        boldAmountLine(p, QStringLiteral("Cash Amount: "), 26, cash / 100.0);
        blank(p);
        largeOn(p);
        bold(p, centre(s(r.responseText) + QLatin1Char(' ') + s(r.responseCode), 27));
        largeOff(p);
        blank(p);
        if (merchant) {
            // The signature line appears only when the reply asks for one.
            if (r.sign) {
                blank(p, 2);
                line(QString(38, QLatin1Char('-')));
                line(QStringLiteral("Signature"));
            }
            blank(p);
        }
        line(centre(QStringLiteral("Please keep this for your records")));
        p.WriteString(esc::kInitialise);
        blank(p, 5);
        cut(p);
        if (merchant)
            endOfMerchantCopy();
    }

    // Prints a single slip with no customer and merchant pair, and does not open the drawer. Of
    // the payment columns it needs only Amount.
    void boloro()
    {
        blank(p);
        largeOn(p);
        line(centre(QStringLiteral("BOLORO WITHDRAWAL CONFIRMATION"), 27));
        largeOff(p);
        line(QStringLiteral("Date : ") + sfg_DateString(0) + QStringLiteral("  ") + sfg_TimeString());
        line(QStringLiteral("Till : ") + tillCashier());
        line(rtrim(w.txTpDesc) + QStringLiteral(" No. :  ") + w.docNo);
        line(accountLine());
        line(QString(39, QLatin1Char('-')));
        // Large print is meant for the amount line alone, so kInitialise follows before the paper
        // is fed and cut.
        p.WriteString(esc::kLargePrint);
        line(QStringLiteral("Boloro Amount : ") + amount(n("Amount")));
        p.WriteString(esc::kInitialise);
        blank(p, 6);
        cut(p);
    }

    // Works from the payment columns, except for the terminal number, which is the DeviceID of the
    // till's own settings. Card number, reference and entry method are left out when blank.
    void eftcorp(bool merchant)
    {
        const SysGlobals& g = Glob();
        titleBlock(merchant ? QStringLiteral("Merchant Copy") : QStringLiteral("Customer Copy"));
        companyBlock(QStringLiteral("Tel:"));
        blank(p);
        pair(QStringLiteral("Terminal ID:"), g.CardTerminal.DeviceID);
        if (!v("CardNo").trimmed().isEmpty())
            pair(QStringLiteral("Card Number:"), ss_MaskCardNo(v("CardNo")));
        if (!v("CCRRN").trimmed().isEmpty())
            pair(QStringLiteral("Retrieval Ref Number:"), t("CCRRN"));
        // The column holds a numeric code, which is turned into wording with the withdrawal slips'
        // own texts.
        if (!v("CCPOSEntry").trimmed().isEmpty())
            pair(QStringLiteral("Method:"),
                 scw_GetReasonCodeText(QStringLiteral("PanEntryMode"), codeNumber(v("CCPOSEntry"))));
        // The response code is read from the AuthCode column here. "00" is looked up as 0.
        pair(QStringLiteral("Response Message:"),
             scw_GetReasonCodeText(QStringLiteral("ResponseCode"), codeNumber(v("AuthCode"))));
        pair(QStringLiteral("Date and Time:"), timestamp());
        // Amount and VouchAmount are separate parts, and the approved amount is their sum: 100.00
        // and 50.00 give 150.00.
        pair(QStringLiteral("Goods:"), amount(n("Amount")));
        pair(QStringLiteral("Cashback Amount:"), amount(n("VouchAmount")));
        pair(QStringLiteral("Amount Approved:"), amount(n("Amount") + n("VouchAmount")));
        blank(p);
        // Bold is switched on in the label and off at the end of the value, so the two codes must
        // stay in the same pair or the print after it would remain bold.
        pair(QString::fromLatin1(g.PrtBoldOn) + QStringLiteral("Transaction Currency:"),
             t("CCYCode") + QString::fromLatin1(g.PrtReverseBoldOff));
        blank(p, 2);
        line(centre(QStringLiteral("Version: ") + g.ProgramVersion));
        blank(p, 5);
        cut(p);
        if (merchant)
            endOfMerchantCopy();
    }

private:
    TRawPrint& p;
    const TCardWithdrawal& w;
};

QString fmt(double v) { return QString::number(v, 'f', 2); }

} // namespace

// Prints one withdrawal and returns false only when closing the printer reports a failure. A slip
// skipped for want of a usable reply, or an issuer without a layout, still returns true.
bool scw_PrintCardWithdrawal(const TCardWithdrawal& withdrawal)
{
    SysGlobals& g = Glob();
    const QString issuer = g.CardTerminal.Issuer;
    // This list and the branches below must be kept in step. A name found only here would open the
    // printer and print nothing, and a branch without its name here would not be reached.
    static const QStringList issuers = {QStringLiteral("INNERVATION"), QStringLiteral("FNB"),
                                        QStringLiteral("NEDBANK"),     QStringLiteral("TJ"),
                                        QStringLiteral("BOLORO"),      QStringLiteral("EFTCORP")};
    // The offline flag is looked at first, so with it set a slip is printed for an issuer that is
    // not in the list too. Issuer names must match exactly, including upper case.
    if (g.WithdrawalSlipOffline != 1 && !issuers.contains(issuer))
        return true; // no layout: the printer is left alone
    TRawPrint p;
    // The device name has to be set before OpenDevice.
    p.zDeviceName = ss_CardSlipPrinterName();
    p.OpenDevice();
    Slip s(p, withdrawal);
    if (g.WithdrawalSlipOffline == 1) {
        // The customer copy comes first in every layout that has two. The drawer thus opens once
        // the merchant copy is cut, except where a layout opens it for both.
        s.offline(false);
        s.offline(true);
    } else if (issuer == QLatin1String("INNERVATION")) {
        s.innervation(false);
        s.innervation(true);
    } else if (issuer == QLatin1String("FNB")) {
        s.fnb(false);
        s.fnb(true);
    } else if (issuer == QLatin1String("NEDBANK")) {
        s.nedbank(false);
        s.nedbank(true);
    } else if (issuer == QLatin1String("TJ")) {
        s.tj(false);
        s.tj(true);
    } else if (issuer == QLatin1String("BOLORO")) {
        s.boloro();
    } else if (issuer == QLatin1String("EFTCORP")) {
        s.eftcorp(false);
        s.eftcorp(true);
    }
    // Taken before the close and put back after it, so an error from reading the rows still
    // reaches the caller when the printer worked. A printer failure replaces it.
    const QString reason = g.LastErrorText;
    const bool ok = p.CloseDevice();
    // The flag holds for one print. Left at 1, it would force the next withdrawal into the offline
    // layout as well.
    g.WithdrawalSlipOffline = 0;
    g.LastErrorText = ok ? reason : ss_SlipNotPrinted(p.lastError());
    return ok;
}

// Collects the values from the current document in memory, for the slip printed as part of the
// withdrawal itself, and therefore asks for the drawer.
bool scw_PrintCardWithdrawal()
{
    const TCurrentDocument& d = CurrentDocument();
    const auto& pay = d.Payment;
    TCardWithdrawal w;
    w.txTp = d.Header.TxTp;
    w.txTpDesc = d.Header.TxTpDesc;
    w.docNo = d.Header.DocNo;
    w.name = d.Header.Name;
    w.kickDrawer = true;
    // The keys are the names of the payment columns. A value that a layout reads but that is
    // missing here would print as empty, or as 0 for an amount.
    w.payment = {{QStringLiteral("Amount"), fmt(pay.Amount)},
                 {QStringLiteral("VouchAmount"), fmt(pay.VouchAmount)},
                 {QStringLiteral("CardNo"), pay.CardNo},
                 {QStringLiteral("CardName"), pay.CardName},
                 {QStringLiteral("AuthCode"), pay.AuthCode},
                 {QStringLiteral("CCTerminalID"), pay.CCTerminalID},
                 {QStringLiteral("CCSessionID"), pay.CCSessionID},
                 {QStringLiteral("CCAuthID"), pay.CCAuthID},
                 {QStringLiteral("CCRRN"), pay.CCRRN},
                 {QStringLiteral("CCTxanID"), QString::number(pay.CCTxanID)},
                 {QStringLiteral("CCMerchantID"), pay.CCMerchantID},
                 {QStringLiteral("CCMerchantRef"), pay.CCMerchantRef},
                 {QStringLiteral("CCUUID"), pay.CCUUID},
                 {QStringLiteral("CCPOSEntry"), pay.CCPOSEntry},
                 {QStringLiteral("CCPinStatement"), pay.CCPinStatement},
                 {QStringLiteral("CCEMVAppLabel"), pay.CCEMVAppLabel},
                 {QStringLiteral("CCEMVAID"), pay.CCEMVAID},
                 {QStringLiteral("CCEMVTVR"), pay.CCEMVTVR},
                 {QStringLiteral("CCEMVTSI"), pay.CCEMVTSI},
                 {QStringLiteral("CCEMVTC"), pay.CCEMVTC},
                 {QStringLiteral("CCYCode"), pay.CCYCode}};
    // The keys above are in mixed case while Slip looks them up in lower case, so the map is
    // rebuilt with lowered keys before it is handed on.
    QHash<QString, QString> lower;
    for (auto it = w.payment.cbegin(); it != w.payment.cend(); ++it)
        lower.insert(it.key().toLower(), it.value());
    w.payment = lower;
    return scw_PrintCardWithdrawal(w);
}

// Prints again from the document already loaded into the print control. That document must be
// filled beforehand, as nothing is read from the payment table here.
bool scw_PrintStoredWithdrawal()
{
    const PrintDocument& doc = PrintCtl().Document;
    TCardWithdrawal w;
    w.txTp = doc.header.value(QStringLiteral("TxTp")).toString();
    w.docNo = doc.header.value(QStringLiteral("DocNo")).toString();
    w.name = doc.header.value(QStringLiteral("Name")).toString();
    // The stored header supplies only the type code, so the description for the title is looked up
    // and written into the second argument.
    sld_GetTxTpDesc(w.txTp, w.txTpDesc);
    w.storedRows = doc.payments;
    // Tells the FNB and TJ layouts to take their replies from these rows, even if there are none,
    // instead of running the query.
    w.storedRowsRead = true;
    w.kickDrawer = false;
    // Column-based layouts print the first "CR" row, or the first row of all when none is a card
    // payment. With no rows the map stays empty. The pointer refers into doc.payments, which must
    // not change before the copy below.
    const PrintRow* row = nullptr;
    for (const PrintRow& r : doc.payments)
        if (r.value(QStringLiteral("PayCode")).toString() == QLatin1String("CR")) {
            row = &r;
            break;
        }
    if (!row && !doc.payments.isEmpty())
        row = &doc.payments.first();
    // Every field is copied under its lowered name, so the layouts find the columns as they do for
    // the current document.
    if (row)
        for (int i = 0; i < row->count(); ++i)
            w.payment.insert(row->fieldName(i).toLower(), row->value(i).toString());
    // A re-print of a stored withdrawal never uses the offline flag of a withdrawal in progress.
    Glob().WithdrawalSlipOffline = 0;
    return scw_PrintCardWithdrawal(w);
}

} // namespace till
