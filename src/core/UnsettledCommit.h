#pragma once
#include <QString>

#include <functional>

namespace till {

// A unit of work whose COMMIT failed with an unknown outcome (TtData::commitOutcomeUnknown):
// it may be stored or not. What identifies it is kept in a file of the program's SQL folder
// until the database tells which, so neither the cashier nor the next start takes a stored
// sale (or cash-up close) for lost, or a lost one for stored.
struct TUnsettledCommit {
    QString Kind; // kUnsettledSale, kUnsettledCashupClose
    QString CO, Branch, TillNo;
    QString TxTp; // a sale's type
    QString DocNo; // a sale's drawn number; a close's cash-up number
    QString WorkingDocNo; // a sale's working number
};

inline const QString kUnsettledSale = QStringLiteral("SALE");
inline const QString kUnsettledCashupClose = QStringLiteral("CASHUPCLOSE");

enum class CommitSettlement {
    NothingKept, // no unit of work waits
    Stored,
    NotStored,
    Unknown, // the database does not answer yet (or nothing can look this kind up)
};

// Keeps `commit` (replacing any kept before); false when the file cannot be written.
bool sfg_RecordUnsettledCommit(const TUnsettledCommit& commit);
// True with the kept unit of work in `commit`.
bool sfg_ReadUnsettledCommit(TUnsettledCommit& commit);
void sfg_ForgetUnsettledCommit();

// Looks a kept unit of work of one kind up (false in `answered` when the look-up failed) and
// answers whether it is stored. The subsystem that stores that kind installs it, with what
// tells the cashier the answer when the till starts (a stored sale's slip is printed there).
using CommitLookup = std::function<bool(const TUnsettledCommit& commit, bool& answered)>;
using CommitReport = std::function<void(const TUnsettledCommit& commit, CommitSettlement answer)>;
void sfg_SetCommitLookup(const QString& kind, CommitLookup lookup, CommitReport report = {});

// A lookup for a unit of work that stores one document (TxTp, DocNo): whether DOCHeader holds it.
bool sfg_IsKeptDocumentStored(const TUnsettledCommit& commit, bool& answered);

// Settles the kept unit of work: looks it up (making the link again when it was lost; on
// SQLite only after the connection that met the failed COMMIT was closed and opened again),
// and forgets it once the database said Stored or NotStored. `settled` receives what was kept.
// It tells the cashier nothing: the caller says what the answer means for its work.
CommitSettlement sfg_SettleUnsettledCommit(TUnsettledCommit* settled = nullptr);
// The same, then the kind's report tells the cashier (the start of the till).
CommitSettlement sfg_SettleAndReportUnsettledCommit();
// The kind's report of an answer already had.
void sfg_ReportUnsettledCommit(const TUnsettledCommit& commit, CommitSettlement answer);

} // namespace till
