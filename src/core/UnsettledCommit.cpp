/*
 * Keeps one unit of work with an unknown outcome as a small JSON note on disk and later asks the
 * database what became of it. Recording writes the note; settling reads it, picks the look-up
 * installed for its kind, and removes the note only after a definite answer. Until then each call
 * can try again. Look-ups and reports sit in one table shared by the whole process, so a kind must
 * be installed before its note can be settled.
 */
#include "core/UnsettledCommit.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <iterator>

namespace till {

namespace {
const int kSessionEndWaitMs = 10000;

QString notePath()
{
    // The name is appended directly, so SqlPath must end with a separator. An empty folder gives
    // an empty path, which callers treat as having no note.
    const QString folder = Glob().SqlPath;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("UnsettledCommit.json");
}

struct CommitKind {
    CommitLookup lookup;
    CommitReport report;
};

QHash<QString, CommitKind>& kinds()
{
    // Created on first use, so a kind can be installed however early the call comes.
    static QHash<QString, CommitKind> installed;
    return installed;
}

// These are the JSON keys, matched by position with the members in fieldOf: a new field goes at
// the same place in both. Renaming a key makes that field of an existing note read back empty.
const char* const kFields[] = {"Kind", "CO", "Branch", "TillNo", "TxTp", "DocNo", "WorkingDocNo"};

QString* fieldOf(TUnsettledCommit& c, int i)
{
    QString* fields[] = {&c.Kind, &c.CO, &c.Branch, &c.TillNo, &c.TxTp, &c.DocNo, &c.WorkingDocNo};
    return fields[i];
}
} // namespace

bool sfg_RecordUnsettledCommit(const TUnsettledCommit& commit)
{
    const QString path = notePath();
    if (path.isEmpty())
        return false;
    // fieldOf hands out writable pointers, so it works on a copy of the const argument.
    TUnsettledCommit copy = commit;
    QJsonObject o;
    for (int i = 0; i < int(std::size(kFields)); ++i)
        o.insert(QLatin1String(kFields[i]), *fieldOf(copy, i));
    // The result is not checked here; a folder that cannot be made shows up as a failed open.
    QDir().mkpath(Glob().SqlPath);
    // Written whole and synced, or not at all: the note outlives a power cut.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write is remembered by QSaveFile and makes the commit below return false.
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool sfg_ReadUnsettledCommit(TUnsettledCommit& commit)
{
    commit = TUnsettledCommit();
    const QString path = notePath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // Damaged JSON yields an empty object and so an empty Kind, which counts as no note.
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    for (int i = 0; i < int(std::size(kFields)); ++i)
        *fieldOf(commit, i) = o.value(QLatin1String(kFields[i])).toString();
    return !commit.Kind.isEmpty();
}

void sfg_ForgetUnsettledCommit()
{
    const QString path = notePath();
    if (!path.isEmpty())
        QFile::remove(path);
}

void sfg_SetCommitLookup(const QString& kind, CommitLookup lookup, CommitReport report)
{
    // Installing a kind again replaces both its functions; an empty look-up removes the kind
    // together with its report.
    if (lookup)
        kinds().insert(kind, {std::move(lookup), std::move(report)});
    else
        kinds().remove(kind);
}

bool sfg_IsKeptDocumentStored(const TUnsettledCommit& commit, bool& answered)
{
    TillQuery q(QStringLiteral("SELECT 1 FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
                {commit.CO, commit.Branch, commit.TxTp, commit.DocNo});
    // False alone is ambiguous: it means "not stored" only when `answered` is true.
    answered = q.open();
    return answered && q.next();
}

CommitSettlement sfg_SettleUnsettledCommit(TUnsettledCommit* settled)
{
    TUnsettledCommit commit;
    if (!sfg_ReadUnsettledCommit(commit))
        return CommitSettlement::NothingKept;
    // Filled before the look-up, so the caller knows what waits even when the answer is Unknown.
    if (settled)
        *settled = commit;
    // A kind nobody installed gives an empty look-up, and the note stays for a later attempt.
    const CommitLookup lookup = kinds().value(commit.Kind).lookup;
    if (!lookup)
        return CommitSettlement::Unknown;
    // A lost link's session may still be finishing its COMMIT on the server.
    if (!tData().lostSessionsEnded(kSessionEndWaitMs))
        return CommitSettlement::Unknown;
    // An SQLite connection that met the failed COMMIT does not see what its sync left in the
    // file: the look-up is made only on the file opened again.
    if (!tData().reopenIfInDoubt())
        return CommitSettlement::Unknown;
    bool answered = false;
    bool stored = lookup(commit, answered);
    // A link that dropped is made again for one more look.
    if (!answered && tData().reconnectIfLost())
        stored = lookup(commit, answered);
    // Returning before the note is forgotten is what allows another try.
    if (!answered)
        return CommitSettlement::Unknown;
    sfg_ForgetUnsettledCommit();
    return stored ? CommitSettlement::Stored : CommitSettlement::NotStored;
}

CommitSettlement sfg_SettleAndReportUnsettledCommit()
{
    TUnsettledCommit commit;
    const CommitSettlement answer = sfg_SettleUnsettledCommit(&commit);
    if (answer != CommitSettlement::NothingKept)
        sfg_ReportUnsettledCommit(commit, answer);
    return answer;
}

void sfg_ReportUnsettledCommit(const TUnsettledCommit& commit, CommitSettlement answer)
{
    // An unknown kind, or one installed without a report, is passed over silently.
    if (const CommitReport report = kinds().value(commit.Kind).report)
        report(commit, answer);
}

} // namespace till
