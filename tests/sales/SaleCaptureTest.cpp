/*
 * Follows a sale on the capture screen from its opening to its abort, with supervisor rights,
 * charges, the server check and the till drawer in between. A test sets parameters first, starts
 * the sale, queues the answers that dialogs will need, and then calls the entry() routines as keys
 * and buttons would. Results are read from view(), header() and the database. Many tests run a
 * refusal before the agreement, to show that a refused step leaves the sale as it was.
 */
#include "SalesTestEnv.h"

#include "core/InFlight.h"
#include "core/TillStatus.h"
#include "support/CapturePrinter.h"

#include <QScopeGuard>

using namespace till;
using namespace till::test;

namespace {

// Adds readers for the traces an abort leaves: the till's void counter, the requests to the server
// and the screen's wish to close.
class SaleCapture : public SalesTest {
protected:
    // The counter belongs to the till and carries on from its earlier value, so tests compare it
    // with a reading taken before the abort and do not expect a fixed number.
    int voidCount()
    {
        return int(dbl(QStringLiteral("SELECT VoidCount FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                       {demo::kCompany, demo::kBranch, demo::kTill}));
    }
    int voidRequests() { return column(QStringLiteral("SELECT RecID FROM SVRTrig WHERE TxTp = 'POSVDS'")).size(); }
    // An abort asks for the close through this flag, so a test can go on reading the view
    // afterwards.
    bool closed() { return view().CloseRequested; }
};

// Pins the state of an empty cash sale, with no line captured. Finishing is not offered yet: one
// finish function is hidden and the other disabled.
TEST_F(SaleCapture, ShowPreparesTheScreenForTheSale)
{
    startSale();
    const TDocHeaderGroup& h = header();
    EXPECT_EQ(h.TxTp, QStringLiteral("POSCSH"));
    EXPECT_EQ(h.TempDocNo, QStringLiteral("1001")) << "the seeded working-number counter";
    EXPECT_EQ(view().TxTpLabel, QStringLiteral("Cash Sale"));
    EXPECT_EQ(view().Customer, QStringLiteral("[CASH] - Cash Sales"));
    EXPECT_EQ(view().TotalCaption, QStringLiteral("Total Due"));
    EXPECT_EQ(view().TotalValue, QStringLiteral("0.00"));
    // In Qt button text a doubled ampersand shows as a single one; a lone ampersand would mark a
    // shortcut letter.
    EXPECT_EQ(view().FinishCaption, QStringLiteral("Finish  &&   Print Slip"));
    EXPECT_EQ(view().SalesrepLine, QStringLiteral("Salesrep  :  [01] - House Account"));
    EXPECT_TRUE(view().ServerTimerRunning);
    EXPECT_EQ(view().ServerTimerMs, 10000);
    EXPECT_FALSE(view().fn(SaleFn::FinishPrint).visible);
    EXPECT_FALSE(view().fn(SaleFn::FinishNoSlip).enabled);
    EXPECT_TRUE(view().fn(SaleFn::SelectDebtor).visible) << "the cash account may still be changed";
    EXPECT_EQ(view().Focus, CaptureFocus::Code);
    EXPECT_DOUBLE_EQ(entry().sMaxAllowedQty, 999);
}

// A return starts through the same path but with its own document type and the credit side, and
// the surcharge and delivery functions are hidden.
TEST_F(SaleCapture, ReturnsAreRedAndOfferNoCharges)
{
    startSale(TSaleStart::CashReturn);
    EXPECT_EQ(header().TxTp, QStringLiteral("POSCSR"));
    EXPECT_EQ(header().DrCr, QStringLiteral("C"));
    EXPECT_EQ(view().TotalColour, QStringLiteral("#FF0000"));
    EXPECT_EQ(view().FinishCaption, QStringLiteral("Complete Return"));
    EXPECT_EQ(view().FinishNoSlipCaption, QStringLiteral("Complete No/Slip"));
    EXPECT_FALSE(view().fn(SaleFn::Surcharge).visible);
    EXPECT_FALSE(view().fn(SaleFn::DeliveryCharge).visible);
}

// One row of the limit table. The name becomes part of the test's name, so it must consist of
// letters and digits without spaces. The limit is given as text because that is how the parameter
// is stored, which allows blank and non-numeric values.
struct LimitCase {
    const char* name;
    const char* user59;
    double limit;
};
class QuantityLimit : public SaleCapture, public ::testing::WithParamInterface<LimitCase> {};

// The parameter must be set before the sale starts, as the limit is checked straight after. "25"
// gives 25, while "0", "-3", a blank and "ten" all give 9999999, so a bad setting never blocks
// every quantity.
TEST_P(QuantityLimit, ALimitThatIsNotAboveZeroMeansNoLimit)
{
    userParam(59, QString::fromLatin1(GetParam().user59));
    startSale();
    EXPECT_DOUBLE_EQ(entry().sMaxAllowedQty, GetParam().limit);
}
INSTANTIATE_TEST_SUITE_P(Limits, QuantityLimit,
                         ::testing::Values(LimitCase{"Set", "25", 25}, LimitCase{"Zero", "0", 9999999},
                                           LimitCase{"Negative", "-3", 9999999}, LimitCase{"Blank", "", 9999999},
                                           LimitCase{"NotANumber", "ten", 9999999}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rights must open the price and quantity fields for one line and then vanish. Both the view
// and SuperParamList are checked, since a read-only field alone would not show that the borrowed
// parameters were dropped.
TEST_F(SaleCapture, SupervisorRightsLastForOneLine)
{
    startSale();
    EXPECT_TRUE(view().Price.readOnly) << "the cashier may not type prices";
    supervisorAnswers();
    entry().Supervisor();
    EXPECT_EQ(view().SupervisorCaption, QStringLiteral("Supervisor OFF"));
    EXPECT_FALSE(view().Price.readOnly);
    EXPECT_FALSE(view().Quantity.readOnly);
    EXPECT_EQ(entry().sLastField, 2);

    // The supervisor's line: code, quantity, then a price of his own.
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(view().Focus, CaptureFocus::Quantity);
    typeQuantity(2);
    // The price is put in before the field is entered and confirmed. The line then carries 9.5 in
    // place of the item's usual 11.5.
    view().Price.value = 9.50;
    entry().PriceFieldEntered();
    entry().PriceEnter();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 2 9.5")});
    // ... and the next line is the cashier's again.
    EXPECT_EQ(view().SupervisorCaption, QStringLiteral("SUPERVISOR"));
    EXPECT_TRUE(view().Price.readOnly);
    EXPECT_TRUE(Glob().SuperParamList.isEmpty());
}

// Takes the rights three times and ends them in three ways: a reset, closing the function menu,
// and a second press of the supervisor button. One supervisorAnswers call serves every request
// here.
TEST_F(SaleCapture, SupervisorRightsEndWithResetScansAndWithAClosedPanel)
{
    startSale();
    supervisorAnswers();
    entry().Supervisor();
    ASSERT_FALSE(view().Price.readOnly);
    entry().ResetScans();
    EXPECT_TRUE(view().Price.readOnly);
    EXPECT_TRUE(Glob().SuperAccessList.isEmpty());

    entry().Supervisor();
    ASSERT_FALSE(view().Price.readOnly);
    entry().FunctionMenu();
    entry().CloseFunctionMenu();
    EXPECT_TRUE(view().Price.readOnly);

    entry().Supervisor();
    entry().Supervisor(); // "Supervisor OFF"
    EXPECT_TRUE(view().Price.readOnly);
    EXPECT_EQ(view().SupervisorCaption, QStringLiteral("SUPERVISOR"));
}

// The Esc that closed a dialog stays the dialog's: the next Esc is the cashier's and answers
// at once (a held Esc is dropped by the screen, test_sales_every_key).
TEST_F(SaleCapture, EscRightAfterADialogAnswersAtOnce)
{
    userParam(40, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("NOSUCH"));
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-015")});
    entry().Abort();
    EXPECT_TRUE(closed());
    EXPECT_EQ(view().CloseResult, QStringLiteral("ABORT"));
}

// The layout mode is set before the sale starts. On this layout the first Esc only moves from the
// code field to the grid, whose current line fills the description and price; the second Esc asks
// the question and closes.
TEST_F(SaleCapture, EscInTheCodeFieldGoesToTheGridOnTheKeyboardLayout)
{
    Glob().LayoutMode = QStringLiteral("K");
    userParam(14, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    ASSERT_EQ(lineCount(), 1);
    // The focus is set by hand so that the test does not depend on where the scan left it.
    view().Focus = CaptureFocus::Code;
    entry().Abort();
    EXPECT_FALSE(closed());
    EXPECT_EQ(view().Focus, CaptureFocus::Grid);
    EXPECT_EQ(view().Description, QStringLiteral("Fresh Milk 1L"));
    EXPECT_EQ(view().BannerPrice, QStringLiteral("11.50"));

    dialogs.answerNext(true);
    entry().Abort();
    EXPECT_TRUE(closed());
}

// A "no" must leave the counter as it was. After the "yes" there is one void for the sale: two
// detail rows for the two lines, one header row and one request to the server.
TEST_F(SaleCapture, AbortWithUser14AsksTheCashierAndRecordsTheVoids)
{
    userParam(14, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    const int before = voidCount();

    dialogs.answerNext(false);
    entry().Abort();
    EXPECT_FALSE(closed());
    const ShownDialog* asked = ScriptedDialogs::last(QStringLiteral("TfrmCMN004"));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title, QStringLiteral("ABORT SALE"));
    EXPECT_TRUE(asked->message.contains(QStringLiteral("Abort the Transaction ?")));
    EXPECT_EQ(voidCount(), before);

    dialogs.answerNext(true);
    entry().Abort();
    EXPECT_TRUE(closed());
    EXPECT_EQ(voidCount(), before + 1);
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 2);
    EXPECT_EQ(count(QStringLiteral("POSVoidsHdr")), 1);
    EXPECT_EQ(voidRequests(), 1);
    EXPECT_TRUE(Glob().SuperParamList.isEmpty());
}

// What the sale's tender took at an outside service (its approved in-flight records) is settled
// by the abort that ends it, through each kind's settler, and only once the abort is agreed.
TEST_F(SaleCapture, AnAgreedAbortSettlesWhatTheTenderTookAtTheServices)
{
    userParam(14, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    TInFlightRequest r;
    r.Kind = QStringLiteral("WALLET");
    r.Issuer = QStringLiteral("Celbux");
    r.Reference = QStringLiteral("20260514093000001");
    // Document type and working number come from the open sale's header; they tie the record to
    // this sale.
    r.TxTp = header().TxTp;
    r.TempDocNo = header().TempDocNo;
    r.TranType = QStringLiteral("PAY");
    r.Amount = 11.50;
    r.Status = kInFlightApproved;
    ASSERT_TRUE(sfg_RecordInFlight(r)) << Glob().LastErrorText.toStdString();
    QStringList settled;
    sfg_SetInFlightSettler(r.Kind, [&] {
        settled << QStringLiteral("%1 lines %2").arg(r.Reference).arg(lineCount());
        sfg_ClearInFlight(r.Kind, r.Reference);
    });
    // The settler holds references to locals of this test, so it must be unregistered before they
    // go. The guard is declared after them and therefore runs first, also when an ASSERT leaves
    // the test early.
    const auto restore = qScopeGuard([&] { sfg_SetInFlightSettler(r.Kind, nullptr); });

    dialogs.answerNext(false);
    entry().Abort();
    EXPECT_TRUE(settled.isEmpty()) << "the sale goes on";
    dialogs.answerNext(true);
    entry().Abort();
    EXPECT_TRUE(closed());
    EXPECT_EQ(settled, QStringList{r.Reference + QStringLiteral(" lines 1")});
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

// With parameter 14 at N the cashier's own word is not enough and a supervisor has to sign in. The
// void is still counted, but without branch parameter 135 neither detail rows nor a server request
// are written.
TEST_F(SaleCapture, AbortWithoutUser14NeedsASupervisor)
{
    userParam(14, QStringLiteral("N"));
    exec(QStringLiteral("DELETE FROM SysParameter WHERE ParamNo = 135 AND Branch = ?"), {demo::kBranch});
    Glob().LoginUserCode = QStringLiteral("CASHIER1");
    ASSERT_TRUE(sli_LoadSession());
    // Set again after the session load, so that the value does not depend on what the load brought
    // in for this user.
    userParam(14, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("MILK"));
    const int before = voidCount();

    supervisorAnswers("SUPER1", "wrong");
    entry().Abort();
    EXPECT_FALSE(closed()) << "a refused supervisor leaves the sale open";
    entry().Abort();
    EXPECT_FALSE(closed()) << "the next Esc asks the supervisor again";

    // A fresh script drops the wrong password before the good answers are set.
    screens = ScreenScript();
    supervisorAnswers();
    entry().Abort();
    EXPECT_TRUE(closed());
    EXPECT_EQ(voidCount(), before + 1);
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 0) << "BRANCH 135 is not Y";
    EXPECT_EQ(voidRequests(), 0);
}

// The crate is sold at 5.75 and taken back at 5.75, so two lines remain but the total is 0. It is
// the value that decides, not the number of lines: the abort asks nothing and records no void.
TEST_F(SaleCapture, ASaleWorthNothingClosesWithoutAVoid)
{
    // Keeps the sold and the returned crate on lines of their own, instead of merging 1 and -1.
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    userParam(82, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("CRATE"));
    entry().EmptiesMode();
    scan(QStringLiteral("CRATE"));
    ASSERT_EQ(lines(), (QStringList{QStringLiteral("CRATE 1 5.75"), QStringLiteral("CRATE -1 5.75")}));
    ASSERT_DOUBLE_EQ(header().TotalExcl, 0);
    const int before = voidCount();
    entry().Abort(); // leaves empties mode first
    EXPECT_FALSE(closed());
    entry().Abort();
    EXPECT_TRUE(closed());
    EXPECT_EQ(voidCount(), before);
    EXPECT_EQ(count(QStringLiteral("POSVoidsDet")), 0);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004")), nullptr);
}

TEST_F(SaleCapture, AValueAddedServiceSaleCannotBeAborted)
{
    userParam(14, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    exec(QStringLiteral("UPDATE TempDetails SET SAPDocNo = ?"), {QStringLiteral("NN022NNNNRNNNNNNNNNN")});
    // The mark was written straight to the table, so the grid has to be read again before the sale
    // is recognised by it.
    ASSERT_TRUE(entry().RefreshGrid());
    EXPECT_TRUE(entry().sIsVASSale);
    // An Esc may first leave a mode or a field, as other tests show. Three in a row make sure that
    // a later one does not close the sale either.
    entry().Abort();
    entry().Abort();
    entry().Abort();
    EXPECT_FALSE(closed());
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004")), nullptr);
}

TEST_F(SaleCapture, ResetScanningTakesOffTheChargesWhenTheCashierAgrees)
{
    // These two parameters name the stock codes that count as charges; the items below give those
    // codes a stock record.
    setParam(QStringLiteral("BRANCH"), 138, QStringLiteral("SURCH"));
    setParam(QStringLiteral("BRANCH"), 139, QStringLiteral("DELIV"));
    item("SURCH", "", "Surcharge", 1, 0, {{"StockType", "M"}});
    item("DELIV", "", "Delivery", 1, 0, {{"StockType", "M"}});
    startSale();
    scan(QStringLiteral("MILK"));
    // Copies the sale's keys from the MILK line, so the new row belongs to the same document. One
    // line exists at this point, so one row is added.
    exec(QStringLiteral(
             "INSERT INTO TempDetails (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, Account, StockCode, Quantity, "
             "LineNo) SELECT CO, Branch, SourceBranch, TillNo, TxTp, DocNo, Account, ?, 1, 90 FROM TempDetails"),
         {QStringLiteral("SURCH")});
    // Two lines exist by now, so the WHERE clause is needed to copy from MILK alone; without it
    // two delivery rows would be added.
    exec(QStringLiteral(
             "INSERT INTO TempDetails (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, Account, StockCode, Quantity, "
             "LineNo) SELECT CO, Branch, SourceBranch, TillNo, TxTp, DocNo, Account, ?, 1, 95 FROM TempDetails "
             "WHERE StockCode = ?"),
         {QStringLiteral("DELIV"), QStringLiteral("MILK")});
    // Sets by hand the state of a sale that has gone on to its totals: discount and charges on the
    // header, and capture stopped.
    header().DocDiscount = 2;
    header().Surcharge = 1.15;
    header().DeliveryCharge = 1.15;
    entry().sStopCapture = true;

    dialogs.answerNext(false);
    entry().ResetScans();
    EXPECT_EQ(lineCount(), 3);
    EXPECT_TRUE(entry().sStopCapture);
    const ShownDialog* asked = ScriptedDialogs::last(QStringLiteral("TfrmCMN004"));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title, QStringLiteral("Resume Sale"));

    // On agreement the two charge lines go and MILK stays. The header amounts must return to zero
    // with them, or the total would still hold charges that have no line.
    dialogs.answerNext(true);
    entry().ResetScans();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 1 11.5")});
    EXPECT_FALSE(entry().sStopCapture);
    EXPECT_DOUBLE_EQ(header().DocDiscount, 0);
    EXPECT_DOUBLE_EQ(header().Surcharge, 0);
    EXPECT_DOUBLE_EQ(header().DeliveryCharge, 0) << "a delivery charge may be added again";
    EXPECT_FALSE(view().TotalsPage);
}

// Separates a silent server from a failed read. With no row for this machine the server shows as
// down but the timer runs on; a row with the current date and time shows it as alive; a missing
// table gives an error and stops the timer, so the error is not repeated at every tick.
TEST_F(SaleCapture, ServerCheckShowsTheServerAndStopsOnAReadError)
{
    startSale();
    entry().ServerCheckTimer();
    EXPECT_FALSE(view().ServerAlive);
    EXPECT_TRUE(view().ServerTimerRunning);
    exec(QStringLiteral("INSERT INTO SysControl (PCName, ServerDate, ServerTime) VALUES (?, ?, ?)"),
         {Glob().MachineName, sfg_DateString(), sfg_TimeString()});
    entry().ServerCheckTimer();
    EXPECT_TRUE(view().ServerAlive);

    exec(QStringLiteral("DROP TABLE SysControl"));
    entry().ServerCheckTimer();
    EXPECT_EQ(errorCodes().last(), QStringLiteral("999-99"));
    EXPECT_FALSE(view().ServerTimerRunning) << "stays stopped until the next sale";
}

// The right is changed in the table before the session is loaded, so that the load picks it up.
// The printer destination is set after the load and before the sale.
TEST_F(SaleCapture, OpenTillDrawKicksTheDrawerWithTheRight)
{
    CapturePrinter printer;
    ASSERT_TRUE(printer.isListening());
    exec(QStringLiteral("UPDATE SYSGrpAccess SET Options = 'Y' WHERE UserGroup = 'CASHIER' AND AccessNo = 532"));
    Glob().LoginUserCode = QStringLiteral("CASHIER1");
    ASSERT_TRUE(sli_LoadSession());
    Glob().SessionPrinter = printer.destination();
    startSale();
    entry().FunctionMenu();
    ASSERT_TRUE(view().FunctionMenu);
    entry().OpenTillDraw();
    EXPECT_FALSE(view().FunctionMenu);
    EXPECT_TRUE(printer.waitForJobs(1));
    EXPECT_TRUE(errorCodes().isEmpty());

    // From here the printer turns jobs away. The same steps must now leave the menu open and name
    // the failed call in the error message.
    printer.refuse();
    entry().FunctionMenu();
    entry().OpenTillDraw();
    EXPECT_TRUE(view().FunctionMenu) << "the menu stays open after a failed kick";
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001")).contains(QStringLiteral("ss_KickDraw")));
}

} // namespace
