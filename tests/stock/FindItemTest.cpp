/*
 * Checks how a scanned or typed code is turned into the record id of a stock item. A case puts
 * rows or parameters into the test database, scripts the answer of the child screen where a parent
 * item is involved, runs the search, and compares the id with that of the row it expects. Scripts
 * have to be registered before the search, because the screen opens and closes inside that call.
 * The search also leaves results outside its return value: the lookup state that the item load
 * uses, the found row, and the last error text. The failure cases drop or spoil what one step
 * needs and check that the error names that step.
 */
#include "StockTestEnv.h"

#include "stock/screens/WQM814T.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

class Lookup : public StockTest {
protected:
    // Expects the search to succeed, so cases that want a failure call sfi_FindStockItem
    // themselves. It uses EXPECT_TRUE because the ASSERT macros return without a value and cannot
    // stand in a function that returns an int.
    int find(const QString& code)
    {
        // Starts at -1 so that a search that left its result untouched is told apart from one that
        // found nothing, which gives 0.
        int recId = -1;
        EXPECT_TRUE(sfi_FindStockItem(code, recId)) << Glob().LastErrorText.toStdString();
        return recId;
    }
    // Makes later reads of the table fail. The name is joined into the text because SQL cannot
    // bind a table name as a parameter.
    void dropTable(const char* table) { exec(QStringLiteral("DROP TABLE ") + QLatin1String(table)); }
    // The child screen answers by choosing a row (by link code), or by closing.
    void chooseChild(const QString& linkCode)
    {
        // The script runs later, when the search opens the screen, so linkCode is captured by
        // value; a reference to the argument could be gone by then.
        screens.on<TfrmWQM814T>([=, this](TfrmWQM814T& f) {
            // Emptied at each opening, so the list holds the rows of the latest screen and not
            // those of two openings in a row.
            shownGrid.clear();
            for (int r = 0; r < f.grdChildren->rowCount(); ++r)
                shownGrid << f.grdChildren->item(r, 0)->text();
            // Column 0 holds the link code. If no row matches, the current row stays where the
            // screen put it and Select is clicked all the same, so a case should check the item it
            // gets.
            for (int r = 0; r < f.grdChildren->rowCount(); ++r)
                if (f.grdChildren->item(r, 0)->text() == linkCode)
                    f.grdChildren->setCurrentCell(r, 0);
            f.btnSelect->click();
        });
    }
    void closeChildScreen()
    {
        screens.on<TfrmWQM814T>([](TfrmWQM814T& f) { f.btnClose->click(); });
    }
    // Link codes in grid order, as seen by chooseChild's script; closeChildScreen does not fill
    // it.
    QStringList shownGrid;
};

// ---- the order of the search ----

struct OrderCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of letters and
    // digits.
    const char* name;
    const char* code;
    const char* stockCode; // the item expected, "" for none
    // Needed beside the stock code because parent and children share one: TSHIRT with link code M
    // is a different record from TSHIRT with S.
    const char* linkCode;
};

class LookupOrder : public Lookup, public ::testing::WithParamInterface<OrderCase> {};

// The clashing rows are inserted for each case, not just for the cases about them, so a plain
// barcode or stock code must also find its item with those rows present.
TEST_P(LookupOrder, FindsTheItemTheCodeNames)
{
    const OrderCase& c = GetParam();
    // A second, alternative barcode that clashes with the milk's own, and one that points at
    // a link code no item has, while an item's stock code equals the scanned text.
    insert("STKAltBarCodes", {{"CO", "01"}, {"Branch", "001"}, {"Barcode", "6001234000011"}, {"StockCode", "SUGAR1"}});
    // The scan ALT777 could lead to three items: SUGAR1 by this row's stock code, ALT777 by the
    // scanned text, and NOLINK by this row's link code. The case expects NOLINK, which shows that
    // the link code goes first.
    insert("STKAltBarCodes",
           {{"CO", "01"}, {"Branch", "001"}, {"Barcode", "ALT777"}, {"StockCode", "SUGAR1"}, {"LinkCode", "NOLINK"}});
    addItem(QStringLiteral("ALT777"), QString());
    addItem(QStringLiteral("NOLINK"), QString());
    // Quotes and wildcards are plain characters of a code.
    addItem(QStringLiteral("A%_'B"), QString());
    // Read as a LIKE pattern, A%_'B would match this code too, with % taking X and _ taking Y. So
    // would A%'B, for which the table expects no item.
    addItem(QStringLiteral("AXY'B"), QString());

    // An empty stockCode means that nothing should be found, which the search reports as 0. The
    // check against -1 matters because find starts from -1, and an expected -1 would agree with a
    // search that set nothing.
    const int expected = *c.stockCode ? recIdOf(QString::fromLatin1(c.stockCode), QString::fromLatin1(c.linkCode)) : 0;
    ASSERT_NE(expected, -1);
    EXPECT_EQ(find(QString::fromUtf8(c.code)), expected);
}

// The last case has the shape of the split code 800006 used further down, but it ends with 0 and
// no error: an unknown split code counts as not found.
INSTANTIATE_TEST_SUITE_P(Cases, LookupOrder,
                         ::testing::Values(OrderCase{"Barcode", "6001234000028", "BREADW", ""},
                                           OrderCase{"ItemBarcodeBeatsAlternative", "6001234000011", "MILK2L", ""},
                                           OrderCase{"AlternativeBarcodeByStockCode", "6009990000012", "BREADW", ""},
                                           // The alternative's link code is searched as link and stock code; the item
                                           // whose stock code is the scanned text is never reached.
                                           OrderCase{"AlternativeCodesReplaceTheScan", "ALT777", "NOLINK", ""},
                                           OrderCase{"LinkCode", "M", "TSHIRT", "M"},
                                           OrderCase{"StockCode", "SUGAR1", "SUGAR1", ""},
                                           OrderCase{"StockCodeWithoutRegardToCase", "sugar1", "SUGAR1", ""},
                                           OrderCase{"Unknown", "NOSUCHCODE", "", ""},
                                           OrderCase{"WildcardsMatchOnlyThemselves", "A%_'B", "A%_'B", ""},
                                           OrderCase{"WildcardsAreNotPatterns", "A%'B", "", ""},
                                           OrderCase{"UnknownSplitCode", "800007", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lookup, AlternativeHitKeepsItsRowForTheLoader)
{
    EXPECT_EQ(find(QStringLiteral("6009990000012")), recIdOf(QStringLiteral("BREADW"), QString()));
    const TLookupState& s = sfi_Lookup();
    EXPECT_EQ(s.AltStockCode, QStringLiteral("BREADW"));
    EXPECT_EQ(s.AltDescription1, QStringLiteral("White Bread 700g (old label)"));
    // The state holds the alternative's stock code and no longer the scanned 6009990000012.
    EXPECT_EQ(s.LookupCode, QStringLiteral("BREADW"));
    // The next lookup starts afresh.
    find(QStringLiteral("SUGAR1"));
    // If the text stayed, the sugar could be loaded under the description of the old bread label.
    EXPECT_TRUE(sfi_Lookup().AltDescription1.isEmpty());
}

// The search reads the row whole; the item's load that follows takes it instead of a read of
// its own, once, and only while nothing wrote an item since.
TEST_F(Lookup, TheFoundRowGoesOnceToTheLoadThatFollowsUnlessAnItemWasWrittenSince)
{
    const int milk = find(QStringLiteral("6001234000011"));
    ASSERT_EQ(milk, recIdOf(QStringLiteral("MILK2L"), QString()));
    // Taking the row also gives it up, which is why the same request a few lines down comes back
    // empty.
    const std::optional<QSqlRecord> row = sfi_TakeSearchedItem(milk);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value(QStringLiteral("StockCode")).toString(), QStringLiteral("MILK2L"));
    // A column that plays no part in finding the item shows that the whole row was kept.
    EXPECT_TRUE(row->contains(QStringLiteral("SellDecimal")));
    EXPECT_FALSE(sfi_TakeSearchedItem(milk).has_value()) << "once";

    // The row was used up above, so the search runs again before the next condition is tried.
    find(QStringLiteral("6001234000011"));
    EXPECT_FALSE(sfi_TakeSearchedItem(milk + 1).has_value()) << "another item's load";
    find(QStringLiteral("6001234000011"));
    // The row held from the search still has the old description. Handing it out now would load
    // the item with data that the table no longer has.
    exec(QStringLiteral("UPDATE STKMaster SET Description1 = 'Milk 2L' WHERE StockCode = 'MILK2L'"));
    EXPECT_FALSE(sfi_TakeSearchedItem(milk).has_value()) << "an item written since";
    find(QStringLiteral("NOSUCHCODE"));
    EXPECT_FALSE(sfi_TakeSearchedItem(milk).has_value()) << "a search that found nothing";
}

TEST_F(Lookup, LowestRecordWinsAmongEqualCodes)
{
    // DUP2 goes in first and so has the lower record. The names run against that order, so a
    // search sorted by stock code would give DUP1 and fail here.
    addItem(QStringLiteral("DUP2"), QString(), {{"Barcode", "DUPBAR"}});
    addItem(QStringLiteral("DUP1"), QString(), {{"Barcode", "DUPBAR"}});
    EXPECT_EQ(find(QStringLiteral("DUPBAR")), recIdOf(QStringLiteral("DUP2"), QString()));
}

TEST_F(Lookup, BlankCodeRunsNoQuery)
{
    // This connection is not opened, so a query sent through it fails. That turns a query made for
    // the blank code into a visible failure.
    TtData unconnected(QStringLiteral("unconnected"));
    sfg_SetTillData(&unconnected);
    int recId = -1;
    EXPECT_TRUE(sfi_FindStockItem(QStringLiteral("   "), recId));
    EXPECT_EQ(recId, 0);
    // A real code without a connection does fail, so the blank one never asked.
    EXPECT_FALSE(sfi_FindStockItem(QStringLiteral("SUGAR1"), recId));
    // The global pointer refers to a local object, so it has to go back to the fixture's database
    // before that object is destroyed at the end of the test.
    sfg_SetTillData(&db());
}

TEST_F(Lookup, CodeIsSearchedAsTyped)
{
    // Only emptiness is judged on the trimmed text; the search uses the text unchanged.
    EXPECT_EQ(find(QStringLiteral(" SUGAR1")), 0);
    // The leading blank is still in the state, so the text was not trimmed on its way into the
    // search.
    EXPECT_EQ(sfi_Lookup().LookupCode, QStringLiteral(" SUGAR1"));
}

// ---- split codes ----

struct SplitCase {
    const char* name;
    // This and the next two fields are the texts of STK parameters 183, 184 and 185. They are
    // strings so that blank and padded settings can be tried as well.
    const char* on;
    const char* first;
    const char* length;
    const char* code;
    // Whether the split step should take the code; if not, the same text must be found as an
    // ordinary stock code.
    bool split;
};

class SplitGate : public Lookup, public ::testing::WithParamInterface<SplitCase> {};

// The first case has the three settings in order, and each of the others changes one of them, so a
// failing case points at the parameter it is named after.
TEST_P(SplitGate, NeedsAllThreeParameters)
{
    const SplitCase& c = GetParam();
    setParam(QStringLiteral("STK"), 183, QString::fromLatin1(c.on));
    setParam(QStringLiteral("STK"), 184, QString::fromLatin1(c.first));
    setParam(QStringLiteral("STK"), 185, QString::fromLatin1(c.length));
    // A stock code equal to the split code catches a lookup that skipped the split step.
    addItem(QStringLiteral("800006"), QString());
    const int can = recIdOf(QStringLiteral("COLA330"), QStringLiteral("1"));
    const int found = find(QString::fromLatin1(c.code));
    if (c.split) {
        // The split code stands for a pack, but the item found is the single can. The pack size of
        // 6 is handed on through the lookup state.
        EXPECT_EQ(found, can);
        EXPECT_EQ(sfi_Lookup().LookupSplitCode, 800006);
        EXPECT_EQ(sfi_Lookup().LookupSplitUnits, 6);
    } else {
        EXPECT_EQ(found, recIdOf(QStringLiteral("800006"), QString()));
        // Zero shows that the step was passed over altogether, rather than run without finding a
        // row.
        EXPECT_EQ(sfi_Lookup().LookupSplitCode, 0);
    }
}

// The code 800006 starts with 8 and has six characters. A first character of 7 or a length of 7
// therefore keeps it out, while \" 8 \" still counts as 8.
INSTANTIATE_TEST_SUITE_P(Cases, SplitGate,
                         ::testing::Values(SplitCase{"AllThree", "Y", "8", "6", "800006", true},
                                           SplitCase{"FirstWithBlanks", "Y", " 8 ", "6", "800006", true},
                                           SplitCase{"Off", "N", "8", "6", "800006", false},
                                           SplitCase{"OtherFirstCharacter", "Y", "7", "6", "800006", false},
                                           SplitCase{"BlankFirstCharacter", "Y", "", "6", "800006", false},
                                           SplitCase{"OtherLength", "Y", "8", "7", "800006", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lookup, SplitWithoutSingleUnitItemGoesOnWithItsPack)
{
    // The split row names an item sold only in boxes: the split step finds nothing, the
    // search goes on, and the pack stays for the item found later.
    insert("STKMstSplitCodes",
           {{"CO", "01"}, {"Branch", "001"}, {"SplitCode", 812345}, {"StockCode", "BOXONLY"}, {"Units", 12}});
    addItem(QStringLiteral("BOXONLY"), QString(), {{"Units", 12}});
    addItem(QStringLiteral("X"), QString(), {{"Barcode", "812345"}});
    EXPECT_EQ(find(QStringLiteral("812345")), recIdOf(QStringLiteral("X"), QString()));
    // The item came from its barcode, yet the code and the 12 units of the split row are still
    // there. Code that uses these fields cannot take them as proof that the split step found the
    // item.
    EXPECT_EQ(sfi_Lookup().LookupSplitCode, 812345);
    EXPECT_EQ(sfi_Lookup().LookupSplitUnits, 12);
}

TEST_F(Lookup, NonNumericSplitLengthIsAnError)
{
    // A number that does not fit, such as 7, just passes the split step over, but text that is no
    // number ends the search with an error.
    setParam(QStringLiteral("STK"), 185, QStringLiteral("six"));
    int recId = -1;
    EXPECT_FALSE(sfi_FindStockItem(QStringLiteral("800006"), recId));
    // The id is set to 0 on failure as well, so a caller that looks at it after an error does not
    // see an old value.
    EXPECT_EQ(recId, 0);
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysFindItem.sfi_FindStockItem] Error searching for split code. Reason: ")));
}

// ---- parents and the child screen ----

TEST_F(Lookup, ParentOpensChildScreenAndGivesTheChoice)
{
    // Scripted first, because find does not return until the screen has been answered.
    chooseChild(QStringLiteral("M"));
    EXPECT_EQ(find(QStringLiteral("6001234000103")), recIdOf(QStringLiteral("TSHIRT"), QStringLiteral("M")));
    EXPECT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM814T")});
    // The order is S, M, L, which is not alphabetical; the tests below that pick by row number
    // rely on it.
    EXPECT_EQ(shownGrid, (QStringList{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")}));
}

TEST_F(Lookup, LeavingTheChildScreenCarriesTheSearchOn)
{
    // The parent answers to its barcode and to its stock code: closing the screen goes on
    // to the later steps, which open it again.
    exec(QStringLiteral("UPDATE STKMaster SET Barcode = ? WHERE StockCode = ? AND StockType = ?"),
         {QStringLiteral("TSHIRT"), QStringLiteral("TSHIRT"), QStringLiteral("P")});
    closeChildScreen();
    // The first opening comes from the barcode step and the second from a later step that matches
    // the stock code. Both are closed without a choice, so the result is 0.
    EXPECT_EQ(find(QStringLiteral("TSHIRT")), 0);
    EXPECT_EQ(screens.shown, (QStringList{QStringLiteral("TfrmWQM814T"), QStringLiteral("TfrmWQM814T")}));
}

TEST_F(Lookup, ChildIsChosenByEnterOrDoubleClick)
{
    screens.on<TfrmWQM814T>([](TfrmWQM814T& f) {
        // Row 2 is the third child, L.
        f.grdChildren->setCurrentCell(2, 0);
        QTest::keyClick(f.grdChildren, Qt::Key_Return);
    });
    EXPECT_EQ(find(QStringLiteral("6001234000103")), recIdOf(QStringLiteral("TSHIRT"), QStringLiteral("L")));
    // A fresh script drops the previous answer and the list of screens shown, so the next search
    // is answered by the new handler alone.
    screens = ScreenScript();
    screens.on<TfrmWQM814T>([](TfrmWQM814T& f) {
        // visualItemRect gives coordinates within the viewport, so the mouse events go to the
        // viewport and not to the table widget itself. Row 0 is the child S.
        const QRect cell = f.grdChildren->visualItemRect(f.grdChildren->item(0, 1));
        // A user's double click starts with a single click, which makes the row current before the
        // choice is made.
        QTest::mouseClick(f.grdChildren->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(f.grdChildren->viewport(), Qt::LeftButton, {}, cell.center());
    });
    EXPECT_EQ(find(QStringLiteral("6001234000103")), recIdOf(QStringLiteral("TSHIRT"), QStringLiteral("S")));
    // Esc closes without a choice.
    screens = ScreenScript();
    screens.on<TfrmWQM814T>([](TfrmWQM814T& f) { QTest::keyClick(&f, Qt::Key_Escape); });
    EXPECT_EQ(find(QStringLiteral("6001234000103")), 0);
}

TEST_F(Lookup, ParentWithoutPricedChildClosesAtOnce)
{
    exec(QStringLiteral("DELETE FROM STKPrice WHERE StockCode = ?"), {QStringLiteral("TSHIRT")});
    closeChildScreen();
    EXPECT_EQ(find(QStringLiteral("6001234000103")), 0);
    // Having no child to offer is not an error: the screen opens once, no message dialog appears,
    // and the search ends with 0.
    EXPECT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM814T")});
    EXPECT_TRUE(dialogForms().isEmpty());
}

TEST_F(Lookup, ChildGridShowsPricesOfTheDefaultCode)
{
    // A second price row of the default code lists the child twice; another code not at all.
    insert("STKPrice", {{"CO", "01"},
                        {"Branch", "001"},
                        {"StockCode", "TSHIRT"},
                        {"LinkCode", "L"},
                        {"PriceCode", "01"},
                        {"Excl", 80.5},
                        {"Incl", 92.575}});
    // A price of 1.00 would stand out in the lists below if rows of other price codes were let in.
    insert("STKPrice", {{"CO", "01"},
                        {"Branch", "001"},
                        {"StockCode", "TSHIRT"},
                        {"LinkCode", "S"},
                        {"PriceCode", "P2"},
                        {"Excl", 1.0},
                        {"Incl", 1.15}});
    QStringList excl, incl;
    Qt::Alignment alignment;
    QString parent, status;
    // Texts are copied out while the screen is open, as the form cannot be read after the search
    // returns. Capturing by reference works because find runs before these locals go out of scope.
    screens.on<TfrmWQM814T>([&](TfrmWQM814T& f) {
        parent = f.edParentCode->text() + QLatin1Char('|') + f.edParentDesc->text();
        status = f.statusBar()->panelText(0);
        for (int r = 0; r < f.grdChildren->rowCount(); ++r) {
            excl << f.grdChildren->item(r, 2)->text();
            incl << f.grdChildren->item(r, 3)->text();
        }
        alignment = Qt::Alignment(f.grdChildren->item(0, 2)->textAlignment());
        f.btnClose->click();
    });
    find(QStringLiteral("6001234000103"));
    EXPECT_EQ(parent, QStringLiteral("TSHIRT|Cotton T-Shirt"));
    EXPECT_EQ(status, QStringLiteral("WQM814T"));
    // Four rows for three children: S, M, and L twice, once for each of its prices. The stored
    // 80.5 is shown with two decimals.
    EXPECT_EQ(excl, (QStringList{QStringLiteral("86.09"), QStringLiteral("86.09"), QStringLiteral("90.43"),
                                 QStringLiteral("80.50")}));
    // The last row is the added price of L, and its stored 92.575 is shown rounded to 92.58.
    EXPECT_EQ(incl.last(), QStringLiteral("92.58"));
    EXPECT_TRUE(alignment & Qt::AlignRight);
}

TEST_F(Lookup, ChildGridFailureShowsItsError)
{
    // STKMaster stays, so the parent is still found and the failure comes from filling the grid.
    // The search itself still succeeds with 0; the error reaches the cashier through the dialog.
    dropTable("STKPrice");
    closeChildScreen();
    EXPECT_EQ(find(QStringLiteral("6001234000103")), 0);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("814T-001"));
    EXPECT_TRUE(d->message.contains(
        QStringLiteral("Failed load grid. Reason: [WQM814T.BuildGrid] SQL Error reading object \"STKMaster\"")));
    EXPECT_EQ(d->routine, QStringLiteral("FormShow"));
}

TEST_F(Lookup, WithoutTheScreensLibraryTheCashierIsTold)
{
    // With no hook the parent is found but nothing can show its children, so the search gives 0
    // and a message instead of an error result.
    sfi_SetChildItemsHook(nullptr);
    EXPECT_EQ(find(QStringLiteral("6001234000103")), 0);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN002"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->message.contains(QStringLiteral("Browse Child Items is not available")));
}

// ---- failures name their step ----

struct FailureCase {
    const char* name;
    const char* table;
    // Chosen so that the search gets as far as the dropped table.
    const char* code;
    const char* message;
};

class LookupFailure : public Lookup, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LookupFailure, NamesTheStep)
{
    const FailureCase& c = GetParam();
    dropTable(c.table);
    int recId = -1;
    EXPECT_FALSE(sfi_FindStockItem(QString::fromLatin1(c.code), recId));
    EXPECT_EQ(recId, 0);
    // Just the beginning is compared, since the text after the last \"Reason: \" comes from the
    // database.
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QString::fromUtf8(c.message))) << Glob().LastErrorText.toStdString();
}

// SUGAR1 fails at once without STKMaster, as the barcode step reads it first. With STKMaster in
// place it is no barcode, so the search moves on to the alternative barcodes. The split failure
// needs a code that passes the split settings, hence 800006.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupFailure,
    ::testing::Values(
        FailureCase{"Barcode", "STKMaster", "SUGAR1",
                    "[SysFindItem.sfi_FindStockItem] Error searching for stock code [BARCODE]. Reason: "
                    "[SysFindItem.sfi_SearchStockCode] SQL Error reading object \"STKMaster\". Reason: "},
        FailureCase{"Alternative", "STKAltBarCodes", "SUGAR1",
                    "[SysFindItem.sfi_FindStockItem] Error searching alternative barcode. Reason: "
                    "[SysFindItem.sfi_SearchAltBarcode] SQL Error reading object \"STKAltBarCodes\". Reason: "},
        FailureCase{"Split", "STKMstSplitCodes", "800006",
                    "[SysFindItem.sfi_FindStockItem] Error searching for split code. Reason: "
                    "[SysFindItem.sfi_SearchSplitCode] SQL Error reading object \"STKMstSplitCodes\". Reason: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lookup, KitChildrenAreCounted)
{
    int children = -1;
    ASSERT_TRUE(sfi_CountKITChildren(QStringLiteral("BRAAIPK"), children));
    EXPECT_EQ(children, 3);
    // children still holds 3 from the call before, so the 0 shows that the count is set anew for
    // an item that is no kit.
    ASSERT_TRUE(sfi_CountKITChildren(QStringLiteral("SUGAR1"), children));
    EXPECT_EQ(children, 0);
    dropTable("STKKitMaster");
    EXPECT_FALSE(sfi_CountKITChildren(QStringLiteral("BRAAIPK"), children));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysFindItem.sfi_CountKITChildren] SQL Error reading object \"STKKitMaster\". Reason: ")));
}

} // namespace
