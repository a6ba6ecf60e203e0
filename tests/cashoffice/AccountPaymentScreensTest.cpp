// The account payment screens driven as a cashier would, through the real tender screen.
#include "ScreensTestEnv.h"
#include "cashoffice/screens/CashOfficeScreens.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "cashoffice/screens/WQM060T.h"
#include "core/CashOfficeMenuScreens.h"
#include "documents/CurrentDocument.h"
#include "support/FakeTillServer.h"
#include "support/RefusedWrites.h"
#include "recycler/operations/GloryRecycler.h"
#include "support/FakeRecycler.h"
#include "support/ScriptedRecycler.h"
#include "core/Connectivity.h"
#include "core/screens/TillEditKit.h"
#include "core/screens/WQM800T.h"
#include "support/FakeHttpPeer.h"
#include "tender/TenderDispatch.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/card/screens/WQM004T.h"
#include "tender/screens/WQM003T.h"
#include "tender/TenderDoubles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// Fixture for the account payment tests. A test first registers a handler for each screen it
// expects, innermost first, and then calls sst_RunAccountPayments. That opens the list, whose
// handler clicks New; the payment screen's handler clicks Process Payment, and that click opens
// the tender screen. The handlers therefore run nested, in the reverse of the order they are
// written in, and their checks run inside the screens.
class PaymentScreens : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // An ASSERT that fails in the base class leaves only the base's own function, so without
        // this check the set-up would go on with a half-made environment.
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.DebtorBranch = QStringLiteral("001");
        // The same period as the last figure the tests hand to setBalance.
        g.SessionPeriod = 202605;
        g.SessionCashierName = QStringLiteral("Thandi");
        TUserProfile& p = g.UserProfile;
        // The list holds pointers, so the loop writes into the profile itself and not into copies
        // of the six rights.
        for (QString* right :
             {&p.AllowCash, &p.AllowCheques, &p.AllowCreditCards, &p.AllowVouchers, &p.AllowTransfers, &p.AllowWallets})
            *right = QStringLiteral("Y");
        // The till's day is the one the list tests count on: 2026/05/14 lists the payment,
        // 2026/05/13 lists nothing.
        openTillRow(QStringLiteral("2026/05/14"), 7, QStringLiteral("612345678901"));
        // Starts with no balance rows, since a test below expects exactly one after a single
        // answered request.
        exec(QStringLiteral("DELETE FROM DEBBalance"));
        // The demo seeds the series; these tests start it at 500.
        exec(QStringLiteral("DELETE FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBPMT'"));
        // The number held here is the last one given out: the first payment then becomes 01501,
        // and a reversal made right after it gets 502.
        exec(QStringLiteral(
            "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, FieldCode, Number) VALUES ('01', '001', 'DEB', "
            "'DEBPMT', '', 500)"));
        // The forms are removed for both document types before one is added for each, so a payment
        // or a reversal has a single form with one copy and the tests can count print jobs: one
        // after a payment, two after its reversal.
        exec(QStringLiteral("DELETE FROM SYSDefForms WHERE TxTp IN ('DEBPMT', 'DEBPMR')"));
        for (const char* txTp : {"DEBPMT", "DEBPMR"}) {
            exec(
                QStringLiteral(
                    "INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', ?, 'REC01', 1)"),
                {QString::fromLatin1(txTp)});
        }
        exec(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES ('REC01', '')"));
        SqlBatch b;
        int seq = 0;
        // Only the first element spells out std::pair; the loop's element type is deduced from it
        // and the other five braces are converted to that type.
        for (const auto& [type, desc] : {std::pair{"CA", "Cash"},
                                         {"CQ", "Cheque"},
                                         {"CR", "Credit Card"},
                                         {"VC", "Voucher"},
                                         {"TR", "Transfer"},
                                         {"WL", "Wallet"}})
            b.add(SqlInsert(QStringLiteral("SysTender"))
                      .set(QStringLiteral("CO"), g.SessionCO)
                      .set(QStringLiteral("TenderType"), QString::fromLatin1(type))
                      .set(QStringLiteral("TenderDesc"), QString::fromLatin1(desc))
                      .set(QStringLiteral("DisplaySeq"), (++seq) * 10));
        // The six rows go in as one batch. If it fails, the database's own error text is shown and
        // the rest of the set-up is left out.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << g.LastErrorText.toStdString();
        sco_InstallCashOfficeMenuScreens();
        // With no picker set, a "?" in the account field opens the touch picker TfrmWQM800T, which
        // one of the tests relies on. Tests that want a scripted pick set their own function after
        // this.
        sap_SetDebtorPicker(nullptr);
    }
    void TearDown() override
    {
        // The picker and the menu runners are set through free functions and not held by the
        // fixture, so a test's lambda would otherwise still be there for the next test.
        sap_SetDebtorPicker(nullptr);
        sfg_SetCashOfficeMenuRunners({});
        ScreenTest::TearDown();
    }

    // The cashier tenders `cash` at the tender screen and accepts.
    void tenderCash(double cash)
    {
        // The amount is captured by value because the handler runs later, when tenderCash has long
        // returned and its parameter is gone.
        screens.on<TfrmWQM003T>([this, cash](TfrmWQM003T& t) {
            ++tenderShown;
            tenderType = t.xTxTp;
            // Read while the tender screen is open, so this is the amount the payment screen asked
            // the tender for, whatever happens to the document afterwards.
            tenderDue = CurrentDocument().Header.TotalIncl;
            TAmountEdit* e = t.field(TenderField::Cash);
            e->setFocus();
            // Selecting the field's text makes the typed digits replace it instead of being added
            // to it.
            e->selectAll();
            // Two fixed decimals, as a cashier would key them: 150 is typed as 150.00 and 85.3 as
            // 85.30.
            QTest::keyClicks(e, QString::number(cash, 'f', 2));
            QTest::keyClick(e, Qt::Key_Return);
            t.findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
            // The close timer is fired by hand, so the test does not have to wait for it to run
            // out.
            t.closeTimer()->fire();
        });
    }
    // The payment screen: account, amount, Process Payment (answered yes).
    void enterPayment(TfrmWQM040T& f, const QString& account, const QString& amount)
    {
        f.edAccount->setFocus();
        QTest::keyClicks(f.edAccount, account);
        // Return is what makes the screen look the account up and ask for its balance; typing the
        // text alone is not taken as a choice.
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        // The quotes and the semicolon would break a statement built by pasting the text into SQL,
        // so this reference also tests that it is passed as a value.
        f.edReference->setText(QStringLiteral("MAY; 'EFT'"));
        f.edAmount->setText(amount);
        // The answer has to be queued before the click: the click puts the question, runs the
        // tender and tries to store the payment before it returns.
        dialogs.answerNext(true);
        f.btnProcess->click();
    }
    // Formatted to two decimals so that tests can compare text. A total that is empty or not a
    // number converts to 0 and reads as 0.00.
    QString tillCash() { return QString::number(till(QStringLiteral("Cash")).toDouble(), 'f', 2); }
    QString payment(const QString& columns, const QString& txTp = QStringLiteral("DEBPMT"))
    {
        // The columns are pasted into the statement, so a caller may pass an SQL expression such
        // as several columns joined with ||. The result is the first matching row's value, or an
        // empty string if there is no such document; no order is set, so it suits tests with one
        // document of the type.
        return column(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM DOCHeader WHERE TxTp = ?"), {txTp})
            .value(0);
    }
    // A stored payment of BUILD01 made through the screens.
    void payThroughScreens(double amount)
    {
        tenderCash(amount);
        // Capturing by reference is fine here, unlike in tenderCash, because the run that calls
        // this handler ends before the function returns.
        screens.on<TfrmWQM040T>(
            [&](TfrmWQM040T& f) { enterPayment(f, QStringLiteral("BUILD01"), QString::number(amount, 'f', 2)); });
        screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
        sst_RunAccountPayments();
        // Drops these handlers so that the calling test can register its own for the same screens
        // before its next run.
        screens.clear();
        // Counts documents of every type, so the table must be empty beforehand and a test can use
        // this helper just once. The dialog codes in the message show where a failed payment
        // stopped.
        ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << codes().join(QLatin1Char(',')).toStdString();
    }

    int tenderShown = 0;
    QString tenderType;
    double tenderDue = 0;
};

// Follows one payment from the menu to the printer. The balance part is stepped by hand: entering
// the account queues a DEBBAL request, two timer ticks find no answer and keep the timer going,
// then the fake server answers and the next tick shows the balance and stops the timer.
TEST_F(PaymentScreens, ACashPaymentFromTheMainMenuIsStoredPrintedAndListed)
{
    FakeTillServer server;
    // The two filled buckets add up to the balance expected on the screen: 800 + 200 = 1,000.00.
    server.setBalance(QStringLiteral("BUILD01"), {800, 200, 0, 0, 0, 0, 0, 0, 202605});
    // Starts at a count no grid can have, so the check after the run also fails if the list's
    // handler was never called.
    int listRows = -1;
    QString shownBalance;
    bool ageingShown = false;
    tenderCash(150);
    screens.on<TfrmWQM040T>([&](TfrmWQM040T& f) {
        f.edAccount->setFocus();
        // Typed in lower case on purpose: the screen must replace it with the account's own
        // spelling, and the stored document must carry that.
        QTest::keyClicks(f.edAccount, QStringLiteral("build01"));
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        EXPECT_EQ(f.edAccount->text(), QStringLiteral("BUILD01"));
        EXPECT_EQ(f.edName->text(), QStringLiteral("O'Neill Builders"));
        EXPECT_EQ(triggers(QStringLiteral("DEBBAL")).size(), 1);
        // The first look after a second, then every two seconds until the answer is there.
        EXPECT_TRUE(f.tmBalance->isActive());
        EXPECT_EQ(f.tmBalance->interval(), 1000);
        f.tmBalance->fire();
        EXPECT_TRUE(f.tmBalance->isActive());
        EXPECT_EQ(f.tmBalance->interval(), 2000);
        EXPECT_FALSE(f.btnAgeing->isVisible());
        // A second look without an answer must not stop the polling.
        f.tmBalance->fire();
        EXPECT_TRUE(f.tmBalance->isActive());
        Clock::advance(2000);
        ASSERT_EQ(server.answerRequests(), 1);
        f.tmBalance->fire();
        EXPECT_FALSE(f.tmBalance->isActive());
        EXPECT_GT(f.sBalRecID, 0);
        // Copied out while the screen is open; the checks on these values come after the run.
        shownBalance = f.edBalance->text();
        ageingShown = f.btnAgeing->isVisible();
        f.edReference->setText(QStringLiteral("MAY; 'EFT'"));
        f.edAmount->setText(QStringLiteral("150"));
        dialogs.answerNext(true);
        f.btnProcess->click();
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) {
        EXPECT_TRUE(f.btnNew->isVisible());
        f.btnNew->click();
        // The click on New returns once the payment screen has been dealt with, so this counts the
        // rows after the payment and expects the new one to be listed already.
        listRows = f.grid->rowCount();
    });
    sst_RunAccountPayments();

    EXPECT_EQ(screens.shown, (QStringList{QStringLiteral("TfrmWQM060T"), QStringLiteral("TfrmWQM040T"),
                                          QStringLiteral("TfrmWQM003T")}));
    EXPECT_EQ(shownBalance, QStringLiteral("1,000.00"));
    EXPECT_TRUE(ageingShown);
    EXPECT_EQ(tenderType, QStringLiteral("DEBPMT"));
    EXPECT_DOUBLE_EQ(tenderDue, 150.0);
    // The cash amount is cut off by taking sections 0 to 2, because its text form depends on how
    // the database writes the number; it is compared as a number further down.
    EXPECT_EQ(payment(QStringLiteral("Account || '|' || Reference || '|' || DocNo || '|' || Cash"))
                  .section(QLatin1Char('|'), 0, 2),
              QStringLiteral("BUILD01|MAY; 'EFT'|01501"));
    // Cash is carried by the header: the tender writes rows for captured tenders only.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE TxTp = 'DEBPMT'")), 0);
    EXPECT_EQ(payment(QStringLiteral("Cash")).toDouble(), 150.0);
    EXPECT_EQ(tillCash(), QStringLiteral("150.00"));
    EXPECT_EQ(triggers(QStringLiteral("DEBPMT")).size(), 1);
    EXPECT_EQ(listRows, 1);
    EXPECT_TRUE(said().contains(QStringLiteral("PAYMENT Processed\rReceipt No.: 01501"))) << said().toStdString();
    // The receipt at the slip printer, and the answered balance row kept.
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_TRUE(printer.jobs().value(0).contains("Account: BUILD01"));
    EXPECT_EQ(count(QStringLiteral("DEBBalance")), 1);
    // The tender's working rows must be gone once the payment is stored; anything left would show
    // up as a sum above 0.
    EXPECT_EQ(count(QStringLiteral("TempHeader")) + count(QStringLiteral("TempPayments")), 0);
}

// Each bad entry leaves its message on the status bar, which is copied at once because the next
// attempt overwrites it. The five messages are then compared in order.
TEST_F(PaymentScreens, BadInputIsRefusedOnTheStatusBar)
{
    QStringList seen;
    // A pick without the "OK" result counts as cancelled, so an empty TDebtorPick stands for a
    // cashier who closed the picker.
    sap_SetDebtorPicker([] { return TDebtorPick{}; });
    screens.on<TfrmWQM040T>([&](TfrmWQM040T& f) {
        f.edAccount->setFocus();
        QTest::keyClicks(f.edAccount, QStringLiteral("NOSUCH"));
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        seen << status(f.StatusBar);
        f.edAccount->clear();
        f.btnProcess->click();
        seen << status(f.StatusBar);
        QTest::keyClicks(f.edAccount, QStringLiteral("BUILD01"));
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        // Text that is no number, zero and a negative amount are all refused with the same
        // message.
        for (const char* amount : {"abc", "0", "-5"}) {
            f.edAmount->setText(QString::fromLatin1(amount));
            f.btnProcess->click();
            seen << status(f.StatusBar);
        }
        // The "?" picker cancelled keeps the screen as it was.
        f.btnSearch->click();
        EXPECT_EQ(f.edAccount->text(), QStringLiteral("BUILD01"));
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
    sst_RunAccountPayments();
    EXPECT_EQ(seen, (QStringList{kInvalidDebtor, kSelectDebtor, kEnterAmount, kEnterAmount, kEnterAmount}));
    EXPECT_EQ(tenderShown, 0);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    // The input is checked before the cashier is asked to confirm, so no question may have come
    // up.
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
}

// A change of account must also change which balance is waited for: both accounts get a request,
// but the screen polls for the later one.
TEST_F(PaymentScreens, TheDebtorPickerFillsTheAccountAndASecondAccountAsksAgain)
{
    sap_SetDebtorPicker([] {
        // The picked name is deliberately shorter than the debtor's real one. The screen must show
        // "Hillside Primary School", which proves that it looks the account up and does not copy
        // the picker's text.
        return TDebtorPick{QStringLiteral("OK"), QStringLiteral("SCHOOL1"), QStringLiteral("Hillside")};
    });
    QString polled;
    screens.on<TfrmWQM040T>([&](TfrmWQM040T& f) {
        QTest::keyClicks(f.edAccount, QStringLiteral("BUILD01"));
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        f.btnSearch->click();
        EXPECT_EQ(f.edAccount->text(), QStringLiteral("SCHOOL1"));
        EXPECT_EQ(f.edName->text(), QStringLiteral("Hillside Primary School"));
        polled = f.balanceRequest().Account;
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
    sst_RunAccountPayments();
    EXPECT_EQ(column(QStringLiteral("SELECT Account FROM SVRTrig WHERE TxTp = 'DEBBAL' ORDER BY RecID")),
              (QStringList{QStringLiteral("BUILD01"), QStringLiteral("SCHOOL1")}));
    EXPECT_EQ(polled, QStringLiteral("SCHOOL1"));
}

// Return on "?" opens the picker inside the key press, so the account is already filled in when
// the next line reads it.
TEST_F(PaymentScreens, AQuestionMarkInTheAccountOpensTheTouchDebtorPicker)
{
    QString account, name, reference;
    screens.on<TfrmWQM800T>([](TfrmWQM800T& p) {
        // The row is found by its account and not by position, so the test does not depend on the
        // picker's sort order. The cell is trimmed before it is compared.
        for (int r = 0; r < p.grdDebtors->rowCount(); ++r)
            if (p.grdDebtors->item(r, TfrmWQM800T::Account)->text().trimmed() == QLatin1String("SCHOOL1"))
                p.grdDebtors->selectRow(r);
        p.btnSelect->click();
    });
    screens.on<TfrmWQM040T>([&](TfrmWQM040T& f) {
        QTest::keyClicks(f.edAccount, QStringLiteral("?"));
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        account = f.edAccount->text();
        name = f.edName->text();
        // The on-screen keyboard types into the field with the cursor.
        ASSERT_NE(f.kbTouch, nullptr);
        // The focus moves first, as the keys would otherwise go into the account field.
        f.edReference->setFocus();
        for (const char* key : {"E", "F", "T", "-", "7"})
            f.kbTouch->press(QString::fromLatin1(key));
        reference = f.edReference->text();
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
    sst_RunAccountPayments();
    EXPECT_TRUE(screens.shown.contains(QStringLiteral("TfrmWQM800T")));
    EXPECT_EQ(account, QStringLiteral("SCHOOL1"));
    EXPECT_EQ(name, QStringLiteral("Hillside Primary School"));
    EXPECT_EQ(reference, QStringLiteral("EFT-7"));
    // Exactly one request: the "?" itself must not be sent off as an account.
    EXPECT_EQ(column(QStringLiteral("SELECT Account FROM SVRTrig WHERE TxTp = 'DEBBAL'")),
              QStringList{QStringLiteral("SCHOOL1")});
}

TEST_F(PaymentScreens, ACancelledTenderStoresNothingAndLeavesThePaymentScreenOpen)
{
    bool openAfter = false;
    screens.on<TfrmWQM003T>([&](TfrmWQM003T& t) { t.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); });
    screens.on<TfrmWQM040T>([&](TfrmWQM040T& f) {
        enterPayment(f, QStringLiteral("BUILD01"), QStringLiteral("80"));
        // By now the tender has been opened and cancelled, so this tells whether the payment
        // screen outlived the cancellation.
        openAfter = f.isVisible();
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
    sst_RunAccountPayments();
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(tillCash(), QStringLiteral("0.00"));
    EXPECT_TRUE(triggers(QStringLiteral("DEBPMT")).isEmpty());
}

// The server trigger row is refused in the middle of the commit. The header must then be missing
// too, the cash already tendered must be remembered, and a second click must store the payment
// without another tender.
TEST_F(PaymentScreens, ARefusedCommitKeepsTheTenderAndTheRetryStoresThePaymentOnce)
{
    tenderCash(60);
    screens.on<TfrmWQM040T>([&](TfrmWQM040T& f) {
        {
            // The condition narrows the refusal to the payment's own trigger. Entering the account
            // writes a DEBBAL row to the same table inside this block, and that one has to go
            // through. The refusal ends with the block, which lets the retry succeed.
            RefusedWrites refuse(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                                 QStringLiteral("NEW.TxTp = 'DEBPMT'"));
            // If the refusal were not in place, the first attempt would be stored and the retry
            // would be testing nothing.
            ASSERT_TRUE(refuse.isActive());
            enterPayment(f, QStringLiteral("BUILD01"), QStringLiteral("60"));
        }
        // The newest code is the one of interest. With no codes at all the index is -1, for which
        // value() gives an empty string and not a crash.
        EXPECT_EQ(codes().value(codes().size() - 1), QStringLiteral("040T-007"));
        // The header belongs to the same commit as the refused trigger, so neither may remain.
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
        EXPECT_TRUE(f.isVisible());
        // Process Payment again: no second tender, one payment.
        dialogs.answerNext(true);
        // The account, reference and amount are still on the screen, so only the question has to
        // be answered again.
        f.btnProcess->click();
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
    sst_RunAccountPayments();
    EXPECT_EQ(tenderShown, 1);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(tillCash(), QStringLiteral("60.00"));
    EXPECT_EQ(triggers(QStringLiteral("DEBPMT")).size(), 1);
}

TEST_F(PaymentScreens, AReceiptThatDoesNotPrintWarnsAndThePaymentStaysStoredOnce)
{
    // Has to come before the payment, as the receipt is printed during that run.
    printer.refuse();
    payThroughScreens(45);
    bool warned = false;
    for (const ShownDialog& d : sfg_DialogLog())
        warned = warned || d.message.contains(kReceiptNotPrinted.left(20));
    EXPECT_TRUE(warned);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(tillCash(), QStringLiteral("45.00"));
}

// Runs the list twice over one stored payment: first without the right, where F9 must change
// nothing, then with it, where the button reverses the payment and a second click is turned away.
TEST_F(PaymentScreens, AReversalNeedsTil7AndIsStoredOncePrintedAndShown)
{
    payThroughScreens(70);
    // Refused: the security dialog names the right, no question.
    grant(7, QStringLiteral("N"));
    // Remembers the length of the dialog log, so that the search below looks just at what this run
    // adds and not at the payment's own dialogs.
    const int questionsBefore = int(sfg_DialogLog().size());
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { QTest::keyClick(&f, Qt::Key_F9); });
    sst_RunAccountPayments();
    screens.clear();
    EXPECT_NE(payment(QStringLiteral("Status")), QStringLiteral("R"));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMR'")), 0);
    for (int i = questionsBefore; i < sfg_DialogLog().size(); ++i)
        EXPECT_FALSE(sfg_DialogLog()[i].message.contains(QStringLiteral("Reverse this Payment")));
    // A fatal check, because the next line reads through the pointer.
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN007")), nullptr);
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN007"))->code == QLatin1String("TIL [7]"));

    // Empties the access list between the two grants, so that the refusal of the first half does
    // not carry over into the second.
    Glob().UserAccessList.clear();
    grant(7);
    QString statusCell, reversedSaid, againSaid;
    bool reverseAgainAsked = false;
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) {
        dialogs.answerNext(true);
        f.btnReverse->click();
        // The row must change in the open list as soon as the click returns, without the list
        // being opened again.
        statusCell = f.grid->item(0, 0)->text();
        // Kept now because the second click below replaces the last message.
        reversedSaid = said();
        const int before = int(sfg_DialogLog().size());
        f.btnReverse->click(); // shown as reversed: says so, asks nothing
        for (int i = before; i < sfg_DialogLog().size(); ++i)
            reverseAgainAsked = reverseAgainAsked || sfg_DialogLog()[i].message.contains(QStringLiteral("Reverse"));
        againSaid = said();
    });
    sst_RunAccountPayments();
    EXPECT_EQ(statusCell, QStringLiteral("Reversed"));
    EXPECT_FALSE(reverseAgainAsked);
    EXPECT_EQ(payment(QStringLiteral("Status")), QStringLiteral("R"));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMR'")), 1);
    // The reversal takes back what the payment added: 70.00 - 70.00.
    EXPECT_EQ(tillCash(), QStringLiteral("0.00"));
    EXPECT_TRUE(reversedSaid.contains(QStringLiteral("Payment Reversed\rReversal No.: 502")))
        << reversedSaid.toStdString();
    EXPECT_EQ(againSaid, QStringLiteral("This payment is reversed already."));
    // One receipt for the payment and one for the reversal.
    ASSERT_TRUE(printer.waitForJobs(2));
}

TEST_F(PaymentScreens, AnotherDaysListHidesNewAndReverse)
{
    payThroughScreens(30);
    grant(7);
    // Both start as true, the wrong outcome, so the test cannot pass if the handler never runs.
    bool newShown = true, reverseShown = true;
    int listed = -1;
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) {
        f.edDate->setText(QStringLiteral("2026/05/13"));
        // Return in the date field is what makes the list read the chosen day.
        QTest::keyClick(f.edDate, Qt::Key_Return);
        newShown = f.btnNew->isVisible();
        reverseShown = f.btnReverse->isVisible();
        listed = f.grid->rowCount();
        // Hiding the button is not enough: the F9 key must do nothing on another day either, even
        // though the right has been granted.
        QTest::keyClick(&f, Qt::Key_F9);
        f.edDate->setText(QStringLiteral("2026/05/14"));
        QTest::keyClick(f.edDate, Qt::Key_Return);
        // Back on the till's own day the payment is listed again, so the empty list came from the
        // date and not from a lost row.
        EXPECT_EQ(f.grid->rowCount(), 1);
    });
    sst_RunAccountPayments();
    EXPECT_FALSE(newShown);
    EXPECT_FALSE(reverseShown);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMR'")), 0);
}

TEST_F(PaymentScreens, ACancelledCardRefundStoresNoReversal)
{
    payThroughScreens(55);
    grant(7);
    // Set after the payment, so that only the reversal meets a configured card terminal.
    Glob().CardTerminal.DeviceID = QStringLiteral("PED01");
    screens.on<TfrmWQM003T>([&](TfrmWQM003T& t) {
        tenderType = t.xTxTp;
        tenderDue = CurrentDocument().Header.TotalIncl;
        t.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) {
        dialogs.answerNext(true);
        f.btnReverse->click();
    });
    sst_RunAccountPayments();
    EXPECT_EQ(tenderType, QStringLiteral("DEBPMR"));
    // The refund is put to the tender screen as a positive amount; the type DEBPMR is what marks
    // it as money going back.
    EXPECT_DOUBLE_EQ(tenderDue, 55.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMR'")), 0);
    EXPECT_NE(payment(QStringLiteral("Status")), QStringLiteral("R"));
    EXPECT_EQ(tillCash(), QStringLiteral("55.00"));
}

// Asks for the ageing twice: before an answer, which must give message 041T-001 and no view, and
// after it, which must give the figures.
TEST_F(PaymentScreens, TheAgeingViewShowsTheBucketsOrSaysThereAreNone)
{
    QStringList view;
    screens.on<TfrmWQM041T>([&](TfrmWQM041T& v) {
        // Nine fields are expected: the eight buckets and then their total, 1 + 2 + ... + 8 =
        // 36.00. With the date line that makes ten texts.
        for (QLineEdit* e : v.edBucket)
            view << e->text();
        view << v.lblAsAt->text();
    });
    screens.on<TfrmWQM040T>([&](TfrmWQM040T& f) {
        QTest::keyClicks(f.edAccount, QStringLiteral("BUILD01"));
        QTest::keyClick(f.edAccount, Qt::Key_Return);
        // Called directly because the button stays hidden until a balance has arrived, and a click
        // could not reach it as it would a visible one.
        f.btnAgeingClick(); // before any answer: none yet
        FakeTillServer server;
        server.setBalance(QStringLiteral("BUILD01"), {1, 2, 3, 4, 5, 6, 7, 8, 202605});
        server.answerRequests();
        f.tmBalance->fire();
        QTest::keyClick(&f, Qt::Key_F5);
    });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
    sst_RunAccountPayments();
    EXPECT_TRUE(codes().contains(QStringLiteral("041T-001")));
    // Fatal, since the last check reads index 9. Ten texts also mean that the view opened once:
    // the request made too early added none.
    ASSERT_EQ(view.size(), 10);
    EXPECT_EQ(view.mid(0, 9), (QStringList{QStringLiteral("1.00"), QStringLiteral("2.00"), QStringLiteral("3.00"),
                                           QStringLiteral("4.00"), QStringLiteral("5.00"), QStringLiteral("6.00"),
                                           QStringLiteral("7.00"), QStringLiteral("8.00"), QStringLiteral("36.00")}));
    EXPECT_EQ(view[9], QStringLiteral("Balances downloaded as at... 2026/05/14 09:30:15"));
}

// ---- each tender, through the tender screen ----

enum class TenderKind { Cash, Card, Wallet };
// Runs the same payment test once for each kind of tender. Loyalty screens are replaced for all
// three, while the card switch is set up for the card run alone.
class PaidBy : public PaymentScreens, public ::testing::WithParamInterface<TenderKind> {
protected:
    void SetUp() override
    {
        PaymentScreens::SetUp();
        if (HasFatalFailure())
            return;
        tender_SetLoyaltyScreens(&loyalty);
        if (GetParam() != TenderKind::Card)
            return;
        // The Junction switch on a loopback peer.
        tender_InstallCardScreens();
        // The peer has to be listening before its address is copied into the terminal settings
        // below.
        ASSERT_TRUE(peer.listenHttp());
        peer.rewrite = fakeEchoReference;
        SysGlobals& g = Glob();
        g.CardTerminal.DeviceID = QStringLiteral("PED-01");
        g.CardTerminal.Status = QStringLiteral("Y");
        g.CardTerminal.Issuer = QStringLiteral("TJ");
        g.CardTerminal.HostAddress = peer.baseUrl();
        g.BranchDetails.ShortName = QStringLiteral("MAIN");
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        // Reports the link as online whatever the network of the machine running the test is like.
        sfg_SetLinkStateSource([] { return NetLinkState::Online; });
        for (const auto& [code, no, value] : {std::tuple{"BRANCH", 124, "5"}, {"CO", 32, "ZAR"}, {"BRANCH", 41, "Y"}})
            g.TillParamList.push_back({QString::fromLatin1(code), no, QString(), QString::fromLatin1(value)});
        // The amount is in cents: 9637 is the 96.37 that the test pays. The text @reference@ is a
        // placeholder for the reference of the request being answered.
        peer.answers << FakeHttpAnswer::json(
            R"({"response_code":"00","response_text":"ok","amount":9637,"reference":"@reference@","tran":"10",)"
            R"("card":"4111111111111111","card_name":"VISA CREDIT","authID":"AUTH9","rrn":"RRN77","seq":"12","sign":false})");
    }
    void TearDown() override
    {
        // The loyalty object is a member of this fixture, so the program must let go of it before
        // the fixture is destroyed. The resets are made for every kind of tender, including those
        // that set up no card screens.
        tender_SetLoyaltyScreens(nullptr);
        tender_SetCardScreens(nullptr);
        sfg_SetLinkStateSource(nullptr);
        PaymentScreens::TearDown();
    }
    RecordingLoyaltyScreens loyalty;
    FakeHttpPeer peer;
};

// The kinds differ in how the amount is captured at the tender screen; what is stored afterwards
// must differ only in the column used and in whether there is a DOCPayments row.
TEST_P(PaidBy, ThePaymentStoresItsTenderInTheDocumentTheTillTotalsAndTheReceipt)
{
    // Queued in every run, but it is the wallet run that asks for it; the amount matches the
    // payment exactly, leaving nothing to tender.
    loyalty.walletAnswers << TWalletAnswer{QStringLiteral("OK"), 96.37};
    screens.on<TfrmWQM004T>([](TfrmWQM004T& f) { f.btnPayNow->click(); });
    screens.on<TfrmWQM003T>([&](TfrmWQM003T& t) {
        ++tenderShown;
        switch (GetParam()) {
        case TenderKind::Cash: {
            TAmountEdit* e = t.field(TenderField::Cash);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, QStringLiteral("96.37"));
            QTest::keyClick(e, Qt::Key_Return);
            break;
        }
        case TenderKind::Card:
            // Starts the card tender directly on the tender object. The card screen that opens
            // from it is answered by the TfrmWQM004T handler above.
            t.tender().acceptCards();
            break;
        case TenderKind::Wallet:
            t.tender().xWalletType = QStringLiteral("Shop2Shop");
            t.tender().acceptWallets();
            break;
        }
        // A tender that covers the full amount may have finished the screen by itself. Accept is
        // clicked only if neither the screen nor its tender object reports OK yet, so that a
        // finished tender is not accepted twice.
        if (t.xReturn != QLatin1String("OK") && t.tender().xReturn != QLatin1String("OK"))
            t.findChild<QPushButton*>(QStringLiteral("btnAccept"))->click();
        t.closeTimer()->fire();
    });
    screens.on<TfrmWQM040T>(
        [&](TfrmWQM040T& f) { enterPayment(f, QStringLiteral("BUILD01"), QStringLiteral("96.37")); });
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) { f.btnNew->click(); });
    sst_RunAccountPayments();

    // Collected just for the failure message below, where the dialogs, the screens shown and the
    // number of card requests tell how far the payment got.
    QStringList said;
    for (const ShownDialog& d : sfg_DialogLog())
        said << d.code + QLatin1Char(' ') + d.message;
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1)
        << screens.shown.join(QLatin1Char(',')).toStdString() << " | " << said.join(QLatin1String(" / ")).toStdString()
        << " | requests " << peer.requests.size();
    const char* column = GetParam() == TenderKind::Cash   ? "Cash"
                         : GetParam() == TenderKind::Card ? "CreditCards"
                                                          : "Wallets";
    EXPECT_DOUBLE_EQ(payment(QString::fromLatin1(column)).toDouble(), 96.37);
    EXPECT_DOUBLE_EQ(payment(QStringLiteral("TotalIncl")).toDouble(), 96.37);
    EXPECT_DOUBLE_EQ(till(QString::fromLatin1(column)).toDouble(), 96.37);
    // Adds up all the tender totals of the till. Together with the check above, this proves that
    // the amount went into its own column and into no other. The small tolerance is for rounding
    // in the sum.
    double tillSum = 0;
    for (const char* c : {"Cash", "Cheques", "CreditCards", "Vouchers", "Transfers", "Wallets", "TenderAmount1",
                          "TenderAmount2", "TenderAmount3", "TenderAmount4"})
        tillSum += till(QString::fromLatin1(c)).toDouble();
    EXPECT_NEAR(tillSum, 96.37, 0.001);
    // Card and wallet each leave one payment row. Cash is held in the header alone, so the count
    // expected for it is 0.
    const QString payCode = GetParam() == TenderKind::Card ? QStringLiteral("CR") : QStringLiteral("WL");
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE TxTp = 'DEBPMT' AND PayCode = ?"), {payCode}),
              GetParam() == TenderKind::Cash ? 0 : 1);
    EXPECT_EQ(triggers(QStringLiteral("DEBPMT")).size(), 1);
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_TRUE(printer.jobs().value(0).contains("Account: BUILD01"));
    EXPECT_EQ(count(QStringLiteral("TempHeader")) + count(QStringLiteral("TempPayments")), 0);
}

INSTANTIATE_TEST_SUITE_P(Tenders, PaidBy, ::testing::Values(TenderKind::Cash, TenderKind::Card, TenderKind::Wallet),
                         [](const auto& info) {
                             // Gives each run a readable name, such as
                             // Tenders/PaidBy.ThePaymentStores.../Card. GoogleTest needs these
                             // names to be unique and made of letters, digits and underscores.
                             return std::string(info.param == TenderKind::Cash   ? "Cash"
                                                : info.param == TenderKind::Card ? "Card"
                                                                                 : "Wallet");
                         });

// ---- the cash-recycling device ----

class RecyclerScreens : public PaymentScreens {
protected:
    void SetUp() override
    {
        PaymentScreens::SetUp();
        if (HasFatalFailure())
            return;
        // Values are in cents and the second figure is the number of pieces. Group 4 can pay out
        // 85.30 exactly, although it has no R20 notes: 50 + 3 x 10 + 5 + 0.20 + 0.10. The 40
        // ten-cent pieces of group 3 must not be counted.
        recycler.inventoryReply = ScriptedRecycler::replyText(
            {{4, {{5000, 2, 2}, {2000, 0, 0}, {1000, 3, 2}, {500, 1, 1}, {20, 1, 1}, {10, 1, 3}}}, {3, {{10, 40, 4}}}});
    }
    void TearDown() override
    {
        // These are program-wide settings and would otherwise leave the device switched on for the
        // next test.
        Glob().CashCollectActive.clear();
        gci().gci_DeviceOpen = false;
        PaymentScreens::TearDown();
    }
    ScriptedRecycler recycler;
};

// The stock covers the amount, so the payout fails only because the script says so. The reversal
// is stored by then and must stay: the cashier gets the receipt and is told what to hand over.
TEST_F(RecyclerScreens, AFailedPayoutStillPrintsTheReceiptAndSaysWhatIsOwed)
{
    payThroughScreens(85.30);
    grant(7);
    // Switched on after the payment, so that the payment itself is taken as typed cash and the
    // device is met first by the reversal.
    Glob().CashCollectActive = QStringLiteral("Y");
    recycler.failing << QStringLiteral("change");
    QString r50, tenCents;
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) {
        f.tmInventoryOperation->fire();
        r50 = f.pnlIndicators->indicator(QStringLiteral("lblWarnR50"))->text();
        tenCents = f.pnlIndicators->indicator(QStringLiteral("lblWarn10c"))->text();
        dialogs.answerNext(true);
        f.btnReverse->click();
    });
    // Taken before the run, so that the wait below is for one job more than were there, whatever
    // the payment has printed.
    const int jobsBefore = int(printer.jobs().size());
    sst_RunAccountPayments();
    EXPECT_EQ(r50, QStringLiteral("2"));
    EXPECT_EQ(tenCents, QStringLiteral("1")); // type 3 (the cassette) is not dispensable
    EXPECT_TRUE(codes().contains(QStringLiteral("060T-006")));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMR'")), 1);
    bool owed = false;
    for (const ShownDialog& d : sfg_DialogLog())
        owed = owed || d.message.contains(QStringLiteral("Pay R 85.30 to the customer by hand"));
    EXPECT_TRUE(owed);
    EXPECT_TRUE(printer.waitForJobs(jobsBefore + 1));
    // The session with the device must be closed even though the payout failed.
    EXPECT_TRUE(recycler.calls.contains(QStringLiteral("closeSession")));
}

TEST_F(RecyclerScreens, AShortDeviceRefusesThePayoutWithTheShortage)
{
    // Replaces the fixture's stock with one that has no 10c pieces: 50 + 3 x 10 + 5 + 0.20 makes
    // 85.20, which is 0.10 short of 85.30. The message writes that as R 0.1.
    recycler.inventoryReply = ScriptedRecycler::replyText({{4, {{5000, 2, 2}, {1000, 3, 2}, {500, 1, 1}, {20, 1, 1}}}});
    payThroughScreens(85.30);
    grant(7);
    Glob().CashCollectActive = QStringLiteral("Y");
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) {
        f.tmInventoryOperation->fire();
        dialogs.answerNext(true);
        f.btnReverse->click();
    });
    sst_RunAccountPayments();
    bool shortage = false;
    for (const ShownDialog& d : sfg_DialogLog())
        shortage = shortage || (d.code == QLatin1String("060T-004") &&
                                d.message.contains(QStringLiteral("Reverse payment will be short with: R 0.1")));
    EXPECT_TRUE(shortage);
    // The shortage is worked out from the stock beforehand, so the device must never have been
    // asked to pay.
    EXPECT_TRUE(recycler.calls.filter(QStringLiteral("change(")).isEmpty());
}

// ---- the reversal paid out through the device's client, against the fake recycler ----

class ReversalThroughDevice : public PaymentScreens {
protected:
    void SetUp() override
    {
        PaymentScreens::SetUp();
        if (HasFatalFailure())
            return;
        // Starts from a fresh device state, so that nothing an earlier test left there, such as an
        // open device, is taken over.
        gci() = TRecyclerState{};
        gci_SetRecycler(&client);
        // The client has to know the authority that signed the fake's certificate before it makes
        // its first HTTPS connection.
        Glob().CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        fake.schemaNamespace = Glob().CashRecyclerSchemaNamespace;
        ASSERT_TRUE(fake.listenHttps());
        // The address can be read only after listenHttps has succeeded, as the check above makes
        // sure.
        Glob().CashRecyclerServiceAddress = fake.address();
    }
    void TearDown() override
    {
        // The client is a member of this fixture, so the program must drop its pointer before the
        // fixture goes.
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        Glob().CashCollectActive.clear();
        PaymentScreens::TearDown();
    }
    FakeRecycler fake;
    // Declared after the fake and therefore destroyed before it, so the client never outlives the
    // server it talks to.
    TGloryRecycler client;
};

TEST_F(ReversalThroughDevice, TheDevicePaysTheReversedPaymentOnceAfterItIsStored)
{
    payThroughScreens(85.30);
    grant(7);
    Glob().CashCollectActive = QStringLiteral("Y");
    int storedAtPayout = -1;
    // Wraps the fake's own request handler. It is copied into the lambda as answer before the
    // assignment replaces it; calling fake.peer.onRequest from inside would call this lambda again
    // without end.
    fake.peer.onRequest = [&, answer = fake.peer.onRequest](const FakeHttpRequest& r) {
        // The header's value includes its quotation marks, so they are part of the comparison.
        // Counting at this moment shows whether the reversal was in the database before any money
        // moved.
        if (r.header("SOAPAction") == "\"ChangeOperation\"")
            storedAtPayout = rows(QStringLiteral("SELECT COUNT(*) FROM DOCHeader WHERE TxTp = 'DEBPMR'"));
        answer(r);
    };
    screens.on<TfrmWQM060T>([&](TfrmWQM060T& f) {
        f.tmInventoryOperation->fire();
        EXPECT_EQ(f.pnlIndicators->indicator(QStringLiteral("lblWarnR50"))->text(), QStringLiteral("4"));
        dialogs.answerNext(true);
        f.btnReverse->click();
    });
    sst_RunAccountPayments();
    // 1 means that the reversal was stored first; 0 would mean money paid out before its record,
    // and -1 that no payout was requested.
    EXPECT_EQ(storedAtPayout, 1);
    EXPECT_EQ(fake.payouts, 1);
    EXPECT_EQ(fake.dispensedCents, 8530);
    // The amount goes out in cents with a minus sign, which is how a change request asks for 85.30
    // to be paid out with nothing taken in.
    EXPECT_TRUE(fake.bodies(QStringLiteral("ChangeOperation")).value(0).contains("<Amount>-8530</Amount>"));
    EXPECT_FALSE(codes().contains(QStringLiteral("060T-006")));
    EXPECT_TRUE(fake.operations().contains(QStringLiteral("CloseOperation")));
}

} // namespace
