/*
 * Checks the money paid out of and into a till drawer: the VAT contained in an amount, the cash
 * available, the stored records and the printed slip. Storing one disbursement changes the till's
 * Cash and Payouts, adds a POSPayOuts row and queues a SVRTrig row, and may carry log statements
 * from the caller; these succeed or fail together. A payout lowers Cash and raises Payouts, a
 * receipt does the reverse. Reading, resending and printing then find the stored row by its type
 * and document number.
 */
#include "cashoffice/Disbursements.h"
#include "core/CashGuardLink.h"
#include "core/SysFuncGen.h"
#include "CashupTestEnv.h"
#include "print/PrintTestSupport.h"
#include "support/EscPosReader.h"
#include "support/RefusedWrites.h"

#include <limits>

using namespace till;
using namespace till::test;

namespace {
// The amount includes the VAT and the rate is a percentage, so the expected share is amount x rate
// / (100 + rate).
struct VatCase {
    double amount, rate, vat;
};
// Built on the plain test base, since the VAT calculation needs no database or till.
class VatOfAnAmount : public ::testing::TestWithParam<VatCase> {};

// The demo till open on cash-up 7: float 500.00, cash 2,000.00.
class DisbursementMoves : public CashupTest {
protected:
    void SetUp() override
    {
        CashupTest::SetUp();
        if (HasFatalFailure())
            return;
        // Fixed starting figures let the tests state exact results. There is no WHERE, so they
        // apply to every till row.
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, Payouts = 0"), {2000.0});
        // With no row for till 01, value(0) gives an empty string and the id becomes 0.
        recId = column(QStringLiteral("SELECT RecID FROM POSTillMaster WHERE TillNo = '01'")).value(0).toLongLong();
    }
    // Builds a payout on the open till, with its VAT taken at 15 percent, so 115 carries 15. Tests
    // that need a receipt change txTp afterwards. The payee holds quotes and a semicolon, so these
    // pass through each store that keeps the default.
    TDisbursement payoutOf(double amount, const QString& docNo = QStringLiteral("1001"))
    {
        TDisbursement d;
        d.txTp = kPayoutTxTp;
        d.docNo = docNo;
        d.payoutCode = QStringLiteral("DEL");
        d.glAcNo = QStringLiteral("4100");
        d.payee = QStringLiteral("BAKERY 'O;NEIL'");
        d.reference = QStringLiteral("INV-77");
        d.details = QStringLiteral("BREAD DELIVERY");
        d.amount = amount;
        d.vatAmount = sdb_VatOf(amount, 15);
        d.tillRecId = recId;
        return d;
    }
    QByteArray printedJob()
    {
        // Printing may finish after the call that started it, so the job is waited for.
        // ADD_FAILURE is used because the ASSERT macros cannot leave a function that returns a
        // value; the caller goes on with an empty job.
        if (!printer.waitForJobs(1)) {
            ADD_FAILURE() << "no slip at the printer";
            return {};
        }
        return printer.jobs().last();
    }
    // Read from the till row in SetUp. payoutOf uses it to tie a disbursement to that row.
    qint64 recId = 0;
};
} // namespace

TEST_P(VatOfAnAmount, IsTheContainedVatRoundedHalfToEven)
{
    const VatCase c = GetParam();
    EXPECT_DOUBLE_EQ(sdb_VatOf(c.amount, c.rate), c.vat);
}

// 100 at 15 percent gives 13.043, so 13.04. The three cases at 100 percent land on half a cent and
// go to the even one: 0.025 becomes 0.02, 0.075 becomes 0.08 and 0.125 becomes 0.12. A rate of 0
// gives no VAT, and a negative amount keeps its sign.
INSTANTIATE_TEST_SUITE_P(Rates, VatOfAnAmount,
                         ::testing::Values(VatCase{115, 15, 15}, VatCase{100, 15, 13.04}, VatCase{0.05, 100, 0.02},
                                           VatCase{0.15, 100, 0.08}, VatCase{0.25, 100, 0.12}, VatCase{115, 0, 0},
                                           VatCase{-115, 15, -15}));

TEST_F(DisbursementMoves, TheAvailableCashIsTheFloatAndCashLessTheCashPickedUpThisCashup)
{
    double available = 0;
    qint64 id = 0;
    QString error;
    ASSERT_TRUE(sdb_AvailableCash(available, id, error)) << error.toStdString();
    // 500 float + 2000 cash.
    EXPECT_EQ(available, 2500.0);
    EXPECT_EQ(id, recId);
    pickup(tenders(300, 80));
    pickup(tenders(99.99), QStringLiteral("12:00:00"), 6); // an earlier cash-up's pickup is not this drawer's
    ASSERT_TRUE(sdb_AvailableCash(available, id, error));
    // Only the 300 of cash comes off: 2500 - 300 = 2200. The 80 in the other tender does not touch
    // the drawer's cash.
    EXPECT_EQ(available, 2200.0);
}

TEST_F(DisbursementMoves, APayoutLowersCashRaisesPayoutsAndQueuesItsTrigger)
{
    TDisbursement d = payoutOf(115);
    // Ten characters longer than what is stored: the row below holds the first 50, and the payout
    // is not refused for it.
    d.payee = QString(60, QLatin1Char('P'));
    QString code, reason;
    ASSERT_TRUE(sdb_StoreDisbursement(d, SqlBatch(), code, reason)) << reason.toStdString();
    // 2000 - 115 = 1885, while Payouts goes from 0 to 115.
    EXPECT_EQ(till(QStringLiteral("Cash")).toDouble(), 1885.0);
    EXPECT_EQ(till(QStringLiteral("Payouts")).toDouble(), 115.0);
    EXPECT_EQ(till(QStringLiteral("LastTxTp")), QStringLiteral("POSDBP"));
    EXPECT_EQ(till(QStringLiteral("LastDocNo")), QStringLiteral("1001"));
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT Payee || '|' || CAST(Amount * 100 AS INTEGER) || '|' || CAST(VATAmount * 100 AS INTEGER) "
                  "|| '|' || CashupNo || '|' || GLAcNo FROM POSPayOuts")),
              QStringList{QString(50, QLatin1Char('P')) + QStringLiteral("|11500|1500|7|4100")});
    // The trigger repeats the cash-up in LinkCode and the document number in DocNo, and writes the
    // amount without decimals when it is whole.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT TxTp || '|' || StockCode || '|' || LinkCode || '|' || Description1 || '|' || DocNo || "
                  "'|' || Text3 FROM SVRTrig")),
              QStringList{QStringLiteral("POSDBP|2026/05/14|7|Disbursement from Till : 01|1001|Total PayOut : 115")});
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits. A
// reason that starts with "*" is matched by its beginning and end only.
struct DisbursementAmountCase {
    const char* name;
    const char* txTp;
    double amount;
    double vat;
    const char* reason;
};

// The fixture already derives from the test base, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class DisbursementAmountRange : public DisbursementMoves,
                                public ::testing::WithParamInterface<DisbursementAmountCase> {};

// The refusal has to come before any write: no payout row, no trigger and the same cash as at the
// start.
TEST_P(DisbursementAmountRange, StoresNothingForAnAmountTheTillCannotHold)
{
    const DisbursementAmountCase& c = GetParam();
    TDisbursement d = payoutOf(100);
    d.txTp = QString::fromLatin1(c.txTp);
    d.amount = c.amount;
    d.vatAmount = c.vat;
    QString code, reason;
    EXPECT_FALSE(sdb_StoreDisbursement(d, SqlBatch(), code, reason));
    const QString expected = QString::fromLatin1(c.reason);
    // "*" stands for the amount as the slip routines write it.
    if (expected.startsWith(QLatin1Char('*')))
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Amount ")) && reason.endsWith(expected.mid(1)))
            << reason.toStdString();
    else
        EXPECT_EQ(reason, expected);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig")), 0);
    EXPECT_EQ(till(QStringLiteral("Cash")).toDouble(), 2000.0);
}

// NaN makes every ordered comparison false, so a test for below zero or above a limit would not
// catch it. 1e300 is a finite number but far out of range. The last case is one cent over the
// amount, just past the limit where VAT equals it.
INSTANTIATE_TEST_SUITE_P(
    Amounts, DisbursementAmountRange,
    ::testing::Values(
        DisbursementAmountCase{"NegativePayout", "POSDBP", -50, 0, "Amount -50 is not an amount the till can hold"},
        DisbursementAmountCase{"NaNReceipt", "POSDSR", std::numeric_limits<double>::quiet_NaN(), 0,
                               "* is not an amount the till can hold"},
        DisbursementAmountCase{"HugePayout", "POSDBP", 1e300, 0, "* is not an amount the till can hold"},
        DisbursementAmountCase{"NaNVat", "POSDBP", 100, std::numeric_limits<double>::quiet_NaN(),
                               "The VAT amount is not a valid amount."},
        DisbursementAmountCase{"NegativeVat", "POSDSR", 100, -13.04, "The VAT amount may not be negative"},
        DisbursementAmountCase{"VatAboveTheAmount", "POSDBP", 100, 100.01,
                               "The VAT amount may not be more than the amount"}),
    [](const auto& info) { return std::string(info.param.name); });

// A quote could end an SQL text early and a semicolon could split a statement, so the payee must
// come back exactly as it went in.
TEST_F(DisbursementMoves, QuotesAndSemicolonsAreStoredAsTyped)
{
    TDisbursement d = payoutOf(10);
    QString code, reason;
    ASSERT_TRUE(sdb_StoreDisbursement(d, SqlBatch(), code, reason)) << reason.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Payee FROM POSPayOuts")), QStringList{QStringLiteral("BAKERY 'O;NEIL'")});
}

// Cash and Payouts as they must stand after the retry, when the 200 has been booked once.
struct RefusedCase {
    const char* txTp;
    double cash, payouts;
};
class RefusedDisbursement : public DisbursementMoves, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDisbursement, StoresNothingWhenItsTriggerIsRefusedAndTheRetryStoresItOnce)
{
    const RefusedCase c = GetParam();
    TDisbursement d = payoutOf(200);
    d.txTp = QString::fromLatin1(c.txTp);
    SqlBatch logRow;
    // This only adds the log entry to the batch. It reaches the table when the disbursement is
    // stored, which is why the log is still empty after the refused attempt.
    cg_WriteLog(logRow, d.txTp == kPayoutTxTp ? QStringLiteral("O") : QStringLiteral("I"), d.txTp, d.docNo, 200);
    QString code, reason;
    {
        // The refusal is in force until the end of this block, so the same call after it can
        // succeed.
        RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        EXPECT_FALSE(sdb_StoreDisbursement(d, logRow, code, reason));
        EXPECT_TRUE(reason.contains(RefusedWrites::refusalText(QStringLiteral("SVRTrig")))) << reason.toStdString();
        EXPECT_EQ(till(QStringLiteral("Cash")).toDouble(), 2000.0);
        EXPECT_EQ(till(QStringLiteral("Payouts")).toDouble(), 0.0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts")), 0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog")), 0);
    }
    // The same disbursement and batch are used again. One row in each table shows that the failed
    // attempt left nothing behind to be counted twice.
    ASSERT_TRUE(sdb_StoreDisbursement(d, logRow, code, reason)) << reason.toStdString();
    EXPECT_EQ(till(QStringLiteral("Cash")).toDouble(), c.cash);
    EXPECT_EQ(till(QStringLiteral("Payouts")).toDouble(), c.payouts);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSPayOuts")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM POSCashGuardLog")), 1);
}

// Both start from 2000 cash and 0 payouts. The payout gives 1800 and 200; the receipt gives 2200
// and takes Payouts below zero, to -200.
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedDisbursement,
                         ::testing::Values(RefusedCase{"POSDBP", 1800, 200}, RefusedCase{"POSDSR", 2200, -200}),
                         [](const auto& info) { return std::string(info.param.txTp); });

TEST_F(DisbursementMoves, TheResentTriggerOfAReceiptCarriesTheReceiptsOwnTexts)
{
    TDisbursement d = payoutOf(75.5, QStringLiteral("2002"));
    d.txTp = kReceiptTxTp;
    QString code, reason;
    ASSERT_TRUE(sdb_StoreDisbursement(d, SqlBatch(), code, reason));
    TDisbursementRow row;
    ASSERT_TRUE(sdb_ReadDisbursement(kReceiptTxTp, QStringLiteral("2002"), row, reason)) << reason.toStdString();
    ASSERT_TRUE(sdb_ResendTrigger(row, code, reason)) << reason.toStdString();
    // Two equal rows: the one queued by the store and the one sent again.
    EXPECT_EQ(column(QStringLiteral("SELECT Description1 || '|' || Text3 FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("Replenishment to Till : 01|Total Replenishment: 75.5"),
                           QStringLiteral("Replenishment to Till : 01|Total Replenishment: 75.5")}));
    TDisbursementRow payout;
    // The payout takes the same document number as the receipt, so reading it back must go by type
    // as well as number.
    TDisbursement second = payoutOf(10, QStringLiteral("2002"));
    ASSERT_TRUE(sdb_StoreDisbursement(second, SqlBatch(), code, reason));
    ASSERT_TRUE(sdb_ReadDisbursement(kPayoutTxTp, QStringLiteral("2002"), payout, reason));
    ASSERT_TRUE(sdb_ResendTrigger(payout, code, reason));
    // The resent text of a payout differs from the first one, which reads "Disbursement from Till
    // : 01"; for a receipt both are the same.
    EXPECT_EQ(column(QStringLiteral("SELECT Description1 || '|' || Text3 FROM SVRTrig WHERE TxTp = 'POSDBP'")).last(),
              QStringLiteral("Till Payout for : 01|Total PayOut : 10"));
}

TEST_F(DisbursementMoves, APayoutSlipPrintsByteForByteWithItsAmountInFixedPrecisionEight)
{
    // Raised above the payout, so that the drawer still holds cash after 1234567.89 has gone out.
    exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?"), {5000000.0});
    TDisbursement d = payoutOf(1234567.89);
    QString code, reason;
    ASSERT_TRUE(sdb_StoreDisbursement(d, SqlBatch(), code, reason)) << reason.toStdString();
    QString error;
    ASSERT_TRUE(sdb_PrintDisbursement(kPayoutTxTp, QStringLiteral("1001"), error)) << error.toStdString();
    const QByteArray job = printedJob();
    // The golden file covers every byte, control codes included. The line checks after it show in
    // readable form which text is wrong.
    expectGolden(QStringLiteral("payout.bin"), job);
    const QStringList lines = sfgt_ReadEscPos(job).lines();
    // Eight significant digits turn 1234567.89 into 1234567.9, which then prints with two decimals
    // as 1234567.90.
    EXPECT_TRUE(lines.contains(QStringLiteral("PAYOUT AMOUNT: 1234567.90")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(sfg_CentreText(QStringLiteral("TILL PAYOUT"), 24)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Till  : 01/ThandiMokoena")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Payee  : BAKERY 'O;NEIL'")));
}

TEST_F(DisbursementMoves, AReceiptSlipSaysTillReceiptAndAMissingRowPrintsNothingAndSaysNothing)
{
    TDisbursement d = payoutOf(50);
    d.txTp = kReceiptTxTp;
    QString code, reason, error;
    ASSERT_TRUE(sdb_StoreDisbursement(d, SqlBatch(), code, reason));
    ASSERT_TRUE(sdb_PrintDisbursement(kReceiptTxTp, QStringLiteral("1001"), error));
    const QStringList lines = sfgt_ReadEscPos(printedJob()).lines();
    // The 12 letters and spaces of the title are centred in 24 columns, six blanks on each side.
    EXPECT_TRUE(lines.contains(QStringLiteral("      TILL RECEIPT      ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("RECEIVED AMOUNT: 50.00")));
    // No payout 9999 exists. That counts as success with an empty error, so a caller cannot tell
    // from the result that nothing was printed.
    EXPECT_TRUE(sdb_PrintDisbursement(kPayoutTxTp, QStringLiteral("9999"), error));
    EXPECT_TRUE(error.isEmpty());
    // The one job is the receipt printed above; the missing row added none.
    EXPECT_EQ(printer.settledJobs().size(), 1);
}
