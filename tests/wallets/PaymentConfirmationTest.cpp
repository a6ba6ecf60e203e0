/*
 * Exercises the Shop2Shop payment confirmation screen against a scripted service and a test
 * database. An entered transaction id is looked up, the reply is judged against that id and the
 * balance due, a wallet row is written, and only then is the service told which document the
 * payment belongs to. The tests follow that order, checking at each stage what is stored, sent and
 * shown when it fails. The last group covers a paid sale that is never stored, including a till
 * killed in the middle of the update.
 */
#include "core/AmountRange.h"
#include "documents/SysTempFiles.h"
#include "support/RefusedWrites.h"
#include "wallets/KilledChild.h"
#include "wallets/Shop2ShopTestEnv.h"
#include "wallets/suiteapi/screens/WQM005TB.h"
#include "support/BesideTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

const QString kPayments = QStringLiteral("SHOP2SHOP/GET-PAYMENTS");
const QString kUpdate = QStringLiteral("SHOP2SHOP/UPDATE-PAYMENT-DOCNO");

// Opens the screen as a sale would and answers it from the handler. By default the handler enters
// `typed` and presses F10; a test that needs other steps sets `during`, which replaces both.
class Confirmation : public Shop2ShopDbTest {
protected:
    void SetUp() override
    {
        Shop2ShopDbTest::SetUp();
        if (HasFatalFailure())
            return;
        onScreen[QStringLiteral("frmWQM005TB")] = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM005TB*>(&d);
            ASSERT_TRUE(f);
            shownAmount = f->lblAmount->text();
            if (during) {
                during(*f);
            } else {
                f->edTxnId->setText(typed);
                QTest::keyClick(f, Qt::Key_F10);
            }
            // The lookup and update finish while events are being processed, so the handler waits
            // for the screen to close itself; one that never closes fails here.
            EXPECT_TRUE(sfgt_WaitUntil([&] { return !f->isVisible(); }));
        };
    }
    // Returns the outcome and amount the screen left behind. xReturn goes in as START, so a screen
    // that never sets it cannot be taken for one that answered with an empty string, which is an
    // outcome several tests expect.
    TWalletAnswer confirm(double amount = 96.37)
    {
        TfrmWQM005TB screen;
        screen.xAmount = amount;
        screen.xTxTp = QStringLiteral("POSCSH");
        screen.xReturn = QStringLiteral("START");
        ui::execModal(screen);
        return {screen.xReturn, screen.xAmount};
    }
    // When set, this runs instead of entering `typed` and pressing F10.
    std::function<void(TfrmWQM005TB&)> during;
    QString typed = QStringLiteral("4711");
    QString shownAmount;
};

// The paid amount, 90.5, differs on purpose from the 96.37 asked for: the screen shows 96.37, but
// the row and the returned amount must both be 90.5.
TEST_F(Confirmation, APaidPaymentIsRecordedAtItsPaidAmountAndTheServiceToldTheDocument)
{
    api.script(kPayments, FakeHttpAnswer::json(paidReply(90.5, QStringLiteral("4711"), QStringLiteral("REF-9"))));
    // Stays at -1 if no update is sent. The rows are counted as the update arrives, so 1 proves
    // that the row was written first and 0 would mean the service was told too early.
    int rowsAtUpdate = -1;
    api.onRequest = [&](const FakeHttpRequest& r) {
        if (FakeSuiteApi::pathOf(r) == kUpdate)
            rowsAtUpdate = int(walletRows(QStringLiteral("RecID")).size());
    };
    typed = QStringLiteral(" 4711 ");
    const TWalletAnswer a = confirm(96.37);
    ASSERT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 90.5);
    EXPECT_EQ(shownAmount, QStringLiteral("96.37"));
    ASSERT_EQ(api.peer.requests.size(), 2);
    const FakeHttpRequest lookup = api.peer.requests[0];
    EXPECT_EQ(lookup.method, QByteArray("GET"));
    // Typed with blanks, sent with them, encoded.
    EXPECT_EQ(FakeSuiteApi::rawQuery(lookup), QByteArray("txnid=%204711%20&shopcode=SHOP-77"));
    EXPECT_EQ(lookup.header("app-id"), QByteArray("BREVANT"));
    const FakeHttpRequest update = api.peer.requests[1];
    EXPECT_EQ(FakeSuiteApi::pathOf(update), kUpdate);
    // The id goes out here without the blanks that the lookup carried, and next to it go the
    // document, till, company and branch the payment is to be tied to.
    EXPECT_EQ(FakeSuiteApi::fields(update),
              (QList<QPair<QString, QString>>{{QStringLiteral("shopcode"), QStringLiteral("SHOP-77")},
                                              {QStringLiteral("txnid"), QStringLiteral("4711")},
                                              {QStringLiteral("base_txtp"), QStringLiteral("POSCSH")},
                                              {QStringLiteral("base_docno"), QStringLiteral("T0001")},
                                              {QStringLiteral("base_till"), QStringLiteral("01")},
                                              {QStringLiteral("base_co"), QStringLiteral("01")},
                                              {QStringLiteral("base_branch"), QStringLiteral("001")},
                                              {QStringLiteral("base_deviceid"), QStringLiteral("TILL-PC-01")}}));
    EXPECT_EQ(rowsAtUpdate, 1);
    // The row holds SHOP-77B although the requests carried SHOP-77, so a row filled from the
    // till's own shop code would fail here.
    EXPECT_EQ(walletRows(QStringLiteral("CheqNo || '|' || CardType || '|' || CCTxanID || '|' || CCUUID || '|' || "
                                        "CCMerchantID || '|' || CardName")),
              QStringList{QStringLiteral("4711|Shop2Shop|4711|REF-9|SHOP-77B|Thandi M")});
    EXPECT_DOUBLE_EQ(walletRows(QStringLiteral("Amount")).value(0).toDouble(), 90.5);
    EXPECT_TRUE(shown(QStringLiteral("Payment successful. Transaction completed and recorded.")));
}

// One reply to the lookup and its outcome. `row` stands for two things that must go together, a
// stored wallet row and an update sent to the service.
struct LookupCase {
    const char* name;
    int status;
    QByteArray body;
    const char* xReturn;
    const char* text;
    bool row;
};
// GoogleTest finds this by its name and signature; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class ConfirmationOutcome : public Confirmation, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ConfirmationOutcome, RecordsOnlyAPaidPaymentAndTellsTheRest)
{
    const LookupCase& c = GetParam();
    // The reason phrase matters because the cashier's message quotes it, as in "HTTP Error: 201 -
    // Created".
    api.script(kPayments, FakeHttpAnswer::json(c.body, c.status, c.status == 200 ? "OK" : "Created"));
    const TWalletAnswer a = confirm();
    EXPECT_EQ(a.xReturn, QString::fromLatin1(c.xReturn));
    EXPECT_TRUE(shown(QString::fromUtf8(c.text))) << (lastMessage()).toStdString();
    EXPECT_EQ(walletRows(QStringLiteral("RecID")).size(), c.row ? 1 : 0);
    EXPECT_EQ(api.requestsTo(kUpdate).size(), c.row ? 1 : 0);
    EXPECT_TRUE(stayedOpen.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, ConfirmationOutcome,
    ::testing::Values(
        LookupCase{"Created", 201, "{\"CODE\":\"0\"}", "CANCEL", "Error checking payment: HTTP Error: 201 - Created",
                   false},
        LookupCase{"NoCode", 200, "{\"RESULT\":[]}", "CANCEL", "Error checking payment: API Error: [-1] Unknown error",
                   false},
        LookupCase{"NoneFound", 200, "{\"CODE\":\"0\",\"RESULT\":[\"x\"]}", "CANCEL",
                   "Payment Timeout: A confirmation was not received. Please check your transaction history before "
                   "trying again.",
                   false},
        LookupCase{"TypedOneFailed", 200,
                   "{\"CODE\":\"0\",\"RESULT\":[{\"STATUS\":\"Failed\",\"TXANID\":\"4711\"},{\"STATUS\":\"Succeeded\","
                   "\"TXANID\":\"9\",\"AMOUNT\":5}]}",
                   "", "Payment Status: Failed. The payment was not successful. Please try again.", false},
        LookupCase{"Paid", 200, "{\"CODE\":0,\"RESULT\":[{\"STATUS\":\"succeeded\",\"TXANID\":\"4711\",\"AMOUNT\":5}]}",
                   "OK", "Payment successful. Transaction completed and recorded.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- judging the reply against the transaction typed and the balance due ----

struct BadReplyCase {
    const char* name;
    QJsonArray result;
    QString why; // what the cashier is told, before kS2SNothingRecorded
};
void PrintTo(const BadReplyCase& c, std::ostream* os) { *os << c.name; }

// Builds one succeeded payment. An undefined argument leaves its key out altogether, and taking
// QJsonValue lets a case send text such as "NaN" where a number belongs.
QJsonObject paidItem(const QJsonValue& txanid, const QJsonValue& amount)
{
    QJsonObject o{{QStringLiteral("STATUS"), QStringLiteral("Succeeded")},
                  {QStringLiteral("CREATEDBY"), QStringLiteral("Thandi M")},
                  {QStringLiteral("REFERENCE"), QStringLiteral("REF-1")}};
    if (!txanid.isUndefined())
        o.insert(QStringLiteral("TXANID"), txanid);
    if (!amount.isUndefined())
        o.insert(QStringLiteral("AMOUNT"), amount);
    return o;
}

class ConfirmationBadReply : public Confirmation, public ::testing::WithParamInterface<BadReplyCase> {};

// A refusal must leave no trace: the amount stays at 96.37, no payment row or in-flight record is
// left, the lookup is not repeated and no update goes out.
TEST_P(ConfirmationBadReply, IsRefusedWithItsReasonAndNothingIsWrittenOrSettled)
{
    const BadReplyCase& c = GetParam();
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply(c.result)));
    // Counts the whole payment table and not just the wallet rows, so a row written under another
    // kind would be noticed too.
    const int paymentsBefore = count(QStringLiteral("TempPayments"));
    const TWalletAnswer a = confirm(96.37);
    EXPECT_EQ(a.xReturn, QStringLiteral("CANCEL"));
    EXPECT_DOUBLE_EQ(a.xAmount, 96.37);
    const ShownDialog* d = lastShown();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, QStringLiteral("Payment Error"));
    EXPECT_EQ(lastMessage(), c.why + kS2SNothingRecorded);
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempPayments")), paymentsBefore);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_EQ(api.requestsTo(kPayments).size(), 1);
    EXPECT_TRUE(api.requestsTo(kUpdate).isEmpty());
    EXPECT_TRUE(stayedOpen.isEmpty());
}

const QString k4711 = QStringLiteral("4711");
const QString kAmountOf4711 = QStringLiteral("The amount of Shop2Shop payment 4711");

// The balance is 96.37, so 96.38 is already too much. 50.005 and 96.374 are refused for their
// fraction of a cent; 96.374 would round to the balance, but it is not rounded. Text, zero and a
// missing amount all count as no amount. Ids are compared whole, so 47110 does not match 4711, and
// an id of blanks counts as none. The same id twice is refused even though its first entry fits
// the balance exactly.
INSTANTIATE_TEST_SUITE_P(
    Reply, ConfirmationBadReply,
    ::testing::Values(
        BadReplyCase{"MoreThanTheBalance",
                     {paidItem(k4711, 500)},
                     kS2SAboveBalance.arg(k4711, QStringLiteral("500.00"), QStringLiteral("96.37"))},
        BadReplyCase{"ACentMoreThanTheBalance",
                     {paidItem(k4711, 96.38)},
                     kS2SAboveBalance.arg(k4711, QStringLiteral("96.38"), QStringLiteral("96.37"))},
        BadReplyCase{"Huge",
                     {paidItem(k4711, 1e308)},
                     kS2SAboveBalance.arg(k4711, QStringLiteral("1e+308"), QStringLiteral("96.37"))},
        BadReplyCase{"Negative", {paidItem(k4711, -50)}, kAmountOf4711 + kAmountNegative},
        BadReplyCase{
            "APartPaymentOffACent", {paidItem(k4711, 50.005)}, kS2SNotWholeCents.arg(k4711, QStringLiteral("50.005"))},
        BadReplyCase{"TheBalanceAndAFractionOfACent",
                     {paidItem(k4711, 96.374)},
                     kS2SNotWholeCents.arg(k4711, QStringLiteral("96.374"))},
        BadReplyCase{"NotANumber", {paidItem(k4711, QStringLiteral("NaN"))}, kS2SNoAmount.arg(k4711)},
        BadReplyCase{"Zero", {paidItem(k4711, 0)}, kS2SNoAmount.arg(k4711)},
        BadReplyCase{"NoAmount", {paidItem(k4711, QJsonValue::Undefined)}, kS2SNoAmount.arg(k4711)},
        BadReplyCase{"AnotherTransaction",
                     {paidItem(QStringLiteral("9999"), 96.37)},
                     kS2SOtherTransaction.arg(QStringLiteral("9999"), k4711)},
        BadReplyCase{"OthersOnly",
                     {paidItem(QStringLiteral("9999"), 96.37), paidItem(QStringLiteral("47110"), 1)},
                     kS2SOtherTransaction.arg(QStringLiteral("9999, 47110"), k4711)},
        BadReplyCase{"NoTransactionId", {paidItem(QJsonValue::Undefined, 96.37)}, kS2SNoTransactionId},
        BadReplyCase{"AnEmptyTransactionId", {paidItem(QStringLiteral("  "), 96.37)}, kS2SNoTransactionId},
        BadReplyCase{"TheTransactionTwice",
                     {paidItem(k4711, 96.37), paidItem(k4711, 10)},
                     kS2SReportedTwice.arg(QStringLiteral("transaction 4711"))}),
    [](const auto& info) { return std::string(info.param.name); });

// The typed id sits in the middle, so taking the first or last entry would fail. The 500 of
// payment 9999 is over the balance, yet it does not spoil the reply, because only the typed
// payment is judged.
TEST_F(Confirmation, TheTypedTransactionAmongOthersIsTheOneRecordedAndSettled)
{
    api.script(kPayments,
               FakeHttpAnswer::json(paymentsReply({paidItem(QStringLiteral("9999"), 500), paidItem(k4711, 96.37),
                                                   paidItem(QStringLiteral("12"), 1)})));
    const TWalletAnswer a = confirm(96.37);
    ASSERT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 96.37);
    EXPECT_EQ(walletRows(QStringLiteral("CheqNo || '|' || CCTxanID")), QStringList{QStringLiteral("4711|4711")});
    EXPECT_DOUBLE_EQ(walletRows(QStringLiteral("Amount")).value(0).toDouble(), 96.37);
    const QList<FakeHttpRequest> updates = api.requestsTo(kUpdate);
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(FakeSuiteApi::field(updates[0], QStringLiteral("txnid")), k4711);
    EXPECT_EQ(FakeSuiteApi::field(updates[0], QStringLiteral("base_docno")), QStringLiteral("T0001"));
    EXPECT_TRUE(shown(QStringLiteral("Payment successful. Transaction completed and recorded.")));
}

// The limit includes the balance itself: 96.37 against 96.37 is taken, where one cent more is
// refused.
TEST_F(Confirmation, TheWholeBalanceDueIsTaken)
{
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply({paidItem(k4711, 96.37)})));
    ASSERT_EQ(confirm(96.37).xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(walletRows(QStringLiteral("Amount")).value(0).toDouble(), 96.37);
    EXPECT_EQ(FakeSuiteApi::field(api.requestsTo(kUpdate).value(0), QStringLiteral("txnid")), k4711);
}

// ---- claiming a payment ----

TEST_F(Confirmation, AnEmptyTransactionIdIsRefusedBeforeAnyRequest)
{
    // Captured while the screen is up, since by the time confirm returns it has closed.
    bool stillOpen = false;
    during = [&](TfrmWQM005TB& f) {
        f.edTxnId->setText(QStringLiteral("   "));
        f.btnPayNow->click();
        stillOpen = f.isVisible() && f.btnPayNow->isEnabled();
        // The answer is queued before Cancel is clicked, so that it is ready when the click needs
        // it.
        dialogs.answerNext(true);
        f.btnCancel->click();
    };
    EXPECT_EQ(confirm().xReturn, QStringLiteral("CANCEL"));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(shown(kS2SEnterTransactionId));
    EXPECT_TRUE(api.peer.requests.isEmpty());
}

// The first sale's row is still in the table when T0002 enters the same id. The refusal names
// T0001 as the holder, and the service gets no second update.
TEST_F(Confirmation, ThePaymentOfOneSaleCannotPayASecond)
{
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37)));
    ASSERT_EQ(confirm().xReturn, QStringLiteral("OK"));
    // The next sale at this till, and the same id again.
    CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
    CurrentDocument().Header.DocNo = QStringLiteral("T0002");
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37)));
    EXPECT_EQ(confirm().xReturn, QString());
    EXPECT_EQ(lastMessage(), kS2SAlreadyRecorded.arg(QStringLiteral("4711"), QStringLiteral("T0001")));
    EXPECT_EQ(walletRows(QStringLiteral("DocNo")), QStringList{QStringLiteral("T0001")});
    EXPECT_EQ(api.requestsTo(kUpdate).size(), 1);
}

TEST_F(Confirmation, APaymentStoredWithAnEarlierDocumentIsRefused)
{
    // The earlier document is planted straight into the stored payments, with the id as a number
    // and no reference. The reply carries the reference OTHER, so the refusal can only rest on the
    // transaction id.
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
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37, QStringLiteral("4711"), QStringLiteral("OTHER"))));
    EXPECT_EQ(confirm().xReturn, QString());
    EXPECT_EQ(lastMessage(), kS2SAlreadyRecorded.arg(QStringLiteral("4711"), QStringLiteral("010000042")));
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
}

// Nothing about this payment is stored at the till. The refusal comes from the document number in
// the service's reply, which is not the current T0001.
TEST_F(Confirmation, APaymentSettledToAnotherDocumentIsRefused)
{
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply(
                              QJsonArray{payment(QStringLiteral("Succeeded"), QStringLiteral("4711"), 96.37,
                                                 QStringLiteral("REF-1"), QStringLiteral("010000099"))})));
    EXPECT_EQ(confirm().xReturn, QString());
    EXPECT_EQ(lastMessage(), kS2SSettledElsewhere.arg(QStringLiteral("4711"), QStringLiteral("010000099")));
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_TRUE(api.requestsTo(kUpdate).isEmpty());
}

// The counterpart of the test above: a payment the service already ties to T0001 is no conflict
// when T0001 is the sale being paid.
TEST_F(Confirmation, APaymentSettledToThisDocumentIsTaken)
{
    api.script(kPayments, FakeHttpAnswer::json(paymentsReply(
                              QJsonArray{payment(QStringLiteral("Succeeded"), QStringLiteral("4711"), 96.37,
                                                 QStringLiteral("REF-1"), QStringLiteral("T0001"))})));
    EXPECT_EQ(confirm().xReturn, QStringLiteral("OK"));
}

// The money has been taken and the row is stored, so a failed update must not undo the sale. The
// outcome stays OK, and the cashier gets the service's code and text to pass on to support.
TEST_F(Confirmation, AnUpdateRefusedAfterTheRowWasWrittenKeepsTheRow)
{
    api.script(kPayments, FakeHttpAnswer::json(paidReply()));
    api.script(kUpdate, FakeHttpAnswer::json("{\"CODE\":\"17\",\"MESSAGE\":\"document locked\"}"));
    const TWalletAnswer a = confirm();
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_EQ(lastMessage(),
              QStringLiteral("Payment OK, Update Failed: The payment was successful, but updating the transaction "
                             "document failed. Error: API Error: [17] document locked. Please contact support with "
                             "this message."));
    EXPECT_EQ(walletRows(QStringLiteral("RecID")).size(), 1);
}

// With the insert failing, the payment must not count towards the sale. No update may follow
// either, as the service would then tie the payment to a document that has no row for it.
TEST_F(Confirmation, ARowRefusedIsNotCountedAndNoUpdateIsSent)
{
    api.script(kPayments, FakeHttpAnswer::json(paidReply()));
    RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
    // Without this check, a block that never took hold would show up only as a puzzling OK further
    // down.
    ASSERT_TRUE(refused.isActive()) << (refused.error()).toStdString();
    EXPECT_EQ(confirm().xReturn, QString());
    EXPECT_TRUE(lastMessage().startsWith(
        QStringLiteral("Payment OK, Save Failed: The payment was successful, but it failed to save locally.")));
    EXPECT_TRUE(api.requestsTo(kUpdate).isEmpty());
}

TEST_F(Confirmation, ASecondPayNowWhileTheLookupRunsDoesNothing)
{
    // The held reply keeps the lookup running until releaseHeld, which gives the test time to
    // press everything again.
    api.script(kPayments, FakeHttpAnswer::held(paidReply()));
    during = [&](TfrmWQM005TB& f) {
        f.edTxnId->setText(QStringLiteral("4711"));
        f.btnPayNow->click();
        // Waits until the request has reached the service, so the presses below fall within the
        // lookup and not before it.
        ASSERT_TRUE(sfgt_WaitUntil([&] { return api.peer.heldCount() == 1; }));
        EXPECT_FALSE(f.btnPayNow->isEnabled());
        QTest::keyClick(&f, Qt::Key_F10);
        f.btnPayNow->click();
        f.close(); // the close box does nothing while it runs
        EXPECT_TRUE(f.isVisible());
        // Has to come last: the screen refuses to close while the lookup runs, and the handler
        // then waits for it to close.
        api.peer.releaseHeld();
    };
    EXPECT_EQ(confirm().xReturn, QStringLiteral("OK"));
    EXPECT_EQ(api.requestsTo(kPayments).size(), 1);
    EXPECT_EQ(walletRows(QStringLiteral("RecID")).size(), 1);
}

TEST_F(Confirmation, ADebtorRefundIsRefusedBeforeAnythingIsSent)
{
    CurrentDocument().Header.TxTp = QStringLiteral("DEBPMR");
    // An empty step, but not an unset one: it stops the handler from entering an id, so the screen
    // has to refuse and close by itself.
    during = [](TfrmWQM005TB&) {};
    EXPECT_EQ(confirm().xReturn, QString());
    EXPECT_EQ(lastMessage(), kS2SNotOnRefund);
    EXPECT_TRUE(api.peer.requests.isEmpty());
}

} // namespace

namespace {

// A Shop2Shop payment of a sale that is then not stored: Shop2Shop has no reversal, so the
// emptying keeps it on record as paid and says so, and the sale rung again takes it up once.
class Shop2ShopOfAnUnstoredSale : public Confirmation {
protected:
    void SetUp() override
    {
        Confirmation::SetUp();
        if (HasFatalFailure())
            return;
        // Registers the settling of approved payments for this kind of in-flight record, which the
        // emptying in expectKeptAndTakenUpOnce relies on.
        sfg_SetInFlightSettler(kS2SInFlightKind, [] { sws_SettleApproved(); });
    }
    void TearDown() override
    {
        // Unregistered before the base TearDown, so it cannot be called once the fixture beneath
        // it is gone.
        sfg_SetInFlightSettler(kS2SInFlightKind, nullptr);
        Confirmation::TearDown();
    }
    // Gives each in-flight record as status, document and transaction id, oldest first. "A T0001
    // 4711" is a payment approved within sale T0001; the status turns to C when that sale is
    // emptied and the payment is kept.
    QStringList records()
    {
        return column(QStringLiteral(
            "SELECT Status || ' ' || TempDocNo || ' ' || TransactionID FROM SysInFlightRequests ORDER BY RecID"));
    }
    // The next sale start empties T0001 and keeps its payment 4711 on record as paid, saying so;
    // the sale rung again (T0002) takes it up once, and a third sale cannot.
    void expectKeptAndTakenUpOnce()
    {
        // Old messages are dropped so that the check for the kept notice can only match one shown
        // by the emptying.
        sfg_ClearDialogLog();
        // The till moves on to T0002 before the tables are emptied, yet the kept record must still
        // name T0001, the sale that was paid.
        CurrentDocument().Header.TempDocNo = CurrentDocument().Header.DocNo = QStringLiteral("T0002");
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
        EXPECT_EQ(records(), QStringList{QStringLiteral("C T0001 4711")});
        EXPECT_TRUE(shown(kS2SUnstoredKept.arg(QStringLiteral("96.37"), QStringLiteral("4711"))))
            << lastMessage().toStdString();

        // The service now names the sale that was not stored; the sale rung again takes it up.
        api.script(kPayments, FakeHttpAnswer::json(paymentsReply(
                                  QJsonArray{payment(QStringLiteral("Succeeded"), QStringLiteral("4711"), 96.37,
                                                     QStringLiteral("REF-9"), QStringLiteral("T0001"))})));
        // The service names T0001 while the sale is T0002, which would normally be refused as
        // settled elsewhere. It is accepted here because the till holds its own kept record of
        // 4711 for T0001.
        ASSERT_EQ(confirm().xReturn, QStringLiteral("OK")) << lastMessage().toStdString();
        EXPECT_EQ(walletRows(QStringLiteral("DocNo")), QStringList{QStringLiteral("T0002")});
        // Still a single record: the kept one has moved from C T0001 to A T0002, and no second one
        // was added beside it.
        EXPECT_EQ(records(), QStringList{QStringLiteral("A T0002 4711")});

        // A third sale cannot take it again.
        CurrentDocument().Header.TempDocNo = CurrentDocument().Header.DocNo = QStringLiteral("T0003");
        api.script(kPayments, FakeHttpAnswer::json(paymentsReply(
                                  QJsonArray{payment(QStringLiteral("Succeeded"), QStringLiteral("4711"), 96.37,
                                                     QStringLiteral("REF-9"), QStringLiteral("T0002"))})));
        // This time the record is in use by T0002 and no longer waiting to be taken up, so the
        // mismatch between T0002 and T0003 is refused.
        EXPECT_NE(confirm().xReturn, QStringLiteral("OK"));
        EXPECT_EQ(lastMessage(), kS2SSettledElsewhere.arg(QStringLiteral("4711"), QStringLiteral("T0002")));
    }
};

TEST_F(Shop2ShopOfAnUnstoredSale, IsKeptOnRecordAsPaidAndTakenUpByTheSaleRungAgain)
{
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37, QStringLiteral("4711"), QStringLiteral("REF-9"))));
    ASSERT_EQ(confirm().xReturn, QStringLiteral("OK"));
    // The starting point the shared steps need: one approved record, still tied to the first sale.
    EXPECT_EQ(records(), QStringList{QStringLiteral("A T0001 4711")});
    expectKeptAndTakenUpOnce();
}

// A till killed at the tender once the payment was confirmed and recorded, while it reports
// the payment settled to the service: after the restart the next sale start keeps it on
// record as paid, says so, and the sale rung again takes it up once.
TEST_F(Shop2ShopOfAnUnstoredSale, AfterAKillAtTheTenderIsKeptAndTakenUpOnce)
{
    api.script(kPayments, FakeHttpAnswer::json(paidReply(96.37, QStringLiteral("4711"), QStringLiteral("REF-9"))));
    // The screen runs in a separate process, so that it can be killed outright while the scripted
    // service and the checks live on in this one.
    QProcess child;
    int recordedAtUpdate = -1;
    api.onRequest = [&](const FakeHttpRequest& r) {
        // Acts only on the first update. Lookups pass through, and later updates find
        // recordedAtUpdate already set.
        if (FakeSuiteApi::pathOf(r) != kUpdate || recordedAtUpdate >= 0)
            return;
        // Counted from this process, so the row must already be in the database and not merely in
        // the child's memory.
        recordedAtUpdate = int(walletRows(QStringLiteral("RecID")).size());
        child.kill();
        // Waits for the child to be gone before the handler returns, so that it cannot act on an
        // answer to its update.
        child.waitForFinished(10000);
    };
    // Points the child at this test's database and scripted service, with the same amount and
    // transaction id as the test without a kill.
    const QStringList arguments =
        childDatabaseArguments(programFolder()) +
        QStringList{QStringLiteral("ca=") + Glob().CardAuthorityFile, QStringLiteral("api=") + api.baseUrl(),
                    QStringLiteral("amount=96.37"), QStringLiteral("txanid=4711")};
    ASSERT_TRUE(
        runUntilKilled(child, till::test::sfgt_BesideTest(QStringLiteral(TILL_SHOP2SHOP_CONFIRM_CHILD)), arguments));
    // The child's part is over; the confirmations in the shared steps send updates of their own,
    // which need no interception.
    api.onRequest = nullptr;

    // Confirmed and recorded before the kill: its row in the sale, its record approved.
    EXPECT_EQ(recordedAtUpdate, 1);
    EXPECT_EQ(walletRows(QStringLiteral("DocNo")), QStringList{QStringLiteral("T0001")});
    EXPECT_EQ(records(), QStringList{QStringLiteral("A T0001 4711")});
    expectKeptAndTakenUpOnce();
}

} // namespace
