/*
 * Runs the bill confirmations of TSysAeonBills against a fake switch and checks the request on the
 * wire, the ledger row, the outcome and the status text. The table kConfirms drives the
 * parameterised suites: a case puts the client in the state its look-up would leave, queues the
 * fake's answers by event type, runs the confirmation, then compares the client, the fake's
 * recorded requests and the ledger. Answers have to be queued before the call, since the
 * confirmation waits for its reply before it returns. The bad-reply suite runs a real look-up
 * first on the same link. The last fixture covers the Printed notice that follows a BluBill
 * confirmation, whose failure must leave the payment confirmed.
 */
#include "vas/bills/BillClientTestEnv.h"

#include "support/EventWait.h"

#include <QFile>

using namespace till;
using namespace till::test;

namespace {

// Uses EXPECT because ASSERT returns void and cannot stand in a function with a return value. A
// failed read is therefore recorded and the rows come back anyway, so callers assert the size
// before they index.
QList<TVasLedgerRow> ledger()
{
    QList<TVasLedgerRow> rows;
    EXPECT_TRUE(svl_ReadRows(rows)) << Glob().LastErrorText;
    return rows;
}

// Leaves the client as it stands when the cashier confirms: provider, notice, account and a cash
// tender of 150. The suites below override single fields on top of this, so a change here shifts
// the expected XML of every case in kConfirms.
class Confirmations : public BillClientTest {
protected:
    void SetUp() override
    {
        // Has to run first: it calls ClearResponse(), which empties noticeNo and Reference and
        // zeroes the tenders set below.
        BillClientTest::SetUp();
        c.BillProviderID = QStringLiteral("171");
        c.noticeNo = QStringLiteral("X0/1");
        c.accountNo = QStringLiteral("ACC1");
        c.amount = 150;
        // Equal to the amount, with CardTendered still 0 from the clear, so the confirmations that
        // send a tender type send Cash.
        c.CashTendered = 150;
        // The value the Printed notice is expected to carry as its Reference. The notice's reply
        // may replace it, as REF-2 does in the BluBill tests.
        c.Reference = QStringLiteral("-123");
    }
};

// ---- the tender type ----

struct TenderCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters and
    // digits.
    const char* name;
    // Card is looked at first: 20 on card and 30 in cash gives Credit Card. A cheque leaves both
    // at 0 and gets no element at all.
    double card, cash;
    const char* piece; // empty: no tenderType element
};
// Takes the client from the fixture and the tender from the parameter, so each case starts with a
// new connection and a cleared client.
class TenderTypes : public Confirmations, public ::testing::WithParamInterface<TenderCase> {};

// Checks the rule twice, in the helper that builds the element and in a whole request, so that a
// confirmation that stops using the helper is noticed.
TEST_P(TenderTypes, FollowTheCardThenCashRule)
{
    const TenderCase& k = GetParam();
    c.CardTendered = k.card;
    c.CashTendered = k.cash;
    EXPECT_EQ(sbill_TenderTypeElement(k.card, k.cash), QString::fromLatin1(k.piece));
    // A reply with code 0 and no data elements is enough for the confirmation to succeed.
    answer("Confirm", reply("Confirm", {}));
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(c.SyntellFineConfirmRequest(e)) << c.StatusText;
    ASSERT_EQ(fake.requests.size(), 1);
    // The piece brings its own trailing space. With an empty piece retryTimes is followed directly
    // by amount, so a stray space or an empty element would fail the match.
    const QByteArray expected = "<retryTimes>0</retryTimes> " + QByteArray(k.piece) + "<amount>150</amount> ";
    EXPECT_TRUE(fake.requests[0].contains(expected)) << fake.requests[0].toStdString();
    // For ChequeOnly qstrlen gives 0, so the word must not occur anywhere in the request; for the
    // other cases it must.
    EXPECT_EQ(fake.requests[0].contains("tenderType"), qstrlen(k.piece) > 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TenderTypes,
                         ::testing::Values(TenderCase{"CardOnly", 100, 0, "<tenderType>Credit Card</tenderType> "},
                                           TenderCase{"CashOnly", 0, 50, "<tenderType>Cash</tenderType> "},
                                           TenderCase{"Both", 20, 30, "<tenderType>Credit Card</tenderType> "},
                                           TenderCase{"ChequeOnly", 0, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what each confirmation carries ----

struct ConfirmCase {
    const char* name;
    // Serves both to queue the fake's answer and to build the expected request. SAPO has its own,
    // SapoConfirm; the other cases share Confirm.
    const char* eventType;
    std::function<void(TSysAeonBills&)> lookup; // what the look-up and the screen left
    // Takes the entry by reference because the confirmation writes the ledger row's key into it.
    std::function<bool(TSysAeonBills&, TVasLedgerEntry&)> run;
    // The exact text between the opening event tag with its space and the closing tag. It is
    // compared byte for byte, so spaces, element order and the trailing space all count.
    const char* event;
    // The name in the ledger, which tells apart the confirmations that share the event type
    // Confirm on the wire.
    const char* ledgerEvent;
    // Starts the status text when no usable answer came. A refusal by the switch does not use it.
    // The spelling is matched as it stands, "Acount" included.
    const char* failurePrefix;
};
// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ConfirmCase& c) { return os << c.name; }

// Provider 171, product P9, terminal 01 and amount 150 come from the fixtures; each look-up lambda
// adds only what its own confirmation needs. The names must match those in kLookups below, which
// pairs each confirmation with its look-up.
const ConfirmCase kConfirms[] = {
    {"SyntellFine", "Confirm", [](TSysAeonBills& b) { b.noticeNo = QStringLiteral("X0/12345/678/901234"); },
     [](TSysAeonBills& b, TVasLedgerEntry& e) { return b.SyntellFineConfirmRequest(e); },
     "<providerId>171</providerId> <productId>P9</productId> <confirmType>commit</confirmType> <receiverCode /> "
     "<terminalId>01</terminalId> <noticeNo>X0/12345/678/901234</noticeNo> <retryTimes>0</retryTimes> "
     "<tenderType>Cash</tenderType> <amount>150</amount> <wantPrintJob>0</wantPrintJob> ",
     "SyntellFineConfirm", "Syntell Traffic Fine Payment Confirmation Error: "},
    {"SyntellAccount", "Confirm", [](TSysAeonBills& b) { b.receiptNo = QStringLiteral("RC-8"); },
     [](TSysAeonBills& b, TVasLedgerEntry& e) { return b.SyntellAccountConfirmRequest(e); },
     "<providerId>171</providerId> <productId>P9</productId> <confirmType>commit</confirmType> <receiverCode /> "
     "<terminalId>01</terminalId> <receiptNo>RC-8</receiptNo> <retryTimes>0</retryTimes> "
     "<wantPrintJob>0</wantPrintJob> ",
     "SyntellAccountConfirm", "Syntell Account Payment Confirmation Error: "},
    {"SAPO", "SapoConfirm", [](TSysAeonBills& b) { b.TransRef = QStringLiteral("TR-4"); },
     [](TSysAeonBills& b, TVasLedgerEntry& e) { return b.SAPOConfirmRequest(e); },
     "<TransRef>TR-4</TransRef> <wantPrintJob>0</wantPrintJob> ", "SAPOConfirm",
     "SAPO Acount Payment Confirmation Error: "},
    {"PayAtFine", "Confirm",
     [](TSysAeonBills& b) {
         // This confirmation fills the noticeNo element from accountNo. The decoy in noticeNo
         // below makes the test fail if the wrong field is sent.
         b.accountNo = QStringLiteral("N-77");
         b.noticeNo = QStringLiteral("not this");
     },
     [](TSysAeonBills& b, TVasLedgerEntry& e) { return b.PayAtFineConfirmRequest(e); },
     "<providerId>171</providerId> <productId>P9</productId> <confirmType>commit</confirmType> <receiverCode /> "
     "<terminalId>01</terminalId> <noticeNo>N-77</noticeNo> <retryTimes>0</retryTimes> "
     "<tenderType>Cash</tenderType> <amount>150</amount> <wantPrintJob>0</wantPrintJob> ",
     "PayAtFineConfirm", "Pay@ Fine Payment Confirmation Error: "},
    {"PayAtAccount", "Confirm",
     [](TSysAeonBills& b) {
         // Sent as trxId. The BluBill case fills the same element from TransRef instead.
         b.TransactionId = QStringLiteral("PX-1"); // the look-up reply's
         b.additionalAmount = 5.5;
     },
     [](TSysAeonBills& b, TVasLedgerEntry& e) { return b.PayAtAccountConfirmRequest(e); },
     "<providerId>171</providerId> <productId>P9</productId> <confirmType>commit</confirmType> <trxId>PX-1</trxId> "
     "<amountDue>150</amountDue> <additionalAmount>5.5</additionalAmount> <echo></echo> "
     "<tenderType>Cash</tenderType> <wantPrintJob>0</wantPrintJob> ",
     "PayAtAccountConfirm", "Pay@ Acount Payment Confirmation Error: "},
    {"BluBill", "Confirm",
     [](TSysAeonBills& b) {
         // Sent as trxId, while SubscriberID goes out as accountNumber; the fixture's accountNo
         // ACC1 must not appear in this request.
         b.TransRef = QStringLiteral("TR-6");
         b.SubscriberID = QStringLiteral("SUB-1");
     },
     [](TSysAeonBills& b, TVasLedgerEntry& e) { return b.BluBillConfirmRequest(e); },
     "<providerId>171</providerId> <productId>P9</productId> <confirmType>commit</confirmType> <trxId>TR-6</trxId> "
     "<amountDue>150</amountDue> <tenderType>Cash</tenderType> <accountNumber>SUB-1</accountNumber> "
     "<wantPrintJob>0</wantPrintJob> ",
     "BluBillConfirm", "Bill Payment Confirmation Error: "},
};

// Runs each test below once for every row of kConfirms.
class Confirms : public Confirmations, public ::testing::WithParamInterface<ConfirmCase> {};

// Proves the order "commit the ledger row, then send" by reading the ledger at the moment the fake
// receives the request. Reading it after the call could not show this, as the row would be there
// either way.
TEST_P(Confirms, SendTheirElementsWithALedgerRowAlreadyCommitted)
{
    const ConfirmCase& k = GetParam();
    k.lookup(c);
    answer(k.eventType, reply(k.eventType, {}));
    // Queued for all cases, though it is used only where the confirmation goes on to send a
    // Printed notice.
    answer("Printed", reply("Printed", {{"TransRef", "PTR"}}));
    QList<TVasLedgerRow> atTheFake;
    bool read = false;
    fake.onRequest = [&](const QByteArray& line) {
        // Filters on the confirmation's own event type; otherwise a later Printed request would
        // read the ledger again and replace the snapshot taken before the answer.
        if (line.contains("<EventType>" + QByteArray(k.eventType) + "</EventType>"))
            read = svl_ReadRows(atTheFake);
    };
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(k.run(c, e)) << c.StatusText;
    EXPECT_EQ(c.StatusText, QStringLiteral("Confirm Payment Request Successful "));
    // The outcome says whether the switch replied, not whether it agreed: the refusal test below
    // expects Answered as well.
    EXPECT_EQ(c.LastOutcome, TVasLedgerOutcome::Answered);
    // The reply has no transaction id, so the field becomes "0". The PayAtAccount case shows that
    // an older value goes: it starts with PX-1.
    EXPECT_EQ(c.TransactionId, QStringLiteral("0"));
    // At least one and not exactly one, because BluBill sends its Printed notice as a second
    // request.
    ASSERT_GE(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0], kLead + "<EventType>" + QByteArray(k.eventType) + "</EventType> <event> " + k.event +
                                    "</event> </request>");
    // Fails if the hook never saw the confirmation or the ledger could not be read; without it an
    // empty snapshot would be hard to explain.
    ASSERT_TRUE(read);
    ASSERT_EQ(atTheFake.size(), 1);
    const TVasLedgerRow& row = atTheFake[0];
    EXPECT_EQ(row.Client, QStringLiteral("sbill"));
    EXPECT_EQ(row.Event, QString::fromLatin1(k.ledgerEvent));
    EXPECT_EQ(row.LineRecID, 41);
    EXPECT_EQ(row.TempDocNo, QStringLiteral("POS000123"));
    EXPECT_EQ(row.LineReference, QStringLiteral("-123"));
    // Still Sent, because the snapshot was taken before the fake gave its answer.
    EXPECT_EQ(row.Status, kVasLedgerSent);
    // The recorded message must not hold the session id, which the request itself does carry.
    EXPECT_FALSE(row.Message.contains(QStringLiteral("S-5")));
    EXPECT_EQ(e.Key, row.Key) << "the caller marks the row it was handed";
}

// A refusal is a definite answer: the call returns false, the outcome is Answered and the status
// text quotes the switch, without the failure prefix.
TEST_P(Confirms, ARefusalFailsWithTheSwitchsError)
{
    const ConfirmCase& k = GetParam();
    k.lookup(c);
    answer(k.eventType, FakeVasReply::error(k.eventType, "5", "Declined by provider", "12"));
    TVasLedgerEntry e = lineEntry();
    EXPECT_FALSE(k.run(c, e));
    EXPECT_EQ(c.StatusText, QStringLiteral("Transaction Error Code: Declined by provider"));
    EXPECT_EQ(c.LastOutcome, TVasLedgerOutcome::Answered);
    // Nothing was paid, so no notice may follow. This matters for BluBill, which sends one after a
    // success.
    EXPECT_FALSE(fake.received("<EventType>Printed</EventType>"));
}

// After a timeout nobody knows whether the payment went through, so the row has to stay in the
// ledger as Unknown and not as refused.
TEST_P(Confirms, ASilentSwitchLeavesTheRowWithoutAnAnswer)
{
    const ConfirmCase& k = GetParam();
    k.lookup(c);
    // Shortens the wait for the reply to 300 ms, as this test always runs into the timeout.
    c.Settings.readMs = 300;
    fake.byEvent[k.eventType] << FakeVasAnswer::silence();
    TVasLedgerEntry e = lineEntry();
    EXPECT_FALSE(k.run(c, e));
    EXPECT_TRUE(c.StatusText.startsWith(QString::fromLatin1(k.failurePrefix))) << c.StatusText;
    EXPECT_EQ(c.LastOutcome, TVasLedgerOutcome::Unknown);
    const QList<TVasLedgerRow> rows = ledger();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kVasLedgerUnknown);
}

// The ledger row is a precondition for sending. If it cannot be written, the request must not
// leave the till, since a lost answer could then never be traced.
TEST_P(Confirms, ARequestThatCannotBeRecordedIsNotSent)
{
    const ConfirmCase& k = GetParam();
    k.lookup(c);
    SqlBatch drop;
    // Removes the ledger's table, so that writing the row fails while the link to the switch still
    // works.
    drop.add(SqlStatement(QStringLiteral("DROP TABLE SysInFlightRequests"), {}));
    ASSERT_TRUE(db().til_ExecSQL(drop, false)) << Glob().LastErrorText;
    TVasLedgerEntry e = lineEntry();
    EXPECT_FALSE(k.run(c, e));
    EXPECT_EQ(c.LastOutcome, TVasLedgerOutcome::NotRecorded);
    // The status is the usual prefix followed directly by the fixed text for a missing record,
    // which sets it apart from a timeout.
    EXPECT_TRUE(c.StatusText.startsWith(QString::fromLatin1(k.failurePrefix) + kVasNotRecorded)) << c.StatusText;
    EXPECT_TRUE(fake.requests.isEmpty());
}

// The lambda turns the case's name into the test's suffix, giving
// Six/Confirms.ASilentSwitchLeavesTheRowWithoutAnAnswer/SAPO and the like.
INSTANTIATE_TEST_SUITE_P(Six, Confirms, ::testing::ValuesIn(kConfirms),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- replies that do not answer the confirmation ----

// The look-up each confirmation follows: its EventType and routine.
struct LookupOf {
    // The key of the table: must equal the name of a case in kConfirms.
    const char* confirmation;
    const char* eventType;
    // A pointer to the member function, so that the table can be built without a client and the
    // test can call it on its own fixture's client.
    bool (TSysAeonBills::*run)();
};
// PayAtFine and PayAtAccount share one event type and differ only in the routine, so the event
// type alone cannot serve as the key.
const LookupOf kLookups[] = {
    {"SyntellFine", "SyntellFinePayment", &TSysAeonBills::SyntellFinePaymentRequest},
    {"SyntellAccount", "SyntellAccountPayment", &TSysAeonBills::SyntellAccountPaymentRequest},
    {"SAPO", "SapoAcountPayment", &TSysAeonBills::SAPOAccountPaymentRequest},
    {"PayAtFine", "PayAtAcountPayment", &TSysAeonBills::PayAtFinePaymentRequest},
    {"PayAtAccount", "PayAtAcountPayment", &TSysAeonBills::PayAtAccountPaymentRequest},
    {"BluBill", "GetSubscriberBillInfo", &TSysAeonBills::BluBillPaymentRequest},
};
// Compares the characters with qstrcmp, because equal literals need not share an address.
const LookupOf& lookupOf(const char* confirmation)
{
    for (const LookupOf& l : kLookups)
        if (qstrcmp(l.confirmation, confirmation) == 0)
            return l;
    // A name that is not in the table silently gets the SyntellFine look-up. Every name in
    // kConfirms has its row, so a new case there needs a row here too.
    return kLookups[0];
}

// The ways a reply can arrive without answering the confirmation: the look-up's reply again, a
// reply typed as the look-up's, and a reply whose result code is absent or blank.
enum class BadConfirm { LookupReplyTwice, LookupsEventType, NoResultCode, BlankResultCode };
const char* badConfirmName(BadConfirm b)
{
    switch (b) {
    case BadConfirm::LookupReplyTwice:
        return "LookupReplyTwice";
    case BadConfirm::LookupsEventType:
        return "LookupsEventType";
    case BadConfirm::NoResultCode:
        return "NoResultCode";
    case BadConfirm::BlankResultCode:
        return "BlankResultCode";
    }
    return "?";
}

// Pairs every confirmation with every kind of bad reply, 6 x 4 = 24 tests.
class ConfirmBadReplies : public Confirmations,
                          public ::testing::WithParamInterface<std::tuple<ConfirmCase, BadConfirm>> {};

// Whatever cannot be tied to the confirmation counts as Unknown, neither paid nor refused. Each
// case performs a real look-up, then confirms on the same link, and expects the reason in the
// status text and in the ledger row.
TEST_P(ConfirmBadReplies, AreAnUnknownOutcomeNeverConfirmed)
{
    const ConfirmCase& k = std::get<0>(GetParam());
    const BadConfirm bad = std::get<1>(GetParam());
    const LookupOf& lookup = lookupOf(k.name);
    c.Settings.readMs = 300;
    c.BillLookupEventType = QString::fromLatin1(lookup.eventType);
    const QByteArray lookupReply = reply(lookup.eventType, {{"TransRef", "TR-L"}});
    // The reason for LookupsEventType; the other cases replace it below.
    const char* why = "a reply to another request";
    switch (bad) {
    case BadConfirm::LookupReplyTwice:
        // The first copy answers the look-up and the second is left over on the link. Nothing is
        // queued for the confirmation, so the leftover must not be taken for its answer, and the
        // wait ends in a timeout.
        fake.byEvent[lookup.eventType] << FakeVasAnswer::twice(lookupReply);
        why = "Read timed out";
        break;
    case BadConfirm::LookupsEventType:
        answer(lookup.eventType, lookupReply);
        // The reply arrives in answer to the confirmation and has code 0, but it names the
        // look-up's event type, so it must be rejected for its type alone.
        answer(k.eventType, FakeVasReply::retyped(reply(k.eventType, {}), lookup.eventType));
        break;
    case BadConfirm::NoResultCode:
        answer(lookup.eventType, lookupReply);
        answer(k.eventType, FakeVasReply::withoutCode(reply(k.eventType, {})));
        why = "carries no result code";
        break;
    case BadConfirm::BlankResultCode:
        answer(lookup.eventType, lookupReply);
        // A single space counts as no code. A confirmation needs a code it can read, whereas a
        // look-up accepts a reply without one.
        answer(k.eventType, FakeVasReply::withValue(reply(k.eventType, {}), "EventCode", " "));
        why = "carries no result code";
        break;
    }
    // Queued so that a notice sent by mistake would be answered and show up in the request count
    // below.
    answer("Printed", reply("Printed", {{"TransRef", "PTR"}}));
    ASSERT_TRUE((c.*lookup.run)()) << c.StatusText;
    // Runs after the real look-up, whose reply has just set TransRef to TR-L, so that the case's
    // own values are the ones confirmed.
    k.lookup(c);
    TVasLedgerEntry e = lineEntry();
    EXPECT_FALSE(k.run(c, e));
    EXPECT_EQ(c.LastOutcome, TVasLedgerOutcome::Unknown);
    EXPECT_TRUE(c.StatusText.startsWith(QString::fromLatin1(k.failurePrefix))) << c.StatusText;
    EXPECT_TRUE(c.StatusText.contains(QLatin1String(why))) << c.StatusText;
    const QList<TVasLedgerRow> rows = ledger();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Status, kVasLedgerUnknown);
    // The row keeps the reason as well, so it can still be read once the status text has changed.
    EXPECT_TRUE(rows[0].Message.contains(QLatin1String(why))) << rows[0].Message;
    // Sent next: no Printed notice for a payment not confirmed.
    EXPECT_EQ(fake.requests.size(), 2);
    EXPECT_FALSE(fake.received("<EventType>Printed</EventType>"));
}

// Names are built from both halves, for example SyntellFine_NoResultCode, which keeps them unique
// over the product of the two lists.
INSTANTIATE_TEST_SUITE_P(Six, ConfirmBadReplies,
                         ::testing::Combine(::testing::ValuesIn(kConfirms),
                                            ::testing::Values(BadConfirm::LookupReplyTwice,
                                                              BadConfirm::LookupsEventType, BadConfirm::NoResultCode,
                                                              BadConfirm::BlankResultCode)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    badConfirmName(std::get<1>(info.param));
                         });

TEST_F(Confirmations, ConfirmationRepliesFillTheirFields)
{
    // ResultDescription ends up in MerchantMessage for a confirmation, while the look-ups store it
    // in ResultDescription.
    answer("Confirm", reply("Confirm", {{"ResultCode", "RC"}, {"ResultDescription", "Paid at Tshwane"}}));
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(c.SyntellFineConfirmRequest(e)) << c.StatusText;
    EXPECT_EQ(c.ResultCode, QStringLiteral("RC"));
    EXPECT_EQ(c.MerchantMessage, QStringLiteral("Paid at Tshwane"));

    // These elements are nested in ConfirmPaymentResponse. The reply's own EventCode 0 decides
    // success; the nested x7 is only read into the client.
    answer("Confirm", reply("Confirm", {{"ConfirmPaymentResponse",
                                         "<EventCode>x7</EventCode><EventDescription>Done</EventDescription>"}}));
    // A new entry for the second payment, as the first now holds the key of its own ledger row.
    TVasLedgerEntry e2 = lineEntry();
    ASSERT_TRUE(c.PayAtAccountConfirmRequest(e2)) << c.StatusText;
    EXPECT_EQ(c.EventDescription, QStringLiteral("Done"));
    EXPECT_EQ(c.EventCode, QStringLiteral("1")) << "a code that is no integer is kept as 1";
}

// ---- BluBill and its Printed notice ----

class BluBill : public Confirmations {
protected:
    void SetUp() override
    {
        // First the common state, then the values of this provider, which replace provider 171 and
        // the cash tender.
        Confirmations::SetUp();
        c.BillProviderID = QStringLiteral("198");
        c.TransRef = QStringLiteral("TR-6");
        c.SubscriberID = QStringLiteral("SUB-1");
        c.amount = 200;
        // Cash has to be reset, or the fixture's 150 would stand beside the 200 on card and the
        // payment would no longer be card only.
        c.CashTendered = 0;
        c.CardTendered = 200;
    }
    // A confirmed payment with its details nested in ConfirmPaymentResponse. The values differ
    // from one another, so a field filled from the wrong element shows.
    static QByteArray confirmed()
    {
        return FakeVasReply::make(
            "Confirm", "0", "S-5",
            {{"ConfirmPaymentResponse", "<ReplyCode>00</ReplyCode><MerchantMessage>MM</MerchantMessage>"
                                        "<CustomerMessage>CM</CustomerMessage><BISRefMessage>BIS-42</BISRefMessage>"
                                        "<CallCenter>0860 111 222</CallCenter><TransID>T-9</TransID><Shift>3</Shift>"
                                        "<TransSeq>17</TransSeq>"}});
    }
    // The answer to the notice. Its Reference differs from the -123 that was sent, which shows
    // that the client takes over the reply's value.
    static QByteArray printed()
    {
        return FakeVasReply::make("Printed", "0", "S-5", {{"TransRef", "PTR-1"}, {"Reference", "REF-2"}});
    }
    // The whole confirmation arrives before the link closes, so the payment is certain and only
    // the notice finds the link gone.
    static FakeVasAnswer confirmedThenHangUp()
    {
        FakeVasAnswer a = FakeVasAnswer::line(confirmed());
        FakeVasAnswer::Step close;
        close.kind = FakeVasAnswer::Step::Kind::Close;
        a.steps << close;
        return a;
    }
    // The notice after the common lead, as sent on the link that carried the confirmation. It has
    // no device or pin elements; those are added only on a new link.
    static constexpr const char* kNotice = "<EventType>Printed</EventType> <event> <TransRef>TR-6</TransRef> "
                                           "<Reference>-123</Reference> </event> </request>";
};

// The normal path: confirmation and notice use one connection, and each reply fills its own
// fields.
TEST_F(BluBill, ConfirmedThenPrintedOnTheOpenLink)
{
    answer("Confirm", confirmed());
    answer("Printed", printed());
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(c.BluBillConfirmRequest(e)) << c.StatusText;
    EXPECT_TRUE(c.NoticeWarning.isEmpty()) << c.NoticeWarning;
    EXPECT_EQ(c.StatusText, QStringLiteral("Confirm Payment Request Successful "));
    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(fake.requests[1], kLead + kNotice);
    // Still the connection made in SetUp, so the notice did not open another.
    EXPECT_EQ(fake.connections, 1);
    EXPECT_EQ(c.ReplyCode, QStringLiteral("00"));
    EXPECT_EQ(c.MerchantMessage, QStringLiteral("MM"));
    EXPECT_EQ(c.CustomerMessage, QStringLiteral("CM"));
    EXPECT_EQ(c.BISRefMessage, QStringLiteral("BIS-42"));
    EXPECT_EQ(c.CallCenter, QStringLiteral("0860 111 222"));
    // The nested TransID replaces the "0" that a confirmation without an id leaves.
    EXPECT_EQ(c.TransactionId, QStringLiteral("T-9"));
    EXPECT_EQ(c.Shift, QStringLiteral("3"));
    EXPECT_EQ(c.TransSeq, QStringLiteral("17"));
    // The notice's TransRef has a field of its own, PrintedTransRef, apart from the payment's
    // TransRef.
    EXPECT_EQ(c.PrintedTransRef, QStringLiteral("PTR-1"));
    EXPECT_EQ(c.Reference, QStringLiteral("REF-2"));
    EXPECT_TRUE(fake.requests[0].contains("<tenderType>Credit Card</tenderType> "));
}

// The refusal closes the link inside the call. The screen still calls Disconnect() afterwards, and
// that must neither send anything nor overwrite the error the cashier has to read.
TEST_F(BluBill, ARefusedConfirmClosesTheLink)
{
    answer("Confirm", FakeVasReply::error("Confirm", "5", "Bill already paid", "3"));
    TVasLedgerEntry e = lineEntry();
    EXPECT_FALSE(c.BluBillConfirmRequest(e));
    EXPECT_EQ(c.StatusText, QStringLiteral("Transaction Error Code: Bill already paid"));
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.HoldsLink());
    // The fake learns of the closing a little later than the client, so the count has to be waited
    // for.
    EXPECT_TRUE(sfgt_WaitUntil([&] { return fake.closedConnections == 1; }));
    const QString status = c.StatusText;
    EXPECT_TRUE(c.Disconnect()) << "the screen's closing disconnect does nothing";
    EXPECT_EQ(c.StatusText, status);
    EXPECT_EQ(fake.requests.size(), 1);
}

// Once the switch has confirmed, the money is taken. A refused notice may therefore only fill
// NoticeWarning; the result, status text and outcome stay those of the confirmation.
TEST_F(BluBill, ANoticeRefusedOnALiveLinkIsAWarningBesideTheConfirmation)
{
    answer("Confirm", confirmed());
    answer("Printed", FakeVasReply::error("Printed", "9", "Reprint refused", "9"));
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(c.BluBillConfirmRequest(e)) << "the switch committed the payment";
    EXPECT_EQ(c.NoticeWarning, QStringLiteral("Reprint Transaction Error Code: Reprint refused"));
    EXPECT_EQ(c.StatusText, QStringLiteral("Confirm Payment Request Successful "));
    EXPECT_EQ(fake.connections, 1);
    EXPECT_EQ(c.LastOutcome, TVasLedgerOutcome::Answered);
}

// On a new link the notice identifies the till itself: it carries device, serial and pin together
// with the old session S-5, and no Authentication request goes first.
TEST_F(BluBill, ALinkDroppedBeforeTheNoticeReconnectsWithTheCredentialsAndTheOldSession)
{
    fake.byEvent["Confirm"] << confirmedThenHangUp();
    answer("Printed", printed());
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(c.BluBillConfirmRequest(e)) << c.StatusText;
    EXPECT_TRUE(c.NoticeWarning.isEmpty()) << c.NoticeWarning;
    // One connection from SetUp and one opened for the notice.
    EXPECT_EQ(fake.connections, 2);
    const QByteArray expected =
        kLead + "<EventType>Printed</EventType> <event> <DeviceId>DEV7</DeviceId> <DeviceSer>SER9</DeviceSer> "
                "<UserPin>4321</UserPin> <TransRef>TR-6</TransRef> <Reference>-123</Reference> </event> "
                "</request>";
    EXPECT_EQ(fake.requests.last(), expected);
    for (const QByteArray& r : fake.requests)
        EXPECT_FALSE(r.contains("<EventType>Authentication</EventType>"));
    EXPECT_EQ(c.PrintedTransRef, QStringLiteral("PTR-1"));
    EXPECT_EQ(c.Reference, QStringLiteral("REF-2"));
    EXPECT_TRUE(c.IsConnected()) << "the new link is the screen's to close";
}

// The same rule as on a live link, now after a reconnection: the notice's error becomes a warning
// and the payment stays confirmed.
TEST_F(BluBill, ANoticeFailingOnTheNewLinkStillLeavesThePaymentConfirmed)
{
    fake.byEvent["Confirm"] << confirmedThenHangUp();
    answer("Printed", FakeVasReply::error("Printed", "9", "Too late", "9"));
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(c.BluBillConfirmRequest(e));
    EXPECT_EQ(c.NoticeWarning, QStringLiteral("Reprint Transaction Error Code: Too late"));
    EXPECT_EQ(c.StatusText, QStringLiteral("Confirm Payment Request Successful "));
    EXPECT_EQ(fake.connections, 2);
}

TEST_F(BluBill, AFailedReconnectionIsAWarningToo)
{
    fake.byEvent["Confirm"] << confirmedThenHangUp();
    TVasLedgerEntry e = lineEntry();
    // The switch is gone once it answered the confirmation.
    fake.onRequest = [&](const QByteArray& line) {
        // Changed while the client waits for its confirmation. The open link is not affected, so
        // the reply still arrives, and only the reconnection uses the new port and fails.
        if (line.contains("<EventType>Confirm</EventType>"))
            c.Port = QStringLiteral("1"); // nothing listens there
    };
    ASSERT_TRUE(c.BluBillConfirmRequest(e));
    EXPECT_FALSE(c.NoticeWarning.isEmpty());
    EXPECT_EQ(c.StatusText, QStringLiteral("Confirm Payment Request Successful "));
}

// The dropped link is needed here, because only the notice on a new link contains the pin.
TEST_F(BluBill, TheLoggedNoticeMasksThePinAndTheSession)
{
    fake.byEvent["Confirm"] << confirmedThenHangUp();
    answer("Printed", printed());
    TVasLedgerEntry e = lineEntry();
    ASSERT_TRUE(c.BluBillConfirmRequest(e));
    QFile log(c.LogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // Shows that the notice was logged at all; without it an empty log would pass the two checks
    // below.
    EXPECT_TRUE(logged.contains(QStringLiteral("[sbill_Sale]: Confirmation New Connection Request")));
    EXPECT_FALSE(logged.contains(QStringLiteral("4321")));
    EXPECT_FALSE(logged.contains(QStringLiteral("S-5")));
}

} // namespace
