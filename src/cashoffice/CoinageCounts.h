#pragma once
#include "core/SqlBatch.h"

#include <QList>
#include <QString>

namespace till {

// The coinage counts of a pickup: the company's denominations (SYSCoinMaster), the counts kept
// in POSTillPickUpCount under the till, the cash-up and the pickup's date and time, and their
// totals. Counts of a pickup not stored yet carry the date and time "99999999"; the screen that
// stores the pickup re-keys them in the same unit of work.

inline const QString kPickupInProgress = QStringLiteral("99999999");

struct TCoinRow {
    QString code;
    QString description;
    QString type; // "C" coin, "N" note
    double value = 0;
    qint64 count = 0;
    double amount = 0;
};

struct TCoinTotals {
    double coins = 0;
    double notes = 0;
    double counted = 0;
};

// The denominations of the session company by value, every count 0. False with the reason.
bool scc_ReadDenominations(QList<TCoinRow>& rows, QString& error);

// Puts the saved counts of one pickup into the rows of the same code (the first such row);
// counts of codes without a row are ignored. False with the reason.
bool scc_ReadCounts(int cashupNo, const QString& pickUpDate, const QString& pickUpTime, QList<TCoinRow>& rows,
                    QString& error);

// Each row's amount from its count and value, and the three totals.
TCoinTotals scc_Recalc(QList<TCoinRow>& rows);

// Replaces the pickup's saved counts in one unit of work: the old rows go, and when
// `writeRows` the rows are written (every denomination, zero counts included). Errors are
// shown by the executor; false leaves the earlier counts as they were.
bool scc_SaveCounts(int cashupNo, const QString& pickUpDate, const QString& pickUpTime, const QList<TCoinRow>& rows,
                    bool writeRows);

// Appends the re-keying of the till's work-in-progress counts of a cash-up to the pickup's
// date and time, for the unit of work that stores the pickup.
void scc_AppendRekeyCounts(SqlBatch& batch, int cashupNo, const QString& pickUpDate, const QString& pickUpTime);

} // namespace till
