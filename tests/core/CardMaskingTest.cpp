// Card data in free text, in replies that could be read and in replies that could not.
#include "core/CardMasking.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/QStringPrint.h"

using namespace till;

namespace {

// Both suites share this case shape. The name becomes part of the test's name, so googletest needs
// it to be letters and digits only and unique within its suite.
struct TextCase {
    const char* name;
    const char* text;
    const char* kept;
};

std::string caseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class SeparatedDigitRuns : public ::testing::TestWithParam<TextCase> {};

TEST_P(SeparatedDigitRuns, AreMaskedLikeAWholeNumber)
{
    EXPECT_EQ(scc_MaskDigitRuns(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().kept));
}

// Digits are counted across the groups, and the last four of the whole run stay, wherever the
// group borders fall. The 15 digits of the three-group card end in 0005, so its last group reads
// *0005; the 19-digit number keeps 4 123, one digit from the fourth group and three from the
// fifth. One space or dash joins groups, two do not: 4111--1111 1111 1111 is a run of 4 and a run
// of 12, both too short to be masked.
INSTANTIATE_TEST_SUITE_P(
    Texts, SeparatedDigitRuns,
    ::testing::Values(
        TextCase{"Spaces", "4111 1111 1111 1111", "**** **** **** 1111"},
        TextCase{"Dashes", "PAN 4111-1111-1111-1111 OK", "PAN ****-****-****-1111 OK"},
        TextCase{"FifteenInThreeGroups", "card 3782 822463 10005.", "card **** ****** *0005."},
        TextCase{"NineteenSpaced", "6011 0009 9013 9424 123", "**** **** **** ***4 123"},
        TextCase{"InJson", R"({"text":"CARD 5500 0000 0000 0004"})", R"({"text":"CARD **** **** **** 0004"})"},
        TextCase{"TwelveSpacedStay", "ref 1234 5678 9012", "ref 1234 5678 9012"},
        TextCase{"TwoSeparatorsSplit", "4111--1111 1111 1111", "4111--1111 1111 1111"},
        TextCase{"AmountsStay", "amount 150.00 cash 50.00 stan 123456", "amount 150.00 cash 50.00 stan 123456"},
        TextCase{"TimeStays", "[12/16-15:08:38]  2026-12-16 15:08", "[12/16-15:08:38]  2026-12-16 15:08"}),
    caseName);

// Replies that are no JSON keep nothing of their track, PIN or verification data, cut or not,
// and their card numbers masked.
class UnreadableReply : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnreadableReply, KeepsNoSecretAndNoWholeCardNumber)
{
    EXPECT_EQ(scc_RedactReply(QByteArray(GetParam().text)), QString::fromUtf8(GetParam().kept));
}

// Secrets are found by the name before them, in JSON, XML, attributes or form fields, and the
// value goes while the name stays. A value cut off before its closing quote or tag is emptied to
// the end of the text. A named card number is masked even when cut short: the ten digits of 4111
// 1111 11 keep their last four, giving **** **11 11, though twelve digits in free text would stay.
INSTANTIATE_TEST_SUITE_P(
    Replies, UnreadableReply,
    ::testing::Values(
        TextCase{"CutJson", R"({"code":"00","pin":"9876","pinblock":"A1B2C3D4","track2":"4111111111111111=251210100)",
                 R"({"code":"00","pin":"","pinblock":"","track2":")"},
        TextCase{"CutJsonBareValues", R"({"pin": 9876, "cvv":123,"amount":1500)", R"({"pin": , "cvv":,"amount":1500)"},
        TextCase{"CutJsonCardNumber", R"({"pan":"4111 1111 11)", R"({"pan":"**** **11 11)"},
        TextCase{"CutXml",
                 "<Reply><Pan>4111 1111 1111 1111</Pan><Track2>;4111111111111111=2512?</Track2>"
                 "<PinBlock>ABCDEF01</PinBlock><Auth>123456</Auth><Cvv>12",
                 "<Reply><Pan>**** **** **** 1111</Pan><Track2></Track2><PinBlock></PinBlock><Auth>123456</Auth><Cvv>"},
        TextCase{"XmlWithNamespaces", "<s:Body><ns1:track2Data>;4111111111111111=2512?</ns1:track2Data></s:Body>",
                 "<s:Body><ns1:track2Data></ns1:track2Data></s:Body>"},
        TextCase{
            "Attributes",
            R"(<Esp:Transaction Track2="4111111111111111=2512" PinData='AB12' CardNumber="4111 1111 1111 1111" Amount="100")",
            R"(<Esp:Transaction Track2="" PinData='' CardNumber="**** **** **** 1111" Amount="100")"},
        TextCase{"Form", "code=00&pan=4111111111111111&track2=4111111111111111%3D2512&cvv=123&auth=A1",
                 "code=00&pan=************1111&track2=&cvv=&auth=A1"},
        TextCase{"PlainText", "Approved PAN 4111 1111 1111 1111 auth 123456",
                 "Approved PAN **** **** **** 1111 auth 123456"},
        TextCase{"NothingSecret", "HTTP 502 Bad Gateway", "HTTP 502 Bad Gateway"}),
    caseName);

// In a reply that parses, the pin member is left out altogether instead of being emptied, and
// masking reaches into strings nested in arrays and objects.
TEST(ReadableReply, KeepsItsShapeAndMasksASeparatedCardNumberInAnyMember)
{
    const QString kept = scc_RedactReply(R"({"code":"00","receipt":[{"text":"CARD 4111-1111-1111-1111"}],"pin":"1"})");
    EXPECT_EQ(kept, QStringLiteral(R"({"code":"00","receipt":[{"text":"CARD ****-****-****-1111"}]})"));
}

} // namespace
