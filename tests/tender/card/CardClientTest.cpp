/*
 * Pins down the parts of the card client that need neither a terminal nor a network: masking and
 * redaction of card data, conversion to cents, log lines, code tables and the exact request bytes.
 * These are plain calls with an expected result, mostly on static or free functions. The log line
 * test also depends on the global clock, which it fixes at its start and hands back at its end.
 */
#include "core/Clock.h"
#include "tender/card/CardClient.h"
#include "tender/card/SysTJunctionPOSAPI.h"

#include <gtest/gtest.h>

#include <limits>

using namespace till;

namespace {

struct MaskCase {
    const char* text;
    const char* masked;
};

class DigitRunMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DigitRunMasking, LeavesOnlyTheLastFourDigitsOfACardNumber)
{
    EXPECT_EQ(scc_MaskDigitRuns(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().masked));
}

// Runs of 16 and 19 digits are masked, while 12 and 20 digits stay, so a 12-digit rrn remains
// readable next to a masked card. Text that is already masked has a run of only four digits left,
// so masking it a second time changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, DigitRunMasking,
    ::testing::Values(MaskCase{"4111111111111111", "************1111"},
                      MaskCase{"card 5500000000000004 declined", "card ************0004 declined"},
                      MaskCase{"{\"card\":\"4000056655665556\",\"rrn\":\"123456789012\"}",
                               "{\"card\":\"************5556\",\"rrn\":\"123456789012\"}"},
                      MaskCase{"************1111", "************1111"},
                      MaskCase{"amount 15000 cash 5000 stan 123456", "amount 15000 cash 5000 stan 123456"},
                      MaskCase{"a 19-digit 6011000990139424123 run", "a 19-digit ***************4123 run"},
                      MaskCase{"20 digits 12345678901234567890 stay", "20 digits 12345678901234567890 stay"},
                      MaskCase{"twelve 123456789012", "twelve 123456789012"}));

TEST(CardNumberMask, EveryDigitButTheLastFourBecomesAStar)
{
    EXPECT_EQ(scc_MaskCardNumber(QStringLiteral("4111111111111111")), QStringLiteral("************1111"));
    EXPECT_EQ(scc_MaskCardNumber(QStringLiteral("411111******1111")), QStringLiteral("************1111"));
    // This function takes its whole argument as one card number, so spaces keep their place and do
    // not split it. scc_MaskDigitRuns would see four short runs here.
    EXPECT_EQ(scc_MaskCardNumber(QStringLiteral("4111 1111 1111 1111")), QStringLiteral("**** **** **** 1111"));
    // With four digits or fewer there is nothing in front of the last four to hide.
    EXPECT_EQ(scc_MaskCardNumber(QStringLiteral("123")), QStringLiteral("123"));
    EXPECT_EQ(scc_MaskCardNumber(QString()), QString());
}

TEST(ReplyRedaction, MasksCardsAndDropsTrackPinAndVerificationData)
{
    const QByteArray reply = R"({"response_code":"00","card":"4111111111111111","card_name":"J SMITH",
        "track2":"4111111111111111=2512","pin_block":"1234ABCD","cvc":"123","receipt":[{"id":1,
        "text":"CARD 4111111111111111"}]})";
    const QString kept = scc_RedactReply(reply);
    // The number occurs in the card member and again inside the nested receipt text, so this check
    // on the whole string covers both places.
    EXPECT_FALSE(kept.contains(QStringLiteral("4111111111111111")));
    EXPECT_TRUE(kept.contains(QStringLiteral("\"card\":\"************1111\"")));
    // These members must disappear with their names, since masking their values would not be
    // enough: a pin_block such as 1234ABCD holds no long run of digits.
    EXPECT_FALSE(kept.contains(QStringLiteral("track2")));
    EXPECT_FALSE(kept.contains(QStringLiteral("pin_block")));
    EXPECT_FALSE(kept.contains(QStringLiteral("cvc")));
    EXPECT_TRUE(kept.contains(QStringLiteral("J SMITH")));
    // Text that is no JSON still loses its card numbers.
    EXPECT_EQ(scc_RedactReply("oops 4111111111111111"), QStringLiteral("oops ************1111"));
}

TEST(Cents, RoundToTheNearestCentWithTiesToEven)
{
    EXPECT_EQ(scc_ToCents(100.0), 10000);
    EXPECT_EQ(scc_ToCents(96.37), 9637);
    // 0.125 * 100 is exactly 12.5 and goes to the even 12, while 13.5 goes up to the even 14.
    EXPECT_EQ(scc_ToCents(0.125), 12);
    EXPECT_EQ(scc_ToCents(0.135), 14);
    // 2.675 is stored slightly below its decimal value and must still give 268, as the written
    // amount would.
    EXPECT_EQ(scc_ToCents(2.675), 268);
    EXPECT_EQ(scc_ToCents(0.1 + 0.2), 30);
    EXPECT_DOUBLE_EQ(scc_FromCents(15000), 150.0);
    EXPECT_DOUBLE_EQ(scc_FromCents(1), 0.01);
}

struct CentsCase {
    double amount;
    qint64 cents;
};

class CentsRange : public ::testing::TestWithParam<CentsCase> {};

TEST_P(CentsRange, OnlyAmountsTheColumnsKeepHaveCents)
{
    // The amount is added to the message because a failing parameter is otherwise hard to tell
    // from its neighbours.
    EXPECT_EQ(scc_ToCents(GetParam().amount), GetParam().cents) << GetParam().amount;
}

// The largest amount, 9999999999999.99, becomes fifteen nines in cents, which a double still holds
// exactly. One cent more, NaN and the infinities give 0; converting a double that does not fit
// into qint64 is undefined, so the range has to be checked before the conversion. A result of 0
// therefore does not tell an amount of zero from one out of range.
INSTANTIATE_TEST_SUITE_P(Amounts, CentsRange,
                         ::testing::Values(CentsCase{9999999999999.99, 999999999999999},
                                           CentsCase{-9999999999999.99, -999999999999999}, CentsCase{-100, -10000},
                                           CentsCase{10000000000000.0, 0}, CentsCase{1e300, 0}, CentsCase{-1e300, 0},
                                           CentsCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                           CentsCase{std::numeric_limits<double>::infinity(), 0},
                                           CentsCase{-std::numeric_limits<double>::infinity(), 0}));

TEST(LogLine, KindDirectionStampAndMaskedMessage)
{
    // Log lines carry the time, so it is fixed to make the whole line comparable. The stamp reads
    // month/day-hour:minute:second.
    Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)));
    // The first character gives the kind: blank for information, ? for a warning, ! for an error.
    // An arrow follows only when the message has a direction.
    EXPECT_EQ(TCardClient::LogLine(QStringLiteral("step"), TLogMessageType::lmtInformation, TLogDirection::ldNone),
              QStringLiteral("  [03/02-14:05:09]  step"));
    EXPECT_EQ(TCardClient::LogLine(QStringLiteral("sent"), TLogMessageType::lmtWarning, TLogDirection::ldOut),
              QStringLiteral("? -> [03/02-14:05:09]  sent"));
    EXPECT_EQ(
        TCardClient::LogLine(QStringLiteral("card 4111111111111111"), TLogMessageType::lmtError, TLogDirection::ldIn),
        QStringLiteral("! <- [03/02-14:05:09]  card ************1111"));
    // WriteLog has to mask as well, so that a full card number does not reach the kept messages.
    TSysTJunctionPOSAPI api;
    api.WriteLog(QStringLiteral("pan 5500000000000004"));
    ASSERT_EQ(api.LogMessages.size(), 1);
    EXPECT_TRUE(api.LogMessages[0].endsWith(QStringLiteral("pan ************0004")));
    // The fixed time is static state and would otherwise carry over into later tests in the same
    // process.
    Clock::setFixed(QDateTime());
}

TEST(JunctionCodes, TransactionCodeByTillType)
{
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("POSCSH"), false), QStringLiteral("10"));
    // The type is matched without regard to case.
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("posasl"), true), QStringLiteral("60"));
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("DEBPMT"), false), QStringLiteral("10"));
    // A return stays at 20 even with the flag set.
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("POSCSR"), true), QStringLiteral("20"));
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("DEBPMR"), false), QStringLiteral("20"));
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("POSCBK"), false), QStringLiteral("70"));
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("POSWLD"), false), QStringLiteral("30"));
    // A type without a card transaction gives an empty code and not a default one, so a quotation
    // cannot pass as a sale.
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QStringLiteral("POSQOT"), false), QString());
    EXPECT_EQ(TSysTJunctionPOSAPI::TranFor(QString(), false), QString());
}

TEST(JunctionCodes, ResponseTextsAndReversalCodesAreTables)
{
    EXPECT_EQ(TSysTJunctionPOSAPI::GetResponseText(0), QStringLiteral("Approved"));
    EXPECT_EQ(TSysTJunctionPOSAPI::GetResponseText(5), QStringLiteral("Do not honor"));
    // Codes outside the table, negative ones included, get a fallback text.
    EXPECT_EQ(TSysTJunctionPOSAPI::GetResponseText(45), QStringLiteral("Unknown response code"));
    EXPECT_EQ(TSysTJunctionPOSAPI::GetResponseText(-1), QStringLiteral("Unknown response code"));
    int reversing = 0;
    for (int code = 0; code < 100; ++code)
        reversing += TSysTJunctionPOSAPI::NeedsReversal(QString::number(code).rightJustified(2, QLatin1Char('0')));
    // Fixes how many codes call for a reversal, so a code added to or taken from that table has to
    // be matched here.
    EXPECT_EQ(reversing, 13);
    // Blanks around the code are ignored.
    EXPECT_TRUE(TSysTJunctionPOSAPI::NeedsReversal(QStringLiteral(" 91 ")));
    EXPECT_FALSE(TSysTJunctionPOSAPI::NeedsReversal(QStringLiteral("05")));
}

TEST(JunctionWire, MembersInOrderOnlyWhenSetAndPlainAscii)
{
    TSysTJunctionPOSAPI api;
    api.Tran = QStringLiteral("10");
    api.Reference = QStringLiteral("R1");
    api.POS = QStringLiteral("T01");
    api.Store = QStringLiteral("S1");
    api.Chain = QStringLiteral("Caf\u00e9 \"M\"\n");
    EXPECT_EQ(api.CardRequestBody(),
              QByteArray(R"({"tran":"10","reference":"R1","pos":"T01","store":"S1","chain":"Caf\u00e9 \"M\"\u000a"})"));
    api.Amount = 2000;
    api.Cash = 500;
    api.RouteID = QStringLiteral("RT");
    api.DataObj << TDataKey{QStringLiteral("k"), QStringLiteral("v")};
    api.BasketObj << TBasket{QStringLiteral("600"), 2, 150};
    // The members set since then take their fixed places, amount and cash ahead of the reference,
    // whatever the order of the assignments.
    EXPECT_EQ(api.CardRequestBody(),
              QByteArray(R"({"tran":"10","amount":2000,"cash":500,"reference":"R1","pos":"T01","store":"S1",)"
                         R"("chain":"Caf\u00e9 \"M\"\u000a","routeID":"RT","data":[{"key":"k","value":"v"}],)"
                         R"("basket":[{"barcode":"600","quantity":2,"unitprice":150}]})"));
    api.Reference = QStringLiteral("NEW");
    api.OriginalReference = QStringLiteral("R1");
    // A reversal goes out under a new reference and names the payment it undoes, R1, as the
    // original. The other members are still set on the object but do not belong in this body.
    EXPECT_EQ(api.ReverseRequestBody(), QByteArray(R"({"reference":"NEW","original_reference":"R1"})"));
}

} // namespace
