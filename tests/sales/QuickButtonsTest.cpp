/*
 * Checks the sales screen's configurable buttons against a real database and, at the end, against
 * the real widgets. A test first writes button rows, then starts the sale, because the buttons are
 * read when the screen is shown. It then presses buttons through entry() and reads the outcome
 * from view(), the dialog log and the captured lines in TempDetails. The last test sends mouse
 * clicks and keys to the form instead, to show that the widgets are wired to the same routines.
 */
#include "SalesTestEnv.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The quick-pick, empty-pick, speed and sub-menu buttons of the sales screen, built from the
// branch's quick-scan rows.
class QuickButtons : public SalesTest {
protected:
    // The base set-up runs first, then both button tables are emptied, so a test sees no buttons
    // but the ones it inserts. The parameters and the access right are in place before a sale
    // starts.
    void SetUp() override
    {
        SalesTest::SetUp();
        exec(QStringLiteral("DELETE FROM STKQuickScan"));
        exec(QStringLiteral("DELETE FROM STKQuickScanSubMenu"));
        userParam(82, QStringLiteral("Y"));
        // With this setting at N a repeated item is not merged into its earlier line. Several
        // tests rely on that: MILK 3 followed by MILK 5 must stay two lines and not become MILK 8.
        setParam(QStringLiteral("CO"), 23, QStringLiteral("N")); // each capture a line of its own
        access(55);
    }
    // Grants a TIL right in the session's in-memory list, without writing a table row. An earlier
    // rule with the same number is removed first, so that a refusal already in the list cannot
    // stand beside the new one.
    static void access(int no)
    {
        auto& list = Glob().UserAccessList;
        list.removeIf([no](const TAccessRule& r) { return r.ModCode == QLatin1String("TIL") && r.AccessNo == no; });
        list.append(TAccessRule{QStringLiteral("TIL"), no, QStringLiteral("Y"), QString()});
    }
    // Writes one button row. The type decides which group the row feeds: S is a quick-pick, R an
    // empty-pick, Q a speed button and M a quick-pick position that opens the sub-menu named by
    // menu. Positions count from 1 within a group, so S, R and Q rows may all use position 1.
    void quickScan(int seq, const char* type, const char* caption, const char* code, double quantity,
                   const char* menu = "")
    {
        insert("STKQuickScan", {{"CO", Glob().SessionCO},
                                {"Branch", Glob().StockBranch},
                                {"ButtonSeq", seq},
                                {"ShortName", caption},
                                {"ItemType", type},
                                {"StockCode", code},
                                {"LinkCode", ""},
                                {"Quantity", quantity},
                                {"MenuCode", menu}});
    }
    // Writes one sub-menu entry, tied to its M button by the same MenuCode. Both text columns get
    // the same caption, so these tests do not tell which of the two the button shows.
    void subMenu(const char* menu, int seq, const QString& caption, const char* code, double quantity = 1)
    {
        insert("STKQuickScanSubMenu", {{"MenuCode", menu},
                                       {"ButtonSeq", seq},
                                       {"StockCode", code},
                                       {"LinkCode", ""},
                                       {"Description1", caption},
                                       {"ShortName", caption},
                                       {"Quantity", quantity},
                                       {"ItemType", "S"}});
    }
    // F5 and a quantity: the express quantity the next capture takes.
    void expressQuantity(double quantity)
    {
        // The order matters: the routine opens the quantity field, the value stands in for the
        // cashier's typing, and Enter accepts it.
        entry().ChangeQuantity();
        view().Quantity.value = quantity;
        entry().QuantityEnter();
    }
};

// Button numbers passed to QuickPick start at 1 while the view's arrays start at 0, so
// QuickPick(1) belongs to QuickPicks[0]. Entries of lines() read as code, quantity and unit price:
// the row's 3 gives "MILK 3 11.5", and the typed 5 replaces that 3 for the second press.
TEST_F(QuickButtons, AQuickPickCapturesItsQuantityUnlessOneWasTypedFirst)
{
    quickScan(1, "S", "Milk x3", "MILK", 3);
    startSale();
    ASSERT_TRUE(view().QuickPicks[0].visible);
    EXPECT_EQ(view().QuickPicks[0].caption, QStringLiteral("Milk x3"));
    EXPECT_TRUE(view().QuickPickKeys[0]);
    EXPECT_FALSE(view().QuickPicks[1].visible);
    entry().QuickPick(1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 3 11.5")});
    EXPECT_EQ(view().Focus, CaptureFocus::QuickScanField);
    EXPECT_TRUE(view().QuickPicks[0].enabled);

    expressQuantity(5);
    entry().QuickPick(1);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 3 11.5"), QStringLiteral("MILK 5 11.5")}));
}

// Both rows hold position 1, so the mode alone decides which is taken. After EmptiesMode the same
// QuickPick(1) captures CRATE from the R row, not MILK from the S row.
TEST_F(QuickButtons, InEmptiesModeTheKeyUsesTheEmptyPick)
{
    quickScan(1, "S", "Milk", "MILK", 1);
    quickScan(1, "R", "Crate", "CRATE", 2);
    startSale();
    ASSERT_TRUE(view().EmptyPicks[0].visible);
    entry().EmptiesMode();
    entry().QuickPick(1);
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM TempDetails")), QStringList{QStringLiteral("CRATE")});
}

// The two rows for position 3 differ in caption and stock code, which shows that the later one
// replaces both and not just the text. The row at position 11 lies past the quick-picks and must
// not disturb the others.
TEST_F(QuickButtons, ALaterRowOfTheSamePositionWins)
{
    quickScan(3, "S", "First", "MILK", 1);
    quickScan(3, "S", "Second", "BREAD", 1);
    quickScan(11, "S", "Beyond", "BREAD", 1);
    startSale();
    EXPECT_EQ(view().QuickPicks[2].caption, QStringLiteral("Second"));
    entry().QuickPick(3);
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM TempDetails")), QStringList{QStringLiteral("BREAD")});
}

// The sale starts while the table still exists, so the failure belongs to the second FormShow
// alone. The log is cleared and the timer flag set to false by hand beforehand; a flag that came
// back true would show that the initialisation had gone on after the error.
TEST_F(QuickButtons, AFailedReadOfTheButtonsStopsTheShow)
{
    startSale();
    exec(QStringLiteral("DROP TABLE STKQuickScan"));
    sfg_ClearDialogLog();
    view().ServerTimerRunning = false;
    entry().FormShow();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-012")});
    EXPECT_FALSE(view().ServerTimerRunning) << "the per-sale initialisation did not run";
}

TEST_F(QuickButtons, ASubMenuShowsItsFirst32EntriesInListOrder)
{
    quickScan(2, "M", "Drinks", "", 0, "DRINKS");
    // Forty entries are written for 32 buttons. Captions are padded to two digits, D01 to D40, so
    // the expected last one is D32 at index 31. Entry 1 alone is BREAD, which lets the capture
    // below prove that button 1 took the first entry.
    for (int i = 1; i <= 40; ++i)
        subMenu("DRINKS", i, QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0')), i == 1 ? "BREAD" : "MILK", 2);
    // An entry of another menu that also has position 1. If the menu code were ignored, it would
    // push the DRINKS entries along and D32 would no longer be last.
    subMenu("OTHER", 1, QStringLiteral("X"), "MILK");
    startSale();
    entry().QuickPick(2);
    ASSERT_TRUE(view().SubMenu);
    EXPECT_EQ(view().Focus, CaptureFocus::SubMenuField);
    EXPECT_TRUE(view().SubMenuCaption.contains(QStringLiteral(">Drinks</P>")));
    EXPECT_FALSE(view().SubMenuEmpties);
    EXPECT_EQ(view().SubMenuButtons[0].caption, QStringLiteral("D01"));
    EXPECT_EQ(view().SubMenuButtons[31].caption, QStringLiteral("D32"));
    for (const TRowButton& b : view().SubMenuButtons)
        EXPECT_TRUE(b.visible);
    entry().SubMenuButton(1);
    // The 2 is the entry's own quantity and 23 is the unit price, not the line total.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("BREAD 2 23")});
    entry().SubMenuClose();
    EXPECT_FALSE(view().SubMenu);
}

// Adds the speed panel to the button set-up. The Q rows sit at positions 1 and 18, the first and
// last buttons the tests use, and at 19, one past them.
class SpeedButtons : public QuickButtons {
protected:
    void SetUp() override
    {
        QuickButtons::SetUp();
        userParam(138, QStringLiteral("Y"));
        quickScan(1, "Q", "Milk x6", "MILK", 6);
        quickScan(18, "Q", "Bread", "BREAD", 1);
        quickScan(19, "Q", "Beyond", "BREAD", 1);
    }
};

// Covers both ends of the panel: index 17 is button 18. Button 1 captures its row's 6, while the
// typed 2 overrides the 1 stored for button 18.
TEST_F(SpeedButtons, ASpeedButtonCapturesItsQuantityAndATypedOneWins)
{
    startSale();
    EXPECT_TRUE(view().SpeedPanel);
    EXPECT_EQ(view().SpeedButtons[0].caption, QStringLiteral("Milk x6"));
    EXPECT_TRUE(view().SpeedButtons[17].visible);
    entry().SpeedButton(1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 6 11.5")});
    expressQuantity(2);
    entry().SpeedButton(18);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 6 11.5"), QStringLiteral("BREAD 2 23")}));
}

// The row goes after the buttons were built, so the button is still there to press. The press must
// end quietly: no line, no dialog, and the panel left enabled for the next press.
TEST_F(SpeedButtons, AButtonWhoseRowWasDeletedCapturesNothing)
{
    startSale();
    exec(QStringLiteral("DELETE FROM STKQuickScan WHERE ButtonSeq = 1"));
    sfg_ClearDialogLog();
    entry().SpeedButton(1);
    EXPECT_EQ(lineCount(), 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(view().SpeedButtonsEnabled);
}

// Hiding has to outlast a captured line, since a capture resets the fields too. ResetScans and
// InitialiseSale are the two ways back tested here, with a second hide between them so that each
// is proved separately.
TEST_F(SpeedButtons, HiddenUntilTheNextSaleOrResetScans)
{
    startSale();
    entry().HideSpeedButtons();
    EXPECT_FALSE(view().SpeedPanel);
    scan(QStringLiteral("MILK"));
    typeQuantity(1);
    EXPECT_FALSE(view().SpeedPanel) << "the capture reset keeps it hidden";
    entry().ResetScans();
    EXPECT_TRUE(view().SpeedPanel);
    entry().HideSpeedButtons();
    entry().InitialiseSale();
    EXPECT_TRUE(view().SpeedPanel);
}

// The real screen: its buttons and keys reach the same routines.
TEST_F(SpeedButtons, TheScreensButtonsAndKeysCaptureChangeAndDeleteLines)
{
    // These rows join the Q rows of the fixture and must be written before FormShow reads the
    // buttons.
    quickScan(1, "S", "Milk x3", "MILK", 3);
    quickScan(2, "M", "Drinks", "", 0, "DRINKS");
    subMenu("DRINKS", 1, QStringLiteral("Bread"), "BREAD");
    ASSERT_TRUE(ssl_BeginSale(TSaleStart::CashSale));
    TfrmWQM002T form;
    // FormShow fills the view, render copies it to the widgets and show makes them visible.
    // isVisible() on a button is false while its window is hidden, so the checks below need the
    // form on display.
    form.entry().FormShow();
    form.render();
    form.show();

    QAbstractButton* quick = form.button(QStringLiteral("btnQuickPick1"));
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->text(), QStringLiteral("Milk x3"));
    EXPECT_TRUE(quick->isVisible());
    EXPECT_FALSE(form.button(QStringLiteral("btnQuickPick3"))->isVisible());
    // The tooltip carries the record id of the button's row, which links the widget to its
    // database row.
    EXPECT_EQ(quick->toolTip().toInt(), form.entry().view().QuickPicks[0].recId);
    QTest::mouseClick(quick, Qt::LeftButton);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 3 11.5")});

    QAbstractButton* speed = form.button(QStringLiteral("btnSpeed01"));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->text(), QStringLiteral("Milk x6"));
    QTest::mouseClick(speed, Qt::LeftButton);
    EXPECT_EQ(numbers("Quantity"), (QStringList{QStringLiteral("3"), QStringLiteral("6")}));

    // Ctrl+2 presses quick-pick 2. That position holds the M row, so the key opens the sub-menu
    // and captures no line.
    ASSERT_TRUE(form.pressKey(QKeySequence(Qt::CTRL | Qt::Key_2)));
    auto* subMenuPanel = form.findChild<QWidget*>(QStringLiteral("pnlSubMenu"));
    ASSERT_TRUE(subMenuPanel->isVisible());
    EXPECT_TRUE(
        form.findChild<QLabel*>(QStringLiteral("lblSubMenuCaption"))->text().contains(QStringLiteral("Drinks")));
    QAbstractButton* first = form.button(QStringLiteral("btn01"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(form.button(QStringLiteral("btn02"))->isVisible());
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM TempDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("MILK"), QStringLiteral("MILK"), QStringLiteral("BREAD")}));
    QTest::mouseClick(form.button(QStringLiteral("btnSubMenuClose")), Qt::LeftButton);
    EXPECT_FALSE(subMenuPanel->isVisible());

    // Enter on the grid opens the current line for change; a new quantity is written.
    QTableView* grid = form.grid();
    // Column 2 is just a valid cell; the row is what selects the line. Row 0 is the quick-pick's
    // MILK with quantity 3.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QTest::keyClick(grid, Qt::Key_Return);
    auto* quantity = form.findChild<QLineEdit*>(QStringLiteral("edQuantity"));
    EXPECT_EQ(form.entry().sFunction, kChangeLine);
    EXPECT_EQ(form.focusWidget(), quantity);
    quantity->setText(QStringLiteral("4"));
    QTest::keyClick(quantity, Qt::Key_Return);
    // The first line went from 3 to 4 in place. The speed button's 6 and the sub-menu's 1 are
    // untouched, and no fourth line appeared.
    EXPECT_EQ(numbers("Quantity"), (QStringList{QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("1")}));

    // Del on the grid deletes the current line after the question.
    access(56);
    // Row 2 is the BREAD line. The answer is queued before the key press because the question is
    // asked and answered while pressKey runs.
    grid->setCurrentIndex(grid->model()->index(2, 2));
    dialogs.answerNext(true);
    ASSERT_TRUE(form.pressKey(QKeySequence(Qt::Key_Delete)));
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM TempDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("MILK"), QStringLiteral("MILK")}));
    // The deleted line leaves one record among the voids.
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 1);

    // Ctrl+T opens the title panel; Enter in its second text writes the title before the line.
    grid->setCurrentIndex(grid->model()->index(0, 2));
    ASSERT_TRUE(form.pressKey(QKeySequence(Qt::CTRL | Qt::Key_T)));
    auto* panel = form.findChild<QWidget*>(QStringLiteral("pnlTitleLine"));
    ASSERT_TRUE(panel->isVisible());
    auto* title1 = form.findChild<QLineEdit*>(QStringLiteral("edTitleLine1"));
    auto* title2 = form.findChild<QLineEdit*>(QStringLiteral("edTitleLine2"));
    EXPECT_EQ(form.focusWidget(), title1);
    QTest::keyClicks(title1, QStringLiteral("Dairy"));
    QTest::keyClick(title1, Qt::Key_Return);
    EXPECT_EQ(form.focusWidget(), title2);
    // The second text is left empty; Enter there still completes the title.
    QTest::keyClick(title2, Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    // Sorted by LineNo, the title comes before the MILK line that was current, so it was inserted
    // above it and not added at the end.
    EXPECT_EQ(column(QStringLiteral("SELECT Description1 FROM TempDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("Dairy"), QStringLiteral("Fresh Milk 1L"), QStringLiteral("Fresh Milk 1L")}));
    form.hide();
}

} // namespace
