// The till receipts ("SLIP1", "SLIP12") printed through the dispatcher to the capture printer.
#include "PrintTestSupport.h"

#include "core/SqlBatch.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "print/SysPrintControl.h"
#include "print/SysPrtSlip01.h"
#include "print/SysPrtSlip12.h"
#include "print/SysSlip.h"
#include "print/TillReceiptParts.h"
#include "support/EscPosReader.h"
#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"

// Readable texts in failure messages.
#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// The sale and the return that SetUp writes. Several checks look a document up by its number
// alone, so the two numbers must differ.
const QString kSale = QStringLiteral("0100042");
const QString kReturn = QStringLiteral("0200007");

// Gives a test a database with one sale and one return, the globals that a receipt reads, and a
// capture printer in place of a real one. A test typically changes a row or a parameter, prints
// through the dispatcher and reads the captured job back as lines. The six sale lines differ on
// purpose: a discounted item, a split pack, a kit, a weighed item, a returned empty and a free
// item.
class TillReceipt : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // printer to send to.
        ASSERT_TRUE(capture.isListening());
        // The defaults outlive the fixture; TearDown puts them back.
        sp_SetDefaultPrintTimeouts(testTimeouts());
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        g.SessionPrinter = capture.destination();
        // The full row width. The rows of dashes, dots and equals signs expected below are 39
        // characters because of it.
        g.SlipLineWidth = 39;
        // The width in which the title is centred; ReceiptTitle changes it.
        g.SlipItemWidth = 28;
        // 44 characters, longer than a row, so that the cut at 39 is tested. The cut falls just
        // after a blank, which is why the expected row ends in one.
        g.CompanyDetails.COName = QStringLiteral("Brevant Demo Stores (Pty) Ltd Holdings Group");
        g.CompanyDetails.CORegNo = QStringLiteral("2001/123/07");
        g.CompanyDetails.COVATNo = QStringLiteral("4123456789");
        g.BranchDetails.BRBusAddress1 = QStringLiteral("12 Main Road");
        g.BranchDetails.BRBusAddress3 = QStringLiteral("Springfield");
        g.BranchDetails.BRTel = QStringLiteral("011 555 0101");
        g.BranchDetails.BREMail = QStringLiteral("shop@brevant.test");
        // The lengths are passed because the "off" sequence holds NUL bytes, at which a
        // constructor without a length would stop. The "on" sequences follow the same pattern.
        g.PrtReverseBoldOn = QByteArray("\x1d\x42\x01\x1b\x45\x01", 6);
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        g.PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);
        // The print state is global, so it is emptied to keep a document or a reprint flag of an
        // earlier test out of this one.
        PrintCtl() = TPrintControl{};
        // The blanks after the name, and those around the descriptions and the rep's name below,
        // are there to show that the receipt trims them: the row must read "03/Mary".
        exec(QStringLiteral(
            "INSERT INTO POSTillMaster (CO, Branch, TillNo, Name) VALUES ('01', '001', '03', 'Mary   ')"));
        exec(QStringLiteral(
            "INSERT INTO SysTxTp (TxTp, TxTpDesc) VALUES ('POSCSH', 'Cash Sale  '), ('POSCSR', 'Cash Return'), "
            "('POSASL', 'Account Sale'), ('DEBPMT', 'Account Payment')"));
        exec(QStringLiteral(
            "INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'R1', ' Rita Rep '), "
            "('01', '001', 'R2', 'Sam')"));
        exec(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES ('SLIP1', ''), ('SLIP12', '')"));
        // The closing message. The routes written by route() refer to it by module TIL and code T.
        exec(QStringLiteral("INSERT INTO SYSMESSAGE (CO, Branch, ModCode, MsgCode, MSGTEXT) VALUES "
                            "('01', '001', 'TIL', 'T', 'Thank you for shopping')"));
        route(QStringLiteral("SLIP1"));
        exec(QStringLiteral(
            "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, QtyDecimal, KitPrint) VALUES "
            "('01', '001', 'ITEM1', '', 'Widget', 0, ''), ('01', '001', 'KIT1', '', 'Braai pack', 0, 'Y'), "
            "('01', '001', 'NUT', '', 'Nut M8 with a very long description for kits', 0, ''), "
            "('01', '001', 'BOLT', '', 'Bolt M8', 0, ''), ('01', '001', 'MINCE', '', 'Mince', 3, ''), "
            "('01', '001', 'EMPTY', '', 'Crate', 0, '')"));
        // Quantities for one kit: the sale sells one, so its rows print as 2.00 and 1.50.
        exec(
            QStringLiteral("INSERT INTO STKKitMaster (CO, Branch, StockCode, KITStockCode, KITLinkCode, KitQty) VALUES "
                           "('01', '001', 'KIT1', 'NUT', '', 2), ('01', '001', 'KIT1', 'BOLT', '', 1.5)"));
        // The amounts fit together: 114.98 less 0.03 rounding is 114.95, paid with 100 cash and
        // 14.95 by card. With 5.05 change the tendered sum is 120. ScanUser starts as ANN so that
        // a test can tell a sale that was marked from one that was left alone.
        header(QStringLiteral("POSCSH"), kSale,
               {{"Account", "CASH"},
                {"Name", "Cash Customer"},
                {"Reference", " PO-7 "},
                {"TotalExcl", 100},
                {"TotalVAT", 15},
                {"TotalIncl", 114.98},
                {"TotalLineDisc", 4.6},
                {"RoundingDown", 0.03},
                {"Tendered", 120},
                {"TenderChange", 5.05},
                {"Cash", 100},
                {"CreditCards", 14.95},
                {"ScanUser", "ANN"}});
        // 2 x 23.00 is 46.00, less 10% (4.60) leaves 41.40. The line's rep is R2 while the header
        // has R1, so the two kinds of rep row can't be confused.
        line(QStringLiteral("POSCSH"), kSale, 1,
             {{"StockCode", "ITEM1"},
              {"Description1", "Widget"},
              {"StockType", "S"},
              {"Quantity", 2},
              {"PriceIncl", 23},
              {"LineTotalIncl", 41.4},
              {"VATRate", 15},
              {"DiscountType", "P"},
              {"DiscountValue", 10},
              {"LineDiscount", 4.6},
              {"Barcode", "6001234567890"},
              {"PackSize", "EA"},
              {"Units", "6"},
              {"Salesrep", "R2"}});
        // The stored quantity is 0.5, but the receipt shows and counts the 3 split units: 3 x 2.30
        // is 6.90. A barcode is set although a split line must not print one, and the rate of 7.5
        // tests a percentage that isn't whole.
        line(QStringLiteral("POSCSH"), kSale, 2,
             {{"StockCode", "SPLIT"},
              {"Description1", "Cola single"},
              {"StockType", "S"},
              {"Quantity", 0.5},
              {"PriceIncl", 6.9},
              {"LineTotalIncl", 6.9},
              {"VATRate", 7.5},
              {"SplitCode", 800006},
              {"SplitQty", 3},
              {"SplitPriceExcl", 2},
              {"SplitPriceIncl", 2.3},
              {"VATIndicator", "I"},
              {"Barcode", "600999"},
              {"Promotion", "Y"},
              {"PromotionType", "V"},
              {"PromotionCode", "VAR01"}});
        // The kit's own row is followed by its parts from STKKitMaster.
        line(QStringLiteral("POSCSH"), kSale, 3,
             {{"StockCode", "KIT1"},
              {"Description1", "Braai pack"},
              {"StockType", "K"},
              {"Quantity", 1},
              {"PriceIncl", 30},
              {"LineTotalIncl", 30},
              {"VATRate", 15}});
        // 0.750 x 80.00 is 60.00, and this is the one line of the sale with a weight. It has Units
        // but no PackSize, the case in which a stray "-1" could follow the item code.
        line(QStringLiteral("POSCSH"), kSale, 4,
             {{"StockCode", "MINCE"},
              {"Description1", "Mince"},
              {"StockType", "S"},
              {"Quantity", 0.75},
              {"PriceIncl", 80},
              {"LineTotalIncl", 60},
              {"VATRate", 15},
              {"Weight", 0.75},
              {"Units", "1"}});
        // The negative price makes the line -3.00. Its quantity of 2 goes to the returns of the
        // first layout and to the items of the second.
        line(QStringLiteral("POSCSH"), kSale, 5,
             {{"StockCode", "EMPTY"},
              {"Description1", "Crate"},
              {"StockType", "E"},
              {"Quantity", 2},
              {"PriceIncl", -1.5},
              {"LineTotalIncl", -3},
              {"VATRate", 15}});
        // No price or total is given: the line prints as free stock but still counts as an item.
        line(QStringLiteral("POSCSH"), kSale, 6,
             {{"StockCode", "FREE"},
              {"Description1", "Free sauce"},
              {"StockType", "S"},
              {"Quantity", 1},
              {"FreeLineInd", "Y"},
              {"VATRate", 15}});

        // ScanUser isn't set here, so the mark found after a reprint can only come from printing.
        header(QStringLiteral("POSCSR"), kReturn,
               {{"Account", "CASH"}, {"Name", "Cash Customer"}, {"TotalExcl", 20}, {"TotalVAT", 3}, {"TotalIncl", 23}});
        line(QStringLiteral("POSCSR"), kReturn, 1,
             {{"StockCode", "ITEM1"},
              {"Description1", "Widget"},
              {"StockType", "S"},
              {"Quantity", 1},
              {"PriceIncl", 23},
              {"LineTotalIncl", 23},
              {"VATRate", 15}});
    }
    void TearDown() override
    {
        // Puts the default timeouts back for tests that run later in the same process.
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts());
        TillDbTest::TearDown();
    }
    // Binds the values to the ? marks in order. ASSERT_TRUE returns from this helper alone, so
    // after a failed statement the test is marked as failed but runs on.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        SqlStatement st(sql);
        for (const QVariant& v : values)
            st.bind(v);
        SqlBatch b;
        b.add(st);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString() << "\n" << sql.toStdString();
    }
    void route(const QString& form, int copies = 1)
    {
        // Removes the routes that SetUp wrote, so a test can call this again with another form or
        // number of copies and have just the new one in force.
        exec(QStringLiteral("DELETE FROM SYSDefForms"));
        for (const char* t : {"POSCSH", "POSCSR", "POSASL", "DEBPMT"})
            exec(QStringLiteral(
                     "INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode) "
                     "VALUES ('01', '', ?, ?, ?, 'TIL', 'T')"),
                 {QLatin1String(t), form, copies});
    }
    using Columns = std::initializer_list<std::pair<const char*, QVariant>>;
    // Puts the key columns before the caller's columns and writes one ? for each name, so names
    // and values must stay in step. Table and column names go into the text itself because a ? can
    // stand only for a value.
    void insert(const char* table, const QVariantList& keys, const QStringList& keyNames, Columns columns)
    {
        QStringList names = keyNames;
        QVariantList values = keys;
        for (const auto& [name, value] : columns) {
            names << QLatin1String(name);
            values << value;
        }
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(QLatin1String(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             values);
    }
    void header(const QString& txTp, const QString& docNo, Columns columns)
    {
        // Date, time, till and rep are fixed because the expected files and rows contain them, as
        // in "2026/03/09 10:11:12 [Monday]".
        insert("DOCHeader",
               {QStringLiteral("01"), QStringLiteral("001"), txTp, docNo, QStringLiteral("2026/03/09"),
                QStringLiteral("10:11:12"), QStringLiteral("03"), QStringLiteral("R1")},
               {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("TxTp"), QStringLiteral("DocNo"),
                QStringLiteral("TranDate"), QStringLiteral("TranTime"), QStringLiteral("TillNo"),
                QStringLiteral("SalesRep")},
               columns);
    }
    // SetUp uses the numbers 1 to 6 on the sale and 1 on the return; lines that tests add take
    // higher ones.
    void line(const QString& txTp, const QString& docNo, int no, Columns columns)
    {
        insert("DOCDetails", {QStringLiteral("01"), QStringLiteral("001"), txTp, docNo, no},
               {QStringLiteral("CO"), QStringLiteral("Branch"), QStringLiteral("TxTp"), QStringLiteral("DocNo"),
                QStringLiteral("LineNo")},
               columns);
    }
    void param(const char* code, int no, const QString& value)
    {
        // Appends and doesn't replace: a second call with the same code and number leaves two
        // entries in the list.
        Glob().TillParamList.append(TParameter{QLatin1String(code), no, QString(), value});
    }
    // Sets the document, line order and reprint flag in the global print state and then runs the
    // dispatcher. The flag is written on each call, so a reprint doesn't carry over to the next
    // print of the same test.
    bool print(const QString& txTp, const QString& docNo, bool reprint = false)
    {
        PrintCtl().PrintTxTp = txTp;
        PrintCtl().PrintDocNo = docNo;
        PrintCtl().PrintLineOrder = QStringLiteral("8");
        PrintCtl().PrintIsReprint = reprint;
        return sp_PrintControl();
    }
    QByteArray job(int n = 0)
    {
        // Waits for the job to arrive before reading it. If it doesn't come in time the test fails
        // here, and value() gives an empty job instead of reading past the end of the list.
        EXPECT_TRUE(capture.waitForJobs(n + 1));
        return capture.jobs().value(n);
    }
    QStringList printed(const QString& txTp = QStringLiteral("POSCSH"), const QString& docNo = kSale,
                        bool reprint = false)
    {
        // Counting the earlier jobs first lets a test print several times and read the right one:
        // the second call finds one job and reads index 1.
        const int before = int(capture.jobs().size());
        EXPECT_TRUE(print(txTp, docNo, reprint)) << Glob().LastErrorText.toStdString();
        return sfgt_ReadEscPos(job(before)).lines();
    }
    static std::string dump(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }
    QString scanUser(const QString& docNo = kSale)
    {
        // Searches by document number alone and gives an empty text when there is no such row.
        return column(QStringLiteral("SELECT ScanUser FROM DOCHeader WHERE DocNo = ?"), {docNo}).value(0);
    }
    // GoogleTest builds a new fixture for each test, so the job numbers start at 0 every time.
    CapturePrinter capture;
};

TEST_F(TillReceipt, ACashSaleIsByteForByteAndMarkedPreScanned)
{
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), kSale)) << Glob().LastErrorText.toStdString();
    const QByteArray bytes = job();
    expectGolden(QStringLiteral("till-receipt-cash-sale.bin"), bytes);
    // Printing puts PRESCAN in place of ANN and leaves the scan date and time empty.
    EXPECT_EQ(
        column(QStringLiteral("SELECT ScanUser || '|' || ScanDate || '|' || ScanTime FROM DOCHeader WHERE DocNo = ?"),
               {kSale}),
        QStringList{QStringLiteral("PRESCAN||")});
    const EscPosSlip slip = sfgt_ReadEscPos(bytes);
    ASSERT_EQ(slip.commands(QStringLiteral("barcode")).size(), 1);
    // The symbol's data ends in the document number, 0100042.
    EXPECT_EQ(slip.commands(QStringLiteral("barcode")).first().data, QByteArray("610000100042"));
}

TEST_F(TillReceipt, TheSaleReadsAsLaidOut)
{
    // Rows are looked up by their full text, blanks included, so alignment is checked but their
    // order isn't.
    const QStringList l = printed();
    const auto has = [&l](const char* text) { return l.contains(QString::fromLatin1(text)); };
    EXPECT_TRUE(has("        TAX INVOICE        ")) << dump(l);
    // The 44-character name cut to the 39 of a row; the blank at the end belongs to the cut.
    EXPECT_TRUE(has("Brevant Demo Stores (Pty) Ltd Holdings "));
    EXPECT_TRUE(has("Tel  : 011 555 0101"));
    EXPECT_TRUE(has("EMail: shop@brevant.test"));
    EXPECT_TRUE(has("CO Reg No.  : 2001/123/07"));
    EXPECT_TRUE(has("Date        : 2026/03/09 10:11:12 [Monday]"));
    EXPECT_TRUE(has("Till No.    : 03/Mary"));
    EXPECT_TRUE(has("SalesRep    : R1/Rita Rep"));
    EXPECT_TRUE(has("Transaction : Cash Sale"));
    EXPECT_TRUE(has("Reference   : PO-7"));
    // The quantity "*2*" centred in 8: two blanks each side.
    EXPECT_TRUE(has("  *2*   x 23.00     [15%]        41.40  "));
    EXPECT_TRUE(has("Item Code : ITEM1       EA-6"));
    // No pack size: no "-1" that reads as a count of minus one.
    EXPECT_TRUE(has("Item Code : MINCE")) << dump(l);
    EXPECT_TRUE(has("Discount Perc    10.00%  4.60"));
    EXPECT_TRUE(has("BARCODE: 6001234567890"));
    // A split line: its whole units, the price with VAT and no barcode row.
    EXPECT_TRUE(has("Item Code : SPLIT      [800006]"));
    // 3 x 2.30 is 6.90. A rate that isn't whole shows two decimals, where 15 shows none, and the V
    // is the line's promotion type.
    EXPECT_TRUE(has("  *3*   x 2.30      [7.50%]         6.90 [V]"));
    EXPECT_FALSE(has("BARCODE: 600999"));
    EXPECT_TRUE(has("      1.000 x 30.00             30.00  "));
    EXPECT_TRUE(has("     **>> KIT PROMOTION ITEMS <<**     "));
    EXPECT_TRUE(has("1.50 x Bolt M8"));
    // The description alone is cut to 39 characters, before the quantity goes in front, so the
    // whole row is longer than 39.
    EXPECT_TRUE(has("2.00 x Nut M8 with a very long description for"));
    EXPECT_TRUE(has("*0.750* x 80.00     [15%]        60.00  "));
    EXPECT_TRUE(has("              ** RETURNED EMPTY ITEM **"));
    EXPECT_TRUE(has("** PROMOTION FREE STOCK : 1.000"));
    EXPECT_TRUE(has("        T O T A L.........:     114.98"));
    // 114.98 less the 0.03 rounded down.
    EXPECT_TRUE(has("        Rounded Total.....:     114.95"));
    // The cash handed over, not the cash kept: 100.00 plus the 5.05 change.
    EXPECT_TRUE(has("Cash...............:       105.05"));
    EXPECT_TRUE(has("Change Given.......:         5.05"));
    // Items: 2 + 3 + 1 + 0.75 + 1 rounds to 8; the two empties are returns.
    EXPECT_TRUE(has("Total Items   :    *8*   "));
    EXPECT_TRUE(has("Total Returns :    *2*   "));
    EXPECT_TRUE(has("Total Weight  :    0.750"));
    EXPECT_TRUE(has("Thank you for shopping"));
    EXPECT_FALSE(has("Rep  : R2/Sam")); // USER 15 is not "Y"
}

TEST_F(TillReceipt, ACreditNoteReprintIsByteForByte)
{
    ASSERT_TRUE(print(QStringLiteral("POSCSR"), kReturn, true)) << Glob().LastErrorText.toStdString();
    const QByteArray bytes = job();
    expectGolden(QStringLiteral("till-receipt-credit-note-reprint.bin"), bytes);
    const EscPosSlip slip = sfgt_ReadEscPos(bytes);
    EXPECT_TRUE(slip.lines().contains(QStringLiteral(" TAX CREDIT-NOTE - REPRINT "))) << dump(slip.lines());
    EXPECT_TRUE(slip.commands(QStringLiteral("barcode")).isEmpty()); // no symbol on a re-print
    // A reprint marks the document as well, although it prints no symbol.
    EXPECT_EQ(scanUser(kReturn), QStringLiteral("PRESCAN"));
}

struct TitleCase {
    const char* txTp;
    bool reprint;
    int titleWidth;
    const char* title;
};
class ReceiptTitle : public TillReceipt, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ReceiptTitle, IsCentredInTheTitleWidth)
{
    const TitleCase& c = GetParam();
    // Must come before the print, since it replaces the 28 from SetUp.
    Glob().SlipItemWidth = c.titleWidth;
    const QString txTp = QLatin1String(c.txTp);
    // The document must exist under the type printed, and SetUp writes the return as POSCSR and
    // the sale as POSCSH.
    const QStringList l = printed(txTp, txTp == QLatin1String("POSCSR") ? kReturn : kSale, c.reprint);
    // Stops before l.at(0), which must not be called on an empty list.
    ASSERT_GT(l.size(), 1);
    EXPECT_EQ(l.at(0), QLatin1String(c.title)) << dump(l);
}

// The spare width is halved and rounded down, with the same blanks on both sides. "TAX INVOICE"
// has 11 characters: 28 - 11 = 17, so 8 each side and a row of 27. The reprint title of 21 gets 3
// each side, the credit note's 25 gets 1, and at width 25 it gets none.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptTitle,
                         ::testing::Values(TitleCase{"POSCSH", false, 28, "        TAX INVOICE        "},
                                           TitleCase{"POSCSH", true, 28, "   TAX INVOICE - REPRINT   "},
                                           TitleCase{"POSCSR", true, 28, " TAX CREDIT-NOTE - REPRINT "},
                                           TitleCase{"POSCSR", true, 25, "TAX CREDIT-NOTE - REPRINT"}));

TEST_F(TillReceipt, TwoCopiesMakeTheSecondAReprintWithoutItsSymbol)
{
    route(QStringLiteral("SLIP1"), 2);
    // Printed once and not as a reprint: the second copy gets its title from the number of copies
    // in the route.
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), kSale));
    // An assertion and not an expectation, because at(1) below needs both jobs to be there.
    ASSERT_TRUE(capture.waitForJobs(2));
    const EscPosSlip first = sfgt_ReadEscPos(capture.jobs().at(0)), second = sfgt_ReadEscPos(capture.jobs().at(1));
    EXPECT_EQ(first.lines().first(), QStringLiteral("        TAX INVOICE        "));
    EXPECT_EQ(second.lines().first(), QStringLiteral("   TAX INVOICE - REPRINT   "));
    EXPECT_EQ(first.commands(QStringLiteral("barcode")).size(), 1);
    EXPECT_TRUE(second.commands(QStringLiteral("barcode")).isEmpty());
}

TEST_F(TillReceipt, AnotherTypeHasNoTitleAndAnEqualsRowForItsAddress)
{
    // A delivery address is given on purpose, so its absence from the receipt comes from the
    // document type and not from an empty column.
    header(QStringLiteral("DEBPMT"), QStringLiteral("P1"),
           {{"Account", "ACC1"}, {"Name", "Acme"}, {"DeliveryAddress1", "1 Road"}});
    const QStringList l = printed(QStringLiteral("DEBPMT"), QStringLiteral("P1"));
    EXPECT_EQ(l.value(0), QStringLiteral("Brevant Demo Stores (Pty) Ltd Holdings ")) << dump(l);
    const int doc = int(l.indexOf(QStringLiteral("Document No : P1")));
    ASSERT_GE(doc, 0);
    // The row of equals signs follows the document number directly, with no address between.
    EXPECT_EQ(l.value(doc + 1), QString(39, QLatin1Char('=')));
    EXPECT_FALSE(l.contains(QStringLiteral("1 Road")));
}

TEST_F(TillReceipt, AnAccountSalePrintsItsDeliveryAddressOnlyWhenItHasOne)
{
    // No delivery address at first; the same document is printed again further down with one. The
    // blanks around SO9 must be trimmed.
    header(QStringLiteral("POSASL"), QStringLiteral("A1"),
           {{"Account", "ACC1"}, {"Name", "Acme"}, {"BaseType", "DEBSOR"}, {"BaseRef", " SO9 "}});
    line(QStringLiteral("POSASL"), QStringLiteral("A1"), 1,
         {{"StockCode", "ITEM1"}, {"Description1", "Widget"}, {"Quantity", 1}});
    QStringList l = printed(QStringLiteral("POSASL"), QStringLiteral("A1"));
    int ref = int(l.indexOf(QStringLiteral("Ref.Order   : SO9")));
    ASSERT_GE(ref, 0) << dump(l);
    EXPECT_EQ(l.value(ref + 1), QStringLiteral("Widget")); // neither dashes nor equals

    // The second address row stays empty, so the receipt has to close the gap: "Metro" follows the
    // street directly.
    exec(QStringLiteral(
        "UPDATE DOCHeader SET DeliveryAddress1 = ' 9 Long Street ', DeliveryAddress3 = 'Metro' WHERE DocNo = 'A1'"));
    l = printed(QStringLiteral("POSASL"), QStringLiteral("A1"));
    ref = int(l.indexOf(QStringLiteral("Ref.Order   : SO9")));
    ASSERT_GE(ref, 0);
    EXPECT_EQ(l.mid(ref + 1, 4), (QStringList{QString(39, QLatin1Char('-')), QStringLiteral("9 Long Street"),
                                              QStringLiteral("Metro"), QString(39, QLatin1Char('='))}))
        << dump(l);
}

TEST_F(TillReceipt, CombosGroupByTheirNumberWithTheLargestPackCount)
{
    Columns combo = {
        {"PromotionType", "G"}, {"Text2", "Braai Combo"}, {"SplitPriceIncl", 50}, {"SplitPriceExcl", 43.48}};
    // Adds one line of a combo. Text1 is the combo's number, by which the lines are grouped, and
    // SplitUnits the number of packs.
    auto add = [&](int no, const char* text1, const char* stock, int units, double qty) {
        line(QStringLiteral("POSCSH"), kSale, no,
             {{"PromotionType", "G"},
              {"Text1", text1},
              {"Text2", "Braai Combo"},
              {"SplitPriceIncl", 50},
              {"SplitUnits", units},
              {"StockCode", stock},
              {"Description1", QString::fromLatin1(stock) + QStringLiteral(" desc")},
              {"Quantity", qty}});
    };
    (void)combo;
    // C1 has pack counts 1, 2 and 1. The largest counts and not the sum, so it sells 2 x 50.00 =
    // 100.00. The two BUN lines merge into one row of 1 + 2 = 3.
    add(10, "C1", "BUN", 1, 1);
    add(11, "C1", "WORS", 2, 1);
    add(12, "C1", "BUN", 1, 2);
    add(13, "c1", "BUN", 1, 1); // another combo: letter case counts
    const QStringList l = printed();
    const int first = int(l.indexOf(QStringLiteral("Combo: C1   2 x  50.00    100.00")));
    ASSERT_GE(first, 0) << dump(l);
    EXPECT_EQ(l.mid(first + 1, 5),
              (QStringList{QString(39, QLatin1Char('.')), QStringLiteral("BUN desc"),
                           QStringLiteral("Code: BUN         x       3"), QStringLiteral("WORS desc"),
                           QStringLiteral("Code: WORS         x       1")}))
        << dump(l);
    // c1 forms its own block with one pack, 1 x 50.00.
    EXPECT_TRUE(l.contains(QStringLiteral("Combo: c1   1 x  50.00     50.00")));
    // Counts the two combos, C1 and c1, not the three packs in them.
    EXPECT_TRUE(l.contains(QStringLiteral("Combo Packs  : 2")));
    EXPECT_FALSE(l.contains(QStringLiteral("Item Code : BUN       -"))); // never an ordinary line
    // The combos' five items count with the sale's eight, though they print only in their blocks.
    bool counted = false;
    // Looks for the start of the row and the starred number apart, so the blanks between them
    // aren't fixed here.
    for (const QString& t : l)
        counted = counted || (t.startsWith(QLatin1String("Total Items")) && t.contains(QLatin1String("*13*")));
    EXPECT_TRUE(counted) << dump(l);
}

TEST_F(TillReceipt, RoundingUpPrintsBothCentsRowsButNoRoundedTotal)
{
    // Turns on the rows for rounded cents.
    param("CO", 2, QStringLiteral("Y"));
    // 114.98 plus 0.02 would make 115.00, the total that must not appear; the cents rows print
    // instead, the zero one included.
    exec(QStringLiteral("UPDATE DOCHeader SET RoundingUP = 0.02, RoundingDown = 0 WHERE DocNo = ?"), {kSale});
    const QStringList l = printed();
    EXPECT_FALSE(l.contains(QStringLiteral("        Rounded Total.....:     115.00"))) << dump(l);
    const int up = int(l.indexOf(QStringLiteral("   Cents Rounded Up.......: 0.02")));
    // At least 1 and not 0, because the row before it is read next.
    ASSERT_GE(up, 1) << dump(l);
    EXPECT_EQ(l.value(up - 1), QStringLiteral(" "));
    EXPECT_EQ(l.value(up + 1), QStringLiteral("   Cents Rounded Down.....: 0.00"));
}

struct MemberCase {
    const char* tag;
    int points; // LoyaltyPnts of the sale
    int balance; // POSVIPTxan of member 77
    QStringList expected; // rows after the dashes that close the counts; empty: none
};
// Runs the sale with different member tags, points and balances, and compares the rows printed
// straight after the counts.
class MemberLines : public TillReceipt, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(MemberLines, FollowTheMemberAndThePoints)
{
    const MemberCase& c = GetParam();
    param("CO", 73, QStringLiteral("Y"));
    // The programme's name, which the member rows use. The blanks around it must not reach the
    // receipt.
    param("VIP", 1, QStringLiteral(" Smart Shopper "));
    exec(QStringLiteral("UPDATE DOCHeader SET UField4 = ?, LoyaltyPnts = ? WHERE DocNo = ?"),
         {QLatin1String(c.tag), c.points, kSale});
    // With a balance of 0 no row is written at all, so that case tests a member without any
    // transactions.
    if (c.balance != 0)
        exec(QStringLiteral("INSERT INTO POSVIPTxan (VIPNo, DrCr, Points) VALUES ('77', 'D', ?)"), {c.balance});
    const QStringList l = printed();
    const int weight = int(l.indexOf(QStringLiteral("Total Weight  :    0.750")));
    ASSERT_GE(weight, 0) << dump(l);
    // weight + 2 steps over the weight row and the dashes that close the counts. When nothing is
    // expected, one row is still taken, to see that the closing message comes next.
    QStringList after = l.mid(weight + 2, c.expected.isEmpty() ? 1 : int(c.expected.size()));
    if (c.expected.isEmpty())
        EXPECT_EQ(after.value(0), QStringLiteral("Thank you for shopping")) << dump(l);
    else
        EXPECT_EQ(after, c.expected) << dump(l);
}

// Must have the length of SlipLineWidth in SetUp; change the two together.
const QString kDashRow(39, QLatin1Char('-'));
// A known member with a balance sees the points earned and the new balance, but one without a
// balance gets no rows, even with 12 points on the sale. A sale without a member shows the points
// lost, unless there are none to lose.
INSTANTIATE_TEST_SUITE_P(
    Receipts, MemberLines,
    ::testing::Values(MemberCase{"VIP-MemberNo-77-CardNo-9", 12, 0, {}},
                      MemberCase{"VIP-MemberNo-77-CardNo-9",
                                 12,
                                 340,
                                 {QStringLiteral("       * Smart Shopper Member *       "),
                                  QStringLiteral("You Earned: 12 points on this Sale"), QStringLiteral(" "),
                                  QStringLiteral("You NOW HAVE: 340 Points."), kDashRow}},
                      MemberCase{"",
                                 5,
                                 0,
                                 {QStringLiteral("  By not being a Smart Shopper Member  "), QStringLiteral(" "),
                                  QStringLiteral("You have LOST: 5 points on this Sale."), QStringLiteral(" "),
                                  QStringLiteral("JOIN THE Smart Shopper Programme Now!"), kDashRow}},
                      MemberCase{"", 0, 0, {}}));

TEST_F(TillReceipt, AMemberTemplateFramesThePoints)
{
    param("CO", 73, QStringLiteral("Y"));
    // The && is where the points go.
    param("VIP", 5, QStringLiteral(" Well done, && points are yours "));
    // 9 points on the sale against a balance of 10, so the expected text shows which of the two
    // replaces the &&.
    exec(QStringLiteral("UPDATE DOCHeader SET UField4 = 'VIP-MemberNo-77', LoyaltyPnts = 9 WHERE DocNo = ?"), {kSale});
    exec(QStringLiteral("INSERT INTO POSVIPTxan (VIPNo, DrCr, Points) VALUES ('77', 'D', 10)"));
    EXPECT_TRUE(printed().contains(QStringLiteral("Well done, 9 points are yours")));
}

TEST_F(TillReceipt, TheLoyaltyPlatformBlockNeedsItsNameAndAReadableReply)
{
    // The blanks around the Y must not turn the block off.
    param("CO", 93, QStringLiteral(" Y "));
    // The partner number comes from the current document in memory, not from the sale's row.
    CurrentDocument().Loyalty.PartnerNumber() = QStringLiteral("P-215");
    // The tag has mixed letter case and must still be recognised. In the reply #br separates the
    // rows, and the control character inside the name must not reach the printer: "Ann\x1b@"
    // prints as "Ann@".
    exec(QStringLiteral("UPDATE DOCHeader SET UField4 = 'zuriDUDE', UField3 = ? WHERE DocNo = ?"),
         {QStringLiteral("Card number:6001#brName:Ann\x1b@#brBalance:R 12.00#brEnjoy#brCome again"), kSale});
    QStringList l = printed();
    const int at = int(l.indexOf(QStringLiteral("Zuridude Rewards")));
    ASSERT_GE(at, 0) << dump(l);
    // Twelve rows in sequence, from the heading to the closing dashes, so blank rows and their
    // places are fixed too.
    EXPECT_EQ(l.mid(at, 12),
              (QStringList{QStringLiteral("Zuridude Rewards"), QStringLiteral(" "), QStringLiteral("Partner No: P-215"),
                           QStringLiteral(" "), QStringLiteral("Card No: 6001"), QStringLiteral("Name: Ann@"),
                           QStringLiteral(" "), QStringLiteral("Balance: R 12.00"), QStringLiteral(" "),
                           QStringLiteral("Enjoy"), QStringLiteral("Come again"), kDashRow}));

    // The tag stays and just the reply is emptied, which is enough to remove the whole block.
    exec(QStringLiteral("UPDATE DOCHeader SET UField3 = '' WHERE DocNo = ?"), {kSale});
    l = printed();
    EXPECT_FALSE(l.contains(QStringLiteral("Zuridude Rewards"))) << dump(l);
}

// An authenticated member whose slip message names none of the member's details: the card
// the sale names (masked), and the member the till authenticated for this sale.
TEST_F(TillReceipt, TheMemberBlockFallsBackOnTheSalesOwnMember)
{
    param("CO", 93, QStringLiteral("Y"));
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    // The same 13 digits that the sale's tag holds. The receipt shows the last four behind nine
    // stars.
    loyalty.CardholderNumber() = QStringLiteral("6001000012345");
    loyalty.CardholderName() = QStringLiteral("Thandi M");
    loyalty.TotalAvailableBalance() = 57.5;
    exec(QStringLiteral(
             "UPDATE DOCHeader SET UField4 = '6001000012345-Zuridude Rewards Member', UField3 = ? WHERE DocNo = ?"),
         {QStringLiteral("Welcome back#brEnjoy your rewards"), kSale});
    const QStringList l = printed();
    EXPECT_TRUE(l.contains(QStringLiteral("Card No: *********2345"))) << dump(l);
    EXPECT_TRUE(l.contains(QStringLiteral("Name: Thandi M"))) << dump(l);
    EXPECT_TRUE(l.contains(QStringLiteral("Balance: 57.50"))) << dump(l);
    // Searches inside each row and not for a whole row, so the full card number is also found as
    // part of a longer text.
    for (const QString& s : l)
        EXPECT_FALSE(s.contains(QLatin1String("6001000012345"))) << s.toStdString();
}

TEST_F(TillReceipt, RepRowsFollowUserFifteen)
{
    param("USER", 15, QStringLiteral("Y"));
    const QStringList l = printed();
    EXPECT_TRUE(l.contains(QStringLiteral("Rep  : R2/Sam"))) << dump(l);
    // With reps printed for the lines, the header's own rep row must be gone.
    for (const QString& s : l)
        EXPECT_FALSE(s.startsWith(QLatin1String("SalesRep    :")));
}

TEST_F(TillReceipt, UnreadableKitsEndTheReceiptWithTheirMessage)
{
    exec(QStringLiteral("DROP TABLE STKKitMaster"));
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), kSale));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QLatin1String("[SysPrtSlip01.ss_Slip1_PrintKits] SQL Error reading object \"STKKitMaster\". Reason: ")))
        << Glob().LastErrorText.toStdString();
    const QStringList l = sfgt_ReadEscPos(job()).lines();
    EXPECT_TRUE(l.contains(QStringLiteral("Braai pack"))) << dump(l); // what printed before the kit is sent
    // The receipt stops at the kit and must not go on to a total.
    EXPECT_FALSE(l.contains(QStringLiteral("        T O T A L.........:     114.98")));
}

TEST_F(TillReceipt, ARefusedScanMarkStopsTheReceiptAndLeavesTheSale)
{
    // Makes updates of DOCHeader fail for as long as this object lives, while reads such as
    // scanUser() still work.
    RefusedWrites refused(db(), QStringLiteral("DOCHeader"), RefusedWrites::Update);
    // Without this check a print that fails for some other reason could be taken for the refused
    // update.
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), kSale));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QLatin1String("[SysPrtSlip01.ss_Slip1_UpdateScanDetails] Error updating scan details. Reason: ")))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(scanUser(), QStringLiteral("ANN"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty()); // the caller of the dispatcher warns
}

TEST_F(TillReceipt, AFailingNameLookUpEndsTheReceipt)
{
    // The receipt needs this table for the name after the till number.
    exec(QStringLiteral("DROP TABLE POSTillMaster"));
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), kSale));
    EXPECT_TRUE(Glob().LastErrorText.contains(QLatin1String("POSTillMaster"))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(scanUser(), QStringLiteral("ANN"));
    // A connection may have been opened, so an empty job is accepted; what must not arrive is any
    // byte of a receipt.
    for (const QByteArray& j : capture.settledJobs())
        EXPECT_TRUE(j.isEmpty()) << hex(j).toStdString();
}

TEST_F(TillReceipt, ABadDateStopsTheReceiptBeforeItsHeader)
{
    exec(QStringLiteral("UPDATE DOCHeader SET TranDate = 'someday' WHERE DocNo = ?"), {kSale});
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), kSale));
    // The whole message is compared, and it carries no routine name in brackets as the database
    // errors do.
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("'someday' is not a valid date"));
    EXPECT_EQ(scanUser(), QStringLiteral("ANN"));
}

TEST_F(TillReceipt, ARefusingPrinterFailsWithoutTouchingTheSale)
{
    capture.refuse();
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), kSale));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QLatin1String(kSlipNotPrinted))) << Glob().LastErrorText.toStdString();
    // Two headers and seven lines are what SetUp wrote, six for the sale and one for the return.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 2);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 7);
    // A receipt that wasn't printed must not leave the sale marked.
    EXPECT_EQ(scanUser(), QStringLiteral("ANN"));
}

// ---- the second receipt ----

TEST_F(TillReceipt, TheSecondReceiptWithEmptiesIsByteForByte)
{
    // Prints the sale from SetUp in the other layout, so differences from the first receipt come
    // from the layout and the licence columns set below.
    route(QStringLiteral("SLIP12"));
    exec(QStringLiteral("UPDATE DOCHeader SET LicenseNo = ' LIC9 ', LicenseExpDate = '2027/01/31' WHERE DocNo = ?"),
         {kSale});
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), kSale)) << Glob().LastErrorText.toStdString();
    const QByteArray bytes = job();
    expectGolden(QStringLiteral("till-receipt-second-layout.bin"), bytes);
    // The cut has to be the last thing sent; bytes after it would land on the next slip.
    EXPECT_TRUE(bytes.endsWith(esc::kCut));
    const QStringList l = sfgt_ReadEscPos(bytes).lines();
    const auto has = [&l](const char* text) { return l.contains(QString::fromLatin1(text)); };
    EXPECT_TRUE(has("CO Reg. No. : 2001/123/07")) << dump(l);
    EXPECT_TRUE(has("Account     : CASH"));
    EXPECT_TRUE(has("Till Number : 03/Mary"));
    EXPECT_TRUE(has("Sales Rep.  : R1/Rita Rep"));
    EXPECT_TRUE(has("Txan Type   : Cash Sale"));
    EXPECT_TRUE(has("Document No.: 0100042"));
    EXPECT_TRUE(has("Our Ref.    : PO-7"));
    // The licence row must come directly after the reference; its number is trimmed and its date
    // set in brackets.
    EXPECT_EQ(l.value(int(l.indexOf(QStringLiteral("Our Ref.    : PO-7"))) + 1),
              QStringLiteral("License No. : LIC9  [2027/01/31]"));
    EXPECT_TRUE(has("   2    x 23.00     [15%]        41.40  "));
    EXPECT_TRUE(has("   1    x 30.00                  30.00  ")); // a kit: no VAT column
    EXPECT_TRUE(has("              ** RETURNED EMPTY ITEM **"));
    // The empties count as items here: 2 + 3 + 1 + 0.75 + 2 + 1.
    EXPECT_TRUE(has("Total Items  :        10 "));
    // This layout counts the empties with the items, so a row for returns would count them twice.
    for (const QString& s : l)
        EXPECT_FALSE(s.startsWith(QLatin1String("Total Returns")));
    EXPECT_TRUE(has("Total Weight :    0.750"));
}

TEST_F(TillReceipt, TheSecondReceiptTitlesACreditNoteWithStars)
{
    route(QStringLiteral("SLIP12"));
    const QStringList l = printed(QStringLiteral("POSCSR"), kReturn, true);
    // Two blanks stand before the dash here, and the stars belong to the title.
    EXPECT_EQ(l.value(0), QStringLiteral("*TAX CREDIT-NOTE*  - REPRINT")) << dump(l);
}

TEST_F(TillReceipt, TheSecondReceiptEndsOnUnreadableKits)
{
    route(QStringLiteral("SLIP12"));
    exec(QStringLiteral("DROP TABLE STKKitMaster"));
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), kSale));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QLatin1String("[SysPrtSlip12.ss_Slip12_PrintKits] SQL Error reading object \"STKKitMaster\". Reason: ")))
        << Glob().LastErrorText.toStdString();
    // As in the first layout, the rows printed before the failure are still sent.
    EXPECT_TRUE(sfgt_ReadEscPos(job()).lines().contains(QStringLiteral("Braai pack")));
}

TEST_F(TillReceipt, TheSecondReceiptPrintsNothingWhenTheScanMarkIsRefused)
{
    route(QStringLiteral("SLIP12"));
    param("USER", 123, QStringLiteral("Y")); // the logo would come after the mark
    RefusedWrites refused(db(), QStringLiteral("DOCHeader"), RefusedWrites::Update);
    ASSERT_TRUE(refused.isActive());
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), kSale));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QLatin1String("[SysPrtSlip12.ss_Slip12_UpdateScanDetails] Error updating scan details. Reason: ")))
        << Glob().LastErrorText.toStdString();
    // The mark is written before anything is sent, so a refused update leaves the printer without
    // a single byte.
    for (const QByteArray& j : capture.settledJobs())
        EXPECT_TRUE(j.isEmpty()) << hex(j).toStdString();
    EXPECT_EQ(scanUser(), QStringLiteral("ANN"));
}


// ---- the receipts read only the line columns they print ----

struct ReadCase {
    const char* form;
    const char* txTp;
    bool reprint;
};
// Prints a document through the dispatcher, which reads only the columns that the receipt names,
// then reads the same document whole and prints it again. Paper and mail must be the same both
// times. A receipt that starts to use a column missing from its list shows up here as a
// difference, provided some line fills that column.
class ReceiptRead : public TillReceipt, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReceiptRead, PrintsAndMailsWhatTheWholeDocumentDoes)
{
    const ReadCase& c = GetParam();
    const QString form = QLatin1String(c.form), txTp = QLatin1String(c.txTp);
    const QString docNo = txTp == QLatin1String("POSCSR") ? kReturn : kSale;
    route(form);
    param("USER", 15, QStringLiteral("Y")); // rep rows
    // Fills columns that SetUp leaves empty, such as LinkCode and a discount by value: 3 x 20 is
    // 60, less 3 x 2 leaves 54.
    line(txTp, docNo, 7,
         {{"StockCode", "ITEM1"},
          {"LinkCode", "ITEM1-6"},
          {"Description1", "Widget six"},
          {"StockType", "S"},
          {"Quantity", 3},
          {"PriceIncl", 20},
          {"LineTotalIncl", 54},
          {"VATRate", 15},
          {"DiscountType", "V"},
          {"DiscountValue", 2},
          {"LineDiscount", 6},
          {"Salesrep", "R2"},
          {"PackSize", "BOX"},
          {"Units", "6"}});
    // A combo line, so the columns behind the combo block are compared too.
    line(txTp, docNo, 8,
         {{"PromotionType", "G"},
          {"Text1", "C1"},
          {"Text2", "Braai Combo"},
          {"SplitPriceIncl", 50},
          {"SplitPriceExcl", 43.48},
          {"SplitUnits", 2},
          {"StockCode", "BUN"},
          {"Description1", "Bun"},
          {"Quantity", 2}});
    // A weighed item that is also on promotion: 1.25 x 80 is 100.
    line(txTp, docNo, 9,
         {{"StockCode", "MINCE"},
          {"Description1", "Mince"},
          {"StockType", "S"},
          {"Quantity", 1.25},
          {"PriceIncl", 80},
          {"LineTotalIncl", 100},
          {"VATRate", 15},
          {"Weight", 1.25},
          {"Promotion", "Y"},
          {"PromotionType", "V"},
          {"PromotionCode", "VAR02"}});
    ASSERT_TRUE(print(txTp, docNo, c.reprint)) << Glob().LastErrorText.toStdString();
    const QByteArray fromReceiptRead = job(0);
    TPrintControl& p = PrintCtl();
    // Has to be taken now, because sp_Read_Document() below replaces the document that p refers
    // to.
    const int receiptColumns = p.Document.lines.first().count();
    // The dispatcher's state while the receipt printed.
    auto restore = [&] {
        p.PrintTxTp = txTp;
        p.PrintDocNo = docNo;
        p.PrintIsReprint = c.reprint;
        p.PrintReprintMark = c.reprint ? QStringLiteral("Y") : QStringLiteral("N");
        p.PrintOrderBy = sp_LineOrderBy(QStringLiteral("8"));
        p.PrintFooterMessage = QStringLiteral("Thank you for shopping");
    };
    // The routines below are called directly, without the dispatcher that otherwise sets this
    // state.
    restore();
    QStringList textFromReceiptRead, text;
    QString htmlFromReceiptRead, html;
    // Built while the document still holds the reduced columns; the later pair is built from the
    // whole one.
    ASSERT_TRUE(ss_Slip1_BuildEmailText(textFromReceiptRead)) << Glob().LastErrorText.toStdString();
    ASSERT_TRUE(ss_Slip1_BuildEmailHtml(htmlFromReceiptRead)) << Glob().LastErrorText.toStdString();

    // The same document read whole, as any other form reads it.
    ASSERT_TRUE(sp_Read_Document());
    ASSERT_FALSE(p.Document.lines.isEmpty());
    // Proves that the two reads differ. If both held the same columns, the comparisons below would
    // show nothing.
    EXPECT_LT(receiptColumns, p.Document.lines.first().count());
    ASSERT_TRUE(form == QLatin1String("SLIP1") ? ss_Slip1_Print(QStringLiteral("N")) : ss_Slip12_Print())
        << Glob().LastErrorText.toStdString();
    // Job 0 came from the dispatcher and job 1 from the direct call above.
    EXPECT_EQ(job(1), fromReceiptRead) << hex(fromReceiptRead).toStdString();
    ASSERT_TRUE(ss_Slip1_BuildEmailText(text));
    ASSERT_TRUE(ss_Slip1_BuildEmailHtml(html));
    EXPECT_EQ(text, textFromReceiptRead);
    EXPECT_EQ(html, htmlFromReceiptRead);
    // Shows that the compared receipts really contain the rep rows that USER 15 turns on.
    EXPECT_TRUE(sfgt_ReadEscPos(fromReceiptRead).lines().contains(QStringLiteral("Rep  : R2/Sam")));
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptRead,
                         ::testing::Values(ReadCase{"SLIP1", "POSCSH", false}, ReadCase{"SLIP1", "POSCSR", true},
                                           ReadCase{"SLIP12", "POSCSH", false}, ReadCase{"SLIP12", "POSCSR", false}));

TEST_F(TillReceipt, AFormWithItsOwnRoutineGetsEveryLineColumn)
{
    int columns = 0;
    // Replaces the built-in routine and names no columns, unlike the registration that is put back
    // below, so the whole line has to be read. The result of the lambda becomes the result of the
    // print: true if Description2 was there.
    sp_RegisterSlipRoutine(QStringLiteral("SLIP12"), [&] {
        columns = PrintCtl().Document.lines.first().count();
        return !PrintCtl().Document.lines.first().value(QStringLiteral("Description2")).isNull();
    });
    route(QStringLiteral("SLIP12"));
    exec(QStringLiteral("UPDATE DOCDetails SET Description2 = 'second' WHERE DocNo = ?"), {kSale});
    const bool printed = print(QStringLiteral("POSCSH"), kSale);
    // Put back before any check, because the registration is global and the lambda refers to a
    // local variable that is gone once the test ends.
    sp_RegisterSlipRoutine(QStringLiteral("SLIP12"), ss_Slip12_Print, QLatin1String(receipt::kLineColumns));
    EXPECT_TRUE(printed);
    // Reads the document whole, to know how many columns the routine should have seen.
    ASSERT_TRUE(sp_Read_Document());
    EXPECT_EQ(columns, PrintCtl().Document.lines.first().count());
}

TEST_F(TillReceipt, AVoucherSoldOnTheSalePrintsAfterItsReceipt)
{
    // Turns on the printing of vouchers sold on the sale.
    param("SYS", 153, QStringLiteral("Y"));
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSH");
    // The voucher's text travels as Base64 inside the JSON of the line's notes and must be decoded
    // before it is printed.
    const QString voucher = QString::fromLatin1(QByteArray("PIN 1234").toBase64());
    // RA-1 in CreditNoteReason is the value that the SysAudit row below holds in NewText; the two
    // must match.
    line(QStringLiteral("POSCSH"), kSale, 7,
         {{"StockCode", "RAV"},
          {"Description1", "Airtime"},
          {"StockType", "S"},
          {"Quantity", 1},
          {"SAPDocNo", "123456789R"},
          {"LineNotes", QStringLiteral("{\"PrintString\":\"%1\"}").arg(voucher)},
          {"CreditNoteReason", "RA-1"}});
    exec(QStringLiteral(
             "INSERT INTO SysAudit (CO, Branch, ModCode, FormCode, NewText) VALUES ('01', '001', ?, 'POSCSH', 'RA-1')"),
         {Glob().ModuleCode});
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), kSale)) << Glob().LastErrorText.toStdString();
    // The receipt comes first and the voucher second, each as its own job.
    ASSERT_TRUE(capture.waitForJobs(2));
    EXPECT_TRUE(sfgt_ReadEscPos(capture.jobs().at(0)).lines().contains(QStringLiteral("Airtime")));
    // Searched in the raw bytes of the job, so the text must be there in plain form and not as
    // Base64.
    EXPECT_TRUE(capture.jobs().at(1).contains("PIN 1234"));
    // The audit row is removed once the voucher has printed.
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 0);
}

} // namespace
