#pragma once
#include "wallets/suiteapi/SysBrevantAPI.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace till {

inline const QString kS2SRecordOutcomeUnknown = QStringLiteral(
    "Shop2Shop payment %1 is paid, but whether the till recorded it is not known. Do not take it again: it stays on "
    "record and the sale rung again takes it up.\r");

// The in-flight records of scan-to-pay links, and the wallet named on the "WL" rows.
inline const QString kS2SInFlightKind = QStringLiteral("SHOP2SHOP");
inline const QString kS2SCardType = QStringLiteral("Shop2Shop");

// Texts the cashier sees.
inline const QString kS2SNotOnRefund =
    QStringLiteral("Shop2Shop payments cannot be taken on a debtor payment refund (DEBPMR). Nothing was sent.");
inline const QString kS2SLaterPayment = QStringLiteral(
    "A payment the customer makes after this is recorded through PAYMENT CONFIRMATION by its transaction id.");
inline const QString kS2SPaidNotRecorded = QStringLiteral(
    "The customer has paid (Shop2Shop transaction %1), but the till could not record the payment, so it is not "
    "counted in this sale.\rRecord it through PAYMENT CONFIRMATION by its transaction id once the database answers."
    "\r%2");
inline const QString kS2SEnterTransactionId =
    QStringLiteral("Please enter the Shop2Shop payment TRANSACTION #ID. Nothing was sent.");
inline const QString kS2SAlreadyRecorded = QStringLiteral(
    "Shop2Shop transaction %1 is already recorded at this till (document %2). One payment cannot pay two sales.");
inline const QString kS2SSettledElsewhere =
    QStringLiteral("Shop2Shop transaction %1 has already settled document %2. One payment cannot pay two sales.");
inline const QString kS2SNoSuchCurrency = QStringLiteral("the till has no such currency");
inline const QString kS2SNotSentNoRecord =
    QStringLiteral("The payment link was not requested: the till could not record the request first.\r%1");

// Why the amount cannot be asked for (not a number, negative, beyond what the till keeps or
// beyond the service's 32-bit cents); empty when it can.
QString sws_CheckAmount(double amount);
inline const QString kS2SAmountTooLarge =
    QStringLiteral("The Shop2Shop amount exceeds the largest amount the service takes, 21474836.47.");

// BRANCH 124 as the seconds the service waits for a payment: 120 when empty or not a number.
int sws_PollingDuration(const QString& text);

// What a Shop2Shop screen reads when it opens: the shop code (SYS 206), the wait and the
// currency (its name and rate must be readable).
struct TS2SSettings {
    QString ShopCode;
    int PollingDuration = 120;
    QString CCYCode, CCYName, CCYSymbol, CCYRateDate;
    int CCYNumCode = 0;
    double CCYRate = 1; // 1 when stored as zero

    // `ccyCode` empty: CO 32, else the locale's symbol. False with the message to show, in
    // the wording of the screen (`nameError`: "Error fetching name for currency " or the
    // confirmation's "Currency Error: Could not fetch name for ").
    bool read(const QString& ccyCode, bool confirmationWording, QString& error);
};

// Why a payment list is not taken as the answer to the request it was asked with.
inline const QString kS2SOtherTransaction =
    QStringLiteral("The Shop2Shop service answered with transaction %1, not with transaction %2 that was asked for.");
inline const QString kS2SOtherReference =
    QStringLiteral("The Shop2Shop service answered with payment reference %1, not with %2 of this payment link.");
inline const QString kS2SNoTransactionId =
    QStringLiteral("The Shop2Shop service reported a paid payment without a transaction id.");
inline const QString kS2SReportedTwice =
    QStringLiteral("The Shop2Shop service reported %1 more than once, so the till cannot tell which one stands.");
inline const QString kS2SNoAmount = QStringLiteral("Shop2Shop payment %1 reports no amount paid.");
inline const QString kS2SNotWholeCents =
    QStringLiteral("Shop2Shop payment %1 reports %2 paid, which is not an amount in whole cents.");
inline const QString kS2SAboveBalance =
    QStringLiteral("Shop2Shop payment %1 reports %2 paid, more than the balance due of %3.");
inline const QString kS2SNotTheLinksAmount =
    QStringLiteral("Shop2Shop payment %1 reports %2 paid for a payment link of %3.");
inline const QString kS2SNoLinkReference =
    QStringLiteral("The Shop2Shop service sent the payment link without a payment reference, so its payment could "
                   "not be told from any other. Nothing was shown to the customer.");
// What the screens add: the confirmation wrote and settled nothing; the link's outcome is not known.
inline const QString kS2SNothingRecorded = QStringLiteral("\rNothing was recorded in this sale or settled.");
inline const QString kS2SOutcomeUnknown = QStringLiteral(
    "\rThe till cannot tell whether this link was paid, so nothing is counted in this sale. If the customer has "
    "paid, record the payment through PAYMENT CONFIRMATION by its transaction id.");

// What a payment list is judged against: the confirmation's typed transaction id and the
// balance due, or the link's reference and the amount it asked.
struct TS2SRequest {
    QString TxnId; // as typed (compared trimmed); empty for a link
    QString Reference; // the link's reference; empty for the confirmation
    double Amount = 0; // the link's amount exactly, or the most the confirmation may take
};

// The payment of `list` that answers `request`: the only one with its transaction id (or
// reference). A paid one must have a transaction id and a finite amount above 0 that is the
// link's or not above the balance due. Null with `why` when no payment answers: nothing may
// be recorded or settled from the list. A payment in another state comes back as it is.
const TS2SPayment* sws_AnsweringPayment(const QList<TS2SPayment>& list, const TS2SRequest& request, QString& why);

// The paid payment as the screens record it.
struct TS2SPaid {
    qint32 TxnId = 0; // "TXANID" as a number, 0 when it is none
    QString TXANID; // as received
    QString Reference, Status, CreatedByUser, ShopCode, Response;
    double Amount = 0;
};
TS2SPaid sws_PaidFrom(const TS2SPayment& payment, const QString& reference);

// Writes the payment as the "WL" row of the open document and, in the same unit of work,
// removes the in-flight rows standing for it (`inFlightReference`, and any row kept for its
// transaction id or its link's reference). False with the reason in LastErrorText: nothing
// written; also for a payment without a transaction id or without an amount above 0.
bool sws_RecordPayment(const TS2SPaid& paid, const QString& inFlightReference);

// Why the payment may not pay the open document: already a "WL" row at this till (working
// or stored), or settled to another document at the service. Empty when it may.
QString sws_ClaimRefusal(const TS2SPayment& payment);

// The in-flight record of one scan-to-pay link: committed before the link is asked for
// (false with the message to show: nothing may be sent), given the link's reference once
// it came, and closed when the wait ends unpaid or is cancelled (the reference goes to the
// run log). A payment paid and not recorded keeps its record, marked with its transaction id.
bool sws_OpenLinkInFlight(double amount, QString& reference, QString& error);
void sws_LinkInFlightTakesReference(const QString& reference, const QString& linkReference);
void sws_CloseLinkInFlight(const QString& reference, const QString& linkReference, const QString& why);
void sws_KeepPaidInFlight(const QString& reference, const QString& txanid, const QString& reason);
// A reply that answers no payment of the link: the record stays, saying why, until a
// confirmation records the link's payment or a supervisor settles it.
// The approved payments of a document about to be emptied: Shop2Shop has no reversal, so each
// is kept on record as paid (the customer's money is at Shop2Shop) for the sale rung again to
// take up by its transaction number, and the cashier is told.
void sws_SettleApproved();
inline const QString kS2SUnstoredKept = QStringLiteral(
    "The Shop2Shop payment of %1 (transaction %2) of a sale that was not stored was taken from the customer and "
    "cannot be reversed by the till. It is kept on record as paid: take it up by its transaction number on the "
    "Shop2Shop payments screen when the sale is rung again, or refer the customer to Shop2Shop.");
void sws_KeepUnknownInFlight(const QString& reference, const QString& why);
inline const QString kS2SUnknownInFlight = QStringLiteral("reply not matched: ");

// The worker thread of one request cycle of a Shop2Shop screen. It makes the requests only;
// everything the screen shows or writes runs as a step on the user-interface thread that the
// worker waits for. A stopped worker runs no further step; its current request runs to its
// bound and is dropped.
class TS2SWorker {
public:
    using Work = std::function<void(TS2SWorker&)>;
    // Starts the work on a thread of its own, which ends (and lets go of the worker) by itself.
    static std::shared_ptr<TS2SWorker> start(Work work);

    // Runs the step on the user-interface thread and waits for it; false (the step not run)
    // once the worker was stopped.
    bool main(const std::function<void()>& step);
    // Ends the cycle with the client: the log lines it queued are added first, then it goes.
    void finish(std::unique_ptr<TSysBrevantAPI> client);

    // Called on the user-interface thread (the screen closing).
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }
    bool running() const { return m_running; }
    // The client's whole log as it was freed (once the worker ended).
    QStringList lastLog() const;

    // Workers of every screen still running (tests wait for none).
    static int runningCount();

private:
    std::atomic_bool m_stopped{false};
    std::atomic_bool m_running{true};
    mutable std::mutex m_lock;
    QStringList m_lastLog;
};

} // namespace till
