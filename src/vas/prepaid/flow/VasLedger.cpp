#include "vas/prepaid/flow/VasLedger.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SuperAuth.h"
#include "core/SysAudit.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "vas/prepaid/switch/VasSwitchClient.h"

namespace till {

namespace {
const QString kTable = QStringLiteral("SysInFlightRequests");
const QString kOwnRow = QStringLiteral("CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND Reference = ?");
const QString kDeleteRow = QStringLiteral(
    "DELETE FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND Reference = ?");
const QString kDeleteSale = QStringLiteral(
    "DELETE FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND TempDocNo = ?");
const QString kAbandonSale = QStringLiteral("UPDATE SysInFlightRequests SET TenderText = ? WHERE CO = ? AND Branch = ? "
                                            "AND TillNo = ? AND Kind = ? AND TempDocNo = ?");
const QString kColumns = QStringLiteral(
    "SELECT RecID, Reference, Issuer, TranType, LineReference, LineRecID, TxTp, TempDocNo, Amount, Status, ReqDate, "
    "ReqTime, Message, TransactionID, TenderText FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? "
    "AND Kind = ?");
const QString kReadAll = kColumns + QStringLiteral(" ORDER BY RecID");
const QString kReadSale = kColumns + QStringLiteral(" AND TempDocNo = ? ORDER BY RecID");
const QString kUnknownOfSale = QStringLiteral(
    "SELECT RecID FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND TempDocNo = ? "
    "AND Status IN (?, ?) LIMIT 1");
const QString kAttachRow = QStringLiteral("UPDATE SysInFlightRequests SET TempDocNo = ?, LineRecID = ? WHERE CO = ? "
                                          "AND Branch = ? AND TillNo = ? AND Kind = ? "
                                          "AND Reference = ?");
const QString kSettleRow = QStringLiteral("DELETE FROM SysInFlightRequests WHERE RecID = ? AND CO = ? AND Branch = ? "
                                          "AND TillNo = ? AND Kind = ? AND Status = ?");
const QString kReadFailed = QStringLiteral("SQL Error reading object \"SysInFlightRequests\". Reason: %1");
const QString kSettleGone =
    QStringLiteral("The value-added-service request was changed or settled at another screen: nothing was settled.");

SqlStatement markStatement(const TVasLedgerEntry& entry, const QString& status, const QString& message,
                           const QString* references)
{
    const SysGlobals& g = Glob();
    SqlUpdate update(kTable);
    update.set(QStringLiteral("Status"), status);
    if (!message.isNull())
        update.set(QStringLiteral("Message"), message.left(250));
    if (references)
        update.set(QStringLiteral("TransactionID"), references->left(120));
    sfg_StampUpdate(update);
    update.where(kOwnRow, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.Key});
    return update;
}

bool run(SqlBatch& batch) { return tData().til_ExecSQL(batch, false); }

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
        r.Message = q.str(QStringLiteral("Message"));
        r.References = q.str(QStringLiteral("TransactionID"));
        r.TenderText = q.str(QStringLiteral("TenderText"));
        rows << r;
    }
    return true;
}
} // namespace

bool svl_Record(TVasLedgerEntry& entry)
{
    const SysGlobals& g = Glob();
    const QDateTime now = Clock::now();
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
        .set(QStringLiteral("Message"), QString())
        .set(QStringLiteral("TransactionID"), QString())
        .set(QStringLiteral("LineRecID"), entry.LineRecID)
        .set(QStringLiteral("LineReference"), entry.LineReference)
        .set(QStringLiteral("TenderText"), QString());
    sfg_StampInsert(insert);
    SqlBatch batch;
    batch.add(insert);
    if (run(batch))
        return true;
    entry.Key.clear();
    return false;
}

bool svl_Forget(const TVasLedgerEntry& entry)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    batch.add(kDeleteRow, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.Key});
    return run(batch);
}

bool svl_ClearUnsold(const TVasLedgerEntry& entry) { return svl_Forget(entry); }

void svl_AddConfirmed(SqlBatch& batch, const TVasLedgerEntry& entry, const QString& references)
{
    batch.add(markStatement(entry, kVasLedgerConfirmed, QString(), &references));
}

bool svl_Confirm(const TVasLedgerEntry& entry, const SqlBatch& lineUpdate, const QString& references)
{
    SqlBatch batch = lineUpdate;
    svl_AddConfirmed(batch, entry, references);
    if (run(batch))
        return true;
    const QString reason = Glob().LastErrorText;
    // The switch's answer must not be lost with the line's update.
    SqlBatch mark;
    mark.add(
        markStatement(entry, kVasLedgerConfirmed, QStringLiteral("The line's update failed: ") + reason, &references));
    run(mark);
    Glob().LastErrorText = reason;
    return false;
}

bool svl_Refuse(const TVasLedgerEntry& entry, const SqlBatch& lineDelete, const QString& reason)
{
    SqlBatch batch = lineDelete;
    batch.add(markStatement(entry, kVasLedgerRefused, reason, nullptr));
    return run(batch);
}

bool svl_MarkUnknown(const TVasLedgerEntry& entry, const QString& reason)
{
    SqlBatch batch;
    batch.add(markStatement(entry, kVasLedgerUnknown, reason, nullptr));
    return run(batch);
}

bool svl_Attach(TVasLedgerEntry& entry, const QString& tempDocNo, qint64 lineRecId)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    batch.add(kAttachRow,
              {tempDocNo, lineRecId, g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, entry.Key});
    if (!run(batch))
        return false;
    entry.TempDocNo = tempDocNo;
    entry.LineRecID = lineRecId;
    return true;
}

void svl_AddCompletionRemoval(SqlBatch& batch, const QString& tempDocNo)
{
    const SysGlobals& g = Glob();
    batch.add(kDeleteSale, {g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, tempDocNo});
}

bool svl_Abandon(const QString& tempDocNo, const QString& txTp, double amount, const QString& tenderText)
{
    QList<TVasLedgerRow> rows;
    if (!svl_ReadRows(tempDocNo, rows))
        return false;
    if (rows.isEmpty()) {
        TVasLedgerEntry own;
        own.Event = QStringLiteral("Tender");
        own.TxTp = txTp;
        own.TempDocNo = tempDocNo;
        own.Amount = amount;
        if (!svl_Record(own))
            return false;
    }
    const SysGlobals& g = Glob();
    SqlBatch batch;
    batch.add(kAbandonSale, {tenderText, g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, tempDocNo});
    return run(batch);
}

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

bool svl_Settle(const TVasLedgerRow& row, const QString& supervisor)
{
    SysGlobals& g = Glob();
    TSysAuditWriter audit;
    audit.Branch = g.SessionBranch;
    audit.ModCode = g.ModuleCode;
    audit.FormCode = row.TxTp.isEmpty() ? QStringLiteral("POSCSH") : row.TxTp;
    audit.FieldName = QStringLiteral("SysInFlightRequests");
    audit.FieldDesc = QStringLiteral("Value-added-service sale settled");
    audit.Description1 = (row.Client + QLatin1Char(' ') + row.Event).trimmed().left(40);
    audit.OldText = QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(row.TempDocNo, row.Status, row.LineReference, row.References, row.TenderText)
                        .simplified()
                        .left(250);
    audit.NewText = supervisor;
    audit.OldValue = row.Amount;
    SqlBatch batch;
    if (!audit.WriteAudit(batch)) {
        g.LastErrorText = audit.ReturnMsg;
        return false;
    }
    SqlStatement remove(kSettleRow,
                        {row.RecID, g.SessionCO, g.SessionBranch, g.SessionTillNo, kVasLedgerKind, row.Status});
    remove.requireRows(1, kSettleGone);
    batch.add(remove);
    if (run(batch))
        return true;
    if (!tData().rowGuardFailure().isEmpty())
        g.LastErrorText = tData().rowGuardFailure();
    return false;
}

bool svl_SettleAuthorised(const TVasLedgerRow& row)
{
    SysGlobals& g = Glob();
    g.DocBufStr[0].clear();
    const QString message =
        kVasSettleAsk.arg(row.TempDocNo, row.Client, row.Event, QString::number(row.Amount, 'f', 2)).simplified();
    if (!ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("Y"), message) || g.DocBufStr[0].trimmed().isEmpty()) {
        g.LastErrorText = kVasSettleRefused;
        return false;
    }
    return svl_Settle(row, g.DocBufStr[0].trimmed());
}

TVasLedgerOutcome svl_Exchange(TVasSwitchClient& client, TVasLedgerEntry& entry, const TVasRequest& request,
                               TVasExchange& step)
{
    step = TVasExchange();
    if (entry.Client.isEmpty())
        entry.Client = client.Prefix();
    if (!svl_Record(entry)) {
        client.StatusText = kVasNotRecorded + Glob().LastErrorText;
        client.LastErrorText = client.StatusText;
        return TVasLedgerOutcome::NotRecorded;
    }
    step = client.Exchange(request);
    if (!step.sent) {
        svl_Forget(entry);
        return TVasLedgerOutcome::NotSent;
    }
    if (!step.ok) {
        svl_MarkUnknown(entry, step.reason.isEmpty() ? QStringLiteral("No answer from the switch") : step.reason);
        return TVasLedgerOutcome::Unknown;
    }
    return TVasLedgerOutcome::Answered;
}

} // namespace till
