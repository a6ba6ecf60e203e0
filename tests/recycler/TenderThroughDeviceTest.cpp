/*
 * Runs a whole cash sale through the tender logic, the real recycler client and the fake device,
 * so that amounts, request order and payouts are checked together. SetUp opens the sale, shows the
 * tender and runs one inventory tick, after which cash can be accepted. A test then feeds notes
 * and calls statusTick() for each poll; once the amount due is covered, a further poll ends the
 * intake and pays the change. The tender works in rands while the device works in cents, so both
 * units appear in the checks.
 */
#include "recycler/operations/GloryRecycler.h"
#include "support/FakeRecycler.h"
#include "tender/Tender.h"
#include "tender/TenderTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

using Fault = FakeRecycler::Fault;

// A cash sale of 96.40 paid into the fake recycler through the real client over HTTPS.
class TenderThroughDevice : public TenderDbTest {
protected:
    // Order matters: the client, the login data and the address of the listening device must be in
    // place before show(), and the sale must be open before the tender is created.
    void SetUp() override
    {
        TenderDbTest::SetUp();
        if (HasFatalFailure())
            return;
        gci() = TRecyclerState{};
        // The waits of the client, and further down the pauses of the tender's recycler part, are
        // replaced by nothing, so the tests do not sleep.
        client.wait = [](int) {};
        gci_SetRecycler(&client);
        SysGlobals& g = Glob();
        g.CashCollectActive = QStringLiteral("Y");
        g.CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        g.CashRecyclerUser = QStringLiteral("till");
        g.CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
        fake.schemaNamespace = g.CashRecyclerSchemaNamespace;
        ASSERT_TRUE(fake.listenHttps());
        g.CashRecyclerServiceAddress = fake.address();
        openSale(QStringLiteral("POSCSH"), 96.40);
        t = std::make_unique<TTender>();
        t->status = [this](const QString&, const QString& text) { statusText = text; };
        t->clearStatus = [this] { statusText.clear(); };
        t->closeScreen = [] {};
        t->show();
        ASSERT_TRUE(t->recycler);
        t->recycler->pause = [](int) {};
        // Stands in for the first inventory timer. Accepting cash is checked only after it, once
        // the device's contents have been read.
        t->recycler->inventoryTick();
        ASSERT_TRUE(t->acceptCashEnabled) << codes().join(u',').toStdString();
    }
    // The tender goes first, since its callbacks point into this fixture and it works through the
    // client; then the client is unregistered, before the fixture destroys it.
    void TearDown() override
    {
        t.reset();
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        TenderDbTest::TearDown();
    }
    QStringList codes() const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                out << d.code;
        return out;
    }
    // The customer feeds two R50 notes; the polls count them.
    void feedHundred()
    {
        // Two notes of 5000 cents. The two polls bring the cash field to 100.00, but the intake is
        // still open afterwards; it takes the test's next statusTick() to finish the sale.
        fake.arriving = {{5000, 1}, {5000, 1}};
        t->acceptCash();
        ASSERT_TRUE(t->recycler->sCashInStarted) << codes().join(u',').toStdString();
        t->recycler->statusTick();
        t->recycler->statusTick();
        ASSERT_DOUBLE_EQ(t->amounts[TenderField::Cash], 100.00);
    }

    FakeRecycler fake;
    TGloryRecycler client;
    std::unique_ptr<TTender> t;
    QString statusText;
};

// SetUp alone must have led to these three requests in this order; no intake or payout may start
// before the cashier accepts cash.
TEST_F(TenderThroughDevice, TheLevelsComeFromTheDevicesInventory)
{
    EXPECT_EQ(fake.operations(), (QStringList{QStringLiteral("OpenOperation"), QStringLiteral("GetStatus"),
                                              QStringLiteral("InventoryOperation")}));
    EXPECT_EQ(t->recycler->levels[0].text, QStringLiteral("4")); // R50
    EXPECT_EQ(t->recycler->levels[8].text, QStringLiteral("10")); // 10c
    EXPECT_EQ(gci().gci_SeqCounter, 1);
}

// The change is 100.00 - 96.40 = 3.60, so the device pays 360 cents once. The sale reports OK only
// after that payout.
TEST_F(TenderThroughDevice, TheCountedCashPaysTheSaleAndTheDevicePaysTheChange)
{
    feedHundred();
    t->recycler->statusTick();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString() << codes().join(u',').toStdString();
    EXPECT_EQ(fake.dispensedCents, 360);
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(fake.salesTotal, 9640);
    // The intake changed the contents, so the payout reads them first: should its reply be
    // lost, the next change can tell whether it was paid.
    const QStringList ops = fake.operations();
    // Only the requests from the end of the intake onward are compared, so the number of earlier
    // status polls does not matter.
    EXPECT_EQ(ops.mid(ops.indexOf(QStringLiteral("EndCashinOperation"))),
              (QStringList{QStringLiteral("EndCashinOperation"), QStringLiteral("GetStatus"),
                           QStringLiteral("InventoryOperation"), QStringLiteral("ChangeOperation"),
                           QStringLiteral("GetStatus"), QStringLiteral("InventoryOperation")}));
    // A payout is sent as a negative amount in cents; a positive 360 would not match.
    EXPECT_TRUE(fake.bodies(QStringLiteral("ChangeOperation")).value(0).contains("<Amount>-360</Amount>"));
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.TenderChange, 3.60);
    EXPECT_EQ(t->recycler->deviceLabel, QStringLiteral("IDLE"));
}

// The fake pays the 360 cents and then drops the connection, so the till cannot know from the
// reply whether the customer has the money. The sale must stay open with the lost-change message,
// and the next accept has to find out from the device's contents.
TEST_F(TenderThroughDevice, ALostChangeReplyIsNeverPaidAgainOnTheNextAccept)
{
    feedHundred();
    fake.faults[QStringLiteral("ChangeOperation")] = {Fault::DispenseThenDrop};
    t->recycler->statusTick();
    EXPECT_NE(t->xReturn, QStringLiteral("OK"));
    // value() returns an empty string when no code was logged, and the failed ASSERT then keeps
    // the test from calling last() on an empty log.
    ASSERT_EQ(codes().value(codes().size() - 1), QStringLiteral("003T-028"));
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(kGloryChangeLost));
    EXPECT_EQ(fake.dispensedCents, 360);

    // The cashier accepts again: the device shows the change paid, nothing is sent again.
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString() << codes().join(u',').toStdString();
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(fake.dispensedCents, 360);
    EXPECT_EQ(fake.operations().count(QStringLiteral("ChangeOperation")), 1)
        << fake.operations().join(u',').toStdString();
}

// The cheque covers 80.00 of 96.40, which leaves 16.40, sent as 1640 cents. The 20.00 note then
// gives 20.00 - 16.40 = 3.60 in change.
TEST_F(TenderThroughDevice, TheDeviceAsksForWhatOtherTendersLeftDue)
{
    // R80.00 by cheque: the customer is asked for the R16.40 still due, not the sale's total.
    t->setAmount(TenderField::Cheques, 80.00);
    t->leaveField(TenderField::Cheques, true);
    fake.arriving = {{2000, 1}};
    t->acceptCash();
    ASSERT_TRUE(t->recycler->sCashInStarted) << codes().join(u',').toStdString();
    EXPECT_TRUE(fake.bodies(QStringLiteral("RefreshSalesTotalOperation")).value(0).contains("<Amount>1640</Amount>"))
        << fake.bodies(QStringLiteral("RefreshSalesTotalOperation")).value(0).toStdString();
    // The first poll counts the single note and the second finds the amount covered and ends the
    // intake.
    t->recycler->statusTick();
    t->recycler->statusTick();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString() << codes().join(u',').toStdString();
    EXPECT_EQ(fake.dispensedCents, 360);
}

// The notes go back through the cancel request, not as a payout: payouts stays 0, and nothing
// remains inserted in the device.
TEST_F(TenderThroughDevice, CancellingHandsTheInsertedCashBack)
{
    feedHundred();
    t->cancel();
    EXPECT_TRUE(fake.operations().contains(QStringLiteral("CashinCancelOperation")));
    EXPECT_TRUE(fake.inserted.isEmpty());
    EXPECT_EQ(fake.payouts, 0);
}

} // namespace
