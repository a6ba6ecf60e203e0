#pragma once
#include "wallets/suiteapi/SysBrevantAPI.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace till {

// The in-flight records of scan-to-pay links, and the wallet named on the "WL" rows.
inline const QString kS2SInFlightKind = QStringLiteral("SHOP2SHOP");
inline const QString kS2SCardType = QStringLiteral("Shop2Shop");

// Texts the cashier sees.
inline const QString kS2SNotOnRefund = QStringLiteral(
    "Shop2Shop payments cannot be taken on a debtor payment refund (DEBPMR). Nothing was sent.");
inline const QString kS2SLaterPayment = QStringLiteral(
    "A payment the customer makes after this is recorded through PAYMENT CONFIRMATION by its transaction id.");
inline const QString kS2SPaidNotRecorded = QStringLiteral(
    "The customer has paid (Shop2Shop transaction %1), but the till could not record the payment, so it is not "
    "counted in this sale.\rRecord it through PAYMENT CONFIRMATION by its transaction id once the database answers."
    "\r%2");
inline const QString kS2SEnterTransactionId = QStringLiteral(
    "Please enter the Shop2Shop payment TRANSACTION #ID. Nothing was sent.");
inline const QString kS2SAlreadyRecorded = QStringLiteral(
    "Shop2Shop transaction %1 is already recorded at this till (document %2). One payment cannot pay two sales.");
inline const QString kS2SSettledElsewhere = QStringLiteral(
    "Shop2Shop transaction %1 has already settled document %2. One payment cannot pay two sales.");
inline const QString kS2SNoSuchCurrency = QStringLiteral("the till has no such currency");
inline const QString kS2SNotSentNoRecord = QStringLiteral(
    "The payment link was not requested: the till could not record the request first.\r%1");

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

// The paid payment as the screens record it.
struct TS2SPaid {
    qint32 TxnId = 0; // "TXANID" as a number, 0 when it is none
    QString TXANID;   // as received
    QString Reference, Status, CreatedByUser, ShopCode, Response;
    double Amount = 0;
};
TS2SPaid sws_PaidFrom(const TS2SPayment& payment, const QString& reference);

// Writes the payment as the "WL" row of the open document and, in the same unit of work,
// removes the in-flight rows standing for it (`inFlightReference`, and any row kept for its
// transaction id). False with the reason in LastErrorText: nothing written.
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
