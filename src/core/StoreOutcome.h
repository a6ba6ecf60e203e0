#pragma once
#include "core/SqlBatch.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace till {

class TtData;

// What a write after money moved left in the database. A COMMIT can land and still report a
// failure (a failed WAL sync, a lost COMMIT reply): the commit's own answer then decides
// nothing, only the mark the batch wrote does.
enum class TStoreOutcome {
    Stored,
    NotStored,
    NotKnown, // the database cannot tell yet: keep the record, settle it from the mark later
};

// A read that tells whether the batch landed: it finds a row exactly when the batch is
// stored (`storedWhenFound`), or exactly when it is not (a row the batch removes). The mark
// is written in the batch's own transaction: the in-flight record it closes, the document it
// stores, the line it adds.
struct TStoreMark {
    SqlStatement probe;
    bool storedWhenFound = true;

    static TStoreMark found(SqlStatement probe) { return {std::move(probe), true}; }
    static TStoreMark gone(SqlStatement probe) { return {std::move(probe), false}; }
};

// Runs `batch` in one transaction (til_ExecSQL: rolled back and reported on failure) and
// answers what it left. After a COMMIT of unknown outcome the mark is read on a connection
// opened anew (SQLite) or once the lost session has ended (PostgreSQL). Callers reverse,
// re-send or write again only on NotStored. `showErr` shows the executor's dialog for a batch
// surely not stored; what an unknown commit came to is the caller's to tell.
TStoreOutcome sfg_StoreMarked(SqlBatch& batch, const TStoreMark& mark, bool showErr);
TStoreOutcome sfg_StoreMarked(TtData& data, SqlBatch& batch, const TStoreMark& mark, bool showErr);
// The same, with the rows the batch returns (RETURNING) appended to `returned` when it committed
// cleanly; stored after a COMMIT of unknown outcome, they are not known and `returned` stays.
TStoreOutcome sfg_StoreMarked(TtData& data, SqlBatch& batch, const TStoreMark& mark, bool showErr,
                              QList<QSqlRecord>* returned);

// Reads a mark on its own (the next screen or sale start settling a record left NotKnown).
TStoreOutcome sfg_ReadStoreMark(const TStoreMark& mark);
TStoreOutcome sfg_ReadStoreMark(TtData& data, const TStoreMark& mark);

// The marks most batches carry.
// The till's in-flight record of `kind` and `reference`, gone when the batch removed it.
TStoreMark sfg_InFlightGoneMark(const QString& kind, const QString& reference);
// The same record, with `status` once the batch set it.
TStoreMark sfg_InFlightStatusMark(const QString& kind, const QString& reference, const QString& status);
// A stored document of the till (DOCHeader by company, branch, till, type and number).
TStoreMark sfg_DocumentMark(const QString& txTp, const QString& docNo);

QString sfg_StoreOutcomeName(TStoreOutcome outcome);

} // namespace till
