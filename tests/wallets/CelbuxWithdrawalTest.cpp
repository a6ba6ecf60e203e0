/*
 * Drives the Celbux withdrawal screen against a fake wallet service and checks the service's call
 * list, the till database, the print jobs and the dialog log. The fixture runs the drive callback
 * on the screen when it opens, and the withdraw helper then copies the outcome into result and
 * last for the assertions. One group of tests follows a withdrawal that succeeds; others stop it
 * before the service is asked, when the service refuses it, or after it was confirmed and has to
 * be reversed. Database failures are provoked by refusing one kind of write on one table. The
 * closing tests check the document number rule as a plain function, without a till or a screen.
 */
#include "CelbuxTillTestEnv.h"
#include "core/InFlight.h"
#include "core/MainFormTestEnv.h"
#include "core/SysDebugLogs.h"
#include "support/RecordedUnits.h"
#include "support/RefusedWrites.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/wallet/CelbuxWithdrawal.h"
#include "wallets/wallet/screens/WQM151TA.h"
#include "print/SysSlip.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The withdrawal screen is driven by `drive`.
class CelbuxWithdrawal : public CelbuxTillTest {
protected:
    void SetUp() override
    {
        CelbuxTillTest::SetUp();
        if (HasFatalFailure())
            return;
        onScreen = [this](QDialog& d) {
            // Dialogs of other types come through with no action taken, so only the withdrawal
            // screen is driven.
            if (auto* w = qobject_cast<TfrmWQM151TA*>(&d)) {
                screen = w;
                if (drive)
                    drive(*w);
            }
        };
    }

    // Opens the withdrawal and presses WITHDRAW with these values, Yes to the question.
    void withdraw(const QString& voucher, const QString& amount, int presses = 1)
    {
        // The values are captured by copy because drive stays set after this method returns. A
        // screen opened later in the same test would therefore press WITHDRAW again unless drive
        // is cleared first.
        drive = [=, this](TfrmWQM151TA& w) {
            w.edVoucherNo->setText(voucher);
            w.edAmount->setText(amount);
            // Stops early once the screen has closed, so asking for several presses does not click
            // a button on a hidden dialog.
            for (int i = 0; i < presses && w.isVisible(); ++i) {
                // The answer has to be queued before the click, because the question is asked
                // while the click is being handled.
                dialogs.answerNext(true);
                w.btnWithdraw->click();
            }
        };
        TfrmWQM151TA w;
        ui::execModal(w);
        result = w.result;
        // A screen that ends without creating a withdrawal leaves last as it was, so check result
        // before relying on last.
        if (w.withdrawal)
            last = *w.withdrawal;
    }
    int rows(const char* table, const char* txTp = "POSWLW") { return CelbuxTillTest::rows(table, txTp); }
    // The counter's last number handed out; -10000000 for one not made yet, as a new one starts.
    qint64 counter(const QString& key)
    {
        // The number is cast to text because the query helper returns strings; it is turned back
        // into an integer below.
        const QStringList n = this->column(QStringLiteral("SELECT CAST(Number AS VARCHAR(20)) FROM SYSNumbers WHERE CO "
                                                          "= ? AND Branch = ? AND ModCode = ? AND TxTp = ?"),
                                           {Glob().SessionCO, Glob().SessionBranch, QStringLiteral("POS"), key});
        return n.isEmpty() ? -10000000 : n.first().toLongLong();
    }

    std::function<void(TfrmWQM151TA&)> drive;
    TfrmWQM151TA* screen = nullptr;
    TfrmWQM151TA::Result result = TfrmWQM151TA::Result::None;
    // Holds default settings until withdraw copies a real withdrawal over it.
    TCelbuxWithdrawal last{TCelbuxSettings{}};
};

TEST_F(CelbuxWithdrawal, AWithdrawalIsSentRecordedWithItsTotalsAndTriggerAndItsSlipPrinted)
{
    // The balances are read first because the assertions below compare changes, not absolute
    // amounts.
    const double cash = till("Cash");
    const double wallets = till("Wallets");
    withdraw(QStringLiteral("12345"), QStringLiteral("150.00"));
    ASSERT_EQ(result, TfrmWQM151TA::Result::OK) << sfg_DialogLog().value(0).message.toStdString();
    ASSERT_EQ(service.paths(), (QStringList{QStringLiteral("withdraw"), QStringLiteral("confirm")}));
    const QJsonObject sent = service.body(QStringLiteral("withdraw"));
    // The voucher was typed as 12345 and is sent with CB- in front. The refusal test below types
    // CB-777 and expects it unchanged, so the prefix is not doubled.
    EXPECT_EQ(sent.value(QStringLiteral("VoucherNo")).toString(), QStringLiteral("CB-12345"));
    // The amount travels in cents: 150.00 times 100 is 15000.
    EXPECT_EQ(sent.value(QStringLiteral("Amount")).toVariant().toString(), QStringLiteral("15000"));
    EXPECT_EQ(sent.value(QStringLiteral("Currency")).toString(), QStringLiteral("ZAR"));
    EXPECT_FALSE(sent.contains(QStringLiteral("RequestDT")));
    // In a confirm call an Amount of -1 confirms the withdrawal, while 0 releases it, as the
    // failure tests below expect.
    EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("Amount")).toInt(), -1);

    // Cash falls and wallets rises by the same 150, so the two till totals together stay
    // unchanged.
    EXPECT_DOUBLE_EQ(till("Cash"), cash - 150);
    EXPECT_DOUBLE_EQ(till("Wallets"), wallets + 150);
    EXPECT_EQ(
        this->column(QStringLiteral("SELECT LastTxTp FROM POSTillMaster WHERE TillNo = ?"), {Glob().SessionTillNo}),
        QStringList{QStringLiteral("POSWLW")});
    ASSERT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(
        this->column(QStringLiteral("SELECT Wallets, Cash, DrCr, UField2 FROM DOCHeader WHERE TxTp = 'POSWLW'")).size(),
        1);
    EXPECT_DOUBLE_EQ(
        this->column(QStringLiteral("SELECT Wallets FROM DOCHeader WHERE TxTp = 'POSWLW'")).value(0).toDouble(), 150);
    // The header carries the 150 under Wallets only; the cash handed out shows in the till's Cash
    // total, not here.
    EXPECT_DOUBLE_EQ(
        this->column(QStringLiteral("SELECT Cash FROM DOCHeader WHERE TxTp = 'POSWLW'")).value(0).toDouble(), 0);
    EXPECT_EQ(this->column(QStringLiteral("SELECT UField2 FROM DOCHeader WHERE TxTp = 'POSWLW'")),
              QStringList{QStringLiteral("CB-12345")});
    EXPECT_EQ(this->column(QStringLiteral("SELECT PayCode FROM DOCPayments WHERE TxTp = 'POSWLW'")),
              QStringList{QStringLiteral("WL")});
    EXPECT_EQ(this->column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSWLW'")),
              QStringList{last.DocNo});
    EXPECT_EQ(rows("SVRTrig"), 1);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    // The slip, then the drawer opens for the cash handed out.
    ASSERT_EQ(printer.jobs.size(), 2);
    EXPECT_TRUE(printer.jobs[0].bytes.contains("CELBUX WITHDRAWAL"));
    // The drawer command must not be part of the slip job. It goes out as a job of its own,
    // checked next.
    EXPECT_FALSE(printer.jobs[0].bytes.contains(esc::kDrawerKick));
    EXPECT_EQ(printer.jobs[1].bytes, esc::kDrawerKick);
    EXPECT_NE(shown(QString()), nullptr);
}

// A branch without the withdrawal's number series (or with one the till seeded on the spot)
// is told before Celbux is asked: no money moves and no -9999999 is ever stored.
struct SeriesCase {
    const char* name;
    // Run before the screen opens, to put the number series into the state under test.
    const char* sql;
};

class CelbuxWithdrawalSeries : public CelbuxWithdrawal, public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(CelbuxWithdrawalSeries, IsRefusedBeforeCelbuxIsAsked)
{
    exec(QString::fromLatin1(GetParam().sql));
    const double cash = till("Cash");
    withdraw(QStringLiteral("12345"), QStringLiteral("50.00"));
    EXPECT_NE(result, TfrmWQM151TA::Result::OK);
    // No call at all means the check came before the first request, so there is nothing at the
    // service to release or reverse.
    EXPECT_TRUE(service.paths().isEmpty()) << service.paths().join(u',').toStdString();
    EXPECT_TRUE(
        shownText(kWalletSeriesMissing.arg(QStringLiteral("Celbux cash withdrawals"), QStringLiteral("POSWLW"))));
    EXPECT_EQ(rows("DOCHeader"), 0);
    // The wildcards on both sides find the seed value even with a minus sign or a till number
    // around it.
    EXPECT_EQ(this->column(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE DocNo LIKE '%9999999%'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), cash);
}

// The lambda turns each case's name into the test name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Series, CelbuxWithdrawalSeries,
                         ::testing::Values(SeriesCase{"Missing", "DELETE FROM SYSNumbers WHERE TxTp = 'POSWLW'"},
                                           SeriesCase{"SeededOnTheSpot",
                                                      "UPDATE SYSNumbers SET Number = -9999999 WHERE TxTp = 'POSWLW'"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CelbuxWithdrawal, IsNumberedFromItsSeries)
{
    withdraw(QStringLiteral("12345"), QStringLiteral("20.00"));
    ASSERT_EQ(result, TfrmWQM151TA::Result::OK) << sfg_DialogLog().value(0).message.toStdString();
    // The fixture sets BRANCH 62 and 70 to N, so no till number or year is added and the document
    // number is the bare counter value. The counter stores the last number handed out, so it stood
    // at 1000 before this withdrawal.
    EXPECT_EQ(last.DocNo, QStringLiteral("1001"));
    EXPECT_EQ(counter(QStringLiteral("POSWLW")), 1001);
}

TEST_F(CelbuxWithdrawal, ASlipThatDoesNotPrintOnlyWarns)
{
    // The printer refuses only when the slip is sent, after the document is stored. The withdrawal
    // must therefore still count as OK and keep its header row.
    printer.refuseOpen = QStringLiteral("queue SLIP1 is stopped");
    withdraw(QStringLiteral("12345"), QStringLiteral("10.00"));
    EXPECT_EQ(result, TfrmWQM151TA::Result::OK);
    EXPECT_EQ(rows("DOCHeader"), 1);
    bool warned = false;
    // The whole text is compared, so the printer's own reason has to reach the cashier after the
    // general advice.
    for (const ShownDialog& d : sfg_DialogLog())
        warned = warned || said(d) == QStringLiteral("Could not print the celbux withdrawal slip. Please check the "
                                                     "printer.\rError printing Celbux voucher: queue SLIP1 is stopped");
    EXPECT_TRUE(warned);
    // Nor does the drawer open: the cashier is told.
    bool drawer = false;
    for (const ShownDialog& d : sfg_DialogLog())
        drawer = drawer || said(d).startsWith(QStringLiteral("The cash drawer did not open"));
    EXPECT_TRUE(drawer);
}

struct RefusedStep {
    const char* name;
    const char* table;
    // Names the kind of write to refuse on the table, Insert or Update, so that one chosen step of
    // storing the document fails.
    int operation;
};

class CelbuxWithdrawalNotRecorded : public CelbuxWithdrawal, public ::testing::WithParamInterface<RefusedStep> {};

TEST_P(CelbuxWithdrawalNotRecorded, IsReversedAtTheServiceWithNoCashAndNothingRecorded)
{
    const double cash = till("Cash");
    const double wallets = till("Wallets");
    RefusedWrites refused(tData(), QLatin1String(GetParam().table), GetParam().operation);
    // If the refusal were not in place, the withdrawal would simply succeed and the failures below
    // would point at the wrong cause.
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    withdraw(QStringLiteral("12345"), QStringLiteral("150.00"));
    EXPECT_NE(result, TfrmWQM151TA::Result::OK);
    EXPECT_TRUE(last.reversed);
    const ShownDialog* failed = shown(QStringLiteral("151AT-PROCESS-FAIL"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("Do NOT pay out any cash"))) << failed->message.toStdString();
    // The first pair takes the money and confirms it; the second pair reverses it and confirms the
    // reversal. Storing the document fails between the two.
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("withdraw"), QStringLiteral("confirm"),
                                            QStringLiteral("reverse"), QStringLiteral("confirm")}));
    // All these checks hold whichever write was refused, so the other writes must be rolled back
    // with it. With the SVRTrig insert refused, for example, no DOCHeader row may remain either.
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_EQ(rows("DOCPayments"), 0);
    EXPECT_EQ(rows("SVRTrig"), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), cash);
    EXPECT_DOUBLE_EQ(till("Wallets"), wallets);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    // No slip for a withdrawal that is not on record.
    EXPECT_TRUE(printer.jobs.isEmpty());
    // Without this check an empty log would let the loop below pass without testing anything.
    EXPECT_FALSE(sfg_DialogLog().isEmpty());
    for (const ShownDialog& d : sfg_DialogLog())
        EXPECT_FALSE(d.message.contains(QStringLiteral("successfully completed")));
}

INSTANTIATE_TEST_SUITE_P(Steps, CelbuxWithdrawalNotRecorded,
                         ::testing::Values(RefusedStep{"Trigger", "SVRTrig", RefusedWrites::Insert},
                                           RefusedStep{"TillMaster", "POSTillMaster", RefusedWrites::Update},
                                           RefusedStep{"StoredPayment", "DOCPayments", RefusedWrites::Insert}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CelbuxWithdrawal, ATillRowOfAnotherCashupIsRefusedAndReversed)
{
    const double cash = till("Cash");
    // The stored till row keeps the old cashup number, so it no longer belongs to the session and
    // its totals may not be changed. The service has already confirmed by then, hence the
    // reversal.
    Glob().SessionCashupNo += 1;
    withdraw(QStringLiteral("12345"), QStringLiteral("20.00"));
    EXPECT_NE(result, TfrmWQM151TA::Result::OK);
    EXPECT_TRUE(last.reversed);
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_EQ(rows("SVRTrig"), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), cash);
    const ShownDialog* failed = shown(QStringLiteral("151AT-PROCESS-FAIL"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("Failed to update POS Till Master record.")))
        << failed->message.toStdString();
}

TEST_F(CelbuxWithdrawal, AReversalTheServiceRefusesIsLeftForTheNextScreen)
{
    RefusedWrites refused(tData(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive());
    // The trigger refusal above makes a reversal necessary, and this makes the reversal fail too.
    // Both are needed to leave the in-flight row behind.
    service.script(QStringLiteral("reverse"), FakeWalletService::refused(-3, QStringLiteral("busy")));
    withdraw(QStringLiteral("12345"), QStringLiteral("20.00"));
    EXPECT_FALSE(last.reversed);
    const ShownDialog* failed = shown(QStringLiteral("151AT-PROCESS-FAIL"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("reversed when a Celbux screen next opens")));
    // The row is the only local record that the service still holds a confirmed withdrawal, so it
    // must outlive the failed screen.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 1);

    // The next wallet screen reverses it before anything new.
    refused.remove();
    // Clearing the callback opens the next screen without pressing WITHDRAW, so any call it makes
    // comes from the clean-up alone.
    drive = nullptr;
    {
        TfrmWQM151TA w;
        ui::execModal(w);
    }
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    // Skipping the first two calls, withdraw and confirm, leaves the refused reversal and its
    // later retry, which makes 2.
    EXPECT_EQ(service.paths().mid(2).count(QStringLiteral("reverse")), 2);
    EXPECT_EQ(rows("DOCHeader"), 0);
}

TEST_F(CelbuxWithdrawal, TheNumbersAreTheNextOfTheirCountersDrawnInTheCommitThatMarksTheConfirmation)
{
    // The second round repeats the withdrawal on counters that have already handed out a number,
    // where no seed is expected.
    for (int round = 0; round < 2; ++round) {
        const qint64 temporary = counter(QStringLiteral("POSTIL"));
        const qint64 final = counter(QStringLiteral("POSWLW"));
        RecordedUnits recorded;
        withdraw(QStringLiteral("12345"), QStringLiteral("20.00"));
        // Recording ends before the assertions, so their own database access is not counted among
        // the withdrawal's units.
        recorded.stop();
        ASSERT_EQ(result, TfrmWQM151TA::Result::OK) << sfg_DialogLog().value(0).message.toStdString();
        // This also holds for a counter with no row yet: the helper reports -10000000, so the
        // first draw is expected to leave -9999999.
        EXPECT_EQ(counter(QStringLiteral("POSTIL")), temporary + 1);
        EXPECT_EQ(counter(QStringLiteral("POSWLW")), final + 1);
        EXPECT_EQ(last.DocNo, QString::number(final + 1));
        // The in-flight row before the service, its mark with both numbers after it, then the document.
        QList<QStringList> writing;
        for (const QStringList& unit : recorded.units)
            if (!unit.isEmpty())
                writing << unit;
        ASSERT_EQ(writing.size(), 3) << writing.size();
        EXPECT_EQ(writing[0], QStringList{QStringLiteral("INSERT INTO SysInFlightRequests")});
        // A counter's seed goes with its draw only until the connection saw the counter hand out a
        // number: never in the second round.
        QStringList marked = writing[1];
        // The seed is removed only in the first round. Left in place in the second, it makes the
        // comparison fail if a counter is seeded again.
        if (round == 0)
            marked.removeAll(QStringLiteral("INSERT INTO SYSNumbers"));
        // One unit holds the mark and both draws, the temporary number and the final one, so they
        // are stored together or not at all.
        EXPECT_EQ(marked,
                  (QStringList{QStringLiteral("UPDATE SysInFlightRequests SET"),
                               QStringLiteral("UPDATE SYSNumbers SET"), QStringLiteral("UPDATE SYSNumbers SET")}));
        EXPECT_TRUE(writing[2].contains(QStringLiteral("INSERT INTO DOCHeader")));
        // The numbers are already committed when the document is written, so a document that fails
        // here leaves a gap in the series instead of handing its number back.
        EXPECT_FALSE(writing[2].contains(QStringLiteral("UPDATE SYSNumbers SET")));
    }
}

TEST_F(CelbuxWithdrawal, AConfirmingMarkThatCannotBeWrittenSendsNoConfirmationReleasesItAndDrawsNoNumber)
{
    const qint64 temporary = counter(QStringLiteral("POSTIL"));
    const qint64 final = counter(QStringLiteral("POSWLW"));
    // Only updates are refused. The in-flight row can still be inserted and the withdrawal sent,
    // and the failure comes at the mark that precedes the confirmation.
    RefusedWrites refused(tData(), QStringLiteral("SysInFlightRequests"), RefusedWrites::Update);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    withdraw(QStringLiteral("12345"), QStringLiteral("20.00"));
    EXPECT_NE(result, TfrmWQM151TA::Result::OK);
    const ShownDialog* failed = shown(QStringLiteral("151AT-PROCESS-FAIL"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("could not record it before confirming it")))
        << failed->message.toStdString();
    // No -1 left without its mark: released, and the numbers drawn with the mark rolled back.
    ASSERT_EQ(service.paths(), (QStringList{QStringLiteral("withdraw"), QStringLiteral("confirm")}));
    // The default of 99 makes a missing Amount fail; with the usual default it would read as 0 and
    // look like a release.
    EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(service.standing(QStringLiteral("withdraw")), 0);
    // Equality with the values read at the start shows that the draws were rolled back, leaving no
    // gap in either series.
    EXPECT_EQ(counter(QStringLiteral("POSTIL")), temporary);
    EXPECT_EQ(counter(QStringLiteral("POSWLW")), final);
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

TEST_F(CelbuxWithdrawal, NumbersThatCannotBeDrawnStillLeaveTheConfirmationMarkedForTheNextScreen)
{
    // Refusing the counter updates fails the draws but not the mark, which must be kept even
    // though it normally shares their commit. The scripted refusal below then keeps the reversal
    // from removing the row.
    RefusedWrites refused(tData(), QStringLiteral("SYSNumbers"), RefusedWrites::Update);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    service.script(QStringLiteral("reverse"), FakeWalletService::refused(-3, QStringLiteral("busy")));
    withdraw(QStringLiteral("12345"), QStringLiteral("20.00"));
    EXPECT_NE(result, TfrmWQM151TA::Result::OK);
    EXPECT_FALSE(last.reversed);
    const ShownDialog* failed = shown(QStringLiteral("151AT-PROCESS-FAIL"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.contains(QStringLiteral("Failed to generate temporary document number.")))
        << failed->message.toStdString();
    EXPECT_EQ(rows("DOCHeader"), 0);
    // Confirmed, with the service's id of it: the next Celbux screen reverses it.
    EXPECT_EQ(this->column(QStringLiteral("SELECT Status || '/' || TransactionID FROM SysInFlightRequests")),
              QStringList{QStringLiteral("C/") + last.TransactionId});
    // An empty id on both sides would satisfy the comparison above, so it is ruled out separately.
    EXPECT_FALSE(last.TransactionId.isEmpty());
}

TEST_F(CelbuxWithdrawal, ARefusalIsReleasedLogsAndLeavesNoRow)
{
    service.script(QStringLiteral("withdraw"), FakeWalletService::refused(-14, QStringLiteral("voucher spent")));
    const double cash = till("Cash");
    withdraw(QStringLiteral("CB-777"), QStringLiteral("50.00"));
    EXPECT_NE(result, TfrmWQM151TA::Result::OK);
    // Even a refused withdrawal is followed by a confirm call, here the release with Amount 0 that
    // names the refused request through OldReference.
    ASSERT_EQ(service.paths(), (QStringList{QStringLiteral("withdraw"), QStringLiteral("confirm")}));
    const QJsonObject release = service.body(QStringLiteral("confirm"));
    EXPECT_EQ(release.value(QStringLiteral("Amount")).toInt(), 0);
    EXPECT_EQ(release.value(QStringLiteral("OldReference")).toString(), last.Reference);
    EXPECT_EQ(service.body(QStringLiteral("withdraw")).value(QStringLiteral("VoucherNo")).toString(),
              QStringLiteral("CB-777"));
    EXPECT_NE(shown(QStringLiteral("151AT-PROCESS-FAIL")), nullptr);
    // The log file's name is built from the withdrawal's reference, so each refusal can be traced
    // to its own request.
    EXPECT_TRUE(
        QFile::exists(Glob().LogsPath + QStringLiteral("cbWithdraw") + last.Reference + QStringLiteral(".log")));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), cash);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_TRUE(printer.jobs.isEmpty());
}

struct BadInput {
    const char* name;
    const char* voucher;
    const char* amount;
    // The full text the cashier must see, compared exactly and not as a fragment.
    const char* reason;
};

class CelbuxWithdrawalBadInput : public CelbuxWithdrawal, public ::testing::WithParamInterface<BadInput> {};

TEST_P(CelbuxWithdrawalBadInput, SendsAndWritesNothing)
{
    withdraw(QLatin1String(GetParam().voucher), QLatin1String(GetParam().amount));
    const ShownDialog* failed = shown(QStringLiteral("151AT-PROCESS-FAIL"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(said(*failed), QLatin1String(GetParam().reason));
    EXPECT_TRUE(service.paths().isEmpty());
    // No in-flight row either: the input is checked before the row that normally precedes the
    // first request is written.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_EQ(rows("DOCHeader"), 0);
}

// Each case has one bad value beside a good one, so the reason shown can only come from that
// value. The voucher of two blanks shows that spaces alone count as empty.
INSTANTIATE_TEST_SUITE_P(Inputs, CelbuxWithdrawalBadInput,
                         ::testing::Values(BadInput{"ZeroAmount", "12345", "0.00", "Voucher amount cannot be zero."},
                                           BadInput{"EmptyVoucher", "  ", "10.00", "Voucher number is required."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CelbuxWithdrawal, NoDefaultCashAccountClosesTheScreenAtOnce)
{
    // Cleared before the screen opens, because the account is checked on opening and not when
    // WITHDRAW is pressed.
    Glob().DefaultCashAccount.clear();
    withdraw(QStringLiteral("12345"), QStringLiteral("10.00"));
    EXPECT_EQ(result, TfrmWQM151TA::Result::Abort);
    const ShownDialog* failed = shown(QStringLiteral("151AT-001"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(said(*failed), QStringLiteral("The Default CASH Account is NOT defined for this User"));
    EXPECT_TRUE(service.paths().isEmpty());
}

struct NumberCase {
    const char* name;
    const char* branch62;
    const char* branch70;
    // When true, only a capital N at BRANCH 62 counts as N; when false, a small n counts too.
    bool exact62;
    const char* docNo;
};

class WalletDocNo : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WalletDocNo, FollowsBranch62And70)
{
    const NumberCase& c = GetParam();
    // The blanks around the number and the till show that both are trimmed. The year is passed in,
    // so the expected results do not depend on the clock.
    EXPECT_EQ(scw_DocNo(QStringLiteral(" 000123 "), QStringLiteral(" 07 "), QLatin1String(c.branch62),
                        QLatin1String(c.branch70), c.exact62, 2026),
              QLatin1String(c.docNo));
}

// Any BRANCH 62 value that does not count as N, blank included, puts the till number in front: 07
// and 000123 give 07000123. BRANCH 70 adds an ending in either case: T the till number, Y the year
// 2026, P its last two digits 26, and other values nothing. Both applies the two rules together,
// so 07, 000123 and 07 give 0700012307.
INSTANTIATE_TEST_SUITE_P(Rules, WalletDocNo,
                         ::testing::Values(NumberCase{"WithdrawalN", "N", "N", false, "000123"},
                                           NumberCase{"WithdrawalLowerN", "n", "", false, "000123"},
                                           NumberCase{"WithdrawalY", "Y", "N", false, "07000123"},
                                           NumberCase{"WithdrawalBlank", "", "N", false, "07000123"},
                                           NumberCase{"DepositN", "N", "N", true, "000123"},
                                           NumberCase{"DepositLowerN", "n", "N", true, "07000123"},
                                           NumberCase{"TillAfter", "N", "t", false, "00012307"},
                                           NumberCase{"Year", "N", "Y", false, "0001232026"},
                                           NumberCase{"ShortYear", "N", "p", true, "00012326"},
                                           NumberCase{"Other70", "N", "X", false, "000123"},
                                           NumberCase{"Both", "Y", "T", true, "0700012307"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
