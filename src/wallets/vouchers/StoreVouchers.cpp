/*
 * Takes store vouchers as payment on the open document and manages the payment rows they leave in
 * TempPayments. A typed number goes through svr_GetVoucherDetails, which reads POSVouchers and
 * refuses what cannot be redeemed; svr_WriteVoucherPayment then writes the payment and checks
 * nothing itself, so the order matters. Reading and deleting rows share one SQL condition and one
 * binding helper, so both work on the same set of rows.
 */
#include "wallets/vouchers/StoreVouchers.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"

namespace till {

namespace {

// Starts with AND, so it must follow the working key's condition, and bindStoreRow must fill its
// two placeholders after the key's own. COALESCE lets a NULL type or name count as blank; a bare
// comparison with NULL would drop the row.
QString storeRowCondition()
{
    return QStringLiteral(" AND PayCode = ? AND COALESCE(VoucherType, '') = '' AND COALESCE(VouchName, '') <> ?");
}

void bindStoreRow(SqlStatement& s) { s.bind(QStringLiteral("VC")).bind(kChangeVoucherName); }

bool execNow(SqlStatement statement)
{
    SqlBatch batch;
    batch.add(std::move(statement));
    return tData().til_ExecSQL(batch, true);
}

// "yyyy/mm/dd" as the till writes dates; a stored "yyyy-mm-dd" reads the same.
QDate readDate(const QString& text)
{
    // Ten characters hold the date in both spellings, so a time stored behind it is cut off.
    const QString t = text.trimmed().left(10);
    QDate d = QDate::fromString(t, kTillDateFormat);
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace

bool svr_ReadVoucherRows(QList<TStoreVoucherRow>& rows, QString& error)
{
    rows.clear();
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(
        QStringLiteral("SELECT RecID, VoucherNo, VoucherExpDate, TillNo, VouchName, Account, Amount, VouchAmount "
                       "FROM TempPayments WHERE ") +
        key.condition() + storeRowCondition() + QStringLiteral(" ORDER BY RecID"));
    key.bindTo(s);
    bindStoreRow(s);
    TillQuery q(s);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next())
        rows.push_back({q.toInt(QStringLiteral("RecID")), q.str(QStringLiteral("VoucherNo")),
                        q.str(QStringLiteral("VoucherExpDate")), q.str(QStringLiteral("TillNo")),
                        q.str(QStringLiteral("VouchName")), q.str(QStringLiteral("Account")),
                        q.toDbl(QStringLiteral("Amount")), q.toDbl(QStringLiteral("VouchAmount"))});
    return true;
}

double svr_VoucherRowsTotal(const QList<TStoreVoucherRow>& rows)
{
    double total = 0;
    for (const TStoreVoucherRow& r : rows)
        total += r.Amount;
    // Rounded once after adding, so rounding differences do not build up row by row; an empty list
    // gives 0.
    return sfg_RoundValue(2, total);
}

// Fills the voucher as soon as its row is read, before the status checks, so after a refusal it
// may hold the refused voucher; after a failed read or an unknown number it is left as it was. The
// result alone says whether it may be used.
bool svr_GetVoucherDetails(const QString& voucherNo, TStoreVoucher& voucher, QString& error)
{
    TillQuery q(
        QStringLiteral("SELECT Status, Account, Name, VoucherExpDate, VoucherBranch, DateCreated, Amount, PaidDate, "
                       "PaidTillNo FROM POSVouchers WHERE CO = ? AND VoucherNo = ?"),
        {Glob().SessionCO, voucherNo});
    if (!q.open()) {
        error = kVoucherReadFailed.arg(kVoucherUnit, q.error());
        return false;
    }
    if (!q.next()) {
        error = kVoucherInvalid.arg(kVoucherUnit, voucherNo);
        return false;
    }
    voucher = {};
    voucher.VoucherNo = voucherNo;
    voucher.Status = q.str(QStringLiteral("Status"));
    voucher.Account = q.str(QStringLiteral("Account"));
    voucher.Name = q.str(QStringLiteral("Name"));
    voucher.VoucherExpDate = q.str(QStringLiteral("VoucherExpDate"));
    voucher.VoucherBranch = q.str(QStringLiteral("VoucherBranch"));
    voucher.DateCreated = q.str(QStringLiteral("DateCreated"));
    voucher.Amount = sfg_RoundValue(2, q.toDbl(QStringLiteral("Amount")));
    voucher.PaidDate = q.str(QStringLiteral("PaidDate"));
    voucher.PaidTillNo = q.str(QStringLiteral("PaidTillNo"));

    const QString status = voucher.Status.trimmed().toUpper();
    if (voucher.Status == QLatin1String("P")) {
        error = kVoucherRedeemed.arg(kVoucherUnit, voucherNo, voucher.PaidTillNo, voucher.PaidDate);
        return false;
    }
    if (voucher.Status == QLatin1String("H")) {
        error = kStoreVoucherOnHold.arg(kVoucherUnit, voucherNo);
        return false;
    }
    if (status == QLatin1String("R")) {
        error = kStoreVoucherReversed.arg(kVoucherUnit, voucherNo);
        return false;
    }
    // Catches a blank or unknown status too, so a new status code is refused until it gets its own
    // case.
    if (status != QLatin1String("U")) {
        error = kVoucherNotUsable.arg(kVoucherUnit, voucherNo, voucher.Status);
        return false;
    }
    // A blank expiry date means no expiry. Otherwise the date itself is the last valid day: a
    // voucher expiring today passes, one dated yesterday is refused.
    if (!voucher.VoucherExpDate.trimmed().isEmpty()) {
        const QDate expiry = readDate(voucher.VoucherExpDate);
        // A date the till cannot read is no date it can honour.
        if (!expiry.isValid() || expiry < Clock::today()) {
            error = kVoucherExpired.arg(kVoucherUnit, voucherNo, voucher.VoucherExpDate.trimmed());
            return false;
        }
    }
    return true;
}

// The document's shared payment group carries the voucher: it is cleared first so that nothing of
// an earlier payment goes along, and again after the write, successful or not, so that the voucher
// does not stay behind for the next payment.
bool svr_WriteVoucherPayment(const TStoreVoucher& voucher)
{
    TCurrentDocument& doc = CurrentDocument();
    st_Clear_Payment();
    doc.Header.DocNo = doc.Header.TempDocNo;
    TDocPaymentGroup& p = doc.Payment;
    p.PayCode = QStringLiteral("VC");
    p.LineNo = 1;
    p.Amount = voucher.Amount;
    p.VouchAmount = voucher.Amount;
    p.Status = voucher.Status;
    p.VoucherNo = voucher.VoucherNo;
    p.VoucherBranch = voucher.VoucherBranch;
    p.VoucherExpDate = voucher.VoucherExpDate;
    p.VouchDate = voucher.DateCreated;
    p.VouchName = voucher.Name;
    const bool written = st_Write_Payment();
    st_Clear_Payment();
    return written;
}

// The store-voucher condition stays beside the RecID, so the id of another kind of payment deletes
// nothing.
bool svr_DeleteVoucherRow(int recId)
{
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(QStringLiteral("DELETE FROM TempPayments WHERE ") + key.condition() + storeRowCondition() +
                   QStringLiteral(" AND RecID = ?"));
    key.bindTo(s);
    bindStoreRow(s);
    s.bind(recId);
    return execNow(std::move(s));
}

bool svr_DeleteVoucherRows()
{
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(QStringLiteral("DELETE FROM TempPayments WHERE ") + key.condition() + storeRowCondition());
    key.bindTo(s);
    bindStoreRow(s);
    return execNow(std::move(s));
}

} // namespace till
