/*
 * Drives TReturnsVoucher through the capture of returned goods and reads back the database rows it
 * leaves behind. A test sets the account, has Process_AccountNo accept it, appends lines and calls
 * Process_Return, which checks the return, draws its numbers and writes document, payment,
 * voucher, till total and triggers together. The debtor checks work on the header of the current
 * document instead. Rates, last error, dialog log and supervisor hook are shared global state, so
 * expectations are often taken against a count read beforehand. Amounts follow from 1.15 for an
 * EMPTYB and 5.75 for a CRATE, both including 15% VAT, and dates from 2026/05/14.
 */
#include "support/RefusedWrites.h"
#include "wallets/VoucherTestEnv.h"

#include <limits>
#include <vector>

using namespace till;
using namespace till::test;

namespace {

// Adds nothing to VoucherTest; it only gives the single-case return tests a group name of their
// own.
class ReturnCapture : public VoucherTest {};

// Follows one cash return through all the tables it writes. No transaction type is set, so this
// also pins POSCSR as the type a new TReturnsVoucher starts with.
TEST_F(ReturnCapture, ACashReturnStoresItsLinesHeaderPaymentVoucherTillAndTriggers)
{
    TReturnsVoucher r;
    r.account = QStringLiteral("CASH");
    ASSERT_TRUE(r.Process_AccountNo());
    EXPECT_EQ(r.name, QStringLiteral("Cash Sales"));
    // The third line is entered by barcode and must be stored under EMPTYB, as a line of its own
    // and not merged with the first.
    r.lines << line(QStringLiteral("EMPTYB"), 3) << line(QStringLiteral("CRATE"), 2)
            << line(QStringLiteral("6001234999001"), 1);
    // 3 x 1.15; compared with a tolerance because the line total is still an unstored
    // floating-point product.
    EXPECT_NEAR(r.lines[0].TotalIncl, 3.45, 1e-9);
    ASSERT_TRUE(r.Process_Return()) << Glob().LastErrorText.toStdString();
    // Numbered as every return: the till and the returns' next number, unpadded.
    const QString next =
        QString::number(column(QStringLiteral("SELECT Number FROM SYSNumbers WHERE TxTp = 'POSCSR'")).value(0).toInt());
    // SYSNumbers is read after the return, so the value found there is the one this document used.
    // toInt drops leading zeros, which is what makes the comparison unpadded.
    EXPECT_EQ(r.sDocNo, QStringLiteral("01") + next);
    EXPECT_TRUE(r.sVoucherNo.startsWith(QStringLiteral("01")));
    // Unlike the document number, the voucher number has a fixed width: nine characters including
    // the till's 01.
    EXPECT_EQ(r.sVoucherNo.size(), 9);

    // Lines: numbered in grid order, excl. and VAT from the reloaded rate, costs the last ones.
    TillQuery d(QStringLiteral("SELECT * FROM DOCDetails WHERE TxTp = 'POSCSR' AND DocNo = ? ORDER BY LineNo"),
                {r.sDocNo}, db());
    ASSERT_TRUE(d.open());
    QSet<int> ids;
    // Expected values per line. At 15% the first is 3.45 / 1.15 = 3.00 excluding VAT, leaving
    // 0.45; the crates are 11.50 / 1.15 = 10.00, leaving 1.50.
    struct Want {
        const char* code;
        double q, incl, excl, vat;
    } want[] = {{"EMPTYB", 3, 3.45, 3.00, 0.45}, {"CRATE", 2, 11.50, 10.00, 1.50}, {"EMPTYB", 1, 1.15, 1.00, 0.15}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(d.next());
        EXPECT_EQ(d.toInt(QStringLiteral("LineNo")), i + 1);
        EXPECT_EQ(d.str(QStringLiteral("StockCode")), QLatin1String(want[i].code));
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("Quantity")), want[i].q);
        // Nothing has been drawn against the line yet, so its balance equals its full quantity.
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("QtyBalance")), want[i].q);
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("LineTotalIncl")), want[i].incl);
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("FinalTotal")), want[i].incl);
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("LineTotalExcl")), want[i].excl);
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("LineVAT")), want[i].vat);
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("CostExcl")), 0.5);
        EXPECT_NEAR(d.toDbl(QStringLiteral("Profit")), want[i].excl - want[i].q * 0.5, 1e-9);
        EXPECT_DOUBLE_EQ(d.toDbl(QStringLiteral("VATRate")), 15);
        EXPECT_EQ(d.str(QStringLiteral("VATIndicator")), QStringLiteral("I"));
        EXPECT_EQ(d.str(QStringLiteral("DrCr")), QStringLiteral("C"));
        EXPECT_EQ(d.str(QStringLiteral("Status")), QStringLiteral("A"));
        EXPECT_EQ(d.str(QStringLiteral("Account")), QStringLiteral("CASH"));
        EXPECT_EQ(d.str(QStringLiteral("PriceCode")), QStringLiteral("01"));
        EXPECT_EQ(d.str(QStringLiteral("SalesRep")), QStringLiteral("REP1"));
        EXPECT_EQ(d.toInt(QStringLiteral("NoOfBox")), 1);
        // A set drops duplicates, so a DispatchID shared by two lines would leave fewer than three
        // entries below.
        ids << d.toInt(QStringLiteral("DispatchID"));
    }
    EXPECT_FALSE(d.next());
    EXPECT_EQ(ids.size(), 3) << "one identifier per line";

    TillQuery h(QStringLiteral("SELECT * FROM DOCHeader WHERE TxTp = 'POSCSR' AND DocNo = ?"), {r.sDocNo}, db());
    ASSERT_TRUE(h.open());
    ASSERT_TRUE(h.next());
    // Sum of the lines: 3.45 + 11.50 + 1.15 = 16.10, made up of 14.00 and 2.10 VAT.
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("TotalIncl")), 16.10);
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("TotalExcl")), 14.00);
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("TotalVAT")), 2.10);
    // The voucher settles the whole return, so Vouchers and Paid both equal the total and the
    // balance is nil.
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("Vouchers")), 16.10);
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("Paid")), 16.10);
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("Balance")), 0);
    // Six units in all at the last cost of 0.5.
    EXPECT_DOUBLE_EQ(h.toDbl(QStringLiteral("TotalCostExcl")), 3.0);
    EXPECT_EQ(h.toInt(QStringLiteral("DetailLines")), 3);
    EXPECT_EQ(h.str(QStringLiteral("Reference")), kEmptiesReference);
    EXPECT_EQ(h.str(QStringLiteral("Details")), kEmptiesDetails);
    EXPECT_EQ(h.str(QStringLiteral("UnAllocated")), QStringLiteral("Y"));
    EXPECT_EQ(h.str(QStringLiteral("Status")), QStringLiteral("A"));
    EXPECT_EQ(h.str(QStringLiteral("ServerStatus")), QStringLiteral("N"));
    EXPECT_EQ(h.str(QStringLiteral("DocOrigin")), QStringLiteral("BREVANT"));
    EXPECT_EQ(h.str(QStringLiteral("DocOriginRef")), r.sDocNo);
    EXPECT_EQ(h.str(QStringLiteral("CashierID")), QStringLiteral("CSH01"));
    EXPECT_EQ(h.str(QStringLiteral("DTOMacID")), QStringLiteral("VOL-1"));
    EXPECT_EQ(h.str(QStringLiteral("InUse")), QString()) << "written without the record's reset";
    EXPECT_EQ(h.toInt(QStringLiteral("CashUpNumber")), 7);
    EXPECT_EQ(h.str(QStringLiteral("TranDate")), QStringLiteral("2026/05/14"));

    TillQuery p(QStringLiteral("SELECT * FROM DOCPayments WHERE TxTp = 'POSCSR' AND DocNo = ?"), {r.sDocNo}, db());
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.str(QStringLiteral("PayCode")), QStringLiteral("VC"));
    // The same voucher has type E on its payment row and type R in POSVouchers; code that searches
    // by type must use the letter of the table it reads.
    EXPECT_EQ(p.str(QStringLiteral("VoucherType")), QStringLiteral("E"));
    EXPECT_EQ(p.str(QStringLiteral("Status")), QStringLiteral("U"));
    EXPECT_EQ(p.str(QStringLiteral("VoucherNo")), r.sVoucherNo);
    EXPECT_DOUBLE_EQ(p.toDbl(QStringLiteral("Amount")), 16.10);
    // Thirty days after 2026/05/14, the term used when POS parameter 8 gives none. The voucher row
    // below must carry the same date.
    EXPECT_EQ(p.str(QStringLiteral("VoucherExpDate")), QStringLiteral("2026/06/13"));
    EXPECT_EQ(p.str(QStringLiteral("CashUpNumber")), QStringLiteral("7"));
    EXPECT_FALSE(p.next());

    TillQuery v(QStringLiteral("SELECT * FROM POSVouchers WHERE VoucherNo = ?"), {r.sVoucherNo}, db());
    ASSERT_TRUE(v.open());
    ASSERT_TRUE(v.next());
    EXPECT_EQ(v.str(QStringLiteral("VoucherType")), QStringLiteral("R"));
    EXPECT_EQ(v.str(QStringLiteral("Status")), QStringLiteral("U"));
    EXPECT_EQ(v.str(QStringLiteral("Cashed")), QStringLiteral("N"));
    EXPECT_EQ(v.str(QStringLiteral("VoucherKey")), r.sVoucherNo);
    EXPECT_EQ(v.str(QStringLiteral("DocTxTp")), QStringLiteral("POSCSR"));
    EXPECT_EQ(v.str(QStringLiteral("DocNo")), r.sDocNo);
    EXPECT_EQ(v.str(QStringLiteral("TillNo")), QStringLiteral("01"));
    EXPECT_EQ(v.str(QStringLiteral("DateCreated")), QStringLiteral("2026/05/14"));
    EXPECT_EQ(v.str(QStringLiteral("VoucherExpDate")), QStringLiteral("2026/06/13"));
    EXPECT_EQ(v.str(QStringLiteral("Description")), kEmptiesVoucherDescription);
    EXPECT_DOUBLE_EQ(v.toDbl(QStringLiteral("Amount")), 16.10);
    EXPECT_DOUBLE_EQ(v.toDbl(QStringLiteral("VAT")), 2.10);
    // Still 0 on an uncashed voucher, although the header and the payment already carry cash-up 7.
    EXPECT_EQ(v.toInt(QStringLiteral("CashupNo")), 0);

    // A return lowers the till's voucher total, hence the negative sign.
    EXPECT_DOUBLE_EQ(tillColumn("Vouchers"), -16.10);
    EXPECT_EQ(one(QStringLiteral("SELECT LastDocNo FROM POSTillMaster WHERE TillNo = '01'")), r.sDocNo);
    // The trigger rows reuse general columns: StockCode holds the date and LinkCode the cash-up
    // number. Order matters too, the document's trigger coming before the voucher's.
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp || '|' || DocNo || '|' || StockCode || '|' || LinkCode FROM SVRTrig "
                                    "WHERE TxTp IN ('POSCSR', 'POSVCA') ORDER BY RecID")),
              (QStringList{QStringLiteral("POSCSR|%1|2026/05/14|7").arg(r.sDocNo),
                           QStringLiteral("POSVCA|%1|2026/05/14|7").arg(r.sVoucherNo)}));
}

// An account return is stored as a document only: nothing is paid out, so there is no payment, no
// voucher, no change to the till and no POSVCA trigger.
TEST_F(ReturnCapture, AnAccountReturnStoresNoVoucherAndLeavesTheTillTotals)
{
    TReturnsVoucher r;
    // Set before Process_AccountNo, so that the account is already judged as an account return.
    r.txTp = kAccountReturnTxTp;
    r.account = QStringLiteral("BUILD01");
    ASSERT_TRUE(r.Process_AccountNo());
    r.lines << line(QStringLiteral("CRATE"), 4);
    ASSERT_TRUE(r.Process_Return());
    EXPECT_TRUE(r.sVoucherNo.isEmpty());
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM DOCDetails WHERE TxTp = 'POSART' AND DocNo = ?"), {r.sDocNo}),
              1);
    EXPECT_DOUBLE_EQ(
        one(QStringLiteral("SELECT Vouchers FROM DOCHeader WHERE TxTp = 'POSART' AND DocNo = ?"), {r.sDocNo})
            .toDouble(),
        0);
    // The return keeps its value of 4 x 5.75 = 23.00 even though its Vouchers amount is 0.
    EXPECT_DOUBLE_EQ(
        one(QStringLiteral("SELECT TotalIncl FROM DOCHeader WHERE TxTp = 'POSART' AND DocNo = ?"), {r.sDocNo})
            .toDouble(),
        23.00);
    EXPECT_EQ(stored("DOCPayments"), 0);
    EXPECT_EQ(stored("POSVouchers"), 0);
    EXPECT_DOUBLE_EQ(tillColumn("Vouchers"), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp FROM SVRTrig WHERE TxTp IN ('POSART', 'POSVCA')")),
              QStringList{kAccountReturnTxTp});
}

// Shows that Process_Return loads the VAT rate again instead of using the one on the line, and
// that halves of a cent round to the even cent.
TEST_F(ReturnCapture, LineExclAndVATComeFromTheReloadedRateWithTiesToEven)
{
    // A price of 0.20 is chosen so that a rate of 60 gives exact half cents: 0.20 / 1.6 = 0.125
    // and 0.60 / 1.6 = 0.375.
    addItem(QStringLiteral("TIE"), QString(), {{"GLPostGroup", "SALES"}});
    insert("STKPrice", {{"CO", "01"},
                        {"Branch", "001"},
                        {"StockCode", "TIE"},
                        {"LinkCode", ""},
                        {"PriceCode", "01"},
                        {"FromDate", "2024/01/01"},
                        {"Excl", 0.17},
                        {"Incl", 0.20}});
    TReturnsVoucher r;
    r.account = QStringLiteral("CASH");
    ASSERT_TRUE(r.Process_AccountNo());
    r.lines << line(QStringLiteral("TIE"), 1) << line(QStringLiteral("TIE"), 3);
    ASSERT_DOUBLE_EQ(r.lines[0].VATRate, 15);
    // The rate changed after the lines were taken: the stored lines use the one loaded again.
    for (TVatRate& rate : Glob().VatRateList)
        if (rate.VATCode.compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0)
            rate.VATRate = 60;
    ASSERT_TRUE(r.Process_Return());
    // Reads one column of the stored lines in line order, so each check can compare both lines at
    // once.
    const auto numbers = [this](const char* col) {
        QList<double> out;
        for (const QString& v :
             column(QStringLiteral("SELECT %1 FROM DOCDetails ORDER BY LineNo").arg(QLatin1String(col))))
            out << v.toDouble();
        return out;
    };
    // The first value is the telling one: rounding halves upwards would give 0.13, while 0.375
    // becomes 0.38 under either rule.
    EXPECT_EQ(numbers("LineTotalExcl"), (QList<double>{0.12, 0.38})); // 0.125 and 0.375, ties to even
    // VAT is what remains after the rounded exclusive amount, 0.20 - 0.12 and 0.60 - 0.38, so the
    // two parts still add up to the inclusive total.
    EXPECT_EQ(numbers("LineVAT"), (QList<double>{0.08, 0.22}));
    EXPECT_EQ(numbers("VATRate"), (QList<double>{60, 60}));
}

TEST_F(ReturnCapture, AverageCostsWhenTheBranchSaysSo)
{
    setParam(QStringLiteral("BRANCH"), 3, QStringLiteral("A"));
    const QString voucher = storeCashReturn(2);
    EXPECT_DOUBLE_EQ(one(QStringLiteral("SELECT CostExcl FROM DOCDetails WHERE TxTp = 'POSCSR'")).toDouble(), 0.4);
    // Two units at 0.4 make 0.80, and 15% VAT brings that to 0.92.
    EXPECT_DOUBLE_EQ(one(QStringLiteral("SELECT TotalCostIncl FROM DOCHeader WHERE TxTp = 'POSCSR'")).toDouble(), 0.92);
}

// A value of POS parameter 8, as text, with the expiry date it must lead to.
struct ExpiryCase {
    const char* pos8;
    const char* expiry;
};

class VoucherExpiry : public VoucherTest, public ::testing::WithParamInterface<ExpiryCase> {};

// The date is checked on both the voucher and its payment, since the two rows must agree.
TEST_P(VoucherExpiry, FollowsPos8OrThirtyDays)
{
    setParam(QStringLiteral("POS"), 8, QLatin1String(GetParam().pos8));
    const QString voucher = storeCashReturn(1);
    EXPECT_EQ(one(QStringLiteral("SELECT VoucherExpDate FROM POSVouchers WHERE VoucherNo = ?"), {voucher}),
              QLatin1String(GetParam().expiry));
    EXPECT_EQ(one(QStringLiteral("SELECT VoucherExpDate FROM DOCPayments WHERE VoucherNo = ?"), {voucher}),
              QLatin1String(GetParam().expiry));
}

// Days are added to 2026/05/14: 1 gives the 15th and 7 the 21st. An empty parameter gives the same
// date as 30.
INSTANTIATE_TEST_SUITE_P(Pos8, VoucherExpiry,
                         ::testing::Values(ExpiryCase{"", "2026/06/13"}, ExpiryCase{"7", "2026/05/21"},
                                           ExpiryCase{"30", "2026/06/13"}, ExpiryCase{"1", "2026/05/15"}));

// The voucher's trigger is written after everything else, so refusing it shows that all the
// earlier writes of the return are undone with it.
TEST_F(ReturnCapture, ARefusedLastStatementStoresNothingAndARetryDrawsNewNumbers)
{
    TReturnsVoucher r;
    r.account = QStringLiteral("CASH");
    ASSERT_TRUE(r.Process_AccountNo());
    r.lines << line(QStringLiteral("EMPTYB"), 2);
    // SVRTrig may already hold rows from the set-up, so the failed return is measured against this
    // count and not against zero.
    const int triggers = stored("SVRTrig");
    {
        // Lives only to the end of this block; the retry further down relies on the refusal having
        // been lifted by then.
        RefusedWrites refuse(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                             QStringLiteral("NEW.TxTp = 'POSVCA'"));
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_FALSE(r.Process_Return());
    }
    // Copied now because the retry overwrites both fields on the same object.
    const QString firstDoc = r.sDocNo, firstVoucher = r.sVoucherNo;
    EXPECT_EQ(stored("DOCHeader"), 0);
    EXPECT_EQ(stored("DOCDetails"), 0);
    EXPECT_EQ(stored("DOCPayments"), 0);
    EXPECT_EQ(stored("POSVouchers"), 0);
    EXPECT_EQ(stored("SVRTrig"), triggers);
    EXPECT_DOUBLE_EQ(tillColumn("Vouchers"), 0);
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("TIL-004"));

    ASSERT_TRUE(r.Process_Return());
    // Numbers used by the failed attempt are not given out again, so a gap in the sequence is
    // normal after a failure.
    EXPECT_NE(r.sDocNo, firstDoc);
    EXPECT_NE(r.sVoucherNo, firstVoucher);
    EXPECT_EQ(stored("DOCDetails"), 1);
    // 2 x 1.15. Totals carried over from the failed attempt on this same object would give 4.60.
    EXPECT_DOUBLE_EQ(one(QStringLiteral("SELECT TotalIncl FROM DOCHeader")).toDouble(), 2.30) << "totals start afresh";
    EXPECT_DOUBLE_EQ(tillColumn("Vouchers"), -2.30);
}

// A quantity with the message it must be refused with; an empty message means it is accepted.
struct QuantityCase {
    double quantity;
    const char* refusal;
};

// Needs no VoucherTest set-up, because CheckQuantity is static and is given nothing but the
// number.
class ReturnQuantity : public ::testing::TestWithParam<QuantityCase> {};

TEST_P(ReturnQuantity, BelowOneAndAbove9999AreRefused)
{
    EXPECT_EQ(TReturnsVoucher::CheckQuantity(GetParam().quantity), QLatin1String(GetParam().refusal));
}

// Both limits are inclusive: 1 and 9999 pass, 0 and 10000 do not.
INSTANTIATE_TEST_SUITE_P(Limits, ReturnQuantity,
                         ::testing::Values(QuantityCase{-3, "QUANTITY Error : Must be at least 1"},
                                           QuantityCase{0, "QUANTITY Error : Must be at least 1"}, QuantityCase{1, ""},
                                           QuantityCase{9999, ""},
                                           QuantityCase{10000, "QUANTITY Error : Exceeds 9999"}));

// An empty return is reported as having no lines, not as having a zero total, so the two messages
// stay distinct.
TEST_F(ReturnCapture, NoLinesOrATotalNotAboveZeroIsNotGenerated)
{
    TReturnsVoucher r;
    EXPECT_EQ(r.CheckTotals(), kNoLinesEntered);
    // Built by hand because only a total below zero is wanted, whatever the item's price.
    TReturnLine negative;
    negative.StockCode = QStringLiteral("X");
    negative.TotalIncl = -2;
    r.lines << negative;
    EXPECT_EQ(r.CheckTotals(), kTotalNotAboveZero);
    // The check is on the sum, not on each line: -2.00 + 5.75 = 3.75 passes although the negative
    // line is still there.
    r.lines << line(QStringLiteral("CRATE"), 1);
    EXPECT_EQ(r.CheckTotals(), QString());
}

// ---- the unit's own refusals, whoever calls it ----

struct BadReturnCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* txTp;
    std::vector<std::pair<const char*, double>> lines; // item and quantity
    double nanQuantity; // 0: none; else the line quantity is replaced by NaN
    const char* refusal;
};

// GoogleTest finds this by overload and prints the case's name; otherwise a failure would show the
// struct as raw bytes.
void PrintTo(const BadReturnCase& c, std::ostream* os) { *os << c.name; }

class ReturnRefusals : public VoucherTest, public ::testing::WithParamInterface<BadReturnCase> {};

// Process_Return must make its checks before it draws a number or writes a row, even when the
// caller has made none of its own.
TEST_P(ReturnRefusals, NothingIsDrawnStoredOrAddedToTheTillsVouchers)
{
    const BadReturnCase& c = GetParam();
    // Two extra items make bad totals possible with good quantities: three FREEB come to 0.00, and
    // one DEPOSIT outweighs one EMPTYB at 1.15.
    emptiesItem(QStringLiteral("FREEB"), 0.00, 6001234999003LL);
    emptiesItem(QStringLiteral("DEPOSIT"), -2.00, 6001234999004LL);
    TReturnsVoucher r;
    r.txTp = QLatin1String(c.txTp);
    // cashReturn depends on the transaction type, so txTp has to be set first.
    r.account = r.cashReturn() ? QStringLiteral("CASH") : QStringLiteral("BUILD01");
    ASSERT_TRUE(r.Process_AccountNo());
    QStringList said;
    // Collects every message with its kind, so the comparison below also fails if a second one is
    // sent.
    r.status = [&said](const QString& kind, const QString& text) { said << kind + QLatin1Char(':') + text; };
    for (const auto& [code, quantity] : c.lines)
        r.lines << line(QLatin1String(code), quantity);
    // Put in after the line has been priced, so only the quantity is bad. NaN is neither below 1
    // nor above 9999 in a comparison, so a plain range test would let it through.
    if (c.nanQuantity != 0)
        r.lines.last().Quantity = std::numeric_limits<double>::quiet_NaN();
    // Takes all counters, not just the returns' own, in a fixed order so that the two readings can
    // be compared as lists.
    const QString numbers =
        QStringLiteral("SELECT ModCode, TxTp, FieldCode, Number FROM SYSNumbers ORDER BY ModCode, TxTp, FieldCode");
    const QStringList numbersBefore = column(numbers);
    const double vouchersBefore = tillColumn("Vouchers");
    const int triggersBefore = stored("SVRTrig");
    const int dialogsBefore = int(sfg_DialogLog().size());

    EXPECT_FALSE(r.Process_Return());
    EXPECT_EQ(said, QStringList{QStringLiteral("Error:") + QLatin1String(c.refusal)});
    EXPECT_EQ(Glob().LastErrorText, QLatin1String(c.refusal));
    // These refusals are reported through the status callback and LastErrorText, without a dialog,
    // unlike the failed write above.
    EXPECT_EQ(int(sfg_DialogLog().size()), dialogsBefore);
    EXPECT_TRUE(r.sDocNo.isEmpty());
    EXPECT_TRUE(r.sVoucherNo.isEmpty());
    EXPECT_EQ(column(numbers), numbersBefore) << "no number drawn";
    EXPECT_EQ(stored("DOCHeader"), 0);
    EXPECT_EQ(stored("DOCDetails"), 0);
    EXPECT_EQ(stored("DOCPayments"), 0);
    EXPECT_EQ(stored("POSVouchers"), 0);
    EXPECT_EQ(stored("SVRTrig"), triggersBefore);
    EXPECT_DOUBLE_EQ(tillColumn("Vouchers"), vouchersBefore);
}

// MinusOneBesideAGoodLine totals 11.50 - 1.15 = 10.35, which is above zero, so only a check of
// each line's quantity can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnRefusals,
    ::testing::Values(
        BadReturnCase{"QuantityZero", "POSCSR", {{"EMPTYB", 0}}, 0, "QUANTITY Error : Must be at least 1"},
        BadReturnCase{"QuantityMinusOne", "POSCSR", {{"EMPTYB", -1}}, 0, "QUANTITY Error : Must be at least 1"},
        BadReturnCase{"MinusOneBesideAGoodLine",
                      "POSCSR",
                      {{"CRATE", 2}, {"EMPTYB", -1}},
                      0,
                      "QUANTITY Error : Must be at least 1"},
        BadReturnCase{"QuantityNotANumber", "POSCSR", {{"CRATE", 1}}, 1, "QUANTITY Error : Must be at least 1"},
        BadReturnCase{"QuantityAbove9999", "POSCSR", {{"EMPTYB", 10000}}, 0, "QUANTITY Error : Exceeds 9999"},
        BadReturnCase{"TotalZero", "POSCSR", {{"FREEB", 3}}, 0, "The return's total must be more than 0.00"},
        BadReturnCase{"TotalBelowZero",
                      "POSCSR",
                      {{"EMPTYB", 1}, {"DEPOSIT", 1}},
                      0,
                      "The return's total must be more than 0.00"},
        BadReturnCase{"NoLines", "POSCSR", {}, 0, "NO LINES ENTERED"},
        BadReturnCase{
            "AccountReturnQuantityMinusOne", "POSART", {{"CRATE", -1}}, 0, "QUANTITY Error : Must be at least 1"}),
    [](const ::testing::TestParamInfo<BadReturnCase>& info) { return std::string(info.param.name); });

// ---- the debtor's checks ----

struct DebtorCase {
    // Names the generated test, as in the table above.
    const char* name;
    const char* status;
    const char* saleType;
    const char* txTp;
    // Matters only where asksSupervisor is true; elsewhere the authoriser must not be called at
    // all.
    bool supervisorAnswer;
    bool passes;
    const char* statusText; // on the status bar, empty for none
    bool asksSupervisor;
    // Whether the TfrmCMN005 form must appear; in the table it does so only for an inactive
    // account, which still passes.
    bool warns;
};

class DebtorChecks : public VoucherTest, public ::testing::WithParamInterface<DebtorCase> {};

// Each case sets the header's status and sale type directly, so no account is looked up before
// CheckDebtorStatus runs.
TEST_P(DebtorChecks, RunInTheirOrder)
{
    const DebtorCase& c = GetParam();
    int asked = 0;
    // The hook is global and holds references to this test's locals, so it must be removed before
    // they go out of scope.
    sfg_SetSupervisorAuthoriser([&](const QString& mod, int no, const QString&, const QString&) {
        EXPECT_EQ(mod, QStringLiteral("TIL"));
        EXPECT_EQ(no, 40);
        ++asked;
        return c.supervisorAnswer;
    });
    TReturnsVoucher r;
    r.txTp = QLatin1String(c.txTp);
    QString shown;
    r.status = [&](const QString&, const QString& text) { shown = text; };
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.DebtorStatus = QLatin1String(c.status);
    h.SaleType = QLatin1String(c.saleType);
    // Filled in beforehand so that a refused override can be seen to clear it.
    h.Supervisor = QStringLiteral("SUPER1");
    EXPECT_EQ(r.CheckDebtorStatus(), c.passes);
    // The override text is expected even when the supervisor agrees, so a message here does not by
    // itself mean a refusal.
    EXPECT_EQ(shown, QLatin1String(c.statusText));
    EXPECT_EQ(asked, c.asksSupervisor ? 1 : 0);
    EXPECT_EQ(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN005")), c.warns);
    if (c.asksSupervisor && !c.supervisorAnswer) {
        EXPECT_TRUE(h.Supervisor.isEmpty());
    }
    // Reached even when a check above fails, since those are EXPECTs; an ASSERT would return early
    // and leave the hook pointing at dead locals.
    sfg_SetSupervisorAuthoriser(nullptr);
}

// Letters count in either case, as c, h and a show. Status T needs a supervisor for a cash return
// but passes an account return without asking. Sale type A allows account returns only, C cash
// returns only, and B restricts neither.
INSTANTIATE_TEST_SUITE_P(
    Table, DebtorChecks,
    ::testing::Values(DebtorCase{"Open", "O", "B", "POSCSR", false, true, "", false, false},
                      DebtorCase{"Closed", "c", "B", "POSCSR", false, false, "Debtors Account is CLOSED", false, false},
                      DebtorCase{"Inactive", "I", "B", "POSCSR", false, true, "", false, true},
                      DebtorCase{"HoldGranted", "H", "B", "POSART", true, true,
                                 "Account is on HOLD : Supervisor Override Required", true, false},
                      DebtorCase{"HoldRefused", "h", "B", "POSCSR", false, false,
                                 "Account is on HOLD : Supervisor Override Required", true, false},
                      DebtorCase{"StoppedOnCash", "T", "B", "POSCSR", false, false,
                                 "Account is Temporary STOPPED : Supervisor Override Required", true, false},
                      DebtorCase{"StoppedOnAccount", "T", "B", "POSART", false, true, "", false, false},
                      DebtorCase{"AccountOnlyOnCash", "O", "a", "POSCSR", false, false,
                                 "This Debtor is only allowed to use ACCOUNT RETURNS", false, false},
                      DebtorCase{"AccountOnlyOnAccount", "O", "A", "POSART", false, true, "", false, false},
                      DebtorCase{"CashOnlyOnAccount", "O", "C", "POSART", false, false,
                                 "This Debtor is only allowed to use CASH RETURNS", false, false},
                      DebtorCase{"CashOnlyOnCash", "O", "C", "POSCSR", false, true, "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An account that is not found is reported first and then handed to pickDebtor; the outcome
// depends on what the picker returns.
TEST_F(ReturnCapture, AnUnknownAccountAsksForADebtorAndACancelRefusesIt)
{
    TReturnsVoucher r;
    int picks = 0;
    // A default TDebtorChoice has no OK in xReturn and so counts as a cancel.
    r.pickDebtor = [&] {
        ++picks;
        return TDebtorChoice();
    };
    r.account = QStringLiteral("NOSUCH");
    EXPECT_FALSE(r.Process_AccountNo());
    EXPECT_EQ(picks, 1);
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("051-003"));
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(kDebtorNotFound));

    r.pickDebtor = [] {
        TDebtorChoice c;
        c.xReturn = QStringLiteral("OK");
        c.xAccount = QStringLiteral("SCHOOL1");
        c.xName = QStringLiteral("Hillside Primary School");
        return c;
    };
    // Entered afresh so that the lookup fails again, whatever the cancelled attempt left in the
    // field.
    r.account = QStringLiteral("NOSUCH");
    EXPECT_TRUE(r.Process_AccountNo());
    // The chosen debtor's code replaces the one typed in.
    EXPECT_EQ(r.account, QStringLiteral("SCHOOL1"));
    // A lone space counts as no account and has its own message code. The picker set above would
    // still offer SCHOOL1, so the refusal also shows that a blank entry is not resolved through
    // it.
    r.account = QStringLiteral(" ");
    EXPECT_FALSE(r.Process_AccountNo());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("051-002"));
}

} // namespace
