// The report definitions list, the definition editor and the layout designer, driven offscreen.
#include "ViewerTestEnv.h"
#include "core/Clock.h"
#include "core/MainMenu.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "print/screens/PrintScreens.h"
#include "print/screens/REP900.h"
#include "print/screens/ReportDesigner.h"
#include "print/screens/ReportPreview.h"
#include "print/screens/WQM680T.h"
#include "print/screens/WQM681T.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// A valid layout well over 100 bytes long, with one band and one field. Its name, "Stored", lets a
// test recognise it after loading, whether it came from the table or from a file.
const QByteArray kStored = R"J({"format": "BrevantReportLayout", "version": 1, "name": "Stored", "bands": [
  {"type": "detail", "pipeline": "SQL01", "height": 6, "elements": [{"type": "field", "width": 40, "field": "SQL01.DocNo"}]}]})J";

// Sets up two definitions with the same statement that differ in where their layout lives: STORED
// keeps it in the table, FROMFILE has only blanks there and a real layout on disk.
class DesignerTest : public ReportDbTest {
protected:
    void SetUp() override
    {
        ReportDbTest::SetUp();
        // Fixing the clock lets the tests compare whole stamps, such as "2026/04/01 08:15:00
        // ANNA".
        Clock::setFixed(QDateTime(QDate(2026, 4, 1), QTime(8, 15, 0)));
        exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES ('01', '001', 'POSCSH', 'D1')"));
        addDefinition(QStringLiteral("STORED"), {QStringLiteral("SELECT DocNo FROM DOCHeader")}, kStored);
        // 100 bytes is the largest content that still does not count as a stored layout, so this
        // definition falls back to its file. The list test adds the other side of the limit with
        // 101 bytes.
        addDefinition(QStringLiteral("FROMFILE"), {QStringLiteral("SELECT DocNo FROM DOCHeader")},
                      QByteArray(100, ' '));
        QDir().mkpath(Glob().ReportLayoutsPath);
        // The folder and the file name are joined without a separator, so ReportLayoutsPath has to
        // end in one. The file is flushed and closed when f goes out of scope at the end of SetUp.
        QFile f(Glob().ReportLayoutsPath + QStringLiteral("FROMFILE.brl"));
        f.open(QIODevice::WriteOnly);
        f.write(kStored);
    }
    void TearDown() override
    {
        // The handler and the hook outlive the test, and their lambdas hold references to locals
        // of the test body that are gone by now. They must be cleared before anything else can
        // open a dialog.
        ui::setModalHandler(nullptr);
        TfrmREP900::setDesignerHook(nullptr);
        ReportDbTest::TearDown();
    }
    // Joins date, time and user with spaces. A definition that was never stamped may come back as
    // blanks, so tests that expect no stamp trim the result first.
    QString stamp(const QString& name)
    {
        const QStringList c = column(
            QStringLiteral("SELECT DTODate || ' ' || DTOTime || ' ' || DTOUser FROM SysRepTemplates WHERE RepName = ?"),
            {name});
        return c.value(0);
    }
    // Gives an empty array when there is no such definition, so comparing with a known layout also
    // proves that the row exists.
    QByteArray blob(const QString& name)
    {
        TillQuery q(QStringLiteral("SELECT ReportTemplate FROM SysRepTemplates WHERE RepName = ?"), {name});
        return q.first() ? q.bytes(QStringLiteral("ReportTemplate")) : QByteArray();
    }
    // Looks the name up afresh on each call, since a reload can move rows. Gives -1 when the
    // definition is not listed, and callers that pass the result to item() rely on the row being
    // there.
    int rowOf(TfrmWQM680T& list, const QString& name)
    {
        for (int r = 0; r < list.grid()->rowCount(); ++r)
            if (list.grid()->item(r, 2)->text() == name)
                return r;
        return -1;
    }
    // The list screen shown, on the row of the definition.
    void open(TfrmWQM680T& list, const QString& name)
    {
        list.show();
        // Lets the work that showing the screen has queued run first. The row can only be found
        // and selected once the grid is filled.
        QCoreApplication::processEvents();
        list.grid()->setCurrentCell(rowOf(list, name), 0);
    }
};

// The table ends up with four rows but the list shows three, because FOREIGN belongs to another
// suite.
TEST_F(DesignerTest, ListShowsTheSuitesDefinitionsWithLoaded)
{
    // These bytes are no layout at all, yet the row counts as loaded: the flag goes by the size of
    // the content, not by reading it.
    addDefinition(QStringLiteral("B101"), {QStringLiteral("SELECT 1 AS X")}, QByteArray(101, 'x'));
    exec(QStringLiteral("INSERT INTO SysRepTemplates (Suite, ModCode, RepName) VALUES ('OTHER', 'TIL', 'FOREIGN')"));
    TfrmWQM680T list;
    list.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(list.grid()->rowCount(), 3);
    EXPECT_EQ(list.grid()->horizontalHeaderItem(2)->text(), QStringLiteral("Report Name"));
    // Column 6 keeps its Y or N under Qt::UserRole and shows it as a check box, so the two are
    // checked separately.
    EXPECT_EQ(list.grid()->item(rowOf(list, QStringLiteral("STORED")), 6)->data(Qt::UserRole).toString(),
              QStringLiteral("Y"));
    EXPECT_EQ(list.grid()->item(rowOf(list, QStringLiteral("FROMFILE")), 6)->data(Qt::UserRole).toString(),
              QStringLiteral("N"));
    EXPECT_EQ(list.grid()->item(rowOf(list, QStringLiteral("B101")), 6)->checkState(), Qt::Checked);
    EXPECT_EQ(rowOf(list, QStringLiteral("FOREIGN")), -1);
    // Copy and Rename do nothing.
    list.findChild<QPushButton*>(QStringLiteral("dxCopyReport"))->click();
    list.findChild<QPushButton*>(QStringLiteral("dxRenameReport"))->click();
    // Two definitions from SetUp plus B101 and FOREIGN make four, so neither button has added or
    // removed a row.
    EXPECT_EQ(count(QStringLiteral("SysRepTemplates")), 4);
}

TEST_F(DesignerTest, SavingNoStillStampsAndTheFileLayoutOpensUnderOneHundredBytes)
{
    QString caption;
    bool fromStore = true;
    // The hook receives the designer itself, which gives the test its caption without searching
    // for the window.
    TfrmREP900::setDesignerHook([&](TReportDesigner& d) { caption = d.windowTitle(); });
    // The handler stands in for the user in each modal dialog. The cast picks out the designer,
    // and other dialogs are simply left with 0.
    ui::setModalHandler([&](QDialog& d) {
        if (auto* designer = qobject_cast<TReportDesigner*>(&d)) {
            // The table holds only blanks for this definition, so the name "Stored" can have come
            // from nowhere but the file.
            EXPECT_TRUE(designer->reportLayout().name == QLatin1String("Stored"));
            designer->done(QDialog::Accepted);
        }
        return 0;
    });
    // The answer has to be queued beforehand, because dxDesignerClick runs the designer and the
    // save question to the end before it returns.
    dialogs.answerNext(false);
    TfrmWQM680T list;
    open(list, QStringLiteral("FROMFILE"));
    list.dxDesignerClick();
    EXPECT_EQ(caption, QStringLiteral("BREVANT : Report Designer - Template Name: FROMFILE.brl"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004"))->title, QStringLiteral("Report Design"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004"))->message.trimmed(),
              QStringLiteral("Save Template Changes ?"));
    // Answering No leaves the 100 blanks as they were, but the date, time and user are written all
    // the same.
    EXPECT_EQ(blob(QStringLiteral("FROMFILE")), QByteArray(100, ' '));
    EXPECT_EQ(stamp(QStringLiteral("FROMFILE")), QStringLiteral("2026/04/01 08:15:00 ANNA"));
    // The list goes back to the definition that was worked on, so the operator does not lose the
    // place.
    EXPECT_EQ(list.currentRepName(), QStringLiteral("FROMFILE"));
    Q_UNUSED(fromStore);
}

// Walks one editing session through the designer's own methods, then reads the layout back from
// the table. What is checked is therefore what was saved, not what the designer held in memory.
TEST_F(DesignerTest, DesignerEditsAreSavedOnYes)
{
    ui::setModalHandler([&](QDialog& d) {
        auto* designer = qobject_cast<TReportDesigner*>(&d);
        if (!designer)
            return 0;
        designer->show();
        EXPECT_GE(designer->functionList()->count(), 44);
        EXPECT_EQ(designer->functionList()->item(0)->text(), QStringLiteral("function CompanyName :String;"));
        // Entry 0 is the first band. It has to be selected before addElement, since the new
        // element goes into the selected band.
        designer->select(0);
        designer->elementTypes()->setCurrentText(QStringLiteral("expression"));
        // The new element becomes the selection, which is why the setProperty and moveSelected
        // calls below act on it without another select.
        designer->addElement();
        EXPECT_TRUE(
            designer->setProperty(QStringLiteral("expression"), QStringLiteral("'Total ' & AmtInWords('12.34')")));
        EXPECT_TRUE(designer->setProperty(QStringLiteral("x"), QStringLiteral("50")));
        // A value the format refuses is not taken.
        EXPECT_FALSE(designer->setProperty(QStringLiteral("expression"), QStringLiteral("NoSuchFunction(1)")));
        // The refusal leaves its reason in problem(), and the expression set before stays: the
        // saved layout still has the 'Total ' text.
        EXPECT_TRUE(designer->problem().contains(QLatin1String("unknown function")));
        EXPECT_FALSE(designer->setProperty(QStringLiteral("width"), QStringLiteral("wide")));
        // Reorder: the new element goes before the field.
        designer->moveSelected(-1);
        designer->bandTypes()->setCurrentText(QStringLiteral("pageFooter"));
        designer->addBand();
        designer->elementTypes()->setCurrentText(QStringLiteral("text"));
        designer->addElement();
        // Removes only the text element just added. The page footer itself must remain, which is
        // checked below as a second band with no elements.
        designer->deleteSelected();
        designer->done(QDialog::Accepted);
        return 0;
    });
    dialogs.answerNext(true);
    TfrmWQM680T list;
    open(list, QStringLiteral("STORED"));
    // F5 on the list takes the same way as the designer button. sendEvent delivers at once, so the
    // layout is already saved when the call returns.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &f5);
    ReportLayout saved;
    QString error;
    ASSERT_TRUE(rep_ReadLayout(blob(QStringLiteral("STORED")), saved, error)) << error.toStdString();
    ASSERT_EQ(saved.bands.size(), 2u);
    ASSERT_EQ(saved.bands[0].elements.size(), 2u);
    // Moving the new element up by one puts it at index 0 and pushes the original field to index
    // 1.
    EXPECT_EQ(saved.bands[0].elements[0].text, QStringLiteral("'Total ' & AmtInWords('12.34')"));
    EXPECT_EQ(saved.bands[0].elements[0].x, 50);
    // A field's reference is kept in the same text member as an expression's source.
    EXPECT_EQ(saved.bands[0].elements[1].text, QStringLiteral("SQL01.DocNo"));
    EXPECT_EQ(saved.bands[1].type, BandType::PageFooter);
    EXPECT_TRUE(saved.bands[1].elements.empty());
    EXPECT_EQ(stamp(QStringLiteral("STORED")), QStringLiteral("2026/04/01 08:15:00 ANNA"));
}

// FROMFILE has no usable layout in the table, so without its file there is nothing to open. The
// error has to come before any designer is created and before the stamp is written.
TEST_F(DesignerTest, MissingLayoutFileOpensNothingAndStampsNothing)
{
    QFile::remove(Glob().ReportLayoutsPath + QStringLiteral("FROMFILE.brl"));
    int designers = 0;
    ui::setModalHandler([&](QDialog& d) {
        // Counts the designers among all dialogs, so an error box passing through the handler does
        // not spoil the result.
        designers += qobject_cast<TReportDesigner*>(&d) != nullptr;
        return 0;
    });
    TfrmWQM680T list;
    open(list, QStringLiteral("FROMFILE"));
    list.dxDesignerClick();
    EXPECT_EQ(designers, 0);
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.contains(QLatin1String("cannot be read")));
    EXPECT_EQ(stamp(QStringLiteral("FROMFILE")).trimmed(), QString());
}

// The choice between live and design statements is made once for the whole set, by whether the
// first design statement is filled, and not statement by statement.
TEST_F(DesignerTest, DesignStatementsAndTheirErrors)
{
    addDefinition(QStringLiteral("D2ONLY"),
                  {QStringLiteral("SELECT DocNo FROM DOCHeader"), QStringLiteral("SELECT TxTp FROM DOCHeader")},
                  kStored);
    // Only the second design statement is filled here, so it is passed over: statement 0 stays the
    // live one with its own ORDER BY added, and statement 1 stays the TxTp query.
    exec(QStringLiteral(
        "UPDATE SysRepTemplates SET DesignSQL02 = 'SELECT 1 AS Y', OrderBy01 = 'DocNo' WHERE RepName = 'D2ONLY'"));
    TfrmREP900 control;
    control.xRepName = QStringLiteral("D2ONLY");
    ASSERT_TRUE(control.BuildSQL());
    EXPECT_EQ(control.statements()[0], QStringLiteral("SELECT DocNo FROM DOCHeader ORDER BY DocNo"));
    EXPECT_EQ(control.statements()[1], QStringLiteral("SELECT TxTp FROM DOCHeader"));
    EXPECT_TRUE(control.layoutFromStore());

    // With the first design statement filled, both change over together. Statement 0 now takes
    // DesignOrderBy01, giving ORDER BY RecID in place of DocNo, and statement 1 becomes SELECT 1
    // AS Y.
    exec(QStringLiteral("UPDATE SysRepTemplates SET DesignSQL01 = 'SELECT RecID FROM DOCHeader', DesignOrderBy01 = "
                        "'RecID' WHERE RepName = 'D2ONLY'"));
    // The same object is built a second time, so BuildSQL has to read the definition again and
    // replace what it kept from the first run.
    ASSERT_TRUE(control.BuildSQL());
    EXPECT_EQ(control.statements()[0], QStringLiteral("SELECT RecID FROM DOCHeader ORDER BY RecID"));
    EXPECT_EQ(control.statements()[1], QStringLiteral("SELECT 1 AS Y"));

    TfrmREP900 missing;
    missing.xRepName = QStringLiteral("NONE");
    // An unknown name fails in both modes used here, 2 and 1, and the message repeats the name
    // that was asked for.
    EXPECT_FALSE(missing.StartReporter(2));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("900-001"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.trimmed(),
              QStringLiteral("Report Template Name NOT FOUND: NONE"));
    EXPECT_FALSE(missing.StartReporter(1));

    // The definition exists and has a good layout but no statement, which is refused under a code
    // of its own, 900-003.
    addDefinition(QStringLiteral("NOSQL"), {QString()}, kStored);
    TfrmREP900 blank;
    blank.xRepName = QStringLiteral("NOSQL");
    EXPECT_FALSE(blank.BuildSQL());
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("900-003"));
}

// The three uploads run in order on one definition: the first two must leave the 100 blanks alone,
// so that the last is the one that replaces them.
TEST_F(DesignerTest, UploadCancelledMalformedAndGood)
{
    TfrmWQM680T list;
    open(list, QStringLiteral("FROMFILE"));
    list.dxUploadTemplateClick(); // unscripted: cancelled
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("680T-002"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.trimmed(),
              QStringLiteral("Template NOT FOUND"));
    // The file dialog is recorded even though it was cancelled, so the folder and file name it
    // offered can still be checked.
    const ShownDialog* ask = ScriptedDialogs::last(QStringLiteral("OpenFile"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title, QStringLiteral("Upload Report Template to Database"));
    EXPECT_EQ(ask->folder, Glob().ReportLayoutsPath);
    EXPECT_EQ(ask->fileName, QStringLiteral("FROMFILE.brl"));

    const QString bad = programFolder() + QStringLiteral("bad.brl");
    QFile b(bad);
    b.open(QIODevice::WriteOnly);
    b.write("TPF0 an old engine's stream, not ours");
    // Closing flushes the buffered text. Without it the upload could read an empty file and not
    // the malformed one meant here.
    b.close();
    dialogs.answerNextFile(bad);
    list.dxUploadTemplateClick();
    EXPECT_TRUE(
        ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.contains(QLatin1String("not a report layout")));
    // The file is checked before the table is written, so a refused upload keeps the old content.
    EXPECT_EQ(blob(QStringLiteral("FROMFILE")), QByteArray(100, ' '));

    dialogs.answerNextFile(Glob().ReportLayoutsPath + QStringLiteral("FROMFILE.brl"));
    list.dxUploadTemplateClick();
    // The bytes are stored just as they stand in the file, not read and written out again.
    EXPECT_EQ(blob(QStringLiteral("FROMFILE")), kStored);
    EXPECT_EQ(stamp(QStringLiteral("FROMFILE")).trimmed(), QString()); // an upload writes no stamp
    // The list has been refreshed after the upload: the layout is now over 100 bytes, so Loaded
    // goes from N to Y.
    EXPECT_EQ(list.grid()->item(rowOf(list, QStringLiteral("FROMFILE")), 6)->data(Qt::UserRole).toString(),
              QStringLiteral("Y"));
    EXPECT_EQ(list.currentRepName(), QStringLiteral("FROMFILE"));
}

TEST_F(DesignerTest, EditValidatesThenWritesEveryText)
{
    // Set inside the handler and checked after it. If the editor never opened, it would stay false
    // and fail the test, where checks inside the handler would just not run.
    bool descriptionChecked = false;
    ui::setModalHandler([&](QDialog& d) {
        auto* form = qobject_cast<TfrmWQM681T*>(&d);
        if (!form)
            return 0;
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->edtRepName->text(), QStringLiteral("STORED"));
        // The first index of memo picks the kind of text and the second the statement, both from
        // 0. memo(0, 0) is the first live statement, and memo(4, 2) further down ends up in
        // DesignOrderBy03.
        EXPECT_EQ(form->memo(0, 0)->toPlainText(), QStringLiteral("SELECT DocNo FROM DOCHeader"));
        form->edtDescription->clear();
        form->Save();
        // A failed check is reported in the status panel and not in a dialog, and the form stays
        // open for correction.
        EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("Report Description cannot be blank"));
        EXPECT_EQ(Glob().StatusPanelTexts[0].Kind, QStringLiteral("Error"));
        EXPECT_TRUE(form->isVisible());
        // Reads the table while the form is still open, to show that the refused Save wrote
        // nothing.
        descriptionChecked =
            column(QStringLiteral("SELECT Description FROM SysRepTemplates WHERE RepName = 'STORED'")).value(0) ==
            QLatin1String("Test report");
        form->edtDescription->setText(QStringLiteral("New description"));
        // The template must be a plain file name. One that climbs out of its folder is refused and
        // the form stays open.
        form->edtTemplate->setText(QStringLiteral("../escape.brl"));
        form->Save();
        EXPECT_TRUE(form->isVisible());
        form->edtTemplate->setText(QStringLiteral("stored2.brl"));
        form->memo(4, 2)->setPlainText(QStringLiteral("DocNo DESC"));
        // F10 does the same as Save. With all fields valid now, it writes the row and closes the
        // form.
        QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &f10);
        EXPECT_FALSE(form->isVisible());
        // Hands the form's own result back, so the list sees the outcome it would have had from a
        // real run of the dialog.
        return form->result();
    });
    TfrmWQM680T list;
    open(list, QStringLiteral("STORED"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &enter);
    EXPECT_TRUE(descriptionChecked);
    // Joins the columns so that one comparison covers them all. RepName is among them to show that
    // editing leaves the key as it was.
    EXPECT_EQ(
        column(QStringLiteral(
            "SELECT Description || '|' || Template || '|' || DesignOrderBy03 || '|' || RepName FROM SysRepTemplates "
            "WHERE RepName = 'STORED'")),
        QStringList{QStringLiteral("New description|stored2.brl|DocNo DESC|STORED")});
    EXPECT_EQ(stamp(QStringLiteral("STORED")), QStringLiteral("2026/04/01 08:15:00 ANNA"));
    EXPECT_EQ(list.currentRepName(), QStringLiteral("STORED"));
}

// The same form serves for deleting: its fields are disabled, the button reads DELETE, and Save
// removes the row where it would otherwise write it.
TEST_F(DesignerTest, DeleteShowsReadOnlyFieldsThenDeletes)
{
    ui::setModalHandler([&](QDialog& d) {
        auto* form = qobject_cast<TfrmWQM681T*>(&d);
        if (!form)
            return 0;
        form->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->pnlEdit->isEnabled());
        EXPECT_EQ(form->btnSave->text(), QStringLiteral("DELETE"));
        EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("Press [F10] to Delete"));
        form->Save();
        return form->result();
    });
    TfrmWQM680T list;
    open(list, QStringLiteral("STORED"));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &del);
    EXPECT_EQ(rowOf(list, QStringLiteral("STORED")), -1);
    // SetUp made two definitions, so one left means that only the selected row was deleted.
    EXPECT_EQ(count(QStringLiteral("SysRepTemplates")), 1);
}

TEST_F(DesignerTest, MissingDefinitionClosesTheEditor)
{
    TfrmWQM681T form;
    // The record number has to be set before show, which starts the reading. No definition here
    // has number 999.
    form.xRecID = 999;
    form.show();
    // Events are run twice, so that the reading and the closing that follows from it have both
    // happened before the check.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("681T-001"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.trimmed(),
              QStringLiteral("[WQM681T.ExtractData] System Error: Report DATA NOT FOUND"));
}

TEST_F(DesignerTest, TheMainMenuOpensTheReportDesigner)
{
    QStringList opened;
    ui::setModalHandler([&](QDialog& d) {
        opened << d.objectName();
        return 0;
    });
    // The table of admin screens is shared by the whole program, so the entry is cleared first.
    // Without a screen, running it must give false.
    sst_SetAdminScreen(TAdminScreen::ReportDesigner, nullptr);
    EXPECT_FALSE(sst_RunAdminScreen(TAdminScreen::ReportDesigner));
    sfg_InstallPrintScreens();
    // The handler returns 0 for the dialog and the call still gives true: the result says that a
    // screen was there to open, not how it was closed.
    EXPECT_TRUE(sst_RunAdminScreen(TAdminScreen::ReportDesigner));
    EXPECT_EQ(opened, QStringList{QStringLiteral("frmWQM680T")});
    // Takes the entry out again so that tests running later do not find the screen installed.
    sst_SetAdminScreen(TAdminScreen::ReportDesigner, nullptr);
}

} // namespace

namespace {

// A fixture of its own, so the demo data is loaded without the rows, files and fixed clock of
// DesignerTest.
class DemoReportsTest : public ReportDbTest {};

TEST_F(DemoReportsTest, DemoDefinitionsCarryLayoutsAndTheirDesignDataOpens)
{
    loadDemoData();
    for (const char* name : {"TAXINV", "STKLABEL"}) {
        ReportDefinition def;
        bool found = false;
        QString error;
        ASSERT_TRUE(rep_ReadDefinition(QLatin1String(name), def, found, error)) << error.toStdString();
        // Reading can succeed and still find nothing, so found is checked apart from the result.
        // Both are ASSERTs, because the steps below need a filled definition.
        ASSERT_TRUE(found) << name;
        ReportLayout layout;
        EXPECT_TRUE(rep_ReadLayout(def.ReportTemplate, layout, error)) << name << ": " << error.toStdString();
        TfrmREP900 control;
        control.xRepName = QLatin1String(name);
        EXPECT_TRUE(control.BuildSQL()) << name;
        // The demo layouts must come from the table itself, since the demo data has to work
        // without any layout files on disk.
        EXPECT_TRUE(control.layoutFromStore()) << name;
    }
}

} // namespace

namespace {

TEST_F(DesignerTest, AFailedListReadClosesTheScreen)
{
    // Dropping the table is a sure way to make the list's query fail. It is done before the screen
    // is made, so the very first read hits the error.
    exec(QStringLiteral("DROP TABLE SysRepTemplates"));
    TfrmWQM680T list;
    list.show();
    QCoreApplication::processEvents();
    // As in the editor test, a second run of events lets the close happen after the failed read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list.isVisible());
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    // Stops the test if no error box was shown, as d would then be null in the lines below.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, QStringLiteral("680T-001"));
    EXPECT_TRUE(d->message.contains(QLatin1String("SQL Error on Table: SysRepTemplates :-")));
}

} // namespace

namespace {

TEST_F(DesignerTest, TheLivePageShowsTheDesignDataAndPagesThrough)
{
    // With D1 from SetUp this makes 81 rows. At a band height of 6 they come to 486, which must
    // run on to at least a second page.
    for (int i = 0; i < 80; ++i)
        exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES ('01', '001', 'POSCSH', ?)"),
             {QStringLiteral("X%1").arg(i)});
    // The start values cannot pass by accident: if the designer never opened, pages stays 0 and
    // the check for at least two pages fails.
    int pages = 0, last = -1;
    ui::setModalHandler([&](QDialog& d) {
        auto* designer = qobject_cast<TReportDesigner*>(&d);
        if (!designer)
            return 0;
        pages = designer->preview()->pageCount();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        // The key goes to the designer and not to its preview, so the designer itself must pass
        // paging keys on.
        QCoreApplication::sendEvent(designer, &end);
        last = designer->preview()->page();
        designer->done(QDialog::Accepted);
        return 0;
    });
    TfrmREP900 control;
    control.xRepName = QStringLiteral("STORED");
    EXPECT_TRUE(control.StartReporter(2));
    EXPECT_GE(pages, 2);
    // Pages count from 0, so with three pages, for example, the End key has to land on page 2.
    EXPECT_EQ(last, pages - 1);
}

} // namespace
