/*
 * Unlocks the session's till in two steps: LookupTillUnlockKey finds the row by stu().Key and
 * fills the outputs, and stu_UnlockTill sets the row to "O". The second step takes the key as a
 * parameter and tests it again in its own update, so it does not depend on the earlier look-up
 * still being true.
 */
#include "cashoffice/TillUnlock.h"

#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"

namespace till {

TTillUnlockValues& stu()
{
    static TTillUnlockValues values;
    return values;
}

// Trimming comes before the cut, so leading blanks use up none of the 12 places: a scan of
// 6000000000424 gives 600000000042.
QString stu_KeyOfEntry(const QString& entry) { return entry.trimmed().left(12); }

bool LookupTillUnlockKey()
{
    TTillUnlockValues& v = stu();
    const SysGlobals& g = Glob();
    v.ErrorText.clear();
    // Only RecID and the error are reset; the other outputs keep the values of an earlier look-up,
    // so read them only after a true result.
    v.RecID = 0;
    SqlStatement s(
        QStringLiteral("SELECT RecID, TillNo, Name, Status, ReliefTill, ReturnTill, AdminTill, ExpressTill, CashupNo "
                       "FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ? AND UnlockKey = ?"));
    s.bind(g.SessionCO).bind(g.SessionBranch).bind(g.SessionTillNo).bindSecret(v.Key);
    TillQuery q(s);
    if (!q.open()) {
        v.ErrorText = kUnlockReadError + q.error();
        return false;
    }
    // A closed till has no key: a blank entry never finds it.
    if (v.Key.trimmed().isEmpty() || !q.next()) {
        v.ErrorText = kKeyNotValid;
        return false;
    }
    v.RecID = q.toInt64(QStringLiteral("RecID"));
    v.TillNo = q.str(QStringLiteral("TillNo"));
    v.Name = q.str(QStringLiteral("Name"));
    v.Status = q.str(QStringLiteral("Status"));
    v.ReliefTill = q.str(QStringLiteral("ReliefTill"));
    v.ReturnTill = q.str(QStringLiteral("ReturnTill"));
    v.AdminTill = q.str(QStringLiteral("AdminTill"));
    v.ExpressTill = q.str(QStringLiteral("ExpressTill"));
    v.CashupNo = q.toInt(QStringLiteral("CashupNo"));
    return true;
}

bool stu_UnlockTill(const QString& key)
{
    SysGlobals& g = Glob();
    SqlBatch batch;
    SqlStatement open(QStringLiteral(
        "UPDATE POSTillMaster SET Status = ? WHERE CO = ? AND Branch = ? AND TillNo = ? AND UnlockKey = ?"));
    open.bind(QStringLiteral("O")).bind(g.SessionCO).bind(g.SessionBranch).bind(g.SessionTillNo).bindSecret(key);
    // A key that is no longer the till's matches no row, and the failed requirement keeps the
    // audit row out as well.
    batch.add(open.requireRows(1, kKeyNotValid));
    su_Write_TillAudit(batch, g.SessionTillNo, QStringLiteral("O"), QStringLiteral("Open Till"), key);
    // The till open again is the mark of a commit that reported a failure.
    const TStoreMark mark = TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ? AND Status = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, QStringLiteral("O")}));
    // An outcome that is not known counts as a failure here too, and SessionTillStatus then stays
    // as it was.
    if (sfg_StoreMarked(batch, mark, true) != TStoreOutcome::Stored)
        return false;
    g.SessionTillStatus = QStringLiteral("O");
    return true;
}

} // namespace till
