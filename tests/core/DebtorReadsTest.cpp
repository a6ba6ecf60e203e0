/*
 * Tests the reads of debtor terms, selling prices, stock items and member points, and the
 * splitting of member tags. Most results are checked where the su_ function leaves them: in an out
 * parameter, the shared SellingPrice() record, the Glob().DocBuf arrays or the shared stock query.
 * A shared place must be read before another call overwrites it. For the cheque limit, due date,
 * selling price and member points a missing row is still a success, with a zero or the from date
 * as the answer, while su_GetStockMaster returns false.
 */
#include "core/DebtorReads.h"

#include "DebtorTestEnv.h"

using namespace till;
using namespace till::test;

TEST_F(DebtorTest, ChequeLimitIsZeroWithoutADebtor)
{
    addDebtor(QStringLiteral("ACC1"), {{"BankCheqLimit", 750.0}});
    double limit = -1;
    ASSERT_TRUE(su_GetChequeLimit(QStringLiteral("ACC1"), limit));
    EXPECT_DOUBLE_EQ(limit, 750.0);
    // The limit still holds 750 from the call before, so the zero proves that an unknown debtor
    // overwrites it.
    ASSERT_TRUE(su_GetChequeLimit(QStringLiteral("NONE"), limit));
    EXPECT_EQ(limit, 0.0);
}

// One payment term and the due date it must give; the days are counted from the date itself for
// type D and from the end of its month for type S.
struct DueCase {
    const char* name;
    const char* type;
    int days;
    const char* from;
    const char* due;
};
class PayDueDate : public DebtorTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(PayDueDate, CountsTheTermFromTheDateOrItsMonthEnd)
{
    addDebtor(QStringLiteral("ACC1"), {{"TermFromType", GetParam().type}, {"TermFromValue", GetParam().days}});
    QString due;
    ASSERT_TRUE(su_GetPayDueDate(QStringLiteral("ACC1"), QLatin1String(GetParam().from), due));
    // Converting to std::string compares the text with the char pointer by content, not by
    // address.
    EXPECT_EQ(due.toStdString(), GetParam().due);
}

// Type S moves to the month end before adding the days: 2024/02/10 becomes 2024/02/29, and 30 days
// later is 2024/03/30. In 2023 it starts from 02/28 and reaches the same day of March. Type D adds
// them directly, so 2024/01/31 plus 30 days passes the leap day and ends on 2024/03/01.
INSTANTIATE_TEST_SUITE_P(Terms, PayDueDate,
                         ::testing::Values(DueCase{"statementLeapYear", "S", 30, "2024/02/10", "2024/03/30"},
                                           DueCase{"statementCommonYear", "S", 30, "2023/02/10", "2023/03/30"},
                                           DueCase{"statementAcrossTheYear", "S", 10, "2024/12/15", "2025/01/10"},
                                           DueCase{"statementOnTheMonthEnd", "S", 0, "2024/04/30", "2024/04/30"},
                                           DueCase{"fromTheDate", "D", 30, "2024/01/31", "2024/03/01"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebtorTest, DueDateOfAnUnknownDebtorIsTheFromDate)
{
    QString due;
    // The call succeeds even though no debtor was added, so the return value does not tell whether
    // the account exists.
    ASSERT_TRUE(su_GetPayDueDate(QStringLiteral("NONE"), QStringLiteral("2024/02/10"), due));
    EXPECT_EQ(due, QStringLiteral("2024/02/10"));
}

namespace {
class SellingPriceTest : public DebtorTest {
protected:
    // Item, link and price code are fixed, so the rows compete on dates and branch alone. Excl
    // follows from incl: 15.0 gives about 13.04.
    void addPrice(const QString& from, const QString& to, double incl, const QString& desc,
                  const QString& branch = QStringLiteral("005"))
    {
        insert("STKPrice", {{"CO", "01"},
                            {"Branch", branch},
                            {"StockCode", "BREAD"},
                            {"LinkCode", "1"},
                            {"PriceCode", "P1"},
                            {"Description", desc},
                            {"FromDate", from},
                            {"ToDate", to},
                            {"Incl", incl},
                            {"Excl", incl / 1.15},
                            {"DiscP", 5.0},
                            {"MaxDiscV", 2.0}});
    }
};
} // namespace

TEST_F(SellingPriceTest, OfTwoCurrentPricesTheLaterOneWins)
{
    // Only "special" and "standard" are current in branch 005, and "special" wins because it
    // starts later, at day -2 against day -30. The row in branch 001 starts later still, at day
    // -1, so it would win if the branch were ignored.
    addPrice(day(1), day(30), 99.0, QStringLiteral("future"));
    addPrice(day(-2), day(10), 15.0, QStringLiteral("special"));
    addPrice(day(-30), QString(), 12.0, QStringLiteral("standard")); // open-ended
    addPrice(day(-60), day(-1), 9.0, QStringLiteral("expired"));
    addPrice(day(-1), day(1), 50.0, QStringLiteral("other branch"), QStringLiteral("001"));
    ASSERT_TRUE(su_GetSellingPrice(QStringLiteral("BREAD"), QStringLiteral("1"), QStringLiteral("P1")))
        << Glob().LastErrorText.toStdString();
    const TSellingPrice& p = SellingPrice();
    EXPECT_EQ(p.Description, QStringLiteral("special"));
    EXPECT_DOUBLE_EQ(p.Incl, 15.0);
    EXPECT_DOUBLE_EQ(p.DiscP, 5.0);
    EXPECT_DOUBLE_EQ(p.MaxDiscV, 2.0);
    EXPECT_EQ(p.FromDate, day(-2));

    // Passing a branch replaces the default one, so the same item now finds the 50.0 price.
    ASSERT_TRUE(
        su_GetSellingPrice(QStringLiteral("BREAD"), QStringLiteral("1"), QStringLiteral("P1"), QStringLiteral("001")));
    EXPECT_DOUBLE_EQ(SellingPrice().Incl, 50.0);
}

TEST_F(SellingPriceTest, WithoutACurrentPriceTheAmountsAreZeroAndTheTextsStay)
{
    addPrice(day(-60), day(-1), 9.0, QStringLiteral("expired"));
    // The shared record is filled with leftovers first, to show which fields a failed lookup
    // resets. Afterwards the amounts are zero but Description still names the previous item, so a
    // text there is no proof that a price was found.
    SellingPrice().Description = QStringLiteral("previous item");
    SellingPrice().Incl = 33.0;
    SellingPrice().GP = 20.0;
    ASSERT_TRUE(su_GetSellingPrice(QStringLiteral("BREAD"), QStringLiteral("1"), QStringLiteral("P1")));
    EXPECT_EQ(SellingPrice().Description, QStringLiteral("previous item"));
    EXPECT_EQ(SellingPrice().Incl, 0.0);
    EXPECT_EQ(SellingPrice().GP, 0.0);
}

TEST_F(DebtorTest, SplitPriceAndScaleItemChecksReadTheStockBranch)
{
    insert("STKMstSplitCodes",
           {{"CO", "01"}, {"Branch", "005"}, {"SplitCode", 12}, {"PriceExcl", 8.7}, {"PriceIncl", 10.0}});
    ASSERT_TRUE(su_GetSplitSellPrice(12));
    // Element 0 takes the price without tax and element 1 the price with it.
    EXPECT_DOUBLE_EQ(Glob().DocBufDbl[0], 8.7);
    EXPECT_DOUBLE_EQ(Glob().DocBufDbl[1], 10.0);

    insert("STKMaster", {{"CO", "01"},
                         {"Branch", "005"},
                         {"StockCode", "MINCE"},
                         {"LinkCode", "1"},
                         {"ScaleItem", "Y"},
                         {"ScaleType", "W"},
                         {"QtyDecimal", 3}});
    insert("STKMaster",
           {{"CO", "01"}, {"Branch", "005"}, {"StockCode", "BREAD"}, {"LinkCode", "1"}, {"ScaleItem", "N"}});
    // Starting at -1 shows that both outcomes write recId: a positive id for the scale item MINCE
    // and 0 for BREAD, which exists but has ScaleItem N. The call returns true either way, so a
    // caller must test recId.
    int recId = -1;
    int qtyDecimal = 0;
    ASSERT_TRUE(su_ValidateStockItem(QStringLiteral("MINCE"), recId, qtyDecimal));
    EXPECT_GT(recId, 0);
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("W"));
    EXPECT_EQ(qtyDecimal, 3);
    ASSERT_TRUE(su_ValidateStockItem(QStringLiteral("BREAD"), recId, qtyDecimal));
    EXPECT_EQ(recId, 0);

    EXPECT_TRUE(su_GetStockMaster(QStringLiteral("MINCE"), QStringLiteral("1")));
    EXPECT_EQ(tSTKMstQuery().value(QStringLiteral("ScaleType")).toString(), QStringLiteral("W"));
    // A link code without a row gives false and no dialog, as the empty log below confirms.
    EXPECT_FALSE(su_GetStockMaster(QStringLiteral("MINCE"), QStringLiteral("2")));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(DebtorTest, StockMasterReadFailureIsShown)
{
    // Closing the database makes the read itself fail. The result is false, just as for a missing
    // row, but here an error dialog is shown as well.
    db().CloseDB_TIL();
    EXPECT_FALSE(su_GetStockMaster(QStringLiteral("MINCE"), QStringLiteral("1")));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    // Ends the test here if no dialog was shown, before the lines below read through the pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("999999"));
    EXPECT_TRUE(d->message.contains(QStringLiteral("SQL Error on Table: STKMaster :-\r")));
    EXPECT_EQ(d->program, QStringLiteral("SysTillUtils"));
    EXPECT_EQ(d->routine, QStringLiteral("su_GetStockMaster"));
}

TEST_F(DebtorTest, MemberPointsAreDebitsLessCredits)
{
    insert("POSVIPTxan", {{"VIPNo", "77"}, {"DrCr", "D"}, {"Points", 100}});
    insert("POSVIPTxan", {{"VIPNo", "77"}, {"DrCr", "C"}, {"Points", 30}});
    insert("POSVIPTxan", {{"VIPNo", "78"}, {"DrCr", "D"}, {"Points", 5}});
    int points = -1;
    ASSERT_TRUE(su_SumMemberPoints(77, points));
    // 100 debited less 30 credited leaves 70; the 5 points of member 78 must not be counted.
    EXPECT_EQ(points, 70);
    ASSERT_TRUE(su_SumMemberPoints(79, points));
    // Member 79 has no transactions, and the 70 from the call before is replaced by 0.
    EXPECT_EQ(points, 0);
}

// A tag and the texts expected in DocBufStr elements 0, 1 and 2, in that order.
struct TagCase {
    const char* tag;
    const char* flag;
    const char* member;
    const char* card;
};
class MemberTag : public TillTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(MemberTag, SplitsMemberAndCard)
{
    su_ParseMemberTag(QLatin1String(GetParam().tag));
    EXPECT_EQ(Glob().DocBufStr[0].toStdString(), GetParam().flag);
    EXPECT_EQ(Glob().DocBufStr[1].toStdString(), GetParam().member);
    EXPECT_EQ(Glob().DocBufStr[2].toStdString(), GetParam().card);
}

// The member number is what stands between "MemberNo-" and the next dash, while the card part
// keeps its "CardNo-" prefix, even with no number after it. A tag with "Member-" in place of
// "MemberNo-" is not split, although it holds numbers.
INSTANTIATE_TEST_SUITE_P(Tags, MemberTag,
                         ::testing::Values(TagCase{"ZRD-MemberNo-123456-CardNo-987654321", "Y", "123456",
                                                   "CardNo-987654321"},
                                           TagCase{"ZRD-MemberNo-7-CardNo-", "Y", "7", "CardNo-"},
                                           TagCase{"ZRD-Member-123456-CardNo-9", "", "", ""}, TagCase{"", "", "", ""}));
