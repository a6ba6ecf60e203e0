/*
 * Checks, field by field, what the clearing routines do to the open document: which values
 * survive, which go to a start value and which are emptied or zeroed. A table row becomes a
 * FieldCase, whose first step writes a value into the shared record behind CurrentDocument(); one
 * clearing routine then runs and the field is read back for comparison. Plain fixture tests cover
 * what a single field can't show, namely the two contract lists, the groups a routine must leave
 * alone and the loyalty settings taken from the parameter list.
 */
#include "documents/CurrentDocument.h"

#include "support/TillTestEnv.h"

#include <functional>

using namespace till;
using namespace till::test;

namespace {

// One field of the open document: a value it holds before the clearing and the value it must
// hold after it.
struct FieldCase {
    // Serves as the test's name through caseName, and ClearPayment also picks its clearing routine
    // by the prefix, so the group part has to stay in front.
    const char* name;
    std::function<void(TCurrentDocument&)> dirty;
    std::function<QVariant(const TCurrentDocument&)> read;
    // Stored in the field's own type, so that comparing it with the value read back doesn't rest
    // on a conversion between QVariant types.
    QVariant expected;
};

// Builds one FieldCase from a group member, its struct and a field: HEADER(DocNo, "T00042", "") is
// named "Header_DocNo", writes d.Header.DocNo and expects an empty text. The decltype cast turns
// the literal into the field's declared type; without it a text would reach fromValue as a
// character array instead of the type the read returns. The group and Type must belong together,
// because one is used for access and the other for the cast.
#define TILL_FIELD(group, Type, f, before, after)                                                                      \
    FieldCase                                                                                                          \
    {                                                                                                                  \
#group "_" #f,                                                                                                 \
            [](TCurrentDocument &                                                                                      \
               d) { d.group.f = before; }, [](const TCurrentDocument&                                                  \
                                                  d) { return QVariant::fromValue(d.group.f); },                       \
                                                                                              QVariant::fromValue(     \
                                                                                                  decltype(Type::f)(   \
                                                                                                      after))          \
    }
#define HEADER(f, before, after) TILL_FIELD(Header, TDocHeaderGroup, f, before, after)
#define LINE(f, before, after) TILL_FIELD(Line, TDocLineGroup, f, before, after)
#define PAYMENT(f, before, after) TILL_FIELD(Payment, TDocPaymentGroup, f, before, after)
#define BILL(f, before, after) TILL_FIELD(BluPayment, TDocBluPaymentGroup, f, before, after)

// GoogleTest wants unique names of letters, digits and underscores within a suite, so a field can
// stand in a table once.
std::string caseName(const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; }

class ClearingTest : public TillTest {};

// Runs the three steps on the one shared record. For a kept field the expected value equals the
// one written, so the comparison fails if the routine touches it; for a reset field the two
// differ, so it fails if the routine forgets it.
void checkClearing(const FieldCase& c, void (*clear)())
{
    TCurrentDocument& doc = CurrentDocument();
    c.dirty(doc);
    clear();
    EXPECT_EQ(c.read(doc), c.expected);
}

class ClearHeader : public ClearingTest, public ::testing::WithParamInterface<FieldCase> {};
TEST_P(ClearHeader, KeepsSetsOrResetsTheField) { checkClearing(GetParam(), st_Clear_Header); }

// A field added to a reset part of this table needs a first value that differs from the expected
// one, or the case would pass without the routine doing anything. Similar fields can fall on
// different sides: TempDocNo and DocNo both start as "T00042", but the first is kept and the
// second emptied.
INSTANTIATE_TEST_SUITE_P(
    Fields, ClearHeader,
    ::testing::Values(
        // kept for the screens that start a document, the debtor readers and the totals
        HEADER(TempDocNo, "T00042", "T00042"), HEADER(SuperMode, "Y", "Y"),
        HEADER(CellPhone, "0825550101", "0825550101"), HEADER(EMail, "a@b.co", "a@b.co"), HEADER(SAPDocNo, "S1", "S1"),
        HEADER(DispatchBranch, "002", "002"), HEADER(OnlineAccount, "Y", "Y"), HEADER(AllowPromo, "Y", "Y"),
        HEADER(DeptPrice, "Y", "Y"), HEADER(ItemPrice, "Y", "Y"), HEADER(SellPlus, 5.5, 5.5),
        HEADER(SellMinus, 2.5, 2.5), HEADER(LoyaltyPnts, 7, 7), HEADER(DropSafe, 100.0, 100.0),
        HEADER(Transport, 12.0, 12.0), HEADER(TovikDiscExcl, 1.0, 1.0), HEADER(TovikDiscIncl, 1.15, 1.15),
        HEADER(TovikDiscVAT, 0.15, 0.15), HEADER(ItemCount, 9, 9),
        // set to their start values
        HEADER(Dispatch, "Y", "N"), HEADER(UnAllocated, "Y", "N"), HEADER(ExportDoc, "Y", "N"),
        HEADER(VIPMember, "Y", "N"), HEADER(Status, "9", "0"), HEADER(LimitChk, "Y", "I"),
        // emptied or zeroed
        HEADER(TxTp, "POSCSH", ""), HEADER(TxTpDesc, "Cash Sale", ""), HEADER(DocNo, "T00042", ""),
        HEADER(TranDate, "2024/06/15", ""), HEADER(AP, 202406, 0), HEADER(Account, "ACC1", ""),
        HEADER(Name, "O'Brien", ""), HEADER(Telephone, "031", ""), HEADER(Address1, "1 Long Rd", ""),
        HEADER(DeliveryAddress4, "Durban", ""), HEADER(SalesRep, "R01", ""), HEADER(PriceCat, "P3", ""),
        HEADER(DebtorStatus, "A", ""), HEADER(CreditLimit, 5000.0, 0.0), HEADER(OpenToBuy, 42.0, 0.0),
        HEADER(Balance, 300.0, 0.0), HEADER(DOver, 4.0, 0.0), HEADER(VIPNo, 55, 0), HEADER(TradeName, "OBH", ""),
        HEADER(Notepad, "Pays late", ""), HEADER(WH, "02", ""), HEADER(PaymentDate, "2024/07/15", ""),
        HEADER(TermDays, 30, 0), HEADER(Supervisor, "SUPER1", ""), HEADER(VoidType, "V", ""),
        HEADER(CashUpnumber, 12, 0), HEADER(LineNo, 30, 0), HEADER(DetailLines, 3, 0), HEADER(UField3, "provider", ""),
        HEADER(TotalIncl, 115.0, 0.0), HEADER(Cash, 200.0, 0.0), HEADER(DeliveryCharge, 50.0, 0.0),
        HEADER(Paid, 115.0, 0.0), HEADER(UnpaidAmount, 1.0, 0.0)),
    caseName);

class ClearDetail : public ClearingTest, public ::testing::WithParamInterface<FieldCase> {};
TEST_P(ClearDetail, KeepsSetsOrResetsTheField) { checkClearing(GetParam(), st_Clear_Detail); }

// BasePrice and Price both start at 9.99, yet the base price survives while the price goes to
// zero. Units returns to 1 and not to 0, unlike Quantity.
INSTANTIATE_TEST_SUITE_P(
    Fields, ClearDetail,
    ::testing::Values(
        // kept: the stock loader and the price selection set them for every new line
        LINE(LineId, 4711, 4711), LINE(QtyDecimal, 3, 3), LINE(CostDecimal, 4, 4), LINE(SellDecimal, 2, 2),
        LINE(Singles, 6, 6), LINE(DispatchBox, 2, 2), LINE(BasePrice, 9.99, 9.99),
        // a new line's start values
        LINE(Units, 6, 1), LINE(Promotion, "Y", "N"), LINE(PriceChange, "Y", "N"), LINE(FabricItem, "Y", "N"),
        LINE(SapDocNo, "YYYYYYYYYYYYYYYYYYYY", "NN022NNNNNNNNNNNNNNN"), LINE(DelMthd, "1234", "0000"),
        // emptied or zeroed
        LINE(StockCode, "MILK", ""), LINE(Barcode, "6001", ""), LINE(Quantity, 2.0, 0.0), LINE(Price, 9.99, 0.0),
        LINE(LineTotalIncl, 19.98, 0.0), LINE(PromotionCode, "FREEC", ""), LINE(Supervisor, "SUPER1", ""),
        LINE(Wh, "01", ""), LINE(SalesRep, "R01", ""), LINE(BaseLine, 20, 0), LINE(ImportRecID, 8, 0),
        LINE(Text4, "note", ""), LINE(NoOfBox, 3, 0), LINE(SplitCode, 12, 0), LINE(CostIncl, 5.0, 0.0)),
    caseName);

// One fixture serves two clearing routines, because the payment and the BluPayment fields are all
// simply reset.
class ClearPayment : public ClearingTest, public ::testing::WithParamInterface<FieldCase> {};
TEST_P(ClearPayment, ResetsTheField)
{
    const FieldCase& c = GetParam();
    // "Payment_PayCode" goes to st_Clear_Payment and "BluPayment_ProviderID" to
    // st_Clear_BluPayment. The test must look at the start of the name, since both prefixes
    // contain the word Payment.
    checkClearing(c, QString::fromLatin1(c.name).startsWith(QLatin1String("Payment")) ? st_Clear_Payment
                                                                                      : st_Clear_BluPayment);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ClearPayment,
    ::testing::Values(PAYMENT(PayCode, "CR", ""), PAYMENT(LineNo, 2, 0), PAYMENT(CardNo, "************1234", ""),
                      PAYMENT(CardBudget, 12, 0), PAYMENT(CCTxanID, 99, 0), PAYMENT(Amount, 10.0, 0.0),
                      PAYMENT(VouchAmount, 5.0, 0.0), PAYMENT(CCYRate, 1.2, 0.0), PAYMENT(CCYAmount, 3.0, 0.0),
                      PAYMENT(CCYChange, 0.5, 0.0), PAYMENT(AuthCode, "A1", ""), PAYMENT(BPNumber, "BP", ""),
                      BILL(ProviderID, "P1", ""), BILL(OffenceLocation, "Main Rd", ""), BILL(AmountDue, 150.0, 0.0)),
    caseName);

// One marker field each in the line and the payment stands for its group: if the header clearing
// reset the whole document, both would come back empty.
TEST_F(ClearingTest, HeaderClearingEmptiesBothContractListsAndNothingElse)
{
    TCurrentDocument& doc = CurrentDocument();
    doc.PriceContracts = {QStringLiteral("ALL1"), QStringLiteral("DEB1")};
    doc.CostContracts = {QStringLiteral("DEB2")};
    doc.Line.StockCode = QStringLiteral("MILK");
    doc.Payment.PayCode = QStringLiteral("CA");
    st_Clear_Header();
    EXPECT_TRUE(doc.PriceContracts.isEmpty());
    EXPECT_TRUE(doc.CostContracts.isEmpty());
    EXPECT_EQ(doc.Line.StockCode, QStringLiteral("MILK"));
    EXPECT_EQ(doc.Payment.PayCode, QStringLiteral("CA"));

    // The line clearing has the same limit as the header clearing: payments already taken must
    // outlive it.
    st_Clear_Detail();
    EXPECT_EQ(doc.Payment.PayCode, QStringLiteral("CA"));
}

TEST_F(ClearingTest, LoyaltyTakesItsParametersAndForgetsTheCardHolder)
{
    // Held in one variable, so that the value stored as a parameter and the text searched for in
    // the logs can't drift apart.
    const QString password = QStringLiteral("s3cret-platform-pw");
    // The parameters are appended straight to the list in memory, and the clearing is expected to
    // look them up there by group and number. Numbers 211 to 214 land in the LoyaltySys fields of
    // the same number, while 215 goes to LoyaltyPartnerNo.
    auto& params = Glob().TillParamList;
    params.append(TParameter{QStringLiteral("SYS"), 211, QString(), QStringLiteral("https://loyalty.example")});
    params.append(TParameter{QStringLiteral("SYS"), 212, QString(), QStringLiteral("till-user")});
    params.append(TParameter{QStringLiteral("SYS"), 213, QString(), password});
    params.append(TParameter{QStringLiteral("SYS"), 214, QString(), QStringLiteral("ST01")});
    params.append(TParameter{QStringLiteral("SYS"), 215, QString(), QStringLiteral("PARTNER9")});
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    // Filling the first and the last of the numbered fields catches a clearing that stops short at
    // either end of the range.
    loyalty.LoyaltyField1 = QStringLiteral("Jane");
    loyalty.LoyaltyField10 = QStringLiteral("Gold");
    loyalty.LoyaltyRedeemDocNo = QStringLiteral("01000123");
    loyalty.LoyaltyAmount1 = 10;
    loyalty.LoyaltyAmount5 = 5;

    st_Clear_Loyalty();
    EXPECT_EQ(loyalty.LoyaltySys211, QStringLiteral("https://loyalty.example"));
    EXPECT_EQ(loyalty.LoyaltySys212, QStringLiteral("till-user"));
    EXPECT_EQ(loyalty.LoyaltySys213, password);
    EXPECT_EQ(loyalty.LoyaltySys214, QStringLiteral("ST01"));
    EXPECT_EQ(loyalty.LoyaltyPartnerNo, QStringLiteral("PARTNER9"));
    EXPECT_TRUE(loyalty.LoyaltyField1.isEmpty());
    EXPECT_TRUE(loyalty.LoyaltyField10.isEmpty());
    EXPECT_TRUE(loyalty.LoyaltyRedeemDocNo.isEmpty());
    EXPECT_EQ(loyalty.LoyaltyAmount1, 0.0);
    EXPECT_EQ(loyalty.LoyaltyAmount5, 0.0);
    // The platform's password goes nowhere but the record.
    for (const QString& line : Glob().AppLogLines + Glob().DebugLogLines)
        EXPECT_FALSE(line.contains(password));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(ClearingTest, AbsentLoyaltyParametersGiveEmptyTexts)
{
    TDocLoyaltyGroup& loyalty = CurrentDocument().Loyalty;
    // Leftovers from an earlier customer are planted first, because a missing parameter has to
    // overwrite the old setting and not just be skipped.
    loyalty.LoyaltySys211 = QStringLiteral("left over");
    loyalty.LoyaltyPartnerNo = QStringLiteral("left over");
    st_Clear_Loyalty();
    EXPECT_TRUE(loyalty.LoyaltySys211.isEmpty());
    EXPECT_TRUE(loyalty.LoyaltySys212.isEmpty());
    EXPECT_TRUE(loyalty.LoyaltySys213.isEmpty());
    EXPECT_TRUE(loyalty.LoyaltySys214.isEmpty());
    EXPECT_TRUE(loyalty.LoyaltyPartnerNo.isEmpty());
    // A till without loyalty parameters is a normal case, so the lookup must not bother the user
    // with a message.
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

} // namespace
