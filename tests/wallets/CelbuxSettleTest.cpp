// Every Celbux move (sale payment, refund, withdrawal, deposit) through the real client against
// the fake service: a reply that does not answer the request is refused and released, and a
// confirmation whose reply is lost is settled as the service says, so the service's account and
// the till agree.
#include "CelbuxTillTestEnv.h"
#include "core/InFlight.h"
#include "wallets/wallet/CelbuxDeposit.h"
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "support/FakeHttpPeer.h"
#include "tender/TenderPayments.h"
#include "tender/card/CardPaymentDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "wallets/wallet/CelbuxWithdrawal.h"

#include <QJsonValue>

using namespace till;
using namespace till::test;

namespace {

// The value picks the call and the transaction type in move() and the table in stored(). Both
// refund values go through ProcessRefund and differ in the letter and number passed and in the
// service path.
enum class Op { Pay, RefundByTransaction, RefundByVoucher, Withdraw, Deposit };

// One row per move. The name becomes part of the generated test name, so it has to be unique in
// the table and hold only letters, digits or underscores.
struct OpCase {
    const char* name;
    Op op;
    const char* path; // the move's path at the service
};

// The order matters: CelbuxUnstoredSale picks entries 0 to 2 as the moves that belong to a sale. A
// new entry goes after those, or that selection has to change with it.
const OpCase kOps[] = {{"Pay", Op::Pay, "pay"},
                       {"RefundByTransaction", Op::RefundByTransaction, "refund"},
                       {"RefundByVoucher", Op::RefundByVoucher, "refund2"},
                       {"Withdraw", Op::Withdraw, "withdraw"},
                       {"Deposit", Op::Deposit, "deposit"}};

// The same sum in two units: the till works in rands and cents as a double, the service in whole
// cents. Change both together, along with the texts "96.37" and the wrong amounts 9638 and -9637
// in kBadReplies.
constexpr double kAmount = 96.37;
constexpr qint64 kCents = 9637;

class CelbuxSettle : public CelbuxTillTest {
protected:
    void SetUp() override
    {
        CelbuxTillTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the set-up would carry on with a half-built environment.
        if (HasFatalFailure())
            return;
        // The working number T0001 ends up in the in-flight record, where the unstored sale tests
        // look for it after the open document has moved on to T0002.
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TillNo = Glob().SessionTillNo;
        h.TempDocNo = h.DocNo = QStringLiteral("T0001");
        h.Account = Glob().DefaultCashAccount;
    }

    // Makes the move as its screen does; false with what the cashier was told.
    bool move(Op op, QString& told)
    {
        const TCelbuxSettings settings = TCelbuxSettings::read();
        TDocHeaderGroup& h = CurrentDocument().Header;
        // Messages are collected from the dialog log at the end, so an earlier move's dialogs have
        // to go first or they would count as told by this one.
        sfg_ClearDialogLog();
        told.clear();
        bool done = false;
        // Payment and refund return no text and speak through dialogs, so they set a code prefix
        // to pick those dialogs out by. Withdrawal and deposit fill told themselves and leave the
        // code empty.
        QString code;
        switch (op) {
        case Op::Pay:
            h.TxTp = QStringLiteral("POSCSH");
            done = TCelbuxCycle(settings).ProcessPayment(kAmount, QStringLiteral("1234"));
            code = QStringLiteral("006T-");
            break;
        case Op::RefundByTransaction:
        case Op::RefundByVoucher:
            h.TxTp = QStringLiteral("POSCSR");
            // "T" goes with a transaction number and "V" with the voucher number. The two choices
            // must stay in step, since they decide whether the request goes to "refund" or
            // "refund2".
            done = TCelbuxCycle(settings).ProcessRefund(
                kAmount, op == Op::RefundByTransaction ? QStringLiteral("T") : QStringLiteral("V"),
                op == Op::RefundByTransaction ? QStringLiteral("98765") : QStringLiteral("1234"));
            code = QStringLiteral("006AT-");
            break;
        case Op::Withdraw:
            done = TCelbuxWithdrawal(settings).Withdraw(kAmount, QStringLiteral("12345"), told);
            break;
        case Op::Deposit: {
            TCelbuxDeposit d(settings);
            // Takes the place of the tender screen: the whole amount is entered as cash and the
            // tender reports success, so Deposit can go on without a cashier.
            d.tender = [] {
                CurrentDocument().Header.Cash = kAmount;
                return true;
            };
            done = d.Deposit(kAmount, QStringLiteral("jane"), told);
            break;
        }
        }
        if (!code.isEmpty())
            for (const ShownDialog& d : sfg_DialogLog())
                if (d.code.startsWith(code))
                    told += d.message;
        return done;
    }

    // The move as the till keeps it: its "WL" row of the open document, or its stored document.
    int stored(Op op)
    {
        // A withdrawal or deposit becomes a document of its own, so its header is counted. A
        // payment or refund is only a row of the open sale until that sale is completed, so it is
        // looked for in the working table.
        switch (op) {
        case Op::Withdraw:
            return rows("DOCHeader", "POSWLW");
        case Op::Deposit:
            return rows("DOCHeader", "POSWLD");
        default:
            // An empty result gives an empty string from value(0), which reads as 0, so a missing
            // row and a count of zero look the same here.
            return this->column(QStringLiteral("SELECT COUNT(*) FROM TempPayments WHERE PayCode = 'WL'"))
                .value(0)
                .toInt();
        }
    }
    // The moves of that path the service holds open or confirmed.
    int live(const QString& path) const
    {
        // Open moves count as well as confirmed ones, so a result of 0 proves that the service has
        // let go of the move and not merely that it was never confirmed.
        int n = 0;
        for (const FakeWalletService::Move& m : service.moves)
            n += m.path == path && (m.state == FakeWalletService::Move::State::Open ||
                                    m.state == FakeWalletService::Move::State::Confirmed);
        return n;
    }
    // Counts the whole table whatever the kind or issuer, so a wallet payment and a card payment
    // on record together give 2.
    int inFlight() { return count(QStringLiteral("SysInFlightRequests")); }
    // The next Celbux screen: what it settles on opening, and the deposit screen's take-up.
    void nextScreen(Op op)
    {
        const TCelbuxSettings settings = TCelbuxSettings::read();
        TCelbuxCycle::SettleLeftBehind(settings);
        if (op != Op::Deposit)
            return;
        // A new object, as a reopened screen would have: what it knows of the paid deposit has to
        // come from TakeUpPaid and not from the object that made the move.
        TCelbuxDeposit d(settings);
        // These assertions leave only this helper when they fail. A caller that goes on to check
        // results has to ask HasFatalFailure() itself.
        ASSERT_TRUE(d.TakeUpPaid()) << d.LookError.toStdString();
        ASSERT_EQ(d.stage(), TCelbuxDeposit::Stage::Credited);
        QString reason;
        // No amount or name is given again: the call has to finish the deposit taken up. The lost
        // look-up test checks that no second deposit request is sent for it.
        ASSERT_TRUE(d.Deposit(0, QString(), reason)) << reason.toStdString();
    }
};

// ---- a reply that does not answer the request ----

struct BadReply {
    // The fields in extra replace those of an otherwise accepted reply, so each case is wrong in a
    // single field and shows that this field alone is enough for a refusal.
    const char* name;
    QJsonObject extra; // over the accepted reply
    bool tidReleased; // the reply named our request: its TID goes with the release
};

// OtherAmount is one cent over the 9637 asked for, so there is no tolerance. With OtherReference
// the TID may belong to somebody else's move, so it must not be sent in the release. With NoTID
// there is none to send.
const BadReply kBadReplies[] = {
    {"OtherReference", {{QStringLiteral("Reference"), QStringLiteral("20990101000000000")}}, false},
    {"OtherAmount", {{QStringLiteral("Amount"), 9638}}, true},
    {"Negative", {{QStringLiteral("Amount"), -9637}}, true},
    {"NaN", {{QStringLiteral("Amount"), QStringLiteral("NaN")}}, true},
    {"NoTID", {{QStringLiteral("TID"), QString()}}, false},
};

// Pairs each move with each bad reply: 5 moves by 5 replies gives 25 tests.
class CelbuxUnmatchedReply : public CelbuxSettle, public ::testing::WithParamInterface<std::tuple<OpCase, BadReply>> {};

TEST_P(CelbuxUnmatchedReply, IsRefusedReleasedAndNothingIsStored)
{
    const auto& [op, bad] = GetParam();
    const QString path = QLatin1String(op.path);
    // Scripted before the move is made, because the request and its release both go out inside
    // move().
    service.script(path, FakeWalletService::accepted(bad.extra));
    QString told;
    EXPECT_FALSE(move(op.op, told));

    // Told why, and nothing kept: no row, no document, no record left open.
    EXPECT_TRUE(told.contains(QStringLiteral("the reply does not answer this request"))) << told.toStdString();
    EXPECT_EQ(stored(op.op), 0);
    EXPECT_EQ(inFlight(), 0);
    // Released, never confirmed: one confirmation, with 0, naming the request sent.
    EXPECT_EQ(service.paths(), (QStringList{path, QStringLiteral("confirm")}));
    const QJsonObject release = service.body(QStringLiteral("confirm"));
    // The default of 99 makes a missing or non-numeric Amount fail. With the usual default of 0 it
    // would pass for a release.
    EXPECT_EQ(release.value(QStringLiteral("Amount")).toInt(99), 0);
    // The release has to name the reference the till sent. For OtherReference that differs from
    // the one in the reply, so copying it from the reply would fail here.
    EXPECT_EQ(release.value(QStringLiteral("OldReference")).toString(),
              service.body(path).value(QStringLiteral("Reference")).toString());
    EXPECT_EQ(release.value(QStringLiteral("TID")).toString(), bad.tidReleased ? QStringLiteral("5001") : QString());
    // The service holds nothing for it.
    EXPECT_EQ(live(path), 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, CelbuxUnmatchedReply,
                         ::testing::Combine(::testing::ValuesIn(kOps), ::testing::ValuesIn(kBadReplies)),
                         [](const auto& i) {
                             // Joins both names without a separator, for example "PayOtherAmount".
                             return std::string(std::get<0>(i.param).name) + std::get<1>(i.param).name;
                         });

// ---- a confirmation the service took whose reply was lost ----

class CelbuxLostConfirmation : public CelbuxSettle, public ::testing::WithParamInterface<OpCase> {};

TEST_P(CelbuxLostConfirmation, IsLookedUpAtOnceAndStoredAsTheServiceTookIt)
{
    const OpCase& op = GetParam();
    const QString path = QLatin1String(op.path);
    QString statusAtConfirm;
    // Runs when a request reaches the fake, so the database is read as it stood while the till was
    // still waiting. The isEmpty() test keeps the reading of the first confirmation should another
    // follow. The locals are captured by reference, so the hook is good only within this test.
    service.onRequest = [&](const QString& p, const FakeHttpRequest&) {
        if (p == QLatin1String("confirm") && statusAtConfirm.isEmpty())
            statusAtConfirm =
                column(QStringLiteral("SELECT Status || '|' || TransactionID FROM SysInFlightRequests")).value(0);
    };
    // The service still takes the confirmation and only its answer is lost, which is why the
    // look-up under "payment" finds a move that stands.
    service.dropReplies(QStringLiteral("confirm"));
    QString told;
    ASSERT_TRUE(move(op.op, told)) << told.toStdString();
    // Marked confirming, with the service's TID, before the confirmation left.
    EXPECT_EQ(statusAtConfirm, kInFlightConfirming + QStringLiteral("|5001"));
    // Only the first three requests are compared: the move, its confirmation, and the look-up that
    // follows at once without waiting for another screen.
    EXPECT_EQ(service.paths().mid(0, 3), (QStringList{path, QStringLiteral("confirm"), QStringLiteral("payment")}));
    EXPECT_EQ(service.body(QStringLiteral("payment")).value(QStringLiteral("TID")).toString(), QStringLiteral("5001"));
    EXPECT_EQ(service.standing(path), 1);
    EXPECT_EQ(service.standingCents(path), kCents);
    EXPECT_EQ(stored(op.op), 1);
    // A sale's payment or refund stays on record with its row until the sale is stored.
    EXPECT_EQ(inFlight(), op.op == Op::Withdraw || op.op == Op::Deposit ? 0 : 1);

    // The next screen finds nothing to settle: the two still agree.
    const int requests = int(service.peer.requests.size());
    TCelbuxCycle::SettleLeftBehind(TCelbuxSettings::read());
    EXPECT_EQ(int(service.peer.requests.size()), requests);
    EXPECT_EQ(service.standing(path), stored(op.op));
}

TEST_P(CelbuxLostConfirmation, WithTheLookUpLostTooIsKeptNotKnownAndSettledByTheNextScreen)
{
    const OpCase& op = GetParam();
    const QString path = QLatin1String(op.path);
    service.dropReplies(QStringLiteral("confirm"));
    // With the look-up lost too, the till has no answer either way. It must neither store the move
    // nor say that nothing was taken.
    service.dropReplies(QStringLiteral("payment"));
    QString told;
    EXPECT_FALSE(move(op.op, told));
    EXPECT_TRUE(told.contains(QStringLiteral("Whether Celbux took the transaction is NOT known")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("nothing was taken")));
    // The record keeps the confirming status and the service's TID, which is what the next screen
    // needs to ask about this very move.
    EXPECT_EQ(column(QStringLiteral("SELECT Status || '|' || TransactionID FROM SysInFlightRequests")),
              QStringList{kInFlightConfirming + QStringLiteral("|5001")});
    EXPECT_EQ(stored(op.op), 0);
    // At this point the two sides disagree on purpose: one move stands at the service and none is
    // stored at the till. The rest of the test shows the gap being closed.
    ASSERT_EQ(service.standing(path), 1);

    sfg_ClearDialogLog();
    nextScreen(op.op);
    if (HasFatalFailure())
        return;
    // Never released on a guess: looked up, then reversed, or (a paid deposit) recorded.
    EXPECT_EQ(service.requestsTo(QStringLiteral("payment")).size(), 2);
    EXPECT_EQ(service.standing(path), stored(op.op));
    // The comparison above would also hold for the wrong pair, so the number is fixed here: a
    // deposit ends at 1 and 1 because the customer's cash is already in the till, the others at 0
    // and 0.
    EXPECT_EQ(service.standing(path), op.op == Op::Deposit ? 1 : 0);
    // The move itself was sent once. Settling must never repeat it, or the customer would be
    // charged or credited twice.
    EXPECT_EQ(service.requestsTo(path).size(), 1);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_FALSE(shownText(QStringLiteral("nothing was taken")));
    if (op.op != Op::Deposit) {
        EXPECT_TRUE(shownText(QStringLiteral("was reversed at Celbux")));
    }
}

TEST_P(CelbuxLostConfirmation, ARefusedConfirmationIsLookedUpReleasedAndSaidToHaveTakenNothing)
{
    const OpCase& op = GetParam();
    const QString path = QLatin1String(op.path);
    // Unlike a lost reply this is a plain refusal, yet the till still looks the move up before it
    // releases it, as the order of paths below shows.
    service.script(QStringLiteral("confirm"), FakeWalletService::refused(-7, QStringLiteral("later")));
    QString told;
    EXPECT_FALSE(move(op.op, told));
    // The first character is left off, so the match does not depend on how the sentence begins
    // inside the longer message.
    EXPECT_TRUE(told.contains(kConfirmNotTaken.mid(1))) << told.toStdString();
    EXPECT_EQ(service.paths(),
              (QStringList{path, QStringLiteral("confirm"), QStringLiteral("payment"), QStringLiteral("confirm")}));
    // Index 1 is the second confirmation. The first carried the real amount and was refused; this
    // one carries 0 and releases the move.
    EXPECT_EQ(service.body(QStringLiteral("confirm"), 1).value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(live(path), 0);
    EXPECT_EQ(stored(op.op), 0);
    EXPECT_EQ(inFlight(), 0);
}

INSTANTIATE_TEST_SUITE_P(Moves, CelbuxLostConfirmation, ::testing::ValuesIn(kOps),
                         [](const ::testing::TestParamInfo<OpCase>& i) { return std::string(i.param.name); });

// ---- rows left by an earlier screen ----

TEST_F(CelbuxSettle, ARowTheServiceNeverHeardOfIsClearedAsNothingTakenWithoutARelease)
{
    // The record is written by hand and no move is made, so the fake service holds nothing under
    // this reference.
    TInFlightRequest r;
    r.Kind = kWalletInFlightKind;
    r.Issuer = kCelbuxIssuer;
    r.Reference = QStringLiteral("20260514093000001");
    r.TxTp = QStringLiteral("POSWLW");
    r.TranType = QStringLiteral("WDR");
    r.Amount = 25;
    ASSERT_TRUE(sfg_RecordInFlight(r));
    // Puts the record in the state of a confirmation that had been sent, where the outcome has to
    // be asked for and cannot be assumed.
    ASSERT_TRUE(
        sfg_MarkInFlightTransaction(kWalletInFlightKind, r.Reference, kInFlightConfirming, QStringLiteral("T-9")));
    TCelbuxCycle::SettleLeftBehind(TCelbuxSettings::read());
    // The look-up is the only request: with no move at the service there is nothing to release,
    // and the record can simply be cleared.
    EXPECT_EQ(service.paths(), QStringList{QStringLiteral("payment")});
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(shownText(kLeftOpenNotTaken.arg(QStringLiteral("25.00"), r.Reference)));
}

TEST_F(CelbuxSettle, ALookUpAnsweredForAnotherTransactionSettlesNothing)
{
    TInFlightRequest r;
    r.Kind = kWalletInFlightKind;
    r.Issuer = kCelbuxIssuer;
    r.Reference = QStringLiteral("20260514093000001");
    r.TxTp = QStringLiteral("POSCSH");
    r.TranType = QStringLiteral("PAY");
    r.Amount = 25;
    ASSERT_TRUE(sfg_RecordInFlight(r));
    ASSERT_TRUE(
        sfg_MarkInFlightTransaction(kWalletInFlightKind, r.Reference, kInFlightConfirming, QStringLiteral("T-9")));
    // Reference, amount (2500 cents for 25.00) and state all fit the record. Only the TID differs,
    // T-8 against the recorded T-9, so this shows that the TID is compared as well.
    service.script(QStringLiteral("payment"),
                   FakeHttpAnswer::json(R"({"TID":"T-8","Reference":"20260514093000001","Amount":2500,)"
                                        R"("State":"Success","ConfirmID":"C-1","Status":0})"));
    TCelbuxCycle::SettleLeftBehind(TCelbuxSettings::read());
    EXPECT_EQ(service.paths(), QStringList{QStringLiteral("payment")});
    // The record stays as it was, so a later screen can ask again. Clearing it on this answer
    // would settle one transaction by the outcome of another.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM SysInFlightRequests")), QStringList{kInFlightConfirming});
    EXPECT_TRUE(shownText(QStringLiteral("could not be settled with Celbux yet")));
}

} // namespace

namespace {

// ---- a payment or refund of a sale that is not stored ----

class CelbuxUnstoredSale : public CelbuxSettle, public ::testing::WithParamInterface<OpCase> {
protected:
    QStringList statuses()
    {
        return column(QStringLiteral("SELECT Status || ' ' || TempDocNo FROM SysInFlightRequests"));
    }
    // The next sale starts on a number of its own and empties the working tables.
    void nextSaleStart()
    {
        sfg_ClearDialogLog();
        // The number changes before the tables are emptied, so the open document no longer carries
        // the T0001 under which the payment was recorded.
        CurrentDocument().Header.TempDocNo = QStringLiteral("T0002");
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    }
    QString toldPrefix() const
    {
        const QString& told = GetParam().op == Op::Pay ? kUnstoredPaymentReversed : kUnstoredRefundReversed;
        // The reference is made during the move and is not known here, so "@" is put in its place
        // and the text is cut there. What remains is the wording up to the reference, with 96.37
        // filled in.
        return told.arg(QStringLiteral("96.37"), QStringLiteral("@")).section(QLatin1Char('@'), 0, 0);
    }
};

TEST_P(CelbuxUnstoredSale, StaysOnRecordWithItsRowAndIsReversedWhenTheSaleIsEmptied)
{
    const QString path = QLatin1String(GetParam().path);
    QString told;
    ASSERT_TRUE(move(GetParam().op, told)) << told.toStdString();
    EXPECT_EQ(stored(GetParam().op), 1);
    // Approved is the status of a payment that is confirmed at the service but whose sale is not
    // stored. It is tied to the sale by the working number.
    EXPECT_EQ(statuses(), QStringList{kInFlightApproved + QStringLiteral(" T0001")});

    // Another Celbux screen of the same sale leaves the sale's own payment alone.
    nextScreen(GetParam().op);
    EXPECT_EQ(live(path), 1);
    EXPECT_EQ(inFlight(), 1);

    // Starts at -1 to tell apart the two ways to fail: no reversal was sent at all, or it was sent
    // when the row had already gone, which would give 0.
    int rowsAtReversal = -1;
    service.onRequest = [&](const QString& p, const FakeHttpRequest&) {
        if (p == QLatin1String("reverse"))
            rowsAtReversal = stored(GetParam().op);
    };
    nextSaleStart();
    EXPECT_EQ(rowsAtReversal, 1) << "reversed before the rows go";
    EXPECT_EQ(live(path), 0);
    EXPECT_EQ(service.standingCents(path), 0);
    EXPECT_EQ(stored(GetParam().op), 0);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(shownText(toldPrefix()));
    EXPECT_EQ(service.requestsTo(path).size(), 1);
}

TEST_P(CelbuxUnstoredSale, AReversalCelbuxDoesNotConfirmStaysAndTheNextCelbuxScreenReversesIt)
{
    const QString path = QLatin1String(GetParam().path);
    QString told;
    ASSERT_TRUE(move(GetParam().op, told)) << told.toStdString();
    // Refuses one reversal only, so the attempt made by the next screen gets the fake's normal
    // answer.
    service.script(QStringLiteral("reverse"), FakeWalletService::refused(-7, QStringLiteral("Service busy")));
    nextSaleStart();
    EXPECT_EQ(live(path), 1);
    EXPECT_EQ(stored(GetParam().op), 0);
    // The working row is gone, so this record is now the till's only trace of the money. Its
    // status has moved from approved to confirmed, and it still names T0001.
    EXPECT_EQ(statuses(), QStringList{kInFlightConfirmed + QStringLiteral(" T0001")});
    EXPECT_TRUE(shownText(QStringLiteral("could not be reversed at Celbux yet")));
    EXPECT_FALSE(shownText(toldPrefix()));

    sfg_ClearDialogLog();
    nextScreen(GetParam().op);
    EXPECT_EQ(live(path), 0);
    EXPECT_EQ(inFlight(), 0);
}

// Withdraw and Deposit are left out because they are stored as documents of their own and never
// wait for a sale.
INSTANTIATE_TEST_SUITE_P(Moves, CelbuxUnstoredSale, ::testing::Values(kOps[0], kOps[1], kOps[2]),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---- a payment removed at the tender, the sale stored without it ----

class RemovedAtTender : public CelbuxSettle {
protected:
    void SetUp() override
    {
        CelbuxSettle::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(card.listenHttp());
        // The card terminal approves what it is asked and confirms each reversal.
        card.rewrite = [](const FakeHttpRequest& r, const QByteArray& body) {
            // The reference is made by the driver for each payment, so a canned answer cannot hold
            // it. The marks in the answer are replaced with what the request carried; an answer
            // without marks passes unchanged.
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            return QByteArray(body)
                .replace("@reference@", o.value(QStringLiteral("reference")).toString().toUtf8())
                .replace("@amount@", QByteArray::number(o.value(QStringLiteral("amount")).toInteger()));
        };
        SysGlobals& g = Glob();
        g.CardTerminal.Issuer = QStringLiteral("TJ");
        g.CardTerminal.Status = QStringLiteral("Y");
        g.CardTerminal.DeviceID = QStringLiteral("PED-03");
        g.CardTerminal.HostAddress = card.baseUrl();
        setTillParam("BRANCH", 124, QStringLiteral("5"));
        setTillParam("CO", 32, QStringLiteral("ZAR"));
        tender_InstallCardSettlement();

        // A sale of 150.00 in the working tables.
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSCSH");
        h.TxTpDesc = QStringLiteral("Sale");
        h.DrCr = QStringLiteral("D");
        h.SuperMode = QStringLiteral("N");
        h.Name = QStringLiteral("Cash Customer");
        h.VATIndicator = QStringLiteral("I");
        // The header has to be written before the line, and the totals are brought up to date
        // last, from the line written.
        ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
        st_Clear_Detail();
        TDocLineGroup& l = CurrentDocument().Line;
        l.StockCode = QStringLiteral("A1");
        l.LinkCode = QStringLiteral("1");
        l.Description1 = QStringLiteral("Item A1");
        l.Quantity = 1;
        l.VATRate = 15;
        l.Price = l.PriceIncl = l.LineTotal = l.LineTotalIncl = 150;
        // The price includes 15% VAT: 150 / 1.15 = 130.43, and 150 - 130.43 = 19.57. The three
        // figures have to add up if the amount is changed.
        l.PriceExcl = l.LineTotalExcl = 130.43;
        l.LineVAT = 19.57;
        ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
        ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    }
    void TearDown() override
    {
        // The settler is held outside the fixture and would outlive it, so it is taken out before
        // the environment it works on is torn down.
        sfg_SetInFlightSettler(nullptr);
        CelbuxSettle::TearDown();
    }

    void payByCard(double amount)
    {
        // The answer is queued before PayNow, which sends the request and needs its reply.
        card.answers << FakeHttpAnswer::json(
            R"({"response_code":"00","amount":@amount@,"reference":"@reference@","tran":"10"})");
        TCardPaymentDriver driver;
        driver.xTxTp = QStringLiteral("POSCSH");
        driver.xAmount = amount;
        driver.reversalGapMs = 1;
        ASSERT_TRUE(driver.FormShow());
        driver.PayNow(0);
        ASSERT_EQ(driver.xReturn, QStringLiteral("OK")) << Glob().LastErrorText.toStdString();
        // Keeps the header field in step as the tender screen would. It adds up, so payments of 30
        // and 20 leave 50.
        CurrentDocument().Header.CreditCards += amount;
    }
    // ACCEPT with the card and wallet fields as the cashier left them, then the rest in cash;
    // `dispatched` the rows written in this visit (all the card and wallet rows when -1).
    void accept(bool emptyCards, bool emptyWallets, int dispatched = -1)
    {
        TDocHeaderGroup& h = CurrentDocument().Header;
        if (emptyCards)
            h.CreditCards = 0;
        if (emptyWallets)
            h.Wallets = 0;
        TTenderPaymentPlan plan;
        plan.CreditCards = plan.EmptyCreditCards = h.CreditCards;
        plan.Wallets = plan.EmptyWallets = h.Wallets;
        plan.EmptyCheques = plan.EmptyVouchers = 1;
        QList<TTenderPaymentRow> rows;
        ASSERT_TRUE(tender_ReadPayments(rows)) << Glob().LastErrorText.toStdString();
        // Rows are taken in the order read until the limit is reached. With dispatched = 1 the
        // first card or wallet row goes in and later ones do not; with -1 there is no limit. Cash
        // and other codes are passed over.
        for (const TTenderPaymentRow& r : std::as_const(rows))
            if ((r.PayCode == QLatin1String("CR") || r.PayCode == QLatin1String("WL")) &&
                (dispatched < 0 || plan.DispatchedRows.size() < dispatched))
                plan.DispatchedRows.insert(r.RecID, r.Amount);
        SqlBatch batch;
        ASSERT_TRUE(tender_BuildPaymentWrites(plan, rows, batch)) << Glob().LastErrorText.toStdString();
        ASSERT_TRUE(tData().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
        st_Clear_Payment();
        TDocPaymentGroup& p = CurrentDocument().Payment;
        p.PayCode = QStringLiteral("CA");
        // Cash makes up whatever the fields leave of 150: all of it when both are emptied, 53.63
        // when only the wallet's 96.37 is kept, 110 when the card field holds 40.
        p.Amount = sfg_RoundValue(2, 150 - h.CreditCards - h.Wallets);
        h.Cash = p.Amount;
        ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
        ASSERT_TRUE(st_UpdateHeaderTotals()) << Glob().LastErrorText.toStdString();
    }
    // Hides the stored(Op) of the base class, and reads the completed sale S0001 instead of the
    // working tables. Sorted by code, so expected lists run CA, CR, WL.
    QStringList stored()
    {
        return column(QStringLiteral("SELECT PayCode FROM DOCPayments WHERE DocNo = 'S0001' ORDER BY PayCode"));
    }
    QStringList cardPaths() const
    {
        QStringList out;
        for (const FakeHttpRequest& r : card.requests)
            out << QString::fromLatin1(r.path);
        return out;
    }

    FakeHttpPeer card;
};

TEST_F(RemovedAtTender, EmptiedFieldsReverseTheirPaymentsWhenTheSaleIsStoredInCash)
{
    QString told;
    ASSERT_TRUE(move(Op::Pay, told)) << told.toStdString();
    CurrentDocument().Header.Wallets = kAmount;
    payByCard(30);
    // One record for the wallet payment and one for the card payment, both waiting for the sale to
    // be stored.
    EXPECT_EQ(inFlight(), 2);

    accept(true, true);
    // Queued after accept() because the reversal is sent only when the document is completed, not
    // when the field is emptied.
    card.answers << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    sfg_ClearDialogLog();
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0001"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();

    EXPECT_EQ(stored(), QStringList{QStringLiteral("CA")});
    // Neither service keeps what the stored sale does not hold, and the till keeps no record.
    EXPECT_EQ(live(QStringLiteral("pay")), 0);
    EXPECT_EQ(service.standingCents(QStringLiteral("pay")), 0);
    EXPECT_EQ(cardPaths(), (QStringList{QStringLiteral("/card"), QStringLiteral("/reverse")}));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(shownText(QStringLiteral("were removed at the tender")));
    EXPECT_TRUE(shownText(
        kUnstoredPaymentReversed.arg(QStringLiteral("96.37"), QStringLiteral("@")).section(QLatin1Char('@'), 0, 0)));
}

TEST_F(RemovedAtTender, OnlyThePaymentRemovedIsSettledAndTheOneKeptGoesWithTheSale)
{
    QString told;
    ASSERT_TRUE(move(Op::Pay, told)) << told.toStdString();
    CurrentDocument().Header.Wallets = kAmount;
    payByCard(30);

    accept(false, true);
    sfg_ClearDialogLog();
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0001"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("CA"), QStringLiteral("CR")}));
    EXPECT_EQ(live(QStringLiteral("pay")), 0);
    // No "/reverse" follows: the card payment was kept, so its record is cleared by the sale being
    // stored, while the wallet's is cleared by its reversal.
    EXPECT_EQ(cardPaths(), QStringList{QStringLiteral("/card")});
    EXPECT_EQ(inFlight(), 0);
}

// A card amount typed beside one the terminal approved is a row of its own: it carries none of
// that approval's references, so the approval stays matched to its own row alone.
TEST_F(RemovedAtTender, ACardAmountTypedByHandCarriesNoApprovalOfTheTerminal)
{
    payByCard(30);
    // The terminal approved 30, so the remaining 10 has to become a second card row, and 110 is
    // left for cash.
    CurrentDocument().Header.CreditCards = 40; // 10.00 typed on top
    accept(false, false);
    sfg_ClearDialogLog();
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0001"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT Amount FROM DOCPayments WHERE DocNo = 'S0001' AND PayCode = 'CR' ORDER BY Amount")),
              (QStringList{QStringLiteral("10"), QStringLiteral("30")}));
    // The separators make three empty fields read as "||", so a reference in any one of them would
    // show.
    EXPECT_EQ(column(QStringLiteral("SELECT CCUUID || '|' || CCMerchantRef || '|' || CCAuthID FROM DOCPayments "
                                    "WHERE DocNo = 'S0001' AND PayCode = 'CR' AND Amount = 10")),
              QStringList{QStringLiteral("||")});
    EXPECT_NE(column(QStringLiteral("SELECT CCUUID || CCMerchantRef || CCAuthID FROM DOCPayments "
                                    "WHERE DocNo = 'S0001' AND PayCode = 'CR' AND Amount = 30")),
              QStringList{QString()});
    EXPECT_EQ(cardPaths(), QStringList{QStringLiteral("/card")});
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(RemovedAtTender, OneOfTwoCardPaymentsDroppedAtTheTenderIsReversedByItsReference)
{
    payByCard(30);
    payByCard(20);
    // The field holds the first payment only; the second row, not written in this visit, goes.
    CurrentDocument().Header.CreditCards = 30;
    accept(false, false, 1);
    card.answers << FakeHttpAnswer::json(R"({"response_code":"00","reference":"@reference@"})");
    sfg_ClearDialogLog();
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0001"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Amount FROM DOCPayments WHERE DocNo = 'S0001' AND PayCode = 'CR'")),
              QStringList{QStringLiteral("30")});
    // Fatal on purpose: the requests are read by position below, and a position out of range would
    // give empty strings that match each other.
    ASSERT_EQ(cardPaths(), (QStringList{QStringLiteral("/card"), QStringLiteral("/card"), QStringLiteral("/reverse")}));
    const auto field = [this](int request, const char* name) {
        return QJsonDocument::fromJson(card.requests.value(request).body)
            .object()
            .value(QLatin1String(name))
            .toString();
    };
    // Request 1 is the second card payment, of 20, and request 2 the reversal. The reversal must
    // name that payment and not the first one, of 30, which the sale keeps.
    EXPECT_EQ(field(2, "original_reference"), field(1, "reference"));
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(shownText(QStringLiteral("were removed at the tender")));
}

TEST_F(RemovedAtTender, AReversalNotConfirmedKeepsTheRecordForTheNextCelbuxScreen)
{
    QString told;
    ASSERT_TRUE(move(Op::Pay, told)) << told.toStdString();
    CurrentDocument().Header.Wallets = kAmount;
    accept(false, true);
    service.script(QStringLiteral("reverse"), FakeWalletService::refused(-7, QStringLiteral("Service busy")));
    // The sale is stored even though the reversal was refused: the outcome at Celbux does not hold
    // up a sale that is already paid in cash.
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0001"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(live(QStringLiteral("pay")), 1);
    EXPECT_EQ(inFlight(), 1) << "kept on record, never cleared with the sale";

    // The next sale may reuse the working number: the record is no payment of it.
    sfg_ClearDialogLog();
    TCelbuxCycle::SettleLeftBehind(TCelbuxSettings::read());
    // The open document still has the number T0001 here, so the record is settled although the
    // numbers match.
    EXPECT_EQ(live(QStringLiteral("pay")), 0);
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(RemovedAtTender, AWalletPaymentKeptIsStoredAndNotReversed)
{
    QString told;
    ASSERT_TRUE(move(Op::Pay, told)) << told.toStdString();
    CurrentDocument().Header.Wallets = kAmount;
    accept(false, false);
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("S0001"), SqlBatch(), false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("CA"), QStringLiteral("WL")}));
    // The payment stays confirmed at the service while its record is gone: once the sale is
    // stored, the WL row in the document takes over from the record.
    EXPECT_EQ(live(QStringLiteral("pay")), 1);
    EXPECT_EQ(inFlight(), 0);
    EXPECT_FALSE(shownText(QStringLiteral("were removed at the tender")));
}

} // namespace
