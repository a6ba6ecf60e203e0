/*
 * Tests the cash recycler side of the tender, first the calculation of missing change and then the
 * whole exchange with a scripted device. show() starts an inventory timer whose tick opens the
 * session and reads the levels; acceptCash() starts the intake, and each status tick copies the
 * counted cash into the Cash field. Once the total is reached, or accept() is called, the intake
 * ends and the change is paid before the payment rows are written. No timer runs here: the tests
 * call the ticks themselves and compare the recorded calls, whose order is part of what is
 * checked.
 */
#include "recycler/CashRecycler.h"
#include "support/RefusedWrites.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedRecycler.h"
#include "tender/Tender.h"
#include "tender/TenderTestEnv.h"

#include <optional>

using namespace till;
using namespace till::test;

namespace {

using D = ScriptedRecycler::Denomination;

// ---- the change check ----

struct ShortfallCase {
    const char* name;
    double amount;
    std::array<int, 9> counts; // R50, R20, R10, R5, R2, R1, 50c, 20c, 10c
    // The part of the amount that the stock cannot pay; 0 means the change can be given in full.
    double shortfall;
};

// Fills the levels as label texts, since the check works from the figures shown on the screen. The
// position in the array selects the denomination, from R50 at 0 to 10c at 8.
TRecyclerLevels levelsOf(const std::array<int, 9>& counts)
{
    TRecyclerLevels l;
    for (size_t i = 0; i < counts.size(); ++i)
        l[i].text = QString::number(counts[i]);
    return l;
}

class RecyclerShortfall : public ::testing::TestWithParam<ShortfallCase> {};

TEST_P(RecyclerShortfall, PaysLargestFirstFromTheLevelsShown)
{
    const ShortfallCase& c = GetParam();
    EXPECT_DOUBLE_EQ(tender_RecyclerShortfall(c.amount, levelsOf(c.counts)), c.shortfall);
}

// Stock is used from the largest piece down without going back. For 0.60 with one 50c and three
// 20c the 50c goes first, the remaining 0.10 fits no 20c, and 0.10 is reported although three 20c
// would do. For 35.50 the pieces are R20 + 3 x R5 + 50c. The 0.30 case pays with three 10c pieces,
// a sum that binary fractions do not hit exactly, so the calculation must not drift.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecyclerShortfall,
    ::testing::Values(ShortfallCase{"EnoughStock", 35.50, {0, 1, 0, 3, 0, 0, 2, 0, 0}, 0},
                      ShortfallCase{"ShortByOneCoin", 35.50, {0, 1, 0, 3, 0, 0, 0, 0, 0}, 0.50},
                      ShortfallCase{"GreedyFalseShortage", 0.60, {0, 0, 0, 0, 0, 0, 1, 3, 0}, 0.10},
                      ShortfallCase{"ExactWholeStock", 70.00, {1, 1, 0, 0, 0, 0, 0, 0, 0}, 0},
                      ShortfallCase{"NoChange", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
                      ShortfallCase{"CentsWithoutFloatingDrift", 0.30, {0, 0, 0, 0, 0, 0, 0, 0, 3}, 0},
                      ShortfallCase{"EmptyDevice", 3.60, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 3.60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecyclerShortfallText, ALabelThatIsNotANumberCountsAsEmpty)
{
    TRecyclerLevels l = levelsOf({0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Index 6 is the 50c level. An unreadable text must count as no stock, leaving the full 0.50
    // unpaid.
    l[6].text = QStringLiteral("x");
    EXPECT_DOUBLE_EQ(tender_RecyclerShortfall(0.50, l), 0.50);
}

// ---- the tender with the device ----

// Cash through the scripted recycler: R20 x1, R5 x3, 50c x2 (and a type 3 cassette that does
// not count), the sale of 96.40.
class RecyclerTender : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        Glob().CashCollectActive = QStringLiteral("Y");
        Glob().CashRecyclerServiceAddress = QStringLiteral("http://127.0.0.1:9/brue");
        // The outer number is the cassette type, and each entry inside holds cents, pieces and
        // level status. The R50 notes sit in the type 3 cassette, so none of them may appear as
        // stock for change.
        device.inventoryReply = ScriptedRecycler::replyText(
            {{1, {{2000, 1, 2}, {500, 3, 1}, {200, 2, 2}, {100, 2, 3}, {50, 2, 7}, {10, 3, 0}, {0, 9, 2}}},
             {3, {{5000, 40, 4}}}});
        device.deviceState = QStringLiteral("Counting");
        openSale(QStringLiteral("POSCSH"), 96.40);
    }

    // Shows the tender and, unless told otherwise, runs the inventory tick that opens the session.
    // Passing false leaves that timer pending, as when the cashier is quicker than the device.
    void open(bool runInventory = true)
    {
        t = std::make_unique<TTender>();
        t->status = [this](const QString& kind, const QString& text) {
            statusKind = kind;
            statusText = text;
        };
        t->clearStatus = [this] { statusKind.clear(), statusText.clear(); };
        t->closeScreen = [this] { ++closes; };
        t->show();
        // The recycler object is created by show(), so it can be touched only from here on.
        ASSERT_TRUE(t->recycler);
        // Records the requested wait in place of sleeping, which keeps the tests fast and lets
        // them check the length.
        t->recycler->pause = [this](int ms) { pauses << ms; };
        if (runInventory) {
            ASSERT_TRUE(t->recycler->inventoryTimerOn);
            t->recycler->inventoryTick();
        }
    }
    // The device reports these inserted notes and coins.
    void inserted(const QList<D>& denominations)
    {
        // Replaces the previous reply. The list is the total of the current intake, not what was
        // added since the last poll.
        device.statusReply = ScriptedRecycler::statusReplyText(denominations);
    }
    // Codes of the logged dialogs, oldest first; dialogs without a code are left out.
    QStringList codes() const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                out << d.code;
        return out;
    }
    // The last error shown, its message without the dialog's leading line break.
    struct Shown {
        QString message, routine, program;
    };
    // Empty when no dialog was shown. One leading line break is removed, while breaks inside the
    // message stay.
    std::optional<Shown> lastError() const
    {
        const auto& log = sfg_DialogLog();
        if (log.isEmpty())
            return std::nullopt;
        const ShownDialog& d = log.last();
        return Shown{d.message.startsWith(QLatin1Char('\n')) ? d.message.mid(1) : d.message, d.routine, d.program};
    }

    // Declared before the tender, so it is destroyed after it and the tender never outlives its
    // device.
    ScriptedRecycler device;
    std::unique_ptr<TTender> t;
    QString statusKind, statusText;
    int closes = 0;
    QList<int> pauses;
};

TEST_F(RecyclerTender, ShowOpensTheSessionAndShowsTheLevels)
{
    open();
    // Ports are bound before the session opens, and the levels are read only after that.
    EXPECT_EQ(device.calls, (QStringList{QStringLiteral("bindPorts(http://127.0.0.1:9/brue)"),
                                         QStringLiteral("openSession"), QStringLiteral("getStatus(1,N,Y,0)")}));
    EXPECT_TRUE(gci().gci_DeviceOpen);
    EXPECT_EQ(gci().gci_SeqCounter, 1);
    const TTenderRecycler& r = *t->recycler;
    EXPECT_EQ(r.deviceLabel, QStringLiteral("CASH DEVICE READY"));
    EXPECT_TRUE(r.denominationsVisible);
    EXPECT_FALSE(r.inventoryTimerOn);
    // Index 1 is R20 with one piece, index 3 is R5 with three and index 6 is 50c with two,
    // following the order used by levelsOf().
    EXPECT_EQ(r.levels[1].text, QStringLiteral("1"));
    EXPECT_EQ(r.levels[1].status, 2);
    EXPECT_EQ(r.levels[3].text, QStringLiteral("3"));
    EXPECT_EQ(r.levels[3].status, 1);
    // A status outside 0 to 4 keeps the label's own colour.
    EXPECT_EQ(r.levels[6].text, QStringLiteral("2"));
    EXPECT_EQ(r.levels[6].status, -1);
    // The type 3 cassette is not shown.
    EXPECT_EQ(r.levels[0].text, QString());
    EXPECT_TRUE(t->layout.acceptCashVisible);
    EXPECT_TRUE(t->acceptCashEnabled);
    // With a working device, cash may come only from the machine, so typing in the field and the
    // notes are both blocked.
    EXPECT_TRUE(t->layout[TenderField::Cash].readOnly);
    EXPECT_FALSE(t->layout.notesEnabled);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(r.acceptCashCaption, QStringLiteral("Accept Cash"));
}

// One way in which opening the device can fail, with the dialogs it should produce. Some failures
// show two, so the codes are a list, while routine and message describe only the first.
struct OpeningFailure {
    const char* name;
    const char* failing; // operation that fails, or ""
    int inventory; // 0 reply, 1 none, 2 result 10
    QStringList codes;
    const char* routine; // of the first error
    const char* message; // of the first error
};

class RecyclerOpening : public RecyclerTender, public ::testing::WithParamInterface<OpeningFailure> {};

TEST_P(RecyclerOpening, AFailureIsShownWithItsCodeAndAcceptCashStaysHidden)
{
    const OpeningFailure& c = GetParam();
    // An empty name leaves every operation working; those cases fail through the inventory reply
    // alone.
    if (*c.failing)
        device.failing << QString::fromLatin1(c.failing);
    device.failure = QStringLiteral("Device unreachable");
    if (c.inventory == 1)
        device.inventoryReply.clear();
    if (c.inventory == 2)
        device.inventoryReply = ScriptedRecycler::replyText({{1, {{2000, 1, 2}}}}, 10);
    open();
    // The order matters: a bad inventory is first reported by the inventory step and then by the
    // opening that depended on it.
    EXPECT_EQ(codes(), c.codes);
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().first().routine, QString::fromLatin1(c.routine));
    EXPECT_EQ(sfg_DialogLog().first().message, QStringLiteral("\n") + QString::fromLatin1(c.message));
    EXPECT_EQ(sfg_DialogLog().first().program, QStringLiteral("WQM003T"));
    // Without a usable session there must be no way to start an intake, so the button is neither
    // visible nor enabled.
    EXPECT_FALSE(t->layout.acceptCashVisible);
    EXPECT_FALSE(t->acceptCashEnabled);
}

// The first two cases break a device operation and give one code each. In the other two the call
// succeeds but its reply is missing or carries result 10, which gives 034 or 035 followed by 032.
INSTANTIATE_TEST_SUITE_P(Cases, RecyclerOpening,
                         ::testing::Values(OpeningFailure{"Open",
                                                          "openSession",
                                                          0,
                                                          {QStringLiteral("003T-030")},
                                                          "FormShow.gci_OpenAsync",
                                                          "Device unreachable"},
                                           OpeningFailure{"Status",
                                                          "getStatus",
                                                          0,
                                                          {QStringLiteral("003T-031")},
                                                          "FormShow.gci_GetStatusAsync",
                                                          "Device unreachable"},
                                           OpeningFailure{"NoInventory",
                                                          "",
                                                          1,
                                                          {QStringLiteral("003T-034"), QStringLiteral("003T-032")},
                                                          "InventoryOperationCompletedEvent",
                                                          "Inventory Operation Failed"},
                                           OpeningFailure{"InventoryResult",
                                                          "",
                                                          2,
                                                          {QStringLiteral("003T-035"), QStringLiteral("003T-032")},
                                                          "InventoryOperationCompletedEvent",
                                                          "Change shortage"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecyclerTender, AcceptCashBeforeTheOpeningOpensTheSessionWithItsOwnCodes)
{
    // Pressed before the inventory timer ran.
    open(false);
    // The button is already offered before the inventory tick, so acceptCash() must be able to
    // open the session itself.
    ASSERT_TRUE(t->acceptCashEnabled);
    device.failing << QStringLiteral("getStatus");
    t->acceptCash();
    // The same getStatus failure gives 003T-031 when the inventory tick opens the device. Here the
    // code has to show that it came from the button.
    EXPECT_EQ(codes(), QStringList{QStringLiteral("003T-013")});
    // Position 0 is the binding of the ports.
    EXPECT_EQ(device.calls.value(1), QStringLiteral("openSession"));
    EXPECT_FALSE(device.calls.contains(QStringLiteral("startCashin")));
    // The sale total and the intake may follow only after a complete opening.
    EXPECT_FALSE(device.calls.contains(QStringLiteral("refreshSalesTotal(96.4)")));
    // The button is offered again.
    EXPECT_TRUE(t->acceptCashEnabled);
    device.failing.clear();
    t->acceptCash();
    // Only the status read had failed, so the session is still open and the second press must not
    // open another.
    EXPECT_EQ(device.calls.filter(QStringLiteral("openSession")).size(), 1);
    EXPECT_TRUE(t->recycler->sCashInStarted);
}

TEST_F(RecyclerTender, AcceptCashStartsTheIntakeAndThePollAddsUpTheInsertedCash)
{
    open();
    device.calls.clear();
    t->acceptCash();
    // The device learns the total to expect before it starts taking cash.
    EXPECT_EQ(device.calls, (QStringList{QStringLiteral("refreshSalesTotal(96.4)"), QStringLiteral("startCashin")}));
    EXPECT_TRUE(t->recycler->sCashInStarted);
    EXPECT_TRUE(t->recycler->statusTimerOn);
    EXPECT_TRUE(t->recycler->devicePanelVisible);
    // One pause of 2000 ms belongs to starting the intake; it is recorded here, not waited for.
    EXPECT_EQ(pauses, QList<int>{2000});

    // R50 and R20 counted; notes in other states are not the customer's yet.
    inserted({{5000, 1, 0}, {2000, 1, 0}, {1000, 5, 1}});
    // Only pieces in state 0 count: 50 + 20 = 70, and the five R10 in state 1 are ignored. The
    // balance is 96.40 - 70 = 26.40.
    t->recycler->statusTick();
    EXPECT_EQ(device.calls.last(), QStringLiteral("getStatus(3,Y,N,0)"));
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 70.00);
    EXPECT_DOUBLE_EQ(t->sBalance, 26.40);
    EXPECT_EQ(t->recycler->deviceLabel, QStringLiteral("COUNTING"));
    EXPECT_TRUE(t->recycler->statusTimerOn);
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));

    // A second press while the intake is open starts nothing new.
    t->acceptCash();
    // Starting again would open a second intake over the running one.
    EXPECT_EQ(device.calls.filter(QStringLiteral("startCashin")).size(), 1);
}

TEST_F(RecyclerTender, ReachingTheTotalAcceptsAndPaysTheChange)
{
    open();
    t->acceptCash();
    inserted({{5000, 2, 0}});
    // Reaching the total takes two ticks. This one books 2 x 50 = 100, and the next one sees that
    // the sale is covered and accepts.
    t->recycler->statusTick();
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 100.00);
    device.calls.clear();
    t->recycler->statusTick();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The intake has to end first, then the stock is read again, and only then is the change of
    // 100 - 96.40 paid. With the fixture's stock 3.60 is R2 + R1 + 50c + 10c.
    EXPECT_EQ(device.calls, (QStringList{QStringLiteral("endCashin"), QStringLiteral("getStatus(1,N,N,0)"),
                                         QStringLiteral("change(-3.6)")}));
    EXPECT_FALSE(t->recycler->sCashInStarted);
    EXPECT_EQ(t->recycler->deviceLabel, QStringLiteral("CHANGE COMPLETED"));
    EXPECT_DOUBLE_EQ(header().TenderChange, 3.60);
    // The header keeps the cash net of change, 100 - 3.60 = 96.40, while the Cash field showed the
    // full 100.
    EXPECT_DOUBLE_EQ(header().Cash, 96.40);
    EXPECT_TRUE(t->closeTimerStarted);
}

TEST_F(RecyclerTender, OtherTendersSendTheCashPartAsTheSaleTotal)
{
    open();
    t->acceptCash();
    inserted({{5000, 1, 0}});
    t->recycler->statusTick();
    // 50 in cash and a cheque of 50 make 100 against 96.40, so change is due although the cash
    // alone does not cover the sale.
    t->setAmount(TenderField::Cheques, 50.00);
    device.calls.clear();
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The device is told the 50 it took, neither the full 96.40 nor the 46.40 that the cheque
    // leaves open.
    EXPECT_EQ(device.calls.value(0), QStringLiteral("refreshSalesTotal(50)"));
    EXPECT_EQ(device.calls.last(), QStringLiteral("change(-3.6)"));
}

TEST_F(RecyclerTender, MovingToTheCardFieldEndsTheIntakeAndKeepsTheAmount)
{
    open();
    t->acceptCash();
    inserted({{2000, 2, 0}});
    t->recycler->statusTick();
    device.calls.clear();
    // Entering another payment field ends the intake but keeps the cash, so the only call is
    // endCashin and not a cancel.
    t->enterField(TenderField::CreditCards);
    EXPECT_EQ(device.calls, QStringList{QStringLiteral("endCashin")});
    EXPECT_FALSE(t->recycler->sCashInStarted);
    EXPECT_FALSE(t->recycler->statusTimerOn);
    EXPECT_EQ(t->recycler->deviceLabel, QString());
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 40.00);
    // The amount is remembered because the next intake counts from zero again.
    EXPECT_DOUBLE_EQ(t->sCashMemory, 40.00);

    // A new intake adds what it counts to the remembered cash.
    t->acceptCash();
    inserted({{1000, 1, 0}});
    t->recycler->statusTick();
    // 40 remembered + 10 from the new intake = 50. Without the memory the first poll would
    // overwrite the 40.
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 50.00);
}

TEST_F(RecyclerTender, AFailedEndOfTheIntakeStopsTheCardButton)
{
    setParam("BRANCH", 41, "Y");
    Glob().CardTerminal.DeviceID = QStringLiteral("PED1");
    Glob().CardTerminal.Status = QStringLiteral("Y");
    open();
    t->acceptCash();
    // The card button has to end a running intake before it calls the driver, and this makes that
    // step fail.
    device.failing << QStringLiteral("endCashin");
    device.failure = QStringLiteral("Session timeout");
    t->acceptCards();
    EXPECT_EQ(statusText, QStringLiteral("End Cashin: Session timeout"));
    // No card may be charged while the device can still take cash for the same sale.
    EXPECT_TRUE(cards.calls.isEmpty());
    // The intake still counts as running, so a later press tries to end it again.
    EXPECT_TRUE(t->recycler->sCashInStarted);
    EXPECT_TRUE(t->acceptCardsEnabled);
}

TEST_F(RecyclerTender, ACashReturnPaysTheRefundOutThroughANegativeChange)
{
    // Replaces the sale with a cash return of 40, for which the device only pays out.
    openSale(QStringLiteral("POSCSR"), 40.00);
    open();
    EXPECT_EQ(t->recycler->acceptCashCaption, QStringLiteral("Activate Cash Device"));
    EXPECT_TRUE(t->layout.acceptCashVisible);
    device.calls.clear();
    t->acceptCash();
    // A single press completes the return: nothing has to be inserted, so no polling is involved.
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 40.00);
    // The refund uses the same call as change, for the whole 40 as a negative amount. The stock
    // covers it with R20 + 3 x R5 + 2 x R2 + R1.
    EXPECT_EQ(device.calls, (QStringList{QStringLiteral("refreshSalesTotal(40)"), QStringLiteral("getStatus(1,N,N,0)"),
                                         QStringLiteral("change(-40)")}));
    EXPECT_FALSE(device.calls.contains(QStringLiteral("startCashin")));
}

TEST_F(RecyclerTender, ChangeSavedToTheLoyaltyCardPaysNothing)
{
    // These settings make the tender offer to save the change: loyalty in use, loading funds
    // allowed, a cardholder number present and change of 3.60 against a threshold of 10.
    setParam("CO", 93, "Y");
    Glob().LoyaltyUse = QStringLiteral("Y");
    TDocLoyaltyGroup& l = CurrentDocument().Loyalty;
    l.AllowLoadFunds() = QStringLiteral("YES");
    l.SaveYourChangeThreshold() = 10.00;
    l.CardholderNumber() = QStringLiteral("6009001122");
    // The whole change of 3.60 goes to the card, which leaves nothing for the device to pay out.
    loyalty.saveAnswers << TSaveChangeAnswer{3.60, false};
    open();
    t->acceptCash();
    inserted({{5000, 2, 0}});
    t->recycler->statusTick();
    device.calls.clear();
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The filter matches any call containing "change", so a payout of zero would be noticed as
    // well.
    EXPECT_TRUE(device.calls.filter(QStringLiteral("change")).isEmpty());
}

TEST_F(RecyclerTender, AShortageCancelsTheTenderAndReturnsTheCash)
{
    // Only R20 and R5 are in stock, and both are larger than the change of 3.60.
    device.inventoryReply = ScriptedRecycler::replyText({{1, {{2000, 1, 2}, {500, 3, 1}}}});
    open();
    t->acceptCash();
    inserted({{5000, 2, 0}});
    t->recycler->statusTick();
    device.calls.clear();
    t->accept();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("003T-025")});
    // It names what it lacks: nothing of the R3.60 can be paid from R20 and R5 pieces.
    EXPECT_EQ(lastError()->message,
              QStringLiteral(
                  "Change shortage\nPlease refill denominations\nThe device cannot pay R3.60 of the change of R3.60"));
    EXPECT_EQ(lastError()->routine, QStringLiteral("GCIProccessChange"));
    // Cancelling hands the inserted notes back. Ending the intake first would keep them, so
    // endCashin must not appear.
    EXPECT_EQ(device.calls, QStringList{QStringLiteral("cashinCancel")});
    // A shortage ends the tender like a cancel, since the cash has already gone back to the
    // customer.
    EXPECT_EQ(t->xReturn, QStringLiteral("ABORT"));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(t->recycler->deviceLabel, QStringLiteral("CANCELLING... Please wait"));
}

TEST_F(RecyclerTender, AFailedChangeOffersAcceptAgainAndARetryPaysOnce)
{
    open();
    t->acceptCash();
    inserted({{5000, 1, 0}, {1000, 1, 0}});
    t->recycler->statusTick();
    // Cash of 50 + 10 = 60 and a cheque of 40 exceed 96.40 by 3.60.
    t->setAmount(TenderField::Cheques, 40.00);
    device.failing << QStringLiteral("change");
    device.failure = QStringLiteral("Communication Error.\nDo not give cash");
    t->accept();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("003T-028")});
    EXPECT_EQ(lastError()->message, QStringLiteral("Communication Error.\nDo not give cash"));
    EXPECT_EQ(lastError()->routine, QStringLiteral("GCIProccessChange.gci_ChangeAsync"));
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(t->acceptEnabled);
    // The change is paid before the rows are written, so a failed payout leaves nothing to undo in
    // the database.
    EXPECT_EQ(rows().size(), 0);

    device.failing.clear();
    device.calls.clear();
    {
        // The change is paid, but the payment rows cannot be written.
        RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
        // Makes sure the refusal is in force, otherwise the next step would pass for the wrong
        // reason. It is lifted at the end of this block.
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        t->accept();
        EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    }
    // The money has left the device although the tender could not be saved, so the tender must
    // remember the payout for the next attempt.
    EXPECT_EQ(device.calls.filter(QStringLiteral("change(-3.6)")).size(), 1);
    // The retry writes the rows and pays nothing again.
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The calls were not cleared in between, so a count of one covers both attempts.
    EXPECT_EQ(device.calls.filter(QStringLiteral("change(-3.6)")).size(), 1);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CQ")), 40.00);
    // Cash 60 less change 3.60 is 56.40, and with the cheque of 40 that gives 96.40.
    EXPECT_DOUBLE_EQ(header().Cash, 56.40);
}

TEST_F(RecyclerTender, APollFailureIsShownAndThePollStops)
{
    open();
    t->acceptCash();
    device.failing << QStringLiteral("getStatus");
    t->recycler->statusTick();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("003T-033")});
    EXPECT_EQ(lastError()->routine, QStringLiteral("tmStatusEventTimer.gci_GetStatusAsync"));
    // Stopping the timer keeps the same error from appearing again on every tick.
    EXPECT_FALSE(t->recycler->statusTimerOn);
}

TEST_F(RecyclerTender, CancelReturnsTheInsertedCashOrStaysOpen)
{
    open();
    t->acceptCash();
    // If the device cannot return the inserted cash, closing the screen would lose sight of it.
    // The tender must therefore stay open until a cancel succeeds.
    device.failing << QStringLiteral("cashinCancel");
    t->cancel();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("003T-002")});
    EXPECT_EQ(lastError()->routine, QStringLiteral("btnCancelClick.gci_CashinCancelAsync"));
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_EQ(closes, 0);
    device.failing.clear();
    t->cancel();
    // The second press asks the device again, so the first failure was not taken as done.
    EXPECT_EQ(device.calls.filter(QStringLiteral("cashinCancel")).size(), 2);
    EXPECT_EQ(t->xReturn, QStringLiteral("ABORT"));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(t->recycler->sCashInStarted);
}

TEST_F(RecyclerTender, AFailedCloseKeepsTheScreenOpen)
{
    open();
    device.failing << QStringLiteral("closeSession");
    device.failure = QStringLiteral("Invalid session");
    // Refusing the close keeps the session reachable, and the open flag checked below lets the
    // next attempt repeat closeSession.
    EXPECT_FALSE(t->closing());
    EXPECT_EQ(codes(), QStringList{QStringLiteral("003T-001")});
    EXPECT_EQ(lastError()->message, QStringLiteral("Invalid session"));
    EXPECT_EQ(lastError()->routine, QStringLiteral("FormClose.gci_CloseAsync"));
    EXPECT_TRUE(gci().gci_DeviceOpen);
    device.failing.clear();
    device.calls.clear();
    EXPECT_TRUE(t->closing());
    // The ports are released after the session is closed, because closing still needs them.
    EXPECT_EQ(device.calls, (QStringList{QStringLiteral("closeSession"), QStringLiteral("releasePorts")}));
    EXPECT_FALSE(gci().gci_DeviceOpen);
}

TEST_F(RecyclerTender, WithoutADriverTheCashierIsToldTheDeviceIsNotAvailable)
{
    // Removes the driver while the recycler stays switched on in the settings. The opening must
    // report this like any other failure to open, with the same code 003T-030.
    gci_SetRecycler(nullptr);
    open();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("003T-030")});
    EXPECT_EQ(lastError()->message, kRecyclerNotAvailable);
    EXPECT_FALSE(t->layout.acceptCashVisible);
}

} // namespace
