// Cashback redemption at the tender against the fake platform: the refusals at their edges,
// one card then another, reversal a line at a time, CANCEL reversing every row once, a
// reversal whose row cannot go never sent twice, a redeem whose row cannot be written
// reversed, its log row committing with its payment row, the park from the limit screen and
// the final number drawn once, in the commit of the first redeem's record.
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "documents/SysTempFiles.h"
#include "platform/ui/TillStatusBar.h"
#include "support/FailingDiskVfs.h"
#include "support/RecordedUnits.h"
#include "support/RefusedWrites.h"
#include "tender/TenderPayments.h"
#include "wallets/screens/WalletTenderScreens.h"
#include "wallets/RedemptionTestEnv.h"
#include "wallets/InFlightSettlers.h"
#include "wallets/suiteapi/Shop2ShopPayment.h"
#include "wallets/wallet/CelbuxCycle.h"
#include "wallets/loyalty/screens/WQM003TD.h"
#include "wallets/loyalty/screens/WQM087T.h"
#include "wallets/loyalty/screens/WQM088T.h"
#include "wallets/vouchers/screens/WQM003TB.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The second cardholder, registered in SetUp with 100.00. A number of its own lets the tests tell
// its rows and reversals from those of kCard.
const QString kOtherCard = QStringLiteral("7609876543");

class Cashback : public RedemptionTest {
protected:
    void SetUp() override
    {
        RedemptionTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the lines below would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
        loy.LoyaltySys211 = platform.baseUrl();
        loy.LoyaltySys212 = QStringLiteral("till-user");
        loy.LoyaltySys213 = kLoyaltyPassword;
        loy.LoyaltySys214 = QStringLiteral("POS");
        loy.CardholderNumber() = kCard;
        loy.CardholderName() = holder.name;
        // The till's own figure for the card. The screen checks a redeem against it before
        // anything is sent, so the refusal tests move this limit without touching the platform.
        loy.TotalAvailableBalance() = 40;
        FakeLoyaltyPlatform::Cardholder other;
        other.name = QStringLiteral("Sipho Dlamini");
        other.number = kOtherCard;
        other.balance = 100.0;
        platform.addCardholder(other);
    }
    // The cashback screen on the amounts, worked by `work`.
    void visit(double totalDue, double tendered, double balance, const std::function<void(TfrmWQM003TD&)>& work)
    {
        // Each visit makes a new screen and keeps it in the member, so xTotalRedeemed,
        // xRedeemStatus and xParkSale can still be read after the modal run has ended.
        screen = std::make_unique<TfrmWQM003TD>();
        screen->setAmounts(totalDue, tendered, balance);
        // Registered before execModal, because the work runs while the screen is up. Whatever a
        // test wants from the screen's fields is copied out inside the work.
        on<TfrmWQM003TD>("frmWQM003TD", [work](TfrmWQM003TD& f) { work(f); });
        ui::execModal(*screen);
    }
    // The answer is queued before the click because the question is asked inside
    // btnRedeemNowClick. The amount is written with two decimals, so 10 becomes 10.00. Passing
    // false for yes plays a cashier who declines.
    void redeemNow(TfrmWQM003TD& f, double amount, bool yes = true)
    {
        f.edInfRedeem->setText(QString::number(amount, 'f', 2));
        dialogs.answerNext(yes);
        f.btnRedeemNowClick();
    }
    // The another-card screen: card, authentication, amount, REDEEM with Yes.
    void anotherCard(const QString& card, double amount)
    {
        // This registers work and sends nothing by itself: the screen opens later, from
        // btnRedeemOtherClick, so tests call anotherCard before the visit that needs it. card and
        // amount are captured by value because the lambda runs after this function has returned.
        on<TfrmWQM088T>("frmWQM088T", [this, card, amount](TfrmWQM088T& o) {
            o.edCardNo->setText(card);
            o.btnAuthenticateClick();
            o.edInfRedeem->setText(QString::number(amount, 'f', 2));
            dialogs.answerNext(true);
            o.btnRedeemClick();
        });
    }
    // Reads the card out of each reversal body the platform received. The list shows the order of
    // the reversals as well as their number, which a count of requests would not.
    QStringList reversedCards()
    {
        QStringList cards;
        for (const FakeHttpRequest& r : platform.requestsTo(QStringLiteral("transaction/redeem-reverse")))
            cards << QJsonDocument::fromJson(r.body).object().value(QLatin1String("cardholderNumber")).toString();
        return cards;
    }
    std::unique_ptr<TfrmWQM003TD> screen;
};

// ---- validation ----

struct RefusalCase {
    const char* name;
    // The first three go to setAmounts and available becomes the card's balance in the document.
    // In these cases balance is totalDue less tendered, as in 100 - 70 = 30.
    double totalDue, tendered, balance, available, amount;
    const char* code; // "" when nothing is shown
    double proposed; // the amount field afterwards
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
class CashbackRefusals : public Cashback, public ::testing::WithParamInterface<RefusalCase> {};

// A refused amount is replaced in the field by the limit it broke: 40.01 against 40 available
// gives 003DT-006 and leaves 40.00. The button has to stay enabled so that the cashier can press
// it again with the new amount.
TEST_P(CashbackRefusals, NothingIsSentAndTheAmountIsProposed)
{
    const RefusalCase& c = GetParam();
    CurrentDocument().Loyalty.TotalAvailableBalance() = c.available;
    QString proposed;
    visit(c.totalDue, c.tendered, c.balance, [&](TfrmWQM003TD& f) {
        f.edInfRedeem->setText(QString::number(c.amount, 'f', 2));
        f.btnRedeemNowClick();
        proposed = f.edInfRedeem->text();
        EXPECT_TRUE(f.btnRedeemNow->isEnabled());
    });
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(redeemRecIds().isEmpty());
    // The zero amount is refused silently, so its case demands an empty dialog log instead of a
    // code.
    if (*c.code) {
        EXPECT_NE(shownCode(QLatin1String(c.code)), nullptr);
    } else {
        EXPECT_TRUE(sfg_DialogLog().isEmpty());
    }
    EXPECT_EQ(proposed, QString::number(c.proposed, 'f', 2));
    // No answer was queued, so a question asked before the checks would be counted here.
    EXPECT_EQ(dialogs.unansweredQuestions(), 0) << "no question is asked";
}

// The limits are tried one cent above, apart from the case without funds. In AboveTheTotal the
// amount of 100.01 is over both the total and the balance, which are 100 each, and 003DT-008 is
// expected: the total is reported ahead of the balance. AboveTheBalance therefore tenders 70
// first, so that 30.01 breaks the balance of 30 and stays under the total.
INSTANTIATE_TEST_SUITE_P(Edges, CashbackRefusals,
                         ::testing::Values(RefusalCase{"Zero", 100, 0, 100, 40, 0, "", 0},
                                           RefusalCase{"AboveTheFunds", 100, 0, 100, 40, 40.01, "003DT-006", 40},
                                           RefusalCase{"NoFundsAtAll", 100, 0, 100, 0, 1, "003DT-006", 0},
                                           RefusalCase{"AboveTheBalance", 100, 70, 30, 200, 30.01, "003DT-007", 30},
                                           RefusalCase{"AboveTheTotal", 100, 0, 100, 200, 100.01, "003DT-008", 100}),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

// A No must stop the redeem before the sale's number is drawn as well as before the request, hence
// the check that LoyaltyDocNo is still empty.
TEST_F(Cashback, NoAnswersTheQuestionAndSendsNothing)
{
    visit(100, 0, 100, [&](TfrmWQM003TD& f) { redeemNow(f, 40, false); });
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(CurrentDocument().Loyalty.LoyaltyDocNo().isEmpty());
}

// Enter in the amount field is one press of REDEEM NOW: one question, and its No sends nothing.
TEST_F(Cashback, EnterInTheAmountAsksOnceAndItsNoRedeemsNothing)
{
    int asked = 0;
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        f.edInfRedeem->setText(QStringLiteral("10.00"));
        f.activateWindow();
        f.edInfRedeem->setFocus();
        dialogs.answerNext(false);
        dialogs.answerNext(true); // a second question would take it and redeem after all
        // In Qt, Return in a line edit emits returnPressed and can also go on to a dialog's
        // default button. If both led to the redeem, one key would count as two presses.
        QTest::keyClick(f.edInfRedeem, Qt::Key_Return);
        // contains gives a bool, so each dialog with the question's text adds one to the count and
        // other dialogs add nothing.
        for (const auto& d : sfg_DialogLog())
            asked += d.message.contains(QLatin1String("Proceed with Redeem?"));
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(platform.requestsTo(QStringLiteral("transaction/redeem")).isEmpty());
}

// Both visits have a Yes queued and a valid amount, so the refusal can't come from either. A
// number of 0 gives 003DT-003. The document then gets a usable number, which leaves the missing
// link as the one reason for 003DT-004 on the second visit.
TEST_F(Cashback, AZeroNumberOrNoLinkSendsNothing)
{
    CurrentDocument().Loyalty.LoyaltyDocNo() = QStringLiteral("0");
    visit(100, 0, 100, [&](TfrmWQM003TD& f) { redeemNow(f, 10); });
    EXPECT_NE(shownCode(QStringLiteral("003DT-003")), nullptr);
    CurrentDocument().Loyalty.LoyaltyDocNo() = QStringLiteral("0100000042");
    online = false;
    visit(100, 0, 100, [&](TfrmWQM003TD& f) { redeemNow(f, 10); });
    EXPECT_NE(shownCode(QStringLiteral("003DT-004")), nullptr);
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(redeemRecIds().isEmpty());
}

// ---- redeems ----

TEST_F(Cashback, OneCardThenAnotherMakeTwoRowsAndTheTotals)
{
    // The sums to follow: 100 is due, the sale's card pays 40 and leaves 60, then the other card
    // pays 50, which makes 90 tendered and 10 still to pay.
    anotherCard(kOtherCard, 50);
    QString tendered, balance, proposed;
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 40);
        // An accepted redeem switches the button off. The tests that redeem the same card again
        // open a second visit for it.
        EXPECT_FALSE(f.btnRedeemNow->isEnabled());
        EXPECT_EQ(f.edTendered->text(), QStringLiteral("40.00"));
        EXPECT_EQ(f.edBalance->text(), QStringLiteral("60.00"));
        // The next proposal is the balance that is left, 100 - 40 = 60.
        EXPECT_EQ(f.edInfRedeem->text(), QStringLiteral("60.00"));
        f.btnRedeemOtherClick();
        tendered = f.edTendered->text();
        balance = f.edBalance->text();
        EXPECT_EQ(f.grdLines->rowCount(), 2);
        // The grid masks the card down to its last six digits, while the payment row below holds
        // the full number in IDNo.
        EXPECT_EQ(f.grdLines->item(0, 0)->text(), QStringLiteral("****234567"));
        f.btnProceedClick();
    });
    EXPECT_EQ(tendered, QStringLiteral("90.00"));
    EXPECT_EQ(balance, QStringLiteral("10.00"));
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, 90);
    EXPECT_EQ(screen->xRedeemStatus, QStringLiteral("200"));
    // Each row is folded into one string so that a single comparison covers four columns. The
    // amount is cast to an integer, so it reads as 40 however the database writes decimals. LineNo
    // and VoucherNo are the same on both rows, which leaves IDNo to tell them apart.
    EXPECT_EQ(
        column(QStringLiteral("SELECT IDNo || ':' || CAST(Amount AS INTEGER) || ':' || LineNo || ':' || VoucherNo FROM "
                              "TempPayments ORDER BY RecID")),
        (QStringList{kCard + QStringLiteral(":40:999:99999999"), kOtherCard + QStringLiteral(":50:999:99999999")}));
    EXPECT_EQ(column(QStringLiteral("SELECT VouchName FROM TempPayments ORDER BY RecID")),
              (QStringList{holder.name, QStringLiteral("Sipho Dlamini")}));
    // A finished redeem leaves its in-flight record as approved for as long as its payment row
    // stands, so two redeems give two approved records and none open.
    EXPECT_EQ(openInFlight(), 0);
    EXPECT_EQ(approvedRedeems(), 2);
}

// Three redeems run over two visits: 10, then 10 and 5. The first one draws the number, and the
// later ones must find it in the document and send it again, even from a new screen or with
// another card.
TEST_F(Cashback, TheFinalNumberIsDrawnOnceForEveryRedeemOfTheSale)
{
    visit(100, 0, 100, [&](TfrmWQM003TD& f) { redeemNow(f, 10); });
    const QString drawn = CurrentDocument().Loyalty.LoyaltyDocNo();
    ASSERT_FALSE(drawn.isEmpty());
    anotherCard(kOtherCard, 5);
    visit(100, 10, 90, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        f.btnRedeemOtherClick();
        f.btnProceedClick();
    });
    EXPECT_EQ(CurrentDocument().Loyalty.LoyaltyDocNo(), drawn);
    const QList<FakeHttpRequest> redeems = platform.requestsTo(QStringLiteral("transaction/redeem"));
    ASSERT_EQ(redeems.size(), 3);
    for (const FakeHttpRequest& r : redeems)
        EXPECT_TRUE(r.body.contains(drawn.toUtf8())) << r.body.toStdString();
}

// ---- the sale's number, drawn in the commit of its first redeem's record ----

// What the till held when a redeem left it.
struct AtRequest {
    QString loyaltyDocNo;
    // The in-flight records that could be read when the request arrived, so a record found here
    // was written before the redeem was sent.
    QList<TInFlightRequest> records;
    int linkChecks = 0;
    // Units of work the statement tap had finished by then; it stays 0 in tests that run no tap.
    int units = 0;
};

// Looks at the till from inside the platform's request callback, when the redeem has left and no
// reply has come back. Checks made after the visit could not tell a number or record written
// before the request from one written after it.
class CashbackFirstRedeem : public Cashback {
protected:
    void SetUp() override
    {
        Cashback::SetUp();
        if (HasFatalFailure())
            return;
        // Counts every time the till asks for the link state and still answers from the fixture's
        // online flag, so a test can switch the link off as before.
        sfg_SetLinkStateSource([this] {
            ++linkChecks;
            return online ? NetLinkState::Online : NetLinkState::Offline;
        });
        platform.onRequest = [this](const QString& path, const FakeHttpRequest&) {
            // The path is compared whole, so authentication and redeem-reverse requests take no
            // snapshot and atRequest has one entry for each redeem.
            if (path != QLatin1String("transaction/redeem"))
                return;
            AtRequest a;
            a.loyaltyDocNo = CurrentDocument().Loyalty.LoyaltyDocNo();
            EXPECT_TRUE(sfg_ReadInFlight(kLoyaltyInFlightKind, a.records));
            a.linkChecks = linkChecks;
            a.units = recorded ? int(recorded->units.size()) : 0;
            atRequest << a;
        };
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it is removed first. The tap is then ended while
        // the base fixture is still standing.
        platform.onRequest = nullptr;
        recorded.reset();
        Cashback::TearDown();
    }
    // REDEEM NOW, or REDEEM on the another-card screen once its card is authenticated: the
    // link checks counted from the click.
    void redeem(bool anotherCardScreen, double amount)
    {
        if (!anotherCardScreen) {
            visit(100, 0, 100, [&](TfrmWQM003TD& f) {
                // Reset just before the click, so that link checks made while the screen opens are
                // left out.
                linkChecks = 0;
                redeemNow(f, amount);
                f.btnProceedClick();
            });
            return;
        }
        on<TfrmWQM088T>("frmWQM088T", [this, amount](TfrmWQM088T& o) {
            o.edCardNo->setText(kOtherCard);
            o.btnAuthenticateClick();
            o.edInfRedeem->setText(QString::number(amount, 'f', 2));
            // Reset after the authentication, so that a link check made by that step is not taken
            // for one of the redeem's.
            linkChecks = 0;
            dialogs.answerNext(true);
            o.btnRedeemClick();
        });
        visit(100, 0, 100, [&](TfrmWQM003TD& f) {
            f.btnRedeemOtherClick();
            f.btnProceedClick();
        });
    }
    // The counter is read as text to keep its sign and digits exactly. If it has no row yet,
    // value(0) gives an empty string instead of reading past the list.
    QString counter()
    {
        return column(QStringLiteral("SELECT CAST(Number AS VARCHAR(20)) FROM SYSNumbers WHERE TxTp = 'POSCSH'"))
            .value(0);
    }
    // Takes the numbers from the request bodies, which shows what the platform was told and not
    // just what the document holds.
    QStringList sentDocNos()
    {
        QStringList sent;
        for (const FakeHttpRequest& r : platform.requestsTo(QStringLiteral("transaction/redeem")))
            sent << QJsonDocument::fromJson(r.body).object().value(QLatin1String("transactionId")).toString();
        return sent;
    }
    int linkChecks = 0;
    QList<AtRequest> atRequest;
    std::unique_ptr<RecordedUnits> recorded;
};

class CashbackFirstRedeemScreens : public CashbackFirstRedeem, public ::testing::WithParamInterface<bool> {};

// The number is the prefix 01 followed by the counter with its sign: a counter at -9999999 gives
// 01-9999999. It must already be in the document when the request arrives, and the record must be
// there too, filed under the working number T0001. Both screens have to behave alike, so the card
// on the payment row is the one result that differs.
TEST_P(CashbackFirstRedeemScreens, DrawsOneNumberWithItsRecordAndSendsItAfterOneLinkCheck)
{
    const bool anotherCardScreen = GetParam();
    redeem(anotherCardScreen, 10);
    const QString drawn = QStringLiteral("01-9999999");
    EXPECT_EQ(CurrentDocument().Loyalty.LoyaltyDocNo(), drawn);
    EXPECT_EQ(counter(), QStringLiteral("-9999999"));
    EXPECT_EQ(sentDocNos(), QStringList{drawn});
    ASSERT_EQ(atRequest.size(), 1);
    EXPECT_EQ(atRequest[0].loyaltyDocNo, drawn);
    ASSERT_EQ(atRequest[0].records.size(), 1);
    EXPECT_EQ(atRequest[0].records[0].TempDocNo, QStringLiteral("T0001"));
    EXPECT_EQ(atRequest[0].records[0].TranType, QStringLiteral("R"));
    EXPECT_EQ(atRequest[0].linkChecks, 1) << "the screen's link check is the redeem's only one";
    EXPECT_EQ(column(QStringLiteral("SELECT IDNo FROM TempPayments WHERE VoucherType = 'I'")),
              QStringList{anotherCardScreen ? kOtherCard : kCard});
    EXPECT_EQ(openInFlight(), 0);
    EXPECT_EQ(approvedRedeems(), 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, CashbackFirstRedeemScreens, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "AnotherCard" : "RedeemNow"; });

// On SQLite the tap shows the units of work: the number commits with the record, and a
// further redeem of the sale commits its record alone.
TEST_F(CashbackFirstRedeem, TheNumberCommitsWithTheRecordAndNeverOnItsOwn)
{
    if (testOnPostgres())
        GTEST_SKIP() << "the statement tap reports units of work on SQLite";
    // Started after the fixture is set up, so units[0] is the first commit of the redeem and not
    // one of the fixture's own.
    recorded = std::make_unique<RecordedUnits>();
    anotherCard(kOtherCard, 5);
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        f.btnRedeemOtherClick();
        f.btnProceedClick();
    });
    recorded->stop();
    ASSERT_EQ(atRequest.size(), 2);
    EXPECT_EQ(atRequest[0].units, 1) << "one commit before the first redeem leaves";
    // A redeem commits twice, once for its record before it is sent and once for its outcome after
    // the reply. Two redeems give at least four units, and index 2 is the second redeem's record.
    ASSERT_GE(recorded->units.size(), 4);
    // The record and the drawn number share one unit, so a failure can't leave a number used up
    // without a record, or a record whose number was not drawn.
    EXPECT_EQ(recorded->units[0],
              (QStringList{QStringLiteral("INSERT INTO SysInFlightRequests"), QStringLiteral("INSERT INTO SYSNumbers"),
                           QStringLiteral("UPDATE SYSNumbers SET")}));
    EXPECT_EQ(recorded->units[2], QStringList{QStringLiteral("INSERT INTO SysInFlightRequests")});
    // Counted over all units, because a second draw could sit in a unit that is not checked by its
    // index.
    int draws = 0;
    for (const QStringList& u : std::as_const(recorded->units))
        draws += int(u.count(QStringLiteral("UPDATE SYSNumbers SET")));
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(sentDocNos(), (QStringList{QStringLiteral("01-9999999"), QStringLiteral("01-9999999")}));
}

// The first candidate, 01-9999999, belongs to a stored document, so the draw moves the counter up
// by one to -9999998. The document, the snapshot and the request must all carry that second
// number, and the skipped one must not reach the platform.
TEST_F(CashbackFirstRedeem, ANumberAlreadyStoredIsSkipped)
{
    storeDocument(QStringLiteral("01-9999999"));
    redeem(false, 10);
    EXPECT_EQ(CurrentDocument().Loyalty.LoyaltyDocNo(), QStringLiteral("01-9999998"));
    EXPECT_EQ(sentDocNos(), QStringList{QStringLiteral("01-9999998")});
    ASSERT_EQ(atRequest.size(), 1);
    EXPECT_EQ(atRequest[0].loyaltyDocNo, QStringLiteral("01-9999998"));
    EXPECT_EQ(redeemRecIds().size(), 1);
}

// The in-flight record names the sale by its working number; without one it names it by the
// loyalty number, which is then drawn first.
TEST_F(CashbackFirstRedeem, ASaleWithoutAWorkingNumberDrawsItBeforeTheRecord)
{
    CurrentDocument().Header.TempDocNo.clear();
    redeem(false, 10);
    EXPECT_EQ(CurrentDocument().Loyalty.LoyaltyDocNo(), QStringLiteral("01-9999999"));
    // The counter still stands at the first number. The redeem therefore used the number drawn for
    // the record and did not draw another one when it was sent.
    EXPECT_EQ(counter(), QStringLiteral("-9999999"));
    ASSERT_EQ(atRequest.size(), 1);
    ASSERT_EQ(atRequest[0].records.size(), 1);
    EXPECT_EQ(atRequest[0].records[0].TempDocNo, QStringLiteral("01-9999999"));
    EXPECT_EQ(sentDocNos(), QStringList{QStringLiteral("01-9999999")});
}

// A refused joint commit sends nothing and draws nothing: the counter stays and the next
// redeem gets the number this one would have had.
class CashbackRefusedJointCommit : public CashbackFirstRedeem, public ::testing::WithParamInterface<const char*> {};

TEST_P(CashbackRefusedJointCommit, SendsNothingAndDrawsNothing)
{
    // Draws 01-9999999 outside the sale, so the counter has a row before the refusal begins. An
    // untouched counter then reads -9999999, and the next redeem that succeeds must get
    // 01-9999998.
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH")));
    {
        // The joint commit inserts the record but updates the counter, so the refused operation
        // depends on the table. The inner block ends the refusal before the second redeem.
        RefusedWrites refused(tData(), QLatin1String(GetParam()),
                              GetParam() == QLatin1String("SYSNumbers") ? RefusedWrites::Update
                                                                        : RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        redeem(false, 10);
    }
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(CurrentDocument().Loyalty.LoyaltyDocNo().isEmpty());
    EXPECT_EQ(counter(), QStringLiteral("-9999999"));
    // Holds for both tables: when the counter's update is refused, the record inserted before it
    // in the same unit has to go as well.
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(redeemRecIds().isEmpty());
    const ShownDialog* d = shownCode(QStringLiteral("003BT-01"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("could not record it first"))) << d->message.toStdString();
    redeem(false, 10);
    EXPECT_EQ(sentDocNos(), QStringList{QStringLiteral("01-9999998")});
}

INSTANTIATE_TEST_SUITE_P(Tables, CashbackRefusedJointCommit, ::testing::Values("SysInFlightRequests", "SYSNumbers"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// Every candidate taken: the record that committed with the first goes again, nothing is sent.
TEST_F(CashbackFirstRedeem, NoFreeNumberAfterTheJointCommitRemovesTheRecordAndSendsNothing)
{
    // Stores five documents, with counters from -9999999 to -9999995. The redeem gives up although
    // -9999994 is free, so its tries are limited.
    for (int n = -9999999; n < -9999994; ++n)
        storeDocument(QStringLiteral("01") + QString::number(n));
    redeem(false, 10);
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_TRUE(CurrentDocument().Loyalty.LoyaltyDocNo().isEmpty());
    // The record was committed along with the first candidate, so a rollback can't remove it. It
    // has to be deleted, or it would stand for a redeem that was never sent.
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(redeemRecIds().isEmpty());
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, 0);
    const ShownDialog* d = shownCode(QStringLiteral("003BT-01"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("could not draw the sale's document number")))
        << d->message.toStdString();
    redeem(false, 10);
    // The five candidates tried before stay used up, so this redeem starts at the next one,
    // -9999995 + 1 = -9999994, and finds it free.
    EXPECT_EQ(sentDocNos(), QStringList{QStringLiteral("01-9999994")});
}

// The own card is turned away at the authentication step, before any request goes out. The number
// is typed in lower case, and the refusal must hold for that form too.
TEST_F(Cashback, TheSalesOwnCardIsRefusedOnTheOtherCardScreen)
{
    on<TfrmWQM088T>("frmWQM088T", [&](TfrmWQM088T& o) {
        o.edCardNo->setText(kCard.toLower());
        o.btnAuthenticateClick();
        EXPECT_FALSE(o.authenticated());
    });
    visit(100, 0, 100, [&](TfrmWQM003TD& f) { f.btnRedeemOtherClick(); });
    EXPECT_TRUE(shownText(kCardAlreadyScanned));
    EXPECT_TRUE(platform.peer.requests.isEmpty());
}

// The other card has 100 and the sale has 30 left to pay. 120 is over both and is reported as
// above the funds; 50 is within the funds but over the balance, and the field is set to 30.00.
TEST_F(Cashback, AFailedAmountCheckOnTheOtherCardStopsRedeem)
{
    QString status;
    on<TfrmWQM088T>("frmWQM088T", [&](TfrmWQM088T& o) {
        o.edCardNo->setText(kOtherCard);
        o.btnAuthenticateClick();
        ASSERT_TRUE(o.authenticated());
        o.edInfRedeem->setText(QStringLiteral("120"));
        o.btnRedeemClick();
        // Read between the two clicks, since the second one may write the status bar again.
        status = o.sbStatus->panelText(1);
        o.edInfRedeem->setText(QStringLiteral("50"));
        o.btnRedeemClick();
        EXPECT_EQ(o.edInfRedeem->text(), QStringLiteral("30.00"));
    });
    visit(100, 70, 30, [&](TfrmWQM003TD& f) { f.btnRedeemOtherClick(); });
    EXPECT_EQ(status, kAnotherCardAboveFunds);
    EXPECT_TRUE(shownText(kAnotherCardAboveBalance));
    EXPECT_EQ(requests("transaction/redeem"), 0);
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
}

TEST_F(Cashback, TheSameCardTwiceIsReversedALineAtATime)
{
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        f.btnProceedClick();
    });
    visit(100, 10, 90, [&](TfrmWQM003TD& f) {
        redeemNow(f, 20);
        ASSERT_EQ(f.grdLines->rowCount(), 2);
        // Rows count from 0 and the redeem of 10 from the first visit comes first, so row 1 is the
        // 20 just made. Its reversal takes the tendered amount from 30 back to 10.
        f.grdLines->setCurrentCell(1, 0);
        dialogs.answerNext(true);
        f.btnRedeemReverseClick();
        EXPECT_EQ(f.grdLines->rowCount(), 1);
        EXPECT_EQ(f.edTendered->text(), QStringLiteral("10.00"));
        f.btnProceedClick();
    });
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(Amount AS INTEGER) FROM TempPayments")),
              QStringList{QStringLiteral("10")});
    // The total covers this visit alone: 20 redeemed and 20 reversed make 0. The 10 that still
    // stands belongs to the visit before.
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, 0);
    EXPECT_TRUE(shownText(kRedeemReversed));
}

// The grid is empty here and so has no current line. The queued Yes makes sure that it is the
// missing line, and not a declined question, that stops the reversal.
TEST_F(Cashback, ReverseWithoutASelectedLineSaysSo)
{
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        dialogs.answerNext(true);
        f.btnRedeemReverseClick();
    });
    EXPECT_NE(shownCode(QStringLiteral("003DT-005")), nullptr);
    EXPECT_TRUE(platform.peer.requests.isEmpty());
}

// ---- cancel ----

TEST_F(Cashback, CancelReversesEveryRowInRecIdOrderOnce)
{
    // This row stood before the screen was opened. Once the visit has made a redeem of its own,
    // CANCEL takes back the earlier rows too, oldest first.
    addRedeemRow(kOtherCard, 5);
    visit(100, 5, 95, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        f.btnCancelClick();
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(reversedCards(), (QStringList{kOtherCard, kCard}));
    EXPECT_TRUE(redeemRecIds().isEmpty());
    // The net change over the visit: 10 redeemed, then 5 and 10 reversed, gives -5. The sale came
    // in with 5 and leaves with nothing.
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, -5);
    EXPECT_EQ(inFlight(), 0);
}

// The counterpart of the test above: without a redeem on this visit, CANCEL just leaves the
// screen, and the row from before it keeps its money.
TEST_F(Cashback, CancelWithoutARedeemOnThisVisitReversesNothing)
{
    addRedeemRow(kCard, 5);
    visit(100, 5, 95, [&](TfrmWQM003TD& f) { f.btnCancelClick(); });
    EXPECT_TRUE(platform.peer.requests.isEmpty());
    EXPECT_EQ(redeemRecIds().size(), 1);
}

TEST_F(Cashback, CancelStopsAtAFailedReversalAndStaysOpen)
{
    addRedeemRow(kOtherCard, 5);
    addRedeemRow(kOtherCard, 6);
    // The two scripted replies are used in order, so the reversal of the 5 succeeds and that of
    // the 6 fails. The 10 is then not tried, which leaves the rows 6 and 10 and two requests.
    platform.script(QStringLiteral("transaction/redeem-reverse"), FakeLoyaltyPlatform::success());
    platform.script(QStringLiteral("transaction/redeem-reverse"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("FAILED"), QStringLiteral("Not reversible")));
    bool open = false;
    visit(100, 11, 89, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        f.btnCancelClick();
        // Read before PROCEED, which is pressed here just to end the visit.
        open = f.isVisible();
        f.btnProceedClick();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(requests("transaction/redeem-reverse"), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(Amount AS INTEGER) FROM TempPayments ORDER BY RecID")),
              (QStringList{QStringLiteral("6"), QStringLiteral("10")}));
    EXPECT_NE(shownCode(QStringLiteral("003T-036")), nullptr);
}

// ---- the till's row and the platform's move stay together ----

TEST_F(Cashback, AReversalWhoseRowCannotGoIsNeverSentTwice)
{
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        {
            // The platform confirms the reversal but the delete of the payment row is refused. The
            // line and the 10.00 tendered must stay on the screen, because the till's row is still
            // there.
            RefusedWrites refused(tData(), QStringLiteral("TempPayments"), RefusedWrites::Delete);
            ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
            f.grdLines->setCurrentCell(0, 0);
            dialogs.answerNext(true);
            f.btnRedeemReverseClick();
            EXPECT_EQ(f.grdLines->rowCount(), 1);
            EXPECT_EQ(f.edTendered->text(), QStringLiteral("10.00"));
        }
        // The confirmed reversal, and the redeem kept with its row.
        EXPECT_EQ(openInFlight(), 1);
        EXPECT_EQ(approvedRedeems(), 1);
        // The second press, with the delete allowed again, finds the reversal already confirmed in
        // its record. It removes the row and sends nothing, so the platform sees one reversal in
        // all.
        f.grdLines->setCurrentCell(0, 0);
        dialogs.answerNext(true);
        f.btnRedeemReverseClick();
        EXPECT_EQ(f.grdLines->rowCount(), 0);
        f.btnProceedClick();
    });
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1);
    EXPECT_TRUE(redeemRecIds().isEmpty());
    EXPECT_EQ(inFlight(), 0);
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, 0);
}

// A sale emptied after a reversal the platform confirmed but whose row could not go: the
// emptying never sends that row's reversal again, and both records go.
TEST_F(Cashback, AnEmptyingAfterAConfirmedReversalWhoseRowStayedSendsNothingAgain)
{
    wallets_InstallInFlightSettlers();
    // The settlers are registered for the whole process, not for this fixture. The guard clears
    // all three kinds even when an ASSERT leaves the test early, so that later tests don't run
    // with them.
    const auto restore = qScopeGuard([] {
        for (const QString& kind : {kWalletInFlightKind, kLoyaltyInFlightKind, kS2SInFlightKind})
            sfg_SetInFlightSettler(kind, nullptr);
    });
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        RefusedWrites refused(tData(), QStringLiteral("TempPayments"), RefusedWrites::Delete);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        f.grdLines->setCurrentCell(0, 0);
        dialogs.answerNext(true);
        f.btnRedeemReverseClick();
        f.btnProceedClick();
    });
    ASSERT_EQ(requests("transaction/redeem-reverse"), 1);
    ASSERT_EQ(redeemRecIds().size(), 1);
    // The sale takes a new working number before the emptying, while the records were written
    // under the earlier one. They must be found and removed all the same.
    CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_EQ(requests("transaction/redeem-reverse"), 1) << "a reversal sent twice";
    EXPECT_TRUE(redeemRecIds().isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(Cashback, TheTendersCloseTakesTheSamePathAndNeverResendsAConfirmedReversal)
{
    // The RecID is kept so that the trigger can refuse the delete of this one row and let the
    // other go.
    const int first = addRedeemRow(kCard, 10);
    addRedeemRow(kOtherCard, 20);
    QList<TTenderPaymentRow> rows;
    bool found = false;
    ASSERT_TRUE(Read_TempPayments(rows, found));
    TRedeemReversalRequest request = slc_ReversalRequest({}, 100);
    tender_SetLoyaltyScreens(&swl_TenderScreens());
    {
        RefusedWrites refused(tData(), QStringLiteral("TempPayments"), RefusedWrites::Delete,
                              QStringLiteral("OLD.RecID = %1").arg(first));
        // The first pass reverses kCard on the platform, can't delete its row and stops there with
        // false, before kOtherCard is tried.
        EXPECT_FALSE(Process_RedeemReversals(rows, request));
    }
    EXPECT_EQ(reversedCards(), QStringList{kCard});
    // The second pass works on rows read again from the table. It deletes the kCard row without a
    // new request and goes on to kOtherCard, so each card appears once in the list of reversals.
    ASSERT_TRUE(Read_TempPayments(rows, found));
    EXPECT_TRUE(Process_RedeemReversals(rows, request));
    // The screens are set through a shared hook, so it is cleared before the checks and does not
    // stay in place for later tests.
    tender_SetLoyaltyScreens(nullptr);
    EXPECT_EQ(reversedCards(), (QStringList{kCard, kOtherCard}));
    EXPECT_TRUE(redeemRecIds().isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

// The money has moved on the platform but the till can't hold a row for it, so the redeem is taken
// back at once. The screen must then look as if nothing had happened: button enabled, nothing
// tendered, status empty and no record left.
TEST_F(Cashback, AnAcceptedRedeemWhoseRowCannotBeWrittenIsReversed)
{
    RefusedWrites refused(tData(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        EXPECT_TRUE(f.btnRedeemNow->isEnabled());
        EXPECT_EQ(f.edTendered->text(), QStringLiteral("0.00"));
    });
    EXPECT_EQ(platform.paths(),
              (QStringList{QStringLiteral("transaction/redeem"), QStringLiteral("transaction/redeem-reverse")}));
    EXPECT_TRUE(shownText(kRedeemNotWrittenReversed.arg(QStringLiteral("10.00"))));
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, 0);
    EXPECT_TRUE(screen->xRedeemStatus.isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

// The redeem's log row, as it was when the reply came, commits with the payment row and the
// record's closing; no other unit of work writes one.
TEST_F(Cashback, TheRedeemsLogRowCommitsWithItsPaymentRow)
{
    if (testOnPostgres())
        GTEST_SKIP() << "the statement tap reports units of work on SQLite";
    RecordedUnits recorded;
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 10);
        f.btnProceedClick();
    });
    recorded.stop();
    ASSERT_EQ(redeemRecIds().size(), 1);
    const QString logInsert = QStringLiteral("INSERT INTO SysInfinityLogs");
    QList<QStringList> withLog;
    for (const QStringList& u : std::as_const(recorded.units))
        if (u.contains(logInsert))
            withLog << u;
    // Exactly one unit may hold a log insert. A second one would mean that the log row had also
    // been written on its own.
    ASSERT_EQ(withLog.size(), 1) << withLog.size();
    // The payment row, the closing of the record and the log row stand or fall together, so a
    // failure between them can't leave a redeem with a row and no log, or a log for a redeem
    // without its row.
    EXPECT_EQ(withLog[0], (QStringList{QStringLiteral("INSERT INTO TempPayments"),
                                       QStringLiteral("UPDATE SysInFlightRequests SET"), logInsert}));
    EXPECT_EQ(column(QStringLiteral("SELECT APIEndpoint FROM SysInfinityLogs")), QStringList{kLogRedeem});
    // The logged body has to equal the bytes the platform received, not a request rebuilt later
    // from the document.
    EXPECT_EQ(column(QStringLiteral("SELECT APIRequestbody FROM SysInfinityLogs")),
              QStringList{QString::fromUtf8(platform.bodyOf(QStringLiteral("transaction/redeem")))});
    EXPECT_TRUE(
        column(QStringLiteral("SELECT APIResponse FROM SysInfinityLogs")).value(0).contains(QStringLiteral("SUCCESS")));
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM SysInfinityLogs")),
              QStringList{CurrentDocument().Loyalty.LoyaltyDocNo()});
    EXPECT_EQ(openInFlight(), 0);
    EXPECT_EQ(approvedRedeems(), 1);
}

// When the joint commit is refused the log row is written on its own and the outcome tried
// without it: a payment row that cannot be written still reverses the redeem, with both log
// rows kept; a log row that cannot be written leaves the redeem standing.
struct JointRefusalCase {
    const char* name;
    // Inserts into this table are refused for the whole visit, so writing the row again on its own
    // fails as well.
    const char* table;
    bool redeemStands;
    // The endpoints expected in the log, in the order they were written; empty when no log row
    // could be written.
    QStringList logs;
};
void PrintTo(const JointRefusalCase& c, std::ostream* os) { *os << c.name; }
class CashbackJointRefusals : public Cashback, public ::testing::WithParamInterface<JointRefusalCase> {};

TEST_P(CashbackJointRefusals, NothingIsLostAndARedeemStandsOnlyWithItsRow)
{
    const JointRefusalCase& c = GetParam();
    {
        RefusedWrites refused(tData(), QLatin1String(c.table), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        visit(100, 0, 100, [&](TfrmWQM003TD& f) {
            redeemNow(f, 10);
            f.btnProceedClick();
        });
    }
    EXPECT_EQ(requests("transaction/redeem-reverse"), c.redeemStands ? 0 : 1);
    EXPECT_EQ(redeemRecIds().size(), c.redeemStands ? 1 : 0);
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, c.redeemStands ? 10 : 0);
    EXPECT_EQ(column(QStringLiteral("SELECT APIEndpoint FROM SysInfinityLogs ORDER BY RecID")), c.logs);
    // TIL-004 has to be shown exactly when the log stayed empty. With the payment row refused,
    // both log rows are written and the message must not appear.
    EXPECT_EQ(shownCode(QStringLiteral("TIL-004")) != nullptr, c.logs.isEmpty());
    EXPECT_EQ(openInFlight(), 0);
    EXPECT_EQ(approvedRedeems(), c.redeemStands ? 1 : 0);
}

// The two tables weigh differently. Without a payment row the 10 is reversed and the log keeps the
// redeem and its reversal; without a log row the payment is still complete, so the 10 stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, CashbackJointRefusals,
    ::testing::Values(JointRefusalCase{"PaymentRowRefused", "TempPayments", false, {kLogRedeem, kLogRedeemReverse}},
                      JointRefusalCase{"LogRowRefused", "SysInfinityLogs", true, {}}),
    [](const ::testing::TestParamInfo<JointRefusalCase>& i) { return std::string(i.param.name); });

// The redeem's row commits with its record and the commit reports a failure: what landed is
// read from the record, never taken from the failure. Landed, the one row stands and nothing
// is reversed or written again; not landed, the row is written once more on its own.
struct OutcomeFaultCase {
    const char* name;
    // AfterCommit reports a failure although the data landed; AfterRollback reports one when
    // nothing did. The caller gets a failure both times and has to read the record to tell them
    // apart.
    TtData::CommitFault fault;
};
void PrintTo(const OutcomeFaultCase& c, std::ostream* os) { *os << c.name; }
class CashbackOutcomeFaults : public Cashback, public ::testing::WithParamInterface<OutcomeFaultCase> {};

// Both faults must end the same way, with one request, one row and 40 redeemed. Reversing on the
// reported failure would give the money back while a row might stand, and writing again without
// reading the record could make two rows.
TEST_P(CashbackOutcomeFaults, TheRecordSaysWhatLandedNotTheCommitsAnswer)
{
    const OutcomeFaultCase& c = GetParam();
    // The next commit after the redeem has reached the platform is its outcome's.
    platform.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        if (path == QLatin1String("transaction/redeem"))
            tData().injectCommitFault(c.fault);
    };
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        redeemNow(f, 40);
        f.btnProceedClick();
    });
    // The callback refers to locals of this test, so it is removed before they go out of scope.
    platform.onRequest = nullptr;
    EXPECT_EQ(requests("transaction/redeem"), 1);
    EXPECT_EQ(requests("transaction/redeem-reverse"), 0);
    EXPECT_EQ(redeemRecIds().size(), 1) << "one redeem, one row";
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, 40);
    EXPECT_EQ(approvedRedeems(), 1);
    EXPECT_EQ(openInFlight(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CashbackOutcomeFaults,
    ::testing::Values(OutcomeFaultCase{"LandedAndReportedFailed", TtData::CommitFault::AfterCommit},
                      OutcomeFaultCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback}),
    [](const ::testing::TestParamInfo<OutcomeFaultCase>& i) { return std::string(i.param.name); });

// The outcome's commit on a disk whose failed sync cannot be read back yet: whether the row
// landed is not known, so the redeem is not reversed and the cashier is told; once the file
// opens, the record and the row agree.
class CashbackOnAFailingDisk : public Cashback {
protected:
    void SetUp() override
    {
        Cashback::SetUp();
        if (HasFatalFailure())
            return;
        // The skip comes after the base SetUp and ends this one; GoogleTest then does not run the
        // test body.
        if (testOnPostgres())
            GTEST_SKIP() << "the failing disk is an SQLite VFS";
        ASSERT_TRUE(disk.registered());
    }
    // Made before the fixture connects, so the test's connection opens through it.
    FailingDiskVfs disk;
};

TEST_F(CashbackOnAFailingDisk, ARedeemWhoseRecordIsNotKnownIsNeverReversed)
{
    platform.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        if (path == QLatin1String("transaction/redeem")) {
            // The failed sync leaves the commit's result open, and refusing new opens keeps the
            // till from reading the record to settle it. With either fault alone the till might
            // still learn what landed.
            disk.failNext(FailingDiskVfs::Fault::WalSync);
            disk.refuseOpens(true);
        }
    };
    visit(100, 0, 100, [&](TfrmWQM003TD& f) { redeemNow(f, 40); });
    platform.onRequest = nullptr;
    // The file can be opened again before the checks, since these read the database themselves.
    disk.refuseOpens(false);
    EXPECT_EQ(requests("transaction/redeem"), 1);
    EXPECT_EQ(requests("transaction/redeem-reverse"), 0) << "reversed while its row may stand";
    EXPECT_TRUE(shownText(QStringLiteral("whether the till recorded its payment is not known")));
    // What landed is one thing or the other: the row with its record approved, or neither.
    const int rows = int(redeemRecIds().size());
    // Either result is allowed, 0 rows or 1, because the disk decides what survived. What must
    // hold is that the approved records match the rows.
    EXPECT_LE(rows, 1);
    EXPECT_EQ(approvedRedeems(), rows);
    EXPECT_EQ(inFlight(), 1) << "the record is kept";
}

// ---- the limit screen ----

TEST_F(Cashback, ALimitApprovalRedeemsAgain)
{
    // This failure, with code 0, opens the limit screen, which shows the platform's message.
    // PROCESS then makes the redeem go out again, and that second request finds no scripted reply
    // left and succeeds.
    platform.script(QStringLiteral("transaction/redeem"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("0"), QStringLiteral("Approve on your phone")));
    QString memo;
    on<TfrmWQM087T>("frmWQM087T", [&](TfrmWQM087T& l) {
        memo = l.memMain->toPlainText();
        dialogs.answerNext(true);
        l.btnProcessClick();
    });
    visit(100, 0, 100, [&](TfrmWQM003TD& f) {
        f.edInfRedeem->setText(QStringLiteral("20"));
        // Several questions come up across the two screens and each queued answer is Yes, so it
        // doesn't matter which question takes which answer.
        dialogs.answerNext(true);
        dialogs.answerNext(true); // asked again after the approval
        f.btnRedeemNowClick();
        f.btnProceedClick();
    });
    EXPECT_EQ(memo, QStringLiteral("Approve on your phone"));
    // Two requests but one row: the refused first try must leave no payment behind, so the total
    // is 20 and not 40.
    EXPECT_EQ(requests("transaction/redeem"), 2);
    EXPECT_EQ(redeemRecIds().size(), 1);
    EXPECT_DOUBLE_EQ(screen->xTotalRedeemed, 20);
}

TEST_F(Cashback, AParkFromTheLimitScreenReversesTheRedeemsFirstAndAFailureParksNothing)
{
    // The sale already holds redeems of 5 and 6 when the new one of 20 meets the limit. Parking
    // has to give these back first, since their rows are payments of the sale that would be set
    // aside.
    addRedeemRow(kOtherCard, 5);
    addRedeemRow(kOtherCard, 6);
    platform.script(QStringLiteral("transaction/redeem"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("0"), QStringLiteral("Approve on your phone")));
    // The first reversal succeeds and the second fails, so the 5 goes and the 6 stays. The park is
    // then dropped, with no parked header written and xParkSale false, and the sale stays open
    // with the one redeem that could not be reversed.
    platform.script(QStringLiteral("transaction/redeem-reverse"), FakeLoyaltyPlatform::success());
    platform.script(QStringLiteral("transaction/redeem-reverse"),
                    FakeLoyaltyPlatform::failure(500, QStringLiteral("FAILED"), QStringLiteral("Not reversible")));
    on<TfrmWQM087T>("frmWQM087T", [&](TfrmWQM087T& l) {
        dialogs.answerNext(true);
        l.btnParkClick();
    });
    visit(100, 11, 89, [&](TfrmWQM003TD& f) { redeemNow(f, 20); });
    EXPECT_FALSE(screen->xParkSale);
    EXPECT_EQ(requests("transaction/redeem-reverse"), 2);
    EXPECT_EQ(count(QStringLiteral("POSParkHeader")), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(Amount AS INTEGER) FROM TempPayments")),
              QStringList{QStringLiteral("6")});
}

} // namespace
