// The member authentication screen driven for real against the fake platform: what the sale
// carries after an accepted, declined, unreachable or refused card, the threshold warnings,
// CANCEL before and after, and the entry's own checks.
#include "wallets/LoyaltyTestEnv.h"
#include "wallets/loyalty/screens/LoyaltyScreens.h"
#include "wallets/loyalty/screens/WQM086T.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace till;
using namespace till::test;

namespace {

// Fixture for driving the member screen through sls_AuthenticateMember(). A test first adjusts
// typed, then, online or the fake platform, and then calls authenticate(). The onScreen hook types
// the card, presses Return, copies what the screen shows into the members below and passes a still
// open screen to then. The copies let a test check the screen's values after the call has
// returned.
class MemberAuthentication : public LoyaltyDbTest {
protected:
    void SetUp() override
    {
        LoyaltyDbTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // here before going on.
        if (HasFatalFailure())
            return;
        // The lambda captures this and reads typed and then when it runs, so a test can still
        // change both after SetUp.
        onScreen = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM086T*>(&d);
            // A fatal assertion leaves only the lambda. With an unexpected dialog nothing is typed
            // and then is not called.
            ASSERT_TRUE(f);
            // Checked ahead of any typing, so each test that reaches the screen also proves that
            // Proceed starts out disabled.
            EXPECT_FALSE(f->btnProceed->isEnabled());
            QTest::keyClicks(f->edCardNo, typed);
            QTest::keyClick(f->edCardNo, Qt::Key_Return);
            // Copied straight after Return and before then runs, so the values show the screen
            // between authentication and the Proceed or Cancel click.
            shownName = f->edCardholderName->text();
            shownLoads = f->edAllowLoadFunds->text();
            shownThreshold = f->edBankChangeThreshold->text();
            shownBalance = f->edBalance->text();
            shownCard = f->edCardNo->text();
            locked = f->cardLocked();
            status = Glob().StatusPanelTexts[0].Text;
            openAfterAuthenticate = f->isVisible();
            // Return alone can close the screen, as in the MemberCarriesOn cases. The buttons must
            // not be driven after that, so then is skipped.
            if (!f->isVisible())
                return;
            if (then)
                then(*f);
        };
    }
    bool authenticate() { return sls_AuthenticateMember(); }
    TDocLoyaltyGroup& loyalty() { return CurrentDocument().Loyalty; }
    TDocHeaderGroup& header() { return CurrentDocument().Header; }

    QString typed = kCard;
    // The default finishes the sale's happy path by clicking Proceed. An empty function is
    // allowed, because the hook tests it before calling.
    std::function<void(TfrmWQM086T&)> then = [](TfrmWQM086T& f) { f.btnProceed->click(); };
    QString shownName, shownLoads, shownThreshold, shownBalance, shownCard, status;
    bool locked = false;
    bool openAfterAuthenticate = false;
};

// Follows one accepted card through the screen, the sale's loyalty group, the header fields and
// the request that was sent.
TEST_F(MemberAuthentication, AnAcceptedCardFillsTheSaleAsTheReceiptAndCompletionReadIt)
{
    EXPECT_TRUE(authenticate());
    EXPECT_EQ(shownName, QStringLiteral("Thandi Mokoena"));
    EXPECT_EQ(shownLoads, QStringLiteral("Yes"));
    EXPECT_EQ(shownThreshold, QStringLiteral("10"));
    // Amounts appear without padding: 10 is shown as "10" and 250.5 as "250.5".
    EXPECT_EQ(shownBalance, QStringLiteral("250.5"));
    EXPECT_TRUE(locked);
    EXPECT_EQ(status, QStringLiteral("Cardholder Successfully Authenticated!"));
    // The streamed part is evaluated only when the expectation fails, so first() is not called on
    // an empty log.
    EXPECT_TRUE(sfg_DialogLog().isEmpty()) << sfg_DialogLog().first().message.toStdString();
    EXPECT_FALSE(stayedOpen);

    TDocLoyaltyGroup& l = loyalty();
    EXPECT_EQ(l.CardholderNumber(), kCard);
    EXPECT_EQ(l.CardholderName(), QStringLiteral("Thandi Mokoena"));
    EXPECT_EQ(l.AllowLoadFunds(), QStringLiteral("Yes"));
    EXPECT_EQ(l.POSSlipMessage(), QStringLiteral("Thank you for being a member"));
    EXPECT_EQ(l.PartnerNumber(), QStringLiteral("P-77"));
    EXPECT_EQ(l.CardholderDisplay(), QStringLiteral("Welcome back"));
    EXPECT_EQ(l.RequestOverride(), QStringLiteral("No"));
    EXPECT_DOUBLE_EQ(l.SaveYourChangeThreshold(), 10);
    EXPECT_DOUBLE_EQ(l.TotalAvailableBalance(), 250.5);
    EXPECT_EQ(l.LoyaltySys211, platform.baseUrl());
    EXPECT_EQ(header().UField3, QStringLiteral("Thank you for being a member"));
    // The header tag is the card number followed directly by the fixed suffix, with no space
    // before the hyphen.
    EXPECT_EQ(header().UField4, kCard + QStringLiteral("-Zuridude Rewards Member"));
    // value(0) gives a default request if none was recorded, so a missing call shows up as a
    // failed comparison instead of an out-of-range access.
    const FakeHttpRequest r = platform.requestsTo(QStringLiteral("cardholder")).value(0);
    EXPECT_EQ(r.method, QByteArray("PUT"));
    EXPECT_EQ(r.header("X-PASSWORD"), kLoyaltyPassword.toUtf8());
    // The password is expected in the request header, and the search must not find it in anything
    // written.
    EXPECT_FALSE(writtenAnywhere(kLoyaltyPassword));
}

// One cardholder setup and which of the two warnings it must raise. The flags are separate because
// the threshold and the load setting are judged independently.
struct WarningCase {
    const char* name;
    double threshold;
    const char* loads;
    bool thresholdWarning;
    bool loadsWarning;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. It makes a failure print the case name instead of raw bytes.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds only the parameter, since the fixture already brings in the GoogleTest
// base class; TestWithParam would bring in a second one.
class MemberWarnings : public MemberAuthentication, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(MemberWarnings, TheCashierIsWarnedWhenSaveYourChangeCannotRun)
{
    holder.threshold = GetParam().threshold;
    holder.allowLoadFunds = QString::fromLatin1(GetParam().loads);
    // Registered again after the changes and before authenticate(), so the platform answers with
    // this case's values.
    platform.addCardholder(holder);
    EXPECT_TRUE(authenticate());
    // Comparing with the flag checks both directions: the warning must appear when expected and
    // stay away otherwise.
    EXPECT_EQ(
        shownText(QStringLiteral("No Change Threshold. Save Your Change Will Not Be Active On This Transaction!")),
        GetParam().thresholdWarning);
    EXPECT_EQ(shownText(QStringLiteral(
                  "Load Funds Is Not Allowed. Save Your Change Will Not Be Active On This Transaction!")),
              GetParam().loadsWarning);
    // The warnings do not turn the card away; it is still on the sale.
    EXPECT_EQ(loyalty().CardholderNumber(), kCard);
}

// The limit lies at 1 with no rounding: 1 gives no warning while 0.99 does. "no" and "NO" both
// count as loads being off, so letter case does not matter, and a threshold of 0 with loads off
// raises both warnings.
INSTANTIATE_TEST_SUITE_P(Cases, MemberWarnings,
                         ::testing::Values(WarningCase{"ThresholdOne", 1, "Yes", false, false},
                                           WarningCase{"ThresholdHalf", 0.5, "Yes", true, false},
                                           WarningCase{"ThresholdJustBelowOne", 0.99, "Yes", true, false},
                                           WarningCase{"ThresholdZeroLoadsOff", 0, "no", true, true},
                                           WarningCase{"LoadsOff", 10, "NO", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CarryOnCase {
    const char* name;
    // Held as a function so that the answer is built when the test runs, not when the parameter
    // list is set up.
    std::function<FakeHttpAnswer()> answer;
    const char* warning;
};
void PrintTo(const CarryOnCase& c, std::ostream* os) { *os << c.name; }
class MemberCarriesOn : public MemberAuthentication, public ::testing::WithParamInterface<CarryOnCase> {};

// In these cases the call still succeeds and the card number is kept, but the other values are the
// defaults instead of a cardholder's.
TEST_P(MemberCarriesOn, ACardThePlatformCannotAuthenticateStaysWithTheSaleOnItsDefaultsAndTheScreenCloses)
{
    platform.script(QStringLiteral("cardholder"), GetParam().answer());
    // Nothing is left to click, because the screen is expected to close by itself on Return.
    then = nullptr;
    EXPECT_TRUE(authenticate());
    EXPECT_FALSE(openAfterAuthenticate);
    EXPECT_TRUE(shownText(QString::fromUtf8(GetParam().warning)));
    EXPECT_FALSE(shownText(QStringLiteral("Cardholder Successfully Authenticated!")));
    TDocLoyaltyGroup& l = loyalty();
    EXPECT_EQ(l.CardholderNumber(), kCard);
    EXPECT_TRUE(l.CardholderName().isEmpty());
    EXPECT_EQ(l.AllowLoadFunds(), QStringLiteral("No"));
    EXPECT_EQ(l.Registered(), QStringLiteral("Yes"));
    EXPECT_EQ(l.CellNumberPrompt(), QStringLiteral("No"));
    EXPECT_EQ(l.POSSlipMessage(), QStringLiteral("No Content"));
    // An accepted card brings P-77, so P-DEFAULT shows that no cardholder data reached the sale.
    EXPECT_EQ(l.PartnerNumber(), QStringLiteral("P-DEFAULT"));
    EXPECT_DOUBLE_EQ(l.SaveYourChangeThreshold(), 0);
    EXPECT_DOUBLE_EQ(l.TotalAvailableBalance(), 0);
    EXPECT_EQ(header().UField3, QStringLiteral("No Content"));
    // The member tag is written even though the card was not authenticated.
    EXPECT_EQ(header().UField4, kCard + QStringLiteral("-Zuridude Rewards Member"));
}

// A status of zero has its own wording, while a 404 answer and a dropped connection share the
// message about not connecting.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberCarriesOn,
    ::testing::Values(CarryOnCase{"StatusZero", [] { return FakeLoyaltyPlatform::statusZero(); },
                                  "Cannot authenticate card - Rewards can still be processed!"},
                      CarryOnCase{
                          "NotFound",
                          [] { return FakeLoyaltyPlatform::failure(404, QStringLiteral("404"), QStringLiteral("x")); },
                          "Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!"},
                      CarryOnCase{"Unreachable", [] { return FakeHttpAnswer::close(); },
                                  "Cannot Authenticate Card. Unable to Connect To Zuridude Rewards Platform!"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::function<FakeHttpAnswer()> answer;
    // Only a fragment of the expected text, since the test uses contains(). The Blocked case stops
    // at "Reason: " and leaves the rest unchecked.
    const char* message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class MemberRefused : public MemberAuthentication, public ::testing::WithParamInterface<RefusedCase> {};

// Unlike the carry-on cases, a refusal keeps the screen open with the card unlocked and Proceed
// disabled, so the test has to leave through Cancel, which makes the call return false.
TEST_P(MemberRefused, ARefusedCardIsToldAndLeavesTheSaleWithoutACard)
{
    platform.script(QStringLiteral("cardholder"), GetParam().answer());
    // A marker value, so the later check can tell an untouched field from one that was cleared.
    header().UField3 = QStringLiteral("before");
    then = [](TfrmWQM086T& f) {
        EXPECT_FALSE(f.btnProceed->isEnabled());
        EXPECT_FALSE(f.cardLocked());
        f.btnCancel->click();
    };
    EXPECT_FALSE(authenticate());
    EXPECT_TRUE(openAfterAuthenticate);
    const ShownDialog* d = shownCode(QStringLiteral("086T-001"));
    // Must be fatal, because the lines below dereference the pointer.
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QString::fromUtf8(GetParam().message))) << d->message.toStdString();
    EXPECT_EQ(d->routine, QStringLiteral("edCardNoKeyPress"));
    EXPECT_TRUE(loyalty().CardholderNumber().isEmpty());
    EXPECT_EQ(header().UField3, QStringLiteral("before"));
    EXPECT_TRUE(header().UField4.isEmpty());
}

// A cardholder whose threshold is the text "ten", giving a record that is well-formed JSON but
// holds an amount that cannot be read as a number.
FakeLoyaltyPlatform::Cardholder unreadable()
{
    FakeLoyaltyPlatform::Cardholder h;
    h.name = QStringLiteral("Thandi Mokoena");
    h.number = kCard;
    h.threshold = QStringLiteral("ten");
    return h;
}

// A 500 answer refuses the card, whereas the 404 above lets the sale carry on. The other two cases
// are valid JSON with unusable content: a non-numeric amount, and an array where an object is
// needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberRefused,
    ::testing::Values(
        RefusedCase{
            "Blocked",
            [] { return FakeLoyaltyPlatform::failure(500, QStringLiteral("E12"), QStringLiteral("Card blocked")); },
            "Failed To Authenticate Zuridude Card Number! Reason: "},
        RefusedCase{"AmountsNotNumbers",
                    [] {
                        return FakeHttpAnswer::json(
                            QJsonDocument(FakeLoyaltyPlatform::record(unreadable())).toJson(QJsonDocument::Compact));
                    },
                    "Failed to Retrive Cardholder Values!"},
        RefusedCase{"NotAnObject", [] { return FakeHttpAnswer::json("[\"cardholder\"]"); },
                    "Failed to Retrive Cardholder Values!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemberAuthentication, CancelAfterAuthenticationDropsTheCardAndItsTags)
{
    then = [](TfrmWQM086T& f) { f.btnCancel->click(); };
    EXPECT_FALSE(authenticate());
    // Proves the card had been accepted before Cancel, so the empty fields below come from
    // clearing and not from a failed authentication.
    EXPECT_TRUE(locked);
    EXPECT_TRUE(loyalty().CardholderNumber().isEmpty());
    EXPECT_TRUE(loyalty().CardholderName().isEmpty());
    EXPECT_DOUBLE_EQ(loyalty().TotalAvailableBalance(), 0);
    EXPECT_TRUE(header().UField3.isEmpty());
    EXPECT_TRUE(header().UField4.isEmpty());
    // Back to the parameters, ready for another card.
    EXPECT_EQ(loyalty().LoyaltySys211, platform.baseUrl());
    // The accepted card had set P-77; Cancel puts the default partner back.
    EXPECT_EQ(loyalty().PartnerNumber(), QStringLiteral("P-DEFAULT"));
    // The name is also held outside the document, and that copy has to be cleared too.
    EXPECT_TRUE(InfinityState().CardholderName.isEmpty());
}

TEST_F(MemberAuthentication, CancelBeforeAuthenticationChangesNothing)
{
    typed.clear();
    // Both fields are filled beforehand because Cancel clears them once a card is authenticated;
    // without one they must survive.
    header().UField3 = QStringLiteral("slip text");
    header().UField4 = QStringLiteral("tag");
    then = [](TfrmWQM086T& f) { f.btnCancel->click(); };
    EXPECT_FALSE(authenticate());
    EXPECT_EQ(status, QStringLiteral("Please Enter/Scan The Card Number!"));
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_EQ(header().UField3, QStringLiteral("slip text"));
    EXPECT_EQ(header().UField4, QStringLiteral("tag"));
    EXPECT_EQ(loyalty().LoyaltySys211, platform.baseUrl());
}

// Spaces count as no card, both for Return in the hook and for the Authenticate button.
TEST_F(MemberAuthentication, ABlankCardIsAskedForAgainAndNothingIsSent)
{
    typed = QStringLiteral("   ");
    then = [this](TfrmWQM086T& f) {
        f.btnAuthenticate->click();
        EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("Please Enter/Scan The Card Number!"));
        // A widget reports focus only while its window is active, so the focus check is waived
        // when the test window is not.
        EXPECT_TRUE(f.edCardNo->hasFocus() || !f.isActiveWindow());
        f.btnCancel->click();
    };
    EXPECT_FALSE(authenticate());
    EXPECT_TRUE(platform.peer.requests.isEmpty());
}

TEST_F(MemberAuthentication, CardNumbersAreEnteredInUpperCase)
{
    // The platform knows the card only in upper case, while the test types it in lower case. The
    // converted form must then appear on the screen, in the request body and on the sale.
    holder.number = QStringLiteral("ZR7601AB");
    platform.addCardholder(holder);
    typed = QStringLiteral("zr7601ab");
    EXPECT_TRUE(authenticate());
    EXPECT_EQ(shownCard, QStringLiteral("ZR7601AB"));
    EXPECT_EQ(QJsonDocument::fromJson(platform.bodyOf(QStringLiteral("cardholder")))
                  .object()
                  .value(QStringLiteral("cardNumber"))
                  .toString(),
              QStringLiteral("ZR7601AB"));
    EXPECT_EQ(loyalty().CardholderNumber(), QStringLiteral("ZR7601AB"));
}

TEST_F(MemberAuthentication, WithoutInternetTheCashierIsWarnedAndNothingIsSent)
{
    // Set before authenticate(), so the missing connection is noticed before any request goes out.
    online = false;
    then = [](TfrmWQM086T& f) { f.btnCancel->click(); };
    EXPECT_FALSE(authenticate());
    EXPECT_TRUE(shownText(QStringLiteral("No Internet Connection Detected! Cannot Proceed With Card Authentication!")));
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(loyalty().CardholderNumber().isEmpty());
}

TEST_F(MemberAuthentication, ProceedWaitsForAnAuthenticatedCard)
{
    // With nothing typed, the hook's Return authenticates no card and the screen reaches then with
    // Proceed still disabled.
    typed.clear();
    then = [](TfrmWQM086T& f) {
        // F10 acts as Proceed, so it must do nothing until a card is authenticated; the same key
        // closes the screen further down.
        QTest::keyClick(&f, Qt::Key_F10);
        EXPECT_TRUE(f.isVisible());
        QTest::keyClicks(f.edCardNo, kCard);
        f.btnAuthenticate->click();
        EXPECT_TRUE(f.btnProceed->isEnabled());
        EXPECT_FALSE(f.btnAuthenticate->isEnabled());
        // After acceptance the number can no longer be edited, so the card on screen stays the one
        // that was authenticated.
        EXPECT_TRUE(f.edCardNo->isReadOnly());
        QTest::keyClick(&f, Qt::Key_F10);
        EXPECT_FALSE(f.isVisible());
    };
    EXPECT_TRUE(authenticate());
    // The single request comes from the Authenticate click; the empty Return and both F10 presses
    // send nothing.
    EXPECT_EQ(platform.peer.requests.size(), 1);
}

} // namespace
