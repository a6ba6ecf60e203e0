// The report viewer from a stored definition to PDF, preview, grid and print queue.
#include "../report/PdfProbe.h"
#include "ViewerTestEnv.h"
#include "core/Clock.h"
#include "core/ReadOnlyRead.h"
#include "platform/ui/ModalHost.h"
#include "print/screens/ReportPreview.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QThread>

using namespace till;
using namespace till::test;

namespace {

// The detail band repeats for each SQL01 row, and the format turns 12.5 into 12.50. The footer's
// PageCount needs the whole report laid out before page 1 is final. ReportName prints the stored
// name and description, "(SALES) - Sales list", not the layout's own name "Sales".
const QByteArray kLayout = R"J({"format": "BrevantReportLayout", "version": 1, "name": "Sales",
  "bands": [
    {"type": "pageHeader", "height": 10, "elements": [{"type": "expression", "width": 150, "expression": "ReportName"}]},
    {"type": "detail", "pipeline": "SQL01", "height": 6, "elements": [
       {"type": "field", "width": 40, "field": "SQL01.DocNo"},
       {"type": "field", "x": 60, "width": 40, "field": "SQL01.TotalIncl", "format": "0.00"}]},
    {"type": "pageFooter", "height": 6, "elements": [{"type": "expression", "width": 150, "expression": "'Page ' & PageNo & ' of ' & PageCount"}]}]})J";

// Stores one report, SALES, for the tests to run through TfrmREP000. A test sets the viewer's x
// fields first and then calls show(), because showing is what reads the definition, runs the
// statements and picks the output. Failures come back as a TfrmCMN001 dialog and a closed viewer.
class ViewerTest : public ReportDbTest {
protected:
    void SetUp() override
    {
        ReportDbTest::SetUp();
        // R1 is of another type, so it is missing from SQL01 and present in SQL02. That difference
        // gives the 2 and 3 rows the grid test counts.
        exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES ('01', '001', 'POSCSH', 'D1'), "
                            "('01', '001', 'POSCSH', 'D2'), ('01', '001', 'POSCSR', 'R1')"));
        addDefinition(QStringLiteral("SALES"),
                      {QStringLiteral("SELECT DocNo, 12.5 AS TotalIncl, TxTp FROM DOCHeader WHERE TxTp = 'POSCSH'"),
                       QStringLiteral("SELECT DocNo FROM DOCHeader")},
                      kLayout, QStringLiteral("Sales list"));
    }
    void TearDown() override
    {
        // The print dialog hook is global and a test's lambda may refer to its locals, so it is
        // dropped here.
        rep_SetPrintDialog(nullptr);
        ReportDbTest::TearDown();
    }
    // Also empty when the PDF folder does not exist, so a test for "no PDF" holds whether or not
    // the folder was made.
    QStringList pdfFiles() const { return QDir(programFolder() + QStringLiteral("PDF")).entryList(QDir::Files); }
};

TEST_F(ViewerTest, PdfOutputIsNamedByAccountAndDocumentAndClosesByTheTimer)
{
    // The date becomes part of the file name, so it is fixed before the run.
    Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    viewer.xOutPutType = QStringLiteral("P");
    viewer.xAccount = QStringLiteral(" CASH ");
    viewer.xDocNo = QStringLiteral("D1");
    show(viewer);
    // The PDF run leaves the window open and hands closing to a timer. Firing it by hand avoids
    // waiting for the interval.
    EXPECT_TRUE(viewer.closeTimer()->isActive());
    EXPECT_EQ(viewer.closeTimer()->interval(), 50);
    EXPECT_TRUE(viewer.isVisible());
    viewer.closeTimer()->fire();
    EXPECT_FALSE(viewer.isVisible());
    // The account is trimmed, then joined with two underscores, the document number, a hyphen and
    // the date: " CASH " and D1 give CASH__D1-20260309.PDF.
    const QString expected = programFolder() + QStringLiteral("PDF/CASH__D1-20260309.PDF");
    EXPECT_EQ(viewer.xPDFLocation, expected);
    ASSERT_TRUE(QFile::exists(expected));
    const QString text = pdfText(expected);
    EXPECT_TRUE(inOrder(text, {QStringLiteral("(SALES) - Sales list"), QStringLiteral("D1"), QStringLiteral("12.50"),
                               QStringLiteral("D2"), QStringLiteral("Page 1 of 1")}))
        << text.toStdString();
    // The detail band follows SQL01 alone, so the rows of SQL02 must not reach the page.
    EXPECT_FALSE(text.contains(QLatin1String("R1")));
    EXPECT_EQ(Glob().CurrentReportName, QStringLiteral("SALES"));
    EXPECT_EQ(Glob().CurrentReportDescription, QStringLiteral("Sales list"));
}

TEST_F(ViewerTest, PdfNameCannotLeaveThePdfFolder)
{
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    viewer.xOutPutType = QStringLiteral("P");
    // Separators and the leading dots drop out of both parts: "../../evil" becomes evil and
    // "/etc/x\y" becomes etcxy. The file therefore lands in the PDF folder as evil__etcxy- plus
    // the date.
    viewer.xAccount = QStringLiteral("../../evil");
    viewer.xDocNo = QStringLiteral("/etc/x\\y");
    show(viewer);
    viewer.closeTimer()->fire();
    ASSERT_EQ(pdfFiles().size(), 1);
    EXPECT_TRUE(viewer.xPDFLocation.startsWith(programFolder() + QStringLiteral("PDF/")));
    // The clock is not fixed in this test, so the comparison stops before the date.
    EXPECT_TRUE(pdfFiles().first().startsWith(QLatin1String("evil__etcxy-"))) << pdfFiles().first().toStdString();
    // Looks one level up as well, where a name that kept its path could have put the file.
    EXPECT_EQ(QDir(programFolder()).entryList({QStringLiteral("*.PDF")}, QDir::Files).size(), 0);
}

TEST_F(ViewerTest, UnwritablePdfFolderIsAClearMessage)
{
    // A plain file under the folder's name makes creating the folder fail on any platform, without
    // touching permissions.
    QFile blocker(programFolder() + QStringLiteral("PDF"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    viewer.xOutPutType = QStringLiteral("P");
    show(viewer);
    EXPECT_FALSE(viewer.isVisible());
    ASSERT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")));
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.contains(QLatin1String("PDF folder")));
    // The location stays empty on failure, so a caller cannot pick up a path to a file that was
    // never written.
    EXPECT_TRUE(viewer.xPDFLocation.isEmpty());
}

// One row of the statement table. The def fields come from the stored definition; where, orderBy
// and callerGroupBy are what the calling screen passes in.
struct BuildCase {
    const char* name;
    QString sql01;
    QString where;
    QString orderBy;
    QString defOrderBy;
    QString defGroupBy;
    QString callerGroupBy;
    QString expected;
};

// Needs no database: the statement is built as text from the definition and the request.
class BuildSqlTest : public ::testing::TestWithParam<BuildCase> {};
TEST_P(BuildSqlTest, RunStatement)
{
    const BuildCase& c = GetParam();
    ReportDefinition def;
    // Index 0 is SQL01. The other slots stay blank, and only the first result is compared.
    def.SQL[0] = c.sql01;
    def.OrderBy[0] = c.defOrderBy;
    def.GroupBy[0] = c.defGroupBy;
    ReportRequestTexts request;
    request.where[0] = c.where;
    request.orderBy[0] = c.orderBy;
    request.groupBy[0] = c.callerGroupBy;
    // Compared as std::string so that a mismatch prints as readable text.
    EXPECT_EQ(rep_BuildRunStatements(def, request)[0].toStdString(), c.expected.toStdString());
}
// One to three hashes before a table name are dropped, while a hash inside quotes stays. The
// clauses follow in the order where, group by, order by. The where text is glued on as it is, so
// the caller supplies the leading blank: " WHERE CO = '01'" works, and "X" turns DOCHeader into
// DOCHeaderX. A caller's order replaces the stored one unless it is blank, as three spaces are,
// and a caller's group by is ignored.
INSTANTIATE_TEST_SUITE_P(
    Statements, BuildSqlTest,
    ::testing::Values(
        BuildCase{"OneHash", "SELECT * FROM #PRTINVHDR", "", "", "", "", "", "SELECT * FROM PRTINVHDR"},
        BuildCase{"TwoHashes", "SELECT * FROM ##PRTINVHDR", "", "", "", "", "", "SELECT * FROM PRTINVHDR"},
        BuildCase{"ThreeHashes", "SELECT * FROM ###PRTINVHDR T0 JOIN #PRTINVDET T1 ON T1.DocNo = T0.DocNo", "", "", "",
                  "", "", "SELECT * FROM PRTINVHDR T0 JOIN PRTINVDET T1 ON T1.DocNo = T0.DocNo"},
        BuildCase{"HashInsideTextKept", "SELECT '#1' AS N FROM ##X", "", "", "", "", "", "SELECT '#1' AS N FROM X"},
        BuildCase{"WhereThenGroupThenOrder", "SELECT TxTp, COUNT(*) FROM DOCHeader", " WHERE CO = '01'", "", "TxTp",
                  "TxTp", "", "SELECT TxTp, COUNT(*) FROM DOCHeader WHERE CO = '01' GROUP BY TxTp ORDER BY TxTp"},
        BuildCase{"WhereJoinedToTheLastWord", "SELECT * FROM DOCHeader", "X", "", "", "", "",
                  "SELECT * FROM DOCHeaderX"},
        BuildCase{"BlankCallerOrderKeepsTheDefinitions", "SELECT * FROM T", "", "   ", "DocNo", "", "",
                  "SELECT * FROM T ORDER BY DocNo"},
        BuildCase{"CallerOrderReplaces", "SELECT * FROM T", "", "TxTp DESC", "DocNo", "", "",
                  "SELECT * FROM T ORDER BY TxTp DESC"},
        BuildCase{"CallerGroupByIgnored", "SELECT * FROM T", "", "", "", "", "DocNo", "SELECT * FROM T"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, UnknownReportAndBlankMasterStatement)
{
    {
        TfrmREP000 viewer;
        viewer.xRepName = QStringLiteral("NOPE");
        show(viewer);
        EXPECT_FALSE(viewer.isVisible());
        const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
        ASSERT_TRUE(d);
        // An unknown name and a missing master statement have separate codes, 000-001 and 000-003.
        EXPECT_EQ(d->code, QStringLiteral("000-001"));
        EXPECT_EQ(d->message.trimmed(), QStringLiteral("Report Template Name \"NOPE\"NOT FOUND.NOPE"));
        EXPECT_EQ(d->program, QStringLiteral("REP000"));
        EXPECT_EQ(d->routine, QStringLiteral("BuildSQL"));
    }
    // Two spaces count as blank, and a filled SQL02 does not stand in for the missing SQL01.
    addDefinition(QStringLiteral("NOMASTER"), {QStringLiteral("  "), QStringLiteral("SELECT 1 AS X")});
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("NOMASTER");
    show(viewer);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("000-003"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.trimmed(),
              QStringLiteral("NO Master SQL Statement found for Report"));
}

TEST_F(ViewerTest, ClientDatasetFlagsRunNothingAndSaySo)
{
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    // One flag is enough to stop the run, although SALES itself is a report that works. The check
    // comes before the statements are built, which is why the first run statement is still empty.
    viewer.xUseCDS[3] = true;
    show(viewer);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_TRUE(viewer.runStatements()[0].isEmpty());
    EXPECT_TRUE(
        ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.contains(QLatin1String("client datasets")));
}

// One statement the viewer has to turn down; name becomes the test's suffix.
struct RefusedCase {
    const char* name;
    const char* sql;
};
// Takes the parameter through WithParamInterface because ViewerTest already brings the test base
// class; TestWithParam would add a second one.
class RefusedStatementTest : public ViewerTest, public ::testing::WithParamInterface<RefusedCase> {};
// Runs as PDF output so that a statement slipping through would also leave a file behind.
TEST_P(RefusedStatementTest, NothingRunsAndTablesStayAsTheyWere)
{
    addDefinition(QStringLiteral("BAD"), {QString::fromLatin1(GetParam().sql)});
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("BAD");
    viewer.xOutPutType = QStringLiteral("P");
    show(viewer);
    EXPECT_FALSE(viewer.isVisible());
    // The count catches a delete or a dropped table, and the list of numbers below catches the
    // update, which would keep three rows.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 3);
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader ORDER BY DocNo")),
              (QStringList{QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("R1")}));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(d);
    // The message names the statement's slot, so the person maintaining the report knows which one
    // to change.
    EXPECT_TRUE(d->message.contains(QLatin1String("SQL01"))) << d->message.toStdString();
    EXPECT_TRUE(pdfFiles().isEmpty());
}
// Looking at the first word is not enough for these: TwoStatements and SelectInto begin with
// SELECT, and WritingCte even ends in one. HiddenInComment puts a semicolon inside a comment ahead
// of the real one, so comments must be told apart from the statement text.
INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedStatementTest,
    ::testing::Values(RefusedCase{"Update", "UPDATE DOCHeader SET DocNo = 'X'"},
                      RefusedCase{"Delete", "DELETE FROM DOCHeader"},
                      RefusedCase{"TwoStatements", "SELECT 1 AS A; DELETE FROM DOCHeader"},
                      RefusedCase{"WritingCte", "WITH d AS (DELETE FROM DOCHeader RETURNING DocNo) SELECT * FROM d"},
                      RefusedCase{"SelectInto", "SELECT * INTO Copy FROM DOCHeader"},
                      RefusedCase{"HiddenInComment", "SELECT 1 AS A /* ; */ ; DROP TABLE DOCHeader"},
                      RefusedCase{"Pragma", "PRAGMA writable_schema = 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, TheDatabaseItselfRefusesAWriteThatPassesTheCheck)
{
    // A function the check cannot know about still cannot write: the read runs read-only.
    ReadRows rows;
    QString error;
    // nextval advances a sequence from inside a plain SELECT, and PostgreSQL rejects it in a
    // read-only transaction. The other engine gets an ordinary read, which checks the success path
    // and that the read-only state ends afterwards.
    const QString sql = testOnPostgres() ? QStringLiteral("SELECT nextval('docheader_recid_seq')")
                                         : QStringLiteral("SELECT * FROM DOCHeader");
    const bool ok = sfg_ReadOnlyQuery(sql, rows, error);
    if (testOnPostgres())
        EXPECT_FALSE(ok) << "a read-only transaction refuses nextval";
    else
        EXPECT_TRUE(ok) << error.toStdString();
    // The connection writes again afterwards.
    exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES ('01', '001', 'POSCSH', 'D3')"));
    // Three seeded rows plus D3.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 4);
}

TEST_F(ViewerTest, EngineRefusalShowsTheEnginesMessage)
{
    // This is a plain SELECT, so it is let through to the database and the error comes from there.
    addDefinition(QStringLiteral("NOTABLE"), {QStringLiteral("SELECT * FROM NoSuchTable")});
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("NOTABLE");
    show(viewer);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(d);
    // PostgreSQL folds unquoted names to lower case and the wording differs by engine, so just the
    // table name is compared, in any case.
    EXPECT_TRUE(d->message.contains(QLatin1String("nosuchtable"), Qt::CaseInsensitive)) << d->message.toStdString();
}

TEST_F(ViewerTest, FiftyByteLayoutIsAPlaceholderAndFiftyOneIsRead)
{
    // The two layouts differ by one byte and neither is JSON, so whether parsing is tried depends
    // on the length alone.
    addDefinition(QStringLiteral("L50"), {QStringLiteral("SELECT DocNo FROM DOCHeader")}, QByteArray(50, 'x'));
    addDefinition(QStringLiteral("L51"), {QStringLiteral("SELECT DocNo FROM DOCHeader")}, QByteArray(51, 'x'));
    TfrmREP000 fifty;
    fifty.xRepName = QStringLiteral("L50");
    show(fifty);
    EXPECT_TRUE(fifty.isVisible());
    // At 50 bytes the stored layout is passed over and the report still runs, listing D1 with a
    // layout that did not come from the store.
    EXPECT_FALSE(fifty.layoutFromStore());
    ASSERT_TRUE(fifty.engine());
    EXPECT_TRUE(fifty.engine()->pageTexts(0).contains(QStringLiteral("D1")));

    TfrmREP000 fiftyOne;
    fiftyOne.xRepName = QStringLiteral("L51");
    fiftyOne.xOutPutType = QStringLiteral("P");
    show(fiftyOne);
    EXPECT_FALSE(fiftyOne.isVisible());
    // At 51 bytes the bytes are taken as a layout. The parse error is the proof that they were
    // read, and it stops the run before a PDF is made.
    EXPECT_TRUE(fiftyOne.layoutFromStore());
    EXPECT_TRUE(
        ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.contains(QLatin1String("layout: not JSON")));
    EXPECT_TRUE(pdfFiles().isEmpty());
}

TEST_F(ViewerTest, PreviewKeysZoomAndPrintThroughTheDialog)
{
    QStringList rows;
    // Adds M000 to M089 to the two seeded rows, 92 in all, so the report runs over more than one
    // page. The number is padded to three digits.
    for (int i = 0; i < 90; ++i)
        exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES ('01', '001', 'POSCSH', ?)"),
             {QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'))});
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    viewer.xOutPutType = QStringLiteral("p"); // lower case previews
    show(viewer);
    ASSERT_TRUE(viewer.isVisible());
    ReportPreview* preview = viewer.preview();
    // A fatal check, since the paging steps below need a second page to move to.
    ASSERT_GE(preview->pageCount(), 2);
    EXPECT_EQ(preview->page(), 0);
    EXPECT_EQ(preview->zoomPercent(), 100);
    // Sends the key straight to the viewer and handles it at once, so the result does not depend
    // on keyboard focus offscreen.
    auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&viewer, &e);
    };
    key(Qt::Key_End);
    EXPECT_EQ(preview->page(), preview->pageCount() - 1);
    key(Qt::Key_PageUp);
    EXPECT_EQ(preview->page(), preview->pageCount() - 2);
    key(Qt::Key_Home);
    EXPECT_EQ(preview->page(), 0);
    // Already on the first page: PageUp stays there and does not wrap or go negative.
    key(Qt::Key_PageUp);
    EXPECT_EQ(preview->page(), 0);
    key(Qt::Key_PageDown);
    EXPECT_EQ(preview->page(), 1);
    viewer.findChild<QPushButton*>(QStringLiteral("btnWholePage"))->click();
    EXPECT_EQ(preview->zoom(), ReportPreview::Zoom::WholePage);
    viewer.findChild<QPushButton*>(QStringLiteral("btnPageWidth"))->click();
    EXPECT_EQ(preview->zoom(), ReportPreview::Zoom::PageWidth);
    viewer.findChild<QPushButton*>(QStringLiteral("btnFullView"))->click();
    EXPECT_EQ(preview->zoom(), ReportPreview::Zoom::Percent);

    // The print dialog chooses a PDF file, as a cashier may.
    const QString file = programFolder() + QStringLiteral("printed.pdf");
    int asked = 0;
    // The hook replaces the system dialog and sets up the printer as a user would; returning true
    // means Print was chosen.
    rep_SetPrintDialog([&](QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    });
    QKeyEvent ctrlP(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    QCoreApplication::sendEvent(&viewer, &ctrlP);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(viewer.isVisible());
    // Printing closed the viewer but did not destroy it, so the preview's page count can still be
    // compared with the file.
    EXPECT_EQ(pdfPageCount(file), preview->pageCount());
    // The first and last rows are both there, so all the pages were sent and not just the one on
    // show.
    EXPECT_TRUE(inOrder(pdfText(file), {QStringLiteral("D1"), QStringLiteral("M000"), QStringLiteral("M089")}));
}

TEST_F(ViewerTest, CancelledPrintDialogKeepsThePreview)
{
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    show(viewer);
    // Returning false is a cancel, and the viewer stays open so that the user can try again.
    rep_SetPrintDialog([](QPrinter&) { return false; });
    viewer.findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
    EXPECT_TRUE(viewer.isVisible());
}

TEST_F(ViewerTest, GridOutputAndTheViewGridToggle)
{
    {
        // Asking for the grid with "Y" skips the layout run altogether: the report page is hidden
        // and there is no engine. Tab 1 holds grid 0, the rows of SQL01, so tab and grid numbers
        // are one apart.
        TfrmREP000 viewer;
        viewer.xRepName = QStringLiteral("SALES");
        viewer.xGridOutPut = QStringLiteral("Y");
        show(viewer);
        EXPECT_EQ(viewer.activePage(), 1);
        EXPECT_FALSE(viewer.tabShown(0));
        EXPECT_TRUE(viewer.tabShown(1));
        EXPECT_EQ(viewer.grid(0)->model()->rowCount(), 2);
        // Compared in lower case because PostgreSQL returns unquoted column names that way.
        EXPECT_EQ(viewer.grid(0)->model()->headerData(0, Qt::Horizontal).toString().toLower(), QStringLiteral("docno"));
        EXPECT_FALSE(viewer.engine()); // the report itself is not run
    }
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    viewer.xGridOutPut = QStringLiteral("y"); // only "Y" shows the grid
    show(viewer);
    EXPECT_TRUE(viewer.engine());
    EXPECT_EQ(viewer.activePage(), 0);
    QKeyEvent ctrlG(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier);
    // Ctrl+G from a finished report keeps the report page and adds a tab for each filled
    // statement.
    QCoreApplication::sendEvent(&viewer, &ctrlG);
    EXPECT_EQ(viewer.activePage(), 1);
    EXPECT_TRUE(viewer.tabShown(0));
    EXPECT_TRUE(viewer.tabShown(1));
    EXPECT_TRUE(viewer.tabShown(2)); // SQL02 is set
    EXPECT_FALSE(viewer.tabShown(3)); // SQL03 is blank
    EXPECT_EQ(viewer.tabText(2), QStringLiteral("SQL 2 Detail Lines"));
    // SQL02 has no filter, so R1 is counted along with D1 and D2.
    EXPECT_EQ(viewer.grid(1)->model()->rowCount(), 3);
    // The button undoes the toggle: the report is in front again and its tab header is hidden, as
    // there is nothing left to switch to.
    viewer.findChild<QPushButton*>(QStringLiteral("btnViewGrid"))->click();
    EXPECT_EQ(viewer.activePage(), 0);
    EXPECT_FALSE(viewer.tabShown(0));
}

TEST_F(ViewerTest, QueueOutputWithoutAUsableQueueIsAClearMessage)
{
    struct Case {
        QString printer;
        const char* says;
    };
    // Covers no printer at all, a network address, a device path and a queue name the system does
    // not have. A slip printer may be set up in those forms, but this output needs a named queue.
    for (const Case& c :
         {Case{QString(), "No slip printer"}, Case{QStringLiteral("tcp://127.0.0.1:9100"), "not a print queue"},
          Case{QStringLiteral("/dev/usb/lp0"), "not a print queue"},
          Case{QStringLiteral("NoSuchQueue29"), "does not exist"}}) {
        Glob().SessionPrinter = c.printer;
        TfrmREP000 viewer;
        viewer.xRepName = QStringLiteral("SALES");
        viewer.xOutPutType = QStringLiteral("d");
        show(viewer);
        EXPECT_FALSE(viewer.isVisible());
        // The texts differ by cause, so the user can tell a missing setting from one of the wrong
        // kind.
        EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.contains(QLatin1String(c.says)))
            << c.printer.toStdString();
    }
}

TEST_F(ViewerTest, FailingFunctionFailsTheReportWithNothingPrinted)
{
    const QByteArray layout = R"J({"format": "BrevantReportLayout", "version": 1, "bands": [
      {"type": "detail", "pipeline": "SQL01", "height": 6, "elements": [{"type": "expression", "width": 50, "expression": "GetTenderType2"}]}]})J";
    addDefinition(QStringLiteral("TENDER"), {QStringLiteral("SELECT DocNo FROM DOCHeader")}, layout);
    // The SELECT still works; what fails is the function in the layout, which needs this table
    // while the rows are being laid out. The whole report is given up, so no PDF with a gap is
    // left behind.
    exec(QStringLiteral("DROP TABLE SysTender"));
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("TENDER");
    viewer.xOutPutType = QStringLiteral("P");
    show(viewer);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))
                    ->message.contains(QLatin1String("function GetTenderType2 failed")));
    EXPECT_TRUE(pdfFiles().isEmpty());
}

} // namespace

namespace {

TEST_F(ViewerTest, QueueOutputPrintsThroughTheSlipPrintersCupsQueue)
{
    const QString queue = qEnvironmentVariable("TILL_TEST_CUPS_QUEUE");
    const QString output = qEnvironmentVariable("TILL_TEST_CUPS_OUTPUT");
    // Both the queue's name and the file it writes to are needed; with either one missing the test
    // is skipped and not failed.
    if (queue.isEmpty() || output.isEmpty())
        GTEST_SKIP() << "no throwaway CUPS service: tools/test.sh starts one (tools/cups-test-server.sh)";
    // Removes the result of an earlier job, which the wait below could otherwise take for this
    // one.
    QFile::remove(output);
    Glob().SessionPrinter = queue;
    TfrmREP000 viewer;
    viewer.xRepName = QStringLiteral("SALES");
    viewer.xOutPutType = QStringLiteral("Y");
    show(viewer);
    // The text after << is evaluated only when the check fails, and then the pointer is not null.
    ASSERT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr)
        << ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.toStdString();
    EXPECT_TRUE(viewer.closeTimer()->isActive());
    viewer.closeTimer()->fire();
    EXPECT_FALSE(viewer.isVisible());
    // Queue output leaves no PDF for the caller, so the location stays empty.
    EXPECT_TRUE(viewer.xPDFLocation.isEmpty());
    // The queue passes the job through to its file: the PDF that Qt sent.
    QString text;
    // Printing goes on in the CUPS service after the viewer has closed, so the file is polled for
    // up to 300 times 50 ms, 15 seconds. The loop waits for the footer because the file may exist
    // before it is complete. On a timeout the check below fails and shows what had arrived.
    for (int i = 0; i < 300 && !text.contains(QLatin1String("Page 1 of 1")); ++i) {
        QThread::msleep(50);
        if (QFile::exists(output))
            text = pdfText(output);
    }
    EXPECT_TRUE(inOrder(text, {QStringLiteral("(SALES) - Sales list"), QStringLiteral("D1"), QStringLiteral("D2"),
                               QStringLiteral("Page 1 of 1")}))
        << text.toStdString();
}

} // namespace
