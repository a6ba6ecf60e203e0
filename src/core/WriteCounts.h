#pragma once
#include <QString>
#include <QtGlobal>

namespace till {

class TtData;

// How many committed batches of `data` wrote `table` (any case). Rows kept from a read stay
// true while it is unchanged. A statement whose table cannot be told (DDL, WITH ...) counts
// for every table.
quint64 sfg_WritesTo(const TtData& data, const QString& table);
// Which connection of the process `data` holds; another after every connect, close or drop.
quint64 sfg_ConnectionId(const TtData& data);

} // namespace till
