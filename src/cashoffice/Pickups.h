#pragma once
#include "cashoffice/CashupTotals.h"
#include "core/SqlBatch.h"

#include <QList>
#include <QString>

namespace till {

// The moves of the pickup screens without widgets: a till pickup (new, or an amend that
// replaces a pickup of the open cash-up), a management pickup of a force-closed session's
// cash-office record, and the recycler's refill of the opening float. Each move is one unit of
// work: its rows, the till row's change, its trigger rows and the caller's rows that must commit
// with it (the cash unit's log row), so it is stored whole or not at all. They show nothing.

// One stored pickup row, as the amend and the lists read it.
struct TPickupRow {
    qint64 recId = 0;
    QString tillNo;
    int cashupNo = 0;
    QString pickUpDate, pickUpTime;
    TTenderValues amounts{};
    double total = 0;
};

enum class PickupRead { Found, Missing, Failed };

// The session company's and branch's POSTillPickUps row by its RecID.
PickupRead spk_ReadPickup(qint64 recId, TPickupRow& row, QString& error);

struct TPickupMove {
    TTenderValues amounts{};
    bool coinageCaptured = false; // work-in-progress counts of the cash-up become the pickup's
    QString cofTillNo;
    const TPickupRow* amended = nullptr; // the pickup it replaces
};

struct TPickupOutcome {
    QString pickUpDate, pickUpTime;
    double total = 0;
    QString code; // on failure: the screen's error code
    QString reason; // on failure
    // On failure: the commit left its outcome unknown; the pickup may be stored and is not
    // entered again until the cash-up's pickups show whether it is.
    bool outcomeUnknown = false;
};

inline const QString kPickupOutcomeUnknown = QStringLiteral(
    "Whether the pickup was stored is not known: the till's database did not confirm it. Do not enter it again: "
    "once the database answers, the cash-up's pickups show whether it is there.\r");

// How refusals of amounts out of range name the totals (each tender by its column).
inline const QString kPickupTotalName = QStringLiteral("The pickup total");
inline const QString kRefillAmountName = QStringLiteral("The refill amount");
inline const QString kRefilledFloatName = QStringLiteral("The float after the refill");

inline const QString kPickupGone = QStringLiteral("The pickup being amended is no longer stored");
inline const QString kPickupTillNotOpen = QStringLiteral("Till is not open on this Cashup");

// Stores a till pickup of the session's open cash-up. An amend removes the old row, its share
// of Pickups and queues "POSPUD" in the same unit of work; the old pickup's counts move to the
// new pickup. `withRows` (the cash unit's log row) commits with it. False: nothing stored
// (an amount that is not a number, negative or above kMaxCashOfficeAmount is refused first,
// with an empty code).
bool spk_StorePickup(const TPickupMove& move, const SqlBatch& withRows, TPickupOutcome& outcome);

// The management pickup of the cash-office record `cofRecId` (cash-up `cashupNo`). The record
// must still be pending ("O"): one that is "Pickup DONE" stores nothing.
inline const QString kCofAlreadyPickedUp = QStringLiteral("This Cashup was already picked up (Pickup DONE)");
bool smp_StorePickup(qint64 cofRecId, int cashupNo, const TTenderValues& amounts, const QString& cofTillNo,
                     const SqlBatch& withRows, TPickupOutcome& outcome);

// The recycler's refill: `amount` added to the session till's OpenFloat with its "N" audit row
// and "POSTLO". False with the code ("101T-004" ... "101T-006", or "" for the write) and reason.
bool sgr_RefillFloat(double amount, double& newFloat, QString& code, QString& reason);

// The session till's pickups of one cash-up, by time. False with the reason.
bool spk_ReadCashupPickups(int cashupNo, QList<TPickupRow>& rows, QString& error);

// One cash-office record of the management pickup list.
struct TCofRecord {
    qint64 recId = 0;
    QString tillNo;
    int cashupNo = 0;
    QString cashupDate;
    QString status; // "O" pending, "C" picked up
    TTenderValues amounts{};
    double totalValue = 0; // the ten tender columns added up
    QString pickUpDate, pickUpTime;
};

// The 200 newest records of the session branch (all tills), newest cash-up first.
bool smp_ReadRecords(QList<TCofRecord>& records, QString& error);

// The sum of the ten amounts, rounded to cents.
double spk_Total(const TTenderValues& amounts);

} // namespace till
