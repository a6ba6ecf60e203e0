/*
 * Checks the collection of cash, from the limits on a requested number of pieces to the screen
 * that sends the request, saves a row in POSTillCICollect and prints a slip. The screen tests run
 * a TGloryRecycler client over HTTPS against a fake device, with a till database, a capturing
 * printer and a fixed clock, so that row and slip can be compared exactly. Actions go into drive,
 * which the modal handler calls while the screen is showing. The grid has to be filled with read
 * before pieces are asked for; afterwards the test looks at the device, the table and the print
 * job.
 */
#include "core/Clock.h"
#include "platform/ui/ModalHost.h"
#include "recycler/CashCollection.h"
#include "recycler/operations/GloryRecycler.h"
#include "recycler/screens/RecyclerScreens.h"
#include "recycler/screens/WQM140T.h"
#include "support/CapturePrinter.h"
#include "support/FakeRecycler.h"
#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// ---- the request rules ----

struct RuleCase {
    const char* name;
    // Upper limit of the request, together with the fixed limit of 90: the smaller one wins.
    int payable;
    int before;
    char action; // 't' typed, '+' plus, '-' minus
    // Used only by the action 't'; the plus and minus cases leave it at 0.
    int typed;
    int after;
};

class CollectRequestRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CollectRequestRules, KeepWithinPayableAnd90)
{
    const RuleCase& c = GetParam();
    // The second count, 500, lies above every payable number in the table, so a limit taken from
    // it instead of from payable would show: 55 typed against 40 would stay 55.
    TDenominationRow row{50, 500, c.payable, c.before};
    if (c.action == 't')
        gci_SetRequest(row, c.typed);
    else if (c.action == '+')
        gci_RequestPlus(row);
    else
        gci_RequestMinus(row);
    EXPECT_EQ(row.request, c.after);
    // The row holds 50 cents, hence the factor 0.50; 40 pieces make 20.00.
    EXPECT_DOUBLE_EQ(row.amount(), c.after * 0.50) << "Amount is Request x face value on every path";
}

// Requests stay between 0 and the smaller of payable and 90. Minus takes ten from 15 and leaves 5,
// but only one from 7, so it can still reach small numbers and stops at 0. Plus stops at the limit
// instead of passing it: 85 becomes 90, and 5 becomes 12 when 12 are payable.
INSTANTIATE_TEST_SUITE_P(
    Table, CollectRequestRules,
    ::testing::Values(RuleCase{"TypedAbovePayable", 40, 0, 't', 55, 40}, RuleCase{"TypedAbove90", 200, 0, 't', 120, 90},
                      RuleCase{"TypedNegative", 200, 5, 't', -3, 0}, RuleCase{"TypedThree", 200, 0, 't', 3, 3},
                      RuleCase{"MinusBelowTen", 200, 7, '-', 0, 6}, RuleCase{"MinusAtZero", 200, 0, '-', 0, 0},
                      RuleCase{"MinusFromFifteen", 200, 15, '-', 0, 5}, RuleCase{"PlusTo90", 200, 85, '+', 0, 90},
                      RuleCase{"PlusToPayable", 12, 5, '+', 0, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectSelections, SelectAllNotesCoinsAndClear)
{
    TDenominationGrid grid;
    grid.rows << TDenominationRow{20000, 150, 150, 0} << TDenominationRow{1000, 4, 4, 0}
              << TDenominationRow{500, 9, 9, 0} << TDenominationRow{50, 3, 3, 0};
    gci_SelectRequests(grid, TCollectSelection::All);
    // 150 pieces are payable, but the limit of 90 holds for a selection as it does for a typed
    // number.
    EXPECT_EQ(grid.rows[0].request, 90);
    EXPECT_EQ(grid.rows[3].request, 3);
    // Each selection meets the requests left by the one before, so the zeros below show that rows
    // outside the chosen group are cleared and not just skipped.
    gci_SelectRequests(grid, TCollectSelection::Notes);
    EXPECT_EQ(grid.rows[0].request, 90);
    EXPECT_EQ(grid.rows[1].request, 4);
    EXPECT_EQ(grid.rows[2].request, 0);
    gci_SelectRequests(grid, TCollectSelection::Coins);
    EXPECT_EQ(grid.rows[0].request, 0);
    EXPECT_EQ(grid.rows[1].request, 0) << "R10 rounds to 10, above 9: not a coin";
    EXPECT_EQ(grid.rows[2].request, 9);
    EXPECT_EQ(grid.rows[3].request, 3);
    gci_SelectRequests(grid, TCollectSelection::None);
    for (const TDenominationRow& r : grid.rows)
        EXPECT_EQ(r.request, 0);
}

// ---- the screen against the fake device, on the till database ----

class CollectionScreen : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // This moment appears in the saved row and on the slip, both of which are compared as
        // text.
        Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 30, 5)));
        // The recycler state is shared by the whole process; a session or counter left by an
        // earlier test would change the requests.
        gci() = TRecyclerState{};
        // The client's waits return at once, so no test really sleeps.
        client.wait = [](int) {};
        // Only the address of a fixture member is handed over, which is why TearDown sets the
        // pointer back to null.
        gci_SetRecycler(&client);
        SysGlobals& g = Glob();
        // The fake serves HTTPS with a certificate of the test authority, so the client is given
        // that authority's file.
        g.CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        g.CashRecyclerUser = QStringLiteral("till");
        g.CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
        fake.schemaNamespace = g.CashRecyclerSchemaNamespace;
        // The fake must be listening before its address is read for the settings below.
        ASSERT_TRUE(fake.listenHttps()) << TestAuthority::get().error.toStdString();
        g.CashRecyclerServiceAddress = fake.address();
        g.CashCollectActive = QStringLiteral("Y");
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("01");
        g.SessionCashupNo = 12;
        // The two trailing blanks are deliberate input: the saved row keeps them, while the slip
        // prints the name without them.
        g.SessionCashierName = QStringLiteral("Jane Cashier  ");
        g.BranchDetails.BRName = QStringLiteral("Main Street Branch");
        ASSERT_TRUE(capture.isListening());
        g.SessionPrinter = capture.destination();
        // Face value in cents and pieces: two kinds of notes and two of coins.
        fake.cassette = {{20000, 30}, {1000, 4}, {50, 8}, {10, 20}};
        ui::TillTimer::setDrivenByHand(true);
        gci_InstallRecyclerScreens();
        ui::setModalHandler([this](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto* f = dynamic_cast<TfrmWQM140T*>(&d); f && drive)
                drive(*f);
            // Ends a dialog that the callback left open, so that gci_ShowCollection returns.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler and the recycler pointer both refer to this fixture, so they are removed
        // before its members are destroyed.
        ui::setModalHandler(nullptr);
        gci_SetScreenRunners({});
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        Glob().CashCollectActive.clear();
        TillDbTest::TearDown();
    }
    static int rowOf(TfrmWQM140T& f, int fv)
    {
        for (int r = 0; r < f.grid.rows.size(); ++r)
            if (f.grid.rows[r].fv == fv)
                return r;
        // No row with this face value; ask turns the -1 into a failure before it is used as an
        // index.
        return -1;
    }
    static void ask(TfrmWQM140T& f, int fv, int pieces)
    {
        const int r = rowOf(f, fv);
        ASSERT_GE(r, 0);
        // Changing the item's text makes the table signal the change, so the screen handles the
        // number as it would a typed one.
        f.grdLines->item(r, TfrmWQM140T::colRequest)->setText(QString::number(pieces));
    }
    static void read(TfrmWQM140T& f)
    {
        // Inventory first, then the payable pass, in place of the two timers running out by
        // themselves.
        f.tmInventoryOperation->fire();
        f.tmPayablePass->fire();
    }
    QStringList savedRow()
    {
        // Joins the columns into one string per row, so comparing with a list of one string also
        // proves that there is exactly one row. A NULL in any column would make the whole string
        // NULL.
        return column(QStringLiteral(
            "SELECT CO || '|' || Branch || '|' || TillNo || '|' || CashupNo || '|' || CashierName || '|' || "
            "TranDate || '|' || TranTime FROM POSTillCICollect"));
    }
    double saved(const char* col)
    {
        // A column name cannot be a bound value, so it is put into the text. Without a row the
        // result is 0, so an expected 0 needs another check that a row was saved.
        return column(QStringLiteral("SELECT %1 FROM POSTillCICollect").arg(QLatin1String(col))).value(0).toDouble();
    }

    // Members are destroyed in reverse order, so the client goes before the fake device it talks
    // to.
    FakeRecycler fake;
    TGloryRecycler client;
    CapturePrinter capture;
    std::function<void(TfrmWQM140T&)> drive;
};

TEST_F(CollectionScreen, CollectsExactlyTheRequestedPiecesSavesAndPrints)
{
    QString returned;
    drive = [&](TfrmWQM140T& f) {
        read(f);
        ASSERT_EQ(f.grid.rows.size(), 4);
        EXPECT_EQ(f.grid.rows[0].fv, 20000);
        EXPECT_EQ(f.grid.rows[0].payable, 30);
        ask(f, 20000, 10);
        ask(f, 50, 5);
        // 10 x 200.00 and 5 x 0.50; notes and coins are also totalled apart.
        EXPECT_EQ(f.edAmount->text(), QStringLiteral("2002.50"));
        EXPECT_EQ(f.edTotalNotes->text(), QStringLiteral("2000.00"));
        EXPECT_EQ(f.edTotalCoins->text(), QStringLiteral("2.50"));
        QTest::keyClick(&f, Qt::Key_F10);
        returned = f.xReturn;
    };
    gci_ShowCollection();
    EXPECT_EQ(returned, QStringLiteral("OK"));
    const QByteArray body = fake.bodies(QStringLiteral("CollectOperation")).value(0);
    // The cassette has four face values, but only the two with a request may be sent.
    EXPECT_EQ(body.count("<Denomination"), 2) << body.constData();
    EXPECT_TRUE(body.contains("fv=\"20000\"")) << body.constData();
    EXPECT_TRUE(body.contains("fv=\"50\"")) << body.constData();
    EXPECT_EQ(savedRow(), QStringList{QStringLiteral("01|001|01|12|Jane Cashier  |2026/03/14|10:30:05")});
    EXPECT_DOUBLE_EQ(saved("N200"), 2000);
    // C01, C02 and C05 take the amounts of the 10, 20 and 50 cent pieces; here 5 x 0.50.
    EXPECT_DOUBLE_EQ(saved("C05"), 2.5);
    EXPECT_DOUBLE_EQ(saved("Notes"), 2000);
    EXPECT_DOUBLE_EQ(saved("Coins"), 2.5);
    for (const char* c : {"C01", "C02", "C10", "C20", "C50", "N10", "N20", "N50", "N100"})
        EXPECT_DOUBLE_EQ(saved(c), 0) << c;
    EXPECT_EQ(fake.operations().last(), QStringLiteral("CloseOperation"));

    const QList<QByteArray> jobs = capture.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    const QString sep(38, QLatin1Char('-'));
    QByteArray want;
    const auto line = [&want](const QString& s) { want += s.toLatin1() + "\r\n"; };
    line(QStringLiteral(" "));
    // Control bytes are added to want directly, since line would put a line end after them.
    want += QByteArray("\x1b@\x1b!1\x1d\x42\x01", 8);
    line(QStringLiteral("    CASH COLLECTION    "));
    want += QByteArray("\x1b@", 2);
    line(QStringLiteral(" "));
    want += QByteArray("\x1b\x45\x01", 3);
    line(QStringLiteral("Main Street Branch"));
    want += QByteArray("\x1b@", 2);
    line(sep);
    line(QStringLiteral("Date  : 2026/03/14  10:30:05"));
    line(QStringLiteral("Till  : 01/Jane Cashier"));
    line(sep);
    line(QStringLiteral("Denomination        Qty      Amount"));
    line(sep);
    // Only requested face values are printed, in whole currency units without trailing zeros:
    // 20000 cents as 200 and 50 cents as 0.5.
    line(QStringLiteral("200                  10     2000.00"));
    line(QStringLiteral("0.5                   5        2.50"));
    line(sep);
    // Label, blanks and amount take 13, 12 and 10 characters and so end at column 35, under the
    // Amount heading. The collected total gets there with 18, 7 and 10.
    line(QStringLiteral("Notes Value: ") + QString(12, QLatin1Char(' ')) + QStringLiteral("   2000.00"));
    line(QStringLiteral("Coins Value: ") + QString(12, QLatin1Char(' ')) + QStringLiteral("      2.50"));
    line(sep);
    line(QStringLiteral(" "));
    line(QStringLiteral("Collected Amount: ") + QString(7, QLatin1Char(' ')) + QStringLiteral("   2002.50"));
    line(QStringLiteral(" "));
    line(sep);
    line(QStringLiteral("Session ID: SESSION-42"));
    line(QStringLiteral(" "));
    line(QStringLiteral(" "));
    line(QStringLiteral("   Please keep this for your records   "));
    for (int i = 0; i < 5; ++i)
        line(QStringLiteral(" "));
    want += QByteArray("\x1bP\x01\x1bm", 5);
    line(QStringLiteral(" "));
    EXPECT_EQ(QString::fromLatin1(jobs[0]), QString::fromLatin1(want));
}

TEST_F(CollectionScreen, SmallCoinsSaveTheirOwnColumns)
{
    drive = [&](TfrmWQM140T& f) {
        read(f);
        ask(f, 10, 20);
        f.btnStart->click();
    };
    fake.cassette = {{10, 20}, {20, 10}};
    drive = [&](TfrmWQM140T& f) {
        read(f);
        ask(f, 10, 20);
        ask(f, 20, 10);
        f.btnStart->click();
    };
    gci_ShowCollection();
    // 20 pieces of 0.10 and 10 of 0.20 give 2.00 each, and Coins adds them up.
    EXPECT_DOUBLE_EQ(saved("C01"), 2);
    EXPECT_DOUBLE_EQ(saved("C02"), 2);
    EXPECT_DOUBLE_EQ(saved("Coins"), 4);
    EXPECT_DOUBLE_EQ(saved("Notes"), 0);
}

TEST_F(CollectionScreen, ARefusedSaveKeepsTheCollectionAndTheRetryCollectsNothingMore)
{
    drive = [&](TfrmWQM140T& f) {
        read(f);
        ask(f, 20000, 10);
        {
            // Inserts are refused only inside this block; once it ends, the second Start can save.
            RefusedWrites refuse(db(), QStringLiteral("POSTillCICollect"), RefusedWrites::Insert);
            ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
            f.btnStart->click();
        }
        EXPECT_TRUE(f.isVisible());
        // The device has already handed over the money, so the result is OK even though the row is
        // missing and the screen stays open.
        EXPECT_EQ(f.xReturn, QStringLiteral("OK"));
        EXPECT_EQ(count(QStringLiteral("POSTillCICollect")), 0);
        bool named = false;
        for (const ShownDialog& d : sfg_DialogLog())
            named = named ||
                    d.message.contains(QStringLiteral("[WQM140T.SaveCollection] Error saving collection. Reason: "));
        EXPECT_TRUE(named);
        // The retry only has to save what was collected; the single CollectOperation counted below
        // shows that the device was not asked again.
        f.btnStart->click();
        EXPECT_FALSE(f.isVisible());
    };
    gci_ShowCollection();
    EXPECT_EQ(fake.operations().filter(QStringLiteral("CollectOperation")).size(), 1);
    EXPECT_EQ(count(QStringLiteral("POSTillCICollect")), 1);
    EXPECT_DOUBLE_EQ(saved("N200"), 2000);
}

TEST_F(CollectionScreen, NothingRequestedSendsNothing)
{
    drive = [&](TfrmWQM140T& f) {
        read(f);
        f.btnStart->click();
        // Start without a request must neither send nor close, and the empty table below shows
        // that no row of zeros is saved either.
        EXPECT_TRUE(f.isVisible());
    };
    gci_ShowCollection();
    EXPECT_TRUE(fake.operations().filter(QStringLiteral("CollectOperation")).isEmpty());
    EXPECT_EQ(count(QStringLiteral("POSTillCICollect")), 0);
}

TEST_F(CollectionScreen, WithoutTheRecyclerNothingIsContacted)
{
    // Overrides the Y from SetUp before the screen is opened, so the inventory timer must not be
    // running.
    Glob().CashCollectActive = QStringLiteral("N");
    drive = [&](TfrmWQM140T& f) {
        EXPECT_FALSE(f.tmInventoryOperation->isActive());
        f.btnCancel->click();
    };
    gci_ShowCollection();
    // Not even an OpenOperation or CloseOperation may have been sent.
    EXPECT_TRUE(fake.operations().isEmpty());
}

TEST_F(CollectionScreen, APrinterThatFailsNamesTheCollectionSlip)
{
    // Nothing normally listens on this port, so the print job fails while device and database
    // still work.
    Glob().SessionPrinter = QStringLiteral("tcp://127.0.0.1:1");
    drive = [&](TfrmWQM140T& f) {
        read(f);
        ask(f, 1000, 2);
        f.btnStart->click();
    };
    gci_ShowCollection();
    // The row must be there although the slip failed: printing does not decide whether a
    // collection is saved.
    EXPECT_EQ(count(QStringLiteral("POSTillCICollect")), 1);
    bool warned = false;
    for (const ShownDialog& d : sfg_DialogLog())
        warned = warned || d.message.contains(kCollectionSlipNotPrinted);
    EXPECT_TRUE(warned);
}

} // namespace
