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

} // namespace till
