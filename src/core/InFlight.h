#pragma once
#include "core/SqlBatch.h"

#include <QList>
#include <QString>

namespace till {

// One outside money request that has left the till and whose outcome is not recorded yet
// (SysInFlightRequests). It names the request, never the card.
struct TInFlightRequest {
    qint64 RecID = 0;
    QString Kind;       // "CARD", ...
    QString Issuer;     // the peer: "TJ", ...
    QString Reference;  // the request's own reference at the peer
    QString TxTp;
    QString TempDocNo;
    QString TranType;   // the peer's transaction code
    double Amount = 0;
    double CashBack = 0;
    QString Status;     // "S" sent, "R" a reversal was tried and not confirmed
    QString ReqDate, ReqTime;
    QString Message;
};

inline const QString kInFlightSent = QStringLiteral("S");
inline const QString kInFlightReversalOpen = QStringLiteral("R");

// Commits the row for this till (a unit of work of its own) before the request leaves.
// False with LastErrorText: the request must then not be sent.
bool sfg_RecordInFlight(const TInFlightRequest& request);

// Adds the removal of the till's row of that kind and reference to the caller's unit of work
// (the payment row goes in the same one).
void sfg_ClearInFlight(SqlBatch& batch, const QString& kind, const QString& reference);

// Removes the row on its own; false with LastErrorText.
bool sfg_ClearInFlight(const QString& kind, const QString& reference);

// Marks the row's reversal as not confirmed, with the reason.
bool sfg_MarkInFlight(const QString& kind, const QString& reference, const QString& status, const QString& message);

// The till's rows of that kind, oldest first. False with LastErrorText when the read failed.
bool sfg_ReadInFlight(const QString& kind, QList<TInFlightRequest>& rows);

} // namespace till
