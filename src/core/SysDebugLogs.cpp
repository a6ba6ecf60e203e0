/*
 * Gathers trace lines for the open document in Glob().DebugLogLines and stores them as one
 * SYSDebugLogs row. A flow clears the lines, adds to them as it works and calls sdl_WriteLog at
 * the end. Adding and writing both test Glob().OpenDocumentTxTp, so it must be set before the
 * first line and still be set at the write.
 */
#include "core/SysDebugLogs.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"

namespace till {

namespace {
bool tracingOn() { return sfg_GetTillParam(QStringLiteral("USER"), 29) == QLatin1String("Y"); }
} // namespace

bool sdl_IsTracedTxTp(const QString& txTp)
{
    static const QStringList traced = {QStringLiteral("POSCSH"), QStringLiteral("POSCSR"), QStringLiteral("POSCBK"),
                                       QStringLiteral("DEBPMT"), QStringLiteral("DEBDSP"), QStringLiteral("POSLBS"),
                                       QStringLiteral("POSWLD"), QStringLiteral("POSWLW")};
    return traced.contains(txTp);
}

void sdl_ClearLines() { Glob().DebugLogLines.clear(); }

QString sdl_TimeStamp()
{
    const QDateTime now = Clock::now();
    // right(5) drops the year: "2024/03/09" leaves "03/09".
    return QLatin1Char('[') + sfg_DateText(now.date()).right(5) + QLatin1Char('-') + sfg_TimeText(now.time()) +
           QStringLiteral("] ");
}

bool sdl_Tracing() { return tracingOn() && sdl_IsTracedTxTp(Glob().OpenDocumentTxTp); }

void sdl_AddLine(const QString& text)
{
    if (!tracingOn() || !sdl_IsTracedTxTp(Glob().OpenDocumentTxTp))
        return;
    Glob().DebugLogLines << sdl_TimeStamp() + text;
}

bool sdl_WriteLog(const QString& details, const QString& txTp, const QString& docNo)
{
    SysGlobals& g = Glob();
    if (!tracingOn()) {
        // Lines gathered before the parameter was switched off are dropped, so they cannot turn up
        // in a later document's row.
        g.DebugLogLines.clear();
        return true;
    }
    if (!sdl_IsTracedTxTp(g.OpenDocumentTxTp))
        return true;

    QString logData;
    for (const QString& line : std::as_const(g.DebugLogLines))
        logData += line + QStringLiteral("\r\n");
    SqlInsert row(QStringLiteral("SYSDebugLogs"));
    row.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TillNo"), g.SessionTillNo)
        .set(QStringLiteral("TxTp"), txTp)
        .set(QStringLiteral("DocNo"), docNo)
        .set(QStringLiteral("Details"), details)
        .set(QStringLiteral("LogData"), logData);
    sfg_StampInsert(row);
    SqlBatch batch;
    batch.add(row);
    const bool ok = tData().til_ExecSQL(batch, true);
    // Emptied whether or not the insert succeeded, so the next document does not begin with this
    // one's lines.
    g.DebugLogLines.clear();
    return ok;
}

} // namespace till
