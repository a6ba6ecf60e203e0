#pragma once
#include "core/schema/Schema.h"

#include <QList>
#include <QString>
#include <utility>

namespace till {

// The double nearest to the value written with 15 significant digits: what the document
// records store for every amount and quantity, as the till always has.
double sfg_FifteenDigits(double value);

// Statement pieces for copies made inside the database that must store what the document
// records would; each engine's form is kept here.
// `expr` (a number, NULL as 0) as sfg_FifteenDigits gives it.
QString sfg_SqlFifteenDigits(SqlEngine engine, const QString& expr);

// True when each text column of `texts` holds at most its number of bytes as UTF-8, so at
// most that many characters in any count (a NULL fits).
QString sfg_SqlTextsFit(SqlEngine engine, const QList<std::pair<QString, int>>& texts);

// True when `column` already holds the value of one "?" exactly: null-safe, texts compared
// letter for letter (not in the columns' case-blind way), numbers of the kind.
QString sfg_SqlHoldsValue(SqlEngine engine, const QString& column, ColKind kind);
// The same against the expression `value` (another column, "excluded.X") in place of the "?".
QString sfg_SqlHoldsValue(SqlEngine engine, const QString& column, ColKind kind, const QString& value);

// The functions the SQLite forms call, registered on each connection.
inline constexpr const char* kSqliteFifteenDigits = "till_fifteen_digits";
inline constexpr const char* kSqliteTextsFit = "till_texts_fit"; // (text, bytes, text, bytes ...)

} // namespace till
