/*
 * Works the voucher register through its widgets and judges each cash-out by the stored documents,
 * the slip, the dialogs and what the paying device did. Money can come from the drawer, the cash
 * unit or the recycler. A payout is noted in SysInFlightRequests, and that row must go once the
 * payout is posted or known not to have happened; while it stays, the voucher must not be paid
 * again. Screen handlers and dialog answers are queued before the action that meets them. The
 * devices hang on global state, so the fixtures reset it after each test.
 */
#include "core/CashGuardLink.h"
#include "print/SysSlip.h"
#include "print/SysPrtVoucher.h"
#include "support/RefusedWrites.h"
#include "support/ScriptedRecycler.h"
#include "recycler/operations/GloryRecycler.h"
#include "support/FakeRecycler.h"
#include "wallets/VoucherTestEnv.h"
#include "wallets/vouchers/VoucherRegister.h"
#include "wallets/vouchers/screens/WQM050T.h"
#include "wallets/vouchers/screens/WQM051T.h"
#include "stock/screens/WQM813T.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QScopeGuard>

#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// The register on the demo till, driven through its widgets.
class Register : public VoucherTest {
protected:
    // Puts the till back on the drawer path: the unit's control is freed and its driver and the
    // device flags cleared before the base fixture goes down, so that no device set up here
    // carries over into the next test.
    void TearDown() override
    {
        CashGuardLink::instance().freeControl();
        sfg_SetCashGuardDriver(QString());
        Glob().CashDeviceActive.clear();
        Glob().CashCollectActive.clear();
        VoucherTest::TearDown();
    }
    // Opens the register and runs `drive` on it.
    void run(const std::function<void(TfrmWQM050T&)>& drive)
    {
        // Registered before the register is opened, because the screen is met inside the call
        // below, which returns once the register has closed.
        screens.on<TfrmWQM050T>([&](TfrmWQM050T& f) { drive(f); });
        svr_RunVoucherRegister();
        // The handler holds this call's `drive`: a later run must not meet it.
        screens.dropLast();
    }
    // Gives the first row with that number, or -1 if it is not listed; item() and selectRow() need
    // a real row, so test the result first. Returns on account all show voucher number 0, so for
    // those it finds just the first.
    static int rowOf(TfrmWQM050T& f, const QString& voucherNo)
    {
        for (int r = 0; r < f.cxGrid1->rowCount(); ++r)
            if (f.cxGrid1->item(r, TfrmWQM050T::colVoucherNo)->text() == voucherNo)
                return r;
        return -1;
    }
    // F7 on the voucher's row, the payout's question answered yes.
    void cashOut(TfrmWQM050T& f, const QString& voucherNo)
    {
        // The row is checked before the answer is queued: a missing row then leaves no stray yes
        // for a later question. ASSERT_GE leaves only this helper, and the test that called it
        // runs on.
        const int r = rowOf(f, voucherNo);
        ASSERT_GE(r, 0);
        f.cxGrid1->selectRow(r);
        dialogs.answerNext(true);
        f.btnCashVoucher->click();
    }
    // The cashier was asked only the payout's own question, nothing about a payout left behind.
    static bool askedNothingButThePayout()
    {
        // Looks at the yes/no questions alone (TfrmCMN004); messages shown in other forms do not
        // count against the result.
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN004") &&
                !d.message.trimmed().startsWith(QStringLiteral("Pay out returns voucher ")))
                return false;
        return true;
    }
    // Panel 1 is where the register gives its reason for refusing a voucher.
    static QString statusText(TfrmWQM050T& f) { return f.StatusBar1->panelText(1); }
    int cashOuts() { return rowsOf(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'POSVCS'")); }
    int pending()
    {
        // Counts the cash-outs still unsettled: 1 while money may have left without a posting, 0
        // once the document is stored or the payout is known not to have happened.
        return rowsOf(QStringLiteral("SELECT COUNT(*) FROM SysInFlightRequests WHERE Kind = ?"), {kVoucherCashOutKind});
    }
    bool shown(const QString& code)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.code == code)
                return true;
        return false;
    }
    bool messaged(const QString& text)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(text))
                return true;
        return false;
    }
    // Switches the till to the simulated cash unit holding contentCents, so 5000 means 50.00. The
    // unit belongs to CashGuardLink: a test may set its fields and read its calls but must not
    // delete it or keep it past freeControl().
    SimulatedCashGuard* useCashUnit(qint64 contentCents)
    {
        Glob().CashDeviceActive = QStringLiteral("Y");
        Glob().CashDeviceSettings.UseComPort = QStringLiteral("Y");
        Glob().CashDeviceSettings.ComPort = QStringLiteral("COM5");
        CashGuardLink::instance().freeControl();
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        EXPECT_TRUE(CashGuardLink::instance().createControl(reason)) << reason.toStdString();
        // The cast holds only because the simulated driver was set before createControl() built
        // the control.
        auto* unit = static_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
        unit->contentCents = contentCents;
        return unit;
    }
};

TEST_F(Register, ListsTheEmptiesReturnsWithTheirVouchersAndDefaults)
{
    // Four empties at 1.15 make the 4.60 expected in the list.
    const QString voucher = storeCashReturn(4);
    // A return on account gives no voucher to cash: its row shows the number 0 and the status
    // Account.
    TReturnsVoucher account;
    account.txTp = kAccountReturnTxTp;
    account.account = QStringLiteral("BUILD01");
    ASSERT_TRUE(account.Process_AccountNo());
    account.lines << line(QStringLiteral("CRATE"), 1);
    ASSERT_TRUE(account.Process_Return());
    bool ran = false;
    run([&](TfrmWQM050T& f) {
        ran = true;
        ASSERT_EQ(f.cxGrid1->rowCount(), 2);
        const int cash = rowOf(f, voucher), acc = rowOf(f, QStringLiteral("0"));
        ASSERT_GE(cash, 0);
        ASSERT_GE(acc, 0);
        EXPECT_EQ(f.cxGrid1->item(cash, TfrmWQM050T::colStatus)->text(), QStringLiteral("UnPaid"));
        EXPECT_EQ(f.cxGrid1->item(cash, TfrmWQM050T::colTotalIncl)->text(), QStringLiteral("4.60"));
        EXPECT_EQ(f.cxGrid1->item(cash, TfrmWQM050T::colCashed)->checkState(), Qt::Unchecked);
        EXPECT_EQ(f.cxGrid1->item(acc, TfrmWQM050T::colStatus)->text(), QStringLiteral("Account"));
        EXPECT_EQ(f.cxGrid1->item(acc, TfrmWQM050T::colAccount)->text(), QStringLiteral("BUILD01"));
        EXPECT_TRUE(f.cxGrid1->isColumnHidden(TfrmWQM050T::colTillNo));
        // Every other column, the amount too, within the grid's view.
        for (int c = 0; c < TfrmWQM050T::kColumnCount; ++c) {
            if (c != TfrmWQM050T::colTillNo) {
                // A column's right edge is its position plus its width, and it must not pass the
                // viewport. The hidden till column is left out.
                EXPECT_LE(f.cxGrid1->columnViewportPosition(c) + f.cxGrid1->columnWidth(c),
                          f.cxGrid1->viewport()->width())
                    << "column " << c;
            }
        }
        EXPECT_FALSE(f.pnlDenominations->isVisible());
        // F7 on the account row does nothing.
        cashOut(f, QStringLiteral("0"));
        EXPECT_EQ(cashOuts(), 0);
        EXPECT_EQ(pending(), 0);
    });
    EXPECT_TRUE(ran);
}

// The register grows to show its list whole and stays centred on the screen as it grows.
TEST_F(Register, GrowsForItsListAndStaysCentred)
{
    storeCashReturn(2);
    // The long name forces a wide column, so the window has to grow beyond its first size.
    exec(QStringLiteral("UPDATE DOCHeader SET Name = ?"),
         {QStringLiteral("Thandiwe Mokoena-Dlamini Family Trust and Associated Holdings of Soshanguve")});
    bool ran = false;
    run([&](TfrmWQM050T& f) {
        ran = true;
        // Lets the pending resize and move events run before the geometry is read.
        QCoreApplication::processEvents();
        const QRect area = f.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(f.frameGeometry()));
        // Two pixels of play allow for the rounding of centres to whole pixels.
        EXPECT_LE(std::abs(f.frameGeometry().center().x() - area.center().x()), 2)
            << "window " << f.frameGeometry().x() << "+" << f.frameGeometry().width() << " on " << area.width();
    });
    EXPECT_TRUE(ran);
}

TEST_F(Register, ListsOnlyThe100NewestAndOnlyEmptiesReturns)
{
    // Row i is dated i days after 1 January 2026, so D104 is the newest, but its details are not
    // an empties return. Of the remaining D000 to D103 the newest 100 are D103 down to D004, which
    // shows that the filter is applied before the limit.
    SqlBatch b;
    for (int i = 0; i < 105; ++i)
        b.add(SqlInsert(QStringLiteral("DOCHeader"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("SourceBranch"), QStringLiteral("001"))
                  .set(QStringLiteral("TxTp"), QStringLiteral("POSART"))
                  .set(QStringLiteral("DocNo"), QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')))
                  .set(QStringLiteral("TranDate"), QDate(2026, 1, 1).addDays(i).toString(QStringLiteral("yyyy/MM/dd")))
                  .set(QStringLiteral("Details"),
                       i == 104 ? QStringLiteral("SOMETHING ELSE") : QStringLiteral("EMPTIES RETURNS")));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    QList<TVoucherRow> rows;
    QString error;
    ASSERT_TRUE(svr_ReadRegister(rows, error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 100);
    EXPECT_EQ(rows.first().DocNo, QStringLiteral("D103"));
    EXPECT_EQ(rows.last().DocNo, QStringLiteral("D004"));
}

// Status and cashed are written to the voucher row; refusal is the exact text expected in the
// status bar.
struct StatusCase {
    const char* status;
    const char* cashed;
    const char* refusal;
};

class RegisterRefuses : public Register, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RegisterRefuses, PaidHeldReversedOrCashedVouchersWithoutPaying)
{
    // The unit holds 1000.00, far more than the voucher, so a lack of cash cannot be the reason
    // for the refusal.
    auto* unit = useCashUnit(100000);
    const QString voucher = storeCashReturn(2);
    // Changed before the register opens, so the list already carries the status. The next test
    // changes it afterwards.
    exec(QStringLiteral("UPDATE POSVouchers SET Status = ?, Cashed = ?"),
         {QLatin1String(GetParam().status), QLatin1String(GetParam().cashed)});
    run([&](TfrmWQM050T& f) {
        cashOut(f, voucher);
        EXPECT_EQ(statusText(f), QLatin1String(GetParam().refusal));
    });
    EXPECT_TRUE(unit->calls.filter(QStringLiteral("payout2CG")).isEmpty());
    EXPECT_EQ(cashOuts(), 0);
    EXPECT_EQ(pending(), 0);
}

// Small letters must be refused like capitals, and an unpaid voucher marked as cashed gets the
// same text as a paid one.
INSTANTIATE_TEST_SUITE_P(
    Table, RegisterRefuses,
    ::testing::Values(StatusCase{"P", "N", "Voucher has been Paid, Please Check with Supervisor"},
                      StatusCase{"p", "N", "Voucher has been Paid, Please Check with Supervisor"},
                      StatusCase{"h", "N", "Voucher is on Hold, Please Check with Supervisor"},
                      StatusCase{"R", "N", "VOUCHER has been Reversed, Please Check with Supervisor"},
                      StatusCase{"r", "N", "VOUCHER has been Reversed, Please Check with Supervisor"},
                      StatusCase{"U", "Y", "Voucher has been Paid, Please Check with Supervisor"}));

TEST_F(Register, AVoucherSpentAfterTheListWasReadIsRefusedBeforeTheUnitPays)
{
    auto* unit = useCashUnit(100000);
    const QString voucher = storeCashReturn(2);
    run([&](TfrmWQM050T& f) {
        // Proves that the list still says UnPaid before the row is changed behind it. The refusal
        // below can then come only from reading the voucher again when F7 is pressed.
        ASSERT_EQ(f.cxGrid1->item(rowOf(f, voucher), TfrmWQM050T::colStatus)->text(), QStringLiteral("UnPaid"));
        // Redeemed at another till's tender while the list stood.
        exec(QStringLiteral("UPDATE POSVouchers SET Status = 'P'"));
        cashOut(f, voucher);
        EXPECT_EQ(statusText(f), kVoucherPaid);
    });
    EXPECT_TRUE(unit->calls.filter(QStringLiteral("payout2CG")).isEmpty());
    EXPECT_EQ(cashOuts(), 0);
}

TEST_F(Register, APostingRefusedByItsRecordIsShownUnder050T003WithItsText)
{
    const QString voucher = storeCashReturn(2);
    // A cash-out document of that number is stored already: the header record refuses it.
    exec(QStringLiteral(
             "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo) VALUES ('01', '001', '001', 'POSVCS', ?)"),
         {voucher});
    run([&](TfrmWQM050T& f) { cashOut(f, voucher); });
    // The header is refused first, so no payment row may remain from the failed posting.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE TxTp = 'POSVCS'")), 0);
    bool found = false;
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.code == QLatin1String("050T-003") && d.routine == QLatin1String("btnCashVoucher"))
            found = d.message.contains(QStringLiteral("[scv_Create_DOCHEADER] Error Writing DocHeader :"));
    EXPECT_TRUE(found);
    EXPECT_EQ(printer.jobs.size(), 0) << "no slip, so the drawer stays shut";
}

TEST_F(Register, ReprintAsksAndPrintsTheVoucherAgain)
{
    const QString voucher = storeCashReturn(2);
    dialogs.answerNext(true);
    run([&](TfrmWQM050T& f) {
        f.cxGrid1->selectRow(rowOf(f, voucher));
        f.btnPrint->click();
    });
    const ShownDialog* asked = ScriptedDialogs::last(QStringLiteral("TfrmCMN004"));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->message.contains(QStringLiteral("Re-Print Voucher: ") + voucher + QStringLiteral(" ?")));
    // The re-print asks for the return document that issued the voucher, by that document's number
    // and type POSCSR, not for the cash-out's POSVCS slip.
    EXPECT_EQ(VoucherSlipRequest().DocNo, one(QStringLiteral("SELECT DocNo FROM POSVouchers")));
    EXPECT_EQ(VoucherSlipRequest().DocTxTp, QStringLiteral("POSCSR"));
    EXPECT_EQ(cashOuts(), 0) << "a re-print moves nothing";
}

TEST_F(Register, AZeroVoucherIsRefused)
{
    const QString voucher = storeCashReturn(2);
    // The amount is set to 0 in the row itself, since an ordinary return would not give such a
    // voucher here.
    exec(QStringLiteral("UPDATE POSVouchers SET Amount = 0"));
    run([&](TfrmWQM050T& f) {
        cashOut(f, voucher);
        EXPECT_EQ(statusText(f), kVoucherZero);
    });
    EXPECT_EQ(cashOuts(), 0);
}

TEST_F(Register, TheDrawerPathStoresPrintsWithTheKickAndShowsPaid)
{
    const QString voucher = storeCashReturn(10);
    const double cash = tillColumn("Cash");
    // No cash device is active in this test, so the cash comes from the drawer.
    run([&](TfrmWQM050T& f) {
        cashOut(f, voucher);
        // Looked up again because the list is refreshed after the cash-out and the row may have
        // moved.
        const int r = rowOf(f, voucher);
        ASSERT_GE(r, 0);
        EXPECT_EQ(f.cxGrid1->item(r, TfrmWQM050T::colStatus)->text(), QStringLiteral("PAID"));
        EXPECT_EQ(f.cxGrid1->item(r, TfrmWQM050T::colCashed)->checkState(), Qt::Checked);
    });
    EXPECT_EQ(cashOuts(), 1);
    EXPECT_DOUBLE_EQ(tillColumn("Cash"), cash - 11.50);
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(messaged(kVoucherCashed));
    ASSERT_EQ(printer.jobs.size(), 1);
    // The kick is the tail of the slip's own print job, so on this path the drawer opens with the
    // slip and not by a separate command.
    EXPECT_TRUE(printer.jobs[0].bytes.endsWith(esc::kDrawerKick));
}

// Before anything is paid the cashier sees the voucher and what it pays, and may decline.
TEST_F(Register, TheCashOutShowsTheAmountAndAsksFirst)
{
    const QString voucher = storeCashReturn(10);
    const double cash = tillColumn("Cash");
    run([&](TfrmWQM050T& f) {
        const int r = rowOf(f, voucher);
        ASSERT_GE(r, 0);
        f.cxGrid1->selectRow(r);
        // The answer is no, which is why the cashOut() helper, with its fixed yes, is not used
        // here.
        dialogs.answerNext(false);
        f.btnCashVoucher->click();
    });
    const ShownDialog* asked = ScriptedDialogs::last(QStringLiteral("TfrmCMN004"));
    ASSERT_NE(asked, nullptr) << "the cash-out asked nothing";
    // The question names the voucher and the amount with two decimals, which the cashier needs to
    // count out the cash.
    EXPECT_EQ(asked->message.trimmed(), kCashOutQuestion.arg(voucher, QStringLiteral("11.50")));
    EXPECT_EQ(cashOuts(), 0);
    EXPECT_DOUBLE_EQ(tillColumn("Cash"), cash);
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(printer.jobs.isEmpty()) << "no drawer opened";
}

TEST_F(Register, APrinterThatFailsWarnsAndTheCashOutStays)
{
    const QString voucher = storeCashReturn(2);
    // The posting is done before the printer is opened, so its failure brings a warning and the
    // document stays.
    printer.refuseOpen = QStringLiteral("offline");
    run([&](TfrmWQM050T& f) { cashOut(f, voucher); });
    EXPECT_EQ(cashOuts(), 1);
    EXPECT_TRUE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN005")));
}

TEST_F(Register, TheCashUnitPaysFromWhatItHoldsAndLogsWithThePosting)
{
    // The unit holds 50.00 and the voucher is 11.50, so it can pay in full. It is asked for 1150
    // in cents, with the voucher number as the reference.
    auto* unit = useCashUnit(5000);
    const QString voucher = storeCashReturn(10); // 11.50
    run([&](TfrmWQM050T& f) { cashOut(f, voucher); });
    EXPECT_TRUE(
        unit->calls.filter(QStringLiteral("payout2CG")).contains(QStringLiteral("payout2CG(1150,0,%1)").arg(voucher)))
        << unit->calls.join(u';').toStdString();
    EXPECT_TRUE(unit->calls.filter(QStringLiteral("payout2CG(90000000")).isEmpty()) << "never a measuring dispense";
    EXPECT_EQ(cashOuts(), 1);
    // One log row is expected, tied to the cash-out document by type and number. SQL turns the
    // amount into text without a trailing zero, hence 11.5.
    EXPECT_EQ(
        column(QStringLiteral("SELECT TranType || '|' || TxTp || '|' || DocNo || '|' || Amount FROM POSCashGuardLog")),
        QStringList{QStringLiteral("O|POSVCS|%1|11.5").arg(voucher)});
    EXPECT_EQ(pending(), 0);
}

TEST_F(Register, TheCashUnitRefusesWhatItDoesNotHold)
{
    // 1000 cents against the 1150 needed: the refusal must come before the unit is told to pay, so
    // that no part payment has to be sorted out.
    auto* unit = useCashUnit(1000); // 10.00
    const QString voucher = storeCashReturn(10);
    run([&](TfrmWQM050T& f) {
        cashOut(f, voucher);
        EXPECT_EQ(statusText(f), kVoucherExceedsCash);
    });
    EXPECT_TRUE(unit->calls.filter(QStringLiteral("payout2CG")).isEmpty());
    EXPECT_EQ(cashOuts(), 0);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(count(QStringLiteral("POSCashGuardLog")), 0);
}

TEST_F(Register, ACashUnitPayingPartLeavesTheRestToTheCashierAndPosts)
{
    auto* unit = useCashUnit(100000);
    // The unit pays 150 cents too little: 10.00 of 11.50. The cashier is told to give the other
    // 1.50 by hand.
    unit->shortPayCents = 150;
    const QString voucher = storeCashReturn(10);
    run([&](TfrmWQM050T& f) { cashOut(f, voucher); });
    EXPECT_EQ(cashOuts(), 1);
    EXPECT_TRUE(messaged(kPayRestByHand.arg(QStringLiteral("10.00"), QStringLiteral("11.50"), QStringLiteral("1.50"))));
    // The document stands for the whole voucher, but the log records only the 10.00 that left the
    // unit.
    EXPECT_EQ(column(QStringLiteral("SELECT Amount FROM POSCashGuardLog")).value(0).toDouble(), 10.0);
}

TEST_F(Register, ACashUnitPayingNothingPostsNothing)
{
    auto* unit = useCashUnit(100000);
    // The shortfall equals the whole amount, so nothing left the unit. The voucher must then stay
    // open: no document, no log row and no in-flight row.
    unit->shortPayCents = 1150;
    const QString voucher = storeCashReturn(10);
    run([&](TfrmWQM050T& f) { cashOut(f, voucher); });
    EXPECT_EQ(cashOuts(), 0);
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(messaged(kNothingPaid.arg(voucher)));
    EXPECT_EQ(count(QStringLiteral("POSCashGuardLog")), 0);
}

TEST_F(Register, TheUnitsLostConnectionShowsItsTextAndTheReconnectAsksASupervisor)
{
    auto* unit = useCashUnit(100000);
    int asked = 0;
    // Refuses the first request and grants the second, as asked is raised before it is compared.
    sfg_SetSupervisorAuthoriser([&](const QString&, int, const QString&, const QString&) { return ++asked > 1; });
    run([&](TfrmWQM050T& f) {
        unit->raiseError(0, QStringLiteral("lost"), QString());
        EXPECT_TRUE(f.btnCashDevice->isVisible());
        ASSERT_FALSE(sfg_DialogLog().isEmpty());
        EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("050T-003"));
        EXPECT_TRUE(sfg_DialogLog().last().message.contains(QStringLiteral("Lost connection to the cash changer.")));
        EXPECT_EQ(f.unit().sCGEventCounter, 1);
        // After a refusal the button has to stay and no login may reach the unit; only the
        // authorised second click logs in again and hides it.
        f.btnCashDevice->click(); // refused
        EXPECT_TRUE(f.btnCashDevice->isVisible());
        EXPECT_TRUE(unit->calls.filter(QStringLiteral("loginStrCG")).isEmpty());
        f.btnCashDevice->click();
        EXPECT_FALSE(f.btnCashDevice->isVisible());
        EXPECT_FALSE(unit->calls.filter(QStringLiteral("loginStrCG")).isEmpty());
    });
    // The authoriser holds a reference to the local asked, so it must be removed before this test
    // returns.
    sfg_SetSupervisorAuthoriser(nullptr);
    EXPECT_EQ(asked, 2);
}

TEST_F(Register, ARefusedPostingAfterThePayoutIsStoredByTheNextCashVoucherWithoutPayingAgain)
{
    auto* unit = useCashUnit(100000);
    const QString voucher = storeCashReturn(10);
    run([&](TfrmWQM050T& f) {
        {
            // Blocks only the POSVCS trigger row, a late part of the posting, so the unit has
            // already paid when the posting fails. The block is lifted at the end of the inner
            // braces, and the second cash-out meets a working database.
            RefusedWrites refuse(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                                 QStringLiteral("NEW.TxTp = 'POSVCS'"));
            ASSERT_TRUE(refuse.isActive());
            cashOut(f, voucher);
        }
        EXPECT_EQ(cashOuts(), 0);
        // The in-flight row is the one record that the money has left. Were it lost, the next F7
        // would pay the voucher a second time.
        EXPECT_EQ(pending(), 1);
        EXPECT_TRUE(messaged(kPaidNotPosted.arg(voucher, QStringLiteral("11.50"))));
        EXPECT_EQ(count(QStringLiteral("POSCashGuardLog")), 0) << "the log row commits with the posting";
        cashOut(f, voucher);
    });
    // One payout over both presses: the second F7 finds the open payout and stores only the
    // missing posting, with its log row.
    EXPECT_EQ(unit->calls.filter(QStringLiteral("payout2CG")).size(), 1);
    EXPECT_EQ(cashOuts(), 1);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT Amount FROM POSCashGuardLog")).value(0).toDouble(), 11.5);
}

// paid is the cashier's answer; cashOuts is both the number of documents and the number of paid
// vouchers expected from it.
struct LeftBehindCase {
    bool paid;
    int cashOuts;
};

class LeftBehind : public Register, public ::testing::WithParamInterface<LeftBehindCase> {};

TEST_P(LeftBehind, IsAskedAboutWhenTheRegisterOpens)
{
    const QString voucher = storeCashReturn(10);
    // Written by hand to look like a payout cut off between the cash and the posting. Its issuer
    // is the drawer, which keeps no account that could be read, so only the cashier can say what
    // happened.
    TInFlightRequest r;
    r.Kind = kVoucherCashOutKind;
    r.Issuer = QStringLiteral("DRAWER");
    r.Reference = voucher;
    r.TxTp = kCashOutTxTp;
    r.TempDocNo = voucher;
    r.Amount = 11.5;
    ASSERT_TRUE(sfg_RecordInFlight(r));
    // Queued before the register opens, because the question comes up on opening; the empty
    // handler below shows that no further action is needed.
    dialogs.answerNext(GetParam().paid);
    run([&](TfrmWQM050T&) {});
    EXPECT_EQ(cashOuts(), GetParam().cashOuts);
    // Either answer settles the matter: yes posts the cash-out, no drops the record and leaves the
    // voucher unpaid.
    EXPECT_EQ(pending(), 0);
    const ShownDialog* asked = ScriptedDialogs::last(QStringLiteral("TfrmCMN004"));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->message.contains(voucher));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM POSVouchers WHERE Status = 'P'")), GetParam().cashOuts);
}

INSTANTIATE_TEST_SUITE_P(Answers, LeftBehind, ::testing::Values(LeftBehindCase{true, 1}, LeftBehindCase{false, 0}));

// ---- the recycler ----

class RecyclerRegister : public Register {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the recycler is switched on and the scripted device
        // created. TearDown goes the other way round.
        Register::SetUp();
        Glob().CashCollectActive = QStringLiteral("Y");
        device = std::make_unique<ScriptedRecycler>();
    }
    void TearDown() override
    {
        device.reset();
        Register::TearDown();
    }
    std::unique_ptr<ScriptedRecycler> device;
};

TEST_F(RecyclerRegister, PaysTheVoucherWhenTheIndicatorsCoverIt)
{
    // Entries are value in cents, count and level. Type 3 holds one R20 and three R5, exactly the
    // 35.00 needed; the R50 notes under type 4 cannot be dispensed and must not be counted.
    device->inventoryReply = ScriptedRecycler::replyText({{3, {{2000, 1, 2}, {500, 3, 2}}}, {4, {{5000, 9, 4}}}});
    // 30.4348 plus 15 per cent is 35.00, so a single crate gives a voucher of 35.00.
    exec(QStringLiteral("UPDATE STKPrice SET Excl = ?, Incl = ? WHERE StockCode = 'CRATE'"), {30.4348, 35.00});
    TReturnsVoucher r;
    r.account = QStringLiteral("CASH");
    ASSERT_TRUE(r.Process_AccountNo());
    r.lines << line(QStringLiteral("CRATE"), 1);
    ASSERT_TRUE(r.Process_Return());
    run([&](TfrmWQM050T& f) {
        EXPECT_TRUE(f.pnlDenominations->isVisible());
        // The stock is read when this timer fires, not on opening. The test fires it by hand so
        // that the indicators are filled before the cash-out relies on them.
        f.tmInventoryOperation->fire();
        EXPECT_EQ(f.pnlDenominations->indicator(QStringLiteral("lblWarnR20"))->text(), QStringLiteral("1"));
        cashOut(f, r.sVoucherNo);
    });
    // A negative amount is a payment out of the device.
    EXPECT_TRUE(device->calls.contains(QStringLiteral("change(-35)"))) << device->calls.join(u';').toStdString();
    EXPECT_EQ(cashOuts(), 1);
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(device->calls.contains(QStringLiteral("closeSession")));
}

TEST_F(RecyclerRegister, RefusesAShortfallBeforePaying)
{
    // One R20 and two R5 make 30.00 of the 35.00, with no R10 to help: short by 5.00, as the
    // message says. The payout must not be started.
    device->inventoryReply = ScriptedRecycler::replyText({{3, {{2000, 1, 2}, {1000, 0, 0}, {500, 2, 1}}}});
    exec(QStringLiteral("UPDATE STKPrice SET Excl = ?, Incl = ? WHERE StockCode = 'CRATE'"), {30.4348, 35.00});
    TReturnsVoucher r;
    r.account = QStringLiteral("CASH");
    ASSERT_TRUE(r.Process_AccountNo());
    r.lines << line(QStringLiteral("CRATE"), 1);
    ASSERT_TRUE(r.Process_Return());
    run([&](TfrmWQM050T& f) {
        f.tmInventoryOperation->fire();
        cashOut(f, r.sVoucherNo);
    });
    EXPECT_TRUE(shown(QStringLiteral("050T-005")));
    EXPECT_TRUE(messaged(QStringLiteral("Dispensing amount will be short with: R 5.00")));
    EXPECT_TRUE(device->calls.filter(QStringLiteral("change(")).isEmpty());
    EXPECT_EQ(cashOuts(), 0);
    EXPECT_EQ(pending(), 0);
}

TEST_F(RecyclerRegister, AFailedPayoutTheDevicesAccountShowsUnpaidIsClearedWithoutAsking)
{
    device->inventoryReply =
        ScriptedRecycler::replyText({{3, {{2000, 5, 2}, {500, 5, 2}, {100, 9, 2}, {50, 9, 2}, {10, 9, 2}}}});
    const QString voucher = storeCashReturn(10);
    // Only the payout call fails; the stock can still be read and is unchanged. That is proof
    // enough that nothing was paid, so the record is cleared and the voucher stays unpaid.
    device->failing << QStringLiteral("change");
    run([&](TfrmWQM050T& f) {
        f.tmInventoryOperation->fire();
        cashOut(f, voucher);
    });
    EXPECT_TRUE(shown(QStringLiteral("050T-007")));
    EXPECT_TRUE(askedNothingButThePayout()) << "the device's account said it: nobody is asked";
    EXPECT_TRUE(messaged(kDeviceDidNotPay.arg(voucher, QStringLiteral("11.50"))));
    EXPECT_EQ(cashOuts(), 0);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(one(QStringLiteral("SELECT Status FROM POSVouchers WHERE VoucherNo = ?"), {voucher}),
              QStringLiteral("U"));
}

// A pay-out interrupted where the device's account moved (it paid, or other cash came in):
// the device unreachable right after it, as when the till is killed there; the register opened
// again (a fresh device session) settles it from the account, or asks where it cannot tell.
struct InterruptedCase {
    const char* name;
    // 1150 is the voucher's amount, 0 means nothing left, and 1000 fits neither.
    int paidCents; // what the account lost at the pay-out
    bool asked; // the account cannot tell: the cashier is asked (and answers "yes")
    bool posted;
};

// GoogleTest finds this overload by name and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const InterruptedCase& c, std::ostream* os) { *os << c.name; }

class InterruptedRecyclerPayout : public RecyclerRegister, public ::testing::WithParamInterface<InterruptedCase> {};

TEST_P(InterruptedRecyclerPayout, IsSettledFromTheDevicesAccountWhenTheRegisterOpensAgain)
{
    const InterruptedCase& c = GetParam();
    // 11.50 in dispensable cash: R10 x 1, R1 x 1, 50c x 1 (and more of each).
    device->inventoryReply = ScriptedRecycler::replyText({{3, {{1000, 3, 2}, {100, 3, 2}, {50, 3, 2}}}});
    // The stock after the payout, worked out coin by coin. For 1150: 1150 / 1000 = 1 R10, 150 /
    // 100 = 1 R1 and 50 / 50 = 1 coin of 50c, so each count drops from 3 to 2. For 1000 only the
    // R10 drops; for 0 nothing does.
    const QString afterText = ScriptedRecycler::replyText({{3,
                                                            {{1000, 3 - c.paidCents / 1000, 2},
                                                             {100, 3 - (c.paidCents % 1000) / 100, 2},
                                                             {50, 3 - (c.paidCents % 100) / 50, 2}}}});
    const QString voucher = storeCashReturn(10); // 11.50
    device->failing << QStringLiteral("change");
    // Runs at the moment of the payout: the stock changes first, then status and inventory fail as
    // well, so the till cannot learn the outcome in this session.
    device->onChange = [&](double) {
        device->inventoryReply = afterText;
        device->failing << QStringLiteral("getStatus") << QStringLiteral("inventory");
    };
    run([&](TfrmWQM050T& f) {
        f.tmInventoryOperation->fire();
        cashOut(f, voucher);
    });
    // Not decided on a guess: kept, and the cashier told not to pay it by hand.
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(cashOuts(), 0);
    EXPECT_TRUE(askedNothingButThePayout());
    EXPECT_TRUE(messaged(kDeviceNotReadYet.arg(voucher, QStringLiteral("11.50"))));

    // The device answers again. The hook is removed too, or it would cut the connection at a later
    // payout.
    device->onChange = nullptr;
    device->failing.clear();
    // An answer is queued only where a question is expected, so that a yes is not left over.
    if (c.asked)
        dialogs.answerNext(true);
    // Cleared so that the checks below see only the dialogs of the second opening, not the first
    // one's payout question.
    sfg_ClearDialogLog();
    run([&](TfrmWQM050T& f) {
        // Opening the register is not enough: the record waits until the timer has fetched the
        // device's stock.
        EXPECT_EQ(pending(), 1) << "settled only once the device has been read";
        f.tmInventoryOperation->fire();
    });
    EXPECT_EQ(pending(), 0);
    const ShownDialog* asked = ScriptedDialogs::last(QStringLiteral("TfrmCMN004"));
    EXPECT_EQ(asked != nullptr, c.asked);
    if (asked) {
        EXPECT_TRUE(asked->message.contains(kLeftBehindDeviceCannotSay));
    }
    EXPECT_EQ(cashOuts(), c.posted ? 1 : 0);
    EXPECT_EQ(one(QStringLiteral("SELECT Status FROM POSVouchers WHERE VoucherNo = ?"), {voucher}),
              c.posted ? QStringLiteral("P") : QStringLiteral("U"));
    // Counts over both openings, since the script keeps its calls: the one from the interrupted
    // payout is all there may be.
    EXPECT_EQ(device->calls.filter(QStringLiteral("change(")).size(), 1) << "nothing is paid again";
    if (!c.asked) {
        EXPECT_TRUE(messaged(c.posted ? kDevicePaidLeftBehind.arg(voucher, QStringLiteral("11.50"))
                                      : kDeviceDidNotPay.arg(voucher, QStringLiteral("11.50"))));
    }
}

// A loss of 1150 equals the voucher and is posted; no loss clears the record; a loss of 1000 could
// be other cash, so the cashier is asked, and the yes posts it.
INSTANTIATE_TEST_SUITE_P(Accounts, InterruptedRecyclerPayout,
                         ::testing::Values(InterruptedCase{"ThePayoutLeftTheDevice", 1150, false, true},
                                           InterruptedCase{"NothingLeftTheDevice", 0, false, false},
                                           InterruptedCase{"AnotherAmountLeftTheDevice", 1000, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The device's own client against the fake device, which keeps its own account: a pay-out
// whose reply is lost is settled as the device's account shows, and the books agree with it.
struct LostReplyCase {
    const char* name;
    FakeRecycler::Fault fault;
    // Whether the cash had left the device when the reply was lost, which decides the message
    // expected at the end.
    bool paid;
};

void PrintTo(const LostReplyCase& c, std::ostream* os) { *os << c.name; }

class LostPayoutReply : public RecyclerRegister, public ::testing::WithParamInterface<LostReplyCase> {};

TEST_P(LostPayoutReply, IsSettledAsTheFakeDevicesAccountShowsAndTheBooksAgree)
{
    // The script is removed and the recycler's state reset before the real client is installed, so
    // that nothing from the scripted device remains.
    device.reset();
    gci() = TRecyclerState{};
    TGloryRecycler client;
    // Replaces the client's waiting with nothing, so the test does not sleep.
    client.wait = [](int) {};
    gci_SetRecycler(&client);
    // The client is a local, so the global pointer to it must be cleared on every way out,
    // including an ASSERT that returns early. Being declared after the client, the guard runs
    // before the client is destroyed.
    const auto restore = qScopeGuard([] {
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
    });
    FakeRecycler fake;
    SysGlobals& g = Glob();
    g.CashRecyclerAuthorityFile = TestAuthority::get().caFile;
    g.CashRecyclerUser = QStringLiteral("till");
    g.CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
    // Taken from the till's own setting so that the client and the fake device use the same
    // namespace.
    fake.schemaNamespace = g.CashRecyclerSchemaNamespace;
    ASSERT_TRUE(fake.listenHttps()) << TestAuthority::get().error.toStdString();
    // Set after listenHttps(), as the address is asked of a device that is already listening.
    g.CashRecyclerServiceAddress = fake.address();
    // Two of each make 23.00, enough to pay 11.50 twice. A double payment would therefore show up
    // as 2300 dispensed and not be hidden by an empty device.
    fake.stock = {{1000, 2}, {100, 2}, {50, 2}};
    fake.cassette = fake.stock;
    const QString voucher = storeCashReturn(10); // 11.50
    // One fault is queued for the payout; a later payout request meets a working device.
    fake.faults[QStringLiteral("ChangeOperation")] = {GetParam().fault};
    const double tillCashBefore = tillColumn("Cash");
    run([&](TfrmWQM050T& f) {
        f.tmInventoryOperation->fire();
        // The first press loses its reply. If the cash had left, the cash-out is posted from the
        // device's account and the second press pays nothing; if not, the second press makes the
        // real payment. Either way 1150 leaves once.
        cashOut(f, voucher);
        // Cashing it once more pays only what was not paid.
        cashOut(f, voucher);
    });
    EXPECT_TRUE(askedNothingButThePayout()) << "the device's account said it";
    EXPECT_EQ(fake.dispensedCents, 1150) << "paid once, whether the first reply was lost after paying or before";
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(cashOuts(), 1);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(one(QStringLiteral("SELECT Status FROM POSVouchers WHERE VoucherNo = ?"), {voucher}),
              QStringLiteral("P"));
    // Compared in whole cents, as the difference of two doubles need not be exactly 11.50.
    EXPECT_EQ(qRound64((tillCashBefore - tillColumn("Cash")) * 100), fake.dispensedCents)
        << "the till's books are the device's";
    const QString told = GetParam().paid ? kDevicePaidLeftBehind : kDeviceDidNotPay;
    EXPECT_TRUE(messaged(told.arg(voucher, QStringLiteral("11.50"))));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LostPayoutReply,
    ::testing::Values(LostReplyCase{"DispensedThenTheLinkDropped", FakeRecycler::Fault::DispenseThenDrop, true},
                      LostReplyCase{"TheLinkDroppedBeforeDispensing", FakeRecycler::Fault::Close, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecyclerRegister, ASessionThatWillNotOpenIsReported)
{
    device->failing << QStringLiteral("openSession");
    run([&](TfrmWQM050T& f) { f.tmInventoryOperation->fire(); });
    EXPECT_TRUE(shown(QStringLiteral("050T-008")));
}

TEST_F(RecyclerRegister, TheRealClientPaysTheVoucherAtTheFakeDeviceOnce)
{
    device.reset(); // the device's own client instead of the script
    gci() = TRecyclerState{};
    TGloryRecycler client;
    client.wait = [](int) {};
    gci_SetRecycler(&client);
    FakeRecycler fake;
    SysGlobals& g = Glob();
    g.CashRecyclerAuthorityFile = TestAuthority::get().caFile;
    g.CashRecyclerUser = QStringLiteral("till");
    g.CashRecyclerPassword = QStringLiteral("Pw-7781-secret");
    fake.schemaNamespace = g.CashRecyclerSchemaNamespace;
    ASSERT_TRUE(fake.listenHttps()) << TestAuthority::get().error.toStdString();
    g.CashRecyclerServiceAddress = fake.address();
    // What the device can pay, as its dispensable cash and as the indicators show it.
    fake.stock = {{1000, 1}, {100, 2}};
    // R10 and two R1 add up to 12.00, more than the voucher, but the greedy count can reach only
    // 11.00 of 11.50. The check is whether the amount can be made up, not whether the total is
    // enough.
    fake.cassette = fake.stock;
    const QString voucher = storeCashReturn(10); // 11.50
    run([&](TfrmWQM050T& f) {
        f.tmInventoryOperation->fire();
        cashOut(f, voucher);
    });
    EXPECT_TRUE(shown(QStringLiteral("050T-005"))) << "11.50 is short of 0.50 at R10 + 2 x R1";
    EXPECT_EQ(fake.dispensedCents, 0);
    // Now the stock is exactly one R10, one R1 and one 50c, and the same voucher, left unpaid by
    // the refusal, can be paid.
    fake.stock = {{1000, 1}, {100, 1}, {50, 1}};
    fake.cassette = fake.stock;
    run([&](TfrmWQM050T& f) {
        f.tmInventoryOperation->fire();
        cashOut(f, voucher);
    });
    EXPECT_EQ(fake.dispensedCents, 1150);
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(cashOuts(), 1);
    EXPECT_EQ(pending(), 0);
    // The session has to be given back when the register closes, so this is the last thing the
    // device hears.
    EXPECT_EQ(fake.operations().last(), QStringLiteral("CloseOperation"));
    gci_SetRecycler(nullptr);
    gci() = TRecyclerState{};
}

// ---- a new return through the screens ----

TEST_F(Register, ANewReturnThroughTheScreensIsListedAfterwards)
{
    // The handler is set up first; the screen itself is opened further down by the register's
    // button.
    screens.on<TfrmWQM051T>([&](TfrmWQM051T& c) {
        EXPECT_EQ(c.edAccount->text(), QStringLiteral("CASH"));
        EXPECT_EQ(c.edName->text(), QStringLiteral("Cash Sales"));
        EXPECT_FALSE(c.btnGenerate->isVisible());
        EXPECT_EQ(c.grdLines->rowCount(), 0) << "no line, no row of sums";
        c.edStockCode->setText(QStringLiteral("EMPTYB"));
        // Setting the text does not move the focus, so the handler for leaving the field is called
        // directly to look up the item.
        c.edStockCodeExit();
        // The quantity goes 1, 2, 3 and back to 2 and 1; the third minus has to leave it at 1.
        c.btnPlusClick();
        c.btnPlusClick();
        c.btnMinusClick();
        c.btnMinusClick();
        c.btnMinusClick();
        EXPECT_EQ(c.edQuantity->value(), 1) << "the minus button stops at 1";
        c.edQuantity->setValue(0);
        c.btnAccept->click();
        EXPECT_EQ(c.unit().lines.size(), 0) << "a quantity below 1 is refused";
        c.edQuantity->setValue(3);
        c.btnAccept->click();
        ASSERT_EQ(c.unit().lines.size(), 1);
        // Once a line is booked the account is locked, so all the lines of a return belong to one
        // account.
        EXPECT_TRUE(c.edAccount->isReadOnly());
        EXPECT_TRUE(c.btnGenerate->isVisible());
        // Three at 1.15 make 3.45. Row 0 is the booked line and row 1 the row of sums, which
        // appears with the first line.
        EXPECT_EQ(c.grdLines->item(1, TfrmWQM051T::colTotalIncl)->text(), QStringLiteral("3.45"));
        EXPECT_EQ(c.grdLines->item(1, TfrmWQM051T::colDescription1)->text(), QStringLiteral("TOTAL"));
        dialogs.answerNext(true);
        c.btnGenerate->click();
        EXPECT_FALSE(c.isVisible()) << "the screen closes after a stored return";
    });
    int listed = -1;
    run([&](TfrmWQM050T& f) {
        f.btnNewVoucher->click();
        listed = f.cxGrid1->rowCount();
    });
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM POSVouchers WHERE Amount = 3.45")), 1);
}

// A scanner types the code and Enter: the code is taken as the empties item it names, never
// as whatever the item picker would show first; Enter in the quantity then books it.
TEST_F(Register, AScannedCodeIsTakenAsTheEmptiesItemItNames)
{
    int pickers = 0;
    screens.on<TfrmWQM813T>([&](TfrmWQM813T& p) {
        // Counts and cancels the picker if it does appear, so that a wrong lookup ends in a failed
        // check and not in a waiting dialog.
        ++pickers;
        p.xReturn = QStringLiteral("CANCEL");
        p.done(QDialog::Rejected);
    });
    QString description;
    bool quantityFocused = false;
    screens.on<TfrmWQM051T>([&](TfrmWQM051T& c) {
        // Focus works only in the active window; without this the hasFocus() check below would
        // fail whatever the screen did.
        QApplication::setActiveWindow(&c);
        c.edStockCode->setFocus();
        QTest::keyClicks(c.edStockCode, QStringLiteral("6001234999001"));
        QTest::keyClick(c.edStockCode, Qt::Key_Return);
        description = c.edDescription1->text();
        quantityFocused = c.edQuantity->hasFocus();
        c.edQuantity->setValue(2);
        QTest::keyClick(c.edQuantity, Qt::Key_Return);
        ASSERT_EQ(c.unit().lines.size(), 1);
        EXPECT_EQ(c.unit().lines[0].StockCode, QStringLiteral("EMPTYB"));
        // Leaves without generating, since this test is about the booked line and not the stored
        // return.
        c.reject();
    });
    run([&](TfrmWQM050T& f) { f.btnNewVoucher->click(); });
    EXPECT_EQ(pickers, 0);
    EXPECT_FALSE(description.isEmpty());
    EXPECT_TRUE(quantityFocused);
}

TEST_F(Register, QuickScanButtonsPickWithinTheirPropertyAndATearOffPrinterPauses)
{
    // Seven codes are stored out of order. The captions must be the first six when sorted, so G7
    // has no button, and OTHER, under property 11, must not appear.
    for (const char* code : {"G7", "A1", "C3", "B2", "E5", "D4", "F6"})
        insert("STKProperty", {{"CO", "01"}, {"PropNo", "10"}, {"PropCode", code}, {"PropDescription", code}});
    insert("STKProperty", {{"CO", "01"}, {"PropNo", "11"}, {"PropCode", "OTHER"}});
    Glob().PrinterType = QStringLiteral("d");
    QString askedFor;
    screens.on<TfrmWQM813T>([&](TfrmWQM813T& p) {
        // The picker has to be limited to the property of the button pressed and told that it
        // serves a returns voucher; the fields below then play the cashier's choice.
        askedFor = p.xPropCode;
        EXPECT_TRUE(p.xReturnsVoucher);
        p.xReturn = QStringLiteral("OK");
        p.xStockCode = QStringLiteral("CRATE");
        p.xLinkCode.clear();
        p.xDescription1 = QStringLiteral("CRATE item");
        p.xRecID = 0;
        p.accept();
    });
    QStringList captions;
    screens.on<TfrmWQM051T>([&](TfrmWQM051T& c) {
        for (QPushButton* b : c.btnQuickScan)
            if (b->isVisibleTo(&c))
                captions << b->text();
        // Index 1 is the second button in sorted order, B2. No accept button is pressed
        // afterwards: the picked item must already be booked.
        c.btnQuickScan[1]->click();
        ASSERT_EQ(c.unit().lines.size(), 1) << "a picked quick-scan item is accepted at once";
        EXPECT_EQ(c.unit().lines[0].StockCode, QStringLiteral("CRATE"));
        dialogs.answerNext(true);
        c.btnGenerate->click();
    });
    run([&](TfrmWQM050T& f) { f.btnNewVoucher->click(); });
    EXPECT_EQ(captions, (QStringList{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3"),
                                     QStringLiteral("D4"), QStringLiteral("E5"), QStringLiteral("F6")}));
    EXPECT_EQ(askedFor, QStringLiteral("B2"));
    // The pause shows up as this form, set off by the printer type d chosen above.
    EXPECT_TRUE(ScriptedDialogs::forms().contains(QStringLiteral("TfrmCMN008")))
        << ScriptedDialogs::forms().join(u',').toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT COUNT(*) FROM POSVouchers")), 1);
}

} // namespace
