/*
 * Checks the sale's document discount, price check and delivery charge, first as plain arithmetic
 * and then as modal dialogs on a demo till. The arithmetic tests pass an amount or percentage and
 * a limit straight to sdd_CalculateDocDiscount. The dialog tests register a handler with
 * screens.on before the ssd_Show call, because that call comes back after the dialog has closed.
 * The handler types, clicks and copies label texts into locals, and the expectations after the
 * call compare those locals and the returned result. Parameters, prices and balances must
 * therefore be in place before the show call.
 */
#include "sales/SalesTestEnv.h"

#include "core/screens/TillEditKit.h"
#include "sales/SaleDialogs.h"
#include "sales/screens/SaleDialogKit.h"
#include "sales/screens/SaleDialogScreens.h"
#include "sales/screens/WQM002TA.h"
#include "sales/screens/WQM002TB.h"
#include "sales/screens/WQM002TC.h"
#include "support/FakeTillServer.h"
#include "support/RefusedWrites.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <limits>

using namespace till;
using namespace till::test;

namespace {

// ---- the document discount's arithmetic ----

struct DiscountCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    double amount;
    double percent;
    const char* rule;
    double limitPercent;
    bool ok;
    // An empty text does not mean success: a discount of nothing and a negative amount are refused
    // with no message at all.
    const char* error;
    // Compared when it is above 0, so a 0 here means the amount is not looked at. A refused case
    // can still carry one: 2.01 against a limit of 2.00 is refused, yet Discount holds the 2.01.
    double discount;
};

class DocDiscountArithmetic : public ::testing::TestWithParam<DiscountCase> {};

// A document of 100.00 + 15.00 VAT = 115.00 with a profit of 40.00.
TDocDiscountInput document()
{
    return TDocDiscountInput{QStringLiteral("CASH"), QStringLiteral("POSCSH"), 100, 15, 115, 40};
}

TEST(DocDiscount, TenPercentOf115SplitsItsVatShare)
{
    // The amount is 0, so the percentage counts: 10 % of 115.00 is 11.50. The VAT share of the
    // total is 15 / 115 = 13.04348 %, and that share of 11.50 is 1.50. This leaves 15.00 - 1.50 =
    // 13.50 VAT and 115.00 - 11.50 = 103.50 to pay.
    const TDocDiscountCalc c = sdd_CalculateDocDiscount(document(), 0, 10, TDocDiscountLimit{});
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_DOUBLE_EQ(c.Discount, 11.5);
    EXPECT_DOUBLE_EQ(c.VATRate, 13.04348);
    EXPECT_DOUBLE_EQ(c.NVATTotal, 13.50);
    EXPECT_DOUBLE_EQ(c.DiscVAT, 1.50);
    EXPECT_DOUBLE_EQ(c.NTotal, 103.50);
    EXPECT_DOUBLE_EQ(c.NSubTotal, 100.0) << "the sub-total is shown unchanged";
}

TEST(DocDiscount, ThePercentageIsRoundedToFiveDecimalsBeforeTheVatSplit)
{
    // 1/3 % of 115.00 = 0.383333... -> 0.38333; VAT part 0.05, VAT after 14.95.
    const TDocDiscountCalc c = sdd_CalculateDocDiscount(document(), 0, 1.0 / 3.0, TDocDiscountLimit{});
    ASSERT_TRUE(c.ok);
    EXPECT_DOUBLE_EQ(c.Discount, 0.38333);
    EXPECT_DOUBLE_EQ(c.DiscVAT, 0.05);
    EXPECT_DOUBLE_EQ(c.NVATTotal, 14.95);
}

TEST_P(DocDiscountArithmetic, AppliesOrRefuses)
{
    const DiscountCase& k = GetParam();
    TDocDiscountLimit limit;
    limit.Rule = QString::fromLatin1(k.rule);
    limit.Percent = k.limitPercent;
    const TDocDiscountCalc c = sdd_CalculateDocDiscount(document(), k.amount, k.percent, limit);
    EXPECT_EQ(c.ok, k.ok);
    EXPECT_EQ(c.error, QString::fromLatin1(k.error));
    if (k.discount > 0) {
        EXPECT_DOUBLE_EQ(c.Discount, k.discount);
    }
}

// The total itself cannot be given away: 115 is refused just as 120 % is, which would be 138.00.
// An amount above zero sets the percentage aside, so 20 with 10 % gives 20 and not 11.50. The P
// and D limits are inclusive, and the cases one cent higher pin that edge. NaN, infinity and 1e300
// are refused with a message that tells whether the amount or the percentage was wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocDiscountArithmetic,
    ::testing::Values(DiscountCase{"EqualToTheTotal", 115, 0, "N", 0, false, "Discount Exceeds Document Total", 0},
                      DiscountCase{"AboveTheTotal", 0, 120, "N", 0, false, "Discount Exceeds Document Total", 0},
                      DiscountCase{"AmountWinsOverPercentage", 20, 10, "N", 0, true, "", 20},
                      DiscountCase{"NothingToApply", 0, 0, "N", 0, false, "", 0},
                      DiscountCase{"NegativeAmount", -5, 0, "N", 0, false, "", 0},
                      // Rule P: 5 % of the profit of 40.00 = 2.00.
                      DiscountCase{"ProfitRuleAtItsLimit", 2.00, 0, "P", 5, true, "", 2.00},
                      DiscountCase{"ProfitRuleAboveItsLimit", 2.01, 0, "P", 5, false,
                                   "Document Discount Exceed Maximum Allowed", 2.01},
                      // Rule D: 5 % of the total of 115.00 = 5.75.
                      DiscountCase{"TotalRuleAtItsLimit", 5.75, 0, "D", 5, true, "", 5.75},
                      DiscountCase{"TotalRuleAboveItsLimit", 5.76, 0, "D", 5, false,
                                   "Document Discount Exceed Maximum Allowed", 5.76},
                      DiscountCase{"ZeroPercentageIsNoLimit", 50, 0, "D", 0, true, "", 50},
                      DiscountCase{"OtherRuleIsNoLimit", 50, 0, "X", 5, true, "", 50},
                      DiscountCase{"AmountNotANumber", std::numeric_limits<double>::quiet_NaN(), 0, "N", 0, false,
                                   "The document discount is not a valid amount.", 0},
                      DiscountCase{"AmountInfinite", std::numeric_limits<double>::infinity(), 0, "N", 0, false,
                                   "The document discount is not a valid amount.", 0},
                      DiscountCase{
                          "AmountBeyondTheColumns", 1e300, 0, "N", 0, false,
                          "The document discount exceeds the largest amount the till can keep, 9999999999999.99.", 0},
                      DiscountCase{"PercentageNotANumber", 0, std::numeric_limits<double>::quiet_NaN(), "N", 0, false,
                                   "The discount percentage is not a valid amount.", 0},
                      DiscountCase{"PercentageInfinite", 0, -std::numeric_limits<double>::infinity(), "N", 0, false,
                                   "The discount percentage is not a valid amount.", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the three dialogs on the demo till ----

class SaleDialogs : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        // Has a cost of 0 and gets no balance row, which the price check test for a zero cost
        // relies on.
        item("NOCOST", "", "Free Sample", 4.00, 0);
        setParam(QStringLiteral("CO"), 33, QStringLiteral("01"));
    }
    // Empties the field first, so that the typed keys replace the proposed value and are not added
    // to it. Real key clicks are used, so the field sees the text as a cashier would enter it.
    static void typeNumber(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }
    // A shortcut key: shortcuts answer in the active window only and click their button a
    // moment later, which closes the dialog.
    static void pressKey(QDialog& f, QWidget* w, Qt::Key key)
    {
        // The window has to be active before the key is sent. If it does not become active, the
        // assertion leaves this helper without pressing anything, and the handler that called it
        // goes on. The last wait gives the delayed button click up to 2000 ms to close the dialog.
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f, till::test::kEventWaitMs));
        QTest::keyClick(w, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.isVisible(); }, 2000));
    }
    // The dialogs put their refusals in this panel, so the tests read messages here that do not
    // come up as a window.
    static QString panel(ui::TillStatusBar* bar) { return bar->panelText(1); }
    int trigs(const QString& txTp)
    {
        return column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {txTp}).value(0).toInt();
    }
};

TEST_F(SaleDialogs, DocumentDiscountShowsTheLimitAndHandsBackTheTotalsShown)
{
    // Together these give the label D/10: 10 % of the document's total, so at most 11.50 on
    // 115.00.
    userParam(65, QStringLiteral("D"));
    userParam(64, QStringLiteral("10"));
    QString rule, current, refusal;
    bool openAfterRefusal = false;
    screens.on<TfrmWQM002TA>([&](TfrmWQM002TA& f) {
        rule = f.lblLimitRule->text();
        current = f.lblCurSubTotal->text() + "|" + f.lblCurVATTotal->text() + "|" + f.lblCurTotal->text();
        // 12.00 is above 10 % of 115.00.
        typeNumber(f.edDiscAmount, QStringLiteral("12"));
        f.btnApply->click();
        refusal = panel(f.stbMain);
        openAfterRefusal = f.isVisible();
        // The amount has to go back to 0, because an amount above zero wins over the percentage.
        // With it cleared, 10 % gives 11.50, exactly at the limit, and F10 is accepted where 12.00
        // was not.
        typeNumber(f.edDiscAmount, QStringLiteral("0"));
        typeNumber(f.edDiscPercent, QStringLiteral("10"));
        pressKey(f, f.edDiscPercent, Qt::Key_F10);
    });
    const TDocDiscountResult r = ssd_ShowDocDiscount(document());
    EXPECT_EQ(rule, QStringLiteral("D/10"));
    EXPECT_EQ(current, QStringLiteral("100.00|15.00|115.00"));
    EXPECT_EQ(refusal, QStringLiteral("Document Discount Exceed Maximum Allowed"));
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(r.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(r.NDocDisc, 11.5);
    EXPECT_DOUBLE_EQ(r.NDocDiscVAT, 1.5);
    EXPECT_DOUBLE_EQ(r.NVATTotal, 13.5);
    EXPECT_DOUBLE_EQ(r.NHTotal, 103.5);
    EXPECT_DOUBLE_EQ(r.NSubTotal, 100);
}

TEST_F(SaleDialogs, DocumentDiscountRefusesTheWholeTotalAndLeavingTheAmountKeepsTheFocus)
{
    QString shown;
    bool focusKept = false;
    screens.on<TfrmWQM002TA>([&](TfrmWQM002TA& f) {
        EXPECT_EQ(f.lblLimitRule->text(), QStringLiteral("N/0")) << "blank parameters: no limit";
        // Equal to the total, the smallest amount that is refused for being too large. The check
        // runs on leaving the field, without the apply button being pressed.
        typeNumber(f.edDiscAmount, QStringLiteral("115"));
        f.edDiscPercent->setFocus();
        // Lets queued events run, so that a return of the focus that is posted and not immediate
        // has taken place before it is looked at.
        QApplication::processEvents();
        shown = panel(f.stbMain);
        // focusWidget gives the dialog's own focus child whether or not its window is the active
        // one, so this check does not need the window to be activated first.
        focusKept = f.focusWidget() == f.edDiscAmount;
        QTest::keyClick(f.edDiscAmount, Qt::Key_Escape);
    });
    const TDocDiscountResult r = ssd_ShowDocDiscount(document());
    EXPECT_EQ(shown, QStringLiteral("Discount Exceeds Document Total"));
    EXPECT_TRUE(focusKept);
    EXPECT_EQ(r.xReturn, QStringLiteral("CANCEL"));
    EXPECT_DOUBLE_EQ(r.NDocDisc, 0);
}

TEST_F(SaleDialogs, ClearDiscountAsksAndAnswersOkWithNoDiscount)
{
    screens.on<TfrmWQM002TA>([&](TfrmWQM002TA& f) {
        typeNumber(f.edDiscAmount, QStringLiteral("5"));
        f.btnClear->click(); // answered No: still open
        EXPECT_TRUE(f.isVisible());
        // Queued between the two clicks on purpose. The first question has to meet the default
        // answer No, which leaves the dialog open; the second takes this Yes and closes it with
        // OK, and the 5 that was typed is dropped.
        dialogs.answerNext(true);
        f.btnClear->click();
    });
    const TDocDiscountResult r = ssd_ShowDocDiscount(document());
    const ShownDialog* asked = ScriptedDialogs::last();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title, QStringLiteral("Document Discounts"));
    EXPECT_EQ(asked->message.trimmed(), QStringLiteral("CANCEL Document Discount ?"));
    EXPECT_EQ(r.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(r.NDocDisc, 0);
    EXPECT_DOUBLE_EQ(r.NDocDiscVAT, 0);
}

TEST_F(SaleDialogs, PriceCheckShowsPriceCostsAndStockAndAsksForAFreshBalance)
{
    // Needed for the cost group to show. With 15 % VAT the figures are 11.50 / 1.15 = 10.00 for
    // the price and 9.20 / 1.15 = 8.00 for the cost, so the profit is 2.00. GP is taken on the
    // cost: 2.00 / 8.00 = 25.00 %, where the price as base would give 20 %.
    Glob().UserProfile.AllowViewCost = QStringLiteral("Y");
    insert("STKTempBal", {{"CO", "01"},
                          {"Branch", "001"},
                          {"StockCode", "MILK"},
                          {"WH", "01"},
                          {"Onhand", 5},
                          {"DTODate", "2026/05/13"},
                          {"DTOTime", "17:00:00"}});
    FakeTillServer server;
    ASSERT_TRUE(server.isConnected());
    // Differs from the 5 in the local balance row, so the label tells which source it came from:
    // 5.00 straight after the scan, 7.00 once the server's answer has been read.
    server.setOnhand(QStringLiteral("MILK"), 7);
    QString price, costs, onhand, asAt, onhandLater, asAtLater;
    bool sellShown = false, costsShown = false, timerRunning = false;
    screens.on<TfrmWQM002TB>([&](TfrmWQM002TB& f) {
        EXPECT_FALSE(f.btnSellItem->isVisible());
        EXPECT_FALSE(f.grpPrice->isVisible());
        // Typed in lower case, while the result comes back with the stored code MILK.
        type(f.edScanCode, QStringLiteral("milk"));
        enter(f.edScanCode);
        price = f.lblPrice->text();
        costs = f.lblCostIncl->text() + "|" + f.lblProfit->text() + "|" + f.lblGP->text();
        costsShown = f.grpCosts->isVisible();
        onhand = f.lblOnhand->text();
        asAt = f.lblAsAt->text();
        sellShown = f.btnSellItem->isVisible();
        timerRunning = f.tmrBalance->isActive();
        EXPECT_EQ(f.tmrBalance->interval(), 2000);
        // The scan has written one balance request. It must be answered before the timer is fired
        // below, since that single re-read is what picks up the new figure and then stops the
        // timer.
        EXPECT_EQ(server.answerRequests(), 1);
        f.tmrBalance->fire();
        onhandLater = f.lblOnhand->text();
        asAtLater = f.lblAsAt->text();
        EXPECT_FALSE(f.tmrBalance->isActive()) << "one re-read only";
        pressKey(f, f.edScanCode, Qt::Key_F5);
    });
    const TPriceCheckResult r = ssd_ShowPriceCheck(QStringLiteral("01"));
    EXPECT_EQ(price, QStringLiteral("R 11.50"));
    EXPECT_EQ(costs, QStringLiteral("9.20|2.00|25.00"));
    EXPECT_TRUE(costsShown);
    EXPECT_EQ(onhand, QStringLiteral("5.00"));
    EXPECT_EQ(asAt, QStringLiteral("as at 2026/05/13 17:00:00"));
    EXPECT_TRUE(sellShown);
    EXPECT_TRUE(timerRunning);
    EXPECT_EQ(onhandLater, QStringLiteral("7.00"));
    EXPECT_EQ(asAtLater, QStringLiteral("as at 2026/05/14 09:30:00"));
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM SVRTrig WHERE TxTp = 'STKBAL'")),
              QStringList{QStringLiteral("MILK")});
    EXPECT_TRUE(r.xSellItem);
    EXPECT_EQ(r.xStockCode, QStringLiteral("MILK"));
    EXPECT_EQ(r.xLinkCode, QString());
}

TEST_F(SaleDialogs, PriceCheckHidesCostsWithoutTheRightAndShowsGpZeroAtCostZero)
{
    Glob().UserProfile.AllowViewCost = QStringLiteral("N");
    QString gp, onhand;
    // Starts as true although false is expected, so a handler that never ran would fail the test.
    bool costsShown = true, onhandShown = true;
    screens.on<TfrmWQM002TB>([&](TfrmWQM002TB& f) {
        type(f.edScanCode, QStringLiteral("NOCOST"));
        enter(f.edScanCode);
        // Read from a hidden group: the figures are worked out even when the user may not see
        // them. A cost of 0 would be the divisor of the GP, so 0.00 is shown in its place.
        gp = f.lblGP->text();
        costsShown = f.grpCosts->isVisible();
        onhand = f.lblOnhand->text();
        onhandShown = f.lblOnhand->isVisible();
        f.btnClose->click();
    });
    const TPriceCheckResult r = ssd_ShowPriceCheck(QStringLiteral("01"));
    EXPECT_EQ(gp, QStringLiteral("0.00"));
    EXPECT_FALSE(costsShown);
    // No balance row: 0 and no date, still shown.
    EXPECT_EQ(onhand, QStringLiteral("0.00"));
    EXPECT_TRUE(onhandShown);
    EXPECT_FALSE(r.xSellItem);
}

TEST_F(SaleDialogs, PriceCheckOfAnUnknownCodeOrARequestThatCannotBeWrittenCannotSell)
{
    // Makes inserts into SVRTrig fail for the rest of the test. The unknown code needs no request,
    // but BREAD does, and its failed request is what takes away the sell button and the timer.
    RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    QString notFound;
    // The starting values are the opposite of what is expected, so none of these checks can pass
    // if the handler does not run.
    bool sellAfterUnknown = true, sellAfterRefused = true, itemShown = false, sellOnBlank = false;
    screens.on<TfrmWQM002TB>([&](TfrmWQM002TB& f) {
        type(f.edScanCode, QStringLiteral("NOSUCHCODE"));
        enter(f.edScanCode);
        notFound = panel(f.stbMain);
        sellAfterUnknown = f.btnSellItem->isVisible();
        // The unknown code is left selected, so the next scan overwrites it.
        EXPECT_EQ(f.edScanCode->selectedText(), QStringLiteral("NOSUCHCODE"));
        type(f.edScanCode, QStringLiteral("BREAD"));
        enter(f.edScanCode);
        itemShown = f.grpPrice->isVisible() && f.lblStockCode->text() == QLatin1String("BREAD");
        sellAfterRefused = f.btnSellItem->isVisible();
        EXPECT_FALSE(f.tmrBalance->isActive());
        // A blank scan offers "Sell Item" with blank codes.
        type(f.edScanCode, QStringLiteral(" "));
        enter(f.edScanCode);
        sellOnBlank = f.btnSellItem->isVisible();
        f.btnSellItem->click();
    });
    const TPriceCheckResult r = ssd_ShowPriceCheck(QStringLiteral("01"));
    EXPECT_EQ(notFound, QStringLiteral("ITEM SCANNED WAS NOT FOUND"));
    EXPECT_FALSE(sellAfterUnknown);
    EXPECT_TRUE(itemShown) << "the item is shown";
    EXPECT_FALSE(sellAfterRefused) << "but cannot be sold from the dialog";
    EXPECT_EQ(lastErrorCode(), QStringLiteral("TIL-004"));
    EXPECT_TRUE(sellOnBlank);
    // A caller cannot take xSellItem alone as proof of an item: after a blank scan it is true
    // while both codes are empty.
    EXPECT_TRUE(r.xSellItem);
    EXPECT_TRUE(r.xStockCode.isEmpty());
    EXPECT_TRUE(r.xLinkCode.isEmpty());
}

TEST_F(SaleDialogs, DeliveryChargeProposesTheStandardPriceAndTakesAChangedOne)
{
    // Names the stock item whose price is proposed as the charge. At 50.00 before VAT the proposal
    // is 50.00 x 1.15 = 57.50.
    setParam(QStringLiteral("BRANCH"), 139, QStringLiteral("SERVICE"));
    price(QStringLiteral("SERVICE"), QString(), 50.00);
    QString proposed, note;
    bool openAtZero = false;
    screens.on<TfrmWQM002TC>([&](TfrmWQM002TC& f) {
        proposed = f.edDeliveryCharge->text();
        note = f.mmNote->toPlainText();
        typeNumber(f.edDeliveryCharge, QStringLiteral("0"));
        f.btnApply->click();
        openAtZero = f.isVisible();
        typeNumber(f.edDeliveryCharge, QStringLiteral("12.5"));
        pressKey(f, f.edDeliveryCharge, Qt::Key_F10);
    });
    const TDeliveryChargeResult r = ssd_ShowDeliveryCharge();
    EXPECT_EQ(proposed, QStringLiteral("57.50"));
    EXPECT_TRUE(note.startsWith(QStringLiteral("Your have requested to add a Delivery Charge \nto this Document.")));
    EXPECT_TRUE(openAtZero) << "Apply Charge with 0 does nothing";
    EXPECT_EQ(r.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(r.xDeliveryCharge, 12.5);

    // Drops the first handler, so the second showing of the dialog meets the one that presses
    // Escape.
    screens = ScreenScript{};
    screens.on<TfrmWQM002TC>([&](TfrmWQM002TC& f) { QTest::keyClick(f.edDeliveryCharge, Qt::Key_Escape); });
    const TDeliveryChargeResult aborted = ssd_ShowDeliveryCharge();
    EXPECT_EQ(aborted.xReturn, QStringLiteral("CANCEL"));
    EXPECT_DOUBLE_EQ(aborted.xDeliveryCharge, 0);
}

struct ChargeCase {
    // Kept as text and typed key by key, so values out of range pass through the field's own input
    // before they are judged.
    const char* typed;
    bool applied;
    double charge; // when applied
    const char* refusal; // the warning's text when refused
};

class DeliveryChargeRange : public SaleDialogs, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(DeliveryChargeRange, OnlyAChargeTheSaleCanKeepIsApplied)
{
    const ChargeCase& c = GetParam();
    setParam(QStringLiteral("BRANCH"), 139, QStringLiteral("SERVICE"));
    price(QStringLiteral("SERVICE"), QString(), 50.00);
    bool openAfterApply = false;
    screens.on<TfrmWQM002TC>([&](TfrmWQM002TC& f) {
        typeNumber(f.edDeliveryCharge, QString::fromLatin1(c.typed));
        f.btnApply->click();
        openAfterApply = f.isVisible();
        // A refused charge leaves the dialog open, and the show call would not come back. Escape
        // ends it, which is why the refused cases expect CANCEL and a charge of 0.
        if (openAfterApply)
            QTest::keyClick(f.edDeliveryCharge, Qt::Key_Escape);
    });
    const TDeliveryChargeResult r = ssd_ShowDeliveryCharge();
    const ShownDialog* warning = ScriptedDialogs::last(QStringLiteral("TfrmCMN005"));
    if (c.applied) {
        EXPECT_FALSE(openAfterApply);
        EXPECT_EQ(r.xReturn, QStringLiteral("OK"));
        EXPECT_DOUBLE_EQ(r.xDeliveryCharge, c.charge);
        EXPECT_EQ(warning, nullptr);
    } else {
        EXPECT_TRUE(openAfterApply) << "the dialog stays open for another charge";
        EXPECT_EQ(r.xReturn, QStringLiteral("CANCEL"));
        EXPECT_DOUBLE_EQ(r.xDeliveryCharge, 0);
        ASSERT_NE(warning, nullptr);
        EXPECT_EQ(warning->message.trimmed(), QString::fromLatin1(c.refusal));
    }
}

// The accepted range runs from 0.01 to 9999999999999.99 with both ends included. The refused
// neighbours are -0.01 and 10000000000000, one cent above the top; 0 is left to the dialog test
// before, because it is ignored without a warning.
INSTANTIATE_TEST_SUITE_P(
    Charges, DeliveryChargeRange,
    ::testing::Values(ChargeCase{"25.50", true, 25.50, ""}, ChargeCase{"0.01", true, 0.01, ""},
                      ChargeCase{"9999999999999.99", true, 9999999999999.99, ""},
                      ChargeCase{"-20.00", false, 0, "The delivery charge cannot be negative."},
                      ChargeCase{"-0.01", false, 0, "The delivery charge cannot be negative."},
                      ChargeCase{"10000000000000", false, 0,
                                 "The delivery charge exceeds the largest amount the till can keep, 9999999999999.99."},
                      ChargeCase{
                          "99999999999999999999", false, 0,
                          "The delivery charge exceeds the largest amount the till can keep, 9999999999999.99."}));

TEST_F(SaleDialogs, DeliveryChargeWithoutAPriceClosesAtOnceUnapplied)
{
    setParam(QStringLiteral("BRANCH"), 139, QStringLiteral("NOPRICEITEM"));
    const TDeliveryChargeResult r = ssd_ShowDeliveryCharge();
    EXPECT_TRUE(screens.shown.isEmpty()) << "the dialog never stays open";
    // START is the value the result holds before a button is pressed, so a caller can tell this
    // early end from both OK and CANCEL.
    EXPECT_EQ(r.xReturn, QStringLiteral("START"));
    EXPECT_EQ(lastErrorCode(), QStringLiteral("002CT-01"));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->message.contains(QStringLiteral("Delivery Charge Stock Code NOT FOUND")));
}

} // namespace
