// Voided lines, the payment check against the tender and the sales-order balance.
#include "documents/DocVoids.h"

#include "SaleTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// Calls the st_ routines on a started sale and reads the tables back to see what voiding lines,
// checking payments and moving an order balance leave there. The fixture provides a sale with a
// written header but no lines or payments, and PaymentCheck and OrderBalance build on it. Tests
// add their own rows before the call, since the routines take few arguments and read the rest from
// the working tables and global state. A refusal is checked through the false result together with
// the logged dialog, LastErrorText or the untouched tables.
class Voids : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        // The debtor branch is set before the sale is started and its header written, because the
        // working rows are keyed under it. The void rows are later expected under 009 for the same
        // reason.
        Glob().DebtorBranch = QStringLiteral("009");
        startSale();
        writeHeader();
    }
    qint64 recIdOf(const QString& stockCode)
    {
        return qint64(number(QStringLiteral("SELECT RecID FROM TempDetails WHERE StockCode = ?"), {stockCode}));
    }
};

TEST_F(Voids, DeletedLinesAccumulateInOneHeaderRow)
{
    addLine({QStringLiteral("A"), 2, 11.50});
    addLine({QStringLiteral("B"), 1, 4.60});
    // A RecID other than 0 voids that one line, while 0 takes the document's lines together. The
    // second call adds a detail row and raises the totals of the header row the first call made.
    ASSERT_TRUE(st_Create_POSVoids(int(recIdOf(QStringLiteral("A"))), QStringLiteral("N")));
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 1);
    ASSERT_TRUE(st_Create_POSVoids(int(recIdOf(QStringLiteral("B"))), QStringLiteral("N")));
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 2);
    const QSqlRecord header = row(QStringLiteral("SELECT * FROM POSVoidsHdr"));
    // Line A is 2 x 11.50 = 23.00 and line B 4.60, together 27.60. At the 15% these figures imply,
    // 23.00 splits into 20.00 and 3.00, and 4.60 into 4.00 and 0.60.
    EXPECT_DOUBLE_EQ(dbl(header, "TotalIncl"), 27.60);
    EXPECT_DOUBLE_EQ(dbl(header, "TotalExcl"), 20.00 + 4.00);
    EXPECT_DOUBLE_EQ(dbl(header, "TotalVAT"), 3.00 + 0.60);
    // Both carry the working-row key, the debtor branch included.
    for (const QSqlRecord& r : rows(QStringLiteral("SELECT CO, Branch, TillNo, TxTp, DocNo FROM POSVoidsDet UNION ALL "
                                                   "SELECT CO, Branch, TillNo, TxTp, DocNo FROM POSVoidsHdr"))) {
        EXPECT_EQ(str(r, "Branch"), QStringLiteral("009"));
        EXPECT_EQ(str(r, "TillNo"), QStringLiteral("03"));
        EXPECT_EQ(str(r, "DocNo"), QStringLiteral("0300000042"));
    }
    EXPECT_EQ(str(header, "DTOUser"), QStringLiteral("CASHIER1"));
    EXPECT_EQ(str(header, "DTODate"), QStringLiteral("2024/06/15"));
    const QSqlRecord line = row(QStringLiteral("SELECT * FROM POSVoidsDet WHERE StockCode = ?"), {QStringLiteral("A")});
    EXPECT_DOUBLE_EQ(dbl(line, "Quantity"), 2);
    EXPECT_DOUBLE_EQ(dbl(line, "PriceIncl"), 11.50);
    EXPECT_EQ(str(line, "Description1"), QStringLiteral("Item A"));
    // With the N flag the voids are recorded but no request is queued; that is left to an abort.
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

TEST_F(Voids, AnAbortRecordsEveryLineAndQueuesTheRequest)
{
    addLine({QStringLiteral("A")});
    addLine({QStringLiteral("B")});
    // The flag comes with blanks around it and must still count as Y. The two default lines are
    // worth 10.00 each, hence the total of 20.00.
    ASSERT_TRUE(st_Create_POSVoids(0, QStringLiteral(" Y ")));
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 2);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT TotalIncl FROM POSVoidsHdr")), 20.00);
    const QSqlRecord request = row(QStringLiteral("SELECT * FROM SVRTrig"));
    EXPECT_EQ(str(request, "TxTp"), QStringLiteral("POSVDS"));
    // The request carries branch 001, although the void rows are keyed to the debtor branch 009.
    // Its TxTp holds POSVDS, so the till number and the sale's own type travel in Text1 and Text2.
    EXPECT_EQ(str(request, "Branch"), QStringLiteral("001"));
    EXPECT_EQ(str(request, "DocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(request, "Account"), QStringLiteral("CASH"));
    EXPECT_EQ(str(request, "Text1"), QStringLiteral("03"));
    EXPECT_EQ(str(request, "Text2"), QStringLiteral("POSCSH"));
    EXPECT_EQ(str(request, "Status"), QStringLiteral("0"));
}

TEST_F(Voids, AnAbortWithoutLinesQueuesNothing)
{
    EXPECT_FALSE(st_Create_POSVoids(0, QStringLiteral("Y")));
    EXPECT_EQ(count(QStringLiteral("POSVoidsHdr")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

struct VoidTypeCase {
    const char* txTp;
    bool records;
};

class VoidTypes : public Voids, public ::testing::WithParamInterface<VoidTypeCase> {};

TEST_P(VoidTypes, OnlySalesAndReturnsRecordVoids)
{
    addLine({QStringLiteral("A")});
    CurrentDocument().Header.TxTp = QString::fromLatin1(GetParam().txTp);
    // The line gets the same type as the header, so the two still belong together. A false result
    // then comes from the type itself and not from lines that were not found.
    exec(QStringLiteral("UPDATE TempDetails SET TxTp = ?"), {CurrentDocument().Header.TxTp});
    EXPECT_EQ(st_Create_POSVoids(0, QStringLiteral("N")), GetParam().records);
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), GetParam().records ? 1 : 0);
}

// The lower-case posart shows that the type is matched without regard to case. The type also names
// the test, so it has to be unique and hold no characters GoogleTest rejects in names.
INSTANTIATE_TEST_SUITE_P(Types, VoidTypes,
                         ::testing::Values(VoidTypeCase{"POSCSH", true}, VoidTypeCase{"POSCSR", true},
                                           VoidTypeCase{"POSASL", true}, VoidTypeCase{"posart", true},
                                           VoidTypeCase{"POSLBS", false}, VoidTypeCase{"DEBQOT", false}),
                         [](const auto& info) { return std::string(info.param.txTp); });

TEST_F(Voids, UnreadableLinesWriteNothing)
{
    addLine({QStringLiteral("A")});
    // With the till database closed, reading the lines fails, and the dialog names the inner
    // routine that read them. The connection is opened again below because the counts need it.
    db().CloseDB_TIL();
    EXPECT_FALSE(st_Create_POSVoids(0, QStringLiteral("Y")));
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("999999"));
    EXPECT_TRUE(errorMessage().startsWith(QStringLiteral("SQL Error on Table: TempDetails :-\r")));
    EXPECT_EQ(errorDialog()->routine, QStringLiteral("st_Create_POSVoidsDet"));
    ASSERT_TRUE(db().connectWith(Glob().TillDb, false));
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 0);
    EXPECT_EQ(count(QStringLiteral("POSVoidsHdr")), 0);
}

// ---- the payment check ----

class PaymentCheck : public Voids {};

TEST_F(PaymentCheck, EqualSumsPass)
{
    addPayment(QStringLiteral("CR"), 60);
    addPayment(QStringLiteral("CR"), 40);
    addPayment(QStringLiteral("CA"), 5);
    // The kind decides which pay code is summed: CARDS gives 60 + 40 = 100, and CHEQUES finds no
    // CQ row and so sums to 0. The CASH call reaches 60 + 40 + 5 = 105.
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("CARDS"), 100));
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("CASH"), 105)); // any other kind: every row
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("CHEQUES"), 0));
    EXPECT_EQ(errorDialog(), nullptr);
}

TEST_F(PaymentCheck, NoRowsPassAgainstZero)
{
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("WALLETS"), 0));
    // A tender of 0.004 still equals a captured 0, so amounts are not compared to the last binary
    // digit.
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("WALLETS"), 0.004));
}

TEST_F(PaymentCheck, AMismatchShowsBothAmounts)
{
    addPayment(QStringLiteral("CQ"), 60);
    EXPECT_FALSE(st_CheckPaymentRecords(QStringLiteral("CHEQUES"), 70.5));
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("STF-005"));
    EXPECT_EQ(errorMessage(),
              QStringLiteral(
                  "The Payment Value for CHEQUES does not match do not match:\rTendered : 70.50\rCaptured : 60.00"));
    EXPECT_EQ(errorDialog()->program, QStringLiteral("SysTempFiles"));
}

TEST_F(PaymentCheck, LoyaltyVouchersAreLeftOutWhileTheLoyaltyAmountIsSet)
{
    addPayment(QStringLiteral("VC"), 30, QStringLiteral("V1"));
    addPayment(QStringLiteral("VC"), 20, QStringLiteral("V2"));
    // V2 becomes a J voucher after it is added. That alone changes nothing, as 30 + 20 = 50 still
    // passes; once LoyaltyAmount5 is set, V2 drops out and V1's 30 is what counts.
    exec(QStringLiteral("UPDATE TempPayments SET VoucherType = ? WHERE VoucherNo = ?"),
         {QStringLiteral("J"), QStringLiteral("V2")});
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("VOUCHERS"), 50));
    CurrentDocument().Loyalty.LoyaltyAmount5 = 20;
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("VOUCHERS"), 30));
    EXPECT_FALSE(st_CheckPaymentRecords(QStringLiteral("VOUCHERS"), 50));
}

TEST_F(PaymentCheck, RowsOfAnotherDocumentDoNotCount)
{
    addPayment(QStringLiteral("CR"), 60);
    // This row repeats the sale's branch, type and document number and differs in the till number,
    // 04. If the till were left out of the lookup, the sum would be 60 + 99 = 159.
    exec(
        QStringLiteral(
            "INSERT INTO TempPayments (CO, Branch, TillNo, TxTp, DocNo, PayCode, Amount) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("01"), QStringLiteral("009"), QStringLiteral("04"), QStringLiteral("POSCSH"),
         QStringLiteral("0300000042"), QStringLiteral("CR"), 99.0});
    EXPECT_TRUE(st_CheckPaymentRecords(QStringLiteral("CARDS"), 60));
}

TEST_F(PaymentCheck, AFailedReadAnswersFalse)
{
    db().CloseDB_TIL();
    // The tender is 0 on purpose: an empty table passes against 0, so a failed read must not be
    // taken for a sum of 0.
    EXPECT_FALSE(st_CheckPaymentRecords(QStringLiteral("CARDS"), 0));
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("STF-004"));
    EXPECT_TRUE(errorMessage().startsWith(QStringLiteral("SQL Error on Table: TEMPPAYMENTS\r")));
}

// ---- the order balance ----

class OrderBalance : public Voids {
protected:
    void SetUp() override
    {
        Voids::SetUp();
        Glob().ImportedDocTxTp = QStringLiteral("DEBSOR");
        Glob().ImportedDocNo = QStringLiteral("SO77");
        // Of 12 ordered, 2 are invoiced, which leaves a balance of 10, and 1 is picked. The tests
        // below calculate from these four quantities.
        exec(QStringLiteral(
                 "INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Quantity, QtyInvoice, "
                 "QtyBalance, PickQty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("009"), QStringLiteral("DEBSOR"), QStringLiteral("SO77"),
              QStringLiteral("A"), QStringLiteral("1"), 12.0, 2.0, 10.0, 1.0});
    }
    QSqlRecord orderLine() { return row(QStringLiteral("SELECT * FROM ORDDetails")); }
};

TEST_F(OrderBalance, APositiveQuantityInOrderUnitsMovesIntoTheBalanceAndPicks)
{
    SqlBatch batch;
    // 3 lines of 4 units against an order of 6-unit packs: 2 order units.
    ASSERT_TRUE(st_Update_OrderBalance(QStringLiteral("A"), QStringLiteral("1"), 6, 3, 4, batch));
    EXPECT_EQ(count(QStringLiteral("ORDDetails")), 1);
    EXPECT_DOUBLE_EQ(dbl(orderLine(), "PickQty"), 1); // nothing before the caller commits
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    // The balance is worked out anew from the ordered quantity, 12 - (2 invoiced + 2 moved) = 8,
    // while the picked quantity grows from 1 to 3.
    EXPECT_DOUBLE_EQ(dbl(orderLine(), "QtyBalance"), 12 - (2 + 2));
    EXPECT_DOUBLE_EQ(dbl(orderLine(), "PickQty"), 3);
}

TEST_F(OrderBalance, ANegativeQuantityGivesTheOrderItsQuantityBack)
{
    SqlBatch batch;
    ASSERT_TRUE(st_Update_OrderBalance(QStringLiteral("A"), QStringLiteral("1"), 1, -1, 1, batch));
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    // Returning one unit lowers the picked quantity from 1 to 0 but leaves the balance at 10. The
    // sum used for a positive quantity would give 12 - (2 - 1) = 11 here.
    EXPECT_DOUBLE_EQ(dbl(orderLine(), "QtyBalance"), 10);
    EXPECT_DOUBLE_EQ(dbl(orderLine(), "PickQty"), 0);
}

TEST_F(OrderBalance, ZeroOrderUnitsAreRefusedAndTheOrderKeepsItsQuantities)
{
    SqlBatch batch;
    // The quantity is divided by the order units, so 0 has to be refused before a statement is
    // added; the batch stays empty for the caller.
    EXPECT_FALSE(st_Update_OrderBalance(QStringLiteral("A"), QStringLiteral("1"), 0, 3, 4, batch));
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("no units"))) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(dbl(orderLine(), "QtyBalance"), 10);
    EXPECT_DOUBLE_EQ(dbl(orderLine(), "PickQty"), 1);
}

TEST_F(OrderBalance, OnlyTheImportedOrdersLineMoves)
{
    // The second order has the same stock and link codes, so the document number is what keeps its
    // 5 from moving.
    exec(QStringLiteral("INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, PickQty) VALUES (?, ?, "
                        "?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("009"), QStringLiteral("DEBSOR"), QStringLiteral("SO78"),
          QStringLiteral("A"), QStringLiteral("1"), 5.0});
    SqlBatch batch;
    ASSERT_TRUE(st_Update_OrderBalance(QStringLiteral("A"), QStringLiteral("1"), 1, 1, 1, batch));
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT PickQty FROM ORDDetails WHERE DocNo = ?"), {QStringLiteral("SO78")}),
                     5);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT PickQty FROM ORDDetails WHERE DocNo = ?"), {QStringLiteral("SO77")}),
                     2);
}

} // namespace
