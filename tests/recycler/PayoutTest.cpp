/*
 * Checks that a payout is made once even if its reply is lost. Such a payout is marked as unknown;
 * the next gci_ChangeAsync then reads status and inventory to find out whether the cash went out.
 * It reports the payout as paid, sends it again, or refuses while the device gives no usable
 * answer. The tests spoil single replies of the fake and compare its payouts and dispensed cents
 * with the number of change requests sent.
 */
#include "RecyclerTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

using Fault = FakeRecycler::Fault;

// A payout whose reply is lost is never paid a second time.
class Payout : public RecyclerTest {
protected:
    void SetUp() override
    {
        RecyclerTest::SetUp();
        ASSERT_TRUE(openSession()) << lastError().toStdString();
        // The readiness check on an idle device also takes an inventory, so the contents are known
        // before the first payout.
        ASSERT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0)) << lastError().toStdString();
        fake.peer.requests.clear();
        startingStock = FakeRecycler::totalOf(fake.stock);
    }
    // Counts requests sent, which can exceed the payouts made when a request is lost.
    int changes() const { return int(fake.operations().count(QStringLiteral("ChangeOperation"))); }
    qint64 startingStock = 0;
};

TEST_F(Payout, DispensedThenDroppedIsReportedPaidAndNothingMoreIsPaid)
{
    // The fake pays the 150.00 and then drops the connection, so the client sees a failure
    // although the cash is out.
    fake.faults[QStringLiteral("ChangeOperation")] = {Fault::DispenseThenDrop};
    EXPECT_FALSE(gci_ChangeAsync(-150));
    EXPECT_EQ(lastError(), kGloryChangeLost);
    EXPECT_EQ(fake.dispensedCents, 15000);
    EXPECT_TRUE(client.payoutUnknown());
    const int counter = gci().gci_SeqCounter;

    // The caller's retry, as every payout screen does it.
    ASSERT_TRUE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    EXPECT_TRUE(gci_ChangeAsync(-150)) << lastError().toStdString();
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(fake.dispensedCents, 15000);
    EXPECT_EQ(changes(), 1);
    EXPECT_FALSE(client.payoutUnknown());
    // The counter moves when the payout is settled, not when its reply was lost.
    EXPECT_EQ(gci().gci_SeqCounter, counter + 1);
    // The check was a plain status and the contents, never the readiness reset.
    EXPECT_FALSE(fake.operations().contains(QStringLiteral("ResetOperation")));
    EXPECT_TRUE(fake.bodies(QStringLiteral("GetStatus")).last().contains("<Option xmlns=\"\" type=\"0\"/>"));
    EXPECT_EQ(fake.operations().mid(fake.operations().size() - 2),
              (QStringList{QStringLiteral("GetStatus"), QStringLiteral("InventoryOperation")}));
}

TEST_F(Payout, LostWithoutDispensingIsPaidOnceOnTheRetry)
{
    // The connection closes before any cash moves, so the check finds the payout unpaid and the
    // retry sends it: two requests, one payout.
    fake.faults[QStringLiteral("ChangeOperation")] = {Fault::Close};
    EXPECT_FALSE(gci_ChangeAsync(-150));
    EXPECT_EQ(lastError(), kGloryChangeLost);
    EXPECT_EQ(fake.payouts, 0);
    EXPECT_TRUE(gci_ChangeAsync(-150)) << lastError().toStdString();
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(fake.dispensedCents, 15000);
    EXPECT_EQ(changes(), 2);
    EXPECT_EQ(FakeRecycler::totalOf(fake.stock), startingStock - 15000);
}

TEST_F(Payout, ASilentDeviceGetsNothingSent)
{
    fake.faults[QStringLiteral("ChangeOperation")] = {Fault::DispenseThenDrop};
    EXPECT_FALSE(gci_ChangeAsync(-150));
    // Each fault blocks one step of the check, first the status and then the inventory. While
    // either is missing, the payout stays unknown and no second change is sent.
    fake.faults[QStringLiteral("GetStatus")] = {Fault::Close};
    EXPECT_FALSE(gci_ChangeAsync(-150));
    EXPECT_EQ(lastError(), kGloryPayoutUnknown);
    EXPECT_EQ(changes(), 1);
    fake.faults[QStringLiteral("InventoryOperation")] = {Fault::Malformed};
    EXPECT_FALSE(gci_ChangeAsync(-150));
    EXPECT_EQ(lastError(), kGloryPayoutUnknown);
    EXPECT_EQ(changes(), 1);
    EXPECT_TRUE(client.payoutUnknown());
    // Once the device answers again the payout is found paid.
    EXPECT_TRUE(gci_ChangeAsync(-150)) << lastError().toStdString();
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(changes(), 1);
}

TEST_F(Payout, CashTakenInSinceTheLastInventoryDoesNotHideALostPayout)
{
    ASSERT_TRUE(gci_StartCashinAsync());
    // Taking in 200.00 and paying 150.00 leaves 50.00 more than the last inventory showed. A check
    // that ignored the cash-in would take the payout for unpaid and pay it twice.
    fake.inserted = {{10000, 2}};
    ASSERT_TRUE(gci_EndCashinAsync());
    fake.faults[QStringLiteral("ChangeOperation")] = {Fault::DispenseThenDrop};
    EXPECT_FALSE(gci_ChangeAsync(-150));
    EXPECT_TRUE(gci_ChangeAsync(-150)) << lastError().toStdString();
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(changes(), 1);
}

TEST_F(Payout, ADifferentPayoutAfterAPaidLostOneIsSent)
{
    fake.faults[QStringLiteral("ChangeOperation")] = {Fault::DispenseThenDrop};
    EXPECT_FALSE(gci_ChangeAsync(-150));
    // The amount differs from the lost 150.00, so this is a new payout and must not be answered
    // with the old one: 15000 + 2000 = 17000 cents.
    EXPECT_TRUE(gci_ChangeAsync(-20)) << lastError().toStdString();
    EXPECT_EQ(fake.payouts, 2);
    EXPECT_EQ(fake.dispensedCents, 17000);
    EXPECT_FALSE(client.payoutUnknown());
}

TEST_F(Payout, APayoutNeverReachingTheDeviceIsNoUnknown)
{
    // The connection itself fails, so the request cannot have reached the device and a plain
    // failure is enough.
    gci().gci_Port->url = QStringLiteral("https://127.0.0.1:1/axis2/services/BrueBoxService");
    EXPECT_FALSE(gci_ChangeAsync(-150));
    EXPECT_NE(lastError(), kGloryChangeLost);
    EXPECT_FALSE(client.payoutUnknown());
}

TEST_F(Payout, AReplyCutShortIsAnUnknownOutcome)
{
    // Part of a reply proves nothing about the cash, so it is treated like a lost one.
    fake.faults[QStringLiteral("ChangeOperation")] = {Fault::Cut};
    EXPECT_FALSE(gci_ChangeAsync(-50));
    EXPECT_EQ(lastError(), kGloryChangeLost);
    EXPECT_TRUE(client.payoutUnknown());
    // The fake kept its cash: the retry pays it once.
    EXPECT_TRUE(gci_ChangeAsync(-50));
    EXPECT_EQ(fake.payouts, 1);
}

TEST_F(Payout, AShortDeviceRefusesWithTheChangeTable)
{
    fake.setState(FakeRecycler::State::OutOfCoins);
    // A refusal is a definite answer: the call fails with the device's reason and no payout is
    // left unknown.
    EXPECT_FALSE(gci_ChangeAsync(-0.5));
    EXPECT_EQ(lastError(), QStringLiteral("Change shortage"));
    EXPECT_FALSE(client.payoutUnknown());
    fake.setState(FakeRecycler::State::Jammed);
    EXPECT_FALSE(gci_ChangeAsync(-50));
    EXPECT_EQ(lastError(), QStringLiteral("Device Error"));
    EXPECT_EQ(fake.payouts, 0);
}

} // namespace
