/*
 * Checks how stored rows become cash-up figures and how those figures become a verdict. Tests
 * store documents, pickups and payouts, load them, and compare the sums; some then enter what the
 * cashier hands in and call sco_CalculateTillTotals for the balance. Loading already calculates
 * the totals once, so the second call is needed only after the final pickup has changed. The
 * remaining tests cover closed cash-ups, missing ones and a read that fails.
 */
#include "CashupTestEnv.h"

using namespace till;
using namespace till::test;

namespace {
using CashupTotals = CashupTest;

// Three worked balances: balanced, over and short.
struct Balance {
    const char* name;
    double cashTaken;
    double finalCash;
    double cashTotal, nettInTill, overUnder;
    CashupVerdict verdict;
    const char* text;
};

// CashupTest is already a test fixture, so only the parameter interface is added; deriving from
// TestWithParam as well would bring in a second test base.
class WorkedBalances : public CashupTest, public ::testing::WithParamInterface<Balance> {};

TEST_P(WorkedBalances, GiveTheOverUnderAndItsVerdict)
{
    const Balance& b = GetParam();
    // The balanced case stores no document, so it also covers the calculation for a cash-up
    // without any.
    if (b.cashTaken != 0)
        document(QStringLiteral("POSCSH"), QStringLiteral("S1"), b.cashTaken, tenders(b.cashTaken));
    TCashupValues v = load();
    v.finalPickup[tdCash] = b.finalCash;
    sco_CalculateTillTotals(v);
    EXPECT_DOUBLE_EQ(v.openFloat, 500);
    EXPECT_DOUBLE_EQ(v.tillCloseFloat, 500);
    EXPECT_DOUBLE_EQ(v.cashPickups, b.finalCash);
    EXPECT_DOUBLE_EQ(v.cashTotal, b.cashTotal);
    EXPECT_DOUBLE_EQ(v.nettInTill, b.nettInTill);
    EXPECT_DOUBLE_EQ(v.puNonCash, 0);
    EXPECT_DOUBLE_EQ(v.nonCashTotal, 0);
    EXPECT_DOUBLE_EQ(v.overUnder, b.overUnder);
    EXPECT_EQ(v.verdict, b.verdict);
    EXPECT_EQ(sco_VerdictText(v.verdict), QString::fromLatin1(b.text));
}

// The last argument names each case in the test output. Such names have to be unique and free of
// spaces, which is why the verdict texts are kept in a field of their own. Those texts also differ
// from the slip's wording: "Till is  OVER" has two spaces here and one on the slip.
INSTANTIATE_TEST_SUITE_P(
    Cashup, WorkedBalances,
    ::testing::Values(Balance{"Balanced", 0, 0, 500, 0, 0, CashupVerdict::Balanced, "Till Balanced"},
                      Balance{"Over", 1000, 1010, 490, -10, 10, CashupVerdict::Over, "Till is  OVER"},
                      Balance{"Short", 1000, 990, 510, 10, -10, CashupVerdict::Short, "Till is SHORT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CashupTotals, VerdictColoursAreThoseOfTheField)
{
    const TRgb over = sco_VerdictColour(CashupVerdict::Over);
    const TRgb shortOf = sco_VerdictColour(CashupVerdict::Short);
    const TRgb balanced = sco_VerdictColour(CashupVerdict::Balanced);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ((std::array<int, 3>{over.r, over.g, over.b}), (std::array<int, 3>{255, 255, 155}));
    EXPECT_EQ((std::array<int, 3>{shortOf.r, shortOf.g, shortOf.b}), (std::array<int, 3>{255, 132, 132}));
    EXPECT_EQ((std::array<int, 3>{balanced.r, balanced.g, balanced.b}), (std::array<int, 3>{210, 255, 210}));
}

// The vouchers are read from the payment rows alone, as neither S9 nor S10 has a document header.
// Their 20.00 shows on its own line but stays out of the activity, unlike on a day with documents.
TEST_F(CashupTotals, ACashupWithoutDocumentsStillReadsItsChangeVouchers)
{
    changeVoucher(QStringLiteral("S9"), 12.5);
    changeVoucher(QStringLiteral("S10"), 7.5);
    const TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.changeVouchers.total, 20);
    EXPECT_EQ(v.changeVouchers.count, 2);
    EXPECT_EQ(v.cashSales.count, 0);
    EXPECT_DOUBLE_EQ(v.activityTotal, 0);
    EXPECT_DOUBLE_EQ(v.nonCashActivity, 0);
    EXPECT_DOUBLE_EQ(v.nettSales, 0);
    // Without documents nothing is added to the vouchers from the till activity.
    EXPECT_DOUBLE_EQ(v.tillActivity[tdVouchers], 0);
    EXPECT_EQ(v.vasSales.count, 0);
}

// The 150 in cash and 50 by card enter the till activity like those of a sale, so the drawer still
// balances, while the sales and nett sales stay at zero.
TEST_F(CashupTotals, AWalletDepositIsADepositAndNoSale)
{
    document(QStringLiteral("POSWLD"), QStringLiteral("W1"), 200, tenders(150, 50));
    const TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.cashSales.total, 0) << "a deposit is no sale; it counts on its own line once";
    EXPECT_EQ(v.cashSales.count, 0);
    EXPECT_DOUBLE_EQ(v.walletDeposits.total, 200);
    EXPECT_EQ(v.walletDeposits.count, 1);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCash], 150);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCreditCards], 50);
    EXPECT_DOUBLE_EQ(v.activityTotal, 200);
    EXPECT_DOUBLE_EQ(v.nonCashActivity, 50);
    EXPECT_DOUBLE_EQ(v.nettSales, 0);
}

// A withdrawal's document holds the wallet or card it was taken from; the cash it paid out
// leaves the cash taken, as the till's row takes it off. A cashed voucher holds its cash; the
// voucher comes into the vouchers.
struct CashOut {
    const char* name;
    const char* txTp;
    TTenderValues documentTenders;
    int tender; // where the amount comes in
    // A pointer to a member lets one test body check a different line for each case; it is read as
    // v.*c.line.
    TActivity TCashupValues::*line;
};

class CashOuts : public CashupTest, public ::testing::WithParamInterface<CashOut> {};

// The sale brings 400 in cash and the second document takes 100 of it out, leaving 300 in cash and
// 100 under the other tender. Total activity therefore stays at 400, because the amount only
// changes its form.
TEST_P(CashOuts, TakeTheirCashOffTheCashTakenOnceAndAreNoSale)
{
    const CashOut& c = GetParam();
    document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 400, tenders(400));
    document(QString::fromLatin1(c.txTp), QStringLiteral("X1"), 100, c.documentTenders);
    TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.cashSales.total, 400);
    EXPECT_EQ(v.cashSales.count, 1);
    EXPECT_DOUBLE_EQ((v.*c.line).total, 100);
    EXPECT_EQ((v.*c.line).count, 1);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCash], 300);
    EXPECT_DOUBLE_EQ(v.tillActivity[c.tender], 100);
    EXPECT_DOUBLE_EQ(v.activityTotal, 400);
    EXPECT_DOUBLE_EQ(v.nettSales, 400);
    // The drawer holds the float and 300.00; the slip or voucher is handed in with it.
    v.finalPickup[tdCash] = 300;
    // Handing in the tender that came in brings non-cash to 100 - 100 = 0. Without it the till
    // would be short by 100.
    v.finalPickup[c.tender] = 100;
    sco_CalculateTillTotals(v);
    EXPECT_DOUBLE_EQ(v.overUnder, 0);
    EXPECT_EQ(v.verdict, CashupVerdict::Balanced);
}

// The tenders() helper has no parameter for wallets. It is also a protected member of the fixture,
// so the parameter list below, which stands outside any class, cannot call it.
TTenderValues walletOnly(double amount)
{
    TTenderValues t{};
    t[tdWallets] = amount;
    return t;
}

TTenderValues tenderOnly(int tender, double amount)
{
    TTenderValues t{};
    t[tender] = amount;
    return t;
}

// The document of a cashed voucher holds cash, but the amount is expected under vouchers. The
// other two cases hold the same tender in the document as in the result.
INSTANTIATE_TEST_SUITE_P(Cashup, CashOuts,
                         ::testing::Values(CashOut{"WalletWithdrawal", "POSWLW", walletOnly(100), tdWallets,
                                                   &TCashupValues::walletWithdrawals},
                                           CashOut{"CardWithdrawal", "POSCBK", tenderOnly(tdCreditCards, 100),
                                                   tdCreditCards, &TCashupValues::grantPayouts},
                                           CashOut{"CashedVoucher", "POSVCS", tenderOnly(tdCash, 100), tdVouchers,
                                                   &TCashupValues::cashedVouchers}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both returns count as returns, 80 + 20 = 100, but only R2 takes cash from the drawer: 300 - 20 =
// 280. R1 hands out a voucher instead, which leaves the voucher activity at -80 until it is
// redeemed.
TEST_F(CashupTotals, ACashReturnPaidByVoucherIsAReturnVoucher)
{
    document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 300, tenders(300));
    document(QStringLiteral("POSCSR"), QStringLiteral("R1"), 80, tenders(0, 0, 80));
    document(QStringLiteral("POSCSR"), QStringLiteral("R2"), 20, tenders(20));
    const TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.cashReturns.total, 100);
    EXPECT_EQ(v.cashReturns.count, 2);
    EXPECT_DOUBLE_EQ(v.returnVouchers.total, 80);
    EXPECT_EQ(v.returnVouchers.count, 1);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdVouchers], -80);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCash], 280);
    EXPECT_DOUBLE_EQ(v.nettSales, 200);
}

// The sum is 100 + 45 - 30 = 115. The return lowers the total but still raises the count, which
// gives three lines. Marks B, R and H are counted and Z is not.
TEST_F(CashupTotals, ValueAddedServiceLinesAreNegatedOnReturns)
{
    document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 110, tenders(110));
    document(QStringLiteral("POSCSR"), QStringLiteral("R1"), 30, tenders(30));
    document(QStringLiteral("POSASL"), QStringLiteral("A1"), 45, tenders(0));
    line(QStringLiteral("POSCSH"), QStringLiteral("S1"), 100, QStringLiteral("B"));
    line(QStringLiteral("POSCSH"), QStringLiteral("S1"), 10, QStringLiteral("Z")); // not a service line
    line(QStringLiteral("POSCSR"), QStringLiteral("R1"), 30, QStringLiteral("R"));
    line(QStringLiteral("POSASL"), QStringLiteral("A1"), 45, QStringLiteral("H"));
    // A line of another cash-up's document does not count.
    document(QStringLiteral("POSCSH"), QStringLiteral("S2"), 99, tenders(99), 6);
    line(QStringLiteral("POSCSH"), QStringLiteral("S2"), 99, QStringLiteral("B"));
    const TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.vasSales.total, 115);
    EXPECT_EQ(v.vasSales.count, 3);
}

// The history row holds 300 in cards and 75 in transfers, which an open cash-up would propose for
// pickup. A closed one has nothing left to hand in, so the proposals stay at zero while its
// activity is still summed from its documents.
TEST_F(CashupTotals, AClosedCashupFromHistoryProposesNoFinalPickup)
{
    exec(QStringLiteral(
             "INSERT INTO POSTillHistory (CO, Branch, TillNo, CashUpNo, CashUpDate, OpenFloat, CloseFloat, Transfers, "
             "CreditCards, VoidCount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01"), 5, QStringLiteral("2026/05/13"), 400.0,
          300.0, 75.0, 300.0, 2});
    document(QStringLiteral("POSCSH"), QStringLiteral("S5"), 300, tenders(0, 300), 5);
    const TCashupValues v = load(QStringLiteral("5"));
    EXPECT_TRUE(v.fromHistory);
    EXPECT_DOUBLE_EQ(v.openFloat, 400);
    EXPECT_DOUBLE_EQ(v.closeFloat, 300);
    EXPECT_EQ(v.voidCount, 2);
    for (double fp : v.finalPickup)
        EXPECT_DOUBLE_EQ(fp, 0);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCreditCards], 300);
}

// The proposal is 300 less the 100 already picked up. Day pickups and proposal together make 300,
// which clears the non-cash side. The verdict is ready straight after loading, without a separate
// call to calculate.
TEST_F(CashupTotals, AnOpenCashupProposesTheCardsNotYetPickedUp)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET CreditCards = ?, Transfers = ?"), {300.0, 0.0});
    document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 300, tenders(0, 300));
    pickup(tenders(0, 100));
    TCashupValues v = load();
    EXPECT_FALSE(v.fromHistory);
    EXPECT_DOUBLE_EQ(v.finalPickup[tdCreditCards], 200);
    EXPECT_DOUBLE_EQ(v.nonCashActivity, 300);
    EXPECT_DOUBLE_EQ(v.puNonCash, 300);
    EXPECT_DOUBLE_EQ(v.nonCashTotal, 0);
    EXPECT_EQ(v.verdict, CashupVerdict::Balanced);
}

// The first sum tells the rounding modes apart: rounding halves up would give 0.13. The second
// shows that a half is not simply cut off, which would give 0.37. The different times keep the two
// pickups apart.
TEST_F(CashupTotals, SummedFieldsRoundHalfToEven)
{
    // Binary-exact halves: 0.0625 + 0.0625 = 0.125 rounds to 0.12, 0.1875 + 0.1875 = 0.375 to 0.38.
    pickup(tenders(0.0625, 0, 0.1875), QStringLiteral("10:00:00"));
    pickup(tenders(0.0625, 0, 0.1875), QStringLiteral("10:30:00"));
    const TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.daysPickups[tdCash], 0.12);
    EXPECT_DOUBLE_EQ(v.daysPickups[tdVouchers], 0.38);
    EXPECT_DOUBLE_EQ(v.daysPickupsTotal, 0.5);
}

// P1 exists as a payout and as a receipt, so the type has to be part of the selection. P3 belongs
// to cash-up 6, and its 999 must not appear in the 50.25.
TEST_F(CashupTotals, PayoutsAndReceiptsComeFromTheirRows)
{
    payout(QStringLiteral("POSDBP"), QStringLiteral("P1"), 40);
    payout(QStringLiteral("POSDBP"), QStringLiteral("P2"), 10.25);
    payout(QStringLiteral("POSDSR"), QStringLiteral("P1"), 100);
    payout(QStringLiteral("POSDBP"), QStringLiteral("P3"), 999, 6);
    TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.tillPayouts, 50.25);
    EXPECT_DOUBLE_EQ(v.tillReceipts, 100);
    // 500 + 0 + 100 - (0 + 50.25)
    EXPECT_DOUBLE_EQ(v.cashTotal, 549.75);
}

// Follows one day through loading, handing in and balancing. Documents stored without tenders,
// such as the account sale of 900, appear on their own lines but add nothing to the till activity.
// That activity is 1044.8 + 420 + 60 + 20 + 75 = 1619.8, of which 575 is not cash.
TEST_F(CashupTotals, AStoredDayAddsUpOnEveryRun)
{
    exec(QStringLiteral("UPDATE POSTillMaster SET CreditCards = ?, Transfers = ?, VoidCount = ?"), {420.0, 60.0, 3});
    document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 1200, tenders(780, 420));
    document(QStringLiteral("POSCSH"), QStringLiteral("S2"), 260.4, tenders(200.4, 0, 0, 60));
    document(QStringLiteral("POSCSR"), QStringLiteral("R1"), 45.6, tenders(45.6));
    document(QStringLiteral("POSASL"), QStringLiteral("A1"), 900, tenders(0));
    document(QStringLiteral("POSART"), QStringLiteral("A2"), 100, tenders(0));
    document(QStringLiteral("DEBPMT"), QStringLiteral("D1"), 250, tenders(250));
    document(QStringLiteral("DEBPMR"), QStringLiteral("D2"), 50, tenders(50));
    document(QStringLiteral("POSATM"), QStringLiteral("T1"), 300, tenders(0));
    document(QStringLiteral("POSCVN"), QStringLiteral("C1"), 20, tenders(0));
    document(QStringLiteral("POSVCS"), QStringLiteral("V1"), 15, tenders(15));
    document(QStringLiteral("POSWLW"), QStringLiteral("W1"), 75, walletOnly(75));
    changeVoucher(QStringLiteral("S2"), 5);
    pickup(tenders(600, 100));
    payout(QStringLiteral("POSDBP"), QStringLiteral("P1"), 30);
    payout(QStringLiteral("POSDSR"), QStringLiteral("P1"), 10);

    TCashupValues v = load();
    EXPECT_EQ(v.voidCount, 3);
    EXPECT_DOUBLE_EQ(v.cashSales.total, 1460.4);
    EXPECT_EQ(v.cashSales.count, 2);
    EXPECT_DOUBLE_EQ(v.walletWithdrawals.total, 75);
    EXPECT_DOUBLE_EQ(v.cashReturns.total, 45.6);
    EXPECT_DOUBLE_EQ(v.accountSales.total, 900);
    EXPECT_DOUBLE_EQ(v.accountReturns.total, 100);
    EXPECT_DOUBLE_EQ(v.accountPayments.total, 250);
    EXPECT_DOUBLE_EQ(v.paymentReversals.total, 50);
    EXPECT_DOUBLE_EQ(v.cashBacks.total, 300);
    EXPECT_DOUBLE_EQ(v.coinageExchange.total, 20);
    EXPECT_DOUBLE_EQ(v.cashedVouchers.total, 15);
    // cash: 780 + 200.4 - 45.6 + 250 - 50 - 15 (the cashed voucher) - 75 (the withdrawal)
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCash], 1044.8);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCreditCards], 420);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdCheques], 60);
    // the change voucher and the cashed voucher
    EXPECT_DOUBLE_EQ(v.tillActivity[tdVouchers], 20);
    EXPECT_DOUBLE_EQ(v.tillActivity[tdWallets], 75);
    EXPECT_DOUBLE_EQ(v.activityTotal, 1619.8);
    EXPECT_DOUBLE_EQ(v.nonCashActivity, 575);
    // (1460.4 + 900) - (45.6 + 100)
    EXPECT_DOUBLE_EQ(v.nettSales, 2214.8);
    // The open cash-up proposes the transfers and the cards not yet picked up.
    EXPECT_DOUBLE_EQ(v.finalPickup[tdTransfers], 60);
    EXPECT_DOUBLE_EQ(v.finalPickup[tdCreditCards], 320);

    // The cashier hands in 420.00 cash, the cheques, the vouchers and the wallet slip.
    v.finalPickup[tdCash] = 420;
    v.finalPickup[tdCheques] = 60;
    v.finalPickup[tdVouchers] = 20;
    v.finalPickup[tdWallets] = 75;
    // The proposed transfers are taken back because no transfer activity stands against them. Left
    // at 60, they would raise the non-cash pickups to 635 and no longer match the activity of 575.
    v.finalPickup[tdTransfers] = 0;
    sco_CalculateTillTotals(v);
    // Cash pickups are 600 during the day plus 420 now. On the non-cash side cards give 100 + 320,
    // cheques 60, vouchers 20 and the wallet slip 75, which makes 575 and leaves only the 4.80 of
    // cash missing.
    EXPECT_DOUBLE_EQ(v.cashPickups, 1020);
    // 500 + 1044.8 + 10 - (1020 + 30)
    EXPECT_DOUBLE_EQ(v.cashTotal, 504.8);
    EXPECT_DOUBLE_EQ(v.nettInTill, 4.8);
    EXPECT_DOUBLE_EQ(v.puNonCash, 575);
    EXPECT_DOUBLE_EQ(v.nonCashTotal, 0);
    EXPECT_DOUBLE_EQ(v.overUnder, -4.8);
    EXPECT_EQ(v.verdict, CashupVerdict::Short);

    // A second load finds the same figures.
    TCashupValues again = load();
    EXPECT_DOUBLE_EQ(again.activityTotal, 1619.8);
    EXPECT_DOUBLE_EQ(again.tillActivity[tdCash], 1044.8);
}

// The values are first filled from cash-up 7, so the zeros afterwards prove that a missing cash-up
// clears what the caller passed in. Missing is an answer and not an error, which is why the error
// text stays empty.
TEST_F(CashupTotals, ACashupInNeitherTableIsMissingWithEveryValueAtZero)
{
    document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 100, tenders(100));
    TCashupValues v = load();
    EXPECT_DOUBLE_EQ(v.cashSales.total, 100);
    QString error;
    EXPECT_EQ(sco_ExtractTillValues(QStringLiteral("99"), QString(), v, error), CashupRead::Missing);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_DOUBLE_EQ(v.openFloat, 0);
    EXPECT_DOUBLE_EQ(v.cashSales.total, 0);
    // The number has to be valid as a whole; the leading 7 of "7x" must not lead to the open
    // cash-up.
    EXPECT_EQ(sco_ExtractTillValues(QStringLiteral("7x"), QString(), v, error), CashupRead::Missing);
}

TEST_F(CashupTotals, AFailedReadIsReportedWithItsReason)
{
    // With its table renamed, the read of the payouts fails after the till's row has already been
    // read.
    exec(QStringLiteral("ALTER TABLE POSPayOuts RENAME TO POSPayOutsAway"));
    TCashupValues v;
    QString error;
    EXPECT_EQ(sco_ExtractTillValues(QString::number(kCashup), QString(), v, error), CashupRead::Failed);
    EXPECT_FALSE(error.isEmpty());
    // What was read before the failure stays.
    EXPECT_DOUBLE_EQ(v.openFloat, 500);
}

} // namespace
