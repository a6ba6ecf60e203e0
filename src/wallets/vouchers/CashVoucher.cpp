/*
 * Cashes a voucher at the till. It reads the voucher's row, then collects the document header, the
 * payment row, the till totals, the voucher's own change and the trigger in one batch, and nothing
 * is written until that batch is stored at the end. The steps share the state behind scv(): the
 * caller puts the voucher number there before scv_CashVoucher() runs, the read adds the record id
 * and the amount, and the later steps use them. On false the caller finds the reason, where one
 * was set, and the flag for an unknown outcome in the same state.
 */
#include "wallets/vouchers/CashVoucher.h"

#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/SvrTrig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"

namespace till {

namespace {
using H = DocHeaderCol;
using P = DocPaymentCol;

// If a number occurs more than once, the row with the lowest RecID is taken. The status is not
// tested here; the guarded update decides whether the voucher can still be paid.
const QString kVoucherRead =
    QStringLiteral("SELECT * FROM POSVouchers WHERE CO = ? AND VoucherNo = ? ORDER BY RecID LIMIT 1");
// Moves the amount from cash to vouchers relative to what the row holds: a voucher of 50 turns
// cash 1000 and vouchers 200 into 950 and 250.
const QString kTillUpdate = QStringLiteral(
    "UPDATE POSTillMaster SET Cash = Cash - ?, Vouchers = Vouchers + ?, LastTxTp = ?, LastDocNo = ?, DTODate = ?, "
    "DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ?");
// The voucher moves once: only while it is unpaid and not cashed.
const QString kVoucherUpdate = QStringLiteral(
    "UPDATE POSVouchers SET Status = ?, Cashed = ?, PaidDate = ?, PaidTillNo = ?, PaidDocNo = ?, PaidTxTp = ? "
    "WHERE RecID = ? AND Status = ? AND (Cashed IS NULL OR Cashed <> ?)");

// The voucher's text columns, carried from the read to the rows built from it; the record id and
// the amount go to the shared state instead.
struct VoucherRow {
    QString VoucherType, VoucherExpDate, DateCreated, Name, Account, Address[4], Phone;
};

bool scv_ReadVoucher(VoucherRow& row)
{
    TCashVoucherState& s = scv();
    TillQuery q(kVoucherRead, {Glob().SessionCO, s.scv_VoucherNo});
    if (!q.open()) {
        s.scv_ErrorText = kVoucherReadError + QStringLiteral("\r") + q.error();
        return false;
    }
    // The query worked but found no row, which gets a message of its own, different from a failed
    // read.
    if (!q.next()) {
        s.scv_ErrorText = kVoucherNotFound + s.scv_VoucherNo;
        return false;
    }
    // The update and the store mark find the voucher by this id, so they concern exactly the row
    // read here.
    s.scv_RecID = q.toInt64(QStringLiteral("RecID"));
    s.scv_Amount = q.toDbl(QStringLiteral("Amount"));
    row.VoucherType = q.str(QStringLiteral("VoucherType"));
    row.VoucherExpDate = q.str(QStringLiteral("VoucherExpDate"));
    row.DateCreated = q.str(QStringLiteral("DateCreated"));
    row.Name = q.str(QStringLiteral("Name"));
    row.Account = q.str(QStringLiteral("Account"));
    // The columns are numbered from 1: i = 0 reads Address1 and i = 3 reads Address4.
    for (int i = 0; i < 4; ++i)
        row.Address[i] = q.str(QStringLiteral("Address%1").arg(i + 1));
    row.Phone = q.str(QStringLiteral("Phone"));
    return true;
}

// Fills the header of the current document and the matching database row, and only queues the SQL.
// The voucher number serves as the document number.
bool scv_Create_DOCHEADER(const VoucherRow& v, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    TCashVoucherState& s = scv();
    // Clears what an earlier document left in the header before the fields are set.
    st_Clear_Header();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = kCashOutTxTp;
    h.DocNo = s.scv_VoucherNo;
    h.Account = v.Account;
    h.Name = v.Name;
    h.Details = kCashOutDetails;
    h.TotalIncl = h.TotalExcl = h.Cash = s.scv_Amount;

    TDocHeader r;
    r.Prepare();
    r.set(H::CO, g.SessionCO);
    // Branch takes the debtor branch, while the branch the till works in goes to SourceBranch.
    r.set(H::Branch, g.DebtorBranch);
    r.set(H::SourceBranch, g.SessionBranch);
    r.set(H::TxTp, kCashOutTxTp);
    r.set(H::Tillno, g.SessionTillNo);
    r.set(H::CashierID, g.TillSettings.CashierID);
    r.set(H::DocNo, s.scv_VoucherNo);
    r.set(H::Account, v.Account);
    r.set(H::Name, v.Name);
    r.set(H::Address1, v.Address[0]);
    r.set(H::Address2, v.Address[1]);
    r.set(H::Address3, v.Address[2]);
    r.set(H::Address4, v.Address[3]);
    r.set(H::Telephone, v.Phone);
    r.set(H::TranDate, sfg_DateString());
    r.set(H::DTODate, sfg_DateString());
    r.set(H::TranTime, sfg_TimeString());
    r.set(H::DTOTime, sfg_TimeString());
    r.set(H::Salesrep, g.SessionSalesRepCode);
    r.set(H::VATIndicator, QStringLiteral("I"));
    r.set(H::Details, kCashOutDetails);
    r.set(H::Status, QStringLiteral("0"));
    r.set(H::AP, g.SessionPeriod);
    r.set(H::TotalExcl, s.scv_Amount);
    r.set(H::TotalIncl, s.scv_Amount);
    r.set(H::Cash, s.scv_Amount);
    r.set(H::DTOUser, g.SessionUserCode);
    r.set(H::DTOMacID, g.MachineName);
    r.set(H::CashUpNumber, g.SessionCashupNo);
    r.set(H::ServerStatus, QStringLiteral("N"));
    r.set(H::Dispatch, QStringLiteral("N"));
    r.set(H::UnAllocated, QStringLiteral("N"));
    r.set(H::Version, g.ProgramVersion);
    const QString answer = r.GenerateSQL();
    // GenerateSQL() answers "0" for success and otherwise the error text; the statement itself is
    // left in zReturnSQL.
    if (answer != QLatin1String("0")) {
        s.scv_ErrorText = QStringLiteral("[scv_Create_DOCHEADER] Error Writing DocHeader : \r") + answer;
        return false;
    }
    batch.add(r.zReturnSQL);
    return true;
}

// Writes the whole voucher as a single payment line, number 1, with the same figure in Amount and
// VouchAmount.
bool scv_Create_DOCPAYMENTS(const VoucherRow& v, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    TCashVoucherState& s = scv();
    st_Clear_Payment();
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.PayCode = QStringLiteral("VC");
    p.VoucherNo = s.scv_VoucherNo;
    p.Amount = p.VouchAmount = s.scv_Amount;

    TDocPayments r;
    r.Prepare();
    r.set(P::CO, g.SessionCO);
    r.set(P::Branch, g.DebtorBranch);
    r.set(P::TxTp, kCashOutTxTp);
    r.set(P::TillNo, g.SessionTillNo);
    r.set(P::DocNo, s.scv_VoucherNo);
    r.set(P::VoucherNo, s.scv_VoucherNo);
    r.set(P::TranDate, sfg_DateString());
    r.set(P::PayCode, QStringLiteral("VC"));
    r.set(P::LineNo, 1);
    r.set(P::Status, QStringLiteral("P"));
    r.set(P::Amount, s.scv_Amount);
    r.set(P::VouchAmount, s.scv_Amount);
    r.set(P::VoucherType, v.VoucherType);
    r.set(P::VoucherBranch, g.SessionBranch);
    r.set(P::VoucherExpDate, v.VoucherExpDate);
    r.set(P::VouchDate, v.DateCreated);
    r.set(P::VouchName, v.Name);
    r.set(P::CashUpNumber, QString::number(g.SessionCashupNo));
    const QString answer = r.GenerateSQL();
    if (answer != QLatin1String("0")) {
        s.scv_ErrorText = QStringLiteral("[scv_Create_DOCPAYMENTS] Error Writing DocPayments : \r") + answer;
        return false;
    }
    batch.add(r.zReturnSQL);
    return true;
}

void scv_UpdateTillMaster(SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TCashVoucherState& s = scv();
    // The amount is bound as a number, never as text.
    SqlStatement u(kTillUpdate,
                   {s.scv_Amount, s.scv_Amount, kCashOutTxTp, s.scv_VoucherNo, sfg_DateString(), sfg_TimeString(),
                    g.SessionUserCode, g.MachineName, g.SessionCO, g.SessionBranch, g.SessionTillNo});
    // An UPDATE that matches no row is no error in SQL; without this the cash-out would go through
    // with the till's totals unchanged.
    u.requireRows(1, QStringLiteral("The till's row is not on this till database"));
    batch.add(u);
}

// The values must be bound in the order of the placeholders: four in the list, the voucher number
// fifth, then type, record id, "U" and "Y" for the conditions. The condition asks for a NULL
// Cashed separately because NULL <> 'Y' is not true in SQL.
void scv_UpdatePOSVouchers(SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TCashVoucherState& s = scv();
    SqlStatement u(kVoucherUpdate, {QStringLiteral("P"), QStringLiteral("Y"), sfg_DateString(), g.SessionTillNo});
    u.bindSecret(s.scv_VoucherNo);
    u.bind(kCashOutTxTp).bind(s.scv_RecID).bind(QStringLiteral("U")).bind(QStringLiteral("Y"));
    // A voucher cashed meanwhile matches no row. This text is then the reason, and
    // scv_CashVoucher() compares against it.
    u.requireRows(1, kVoucherNoLongerUnpaid);
    batch.add(u);
}

bool scv_CreateTrigger(SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.CO = g.SessionCO;
    t.Branch = g.SessionBranch;
    t.TxTp = kCashOutTxTp;
    t.DocNo = scv().scv_VoucherNo;
    // The document number is the voucher number here, so the trigger is told to treat that field
    // as secret.
    t.SecretFields << QStringLiteral("DocNo");
    // For this trigger StockCode carries the date and LinkCode the cash-up number.
    t.StockCode = sfg_DateString();
    t.LinkCode = QString::number(g.SessionCashupNo);
    return svt_Build(batch);
}
} // namespace

TCashVoucherState& scv()
{
    // Made on first use and kept for the whole run; every caller gets the same object, so one
    // cash-out must end before the next begins.
    static TCashVoucherState state;
    return state;
}

bool scv_CashVoucher(const SqlBatch& additions)
{
    TCashVoucherState& s = scv();
    s.scv_ErrorText.clear();
    // Reset with the error text, so the outcome of an earlier voucher is not taken for this one's.
    s.scv_OutcomeUnknown = false;
    VoucherRow row;
    if (!scv_ReadVoucher(row))
        return false;
    SqlBatch batch;
    if (!scv_Create_DOCHEADER(row, batch) || !scv_Create_DOCPAYMENTS(row, batch))
        return false;
    scv_UpdateTillMaster(batch);
    scv_UpdatePOSVouchers(batch);
    if (!scv_CreateTrigger(batch))
        return false;
    // The caller's own statements go in last and are stored in the same batch as the voucher's.
    batch.append(additions);
    // The voucher marked paid by this cash-out is the mark of a commit that reported a failure.
    const TStoreMark paid = TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM POSVouchers WHERE RecID = ? AND Status = ? AND PaidDocNo = ? AND PaidTxTp = ?"),
        {s.scv_RecID, QStringLiteral("P"), s.scv_VoucherNo, kCashOutTxTp}));
    switch (sfg_StoreMarked(batch, paid, true)) {
    case TStoreOutcome::Stored:
        return true;
    case TStoreOutcome::NotStored:
        break;
    case TStoreOutcome::NotKnown:
        // Set apart from a plain failure, because the voucher may already be paid and the caller
        // must not take it for untouched.
        s.scv_OutcomeUnknown = true;
        s.scv_ErrorText = kCashOutOutcomeUnknown.arg(s.scv_VoucherNo) + Glob().LastErrorText;
        return false;
    }
    // The voucher's own guard names why; the executor has shown any other failure.
    if (tData().rowGuardFailure() == kVoucherNoLongerUnpaid)
        s.scv_ErrorText = kVoucherNoLongerUnpaid;
    return false;
}

} // namespace till
