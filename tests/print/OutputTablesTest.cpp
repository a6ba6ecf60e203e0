// The report output tables filled from a stored document, and a report printed from them.
#include "core/SysParams.h"
#include "print/SysPrintControl.h"
#include "print/SysPrintOutput.h"
#include "print/SysReport.h"
#include "print/screens/PrintScreens.h"
#include "platform/ui/ModalHost.h"
#include "print/screens/REP000.h"
#include "report/PdfProbe.h"
#include "support/TillTestEnv.h"
#include "tilldb/DemoData.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

using namespace till;
using namespace till::test;

namespace {

// Fills the report output tables from stored rows and reads them back with SQL. SetUp stores the
// debtor, the stock items and sale 12345; a test changes parameters, rows or the request and then
// calls fill, which builds the tables and loads them. The order matters, because a change made
// after fill is not seen in the tables.
class OutputTablesTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        exec(QStringLiteral(
            "INSERT INTO DEBMaster (CO, Branch, Account, Name, TradeName, EMail, CORegNo, SaleType, TermFromValue, "
            "LicenseNo) VALUES ('01', '001', 'ACC1', 'Acme', 'Acme Trading', 'a@acme.test', 'REG9', 'CR', 30, "
            "'LIC1')"));
        // b is entered twice and c has MailInv N, so the joined address list must drop the repeat
        // and the contact who does not want invoices: a;b.
        exec(QStringLiteral("INSERT INTO DEBContacts (CO, Branch, Account, Email, MailInv) VALUES "
                            "('01', '001', 'ACC1', 'a@acme.test', 'Y'), ('01', '001', 'ACC1', 'b@acme.test', 'Y'), "
                            "('01', '001', 'ACC1', 'c@acme.test', 'N'), ('01', '001', 'ACC1', 'b@acme.test', 'Y')"));
        exec(QStringLiteral(
            "INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'R1', 'Rita Rep')"));
        // ITEM1 tracks serial numbers and has no link code; ITEM2 is the opposite and has a
        // suggested price of 0. Between them they cover both sides of the code, serial and price
        // choices.
        exec(QStringLiteral(
            "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, Food, Category1, SerialTrack, "
            "SugSell, BinLocation) VALUES ('01', '001', 'ITEM1', '', 'Widget', 'F', 'C1', 'Y', 23, 'B-01'), "
            "('01', '001', 'ITEM2', 'L2', 'Gadget', 'N', 'C2', 'N', 0, '')"));
        header(QStringLiteral("POSCSH"), QStringLiteral("12345"), QStringLiteral("C"));
        line(QStringLiteral("12345"), 1, QStringLiteral("ITEM1"), QString(), 2, 0, 15, QStringLiteral("N"), 10.0);
        line(QStringLiteral("12345"), 2, QStringLiteral("ITEM2"), QStringLiteral("L2"), 0, 10, 15, QStringLiteral("N"),
             1.5);
        line(QStringLiteral("12345"), 3, QStringLiteral("ITEM1"), QString(), 2, 0.25, 0, QStringLiteral("N"), 0);
        payment(QStringLiteral("POSCSH"), QStringLiteral("12345"), 1, QStringLiteral("CA"), QString());
        payment(QStringLiteral("POSCSH"), QStringLiteral("12345"), 2, QStringLiteral("CR"),
                QStringLiteral("4111111111111111"));
        request.PrintTxTp = QStringLiteral("POSCSH");
        request.PrintDocNo = QStringLiteral("12345");
        request.CurrentTxTp = QStringLiteral("POSCSH");
        request.CurrentDocNo = QStringLiteral("12345");
        request.FooterMessage = QStringLiteral("Thank you for shopping");
    }
    // This drop also runs after tests that have already dropped the tables, so
    // sp_Drop_Output_Tables must cope with tables that are not there.
    void TearDown() override
    {
        sp_Drop_Output_Tables();
        TillDbTest::TearDown();
    }
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(sql, values);
        // ASSERT_TRUE leaves only this helper, not the test that called it. After a failed
        // statement the test carries on and may report further errors, so the first one is the one
        // to look at.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // The normal totals (100, 15, 115) and the manual ones (230, 30, 250) differ throughout, so a
    // test can tell from the value alone which set was copied. The status passed in decides
    // between them.
    void header(const QString& txTp, const QString& docNo, const QString& status)
    {
        exec(QStringLiteral(
                 "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Status, Account, Name, Salesrep, TranDate, TranTime, "
                 "TotalExcl, TotalVAT, TotalIncl, Cash, ManTotal, ManVAT, FinalTotal, VATIndicator) "
                 "VALUES ('01', '001', ?, ?, ?, 'ACC1', 'Acme', 'R1', '2026/03/09', '10:11:12', 100, 15, 115, 115, "
                 "230, 30, 250, 'E')"),
             {txTp, docNo, status});
    }
    // Price 20 before and 23 after 15 % VAT are fixed here, as is a balance of 1. The picking slip
    // test relies on that balance when it sets just one line to 0.
    void line(const QString& docNo, int lineNo, const QString& stock, const QString& link, double qty, double lineDisc,
              double vat, const QString& vatInd, double basePrice)
    {
        exec(
            QStringLiteral(
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, LineNo, StockCode, LinkCode, Description1, Quantity, "
                "LineDiscount, VATRate, VATIndicator, BasePrice, PriceExcl, PriceIncl, StockType, QtyBalance) "
                "VALUES ('01', '001', 'POSCSH', ?, ?, ?, ?, 'Line', ?, ?, ?, ?, ?, 20, 23, 'S', 1)"),
            {docNo, lineNo, stock, link, qty, lineDisc, vat, vatInd, basePrice});
    }
    // Each payment carries a switch reply, so the tests can show that the reply does not reach the
    // output table.
    void payment(const QString& txTp, const QString& docNo, int lineNo, const QString& payCode, const QString& card)
    {
        exec(QStringLiteral(
                 "INSERT INTO DOCPayments (CO, Branch, TxTp, DocNo, LineNo, PayCode, CardNo, Amount, Response) "
                 "VALUES ('01', '001', ?, ?, ?, ?, ?, 57.5, '{\"switch\":\"reply\"}')"),
             {txTp, docNo, lineNo, payCode, card});
    }
    // The document as the print queries hold it.
    PrintDocument read(const QString& txTp, const QString& docNo)
    {
        // hasHeader stays false when no header row is found, and the caller then gets an empty
        // header record with whatever lines and payments exist.
        PrintDocument doc;
        TillQuery h(
            QStringLiteral("SELECT * FROM DOCHeader WHERE CO = '01' AND Branch = '001' AND TxTp = ? AND DocNo = ?"),
            {txTp, docNo});
        EXPECT_TRUE(h.open()) << h.error().toStdString();
        if (h.next()) {
            doc.hasHeader = true;
            doc.header = h.record();
        }
        // The outer joins keep a document line even when its stock item, bin or picker is missing;
        // inner joins would silently lose it. The link code is part of the stock match, so a line
        // finds its item only if both codes agree.
        TillQuery l(
            QStringLiteral(
                "SELECT T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, "
                "T1.KitFunction, T1.KitPrint, T1.QtyDecimal, T1.TileItem, T1.SugSell, T1.BinLocation, T1.SuppCode, "
                "T2.Picker, T3.Description AS PickerName FROM DOCDetails T0 "
                "LEFT OUTER JOIN STKMaster T1 ON T1.CO = T0.CO AND T1.Branch = '001' AND T1.StockCode = T0.StockCode "
                "AND T1.LinkCode = T0.LinkCode "
                "LEFT OUTER JOIN STKBinLoc T2 ON T2.CO = T0.CO AND T2.Branch = '001' AND T2.WH = T0.WH "
                "AND T2.BinLoc = T1.BinLocation "
                "LEFT OUTER JOIN SYSCodeMaster T3 ON T3.CO = T0.CO AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker "
                "WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = ? AND T0.DocNo = ? ORDER BY T0.RecID"),
            {txTp, docNo});
        EXPECT_TRUE(l.open()) << l.error().toStdString();
        while (l.next())
            doc.lines << l.record();
        TillQuery p(QStringLiteral("SELECT * FROM DOCPayments WHERE CO = '01' AND Branch = '001' AND TxTp = ? AND "
                                   "DocNo = ? ORDER BY RecID"),
                    {txTp, docNo});
        EXPECT_TRUE(p.open());
        // Payments and lines are read in the order in which they were stored, and the output tests
        // check their rows in that same order.
        while (p.next())
            doc.payments << p.record();
        return doc;
    }
    // Creates the tables afresh on each call, so a test that fills twice must drop them in
    // between. It also expects the account handed back to be ACC1 whatever the result, which suits
    // only documents of that debtor.
    bool fill(const QString& txTp, const QString& docNo)
    {
        EXPECT_TRUE(sp_Create_Output_Tables());
        QString account;
        const bool ok = sp_Create_Load_Output_Table(read(txTp, docNo), request, account);
        EXPECT_EQ(account, QStringLiteral("ACC1"));
        return ok;
    }
    void param(const char* section, int no, const QString& value)
    {
        TParameter p;
        p.ParamCode = QLatin1String(section);
        p.ParamNo = no;
        p.ParamValue = value;
        Glob().TillParamList.append(p);
    }
    // Returns a marker when there is no row, so an expected empty value cannot pass just because
    // the table is empty.
    QString value(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        const QStringList c = column(sql, values);
        return c.isEmpty() ? QStringLiteral("<no row>") : c.first();
    }
    // SetUp prepares this for sale 12345. A test that prints another document must also change the
    // document number in it, not only the arguments of fill.
    PrintOutputRequest request;
};

// Pins the table layout by position. The number of columns and the last column name together catch
// a column that was added, dropped or appended by mistake; a swap in the middle would pass.
TEST(OutputTableContract, ColumnCountsAndOrder)
{
    const auto& t = sp_OutputTables();
    // This has to stop the test, because the loop below indexes the expected list with the size of
    // the real one.
    ASSERT_EQ(t.size(), 6u);
    const std::vector<std::pair<const char*, size_t>> expected{{"PRTINVHDR", 134}, {"PRTINVDET", 70},
                                                               {"PRTINVPAY", 62},  {"PRTINVSER", 11},
                                                               {"PRTINVKIT", 8},   {"PRTVOUCHERS", 18}};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_STREQ(t[i].name, expected[i].first);
        EXPECT_EQ(t[i].columns.size(), expected[i].second) << t[i].name;
    }
    EXPECT_STREQ(t[0].columns.back().name, "Zuridude");
    EXPECT_STREQ(t[1].columns.back().name, "LineNotes");
    EXPECT_STREQ(t[2].columns.back().name, "BPNumber");
}

TEST(OutputTableValues, BarcodeTypeLetterAndMask)
{
    // The code is 61 followed by ten characters. A short number is filled with zeros on the left,
    // giving 61 and 0000012345; from a longer one only the first ten characters are kept.
    EXPECT_EQ(sp_DocBarCodeText(QStringLiteral("12345")), QStringLiteral("610000012345"));
    EXPECT_EQ(sp_DocBarCodeText(QStringLiteral("12345678901")), QStringLiteral("611234567890"));
    EXPECT_EQ(sp_DocTypeLetter(QStringLiteral("Picking Slip")), QStringLiteral("K"));
    // A type without a letter of its own gives an empty string and not a default letter.
    EXPECT_EQ(sp_DocTypeLetter(QStringLiteral("Invoice")), QString());
    // Only digits are replaced. The spaces stay where they were, so the grouping of the number
    // remains readable.
    EXPECT_EQ(sp_MaskedCardNo(QStringLiteral("4111 1111 1111 1234")), QStringLiteral("**** **** **** 1234"));
}

// The broad check of a plain sale. Serial and voucher tables stay empty because this document
// brings nothing for them, and most of the other values can be traced back to one of the rows
// stored in SetUp.
TEST_F(OutputTablesTest, SaleFillsOneHeaderTwoPaymentsThreeLines)
{
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVHDR")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVPAY")), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVDET")), QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVSER")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTVOUCHERS")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT DocBarCode FROM PRTINVHDR")), QStringLiteral("610000012345"));
    EXPECT_EQ(value(QStringLiteral("SELECT TradeName FROM PRTINVHDR")), QStringLiteral("Acme Trading"));
    EXPECT_EQ(value(QStringLiteral("SELECT Email FROM PRTINVHDR")), QStringLiteral("a@acme.test;b@acme.test"));
    EXPECT_EQ(value(QStringLiteral("SELECT SalesrepName FROM PRTINVHDR")), QStringLiteral("Rita Rep"));
    // The sales rep row has no e-mail address, and the column must then be empty rather than hold
    // the debtor's.
    EXPECT_EQ(value(QStringLiteral("SELECT SalesrepEmail FROM PRTINVHDR")), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT Message FROM PRTINVHDR")), QStringLiteral("Thank you for shopping"));
    // One query checks three flags. A NULL in one of them would turn the joined text into NULL, so
    // all three must have been written as N.
    EXPECT_EQ(value(QStringLiteral("SELECT RePrint || RPrt || PrintInCCY FROM PRTINVHDR")), QStringLiteral("NNN"));
    EXPECT_EQ(value(QStringLiteral("SELECT TotalExcl FROM PRTINVHDR")).toDouble(), 100);
    EXPECT_EQ(value(QStringLiteral("SELECT Cash FROM PRTINVHDR")).toDouble(), 115);
    EXPECT_EQ(value(QStringLiteral("SELECT TermFromValue FROM PRTINVHDR")), QStringLiteral("30"));
    // No switch reply and no card number in the clear.
    EXPECT_EQ(column(QStringLiteral("SELECT Response FROM PRTINVPAY ORDER BY RecID")),
              (QStringList{QString(), QString()}));
    EXPECT_EQ(value(QStringLiteral("SELECT CardNo FROM PRTINVPAY WHERE PayCode = 'CR'")),
              QStringLiteral("************1111"));
    // The payment row stores no date or time of its own; the stamp is put together from the
    // header's date and time.
    EXPECT_EQ(value(QStringLiteral("SELECT TimeStamp FROM PRTINVPAY WHERE PayCode = 'CA'")),
              QStringLiteral("2026/03/09 10:11:12"));
    // The code to print is the link code where there is one, and the stock code otherwise.
    EXPECT_EQ(column(QStringLiteral("SELECT PrintCode FROM PRTINVDET ORDER BY RecID")),
              (QStringList{QStringLiteral("ITEM1"), QStringLiteral("L2"), QStringLiteral("ITEM1")}));
    EXPECT_EQ(value(QStringLiteral("SELECT Category0 FROM PRTINVDET WHERE LineNo = 1")), QStringLiteral("F"));
    EXPECT_EQ(value(QStringLiteral("SELECT BinLocation FROM PRTINVDET WHERE LineNo = 1")), QStringLiteral("B-01"));
    EXPECT_EQ(value(QStringLiteral("SELECT SerialTrack FROM PRTINVDET WHERE LineNo = 1")),
              QStringLiteral("N")); // POS 17 off
    EXPECT_EQ(value(QStringLiteral("SELECT SuggSellExcl FROM PRTINVDET WHERE LineNo = 1")).toDouble(), 20);
    EXPECT_EQ(value(QStringLiteral("SELECT SuggSellExcl FROM PRTINVDET WHERE LineNo = 2")).toDouble(), 0);
}

// Ties separate this rounding from the usual one: rounding half up would give 0.13 and 1.73 where
// 0.12 and 1.72 are expected. Changing the rounding would shift printed cents on reports.
TEST_F(OutputTablesTest, UnitDiscountsAndBasePricesRoundHalfToEven)
{
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    // Quantity 0 counts as 1: discount 10 excl, 11.50 incl at 15 %.
    EXPECT_EQ(value(QStringLiteral("SELECT Quantity FROM PRTINVDET WHERE LineNo = 2")).toDouble(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT DiscountExcl FROM PRTINVDET WHERE LineNo = 2")).toDouble(), 10);
    EXPECT_EQ(value(QStringLiteral("SELECT DiscountIncl FROM PRTINVDET WHERE LineNo = 2")).toDouble(), 11.5);
    // The selling price of 20 less the unit discount of 10.
    EXPECT_EQ(value(QStringLiteral("SELECT NettPriceExcl FROM PRTINVDET WHERE LineNo = 2")).toDouble(), 10);
    // 0.25 over 2 is 0.125: the tie goes to the even cent.
    EXPECT_EQ(value(QStringLiteral("SELECT DiscountExcl FROM PRTINVDET WHERE LineNo = 3")).toDouble(), 0.12);
    // 1.5 at 15 % is 1.725: 1.72; 10 at 15 % is 11.50.
    EXPECT_EQ(value(QStringLiteral("SELECT BasePriceIncl FROM PRTINVDET WHERE LineNo = 2")).toDouble(), 1.72);
    EXPECT_EQ(value(QStringLiteral("SELECT BasePriceIncl FROM PRTINVDET WHERE LineNo = 1")).toDouble(), 11.5);
    EXPECT_EQ(value(QStringLiteral("SELECT BasePriceExcl FROM PRTINVDET WHERE LineNo = 1")).toDouble(), 10);
}

// Status M makes the loader take the manual columns. The total before VAT is not stored and has to
// be worked out: 230 - 30 = 200. The cash column takes the final total of 250.
TEST_F(OutputTablesTest, ManualTotalsReplaceTheDocumentTotals)
{
    header(QStringLiteral("POSCSH"), QStringLiteral("M1"), QStringLiteral("M"));
    line(QStringLiteral("M1"), 1, QStringLiteral("ITEM1"), QString(), 1, 0, 15, QStringLiteral("N"), 0);
    request.PrintDocNo = QStringLiteral("M1");
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("M1")));
    EXPECT_EQ(value(QStringLiteral("SELECT TotalExcl FROM PRTINVHDR")).toDouble(), 200);
    EXPECT_EQ(value(QStringLiteral("SELECT TotalIncl FROM PRTINVHDR")).toDouble(), 230);
    EXPECT_EQ(value(QStringLiteral("SELECT TotalVAT FROM PRTINVHDR")).toDouble(), 30);
    EXPECT_EQ(value(QStringLiteral("SELECT Cash FROM PRTINVHDR")).toDouble(), 250);
}

// A payment on account has no detail rows, and that must still count as success. The header and
// payment tables are filled as usual, and the document type "Receipt" is shortened to R.
TEST_F(OutputTablesTest, AccountPaymentHasNoLineRows)
{
    header(QStringLiteral("DEBPMT"), QStringLiteral("P1"), QStringLiteral("C"));
    payment(QStringLiteral("DEBPMT"), QStringLiteral("P1"), 1, QStringLiteral("CA"), QString());
    request.PrintTxTp = QStringLiteral("DEBPMT");
    request.PrintDocNo = QStringLiteral("P1");
    request.PrintDocType = QStringLiteral("Receipt");
    ASSERT_TRUE(fill(QStringLiteral("DEBPMT"), QStringLiteral("P1")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVHDR")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVPAY")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVDET")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT DOCType FROM PRTINVHDR")), QStringLiteral("R"));
}

// Serial numbers are collected only when parameter POS 17 is on and the item itself is tracked.
// SN-X belongs to the same item and debtor but to another document, so it must not be picked up.
TEST_F(OutputTablesTest, SerialNumbersOfTrackedItems)
{
    param("POS", 17, QStringLiteral("Y"));
    exec(QStringLiteral(
        "INSERT INTO STKSerialMst (CO, Branch, StockCode, LinkCode, SerialNo, DebAccount, DebDocNo, DocTxTp) VALUES "
        "('01', '001', 'ITEM1', '', 'SN-1', 'ACC1', '12345', 'POSCSH'), "
        "('01', '001', 'ITEM1', '', 'SN-2', 'ACC1', '12345', 'POSCSH'), "
        "('01', '001', 'ITEM1', '', 'SN-X', 'ACC1', '99999', 'POSCSH')"));
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    // The numbers are joined with a carriage return, which puts each on a line of its own inside a
    // single report field.
    EXPECT_EQ(value(QStringLiteral("SELECT Descriptions FROM PRTINVDET WHERE LineNo = 1")),
              QStringLiteral("SN-1\rSN-2"));
    EXPECT_EQ(value(QStringLiteral("SELECT SerialCount FROM PRTINVDET WHERE LineNo = 1")), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT SerialTrack FROM PRTINVDET WHERE LineNo = 1")), QStringLiteral("Y"));
    // ITEM2 is not tracked, so its count is 0 even though the parameter is on.
    EXPECT_EQ(value(QStringLiteral("SELECT SerialCount FROM PRTINVDET WHERE LineNo = 2")), QStringLiteral("0"));
}

// Fills the tables twice, without and with TIL 122, to show that the stored picture alone is not
// enough.
TEST_F(OutputTablesTest, LineImagesOnlyWithTil122)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    // QImage::save needs a device that is open for writing, so the buffer is opened first.
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    exec(QStringLiteral("INSERT INTO STKMstImages (CO, StockCode, ImageData) VALUES ('01', 'ITEM1', ?)"), {png});
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVDET WHERE ImageLine IS NULL")), QStringLiteral("3"));
    // The tables have to go before the second fill creates them again.
    sp_Drop_Output_Tables();
    param("TIL", 122, QStringLiteral("Y"));
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVDET WHERE ImageLine IS NULL")), QStringLiteral("1"));
    TillQuery q(QStringLiteral("SELECT ImageLine FROM PRTINVDET WHERE LineNo = 1"), {});
    ASSERT_TRUE(q.first());
    // The picture must arrive byte for byte, without being decoded and saved again.
    EXPECT_EQ(q.bytes(QStringLiteral("ImageLine")), png);
}

// The number has 34 characters. The payment table keeps the first 15 and the header table keeps
// them all, so the cut depends on the width of each column. A value that is too long is shortened
// and does not make the load fail.
TEST_F(OutputTablesTest, LongValuesAreCutToTheirColumns)
{
    const QString longNo = QStringLiteral("DOC-") + QString(30, QLatin1Char('9'));
    header(QStringLiteral("POSCSH"), longNo, QStringLiteral("C"));
    payment(QStringLiteral("POSCSH"), longNo, 1, QStringLiteral("CA"), QString());
    line(longNo, 1, QStringLiteral("ITEM1"), QString(), 1, 0, 15, QStringLiteral("N"), 0);
    request.PrintDocNo = longNo;
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), longNo));
    EXPECT_EQ(value(QStringLiteral("SELECT DocNo FROM PRTINVPAY")), longNo.left(15));
    EXPECT_EQ(value(QStringLiteral("SELECT DocNo FROM PRTINVHDR")), longNo);
    // The barcode takes the first ten characters as they are, letters and dash included: 61 and
    // DOC-999999.
    EXPECT_EQ(value(QStringLiteral("SELECT DocBarCode FROM PRTINVHDR")), QStringLiteral("61DOC-999999"));
}

// The stored text separates its parts with #br and has the name first. The output puts the card
// number before the name, uses carriage returns and leaves a blank line ahead of the two messages,
// whose labels are dropped.
TEST_F(OutputTablesTest, LoyaltyTextWhenCo93IsOn)
{
    exec(QStringLiteral("UPDATE DOCHeader SET UField3 = ? WHERE DocNo = '12345'"),
         {QStringLiteral("Name: Jo#brCard number: 777#brBalance: 12.50#brMessage1: Hello#brMessage2: Bye")});
    param("CO", 93, QStringLiteral("Y"));
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    EXPECT_EQ(value(QStringLiteral("SELECT Zuridude FROM PRTINVHDR")),
              QStringLiteral("Zuridude Rewards \rCard Number: 777\rName: Jo\rBalance: 12.50\r\rHello\rBye"));
}

// Calls the loader directly, because fill expects an account to come back. The missing debtor must
// be found before the header row is written: the dialog is shown, the result is false and the
// header table stays empty.
TEST_F(OutputTablesTest, MissingDebtorStopsWithPrt100)
{
    exec(QStringLiteral("DELETE FROM DEBMaster"));
    sp_Create_Output_Tables();
    QString account;
    EXPECT_FALSE(
        sp_Create_Load_Output_Table(read(QStringLiteral("POSCSH"), QStringLiteral("12345")), request, account));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, QStringLiteral("PRT-100"));
    EXPECT_TRUE(d->message.contains(QLatin1String("Debtor account \"ACC1\" NOT FOUND.")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRTINVHDR")), QStringLiteral("0"));
}

// A query that cannot be opened proves that the tables are gone. If they were only emptied, it
// would open and return 0.
TEST_F(OutputTablesTest, TablesAreGoneAfterTheDrop)
{
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    sp_Drop_Output_Tables();
    for (const char* t : {"PRTINVHDR", "PRTINVDET", "PRTINVPAY", "PRTINVSER", "PRTINVKIT", "PRTVOUCHERS"}) {
        TillQuery q(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t), {});
        EXPECT_FALSE(q.open()) << t;
    }
}

// Runs the whole path from stored rows through the output tables and a report template to a PDF.
// The lines are tied to the header by DocNo, and the footer reads the card payment from a third
// query.
TEST_F(OutputTablesTest, ATaxInvoiceDefinitionPrintsTheFilledTables)
{
    const QByteArray layout = R"J({"format": "BrevantReportLayout", "version": 1, "bands": [
      {"type": "detail", "pipeline": "SQL01", "height": 30, "elements": [
        {"type": "expression", "width": 100, "expression": "'Invoice ' & SQL01.DocNo & ' for ' & SQL01.TradeName"},
        {"type": "barcode", "y": 8, "width": 70, "height": 18, "expression": "SQL01.DocBarCode"}]},
      {"type": "detail", "pipeline": "SQL02", "master": "SQL01", "linkMaster": ["DocNo"], "linkDetail": ["DocNo"], "height": 6, "elements": [
        {"type": "field", "width": 30, "field": "SQL02.PrintCode"},
        {"type": "field", "x": 100, "width": 30, "field": "SQL02.DiscountIncl", "format": "0.00"}]},
      {"type": "reportFooter", "height": 8, "elements": [
        {"type": "expression", "width": 150, "expression": "'Paid by ' & SQL03.PayCode & ' ' & SQL03.CardNo"}]}]})J";
    SqlBatch b;
    // The three queries name their tables with ##, with # and with no prefix at all, and each of
    // them must reach the tables that fill has created.
    b.add(SqlInsert(QStringLiteral("SysRepTemplates"))
              .set(QStringLiteral("Suite"), QStringLiteral("BREVANT"))
              .set(QStringLiteral("RepName"), QStringLiteral("INV01"))
              .set(QStringLiteral("Description"), QStringLiteral("Tax Invoice"))
              .set(QStringLiteral("ReportTemplate"), layout)
              .set(QStringLiteral("SQL01"), QStringLiteral("SELECT * FROM ##PRTINVHDR"))
              .set(QStringLiteral("SQL02"), QStringLiteral("SELECT * FROM #PRTINVDET ORDER BY LineNo"))
              .set(QStringLiteral("SQL03"), QStringLiteral("SELECT * FROM PRTINVPAY WHERE PayCode = 'CR'")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("INV01");
    viewer.xOutPutType = QStringLiteral("P");
    viewer.xAccount = QStringLiteral("ACC1");
    viewer.xDocNo = QStringLiteral("12345");
    viewer.show();
    // Lets the viewer do the work it has queued. Without this the dialog check and the closing
    // step would run before the report does.
    QCoreApplication::processEvents();
    // The message after the check is evaluated only if the check fails, so the null pointer is not
    // followed when no dialog was shown.
    ASSERT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr)
        << ScriptedDialogs::last()->message.toStdString();
    // Fires the close timer by hand, so the test does not have to wait for it.
    viewer.closeTimer()->fire();
    const QString text = pdfText(viewer.xPDFLocation);
    // The texts must appear in this order. 11.50 is the discount on the L2 line, so it has to come
    // before the second ITEM1, and the card number in the footer is still masked.
    EXPECT_TRUE(inOrder(text, {QStringLiteral("Invoice 12345 for Acme Trading"), QStringLiteral("ITEM1"),
                               QStringLiteral("L2"), QStringLiteral("11.50"), QStringLiteral("ITEM1"),
                               QStringLiteral("Paid by CR ************1111")}))
        << text.toStdString();
    EXPECT_TRUE(pdfSymbols(viewer.xPDFLocation, 1).contains(QLatin1String("CODE-128:610000012345")));
}

// Starts one level higher than the other report tests: no table is filled here and no viewer is
// opened directly. sp_PrintControl has to find the form for the document type, build the tables,
// open the viewer and clean up afterwards.
TEST_F(OutputTablesTest, TheDispatcherPrintsARoutedReportFormThroughTheViewer)
{
    SqlBatch b;
    demo::demoReportRows(b);
    b.add(QStringLiteral("INSERT INTO SysForms (FormCode, FormName, ReportName, DirectPrint) VALUES ('TAXINV', "
                         "'Invoice', 'TAXINV', 'P')"),
          {});
    // Ties document type POSCSH to the form TAXINV with one copy, which is why exactly one viewer
    // is expected below. The form row before it leads on to the report of the same name.
    b.add(
        QStringLiteral(
            "INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', 'POSCSH', 'TAXINV', 1)"),
        {});
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    sfg_InstallPrintScreens();
    int viewers = 0;
    ui::setModalHandler([&viewers](QDialog& d) {
        // The cast is unchecked and holds only as long as the report viewer is the one dialog that
        // is opened modally during this run.
        auto& viewer = static_cast<TfrmREP000&>(d);
        EXPECT_EQ(viewer.xRepName, QStringLiteral("TAXINV"));
        EXPECT_EQ(viewer.xModCode, QStringLiteral("TIL"));
        EXPECT_EQ(viewer.xAccount, QStringLiteral("ACC1"));
        viewer.show();
        QCoreApplication::processEvents();
        viewer.closeTimer()->fire();
        ++viewers;
        return 0;
    });
    // The print control is shared between tests, so it is reset before the document is named.
    PrintCtl() = TPrintControl{};
    PrintCtl().PrintTxTp = QStringLiteral("POSCSH");
    PrintCtl().PrintDocNo = QStringLiteral("12345");
    EXPECT_TRUE(sp_PrintControl());
    // The handler refers to a local variable of this test, so it must be taken out before the test
    // ends. The report runner is cleared with it, so later tests do not print through this setup.
    ui::setModalHandler({});
    sr_SetReportRunner({});
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr)
        << ScriptedDialogs::last()->message.toStdString();
    // The viewer no longer exists at this point, so the location of the PDF is taken from the
    // report request.
    const QString text = pdfText(ReportRequest().PDFLocation);
    EXPECT_TRUE(inOrder(text, {QStringLiteral("TAX INVOICE"), QStringLiteral("No. 12345"), QStringLiteral("ITEM1")}))
        << text.toStdString();
    TillQuery gone(QStringLiteral("SELECT COUNT(*) FROM PRTINVHDR"), {});
    EXPECT_FALSE(gone.open()); // the output tables are dropped after the run
}

} // namespace

namespace {

// Prints the supplied demo template instead of one written for the test, so a change to the output
// columns that breaks that template shows up here. Unlike the dispatcher test, it fills the tables
// and drives the viewer itself.
TEST_F(OutputTablesTest, TheDemoTaxInvoicePrintsAStoredDocument)
{
    SqlBatch b;
    demo::demoReportRows(b);
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    // The company name is not in the stored document. It is set before the fill so that it can
    // appear at the top of the page.
    Glob().CompanyDetails.COName = QStringLiteral("Brevant Demo Stores");
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("TAXINV");
    viewer.xOutPutType = QStringLiteral("P");
    viewer.xAccount = QStringLiteral("ACC1");
    viewer.xDocNo = QStringLiteral("12345");
    viewer.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr)
        << ScriptedDialogs::last()->message.toStdString();
    viewer.closeTimer()->fire();
    const QString text = pdfText(viewer.xPDFLocation);
    EXPECT_TRUE(inOrder(text, {QStringLiteral("Brevant Demo Stores"), QStringLiteral("TAX INVOICE"),
                               QStringLiteral("No. 12345"), QStringLiteral("ACC1 - Acme"), QStringLiteral("ITEM1"),
                               QStringLiteral("L2"), QStringLiteral("TOTAL"), QStringLiteral("115.00"),
                               QStringLiteral("FIFTEEN RANDS ONLY"), QStringLiteral("Thank you for shopping"),
                               QStringLiteral("Page 1 of 1")}))
        << text.toStdString();
    const QStringList symbols = pdfSymbols(viewer.xPDFLocation, 1);
    EXPECT_TRUE(symbols.contains(QLatin1String("CODE-128:610000012345")))
        << symbols.join(QLatin1Char('|')).toStdString();
    // The QR code joins the barcode text and the document total with a semicolon, and the total is
    // written without decimals: 115.
    EXPECT_TRUE(symbols.contains(QLatin1String("QR-Code:610000012345;115")))
        << symbols.join(QLatin1Char('|')).toStdString();
}

} // namespace

namespace {

TEST_F(OutputTablesTest, PickingSlipLeavesOutLinesWithNothingToPick)
{
    exec(QStringLiteral("UPDATE DOCDetails SET QtyBalance = 0 WHERE LineNo = 2"));
    request.FormTxTp = QStringLiteral("DEBPIK");
    request.CurrentTxTp = QStringLiteral("DEBSOR");
    request.PrintDocType = QStringLiteral("Picking Slip");
    // Set before the fill, because the lines to leave out are chosen while the tables are being
    // loaded.
    param("USER", 97, QStringLiteral("Y"));
    ASSERT_TRUE(fill(QStringLiteral("POSCSH"), QStringLiteral("12345")));
    EXPECT_EQ(column(QStringLiteral("SELECT LineNo FROM PRTINVDET ORDER BY RecID")),
              (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(value(QStringLiteral("SELECT DOCType FROM PRTINVHDR")), QStringLiteral("K"));
}

} // namespace
