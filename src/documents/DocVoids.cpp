/*
 * Records voided lines of the open document, checks its payment rows against the tender and moves
 * quantities on the sales order behind it. st_Create_POSVoids drives the void: detail rows first,
 * because their amounts are summed on the way and the header row needs the sums, then the optional
 * request, all in one batch that it runs last. The functions that take a batch only add statements
 * to it, so nothing they add is stored until their caller runs it. The open document is found
 * through st_WorkingKey and the CurrentDocument header.
 */
#include "documents/DocVoids.h"

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"

#include <QSqlRecord>

namespace till {

namespace {
// Case is ignored but blanks are not trimmed, so a padded type code counts as one that records no
// voids.
bool recordsVoids(const QString& txTp)
{
    for (const char* t : {"POSCSH", "POSCSR", "POSASL", "POSART"})
        if (txTp.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

bool st_Create_POSVoidsDet(int recId, double& vat, double& excl, double& incl, SqlBatch& batch)
{
    const TWorkingKey key = st_WorkingKey();
    // The record number narrows the document's own lines and does not replace the key: a RecID
    // belonging to another document finds nothing. Its placeholder stands after the key's, so it
    // must be bound after them.
    SqlStatement read(
        QStringLiteral("SELECT CO, Branch, TxTp, TillNo, DocNo, StockCode, LinkCode, Description1, Quantity, "
                       "PriceExcl, PriceIncl, LineVAT, LineTotalExcl, LineTotalIncl FROM TempDetails WHERE ") +
        key.condition() + (recId > 0 ? QStringLiteral(" AND RecID = ?") : QString()) +
        QStringLiteral(" ORDER BY LineNo, RecID"));
    key.bindTo(read);
    if (recId > 0)
        read.bind(recId);
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: TempDetails :-\r") + q.error(), kTempFilesUnit,
                            QStringLiteral("st_Create_POSVoidsDet"));
        return false;
    }
    // The first 14 columns stand in the same order as in the SELECT above, because the values are
    // copied by position. A column added to one list must be added to the other, and the loop
    // bound and the indexes below changed with it.
    static const QString insert = QStringLiteral("INSERT INTO POSVoidsDet (CO, Branch, TxTp, TillNo, DocNo, StockCode, "
                                                 "LinkCode, Description1, Quantity, PriceExcl, "
                                                 "PriceIncl, LineVAT, LineTotalExcl, LineTotalIncl, VoidType) VALUES "
                                                 "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString& voidType = CurrentDocument().Header.VoidType;
    bool any = false;
    while (q.next()) {
        SqlStatement row(insert);
        for (int i = 0; i < 14; ++i)
            row.bind(q.value(i));
        row.bind(voidType);
        batch.add(row);
        // Positions 11, 12 and 13 are LineVAT, LineTotalExcl and LineTotalIncl. The amounts are
        // added to what the caller passed in, so the caller must start them at zero.
        vat += q.value(11).toDouble();
        excl += q.value(12).toDouble();
        incl += q.value(13).toDouble();
        any = true;
    }
    return any;
}

// The conflict clause keeps one row per document: a first void of 11.50 inclusive inserts 11.50,
// and a second of 23.00 raises TotalIncl to 34.50. Account, dates, user and VoidType take the
// latest void's values. TillNo is outside the conflict key and not updated, so an existing row
// keeps its own.
void st_Create_POSVoidsHdr(double vat, double excl, double incl, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const TWorkingKey key = st_WorkingKey();
    SqlStatement upsert(QStringLiteral(
        "INSERT INTO POSVoidsHdr (CO, Branch, TxTp, TillNo, DocNo, Account, TranDate, TranTime, TotalVAT, TotalExcl, "
        "TotalIncl, VoidType, DTODate, DTOTime, DTOUser, DTOMacID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?) "
        "ON CONFLICT (CO, Branch, TxTp, DocNo) DO UPDATE SET Account = excluded.Account, TranDate = excluded.TranDate, "
        "TranTime = excluded.TranTime, TotalVAT = POSVoidsHdr.TotalVAT + excluded.TotalVAT, "
        "TotalExcl = POSVoidsHdr.TotalExcl + excluded.TotalExcl, TotalIncl = POSVoidsHdr.TotalIncl + "
        "excluded.TotalIncl, "
        "VoidType = excluded.VoidType, DTODate = excluded.DTODate, DTOTime = excluded.DTOTime, "
        "DTOUser = excluded.DTOUser, DTOMacID = excluded.DTOMacID"));
    upsert.bind(key.CO).bind(key.Branch).bind(key.TxTp).bind(key.TillNo).bind(key.DocNo);
    upsert.bind(h.Account).bind(h.TranDate).bind(h.TranTime);
    // Each void is rounded to cents before the database adds it to the stored totals.
    upsert.bind(sfg_RoundValue(2, vat)).bind(sfg_RoundValue(2, excl)).bind(sfg_RoundValue(2, incl));
    upsert.bind(h.VoidType).bind(sfg_DateString()).bind(sfg_TimeString()).bind(g.SessionUserCode).bind(g.MachineName);
    batch.add(upsert);
}

bool st_Write_SvrTrig(const QString& requestCode, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.CO = g.SessionCO;
    r.Branch = g.SessionBranch;
    // TxTp carries the request's code here, so the document's own type travels in Text2.
    r.TxTp = requestCode;
    r.Account = h.Account;
    r.DocNo = h.TempDocNo;
    r.Text1 = g.SessionTillNo;
    r.Text2 = h.TxTp;
    return svt_Build(batch);
}

bool st_Create_POSVoids(int recId, const QString& queueRequest)
{
    if (!recordsVoids(CurrentDocument().Header.TxTp))
        return false;
    // The batch is local, so each early return below drops whatever was gathered and leaves the
    // tables untouched.
    SqlBatch batch;
    double vat = 0, excl = 0, incl = 0;
    if (!st_Create_POSVoidsDet(recId, vat, excl, incl, batch))
        return false;
    st_Create_POSVoidsHdr(vat, excl, incl, batch);
    // Blanks around the flag are ignored but its case is not: a lowercase "y" queues no request.
    if (queueRequest.trimmed() == QLatin1String("Y") && !st_Write_SvrTrig(kVoidRequestCode, batch))
        return false;
    return tData().til_ExecSQL(batch, true);
}

bool st_CheckPaymentRecords(const QString& kind, double tendered)
{
    const TWorkingKey key = st_WorkingKey();
    QString payCode;
    if (kind == QLatin1String("CHEQUES"))
        payCode = QStringLiteral("CQ");
    else if (kind == QLatin1String("CARDS"))
        payCode = QStringLiteral("CR");
    else if (kind == QLatin1String("VOUCHERS"))
        payCode = QStringLiteral("VC");
    else if (kind == QLatin1String("WALLETS"))
        payCode = QStringLiteral("WL");
    // Loyalty vouchers ("J") are settled by the loyalty amount, not by the voucher tender.
    const bool leaveOutLoyalty = payCode == QLatin1String("VC") && CurrentDocument().Loyalty.LoyaltyAmount5 > 0;
    // The optional conditions are appended in the order pay code, voucher type, and the binds
    // below must follow that order.
    SqlStatement read(QStringLiteral("SELECT SUM(Amount) AS Amount FROM TempPayments WHERE ") + key.condition() +
                      (payCode.isEmpty() ? QString() : QStringLiteral(" AND PayCode = ?")) +
                      (leaveOutLoyalty ? QStringLiteral(" AND VoucherType <> ?") : QString()));
    key.bindTo(read);
    if (!payCode.isEmpty())
        read.bind(payCode);
    if (leaveOutLoyalty)
        read.bind(QStringLiteral("J"));
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("STF-004"), QStringLiteral("SQL Error on Table: TEMPPAYMENTS\r") + q.error(),
                            kTempFilesUnit, QStringLiteral("st_CheckPaymentRecords"));
        return false;
    }
    // SUM without grouping gives one row even when no payment matches, its amount then NULL; the
    // 0.0 here covers only a read that gives no row.
    const double captured = q.next() ? q.toDbl(QStringLiteral("Amount")) : 0.0;
    const double tenderedCents = sfg_RoundValue(2, tendered);
    const double capturedCents = sfg_RoundValue(2, captured);
    // Whole cents are compared because doubles summed from cents are rarely exact: 0.1 + 0.2 lies
    // slightly above 0.3, yet both come to 30.
    if (qRound64(tenderedCents * 100) == qRound64(capturedCents * 100))
        return true;
    sfg_ShowSystemError(QStringLiteral("STF-005"),
                        QStringLiteral("The Payment Value for ") + kind +
                            QStringLiteral(" does not match do not match:") + QStringLiteral("\rTendered : ") +
                            QString::number(tenderedCents, 'f', 2) + QStringLiteral("\rCaptured : ") +
                            QString::number(capturedCents, 'f', 2),
                        kTempFilesUnit, QStringLiteral("st_CheckPaymentRecords"));
    return false;
}

bool st_Update_OrderBalance(const QString& stockCode, const QString& linkCode, int orderUnits, double quantity,
                            int lineUnits, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    // Zero units would make the division below meaningless, so this is refused before anything is
    // added.
    if (orderUnits == 0) {
        Glob().LastErrorText =
            QStringLiteral(
                "[%1.st_Update_OrderBalance] The order line of %2 has no units: its quantities cannot be moved.")
                .arg(kTempFilesUnit, stockCode);
        return false;
    }
    // The line's quantity in the order line's units.
    const double orderQuantity = double(lineUnits) * quantity / double(orderUnits);
    const QString where =
        QStringLiteral(" WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? AND StockCode = ? AND LinkCode = ?");
    // With Quantity 10, QtyInvoice 4 and PickQty 3, moving 1 gives QtyBalance 5 and PickQty 4.
    // Moving -1 takes the second form: PickQty drops to 2 and QtyBalance is reset to 6 from the
    // invoiced quantity alone. A line of 2 at 6 units against order units of 12 moves 6 x 2 / 12 =
    // 1.
    SqlStatement update(
        orderQuantity > 0
            ? QStringLiteral("UPDATE ORDDetails SET QtyBalance = Quantity - (QtyInvoice + ?), PickQty = PickQty + ?") +
                  where
            : QStringLiteral("UPDATE ORDDetails SET QtyBalance = Quantity - QtyInvoice, PickQty = PickQty + ?") +
                  where);
    // The positive form has one more placeholder, ahead of the PickQty one.
    if (orderQuantity > 0)
        update.bind(orderQuantity);
    update.bind(orderQuantity);
    update.bind(g.SessionCO)
        .bind(g.DebtorBranch)
        .bind(g.ImportedDocTxTp)
        .bind(g.ImportedDocNo)
        .bind(stockCode)
        .bind(linkCode);
    batch.add(update);
    return true;
}

} // namespace till
