#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include <QDate>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace till {

// The history grid's columns; from RecipientType on they are hidden.
enum TCelbuxHistoryColumn : int {
    hcDateTime,
    hcType,
    hcAmount,
    hcFrom,
    hcFromType,
    hcRecipient,
    hcState,
    hcRecipientType,
    hcTID,
    hcComms,
    hcReverseID,
    hcConfirmID,
    hcReference,
    hcMetadata,
    hcObject,
    hcColumnCount
};
const QStringList& sch_HistoryHeaders();
// The type filter's choices, "All" first.
const QStringList& sch_HistoryTypes();

// One transaction of the service's list as the grid stores it: "Date Time", the amount in
// currency units as "%.2f", the element itself as ASCII JSON in the last column.
struct TCelbuxHistoryRow {
    QStringList cells;
    double Amount = 0;
};

// Reads the list into rows in its order: a text member absent or null is empty, a number or
// Boolean its JSON text; "Amount" (cents) and "Comms" a whole 32-bit number or a text holding
// one, else 0. An element that is not an object stops the reading: false with `error`, the
// rows read before it kept in `rows`.
bool sch_ReadTransactionList(const QJsonArray& list, QList<TCelbuxHistoryRow>& rows, QString& error);

// The request of one search: the first 100 of the range and type, no paging. True with the
// service's list; false with the client's text.
bool sch_ViewPayments(const TCelbuxSettings& settings, const QDate& from, const QDate& to, const QString& type,
                      QJsonArray& list, QString& error);
inline constexpr int kHistoryLimit = 100;

// "Date Time" as the details screen shows it ("09:05 March 04 2026"); empty when the text is
// not a date yyyy/mm/dd with a time hh:mm (seconds allowed).
QString FormatTransactionDate(const QString& text);

// What the grid shows for a stored text: "S" and "M" of the party types as "Subscriber" and
// "Merchant" (any case), an amount as the symbol, a blank and the grouped number.
QString sch_ShownPartyType(const QString& stored);
QString sch_ShownAmount(const QString& stored, const QString& symbol);

// Whether REVERSE NOW is offered: the reversible types, not yet reversed (any case).
bool sch_CanReverse(const QString& type, const QString& state);

// One listed transaction as the details screen holds it.
struct TCelbuxListed {
    QString TID, Type, State, Reference, CCYCode;
    double Amount = 0;
};

// REVERSE NOW without widgets: a supervisor's word (TIL 7, forced log-in) whatever the
// user's own right, the service's reversal and its confirmation, then the audit row. No
// document or till total is written.
class TCelbuxReversal {
public:
    explicit TCelbuxReversal(const TCelbuxSettings& settings) : m_settings(settings) {}

    // Asks a supervisor; true when one authorised (named in Supervisor).
    bool Authorise(const TCelbuxListed& listed);

    enum class Outcome {
        NotAuthorised, // no supervisor authorised: nothing sent, nothing written
        Refused, // the service refused or did not answer; a release was sent
        NotConfirmed, // accepted, but its confirmation failed
        Reversed
    };
    // The reversal and its confirmation, then the audit row; only after Authorise.
    Outcome Reverse(const TCelbuxListed& listed);

    // What the reversal sent and got.
    QString Supervisor, Reference, TransactionId, Response, ErrorText;
    // Set when the audit row could not be written, with the reason.
    QString AuditError;

private:
    void audit(const TCelbuxListed& listed, Outcome outcome, bool answered);

    TCelbuxSettings m_settings;
};

inline const QString kReversalTxTp = QStringLiteral("POSWLR");
inline const QString kReversalAccessModule = QStringLiteral("TIL");
inline constexpr int kReversalAccessNo = 7;
inline const QString kReversalNoTransaction = QStringLiteral("There is no transaction to view: search for one first.");
inline const QString kReversalUnreadableDate =
    QStringLiteral("The transaction's date \"%1\" does not read as yyyy/mm/dd hh:mm, so it cannot be viewed.");
inline const QString kReversalNotAuthorised =
    QStringLiteral("A Celbux reversal needs a supervisor's authorisation: nothing was sent.");
inline const QString kReversalNotAudited =
    QStringLiteral("The Celbux reversal could not be written to the till's audit trail.\r%1");

} // namespace till
