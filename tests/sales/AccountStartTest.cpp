/*
 * Tests the screen that accepts a debtor account before an account sale or return: which accounts
 * it takes, when a supervisor or the credit limit decides, and how it polls for a fresh balance
 * and limit. The fixture inserts debtor and balance rows, opens the screen modally and lets a
 * callback type, click and note what is visible. Accepting an account for an account document
 * writes two request rows to SVRTrig, and the screen's timer then looks for the answers, which a
 * fake server or a real helper process supplies. The shared state is the current document: the
 * screen fills its header, and the tests read the header once the screen has closed. Later tests
 * start the same screen through the sales screen runner.
 */
#include "sales/SalesTestEnv.h"

#include "core/SalesScreenRunner.h"
#include "core/screens/TillEditKit.h"
#include "core/screens/WQM800T.h"
#include "core/screens/WQM810T.h"
#include "sales/AccountStart.h"
#include "sales/screens/WQM001T.h"
#include "support/FakeTillServer.h"
#include "support/RefusedWrites.h"
#include "tender/TenderDispatch.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QGroupBox>
#include <QLabel>

using namespace till;
using namespace till::test;

namespace {

// Dates are text in year/month/day form with leading zeros, as the rows and the header hold them.
// The header's TranDate is checked against this value, so it has to agree with the fixture's
// clock.
const QString kToday = QStringLiteral("2026/05/14");

// The loyalty member capture: counts its runs and takes a card.
class MemberCapture : public TTenderLoyaltyScreens {
public:
    int shown = 0;
    // The remaining captures return default answers; these tests need nothing from them but an
    // implementation.
    TWalletAnswer OpenWalletPayment(const QString&, const QString&, double) override { return {}; }
    TRedeemAnswer RedeemVouchers(double, double, double) override { return {}; }
    TSaveChangeAnswer SaveYourChange(double, double) override { return {}; }
    TPayloadAnswer ReverseRedemption(const TRedeemReversalRequest&) override { return {}; }
    bool AuthenticateMember() override
    {
        ++shown;
        // Writes into the current document, where the test later looks for the number to see that
        // the capture ran on the sale being started.
        CurrentDocument().Loyalty.CardholderNumber() = QStringLiteral("6001000012345");
        return true;
    }
};
const QString kYesterday = QStringLiteral("2026/05/13");

// "Capture Account Details" on the demo till, for debtors of our own on the debtor branch.
class AccountStart : public SalesTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the insert below runs against the database it
        // prepares.
        SalesTest::SetUp();
        // The supervisors may lift a hold (access TIL 40).
        exec(QStringLiteral("INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) "
                            "VALUES ('01', 'SUPERVISOR', 'TIL', 40, 'Y')"));
    }
    // Inserts an account that passes the rules by default: status O, sale type B, which cash and
    // account documents both accept, and limit check I, which ignores the credit limit. A test
    // passes in extra just the columns it is about, and those replace the defaults.
    void debtor(const QString& account, const Row& extra = {})
    {
        Row row{{"CO", "01"},
                {"Branch", Glob().DebtorBranch},
                {"Account", account},
                {"Name", account + QStringLiteral(" Trading")},
                {"Status", "O"},
                {"SaleType", "B"},
                {"LimitChk", "I"},
                {"CreditLimit", 1000},
                {"CellPhone", "0821234567"},
                {"Contact", "Pat"},
                {"VATNumber", "4001234567"},
                {"BusAddress1", "1 Main Road"},
                {"BusAddress2", "Town"}};
        insert("DEBMaster", merged(row, extra));
    }
    // Writes the balance the till already holds, with the whole amount in DCurr. The default date
    // lies before the tests' today, so the row reads as an old balance and not as the answer to a
    // request made now.
    void localBalance(const QString& account, double current, const QString& date = QStringLiteral("2026/05/01"))
    {
        insert("DEBBalance", {{"CO", "01"},
                              {"Branch", Glob().DebtorBranch},
                              {"Account", account},
                              {"AP", Glob().SessionPeriod},
                              {"DCurr", current},
                              {"DTODate", date},
                              {"DTOTime", "08:00:00"}});
    }
    // The screen for a document of the type, driven by `drive`; its answer.
    bool capture(const QString& txTp, std::function<void(TfrmWQM001T&)> drive)
    {
        // Clearing comes before the type is set, because the clear would wipe the type as well.
        st_Clear_Header();
        CurrentDocument().Header.TxTp = txTp;
        // The screen handler is registered once per script and calls whatever m_drive holds, so a
        // test can capture several times with different driving.
        if (!m_captureHandled) {
            m_captureHandled = true;
            screens.on<TfrmWQM001T>([this](TfrmWQM001T& f) {
                // Focus checks and key clicks need the screen to be the active window.
                QApplication::setActiveWindow(&f);
                if (m_drive)
                    m_drive(f);
            });
        }
        // Must be in place before the modal run, since the handler fires inside it. The callback
        // may capture the caller's locals by reference because it runs before capture returns.
        m_drive = std::move(drive);
        TfrmWQM001T screen;
        // Blocks until the screen closes, so a callback has to end with Proceed, Abort or Escape
        // unless the screen closes by itself, as it does when the credit rule stops the sale.
        ui::execModal(screen);
        return screen.xReturn;
    }
    // Enter starts the lookup. When this returns, any picker or supervisor screen it opened is
    // finished too, so callers read the result on the next line.
    static void enterAccount(TfrmWQM001T& f, const QString& account)
    {
        type(f.edAccount, account);
        enter(f.edAccount);
    }
    // Counts the request rows of one type: DEBBAL asks the server for a balance, DEBCRL for a
    // credit limit.
    int trigs(const QString& txTp)
    {
        return column(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {txTp}).value(0).toInt();
    }
    static QString panelText(TfrmWQM001T& f) { return f.stbMain->panelText(1); }
    void resetScreens()
    {
        // The new script has no handlers, so the flag must be cleared with it; otherwise the next
        // capture would believe its handler is still registered.
        screens = ScreenScript{};
        m_captureHandled = false;
    }

private:
    // The screen's handler is registered once; each capture brings its own driving.
    std::function<void(TfrmWQM001T&)> m_drive;
    // Tells whether the current script has the screen's handler. It has to return to false
    // whenever screens is replaced and capture is used again.
    bool m_captureHandled = false;
};

TEST_F(AccountStart, AQuestionMarkOpensThePickerAndItsCancelRefusesWithoutAMessage)
{
    debtor(QStringLiteral("ACC1"));
    QString shown;
    // Starts as the opposite of what is expected, so the test fails if the callback does not run.
    bool proceedShown = true;
    screens.on<TfrmWQM800T>([](TfrmWQM800T& p) { p.btnClose->click(); });
    const bool answer = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("?"));
        shown = panelText(f);
        proceedShown = f.btnProceed->isVisible();
        EXPECT_EQ(f.focusWidget(), f.edAccount);
        EXPECT_FALSE(f.edAccount->isReadOnly());
        // F10 before an account is accepted proceeds to nothing: it says what is missing.
        f.activateWindow();
        // The F10 key is sent to the window that has focus, so the test waits until activation has
        // really happened.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f, till::test::kEventWaitMs));
        QTest::keyClick(f.edAccount, Qt::Key_F10);
        // Leaves time for a late close to show before the next line checks that the screen is
        // still open.
        QTest::qWait(300);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN002")), QStringLiteral("PLEASE SELECT A DEBTORS ACCOUNT"));
        QTest::keyClick(f.edAccount, Qt::Key_Escape);
    });
    EXPECT_FALSE(answer);
    EXPECT_TRUE(screens.shown.contains(QStringLiteral("TfrmWQM800T")));
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    EXPECT_FALSE(proceedShown);
    // A refused account must not leave a balance request behind for the server to answer.
    EXPECT_EQ(trigs(QStringLiteral("DEBBAL")), 0);
}

TEST_F(AccountStart, AMissingAccountOpensThePickerItsCancelSaysNotFoundAndAChoiceIsTaken)
{
    debtor(QStringLiteral("ACC1"));
    QString cancelled;
    screens.on<TfrmWQM800T>([](TfrmWQM800T& p) { p.btnClose->click(); });
    capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("NOSUCH"));
        cancelled = panelText(f);
        QTest::keyClick(f.edAccount, Qt::Key_Escape);
    });
    // Cancelling after an unknown account reports it, whereas cancelling after "?" leaves the
    // panel empty.
    EXPECT_EQ(cancelled, QStringLiteral("Selected Account NOT FOUND"));
    EXPECT_EQ(statusKind(), QStringLiteral("Error"));

    // The picker now has to choose where it cancelled before, so the script is started afresh.
    resetScreens();
    screens.on<TfrmWQM800T>([](TfrmWQM800T& p) {
        // The text must be in place before the search button is pressed, and Select then takes the
        // row that was found.
        p.edSearchText->setText(QStringLiteral("ACC1"));
        p.btnByAccount->click();
        p.btnSelect->click();
    });
    QString name, account;
    const bool answer = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("NOSUCH"));
        account = f.edAccount->text();
        name = f.edName->text();
        EXPECT_TRUE(f.btnProceed->isVisible());
        f.btnProceed->click();
    });
    EXPECT_TRUE(answer);
    // The choice replaces the unknown code that was typed, and the name comes from the chosen row.
    EXPECT_EQ(account, QStringLiteral("ACC1"));
    EXPECT_EQ(name, QStringLiteral("ACC1 Trading"));
    EXPECT_EQ(CurrentDocument().Header.Account, QStringLiteral("ACC1"));
}

TEST_F(AccountStart, TheDefaultCashAccountIsRefusedInAnyCase)
{
    ASSERT_EQ(Glob().DefaultCashAccount, QStringLiteral("CASH"));
    for (const char* txTp : {"POSASL", "POSART"}) {
        QString shown;
        capture(QString::fromLatin1(txTp), [&](TfrmWQM001T& f) {
            // Typed in lower case while the default account is CASH, so the comparison has to
            // ignore case.
            enterAccount(f, QStringLiteral("cash"));
            shown = panelText(f);
            EXPECT_FALSE(f.btnProceed->isVisible());
            f.btnAbort->click();
        });
        EXPECT_EQ(shown, QStringLiteral("You cannot select the Default Cash Account")) << txTp;
    }
}

// One row gives a debtor's status and sale type, the document type, the supervisor's answer and
// the expected outcome. An empty code means that no error was raised; an empty statusText means
// that the panel is not checked.
struct RuleCase {
    const char* name;
    const char* status;
    const char* saleType;
    const char* txTp;
    int supervisor; // 0 not asked, 1 grants, 2 refuses
    bool accepted;
    const char* code;
    const char* statusText;
};

class AccountRules : public AccountStart, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(AccountRules, StatusAndSaleTypePerDocumentType)
{
    const RuleCase& c = GetParam();
    debtor(QStringLiteral("RULE1"), {{"Status", c.status}, {"SaleType", c.saleType}});
    if (c.supervisor == 1)
        supervisorAnswers();
    if (c.supervisor == 2)
        screens.on<TfrmWQM810T>([](TfrmWQM810T& s) { s.reject(); });
    // Filled beforehand so that the clearing after a refused override can be seen; an empty field
    // would prove nothing.
    CurrentDocument().Header.Supervisor = QStringLiteral("SOMEONE");
    bool accepted = false;
    QString shown;
    capture(QString::fromLatin1(c.txTp), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("RULE1"));
        // Acceptance has two visible signs, the Proceed button and the locked account field, and
        // both must be there.
        accepted = f.btnProceed->isVisible() && f.edAccount->isReadOnly();
        shown = panelText(f);
        f.btnAbort->click();
    });
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(lastErrorCode(), QString::fromLatin1(c.code));
    if (*c.statusText) {
        EXPECT_EQ(shown, QString::fromLatin1(c.statusText));
    }
    // With supervisor 0 no override is expected, so the override screen must not have appeared.
    EXPECT_EQ(screens.shown.contains(QStringLiteral("TfrmWQM810T")), c.supervisor != 0);
    if (c.supervisor == 2) {
        EXPECT_TRUE(CurrentDocument().Header.Supervisor.isEmpty()) << "a refused override clears the supervisor";
    }
    // Account documents ask for a fresh balance once accepted; cash documents never.
    const bool account = QString::fromLatin1(c.txTp).startsWith(QLatin1String("POSA"));
    EXPECT_EQ(trigs(QStringLiteral("DEBBAL")), c.accepted && account ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountRules,
    ::testing::Values(RuleCase{"OpenSale", "O", "B", "POSASL", 0, true, "", ""},
                      RuleCase{"UnknownStatusAllowed", "X", "", "POSART", 0, true, "", ""},
                      RuleCase{"ClosedRefused", "C", "B", "POSART", 0, false, "001T-01",
                               "Debtor Account Status is CLOSED"},
                      RuleCase{"InactiveAllowed", "I", "B", "POSASL", 0, true, "",
                               "Debtor Account Status is Inactive - But Allowed to Continue"},
                      RuleCase{"HoldOnReturnRefused", "H", "B", "POSART", 2, false, "",
                               "Account is on HOLD : Supervisor Override Required"},
                      RuleCase{"HoldOnSaleGranted", "H", "B", "POSASL", 1, true, "",
                               "Account is on HOLD : Supervisor Override Required"},
                      RuleCase{"StoppedReturnNeedsNoOverride", "T", "B", "POSART", 0, true, "", ""},
                      RuleCase{"StoppedSaleRefused", "T", "B", "POSASL", 2, false, "",
                               "Account is Temporary STOPPED : Supervisor Override Required"},
                      RuleCase{"CashOnlyOnAccountSale", "O", "C", "POSASL", 0, false, "001T-03", ""},
                      RuleCase{"CashOnlyOnAccountReturn", "O", "C", "POSART", 0, false, "001T-03", ""},
                      RuleCase{"AccountOnlyOnCashReturn", "O", "A", "POSCSR", 0, false, "001T-02", ""},
                      RuleCase{"AccountOnlyOnAccountSale", "O", "A", "POSASL", 0, true, "", ""},
                      RuleCase{"CashOnlyOnCashReturn", "O", "C", "POSCSR", 0, true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One row sets the limit rule, the limit and the balance, and says whether the sale proceeds. The
// answerYes value is queued for every row but matters just where the warning is asked, which asked
// records.
struct CreditCase {
    const char* name;
    const char* limitChk;
    double creditLimit;
    double balance;
    const char* txTp;
    bool answerYes;
    bool proceeds;
    const char* code;
    bool asked;
};

class CreditRules : public AccountStart, public ::testing::WithParamInterface<CreditCase> {};

TEST_P(CreditRules, TheOpenToBuyOfTheLocalBalanceDecides)
{
    const CreditCase& c = GetParam();
    debtor(QStringLiteral("CRED1"), {{"LimitChk", c.limitChk}, {"CreditLimit", c.creditLimit}});
    // A zero balance inserts no row, so those cases also cover a debtor for whom the till holds no
    // balance yet.
    if (c.balance != 0)
        localBalance(QStringLiteral("CRED1"), c.balance);
    dialogs.answerNext(c.answerYes);
    bool closedByTheRule = false;
    const bool answer = capture(QString::fromLatin1(c.txTp), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("CRED1"));
        // A stopped sale closes the screen while the account is being entered, before Proceed
        // could be clicked. An open screen here means the rule let the account through.
        closedByTheRule = !f.isVisible();
        if (f.isVisible())
            f.btnProceed->click();
    });
    EXPECT_EQ(answer, c.proceeds);
    EXPECT_EQ(closedByTheRule, !c.proceeds);
    EXPECT_EQ(lastErrorCode(), QString::fromLatin1(c.code));
    // Searches the whole dialog log, as other dialogs may have been shown besides the credit
    // warning.
    bool wasAsked = false;
    for (const ShownDialog& d : sfg_DialogLog())
        if (d.title == QLatin1String("CREDIT LIMIT WARNING")) {
            wasAsked = true;
            EXPECT_EQ(d.message.trimmed(),
                      QStringLiteral("THE CREDIT LIMIT HAS BEEN EXCEEDED\rCONTINUE WITH THE SALE"));
        }
    EXPECT_EQ(wasAsked, c.asked);
    // The rows with a code are the stopped ones. A warning answered with No also ends the capture,
    // but without an error message.
    if (*c.code) {
        EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN001")).trimmed(),
                  QStringLiteral("CREDIT LIMIT EXCEEDED\rTHIS TRANSACTION WILL BE STOPPED"));
    }
    // Open-to-buy is the limit less the balance and is stored even when the rule ignores it: limit
    // 0 with balance 500 gives -500.
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.OpenToBuy, c.creditLimit - c.balance);
}

// Having nothing left to buy counts as exceeded: 100 less 100 is 0 and stops or warns, while 100
// less 99.99 leaves 0.01 and passes. Rule S does not stop a return, and Y, which is neither S nor
// W, behaves like I.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreditRules,
    ::testing::Values(CreditCase{"StopAtZero", "S", 0, 0, "POSASL", false, false, "001T-05", false},
                      CreditCase{"StopWithRoom", "S", 100, 40, "POSASL", false, true, "", false},
                      CreditCase{"StopAtTheLimit", "S", 100, 100, "POSASL", false, false, "001T-05", false},
                      CreditCase{"StopOverTheLimit", "S", 100, 150, "POSASL", false, false, "001T-05", false},
                      CreditCase{"StopNotOnAReturn", "S", 0, 0, "POSART", false, true, "", false},
                      CreditCase{"WarnAnsweredNo", "W", 100, 100, "POSASL", false, false, "", true},
                      CreditCase{"WarnAnsweredYes", "W", 100, 100, "POSASL", true, true, "", true},
                      CreditCase{"WarnWithRoom", "W", 100, 99.99, "POSASL", false, true, "", false},
                      CreditCase{"Ignore", "I", 0, 500, "POSASL", false, true, "", false},
                      CreditCase{"OtherRuleIgnores", "Y", 0, 500, "POSASL", false, true, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountStart, ATemporaryLimitDatedTodayCountsAndYesterdaysDoesNot)
{
    // The arguments are the limit, the temporary limit, its date and today. The temporary amount
    // is added while its date is today or later, so 100 and 50 give 150; a past or blank date
    // leaves 100.
    EXPECT_DOUBLE_EQ(sas_CreditLimitOf(100, 50, kToday, kToday), 150);
    EXPECT_DOUBLE_EQ(sas_CreditLimitOf(100, 50, kYesterday, kToday), 100);
    EXPECT_DOUBLE_EQ(sas_CreditLimitOf(100, 50, QStringLiteral("2026/06/01"), kToday), 150);
    EXPECT_DOUBLE_EQ(sas_CreditLimitOf(100, 0, kToday, kToday), 100);
    EXPECT_DOUBLE_EQ(sas_CreditLimitOf(100, 50, QString(), kToday), 100);

    for (const QString& date : {kToday, kYesterday}) {
        // The last two digits of the date keep the accounts apart, giving TEMP14 and TEMP13. With
        // a limit of 0 and rule S, the temporary 500 is the sole room to buy.
        debtor(QStringLiteral("TEMP") + date.right(2),
               {{"LimitChk", "S"}, {"CreditLimit", 0}, {"TempCRLimit", 500}, {"TempCRLimitDate", date}});
        st_Clear_Header();
        QString shownLimit;
        const bool answer = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
            enterAccount(f, QStringLiteral("TEMP") + date.right(2));
            // Yesterday's limit leaves an open-to-buy of 0, so the screen has already closed and
            // there is nothing more to drive.
            if (!f.isVisible())
                return;
            // Runs the poll by hand, so the limit label is filled without waiting for the timer.
            f.tmrPoll->fire();
            shownLimit = f.lblCreditLimit->text();
            f.btnProceed->click();
        });
        if (date == kToday) {
            EXPECT_TRUE(answer) << "today's temporary limit gives room to buy";
            EXPECT_EQ(shownLimit, QStringLiteral("500.00"));
            EXPECT_DOUBLE_EQ(CurrentDocument().Header.CreditLimit, 500);
        } else {
            EXPECT_FALSE(answer) << "yesterday's temporary limit no longer counts";
        }
    }
}

TEST_F(AccountStart, ThePollShowsTheServersAnswersFirstAfter10msThenEvery2s)
{
    debtor(QStringLiteral("POLL1"), {{"CreditLimit", 1000}});
    // An older answer of an earlier request is not the answer to this one.
    localBalance(QStringLiteral("POLL1"), 999, QStringLiteral("2026/05/13"));
    FakeTillServer server;
    ASSERT_TRUE(server.isConnected());
    FakeTillServer::Balance b;
    // The amounts differ so that a swapped column shows. The five oldest, 1 + 2 + 3 + 4 + 5, must
    // appear as 15.00 over 60 days, and with 10, 20 and 30 the total is 75.00.
    b.DCurr = 10;
    b.D030 = 20;
    b.D060 = 30;
    b.D090 = 1;
    b.D120 = 2;
    b.D150 = 3;
    b.D180 = 4;
    b.DOver = 5;
    b.AP = Glob().SessionPeriod;
    server.setBalance(QStringLiteral("POLL1"), b);
    server.setCreditLimit(QStringLiteral("POLL1"), {2000, 0, QString()});

    int firstInterval = 0, laterInterval = 0;
    // Each flag starts as the opposite of its expected value, so an unreached line in the callback
    // cannot pass unnoticed.
    bool runningBefore = false, shownBeforeAnswer = true, runningAfter = true, shownAfter = false;
    QStringList figures;
    QString dateLabel, limitBefore;
    const bool answer = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        EXPECT_FALSE(f.tmrPoll->isActive());
        enterAccount(f, QStringLiteral("POLL1"));
        ASSERT_TRUE(f.btnProceed->isVisible());
        // Read before the first poll, because that poll changes the interval from 10 to 2000
        // milliseconds.
        firstInterval = f.tmrPoll->interval();
        runningBefore = f.tmrPoll->isActive();
        f.tmrPoll->fire();
        laterInterval = f.tmrPoll->interval();
        shownBeforeAnswer = f.grpBalances->isVisible();
        limitBefore = f.lblCreditLimit->text();
        EXPECT_TRUE(f.tmrPoll->isActive()) << "no answer yet: polling on";
        // Moves the clock on before the server answers, which makes the answer newer than the row
        // dated the day before; the same time is then expected in the date label.
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30, 5)));
        // Two requests are answered, the balance and the credit limit. The poll stops when both
        // are in.
        EXPECT_EQ(server.answerRequests(), 2);
        f.tmrPoll->fire();
        runningAfter = f.tmrPoll->isActive();
        shownAfter = f.grpBalances->isVisible();
        for (QLabel* l : {f.lblCurrent, f.lbl30Days, f.lbl60Days, f.lblOver60, f.lblTotalOwing, f.lblCreditLimit})
            figures << l->text();
        dateLabel = f.lblBalanceDate->text();
        f.btnProceed->click();
    });
    EXPECT_TRUE(answer);
    EXPECT_EQ(firstInterval, 10);
    EXPECT_TRUE(runningBefore);
    EXPECT_EQ(laterInterval, 2000);
    EXPECT_FALSE(shownBeforeAnswer);
    EXPECT_EQ(limitBefore, QStringLiteral("1000.00")) << "the debtor row before the server refreshed it";
    EXPECT_FALSE(runningAfter) << "both answers in: the poll stops";
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(figures, (QStringList{"10.00", "20.00", "30.00", "15.00", "75.00", "2000.00"}));
    EXPECT_EQ(dateLabel, QStringLiteral("Balances as at : 2026/05/14  [09:30:05]"));
    // The limit in the header follows the server's answer, while the balance checked next stays as
    // it was when the account was accepted.
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.CreditLimit, 2000);
    // The local balance was the older row when the screen accepted the account.
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.Balance, 999);
    // Both requests of the debtor branch, written together.
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp || ' ' || Branch || ' ' || Account FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("DEBBAL 001 POLL1"), QStringLiteral("DEBCRL 001 POLL1")}));
    // The answer stays: the next document's local read sees it.
    ASSERT_TRUE(su_ReadDebBal(QStringLiteral("POLL1"), 0));
    // The row the server wrote is now the one read locally, so the total of 75 replaces 999 for
    // the next document.
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.Balance, 75);
}

TEST_F(AccountStart, ALaterDocumentOfTheSameDebtorSeesTheAnsweredBalance)
{
    // Rule S with a limit of 60: with no balance held, 60 is left to buy and the first sale
    // passes. Once 75 has been answered, 60 less 75 is -15 and the next sale stops.
    debtor(QStringLiteral("AGAIN"), {{"LimitChk", "S"}, {"CreditLimit", 60}});
    FakeTillServer server;
    FakeTillServer::Balance b;
    b.DCurr = 75;
    b.AP = Glob().SessionPeriod;
    server.setBalance(QStringLiteral("AGAIN"), b);
    // First document: no balance held yet, the open-to-buy is the limit.
    const bool first = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("AGAIN"));
        // Just a balance was set up on the server, yet the limit request is answered as well, so
        // the count is 2.
        EXPECT_EQ(server.answerRequests(), 2);
        f.tmrPoll->fire();
        EXPECT_TRUE(f.grpBalances->isVisible());
        f.btnProceed->click();
    });
    EXPECT_TRUE(first);
    // Second document: the answered 75.00 against the limit of 60.00 stops the sale.
    const bool second = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("AGAIN"));
        // The screen should have closed by now; the click merely ends the modal run if it has not,
        // so the test fails instead of hanging.
        if (f.isVisible())
            f.btnProceed->click();
    });
    EXPECT_FALSE(second);
    EXPECT_EQ(lastErrorCode(), QStringLiteral("001T-05"));
    EXPECT_DOUBLE_EQ(CurrentDocument().Header.Balance, 75);
}

TEST_F(AccountStart, RequestsThatCannotBeWrittenRefuseAndLeaveNeitherRow)
{
    debtor(QStringLiteral("TRIG1"));
    // Refuses the credit limit request and lets the balance request through. The failure therefore
    // strikes when one row is already written, which shows whether the two share a transaction.
    RefusedWrites refused(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert,
                          QStringLiteral("NEW.TxTp = 'DEBCRL'"));
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    bool accepted = true;
    capture(QStringLiteral("POSART"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("TRIG1"));
        accepted = f.btnProceed->isVisible();
        EXPECT_FALSE(f.tmrPoll->isActive());
        f.btnAbort->click();
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(lastErrorCode(), QStringLiteral("001T-04"));
    // Compared up to "Reason: " because the rest is the database's own wording.
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001"))
                    .trimmed()
                    .startsWith(QStringLiteral("Failed to write debtor balance trigger \"DEBBAL\" Reason: ")));
    EXPECT_EQ(trigs(QStringLiteral("DEBBAL")), 0) << "one unit of work: the balance request went too";
}

TEST_F(AccountStart, ProceedCopiesTheCorrectedDetailsAndUserParameter3LocksThem)
{
    debtor(QStringLiteral("COPY1"));
    QString address;
    const bool answer = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        // Touch layout: the keyboard button shows the on-screen keyboard.
        ASSERT_TRUE(f.btnKeyboard->isVisible());
        EXPECT_FALSE(f.kbTouch->isVisible());
        f.btnKeyboard->click();
        EXPECT_TRUE(f.kbTouch->isVisible());
        // Typed in lower case; the account is found all the same, and the header later holds
        // COPY1.
        enterAccount(f, QStringLiteral("copy1"));
        EXPECT_EQ(f.focusWidget(), f.edName);
        // The delivery address starts out from the debtor's business address.
        address = f.edDelAddress1->text();
        EXPECT_EQ(f.edVATNumber->text(), QStringLiteral("4001234567"));
        // These corrections go into the document's header when the screen proceeds.
        type(f.edName, QStringLiteral("Copy Corrected"));
        type(f.edContact, QStringLiteral("Lee"));
        type(f.edDelAddress2, QStringLiteral("Other Town"));
        // Enter in the VAT number proceeds.
        enter(f.edVATNumber);
    });
    EXPECT_TRUE(answer);
    EXPECT_EQ(address, QStringLiteral("1 Main Road"));
    const TDocHeaderGroup& h = CurrentDocument().Header;
    EXPECT_EQ(h.Account, QStringLiteral("COPY1"));
    EXPECT_EQ(h.Name, QStringLiteral("Copy Corrected"));
    EXPECT_EQ(h.Contact, QStringLiteral("Lee"));
    EXPECT_EQ(h.DeliveryAddress2, QStringLiteral("Other Town"));
    EXPECT_EQ(h.VATIndicator, QStringLiteral("I"));
    EXPECT_EQ(h.TranDate, kToday);

    userParam(3, QStringLiteral("N"));
    bool locked = false;
    capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("COPY1"));
        // Looks at three of the detail fields, among them the last address line, with user
        // parameter 3 set to N.
        locked = f.edName->isReadOnly() && f.edVATNumber->isReadOnly() && f.edDelAddress4->isReadOnly();
        f.btnAbort->click();
    });
    EXPECT_TRUE(locked);
}

TEST_F(AccountStart, TheMainMenusAccountStartOpensTheSalesScreenOnlyWhenTheAccountIsAccepted)
{
    debtor(QStringLiteral("MENU1"));
    debtor(QStringLiteral("STOP1"), {{"LimitChk", "S"}, {"CreditLimit", 0}});
    const TSalesScreenRunner* runner = sst_SalesScreenRunner(TSaleStart::AccountSale);
    ASSERT_NE(runner, nullptr);
    ASSERT_NE(sst_SalesScreenRunner(TSaleStart::AccountReturn), nullptr);

    // Registered directly, not through capture, because here the runner creates and opens the
    // screen.
    screens.on<TfrmWQM001T>([](TfrmWQM001T& f) {
        QApplication::setActiveWindow(&f);
        enterAccount(f, QStringLiteral("MENU1"));
        f.btnProceed->click();
    });
    // The runner was fetched for an account sale but is started with a return: the argument of
    // begin decides the document type, here POSART with DrCr C.
    ASSERT_TRUE(runner->begin(TSaleStart::AccountReturn));
    const TDocHeaderGroup& h = CurrentDocument().Header;
    EXPECT_EQ(h.TxTp, QStringLiteral("POSART"));
    EXPECT_EQ(h.DrCr, QStringLiteral("C"));
    EXPECT_EQ(h.Account, QStringLiteral("MENU1"));
    EXPECT_EQ(h.TxTpDesc, QStringLiteral("Account Return"));
    EXPECT_FALSE(h.TempDocNo.isEmpty());
    // Ending the document also clears its header, so the header values are checked before this
    // call.
    runner->end();
    EXPECT_TRUE(CurrentDocument().Header.Account.isEmpty());

    screens = ScreenScript{};
    // No button is pressed: the limit of 0 makes the credit rule close the screen during the
    // entry.
    screens.on<TfrmWQM001T>([](TfrmWQM001T& f) {
        QApplication::setActiveWindow(&f);
        enterAccount(f, QStringLiteral("STOP1"));
    });
    EXPECT_FALSE(runner->begin(TSaleStart::AccountSale)) << "rule S at an open-to-buy of 0";
    EXPECT_EQ(lastErrorCode(), QStringLiteral("001T-05"));
    EXPECT_TRUE(CurrentDocument().Header.TxTp.isEmpty()) << "the document is cleared again";
}

TEST_F(AccountStart, AnAccountSaleOffersTheLoyaltyCaptureAndAReturnDoesNot)
{
    debtor(QStringLiteral("LOYAL1"));
    setParam(QStringLiteral("CO"), 93, QStringLiteral("Y"));
    Glob().LoyaltyUse = QStringLiteral("Y");
    MemberCapture capture;
    tender_SetLoyaltyScreens(&capture);
    // The dispatcher keeps a plain pointer to the local capture. Being declared after it, this
    // guard is destroyed first and resets the pointer, even when a failed ASSERT leaves the test
    // early.
    struct Restore {
        ~Restore() { tender_SetLoyaltyScreens(nullptr); }
    } restore;
    screens.on<TfrmWQM001T>([](TfrmWQM001T& f) {
        QApplication::setActiveWindow(&f);
        enterAccount(f, QStringLiteral("LOYAL1"));
        f.btnProceed->click();
    });
    const TSalesScreenRunner* runner = sst_SalesScreenRunner(TSaleStart::AccountSale);
    ASSERT_TRUE(runner->begin(TSaleStart::AccountSale));
    EXPECT_EQ(capture.shown, 1);
    EXPECT_EQ(CurrentDocument().Loyalty.CardholderNumber(), QStringLiteral("6001000012345"));
    runner->end();
    ASSERT_TRUE(runner->begin(TSaleStart::AccountReturn));
    EXPECT_EQ(capture.shown, 1) << "no loyalty capture for a return";
    runner->end();
}

} // namespace

namespace {

// The demo's till-server stand-in (tools/brvWQS) answers the account start's requests with
// the rows the screen reads.
TEST_F(AccountStart, TheRealStandInAnswersTheRequestsTheScreenPolls)
{
    const QString program = qEnvironmentVariable("BRVWQS_PROGRAM");
    // An unset variable makes the test fail and not skip, so a run without the helper program is
    // noticed.
    ASSERT_FALSE(program.isEmpty()) << "BRVWQS_PROGRAM names the stand-in";
    // The stand-in stamps with the machine's clock and answers for today's period.
    const QDateTime now = QDateTime::currentDateTime();
    // Sets the till's clock two seconds behind the machine's, so that the requests are older than
    // the answers, which carry machine time.
    Clock::setFixed(now.addSecs(-2));
    // Year times 100 plus month, so May 2026 gives 202605.
    Glob().SessionPeriod = now.date().year() * 100 + now.date().month();
    const TillDbSettings& s = Glob().TillDb;
    QString config = QStringLiteral("[Database]\nEngine=%1\nDatabase=%2\n").arg(s.Engine, s.Database);
    // The connection lines are added just when a server is configured.
    if (!s.Server.isEmpty())
        config +=
            QStringLiteral("Server=%1\nPort=%2\nUserName=%3\nSchema=%4\n").arg(s.Server, s.Port, s.UserName, s.Schema);
    config +=
        QStringLiteral("\n[Till]\nCompany=01\nBranch=001\nTillNo=01\nLayoutMode=T\nPoleDisplay=N\nMonitorProgram=N\n");
    QFile file(programFolder() + QStringLiteral("TillConfig.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    file.write(config.toUtf8());
    // Closing writes out buffered text, so the file is complete before the other process reads it.
    file.close();
    QDir().mkpath(programFolder() + QStringLiteral("Temp"));

    debtor(QStringLiteral("WQS1"), {{"CreditLimit", 300}});
    // Dated years back so that the poll cannot take this row for the answer to the new request.
    localBalance(QStringLiteral("WQS1"), 40, QStringLiteral("2020/01/01"));
    QStringList figures;
    bool pollingAfter = true, shownBefore = true;
    const bool answer = capture(QStringLiteral("POSASL"), [&](TfrmWQM001T& f) {
        enterAccount(f, QStringLiteral("WQS1"));
        ASSERT_TRUE(f.btnProceed->isVisible());
        f.tmrPoll->fire();
        shownBefore = f.grpBalances->isVisible();
        QProcess wqs;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRV_TILL_HOME"), programFolder());
        wqs.setProcessEnvironment(env);
        wqs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wqs.start(program, {QStringLiteral("--once")});
        ASSERT_TRUE(wqs.waitForFinished(20000));
        EXPECT_EQ(wqs.exitCode(), 0);
        f.tmrPoll->fire();
        pollingAfter = f.tmrPoll->isActive();
        figures << f.lblCurrent->text() << f.lblTotalOwing->text() << f.lblCreditLimit->text();
        f.btnProceed->click();
    });
    EXPECT_TRUE(answer);
    EXPECT_FALSE(shownBefore);
    // Both request rows, balance and limit, end with status 9.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SVRTrig ORDER BY RecID")),
              (QStringList{QStringLiteral("9"), QStringLiteral("9")}));
    EXPECT_EQ(figures, (QStringList{"40.00", "40.00", "300.00"}));
    EXPECT_FALSE(pollingAfter) << "both answers in";
}

} // namespace
