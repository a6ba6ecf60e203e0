/*
 * Runs Celbux cash deposits at a test till and compares what the wallet service was sent with what
 * the database, the dialogs and the printer show afterwards. `deposit()` stores a script in
 * `drive` and opens the deposit screen modally; the `onScreen` hook set in SetUp runs that script
 * and also plays the tender screen that opens on top. A deposit is first paid at the tender, then
 * credited at the service, then recorded, and the tests halt it at the Paid or Credited stage to
 * check retry, reversal and handing back. Questions are answered from a queue, so an answer has to
 * be queued before the click that raises its question. One test leaves the screens out and works
 * on TCelbuxDeposit directly.
 */
#include "CelbuxTillTestEnv.h"
#include "core/InFlight.h"
#include "core/MainFormTestEnv.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "support/RefusedWrites.h"
#include "tender/screens/WQM003T.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/wallet/CelbuxWithdrawal.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/wallet/CelbuxDeposit.h"
#include "wallets/wallet/screens/WQM151TA.h"
#include "wallets/wallet/screens/WQM151TB.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The deposit screen is driven by `drive`, the real tender screen by `pay` (cash typed, then
// ACCEPT) unless `cancelTender` is set.
class CelbuxDeposit : public CelbuxTillTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp ends just that function, so the check below keeps
        // the hook from being installed on a half-built till.
        CelbuxTillTest::SetUp();
        if (HasFatalFailure())
            return;
        // Called with the dialog on screen and picks its part by type. Other dialogs fall through
        // untouched, and a null `drive` leaves the deposit screen as it opened.
        onScreen = [this](QDialog& d) {
            if (auto* t = qobject_cast<TfrmWQM003T*>(&d)) {
                ++tenderShown;
                // The total is read while the tender is still open, because the current document
                // moves on once the payment is through.
                tenderDue = CurrentDocument().Header.TotalIncl;
                tenderWallet = t->xWalletType;
                if (cancelTender) {
                    t->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
                    return;
                }
                TAmountEdit* e = t->field(TenderField::Cash);
                e->setFocus();
                // Selecting first makes the typed figure replace whatever the field already holds
                // instead of being added to it.
                e->selectAll();
                QTest::keyClicks(e, QString::number(pay, 'f', 2));
                QTest::keyClick(e, Qt::Key_Return);
                t->findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
                // The timer is fired by hand so that the test does not wait for it to run out.
                t->closeTimer()->fire();
            } else if (auto* w = qobject_cast<TfrmWQM151TB*>(&d)) {
                if (drive)
                    drive(*w);
            }
        };
    }

    // Presses DEPOSIT, Yes to the question.
    void depositPress(TfrmWQM151TB& w)
    {
        // The click runs the question before it returns, so the Yes must already be in the queue.
        dialogs.answerNext(true);
        w.btnDeposit->click();
    }
    // Opens the deposit screen, types the user name and amount and presses DEPOSIT `presses`
    // times; `then` runs on the screen after that.
    void deposit(const QString& user, const QString& amount, int presses = 1,
                 const std::function<void(TfrmWQM151TB&)>& then = {})
    {
        // The arguments are captured by value because `drive` stays set after this function
        // returns. What `then` itself captured by reference must still be alive if the script runs
        // again, so a test that opens a further screen replaces or clears `drive`.
        drive = [=, this](TfrmWQM151TB& w) {
            // A read-only amount belongs to a deposit that is already paid, so neither field is
            // typed over. A screen that takes up an earlier deposit therefore ignores `user` and
            // `amount`.
            if (!w.edAmount->isReadOnly()) {
                w.edVoucherNo->setText(user);
                w.edAmount->setText(amount);
            }
            // A press that succeeds closes the screen, which ends the loop and also skips `then`.
            // Expectations placed in `then` therefore run just when the presses left the screen
            // open; a test that depends on them needs a check outside as well.
            for (int i = 0; i < presses && w.isVisible(); ++i)
                depositPress(w);
            if (then && w.isVisible())
                then(w);
        };
        TfrmWQM151TB w;
        ui::execModal(w);
        result = w.result;
        // Stage, number and reference are copied out before the screen is destroyed. If the screen
        // holds no deposit object, the values of the previous call stay in the fixture.
        if (w.deposit) {
            stage = w.deposit->stage();
            docNo = w.deposit->DocNo;
            reference = w.deposit->Reference;
        }
    }
    int rows(const char* table) { return CelbuxTillTest::rows(table, "POSWLD"); }
    // The text goes into the SELECT as it stands, so it may be an expression such as two columns
    // joined with ||. The first row is returned, or an empty string when there is none, so tests
    // count the rows separately.
    QString stored(const char* columns)
    {
        return this
            ->column(QStringLiteral("SELECT %1 FROM DOCHeader WHERE TxTp = 'POSWLD'").arg(QLatin1String(columns)))
            .value(0);
    }
    // Empty when no processing failure was shown, which lets the tests print it as the explanation
    // of an unexpected result.
    QString failure()
    {
        const ShownDialog* d = shown(QStringLiteral("151BT-PROCESS-FAIL"));
        return d ? d->message : QString();
    }
    // Searches the whole dialog log, so a message from an earlier screen of the same test counts
    // too.
    bool anySaid(const QString& part)
    {
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.message.contains(part))
                return true;
        return false;
    }
    // Keeps the calls whose path contains "deposit"; "confirm" and "reverse" drop out, so the size
    // tells how often a credit was requested.
    QStringList deposits() const { return service.paths().filter(QStringLiteral("deposit")); }

    std::function<void(TfrmWQM151TB&)> drive;
    // Cash typed at the tender. With the default, a deposit of 80.00 is paid with 100.00 and gives
    // 20.00 change, so the till should rise by 80 and not by 100.
    double pay = 100;
    bool cancelTender = false;
    // Counts over all screens of a test; a value of 1 after a retry or a second screen shows that
    // the customer was not asked to pay twice.
    int tenderShown = 0;
    double tenderDue = 0;
    QString tenderWallet;
    TfrmWQM151TB::Result result = TfrmWQM151TB::Result::None;
    TCelbuxDeposit::Stage stage = TCelbuxDeposit::Stage::None;
    QString docNo, reference;
};

// The full path with change: 100.00 is deposited and 200.00 handed over, so 100.00 goes back. The
// tests that follow vary one step of this path.
TEST_F(CelbuxDeposit, ACashDepositWithChangeIsCreditedStoredWithItsTendersTotalsAndTriggerAndItsSlip)
{
    const double cash = till("Cash");
    const double wallets = till("Wallets");
    pay = 200;
    deposit(QStringLiteral("  jane"), QStringLiteral("100.00"));
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    EXPECT_EQ(tenderShown, 1);
    EXPECT_DOUBLE_EQ(tenderDue, 100);
    EXPECT_EQ(tenderWallet, QStringLiteral("Celbux"));
    ASSERT_EQ(service.paths(), (QStringList{QStringLiteral("deposit"), QStringLiteral("confirm")}));
    const QJsonObject sent = service.body(QStringLiteral("deposit"));
    EXPECT_EQ(sent.value(QStringLiteral("VoucherNo")).toString(), QStringLiteral("CB-jane"));
    // The service is sent cents, so 100.00 becomes 10000. Going through a variant lets the
    // comparison hold for a JSON number as well as a JSON string.
    EXPECT_EQ(sent.value(QStringLiteral("Amount")).toVariant().toString(), QStringLiteral("10000"));
    // The confirm that follows a credited deposit carries -1, while the one after a refused
    // deposit carries 0.
    EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("Amount")).toInt(), -1);

    // The change went back: the till and the header hold the 100.00 taken.
    EXPECT_DOUBLE_EQ(till("Cash"), cash + 100);
    // The wallet is what is being filled here, not a means of payment, so the till's wallet total
    // must not move.
    EXPECT_DOUBLE_EQ(till("Wallets"), wallets);
    EXPECT_EQ(this->column(QStringLiteral("SELECT LastTxTp || '|' || LastDocNo FROM POSTillMaster WHERE TillNo = ?"),
                           {Glob().SessionTillNo}),
              QStringList{QStringLiteral("POSWLD|") + docNo});
    // A fatal check, because `stored()` reads the first row and says nothing about a missing or a
    // second one.
    ASSERT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(stored("DocNo"), docNo);
    EXPECT_DOUBLE_EQ(stored("TotalIncl").toDouble(), 100);
    EXPECT_DOUBLE_EQ(stored("Cash").toDouble(), 100);
    // 200.00 tendered less 100.00 due.
    EXPECT_DOUBLE_EQ(stored("TenderChange").toDouble(), 100);
    EXPECT_EQ(stored("DrCr || '|' || UField1 || '|' || Details"),
              QStringLiteral("C|Celbux|Celbux Deposit/Topup at TILL"));
    // The name as typed, blanks and all; the service got it trimmed and prefixed.
    EXPECT_EQ(stored("UField2"), QStringLiteral("  jane"));
    // The service's transaction id for the deposit. It is the same value a later reversal sends as
    // TID, so losing it would leave the deposit without the key to undo it.
    EXPECT_EQ(stored("UField3"), QStringLiteral("5001"));
    EXPECT_EQ(stored("Reference"), reference);
    // The trigger row reuses general columns: StockCode carries the date and LinkCode the cashup
    // number.
    EXPECT_EQ(this->column(QStringLiteral(
                  "SELECT DocNo || '|' || StockCode || '|' || LinkCode FROM SVRTrig WHERE TxTp = 'POSWLD'")),
              QStringList{docNo + QLatin1Char('|') + sfg_DateString() + QLatin1Char('|') +
                          QString::number(Glob().SessionCashupNo)});
    // Counts cannot be negative, so a sum of 0 proves both temporary tables empty.
    EXPECT_EQ(count(QStringLiteral("TempHeader")) + count(QStringLiteral("TempPayments")), 0);
    // The in-flight record has to go once the document is stored; one left behind would be picked
    // up by the next deposit screen as unfinished.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    // Fatal, since the checks below index the first job.
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].bytes.contains("CELBUX DEPOSIT"));
    EXPECT_TRUE(printer.jobs[0].bytes.contains("CB-jane"));
    EXPECT_TRUE(anySaid(QStringLiteral("Celbux cash deposit transaction successfully completed.")));
}

// One numbering setup: the two branch parameters as stored, whether the number must begin with the
// till number, and how it must end.
struct NumberCase {
    const char* name;
    const char* branch62;
    const char* branch70;
    bool tillFirst;
    const char* suffix;
};

class CelbuxDepositNumber : public CelbuxDeposit, public ::testing::WithParamInterface<NumberCase> {};

// Parameter 62 decides whether the till number leads, and parameter 70 what is put at the end. The
// comparison with N is case-sensitive: "n" still puts the till number in front. For parameter 70
// the cases expect "y" to add 2026, "P" to add 26 and "t" to add till 01.
TEST_P(CelbuxDepositNumber, OnlyAnExactNLeavesTheTillOut)
{
    setTillParam("BRANCH", 62, QLatin1String(GetParam().branch62));
    setTillParam("BRANCH", 70, QLatin1String(GetParam().branch70));
    deposit(QStringLiteral("jane"), QStringLiteral("10.00"));
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    // Trimmed so that padding around the till number cannot spoil the prefix check. The local name
    // hides the `till()` helper for the rest of the body.
    const QString till = Glob().SessionTillNo.trimmed();
    EXPECT_EQ(docNo.startsWith(till), GetParam().tillFirst) << docNo.toStdString();
    EXPECT_TRUE(docNo.endsWith(QLatin1String(GetParam().suffix))) << docNo.toStdString();
    // The number the deposit object reports must be the one that was written to the header.
    EXPECT_EQ(stored("DocNo"), docNo);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CelbuxDepositNumber,
    ::testing::Values(NumberCase{"ExactN", "N", "N", false, ""}, NumberCase{"LowerN", "n", "N", true, ""},
                      NumberCase{"Y", "Y", "x", true, ""}, NumberCase{"Year", "N", "y", false, "2026"},
                      NumberCase{"ShortYear", "N", "P", false, "26"}, NumberCase{"TillAfter", "N", "t", false, "01"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without its number series a deposit is refused before the customer pays: no tender, nothing
// sent, no document.
TEST_F(CelbuxDeposit, WithoutItsNumberSeriesNoPaymentIsTakenAndNothingSent)
{
    exec(QStringLiteral("DELETE FROM SYSNumbers WHERE TxTp = 'POSWLD'"));
    // The refused press leaves the screen open, so the script has to close it with Cancel. No
    // answer is queued for that click, as nothing has been paid.
    deposit(QStringLiteral("jane"), QStringLiteral("50.00"), 1, [](TfrmWQM151TB& w) { w.btnCancel->click(); });
    EXPECT_NE(result, TfrmWQM151TB::Result::OK);
    EXPECT_EQ(tenderShown, 0);
    EXPECT_TRUE(service.paths().isEmpty());
    EXPECT_TRUE(anySaid(kWalletSeriesMissing.arg(QStringLiteral("Celbux deposits"), QStringLiteral("POSWLD"))));
    EXPECT_EQ(rows("DOCHeader"), 0);
    // Not even a temporary header may remain, or the next deposit screen would find something to
    // take up.
    EXPECT_EQ(rows("TempHeader"), 0);
}

TEST_F(CelbuxDeposit, IsNumberedFromItsSeries)
{
    deposit(QStringLiteral("jane"), QStringLiteral("10.00"));
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    EXPECT_EQ(docNo, QStringLiteral("1001"));
    EXPECT_EQ(stored("DocNo"), QStringLiteral("1001"));
}

// Giving up at the tender is not an error: no failure dialog, no service call, and the deposit
// screen stays open until Cancel is pressed.
TEST_F(CelbuxDeposit, ACancelledTenderSendsNothingSaysNothingAndTheScreenCloses)
{
    cancelTender = true;
    bool openAfter = false;
    deposit(QStringLiteral("jane"), QStringLiteral("50.00"), 1, [&](TfrmWQM151TB& w) {
        // `then` runs just when the screen is still open, so the flag also proves that this script
        // ran at all.
        openAfter = w.isVisible();
        w.btnCancel->click();
    });
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(result, TfrmWQM151TB::Result::Cancel);
    EXPECT_EQ(tenderShown, 1);
    EXPECT_TRUE(service.paths().isEmpty());
    EXPECT_EQ(shown(QStringLiteral("151BT-PROCESS-FAIL")), nullptr);
    // Cancel raised no question, because there is no payment to hand back.
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
    EXPECT_EQ(rows("DOCHeader"), 0);
}

// Names the table and the kind of write that is made to fail while the deposit is being recorded.
struct RefusedStep {
    const char* name;
    const char* table;
    int operation;
};

class CelbuxDepositNotRecorded : public CelbuxDeposit, public ::testing::WithParamInterface<RefusedStep> {};

// The service credits the deposit, then one database write fails. Header, payments, trigger and
// till must be undone together, and the second press must record the same deposit without a new
// tender or a new service call.
TEST_P(CelbuxDepositNotRecorded, LeavesNothingStoredAndTheRetryRecordsItWithoutCelbux)
{
    const double cash = till("Cash");
    // Held in an optional so that the refusal can be lifted while the screen is still open.
    std::optional<RefusedWrites> refused;
    refused.emplace(tData(), QLatin1String(GetParam().table), GetParam().operation);
    // Without an active refusal the first press would succeed and `then` would not run, so the
    // test stops here.
    ASSERT_TRUE(refused->isActive()) << refused->error().toStdString();
    QStringList afterFirst;
    bool leftWhileCredited = false;
    deposit(QStringLiteral("jane"), QStringLiteral("80.00"), 1, [&](TfrmWQM151TB& w) {
        EXPECT_TRUE(failure().contains(QStringLiteral("credited"))) << failure().toStdString();
        EXPECT_EQ(rows("DOCHeader"), 0);
        EXPECT_EQ(rows("DOCPayments"), 0);
        EXPECT_EQ(rows("SVRTrig"), 0);
        // The till total belongs to the same unit of work as the document, so it must not have
        // moved either.
        EXPECT_DOUBLE_EQ(till("Cash"), cash);
        EXPECT_TRUE(printer.jobs.isEmpty());
        afterFirst = service.paths();
        // Credited and paid: the screen does not let it go unrecorded.
        w.btnCancel->click();
        // No answer was queued for the reversal question this click raises, and without a Yes the
        // screen has to stay.
        leftWhileCredited = !w.isVisible();
        refused.reset();
        depositPress(w);
    });
    EXPECT_FALSE(leftWhileCredited);
    EXPECT_TRUE(anySaid(QStringLiteral("Reverse the deposit at Celbux?")));
    EXPECT_EQ(afterFirst, (QStringList{QStringLiteral("deposit"), QStringLiteral("confirm")}));
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    // Equal to the list taken after the first press, which shows that the retry recorded the
    // deposit locally and sent nothing.
    EXPECT_EQ(service.paths(), afterFirst);
    EXPECT_EQ(tenderShown, 1);
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(rows("SVRTrig"), 1);
    // 100.00 typed less 20.00 change, counted once although the recording was tried twice.
    EXPECT_DOUBLE_EQ(till("Cash"), cash + 80);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_EQ(printer.jobs.size(), 1);
}

// An insert and an update are refused in turn, so the undo is checked for both kinds of write.
INSTANTIATE_TEST_SUITE_P(Steps, CelbuxDepositNotRecorded,
                         ::testing::Values(RefusedStep{"Trigger", "SVRTrig", RefusedWrites::Insert},
                                           RefusedStep{"TillMaster", "POSTillMaster", RefusedWrites::Update}),
                         [](const auto& info) { return std::string(info.param.name); });

// `stored` tells whether the transaction is in the database despite the reported fault, which
// decides the stage the deposit must end up in.
struct CommitFaultCase {
    const char* name;
    TtData::CommitFault fault;
    bool stored;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const CommitFaultCase& c, std::ostream* os) { *os << c.name; }

class CelbuxDepositCommitFault : public CelbuxDeposit, public ::testing::WithParamInterface<CommitFaultCase> {};

// A commit that reports failure may or may not have landed. The deposit has to find out which: if
// the document is there it is finished, otherwise it stays Credited and a further press records
// it.
TEST_P(CelbuxDepositCommitFault, AnUnansweredCommitIsTakenAsItLandedAndNeverStoredTwice)
{
    const double cash = till("Cash");
    std::optional<RefusedWrites> refused;
    // This refusal serves to bring the deposit to Credited with its number already drawn, so that
    // the injected fault hits the right commit.
    refused.emplace(tData(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    ASSERT_TRUE(refused->isActive());
    TCelbuxDeposit::Stage afterFault = TCelbuxDeposit::Stage::None;
    deposit(QStringLiteral("jane"), QStringLiteral("45.00"), 1, [&](TfrmWQM151TB& w) {
        refused.reset();
        // The record's commit is the next one: the number is kept from the first try.
        db().injectCommitFault(GetParam().fault);
        depositPress(w);
        afterFault = w.deposit->stage();
        // Reached with an open screen when the commit was rolled back; in the other case the
        // second press has already closed it.
        if (w.isVisible())
            depositPress(w);
    });
    EXPECT_EQ(afterFault, GetParam().stored ? TCelbuxDeposit::Stage::None : TCelbuxDeposit::Stage::Credited);
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(rows("SVRTrig"), 1);
    // Recording the document twice would show here as a rise of 90 instead of 45.
    EXPECT_DOUBLE_EQ(till("Cash"), cash + 45);
    EXPECT_EQ(deposits().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, CelbuxDepositCommitFault,
                         ::testing::Values(CommitFaultCase{"StoredButReportedFailed", TtData::CommitFault::AfterCommit,
                                                           true},
                                           CommitFaultCase{"RolledBack", TtData::CommitFault::AfterRollback, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The till row belongs to the cashup it was opened under, so a session with a different cashup
// number must not add to it. The service has credited the deposit by then, which is why it ends as
// Credited and not as Paid.
TEST_F(CelbuxDeposit, ATillRowOfAnotherCashupIsRefusedAndNothingIsStored)
{
    const double cash = till("Cash");
    Glob().SessionCashupNo += 1;
    // The number is put back while the screen is still open, so that the till figures below are
    // read under the original cashup.
    deposit(QStringLiteral("jane"), QStringLiteral("20.00"), 1, [&](TfrmWQM151TB&) { Glob().SessionCashupNo -= 1; });
    EXPECT_NE(result, TfrmWQM151TB::Result::OK);
    EXPECT_EQ(stage, TCelbuxDeposit::Stage::Credited);
    EXPECT_TRUE(failure().contains(QStringLiteral("Failed to update POS Till Master record.")))
        << failure().toStdString();
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_EQ(rows("SVRTrig"), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), cash);
}

// A refusal leaves the customer's money in the till with no credit. The paid document is kept, the
// user name may be corrected, and the next press sends it again under a new reference.
TEST_F(CelbuxDeposit, ARefusedDepositIsKeptAndSentAgainWithANewReferenceWithoutASecondTender)
{
    service.script(QStringLiteral("deposit"), FakeWalletService::refused(-14, QStringLiteral("user unknown")));
    const double cash = till("Cash");
    QString firstReference;
    deposit(QStringLiteral("jane"), QStringLiteral("60.00"), 1, [&](TfrmWQM151TB& w) {
        const QString said = failure();
        EXPECT_TRUE(
            said.contains(QStringLiteral("The customer has paid 60.00, but the Celbux wallet was NOT credited.")))
            << said.toStdString();
        // Inside the script a fatal assertion leaves the lambda, not the test; the checks after
        // the screen still run.
        ASSERT_EQ(service.paths(), (QStringList{QStringLiteral("deposit"), QStringLiteral("confirm")}));
        firstReference = service.body(QStringLiteral("deposit")).value(QStringLiteral("Reference")).toString();
        EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("Amount")).toInt(), 0);
        // The confirm points back to the refused request through OldReference.
        EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("OldReference")).toString(),
                  firstReference);
        EXPECT_TRUE(
            QFile::exists(Glob().LogsPath + QStringLiteral("cbDeposit") + firstReference + QStringLiteral(".log")));
        EXPECT_EQ(rows("DOCHeader"), 0);
        // The refusal is a known outcome, so no request remains in flight although the paid
        // document does.
        EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
        // The paid document stays, its amount fixed; the user name may be corrected.
        EXPECT_EQ(rows("TempHeader"), 1);
        EXPECT_FALSE(w.edVoucherNo->isReadOnly());
        EXPECT_TRUE(w.edAmount->isReadOnly());
        w.edVoucherNo->setText(QStringLiteral(" janet"));
        // setText works on a read-only field, so the screen now shows 1.00. The 6000 cents checked
        // below prove that the amount comes from the paid document and not from the field.
        w.edAmount->setText(QStringLiteral("1.00"));
        depositPress(w);
    });
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    EXPECT_EQ(tenderShown, 1);
    ASSERT_EQ(deposits().size(), 2);
    // Index 1 selects the second deposit request; the first was the refused one.
    const QJsonObject again = service.body(QStringLiteral("deposit"), 1);
    EXPECT_NE(again.value(QStringLiteral("Reference")).toString(), firstReference);
    EXPECT_EQ(again.value(QStringLiteral("VoucherNo")).toString(), QStringLiteral("CB-janet"));
    EXPECT_EQ(again.value(QStringLiteral("Amount")).toVariant().toString(), QStringLiteral("6000"));
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(stored("UField2"), QStringLiteral(" janet"));
    EXPECT_DOUBLE_EQ(stored("TotalIncl").toDouble(), 60);
    EXPECT_DOUBLE_EQ(till("Cash"), cash + 60);
}

// Cancel on a paid deposit first gets No and must keep the screen and the document, then gets Yes
// and clears both.
TEST_F(CelbuxDeposit, LeavingAPaidDepositNeedsTheHandBackAnswerAndLogsTheTenders)
{
    service.script(QStringLiteral("deposit"), FakeWalletService::refused(-14, QStringLiteral("user unknown")));
    const double cash = till("Cash");
    bool openAfterNo = false;
    deposit(QStringLiteral("jane"), QStringLiteral("75.00"), 1, [&](TfrmWQM151TB& w) {
        dialogs.answerNext(false);
        w.btnCancel->click();
        openAfterNo = w.isVisible();
        EXPECT_EQ(rows("TempHeader"), 1);
        dialogs.answerNext(true);
        w.btnCancel->click();
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(result, TfrmWQM151TB::Result::Cancel);
    EXPECT_TRUE(
        anySaid(QStringLiteral("The customer paid 75.00 (Cash 75.00) and the Celbux wallet was NOT credited.")));
    EXPECT_EQ(count(QStringLiteral("TempHeader")) + count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(rows("DOCHeader"), 0);
    // Cash is added to the till when the document is recorded, so a payment handed back before
    // that leaves the total as it was.
    EXPECT_DOUBLE_EQ(till("Cash"), cash);
    bool logged = false;
    // The three parts must stand in the same line: that entry is what ties the returned money to
    // its tenders and its wallet user.
    for (const QString& line : Glob().AppLogLines)
        logged = logged || (line.contains(QStringLiteral("handed back")) &&
                            line.contains(QStringLiteral("Cash 75.00")) && line.contains(QStringLiteral("CB-jane")));
    EXPECT_TRUE(logged) << Glob().AppLogLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CelbuxDeposit, ANewDepositScreenTakesUpAPaidOneInsteadOfClearingIt)
{
    service.script(QStringLiteral("deposit"), FakeWalletService::refused(-14, QStringLiteral("user unknown")));
    // The screen goes (the till stops) with the deposit paid and not credited.
    deposit(QStringLiteral("jane"), QStringLiteral("40.00"));
    // Paid means that the tender is through and the service has not credited it, the state the
    // second screen has to find.
    ASSERT_EQ(stage, TCelbuxDeposit::Stage::Paid);
    EXPECT_EQ(rows("TempHeader"), 1);

    bool takenUp = false;
    // Neither the name nor the 999.00 may be used: the second screen opens on the 40.00 paid for
    // jane, and a single press sends that.
    deposit(QStringLiteral("someone else"), QStringLiteral("999.00"), 1, [&](TfrmWQM151TB&) {});
    drive = nullptr;
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    takenUp = anySaid(kDepositTakenUp.arg(QStringLiteral("40.00"), QStringLiteral("jane")));
    EXPECT_TRUE(takenUp);
    EXPECT_EQ(tenderShown, 1);
    ASSERT_EQ(deposits().size(), 2);
    EXPECT_EQ(service.body(QStringLiteral("deposit"), 1).value(QStringLiteral("VoucherNo")).toString(),
              QStringLiteral("CB-jane"));
    // 40.00 in cents. Had the typed amount been taken, it would read 99900.
    EXPECT_EQ(service.body(QStringLiteral("deposit"), 1).value(QStringLiteral("Amount")).toVariant().toString(),
              QStringLiteral("4000"));
    EXPECT_DOUBLE_EQ(stored("TotalIncl").toDouble(), 40);
}

// Stops a deposit between credit and record, opens a different Celbux screen, then a new deposit
// screen. Just the latter may deal with the leftover, and it must finish the record instead of
// reversing the credit.
TEST_F(CelbuxDeposit, ACreditedDepositLeftByAStoppedTillIsRecordedByTheNextDepositScreenNotReversed)
{
    std::optional<RefusedWrites> refused;
    refused.emplace(tData(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    ASSERT_TRUE(refused->isActive());
    deposit(QStringLiteral("jane"), QStringLiteral("30.00"));
    ASSERT_EQ(stage, TCelbuxDeposit::Stage::Credited);
    refused.reset();

    // Another Celbux screen leaves it alone.
    drive = nullptr;
    // The capture copies the present hook before the assignment replaces it, so the new one can
    // pass other dialogs on without calling itself. Screen TfrmWQM151TA is left as it opens.
    onScreen = [prior = onScreen](QDialog& d) {
        if (!qobject_cast<TfrmWQM151TA*>(&d))
            prior(d);
    };
    {
        TfrmWQM151TA w;
        ui::execModal(w);
    }
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("deposit"), QStringLiteral("confirm")}));
    // The record of the credited deposit must outlive that screen, as the next deposit screen
    // depends on it.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 1);

    // No name or amount is supplied, so what gets recorded has to come from the deposit that was
    // kept.
    deposit(QString(), QString());
    ASSERT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("deposit"), QStringLiteral("confirm")}));
    EXPECT_EQ(tenderShown, 1);
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(stored("UField3"), QStringLiteral("5001"));
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    // The failed first attempt printed no slip; the single job comes from the screen that
    // completed the record.
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_TRUE(printer.jobs[0].bytes.contains("5001"));
}

// The reversal has to come before the hand back. In the other order a failed reversal would leave
// the customer with both the money and the wallet credit.
TEST_F(CelbuxDeposit, ACreditedDepositLeftIsReversedAtCelbuxBeforeThePaymentGoesBack)
{
    std::optional<RefusedWrites> refused;
    refused.emplace(tData(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    ASSERT_TRUE(refused->isActive());
    const double cash = till("Cash");
    deposit(QStringLiteral("jane"), QStringLiteral("25.00"), 1, [&](TfrmWQM151TB& w) {
        dialogs.answerNext(true); // reverse it
        dialogs.answerNext(true); // handed back
        w.btnCancel->click();
    });
    EXPECT_EQ(result, TfrmWQM151TB::Result::Cancel);
    // The reversal is followed by a confirm of its own, just as the deposit was.
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("deposit"), QStringLiteral("confirm"),
                                            QStringLiteral("reverse"), QStringLiteral("confirm")}));
    EXPECT_EQ(service.body(QStringLiteral("reverse")).value(QStringLiteral("TID")).toVariant().toString(),
              QStringLiteral("5001"));
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_EQ(count(QStringLiteral("TempHeader")) + count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(rows("DOCHeader"), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), cash);
}

// If the service refuses the reversal, the wallet still holds the money, so the payment must not
// be handed back and recording stays possible.
TEST_F(CelbuxDeposit, AReversalCelbuxRefusesKeepsTheDepositCreditedAndTheScreenOpen)
{
    std::optional<RefusedWrites> refused;
    refused.emplace(tData(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    ASSERT_TRUE(refused->isActive());
    service.script(QStringLiteral("reverse"), FakeWalletService::refused(-3, QStringLiteral("busy")));
    bool open = false;
    deposit(QStringLiteral("jane"), QStringLiteral("25.00"), 1, [&](TfrmWQM151TB& w) {
        // One answer is enough: the refused reversal ends the attempt before the hand-back
        // question.
        dialogs.answerNext(true);
        w.btnCancel->click();
        open = w.isVisible();
        refused.reset();
        depositPress(w);
    });
    EXPECT_TRUE(open);
    EXPECT_NE(shown(QStringLiteral("151BT-003")), nullptr);
    // Recorded after all, Celbux not asked to deposit again.
    EXPECT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    EXPECT_EQ(deposits().size(), 1);
    EXPECT_EQ(rows("DOCHeader"), 1);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

// Works without the deposit screen: a store voucher pays part of one deposit and is then offered
// again for a second. A voucher can be spent while its status is U, and recording the deposit
// turns it to P with the document's type and number.
TEST_F(CelbuxDeposit, AStoreVoucherTenderedIsSpentByTheDepositOnlyWhileUnused)
{
    exec(QStringLiteral("INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, Amount, Status) VALUES ('01', '001', "
                        "'RV-9', 20, 'U')"));
    const double cash = till("Cash");
    const double vouchers = till("Vouchers");
    int tendered = 0;
    // The tender as it leaves a deposit paid partly by a store voucher.
    auto byVoucher = [&](double cashPart) {
        // `cashPart` is copied because it ends with the outer call, while `tendered` is shared by
        // reference so that the tenders of the three deposits add up in one counter.
        return [&tendered, cashPart] {
            ++tendered;
            TDocHeaderGroup& h = CurrentDocument().Header;
            h.Cash = cashPart;
            h.Vouchers = 20;
            h.Tendered = cashPart + 20;
            // Clears the payment group before it is filled, so that nothing from an earlier
            // payment ends up in the new line.
            st_Clear_Payment();
            TDocPaymentGroup& p = CurrentDocument().Payment;
            p.PayCode = QStringLiteral("VC");
            p.LineNo = 1;
            p.Amount = 20;
            p.VoucherNo = QStringLiteral("RV-9");
            p.VoucherType = QStringLiteral("R");
            return st_Write_Payment();
        };
    };
    TCelbuxDeposit first(TCelbuxSettings::read());
    // 30 in cash plus the voucher's 20 makes the 50 deposited.
    first.tender = byVoucher(30);
    QString reason;
    ASSERT_TRUE(first.Deposit(50, QStringLiteral("jane"), reason)) << reason.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Status || '|' || PaidTxTp || '|' || PaidDocNo FROM POSVouchers")),
              QStringList{QStringLiteral("P|POSWLD|") + first.DocNo});
    EXPECT_DOUBLE_EQ(till("Cash"), cash + 30);
    EXPECT_DOUBLE_EQ(till("Vouchers"), vouchers + 20);
    EXPECT_EQ(column(QStringLiteral("SELECT PayCode || '|' || VoucherNo FROM DOCPayments WHERE TxTp = 'POSWLD'")),
              QStringList{QStringLiteral("VC|RV-9")});

    // The same voucher again: credited at Celbux, but nothing of the document is stored.
    TCelbuxDeposit second(TCelbuxSettings::read());
    // No cash this time, so the 20 rests on the voucher alone.
    second.tender = byVoucher(0);
    EXPECT_FALSE(second.Deposit(20, QStringLiteral("jane"), reason));
    EXPECT_TRUE(reason.contains(kVoucherNoLongerUnpaid.arg(QStringLiteral("RV-9")))) << reason.toStdString();
    EXPECT_EQ(second.stage(), TCelbuxDeposit::Stage::Credited);
    EXPECT_EQ(rows("DOCHeader"), 1);
    // Still one voucher's worth above the start; counting it again would give 40.
    EXPECT_DOUBLE_EQ(till("Vouchers"), vouchers + 20);

    // A new deposit takes that one up rather than clearing it; it is reversed, then handed back.
    TCelbuxDeposit third(TCelbuxSettings::read());
    third.tender = byVoucher(0);
    // Returns false although it takes the older deposit up: the 5 for "other" was not deposited,
    // and the reason tells the caller which deposit it now holds.
    EXPECT_FALSE(third.Deposit(5, QStringLiteral("other"), reason));
    EXPECT_EQ(reason, kDepositTakenUp.arg(QStringLiteral("20.00"), QStringLiteral("jane")));
    EXPECT_EQ(third.stage(), TCelbuxDeposit::Stage::Credited);
    // Two tenders for three objects, as the third found its payment already made.
    EXPECT_EQ(tendered, 2);
    // Handing back is refused while the deposit is Credited. Reverse brings it down to Paid, and
    // from there the same call succeeds.
    EXPECT_FALSE(third.HandBack(reason));
    ASSERT_TRUE(third.Reverse(reason)) << reason.toStdString();
    EXPECT_EQ(third.stage(), TCelbuxDeposit::Stage::Paid);
    ASSERT_TRUE(third.HandBack(reason)) << reason.toStdString();
    EXPECT_EQ(count(QStringLiteral("TempHeader")) + count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_EQ(deposits().size(), 2);
}

// Builds the leftover by hand: a credited request whose temporary document T-GONE does not exist.
// It cannot be recorded, so the till warns, keeps it and lets new deposits through.
TEST_F(CelbuxDeposit, ACreditedDepositWhosePaymentIsGoneIsWarnedAboutAndKept)
{
    TInFlightRequest r;
    r.Kind = kWalletInFlightKind;
    r.Issuer = kCelbuxIssuer;
    r.Reference = QStringLiteral("20260514093000001");
    r.TxTp = kDepositTxTp;
    r.TempDocNo = QStringLiteral("T-GONE");
    r.Amount = 12.5;
    ASSERT_TRUE(sfg_RecordInFlight(r)) << Glob().LastErrorText.toStdString();
    // Marks the request as confirmed with a transaction id, which makes it a credited deposit and
    // not an open question.
    ASSERT_TRUE(
        sfg_MarkInFlightTransaction(kWalletInFlightKind, r.Reference, kInFlightConfirmed, QStringLiteral("77")));
    // Warned once when the screen opens; a new deposit goes on beside it.
    deposit(QStringLiteral("jane"), QStringLiteral("10.00"));
    EXPECT_EQ(result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    // Counted instead of searched for, since the point is that pressing DEPOSIT does not repeat
    // the warning given on opening.
    int warned = 0;
    for (const ShownDialog& d : sfg_DialogLog())
        warned += d.message.contains(kDepositCreditedOrphan.arg(QStringLiteral("12.50"), r.Reference)) ? 1 : 0;
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(deposits().size(), 1);
    // The one left is the orphan; the new deposit has removed its own.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 1);
}

TEST_F(CelbuxDeposit, ALookForAPaidDepositThatFailsStartsNothing)
{
    // Without its in-flight records the till cannot tell a credited deposit from a paid one.
    exec(QStringLiteral("ALTER TABLE SysInFlightRequests RENAME TO SysInFlightAway"));
    deposit(QStringLiteral("jane"), QStringLiteral("10.00"));
    // The table gets its name back before the checks, so the failure stays limited to the deposit
    // screen.
    exec(QStringLiteral("ALTER TABLE SysInFlightAway RENAME TO SysInFlightRequests"));
    EXPECT_NE(shown(QStringLiteral("151BT-004")), nullptr);
    EXPECT_TRUE(failure().contains(kDepositLookFailed)) << failure().toStdString();
    EXPECT_EQ(tenderShown, 0);
    EXPECT_TRUE(service.paths().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
}

// The expected reason is compared with the whole message, not just looked for in it.
struct BadInput {
    const char* name;
    const char* user;
    const char* amount;
    const char* reason;
};

class CelbuxDepositBadInput : public CelbuxDeposit, public ::testing::WithParamInterface<BadInput> {};

// Input is checked before the tender opens, so nothing has to be undone. A user name of blanks
// counts as missing, because the name is trimmed before it is used.
TEST_P(CelbuxDepositBadInput, OpensNoTenderAndSendsAndWritesNothing)
{
    deposit(QLatin1String(GetParam().user), QLatin1String(GetParam().amount));
    const ShownDialog* failed = shown(QStringLiteral("151BT-PROCESS-FAIL"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(said(*failed), QLatin1String(GetParam().reason));
    EXPECT_EQ(tenderShown, 0);
    EXPECT_TRUE(service.paths().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CelbuxDepositBadInput,
                         ::testing::Values(BadInput{"ZeroAmount", "jane", "0.00", "Voucher amount cannot be zero."},
                                           BadInput{"EmptyUser", "  ", "10.00", "Voucher number is required."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an account to book the cash to, the screen ends with Abort, which sets it apart from a
// user's Cancel.
TEST_F(CelbuxDeposit, NoDefaultCashAccountClosesTheScreenAtOnce)
{
    Glob().DefaultCashAccount.clear();
    deposit(QStringLiteral("jane"), QStringLiteral("10.00"));
    EXPECT_EQ(result, TfrmWQM151TB::Result::Abort);
    const ShownDialog* failed = shown(QStringLiteral("151BT-001"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(said(*failed), QStringLiteral("The Default CASH Account is NOT defined for this User"));
    EXPECT_EQ(tenderShown, 0);
    EXPECT_TRUE(service.paths().isEmpty());
}

struct LayoutCase {
    const char* name;
    const char* layout;
};

class CelbuxDepositLayout : public CelbuxDeposit, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // Set in the constructor because that runs before SetUp, so the layout is in place when the
    // till is built.
    CelbuxDepositLayout() { layout = QLatin1String(GetParam().layout); }
};

TEST_P(CelbuxDepositLayout, F10DepositsLikeTheButton)
{
    // Makes sure the layout took effect; otherwise both cases could run under the same one and
    // still pass.
    ASSERT_EQ(ui::isKeyboardLayout(), QLatin1String(GetParam().layout) == QLatin1String("K"));
    // Set directly instead of through `deposit()`, whose presses click the button; here the key
    // has to do it.
    drive = [this](TfrmWQM151TB& w) {
        w.edVoucherNo->setText(QStringLiteral("jane"));
        w.edAmount->setText(QStringLiteral("15.00"));
        dialogs.answerNext(true);
        // Sent to the dialog itself and not to a field, with the Yes already queued for the
        // question it raises.
        QTest::keyClick(&w, Qt::Key_F10);
    };
    TfrmWQM151TB w;
    ui::execModal(w);
    EXPECT_EQ(w.result, TfrmWQM151TB::Result::OK) << failure().toStdString();
    EXPECT_EQ(rows("DOCHeader"), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CelbuxDepositLayout,
                         ::testing::Values(LayoutCase{"Touch", "T"}, LayoutCase{"Keyboard", "K"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
