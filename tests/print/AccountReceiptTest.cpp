// REC01 and REC02 through the dispatcher, with their card-slip step.
#include "SlipFixture.h"

#include "core/SysFuncGen.h"
#include "print/SysPrtAccountReceipt.h"
#include "print/SysSlip.h"

using namespace till;
using namespace till::test;

namespace {

// One payment (P100) with cash, card and a second tender, and one reversal (P101) paid in cash
// only. P101 has no allocation or card rows, so it prints a single job.
class AccountReceipts : public SlipDbTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: the statements below need its database.
        SlipDbTest::SetUp();
        Glob().UserProfile.TenderType2 = QStringLiteral("GIFT");
        // Longer than either layout allows: REC01 cuts it to 40 characters and REC02 to 30.
        Glob().BranchDetails.BRName = QStringLiteral("Main Road Branch of the Brevant Traders Group");
        // The spaces around the name are deliberate; the receipt must show "R1/Sam Rep".
        exec(QStringLiteral(
            "INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'R1', ' Sam Rep ')"));
        // P100 splits 300 into 100 cash, 100 card and 100 of the second tender, named GIFT above.
        // The ageing columns differ from those in DEBBalance, so a test can tell which source was
        // printed.
        exec(QStringLiteral(
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Name, Reference, TranDate, TranTime, TillNo, "
            "SalesRep, TotalIncl, Cash, CreditCards, TenderAmount2, DCurr, D030, D060, D090, DOver) VALUES "
            "('01', '001', 'DEBPMT', 'P100', 'ACC1', 'J Smith', 'INV 7', '2026/03/09', '14:00:00', '03', 'R1', 300, "
            "100, 100, 100, 1, 2, 3, 4, 5), "
            "('01', '001', 'DEBPMR', 'P101', 'ACC1', 'J Smith', '', '2026/03/09', '15:00:00', '03', 'R1', 50, 50, 0, "
            "0, 10, 20, 30, 40, 50)"));
        exec(
            QStringLiteral("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, BaseRef, BasePayDisc, BasePayAmnt) VALUES "
                           "('01', '001', 'DEBPMT', 'P100', 'INV0001', 1.5, 200), ('01', '001', 'DEBPMT', 'P100', "
                           "'INV0002', 0, 100)"));
        // This single card row is what gives P100 its extra job with the card slips.
        exec(QStringLiteral("INSERT INTO DOCPayments (CO, Branch, TxTp, TillNo, DocNo, PayCode, Amount) VALUES "
                            "('01', '001', 'DEBPMT', '03', 'P100', 'CR', 100)"));
        // The balance is the sum of the ageing columns, 500 + 100 + 50 + 25 + 10 + 5 + 5 + 5 =
        // 700. AP is not part of it.
        exec(QStringLiteral(
            "INSERT INTO DEBBalance (CO, Branch, Account, AP, DCurr, D030, D060, D090, D120, D150, D180, DOver) "
            "VALUES ('01', '001', 'ACC1', 5, 500, 100, 50, 25, 10, 5, 5, 5)"));
        Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
    }
};

TEST_F(AccountReceipts, Rec01IsByteForByteThenItsCardSlips)
{
    form(QStringLiteral("DEBPMT"), QStringLiteral("REC01"));
    ASSERT_TRUE(print(QStringLiteral("DEBPMT"), QStringLiteral("P100"))) << Glob().LastErrorText.toStdString();
    const QList<QByteArray> j = jobs(2);
    // Fatal, because the lines below index both jobs.
    ASSERT_EQ(j.size(), 2);
    expectGolden(QStringLiteral("rec01.bin"), j[0]);
    EXPECT_TRUE(j[0].startsWith(esc::kDrawerKick));
    const QStringList lines = textLines(j[0]);
    EXPECT_TRUE(lines.contains(QStringLiteral("Main Road Branch of the Brevant Traders ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("GIFT................:     100.00"))) << joined(lines).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Rep  : R1/Sam Rep")));
    EXPECT_TRUE(lines.contains(QStringLiteral("AMOUNT: R 300.00    ")));
    EXPECT_TRUE(textLines(j[1]).contains(QStringLiteral("                CARD TRANSACTION")) ||
                j[1].contains("CARD TRANSACTION"));
}

TEST_F(AccountReceipts, AReversalCarriesTheReversalTitles)
{
    form(QStringLiteral("DEBPMR"), QStringLiteral("REC01"));
    ASSERT_TRUE(print(QStringLiteral("DEBPMR"), QStringLiteral("P101")));
    // value(0) gives an empty array when nothing was printed, so the check fails without an
    // out-of-range access.
    EXPECT_TRUE(textLines(jobs(1).value(0)).contains(sfg_CentreText(QStringLiteral("_PAYMENT_REVERSAL_"), 24)));
}

TEST_F(AccountReceipts, Rec02ShowsBalanceAllocationsAndAgeing)
{
    form(QStringLiteral("DEBPMT"), QStringLiteral("REC02"));
    ASSERT_TRUE(print(QStringLiteral("DEBPMT"), QStringLiteral("P100")));
    const QStringList lines = textLines(jobs(2).value(0));
    const QString all = joined(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("Main Road Branch of the Brevan"))) << all.toStdString();
    // 700 is the sum from DEBBalance; the new balance is that less the payment of 300.
    EXPECT_TRUE(lines.contains(QStringLiteral("Previous Balance :     700.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("New Balance      :     400.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INV0001                 1.50       200.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Balance after Payment :")));
    EXPECT_TRUE(lines.contains(QStringLiteral("         Over 90 Days :        25.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("         TOTAL OWING  :       700.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Tel : 021 555 0101")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Fax : ")));
}

TEST_F(AccountReceipts, Rec02ReprintedWhileAnotherDocumentIsOpen)
{
    form(QStringLiteral("DEBPMR"), QStringLiteral("REC02"));
    // The title and the drawer decision must follow the printed document, not the open one.
    CurrentDocument().Header.TxTp = QStringLiteral("DEBPMT"); // the open document is a payment
    ASSERT_TRUE(print(QStringLiteral("DEBPMR"), QStringLiteral("P101"), true));
    const QByteArray bytes = jobs(1).value(0);
    EXPECT_FALSE(bytes.contains(esc::kDrawerKick));
    const QStringList lines = textLines(bytes);
    EXPECT_TRUE(lines.contains(QStringLiteral("Payment Reversal Allocation:"))) << joined(lines).toStdString();
    // A reprint takes the ageing from the document's header, where P101 holds 10, and not from
    // DEBBalance, where the account holds 500.
    EXPECT_TRUE(lines.contains(QStringLiteral("         Current      :        10.00")));
    EXPECT_FALSE(joined(lines).contains(QStringLiteral("TOTAL OWING")));
    // A re-print does not know the balance at the time of the payment.
    EXPECT_TRUE(lines.contains(QStringLiteral("Previous Balance : ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("New Balance      : ")));
    // P101 has no rows in DOCDetails, so the heading is left out too.
    EXPECT_FALSE(lines.contains(QStringLiteral("Document Allocation :")));
}

TEST_F(AccountReceipts, ARe_printInTheSameRunShowsTheFirstPrintsBalance)
{
    form(QStringLiteral("DEBPMT"), QStringLiteral("REC02"));
    ASSERT_TRUE(print(QStringLiteral("DEBPMT"), QStringLiteral("P100")));
    // The stored columns now add up to 400. The reprint must still show 700, so the figure has to
    // be kept from the first print and not read again.
    exec(QStringLiteral("UPDATE DEBBalance SET DCurr = 200"));
    ASSERT_TRUE(print(QStringLiteral("DEBPMT"), QStringLiteral("P100"), true));
    // Receipt and card slip from the first print, then the reprint alone, which is index 2.
    const QList<QByteArray> j = jobs(3);
    EXPECT_TRUE(textLines(j.value(2)).contains(QStringLiteral("Previous Balance :     700.00")));
    EXPECT_FALSE(j.value(2).contains(esc::kDrawerKick));
}

struct Branch41Case {
    const char* form;
    const char* branch41;
    int copies;
};

// WithParamInterface adds the parameter to an existing fixture, so these cases share the rows
// above.
class CardSlipsOnce : public AccountReceipts, public ::testing::WithParamInterface<Branch41Case> {};

TEST_P(CardSlipsOnce, OneSetOfCardSlipsPerPayment)
{
    const Branch41Case c = GetParam();
    param("BRANCH", 41, QLatin1String(c.branch41));
    form(QStringLiteral("DEBPMT"), QLatin1String(c.form), c.copies);
    ASSERT_TRUE(print(QStringLiteral("DEBPMT"), QStringLiteral("P100"))) << Glob().LastErrorText.toStdString();
    // One job for each receipt copy plus one for the card slips: REC02 with two copies makes
    // three.
    const QList<QByteArray> j = jobs(c.copies + 1);
    ASSERT_EQ(j.size(), c.copies + 1);
    int cardJobs = 0, kicks = 0;
    for (const QByteArray& b : j) {
        cardJobs += b.contains("CARD TRANSACTION") ? 1 : 0;
        // Counts every kick in every job, so one from the card slip or a second copy would also
        // fail the test.
        kicks += b.count(esc::kDrawerKick);
    }
    EXPECT_EQ(cardJobs, 1);
    EXPECT_EQ(kicks, 1); // the first copy only
}

// Parameter 41 must not change the number of card slip jobs, so each form runs with both values.
INSTANTIATE_TEST_SUITE_P(Forms, CardSlipsOnce,
                         ::testing::Values(Branch41Case{"REC01", "Y", 1}, Branch41Case{"REC01", "N", 1},
                                           Branch41Case{"REC02", "Y", 2}, Branch41Case{"REC02", "N", 2}));

TEST_F(AccountReceipts, NoCardSlipsOnAReprint)
{
    // Even with the parameter on, a reprint gives the receipt alone.
    param("BRANCH", 41, QStringLiteral("Y"));
    form(QStringLiteral("DEBPMT"), QStringLiteral("REC01"));
    ASSERT_TRUE(print(QStringLiteral("DEBPMT"), QStringLiteral("P100"), true));
    const QList<QByteArray> j = jobs(1);
    EXPECT_EQ(j.size(), 1);
    EXPECT_FALSE(j.value(0).contains(esc::kDrawerKick));
}

TEST_F(AccountReceipts, AFailingBalanceReadStopsTheReceipt)
{
    form(QStringLiteral("DEBPMT"), QStringLiteral("REC02"));
    exec(QStringLiteral("DROP TABLE DEBBalance"));
    EXPECT_FALSE(print(QStringLiteral("DEBPMT"), QStringLiteral("P100")));
    // Matched only up to "Reason:", because what follows is the database's own text.
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[EDatabaseError.sr_Rec02Details] Error reading bedtor balance. Reason: ")))
        << Glob().LastErrorText.toStdString();
}

} // namespace
