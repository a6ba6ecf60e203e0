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
    EXPECT_EQ(sp_FormatFloat(QString::fromLatin1(c.format), c.value), QString::fromLatin1(c.text))
        << c.format << " of " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    SlipText, SlipNumberFormat,
    ::testing::Values(
        // fixed, right-aligned in the width
        FormatCase{"%10.2f", 12.5, "     12.50"}, FormatCase{"%10.2f", 1234567.891, "1234567.89"},
        FormatCase{"%10.2f", 12345678.9, "12345678.90"}, FormatCase{"%10.2f", -3.1, "     -3.10"},
        // half to even on the decimal the amount stands for
        FormatCase{"%10.2f", 2.675, "      2.68"}, FormatCase{"%10.2f", 2.665, "      2.66"},
        FormatCase{"%0.2f", 0.125, "0.12"}, FormatCase{"%0.2f", 0.135, "0.14"},
        FormatCase{"%0.2f", -0.001, "0.00"}, FormatCase{"%0.2f", 100, "100.00"},
        // left-aligned
        FormatCase{"%-10.2f", 12.5, "12.50     "}, FormatCase{"%-10.2f", -0.5, "-0.50     "},
        // the width is only a minimum
        FormatCase{"%2.2f", 0.5, "0.50"}, FormatCase{"%2.2f", 1234.5, "1234.50"},
        FormatCase{"%8.3f", 1.2345, "   1.234"}, FormatCase{"%8.3f", 1.2355, "   1.236"},
        FormatCase{"%6.3f", 2.5, " 2.500"}, FormatCase{"%12.2f", 99.995, "      100.00"},
        FormatCase{"%f", 3, "3.00"},
        // general: two significant digits at least
        FormatCase{"%6.0g", 15, "    15"}, FormatCase{"%6.0g", 7.5, "   7.5"}, FormatCase{"%6.0g", 0, "     0"},
        FormatCase{"%6.0g", 14.5, "    14"}, FormatCase{"%6.0g", 15.5, "    16"}, FormatCase{"%6.0g", 0.25, "  0.25"},
        FormatCase{"%6.0g", 99.5, "   1E2"}, FormatCase{"%6.0g", 150, " 1.5E2"}, FormatCase{"%6.0g", 0.000001, "  1E-6"},
        FormatCase{"%6.1g", 7.25, "   7.2"}, FormatCase{"%g", 12.5, "12.5"},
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

INSTANTIATE_TEST_SUITE_P(SlipText, ShortestText,
                         ::testing::Values(ShortestCase{500, "500"}, ShortestCase{12.5, "12.5"}, ShortestCase{0, "0"},
                                           ShortestCase{1000, "1000"}, ShortestCase{0.1 + 0.2, "0.3"},
                                           ShortestCase{-150.25, "-150.25"}, ShortestCase{1e20, "1E20"},
                                           ShortestCase{0.000001, "1E-6"}, ShortestCase{123456789012.5, "123456789012.5"}));

struct FixedCase {
    double value;
    const char* text;
};

class FixedPrecision8 : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedPrecision8, TwoDecimalsUntilTheWholePartIsTooLong)
{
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
    const QString in = QString::fromUtf8(GetParam().in, int(std::strlen(GetParam().in)));
    EXPECT_EQ(sp_PrintableText(in), QString::fromUtf8(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(SlipText, PrintableText,
                         ::testing::Values(PrintableCase{"PIN 1234", "PIN 1234"}, PrintableCase{"a\x1b@b", "a@b"},
                                           PrintableCase{"cut\x1d\x56\x00", "cutV"}, PrintableCase{"line\r\nnext", "line\r\nnext"},
                                           PrintableCase{"tab\there", "tabhere"}, PrintableCase{"bell\x07\x7f", "bell"},
                                           PrintableCase{"\x1b\x70\x30\x19\xc3\xba", "p0\xc3\xba"},
                                           PrintableCase{"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"}));

TEST(SlipText, NulBytesAreRemovedToo)
{
    const QString in = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0x1F) + QChar(0x20);
    EXPECT_EQ(sp_PrintableText(in), QStringLiteral("ab "));
}
