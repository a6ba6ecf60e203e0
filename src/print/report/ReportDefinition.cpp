/*
 * Turns a report's stored texts into SQL statements, vets them and reads their rows. A definition
 * row from SysRepTemplates carries five statement slots, which are put together either for a run
 * or for the designer; opening them checks that each is a single reading SELECT before it reaches
 * the database. The rows come back as pipelines named after their slot, the names by which the
 * engine finds them. The last functions choose between the stored and the built-in layout and cut
 * file names.
 */
#include "print/report/ReportDefinition.h"

#include "core/DataUTIL.h"
#include "core/ReadOnlyRead.h"

#include <QRegularExpression>

namespace till {

namespace {
// Column name endings: index 2 reads SQL03, OrderBy03 and so on. The pipeline names use them too.
const char* const kNames[] = {"01", "02", "03", "04", "05"};

void fill(const TillQuery& q, ReportDefinition& d)
{
    d.RecID = q.toInt(QStringLiteral("RecID"));
    d.Suite = q.str(QStringLiteral("Suite"));
    d.ModCode = q.str(QStringLiteral("ModCode"));
    d.RepName = q.str(QStringLiteral("RepName"));
    d.Description = q.str(QStringLiteral("Description"));
    d.Version = q.str(QStringLiteral("Version"));
    d.Template = q.str(QStringLiteral("Template"));
    // NULL is kept apart from empty bytes because rep_LayoutFromBlob takes it as an input of its
    // own.
    d.ReportTemplateNull = q.isNull(QStringLiteral("ReportTemplate"));
    d.ReportTemplate = q.bytes(QStringLiteral("ReportTemplate"));
    for (int n = 0; n < 5; ++n) {
        const QString k = QLatin1String(kNames[n]);
        d.SQL[n] = q.str(QStringLiteral("SQL") + k);
        d.OrderBy[n] = q.str(QStringLiteral("OrderBy") + k);
        d.GroupBy[n] = q.str(QStringLiteral("GroupBy") + k);
        d.DesignSQL[n] = q.str(QStringLiteral("DesignSQL") + k);
        d.DesignOrderBy[n] = q.str(QStringLiteral("DesignOrderBy") + k);
        d.DesignGroupBy[n] = q.str(QStringLiteral("DesignGroupBy") + k);
    }
    d.DTODate = q.str(QStringLiteral("DTODate"));
    d.DTOTime = q.str(QStringLiteral("DTOTime"));
    d.DTOUser = q.str(QStringLiteral("DTOUser"));
}

// Only the first row is used. No row is a success with found false and def at its defaults, so a
// caller must look at both the return value and found.
bool read(TillQuery& q, ReportDefinition& def, bool& found, QString& error)
{
    // Reset before the query opens, so a failed read cannot leave an earlier definition in def.
    def = ReportDefinition();
    found = false;
    error.clear();
    if (!q.open()) {
        error = q.error();
        return false;
    }
    if (q.next()) {
        found = true;
        fill(q, def);
    }
    return true;
}

// Blank is judged on the trimmed text, but the text goes in untrimmed. SQL wants GROUP BY ahead of
// ORDER BY.
QString statement(const QString& sql, const QString& groupBy, const QString& orderBy)
{
    QString s = sql;
    if (!groupBy.trimmed().isEmpty())
        s += QStringLiteral(" GROUP BY ") + groupBy;
    if (!orderBy.trimmed().isEmpty())
        s += QStringLiteral(" ORDER BY ") + orderBy;
    return s;
}

// The statement's words outside texts, quoted names and comments, in upper case, with the
// character that follows each; -1 in `error` position when a text or comment is not closed.
struct Word {
    QString text;
    QChar next;
};
// Walks the text once and skips quoted parts and comments, so 'DELETE' inside a text is no word
// while a bare delete gives DELETE. It returns false only for a quote or comment that is not
// closed.
bool words(const QString& sql, QList<Word>& out, int& semicolons, bool& trailingOnly, QString& reason)
{
    const int n = int(sql.size());
    int i = 0;
    semicolons = 0;
    trailingOnly = true;
    auto skipSpace = [&](int j) {
        while (j < n && sql.at(j).isSpace())
            ++j;
        return j;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            for (;;) {
                if (j >= n) {
                    reason = QStringLiteral("a quoted text or name is not closed");
                    return false;
                }
                if (sql.at(j) == close) {
                    // A doubled closing quote stands for the quote itself: in 'it''s' the scan
                    // steps over the pair and ends at the last one. A name in brackets ends at the
                    // first "]".
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0) {
                reason = QStringLiteral("a comment is not closed");
                return false;
            }
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char(';')) {
            ++semicolons;
            int j = i + 1;
            // Only blanks and comments may follow a closing ";".
            QString rest = sql.mid(j);
            static const QRegularExpression tail(QStringLiteral("^(\\s|--[^\\n]*(\\n|$)|/\\*.*?\\*/)*$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
            // "SELECT 1; -- done" keeps trailingOnly true, "SELECT 1; SELECT 2" clears it. The
            // scan goes on behind the semicolon either way.
            if (!tail.match(rest).hasMatch())
                trailingOnly = false;
            ++i;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n &&
                   (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_') || sql.at(j) == QLatin1Char('$')))
                ++j;
            // Blanks are skipped before the next character is noted, so "REPLACE (" and "REPLACE("
            // look alike to the check.
            const int k = skipSpace(j);
            out.append({sql.mid(i, j - i).toUpper(), k < n ? sql.at(k) : QChar()});
            i = j;
            continue;
        }
        ++i;
    }
    return true;
}
} // namespace

bool rep_ReadDefinition(const QString& repName, ReportDefinition& def, bool& found, QString& error)
{
    TillQuery q(QStringLiteral("SELECT * FROM SysRepTemplates WHERE RepName = ? LIMIT 1"), {repName});
    return read(q, def, found, error);
}

bool rep_ReadDefinitionById(int recId, ReportDefinition& def, bool& found, QString& error)
{
    TillQuery q(QStringLiteral("SELECT * FROM SysRepTemplates WHERE RecID = ?"), {recId});
    return read(q, def, found, error);
}

QString rep_DropTempMarks(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    QChar quote;
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // Quoted text is copied as it stands, so '#A' keeps its mark. A doubled quote closes and
        // reopens at once, which gives the same copy.
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
            continue;
        }
        if (c == QLatin1Char('#')) {
            int j = i;
            while (j < n && sql.at(j) == QLatin1Char('#'))
                ++j;
            // For "##PRTINVHDR" j stops at the P and i is set to the last "#", so the loop goes on
            // with the P. A "#" before a digit, a blank or the end stays.
            if (j < n && (sql.at(j).isLetter() || sql.at(j) == QLatin1Char('_') || sql.at(j) == QLatin1Char('['))) {
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::array<QString, 5> rep_BuildRunStatements(const ReportDefinition& def, const ReportRequestTexts& request)
{
    std::array<QString, 5> out;
    for (int n = 0; n < 5; ++n) {
        if (def.SQL[n].trimmed().isEmpty())
            continue;
        QString s = rep_DropTempMarks(def.SQL[n]);
        // Nothing is put in between, so the caller's text must bring its own leading blank and the
        // word WHERE. Marks are dropped from the definition's SQL alone, not from this text.
        if (!request.where[n].trimmed().isEmpty())
            s += request.where[n];
        const QString order = request.orderBy[n].trimmed().isEmpty() ? def.OrderBy[n] : request.orderBy[n];
        out[n] = statement(s, def.GroupBy[n], order);
    }
    return out;
}

std::array<QString, 5> rep_BuildDesignStatements(const ReportDefinition& def)
{
    std::array<QString, 5> out;
    // Decided once for all five: with DesignSQL01 filled and DesignSQL03 blank, the third slot
    // stays empty even when SQL03 has a text.
    const bool design = !def.DesignSQL[0].trimmed().isEmpty();
    for (int n = 0; n < 5; ++n) {
        const QString& sql = design ? def.DesignSQL[n] : def.SQL[n];
        if (sql.trimmed().isEmpty())
            continue;
        out[n] = statement(sql, design ? def.DesignGroupBy[n] : def.GroupBy[n],
                           design ? def.DesignOrderBy[n] : def.OrderBy[n]);
    }
    return out;
}

bool rep_CheckReportStatement(const QString& sql, QString& reason)
{
    reason.clear();
    QList<Word> list;
    int semicolons = 0;
    bool trailingOnly = true;
    if (!words(sql, list, semicolons, trailingOnly, reason))
        return false;
    if (list.isEmpty()) {
        reason = QStringLiteral("the statement is empty");
        return false;
    }
    if (semicolons > 1 || !trailingOnly) {
        reason = QStringLiteral("only one statement may run");
        return false;
    }
    const QString& first = list.first().text;
    if (first != QLatin1String("SELECT") && first != QLatin1String("WITH")) {
        reason = QStringLiteral("only a SELECT may run, not %1").arg(first);
        return false;
    }
    // Whole words are compared, so a column UpdatedBy passes, while an unquoted column named Set
    // is refused. A statement such as "WITH x AS (...) DELETE ..." gets past the first-word test
    // and is caught here.
    static const QStringList writing{
        QStringLiteral("INSERT"),    QStringLiteral("UPDATE"),  QStringLiteral("DELETE"), QStringLiteral("MERGE"),
        QStringLiteral("REPLACE"),   QStringLiteral("UPSERT"),  QStringLiteral("DROP"),   QStringLiteral("ALTER"),
        QStringLiteral("CREATE"),    QStringLiteral("ATTACH"),  QStringLiteral("DETACH"), QStringLiteral("PRAGMA"),
        QStringLiteral("VACUUM"),    QStringLiteral("REINDEX"), QStringLiteral("GRANT"),  QStringLiteral("REVOKE"),
        QStringLiteral("TRUNCATE"),  QStringLiteral("COPY"),    QStringLiteral("INTO"),   QStringLiteral("CALL"),
        QStringLiteral("EXEC"),      QStringLiteral("EXECUTE"), QStringLiteral("LOCK"),   QStringLiteral("NOTIFY"),
        QStringLiteral("LISTEN"),    QStringLiteral("BEGIN"),   QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"), QStringLiteral("SET")};
    for (const Word& w : list) {
        // replace(...) is a text function on both engines.
        if (w.next == QLatin1Char('(') && w.text == QLatin1String("REPLACE"))
            continue;
        if (writing.contains(w.text)) {
            reason = QStringLiteral("a report statement may not %1").arg(w.text);
            return false;
        }
    }
    // Matters for statements that begin with WITH, whose first word does not show that a SELECT
    // follows.
    bool select = false;
    for (const Word& w : list)
        select = select || w.text == QLatin1String("SELECT");
    if (!select) {
        reason = QStringLiteral("the statement holds no SELECT");
        return false;
    }
    return true;
}

bool rep_OpenPipelines(const std::array<QString, 5>& statements, std::array<ReportPipeline, 5>& pipelines,
                       std::array<bool, 5>& opened, QString& error)
{
    error.clear();
    // All slots are reset before the first read: after a failure in SQL03, the last two are closed
    // and empty, while the first two keep what they read.
    for (int n = 0; n < 5; ++n) {
        opened[n] = false;
        pipelines[n] = ReportPipeline();
        pipelines[n].name = QStringLiteral("SQL") + QLatin1String(kNames[n]);
    }
    for (int n = 0; n < 5; ++n) {
        if (statements[n].trimmed().isEmpty())
            continue;
        QString reason;
        QString sql = statements[n].trimmed();
        while (sql.endsWith(QLatin1Char(';')))
            sql.chop(1);
        if (!rep_CheckReportStatement(sql, reason)) {
            error = pipelines[n].name + QStringLiteral(": the statement was refused: ") + reason;
            return false;
        }
        ReadRows rows;
        if (!sfg_ReadOnlyQuery(sql, rows, reason)) {
            error = pipelines[n].name + QStringLiteral(": ") + reason;
            return false;
        }
        pipelines[n].columns = rows.columns;
        pipelines[n].rows = std::move(rows.rows);
        // A statement that gave no rows still counts as opened, since the layout's fields are
        // checked against its columns.
        opened[n] = true;
    }
    return true;
}

// Everything is read before the engine is touched, so a failure leaves the engine as it was. Slots
// without a statement are not passed on, and a pipeline the engine already holds there stays.
bool rep_OpenPipelines(const std::array<QString, 5>& statements, ReportEngine& engine, QString& error)
{
    std::array<ReportPipeline, 5> pipes;
    std::array<bool, 5> opened{};
    if (!rep_OpenPipelines(statements, pipes, opened, error))
        return false;
    for (int n = 0; n < 5; ++n)
        if (opened[n])
            engine.setPipeline(pipes[n]);
    return true;
}

bool rep_LayoutFromBlob(const QByteArray& blob, bool isNull, int minimumBytes, const QStringList& sql01Columns,
                        ReportLayout& layout, bool& stored, QString& error)
{
    // Strictly more: with minimumBytes 10, a 10-byte blob gives the built-in layout and an 11-byte
    // one is parsed. stored is set before the parse, so it also holds when the parse fails.
    stored = !isNull && blob.size() > minimumBytes;
    if (!stored) {
        layout = rep_BuiltInLayout(sql01Columns);
        return true;
    }
    return rep_ReadLayout(blob, layout, error);
}

// Other characters are dropped, not replaced, so two names can end up the same and a name of
// slashes alone comes back empty. Leading dots go after the filter: "../a" becomes "..a", then
// "a".
QString rep_SafeFileName(const QString& name)
{
    QString out;
    for (const QChar c : name)
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            out += c;
    // No name made only of dots ("..").
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out;
}

} // namespace till
