/*
 * Runs the Celbux payment screen against a fake service and a test database, and checks what the
 * till sends, stores, prints, logs and tells the cashier. A test first sets its conditions
 * (scripted replies, request hooks, typed text, refused writes), then calls pay(), which opens the
 * screen; the hook installed in SetUp plays the cashier until the call returns. Afterwards the
 * test compares the request paths and bodies with the TempPayments rows and the
 * SysInFlightRequests records. Scripts and hooks must therefore be in place before pay(), because
 * the whole exchange is over when it returns.
 */
#include "core/Clock.h"
#include "core/WaitNotice.h"
#include "print/SysSlip.h"
#include "support/RefusedWrites.h"
#include "wallets/CelbuxTestEnv.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/wallet/screens/WQM006T.h"

#include <QJsonArray>
#include <cmath>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Fixture for the payment screen. The shown... fields are copies of label texts taken while the
// screen is up, so a test can still compare them after the dialog has gone.
class CelbuxPayment : public CelbuxDbTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp ends just that function, not this one. Without the
        // check below, the hook would be installed over a half-built environment.
        CelbuxDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // Runs with the dialog once the screen is shown. The ASSERT leaves this lambda alone, so
        // the test body still continues after a wrong dialog type, with the failure recorded.
        onScreen = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM006T*>(&d);
            ASSERT_TRUE(f);
            screen = f;
            // Read before any key is typed, so the texts are those the cashier first sees and not
            // what a payment leaves behind.
            shownCurrency = f->lblCurrency->text();
            shownAmount = f->lblAmount->text();
            shownPrefix = f->lblPrefix->text();
            // A test that sets onPayment takes over the cashier's part completely: nothing is
            // typed or clicked for it, and an empty function means a screen opened and left alone.
            if (onPayment) {
                onPayment(*f);
            } else {
                QTest::keyClicks(f->edVoucherNo, typed);
                f->btnPayNow->click();
            }
            // The dialog belongs to the run that showed it, so the pointer must not outlive this
            // hook.
            screen = nullptr;
        };
    }
    // Runs one payment from opening the screen to its answer. The yes or no has to be queued
    // first, since the question comes up inside the run, where the test body has no turn to answer
    // it.
    TWalletAnswer pay(double amount = 96.37, bool yes = true)
    {
        dialogs.answerNext(yes);
        return swl_RunCelbuxPayment(QStringLiteral("POSCSH"), amount);
    }
    TfrmWQM006T* screen = nullptr;
    // Replaces the default typing and click when set; it stays set for later pay() calls in the
    // same test.
    std::function<void(TfrmWQM006T&)> onPayment;
    QString typed = QStringLiteral("1234");
    QString shownCurrency, shownAmount, shownPrefix;
};

TEST_F(CelbuxPayment, APaymentConfirmedIsOneWLRowHoldingItsReplyWithItsInFlightRecordApprovedUntilTheSaleIsStored)
{
    // Starting at -1 keeps a request that never came apart from one that came while no record
    // existed, which would give 0.
    int inFlightAtPay = -1, inFlightAtConfirm = -1;
    QString statusAtConfirm;
    // Called while pay() is still under way, which is the one chance to see the in-flight record
    // between the two requests. After the return just its final state is left.
    service.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        if (path == QLatin1String("pay"))
            inFlightAtPay = inFlight();
        if (path == QLatin1String("confirm")) {
            inFlightAtConfirm = inFlight();
            statusAtConfirm = column(QStringLiteral("SELECT Status FROM SysInFlightRequests")).value(0);
        }
    };
    const TWalletAnswer a = pay();
    ASSERT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(shownCurrency, QStringLiteral("ZAR"));
    EXPECT_EQ(shownAmount, QStringLiteral("96.37"));
    EXPECT_EQ(shownPrefix, QStringLiteral(" CBX - "));
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("pay"), QStringLiteral("confirm")}));
    EXPECT_EQ(inFlightAtPay, 1);
    EXPECT_EQ(inFlightAtConfirm, 1);
    // Marked confirming before the confirmation left.
    EXPECT_EQ(statusAtConfirm, kInFlightConfirming);
    // Kept, approved with the service's TID, until the sale holding the row is stored.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Status || ' ' || TempDocNo || ' ' || TransactionID FROM SysInFlightRequests")),
        QStringList{kInFlightApproved + QStringLiteral(" T0001 5001")});

    // The amount travels as text in cents, so 96.37 becomes "9637", and the typed 1234 goes out
    // with its prefix as CBX-1234.
    const QJsonObject payBody = service.body(QStringLiteral("pay"));
    EXPECT_EQ(payBody.value(QStringLiteral("Amount")).toString(), QStringLiteral("9637"));
    EXPECT_EQ(payBody.value(QStringLiteral("VoucherNo")).toString(), QStringLiteral("CBX-1234"));
    EXPECT_EQ(payBody.value(QStringLiteral("StoreID")).toString(), QStringLiteral("ST-9"));
    EXPECT_EQ(payBody.value(QStringLiteral("Currency")).toString(), QStringLiteral("ZAR"));
    EXPECT_EQ(payBody.value(QStringLiteral("Metadata")).toString(), QStringLiteral("Jane Cashier"));
    const QJsonObject confirm = service.body(QStringLiteral("confirm"));
    // Amount -1 together with the TID confirms the payment, whereas 0 releases it. The default of
    // 99 makes a missing or non-numeric Amount fail here rather than pass as a real value.
    EXPECT_EQ(confirm.value(QStringLiteral("Amount")).toInt(99), -1);
    EXPECT_EQ(confirm.value(QStringLiteral("TID")).toString(), QStringLiteral("5001"));
    EXPECT_EQ(confirm.value(QStringLiteral("OldReference")).toString(), QString());
    // The confirmation has a reference of its own. The one to keep is the payment's, which the row
    // below must hold in CCRRN beside the TID 5001 in CCSessionID.
    EXPECT_NE(confirm.value(QStringLiteral("Reference")).toString(),
              payBody.value(QStringLiteral("Reference")).toString());

    const QString payReference = payBody.value(QStringLiteral("Reference")).toString();
    // Joining the columns checks them in one comparison. In SQL a null operand makes the whole
    // joined text null, so a column left unset would fail this check too.
    const QStringList row = walletRows(
        QStringLiteral("LineNo || '|' || CardNo || '|' || CardType || '|' || VoucherType || '|' || VoucherNo || '|' || "
                       "VoucherBranch || '|' || VouchDate || '|' || CCSessionID || '|' || CCRRN || '|' || CCMerchantID "
                       "|| '|' || CCMerchantRef || '|' || CCYCode || '|' || DocNo"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first(), QStringLiteral("1|CBX-1234|Celbux|C|CBX-1234|001|%1|5001|%2|ST-9|MEID-4|ZAR|T0001")
                               .arg(sfg_DateString(0), payReference));
    const QStringList amounts = walletRows(QStringLiteral("Amount, VouchAmount, CCYAmount, CCYRate"));
    ASSERT_EQ(amounts.size(), 1);
    // Each amount is read by itself and compared as a double, so the check does not depend on how
    // the database would format 96.37 as text.
    for (const QString& c : {QStringLiteral("Amount"), QStringLiteral("VouchAmount"), QStringLiteral("CCYAmount")})
        EXPECT_DOUBLE_EQ(
            column(QStringLiteral("SELECT ") + c + QStringLiteral(" FROM TempPayments")).value(0).toDouble(), 96.37);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT CCYRate FROM TempPayments")).value(0).toDouble(), 1);
    // The stored reply keeps the service's own unit: its Amount is 9637 cents, while the row's
    // amount columns hold 96.37.
    const QJsonObject response =
        QJsonDocument::fromJson(walletRows(QStringLiteral("Response")).value(0).toUtf8()).object();
    EXPECT_EQ(response.value(QStringLiteral("TID")).toString(), QStringLiteral("5001"));
    EXPECT_EQ(response.value(QStringLiteral("Amount")).toInt(), 9637);
    EXPECT_TRUE(logFiles().isEmpty());
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, kPaySuccessful);
}

// ---- the voucher number and the cents ----

struct PrefixCase {
    const char* name;
    const char* typed;
    const char* sent;
};
class CelbuxPrefix : public CelbuxPayment, public ::testing::WithParamInterface<PrefixCase> {};

// Sent and stored numbers are compared with the same expected text, so the row can always be
// matched to the request it came from.
TEST_P(CelbuxPrefix, PutsThePrefixInFrontUnlessTheNumberHoldsIt)
{
    typed = QString::fromUtf8(GetParam().typed);
    ASSERT_EQ(pay().xReturn, QStringLiteral("OK"));
    EXPECT_EQ(service.body(QStringLiteral("pay")).value(QStringLiteral("VoucherNo")).toString(),
              QString::fromUtf8(GetParam().sent));
    EXPECT_EQ(walletRows(QStringLiteral("VoucherNo")), QStringList{QString::fromUtf8(GetParam().sent)});
}

// The prefix counts as present anywhere in the number, so X-CBX-1 stays as it is, but just in
// capitals: cbx-77 becomes CBX-cbx-77. Outer blanks go before the prefix is added, so "  55 "
// becomes CBX-55 and not "CBX-  55 ".
INSTANTIATE_TEST_SUITE_P(Numbers, CelbuxPrefix,
                         ::testing::Values(PrefixCase{"Bare", "1234", "CBX-1234"},
                                           PrefixCase{"InFull", "CBX-1234", "CBX-1234"},
                                           PrefixCase{"HeldInside", "X-CBX-1", "X-CBX-1"},
                                           PrefixCase{"BlanksTrimmed", "  55 ", "CBX-55"},
                                           PrefixCase{"OtherCase", "cbx-77", "CBX-cbx-77"}),
                         [](const ::testing::TestParamInfo<PrefixCase>& i) { return std::string(i.param.name); });

struct CentsCase {
    const char* name;
    double amount;
    const char* cents;
};
class CelbuxCents : public CelbuxPayment, public ::testing::WithParamInterface<CentsCase> {};

// Halves go to the even neighbour: 12.5 cents become 12, and 37.5 become 38. Plain rounding up
// would send 13 for the first and be noticed.
TEST_P(CelbuxCents, AreHalfToEven)
{
    ASSERT_EQ(pay(GetParam().amount).xReturn, QStringLiteral("OK"));
    EXPECT_EQ(service.body(QStringLiteral("pay")).value(QStringLiteral("Amount")).toString(),
              QString::fromLatin1(GetParam().cents));
}

// 0.125 and 0.375 are exact in binary, so they are true ties. 1.005 is held as slightly less than
// written, and gives 100 whether it is taken as just under 100.5 or as a tie. The large amount
// shows that eight digits of cents arrive unrounded.
INSTANTIATE_TEST_SUITE_P(Amounts, CelbuxCents,
                         ::testing::Values(CentsCase{"EighthDown", 0.125, "12"},
                                           CentsCase{"ThreeEighthsUp", 0.375, "38"},
                                           CentsCase{"HalfCentToEven", 1.005, "100"}, CentsCase{"Plain", 96.37, "9637"},
                                           CentsCase{"Large", 123456.78, "12345678"}),
                         [](const ::testing::TestParamInfo<CentsCase>& i) { return std::string(i.param.name); });

struct AmountFaultCase {
    const char* name;
    double amount;
};
class CelbuxAmountFault : public CelbuxPayment, public ::testing::WithParamInterface<AmountFaultCase> {};

// The refusal has to come before the in-flight record is written as well as before the request. A
// record left by a payment that never started would be taken up by the next wallet screen.
TEST_P(CelbuxAmountFault, IsRefusedBeforeAnythingIsSentOrRecorded)
{
    EXPECT_EQ(pay(GetParam().amount).xReturn, QStringLiteral("FAILED"));
    EXPECT_TRUE(shownCode(QStringLiteral("006T-005")));
    EXPECT_TRUE(service.peer.requests.isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

INSTANTIATE_TEST_SUITE_P(Amounts, CelbuxAmountFault,
                         ::testing::Values(AmountFaultCase{"Negative", -1.0},
                                           AmountFaultCase{"NotANumber", std::nan("")},
                                           AmountFaultCase{"BeyondThirtyTwoBitCents", 21474836.48}),
                         [](const ::testing::TestParamInfo<AmountFaultCase>& i) { return std::string(i.param.name); });

// While Celbux is asked the cashier reads what the till waits for and how long at most.
TEST_F(CelbuxPayment, WhileCelbuxIsAskedTheWaitIsNamed)
{
    QStringList during;
    // Reads the notice at the moment each request arrives. Both must show the same text, and the
    // check after the run proves that it is taken down again.
    service.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        during << path + QStringLiteral(": ") + sfg_WaitNoticeNow();
    };
    ASSERT_EQ(pay().xReturn, QStringLiteral("OK"));
    const QString waiting = QStringLiteral("Waiting for Celbux to answer - at most 20 seconds. Please wait.");
    EXPECT_EQ(during, (QStringList{QStringLiteral("pay: ") + waiting, QStringLiteral("confirm: ") + waiting}));
    EXPECT_TRUE(sfg_WaitNoticeNow().isEmpty());
}

// ---- a refusal ----

QByteArray centred(const QByteArray& text, int width)
{
    if (text.size() >= width)
        return text;
    const QByteArray blanks((width - text.size()) / 2, ' ');
    return blanks + text + blanks;
}

// Builds the exact bytes expected for a declined payment. Date, document number and amount are
// fixed in the text, so it fits just a default pay() of 96.37 with the clock set to 2026/03/02
// 10:15:00.
QByteArray declinedSlip(const QByteArray& error, const QByteArray& status)
{
    // The lengths are given because the second sequence holds zero bytes. Built from the bare
    // literal it would end at the first of them, after two bytes instead of six.
    const QByteArray on("\x1b\x45\x01", 3), off("\x1d\x42\x00\x1b\x45\x00", 6), crlf("\r\n");
    const QByteArray rule(39, '='), dash(39, '-');
    QByteArray s;
    s += " " + crlf;
    s += on + "BREVANT HARDWARE (PTY) LTD" + off + crlf;
    s += "12 Main Road" + crlf + "Rondebosch" + crlf + "7700" + crlf;
    s += "Tel : 021 555 0100" + crlf;
    s += "Reg No.: 2001/123456/07" + crlf + "VAT No.: 4123456789" + crlf;
    s += rule + crlf;
    s += QByteArray("\x1b\x40\x1b\x21\x31", 5);
    // These headings are centred in 27 columns, not in the 39 of the rules around them.
    s += on + centred("PURCHASE", 27) + off + crlf;
    s += on + centred("MERCHANT COPY", 27) + off + crlf;
    s += QByteArray("\x1b\x40\x1b\x30", 4);
    s += rule + crlf;
    s += "Date : 2026/03/02  10:15:00" + crlf;
    s += "Till : 01/Jane Cashier" + crlf;
    s += "CASH SALE No. :  T0001" + crlf;
    s += "CASH/CASH CUSTOMER" + crlf;
    s += dash + crlf;
    s += centred(error, 39) + crlf;
    // The status is centred in 29 columns while the reason above uses 39, so the two do not share
    // a middle. "STATUS: -12" has 11 characters and gets 9 blanks on each side.
    s += centred("STATUS: " + status, 29) + crlf;
    s += dash + crlf;
    // Twelve letters, 17 blanks and a 10-wide amount field fill the 39 columns exactly.
    s += on + "TOTAL AMOUNT" + QByteArray(17, ' ') + "     96.37" + off + crlf;
    s += dash + crlf;
    s += " " + crlf;
    s += centred("THANK YOU", 39) + crlf;
    for (int i = 0; i < 5; ++i)
        s += " " + crlf;
    s += QByteArray("\x1b\x50\x01\x1b\x6d", 5);
    s += " " + crlf;
    return s;
}

TEST_F(CelbuxPayment, ARefusalIsReleasedPrintsTheDeclinedSlipLogsAndAnswersFailed)
{
    // The slip prints date and time, so the clock must stand still before pay() for a
    // byte-for-byte comparison.
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 15, 0, 5)));
    service.script(QStringLiteral("pay"), FakeWalletService::refused(-12, QStringLiteral("Insufficient funds")));
    const TWalletAnswer a = pay();
    EXPECT_EQ(a.xReturn, QStringLiteral("FAILED"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("pay"), QStringLiteral("confirm")}));
    const QString payReference = service.body(QStringLiteral("pay")).value(QStringLiteral("Reference")).toString();
    // After a refusal the single confirm request is the release: Amount 0, no TID, and the
    // payment's reference in OldReference to say what is being let go.
    const QJsonObject release = service.body(QStringLiteral("confirm"));
    EXPECT_EQ(release.value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(release.value(QStringLiteral("OldReference")).toString(), payReference);
    EXPECT_EQ(release.value(QStringLiteral("TID")).toString(), QString());
    // Compared as text, the release's reference has to sort after the payment's, even though the
    // test holds the clock at one instant.
    EXPECT_GT(release.value(QStringLiteral("Reference")).toString(), payReference);

    const ShownDialog* error = shownCode(QStringLiteral("006T-001"));
    ASSERT_TRUE(error);
    // The dialog shows the till's own wording for status -12, while the slip below carries the
    // service's text, "Insufficient funds".
    EXPECT_EQ(error->message, QStringLiteral("\n") + TSysCelbuxAPI::StatusCodeToMessage(-12));
    EXPECT_EQ(error->program, QStringLiteral("WQM006T"));
    EXPECT_EQ(error->routine, QStringLiteral("ProcessPayment"));
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first(), declinedSlip("Insufficient funds", "-12"));

    // Payment and release share one log, named after the payment's reference, so the whole
    // exchange can be read in one place. The wallet token must not appear in it.
    EXPECT_EQ(logFiles(), QStringList{QStringLiteral("cbPay") + payReference + QStringLiteral(".log")});
    const QByteArray log = readLog(logFiles().value(0));
    EXPECT_TRUE(log.contains("cbPay: API Error: Transaction Failed Insufficient funds"));
    EXPECT_TRUE(log.contains("cbConfirm: Initializing request"));
    EXPECT_FALSE(log.contains(kWalletToken.toUtf8()));
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

// A failure the service gave no status for prints what failed and why: never the service's
// success code 0 over a blank reason.
TEST_F(CelbuxPayment, AFailureWithoutAStatusPrintsWhatFailedAndWhy)
{
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(10, 15, 0, 5)));
    // The two ways to get no status: the connection closes without a reply, or a reply arrives
    // that is not JSON. The slip tells them apart by the word in place of the number.
    const struct {
        FakeHttpAnswer answer;
        QByteArray status;
    } cases[] = {{FakeHttpAnswer::close(), "NO REPLY"}, {FakeHttpAnswer::json("OK paid"), "FAILED"}};
    int printed = 0;
    for (const auto& c : cases) {
        service.script(QStringLiteral("pay"), c.answer);
        // Both rounds run in one test, so the dialogs of the first are dropped; otherwise its
        // error could be found again in the second. The printed jobs do add up, hence the running
        // count.
        sfg_ClearDialogLog();
        EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED")) << c.status.constData();
        const QList<QByteArray> jobs = printer.settledJobs();
        ASSERT_EQ(jobs.size(), ++printed) << c.status.constData();
        const QByteArray slip = jobs.last();
        const QByteArray statusLine = centred("STATUS: " + c.status, 29) + "\r\n";
        // Has to hold before the text is cut out below, since the position of the status line is
        // used as the end of the reason.
        ASSERT_TRUE(slip.contains(statusLine)) << slip.constData();
        EXPECT_FALSE(slip.contains("STATUS: 0"));
        // The reason stands between the rule below the customer and the status.
        const QByteArray rule = QByteArray(39, '-') + "\r\n";
        // The rule above the customer is made of equal signs, so the first row of 39 dashes is the
        // one just before the reason.
        const qsizetype from = slip.indexOf(rule) + rule.size();
        // The reason may be wrapped and centred over several lines. Collapsing all white space on
        // both sides lets it be compared with the dialog's message.
        const QByteArray reason = slip.mid(from, slip.indexOf(statusLine) - from).simplified();
        const ShownDialog* error = shownCode(QStringLiteral("006T-001"));
        ASSERT_TRUE(error);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(QString::fromUtf8(reason), error->message.simplified());
        // Trimming removes the centring blanks and the carriage return, leaving the printed words
        // to be measured against the 39 columns.
        for (const QByteArray& l : slip.mid(from, slip.indexOf(statusLine) - from).split('\n'))
            EXPECT_LE(l.trimmed().size(), 39) << l.constData();
    }
    // The release reached the service, so nothing is left open.
    EXPECT_EQ(inFlight(), 0);
}

// The printer's trouble must not hide the decline: the answer stays FAILED and the payment error
// is shown as well as the warning, so the log of dialogs is searched for both.
TEST_F(CelbuxPayment, ASlipPrinterThatRefusesIsAWarningWithItsReason)
{
    printer.refuse();
    service.script(QStringLiteral("pay"), FakeWalletService::refused(-14, QStringLiteral("No such voucher")));
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    bool warned = false;
    for (const ShownDialog& d : sfg_DialogLog())
        warned =
            warned || (d.form == QLatin1String("TfrmCMN005") && d.message.contains(QLatin1String(kSlipNotPrinted)));
    EXPECT_TRUE(warned);
    EXPECT_TRUE(shownCode(QStringLiteral("006T-001")));
}

struct BadReply {
    const char* name;
    FakeHttpAnswer answer;
};
class CelbuxBadReply : public CelbuxPayment, public ::testing::WithParamInterface<BadReply> {};

// A reply that cannot be understood counts as no payment. The one confirm request is the release
// with Amount 0, so nothing is confirmed on the strength of such a reply.
TEST_P(CelbuxBadReply, IsAClearFailureWithNothingRecorded)
{
    setParam("SYS", 172, "2");
    service.script(QStringLiteral("pay"), GetParam().answer);
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    const ShownDialog* error = shownCode(QStringLiteral("006T-001"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.startsWith(QStringLiteral("\nPayment request"))) << error->message.toStdString();
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(service.requestsTo(QStringLiteral("confirm")).size(), 1);
    EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(inFlight(), 0);
}

// In WronglyTyped, Status is text, and Qt's toInt() would turn that into 0, the success code,
// unless the type is checked first. Array hides a Status of 0 one level down, Cut ends inside a
// string, and Oversized is well-formed JSON with 307200 letters in one member.
INSTANTIATE_TEST_SUITE_P(
    Replies, CelbuxBadReply,
    ::testing::Values(BadReply{"NotJson", FakeHttpAnswer::json("OK paid")},
                      BadReply{"Array", FakeHttpAnswer::json(R"([{"Status":0}])")},
                      BadReply{"WronglyTyped", FakeHttpAnswer::json(R"({"Status":"ok","TID":[1]})")},
                      BadReply{"Cut", FakeHttpAnswer::cut(R"({"Status":0,"TID":"5)")},
                      BadReply{"Silent", FakeHttpAnswer::silence()},
                      BadReply{"Oversized",
                               FakeHttpAnswer::json("{\"Error\":\"" + QByteArray(300 * 1024, 'y') + "\"}")}),
    [](const ::testing::TestParamInfo<BadReply>& i) { return std::string(i.param.name); });

// Nothing left the till, so the record can go without an answer from the service. That differs
// from a service that cannot be reached, where the record has to stay.
TEST_F(CelbuxPayment, AnAddressTheTransportRefusesSendsNothingAndLeavesNothingOpen)
{
    setParam("SYS", 170, "http://wallet.example.com/");
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_TRUE(service.peer.requests.isEmpty());
    const ShownDialog* error = shownCode(QStringLiteral("006T-001"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.startsWith(QStringLiteral("\nConfirm request failed. Error details: ")))
        << error->message.toStdString();
    EXPECT_EQ(inFlight(), 0);
}

// ---- an accepted payment the service does not confirm ----

TEST_F(CelbuxPayment, ARefusedConfirmationIsLookedUpReleasedAndReportedAsNothingTaken)
{
    // Scripts the first confirm alone; the second, which is the release, gets the fake's normal
    // answer.
    service.script(QStringLiteral("confirm"), FakeWalletService::refused(-6, QStringLiteral("bad TID")));
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    const ShownDialog* error = shownCode(QStringLiteral("006T-002"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("\n") + TSysCelbuxAPI::StatusCodeToMessage(-6) + kConfirmNotTaken);
    const QString payReference = service.body(QStringLiteral("pay")).value(QStringLiteral("Reference")).toString();
    EXPECT_EQ(logFiles(), QStringList{QStringLiteral("cbPay") + payReference + QStringLiteral(".log")});
    EXPECT_TRUE(printer.settledJobs().isEmpty());
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    // Celbux says it is open, never confirmed: released at once, and the record goes.
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("pay"), QStringLiteral("confirm"), QStringLiteral("payment"),
                                            QStringLiteral("confirm")}));
    // The second confirm request, counted from 0. Unlike the release after a refused payment, it
    // can name the TID, because the payment itself was accepted.
    const QJsonObject release = service.body(QStringLiteral("confirm"), 1);
    EXPECT_EQ(release.value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(release.value(QStringLiteral("OldReference")).toString(), payReference);
    EXPECT_EQ(release.value(QStringLiteral("TID")).toString(), QStringLiteral("5001"));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(service.standing(QStringLiteral("pay")), 0);

    // The next wallet screen has nothing left to settle.
    onPayment = [](TfrmWQM006T&) {};
    pay(96.37, false);
    EXPECT_EQ(service.peer.requests.size(), 4);
}

// A confirmation reply that does not say this transaction succeeded confirms nothing: Celbux
// is asked, as for a lost reply, and its answer decides (here it did confirm).
struct BadConfirmation {
    const char* name;
    const char* body;
};

class CelbuxBadConfirmation : public CelbuxPayment, public ::testing::WithParamInterface<BadConfirmation> {};

// The row count is taken when the look-up arrives, and must be 0: storing waits for Celbux's
// answer. Once that says the payment was confirmed, exactly one row follows and the payment still
// stands at the service.
TEST_P(CelbuxBadConfirmation, IsLookedUpBeforeAnythingIsStored)
{
    QStringList pathsAtLookUp;
    int rowsAtLookUp = -1;
    service.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        if (path == QLatin1String("payment")) {
            pathsAtLookUp = service.paths();
            rowsAtLookUp = int(walletRows(QStringLiteral("RecID")).size());
        }
    };
    service.script(QStringLiteral("confirm"), FakeHttpAnswer::json(GetParam().body));
    const TWalletAnswer a = pay();
    EXPECT_EQ(service.paths(),
              (QStringList{QStringLiteral("pay"), QStringLiteral("confirm"), QStringLiteral("payment")}));
    EXPECT_EQ(rowsAtLookUp, 0);
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(walletRows(QStringLiteral("RecID")).size(), 1);
    EXPECT_EQ(service.standing(QStringLiteral("pay")), 1);
}

// Each reply lacks or contradicts one thing that a success needs. WithoutStatus matters because an
// absent number read with a default of 0 would look like success, and FailedWithStatusZero because
// the number alone would.
INSTANTIATE_TEST_SUITE_P(
    Replies, CelbuxBadConfirmation,
    ::testing::Values(BadConfirmation{"WithoutTid", R"({"State":"SUCCESS","Status":0})"},
                      BadConfirmation{
                          "OfAnotherOldReference",
                          R"({"TID":"@TID@","OldReference":"20260101000000001","State":"SUCCESS","Status":0})"},
                      BadConfirmation{"FailedWithStatusZero", R"({"TID":"@TID@","State":"FAILED","Status":0})"},
                      BadConfirmation{"WithoutStatus", R"({"TID":"@TID@","State":"SUCCESS"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- paid but not recorded ----

TEST_F(CelbuxPayment, ARowTheDatabaseRefusesIsReversedAtTheServiceAndAnswersFailed)
{
    // Refuses inserts into TempPayments while it is active. The assertion below matters, since
    // without the refusal the payment would simply succeed.
    RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("pay"), QStringLiteral("confirm"), QStringLiteral("reverse"),
                                            QStringLiteral("confirm")}));
    const QString payReference = service.body(QStringLiteral("pay")).value(QStringLiteral("Reference")).toString();
    const QJsonObject reverse = service.body(QStringLiteral("reverse"));
    EXPECT_EQ(reverse.value(QStringLiteral("TID")).toString(), QStringLiteral("5001"));
    EXPECT_EQ(reverse.value(QStringLiteral("OldReference")).toString(), payReference);
    // A reversal is a transaction of its own with its own TID, 5002, and needs confirming like the
    // payment did. Reversing names the old TID 5001; the confirmation names the new one.
    const QJsonObject confirmed = service.body(QStringLiteral("confirm"), 1);
    EXPECT_EQ(confirmed.value(QStringLiteral("Amount")).toInt(99), -1);
    EXPECT_EQ(confirmed.value(QStringLiteral("TID")).toString(), QStringLiteral("5002"));
    const ShownDialog* error = shownCode(QStringLiteral("006T-003"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.contains(QStringLiteral("reversed at Celbux")));
    refused.remove();
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(printer.settledJobs().isEmpty());
}

TEST_F(CelbuxPayment, AReversalTheServiceDoesNotConfirmIsKeptAndReversedByTheNextScreen)
{
    {
        RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive());
        service.script(QStringLiteral("reverse"), FakeHttpAnswer::close());
        EXPECT_EQ(pay().xReturn, QStringLiteral("FAILED"));
        EXPECT_TRUE(shownText(QStringLiteral("did not confirm its reversal")));
    }
    const QString payReference = service.body(QStringLiteral("pay")).value(QStringLiteral("Reference")).toString();
    // The record is all that the next screen has to go by, so it must still hold the TID and a
    // status that calls for a reversal.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || '|' || TransactionID FROM SysInFlightRequests")),
              QStringList{QStringLiteral("C|5001")});

    onPayment = [](TfrmWQM006T&) {};
    // Opening the screen is enough to settle what was left. The second reverse request names the
    // same payment as the first, and the fake now answers it normally.
    pay(96.37, false);
    ASSERT_EQ(service.requestsTo(QStringLiteral("reverse")).size(), 2);
    EXPECT_EQ(service.body(QStringLiteral("reverse"), 1).value(QStringLiteral("OldReference")).toString(),
              payReference);
    EXPECT_EQ(service.paths().last(), QStringLiteral("confirm"));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(shownText(kLeftOpenReversed.arg(QStringLiteral("96.37"), payReference)));
    // Never taken twice: one payment request in all.
    EXPECT_EQ(service.requestsTo(QStringLiteral("pay")).size(), 1);
}

// The stored status decides the way back. A confirmed record is reversed and that reversal
// confirmed; one merely sent is released by a confirm with Amount 0. This gives reverse, confirm,
// confirm, and makes the confirm at index 1 the release.
TEST_F(CelbuxPayment, ALeftBehindConfirmedRecordIsReversedAndAnUnconfirmedOneReleasedOnOpen)
{
    leaveBehind(QStringLiteral("20260302101500001"), kInFlightConfirmed, QStringLiteral("T-OLD1"), 40);
    leaveBehind(QStringLiteral("20260302101500002"), kInFlightSent, QString(), 12.5);
    onPayment = [](TfrmWQM006T&) {};
    pay(96.37, false);
    EXPECT_EQ(service.paths(),
              (QStringList{QStringLiteral("reverse"), QStringLiteral("confirm"), QStringLiteral("confirm")}));
    EXPECT_EQ(service.body(QStringLiteral("reverse")).value(QStringLiteral("TID")).toString(),
              QStringLiteral("T-OLD1"));
    EXPECT_EQ(service.body(QStringLiteral("confirm"), 1).value(QStringLiteral("OldReference")).toString(),
              QStringLiteral("20260302101500002"));
    EXPECT_EQ(service.body(QStringLiteral("confirm"), 1).value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(shownText(kLeftOpenReversed.arg(QStringLiteral("40.00"), QStringLiteral("20260302101500001"))));
    EXPECT_TRUE(shownText(kLeftOpenReleased.arg(QStringLiteral("12.50"), QStringLiteral("20260302101500002"))));
}

TEST_F(CelbuxPayment, ALeftBehindRecordTheServiceCannotBeReachedForStays)
{
    leaveBehind(QStringLiteral("20260302101500002"), kInFlightSent, QString(), 12.5);
    // Both ways of learning the state are cut off, the release and the look-up. The record must
    // survive, or a payment that may be open at the service would be forgotten.
    service.script(QStringLiteral("confirm"), FakeHttpAnswer::close());
    service.script(QStringLiteral("payment"), FakeHttpAnswer::close());
    onPayment = [](TfrmWQM006T&) {};
    pay(96.37, false);
    EXPECT_EQ(inFlight(), 1);
    EXPECT_TRUE(shownText(QStringLiteral("could not be settled with Celbux yet")));
}

// ---- the cashier's answers ----

TEST_F(CelbuxPayment, NoLeavesTheScreenOpenWithCancelAndEscThenClosesIt)
{
    // F10 starts the payment and meets the queued No. That sets CANCEL without closing the screen,
    // and Esc then closes it with the answer kept.
    onPayment = [](TfrmWQM006T& f) {
        QTest::keyClicks(f.edVoucherNo, QStringLiteral("1234"));
        QTest::keyClick(f.edVoucherNo, Qt::Key_F10);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.xReturn, QStringLiteral("CANCEL"));
        QTest::keyClick(f.edVoucherNo, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    };
    const TWalletAnswer a = pay(96.37, false);
    EXPECT_EQ(a.xReturn, QStringLiteral("CANCEL"));
    EXPECT_TRUE(service.peer.requests.isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(CelbuxPayment, EscBeforeAnythingLeavesStart)
{
    onPayment = [](TfrmWQM006T& f) { QTest::keyClick(&f, Qt::Key_Escape); };
    // Called directly because no question is expected here, so no answer should be left queued.
    EXPECT_EQ(swl_RunCelbuxPayment(QStringLiteral("POSCSH"), 10).xReturn, QStringLiteral("START"));
}

TEST_F(CelbuxPayment, AnEmptyVoucherNumberSendsNothing)
{
    // Blanks alone count as empty. Enter then asks for the number in the status panel, and the
    // answer stays START because no payment was begun.
    typed = QStringLiteral("   ");
    onPayment = [this](TfrmWQM006T& f) {
        QTest::keyClicks(f.edVoucherNo, typed);
        QTest::keyClick(f.edVoucherNo, Qt::Key_Return);
        EXPECT_TRUE(f.isVisible());
    };
    EXPECT_EQ(pay().xReturn, QStringLiteral("START"));
    EXPECT_TRUE(service.peer.requests.isEmpty());
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, kEnterVoucherNumber);
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
}

TEST_F(CelbuxPayment, TheKeyboardButtonFillsTheVoucherFieldThroughTheNumberPad)
{
    QString caption;
    // Handles the number pad that opens on top of the payment screen. The leading zeros in 000789
    // show that the entry is carried over as text and not as a number.
    onNested = [&](QDialog& pad) {
        caption = pad.findChild<QLabel*>(QStringLiteral("lblInput"))->text();
        auto* edit = pad.findChild<QLineEdit*>(QStringLiteral("edInput"));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("000789"));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    onPayment = [](TfrmWQM006T& f) {
        // The click returns after the pad has closed, so the field can be read on the next line.
        f.btnKeyboard->click();
        EXPECT_EQ(f.edVoucherNo->text(), QStringLiteral("000789"));
    };
    pay(96.37, false);
    EXPECT_EQ(caption, QStringLiteral("VOUCHER NUMBER"));
}

} // namespace
