#pragma once
#include "core/InFlight.h"
#include "core/StoreOutcome.h"
#include "core/SqlBatch.h"

#include <QList>
#include <QString>

#include <functional>

namespace till {

struct TInFlightRequest;

// The in-flight records of loyalty transactions (SysInFlightRequests).
inline const QString kLoyaltyInFlightKind = QStringLiteral("LOYALTY");
inline const QString kZuridudeIssuer = QStringLiteral("Zuridude");

enum class TPayloadKind { Redeem, RedeemReverse, SaveYourChange, WalletTopUp, Unknown };

// "R", "RR", "S" or "LF", trimmed, without regard to case.
TPayloadKind slp_PayloadKind(const QString& xType);
// What the payload screen says while it works.
QString slp_ActionText(TPayloadKind kind);

inline const QString kPayloadUnit = QStringLiteral("WQM003TE");
inline const QString kNoInternetRedeem =
    QStringLiteral("No Internet Connection Detected! Cannot Proceed With Zuridude Redeem...");
inline const QString kNoInternetSaveYourChange =
    QStringLiteral("No Internet Connection Detected! Cannot Proceed With Zuridude Save Your Change...");
inline const QString kNoInternetTopUp =
    QStringLiteral("No Internet Connection Detected! Cannot Proceed With Zuridude Wallet Top-Up...");
inline const QString kPayloadNotRecorded =
    QStringLiteral("The Zuridude request was not sent: the till could not record it first.\r%1");
inline const QString kPayloadNoDocNo =
    QStringLiteral("The Zuridude redeem was not sent: the till could not draw the sale's document number.\r%1");
// A redeem that left and got no answer it can read: the platform may or may not have taken
// it, and offers no look-up of a transaction's fate, so it is kept for support, never reversed.
inline const QString kRedeemNotKnownKept = QStringLiteral(
    "The Zuridude redeem of %1 on card %2, sent %3 (sale %4), %5: whether Zuridude took it is not known. It is NOT "
    "reversed and not sent again, and nothing was redeemed at the till. It is kept on record for support to settle "
    "with Zuridude; the list of Zuridude requests kept for support shows it.");
inline const QString kRedeemLostWhy = QStringLiteral("got no answer");
inline const QString kRedeemUnreadableWhy = QStringLiteral("was answered with a reply the till cannot read");
inline const QString kReversalLost = QStringLiteral(
    "The Zuridude redeem reversal of %1 got no answer: whether it was reversed is not known. It is on record for "
    "support (document %2).");
inline const QString kReversalSentBefore = QStringLiteral(
    "The Zuridude redeem reversal of %1 was sent before and its answer was not recorded: whether it was reversed is "
    "not known. It is not sent again; it is on record for support (document %2).");
inline const QString kRedeemNotWrittenReversed = QStringLiteral(
    "The Zuridude redeem of %1 was accepted but the till could not record its payment, so the till reversed it at "
    "Zuridude. Nothing was redeemed.");
inline const QString kRedeemNotWrittenNotReversed = QStringLiteral(
    "The Zuridude redeem of %1 was accepted but the till could not record its payment, and Zuridude did not confirm "
    "its reversal. Nothing was redeemed at the till; the redeem is on record for support (document %2).\r%3");
inline const QString kRedeemRecordNotKnown = QStringLiteral(
    "The Zuridude redeem of %1 was accepted, but whether the till recorded its payment is not known: the database "
    "did not confirm it. It is NOT reversed and must not be taken again; check the tender's loyalty amount before "
    "going on. The redeem is on record for support (document %2).\r%3");
inline const QString kReversedNotRemoved = QStringLiteral(
    "The Zuridude redeem of %1 was reversed, but the till could not remove its payment row. Reverse it again to "
    "remove the row: it is not sent to Zuridude again.");
inline const QString kLoadLost = QStringLiteral(
    "The Zuridude load of %1 got no answer: whether it was loaded is not known. It is not sent again; it is on "
    "record for support (document %2).");
// A save-your-change load whose answer was lost: the platform may hold the change, so it is
// never handed out in cash as well; the load stays on record for support.
inline const QString kSaveYourChangeUnknown = QStringLiteral("UNKNOWN");
inline const QString kChangeLoadLost = QStringLiteral(
    "The Zuridude save-your-change load of %1 got no answer: whether it was loaded is not known. The change is NOT "
    "handed out in cash: it is kept as saved to the card, and the load is on record for support to settle with "
    "Zuridude (document %2).");
inline const QString kLoadUnreadable = QStringLiteral(
    "The Zuridude load of %1 was answered with a reply the till cannot read: whether it was loaded is not known. It "
    "is not sent again; it is on record for support (document %2).");

inline const QString kUnstoredRedeemReversed = QStringLiteral(
    "The Zuridude redeem of %1 (document %2) of a sale that was not stored was reversed at Zuridude: the card has its "
    "cashback back.");
inline const QString kUnstoredRedeemNotReversed = QStringLiteral(
    "The Zuridude redeem of %1 (document %2) of a sale that was not stored was NOT confirmed reversed at Zuridude. "
    "It is not sent again; it is on record for support.\r%3");
inline const QString kUnstoredRedeemNoCard = QStringLiteral(
    "The Zuridude redeem of %1 (document %2) of a sale that was not stored could not be reversed: its payment row is "
    "gone, so the till does not know the card. It is on record for support.");
inline const QString kUnstoredLoadKept = QStringLiteral(
    "The Zuridude save-your-change load of %1 (document %2) of a sale that was not stored cannot be taken back by the "
    "till: Zuridude has no reversal of a load. The change stays on the customer's card; it is on record for support.");

inline const QString kUnansweredRedeemKept = QStringLiteral(
    "The Zuridude redeem of %1 on card %2, recorded %3 (sale %4), was left unanswered when the till stopped: whether "
    "it reached Zuridude, and whether the card was charged, is not known. It is NOT reversed and not sent again, and "
    "no payment stands for it at the till. It is kept on record for support to settle with Zuridude.");
inline const QString kUnansweredLoadKept = QStringLiteral(
    "The Zuridude save-your-change load of %1 to card %2, recorded %3 (sale %4), was left unanswered when the till "
    "stopped: whether the change was loaded is not known. It is not sent again. It is kept on record for support, "
    "and the list of Zuridude requests kept for support shows it until a supervisor settles it.");
inline const QString kUnansweredTopUpKept = QStringLiteral(
    "The Zuridude wallet top-up of %1 to card %2, recorded %3 (top-up %4), got no answer the till could read before "
    "the till stopped or its screen was left: whether the card was loaded is not known. It is not sent again. It is "
    "kept on record for support, and the list "
    "of Zuridude requests kept for support shows it until a supervisor settles it.");
inline const QString kCardNotRecorded = QStringLiteral("(card not recorded)");

// Before a document is emptied: the approved redeems and save-your-change loads of a sale that
// was not stored, and the redeems, loads and top-ups a stopped till left unanswered. Each approved redeem
// is reversed at the platform on the card and under the number its record names (a reversal not
// confirmed stays on record, never sent twice); a load, which the platform cannot take back, is
// kept on record. An unanswered one may never have reached the platform: it is named once and
// kept for support, never reversed. Each is told.
void slp_SettleInFlight();

// The till's Zuridude requests kept for support, oldest first: left unanswered ("K"), a
// reversal not confirmed ("R"), a load or top-up the platform kept on the card ("C"). They stay listed
// until a supervisor settles each with Zuridude. False with LastErrorText when the read failed.
bool slp_ReadKeptForSupport(QList<TInFlightRequest>& rows);
// Settles one after a supervisor's authorisation: an audit row names the supervisor, the card
// (masked), the amount and the sale, and the record goes, in one commit. False with
// LastErrorText (refused, changed meanwhile, or not written).
bool slp_SettleKeptAuthorised(const TInFlightRequest& row);
// The list's words for a record's state.
QString slp_KeptStateText(const TInFlightRequest& row);

inline const QString kKeptCaption = QStringLiteral("Zuridude requests kept for support");
inline const QString kKeptSettleAsk = QStringLiteral(
    "Settle the Zuridude %1 of %2 on card %3 (sale %4) with Zuridude and the customer, and take it off the list?");
inline const QString kKeptSettleRefused =
    QStringLiteral("A supervisor must authorise the settling: the request stays on the list.");
inline const QString kKeptSettleGone =
    QStringLiteral("The Zuridude request was changed or settled at another screen: nothing was settled.");

// One payload of the payload screen without its widgets: the internet check, the in-flight
// record around the request, the request through the loyalty layer (InfinityState filled by
// the caller) and the outcome. A redeem whose reply is lost, or is a 2xx the till cannot read,
// is reversed at once, once.
class TLoyaltyPayload {
public:
    explicit TLoyaltyPayload(const QString& xType);

    // Runs the kind's routine; `showResult` is called where the outcome is shown, with whether
    // it succeeded.
    void Run(const std::function<void(bool success)>& showResult);

    TPayloadKind kind() const { return m_kind; }
    QString xStatusCode, xErrorMsg;

    // What must commit with the closing of the request's record on a confirmed outcome (a
    // redeem's payment row, a reversed redeem's removal), so that no crash or failed write
    // leaves the platform's move without the till's row. A redeem whose rows cannot be
    // written is reversed at once; a reversal whose rows cannot be written keeps its record
    // confirmed under `confirmedKey`, and the next reversal under that key writes them
    // without sending again. A reversal's record names `confirmedKey` before it is sent, so
    // a reversal whose answer was lost, or whose commit a stopped till never made, is found
    // by the next reversal of that key and never sent twice.
    std::function<bool(SqlBatch&)> withOutcome;
    QString confirmedKey;
    // A load the platform confirmed whose rows committed with its record's closing. A
    // confirmed load whose rows could not be written keeps its record confirmed under
    // `confirmedKey`: the caller writes them later without loading again.
    bool outcomeWritten = false;
    // A redeem of the open sale whose LoyaltyDocNo is blank draws that number in the commit of
    // its in-flight record; LoyaltyDocNo and InfinityState().DocNo hold it before the request
    // leaves. A sale without a working number draws it first, on its own: the record names the
    // sale by it then.
    bool drawDocNo = false;
    // The caller found the link up just before it ran the redeem and said so itself: the redeem
    // does not ask the machine again.
    bool linkChecked = false;

private:
    void Process_RedeemPayload();
    void Process_RedeemReversal();
    void Process_SaveYourChange();
    void Process_WalletTopUp();
    bool record(const QString& tranType, double amount);
    // The record and the claim of the sale's number in one commit, the record naming it.
    bool recordWithDocNo(TInFlightRequest request);
    // After the request: the record goes on a known outcome; on a lost reply it stays with
    // the reason. True when the reply was lost.
    bool settle(const QString& lostText);
    // A save-your-change load the platform confirmed: its record stays, approved, until the
    // sale holding its row is stored (or emptied).
    void keepLoadUntilStored();
    bool m_loadOpen = false;
    // A redeem the platform took whose payment row was not written is reversed once; the
    // texts say how it ended.
    void reverseUnrecordedRedeem(const QString& reversedText, const QString& notReversedText);
    // A redeem that left whose fate is not known: kept for support, named with `why`.
    void keepUnknownRedeem(const QString& why);
    void show(bool success);
    // The outcome's rows and the record's closing in one unit of work, with the request's log
    // row when one is held.
    // Stored, not stored or not known, from the record's own mark: only "not stored" may be
    // undone at the platform or written again.
    TStoreOutcome closeWithOutcome();
    // A reversal confirmed earlier under confirmedKey whose rows were not written: written now.
    bool finishConfirmedReversal();
    // A reversal sent earlier under confirmedKey whose answer was never recorded (lost, or the
    // till stopped before its commit): said so, and not sent again.
    bool reversalSentBefore();
    // The record of an earlier reversal of this row in that status, by confirmedKey.
    bool findReversal(const QString& status, TInFlightRequest& found);
    // The approved redeem of the open sale a reversal of this amount takes back.
    bool findApprovedRedeem(TInFlightRequest& found);

    TPayloadKind m_kind;
    QString m_reference;
    double m_amount = 0;
    std::function<void(bool)> m_show;
};

} // namespace till
