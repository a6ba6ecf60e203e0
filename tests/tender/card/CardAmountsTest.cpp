/*
 * Checks that a card amount the till could not keep is refused before it leaves the till. The
 * first half calls tender_CheckCardAmounts directly with amounts and cash back at and beyond the
 * limits. The second half runs the real card screens against a fake HTTP peer and checks that a
 * refused amount causes no request, no in-flight record and no payment row, only a warning.
 */
#include "core/Connectivity.h"
#include "core/InFlight.h"
#include "platform/ui/ModalHost.h"
#include "support/FakeHttpPeer.h"
#include "tender/TenderTestEnv.h"
#include "tender/card/CardPaymentDriver.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/card/screens/WQM004T.h"

#include <QPushButton>

#include <limits>

using namespace till;
using namespace till::test;

namespace {

// NaN needs cases of its own because each ordered comparison with it is false: a check made only
// of "below 0" and "above the limit" would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const QString kNegative = QStringLiteral("The card amount cannot be negative.");
const QString kNotANumber = QStringLiteral("The card amount is not a valid amount.");
const QString kTooLarge =
    QStringLiteral("The card amount exceeds the largest amount the till can keep, 9999999999999.99.");

// ---- the check itself, cash back included ----

struct CardAmountCase {
    double amount;
    double cashback;
    const char* refusal; // "" when it may be sent
};

// Needs no database or screen, so it stands apart from the screen fixture below.
class CardAmountCheck : public ::testing::TestWithParam<CardAmountCase> {};

TEST_P(CardAmountCheck, RefusesWhatTheTillCouldNotKeep)
{
    const CardAmountCase& c = GetParam();
    EXPECT_EQ(tender_CheckCardAmounts(c.amount, c.cashback), QString::fromLatin1(c.refusal));
}

// The limit itself passes, and one cent of cash back on top of it, 10000000000000.00 together,
// does not. The amount and the cash back have texts of their own, so the cashier can see which of
// the two is wrong.
INSTANTIATE_TEST_SUITE_P(
    Amounts, CardAmountCheck,
    ::testing::Values(CardAmountCase{96.37, 0, ""}, CardAmountCase{100, 50, ""},
                      CardAmountCase{9999999999999.99, 0, ""},
                      CardAmountCase{-96.37, 0, "The card amount cannot be negative."},
                      CardAmountCase{kNaN, 0, "The card amount is not a valid amount."},
                      CardAmountCase{kInf, 0, "The card amount is not a valid amount."},
                      CardAmountCase{1e300, 0,
                                     "The card amount exceeds the largest amount the till can keep, 9999999999999.99."},
                      CardAmountCase{100, -50, "The cash back cannot be negative."},
                      CardAmountCase{100, kNaN, "The cash back is not a valid amount."},
                      CardAmountCase{9999999999999.99, 0.01,
                                     "The card amount with its cash back exceeds the largest amount the till can keep, "
                                     "9999999999999.99."}));

// ---- the card screen: nothing goes to the switch ----

class CardScreen : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // Has to follow the base SetUp, which puts the recording double in place; this call brings
        // in the real screens that are under test.
        tender_InstallCardScreens();
        // The peer must be listening before its base URL is taken as the terminal's host address
        // below.
        ASSERT_TRUE(peer.listenHttp());
        peer.rewrite = fakeEchoReference;
        SysGlobals& g = Glob();
        TCardTerminal& c = g.CardTerminal;
        c.DeviceID = QStringLiteral("PED-01");
        c.Status = QStringLiteral("Y");
        c.Issuer = QStringLiteral("TJ");
        c.HostAddress = peer.baseUrl();
        c.DefaultPrinter = QStringLiteral("CARDSLIP");
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        setParam("BRANCH", 41, "Y");
        setParam("CO", 32, "ZAR");
        // A fixed link state keeps the outcome independent of the network of the machine that runs
        // the tests.
        sfg_SetLinkStateSource([] { return NetLinkState::Online; });
        ui::setModalHandler([](QDialog& d) {
            if (auto* f = qobject_cast<TfrmWQM004T*>(&d)) {
                d.show();
                QCoreApplication::processEvents();
                // The form may already have closed itself while its events were processed, and
                // then there is nothing left to press.
                if (d.isVisible())
                    f->btnPayNow->click();
                return d.result();
            }
            // Dialogs other than the card form are turned down, so an unexpected one cannot hold
            // up the test.
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // Both hooks are global and are taken out before the base clears the rest.
        ui::setModalHandler(nullptr);
        sfg_SetLinkStateSource(nullptr);
        TenderDbTest::TearDown();
    }
    FakeHttpPeer peer;
};

TEST_F(CardScreen, AnAmountInRangeGoesToTheSwitch)
{
    peer.answers << FakeHttpAnswer::json(
        R"({"response_code":"00","amount":9637,"reference":"@reference@","tran":"10"})");
    tender_CardScreens().ProcessCardPayment(QStringLiteral("POSCSH"), 96.37, 0);
    // The counterpart of the refusals below: it proves that this set-up does reach the peer, so
    // that a count of 0 there means a refusal and not a broken connection.
    EXPECT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN005")), nullptr);
}

class CardScreenAmount : public CardScreen, public ::testing::WithParamInterface<std::pair<double, QString>> {};

TEST_P(CardScreenAmount, IsRefusedBeforeAnythingIsSentOrStored)
{
    // An approval is waiting at the peer on purpose. If the amount were sent after all, there
    // would be an answer to it and the checks below would notice.
    peer.answers << FakeHttpAnswer::json(
        R"({"response_code":"00","amount":9637,"reference":"@reference@","tran":"10"})");
    const TCardPaymentAnswer a = tender_CardScreens().ProcessCardPayment(QStringLiteral("POSCSH"), GetParam().first, 0);
    EXPECT_NE(a.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(peer.requests.size(), 0);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    const ShownDialog* warning = ScriptedDialogs::last(QStringLiteral("TfrmCMN005"));
    // A fatal check, because the next line reads through the pointer, which is null when no
    // warning was shown.
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->message.trimmed(), GetParam().second);
}

// Minus infinity has to be reported as no valid amount and not as negative, so the check for a
// finite number must come before the one for the sign.
INSTANTIATE_TEST_SUITE_P(Amounts, CardScreenAmount,
                         ::testing::Values(std::make_pair(-96.37, kNegative), std::make_pair(kNaN, kNotANumber),
                                           std::make_pair(-kInf, kNotANumber), std::make_pair(1e14, kTooLarge)));

} // namespace
