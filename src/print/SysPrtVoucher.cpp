/*
 * Prints vouchers on the slip printer in two layouts: a returns voucher with a barcode, and an
 * Infinity slip for each matching voucher payment of a document. Both entry points fill a Voucher
 * through spv_GetVoucherDetails, add names from look-ups and only then open the printer. They
 * share the single object behind VoucherSlipRequest(): the caller must put the document type and
 * number in it first, plus the partner number for Infinity slips, and the code here writes the
 * till number and card number back into it for the layouts to read. Failures return false with a
 * reason in Glob().LastErrorText.
 */
#include "print/SysPrtVoucher.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <QSqlRecord>

namespace till {

namespace {

const QString kUnit = QStringLiteral("SysPrtVoucher");
const QByteArray kBarcodeSetup =
    esc::kHriOff + esc::kHriFontB + esc::kBarcodeHeight80 + esc::kBarcodeWidth3 + esc::kCentre;

// One slip's data, filled in stages. The entry points set type, number, duplicate and time,
// spv_GetVoucherDetails uses type and number as its key and fills in the database fields, and the
// entry points then look up salesRepName and, for Infinity slips, tillName. Fields not reached
// stay empty, which the layouts use to leave some lines out.
struct Voucher {
    QString type, number, duplicate;
    QString account, name, dateCreated, tillNo, expiry, description, voucherKey, externalNo, pensionNo, referenceNo;
    QString docNo, docTxTp;
    double amount = 0;
    QString salesRep, salesRepName, uField3, uField4;
    QString time;
    QString tillName;
    QString title;
};

// Gives texts such as [SysPrtVoucher.spv_GetVoucherDetails] SQL Error Reading object
// "POSVouchers". Reason: followed by the reason. It also serves the case where the query ran but
// found no row.
QString readError(const QString& routine, const QString& object, const QString& reason)
{
    return QLatin1Char('[') + kUnit + QLatin1Char('.') + routine + QStringLiteral("] SQL Error Reading object \"") +
           object + QStringLiteral("\". Reason: ") + reason;
}

// Reads the voucher row, then the sales rep and user fields of the document it belongs to. A
// missing voucher is an error, but a missing DOCHeader row is not: those fields just stay empty.
// On success v.number may have changed, so v should not be used for a second read.
bool spv_GetVoucherDetails(Voucher& v)
{
    SysGlobals& g = Glob();
    const TVoucherSlipRequest& r = VoucherSlipRequest();
    static const QString kVoucherSql = QStringLiteral(
        "SELECT VoucherType, Account, Name, DateCreated, TillNo, VoucherExpDate, Amount, DocNo, DocTxTp, Description, "
        "VoucherKey, ExternalNo, PensionNo, ReferenceNo FROM POSVouchers WHERE CO = ? AND VoucherBranch = ? AND "
        "VoucherNo = ? "
        "AND VoucherType = ? AND DocTxTp = ? AND DocNo = ?");
    // Several rows can match the key; the one with the lowest RecID is taken.
    static const QString kAnyKind = kVoucherSql + QStringLiteral(" ORDER BY RecID LIMIT 1");
    static const QString kOfKind = kVoucherSql + QStringLiteral(" AND VoucherTxTp = ? ORDER BY RecID LIMIT 1");
    const QString type = v.type.trimmed().toUpper();
    const bool loyalty = type == QLatin1String("I") || type == QLatin1String("J");
    const QString voucherTxTp = type == QLatin1String("I") ? QStringLiteral("POSIRR") : QStringLiteral("POSBYC");
    // The bound values follow the order of the question marks, with voucherTxTp last because
    // kOfKind appends its condition. The query gets v.type as passed in; the trimmed upper-case
    // copy only picks the branch.
    TillQuery q =
        loyalty ? TillQuery(kOfKind, {g.SessionCO, g.SessionBranch, v.number, v.type, r.DocTxTp, r.DocNo, voucherTxTp})
                : TillQuery(kAnyKind, {g.SessionCO, g.SessionBranch, v.number, v.type, r.DocTxTp, r.DocNo});
    if (!q.open()) {
        g.LastErrorText = readError(QStringLiteral("spv_GetVoucherDetails"), QStringLiteral("POSVouchers"), q.error());
        return false;
    }
    if (!q.next()) {
        g.LastErrorText =
            readError(QStringLiteral("spv_GetVoucherDetails"), QStringLiteral("POSVouchers"),
                      QLatin1Char('[') + kUnit + QStringLiteral(".spv_GetVoucherDetails] NO VOUCHER NO. \"") +
                          v.number + QStringLiteral("\" FOUND"));
        return false;
    }
    v.account = q.str(QStringLiteral("Account"));
    v.name = q.str(QStringLiteral("Name"));
    v.dateCreated = q.str(QStringLiteral("DateCreated"));
    v.tillNo = q.str(QStringLiteral("TillNo"));
    v.expiry = q.str(QStringLiteral("VoucherExpDate"));
    v.amount = q.toDbl(QStringLiteral("Amount"));
    v.docNo = q.str(QStringLiteral("DocNo"));
    v.docTxTp = q.str(QStringLiteral("DocTxTp"));
    v.description = q.str(QStringLiteral("Description"));
    v.voucherKey = q.str(QStringLiteral("VoucherKey"));
    v.externalNo = q.str(QStringLiteral("ExternalNo"));
    v.pensionNo = q.str(QStringLiteral("PensionNo"));
    v.referenceNo = q.str(QStringLiteral("ReferenceNo"));
    // Both layouts print the till number from the shared request, so this must run before either
    // of them; it overwrites whatever the caller had there.
    VoucherSlipRequest().TillNo = v.tillNo;
    // For POSVVO vouchers the key replaces the number, and the returns layout then prints the key
    // both as text and in the barcode. It has to come after the query, which searches by the
    // original number.
    if (v.docTxTp.trimmed().compare(QLatin1String("POSVVO"), Qt::CaseInsensitive) == 0)
        v.number = v.voucherKey;

    // The document is found with the type and number from the voucher row and under DebtorBranch,
    // whereas the voucher itself was searched under SessionBranch.
    TillQuery h(
        QStringLiteral(
            "SELECT SalesRep, UField3, UField4 FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
        {g.SessionCO, g.DebtorBranch, v.docTxTp, v.docNo});
    if (!h.open()) {
        g.LastErrorText = readError(QStringLiteral("spv_GetVoucherDetails"), QStringLiteral("DOCHeader"), h.error());
        return false;
    }
    if (h.next()) {
        v.salesRep = h.str(QStringLiteral("SalesRep"));
        v.uField3 = h.str(QStringLiteral("UField3"));
        v.uField4 = h.str(QStringLiteral("UField4"));
    }
    return true;
}

void line(TRawPrint& p, const QString& s) { p.WriteString(s, false); }
void blanks(TRawPrint& p, int n)
{
    for (int i = 0; i < n; ++i)
        line(p, QStringLiteral(" "));
}
// The text is written with true so that the style can be switched off before the empty write with
// false that follows it.
void bold(TRawPrint& p, const QString& s)
{
    p.WriteString(Glob().PrtBoldOn);
    p.WriteString(s, true);
    p.WriteString(Glob().PrtReverseBoldOff);
    p.WriteString(QString(), false);
}

// Writes the returns layout to a device that is already open; it reports nothing itself, so the
// caller learns of printer trouble from CloseDevice.
void spv_PrintVoucherDetails(TRawPrint& p, const Voucher& v)
{
    const SysGlobals& g = Glob();
    const bool wide = g.PrinterType == QLatin1String("I");
    // W limits normal text and T is the width for centring the large title. Printer type "I" gets
    // 50 and 24, others 39 and 20; the rules stay at 39 characters on both.
    const int W = wide ? 50 : 39, T = wide ? 24 : 20;
    const QString dashes(39, QLatin1Char('-'));
    blanks(p, 1);
    p.WriteString(esc::kInitialise + esc::kLargePrint);
    line(p, sfg_CentreText(QStringLiteral("RETURNS VOUCHER"), T));
    p.WriteString(esc::kInitialise + g.PrtBoldOn);
    line(p, g.BranchDetails.BRName.left(W));
    p.WriteString(esc::kInitialise);
    line(p, QString(39, QLatin1Char('=')));
    p.WriteString(g.PrtBoldOn);
    line(p, QStringLiteral("Voucher No...: ") + v.number);
    p.WriteString(esc::kInitialise);
    line(p, dashes);
    line(p, QStringLiteral("Till No......: ") +
                (VoucherSlipRequest().TillNo + QLatin1Char('/') + g.SessionCashierName).left(W - 14));
    line(p, QStringLiteral("Date Created.: ") + v.dateCreated + QStringLiteral("  -  ") + v.time);
    // Sales on the default cash account show neither account nor name. The comparison is exact,
    // without trimming.
    if (v.account != g.DefaultCashAccount) {
        line(p, QStringLiteral("Account No...: ") + v.account);
        line(p, (QStringLiteral("Name...: ") + v.name).left(W));
    }
    if (!v.referenceNo.trimmed().isEmpty())
        line(p, QStringLiteral("Voucher Reference: ") + v.referenceNo);
    // The label takes 15 characters, so cutting the rest to W - 15 keeps the line within W: with W
    // = 39, 24 characters are left for code, slash and name.
    if (!v.salesRep.trimmed().isEmpty())
        line(p, QStringLiteral("Salesrep.....: ") + (v.salesRep + QLatin1Char('/') + v.salesRepName).left(W - 15));
    line(p, dashes);
    p.WriteString(esc::kLargePrint);
    // The amount is left-aligned in ten characters, so 12.5 prints as 12.50 straight after the R,
    // with the padding behind it.
    line(p, QStringLiteral("Amount : R ") + sp_FormatFloat(QStringLiteral("%-10.2f"), v.amount));
    p.WriteString(esc::kInitialise);
    line(p, dashes);
    if (!v.description.trimmed().isEmpty()) {
        line(p, (QStringLiteral("Reason : ") + v.description).left(W));
        blanks(p, 1);
    }
    p.WriteString(kBarcodeSetup);
    p.WriteString(esc::kItf + v.number.trimmed().toLatin1() + esc::kBarcodeEnd);
    // kBarcodeSetup ends by centring, so the alignment is set back once the barcode is out.
    p.WriteString(esc::kLeft);
    blanks(p, 4);
    // Printer type "A" gets seven blank lines before the cut instead of four.
    if (g.PrinterType == QLatin1String("A"))
        blanks(p, 3);
    p.WriteString(esc::kCut);
    blanks(p, 1);
    p.WriteString(esc::kShortKick);
}

void spv_PrintInfinitySlipDetails(TRawPrint& p, const Voucher& v)
{
    const SysGlobals& g = Glob();
    const TBranchDetails& b = g.BranchDetails;
    const TVoucherSlipRequest& r = VoucherSlipRequest();
    const QString type = v.type.trimmed().toUpper();
    blanks(p, 1);
    p.WriteString(esc::kInitialise + esc::kLargePrint);
    if (type == QLatin1String("I"))
        bold(p, sfg_CentreText(QStringLiteral("INFINITY REWARDS REDEEMED"), 28));
    if (type == QLatin1String("J"))
        bold(p, sfg_CentreText(QStringLiteral("INFINITY SAVE YOUR CHANGE"), 28));
    if (v.duplicate == QLatin1String("Y"))
        line(p, sfg_CentreText(QStringLiteral("* DUPLICATE COPY *"), 28));
    p.WriteString(esc::kInitialise + esc::kAfterTitleMode);
    bold(p, b.BRName.left(39));
    // Empty address lines are skipped so that they leave no gap; the telephone, fax and e-mail
    // lines below work the same way.
    for (const QString& a : {b.BRBusAddress1, b.BRBusAddress2, b.BRBusAddress3, b.BRBusAddress4})
        if (!a.isEmpty())
            line(p, a.left(39));
    if (!b.BRTel.isEmpty())
        line(p, QStringLiteral("Tel : ") + b.BRTel);
    if (!b.BRFax.isEmpty())
        line(p, QStringLiteral("Fax : ") + b.BRFax);
    if (!b.BREMail.isEmpty())
        line(p, QStringLiteral("E-mail: ") + b.BREMail);
    line(p, QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo);
    line(p, QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo);
    line(p, QString(39, QLatin1Char('=')));
    line(p, QStringLiteral("Transaction ID: ") + r.DocNo);
    line(p, QStringLiteral("Partner No.: ") + r.PartnerNo);
    line(p, QStringLiteral("Till No......: ") + (r.TillNo + QLatin1Char('/') + v.tillName).left(23));
    if (!v.salesRep.isEmpty())
        line(p, QStringLiteral("Salesrep.....: ") + (v.salesRep + QLatin1Char('/') + v.salesRepName).left(23));
    line(p, QStringLiteral("Date Created.: ") + v.dateCreated + QStringLiteral("  -  ") + v.time);
    if (!v.account.isEmpty())
        line(p, QStringLiteral("Account No...: ") + v.account);
    // The card number is reduced to printable text before masking, so the mask counts only
    // characters that can appear on the slip.
    line(p, QStringLiteral("Card No.:") + spv_MaskCardNo(sp_PrintableText(r.CardNo)));
    line(p, (QStringLiteral("Name...: ") + v.name).left(38));
    line(p, QString(39, QLatin1Char('-')));
    p.WriteString(esc::kLargePrint);
    // The left-aligned amount keeps this text at 11 + 10 = 21 characters for amounts of up to ten
    // characters, so it starts in the same column whatever the amount.
    bold(p, sfg_CentreText(QStringLiteral("Amount : R ") + sp_FormatFloat(QStringLiteral("%-10.2f"), v.amount), 28));
    p.WriteString(esc::kInitialise);
    line(p, QString(39, QLatin1Char('-')));
    blanks(p, 2);
    p.WriteString(kBarcodeSetup);
    blanks(p, 7);
    p.WriteString(esc::kCut);
    blanks(p, 1);
    if (v.duplicate != QLatin1String("Y")) { // a duplicate is no payment: the drawer stays shut
        p.WriteString(esc::kShortKick);
        ss_DrawerKick(p);
    }
    blanks(p, 1);
}

QString nowTime() { return sfg_TimeString(); }

} // namespace

// The object is created on the first call and lives until the program ends. Callers get a
// reference to it, so values from an earlier print remain until they are overwritten.
TVoucherSlipRequest& VoucherSlipRequest()
{
    static TVoucherSlipRequest r;
    return r;
}

// Replaces everything but the last four characters with asterisks: a 16-character number ending in
// 3456 gives twelve asterisks and 3456. Up to four characters come back unchanged, which also
// keeps the count size() - 4 from going negative.
QString spv_MaskCardNo(const QString& cardNo)
{
    if (cardNo.size() <= 4)
        return cardNo;
    return QString(cardNo.size() - 4, QLatin1Char('*')) + cardNo.right(4);
}

// Prints one returns voucher. Data and sales rep name are fetched before the device is opened, so
// a failed look-up leaves no half-printed slip. Here a sales rep that cannot be looked up stops
// the print, unlike in spv_PrintInfinityVoucher.
bool spv_PrintVoucher(const QString& voucherType, const QString& voucherNo, const QString& duplicate)
{
    SysGlobals& g = Glob();
    Voucher v;
    v.type = voucherType;
    v.number = voucherNo;
    v.duplicate = duplicate;
    v.time = nowTime();
    if (!spv_GetVoucherDetails(v))
        return false;
    if (!v.salesRep.trimmed().isEmpty() && !sld_GetSalesrep(g.SessionBranch, v.salesRep, v.salesRepName))
        return false;
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        g.LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    spv_PrintVoucherDetails(p, v);
    if (!p.CloseDevice()) {
        g.LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    return true;
}

// Prints one slip per voucher payment of the requested document and type, in RecID order, each as
// its own printer job. It stops at the first failure: if the second of three slips fails, the
// first is already printed, and calling again starts from the first.
bool spv_PrintInfinityVoucher(const QString& voucherType, const QString& voucherNo, const QString& duplicate)
{
    Q_UNUSED(voucherNo); // the document's voucher payments decide
    SysGlobals& g = Glob();
    TVoucherSlipRequest& r = VoucherSlipRequest();
    // Messages built here carry this name and not the function's own, which matters when searching
    // the code for an error text.
    const QString routine = QStringLiteral("spv_PrintInfinityRedeemDetails");
    TillQuery q(
        QStringLiteral(
            "SELECT IDNo, Amount, VoucherNo, VoucherType, VouchName FROM DOCPayments WHERE CO = ? "
            "AND SourceBranch = ? AND TxTp = ? AND DocNo = ? AND PayCode = 'VC' AND VoucherType = ? ORDER BY RecID"),
        {g.SessionCO, g.SessionBranch, r.DocTxTp, r.DocNo, voucherType});
    if (!q.open()) {
        g.LastErrorText = readError(QStringLiteral("spv_ReadDocPayments"), QStringLiteral("DOCPayments"), q.error());
        return false;
    }
    // The rows are copied out first, so the loop, which runs further queries for each voucher,
    // does not depend on the position of this one.
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    if (rows.isEmpty()) {
        g.LastErrorText = readError(QStringLiteral("spv_ReadDocPayments"), QStringLiteral("DOCPayments"),
                                    QLatin1Char('[') + kUnit +
                                        QStringLiteral(".spv_ReadDocPayments] NO VOUCHER PAYMENT FOUND FOR \"") +
                                        r.DocNo + QStringLiteral("\""));
        return false;
    }
    for (const QSqlRecord& row : rows) {
        Voucher v;
        // The card number goes into the shared request for each row, since the layout reads it
        // from there; after the loop the last row's number remains in it.
        r.CardNo = row.value(QStringLiteral("IDNo")).toString();
        v.number = row.value(QStringLiteral("VoucherNo")).toString();
        v.type = row.value(QStringLiteral("VoucherType")).toString();
        v.duplicate = duplicate;
        v.time = nowTime();
        if (!spv_GetVoucherDetails(v)) {
            g.LastErrorText = QLatin1Char('[') + kUnit + QLatin1Char('.') + routine +
                              QStringLiteral("] Error getting voucher details. Reason: ") + g.LastErrorText;
            return false;
        }
        // When the payment carries a card number, its VouchName replaces the name read from
        // POSVouchers, so this must follow spv_GetVoucherDetails.
        if (!r.CardNo.trimmed().isEmpty())
            v.name = row.value(QStringLiteral("VouchName")).toString();
        if (!sld_Get_POSTillMaster(g.SessionBranch, v.tillNo, v.tillName)) {
            g.LastErrorText = QLatin1Char('[') + kUnit + QLatin1Char('.') + routine +
                              QStringLiteral("] Error getting point of sale master data. Reason: ") + g.LastErrorText;
            return false;
        }
        // The result is ignored on purpose of the flow: a failed look-up does not stop the slip,
        // which then prints whatever salesRepName holds.
        if (!v.salesRep.trimmed().isEmpty())
            sld_GetSalesrep(g.SessionBranch, v.salesRep, v.salesRepName);
        TRawPrint p;
        p.zDeviceName = ss_SlipPrinterName();
        // A failed open and a failed close share one error path, and lastError() is read while p
        // still exists, as each pass of the loop has its own TRawPrint.
        bool ok = p.OpenDevice();
        if (ok) {
            spv_PrintInfinitySlipDetails(p, v);
            ok = p.CloseDevice();
        }
        if (!ok) {
            g.LastErrorText =
                QLatin1Char('[') + kUnit + QLatin1Char('.') + routine +
                QStringLiteral("] Error printing Zuridude Slip Details. Reason: [") + kUnit +
                QStringLiteral(".spv_PrintInfinitySlipDetails] Error printing infinity details. Reason: ") +
                p.lastError();
            return false;
        }
    }
    return true;
}

} // namespace till
