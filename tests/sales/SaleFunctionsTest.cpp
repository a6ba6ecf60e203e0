/*
 * Drives a cash sale through the button handlers of the sales entry and of completion, and checks
 * what they leave in the document, the view, the line tables, the dialog log and the print jobs.
 * The fixture installs hooks that answer for the tender, delivery, debtor and price screens, so a
 * test sets the answers, clicks and compares. A test starts its sale with begin(), since the entry
 * and the completion beside it work on that sale. The document, the globals and the installed
 * hooks are shared beyond the fixture, so tear-down removes hooks that point into a finished test.
 * Dialog and hook counts are running totals within a test.
 */
#include "sales/SalesTestEnv.h"

#include "documents/CurrentDocument.h"
#include "sales/ParkImportHooks.h"
#include "sales/SaleFinish.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/RecordingValueAddedServices.h"
#include "support/RefusedWrites.h"
#include "tender/Tender.h"
#include "tender/TenderDispatch.h"
#include "support/EventWait.h"

#include <QElapsedTimer>
#include <chrono>
#include <thread>

using namespace till;
using namespace till::test;

namespace {

// The loyalty card capture the sale opens: counted, and answered with a card or cancelled.
class CardCapture : public TTenderLoyaltyScreens {
public:
    int shown = 0;
    bool authenticate = false;
    // The remaining screens return empty answers, because the tests here look at the member
    // capture alone.
    TWalletAnswer OpenWalletPayment(const QString&, const QString&, double) override { return {}; }
    TRedeemAnswer RedeemVouchers(double, double, double) override { return {}; }
    TSaveChangeAnswer SaveYourChange(double, double) override { return {}; }
    TPayloadAnswer ReverseRedemption(const TRedeemReversalRequest&) override { return {}; }
    bool AuthenticateMember() override
    {
        // Counted before the decision, so a cancelled capture counts as shown too.
        ++shown;
        if (!authenticate)
            return false;
        // The card goes straight onto the current document. A later debtor choice finds it there
        // and does not open the capture again.
        CurrentDocument().Loyalty.CardholderNumber() = QStringLiteral("6001000099887");
        CurrentDocument().Loyalty.CardholderName() = QStringLiteral("Sipho N");
        return true;
    }
};

// The functions of the sales screen on a cash sale of the demo till: its charges, debtor and
// salesrep, the viewers, re-print, grid and the hooks of other units. The dialogs they open
// are answered through the screen hooks; completion runs with the tender unit taking cash and
// the slip going to a printer on 127.0.0.1.
class SaleFunctions : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        // The destination below belongs to a listening printer. If it is not listening, GoogleTest
        // skips the test body but still runs TearDown, which therefore has to cope with a sale
        // that was not begun.
        ASSERT_TRUE(printer.isListening());
        Glob().SessionPrinter = printer.destination();
        Glob().SaleSlipForm = QStringLiteral("SLIP1");
        Glob().SessionCashupNo = 7;
        userParam(20, "R"); // both finish buttons
        // Granted here so that the functions are open by default; a test takes a right back by
        // calling access() again with another value.
        for (int right : {64, 81, 82, 529, 530})
            access(right, "Y");
        // Ten percent on the total excluding VAT; the delivery item's own price is 40.00 incl.
        item("SURCH", "", "Surcharge", 1.00, 0, {{"CustomsRate", 10}, {"StockType", "M"}, {"SellBelowCost", "Y"}});
        // The price is kept without VAT: 40.00 / 1.15 is about 34.78, which comes back to 40.00
        // with 15 percent VAT.
        item("DELIV", "", "Delivery", 40.00 / 1.15, 0, {{"StockType", "M"}, {"SellBelowCost", "Y"}});
        // These two branch parameters hold the stock codes of the charge items. The handlers find
        // the items through them, so blanking one makes its charge unavailable.
        setParam(QStringLiteral("BRANCH"), 138, QStringLiteral("SURCH"));
        setParam(QStringLiteral("BRANCH"), 139, QStringLiteral("DELIV"));
        TSaleFinishHooks finishHooks;
        // Takes the place of the tender dialog: enters 500 in cash, leaves the field as a cashier
        // would, accepts, and hands back the tender's own result. 500 covers the totals completed
        // here, the largest being 66.50. The tender is local, so a second completion starts with a
        // fresh one.
        finishHooks.runTender = [this] {
            ++tenders;
            TTender t;
            t.show();
            t.setAmount(TenderField::Cash, 500);
            t.leaveField(TenderField::Cash, true);
            t.accept();
            return TTenderOutcome{t.xReturn, t.xParkSale};
        };
        ssl_SetSaleFinishHooks(finishHooks);
        // Starts from the hooks already installed and replaces three, so that the others stay in
        // force.
        TSalesScreenHooks hooks = ssl_SalesScreenHooks();
        hooks.deliveryCharge = [this] {
            ++deliveryDialogs;
            return deliveryAnswer;
        };
        hooks.pickDebtor = [this] {
            ++pickers;
            return debtorAnswer;
        };
        hooks.viewPriceGrid = [this](const TPriceGridItemView& item) { viewed << item; };
        ssl_SetSalesScreenHooks(hooks);
    }
    void TearDown() override
    {
        // The finish hook captures this fixture, and park hooks and loyalty screens set by tests
        // refer to locals of the test body. They are taken out here so that no later sale calls
        // into objects that are gone.
        ssl_SetSaleFinishHooks({});
        ssl_SetParkImportHooks({});
        tender_SetLoyaltyScreens(nullptr);
        // Completion was built on the base fixture's entry, so it goes before the base is torn
        // down.
        m_finish.reset();
        SalesTest::TearDown();
    }
    // Changes the rule in place when the right is already listed and appends it otherwise. Without
    // the search, a second call such as 529 from "Y" to "N" would leave two rules for one right.
    static void access(int no, const char* value)
    {
        auto& list = Glob().UserAccessList;
        for (TAccessRule& r : list)
            if (r.ModCode == QLatin1String("TIL") && r.AccessNo == no) {
                r.AccessValue = QString::fromLatin1(value);
                return;
            }
        list.append(TAccessRule{QStringLiteral("TIL"), no, QString::fromLatin1(value), QString()});
    }
    // The sale begun, with completion beside its entry as on the screen.
    TSalesEntry& begin()
    {
        // The sale is started first, because completion is then constructed on its entry.
        startSale();
        m_finish = std::make_unique<TSaleFinish>(entry());
        return entry();
    }
    // Needs begin() first; until then the pointer is empty.
    TSaleFinish& finish() { return *m_finish; }
    // Counts the yes/no questions (TfrmCMN004) in the dialog log. The log is not emptied between
    // clicks, so a test that declines once and accepts once expects 2.
    int questions() const
    {
        int n = 0;
        for (const ShownDialog& d : sfg_DialogLog())
            n += d.form == QLatin1String("TfrmCMN004");
        return n;
    }
    // Decodes the jobs received so far, in order, into one list of lines. Reprints and ordinary
    // slips are mixed in it.
    QStringList printedText()
    {
        QStringList lines;
        for (const QByteArray& job : printer.jobs())
            lines << sfgt_ReadEscPos(job).lines();
        return lines;
    }
    // Polls for the text, since the slip reaches the printer some time after the click returns.
    // The jobs are decoded afresh on each pass, and the text is looked for before the clock, so
    // even a timeout of 0 makes one attempt.
    bool printed(const QString& text, int timeoutMs = kEventWaitMs)
    {
        QElapsedTimer t;
        t.start();
        while (!printedText().join(QLatin1Char('\n')).contains(text)) {
            if (t.elapsed() > timeoutMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Reads the lines of a completed document back from DOCDetails as "code price", for example
    // "DELIV 55". A query that cannot be opened is recorded as a test failure and gives an empty
    // list.
    QStringList stored(const QString& docNo)
    {
        QStringList out;
        TillQuery q(QStringLiteral("SELECT StockCode, PriceIncl FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"),
                    {docNo});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            out << q.str(QStringLiteral("StockCode")) + QLatin1Char(' ') + number(q.toDbl(QStringLiteral("PriceIncl")));
        return out;
    }

    CapturePrinter printer;
    int tenders = 0;
    int deliveryDialogs = 0;
    // Matches the item's own price, so a test that wants to see the dialog's amount used has to
    // set a different one.
    TDeliveryChargeResult deliveryAnswer{QStringLiteral("OK"), 40};
    int pickers = 0;
    // The picker is cancelled unless a test sets a debtor.
    TDebtorPick debtorAnswer{QStringLiteral("CANCEL"), QString(), QString()};
    QList<TPriceGridItemView> viewed;

private:
    // Empty until begin() fills it.
    std::unique_ptr<TSaleFinish> m_finish;
};

// ---- surcharge and delivery charge ----

TEST_F(SaleFunctions, ChargesDoNothingOnADocumentWithoutATotal)
{
    // With nothing scanned the total is zero, and both handlers have to return before they ask a
    // question or open a dialog.
    begin();
    entry().btnSurchargeClick();
    entry().btnDeliveryChargeClick();
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(deliveryDialogs, 0);
    EXPECT_EQ(lineCount(), 0);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(SaleFunctions, ASurchargeIsAddedOnceAndStartsCompletion)
{
    begin();
    int finishes = 0;
    // Counting in place of finishing keeps the sale open, so its lines can still be read from
    // TempDetails.
    entry().clickFinish = [&finishes] { ++finishes; };
    scan(QStringLiteral("MILK"));
    // Read before the surcharge is added, because the surcharge line raises the total itself.
    const double excl = CurrentDocument().Header.TotalExcl;
    ASSERT_GT(excl, 0);

    dialogs.answerNext(false);
    entry().btnSurchargeClick();
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004"))->title, QStringLiteral("Apply Surcharge"));
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN004")), QStringLiteral("\nApply a Surcharge"));
    EXPECT_EQ(lineCount(), 1) << "declined";

    dialogs.answerNext(true);
    entry().btnSurchargeClick();
    // MILK at 11.50 including VAT is 10.00 without it, so a rate of 10 percent gives 1.00. The
    // line and the header must both carry that rounded amount.
    EXPECT_EQ(dbl(QStringLiteral("SELECT PriceExcl FROM TempDetails WHERE StockCode = 'SURCH'")),
              sfg_RoundValue(2, excl / 10));
    EXPECT_EQ(CurrentDocument().Header.Surcharge, sfg_RoundValue(2, excl / 10));
    EXPECT_TRUE(entry().sStopCapture);
    EXPECT_TRUE(view().TotalsPage);
    EXPECT_EQ(finishes, 1);

    // The surcharge is already on the document, so this click must end before the question. The
    // count stays at 2, one declined and one accepted.
    entry().btnSurchargeClick();
    EXPECT_EQ(questions(), 2) << "no second surcharge is offered";
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 2);
    EXPECT_TRUE(errorCodes().isEmpty());
}

// One row for a charge whose stock item is not configured: the branch parameter to blank, the
// button to press, and the code, message and routine expected in the error dialog.
struct MissingCharge {
    const char* name;
    int branchParam;
    bool delivery;
    const char* code;
    const char* message;
    const char* routine;
};

class MissingChargeItem : public SaleFunctions, public ::testing::WithParamInterface<MissingCharge> {};

TEST_P(MissingChargeItem, IsRefusedWithItsParameterNamed)
{
    const MissingCharge& c = GetParam();
    // Overwrites the stock code that SetUp stored, before the sale begins.
    setParam(QStringLiteral("BRANCH"), c.branchParam, QString());
    begin();
    scan(QStringLiteral("MILK"));
    c.delivery ? entry().btnDeliveryChargeClick() : entry().btnSurchargeClick();
    ASSERT_EQ(errorCodes(), QStringList{QString::fromLatin1(c.code)});
    const ShownDialog* e = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    EXPECT_EQ(e->message, QStringLiteral("\n") + QString::fromLatin1(c.message));
    EXPECT_EQ(e->routine, QString::fromLatin1(c.routine));
    // The cashier's message names the missing item, while the log text names the parameter to be
    // set, such as "Branch Parameter [138]".
    EXPECT_EQ(e->logMessage, QStringLiteral("Branch Parameter [%1]").arg(c.branchParam));
    // The missing item has to be noticed before the cashier is asked anything, and the sale keeps
    // its one line.
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(deliveryDialogs, 0);
    EXPECT_EQ(lineCount(), 1);
}

// The last argument builds the test's name from the row. GoogleTest needs these names to be unique
// and free of spaces and punctuation, which is why the rows carry a single plain word.
INSTANTIATE_TEST_SUITE_P(Charges, MissingChargeItem,
                         ::testing::Values(MissingCharge{"Surcharge", 138, false, "002T-033",
                                                         "Surcharge Stock Item NOT DEFINED", "btnSurcharge"},
                                           MissingCharge{"Delivery", 139, true, "002T-034",
                                                         "Delivery Charge Stock Item NOT DEFINED",
                                                         "btnDeliveryCharge"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleFunctions, ASurchargeItemWithoutARateSaysSoAndCanBeTriedAgain)
{
    // Takes away the 10 percent that SetUp stored; the item itself still exists, so this is a
    // different case from a missing one.
    exec(QStringLiteral("UPDATE STKMaster SET CustomsRate = 0 WHERE StockCode = 'SURCH'"));
    begin();
    int finishes = 0;
    entry().clickFinish = [&finishes] { ++finishes; };
    scan(QStringLiteral("MILK"));
    dialogs.answerNext(true);
    entry().btnSurchargeClick();
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN005")), QStringLiteral("\nSurcharge Rate NOT Set "));
    EXPECT_EQ(lineCount(), 1);
    EXPECT_EQ(CurrentDocument().Header.Surcharge, 0);
    EXPECT_FALSE(entry().sStopCapture);
    EXPECT_EQ(finishes, 0);
    // A refused rate leaves no surcharge on the header, which is what lets the question come up a
    // second time.
    dialogs.answerNext(false);
    entry().btnSurchargeClick();
    EXPECT_EQ(questions(), 2) << "offered again";
}

TEST_F(SaleFunctions, ADeliveryChargeIsAddedAndTheSaleCompleted)
{
    begin();
    scan(QStringLiteral("MILK"));
    // Kept because completion moves on to a new sale with another temporary number.
    const QString tempDocNo = CurrentDocument().Header.TempDocNo;
    // Differs from the item's price of 40, so the stored line shows that the dialog's amount was
    // used.
    deliveryAnswer = {QStringLiteral("OK"), 55.00};
    // clickFinish is left as it is here, so this one click runs the whole way: dialog, charge
    // line, tender, storing the document and starting the next sale.
    entry().btnDeliveryChargeClick();
    EXPECT_EQ(deliveryDialogs, 1);
    EXPECT_EQ(tenders, 1) << "completion started by the visible finish button";
    ASSERT_FALSE(Glob().LastDocNo.isEmpty());
    EXPECT_EQ(stored(Glob().LastDocNo), (QStringList{QStringLiteral("MILK 11.5"), QStringLiteral("DELIV 55")}));
    EXPECT_NE(CurrentDocument().Header.TempDocNo, tempDocNo) << "the next customer's sale";
    EXPECT_EQ(CurrentDocument().Header.DeliveryCharge, 0);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(SaleFunctions, NoSecondDeliveryChargeUntilResetScanningTakesTheFirstAway)
{
    begin();
    // Completion is replaced by nothing, otherwise the first charge would finish the sale and
    // leave nothing to reset.
    entry().clickFinish = [] {};
    scan(QStringLiteral("MILK"));
    entry().btnDeliveryChargeClick();
    ASSERT_EQ(lines(), (QStringList{QStringLiteral("MILK 1 11.5"), QStringLiteral("DELIV 1 40")}));
    EXPECT_EQ(CurrentDocument().Header.DeliveryCharge, 40);

    entry().btnDeliveryChargeClick();
    EXPECT_EQ(deliveryDialogs, 1) << "a second charge is not offered";
    EXPECT_EQ(lineCount(), 2);

    // Answers the question that resetting the scans asks. The reset removes the charge line and
    // its header amount and lets scanning go on, so the next click opens the dialog again.
    dialogs.answerNext(true);
    entry().ResetScans();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 1 11.5")});
    EXPECT_FALSE(entry().sStopCapture);
    entry().btnDeliveryChargeClick();
    EXPECT_EQ(deliveryDialogs, 2);
    // MILK and the new charge: the first DELIV line has not come back.
    EXPECT_EQ(lineCount(), 2);
}

TEST_F(SaleFunctions, ADeliveryDialogThatCouldNotReadItsPriceAddsNothing)
{
    begin();
    int finishes = 0;
    entry().clickFinish = [&finishes] { ++finishes; };
    scan(QStringLiteral("MILK"));
    // Both answers carry the amount 40, so the result text alone must decide that nothing is
    // added.
    for (const char* answer : {"START", "CANCEL"}) {
        deliveryAnswer = {QString::fromLatin1(answer), 40};
        entry().btnDeliveryChargeClick();
    }
    EXPECT_EQ(deliveryDialogs, 2);
    EXPECT_EQ(lineCount(), 1);
    EXPECT_EQ(CurrentDocument().Header.DeliveryCharge, 0);
    EXPECT_FALSE(entry().sStopCapture);
    EXPECT_EQ(finishes, 0);
}

TEST_F(SaleFunctions, ANegativeDeliveryChargeIsTakenAndNotOfferedAgain)
{
    begin();
    entry().clickFinish = [] {};
    scan(QStringLiteral("BREAD"));
    // A negative amount has to count as a charge already given. A check for amounts above zero
    // would miss -5.75 and offer the dialog again.
    deliveryAnswer = {QStringLiteral("OK"), -5.75};
    entry().btnDeliveryChargeClick();
    EXPECT_EQ(dbl(QStringLiteral("SELECT PriceIncl FROM TempDetails WHERE StockCode = 'DELIV'")), -5.75);
    EXPECT_EQ(CurrentDocument().Header.DeliveryCharge, -5.75);
    entry().btnDeliveryChargeClick();
    EXPECT_EQ(deliveryDialogs, 1);
}

TEST_F(SaleFunctions, AnAppliedDocumentDiscountStopsCaptureAndACancelledOneLeavesNone)
{
    QList<TDocDiscountInput> asked;
    TDocDiscountResult answer{QStringLiteral("OK"), 0, 11.50, 1.50, 0, 0};
    TSalesScreenHooks hooks = ssl_SalesScreenHooks();
    // Captures by reference: the inputs collect in asked, and changing answer later changes the
    // next reply without installing the hook again.
    hooks.documentDiscount = [&](const TDocDiscountInput& input) {
        asked << input;
        return answer;
    };
    ssl_SetSalesScreenHooks(hooks);
    begin();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    scan(QStringLiteral("BREAD"));
    // A reference to the live header, so the checks further down see the values after each click.
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // MILK gives 11.50 and the two BREAD 46.00. At 15 percent VAT, 57.50 splits into 50.00 and
    // 7.50, the figures the dialog should be given.
    ASSERT_EQ(h.TotalIncl, 57.50);

    entry().btnDocDiscountClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Total, 57.50);
    EXPECT_EQ(asked[0].VATTotal, 7.50);
    EXPECT_EQ(asked[0].SubTotal, 50.00);
    EXPECT_EQ(asked[0].TxTp, QStringLiteral("POSCSH"));
    EXPECT_EQ(h.DocDiscount, 11.50);
    EXPECT_EQ(h.DocDiscVAT, 1.50);
    // 57.50 less the discount of 11.50; the VAT inside that discount is 11.50 x 15 / 115 = 1.50.
    EXPECT_EQ(h.TotalIncl, 46.00);
    EXPECT_TRUE(entry().sStopCapture);
    EXPECT_TRUE(view().TotalsPage);

    // Asked again, the dialog sees the totals without the earlier discount.
    answer = TDocDiscountResult{QStringLiteral("CANCEL"), 0, 5, 1, 0, 0};
    // The cancelled result still carries 5 and 1. Neither may reach the header, and the earlier
    // 11.50 goes as well, so the total is back at 57.50 and capture is open again.
    entry().btnDocDiscountClick();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].Total, 57.50);
    EXPECT_EQ(h.DocDiscount, 0);
    EXPECT_EQ(h.DocDiscVAT, 0);
    EXPECT_EQ(h.TotalIncl, 57.50);
    EXPECT_FALSE(entry().sStopCapture);
    EXPECT_FALSE(view().TotalsPage);
    EXPECT_TRUE(view().ServerTimerRunning);
}

// ---- debtor and salesrep ----

TEST_F(SaleFunctions, ADebtorThatIsNotChosenOrNotFoundChangesNothing)
{
    begin();
    // Opened first, so that the test can tell a menu that stays open from one that was closed all
    // along.
    entry().FunctionMenu();
    const QString banner = view().Customer;
    const QString account = CurrentDocument().Header.Account;
    for (const TDebtorPick& pick :
         {TDebtorPick{QStringLiteral("CANCEL"), QString(), QString()},
          TDebtorPick{QStringLiteral("GONE - Nobody"), QStringLiteral("GONE"), QStringLiteral("Nobody")}}) {
        // The first pick is cancelled in the dialog; the second names an account that cannot be
        // found. Both end without an error and leave the account and the banner as they were.
        debtorAnswer = pick;
        entry().btnSelectDebtorClick();
        EXPECT_EQ(CurrentDocument().Header.Account, account);
        EXPECT_EQ(view().Customer, banner);
        EXPECT_TRUE(view().FunctionMenu) << "the menu stays open";
    }
    EXPECT_EQ(pickers, 2);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(SaleFunctions, AChosenDebtorBecomesTheCustomerAndClosesTheMenu)
{
    begin();
    entry().FunctionMenu();
    // The pick's first text is what the picker returns, "CANCEL" or the chosen row; the account
    // and the name follow it separately.
    debtorAnswer = {QStringLiteral("SCHOOL1 - Hillside Primary School"), QStringLiteral("SCHOOL1"),
                    QStringLiteral("Hillside Primary School")};
    entry().btnSelectDebtorClick();
    EXPECT_EQ(CurrentDocument().Header.Account, QStringLiteral("SCHOOL1"));
    EXPECT_EQ(view().Customer, QStringLiteral("[SCHOOL1] - Hillside Primary School"));
    // Promotions have their own copy of the account, which must follow the document's.
    EXPECT_EQ(Glob().VarPromoAccount, QStringLiteral("SCHOOL1"));
    EXPECT_FALSE(view().FunctionMenu);
    EXPECT_EQ(view().Focus, CaptureFocus::Code);
}

TEST_F(SaleFunctions, TheLoyaltyCaptureOpensForADebtorWithoutACardWhenThePlatformIsOn)
{
    CardCapture capture;
    tender_SetLoyaltyScreens(&capture);
    begin();
    debtorAnswer = {QStringLiteral("SCHOOL1 - Hillside Primary School"), QStringLiteral("SCHOOL1"),
                    QStringLiteral("Hillside Primary School")};
    // The debtor is taken, but the capture stays closed while the parameter is not Y.
    entry().btnSelectDebtorClick();
    EXPECT_EQ(capture.shown, 0) << "CO 93 is not Y";

    // Set in the middle of the sale and still effective on the next click.
    setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
    capture.authenticate = true;
    entry().btnSelectDebtorClick();
    EXPECT_EQ(capture.shown, 1);
    EXPECT_EQ(view().Customer, QStringLiteral("[SCHOOL1] - Hillside Primary School *Zuridude Rewards Member* Sipho N"));

    // With a card on the sale, choosing again asks for none.
    entry().btnSelectDebtorClick();
    EXPECT_EQ(capture.shown, 1);
}

TEST_F(SaleFunctions, SelectDebtorWithoutTheRightOpensNoPicker)
{
    begin();
    // Withdraws the right that SetUp granted. The sale is already running, so the click itself
    // must check it.
    access(529, "N");
    entry().btnSelectDebtorClick();
    EXPECT_EQ(pickers, 0);
    EXPECT_TRUE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN007")))
        << ScriptedDialogs::forms().join(',').toStdString();
}

TEST_F(SaleFunctions, TheSalesrepChosenFromThePickerGoesOnTheDocument)
{
    // Two salesreps of the till's own branch and one of branch 002, who must not be offered.
    insert("SysSalesReps", {{"CO", "01"}, {"Branch", "001"}, {"RepCode", "07"}, {"RepName", "Anna Zulu"}});
    insert("SysSalesReps", {{"CO", "01"}, {"Branch", "001"}, {"RepCode", "09"}, {"RepName", "Zed Abrahams"}});
    insert("SysSalesReps", {{"CO", "01"}, {"Branch", "002"}, {"RepCode", "11"}, {"RepName", "Other Branch"}});
    begin();
    entry().FunctionMenu();
    entry().btnSelectSalesrepClick();
    ASSERT_TRUE(view().SalesrepPicker);
    EXPECT_EQ(view().FunctionMenuWidth, 600);
    // The other function is disabled while the picker is open, and cancelling brings the menu back
    // at its former width.
    EXPECT_FALSE(view().fn(SaleFn::SelectDebtor).enabled);
    QStringList names;
    for (const auto& [name, code] : view().SalesrepRows)
        names << name + QLatin1Char('/') + code;
    // Sorted by name, not by code: House Account/01 comes from the data the base fixture provides
    // and stands between the two added here.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Anna Zulu/07"), QStringLiteral("House Account/01"),
                                  QStringLiteral("Zed Abrahams/09")}));

    entry().btnRepCancelClick();
    EXPECT_FALSE(view().SalesrepPicker);
    EXPECT_EQ(view().FunctionMenuWidth, 230);
    EXPECT_TRUE(view().FunctionMenu);

    entry().btnSelectSalesrepClick();
    // Rows count from 0, so 2 is Zed Abrahams in the list checked above.
    view().SalesrepRow = 2;
    entry().btnRepSelectClick();
    EXPECT_EQ(CurrentDocument().Header.SalesRep, QStringLiteral("09"));
    EXPECT_EQ(view().SalesrepLine, QStringLiteral("Salesrep  :  [09] - Zed Abrahams"));
    EXPECT_FALSE(view().FunctionMenu);
    EXPECT_TRUE(view().fn(SaleFn::SelectSalesrep).enabled);

    // The lines carry the document's salesrep once they are numbered.
    scan(QStringLiteral("MILK"));
    entry().acRenumLinesExecute();
    EXPECT_EQ(column(QStringLiteral("SELECT Salesrep FROM TempDetails")), QStringList{QStringLiteral("09")});
}

TEST_F(SaleFunctions, AnUnreadableSalesrepTableIsShownAndNoPickerOpens)
{
    begin();
    // Dropped after the sale has begun, so the picker's own query is the one that fails.
    exec(QStringLiteral("DROP TABLE SysSalesReps"));
    entry().btnSelectSalesrepClick();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-047")});
    // Compared by its beginning, because the text after the line break comes from the database.
    EXPECT_TRUE(
        lastMessage(QStringLiteral("TfrmCMN001")).startsWith(QStringLiteral("\nSQL Error reading \"SysSalesRep\".\r")));
    EXPECT_FALSE(view().SalesrepPicker);
}

// ---- viewers, re-print, grid ----

TEST_F(SaleFunctions, ThePriceViewersShowTheCurrentLineOrTheGridRow)
{
    begin();
    // Of the two viewers, the first works from the item on the current line and the second from
    // the selected grid row; with neither present nothing may open.
    entry().acPriceGridExecute();
    entry().acViewPriceGridExecute();
    EXPECT_TRUE(viewed.isEmpty()) << "no current item, no lines";

    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    // Selects the row of MILK although BREAD was scanned last, so the viewer must follow the
    // selection.
    view().CurrentRecId = view().Rows.first().recId;
    entry().acViewPriceGridExecute();
    ASSERT_EQ(viewed.size(), 1);
    EXPECT_EQ(viewed[0].StockCode, QStringLiteral("MILK"));
    EXPECT_EQ(viewed[0].Description1, QStringLiteral("Fresh Milk 1L"));

    // The current line now says BREAD while the grid still points at MILK, which tells the two
    // sources apart.
    CurrentDocument().Line.StockCode = QStringLiteral("BREAD");
    entry().acPriceGridExecute();
    ASSERT_EQ(viewed.size(), 2);
    EXPECT_EQ(viewed[1].StockCode, QStringLiteral("BREAD"));
    EXPECT_TRUE(view().ServerTimerRunning) << "restarted after the viewer";
}

TEST_F(SaleFunctions, ReprintOfTheLastSaleIsMarkedAsAReprint)
{
    begin();
    entry().btnLastPrintClick();
    EXPECT_EQ(questions(), 0) << "nothing completed yet";

    scan(QStringLiteral("MILK"));
    finish().btnCompleteSaleClick();
    const QString docNo = Glob().LastDocNo;
    ASSERT_FALSE(docNo.isEmpty());
    // The original slip has to arrive before the jobs are counted, or its late arrival could pass
    // for the reprint.
    ASSERT_TRUE(printed(docNo));
    const int jobs = int(printer.jobs().size());

    dialogs.answerNext(false);
    entry().btnLastPrintClick();
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN004")),
              QStringLiteral("\nPrint CASH SALE : ") + docNo + QStringLiteral(" ?"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN004"))->title, QStringLiteral("RE-Print Slip"));

    dialogs.answerNext(true);
    entry().btnLastPrintClick();
    // Waits for the mark itself; the document number is no use here, since the first slip already
    // contains it.
    ASSERT_TRUE(printed(QStringLiteral("REPRINT")));
    EXPECT_GT(int(printer.jobs().size()), jobs);

    // The next sale's own slip is not a copy.
    scan(QStringLiteral("BREAD"));
    finish().btnCompleteSaleClick();
    // Once the new number is printed the slip text is there to search. One marked line in all jobs
    // means that the mark did not carry over to the next sale.
    ASSERT_TRUE(printed(Glob().LastDocNo));
    int reprints = 0;
    for (const QString& line : printedText())
        reprints += line.contains(QLatin1String("REPRINT"));
    EXPECT_EQ(reprints, 1);
}

TEST_F(SaleFunctions, AFontSizeThatIsNotAWholeNumberChangesNothing)
{
    begin();
    view().GridFontSize = 10;
    // Five answers are queued: three that are not whole numbers, a cancel, and a valid 14 with
    // spaces around it. The loop uses up the first four and must leave the size at 10.
    for (const char* text : {"12.5", "big", ""})
        dialogs.answerNextText(QString::fromLatin1(text));
    dialogs.cancelNextText();
    dialogs.answerNextText(QStringLiteral(" 14 "));
    for (int i = 0; i < 4; ++i)
        entry().ChangeGridFontSize();
    EXPECT_EQ(view().GridFontSize, 10);
    int warnings = 0;
    for (const ShownDialog& d : sfg_DialogLog())
        warnings += d.form == QLatin1String("TfrmCMN005");
    // The cancel brings no warning, so four attempts give three.
    EXPECT_EQ(warnings, 3);
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN005")), QStringLiteral("\n'' is not a valid integer value"));
    const ShownDialog* asked = ScriptedDialogs::last(QStringLiteral("InputQuery"));
    EXPECT_EQ(asked->title, QStringLiteral("Change Grid Font Size"));
    EXPECT_EQ(asked->message, QStringLiteral("Font Size"));

    // Takes the fifth answer; the spaces around 14 do not make it invalid.
    entry().ChangeGridFontSize();
    EXPECT_EQ(view().GridFontSize, 14);
}

TEST_F(SaleFunctions, RenumberingGivesTheLinesTensAndAFailureIsShown)
{
    begin();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    // Moves the numbers off the tens but keeps their order: 10 would become 31 and 20 would become
    // 61.
    exec(QStringLiteral("UPDATE TempDetails SET LineNo = LineNo * 3 + 1"));
    entry().acRenumLinesExecute();
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(LineNo AS VARCHAR(10)) FROM TempDetails ORDER BY LineNo")),
              (QStringList{QStringLiteral("10"), QStringLiteral("20")}));
    EXPECT_TRUE(view().LineColumnShown);
    EXPECT_TRUE(entry().sTitleLines);
    EXPECT_EQ(view().Focus, CaptureFocus::Grid);

    // 10 and 20 become 15 and 25, which gives the second renumbering something to change.
    exec(QStringLiteral("UPDATE TempDetails SET LineNo = LineNo + 5"));
    // Created after the update above, which it would refuse too. It refuses updates of the lines
    // while it is in scope, so the renumbering fails.
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Update);
    entry().acRenumLinesExecute();
    EXPECT_TRUE(errorCodes().contains(QStringLiteral("002T-045")));
    EXPECT_TRUE(
        lastMessage(QStringLiteral("TfrmCMN001")).startsWith(QStringLiteral("\nFailed to re-number detail lines.\r")));
}

// ---- value-added services, park, recall and import ----

TEST_F(SaleFunctions, TheValueAddedServicesScreenMakesTheSaleAVoucherSale)
{
    // SYS 154 holds the code whose scan opens the services screen instead of adding a line to the
    // sale.
    setParam(QStringLiteral("SYS"), 154, QStringLiteral("WEBVAS"));
    setParam(QStringLiteral("SYS"), 153, QStringLiteral("Y"));
    {
        // Without the bill-payments screen the cashier is told so.
        begin();
        scan(QStringLiteral("WEBVAS"));
        EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN002")),
                  QStringLiteral("Value Added Services is not available in this build."));
        EXPECT_FALSE(entry().sIsVASSale);
    }
    // Created after the first scan, so that scan met no services screen; from here on this object
    // answers and records the calls.
    RecordingValueAddedServices vas;
    vas.answerNext(QStringLiteral("CANCEL"));
    // The code is recognised in lower case as well. A cancelled screen leaves the sale an ordinary
    // one.
    scan(QStringLiteral("webvas"));
    EXPECT_EQ(vas.shownWith, QStringList{QStringLiteral("START")});
    EXPECT_FALSE(entry().sIsVASSale);
    EXPECT_FALSE(view().fn(SaleFn::FinishPrint).visible);

    // Scans a line while the screen is open, so the grid and the line count afterwards show
    // whether that line reached the sale.
    vas.onShow = [this] { scan(QStringLiteral("MILK")); };
    vas.answerNext(QStringLiteral("OK"));
    EXPECT_TRUE(entry().OpenValueAddedServices());
    EXPECT_TRUE(entry().sIsVASSale);
    EXPECT_TRUE(view().fn(SaleFn::FinishPrint).visible);
    EXPECT_TRUE(view().fn(SaleFn::FinishPrint).enabled);
    EXPECT_EQ(view().Rows.size(), 1);
    EXPECT_TRUE(view().ServerTimerRunning);
    EXPECT_EQ(lineCount(), 1);
}

TEST_F(SaleFunctions, ParkRecallAndImportSayTheyAreNotAvailableAndChangeNothing)
{
    // Without their units installed.
    ssl_SetParkImportHooks({});
    begin();
    scan(QStringLiteral("MILK"));
    finish().btnParkSaleClick();
    entry().btnImportParkSaleClick();
    entry().btnImportDocumentClick();
    // Messages are collected in the order shown, so a handler that stays silent or speaks twice
    // makes the list differ.
    QStringList told;
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.form == QLatin1String("TfrmCMN002"))
            told << d.message;
    EXPECT_EQ(told, (QStringList{QStringLiteral("Park this Sale is not available in this build."),
                                 QStringLiteral("Import a Parked Sale is not available in this build."),
                                 QStringLiteral("Import Documents is not available in this build.")}));
    // Parking must notice that the unit is absent before it asks for confirmation.
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(lineCount(), 1);
}

// One way of parking a sale: the settings that steer it, then the number of questions, park calls
// and errors it should lead to.
struct ParkCase {
    const char* name;
    // Value of user parameter 47. With "2" a park slip is printed; the rows with "M" or "m" print
    // none.
    const char* user47;
    bool parkOnly;
    bool vasSale;
    bool parkFails;
    int questions;
    int parks;
    const char* code; // error shown, "" none
    bool slipAsked; // the park slip was printed (here it fails: the park stand-in stores no park)
};

class ParkThisSale : public SaleFunctions, public ::testing::WithParamInterface<ParkCase> {};

TEST_P(ParkThisSale, ParksThroughTheParkUnitAndStartsTheNextSale)
{
    const ParkCase& c = GetParam();
    userParam(47, QString::fromLatin1(c.user47));
    Glob().TillSettings.ParkSalesOnly = c.parkOnly ? QStringLiteral("Y") : QStringLiteral("N");
    int parks = 0;
    TParkImportHooks hooks;
    // A refusal passes its reason through LastErrorText. A success returns a park number and
    // clears the temporary tables, which is why the line count drops to 0.
    hooks.parkSale = [&](QString& parkNo) {
        ++parks;
        if (c.parkFails) {
            Glob().LastErrorText = QStringLiteral("park refused");
            return false;
        }
        parkNo = QStringLiteral("0142");
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        return true;
    };
    ssl_SetParkImportHooks(hooks);
    begin();
    scan(QStringLiteral("MILK"));
    // Set directly, so that the services screen is not needed to get a voucher sale.
    entry().sIsVASSale = c.vasSale;
    const QString tempDocNo = CurrentDocument().Header.TempDocNo;
    // The row for the park-only till asks nothing and leaves this answer unused.
    dialogs.answerNext(true);
    finish().btnParkSaleClick();
    // The voucher row expects one question and no park: that refusal comes after the cashier has
    // confirmed.
    EXPECT_EQ(questions(), c.questions);
    EXPECT_EQ(parks, c.parks);
    EXPECT_EQ(errorCodes().join(','), QString::fromLatin1(c.code));
    // A park that was called but failed counts as not parked: the sale keeps its temporary number
    // and its line.
    const bool parked = c.parks == 1 && !c.parkFails;
    EXPECT_EQ(CurrentDocument().Header.TempDocNo != tempDocNo, parked);
    EXPECT_EQ(lineCount(), parked ? 0 : 1);
    // The slip itself fails here, and its warning quotes the park number, so finding "0142" in
    // quotes shows that the slip was asked for.
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN005")).contains(QLatin1String("\"0142\"")), c.slipAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Park, ParkThisSale,
    ::testing::Values(ParkCase{"NoSlip", "M", false, false, false, 1, 1, "", false},
                      ParkCase{"SlipInMode2", "2", false, false, false, 1, 1, "", true},
                      ParkCase{"ParkOnlyTillAsksNothing", "m", true, false, false, 0, 1, "", false},
                      ParkCase{"AirtimeVouchersAreRefused", "M", false, true, false, 1, 0, "002T-050", false},
                      ParkCase{"AFailedPark", "M", false, false, true, 1, 1, "002T-051", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleFunctions, ARecalledSaleShowsItsCustomerWhenTheLoyaltyPlatformIsOn)
{
    setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
    TParkImportHooks hooks;
    QString pickedDocNo;
    hooks.pickParkedSale = [](QString& txTp, QString& docNo) {
        txTp = QStringLiteral("POSCSH");
        docNo = QStringLiteral("0142");
        return true;
    };
    // The hook below holds this by reference, so changing it later turns the same hook from
    // refusing to succeeding.
    bool fail = true;
    hooks.recallParkedSale = [&](const QString&, const QString& docNo, QString& reason) {
        pickedDocNo = docNo;
        if (fail) {
            // The reason given here is the text the cashier sees in the error dialog.
            reason = QStringLiteral("PARKED SALE NOT FOUND");
            return false;
        }
        // The recalled customer is passed back through these globals, and the banner is built from
        // them.
        Glob().ImportedDocAccount = QStringLiteral("BUILD01");
        Glob().ImportedDocName = QStringLiteral("O'Neill Builders");
        return true;
    };
    ssl_SetParkImportHooks(hooks);
    begin();
    const QString banner = view().Customer;
    entry().btnImportParkSaleClick();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-054")});
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN001")), QStringLiteral("\nPARKED SALE NOT FOUND"));
    EXPECT_EQ(view().Customer, banner);

    // The same button is used again in the same sale, so the earlier failure must not have blocked
    // another attempt.
    fail = false;
    entry().btnImportParkSaleClick();
    EXPECT_EQ(pickedDocNo, QStringLiteral("0142"));
    EXPECT_EQ(view().Customer, QStringLiteral("[BUILD01] - O'Neill Builders"));
    EXPECT_TRUE(view().fn(SaleFn::FinishPrint).visible);
    EXPECT_TRUE(view().ServerTimerRunning);
}

} // namespace
