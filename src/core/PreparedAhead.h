#pragma once
// A PostgreSQL connection prepares each statement the first time it runs it, and the server
// reads the catalogue of every table it names then: the first sale of a session made one round
// trip and a cold look-up more per statement, several times the hundredth sale's time. The
// texts the till kept prepared are written down when it stops, and the next session prepares
// them while the log-in window waits for the cashier. SQLite prepares in microseconds: nothing
// is written or prepared there.

#include <QString>
#include <QStringList>

namespace till {

class TtData;

// The file the kept statements are written to, in the program's SQL folder.
QString sfg_KeptStatementsFile();
// Writes the texts `data` keeps prepared (PostgreSQL only); an older list is replaced.
void sfg_RememberKeptStatements(TtData& data);
// The texts of the file that may be prepared: reads and row writes of one statement each,
// at most as many as a connection keeps. Anything else in it is left out.
QStringList sfg_ReadKeptStatements();
// Prepares those texts on `data` a few at a time from the event loop, so a window that waits
// for the cashier stays answering; never while a unit of work is open, and not on a
// connection made meanwhile. Nothing is run; then the server plans each of them and opens
// its tables, as their first runs would, and the stored documents' triggers are fired once.
void sfg_PrepareAheadWhileWaiting(TtData& data);
// The stored documents' triggers (the cash-up's running totals) as a sale fires them, once,
// in a unit of work rolled back: PL/pgSQL compiles a trigger function and plans its
// statements at its first firing in a session, and reads their tables' catalogue then, which
// the first sale would pay. Nothing is kept and no till's key is written. The last step of
// the preparing above; true when each write was taken (PostgreSQL only).
bool sfg_FireDocumentTriggersOnce(TtData& data);
// Ends what is still to be prepared on `data` (its module is going away).
void sfg_EndPrepareAhead(const TtData& data);
// Whether the last of those is not done yet.
bool sfg_StillPreparingAhead();

} // namespace till
