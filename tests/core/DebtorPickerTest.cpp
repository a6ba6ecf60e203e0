/*
 * Tests the debtor picker at two levels. The read tests pass keyboard or touch criteria straight
 * to sdp_ReadDebtors and compare the accounts in order, which pins row limits, sorting and literal
 * matching. The screen tests register a script with screens.on and then call sdp_PickDebtor, which
 * shows the screen that the script drives; what the script copies into locals is checked
 * afterwards, together with the returned choice. The fixture fills the debtor table for each test,
 * so a plain listing has ten rows: three demo debtors and the seven added here.
 */
#include "core/AuthTestEnv.h"

#include "core/DebtorPicker.h"
#include "core/screens/DebtorPickers.h"
#include "core/screens/TillEditKit.h"
#include "core/screens/WQM800K.h"
#include "core/screens/WQM800T.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// The demo company's debtors (CASH, BUILD01 "O'Neill Builders", SCHOOL1) and a few whose
// names, accounts and cellphones hold the characters LIKE would read as wildcards.
class DebtorPicker : public AuthTest {
protected:
    // The base set-up must run first, because the inserts add to the demo company's data.
    // DebtorBranch gets the same branch as the seven rows, and the row in branch 999 shows that
    // other branches stay out. Adding or removing a debtor here changes the counts of 10 and the
    // name order that later tests expect.
    void SetUp() override
    {
        AuthTest::SetUp();
        Glob().DebtorBranch = demo::kBranch;
        debtor("ACME01", "Acme Hardware", "0821110001", "011 555 0001");
        debtor("ACME02", "Zeta_Acme Tools", "0821110002", "011 555 0002");
        debtor("ACMEX", "Maxi Acme", "0839990000", "");
        debtor("A_ME1", "Underscore Holdings", "0845550000", "");
        debtor("DATA1", "Data_Mega Systems", "0846660000", "");
        debtor("PAINT1", "Paint 100% Pure", "0832220000", "");
        debtor("STORE10", "Store 10 Limited", "0847770000", "");
        // Another branch's debtor is never listed.
        exec(QStringLiteral(
            "INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ('01', '999', 'ACMEOTHER', 'Acme Elsewhere')"));
    }
    // Telephone and IDNo are built from the account, so PAINT1 gets T-PAINT1 and ID-PAINT1 and a
    // test can tell that a choice carries the right row's fields. The bound values must stay in
    // the order of the question marks: branch, account, name, cellphone, telephone, second
    // telephone, ID number.
    void debtor(const char* account, const char* name, const char* cell, const char* tel2)
    {
        exec(QStringLiteral(
                 "INSERT INTO DEBMaster (CO, Branch, Account, Name, CellPhone, Telephone, Telephone2, Contact, IDNo) "
                 "VALUES ('01', ?, ?, ?, ?, ?, ?, 'Sam', ?)"),
             {demo::kBranch, QString::fromLatin1(account), QString::fromLatin1(name), QString::fromLatin1(cell),
              QStringLiteral("T-") + QString::fromLatin1(account), QString::fromLatin1(tel2),
              QStringLiteral("ID-") + QString::fromLatin1(account)});
    }
    // Keeps the row order, so comparing the result checks the sorting as well as the matches.
    static QStringList accounts(const QList<TDebtorPickRow>& rows)
    {
        QStringList out;
        for (const TDebtorPickRow& r : rows)
            out << r.Account;
        return out;
    }
    // Uses EXPECT because ASSERT returns without a value and would not compile in a function that
    // returns a list. After a failed read the caller still compares whatever rows were filled.
    static QStringList read(const TDebtorCriteria& c)
    {
        QList<TDebtorPickRow> rows;
        QString error;
        EXPECT_TRUE(sdp_ReadDebtors(c, rows, error)) << error.toStdString();
        return accounts(rows);
    }
    // Takes the account from column 0, top to bottom, so a position in the list is also the grid
    // row. Every row needs an item in that column, since item() gives null for an unset cell.
    static QStringList gridAccounts(QTableWidget* grid)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 0)->text();
        return out;
    }
    // Padding to five digits makes text order follow number order: 7 gives M00007 and "Many
    // 00007". A failed ASSERT leaves only this helper, so the calling test would carry on and fail
    // on its counts.
    void manyDebtors(int n)
    {
        SqlBatch b;
        for (int i = 0; i < n; ++i)
            b.add(SqlInsert(QStringLiteral("DEBMaster"))
                      .set(QStringLiteral("CO"), QStringLiteral("01"))
                      .set(QStringLiteral("Branch"), demo::kBranch)
                      .set(QStringLiteral("Account"), QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')))
                      .set(QStringLiteral("Name"), QStringLiteral("Many %1").arg(i, 5, 10, QLatin1Char('0'))));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
};

TEST_F(DebtorPicker, WithoutASearchTheKeyboardListStopsAt500AndTheTouchListAt2000ByName)
{
    // 2100 rows plus the fixture's ten exceed both limits, so each cut-off can be seen.
    manyDebtors(2100);
    QList<TDebtorPickRow> rows;
    QString error;
    ASSERT_TRUE(sdp_ReadDebtors(sdp_KeyboardCriteria(), rows, error)) << error.toStdString();
    EXPECT_EQ(rows.size(), 500);
    EXPECT_EQ(rows.first().Account, QStringLiteral("ACME01")) << "by name: Acme Hardware first";
    ASSERT_TRUE(sdp_ReadDebtors(sdp_TouchCriteria(), rows, error));
    EXPECT_EQ(rows.size(), 2000);
    // A search lists every match.
    ASSERT_TRUE(sdp_ReadDebtors(sdp_KeyboardCriteria(TDebtorSearch::Name, QStringLiteral("MANY")), rows, error));
    // Only the generated names contain "many" in any case, and 2100 is well over the keyboard
    // limit of 500.
    EXPECT_EQ(rows.size(), 2100);
    ASSERT_TRUE(sdp_ReadDebtors(sdp_TouchCriteria(TDebtorSearch::Account, QStringLiteral("M")), rows, error));
    // Only generated accounts start with M; Maxi Acme does so by name, but its account is ACMEX.
    // The count passes the touch limit of 2000 as well.
    EXPECT_EQ(rows.size(), 2100);
}

// One search and the accounts it must list, in that order. The name becomes part of the test's
// name, so it must be unique and made of letters and digits.
struct SearchCase {
    const char* name;
    // True reads with the touch criteria, false with the keyboard ones.
    bool touch;
    TDebtorSearch by;
    const char* text;
    QStringList expected;
};

// Deriving from the fixture gives each case its own freshly filled table.
class DebtorSearch : public DebtorPicker, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(DebtorSearch, MatchesWhatWasTypedAndNothingElse)
{
    const SearchCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(read(c.touch ? sdp_TouchCriteria(c.by, text) : sdp_KeyboardCriteria(c.by, text)), c.expected);
}

// The wildcard cases are chosen so that an unescaped LIKE would list too much. In an account
// search, A_ME would also find ACME01, ACME02 and ACMEX; in a name search, 0% would also find
// "Store 10 Limited", and % alone would list all ten debtors. The "NotInside" cases use text that
// does occur further in, such as 1110 in 0821110001, to prove that accounts and cellphones match
// from their start only.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebtorSearch,
    ::testing::Values(
        // Account from its start (by name on the keyboard, by account on the touch picker).
        SearchCase{"AccountPrefixByName", false, TDebtorSearch::Account, "ACME", {"ACME01", "ACMEX", "ACME02"}},
        SearchCase{"AccountPrefixByAccount", true, TDebtorSearch::Account, "acme", {"ACME01", "ACME02", "ACMEX"}},
        SearchCase{"AccountPrefixNotInside", false, TDebtorSearch::Account, "CME", {}},
        SearchCase{"UnderscoreInAccount", false, TDebtorSearch::Account, "A_ME", {"A_ME1"}},
        // Name anywhere in it.
        SearchCase{"NameContains", false, TDebtorSearch::Name, "acme", {"ACME01", "ACMEX", "ACME02"}},
        SearchCase{"UnderscoreInName", true, TDebtorSearch::Name, "A_ME", {"DATA1"}},
        SearchCase{"PercentInName", false, TDebtorSearch::Name, "0%", {"PAINT1"}},
        SearchCase{"QuoteInName", true, TDebtorSearch::Name, "O'N", {"BUILD01"}},
        SearchCase{"PercentAlone", false, TDebtorSearch::Name, "%", {"PAINT1"}},
        SearchCase{"BackslashIsText", false, TDebtorSearch::Name, "\\", {}},
        // The touch picker's telephone search: the cellphone from its start, by cellphone.
        SearchCase{"CellphonePrefix", true, TDebtorSearch::Cellphone, "08211", {"ACME01", "ACME02"}},
        SearchCase{"CellphoneNotInside", true, TDebtorSearch::Cellphone, "1110", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebtorPicker, KeyboardPickerSearchesByNameOnEnterAndKeepsTheSearchInTheCountAfterShowAll)
{
    // With no layout passed to sdp_PickDebtor, this setting chooses the screen: K opens
    // TfrmWQM800K and T opens TfrmWQM800T.
    Glob().LayoutMode = QStringLiteral("K");
    QStringList first, searched, all;
    QString countFirst, countSearched, countAll, label;
    // This only registers the script. Its body runs while sdp_PickDebtor has the screen open, so
    // the captured locals hold results only after that call returns.
    screens.on<TfrmWQM800K>([&](TfrmWQM800K& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Select a Debtor Account"));
        first = gridAccounts(f.grdDebtors);
        countFirst = f.stbMain->panelText(2);
        f.btnName->click();
        label = f.lblSearchText->text();
        EXPECT_TRUE(f.pnlSearch->isVisible());
        type(f.edSearchText, QStringLiteral("acme"));
        // Enter in the grid while the search panel is open searches instead of choosing.
        enter(f.grdDebtors);
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.pnlSearch->isVisible());
        searched = gridAccounts(f.grdDebtors);
        countSearched = f.stbMain->panelText(2);
        f.btnShowAll->click();
        all = gridAccounts(f.grdDebtors);
        countAll = f.stbMain->panelText(2);
        // The list index serves as the grid row. With the search panel closed, Enter takes the
        // current row and ends the screen.
        f.grdDebtors->setCurrentCell(int(all.indexOf(QStringLiteral("PAINT1"))), 0);
        enter(f.grdDebtors);
    });
    const TDebtorChoice choice = sdp_PickDebtor();
    EXPECT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM800K")});
    EXPECT_EQ(label, QStringLiteral("Debtors Name"));
    EXPECT_EQ(first.size(), 10);
    EXPECT_EQ(countFirst, QStringLiteral("Records Displayed : 10"));
    EXPECT_EQ(searched, (QStringList{QStringLiteral("ACME01"), QStringLiteral("ACMEX"), QStringLiteral("ACME02")}));
    // The search text is shown in capitals although it was typed as "acme".
    EXPECT_EQ(countSearched, QStringLiteral("Debtors Name  [ACME]  - Records = 3"));
    EXPECT_EQ(all, first);
    EXPECT_EQ(countAll, QStringLiteral("Debtors Name  [ACME]  - Records = 10"));
    ASSERT_TRUE(choice.chosen());
    EXPECT_EQ(choice.xReturn, QStringLiteral("PAINT1 - Paint 100% Pure"));
    EXPECT_EQ(choice.xAccount, QStringLiteral("PAINT1"));
    EXPECT_EQ(choice.xName, QStringLiteral("Paint 100% Pure"));
    EXPECT_EQ(choice.xIDNo, QStringLiteral("ID-PAINT1"));
    EXPECT_EQ(choice.xTelephone, QStringLiteral("T-PAINT1"));
}

TEST_F(DebtorPicker, KeyboardPickerAccountSearchAndABlankSearchThatOnlyHidesThePanel)
{
    Glob().LayoutMode = QStringLiteral("K");
    QStringList afterBlank, searched;
    screens.on<TfrmWQM800K>([&](TfrmWQM800K& f) {
        // Shortcuts answer in the active window only, and click their button a moment later.
        f.activateWindow();
        // A failed ASSERT in here ends the script only, not the whole test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f, till::test::kEventWaitMs));
        QTest::keyClick(f.grdDebtors, Qt::Key_F2);
        // The shortcut's click comes later, so checking at once could still find the panel hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.pnlSearch->isHidden(); }, 2000));
        EXPECT_EQ(f.lblSearchText->text(), QStringLiteral("Account No."));
        // Spaces alone count as no search: the panel closes and the ten rows stay.
        f.edSearchText->setText(QStringLiteral("   "));
        f.btnSearch->click();
        EXPECT_FALSE(f.pnlSearch->isVisible());
        afterBlank = gridAccounts(f.grdDebtors);
        QTest::keyClick(f.grdDebtors, Qt::Key_F2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.pnlSearch->isHidden(); }, 2000));
        type(f.edSearchText, QStringLiteral("a_me"));
        // Enter in the search box runs the search, as Enter in the grid does while the panel is
        // open.
        enter(f.edSearchText);
        searched = gridAccounts(f.grdDebtors);
        QTest::keyClick(f.grdDebtors, Qt::Key_Escape);
    });
    const TDebtorChoice choice = sdp_PickDebtor(TDebtorPickerLayout::Keyboard);
    EXPECT_EQ(afterBlank.size(), 10);
    EXPECT_EQ(searched, QStringList{QStringLiteral("A_ME1")});
    EXPECT_FALSE(choice.chosen());
    EXPECT_EQ(choice.xReturn, QStringLiteral("CANCEL"));
    EXPECT_TRUE(choice.xAccount.isEmpty());
}

TEST_F(DebtorPicker, TouchPickerSearchesWithItsKeyboardAndEscLeavesTheSearchBeforeTheScreen)
{
    Glob().LayoutMode = QStringLiteral("T");
    QStringList searched, restored;
    // Each flag starts as the opposite of what is expected, so a script that never ran would fail
    // the checks.
    bool restoreShownWhileSearched = false, restoreShownFirst = true, stillOpenAfterFirstEsc = false;
    screens.on<TfrmWQM800T>([&](TfrmWQM800T& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Select an Debtor Account"));
        restoreShownFirst = f.btnRestoreGrid->isVisible();
        f.btnSearch->click();
        EXPECT_TRUE(f.pnlSearch->isVisible());
        EXPECT_FALSE(f.btnSearch->isVisible());
        EXPECT_EQ(f.pnlSearch->pos(), QPoint(65, 80));
        for (const char* key : {"0", "8", "2", "1", "1"})
            f.kbSearch->press(QString::fromLatin1(key));
        EXPECT_EQ(f.edSearchText->text(), QStringLiteral("08211"));
        // The telephone button searches the CellPhone column: 08211 finds 0821110001 and
        // 0821110002.
        f.btnByTelephone->click();
        searched = gridAccounts(f.grdDebtors);
        restoreShownWhileSearched = f.btnRestoreGrid->isVisible();
        EXPECT_TRUE(f.btnSearch->isVisible());
        f.btnRestoreGrid->click();
        restored = gridAccounts(f.grdDebtors);
        f.btnSearch->click();
        // The first Escape closes only the search panel; the second, sent to the grid, closes the
        // screen and gives CANCEL.
        QTest::keyClick(f.edSearchText, Qt::Key_Escape);
        stillOpenAfterFirstEsc = f.isVisible() && !f.pnlSearch->isVisible();
        QTest::keyClick(f.grdDebtors, Qt::Key_Escape);
    });
    const TDebtorChoice choice = sdp_PickDebtor();
    EXPECT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM800T")});
    EXPECT_FALSE(restoreShownFirst);
    EXPECT_EQ(searched, (QStringList{QStringLiteral("ACME01"), QStringLiteral("ACME02")}));
    EXPECT_TRUE(restoreShownWhileSearched);
    EXPECT_EQ(restored.size(), 10);
    EXPECT_TRUE(stillOpenAfterFirstEsc);
    EXPECT_EQ(choice.xReturn, QStringLiteral("CANCEL"));
}

TEST_F(DebtorPicker, TouchPickerTakesTheRowChosenAndCloseGivesCancel)
{
    screens.on<TfrmWQM800T>([&](TfrmWQM800T& f) {
        EXPECT_EQ(f.grdDebtors->horizontalHeaderItem(2)->text(), QStringLiteral("Cellphone"));
        EXPECT_EQ(f.grdDebtors->horizontalHeaderItem(3)->text(), QStringLiteral("Telephone"));
        f.btnLast->click();
        EXPECT_EQ(f.grdDebtors->currentRow(), f.grdDebtors->rowCount() - 1);
        // Going to the first row before Down makes the chosen row 1, the second by name, whatever
        // row was current before.
        f.btnFirst->click();
        f.btnDown->click();
        f.btnSelect->click();
    });
    TDebtorChoice choice = sdp_PickDebtor(TDebtorPickerLayout::Touch);
    // By name: Acme Hardware, Cash Sales, ...
    EXPECT_EQ(choice.xReturn, QStringLiteral("CASH - Cash Sales"));

    // A fresh script object drops the row-choosing steps, so the second run does nothing but
    // close.
    screens = ScreenScript{};
    screens.on<TfrmWQM800T>([&](TfrmWQM800T& f) { f.btnClose->click(); });
    choice = sdp_PickDebtor(TDebtorPickerLayout::Touch);
    EXPECT_EQ(choice.xReturn, QStringLiteral("CANCEL"));
}

TEST_F(DebtorPicker, AReadErrorIsShownTheKeyboardPickerClosesTheTouchPickerStaysEmpty)
{
    // Without the table both pickers fail to read, so one drop serves the two halves of this test.
    exec(QStringLiteral("DROP TABLE DEBMaster"));
    Glob().LayoutMode = QStringLiteral("K");
    bool touchEmpty = false;
    screens.on<TfrmWQM800T>([&](TfrmWQM800T& f) {
        touchEmpty = f.grdDebtors->rowCount() == 0 && f.rows().isEmpty();
        f.btnSelect->click(); // nothing to take
        EXPECT_TRUE(f.isVisible());
        f.btnClose->click();
    });
    // The keyboard picker closes on its own before the cashier can do anything.
    EXPECT_EQ(sdp_PickDebtor().xReturn, QStringLiteral("CANCEL"));
    // Checked before the touch picker opens, since that would add a second screen to the list.
    EXPECT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM800K")});
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr);
    // last() gives the latest dialog, so this code must be read before the touch picker reports
    // its own error.
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("800K-001"));
    EXPECT_EQ(sdp_PickDebtor(TDebtorPickerLayout::Touch).xReturn, QStringLiteral("CANCEL"));
    EXPECT_TRUE(touchEmpty);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("999999"));
}

} // namespace
