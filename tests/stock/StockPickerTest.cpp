/*
 * Tests the two stock pickers against a real test database: a keyboard dialog, a touch dialog, and
 * the stock read that the touch dialog runs. A test writes items and prices, opens a dialog
 * modally through its fixture's run, and lets a callback click and type while the dialog is open.
 * The rows are recorded as the dialog opens, before the callback can change them, and the answer
 * fields are read from the form after it closes. The read procedure is also called directly,
 * mostly through a table of filter cases.
 */
#include "StockTestEnv.h"

#include "stock/StockPicker.h"
#include "stock/screens/WQM813K.h"
#include "stock/screens/WQM813T.h"
#include "core/screens/TillEditKit.h"
#include "support/EventWait.h"

#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// Reads one grid column from top to bottom. A cell without an item gives an empty string, so the
// result has one entry per row and its indexes can be used as row numbers.
QStringList columnOf(const QTableWidget* grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
    return out;
}

// Shared base for both pickers' tests. It adds price rows and a way to start from empty stock
// tables.
class Picker : public StockTest {
protected:
    // Adds one price row for company 01, branch 001, the same keys the directly inserted items
    // use. Leaving out the end date makes the price open-ended, which is stored as an empty string
    // and not as a null.
    void price(const QString& stockCode, const QString& linkCode, const QString& priceCode, double excl, double incl,
               const QString& from = QStringLiteral("2024/01/01"), const QString& to = QString())
    {
        insert("STKPrice", {{"CO", "01"},
                            {"Branch", "001"},
                            {"StockCode", stockCode},
                            {"LinkCode", linkCode},
                            {"PriceCode", priceCode},
                            {"FromDate", from},
                            {"ToDate", to.isNull() ? QStringLiteral("") : to},
                            {"Excl", excl},
                            {"Incl", incl}});
    }
    // A catalogue of our own, so the demo's items stay out of the way.
    void ownCatalogue()
    {
        // Both tables are emptied, because prices left behind could join to a new item that
        // happens to reuse a code.
        exec(QStringLiteral("DELETE FROM STKMaster"));
        exec(QStringLiteral("DELETE FROM STKPrice"));
    }
};

// ---- the keyboard picker ----

class KeyboardPicker : public Picker {
protected:
    // Runs the picker; `drive` works it while it is open.
    TfrmWQM813K& run(std::function<void(TfrmWQM813K&)> drive = {})
    {
        // A new form for each run, so no answer or filter carries over from the last one. It is a
        // member and not a local, so that tests can read its answer fields after it has closed.
        form = std::make_unique<TfrmWQM813K>();
        // The filters must be set before the form is opened, because the list is already filled
        // when the handler sees it.
        form->xStart = start;
        form->xEmptiesTill = empties;
        shown.clear();
        m_drive = std::move(drive);
        // The handler is registered once per test, however often run is called. It looks up
        // m_drive when the form opens, so a second run uses its own callback without registering
        // again.
        if (!m_handled) {
            m_handled = true;
            screens.on<TfrmWQM813K>([this](TfrmWQM813K& f) {
                shown = columnOf(f.grdStock, TfrmWQM813K::StockCode);
                if (m_drive)
                    m_drive(f);
            });
        }
        ui::execModal(*form);
        return *form;
    }
    // Gives each row as code/link, for example SHIRT/ZABC, or XABCX/ when there is no link code.
    // It reads the grid as it is now, unlike shown, and needs an item in both cells of every row.
    QStringList codesAndLinks() const
    {
        QStringList out;
        for (int r = 0; r < form->grdStock->rowCount(); ++r)
            out << form->grdStock->item(r, TfrmWQM813K::StockCode)->text() + QLatin1Char('/') +
                       form->grdStock->item(r, TfrmWQM813K::LinkCode)->text();
        return out;
    }
    // Does a whole search in one go: the field's button opens the panel, the text is set directly
    // without keystrokes, and the Search button runs it.
    static void searchFor(TfrmWQM813K& f, QPushButton* by, const QString& text)
    {
        by->click();
        f.edSearchText->setText(text);
        f.btnSearch->click();
    }
    // Start text handed to the form on each run. It stays set until a test changes it, so a test
    // can run twice with different texts.
    QString start;
    bool empties = false;
    // Stock codes as the picker opened, taken before the callback runs. It stays empty if the
    // picker never opens.
    QStringList shown;
    std::unique_ptr<TfrmWQM813K> form;

private:
    // Callback of the current run. It may be empty, in which case the handler just records the
    // list.
    std::function<void(TfrmWQM813K&)> m_drive;
    bool m_handled = false;
};

// The order is by description, not code: Alpha, Beta, Gamma gives ALPHA, ZETA, NOPRICE. The
// archived item (status X) and the parent (type P) drop out, while an item with no price in the
// list's price code stays in and shows 0.00.
TEST_F(KeyboardPicker, ListsSellableItemsByDescriptionWithTheirPrice)
{
    ownCatalogue();
    addItem(QStringLiteral("ZETA"), QString(), {{"Description1", "Beta"}});
    addItem(QStringLiteral("ALPHA"), QString(), {{"Description1", "Alpha"}});
    addItem(QStringLiteral("GONE"), QString(), {{"Description1", "Archived"}, {"Status", "X"}});
    addItem(QStringLiteral("PARENT"), QString(), {{"Description1", "Parent"}, {"StockType", "P"}});
    addItem(QStringLiteral("NOPRICE"), QString(), {{"Description1", "Gamma"}});
    price(QStringLiteral("ALPHA"), QString(), QStringLiteral("01"), 1234.5, 1419.68);
    price(QStringLiteral("ZETA"), QString(), QStringLiteral("01"), 9.99, 11.49);
    // Another price code is not the list's.
    price(QStringLiteral("NOPRICE"), QString(), QStringLiteral("P2"), 5, 5.75);
    // A question mark, even with blanks around it, means no filter. The form also clears its start
    // text, which the last check of this test confirms.
    start = QStringLiteral(" ? ");

    run([](TfrmWQM813K& f) { f.btnExit->click(); });
    EXPECT_EQ(shown, (QStringList{"ALPHA", "ZETA", "NOPRICE"}));
    const QTableWidget* g = form->grdStock;
    EXPECT_EQ(g->item(0, TfrmWQM813K::PriceExcl)->text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(g->item(0, TfrmWQM813K::PriceIncl)->text(), QStringLiteral("1,419.68"));
    EXPECT_EQ(g->item(2, TfrmWQM813K::PriceExcl)->text(), QStringLiteral("0.00"));
    EXPECT_EQ(g->item(2, TfrmWQM813K::PriceIncl)->text(), QStringLiteral("0.00"));
    EXPECT_EQ(form->xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(form->xStart, QString());
}

// The two date ranges do not overlap, so no single day could have both prices in force. Two lines
// therefore show that this picker ignores the dates, whereas the touch picker's procedure gives
// one row per item.
TEST_F(KeyboardPicker, EveryPriceRowOfTheCodeIsALine)
{
    ownCatalogue();
    addItem(QStringLiteral("TWICE"), QString());
    price(QStringLiteral("TWICE"), QString(), QStringLiteral("01"), 10, 11.5, QStringLiteral("2024/01/01"),
          QStringLiteral("2024/12/31"));
    price(QStringLiteral("TWICE"), QString(), QStringLiteral("01"), 12, 13.8, QStringLiteral("2025/01/01"));
    run();
    EXPECT_EQ(shown, (QStringList{"TWICE", "TWICE"}));
}

// As a wildcard, 0% would also match "Milk 1000 Cream"; taken literally it is found just in "Milk
// 100% Cream". The second run shows that lower-case text matches regardless of case.
TEST_F(KeyboardPicker, StartTextFiltersDescriptionsLiterally)
{
    ownCatalogue();
    addItem(QStringLiteral("A1"), QString(), {{"Description1", "Milk 100% Cream"}});
    addItem(QStringLiteral("A2"), QString(), {{"Description1", "Milk 1000 Cream"}});
    addItem(QStringLiteral("A3"), QString(), {{"Description1", "Bread"}});
    start = QStringLiteral("0%");
    run();
    EXPECT_EQ(shown, (QStringList{"A1"}));
    start = QStringLiteral("milk");
    run();
    EXPECT_EQ(shown, (QStringList{"A1", "A2"}));
}

// Types E and K count as containers. The archived crate has the right type but is still left out,
// so the status rule applies in this mode too.
TEST_F(KeyboardPicker, EmptiesModeListsOnlyReturnableContainers)
{
    ownCatalogue();
    addItem(QStringLiteral("CRATE"), QString(), {{"StockType", "E"}});
    addItem(QStringLiteral("KEG"), QString(), {{"StockType", "K"}});
    addItem(QStringLiteral("OLDCRATE"), QString(), {{"StockType", "E"}, {"Status", "X"}});
    addItem(QStringLiteral("BEER"), QString());
    empties = true;
    run();
    EXPECT_EQ(shown, (QStringList{"CRATE", "KEG"}));
}

// ABC sits in the middle of one stock code, in one link code and in one barcode. The code search
// must find the first two and not the third. Each later search replaces the one before it, and
// restoring brings back all three items.
TEST_F(KeyboardPicker, StockCodeSearchAlsoFindsLinkCodes)
{
    ownCatalogue();
    addItem(QStringLiteral("XABCX"), QString(), {{"Description1", "One"}});
    addItem(QStringLiteral("SHIRT"), QStringLiteral("ZABC"), {{"Description1", "Two"}});
    addItem(QStringLiteral("OTHER"), QString(), {{"Description1", "Three"}, {"Barcode", "ABC123"}});
    run([&](TfrmWQM813K& f) {
        f.btnStockCode->click();
        EXPECT_FALSE(f.pnlSearch->isHidden());
        EXPECT_EQ(f.lblSearchText->text(), QStringLiteral("Stock Code"));
        type(f.edSearchText, QStringLiteral("abc"));
        // Typed text shows in upper case.
        EXPECT_EQ(f.edSearchText->text(), QStringLiteral("ABC"));
        enter(f.edSearchText);
        EXPECT_TRUE(f.pnlSearch->isHidden());
        EXPECT_EQ(codesAndLinks(), (QStringList{"XABCX/", "SHIRT/ZABC"}));
        searchFor(f, f.btnBarcode, QStringLiteral("ABC"));
        EXPECT_EQ(codesAndLinks(), (QStringList{"OTHER/"}));
        searchFor(f, f.btnDescription, QStringLiteral("T"));
        EXPECT_EQ(codesAndLinks(), (QStringList{"OTHER/", "SHIRT/ZABC"}));
        f.btnRestoreGrid->click();
        EXPECT_EQ(f.grdStock->rowCount(), 3);
        f.btnExit->click();
    });
}

// Two rules meet here. A_ as a wildcard would also match AB1, and without the start filter A_2
// would be listed as well. One row, A_1, is left only when the text is literal and the MILK filter
// still applies.
TEST_F(KeyboardPicker, SearchTextIsLiteralAndKeepsTheStartFilter)
{
    ownCatalogue();
    addItem(QStringLiteral("A_1"), QString(), {{"Description1", "Milk A"}});
    addItem(QStringLiteral("AB1"), QString(), {{"Description1", "Milk B"}});
    addItem(QStringLiteral("A_2"), QString(), {{"Description1", "Bread"}});
    start = QStringLiteral("MILK");
    run([&](TfrmWQM813K& f) {
        searchFor(f, f.btnStockCode, QStringLiteral("A_"));
        EXPECT_EQ(codesAndLinks(), (QStringList{"A_1/"}));
        f.btnExit->click();
    });
}

// Spaces count as nothing typed, so the list must keep its rows. The final check on the demo's
// items makes sure the unchanged row count was not simply zero.
TEST_F(KeyboardPicker, BlankSearchOnlyHidesThePanel)
{
    run([&](TfrmWQM813K& f) {
        const int rows = f.grdStock->rowCount();
        f.btnDescription->click();
        f.edSearchText->setText(QStringLiteral("   "));
        f.btnSearch->click();
        EXPECT_TRUE(f.pnlSearch->isHidden());
        EXPECT_EQ(f.grdStock->rowCount(), rows);
        f.btnExit->click();
    });
    EXPECT_GT(shown.size(), 10);
}

// Enter on the grid answers with the current row. TSHIRT has link codes, so the record is checked
// by code and link code together; the stock code alone would not identify the row.
TEST_F(KeyboardPicker, SelectAnswersTheCurrentRow)
{
    run([&](TfrmWQM813K& f) {
        const int row = int(columnOf(f.grdStock, TfrmWQM813K::StockCode).indexOf(QStringLiteral("TSHIRT")));
        // A failed ASSERT inside the callback leaves just the callback, not the test, so the
        // checks after run still execute.
        ASSERT_GE(row, 0);
        f.grdStock->setCurrentCell(row, 0);
        enter(f.grdStock);
    });
    EXPECT_EQ(form->xReturn, QStringLiteral("OK"));
    EXPECT_EQ(form->xStockCode, QStringLiteral("TSHIRT"));
    EXPECT_EQ(form->xRecID, recIdOf(form->xStockCode, form->xLinkCode));
    EXPECT_FALSE(form->xLinkCode.isEmpty());
    EXPECT_TRUE(form->xDescription1.startsWith(QStringLiteral("Cotton T-Shirt ")));
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// While the search panel is open, Select runs the search and keeps the picker open. The second
// click then takes the row found, without the test having to pick it first.
TEST_F(KeyboardPicker, SelectWhileSearchingRunsTheSearch)
{
    run([&](TfrmWQM813K& f) {
        f.btnStockCode->click();
        f.edSearchText->setText(QStringLiteral("SUGAR"));
        f.btnSelect->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(columnOf(f.grdStock, TfrmWQM813K::StockCode), (QStringList{"SUGAR1"}));
        f.btnSelect->click();
    });
    EXPECT_EQ(form->xReturn, QStringLiteral("OK"));
    EXPECT_EQ(form->xStockCode, QStringLiteral("SUGAR1"));
}

// With no row to take, Select still closes the picker but leaves xReturn at START. A caller must
// therefore be ready for an answer that is neither OK nor CANCEL.
TEST_F(KeyboardPicker, SelectOnAnEmptyListLeavesStart)
{
    start = QStringLiteral("NOTHING LIKE THIS");
    run([&](TfrmWQM813K& f) { f.btnSelect->click(); });
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(form->xReturn, QStringLiteral("START"));
    EXPECT_EQ(form->xRecID, 0);
    EXPECT_FALSE(form->isVisible());
}

// Escape works in two stages: it closes an open search panel first, and cancels the picker only
// when no panel is open.
TEST_F(KeyboardPicker, EscapeFirstLeavesTheSearchThenThePicker)
{
    run([&](TfrmWQM813K& f) {
        // Shortcuts answer in the active window only, and click their button a moment later.
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f, till::test::kEventWaitMs));
        QTest::keyClick(f.grdStock, Qt::Key_F3);
        // The wait is needed because the panel has not necessarily opened when keyClick returns;
        // checking straight away could fail on timing alone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.pnlSearch->isHidden(); }, 2000));
        EXPECT_EQ(f.lblSearchText->text(), QStringLiteral("Description"));
        QTest::keyClick(f.edSearchText, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.pnlSearch->isHidden(); }, 2000));
        EXPECT_TRUE(f.isVisible());
        QTest::keyClick(f.grdStock, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.isVisible(); }, 2000));
    });
    EXPECT_EQ(form->xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(form->xRecID, 0);
}

// There is one item more than the list may hold. ITEM 1001 sorts last by description and is the
// one cut off, so the list runs from I0001 to I1000.
TEST_F(KeyboardPicker, ShowsTheFirstThousandByDescription)
{
    ownCatalogue();
    SqlBatch b;
    // Inserted in descending order, so a list in insertion order would start with I1001 and fail.
    // Padding to four digits makes the text order equal the number order: 0999 comes before 1000.
    for (int i = 1001; i >= 1; --i) {
        SqlInsert ins(QStringLiteral("STKMaster"));
        ins.set(QStringLiteral("CO"), QStringLiteral("01"))
            .set(QStringLiteral("Branch"), QStringLiteral("001"))
            .set(QStringLiteral("StockCode"), QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')))
            .set(QStringLiteral("LinkCode"), QStringLiteral(""))
            .set(QStringLiteral("StockType"), QStringLiteral("S"))
            .set(QStringLiteral("Status"), QStringLiteral("A"))
            .set(QStringLiteral("Description1"), QStringLiteral("ITEM %1").arg(i, 4, 10, QLatin1Char('0')));
        b.add(ins);
    }
    // All rows go in as one batch. The test stops here on failure, since the checks below mean
    // nothing without the rows.
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    run();
    ASSERT_EQ(shown.size(), 1000);
    EXPECT_EQ(shown.first(), QStringLiteral("I0001"));
    EXPECT_EQ(shown.last(), QStringLiteral("I1000"));
}

// Without the price table the list cannot be read. The error dialog must appear and the picker
// must not open for use, so the callback itself is a failure. xReturn stays at START because
// nobody chose or cancelled anything.
TEST_F(KeyboardPicker, AFailedReadClosesThePicker)
{
    exec(QStringLiteral("DROP TABLE STKPrice"));
    run([](TfrmWQM813K&) { ADD_FAILURE() << "the picker stayed open"; });
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("813K-001"));
    EXPECT_TRUE(d->message.startsWith(QStringLiteral("\nSQL Error Reading STKMASTER\r"))) << d->message.toStdString();
    EXPECT_EQ(d->program, QStringLiteral("WQM813K"));
    EXPECT_EQ(d->routine, QStringLiteral("BuildGrid"));
    EXPECT_EQ(form->xReturn, QStringLiteral("START"));
}

// ---- the touch picker's procedure ----

struct ProcCase {
    // Becomes part of the generated test's name, so it must be unique in the table and hold just
    // letters and digits.
    const char* name;
    // Changes the base parameters for this case. Whatever it leaves alone keeps the value from
    // base.
    std::function<void(TStockDataParams&)> set;
    QStringList expected; // stock/link codes in order
};

// Serves both the parameterised cases and plain tests. GetParam may be called only in the
// parameterised ones; a plain TEST_F on this class has no parameter to return.
class StockDataProc : public Picker, public ::testing::WithParamInterface<ProcCase> {
protected:
    // Four of these six items can be listed, in description order: CRATE, KEG50, LAGER, SHIRT/CRA.
    // The parent shirt and the archived crate must never appear. Link code CRA also begins the
    // code CRATE, so one prefix can reach both items.
    void catalogue()
    {
        ownCatalogue();
        addItem(QStringLiteral("CRATE"), QString(),
                {{"Description1", "Beer Crate"}, {"StockType", "E"}, {"Property10", "CRATES"}});
        addItem(QStringLiteral("KEG50"), QString(),
                {{"Description1", "Beer Keg 50L"}, {"StockType", "K"}, {"Property10", "KEGS"}});
        addItem(QStringLiteral("LAGER"), QString(),
                {{"Description1", "Lager 6 Pack"}, {"Barcode", "6001"}, {"SuppCode", "SUP-9"}});
        addItem(QStringLiteral("SHIRT"), QStringLiteral("CRA"),
                {{"Description1", "Shirt 100% Cotton"}, {"Property10", "CRATES"}});
        addItem(QStringLiteral("SHIRT"), QString(), {{"Description1", "Shirt Parent"}, {"StockType", "P"}});
        addItem(QStringLiteral("XCRATE"), QString(),
                {{"Description1", "Archived Crate"}, {"Status", "X"}, {"StockType", "E"}});
    }
    // Runs the procedure and gives its rows as code/link in the order returned. A failed read is
    // reported as a test failure, but the test goes on with whatever rows there are.
    QStringList read(const TStockDataParams& p)
    {
        QList<TStockDataRow> rows;
        QString error;
        EXPECT_TRUE(stkproc_STK_GetStockData(p, rows, error)) << error.toStdString();
        QStringList out;
        for (const TStockDataRow& r : rows)
            out << r.StockCode + QLatin1Char('/') + r.LinkCode;
        return out;
    }
    // The smallest set of parameters that lists the whole catalogue. Company, branch and price
    // code match the rows the fixtures write; cost method A picks the average cost.
    static TStockDataParams base()
    {
        TStockDataParams p;
        p.CO = QStringLiteral("01");
        p.Branch = QStringLiteral("001");
        p.PriceCode = QStringLiteral("01");
        p.CostMethod = QStringLiteral("A");
        return p;
    }
};

TEST_P(StockDataProc, FiltersAsAsked)
{
    catalogue();
    TStockDataParams p = base();
    GetParam().set(p);
    EXPECT_EQ(read(p), GetParam().expected);
}

// The three kinds of text match differently. Start is found anywhere in the description, while
// StockCode must begin the stock or link code, so cra finds CRATE and SHIRT/CRA but RATE finds
// nothing. In StartIsLiteral, a wildcard 0% would also have matched "Beer Keg 50L".
INSTANTIATE_TEST_SUITE_P(
    Cases, StockDataProc,
    ::testing::Values(
        ProcCase{"NoFilter", [](TStockDataParams&) {}, {"CRATE/", "KEG50/", "LAGER/", "SHIRT/CRA"}},
        ProcCase{
            "StartAnywhereInDescription", [](TStockDataParams& p) { p.Start = QStringLiteral("crate"); }, {"CRATE/"}},
        ProcCase{"StartIsLiteral", [](TStockDataParams& p) { p.Start = QStringLiteral("0%"); }, {"SHIRT/CRA"}},
        ProcCase{"QuestionMarkIsNoFilter",
                 [](TStockDataParams& p) { p.Start = QStringLiteral("?"); },
                 {"CRATE/", "KEG50/", "LAGER/", "SHIRT/CRA"}},
        ProcCase{"StockCodeStartsStockOrLinkCode",
                 [](TStockDataParams& p) { p.StockCode = QStringLiteral("cra"); },
                 {"CRATE/", "SHIRT/CRA"}},
        ProcCase{"StockCodeIsNotFoundInside", [](TStockDataParams& p) { p.StockCode = QStringLiteral("RATE"); }, {}},
        ProcCase{"PropertyCode",
                 [](TStockDataParams& p) { p.PropCode = QStringLiteral("CRATES"); },
                 {"CRATE/", "SHIRT/CRA"}},
        ProcCase{"Empties", [](TStockDataParams& p) { p.EmptiesTill = true; }, {"CRATE/", "KEG50/"}},
        ProcCase{
            "ReturnsVoucherListsEmpties", [](TStockDataParams& p) { p.ReturnsVoucher = true; }, {"CRATE/", "KEG50/"}},
        ProcCase{"ReturnsVoucherWithProperty",
                 [](TStockDataParams& p) {
                     // The property narrows the voucher's list of empties and does not replace it,
                     // so one of the two containers remains.
                     p.ReturnsVoucher = true;
                     p.PropCode = QStringLiteral("KEGS");
                 },
                 {"KEG50/"}},
        ProcCase{"SearchByStockCodeAnywhere",
                 [](TStockDataParams& p) {
                     // AGE is found inside LAGER. A search looks anywhere in the code, unlike the
                     // StockCode filter, which looks at its beginning.
                     p.SearchField = QStringLiteral("StockCode");
                     p.SearchText = QStringLiteral("AGE");
                 },
                 {"LAGER/"}},
        ProcCase{"SearchByDescription",
                 [](TStockDataParams& p) {
                     // The blanks around the text are dropped and case is ignored; otherwise "
                     // beer " would not match "Beer Crate", where the word has no blank before it.
                     p.SearchField = QStringLiteral("Description1");
                     p.SearchText = QStringLiteral(" beer ");
                 },
                 {"CRATE/", "KEG50/"}},
        ProcCase{"SearchByBarcode",
                 [](TStockDataParams& p) {
                     p.SearchField = QStringLiteral("Barcode");
                     p.SearchText = QStringLiteral("600");
                 },
                 {"LAGER/"}},
        ProcCase{"SearchBySupplierCodeLiterally",
                 [](TStockDataParams& p) {
                     p.SearchField = QStringLiteral("SuppCode");
                     p.SearchText = QStringLiteral("P-");
                 },
                 {"LAGER/"}},
        ProcCase{"SearchReplacesStartAndStockCode",
                 [](TStockDataParams& p) {
                     // Start and StockCode are set so that each would shut out LAGER on its own.
                     // Finding it shows that a search ignores both.
                     p.Start = QStringLiteral("Beer");
                     p.StockCode = QStringLiteral("CRATE");
                     p.SearchField = QStringLiteral("Description1");
                     p.SearchText = QStringLiteral("Lager");
                 },
                 {"LAGER/"}},
        ProcCase{"RowsAskedFor", [](TStockDataParams& p) { p.RetnRows = 2; }, {"CRATE/", "KEG50/"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A field name that is not one of the searchable columns fails the call, with an error text and no
// rows. The demo's items are left in place so that the count at the end can show the table still
// exists and has rows.
TEST_F(StockDataProc, UnknownSearchFieldReadsNothing)
{
    TStockDataParams p = base();
    p.SearchField = QStringLiteral("Description1; DROP TABLE STKMaster");
    p.SearchText = QStringLiteral("A");
    QList<TStockDataRow> rows;
    QString error;
    EXPECT_FALSE(stkproc_STK_GetStockData(p, rows, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_GT(count(QStringLiteral("STKMaster")), 0);
}

// Of five prices for ITEM exactly one may be used, and the cost follows the method asked for. The
// expected price of 3 relies on the working date falling in 2026: the first row has ended, the
// second and third are in force, and the fourth has not started.
TEST_F(StockDataProc, CostOfTheMethodAndTodaysPrice)
{
    ownCatalogue();
    addItem(QStringLiteral("ITEM"), QString(),
            {{"LastCostExcl", 10.0},
             {"LastCostIncl", 11.5},
             {"AvgCostExcl", 9.0},
             {"AvgCostIncl", 10.35},
             {"CostDecimal", 3},
             {"SellDecimal", 1}});
    // Inserted directly with no costs, decimals or price, so the columns left out must come back
    // as zero. The item must still be listed.
    insert("STKMaster", {{"CO", "01"},
                         {"Branch", "001"},
                         {"StockCode", "BARE"},
                         {"LinkCode", ""},
                         {"StockType", "S"},
                         {"Status", "A"},
                         {"Description1", "Bare"}});
    // Over, in force (two: the later start wins), not yet, and another price code.
    price(QStringLiteral("ITEM"), QString(), QStringLiteral("01"), 1, 1.15, QStringLiteral("2024/01/01"),
          QStringLiteral("2025/12/31"));
    price(QStringLiteral("ITEM"), QString(), QStringLiteral("01"), 2, 2.3, QStringLiteral("2025/01/01"));
    price(QStringLiteral("ITEM"), QString(), QStringLiteral("01"), 3, 3.45, QStringLiteral("2026/01/01"),
          QStringLiteral("2026/12/31"));
    price(QStringLiteral("ITEM"), QString(), QStringLiteral("01"), 4, 4.6, QStringLiteral("2027/01/01"));
    price(QStringLiteral("ITEM"), QString(), QStringLiteral("P2"), 5, 5.75);

    TStockDataParams p = base();
    QList<TStockDataRow> rows;
    QString error;
    ASSERT_TRUE(stkproc_STK_GetStockData(p, rows, error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].StockCode, QStringLiteral("BARE"));
    EXPECT_EQ(rows[0].Excl, 0.0);
    EXPECT_EQ(rows[0].CostDecimal, 0);
    EXPECT_EQ(rows[0].SellDecimal, 0);
    const TStockDataRow& item = rows[1];
    EXPECT_EQ(item.RecID, recIdOf(QStringLiteral("ITEM"), QString()));
    EXPECT_EQ(item.StockType, QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(item.Excl, 3);
    EXPECT_DOUBLE_EQ(item.Incl, 3.45);
    EXPECT_DOUBLE_EQ(item.CostExcl, 9.0);
    EXPECT_DOUBLE_EQ(item.CostIncl, 10.35);
    EXPECT_EQ(item.CostDecimal, 3);
    EXPECT_EQ(item.SellDecimal, 1);

    // Method L switches to the last cost, 10.0, and price code P2 to its own price of 5. The same
    // list is passed in again, so a size of 2 also shows that the call replaces old rows and does
    // not append to them.
    p.CostMethod = QStringLiteral("L");
    p.PriceCode = QStringLiteral("P2");
    ASSERT_TRUE(stkproc_STK_GetStockData(p, rows, error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[1].CostExcl, 10.0);
    EXPECT_DOUBLE_EQ(rows[1].Excl, 5.0);
}

// Both added items could be sold and differ from the listed ones just in company or branch. The
// count therefore stays at the catalogue's four.
TEST_F(StockDataProc, OtherCompaniesAndBranchesAreNotListed)
{
    catalogue();
    insert("STKMaster", {{"CO", "02"},
                         {"Branch", "001"},
                         {"StockCode", "CO2"},
                         {"LinkCode", ""},
                         {"StockType", "S"},
                         {"Status", "A"},
                         {"Description1", "Other company"}});
    insert("STKMaster", {{"CO", "01"},
                         {"Branch", "002"},
                         {"StockCode", "BR2"},
                         {"LinkCode", ""},
                         {"StockType", "S"},
                         {"Status", "A"},
                         {"Description1", "Other branch"}});
    EXPECT_EQ(read(base()).size(), 4);
}

// ---- the touch picker ----

class TouchPicker : public StockDataProc {
protected:
    // Works like the keyboard version, with one difference: the callback is called without a
    // check, so it must not be empty. It also has to close the picker, as nothing else here does.
    TfrmWQM813T& run(std::function<void(TfrmWQM813T&)> drive)
    {
        form = std::make_unique<TfrmWQM813T>();
        // Lets a test set the caller's filters on the new form before it opens. The function stays
        // in place for later runs until it is replaced.
        if (prepare)
            prepare(*form);
        shown.clear();
        m_drive = std::move(drive);
        if (!m_handled) {
            m_handled = true;
            screens.on<TfrmWQM813T>([this](TfrmWQM813T& f) {
                shown = rowsOf(f);
                m_drive(f);
            });
        }
        ui::execModal(*form);
        return *form;
    }
    // Reads the live grid as code/link, the same form the procedure's expected lists use, so both
    // can be compared with the same catalogue.
    static QStringList rowsOf(const TfrmWQM813T& f)
    {
        QStringList out;
        for (int r = 0; r < f.grdStock->rowCount(); ++r)
            out << f.grdStock->item(r, TfrmWQM813T::StockCode)->text() + QLatin1Char('/') +
                       f.grdStock->item(r, TfrmWQM813T::LinkCode)->text();
        return out;
    }
    std::function<void(TfrmWQM813T&)> prepare;
    QStringList shown;
    std::unique_ptr<TfrmWQM813T> form;

private:
    std::function<void(TfrmWQM813T&)> m_drive;
    bool m_handled = false;
};

// Voucher and property together leave CRATE alone: SHIRT/CRA has the property but is no container,
// and KEG50 is a container with another property.
TEST_F(TouchPicker, CallersFiltersReachTheList)
{
    catalogue();
    prepare = [](TfrmWQM813T& f) {
        f.xReturnsVoucher = true;
        f.xPropCode = QStringLiteral("CRATES");
    };
    run([](TfrmWQM813T& f) {
        EXPECT_EQ(f.sRetnRows, 1000);
        f.btnClose->click();
    });
    EXPECT_EQ(shown, (QStringList{"CRATE/"}));
    EXPECT_EQ(form->xReturn, QStringLiteral("CANCEL"));

    // A stock code counts only without start text.
    prepare = [](TfrmWQM813T& f) { f.xStockCode = QStringLiteral("SHI"); };
    run([](TfrmWQM813T& f) { f.btnClose->click(); });
    EXPECT_EQ(shown, (QStringList{"SHIRT/CRA"}));
    // If both filters applied, SHI and Beer would have nothing in common and the list would be
    // empty. Getting the two beer items shows that the start text wins.
    prepare = [](TfrmWQM813T& f) {
        f.xStockCode = QStringLiteral("SHI");
        f.xStart = QStringLiteral("Beer");
    };
    run([](TfrmWQM813T& f) { f.btnClose->click(); });
    EXPECT_EQ(shown, (QStringList{"CRATE/", "KEG50/"}));
}

// The search finds LAGER although the picker was opened for Beer, so it sets the caller's start
// text aside. Restoring clears that text too, which is why four rows come back and not the two it
// opened with.
TEST_F(TouchPicker, SearchesAndRestore)
{
    catalogue();
    prepare = [](TfrmWQM813T& f) { f.xStart = QStringLiteral("Beer"); };
    run([&](TfrmWQM813T& f) {
        f.btnSearch->click();
        EXPECT_FALSE(f.pnlSearch->isHidden());
        // Nothing typed: nothing searched.
        f.btnByBarcode->click();
        EXPECT_TRUE(f.sSearchField.isEmpty());
        EXPECT_FALSE(f.pnlSearch->isHidden());
        // The on-screen keys are meant for the search box, so it is given the focus before they
        // are pressed.
        f.edSearchText->setFocus();
        for (const char* key : {"L", "A", "G"})
            f.kbSearch->press(QString::fromLatin1(key));
        f.btnByStockCode->click();
        EXPECT_EQ(f.sSearchField, QStringLiteral("StockCode"));
        EXPECT_TRUE(f.pnlSearch->isHidden());
        EXPECT_EQ(rowsOf(f), (QStringList{"LAGER/"}));
        EXPECT_TRUE(f.grdStock->isEnabled());
        EXPECT_TRUE(f.pnlBottom->isEnabled());
        QTest::keyClick(f.grdStock, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(f.sSearchField.isEmpty());
        EXPECT_TRUE(f.edSearchText->text().isEmpty());
        EXPECT_TRUE(f.xStart.isEmpty());
        EXPECT_EQ(rowsOf(f).size(), 4);
        f.btnSearch->click();
        f.btnExitSearch->click();
        EXPECT_TRUE(f.pnlSearch->isHidden());
        f.btnClose->click();
    });
    EXPECT_EQ(shown, (QStringList{"CRATE/", "KEG50/"}));
}

// The current row moves 3, 2, 1 with Last, Up and Alt+Up, then 2, 3, 0, 1 with Alt+Down, Down,
// First and Down. Enter therefore answers with row 1, which is KEG50.
TEST_F(TouchPicker, SelectItemAnswersTheCurrentRow)
{
    catalogue();
    run([&](TfrmWQM813T& f) {
        f.btnLast->click();
        EXPECT_EQ(f.grdStock->currentRow(), 3);
        f.btnUp->click();
        QTest::keyClick(f.grdStock, Qt::Key_Up, Qt::AltModifier);
        EXPECT_EQ(f.grdStock->currentRow(), 1);
        QTest::keyClick(f.grdStock, Qt::Key_Down, Qt::AltModifier);
        f.btnDown->click();
        f.btnFirst->click();
        f.btnDown->click();
        enter(f.grdStock);
    });
    EXPECT_EQ(form->xReturn, QStringLiteral("OK"));
    EXPECT_EQ(form->xStockCode, QStringLiteral("KEG50"));
    EXPECT_EQ(form->xLinkCode, QString());
    EXPECT_EQ(form->xDescription1, QStringLiteral("Beer Keg 50L"));
    EXPECT_EQ(form->xRecID, recIdOf(QStringLiteral("KEG50"), QString()));
}

// Unlike the keyboard picker, this one stays open when there is nothing to select, and xReturn is
// untouched until Escape cancels it.
TEST_F(TouchPicker, SelectOnAnEmptyListDoesNothing)
{
    catalogue();
    prepare = [](TfrmWQM813T& f) { f.xStart = QStringLiteral("NO SUCH THING"); };
    run([](TfrmWQM813T& f) {
        f.btnSelect->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.xReturn, QStringLiteral("START"));
        QTest::keyClick(f.grdStock, Qt::Key_Escape);
    });
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(form->xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(form->xRecID, 0);
}

// Prices are rounded to the item's selling decimals and costs to its cost decimals: 2874.54 with
// one decimal shows 2,874.5, and 1234.5678 with three shows 1,234.568.
TEST_F(TouchPicker, AmountsWithTheItemsDecimals)
{
    ownCatalogue();
    addItem(QStringLiteral("BULK"), QString(),
            {{"AvgCostExcl", 1234.5678}, {"AvgCostIncl", 1419.75}, {"CostDecimal", 3}, {"SellDecimal", 1}});
    insert("STKMaster", {{"CO", "01"},
                         {"Branch", "001"},
                         {"StockCode", "PLAIN"},
                         {"LinkCode", ""},
                         {"StockType", "S"},
                         {"Status", "A"},
                         {"Description1", "Plain"}});
    price(QStringLiteral("BULK"), QString(), QStringLiteral("01"), 2499.6, 2874.54);
    price(QStringLiteral("PLAIN"), QString(), QStringLiteral("01"), 1000, 1150);
    run([](TfrmWQM813T& f) {
        const QTableWidget* g = f.grdStock;
        ASSERT_EQ(g->rowCount(), 2);
        EXPECT_EQ(g->item(0, TfrmWQM813T::StockCode)->text(), QStringLiteral("BULK"));
        EXPECT_EQ(g->item(0, TfrmWQM813T::PriceExcl)->text(), QStringLiteral("2,499.6"));
        EXPECT_EQ(g->item(0, TfrmWQM813T::PriceIncl)->text(), QStringLiteral("2,874.5"));
        EXPECT_EQ(g->item(0, TfrmWQM813T::CostExcl)->text(), QStringLiteral("1,234.568"));
        EXPECT_EQ(g->item(0, TfrmWQM813T::CostDecimal)->text(), QStringLiteral("3"));
        // Without decimals of its own an item shows two.
        EXPECT_EQ(g->item(1, TfrmWQM813T::PriceExcl)->text(), QStringLiteral("1,000.00"));
        // The column keeps the stored 0 even though the amounts beside it are shown with two
        // decimals; the fallback affects the display alone.
        EXPECT_EQ(g->item(1, TfrmWQM813T::CostDecimal)->text(), QStringLiteral("0"));
        EXPECT_EQ(g->item(1, TfrmWQM813T::CostExcl)->text(), QStringLiteral("0.00"));
        // Hidden columns are still filled, as the cost texts checked above show, so code may read
        // them from the grid.
        for (int c : {TfrmWQM813T::RecID, TfrmWQM813T::StockType, TfrmWQM813T::CostExcl, TfrmWQM813T::CostIncl,
                      TfrmWQM813T::SellDecimal})
            EXPECT_TRUE(g->isColumnHidden(c)) << c;
        EXPECT_FALSE(g->isColumnHidden(TfrmWQM813T::CostDecimal));
        f.btnClose->click();
    });
}

// The same missing table that closes the keyboard picker leaves this one open, with an empty list
// and its controls enabled, so the user can close it normally.
TEST_F(TouchPicker, AFailedReadIsShownAndThePickerStaysOpen)
{
    exec(QStringLiteral("DROP TABLE STKPrice"));
    // Set inside the callback. If the picker never opened, the checks in there would be skipped
    // without a failure, and this flag is what would show it.
    bool open = false;
    run([&](TfrmWQM813T& f) {
        open = true;
        EXPECT_EQ(f.grdStock->rowCount(), 0);
        EXPECT_TRUE(f.grdStock->isEnabled());
        EXPECT_TRUE(f.btnSelect->isEnabled());
        f.btnClose->click();
    });
    EXPECT_TRUE(open);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("813T-001"));
    EXPECT_TRUE(
        d->message.startsWith(QStringLiteral("\nSQL Error executing stored proc \"stkproc_STK_GetStockData\":\r")))
        << d->message.toStdString();
    EXPECT_EQ(d->program, QStringLiteral("WQM813T"));
    EXPECT_EQ(d->routine, QStringLiteral("BuildGrid"));
}

} // namespace
