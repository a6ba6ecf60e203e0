#pragma once
#include "core/SqlBatch.h"

#include <QDateTime>
#include <QString>

#include "core/SqlBatch.h"

namespace till {

// The till's own control rows: its status and audit trail, the till server's heartbeat and
// the request counts, the promotion flag, running-total rounding, unfinished pick-up counts,
// the void counter and the live row the monitor program reads. Company and branch are the
// session's; "the till" is SessionTillNo unless a till number is passed.
//
// Writers run their one statement as a unit of work of their own and answer whether it
// committed; where noted the executor's error dialog is shown on failure.

// Sets the till's Status ("O", "C", "X"); on success SessionTillStatus follows. With dialog.
bool su_Set_TillStatus(const QString& tillNo, const QString& status);
// One POSTillAudit row ("O" "Open Till" on unlock, "X" "Lock the Till" on lock). With dialog.
bool su_Write_TillAudit(const QString& tillNo, const QString& functionCode, const QString& details,
                        const QString& unlockKey);
// Rounds every running total and count of the till to 2 places. No dialog.
bool su_Round_TillTotals();

// The same statements added to a caller's unit of work, so they commit with its rows or not
// at all. The unlock key is bound as a secret wherever it is written.
void su_Set_TillStatus(SqlBatch& batch, const QString& tillNo, const QString& status);
void su_Write_TillAudit(SqlBatch& batch, const QString& tillNo, const QString& functionCode, const QString& details,
                        const QString& unlockKey);
void su_Round_TillTotals(SqlBatch& batch);
// Deletes the till's pick-up counts still being counted, of one cash-up or (0) of all.
// With dialog.
bool su_Clear_PickUpCount(int cashupNo);
// Adds one to the till's VoidCount. With dialog.
bool su_Add_VoidCount();
// The same in the caller's unit of work, so the count commits with the voids it counts.
void su_Add_VoidCount(SqlBatch& batch);

// What the monitor row shows of the open document.
struct TMonitorDocument {
    QString TxTp;
    QString DocNo; // the working number
    double Tendered = 0;
    double Change = 0;
};
inline const QString kMonitorRecKey = QStringLiteral("MONITOR2");
// Writes the single SYSMonitor2 row: inserted the first time, updated afterwards. Process
// words: "SALE", "TENDER", "CHANGE", "CARD" (card flag "Y"), "COMPLETE". With dialog.
bool su_Write_Monitor2(const QString& process, const QString& cardFlag, const TMonitorDocument& doc);
// The same row added to the unit of work of the action it reports, which writes at that
// moment anyway: it is not read first. A batch that ends up holding nothing but such rows is
// committed through su_Write_Monitor2Alone.
void su_Write_Monitor2(SqlBatch& batch, const QString& process, const QString& cardFlag, const TMonitorDocument& doc);
// Commits `monitor` (rows of su_Write_Monitor2(batch, ...) only) unless the row already says
// what its last one says; empties it. With dialog.
bool su_Write_Monitor2Alone(SqlBatch& monitor);
// Whether the row already says it (a read).
bool su_Monitor2Holds(const QString& process, const QString& cardFlag, const TMonitorDocument& doc);
// Draws the next number of the SYSNumbers counter (`modCode`, `key`) into `number` and writes
// the monitor row showing it as the working number, in one commit: a new sale's number and
// the row that shows it. `doc.DocNo` is ignored. On failure nothing is drawn or written,
// `number` is "0" and LastErrorText says why; no dialog.
bool su_Write_Monitor2WithNewNumber(const QString& process, const QString& cardFlag, const TMonitorDocument& doc,
                                    const QString& modCode, const QString& key, QString& number);

// Readers answer false when the read failed, the reason in LastErrorText.

// "OK" (open today, or locked), "NOT CLOSED" (open since another day), "CLOSED", or "ERROR"
// when the till has no row (LastErrorText "No TILL Record Found: " + till).
bool su_Check_Till_Status(QString& result);
// "O" when the till's row for that cash-up is open, otherwise "C".
bool su_Check_Cashup_Status(int cashupNo, QString& result);

// Whether a heartbeat written at serverDate/serverTime ("yyyy/mm/dd", "hh:mm:ss") is still
// alive at `now`: a date before today is down; otherwise alive while at most
// `intervalSeconds` have passed since serverTime (a later date counts as today).
bool su_HeartbeatAlive(const QString& serverDate, const QString& serverTime, const QDateTime& now, int intervalSeconds);
// The server-check interval of the configuration, 10 seconds when unset or not a number.
int su_ServerCheckSeconds();

// Whether the till server is alive (this machine's SysControl row). When alive, DocBufInt[0]
// holds the waiting requests and DocBufInt[1] the failed ones; both are 0 otherwise. A row
// flagged ParamUpdate "Y" rebuilds the session first (on every check while it stays "Y").
bool su_Check_Server(bool& alive);
// Whether new promotions were flagged on this machine's SysControl row; the flag is reset
// to "N" when it was set.
bool su_Check_PromoUpdate(bool& flagged);

} // namespace till
