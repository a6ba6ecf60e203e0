/*
 * Reads the cashback rows of a sale from TempPayments, adds new ones and fills the requests that
 * redeem or reverse them. Both readers share one row loop and differ only in which document they
 * select. The request side draws on the session globals and the open document, and the sale's
 * number travels in LoyaltyDocNo, so it must be drawn before a request is filled if the request is
 * to carry it.
 */
#include "wallets/loyalty/Cashback.h"

#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "wallets/loyalty/SysInfinity.h"

namespace till {

namespace {
// The list is emptied before the query opens, so a failed open leaves no rows from an earlier
// call.
bool readRedeemRows(TillQuery& q, QList<TRedeemRow>& rows, QString& error)
{
    rows.clear();
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        QString card = q.str(QStringLiteral("IDNo")).trimmed();
        if (card.isEmpty())
            card = q.str(QStringLiteral("CardNo")).trimmed();
        // Rounded because the settling of an unstored redeem finds its row by comparing this
        // amount for equality with the record's, rounded the same way.
        rows.push_back({q.toInt(QStringLiteral("RecID")), card, sfg_RoundValue(2, q.toDbl(QStringLiteral("Amount")))});
    }
    return true;
}
} // namespace

bool slc_ReadRedeemRows(QList<TRedeemRow>& rows, QString& error)
{
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(QStringLiteral("SELECT RecID, IDNo, CardNo, Amount FROM TempPayments WHERE ") + key.condition() +
                   QStringLiteral(" AND PayCode = ? AND VoucherType = ? ORDER BY RecID"));
    // Bound first because the key's placeholders stand ahead of PayCode and VoucherType in the
    // text.
    key.bindTo(s);
    s.bind(QStringLiteral("VC")).bind(QStringLiteral("I"));
    TillQuery q(s);
    return readRedeemRows(q, rows, error);
}

bool slc_ReadRedeemRowsOf(const QString& tempDocNo, QList<TRedeemRow>& rows, QString& error)
{
    const TWorkingKey key = st_WorkingKey();
    TillQuery q(QStringLiteral("SELECT RecID, IDNo, CardNo, Amount FROM TempPayments WHERE CO = ? AND Branch = ? AND "
                               "TillNo = ? AND DocNo = ? AND PayCode = ? AND VoucherType = ? ORDER BY RecID"),
                {key.CO, key.Branch, key.TillNo, tempDocNo, QStringLiteral("VC"), QStringLiteral("I")});
    return readRedeemRows(q, rows, error);
}

// "ABCD1234" becomes "****1234"; a card of four characters or fewer gives just "****".
QString slc_MaskedCard(const QString& card) { return QStringLiteral("****") + card.mid(4); }

void slc_FillRequestState(double totalDue)
{
    // Reset first, as it would undo what is set below. The card and the redeem amount are not
    // filled here, so the caller sets them afterwards.
    si_ResetState();
    const SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    TDocLoyaltyGroup& loy = doc.Loyalty;
    TInfinityState& s = InfinityState();
    s.CO = g.SessionCO;
    s.Branch = g.SessionBranch;
    s.TxTp = doc.Header.TxTp;
    s.BaseURL = loy.LoyaltySys211;
    s.XUsername = loy.LoyaltySys212;
    s.XPassword = loy.LoyaltySys213;
    s.XPlatformType = loy.LoyaltySys214;
    s.DeviceId = doc.Header.TillNo;
    s.OperatorName = g.SessionCashierName;
    s.Amount = totalDue;
    s.DocNo = loy.LoyaltyDocNo();
}

bool slc_EnsureLoyaltyDocNo()
{
    TCurrentDocument& doc = CurrentDocument();
    // A number already drawn is kept, so calling again uses up no second one.
    if (!doc.Loyalty.LoyaltyDocNo().trimmed().isEmpty())
        return true;
    if (!su_Generate_DocNo(doc.Header.TxTp))
        return false;
    doc.Loyalty.LoyaltyDocNo() = Glob().DocBufStr[0].trimmed();
    return true;
}

bool slc_AddRedeemPayment(SqlBatch& batch, const QString& cardNo, const QString& cardholderName, double amount)
{
    TCurrentDocument& doc = CurrentDocument();
    // The payment group belongs to the open document and is shared, so it is cleared before and
    // after: no field of another payment gets into this row, and none of this row stays behind.
    st_Clear_Payment();
    TDocPaymentGroup& p = doc.Payment;
    p.PayCode = QStringLiteral("VC");
    p.LineNo = 999;
    p.CardNo = cardNo;
    p.IDNo = cardNo;
    p.CardType = QStringLiteral("I");
    p.Amount = sfg_RoundValue(2, amount);
    p.Status = QStringLiteral("P");
    p.VoucherType = QStringLiteral("I");
    p.VoucherNo = QStringLiteral("99999999");
    p.VoucherBranch = Glob().SessionBranch;
    p.VoucherExpDate = sfg_DateString();
    p.VouchDate = sfg_DateString();
    p.VouchName = cardholderName;
    p.VouchAmount = p.Amount;
    const bool added = st_Write_Payment(batch);
    st_Clear_Payment();
    return added;
}

TRedeemReversalRequest slc_ReversalRequest(const TRedeemRow& row, double totalDue)
{
    const SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    TDocLoyaltyGroup& loy = doc.Loyalty;
    TRedeemReversalRequest r;
    r.BaseURL = loy.LoyaltySys211;
    r.XUsername = loy.LoyaltySys212;
    r.XPassword = loy.LoyaltySys213;
    r.XPlatformType = loy.LoyaltySys214;
    r.CO = g.SessionCO;
    r.Branch = g.SessionBranch;
    r.TxTp = doc.Header.TxTp;
    r.DocNo = loy.LoyaltyDocNo();
    r.CardNo = row.CardNo;
    r.DeviceId = doc.Header.TillNo;
    r.OperatorName = g.SessionCashierName;
    r.Amount = totalDue;
    r.RedeemAmount = row.Amount;
    r.RecID = row.RecID;
    return r;
}

} // namespace till
