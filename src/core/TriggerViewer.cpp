/*
 * Builds the statements that list trigger requests, counts them, and changes or copies single
 * ones. The two list functions only build: they grow the SQL text and a list of values side by
 * side, so the n-th "?" must always meet the n-th value, and the caller runs the result. The count
 * and the status change run their own reads. Changes are gathered in a batch that is handed to the
 * executor last, so an early return leaves the database untouched.
 */
#include "core/TriggerViewer.h"

#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysAudit.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {
const QString kSelect = QStringLiteral("SELECT * FROM SVRTrig WHERE CO = ?");
const QString kNewestFirst = QStringLiteral(" ORDER BY RecID DESC");
// The doubled backslash is C++ spelling; the SQL text carries a single one, the same character
// sfg_LikeContains puts before a wildcard.
const QString kLikeClause = QStringLiteral(" LIKE ? ESCAPE '\\'");

// The limit is a number of ours, never typed text.
void addLimit(QString& sql, int limit)
{
    // Zero and negative limits add nothing, so the list is unbounded.
    if (limit > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
}

SqlStatement bound(const QString& sql, const QVariantList& values)
{
    // Values are bound in list order, which is what ties them to the placeholders.
    SqlStatement statement(sql);
    for (const QVariant& v : values)
        statement.bind(v);
    return statement;
}
} // namespace

QString sfg_LikeContains(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        // The escape character itself must be escaped too, or a typed backslash would swallow the
        // character after it. Typed 5%_a becomes %5\%\_a% with the outer wildcards, and an empty
        // text becomes %%.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

SqlStatement stv_KeyboardListSQL(const TTriggerSearch* search, int limit)
{
    QString sql = kSelect;
    // The company goes first because kSelect already holds its placeholder.
    QVariantList values{Glob().SessionCO};
    if (!search) {
        sql += QStringLiteral(" AND Status <> ?");
        values << QStringLiteral("0");
    } else {
        const std::pair<const char*, const QString*> fields[] = {
            {"Branch", &search->Branch}, {"TxTp", &search->TxTp},           {"Account", &search->Account},
            {"DocNo", &search->DocNo},   {"StockCode", &search->StockCode},
        };
        for (const auto& [column, value] : fields) {
            // Trimming only decides whether the field counts as filled; the value is bound as
            // typed, with any spaces around it.
            if (value->trimmed().isEmpty())
                continue;
            // Column names cannot be bound, so they come from the fixed table above and never from
            // the search.
            sql += QStringLiteral(" AND %1 = ?").arg(QLatin1String(column));
            values << *value;
        }
        QStringList marks;
        // Walking the known statuses rather than the ticked ones drops unknown entries and
        // duplicates: ticked "9", "0", "7" gives IN (?, ?) with "0" and "9".
        for (const QString& status : kTriggerStatuses)
            if (search->Statuses.contains(status)) {
                marks << QStringLiteral("?");
                values << status;
            }
        // With nothing ticked there is no status condition, so waiting requests are listed too,
        // unlike with a null search.
        if (!marks.isEmpty())
            sql += QStringLiteral(" AND Status IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    sql += kNewestFirst;
    addLimit(sql, limit);
    return bound(sql, values);
}

SqlStatement stv_TouchListSQL(int displayCount, TTouchSearch column, const QString& text)
{
    QString sql = kSelect + QStringLiteral(" AND Status <> ?");
    QVariantList values{Glob().SessionCO, QStringLiteral("9")};
    // Stays null for None, and then the text is ignored.
    const char* name = nullptr;
    switch (column) {
    case TTouchSearch::None:
        break;
    case TTouchSearch::StockCode:
        name = "StockCode";
        break;
    case TTouchSearch::Branch:
        name = "Branch";
        break;
    case TTouchSearch::TxTp:
        name = "TxTp";
        break;
    case TTouchSearch::Account:
        name = "Account";
        break;
    case TTouchSearch::DocNo:
        name = "DocNo";
        break;
    }
    if (name) {
        sql += QStringLiteral(" AND ") + QLatin1String(name) + kLikeClause;
        // An empty text still adds the condition; %% matches any value except NULL, so rows with
        // NULL in that column drop out.
        values << sfg_LikeContains(text);
    }
    sql += kNewestFirst;
    addLimit(sql, displayCount);
    return bound(sql, values);
}

bool stv_CountRequests(int& waiting, int& errors, QString& error, int& failedRead)
{
    const SysGlobals& g = Glob();
    // Cleared first, so a failed first read leaves both counts at zero; a failed second read keeps
    // the waiting count already found.
    waiting = errors = 0;
    failedRead = 0;
    TillQuery w(QStringLiteral("SELECT COUNT(*) AS Waiting FROM SVRTrig WHERE CO = ? AND Branch = ? AND Status = ?"),
                {g.SessionCO, g.SessionBranch, QStringLiteral("0")});
    if (!w.open()) {
        error = w.error();
        failedRead = 1;
        return false;
    }
    if (w.next())
        waiting = w.value(0).toInt();
    // Both bounds are exclusive: "2", "5" and "8" are counted, "0" and "9" are not.
    TillQuery e(QStringLiteral(
                    "SELECT COUNT(*) AS Errors FROM SVRTrig WHERE CO = ? AND Branch = ? AND Status > ? AND Status < ?"),
                {g.SessionCO, g.SessionBranch, QStringLiteral("0"), QStringLiteral("9")});
    if (!e.open()) {
        error = e.error();
        failedRead = 2;
        return false;
    }
    if (e.next())
        errors = e.value(0).toInt();
    return true;
}

bool stv_UpdateStatus(qint64 recId, const QString& newStatus, const QString& formCode)
{
    SysGlobals& g = Glob();
    // The old status must be read before the update, because the audit record needs it beside the
    // new one.
    TillQuery q(QStringLiteral("SELECT Status, TxTp, DocNo FROM SVRTrig WHERE RecID = ?"), {recId});
    if (!q.open()) {
        g.LastErrorText = QStringLiteral("SQL Error reading object \"SvrTrig\". Reason: ") + q.error();
        return false;
    }
    if (!q.next()) {
        g.LastErrorText = QStringLiteral("The request (RecID %1) is no longer in the queue.").arg(recId);
        return false;
    }
    const QString oldStatus = q.str(QStringLiteral("Status"));
    const QString txTp = q.str(QStringLiteral("TxTp"));
    const QString docNo = q.str(QStringLiteral("DocNo"));

    SqlBatch batch;
    batch.add(QStringLiteral("UPDATE SVRTrig SET Status = ? WHERE RecID = ?"), {newStatus, recId});
    TSysAuditWriter audit;
    audit.Branch = g.SessionBranch;
    audit.FormCode = formCode;
    audit.FieldName = QStringLiteral("Status");
    audit.FieldDesc = QStringLiteral("Local trigger request status");
    // The last two texts go into one arg call, so a "%3" inside the type is not taken for a
    // placeholder.
    audit.Description1 = QStringLiteral("SVRTrig RecID %1, TxTp %2, DocNo %3").arg(recId).arg(txTp, docNo);
    audit.OldText = oldStatus;
    audit.NewText = newStatus;
    // The audit adds to the same batch as the update; if it fails, the batch is never executed.
    if (!audit.WriteAudit(batch)) {
        g.LastErrorText = audit.ReturnMsg;
        return false;
    }
    return tData().til_ExecSQL(batch, true);
}

TCopyResult stv_RequestCopy(const TTriggerCopy& copy)
{
    // svt_Build is given only the batch, so the fields travel through the shared trigger request.
    // Clear it first, then fill it, then build.
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    // The copy carries no company: the new request belongs to the session's company.
    r.CO = Glob().SessionCO;
    r.Branch = copy.Branch;
    r.TillNo = copy.TillNo;
    r.TxTp = copy.TxTp;
    r.DocNo = copy.DocNo;
    r.Account = copy.Account;
    r.StockCode = copy.StockCode;
    r.LinkCode = copy.LinkCode;
    r.Description1 = copy.Description1;
    SqlBatch batch;
    if (!svt_Build(batch))
        return TCopyResult::BuildFailed;
    return tData().til_ExecSQL(batch, true) ? TCopyResult::Queued : TCopyResult::ExecFailed;
}

} // namespace till
