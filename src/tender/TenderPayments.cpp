/*
 * Turns the outcome of a tender into changes of the open document's TempPayments rows, and reads
 * those rows back. tender_ReadPayments supplies the rows, tender_BuildPaymentWrites compares them
 * with the plan and queues its changes in the caller's SqlBatch, and tender_PaymentWritesMark
 * derives from the same rows and batch a probe that tells whether the writes landed. The
 * statements built here are tied to the open document by the working key. Inserted rows are
 * prepared in CurrentDocument().Payment, shared state that carries over from one insert to the
 * next unless it is cleared or restored. Loyalty redemptions go separately through
 * Read_TempPayments and Process_RedeemReversals.
 */
#include "tender/TenderPayments.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "tender/TenderCashUnit.h"

#include <algorithm>

namespace till {

namespace {
double round2(double v) { return sfg_RoundValue(2, v); }

// Joins head, key condition and tail, but binds nothing. The caller binds the key first and the
// tail's values after it, because the placeholders are filled in the order they stand in the text.
SqlStatement keyed(const QString& sqlHead, const TWorkingKey& key, const QString& tail = QString())
{
    SqlStatement s(sqlHead + key.condition() + tail);
    return s;
}

// Removes the document's rows of one pay code with a single statement. Voucher rows do not go this
// way: they are deleted one by one, so that loyalty rows under the same code survive.
void deleteCode(SqlBatch& batch, const TWorkingKey& key, const QString& payCode)
{
    SqlStatement s = keyed(QStringLiteral("DELETE FROM TempPayments WHERE "), key, QStringLiteral(" AND PayCode = ?"));
    key.bindTo(s);
    s.bind(payCode);
    batch.add(s);
}

void deleteRow(SqlBatch& batch, const TWorkingKey& key, int recId)
{
    SqlStatement s = keyed(QStringLiteral("DELETE FROM TempPayments WHERE "), key, QStringLiteral(" AND RecID = ?"));
    key.bindTo(s);
    s.bind(recId);
    batch.add(s);
}

// Binding follows the text: line number and amount, then the key, then RecID.
// tender_PaymentWritesMark recognises this statement by its exact head and reuses its values in
// the same order, so the two texts must change together.
void setRowAmount(SqlBatch& batch, const TWorkingKey& key, int recId, double amount)
{
    SqlStatement s(QStringLiteral("UPDATE TempPayments SET LineNo = ?, Amount = ? WHERE ") + key.condition() +
                   QStringLiteral(" AND RecID = ?"));
    s.bind(1).bind(round2(amount));
    key.bindTo(s);
    s.bind(recId);
    batch.add(s);
}

// The current payment as the payment row of a card or wallet kind (and the user tenders
// written the same way): what identifies a card holder, and the references of the last card
// screen's approval, are emptied first. A typed amount was approved at no terminal of ours: a
// row carrying another payment's references would read as that approval and be matched to its
// in-flight record.
bool insertFromCurrentPayment(SqlBatch& batch, const QString& payCode, double amount)
{
    // This is the document's shared payment, not a copy. Fields not set below, the voucher ones
    // among them, keep what the caller or the last screen left there, so a caller that wants a
    // plain row has to clear the payment first.
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.PayCode = payCode;
    p.LineNo = 1;
    p.Amount = round2(amount);
    p.CardBudget = 0;
    p.IDNo.clear();
    p.Phone.clear();
    p.CardNo.clear();
    p.CardType.clear();
    for (QString* f : {&p.AuthCode, &p.CCSessionID, &p.CCAuthID, &p.CCRRN, &p.CCMerchantRef, &p.CCUUID})
        f->clear();
    p.CCTxanID = 0;
    return st_Write_Payment(batch);
}

// One row of the code holding the amount: the first of its rows takes it, any others go, or
// a new row is inserted.
bool oneRowFor(SqlBatch& batch, const TWorkingKey& key, const QList<TTenderPaymentRow>& rows, const QString& payCode,
               double amount)
{
    // Becomes true once a row has taken the amount. With rows 4 and 7 of the code and an amount of
    // 80.00, row 4 is set to 80.00 and row 7 is deleted; with no such row the amount is inserted.
    bool kept = false;
    for (const TTenderPaymentRow& r : rows) {
        if (r.PayCode != payCode)
            continue;
        if (!kept) {
            setRowAmount(batch, key, r.RecID, amount);
            kept = true;
        } else {
            deleteRow(batch, key, r.RecID);
        }
    }
    return kept || insertFromCurrentPayment(batch, payCode, amount);
}

// Card and wallet kinds: each row a screen wrote in this tender keeps what was charged to
// it; what the field holds beyond them (typed by hand) is one row of its own.
bool dispatchedKind(SqlBatch& batch, const TWorkingKey& key, const QList<TTenderPaymentRow>& rows,
                    const QString& payCode, double fieldAmount, const QMap<int, double>& dispatched)
{
    // Sums the charges of dispatched rows that are really among the rows read. A dispatched RecID
    // without a row here does not count, so its amount would fall into the typed part.
    double charged = 0;
    // The pointers refer to elements of the caller's list, which is const here and outlives this
    // function, so they stay valid.
    QList<const TTenderPaymentRow*> others;
    for (const TTenderPaymentRow& r : rows) {
        if (r.PayCode != payCode)
            continue;
        if (dispatched.contains(r.RecID)) {
            charged += dispatched.value(r.RecID);
            // The amount is set to what the screen charged, not to what the row read held, so the
            // row agrees with the sum taken off the field below.
            setRowAmount(batch, key, r.RecID, dispatched.value(r.RecID));
        } else {
            others << &r;
        }
    }
    // What no screen charged. A field of 150.00 with one dispatched row of 100.00 leaves 50.00:
    // the first other row is set to 50.00, or a row is inserted when there is none. The rounding
    // keeps a tiny floating-point remainder from becoming a row of its own.
    const double typed = round2(fieldAmount - charged);
    if (typed > 0) {
        if (!others.isEmpty()) {
            setRowAmount(batch, key, others.first()->RecID, typed);
            others.removeFirst();
        } else if (!insertFromCurrentPayment(batch, payCode, typed)) {
            return false;
        }
    }
    // Runs also when nothing was typed. Then no other row has been reused, and each of them goes,
    // because the dispatched rows already account for the field.
    for (const TTenderPaymentRow* r : others)
        deleteRow(batch, key, r->RecID);
    return true;
}
} // namespace

// The probe is chosen by strength of evidence, not by the order of the batch: an insert anywhere
// in it is looked for first, then a delete, then an update. One statement is enough to judge by
// because the batch is one unit of work.
TStoreMark tender_PaymentWritesMark(const QList<TTenderPaymentRow>& read, const SqlBatch& writes)
{
    const TWorkingKey key = st_WorkingKey();
    const auto starts = [](const SqlStatement& s, const char* head) {
        return s.sql().startsWith(QLatin1String(head), Qt::CaseInsensitive);
    };
    // A statement's own condition and values turned into a read of what it leaves.
    const auto probeOf = [](const QString& sql, const QVector<SqlParam>& params) {
        // The values keep their order, so the text given here must hold the same placeholders in
        // the same sequence as the statement they come from.
        SqlStatement probe(sql);
        for (const SqlParam& p : params)
            probe.bind(p.value);
        return probe;
    };
    const QVector<SqlStatement>& statements = writes.statements();
    for (const SqlStatement& s : statements) {
        if (!starts(s, "INSERT INTO TempPayments"))
            continue;
        // Row identifiers only grow, on both engines.
        qint64 last = 0;
        // The highest RecID read, or 0 when the document had no rows. With rows 12 and 15 read, a
        // row of this document above 15 shows that the insert landed.
        for (const TTenderPaymentRow& r : read)
            last = std::max<qint64>(last, r.RecID);
        SqlStatement probe(QStringLiteral("SELECT 1 FROM TempPayments WHERE ") + key.condition() +
                           QStringLiteral(" AND RecID > ?"));
        key.bindTo(probe);
        probe.bind(last);
        return TStoreMark::found(std::move(probe));
    }
    // Everything after this head is the delete's own condition, so the SELECT asks for exactly the
    // row or rows the statement removes.
    const QString deleteHead = QStringLiteral("DELETE FROM TempPayments WHERE ");
    for (const SqlStatement& s : statements)
        if (s.sql().startsWith(deleteHead, Qt::CaseInsensitive))
            return TStoreMark::gone(probeOf(
                QStringLiteral("SELECT 1 FROM TempPayments WHERE ") + s.sql().mid(deleteHead.size()), s.params()));
    // Must match the head in setRowAmount letter for letter. Its two assignments become two
    // conditions, and the first two bound values, line number and amount, fit them unchanged.
    const QString updateHead = QStringLiteral("UPDATE TempPayments SET LineNo = ?, Amount = ? WHERE ");
    for (const SqlStatement& s : statements)
        if (s.sql().startsWith(updateHead, Qt::CaseInsensitive))
            return TStoreMark::found(
                probeOf(QStringLiteral("SELECT 1 FROM TempPayments WHERE LineNo = ? AND Amount = ? AND ") +
                            s.sql().mid(updateHead.size()),
                        s.params()));
    // Nothing of the payment rows: nothing can be doubled, and nothing tells.
    return TStoreMark::found(SqlStatement(QStringLiteral("SELECT 1 FROM TempPayments WHERE 1 = 0")));
}

// Shows no message itself: on failure the reason goes to LastErrorText and the caller decides what
// to show. The list is emptied first, so rows of an earlier read never remain.
bool tender_ReadPayments(QList<TTenderPaymentRow>& rows)
{
    rows.clear();
    // Saves the query when the table is already known to be empty for this purpose; the answer is
    // then success with no rows.
    if (st_KnownToHoldNone(QStringLiteral("TempPayments")))
        return true;
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(
        QStringLiteral("SELECT RecID, PayCode, Amount, VoucherType, CardType, IDNo, DocNo FROM TempPayments WHERE ") +
        key.condition() + QStringLiteral(" ORDER BY RecID"));
    key.bindTo(s);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText = kTempPaymentsReadError + QLatin1Char('\n') + q.error();
        return false;
    }
    while (q.next())
        rows.push_back({q.toInt(QStringLiteral("RecID")), q.str(QStringLiteral("PayCode")),
                        q.toDbl(QStringLiteral("Amount")), q.str(QStringLiteral("VoucherType")),
                        q.str(QStringLiteral("CardType")), q.str(QStringLiteral("IDNo")),
                        q.str(QStringLiteral("DocNo"))});
    return true;
}

bool tender_LastPaymentRecID(const QString& payCode, int& recId)
{
    // Set before the query, so a failed read leaves 0 and not the caller's old value. Only the
    // return value tells a failure from a pay code without rows.
    recId = 0;
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(QStringLiteral("SELECT MAX(RecID) AS LastRec FROM TempPayments WHERE ") + key.condition() +
                   QStringLiteral(" AND PayCode = ?"));
    key.bindTo(s);
    s.bind(payCode);
    TillQuery q(s);
    if (!q.open()) {
        Glob().LastErrorText = kTempPaymentsReadError + QLatin1Char('\n') + q.error();
        return false;
    }
    if (q.next())
        recId = q.toInt(QStringLiteral("LastRec"));
    return true;
}

// The voucher type is compared trimmed and without regard to case, so " j" counts as "J". The pay
// code ignores case too but is not trimmed.
bool tender_IsLoyaltyRow(const TTenderPaymentRow& row)
{
    const QString type = row.VoucherType.trimmed().toUpper();
    return row.PayCode.compare(QLatin1String("VC"), Qt::CaseInsensitive) == 0 &&
           (type == QLatin1String("I") || type == QLatin1String("J"));
}

double tender_SavedChange(const QList<TTenderPaymentRow>& rows)
{
    double saved = 0;
    for (const TTenderPaymentRow& r : rows)
        if (tender_IsLoyaltyRow(r) && r.VoucherType.trimmed().toUpper() == QLatin1String("J"))
            saved += r.Amount;
    return round2(saved);
}

// The order matters. Emptied kinds are dealt with first, then the list of surviving rows is
// formed, and the later steps work from that list only. Nothing is executed here, but the
// document's current payment is changed along the way.
bool tender_BuildPaymentWrites(const TTenderPaymentPlan& plan, const QList<TTenderPaymentRow>& rows, SqlBatch& batch)
{
    const TWorkingKey key = st_WorkingKey();
    const SysGlobals& g = Glob();

    // Tender kinds the cashier emptied lose the rows their screens wrote.
    QStringList emptied;
    // Exactly 0 marks a kind as emptied. The Empty amounts are tested and not the header amounts,
    // which may have changed since through the redemption moved to a user tender.
    if (plan.EmptyCheques == 0)
        emptied << QStringLiteral("CQ");
    if (plan.EmptyCreditCards == 0)
        emptied << QStringLiteral("CR");
    if (plan.EmptyVouchers == 0)
        emptied << QStringLiteral("VC");
    if (plan.EmptyWallets == 0)
        emptied << QStringLiteral("WL");
    // A user tender without a code is passed over, as there is no pay code to delete by. The codes
    // are the user's own and can repeat one another or a fixed code, hence the removal of
    // duplicates below.
    for (int i = 0; i < 4; ++i)
        if (plan.EmptyTenderAmount[size_t(i)] == 0 && !plan.TenderCode[size_t(i)].trimmed().isEmpty())
            emptied << plan.TenderCode[size_t(i)];
    emptied.removeDuplicates();
    // A kind without rows has none to lose; deleting them would still write the table. The
    // rows are this document's, read for this acceptance; codes match as the database's do.
    auto hasRows = [&rows](const QString& code) {
        return std::any_of(rows.begin(), rows.end(), [&code](const TTenderPaymentRow& r) {
            return r.PayCode.compare(code, Qt::CaseInsensitive) == 0;
        });
    };
    // Tested on the code and not on the voucher field, so a user tender whose code is "VC" also
    // spares the loyalty rows.
    const auto isVoucherCode = [](const QString& code) {
        return code.compare(QLatin1String("VC"), Qt::CaseInsensitive) == 0;
    };
    for (const QString& code : emptied) {
        if (!hasRows(code))
            continue;
        if (!isVoucherCode(code)) {
            deleteCode(batch, key, code);
            continue;
        }
        // The voucher field holds the store vouchers; cashback the platform took stays.
        for (const TTenderPaymentRow& r : rows)
            if (isVoucherCode(r.PayCode) && !tender_IsLoyaltyRow(r))
                deleteRow(batch, key, r.RecID);
    }
    // The rows that remain once the deletes above have run. A user tender empty before the
    // redemption was moved to it, and now at 50.00, has its old rows deleted; as they are missing
    // from this list, oneRowFor inserts a new row instead of updating one the same batch removes.
    QList<TTenderPaymentRow> left;
    for (const TTenderPaymentRow& r : rows)
        if (!emptied.contains(r.PayCode, Qt::CaseInsensitive) || tender_IsLoyaltyRow(r))
            left << r;

    // The save-your-change voucher: one per document. A row already there is the platform's
    // load of an earlier attempt: it stays as it is.
    if (plan.SaveYourChangeAmount > 0 && tender_SavedChange(left) == 0) {
        // Cleared before filling so that nothing of a card payment enters the voucher row, and
        // again after writing so that the "J" type and the card-holder's details do not enter rows
        // inserted later.
        st_Clear_Payment();
        TDocPaymentGroup& p = CurrentDocument().Payment;
        p.PayCode = QStringLiteral("VC");
        p.LineNo = 1;
        p.Amount = round2(plan.SaveYourChangeAmount);
        p.Status = QStringLiteral("P");
        p.CardNo = plan.CardholderNumber;
        p.IDNo = plan.CardholderNumber;
        p.VoucherNo.clear();
        p.VoucherBranch = g.SessionBranch;
        p.VouchDate = sfg_DateString();
        p.CardType = QStringLiteral("J");
        p.VoucherType = QStringLiteral("J");
        p.VouchName = plan.CardholderName;
        const bool ok = st_Write_Payment(batch);
        st_Clear_Payment();
        if (!ok)
            return false;
    }

    // The cheque capture: one "CQ" row for the cheques tendered.
    if (plan.Cheques > 0) {
        // The card and wallet rows inserted further down start from what their screens left in the
        // current payment. The cheque row needs a blank one, so the content is put aside and
        // restored, also when the write was refused.
        const TDocPaymentGroup kept = CurrentDocument().Payment;
        st_Clear_Payment();
        const bool ok = oneRowFor(batch, key, left, QStringLiteral("CQ"), plan.Cheques);
        CurrentDocument().Payment = kept;
        if (!ok)
            return false;
    }

    if (plan.CreditCards > 0 &&
        !dispatchedKind(batch, key, left, QStringLiteral("CR"), plan.CreditCards, plan.DispatchedRows))
        return false;
    if (plan.Wallets > 0 && !dispatchedKind(batch, key, left, QStringLiteral("WL"), plan.Wallets, plan.DispatchedRows))
        return false;

    for (int i = 0; i < 4; ++i) {
        const double amount = plan.TenderAmount[size_t(i)];
        const QString form = plan.TenderForm[size_t(i)].trimmed();
        const QString code = plan.TenderCode[size_t(i)];
        // Zero and negative amounts write nothing. An amount that was emptied has already had its
        // rows deleted above.
        if (amount <= 0 || code.trimmed().isEmpty())
            continue;
        if ((form == QLatin1String("CR") || form == QLatin1String("WL")) && !oneRowFor(batch, key, left, code, amount))
            return false;
    }
    return true;
}

// Unlike tender_ReadPayments this asks the database for the redemption rows alone and shows its
// own error. `found` stays false on a failed read, so the return value has to be tested first.
bool Read_TempPayments(QList<TTenderPaymentRow>& rows, bool& found)
{
    rows.clear();
    found = false;
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s(
        QStringLiteral("SELECT RecID, PayCode, Amount, VoucherType, CardType, IDNo, DocNo FROM TempPayments WHERE ") +
        key.condition() + QStringLiteral(" AND PayCode = ? AND VoucherType = ? ORDER BY RecID"));
    key.bindTo(s);
    s.bind(QStringLiteral("VC")).bind(QStringLiteral("I"));
    TillQuery q(s);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("003T-036"), kTempPaymentsReadError + QLatin1Char('\n') + q.error(),
                            kTenderScreenUnit, QStringLiteral("Read_TempPayments"));
        return false;
    }
    while (q.next())
        rows.push_back({q.toInt(QStringLiteral("RecID")), q.str(QStringLiteral("PayCode")),
                        q.toDbl(QStringLiteral("Amount")), q.str(QStringLiteral("VoucherType")),
                        q.str(QStringLiteral("CardType")), q.str(QStringLiteral("IDNo")),
                        q.str(QStringLiteral("DocNo"))});
    found = !rows.isEmpty();
    return true;
}

// The request is taken by value and reused: each pass overwrites card, amount and RecID and keeps
// the common settings. An empty list counts as success. Reversals made before a failing row are
// not undone here.
bool Process_RedeemReversals(const QList<TTenderPaymentRow>& rows, TRedeemReversalRequest request)
{
    for (const TTenderPaymentRow& r : rows) {
        request.CardNo = r.IDNo;
        request.RedeemAmount = r.Amount;
        request.RecID = r.RecID;
        const TPayloadAnswer answer = tender_LoyaltyScreens().ReverseRedemption(request);
        if (answer.xStatusCode.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0) {
            sfg_ShowSystemError(QStringLiteral("003T-036"), answer.xErrorMsg + QLatin1Char('\n'), kTenderScreenUnit,
                                QStringLiteral("Process_RedeemReversals"));
            return false;
        }
    }
    return true;
}

// The pay code and voucher type stand beside the RecID so that a wrong identifier cannot remove a
// payment of another kind; it then matches no row.
void tender_AddRedeemRowDelete(SqlBatch& batch, int recId)
{
    const TWorkingKey key = st_WorkingKey();
    SqlStatement s = keyed(QStringLiteral("DELETE FROM TempPayments WHERE "), key,
                           QStringLiteral(" AND RecID = ? AND PayCode = ? AND VoucherType = ?"));
    key.bindTo(s);
    s.bind(recId).bind(QStringLiteral("VC")).bind(QStringLiteral("I"));
    batch.add(s);
}

// For RecID 57 the key is "TempPayments:57".
QString tender_RedeemRowKey(int recId) { return QStringLiteral("TempPayments:%1").arg(recId); }

} // namespace till
