#pragma once
#include "wallets/wallet/CelbuxCycle.h"

#include <QString>
#include <functional>

namespace till {

// The wallet cash office's final number: drawn for `txTp` (a commit of its own), then BRANCH
// 62 and 70 applied (`exact62` as scw_DocNo takes it). False with the reason.
bool scw_DrawDocNo(const QString& txTp, bool exact62, QString& docNo, QString& reason);

// One Celbux wallet deposit without widgets: the checks, the open document paid through the
// tender, the service's two phases around the in-flight record, then the "POSWLD" document
// with its payments, till totals, trigger and guarded vouchers in one unit of work, the slip
// after it. A paid deposit is never dropped unrecorded: one the service did not credit is
// sent again, one credited and not recorded is recorded without asking the service again,
// and leaving one needs the cashier's word that the payment was handed back.
class TCelbuxDeposit {
public:
    explicit TCelbuxDeposit(const TCelbuxSettings& settings) : m_settings(settings) {}

    // Runs the tender for the open document; true when it was paid.
    std::function<bool()> tender;

    // How far the open deposit has come.
    enum class Stage { None, Paid, Credited };
    Stage stage() const { return m_stage; }

    // Takes up a deposit this till was paid for and has not recorded (its working rows, and
    // its in-flight record once Celbux credited it). True when there is one. Deposits Celbux
    // credited whose working rows are gone are left on record, warned about when `warn`.
    bool TakeUpPaid(bool warn = true);
    // Why the last look for one failed (nothing may be started then); empty when it worked.
    QString LookError;

    // DEPOSIT: true when credited and recorded. False with the reason in `reason`, empty when
    // the tender was cancelled (nothing to say); `field` is the input to fix.
    bool Deposit(double amount, const QString& typedUser, QString& reason);
    using Field = TCelbuxInput;
    Field field = Field::None;
    // The status-bar message of the last step ("Error", "Warn", "Info") and its text.
    QString statusKind, statusText;

    // The cashier handed a paid, uncredited deposit's payment back: the working rows go (an
    // approved card is settled as for any document emptied) and the run log names the
    // tenders. False with the reason; only a paid deposit can be handed back.
    bool HandBack(QString& reason);
    // A credited deposit that cannot be recorded is taken back at Celbux (cbReverse and its
    // confirmation): it is then paid and not credited. False with the reason; it stays
    // credited and on record.
    bool Reverse(QString& reason);
    // "Cash 100.00, CreditCards 50.00": the tenders of the open deposit.
    QString TendersText() const;

    // What the open or last deposit is for, sent and got.
    QString UserName, VoucherNo, Reference, TransactionId, Response, RequestDate, DocNo;
    double Amount = 0;

private:
    bool openDocument(double amount, const QString& typedUser, QString& reason);
    bool takeUser(const QString& typedUser, QString& reason);
    bool takeUpEarlierTry(QString& reason);
    bool serviceCycle(QString& reason);
    bool record(QString& reason);
    bool recordedMeanwhile() const;
    void status(const char* kind, const QString& text);

    TCelbuxSettings m_settings;
    Stage m_stage = Stage::None;
    bool m_headerWritten = false;
    bool m_sentBefore = false;
    QString m_tempDocNo, m_docNo, m_inFlightRef;
};

inline const QString kDepositPaidNotCredited = QStringLiteral(
    "The customer has paid %1, but the Celbux wallet was NOT credited.\r%2\rPress DEPOSIT to send it again, the "
    "user name corrected where it was wrong (the customer does not pay again), or CANCEL once the payment was handed "
    "back.");
inline const QString kDepositCreditedNotRecorded = QStringLiteral(
    "The Celbux wallet was credited with %1, but the deposit could not be recorded at the till.\r%2\rPress DEPOSIT "
    "to record it: Celbux is not asked again.");
inline const QString kDepositEarlierTryOpen = QStringLiteral(
    "The customer has paid %1. An earlier try to credit it (reference %2) could not be settled with Celbux yet, so it "
    "is not sent again: press DEPOSIT again once Celbux can be reached.");
inline const QString kDepositTakenUp =
    QStringLiteral("A Celbux deposit of %1 for %2 was paid and is not complete: press DEPOSIT to finish it.");
inline const QString kDepositLookFailed = QStringLiteral(
    "The till could not look for a paid Celbux deposit it has not finished, so no new one was started.\r");
inline const QString kDepositCreditedOrphan = QStringLiteral(
    "A Celbux deposit of %1 (reference %2) was credited at Celbux, but its payment is no longer at the till. It "
    "is kept on record for the office to settle.");
inline const QString kDepositHandBackQuestion = QStringLiteral(
    "The customer paid %1 (%2) and the Celbux wallet was NOT credited.\rHas the payment been handed back to the "
    "customer?");
inline const QString kDepositCardsReversed =
    QStringLiteral("\rA card payment approved at this till is reversed by the till: do not refund it again.");
inline const QString kDepositReverseQuestion = QStringLiteral(
    "The Celbux wallet was credited with %1 and the customer has paid, but the deposit is not recorded.\rReverse the "
    "deposit at Celbux? (No: stay and press DEPOSIT to record it.)");

} // namespace till
