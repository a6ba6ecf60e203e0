#pragma once
#include "core/schema/AmountLimit.h"

#include <QSqlRecord>
#include <QString>

namespace till {

// The session till's POSTillMaster row as a screen or a session routine reads it, fresh each
// time: the branch may have changed it since.
struct TTillRow {
    QSqlRecord values; // every column, by name
    QString str(const QString& column) const;
    double dbl(const QString& column) const;
    int integer(const QString& column) const;
    qint64 recId() const;
};

enum class TillRowRead { Found, Missing, Failed };

// Reads the row of (SessionCO, SessionBranch, SessionTillNo); on Failed `error` holds the
// database's reason.
TillRowRead sco_ReadTillRow(TTillRow& row, QString& error);

// The ten tender columns in their order in the till row and the cash-office tables.
const QStringList& sco_TenderColumns();

// The largest float or amount the cash office takes: what the till's money fields hold.
inline constexpr double kMaxCashOfficeAmount = 99999999.99;
static_assert(kMaxCashOfficeAmount <= kLargestStoredAmount, "the cash office stores what its columns keep");

// The refusal of an amount a cash-office move is to store (not a number, negative, above
// kMaxCashOfficeAmount), named by `label`; empty when it may stand. The moves check again
// what their screens read, for callers without a screen.
QString sco_CheckAmount(double value, const QString& label);

} // namespace till
