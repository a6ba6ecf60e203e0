#pragma once
#include "core/schema/Schema.h"

#include <QString>
#include <QVector>

namespace till {

// One column of a temporary report table. Kinds: "C" text of `size` characters, "X" long
// text, "F" float, "M" money, "I" integer, "P" picture.
struct TempColumnDef {
    QString name;
    QString kind;
    int size = 0;
};

// A name the layer may put into DDL: a letter, then letters, digits or "_", 63 characters at
// most (the longest name both engines keep whole). Names cannot be bound like values.
bool sfg_IsTempTableIdentifier(const QString& name);
bool sfg_IsTempColumnKind(const QString& kind);

// CREATE TEMPORARY TABLE of the connection, with RecID counting from 1, then the columns in
// order. The names and kinds must have passed the checks above.
QString sfg_CreateTempTableDDL(const QString& table, const QVector<TempColumnDef>& columns, SqlEngine engine);
// Drops the connection's temporary table of that name when there is one; never a table of
// the till database itself.
QString sfg_DropTempTableDDL(const QString& table, SqlEngine engine);

} // namespace till
