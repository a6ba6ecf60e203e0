/*
 * Prints one loyalty voucher slip from its stored POSVouchers row. The voucher type and number
 * come as arguments, while the document, till and card come from one shared request object, so a
 * caller fills that object before asking for the print. The row is read before the printer is
 * opened, then the slip is written top to bottom and closing the device gives the final result.
 */
#include "print/SysPrtInfinityVoucher.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

namespace till {

// Returns a reference to one object that lives as long as the program. Values set for one voucher
// stay until overwritten, so a stale PartnerNo would print on the next slip.
TInfinityVoucherRequest& InfinityVoucherRequest()
{
    static TInfinityVoucherRequest request;
    return request;
}

bool spv_PrintInfinityVoucher(const QString& voucherType, const QString& voucherNo, const QString& duplicate)
{
    SysGlobals& g = Glob();
    const TInfinityVoucherRequest& r = InfinityVoucherRequest();
    // All six keys must match, so a number found on another document or till counts as not found.
    // Of several matches, the lowest RecID prints.
    static const QString sql = QStringLiteral(
        "SELECT VoucherNo, VoucherType, Description, Amount, DateCreated, DocTxTp, DocNo, TillNo, ReferenceNo, Account, Name "
        "FROM POSVouchers WHERE CO = ? AND VoucherNo = ? AND VoucherType = ? AND DocNo = ? AND DocTxTp = ? AND TillNo = ? "
        "ORDER BY RecID LIMIT 1");
    TillQuery q(sql, {g.SessionCO, voucherNo, voucherType, r.DocNo, r.TxTp, r.TillNo});
    if (!q.open()) {
        g.LastErrorText = QStringLiteral("[SysPrtInfinityVoucher.spv_PrintInfinityVoucher] SQL Error on Table: POSVouchers\r") +
                          q.error();
        return false;
    }
    if (!q.next()) {
        g.LastErrorText = kInfinityVoucherNotFound.arg(voucherNo);
        return false;
    }
    const int width = g.SlipLineWidth;
    const QString equals(width, QLatin1Char('='));
    // Only "I" gives the redeem wording; every other type that finds a row prints as saved change.
    const bool redeem = voucherType == QLatin1String("I");

    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        g.LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kCentre);
    p.WriteString(QStringLiteral("ZURIDUDE REWARDS"), false);
    p.WriteString(redeem ? QStringLiteral("REDEEM VOUCHER") : QStringLiteral("SAVE YOUR CHANGE VOUCHER"), false);
    if (duplicate == QLatin1String("Y"))
        p.WriteString(QStringLiteral("*** DUPLICATE ***"), false);
    p.WriteString(esc::kLeft);
    p.WriteString(equals, false);
    p.WriteString(QStringLiteral("Voucher No :"), sp_PrintableText(q.str(QStringLiteral("VoucherNo"))), width);
    p.WriteString(QStringLiteral("Date :"), q.str(QStringLiteral("DateCreated")), width);
    p.WriteString(QStringLiteral("Document :"), q.str(QStringLiteral("DocTxTp")) + QLatin1Char(' ') + q.str(QStringLiteral("DocNo")),
                  width);
    p.WriteString(QStringLiteral("Till :"), q.str(QStringLiteral("TillNo")), width);
    // Card and partner numbers come from the request, not from the voucher row.
    p.WriteString(QStringLiteral("Card No :"), sp_PrintableText(r.CardNo), width);
    if (!r.PartnerNo.trimmed().isEmpty())
        p.WriteString(QStringLiteral("Partner No :"), sp_PrintableText(r.PartnerNo), width);
    p.WriteString(equals, false);
    p.WriteString(redeem ? QStringLiteral("Amount Redeemed :") : QStringLiteral("Amount Saved :"),
                  sp_FormatFloat(QStringLiteral("%.2f"), q.toDbl(QStringLiteral("Amount"))), width);
    p.WriteString(equals, false);
    ss_BlankLine(p);
    ss_BlankLine(p);
    p.WriteString(esc::kCut);
    if (!p.CloseDevice()) {
        g.LastErrorText = ss_SlipNotPrinted(p.lastError());
        return false;
    }
    return true;
}

} // namespace till
