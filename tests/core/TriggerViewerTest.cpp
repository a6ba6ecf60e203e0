/*
 * Drives the two screens that list the SVRTrig queue, the keyboard one and the touch one, together
 * with their detail forms, and checks lists, searches, status changes, copies and failures. A test
 * registers a handler for a form class with screens.on and then calls ui::execModal, which runs
 * the handler while the form is open. The handler clicks the buttons and keeps what it sees in
 * local variables that are mostly checked after the form has closed. An answer to a question has
 * to be set with dialogs.answerNext before the click that asks it. Lists show the newest request
 * first, so the expected ones run against the order in which SetUp queues.
 */
#include "AdminScreensTestEnv.h"

#include "core/TriggerViewer.h"
#include "core/screens/SysGridViews.h"
#include "core/screens/WQM682A.h"
#include "core/screens/WQM682K.h"
#include "core/screens/WQM682T.h"
#include "support/FakeTillServer.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// The queue as the till server left it: one request of each status, and one of another company.
class TriggerViewer : public AdminScreensTest {
protected:
    // The order of the queue calls is the order of the RecIDs, and the expected lists depend on
    // it. The document numbers are picked for the searches: 0100012 and 0100120 both contain "12",
    // AB_1 and ABX1 differ only where an underscore could act as a wildcard, and 50%OFF holds a
    // percent sign.
    void SetUp() override
    {
        AdminScreensTest::SetUp();
        FakeTillServer server;
        ASSERT_TRUE(server.isConnected());
        done = queue(QStringLiteral("POSCSH"), QStringLiteral("0100012"));
        waiting = queue(QStringLiteral("POSCSR"), QStringLiteral("0100120"));
        error2 = queue(QStringLiteral("DEBPMT"), QStringLiteral("AB_1"));
        error5 = queue(QStringLiteral("DEBPMT"), QStringLiteral("ABX1"));
        stopped = queue(QStringLiteral("SETSTM"), QStringLiteral("S1"));
        awaiting = queue(QStringLiteral("POSASL"), QStringLiteral("50%OFF"));
        // The request in waiting gets no call here and keeps the status 0 it was queued with.
        ASSERT_TRUE(server.setStatus(done, QStringLiteral("9"), QStringLiteral("Uploaded")));
        ASSERT_TRUE(server.setStatus(error2, QStringLiteral("2"), QStringLiteral("Branch server refused the payment")));
        ASSERT_TRUE(server.setStatus(error5, QStringLiteral("5")));
        ASSERT_TRUE(server.setStatus(stopped, QStringLiteral("X")));
        ASSERT_TRUE(server.setStatus(awaiting, QStringLiteral("8")));
        // This row has the highest RecID and an error status. It would head the lists and raise
        // the error count if a query did not limit itself to the session's company.
        exec(QStringLiteral("INSERT INTO SVRTrig (Status, CO, Branch, TxTp, DocNo) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("2"), QStringLiteral("02"), QStringLiteral("001"), QStringLiteral("POSCSH"),
              QStringLiteral("OTHER")});
    }
    // The document numbers a grid lists, top to bottom.
    static QStringList docNos(const QTableWidget* grid)
    {
        // The column is found by its name, so the helper serves both grids whatever their layout.
        // The grid must have a DocNo column, as col otherwise stays at -1 and item() returns null.
        int col = -1;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (sgrd_ColumnName(grid, c) == QLatin1String("DocNo"))
                col = c;
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, col)->text();
        return out;
    }
    // Finds the row by document number, because row numbers shift with the filter and with each
    // status change. A failed ASSERT leaves only this helper; the caller then goes on with the row
    // that was current before.
    static void select(QTableWidget* grid, const QString& docNo)
    {
        const int row = int(docNos(grid).indexOf(docNo));
        ASSERT_GE(row, 0) << docNo.toStdString();
        grid->setCurrentCell(row, 0);
    }
    // Reads the status straight from the table, so a check does not depend on what a grid shows.
    QString status(qint64 recId)
    {
        return column(QStringLiteral("SELECT Status FROM SVRTrig WHERE RecID = ?"), {recId}).value(0);
    }

    // The RecIDs of the six requests, named after the status each one has once SetUp is through.
    qint64 done = 0, waiting = 0, error2 = 0, error5 = 0, stopped = 0, awaiting = 0;
};

// ---- the lists ----

TEST_F(TriggerViewer, TheKeyboardListLeavesOutWaitingRequestsAndShowsTheNewestFirst)
{
    QStringList listed;
    // The list is copied inside the handler, while the form is still open.
    screens.on<TfrmWQM682K>([&](TfrmWQM682K& f) { listed = docNos(f.grdTriggers); });
    TfrmWQM682K form;
    ui::execModal(form);
    // Six requests in reverse order, without 0100120, which is waiting. The finished 0100012 is
    // listed here, unlike on the touch screen.
    EXPECT_EQ(listed, (QStringList{"50%OFF", "S1", "ABX1", "AB_1", "0100012"}));
}

TEST_F(TriggerViewer, TheTouchListLeavesOutSuccessfulRequestsMarksErrorsAndCountsOnce)
{
    QStringList listed, shownStatus;
    QString waitingText, errorsText, afterChange;
    QColor errorColour;
    int opened = 0;
    screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) {
        // The handler runs once for each form opened. The first time it goes through all the
        // steps; the second time it only reads the waiting count again.
        if (++opened == 2) {
            waitingText = f.lblWaiting->text();
            return;
        }
        listed = docNos(f.grdTriggers);
        for (int r = 0; r < f.grdTriggers->rowCount(); ++r)
            shownStatus << f.grdTriggers->item(r, 0)->text();
        // Row 2 is ABX1, a request with status 5, so its cells must have the error colour.
        errorColour = f.grdTriggers->item(2, 5)->background().color();
        waitingText = f.lblWaiting->text();
        errorsText = f.lblErrors->text();
        // A status change leaves the counts as they were until the screen opens again.
        select(f.grdTriggers, QStringLiteral("0100120"));
        dialogs.answerNext(true);
        // The request gets status 9 and so drops out of this list at once, while both labels keep
        // their figures.
        f.btnMarkSuccess->click();
        afterChange = f.lblWaiting->text() + QLatin1Char('|') + f.lblErrors->text();
        EXPECT_FALSE(docNos(f.grdTriggers).contains(QStringLiteral("0100120")));
    });
    {
        TfrmWQM682T form;
        ui::execModal(form);
    }
    EXPECT_EQ(listed, (QStringList{"50%OFF", "S1", "ABX1", "AB_1", "0100120"}));
    // Statuses 8, X, 5 and 2 are all shown as ERROR, although the stopped request is not part of
    // the error count.
    EXPECT_EQ(shownStatus, (QStringList{"ERROR", "ERROR", "ERROR", "ERROR", "Waiting"}));
    EXPECT_EQ(errorColour, QColor(255, 206, 206));
    // Waiting "0"; errors strictly between "0" and "9": 2, 5 and 8, not X.
    EXPECT_EQ(waitingText, QStringLiteral("Waiting : 1"));
    EXPECT_EQ(errorsText, QStringLiteral("Errors : 3"));
    EXPECT_EQ(afterChange, QStringLiteral("Waiting : 1|Errors : 3"));

    // A new form counts again when it opens. The request marked above is no longer waiting, so the
    // label goes from 1 to 0.
    TfrmWQM682T again;
    ui::execModal(again);
    EXPECT_EQ(waitingText, QStringLiteral("Waiting : 0"));
}

// ---- searches ----

TEST_F(TriggerViewer, AKeyboardSearchWithNothingFilledShowsEveryRequestOfTheCompany)
{
    QStringList listed;
    screens.on<TfrmWQM682K>([&](TfrmWQM682K& f) {
        f.btnSearch->click();
        EXPECT_TRUE(f.pnlSearch->isVisible());
        f.btnDoSearch->click();
        EXPECT_FALSE(f.pnlSearch->isVisible());
        listed = docNos(f.grdTriggers);
    });
    TfrmWQM682K form;
    ui::execModal(form);
    // A search without conditions also lifts the rule that hides waiting requests, so 0100120
    // appears. The other company's request stays out.
    EXPECT_EQ(listed, (QStringList{"50%OFF", "S1", "ABX1", "AB_1", "0100120", "0100012"}));
}

// One search on the keyboard screen. fill runs between opening the search panel and starting the
// search, and listed is the expected grid from top to bottom.
struct KeyboardSearch {
    const char* name;
    std::function<void(TfrmWQM682K&)> fill;
    QStringList listed;
};

class KeyboardSearches : public TriggerViewer, public ::testing::WithParamInterface<KeyboardSearch> {};

TEST_P(KeyboardSearches, ListWhatTheFieldsAndTicksAskFor)
{
    QStringList listed;
    screens.on<TfrmWQM682K>([&](TfrmWQM682K& f) {
        f.btnSearch->click();
        GetParam().fill(f);
        f.btnDoSearch->click();
        listed = docNos(f.grdTriggers);
    });
    TfrmWQM682K form;
    ui::execModal(form);
    // The grid must match in order as well as in content.
    EXPECT_EQ(listed, GetParam().listed);
}

// Ticked statuses widen the search, while different fields narrow it. Typed quotes are compared as
// text and find no account; pasted into the SQL they would make the condition true for every row.
// A display count of 2 keeps the two newest rows, and 0 sets no limit, so all six are listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardSearches,
    ::testing::Values(KeyboardSearch{"WaitingAndStopped",
                                     [](TfrmWQM682K& f) {
                                         // Both ticks together give the requests that have either
                                         // status: S1 with X and 0100120 with 0.
                                         f.findChild<QCheckBox*>(QStringLiteral("chkStatus0"))->setChecked(true);
                                         f.findChild<QCheckBox*>(QStringLiteral("chkStatusX"))->setChecked(true);
                                     },
                                     {"S1", "0100120"}},
                      KeyboardSearch{"DocumentNumberIsExact",
                                     [](TfrmWQM682K& f) { f.edDocNo->setText(QStringLiteral("0100012")); },
                                     {"0100012"}},
                      KeyboardSearch{"TypeAndStatus",
                                     [](TfrmWQM682K& f) {
                                         // The type is typed in lower case and still finds DEBPMT.
                                         // Two requests have that type, and the tick for status 5
                                         // leaves ABX1 and drops AB_1, which has status 2.
                                         f.edTxTp->setText(QStringLiteral("debpmt"));
                                         f.findChild<QCheckBox*>(QStringLiteral("chkStatus5"))->setChecked(true);
                                     },
                                     {"ABX1"}},
                      KeyboardSearch{"TypedQuotesAreJustText",
                                     [](TfrmWQM682K& f) { f.edAccount->setText(QStringLiteral("' OR '1'='1")); },
                                     {}},
                      KeyboardSearch{"DisplayRecsLimits",
                                     [](TfrmWQM682K& f) { f.edDisplayRecs->setText(QStringLiteral("2")); },
                                     {"50%OFF", "S1"}},
                      KeyboardSearch{"ZeroDisplayRecsListsAll",
                                     [](TfrmWQM682K& f) { f.edDisplayRecs->setText(QStringLiteral("0")); },
                                     {"50%OFF", "S1", "ABX1", "AB_1", "0100120", "0100012"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the statement alone, so no queue and no form are needed, only the session's company.
// The ticks are given as X, 0 and must be bound as 0, X, which keeps the statement the same
// whatever order they were ticked in. Two placeholders for two ticks, after one earlier parameter,
// make three.
TEST(TriggerSearchStatement, TickedStatusesAreBoundInTheirOrderAndNoOther)
{
    Glob().SessionCO = QStringLiteral("01");
    TTriggerSearch search;
    search.Statuses = {QStringLiteral("X"), QStringLiteral("0")};
    const SqlStatement s = stv_KeyboardListSQL(&search, 1000);
    EXPECT_TRUE(s.sql().contains(QStringLiteral("Status IN (?, ?)"))) << s.sql().toStdString();
    ASSERT_EQ(s.params().size(), 3);
    EXPECT_EQ(s.params().at(1).value.toString(), QStringLiteral("0"));
    EXPECT_EQ(s.params().at(2).value.toString(), QStringLiteral("X"));
    EXPECT_TRUE(s.sql().endsWith(QStringLiteral("ORDER BY RecID DESC LIMIT 1000")));
    EXPECT_EQ(sfg_LikeContains(QStringLiteral("5%_\\")), QStringLiteral("%5\\%\\_\\\\%"));
}

// One search on the touch screen. button is the object name of the search button, which decides
// the column that is searched.
struct TouchSearch {
    const char* name;
    const char* text;
    const char* button;
    QStringList listed;
};

class TouchSearches : public TriggerViewer, public ::testing::WithParamInterface<TouchSearch> {};

TEST_P(TouchSearches, MatchTheTextLiterallyAnywhereInTheColumn)
{
    QStringList listed;
    screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) {
        f.btnSearch->click();
        f.edSearch->setText(QString::fromUtf8(GetParam().text));
        // The button is looked up by name, so a name in the table that the form does not have
        // would give a null pointer here.
        f.findChild<QPushButton*>(QString::fromLatin1(GetParam().button))->click();
        listed = docNos(f.grdTriggers);
        // Blank text searches nothing and leaves the panel open.
        EXPECT_EQ(f.pnlSearch->isVisible(), QString::fromUtf8(GetParam().text).trimmed().isEmpty());
    });
    TfrmWQM682T form;
    ui::execModal(form);
    EXPECT_EQ(listed, GetParam().listed);
}

// Both 0100012 and 0100120 contain "12", but the first is done and stays hidden, so a search here
// still leaves out successful requests. A lone "_" or "%" would match every number if it acted as
// a wildcard; each finds just the one that holds it. Two blanks count as no text, so the list
// stays at its five rows.
INSTANTIATE_TEST_SUITE_P(Cases, TouchSearches,
                         ::testing::Values(TouchSearch{"DigitsAnywhere", "12", "btnByDocNo", {"0100120"}},
                                           TouchSearch{"UnderscoreIsNoWildcard", "_", "btnByDocNo", {"AB_1"}},
                                           TouchSearch{"PercentIsNoWildcard", "%", "btnByDocNo", {"50%OFF"}},
                                           TouchSearch{"TypeWithoutRegardToCase", "pmt", "btnByTxTp", {"ABX1", "AB_1"}},
                                           TouchSearch{"Account", "ACCS1", "btnByAccount", {"S1"}},
                                           TouchSearch{"BlankTextChangesNothing",
                                                       "  ",
                                                       "btnByDocNo",
                                                       {"50%OFF", "S1", "ABX1", "AB_1", "0100120"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerViewer, TouchDisplayRecsTakesAWholeNumberOnly)
{
    QStringList afterBad, afterTwo, afterRestore;
    screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) {
        // The display count is typed into the search box. Text that is not a number brings up the
        // message, leaves the count at 0 and so keeps all five rows.
        f.edSearch->setText(QStringLiteral("abc"));
        f.btnDisplayRecs->click();
        EXPECT_EQ(f.displayCount(), 0);
        afterBad = docNos(f.grdTriggers);
        f.edSearch->setText(QStringLiteral("2"));
        f.btnDisplayRecs->click();
        afterTwo = docNos(f.grdTriggers);
        // Restore lists the requests again but keeps the display count of 2.
        f.btnRestore->click();
        afterRestore = docNos(f.grdTriggers);
    });
    TfrmWQM682T form;
    ui::execModal(form);
    EXPECT_EQ(afterBad.size(), 5);
    // Only the bad entry caused a dialog; the valid count and the restore asked nothing.
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().message.trimmed(), QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(afterTwo, (QStringList{"50%OFF", "S1"}));
    EXPECT_EQ(afterRestore, afterTwo);
}

// ---- status changes ----

struct StatusChange {
    const char* name;
    bool touch;
    const char* button;
    const char* status;
};

class StatusChanges : public TriggerViewer, public ::testing::WithParamInterface<StatusChange> {};

TEST_P(StatusChanges, UpdateTheRequestAndLeaveAnAuditRowInTheSameUnitOfWork)
{
    // The six cases share this body: the button goes through the same steps on either screen, and
    // the results are compared with one set of expectations.
    const StatusChange& c = GetParam();
    // Takes the form as a plain QDialog with its grid beside it, since the two screens are
    // separate classes. The answer is set before the click because the question is asked and
    // answered while click() runs.
    auto drive = [&](QDialog& f, QTableWidget* grid) {
        select(grid, QStringLiteral("AB_1"));
        dialogs.answerNext(true);
        f.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
    };
    if (c.touch)
        screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) { drive(f, f.grdTriggers); });
    else
        screens.on<TfrmWQM682K>([&](TfrmWQM682K& f) { drive(f, f.grdTriggers); });
    if (c.touch) {
        TfrmWQM682T form;
        ui::execModal(form);
    } else {
        TfrmWQM682K form;
        ui::execModal(form);
    }
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().title, QStringLiteral("Status Update"));
    EXPECT_EQ(sfg_DialogLog().first().message.trimmed(),
              QStringLiteral("Set Status to %1  ?").arg(QString::fromLatin1(c.status)).trimmed());
    // Read from the table by the RecID kept in SetUp, so it is AB_1 itself that must have changed.
    EXPECT_EQ(status(error2), QString::fromLatin1(c.status));

    TillQuery q(QStringLiteral("SELECT * FROM SysAudit"), {});
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    // The audit row names the screen that made the change, so this value is the one that differs
    // between the keyboard and the touch cases.
    EXPECT_EQ(q.str(QStringLiteral("FormCode")), c.touch ? QStringLiteral("WQM682T") : QStringLiteral("WQM682K"));
    EXPECT_EQ(q.str(QStringLiteral("ModCode")), QStringLiteral("TIL"));
    EXPECT_EQ(q.str(QStringLiteral("Branch")), demo::kBranch);
    EXPECT_EQ(q.str(QStringLiteral("FieldName")), QStringLiteral("Status"));
    // AB_1 had status 2 before the change, in every case.
    EXPECT_EQ(q.str(QStringLiteral("OldText")), QStringLiteral("2"));
    EXPECT_EQ(q.str(QStringLiteral("NewText")), QString::fromLatin1(c.status));
    // The RecID is part of the text, which ties the audit row to one request even when a copy with
    // the same type and document number exists.
    EXPECT_EQ(q.str(QStringLiteral("Description1")),
              QStringLiteral("SVRTrig RecID %1, TxTp DEBPMT, DocNo AB_1").arg(error2));
    EXPECT_EQ(q.str(QStringLiteral("DTOUser")), QStringLiteral("SUPER1"));
    EXPECT_EQ(q.str(QStringLiteral("DTODate")), QStringLiteral("2026/05/14"));
    EXPECT_EQ(q.str(QStringLiteral("DTOMacID")), QStringLiteral("TILL01PC"));
    // One click leaves one audit row and no more.
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 1);
}

// Both screens offer the same three changes: active puts a request back to 0, stopped sets X and
// success sets 9.
INSTANTIATE_TEST_SUITE_P(Buttons, StatusChanges,
                         ::testing::Values(StatusChange{"KeyboardActive", false, "btnStatusActive", "0"},
                                           StatusChange{"KeyboardStopped", false, "btnStatusStopped", "X"},
                                           StatusChange{"KeyboardSuccess", false, "btnStatusSuccess", "9"},
                                           StatusChange{"TouchActive", true, "btnMarkActive", "0"},
                                           StatusChange{"TouchStopped", true, "btnMarkStopped", "X"},
                                           StatusChange{"TouchSuccess", true, "btnMarkSuccess", "9"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerViewer, TheStopButtonsSayWhatTheyDo)
{
    // Set before the forms are built. The captions are read without showing a form, so they have
    // to be in place once the constructor has run.
    Glob().LayoutMode = QStringLiteral("K");
    TfrmWQM682K keyboard;
    EXPECT_EQ(keyboard.btnStatusStopped->text(), QStringLiteral("Status Stopped"));
    EXPECT_EQ(keyboard.btnStatusActive->property("keyPicture").toString(), QStringLiteral("F5"));
    EXPECT_EQ(keyboard.findChild<QCheckBox*>(QStringLiteral("chkStatus0"))->text(), QStringLiteral("0 - Waiting"));
    TfrmWQM682T touch;
    EXPECT_EQ(touch.btnMarkStopped->text(), QStringLiteral("Mark as Stopped (Status=X)"));
}

TEST_F(TriggerViewer, NoChangesNothingAndWithoutARequestNothingIsAsked)
{
    screens.on<TfrmWQM682K>([&](TfrmWQM682K& f) {
        select(f.grdTriggers, QStringLiteral("AB_1"));
        // Each question needs its own answer, one for the status change and one for the copy.
        dialogs.answerNext(false);
        f.btnStatusSuccess->click();
        dialogs.answerNext(false);
        f.btnResend->click();
    });
    {
        TfrmWQM682K form;
        ui::execModal(form);
    }
    EXPECT_EQ(status(error2), QStringLiteral("2"));
    EXPECT_EQ(count(QStringLiteral("SysAudit")), 0);
    // Seven is the number SetUp leaves, six requests and the other company's, so the refused copy
    // has added none.
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 7);

    // Every request done: the touch list is empty and its buttons ask nothing.
    FakeTillServer server;
    // The request in done is left out because it already has status 9.
    for (qint64 id : {waiting, error2, error5, stopped, awaiting})
        ASSERT_TRUE(server.setStatus(id, QStringLiteral("9")));
    // The two questions refused above are in the log, so it has to be emptied before the check
    // that nothing was asked.
    sfg_ClearDialogLog();
    screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) {
        EXPECT_EQ(f.grdTriggers->rowCount(), 0);
        for (QPushButton* b : {f.btnMarkActive, f.btnMarkStopped, f.btnResend, f.btnViewDetails})
            b->click();
    });
    TfrmWQM682T form;
    ui::execModal(form);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    // Without a current row the details button opens no form either.
    EXPECT_EQ(screens.shown.count(QStringLiteral("TfrmWQM682TA")), 0);
}

TEST_F(TriggerViewer, AFailedChangeLeavesNeitherTheStatusNorTheAuditRow)
{
    // Without this table the audit insert fails after the user has said yes. The status must then
    // still be 5, so the update and the audit row have to be in one batch that is undone as a
    // whole; separate writes would leave a change without a trace.
    exec(QStringLiteral("DROP TABLE SysAudit"));
    screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) {
        select(f.grdTriggers, QStringLiteral("ABX1"));
        dialogs.answerNext(true);
        f.btnMarkActive->click();
    });
    TfrmWQM682T form;
    ui::execModal(form);
    EXPECT_EQ(status(error5), QStringLiteral("5"));
    // Three dialogs in order: the question, which has no code, and then the two error messages.
    // The screen's own message comes last.
    EXPECT_EQ(codes(), (QStringList{QString(), QStringLiteral("TIL-004"), QStringLiteral("999-99")}));
    EXPECT_TRUE(sfg_DialogLog().last().message.trimmed().startsWith(
        QStringLiteral("[WQM682T.UpdateStatus] Failed to update \"SvrTrig\" record. Reason: ")));
}

// ---- copies and details ----

TEST_F(TriggerViewer, ACopyQueuesAFreshWaitingRequestAndLeavesTheListAsItIs)
{
    int rowsBefore = 0, rowsAfter = 0;
    screens.on<TfrmWQM682K>([&](TfrmWQM682K& f) {
        rowsBefore = f.grdTriggers->rowCount();
        select(f.grdTriggers, QStringLiteral("AB_1"));
        // The copy is also asked about first, so the answer has to be ready before the click.
        dialogs.answerNext(true);
        f.btnResend->click();
        rowsAfter = f.grdTriggers->rowCount();
    });
    TfrmWQM682K form;
    ui::execModal(form);
    EXPECT_EQ(sfg_DialogLog().first().title, QStringLiteral("Request TILL Resend"));
    EXPECT_EQ(sfg_DialogLog().first().message.trimmed(), QStringLiteral("Request DEBPMT Upload"));
    EXPECT_EQ(rowsAfter, rowsBefore);
    // The copy has the highest RecID and comes first. The other company's row was also added after
    // the last request of SetUp, so it is the company and document number below that tell the copy
    // from it.
    TillQuery q(QStringLiteral("SELECT * FROM SVRTrig ORDER BY RecID DESC"), {});
    ASSERT_TRUE(q.first());
    EXPECT_GT(q.toInt64(QStringLiteral("RecID")), awaiting);
    EXPECT_EQ(q.str(QStringLiteral("Status")), QStringLiteral("0"));
    EXPECT_EQ(q.str(QStringLiteral("CO")), demo::kCompany);
    EXPECT_EQ(q.str(QStringLiteral("Branch")), demo::kBranch);
    EXPECT_EQ(q.str(QStringLiteral("TxTp")), QStringLiteral("DEBPMT"));
    EXPECT_EQ(q.str(QStringLiteral("DocNo")), QStringLiteral("AB_1"));
    EXPECT_EQ(q.str(QStringLiteral("Account")), QStringLiteral("ACCAB_1"));
    EXPECT_EQ(q.str(QStringLiteral("Description1")), QStringLiteral("Request AB_1"));
    EXPECT_EQ(q.str(QStringLiteral("TillNo")), demo::kTill);
    // The copied request carries an error message from the server. The copy starts with status 0
    // and without that message, as nothing has processed it yet.
    EXPECT_EQ(q.str(QStringLiteral("ReturnMsg")), QString());
}

TEST_F(TriggerViewer, TheTouchCopyTakesTheRowsFields)
{
    screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) {
        f.btnLineOptions->click();
        // S1 is the only SETSTM request and has status X, so the one SETSTM row with status 0
        // counted below can only be the copy.
        select(f.grdTriggers, QStringLiteral("S1"));
        dialogs.answerNext(true);
        f.btnResend->click();
    });
    TfrmWQM682T form;
    ui::execModal(form);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ? AND Status = ?"),
                     {QStringLiteral("SETSTM"), QStringLiteral("0")}),
              QStringList{QStringLiteral("1")});
}

TEST_F(TriggerViewer, DetailsShowTheWholeRequestTheKeyboardOneWithItsUsersAndMachines)
{
    QString statusShown, message, creator, processor;
    // Starts as true, so the last check also fails if the touch details never open.
    bool touchHasUsers = true;
    // The handlers of the detail forms are registered as well, because those forms open while the
    // list's own handler is still inside click().
    screens.on<TfrmWQM682KA>([&](TfrmWQM682KA& d) {
        statusShown = d.field(QStringLiteral("Status"))->text();
        message = d.edReturnMsg->toPlainText();
        creator = d.field(QStringLiteral("CreateUser"))->text();
        processor = d.field(QStringLiteral("ProcessMacID"))->text();
    });
    screens.on<TfrmWQM682TA>([&](TfrmWQM682TA& d) {
        // field() gives null for a field the form does not have, which is how the touch form shows
        // that it leaves out users and machines.
        touchHasUsers = d.field(QStringLiteral("CreateUser")) != nullptr;
        EXPECT_EQ(d.field(QStringLiteral("DocNo"))->text(), QStringLiteral("AB_1"));
    });
    screens.on<TfrmWQM682K>([&](TfrmWQM682K& f) {
        select(f.grdTriggers, QStringLiteral("AB_1"));
        f.btnViewDetails->click();
    });
    screens.on<TfrmWQM682T>([&](TfrmWQM682T& f) {
        select(f.grdTriggers, QStringLiteral("AB_1"));
        f.btnViewDetails->click();
    });
    {
        TfrmWQM682K form;
        ui::execModal(form);
    }
    {
        TfrmWQM682T form;
        ui::execModal(form);
    }
    // Each list is followed by its own detail form, so neither screen opens the other's.
    EXPECT_EQ(screens.shown, (QStringList{"TfrmWQM682K", "TfrmWQM682KA", "TfrmWQM682T", "TfrmWQM682TA"}));
    EXPECT_EQ(statusShown, QStringLiteral("2"));
    EXPECT_EQ(message, QStringLiteral("Branch server refused the payment"));
    EXPECT_EQ(creator, QStringLiteral("SUPER1"));
    // The processing machine was filled in when the fake server set the status in SetUp; the check
    // only asks that it is there.
    EXPECT_FALSE(processor.isEmpty());
    EXPECT_FALSE(touchHasUsers);
}

TEST_F(TriggerViewer, AQueueThatCannotBeReadClosesEitherList)
{
    // No handler is registered here, so nothing in the test touches the forms: each one has to
    // report the failed read under its own code, 682K-001 and then 682T-001.
    exec(QStringLiteral("DROP TABLE SVRTrig"));
    {
        TfrmWQM682K form;
        ui::execModal(form);
    }
    {
        TfrmWQM682T form;
        ui::execModal(form);
    }
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("682K-001"), QStringLiteral("682T-001")}));
    EXPECT_TRUE(sfg_DialogLog().at(1).message.trimmed().startsWith(QStringLiteral("SQL Error on Table: SvrTrig :-\r")));
}

} // namespace
