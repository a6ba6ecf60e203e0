// The R&A Cellular voucher as a line of the sales screen's open sale: its line calculation,
// the line written after the sale's lines, the screen's results, and the whole path from the
// code the cashier types to the line in the working tables.
#include "core/SupervisorAuth.h"
#include "documents/DocRenumber.h"
#include "platform/ui/ModalHost.h"
#include "sales/SalesTestEnv.h"
#include "print/SysRawPrint.h"
#include "support/CapturePrinter.h"
#include "sales/SaleFinish.h"
#include "support/FakePortal.h"
#include "tender/Tender.h"
#include "support/RefusedWrites.h"
#include "sales/ValueAddedServices.h"
#include "vas/bills/WebVoucherLine.h"
#include "vas/bills/screens/WQM080T.h"
#include "vas/bills/screens/WQM081T.h"
#include "vas/prepaid/screens/VasMenus.h"
#include "core/MainMenu.h"
#include "core/SysParams.h"

#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// ---- the line calculation ----

struct LineCase {
    const char* name;
    double price;
    double vatRate;
    const char* indicator;
    double miscGP;
    bool ok;
    double lineVat, excl, incl, costExcl, costIncl, profit;
};

// The calculation takes no arguments and works on the one current document, so header and line are
// cleared before every test. USER 4 and USER 12 start at "N", which keeps both the zero-price and
// the below-cost refusals switched on; a test that wants one lifted has to say so.
class WebVoucherLine : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        Glob().TillParamList.clear();
        param("USER", 4, "N");
        param("USER", 12, "N");
        param("CO", 3, "A");
        st_Clear_Header();
        st_Clear_Detail();
    }
    // The new entry goes to the front of the list and the old one stays behind it. That is how a
    // test turns USER 4 from "N" to "Y" in mid-run: the newer value is met first.
    static void param(const char* code, int no, const char* value)
    {
        TParameter p;
        p.ParamCode = QString::fromLatin1(code);
        p.ParamNo = no;
        p.ParamValue = QString::fromLatin1(value);
        Glob().TillParamList.prepend(p);
    }
    // Fills the current document's line in place and returns a reference to it, so a test reads
    // the results of swv_CalculateLineTotal through the same variable. Calling it again resets the
    // inputs set here but not the results of an earlier calculation.
    static TDocLineGroup& voucherLine(double price, double rate, double miscGP)
    {
        TDocLineGroup& l = CurrentDocument().Line;
        l.StockType = QStringLiteral("M");
        l.QtyDecimal = 0;
        l.CostDecimal = 2;
        l.SellDecimal = 2;
        l.Quantity = 1;
        l.Price = l.PriceIncl = price;
        l.VATRate = rate;
        // The VAT is rounded to the cent before it is taken off, and the difference is rounded
        // again to drop the binary remainder. For 50 at 15 the VAT is 50 * 15 / 115 = 6.5217, so
        // 6.52, and the exclusive price is 43.48. A rate of 0 leaves the price as it is.
        l.PriceExcl = rate > 0 ? sfg_RoundValue(2, price - sfg_RoundValue(2, price * rate / (rate + 100))) : price;
        l.MiscGP = miscGP;
        l.SellBelowCost = QStringLiteral("N");
        l.PromotionCode = QStringLiteral("DEFLT");
        l.SapDocNo = swp_VoucherLineFlags();
        return l;
    }
};

class WebVoucherLineTotals : public WebVoucherLine, public ::testing::WithParamInterface<LineCase> {};

// The indicator is set before the call because it decides how the price is read: as including VAT,
// as excluding it, or as carrying none. No cost is given, so the cost amounts checked below must
// come from the price and the margin.
TEST_P(WebVoucherLineTotals, SplitsVatAndTakesTheCostFromThePrice)
{
    const LineCase c = GetParam();
    CurrentDocument().Header.VATIndicator = QString::fromLatin1(c.indicator);
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSH");
    TDocLineGroup& l = voucherLine(c.price, c.vatRate, c.miscGP);
    EXPECT_EQ(swv_CalculateLineTotal(), c.ok);
    EXPECT_DOUBLE_EQ(l.LineTotal, c.price);
    EXPECT_DOUBLE_EQ(l.LineVAT, c.lineVat);
    EXPECT_DOUBLE_EQ(l.LineTotalExcl, c.excl);
    EXPECT_DOUBLE_EQ(l.LineTotalIncl, c.incl);
    // Cost and profit are compared within a tolerance, since a difference such as 43.48 - 41.31
    // has no exact binary value.
    EXPECT_NEAR(l.CostExcl, c.costExcl, 1e-9);
    EXPECT_DOUBLE_EQ(l.CostIncl, c.costIncl);
    EXPECT_NEAR(l.Profit, c.profit, 1e-9);
    EXPECT_DOUBLE_EQ(l.LinkQty, 1);
    // Characters 3 to 5 carry the decimals; the tenth stays "R".
    EXPECT_EQ(l.SapDocNo.mid(2, 3), QStringLiteral("022"));
    EXPECT_EQ(l.SapDocNo.at(9), QLatin1Char('R'));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// With "I" and a margin of 5 the cost is 43.48 less 5 percent, 41.31, or 47.51 with VAT, and the
// profit is 43.48 - 41.31 = 2.17. A margin of 0.02 is still ignored: applied, it would give a cost
// of 43.47. With "E" the VAT of 7.50 is added on top, while the cost is still taken from 50 as a
// price including VAT, so the profit is 50 - 43.48 = 6.52.
INSTANTIATE_TEST_SUITE_P(
    WebVoucherLine, WebVoucherLineTotals,
    ::testing::Values(LineCase{"Inclusive", 50, 15, "I", 0, true, 6.52, 43.48, 50, 43.48, 50, 0},
                      LineCase{"InclusiveWithMargin", 50, 15, "I", 5, true, 6.52, 43.48, 50, 41.31, 47.51, 2.17},
                      LineCase{"MarginAtTheThreshold", 50, 15, "I", 0.02, true, 6.52, 43.48, 50, 43.48, 50, 0},
                      LineCase{"Exclusive", 50, 15, "E", 0, true, 7.5, 50, 57.5, 43.48, 50, 6.52},
                      LineCase{"NoVatIndicator", 50, 15, "N", 0, true, 0, 50, 50, 43.48, 50, 6.52},
                      LineCase{"RateZero", 50, 0, "I", 0, true, 0, 50, 50, 50, 50, 0}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

// Three different settings show which digit goes where: quantity 3, cost 4 and selling price 2
// give "342" from the third character on. With the usual 0, 2 and 2 a swap of the last two would
// go unnoticed.
TEST_F(WebVoucherLine, TheDecimalsOfTheItemGoIntoTheFlags)
{
    CurrentDocument().Header.VATIndicator = QStringLiteral("I");
    TDocLineGroup& l = voucherLine(50, 15, 0);
    l.QtyDecimal = 3;
    l.CostDecimal = 4;
    l.SellDecimal = 2;
    EXPECT_TRUE(swv_CalculateLineTotal());
    EXPECT_EQ(l.SapDocNo.mid(2, 3), QStringLiteral("342"));
}

TEST_F(WebVoucherLine, AZeroPriceIsRefusedUnlessUser4Allows)
{
    CurrentDocument().Header.VATIndicator = QStringLiteral("I");
    voucherLine(0, 15, 0);
    EXPECT_FALSE(swv_CalculateLineTotal());
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("081T-009"));
    EXPECT_EQ(sfg_DialogLog().first().message.trimmed(), QStringLiteral("The Selling Price IS ZERO"));

    // The log is emptied so that the last check sees only the second calculation, and the line is
    // filled afresh below so that it does not start from the refused one.
    sfg_ClearDialogLog();
    param("USER", 4, "Y");
    voucherLine(0, 15, 0);
    EXPECT_TRUE(swv_CalculateLineTotal());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

struct BelowCostCase {
    const char* indicator;
    const char* message;
};

// Each case pairs a VAT indicator with the full text of the refusal, because the indicator decides
// whether cost and rebate are shown with or without VAT.
class WebVoucherBelowCost : public WebVoucherLine, public ::testing::WithParamInterface<BelowCostCase> {};

TEST_P(WebVoucherBelowCost, NamesTheNettCostPriceAndRebateOfTheIndicator)
{
    CurrentDocument().Header.VATIndicator = QString::fromLatin1(GetParam().indicator);
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSH");
    // An item that is not "M" keeps its own cost, here above the price.
    TDocLineGroup& l = voucherLine(50, 15, 0);
    // For a type "M" line the cost is worked out from the price and would never exceed it here.
    // Another type keeps the 60 and 69 entered below, which is what brings the line under its
    // cost.
    l.StockType = QStringLiteral("S");
    l.CostExcl = 60;
    l.CostIncl = 69;
    l.RebAvgAmnt = 2;
    EXPECT_FALSE(swv_CalculateLineTotal());
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("081T-010"));
    EXPECT_EQ(sfg_DialogLog().first().message.trimmed(), QString::fromLatin1(GetParam().message));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("User Parameter [12]"));
    // The remaining steps still ran.
    EXPECT_NE(l.Profit, 0);

    // A return is never held to the cost.
    sfg_ClearDialogLog();
    // Only the transaction type changes; price, cost and USER 12 stay as they were, so the type
    // alone must lift the refusal.
    CurrentDocument().Header.TxTp = QStringLiteral("POSCSR");
    EXPECT_TRUE(swv_CalculateLineTotal());
}

// Nett cost is cost less rebate. With "I" both include VAT: the rebate of 2 becomes 2.30 and 69 -
// 2.30 = 66.70. With "E" they stay exclusive: 60 - 2 = 58.00. The selling price of 50 is below
// either figure.
INSTANTIATE_TEST_SUITE_P(
    WebVoucherLine, WebVoucherBelowCost,
    ::testing::Values(BelowCostCase{"I",
                                    "You CANNOT Sell this Item BELOW NETT COST\r\rNett Cost : 66.70\rSelling Price : "
                                    "50.00\rRebate : 2.30"},
                      BelowCostCase{"E",
                                    "You CANNOT Sell this Item BELOW NETT COST\r\rNett Cost : 58.00\rSelling Price : "
                                    "50.00\rRebate : 2.00"}));

// ---- the line in the open sale ----

class WebVoucherInSale : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        // A failed ASSERT in the base set-up only leaves that function, so the rest has to be
        // skipped here by hand. The derived fixtures further down repeat the check for the same
        // reason.
        if (HasFatalFailure())
            return;
        setParam(QStringLiteral("SYS"), 153, QStringLiteral("Y"));
        setParam(QStringLiteral("SYS"), 154, QStringLiteral("RAVOUCH"));
        addItem(QStringLiteral("RAVOUCH"), QString(),
                {{"StockType", "M"}, {"Description1", "R&A voucher"}, {"SellBelowCost", "N"}, {"QtyDecimal", 0}});
        svas_InstallSaleWebScreen();
    }
    void TearDown() override
    {
        // The handler may hold references to local variables of the test that has just ended, so
        // it is removed before the base class takes the sale apart.
        ui::setModalHandler(nullptr);
        svas_SetValueAddedServicesFactory(nullptr);
        SalesTest::TearDown();
    }
    static QString message(double value = 29, const char* serial = "SN-77")
    {
        return FakePortal::voucher(
            QStringLiteral("VOD29"), QStringLiteral("Vodacom R29"), value, value * 0.9, true,
            FakePortal::printText(QString::fromLatin1(serial), QStringLiteral("1234 5678"), QString()));
    }
    // The screen's run: the page's message handled as the portal would send it.
    void answerWith(const QString& text, std::function<void(TfrmWQM081T&)> then = {})
    {
        ui::setModalHandler([=](QDialog& d) {
            auto& s = dynamic_cast<TfrmWQM081T&>(d);
            s.WMCopyData(text);
            if (then)
                then(s);
            QCoreApplication::processEvents();
            return s.result();
        });
    }
    // Dialogs shown without a code are left out, so the tests compare coded messages only.
    static QStringList dialogCodes()
    {
        QStringList m;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                m << d.code;
        return m;
    }
    // RecID order is the order of writing. The text of each row is the identifier that the sale
    // line repeats in its CreditNoteReason.
    QStringList auditRows() { return column(QStringLiteral("SELECT NewText FROM SysAudit ORDER BY RecID")); }
};

TEST_F(WebVoucherInSale, TheCodeOpensTheScreenAndTheVoucherBecomesTheSalesFirstLine)
{
    TSalesEntry& e = startSale();
    answerWith(message());
    // The whole exchange happens within this call: the code opens the screen, the handler feeds it
    // the voucher, the screen closes and the line is written. The checks below therefore need no
    // waiting.
    scan(QStringLiteral("RAVOUCH"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("RAVOUCH 1 29")});
    // Written after the last line number; the next renumbering makes it 10.
    ASSERT_TRUE(st_ReNum_DetailLines());
    EXPECT_EQ(column(QStringLiteral("SELECT LineNo FROM TempDetails")), QStringList{QStringLiteral("10")});
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT TotalIncl FROM TempHeader")).value(0).toDouble(), 29);
    const QStringList row =
        column(QStringLiteral("SELECT Text2 || '|' || Text3 || '|' || Text4 || '|' || Description1 || "
                              "'|' || SapDocNo FROM TempDetails"));
    ASSERT_EQ(row.size(), 1);
    // The cells follow the order of the SELECT, so 1 is Text3 with the serial number, 3 the
    // description and 4 the flags. The description is the one the portal sent, not the "R&A
    // voucher" of the stock item.
    const QStringList cells = row.first().split(QLatin1Char('|'));
    EXPECT_EQ(cells.value(1), QStringLiteral("SN-77"));
    EXPECT_EQ(cells.value(3), QStringLiteral("Vodacom R29"));
    EXPECT_EQ(cells.value(4).mid(9, 1), QStringLiteral("R"));
    // The line names its audit row.
    const QStringList reason = column(QStringLiteral("SELECT CreditNoteReason FROM TempDetails"));
    EXPECT_EQ(auditRows(), reason);
    // A voucher as the only line is enough to let the sale be completed.
    EXPECT_TRUE(e.view().fn(SaleFn::FinishPrint).enabled);
    EXPECT_TRUE(dialogCodes().isEmpty()) << dialogCodes().join(',').toStdString();
}

TEST_F(WebVoucherInSale, AfterThreeLinesTheVoucherIsTheFourth)
{
    startSale();
    scan(QStringLiteral("MILK"));
    scan(QStringLiteral("BREAD"));
    scan(QStringLiteral("MILK"));
    const int before = count(QStringLiteral("TempDetails"));
    answerWith(message());
    scan(QStringLiteral("RAVOUCH"));
    EXPECT_EQ(count(QStringLiteral("TempDetails")), before + 1);
    // The expected number is derived from the lines already there: three lines end at 30, so the
    // voucher is looked for at 40.
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode FROM TempDetails WHERE LineNo = ?"), {before * 10 + 10}),
              QStringList{QStringLiteral("RAVOUCH")});
}

TEST_F(WebVoucherInSale, AMessageThatIsNoVoucherClosesWithOkAndNoLine)
{
    startSale();
    answerWith(QStringLiteral("{\"MessageType\":\"Balance\"}"));
    scan(QStringLiteral("RAVOUCH"));
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_TRUE(auditRows().isEmpty());
}

TEST_F(WebVoucherInSale, ARefusedLineWriteFailsAndOnlyASupervisorClosesTheScreen)
{
    startSale();
    scan(QStringLiteral("MILK"));
    // The refusal covers inserts into TempDetails for as long as this object lives, so the
    // ordinary line has to be scanned before it is set up.
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    bool supervisor = false;
    QStringList seen;
    QStringList asked;
    // The answer follows the supervisor flag, so one hook first refuses and later grants. It
    // captures local variables by reference and must be removed before the test returns.
    ssv_SetSupervisorScreenHook(
        [&](const QString& form, const QString& mod, int no, const QString& force, const QString&) {
            asked << form + QLatin1Char(' ') + mod + QString::number(no) + force;
            return supervisor ? QStringLiteral("OK") : QStringLiteral("CANCEL");
        });
    QString returned;
    // By now the message has been handled and the line write has failed. Cancel and Esc must leave
    // the finished count at 0, and so must Ctrl+K while the supervisor is refused. Only the forced
    // close with the flag set brings it to 1, and the result stays "FAILED" even then.
    answerWith(message(), [&](TfrmWQM081T& s) {
        int finished = 0;
        QObject::connect(&s, &QDialog::finished, [&finished] { ++finished; });
        seen << s.xReturn;
        // Cancel and Esc are refused, each saying why and who may close.
        s.btnCancel->click();
        QTest::keyClick(&s, Qt::Key_Escape);
        QCoreApplication::processEvents();
        seen << QString::number(finished);
        QTest::keyClick(&s, Qt::Key_K, Qt::ControlModifier);
        QCoreApplication::processEvents();
        seen << QString::number(finished);
        supervisor = true;
        s.btnForceCloseClick();
        QCoreApplication::processEvents();
        seen << QString::number(finished);
        returned = s.xReturn;
    });
    scan(QStringLiteral("RAVOUCH"));
    ssv_SetSupervisorScreenHook(nullptr);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("TfrmWQM810T TIL0N"), QStringLiteral("TfrmWQM810T TIL0N")}));
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("FAILED"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(returned, QStringLiteral("FAILED"));
    // The first entry is the failed write; the other two are the answers to Cancel and Esc, in
    // that order.
    EXPECT_EQ(dialogCodes().mid(0, 3),
              (QStringList{QStringLiteral("081T-008"), QStringLiteral("081T-011"), QStringLiteral("081T-011")}));
    for (const ShownDialog& d : sfg_DialogLog()) {
        if (d.code == QLatin1String("081T-011")) {
            EXPECT_TRUE(d.message.contains(kWebVoucherNoCancel)) << qPrintable(d.message);
        }
    }
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 1 11.5")});
    // The audit row records the issued voucher.
    EXPECT_EQ(auditRows().size(), 1);
}

} // namespace

namespace {

// ---- the cashier's walk through the menus ----

class VasMenuWalk : public WebVoucherInSale {};

// Access 520 is set to "Y" in any rule that exists and added if there is none, so the walk does
// not depend on the rules the fixture loads. Keys are sent only to the three menus; every other
// screen is recorded and closed at once.
TEST_F(VasMenuWalk, EveryScreenOfTheMenusOpensAndClosesBackToItsMenu)
{
    setParam(QStringLiteral("BRANCH"), 101, QStringLiteral("Y"));
    setParam(QStringLiteral("SYS"), 178, QStringLiteral("Y"));
    for (TAccessRule& r : Glob().UserAccessList)
        if (r.AccessNo == 520)
            r.AccessValue = QStringLiteral("Y");
    if (sfg_GetUserAccess(QStringLiteral("TIL"), 520).isEmpty()) {
        TAccessRule r;
        r.ModCode = QStringLiteral("TIL");
        r.AccessNo = 520;
        r.AccessValue = QStringLiteral("Y");
        Glob().UserAccessList.append(r);
    }
    svas_InstallVasMenus();
    svas_InstallWebScreens();
    QStringList shown;
    // The handler is entered again for each screen a key opens, while the menu that received the
    // key is still in its own call. The names are therefore recorded in opening order, and each
    // return leads back to the menu below.
    ui::setModalHandler([&](QDialog& d) {
        shown << d.objectName();
        const auto keys = [&](std::initializer_list<Qt::Key> list) {
            for (Qt::Key k : list)
                QTest::keyClick(&d, k);
        };
        if (d.objectName() == QLatin1String("frmWQM200T"))
            keys({Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5});
        else if (d.objectName() == QLatin1String("frmWQM070T"))
            keys({Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6});
        else if (d.objectName() == QLatin1String("frmWQM210T"))
            keys({Qt::Key_F2, Qt::Key_F3});
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(sst_RunAdminScreen(TAdminScreen::ValueAddedServices));
    if (qEnvironmentVariableIsSet("TILL_SHOW_WALK"))
        for (const ShownDialog& d : sfg_DialogLog())
            std::cerr << d.form.toStdString() << " " << d.code.toStdString() << " "
                      << d.message.simplified().toStdString() << "\n";
    // The handler, the admin screen entry and the menu table outlive this test, so they are put
    // back before the checks, where a failure can no longer skip it.
    ui::setModalHandler(nullptr);
    sst_SetAdminScreen(TAdminScreen::ValueAddedServices, nullptr);
    svas_MenuScreens() = svas_DefaultMenuScreens();
    // The screens that reached their modal run, each from its own menu and back.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("frmWQM200T"))) << shown.join(',').toStdString();
    // Eleven keys are pressed in all. Eight screens are expected here, two of them menus
    // themselves, and the remaining three keys answer with the messages checked below.
    for (const char* name : {"frmWQM070T", "frmWQM073T", "frmWQM075T", "frmWQM072T", "frmWQM080T", "frmWQM210T",
                             "frmWQM076T", "frmWQM082T"})
        EXPECT_TRUE(shown.contains(QLatin1String(name))) << name << " not in " << shown.join(',').toStdString();
    // Without a switch the voucher sale and Chat 4 Change answer with their connection message;
    // Hot Recharge, which has no screen, says so.
    QStringList codes;
    for (const ShownDialog& d : sfg_DialogLog()) {
        codes << d.code;
        if (!d.message.startsWith(QLatin1String("HOT RECHARGE"))) {
            EXPECT_FALSE(d.message.contains(QLatin1String("not available in this build"))) << d.message.toStdString();
        }
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral("071-003"), QStringLiteral("302B-1"), QString()}));
}

} // namespace

namespace {

// ---- deleting the voucher line ----

class WebVoucherDelete : public WebVoucherInSale {
protected:
    void SetUp() override
    {
        WebVoucherInSale::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(printer.isListening());
        RawPrintTimeouts t;
        // Short limits keep a print that goes wrong from holding up the run.
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        Glob().SessionPrinter = printer.destination();
    }
    CapturePrinter printer;
};

TEST_F(WebVoucherDelete, DeletingTheLinePrintsTheVoucherAndRemovesItsAuditRow)
{
    startSale();
    answerWith(message(29, "SN-DEL"));
    scan(QStringLiteral("RAVOUCH"));
    ASSERT_EQ(auditRows().size(), 1);
    const QStringList recId = column(QStringLiteral("SELECT RecID FROM TempDetails"));
    ASSERT_EQ(recId.size(), 1);
    bool found = false;
    // The deletion needs access 56. An existing rule is changed rather than a second one added, so
    // that no two rules for the number disagree.
    for (TAccessRule& r : Glob().UserAccessList)
        if (r.AccessNo == 56) {
            r.AccessValue = QStringLiteral("Y");
            found = true;
        }
    if (!found)
        Glob().UserAccessList.append(TAccessRule{QStringLiteral("TIL"), 56, QStringLiteral("Y"), QString()});
    entry().RefreshGrid();
    // DeleteLine works on the record selected in the view, so the grid is refreshed and the line
    // selected first. The queued answer confirms the question that the deletion asks.
    view().CurrentRecId = recId.first().toInt();
    dialogs.answerNext(true);
    entry().DeleteLine();
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_TRUE(auditRows().isEmpty());
    // The print job arrives over a connection of its own, so it has to be waited for, unlike the
    // table changes above.
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_TRUE(printer.jobs().first().contains("SN-DEL"));
}

} // namespace

namespace {

// ---- the completed sale ----

class WebVoucherCompleted : public WebVoucherDelete {
protected:
    void SetUp() override
    {
        WebVoucherDelete::SetUp();
        if (HasFatalFailure())
            return;
        Glob().SaleSlipForm = QStringLiteral("SLIP1");
        Glob().SessionCashupNo = 7;
        userParam(20, "Y");
        TSaleFinishHooks hooks;
        // Stands in for the cashier at the tender screen: 50 in cash against a voucher of 29. The
        // field is left before accepting, as it would be when the cashier moves on from it.
        hooks.runTender = [] {
            TTender t;
            t.show();
            t.setAmount(TenderField::Cash, 50);
            t.leaveField(TenderField::Cash, true);
            t.accept();
            return TTenderOutcome{t.xReturn, t.xParkSale};
        };
        ssl_SetSaleFinishHooks(hooks);
    }
    void TearDown() override
    {
        // The finish object was built on the sale entry, so it goes first, before the base class
        // takes that entry apart.
        m_finish.reset();
        ssl_SetSaleFinishHooks({});
        WebVoucherDelete::TearDown();
    }
    std::unique_ptr<TSaleFinish> m_finish;
};

TEST_F(WebVoucherCompleted, TheSalePrintsItsReceiptThenTheVoucherAndDropsTheAuditRow)
{
    startSale();
    answerWith(message(29, "SN-FIN"));
    scan(QStringLiteral("RAVOUCH"));
    ASSERT_TRUE(view().fn(SaleFn::FinishPrint).enabled);
    m_finish = std::make_unique<TSaleFinish>(entry());
    m_finish->btnCompleteSaleClick();
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 1);
    // The serial number must travel with the line from the working table into the stored document.
    EXPECT_EQ(column(QStringLiteral("SELECT Text3 FROM DOCDetails")), QStringList{QStringLiteral("SN-FIN")});
    ASSERT_TRUE(printer.waitForJobs(2));
    const QList<QByteArray> jobs = printer.jobs();
    // The voucher is the last job, after the receipt.
    EXPECT_FALSE(jobs.first().contains("SN-FIN"));
    EXPECT_TRUE(jobs.last().contains("SN-FIN"));
    EXPECT_TRUE(auditRows().isEmpty());
}

} // namespace
