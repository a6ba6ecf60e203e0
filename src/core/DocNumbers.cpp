/*
 * Draws numbers from the SYSNumbers counters and builds document numbers that DOCHeader does not
 * hold yet. A draw is an optional seed insert followed by an increment, run in a transaction of
 * its own or added to the caller's batch. A document number is the till number followed by a
 * counter value, tried against the stored documents for a limited number of candidates. Two static
 * records save statements: the counters known to exist, and the number last found free. Both hold
 * for one database connection only. Document numbers come back in DocBufStr[0], and reasons for a
 * failure in LastErrorText.
 */
#include "core/DocNumbers.h"

#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/WriteCounts.h"

#include <QSet>
#include <QSqlRecord>
#include <QStringList>
#include <limits>
#include <utility>

namespace till {

namespace {
const QString kLoadUnit = QStringLiteral("SysLoadData");
const QString kTillUnit = QStringLiteral("SysTillUtils");

// The start value sits one below the first number handed out, so the first draw of a new
// counter is the same increment as every later one.
constexpr int kCounterSeed = -10000000;
constexpr int kMaxCandidates = 5;

// Counters this connection saw hand out a number. The till never deletes a counter, so their
// seed insert is left out; should one go all the same, its draw returns no number and the
// draw on its own seeds it again.
struct KnownCounters {
    quint64 connection = 0;
    QSet<QString> keys;
};
KnownCounters& knownCounters()
{
    static KnownCounters known;
    return known;
}
// The separator keeps the parts apart: without it "A" with "BC" and "AB" with "C" would give the
// same key. Company and branch are read at the time of the call, so a change of session leads to
// other keys.
QString counterKey(const QString& modCode, const QString& key)
{
    const SysGlobals& g = Glob();
    return QStringList{g.SessionCO, g.SessionBranch, modCode, key}.join(QChar(0x1f));
}
// A set noted on another connection counts as unknown. The cost is only one more seed insert,
// which leaves an existing counter as it is.
bool counterKnown(const TtData& data, const QString& modCode, const QString& key)
{
    const KnownCounters& k = knownCounters();
    return k.connection == sfg_ConnectionId(data) && k.keys.contains(counterKey(modCode, key));
}
void forgetCounter(const QString& modCode, const QString& key)
{
    knownCounters().keys.remove(counterKey(modCode, key));
}

// Must be added before the statement that moves the counter, which otherwise finds no row on first
// use. On a conflict nothing is done, so seeding an existing counter never sets it back.
void addCounterSeed(const QString& modCode, const QString& key, SqlBatch& batch, const TtData& data = tData())
{
    const SysGlobals& g = Glob();
    if (counterKnown(data, modCode, key))
        return;
    batch.add(QStringLiteral("INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, FieldCode, Number) "
                             "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (CO, Branch, ModCode, TxTp) DO NOTHING"),
              {g.SessionCO, g.SessionBranch, modCode, key, QStringLiteral(""), kCounterSeed});
}

// Insert-if-missing and increment in one transaction: the row lock (PostgreSQL) or the
// write lock taken at BEGIN (SQLite) keeps two drawers apart.
void addNumberDraw(const QString& modCode, const QString& key, SqlBatch& batch, const TtData& data = tData())
{
    const SysGlobals& g = Glob();
    addCounterSeed(modCode, key, batch, data);
    // No row count is required here: a missing counter gives no returned row instead of a failed
    // batch, and sld_GenerateNumber relies on that to notice it.
    batch.add(QStringLiteral("UPDATE SYSNumbers SET Number = Number + 1 "
                             "WHERE CO = ? AND Branch = ? AND ModCode = ? AND TxTp = ? RETURNING Number"),
              {g.SessionCO, g.SessionBranch, modCode, key});
}

QString failedToGenerate()
{
    return QStringLiteral("[%1.su_Generate_DocNo] Failed to generate document number.").arg(kTillUnit);
}
} // namespace

// The set belongs to one connection at a time, so the first note on a new connection drops the
// keys of the former one.
void sld_NoteCounterExists(const QString& modCode, const QString& key, const TtData& data)
{
    KnownCounters& k = knownCounters();
    const quint64 connection = sfg_ConnectionId(data);
    if (k.connection != connection) {
        k.keys.clear();
        k.connection = connection;
    }
    k.keys.insert(counterKey(modCode, key));
}

// Builds the draw as a batch of its own and reads the one row the increment returns; the seed
// insert returns none.
bool sld_GenerateNumber(const QString& modCode, const QString& key, QString& number, TtData& data)
{
    number = QStringLiteral("0");
    SqlBatch batch;
    // Taken before the draw, since it tells whether the batch went out without its seed. Only then
    // does an empty result mean that the counter has gone.
    const bool known = counterKnown(data, modCode, key);
    addNumberDraw(modCode, key, batch, data);
    QList<QSqlRecord> rows;
    if (!data.til_ExecSQL(batch, false, &rows)) {
        Glob().LastErrorText =
            QStringLiteral("%1.sld_GenerateNumber] SQL Error updating record for \"%2\"/\"%3\". Reason: %4")
                .arg(kLoadUnit, modCode, key, Glob().LastErrorText);
        return false;
    }
    if (rows.isEmpty() && known) {
        // The counter went from under the till: it is seeded again.
        forgetCounter(modCode, key);
        // Runs at most once more: the key was just forgotten, so the second call includes the seed
        // and finds `known` false.
        return sld_GenerateNumber(modCode, key, number, data);
    }
    if (rows.size() != 1) {
        Glob().LastErrorText = QStringLiteral("%1.sld_GenerateNumber] SQL Error reading object \"SYSNumbers\" on "
                                              "GetNumber for \"%2\"/\"%3\". Reason: %4")
                                   .arg(kLoadUnit, modCode, key, QStringLiteral("the counter returned no number"));
        return false;
    }
    number = QString::number(rows.first().value(0).toLongLong());
    sld_NoteCounterExists(modCode, key, data);
    return true;
}

void sld_AddNumberDraw(const QString& modCode, const QString& key, SqlBatch& batch)
{
    addNumberDraw(modCode, key, batch);
}

// The increment applies only below the largest int: a counter at 2147483646 still gives
// 2147483647, while the next draw matches no row and the row requirement fails the whole batch. A
// counter noted as known but since gone fails it the same way.
void sld_AddIntegerNumberDraw(const QString& modCode, const QString& key, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    addCounterSeed(modCode, key, batch);
    SqlStatement draw(
        QStringLiteral("UPDATE SYSNumbers SET Number = Number + 1 "
                       "WHERE CO = ? AND Branch = ? AND ModCode = ? AND TxTp = ? AND Number < ? RETURNING Number"),
        {g.SessionCO, g.SessionBranch, modCode, key, std::numeric_limits<int>::max()});
    draw.requireRows(1);
    batch.add(std::move(draw));
}

// `column` becomes part of the statement text, because an identifier cannot be bound as a value;
// it has to be a plain column name.
void sld_AddNumberDrawWithinRange(const QString& modCode, const QString& key, const QString& column, SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    addCounterSeed(modCode, key, batch);
    batch.add(SqlStatement(
        QStringLiteral("UPDATE SYSNumbers SET Number = Number + 1 "
                       "WHERE CO = ? AND Branch = ? AND ModCode = ? AND TxTp = ? AND Number < ? RETURNING Number AS ") +
            column,
        {g.SessionCO, g.SessionBranch, modCode, key, std::numeric_limits<int>::max()}));
}

// Case is ignored only when matching the four shared types: " posasl " gives "POSCSH", while "abc"
// stays "abc" and so names another counter than "ABC".
QString su_DocNoKey(const QString& txTp)
{
    const QString t = txTp.trimmed().toUpper();
    if (t == QLatin1String("POSCSH") || t == QLatin1String("POSASL"))
        return QStringLiteral("POSCSH");
    if (t == QLatin1String("POSCSR") || t == QLatin1String("POSART"))
        return QStringLiteral("POSCSR");
    return txTp.trimmed();
}

namespace {
// The number su_Check_DuplicateDocNo last found free, and what stood then.
struct FreeDocNo {
    bool valid = false;
    quint64 connection = 0;
    // The write count of DOCHeader at the time of the look. Once the count differs, the note no
    // longer holds.
    quint64 headerWrites = 0;
    QString co, branch, txTp, docNo;
};
FreeDocNo& lastFree()
{
    static FreeDocNo last;
    return last;
}
const QString kDocHeaderTable = QStringLiteral("DOCHeader");

// The old note is dropped first, so a taken number leaves nothing valid behind. The branch kept is
// the debtor branch, the one the documents are looked up under, not the session branch of the
// counters.
void noteFreeLook(const QString& txTp, const QString& docNo, bool isFree)
{
    const SysGlobals& g = Glob();
    FreeDocNo& last = lastFree();
    last = FreeDocNo();
    if (isFree)
        last = {
            true, sfg_ConnectionId(tData()), sfg_WritesTo(tData(), kDocHeaderTable), g.SessionCO, g.DebtorBranch, txTp,
            docNo};
}
} // namespace

// One matching row is enough to call the number taken. When the read fails `isFree` stays false,
// and the earlier note is left standing.
bool su_Check_DuplicateDocNo(const QString& txTp, const QString& docNo, bool& isFree)
{
    isFree = false;
    const SysGlobals& g = Glob();
    TillQuery q(
        QStringLiteral("SELECT RecID FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ? LIMIT 1"),
        {g.SessionCO, g.DebtorBranch, txTp, docNo});
    if (!q.open()) {
        Glob().LastErrorText =
            QStringLiteral("[%1.su_Check_DuplicateDocNo] SQL Error reading object \"DOCHeader\". Reason: %2")
                .arg(kTillUnit, q.error());
        return false;
    }
    isFree = !q.next();
    noteFreeLook(txTp, docNo, isFree);
    return true;
}

// Answers from memory without a query. The comparison is exact, so the type and number must be
// spelled as they were in the look.
bool su_KnownFreeDocNo(const QString& co, const QString& branch, const QString& txTp, const QString& docNo)
{
    const FreeDocNo& last = lastFree();
    return last.valid && last.connection == sfg_ConnectionId(tData()) &&
           last.headerWrites == sfg_WritesTo(tData(), kDocHeaderTable) && last.co == co && last.branch == branch &&
           last.txTp == txTp && last.docNo == docNo;
}

namespace {

// Candidates for the final number until one is free: `drawn` (blank: none yet) is the first,
// every further one is drawn on its own.
bool chooseDocNo(const QString& txTp, const QString& tillNo, QString drawn)
{
    const QString key = su_DocNoKey(txTp);
    const QString modCode = key.left(3);
    const QString till = (tillNo.trimmed().isEmpty() ? Glob().SessionTillNo : tillNo).trimmed();
    for (int candidate = 0; candidate < kMaxCandidates; ++candidate) {
        // Hands over the caller's number in the first round and leaves `drawn` blank, so each
        // later round draws a fresh one.
        QString number = std::exchange(drawn, QString());
        if (number.isEmpty() && !sld_GenerateNumber(modCode, key, number)) {
            Glob().LastErrorText = failedToGenerate() + QLatin1Char('\r') + Glob().LastErrorText;
            return false;
        }
        const QString docNo = till + number.trimmed();
        bool isFree = false;
        if (!su_Check_DuplicateDocNo(txTp, docNo, isFree)) {
            Glob().LastErrorText =
                QStringLiteral("[%1.su_Generate_DocNo] Failed to check duplicate document number.\r%2")
                    .arg(kTillUnit, Glob().LastErrorText);
            return false;
        }
        if (isFree) {
            Glob().DocBufStr[0] = docNo;
            return true;
        }
        // Taken: that number is lost, the counter has moved on.
    }
    Glob().LastErrorText = failedToGenerate();
    return false;
}

} // namespace

// The module is filled in before the number is chosen, so the caller has it even when this answers
// false.
bool su_Generate_DocNo(const QString& txTp, const QString& tillNo, QString* docModCode)
{
    sfg_ClearDocBuffers();
    if (docModCode)
        *docModCode = su_DocNoKey(txTp).left(3);
    return chooseDocNo(txTp, tillNo, QString());
}

// One shared text serves both the guard in su_ClaimDocNo and a caller that compares the failure
// reason with it.
const QString& su_DocNoClaimLost()
{
    static const QString reason = QStringLiteral("another drawer took the document number first");
    return reason;
}

// Works optimistically: it reads the counter without locking it, picks a free number, and leaves
// it to the guarded update to notice a drawer that came between. DocBufStr[0] is filled before the
// claim has run, so the number is secured only once the caller's batch commits.
bool su_ClaimDocNo(const QString& txTp, SqlBatch& claim)
{
    sfg_ClearDocBuffers();
    const SysGlobals& g = Glob();
    const QString key = su_DocNoKey(txTp);
    const QString modCode = key.left(3);
    const QString till = g.SessionTillNo.trimmed();
    // The counter and whether its next number is stored already, in one read.
    TillQuery counter(
        QStringLiteral("SELECT n.Number, CASE WHEN EXISTS (SELECT 1 FROM DOCHeader h WHERE h.CO = ? AND h.Branch = ? "
                       "AND h.TxTp = ? AND h.DocNo = ? || CAST(n.Number + 1 AS TEXT)) THEN 1 ELSE 0 END AS Taken "
                       "FROM SYSNumbers n WHERE n.CO = ? AND n.Branch = ? AND n.ModCode = ? AND n.TxTp = ?"),
        {g.SessionCO, g.DebtorBranch, txTp, till, g.SessionCO, g.SessionBranch, modCode, key});
    if (!counter.open()) {
        Glob().LastErrorText = failedToGenerate() + QLatin1Char('\r') + counter.error();
        return false;
    }
    const bool seeded = counter.next();
    // Without a row the counter is taken to stand at its seed, so the first candidate is -9999999,
    // as an ordinary first draw would give.
    const qint64 standing = seeded ? counter.value(0).toLongLong() : qint64(kCounterSeed);
    const bool firstLooked = seeded;
    const bool firstFree = seeded && counter.value(1).toInt() == 0;
    if (!seeded)
        forgetCounter(modCode, key);
    for (int candidate = 1; candidate <= kMaxCandidates; ++candidate) {
        const qint64 number = standing + candidate;
        const QString docNo = till + QString::number(number);
        bool isFree = false;
        // The combined read has already answered for the first candidate of an existing counter.
        // The answer is noted as su_Check_DuplicateDocNo would note it, so su_KnownFreeDocNo works
        // here too.
        if (candidate == 1 && firstLooked) {
            isFree = firstFree;
            noteFreeLook(txTp, docNo, isFree);
        } else if (!su_Check_DuplicateDocNo(txTp, docNo, isFree)) {
            Glob().LastErrorText =
                QStringLiteral("[%1.su_Generate_DocNo] Failed to check duplicate document number.\r%2")
                    .arg(kTillUnit, Glob().LastErrorText);
            return false;
        }
        if (!isFree)
            continue; // taken: the claim moves the counter past it, as a draw would
        // The seed goes in ahead of the update, which expects to find the counter at that value.
        // If another drawer has seeded and moved it meanwhile, the insert does nothing and the
        // update fails its guard.
        if (!seeded)
            addCounterSeed(modCode, key, claim);
        // Moves the counter straight to the chosen number. With 100 read, 101 taken and 102 free,
        // it sets 102 provided the counter still stands at 100; otherwise no row matches and the
        // batch fails with the claim-lost reason.
        claim.add(
            SqlStatement(QStringLiteral("UPDATE SYSNumbers SET Number = ? "
                                        "WHERE CO = ? AND Branch = ? AND ModCode = ? AND TxTp = ? AND Number = ?"),
                         {number, g.SessionCO, g.SessionBranch, modCode, key, standing})
                .requireRows(1, su_DocNoClaimLost()));
        Glob().DocBufStr[0] = docNo;
        return true;
    }
    Glob().LastErrorText = failedToGenerate();
    return false;
}

void su_AddDocNoDraw(const QString& txTp, SqlBatch& batch)
{
    const QString key = su_DocNoKey(txTp);
    sld_AddNumberDraw(key.left(3), key, batch);
}

// `at` counts returned rows, not statements of the batch, so a seed insert does not shift it.
bool su_FinishDocNoDraw(const QString& txTp, const QList<QSqlRecord>& rows, int at, const QString& tillNo)
{
    sfg_ClearDocBuffers();
    // The position is tested before the row is touched. An empty record or a null value counts as
    // no number, rather than being turned into 0.
    if (at < 0 || at >= rows.size() || rows.at(at).isEmpty() || rows.at(at).value(0).isNull()) {
        Glob().LastErrorText = failedToGenerate() + QStringLiteral("\rThe counter returned no number.");
        return false;
    }
    // Any further candidates are drawn in transactions of their own, outside the batch that made
    // the first draw.
    return chooseDocNo(txTp, tillNo, QString::number(rows.at(at).value(0).toLongLong()));
}

} // namespace till
