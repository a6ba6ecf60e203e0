/*
 * Checks the client of a card service that takes sales, credits and voids as JSON commands, from
 * the exact request bodies to the judging of each reply. The fixture starts a plain HTTP peer and
 * a recording printer; a test queues answers, fills a client through prepare(), calls SaleReq() or
 * VoidReq(), then reads the requests, fields and print jobs. A sale needs the text code 0, its own
 * merchant reference and the amounts it sent, and a reply that leaves the charge in doubt sets
 * ReverseTxan. A void names the sale by that same reference and is judged more loosely: what its
 * reply leaves out is accepted, but what it states must match.
 */
#include "core/Clock.h"
#include "core/SysFuncGlobal.h"
#include "support/CardDeclineSlip.h"
#include "support/FakeHttpPeer.h"
#include "support/RecordingPrinter.h"
#include "support/TillTestEnv.h"
#include "tender/card/SysNedSecureAPI.h"

using namespace till;
using namespace till::test;

namespace {

// Amount and CashAmount stand side by side, 250.00 and 100.00, and neither is added to or taken
// from the other. The reference has to equal the one prepare() sets, or no sale could be approved
// with this reply.
const QByteArray kApproved =
    R"({"Result":{"Code":"0","Description":"ok"},"Amount":25000,"CashAmount":10000,"PAN":"5123450000000008",)"
    R"("CardholderName":"J SMITH","MerchantReference":"T010000042","TransactionIndex":"IDX-1","SignatureRequired":true})";

// The peer belongs to the fixture here, so tests queue answers directly; only the TLS test needs a
// peer of its own.
class NedSecureTest : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        Glob().CardTerminal.DefaultPrinter = QStringLiteral("CARDSLIP");
        // nedDeclineSlip() expects this very moment as 20260302 and 093015.
        Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15)));
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on with
        // a peer that is not listening. TearDown() still runs and releases the clock.
        ASSERT_TRUE(peer.listenHttp());
    }
    void TearDown() override
    {
        Clock::setFixed(QDateTime());
        TillTest::TearDown();
    }
    void prepare(TSysNedSecureAPI& api, const QString& txTp = QStringLiteral("POSCSH"))
    {
        // The path is part of the configured address: the sale is posted to /ped/sale just as it
        // is written here.
        api.BaseURL = peer.baseUrl() + QStringLiteral("ped/sale");
        api.TxTp = txTp;
        api.DeviceSerialNumber = QStringLiteral("PED-01");
        // Names the sale in its request, in the reply that approves it and in the void that undoes
        // it, so the replies in the tables below repeat it.
        api.MerchantReference = QStringLiteral("T010000042");
        // Fixed at 250.00 for all callers; a test that needs another amount sets it after this
        // call.
        api.Amount = 25000;
        api.Terminal = QStringLiteral("T01");
        api.ReponseTimeOut = 3000;
    }
    FakeHttpPeer peer;
    RecordingPrinter printer;
};

TEST_F(NedSecureTest, ADebitWithCashBackIsApprovedOverHttpsWithItsExactBody)
{
    Glob().CardAuthorityFile = TestAuthority::get().caFile;
    // A second peer is needed because the fixture's own already listens for plain http.
    FakeHttpPeer tls;
    ASSERT_TRUE(tls.listenHttps()) << TestAuthority::get().error.toStdString();
    tls.answers << FakeHttpAnswer::json(kApproved);
    TSysNedSecureAPI api;
    prepare(api);
    // Overrides the plain address from prepare(), which always points at the fixture's peer.
    api.BaseURL = tls.baseUrl() + QStringLiteral("ped/sale");
    api.CashAmount = 10000;
    ASSERT_TRUE(api.SaleReq()) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(tls.requests.size(), 1);
    EXPECT_EQ(tls.requests[0].path, QByteArray("/ped/sale"));
    // The spelling of the keys matters: "amount" starts with a small letter in the request, while
    // "CashAmount" and the reply's "Amount" do not. BudgetPeriod is sent even though it is 0.
    EXPECT_EQ(tls.requests[0].body,
              QByteArray(R"({"Command":"Debit","DeviceSerialNumber":"PED-01","MerchantReference":"T010000042",)"
                         R"("amount":25000,"BudgetPeriod":0,"CashAmount":10000,"Terminal":"T01"})"));
    // Both values come back as they were sent. The cash is not taken off the amount: 25000 stays
    // 25000 beside 10000.
    EXPECT_EQ(api.Amount, 25000);
    EXPECT_EQ(api.CashAmount, 10000);
    EXPECT_EQ(api.Result.Description, QStringLiteral("Approved"));
    // The reply's 5123450000000008 keeps only its last four digits. The stored response and the
    // log are searched for the full number below, because a masked field alone would not keep it
    // out of them.
    EXPECT_EQ(api.PAN, QStringLiteral("************0008"));
    EXPECT_TRUE(api.SignatureRequired);
    EXPECT_FALSE(api.ReverseTxan);
    EXPECT_FALSE(api.LastResponse().contains(QStringLiteral("5123450000000008")));
    EXPECT_FALSE(api.LogMessages.join(u'\n').contains(QStringLiteral("5123450000000008")));
    EXPECT_TRUE(api.LogMessages.join(u'\n').contains(QStringLiteral("SSL is required for URL: ")));
    EXPECT_TRUE(printer.jobs.isEmpty());
}

struct BodyCase {
    const char* txTp;
    // The trace of the sale being refunded; empty when none is known.
    const char* trace;
    const char* body; // "" : nothing is sent
};

class NedSecureBodies : public NedSecureTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(NedSecureBodies, CreditsNameTheOriginalTraceOrTheTerminal)
{
    const BodyCase& c = GetParam();
    // One reply serves all types, since each sends 25000 and no cash. It names no CashAmount,
    // which counts as 0.
    peer.answers << FakeHttpAnswer::json(R"({"Result":{"Code":"0"},"MerchantReference":"T010000042","Amount":25000})");
    TSysNedSecureAPI api;
    prepare(api, QString::fromLatin1(c.txTp));
    api.OriginalMerchantTrace = QString::fromLatin1(c.trace);
    const bool ok = api.SaleReq();
    // An empty expected body means that the type is unknown. The client must then fail before
    // connecting, and the answer queued above stays unused.
    if (!*c.body) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(peer.connections, 0);
        EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Payment Request Error:: No request transaction type found."));
        return;
    }
    EXPECT_TRUE(ok) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(peer.requests[0].body.toStdString(), std::string(c.body));
}

// The type is matched without regard to case, as "poscsr" shows. A credit names the original trace
// if there is one and the terminal otherwise, not both, while a debit adds BudgetPeriod and
// CashAmount even when they are 0. The rows have no names, so the tests are numbered by position
// and inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Types, NedSecureBodies,
    ::testing::Values(
        BodyCase{
            "POSCSR", "TR-9",
            R"({"Command":"Credit","DeviceSerialNumber":"PED-01","MerchantReference":"T010000042","amount":25000,"OriginalMerchantTrace":"TR-9"})"},
        BodyCase{
            "poscsr", "",
            R"({"Command":"Credit","DeviceSerialNumber":"PED-01","MerchantReference":"T010000042","amount":25000,"Terminal":"T01"})"},
        BodyCase{
            "POSLBR", "",
            R"({"Command":"Credit","DeviceSerialNumber":"PED-01","MerchantReference":"T010000042","amount":25000,"Terminal":"T01"})"},
        BodyCase{
            "POSCBK", "",
            R"({"Command":"Debit","DeviceSerialNumber":"PED-01","MerchantReference":"T010000042","amount":25000,"BudgetPeriod":0,"CashAmount":0,"Terminal":"T01"})"},
        BodyCase{"POSXXX", "", ""}));

struct ResultCase {
    const char* code;
    bool approved;
    // True for codes where the service approved the sale but the till turns it down, so that a
    // charge exists and has to be undone.
    bool voids;
    // The client's own wording for the code; the replies built in this test carry no description.
    const char* text;
};

class NedSecureResults : public NedSecureTest, public ::testing::WithParamInterface<ResultCase> {};

// The code is put into the reply as JSON text, since a bare number is not accepted even when it is
// 0.
TEST_P(NedSecureResults, OnlyZeroApprovesAndApprovedButCodesAreVoided)
{
    const ResultCase& c = GetParam();
    peer.answers << FakeHttpAnswer::json(QByteArray(R"({"Result":{"Code":")") + c.code +
                                         R"("},"MerchantReference":"T010000042","Amount":25000})");
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_EQ(api.SaleReq(), c.approved);
    EXPECT_EQ(api.ReverseTxan, c.voids);
    EXPECT_EQ(api.Result.Description, QString::fromUtf8(c.text));
    if (!c.approved) {
        EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Transaction Declined. Reason: [") + QLatin1String(c.code) +
                                              QStringLiteral("] ") + QString::fromUtf8(c.text));
        // One slip is printed for each code that does not approve, including those that also call
        // for a void.
        EXPECT_EQ(printer.jobs.size(), 1);
    }
}

// Code 4 is a plain refusal and leaves nothing to undo. Codes 6, 7, 21 and 25 mean approved with a
// reservation, so they fail for the till and are voided. An unlisted number such as 17 counts as a
// refusal without a void, whereas a code that is no number, such as "abc", leaves the outcome
// unknown and is voided.
INSTANTIATE_TEST_SUITE_P(
    Codes, NedSecureResults,
    ::testing::Values(ResultCase{"0", true, false, "Approved"}, ResultCase{"4", false, false, "Denied"},
                      ResultCase{"6", false, true, "Warning: Approved but Card Address failure"},
                      ResultCase{"7", false, true, "Warning: Approved but Card Security Code failure"},
                      ResultCase{"21", false, true, "Warning: Approved but Cash Denied"},
                      ResultCase{"25", false, true, "Warning: Approved but Identification Required"},
                      ResultCase{"17", false, false, "Unknown result code"},
                      ResultCase{"255", false, false, "General Error (Exception)"}));

TEST_F(NedSecureTest, ErrorStatusesGiveTheResultOrThePlainBody)
{
    // A refused request with its result code was not charged; without a code it may have been.
    peer.answers << FakeHttpAnswer::json(R"({"Result":{"Code":"255","Description":"Bad device"}})", 400, "Bad Request")
                 << FakeHttpAnswer::json("device offline", 400, "Bad Request");
    // One client makes both sales, so the flag has to go from false after the first to true after
    // the second.
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_FALSE(api.SaleReq());
    EXPECT_EQ(api.Result.Code, QStringLiteral("255"));
    // Under an error status the service's own description is kept, not the client's wording for
    // 255.
    EXPECT_EQ(api.LastErrorMessage(), QStringLiteral("Result Code: 255, Description: Bad device"));
    EXPECT_FALSE(api.ReverseTxan);
    EXPECT_FALSE(api.SaleReq());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("Payment Request HTTP Error: 400 - Bad Request")));
    EXPECT_TRUE(api.ReverseTxan);
    // A refusal under an error status prints no slip, although the same code 255 under status 200
    // does.
    EXPECT_TRUE(printer.jobs.isEmpty());
}

// Plays the whole recovery: the sale gets no answer, the flag goes up, and the same client then
// sends the void.
TEST_F(NedSecureTest, ATimeOutFlagsTheVoidWhichNamesTheSale)
{
    peer.answers << FakeHttpAnswer::silence()
                 << FakeHttpAnswer::json(
                        R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"T010000042"})");
    TSysNedSecureAPI api;
    prepare(api);
    api.ReponseTimeOut = 300;
    EXPECT_FALSE(api.SaleReq());
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("SalesReq: Payment Request Timeout Error: ")));
    EXPECT_TRUE(api.ReverseTxan);
    // Restored because the short limit was meant only for the silent sale; the void should have
    // normal time to be answered.
    api.ReponseTimeOut = 3000;
    EXPECT_TRUE(api.VoidReq()) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.requests.size(), 2);
    // The void makes up no reference of its own: it repeats the sale's, which is how the service
    // finds what to undo. No amount is sent.
    EXPECT_EQ(peer.requests[1].body,
              QByteArray(R"({"Command":"Void","DeviceSerialNumber":"PED-01","MerchantReference":"T010000042"})"));
}

TEST_F(NedSecureTest, AFailedVoidGivesItsReason)
{
    peer.answers << FakeHttpAnswer::json(R"({"Result":{"Code":"13"}})") << FakeHttpAnswer::json(R"({"other":1})");
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_FALSE(api.VoidReq());
    // Neither the reference nor the command is in this reply, yet its code is read and reported: a
    // refused void is not rejected for leaving them out.
    EXPECT_EQ(api.LastErrorMessage(),
              QStringLiteral("Failed to void transaction. Reason: [13] Void unsuccessful Command Void"));
    // A void reply without a result is not a confirmed void.
    EXPECT_FALSE(api.VoidReq());
    // The reply has no result at all, and the client reports 255 in place of the missing code.
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("Failed to void transaction. Reason: [255]")));
}

// Both copies as the printer should receive them for the reply in the test below. The shop line
// takes the merchant name and device number from the reply, and UTI is the service's
// TransactionIndex, not the merchant reference. 25000 prints as 250.00, padded on the left to ten
// characters.
QByteArray nedDeclineSlip()
{
    return cardDeclineSlipBytes({{"Customer/Merchant Copy", "Customer Copy"},
                                 "4",
                                 "Denied",
                                 {{"20260302", "093015"},
                                  {"BANK SHOP", "PED-01"},
                                  {"J SMITH", "************0008"},
                                  {"ARQC:", "CRYPTO1"},
                                  {"MASTERCARD:", "0000008000"},
                                  {"AID:", "A0000000041010"},
                                  {"CVM Results:", "PIN"},
                                  {"UTI:", "IDX-7"}},
                                 "    250.00"});
}

// Each detail in the reply has its place on the slip, so a field that is mapped wrongly or left
// out changes the bytes. "Denied" is not in the reply: it is the client's text for code 4.
TEST_F(NedSecureTest, ADeclinePrintsBothCopiesByteForByte)
{
    peer.answers << FakeHttpAnswer::json(
        R"({"Result":{"Code":"4"},"Amount":25000,"MerchantName":"BANK SHOP","DeviceSerialNumber":"PED-01",)"
        R"("CardholderName":"J SMITH","PAN":"5123450000000008","CryptogramInformationData":"ARQC",)"
        R"("AuthorisationRequestCryptogram":"CRYPTO1","ApplicationLabel":"MASTERCARD","TerminalVerificationResult":"0000008000",)"
        R"("ApplicationIdentifier":"A0000000041010","CardHolderVerificationMethod":"PIN","TransactionIndex":"IDX-7"})");
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_FALSE(api.SaleReq());
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0].device, QStringLiteral("CARDSLIP"));
    EXPECT_EQ(printer.jobs[0].bytes.toStdString(), nedDeclineSlip().toStdString());
}

class NedSecureBadReplies : public NedSecureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NedSecureBadReplies, FailClearlyAndAreVoided)
{
    peer.answers << FakeHttpAnswer::json(GetParam());
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_FALSE(api.SaleReq());
    EXPECT_FALSE(api.LastErrorMessage().isEmpty());
    // The service may have charged the card: what it said cannot be read, so the sale is voided
    // by its own reference.
    EXPECT_TRUE(api.ReverseTxan);
    // The reply may name another sale, such as T010000041. It must not overwrite this field, or
    // the void that follows would undo the wrong sale.
    EXPECT_EQ(api.MerchantReference, QStringLiteral("T010000042"));
    // The same holds for the amount: a refused reply with 2500000 must leave the 25000 that was
    // asked for.
    EXPECT_EQ(api.Amount, 25000);
}

// These replies arrive with status 200, so the body alone decides. A decline for another reference
// is not taken as this sale's decline, because this sale may still have been charged. Here the
// amount is required: without it the reply counts as 0, which is not the 25000 sent, and "25000"
// as text is refused too.
INSTANTIATE_TEST_SUITE_P(
    Replies, NedSecureBadReplies,
    ::testing::Values("", "not json", "[1,2]", "{}", R"({"Result":null})", R"({"Result":{"Code":"abc"}})",
                      R"({"Result":{"Code":""}})", R"({"Result":"0"})", R"({"Result":{"Code":"0")",
                      // No code the service sends.
                      R"({"Result":{"Code":null},"MerchantReference":"T010000042","Amount":25000})",
                      R"({"Result":{"Code":0},"MerchantReference":"T010000042","Amount":25000})",
                      // Not this sale's answer.
                      R"({"Result":{"Code":"0"},"MerchantReference":"T010000041","Amount":25000})",
                      R"({"Result":{"Code":"0"},"Amount":25000})",
                      R"({"Result":{"Code":"4"},"MerchantReference":"T010000041","Amount":25000})",
                      R"({"Result":{"Code":"0"},"MerchantReference":"T010000042"})",
                      R"({"Result":{"Code":"0"},"MerchantReference":"T010000042","Amount":"25000"})",
                      R"({"Result":{"Code":"0"},"MerchantReference":"T010000042","Amount":2500000})"));

struct StatusCase {
    const char* name;
    // Also appears in the expected message, so it has to be the status that the peer really sends.
    int status;
    const char* statusText;
    const char* body;
};

class NedSecureStatuses : public NedSecureTest, public ::testing::WithParamInterface<StatusCase> {};

// The text in the body must not decide here: under these statuses the sale counts as doubtful
// whatever the reply says.
TEST_P(NedSecureStatuses, OtherThanARefusalAreVoided)
{
    const StatusCase& c = GetParam();
    peer.answers << FakeHttpAnswer::json(c.body, c.status, c.statusText);
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_FALSE(api.SaleReq());
    EXPECT_TRUE(api.ReverseTxan);
    EXPECT_EQ(api.MerchantReference, QStringLiteral("T010000042"));
    EXPECT_TRUE(api.LastErrorMessage().startsWith(QStringLiteral("Payment Request HTTP Error: %1").arg(c.status)))
        << api.LastErrorMessage().toStdString();
}

// The approval under 201 or 302 is not accepted. Code 4 under status 500 still needs a void,
// whereas a 400 with a result code does not: a failing server may have charged the card before it
// answered. The pointers into kApproved stay valid because it lives as long as the program.
INSTANTIATE_TEST_SUITE_P(Statuses, NedSecureStatuses,
                         ::testing::Values(StatusCase{"CreatedWithAnApproval", 201, "Created", kApproved.constData()},
                                           StatusCase{"NoContent", 204, "No Content", ""},
                                           StatusCase{"Redirect", 302, "Found", kApproved.constData()},
                                           StatusCase{"ServerErrorWithACode", 500, "Internal Server Error",
                                                      R"({"Result":{"Code":"4"}})"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three sales with one client. The first two reach the service and lose the reply, so they may
// have been charged; the third never connects.
TEST_F(NedSecureTest, ACutOrDroppedReplyFlagsTheVoidAndARefusedConnectionDoesNot)
{
    // The cut reply already holds a readable code 0, but the transfer ends early, so it must not
    // count as an approval.
    peer.answers << FakeHttpAnswer::cut(R"({"Result":{"Code":"0"}})") << FakeHttpAnswer::close();
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_FALSE(api.SaleReq());
    EXPECT_TRUE(api.ReverseTxan);
    EXPECT_FALSE(api.SaleReq());
    EXPECT_TRUE(api.ReverseTxan);
    api.BaseURL = QStringLiteral("http://127.0.0.1:1/");
    EXPECT_FALSE(api.SaleReq());
    // The flag was still up from the sale before, so this also shows that SaleReq() starts each
    // sale with a clean state.
    EXPECT_FALSE(api.ReverseTxan);
}

// --- the replies to a void -------------------------------------------------------------------

struct VoidReply {
    const char* name;
    const char* body;
    // The result expected from VoidReq(), which is the only sign of success the caller gets.
    bool confirmed;
    const char* told; // the start of LastErrorMessage when not confirmed
};

class NedSecureVoidReplies : public NedSecureTest, public ::testing::WithParamInterface<VoidReply> {};

// The request is the same for all rows; only the reply differs. It arrives on the void's own
// connection, which is why details it leaves out are not held against it.
TEST_P(NedSecureVoidReplies, ConfirmOnlyWhenTheyAnswerThisVoid)
{
    peer.answers << FakeHttpAnswer::json(GetParam().body);
    TSysNedSecureAPI api;
    prepare(api);
    EXPECT_EQ(api.VoidReq(), GetParam().confirmed) << api.LastErrorMessage().toStdString();
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(peer.requests[0].body,
              QByteArray(R"({"Command":"Void","DeviceSerialNumber":"PED-01","MerchantReference":"T010000042"})"));
    // The flag is up after a confirmed void as well as after a failed one, so a caller must go by
    // the return value and not by this field.
    EXPECT_TRUE(api.ReverseTxan);
    if (!GetParam().confirmed) {
        EXPECT_TRUE(api.LastErrorMessage().startsWith(QLatin1String(GetParam().told)))
            << api.LastErrorMessage().toStdString();
    }
}

// Command, reference and device may each be missing, but one that is given has to match, the
// command without regard to case. "Debit" marks the reply as the sale's own and would otherwise
// hide that the void never happened. The reference 10000042 is refused because it is a number and
// not text. A result of 13 fails with or without the other fields.
INSTANTIATE_TEST_SUITE_P(
    Replies, NedSecureVoidReplies,
    ::testing::Values(
        VoidReply{"ItsOwnAnswer", R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"T010000042"})", true,
                  ""},
        VoidReply{
            "ItsOwnAnswerNamingTheDevice",
            R"({"Result":{"Code":"0"},"Command":"VOID","MerchantReference":"T010000042","DeviceSerialNumber":"PED-01"})",
            true, ""},
        // A reply shaped as the sale's approval, naming no command, answers the void's own
        // request: it is the void's answer.
        VoidReply{"AnApprovalShapedReplyWithoutCommand", kApproved, true, ""},
        VoidReply{"TheSalesApprovalNamingItsCommand",
                  R"({"Result":{"Code":"0"},"Command":"Debit","MerchantReference":"T010000042","Amount":25000})", false,
                  "Failed to void transaction. The card service's reply is not the answer to this void (command)"},
        VoidReply{"AnotherSale", R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"T010000041"})", false,
                  "Failed to void transaction. The card service's reply is not the answer to this void (reference)"},
        // The answer to the void's own request, naming nothing else, is the void's answer.
        VoidReply{"NoReference", R"({"Result":{"Code":"0"},"Command":"Void"})", true, ""},
        VoidReply{"ResultAlone", R"({"Result":{"Code":"0"}})", true, ""},
        VoidReply{"ResultAndReferenceWithoutCommand", R"({"Result":{"Code":"0"},"MerchantReference":"T010000042"})",
                  true, ""},
        VoidReply{"AnotherSaleWithoutCommand", R"({"Result":{"Code":"0"},"MerchantReference":"T010000041"})", false,
                  "Failed to void transaction. The card service's reply is not the answer to this void (reference)"},
        VoidReply{"AReferenceThatIsNoText", R"({"Result":{"Code":"0"},"MerchantReference":10000042})", false,
                  "Failed to void transaction. The card service's reply is not the answer to this void (reference)"},
        VoidReply{"AnotherCommandAlone", R"({"Result":{"Code":"0"},"Command":"Debit"})", false,
                  "Failed to void transaction. The card service's reply is not the answer to this void (command)"},
        VoidReply{"AnotherDeviceWithoutCommand", R"({"Result":{"Code":"0"},"DeviceSerialNumber":"PED-09"})", false,
                  "Failed to void transaction. The card service's reply is not the answer to this void (device)"},
        VoidReply{"ResultRefusedAlone", R"({"Result":{"Code":"13"}})", false,
                  "Failed to void transaction. Reason: [13]"},
        VoidReply{
            "AnotherDevice",
            R"({"Result":{"Code":"0"},"Command":"Void","MerchantReference":"T010000042","DeviceSerialNumber":"PED-09"})",
            false, "Failed to void transaction. The card service's reply is not the answer to this void (device)"},
        VoidReply{"ItsOwnRefusal", R"({"Result":{"Code":"13"},"Command":"Void","MerchantReference":"T010000042"})",
                  false, "Failed to void transaction. Reason: [13] Void unsuccessful Command Void"}),
    [](const ::testing::TestParamInfo<VoidReply>& info) { return std::string(info.param.name); });

// --- approvals judged on what the sale sent ---------------------------------------------------

struct SentAmounts {
    const char* name;
    const char* txTp;
    // Minor units. An amount of 0 with 15000 cash is a withdrawal of 150.00 without a purchase.
    qint64 amount, cash;
    const char* reply;
    bool taken;
};

class NedSecureSentAmounts : public NedSecureTest, public ::testing::WithParamInterface<SentAmounts> {};

// Checks the amounts of a reply against what this sale asked for, with a missing value counted as
// 0 on either side.
TEST_P(NedSecureSentAmounts, AMissingAmountReadsAs0)
{
    const SentAmounts& c = GetParam();
    peer.answers << FakeHttpAnswer::json(c.reply);
    TSysNedSecureAPI api;
    prepare(api, QLatin1String(c.txTp));
    // Set after prepare(), which has just put 25000 here.
    api.Amount = c.amount;
    api.CashAmount = c.cash;
    EXPECT_EQ(api.SaleReq(), c.taken) << api.LastErrorMessage().toStdString();
    // No row holds a plain decline: a reply is either this sale's approval or not its answer, so
    // the flag is the exact opposite of the result.
    EXPECT_EQ(api.ReverseTxan, !c.taken);
    if (c.taken) {
        EXPECT_EQ(api.Amount, c.amount);
        EXPECT_EQ(api.CashAmount, c.cash);
    } else {
        // All refused rows differ in the cash. A row that fails on the amount or the reference
        // would need another text here.
        EXPECT_TRUE(api.LastErrorMessage().startsWith(
            QStringLiteral("The card service's reply is not the answer to this payment (cash)")))
            << api.LastErrorMessage().toStdString();
    }
}

// A withdrawal sends amount 0, so a reply without Amount still matches, 0 against 0. Without
// CashAmount the reply reads as 0 against 15000 and is refused. The last row is the reverse: 5000
// cash is confirmed although none was asked for, so even the right amount and reference do not
// save it.
INSTANTIATE_TEST_SUITE_P(
    Replies, NedSecureSentAmounts,
    ::testing::Values(
        SentAmounts{"WithdrawalWithoutAmount", "POSCBK", 0, 15000,
                    R"({"Result":{"Code":"0"},"MerchantReference":"T010000042","CashAmount":15000})", true},
        SentAmounts{"WithdrawalWithoutItsCash", "POSCBK", 0, 15000,
                    R"({"Result":{"Code":"0"},"MerchantReference":"T010000042","Amount":0})", false},
        SentAmounts{"SaleWithCashNeverAsked", "POSCSH", 25000, 0,
                    R"({"Result":{"Code":"0"},"MerchantReference":"T010000042","Amount":25000,"CashAmount":5000})",
                    false}),
    [](const ::testing::TestParamInfo<SentAmounts>& info) { return std::string(info.param.name); });

} // namespace
