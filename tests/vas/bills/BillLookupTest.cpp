/*
 * Runs the bill look-ups of TSysAeonBills against the fake switch and checks what they send, what
 * they read from the reply and what they leave alone when they fail. The table kLookups drives the
 * suite common to all look-ups, while single tests follow each reply into the client's fields. A
 * test selects the bill on the client, queues the fake's answer under the event type, runs the
 * look-up and then inspects the client and the recorded request. Old values are planted
 * beforehand, so that a field that was emptied, kept or overwritten can be told apart. The last
 * test fixes which fields ClearResponse() empties and which it keeps.
 */
#include "vas/bills/BillClientTestEnv.h"

#include <QFile>

using namespace till;
using namespace till::test;

namespace {

// ---- the six requests at the fake ----

struct LookupCase {
    // Becomes the test's suffix, so it must be unique and hold only letters and digits.
    const char* name;
    // Set on the client as the selected look-up, used to queue the fake's answer and expected in
    // the request. The two PayAt look-ups share one.
    const char* eventType;
    const char* provider;
    // What the cashier typed on the screen. It runs after the event type and provider are set.
    std::function<void(TSysAeonBills&)> inputs;
    std::function<bool(TSysAeonBills&)> run;
    // Compared byte for byte. Most cases end in a space after the closing event tag, PayAtAccount
    // does not, and the test adds nothing to hide the difference.
    const char* event; // what stands between "<event> " and "</request>"
    // Starts the status text when the reply is unusable. Both PayAt look-ups use the same one, so
    // it does not tell a fine from an account.
    const char* failurePrefix;
    // Compared in full, with its trailing space and with "Acount" as the client writes it.
    const char* successText;
};
// Makes GoogleTest print the case's name on failure instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const LookupCase& c) { return os << c.name; }

const LookupCase kLookups[] = {
    {"SyntellFine", "SyntellFinePayment", "171",
     [](TSysAeonBills& b) {
         // A notice number with slashes, which must reach the switch unchanged.
         b.noticeNo = QStringLiteral("X0/12345/678/901234");
         b.amount = 150.0;
     },
     [](TSysAeonBills& b) { return b.SyntellFinePaymentRequest(); },
     "<providerId>171</providerId> <productId>P9</productId> <noticeNo>X0/12345/678/901234</noticeNo> "
     "<terminalId>01</terminalId> <amount>150</amount> <transactionId>0</transactionId> </event> ",
     "Syntell FinePayment Error: ", "Syntell Traffic Fine Payment Request Successful "},
    {"SyntellAccount", "SyntellAccountPayment", "170",
     [](TSysAeonBills& b) {
         b.accountNo = QStringLiteral("ACC1");
         b.amount = 99.9;
         // The request is expected to say paymentFee 0, so a fee left from an earlier look-up must
         // not be sent.
         b.PaymentFee = 7.5; // an earlier account's fee
     },
     [](TSysAeonBills& b) { return b.SyntellAccountPaymentRequest(); },
     "<providerId>170</providerId> <productId>P9</productId> <receiverCode /> <terminalId>01</terminalId> "
     "<amount>99.9</amount> <paymentFee>0</paymentFee> <tenderType>Cash</tenderType> <transactionId>0</transactionId> "
     "<accountNo>ACC1</accountNo> </event> ",
     "Syntell Account Payment Error: ", "Syntell Account Payment Request Successful "},
    {"SAPO", "SapoAcountPayment", "169",
     [](TSysAeonBills& b) {
         // Goes out twice: as refNo, and in additionalFields as 1=12345.
         b.accountNo = QStringLiteral("12345");
         b.amount = 150.0;
     },
     [](TSysAeonBills& b) { return b.SAPOAccountPaymentRequest(); },
     "<providerId>169</providerId> <productId>P9</productId> <refNo>12345</refNo> <amount>150</amount> "
     "<tenderType>Cash</tenderType> <additionalFields>1=12345</additionalFields> </event> ",
     "SAPO Account Payment Error: ", "SAPO Account Payment Request Successful "},
    {"PayAtFine", "PayAtAcountPayment", "167",
     [](TSysAeonBills& b) {
         // The fine's number travels in accountNo. The elements that an account look-up fills with
         // store and till are sent here as empty tags, and additionalAmount is 0.
         b.accountNo = QStringLiteral("N-77");
         b.amount = 150.0;
     },
     [](TSysAeonBills& b) { return b.PayAtFinePaymentRequest(); },
     "<providerId>167</providerId> <productId>P9</productId> <accountNo>N-77</accountNo> <amountDue>150</amountDue> "
     "<additionalAmount>0</additionalAmount> <paymentRefNumber /> <storeID /> <tillID /> <paymentReceiptNo /> "
     "<echo /> <realTime>1</realTime> <verifyOnly>0</verifyOnly> </event> ",
     "Pay@ Account Payment Error: ", "Pay@ Fine Payment Request Successful "},
    {"PayAtAccount", "PayAtAcountPayment", "166",
     [](TSysAeonBills& b) {
         b.accountNo = QStringLiteral("ACC1");
         b.amount = 150.0;
         // Sent by the account look-up only, as 5.5. Its storeID is 001, the session's branch, and
         // its tillID is 01.
         b.additionalAmount = 5.5;
     },
     [](TSysAeonBills& b) { return b.PayAtAccountPaymentRequest(); },
     "<providerId>166</providerId> <productId>P9</productId> <accountNo>ACC1</accountNo> <amountDue>150</amountDue> "
     "<additionalAmount>5.5</additionalAmount> <paymentRefNumber></paymentRefNumber> <storeID>001</storeID> "
     "<tillID>01</tillID> <paymentReceiptNo></paymentReceiptNo> <echo></echo> <realTime>1</realTime> "
     "<verifyOnly>0</verifyOnly> </event>",
     "Pay@ Account Payment Error: ", "Pay@ Acount Payment Request Successful "},
    {"BluBill", "GetSubscriberBillInfo", "198",
     [](TSysAeonBills& b) {
         b.accountNo = QStringLiteral("ACC1");
         // Set to show that it is not sent: this request has no amount element, as the switch is
         // being asked what is owed.
         b.amount = 200.0;
     },
     [](TSysAeonBills& b) { return b.BluBillPaymentRequest(); },
     "<providerId>198</providerId> <productId>P9</productId> <accountNo>ACC1</accountNo> </event> ",
     "Blu Bill Payment Error: ", "Blu Bill Payment Request Successful "},
};

// Runs each test below once for every row of kLookups.
class Lookups : public BillClientTest, public ::testing::WithParamInterface<LookupCase> {
protected:
    // Puts the case's selection and input on the client. It is not part of SetUp because the
    // bad-reply test needs it again on every pass of its loop.
    void prepare()
    {
        const LookupCase& k = GetParam();
        c.BillLookupEventType = QString::fromLatin1(k.eventType);
        c.BillProviderID = QString::fromLatin1(k.provider);
        k.inputs(c);
    }
};

// Compares the whole request, so an element that is added, moved or respaced fails the test. Such
// a change has to be made in the table too.
TEST_P(Lookups, SendTheirRequestAsWrittenAndSucceed)
{
    const LookupCase& k = GetParam();
    prepare();
    // An id left from an earlier sale. The Syntell requests carry a transactionId element and must
    // still send 0.
    c.TransactionId = QStringLiteral("T-OLD");
    answer(k.eventType, reply(k.eventType, {{"TransRef", "TR-1"}}));
    ASSERT_TRUE(k.run(c)) << c.StatusText;
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0],
              kLead + "<EventType>" + QByteArray(k.eventType) + "</EventType> <event> " + k.event + "</request>");
    EXPECT_EQ(c.StatusText, QString::fromLatin1(k.successText));
    EXPECT_EQ(c.TransRef, QStringLiteral("TR-1"));
    EXPECT_TRUE(c.IsConnected()) << "the screen keeps the link for the confirmation";
    // The log names the steps and never the session.
    QFile log(c.LogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // The request does contain the session id, so this shows that it is masked or left out before
    // anything is written to the log.
    EXPECT_FALSE(logged.contains(QStringLiteral("S-5")));
}

// A refused look-up must not touch the fields of the client, even if the refusal carries data.
TEST_P(Lookups, ARefusalSaysTheSwitchsErrorAndReadsNothing)
{
    const LookupCase& k = GetParam();
    prepare();
    c.TransRef = QStringLiteral("KEPT");
    // The code is "00" on purpose: it is not the "0" that means success, so it counts as a refusal
    // although both are zero as numbers. TransRef NEW is there to be ignored.
    answer(k.eventType,
           FakeVasReply::make(k.eventType, "00", "S-5", {{"ErrorText", "Account not found"}, {"TransRef", "NEW"}}));
    EXPECT_FALSE(k.run(c));
    EXPECT_EQ(c.StatusText, QStringLiteral("Transaction Error Code: Account not found"));
    EXPECT_EQ(c.TransRef, QStringLiteral("KEPT"));
}

// Without an ErrorText there is nothing to show, so the text that SetUp left from the
// authentication stays. The return value, not the status text, tells the caller that the look-up
// failed.
TEST_P(Lookups, ARefusalWithoutErrorTextKeepsTheStatusText)
{
    const LookupCase& k = GetParam();
    prepare();
    answer(k.eventType, FakeVasReply::make(k.eventType, "7", "S-5", {}));
    EXPECT_FALSE(k.run(c));
    EXPECT_EQ(c.StatusText, QStringLiteral("Authentication Successful "));
}

// For a look-up a missing code is no error and the data is read. A confirmation treats the same
// gap as an unknown outcome, because there money is at stake.
TEST_P(Lookups, AReplyWithoutEventCodeSucceeds)
{
    const LookupCase& k = GetParam();
    prepare();
    answer(k.eventType, FakeVasReply::make(k.eventType, QByteArray(), "S-5", {{"TransRef", "TR-2"}}));
    EXPECT_TRUE(k.run(c)) << c.StatusText;
    EXPECT_EQ(c.TransRef, QStringLiteral("TR-2"));
}

// Bad replies: hang-up, a cut line, no XML, silence.
struct BadReply {
    // Only used in the trace output, since these cases run in a loop inside one test.
    const char* name;
    // A function and not a ready answer, so that each use builds its own.
    std::function<FakeVasAnswer()> answer;
};
// NotXml and Silence leave the link open from the fake's side, the first two close it; the test
// copes with both.
const BadReply kBadReplies[] = {
    {"HangUp", [] { return FakeVasAnswer::hangUp(); }},
    {"CutLine", [] { return FakeVasAnswer::halfLineThenHangUp(FakeVasReply::ok("X")); }},
    {"NotXml", [] { return FakeVasAnswer::line("this is <not xml"); }},
    {"Silence", [] { return FakeVasAnswer::silence(); }},
};

// Covers every bad reply in a single test per look-up. Each pass needs a working link, a fresh
// queue and the planted TransRef, all of which the loop restores itself.
TEST_P(Lookups, ABadReplyFailsWithThePrefixAndTheReason)
{
    const LookupCase& k = GetParam();
    c.Settings.readMs = 300; // silence must end
    for (const BadReply& bad : kBadReplies) {
        // Adds the name of the bad reply to a failure message; without it the loop would hide
        // which pass failed.
        SCOPED_TRACE(bad.name);
        // False on the first pass, which uses the link from SetUp. Later passes find it closed by
        // the Disconnect() at the end of the loop.
        if (!c.IsConnected()) {
            // Drops answers left from the pass before, so that this pass cannot be served the
            // wrong one.
            fake.byEvent.clear();
            ASSERT_TRUE(c.Connect());
            // Put back by hand, as in SetUp, since no authentication runs in this test.
            c.SessionId = QStringLiteral("S-5");
        }
        prepare();
        c.TransRef = QStringLiteral("KEPT");
        fake.byEvent[k.eventType] << bad.answer();
        EXPECT_FALSE(k.run(c));
        EXPECT_TRUE(c.StatusText.startsWith(QString::fromLatin1(k.failurePrefix))) << c.StatusText;
        // Longer than the prefix, so some reason must follow it. The wording is left open because
        // it differs between the bad replies.
        EXPECT_GT(c.StatusText.size(), qsizetype(qstrlen(k.failurePrefix)));
        EXPECT_EQ(c.TransRef, QStringLiteral("KEPT"));
        // Ends the pass with a closed link, so that nothing still on its way can be read as the
        // next pass's answer.
        c.Disconnect();
    }
}

INSTANTIATE_TEST_SUITE_P(Six, Lookups, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reading the replies ----

TEST_F(BillClientTest, TheSyntellFineReadsEveryFieldAfterEmptyingThem)
{
    // This look-up empties its fields before it reads, so an element missing from the reply leaves
    // an empty field and not the data of the previous fine.
    c.BillLookupEventType = QStringLiteral("SyntellFinePayment");
    // Two of these planted values have no element in the reply, AmountDue and VehicleRegNumber;
    // the other two are replaced. Together they show emptying and overwriting.
    c.AmountDue = 99;
    c.ConvenienceFee = 3;
    c.LocalAuthorityName = QStringLiteral("old authority");
    c.VehicleRegNumber = QStringLiteral("old reg");
    // The details of the fine are nested in the Fine element, while the transaction and result
    // fields stand directly in the data.
    answer(
        "SyntellFinePayment",
        reply("SyntellFinePayment",
              {{"TransRef", "TR-9"},
               {"TransactionId", "TX-9"},
               {"VersionNumber", "2"},
               {"MessageId", "M1"},
               {"PartnerId", "PA"},
               {"ResponseDateTime", "2026-05-14 09:30"},
               {"ResultCode", "00"},
               {"ResultDescription", "OK"},
               {"Fine", "<ConvenienceFee>2.5</ConvenienceFee><LocalAuthorityName>Tshwane</LocalAuthorityName>"
                        "<NoticeNumber>N1</NoticeNumber><OffenceDateTime>2026-04-01</OffenceDateTime>"
                        "<OffenceDescription>Speeding</OffenceDescription><OffenceLocation>N1 North</OffenceLocation>"
                        "<OwnerIdNumber>800101</OwnerIdNumber><PaymentAllowed>Y</PaymentAllowed>"
                        "<PaymentNotAllowedReason></PaymentNotAllowedReason>"}}));
    ASSERT_TRUE(c.SyntellFinePaymentRequest()) << c.StatusText;
    EXPECT_EQ(c.TransactionId, QStringLiteral("TX-9"));
    EXPECT_EQ(c.VersionNumber, QStringLiteral("2"));
    EXPECT_EQ(c.MessageId, QStringLiteral("M1"));
    EXPECT_EQ(c.PartnerId, QStringLiteral("PA"));
    EXPECT_EQ(c.ResponseDateTime, QStringLiteral("2026-05-14 09:30"));
    EXPECT_EQ(c.ResultCode, QStringLiteral("00"));
    EXPECT_EQ(c.ResultDescription, QStringLiteral("OK"));
    EXPECT_EQ(c.AmountDue, 0.0) << "emptied, and the reply had none";
    // Read from inside Fine: the planted 3 becomes 2.5.
    EXPECT_EQ(c.ConvenienceFee, 2.5);
    EXPECT_EQ(c.LocalAuthorityName, QStringLiteral("Tshwane"));
    EXPECT_EQ(c.NoticeNumber, QStringLiteral("N1"));
    EXPECT_EQ(c.OffenceDateTime, QStringLiteral("2026-04-01"));
    EXPECT_EQ(c.OffenceDescription, QStringLiteral("Speeding"));
    EXPECT_EQ(c.OffenceLocation, QStringLiteral("N1 North"));
    EXPECT_EQ(c.OwnerIdNumber, QStringLiteral("800101"));
    EXPECT_EQ(c.PaymentAllowed, QStringLiteral("Y"));
    EXPECT_EQ(c.VehicleRegNumber, QString()) << "emptied, and the reply had none";
}

TEST_F(BillClientTest, TheSyntellAccountRewritesTheAccountAndReadsItsAmounts)
{
    c.BillLookupEventType = QStringLiteral("SyntellAccountPayment");
    // What the cashier typed. The switch answers with the real account number, and that one must
    // be used from then on.
    c.accountNo = QStringLiteral("typed");
    // The names in this reply differ from the client's fields: amountPaid goes to AmountDue,
    // errorCode to ResultCode, errorMessage to ResultDescription and transactionDateTime to
    // ResponseDateTime.
    answer("SyntellAccountPayment", reply("SyntellAccountPayment", {{"TransRef", "TR-3"},
                                                                    {"accountNo", "ACC-REAL"},
                                                                    {"amountPaid", "150.50"},
                                                                    {"paymentFee", "4.25"},
                                                                    {"ConvenienceFee", "1"},
                                                                    {"receiptNo", "RC-8"},
                                                                    {"transactionStatus", "P"},
                                                                    {"transactionDateTime", "2026-05-14"},
                                                                    {"errorCode", "0"},
                                                                    {"errorMessage", "none"}}));
    ASSERT_TRUE(c.SyntellAccountPaymentRequest()) << c.StatusText;
    EXPECT_EQ(c.accountNo, QStringLiteral("ACC-REAL"));
    // The text 150.50 becomes the number 150.5, read with a decimal point.
    EXPECT_EQ(c.AmountDue, 150.5);
    EXPECT_EQ(c.PaymentFee, 4.25);
    EXPECT_EQ(c.ConvenienceFee, 1.0);
    EXPECT_EQ(c.receiptNo, QStringLiteral("RC-8"));
    EXPECT_EQ(c.TransactionStatus, QStringLiteral("P"));
    EXPECT_EQ(c.ResponseDateTime, QStringLiteral("2026-05-14"));
    // An errorCode of 0 inside the data is kept only as text; success was already decided by the
    // reply's EventCode.
    EXPECT_EQ(c.ResultCode, QStringLiteral("0"));
    EXPECT_EQ(c.ResultDescription, QStringLiteral("none"));
}

TEST_F(BillClientTest, TheSapoReplyRewritesTheReference)
{
    c.BillLookupEventType = QStringLiteral("SapoAcountPayment");
    // The cashier's reference, which the RefNo of the reply replaces below.
    c.accountNo = QStringLiteral("12345");
    answer("SapoAcountPayment",
           reply("SapoAcountPayment", {{"TransRef", "TR-4"}, {"TransactionID", "TX-4"}, {"RefNo", "67890"}}));
    ASSERT_TRUE(c.SAPOAccountPaymentRequest()) << c.StatusText;
    EXPECT_EQ(c.accountNo, QStringLiteral("67890"));
    // This reply spells the element TransactionID, with a capital D, where the fine and account
    // replies use TransactionId.
    EXPECT_EQ(c.TransactionId, QStringLiteral("TX-4"));
}

TEST_F(BillClientTest, APayAtReplyWithoutAmountDueKeepsThePreviousOne)
{
    // Two look-ups run on one client without a clear between them. Unlike the Syntell fine, a
    // PayAt look-up does not empty its fields first, so what the second reply leaves out survives
    // from the first.
    c.BillLookupEventType = QStringLiteral("PayAtAcountPayment");
    // Supplies the two values that the second reply does not have, AmountDue and FirstName.
    answer("PayAtAcountPayment", reply("PayAtAcountPayment", {{"AmountDue", "320.75"}, {"FirstName", "Lerato"}}));
    ASSERT_TRUE(c.PayAtFinePaymentRequest()) << c.StatusText;
    EXPECT_EQ(c.AmountDue, 320.75);
    answer("PayAtAcountPayment",
           reply("PayAtAcountPayment",
                 {{"TransRef", "TR-5"},
                  {"AcceptAdditional", "Y"},
                  {"Address", "1 Main Rd"},
                  {"PaymentFee", "2"},
                  {"ConvenienceFee", "1.5"},
                  {"ContactNumber", "012"},
                  {"CustomerMessage", "Thanks"},
                  {"DueDate", "2026-06-01"},
                  {"RegDate", "2020"},
                  {"LastName", "Dlamini"},
                  {"IdNumber", "900"},
                  {"Institution", "City Power"},
                  {"InstitutionCallCenter", "0800"},
                  {"MessageCode", "MC"},
                  {"MessageDescription", "MD"},
                  {"PaymentRefNumber", "PR-1"},
                  {"ReceiptMessage", "Keep this"},
                  {"RecieveIDCopy", "N"},
                  {"TicketRef", "TK"},
                  {"TransactionConfirm", "Y"},
                  {"TransactionId", "PX-1"},
                  {"TransactionStatus", "S"},
                  {"VerifyClientDetails", "N"},
                  {"ClientDetailAccount", "<HRefNo>H1</HRefNo><AdditionalField8>A8</AdditionalField8>"}}));
    // The account routine this time, under the same event type as the fine.
    ASSERT_TRUE(c.PayAtAccountPaymentRequest()) << c.StatusText;
    // Still the amount of the first look-up. Whoever needs a fresh amount has to reset AmountDue
    // before calling, as ClearResponse() keeps it too.
    EXPECT_EQ(c.AmountDue, 320.75);
    // Survives like the amount, so the name now mixes two replies: Lerato from the first and
    // Dlamini from the second.
    EXPECT_EQ(c.FirstName, QStringLiteral("Lerato"));
    EXPECT_EQ(c.LastName, QStringLiteral("Dlamini"));
    EXPECT_EQ(c.PaymentFee, 2.0) << "the account look-up reads the fee";
    EXPECT_EQ(c.ConvenienceFee, 1.5);
    // PayAt reports its result as MessageCode and MessageDescription, which land in the same two
    // fields as the Syntell codes.
    EXPECT_EQ(c.ResultCode, QStringLiteral("MC"));
    EXPECT_EQ(c.ResultDescription, QStringLiteral("MD"));
    EXPECT_EQ(c.Institution, QStringLiteral("City Power"));
    EXPECT_EQ(c.InstitutionCallCenter, QStringLiteral("0800"));
    EXPECT_EQ(c.PaymentRefNumber, QStringLiteral("PR-1"));
    EXPECT_EQ(c.ReceiptMessage, QStringLiteral("Keep this"));
    EXPECT_EQ(c.TransactionId, QStringLiteral("PX-1"));
    EXPECT_EQ(c.VerifyClientDetails, QStringLiteral("N"));
    EXPECT_EQ(c.HRefNo, QString()) << "only the fine look-up reads the client details";
    EXPECT_EQ(c.AdditionalField8, QString());
}

TEST_F(BillClientTest, ThePayAtFineReadsTheClientDetails)
{
    c.BillLookupEventType = QStringLiteral("PayAtAcountPayment");
    // Planted so that the reply's PaymentFee of 2 would show if the fine look-up read it.
    c.PaymentFee = 9;
    answer("PayAtAcountPayment",
           reply("PayAtAcountPayment",
                 {{"PaymentFee", "2"},
                  {"ClientDetailAccount", "<HRefNo>H1</HRefNo><AdditionalField1>A1</AdditionalField1>"
                                          "<AdditionalField8>A8</AdditionalField8>"}}));
    ASSERT_TRUE(c.PayAtFinePaymentRequest()) << c.StatusText;
    // The client details are nested in ClientDetailAccount and are read here, whereas the account
    // look-up skips them under the same event type.
    EXPECT_EQ(c.HRefNo, QStringLiteral("H1"));
    EXPECT_EQ(c.AdditionalField1, QStringLiteral("A1"));
    EXPECT_EQ(c.AdditionalField8, QStringLiteral("A8"));
    EXPECT_EQ(c.PaymentFee, 9.0) << "the fine look-up does not read the fee";
}

TEST_F(BillClientTest, TheBluBillReplyFillsTheSubscriber)
{
    c.BillLookupEventType = QStringLiteral("GetSubscriberBillInfo");
    // Amount goes to the client's AmountDue, the field the other look-ups fill from AmountDue or
    // amountPaid.
    answer("GetSubscriberBillInfo", reply("GetSubscriberBillInfo", {{"TransRef", "TR-6"},
                                                                    {"SubscriberID", "SUB-1"},
                                                                    {"SubscriberName", "Sipho Nkosi"},
                                                                    {"Amount", "500"},
                                                                    {"PaymentStatus", "Due"},
                                                                    {"RequestID", "RQ"},
                                                                    {"AcceptPartialPayment", "true"},
                                                                    {"IsBillReversalSupported", "false"},
                                                                    {"Param1", "P1"}}));
    ASSERT_TRUE(c.BluBillPaymentRequest()) << c.StatusText;
    EXPECT_EQ(c.SubscriberID, QStringLiteral("SUB-1"));
    EXPECT_EQ(c.SubscriberName, QStringLiteral("Sipho Nkosi"));
    EXPECT_EQ(c.AmountDue, 500.0);
    EXPECT_EQ(c.PaymentStatus, QStringLiteral("Due"));
    EXPECT_EQ(c.RequestID, QStringLiteral("RQ"));
    // Kept as the text the switch sent and not turned into a bool, so callers have to compare
    // strings.
    EXPECT_EQ(c.AcceptPartialPayment, QStringLiteral("true"));
    EXPECT_EQ(c.IsBillReversalSupported, QStringLiteral("false"));
    EXPECT_EQ(c.Param1, QStringLiteral("P1"));
}

// An amount the till cannot take fails the look-up before any field changes, saying which
// element and why: one that is no decimal number, or one that is negative, endless or beyond
// what the till keeps, is never offered for payment.
struct BadAmount {
    const char* name;
    const char* eventType;
    // Needed beside the event type, because the fine and the account look-up of PayAt share one.
    std::function<bool(TSysAeonBills&)> run;
    // The elements holding the bad amount. The test puts a good TransRef in front of them.
    QList<QPair<QByteArray, QByteArray>> data;
    const char* prefix; // what the status text starts with; null: not checked
    const char* says; // what it names
};
std::ostream& operator<<(std::ostream& os, const BadAmount& c) { return os << c.name; }
// Runs one test for each bad amount in the list below, every one with its own connection.
class BadAmounts : public BillClientTest, public ::testing::WithParamInterface<BadAmount> {};

// Amounts are checked before anything is stored. Were they checked one by one while reading, a bad
// fee could leave a new AmountDue beside an old reference.
TEST_P(BadAmounts, FailTheLookUpSayingWhichAndChangeNothing)
{
    const BadAmount& k = GetParam();
    c.BillLookupEventType = QString::fromLatin1(k.eventType);
    // Any value other than those in the replies will do; it must still be 12 at the end.
    c.AmountDue = 12;
    c.TransRef = QStringLiteral("KEPT");
    // The valid TransRef comes first in the reply, so a client that stored elements as it met them
    // would already have replaced KEPT.
    QList<QPair<QByteArray, QByteArray>> data{{"TransRef", "NEW"}};
    data += k.data;
    answer(k.eventType, reply(k.eventType, data));
    EXPECT_FALSE(k.run(c));
    // A null prefix skips only this check. Some of those cases have the prefix inside the text
    // they look for.
    if (k.prefix) {
        EXPECT_TRUE(c.StatusText.startsWith(QString::fromLatin1(k.prefix))) << c.StatusText;
    }
    EXPECT_TRUE(c.StatusText.contains(QString::fromLatin1(k.says))) << c.StatusText;
    EXPECT_EQ(c.TransRef, QStringLiteral("KEPT"));
    EXPECT_EQ(c.AmountDue, 12.0);
    // A bad amount is not asked for again: the look-up fails after one request.
    EXPECT_EQ(fake.requests.size(), 1);
}

// The cases cover different checks. "150,50" and "R4" do not parse as decimals, and an empty
// element is an error while a missing one is not. NaN has to be refused by name, since some
// parsers accept it. 1e308 is a finite double, so only the till's upper limit stops it. In
// PayAtFeeHuge the AmountDue of 150 is good and must still not be stored, because the fee beside
// it is bad.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAmounts,
    ::testing::Values(
        // No decimal number.
        BadAmount{"EmptyPayAtAmountDue",
                  "PayAtAcountPayment",
                  [](TSysAeonBills& b) { return b.PayAtFinePaymentRequest(); },
                  {{"AmountDue", ""}},
                  "Pay@ Account Payment Error: ",
                  "AmountDue"},
        BadAmount{"SyntellFineComma",
                  "SyntellFinePayment",
                  [](TSysAeonBills& b) { return b.SyntellFinePaymentRequest(); },
                  {{"Fine", "<AmountDue>150,50</AmountDue>"}},
                  "Syntell FinePayment Error: ",
                  "Fine/AmountDue"},
        BadAmount{"SyntellAccountFee",
                  "SyntellAccountPayment",
                  [](TSysAeonBills& b) { return b.SyntellAccountPaymentRequest(); },
                  {{"paymentFee", "R4"}},
                  "Syntell Account Payment Error: ",
                  "paymentFee"},
        BadAmount{"BluBillAmount",
                  "GetSubscriberBillInfo",
                  [](TSysAeonBills& b) { return b.BluBillPaymentRequest(); },
                  {{"Amount", "lots"}},
                  "Blu Bill Payment Error: ",
                  "Amount"},
        // Negative, endless or too large to keep.
        BadAmount{"SyntellFineNegative",
                  "SyntellFinePayment",
                  [](TSysAeonBills& b) { return b.SyntellFinePaymentRequest(); },
                  {{"Fine", "<AmountDue>-150</AmountDue>"}},
                  nullptr,
                  "Syntell FinePayment Error: the reply's Fine/AmountDue of -150 cannot be negative."},
        BadAmount{"SyntellFineHuge",
                  "SyntellFinePayment",
                  [](TSysAeonBills& b) { return b.SyntellFinePaymentRequest(); },
                  {{"Fine", "<AmountDue>1e308</AmountDue>"}},
                  nullptr,
                  "the reply's Fine/AmountDue of 1e308 exceeds the largest amount the till can keep"},
        BadAmount{"PayAtNegative",
                  "PayAtAcountPayment",
                  [](TSysAeonBills& b) { return b.PayAtAccountPaymentRequest(); },
                  {{"AmountDue", "-150"}},
                  nullptr,
                  "the reply's AmountDue of -150 cannot be negative."},
        BadAmount{"PayAtFeeHuge",
                  "PayAtAcountPayment",
                  [](TSysAeonBills& b) { return b.PayAtAccountPaymentRequest(); },
                  {{"AmountDue", "150"}, {"PaymentFee", "1e308"}},
                  nullptr,
                  "the reply's PaymentFee of 1e308 exceeds"},
        BadAmount{"PayAtFineNaN",
                  "PayAtAcountPayment",
                  [](TSysAeonBills& b) { return b.PayAtFinePaymentRequest(); },
                  {{"AmountDue", "NaN"}},
                  nullptr,
                  "is not an amount: \"NaN\""},
        BadAmount{"SyntellAccountNegative",
                  "SyntellAccountPayment",
                  [](TSysAeonBills& b) { return b.SyntellAccountPaymentRequest(); },
                  {{"amountPaid", "-1"}},
                  nullptr,
                  "the reply's amountPaid of -1 cannot be negative."},
        BadAmount{"BluBillHuge",
                  "GetSubscriberBillInfo",
                  [](TSysAeonBills& b) { return b.BluBillPaymentRequest(); },
                  {{"Amount", "1e308"}},
                  nullptr,
                  "Blu Bill Payment Error: the reply's Amount of 1e308 exceeds"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillClientTest, ALookUpAnsweredWithAnotherEventTypeOffersNothing)
{
    // A look-up checks the type of its reply just as a confirmation does; code 0 and a readable
    // Amount are not enough.
    c.BillLookupEventType = QStringLiteral("GetSubscriberBillInfo");
    c.AmountDue = 12;
    // Queued under the look-up's type, so the fake sends it in answer to this request, but the
    // line itself says Confirm.
    answer("GetSubscriberBillInfo",
           FakeVasReply::retyped(reply("GetSubscriberBillInfo", {{"Amount", "500"}}), "Confirm"));
    EXPECT_FALSE(c.BluBillPaymentRequest());
    EXPECT_TRUE(c.StatusText.startsWith(QStringLiteral("Blu Bill Payment Error: "))) << c.StatusText;
    EXPECT_TRUE(c.StatusText.contains(QLatin1String("a reply to another request"))) << c.StatusText;
    // The 500 of the foreign reply was not taken over.
    EXPECT_EQ(c.AmountDue, 12.0);
}

TEST_F(BillClientTest, AValueWithXmlCharactersGoesOutEscaped)
{
    c.BillLookupEventType = QStringLiteral("GetSubscriberBillInfo");
    c.BillProviderID = QStringLiteral("198");
    // Unescaped, this value would close accountNo early and add an element of its own to the
    // request.
    c.accountNo = QStringLiteral("A&B</accountNo><x>");
    answer("GetSubscriberBillInfo", reply("GetSubscriberBillInfo", {}));
    ASSERT_TRUE(c.BluBillPaymentRequest()) << c.StatusText;
    ASSERT_EQ(fake.requests.size(), 1);
    // Both the ampersand and the angle brackets are replaced, so the switch reads back exactly
    // what was typed. The closing tag at the end is the only real one.
    EXPECT_TRUE(fake.requests[0].contains("<accountNo>A&amp;B&lt;/accountNo&gt;&lt;x&gt;</accountNo> </event>"))
        << fake.requests[0].toStdString();
}

// ---- the clear ----

TEST_F(BillClientTest, ClearResponseEmptiesTheRepliesAndKeepsTheSelectionAndAmounts)
{
    // Every field gets a value that differs from its cleared state, the kept ones too, so that the
    // checks below cannot pass by accident.
    c.BillLookupEventType = QStringLiteral("E");
    c.BillTransType = QStringLiteral("VASPayAtAccountPayment");
    c.BillProviderID = QStringLiteral("166");
    c.BillTerminalID = QStringLiteral("T1");
    c.accountNo = QStringLiteral("ACC");
    c.SubscriberID = QStringLiteral("SUB");
    c.amount = 10;
    c.additionalAmount = 2;
    c.AmountDue = 3;
    c.ConvenienceFee = 4;
    c.PaymentFee = 5;
    c.CashTendered = 6;
    c.CardTendered = 7;
    c.Errors.errorText = QStringLiteral("ET");
    c.Errors.errorCode = 8;
    c.LastReply = QStringLiteral("<last/>");
    // Set to 0, the code for success, so that the 1 found after the clear must come from the clear
    // itself.
    c.EventCode = QStringLiteral("0");
    c.LastEventCode = 0;
    // Every emptied field set to something first.
    QList<QString*> emptied{&c.noticeNo,
                            &c.SessionId,
                            &c.Reference,
                            &c.StatusText,
                            &c.TransRef,
                            &c.TransactionId,
                            &c.PrintedTransRef,
                            &c.VersionNumber,
                            &c.MessageId,
                            &c.PartnerId,
                            &c.ResponseDateTime,
                            &c.ResultCode,
                            &c.ResultDescription,
                            &c.LocalAuthorityName,
                            &c.NoticeNumber,
                            &c.OffenceDateTime,
                            &c.OffenceDescription,
                            &c.OffenceLocation,
                            &c.OwnerIdNumber,
                            &c.PaymentAllowed,
                            &c.PaymentNotAllowedReason,
                            &c.VehicleRegNumber,
                            &c.receiptNo,
                            &c.TransactionStatus,
                            &c.AcceptAdditional,
                            &c.Address,
                            &c.ContactNumber,
                            &c.CustomerMessage,
                            &c.DueDate,
                            &c.RegDate,
                            &c.FirstName,
                            &c.LastName,
                            &c.IdNumber,
                            &c.Institution,
                            &c.InstitutionCallCenter,
                            &c.PaymentRefNumber,
                            &c.ReceiptMessage,
                            &c.RecieveIDCopy,
                            &c.TicketRef,
                            &c.TransactionConfirm,
                            &c.VerifyClientDetails,
                            &c.HRefNo,
                            &c.AdditionalField1,
                            &c.AdditionalField2,
                            &c.AdditionalField3,
                            &c.AdditionalField4,
                            &c.AdditionalField5,
                            &c.AdditionalField6,
                            &c.AdditionalField7,
                            &c.AdditionalField8,
                            &c.PaymentStatus,
                            &c.SubscriberName,
                            &c.RequestID,
                            &c.AcceptPartialPayment,
                            &c.IsBillReversalSupported,
                            &c.Param1,
                            &c.ReplyCode,
                            &c.MerchantMessage,
                            &c.BISRefMessage,
                            &c.CallCenter,
                            &c.Shift,
                            &c.TransSeq,
                            &c.EventDescription};
    // Writes through the pointers into the client, so one list serves for filling and for
    // checking. A new reply field that is to be emptied belongs in this list.
    for (QString* f : emptied)
        *f = QStringLiteral("x");
    c.ClearResponse();
    // Counts by index because a pointer has no name to print; the number in a failure is the
    // position in the list above, from 0.
    for (int i = 0; i < emptied.size(); ++i)
        EXPECT_TRUE(emptied[i]->isEmpty()) << "field " << i;
    // The cleared code is 1 and not 0, so a client that has had no reply yet does not look like
    // one that succeeded.
    EXPECT_EQ(c.EventCode, QStringLiteral("1"));
    EXPECT_EQ(c.LastEventCode, 1);
    // The tenders are the only amounts that are cleared. Left standing, a card amount of an
    // earlier sale would decide the tender type of the next one.
    EXPECT_EQ(c.CashTendered, 0.0);
    EXPECT_EQ(c.CardTendered, 0.0);
    // Kept.
    EXPECT_EQ(c.Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.UserPin, QStringLiteral("4321"));
    EXPECT_EQ(c.DeviceId, QStringLiteral("DEV7"));
    EXPECT_EQ(c.DeviceSer, QStringLiteral("SER9"));
    // The last raw reply outlives the clear, unlike the fields that were read from it.
    EXPECT_EQ(c.LastReply, QStringLiteral("<last/>"));
    EXPECT_FALSE(c.LogFile.isEmpty());
    // From here on the picker's selection, which has to survive because the clear runs between
    // choosing a bill and looking it up.
    EXPECT_EQ(c.BillLookupEventType, QStringLiteral("E"));
    EXPECT_EQ(c.BillTransType, QStringLiteral("VASPayAtAccountPayment"));
    EXPECT_EQ(c.BillProviderID, QStringLiteral("166"));
    EXPECT_EQ(c.BillProductID, QStringLiteral("P9"));
    EXPECT_EQ(c.BillProductName, QStringLiteral("City of Tshwane Traffic"));
    EXPECT_EQ(c.BillTerminalID, QStringLiteral("T1"));
    EXPECT_EQ(c.BillTillID, QStringLiteral("01"));
    EXPECT_EQ(c.accountNo, QStringLiteral("ACC"));
    // Kept although a BluBill reply fills it, while SubscriberName from the same reply is emptied.
    EXPECT_EQ(c.SubscriberID, QStringLiteral("SUB"));
    EXPECT_EQ(c.amount, 10.0);
    EXPECT_EQ(c.additionalAmount, 2.0);
    // Amounts from the last reply also stay, so after a clear AmountDue may still belong to an
    // earlier bill until a look-up sets it.
    EXPECT_EQ(c.AmountDue, 3.0);
    EXPECT_EQ(c.ConvenienceFee, 4.0);
    EXPECT_EQ(c.PaymentFee, 5.0);
    // The error details are not touched either, so the text and code of the last error can be read
    // after the clear.
    EXPECT_EQ(c.Errors.errorText, QStringLiteral("ET"));
    EXPECT_EQ(c.Errors.errorCode, 8);
}

} // namespace
