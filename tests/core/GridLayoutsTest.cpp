/*
 * Checks how the column choice of a grid is offered, applied, saved and loaded again. The
 * fixture's modal handler shows the chooser, gathers the captions it offers and runs the steps a
 * test has put in choose, then rejects the dialog if it is still open. Tests compare the visible
 * columns from left to right, on the grid just changed and on a newly designed one that loads the
 * saved layout. A layout belongs to a screen and the session user, so the session is set before
 * anything is saved.
 */
#include "core/SysFuncGlobal.h"
#include "core/SysGrids.h"
#include "core/screens/CMN010.h"
#include "core/screens/SysGridViews.h"
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

using namespace till;
using namespace till::test;

namespace {

// Layouts are saved and read under this key; the log and error texts checked further down spell it
// out again.
const QString kScreen = QStringLiteral("WQM002T");

// A grid of sale lines as a screen designs it: named columns, one hidden.
std::unique_ptr<QTableWidget> designedGrid()
{
    // Each pair is the column's name and its caption. Layouts and shownColumns go by name, the
    // chooser by caption: "Price" there is SellIncl here. The order matters too, since columns 5
    // and 7 are hidden by number.
    const std::pair<const char*, const char*> columns[] = {
        {"StockCode", "Stock Code"}, {"Description", "Description"}, {"Qty", "Qty"},           {"CostPrice", "Cost"},
        {"SellIncl", "Price"},       {"GPPercent", "GP %"},          {"LineProfit", "Profit"}, {"Discount", "Disc."},
    };
    auto grid = std::make_unique<QTableWidget>(3, int(std::size(columns)));
    for (int c = 0; c < int(std::size(columns)); ++c) {
        // The table takes ownership of the header item.
        grid->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(columns[c].second)));
        sgrd_SetColumnName(grid.get(), c, QString::fromLatin1(columns[c].first));
    }
    // Discount is hidden by design, which lets a test see a column appear when "Disc." is ticked.
    grid->setColumnHidden(7, true);
    return grid;
}

// Names of the visible columns from left to right.
QStringList shownColumns(const QTableView& view)
{
    QStringList out;
    for (int v = 0; v < view.model()->columnCount(); ++v) {
        // Moving a header section changes its visual position and not its logical index, so the
        // walk goes by position and translates each one.
        const int logical = view.horizontalHeader()->logicalIndex(v);
        if (!view.isColumnHidden(logical))
            out << sgrd_ColumnName(&view, logical);
    }
    return out;
}

class GridLayouts : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        Glob().SessionCO = QStringLiteral("01");
        Glob().SessionUserCode = QStringLiteral("CASHIER1");
        // With N the cost, GP % and profit columns are kept out of the chooser, which leaves five
        // of the eight on offer.
        Glob().UserProfile.AllowViewCost = QStringLiteral("N");
        ui::setModalHandler([this](QDialog& d) {
            auto* chooser = dynamic_cast<TfrmCMN010*>(&d);
            EXPECT_TRUE(chooser);
            d.show();
            QCoreApplication::processEvents();
            for (int i = 0; i < chooser->clGridColumns->count(); ++i)
                offered << chooser->clGridColumns->item(i)->text();
            if (choose)
                choose(*chooser);
            // Steps that press Save, Restore Defaults or Exit have closed the dialog already;
            // otherwise it is rejected here so that the call under test can return.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it must not outlive it.
        ui::setModalHandler(nullptr);
        TillDbTest::TearDown();
    }
    QStringList savedLayouts()
    {
        // Picks by screen alone, so rows saved by different users would all be counted.
        return column(QStringLiteral("SELECT GridSettings FROM SysSaveGrids WHERE ScreenID = ?"), {kScreen});
    }
    static void tick(TfrmCMN010& c, const QString& caption, bool on)
    {
        // The caption must be on offer exactly once. If it is not, the ASSERT leaves tick, but the
        // steps that called it carry on.
        const auto found = c.clGridColumns->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    // Steps to run on the open chooser. When empty, the chooser is just opened and rejected.
    std::function<void(TfrmCMN010&)> choose;
    // Grows with every chooser opened in a test; clear it before looking at a second one.
    QStringList offered;
};

TEST_F(GridLayouts, CostAndProfitColumnsAreNotOfferedAndKeepTheirVisibility)
{
    auto grid = designedGrid();
    grid->setColumnHidden(5, true); // GP % hidden by design
    choose = [](TfrmCMN010& c) {
        c.btnDeselectAll->click();
        // Price is ticked before Stock Code, yet Stock Code comes first in the grid: ticking
        // changes visibility, not order.
        tick(c, QStringLiteral("Price"), true);
        tick(c, QStringLiteral("Stock Code"), true);
        c.btnSave->click();
    };
    sgrd_ChooseGridColumns(grid.get(), kScreen);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Stock Code"), QStringLiteral("Description"), QStringLiteral("Qty"),
                                    QStringLiteral("Price"), QStringLiteral("Disc.")}));
    // The cost columns sit after the listed ones, as they were: cost and profit shown, GP hidden.
    EXPECT_EQ(shownColumns(*grid), (QStringList{QStringLiteral("StockCode"), QStringLiteral("SellIncl"),
                                                QStringLiteral("CostPrice"), QStringLiteral("LineProfit")}));
    EXPECT_TRUE(grid->isColumnHidden(5));

    Glob().UserProfile.AllowViewCost = QStringLiteral("Y");
    // Without this the five captions of the first chooser would be counted along with the eight of
    // the second.
    offered.clear();
    choose = nullptr;
    sgrd_ChooseGridColumns(grid.get(), kScreen);
    EXPECT_EQ(offered.size(), 8);
}

TEST_F(GridLayouts, SavedOrderAndVisibilityComeBackOnTheNextOpenAndSavingTwiceKeepsOneRow)
{
    {
        auto grid = designedGrid();
        choose = [](TfrmCMN010& c) {
            c.clGridColumns->setCurrentRow(2); // Qty
            // The moved line stays current, so two clicks take Qty from row 2 to row 0: Stock
            // Code, Qty, Description, and then Qty, Stock Code, Description.
            c.btnMoveUp->click();
            c.btnMoveUp->click();
            tick(c, QStringLiteral("Description"), false);
            tick(c, QStringLiteral("Disc."), true);
            c.btnSave->click();
        };
        sgrd_ChooseGridColumns(grid.get(), kScreen);
        EXPECT_EQ(shownColumns(*grid),
                  (QStringList{QStringLiteral("Qty"), QStringLiteral("StockCode"), QStringLiteral("SellIncl"),
                               QStringLiteral("Discount"), QStringLiteral("CostPrice"), QStringLiteral("GPPercent"),
                               QStringLiteral("LineProfit")}));
        // The stored text itself is kept, so the second save can be compared with it as a whole
        // and not just by row count.
        const QString first = savedLayouts().value(0);
        // The same choice saved again replaces the row.
        choose = [](TfrmCMN010& c) { c.btnSave->click(); };
        sgrd_ChooseGridColumns(grid.get(), kScreen);
        ASSERT_EQ(savedLayouts().size(), 1);
        EXPECT_EQ(savedLayouts().first(), first);
    }
    // A new grid in its designed state stands for the next opening of the screen; the old one
    // would show the choice without any loading.
    auto reopened = designedGrid();
    ASSERT_TRUE(sgrd_LoadGrids(reopened.get(), kScreen)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(shownColumns(*reopened),
              (QStringList{QStringLiteral("Qty"), QStringLiteral("StockCode"), QStringLiteral("SellIncl"),
                           QStringLiteral("Discount"), QStringLiteral("CostPrice"), QStringLiteral("GPPercent"),
                           QStringLiteral("LineProfit")}));

    // Another user's screen keeps the design.
    Glob().SessionUserCode = QStringLiteral("SUPER1");
    auto othersGrid = designedGrid();
    // Nothing is saved for SUPER1, and loading still returns true: having no layout is not an
    // error.
    ASSERT_TRUE(sgrd_LoadGrids(othersGrid.get(), kScreen));
    EXPECT_EQ(shownColumns(*othersGrid), shownColumns(*designedGrid()));
}

TEST_F(GridLayouts, TickingNothingHidesEveryOfferedColumn)
{
    auto grid = designedGrid();
    choose = [](TfrmCMN010& c) {
        c.btnDeselectAll->click();
        c.btnSave->click();
    };
    sgrd_ChooseGridColumns(grid.get(), kScreen);
    // The three columns that were not offered cannot be unticked, so they stay visible.
    EXPECT_EQ(shownColumns(*grid),
              (QStringList{QStringLiteral("CostPrice"), QStringLiteral("GPPercent"), QStringLiteral("LineProfit")}));
    // A layout with every offered column hidden must load as such and not be taken for a missing
    // one.
    auto reopened = designedGrid();
    ASSERT_TRUE(sgrd_LoadGrids(reopened.get(), kScreen));
    EXPECT_EQ(shownColumns(*reopened), shownColumns(*grid));
}

TEST_F(GridLayouts, RestoreDefaultsLeavesTheGridAsItIsAndTheNextOpenShowsTheDesign)
{
    auto grid = designedGrid();
    choose = [](TfrmCMN010& c) {
        tick(c, QStringLiteral("Qty"), false);
        c.btnSave->click();
    };
    sgrd_ChooseGridColumns(grid.get(), kScreen);
    // Taken after Qty was hidden and saved, so it differs from the design and shows whether
    // restoring touches the open grid.
    const QStringList now = shownColumns(*grid);
    choose = [](TfrmCMN010& c) {
        tick(c, QStringLiteral("Description"), false);
        c.btnRestoreDefaults->click();
    };
    sgrd_ChooseGridColumns(grid.get(), kScreen);
    // The tick taken off Description is dropped and Qty stays hidden. Restoring removes the saved
    // row, so the design returns only with the next load.
    EXPECT_EQ(shownColumns(*grid), now);
    EXPECT_TRUE(savedLayouts().isEmpty());
    auto reopened = designedGrid();
    ASSERT_TRUE(sgrd_LoadGrids(reopened.get(), kScreen));
    EXPECT_EQ(shownColumns(*reopened), shownColumns(*designedGrid()));
}

TEST_F(GridLayouts, ExitChangesNothing)
{
    auto grid = designedGrid();
    choose = [](TfrmCMN010& c) {
        c.btnDeselectAll->click();
        c.btnExit->click();
        // Exit leaves all three request flags unset, even though the ticks were changed before it.
        EXPECT_FALSE(c.xApply || c.xSave || c.xDelete);
    };
    sgrd_ChooseGridColumns(grid.get(), kScreen);
    EXPECT_EQ(shownColumns(*grid), shownColumns(*designedGrid()));
    EXPECT_TRUE(savedLayouts().isEmpty());
}

TEST_F(GridLayouts, TheMoveButtonsStopAtTheEnds)
{
    auto grid = designedGrid();
    choose = [](TfrmCMN010& c) {
        EXPECT_EQ(c.clGridColumns->currentRow(), 0);
        EXPECT_FALSE(c.btnMoveUp->isEnabled());
        // Clicking a disabled button does nothing in Qt, so the first line stays where it is.
        c.btnMoveUp->click();
        EXPECT_EQ(c.clGridColumns->item(0)->text(), QStringLiteral("Stock Code"));
        c.clGridColumns->setCurrentRow(1);
        EXPECT_TRUE(c.btnMoveUp->isEnabled());
        c.btnMoveUp->click();
        // The moved line stays selected, now the first.
        EXPECT_EQ(c.clGridColumns->currentItem()->text(), QStringLiteral("Description"));
        EXPECT_EQ(c.clGridColumns->currentRow(), 0);
        EXPECT_FALSE(c.btnMoveUp->isEnabled());
        EXPECT_TRUE(c.btnMoveDown->isEnabled());
        // Five lines are on offer, so last is 4: the line at row 3 moves to 4, and the second
        // click leaves it there.
        const int last = c.clGridColumns->count() - 1;
        c.clGridColumns->setCurrentRow(last - 1);
        c.btnMoveDown->click();
        EXPECT_EQ(c.clGridColumns->currentRow(), last);
        EXPECT_FALSE(c.btnMoveDown->isEnabled());
        c.btnMoveDown->click();
        EXPECT_EQ(c.clGridColumns->currentRow(), last);
    };
    sgrd_ChooseGridColumns(grid.get(), kScreen);
}

TEST_F(GridLayouts, AnUnreadableSavedLayoutLeavesTheDesignAndSaysSoInTheRunLog)
{
    // Saving does not check the text, so a layout that cannot be parsed can be stored.
    ASSERT_TRUE(sgrd_SaveGrids(kScreen, QStringLiteral("<Grid><Column Name=\"Qty\"/></Grid>")));
    auto grid = designedGrid();
    // An unreadable layout does not make loading fail; the grid keeps its design, and a line
    // naming the screen goes to the log.
    ASSERT_TRUE(sgrd_LoadGrids(grid.get(), kScreen));
    EXPECT_EQ(shownColumns(*grid), shownColumns(*designedGrid()));
    ASSERT_FALSE(Glob().AppLogLines.isEmpty());
    EXPECT_TRUE(Glob().AppLogLines.last().contains(QStringLiteral("WQM002T")));

    // A layout of another view name is not this grid's either.
    QList<TGridColumnLayout> layout;
    // This text is well formed but carries another view name, and that alone is enough to turn it
    // down.
    EXPECT_FALSE(sgrd_ParseLayout(QStringLiteral("{\"view\":\"Other\",\"columns\":[]}"), layout));
    // A round trip: the column written with false as its last value must come back as not visible.
    EXPECT_TRUE(sgrd_ParseLayout(sgrd_LayoutText({{QStringLiteral("Qty"), 0, false}}), layout));
    ASSERT_EQ(layout.size(), 1);
    EXPECT_FALSE(layout.first().visible);
}

TEST_F(GridLayouts, AFailedSaveIsShownWithTheScreenAndTheReason)
{
    // With the table gone, saving, reading and deleting all have to fail at the database.
    SqlBatch drop;
    drop.add(SqlStatement(QStringLiteral("DROP TABLE SysSaveGrids")));
    ASSERT_TRUE(db().til_ExecSQL(drop, false));
    auto grid = designedGrid();
    choose = [](TfrmCMN010& c) { c.btnSave->click(); };
    sgrd_ChooseGridColumns(grid.get(), kScreen);
    // One dialog for one failed save. The ASSERT also guards the call to first on the next line.
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_TRUE(sfg_DialogLog().first().message.contains(
        QStringLiteral("SysGrids.sgrd_SaveGrids - Failed to save grid layout for \"WQM002T\". Reason: ")));

    QString text;
    bool found = true;
    // Reading and deleting report the failure by returning false, and the read leaves a reason
    // naming the table in LastErrorText.
    EXPECT_FALSE(sgrd_ReadGrids(kScreen, text, found));
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("SysSaveGrids")));
    EXPECT_FALSE(sgrd_DeleteGrids(kScreen));
}

} // namespace
