// The payload screen on the till database against the fake platform: each kind's outcome, the
// waits as screen timers, the in-flight record around every request, a lost redeem kept for
// support, and the tender's reversal of a sale's redeems through it.
#include "core/InFlight.h"
#include "documents/SysTempFiles.h"
#include "support/RefusedWrites.h"
#include "tender/TenderPayments.h"
#include "wallets/LoyaltyTestEnv.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/screens/LoyaltyScreens.h"
#include "wallets/loyalty/screens/WQM003TE.h"
#include "wallets/screens/WalletTenderScreens.h"

#include <QLabel>

#include <functional>

using namespace till;
using namespace till::test;

namespace {

// Drives the payload screen without real waiting. The base fixture calls onScreen with the open
// dialog, and the handler fires the timers by hand in the order the screen needs them, keeping
// what was on show at each stage. Tests set up InfinityState first, call run, then compare the
// captured fields with the answer, the platform's requests and the in-flight rows.
class LoyaltyPayload : public LoyaltyDbTest {
protected:
    void SetUp() override
    {
        LoyaltyDbTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the handlers below would be installed on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The lambda returns nothing because ASSERT_TRUE needs a void function; a failed cast
        // leaves the handler early and the dialog's timers unfired.
        onScreen = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM003TE*>(&d);
            ASSERT_TRUE(f);
            // Taken before any timer is fired, so this is the text the cashier sees from the
            // moment the screen opens.
            action = f->lblAction->text();
            EXPECT_TRUE(f->Timer1->isActive());
            EXPECT_EQ(f->Timer1->interval(), 1000);
            EXPECT_EQ(f->tmBeforeRequest->interval(), 2000);
            EXPECT_EQ(f->tmAfterResult->interval(), 3000);
            f->Timer1->fire();
            // Nothing goes before the 2000 ms wait is over.
            EXPECT_TRUE(platform.peer.requests.isEmpty());
            // Firing Timer1 has to arm the wait rather than send. Had the request left at that
            // point, the check above would already have found it on the platform.
            EXPECT_TRUE(f->tmBeforeRequest->isActive());
            // The request and its answer are finished by the time this returns, which is why the
            // result label, the ring colour and tmAfterResult can be read straight after it.
            f->tmBeforeRequest->fire();
            // A hidden label is stored as an empty string, so leftover or preset label text cannot
            // pass for a shown outcome.
            shownResult = f->lblInfinity->isVisible() ? f->lblInfinity->text() : QString();
            ring = f->AdvCircularProgress1->activeColour();
            waitedAfter = f->tmAfterResult->isActive();
            // With an outcome on show the screen stays up until tmAfterResult ends. With none
            // there is no such wait, and the dialog has to close itself; run checks that through
            // stayedOpen.
            if (waitedAfter) {
                EXPECT_TRUE(f->isVisible());
                f->tmAfterResult->fire();
            }
        };
        // Counts the in-flight rows while the platform is handling the request, the moment at
        // which the record must already be written. A count taken after the run could not tell
        // whether the record came before the send.
        platform.onRequest = [this](const QString&, const FakeHttpRequest&) { inFlightAtRequest << inFlight(); };
    }
    TPayloadAnswer run(const QString& kind)
    {
        const TPayloadAnswer a = sls_RunPayload(kind);
        EXPECT_FALSE(stayedOpen) << "the screen did not close itself";
        return a;
    }
    QString action, shownResult;
    QColor ring;
    bool waitedAfter = false;
    // One entry for each request received, so comparing it with a list holding a single 1 proves
    // both that one request went out and that one record stood behind it.
    QList<int> inFlightAtRequest;
};

// ---- each kind's outcome ----

struct PayloadCase {
    const char* name;
    const char* kind;
    // Left empty, the test scripts nothing and the fake platform's default reply is used.
    std::function<FakeHttpAnswer()> answer; // none: the platform's "SUCCESS"
    const char* shown; // "SUCCESS!", "FAILED!" or "" (no outcome shown)
    // The form depends on the kind. An accepted redeem gives "200", even when the platform
    // answered 201, while a reversal or a load gives the platform's own status word, such as
    // "DECLINED". A duplicate redeem gives "N/A" instead of the code in the refusal.
    const char* status; // xStatusCode
    const char* errorCode; // the system error shown, "" for none
};
// Lets googletest print the case by name in a failure instead of dumping the struct's bytes.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }
class LoyaltyPayloadKinds : public LoyaltyPayload, public ::testing::WithParamInterface<PayloadCase> {};

// Save-your-change and top-up share one endpoint, so "S" and "LF" both fall through to load-funds.
const char* pathOf(const char* kind)
{
    const QString k = QString::fromLatin1(kind);
    if (k == QLatin1String("R"))
        return "transaction/redeem";
    if (k == QLatin1String("RR"))
        return "transaction/redeem-reverse";
    return "transaction/load-funds";
}

FakeHttpAnswer replyOf(int status, const char* body)
{
    return FakeHttpAnswer::json(QByteArray(body), status, status < 300 ? QByteArray("OK") : QByteArray("Server Error"));
}

// The cases differ in how a bad answer is told. A redeem that is not accepted shows "FAILED!", and
// so does a reversal with a readable status other than success. A refused reversal or top-up shows
// no outcome, just its system error, and a refused save-your-change shows neither.
const PayloadCase kKinds[] = {
    {"RedeemOk", "R", nullptr, "SUCCESS!", "200", ""},
    {"RedeemCreatedCountsAsRedeemed", "R", [] { return FakeLoyaltyPlatform::success(201); }, "SUCCESS!", "200", ""},
    {"RedeemNotSuccess", "R", [] { return replyOf(200, "{\"status\":\"PENDING\"}"); }, "FAILED!", "", ""},
    {"RedeemRefusedStatusZero", "R",
     [] { return FakeLoyaltyPlatform::failure(500, QStringLiteral("0"), QStringLiteral("Redeem limit reached")); },
     "FAILED!", "0", "003BT-01"},
    {"RedeemDuplicateAnyCase", "R",
     [] { return FakeLoyaltyPlatform::failure(500, QStringLiteral("7"), QStringLiteral("dUpLiCaTe transaction id")); },
     "FAILED!", "N/A", "003BT-01"},
    {"ReversalOk", "RR", nullptr, "SUCCESS!", "SUCCESS", ""},
    {"ReversalOtherStatus", "RR", [] { return replyOf(200, "{\"status\":\"DECLINED\"}"); }, "FAILED!", "DECLINED", ""},
    {"ReversalNotJson", "RR", [] { return replyOf(200, "not json at all"); }, "", "", ""},
    {"ReversalRefused", "RR",
     [] { return FakeLoyaltyPlatform::failure(503, QStringLiteral("5"), QStringLiteral("Try later")); }, "", "",
     "003I-030"},
    {"TopUpOk", "LF", nullptr, "SUCCESS!", "SUCCESS", ""},
    {"TopUpRefused", "LF",
     [] { return FakeLoyaltyPlatform::failure(404, QStringLiteral("404"), QStringLiteral("No wallet")); }, "", "",
     "003I-031"},
    {"SaveYourChangeOk", "S", nullptr, "SUCCESS!", "SUCCESS", ""}, // the screen saves only a confirmed load
    {"SaveYourChangeRefused", "S",
     [] { return FakeLoyaltyPlatform::failure(500, QStringLiteral("3"), QStringLiteral("Over limit")); }, "", "", ""},
};

TEST_P(LoyaltyPayloadKinds, EachKindSendsItsRequestAndHandsBackItsOutcome)
{
    const PayloadCase& c = GetParam();
    if (c.answer)
        platform.script(QString::fromLatin1(pathOf(c.kind)), c.answer());
    fillState(120, 40);
    // A load of 8 under a threshold of 10, with loads allowed, lets the "S" cases reach the
    // platform instead of being skipped. The other kinds run with the same state.
    InfinityState().LoadAmount = 8;
    InfinityState().SaveYourChangeThreshold = 10;
    InfinityState().AllowLoadFunds = QStringLiteral("Yes");
    // The kind is passed in lower case, so every row also proves that "r", "rr", "lf" and "s" are
    // accepted.
    const TPayloadAnswer a = run(QString::fromLatin1(c.kind).toLower());
    EXPECT_EQ(platform.paths(), QStringList{QString::fromLatin1(pathOf(c.kind))});
    EXPECT_EQ(shownResult, QString::fromUtf8(c.shown));
    // Tests the first character: an empty expected text means no outcome, and then the wait after
    // the result must not have started.
    EXPECT_EQ(waitedAfter, *c.shown != 0);
    if (*c.shown) {
        EXPECT_EQ(ring, QString::fromUtf8(c.shown) == QLatin1String("SUCCESS!") ? kRingSuccess : kRingFailure);
    }
    EXPECT_EQ(a.xStatusCode, QString::fromUtf8(c.status));
    // Rows without an expected code check that none of the three system errors appeared. That is
    // how SaveYourChangeRefused proves the cashier is not stopped by an error.
    if (*c.errorCode)
        EXPECT_TRUE(shownCode(QString::fromLatin1(c.errorCode)));
    else
        EXPECT_FALSE(shownCode(QStringLiteral("003BT-01")) || shownCode(QStringLiteral("003I-030")) ||
                     shownCode(QStringLiteral("003I-031")));
    // On record while it was out, and gone once the platform answered; a confirmed
    // save-your-change load stays, approved, until its sale is stored.
    EXPECT_EQ(inFlightAtRequest, QList<int>{1});
    // True for SaveYourChangeOk alone, whose record has to outlive the run. For the other rows the
    // expected count is 0, refusals included, because a readable answer settles the record.
    const bool loaded =
        QLatin1String(c.kind) == QLatin1String("S") && QLatin1String(c.status) == QLatin1String("SUCCESS");
    EXPECT_EQ(inFlight(), loaded ? 1 : 0);
    // One log row is expected whatever the outcome, including refusals and the reply that is not
    // JSON.
    EXPECT_EQ(count(QStringLiteral("SysInfinityLogs")), 1);
}

// The case name becomes part of the test name, so it may hold letters, digits and underscores but
// no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, LoyaltyPayloadKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows the platform's wording along both ways out: back to the caller in xErrorMsg, and into
// the 003BT-01 dialog with the routine that raised it.
TEST_F(LoyaltyPayload, TheRefusalsMessageComesBackWithTheRedeemsStatus)
{
    platform.script(QStringLiteral("transaction/redeem"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("0"), QStringLiteral("Redeem limit reached")));
    fillState();
    const TPayloadAnswer a = run(QStringLiteral("R"));
    EXPECT_EQ(a.xErrorMsg, QStringLiteral("Redeem limit reached"));
    const ShownDialog* d = shownCode(QStringLiteral("003BT-01"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("Redeem limit reached")));
    EXPECT_EQ(d->routine, QStringLiteral("Process_RedeemPayload"));
    EXPECT_EQ(action, QStringLiteral("Processing Zuridude Redeem! Please Wait..."));
}

struct ActionCase {
    const char* kind;
    const char* text;
};
class LoyaltyPayloadActions : public LoyaltyPayload, public ::testing::WithParamInterface<ActionCase> {};

// The " rr " and "lf" rows show that the kind is trimmed and its case ignored before the text is
// chosen.
TEST_P(LoyaltyPayloadActions, TheScreenSaysWhatItProcesses)
{
    fillState();
    run(QString::fromLatin1(GetParam().kind));
    EXPECT_EQ(action, QString::fromUtf8(GetParam().text));
}

// These cases keep googletest's numbered names, since a kind such as " rr " has spaces that a test
// name cannot hold.
INSTANTIATE_TEST_SUITE_P(Cases, LoyaltyPayloadActions,
                         ::testing::Values(ActionCase{"R", "Processing Zuridude Redeem! Please Wait..."},
                                           ActionCase{" rr ", "Processing Redeem Reversal! Please Wait..."},
                                           ActionCase{"S", "Processing Save Your Change! Please Wait..."},
                                           ActionCase{"lf", "Processing Wallet Top-Up! Please Wait..."}));

struct SkipCase {
    const char* name;
    double load;
    const char* allow;
    const char* card;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }
class LoyaltySaveYourChangeSkipped : public LoyaltyPayload, public ::testing::WithParamInterface<SkipCase> {};

// Each row breaks one condition and keeps the others good, so the skip can be pinned on it: a load
// of 0, loads not allowed, or a card of nothing but blanks. A skipped load leaves no in-flight
// record either.
TEST_P(LoyaltySaveYourChangeSkipped, NothingIsSentAndNoOutcomeShown)
{
    fillState();
    // The overrides must follow fillState, which would otherwise put its own values back.
    InfinityState().LoadAmount = GetParam().load;
    InfinityState().SaveYourChangeThreshold = 10;
    InfinityState().AllowLoadFunds = QString::fromLatin1(GetParam().allow);
    InfinityState().CardNo = QString::fromLatin1(GetParam().card);
    run(QStringLiteral("S"));
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(shownResult.isEmpty());
    EXPECT_FALSE(waitedAfter);
    EXPECT_EQ(inFlight(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoyaltySaveYourChangeSkipped,
                         ::testing::Values(SkipCase{"NothingToLoad", 0, "Yes", "7601234567"},
                                           SkipCase{"LoadsNotAllowed", 5, "No", "7601234567"},
                                           SkipCase{"NoCard", 5, "yes", "  "}),
                         [](const auto& info) { return std::string(info.param.name); });

// The load is capped: 12.5 against a threshold of 10 sends 10. The comma in the expected text
// matters, since without it an amount of 100 would match too. "YES" in capitals must also count as
// permission.
TEST_F(LoyaltyPayload, ASaveYourChangeLoadsNoMoreThanTheThreshold)
{
    fillState();
    InfinityState().LoadAmount = 12.5;
    InfinityState().SaveYourChangeThreshold = 10;
    InfinityState().AllowLoadFunds = QStringLiteral("YES");
    run(QStringLiteral("S"));
    EXPECT_TRUE(platform.bodyOf(QStringLiteral("transaction/load-funds")).startsWith("{\"amount\":10,"));
}

struct OfflineCase {
    const char* kind;
    const char* warning;
};
class LoyaltyPayloadOffline : public LoyaltyPayload, public ::testing::WithParamInterface<OfflineCase> {};

// The state is one in which a save-your-change would be sent, with 5 to load, a threshold of 10
// and loads allowed, so the missing connection is what stops it. The warning must appear, and no
// record may be left for a request that did not go out.
TEST_P(LoyaltyPayloadOffline, WithoutInternetTheScreenWarnsSendsNothingAndCloses)
{
    online = false;
    fillState();
    InfinityState().LoadAmount = 5;
    InfinityState().SaveYourChangeThreshold = 10;
    InfinityState().AllowLoadFunds = QStringLiteral("Yes");
    const TPayloadAnswer a = run(QString::fromLatin1(GetParam().kind));
    EXPECT_TRUE(shownText(QString::fromUtf8(GetParam().warning)));
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(a.xStatusCode.isEmpty());
    EXPECT_TRUE(shownResult.isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

// A reversal shares the redeem's warning text; the two kinds of load each have their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoyaltyPayloadOffline,
    ::testing::Values(
        OfflineCase{"R", "No Internet Connection Detected! Cannot Proceed With Zuridude Redeem..."},
        OfflineCase{"RR", "No Internet Connection Detected! Cannot Proceed With Zuridude Redeem..."},
        OfflineCase{"S", "No Internet Connection Detected! Cannot Proceed With Zuridude Save Your Change..."},
        OfflineCase{"LF", "No Internet Connection Detected! Cannot Proceed With Zuridude Wallet Top-Up..."}));

// Only a redeem draws a blank sale number with its record; the other kinds go under the
// number they were given.
struct DrawCase {
    const char* kind;
    bool draws;
};
class LoyaltyPayloadDraw : public LoyaltyPayload, public ::testing::WithParamInterface<DrawCase> {};

// Runs the payload object directly because drawDocNo has to be set on it before Run. The flag is
// set for all four kinds, so the kind decides whether a number is drawn.
TEST_P(LoyaltyPayloadDraw, OnlyARedeemDrawsTheSalesNumber)
{
    fillState();
    // Blanked after fillState, as a sale that already has a number would give the redeem nothing
    // to draw.
    InfinityState().DocNo.clear();
    InfinityState().LoadAmount = 5;
    InfinityState().SaveYourChangeThreshold = 10;
    InfinityState().AllowLoadFunds = QStringLiteral("Yes");
    TLoyaltyPayload payload(QString::fromLatin1(GetParam().kind));
    payload.drawDocNo = true;
    payload.Run([](bool) {});
    EXPECT_EQ(platform.peer.requests.size(), 1);
    const QString drawn = GetParam().draws ? QStringLiteral("01-9999999") : QString();
    // A drawn number must reach both the current document and the loyalty state, so that the sale
    // and its redeem go under the same one. For the other kinds both stay blank and SYSNumbers
    // gets no row.
    EXPECT_EQ(CurrentDocument().Loyalty.LoyaltyDocNo(), drawn);
    EXPECT_EQ(InfinityState().DocNo, drawn);
    EXPECT_EQ(count(QStringLiteral("SYSNumbers")), GetParam().draws ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoyaltyPayloadDraw,
                         ::testing::Values(DrawCase{"R", true}, DrawCase{"RR", false}, DrawCase{"S", false},
                                           DrawCase{"LF", false}),
                         [](const auto& info) { return std::string(info.param.kind); });

// ---- replies lost, records ----

// A redeem that left and got no answer the till can read: the platform may have taken it or
// not, and a reversal of one it never took would credit the member. Nothing is reversed or
// sent again; the record is kept for support, named with the card masked, the amount, the
// time and the sale, and the list of kept requests holds it.
struct UnknownRedeemCase {
    const char* name;
    std::function<FakeHttpAnswer()> answer;
    // The reason the cashier's message must carry: either the reply was lost, or it was accepted
    // but could not be read.
    const QString* why;
};
void PrintTo(const UnknownRedeemCase& c, std::ostream* os) { *os << c.name; }
class LoyaltyPayloadUnknownRedeem : public LoyaltyPayload, public ::testing::WithParamInterface<UnknownRedeemCase> {};

// Follows one lost redeem of 40 from the cashier's message to the stored row, then through the
// next sale start. The request count must still be 1 at the end, since a second one would be a
// resend or a reversal.
TEST_P(LoyaltyPayloadUnknownRedeem, IsKeptForSupportNamedAndNeverReversed)
{
    platform.script(QStringLiteral("transaction/redeem"), GetParam().answer());
    fillState(120, 40);
    const TPayloadAnswer a = run(QStringLiteral("R"));
    EXPECT_EQ(platform.paths(), QStringList{QStringLiteral("transaction/redeem")}) << "reversed or sent again";
    EXPECT_TRUE(a.xStatusCode.isEmpty());
    EXPECT_EQ(shownResult, QStringLiteral("FAILED!"));
    QList<TInFlightRequest> rows;
    ASSERT_TRUE(sfg_ReadInFlight(kLoyaltyInFlightKind, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kInFlightKept);
    EXPECT_EQ(rows[0].TranType, QStringLiteral("R"));
    EXPECT_DOUBLE_EQ(rows[0].Amount, 40);
    EXPECT_EQ(rows[0].MemberCard, kCard);
    // The date and time are taken from the stored row and not from the clock, so the expected text
    // cannot differ by a second from the one shown.
    const QString told = kRedeemNotKnownKept.arg(QStringLiteral("40.00"), slc_MaskedCard(kCard),
                                                 rows[0].ReqDate + QLatin1Char(' ') + rows[0].ReqTime,
                                                 QStringLiteral("T0001"), *GetParam().why);
    EXPECT_EQ(a.xErrorMsg, told);
    const ShownDialog* d = shownCode(QStringLiteral("003BT-01"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(told)) << d->message.toStdString();
    EXPECT_FALSE(d->message.contains(kCard)) << "the card unmasked";
    // The record keeps the text as far as its column holds it.
    EXPECT_FALSE(rows[0].Message.isEmpty());
    // The column may cut the text short, so the stored part has to be a beginning of the full
    // message. An empty string would pass this as well, hence the check before it.
    EXPECT_TRUE(told.startsWith(rows[0].Message)) << rows[0].Message.toStdString();
    // Nothing stands for it at the till, and the next sale start does not send or say it again.
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    // Clears what the redeem itself showed, so a dialog found below can come only from the
    // settling.
    sfg_ClearDialogLog();
    slp_SettleInFlight();
    EXPECT_EQ(platform.peer.requests.size(), 1);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    QList<TInFlightRequest> kept;
    ASSERT_TRUE(slp_ReadKeptForSupport(kept));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Reference, rows[0].Reference);
}

// Compare the last case with RedeemNotSuccess above: a 200 whose JSON says "PENDING" is a readable
// no and leaves no record, while a 200 that cannot be parsed leaves the outcome unknown and the
// record is kept.
INSTANTIATE_TEST_SUITE_P(
    Replies, LoyaltyPayloadUnknownRedeem,
    ::testing::Values(UnknownRedeemCase{"ConnectionClosed", [] { return FakeHttpAnswer::close(); }, &kRedeemLostWhy},
                      UnknownRedeemCase{"ReplyCut", [] { return FakeHttpAnswer::cut("{\"status\":"); },
                                        &kRedeemLostWhy},
                      UnknownRedeemCase{"AcceptedUnreadable", [] { return replyOf(200, "<html>done</html>"); },
                                        &kRedeemUnreadableWhy}),
    [](const auto& info) { return std::string(info.param.name); });

// The kept mark itself not written: the record stays as recorded, and the next sale start
// names it and keeps it for support; still nothing is reversed.
TEST_F(LoyaltyPayload, AnUnknownRedeemWhoseKeptMarkFailsIsKeptAtTheNextSaleStart)
{
    platform.script(QStringLiteral("transaction/redeem"), FakeHttpAnswer::close());
    fillState(120, 40);
    // Refuses updates but not inserts. The record can still be written and the request sent, and
    // it is the later change to the kept status that fails.
    auto refused =
        std::make_unique<RefusedWrites>(tData(), QStringLiteral("SysInFlightRequests"), RefusedWrites::Update);
    ASSERT_TRUE(refused->isActive()) << refused->error().toStdString();
    run(QStringLiteral("R"));
    // The refusal has to be lifted before the settling, which updates the same row to mark it
    // kept.
    refused.reset();
    QList<TInFlightRequest> rows;
    ASSERT_TRUE(sfg_ReadInFlight(kLoyaltyInFlightKind, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kInFlightRecorded);
    sfg_ClearDialogLog();
    slp_SettleInFlight();
    const QString told =
        kUnansweredRedeemKept.arg(QStringLiteral("40.00"), slc_MaskedCard(kCard),
                                  rows[0].ReqDate + QLatin1Char(' ') + rows[0].ReqTime, QStringLiteral("T0001"));
    bool named = false;
    // Searches the whole log, because the settling may show other dialogs as well and the order is
    // not part of the rule.
    for (const ShownDialog& d : sfg_DialogLog())
        named = named || d.message.contains(told);
    EXPECT_TRUE(named) << (sfg_DialogLog().isEmpty() ? std::string("nothing said")
                                                     : sfg_DialogLog().last().message.toStdString());
    ASSERT_TRUE(sfg_ReadInFlight(kLoyaltyInFlightKind, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kInFlightKept);
    EXPECT_EQ(platform.paths(), QStringList{QStringLiteral("transaction/redeem")});
}

// A redeem the platform refused in words it can read took nothing: its record goes unreversed.
TEST_F(LoyaltyPayload, ARefusedRedeemLeavesNoRecordAndSendsNoReversal)
{
    platform.script(QStringLiteral("transaction/redeem"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("0"), QStringLiteral("Redeem limit reached")));
    fillState(120, 40);
    run(QStringLiteral("R"));
    EXPECT_EQ(platform.paths(), QStringList{QStringLiteral("transaction/redeem")});
    EXPECT_EQ(inFlight(), 0);
}

// A lost load differs from a lost redeem in what the cashier sees: error 003I-031, saying it is
// not known whether the money was loaded. The stored message has to say the same, so that whoever
// reads the record later does not take it for a refusal.
TEST_F(LoyaltyPayload, ALoadWhoseReplyIsLostIsSaidSoStaysOnRecordAndIsNeverSentAgain)
{
    platform.script(QStringLiteral("transaction/load-funds"), FakeHttpAnswer::close());
    fillState();
    InfinityState().LoadAmount = 25;
    const TPayloadAnswer a = run(QStringLiteral("LF"));
    EXPECT_EQ(platform.peer.requests.size(), 1);
    EXPECT_TRUE(a.xStatusCode.isEmpty());
    const ShownDialog* d = shownCode(QStringLiteral("003I-031"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("whether it was loaded is not known")));
    QList<TInFlightRequest> rows;
    ASSERT_TRUE(sfg_ReadInFlight(kLoyaltyInFlightKind, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].TranType, QStringLiteral("LF"));
    EXPECT_TRUE(rows[0].Message.contains(QStringLiteral("not known")));
}

// A top-up the platform loaded whose outcome's commit reports a failure: the record's own mark
// says what landed. Landed, nothing stays; not landed, the record stays confirmed under the
// top-up's number, and once its screen is gone the list of kept requests shows it.
struct TopUpFaultCase {
    const char* name;
    // AfterCommit writes the rows and then reports failure; AfterRollback writes nothing and
    // reports the same. The caller sees a failed commit both times, so the report alone cannot
    // tell the two apart.
    TtData::CommitFault fault;
    bool landed;
};
void PrintTo(const TopUpFaultCase& c, std::ostream* os) { *os << c.name; }
class LoyaltyPayloadTopUpFaults : public LoyaltyPayload, public ::testing::WithParamInterface<TopUpFaultCase> {};

// The platform has taken the load in both cases, so one request is right whatever happened to the
// till's own commit. outcomeWritten must follow what is in the database, not what the commit
// reported.
TEST_P(LoyaltyPayloadTopUpFaults, TheRecordSaysWhatLandedAndAnUnrecordedLoadIsListed)
{
    const TopUpFaultCase& c = GetParam();
    fillState();
    InfinityState().TxTp = QStringLiteral("POSWLD");
    InfinityState().LoadAmount = 60;
    TLoyaltyPayload payload(QStringLiteral("LF"));
    // The number a confirmed load is kept under; it comes back as the row's TransactionID when the
    // outcome did not land.
    payload.confirmedKey = QStringLiteral("T0001");
    // The next commit is the outcome's: its rows with the record's closing.
    payload.withOutcome = [&c](SqlBatch&) {
        tData().injectCommitFault(c.fault);
        return true;
    };
    payload.Run([](bool) {});
    // Proves that the fault was used. Without this the landed case could pass on an ordinary
    // commit.
    EXPECT_FALSE(tData().commitFaultPending());
    EXPECT_EQ(platform.paths(), QStringList{QStringLiteral("transaction/load-funds")});
    EXPECT_EQ(payload.outcomeWritten, c.landed);
    QList<TInFlightRequest> kept;
    ASSERT_TRUE(slp_ReadKeptForSupport(kept));
    if (c.landed) {
        EXPECT_EQ(inFlight(), 0);
        EXPECT_TRUE(kept.isEmpty());
        return;
    }
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Status, kInFlightConfirmed);
    EXPECT_EQ(kept[0].TranType, QStringLiteral("LF"));
    EXPECT_EQ(kept[0].TransactionID, QStringLiteral("T0001"));
    EXPECT_EQ(kept[0].MemberCard, kCard);
    EXPECT_DOUBLE_EQ(kept[0].Amount, 60);
    EXPECT_EQ(slp_KeptStateText(kept[0]), QStringLiteral("Loaded to the card, top-up not stored"));
    // Nothing loads it again or names it as unanswered.
    sfg_ClearDialogLog();
    // A confirmed record is no open question, so the settling must leave it alone: no second load
    // of 60 and no dialog.
    slp_SettleInFlight();
    EXPECT_EQ(platform.peer.requests.size(), 1);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LoyaltyPayloadTopUpFaults,
    ::testing::Values(TopUpFaultCase{"LandedAndReportedFailed", TtData::CommitFault::AfterCommit, true},
                      TopUpFaultCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The record comes before the request: when its insert is refused, the redeem is given up, and the
// cashier is told why under the redeem's usual error code. A request sent without a record could
// not be traced if its reply were lost.
TEST_F(LoyaltyPayload, ARequestTheTillCannotRecordFirstIsNotSent)
{
    RefusedWrites refused(tData(), QStringLiteral("SysInFlightRequests"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    fillState();
    const TPayloadAnswer a = run(QStringLiteral("R"));
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(a.xStatusCode.isEmpty());
    const ShownDialog* d = shownCode(QStringLiteral("003BT-01"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("could not record it first")));
}

// The log insert is made to fail as well, so what the till writes about that failure is covered by
// the search for the password. The redeem itself must still go out once.
TEST_F(LoyaltyPayload, ThePasswordGoesOnlyIntoItsHeader)
{
    RefusedWrites refused(tData(), QStringLiteral("SysInfinityLogs"), RefusedWrites::Insert);
    fillState();
    run(QStringLiteral("R"));
    ASSERT_EQ(platform.peer.requests.size(), 1);
    EXPECT_EQ(platform.peer.requests[0].header("X-PASSWORD"), kLoyaltyPassword.toUtf8());
    EXPECT_FALSE(platform.peer.requests[0].body.contains(kLoyaltyPassword.toUtf8()));
    EXPECT_FALSE(writtenAnywhere(kLoyaltyPassword));
}

// ---- the tender's reversal of a sale's redeems ----

TEST_F(LoyaltyPayload, TheTendersReversalOfARedeemGoesThroughThePayloadScreenAndDropsItsRow)
{
    // Connects the tender code to the payload screens. The pointer is set back to null after the
    // reversal so that later tests do not inherit it.
    tender_SetLoyaltyScreens(&swl_TenderScreens());
    st_Clear_Payment();
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.PayCode = QStringLiteral("VC");
    p.VoucherType = QStringLiteral("I");
    p.IDNo = kCard;
    p.Amount = 40;
    p.LineNo = 1;
    ASSERT_TRUE(st_Write_Payment());
    // The reversal works from rows read back from TempPayments, so the payment is stored and
    // reloaded first instead of being built in memory.
    QList<TTenderPaymentRow> rows;
    bool found = false;
    ASSERT_TRUE(Read_TempPayments(rows, found));
    ASSERT_TRUE(found);

    TRedeemReversalRequest request;
    request.BaseURL = platform.baseUrl();
    request.XUsername = QStringLiteral("till-user");
    request.XPassword = kLoyaltyPassword;
    request.XPlatformType = QStringLiteral("POS");
    request.CO = QStringLiteral("01");
    request.Branch = QStringLiteral("001");
    request.TxTp = QStringLiteral("POSCSH");
    request.DocNo = QStringLiteral("T0001");
    request.DeviceId = QStringLiteral("01");
    request.OperatorName = QStringLiteral("Jane Cashier");
    // The sale's total, deliberately different from the 40 on the payment row: the body checked
    // below must carry 40, which shows that the amount reversed comes from the row.
    request.Amount = 120;
    EXPECT_TRUE(Process_RedeemReversals(rows, request));
    tender_SetLoyaltyScreens(nullptr);

    EXPECT_EQ(platform.paths(), QStringList{QStringLiteral("transaction/redeem-reverse")});
    const QJsonObject body =
        QJsonDocument::fromJson(platform.bodyOf(QStringLiteral("transaction/redeem-reverse"))).object();
    EXPECT_EQ(body.value(QStringLiteral("cardholderNumber")).toString(), kCard);
    EXPECT_EQ(body.value(QStringLiteral("redeemAmount")).toDouble(), 40);
    // Once the platform has confirmed the reversal the payment row must be gone, or the sale would
    // still count 40 that went back to the member.
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    // Set by the onScreen handler alone, so a value here proves that the reversal ran through the
    // screen and not around it.
    EXPECT_EQ(shownResult, QStringLiteral("SUCCESS!"));
}

} // namespace
