/*
 * Drives the counter sales screen through real key events and checks what the widgets, the working
 * tables and the dialogs show. Each test installs `onScreen`, starts the till and presses a main
 * menu key; the callback then works on each dialog that opens, and `pressKey` comes back after the
 * sales screen has closed. Values that exist while a sale is open are therefore copied out inside
 * the callback, and most of them are judged after `pressKey`. The tests run once for layout "K"
 * and once for "T", which differ mainly in how many Esc presses leave the screen. An ASSERT inside
 * the callback ends just that callback call, not the test around it.
 */
#include "sales/CounterTestEnv.h"

#include "core/SalesScreenRunner.h"
#include "core/SysFuncGen.h"
#include "core/screens/WQM810T.h"
#include "documents/CurrentDocument.h"
#include "sales/screens/WQM001T.h"
#include "sales/screens/WQM002T.h"
#include "stock/FindItem.h"
#include "stock/screens/StockScreens.h"
#include "stock/screens/WQM007T.h"
#include "stock/screens/WQM814T.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The till on the counter, in either layout: the cashier logs in, presses Cash Sale on the
// main menu and works the real sales screen with the keyboard.
class SalesScreen : public CounterTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The base set-up runs first, then the layout of the test's parameter is applied, and the two
    // items come last. The sums expected further down rest on these prices: 10.00 sells at 11.50
    // and 20.00 at 23.00 once VAT is added.
    void SetUp() override
    {
        CounterTest::SetUp();
        setUpCounter(QString::fromLatin1(GetParam()));
        item("MILK", "Fresh Milk 1L", 10.00, 8.00);
        item("BREAD", "White Bread", 20.00, 15.00);
    }
    // Gives one "code line" text for each working line, such as "MILK 15", read from the table and
    // not from the grid, so it shows what is stored even if the screen shows something else.
    QStringList lineNumbers()
    {
        return column(
            QStringLiteral("SELECT StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) FROM TempDetails ORDER BY LineNo"));
    }

    // What the screen showed while the sale was open.
    QStringList gridCodes;
    QString totalShown, bannerDescription, bannerTotal, itemsShown, linesShown;
    // Has to be filled while the screen is up, because ending the sale empties TempDetails and a
    // later read would find nothing.
    QStringList linesWhileOpen;
    QString headerTotal;
    QString returned;
};

// Rings one milk at the default quantity, then three breads through the F5 quantity, and aborts
// with a supervisor. It covers the whole path from the menu key to the emptied working tables.
TEST_P(SalesScreen, CashSaleFromTheMainMenuTakesScannedCodesAndAnExpressQuantity)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    ASSERT_NE(sfg_SalesScreen(), nullptr) << "the start-up makes the one sales screen";
    const bool keyboard = layout == QLatin1String("K");

    // The abort brings up the supervisor's dialog while this callback is still inside its Esc key
    // click, so the callback is entered a second time. `answerSupervisor` must come first, or the
    // cast below would fail on that dialog.
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        auto* quantity = child<QLineEdit>(*sales, "edQuantity");
        EXPECT_EQ(child<QLabel>(*sales, "lblTxTpDesc")->text(), QStringLiteral("Cash Sale"));
        EXPECT_EQ(child<QLabel>(*sales, "lblTotalText")->text(), QStringLiteral("Total Due"));
        EXPECT_EQ(sales->focusWidget(), code);
        // `isVisibleTo` asks whether the panel itself is hidden within the sales screen, so the
        // answer does not depend on the window's own state. The keypad belongs to the touch
        // layout.
        EXPECT_EQ(child<QWidget>(*sales, "pnlKeypad")->isVisibleTo(sales), !keyboard);

        typeInto(code, QStringLiteral("MILK"));
        // F5 comes after the milk is already on its line, so the quantity typed next belongs to
        // the following code. That is why the milk stays at 1 and the bread gets 3.
        QTest::keyClick(code, Qt::Key_F5);
        EXPECT_EQ(sales->focusWidget(), quantity);
        EXPECT_FALSE(quantity->isReadOnly());
        typeInto(quantity, QStringLiteral("3"));
        // The express quantity serves one entry: Enter locks the field again and returns the focus
        // to the code, ready for the next scan.
        EXPECT_TRUE(quantity->isReadOnly());
        EXPECT_EQ(sales->focusWidget(), code);
        // Typed in lower case on purpose; the grid and the table are expected to hold "BREAD".
        typeInto(code, QStringLiteral("bread"));

        // Ctrl+L is the delivery charge's key (not offered to the cashier): nothing renumbers.
        exec(QStringLiteral("UPDATE TempDetails SET LineNo = LineNo + 5"));
        // The update above moved the lines from 10 and 20 to 15 and 25, numbers that a renumbering
        // would not leave standing. Finding 15 and 25 afterwards shows that the key touched
        // nothing.
        QTest::keyClick(code, Qt::Key_L, Qt::ControlModifier);

        auto* grid = child<QTableView>(*sales, "grdLines");
        // Column 8 of the grid's model is the stock code. The other tests here read the same model
        // by index, with column 0 for the RecID and column 2 for the line number, so moving a
        // column means changing them all.
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            gridCodes << grid->model()->index(r, 8).data().toString();
        totalShown = child<QLabel>(*sales, "lblTotalValue")->text();
        bannerDescription = child<QLabel>(*sales, "lblDescription")->text();
        bannerTotal = child<QLabel>(*sales, "lblBannerTotal")->text();
        itemsShown = child<QLabel>(*sales, "lblItems")->text();
        linesShown = child<QLabel>(*sales, "lblLines")->text();
        linesWhileOpen = lineNumbers();
        headerTotal = column(QStringLiteral("SELECT CAST(TotalIncl AS VARCHAR(20)) FROM TempHeader")).value(0);

        // Esc: on the keyboard layout the code field's Esc goes to the grid first.
        QTest::keyClick(code, Qt::Key_Escape);
        // The touch layout closes on the first Esc. The keyboard layout needs a second one, sent
        // to the grid, since the first merely moves the focus there.
        if (keyboard) {
            EXPECT_TRUE(sales->isVisible());
            EXPECT_EQ(sales->focusWidget(), grid);
            QTest::keyClick(grid, Qt::Key_Escape);
        }
        returned = sales->xReturn;
        EXPECT_FALSE(sales->isVisible()) << "the supervisor's abort closes the screen";
    };
    // Returns after the callback has closed the screen. If no dialog had opened, the captured
    // texts would still be empty and the checks below would fail.
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    EXPECT_EQ(gridCodes, (QStringList{QStringLiteral("MILK"), QStringLiteral("BREAD")}));
    // One milk at 11.50 and three breads at 23.00 make 11.50 + 69.00 = 80.50. The label is trimmed
    // because the comparison is about the amount and not its padding.
    EXPECT_EQ(totalShown.trimmed(), QStringLiteral("80.50"));
    EXPECT_EQ(headerTotal.toDouble(), 80.50);
    EXPECT_EQ(bannerDescription, QStringLiteral("White Bread"));
    // The banner shows the last line's total, 3 x 23.00, and not the sale's. The item count below
    // adds the quantities, 1 + 3 = 4, while the line count is 2.
    EXPECT_EQ(bannerTotal, QStringLiteral("69.00"));
    EXPECT_EQ(itemsShown, QStringLiteral("Items : 4"));
    EXPECT_EQ(linesShown, QStringLiteral("Lines : 2"));
    EXPECT_EQ(linesWhileOpen, (QStringList{QStringLiteral("MILK 15"), QStringLiteral("BREAD 25")}));
    EXPECT_EQ(sfg_SalesScreen()->xReturn, QStringLiteral("ABORT"));

    // The main menu's end of the sale: the working tables are empty again, the voids kept.
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    // Both captured lines are kept as voids, one row each, but the whole abort leaves a single
    // POSVDS row in SVRTrig.
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = 'POSVDS'")), 1);
    EXPECT_TRUE(menu->action(QStringLiteral("actMainCashSale"))->isEnabled());
}

// Compares the grid with the table after each of five scans, so a row that is stale for one scan
// and right again after the next is still caught.
TEST_P(SalesScreen, TheGridShowsTheLinesAsTheyStandAfterEveryScan)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    const bool keyboard = layout == QLatin1String("K");
    // Each scan's grid as "RecID code line" against the lines as stored, in the order written.
    QList<QStringList> shown, stored;
    onScreen = [&](QDialog& d) {
        // The supervisor's dialog is answered by hand here: code and password are set directly and
        // Enter in the password field confirms them. It appears because the sale has lines when
        // Esc is pressed.
        if (auto* check = dynamic_cast<TfrmWQM810T*>(&d)) {
            check->edSuperCode->setText(QStringLiteral("SUPER1"));
            check->edSuperPswd->setText(QStringLiteral("4321"));
            QTest::keyClick(check->edSuperPswd, Qt::Key_Return);
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        auto* grid = child<QTableView>(*sales, "grdLines");
        // The renumbering moves the earlier lines, the merges take one out of the middle.
        for (const char* scanned : {"MILK", "BREAD", "MILK", "BREAD", "MILK"}) {
            typeInto(code, QString::fromLatin1(scanned));
            QStringList rows;
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                rows << QStringList{grid->model()->index(r, 0).data().toString(),
                                    grid->model()->index(r, 8).data().toString(),
                                    grid->model()->index(r, 2).data().toString()}
                            .join(QLatin1Char(' '));
            shown << rows;
            // Builds the same "RecID code line" text as the grid loop above, in RecID order. The
            // lists match only if the values and the order of the rows agree, so both texts have
            // to change together.
            stored << column(QStringLiteral(
                "SELECT CAST(RecID AS VARCHAR(20)) || ' ' || StockCode || ' ' || CAST(LineNo AS VARCHAR(10)) "
                "FROM TempDetails ORDER BY RecID"));
        }
        QTest::keyClick(code, Qt::Key_Escape);
        if (keyboard)
            QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_FALSE(sales->isVisible());
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    // Guards the comparison that follows: if the callback had stopped early, two equally short
    // lists would compare equal.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown, stored);
    // Five scans of two codes end as two lines, because a repeated code is merged into one line
    // instead of adding another.
    EXPECT_EQ(shown.last().size(), 2);
}

// Keys as a keyboard or a scanner delivers them: each with its own time stamp.
struct KeyClock {
    // Shared by all calls on one clock and moved forward before each key, so the time between two
    // `type` calls counts as well. Adding to it between calls stands for a pause.
    quint64 now = 100000;
    // `text` and Enter into the widget with the focus (or `to`), `gap` milliseconds apart.
    void type(QWidget* to, const QString& text, quint64 gap)
    {
        // The carriage return appended here is the closing Enter, so an empty text sends Enter
        // alone.
        for (const QChar c : text + QLatin1Char('\r')) {
            now += gap;
            // Qt's key codes for letters and digits equal their upper-case character codes, so 'm'
            // and 'M' both give Key_M while the event's text keeps the character as typed.
            const int key = c == QLatin1Char('\r') ? int(Qt::Key_Return) : int(c.toUpper().unicode());
            // The target is looked up again for each character, because a key may move the focus
            // or open another dialog. A focus widget in a different window from `to` is passed
            // over in favour of the focus inside that window.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : to;
            if (to && to->window() != target->window())
                target = to->focusWidget() ? to->focusWidget() : to;
            // A real key press reaches Qt as a shortcut override followed by the press, then the
            // release. All three carry the same time, so the distance between keys is exactly
            // `gap`.
            for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key, Qt::NoModifier, QString(c));
                event.setTimestamp(now);
                QApplication::sendEvent(target, &event);
            }
        }
    }
};

// A scanner never waits for the picker its code opened: the code it types straight after is
// the next line, never keys of the picker; the cashier's key after a pause answers the picker.
TEST_P(SalesScreen, ACodeScannedStraightAfterOneThatOpensThePickerIsTheNextLine)
{
    // Adds one stock row under the code TSHIRT, told apart by its link code. The values are bound
    // in column order, with the description before the barcode, which is the reverse of this
    // lambda's parameters.
    const auto add = [this](const char* link, const char* type, const char* barcode, const char* description) {
        exec(
            QStringLiteral(
                "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Units, Singles, VATCode, Status, "
                "Description1, Barcode, CostDecimal, SellDecimal, QtyDecimal, AvgCostExcl, AvgCostIncl, SellBelowCost) "
                "VALUES ('01', '001', 'TSHIRT', ?, ?, 1, 1, 'S', 'A', ?, ?, 2, 2, 0, 40, 46, 'N')"),
            {QString::fromLatin1(link), QString::fromLatin1(type), QString::fromLatin1(description),
             QString::fromLatin1(barcode)});
        // Just the sizes, type "S", get a price, 45 and 51.75 with VAT. The parent row, type "P"
        // with an empty link code, is there to be scanned and to open the picker.
        if (qstrcmp(type, "S") == 0)
            exec(QStringLiteral(
                     "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Description, FromDate, ToDate, "
                     "Excl, Incl) VALUES ('01', '001', 'TSHIRT', ?, '01', 'test', '2024/01/01', '', 45, 51.75)"),
                 {QString::fromLatin1(link)});
    };
    add("", "P", "6001234000103", "Cotton T-Shirt");
    add("S", "S", "6001234000110", "Cotton T-Shirt Small");
    add("M", "S", "6001234000127", "Cotton T-Shirt Medium");
    sfg_InstallStockScreens();
    auto menu = startTill();
    ASSERT_TRUE(started);
    // Captured by reference in the callback, so the keys sent to the picker follow on the same
    // clock from the scan that opened it.
    KeyClock keys;
    int pickers = 0;
    QStringList lines;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        // This branch runs while the outer `type` call is still delivering the barcode's Enter,
        // which opened the picker. The outer call goes on once the picker has closed.
        if (auto* picker = dynamic_cast<TfrmWQM814T*>(&d)) {
            ++pickers;
            QApplication::setActiveWindow(picker);
            // The scanner goes straight on with the next codes, a few milliseconds a key.
            keys.type(picker, QStringLiteral("MILK"), 3);
            // Eleven keys, two of them Enter, reach the picker's window at 3 ms each. None of them
            // may choose a row or close it.
            keys.type(picker, QStringLiteral("BREAD"), 3);
            EXPECT_TRUE(picker->isVisible()) << "the scanner's Enter chose nothing in the picker";
            // Zero means no row has been chosen yet, so the choice made below can come from the
            // later Enter alone.
            EXPECT_EQ(picker->xRecID, 0);
            // The cashier, a moment later, takes the second size with Enter.
            picker->grdChildren->setCurrentCell(1, 0);
            // Puts 700 ms between the scanner's last key and the next one. The following call adds
            // no gap of its own, so that Enter arrives exactly 700 ms later and counts as the
            // cashier's.
            keys.now += 700;
            keys.type(picker->grdChildren, QString(), 0);
            EXPECT_FALSE(picker->isVisible()) << "the cashier's Enter after a pause is the picker's";
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        code->setFocus();
        keys.type(code, QStringLiteral("6001234000103"), 3);
        // Read as soon as `type` returns: by then the picker has been answered and the two codes
        // typed during it have become lines of their own.
        lines = column(QStringLiteral("SELECT StockCode || ' ' || LinkCode FROM TempDetails ORDER BY LineNo"));
        EXPECT_EQ(code->text(), QString()) << "nothing left over in the code field";
        QTest::keyClick(code, Qt::Key_Escape);
        if (layout == QLatin1String("K"))
            QTest::keyClick(child<QTableView>(*sales, "grdLines"), Qt::Key_Escape);
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    // Takes the child items hook out again before the test ends, so that it does not carry over
    // into tests that run without the stock screens.
    sfi_SetChildItemsHook({});
    EXPECT_EQ(pickers, 1);
    // The picker's second row is the small size, although it was inserted before the medium. MILK
    // and BREAD end in a space because their link code is empty. The order shows that the codes
    // held back during the picker follow the shirt.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("TSHIRT S"), QStringLiteral("MILK "), QStringLiteral("BREAD ")}));
}

TEST_P(SalesScreen, CashReturnOpensTheSameScreen)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    TfrmWQM002T* first = sfg_SalesScreen();
    QStringList labels;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr);
        // Same object, not just the same class: the start-up's one screen is used again for each
        // kind of sale, so whatever a sale sets on it must be set anew by the next.
        EXPECT_EQ(sales, first);
        labels << child<QLabel>(*sales, "lblTxTpDesc")->text();
        // Nothing captured: Esc closes at once.
        QTest::keyClick(child<QLineEdit>(*sales, "edStockCode"), Qt::Key_Escape);
        EXPECT_FALSE(sales->isVisible());
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F3)));
    EXPECT_EQ(labels, QStringList{QStringLiteral("Cash Return")});
}

// Opens an account sale and an account return, each through the account capture screen, and leaves
// both without a line. The list of forms shows the order of the screens and where the supervisor
// is asked.
TEST_P(SalesScreen, AccountSaleAndReturnRunTheAccountScreenThenTheSalesScreen)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList labels, customers, forms;
    QString account;
    onScreen = [&](QDialog& d) {
        // Keeps the part after the last colon, so "till::TfrmWQM001T" becomes "TfrmWQM001T". The
        // name is recorded before the supervisor's dialog is answered, otherwise that dialog would
        // be absent from the list.
        forms << QString::fromLatin1(d.metaObject()->className()).section(QLatin1Char(':'), -1);
        if (answerSupervisor(d))
            return;
        if (auto* capture = dynamic_cast<TfrmWQM001T*>(&d)) {
            QApplication::setActiveWindow(capture);
            auto* edit = child<QLineEdit>(*capture, "edAccount");
            typeInto(edit, account);
            EXPECT_TRUE(child<QPushButton>(*capture, "btnProceed")->isVisible());
            capture->activateWindow();
            // The screen must be the active window before F10 is sent, since Qt matches shortcuts
            // against the active window.
            ASSERT_TRUE(QTest::qWaitForWindowActive(capture, till::test::kEventWaitMs));
            QTest::keyClick(child<QLineEdit>(*capture, "edName"), Qt::Key_F10);
            // Waits up to two seconds for the screen to go, so the check does not depend on it
            // closing within the key click itself.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !capture->isVisible(); }, 2000));
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        labels << child<QLabel>(*sales, "lblTxTpDesc")->text();
        customers << CurrentDocument().Header.Account;
        QTest::keyClick(child<QLineEdit>(*sales, "edStockCode"), Qt::Key_Escape);
        EXPECT_FALSE(sales->isVisible());
    };
    // The callback holds `account` by reference and types whatever it contains at that moment, so
    // it has to be set before each menu key.
    account = QStringLiteral("BUILD01");
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F2)));
    account = QStringLiteral("SCHOOL1");
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F4)));
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Account Sale"), QStringLiteral("Account Return")}));
    EXPECT_EQ(customers, (QStringList{QStringLiteral("BUILD01"), QStringLiteral("SCHOOL1")}));
    // The cashier's account return needs a supervisor (access 505 "S").
    EXPECT_EQ(forms,
              (QStringList{QStringLiteral("TfrmWQM001T"), QStringLiteral("TfrmWQM002T"), QStringLiteral("TfrmWQM810T"),
                           QStringLiteral("TfrmWQM001T"), QStringLiteral("TfrmWQM002T")}));
    // Each account document asked the till-server program for its debtor's balance and limit.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp IN ('DEBBAL', 'DEBCRL')")), 4);
    // Two documents with two requests each, DEBBAL and DEBCRL, make the four rows above. After the
    // second sale neither a header row nor the customer in memory may remain.
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_TRUE(CurrentDocument().Header.Account.isEmpty());
}

// Walks through the choices that do not ring an item, then adds one milk for the price grid. The
// results are gathered in locals and compared once the screen has closed.
TEST_P(SalesScreen, TheFunctionMenuChoosesADebtorAndASalesrepAndTheGridMenuItsFontSize)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    int pickers = 0;
    QString customer, salesrep, repRows;
    // Each flag starts at the value that fails its check, so a callback that never gets this far
    // cannot pass by accident.
    bool menuAfterDebtor = true, pickerShown = false;
    int fontSize = 0;
    QStringList shownAfterViewer;
    QString priceGridItem;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* viewer = dynamic_cast<TfrmWQM007T*>(&d)) {
            priceGridItem = viewer->edStockCode->text() + QLatin1Char('/') + viewer->edDescription1->text();
            viewer->reject();
            return;
        }
        // The debtor picker of the layout: the school chosen from its list.
        if (d.objectName().startsWith(QLatin1String("frmWQM800")) ||
            QString::fromLatin1(d.metaObject()->className()).contains(QLatin1String("WQM800"))) {
            // The picker is recognised by name and its widgets are found by object name, so the
            // same branch serves the picker of either layout without knowing its class.
            ++pickers;
            auto* grid = d.findChild<QTableWidget*>(QStringLiteral("grdDebtors"));
            ASSERT_NE(grid, nullptr);
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, 0) && grid->item(r, 0)->text() == QLatin1String("SCHOOL1"))
                    grid->setCurrentCell(r, 0);
            auto* select = d.findChild<QPushButton*>(QStringLiteral("btnSelect"));
            ASSERT_NE(select, nullptr);
            select->click();
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        QTest::keyClick(code, Qt::Key_F7);
        EXPECT_TRUE(child<QWidget>(*sales, "pnlFunctionMenu")->isVisible());
        // F2 is sent to the screen while the function menu is open, where it means the debtor. The
        // picker is answered within this key click, so the customer label can be read on the next
        // line.
        QTest::keyClick(sales, Qt::Key_F2);
        customer = child<QLabel>(*sales, "lblCustomer")->text();
        menuAfterDebtor = child<QWidget>(*sales, "pnlFunctionMenu")->isVisible();

        // Choosing the debtor closed the menu, so F7 has to open it again before F4 can choose the
        // salesrep.
        QTest::keyClick(sales, Qt::Key_F7);
        QTest::keyClick(sales, Qt::Key_F4);
        pickerShown = child<QWidget>(*sales, "pnlSalesrepPicker")->isVisible();
        auto* reps = child<QTableWidget>(*sales, "grdSalesreps");
        // Joins name and code of each row, giving "House Account/01;" for the single salesrep. A
        // second row would lengthen the text and fail the comparison.
        for (int r = 0; r < reps->rowCount(); ++r)
            repRows += reps->item(r, 0)->text() + QLatin1Char('/') + reps->item(r, 1)->text() + QLatin1Char(';');
        reps->setFocus();
        QTest::keyClick(reps, Qt::Key_Return);
        salesrep = child<QLabel>(*sales, "lblSalesrep")->text();

        // The grid's pop-up menu: the font size asked through the dialog layer.
        QAction* font = nullptr;
        QAction* parameters = nullptr;
        // The pop-up's entries are reached by their visible text and must match it letter for
        // letter; a changed caption leaves the pointer null and stops at the checks below.
        for (QMenu* m : sales->findChildren<QMenu*>())
            for (QAction* a : m->actions()) {
                if (a->text() == QLatin1String("Change Grid Font Size"))
                    font = a;
                if (a->text() == QLatin1String("View Paramater Grid"))
                    parameters = a;
            }
        ASSERT_NE(font, nullptr);
        ASSERT_NE(parameters, nullptr);
        // The answer is queued before the action is triggered, because the question is put and
        // answered inside `trigger`.
        dialogs.answerNextText(QStringLiteral("15"));
        font->trigger();
        fontSize = child<QTableView>(*sales, "grdLines")->font().pointSize();
        // The parameter viewer checks its own right: the cashier is refused.
        sfg_ClearDialogLog();
        // The log was cleared just before, so the forms read next are those of the refusal alone:
        // a single TfrmCMN007, and not the font size question.
        parameters->trigger();
        shownAfterViewer = ScriptedDialogs::forms();

        // Alt+P: the selling price grid of the grid's row.
        typeInto(code, QStringLiteral("MILK"));
        // Needs a row in the grid, hence the milk first. The viewer's branch above notes the item
        // it was opened for and closes it again.
        QTest::keyClick(code, Qt::Key_P, Qt::AltModifier);

        // The sale has a line: the supervisor's abort.
        for (int i = 0; i < 5 && sales->isVisible(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sales, Qt::Key_Escape);
        // The loop above sends Esc to whatever has the focus, at most five times, so it suits both
        // layouts and ends even if the screen stays open.
        EXPECT_FALSE(sales->isVisible());
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    EXPECT_EQ(priceGridItem, QStringLiteral("MILK/Fresh Milk 1L"));
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(customer, QStringLiteral("[SCHOOL1] - Hillside Primary School"));
    EXPECT_FALSE(menuAfterDebtor);
    EXPECT_TRUE(pickerShown);
    EXPECT_EQ(repRows, QStringLiteral("House Account/01;"));
    EXPECT_EQ(salesrep, QStringLiteral("Salesrep  :  [01] - House Account"));
    EXPECT_EQ(fontSize, 15);
    EXPECT_EQ(shownAfterViewer, QStringList{QStringLiteral("TfrmCMN007")});
}

// The demo's supervisors have the quantity and price fields open: a scanned code waits for
// both, and the line is captured on Enter in the price field.
TEST_P(SalesScreen, TheSupervisorsScanWaitsForItsQuantityAndPriceThenLandsInTheGrid)
{
    // User and password are set before `startTill`, which logs in with them. The other tests keep
    // the default cashier, whose quantity field opens through F5.
    user = QStringLiteral("SUPER1");
    password = QStringLiteral("4321");
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList forms, codesAfterScan, codesAfterQuantity, shownCodes, workingLines;
    // Pointers noted during the sale and compared by address afterwards, so those checks read
    // nothing from the widgets.
    QWidget *focusAfterScan = nullptr, *focusAfterQuantity = nullptr, *focusAfterPrice = nullptr;
    QLineEdit *quantity = nullptr, *price = nullptr, *code = nullptr;
    bool codeEnabledWhileOpen = true;
    QString priceShown;
    auto gridCodes = [](TfrmWQM002T& sales) {
        QStringList out;
        auto* grid = child<QTableView>(sales, "grdLines");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 8).data().toString();
        return out;
    };
    onScreen = [&](QDialog& d) {
        forms << QString::fromLatin1(d.metaObject()->className()).section(QLatin1Char(':'), -1);
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        code = child<QLineEdit>(*sales, "edStockCode");
        quantity = child<QLineEdit>(*sales, "edQuantity");
        price = child<QLineEdit>(*sales, "edPrice");
        EXPECT_FALSE(quantity->isReadOnly());
        EXPECT_FALSE(price->isReadOnly());

        typeInto(code, QStringLiteral("MILK"));
        focusAfterScan = sales->focusWidget();
        // Noted here because the code field is shut while a line is waiting for its quantity and
        // price; it has the focus again once the price is entered.
        codeEnabledWhileOpen = code->isEnabled();
        codesAfterScan = gridCodes(*sales);
        priceShown = price->text();
        // Checked at this point because the row appears with Enter in the price field; a write at
        // scan time would be hidden by the later count.
        EXPECT_EQ(count(QStringLiteral("TempDetails")), 0) << "the line is still open";

        typeInto(quantity, QStringLiteral("2"));
        focusAfterQuantity = sales->focusWidget();
        codesAfterQuantity = gridCodes(*sales);

        typeInto(price, QStringLiteral("12.00"));
        focusAfterPrice = sales->focusWidget();
        shownCodes = gridCodes(*sales);
        // Shows that the typed price wins: the field offered 11.50, and the stored line holds
        // 12.00 for a quantity of 2.
        workingLines = column(QStringLiteral("SELECT StockCode || ' ' || CAST(Quantity AS VARCHAR(20)) || ' ' || "
                                             "CAST(PriceIncl AS VARCHAR(20)) FROM TempDetails ORDER BY LineNo"));
        // The supervisor may abort without a supervisor check: asked, and answered yes.
        dialogs.answerNext(true);
        for (int i = 0; i < 5 && sales->isVisible(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sales, Qt::Key_Escape);
        EXPECT_FALSE(sales->isVisible());
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    // No supervisor check and no message on the way: only the abort's question.
    EXPECT_EQ(forms, QStringList{QStringLiteral("TfrmWQM002T")});
    // The one dialog logged is the abort's question. With no supervisor form in the list above,
    // this shows that the supervisor's own right was enough.
    EXPECT_EQ(ScriptedDialogs::forms(), QStringList{QStringLiteral("TfrmCMN004")});
    EXPECT_EQ(focusAfterScan, quantity);
    EXPECT_FALSE(codeEnabledWhileOpen);
    EXPECT_TRUE(codesAfterScan.isEmpty());
    EXPECT_EQ(priceShown.toDouble(), 11.50) << "the cash sale's price with its VAT";
    EXPECT_EQ(focusAfterQuantity, price);
    EXPECT_TRUE(codesAfterQuantity.isEmpty());
    EXPECT_EQ(focusAfterPrice, code);
    EXPECT_EQ(shownCodes, QStringList{QStringLiteral("MILK")});
    ASSERT_EQ(workingLines.size(), 1);
    // Splits a text such as "MILK 2 12.00" into three parts. The figures are compared as numbers,
    // since the cast decides how many decimals are written, and a missing part reads as 0 and
    // fails without a crash.
    const QStringList line = workingLines.first().split(QLatin1Char(' '));
    EXPECT_EQ(line.value(0), QStringLiteral("MILK"));
    EXPECT_EQ(line.value(1).toDouble(), 2);
    EXPECT_EQ(line.value(2).toDouble(), 12.00);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 1);
}

// Typed without selecting first: a key that moves the cursor into an entry field selects what
// the field holds, so the typed value replaces it ("3", not "13").
class SelectedOnEntry : public SalesScreen {
protected:
    // Sends the keys just as they come, without touching the selection. If the field had not
    // selected its text on entry, the new digits would be added to the old ones.
    static void typeOver(QLineEdit* edit, const QString& text)
    {
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Whether the field's whole text, and something, is selected.
    static bool wholeSelected(QLineEdit* edit)
    {
        // An empty field has an empty selection, and the two would compare equal, so the text must
        // be non-empty as well.
        return !edit->text().isEmpty() && edit->selectedText() == edit->text();
    }
    QStringList workingLines()
    {
        return column(QStringLiteral("SELECT StockCode || ' ' || CAST(Quantity AS VARCHAR(20)) || ' ' || "
                                     "CAST(PriceIncl AS VARCHAR(20)) FROM TempDetails ORDER BY LineNo"));
    }
    // Queues the yes before the first Esc, since a question is answered while the key click is
    // still running. The focus is looked up for each press because Esc may first move it from the
    // code to the grid.
    void abortSale(TfrmWQM002T& sales)
    {
        dialogs.answerNext(true);
        for (int i = 0; i < 5 && sales.isVisible(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sales, Qt::Key_Escape);
    }
};

// Here F5 comes before the code, the other way round from the first test, so the quantity applies
// to the milk scanned next. The field holds its default 1, and an unselected one would end up at
// 13.
TEST_P(SelectedOnEntry, TheExpressQuantityTypedAfterF5ReplacesTheOne)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    bool selected = false;
    QStringList lines;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        auto* quantity = child<QLineEdit>(*sales, "edQuantity");
        QTest::keyClick(code, Qt::Key_F5);
        EXPECT_EQ(sales->focusWidget(), quantity);
        // Must be read before typing, because the first digit replaces the selection.
        selected = wholeSelected(quantity);
        typeOver(quantity, QStringLiteral("3"));
        typeOver(code, QStringLiteral("MILK"));
        lines = workingLines();
        abortSale(*sales);
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(selected);
    ASSERT_EQ(lines.size(), 1);
    const QStringList line = lines.first().split(QLatin1Char(' '));
    EXPECT_EQ(line.value(0), QStringLiteral("MILK"));
    EXPECT_EQ(line.value(1).toDouble(), 3);
}

// Follows the focus through both open fields: the scan moves it to the quantity, and Enter there
// moves it to the price. Each arrival must select the offered value, so that 2 replaces the
// quantity and 12 replaces 11.50.
TEST_P(SelectedOnEntry, TheQuantityAndPriceTheScanOpensAreTypedOver)
{
    user = QStringLiteral("SUPER1");
    password = QStringLiteral("4321");
    auto menu = startTill();
    ASSERT_TRUE(started);
    bool quantitySelected = false, priceSelected = false;
    QStringList lines;
    onScreen = [&](QDialog& d) {
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();
        QApplication::setActiveWindow(sales);
        auto* code = child<QLineEdit>(*sales, "edStockCode");
        auto* quantity = child<QLineEdit>(*sales, "edQuantity");
        auto* price = child<QLineEdit>(*sales, "edPrice");
        typeOver(code, QStringLiteral("MILK"));
        EXPECT_EQ(sales->focusWidget(), quantity);
        quantitySelected = wholeSelected(quantity);
        typeOver(quantity, QStringLiteral("2"));
        EXPECT_EQ(sales->focusWidget(), price);
        priceSelected = wholeSelected(price);
        typeOver(price, QStringLiteral("12"));
        lines = workingLines();
        abortSale(*sales);
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(quantitySelected);
    EXPECT_TRUE(priceSelected);
    ASSERT_EQ(lines.size(), 1);
    const QStringList line = lines.first().split(QLatin1Char(' '));
    EXPECT_EQ(line.value(1).toDouble(), 2);
    EXPECT_EQ(line.value(2).toDouble(), 12);
}

// A derived fixture is a suite of its own in GoogleTest: it needs its own instantiation and does
// not run the tests of SalesScreen again.
INSTANTIATE_TEST_SUITE_P(Layouts, SelectedOnEntry, ::testing::Values("K", "T"),
                         [](const auto& info) { return std::string(info.param) == "K" ? "Keyboard" : "Touch"; });

// The parameter is turned into a string before the comparison, because comparing two `const char*`
// values would compare addresses. The names returned here end up in the test names.
INSTANTIATE_TEST_SUITE_P(Layouts, SalesScreen, ::testing::Values("K", "T"),
                         [](const auto& info) { return std::string(info.param) == "K" ? "Keyboard" : "Touch"; });

} // namespace
