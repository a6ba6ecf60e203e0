#pragma once
#include "core/SqlBatch.h"

#include <QSqlError>
#include <QString>

namespace till {

class TtData;

// What the database layer's own units share (DataUTIL.cpp, KeptStatements.cpp,
// TillQuery.cpp); callers use DataUTIL.h.
namespace dbinternal {
// A driver's error as one line: the database's text, with the driver's before it.
QString errorText(const QSqlError& e);
// Hands the statement to the statement tap when `data` is the connection it watches.
void tapped(const TtData* data, const SqlStatement& statement);
// A new connection for `data`: what was counted of the one before no longer holds.
void newConnection(const TtData& data);
} // namespace dbinternal

} // namespace till
