/*
 * Prints the slip for a cashed voucher in one pass: spcv_PrintCashVoucher fills a CashVoucherSlip
 * from the session, the voucher's row and the cashier's name, then opens the slip printer and
 * sends the layout. Both reads come before the printer is opened, so a failed one leaves no
 * half-printed slip. Nothing here writes to the database, and the amount printed is the one stored
 * on the voucher's row.
 */
#include "wallets/vouchers/CashVoucherSlip.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysSlip.h"

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysPrtCashVoucher");
const QByteArray kBoldOn("\x1b\x45\x01", 3);

struct CashVoucherSlip {
    QString voucherNo, cashDate, cashTime, tillNo, cashierName;
    // These defaults hold for printer types other than "I". width cuts the company name and
    // address lines, titleWidth centres the large title; the ruled lines stay at 39 characters
    // whatever the width.
    int width = 39, titleWidth = 20;
    QString voucherType, account, name, dateCreated, expDate, docNo, docTxTp, description;
    double amount = 0;
};

// Needs s.voucherNo set. The lowest RecID wins if a number occurs more than once in the company. A
// failed query and a missing voucher give different texts, so the caller's warning tells them
// apart.
bool spcv_GetVoucherDetails(CashVoucherSlip& s, QString& error)
{
    TillQuery q(QStringLiteral("SELECT * FROM POSVouchers WHERE CO = ? AND VoucherNo = ? ORDER BY RecID LIMIT 1"),
                {Glob().SessionCO, s.voucherNo});
    if (!q.open()) {
        error = QStringLiteral("[%1.spcv_GetVoucherDetails] SQL Error Reading object \"POSVouchers\". Reason: %2")
                    .arg(kUnit, q.error());
        return false;
    }
    if (!q.next()) {
        error = QStringLiteral("[%1.spcv_GetVoucherDetails] NO VOUCHER NO \"%2\" FOUND").arg(kUnit, s.voucherNo);
        return false;
    }
    s.voucherType = q.str(QStringLiteral("VoucherType"));
    s.account = q.str(QStringLiteral("Account"));
    s.name = q.str(QStringLiteral("Name"));
    s.dateCreated = q.str(QStringLiteral("DateCreated"));
    s.expDate = q.str(QStringLiteral("VoucherExpDate"));
    s.amount = q.toDbl(QStringLiteral("Amount"));
    s.docNo = q.str(QStringLiteral("DocNo"));
    s.docTxTp = q.str(QStringLiteral("DocTxTp"));
    s.description = q.str(QStringLiteral("Description"));
    return true;
}

void spcv_PrintLayout(RawPrinter& p, const CashVoucherSlip& s)
{
    const SysGlobals& g = Glob();
    const TBranchDetails& b = g.BranchDetails;
    const auto line = [&p](const QString& text) { p.WriteString(text, false); };
    const QString rule39(39, QLatin1Char('-'));
    p.WriteString(esc::kInitialise + esc::kLargePrint);
    line(sfg_CentreText(QStringLiteral("VOUCHER CASHED"), s.titleWidth));
    // Bold is sent after kInitialise because initialising resets the print modes; the next
    // kInitialise ends it before the address lines.
    p.WriteString(esc::kInitialise + esc::kAfterTitleMode + kBoldOn);
    line(g.CompanyDetails.COName.left(s.width));
    p.WriteString(esc::kInitialise);
    for (const QString& a : {b.BRBusAddress1, b.BRBusAddress2, b.BRBusAddress3, b.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            line(a.left(s.width));
    if (!b.BRTel.trimmed().isEmpty())
        line(QStringLiteral("Tel : ") + b.BRTel);
    if (!b.BRFax.trimmed().isEmpty())
        line(QStringLiteral("Fax : ") + b.BRFax);
    if (!b.BREMail.trimmed().isEmpty())
        line(QStringLiteral("E-mail: ") + b.BREMail);
    line(QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo);
    line(QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo);
    line(QString(39, QLatin1Char('=')));
    line(QStringLiteral("Voucher No...  : ") + s.voucherNo);
    line(QStringLiteral("Account No...  : ") + s.account);
    line(s.name.left(38));
    // Cut to 28 so that the 9-character label and the text stay within the 39 columns.
    line(QStringLiteral("Reason : ") + s.description.left(28));
    line(QStringLiteral(" "));
    line(QStringLiteral("Cashed at Till.: ") + (s.tillNo + QLatin1Char('/') + s.cashierName).left(20));
    line(QStringLiteral("Date Cashed..  : ") + s.cashDate + QStringLiteral("  -  ") + s.cashTime);
    line(rule39);
    p.WriteString(esc::kLargePrint);
    // The amount is left-aligned and padded to ten characters with two decimals, so 34.5 prints as
    // "34.50" followed by five spaces.
    line(QStringLiteral("CASH PAID : R ") + sp_FormatFloat("%-10.2f", s.amount));
    p.WriteString(esc::kInitialise);
    line(rule39);
    line(QString());
    line(QString());
    line(QStringLiteral("Authorised by.: _______________________"));
    line(QString());
    line(QString());
    line(QStringLiteral("Signature.....: _______________________"));
    for (int i = 0; i < 7; ++i)
        line(QString());
    p.WriteString(esc::kCut);
    line(QString());
    // The drawer command travels in the same data as the slip, so a failed read or an unopened
    // printer sends no kick.
    p.WriteString(esc::kDrawerKick);
}
} // namespace

bool spcv_PrintCashVoucher(const QString& voucherNo, QString& error)
{
    const SysGlobals& g = Glob();
    CashVoucherSlip s;
    s.voucherNo = voucherNo;
    // Date and time are taken when the slip is printed, not from the voucher's row.
    s.cashDate = sfg_DateString();
    s.cashTime = sfg_TimeString();
    s.tillNo = g.SessionTillNo;
    if (g.PrinterType.trimmed().compare(QLatin1String("I"), Qt::CaseInsensitive) == 0) {
        s.width = 50;
        s.titleWidth = 24;
    }
    if (!spcv_GetVoucherDetails(s, error))
        return false;
    if (!su_GetCashierName(s.tillNo, s.cashierName)) {
        error = g.LastErrorText;
        return false;
    }
    std::unique_ptr<RawPrinter> p = sfg_CreateRawPrinter();
    p->zDeviceName = ss_SlipPrinterName();
    if (!p->OpenDevice()) {
        error = ss_SlipNotPrinted(p->lastError());
        return false;
    }
    spcv_PrintLayout(*p, s);
    // The layout's writes are not checked one by one, so a failed close also counts as a slip not
    // printed.
    if (!p->CloseDevice()) {
        error = ss_SlipNotPrinted(p->lastError());
        return false;
    }
    return true;
}

} // namespace till
