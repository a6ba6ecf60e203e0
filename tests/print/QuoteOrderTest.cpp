// Quotation and sales-order slips printed through the dispatcher to the capture printer.
#include "PrintTestSupport.h"

#include "core/SqlBatch.h"
#include "core/SysFuncGlobal.h"
#include "print/SysPrintControl.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// Each test starts with one quotation (DEBQOT) and one sales order (DEBSOR) that share number and
// lines and differ only in TxTp, so a test picks its slip by that type alone. The printer is
// reached through the session globals, as the dispatcher takes no printer argument here.
class QuoteOrder : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test waits on a
        // printer that is not there.
        ASSERT_TRUE(capture.isListening());
        // The dispatcher hands the test no TRawPrint whose zTimeouts could be set, so the default
        // itself is changed; TearDown must put it back.
        sp_SetDefaultPrintTimeouts(testTimeouts());
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        g.SessionPrinter = capture.destination();
        g.CompanyDetails.COName = QStringLiteral("Brevant Demo Stores (Pty) Ltd Holdings");
        g.CompanyDetails.CORegNo = QStringLiteral("2001/123/07");
        g.CompanyDetails.COVATNo = QStringLiteral("4123456789");
        g.BranchDetails.ShortName = QStringLiteral("Main Road");
        g.BranchDetails.BRBusAddress1 = QStringLiteral("12 Main Road");
        g.BranchDetails.BRBusAddress3 = QStringLiteral("Springfield");
        g.BranchDetails.BRTel = QStringLiteral("011 555 0101");
        g.BranchDetails.BREMail = QStringLiteral("shop@brevant.test");
        // PrintCtl() is shared state, so settings left by an earlier test are cleared here.
        PrintCtl() = TPrintControl{};
        // The blanks around the name are deliberate: the order slip must show "R1/Rita Rep".
        exec(QStringLiteral(
            "INSERT INTO SysSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'R1', ' Rita Rep ')"));
        exec(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES ('SLIPQUOTE', ''), ('SLIPORDER', '')"));
        exec(QStringLiteral("INSERT INTO SYSMESSAGE (CO, Branch, ModCode, MsgCode, MSGTEXT) VALUES ('01', '001', "
                            "'TIL', 'Q', 'Valid for 7 days')"));
        // PrtCopies is 1 for the quotation and 2 for the order, which sets the number of jobs the
        // tests wait for. Only the quotation names the message inserted above.
        exec(QStringLiteral(
            "INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode) VALUES "
            "('01', '', 'DEBQOT', 'SLIPQUOTE', 1, 'TIL', 'Q'), ('01', '', 'DEBSOR', 'SLIPORDER', 2, '', '')"));
        exec(QStringLiteral("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1) VALUES "
                            "('01', '001', 'BOLT', '', 'Bolt M8'), ('01', '001', 'NUT', '', 'Nut M8 with a very long "
                            "name that is cut')"));
        // Quantities are per kit. The document sells 3 kits, so the slip lists 3 x 2 = 6.00 nuts
        // and 3 x 1.5 = 4.50 bolts.
        exec(
            QStringLiteral("INSERT INTO STKKitMaster (CO, Branch, StockCode, KITStockCode, KITLinkCode, KitQty) VALUES "
                           "('01', '001', 'KIT1', 'NUT', '', 2), ('01', '001', 'KIT1', 'BOLT', '', 1.5)"));
        for (const char* t : {"DEBQOT", "DEBSOR"}) {
            const QString txTp = QLatin1String(t);
            exec(QStringLiteral(
                     "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Name, TranDate, TranTime, SalesRep, "
                     "Reference, "
                     "VATNumber, Address1, Address3, BaseType, BaseRef, TotalExcl, TotalVAT, TotalIncl) VALUES "
                     "('01', '001', ?, ' Q77 ', ' ACC1 ', ' Acme Trading ', '2026/03/09', '10:11:12', 'R1', 'Job 5', "
                     "'VAT-ACME', ' 1 High St ', 'Metro', 'DEBQOT', ' Q76 ', 100, 15, 115)"),
                 {txTp});
            // The description is 40 digits and an X; the slip must stop before the X. The discount
            // is 10% of 2 x 23 = 46, so 4.60.
            line(txTp, 1, QStringLiteral("ITEM1"), QStringLiteral("1234567890123456789012345678901234567890X"),
                 QStringLiteral("S"), 2, 15, QStringLiteral("P"), 10, 4.6);
            // The rate is 7.5 and not zero, so its absence from the printed kit line cannot come
            // from an empty rate. The discount is 3 units at 1.00 each.
            line(txTp, 2, QStringLiteral("KIT1"), QStringLiteral("Kit of forty characters exactly 12345678"),
                 QStringLiteral("K"), 3, 7.5, QStringLiteral("V"), 1, 3);
        }
    }
    void TearDown() override
    {
        // Without this, later tests in the same process would run with the short limits.
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts());
        TillDbTest::TearDown();
    }
    // ASSERT_TRUE returns from this helper only. A failed statement is recorded, but the calling
    // function carries on with its next line.
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(sql, values);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    void line(const QString& txTp, int no, const QString& stock, const QString& desc, const QString& type, double qty,
              double vat, const QString& discType, double discValue, double lineDisc)
    {
        // The bound values must keep the order of the question marks. The line total is worked out
        // from the fixed price of 23: 2 x 23 - 4.6 = 41.40 for the item and 3 x 23 - 3 = 66.00 for
        // the kit.
        exec(QStringLiteral(
                 "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, LineNo, StockCode, LinkCode, Description1, "
                 "StockType, "
                 "Quantity, PriceIncl, LineTotalIncl, VATRate, DiscountType, DiscountValue, LineDiscount, PackSize, "
                 "Units, "
                 "Barcode) VALUES ('01', '001', ?, ' Q77 ', ?, ?, '', ?, ?, ?, 23, ?, ?, ?, ?, ?, 'EA', 6, ?)"),
             {txTp, no, stock, desc, type, qty, qty * 23 - lineDisc, vat, discType, discValue, lineDisc,
              no == 1 ? QStringLiteral("6001234567890") : QString()});
    }
    // Returns a value, so it can use only EXPECT, not ASSERT. After a failure it still returns
    // whatever arrived, and callers must check the size before they index.
    QList<QByteArray> print(const QString& txTp, int expected)
    {
        PrintCtl().PrintTxTp = txTp;
        PrintCtl().PrintDocNo = QStringLiteral(" Q77 ");
        EXPECT_TRUE(sp_PrintControl()) << Glob().LastErrorText.toStdString();
        EXPECT_TRUE(capture.waitForJobs(expected));
        return capture.jobs();
    }
    // GoogleTest builds a new fixture for each test, so the jobs of one test are not seen by the
    // next.
    CapturePrinter capture;
};

TEST_F(QuoteOrder, AQuotationIsByteForByte)
{
    const QList<QByteArray> j = print(QStringLiteral("DEBQOT"), 1);
    ASSERT_EQ(j.size(), 1);
    // With TILL_UPDATE_GOLDEN=1 this writes the file and compares nothing; the line checks below
    // still judge the slip then.
    expectGolden(QStringLiteral("quotation.bin"), j[0]);
    const QStringList lines = sfgt_ReadEscPos(j[0]).lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("1234567890123456789012345678901234567890")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Kit of forty characters exactly 12345678")));
    EXPECT_TRUE(lines.contains(QStringLiteral("15%  2.000 x 23.00             41.40  ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("      3.000 x 23.00             66.00  "))); // a kit line has no rate
    EXPECT_TRUE(lines.contains(QStringLiteral("Discount Perc    10.00%  4.60")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Discount Value    3.00 x 1.00  3.00")));
    // A part's description is cut after 30 characters, here in the middle of "that".
    EXPECT_TRUE(lines.contains(QStringLiteral("6.00 x Nut M8 with a very long name t")));
    EXPECT_TRUE(lines.contains(QStringLiteral("4.50 x Bolt M8")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Customer VAT No.: VAT-ACME")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Valid for 7 days")));
}

TEST_F(QuoteOrder, ASalesOrderIsByteForByteAndItsCopyLooksTheSame)
{
    const QList<QByteArray> j = print(QStringLiteral("DEBSOR"), 2);
    ASSERT_EQ(j.size(), 2);
    expectGolden(QStringLiteral("sales-order.bin"), j[0]);
    EXPECT_EQ(j[0], j[1]); // no re-print mark on these slips
    const QStringList lines = sfgt_ReadEscPos(j[0]).lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Order No: Q77")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Ref.No  : Q76")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SalesRep: R1/Rita Rep")));
    // Searches inside each line, because the number would follow a label and a whole-line match
    // would miss it.
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(QLatin1String("VAT-ACME")));
}

TEST_F(QuoteOrder, ARateOfSevenAndAHalfPrintsAsSuch)
{
    // The stored line total is not touched, so the amounts stay as in the quotation test and only
    // the rate changes.
    exec(QStringLiteral("UPDATE DOCDetails SET VATRate = 7.5 WHERE StockCode = 'ITEM1'"));
    // value(0) gives an empty array when no job came, so the test fails on the missing line and
    // does not index past the end.
    const QStringList lines = sfgt_ReadEscPos(print(QStringLiteral("DEBQOT"), 1).value(0)).lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("7.5%  2.000 x 23.00             41.40  ")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(QuoteOrder, UnreadableKitsEndTheSlipWithTheirMessage)
{
    exec(QStringLiteral("DROP TABLE STKKitMaster"));
    PrintCtl().PrintTxTp = QStringLiteral("DEBSOR");
    PrintCtl().PrintDocNo = QStringLiteral(" Q77 ");
    EXPECT_FALSE(sp_PrintControl());
    // Only the start is compared: after the last "Reason: " comes the database's own text.
    EXPECT_TRUE(
        Glob().LastErrorText.startsWith(QLatin1String("[SysPrtOrder.ss_Order_Details] Failed to Print Kits. Reason: "
                                                      "[SysPrtOrder.ss_Order_PrintKits] SQL Error reading object "
                                                      "\"STKKitMaster\". Reason: ")))
        << Glob().LastErrorText.toStdString();
    // What printed before the kit stays in the one job, and no second copy follows.
    ASSERT_TRUE(capture.waitForJobs(1));
    EXPECT_EQ(capture.jobs().size(), 1);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 2);
}

} // namespace
