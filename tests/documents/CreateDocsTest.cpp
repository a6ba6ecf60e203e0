// The document writer and the updates a stored document brings with it, each appended to
// the caller's unit of work.
#include "documents/SysCreateDocs.h"

#include "SaleTestEnv.h"
#include "core/SvrTrig.h"
#include "documents/DocTotals.h"

using namespace till;
using namespace till::test;

namespace {

// Starts each test with one sale whose header row is already in the working tables. A test adds
// lines and payments, spoils a row or drops a table where it needs a failure, then calls write()
// and looks at the DOC tables and the error dialog. The tests expect the sale to be number
// 0300000042 of type POSCSH.
class DocumentWriter : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        startSale();
        // Differs from WH1, the warehouse expected when none is given, so the two cannot be
        // confused in a result.
        CurrentDocument().Header.WH = QStringLiteral("W2");
        writeHeader();
    }
    // The writer's routines followed by one execution, as a caller storing them does.
    bool write(const QString& header = QStringLiteral("Y"), const QString& details = QStringLiteral("Y"),
               const QString& payments = QStringLiteral("Y"), const QString& extra = QStringLiteral("Y"))
    {
        // The batch is local, so when the writer refuses a part, whatever it had already appended
        // is dropped unexecuted. That is why the failure tests can expect empty DOC tables.
        SqlBatch batch;
        if (!scd_CreateDocs(header, details, payments, extra, batch, m_rows))
            return false;
        return db().til_ExecSQL(batch, false);
    }
    // Finds a line by stock code alone, so lines that a test wants to tell apart need different
    // codes.
    QSqlRecord storedLine(const QString& stockCode)
    {
        return row(QStringLiteral("SELECT * FROM DOCDetails WHERE StockCode = ?"), {stockCode});
    }
    // The name is joined into the text because SQL takes no bound parameter for a table name.
    // Later statements on that table then fail, which tests use both to force an error and to
    // prove that a table is not read.
    void dropTable(const QString& table) { exec(QStringLiteral("DROP TABLE ") + table); }
    int stored()
    {
        // One sum over the three tables: 0 means that no part of the document was stored. A test
        // that puts its own row in DOCHeader has to count the tables separately.
        return count(QStringLiteral("DOCHeader")) + count(QStringLiteral("DOCDetails")) +
               count(QStringLiteral("DOCPayments"));
    }
    // Filled by scd_CreateDocs with the working rows it read, and then the input of the till and
    // voucher updates, which therefore have to run after it.
    TWorkingRows m_rows;
};

TEST_F(DocumentWriter, AllFourFlagsNoReadsAndShowsNothing)
{
    dropTable(QStringLiteral("TempHeader")); // any read would fail
    EXPECT_FALSE(write(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N")));
    // A false result without a dialog: callers cannot count on an error message having been shown
    // whenever the writer returns false.
    EXPECT_EQ(errorDialog(), nullptr);
    EXPECT_FALSE(scd_CreateDocs(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N")));
}

// Only four times N counts as nothing to do and gives false. Other combinations succeed even if
// none of them selects a part.
TEST_F(DocumentWriter, FlagsWithoutAPartToWriteSucceedWithNothingStored)
{
    addLine({QStringLiteral("A")});
    EXPECT_TRUE(write(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("Y")));
    // A lower-case y and a blank do not select the header or the lines, yet they are not N either,
    // so the call returns true and stores nothing.
    EXPECT_TRUE(write(QStringLiteral("y"), QString(), QStringLiteral("N"), QStringLiteral("N")));
    EXPECT_EQ(stored(), 0);
}

TEST_F(DocumentWriter, ASaleIsStoredWholeInOneExecution)
{
    addLine({QStringLiteral("A"), 2, 11.50});
    addLine({QStringLiteral("B"), 1, 4.60});
    addPayment(QStringLiteral("CA"), 30);
    // The form without a batch executes its own statements, so the rows can be counted straight
    // after it.
    ASSERT_TRUE(scd_CreateDocs(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y")))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 2);
    EXPECT_EQ(count(QStringLiteral("DOCPayments")), 1);
    const QSqlRecord line = storedLine(QStringLiteral("A"));
    // 2 at 11.50 is 23.00 inclusive; at 15% VAT that is 20.00 plus 3.00. The Man columns are
    // expected to start out equal to the figures of the sale.
    EXPECT_DOUBLE_EQ(dbl(line, "FinalTotal"), 23.00);
    EXPECT_DOUBLE_EQ(dbl(line, "ManTotal"), 23.00);
    EXPECT_DOUBLE_EQ(dbl(line, "ManVAT"), 3.00);
    EXPECT_DOUBLE_EQ(dbl(line, "ManQty"), 2);
    EXPECT_DOUBLE_EQ(dbl(line, "ManPrice"), 11.50);
    EXPECT_DOUBLE_EQ(dbl(line, "ManProfit"), dbl(line, "Profit"));
    // The working rows stay for the caller to empty.
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 2);
}

TEST_F(DocumentWriter, AHeaderWithItsPaymentsReadsNoLines)
{
    addLine({QStringLiteral("A")});
    addPayment(QStringLiteral("CA"), 10);
    // With the lines flag at N the writer must not touch TempDetails at all: a read of the dropped
    // table would fail the write.
    dropTable(QStringLiteral("TempDetails"));
    ASSERT_TRUE(write(QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("Y"), QStringLiteral("N")))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCPayments")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
    // The caller's rows follow the flags too: the captured line is absent here although it was
    // added, while the payment is present.
    EXPECT_TRUE(m_rows.Lines.isEmpty());
    EXPECT_EQ(m_rows.Payments.size(), 1);
}

// An empty TempPayments is no error even with the payments flag at Y, unlike an empty TempHeader,
// which stops the write.
TEST_F(DocumentWriter, ADocumentWithoutPaymentsIsStored)
{
    addLine({QStringLiteral("A")});
    ASSERT_TRUE(write());
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 1);
}

TEST_F(DocumentWriter, AStoredNumberIsRefusedWithCode98AndNothingIsStored)
{
    addLine({QStringLiteral("A")});
    // Takes the company, branch, type and number of the sale under test, so that the new header
    // clashes with a stored one.
    exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES (?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("0300000042")});
    EXPECT_FALSE(write());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("100190"));
    // Only the start of the message is compared, up to the code 98; the text after it is left
    // open.
    EXPECT_TRUE(errorMessage().startsWith(QStringLiteral("Error Creating DOCHeader with Class\r98 - ")))
        << errorMessage().toStdString();
    EXPECT_EQ(errorDialog()->program, QStringLiteral("SysCreateDocs"));
    EXPECT_EQ(errorDialog()->routine, QStringLiteral("scd_CreateHeaderSQL"));
    // The one header is the row inserted above, so the refused sale added none.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
}

TEST_F(DocumentWriter, AMissingHeaderGives100190)
{
    // The table stays readable but has no row. This shares code 100190 with an unreadable table,
    // so the message is what tells the two apart.
    exec(QStringLiteral("DELETE FROM TempHeader"));
    addLine({QStringLiteral("A")});
    EXPECT_FALSE(write());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("100190"));
    EXPECT_EQ(errorMessage(), QStringLiteral("No Record found on TempHeader - 0300000042"));
    EXPECT_EQ(errorDialog()->routine, QStringLiteral("scd_WriteHEADERS"));
    EXPECT_EQ(stored(), 0);
}

// One working table that cannot be read and the dialog expected for it. The table name also
// becomes the test's name, so it has to be unique and made of letters, digits or underscores.
struct ReadFailureCase {
    const char* table;
    const char* code;
    // Compared as a prefix, so the rest of the message may vary.
    const char* message;
    const char* routine;
};

class UnreadableWorkingRows : public DocumentWriter, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(UnreadableWorkingRows, FailTheWholeWrite)
{
    const ReadFailureCase& c = GetParam();
    addLine({QStringLiteral("A")});
    addPayment(QStringLiteral("CA"), 10);
    // Comes after the rows are added, since they need the table. The other two tables keep good
    // rows, and the test shows that these are not stored on their own.
    dropTable(QLatin1String(c.table));
    EXPECT_FALSE(write());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QLatin1String(c.code));
    EXPECT_TRUE(errorMessage().startsWith(QLatin1String(c.message))) << errorMessage().toStdString();
    EXPECT_EQ(errorDialog()->routine, QLatin1String(c.routine));
    EXPECT_EQ(stored(), 0);
}

// The prefixes are compared case-sensitively and include the carriage returns, so TEMPHEADER with
// one \r and TempDetails with two are part of what is checked.
INSTANTIATE_TEST_SUITE_P(
    Tables, UnreadableWorkingRows,
    ::testing::Values(ReadFailureCase{"TempHeader", "100190", "Error Reading TEMPHEADER\r", "scd_WriteHEADERS"},
                      ReadFailureCase{"TempDetails", "100191", "Error Reading TempDetails\r\r", "WriteDetails"},
                      ReadFailureCase{"TempPayments", "100193", "Error Reading TEMPPAYMENTS\r\r", "scd_WritePayments"}),
    [](const auto& info) { return std::string(info.param.table); });

TEST_F(DocumentWriter, ARefusedLineStopsTheWrite)
{
    addLine({QStringLiteral("A")});
    addLine({QStringLiteral("B")});
    // Only line B loses its account. Line A and the header remain good, so a stored count of 0
    // shows that one refused line holds back the whole document.
    exec(QStringLiteral("UPDATE TempDetails SET Account = ? WHERE StockCode = ?"),
         {QStringLiteral(""), QStringLiteral("B")});
    EXPECT_FALSE(write());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("999999"));
    EXPECT_TRUE(errorMessage().startsWith(QStringLiteral("Error Generating DOCDetail SQL in Class\r5 - ")));
    EXPECT_EQ(stored(), 0);
}

TEST_F(DocumentWriter, ARefusedPaymentStopsTheWrite)
{
    addPayment(QStringLiteral("CA"), 10);
    // A payment of zero is refused while its SQL is generated, and the header, which is good, is
    // not stored either.
    exec(QStringLiteral("UPDATE TempPayments SET Amount = ?"), {0.0});
    EXPECT_FALSE(write());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("999999"));
    EXPECT_EQ(errorMessage(), QStringLiteral("Error Generating SQL for DOCPayments in Class"));
    EXPECT_EQ(stored(), 0);
}

TEST_F(DocumentWriter, ABlankWarehouseTakesBranchParameterOne)
{
    // Blanks the W2 that SetUp gave the header. The header and line A then both have to end up
    // with WH1, while line B shows that a line's own warehouse is kept.
    exec(QStringLiteral("UPDATE TempHeader SET WH = ?"), {QStringLiteral("")});
    addLine({QStringLiteral("A")});
    addLine({QStringLiteral("B")});
    exec(QStringLiteral("UPDATE TempDetails SET Wh = ? WHERE StockCode = ?"),
         {QStringLiteral(""), QStringLiteral("A")});
    exec(QStringLiteral("UPDATE TempDetails SET Wh = ? WHERE StockCode = ?"),
         {QStringLiteral("OWN"), QStringLiteral("B")});
    ASSERT_TRUE(write());
    EXPECT_EQ(str(row(QStringLiteral("SELECT WH FROM DOCHeader")), "WH"), QStringLiteral("WH1"));
    EXPECT_EQ(str(storedLine(QStringLiteral("A")), "Wh"), QStringLiteral("WH1"));
    EXPECT_EQ(str(storedLine(QStringLiteral("B")), "Wh"), QStringLiteral("OWN"));
}

TEST_F(DocumentWriter, ColumnsTheStoredDocumentNeverTakes)
{
    // Gives each of these columns a value that is neither blank nor zero, so a column copied by
    // mistake would show up in the stored row.
    exec(QStringLiteral(
             "UPDATE TempHeader SET EMail = ?, Dispatch = ?, TotalDiscount = ?, FinalTotal = ?, ScanUser = ?, "
             "InUsePick = ?, DocOrigin = ?, DocOriginRef = ?"),
         {QStringLiteral("a@b.c"), QStringLiteral("Y"), 3.0, 9.0, QStringLiteral("SCAN"), QStringLiteral("Y"),
          QStringLiteral("BREVANT"), QStringLiteral("0300000042")});
    addLine({QStringLiteral("A")});
    exec(QStringLiteral(
             "UPDATE TempDetails SET CCYCode = ?, CCYRate = ?, TovikDiscIncl = ?, DispatchID = ?, PORequest = ?, "
             "DispatchReturns = ?"),
         {QStringLiteral("USD"), 18.5, 2.0, 7, QStringLiteral("Y"), 4.0});
    addPayment(QStringLiteral("CA"), 10);
    exec(QStringLiteral("UPDATE TempPayments SET ReconNo = ?, CardCVC = ?"),
         {QStringLiteral("R1"), QStringLiteral("123")});
    ASSERT_TRUE(write());
    const QSqlRecord h = row(QStringLiteral("SELECT * FROM DOCHeader"));
    for (const char* c : {"EMail", "Dispatch", "ScanUser", "InUsePick", "DocOrigin", "DocOriginRef"})
        EXPECT_EQ(str(h, c), QString()) << c;
    EXPECT_DOUBLE_EQ(dbl(h, "TotalDiscount"), 0);
    EXPECT_DOUBLE_EQ(dbl(h, "FinalTotal"), 0);
    // An ordinary column, checked to show that the row was really copied and the blanks above are
    // not just an empty header.
    EXPECT_EQ(str(h, "Name"), QStringLiteral("Cash Customer"));
    const QSqlRecord l = storedLine(QStringLiteral("A"));
    EXPECT_EQ(str(l, "CCYCode"), QString());
    EXPECT_DOUBLE_EQ(dbl(l, "CCYRate"), 0);
    EXPECT_DOUBLE_EQ(dbl(l, "TovikDiscIncl"), 0);
    EXPECT_EQ(num(l, "DispatchID"), 0);
    EXPECT_EQ(str(l, "PORequest"), QString());
    EXPECT_DOUBLE_EQ(dbl(l, "DispatchReturns"), 0);
    const QSqlRecord p = row(QStringLiteral("SELECT * FROM DOCPayments"));
    EXPECT_EQ(str(p, "ReconNo"), QString());
    EXPECT_EQ(str(p, "CardCVC"), QString());
}

TEST_F(DocumentWriter, TheChangeVoucherIsStoredAsTypeC)
{
    addPayment(QStringLiteral("VC"), 10, QStringLiteral("V1"));
    addPayment(QStringLiteral("VC"), 5, QStringLiteral("V2"));
    // Only the voucher named with the constant becomes type C. The name *change* on V2 does not
    // count as that name, and V2 is stored as type R.
    exec(QStringLiteral("UPDATE TempPayments SET VouchName = ? WHERE VoucherNo = ?"),
         {kChangeVoucherName, QStringLiteral("V1")});
    exec(QStringLiteral("UPDATE TempPayments SET VouchName = ? WHERE VoucherNo = ?"),
         {QStringLiteral("*change*"), QStringLiteral("V2")});
    ASSERT_TRUE(write());
    EXPECT_EQ(
        str(row(QStringLiteral("SELECT VoucherType FROM DOCPayments WHERE VoucherNo = ?"), {QStringLiteral("V1")}),
            "VoucherType"),
        QStringLiteral("C"));
    EXPECT_EQ(
        str(row(QStringLiteral("SELECT VoucherType FROM DOCPayments WHERE VoucherNo = ?"), {QStringLiteral("V2")}),
            "VoucherType"),
        QStringLiteral("R"));
}

// ---- split lines ----

struct SplitCase {
    const char* name;
    // False leaves item P out of the stock tables, so there is nothing to convert the line with.
    bool itemExists;
    // Divides the split units sold, so 0 rules out a conversion and the line is stored as
    // captured.
    int singles;
    int splitUnits;
    // Decides which price the Price column repeats: the inclusive one for I, the exclusive one for
    // E.
    const char* vatIndicator;
    // Captured quantity times splitUnits divided by singles, rounded to 2 decimals: 2 x 6 / 24 =
    // 0.5, and 2 x 6 / 36 = 0.33.
    double quantity; // stored
    double priceExcl, priceIncl, price;
    // Whether the costs are expected from the item, at 40.00 and 46.00, or unchanged from the
    // captured line.
    bool converted;
};

class SplitLines : public DocumentWriter, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitLines, AreStoredInWholeUnitsOfTheItem)
{
    const SplitCase& c = GetParam();
    if (c.itemExists)
        addItem(QStringLiteral("P"), c.singles, 2, 2, 2, 40.0, 46.0);
    addLine({QStringLiteral("P"), 2, 11.50, 15, 1.5});
    // SplitQty is 3 while Quantity is 2, and the expected results follow from the 2: with 3 the
    // first case would give 0.75 instead of 0.5.
    exec(QStringLiteral("UPDATE TempDetails SET SplitCode = ?, SplitUnits = ?, SplitQty = ?, VATIndicator = ?"),
         {5, c.splitUnits, 3, QLatin1String(c.vatIndicator)});
    // Taken after the split columns are set and before the write, as the yardstick for the columns
    // that must not change.
    const QSqlRecord captured = row(QStringLiteral("SELECT * FROM TempDetails"));
    ASSERT_TRUE(write());
    const QSqlRecord l = storedLine(QStringLiteral("P"));
    EXPECT_DOUBLE_EQ(dbl(l, "Quantity"), c.quantity);
    EXPECT_DOUBLE_EQ(dbl(l, "ManQty"), c.quantity);
    EXPECT_DOUBLE_EQ(dbl(l, "PriceExcl"), c.priceExcl);
    EXPECT_DOUBLE_EQ(dbl(l, "PriceIncl"), c.priceIncl);
    EXPECT_DOUBLE_EQ(dbl(l, "Price"), c.price);
    EXPECT_DOUBLE_EQ(dbl(l, "ManPrice"), c.price);
    if (c.converted) {
        EXPECT_DOUBLE_EQ(dbl(l, "CostExcl"), 40.0);
        EXPECT_DOUBLE_EQ(dbl(l, "CostIncl"), 46.0);
        // The total is worked out from the rounded quantity: 0.33 x 40.00 = 13.20, not a third of
        // 40.00.
        EXPECT_DOUBLE_EQ(dbl(l, "TotalCostExcl"), sfg_RoundValue(2, c.quantity * 40.0));
        EXPECT_DOUBLE_EQ(dbl(l, "TotalCostIncl"), sfg_RoundValue(2, c.quantity * 46.0));
        // The stored prices times the stored quantity give the line totals as sold.
        EXPECT_NEAR(dbl(l, "PriceIncl") * dbl(l, "Quantity"), dbl(l, "LineTotalIncl"), 0.01);
    } else {
        for (const char* col : {"CostExcl", "CostIncl", "TotalCostExcl", "TotalCostIncl"})
            EXPECT_DOUBLE_EQ(dbl(l, col), dbl(captured, col)) << col;
    }
    // These stay as captured whether or not the line is converted. Conversion changes quantity,
    // prices and costs, but never what the customer was charged.
    for (const char* col : {"LineTotalIncl", "LineTotalExcl", "LineVAT", "SplitCode", "SplitQty", "SplitUnits"})
        EXPECT_DOUBLE_EQ(dbl(l, col), dbl(captured, col)) << col;
}

// The line totals are 20.00 exclusive and 23.00 inclusive, and each price is a total divided by
// the stored quantity: 23.00 / 0.5 = 46.00. For a third, 23.00 / 0.33 rounds to 69.70 and 20.00 /
// 0.33 to 60.61; 69.70 x 0.33 is 23.001, hence the tolerance of 0.01 in the test.
INSTANTIATE_TEST_SUITE_P(Cases, SplitLines,
                         ::testing::Values(
                             // 2 packs of 6 of a 24-single item: half an item, at the price that makes the line total.
                             SplitCase{"HalfAnItemInclusive", true, 24, 6, "I", 0.5, 40.00, 46.00, 46.00, true},
                             SplitCase{"HalfAnItemExclusive", true, 24, 6, "E", 0.5, 40.00, 46.00, 40.00, true},
                             SplitCase{"AThirdRoundsPrices", true, 36, 6, "I", 0.33, 60.61, 69.70, 69.70, true},
                             SplitCase{"MissingItemAsCaptured", false, 0, 6, "I", 2, 10.00, 11.50, 11.50, false},
                             SplitCase{"NoSinglesAsCaptured", true, 0, 6, "I", 2, 10.00, 11.50, 11.50, false},
                             SplitCase{"NoSplitUnitsAsCaptured", true, 24, 0, "I", 2, 10.00, 11.50, 11.50, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentWriter, AnUnconvertibleSplitLineIsNotedInTheRunLog)
{
    addItem(QStringLiteral("P"), 0);
    addLine({QStringLiteral("P"), 2, 11.50});
    exec(QStringLiteral("UPDATE TempDetails SET SplitCode = ?, SplitUnits = ?"), {5, 6});
    // Cleared right before the write, so a match can only come from the write itself.
    Glob().AppLogLines.clear();
    ASSERT_TRUE(write());
    EXPECT_TRUE(Glob().AppLogLines.join(QLatin1Char('\n')).contains(QStringLiteral("stored as captured")));
}

// ---- what a stored document brings with it ----

class CompletionUpdates : public DocumentWriter {
protected:
    // Reads without a condition, so it relies on the till master holding just the one till.
    QSqlRecord till() { return row(QStringLiteral("SELECT * FROM POSTillMaster")); }
    bool writeWithUpdates()
    {
        // The document and both updates go into one batch and are executed together.
        // scd_CreateDocs has to come first because it fills m_rows. A failed update marks the test
        // as failed, but the batch is still executed.
        SqlBatch batch;
        if (!scd_CreateDocs(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"), batch,
                            m_rows))
            return false;
        EXPECT_TRUE(scd_UpdateTillTotals(m_rows, batch));
        EXPECT_TRUE(scd_UpdateVouchersPaid(m_rows, batch));
        return db().til_ExecSQL(batch, false);
    }
};

struct TillTotalsCase {
    const char* txTp;
    double cash, cards; // the till's totals after a sale of cash 100 and card 50 (or a return of cash 20)
};

class TillTotals : public CompletionUpdates, public ::testing::WithParamInterface<TillTotalsCase> {};

TEST_P(TillTotals, FollowTheDocumentType)
{
    const TillTotalsCase& c = GetParam();
    // Starting amounts other than zero, so that adding, subtracting and leaving alone give
    // different results. Cheques is never tendered and has to stay at 1.
    exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, CreditCards = ?, Cheques = ?"), {500.0, 200.0, 1.0});
    // The type is set both in the TempHeader row and in the current header, so the two agree
    // whichever of them a routine reads.
    exec(QStringLiteral("UPDATE TempHeader SET TxTp = ?"), {QLatin1String(c.txTp)});
    CurrentDocument().Header.TxTp = QLatin1String(c.txTp);
    addLine({QStringLiteral("A")});
    if (CurrentDocument().Header.TxTp == QLatin1String("POSCSR")) {
        addPayment(QStringLiteral("CA"), 20);
    } else {
        addPayment(QStringLiteral("CA"), 100);
        addPayment(QStringLiteral("CR"), 50);
    }
    // Runs after the lines and payments are in, so that the header totals take them into account
    // before the document is written.
    ASSERT_TRUE(st_UpdateHeaderTotals());
    ASSERT_TRUE(writeWithUpdates()) << Glob().LastErrorText.toStdString();
    const QSqlRecord t = till();
    EXPECT_DOUBLE_EQ(dbl(t, "Cash"), c.cash);
    EXPECT_DOUBLE_EQ(dbl(t, "CreditCards"), c.cards);
    EXPECT_DOUBLE_EQ(dbl(t, "Cheques"), 1.0);
    EXPECT_EQ(str(t, "LastTxTp"), QLatin1String(c.txTp));
    EXPECT_EQ(str(t, "LastDocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(t, "DTOUser"), QStringLiteral("CASHIER1"));
    EXPECT_EQ(str(t, "DTODate"), QStringLiteral("2024/06/15"));
}

// From 500 cash and 200 cards, POSCSH adds its payments and gives 600 and 250; POSCSR takes 20 out
// of the cash and gives 480; POSASL leaves both amounts alone. The last document type and number
// are recorded in all three cases.
INSTANTIATE_TEST_SUITE_P(Types, TillTotals,
                         ::testing::Values(TillTotalsCase{"POSCSH", 600, 250}, TillTotalsCase{"POSCSR", 480, 200},
                                           TillTotalsCase{"POSASL", 500, 200}),
                         [](const auto& info) { return std::string(info.param.txTp); });

TEST_F(CompletionUpdates, TwoTenderedVouchersAreMarkedPaid)
{
    addVoucher(QStringLiteral("V1"), 10);
    addVoucher(QStringLiteral("V2"), 15);
    // Exists but is not tendered, so it has to keep status U: the update must pick vouchers by the
    // payments of this sale.
    addVoucher(QStringLiteral("V3"), 20);
    addLine({QStringLiteral("A"), 1, 30});
    addPayment(QStringLiteral("VC"), 10, QStringLiteral("V1"));
    addPayment(QStringLiteral("VC"), 15, QStringLiteral("V2"));
    addPayment(QStringLiteral("CA"), 5);
    ASSERT_TRUE(writeWithUpdates()) << Glob().LastErrorText.toStdString();
    for (const char* v : {"V1", "V2"}) {
        const QSqlRecord r = row(QStringLiteral("SELECT * FROM POSVouchers WHERE VoucherNo = ?"), {QLatin1String(v)});
        EXPECT_EQ(str(r, "Status"), QStringLiteral("P")) << v;
        EXPECT_EQ(str(r, "PaidTillNo"), QStringLiteral("03"));
        EXPECT_EQ(str(r, "PaidTxTp"), QStringLiteral("POSCSH"));
        EXPECT_EQ(str(r, "PaidDocNo"), QStringLiteral("0300000042"));
        EXPECT_EQ(str(r, "PaidDate"), QStringLiteral("2024/06/15"));
        EXPECT_EQ(str(r, "Cashed"), QStringLiteral("N"));
    }
    EXPECT_EQ(str(row(QStringLiteral("SELECT Status FROM POSVouchers WHERE VoucherNo = ?"), {QStringLiteral("V3")}),
                  "Status"),
              QStringLiteral("U"));
}

TEST_F(CompletionUpdates, ASaleWithoutVouchersTouchesNoVoucher)
{
    addPayment(QStringLiteral("CA"), 5);
    SqlBatch batch;
    ASSERT_TRUE(scd_CreateDocs(QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("Y"), QStringLiteral("N"),
                               batch, m_rows));
    // The batch already holds the statements for the header and payment, so the test compares
    // sizes instead of expecting an empty batch.
    const int before = batch.size();
    // Having no voucher among the payments is a success that appends nothing, not a failure.
    EXPECT_TRUE(scd_UpdateVouchersPaid(m_rows, batch));
    EXPECT_EQ(batch.size(), before);
}

// The request fields that depend on the code. StockCode and LinkCode do not hold an item here: for
// the POS codes they carry a date and a number.
struct TriggerCase {
    const char* code;
    const char* stockCode;
    const char* linkCode;
    const char* text1;
    const char* text2;
};

class TriggerFields : public CompletionUpdates, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerFields, FollowTheRequestCode)
{
    const TriggerCase& c = GetParam();
    SqlBatch batch;
    // Only appends the request to the batch; the row appears in SVRTrig once the batch is
    // executed. No document has to be stored first.
    ASSERT_TRUE(scd_WriteSvrTrig(QLatin1String(c.code), batch));
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    const QSqlRecord r = row(QStringLiteral("SELECT * FROM SVRTrig"));
    EXPECT_EQ(str(r, "TxTp"), QLatin1String(c.code));
    EXPECT_EQ(str(r, "CO"), QStringLiteral("01"));
    EXPECT_EQ(str(r, "Branch"), QStringLiteral("001"));
    EXPECT_EQ(str(r, "Account"), QStringLiteral("CASH"));
    EXPECT_EQ(str(r, "DocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(r, "TillNo"), QStringLiteral("03"));
    EXPECT_EQ(str(r, "StockCode"), QLatin1String(c.stockCode));
    EXPECT_EQ(str(r, "LinkCode"), QLatin1String(c.linkCode));
    EXPECT_EQ(str(r, "Text1"), QLatin1String(c.text1));
    EXPECT_EQ(str(r, "Text2"), QLatin1String(c.text2));
}

// POSVDS alone also fills the two texts, with the till number and the document type. DEBPMT leaves
// all four fields blank, yet still carries the company, branch, account, document and till checked
// above.
INSTANTIATE_TEST_SUITE_P(Codes, TriggerFields,
                         ::testing::Values(TriggerCase{"POSCSH", "2024/06/15", "7", "", ""},
                                           TriggerCase{"POSWLD", "2024/06/15", "7", "", ""},
                                           TriggerCase{"POSVDS", "2024/06/15", "7", "03", "POSCSH"},
                                           TriggerCase{"DEBPMT", "", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.code); });

TEST_F(CompletionUpdates, ARequestThatDoesNotBuildAddsNothing)
{
    SqlBatch batch;
    // A blank code is refused before anything is appended, so the caller's batch is unchanged, and
    // the reason is left in TriggerRequest().ErrorMessage.
    EXPECT_FALSE(scd_WriteSvrTrig(QString(), batch));
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(TriggerRequest().ErrorMessage, kTrigTxTpBlank);
}

} // namespace
