/*
 * Drives the coin and note counting screen through its grid, keys and buttons, and checks what it
 * leaves in the database. SetUp loads four denominations; a test that will accept queues a dialog
 * answer first, then calls run, which comes back once the modal form has ended. Outputs and saved
 * rows are checked after that. Counts are stored under the in-progress date and time, so a second
 * run in the same test finds what the first one saved. Grid rows follow the value: row 0 is 50
 * Cents, 1 is R5, 2 is R10 and 3 is R100.
 */
#include "cashoffice/screens/WQM815T.h"
#include "CashupTestEnv.h"
#include "ScreensTestEnv.h"
#include "support/RefusedWrites.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {
class CoinageScreen : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before more rows are written.
        if (HasFatalFailure())
            return;
        // The till row carries cash-up 7, the same number run hands to the form.
        openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
        exec(QStringLiteral("DELETE FROM SYSCoinMaster"));
        // The rows are out of value order, so a grid that lists them by value must have sorted
        // them itself. Clearing the table first keeps the grid at four rows and the row numbers in
        // the tests fixed.
        const struct {
            const char* code;
            const char* description;
            double value;
            const char* type;
        } rows[] = {{"N100", "R100 Note", 100, "N"},
                    {"C050", "50 Cents", 0.5, "C"},
                    {"C500", "R5 Coin", 5, "C"},
                    {"N010", "R10 Note", 10, "N"}};
        for (const auto& r : rows)
            exec(QStringLiteral("INSERT INTO SYSCoinMaster (CO, CoinCode, Description, CoinValue, CoinType) VALUES (?, "
                                "?, ?, ?, ?)"),
                 {QStringLiteral("01"), QString::fromLatin1(r.code), QString::fromLatin1(r.description), r.value,
                  QString::fromLatin1(r.type)});
    }
    // "code|count|amount in cents" of the saved counts of a pickup, by value.
    QStringList saved(const QString& date = kPickupInProgress, const QString& time = kPickupInProgress)
    {
        // Amounts are compared as whole cents to keep number formatting out of the strings: 3 x
        // 0.50 is 1.5 and reads as 150. Ordering by value puts the rows in the same order as the
        // grid, so first() is the 50 cent row and [1] the R5 row.
        return column(
            QStringLiteral(
                "SELECT CoinCode || '|' || CAST(CoinCount AS INTEGER) || '|' || CAST(Amount * 100 AS INTEGER) "
                "FROM POSTillPickUpCount WHERE PickUpDate = ? AND PickUpTime = ? ORDER BY CoinValue"),
            {date, time});
    }
    // Runs the screen with the handler and returns it for its outputs.
    std::unique_ptr<TfrmWQM815T> run(const std::function<void(TfrmWQM815T&)>& drive, bool viewMode = false)
    {
        // Some tests run the screen two or three times with different handlers, so the earlier one
        // is dropped before the new one is registered.
        screens.clear();
        screens.on<TfrmWQM815T>(drive);
        auto form = std::make_unique<TfrmWQM815T>();
        form->xCashupNo = 7;
        form->xViewMode = viewMode;
        ui::execModal(*form);
        return form;
    }
    // Row and column must lie inside the loaded grid, because item() gives null for a cell that
    // holds no item.
    static QString cell(TfrmWQM815T& f, int row, int column) { return f.grdCoinage->item(row, column)->text(); }
};

TEST_F(CoinageScreen, TheGridListsTheDenominationsByValue)
{
    run([](TfrmWQM815T& f) {
        // Fatal, because the lines below dereference items of rows 0 and 3. It leaves only this
        // handler, not the whole test.
        ASSERT_EQ(f.grdCoinage->rowCount(), 4);
        EXPECT_EQ(f.grdCoinage->item(0, TfrmWQM815T::colDenomination)->text(), QStringLiteral("50 Cents"));
        EXPECT_EQ(f.grdCoinage->item(3, TfrmWQM815T::colDenomination)->text(), QStringLiteral("R100 Note"));
        EXPECT_EQ(f.grdCoinage->item(0, TfrmWQM815T::colCount)->text(), QStringLiteral("0"));
        EXPECT_EQ(f.grdCoinage->item(0, TfrmWQM815T::colAmount)->text(), QStringLiteral("0.00"));
        for (int c : {TfrmWQM815T::colValue, TfrmWQM815T::colType, TfrmWQM815T::colCode})
            EXPECT_TRUE(f.grdCoinage->isColumnHidden(c));
        // The selection starts on the first count, the cell that the keypad would type into.
        EXPECT_EQ(f.grdCoinage->currentRow(), 0);
        EXPECT_EQ(f.grdCoinage->currentColumn(), int(TfrmWQM815T::colCount));
    });
}

TEST_F(CoinageScreen, CountsAreSavedWithTheirTotalsAndShownAgain)
{
    // The answer has to be queued before run, since the question comes up while the form is still
    // modal.
    dialogs.answerNext(true);
    auto first = run([](TfrmWQM815T& f) {
        EXPECT_TRUE(f.setCount(0, QStringLiteral("3"))); // 3 x 0.50
        EXPECT_TRUE(f.setCount(3, QStringLiteral("2"))); // 2 x 100
        EXPECT_EQ(f.edTotalCoins->text(), QStringLiteral("1.50"));
        EXPECT_EQ(f.edTotalNotes->text(), QStringLiteral("200.00"));
        EXPECT_EQ(f.edTotalCounted->text(), QStringLiteral("201.50"));
        EXPECT_EQ(f.grdCoinage->item(3, TfrmWQM815T::colAmount)->text(), QStringLiteral("200.00"));
        QTest::keyClick(&f, Qt::Key_F10);
    });
    EXPECT_EQ(first->xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(first->xTotal, 201.5);
    EXPECT_DOUBLE_EQ(first->xTotalCoins, 1.5);
    EXPECT_DOUBLE_EQ(first->xTotalNotes, 200);
    EXPECT_EQ(ScriptedDialogs::last()->message.trimmed(), QStringLiteral("Accept and SAVE ?"));
    // Every denomination is written, zero counts too.
    EXPECT_EQ(saved(), (QStringList{QStringLiteral("C050|3|150"), QStringLiteral("C500|0|0"),
                                    QStringLiteral("N010|0|0"), QStringLiteral("N100|2|20000")}));

    // This is a new form, so the counts it shows can only come from the saved rows. The total is
    // worked out again from them: 1.50 + 200.00.
    run([](TfrmWQM815T& f) {
        EXPECT_EQ(cell(f, 0, TfrmWQM815T::colCount), QStringLiteral("3"));
        EXPECT_EQ(cell(f, 3, TfrmWQM815T::colCount), QStringLiteral("2"));
        EXPECT_EQ(f.edTotalCounted->text(), QStringLiteral("201.50"));
    });
}

TEST_F(CoinageScreen, CountsThatAreNotWholeNumbersFromZeroCannotBeEntered)
{
    run([](TfrmWQM815T& f) {
        EXPECT_FALSE(f.setCount(0, QStringLiteral("-3")));
        EXPECT_FALSE(f.setCount(0, QStringLiteral("2.5")));
        // As a floating point number this would be 1000, so parsing the text as a double is not
        // enough to refuse it.
        EXPECT_FALSE(f.setCount(0, QStringLiteral("1e3")));
        EXPECT_FALSE(f.setCount(0, QStringLiteral("abc")));
        EXPECT_EQ(cell(f, 0, TfrmWQM815T::colCount), QStringLiteral("0"));
        // Typed straight into the cell, a wrong count is put back.
        f.grdCoinage->item(1, TfrmWQM815T::colCount)->setText(QStringLiteral("-4"));
        EXPECT_EQ(cell(f, 1, TfrmWQM815T::colCount), QStringLiteral("0"));
        EXPECT_EQ(f.edTotalCounted->text(), QStringLiteral("0.00"));
        // The keypad types digits into the current row.
        f.grdCoinage->setCurrentCell(2, TfrmWQM815T::colCount);
        f.keypadPress(QStringLiteral("1"));
        f.keypadPress(QStringLiteral("2"));
        // A dot is no part of a whole count, so the key is ignored and 12 stays.
        f.keypadPress(QStringLiteral("."));
        EXPECT_EQ(cell(f, 2, TfrmWQM815T::colCount), QStringLiteral("12"));
        f.keypadPress(QStringLiteral("BKSP"));
        // Backspace cuts 12 to 1, and 1 x R10 gives 10.00, so the totals follow keypad input too.
        EXPECT_EQ(f.edTotalCounted->text(), QStringLiteral("10.00"));
    });
}

// A save has to be all or nothing: when one row is refused, the rows of the earlier save must
// still be there unchanged.
TEST_F(CoinageScreen, AFailedSaveKeepsTheCountsSavedBefore)
{
    dialogs.answerNext(true);
    run([](TfrmWQM815T& f) {
        f.setCount(0, QStringLiteral("4"));
        f.btnAcceptClick();
    });
    ASSERT_EQ(saved().first(), QStringLiteral("C050|4|200"));

    // Only the R100 row is refused, so the other three could be written before or after it. The
    // check on all four saved rows below then shows that none of the new counts stayed behind.
    RefusedWrites refused(db(), QStringLiteral("POSTillPickUpCount"), RefusedWrites::Insert,
                          QStringLiteral("NEW.CoinCode = 'N100'"));
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    dialogs.answerNext(true);
    auto form = run([](TfrmWQM815T& f) {
        f.setCount(0, QStringLiteral("9"));
        f.btnAcceptClick();
        // The screen stays with the grid as typed.
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(cell(f, 0, TfrmWQM815T::colCount), QStringLiteral("9"));
    });
    EXPECT_NE(form->xReturn, QStringLiteral("OK"));
    EXPECT_TRUE(codes().contains(QStringLiteral("TIL-004")));
    EXPECT_EQ(saved(), (QStringList{QStringLiteral("C050|4|200"), QStringLiteral("C500|0|0"),
                                    QStringLiteral("N010|0|0"), QStringLiteral("N100|0|0")}));

    // Accept again once the table takes rows: the counts are replaced.
    refused.remove();
    // The first answer was used up by the failed attempt, so accepting again needs another one.
    dialogs.answerNext(true);
    form = run([](TfrmWQM815T& f) {
        f.setCount(0, QStringLiteral("9"));
        f.btnAcceptClick();
    });
    EXPECT_EQ(form->xReturn, QStringLiteral("OK"));
    EXPECT_EQ(saved().first(), QStringLiteral("C050|9|450"));
    // Still one row for each denomination: the second save replaced the old rows and did not add
    // to them.
    EXPECT_EQ(count(QStringLiteral("POSTillPickUpCount")), 4);
}

// Accepting an empty count is confirmed like any other but removes the stored rows instead of
// writing zeros. The form then returns START, so a caller that looks for OK does not take it for a
// finished count.
TEST_F(CoinageScreen, AcceptingAZeroCountDeletesTheCountsWithoutOK)
{
    dialogs.answerNext(true);
    run([](TfrmWQM815T& f) {
        f.setCount(2, QStringLiteral("7"));
        f.btnAcceptClick();
    });
    ASSERT_EQ(count(QStringLiteral("POSTillPickUpCount")), 4);
    dialogs.answerNext(true);
    auto form = run([](TfrmWQM815T& f) {
        QTest::keyClick(&f, Qt::Key_F5); // Clear Count
        EXPECT_EQ(f.edTotalCounted->text(), QStringLiteral("0.00"));
        f.btnAcceptClick();
    });
    EXPECT_EQ(form->xReturn, QStringLiteral("START"));
    EXPECT_DOUBLE_EQ(form->xTotal, 0);
    EXPECT_EQ(count(QStringLiteral("POSTillPickUpCount")), 0);
}

// The typed count is dropped only from the database's point of view: nothing is written, and the
// form stays open for more changes.
TEST_F(CoinageScreen, NoAnswerSavesNothingAndTheScreenStays)
{
    dialogs.answerNext(false);
    run([](TfrmWQM815T& f) {
        f.setCount(0, QStringLiteral("2"));
        f.btnAcceptClick();
        EXPECT_TRUE(f.isVisible());
    });
    EXPECT_EQ(count(QStringLiteral("POSTillPickUpCount")), 0);
}

// The first run saves 6 x R5 in normal mode, so that view mode has something to show and something
// it could damage.
TEST_F(CoinageScreen, ViewModeShowsTheCountsAndSavesNothing)
{
    dialogs.answerNext(true);
    run([](TfrmWQM815T& f) {
        f.setCount(1, QStringLiteral("6"));
        f.btnAcceptClick();
    });
    auto form = run(
        [](TfrmWQM815T& f) {
            EXPECT_FALSE(f.btnAccept->isVisible());
            EXPECT_FALSE(f.btnClearCoinage->isVisible());
            EXPECT_EQ(cell(f, 1, TfrmWQM815T::colCount), QStringLiteral("6"));
            EXPECT_FALSE(f.setCount(1, QStringLiteral("8")));
            // The keys are tried as well as the hidden buttons, because a shortcut could still
            // reach the action. The total stays at 6 x 5 = 30.00.
            QTest::keyClick(&f, Qt::Key_F5);
            QTest::keyClick(&f, Qt::Key_F10);
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.edTotalCounted->text(), QStringLiteral("30.00"));
            EXPECT_EQ(f.grdCoinage->editTriggers(), QAbstractItemView::NoEditTriggers);
        },
        true);
    EXPECT_NE(form->xReturn, QStringLiteral("OK"));
    EXPECT_EQ(saved()[1], QStringLiteral("C500|6|3000"));
}

TEST_F(CoinageScreen, CancelAnswersCancel)
{
    auto form = run([](TfrmWQM815T& f) {
        f.setCount(0, QStringLiteral("2"));
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    EXPECT_EQ(form->xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(count(QStringLiteral("POSTillPickUpCount")), 0);
}

// Renaming the table makes the read itself fail, which differs from a table that is merely empty:
// the error is reported with its code.
TEST_F(CoinageScreen, AMissingDenominationTableIsReportedAndTheGridStaysEmpty)
{
    exec(QStringLiteral("ALTER TABLE SYSCoinMaster RENAME TO SYSCoinMasterAway"));
    run([](TfrmWQM815T& f) { EXPECT_EQ(f.grdCoinage->rowCount(), 0); });
    EXPECT_TRUE(codes().contains(QStringLiteral("815-001")));
    EXPECT_TRUE(said().startsWith(QLatin1String("SQL Error reading object \"SYSCoinMaster\". Reason: ")))
        << said().toStdString();
}

// The denominations still load here, so the failure comes from the second read, that of the saved
// counts. The handler does nothing, so START is not the result of a key or button in the test.
TEST_F(CoinageScreen, AFailedCountReadClosesTheScreen)
{
    exec(QStringLiteral("ALTER TABLE POSTillPickUpCount RENAME TO POSTillPickUpCountAway"));
    auto form = run([](TfrmWQM815T&) {});
    EXPECT_TRUE(codes().contains(QStringLiteral("815-002")));
    EXPECT_EQ(form->xReturn, QStringLiteral("START"));
}

} // namespace
