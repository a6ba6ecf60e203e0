#pragma once
#include "core/DataUTIL.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace till {

// Counters of SYSNumbers, one per (session company, session branch, module, key). A counter
// that does not exist yet hands out -9999999 first, then -9999998 and so on.
//
// Draws the next number of the counter into `number`. The draw is one transaction of its
// own (it never touches a caller's batch): two tills drawing at once never get the same
// number. False (number "0") with the reason in LastErrorText; no dialog is shown.
bool sld_GenerateNumber(const QString& modCode, const QString& key, QString& number, TtData& data = tData());

// Notes that the counter handed out a number on `data`'s connection: the draws added to a
// batch then leave out its seed insert. Callers note it after a batch's draw returned its row.
void sld_NoteCounterExists(const QString& modCode, const QString& key, const TtData& data = tData());

// Adds the draw sld_GenerateNumber makes to `batch`, so that it commits with the caller's
// statements: its one returned row holds the number (the seed insert, when there is one, returns none). Several
// draws in one batch return their numbers in the order they were added.
void sld_AddNumberDraw(const QString& modCode, const QString& key, SqlBatch& batch);

// Adds the draw of the counter's next number to `batch`: its one returned row holds the
// number. The increment requires a number that fits an integer: past that range the batch
// fails and draws nothing (sld_GenerateNumber then names the number).
void sld_AddIntegerNumberDraw(const QString& modCode, const QString& key, SqlBatch& batch);

// Adds the same draw as sld_AddIntegerNumberDraw, but one that never fails the batch: past
// that range it draws nothing and returns no row. Its returned row's one column is named
// `column`, so the caller tells it from the batch's other returned rows.
void sld_AddNumberDrawWithinRange(const QString& modCode, const QString& key, const QString& column, SqlBatch& batch);

// The counter a completed document's final number comes from: cash and account sales share
// "POSCSH", cash and account returns share "POSCSR", every other type has its own.
QString su_DocNoKey(const QString& txTp);

// True in `isFree` when no stored document of the debtor branch has the type and number.
// False when the read failed, the reason in LastErrorText.
bool su_Check_DuplicateDocNo(const QString& txTp, const QString& docNo, bool& isFree);
// True when su_Check_DuplicateDocNo found the number free last, on this connection, with no
// commit of it writing DOCHeader since: the stored header's own check would read the same.
bool su_KnownFreeDocNo(const QString& co, const QString& branch, const QString& txTp, const QString& docNo);

// The final number of the open document of type `txTp` on till `tillNo` (blank: the
// session's): the trimmed till number followed by the counter's next value, re-drawn while
// the number is already stored (at most five candidates). On true the number is in
// DocBufStr[0] and `docModCode`, when given, gets the counter's module (the key's first three
// letters). On false LastErrorText says why.
bool su_Generate_DocNo(const QString& txTp, const QString& tillNo = QString(), QString* docModCode = nullptr);

// The final number su_Generate_DocNo would give, taken in the caller's unit of work instead
// of a commit of its own: the counter is read, the first free candidate chosen as
// su_Generate_DocNo chooses it (into DocBufStr[0]), and `claim` gets the counter's move to it,
// which requires the counter still to stand where it was read. Should another drawer move it
// first, the claim fails the caller's batch with su_DocNoClaimLost() as the row guard's
// reason (TtData::rowGuardFailure), and the caller draws the number on its own. False with
// LastErrorText when the counter or the stored documents cannot be read, or no candidate is
// free; nothing is added then.
bool su_ClaimDocNo(const QString& txTp, SqlBatch& claim);
const QString& su_DocNoClaimLost();

// Adds the draw of su_Generate_DocNo's first candidate to `batch`, so that it commits with the
// caller's statements; su_FinishDocNoDraw then makes the number of it.
void su_AddDocNoDraw(const QString& txTp, SqlBatch& batch);

// The final number from a draw su_AddDocNoDraw added, `rows` being the batch's returned rows
// (the draw's at `at`): the same number su_Generate_DocNo gives, into DocBufStr[0], the taken
// candidate followed by those su_Generate_DocNo draws on its own. False with LastErrorText
// when no number came back, the duplicate check failed or no candidate was free.
bool su_FinishDocNoDraw(const QString& txTp, const QList<QSqlRecord>& rows, int at = 0,
                        const QString& tillNo = QString());

} // namespace till
