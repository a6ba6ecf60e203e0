#include "core/StoreOutcome.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {
// How long a lost PostgreSQL session may take to finish its COMMIT on the server.
const int kSessionEndWaitMs = 10000;

bool readMark(TtData& data, const TStoreMark& mark, bool& found)
{
    TillQuery q(mark.probe, data);
    if (!q.open())
        return false;
    found = q.next();
    return true;
}
} // namespace

TStoreOutcome sfg_ReadStoreMark(TtData& data, const TStoreMark& mark)
{
    // A lost link's session may still be finishing; an SQLite connection that met a failed
    // sync does not see what the sync left in the file until it is opened again.
    if (!data.lostSessionsEnded(kSessionEndWaitMs) || !data.reopenIfInDoubt())
        return TStoreOutcome::NotKnown;
    bool found = false;
    if (!readMark(data, mark, found))
        return TStoreOutcome::NotKnown;
    return found == mark.storedWhenFound ? TStoreOutcome::Stored : TStoreOutcome::NotStored;
}

TStoreOutcome sfg_ReadStoreMark(const TStoreMark& mark) { return sfg_ReadStoreMark(tData(), mark); }

TStoreOutcome sfg_StoreMarked(TtData& data, SqlBatch& batch, const TStoreMark& mark, bool showErr)
{
    return sfg_StoreMarked(data, batch, mark, showErr, nullptr);
}

TStoreOutcome sfg_StoreMarked(TtData& data, SqlBatch& batch, const TStoreMark& mark, bool showErr,
                              QList<QSqlRecord>* returned)
{
    // The executor's own dialog would call a landed commit a failure: it is shown only for a
    // batch that is surely not stored.
    const bool connected = data.isConnected();
    if (data.til_ExecSQL(batch, false, returned))
        return TStoreOutcome::Stored;
    // A batch refused before its COMMIT (a failing statement, no connection) was rolled back.
    if (!data.commitOutcomeUnknown()) {
        if (showErr)
            sfg_ShowSystemError(connected ? QStringLiteral("TIL-004") : QStringLiteral("TIL-003"), Glob().LastErrorText,
                                QStringLiteral("DataUTIL"), QStringLiteral("til_ExecSQL"));
        return TStoreOutcome::NotStored;
    }
    // The failure stays what the cashier is told about when the mark cannot be read.
    const QString reason = Glob().LastErrorText;
    const TStoreOutcome outcome = sfg_ReadStoreMark(data, mark);
    Glob().LastErrorText = reason;
    return outcome;
}

TStoreOutcome sfg_StoreMarked(SqlBatch& batch, const TStoreMark& mark, bool showErr)
{
    return sfg_StoreMarked(tData(), batch, mark, showErr);
}

TStoreMark sfg_InFlightGoneMark(const QString& kind, const QString& reference)
{
    const SysGlobals& g = Glob();
    return TStoreMark::gone(SqlStatement(
        QStringLiteral("SELECT 1 FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND "
                       "Reference = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, kind, reference}));
}

TStoreMark sfg_InFlightStatusMark(const QString& kind, const QString& reference, const QString& status)
{
    const SysGlobals& g = Glob();
    return TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM SysInFlightRequests WHERE CO = ? AND Branch = ? AND TillNo = ? AND Kind = ? AND "
                       "Reference = ? AND Status = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, kind, reference, status}));
}

TStoreMark sfg_DocumentMark(const QString& txTp, const QString& docNo)
{
    const SysGlobals& g = Glob();
    return TStoreMark::found(
        SqlStatement(QStringLiteral("SELECT 1 FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
                     {g.SessionCO, g.SessionBranch, txTp, docNo}));
}

QString sfg_StoreOutcomeName(TStoreOutcome outcome)
{
    switch (outcome) {
    case TStoreOutcome::Stored:
        return QStringLiteral("stored");
    case TStoreOutcome::NotStored:
        return QStringLiteral("not stored");
    case TStoreOutcome::NotKnown:
        break;
    }
    return QStringLiteral("not known");
}

} // namespace till
