// Save your change against the fake platform: the threshold question, No, threshold 0, cancel,
// and a refused load saving nothing.
#include "core/SysFuncGen.h"
#include "support/RefusedWrites.h"
#include "wallets/RedemptionTestEnv.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/screens/WQM003TC.h"
#include "wallets/screens/WalletTenderScreens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace till;
using namespace till::test;

namespace {

// Puts a loyalty card and the fake platform's connection on the current sale, then opens the
// save-change screen through the same tender entry the till uses. The tests compare the returned
// answer with the amount kept on the document, as both have to agree.
class SaveYourChange : public RedemptionTest {
protected:
    void SetUp() override
    {
        RedemptionTest::SetUp();
        if (HasFatalFailure())
            return;
        TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
        loy.LoyaltySys211 = platform.baseUrl();
        loy.LoyaltySys212 = QStringLiteral("till-user");
        loy.LoyaltySys213 = kLoyaltyPassword;
        loy.LoyaltySys214 = QStringLiteral("POS");
        loy.CardholderNumber() = kCard;
        loy.AllowLoadFunds() = QStringLiteral("Yes");
    }
    TSaveChangeAnswer save(double change, double threshold, const std::function<void(TfrmWQM003TC&)>& work)
    {
        // The threshold goes both on the document and into the call, so the two sources cannot
        // disagree in a test.
        CurrentDocument().Loyalty.SaveYourChangeThreshold() = threshold;
        // The work is captured by copy because the queued handler outlives this call if the screen
        // does not open.
        on<TfrmWQM003TC>("frmWQM003TC", [work](TfrmWQM003TC& f) { work(f); });
        return swl_TenderScreens().SaveYourChange(change, threshold);
    }
    double loaded(int index = 0)
    {
        // A missing body or amount reads as 0, so a test that expects a real amount fails rather
        // than crashes.
        return QJsonDocument::fromJson(platform.bodyOf(QStringLiteral("transaction/load-funds"), index))
            .object()
            .value(QLatin1String("amount"))
            .toDouble();
    }
};

// One press of the save button: the change offered, the threshold, the reply to the question, and
// what has to be saved, sent and flagged as rejected.
struct SaveCase {
    const char* name;
    double change, threshold;
    int answer; // -1: no question expected, 0: No, 1: Yes
    double saved;
    bool sent;
    bool rejected;
};
// Names the case in a failure message, where the test library would otherwise print the raw bytes
// of the struct.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
class SaveYourChangeCases : public SaveYourChange, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveYourChangeCases, TheConfirmedLoadIsWhatIsSaved)
{
    const SaveCase& c = GetParam();
    QString question;
    const TSaveChangeAnswer a = save(c.change, c.threshold, [&](TfrmWQM003TC& f) {
        // A reply is queued just for the cases that expect the question.
        if (c.answer >= 0)
            dialogs.answerNext(c.answer == 1);
        f.btnSaveChangeClick();
    });
    // The question is found by its title, since other dialogs may be in the log as well.
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.title == QLatin1String("SYC Value Exceeded!"))
            question = d.message.trimmed();
    // With format g a threshold of 10 is written without decimals, so the expected text ends in
    // R10? and not R10.00?.
    if (c.answer < 0)
        EXPECT_TRUE(question.isEmpty());
    else
        EXPECT_EQ(question,
                  QStringLiteral("Save the max allowed: R") + QString::number(c.threshold, 'g', 15) + QLatin1Char('?'));
    EXPECT_DOUBLE_EQ(a.SaveYourChangeAmount, c.saved);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.SaveYourChangeAmount(), c.saved);
    EXPECT_EQ(a.xRejectSYC, c.rejected);
    // The request count is checked apart from the saved amount, so a load sent and then not kept
    // would be noticed.
    EXPECT_EQ(platform.requestsTo(QStringLiteral("transaction/load-funds")).size(), c.sent ? 1 : 0);
    if (c.sent) {
        EXPECT_DOUBLE_EQ(loaded(), c.saved);
    }
}

// The threshold is inclusive: 10 against 10 raises no question. With 12.60 against 10, Yes loads
// and saves 10, while No saves 0, sends nothing and sets the reject flag. A threshold of 0 still
// asks, but Yes then has nothing to load, so nothing is sent and the change is not marked
// rejected.
INSTANTIATE_TEST_SUITE_P(Cases, SaveYourChangeCases,
                         ::testing::Values(SaveCase{"BelowTheThreshold", 7.40, 10, -1, 7.40, true, false},
                                           SaveCase{"AtTheThreshold", 10, 10, -1, 10, true, false},
                                           SaveCase{"AboveTheThresholdYes", 12.60, 10, 1, 10, true, false},
                                           SaveCase{"AboveTheThresholdNo", 12.60, 10, 0, 0, false, true},
                                           SaveCase{"ThresholdZeroYes", 3.50, 0, 1, 0, false, false}),
                         [](const ::testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

TEST_F(SaveYourChange, CancelSavesAndSendsNothing)
{
    // Starts from 5 so that the 0 expected below proves the cancel cleared an older amount; from a
    // fresh document it would be 0 anyway.
    CurrentDocument().Loyalty.SaveYourChangeAmount() = 5;
    const TSaveChangeAnswer a = save(5, 10, [](TfrmWQM003TC& f) { f.btnCancelClick(); });
    EXPECT_DOUBLE_EQ(a.SaveYourChangeAmount, 0);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.SaveYourChangeAmount(), 0);
    EXPECT_TRUE(platform.peer.requests.isEmpty());
}

TEST_F(SaveYourChange, ARefusedLoadSavesNothing)
{
    // The platform answers here, so the load is known to have failed, and the change can still be
    // handed out.
    platform.script(QStringLiteral("transaction/load-funds"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("FAILED"), QStringLiteral("Card blocked")));
    const TSaveChangeAnswer a = save(7.40, 10, [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    // One request means the refusal was not followed by a second try.
    EXPECT_EQ(platform.requestsTo(QStringLiteral("transaction/load-funds")).size(), 1);
    EXPECT_DOUBLE_EQ(a.SaveYourChangeAmount, 0);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.SaveYourChangeAmount(), 0);
}

// A load whose answer is lost may have reached the card: the change is kept as saved, never
// handed out in cash as well, and the load stays on record for support.
TEST_F(SaveYourChange, ALoadWhoseAnswerIsLostIsKeptAsSavedAndOnRecordNotHandedOut)
{
    // The connection closes after the request arrived, so the till cannot know whether the card
    // was loaded. That is what sets this case apart from the refusal above.
    platform.script(QStringLiteral("transaction/load-funds"), FakeHttpAnswer::close());
    const TSaveChangeAnswer a = save(7.40, 10, [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    EXPECT_EQ(platform.requestsTo(QStringLiteral("transaction/load-funds")).size(), 1);
    EXPECT_DOUBLE_EQ(a.SaveYourChangeAmount, 7.40);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.SaveYourChangeAmount(), 7.40);
    // The cashier has to be told both the amount and the document number the load was sent under.
    const QString told = kChangeLoadLost.arg(QStringLiteral("7.40"), CurrentDocument().Loyalty.LoyaltyDocNo());
    bool said = false;
    for (const ShownDialog& d : sfg_DialogLog())
        said = said || d.message.contains(told);
    EXPECT_TRUE(said);
    // The whole list is compared, so a second record would fail the test as surely as a missing
    // one.
    EXPECT_EQ(column(QStringLiteral("SELECT TranType || ' ' || Status FROM SysInFlightRequests")),
              QStringList{QStringLiteral("S S")});
}

TEST_F(SaveYourChange, AnUnreachablePlatformSavesNothing)
{
    // With the till offline no request leaves it, so nothing can have reached the card and saving
    // 0 is right, unlike the lost answer above.
    online = false;
    const TSaveChangeAnswer a = save(7.40, 10, [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_DOUBLE_EQ(a.SaveYourChangeAmount, 0);
}

TEST_F(SaveYourChange, TheLoadCarriesTheSalesFinalNumberDrawnOnce)
{
    save(7.40, 10, [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    const QString drawn = CurrentDocument().Loyalty.LoyaltyDocNo();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(platform.bodyOf(QStringLiteral("transaction/load-funds")).contains(drawn.toUtf8()));
    // The second save on the same sale must reuse the number already drawn, or the two loads would
    // carry different documents.
    save(2, 10, [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    EXPECT_EQ(CurrentDocument().Loyalty.LoyaltyDocNo(), drawn);
}

TEST_F(SaveYourChange, ANumberThatCannotBeDrawnSendsNothing)
{
    // Stays in force to the end of the test, so drawing a number fails throughout the save.
    RefusedWrites refused(tData(), QStringLiteral("SYSNumbers"));
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    const TSaveChangeAnswer a = save(7.40, 10, [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    const ShownDialog* d = shownCode(QStringLiteral("003T-027"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->message.contains(QStringLiteral("Error Generating Document NO.\rThe Information Was Not Sent!")));
    EXPECT_EQ(d->program, kSaveChangeUnit);
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_DOUBLE_EQ(a.SaveYourChangeAmount, 0);
    // The failed draw must leave no number behind, since a later save would take it as already
    // drawn.
    EXPECT_TRUE(CurrentDocument().Loyalty.LoyaltyDocNo().isEmpty());
}

TEST_F(SaveYourChange, AZeroNumberSendsNothing)
{
    // A number of 0 is not empty, so it gets past the draw and has to be caught by a check of its
    // own, which the different dialog code shows.
    CurrentDocument().Loyalty.LoyaltyDocNo() = QStringLiteral("0");
    save(7.40, 10, [](TfrmWQM003TC& f) { f.btnSaveChangeClick(); });
    const ShownDialog* d = shownCode(QStringLiteral("003T-028"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->message.contains(QStringLiteral("Error Generating Document NO.\rThe redeem will not be sent!")));
    EXPECT_TRUE(platform.peer.requests.isEmpty());
}

TEST_F(SaveYourChange, TheCurrencyFallsBackToTheLocalesSymbol)
{
    QString currency, amount;
    save(7.4, 10, [&](TfrmWQM003TC& f) {
        // The labels are copied while the screen is open; the test cannot reach the form once save
        // has returned.
        currency = f.lblCurrency->text();
        amount = f.lblAmount->text();
        f.btnCancelClick();
    });
    // First run: the currency parameter has not been set by this test, so the locale's symbol is
    // shown, with a space on either side.
    EXPECT_EQ(currency, QLatin1Char(' ') + sfg_CurrencySymbol() + QLatin1Char(' '));
    EXPECT_EQ(amount, QStringLiteral("7.40"));
    // Once the parameter holds a code, that code takes the place of the symbol.
    setParam("CO", 32, "ZAR");
    save(7.4, 10, [&](TfrmWQM003TC& f) {
        currency = f.lblCurrency->text();
        f.btnCancelClick();
    });
    EXPECT_EQ(currency, QStringLiteral(" ZAR "));
}

} // namespace
