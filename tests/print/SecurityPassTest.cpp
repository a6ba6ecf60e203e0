// The security pass printed through the dispatcher to the capture printer.
#include "PrintTestSupport.h"

#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "print/SysPrintControl.h"
#include "print/SysSlip.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// Seeds one complete cash sale, 0100042, which the tests alter where needed before printing.
// print() fills the shared print request and runs it, jobs() waits for the captured bytes, and
// textLines() turns one job into readable lines. The seeded amounts feed both the expected lines
// and the golden file, so a change to one here has to be carried into both.
class SecurityPass : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        ASSERT_TRUE(capture.isListening());
        sp_SetDefaultPrintTimeouts(testTimeouts());
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        // The session printer points at this fixture's own capture printer, so the bytes a test
        // prints come back through jobs().
        g.SessionPrinter = capture.destination();
        g.BranchDetails.ShortName = QStringLiteral("Brevant Demo Store Main Road Branch");
        g.PrtReverseBoldOn = QByteArray("\x1d\x42\x01\x1b\x45\x01", 6);
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        // The explicit length matters because the sequence contains zero bytes. Built from the
        // bare literal, the array would stop at the first one and hold 2 bytes instead of 6.
        g.PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);
        // The print request is shared state and print() fills just three of its fields, so the
        // rest must start from their defaults or one test's request would leak into the next.
        PrintCtl() = TPrintControl{};
        exec(QStringLiteral(
            "INSERT INTO POSTillMaster (CO, Branch, TillNo, Name) VALUES ('01', '001', '03', 'Mary   ')"));
        exec(QStringLiteral(
            "INSERT INTO SysTxTp (TxTp, TxTpDesc) VALUES ('POSCSH', 'Cash Sale  '), ('POSASL', 'Account Sale')"));
        exec(QStringLiteral("INSERT INTO SysTender (CO, TenderType, TenderDesc) VALUES ('01', 'GC', 'Gift Card')"));
        exec(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES ('SLIP5', '')"));
        // PrtCopies decides how many jobs a request produces: one for the cash sale, two for the
        // account sale.
        exec(QStringLiteral(
            "INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', 'POSCSH', 'SLIP5', 1), "
            "('01', '', 'POSASL', 'SLIP5', 2)"));
        // Several values carry padding, such as ' PO-7 ' and '2027/01/31  ', while the expected
        // lines show them trimmed. The money ties up as well: 100 cash plus 5.05 change plus 14.95
        // on cards makes the 120 tendered.
        exec(QStringLiteral(
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, TranDate, TranTime, TillNo, Reference, BaseType, "
            "BaseRef, LicenseNo, LicenseExpDate, TotalExcl, TotalVAT, TotalIncl, TotalLineDisc, RoundingDown, "
            "Tendered, "
            "TenderChange, Cash, CreditCards, TenderAmount2, ScanUser, ScanDate, ScanTime) VALUES "
            "('01', '001', 'POSCSH', '0100042', 'CASH', '2026/03/09', '10:11:12', '03', ' PO-7 ', 'DEBQOT', 'Q12', "
            "'LIC9', '2027/01/31  ', 100, 15, 114.98, 2.5, 0.03, 120, 5.05, 100, 14.95, 7.5, 'ANN', '2026/03/09', "
            "'10:12:00')"));
        // Three detail rows whose quantities add up to 2 + 0.5 + 1 = 3.50, which tells a sum of
        // quantities apart from a count of 3 rows.
        for (double q : {2.0, 0.5, 1.0})
            exec(QStringLiteral("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, Quantity) "
                                "VALUES ('01', '001', 'POSCSH', '0100042', 'X', ?)"),
                 {q});
    }
    void TearDown() override
    {
        // The timeouts are set through a free function rather than on the fixture, so they would
        // outlive the test if they were not put back.
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts());
        TillDbTest::TearDown();
    }
    // A failed ASSERT here ends just this helper. The calling test records the failure but carries
    // on with its next statement.
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(sql, values);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    void param(const char* code, int no, const QString& value)
    {
        Glob().TillParamList.append(TParameter{QLatin1String(code), no, QString(), value});
    }
    bool print(const QString& txTp, const QString& docNo, bool reprint = false)
    {
        PrintCtl().PrintTxTp = txTp;
        PrintCtl().PrintDocNo = docNo;
        PrintCtl().PrintIsReprint = reprint;
        return sp_PrintControl();
    }
    // A missing job is a non-fatal failure and the list comes back as it stands. Callers therefore
    // check the size before indexing, or use value(0), which yields an empty array when nothing
    // arrived.
    QList<QByteArray> jobs(int expected)
    {
        EXPECT_TRUE(capture.waitForJobs(expected));
        return capture.jobs();
    }
    static QStringList textLines(const QByteArray& bytes) { return sfgt_ReadEscPos(bytes).lines(); }
    CapturePrinter capture;
};

TEST_F(SecurityPass, ACashSalePassIsByteForByteAndClearsTheScanFields)
{
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), QStringLiteral("0100042"))) << Glob().LastErrorText.toStdString();
    const QList<QByteArray> j = jobs(1);
    ASSERT_EQ(j.size(), 1);
    expectGolden(QStringLiteral("security-pass-cash.bin"), j[0]);
    EXPECT_TRUE(j[0].startsWith(esc::kDrawerKick));
    // The three columns are joined into one value, so '||' appears when all of them are empty
    // strings. A NULL in one of them would make the whole result NULL.
    EXPECT_EQ(column(QStringLiteral("SELECT ScanUser || '|' || ScanDate || '|' || ScanTime FROM DOCHeader")),
              QStringList{QStringLiteral("||")});
}

TEST_F(SecurityPass, TheLayoutReadsAsItShould)
{
    // This has to be set before printing, because the label is looked up while the pass is laid
    // out.
    param("BRANCH", 11, QStringLiteral("GC"));
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), QStringLiteral("0100042")));
    const QStringList lines = textLines(jobs(1).value(0));
    const auto has = [&lines](const QString& l) { return lines.contains(l); };
    EXPECT_TRUE(has(QStringLiteral("       SECURITY PASS       "))) << lines.join(QLatin1Char('\n')).toStdString();
    // The 35-character short name is cut to its first 28 characters.
    EXPECT_TRUE(has(QStringLiteral("Brevant Demo Store Main Road")));
    EXPECT_TRUE(has(QStringLiteral("Liqour Lic: LIC9  [2027/01/31]")));
    EXPECT_TRUE(has(QStringLiteral("Date : 2026/03/09 10:11:12 [Monday]")));
    EXPECT_TRUE(has(QStringLiteral("Till : [03] - Mary")));
    EXPECT_TRUE(has(QStringLiteral("Cash Sale No. :  0100042")));
    EXPECT_TRUE(has(QStringLiteral("Our Reference : PO-7")));
    EXPECT_TRUE(has(QStringLiteral("Ref.Quote     : Q12")));
    EXPECT_TRUE(has(QStringLiteral("Total Line Items  : 3.50")));
    // The cash line shows what was handed over, not what was kept: Cash 100 plus TenderChange 5.05
    // gives 105.05.
    EXPECT_TRUE(has(QStringLiteral("Cash...............:       105.05")));
    EXPECT_TRUE(has(QStringLiteral("Credit Cards.......:        14.95")));
    EXPECT_TRUE(has(QStringLiteral("Gift Card..........        7.50"))); // BRANCH 11 names tender 2
    EXPECT_TRUE(has(QStringLiteral("Change Given.......:         5.05")));
    // TotalIncl 114.98 less RoundingDown 0.03 gives 114.95.
    EXPECT_TRUE(has(QStringLiteral("        Rounded Total.....:     114.95")));
    // The barcode number is 61 followed by the document number padded to ten digits: 0100042
    // becomes 0000100042.
    EXPECT_TRUE(has(QStringLiteral("610000100042")));
}

TEST_F(SecurityPass, AReprintOpensNoDrawerAndStillPrintsTheBarcodeNumber)
{
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSH"); // a cash sale is open meanwhile
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), QStringLiteral("0100042"), true));
    const QByteArray job = jobs(1).value(0);
    // The whole job is searched, not just its start, so a kick further down the slip would fail
    // too.
    EXPECT_FALSE(job.contains(esc::kDrawerKick));
    const EscPosSlip slip = sfgt_ReadEscPos(job);
    EXPECT_TRUE(slip.commands(QStringLiteral("barcode")).isEmpty());
    EXPECT_TRUE(textLines(job).contains(QStringLiteral("610000100042")));
}

TEST_F(SecurityPass, AnAccountSaleOpensNoDrawerAndItsSecondCopyIsAReprint)
{
    // Header and details are linked by their transaction type, so both tables must move to POSASL
    // together or the sale would lose its lines.
    exec(QStringLiteral("UPDATE DOCHeader SET TxTp = 'POSASL'"));
    exec(QStringLiteral("UPDATE DOCDetails SET TxTp = 'POSASL'"));
    // The open document is a cash sale while an account sale is printed. The missing kick shows
    // that the drawer follows the printed document's type, not the open one's.
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSH");
    ASSERT_TRUE(print(QStringLiteral("POSASL"), QStringLiteral("0100042")));
    const QList<QByteArray> j = jobs(2);
    ASSERT_EQ(j.size(), 2);
    EXPECT_FALSE(j[0].contains(esc::kDrawerKick));
    EXPECT_FALSE(sfgt_ReadEscPos(j[0]).commands(QStringLiteral("barcode")).isEmpty());
    // The request itself is not a reprint. The second copy loses its barcode command merely by
    // being the second copy.
    EXPECT_TRUE(sfgt_ReadEscPos(j[1]).commands(QStringLiteral("barcode")).isEmpty());
}

TEST_F(SecurityPass, EmptyTenderSettingsGiveNumberedLabels)
{
    // No parameter names these tenders, so the labels fall back to the tender's number. With
    // Tendered at zero the heading goes, yet the tender lines still print.
    exec(QStringLiteral("UPDATE DOCHeader SET Tendered = 0, TenderAmount1 = 1, TenderAmount4 = 4"));
    ASSERT_TRUE(print(QStringLiteral("POSCSH"), QStringLiteral("0100042")));
    const QStringList lines = textLines(jobs(1).value(0));
    EXPECT_TRUE(lines.contains(QStringLiteral("Tender1............        1.00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Tender4............        4.00")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Tendered Values :")));
}

TEST_F(SecurityPass, ARefusingPrinterFailsTheRequestAndTouchesNothing)
{
    capture.refuse();
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), QStringLiteral("0100042")));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QLatin1String(kSlipNotPrinted)));
    // The scan fields still hold ANN, so they are cleared after a successful print and not before
    // the attempt.
    EXPECT_EQ(column(QStringLiteral("SELECT ScanUser FROM DOCHeader")), QStringList{QStringLiteral("ANN")});
}

TEST_F(SecurityPass, ABadDateStopsThePass)
{
    exec(QStringLiteral("UPDATE DOCHeader SET TranDate = 'someday'"));
    EXPECT_FALSE(print(QStringLiteral("POSCSH"), QStringLiteral("0100042")));
    // The offending text is quoted back in the message, so the cashier's error names the value
    // that could not be read.
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("'someday' is not a valid date"));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
}

} // namespace
