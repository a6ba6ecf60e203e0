/*
 * Brings staged documents, rows in ImportHeader and ImportDetails, into the open sale's TempHeader
 * and TempDetails and checks what is left on both sides. The first tests stage rows themselves and
 * call the importer directly; request and failure reason travel through the shared
 * till::DocumentImport() object. The screen tests register a handler first and then run the form
 * modally, so the handler drives the open form and the checks follow once it has closed. There, a
 * request writes a waiting row and an SVRTrig row, the fake server answers when told to, and
 * firing the form's timer refreshes the grid before F9 imports. Status 5 means ready and 9
 * imported.
 */
#include "sales/SalesTestEnv.h"

#include "core/SvrTrig.h"
#include "documents/CurrentDocument.h"
#include "sales/ImportDocument.h"
#include "sales/screens/WQM002TD.h"
#include "support/FakeTillServer.h"
#include "support/RefusedWrites.h"
#include "platform/ui/TillStatusBar.h"
#include "tender/TenderDoubles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Documents staged for the open sale, imported through the importer and its screen.
class DocumentImport : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        tender_SetLoyaltyScreens(&loyalty);
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes away.
        tender_SetLoyaltyScreens(nullptr);
        SalesTest::TearDown();
    }
    // A READY staged document of the lines "code qty price [sapDocNo]".
    void staged(const QString& txTp, const QString& docNo, const QList<QStringList>& lines,
                const QString& uField4 = QString(), const QString& status = QStringLiteral("5"))
    {
        // TotalIncl is the same 99.5 whatever the lines add up to, so it says nothing about the
        // staged quantities and prices.
        insert("ImportHeader", {{"CO", "01"},
                                {"Branch", Glob().SessionBranch},
                                {"TxTp", txTp},
                                {"DocNo", docNo},
                                {"Account", "ACC001"},
                                {"Name", "Builder Bob"},
                                {"TotalIncl", 99.5},
                                {"Status", status},
                                {"UField4", uField4}});
        // Lines are numbered in tens in list order: the first gets LineNo 10, the second 20. A
        // part the test leaves out reads as an empty string through value(), so a three-part line
        // is staged with an empty SapDocNo.
        int n = 0;
        for (const QStringList& l : lines)
            insert("ImportDetails", {{"CO", "01"},
                                     {"Branch", Glob().SessionBranch},
                                     {"TxTp", txTp},
                                     {"DocNo", docNo},
                                     {"Account", "ACC001"},
                                     {"LineNo", (++n) * 10},
                                     {"StockCode", l.value(0)},
                                     {"Quantity", l.value(1).toDouble()},
                                     {"Price", l.value(2).toDouble()},
                                     {"DiscountValue", 5},
                                     {"SapDocNo", l.value(3)}});
    }
    bool import(const QString& txTp, const QString& docNo)
    {
        // The namespace is needed: inside this fixture the bare name means the fixture class and
        // not the function that returns the shared request. ReasonText is read from that same
        // object after the call.
        till::DocumentImport().RequestTxTp = txTp;
        till::DocumentImport().RequestDocNo = docNo;
        return simd_ImportDocument();
    }
    QString stagedStatus(const QString& docNo)
    {
        const QStringList v = column(QStringLiteral("SELECT Status FROM ImportHeader WHERE DocNo = ?"), {docNo});
        return v.isEmpty() ? QStringLiteral("<none>") : v.first();
    }
    QStringList workingLines()
    {
        // One string per line, in LineNo order: "MILK 40 7.25 DEBQOT/Q100 DEBQOT/Q100" is stock
        // code, line number, price, base document and import document.
        return column(QStringLiteral(
            "SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) || ' ' || CAST(Price AS VARCHAR(20)) || ' ' "
            "|| BaseType || '/' || BaseRef || ' ' || ImportTxTp || '/' || ImportDocNo FROM TempDetails ORDER BY "
            "LineNo"));
    }
    // The grid's rows as "Doc.Type|Doc.No.|Name|Status|TxTp".
    static QStringList rowsOf(const TfrmWQM002TD& f)
    {
        QStringList out;
        for (int r = 0; r < f.grdDocs->rowCount(); ++r) {
            // A cell that was never filled has no item and reads as empty. Rows without a document
            // number are then skipped, so a grid showing only blank rows gives an empty list.
            auto text = [&](int c) { return f.grdDocs->item(r, c) ? f.grdDocs->item(r, c)->text() : QString(); };
            if (text(TfrmWQM002TD::ColDocNo).isEmpty())
                continue;
            out << QStringList{text(0), text(1), text(3), text(5), text(6)}.join(QLatin1Char('|'));
        }
        return out;
    }
    static void request(TfrmWQM002TD& f, QPushButton* type, const QString& number)
    {
        // The type button goes first because the number is entered for the chosen type; Return
        // then submits it.
        type->click();
        f.edDocNo->setText(number);
        QTest::keyClick(f.edDocNo, Qt::Key_Return);
    }
    static void select(TfrmWQM002TD& f, const QString& docNo)
    {
        // Without a match the current cell stays where it was. The loop does not stop at a match,
        // so the last of several equal numbers would be selected.
        for (int r = 0; r < f.grdDocs->rowCount(); ++r)
            if (f.grdDocs->item(r, TfrmWQM002TD::ColDocNo) &&
                f.grdDocs->item(r, TfrmWQM002TD::ColDocNo)->text() == docNo)
                f.grdDocs->setCurrentCell(r, 0);
    }

    // Hands out the answers queued in cardAnswers and records each card request. A new fixture is
    // built for every test, so neither list carries over.
    RecordingLoyaltyScreens loyalty;
};

// ---- the importer ----

TEST_F(DocumentImport, LinesComeAfterTheSalesOwnWithTheHeaderUntouchedAndTheDocumentMarkedOnce)
{
    // The three scans take line numbers 10, 20 and 30, so the two imported lines must continue at
    // 40 and 50 although they were staged as 10 and 20.
    startSale();
    scan("MILK");
    scan("BREAD");
    scan("CRATE");
    // Taken before the import, because the staged document carries ACC001 and Builder Bob, which
    // must not replace the sale's own account and name.
    const QStringList header = column(QStringLiteral("SELECT Account || '/' || Name FROM TempHeader"));
    staged(QStringLiteral("DEBQOT"), QStringLiteral("Q100"), {{"MILK", "2", "7.25"}, {"BREAD", "1", "18.5"}});
    ASSERT_TRUE(import(QStringLiteral("DEBQOT"), QStringLiteral("Q100")))
        << till::DocumentImport().ReasonText.toStdString();
    const QStringList lines = workingLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3], QStringLiteral("MILK 40 7.25 DEBQOT/Q100 DEBQOT/Q100"));
    EXPECT_EQ(lines[4], QStringLiteral("BREAD 50 18.5 DEBQOT/Q100 DEBQOT/Q100"));
    EXPECT_EQ(column(QStringLiteral("SELECT Account || '/' || Name FROM TempHeader")), header);
    // DISTINCT folds both imported lines into one value, so a single "0" proves that neither has
    // another BaseLine.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT DISTINCT CAST(BaseLine AS VARCHAR(5)) FROM TempDetails WHERE ImportDocNo = 'Q100'")),
              QStringList{"0"});
    EXPECT_EQ(stagedStatus(QStringLiteral("Q100")), QStringLiteral("9"));

    // A staged document comes into a sale once.
    EXPECT_FALSE(import(QStringLiteral("DEBQOT"), QStringLiteral("Q100")));
    EXPECT_EQ(lineCount(), 5);
}

// Covers a sale that has no document number yet, and a staged line that must not become a sale
// line.
TEST_F(DocumentImport, AnEmptySaleGetsAFreshHeaderAndServiceLinesAreSkipped)
{
    startSale();
    // With the number cleared in memory the import has to assign one. The checks below want
    // exactly one TempHeader row, carrying that same number.
    CurrentDocument().Header.TempDocNo.clear();
    staged(QStringLiteral("DEBSOR"), QStringLiteral("SO55"),
           {{"MILK", "1", "10"}, {"AIRTIME", "1", "30", "NN022NNNNBNNNNNNNNNN"}, {"BREAD", "1", "20"}});
    ASSERT_TRUE(import(QStringLiteral("DEBSOR"), QStringLiteral("SO55")))
        << till::DocumentImport().ReasonText.toStdString();
    EXPECT_FALSE(CurrentDocument().Header.TempDocNo.isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) FROM TempDetails ORDER BY LineNo")),
              (QStringList{"MILK 10", "BREAD 20"}));
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempHeader")), QStringList{CurrentDocument().Header.TempDocNo});
}

// A failed import must leave the status at 5 so that the document can still be imported later. The
// two reasons tell a header without lines from a header that does not exist.
TEST_F(DocumentImport, ADocumentWithoutLinesStaysReady)
{
    startSale();
    staged(QStringLiteral("DEBQOT"), QStringLiteral("Q200"), {});
    EXPECT_FALSE(import(QStringLiteral("DEBQOT"), QStringLiteral("Q200")));
    EXPECT_EQ(till::DocumentImport().ReasonText, QStringLiteral("NO Detail Lines for Document : DEBQOT - Q200"));
    EXPECT_EQ(stagedStatus(QStringLiteral("Q200")), QStringLiteral("5"));
    EXPECT_FALSE(import(QStringLiteral("DEBQOT"), QStringLiteral("NOPE")));
    EXPECT_EQ(till::DocumentImport().ReasonText, QStringLiteral("Document Not FOUND on ImportHeader: DEBQOT - NOPE"));
}

// The lines and the mark on the staged header succeed or fail together; otherwise a document still
// marked ready could be imported a second time on top of its own lines.
TEST_F(DocumentImport, AFailedMarkLeavesNoLineAndTheDocumentReady)
{
    startSale();
    scan("MILK");
    staged(QStringLiteral("DEBQOT"), QStringLiteral("Q300"), {{"BREAD", "1", "20"}});
    // Refuses updates of ImportHeader, which is where the document gets marked, while inserts of
    // sale lines still work. The one line left afterwards is the scanned MILK.
    RefusedWrites refused(db(), QStringLiteral("ImportHeader"), RefusedWrites::Update);
    EXPECT_FALSE(import(QStringLiteral("DEBQOT"), QStringLiteral("Q300")));
    EXPECT_FALSE(till::DocumentImport().ReasonText.isEmpty());
    EXPECT_EQ(lineCount(), 1);
    refused.remove();
    EXPECT_EQ(stagedStatus(QStringLiteral("Q300")), QStringLiteral("5"));
}

// The loyalty tag of the staged header.
struct CardCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    // Staged as the header's UField4.
    const char* tag;
    int answer; // 0 none scripted (no reply), 1 accepted, 2 status "0", 3 refused
    // Also fixes the expected number of sale lines: 1 when imported, 0 when not.
    bool imported;
    // Expected on the current document after the import, as is uField3; both are empty when no
    // card was taken over.
    const char* cardholderNumber;
    const char* uField3;
};

// A class of its own, so that the card cases run only for its TEST_P and the plain DocumentImport
// tests are not repeated for each case.
class DocumentCard : public DocumentImport, public ::testing::WithParamInterface<CardCase> {};

TEST_P(DocumentCard, TheTagDecidesTheCardholder)
{
    const CardCase& c = GetParam();
    setParam(QStringLiteral("SYS"), 215, QStringLiteral("P77"));
    TLoyaltyCardAnswer a;
    // Answer 1 is authenticated and replied with an empty status, 2 is the same with status "0",
    // and 3 is neither authenticated nor replied. For 0 the object is filled in but never queued.
    a.authenticated = c.answer != 3;
    a.replied = c.answer == 1 || c.answer == 2;
    a.StatusCode = c.answer == 2 ? QStringLiteral("0") : QString();
    a.ErrorMessage = c.answer == 3 ? QStringLiteral("Card blocked")
                                   : QStringLiteral("Cannot authenticate card - Rewards can still be processed!");
    // Number and slip message are set for the refused answer too, so the empty values expected
    // there show that a refusal passes nothing on. Status "0" likewise must give "No Content"
    // although "Hello Bob" was supplied.
    a.Values.cardholderNumber = QStringLiteral("6001999");
    a.Values.posSlipMessage = QStringLiteral("Hello Bob");
    if (c.answer != 0)
        loyalty.cardAnswers << a;
    startSale();
    staged(QStringLiteral("DEBQOT"), QStringLiteral("Q400"), {{"MILK", "1", "10"}}, QString::fromLatin1(c.tag));
    EXPECT_EQ(import(QStringLiteral("DEBQOT"), QStringLiteral("Q400")), c.imported);
    EXPECT_EQ(lineCount(), c.imported ? 1 : 0);
    EXPECT_EQ(CurrentDocument().Loyalty.CardholderNumber(), QString::fromLatin1(c.cardholderNumber));
    EXPECT_EQ(CurrentDocument().Header.UField3, QString::fromLatin1(c.uField3));
    // Only a tag with this text leads to a card request. The number sent is the part before the
    // dash without its space: "6001 999" becomes "6001999".
    if (QString::fromLatin1(c.tag).contains(QStringLiteral("Zuridude"))) {
        ASSERT_EQ(loyalty.cardRequests.size(), 1);
        EXPECT_EQ(loyalty.cardRequests[0].CardNo, QStringLiteral("6001999"));
    } else {
        EXPECT_TRUE(loyalty.cardRequests.isEmpty());
    }
    // A refused card stops the import and also logs an error; the other cases do not check the
    // log.
    if (c.answer == 3) {
        EXPECT_EQ(errorCodes(), QStringList{"SID-001"});
    }
}

// Without a reply the document still comes in, with the card number taken from the tag itself.
// Only an outright refusal blocks it, and a tag of another club is imported with no card at all.
INSTANTIATE_TEST_SUITE_P(
    Tags, DocumentCard,
    ::testing::Values(CardCase{"Accepted", "6001 999-Zuridude Rewards Member", 1, true, "6001999", "Hello Bob"},
                      CardCase{"StatusZero", "6001 999-Zuridude Rewards Member", 2, true, "6001999", "No Content"},
                      CardCase{"NoReply", "6001 999-Zuridude Rewards Member", 0, true, "6001999", "No Content"},
                      CardCase{"Refused", "6001 999-Zuridude Rewards Member", 3, false, "", ""},
                      CardCase{"NoCard", "6001 999-Some Other Club", 1, true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the import screen ----

TEST_F(DocumentImport, OpeningEmptiesTheStagingTablesAndACashSaleHasNoInvoices)
{
    startSale();
    staged(QStringLiteral("DEBQOT"), QStringLiteral("OLD1"), {{"MILK", "1", "10"}});
    // The starting values are the opposite of what is expected, so the test fails if the handler
    // never runs.
    QStringList rows{"x"};
    bool invoiceEnabled = true;
    QString shown, panel;
    QStringList listedAfter;
    int stagedAtOpening = -1;
    screens.on<TfrmWQM002TD>([&](TfrmWQM002TD& f) {
        rows = rowsOf(f);
        stagedAtOpening = count(QStringLiteral("ImportHeader")) + count(QStringLiteral("ImportDetails"));
        panel = f.StatusBar->panelText(1);
        invoiceEnabled = f.btnInvoice->isEnabled();
        // F5 is pressed while invoices are disabled and must leave the type empty; F2 then chooses
        // "Q". With the label added, shown becomes "/Q/Scan / Enter the Quote No.".
        QTest::keyClick(&f, Qt::Key_F5);
        shown = f.docType();
        QTest::keyClick(&f, Qt::Key_F2);
        shown += QLatin1Char('/') + f.docType() + QLatin1Char('/') + f.lblDocNo->text();
        // Imported documents are never listed.
        staged(QStringLiteral("DEBQOT"), QStringLiteral("DONE9"), {}, QString(), QStringLiteral("9"));
        staged(QStringLiteral("DEBSOR"), QStringLiteral("READY5"), {});
        // Runs the timer's check at once, so the test need not wait for its interval.
        f.timerDocCheck->fire();
        listedAfter = rowsOf(f);
    });
    TfrmWQM002TD screen;
    // The sale type must be set before the form opens, since it decides whether invoices can be
    // chosen. POSCSH disables them; the invoice test further down uses POSCSR.
    screen.xTxTp = QStringLiteral("POSCSH");
    ui::execModal(screen);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(stagedAtOpening, 0);
    EXPECT_FALSE(invoiceEnabled);
    EXPECT_EQ(shown, QStringLiteral("/Q/Scan / Enter the Quote No."));
    EXPECT_EQ(panel, QStringLiteral("Invoices can only be imported when doing a return!"));
    EXPECT_EQ(listedAfter, QStringList{"Order|READY5|Builder Bob|READY|DEBSOR"});
}

TEST_F(DocumentImport, ARequestWritesItsRowAndTriggerTogetherAndAStagedQuoteIsImported)
{
    startSale();
    scan("CRATE");
    FakeTillServer server;
    ASSERT_TRUE(server.isConnected());
    // The server holds the document under the request type IMPQOT and the document type DEBQOT.
    // Nothing reaches the staging tables until serveOnce, which is why the row first shows as
    // Waiting with an empty name.
    server.stageDocument(
        QStringLiteral("IMPQOT"), QStringLiteral("DEBQOT"), QStringLiteral("Q777"), QStringLiteral("5"),
        {{"Account", "ACC001"}, {"Name", "Builder Bob"}, {"TotalIncl", 23}},
        {{{"Account", "ACC001"}, {"LineNo", 10}, {"StockCode", "MILK"}, {"Quantity", 2}, {"Price", 11.5}}});
    QStringList afterShort, waiting, ready;
    QString shortMessage;
    screens.on<TfrmWQM002TD>([&](TfrmWQM002TD& f) {
        // "Q7" is too short and must be turned down without adding a row. The type stays chosen,
        // so the next number is typed without pressing the button again.
        request(f, f.btnQuote, QStringLiteral("Q7"));
        shortMessage = f.StatusBar->panelText(1);
        afterShort = rowsOf(f);
        f.edDocNo->setText(QStringLiteral("Q777"));
        QTest::keyClick(f.edDocNo, Qt::Key_Return);
        waiting = rowsOf(f);
        EXPECT_FALSE(f.edDocNo->isVisible());
        // The server has to answer before the timer fires, or the refresh would find the row still
        // waiting.
        server.serveOnce();
        f.timerDocCheck->fire();
        ready = rowsOf(f);
        select(f, QStringLiteral("Q777"));
        // The answer is queued before the key press because the question comes up while F9 is
        // being handled.
        dialogs.answerNext(true);
        QTest::keyClick(&f, Qt::Key_F9);
    });
    TfrmWQM002TD screen;
    screen.xTxTp = QStringLiteral("POSCSH");
    ui::execModal(screen);
    EXPECT_EQ(shortMessage, QStringLiteral("Length of Documents INVALID"));
    EXPECT_TRUE(afterShort.isEmpty());
    EXPECT_EQ(waiting, QStringList{"Quote|Q777||Waiting|DEBQOT"});
    EXPECT_EQ(ready, QStringList{"Quote|Q777|Builder Bob|READY|DEBQOT"});
    // The trigger carries the request type while the staged header carries the document type, so
    // the two are looked up under different TxTp values.
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp || '/' || Status FROM SVRTrig WHERE DocNo = 'Q777'")),
              QStringList{"IMPQOT/9"});
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) || ' ' || ImportDocNo FROM "
                                    "TempDetails ORDER BY LineNo")),
              (QStringList{"CRATE 10 ", "MILK 20 Q777"}));
    ASSERT_EQ(Glob().ImportedDocList.size(), 1);
    EXPECT_EQ(Glob().ImportedDocList[0].TxTp, QStringLiteral("DEBQOT"));
    EXPECT_EQ(Glob().ImportedDocList[0].DocNo, QStringLiteral("Q777"));
    EXPECT_EQ(Glob().ImportedDocList[0].Account, QStringLiteral("ACC001"));
    EXPECT_EQ(stagedStatus(QStringLiteral("Q777")), QStringLiteral("9"));
    // A successful import closes the screen by itself; the handler never does.
    EXPECT_FALSE(screen.isVisible());
}

// A row without its trigger would wait for an answer nobody was asked for, so a refused trigger
// must take the ImportHeader row back with it.
TEST_F(DocumentImport, ARefusedTriggerWritesNeitherRowNorTrigger)
{
    startSale();
    RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    screens.on<TfrmWQM002TD>([&](TfrmWQM002TD& f) {
        dialogs.answerNext(true);
        request(f, f.btnOrder, QStringLiteral("SO1"));
        // The number box stays open with its text, so the cashier can try again; after an accepted
        // request it is hidden.
        EXPECT_TRUE(f.edDocNo->isVisible());
        EXPECT_EQ(f.edDocNo->text(), QStringLiteral("SO1"));
    });
    TfrmWQM002TD screen;
    screen.xTxTp = QStringLiteral("POSCSH");
    ui::execModal(screen);
    refused.remove();
    EXPECT_EQ(count(QStringLiteral("ImportHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

TEST_F(DocumentImport, AnUnansweredDocumentShowsNotFoundAndCannotBeImported)
{
    startSale();
    FakeTillServer server;
    // Status 2 with no header values and no lines is the server's answer for a document it cannot
    // find; the grid shows it as NOT FOUND and ERROR.
    server.stageDocument(QStringLiteral("IMPJOB"), QStringLiteral("WKSJOB"), QStringLiteral("J404"),
                         QStringLiteral("2"), {}, {});
    QStringList shown;
    QString warning;
    screens.on<TfrmWQM002TD>([&](TfrmWQM002TD& f) {
        request(f, f.btnJobCard, QStringLiteral("J404"));
        select(f, QStringLiteral("J404"));
        // F9 comes while the row is still waiting. The refusal goes to the status bar, so no
        // dialog answer is queued here.
        QTest::keyClick(&f, Qt::Key_F9);
        warning = f.StatusBar->panelText(1);
        server.serveOnce();
        EXPECT_TRUE(f.timerDocCheck->isActive()); // polling goes on after the refusal
        f.timerDocCheck->fire();
        shown = rowsOf(f);
    });
    TfrmWQM002TD screen;
    screen.xTxTp = QStringLiteral("POSCSH");
    ui::execModal(screen);
    EXPECT_EQ(warning, QStringLiteral("Only documents with status marked as READY can be imported!"));
    EXPECT_EQ(shown, QStringList{"JobCard|J404|NOT FOUND|ERROR|WKSJOB"});
}

TEST_F(DocumentImport, AnInvoiceThisTillSoldIsStagedLineByLineWithoutARequest)
{
    // A sale of MILK on two lines stored on this till.
    startSale();
    // The stored invoice uses the debtor branch as Branch and the session branch as SourceBranch.
    // EMail is filled so that the last check can show it is not carried into staging.
    insert("DOCHeader", {{"CO", "01"},
                         {"Branch", Glob().DebtorBranch},
                         {"SourceBranch", Glob().SessionBranch},
                         {"TxTp", "POSCSH"},
                         {"DocNo", "INV501"},
                         {"Account", "CASH"},
                         {"Name", "Walk-in"},
                         {"TotalIncl", 30},
                         {"Status", "0"},
                         {"EMail", "x@example.com"}});
    // Both lines have the same stock code and differ in LineNo and quantity, 10 / 10 = 1 and 20 /
    // 10 = 2. A copy that matched lines by stock code alone would mix them up.
    for (int n : {10, 20})
        insert("DOCDetails", {{"CO", "01"},
                              {"Branch", Glob().DebtorBranch},
                              {"SourceBranch", Glob().SessionBranch},
                              {"TxTp", "POSCSH"},
                              {"DocNo", "INV501"},
                              {"Account", "CASH"},
                              {"LineNo", n},
                              {"StockCode", "MILK"},
                              {"Quantity", n / 10},
                              {"Price", 10},
                              {"Text3", "not copied"}});
    QStringList shown, requested;
    screens.on<TfrmWQM002TD>([&](TfrmWQM002TD& f) {
        request(f, f.btnInvoice, QStringLiteral("INV501"));
        shown = rowsOf(f);
        // An invoice this till does not hold is requested, and asked for again as an invoice.
        request(f, f.btnInvoice, QStringLiteral("INV999"));
        select(f, QStringLiteral("INV999"));
        dialogs.answerNext(true);
        QTest::keyClick(&f, Qt::Key_F7);
        requested = rowsOf(f);
    });
    TfrmWQM002TD screen;
    // A return, the sale type under which the invoice button can be used.
    screen.xTxTp = QStringLiteral("POSCSR");
    ui::execModal(screen);
    EXPECT_EQ(shown, QStringList{"Invoice|INV501|Walk-in|READY|POSCSH"});
    // The requested invoice stands under the request type IMPINV, while the one found on this till
    // keeps its own type POSCSH.
    EXPECT_EQ(requested, (QStringList{"Invoice|INV999||Waiting|IMPINV", "Invoice|INV501|Walk-in|READY|POSCSH"}));
    // INV999 has two triggers, one from the first request and one from F7. INV501 has none,
    // because it was staged from this till's own tables.
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp || '/' || DocNo FROM SVRTrig ORDER BY RecID")),
              (QStringList{"IMPINV/INV999", "IMPINV/INV999"}));
    EXPECT_EQ(column(QStringLiteral("SELECT RecID FROM ImportHeader WHERE DocNo = 'INV999'")).size(), 1);
    QStringList quantities;
    // Going through a double makes the comparison independent of how the database writes the
    // number: "1.0" and "1" both become "1".
    for (const QString& q :
         column(QStringLiteral("SELECT Quantity FROM ImportDetails WHERE DocNo = 'INV501' ORDER BY LineNo")))
        quantities << QString::number(q.toDouble());
    EXPECT_EQ(quantities, (QStringList{"1", "2"}));
    EXPECT_EQ(column(QStringLiteral("SELECT Text3 FROM ImportDetails WHERE DocNo = 'INV501' ORDER BY LineNo")),
              (QStringList{"", ""}));
    EXPECT_EQ(column(QStringLiteral("SELECT EMail FROM ImportHeader WHERE DocNo = 'INV501'")), QStringList{""});
}

// The quote arrives with a header but no lines, so it is listed as ready and fails only when it is
// imported.
TEST_F(DocumentImport, AFailedImportTellsTheCashierWhyAndCloses)
{
    startSale();
    FakeTillServer server;
    server.stageDocument(QStringLiteral("IMPQOT"), QStringLiteral("DEBQOT"), QStringLiteral("Q555"),
                         QStringLiteral("5"), {{"Name", "Empty Quote"}}, {});
    QString status;
    screens.on<TfrmWQM002TD>([&](TfrmWQM002TD& f) {
        request(f, f.btnQuote, QStringLiteral("Q555"));
        server.serveOnce();
        f.timerDocCheck->fire();
        select(f, QStringLiteral("Q555"));
        dialogs.answerNext(true);
        QTest::keyClick(&f, Qt::Key_F9);
        // Read inside the handler, while the grid still shows the reason in the row selected for
        // F9. The same text must also have appeared in a message.
        status = f.grdDocs->item(f.grdDocs->currentRow(), TfrmWQM002TD::ColStatus)->text();
    });
    TfrmWQM002TD screen;
    screen.xTxTp = QStringLiteral("POSCSH");
    ui::execModal(screen);
    EXPECT_EQ(status, QStringLiteral("NO Detail Lines for Document : DEBQOT - Q555"));
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN005"))
                    .contains(QStringLiteral("NO Detail Lines for Document : DEBQOT - Q555")));
    // A failed import closes the screen too, but must not add the document to the list of imported
    // ones.
    EXPECT_TRUE(Glob().ImportedDocList.isEmpty());
    EXPECT_FALSE(screen.isVisible());
}

// No server answers here, so the row stays at Waiting. Resending must leave one staged header and
// add a second trigger of the same type, with polling still running.
TEST_F(DocumentImport, ResendAsksForTheDocumentAgainInOneBatch)
{
    startSale();
    QStringList after;
    screens.on<TfrmWQM002TD>([&](TfrmWQM002TD& f) {
        request(f, f.btnQuote, QStringLiteral("Q900"));
        select(f, QStringLiteral("Q900"));
        dialogs.answerNext(true);
        QTest::keyClick(&f, Qt::Key_F7);
        after = rowsOf(f);
        EXPECT_TRUE(f.timerDocCheck->isActive());
    });
    TfrmWQM002TD screen;
    screen.xTxTp = QStringLiteral("POSCSH");
    ui::execModal(screen);
    EXPECT_EQ(after, QStringList{"Quote|Q900||Waiting|DEBQOT"});
    EXPECT_EQ(count(QStringLiteral("ImportHeader")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp FROM SVRTrig ORDER BY RecID")), (QStringList{"IMPQOT", "IMPQOT"}));
}

} // namespace
