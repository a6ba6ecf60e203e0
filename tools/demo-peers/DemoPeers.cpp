/*
 * Sets up the demo's seven loopback services and decides how five of them react to requests. The
 * constructor loads the demo data and hands those five a callback; listen then opens the ports in
 * turn. On a request the service calls its answer method, which scripts a refusal or a full reply,
 * or updates state and leaves the reply to the service itself. The wallet balance is worked out
 * from the moves the wallet has booked, while links, payments and redemptions sit in member maps.
 * All of it is held in memory and lasts as long as the object.
 */
#include "demo-peers/DemoPeers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace till::demopeers {

using test::FakeHttpAnswer;
using test::FakeHttpRequest;
using test::FakeLoyaltyPlatform;
using test::FakeRecycler;
using test::FakeSuiteApi;
using test::FakeVasAnswer;
using test::FakeVasReply;
using test::FakeWalletService;

namespace {

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QJsonObject bodyOf(const FakeHttpRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

// A member sent as a number or as decimal text.
double numberOf(const QJsonObject& o, const char* name)
{
    // A missing member, or text that is no number, comes out as 0, which the pay, withdraw and
    // redeem checks then refuse.
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}

FakeHttpAnswer walletError(int status, const QString& error, int httpStatus, const QByteArray& statusText)
{
    FakeHttpAnswer a = FakeWalletService::refused(status, error, httpStatus);
    a.statusText = statusText;
    return a;
}

// Compares the end of the text, so characters in front of the voucher number still match.
// walletCentsLeft uses the same test, so such spellings draw on one balance.
bool walletVoucher(const QString& sent) { return sent.trimmed().endsWith(kDemoCelbuxVoucher); }

// Gives the type word shown in the payments list. Paths not named here, refund and refund2 among
// them, fall through to Refund, so a new kind of move needs its own line.
const char* walletType(const QString& path)
{
    if (path == QLatin1String("pay"))
        return "Buy";
    if (path == QLatin1String("withdraw"))
        return "Withdraw";
    if (path == QLatin1String("deposit"))
        return "Deposit";
    if (path == QLatin1String("reverse"))
        return "Reverse Closure";
    return "Refund";
}

} // namespace

DemoPeerPorts DemoPeerPorts::fromBase(quint16 base)
{
    // A base of 18080 gives the switch 18080 and the card switch 18086. The sums are narrowed to
    // 16 bits, so the base may be 65529 at the highest for the last port to stay in range.
    DemoPeerPorts p;
    p.vasSwitch = base;
    p.wallet = quint16(base + 1);
    p.loyalty = quint16(base + 2);
    p.suite = quint16(base + 3);
    p.portal = quint16(base + 4);
    p.recycler = quint16(base + 5);
    p.card = quint16(base + 6);
    return p;
}

// The handlers capture this, so the object has to stay where it was built as long as its services
// can call back. The balances and the member record they read are filled in here, before listen
// lets a request in.
DemoPeers::DemoPeers()
{
    // The switch: what it has not answered within two seconds of a line begun is an error.
    vasSwitch.lineWaitMs = 2000;
    vasSwitch.cutShortReply = FakeVasReply::error("Error", "1", "Request line cut short", "1");
    vasSwitch.onRequest = [this](const QByteArray& line) { answerSwitch(line); };
    // Starts each account's running balance, which confirmed payments then lower. The key is the
    // account alone, so two demo bills must not share an account even when their providers differ.
    for (const DemoBill& b : kDemoBills)
        m_billDue[b.account] = b.dueCents;

    wallet.onRequest = [this](const QString& path, const FakeHttpRequest& request) { answerWallet(path, request); };

    FakeLoyaltyPlatform::Cardholder holder;
    holder.name = kDemoLoyaltyName;
    holder.number = kDemoLoyaltyCard;
    holder.balance = kDemoLoyaltyBalance;
    holder.threshold = kDemoLoyaltyThreshold;
    holder.cardholderDisplay = QStringLiteral("Welcome back, Lerato");
    holder.operatorDisplay = QStringLiteral("Demo member: offer save your change");
    holder.posSlipMessage = QStringLiteral("Thank you for being a Zuridude Rewards member");
    holder.partnerNumber = QStringLiteral("P-DEMO");
    loyalty.addCardholder(holder);
    loyalty.onRequest = [this](const QString& path, const FakeHttpRequest& request) { answerLoyalty(path, request); };

    suite.onRequest = [this](const FakeHttpRequest& request) { answerSuite(request); };

    portal.messages = {test::FakePortal::voucher(
        QStringLiteral("RA-AIR10"), QStringLiteral("R&A Airtime R10"), 10.00, 9.50, true,
        test::FakePortal::printText(QStringLiteral("RA-000123"), QStringLiteral("1111222233334444"),
                                    QStringLiteral("6001234567890")))};
    portal.script = test::FakePortal::buttonThenSend();

    // One machine: the float it reports is what it pays change and cash-outs from, down to the
    // 10c coin the demo's cents rounding needs.
    recycler.oneMachine = true;
    // Pairs of a denomination in cents and the number of pieces, R 3314.00 in total: five R 200
    // notes make R 1000.00, and thirty 10c coins make R 3.00.
    recycler.stock = {{20000, 5}, {10000, 10}, {5000, 10}, {2000, 20}, {1000, 20}, {500, 20},
                      {200, 30},  {100, 30},   {50, 30},   {20, 30},   {10, 30}};
    recycler.cassette.clear();
    // answerRecycler scripts no refusals, unlike the wallet, loyalty and suite handlers, so this
    // list is where the recycler is told which operation names count as known.
    recycler.knownOperations = {QStringLiteral("OpenOperation"),
                                QStringLiteral("CloseOperation"),
                                QStringLiteral("GetStatus"),
                                QStringLiteral("InventoryOperation"),
                                QStringLiteral("ResetOperation"),
                                QStringLiteral("ChangeOperation"),
                                QStringLiteral("StartCashinOperation"),
                                QStringLiteral("EndCashinOperation"),
                                QStringLiteral("CashinCancelOperation"),
                                QStringLiteral("RefreshSalesTotalOperation"),
                                QStringLiteral("CollectOperation"),
                                QStringLiteral("CashoutOperation"),
                                QStringLiteral("PowerControlOperation"),
                                QStringLiteral("OpenExitCoverOperation"),
                                QStringLiteral("LockUnitOperation"),
                                QStringLiteral("UnLockUnitOperation"),
                                QStringLiteral("StartReplenishmentFromEntranceOperation"),
                                QStringLiteral("EndReplenishmentFromEntranceOperation"),
                                QStringLiteral("ReplenishmentFromEntranceCancelOperation")};
    recycler.onOperation = [this](const QString& operation, const FakeHttpRequest& request) {
        answerRecycler(operation, request);
    };
}

// Opens the services one after another and stops at the first that fails, so error names a single
// port. Services opened before that one are not closed here. The certificate paths are read during
// this call and must be set before it.
bool DemoPeers::listen(const DemoPeerPorts& ports, QString& error)
{
    struct Start {
        const char* name;
        quint16 port;
        std::function<bool()> listen;
    };
    const Start starts[] = {
        {"value-added-service switch", ports.vasSwitch,
         [&] {
             return switchCertFile.isEmpty()
                        ? vasSwitch.listen(ports.vasSwitch)
                        : vasSwitch.listenPlainOrTls(ports.vasSwitch, switchCertFile, switchKeyFile);
         }},
        {"Celbux wallet service", ports.wallet, [&] { return wallet.listenHttp(ports.wallet); }},
        {"loyalty platform", ports.loyalty, [&] { return loyalty.listenHttp(ports.loyalty); }},
        {"suite web API", ports.suite, [&] { return suite.listenHttp(ports.suite); }},
        {"R&A Cellular portal", ports.portal, [&] { return portal.listen(ports.portal); }},
        {"cash recycler", ports.recycler, [&] { return recycler.listenHttp(ports.recycler); }},
        {"card switch", ports.card, [&] { return card.listen(ports.card); }},
    };
    for (const Start& s : starts)
        if (!s.listen()) {
            error = QStringLiteral("the %1 cannot listen on 127.0.0.1:%2 (another program holds it?); a new demo "
                                   "folder takes another base port from TILL_DEMO_PEERS_PORT")
                        .arg(QLatin1String(s.name))
                        .arg(s.port);
            return false;
        }
    return true;
}

// ---- the wallet service ----

qint64 DemoPeers::walletCentsLeft(const QString& voucherNo) const
{
    // From 100000 cents, a confirmed payment of 25000 leaves 75000, a confirmed refund of 5000
    // makes 80000, and an open withdrawal of 10000 brings it to 70000. If that withdrawal is
    // released it drops out of the sum, and 80000 is left again.
    qint64 cents = walletVoucher(voucherNo) ? kDemoCelbuxCents : 0;
    using State = FakeWalletService::Move::State;
    for (const FakeWalletService::Move& m : wallet.moves) {
        if (!walletVoucher(m.voucher) || m.state == State::Released || m.state == State::Reversed)
            continue;
        // Money going out counts from the moment the move is open, so two unconfirmed payments
        // cannot both use the same cents. Money coming in counts once it is confirmed. The prefix
        // test takes in both refund and refund2.
        if (m.path == QLatin1String("pay") || m.path == QLatin1String("withdraw"))
            cents -= m.cents;
        else if (m.state == State::Confirmed &&
                 (m.path == QLatin1String("deposit") || m.path.startsWith(QLatin1String("refund"))))
            cents += m.cents;
    }
    return cents;
}

// Scripts the reply in four cases: unknown operations, unreadable bodies, refused payments or
// withdrawals, and the payments list. For the rest, such as confirm, deposit or an accepted pay,
// nothing is scripted and the answer is left to the wallet fake.
void DemoPeers::answerWallet(const QString& path, const FakeHttpRequest& request)
{
    static const QStringList known = {QStringLiteral("pay"),     QStringLiteral("withdraw"), QStringLiteral("deposit"),
                                      QStringLiteral("confirm"), QStringLiteral("refund"),   QStringLiteral("refund2"),
                                      QStringLiteral("payment"), QStringLiteral("payments"), QStringLiteral("reverse")};
    if (!known.contains(path)) {
        wallet.script(path, walletError(-1, QStringLiteral("Unknown operation: ") + path, 404, "Not Found"));
        return;
    }
    const QJsonObject sent = bodyOf(request);
    // bodyOf turns both bad JSON and {} into an empty object, so the raw body is parsed again to
    // tell them apart. A broken body thus gets 400 and not a complaint about its voucher.
    if (request.body.trimmed().isEmpty() || QJsonDocument::fromJson(request.body).isNull()) {
        wallet.script(path,
                      walletError(-1, QStringLiteral("Malformed request: the body is not JSON"), 400, "Bad Request"));
        return;
    }
    if (path == QLatin1String("pay") || path == QLatin1String("withdraw")) {
        const QString voucher = sent.value(QStringLiteral("VoucherNo")).toString();
        // Amounts are whole cents and the cast drops a fraction: 1500.9 counts as 1500. A missing
        // Amount becomes 0 and is refused with -2.
        const qint64 cents = qint64(numberOf(sent, "Amount"));
        // Voucher, then amount, then balance: the first rule broken gives the code. An amount
        // equal to what is left passes, so with 75000 cents left 75000 is taken and 75001 refused.
        if (!walletVoucher(voucher))
            wallet.script(path, FakeWalletService::refused(-3, QStringLiteral("Invalid voucher number")));
        else if (cents <= 0)
            wallet.script(path, FakeWalletService::refused(-2, QStringLiteral("Invalid amount")));
        else if (cents > walletCentsLeft(voucher))
            wallet.script(path, FakeWalletService::refused(-5, QStringLiteral("Insufficient funds")));
        return;
    }
    if (path == QLatin1String("payments")) {
        QJsonArray list;
        for (const FakeWalletService::Move& m : std::as_const(wallet.moves)) {
            // Indexed by the state's integer value, so the words must stay in the order of the
            // enumerators of State, and a new state needs a word here.
            static const char* const kStates[] = {"Pending", "Success", "Failed", "Reversed"};
            QJsonObject o{{QStringLiteral("TID"), m.tid},
                          {QStringLiteral("Reference"), m.reference},
                          {QStringLiteral("Amount"), m.cents},
                          {QStringLiteral("Type"), QLatin1String(walletType(m.path))},
                          {QStringLiteral("State"), QLatin1String(kStates[int(m.state)])},
                          // Each move at its own time, in the form the service writes dates.
                          {QStringLiteral("Date"), m.at.toString(QStringLiteral("yyyy/MM/dd"))},
                          {QStringLiteral("Time"), m.at.toString(QStringLiteral("hh:mm:ss"))},
                          {QStringLiteral("From"), m.voucher},
                          {QStringLiteral("FromType"), QStringLiteral("S")},
                          {QStringLiteral("Recipient"), QStringLiteral("Brevant Demo Stores")},
                          {QStringLiteral("RecipientType"), QStringLiteral("M")},
                          {QStringLiteral("Comms"), 0},
                          {QStringLiteral("Metadata"), QString()}};
            // A reversed move shows both ids. They are built from the TID, so asking again gives
            // the same ones: TID 17 has C-17 and, once reversed, R-17 as well.
            if (m.state == FakeWalletService::Move::State::Confirmed ||
                m.state == FakeWalletService::Move::State::Reversed)
                o.insert(QStringLiteral("ConfirmID"), QStringLiteral("C-") + m.tid);
            if (m.state == FakeWalletService::Move::State::Reversed)
                o.insert(QStringLiteral("ReverseID"), QStringLiteral("R-") + m.tid);
            list << o;
        }
        wallet.script(path, FakeHttpAnswer::json(compact({{QStringLiteral("Status"), 0},
                                                          {QStringLiteral("State"), QStringLiteral("SUCCESS")},
                                                          {QStringLiteral("Error"), QString()},
                                                          {QStringLiteral("TransactionList"), list}})));
    }
}

// ---- the loyalty platform ----

void DemoPeers::answerLoyalty(const QString& path, const FakeHttpRequest& request)
{
    static const QStringList known = {QStringLiteral("cardholder"), QStringLiteral("transaction/redeem"),
                                      QStringLiteral("transaction/redeem-reverse"),
                                      QStringLiteral("transaction/load-funds")};
    if (!known.contains(path)) {
        loyalty.script(path, FakeLoyaltyPlatform::failure(404, QStringLiteral("404"),
                                                          QStringLiteral("Unknown operation: ") + path));
        return;
    }
    if (QJsonDocument::fromJson(request.body).isNull()) {
        loyalty.script(path, FakeLoyaltyPlatform::failure(400, QStringLiteral("400"),
                                                          QStringLiteral("Malformed request: the body is not JSON")));
        return;
    }
    if (path == QLatin1String("cardholder"))
        return; // answered from the cardholder records
    const QJsonObject sent = bodyOf(request);
    // The pointer leads to the platform's own record, so the balance written at the end is the one
    // later requests see.
    FakeLoyaltyPlatform::Cardholder* holder =
        loyalty.cardholder(sent.value(QStringLiteral("cardholderNumber")).toString());
    if (!holder) {
        loyalty.script(
            path, FakeLoyaltyPlatform::failure(404, QStringLiteral("404"), QStringLiteral("Cardholder not found")));
        return;
    }
    const QString id = sent.value(QStringLiteral("transactionId")).toString();
    double balance = holder->balance.isString() ? holder->balance.toString().toDouble() : holder->balance.toDouble();
    if (path == QLatin1String("transaction/redeem")) {
        const double amount = numberOf(sent, "redeemAmount");
        // The negated comparison refuses NaN along with zero and negative amounts. The margin of
        // 1e-9 lets a member redeem the whole balance even where binary fractions put the two
        // sides a hair apart, as with 0.1 + 0.2 against 0.3.
        if (!(amount > 0) || amount > balance + 1e-9) {
            loyalty.script(path,
                           FakeLoyaltyPlatform::failure(400, QStringLiteral("400"),
                                                        QStringLiteral("Redeem amount exceeds the available balance")));
            return;
        }
        balance -= amount;
        // Kept by transaction id for redeem-reverse, which takes the entry out: from 250.50,
        // redeeming 50.25 leaves 200.25, reversing returns to 250.50, and a second reversal of the
        // same id adds 0.
        m_redeemed[id] += amount;
    } else if (path == QLatin1String("transaction/redeem-reverse")) {
        balance += m_redeemed.take(id);
    } else {
        balance += numberOf(sent, "amount");
    }
    // Rounds to whole cents after each change, so that small binary errors do not pile up.
    holder->balance = qRound64(balance * 100) / 100.0;
}

// ---- the suite web API (Shop2Shop) ----

void DemoPeers::answerSuite(const FakeHttpRequest& request)
{
    // A link goes through three calls: GENERATE-LINK stores its amount, GET-PAYMENTS gives it a
    // paid transaction, and UPDATE-PAYMENT-DOCNO notes the till's document on that transaction.
    // Each branch scripts one reply and returns; an unknown path falls through to the 404 at the
    // end.
    const QString path = FakeSuiteApi::pathOf(request);
    auto field = [&](const char* name) { return FakeSuiteApi::field(request, QLatin1String(name)).trimmed(); };
    auto payment = [&](const QString& txanid, double amount, const QString& reference) {
        return QJsonObject{{QStringLiteral("STATUS"), QStringLiteral("Succeeded")},
                           {QStringLiteral("TXANID"), txanid},
                           {QStringLiteral("AMOUNT"), amount},
                           {QStringLiteral("CREATEDBY"), QStringLiteral("Demo Customer")},
                           {QStringLiteral("SHOPCODE"), QStringLiteral("DEMO-SHOP")},
                           {QStringLiteral("REFERENCE"), reference},
                           {QStringLiteral("BASE_DOCNO"), m_settled.value(txanid)}};
    };
    // CODE is the number 0 here but the text "0" in the other two success replies. A reader that
    // checks the type sees the difference, so keep both forms.
    auto payments = [&](const QJsonArray& result) {
        return FakeHttpAnswer::json(compact({{QStringLiteral("CODE"), 0},
                                             {QStringLiteral("MESSAGE"), QStringLiteral("OK")},
                                             {QStringLiteral("RESULT"), result}}));
    };
    if (path == QLatin1String("SHOP2SHOP/GENERATE-LINK")) {
        bool ok = false;
        // Whole cents as digits: "15050" passes, while "150.50", an empty field and zero are
        // refused with 400.
        const qint64 cents = field("amount_cents").toLongLong(&ok);
        if (!ok || cents <= 0) {
            suite.script(path, FakeHttpAnswer::json(
                                   compact({{QStringLiteral("CODE"), QStringLiteral("400")},
                                            {QStringLiteral("MESSAGE"), QStringLiteral("amount_cents missing")}}),
                                   400, "Bad Request"));
            return;
        }
        // Without a reference, one is made from the count of links stored so far, so the first
        // link becomes DEMO-LINK-1. A reference sent again replaces the amount held under it.
        QString reference = field("Reference");
        if (reference.isEmpty())
            reference = QStringLiteral("DEMO-LINK-%1").arg(m_links.size() + 1);
        m_links[reference] = cents / 100.0;
        suite.script(path, FakeHttpAnswer::json(compact(
                               {{QStringLiteral("CODE"), QStringLiteral("0")},
                                {QStringLiteral("MESSAGE"), QStringLiteral("OK")},
                                {QStringLiteral("REFERENCE"), reference},
                                {QStringLiteral("URL"), suite.peer.baseUrl() + QStringLiteral("pay/") + reference},
                                {QStringLiteral("URLCODE"), QStringLiteral("DEMO")},
                                {QStringLiteral("HUBURL"), suite.peer.baseUrl()}})));
        return;
    }
    if (path == QLatin1String("SHOP2SHOP/GET-PAYMENTS")) {
        const QString txnid = field("txnid");
        const QString reference = field("reference");
        QJsonArray result;
        // A transaction number decides alone; the reference is looked at when there is none.
        // Something unknown is no error: RESULT is then an empty array with CODE 0.
        if (!txnid.isEmpty()) {
            if (txnid == kDemoShop2ShopTxn)
                result << payment(txnid, kDemoShop2ShopAmount, QStringLiteral("DEMO-APP"));
        } else if (m_links.contains(reference)) {
            // The customer pays the link at once: one payment, asked for again as often as the till asks.
            if (!m_linkPayments.contains(reference))
                m_linkPayments[reference] = QString::number(m_nextTxan++);
            result << payment(m_linkPayments.value(reference), m_links.value(reference), reference);
        }
        suite.script(path, payments(result));
        return;
    }
    if (path == QLatin1String("SHOP2SHOP/UPDATE-PAYMENT-DOCNO")) {
        const QString txnid = field("txnid");
        const QString docNo = field("base_docno");
        if (txnid.isEmpty()) {
            suite.script(path,
                         FakeHttpAnswer::json(compact({{QStringLiteral("CODE"), QStringLiteral("400")},
                                                       {QStringLiteral("MESSAGE"), QStringLiteral("txnid missing")}}),
                                              400, "Bad Request"));
            return;
        }
        // Read back as BASE_DOCNO by GET-PAYMENTS, which is empty until then; a later update for
        // the same transaction overwrites it.
        m_settled[txnid] = docNo;
        suite.script(path, FakeHttpAnswer::json(compact({{QStringLiteral("CODE"), QStringLiteral("0")},
                                                         {QStringLiteral("MESSAGE"), QStringLiteral("OK")}})));
        return;
    }
    suite.script(
        path, FakeHttpAnswer::json(compact({{QStringLiteral("CODE"), QStringLiteral("404")},
                                            {QStringLiteral("MESSAGE"), QStringLiteral("Unknown operation: ") + path}}),
                                   404, "Not Found"));
}

// ---- the cash recycler ----

void DemoPeers::answerRecycler(const QString& operation, const FakeHttpRequest&)
{
    // While an intake runs the customer feeds one note a count until the sale is covered.
    const bool intake = recycler.statusCode == 3 || recycler.statusCode == 4;
    // A note still waiting in arriving holds back the next one, so this method has at most one
    // note on its way at a time.
    if (operation != QLatin1String("GetStatus") || !intake || !recycler.arriving.isEmpty())
        return;
    // Worked out afresh at each status request: for a sale of 23450 cents the first note is 20000,
    // which leaves 3450, then a 5000 note covers the rest and feeding stops with 1550 too much
    // inserted.
    const qint64 left = recycler.salesTotal - FakeRecycler::totalOf(recycler.inserted);
    if (left <= 0)
        return;
    // The notes go from small to large, so the first that covers the rest is taken; the test for
    // 20000 makes the largest note the choice when none covers it.
    for (int note : {1000, 2000, 5000, 10000, 20000})
        if (left <= note || note == 20000) {
            recycler.arriving.append({note, 1});
            return;
        }
}

} // namespace till::demopeers
