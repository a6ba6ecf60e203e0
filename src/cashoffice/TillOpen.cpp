/*
 * Opens a trading session as a fixed run of steps: settle an open kept with an unknown outcome,
 * draw a cash-up number, make a key, fill one batch, store it under a mark. The steps share the
 * one sot() object, which carries the float and cashier in and the error, notice and outcome flag
 * out. The session globals change only in sot_Opened, once the commit is known to be stored. When
 * the outcome is not known, the cash-up number is recorded, and a later open looks for the till
 * row that carries it.
 */
#include "cashoffice/TillOpen.h"

#include "cashoffice/TillRow.h"
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/StoreOutcome.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"
#include "core/UnsettledCommit.h"
#include "print/SlipText.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>
#include <optional>

namespace till {

TOpenTillValues& sot()
{
    // One instance serves the whole program, so the outputs of an earlier open stay readable until
    // sot_OpenTill clears them.
    static TOpenTillValues values;
    return values;
}

QString sot_NewUnlockKey()
{
    // Any of the 10^11 tails; a key made from the clock could be guessed from the open time.
    const quint64 tail = QRandomGenerator::system()->bounded(quint64(100000000000ULL));
    // The tail is padded with zeros on the left so that the key always has 12 characters: a tail
    // of 42 gives 600000000042. A shorter key would not fill the 12 digits that the slip's EAN-13
    // barcode takes.
    return QStringLiteral("6") + QStringLiteral("%1").arg(tail, 11, 10, QLatin1Char('0'));
}

bool sot_DrawCashupNo(int& cashupNo)
{
    TOpenTillValues& v = sot();
    cashupNo = 0;
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSCUP"), number)) {
        v.sot_ErrorText = Glob().LastErrorText;
        return false;
    }
    // A counter that did not exist yet hands out -9999999: there is no sequence for the till.
    bool ok = false;
    const qint64 sequence = number.trimmed().toLongLong(&ok);
    if (!ok || sequence <= 0) {
        v.sot_ErrorText = kCashupSequenceMissing;
        return false;
    }
    // The till number is put in front of the sequence as text, not added to it: till 12 with
    // sequence 345 gives cash-up 12345.
    const QString text = Glob().SessionTillNo.trimmed() + QString::number(sequence);
    const qint64 whole = text.toLongLong(&ok);
    // The joined number must fit a 32-bit int, at most 2147483647. Till 12 with sequence 34567890
    // gives 1234567890 and passes; till 30 with the same sequence gives 3034567890 and is refused.
    // A till number with letters in it fails the conversion and is refused too.
    if (!ok || whole <= 0 || whole > std::numeric_limits<qint32>::max()) {
        v.sot_ErrorText = QStringLiteral("[POSCUP] Cashup Number %1 does not fit the till record").arg(text);
        return false;
    }
    cashupNo = int(whole);
    return true;
}

bool sot_AppendOpen(SqlBatch& batch, int cashupNo, const QString& unlockKey)
{
    TOpenTillValues& v = sot();
    const SysGlobals& g = Glob();
    // The test for a finite value is needed because NaN compares false with both limits and would
    // pass them. A float of 0 is accepted.
    if (!std::isfinite(v.sot_OpenFloat) || v.sot_OpenFloat < 0 || v.sot_OpenFloat > kMaxCashOfficeAmount) {
        v.sot_ErrorText =
            QStringLiteral("Opening Float %1 is not an amount the till can hold").arg(sp_ShortestText(v.sot_OpenFloat));
        return false;
    }
    // The clock is read once, so the till row and the trigger carry the same date and time even
    // across midnight.
    const QDateTime now = Clock::now();
    const QString date = sfg_DateText(now.date());
    const QString time = sfg_TimeText(now.time());
    const QString cashup = QString::number(cashupNo);

    SqlUpdate open(QStringLiteral("POSTillMaster"));
    open.set(QStringLiteral("Name"), v.sot_CashierName)
        .set(QStringLiteral("OpenFloat"), v.sot_OpenFloat)
        .set(QStringLiteral("CashupNo"), cashupNo)
        .setSecret(QStringLiteral("UnlockKey"), unlockKey)
        .set(QStringLiteral("DateOpen"), date)
        .set(QStringLiteral("TimeOpen"), time)
        .set(QStringLiteral("Status"), QStringLiteral("O"))
        .where(QStringLiteral("CO = ? AND Branch = ? AND TillNo = ? AND Status = ?"),
               {g.SessionCO, g.SessionBranch, g.SessionTillNo, QStringLiteral("C")});
    // A till that is no longer at "C" matches no row, and the one-row requirement then fails the
    // whole batch with kTillAlreadyOpen. In a restart the close's statements stand earlier in the
    // same batch, so the row must have reached "C" by the time this update runs.
    SqlStatement guarded = open;
    batch.add(guarded.requireRows(1, kTillAlreadyOpen));

    // The label takes 28 characters and the number at most 10, so the cut to 50 never shortens a
    // number drawn by sot_DrawCashupNo.
    su_Write_TillAudit(batch, g.SessionTillNo, QStringLiteral("O"),
                       (QStringLiteral("New Unlock Key & CashUpNo : ") + cashup).left(50), unlockKey);
    su_Write_TillAudit(batch, g.SessionTillNo, QStringLiteral("N"), QStringLiteral("Cashier : ") + v.sot_CashierName,
                       unlockKey);

    // The trigger request is shared by the program, so it is cleared before it is filled; a field
    // left from an earlier trigger could otherwise go out with this one.
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = QStringLiteral("POSTLO");
    t.Account = g.SessionTillNo;
    t.StockCode = cashup;
    t.LinkCode = unlockKey;
    t.Description1 = v.sot_CashierName;
    t.DocNo = sp_ShortestText(v.sot_OpenFloat);
    t.Text1 = date + QStringLiteral("  -  ") + time;
    // LinkCode holds the unlock key in this trigger, so it is the field to be named as secret.
    t.SecretFields = {QStringLiteral("LinkCode")};
    if (!svt_Build(batch)) {
        v.sot_ErrorText = kOpenTriggerError + t.ErrorMessage;
        return false;
    }
    return true;
}

// To be called only after the commit is known to be stored: from here on the session globals
// describe the new session.
void sot_Opened(int cashupNo, const QString& unlockKey)
{
    TOpenTillValues& v = sot();
    SysGlobals& g = Glob();
    v.sot_CashupNo = cashupNo;
    v.sot_UnlockKey = unlockKey;
    g.SessionTillStatus = QStringLiteral("O");
    g.SessionCashupNo = cashupNo;
    g.SessionCashierName = v.sot_CashierName;
    // The lock's audit row carries the key of the session it locks.
    g.TillSettings.UnLockKey = unlockKey;
}

namespace {
// The probe selects the key, not just a constant, because the kept record holds the cash-up number
// but no key; sot_SettleKeptOpen takes the key from this row.
TStoreMark openMark(const QString& co, const QString& branch, const QString& tillNo, int cashupNo)
{
    // Only this open's batch gives the till row this cash-up number.
    return TStoreMark::found(SqlStatement(
        QStringLiteral(
            "SELECT UnlockKey FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?"),
        {co, branch, tillNo, cashupNo}));
}

// A false result means "not stored" only when `answered` is true; when the query could not be
// opened, it says nothing about the open.
bool isOpenStored(const TUnsettledCommit& kept, bool& answered)
{
    const TStoreMark mark = openMark(kept.CO, kept.Branch, kept.TillNo, kept.DocNo.toInt());
    TillQuery q(mark.probe);
    answered = q.open();
    return answered && q.next();
}

void reportOpen(const TUnsettledCommit& kept, CommitSettlement answer)
{
    if (answer == CommitSettlement::Stored)
        sfg_ShowMessage(kOpenWasStored.arg(kept.DocNo));
    else if (answer == CommitSettlement::NotStored)
        sfg_ShowMessage(kOpenNotStored.arg(kept.DocNo));
    else if (answer == CommitSettlement::Unknown)
        sfg_ShowWarning(kOpenStillUnknown.arg(kept.DocNo));
}

} // namespace

std::optional<bool> sot_SettleKeptOpen()
{
    TOpenTillValues& v = sot();
    const SysGlobals& g = Glob();
    TUnsettledCommit kept;
    // A kept commit of another kind or of another till is not settled here, and the caller goes on
    // as if none were kept.
    if (!sfg_ReadUnsettledCommit(kept) || kept.Kind != kUnsettledTillOpen || kept.TillNo != g.SessionTillNo)
        return std::nullopt;
    switch (sfg_SettleUnsettledCommit()) {
    case CommitSettlement::Stored: {
        const int cashupNo = kept.DocNo.toInt();
        // The settlement tells only that the open was stored, so the row is read once more for the
        // key. Without it the session would follow an open till whose key it does not know.
        TillQuery q(openMark(kept.CO, kept.Branch, kept.TillNo, cashupNo).probe);
        if (!q.first()) {
            v.sot_ErrorText = Glob().LastErrorText;
            return false;
        }
        v.sot_Notice = kOpenWasStored.arg(kept.DocNo);
        sot_Opened(cashupNo, q.value(0).toString());
        return true;
    }
    case CommitSettlement::Unknown:
        v.sot_OutcomeUnknown = true;
        v.sot_ErrorText = kOpenStillUnknown.arg(kept.DocNo);
        return false;
    default:
        return std::nullopt;
    }
}

bool sot_OpenTill()
{
    TOpenTillValues& v = sot();
    const SysGlobals& g = Glob();
    v.sot_ErrorText.clear();
    v.sot_Notice.clear();
    v.sot_OutcomeUnknown = false;
    v.sot_CashupNo = 0;
    v.sot_UnlockKey.clear();
    // The test is whether a value is held, not whether it is true: a held false (still unknown, or
    // the row unreadable) ends the call just as a held true does. Only nullopt goes on to draw a
    // new number.
    if (const std::optional<bool> kept = sot_SettleKeptOpen())
        return *kept;
    int cashupNo = 0;
    if (!sot_DrawCashupNo(cashupNo))
        return false;
    const QString key = sot_NewUnlockKey();
    SqlBatch batch;
    if (!sot_AppendOpen(batch, cashupNo, key))
        return false;
    switch (sfg_StoreMarked(batch, openMark(g.SessionCO, g.SessionBranch, g.SessionTillNo, cashupNo), true)) {
    case TStoreOutcome::Stored:
        sot_Opened(cashupNo, key);
        return true;
    case TStoreOutcome::NotStored:
        // A failed row requirement gives the exact reason, such as kTillAlreadyOpen; it is empty
        // when the batch failed for another cause, and the database's last error is used.
        v.sot_ErrorText = tData().rowGuardFailure().isEmpty() ? Glob().LastErrorText : tData().rowGuardFailure();
        return false;
    case TStoreOutcome::NotKnown:
        break;
    }
    const QString cashup = QString::number(cashupNo);
    // The kind and till number are what sot_SettleKeptOpen compares, and the cash-up number goes
    // in as the DocNo that isOpenStored searches for.
    sfg_RecordUnsettledCommit(
        {kUnsettledTillOpen, g.SessionCO, g.SessionBranch, g.SessionTillNo, QString(), cashup, QString()});
    v.sot_OutcomeUnknown = true;
    v.sot_ErrorText = kOpenOutcomeUnknown.arg(cashup) + Glob().LastErrorText;
    return false;
}

// srt_RestartTill records its unknown outcomes under this same kind, so this one look-up serves a
// restart as well as a plain open.
void sot_InstallUnsettledOpen() { sfg_SetCommitLookup(kUnsettledTillOpen, isOpenStored, reportOpen); }

} // namespace till
