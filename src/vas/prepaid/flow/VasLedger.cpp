/*
 * Keeps a row in SysInFlightRequests for each value-added-service request, stored before the
 * request goes to the switch, so that a lost answer still leaves a trace. svl_Exchange records,
 * sends, and then removes the row if nothing was sent or marks it unknown if no good answer came.
 * An answered row stays at sent until the caller confirms or refuses it together with its sale
 * line. Rows leave when the sale completes or a supervisor settles them. Statements are bound to
 * the session's company, branch and till, and database failures are reported through
 * Glob().LastErrorText.
 */
#include "vas/prepaid/flow/VasLedger.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SuperAuth.h"
#include "core/SysAudit.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/StoreOutcome.h"
#include "vas/prepaid/switch/VasSwitchClient.h"

namespace till {

namespace {
const QString kTable = QStringLiteral("SysInFlightRequests");
// The request's key within the session's till. The values must be bound in this order, as
// markStatement does.
const QString kOwnRow = QStringLiteral("CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND Reference = ?");
const QString kDeleteRow = QStringLiteral(
    "DELETE FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND Reference = ?");
const QString kDeleteSale = QStringLiteral(
    "DELETE FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND TempDocNo = ?");
// Has no condition on the status, so the tender text goes onto all rows of the sale.
const QString kAbandonSale = QStringLiteral("UPDATE SysInFlightRequests SET TenderText = ? WHERE CO = ? AND Branch = ? "
                                            "AND TillNo = ? AND Kind = ? AND TempDocNo = ?");
const QString kColumns = QStringLiteral(
    "SELECT RecID, Reference, Issuer, TranType, LineReference, LineRecID, TxTp, TempDocNo, Amount, Status, ReqDate, "
    "ReqTime, Message, TransactionID, TenderText FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? "
    "AND Kind = ?");
const QString kReadAll = kColumns + QStringLiteral(" ORDER BY RecID");
const QString kReadSale = kColumns + QStringLiteral(" AND TempDocNo = ? ORDER BY RecID");
// Asks only whether such a row exists, hence the limit of one. The two statuses are bound last.
const QString kUnknownOfSale = QStringLiteral(
    "SELECT RecID FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND TempDocNo = ? "
    "AND Status IN (?, ?) LIMIT 1");
const QString kAttachRow = QStringLiteral("UPDATE SysInFlightRequests SET TempDocNo = ?, LineRecID = ? WHERE CO = ? "
                                          "AND Branch = ? AND TillNo = ? AND Kind = ? "
                                          "AND Reference = ?");
// The status the screen read is part of the condition: if the row has moved on since then, nothing
// matches and svl_Settle fails and does not remove it.
const QString kSettleRow = QStringLiteral("DELETE FROM SysInFlightRequests WHERE RecID = ? AND CO = ? AND Branch = ? "
                                          "AND TillNo = ? AND Kind = ? AND Status = ?");
const QString kTenderOfSale = QStringLiteral("SELECT TenderText FROM SysInFlightRequests WHERE CO = ? AND Branch = ? "
                                             "AND TillNo = ? AND Kind = ? AND TempDocNo = ? "
                                             "AND TenderText <> ? ORDER BY RecID LIMIT 1");
const QString kDeleteTenderRow = QStringLiteral(
    "DELETE FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND TempDocNo = ? "
    "AND Status = ?");
// svl_Record takes Description1 as the product and TileGrade as the provider.
const QString kLineOfRequest =
    QStringLiteral("SELECT Description1, TileGrade FROM TempDetails WHERE RecID = ? ORDER BY RecID LIMIT 1");
const QString kReadFailed = QStringLiteral("SQL Error reading object \"SysInFlightRequests\". Reason: %1");
const QString kSettleGone =
    QStringLiteral("The value-added-service request was changed or settled at another screen: nothing was settled.");

// The Message column holds what was sold on its first line (marked, so that a reason alone
// is never taken for it) and the request's reason after it.
const QString kSoldMark = QStringLiteral("Sold: ");

// Turns line breaks and runs of blanks into single blanks. composeMessage depends on this, as a
// line break inside the sold text would end it early when it is read back.
QString oneLine(const QString& text) { return text.simplified(); }

// Joins what was sold and the reason for the Message column: "Voucher" and "Timed out" become
// "Sold: Voucher", a line break, "Timed out". With the cuts at 200 and 250 the text is at most 457
// characters, mark and line break included. Without a sold text the reason stands alone.
QString composeMessage(const QString& sold, const QString& reason)
{
    const QString line = oneLine(sold).left(200);
    if (line.isEmpty())
        return reason.left(250);
    return kSoldMark + line + QLatin1Char('\n') + reason.left(250);
}

// The reverse of composeMessage. A text without the mark, or with the mark but no line break, is
// taken whole as the reason and sold stays empty.
void splitMessage(const QString& stored, QString& sold, QString& reason)
{
    sold.clear();
    reason = stored;
    if (!stored.startsWith(kSoldMark))
        return;
    const qsizetype end = stored.indexOf(QLatin1Char('\n'));
    if (end < 0)
        return;
    sold = stored.mid(kSoldMark.size(), end - kSoldMark.size());
    reason = stored.mid(end + 1);
}

// Builds the status change of one request without running it. A null references pointer leaves
// TransactionID as it is. The message is written anew from entry.Sold, so the entry must still
// carry what was sold or that text is lost from the row.
SqlStatement markStatement(const TVasLedgerEntry& entry, const QString& status, const QString& message,
                           const QString* references)
{
    const SysGlobals& g = Glob();
    SqlUpdate update(kTable);
    update.set(QStringLiteral("Status"), status);
    // Tests for null and not for empty: a null message keeps the stored column, while an empty one
    // that is not null rewrites it with the sold text and no reason.
    if (!message.isNull())
        update.set(QStringLiteral("Message"), composeMessage(entry.Sold, message));
    if (references)
        update.set(QStringLiteral("TransactionID"), references->left(120));
    sfg_StampUpdate(update);
    update.where(kOwnRow, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.Key});
    return update;
}

bool run(SqlBatch& batch) { return tData().til_ExecSQL(batch, false); }

// The list is cleared before the query opens, so a failed read leaves it empty and the result is
// what tells that apart from having no rows.
bool readRows(const SqlStatement& read, QList<TVasLedgerRow>& rows)
{
    rows.clear();
    TillQuery q(read);
    if (!q.open()) {
        Glob().LastErrorText = kReadFailed.arg(q.error());
        return false;
    }
    while (q.next()) {
        TVasLedgerRow r;
        r.RecID = q.toInt64(QStringLiteral("RecID"));
        r.Key = q.str(QStringLiteral("Reference"));
        r.Client = q.str(QStringLiteral("Issuer"));
        r.Event = q.str(QStringLiteral("TranType"));
        r.LineReference = q.str(QStringLiteral("LineReference"));
        r.LineRecID = q.toInt64(QStringLiteral("LineRecID"));
        r.TxTp = q.str(QStringLiteral("TxTp"));
        r.TempDocNo = q.str(QStringLiteral("TempDocNo"));
        r.Amount = q.toDbl(QStringLiteral("Amount"));
        r.Status = q.str(QStringLiteral("Status"));
        r.ReqDate = q.str(QStringLiteral("ReqDate"));
        r.ReqTime = q.str(QStringLiteral("ReqTime"));
        splitMessage(q.str(QStringLiteral("Message")), r.Sold, r.Message);
        r.References = q.str(QStringLiteral("TransactionID"));
        r.TenderText = q.str(QStringLiteral("TenderText"));
        rows << r;
    }
    return true;
}
} // namespace

// Stores the request as sent, before anything goes to the switch. On success the entry carries the
// new key, by which the later calls find the row.
bool svl_Record(TVasLedgerEntry& entry)
{
    const SysGlobals& g = Glob();
    const QDateTime now = Clock::now();
    // A caller that did not say what it sells sells its working line.
    if (entry.Sold.isEmpty() && entry.LineRecID != 0) {
        TillQuery line(kLineOfRequest, {entry.LineRecID});
        // A failure here does not stop the request: the sold text just stays empty.
        if (line.open() && line.next()) {
            const QString product = line.str(QStringLiteral("Description1")).trimmed();
            const QString provider = line.str(QStringLiteral("TileGrade")).trimmed();
            // Adds the provider in brackets unless the product names it already: "R10 Voucher"
            // from "Alpha" becomes "R10 Voucher (Alpha)", while "alpha R10" stays as it is, since
            // case is ignored.
            entry.Sold = provider.isEmpty() || product.contains(provider, Qt::CaseInsensitive)
                             ? product
                             : product + QStringLiteral(" (") + provider + QLatin1Char(')');
        }
    }
    // The request carries the sale's tender once it was taken.
    QString tender;
    // The tender text must be read first, because the batch below deletes the sale's tender row.
    // If the read fails the request is not recorded, so that text is not dropped unnoticed.
    if (!entry.TempDocNo.isEmpty()) {
        TillQuery q(kTenderOfSale,
                    {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.TempDocNo, QString()});
        if (!q.open()) {
            Glob().LastErrorText = kReadFailed.arg(q.error());
            return false;
        }
        if (q.next())
            tender = q.str(QStringLiteral("TenderText"));
    }
    // A new key for each call, so recording the same entry again makes another row.
    entry.Key = sfg_NewGuidText();
    SqlInsert insert(kTable);
    insert.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TillNo"), g.SessionTillNo)
        .set(QStringLiteral("Kind"), kVasLedgerKind)
        .set(QStringLiteral("Issuer"), entry.Client)
        .set(QStringLiteral("Reference"), entry.Key)
        .set(QStringLiteral("TxTp"), entry.TxTp)
        .set(QStringLiteral("TempDocNo"), entry.TempDocNo)
        .set(QStringLiteral("TranType"), entry.Event)
        .set(QStringLiteral("Amount"), sfg_RoundValue(2, entry.Amount))
        .set(QStringLiteral("CashBack"), 0.0)
        .set(QStringLiteral("Status"), kVasLedgerSent)
        .set(QStringLiteral("ReqDate"), sfg_DateText(now.date()))
        .set(QStringLiteral("ReqTime"), sfg_TimeText(now.time()))
        .set(QStringLiteral("Message"), composeMessage(entry.Sold, QString()))
        .set(QStringLiteral("TransactionID"), QString())
        .set(QStringLiteral("LineRecID"), entry.LineRecID)
        .set(QStringLiteral("LineReference"), entry.LineReference)
        .set(QStringLiteral("TenderText"), tender);
    sfg_StampInsert(insert);
    // The insert and the removal of the tender row share one batch, so the tender text moves from
    // the one row to the other.
    SqlBatch batch;
    batch.add(insert);
    // The sale's own tender row is taken over by its first request.
    if (!entry.TempDocNo.isEmpty())
        batch.add(kDeleteTenderRow,
                  {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.TempDocNo, kVasLedgerTendered});
    // A row that landed though its commit reported a failure is on record: the request may go.
    if (sfg_StoreMarked(batch, sfg_InFlightStatusMark(kVasLedgerKind, entry.Key, kVasLedgerSent), false) ==
        TStoreOutcome::Stored)
        return true;
    // No row stands behind the key, so the entry must not keep it.
    entry.Key.clear();
    return false;
}

// Deletes the one row of this key whatever its status. svl_Exchange uses it when the request never
// went out.
bool svl_Forget(const TVasLedgerEntry& entry)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    batch.add(kDeleteRow, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.Key});
    return run(batch);
}

bool svl_ClearUnsold(const TVasLedgerEntry& entry) { return svl_Forget(entry); }

// Only adds to the caller's batch, so the mark is stored along with the caller's own statements.
// The null message keeps the stored sold text.
void svl_AddConfirmed(SqlBatch& batch, const TVasLedgerEntry& entry, const QString& references)
{
    batch.add(markStatement(entry, kVasLedgerConfirmed, QString(), &references));
}

// Stores the line's update and the confirmed mark together. If that fails, the mark is tried again
// alone with the switch's references, so false can come back while the row already stands as
// confirmed.
bool svl_Confirm(const TVasLedgerEntry& entry, const SqlBatch& lineUpdate, const QString& references)
{
    SqlBatch batch = lineUpdate;
    svl_AddConfirmed(batch, entry, references);
    // The mark is written only with the line's answer here: found, both landed.
    if (sfg_StoreMarked(batch, sfg_InFlightStatusMark(kVasLedgerKind, entry.Key, kVasLedgerConfirmed), false) ==
        TStoreOutcome::Stored)
        return true;
    // Held here because the second store may overwrite LastErrorText; it is put back below so the
    // caller sees why the line's update failed.
    const QString reason = Glob().LastErrorText;
    // The switch's answer must not be lost with the line's update.
    SqlBatch mark;
    mark.add(
        markStatement(entry, kVasLedgerConfirmed, QStringLiteral("The line's update failed: ") + reason, &references));
    // The result is not used: the line was not updated, so the answer is false either way.
    run(mark);
    Glob().LastErrorText = reason;
    return false;
}

// Removes the line and marks the request refused in one batch. The row itself stays, with the
// reason, until the sale completes or it is settled.
bool svl_Refuse(const TVasLedgerEntry& entry, const SqlBatch& lineDelete, const QString& reason)
{
    SqlBatch batch = lineDelete;
    batch.add(markStatement(entry, kVasLedgerRefused, reason, nullptr));
    return run(batch);
}

// Touches the ledger row only; the sale's line is left to the caller.
bool svl_MarkUnknown(const TVasLedgerEntry& entry, const QString& reason)
{
    SqlBatch batch;
    batch.add(markStatement(entry, kVasLedgerUnknown, reason, nullptr));
    return run(batch);
}

// Ties a request that is already recorded to its sale and line.
bool svl_Attach(TVasLedgerEntry& entry, const QString& tempDocNo, qint64 lineRecId)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    batch.add(kAttachRow,
              {tempDocNo, lineRecId, g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.Key});
    if (!run(batch))
        return false;
    // Set after the store succeeded, so that the entry does not claim a sale its row does not
    // have.
    entry.TempDocNo = tempDocNo;
    entry.LineRecID = lineRecId;
    return true;
}

// Deletes the sale's rows in any status, its tender row included. It is only added to the batch,
// so the rows go when the caller's batch is stored.
void svl_AddCompletionRemoval(SqlBatch& batch, const QString& tempDocNo)
{
    const SysGlobals& g = Glob();
    batch.add(kDeleteSale, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, tempDocNo});
}

// Keeps the tender of a sale in the ledger. A sale with requests gets the text on all its rows;
// one without gets a row of its own in the tendered status, which svl_Record replaces at the first
// request after copying the text.
bool svl_NoteTender(const QString& tempDocNo, const QString& txTp, double amount, const QString& tenderText)
{
    QList<TVasLedgerRow> rows;
    // Without the rows it cannot be told whether to add or update, so nothing is written.
    if (!svl_ReadRows(tempDocNo, rows))
        return false;
    const SysGlobals& g = Glob();
    SqlBatch batch;
    // A second call finds the tender row of the first and changes its text; it does not add
    // another.
    if (rows.isEmpty()) {
        const QDateTime now = Clock::now();
        SqlInsert insert(kTable);
        insert.set(QStringLiteral("CO"), g.SessionCO)
            .set(QStringLiteral("Branch"), g.SessionBranch)
            .set(QStringLiteral("TillNo"), g.SessionTillNo)
            .set(QStringLiteral("Kind"), kVasLedgerKind)
            .set(QStringLiteral("Issuer"), QString())
            .set(QStringLiteral("Reference"), sfg_NewGuidText())
            .set(QStringLiteral("TxTp"), txTp)
            .set(QStringLiteral("TempDocNo"), tempDocNo)
            .set(QStringLiteral("TranType"), QStringLiteral("Tender"))
            .set(QStringLiteral("Amount"), sfg_RoundValue(2, amount))
            .set(QStringLiteral("CashBack"), 0.0)
            .set(QStringLiteral("Status"), kVasLedgerTendered)
            .set(QStringLiteral("ReqDate"), sfg_DateText(now.date()))
            .set(QStringLiteral("ReqTime"), sfg_TimeText(now.time()))
            .set(QStringLiteral("Message"), QString())
            .set(QStringLiteral("TransactionID"), QString())
            .set(QStringLiteral("LineRecID"), qint64(0))
            .set(QStringLiteral("LineReference"), QString())
            .set(QStringLiteral("TenderText"), tenderText);
        sfg_StampInsert(insert);
        batch.add(insert);
    } else {
        batch.add(kAbandonSale, {tenderText, g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, tempDocNo});
    }
    return run(batch);
}

// Looks for a request whose outcome is open. Sent counts along with unknown, as no outcome has
// been stored for it yet. When the result is false, holds is false as well but says nothing, so
// check the result first. An empty list holds none.
bool svl_HoldsUnknown(const QStringList& tempDocNos, bool& holds)
{
    holds = false;
    const SysGlobals& g = Glob();
    for (const QString& docNo : tempDocNos) {
        TillQuery q(kUnknownOfSale, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, docNo,
                                     kVasLedgerUnknown, kVasLedgerSent});
        if (!q.open()) {
            Glob().LastErrorText = kReadFailed.arg(q.error());
            return false;
        }
        // One open request settles the question, so the remaining sales are not read.
        if (q.next()) {
            holds = true;
            return true;
        }
    }
    return true;
}

bool svl_ReadRows(QList<TVasLedgerRow>& rows)
{
    const SysGlobals& g = Glob();
    return readRows(SqlStatement(kReadAll, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind}), rows);
}

bool svl_ReadRows(const QString& tempDocNo, QList<TVasLedgerRow>& rows)
{
    const SysGlobals& g = Glob();
    return readRows(SqlStatement(kReadSale, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, tempDocNo}),
                    rows);
}

QString svl_SettlementText(TVasSettlement how)
{
    switch (how) {
    case TVasSettlement::Refunded:
        return QStringLiteral("REFUNDED");
    case TVasSettlement::HandedOver:
        return QStringLiteral("HANDED OVER");
    case TVasSettlement::SoldAfter:
        return QStringLiteral("SOLD AFTER ALL");
    }
    // Reached only by a value outside the enum; the switch has no default label, so a compiler can
    // point out a new member.
    return {};
}

// Writes the audit entry and deletes the row in one batch, so a settlement is not audited without
// the row going, nor the row removed without its audit.
bool svl_Settle(const TVasLedgerRow& row, TVasSettlement how, const QString& supervisor)
{
    SysGlobals& g = Glob();
    TSysAuditWriter audit;
    audit.Branch = g.SessionBranch;
    audit.ModCode = g.ModuleCode;
    // A row without a transaction type is audited under POSCSH.
    audit.FormCode = row.TxTp.isEmpty() ? QStringLiteral("POSCSH") : row.TxTp;
    // The supervisor who settled stands in the account, as for the other settlements.
    audit.Account = supervisor;
    audit.StockCode = row.TempDocNo;
    audit.LinkCode = row.LineReference;
    audit.FieldName = QStringLiteral("SysInFlightRequests");
    audit.FieldDesc = QStringLiteral("Value-added-service sale settled");
    // Falls back on client and event for a row that has no sold text.
    const QString sold = row.Sold.isEmpty() ? (row.Client + QLatin1Char(' ') + row.Event).trimmed() : row.Sold;
    QStringList described{sold};
    if (!row.TenderText.isEmpty())
        described << QStringLiteral("tendered ") + row.TenderText;
    if (!row.References.isEmpty())
        described << QStringLiteral("switch ") + row.References;
    // Parts are joined with semicolons, such as "R10 Voucher; tendered Cash; switch 123". The cut
    // at 150 takes the end first, so what was sold stays in front.
    audit.Description1 = oneLine(described.join(QStringLiteral("; "))).left(150);
    audit.OldText = QStringLiteral("%1 %2 %3").arg(row.Status, row.Client, row.Event).simplified().left(50);
    audit.NewText = svl_SettlementText(how);
    audit.OldValue = row.Amount;
    // What left the till again: the money at a refund, nothing otherwise.
    audit.NewValue = how == TVasSettlement::Refunded ? row.Amount : 0.0;
    SqlBatch batch;
    if (!audit.WriteAudit(batch)) {
        g.LastErrorText = audit.ReturnMsg;
        return false;
    }
    SqlStatement remove(kSettleRow,
                        {row.RecID, g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, row.Status});
    // The delete has to hit exactly one row. If another screen settled it or changed its status,
    // none matches and the batch fails with this text.
    remove.requireRows(1, kSettleGone);
    batch.add(remove);
    if (run(batch))
        return true;
    // The row guard's text says what happened to the row, so it takes the place of the general
    // error.
    if (!tData().rowGuardFailure().isEmpty())
        g.LastErrorText = tData().rowGuardFailure();
    return false;
}

// Asks for a supervisor first and passes the name on to svl_Settle for the audit.
bool svl_SettleAuthorised(const TVasLedgerRow& row, TVasSettlement how)
{
    SysGlobals& g = Glob();
    // Cleared because the supervisor is read back from this shared buffer: an earlier text left in
    // it would be taken for the one who authorised.
    g.DocBufStr[0].clear();
    const QString sold = row.Sold.isEmpty() ? (row.Client + QLatin1Char(' ') + row.Event).trimmed() : row.Sold;
    // One arg call fills the places in a single pass, so a percent sign and digit in the sold text
    // are not replaced in turn. The amount has two decimals: 50 shows as 50.00.
    const QString message =
        kVasSettleAsk.arg(row.TempDocNo, sold, QString::number(row.Amount, 'f', 2), svl_SettlementText(how))
            .simplified();
    // Both are needed: the approval and a name, since a settlement without a name would leave the
    // audit's account empty.
    if (!ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("Y"), message) || g.DocBufStr[0].trimmed().isEmpty()) {
        g.LastErrorText = kVasSettleRefused;
        return false;
    }
    return svl_Settle(row, how, g.DocBufStr[0].trimmed());
}

// Runs one request with its ledger row around it. The row must be stored before the sending: if
// the till stops in between, the row still shows that a request may have gone out.
TVasLedgerOutcome svl_Exchange(TVasSwitchClient& client, TVasLedgerEntry& entry, const TVasRequest& request,
                               TVasExchange& step)
{
    // Reset first, so that a request that was not recorded does not return with the answer of an
    // earlier step.
    step = TVasExchange();
    if (entry.Client.isEmpty())
        entry.Client = client.Prefix();
    if (!svl_Record(entry)) {
        client.StatusText = kVasNotRecorded + Glob().LastErrorText;
        client.LastErrorText = client.StatusText;
        return TVasLedgerOutcome::NotRecorded;
    }
    step = client.Exchange(request);
    // Nothing reached the switch, so there is nothing to follow up and the row goes.
    if (!step.sent) {
        svl_Forget(entry);
        return TVasLedgerOutcome::NotSent;
    }
    // The request went out without a good answer, so the switch may have carried it out. The row
    // stays as unknown with the reason, to be settled later.
    if (!step.ok) {
        svl_MarkUnknown(entry, step.reason.isEmpty() ? QStringLiteral("No answer from the switch") : step.reason);
        return TVasLedgerOutcome::Unknown;
    }
    // The row still says sent. The caller must follow with svl_Confirm or svl_Refuse; until then
    // svl_HoldsUnknown reports the sale as open.
    return TVasLedgerOutcome::Answered;
}

} // namespace till
