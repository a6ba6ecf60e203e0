/*
 * Pins the exact results of the general helper functions: rounding, text cutting, number parsing,
 * dates, JSON, file locks, log lines and the e-mail and phone patterns. Most checks run as tables
 * of input and expected output, so a new case is usually one more row. Helpers that read the time
 * go through Clock, which tests freeze with setFixed and release by passing a null QDateTime.
 * Process-wide state, such as the default locale and the globals, is set inside the tests that
 * depend on it.
 */
#include "core/Clock.h"
#include "core/SysFuncGen.h"
#include "support/TillTestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>

using namespace till;
using namespace till::test;

namespace {
// The defaults give 09:30:05.007, single digits that show up any missing zero padding.
QDateTime at(int y, int m, int d, int hh = 9, int mm = 30, int ss = 5, int ms = 7)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss, ms));
}

// A default locale with other digits and separators: the till's texts must not follow it.
class ForeignLocale {
public:
    // Changes the locale for the whole process, so the object must stay in scope until the last
    // call under test.
    explicit ForeignLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Goes back to the C locale, not to whichever one was set before.
    ~ForeignLocale() { QLocale::setDefault(QLocale::c()); }
};
} // namespace

// ---- rounding ----

struct RoundCase {
    // The sign is ignored: -2 rounds 2.675 to 2.68 just as 2 does.
    int decimals;
    double value;
    // Compared exactly, without a tolerance: the result must be the double nearest to the decimal
    // written here.
    double expected;
};

class RoundValue : public ::testing::TestWithParam<RoundCase> {};

// A tie is judged on the short decimal text, not on the binary value. The double for 2.675 lies
// slightly below it, so plain binary rounding would give 2.67; read as a tie between 2.67 and
// 2.68, it goes to the even 8.
TEST_P(RoundValue, HalvesGoToEvenOnTheDecimalTheAmountStandsFor)
{
    const RoundCase& c = GetParam();
    EXPECT_EQ(sfg_RoundValue(c.decimals, c.value), c.expected) << c.decimals << " " << c.value;
}

// 1.005 goes down to 1.00 and 9.995 up to 10.00, since in both cases that neighbour ends in an
// even digit. Negative amounts mirror positive ones: -0.125 gives -0.12.
INSTANTIATE_TEST_SUITE_P(Ties, RoundValue,
                         ::testing::Values(RoundCase{2, 2.675, 2.68}, RoundCase{1, 0.25, 0.2}, RoundCase{1, 0.75, 0.8},
                                           RoundCase{0, 2.5, 2}, RoundCase{0, 3.5, 4}, RoundCase{2, 1.005, 1.0},
                                           RoundCase{2, 0.125, 0.12}, RoundCase{2, 0.135, 0.14}, RoundCase{0, 0.5, 0},
                                           RoundCase{1, 0.05, 0}, RoundCase{2, 9.995, 10.0},
                                           RoundCase{2, -2.675, -2.68}, RoundCase{2, -0.125, -0.12},
                                           RoundCase{-2, 2.675, 2.68}));

// 0.1 + 0.2 is 0.30000000000000004 in binary and must come back as exactly 0.3, while 1e20 has no
// decimals to drop and stays as it is. Some rows are ties at other sizes: 123456789.125 gives .12,
// and 0.00015 at four decimals gives 0.0002.
INSTANTIATE_TEST_SUITE_P(NonTies, RoundValue,
                         ::testing::Values(RoundCase{2, 0.1 + 0.2, 0.3}, RoundCase{2, 1.2349999, 1.23},
                                           RoundCase{3, 12.3456, 12.346}, RoundCase{0, 0.6, 1}, RoundCase{2, 1e-9, 0},
                                           RoundCase{2, 19.99, 19.99}, RoundCase{2, 1e20, 1e20},
                                           RoundCase{2, 123456789.125, 123456789.12}, RoundCase{2, 0, 0},
                                           RoundCase{4, 0.00005, 0.0}, RoundCase{4, 0.00015, 0.0002}));

// The quick form must give the text form's double, bit for bit (the sign of a zero too), on
// the amounts a till makes: prices times quantities, sums, values a few ulps off a tie.
TEST(RoundValueQuickForm, GivesTheTextFormsDoubleBitForBit)
{
    // The seed is fixed so that a failing run can be repeated with the same values.
    std::mt19937_64 random(20261217);
    // Prices run to 20000.00 either way, quantities from 0.001 to 50, and ties are moved by at
    // most three ulps.
    std::uniform_int_distribution<int> cents(-2000000, 2000000), thousandths(1, 50000), decimalsOf(0, 6), ulps(-3, 3);
    std::uniform_real_distribution<double> anywhere(-2e9, 2e9);
    // Compares bytes because == treats 0.0 and -0.0 as equal.
    const auto same = [](int decimals, double value) {
        const double quick = sfg_RoundValue(decimals, value), byText = sfg_RoundValueByText(decimals, value);
        return std::memcmp(&quick, &byText, sizeof quick) == 0;
    };
    // Every mismatch is counted but only the first four are printed, which keeps the output
    // readable when the two forms disagree widely.
    int differing = 0;
    for (int i = 0; i < 300000; ++i) {
        const int decimals = decimalsOf(random);
        const double price = cents(random) / 100.0, quantity = thousandths(random) / 1000.0;
        // Half a unit beyond the last kept digit: 267 with two decimals gives 2.675.
        double tie = (cents(random) + 0.5) / std::pow(10.0, decimals);
        // Walks n down to zero one neighbouring double at a time, upwards for a positive n and
        // downwards for a negative one. Values just beside a tie are where a shortcut is likeliest
        // to choose the wrong side.
        for (int n = ulps(random); n != 0; n += n > 0 ? -1 : 1)
            tie = std::nextafter(tie, n > 0 ? HUGE_VAL : -HUGE_VAL);
        // Each value strains something different: price / 3 has a long fraction, and -price * 1e-7
        // is so small that it often rounds to a zero whose sign still has to match.
        for (const double value : {price * quantity, price + quantity, price / 3, tie, anywhere(random), -price * 1e-7})
            if (!same(decimals, value) && ++differing < 5)
                ADD_FAILURE() << "decimals " << decimals << " value " << std::setprecision(17) << value;
    }
    EXPECT_EQ(differing, 0);
}

// ---- text ----

TEST(CentreText, PadsBothSidesEquallyAndNeverCuts)
{
    // The spare width is halved and the remainder dropped: (20 - 9) / 2 gives 5 blanks on each
    // side, so the result is 19 wide, not 20. For " HI " in 10 the sum is (10 - 4) / 2 = 3, and 3
    // + 2 + 3 makes 8.
    const QString thanks = sfg_CentreText(QStringLiteral("THANK YOU"), 20);
    EXPECT_EQ(thanks, QStringLiteral("     THANK YOU     "));
    EXPECT_EQ(thanks.size(), 19);
    // Text wider than the field comes back whole, so a caller with a hard limit has to cut it
    // first.
    const QString longText(25, QLatin1Char('x'));
    EXPECT_EQ(sfg_CentreText(longText, 20), longText);
    EXPECT_EQ(sfg_CentreText(QStringLiteral("12345"), 5), QStringLiteral("12345"));
    // The blanks come from the untrimmed length; the text itself is trimmed.
    EXPECT_EQ(sfg_CentreText(QStringLiteral(" HI "), 10), QStringLiteral("   HI   "));
}

struct TextCase {
    // Picks the function to call: before, after, space or strip. The last two take only the text
    // and ignore delimiter and flag.
    const char* routine;
    const char* text;
    const char* delimiter;
    // With "after", N also removes the blanks inside the result, so "A B" becomes "AB". Y only
    // trims the ends, as "00 01" shows for "before".
    const char* flag;
    const char* expected;
};

class TextCutting : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCutting, Cuts)
{
    const TextCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text), delimiter = QString::fromUtf8(c.delimiter),
                  flag = QString::fromUtf8(c.flag);
    const QString routine = QString::fromLatin1(c.routine);
    // Stays null when no routine name matches, and a null QString equals an empty one. A misspelt
    // name in a row that expects empty text would therefore pass without calling anything.
    QString got;
    if (routine == QLatin1String("before"))
        got = sfg_TextBefore(text, delimiter, flag);
    else if (routine == QLatin1String("after"))
        got = sfg_TextAfter(text, delimiter, flag);
    else if (routine == QLatin1String("space"))
        got = sfg_TextBeforeSpace(text);
    else if (routine == QLatin1String("strip"))
        got = sfg_StripSpaces(text);
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.routine << " [" << c.text << "]";
}

// "after" stops at an opening bracket: "Price: 10 [VAT]" gives "10", and a bracket ahead of the
// delimiter leaves nothing. Without a delimiter "after" returns empty text but "before" returns
// the whole text trimmed. A delimiter of several characters is matched as a unit, or ":=" would
// leave "=value".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCutting,
    ::testing::Values(TextCase{"after", "Price: 10 [VAT]", ":", "Y", "10"},
                      TextCase{"after", "Name: A B", ":", "N", "AB"}, TextCase{"after", "[x] a: b", ":", "Y", ""},
                      TextCase{"after", "no delimiter", ":", "Y", ""},
                      TextCase{"after", "Key:=value", ":=", "Y", "value"},
                      TextCase{"before", "0001 - Cash", "-", "N", "0001"},
                      TextCase{"before", "  00 01 - Cash", "-", "Y", "00 01"},
                      TextCase{"before", "  plain  ", "-", "Y", "plain"}, TextCase{"space", "ABC DEF", "", "", "ABC"},
                      TextCase{"space", "ABC", "", "", "ABC"}, TextCase{"strip", " a b  c ", "", "", "abc"}));

TEST(TextHelpers, CharAtPadsAndDigits)
{
    // Positions count from 1. Only trailing blanks are trimmed, so in " ab" the leading blank
    // still takes position 1 and "a" is at 2. Positions outside the text give an empty string.
    EXPECT_EQ(sfg_CharAt(QStringLiteral("ab  "), 2), QStringLiteral("b"));
    EXPECT_EQ(sfg_CharAt(QStringLiteral("ab  "), 3), QString()); // beyond the trimmed text
    EXPECT_EQ(sfg_CharAt(QStringLiteral(" ab"), 2), QStringLiteral("a"));
    EXPECT_EQ(sfg_CharAt(QStringLiteral("ab"), 0), QString());
    EXPECT_EQ(sfg_PadLeft(QStringLiteral("7"), QLatin1Char('0'), 3), QStringLiteral("007"));
    EXPECT_EQ(sfg_PadRight(QStringLiteral("AB"), QLatin1Char('.'), 5), QStringLiteral("AB..."));
    // Padding never shortens: text already longer than the width is returned unchanged.
    EXPECT_EQ(sfg_PadRight(QStringLiteral("ABCDEF"), QLatin1Char('.'), 3), QStringLiteral("ABCDEF"));
    // Empty text passes as digits, so a caller that needs a number must test for emptiness itself.
    EXPECT_TRUE(sfg_IsDigits(QString()));
    EXPECT_TRUE(sfg_IsDigits(QStringLiteral("0123456789")));
    EXPECT_FALSE(sfg_IsDigits(QStringLiteral("12a")));
    // Only 0 to 9 count. QChar::isDigit would accept these characters, so it cannot stand in for
    // the check.
    EXPECT_FALSE(sfg_IsDigits(QStringLiteral("\u0661\u0662"))); // Arabic-Indic digits
}

// ---- numbers ----

struct FloatCase {
    const char* text;
    double expected;
};

class SafeStrToFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(SafeStrToFloat, OnlyPlainDecimalTextConverts)
{
    // German uses a decimal comma, so a conversion that followed the default locale would read
    // "12,5" as 12.5 where 0 is expected.
    const ForeignLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(sfg_SafeStrToFloat(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeStrToFloat,
                         ::testing::Values(FloatCase{"12.50", 12.5}, FloatCase{"R12", 0}, FloatCase{" 12", 0},
                                           FloatCase{"", 0}, FloatCase{"   ", 0}, FloatCase{"-3.5", -3.5},
                                           FloatCase{"1-2", 0}, FloatCase{"1e5", 0}, FloatCase{"12,5", 0},
                                           FloatCase{"0.001", 0.001}));

TEST(QuotedList, GivesPlaceholdersAndValuesNeverText)
{
    const QStringList texts{QStringLiteral("POSCSH"), QStringLiteral("O'Brien"), QStringLiteral("POSCSR")};
    // The second argument is the last index to include, not a count: 1 takes items 0 and 1, hence
    // two placeholders.
    const SqlInList two = sfg_QuotedList(texts, 1);
    EXPECT_EQ(two.sql, QStringLiteral("?, ?"));
    EXPECT_EQ(two.values, (QVariantList{QStringLiteral("POSCSH"), QStringLiteral("O'Brien")}));
    // An index past the end is held to the list, and a negative one gives no placeholders at all.
    EXPECT_EQ(sfg_QuotedList(texts, 9).values.size(), 3);
    EXPECT_TRUE(sfg_QuotedList(texts, -1).sql.isEmpty());
}

TEST(DocBuffers, EachKindClearsOnlyItsOwn)
{
    // Glob() is shared by the whole process, so values left by an earlier test are cleared first.
    sfg_ResetGlobals();
    SysGlobals& g = Glob();
    // Fills the buffers with values that differ from the cleared state. For the flags that means
    // "N", because clearing sets them to "Y" and not to empty.
    auto fill = [&] {
        g.DocBufStr.fill(QStringLiteral("x"));
        g.DocBufInt.fill(5);
        g.DocBufDbl.fill(2.5);
        g.DocBufFlag.fill(QStringLiteral("N"));
    };
    fill();
    // "B" touches the flags alone; the strings and integers must still hold their fill.
    sfg_ClearDocBuffers(QStringLiteral("B"));
    EXPECT_EQ(g.DocBufStr[14], QStringLiteral("x"));
    EXPECT_EQ(g.DocBufInt[0], 5);
    EXPECT_EQ(g.DocBufFlag[5], QStringLiteral("Y"));
    sfg_ClearDocBuffers(QStringLiteral("I"));
    EXPECT_EQ(g.DocBufInt[11], 0);
    EXPECT_EQ(g.DocBufDbl[0], 2.5);
    // The calls above have already cleared flags and integers, so a refill is needed before the
    // call without an argument can prove that it clears all four.
    fill();
    sfg_ClearDocBuffers();
    EXPECT_TRUE(g.DocBufStr[0].isEmpty());
    EXPECT_EQ(g.DocBufInt[3], 0);
    EXPECT_EQ(g.DocBufDbl[11], 0.0);
    EXPECT_EQ(g.DocBufFlag[0], QStringLiteral("Y"));
}

// ---- dates and times ----

class TillClock : public TillTest {};

TEST_F(TillClock, DateStringCountsAcrossTheLeapDay)
{
    Clock::setFixed(at(2024, 3, 1));
    EXPECT_EQ(sfg_DateString(-1), QStringLiteral("2024/02/29"));
    EXPECT_EQ(sfg_DateString(0), QStringLiteral("2024/03/01"));
    // 2024/02/29 lies in between, so going back a full year takes 366 days; 365 would land on
    // 2023/03/02.
    EXPECT_EQ(sfg_DateString(-366), QStringLiteral("2023/03/01"));
    Clock::setFixed(at(2024, 2, 28));
    EXPECT_EQ(sfg_DateString(1), QStringLiteral("2024/02/29"));
    Clock::setFixed(at(2023, 2, 28));
    EXPECT_EQ(sfg_DateString(1), QStringLiteral("2023/03/01"));
}

TEST_F(TillClock, FixedFormatsIgnoreTheMachineLocale)
{
    // This locale writes Arabic-Indic digits, so text formatted through the default locale would
    // not match the expected strings.
    const ForeignLocale arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    Clock::setFixed(at(2024, 3, 1, 9, 30, 5, 7));
    EXPECT_EQ(sfg_DateString(), QStringLiteral("2024/03/01"));
    EXPECT_EQ(sfg_TimeString(), QStringLiteral("09:30:05"));
    // Seventeen digits: date, time and three for the milliseconds, so 7 ms must appear as 007.
    EXPECT_EQ(sfg_TimeStamp17(), QStringLiteral("20240301093005007"));
    EXPECT_EQ(sfg_DateToDigits(QStringLiteral("2024/03/01")), QStringLiteral("20240301"));
}

TEST_F(TillClock, SystemClockTextsFollowEachSecondAfterAFrozenClock)
{
    Clock::setFixed(at(2024, 3, 1));
    EXPECT_EQ(sfg_TimeString(), QStringLiteral("09:30:05"));
    // A null time hands control back to the system clock. Texts made while it was frozen must not
    // be returned any more.
    Clock::setFixed(QDateTime());
    // Asked over a few turns of the second: each answer is the second it was asked in.
    for (int turn = 0; turn < 3; ++turn) {
        // The calls are bracketed by two readings of the clock, since the second may change
        // between them.
        const QDateTime before = QDateTime::currentDateTime();
        const QString date = sfg_DateString(), next = sfg_DateString(1), time = sfg_TimeString();
        const QDateTime after = QDateTime::currentDateTime();
        // If midnight falls between the two readings either date would be right, so that turn is
        // not checked.
        if (before.date() == after.date()) {
            EXPECT_EQ(date, sfg_DateText(before.date()));
            EXPECT_EQ(next, sfg_DateText(before.date().addDays(1)));
            // Comparing as text works because the fixed-width HH:mm:ss form sorts in time order.
            EXPECT_GE(time, sfg_TimeText(before.time()));
            EXPECT_LE(time, sfg_TimeText(after.time()));
        }
        // Waits for the second to change, so that the next turn would expose a text kept from this
        // one.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(5);
    }
}

TEST(TimeText, SecondsAndDayNames)
{
    // The hour may have one digit: 28800 + 300 + 30 = 29130.
    EXPECT_EQ(sfg_TimeToSeconds(QStringLiteral("8:05:30")), 8 * 3600 + 5 * 60 + 30);
    EXPECT_EQ(sfg_TimeToSeconds(QStringLiteral("23:59:59")), 86399);
    // Blank text gives 0, the same as midnight.
    EXPECT_EQ(sfg_TimeToSeconds(QStringLiteral("  ")), 0);
    // Days run from 1 for Sunday, unlike QDate::dayOfWeek, where 1 is Monday; a Qt day number has
    // to be converted first. Numbers outside 1 to 7 give an empty name.
    EXPECT_EQ(sfg_DayName(1), QStringLiteral("Sunday"));
    EXPECT_EQ(sfg_DayName(4), QStringLiteral("Wednesday"));
    EXPECT_EQ(sfg_DayName(7), QStringLiteral("Saturday"));
    EXPECT_EQ(sfg_DayName(0), QString());
    EXPECT_EQ(sfg_DayName(8), QString());
}

// ---- JSON ----

struct JsonCase {
    const char* mode;
    const char* expected;
};

class LinesToJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(LinesToJson, KeylessLinesFollowTheMode)
{
    // Three lines: one with a key, one without and one blank. The blank line adds nothing in any
    // mode.
    const QString json = sfg_LinesToJson(QStringLiteral("Name: Ann|Error|   "), QString::fromLatin1(GetParam().mode),
                                         QStringLiteral("|"), QStringLiteral(":"));
    EXPECT_EQ(json, QString::fromLatin1(GetParam().expected));
    EXPECT_TRUE(sfg_IsValidJson(json));
}

// The mode decides what becomes of "Error": Y stores it as Message1, X as Message0, and N drops
// it. The text is compared exactly, including the space after each colon and none after a comma.
INSTANTIATE_TEST_SUITE_P(Modes, LinesToJson,
                         ::testing::Values(JsonCase{"Y", R"({"Name": "Ann","Message1": "Error"})"},
                                           JsonCase{"N", R"({"Name": "Ann"})"},
                                           JsonCase{"X", R"({"Name": "Ann","Message0": "Error"})"}));

// The order and repeated keys are checked on the text itself, because a QJsonObject sorts its keys
// and keeps one value for each.
TEST(LinesToJsonText, EmptyOrderAndEscaping)
{
    EXPECT_EQ(sfg_LinesToJson(QString(), QStringLiteral("Y"), QStringLiteral("\n"), QStringLiteral(":")),
              QStringLiteral("{}"));
    // Order and repeated keys stay as the lines give them.
    EXPECT_EQ(sfg_LinesToJson(QStringLiteral("B: 2\nA: 1\nA: 3"), QStringLiteral("N"), QStringLiteral("\n"),
                              QStringLiteral(":")),
              QStringLiteral(R"({"B": "2","A": "1","A": "3"})"));
    // A key character in first place makes no key.
    EXPECT_EQ(sfg_LinesToJson(QStringLiteral(":x"), QStringLiteral("Y"), QStringLiteral("\n"), QStringLiteral(":")),
              QStringLiteral(R"({"Message1": ":x"})"));

    // Holds quotes, a backslash and a tab, and the key has a quote too. Reading the result back
    // with Qt's parser shows that both sides were escaped properly.
    const QString value = QStringLiteral("He said \"hi\" \\ then\ttab");
    const QString json = sfg_LinesToJson(QStringLiteral("Re\"ply: ") + value, QStringLiteral("N"), QStringLiteral("\n"),
                                         QStringLiteral(":"));
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    ASSERT_TRUE(doc.isObject()) << json.toStdString();
    EXPECT_EQ(doc.object().value(QStringLiteral("Re\"ply")).toString(), value);
}

TEST(JsonChecks, ValidityAndNormalForm)
{
    // A bare number, string or null counts as valid, not just objects and arrays. Anything after
    // the first value, as in "1,2" or "{} x", makes the text invalid.
    for (const char* good : {R"({"a":1})", "[1,2]", "12", R"("x")", "null", " { } "})
        EXPECT_TRUE(sfg_IsValidJson(QString::fromUtf8(good))) << good;
    for (const char* bad : {"{a:1}", "", "1,2", "[1],[2]", "{} x", "{\"a\":}"})
        EXPECT_FALSE(sfg_IsValidJson(QString::fromUtf8(bad))) << bad;

    const QString normal = sfg_NormalizeJson(QStringLiteral("{ \"caf\u00e9\" : \"line\nnext \u20ac\" }"));
    EXPECT_EQ(normal, QStringLiteral(R"({"caf\u00e9":"line\nnext \u20ac"})"));
    // Plain ASCII output reads the same in any encoding that extends ASCII.
    for (QChar c : normal)
        EXPECT_TRUE(c.unicode() >= 32 && c.unicode() <= 127);
    EXPECT_EQ(QJsonDocument::fromJson(normal.toUtf8()).object().value(QStringLiteral("caf\u00e9")).toString(),
              QStringLiteral("line\nnext \u20ac"));
    // Text that cannot be parsed gives an empty string, never a partial result.
    EXPECT_EQ(sfg_NormalizeJson(QStringLiteral("{broken")), QString());
}

// ---- misc ----

TEST(Guid, UpperCaseWithoutBracesAndNew)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = sfg_NewGuidText(), b = sfg_NewGuidText();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

class FileHelpers : public TillTest {};

TEST_F(FileHelpers, LockedOnlyWhileAnotherOpenFileHoldsALock)
{
    const QString path = programFolder() + QStringLiteral("Help.chm");
    EXPECT_FALSE(sfg_IsFileLocked(path)); // missing
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_FALSE(sfg_IsFileLocked(path));
    // A flock belongs to the open file, not to the process, so a second open from this same
    // process conflicts with the one made by the function under test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Even a shared lock has to count as locked. Closing the descriptor further down releases it,
    // with no explicit unlock.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_TRUE(sfg_IsFileLocked(path));
    ::close(fd);
    EXPECT_FALSE(sfg_IsFileLocked(path));
}

TEST_F(FileHelpers, LogLinesCarryTheTimeAndModeNStartsAfresh)
{
    const QString path = programFolder() + QStringLiteral("card.log");
    Clock::setFixed(at(2024, 3, 1, 14, 2, 9));
    ASSERT_TRUE(sfg_WriteLogLine(path, QStringLiteral("N"), QStringLiteral("first")));
    ASSERT_TRUE(sfg_WriteLogLine(path, QStringLiteral("A"), QStringLiteral("second")));
    // Opens the file anew for each look. EXPECT is used because ASSERT needs a function that
    // returns nothing.
    auto read = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        return QString::fromUtf8(f.readAll());
    };
    EXPECT_EQ(read(), QStringLiteral("[14:02:09] - first\n[14:02:09] - second\n"));
    // N discards the earlier lines, where A added to them.
    ASSERT_TRUE(sfg_WriteLogLine(path, QStringLiteral("N"), QStringLiteral("third")));
    EXPECT_EQ(read(), QStringLiteral("[14:02:09] - third\n"));
    // Missing folders are not created; the call reports failure by returning false.
    EXPECT_FALSE(sfg_WriteLogLine(programFolder() + QStringLiteral("missing/dir/x.log"), QStringLiteral("A"),
                                  QStringLiteral("x")));
}

// ---- validation ----

struct ValidationCase {
    const char* text;
    bool valid;
};

class EmailValidation : public ::testing::TestWithParam<ValidationCase> {};
TEST_P(EmailValidation, Pattern)
{
    EXPECT_EQ(sfg_IsValidEmail(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}
// A one-letter ending passes, but a dot after the domain is required. The case with a trailing
// newline matters because $ in a regular expression also matches just before a final newline.
INSTANTIATE_TEST_SUITE_P(Cases, EmailValidation,
                         ::testing::Values(ValidationCase{"ann@shop.co.za", true},
                                           ValidationCase{"a.b+c_d@x-y.com", true}, ValidationCase{"ann@shop.c", true},
                                           ValidationCase{"ann@shop", false}, ValidationCase{"ann@@shop.com", false},
                                           ValidationCase{"ann@shop.com.", false},
                                           ValidationCase{"ann@shop.com\n", false}, ValidationCase{"", false},
                                           ValidationCase{"ann smith@shop.com", false}));

class PhoneValidation : public ::testing::TestWithParam<ValidationCase> {};
TEST_P(PhoneValidation, Pattern)
{
    EXPECT_EQ(sfg_IsValidPhone(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}
// A valid number has ten digits, begins with 0 and has no 0 in second place. Hyphens, dots or
// round marks may split it 3-3-4, but two marks in a row or a blank make it fail.
INSTANTIATE_TEST_SUITE_P(Cases, PhoneValidation,
                         ::testing::Values(ValidationCase{"0821234567", true}, ValidationCase{"082-123-4567", true},
                                           ValidationCase{"082.123.4567", true}, ValidationCase{"(082)123-4567", true},
                                           // The round separator is one character, not its three UTF-8 bytes.
                                           ValidationCase{"082\u25CF123\u25CF4567", true},
                                           ValidationCase{"082\u25A0123\u25A04567", false},
                                           ValidationCase{"082\u25CF\u25CF1234567", false},
                                           ValidationCase{"1821234567", false}, ValidationCase{"0021234567", false},
                                           ValidationCase{"082123456", false}, ValidationCase{"082 123 4567", false},
                                           ValidationCase{"0821234567\n", false}));
