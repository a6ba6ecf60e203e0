/*
 * Drives TTender without its screen and checks what an acceptance leaves behind. A test enters
 * amounts with pay, calls accept and then reads the shared document header, the TempPayments rows
 * and the SYSMonitor2 row. xReturn tells the outcome: START while the tender is open, OK once
 * accepted, ABORT after a cancel. A refusal keeps the tender usable, so several tests correct
 * something and accept again on the same object. Later groups queue loyalty answers, refuse
 * database writes or make a COMMIT fail. Unless a test sets another total, 96.37 is due.
 */
#include "tender/Tender.h"
#include "core/StatementTap.h"
#include "core/UnsyncedCommits.h"
#include "support/RecordedUnits.h"
#include "support/FailingDiskVfs.h"
#include "support/RefusedWrites.h"
#include "tender/TenderTestEnv.h"

#include <limits>
#include <optional>

using namespace till;
using namespace till::test;

namespace {

// The callbacks set in open write into the fixture's own fields, so a test can read the last
// message after accept has returned. Header, parameter and loyalty values are set before open,
// because show runs inside it and derives state such as sBalance from them.
class Acceptance : public TenderDbTest {
protected:
    // The tender as its screen drives it; the status bar's last message is kept.
    void open()
    {
        t = std::make_unique<TTender>();
        t->status = [this](const QString& kind, const QString& text) {
            statusKind = kind;
            statusText = text;
        };
        t->clearStatus = [this] {
            statusKind.clear();
            statusText.clear();
        };
        t->closeScreen = [this] { closed = true; };
        t->show();
        ASSERT_TRUE(t->fieldsShown);
    }
    // setAmount replaces the field's amount and does not add to it: 10 and then 60 in cash leaves
    // 60.
    void pay(TenderField f, double amount) { t->setAmount(f, amount); }

    std::unique_ptr<TTender> t;
    QString statusKind, statusText;
    bool closed = false;
};

} // namespace

// The change comes out of the cash: 100.00 tendered for 96.37 gives 3.63 back and leaves 96.37 in
// Cash, while Tendered keeps the full 100.00.
TEST_F(Acceptance, CashWithChangeSplitsTheHeader)
{
    open();
    pay(TenderField::Cash, 100.00);
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_TRUE(t->closeTimerStarted);
    EXPECT_FALSE(t->acceptEnabled);
    const TDocHeaderGroup& h = header();
    EXPECT_DOUBLE_EQ(h.TenderChange, 3.63);
    EXPECT_DOUBLE_EQ(h.Cash, 96.37);
    EXPECT_DOUBLE_EQ(h.Tendered, 100.00);
    EXPECT_DOUBLE_EQ(h.RoundingDown + h.RoundingUp, 0);
    EXPECT_TRUE(rows().isEmpty()); // cash has no payment row
    // The monitor row shows the change.
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
}

// Expected header values for 10.00 in cash against 9.63, an exact change of 0.37. co2 is the value
// given to parameter CO 2; in both cases cash is 10.00 less the change.
struct SplitCase {
    const char* co2;
    double change, down, up, cash;
};
class RoundedChange : public Acceptance, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(RoundedChange, TheRoundingStaysInTheHeader)
{
    setParam("CO", 63, "10");
    setParam("CO", 2, GetParam().co2);
    header().TotalIncl = 9.63;
    open();
    EXPECT_EQ(t->roundingCaption, QStringLiteral("[ Cents Rounding - 10c ]"));
    pay(TenderField::Cash, 10.00);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    const TDocHeaderGroup& h = header();
    EXPECT_DOUBLE_EQ(h.TenderChange, GetParam().change);
    EXPECT_DOUBLE_EQ(h.RoundingDown, GetParam().down);
    EXPECT_DOUBLE_EQ(h.RoundingUp, GetParam().up);
    EXPECT_DOUBLE_EQ(h.Cash, GetParam().cash);
    EXPECT_TRUE(t->roundingVisible);
}

// With Y the change of 0.37 becomes 0.30, so Cash is 9.70, 0.07 above the total. With N it becomes
// 0.40 and Cash is 9.60, 0.03 below the total. RoundingDown is 0.03 in both cases; RoundingUp is
// filled for Y alone.
INSTANTIATE_TEST_SUITE_P(Co2, RoundedChange,
                         ::testing::Values(SplitCase{"Y", 0.30, 0.03, 0.07, 9.70},
                                           SplitCase{"N", 0.40, 0.03, 0, 9.60}));

// Rounding to 10c is on, yet the card pays 96.37 to the cent. Header and payment row must both
// keep that unrounded figure.
TEST_F(Acceptance, ACardCoveringTheTotalIsNotRounded)
{
    setParam("CO", 63, "10");
    open();
    pay(TenderField::CreditCards, 96.37);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(header().RoundingDown, 0.0);
    EXPECT_EQ(header().RoundingUp, 0.0);
    EXPECT_FALSE(t->roundingVisible);
    ASSERT_EQ(rows(QStringLiteral("CR")).size(), 1);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), 96.37);
    EXPECT_DOUBLE_EQ(header().CardsCaptured, 96.37);
}

struct RefusalCase {
    TenderField field;
    double amount;
    const char* text;
};
class Refusals : public Acceptance, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ShownInTheStatusBarWithAcceptOfferedAgain)
{
    open();
    pay(GetParam().field, GetParam().amount);
    // Other tenders get 100 in cash beside them, more than the 96.37 due, so the refusal comes
    // from the field under test and not from a shortfall.
    if (GetParam().field != TenderField::Cash)
        pay(TenderField::Cash, 100);
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_EQ(statusKind, QStringLiteral("Error"));
    EXPECT_EQ(statusText, QString::fromUtf8(GetParam().text));
    EXPECT_TRUE(t->acceptEnabled);
    EXPECT_TRUE(rows().isEmpty());
}

// Limits are tried close to the edge: 96.36 is a cent short of 96.37, cheques or transfers of
// 96.38 are a cent over, and 5096.38 would need 5000.01 in change. NaN has cases of its own
// because every ordering comparison with it is false, so a plain less-than or greater-than check
// lets it through.
INSTANTIATE_TEST_SUITE_P(
    Texts, Refusals,
    ::testing::Values(
        RefusalCase{TenderField::Cash, 96.36, "Tendered Amount is LESS than the Total Due"},
        RefusalCase{TenderField::Cash, 5096.38, "Tendered Amount is Exceeds MAXUMUM Allowed"},
        RefusalCase{TenderField::Cheques, 96.38, "Cheques Tendered Cannot Exceed Total Due"},
        RefusalCase{TenderField::Transfers, 96.38, "Transfer Amount Cannot Exceed Total Due"},
        RefusalCase{TenderField::Cash, std::numeric_limits<double>::quiet_NaN(), "Cash is not a valid amount."},
        RefusalCase{TenderField::Cash, std::numeric_limits<double>::infinity(), "Cash is not a valid amount."},
        RefusalCase{TenderField::Cash, -100, "Cash cannot be negative."},
        RefusalCase{TenderField::Cash, 1e300, "Cash exceeds the largest amount the till can keep, 9999999999999.99."},
        RefusalCase{TenderField::Cheques, -50, "Cheques cannot be negative."},
        RefusalCase{TenderField::Vouchers, std::numeric_limits<double>::quiet_NaN(), "Vouchers is not a valid amount."},
        RefusalCase{TenderField::Tender1, -std::numeric_limits<double>::infinity(),
                    "Tender 1 is not a valid amount."}));

struct DueCase {
    double totalIncl;
    const char* text;
};
class TotalDueRange : public Acceptance, public ::testing::WithParamInterface<DueCase> {};

// The cash of 100 is a valid amount, so the total itself must cause the refusal. The range message
// has to win over the usual one, as 100 is also too little against 1e14. Header Cash at 0 shows
// that the refusal comes before the header is split.
TEST_P(TotalDueRange, ATotalTheColumnsCannotKeepIsNeverAccepted)
{
    header().TotalIncl = GetParam().totalIncl;
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_EQ(statusText, QString::fromUtf8(GetParam().text));
    EXPECT_TRUE(t->acceptEnabled);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_DOUBLE_EQ(header().Cash, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Totals, TotalDueRange,
    ::testing::Values(DueCase{std::numeric_limits<double>::quiet_NaN(), "The total due is not a valid amount."},
                      DueCase{1e14, "The total due exceeds the largest amount the till can keep, 9999999999999.99."},
                      DueCase{-1e14, "The total due exceeds the largest amount the till can keep, 9999999999999.99."}));

// leaveField returns false to keep the cashier in the field and also sets the amount to 0, so the
// bad value cannot reach a later accept.
TEST_F(Acceptance, LeavingAFieldWithAnAmountTheTillCannotKeepEmptiesIt)
{
    open();
    pay(TenderField::Cash, -20);
    EXPECT_FALSE(t->leaveField(TenderField::Cash));
    EXPECT_EQ(statusText, QStringLiteral("Cash cannot be negative."));
    EXPECT_EQ(t->amounts[TenderField::Cash], 0.0);
    pay(TenderField::Cheques, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(t->leaveField(TenderField::Cheques));
    EXPECT_EQ(statusText, QStringLiteral("Cheques is not a valid amount."));
    EXPECT_EQ(t->amounts[TenderField::Cheques], 0.0);
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
}

// Only right 87 changes between the two presses, so it has to be read at acceptance and not
// remembered from opening. Once allowed, 100 by card against 96.37 gives 3.63 in change.
TEST_F(Acceptance, CardsAboveTheTotalAreRefusedOnlyWithoutTheRight)
{
    setAccess(87, "N");
    open();
    pay(TenderField::CreditCards, 100);
    t->accept();
    EXPECT_EQ(statusText, QStringLiteral("Credit Cards Tendered Cannot Exceed Total Due"));
    setAccess(87, "Y");
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(header().TenderChange, 3.63);
}

// The deposit may run from 200, the minimum in the header, up to but not including the laybye's
// value of 1000. So 199.99 is a cent short and 1000 is already too much. 300 is taken whole: it
// replaces the deposit of 200, and none of it comes back as change.
TEST_F(Acceptance, ALaybyeTakesItsDepositWithoutChange)
{
    openSale(QStringLiteral("POSLBS"), 1000);
    header().Deposit = 200;
    open();
    EXPECT_EQ(t->transactionLabel, QStringLiteral("LAYBYE DEPOSIT"));
    EXPECT_TRUE(t->layBye);
    EXPECT_DOUBLE_EQ(t->sBalance, 200);
    pay(TenderField::Cash, 199.99);
    t->accept();
    EXPECT_EQ(statusText, QStringLiteral("Tendered Amount is LESS than the Minimum Laybye Deposit"));
    pay(TenderField::Cash, 1000);
    t->accept();
    EXPECT_EQ(statusText, QStringLiteral("Tendered Amount Cannot be Equal or More than the Laybye Value"));
    pay(TenderField::Cash, 300);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(header().Deposit, 300);
    EXPECT_DOUBLE_EQ(header().Cash, 300);
    EXPECT_DOUBLE_EQ(header().TenderChange, 0);
}

// ---- payment rows ----

TEST_F(Acceptance, AnEmptiedTenderLosesTheRowsItsScreensWrote)
{
    // These rows stand for what the tenders' own screens saved earlier. No amount is entered for
    // them here, so both CR rows, WL and T1 must go; cash covers the total and writes no row.
    writeRow(QStringLiteral("CR"), 30);
    writeRow(QStringLiteral("CR"), 20);
    writeRow(QStringLiteral("WL"), 10);
    writeRow(QStringLiteral("T1"), 5);
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_TRUE(rows().isEmpty());
}

// A kind's rows are found as the database compares codes: without regard to case.
TEST_F(Acceptance, AnEmptiedTenderLosesItsRowsWhateverTheCaseOfTheirCode)
{
    writeRow(QStringLiteral("cr"), 30);
    writeRow(QStringLiteral("Wl"), 10);
    open();
    pay(TenderField::CreditCards, 0);
    pay(TenderField::Wallets, 0);
    pay(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_TRUE(rows().isEmpty());
}

// 40 and 10 fall short of 96.37; raising the cash to 60 makes 100. The accepted attempt must leave
// a single card row of 40, not one for each press.
TEST_F(Acceptance, ATypedCardAmountIsOneRowAndARetryRewritesIt)
{
    open();
    pay(TenderField::CreditCards, 40);
    pay(TenderField::Cash, 10);
    t->accept(); // refused: less than due
    pay(TenderField::Cash, 60);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    const QList<Row> cr = rows(QStringLiteral("CR"));
    ASSERT_EQ(cr.size(), 1);
    EXPECT_DOUBLE_EQ(cr[0].amount, 40);
}

// The 23-character acceptor ID is cut to 20 and the 40-character PIN statement to 30. The card
// name holds both kinds of quote and must come back unchanged. The CVC is stored empty, although
// the payment group held one.
TEST_F(Acceptance, RowsKeepTheColumnCutsAndNeverACvc)
{
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.CCAcceptorID = QStringLiteral("ACCEPTOR-0123456789-XYZ");
    p.CCPinStatement = QString(40, QLatin1Char('P'));
    p.CardCVC = QStringLiteral("123");
    p.CardName = QStringLiteral("O'Brien \"Jr\"");
    p.IDNo = QStringLiteral("8001015009087");
    open();
    pay(TenderField::CreditCards, 96.37);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    TillQuery q(
        QStringLiteral("SELECT CCAcceptorID, CCPinStatement, CardCVC, CardName, IDNo, LineNo, Branch, SourceBranch "
                       "FROM TempPayments WHERE PayCode = ?"),
        {QStringLiteral("CR")}, db());
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    EXPECT_EQ(q.str(QStringLiteral("CCAcceptorID")), QStringLiteral("ACCEPTOR-0123456789-"));
    EXPECT_EQ(q.str(QStringLiteral("CCPinStatement")).size(), 30);
    EXPECT_EQ(q.str(QStringLiteral("CardCVC")), QString());
    EXPECT_EQ(q.str(QStringLiteral("CardName")), QStringLiteral("O'Brien \"Jr\""));
    EXPECT_EQ(q.str(QStringLiteral("IDNo")), QString()); // a card row carries no identity number
    EXPECT_EQ(q.toInt(QStringLiteral("LineNo")), 1);
}

// Branch takes the debtor branch 009, while SourceBranch keeps 001. The single entry also shows
// that a wallet field of 0 writes no row.
TEST_F(Acceptance, PaymentRowsCarryTheWorkingKeyOfASharedDebtorBranch)
{
    Glob().DebtorBranch = QStringLiteral("009");
    open();
    pay(TenderField::Wallets, 0);
    pay(TenderField::CreditCards, 96.37);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Branch || '/' || SourceBranch FROM TempPayments")),
              QStringList{QStringLiteral("009/001")});
}

TEST_F(Acceptance, AChequeIsCapturedAsARowOfItsOwn)
{
    open();
    pay(TenderField::Cheques, 50);
    pay(TenderField::Cash, 50);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CQ")), 50);
    EXPECT_EQ(rows(QStringLiteral("CQ")).size(), 1);
    EXPECT_DOUBLE_EQ(header().ChequesCaptured, 50);
    EXPECT_DOUBLE_EQ(header().Cheques, 50);
}

TEST_F(Acceptance, AUserTenderOfCardFormIsWrittenUnderItsCode)
{
    open();
    pay(TenderField::Tender1, 20);
    pay(TenderField::Cash, 80);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(header().TenderAmount1, 20);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("T1")), 20);
    // 20 and 80 make 100, so 3.63 is change and comes out of the cash, leaving 76.37. The expected
    // value is rounded because the binary subtraction may miss 76.37 slightly.
    EXPECT_DOUBLE_EQ(header().Cash, sfg_RoundValue(2, 80 - 3.63));
}

// limit is the BankCheqLimit stored for the account and cheques the amount entered. An empty code
// means the acceptance must go through; otherwise it is the code of the expected dialog.
struct ChequeLimitCase {
    double limit;
    double cheques;
    const char* code;
};
class ChequeLimit : public Acceptance, public ::testing::WithParamInterface<ChequeLimitCase> {};

TEST_P(ChequeLimit, TheAccountsLimitHolds)
{
    setParam("CO", 25, "Y");
    SqlBatch batch;
    // The row is keyed by the session's CO, the debtor branch and the account CASH, which is where
    // the check has to find the limit.
    batch.add(SqlInsert(QStringLiteral("DEBMaster"))
                  .set(QStringLiteral("CO"), Glob().SessionCO)
                  .set(QStringLiteral("Branch"), Glob().DebtorBranch)
                  .set(QStringLiteral("Account"), QStringLiteral("CASH"))
                  .set(QStringLiteral("BankCheqLimit"), GetParam().limit));
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    open();
    pay(TenderField::Cheques, GetParam().cheques);
    pay(TenderField::Cash, 100);
    t->accept();
    if (*GetParam().code == 0) {
        EXPECT_EQ(t->xReturn, QStringLiteral("OK"));
        EXPECT_DOUBLE_EQ(header().ChequeLimit, GetParam().limit);
        return;
    }
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(t->acceptEnabled);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QString::fromLatin1(GetParam().code));
    EXPECT_EQ(d->routine, QStringLiteral("Verify_Cheque_Limit"));
    if (GetParam().limit > 0) {
        EXPECT_TRUE(d->message.endsWith(QStringLiteral("The Cheque Limit =      40.00"))) << d->message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChequeLimit,
                         ::testing::Values(ChequeLimitCase{0, 10, "003T-009"}, ChequeLimitCase{40, 40.01, "003T-010"},
                                           ChequeLimitCase{40, 40, ""}));

// ---- notes and Pay Balance ----

TEST_F(Acceptance, ANoteThatCoversTheBalanceAcceptsAtOnce)
{
    // noteButton adds to the cash: 20 leaves 10 of the 30 open, and 50 more makes 70. That covers
    // the balance, so the tender accepts without a call to accept and gives 40 in change.
    header().TotalIncl = 30.00;
    open();
    t->noteButton(20);
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_DOUBLE_EQ(t->sBalance, 10);
    t->noteButton(50);
    EXPECT_EQ(t->xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(header().TenderChange, 40);
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Cash], 70);
}

// With 50 in cash, 46.37 is open. payBalance puts that in the named field and accepts in the same
// call, so the two amounts meet 96.37 exactly and no change arises.
TEST_F(Acceptance, PayBalanceFillsTheFocusedFieldAndAccepts)
{
    open();
    pay(TenderField::Cash, 50);
    t->payBalance(TenderField::Wallets); // read-only: nothing
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Wallets], 0);
    t->payBalance(TenderField::Transfers);
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::Transfers], 46.37);
    EXPECT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(header().Transfers, 46.37);
    EXPECT_DOUBLE_EQ(header().TenderChange, 0);
}

// Leaving a field can refuse, move on or accept. 700 in cash breaks the cash limit, so the field
// is emptied and keeps the cashier. 20 passes but leaves 76.37 open. Paying that in the last field
// shown accepts the tender without a call to accept.
TEST_F(Acceptance, LeavingTheLastFieldAcceptsAndALimitKeepsTheCashier)
{
    open();
    pay(TenderField::Cash, 700);
    EXPECT_FALSE(t->leaveField(TenderField::Cash));
    EXPECT_EQ(statusText, QStringLiteral("*** CASH TENDERED LIMIT   E X C E E D E D  ***"));
    EXPECT_EQ(t->amounts[TenderField::Cash], 0.0);
    pay(TenderField::Cash, 20);
    EXPECT_TRUE(t->leaveField(TenderField::Cash, true));
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    pay(TenderField::Tender2, 0);
    pay(TenderField::Tender1, 76.37);
    EXPECT_TRUE(t->leaveField(TenderField::Tender1)); // T1 is the last field shown
    EXPECT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
}

// 96.37 in cash leaves nothing to pay. With true as the second argument the call only moves on;
// with false it accepts, so the balance alone does not decide.
TEST_F(Acceptance, LeavingCashWithNothingLeftToPayAccepts)
{
    open();
    pay(TenderField::Cash, 96.37);
    EXPECT_TRUE(t->leaveField(TenderField::Cash, true)); // Enter: no balance rule
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(t->leaveField(TenderField::Cash, false));
    EXPECT_EQ(t->xReturn, QStringLiteral("OK"));
}

// ---- the tender table ----

TEST_F(Acceptance, WithoutTenderTypesNoFieldIsShown)
{
    SqlBatch clear;
    clear.add(QStringLiteral("DELETE FROM SysTender"), {});
    ASSERT_TRUE(db().til_ExecSQL(clear, false));
    // Built here instead of through open, which asserts that the fields are shown. Without them
    // accept does nothing even with enough cash set, and cancel still ends the tender.
    TTender tender;
    tender.show();
    EXPECT_FALSE(tender.fieldsShown);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("003T-003"));
    EXPECT_EQ(d->program, QStringLiteral("XTILL003"));
    EXPECT_EQ(d->routine, QStringLiteral("GetTenderTypes"));
    tender.setAmount(TenderField::Cash, 100);
    tender.accept();
    EXPECT_EQ(tender.xReturn, QStringLiteral("START"));
    tender.cancel();
    EXPECT_EQ(tender.xReturn, QStringLiteral("ABORT"));
}

TEST_F(Acceptance, TenderTypesChangedBetweenTwoTendersAreReadAfresh)
{
    {
        // The block ends the first tender before the table is emptied. It showed its fields from
        // the full table, so a list kept from it would let the second tender show fields too.
        TTender first;
        first.show();
        EXPECT_TRUE(first.fieldsShown);
        first.cancel();
    }
    SqlBatch clear;
    clear.add(QStringLiteral("DELETE FROM SysTender"), {});
    ASSERT_TRUE(db().til_ExecSQL(clear, false));
    TTender second;
    second.show();
    EXPECT_FALSE(second.fieldsShown);
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("003T-003"));
    second.cancel();
}

// ---- save your change ----

class SaveYourChange : public Acceptance {
protected:
    // Sets what the offer depends on after the base fixture, whose defaults would otherwise come
    // last. With 96.00 due, 100 in cash gives a change of 4.00, below the threshold of 10.00.
    void SetUp() override
    {
        Acceptance::SetUp();
        setParam("CO", 93, "Y");
        Glob().LoyaltyUse = QStringLiteral("Y");
        TDocLoyaltyGroup& l = CurrentDocument().Loyalty;
        l.AllowLoadFunds() = QStringLiteral("YES");
        l.SaveYourChangeThreshold() = 10.00;
        l.CardholderNumber() = QStringLiteral("6009001122");
        l.CardholderName() = QStringLiteral("D'Arcy Smith");
        header().TotalIncl = 96.00;
    }
};

// The offer carries the change of 4.00 and the threshold of 10.00, and the scripted answer saves
// all of it. The saved part becomes a VC row of type J in place of change. The header's Vouchers
// stays 0, since the sale itself is paid by 96.00 in cash.
TEST_F(SaveYourChange, AllOfASmallChangeSavedLeavesNoChange)
{
    loyalty.saveAnswers << TSaveChangeAnswer{4.00, false};
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    ASSERT_EQ(loyalty.count(QStringLiteral("savechange")), 1);
    EXPECT_DOUBLE_EQ(loyalty.calls[0].a, 4.00);
    EXPECT_DOUBLE_EQ(loyalty.calls[0].b, 10.00);
    const TDocHeaderGroup& h = header();
    EXPECT_DOUBLE_EQ(h.TenderChange, 0);
    EXPECT_DOUBLE_EQ(h.Cash, 96.00);
    EXPECT_DOUBLE_EQ(h.Vouchers, 0);
    const QList<Row> vc = rows(QStringLiteral("VC"));
    ASSERT_EQ(vc.size(), 1);
    EXPECT_DOUBLE_EQ(vc[0].amount, 4.00);
    EXPECT_EQ(vc[0].voucherType, QStringLiteral("J"));
    EXPECT_EQ(column(QStringLiteral("SELECT VouchName FROM TempPayments")),
              QStringList{QStringLiteral("D'Arcy Smith")});
}

// The change is 15.00: 10.00 is saved and 5.00 handed out. Cash stays at the 85.00 due, and 85.00,
// 10.00 and 5.00 make up the 100 tendered.
TEST_F(SaveYourChange, AChangeAboveTheThresholdHandsOutTheRestAndStillAddsUp)
{
    header().TotalIncl = 85.00;
    loyalty.saveAnswers << TSaveChangeAnswer{10.00, false};
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    const TDocHeaderGroup& h = header();
    EXPECT_DOUBLE_EQ(h.TenderChange, 5.00);
    EXPECT_DOUBLE_EQ(h.Cash, 85.00);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("VC")), 10.00);
}

TEST_F(SaveYourChange, ARefusedOfferHandsOutTheChange)
{
    // The second value marks the offer as refused, so no J row is written and the whole 4.00 goes
    // out as change.
    loyalty.saveAnswers << TSaveChangeAnswer{0, true};
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(header().TenderChange, 4.00);
    EXPECT_TRUE(t->rejectSaveYourChange);
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(SaveYourChange, NotOfferedWithoutLoadFundsOrOnALaybye)
{
    // This is the one setting changed from the fixture, so it alone must hold back the offer.
    CurrentDocument().Loyalty.AllowLoadFunds() = QStringLiteral("No");
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("OK"));
    EXPECT_EQ(loyalty.count(QStringLiteral("savechange")), 0);
}

// ---- the loyalty redemption at acceptance ----

TEST_F(SaveYourChange, ARedemptionIsReportedUnderTheMappedUserTender)
{
    setParam("CO", 95, "ZR");
    setParam("BRANCH", 11, "zr");
    loyalty.redeemAnswers << TRedeemAnswer{0, 30.00, QStringLiteral("200"), false};
    CurrentDocument().Loyalty.TotalAvailableBalance() = 50;
    header().TotalIncl = 96.00;
    open();
    t->redeemVouchersEnabled = true;
    t->redeemVouchers();
    // The scripted redemption of 30 first waits in InfAmount. Acceptance moves it to
    // TenderAmount2, the user tender the two parameters name in different case, and sets InfAmount
    // back to 0. With 66 in cash it meets the 96.00 due.
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::InfAmount], 30);
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.LoyaltyRedeemedAmount(), 30);
    pay(TenderField::Cash, 66);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(header().TenderAmount2, 30);
    EXPECT_DOUBLE_EQ(header().Vouchers, 0);
    EXPECT_DOUBLE_EQ(t->amounts[TenderField::InfAmount], 0);
}

// ---- one unit of work, and the rows adding up ----

TEST_F(Acceptance, ARefusedWriteLeavesThePaymentRowsAsTheyWereAndAcceptCanBePressedAgain)
{
    writeRow(QStringLiteral("CR"), 30); // a card the cashier then emptied
    writeRow(QStringLiteral("WL"), 12);
    open();
    pay(TenderField::Cheques, 20);
    pay(TenderField::Wallets, 0);
    pay(TenderField::Tender1, 6.37);
    pay(TenderField::Cash, 70);
    {
        // Only the T1 row is refused. The cheque row and the removal of the emptied CR and WL rows
        // would be allowed on their own, so finding the old rows and no cheque shows that the unit
        // is undone as a whole.
        RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert,
                              QStringLiteral("NEW.PayCode = 'T1'"));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        t->accept();
        EXPECT_EQ(t->xReturn, QStringLiteral("START"));
        EXPECT_TRUE(t->acceptEnabled);
        EXPECT_EQ(statusText,
                  QStringLiteral("The payments could NOT be saved - nothing was changed. Press ACCEPT to try again."));
        EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->code, QStringLiteral("TIL-004"));
        const QList<Row> kept = rows();
        ASSERT_EQ(kept.size(), 2);
        EXPECT_EQ(kept[0].payCode, QStringLiteral("CR"));
        EXPECT_DOUBLE_EQ(kept[0].amount, 30);
        EXPECT_EQ(kept[1].payCode, QStringLiteral("WL"));
    }
    // The refusal ended with the block above. The same tender, with nothing entered again, now
    // writes CQ and T1 and drops the two old rows.
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_TRUE(rows(QStringLiteral("CR")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("WL")).isEmpty());
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CQ")), 20);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("T1")), 6.37);
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(SaveYourChange, ARefusedSaveYourChangeRowTakesTheCardRowWithIt)
{
    // Two answers are queued although one should be used: a second question would still get its
    // answer and then show in the count.
    loyalty.saveAnswers << TSaveChangeAnswer{4.00, false} << TSaveChangeAnswer{4.00, false};
    open();
    pay(TenderField::CreditCards, 50);
    pay(TenderField::Cash, 50);
    {
        // Only the J row is refused, yet the card row of 50 must not stay either, because both
        // belong to one unit.
        RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert,
                              QStringLiteral("NEW.VoucherType = 'J'"));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        t->accept();
        EXPECT_EQ(t->xReturn, QStringLiteral("START"));
        EXPECT_TRUE(rows().isEmpty());
    }
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("CR")), 50);
    // The platform saved the change at the first attempt: the second neither asks nor loads again.
    EXPECT_EQ(loyalty.count(QStringLiteral("savechange")), 1);
    ASSERT_EQ(rows(QStringLiteral("VC")).size(), 1);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("VC")), 4);
}

// The acceptance's COMMIT reports a failure: its rows are written again only when they are
// sure not to have landed, so each stands once, as the acceptance's "OK" says.
struct AcceptFaultCase {
    const char* name;
    // AfterCommit reports a failure although the rows landed, so writing them again would double
    // them. AfterRollback reports it with nothing kept, so they have to be written again.
    TtData::CommitFault fault;
};
// GoogleTest finds this through the argument's namespace and prints the case by name in its
// messages, where it would otherwise show the struct's raw bytes.
void PrintTo(const AcceptFaultCase& c, std::ostream* os) { *os << c.name; }
const auto kAcceptFaults =
    ::testing::Values(AcceptFaultCase{"LandedAndReportedFailed", TtData::CommitFault::AfterCommit},
                      AcceptFaultCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback});
// The result becomes part of the test's name, so it must be unique within the suite and free of
// spaces and punctuation.
const auto kAcceptFaultName = [](const auto& info) { return std::string(info.param.name); };

class AcceptanceCommitFaults : public Acceptance, public ::testing::WithParamInterface<AcceptFaultCase> {};

TEST_P(AcceptanceCommitFaults, AUserTenderOfCardFormStandsOnce)
{
    open();
    pay(TenderField::Tender1, 20);
    pay(TenderField::Cash, 80);
    // Set after open, so the fault meets a commit of the acceptance. One press must cope with
    // either fault: two T1 rows would mean that a landed unit was written again, none that a lost
    // one was not.
    db().injectCommitFault(GetParam().fault);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(rows(QStringLiteral("T1")).size(), 1);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("T1")), 20);
}

INSTANTIATE_TEST_SUITE_P(Faults, AcceptanceCommitFaults, kAcceptFaults, kAcceptFaultName);

// A failed sync whose outcome the database cannot tell yet: the acceptance says so and writes
// nothing again; pressed again once the file opens, it takes the rows as they stand.
class AcceptanceOnAFailingDisk : public Acceptance {
protected:
    void SetUp() override
    {
        Acceptance::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be
        // looked for here before going on.
        if (HasFatalFailure())
            return;
        if (testOnPostgres())
            GTEST_SKIP() << "the failing disk is an SQLite VFS";
        ASSERT_TRUE(disk.registered());
    }
    // Made before the fixture connects, so the test's connection opens through it.
    FailingDiskVfs disk;
};

TEST_F(AcceptanceOnAFailingDisk, AnOutcomeNotKnownIsSaidAndTheRowsAreWrittenOnce)
{
    open();
    pay(TenderField::Tender1, 20);
    pay(TenderField::Cash, 80);
    // The failed sync of the write-ahead log makes the commit report an error, and refusing opens
    // keeps the till from finding out whether the rows landed. Both are set after open so that
    // they meet the acceptance.
    disk.failNext(FailingDiskVfs::Fault::WalSync);
    disk.refuseOpens(true);
    t->accept();
    EXPECT_NE(t->xReturn, QStringLiteral("OK"));
    EXPECT_TRUE(statusText.startsWith(kPaymentRowsNotKnown)) << statusText.toStdString();
    disk.refuseOpens(false);
    // The first press may have left its rows in place. Writing them a second time would make two
    // T1 rows and a sum of 40.
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(rows(QStringLiteral("T1")).size(), 1);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("T1")), 20);
}

class SaveYourChangeCommitFaults : public SaveYourChange, public ::testing::WithParamInterface<AcceptFaultCase> {};

TEST_P(SaveYourChangeCommitFaults, TheSavedChangeStandsOnce)
{
    // A single answer is queued and accept is pressed once, so the change of 4.00 must survive the
    // fault without a second offer.
    loyalty.saveAnswers << TSaveChangeAnswer{4.00, false};
    open();
    pay(TenderField::Cash, 100);
    db().injectCommitFault(GetParam().fault);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(rows(QStringLiteral("VC")).size(), 1);
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("VC")), 4);
    EXPECT_DOUBLE_EQ(header().Vouchers, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveYourChangeCommitFaults, kAcceptFaults, kAcceptFaultName);

// Rows of cashback the platform took leave the sale only through their own reversal.
TEST_F(SaveYourChange, AnEmptiedVoucherFieldTakesOnlyTheStoreVouchers)
{
    writeRow(QStringLiteral("VC"), 20); // a store voucher
    writeRow(QStringLiteral("VC"), 30, QStringLiteral("I"), QStringLiteral("6009001122")); // a redemption
    writeRow(QStringLiteral("VC"), 4, QStringLiteral("j"), QStringLiteral("6009001122")); // change saved earlier
    writeRow(QStringLiteral("vc"), 5); // another store voucher
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    const QList<Row> left = rows();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].voucherType, QStringLiteral("I"));
    EXPECT_DOUBLE_EQ(left[0].amount, 30);
    EXPECT_EQ(left[1].voucherType, QStringLiteral("j"));
    EXPECT_DOUBLE_EQ(left[1].amount, 4);
    // The change saved earlier stands: not offered again, not handed out.
    EXPECT_EQ(loyalty.count(QStringLiteral("savechange")), 0);
    // 100 against 96 would give 4.00 in change, but the j row already holds that 4.00, so none is
    // handed out and Cash is 96.
    EXPECT_DOUBLE_EQ(header().TenderChange, 0);
    EXPECT_DOUBLE_EQ(header().Cash, 96);
}

// 10 and 90 cover the 96.37 due, so the entered amounts pass. The refusal comes from comparing the
// VC rows, 15 in all, with the 10 in the field, and the dialog names the tender that does not add
// up.
TEST_F(Acceptance, RowsThatDoNotAddUpToTheirTenderRefuseTheAcceptance)
{
    writeRow(QStringLiteral("VC"), 15); // a voucher of 15 the screen knew as 10
    open();
    pay(TenderField::Vouchers, 10);
    pay(TenderField::Cash, 90);
    t->accept();
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(t->acceptEnabled);
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("STF-005"));
    EXPECT_TRUE(d->message.contains(QStringLiteral("VOUCHERS"))) << d->message.toStdString();
}

// Without a device to pay out, nothing waits between the change and the payment rows: the
// monitor row, and for a caller whose header is its lines' totals that header with its tender
// amounts, commit with the rows; any other caller's header is left to it.
TEST_F(Acceptance, TheMonitorRowAndTheHeaderCommitWithThePaymentRows)
{
    if (testOnPostgres())
        GTEST_SKIP() << "the statement tap reports units of work on SQLite";
    RecordedUnits recorded;
    QList<QStringList>& units = recorded.units;
    // Marks the caller as one whose header is its lines' totals for as long as the object lives,
    // so it has to be a named variable made before open and still there at accept.
    const TTenderHeaderFromLines headerFromLines;
    open();
    // Units recorded while opening are dropped, so the count below covers the acceptance alone.
    units.clear();
    pay(TenderField::Tender1, 20);
    pay(TenderField::Cash, 80);
    t->accept();
    recorded.stop();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // All three inserts have to sit in one unit; with two, a crash between them could keep the
    // payments without the header or the monitor row.
    ASSERT_EQ(units.size(), 1) << units.size();
    EXPECT_TRUE(units[0].contains(QStringLiteral("INSERT INTO SYSMonitor2")))
        << units[0].join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(units[0].contains(QStringLiteral("INSERT INTO TempPayments")));
    EXPECT_TRUE(units[0].contains(QStringLiteral("INSERT INTO TempHeader")));
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
    EXPECT_EQ(column(QStringLiteral("SELECT Tendered FROM TempHeader")).value(0).toDouble(), 100.0);
}

// A working header that cannot be written leaves the payment rows to commit on their own, as
// they did before the header joined them; the monitor row follows them.
TEST_F(Acceptance, AHeaderThatCannotBeWrittenLeavesThePaymentRowsToCommitAlone)
{
    const TTenderHeaderFromLines headerFromLines;
    open();
    pay(TenderField::Tender1, 20);
    pay(TenderField::Cash, 80);
    {
        RefusedWrites refused(db(), QStringLiteral("TempHeader"));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        t->accept();
    }
    // The joint unit fails on the header, so the payment rows must be written again without it. No
    // dialog may appear, because the payments were saved.
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_DOUBLE_EQ(sum(QStringLiteral("T1")), 20);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001")), nullptr);
}

// A refused payment row still leaves the monitor showing the change, written on its own.
TEST_F(Acceptance, RefusedPaymentRowsStillLeaveTheMonitorShowingTheChange)
{
    open();
    pay(TenderField::Tender1, 20);
    pay(TenderField::Cash, 80);
    {
        // The T1 insert fails and takes down the unit that would have carried the monitor row, so
        // CHANGE can come only from a write of its own.
        RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        t->accept();
    }
    EXPECT_EQ(t->xReturn, QStringLiteral("START"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
}

TEST_F(Acceptance, AnotherCallersHeaderIsLeftToIt)
{
    // No TTenderHeaderFromLines exists here, so the acceptance writes the monitor row and leaves
    // TempHeader empty.
    open();
    pay(TenderField::Cash, 100);
    t->accept();
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
}

// On the sales screen's finish without a device, the row saying the tender is open waits for
// the acceptance, whose row says more; a tender that ends without one writes it then.
TEST_F(Acceptance, TheTenderRowOfTheSalesFinishWaitsForTheAcceptance)
{
    {
        const TTenderHeaderFromLines headerFromLines;
        open();
        EXPECT_EQ(count(QStringLiteral("SYSMonitor2")), 0);
        pay(TenderField::Cash, 100);
        t->accept();
        ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
        // t belongs to the fixture and would outlive the block, so it is ended while
        // headerFromLines still exists.
        t.reset();
    }
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});

    {
        const TTenderHeaderFromLines headerFromLines;
        open();
        EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("CHANGE")});
        // The table still shows CHANGE from the tender before. Ending without an acceptance writes
        // the waiting TENDER row, which replaces the old one, as the list keeps a single entry.
        t->cancel();
        t.reset();
    }
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("TENDER")});

    // Any other caller's tender says so at once.
    open();
    pay(TenderField::Cash, 100);
    EXPECT_EQ(column(QStringLiteral("SELECT Process FROM SYSMonitor2")), QStringList{QStringLiteral("TENDER")});
}

// A cash acceptance on the sales screen's finish, whose completion commits durably right
// after it, commits without waiting for the disk; any other caller's waits. Either way the
// connection waits again afterwards.
struct LazyCase {
    const char* name;
    bool onTheFinish;
    // Whether the commit must stand between the statements that switch waiting for the disk off
    // and on.
    bool lazy;
};
class LazyAcceptance : public Acceptance, public ::testing::WithParamInterface<LazyCase> {};

TEST_P(LazyAcceptance, OnlyTheFinishsCashAcceptanceCommitsWithoutWaiting)
{
    const bool pg = testOnPostgres();
    const QString off = pg ? TUnsyncedCommits::postgresOff() : TUnsyncedCommits::sqliteOff();
    const QString on = pg ? TUnsyncedCommits::postgresOn() : TUnsyncedCommits::sqliteOn();
    // Optional, because a plain object declared inside the if would end there, before open.
    std::optional<TTenderHeaderFromLines> headerFromLines;
    if (GetParam().onTheFinish)
        headerFromLines.emplace();
    open();
    QStringList seen;
    sfg_SetStatementTap(db(), [&](const SqlStatement& s) {
        if (s.sql() == off || s.sql() == on || s.sql() == QLatin1String("BEGIN IMMEDIATE") ||
            s.sql() == QLatin1String("COMMIT"))
            seen << s.sql();
    });
    pay(TenderField::Cash, 100);
    t->accept();
    // The tap's function refers to local variables of this test, while the connection lives on
    // until TearDown, so it is taken off here.
    sfg_SetStatementTap(db(), {});
    ASSERT_EQ(t->xReturn, QStringLiteral("OK")) << statusText.toStdString();
    // The order counts: waiting goes off before the unit begins and comes back after its COMMIT.
    // The two engines differ here only in the switching statements.
    const QStringList expected = GetParam().lazy
                                     ? QStringList{off, QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("COMMIT"), on}
                                     : QStringList{QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("COMMIT")};
    EXPECT_EQ(seen, expected) << seen.join(QLatin1Char(',')).toStdString();
    const QString setting =
        column(pg ? QStringLiteral("SHOW synchronous_commit") : QStringLiteral("PRAGMA synchronous")).value(0);
    // For SQLite, 2 is the FULL setting, under which a commit waits for the disk.
    EXPECT_EQ(setting, pg ? QStringLiteral("on") : QStringLiteral("2"));
}

INSTANTIATE_TEST_SUITE_P(Callers, LazyAcceptance,
                         ::testing::Values(LazyCase{"TheSalesFinish", true, true},
                                           LazyCase{"AnotherCaller", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });
