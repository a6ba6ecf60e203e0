/*
 * Builds the switch's replies as in-memory XML, runs them through TVasReply and the svas_
 * functions, and compares what comes out with fixed expectations. Three parameterised suites work
 * from tables: whether a reply counts as success, how its error text is composed, and how secrets
 * are masked in logged texts. The first two get their reply through parsed(), so a parse failure
 * shows up there before the table's own expectations are checked. The plain tests in between cover
 * the document itself: layout, lookups, malformed input, nesting depth and entities. Each test
 * builds its own reply, so they can run in any order.
 */
#include "vas/prepaid/switch/VasReply.h"
#include "vas/prepaid/switch/VasSwitchClient.h"

#include <gtest/gtest.h>

using namespace till;

namespace {

// A null code leaves the EventCode element out altogether, which is how the tables express a
// missing code. The code is inserted unescaped, so it must not contain markup characters.
QByteArray replyWithCode(const char* code)
{
    QByteArray s = "<response><SessionId>S-1</SessionId><EventType>Authentication</EventType><event>";
    if (code)
        s += QByteArray("<EventCode>") + code + "</EventCode>";
    return s + "</event><data/></response>";
}

// Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. After a
// failed parse the calling test therefore carries on with the reply as it stands.
TVasReply parsed(const QByteArray& line)
{
    TVasReply r;
    QString reason;
    EXPECT_TRUE(r.parse(line, reason)) << reason.toStdString();
    return r;
}

// ---- the success tests ----

struct SuccessCase {
    // Becomes part of the generated test name, so it must be unique in its table and use only
    // characters that are valid there.
    const char* name;
    TVasSuccessRule rule;
    const char* code; // nullptr: no EventCode
    // The last code handed in before the call. Only the IntegerLastCode rows show it deciding the
    // result.
    int lastBefore;
    bool ok;
    int lastAfter;
};

class SuccessTest : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(SuccessTest, DecidesAsTheRoutineRuleSays)
{
    const SuccessCase& c = GetParam();
    // A local copy, because svas_TestSuccess may change it and the parameter is const.
    int last = c.lastBefore;
    const TVasSuccess s = svas_TestSuccess(parsed(replyWithCode(c.code)), c.rule, last);
    EXPECT_EQ(s.ok, c.ok);
    // Found means present, not readable: "abc" counts as found even where it can't be read as a
    // number.
    EXPECT_EQ(s.codeFound, c.code != nullptr);
    EXPECT_EQ(last, c.lastAfter);
}

// The text rules compare characters, so "00" fails, and they leave the last code alone. The
// integer rules compare numbers: "00" with a last code of 5 succeeds and stores 0, while "abc" is
// taken as 1 and fails. With no code, IntegerLastCode judges by the last one, so 0 succeeds and 7
// fails; IntegerMissingOne fails but leaves the last code at 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, SuccessTest,
    ::testing::Values(SuccessCase{"TextZero", TVasSuccessRule::TextMissingOk, "0", 0, true, 0},
                      SuccessCase{"TextDoubleZeroIsNotZero", TVasSuccessRule::TextMissingOk, "00", 0, false, 0},
                      SuccessCase{"TextAbcFails", TVasSuccessRule::TextMissingOk, "abc", 0, false, 0},
                      SuccessCase{"TextSeven", TVasSuccessRule::TextMissingOk, "7", 0, false, 0},
                      SuccessCase{"TextMissingCountsAsSuccess", TVasSuccessRule::TextMissingOk, nullptr, 0, true, 0},
                      SuccessCase{"StrictMissingFails", TVasSuccessRule::TextMissingFails, nullptr, 0, false, 0},
                      SuccessCase{"StrictZero", TVasSuccessRule::TextMissingFails, "0", 0, true, 0},
                      SuccessCase{"IntegerDoubleZero", TVasSuccessRule::IntegerLastCode, "00", 5, true, 0},
                      SuccessCase{"IntegerAbcCountsAsOne", TVasSuccessRule::IntegerLastCode, "abc", 0, false, 1},
                      SuccessCase{"IntegerSeven", TVasSuccessRule::IntegerLastCode, "7", 0, false, 7},
                      SuccessCase{"IntegerMissingTakesLastZero", TVasSuccessRule::IntegerLastCode, nullptr, 0, true, 0},
                      SuccessCase{"IntegerMissingTakesLastFailure", TVasSuccessRule::IntegerLastCode, nullptr, 7, false,
                                  7},
                      SuccessCase{"TopupMissingCountsAsOne", TVasSuccessRule::IntegerMissingOne, nullptr, 0, false, 0},
                      SuccessCase{"TopupAbcCountsAsOne", TVasSuccessRule::IntegerMissingOne, "abc", 0, false, 1},
                      SuccessCase{"TopupZero", TVasSuccessRule::IntegerMissingOne, "0", 0, true, 0}),
    [](const ::testing::TestParamInfo<SuccessCase>& info) { return std::string(info.param.name); });

// ---- the switch's error text ----

struct ErrorCase {
    const char* name;
    // Raw XML placed inside the reply's data element, so it must be well-formed by itself.
    QByteArray data;
    bool noBlank;
    bool ok;
    const char* text; // the composed text, or the conversion's reason
};

class ErrorTextTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTextTest, IsComposedOrFailsOnANonInteger)
{
    const ErrorCase& c = GetParam();
    const TVasReply reply =
        parsed("<response><EventType>GetVoucher</EventType><event><EventCode>7</EventCode></event><data>" + c.data +
               "</data></response>");
    TVasErrorFields fields;
    QString reason;
    const bool ok = svas_ReadErrorFields(reply, fields, reason);
    // Stops here on a mismatch, since the next line picks composed text or reason by ok and would
    // only add a misleading second failure.
    ASSERT_EQ(ok, c.ok) << reason.toStdString();
    EXPECT_EQ((ok ? svas_ErrorText(fields, c.noBlank) : reason).toStdString(), c.text);
}

// Shared by two rows that differ only in noBlank, so the change from "Invalid pin [12]" to
// "Invalid pin[12]" can come only from that flag.
const QByteArray kFullError = "<ErrorText>Invalid pin</ErrorText><ErrorCode>12</ErrorCode>"
                              "<AeonErrorText>Denied</AeonErrorText><AeonErrorCode>3</AeonErrorCode>";

// The two parts are joined by a carriage return, with no trailing one when the Aeon elements are
// missing. A non-integer in either code fails the whole read, and the reason quotes the offending
// value. An empty ErrorCode fails too, whereas an absent AeonErrorCode is accepted.
INSTANTIATE_TEST_SUITE_P(
    Replies, ErrorTextTest,
    ::testing::Values(ErrorCase{"WithTheSwitchText", kFullError, false, true, "Invalid pin [12]\rDenied [3]"},
                      ErrorCase{"BillBracketsWithoutBlank", kFullError, true, true, "Invalid pin[12]\rDenied[3]"},
                      ErrorCase{"WithoutTheSwitchText", "<ErrorText>Expired</ErrorText><ErrorCode>4</ErrorCode>", false,
                                true, "Expired [4]"},
                      ErrorCase{"NonIntegerErrorCode", "<ErrorText>Bad</ErrorText><ErrorCode>x1</ErrorCode>", false,
                                false, "'x1' is not a valid integer value"},
                      ErrorCase{"NonIntegerSwitchCode",
                                "<ErrorText>Bad</ErrorText><ErrorCode>1</ErrorCode><AeonErrorText>No</AeonErrorText>"
                                "<AeonErrorCode>abc</AeonErrorCode>",
                                false, false, "'abc' is not a valid integer value"},
                      ErrorCase{"EmptyErrorCode", "<ErrorText>Bad</ErrorText><ErrorCode></ErrorCode>", false, false,
                                "'' is not a valid integer value"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// ---- the reply document ----

TEST(ReplyDocument, IsReformattedWithTwoBlanksALevel)
{
    const TVasReply r = parsed("<response><EventType>A</EventType><event><EventCode>0</EventCode></event></response>");
    // An element holding only text stays on one line, and no line break follows the closing root
    // tag.
    EXPECT_EQ(
        r.formatted().toStdString(),
        "<response>\n  <EventType>A</EventType>\n  <event>\n    <EventCode>0</EventCode>\n  </event>\n</response>");
}

TEST(ReplyDocument, ReadsElementsAndReconAttributes)
{
    const TVasReply r = parsed("<response><data><Reference>R9</Reference><Recon transNumber=\"55\" "
                               "amount=\"12.5\"/></data></response>");
    QString value;
    ASSERT_TRUE(r.text(vaspath::Reference, value));
    EXPECT_EQ(value, QStringLiteral("R9"));
    // Attributes are addressed by appending "/@name" to the element's path.
    ASSERT_TRUE(r.text(vaspath::Recon + QStringLiteral("/@amount"), value));
    EXPECT_EQ(value, QStringLiteral("12.5"));
    // The reply has no ErrorText, so readKeep must leave the earlier value standing.
    QString kept = QStringLiteral("before");
    r.readKeep(vaspath::ErrorText, kept);
    EXPECT_EQ(kept, QStringLiteral("before"));
}

TEST(ReplyDocument, MalformedLinesFailWithTheParsersReason)
{
    // In turn: a line cut short, plain text, an empty line and mismatched tags.
    for (const QByteArray& bad : {QByteArray("<response><event>"), QByteArray("not xml at all"), QByteArray(""),
                                  QByteArray("<response><a></b></response>")}) {
        TVasReply r;
        QString reason;
        EXPECT_FALSE(r.parse(bad, reason)) << bad.constData();
        EXPECT_TRUE(reason.startsWith(QStringLiteral("The reply is not well-formed XML: "))) << reason.toStdString();
        // The fixed prefix is 34 characters long, so this demands at least three more, meaning the
        // parser's own reason was appended.
        EXPECT_GT(reason.size(), 36) << reason.toStdString();
        EXPECT_FALSE(r.isParsed());
    }
}

TEST(ReplyDocument, ALineNestedDeeperThanAnyReplyIsRefusedUnparsed)
{
    // The root counts as a level, hence levels - 1 inner elements: nested(64) is the root plus 63.
    // Pass at least 1.
    const auto nested = [](int levels) {
        return "<response>" + QByteArray("<a>").repeated(levels - 1) + QByteArray("</a>").repeated(levels - 1) +
               "</response>";
    };
    TVasReply r;
    QString reason;
    EXPECT_TRUE(r.parse(nested(64), reason)) << reason.toStdString();
    // Reuses the reply that has just parsed 64 levels, so the checks below also prove that a
    // refusal drops the earlier document.
    EXPECT_FALSE(r.parse(nested(65), reason));
    EXPECT_EQ(reason, QStringLiteral("The switch's reply nests deeper than 64 levels, deeper than any of its replies "
                                     "needs; it was not read."));
    EXPECT_FALSE(r.isParsed());
    EXPECT_TRUE(r.formatted().isEmpty());
}

TEST(ReplyDocument, DoesNotExpandEntitiesOrReachTheNetwork)
{
    TVasReply r;
    QString reason;
    const QByteArray line = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><response><data><ErrorText>&x;"
                            "</ErrorText></data></response>";
    // Refusing the line is acceptable too; only if it parses must the text be free of "root:",
    // which a Unix password file normally contains.
    if (r.parse(line, reason)) {
        QString text;
        r.text(vaspath::ErrorText, text);
        EXPECT_FALSE(text.contains(QStringLiteral("root:")));
    }
}

// ---- secrets in logged texts ----

struct MaskCase {
    const char* name;
    const char* text;
    const char* masked;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, SecretsStandAsFourAsterisks)
{
    // Every row gets the same two known secrets, which are masked wherever they occur. Other
    // values are masked because of the element they stand in.
    EXPECT_EQ(
        svas_MaskSecrets(QString::fromLatin1(GetParam().text), {QStringLiteral("4321"), QStringLiteral("S-SECRET")})
            .toStdString(),
        GetParam().masked);
}

// The mask is four asterisks whatever the length, so "1234 5678 9012" doesn't reveal its size.
// Number is masked inside Token but kept outside it, as 42 shows, and S-OTHER is hidden by its
// SessionId element although it isn't among the known secrets.
INSTANTIATE_TEST_SUITE_P(
    Texts, MaskTest,
    ::testing::Values(MaskCase{"UserPin", "<UserPin>98765</UserPin>", "<UserPin>****</UserPin>"},
                      MaskCase{"SessionElement", "<SessionId>S-OTHER</SessionId> <EventType>X</EventType>",
                               "<SessionId>****</SessionId> <EventType>X</EventType>"},
                      MaskCase{"VoucherPin", "<data>\n  <PIN>1234 5678 9012</PIN>\n  <Serial>77</Serial>",
                               "<data>\n  <PIN>****</PIN>\n  <Serial>77</Serial>"},
                      MaskCase{"TokenNumbers",
                               "<Tokens><Token><Number>1111 2222</Number><Units>5</Units></Token></Tokens>"
                               "<Meter><MeterNum>0101</MeterNum></Meter><Number>42</Number>",
                               "<Tokens><Token><Number>****</Number><Units>5</Units></Token></Tokens>"
                               "<Meter><MeterNum>0101</MeterNum></Meter><Number>42</Number>"},
                      MaskCase{"ConfiguredPinAnywhere", "Authentication successful, pin 4321 echoed",
                               "Authentication successful, pin **** echoed"},
                      MaskCase{"CurrentSessionAnywhere", "Session ID: S-SECRET", "Session ID: ****"},
                      MaskCase{"NothingSecret", "Connected to - 10.0.0.5:9000", "Connected to - 10.0.0.5:9000"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

} // namespace
