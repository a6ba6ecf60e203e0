#pragma once
#include "core/DataUTIL.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace till {

// The rows of one read, held in memory.
struct ReadRows {
    QStringList columns;
    QVector<QVector<QVariant>> rows;
};

// Runs one statement that the database itself must not let write: inside a read-only
// transaction on PostgreSQL, with query_only set on SQLite while it reads. For statements
// whose text comes from configuration (report definitions) rather than from the code.
// False with the engine's reason in `error` when it was refused or failed.
bool sfg_ReadOnlyQuery(const QString& sql, ReadRows& out, QString& error, TtData& data = tData());

} // namespace till
