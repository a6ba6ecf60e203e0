/*
 * Runs the Shop2Shop payment screen against a scripted service. The screen asks for a payment
 * link, shows it as a QR code and sends a second request that waits for the payment; a worker does
 * the network part and can outlive the screen. A test scripts the replies, opens the screen with
 * pay and may act on it while it is open. The outcome is judged by the WL payment row, the
 * in-flight record, the dialogs and the requests received. A payment counts just when its reply
 * matches the link, and an unclear outcome must stay on record.
 */
#include "core/AmountRange.h"
#include "print/SlipRaster.h"
#include "support/EscPosReader.h"
#include "support/RefusedWrites.h"
#include "wallets/Shop2ShopTestEnv.h"
#include "wallets/suiteapi/screens/WQM005TA.h"
#include "wallets/suiteapi/screens/WQM005TB.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The paths serve both to script replies and to count what the till sent.
const QString kLink = QStringLiteral("SHOP2SHOP/GENERATE-LINK");
const QString kPayments = QStringLiteral("SHOP2SHOP/GET-PAYMENTS");
const QString kUpdate = QStringLiteral("SHOP2SHOP/UPDATE-PAYMENT-DOCNO");

// What zbarimg reads from the picture; a null text when it is not installed.
QString zbarRead(const QImage& image)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (program.isEmpty())
        return {};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    // This failure and the time-out below return a text in brackets and not null, so the caller's
    // comparison fails instead of the test being skipped.
    if (!image.save(file, "PNG"))
        return QStringLiteral("(picture not written)");
    QProcess zbar;
    // The raw option leaves out the symbology prefix, so the output can be compared with the link
    // itself.
    zbar.start(program, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), file});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("(zbarimg did not finish)");
    return QString::fromUtf8(zbar.readAllStandardOutput());
}

// Opens the payment screen and copies out what it showed, since the form is gone by the time a
// test makes its checks.
class ScanToPay : public Shop2ShopDbTest {
protected:
    void SetUp() override
    {
        Shop2ShopDbTest::SetUp();
        if (HasFatalFailure())
            return;
        onScreen[QStringLiteral("frmWQM005TA")] = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM005TA*>(&d);
            ASSERT_TRUE(f);
            shownAmount = f->lblAmount->text();
            shownCurrency = f->lblCurrency->text();
            // Called with the screen open and before the wait below, so a test can cancel, print
            // or release a held reply. Without it the handler just waits for the screen to end by
            // itself.
            if (during)
                during(*f);
            // Keeps events running until the screen closes; returning earlier would have the
            // screen closed from outside.
            EXPECT_TRUE(sfgt_WaitUntil([&] { return !f->isVisible(); }));
            // The shared pointer keeps the worker alive after the form is destroyed, so a test can
            // wait for it and read its log.
            worker = f->worker();
            qrText = f->qrText();
        };
    }
    TWalletAnswer pay(double amount = 96.37, const QString& ccy = QString())
    {
        TfrmWQM005TA screen;
        screen.xAmount = amount;
        screen.xCCYCode = ccy;
        screen.xTxTp = QStringLiteral("POSCSH");
        // A marker the screen has to replace. The tests tell three results apart: OK for a
        // recorded payment, CANCEL, and an empty text when the attempt ended without either.
        screen.xReturn = QStringLiteral("START");
        ui::execModal(screen);
        return {screen.xReturn, screen.xAmount};
    }

    std::function<void(TfrmWQM005TA&)> during;
    std::shared_ptr<TS2SWorker> worker;
    QString shownAmount, shownCurrency, qrText;
};

TEST_F(ScanToPay, APaidLinkIsOneWLRowWithTheLinksReferenceAndItsInFlightRecordApprovedWithIt)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::json(paidReply(19.99)));
    int inFlightAtLink = -1, inFlightAtWait = -1;
    QString heldReference;
    // Looks at the database at the moment a request arrives, which shows that the in-flight record
    // was written before the request went out and not afterwards.
    api.onRequest = [&](const FakeHttpRequest& r) {
        if (FakeSuiteApi::pathOf(r) == kLink)
            inFlightAtLink = inFlight();
        if (FakeSuiteApi::pathOf(r) == kPayments) {
            inFlightAtWait = inFlight();
            // The link's reference must already be on the record when the wait begins, so that a
            // payment made during the wait can be traced if the till stops.
            heldReference = column(QStringLiteral("SELECT TransactionID FROM SysInFlightRequests")).value(0);
        }
    };
    const TWalletAnswer a = pay(19.99);
    ASSERT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_TRUE(stayedOpen.isEmpty());
    EXPECT_EQ(shownCurrency, QStringLiteral(" ZAR "));
    EXPECT_EQ(shownAmount, QStringLiteral("19.99")); // a rate stored as 0 divides by 1
    EXPECT_EQ(qrText, QStringLiteral("https://pay.shop2shop.invalid/p/REF-1"));

    ASSERT_EQ(api.peer.requests.size(), 2);
    const FakeHttpRequest link = api.peer.requests[0];
    EXPECT_EQ(FakeSuiteApi::pathOf(link), kLink);
    EXPECT_EQ(link.method, QByteArray("POST"));
    // The fields are compared as an ordered list, so an extra field fails too. The amount 19.99 is
    // a useful one: times 100 it falls just below 1999 in floating point, and cutting it off
    // instead of rounding would ask for 1998 cents.
    EXPECT_EQ(FakeSuiteApi::fields(link),
              (QList<QPair<QString, QString>>{{QStringLiteral("code"), QStringLiteral("SHOP-77")},
                                              {QStringLiteral("amount_cents"), QStringLiteral("1999")},
                                              {QStringLiteral("is_live"), QStringLiteral("N")}}));
    EXPECT_EQ(link.header("app-id"), QByteArray("BREVANT"));
    EXPECT_EQ(link.header("co"), QByteArray("01"));
    EXPECT_EQ(link.header("branch"), QByteArray("001"));
    EXPECT_EQ(link.header("shopcode"), QByteArray("SHOP-77"));
    const FakeHttpRequest wait = api.peer.requests[1];
    EXPECT_EQ(wait.method, QByteArray("GET"));
    // The wait names the reference of the link just made, which ties the two requests together.
    EXPECT_EQ(FakeSuiteApi::fields(wait),
              (QList<QPair<QString, QString>>{{QStringLiteral("timeout"), QStringLiteral("45")},
                                              {QStringLiteral("reference"), QStringLiteral("REF-1")},
                                              {QStringLiteral("shopcode"), QStringLiteral("SHOP-77")}}));
    EXPECT_EQ(inFlightAtLink, 1);
    EXPECT_EQ(inFlightAtWait, 1);
    EXPECT_EQ(heldReference, QStringLiteral("REF-1"));
    // Success does not delete the record: it becomes approved together with the payment row, so
    // one approved record is left and none is open.
    EXPECT_EQ(notApprovedInFlight(), 0);
    EXPECT_EQ(approvedInFlight().size(), 1);

    // Response is wrapped in COALESCE because in SQL a single null would turn the whole joined
    // text into null.
    const QStringList row = walletRows(
        QStringLiteral("LineNo || '|' || CheqNo || '|' || CardType || '|' || CardName || '|' || CardBudget || "
                       "'|' || Status || '|' || CCTxanID || '|' || CCMerchantID || '|' || CCUUID || '|' || "
                       "COALESCE(Response, '') || '|' || DocNo"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0], QStringLiteral("1|4711|Shop2Shop|Thandi M|0|0|4711|SHOP-77B|REF-1||T0001"));
    // The amount is read by itself and compared as a number, so the check does not depend on how
    // the database writes a fraction as text.
    EXPECT_DOUBLE_EQ(walletRows(QStringLiteral("Amount")).value(0).toDouble(), 19.99);
    EXPECT_TRUE(shown(QStringLiteral("Payment successful. Transaction completed.")));

    // Every line the client wrote on the worker was in its log before it went.
    ASSERT_TRUE(worker);
    // The screen can close while the worker is still finishing, so its log is read once it has
    // stopped.
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !worker->running(); }));
    const QStringList log = worker->lastLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral("\"Succeeded\""))) << (log.last()).toStdString();
    // One line for the link's reply and one for the wait's.
    EXPECT_EQ(log.filter(QStringLiteral("Response received")).size(), 2);
}

// ---- the outcomes of the wait ----

struct WaitCase {
    const char* name;
    // HTTP status of the wait's reply; the link's own reply succeeds in these cases.
    int status;
    QByteArray body;
    const char* xReturn;
    const char* text; // in the dialog shown
    bool laterNote; // the dialog says how a later payment is recorded
    const char* row; // CheqNo|CCTxanID of the row written, "" for none
};
// Makes a failure show the case name instead of the struct's bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ScanToPayOutcome : public ScanToPay, public ::testing::WithParamInterface<WaitCase> {};

// One wait reply per case, after a good link. These outcomes are all clear ones, so even a failed
// or empty wait leaves no open in-flight record.
TEST_P(ScanToPayOutcome, TellsAndRecordsOnlyAPayment)
{
    const WaitCase& c = GetParam();
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::json(c.body, c.status, c.status == 200 ? "OK" : "Not Found"));
    const TWalletAnswer a = pay();
    EXPECT_EQ(a.xReturn, QString::fromLatin1(c.xReturn));
    EXPECT_TRUE(shown(QString::fromUtf8(c.text))) << (lastMessage()).toStdString();
    // The note about a later payment belongs to waits that ended without news of this link. It is
    // left out once the service has reported the link's own payment, whether paid or failed.
    EXPECT_EQ(shown(kS2SLaterPayment), c.laterNote);
    EXPECT_EQ(walletRows(QStringLiteral("CheqNo || '|' || CCTxanID")).join(u','), QString::fromLatin1(c.row));
    EXPECT_EQ(notApprovedInFlight(), 0);
    // Tests the first character of the row text: an empty text means no row and so no approved
    // record.
    EXPECT_EQ(approvedInFlight().size(), *c.row ? 1 : 0);
    EXPECT_TRUE(stayedOpen.isEmpty());
}

// A CODE of 0 passes as number or text, while 00 is an error. AnotherState takes the failed entry
// for REF-1 and ignores the success of REF-0. PaidInCapitals skips the entry 7, which is no
// object, and accepts SUCCEEDED. A transaction ID of TX-88 is still a payment, but its two numeric
// columns store 0. In the last paid case 500 under REF-0 comes first, yet the row written is 4711,
// the payment under REF-1.
INSTANTIATE_TEST_SUITE_P(
    Wait, ScanToPayOutcome,
    ::testing::Values(
        WaitCase{"Failed", 404, "{\"error\":\"no such shop\"}", "CANCEL",
                 "Failed to get payment status: HTTP Error: 404 - Not Found", true, ""},
        WaitCase{"NothingInTime", 200, "{\"CODE\":\"0\",\"RESULT\":[]}", "CANCEL",
                 "Payment confirmation was not received in time.", true, ""},
        WaitCase{"AnotherState", 200,
                 "{\"CODE\":0,\"RESULT\":[{\"STATUS\":\"Failed\",\"TXANID\":\"1\",\"REFERENCE\":\"REF-1\"},"
                 "{\"STATUS\":\"Succeeded\",\"REFERENCE\":\"REF-0\"}]}",
                 "", "Payment was failed. Please try again.", false, ""},
        WaitCase{"PaidInCapitals", 200,
                 "{\"CODE\":\"0\",\"RESULT\":[7,{\"STATUS\":\"SUCCEEDED\",\"TXANID\":\"88\",\"AMOUNT\":96.37,"
                 "\"REFERENCE\":\"REF-1\"}]}",
                 "OK", "Payment successful. Transaction completed.", false, "88|88"},
        WaitCase{"PaidWithATransactionIdThatIsNoNumber", 200,
                 "{\"CODE\":\"0\",\"STATUS\":\"Succeeded\",\"TXANID\":\"TX-88\",\"AMOUNT\":\"96.37\","
                 "\"REFERENCE\":\"REF-1\"}",
                 "OK", "Payment successful. Transaction completed.", false, "0|0"},
        WaitCase{"ThisLinksPaymentAmongOthers", 200,
                 "{\"CODE\":\"0\",\"RESULT\":[{\"STATUS\":\"Succeeded\",\"TXANID\":\"9999\",\"AMOUNT\":500,"
                 "\"REFERENCE\":\"REF-0\"},{\"STATUS\":\"Succeeded\",\"TXANID\":\"4711\",\"AMOUNT\":96.37,"
                 "\"REFERENCE\":\"REF-1\"}]}",
                 "OK", "Payment successful. Transaction completed.", false, "4711|4711"},
        WaitCase{"ApiError", 200, "{\"CODE\":\"00\",\"MESSAGE\":\"shop closed\"}", "CANCEL",
                 "Failed to get payment status: API Error: [00] shop closed", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a reply that answers no payment of this link ----

struct UnmatchedCase {
    // A reply that says Succeeded but cannot be taken as this link's payment, with the reason
    // expected in both the dialog and the record.
    const char* name;
    QJsonArray result;
    QString why; // what the cashier is told and the in-flight record keeps
};
void PrintTo(const UnmatchedCase& c, std::ostream* os) { *os << c.name; }

// Builds one paid entry. An undefined value leaves its field out altogether, which lets a case
// test a missing field as distinct from a zero or a wrong one.
QJsonObject linkPaid(const QJsonValue& reference, const QJsonValue& txanid, const QJsonValue& amount)
{
    QJsonObject o{{QStringLiteral("STATUS"), QStringLiteral("Succeeded")},
                  {QStringLiteral("CREATEDBY"), QStringLiteral("Thandi M")}};
    for (const auto& [name, value] :
         {std::pair{"REFERENCE", reference}, std::pair{"TXANID", txanid}, std::pair{"AMOUNT", amount}})
        if (!value.isUndefined())
            o.insert(QLatin1String(name), value);
    return o;
}

class ScanToPayUnmatched : public ScanToPay, public ::testing::WithParamInterface<UnmatchedCase> {};

// The customer may have paid, so the till must neither count the money nor forget the attempt: no
// payment row is written, and the in-flight record stays open with the reason.
TEST_P(ScanToPayUnmatched, IsAnUnknownOutcomeKeptOnRecordWithNothingCounted)
{
    const UnmatchedCase& c = GetParam();
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply(c.result)));
    // Counted before the payment so that the check also catches a row of some other pay code.
    const int paymentsBefore = count(QStringLiteral("TempPayments"));
    const TWalletAnswer a = pay(96.37);
    EXPECT_EQ(a.xReturn, QStringLiteral("CANCEL"));
    const ShownDialog* d = lastShown();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, QStringLiteral("Payment Error"));
    // The message is compared whole: the case's reason followed by the common text for an unknown
    // outcome.
    EXPECT_EQ(lastMessage(), c.why + kS2SOutcomeUnknown);
    EXPECT_FALSE(shown(QStringLiteral("Payment successful")));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), paymentsBefore);
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    // With no payment accepted, no document number may be reported to the service either.
    EXPECT_TRUE(api.requestsTo(kUpdate).isEmpty());
    // The record keeps the link's reference as its transaction ID, there being no accepted
    // transaction. The stored message is cut to 250 characters counting the prefix, so the
    // expected text is joined first and cut afterwards.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Status || '|' || TransactionID || '|' || Message FROM SysInFlightRequests")),
        QStringList{QStringLiteral("S|REF-1|") + (kS2SUnknownInFlight + c.why).left(250)});
    EXPECT_TRUE(stayedOpen.isEmpty());
}

const QString kRef1 = QStringLiteral("REF-1");
const QString k4711 = QStringLiteral("4711");

// The amounts surround the 96.37 asked. One cent less is refused, and so is 96.374, which rounded
// to cents would be 9637 and look like a match. 1e308 would overflow a double when multiplied by
// 100, so it has to be refused without a usable cents value. Zero and the text NaN both count as
// no amount. In TheLinkTwice either entry would pass alone, but two transactions, 4711 and 4712,
// under one reference leave no sure choice.
INSTANTIATE_TEST_SUITE_P(
    Reply, ScanToPayUnmatched,
    ::testing::Values(
        UnmatchedCase{"AnotherLink",
                      {linkPaid(QStringLiteral("REF-2"), k4711, 96.37)},
                      kS2SOtherReference.arg(QStringLiteral("REF-2"), kRef1)},
        UnmatchedCase{"NoReference",
                      {linkPaid(QJsonValue::Undefined, k4711, 96.37)},
                      kS2SOtherReference.arg(QStringLiteral("(none)"), kRef1)},
        UnmatchedCase{"NoTransactionId", {linkPaid(kRef1, QJsonValue::Undefined, 96.37)}, kS2SNoTransactionId},
        UnmatchedCase{"MoreThanAsked",
                      {linkPaid(kRef1, k4711, 500)},
                      kS2SNotTheLinksAmount.arg(k4711, QStringLiteral("500.00"), QStringLiteral("96.37"))},
        UnmatchedCase{"LessThanAsked",
                      {linkPaid(kRef1, k4711, 96.36)},
                      kS2SNotTheLinksAmount.arg(k4711, QStringLiteral("96.36"), QStringLiteral("96.37"))},
        UnmatchedCase{"Huge",
                      {linkPaid(kRef1, k4711, 1e308)},
                      kS2SNotTheLinksAmount.arg(k4711, QStringLiteral("1e+308"), QStringLiteral("96.37"))},
        UnmatchedCase{"AFractionOfACentMore",
                      {linkPaid(kRef1, k4711, 96.374)},
                      kS2SNotWholeCents.arg(k4711, QStringLiteral("96.374"))},
        UnmatchedCase{"Negative",
                      {linkPaid(kRef1, k4711, -50)},
                      QStringLiteral("The amount of Shop2Shop payment 4711") + kAmountNegative},
        UnmatchedCase{"NotANumber", {linkPaid(kRef1, k4711, QStringLiteral("NaN"))}, kS2SNoAmount.arg(k4711)},
        UnmatchedCase{"Zero", {linkPaid(kRef1, k4711, 0)}, kS2SNoAmount.arg(k4711)},
        UnmatchedCase{"TheLinkTwice",
                      {linkPaid(kRef1, k4711, 96.37), linkPaid(kRef1, QStringLiteral("4712"), 96.37)},
                      kS2SReportedTwice.arg(QStringLiteral("payment reference REF-1"))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanToPay, ALinkPaymentAlreadyRecordedIsAnUnknownOutcome)
{
    // A stored sale already holds transaction 4711, so the reply below, though it fits the link in
    // reference and amount, would count the same money twice.
    SqlBatch batch;
    batch.add(SqlInsert(QStringLiteral("DOCPayments"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
                  .set(QStringLiteral("DocNo"), QStringLiteral("010000042"))
                  .set(QStringLiteral("PayCode"), QStringLiteral("WL"))
                  .set(QStringLiteral("CardType"), QStringLiteral("Shop2Shop"))
                  .set(QStringLiteral("CCTxanID"), 4711)
                  .set(QStringLiteral("Amount"), 96.37));
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37)));
    EXPECT_EQ(pay(96.37).xReturn, QStringLiteral("CANCEL"));
    // The reason names the document that holds the transaction, so the cashier can look it up.
    const QString why = kS2SAlreadyRecorded.arg(k4711, QStringLiteral("010000042"));
    EXPECT_EQ(lastMessage(), why + kS2SOutcomeUnknown);
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT Status || '|' || Message FROM SysInFlightRequests")),
              QStringList{QStringLiteral("S|") + kS2SUnknownInFlight + why});
}

TEST_F(ScanToPay, AnUnknownOutcomeIsSettledWhenTheConfirmationRecordsTheLinksPayment)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    // The payment comes without a transaction ID, which leaves the outcome unknown and one record
    // open for the second half of the test.
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply({linkPaid(kRef1, QJsonValue::Undefined, 96.37)})));
    ASSERT_EQ(pay(96.37).xReturn, QStringLiteral("CANCEL"));
    ASSERT_EQ(inFlight(), 1);

    // Now the service gives the same reference with its transaction ID, so the confirmation screen
    // can tie the payment to the open record.
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37, k4711, kRef1)));
    onScreen[QStringLiteral("frmWQM005TB")] = [this](QDialog& dialog) {
        auto* f = qobject_cast<TfrmWQM005TB*>(&dialog);
        ASSERT_TRUE(f);
        f->edTxnId->setText(QStringLiteral("4711"));
        f->btnPayNow->click();
        // The click only starts the request; the handler has to stay until the reply has closed
        // the screen.
        EXPECT_TRUE(sfgt_WaitUntil([&] { return !f->isVisible(); }));
    };
    TfrmWQM005TB confirm;
    confirm.xAmount = 96.37;
    ui::execModal(confirm);
    EXPECT_EQ(confirm.xReturn, QStringLiteral("OK"));
    // The row carries both the transaction typed in and the reference of the link from the first
    // attempt.
    EXPECT_EQ(walletRows(QStringLiteral("CCTxanID || '|' || CCUUID")), QStringList{QStringLiteral("4711|REF-1")});
    EXPECT_EQ(notApprovedInFlight(), 0);
    // One approved record and none open: the first attempt's record was settled, and no second one
    // was left beside it.
    EXPECT_EQ(approvedInFlight(), QStringList{k4711});
}

// Without a reference a later payment could not be matched to this link, so the code must not be
// shown to a customer at all.
TEST_F(ScanToPay, ALinkWithoutAReferenceIsNotShownNorWaitedFor)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply(QString())));
    const TWalletAnswer a = pay();
    EXPECT_EQ(a.xReturn, QString());
    EXPECT_EQ(lastMessage(), kS2SNoLinkReference);
    EXPECT_TRUE(qrText.isEmpty());
    EXPECT_TRUE(api.requestsTo(kPayments).isEmpty());
    // No customer could have paid a link that was not shown, so the record made before the request
    // is taken away again.
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(ScanToPay, ALinkNotMadeIsReportedWithNothingLeftInFlight)
{
    // An unreadable reply means there is no link to pay, so the attempt ends with an empty result
    // and not as an unknown outcome.
    api.script(kLink, FakeHttpAnswer::json("not json at all"));
    const TWalletAnswer a = pay();
    EXPECT_EQ(a.xReturn, QString());
    const ShownDialog* d = lastShown();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, QStringLiteral("Payment Error"));
    EXPECT_EQ(lastMessage(), QStringLiteral("GeneratePaymentLink: Failed to parse JSON response."));
    // The dialog also has to name the program and the routine it came from.
    EXPECT_EQ(d->program, QStringLiteral("WQM005TA"));
    EXPECT_EQ(d->routine, QStringLiteral("Payment Process"));
    EXPECT_EQ(api.requestsTo(kPayments).size(), 0);
    EXPECT_EQ(inFlight(), 0);
}

// The branch parameter as typed, and the seconds that must reach the service.
struct WaitParamCase {
    const char* branch124;
    const char* timeout;
};
class ScanToPayWaitParam : public ScanToPay, public ::testing::WithParamInterface<WaitParamCase> {};

TEST_P(ScanToPayWaitParam, TheServiceIsAskedToWaitTheBranchsSeconds)
{
    // Set before the screen opens, so that this attempt already uses it.
    setParam("BRANCH", 124, GetParam().branch124);
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::json(paidReply()));
    pay();
    ASSERT_EQ(api.requestsTo(kPayments).size(), 1);
    EXPECT_EQ(FakeSuiteApi::field(api.requestsTo(kPayments)[0], QStringLiteral("timeout")),
              QString::fromLatin1(GetParam().timeout));
}

// A blank value and one that is no number both fall back to 120 seconds. Spaces around a number
// are ignored, so 90 between blanks is sent as 90.
INSTANTIATE_TEST_SUITE_P(Branch124, ScanToPayWaitParam,
                         ::testing::Values(WaitParamCase{"", "120"}, WaitParamCase{"two minutes", "120"},
                                           WaitParamCase{" 90 ", "90"}));

// The rate changes what is shown and not what is charged: 185 appears as 10.00, a rate of 18.5,
// while the link is still asked for 185 times 100, or 18500 cents.
TEST_F(ScanToPay, AForeignCurrencyShowsTheBalanceByItsRateWhileTheCentsAreTheAmountAsked)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    // A reply with no payments ends the wait; this test looks at the labels and the link request
    // and not at the result.
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply({})));
    pay(185, QStringLiteral("USD"));
    EXPECT_EQ(shownCurrency, QStringLiteral(" USD "));
    EXPECT_EQ(shownAmount, QStringLiteral("10.00"));
    EXPECT_EQ(FakeSuiteApi::field(api.requestsTo(kLink).value(0), QStringLiteral("amount_cents")),
              QStringLiteral("18500"));
}

TEST_F(ScanToPay, ACurrencyWithoutNameOrRateClosesTheScreenWithNothingSent)
{
    SqlBatch batch;
    // EUR gets a name but no rate, so it passes the first lookup and stops at the second, while
    // XXX already stops at the name.
    batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                  .set(QStringLiteral("CCYCode"), QStringLiteral("EUR"))
                  .set(QStringLiteral("CCYName"), QStringLiteral("Euro")));
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    EXPECT_EQ(pay(10, QStringLiteral("XXX")).xReturn, QString());
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Error fetching name for currency \"XXX\": ")))
        << (lastMessage()).toStdString();
    EXPECT_EQ(pay(10, QStringLiteral("EUR")).xReturn, QString());
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Error fetching rate for currency \"EUR\": ")))
        << (lastMessage()).toStdString();
    // Both lookups come before the first request, so a currency that cannot be shown costs no
    // link.
    EXPECT_TRUE(api.peer.requests.isEmpty());
    EXPECT_TRUE(stayedOpen.isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(ScanToPay, ADebtorRefundIsRefusedBeforeAnythingIsSent)
{
    // Set on the document, while pay still gives the screen the type of a cash sale, so the
    // refusal has to come from the document's own type.
    CurrentDocument().Header.TxTp = QStringLiteral("DEBPMR");
    EXPECT_EQ(pay().xReturn, QString());
    EXPECT_EQ(lastMessage(), kS2SNotOnRefund);
    EXPECT_TRUE(api.peer.requests.isEmpty());
    EXPECT_EQ(inFlight(), 0);
}

// ---- the close box, CANCEL and the late reply ----

TEST_F(ScanToPay, ACancelWhileTheWaitIsHeldClosesAtOnceAndTheLateReplyShowsAndWritesNothing)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    // A held reply is kept back until the test releases it, which keeps the screen waiting for as
    // long as the steps below need.
    api.script(kPayments, FakeHttpAnswer::held(paidReply()));
    qsizetype dialogsAtCancel = -1;
    during = [&](TfrmWQM005TA& f) {
        // Once the reply is held, the wait request has arrived and the screen is known to have
        // shown its link.
        ASSERT_TRUE(sfgt_WaitUntil([&] { return api.peer.heldCount() == 1; }));
        EXPECT_TRUE(f.dxBarCode1->isVisible());
        EXPECT_EQ(f.lblReference->text(), QStringLiteral("REF-1"));
        EXPECT_EQ(f.lblMessage->text(), QStringLiteral("Waiting for payment confirmation..."));
        EXPECT_EQ(inFlight(), 1);
        // The close box and a cancel answered No leave it waiting.
        f.close();
        EXPECT_TRUE(f.isVisible());
        // Answers are queued before the key press, because the question is asked and answered
        // inside it.
        dialogs.answerNext(false);
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        dialogs.answerNext(true);
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(lastShown()->title, QStringLiteral("Cancel Payment"));
        EXPECT_EQ(lastMessage(), QStringLiteral("Are you sure you want to cancel this payment attempt?"));
        // The number of dialogs at this point is the mark against which the late reply is judged.
        dialogsAtCancel = sfg_DialogLog().size();
        // A confirmed cancel removes the in-flight record, so the log line checked next is where
        // the link's reference can still be found.
        EXPECT_EQ(inFlight(), 0);
        EXPECT_FALSE(Glob().AppLogLines.filter(QStringLiteral("cancelled: link reference REF-1")).isEmpty())
            << Glob().AppLogLines.join(u'\n').toStdString();
    };
    const TWalletAnswer a = pay();
    EXPECT_EQ(a.xReturn, QStringLiteral("CANCEL"));
    ASSERT_TRUE(worker);
    // The worker is still waiting on the held reply although the screen has gone, which is what
    // makes the next step a real late arrival.
    EXPECT_TRUE(worker->running());

    // The customer's payment arrives after the screen went.
    EXPECT_EQ(api.peer.releaseHeld(), 1);
    // The checks below prove nothing until the worker has dealt with the reply, so it must have
    // stopped first.
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !worker->running(); }));
    EXPECT_EQ(sfg_DialogLog().size(), dialogsAtCancel);
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(api.peer.requests.size(), 2);
    // Shows that the worker did read the payment; otherwise the missing dialog and row could just
    // mean that the reply never came.
    EXPECT_TRUE(worker->lastLog().last().contains(QStringLiteral("\"Succeeded\"")))
        << (worker->lastLog().last()).toStdString();
}

TEST_F(ScanToPay, ACancelWhileTheLinkIsMadeSendsNothingMore)
{
    api.script(kLink, FakeHttpAnswer::held(linkReply()));
    during = [&](TfrmWQM005TA& f) {
        ASSERT_TRUE(sfgt_WaitUntil([&] { return api.peer.heldCount() == 1; }));
        EXPECT_EQ(f.lblReference->text(), QStringLiteral("Generating payment..."));
        dialogs.answerNext(true);
        f.btnCancel->click();
        // Released after the cancel, so the link arrives for a screen that has already closed.
        api.peer.releaseHeld();
    };
    EXPECT_EQ(pay().xReturn, QStringLiteral("CANCEL"));
    ASSERT_TRUE(sfgt_WaitUntil([&] { return !worker->running(); }));
    // One request in all: the late link must not start a wait for its payment.
    EXPECT_EQ(api.peer.requests.size(), 1);
    EXPECT_EQ(inFlight(), 0);
}

// ---- paid and not recorded ----

TEST_F(ScanToPay, APaymentWhoseRowIsRefusedIsNotCountedAndStaysInFlightForTheConfirmation)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37, QStringLiteral("5150"))));
    {
        // Just inserts into the payment table are refused, so the in-flight record can still be
        // updated. The block ends the refusal before the second half of the test.
        RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << (refused.error()).toStdString();
        const TWalletAnswer a = pay();
        // Neither OK, as no row counts towards the sale, nor CANCEL, as the customer has paid.
        EXPECT_EQ(a.xReturn, QString());
    }
    const ShownDialog* d = lastShown();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, QStringLiteral("Payment Error"));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Failed to write payment record.\rThe customer has paid "
                                                        "(Shop2Shop transaction 5150)")))
        << lastMessage().toStdString();
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    // The record has moved on to status C and holds the transaction in place of the link's
    // reference. It has to be stored apart from the refused row, or it would have been lost with
    // it.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || '|' || TransactionID FROM SysInFlightRequests")),
              QStringList{QStringLiteral("C|5150")});

    // Once the database answers, the confirmation records it: one record, approved with the row.
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37, QStringLiteral("5150"))));
    onScreen[QStringLiteral("frmWQM005TB")] = [this](QDialog& dialog) {
        auto* f = qobject_cast<TfrmWQM005TB*>(&dialog);
        ASSERT_TRUE(f);
        f->edTxnId->setText(QStringLiteral("5150"));
        f->btnPayNow->click();
        EXPECT_TRUE(sfgt_WaitUntil([&] { return !f->isVisible(); }));
    };
    TfrmWQM005TB confirm;
    confirm.xAmount = 96.37;
    ui::execModal(confirm);
    EXPECT_EQ(confirm.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(walletRows(QStringLiteral("CCTxanID")), QStringList{QStringLiteral("5150")});
    EXPECT_EQ(notApprovedInFlight(), 0);
    // The list has a single entry, so the record left by the refused write was approved and not
    // doubled.
    EXPECT_EQ(approvedInFlight(), QStringList{QStringLiteral("5150")});
}

// ---- PRINT CODE ----

TEST_F(ScanToPay, PrintCodeSlipCarriesTheLinkAsAQRCodeAndTheReference)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    // Holding the reply keeps the screen open with its link shown while the slip is printed; the
    // empty list then ends the wait.
    api.script(kPayments, FakeHttpAnswer::held(paymentsReply({})));
    during = [&](TfrmWQM005TA& f) {
        ASSERT_TRUE(sfgt_WaitUntil([&] { return api.peer.heldCount() == 1; }));
        // Printing goes through the keyboard shortcut here and through the button in the next
        // test.
        QTest::keyClick(&f, Qt::Key_P, Qt::ControlModifier);
        api.peer.releaseHeld();
    };
    pay(96.37);
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    const EscPosSlip slip = sfgt_ReadEscPos(jobs[0]);
    EXPECT_TRUE(slip.error.isEmpty()) << (slip.error).toStdString();
    const QStringList lines = slip.lines();
    // The slip is 39 characters wide. The total line fills it exactly: 12 for the label, 17 blanks
    // and 10 for the amount set to the right.
    const QString dashes(39, QLatin1Char('-'));
    const QStringList expected{QString(),
                               dashes,
                               sfg_CentreText(QStringLiteral("SHOP2SHOP SNAP PAYMENT"), 27),
                               dashes,
                               sfg_CentreText(QStringLiteral("View amount and pay now"), 39),
                               sfg_CentreText(QStringLiteral("Scan with camera phone to pay"), 39),
                               QString(),
                               QString(),
                               sfg_CentreText(QStringLiteral("Payment Reference"), 39),
                               sfg_CentreText(QStringLiteral("REF-1"), 39),
                               dashes,
                               QStringLiteral("TOTAL AMOUNT") + QString(17, QLatin1Char(' ')) +
                                   QStringLiteral("     96.37"),
                               dashes,
                               QString(),
                               QString(),
                               QString(),
                               QString()};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(slip.count(QStringLiteral("cut")), 1);
    ASSERT_EQ(slip.images().size(), 1);
    const QString read = zbarRead(slip.images()[0]);
    // The text, the cut and the image count are checked before this point, so they still run where
    // the reader is missing; just the reading of the code is skipped.
    if (read.isNull())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    EXPECT_EQ(read.trimmed(), QStringLiteral("https://pay.shop2shop.invalid/p/REF-1"));
}

// The print button works before there is anything to pay. The slip must still come out as one job,
// with a blank reference and no code that reads as a link.
TEST_F(ScanToPay, PrintCodeBeforeTheLinkArrivesPrintsAnEmptyCodeAndReference)
{
    api.script(kLink, FakeHttpAnswer::held(linkReply()));
    during = [&](TfrmWQM005TA& f) {
        ASSERT_TRUE(sfgt_WaitUntil([&] { return api.peer.heldCount() == 1; }));
        // Pressed while the link's reply is still held, and before the cancel, as the button goes
        // with the screen.
        f.btnPrintQRCode->click();
        dialogs.answerNext(true);
        f.btnCancel->click();
    };
    pay(12.5);
    const QList<QByteArray> jobs = printer.settledJobs();
    ASSERT_EQ(jobs.size(), 1);
    const EscPosSlip slip = sfgt_ReadEscPos(jobs[0]);
    const QStringList lines = slip.lines();
    // The reference is printed on the line after this heading, so the heading is found first and
    // the next line has to be blank.
    const qsizetype at = lines.indexOf(sfg_CentreText(QStringLiteral("Payment Reference"), 39));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.value(at + 1).trimmed(), QString());
    // Whether or not the slip holds a picture, none may give a text when read.
    for (const QImage& image : slip.images())
        EXPECT_TRUE(zbarRead(image).trimmed().isEmpty());
}

// The screen's QR view is the link, as a phone's camera reads it.
TEST_F(ScanToPay, TheQRViewReadsBackAsTheLink)
{
    api.script(kLink, FakeHttpAnswer::json(linkReply()));
    api.script(kPayments, FakeHttpAnswer::held(paymentsReply({})));
    QImage view;
    during = [&](TfrmWQM005TA& f) {
        ASSERT_TRUE(sfgt_WaitUntil([&] { return api.peer.heldCount() == 1; }));
        // The picture is copied while the screen is open, and the reply is released afterwards so
        // that the screen can end.
        view = f.dxBarCode1->pixmap().toImage();
        api.peer.releaseHeld();
    };
    pay();
    // An empty picture fails here as a fault of the screen, before the skip for a missing reader
    // can hide it.
    ASSERT_FALSE(view.isNull());
    const QString read = zbarRead(view);
    if (read.isNull())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    EXPECT_EQ(read.trimmed(), QStringLiteral("https://pay.shop2shop.invalid/p/REF-1"));
}

} // namespace
