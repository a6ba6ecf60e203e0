#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include "core/StoreOutcome.h"

#include <QString>

namespace till {

// The wallet cash-office document's number from the drawn number: BRANCH 62 not "N" puts the
// till number before it (`exact62`: only "N" itself leaves it out, else any case); BRANCH 70
// "T" appends the till, "Y" the year, "P" its last two digits, in any case.
QString scw_DocNo(const QString& number, const QString& tillNo, const QString& branch62, const QString& branch70,
                  bool exact62, int year);

// Whether the branch has the number series of the wallet document type (POS, `txTp`): one
// that was never set up would number the document -9999999. Asked before any money moves;
// false with the reason the cashier is shown.
bool scw_CheckSeries(const QString& txTp, QString& reason);

// One Celbux cash withdrawal without widgets: the checks, the service's two phases around the
// in-flight record, the slip, then the "POSWLW" document with its payment row, till totals
// and trigger row in one unit of work. A withdrawal the till cannot record is reversed at
// the service before any cash is handed over. The screen shows the outcome.
class TCelbuxWithdrawal {
public:
    explicit TCelbuxWithdrawal(const TCelbuxSettings& settings) : m_settings(settings) {}

    // True when withdrawn and recorded (the cashier then pays out). False with the reason in
    // `reason` (empty when the cashier was told already) and `field` the input to fix.
    bool Withdraw(double amount, const QString& typedVoucher, QString& reason);
    using Field = TCelbuxInput;
    Field field = Field::None;
    // The status-bar message of the last step ("Error", "Warn", "Info") and its text.
    QString statusKind, statusText;
    // Set when the service confirmed but the record failed: the withdrawal was (or, when
    // false, could not be) reversed, so no cash may be paid.
    bool reversed = false;
    // Set when the record's commit left its outcome unknown: nothing is reversed and no cash
    // is paid until the next Celbux screen, sale or start reads the document's mark.
    bool outcomeUnknown = false;

    // What the last withdrawal sent and got.
    QString VoucherNo, Reference, TransactionId, Response, RequestDate, DocNo;

private:
    bool serviceCycle(double amount, QString& reason);
    TStoreOutcome record(double amount, QString& reason);
    void status(const char* kind, const QString& text);

    TCelbuxSettings m_settings;
    QString m_inFlightRef;
    QString m_tempDocNo, m_number; // drawn with the confirming mark, for the record
    QString m_pendingDocNo; // the number the record's batch stores the document under
};

inline const QString kWithdrawalTxTp = QStringLiteral("POSWLW");
inline const QString kWalletSeriesMissing = QStringLiteral(
    "There is no document number series for %1 (POS %2) at this branch, so nothing was sent to Celbux and no money "
    "moved. Ask your administrator to set the series up.");
inline const QString kWalletSeriesUnread =
    QStringLiteral("The document number series for %1 (POS %2) could not be read, so nothing was sent to Celbux and no "
                   "money moved.\r%3");
inline const QString kWalletNumberNotDrawn = QStringLiteral("Failed to generate Celbux Wallet document number.");
inline const QString kWithdrawalNotRecordedReversed = QStringLiteral(
    "The Celbux withdrawal could not be recorded at the till, so it was reversed at Celbux. Do NOT pay out any "
    "cash.\r%1");
inline const QString kWithdrawalOutcomeUnknown = QStringLiteral(
    "Celbux confirmed the withdrawal, but the till cannot tell yet whether document %1 was recorded. Do NOT pay out "
    "any cash yet: the next Celbux screen, sale or start of the till looks it up and says whether to pay it out or "
    "reverses it.\r%2");
inline const QString kWithdrawalKeptStored =
    QStringLiteral("The Celbux cash withdrawal %1 of %2 is recorded. Pay out the cash now.");
inline const QString kWithdrawalKeptNotStored = QStringLiteral(
    "The Celbux cash withdrawal %1 was not recorded. Do NOT pay out any cash: it is reversed at Celbux now.");
inline const QString kWithdrawalKeptUnknown = QStringLiteral(
    "Whether the Celbux cash withdrawal %1 was recorded is still not known. Do NOT pay out any cash yet; it is looked "
    "up again at the next Celbux screen, sale or start of the till.");
inline const QString kWithdrawalKeptFirst = QStringLiteral(
    "A unit of work whose outcome is not known yet must be settled first: no new withdrawal is sent until the till's "
    "database answers.");
// The kind of the withdrawal whose record was left with an unknown outcome (UnsettledCommit).
inline const QString kUnsettledCelbuxWithdrawal = QStringLiteral("CELBUXWITHDRAWAL");
// Looks a kept withdrawal up and says what to do; installed with the wallet screens.
void scw_InstallUnsettledWithdrawal();

inline const QString kWithdrawalNotRecordedNotReversed = QStringLiteral(
    "The Celbux withdrawal could not be recorded at the till and Celbux did not confirm its reversal. Do NOT pay "
    "out any cash: it will be reversed when a Celbux screen next opens.\r%1");

} // namespace till
