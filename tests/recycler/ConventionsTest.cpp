/*
 * Pins down the small conversions that the recycler code relies on: sequence numbers and request
 * ids made from the till clock, the wording of result and status codes, amounts written in cents,
 * and runs of blanks. Input comes from arguments or from two shared values, the fixed clock and
 * gci_SeqCounter, which have to be put back after use. Where a text depends on regional settings,
 * the expected value is built from the system locale, so the tests do not depend on the machine's
 * language.
 */
#include "RecyclerTestEnv.h"

#include <QLocale>

using namespace till;
using namespace till::test;

namespace {

// ---- request identification on the till clock ----

struct SeqCase {
    const char* name;
    QDateTime at;
    // The value the call finds: 7 gives 0007, so the number is formed from the counter as it
    // stands and not from the next one.
    int counter;
    const char* seqNo;
};

class RequestSeqNo : public ::testing::TestWithParam<SeqCase> {
protected:
    void TearDown() override
    {
        // A null date and time ends the fixed clock. The counter is part of the shared state, so
        // that is reset too.
        Clock::setFixed(QDateTime());
        gci() = TRecyclerState{};
    }
};

TEST_P(RequestSeqNo, IsTheDateAndTheCounterOfAtLeastFourDigits)
{
    const SeqCase& c = GetParam();
    Clock::setFixed(c.at);
    gci().gci_SeqCounter = c.counter;
    EXPECT_EQ(gci_NewSeqNo(), QString::fromLatin1(c.seqNo));
}

// The date has eight digits and the counter is padded to four, but never cut: 7 gives 0007, while
// 12345 keeps its five digits and makes the number 13 characters long instead of 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestSeqNo,
    ::testing::Values(SeqCase{"CounterZero", QDateTime(QDate(2026, 3, 14), QTime(10, 0)), 0, "202603140000"},
                      SeqCase{"CounterSeven", QDateTime(QDate(2026, 3, 14), QTime(10, 0)), 7, "202603140007"},
                      SeqCase{"FiveDigits", QDateTime(QDate(2026, 3, 14), QTime(10, 0)), 12345, "2026031412345"},
                      SeqCase{"TenThousand", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), 10000, "2026123110000"},
                      SeqCase{"Midnight", QDateTime(QDate(2027, 1, 1), QTime(0, 0)), 1, "202701010001"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestId, IsTheDateAndTimeAndTheDateAloneAtMidnight)
{
    const QLocale locale = QLocale::system();
    Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 30, 5)));
    EXPECT_EQ(gci_NewRequestId(), locale.toString(QDate(2026, 3, 14), QLocale::ShortFormat) + QLatin1Char(' ') +
                                      locale.toString(QTime(10, 30, 5), QLocale::LongFormat));
    // At exactly 00:00:00 the time part is left out together with the blank before it, so the id
    // is the bare date.
    Clock::setFixed(QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    EXPECT_EQ(gci_NewRequestId(), locale.toString(QDate(2026, 3, 15), QLocale::ShortFormat));
    // A second past midnight has its time again.
    Clock::setFixed(QDateTime(QDate(2026, 3, 15), QTime(0, 0, 1)));
    EXPECT_TRUE(gci_NewRequestId().endsWith(locale.toString(QTime(0, 0, 1), QLocale::LongFormat)));
    // This test has no fixture to do it, so it releases the clock itself.
    Clock::setFixed(QDateTime());
}

// ---- the code tables ----

struct CodeCase {
    qint64 code;
    const char* result;
    const char* change;
};

class ResultTables : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ResultTables, WordEachCodeByItsOwnTable)
{
    const CodeCase& c = GetParam();
    // The two functions take different integer types, hence the cast here only.
    EXPECT_EQ(gci_ResultText(int(c.code)), QString::fromUtf8(c.result));
    EXPECT_EQ(gci_ChangeResultText(c.code), QString::fromUtf8(c.change));
}

// The tables differ for the same code: 3 is "Occupied by other" as a result but "Exclusive error"
// for a change, where 4 has the first wording. The texts are compared exactly, including the
// spelling of the fallback and the carriage return that only the change text of 44 has. Codes such
// as -1 and 101 get the fallback from both.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResultTables,
    ::testing::Values(
        CodeCase{0, "Success", "Success"}, CodeCase{3, "Occupied by other", "Exclusive error"},
        CodeCase{4, "Occupation not available", "Occupied by other"},
        CodeCase{5, "Unkown Error with FCC!", "Not occupied"}, CodeCase{11, "Exclusive error", "Exclusive error"},
        CodeCase{13, "Auto recovery failure \u25B3\uFF11\uFF19", "Auto recovery failure"},
        CodeCase{15, "User authentication failure", "Unkown Error with FCC!"},
        CodeCase{22, "Session timeout", "Session timeout"}, CodeCase{34, "Exclusive error", "Unkown Error with FCC!"},
        CodeCase{41, "Improper cassette \u25B3\uFF11\uFF18", "Improper cassette"},
        CodeCase{44, "Counted category2/3 \u25B3\uFF12\uFF11 \u25B3\uFF12\uFF15*Valid only with the RBW150/50.",
                 "Counted category2/3 \u25B3\uFF12\uFF11 \u25B3\uFF12\uFF15\r*Valid only with the RBW150/50."},
        CodeCase{98, "Parameter error (type error) \u25B3\uFF11\uFF13", "Unkown Error with FCC!"},
        CodeCase{-1, "Unkown Error with FCC!", "Unkown Error with FCC!"},
        CodeCase{101, "Unkown Error with FCC!", "Unkown Error with FCC!"}));

TEST(StatusCodeText, NamesTheStatesWithBlanksAndAFallback)
{
    EXPECT_EQ(gci_StatusCodeText(1), QStringLiteral("IDLE"));
    EXPECT_EQ(gci_StatusCodeText(14), QStringLiteral("DOWNLOADING FARMWARE"));
    EXPECT_EQ(gci_StatusCodeText(25), QStringLiteral("WAITING_DEPOSIT_END"));
    // An empty text and "Unknown" are different answers: 27 lies between named states and gives
    // nothing, while 31 and -1 get the fallback.
    EXPECT_EQ(gci_StatusCodeText(27), QString());
    EXPECT_EQ(gci_StatusCodeText(30), QStringLiteral("AUTORECOVERY"));
    EXPECT_EQ(gci_StatusCodeText(31), QStringLiteral("Unknown"));
    EXPECT_EQ(gci_StatusCodeText(-1), QStringLiteral("Unknown"));
}

// ---- amounts in cents ----

struct AmountCase {
    const char* name;
    double amount;
    bool extended;
    const char* text;
};

class AmountText : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountText, IsCentsInTheGeneralFormat)
{
    const AmountCase& c = GetParam();
    QString expected = QString::fromLatin1(c.text);
    // The table is written with a point, which matters only for the half cent; the other texts
    // hold no decimals.
    expected.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    EXPECT_EQ(gci_AmountText(c.amount, c.extended), expected);
}

// 0.1 + 0.2 is slightly more than 0.3 in doubles and must still read 30. Half a cent is kept as
// 0.5 and not rounded, and 123456.78 comes out without grouping or exponent.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountText,
    ::testing::Values(AmountCase{"Cents", 12.34, false, "1234"}, AmountCase{"Payout", -150.00, false, "-15000"},
                      AmountCase{"FloatingSum", 0.1 + 0.2, true, "30"}, AmountCase{"HalfCent", 0.005, false, "0.5"},
                      AmountCase{"Zero", 0, true, "0"}, AmountCase{"Large", 123456.78, false, "12345678"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spaces, CountsBlanksAndNoneBelowOne)
{
    EXPECT_EQ(gci_Spaces(7), QStringLiteral("       "));
    // Zero and negative counts give an empty string, so a computed padding that drops below one
    // needs no check by the caller.
    EXPECT_EQ(gci_Spaces(0), QString());
    EXPECT_EQ(gci_Spaces(-3), QString());
}

} // namespace
