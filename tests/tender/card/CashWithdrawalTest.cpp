/*
 * Drives TCashWithdrawal from its opening checks through an accepted amount to the payout, with
 * fake card hosts, a capturing slip printer and simulated cash units around it. A typical test
 * queues the host's answers, calls FormShow and then Accept, and compares the result with the
 * stored rows, till totals, in-flight records, dialogs and slips. The order under test is
 * approval, then one stored document, then slip and cash; an approval that cannot be stored is
 * undone at the host where the issuer has a reversal, and no cash is paid. Derived fixtures swap
 * in another issuer, a cash device or the real dialog. The clock, supervisor, recycler and modal
 * hooks outlive a test, so TearDown resets them.
 */
#include "core/Clock.h"
#include "core/InFlight.h"
#include "core/MainMenu.h"
#include "core/SupervisorAuth.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "support/FakeESocketPeer.h"
#include "support/FakeHttpPeer.h"
#include "support/CapturePrinter.h"
#include "support/RefusedWrites.h"
#include "recycler/operations/GloryRecycler.h"
#include "support/FakeRecycler.h"
#include "support/ScriptedRecycler.h"
#include "tender/TenderTestEnv.h"
#include "tender/card/CardPaymentDriver.h"
#include "tender/card/CashWithdrawal.h"
#include "tender/card/SysESocketPOSAPI.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/screens/WQM061T.h"

#include <QDir>
#include <QDomDocument>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QElapsedTimer>

#include <limits>

using namespace till;
using namespace till::test;

namespace {

// The cash is in cents: 15000 is the 150.00 most tests withdraw. Tests with a smaller payout
// replace the text 15000 in this body, so that number must not appear in any other field.
// @reference@ is filled in by the peer's rewrite.
const QByteArray kTJApproved =
    R"({"response_code":"00","response_text":"Approved","amount":0,"cash":15000,"reference":"@reference@","tran":"70",)"
    R"("card":"4111111111111111","card_name":"VISA DEBIT","authID":"AUTH9","rrn":"RRN77","seq":"12","sign":false,)"
    R"("aid":"A0000000031010","apl":"VISA","tvr":"0000008000","tsi":"E800","cryptogram":"9F26AB",)"
    R"("cryptogram_type":"TC","cvm_results":"420300","card_entry":"CHIP","pin_statement":"PIN VERIFIED"})";
const QByteArray kTJDeclined = R"({"response_code":"51","response_text":"Declined"})";
const QByteArray kReversed = R"({"response_code":"00","response_text":"Reversed","reference":"@reference@"})";

// The second JSON host has its own field names: CashAmount in cents, and a MerchantReference that
// is echoed from the request in place of "reference".
const QByteArray kNedApproved =
    R"({"Result":{"Code":"0","Description":"ok"},"Amount":0,"CashAmount":15000,"PAN":"5123450000000008",)"
    R"("CardholderName":"J SMITH","MerchantReference":"@MerchantReference@","TransactionIndex":"IDX-1","SignatureRequired":true,)"
    R"("AuthorisationCode":"AC1","AuthorisationRequestCryptogram":"ARC","Terminal":"T01","PANSequenceNumber":"01",)"
    R"("CardAcceptorID":"ACC","AcquirerReference":"ACQ","Product":"CHIP","ApplicationLabel":"MASTERCARD",)"
    R"("ApplicationIdentifier":"A0000000041010","TerminalVerificationResult":"0000","TransactionStatusInformation":"E800",)"
    R"("TransactionCertificate":"TC1","BudgetPeriod":0})";

// The SOAP reply puts part of its data into named entries instead of elements of their own. The
// amount of 15000 is again 150.00 in cents.
const QByteArray kFnbApproved =
    "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
    "<ns2:transactResponse xmlns:ns2=\"urn:cardswitch:transact:v2\"><transactionId>@transactionId@</transactionId>"
    "<merchantId>M90</merchantId><terminalId>PED-01</terminalId><retrievalReferenceNumber>RRN5</"
    "retrievalReferenceNumber>"
    "<systemTraceAuditNumber>771</systemTraceAuditNumber><UTI>UTI-1</UTI><pan>4111111111111111</pan>"
    "<authorisationCode>AUTH1</authorisationCode><transactionSequenceNumber>9</transactionSequenceNumber>"
    "<amount>15000</amount>"
    "<status>Approved</status><usedEntryMethod>CONTACTLESS</usedEntryMethod><signatureRequired>true</signatureRequired>"
    "<verifiedByPIN>true</verifiedByPIN><budgetPeriod>0</budgetPeriod><merchantAdditionalData>"
    "<entry name=\"Response Code\">00</entry><entry name=\"App Label\">VISA</entry><entry "
    "name=\"AID\">A0000000031010</entry>"
    "<entry name=\"TVR\">0000</entry><entry name=\"TSI\">E800</entry><entry name=\"TC\">TC9</entry>"
    "</merchantAdditionalData></ns2:transactResponse></S:Body></S:Envelope>";

// ---- the number and the limit ----

struct DocNoCase {
    // Values of branch parameters 62 and 70 as they are stored, so blanks, lower case and unknown
    // letters are inputs too.
    const char* b62;
    const char* b70;
    const char* expected;
};

class WithdrawalDocNo : public ::testing::TestWithParam<DocNoCase> {};

TEST_P(WithdrawalDocNo, IsShapedByBranch62And70)
{
    const DocNoCase& c = GetParam();
    // The number and the till come with spaces around them, and the expected results have none:
    // both must be trimmed before they are joined.
    EXPECT_EQ(TCashWithdrawal::FormatDocNo(QStringLiteral(" 123 "), QStringLiteral("03 "), QLatin1String(c.b62),
                                           QLatin1String(c.b70), 2026),
              QLatin1String(c.expected));
}

// Parameter 62 puts the till in front unless it is N; a blank counts as Y. Parameter 70 adds an
// ending in either case of letter: Y the year 2026, P its last two digits 26, T the till. With
// number 123 and till 03, Y and Y give 03, 123 and 2026, so 031232026. Blank, N or an unknown
// letter such as X adds nothing.
INSTANTIATE_TEST_SUITE_P(Table, WithdrawalDocNo,
                         ::testing::Values(DocNoCase{"Y", "Y", "031232026"}, DocNoCase{"Y", "N", "03123"},
                                           DocNoCase{"N", "N", "123"}, DocNoCase{"N", "n", "123"},
                                           DocNoCase{"N", "T", "12303"}, DocNoCase{"Y", "t", "0312303"},
                                           DocNoCase{"Y", "P", "0312326"}, DocNoCase{"N", "y", "1232026"},
                                           DocNoCase{"", "", "03123"}, DocNoCase{"Y", "X", "03123"}));

TEST(WithdrawalLimit, BlankZeroOrNotANumberIs5000)
{
    EXPECT_DOUBLE_EQ(TCashWithdrawal::WithdrawalLimit(QString()), 5000);
    EXPECT_DOUBLE_EQ(TCashWithdrawal::WithdrawalLimit(QStringLiteral("0")), 5000);
    EXPECT_DOUBLE_EQ(TCashWithdrawal::WithdrawalLimit(QStringLiteral("lots")), 5000);
    // Surrounding spaces are dropped and the cents are kept; only text that gives no amount above
    // falls back to 5000.
    EXPECT_DOUBLE_EQ(TCashWithdrawal::WithdrawalLimit(QStringLiteral(" 750.50 ")), 750.5);
}

// ---- the withdrawal on a till ----

// Till 01 with the Junction switch on 127.0.0.1, the cash account, the till's totals (Cash
// 1000.00) and the card slip printer recorded.
class Withdrawal : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // The date lies inside the accounting period 202603 inserted below, and its year is the
        // one that ends the document numbers.
        Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
        tender_InstallCardScreens();
        ASSERT_TRUE(peer.listenHttp());
        // Replies carry placeholders for the reference, and this function puts in the one of the
        // request being answered. Tests of mismatched replies replace it or send a fixed
        // reference.
        peer.rewrite = fakeEchoReference;
        SysGlobals& g = Glob();
        TCardTerminal& c = g.CardTerminal;
        c.DeviceID = QStringLiteral("PED-01");
        c.Status = QStringLiteral("Y");
        c.Issuer = QStringLiteral("TJ");
        c.HostAddress = peer.baseUrl();
        ASSERT_TRUE(capture.isListening());
        c.DefaultPrinter = capture.destination();
        g.BranchDetails.ShortName = QStringLiteral("MAIN");
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        g.DefaultCashAccount = QStringLiteral("CASH");
        g.SessionSalesRepCode = QStringLiteral("REP1");
        setParam("BRANCH", 1, "WH1");
        // Any other value refuses the screen before the issuer is looked at.
        setParam("BRANCH", 41, "Y");
        // With N for both 62 and 70 a document number is the bare counter; the test that looks at
        // the number's shape turns both on.
        setParam("BRANCH", 62, "N");
        setParam("BRANCH", 70, "N");
        // The response time-out in seconds; FormShow turns 2 into 2000 milliseconds.
        setParam("BRANCH", 124, "2");
        setParam("BRANCH", 145, "S145");
        setParam("CO", 32, "ZAR");
        // The right to capture a withdrawal offline. With Y, a decline leads on to the offline
        // capture, so tests that want a decline to end there set it to N.
        setAccess(90, "Y");
        exec(QStringLiteral("INSERT INTO SysAP (CO, AP, FromDate, ToDate) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("01"), 202603, QStringLiteral("2026/03/01"), QStringLiteral("2026/03/31")});
        exec(QStringLiteral("INSERT INTO DEBMaster (CO, Branch, Account, Name, TermFromType, TermFromValue) VALUES (?, "
                            "?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("CASH"), QStringLiteral("Cash Customer"),
              QStringLiteral("S"), 0});
        // The starting totals for every check of the till: cash 1000.00 and cards 0.00. A
        // withdrawal of 150.00 must move both, to 850.00 and 150.00.
        exec(QStringLiteral("INSERT INTO POSTillMaster (CO, Branch, TillNo, Status, CashupNo, Cash, CreditCards) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01"), QStringLiteral("O"), 7, 1000.0, 0.0});
        // Stands in for the offline capture screen: it returns the amount it was offered with
        // offlineAnswer, and counts its calls so that a test can prove it was not opened.
        w.screens.offlineCapture = [this](double amount) {
            ++offlineOpened;
            offlineAmount = amount;
            return TCardPaymentAnswer{offlineAnswer, amount, 0};
        };
        w.screens.pickCurrency = [this](QString& code) {
            ++pickerOpened;
            // The code is handed back whatever the answer is, so a cancelled pick is told by
            // pickAnswer alone.
            code = pickCode;
            return pickAnswer;
        };
        // Keeps only the latest status, so a test has to read it before a later step reports
        // another one.
        w.status = [this](const QString& kind, const QString& text) {
            statusKind = kind;
            statusText = text;
        };
        // The authoriser holds a pointer to this fixture, which is why TearDown removes it before
        // the object goes.
        sfg_SetSupervisorAuthoriser([this](const QString&, int, const QString&, const QString&) {
            ++supervisorAsked;
            return supervisorAnswer;
        });
    }
    void TearDown() override
    {
        sfg_SetSupervisorAuthoriser(nullptr);
        Clock::setFixed(QDateTime());
        TenderDbTest::TearDown();
    }

    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch batch;
        batch.add(sql, values);
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }
    double till(const char* column)
    {
        // The column name is put into the SQL text because a name cannot be bound as a value. A
        // missing row reads as 0, so a check for 0 cards says little without the check of the cash
        // beside it.
        return column_(QStringLiteral("SELECT %1 FROM POSTillMaster").arg(QLatin1String(column))).value(0).toDouble();
    }
    QStringList column_(const QString& sql) { return column(sql); }
    QStringList shown(const QString& form) const
    {
        // Messages are trimmed, so the tests compare wording and not the blanks or line ends the
        // dialogs put around it.
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == form)
                out << d.message.trimmed();
        return out;
    }
    QStringList codes() const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                out << d.code;
        return out;
    }
    // The withdrawal slips the slip printer received (not the switch's decline slips), once
    // `expected` of them had time to arrive.
    int slips(int expected) const
    {
        // Decline slips come out of the same printer and are told apart by the word Declined in
        // the job.
        const auto withdrawals = [](const QList<QByteArray>& jobs) {
            int n = 0;
            for (const QByteArray& job : jobs)
                n += job.contains("Declined") ? 0 : 1;
            return n;
        };
        // Jobs arrive some time after Accept returns. The loop ends early once enough slips are
        // there, and the last count is taken from the settled jobs, so that one slip too many is
        // seen as well. With 0 expected the loop does not wait at all and the settled jobs alone
        // decide.
        QElapsedTimer t;
        t.start();
        while (withdrawals(capture.jobs()) < expected && t.elapsed() < CapturePrinter::kEventWaitMs)
            QThread::msleep(10);
        return withdrawals(capture.settledJobs());
    }
    // A request that was not sent gives an empty object, so its fields read as empty or 0; tests
    // check the number of requests too.
    QJsonObject request(int i) const { return QJsonDocument::fromJson(peer.requests.value(i).body).object(); }
    bool show() { return w.FormShow(); }

    FakeHttpPeer peer;
    CapturePrinter capture;
    TCashWithdrawal w;
    int offlineOpened = 0;
    double offlineAmount = 0;
    QString offlineAnswer = QStringLiteral("OK");
    int pickerOpened = 0;
    QString pickCode = QStringLiteral("USD");
    // Empty means the pick was accepted; CANCEL closes the withdrawal.
    QString pickAnswer;
    QString statusKind, statusText;
    int supervisorAsked = 0;
    bool supervisorAnswer = true;
};

// ---- guards ----

TEST_F(Withdrawal, Branch41NotYRefusesTheScreenForEveryIssuer)
{
    for (const char* issuer : {"TJ", "NEDBANK", "FNB", "EFTCORP"}) {
        sfg_ClearDialogLog();
        setParam("BRANCH", 41, "N");
        Glob().CardTerminal.Issuer = QLatin1String(issuer);
        // A new object for each issuer, without the fixture's screen hooks: the branch refusal has
        // to come before any of them, the currency pick included, could be needed.
        TCashWithdrawal x;
        EXPECT_FALSE(x.FormShow()) << issuer;
        EXPECT_EQ(x.xReturn, QStringLiteral("ABORT"));
        EXPECT_EQ(x.result, TWithdrawalResult::Abort);
        EXPECT_EQ(shown(QStringLiteral("TfrmCMN005")).value(0),
                  QStringLiteral("Withdrawals are not enabled for this branch (Shop 2 Shop)."));
    }
}

TEST_F(Withdrawal, ShopToShopIsRefusedEvenWithBranch41Y)
{
    // The spaces are part of the test: the issuer must be trimmed before it is compared.
    Glob().CardTerminal.Issuer = QStringLiteral(" S2S ");
    EXPECT_FALSE(show());
    EXPECT_EQ(w.xReturn, QStringLiteral("ABORT"));
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005"))
                    .contains(QStringLiteral("Withdrawals currently NOT allowed for Shop 2 Shop")));
}

TEST_F(Withdrawal, AnEftcorpCurrencyPickCancelledClosesWithCancel)
{
    Glob().CardTerminal.Issuer = QStringLiteral("EFTCORP");
    pickAnswer = QStringLiteral("CANCEL");
    EXPECT_FALSE(show());
    EXPECT_EQ(pickerOpened, 1);
    // A cancelled pick gives the result Cancel with an empty xReturn, unlike a refusal, which
    // gives Abort and ABORT.
    EXPECT_EQ(w.result, TWithdrawalResult::Cancel);
    EXPECT_EQ(w.xReturn, QString());
}

TEST_F(Withdrawal, ShowReadsTheTimeOutTheCurrencyAndTheOfflineRight)
{
    setAccess(90, "N");
    ASSERT_TRUE(show());
    EXPECT_EQ(w.ResponseTimeOut(), 2000);
    EXPECT_FALSE(w.UseManualPED());
    EXPECT_DOUBLE_EQ(w.CCYRate(), 1);
    EXPECT_EQ(w.amountPrefix, QLatin1Char(' ') + w.CCYCode() + QLatin1Char(' '));
    // This issuer settles in one currency at rate 1, so the currency picker stays closed.
    EXPECT_EQ(pickerOpened, 0);
}

TEST_F(Withdrawal, AnUnknownIssuerReachesAcceptAndFailsWith005)
{
    setAccess(90, "N");
    Glob().CardTerminal.Issuer = QStringLiteral("INNERVATION");
    ASSERT_TRUE(show());
    w.Accept(100);
    EXPECT_TRUE(codes().contains(QStringLiteral("061T-005")));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.trimmed(),
              tender_NoIssuerText(QStringLiteral("INNERVATION")));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->routine, QStringLiteral("ProcessTimer"));
    // OK here means only that the screen is done, not that money was paid. The zero counts of
    // documents and requests show that nothing took place.
    EXPECT_EQ(w.result, TWithdrawalResult::OK);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(peer.requests.size(), 0);
}

// ---- the amount ----

struct AmountCase {
    // The user's own limit as stored in USER parameter 84, where text that is no number is allowed
    // as input.
    const char* user84;
    double amount;
    const char* refusal; // "" accepted
};

class WithdrawalAmount : public Withdrawal, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(WithdrawalAmount, IsCheckedAgainstTheUserLimit)
{
    const AmountCase& c = GetParam();
    setParam("USER", 84, c.user84);
    // Without the offline right a decline ends the attempt, so the accepted cases leave exactly
    // one request to look at.
    setAccess(90, "N");
    // A decline is enough here, since the test only asks whether the amount got as far as the
    // host.
    peer.answers << FakeHttpAnswer::json(kTJDeclined);
    ASSERT_TRUE(show());
    w.Accept(c.amount);
    // Looks at the first character: an empty refusal text marks an amount that must be accepted.
    if (*c.refusal) {
        EXPECT_EQ(statusKind, QStringLiteral("Error"));
        EXPECT_EQ(statusText, QLatin1String(c.refusal));
        EXPECT_EQ(peer.requests.size(), 0);
        // A refused amount leaves the withdrawal open: no result, controls enabled, closing
        // allowed and no working rows, so another amount can be typed.
        EXPECT_EQ(w.result, TWithdrawalResult::None);
        EXPECT_TRUE(w.controlsEnabled);
        EXPECT_TRUE(w.CanClose());
        EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    } else {
        EXPECT_EQ(peer.requests.size(), 1);
        // Cents are rounded, not cut off, because a double can lie just below the amount it stands
        // for. 300.00 must arrive as 30000.
        EXPECT_EQ(request(0).value(QStringLiteral("cash")).toInteger(), qint64(std::llround(c.amount * 100)));
    }
}

// The limit itself is allowed, and one cent more is not. 0.004 rounds to no cents at all and
// counts as zero, while -0.01 is already negative. NaN and both infinities get a message of their
// own, before the test for a negative amount. With a user limit of 1e300 the till's own ceiling
// still refuses 1e14, which is above 9999999999999.99.
INSTANTIATE_TEST_SUITE_P(
    Table, WithdrawalAmount,
    ::testing::Values(
        AmountCase{"", 5000.00, ""},
        AmountCase{"", 5000.01, "Withdrawal amount exceeds the maximum allowed withdrawal amount of 5000"},
        AmountCase{"0", 5000.01, "Withdrawal amount exceeds the maximum allowed withdrawal amount of 5000"},
        AmountCase{"abc", 5000.00, ""}, AmountCase{"300", 300.00, ""},
        AmountCase{"300", 300.01, "Withdrawal amount exceeds the maximum allowed withdrawal amount of 300"},
        AmountCase{"", 0, "Withdrawal amount cannot be zero. Please enter a valid amount."},
        AmountCase{"", 0.004, "Withdrawal amount cannot be zero. Please enter a valid amount."},
        AmountCase{"", -100, "Withdrawal amount cannot be negative."},
        AmountCase{"", -0.01, "Withdrawal amount cannot be negative."},
        AmountCase{"", std::numeric_limits<double>::quiet_NaN(), "Withdrawal amount is not a valid amount."},
        AmountCase{"", std::numeric_limits<double>::infinity(), "Withdrawal amount is not a valid amount."},
        AmountCase{"", -std::numeric_limits<double>::infinity(), "Withdrawal amount is not a valid amount."},
        AmountCase{"1e300", 1e300, "Withdrawal amount exceeds the largest amount the till can keep, 9999999999999.99."},
        AmountCase{"1e300", 1e14,
                   "Withdrawal amount exceeds the largest amount the till can keep, 9999999999999.99."}));

// ---- the document ----

TEST_F(Withdrawal, AnApprovedJunctionWithdrawalIsOneDocumentTotalsTriggerSlipAndNoMore)
{
    // With both at Y the number starts with till 01 and ends with the year 2026, whatever the
    // counter in between is.
    setParam("BRANCH", 62, "Y");
    setParam("BRANCH", 70, "Y");
    peer.answers << FakeHttpAnswer::json(kTJApproved);
    ASSERT_TRUE(show());
    w.Accept(150);
    ASSERT_EQ(w.result, TWithdrawalResult::OK) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(w.xReturn, QStringLiteral("OK"));

    ASSERT_EQ(peer.requests.size(), 1);
    const QJsonObject body = request(0);
    EXPECT_EQ(body.value(QStringLiteral("cash")).toInteger(), 15000);
    // Either form will do: no "amount" in the request, or one of 0. The withdrawal asks for cash
    // only.
    EXPECT_FALSE(body.contains(QStringLiteral("amount")) && body.value(QStringLiteral("amount")).toInteger() != 0);
    EXPECT_EQ(body.value(QStringLiteral("store")).toString(), QStringLiteral("S145"));
    EXPECT_EQ(body.value(QStringLiteral("chain")).toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(body.value(QStringLiteral("pos")).toString(), QStringLiteral("PED-01"));

    const QString docNo = CurrentDocument().Header.DocNo;
    EXPECT_TRUE(docNo.startsWith(QStringLiteral("01"))) << docNo.toStdString();
    EXPECT_TRUE(docNo.endsWith(QStringLiteral("2026"))) << docNo.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSCBK'")), QStringList{docNo});
    EXPECT_EQ(column(QStringLiteral("SELECT Details FROM DOCHeader")).value(0),
              QStringLiteral("Cash Withdrawal at TILL"));
    // The whole withdrawal is booked as a card payment, with no detail lines behind it.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT CreditCards FROM DOCHeader")).value(0).toDouble(), 150);
    EXPECT_EQ(count(QStringLiteral("DOCDetails")), 0);
    TillQuery q(QStringLiteral("SELECT * FROM DOCPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.str(QStringLiteral("DocNo")), docNo);
    EXPECT_EQ(q.str(QStringLiteral("PayCode")), QStringLiteral("CR"));
    EXPECT_EQ(q.toInt(QStringLiteral("LineNo")), 1);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 150);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("VouchAmount")), 150);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYAmount")), 150);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYChange")), 150);
    // Only the last four of the sixteen digits are stored; the other twelve become asterisks.
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************1111"));
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")), QStringLiteral("PIN VERIFIED"));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), QStringLiteral("CHIP"));
    EXPECT_EQ(q.str(QStringLiteral("Signature")), QString());
    EXPECT_FALSE(q.next());
    EXPECT_EQ(count(QStringLiteral("DOCPayments")), 1);

    // The document moves 150.00 from one till total to the other: 1000.00 less 150.00 in cash, and
    // 0.00 plus 150.00 on cards.
    EXPECT_DOUBLE_EQ(till("Cash"), 850);
    EXPECT_DOUBLE_EQ(till("CreditCards"), 150);
    EXPECT_EQ(column(QStringLiteral("SELECT LastTxTp FROM POSTillMaster")).value(0), QStringLiteral("POSCBK"));
    EXPECT_EQ(column(QStringLiteral("SELECT LastDocNo FROM POSTillMaster")).value(0), docNo);
    // The trigger row carries the same number as the document, and the in-flight record is gone:
    // both go with the storing of the withdrawal.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM SVRTrig WHERE TxTp = 'POSCBK'")), QStringList{docNo});
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    // The working rows carry the final number.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempHeader")), QStringList{docNo});
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM TempPayments")), QStringList{docNo});

    EXPECT_EQ(slips(1), 1);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN002"))
                    .contains(QStringLiteral("Cash withdrawal PED transaction successfully completed.")));
    // The lines left on the screen come from the answer: the reference that was sent, the text
    // with its code in brackets, and a colour for the outcome.
    EXPECT_TRUE(w.transactionVisible);
    EXPECT_EQ(w.transactionLine,
              QStringLiteral("(Reference: ") + request(0).value(QStringLiteral("reference")).toString() + u')');
    EXPECT_EQ(w.messageLine, QStringLiteral("Approved [00]"));
    EXPECT_EQ(w.messageColour, QStringLiteral("green"));
    EXPECT_EQ(w.descriptionLine, QStringLiteral("Transaction was successful"));
    EXPECT_EQ(offlineOpened, 0);
    EXPECT_TRUE(QFileInfo(w.LastLogFile()).fileName().startsWith(QStringLiteral("JunctionPOS")));
    EXPECT_FALSE(QFile(w.LastLogFile()).exists() == false);
}

TEST_F(Withdrawal, AFailureAfterApprovalRecordsNothingReversesTheCardAndPaysNothing)
{
    // Each pass refuses writes to another table the withdrawal is stored in. Whichever one fails,
    // nothing of the others may remain, or the till would show a withdrawal that was undone at the
    // host.
    for (const char* table : {"DOCPayments", "POSTillMaster", "SVRTrig", "DOCHeader"}) {
        SCOPED_TRACE(table);
        sfg_ClearDialogLog();
        // The peer is shared by all passes. Old requests and unused answers must go, or the
        // indexes 0 and 1 below would point into an earlier pass.
        peer.requests.clear();
        peer.answers.clear();
        peer.answers << FakeHttpAnswer::json(kTJApproved) << FakeHttpAnswer::json(kReversed);
        RefusedWrites refused(db(), QLatin1String(table));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        // A new withdrawal for each pass, so no result or reference of the pass before is left in
        // it; it borrows the fixture's screen hooks.
        TCashWithdrawal x;
        x.screens = w.screens;
        ASSERT_TRUE(x.FormShow());
        x.Accept(150);
        EXPECT_NE(x.xReturn, QStringLiteral("OK"));
        EXPECT_EQ(x.result, TWithdrawalResult::Abort);
        EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
        EXPECT_EQ(count(QStringLiteral("DOCPayments")), 0);
        EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
        EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
        // The totals can be compared with their starting values in each pass, because a pass that
        // leaves nothing behind does not change them.
        EXPECT_DOUBLE_EQ(till("Cash"), 1000);
        EXPECT_DOUBLE_EQ(till("CreditCards"), 0);
        ASSERT_EQ(peer.requests.size(), 2);
        EXPECT_TRUE(peer.requests[1].path.endsWith("reverse"));
        // The reversal has a reference of its own and names the withdrawal in original_reference.
        // That link tells the host which approval to undo.
        EXPECT_EQ(request(1).value(QStringLiteral("original_reference")).toString(),
                  request(0).value(QStringLiteral("reference")).toString());
        EXPECT_EQ(slips(0), 0);
        // The reversal was confirmed, so nothing is left for a later card screen to settle.
        EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
        const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
        ASSERT_FALSE(warnings.isEmpty());
        EXPECT_TRUE(warnings.last().contains(QStringLiteral("PAY OUT NO CASH")));
        EXPECT_FALSE(shown(QStringLiteral("TfrmCMN002"))
                         .contains(QStringLiteral("Cash withdrawal PED transaction successfully completed.")));
        // The offline right is on in this test, yet a failed recording must not lead there: the
        // offline capture follows a decline, not an approval.
        EXPECT_EQ(offlineOpened, 0);
    }
}

TEST_F(Withdrawal, AnUnconfirmedReversalKeepsTheRequestOnRecord)
{
    // The second answer drops the connection. Without a reply nobody knows whether the reversal
    // took effect, so the record stays with status R.
    peer.answers << FakeHttpAnswer::json(kTJApproved) << FakeHttpAnswer::close();
    RefusedWrites refused(db(), QStringLiteral("DOCHeader"));
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::Abort);
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("R")});
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005")).last().contains(QStringLiteral("not confirmed")));
}

// A withdrawal leaves "amount" out of its request: its approval is judged on the cash alone.
class JunctionWithdrawalApproval : public Withdrawal, public ::testing::WithParamInterface<const char*> {};

TEST_P(JunctionWithdrawalApproval, WithoutAnAmountIsTakenAndPaidOnce)
{
    peer.answers << FakeHttpAnswer::json(GetParam());
    ASSERT_TRUE(show());
    w.Accept(150);
    ASSERT_EQ(w.result, TWithdrawalResult::OK) << Glob().LastErrorText.toStdString();
    // Two requests would mean that the approval was taken for a mismatch and reversed.
    ASSERT_EQ(peer.requests.size(), 1); // no reversal
    EXPECT_FALSE(request(0).contains(QStringLiteral("amount")));
    EXPECT_EQ(column(QStringLiteral("SELECT Amount FROM DOCPayments")).value(0).toDouble(), 150);
    EXPECT_DOUBLE_EQ(till("Cash"), 850);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_EQ(slips(1), 1);
}

// The amount may be missing, null or 0; in each case the cash of 15000 cents alone has to match
// the 150.00 asked for.
INSTANTIATE_TEST_SUITE_P(
    Replies, JunctionWithdrawalApproval,
    ::testing::Values(
        R"({"response_code":"00","cash":15000,"reference":"@reference@","tran":"70","card":"4111111111111111"})",
        R"({"response_code":"00","amount":null,"cash":15000,"reference":"@reference@","tran":"70"})",
        R"({"response_code":"00","amount":0,"cash":15000,"reference":"@reference@","tran":"70"})"));

// The reversal of a withdrawal that could not be recorded, answered by something other than
// its own reply: the request stays on record for the card screen and no cash is paid.
struct WithdrawalUndo {
    const char* name;
    QByteArray body;
};

class JunctionWithdrawalUndo : public Withdrawal, public ::testing::WithParamInterface<WithdrawalUndo> {};

TEST_P(JunctionWithdrawalUndo, NotItsOwnAnswerKeepsTheRequestOnRecord)
{
    // "@original_reference@": the withdrawal's own reference, which the reversal names.
    peer.rewrite = [](const FakeHttpRequest& r, const QByteArray& body) {
        // The token is filled before the usual echo. For the withdrawal itself the field is
        // missing, but its reply does not hold this token, so only the reversal's answer changes.
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        return fakeEchoReference(
            r, QByteArray(body).replace("@original_reference@",
                                        o.value(QStringLiteral("original_reference")).toString().toUtf8()));
    };
    peer.answers << FakeHttpAnswer::json(kTJApproved) << FakeHttpAnswer::json(GetParam().body);
    // Refusing the header row makes the approved withdrawal fail to be stored, which is what sends
    // the reversal.
    RefusedWrites refused(db(), QStringLiteral("DOCHeader"));
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::Abort);
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_TRUE(peer.requests[1].path.endsWith("reverse"));
    // The record keeps the withdrawal's reference, not the one of the reversal, because that is
    // what a later attempt has to name.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || ' ' || Reference FROM SysInFlightRequests")),
              QStringList{QStringLiteral("R ") + request(0).value(QStringLiteral("reference")).toString()});
    EXPECT_TRUE(column(QStringLiteral("SELECT Message FROM SysInFlightRequests"))
                    .value(0)
                    .contains(QStringLiteral("not the answer to this reversal")));
    EXPECT_EQ(count(QStringLiteral("DOCPayments")), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), 1000);
    EXPECT_EQ(slips(0), 0);
    const QStringList warnings = shown(QStringLiteral("TfrmCMN005"));
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.last().contains(QStringLiteral("not confirmed"))) << warnings.last().toStdString();
}

// All three replies carry code 00, which alone must not count as a confirmation: the first echoes
// the withdrawal's reference, the second has a foreign one and the third has none.
INSTANTIATE_TEST_SUITE_P(
    Replies, JunctionWithdrawalUndo,
    ::testing::Values(WithdrawalUndo{"TheWithdrawalsOwnApprovalAgain",
                                     QByteArray(kTJApproved).replace("@reference@", "@original_reference@")},
                      WithdrawalUndo{"AnotherReversalsAnswer", R"({"response_code":"00","reference":"REV-OTHER"})"},
                      WithdrawalUndo{"NoReference", R"({"response_code":"00","response_text":"Reversed"})"}),
    [](const ::testing::TestParamInfo<WithdrawalUndo>& info) { return std::string(info.param.name); });

// The result is OK although nothing was paid: the screen has finished its work, and the outcome is
// told by error 061T-001, the red line and the missing document.
TEST_F(Withdrawal, ADeclineWithoutTheOfflineRightPaysNothingAndClosesOK)
{
    setAccess(90, "N");
    peer.answers << FakeHttpAnswer::json(kTJDeclined);
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::OK);
    EXPECT_EQ(offlineOpened, 0);
    EXPECT_TRUE(codes().contains(QStringLiteral("061T-001")));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(slips(0), 0);
    EXPECT_TRUE(w.messageLine.endsWith(QStringLiteral(" [51]"))) << w.messageLine.toStdString();
    EXPECT_EQ(w.messageColour, QStringLiteral("red"));
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), 1000);
}

TEST_F(Withdrawal, AnOfflineCaptureGivesOneDocumentOneOfflineSlipAndOnePayout)
{
    Glob().CashDeviceActive = QStringLiteral("Y");
    // Any control left in the link is freed before the driver is chosen, and only then is a new
    // one created, so that the test talks to a fresh simulated unit.
    CashGuardLink::instance().freeControl();
    sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
    QString reason;
    ASSERT_TRUE(CashGuardLink::instance().createControl(reason));
    auto* unit = static_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
    // The unit counts in cents: 100000 is 1000.00, enough for the payout of 150.00.
    unit->contentCents = 100000;
    // The host declines, so the document, slip and payout below can only come from the offline
    // capture.
    peer.answers << FakeHttpAnswer::json(kTJDeclined);
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::OK);
    EXPECT_EQ(offlineOpened, 1);
    EXPECT_DOUBLE_EQ(offlineAmount, 150);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT CardType FROM DOCPayments")), QStringList{QStringLiteral("OFFLINEPED")});
    EXPECT_DOUBLE_EQ(till("Cash"), 850);
    EXPECT_EQ(slips(1), 1);
    // The offline mark must be back at 0 after the slip, or the next withdrawal slip would still
    // find it set.
    EXPECT_EQ(Glob().WithdrawalSlipOffline, 0);
    // The call names 15000 cents and the document number, so the number must be fixed before the
    // unit pays. A list of one entry also proves there was no second payout.
    EXPECT_EQ(unit->calls.filter(QStringLiteral("payout2CG")),
              QStringList{QStringLiteral("payout2CG(15000,0,%1)").arg(CurrentDocument().Header.DocNo)});
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN002"))
                    .contains(QStringLiteral("Offline PED Cash withdrawal successfully completed.")));
}

TEST_F(Withdrawal, AnOfflineCaptureThatCannotBeRecordedAbortsAndPaysNothing)
{
    peer.answers << FakeHttpAnswer::json(kTJDeclined);
    // No approval stands behind an offline capture, so there is nothing to reverse at the host:
    // the withdrawal only has to abort without document or slip.
    RefusedWrites refused(db(), QStringLiteral("DOCPayments"));
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(offlineOpened, 1);
    EXPECT_EQ(w.result, TWithdrawalResult::Abort);
    EXPECT_EQ(w.xReturn, QStringLiteral("ABORT"));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    EXPECT_EQ(slips(0), 0);
}

TEST_F(Withdrawal, AnOnlineApprovalPrintsOneSlipAndPaysOnceWithoutTheOfflineStep)
{
    Glob().CashDeviceActive = QStringLiteral("Y");
    CashGuardLink::instance().freeControl();
    sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
    QString reason;
    ASSERT_TRUE(CashGuardLink::instance().createControl(reason));
    auto* unit = static_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
    unit->contentCents = 100000;
    peer.answers << FakeHttpAnswer::json(kTJApproved);
    // Opening the screen reads the unit's content, which is kept in currency units: 100000 cents
    // show as 1000.
    ASSERT_TRUE(show());
    // The content report, never a dispense, tells what the unit holds.
    EXPECT_TRUE(unit->calls.filter(QStringLiteral("payout2CG")).isEmpty());
    EXPECT_DOUBLE_EQ(w.CGAvailable(), 1000);
    w.Accept(150);
    EXPECT_EQ(offlineOpened, 0);
    EXPECT_EQ(slips(1), 1);
    const QString docNo = CurrentDocument().Header.DocNo;
    EXPECT_EQ(unit->calls.filter(QStringLiteral("payout2CG")),
              QStringList{QStringLiteral("payout2CG(15000,0,%1)").arg(docNo)});
    // The log row is tied to the document by its type and number, and holds the amount paid in
    // currency units, 150, not in cents.
    EXPECT_EQ(column(QStringLiteral("SELECT TranType || '|' || TxTp || '|' || DocNo FROM POSCashGuardLog")),
              QStringList{QStringLiteral("O|POSCBK|") + docNo});
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT Amount FROM POSCashGuardLog")).value(0).toDouble(), 150);
}

// ---- the cash-handling unit ----

class CashUnitWithdrawal : public Withdrawal {
protected:
    void SetUp() override
    {
        Withdrawal::SetUp();
        if (HasFatalFailure())
            return;
        Glob().CashDeviceActive = QStringLiteral("Y");
        CashGuardLink::instance().freeControl();
        sfg_SetCashGuardDriver(kSimulatedCashGuardDriver);
        QString reason;
        ASSERT_TRUE(CashGuardLink::instance().createControl(reason));
        unit = static_cast<SimulatedCashGuard*>(CashGuardLink::instance().control());
        // Only 100.00, less than the 150.00 the tests withdraw. Tests that want a real payout
        // raise it before they show the screen.
        unit->contentCents = 10000;
        // The approval is queued first for every test; a test that expects a reversal only adds
        // that answer after it.
        peer.answers << FakeHttpAnswer::json(kTJApproved);
    }
    QStringList payouts() const { return unit->calls.filter(QStringLiteral("payout2CG")); }
    SimulatedCashGuard* unit = nullptr;
};

// The card is already approved when the shortage of 150.00 against 100.00 counts. The document
// therefore stands, the unit is not called, and the cashier is told to pay the full amount by
// hand.
TEST_F(CashUnitWithdrawal, AnAmountAboveTheUnitsCashIsRecordedAndPaidByHand)
{
    ASSERT_TRUE(show());
    EXPECT_DOUBLE_EQ(w.CGAvailable(), 100);
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::OK);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_TRUE(payouts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("POSCashGuardLog")), 0);
    const ShownDialog* e = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, QStringLiteral("061T-025"));
    EXPECT_EQ(e->message.trimmed(), QStringLiteral("Withdrawal Amount Exceeds Available CASH In Till"));
    EXPECT_EQ(e->routine, QStringLiteral("CGPayout"));
    EXPECT_TRUE(
        shown(QStringLiteral("TfrmCMN005")).contains(QStringLiteral("Pay the withdrawal of 150.00 out by hand.")));
}

TEST_F(CashUnitWithdrawal, AWithdrawalThatCannotBeRecordedLeavesNoPayoutInTheUnitsCallLog)
{
    unit->contentCents = 100000;
    // Comes after the approval queued in SetUp, so it answers the second request, the reversal.
    peer.answers << FakeHttpAnswer::json(kReversed);
    // The till totals are refused, a write inside the recording. The empty call log then shows
    // that the unit is not asked before the recording has succeeded.
    RefusedWrites refused(db(), QStringLiteral("POSTillMaster"));
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::Abort);
    EXPECT_TRUE(payouts().isEmpty()) << unit->calls.join(u',').toStdString();
    EXPECT_EQ(count(QStringLiteral("POSCashGuardLog")), 0);
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_TRUE(peer.requests[1].path.endsWith("reverse"));
}

TEST_F(CashUnitWithdrawal, APayoutTheUnitDidNotCompleteIsReportedAsUnpaid)
{
    unit->contentCents = 100000;
    // The unit keeps back 5000 of the 15000 cents. The log must show the 100.00 really paid, and
    // the message the 50.00 still owed to the customer.
    unit->shortPayCents = 5000;
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(payouts().size(), 1);
    EXPECT_EQ(w.CGRestAmount(), 5000);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005"))
                    .contains(QStringLiteral(
                        "The cash-handling unit did NOT pay out 50.00 of the withdrawal. Pay 50.00 by hand.")));
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT Amount FROM POSCashGuardLog")).value(0).toDouble(), 100);
}

TEST_F(CashUnitWithdrawal, ARefusedPayoutPaysNothingAndWritesNoLogRow)
{
    unit->contentCents = 100000;
    // A result other than success: the call shows up in the unit's list, but no money moved. So
    // there is no log row, and the whole 150.00 is to be paid by hand.
    unit->payoutResult = 3;
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(payouts().size(), 1);
    EXPECT_EQ(count(QStringLiteral("POSCashGuardLog")), 0);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005"))
                    .contains(QStringLiteral(
                        "The cash-handling unit did NOT pay out 150.00 of the withdrawal. Pay 150.00 by hand.")));
    EXPECT_EQ(statusKind, QStringLiteral("Error"));
}

TEST_F(CashUnitWithdrawal, ALostConnectionOffersActivateDeviceBehindASupervisor)
{
    ASSERT_TRUE(show());
    // The unit reports its error while the screen is open. Accept is replaced by the activate
    // button, so no amount can be taken until the unit is back.
    unit->raiseError(0, QStringLiteral("Lost"), QString());
    const ShownDialog* e = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, QStringLiteral("021T-004"));
    EXPECT_EQ(e->routine, QStringLiteral("CGActiveXApiCGErrorEvent"));
    EXPECT_TRUE(w.activateVisible);
    EXPECT_TRUE(w.activateEnabled);
    EXPECT_FALSE(w.acceptVisible);
    EXPECT_FALSE(CashGuardLink::instance().CashGuardReady);

    // A refusal by the supervisor must stop before the unit is touched, hence no initCG call yet
    // and the button still showing.
    supervisorAnswer = false;
    w.ActivateDevice();
    EXPECT_EQ(supervisorAsked, 1);
    EXPECT_TRUE(w.activateVisible);
    EXPECT_TRUE(unit->calls.filter(QStringLiteral("initCG")).isEmpty());

    // With approval the unit is initialised once and logged in once, and the buttons change places
    // again.
    supervisorAnswer = true;
    w.ActivateDevice();
    EXPECT_EQ(supervisorAsked, 2);
    EXPECT_FALSE(w.activateVisible);
    EXPECT_TRUE(w.acceptVisible);
    EXPECT_EQ(unit->calls.filter(QStringLiteral("initCG")).size(), 1);
    EXPECT_EQ(unit->calls.filter(QStringLiteral("loginStrCG")).size(), 1);
    EXPECT_TRUE(w.FormClose());
    // The link outlives the screen. If it kept the hook, a later event from the unit would go to a
    // withdrawal that no longer exists.
    EXPECT_EQ(CashGuardLink::instance().hookedScreen(), nullptr);
}

// ---- payment rows per issuer ----

TEST_F(Withdrawal, ANedbankWithdrawalSendsTheCashAmountAndRecordsTheBankColumns)
{
    Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
    // The address of this host comes from branch parameter 108, not from the terminal's
    // HostAddress. The temporary byte array lives until the call has returned, so its pointer is
    // valid there.
    setParam("BRANCH", 108, (peer.baseUrl() + QStringLiteral("ned")).toUtf8().constData());
    peer.answers << FakeHttpAnswer::json(kNedApproved);
    ASSERT_TRUE(show());
    w.Accept(150);
    ASSERT_EQ(w.result, TWithdrawalResult::OK);
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(request(0).value(QStringLiteral("CashAmount")).toInteger(), 15000);
    TillQuery q(QStringLiteral("SELECT * FROM DOCPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 150);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYChange")), 150);
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")), QStringLiteral("-1"));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), QStringLiteral("CHIP"));
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************0008"));
    // The screen calls it a merchant reference for this issuer, and it must be the one that went
    // out with the request.
    EXPECT_EQ(w.transactionLine, QStringLiteral("(Merchant Reference: ") +
                                     request(0).value(QStringLiteral("MerchantReference")).toString() + u')');
    EXPECT_DOUBLE_EQ(till("CreditCards"), 150);
}

TEST_F(Withdrawal, ANedbankApprovalThatCannotBeRecordedIsVoided)
{
    Glob().CardTerminal.Issuer = QStringLiteral("NEDBANK");
    setParam("BRANCH", 108, (peer.baseUrl() + QStringLiteral("ned")).toUtf8().constData());
    // The second reply answers a void: this issuer undoes an approval with the command Void under
    // the merchant reference.
    peer.answers << FakeHttpAnswer::json(kNedApproved)
                 << FakeHttpAnswer::json(
                        R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"@MerchantReference@"})");
    RefusedWrites refused(db(), QStringLiteral("SVRTrig"));
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::Abort);
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_EQ(request(1).value(QStringLiteral("Command")).toString(), QStringLiteral("Void"));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 0);
    // The void was confirmed, so the record is cleared just as after a reversal.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

TEST_F(Withdrawal, AnFnbWithdrawalRecordsTheSwitchColumnsAndAnUnrecordedOneStaysOnRecord)
{
    Glob().CardTerminal.Issuer = QStringLiteral("FNB");
    // The SOAP switch is reached through branch parameter 91.
    setParam("BRANCH", 91, (peer.baseUrl() + QStringLiteral("switch")).toUtf8().constData());
    peer.answers << FakeHttpAnswer::json(kFnbApproved);
    ASSERT_TRUE(show());
    w.Accept(150);
    ASSERT_EQ(w.result, TWithdrawalResult::OK) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_TRUE(peer.requests[0].body.contains("15000"));
    TillQuery q(QStringLiteral("SELECT * FROM DOCPayments"), {}, db());
    ASSERT_TRUE(q.first());
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 150);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("VouchAmount")), 150);
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")), QStringLiteral("-1"));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), QStringLiteral("CONTACTLESS"));
    EXPECT_EQ(q.str(QStringLiteral("Signature")), QString());

    // The switch cannot reverse: an approval that cannot be recorded stays for support.
    TCashWithdrawal x;
    x.screens = w.screens;
    peer.answers << FakeHttpAnswer::json(kFnbApproved);
    // Set up only now, after the first withdrawal has been stored, so that just the second one
    // fails.
    RefusedWrites refused(db(), QStringLiteral("DOCHeader"));
    ASSERT_TRUE(x.FormShow());
    x.Accept(150);
    EXPECT_EQ(x.result, TWithdrawalResult::Abort);
    // One request for each of the two withdrawals and no third: nothing was sent to undo the
    // second, so its record remains and the operator is told to check the terminal.
    EXPECT_EQ(peer.requests.size(), 2);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 1);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005")).last().contains(QStringLiteral("Check the card terminal")));
}

// ---- the eSocket PED ----

const QByteArray kEspNs = "http://www.mosaicsoftware.com/Postilion/eSocket.POS/";

// Needs kEspNs to be built already. The constants below call this while the program starts, and
// within one file such objects are built from top to bottom, so kEspNs has to stay above them.
QByteArray espWrap(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Esp:Interface Version=\"1.0\" xmlns:Esp=\"" + kEspNs + "\">" +
           inner + "</Esp:Interface>";
}

// The terminal's question for the cash amount. It comes back on the open request and has to be
// answered before the approval follows.
const QByteArray kEspCallback =
    espWrap("<Esp:Callback TerminalId=\"PED-01\" EventId=\"DATA_REQUIRED\" DataType=\"CASHBACK_AMOUNT\"/>");

// The purchase amount is 0, and the cash stands in CashbackAmount as cents of the settlement
// currency.
QByteArray espApproved(const QByteArray& cashback)
{
    // The id the withdrawal draws on a till database without a counter row.
    return espWrap(
        "<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"-9999999\" Type=\"PURCHASE\" ActionCode=\"APPROVE\" "
        "ResponseCode=\"00\" TransactionAmount=\"0\" CashbackAmount=\"" +
        cashback +
        "\" "
        "CardNumber=\"4111111111111111\" ExpiryDate=\"2712\" AuthorizationNumber=\"AUTH7\" RetrievalRefNr=\"RRN1\" "
        "MerchantId=\"M1\" PanEntryMode=\"5\" CardProductName=\"VISA\" EmvApplicationLabel=\"VISA DEBIT\">"
        "<Esp:Balance Sign=\"C\"/></Esp:Transaction>");
}

// The reversal's answer names the withdrawal's own transaction.
const QByteArray kEspReversed =
    espWrap("<Esp:Transaction TerminalId=\"PED-01\" TransactionId=\"-9999999\" Reversal=\"TRUE\" "
            "ActionCode=\"APPROVE\" ResponseCode=\"00\"/>");

struct EftcorpCase {
    const char* currency;
    double amount;
    // Also the amount the approval reports back, so that request and answer agree.
    const char* cashbackSent; // cents in the settlement currency
    double ccyChange;
};

// The XML terminal protocol needs a peer of its own; the HTTP peer of the base fixture stays
// unused.
class EftcorpWithdrawal : public Withdrawal, public ::testing::WithParamInterface<EftcorpCase> {
protected:
    void SetUp() override
    {
        Withdrawal::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(esp.listen());
        SysGlobals& g = Glob();
        g.CardTerminal.Issuer = QStringLiteral("EFTCORP");
        // Built after listen(), when the port is known.
        g.CardTerminal.HostAddress = QStringLiteral("127.0.0.1:%1").arg(esp.port());
        SqlBatch batch;
        for (const auto& [code, name, num] : {std::tuple{"ZAR", "Rand", 710}, {"USD", "US Dollar", 840}})
            batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                          .set(QStringLiteral("CCYCode"), QLatin1String(code))
                          .set(QStringLiteral("CCYName"), QLatin1String(name))
                          .set(QStringLiteral("CCYNumCode"), num));
        // Dated 1 March, the day before the fixed clock, so the rate is already in force for the
        // withdrawal.
        batch.add(SqlInsert(QStringLiteral("SysCurrencyRates"))
                      .set(QStringLiteral("CCYCode"), QStringLiteral("USD"))
                      .set(QStringLiteral("CCYRateDate"), QStringLiteral("2026/03/01"))
                      .set(QStringLiteral("CCYRate"), 18.5));
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }
    // The PED asks for the cash back once, then answers the callback with `reply`.
    void approveWith(const QByteArray& reply)
    {
        // Expects an empty queue, since first() below must be the answer added here. With its last
        // step taken off, that answer sends only the callback; the reply is then given to the next
        // message, which is the till's answer to the callback.
        esp.answers << FakeESocketAnswer::after({kEspCallback}, QByteArray()) << FakeESocketAnswer::reply(reply);
        esp.answers.first().steps.removeLast(); // the callback waits for its answer
    }
    QDomElement sent(int i, const QString& tag)
    {
        // Tags are looked up with their prefix, such as "Esp:Transaction", because the text is
        // read without namespace handling. A message that never came gives a null element, whose
        // attributes are empty.
        doc = QDomDocument();
        doc.setContent(esp.messages.value(i));
        return doc.elementsByTagName(tag).at(0).toElement();
    }
    FakeESocketPeer esp;
    QDomDocument doc;
};

TEST_P(EftcorpWithdrawal, IsAPurchaseOfNothingWithTheCashBackInTheSettlementCurrency)
{
    const EftcorpCase& c = GetParam();
    pickCode = QLatin1String(c.currency);
    // The approval reports the same cash as the case expects to be sent; a different figure would
    // not be the answer to this withdrawal.
    approveWith(espApproved(c.cashbackSent));
    ASSERT_TRUE(show());
    w.Accept(c.amount);
    ASSERT_EQ(w.result, TWithdrawalResult::OK) << Glob().LastErrorText.toStdString();
    // At least the transaction and the answer to the callback; they are read by index below.
    ASSERT_GE(esp.messages.size(), 2);
    const QDomElement t = sent(0, QStringLiteral("Esp:Transaction"));
    EXPECT_EQ(t.attribute(QStringLiteral("Type")), QStringLiteral("PURCHASE"));
    EXPECT_EQ(t.attribute(QStringLiteral("TransactionAmount")), QStringLiteral("0"));
    EXPECT_EQ(sent(1, QStringLiteral("Esp:Callback")).attribute(QStringLiteral("ResponseData")),
              QLatin1String(c.cashbackSent));
    TillQuery q(QStringLiteral("SELECT * FROM DOCPayments"), {}, db());
    ASSERT_TRUE(q.first());
    // The row's amount is what the document and the till totals carry.
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), c.amount);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("VouchAmount")), c.amount);
    // Nothing was bought, so CCYAmount is 0 and the cash is found in CCYChange alone.
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYAmount")), 0);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("CCYChange")), c.ccyChange);
    EXPECT_EQ(q.str(QStringLiteral("CCYCode")), QLatin1String(c.currency));
    EXPECT_EQ(q.str(QStringLiteral("CardNo")), QStringLiteral("************1111"));
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")), QStringLiteral("C"));
    EXPECT_EQ(q.str(QStringLiteral("CCPOSEntry")), TSysESocketPOSAPI::PEDGetText(QStringLiteral("PanEntryMode"), 5));
    EXPECT_EQ(q.str(QStringLiteral("Signature")), QString());
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT CreditCards FROM DOCHeader")).value(0).toDouble(), c.amount);
    // The till pays in its own currency, so the USD case takes 185.00 off the cash and leaves
    // 815.00.
    EXPECT_DOUBLE_EQ(till("Cash"), 1000 - c.amount);
    EXPECT_EQ(w.transactionLine, QStringLiteral("(Transaction ID: -9999999)"));
    EXPECT_EQ(slips(1), 1);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

// ZAR has rate 1, so 150.00 goes out as 15000 cents. USD at 18.5 turns 185.00 into 10.00, sent as
// 1000, while the stored row keeps 185.00.
INSTANTIATE_TEST_SUITE_P(Table, EftcorpWithdrawal,
                         ::testing::Values(EftcorpCase{"ZAR", 150.00, "15000", 150.00},
                                           EftcorpCase{"USD", 185.00, "1000", 185.00}));

TEST_F(EftcorpWithdrawal, AnApprovalThatCannotBeRecordedIsReversedAtThePed)
{
    pickCode = QStringLiteral("ZAR");
    approveWith(espApproved("15000"));
    // Goes behind the two answers of approveWith, which has to run first, and so meets the
    // reversal.
    esp.answers << FakeESocketAnswer::reply(kEspReversed);
    RefusedWrites refused(db(), QStringLiteral("DOCHeader"));
    ASSERT_TRUE(show());
    w.Accept(150);
    EXPECT_EQ(w.result, TWithdrawalResult::Abort);
    EXPECT_GE(esp.count("Reversal=\"TRUE\""), 1);
    EXPECT_EQ(count(QStringLiteral("DOCPayments")), 0);
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
    EXPECT_DOUBLE_EQ(till("Cash"), 1000);
    EXPECT_EQ(slips(0), 0);
    EXPECT_TRUE(shown(QStringLiteral("TfrmCMN005")).last().contains(QStringLiteral("PAY OUT NO CASH")));
}

// ---- the recycler ----

using D = ScriptedRecycler::Denomination;

class RecyclerWithdrawal : public Withdrawal {
protected:
    void SetUp() override
    {
        Withdrawal::SetUp();
        if (HasFatalFailure())
            return;
        Glob().CashCollectActive = QStringLiteral("Y");
        Glob().CashRecyclerServiceAddress = QStringLiteral("http://127.0.0.1:9/brue");
        // One note of 50.00 with status 2 and none of 20.00, so 50.00 is all the device can pay.
        // The levels on the screen repeat the count and the status.
        device.inventoryReply = ScriptedRecycler::replyText({{1, {{5000, 1, 2}, {2000, 0, 0}}}});
        w.screens.showWaitWindow = [this](const QString& text) { waits << text; };
        w.screens.closeWaitWindow = [] {};
    }
    ScriptedRecycler device;
    QStringList waits;
};

TEST_F(RecyclerWithdrawal, AShortfallOnTheIndicatorsRefusesTheAmount)
{
    ASSERT_TRUE(show());
    EXPECT_TRUE(w.denominationsVisible);
    ASSERT_TRUE(w.inventoryTimerOn);
    // The test calls the timer's handler itself; until it has run, the levels are not filled in.
    w.InventoryTimer();
    EXPECT_EQ(w.levels[0].text, QStringLiteral("1"));
    EXPECT_EQ(w.levels[0].status, 2);
    // Against 100.00 there is one note of 50.00, which leaves 50 short. The amount is refused
    // before the host or the device is asked.
    w.Accept(100);
    EXPECT_EQ(statusText, QStringLiteral("Withdrawal amount will be short with: R 50"));
    EXPECT_EQ(peer.requests.size(), 0);
    EXPECT_TRUE(device.calls.filter(QStringLiteral("change")).isEmpty());
}

TEST_F(RecyclerWithdrawal, AFailedDeviceStatusRefusesTheAmount)
{
    ASSERT_TRUE(show());
    w.InventoryTimer();
    // The amount of 50 could be paid from the levels, so the failed status call is the only reason
    // left for the refusal.
    device.failing << QStringLiteral("getStatus");
    w.Accept(50);
    const ShownDialog* e = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, QStringLiteral("061T-006"));
    EXPECT_EQ(e->routine, QStringLiteral("btnAcceptClick.gci_GetStatusAsync"));
    EXPECT_EQ(peer.requests.size(), 0);
    EXPECT_EQ(w.result, TWithdrawalResult::None);
}

TEST_F(RecyclerWithdrawal, AnApprovedWithdrawalIsPaidByTheDeviceAfterItIsRecorded)
{
    // The approval has to match the 50.00 asked for, so its 15000 cents become 5000.
    peer.answers << FakeHttpAnswer::json(QByteArray(kTJApproved).replace("15000", "5000"));
    ASSERT_TRUE(show());
    w.InventoryTimer();
    int headersAtChange = -1;
    // The wait text is shown just before the device is told to pay. Counting the documents at that
    // moment proves that the recording comes first; -1 would mean the text never came.
    w.screens.showWaitWindow = [&](const QString& text) {
        waits << text;
        if (text == QLatin1String("Processing cash withdrawal..."))
            headersAtChange = count(QStringLiteral("DOCHeader"));
    };
    w.Accept(50);
    EXPECT_EQ(w.result, TWithdrawalResult::OK);
    EXPECT_EQ(headersAtChange, 1);
    // A payout is a change with a negative amount, here in currency units: -50 for 50.00.
    EXPECT_EQ(device.calls.filter(QStringLiteral("change")), QStringList{QStringLiteral("change(-50)")});
    EXPECT_TRUE(waits.contains(QStringLiteral("Opening Cash Zuridude Device...")));
}

TEST_F(RecyclerWithdrawal, ACloseFailureKeepsTheScreenOpen)
{
    ASSERT_TRUE(show());
    w.InventoryTimer();
    // While the session cannot be closed the screen stays open and reports 061T-000. Once the
    // device answers again, a second FormClose succeeds.
    device.failing << QStringLiteral("closeSession");
    EXPECT_FALSE(w.FormClose());
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("061T-000"));
    device.failing.clear();
    EXPECT_TRUE(w.FormClose());
}

TEST_F(RecyclerWithdrawal, TheOpeningFailuresCarryTheirCodes)
{
    device.failing << QStringLiteral("openSession");
    // A device that does not open does not stop the screen: FormShow still returns true, and the
    // failure is told in a dialog.
    ASSERT_TRUE(show());
    w.InventoryTimer();
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("061T-018"));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->routine, QStringLiteral("FormShow.gci_OpenAsync"));
}

// ---- paid out through the device's client, against the fake recycler over HTTPS ----

class WithdrawalThroughDevice : public Withdrawal {
protected:
    void SetUp() override
    {
        Withdrawal::SetUp();
        if (HasFatalFailure())
            return;
        // The recycler's state is shared by the whole process, so it starts afresh before the real
        // client takes over.
        gci() = TRecyclerState{};
        gci_SetRecycler(&client);
        Glob().CashCollectActive = QStringLiteral("Y");
        // The client checks the device's certificate against this file, so it must name the
        // authority the fake device's certificate comes from.
        Glob().CashRecyclerAuthorityFile = TestAuthority::get().caFile;
        // Both sides have to use the same namespace, or the messages would not be understood.
        device.schemaNamespace = Glob().CashRecyclerSchemaNamespace;
        ASSERT_TRUE(device.listenHttps());
        Glob().CashRecyclerServiceAddress = device.address();
        w.screens.showWaitWindow = [](const QString&) {};
        w.screens.closeWaitWindow = [] {};
    }
    void TearDown() override
    {
        // The client is a member of this fixture, so the global pointer to it is removed before it
        // is destroyed.
        gci_SetRecycler(nullptr);
        gci() = TRecyclerState{};
        Withdrawal::TearDown();
    }
    FakeRecycler device;
    TGloryRecycler client;
};

TEST_F(WithdrawalThroughDevice, TheApprovedAmountIsPaidOnceByTheDevice)
{
    peer.answers << FakeHttpAnswer::json(QByteArray(kTJApproved).replace("15000", "5000"));
    ASSERT_TRUE(show());
    w.InventoryTimer();
    EXPECT_EQ(w.levels[0].text, QStringLiteral("4"));
    w.Accept(50);
    EXPECT_EQ(w.result, TWithdrawalResult::OK) << statusText.toStdString();
    EXPECT_EQ(device.payouts, 1);
    EXPECT_EQ(device.dispensedCents, 5000);
    // On the wire the same payout is in cents: 50.00 is sent as -5000.
    EXPECT_TRUE(device.bodies(QStringLiteral("ChangeOperation")).value(0).contains("<Amount>-5000</Amount>"));
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_TRUE(w.FormClose());
    // Closing the screen also ends the session at the device, as the last operation it receives.
    EXPECT_EQ(device.operations().last(), QStringLiteral("CloseOperation"));
}

// ---- the screen ----

class WithdrawalScreen : public Withdrawal {
protected:
    void SetUp() override
    {
        Withdrawal::SetUp();
        if (HasFatalFailure())
            return;
        tender_InstallWithdrawalScreen();
        // Replaces the nested event loop of a modal dialog with drive(), so that a test can work
        // the screen without a user.
        ui::setModalHandler([this](QDialog& d) { return drive(d); });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        Withdrawal::TearDown();
    }
    int drive(QDialog& d)
    {
        if (auto* f = qobject_cast<TfrmWQM061T*>(&d)) {
            d.show();
            // Lets the events from showing the dialog run. A refused opening has closed it by
            // then, so the script is skipped for a dialog that is no longer visible.
            QCoreApplication::processEvents();
            if (d.isVisible() && onScreen)
                onScreen(*f);
            // Copied while the dialog still exists; the tests read it after the menu entry has
            // returned.
            xReturn = f->xReturn;
            return d.result();
        }
        return QDialog::Rejected;
    }
    std::function<void(TfrmWQM061T&)> onScreen;
    QString xReturn;
};

TEST_F(WithdrawalScreen, FromTheMainMenusEntryAWithdrawalIsTypedAndAcceptedWithEnter)
{
    setAccess(90, "N");
    peer.answers << FakeHttpAnswer::json(kTJApproved);
    // Both flags start with the wrong outcome, so the test fails if the code inside the request
    // never runs.
    bool closedDuringRequest = true;
    bool acceptEnabledDuringRequest = true;
    onScreen = [&](TfrmWQM061T& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("PIN ENTRY DEVICE CASH WITHDRAWAL"));
        EXPECT_FALSE(f.lblTransactionID->isVisible());
        EXPECT_FALSE(f.pnlDenominations->isVisible());
        EXPECT_FALSE(f.btnCashDevice->isVisible());
        peer.onRequest = [&](const FakeHttpRequest&) {
            // Passing the dialog as context runs the code in the dialog's thread, where widgets
            // may be used, even if the peer calls from another one.
            QMetaObject::invokeMethod(&f, [&] {
                acceptEnabledDuringRequest = f.btnAccept->isEnabled();
                // Closing and then Escape are both tried while the host is working. Had either got
                // through, the approval would come back to a screen that is gone, so the later
                // checks want the document, the payout and the slip as usual.
                f.close();
                closedDuringRequest = !f.isVisible();
                QTest::keyClick(&f, Qt::Key_Escape);
            });
        };
        f.edAmount->setFocus();
        f.edAmount->setText(QStringLiteral("150.00"));
        // Return in the amount field takes the same way as the Accept button.
        QTest::keyClick(f.edAmount, Qt::Key_Return);
    };
    ASSERT_TRUE(sst_RunAdminScreen(TAdminScreen::CardCashWithdrawal));
    EXPECT_EQ(xReturn, QStringLiteral("OK"));
    EXPECT_FALSE(acceptEnabledDuringRequest);
    EXPECT_FALSE(closedDuringRequest);
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 1);
    EXPECT_DOUBLE_EQ(till("Cash"), 850);
    EXPECT_EQ(slips(1), 1);
}

TEST_F(WithdrawalScreen, EscapeCancelsAndARefusedAmountStaysOnTheScreen)
{
    onScreen = [&](TfrmWQM061T& f) {
        // A zero amount is refused by the withdrawal itself. The dialog must stay usable
        // afterwards, and Escape then closes it with CANCEL and without any request.
        f.edAmount->setText(QStringLiteral("0"));
        f.btnAccept->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.btnAccept->isEnabled());
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    };
    ASSERT_TRUE(sst_RunAdminScreen(TAdminScreen::CardCashWithdrawal));
    EXPECT_EQ(xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(peer.requests.size(), 0);
}

TEST_F(WithdrawalScreen, ARefusedOpeningClosesAtOnce)
{
    // The menu entry still returns true, since the screen was run; only ABORT in xReturn tells
    // that it was refused.
    setParam("BRANCH", 41, "N");
    int shownWhileOpen = 0;
    onScreen = [&](TfrmWQM061T&) { ++shownWhileOpen; };
    ASSERT_TRUE(sst_RunAdminScreen(TAdminScreen::CardCashWithdrawal));
    EXPECT_EQ(xReturn, QStringLiteral("ABORT"));
}

} // namespace
