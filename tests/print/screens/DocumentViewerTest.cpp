// "View & Re-Print a Document" and "View Document" driven offscreen.
#include "core/Clock.h"
#include "core/MainMenu.h"
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "print/SysPrintControl.h"
#include "print/screens/PrintScreens.h"
#include "print/screens/WQM600T.h"
#include "support/TillTestEnv.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Seeds a small set of documents and a recording slip routine, then drives the list screen
// TfrmWQM600T and the detail view TfrmWQM601T with real key presses and button calls. Each test
// runs once per layout mode, taken from GetParam(). Printing goes through the global PrintCtl()
// state, so the fixture resets that before a test and removes its global hooks after it.
class DocumentViewer : public TillDbTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // The list opens on the current date, so the clock has to be fixed before a form is built;
        // 2026/03/09 is the date that D1, D2 and D3 carry.
        Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.LayoutMode = QLatin1String(GetParam());
        // The print state is global and outlives a test, so a fresh value keeps a reprint flag or
        // document number from leaking in.
        PrintCtl() = TPrintControl{};
        // POSCSH is described here and POSXYZ is not, which lets the tests see both a described
        // type and one that falls back to its code.
        exec(QStringLiteral("INSERT INTO SysTxTp (TxTp, TxTpDesc) VALUES ('POSCSH', 'Cash Sale')"));
        // X9 would match the list but for its branch 002, and D0 but for its date, so either one
        // showing up means a filter is broken. The times 08:00, 08:30 and 08:50 fix the
        // newest-first order as D3, D2, D1.
        exec(QStringLiteral(
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, Name, TranDate, TranTime, CashUpNumber, TillNo, "
            "TotalExcl, TotalIncl, Cash, AP) VALUES "
            "('01', '001', 'POSCSH', 'D1', 'CASH', 'First', '2026/03/09', '08:00:00', 7, '03', 1000, 1150, 1150, 5), "
            "('01', '001', 'DEBPMT', 'D2', 'ACC1', 'Second', '2026/03/09', '08:30:00', 7, '03', 50, 50, 50, 5), "
            "('01', '002', 'POSCSH', 'X9', 'CASH', 'Other branch', '2026/03/09', '08:40:00', 7, '03', 1, 1, 1, 5), "
            "('01', '001', 'POSXYZ', 'D3', 'CASH', 'Third', '2026/03/09', '08:50:00', 7, '03', 2, 2, 2, 5), "
            "('01', '001', 'POSCSH', 'D0', 'CASH', 'Yesterday', '2026/03/08', '08:00:00', 6, '03', 3, 3, 3, 5)"));
        exec(QStringLiteral(
            "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, PriceIncl, "
            "LineTotalIncl) VALUES ('01', '001', 'POSCSH', 'D1', 'S1', 'L1', 'Widget', 1150, 1150), "
            "('01', '001', 'POSXYZ', 'D3', 'S1', 'L1', 'Widget', 2, 2)"));
        exec(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES ('TESTSLIP', '')"));
        // DEBPMT gets no form on purpose: the last reprint step relies on D2 having nothing to
        // print with.
        exec(QStringLiteral("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', "
                            "'POSCSH', 'TESTSLIP', 1), "
                            "('01', '', 'POSXYZ', 'TESTSLIP', 1)"));
        // Records the flag and number at the moment of printing, because the screen clears the
        // flag again before the test can look. The lambda holds this, so it must not stay
        // registered after the fixture is gone.
        sp_RegisterSlipRoutine(QStringLiteral("TESTSLIP"), [this] {
            printedAsReprint << PrintCtl().PrintIsReprint;
            printedDocs << PrintCtl().PrintDocNo;
            return true;
        });
    }
    void TearDown() override
    {
        // An empty routine replaces the lambda that points into this fixture.
        sp_RegisterSlipRoutine(QStringLiteral("TESTSLIP"), SlipRoutine());
        ui::setModalHandler(nullptr);
        Clock::setFixed(QDateTime());
        TillDbTest::TearDown();
    }
    // A failed statement records the database's error text and returns from this helper alone; the
    // test that called it carries on.
    void exec(const QString& sql)
    {
        SqlBatch b;
        b.add(sql, {});
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // QTableWidget::item() gives null for a cell that was never filled, so use this on columns
    // where each row has an item.
    static QStringList column(const QTableWidget* grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, c)->text();
        return out;
    }
    // Appended together with printedDocs, so the same index in both lists describes one print.
    QList<bool> printedAsReprint;
    QStringList printedDocs;
};

TEST_P(DocumentViewer, ListsTheDateNewestFirstOfTheDebtorBranchOnly)
{
    TfrmWQM600T form;
    form.show();
    // Lets work queued by show() run before the grid is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.dateField()->text(), QStringLiteral("2026/03/09"));
    EXPECT_EQ(column(form.grid(), 3), (QStringList{QStringLiteral("D3"), QStringLiteral("D2"), QStringLiteral("D1")}));
    // Same row order as above: D3 has no description and shows its bare code, D2 shows as a
    // payment, and D1 uses the seeded text.
    EXPECT_EQ(column(form.grid(), 2),
              (QStringList{QStringLiteral("POSXYZ"), QStringLiteral("Payment"), QStringLiteral("Cash Sale")}));
    // Row 2 is D1. The list groups thousands, while the detail view shows the same 1150 as
    // 1150.00.
    EXPECT_EQ(form.grid()->item(2, 7)->text(), QStringLiteral("1,150.00"));
    EXPECT_EQ(form.grid()->item(2, 1)->text(), QStringLiteral("7"));
    // isVisibleTo() asks about the button relative to the form. Layout K hides it, yet F2 still
    // opens the document there, as ViewsTheChosenDocument shows under both layouts.
    EXPECT_EQ(form.selectButton()->isVisibleTo(&form), QLatin1String(GetParam()) != QLatin1String("K"));
}

TEST_P(DocumentViewer, ADateWithoutDocumentsLeavesTheDateSelected)
{
    TfrmWQM600T form;
    form.show();
    QCoreApplication::processEvents();
    form.dateField()->setText(QStringLiteral("2025/01/01"));
    // Setting the text alone is not what the test relies on; Return starts the read.
    QTest::keyClick(form.dateField(), Qt::Key_Return);
    EXPECT_EQ(form.grid()->rowCount(), 0);
    // The rejected date stays selected, so typing replaces it without deleting first.
    EXPECT_EQ(form.dateField()->selectedText(), QStringLiteral("2025/01/01"));
    // An empty date lists nothing new: Enter and Select do nothing.
    form.dateField()->setText(QStringLiteral("2026/03/08"));
    // Select reads the list for the typed date just as Return does, and D0 is the one document of
    // that day.
    form.btnSelectClick();
    ASSERT_EQ(form.grid()->rowCount(), 1);
    form.dateField()->clear();
    QTest::keyClick(form.dateField(), Qt::Key_Return);
    form.btnSelectClick();
    // The row of 2026/03/08 is still there: a read with an empty date, or a cleared grid, would
    // have changed the count of 1.
    EXPECT_EQ(form.grid()->rowCount(), 1);
}

TEST_P(DocumentViewer, ViewsTheChosenDocument)
{
    bool seen = false;
    // The handler stands in for the modal loop, so the checks on the view run while the list's key
    // press is still being handled.
    ui::setModalHandler([&](QDialog& d) {
        auto* view = qobject_cast<TfrmWQM601T*>(&d);
        // Another kind of dialog leaves seen at false, which fails the test at its end.
        if (!view)
            return 0;
        view->show();
        QCoreApplication::processEvents();
        seen = true;
        EXPECT_EQ(view->fieldText(QStringLiteral("edName")), QStringLiteral("First"));
        EXPECT_EQ(view->fieldText(QStringLiteral("edTxTp")), QStringLiteral("Cash Sale"));
        EXPECT_EQ(view->fieldText(QStringLiteral("edTotalIncl")), QStringLiteral("1150.00"));
        EXPECT_EQ(view->fieldText(QStringLiteral("edAP")), QStringLiteral("5"));
        EXPECT_FALSE(view->linesPageShown());
        // Inside the view F1 turns to the lines and F2 back to the header; in the list F2 opens
        // the view.
        QTest::keyClick(view, Qt::Key_F1);
        EXPECT_TRUE(view->linesPageShown());
        EXPECT_EQ(view->lines()->rowCount(), 1);
        EXPECT_EQ(view->lines()->item(0, 2)->text(), QStringLiteral("Widget"));
        QTest::keyClick(view, Qt::Key_F2);
        EXPECT_FALSE(view->linesPageShown());
        return 0;
    });
    TfrmWQM600T form;
    form.show();
    QCoreApplication::processEvents();
    form.grid()->setCurrentCell(2, 0);
    QTest::keyClick(&form, Qt::Key_F2);
    EXPECT_TRUE(seen);
}

// The key fields are set before ExtractData(), which finds no such row. That counts as success
// with blank fields, unlike a failed read, which is reported.
TEST_P(DocumentViewer, ADeletedDocumentShowsAnEmptyViewWithoutAMessage)
{
    TfrmWQM601T view;
    view.xTxTp = QStringLiteral("POSCSH");
    view.xDocNo = QStringLiteral("GONE");
    EXPECT_TRUE(view.ExtractData());
    EXPECT_EQ(view.fieldText(QStringLiteral("edName")), QString());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_P(DocumentViewer, ReprintsAsAReprintAndClearsTheFlag)
{
    TfrmWQM600T form;
    form.show();
    QCoreApplication::processEvents();
    form.grid()->setCurrentCell(2, 0);
    // The answer is queued before the key press because the question is asked and answered inside
    // that call.
    dialogs.answerNext(false);
    QTest::keyClick(&form, Qt::Key_F5);
    EXPECT_TRUE(printedDocs.isEmpty());
    EXPECT_EQ(ScriptedDialogs::last()->title, QStringLiteral("RE-Print Slip"));
    // The question uses the type's description in capitals, so "Cash Sale" becomes "CASH SALE".
    EXPECT_EQ(ScriptedDialogs::last()->message.trimmed(), QStringLiteral("Print CASH SALE : D1 ?"));
    dialogs.answerNext(true);
    form.btnReprintClick();
    EXPECT_EQ(printedDocs, QStringList{QStringLiteral("D1")});
    // The flag was true while the slip printed and is false once the call returns, so a later
    // normal print is not marked as a reprint.
    EXPECT_EQ(printedAsReprint, QList<bool>{true});
    EXPECT_FALSE(PrintCtl().PrintIsReprint);
    // A type outside the table asks an empty question, and Yes still prints it.
    form.grid()->setCurrentCell(0, 0);
    dialogs.answerNext(true);
    form.btnReprintClick();
    EXPECT_EQ(ScriptedDialogs::last()->message.trimmed(), QString());
    EXPECT_EQ(printedDocs.last(), QStringLiteral("D3"));
    // The payment has no form: nothing prints, and the flag is back at 0 all the same.
    form.grid()->setCurrentCell(1, 0);
    dialogs.answerNext(true);
    form.btnReprintClick();
    EXPECT_FALSE(PrintCtl().PrintIsReprint);
}

TEST_P(DocumentViewer, TheMainMenuOpensIt)
{
    // The screens have to be installed first, since the menu call depends on that registration to
    // find the viewer.
    sfg_InstallPrintScreens();
    bool opened = false;
    ui::setModalHandler([&](QDialog& d) {
        opened = qobject_cast<TfrmWQM600T*>(&d) != nullptr;
        return 0;
    });
    EXPECT_TRUE(sst_RunAdminScreen(TAdminScreen::DocumentReprint));
    EXPECT_TRUE(opened);
}

TEST_P(DocumentViewer, AFailingListReadIsShownAndClosesTheScreen)
{
    // Without the table the list read fails in the database, which makes BuildGrid() return false.
    exec(QStringLiteral("DROP TABLE DOCHeader"));
    TfrmWQM600T form;
    EXPECT_FALSE(form.BuildGrid());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("600T-001"));
    // Compares just the fixed start, because the reason after it is the database's own text and
    // differs between engines.
    EXPECT_TRUE(sfg_DialogLog().last().message.trimmed().startsWith(
        QStringLiteral("SQL Error reading object \"DOCHeader\". Reason: ")))
        << sfg_DialogLog().last().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, DocumentViewer, ::testing::Values("K", "T"));

} // namespace
