/*
 * Prints both till slips from one stored day on a test printer and checks the raw bytes and the
 * decoded text. The fixture stores documents, a pickup and payouts in the database, loads them
 * into a TCashupSlip, enters the final pickup and recalculates. Tests then print the slip as it is
 * or alter its values first. Where a test needs a new verdict, it calls sco_CalculateTillTotals
 * again before printing.
 */
#include "cashoffice/CashupSlips.h"
#include "CashupTestEnv.h"
#include "core/SysFuncGen.h"
#include "print/PrintTestSupport.h"
#include "support/EscPosReader.h"

using namespace till;
using namespace till::test;

namespace {
// The expected figures follow from the day stored here. Cash taken is 780 + 200.40 - 45.60 =
// 934.80, and non-cash is 420 in cards + 60 in cheques + 5 for the change voucher = 485.00, so
// total activity is 1419.80.
class CashupSlips : public CashupTest {
protected:
    void SetUp() override
    {
        CashupTest::SetUp();
        // A fatal assertion only leaves the function it stands in, so the base SetUp can fail and
        // still return here. Without this check the statements below would run on a half-built
        // environment.
        if (HasFatalFailure())
            return;
        // This has to come before load(), which reads the open till's row. The 420.00 agrees with
        // the card sale of S1, and with 100.00 already picked up the proposed final card pickup
        // becomes 320.00.
        exec(QStringLiteral("UPDATE POSTillMaster SET CreditCards = ?, VoidCount = ?"), {420.0, 2});
        document(QStringLiteral("POSCSH"), QStringLiteral("S1"), 1200, tenders(780, 420));
        // The fourth argument of tenders() is the cheques, so S2 is 200.40 in cash and 60.00 by
        // cheque.
        document(QStringLiteral("POSCSH"), QStringLiteral("S2"), 260.4, tenders(200.4, 0, 0, 60));
        document(QStringLiteral("POSCSR"), QStringLiteral("R1"), 45.6, tenders(45.6));
        line(QStringLiteral("POSCSH"), QStringLiteral("S2"), 29.95, QStringLiteral("B"));
        changeVoucher(QStringLiteral("S2"), 5);
        pickup(tenders(600, 100));
        payout(QStringLiteral("POSDBP"), QStringLiteral("P1"), 30);
        payout(QStringLiteral("POSDSR"), QStringLiteral("P1"), 10);
        slip.values = load();
        slip.values.finalPickup[tdCash] = 300;
        slip.values.finalPickup[tdCheques] = 60;
        // The totals from load() predate the two pickups entered above. Cash pickups are now 600 +
        // 300 = 900 and non-cash pickups 100 + 320 + 60 = 480.
        sco_CalculateTillTotals(slip.values);
        slip.tillNo = QStringLiteral("01");
        slip.cashierName = QStringLiteral("ThandiMokoena");
        slip.branchName = QStringLiteral("Demo Branch");
        slip.tenderLabels[0] = QStringLiteral("Loyalty");
        // Labels count from zero but their texts from one, so index 1 reads "Tender Type 2" and
        // belongs to tdTender2.
        for (int n = 1; n < 4; ++n)
            slip.tenderLabels[n] = QStringLiteral("Tender Type %1").arg(n + 1);
    }
    // Returns the bytes of the latest job. A fatal assertion cannot be used in a function that
    // returns a value, so a missing job is recorded as a failure and empty bytes go back to the
    // caller.
    QByteArray printed(bool longSlip)
    {
        QString reason;
        const bool ok = longSlip ? sco_PrintCashupValues(slip, reason) : sco_PrintCloseValues(slip, reason);
        EXPECT_TRUE(ok) << reason.toStdString();
        if (!printer.waitForJobs(1)) {
            ADD_FAILURE() << "no slip at the printer";
            return {};
        }
        return printer.jobs().last();
    }
    QStringList lines(bool longSlip) { return sfgt_ReadEscPos(printed(longSlip)).lines(); }
    TCashupSlip slip;
};

// Cash in till is 500 + 934.80 + 10 - 30 - 900 = 514.80, which leaves 14.80 after the closing
// float. Non-cash leaves 485 - 480 = 5.00. Both remainders are still owed, so the till is short by
// 19.80.
TEST_F(CashupSlips, TheShortSlipByteForByte)
{
    const QByteArray job = printed(false);
    expectGolden(QStringLiteral("close-till-values.bin"), job);
    // The golden file covers the control codes as well; the decoded lines show which text differs
    // when the bytes do not match.
    const QStringList text = sfgt_ReadEscPos(job).lines();
    const QStringList expected{
        QStringLiteral(" "),
        QStringLiteral("CLOSE TILL VALUES"),
        QStringLiteral("Demo Branch"),
        QString(39, QLatin1Char('=')),
        QStringLiteral("Till Number...: 01"),
        QStringLiteral("Cashup No.....: 7"),
        QStringLiteral("Cashier.......: ThandiMokoena"),
        QStringLiteral("Cashup Date...: 2026/05/14"),
        QString(39, QLatin1Char('=')),
        QStringLiteral("VOID Sales...: 2"),
        QString(39, QLatin1Char('-')),
        QStringLiteral(" "),
        QStringLiteral("Opening Float...........:     500.00"),
        QStringLiteral(" "),
        QStringLiteral("ADD: Cash Taken.........:    934.80"),
        QStringLiteral("ADD: Till Receipts......:     10.00"),
        QStringLiteral(" "),
        QStringLiteral("LESS: Till PayOuts......:     30.00"),
        QStringLiteral("LESS: Cash Pickups......:    900.00"),
        QStringLiteral(" "),
        QStringLiteral("CASH IN TILL............:    514.80"),
        QStringLiteral(" "),
        QStringLiteral("LESS: Closing Float.....:    500.00"),
        QStringLiteral(" "),
        QStringLiteral("NETT Cash-in-Till.......:     14.80"),
        QString(39, QLatin1Char('-')),
        QStringLiteral("Non-Cash Activity.......:    485.00"),
        QStringLiteral("LESS: Non-Cash Pickup...:    480.00"),
        QStringLiteral(" "),
        QStringLiteral("NETT Non-Cash...........:      5.00"),
        QString(39, QLatin1Char('-')),
        QStringLiteral("Total Activity..........:   1419.80"),
        QString(39, QLatin1Char('-')),
        QStringLiteral(" "),
        QStringLiteral("VAS Sales..............:   29.95"),
        QString(39, QLatin1Char('-')),
        QStringLiteral(" "),
        QStringLiteral("Change Vouchers........:    5.00"),
        QString(39, QLatin1Char('-')),
        QStringLiteral(" "),
        QStringLiteral("Till is SHORT...........:    -19.80"),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral(" "),
    };
    EXPECT_EQ(text, expected);
    // Feed and cut at the end, then the last blank line.
    EXPECT_TRUE(job.endsWith(QByteArray("\x1b\x50\x01\x1b\x6d \r\n", 8))) << hex(job.right(8)).toStdString();
}

TEST_F(CashupSlips, TheLongSlipAddsABlockPerTenderAboveZero)
{
    const QByteArray job = printed(true);
    expectGolden(QStringLiteral("cashup-values.bin"), job);
    const QStringList text = sfgt_ReadEscPos(job).lines();
    // indexOf gives -1 when the line is absent. The assertion stops the test there, as mid() would
    // otherwise start at the top of the slip and compare the wrong lines.
    const int nett = int(text.indexOf(QStringLiteral("NETT Cash-in-Till.........:   14.80")));
    ASSERT_GE(nett, 0) << text.join(QLatin1Char('\n')).toStdString();
    // Twelve lines cover a rule and four lines for the cards, the same for the cheques, then a
    // rule and the first line of the vouchers. The cards net to 420 - (100 + 320) = 0.00, yet
    // their block prints because they had activity.
    const QStringList blocks = text.mid(nett + 1, 12);
    EXPECT_EQ(blocks, (QStringList{
                          QString(39, QLatin1Char('-')),
                          QStringLiteral("ADD : Credit Cards........:  420.00"),
                          QStringLiteral("LESS: Credit Cards Pickup.:  420.00"),
                          QStringLiteral(" "),
                          QStringLiteral("NETT Credit Cards.........:    0.00"),
                          QString(39, QLatin1Char('-')),
                          QStringLiteral("ADD : Cheques.............:   60.00"),
                          QStringLiteral("LESS: Cheques Pickup......:   60.00"),
                          QStringLiteral(" "),
                          QStringLiteral("NETT Cheques..............:    0.00"),
                          QString(39, QLatin1Char('-')),
                          QStringLiteral("ADD : Vouchers............:    5.00"),
                      }));
    EXPECT_TRUE(text.contains(QStringLiteral("Till is SHORT.............:  -19.80")));
    EXPECT_TRUE(text.contains(QStringLiteral("Opening Float.............:   500.00")));
    // Transfers, wallets and tenders 1 to 4 took nothing: no blocks.
    for (const QString& l : text) {
        EXPECT_FALSE(l.contains(QLatin1String("Transfers"))) << l.toStdString();
        EXPECT_FALSE(l.contains(QLatin1String("Loyalty"))) << l.toStdString();
    }
}

// The tender arrays are changed without recalculating, so the blocks must take their amounts from
// the arrays themselves.
TEST_F(CashupSlips, ATenderBelowNothingPrintsItsBlockSoTheLinesAddUp)
{
    // Vouchers issued on returns: the till holds -20.00 of vouchers and nothing was picked up.
    slip.values.tillActivity[tdVouchers] = -20;
    slip.values.tillActivity[tdTender1] = -15;
    slip.values.daysPickups[tdTender1] = 15;
    slip.values.tillActivity[tdTender2] = 12.5;
    const QStringList text = lines(true);
    EXPECT_TRUE(text.contains(QStringLiteral("ADD : Vouchers............:  -20.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("NETT Vouchers.............:  -20.00")));
    // Activity of -15 less the 15 picked up during the day gives -30.00; a pickup is subtracted
    // even when the activity is already negative.
    EXPECT_TRUE(text.contains(QStringLiteral("NETT Loyalty............:  -30.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("ADD : Tender Type 2...........:   12.50")));
    EXPECT_TRUE(text.contains(QStringLiteral("LESS: Tender Type 2 Pickup....:    0.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("NETT Tender Type 2............:   12.50")));
}

TEST_F(CashupSlips, ABalancedTillWithoutVoidsOrServices)
{
    // Clears the whole stored day, so the fields printed in the heading have to be set again by
    // hand. With equal floats and no activity both remainders are zero.
    slip.values = TCashupValues();
    slip.values.cashupNo = QStringLiteral("7");
    slip.values.cashupDate = QStringLiteral("2026/05/14");
    slip.values.openFloat = slip.values.closeFloat = 500;
    // -0.004 is held as 0.00: no line.
    slip.values.vasSales.total = sfg_RoundValue(2, -0.004);
    sco_CalculateTillTotals(slip.values);
    const QStringList text = lines(false);
    EXPECT_TRUE(text.contains(QStringLiteral("Till BALANCED...........:      0.00")));
    EXPECT_EQ(text.at(8), QString(39, QLatin1Char('=')));
    EXPECT_TRUE(text.at(9).startsWith(QLatin1String("Opening Float"))) << text.at(9).toStdString();
    for (const QString& l : text) {
        EXPECT_FALSE(l.startsWith(QLatin1String("VOID"))) << l.toStdString();
        EXPECT_FALSE(l.startsWith(QLatin1String("VAS"))) << l.toStdString();
        EXPECT_FALSE(l.startsWith(QLatin1String("Change Vouchers"))) << l.toStdString();
    }
}

TEST_F(CashupSlips, AnOverTillAndTheBranchNameCutToTheLine)
{
    slip.branchName = QStringLiteral("The Very Long Name Of A Demo Branch In Town");
    // Raising the final cash pickup by 30 moves the result from -19.80 to 10.20: the till holds
    // 484.80, so cash nets to -15.20, and the 5.00 of non-cash still counts against it.
    slip.values.finalPickup[tdCash] = 330;
    sco_CalculateTillTotals(slip.values);
    const QStringList text = lines(false);
    // The cut falls at 39 characters, the width of the rules, and the space in the last position
    // is kept.
    EXPECT_EQ(text.at(2), QStringLiteral("The Very Long Name Of A Demo Branch In "));
    EXPECT_TRUE(text.contains(QStringLiteral("Till is OVER............:     10.20")))
        << text.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CashupSlips, APrinterThatCannotPrintGivesItsReason)
{
    // The printer has to refuse before the call, since the result and the reason both come from
    // that one attempt.
    printer.refuse();
    QString reason;
    EXPECT_FALSE(sco_PrintCloseValues(slip, reason));
    EXPECT_FALSE(reason.isEmpty());
}

} // namespace
