// An approved card payment stays on record until its sale is stored; emptying the working
// tables before that reverses it; the next card screen leaves the open sale's approvals alone.
#include "core/InFlight.h"
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SaleTestEnv.h"
#include "support/FakeHttpPeer.h"
#include "support/RefusedWrites.h"
#include "tender/card/CardPaymentDriver.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace till;
using namespace till::test;

namespace {

// Every test here pays through the one fake peer and reads the result back from its request list
// and from SysInFlightRequests. SaleTest sets up first, because the parameters, working tables and
// globals used below belong to it.
class CardSettlement : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the setup would go on with a half-built environment.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(peer.listenHttp());
        // Every card request is approved for what it asked.
        peer.rewrite = [](const FakeHttpRequest& r, const QByteArray& body) {
            // Fills a canned body from the request being answered, so that an approval carries the
            // reference and amount of its own payment. A field missing from the request becomes an
            // empty string, or 0 for the amount.
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            return QByteArray(body)
                .replace("@reference@", o.value(QStringLiteral("reference")).toString().toUtf8())
                .replace("@amount@", QByteArray::number(o.value(QStringLiteral("amount")).toInteger()));
        };
        SysGlobals& g = Glob();
        g.CardTerminal.Issuer = QStringLiteral("TJ");
        g.CardTerminal.Status = QStringLiteral("Y");
        g.CardTerminal.DeviceID = QStringLiteral("PED-03");
        g.CardTerminal.HostAddress = peer.baseUrl();
        g.TempPath = programFolder() + QStringLiteral("Temp/");
        setParam(QStringLiteral("BRANCH"), 124, QStringLiteral("5"));
        setParam(QStringLiteral("CO"), 32, QStringLiteral("ZAR"));
        tender_InstallCardSettlement();
    }
    void TearDown() override
    {
        // The settler is set through a free function and outlives the fixture. It is taken out
        // before the base teardown, so that nothing run later reaches it.
        sfg_SetInFlightSettler(nullptr);
        SaleTest::TearDown();
    }

    // A sale of 50.00 in the working tables, 20.00 of it in cash.
    void openSaleWithCash(const QString& tempDocNo)
    {
        startSale(QStringLiteral("POSCSH"), tempDocNo);
        writeHeader();
        // Two at 25 make the 50.00; the 20.00 in cash then leaves 30.00 open, which the tests pay
        // as one card payment of 30 or as 10 and 20.
        addLine({QStringLiteral("A1"), 2, 25});
        addPayment(QStringLiteral("CA"), 20);
        ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    }

    // A card payment through the driver, answered by what the peer holds.
    QString payByCard(double amount)
    {
        // Each call builds its own driver and goes through FormShow again, as a newly opened card
        // screen does. That opening matters: it is where requests left on record are looked at.
        TCardPaymentDriver driver;
        driver.xTxTp = QStringLiteral("POSCSH");
        driver.xAmount = amount;
        driver.reversalGapMs = 1;
        EXPECT_TRUE(driver.FormShow());
        driver.PayNow(0);
        // Only an OK counts towards the header. Payments of 10 and 20 add up to 30 in CreditCards,
        // which with the 20.00 cash covers the sale.
        if (driver.xReturn == QLatin1String("OK"))
            CurrentDocument().Header.CreditCards += amount;
        return driver.xReturn;
    }

    QStringList paths() const
    {
        QStringList out;
        for (const FakeHttpRequest& r : peer.requests)
            out << QString::fromLatin1(r.path);
        return out;
    }
    QString field(int request, const char* name) const
    {
        // An index past the end yields a default request and so an empty string, not a crash. Two
        // absent fields would compare equal, which is why the tests also check the paths or the
        // number of requests.
        return QJsonDocument::fromJson(peer.requests.value(request).body)
            .object()
            .value(QLatin1String(name))
            .toString();
    }
    QStringList inFlight()
    {
        // One text for each request, status first, such as "A 0300000042". Ordering by RecID keeps
        // the comparison with a fixed list stable when a sale has several.
        return column(QStringLiteral("SELECT Status || ' ' || TempDocNo FROM SysInFlightRequests ORDER BY RecID"));
    }

    FakeHttpPeer peer;
};

// Not valid JSON until the peer has rewritten it: @amount@ stands without quotes so that it
// becomes a number.
const QByteArray kApproved = R"({"response_code":"00","amount":@amount@,"reference":"@reference@","tran":"10"})";
const QByteArray kReversed = R"({"response_code":"00","reference":"@reference@"})";

TEST_F(CardSettlement, AnApprovalStaysOnRecordUntilItsSaleIsStoredAndGoesWithThatCommit)
{
    openSaleWithCash(QStringLiteral("0300000042"));
    peer.answers << FakeHttpAnswer::json(kApproved);
    ASSERT_EQ(payByCard(30), QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(inFlight(), QStringList{QStringLiteral("A 0300000042")});
    ASSERT_TRUE(st_UpdateHeaderTotals());

    // A refused completion keeps it on record with the working rows.
    {
        // The refusal lasts as long as this object, hence the inner block: the same sale can be
        // completed once it has ended.
        RefusedWrites refused(db(), QStringLiteral("DOCPayments"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        EXPECT_FALSE(scd_CompleteDocument(QStringLiteral("S0001"), SqlBatch(), false));
        EXPECT_EQ(inFlight(), QStringList{QStringLiteral("A 0300000042")});
    }
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0002"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(inFlight(), QStringList());
    // CCUUID holds the reference sent to the card host, which ties the stored row to its request.
    // S0001 must not show up, as that completion was refused.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo || ' ' || CCUUID FROM DOCPayments WHERE PayCode = 'CR'")),
              QStringList{QStringLiteral("S0002 ") + field(0, "reference")});
    EXPECT_EQ(paths(), QStringList{QStringLiteral("/card")});
}

// Emptying the working tables of a sale that is never stored reverses its approvals first,
// whichever emptying it is.
struct Emptying {
    const char* name;
    // Passed as the first two arguments of st_Clear_TempTables, "Y" or "N"; the third argument is
    // "Y" in each case.
    const char* header;
    const char* details;
};
class EmptyingTheWorkingTables : public CardSettlement, public ::testing::WithParamInterface<Emptying> {};

TEST_P(EmptyingTheWorkingTables, ReversesTheSalesApprovalsBeforeTheRowsGo)
{
    openSaleWithCash(QStringLiteral("0300000042"));
    peer.answers << FakeHttpAnswer::json(kApproved);
    ASSERT_EQ(payByCard(30), QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
    // Stays at -1 if no reversal arrives, so that case cannot be mistaken for a reversal that
    // found an empty table.
    int paymentsAtReversal = -1;
    peer.onRequest = [&](const FakeHttpRequest& r) {
        if (r.path == "/reverse")
            paymentsAtReversal = count(QStringLiteral("TempPayments"));
    };
    peer.answers << FakeHttpAnswer::json(kReversed);
    // A new sale starts on another working number: the approval is found by the till's rows.
    CurrentDocument().Header.TempDocNo = QStringLiteral("0300000043");
    st_Clear_TempTables(QLatin1String(GetParam().header), QLatin1String(GetParam().details), QStringLiteral("Y"));
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/card"), QStringLiteral("/reverse")}));
    EXPECT_EQ(field(1, "original_reference"), field(0, "reference"));
    // The cash row and the card row were both still there when the reversal reached the peer. A
    // count of 0 would mean the rows had gone first, and with them the sale the approval belongs
    // to.
    EXPECT_EQ(paymentsAtReversal, 2);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), QStringList());
    ASSERT_NE(ScriptedDialogs::last(QStringLiteral("TfrmCMN002")), nullptr);
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN002"))->message.contains(field(0, "reference")));
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyingTheWorkingTables,
                         ::testing::Values(Emptying{"Everything", "Y", "Y"}, Emptying{"HeaderAndPayments", "Y", "N"},
                                           Emptying{"PaymentsOnly", "N", "N"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardSettlement, AnUnconfirmedReversalKeepsTheApprovalOnRecordForTheNextCardScreen)
{
    openSaleWithCash(QStringLiteral("0300000042"));
    peer.answers << FakeHttpAnswer::json(kApproved);
    ASSERT_EQ(payByCard(30), QStringLiteral("OK"));
    // One answer for each of three reversal attempts, none of which confirms it. The rows still
    // go, but the request stays with status R.
    for (int i = 0; i < 3; ++i)
        peer.answers << FakeHttpAnswer::json(R"({"response_code":"96"})");
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{QStringLiteral("R")});
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);

    // The next sale's card screen reverses it before its own payment.
    openSaleWithCash(QStringLiteral("0300000043"));
    // Answers are used in order, and the left-over reversal goes out before the new payment, so
    // its answer has to be queued first.
    peer.answers << FakeHttpAnswer::json(kReversed) << FakeHttpAnswer::json(kApproved);
    ASSERT_EQ(payByCard(30), QStringLiteral("OK"));
    // One payment, three failed reversals, then one reversal and one payment make six; the last
    // two therefore start at index 4.
    ASSERT_EQ(peer.requests.size(), 6);
    EXPECT_EQ(paths().mid(4), (QStringList{QStringLiteral("/reverse"), QStringLiteral("/card")}));
    EXPECT_EQ(field(4, "original_reference"), field(0, "reference"));
    EXPECT_EQ(inFlight(), QStringList{QStringLiteral("A 0300000043")});
}

// The second card screen opens while the first approval is still on record with status A. Both
// belong to the same working number, so it must not be taken for a left-over and reversed.
TEST_F(CardSettlement, ASecondCardPaymentLeavesTheSalesFirstApprovalAlone)
{
    openSaleWithCash(QStringLiteral("0300000042"));
    peer.answers << FakeHttpAnswer::json(kApproved) << FakeHttpAnswer::json(kApproved);
    ASSERT_EQ(payByCard(10), QStringLiteral("OK"));
    ASSERT_EQ(payByCard(20), QStringLiteral("OK"));
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/card"), QStringLiteral("/card")}));
    EXPECT_EQ(inFlight(), (QStringList{QStringLiteral("A 0300000042"), QStringLiteral("A 0300000042")}));
    ASSERT_TRUE(st_UpdateHeaderTotals());
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0003"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(inFlight(), QStringList());
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM DOCPayments WHERE PayCode = 'CR'")), 2);
}

TEST_F(CardSettlement, AnotherTillsApprovalIsNeitherReversedNorClearedHere)
{
    openSaleWithCash(QStringLiteral("0300000042"));
    peer.answers << FakeHttpAnswer::json(kApproved);
    ASSERT_EQ(payByCard(30), QStringLiteral("OK"));
    // Moves the only recorded request to till 04. Clearing the tables on this till must then send
    // nothing and leave the row at status A.
    exec(QStringLiteral("UPDATE SysInFlightRequests SET TillNo = ?"), {QStringLiteral("04")});
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_EQ(paths(), QStringList{QStringLiteral("/card")});
    EXPECT_EQ(inFlight(), QStringList{QStringLiteral("A 0300000042")});
}

// A card client without a reversal (the bank's SOAP switch): what the till knows is said, an
// approval as an approval, a request only sent as one whose outcome was never recorded.
struct NoReversalCase {
    const char* name;
    const char* status;
    const char* told;
    const char* notTold;
};
class CardWithoutReversal : public CardSettlement, public ::testing::WithParamInterface<NoReversalCase> {};

TEST_P(CardWithoutReversal, SaysWhatTheTillKnowsOfIt)
{
    // The terminal's issuer is switched to match the record written below, which no real request
    // stands behind.
    Glob().CardTerminal.Issuer = QStringLiteral("FNB");
    TInFlightRequest r;
    r.Kind = QStringLiteral("CARD");
    r.Issuer = QStringLiteral("FNB");
    r.Reference = QStringLiteral("FNB-000042");
    r.TxTp = QStringLiteral("POSCSH");
    r.TempDocNo = QStringLiteral("0300000041");
    r.Amount = 30;
    r.Status = QLatin1String(GetParam().status);
    ASSERT_TRUE(sfg_RecordInFlight(r)) << Glob().LastErrorText.toStdString();
    sfg_ClearDialogLog();
    // The next card screen opens.
    TCardPaymentDriver driver;
    driver.xTxTp = QStringLiteral("POSCSH");
    driver.xAmount = 10;
    ASSERT_TRUE(driver.FormShow());
    QString said;
    // Joins the messages of all dialogs, so the expected text may come in any of them while the
    // other wording must appear in none.
    for (const ShownDialog& d : sfg_DialogLog())
        said += d.message;
    EXPECT_TRUE(said.contains(QLatin1String(GetParam().told))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String(GetParam().notTold))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("FNB-000042")));
    EXPECT_TRUE(peer.requests.isEmpty());
    EXPECT_EQ(inFlight().size(), 1) << "kept on record";
}

INSTANTIATE_TEST_SUITE_P(Cases, CardWithoutReversal,
                         ::testing::Values(NoReversalCase{"Approved", "A",
                                                          "was approved for a sale that was not completed",
                                                          "never recorded"},
                                           NoReversalCase{"OnlySent", "S", "outcome was never recorded", "approved"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
