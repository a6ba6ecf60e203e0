/*
 * Checks the rules behind taking payment: which tender fields show and where, how totals and
 * limits are judged, and how change and payouts are rounded to cash units. The layout tests start
 * from one full-rights sale, alter a few inputs, run SetupTenderFields, and mostly read the result
 * through a helper that reduces it to visible fields in screen order. The later tests feed amounts
 * straight into the calculation and check functions and compare refusal texts character for
 * character. Most rules come as value-parameterized tables that sit on both sides of a boundary.
 * Each test builds its own inputs, so no state passes between tests and their order does not
 * matter.
 */
#include "core/CashGuardLink.h"
#include "tender/TenderChange.h"
#include "tender/TenderFields.h"

#include <gtest/gtest.h>

using namespace till;

namespace {

// The third value of each entry is the display sequence. It rises through the list, so the
// expected field order in the full layout is the order written here.
QList<TTenderType> allTenders()
{
    return {{"CA", "Cash", 10},     {"CQ", "Cheque", 20}, {"CR", "Credit Card", 30}, {"VC", "Voucher", 40},
            {"TR", "Transfer", 50}, {"WL", "Wallet", 60}, {"T1", "Gift Card", 70},   {"T2", "Store Account", 80}};
}

// Grants each tender right by writing "Y" through a list of member pointers. Limits are left at
// their defaults, so a test that needs one must set it.
TUserProfile everything()
{
    TUserProfile p;
    for (QString* r : {&p.AllowCash, &p.AllowCheques, &p.AllowCreditCards, &p.AllowVouchers, &p.AllowTransfers,
                       &p.AllowWallets, &p.AllowTenderType1, &p.AllowTenderType2})
        *r = QStringLiteral("Y");
    // These codes tie the two configurable fields to entries of allTenders(). The captions "Gift
    // Card" and "Store Account" are found by matching T1 and T2 against that table.
    p.TenderType1 = QStringLiteral("T1");
    p.TenderType2 = QStringLiteral("T2");
    return p;
}

// Baseline for the layout tests: a sale of 96.37 with all tenders allowed. Terminal, cash device
// and loyalty settings keep their struct defaults, so a test that depends on one sets it itself.
TTenderLayoutInput saleInput()
{
    TTenderLayoutInput in;
    in.types = allTenders();
    in.profile = everything();
    in.txTp = QStringLiteral("POSCSH");
    in.totalDue = 96.37;
    return in;
}

// Gathers the visible fields in enum order and then sorts by top, so index 0 is the uppermost
// field. The sort is not stable: two fields with the same top would come out in an unspecified
// order.
std::vector<std::pair<TenderField, int>> shown(const TTenderLayout& l)
{
    std::vector<std::pair<TenderField, int>> out;
    for (TenderField f : kAllTenderFields)
        if (l[f].visible)
            out.emplace_back(f, l[f].top);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

} // namespace

// ---- layout ----

TEST(TenderLayout, FieldsFollowDisplaySeqTwentyEightApart)
{
    const TTenderLayout l = SetupTenderFields(saleInput());
    const auto s = shown(l);
    // Must be an ASSERT: the loop below uses s.size() as its bound while indexing the eight-entry
    // order array, so a larger count has to stop the test here.
    ASSERT_EQ(s.size(), 8u);
    const TenderField order[] = {TenderField::Cash,     TenderField::Cheques,   TenderField::CreditCards,
                                 TenderField::Vouchers, TenderField::Transfers, TenderField::Wallets,
                                 TenderField::Tender1,  TenderField::Tender2};
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].first, order[i]);
        // With the first field at 10 and a spacing of 28, the eighth field lands at 10 + 7 * 28 =
        // 206.
        EXPECT_EQ(s[i].second, kFirstFieldTop + int(i) * kFieldSpacing);
        EXPECT_EQ(l[s[i].first].tabOrder, int(i));
    }
    // fieldOrder holds tender type codes rather than field names, and lastField is the code at its
    // end.
    EXPECT_EQ(l.fieldOrder.join(QLatin1Char(',')), QStringLiteral("CA,CQ,CR,VC,TR,WL,T1,T2"));
    EXPECT_EQ(l.lastField, QStringLiteral("T2"));
    EXPECT_EQ(l[TenderField::Tender1].caption, QStringLiteral("Gift Card"));
    EXPECT_EQ(l[TenderField::Tender2].caption, QStringLiteral("Store Account"));
    EXPECT_TRUE(l.hasFocusField);
    // Focus goes to the uppermost visible field, which is Cash here and Tender1 in the next test.
    EXPECT_EQ(l.focusField, TenderField::Cash);
    EXPECT_FALSE(l[TenderField::InfAmount].visible);
}

TEST(TenderLayout, SkippedTendersLeaveNoGap)
{
    TTenderLayoutInput in = saleInput();
    // Three ways of not granting a right are covered: "N", a null string and a lower-case "n".
    // Each must hide its field just as the others do.
    in.profile.AllowCheques = QStringLiteral("N");
    in.profile.AllowVouchers = QString();
    in.profile.AllowTransfers = QStringLiteral("n");
    in.profile.AllowTenderType2 = QStringLiteral("N");
    // A tender the table lists in another order is shown in that order.
    in.types = {{"T1", "Gift Card", 5}, {"CA", "Cash", 10},     {"CQ", "Cheque", 20}, {"CR", "Credit Card", 30},
                {"VC", "Voucher", 40},  {"TR", "Transfer", 50}, {"WL", "Wallet", 60}};
    const TTenderLayout l = SetupTenderFields(in);
    const auto s = shown(l);
    ASSERT_EQ(s.size(), 4u);
    // Tops count only the fields that show: 10, 38, 66, 94. Cheques would have stood between Cash
    // and CreditCards, yet CreditCards follows Cash by a single step of 28.
    EXPECT_EQ(s[0], std::make_pair(TenderField::Tender1, 10));
    EXPECT_EQ(s[1], std::make_pair(TenderField::Cash, 38));
    EXPECT_EQ(s[2], std::make_pair(TenderField::CreditCards, 66));
    EXPECT_EQ(s[3], std::make_pair(TenderField::Wallets, 94));
    EXPECT_EQ(l.lastField, QStringLiteral("WL"));
    EXPECT_EQ(l.focusField, TenderField::Tender1);
}

TEST(TenderLayout, AUserAllowedNoTenderSeesNone)
{
    TTenderLayoutInput in = saleInput();
    // A default profile grants no right, so although the type table is still full, no field
    // passes. hasFocusField must then be false, as there is no field to take the focus.
    in.profile = TUserProfile{};
    const TTenderLayout l = SetupTenderFields(in);
    EXPECT_TRUE(shown(l).empty());
    EXPECT_TRUE(l.fieldOrder.isEmpty());
    EXPECT_TRUE(l.lastField.isEmpty());
    EXPECT_FALSE(l.hasFocusField);
    EXPECT_FALSE(l.acceptCardsVisible || l.acceptWalletsVisible || l.redeemVouchersVisible || l.acceptCashVisible);
}

// creditVoucher chooses which single field a return shows; field and code are the expected answer,
// once as the enum value and once as the type code in lastField.
struct ReturnCase {
    bool creditVoucher;
    TenderField field;
    const char* code;
};
// An empty fixture that only carries the parameter type; GetParam() returns the current row of the
// table instantiated below.
class CashReturnLayout : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(CashReturnLayout, WithoutTheTerminalOneReadOnlyFieldAtTheTop)
{
    TTenderLayoutInput in = saleInput();
    in.txTp = QStringLiteral("POSCSR");
    // This flag decides the branch: a return without the terminal collapses to one field, even
    // though the profile still allows all eight tenders.
    in.cardTerminalUsed = false;
    in.creditVoucherReturns = GetParam().creditVoucher;
    const TTenderLayout l = SetupTenderFields(in);
    const auto s = shown(l);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].first, GetParam().field);
    EXPECT_EQ(s[0].second, kFirstFieldTop);
    // The field only displays the refund amount, so it takes no typing and is left out of the tab
    // sequence.
    EXPECT_TRUE(l[GetParam().field].readOnly);
    EXPECT_FALSE(l[GetParam().field].tabStop);
    EXPECT_TRUE(l.singleReturnField);
    EXPECT_EQ(l.lastField, QString::fromLatin1(GetParam().code));
    EXPECT_EQ(l.redeemVouchersVisible, GetParam().creditVoucher);
}

INSTANTIATE_TEST_SUITE_P(Refunds, CashReturnLayout,
                         ::testing::Values(ReturnCase{false, TenderField::Cash, "CA"},
                                           ReturnCase{true, TenderField::Vouchers, "VC"}));

TEST(TenderLayout, CashReturnWithTheTerminalShowsTheUsualFields)
{
    TTenderLayoutInput in = saleInput();
    in.txTp = QStringLiteral("POSCSR");
    // With the terminal in use, a return is laid out like a sale and the single-field rule does
    // not apply, hence eight fields.
    in.cardTerminalUsed = true;
    EXPECT_EQ(shown(SetupTenderFields(in)).size(), 8u);
}

// readOnly is the expected outcome and also drives the checks on the tab stop and the accept-cards
// button. It is true only in the row where the terminal is both used and configured.
struct CardCase {
    bool terminalUsed;
    bool configured;
    bool readOnly;
};
class CardFieldLayout : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardFieldLayout, ReadOnlyOnlyWithAConfiguredTerminal)
{
    TTenderLayoutInput in = saleInput();
    in.cardTerminalUsed = GetParam().terminalUsed;
    in.cardTerminalConfigured = GetParam().configured;
    const TTenderLayout l = SetupTenderFields(in);
    EXPECT_EQ(l[TenderField::CreditCards].readOnly, GetParam().readOnly);
    // A read-only card field is no tab stop and brings up the button instead; an editable one has
    // the tab stop and no button. The three values must change together.
    EXPECT_EQ(l[TenderField::CreditCards].tabStop, !GetParam().readOnly);
    EXPECT_EQ(l.acceptCardsVisible, GetParam().readOnly);
    EXPECT_EQ(l[TenderField::CreditCards].labelMargin, 10);
}

INSTANTIATE_TEST_SUITE_P(Terminal, CardFieldLayout,
                         ::testing::Values(CardCase{true, true, true}, CardCase{true, false, false},
                                           CardCase{false, true, false}));

TEST(TenderLayout, WalletsAreReadOnlyWithTheirButton)
{
    const TTenderLayout l = SetupTenderFields(saleInput());
    // No terminal flag is set here: wallets are read-only on the plain baseline, unlike the card
    // field, whose state depends on the terminal.
    EXPECT_TRUE(l[TenderField::Wallets].readOnly);
    EXPECT_TRUE(l.acceptWalletsVisible);
    EXPECT_TRUE(l.redeemVouchersVisible);
}

TEST(TenderLayout, ACashDeviceMakesCashReadOnlyWithoutNotes)
{
    TTenderLayoutInput in = saleInput();
    // Turning the device on moves cash entry away from the keyboard: the field becomes read-only
    // and tinted, and the notes are disabled with it.
    in.cashDeviceActive = true;
    const TTenderLayout l = SetupTenderFields(in);
    EXPECT_TRUE(l[TenderField::Cash].readOnly);
    EXPECT_TRUE(l[TenderField::Cash].tinted);
    EXPECT_FALSE(l.notesEnabled);
    EXPECT_FALSE(l.acceptCashVisible); // the recycler's button, not the unit's
}

// The field shows only if loyalty is on, the balance is at least 1.00 and the transaction is a
// sale. Each hidden row breaks exactly one of these; 0.99 against 1.00 marks the threshold.
struct LoyaltyCase {
    bool on;
    double balance;
    const char* txTp;
    bool visible;
};
class LoyaltyField : public ::testing::TestWithParam<LoyaltyCase> {};

TEST_P(LoyaltyField, ShownOnlyWithAtLeastOneToRedeemOnASale)
{
    TTenderLayoutInput in = saleInput();
    in.loyaltyOn = GetParam().on;
    in.loyaltyBalance = GetParam().balance;
    in.txTp = QString::fromLatin1(GetParam().txTp);
    // Needed for the POSCSR row: without the terminal a return shows a single field, and loyalty
    // would be hidden for that reason instead of by the transaction type.
    in.cardTerminalUsed = true;
    const TTenderLayout l = SetupTenderFields(in);
    EXPECT_EQ(l[TenderField::InfAmount].visible, GetParam().visible);
    // Checked in the hidden cases too, so the read-only state must be set whether or not the field
    // is visible.
    EXPECT_TRUE(l[TenderField::InfAmount].readOnly);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoyaltyField,
                         ::testing::Values(LoyaltyCase{true, 1.00, "POSCSH", true},
                                           LoyaltyCase{true, 0.99, "POSCSH", false},
                                           LoyaltyCase{false, 50, "POSCSH", false},
                                           LoyaltyCase{true, 50, "POSCSR", false},
                                           LoyaltyCase{true, 50, "POSART", false}));

TEST(LoyaltyFieldPlace, BelowTheLastTenderFieldWhateverTendersAreOn)
{
    // The loop variable hides the allTenders() function inside the body, but saleInput() still
    // calls the function. With eight tenders the loyalty field stands at 10 + 8 * 28 = 234, with
    // six at 10 + 6 * 28 = 178.
    for (bool allTenders : {true, false}) {
        TTenderLayoutInput in = saleInput();
        if (!allTenders)
            in.profile.AllowCheques = in.profile.AllowTenderType2 = QStringLiteral("N");
        in.loyaltyOn = true;
        in.loyaltyBalance = 50;
        const TTenderLayout l = SetupTenderFields(in);
        const auto s = shown(l);
        // Guards the s.size() - 2 below: the size is unsigned, so with fewer than two fields the
        // subtraction would wrap round to a huge index.
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(s.back().first, TenderField::InfAmount) << allTenders;
        EXPECT_EQ(s.back().second, s[s.size() - 2].second + kFieldSpacing) << allTenders;
    }
}

// ---- tendered and limits ----

TEST(TenderTotals, BalanceIsDueLessTenderedAndForALaybyeTheDepositLessTendered)
{
    TTenderAmounts a;
    a[TenderField::Cash] = 50;
    a[TenderField::CreditCards] = 20.005;
    a[TenderField::InfAmount] = 5;
    // The due 96.374 is rounded to 96.37 first. The amounts, loyalty included, add up to 75.005, a
    // tie that goes to the even cent, 75.00, where rounding half up would give 75.01. The balance
    // is then 96.37 - 75.00 = 21.37.
    TTenderTotals t = CalculateTendered(a, 96.374, false, 0);
    EXPECT_DOUBLE_EQ(t.totalDue, 96.37);
    EXPECT_DOUBLE_EQ(t.tendered, 75.00); // 75.005 to even
    EXPECT_DOUBLE_EQ(t.balance, 21.37);
    // For a laybye the deposit takes the place of the due: 100 - 75.00 = 25.00, and the 500 has no
    // part in the balance.
    t = CalculateTendered(a, 500, true, 100);
    EXPECT_DOUBLE_EQ(t.balance, 25.00);
}

// zeroed tells whether a refusal also resets the field to 0. In the table only cash does so; the
// other refusals report the error and leave the amount alone.
struct LimitCase {
    TenderField field;
    double amount;
    double limit; // the field's limit in the profile
    const char* error;
    bool zeroed;
};
class FieldLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FieldLimits, AtTheBoundaryPassesOneCentOverIsRefused)
{
    const LimitCase& c = GetParam();
    TUserProfile p;
    // The padding is deliberate: the expected message starts with "T1Limit", so the code must be
    // trimmed before it goes into the text.
    p.TenderType1 = QStringLiteral(" T1 ");
    // Sets only the limit of the field under test. A row for a field without a case here would run
    // with its limit ignored, so a new field needs its own case.
    switch (c.field) {
    case TenderField::Cash:
        p.LimitCash = c.limit;
        break;
    case TenderField::Cheques:
        p.LimitCheques = c.limit;
        break;
    case TenderField::Transfers:
        p.LimitTransfers = c.limit;
        break;
    case TenderField::Wallets:
        p.LimitWallets = c.limit;
        break;
    case TenderField::Tender1:
        p.LimitTenderType1 = c.limit;
        break;
    default:
        break;
    }
    const TFieldLimit r = CheckFieldLimit(c.field, c.amount, 100.00, p, false);
    EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    EXPECT_EQ(r.setValue, c.zeroed);
    // value has a meaning only when setValue is true, so it is not checked otherwise.
    if (c.zeroed) {
        EXPECT_EQ(r.value, 0.0);
    }
}

// The total due is 100.00 in all rows. Cash may exceed it by the limit, or by 500 when the limit
// is 0: 600.00 passes, 600.01 fails. Cheques may exceed it by the limit, with 0 allowing nothing
// extra. Wallets also add the limit to the due, but there 0 means no limit. Transfers and Tender1
// compare with the limit alone, again with 0 as no limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, FieldLimits,
    ::testing::Values(
        LimitCase{TenderField::Cash, 600.00, 0, "", false},
        LimitCase{TenderField::Cash, 600.01, 0, "*** CASH TENDERED LIMIT   E X C E E D E D  ***", true},
        LimitCase{TenderField::Cash, 150.00, 50, "", false},
        LimitCase{TenderField::Cash, 150.01, 50, "*** CASH TENDERED LIMIT   E X C E E D E D  ***", true},
        LimitCase{TenderField::Cheques, 100.00, 0, "", false},
        LimitCase{TenderField::Cheques, 100.01, 0, "Cheque Limit EXCEEDED - Contact the Supervisor", false},
        LimitCase{TenderField::Cheques, 120.00, 20, "", false},
        LimitCase{TenderField::Cheques, 120.01, 20, "Cheque Limit EXCEEDED - Contact the Supervisor", false},
        LimitCase{TenderField::Transfers, 9999.00, 0, "", false},
        LimitCase{TenderField::Transfers, 300.00, 300, "", false},
        LimitCase{TenderField::Transfers, 300.01, 300, "Funds Transfer Limit EXCEEDED - Contact the Supervisor", false},
        LimitCase{TenderField::Wallets, 9999.00, 0, "", false}, LimitCase{TenderField::Wallets, 110.00, 10, "", false},
        LimitCase{TenderField::Wallets, 110.01, 10, "Wallet Tender Limit EXCEEDED - Contact the Supervisor", false},
        LimitCase{TenderField::Tender1, 50.00, 50, "", false},
        LimitCase{TenderField::Tender1, 50.01, 50, "T1Limit EXCEEDED - Contact the Supervisor", false},
        LimitCase{TenderField::Tender1, 9999.00, 0, "", false}));

// Shares its suite name with the fixture above without a clash, because the parameterized tests
// are registered under the "Limits/" prefix. Going over the due with a card is no error here: with
// the right, 120.00 is replaced by 100.00.
TEST(FieldLimits, CardsAreCutBackToTheTotalDueOnlyWithTheRight)
{
    TUserProfile p;
    TFieldLimit r = CheckFieldLimit(TenderField::CreditCards, 120.00, 100.00, p, true);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_TRUE(r.setValue);
    EXPECT_EQ(r.value, 100.00);
    r = CheckFieldLimit(TenderField::CreditCards, 120.00, 100.00, p, false);
    EXPECT_FALSE(r.setValue);
    EXPECT_TRUE(CheckFieldLimit(TenderField::CreditCards, 100.00, 100.00, p, true).error.isEmpty());
}

// ---- acceptance refusals ----

struct TotalCase {
    const char* txTp;
    double due, tendered, deposit;
    bool walletTopUp;
    const char* refusal;
};
class TenderedTotal : public ::testing::TestWithParam<TotalCase> {};

TEST_P(TenderedTotal, RefusalsWithTheirTexts)
{
    const TotalCase& c = GetParam();
    // The third value is 0 in every row, so the refusals have to follow from the due and the
    // tendered amount alone.
    TTenderTotals t{c.due, c.tendered, 0};
    EXPECT_EQ(tender_CheckTenderedTotal(t, QString::fromLatin1(c.txTp), c.deposit, c.walletTopUp),
              QString::fromUtf8(c.refusal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TenderedTotal,
    ::testing::Values(
        TotalCase{"POSCSH", 96.37, 96.37, 0, false, ""},
        TotalCase{"POSCSH", 96.37, 96.36, 0, false, "Tendered Amount is LESS than the Total Due"},
        TotalCase{"POSCSH", 96.37, 5096.37, 0, false, ""},
        TotalCase{"POSCSH", 96.37, 5096.38, 0, false, "Tendered Amount is Exceeds MAXUMUM Allowed"},
        TotalCase{"POSWLD", 50, 50.01, 0, true, "Tendered Amount cannot exceed total due on wallet top-up!"},
        TotalCase{"POSWLD", 50, 50.01, 0, false, ""}, TotalCase{"POSLBS", 1000, 200, 200, false, ""},
        TotalCase{"POSLBS", 1000, 199.99, 200, false, "Tendered Amount is LESS than the Minimum Laybye Deposit"},
        TotalCase{"POSLBS", 1000, 1000, 200, false, "Tendered Amount Cannot be Equal or More than the Laybye Value"},
        TotalCase{"POSLBS", 1000, 999.99, 200, false, ""}));

TEST(TenderCaps, NoKindPaysMoreThanIsDue)
{
    TTenderAmounts a;
    a[TenderField::Cheques] = 100.01;
    EXPECT_EQ(CheckTenderCaps(a, 100, true), QStringLiteral("Cheques Tendered Cannot Exceed Total Due"));
    // Clearing the amounts between checks leaves one kind over the due at a time, so each text can
    // come only from its own cap.
    a = {};
    a[TenderField::CreditCards] = 100.01;
    EXPECT_EQ(CheckTenderCaps(a, 100, false), QStringLiteral("Credit Cards Tendered Cannot Exceed Total Due"));
    // The same 100.01 on cards passes once the last argument is true: that flag lifts the cap for
    // cards, while the other kinds are still refused with it set.
    EXPECT_TRUE(CheckTenderCaps(a, 100, true).isEmpty());
    a = {};
    a[TenderField::Transfers] = 100.01;
    EXPECT_EQ(CheckTenderCaps(a, 100, true), QStringLiteral("Transfer Amount Cannot Exceed Total Due"));
    a = {};
    a[TenderField::Wallets] = 100.01;
    EXPECT_EQ(CheckTenderCaps(a, 100, true), QStringLiteral("Wallets Amount Cannot Exceed Total Due"));
    a[TenderField::Wallets] = 100.00;
    EXPECT_TRUE(CheckTenderCaps(a, 100, true).isEmpty());
}

// ---- cents rounding ----

struct RoundingCase {
    int unit;
    double due, cash, tendered;
    // Distances from the due to the multiples of the unit around it. For 9.63 and unit 10 these
    // are 9.60 and 9.70, giving 0.03 down and 0.07 up.
    double down, up;
    double changeDown; // CO 2 other than "N"
    double changeUp; // CO 2 "N"
};
class CentsRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(CentsRounding, ChangeGoesToAMultipleOfTheUnit)
{
    const RoundingCase& c = GetParam();
    // Cash comes before the due here, while the case struct lists the due first. Both are doubles,
    // so a swap would compile without complaint.
    const TCentsRounding r = ApplyCentsRounding(c.unit, c.cash, c.due, c.tendered);
    EXPECT_DOUBLE_EQ(r.down, c.down);
    EXPECT_DOUBLE_EQ(r.up, c.up);
    // Rounding the due up makes the change smaller: 10.00 - 9.63 = 0.37, less the 0.07 up, gives
    // 0.30.
    EXPECT_DOUBLE_EQ(tender_ChangeAfterRounding(c.tendered, c.due, r, false), c.changeDown);
    TCentsRounding upOnly = r;
    upOnly.up = 0; // CO 2 "N" drops the round-up first
    // With up cleared, the due is rounded down and the change grows: 0.37 plus the 0.03 down gives
    // 0.40.
    EXPECT_DOUBLE_EQ(tender_ChangeAfterRounding(c.tendered, c.due, upOnly, true), c.changeUp);
}

// Change can vanish with a large unit: for 8.63 and unit 200 the due goes up by 1.37 to 10.00,
// leaving 0, or down by 0.63 to 8.00, leaving 2.00.
INSTANTIATE_TEST_SUITE_P(Units, CentsRounding,
                         ::testing::Values(RoundingCase{10, 9.63, 10.00, 10.00, 0.03, 0.07, 0.30, 0.40},
                                           RoundingCase{5, 9.63, 10.00, 10.00, 0.03, 0.02, 0.35, 0.40},
                                           // cents ending in 0 or in the unit are not rounded
                                           RoundingCase{10, 9.60, 10.00, 10.00, 0, 0, 0.40, 0.40},
                                           RoundingCase{5, 9.65, 10.00, 10.00, 0, 0, 0.35, 0.35},
                                           RoundingCase{10, 9.65, 10.00, 10.00, 0.05, 0.05, 0.30, 0.40},
                                           // no cash, no rounding
                                           RoundingCase{10, 9.63, 0.00, 10.00, 0, 0, 0.37, 0.37},
                                           // no change, no rounding
                                           RoundingCase{10, 10.00, 10.00, 10.00, 0, 0, 0, 0},
                                           // other units: multiples of the unit
                                           RoundingCase{25, 8.63, 10.00, 10.00, 0.13, 0.12, 1.25, 1.50},
                                           RoundingCase{50, 9.20, 10.00, 10.00, 0.20, 0.30, 0.50, 1.00},
                                           RoundingCase{200, 8.63, 10.00, 10.00, 0.63, 1.37, 0, 2.00}));

// ---- the cash-handling unit's rules ----

struct PayoutCase {
    double amount;
    // A unit of 0 means no rounding to a multiple, only to whole cents.
    int unit;
    qint32 cents;
};
class PayoutRounding : public ::testing::TestWithParam<PayoutCase> {};

TEST_P(PayoutRounding, WholeCentsThenTheNearestMultipleTiesToEven)
{
    EXPECT_EQ(cg_PayoutCents(GetParam().amount, GetParam().unit), GetParam().cents);
}

// Both steps send ties to even. 4.35 with unit 10 is 43.5 units, which becomes 44, or 440 cents;
// 4.25 is 42.5 and becomes 42, or 420. By the same rule 0.05 is half a unit and pays nothing, and
// 4.375 without a unit goes from 437.5 to 438 cents.
INSTANTIATE_TEST_SUITE_P(Cases, PayoutRounding,
                         ::testing::Values(PayoutCase{4.35, 10, 440}, PayoutCase{4.25, 10, 420},
                                           PayoutCase{4.35, 0, 435}, PayoutCase{4.37, 5, 435},
                                           PayoutCase{4.375, 0, 438}, PayoutCase{0.07, 10, 10}, PayoutCase{0.05, 10, 0},
                                           PayoutCase{125.50, 5, 12550}));

struct StatusCase {
    qint16 status;
    bool loggedOut;
    const char* kind;
    const char* text;
};
class UnitStatusText : public ::testing::TestWithParam<StatusCase> {};

TEST_P(UnitStatusText, ByTheRemainderOfFour)
{
    const CashGuardStatusText s = cg_StatusText(GetParam().status, GetParam().loggedOut);
    EXPECT_EQ(s.kind, QString::fromLatin1(GetParam().kind));
    EXPECT_EQ(s.text, QString::fromLatin1(GetParam().text));
}

// Only the remainder counts: 4 reads as 0, 6 as 2 and 7 as 3. The last row has remainder 2, which
// would be an error, but being logged out takes precedence over the status.
INSTANTIATE_TEST_SUITE_P(Cases, UnitStatusText,
                         ::testing::Values(StatusCase{0, false, "Msg", "CashGuard: Payin Enabled"},
                                           StatusCase{1, false, "Warn", "CashGuard: Busy"},
                                           StatusCase{6, false, "Error", "CashGuard: Error"},
                                           StatusCase{7, false, "Info", "CashGuard: Payin Disabled"},
                                           StatusCase{4, false, "Msg", "CashGuard: Payin Enabled"},
                                           StatusCase{2, true, "Info", "Logged Out"}));

TEST(UnitErrorTexts, TheTableAsDataAndCodesWithoutText)
{
    // A code without text gives an empty string, so a caller can tell it apart and choose its own
    // fallback, as the last check of this test shows.
    EXPECT_TRUE(cg_ErrorText(3).isEmpty());
    EXPECT_TRUE(cg_ErrorText(20).isEmpty());
    EXPECT_TRUE(cg_ErrorText(96).isEmpty());
    EXPECT_TRUE(cg_ErrorText(0).startsWith(QStringLiteral("Lost connection to the cash changer.\n")));
    // Some codes share one text, so a text cannot be turned back into a single code.
    EXPECT_EQ(cg_ErrorText(68), cg_ErrorText(69));
    EXPECT_EQ(cg_ErrorText(11), cg_ErrorText(17));
    EXPECT_NE(cg_ErrorText(10), cg_ErrorText(11));
    // The main form's wording for a code without text stays.
    EXPECT_EQ(CashGuardLink::CashGuardErrorText(3), QStringLiteral("3\nUnknown error code."));
}
