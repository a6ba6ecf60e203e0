#pragma once
#include "core/SqlBatch.h"

#include <functional>

namespace till {

class TtData;

// Hands every statement `data` runs, with its values, to `tap` just before it runs, and each
// unit of work's BEGIN IMMEDIATE and COMMIT (SQLite) as statements without values; an empty
// tap ends it. One connection at a time: for benchmarks that model the same work.
using TStatementTap = std::function<void(const SqlStatement&)>;
void sfg_SetStatementTap(const TtData& data, TStatementTap tap);

} // namespace till
