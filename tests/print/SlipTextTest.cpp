/*
 * Checks the text helpers behind printed slips against tables of inputs and expected results:
 * number formats, shortest and fixed number texts, the removal of control characters, and the
 * split of raw printer bytes into commands and text. The rows of a table go through a
 * parameterized fixture to one test body, so a new rule is usually a new row and not a new test.
 * Inputs that hold NUL bytes need another route, because a plain C string ends at its first NUL:
 * they are built as a QString or with the helper B. The tests keep no state between them and need
 * neither a printer nor a database.
 */
#include "print/SlipText.h"

#include <gtest/gtest.h>

using namespace till;

struct FormatCase {
    const char* format;
    double value;
    const char* text;
};

class SlipNumberFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SlipNumberFormat, WritesTheRoundedValueInTheFormat)
{
    const FormatCase c = GetParam();
    // The whole string is compared, padding included, so a wrong width fails just as a wrong digit
    // does. The streamed format and value identify the failing row.
    EXPECT_EQ(sp_FormatFloat(QString::fromLatin1(c.format), c.value), QString::fromLatin1(c.text))
        << c.format << " of " << c.value;
}

// The rounding rows work on the written decimal, not on its binary value. 2.675 is stored slightly
// below the tie, yet it gives 2.68 because the kept 7 is odd, while 2.665 stays at 2.66 because 6
// is even. A result that rounds to zero loses its minus sign (-0.001 gives 0.00). In the general
// format 99.5 is a tie at two digits and goes up to 1E2. A format that isn't recognised gives an
// empty text, not an error.
INSTANTIATE_TEST_SUITE_P(
    SlipText, SlipNumberFormat,
    ::testing::Values(
        // fixed, right-aligned in the width
        FormatCase{"%10.2f", 12.5, "     12.50"}, FormatCase{"%10.2f", 1234567.891, "1234567.89"},
        FormatCase{"%10.2f", 12345678.9, "12345678.90"}, FormatCase{"%10.2f", -3.1, "     -3.10"},
        // half to even on the decimal the amount stands for
        FormatCase{"%10.2f", 2.675, "      2.68"}, FormatCase{"%10.2f", 2.665, "      2.66"},
        FormatCase{"%0.2f", 0.125, "0.12"}, FormatCase{"%0.2f", 0.135, "0.14"}, FormatCase{"%0.2f", -0.001, "0.00"},
        FormatCase{"%0.2f", 100, "100.00"},
        // left-aligned
        FormatCase{"%-10.2f", 12.5, "12.50     "}, FormatCase{"%-10.2f", -0.5, "-0.50     "},
        // the width is only a minimum
        FormatCase{"%2.2f", 0.5, "0.50"}, FormatCase{"%2.2f", 1234.5, "1234.50"},
        FormatCase{"%8.3f", 1.2345, "   1.234"}, FormatCase{"%8.3f", 1.2355, "   1.236"},
        FormatCase{"%6.3f", 2.5, " 2.500"}, FormatCase{"%12.2f", 99.995, "      100.00"}, FormatCase{"%f", 3, "3.00"},
        // general: two significant digits at least
        FormatCase{"%6.0g", 15, "    15"}, FormatCase{"%6.0g", 7.5, "   7.5"}, FormatCase{"%6.0g", 0, "     0"},
        FormatCase{"%6.0g", 14.5, "    14"}, FormatCase{"%6.0g", 15.5, "    16"}, FormatCase{"%6.0g", 0.25, "  0.25"},
        FormatCase{"%6.0g", 99.5, "   1E2"}, FormatCase{"%6.0g", 150, " 1.5E2"},
        FormatCase{"%6.0g", 0.000001, "  1E-6"}, FormatCase{"%6.1g", 7.25, "   7.2"}, FormatCase{"%g", 12.5, "12.5"},
        // not a slip format
        FormatCase{"%d", 5, ""}, FormatCase{"10.2f", 5, ""}, FormatCase{"%10.2s", 5, ""}));

struct ShortestCase {
    double value;
    const char* text;
};

class ShortestText : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(ShortestText, DropsTrailingZerosAndThePoint)
{
    EXPECT_EQ(sp_ShortestText(GetParam().value), QString::fromLatin1(GetParam().text));
}

// 0.1 + 0.2 is stored as slightly more than 0.3 and must still read 0.3, so the text can't show
// all the digits a double holds. Zeros are dropped only after the point: 1000 keeps its three.
INSTANTIATE_TEST_SUITE_P(SlipText, ShortestText,
                         ::testing::Values(ShortestCase{500, "500"}, ShortestCase{12.5, "12.5"}, ShortestCase{0, "0"},
                                           ShortestCase{1000, "1000"}, ShortestCase{0.1 + 0.2, "0.3"},
                                           ShortestCase{-150.25, "-150.25"}, ShortestCase{1e20, "1E20"},
                                           ShortestCase{0.000001, "1E-6"},
                                           ShortestCase{123456789012.5, "123456789012.5"}));

struct FixedCase {
    double value;
    const char* text;
};

class FixedPrecision8 : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedPrecision8, TwoDecimalsUntilTheWholePartIsTooLong)
{
    // Eight significant digits and two decimals.
    EXPECT_EQ(sp_FixedText(GetParam().value, 8, 2), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(SlipText, FixedPrecision8,
                         ::testing::Values(FixedCase{150, "150.00"}, FixedCase{0, "0.00"}, FixedCase{12.345, "12.34"},
                                           FixedCase{-7.5, "-7.50"}, FixedCase{123456.789, "123456.79"},
                                           FixedCase{1234567.891, "1234567.90"}, FixedCase{12345678, "12345678.00"},
                                           FixedCase{123456789, "1.2345679E8"}, FixedCase{99999999.5, "1E8"}));

struct PrintableCase {
    const char* in;
    const char* out;
};

class PrintableText : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableText, LeavesNoControlBytesButLineEnds)
{
    // strlen stops at the first NUL, so the \x00 that ends the "cut" row never reaches the helper;
    // NulBytesAreRemovedToo covers that byte.
    const QString in = QString::fromUtf8(GetParam().in, int(std::strlen(GetParam().in)));
    EXPECT_EQ(sp_PrintableText(in), QString::fromUtf8(GetParam().out));
}

// Characters are filtered one by one and commands aren't parsed, so the letters of a command stay
// behind: \x1d\x56 leaves a V. Bytes of a UTF-8 character above 0x7F must survive, as the accented
// letters and the currency sign show.
INSTANTIATE_TEST_SUITE_P(SlipText, PrintableText,
                         ::testing::Values(PrintableCase{"PIN 1234", "PIN 1234"}, PrintableCase{"a\x1b@b", "a@b"},
                                           PrintableCase{"cut\x1d\x56\x00", "cutV"},
                                           PrintableCase{"line\r\nnext", "line\r\nnext"},
                                           PrintableCase{"tab\there", "tabhere"}, PrintableCase{"bell\x07\x7f", "bell"},
                                           PrintableCase{"\x1b\x70\x30\x19\xc3\xba", "p0\xc3\xba"},
                                           PrintableCase{"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"}));

TEST(SlipText, NulBytesAreRemovedToo)
{
    // 0x1F is the last control character below the blank and 0x20 the blank itself, so this pins
    // the exact limit of what is removed.
    const QString in = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0x1F) + QChar(0x20);
    EXPECT_EQ(sp_PrintableText(in), QStringLiteral("ab "));
}

// The bytes of a literal, NULs included.
template <std::size_t N>
QByteArray B(const char (&s)[N])
{
    // N counts the terminator that the compiler adds, hence N - 1. With the length given, B("\0")
    // is one NUL byte and not an empty array.
    return QByteArray(s, qsizetype(N - 1));
}

// An outside slip's bytes: the formatting commands pass whole, the rest of the command set is
// dropped with its parameters, and what prints as text holds no command letters.
struct OutsideCase {
    // Also becomes the test's name once its blanks are removed, so it must stay unique and hold
    // just letters, digits and underscores.
    const char* name;
    QByteArray in;
    QList<QByteArray> commands; // in order
    const char* text; // all the text pieces joined
};

// GoogleTest prints a failing parameter with this; without it the report would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const OutsideCase& c) { return os << c.name; }

class OutsideSlip : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideSlip, KeepsItsFormattingAndDropsEveryOtherCommandWhole)
{
    QList<QByteArray> commands;
    QString text;
    for (const TSlipPiece& p : sp_OutsideSlipPieces(GetParam().in)) {
        // A piece with a command counts as a command, otherwise its text is joined on. Joining
        // leaves open where the text is split, while the commands must match in order.
        if (p.command.isEmpty())
            text += p.text;
        else
            commands << p.command;
    }
    EXPECT_EQ(commands, GetParam().commands);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
}

// Literals are split where a hex escape would swallow the next character: "\xfa" followed by "b"
// in one literal would read as a single, too large escape. In BarCodeWithItsLength the \x04 counts
// the bytes of "AB12", so the x after them is text again.
INSTANTIATE_TEST_SUITE_P(
    SlipText, OutsideSlip,
    ::testing::Values(
        OutsideCase{"Formatting",
                    B("\x1b@\x1b\x61\x01R&A CELLULAR\n\x1b\x61\x00") + "Date : 2026/12/16\n\x1b\x45\x01Serial : RA-1" +
                        B("\x1b\x45\x00\n"),
                    {B("\x1b@"), B("\x1b\x61\x01"), B("\x1b\x61\x00"), B("\x1b\x45\x01"), B("\x1b\x45\x00")},
                    "R&A CELLULAR\nDate : 2026/12/16\nSerial : RA-1\n"},
        OutsideCase{"BarCodeEndedByNul",
                    B("\x1d\x6b\x02") + "6001234567890" + B("\0") + "\nThanks",
                    {B("\x1d\x6b\x02") + "6001234567890" + B("\0")},
                    "\nThanks"},
        OutsideCase{
            "BarCodeWithItsLength", B("\x1d\x6b\x49\x04") + "AB12" + "x", {B("\x1d\x6b\x49\x04") + "AB12"}, "x"},
        OutsideCase{"BarCodeOfControlBytesIsDropped", B("\x1d\x6b\x02\x1b\x70") + B("\0") + "ok", {}, "ok"},
        OutsideCase{"DrawerKickAndCutsAct Never",
                    B("a\x1b\x70\x00\x19\xfa"
                      "b\x1d\x56\x41\x10"
                      "c\x1b\x6d"
                      "d"),
                    {},
                    "abcd"},
        OutsideCase{"RealTimePulseAndPicturesDropped",
                    B("a\x10\x14\x01\x00\x05"
                      "b\x1d(L\x02\x00\x30\x31"
                      "c"),
                    {},
                    "abc"},
        OutsideCase{"CommandCutAtTheEnd", B("end\x1b"), {}, "end"},
        OutsideCase{"Utf8TextKept", B("Caf\xc3\xa9\x1b\x21\x10!"), {B("\x1b\x21\x10")}, "Caf\xc3\xa9!"}),
    [](const ::testing::TestParamInfo<OutsideCase>& info) {
        // Test names may not contain blanks, so "DrawerKickAndCutsAct Never" is registered without
        // its blank.
        QString n = QString::fromLatin1(info.param.name);
        n.remove(QLatin1Char(' '));
        return n.toStdString();
    });
