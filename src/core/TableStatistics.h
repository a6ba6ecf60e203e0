#pragma once
#include <QString>
#include <QStringList>

namespace till {

class TtData;

// Has the engine gather the planner's statistics of `tables` (till tables only; names are
// checked, never bound). A bulk fill calls it for what it filled: without statistics
// PostgreSQL plans the item look-ups of the first sales after an import on the wrong index.
// False with the engine's reason in `error`.
bool sfg_AnalyzeTables(TtData& data, const QStringList& tables, QString* error = nullptr);
// The same for every till table that holds rows (the working tables of a new database hold
// none and keep the engine's defaults).
bool sfg_AnalyzeFilledTables(TtData& data, QString* error = nullptr);

// A working table fills from empty while one sale grows, long before autovacuum looks at it,
// and without statistics PostgreSQL's kept plans reach the sale's lines of one item through
// the sale's key alone, walking every line. So when the open document's rows in `table` reach
// 100 and again 1,000, its statistics are gathered (once per connection each; a plan made
// before is made again). SQLite plans without them: nothing is run there. Gathering changes
// no row; should it fail, the sale goes on as before.
void sfg_NoteWorkingRows(TtData& data, const char* table, qsizetype rows);

} // namespace till
