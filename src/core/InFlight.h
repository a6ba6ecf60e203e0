#pragma once
#include "core/SqlBatch.h"

#include <QList>
#include <QString>
#include <functional>

namespace till {

// One outside money request that has left the till and whose outcome is not recorded yet
// (SysInFlightRequests). It names the request, never a payment card.
struct TInFlightRequest {
    qint64 RecID = 0;
    QString Kind; // "CARD", ...
    QString Issuer; // the peer: "TJ", ...
    QString Reference; // the request's own reference at the peer
    QString TxTp;
    QString TempDocNo;
    QString TranType; // the peer's transaction code
    double Amount = 0;
    double CashBack = 0;
    QString Status; // "S" sent, "R" a reversal was tried and not confirmed, "A" approved with its payment row,
        // "C" confirmed by the service (two-phase peers), "P" recorded and not known to have
        // left, "K" kept for support
    QString ReqDate, ReqTime;
    QString Message;
    QString TransactionID; // the peer's identifier of the transaction, once it gave one
    // The loyalty card a loyalty request was sent for (a membership number, never a payment
    // card): what a redeem left behind is reversed on. Shown and logged only masked.
    QString MemberCard;
};

inline const QString kInFlightSent = QStringLiteral("S");
// Recorded before it leaves (a kind that records so): only its answer, or an answer lost after
// it left, says it went. A till stopped meanwhile cannot tell whether it left.
inline const QString kInFlightRecorded = QStringLiteral("P");
// Its fate is not known to the till: named once, kept for support, never sent or reversed again.
inline const QString kInFlightKept = QStringLiteral("K");
inline const QString kInFlightReversalOpen = QStringLiteral("R");
// Approved and its payment row written to the working document: kept until the sale commits.
inline const QString kInFlightApproved = QStringLiteral("A");
// A two-phase peer confirmed the move; its record is not written yet.
inline const QString kInFlightConfirmed = QStringLiteral("C");

// Commits the row for this till (a unit of work of its own) before the request leaves.
// False with LastErrorText: the request must then not be sent.
bool sfg_RecordInFlight(const TInFlightRequest& request);
// The same row added to the caller's unit of work, which must commit before the request leaves.
void sfg_AddInFlightRecord(SqlBatch& batch, const TInFlightRequest& request);

// Adds the removal of the till's row of that kind and reference to the caller's unit of work
// (the payment row goes in the same one).
void sfg_ClearInFlight(SqlBatch& batch, const QString& kind, const QString& reference);

// Adds the marking of the till's row as approved (its payment row goes in the same unit of
// work); the row then stays until the document holding that payment is stored.
void sfg_MarkInFlightApproved(SqlBatch& batch, const QString& kind, const QString& reference);

// Adds the removal of the till's approved rows of the working document `tempDocNo` to the
// caller's unit of work: the one that stores that document.
void sfg_ClearApprovedInFlight(SqlBatch& batch, const QString& tempDocNo);
// The till's approved rows of the working document `tempDocNo`, every kind, oldest first.
// False with LastErrorText when the read failed.
bool sfg_ReadApprovedInFlight(const QString& tempDocNo, QList<TInFlightRequest>& rows);
// Adds the parting of the till's row from its working document to the caller's unit of work:
// its payment row left that document, so storing it must not clear the row, and the row is
// settled as one left behind.
void sfg_DetachInFlight(SqlBatch& batch, const QString& kind, const QString& reference);

// Settles the till's approved rows (payments of a document about to be emptied) through the
// settler each kind installs (cards, wallets, loyalty, ...); a kind without one, or without
// such rows, is left alone and its rows stay for its next screen. A settler installed with
// `sentRowsToo` also runs for rows still "S" or "P" (requests a stopped till left unanswered).
void sfg_SetInFlightSettler(const QString& kind, std::function<void()> settler, bool sentRowsToo = false);
// The card payments' settler.
void sfg_SetInFlightSettler(std::function<void()> settler);
void sfg_SettleInFlight();
bool sfg_HasInFlightSettler(const QString& kind);

// Removes the row on its own; false with LastErrorText.
bool sfg_ClearInFlight(const QString& kind, const QString& reference);

// Marks the row's reversal as not confirmed, with the reason.
bool sfg_MarkInFlight(const QString& kind, const QString& reference, const QString& status, const QString& message);

// Sets the row's status and the peer's transaction identifier (a unit of work of its own).
bool sfg_MarkInFlightTransaction(const QString& kind, const QString& reference, const QString& status,
                                 const QString& transactionId);
// The same, added to the caller's unit of work.
void sfg_MarkInFlightTransaction(SqlBatch& batch, const QString& kind, const QString& reference, const QString& status,
                                 const QString& transactionId);

// The till's rows of that kind, oldest first. False with LastErrorText when the read failed.
bool sfg_ReadInFlight(const QString& kind, QList<TInFlightRequest>& rows);

} // namespace till
